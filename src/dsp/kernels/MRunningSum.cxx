// The sliding window's running sum where exact; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MRunningSumKernels.h"

namespace GLARVEX_KERNEL_NS {

// What the exactness test needs of the arrays added: the largest magnitude, the smallest
// non-zero one, and whether any value is NaN or −0. Magnitudes' bits compare as unsigned
// integers (NaN above infinity); zero less one wraps to the top, so the smallest of the
// magnitudes less one is the smallest non-zero magnitude less one.
struct Extent {
  uint32_t largest = 0;
  uint32_t smallest = 0xffffffffu;  // the smallest non-zero magnitude's bits less one
  bool negativeZero = false;
#if GLARVEX_KERNEL_WIDE
  __m256i large0 = _mm256_setzero_si256(), large1 = large0, odd0 = large0, odd1 = large0;
  __m256i small0 = _mm256_set1_epi32(-1), small1 = small0;
#endif

  void Add(const float* a, int count) {
    int i = 0;
#if GLARVEX_KERNEL_WIDE
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
    const __m256i minusZero = _mm256_set1_epi32(int(0x80000000u));
    const __m256i one = _mm256_set1_epi32(1);
    for (; i + 16 <= count; i += 16) {
      const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
      const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i + 8));
      const __m256i m0 = _mm256_and_si256(x0, magnitude), m1 = _mm256_and_si256(x1, magnitude);
      large0 = _mm256_max_epu32(large0, m0);
      large1 = _mm256_max_epu32(large1, m1);
      small0 = _mm256_min_epu32(small0, _mm256_sub_epi32(m0, one));
      small1 = _mm256_min_epu32(small1, _mm256_sub_epi32(m1, one));
      odd0 = _mm256_or_si256(odd0, _mm256_cmpeq_epi32(x0, minusZero));
      odd1 = _mm256_or_si256(odd1, _mm256_cmpeq_epi32(x1, minusZero));
    }
#endif
    for (; i < count; ++i) {
      const uint32_t x = FloatBits(a[i]);
      const uint32_t m = x & 0x7fffffffu;
      largest = m > largest ? m : largest;
      smallest = m - 1u < smallest ? m - 1u : smallest;
      negativeZero |= x == 0x80000000u;
    }
  }

  // Folds the wide accumulators into the scalar ones.
  void Finish() {
#if GLARVEX_KERNEL_WIDE
    alignas(32) uint32_t lanes[3][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), _mm256_max_epu32(large0, large1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), _mm256_min_epu32(small0, small1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), _mm256_or_si256(odd0, odd1));
    for (int k = 0; k < 8; ++k) {
      largest = lanes[0][k] > largest ? lanes[0][k] : largest;
      smallest = lanes[1][k] < smallest ? lanes[1][k] : smallest;
      negativeZero |= lanes[2][k] != 0;
    }
#endif
  }
};

// The exponent of the lowest set bit of a finite, non-zero double.
inline int LowestBit(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  const int biased = int((bits >> 52) & 0x7ff);
  const uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
  if (biased == 0) return -1074 + __builtin_ctzll(mantissa);
  return biased - 1075 + __builtin_ctzll(mantissa | (uint64_t(1) << 52));
}

// Whether the block's operations are all exact (see the kernel's manual).
bool Exact(const float* values, int count, const float* ring, int length, int position, double sum) {
  Extent extent;
  extent.Add(values, count);
  if (count >= length) {
    extent.Add(ring, length);
  } else {
    const int first = count < length - position ? count : length - position;
    extent.Add(ring + position, first);
    extent.Add(ring, count - first);
  }
  extent.Finish();
  if (extent.negativeZero || extent.largest >= 0x7f800000u) return false;  // −0, infinity or NaN
  const float largest = BitsFloat(extent.largest);
  if (!(sum - sum == 0.0)) return false;  // NaN or infinite
  if (sum == 0.0 && __builtin_signbit(sum)) return false;
  int e = 0;
  bool any = false;
  if (extent.smallest != 0xffffffffu) {
    const uint32_t biased = (extent.smallest + 1u) >> 23;
    e = biased == 0 ? -149 : int(biased) - 150;
    any = true;
  }
  if (sum != 0.0) {
    const int low = LowestBit(sum);
    if (!any || low < e) e = low;
    any = true;
  }
  if (!any) return true;
  const double reach = __builtin_fabs(sum) + 2.0 * double(count) * double(largest);
  const uint64_t limitBits = uint64_t(e + 52 + 1023) << 52;  // 2^(e+52), e + 52 >= -1022
  double limit;
  std::memcpy(&limit, &limitBits, 8);
  return reach < limit;
}

// One run of the ring without a wrap; exact, so the differences may be added in any order.
inline double Run(const float* v, float* o, int count, float* r, double s) {
  int i = 0;
#if GLARVEX_KERNEL_WIDE
  const __m256d zero = _mm256_setzero_pd();
  __m256d carry = _mm256_set1_pd(s);
  // The sums within each pack of four first, then the carry: one addition on the chain per
  // eight values.
  auto prefix = [zero](__m256d d) {
    d = _mm256_add_pd(d, _mm256_blend_pd(_mm256_permute4x64_pd(d, 0x90), zero, 0x1));
    return _mm256_add_pd(d, _mm256_blend_pd(_mm256_permute4x64_pd(d, 0x40), zero, 0x3));
  };
  for (; i + 8 <= count; i += 8) {
    const __m128 value0 = _mm_loadu_ps(v + i), value1 = _mm_loadu_ps(v + i + 4);
    const __m256d old0 = _mm256_cvtps_pd(_mm_loadu_ps(r + i)), old1 = _mm256_cvtps_pd(_mm_loadu_ps(r + i + 4));
    _mm_storeu_ps(r + i, value0);
    _mm_storeu_ps(r + i + 4, value1);
    const __m256d d0 = prefix(_mm256_sub_pd(_mm256_cvtps_pd(value0), old0));
    __m256d d1 = prefix(_mm256_sub_pd(_mm256_cvtps_pd(value1), old1));
    d1 = _mm256_add_pd(d1, _mm256_permute4x64_pd(d0, 0xff));
    _mm_storeu_ps(o + i, _mm256_cvtpd_ps(_mm256_add_pd(carry, d0)));
    _mm_storeu_ps(o + i + 4, _mm256_cvtpd_ps(_mm256_add_pd(carry, d1)));
    carry = _mm256_add_pd(carry, _mm256_permute4x64_pd(d1, 0xff));
  }
  for (; i + 4 <= count; i += 4) {
    const __m128 value = _mm_loadu_ps(v + i);
    const __m256d old = _mm256_cvtps_pd(_mm_loadu_ps(r + i));
    _mm_storeu_ps(r + i, value);
    const __m256d d = prefix(_mm256_sub_pd(_mm256_cvtps_pd(value), old));
    _mm_storeu_ps(o + i, _mm256_cvtpd_ps(_mm256_add_pd(carry, d)));
    carry = _mm256_add_pd(carry, _mm256_permute4x64_pd(d, 0xff));
  }
  s = _mm256_cvtsd_f64(carry);
#else
  const __m128d zero = _mm_setzero_pd();
  __m128d carry = _mm_set1_pd(s);
  for (; i + 2 <= count; i += 2) {
    const __m128 value = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i)));
    const __m128d old = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + i))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r + i), _mm_castps_si128(value));
    __m128d d = _mm_sub_pd(_mm_cvtps_pd(value), old);
    d = _mm_add_pd(d, _mm_unpacklo_pd(zero, d));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + i), _mm_castps_si128(_mm_cvtpd_ps(_mm_add_pd(carry, d))));
    carry = _mm_add_pd(carry, _mm_unpackhi_pd(d, d));
  }
  s = _mm_cvtsd_f64(carry);
#endif
  for (; i < count; ++i) {
    const float value = v[i];
    const double d = double(value) - double(r[i]);
    r[i] = value;
    s += d;
    o[i] = float(s);
  }
  return s;
}

}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

int GLARVEX_KERNEL_ENTRY(MRunningSum_SlideExact)(const float* values, float* out, int count, float* ring, int length,
                                                 int position, double* sum) {
  if (count <= 0) return position;
  if (!Exact(values, count, ring, length, position, *sum)) return -1;
  double s = *sum;
  for (int done = 0; done < count;) {
    const int left = count - done;
    const int run = left < length - position ? left : length - position;
    s = Run(values + done, out + done, run, ring + position, s);
    position += run;
    if (position == length) position = 0;
    done += run;
  }
  *sum = s;
  return position;
}
