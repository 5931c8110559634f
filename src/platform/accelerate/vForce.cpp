#include "platform/accelerate/vForce.h"

#include <emmintrin.h>

#include <cmath>
#include <limits>

namespace {

// The single precision logarithm and exponential run four elements at a time in SSE2 (the
// baseline of every x86-64 processor), branch-free, the special inputs chosen at the end.
// Both stay within a few units in the last place of the C library's results; the platform
// layer test states the bounds.

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

constexpr float kLn2High = 0.693359375f;  // ln 2 split so that n·kLn2High is exact
constexpr float kLn2Low = -2.12194440e-4f;

__m128 Logarithm4(__m128 x) {
  const __m128 one = _mm_set1_ps(1.0f);
  // Subnormal inputs are scaled into the normal range first.
  const __m128 subnormal = _mm_cmplt_ps(x, _mm_set1_ps(1.17549435e-38f));
  const __m128 scaled = Select(subnormal, _mm_mul_ps(x, _mm_set1_ps(8388608.0f)), x);
  const __m128i bits = _mm_castps_si128(scaled);
  __m128i exponent = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
  exponent = _mm_sub_epi32(exponent, _mm_and_si128(_mm_castps_si128(subnormal), _mm_set1_epi32(23)));
  // The mantissa in [sqrt(1/2), sqrt(2)), so ln(1 + f) is taken for |f| < 0.42.
  __m128 m = _mm_castsi128_ps(
      _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
  const __m128 high = _mm_cmpgt_ps(m, _mm_set1_ps(1.41421356f));
  m = Select(high, _mm_mul_ps(m, _mm_set1_ps(0.5f)), m);
  exponent = _mm_sub_epi32(exponent, _mm_castps_si128(high));  // the mask is -1
  const __m128 f = _mm_sub_ps(m, one);
  const __m128 e = _mm_cvtepi32_ps(exponent);
  const __m128 z = _mm_mul_ps(f, f);
  static constexpr float kP[] = {-1.1514610310e-1f, 1.1676998740e-1f,  -1.2420140846e-1f, 1.4249322787e-1f,
                                 -1.6668057665e-1f, 2.0000714765e-1f, -2.4999993993e-1f, 3.3333331174e-1f};
  __m128 p = _mm_set1_ps(7.0376836292e-2f);
  for (float c : kP) p = _mm_add_ps(_mm_mul_ps(p, f), _mm_set1_ps(c));
  __m128 y = _mm_mul_ps(_mm_mul_ps(p, f), z);
  y = _mm_add_ps(y, _mm_mul_ps(e, _mm_set1_ps(kLn2Low)));
  y = _mm_sub_ps(y, _mm_mul_ps(_mm_set1_ps(0.5f), z));
  __m128 r = _mm_add_ps(_mm_add_ps(f, y), _mm_mul_ps(e, _mm_set1_ps(kLn2High)));
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  r = Select(_mm_cmpeq_ps(x, infinity), infinity, r);
  // 0 gives -infinity; negative numbers and NaN give NaN.
  const __m128 nonPositive = Select(_mm_cmpeq_ps(x, _mm_setzero_ps()), _mm_set1_ps(-std::numeric_limits<float>::infinity()),
                                    _mm_set1_ps(std::numeric_limits<float>::quiet_NaN()));
  return Select(_mm_cmpgt_ps(x, _mm_setzero_ps()), r, nonPositive);
}

__m128 Exponential4(__m128 x) {
  // Beyond these every result is infinite or 0; inside, 2^n never leaves the exponent range
  // of its two halves. A NaN becomes -104 here (max returns its second operand) and is put
  // back at the end.
  const __m128 c = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-104.0f)), _mm_set1_ps(89.0f));
  // Round to nearest through the float's own rounding (|x·log2 e| < 2^22).
  const __m128 round = _mm_set1_ps(12582912.0f);  // 1.5 · 2^23
  const __m128 n = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(1.44269504088896341f)), round), round);
  __m128 r = _mm_sub_ps(c, _mm_mul_ps(n, _mm_set1_ps(kLn2High)));
  r = _mm_sub_ps(r, _mm_mul_ps(n, _mm_set1_ps(kLn2Low)));
  const __m128 z = _mm_mul_ps(r, r);
  static constexpr float kP[] = {1.3981999507e-3f, 8.3334519073e-3f, 4.1665795894e-2f, 1.6666665459e-1f,
                                 5.0000001201e-1f};
  __m128 p = _mm_set1_ps(1.9875691500e-4f);
  for (float k : kP) p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(k));
  const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p, z), r), _mm_set1_ps(1.0f));
  const __m128i k = _mm_cvttps_epi32(n);
  const __m128i half = _mm_srai_epi32(k, 1);
  const __m128i bias = _mm_set1_epi32(127);
  const __m128 scale1 = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(half, bias), 23));
  const __m128 scale2 = _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_sub_epi32(k, half), bias), 23));
  const __m128 result = _mm_mul_ps(_mm_mul_ps(y, scale1), scale2);
  return Select(_mm_cmpunord_ps(x, x), x, result);
}

// y[i] = f(x[i]) four at a time; the last one to three elements go through a padded block
// so they get exactly the same arithmetic.
template <__m128 (*F)(__m128)>
void Apply(float* y, const float* x, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm_storeu_ps(y + i, F(_mm_loadu_ps(x + i)));
  if (i < count) {
    alignas(16) float block[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int j = i; j < count; ++j) block[j - i] = x[j];
    _mm_store_ps(block, F(_mm_load_ps(block)));
    for (int j = i; j < count; ++j) y[j] = block[j - i];
  }
}

}  // namespace

void vvexp(double* y, const double* x, const int* n) {
  for (int i = 0; i < *n; ++i) y[i] = std::exp(x[i]);
}

void vvrec(double* y, const double* x, const int* n) {
  for (int i = 0; i < *n; ++i) y[i] = 1.0 / x[i];
}

void vvexpf(float* y, const float* x, const int* n) {
  Apply<&Exponential4>(y, x, *n);
}

void vvlogf(float* y, const float* x, const int* n) {
  Apply<&Logarithm4>(y, x, *n);
}

void vvlog(double* y, const double* x, const int* n) {
  for (int i = 0; i < *n; ++i) y[i] = std::log(x[i]);
}

// Four at a time: the processor's root is exact, so every value is the one std::sqrt gives.
void vvsqrtf(float* y, const float* x, const int* n) {
  int i = 0;
  for (; i + 4 <= *n; i += 4) _mm_storeu_ps(y + i, _mm_sqrt_ps(_mm_loadu_ps(x + i)));
  for (; i < *n; ++i) y[i] = std::sqrt(x[i]);
}

void vvdivf(float* z, const float* y, const float* x, const int* n) {
  for (int i = 0; i < *n; ++i) z[i] = y[i] / x[i];
}

void vvfabsf(float* y, const float* x, const int* n) {
  for (int i = 0; i < *n; ++i) y[i] = std::fabs(x[i]);
}

void vvsincosf(float* z, float* y, const float* x, const int* n) {
  for (int i = 0; i < *n; ++i) {
    const float angle = x[i];
    z[i] = std::sin(angle);
    y[i] = std::cos(angle);
  }
}

void vvsincos(double* z, double* y, const double* x, const int* n) {
  for (int i = 0; i < *n; ++i) {
    const double angle = x[i];
    z[i] = std::sin(angle);
    y[i] = std::cos(angle);
  }
}
