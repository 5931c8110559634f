#pragma once
// Signal-processing primitives in the role of the IPP "ipps" functions, with the names and
// signatures the system calls. Plain loops; ippInit has nothing to set up here.
#include <cstdint>

typedef float Ipp32f;
typedef double Ipp64f;
// One complex value: real part first, as interleaved complex arrays lie in memory.
struct Ipp32fc {
  Ipp32f re;
  Ipp32f im;
};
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

// [any-thread] Moves len values; source and destination may overlap. Same errors as the copy.
IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len);

// [any-thread] Multiply pSrcDst in place by a window of len points, w(i) with N = len - 1:
//   Hann           0.5 - 0.5 cos(2 pi i / N)
//   BlackmanStd    0.42 - 0.5 cos(2 pi i / N) + 0.08 cos(4 pi i / N)
//   Bartlett       2 i / N up to N / 2, then 2 - 2 i / N
// Windows below 3 points report ippStsSizeErr and leave the data unchanged; a null pointer
// reports ippStsNullPtrErr.
IppStatus ippsWinHann_32f_I(Ipp32f* pSrcDst, int len);
IppStatus ippsWinBlackmanStd_32f_I(Ipp32f* pSrcDst, int len);
IppStatus ippsWinBartlett_32f_I(Ipp32f* pSrcDst, int len);

// [any-thread] Raises every value below level to level, in place (NaN stays). Same errors as
// the copy.
IppStatus ippsThreshold_LT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level);
// [any-thread] The double form of ippsThreshold_LT_32f_I.
IppStatus ippsThreshold_LT_64f_I(Ipp64f* pSrcDst, int len, Ipp64f level);
// [any-thread] Lowers every value above level to level, in place (NaN stays). Same errors as
// the copy.
IppStatus ippsThreshold_GT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level);
// [any-thread] *pMin and *pMax = the smallest and the largest of the len values (a NaN is
// passed over unless it is the first value). A null pointer reports ippStsNullPtrErr, len
// of 0 or less ippStsSizeErr; on an error the outputs are not written.
IppStatus ippsMinMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, Ipp32f* pMax);

// [any-thread] pSrcDst[i] = pSrcDst[i]·pSrc[i], each product rounded once; pSrc may be
// pSrcDst itself. Same errors as the copy.
IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len);

// [any-thread] pDst[i] = pSrc[i] to the power c for pSrc[i] >= 0 (0 to a positive power is
// 0), within one unit in the last place (the C library's powf); negative and NaN inputs give
// NaN. pDst may be pSrc. Same errors as the copy.
IppStatus ippsPowx_32f_A24(const Ipp32f* pSrc, Ipp32f c, Ipp32f* pDst, int len);

// [any-thread] pDst[i] = pSrc1[i]·pSrc2[i] as complex products, each part rounded once
// ((a·c - b·d), (a·d + b·c)); pDst may be either source. Same errors as the copy.
IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len);
