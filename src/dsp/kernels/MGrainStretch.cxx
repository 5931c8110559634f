// The grain kernels (dsp/kernels/MGrainKernels.h). Four outputs a pass: their places in
// vector registers, and for each the four neighbours in one 16-byte load, turned into the
// rows a, b, c, e by one transpose. Outputs whose neighbours reach past an end of the source
// (the first and last places) take the scalar formula with the clamped neighbours.
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MGrainKernels.h"
#include "platform/cpu/CpuLevel.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// The spline at d through a, b, c, e, with the scalar loop's order of operations; P is
// float or __m128 wrapped as VF4.
template <typename P>
P CatmullRom(P a, P b, P c, P e, P d) {
  const P half = P::Set(0.5f);
  const P c1 = half * (c - a);
  const P c2 = a - P::Set(2.5f) * b + P::Set(2.0f) * c - half * e;
  const P c3 = half * (P::Set(3.0f) * (b - c) + e - a);
  return ((c3 * d + c2) * d + c1) * d + b;
}

float CatmullRomAt(const float* src, int length, double t) {
  const int k = static_cast<int>(t);
  const F1 d = F1::Set(static_cast<float>(t - k));
  const F1 a = F1::Set(src[k > 0 ? k - 1 : 0]);
  const F1 e = F1::Set(src[k + 2 < length ? k + 2 : length - 1]);
  return CatmullRom(a, F1::Set(src[k]), F1::Set(src[k + 1]), e, d).v;
}

// The places (first + i .. first + i + 3)·step: their whole parts into k, the rest as floats.
inline __m128 Places4(int first, int i, double step, int32_t* k) {
  const double base = static_cast<double>(first + i);
#if GLARVEX_KERNEL_WIDE
  const __m256d t = _mm256_mul_pd(_mm256_add_pd(_mm256_set1_pd(base), _mm256_setr_pd(0, 1, 2, 3)), _mm256_set1_pd(step));
  const __m128i whole = _mm256_cvttpd_epi32(t);
  const __m128 d = _mm256_cvtpd_ps(_mm256_sub_pd(t, _mm256_cvtepi32_pd(whole)));
#else
  const __m128d s = _mm_set1_pd(step);
  const __m128d t0 = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(base), _mm_setr_pd(0, 1)), s);
  const __m128d t1 = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(base), _mm_setr_pd(2, 3)), s);
  const __m128i w0 = _mm_cvttpd_epi32(t0), w1 = _mm_cvttpd_epi32(t1);
  const __m128i whole = _mm_unpacklo_epi64(w0, w1);
  const __m128 d = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(t0, _mm_cvtepi32_pd(w0))),
                                 _mm_cvtpd_ps(_mm_sub_pd(t1, _mm_cvtepi32_pd(w1))));
#endif
  _mm_store_si128(reinterpret_cast<__m128i*>(k), whole);
  return d;
}

inline __m128 LoadPair(const float* row, int k) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k)));
}

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The level-9 entry's own cross-fade where the processor and the system offer AVX-512F: 16
// ramp values a pass from two registers of 8 doubles, each lane with the very operations of
// the 8-wide form (index times step, plus start, rounded to float, times the sample), so the
// bits stay the AVX2 variant's; the last pass is masked to what is left, in place of the
// narrower forms' three. Only this function touches 512-bit registers.
__attribute__((target("avx512f"), noinline)) void FadeRowsWide(float* row0, float* row1, int count, double start,
                                                               double step) {
  const __m512d first = _mm512_set1_pd(start), slope = _mm512_set1_pd(step), sixteen = _mm512_set1_pd(16.0);
  __m512d low = _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7), high = _mm512_setr_pd(8, 9, 10, 11, 12, 13, 14, 15);
  for (int i = 0; i < count; i += 16) {
    const __mmask16 lanes = count - i >= 16 ? 0xFFFF : static_cast<__mmask16>(0xFFFFu >> (16 - (count - i)));
    // The masked forms with every lane selected are the plain instructions; their plain
    // intrinsics leave GCC 12 warning about an undefined source operand.
    const __m256 a = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xFF, _mm512_add_pd(first, _mm512_mul_pd(low, slope)));
    const __m256 b = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), 0xFF, _mm512_add_pd(first, _mm512_mul_pd(high, slope)));
    const __m512d zero = _mm512_setzero_pd();
    const __m512d lowHalf = _mm512_mask_insertf64x4(zero, 0xFF, zero, _mm256_castps_pd(a), 0);
    const __m512 ramp = _mm512_castpd_ps(_mm512_mask_insertf64x4(zero, 0xFF, lowHalf, _mm256_castps_pd(b), 1));
    _mm512_mask_storeu_ps(row0 + i, lanes, _mm512_mul_ps(ramp, _mm512_maskz_loadu_ps(lanes, row0 + i)));
    if (row1) _mm512_mask_storeu_ps(row1 + i, lanes, _mm512_mul_ps(ramp, _mm512_maskz_loadu_ps(lanes, row1 + i)));
    low = _mm512_add_pd(low, sixteen);
    high = _mm512_add_pd(high, sixteen);
  }
}
#endif

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MGrain_StretchCatmullRom_Float)(float* dst, const float* src, int length, int first,
                                                          int count, double step) {
  int i = 0;
  // Places whose four neighbours all lie inside the source: k from 1 to length − 3.
  const int lastWhole = length - 3;
  alignas(16) int32_t k[4];
  for (; count - i >= 4; i += 4) {
    const __m128 d = Places4(first, i, step, k);
    // The places rise with i: the first lane has the smallest, the last the largest.
    if (k[0] < 1 || k[3] > lastWhole) {
      for (int lane = 0; lane < 4; ++lane)
        dst[i + lane] = CatmullRomAt(src, length, static_cast<double>(first + i + lane) * step);
      continue;
    }
    __m128 a = _mm_loadu_ps(src + k[0] - 1), b = _mm_loadu_ps(src + k[1] - 1);
    __m128 c = _mm_loadu_ps(src + k[2] - 1), e = _mm_loadu_ps(src + k[3] - 1);
    _MM_TRANSPOSE4_PS(a, b, c, e);
    CatmullRom(VF4{a}, VF4{b}, VF4{c}, VF4{e}, VF4{d}).Store(dst + i);
  }
  for (; i < count; ++i) dst[i] = CatmullRomAt(src, length, static_cast<double>(first + i) * step);
}

void GLARVEX_KERNEL_ENTRY(MGrain_ReadLinearSteps_Float)(float* dst, const float* src, int first, int count,
                                                        double step) {
  int i = 0;
  alignas(16) int32_t k[4];
  for (; count - i >= 4; i += 4) {
    const __m128 d = Places4(first, i, step, k);
    const __m128 q01 = _mm_movelh_ps(LoadPair(src, k[0]), LoadPair(src, k[1]));
    const __m128 q23 = _mm_movelh_ps(LoadPair(src, k[2]), LoadPair(src, k[3]));
    const __m128 a = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(dst + i, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), d)));
  }
  for (; i < count; ++i) {
    const double t = static_cast<double>(first + i) * step;
    const int32_t whole = static_cast<int32_t>(t);
    const float d = static_cast<float>(t - whole);
    dst[i] = src[whole] + (src[whole + 1] - src[whole]) * d;
  }
}

void GLARVEX_KERNEL_ENTRY(MGrain_FadeRows_Float)(float* row0, float* row1, int count, double start, double step) {
  int i = 0;
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  // Below 16 the narrower forms are quicker than one masked pass of two ramps of 8 doubles.
  if (count >= 16 && PlatformAvx512Usable()) {
    FadeRowsWide(row0, row1, count, start, step);
    return;
  }
#endif
  // The lanes' indices ride along as doubles (whole numbers, so exact); each ramp value is
  // start + i·step rounded once to double, then once to float, as the one-row kernel forms it.
#if GLARVEX_KERNEL_WIDE
  {
    const __m256d first = _mm256_set1_pd(start), slope = _mm256_set1_pd(step), eight = _mm256_set1_pd(8.0);
    __m256d low = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), _mm256_setr_pd(0, 1, 2, 3));
    __m256d high = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), _mm256_setr_pd(4, 5, 6, 7));
    for (; count - i >= 8; i += 8) {
      const __m128 a = _mm256_cvtpd_ps(_mm256_add_pd(first, _mm256_mul_pd(low, slope)));
      const __m128 b = _mm256_cvtpd_ps(_mm256_add_pd(first, _mm256_mul_pd(high, slope)));
      const __m256 ramp = _mm256_set_m128(b, a);
      _mm256_storeu_ps(row0 + i, _mm256_mul_ps(ramp, _mm256_loadu_ps(row0 + i)));
      if (row1) _mm256_storeu_ps(row1 + i, _mm256_mul_ps(ramp, _mm256_loadu_ps(row1 + i)));
      low = _mm256_add_pd(low, eight);
      high = _mm256_add_pd(high, eight);
    }
  }
#endif
  {
    const __m128d first = _mm_set1_pd(start), slope = _mm_set1_pd(step);
    for (; count - i >= 4; i += 4) {
      const double base = static_cast<double>(i);
      const __m128d low = _mm_add_pd(_mm_set1_pd(base), _mm_setr_pd(0, 1));
      const __m128d high = _mm_add_pd(_mm_set1_pd(base), _mm_setr_pd(2, 3));
      const __m128 ramp = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(first, _mm_mul_pd(low, slope))),
                                        _mm_cvtpd_ps(_mm_add_pd(first, _mm_mul_pd(high, slope))));
      _mm_storeu_ps(row0 + i, _mm_mul_ps(ramp, _mm_loadu_ps(row0 + i)));
      if (row1) _mm_storeu_ps(row1 + i, _mm_mul_ps(ramp, _mm_loadu_ps(row1 + i)));
    }
  }
  for (; i < count; ++i) {
    const float r = static_cast<float>(start + static_cast<double>(i) * step);
    row0[i] = r * row0[i];
    if (row1) row1[i] = r * row1[i];
  }
}
