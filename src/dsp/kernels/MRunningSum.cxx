// The sliding window's running sum where exact; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MRunningSumKernels.h"
#include "platform/cpu/CpuLevel.h"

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
    const __m256i odd = _mm256_or_si256(odd0, odd1);
    Fold(MostOf(_mm256_max_epu32(large0, large1)), LeastOf(_mm256_min_epu32(small0, small1)),
         !_mm256_testz_si256(odd, odd));
#endif
  }

  void Fold(uint32_t large, uint32_t small, bool odd) {
    largest = large > largest ? large : largest;
    smallest = small < smallest ? small : smallest;
    negativeZero |= odd;
  }

#if GLARVEX_KERNEL_WIDE
  // The largest and the smallest of eight lanes, lane against lane in registers.
  static uint32_t MostOf(__m256i v) {
    v = _mm256_max_epu32(v, _mm256_permute2x128_si256(v, v, 1));
    v = _mm256_max_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    return uint32_t(_mm256_cvtsi256_si32(_mm256_max_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)))));
  }
  static uint32_t LeastOf(__m256i v) {
    v = _mm256_min_epu32(v, _mm256_permute2x128_si256(v, v, 1));
    v = _mm256_min_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    return uint32_t(_mm256_cvtsi256_si32(_mm256_min_epu32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)))));
  }
#endif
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

// The ring's values a block of count reads from position: start and first values there, then
// second values from the ring's start.
struct RingReads {
  int start, first, second;
  RingReads(int count, int length, int position) {
    if (count >= length) {
      start = 0;
      first = length;
      second = 0;
    } else {
      start = position;
      first = count < length - position ? count : length - position;
      second = count - first;
    }
  }
};

// Whether the block's operations are all exact (see the kernel's manual), from the extent of
// the arrays it adds: the largest magnitude's bits, the smallest non-zero one's bits less one
// and whether any value is NaN or −0.
inline bool ExactFrom(uint32_t largestBits, uint32_t smallestLess, bool negativeZero, int count, double sum) {
  if (negativeZero || largestBits >= 0x7f800000u) return false;  // −0, infinity or NaN
  const float largest = BitsFloat(largestBits);
  if (!(sum - sum == 0.0)) return false;  // NaN or infinite
  if (sum == 0.0 && __builtin_signbit(sum)) return false;
  int e = 0;
  bool any = false;
  if (smallestLess != 0xffffffffu) {
    const uint32_t biased = (smallestLess + 1u) >> 23;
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

// ExactFrom over the block's values and the ring's values it reads.
bool Exact(const float* values, int count, const float* ring, int length, int position, double sum) {
  Extent extent;
  extent.Add(values, count);
  const RingReads reads(count, length, position);
  extent.Add(ring + reads.start, reads.first);
  extent.Add(ring, reads.second);
  extent.Finish();
  return ExactFrom(extent.largest, extent.smallest, extent.negativeZero, count, sum);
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

// The block's runs up to the ring's end, each through RunOf; returns the new position.
template <double (*RunOf)(const float*, float*, int, float*, double)>
[[gnu::always_inline]] inline int Runs(const float* values, float* out, int count, float* ring, int length,
                                       int position, double* sum) {
  double s = *sum;
  for (int done = 0; done < count;) {
    const int left = count - done;
    const int run = left < length - position ? left : length - position;
    s = RunOf(values + done, out + done, run, ring + position, s);
    position += run;
    if (position == length) position = 0;
    done += run;
  }
  *sum = s;
  return position;
}

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The level-9 entry's own form where the processor and the system offer AVX-512F: the extent
// scanned 16 values a register, an array's last values by a masked load, and the run's
// differences summed eight doubles a register. The extent is the same integers and every sum
// is exact in any order, so the bits are the AVX2 variant's. Only the functions with the
// target attribute touch 512-bit registers, so a processor without AVX-512F (or a system
// that does not save its state) never meets one.
#define GLARVEX_WIDE_SUM __attribute__((target("avx512f")))

// The intrinsics whose plain forms leave GCC 12 warning about their undefined source
// operand, in their masked forms with every lane selected (the same instructions).
constexpr __mmask8 kAllLanes = 0xFF;
constexpr __mmask16 kAllLanes16 = 0xFFFF;

GLARVEX_WIDE_SUM inline __m256i Half(__m512i v, int which) {
  return which ? _mm512_maskz_extracti64x4_epi64(0xF, v, 1) : _mm512_maskz_extracti64x4_epi64(0xF, v, 0);
}
GLARVEX_WIDE_SUM inline __m512d Widen(__m256 v) { return _mm512_maskz_cvtps_pd(kAllLanes, v); }
GLARVEX_WIDE_SUM inline __m256 Narrow(__m512d v) { return _mm512_maskz_cvtpd_ps(kAllLanes, v); }
GLARVEX_WIDE_SUM inline __m512d Top(__m512d v) {
  return _mm512_maskz_permutexvar_pd(kAllLanes, _mm512_set1_epi64(7), v);
}

// Extent::Add over 16 lanes. The lanes a masked load leaves out read as +0: a magnitude of 0
// leaves the largest as it is, 0 less one wraps to the top and leaves the smallest, and +0 is
// no −0.
GLARVEX_WIDE_SUM inline void AddWide(const float* a, int count, __m512i& large, __m512i& small, __mmask16& odd) {
  const __m512i magnitude = _mm512_set1_epi32(0x7fffffff);
  const __m512i minusZero = _mm512_set1_epi32(int(0x80000000u));
  const __m512i one = _mm512_set1_epi32(1);
  for (int i = 0; i < count; i += 16) {
    const int left = count - i;
    const __mmask16 lanes = left >= 16 ? kAllLanes16 : __mmask16((1u << left) - 1u);
    const __m512i x = _mm512_maskz_loadu_epi32(lanes, a + i);
    const __m512i m = _mm512_and_si512(x, magnitude);
    large = _mm512_maskz_max_epu32(kAllLanes16, large, m);
    small = _mm512_maskz_min_epu32(kAllLanes16, small, _mm512_sub_epi32(m, one));
    odd = __mmask16(odd | _mm512_cmpeq_epi32_mask(x, minusZero));
  }
}

GLARVEX_WIDE_SUM inline bool ExactWide(const float* values, int count, const float* ring, int length, int position,
                                       double sum) {
  __m512i large = _mm512_setzero_si512(), small = _mm512_set1_epi32(-1);
  __mmask16 odd = 0;
  AddWide(values, count, large, small, odd);
  const RingReads reads(count, length, position);
  AddWide(ring + reads.start, reads.first, large, small, odd);
  AddWide(ring, reads.second, large, small, odd);
  Extent extent;
  extent.Fold(Extent::MostOf(_mm256_max_epu32(Half(large, 0), Half(large, 1))),
              Extent::LeastOf(_mm256_min_epu32(Half(small, 0), Half(small, 1))), odd != 0);
  return ExactFrom(extent.largest, extent.smallest, extent.negativeZero, count, sum);
}

// The sums within a register of eight differences: each lane plus the lanes below it.
GLARVEX_WIDE_SUM inline __m512d PrefixWide(__m512d d) {
  const __m512i zero = _mm512_setzero_si512();
  d = _mm512_add_pd(d, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, _mm512_castpd_si512(d), zero, 7)));
  d = _mm512_add_pd(d, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, _mm512_castpd_si512(d), zero, 6)));
  return _mm512_add_pd(d, _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(kAllLanes, _mm512_castpd_si512(d), zero, 4)));
}

// One step of eight values: the differences from the ring, their sums within the register
// and the carry. The loads and stores are eight lanes wide, each a store of its own before
// the next step's loads (wider ones would hold those loads up, in place above all).
template <bool Tail>
GLARVEX_WIDE_SUM inline __m512d StepWide(const float* v, float* o, float* r, __m512d carry, __m256i lanes) {
  const __m256 value = Tail ? _mm256_maskload_ps(v, lanes) : _mm256_loadu_ps(v);
  const __m512d old = Widen(Tail ? _mm256_maskload_ps(r, lanes) : _mm256_loadu_ps(r));
  const __m512d d = PrefixWide(_mm512_sub_pd(Widen(value), old));
  const __m256 sums = Narrow(_mm512_add_pd(carry, d));
  if (Tail) {
    _mm256_maskstore_ps(r, lanes, value);
    _mm256_maskstore_ps(o, lanes, sums);
  } else {
    _mm256_storeu_ps(r, value);
    _mm256_storeu_ps(o, sums);
  }
  return _mm512_add_pd(carry, Top(d));
}

// Run over eight values a step, the last few by masked loads and stores (the lanes left out
// add differences of 0); eight doubles a register keep the chain at one addition per eight
// values.
GLARVEX_WIDE_SUM inline double RunWide(const float* v, float* o, int count, float* r, double s) {
  __m512d carry = _mm512_set1_pd(s);
  const __m256i none = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= count; i += 8) carry = StepWide<false>(v + i, o + i, r + i, carry, none);
  if (i < count) {
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    carry = StepWide<true>(v + i, o + i, r + i, carry, lanes);
  }
  return _mm_cvtsd_f64(_mm256_castpd256_pd128(_mm512_maskz_extractf64x4_pd(0xF, carry, 0)));
}

GLARVEX_WIDE_SUM int SlideWide(const float* values, float* out, int count, float* ring, int length, int position,
                               double* sum) {
  if (!ExactWide(values, count, ring, length, position, *sum)) return -1;
  return Runs<RunWide>(values, out, count, ring, length, position, sum);
}
#endif

}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

int GLARVEX_KERNEL_ENTRY(MRunningSum_SlideExact)(const float* values, float* out, int count, float* ring, int length,
                                                 int position, double* sum) {
  if (count <= 0) return position;
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  if (PlatformAvx512Usable()) return SlideWide(values, out, count, ring, length, position, sum);
#endif
  if (!Exact(values, count, ring, length, position, *sum)) return -1;
  return Runs<Run>(values, out, count, ring, length, position, sum);
}
