#pragma once
// Signal-processing primitives in the role of the IPP "ipps" functions, with the names and
// signatures the system calls. Plain loops; ippInit has nothing to set up here.
#include <cstdint>

typedef float Ipp32f;
typedef double Ipp64f;
typedef int IppStatus;

enum : int {
  ippStsNoErr = 0,
  ippStsSizeErr = -6,
  ippStsNullPtrErr = -8,
};

// [any-thread] Copies len values; a length of 0 or less copies nothing and reports
// ippStsSizeErr, a null pointer ippStsNullPtrErr. Source and destination must not overlap
// unless they are the same array.
IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len);
