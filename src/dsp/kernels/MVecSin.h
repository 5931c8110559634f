#pragma once
// MVecSin: the single-precision sine of the vector steps of the AVX2 kernel variants.
//
// Included only by kernel family sources (.cxx), after dsp/kernels/MVectorize.h; like the
// pack types it lives in the variant's own namespace, so every build has its own copy.
// Kernels use it on whole packs of 8 and 4 floats and call the library sinf for the few
// elements left after the packs; F1 is there so that one lane can be checked on its own.
//
// Per lane, for an argument a:
//  1. x = |a|; j = trunc(x·4/π) + 1 (32-bit); y = j with bit 0 cleared, as float: the octant
//     rounded up to an even number.
//  2. r = ((x − y·0.78515625) − y·2.41875648e-4) − y·3.77489506e-8, each step fused: π/4
//     in three parts of decreasing size, so that the reduction stays exact for large y.
//  3. z = r², w = z²; S = r + (z·r)·(−0.166666552 + 0.00833216123·z − 1.95152956e-4·w) and
//     C = 1 − z/2 + w·(0.0416666456 − 0.00138873165·z + 2.44331568e-5·w), fused as written
//     below (minimax polynomials on [−π/4, π/4]).
//  4. R = S when bit 1 of j is clear, else C; its sign is flipped when the sign of a and bit 2
//     of j differ.
//  5. Range guard: a finite |a| whose octant does not fit in 32 bits (about 1.69e9 and up)
//     takes S = 0 and C = 1, so R is a signed zero. Infinity and NaN give NaN.
// On [−π/2, π/2] the result is within one unit in the last place of the correctly rounded
// sine; at a = float(π) it is −8.742278e-8 (the sine of the float nearest π).
// MVecCos: the same reduction and polynomials for the cosine: C when bit 1 of j is clear,
// else S; the sign flipped when bit 2 of j + 2 is set. Under the range guard it gives 1.
// In the AVX2 builds "fused" is one rounding; the Default build rounds each step (it has no
// fused multiply-add and calls the library sine in its kernels anyway).

namespace GLARVEX_KERNEL_NS {

namespace vecsin {

constexpr float kFourOverPi = 1.27323949f;
constexpr float kPiOver4A = 0.78515625f;
constexpr float kPiOver4B = 2.41875648e-4f;
constexpr float kPiOver4C = 3.77489506e-8f;
constexpr float kS1 = -0.166666552f;
constexpr float kS2 = 0.00833216123f;
constexpr float kS3 = -1.95152956e-4f;
constexpr float kC1 = 0.0416666456f;
constexpr float kC2 = -0.00138873165f;
constexpr float kC3 = 2.44331568e-5f;

// Steps 2 to 4 given the lane's |a|, the even octant y (as float), and the three lane masks:
// cosine wanted (bit 1 of j), sign flip (sign of a xor bit 2 of j), range guard.
template <typename P>
inline P Evaluate(P x, P y, P useCosine, P flipSign, P guard) {
  const P r = MFma(y, P::Set(-kPiOver4C), MFma(y, P::Set(-kPiOver4B), MFma(y, P::Set(-kPiOver4A), x)));
  const P z = r * r;
  const P w = z * z;
  const P ps = MFma(w, P::Set(kS3), MFma(z, P::Set(kS2), P::Set(kS1)));
  P s = MFma(z * r, ps, r);
  const P pc = MFma(w, P::Set(kC3), MFma(z, P::Set(kC2), P::Set(kC1)));
  P c = MFma(w, pc, MFma(z, P::Set(-0.5f), P::Set(1.0f)));
  s = MSelect(guard, P::Set(0.0f), s);
  c = MSelect(guard, P::Set(1.0f), c);
  const P result = MSelect(useCosine, c, s);
  // flipSign holds only the sign bit of each lane.
  return MXor(result, flipSign);
}

}  // namespace vecsin

inline F1 MVecSin(F1 a) {
  const F1 x = MAbs(a);
  const int32_t j = MTruncInt(x * F1::Set(vecsin::kFourOverPi)) + 1;
  // j + 1 wraps only from INT32_MAX, which the truncation never returns.
  const F1 y = F1::Set(float(j & ~1));
  const bool finite = x.v < __builtin_inff();
  const F1 guard = F1::Mask(j < 0 && finite);
  const F1 useCosine = F1::Mask((j & 2) != 0);
  const uint32_t flip = (FloatBits(a.v) ^ (uint32_t(j & 4) << 29)) & 0x80000000u;
  return vecsin::Evaluate(x, y, useCosine, F1::Set(BitsFloat(flip)), guard);
}

inline VF4 MVecSin(VF4 a) {
  const VF4 x = MAbs(a);
  __m128i j = _mm_cvttps_epi32(_mm_mul_ps(x.v, _mm_set1_ps(vecsin::kFourOverPi)));
  j = _mm_add_epi32(j, _mm_set1_epi32(1));
  const VF4 y = {_mm_cvtepi32_ps(_mm_and_si128(j, _mm_set1_epi32(~1)))};
  const __m128 finite = _mm_cmplt_ps(x.v, _mm_set1_ps(__builtin_inff()));
  const VF4 guard = {_mm_and_ps(_mm_castsi128_ps(_mm_cmplt_epi32(j, _mm_setzero_si128())), finite)};
  const VF4 useCosine = {_mm_castsi128_ps(
      _mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_set1_epi32(2)))};
  const __m128 octantSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(4)), 29));
  const VF4 flip = {_mm_and_ps(_mm_xor_ps(a.v, octantSign), _mm_set1_ps(-0.0f))};
  return vecsin::Evaluate(x, y, useCosine, flip, guard);
}

#if GLARVEX_KERNEL_WIDE
inline VF8 MVecSin(VF8 a) {
  const VF8 x = MAbs(a);
  __m256i j = _mm256_cvttps_epi32(_mm256_mul_ps(x.v, _mm256_set1_ps(vecsin::kFourOverPi)));
  j = _mm256_add_epi32(j, _mm256_set1_epi32(1));
  const VF8 y = {_mm256_cvtepi32_ps(_mm256_and_si256(j, _mm256_set1_epi32(~1)))};
  const __m256 finite = _mm256_cmp_ps(x.v, _mm256_set1_ps(__builtin_inff()), _CMP_LT_OQ);
  const VF8 guard = {_mm256_and_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), j)), finite)};
  const VF8 useCosine = {_mm256_castsi256_ps(
      _mm256_cmpeq_epi32(_mm256_and_si256(j, _mm256_set1_epi32(2)), _mm256_set1_epi32(2)))};
  const __m256 octantSign =
      _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_and_si256(j, _mm256_set1_epi32(4)), 29));
  const VF8 flip = {_mm256_and_ps(_mm256_xor_ps(a.v, octantSign), _mm256_set1_ps(-0.0f))};
  return vecsin::Evaluate(x, y, useCosine, flip, guard);
}
#endif

inline F1 MVecCos(F1 a) {
  const F1 x = MAbs(a);
  const int32_t j = MTruncInt(x * F1::Set(vecsin::kFourOverPi)) + 1;
  const F1 y = F1::Set(float(j & ~1));
  const bool finite = x.v < __builtin_inff();
  const F1 guard = F1::Mask(j < 0 && finite);
  const F1 useCosine = F1::Mask((j & 2) == 0);
  const uint32_t flip = (uint32_t(j + 2) & 4u) << 29;
  return vecsin::Evaluate(x, y, useCosine, F1::Set(BitsFloat(flip)), guard);
}

inline VF4 MVecCos(VF4 a) {
  const VF4 x = MAbs(a);
  __m128i j = _mm_cvttps_epi32(_mm_mul_ps(x.v, _mm_set1_ps(vecsin::kFourOverPi)));
  j = _mm_add_epi32(j, _mm_set1_epi32(1));
  const VF4 y = {_mm_cvtepi32_ps(_mm_and_si128(j, _mm_set1_epi32(~1)))};
  const __m128 finite = _mm_cmplt_ps(x.v, _mm_set1_ps(__builtin_inff()));
  const VF4 guard = {_mm_and_ps(_mm_castsi128_ps(_mm_cmplt_epi32(j, _mm_setzero_si128())), finite)};
  const VF4 useCosine = {_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), _mm_setzero_si128()))};
  const VF4 flip = {_mm_castsi128_ps(
      _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(2)), _mm_set1_epi32(4)), 29))};
  return vecsin::Evaluate(x, y, useCosine, flip, guard);
}

#if GLARVEX_KERNEL_WIDE
inline VF8 MVecCos(VF8 a) {
  const VF8 x = MAbs(a);
  __m256i j = _mm256_cvttps_epi32(_mm256_mul_ps(x.v, _mm256_set1_ps(vecsin::kFourOverPi)));
  j = _mm256_add_epi32(j, _mm256_set1_epi32(1));
  const VF8 y = {_mm256_cvtepi32_ps(_mm256_and_si256(j, _mm256_set1_epi32(~1)))};
  const __m256 finite = _mm256_cmp_ps(x.v, _mm256_set1_ps(__builtin_inff()), _CMP_LT_OQ);
  const VF8 guard = {_mm256_and_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_setzero_si256(), j)), finite)};
  const VF8 useCosine = {_mm256_castsi256_ps(
      _mm256_cmpeq_epi32(_mm256_and_si256(j, _mm256_set1_epi32(2)), _mm256_setzero_si256()))};
  const VF8 flip = {_mm256_castsi256_ps(
      _mm256_slli_epi32(_mm256_and_si256(_mm256_add_epi32(j, _mm256_set1_epi32(2)), _mm256_set1_epi32(4)), 29))};
  return vecsin::Evaluate(x, y, useCosine, flip, guard);
}
#endif

}  // namespace GLARVEX_KERNEL_NS
