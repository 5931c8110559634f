#include "platform/ipp/ipps.h"

#include <xmmintrin.h>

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
  // In order: the first value, replaced by every later one strictly beyond it, so a NaN first
  // value stays and later NaNs are passed over.
  auto inOrder = [&](Ipp32f smallest, Ipp32f largest, int from) {
    for (int i = from; i < len; ++i) {
      if (pSrc[i] < smallest) smallest = pSrc[i];
      if (pSrc[i] > largest) largest = pSrc[i];
    }
    *pMin = smallest;
    *pMax = largest;
  };
  if (len < 8) {
    inOrder(pSrc[0], pSrc[0], 1);
    return ippStsNoErr;
  }
  // Four lanes, each starting from the first value and taking the same strict steps (min and
  // max take their second operand unless the first is strictly beyond it). Only equal zeros
  // of both signs could tell the lanes' order from the sequential one, so a zero result is
  // found again in order.
  __m128 low = _mm_set1_ps(pSrc[0]), high = low;
  int i = 0;
  for (; i + 4 <= len; i += 4) {
    const __m128 x = _mm_loadu_ps(pSrc + i);
    low = _mm_min_ps(x, low);
    high = _mm_max_ps(x, high);
  }
  alignas(16) Ipp32f lows[4], highs[4];
  _mm_store_ps(lows, low);
  _mm_store_ps(highs, high);
  Ipp32f smallest = lows[0], largest = highs[0];
  for (int k = 1; k < 4; ++k) {
    if (lows[k] < smallest) smallest = lows[k];
    if (highs[k] > largest) largest = highs[k];
  }
  inOrder(smallest, largest, i);
  if (*pMin == 0 || *pMax == 0) {
    const Ipp32f smallestFound = *pMin, largestFound = *pMax;
    inOrder(pSrc[0], pSrc[0], 1);
    if (smallestFound != 0) *pMin = smallestFound;
    if (largestFound != 0) *pMax = largestFound;
  }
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
