// The exact kernels (dsp/kernels/MArrayExactKernels.h). The reads compute the places of a pack
// in vector registers and fetch its samples as pairs (sample k and k + 1 in one 8-byte load):
// about twice as fast as the plain loop, where the processor's gather instruction did not beat
// it. The clamp with its peak reads and writes each pack once where the two kernels it
// replaces went over the block twice.
#include "dsp/kernels/MVectorize.h"

#include "platform/cpu/CpuLevel.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// Samples k and k + 1 of a row in the low half of a register.
inline __m128 LoadPair(const float* row, int k) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + k)));
}

// Four rows' pairs (a0 b0), (a1 b1), (a2 b2), (a3 b3) into a = (a0 a1 a2 a3), b = (b0 b1 b2 b3).
inline void Transpose4(__m128 p0, __m128 p1, __m128 p2, __m128 p3, __m128& a, __m128& b) {
  const __m128 q01 = _mm_movelh_ps(p0, p1);
  const __m128 q23 = _mm_movelh_ps(p2, p3);
  a = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(2, 0, 2, 0));
  b = _mm_shuffle_ps(q01, q23, _MM_SHUFFLE(3, 1, 3, 1));
}

inline __m128 Read4(const float* row, const int32_t* k, __m128 d) {
  __m128 a, b;
  Transpose4(LoadPair(row, k[0]), LoadPair(row, k[1]), LoadPair(row, k[2]), LoadPair(row, k[3]), a, b);
  return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), d));
}

#if GLARVEX_KERNEL_WIDE
// a + (b − a)·d of a pack whose samples a and b the caller gathered.
inline __m256 Blend8(__m256 a, __m256 b, __m256 d) { return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), d)); }

// The pack read from the 8 samples at row + base, lane i at place base + rel[i] (rel[i] of 0
// to 6; rel1 is rel + 1).
inline __m256 ReadNear8(const float* row, int base, __m256i rel, __m256i rel1, __m256 d) {
  const __m256 w = _mm256_loadu_ps(row + base);
  return Blend8(_mm256_permutevar8x32_ps(w, rel), _mm256_permutevar8x32_ps(w, rel1), d);
}

// The same from the 16 samples at row + base (rel[i] of 0 to 14); high and high1 mark the
// lanes whose rel and rel1 reach the second 8.
inline __m256 ReadNear16(const float* row, int base, __m256i rel, __m256i rel1, __m256 high, __m256 high1, __m256 d) {
  const __m256 w0 = _mm256_loadu_ps(row + base), w1 = _mm256_loadu_ps(row + base + 8);
  const __m256 a = _mm256_blendv_ps(_mm256_permutevar8x32_ps(w0, rel), _mm256_permutevar8x32_ps(w1, rel), high);
  const __m256 b = _mm256_blendv_ps(_mm256_permutevar8x32_ps(w0, rel1), _mm256_permutevar8x32_ps(w1, rel1), high1);
  return Blend8(a, b, d);
}

inline __m256 Read8(const float* row, const int32_t* k, __m256 d) {
  __m128 a0, b0, a1, b1;
  Transpose4(LoadPair(row, k[0]), LoadPair(row, k[1]), LoadPair(row, k[2]), LoadPair(row, k[3]), a0, b0);
  Transpose4(LoadPair(row, k[4]), LoadPair(row, k[5]), LoadPair(row, k[6]), LoadPair(row, k[7]), a1, b1);
  const __m256 a = _mm256_set_m128(a1, a0), b = _mm256_set_m128(b1, b0);
  return _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), d));
}
#endif

inline float ReadOne(const float* row, int32_t k, float d) { return row[k] + (row[k + 1] - row[k]) * d; }

#if GLARVEX_KERNEL_WIDE
// Places i .. i + 7 of MArray_ReadLinear2_Float (rows of `held` samples).
[[gnu::always_inline]] inline void ReadPack8(float* dst0, float* dst1, const float* src0, const float* src1,
                                             const float* fractions, int i, float scale, int held) {
  const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), s = _mm256_set1_ps(scale);
  const __m256i oneI = _mm256_set1_epi32(1), sixI = _mm256_set1_epi32(6), sevenI = _mm256_set1_epi32(7);
  const __m256i fourteenI = _mm256_set1_epi32(14);
  alignas(32) int32_t k[8];
  // min returns its second operand for a NaN: a NaN fraction reads at 1.
  const __m256 p = _mm256_mul_ps(_mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(fractions + i), one), zero), s);
  const __m256i whole = _mm256_cvttps_epi32(p);
  const __m256 d = _mm256_sub_ps(p, _mm256_cvtepi32_ps(whole));
  // A pack whose places lie close together (a grain played slower than recorded, or up
  // to twice as fast) takes its samples from one or two loads of 8, moved into the
  // lanes by permutes, instead of a load per place: the same samples, so the same bits.
  __m256i least = _mm256_min_epi32(whole, _mm256_permute2x128_si256(whole, whole, 1));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
  const int base = _mm256_cvtsi256_si32(least);
  const __m256i rel = _mm256_sub_epi32(whole, least);
  const __m256i rel1 = _mm256_add_epi32(rel, oneI);
  if (_mm256_testz_si256(_mm256_cmpgt_epi32(rel, sixI), _mm256_cmpgt_epi32(rel, sixI)) && base + 8 <= held) {
    const __m256 r0 = ReadNear8(src0, base, rel, rel1, d);
    if (dst1) _mm256_storeu_ps(dst1 + i, ReadNear8(src1, base, rel, rel1, d));
    _mm256_storeu_ps(dst0 + i, r0);
    return;
  }
  if (_mm256_testz_si256(_mm256_cmpgt_epi32(rel, fourteenI), _mm256_cmpgt_epi32(rel, fourteenI)) &&
      base + 16 <= held) {
    const __m256 high = _mm256_castsi256_ps(_mm256_cmpgt_epi32(rel, sevenI));
    const __m256 high1 = _mm256_castsi256_ps(_mm256_cmpgt_epi32(rel1, sevenI));
    const __m256 r0 = ReadNear16(src0, base, rel, rel1, high, high1, d);
    if (dst1) _mm256_storeu_ps(dst1 + i, ReadNear16(src1, base, rel, rel1, high, high1, d));
    _mm256_storeu_ps(dst0 + i, r0);
    return;
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(k), whole);
  const __m256 r0 = Read8(src0, k, d);
  if (dst1) _mm256_storeu_ps(dst1 + i, Read8(src1, k, d));
  _mm256_storeu_ps(dst0 + i, r0);
}
#endif

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The level-9 entry's own form where the processor and the system offer AVX-512F: a pack of
// 16 places whose samples lie within 32 (or 64) takes them from two (four) loads of 16 through
// two-source permutes, computing each lane with the very operations of the 8-wide form, so the bits stay
// the AVX2 variant's; other packs go through the 8-wide form in two halves. Only the function
// with the target attribute touches 512-bit registers, so a processor without AVX-512F (or a
// system that does not save its state) never meets one.
#define GLARVEX_WIDE_READ __attribute__((target("avx512f")))

constexpr __mmask16 kAllLanes = 0xFFFF;

// The smallest of the 16 lanes.
GLARVEX_WIDE_READ inline int LeastLane(__m512i v) {
  const __m256i half = _mm256_min_epi32(_mm512_mask_extracti64x4_epi64(_mm256_setzero_si256(), 0xF, v, 0),
                                        _mm512_mask_extracti64x4_epi64(_mm256_setzero_si256(), 0xF, v, 1));
  __m256i least = _mm256_min_epi32(half, _mm256_permute2x128_si256(half, half, 1));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(1, 0, 3, 2)));
  least = _mm256_min_epi32(least, _mm256_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_cvtsi256_si32(least);
}

// The pack read from the 32 samples at row + base into dst, lane i at place base + rel[i] (rel[i]
// of 0 to 30; rel1 is rel + 1).
GLARVEX_WIDE_READ inline void ReadNear32(float* dst, const float* row, int base, __m512i rel, __m512i rel1, __m512 d) {
  const __m512 w0 = _mm512_loadu_ps(row + base), w1 = _mm512_loadu_ps(row + base + 16);
  const __m512 a = _mm512_permutex2var_ps(w0, rel, w1), b = _mm512_permutex2var_ps(w0, rel1, w1);
  _mm512_storeu_ps(dst, _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), d)));
}

// The same from the 64 samples at row + base (rel[i] of 0 to 62); high and high1 mark the lanes
// whose rel and rel1 reach the second 32.
GLARVEX_WIDE_READ inline void ReadNear64(float* dst, const float* row, int base, __m512i rel, __m512i rel1,
                                         __mmask16 high, __mmask16 high1, __m512 d) {
  const __m512 w0 = _mm512_loadu_ps(row + base), w1 = _mm512_loadu_ps(row + base + 16);
  const __m512 w2 = _mm512_loadu_ps(row + base + 32), w3 = _mm512_loadu_ps(row + base + 48);
  const __m512 a =
      _mm512_mask_blend_ps(high, _mm512_permutex2var_ps(w0, rel, w1), _mm512_permutex2var_ps(w2, rel, w3));
  const __m512 b =
      _mm512_mask_blend_ps(high1, _mm512_permutex2var_ps(w0, rel1, w1), _mm512_permutex2var_ps(w2, rel1, w3));
  _mm512_storeu_ps(dst, _mm512_add_ps(a, _mm512_mul_ps(_mm512_sub_ps(b, a), d)));
}

// The packs of 16 from place 0 on; returns how many places it read (a multiple of 16).
GLARVEX_WIDE_READ __attribute__((noinline)) int ReadLinear2Wide(float* dst0, float* dst1, const float* src0,
                                                                const float* src1, const float* fractions, int count,
                                                                float scale) {
  const __m512 one = _mm512_set1_ps(1.0f), zero = _mm512_setzero_ps(), s = _mm512_set1_ps(scale);
  const __m512i oneI = _mm512_set1_epi32(1), thirtyI = _mm512_set1_epi32(30), thirtyOneI = _mm512_set1_epi32(31);
  const __m512i sixtyTwoI = _mm512_set1_epi32(62);
  const int held = static_cast<int>(scale) + 2;
  int i = 0;
  for (; count - i >= 16; i += 16) {
    // The masked forms with every lane selected are the plain instructions; their plain
    // intrinsics leave GCC 12 warning about an undefined source operand.
    const __m512 clamped = _mm512_mask_max_ps(zero, kAllLanes, _mm512_mask_min_ps(zero, kAllLanes, _mm512_loadu_ps(fractions + i), one), zero);
    const __m512 p = _mm512_mul_ps(clamped, s);
    const __m512i whole = _mm512_mask_cvttps_epi32(_mm512_setzero_si512(), kAllLanes, p);
    const int base = LeastLane(whole);
    const __m512i rel = _mm512_sub_epi32(whole, _mm512_set1_epi32(base));
    const bool near32 = _mm512_cmpgt_epi32_mask(rel, thirtyI) == 0 && base + 32 <= held;
    if (!near32 && (_mm512_cmpgt_epi32_mask(rel, sixtyTwoI) != 0 || base + 64 > held)) {
      ReadPack8(dst0, dst1, src0, src1, fractions, i, scale, held);
      ReadPack8(dst0, dst1, src0, src1, fractions, i + 8, scale, held);
      continue;
    }
    const __m512 d = _mm512_sub_ps(p, _mm512_mask_cvtepi32_ps(zero, kAllLanes, whole));
    const __m512i rel1 = _mm512_add_epi32(rel, oneI);
    if (near32) {
      ReadNear32(dst0 + i, src0, base, rel, rel1, d);
      if (dst1) ReadNear32(dst1 + i, src1, base, rel, rel1, d);
      continue;
    }
    // Places within 64 (a grain played up to four times as fast): the lanes past the first
    // 32 take theirs from the second two loads.
    const __mmask16 high = _mm512_cmpgt_epi32_mask(rel, thirtyOneI), high1 = _mm512_cmpgt_epi32_mask(rel1, thirtyOneI);
    ReadNear64(dst0 + i, src0, base, rel, rel1, high, high1, d);
    if (dst1) ReadNear64(dst1 + i, src1, base, rel, rel1, high, high1, d);
  }
  return i;
}
#endif

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The whole of MArray_LimitAndPeak_Float sixteen values a pack where the processor and the
// system offer AVX-512F: each value through the 8-wide form's min and max in the same order,
// so the clamped values keep their bits (the last pack's lanes past the end load as 0 and are
// not stored), and the largest of their magnitudes (from +0) folded from two running maxima
// to the one lane it returns. The clamped values are never NaN and max is exact, so the fold
// gives the plain loop's peak; a magnitude has no sign, so a block of zeros gives +0. The
// peak is read as soon as the clamp returns (the road's slot meters), so its chain is kept
// short: a magnitude a step and four halvings of the lanes.
GLARVEX_WIDE_READ inline __m256 HalfOf(__m512 v, int which) {
  return _mm256_castpd_ps(which == 0 ? _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xF, _mm512_castps_pd(v), 0)
                                     : _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), 0xF, _mm512_castps_pd(v), 1));
}

GLARVEX_WIDE_READ inline __m512 Clamp16(__m512 x, __m512 lo, __m512 hi) {
  const __m512 zero = _mm512_setzero_ps();
  return _mm512_mask_max_ps(zero, kAllLanes, _mm512_mask_min_ps(zero, kAllLanes, x, hi), lo);
}

GLARVEX_WIDE_READ inline __m512 Magnitude16(__m512 x) {
  const __m512i bits = _mm512_mask_and_epi32(_mm512_setzero_si512(), kAllLanes, _mm512_castps_si512(x),
                                             _mm512_set1_epi32(0x7FFFFFFF));
  return _mm512_castsi512_ps(bits);
}

GLARVEX_WIDE_READ __attribute__((noinline)) float LimitAndPeakWide(float* data, int count, float low, float high) {
  const __m512 zero = _mm512_setzero_ps(), lo = _mm512_set1_ps(low), hi = _mm512_set1_ps(high);
  __m512 most = zero, otherMost = zero;
  int i = 0;
  for (; count - i >= 32; i += 32) {
    const __m512 a = Clamp16(_mm512_loadu_ps(data + i), lo, hi);
    const __m512 b = Clamp16(_mm512_loadu_ps(data + i + 16), lo, hi);
    _mm512_storeu_ps(data + i, a);
    _mm512_storeu_ps(data + i + 16, b);
    most = _mm512_mask_max_ps(zero, kAllLanes, most, Magnitude16(a));
    otherMost = _mm512_mask_max_ps(zero, kAllLanes, otherMost, Magnitude16(b));
  }
  if (count - i >= 16) {
    const __m512 a = Clamp16(_mm512_loadu_ps(data + i), lo, hi);
    _mm512_storeu_ps(data + i, a);
    most = _mm512_mask_max_ps(zero, kAllLanes, most, Magnitude16(a));
    i += 16;
  }
  if (i < count) {
    const __mmask16 rest = static_cast<__mmask16>((1u << (count - i)) - 1u);
    const __m512 a = Clamp16(_mm512_maskz_loadu_ps(rest, data + i), lo, hi);
    _mm512_mask_storeu_ps(data + i, rest, a);
    otherMost = _mm512_mask_max_ps(zero, kAllLanes, otherMost, Magnitude16(a));
  }
  most = _mm512_mask_max_ps(zero, kAllLanes, most, otherMost);
  const __m256 eight = _mm256_max_ps(HalfOf(most, 0), HalfOf(most, 1));
  __m128 four = _mm_max_ps(_mm256_castps256_ps128(eight), _mm256_extractf128_ps(eight, 1));
  four = _mm_max_ps(four, _mm_movehl_ps(four, four));
  return _mm_cvtss_f32(_mm_max_ss(four, _mm_shuffle_ps(four, four, _MM_SHUFFLE(1, 1, 1, 1))));
}
#endif

struct GLARVEX_KERNEL_PROCESSOR(MArray_ScaleExact) {
  float gain;
  template <typename P> P operator()(P x) const { return x * P::Set(gain); }
};
struct GLARVEX_KERNEL_PROCESSOR(MArray_AddScaledExact) {
  float gain;
  // (source, destination)
  template <typename P> P operator()(P src, P dst) const { return dst + src * P::Set(gain); }
};

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MArray_ReadLinear2_Float)(float* dst0, float* dst1, const float* src0, const float* src1,
                                                   const float* fractions, int count, float scale) {
  int i = 0;
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  if (count >= 16 && PlatformAvx512Usable()) i = ReadLinear2Wide(dst0, dst1, src0, src1, fractions, count, scale);
#endif
#if GLARVEX_KERNEL_WIDE
  {
    // The rows hold this many samples: a window of samples read at once must end there.
    const int held = static_cast<int>(scale) + 2;
    for (; count - i >= 8; i += 8) ReadPack8(dst0, dst1, src0, src1, fractions, i, scale, held);
  }
#endif
  {
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps(), s = _mm_set1_ps(scale);
    alignas(16) int32_t k[4];
    for (; count - i >= 4; i += 4) {
      const __m128 p = _mm_mul_ps(_mm_max_ps(_mm_min_ps(_mm_loadu_ps(fractions + i), one), zero), s);
      const __m128i whole = _mm_cvttps_epi32(p);
      const __m128 d = _mm_sub_ps(p, _mm_cvtepi32_ps(whole));
      _mm_store_si128(reinterpret_cast<__m128i*>(k), whole);
      const __m128 r0 = Read4(src0, k, d);
      if (dst1) _mm_storeu_ps(dst1 + i, Read4(src1, k, d));
      _mm_storeu_ps(dst0 + i, r0);
    }
  }
  for (; i < count; ++i) {
    const F1 p = MMax(MMin(F1::Set(fractions[i]), F1::Set(1.0f)), F1::Set(0.0f)) * F1::Set(scale);
    const int32_t k = MTruncInt(p);
    const float d = p.v - static_cast<float>(k);
    const float r0 = ReadOne(src0, k, d);
    if (dst1) dst1[i] = ReadOne(src1, k, d);
    dst0[i] = r0;
  }
}

void GLARVEX_KERNEL_ENTRY(MArray_ScaleExact_Float)(float* dst, const float* src, int count, float gain) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_ScaleExact){gain}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_AddScaledExact_Float)(float* dst, const float* src, int count, float gain) {
  MVectorize2to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_AddScaledExact){gain}, dst, src, dst, count);
}

namespace GLARVEX_KERNEL_NS {
namespace {

// The clamp with its peak eight (or four) values a pack.
__attribute__((noinline)) float LimitAndPeakPacks(float* data, int count, float low, float high) {
  // The clamp is MArray_Limit_Float's (a NaN takes high). The clamped values are never NaN,
  // so the largest magnitude is the larger of the largest value and the negated smallest,
  // each running from 0: a maximum and a minimum that update their packs in place, where a
  // magnitude would take one more copy of a pack a step at the plain level's two-operand
  // instructions. Max, min and negation are exact, so two of each (a 64-sample block waits
  // on their latency half as often) and a pairwise fold of the lanes keep the plain loop's
  // bits; only a block of zeros may end at -0, which the last step makes +0 as the plain
  // loop's magnitudes are.
  using Wide = FloatPack<kFloatWidth>;
  const Wide lo = Wide::Set(low), hi = Wide::Set(high);
  Wide largest = Wide::Set(0.0f), smallest = largest, otherLargest = largest, otherSmallest = largest;
  int i = 0;
  for (; count - i >= 2 * kFloatWidth; i += 2 * kFloatWidth) {
    const Wide a = MMax(MMin(Wide::Load(data + i), hi), lo);
    const Wide b = MMax(MMin(Wide::Load(data + i + kFloatWidth), hi), lo);
    a.Store(data + i);
    b.Store(data + i + kFloatWidth);
    largest = MMax(largest, a);
    smallest = MMin(smallest, a);
    otherLargest = MMax(otherLargest, b);
    otherSmallest = MMin(otherSmallest, b);
  }
  for (; count - i >= kFloatWidth; i += kFloatWidth) {
    const Wide a = MMax(MMin(Wide::Load(data + i), hi), lo);
    a.Store(data + i);
    largest = MMax(largest, a);
    smallest = MMin(smallest, a);
  }
  largest = MMax(MMax(largest, otherLargest), MNeg(MMin(smallest, otherSmallest)));
  F1 peak = MLargestLane(largest);
  const F1 l1 = F1::Set(low), h1 = F1::Set(high);
  for (; i < count; ++i) {
    const F1 a = MMax(MMin(F1::Load(data + i), h1), l1);
    data[i] = a.v;
    peak = MMax(MAbs(a), peak);
  }
  return MMax(peak, F1::Set(0.0f)).v;
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

// The entry only picks the form (its own frame stays small): a block of 16 or more
// goes whole to the level-9 entry's own form where the processor offers it.
float GLARVEX_KERNEL_ENTRY(MArray_LimitAndPeak_Float)(float* data, int count, float low, float high) {
  if (count <= 0) return 0.0f;
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
  if (count >= 16 && PlatformAvx512Usable()) return LimitAndPeakWide(data, count, low, high);
#endif
  return LimitAndPeakPacks(data, count, low, high);
}
