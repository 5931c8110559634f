#include "platform/ipp/ipps.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

template <typename T>
IppStatus CopyValues(const T* src, T* dst, int len) {
  if (src == nullptr || dst == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  if (src != dst) std::memmove(dst, src, sizeof(T) * static_cast<size_t>(len));
  return ippStsNoErr;
}

}  // namespace

IppStatus ippsCopy_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return CopyValues(pSrc, pDst, len); }
IppStatus ippsCopy_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) { return CopyValues(pSrc, pDst, len); }

IppStatus ippsMove_32f(const Ipp32f* pSrc, Ipp32f* pDst, int len) { return CopyValues(pSrc, pDst, len); }

namespace {

template <typename Weight>
IppStatus ApplyWindow(Ipp32f* data, int len, Weight weight) {
  if (data == nullptr) return ippStsNullPtrErr;
  if (len < 3) return ippStsSizeErr;
  const double last = len - 1;
  for (int i = 0; i < len; ++i) data[i] = static_cast<Ipp32f>(data[i] * weight(i / last));
  return ippStsNoErr;
}

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

IppStatus ippsWinHann_32f_I(Ipp32f* pSrcDst, int len) {
  return ApplyWindow(pSrcDst, len, [](double t) { return 0.5 - 0.5 * std::cos(kTwoPi * t); });
}

IppStatus ippsWinBlackmanStd_32f_I(Ipp32f* pSrcDst, int len) {
  return ApplyWindow(pSrcDst, len, [](double t) {
    return 0.42 - 0.5 * std::cos(kTwoPi * t) + 0.08 * std::cos(2.0 * kTwoPi * t);
  });
}

IppStatus ippsWinBartlett_32f_I(Ipp32f* pSrcDst, int len) {
  return ApplyWindow(pSrcDst, len, [](double t) { return t <= 0.5 ? 2.0 * t : 2.0 - 2.0 * t; });
}

IppStatus ippsThreshold_LT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level) {
  if (pSrcDst == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  // Every element is written (a select rather than a conditional store), so the loop
  // vectorises; a NaN compares false and stays.
  for (int i = 0; i < len; ++i) {
    const Ipp32f x = pSrcDst[i];
    pSrcDst[i] = x < level ? level : x;
  }
  return ippStsNoErr;
}

IppStatus ippsThreshold_LT_64f_I(Ipp64f* pSrcDst, int len, Ipp64f level) {
  if (pSrcDst == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  for (int i = 0; i < len; ++i) {
    const Ipp64f x = pSrcDst[i];
    pSrcDst[i] = x < level ? level : x;
  }
  return ippStsNoErr;
}

IppStatus ippsThreshold_GT_32f_I(Ipp32f* pSrcDst, int len, Ipp32f level) {
  if (pSrcDst == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  for (int i = 0; i < len; ++i) {
    const Ipp32f x = pSrcDst[i];
    pSrcDst[i] = x > level ? level : x;
  }
  return ippStsNoErr;
}

IppStatus ippsMinMax_32f(const Ipp32f* pSrc, int len, Ipp32f* pMin, Ipp32f* pMax) {
  if (pSrc == nullptr || pMin == nullptr || pMax == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  Ipp32f smallest = pSrc[0], largest = pSrc[0];
  for (int i = 1; i < len; ++i) {
    if (pSrc[i] < smallest) smallest = pSrc[i];
    if (pSrc[i] > largest) largest = pSrc[i];
  }
  *pMin = smallest;
  *pMax = largest;
  return ippStsNoErr;
}

IppStatus ippsMul_32f_I(const Ipp32f* pSrc, Ipp32f* pSrcDst, int len) {
  if (pSrc == nullptr || pSrcDst == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  for (int i = 0; i < len; ++i) pSrcDst[i] *= pSrc[i];
  return ippStsNoErr;
}

IppStatus ippsPowx_32f_A24(const Ipp32f* pSrc, Ipp32f c, Ipp32f* pDst, int len) {
  if (pSrc == nullptr || pDst == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  for (int i = 0; i < len; ++i) {
    const Ipp32f x = pSrc[i];
    // The power of a negative base is left undefined: NaN, also for integral exponents.
    pDst[i] = x < 0 ? std::numeric_limits<Ipp32f>::quiet_NaN() : std::pow(x, c);
  }
  return ippStsNoErr;
}

IppStatus ippsMul_32fc(const Ipp32fc* pSrc1, const Ipp32fc* pSrc2, Ipp32fc* pDst, int len) {
  if (pSrc1 == nullptr || pSrc2 == nullptr || pDst == nullptr) return ippStsNullPtrErr;
  if (len <= 0) return ippStsSizeErr;
  for (int i = 0; i < len; ++i) {
    const Ipp32f a = pSrc1[i].re, b = pSrc1[i].im, c = pSrc2[i].re, d = pSrc2[i].im;
    const Ipp32f ac = a * c, bd = b * d, ad = a * d, bc = b * c;
    pDst[i].re = ac - bd;
    pDst[i].im = ad + bc;
  }
  return ippStsNoErr;
}
