// Filter design kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MFilterDesignKernels.h"
#include "platform/accelerate/vForce.h"

namespace GLARVEX_KERNEL_NS {

// Whether any lane is NaN.
inline bool AnyNaN(D1 v) { return v.v != v.v; }
inline bool AnyNaN(VD2 v) { return _mm_movemask_pd(_mm_cmpunord_pd(v.v, v.v)) != 0; }
#if GLARVEX_KERNEL_WIDE
inline bool AnyNaN(VD4 v) { return _mm256_movemask_pd(_mm256_cmp_pd(v.v, v.v, _CMP_UNORD_Q)) != 0; }
#endif

// The designs of MFilter::InitializeWithMultiplier, written term for term as it writes them
// (the grouping of every sum is the one of the scalar expressions), over a pack of samples.
struct GainDesign {
  double* b0;
  double* fb1;
  double* b1;
  double* fb2;
  double* b2;
  const float* multipliers;
  double alpha;
  double cosOmega;

  // kSameFirst: a1 is nb1 (the peak), so -a1 / a0 is -(nb1 / a0), bit for bit, wherever that
  // quotient is a number (a division's sign is the signs' product, its magnitude rounded
  // alike); a pack with a NaN quotient takes the division itself, whose NaN may differ.
  template <class P, bool kSameFirst = false>
  static void Divide(const GainDesign& d, int j, P nb0, P nb1, P nb2, P a0, P a1, P a2) {
    (nb0 / a0).Store(d.b0 + j);
    const P q1 = nb1 / a0;
    q1.Store(d.b1 + j);
    (nb2 / a0).Store(d.b2 + j);
    if (kSameFirst && !AnyNaN(q1)) MNeg(q1).Store(d.fb1 + j);
    else (MNeg(a1) / a0).Store(d.fb1 + j);
    (MNeg(a2) / a0).Store(d.fb2 + j);
  }

  template <class P>
  void Peak(int j) const {
    const P a = P::LoadFloat(multipliers + j);
    const P one = P::Set(1.0), alphaP = P::Set(alpha);
    const P c = P::Set(cosOmega);
    const P minusTwoC = P::Set(-2.0) * c;
    const P up = alphaP * a, down = alphaP / a;
    Divide<P, true>(*this, j, one + up, minusTwoC, one - up, one + down, minusTwoC, one - down);
  }

  template <class P, bool kHigh>
  void Shelf(int j) const {
    const P a = P::LoadFloat(multipliers + j);
    const P one = P::Set(1.0), two = P::Set(2.0), c = P::Set(cosOmega);
    const P s = two * MSqrt(a) * P::Set(alpha);
    const P plus = a + one, minus = a - one;
    if constexpr (!kHigh) {
      const P top = plus - minus * c;
      const P bottom = plus + minus * c;
      Divide<P>(*this, j, a * (top + s), two * a * (minus - plus * c), a * (top - s), bottom + s,
                P::Set(-2.0) * (minus + plus * c), bottom - s);
    } else {
      const P top = plus + minus * c;
      const P bottom = plus - minus * c;
      Divide<P>(*this, j, a * (top + s), P::Set(-2.0) * a * (minus + plus * c), a * (top - s), bottom + s,
                two * (minus - plus * c), bottom - s);
    }
  }

  template <class P>
  void Step(int type, int j) const {
    if (type == 0) Peak<P>(j);
    else if (type == 2) Shelf<P, false>(j);
    else Shelf<P, true>(j);
  }
};

#if GLARVEX_KERNEL_WIDE
// The platform's exponential (vForce.cpp) eight lanes wide: every step the one its four-lane
// form takes, in the same order, so every lane gives that form's bits.
inline __m256 Exponential8(__m256 x) {
  const __m256 c = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-104.0f)), _mm256_set1_ps(89.0f));
  const __m256 round = _mm256_set1_ps(12582912.0f);
  const __m256 n =
      _mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(1.44269504088896341f)), round), round);
  __m256 r = _mm256_sub_ps(c, _mm256_mul_ps(n, _mm256_set1_ps(0.693359375f)));
  r = _mm256_sub_ps(r, _mm256_mul_ps(n, _mm256_set1_ps(-2.12194440e-4f)));
  const __m256 z = _mm256_mul_ps(r, r);
  static constexpr float kP[] = {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f,
                                 5.0000001201e-1f};
  __m256 p = _mm256_set1_ps(1.9875691500e-4f);
  for (float k : kP) p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(k));
  const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p, z), r), _mm256_set1_ps(1.0f));
  const __m256i k = _mm256_cvttps_epi32(n);
  const __m256i half = _mm256_srai_epi32(k, 1);
  const __m256i bias = _mm256_set1_epi32(127);
  const __m256 scale1 = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(half, bias), 23));
  const __m256 scale2 = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(_mm256_sub_epi32(k, half), bias), 23));
  const __m256 result = _mm256_mul_ps(_mm256_mul_ps(y, scale1), scale2);
  return _mm256_blendv_ps(result, x, _mm256_cmp_ps(x, x, _CMP_UNORD_Q));
}
#endif

}  // namespace GLARVEX_KERNEL_NS

void GLARVEX_KERNEL_ENTRY(MFilterDesign_GainMultipliers_Float)(float* dst, const float* control, int count,
                                                               float scale) {
  using namespace GLARVEX_KERNEL_NS;
  if (count <= 0) return;
  // A group of products that all hold the bits of the product before them takes that one's
  // exponential (the same input, the same bits) instead of forming it again.
#if GLARVEX_KERNEL_WIDE
  const __m256 factor = _mm256_set1_ps(scale);
  __m256i lastProduct = _mm256_setzero_si256();
  __m256 lastResult = _mm256_setzero_ps();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 product = _mm256_mul_ps(_mm256_loadu_ps(control + i), factor);
    const __m256i bits = _mm256_castps_si256(product);
    if (i > 0 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(bits, lastProduct)) == -1) {
      _mm256_storeu_ps(dst + i, lastResult);
      continue;
    }
    const __m256 result = Exponential8(product);
    _mm256_storeu_ps(dst + i, result);
    lastProduct = _mm256_permutevar8x32_epi32(bits, _mm256_set1_epi32(7));
    lastResult = _mm256_permutevar8x32_ps(result, _mm256_set1_epi32(7));
  }
  if (i < count) {
    alignas(32) float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const int rest = count - i;
    for (int k = 0; k < rest; ++k) lanes[k] = control[i + k];
    _mm256_store_ps(lanes, Exponential8(_mm256_mul_ps(_mm256_load_ps(lanes), factor)));
    for (int k = 0; k < rest; ++k) dst[i + k] = lanes[k];
  }
#else
  for (int i = 0; i < count; ++i) dst[i] = control[i] * scale;
  // The platform's exponential four lanes a call, each lane on its own: a group of four
  // takes the bits the whole array's call gives it, and the rest goes as that call's tail.
  __m128i lastProduct = _mm_setzero_si128();
  __m128 lastResult = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    if (i > 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(bits, lastProduct)) == 0xffff) {
      _mm_storeu_ps(dst + i, lastResult);
      continue;
    }
    int four = 4;
    vvexpf(dst + i, dst + i, &four);
    lastProduct = _mm_shuffle_epi32(bits, 0xff);
    lastResult = _mm_set1_ps(dst[i + 3]);
  }
  int rest = count - i;
  if (rest > 0) vvexpf(dst + i, dst + i, &rest);
#endif
}

bool GLARVEX_KERNEL_ENTRY(MFilterDesign_GainSections_Float)(double* b0, double* fb1, double* b1, double* fb2,
                                                            double* b2, const float* multipliers, int count,
                                                            int type, double alpha, double cosOmega) {
  using namespace GLARVEX_KERNEL_NS;
  if (type != 0 && type != 2 && type != 3) return false;
  const GainDesign d{b0, fb1, b1, fb2, b2, multipliers, alpha, cosOmega};
  int j = 0;
#if GLARVEX_KERNEL_WIDE
  for (; j + 4 <= count; j += 4) d.Step<VD4>(type, j);
#endif
  for (; j + 2 <= count; j += 2) d.Step<VD2>(type, j);
  for (; j < count; ++j) d.Step<D1>(type, j);
  return true;
}
