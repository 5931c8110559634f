#pragma once
// Image primitives in the role of the IPP "ippi" functions, with the names and signatures
// the system calls: strided copies and fills of 4-channel 8-bit pixels. Plain loops.
#include "platform/ipp/ipps.h"

typedef unsigned char Ipp8u;
struct IppiSize {
  int width;
  int height;
};

// [any-thread] Copies a width x height block of 4-byte pixels row by row; steps are the
// byte distances between rows, negative to walk upwards. Rows may overlap (each row is
// moved as a whole). A width or height below 1 reports ippStsSizeErr, a null pointer
// ippStsNullPtrErr; nothing is copied then.
IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);

// [any-thread] Sets every pixel of a width x height block to the four bytes of value.
// Same errors as the copy.
IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roiSize);
