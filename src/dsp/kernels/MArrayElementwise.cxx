// Element-wise array kernels; compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MArrayKernels.h"
#include "platform/accelerate/vDSP.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// Lengths are passed in bytes and the products formed in long. The last argument tells whether the
// elements have one size: only then does a shared start address put element i of both arrays in
// the same place. Char flags and floats starting together drift apart after element 0.
template <typename A, typename B>
bool Apart(const A* a, const B* b, int count) {
  return MSameOrApart(a, long(sizeof(A)) * count, b, long(sizeof(B)) * count, sizeof(A) == sizeof(B));
}

// The upper bound is applied first, so low wins if the bounds cross. With low -1 and high 1, a
// sample of 3 becomes 1. The order of the operands matters too: MMin yields its second one for a
// NaN, so a NaN comes out as high.
struct GLARVEX_KERNEL_PROCESSOR(MArray_Limit) {
  float low, high;
  template <typename P> P operator()(P x) const { return MMax(MMin(x, P::Set(high)), P::Set(low)); }
};
// The same clamp with bounds held as doubles, so that they are not rounded to float before a
// double pack is compared with them.
struct GLARVEX_KERNEL_PROCESSOR(MArray_Limit_Double) {
  double low, high;
  template <typename P> P operator()(P x) const { return MMax(MMin(x, P::Set(high)), P::Set(low)); }
};
// Floor rounds downwards, so negative input wraps up instead of mirroring: -0.25 - (-1) = 0.75. A
// tiny negative float such as -1e-10 rounds to exactly 1, so 1 is a possible result. Having no
// typed members, it serves both float and double.
struct GLARVEX_KERNEL_PROCESSOR(MArray_Mod1) {
  template <typename P> P operator()(P x) const { return x - MFloor(x); }
};
struct GLARVEX_KERNEL_PROCESSOR(MArray_Neg) {
  template <typename P> P operator()(P x) const { return MNeg(x); }
};
struct GLARVEX_KERNEL_PROCESSOR(MArray_SubtractFrom) {
  float value;
  template <typename P> P operator()(P x) const { return P::Set(value) - x; }
};
// The sum is rounded before the product. With add 1 and mul 0.5, the range -1 to 1 maps to 0 to 1.
template <typename T>
struct GLARVEX_KERNEL_PROCESSOR(MArray_AddThenMultiply) {
  T add, mul;
  template <typename P> P operator()(P x) const { return (x + P::Set(add)) * P::Set(mul); }
};
// The members stand in the order mul, add, the reverse of MArray_AddThenMultiply. The entries fill
// them by position, and both have type T, so a swapped pair would compile and compute something
// else.
template <typename T>
struct GLARVEX_KERNEL_PROCESSOR(MArray_MultiplyThenAdd) {
  T mul, add;
  template <typename P> P operator()(P x) const { return MFma(x, P::Set(mul), P::Set(add)); }
};
// The clamp sees the scaled value, not the input: with add 1, mul 2, low 0 and high 3, an input of
// 1 becomes 4 and then 3.
struct GLARVEX_KERNEL_PROCESSOR(MArray_AddThenMultiplyAndLimit) {
  float add, mul, low, high;
  template <typename P> P operator()(P x) const {
    return MMax(MMin((x + P::Set(add)) * P::Set(mul), P::Set(high)), P::Set(low));
  }
};
// The old destination value comes in as the second operand, which turns a two-input operation into
// an accumulation: factor 0.5, source 4 and destination 1 give 3.
template <typename T>
struct GLARVEX_KERNEL_PROCESSOR(MArray_MultiplyAdd) {
  T factor;
  // (source, destination)
  template <typename P> P operator()(P src, P dst) const { return MFma(src, P::Set(factor), dst); }
};
struct GLARVEX_KERNEL_PROCESSOR(MArray_Sqr3) {
  template <typename P> P operator()(P x) const { return (x * x) * x; }
};
// Squaring the square gives the fourth power from one repeated subexpression: 3 becomes 9, then
// 81. The grouping also fixes how the result is rounded.
struct GLARVEX_KERNEL_PROCESSOR(MArray_Sqr4) {
  template <typename P> P operator()(P x) const { return (x * x) * (x * x); }
};

// The sums of squares for one or two channels; three or more go through vDSP.
template <bool kMultiply>
void SumSquares(float* dst, float** channels, int channelCount, int count, float factor) {
  // Without a channel there is no channels[0] to read; dst is then left untouched, not zeroed.
  if (count <= 0 || channelCount < 1) return;
  const float* x0 = channels[0];
  if (channelCount == 1) {
    // The lambda is instantiated for each pack width through its tag, and i is the first sample of
    // the block. The sources are loaded before the store, so dst may be the channel itself.
    MVectorizeFloatBlocks(count, Apart(dst, x0, count), [&](auto tag, int i) {
      using P = typename decltype(tag)::Pack;
      const P a = P::Load(x0 + i);
      P sum = a * a;
      // Resolved at compile time: the plain sum has no multiplication at all, and its factor
      // argument is never read.
      if constexpr (kMultiply) sum = sum * P::Set(factor);
      sum.Store(dst + i);
    });
    return;
  }
  if (channelCount == 2) {
    const float* x1 = channels[1];
    // Only dst is tested against the channels. The two channels are just read, so they may overlap
    // each other.
    MVectorizeFloatBlocks(count, Apart(dst, x0, count) && Apart(dst, x1, count), [&](auto tag, int i) {
      using P = typename decltype(tag)::Pack;
      const P a = P::Load(x0 + i);
      const P b = P::Load(x1 + i);
      // The square of the first channel is formed first and the second is added to it: samples 3
      // and 4 give 9, then 25.
      P sum = MFma(b, b, a * a);
      if constexpr (kMultiply) sum = sum * P::Set(factor);
      sum.Store(dst + i);
    });
    return;
  }
  // From here dst is written in full before the second channel is read. Therefore dst may be
  // channels[0], but must not share memory with a later channel, which the one-block-at-a-time
  // form for two channels does allow.
  const vDSP_Length n = static_cast<vDSP_Length>(count);
  vDSP_vsq(x0, 1, dst, 1, n);
  // Each pass adds one channel's squares to the running sum in dst: samples 1, 2 and 2 take it
  // through 1, 5 and 9.
  for (int c = 1; c < channelCount; ++c) vDSP_vma(channels[c], 1, channels[c], 1, dst, 1, dst, 1, n);
  // The factor is applied once to the finished sum, as in the shorter forms, not to each channel.
  if constexpr (kMultiply) vDSP_vsmul(dst, 1, &factor, dst, 1, n);
}

// Flags as a mask pack: lanes whose flag byte is not zero get only the sign bit set. The
// packs widen the flag bytes to lanes and compare them with zero in registers.
template <typename P>
P SignMaskFromFlags(const char* flags) {
  // The sign bit alone is the bit pattern of -0.0f; as an XOR operand it flips the sign and leaves
  // the magnitude bits alone.
  if constexpr (P::kWidth == 1) {
    return P{BitsFloat(flags[0] != 0 ? 0x80000000u : 0u)};
  } else if constexpr (P::kWidth == 4) {
    // Exactly four flag bytes are read, so the last pack does not reach past the array, and memcpy
    // puts no alignment demand on flags.
    int32_t packed;
    std::memcpy(&packed, flags, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lanes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
    return P{_mm_castsi128_ps(_mm_andnot_si128(_mm_cmpeq_epi32(lanes, zero), _mm_set1_epi32(INT32_MIN)))};
  } else {
    // Loads just the eight flag bytes this pack needs and zero-extends each to a 32-bit lane. The
    // and-not below turns "equal to zero" around, so flags 1 and 5 both set the sign bit.
    const __m256i lanes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags)));
    const __m256i clear = _mm256_cmpeq_epi32(lanes, _mm256_setzero_si256());
    return P{_mm256_castsi256_ps(_mm256_andnot_si256(clear, _mm256_set1_epi32(INT32_MIN)))};
  }
}

// The low kWidth bits of a mask as flag bytes 0 and 1, lane k to flags[k].
template <typename P>
void StoreFlags(char* flags, int bits) {
  if constexpr (P::kWidth == 1) {
    flags[0] = char(bits & 1);
  } else if constexpr (P::kWidth == 4) {
    // Bit k moves to bit 8k: the four shifted copies do not overlap, so nothing carries.
    const uint32_t bytes = (uint32_t(bits) * 0x00204081u) & 0x01010101u;
    // Byte k of the little-endian word lands in flags[k]. For bits 0101 the product is 0x00A14285,
    // the mask leaves 0x00010001, and the flags become 1, 0, 1, 0.
    std::memcpy(flags, &bytes, 4);
  } else {
    // The deposit spreads bit k to the lowest bit of byte k: 0x81 becomes 0x0100000000000001,
    // which sets flags 0 and 7.
    const uint64_t bytes = _pdep_u64(uint64_t(bits), 0x0101010101010101ull);
    std::memcpy(flags, &bytes, 8);
  }
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

// The threshold is inclusive: with 0.5, a sample of -0.5 is found. An empty block gives false, and
// the scan stops at the first pack with a hit.
bool GLARVEX_KERNEL_ENTRY(MArray_IsAboveThresholdAbs_Float)(const float* src, int count, float threshold) {
  bool found = false;
  int i = 0;
  // Whole packs while nothing is found; the rest one at a time. The comparison is ordered,
  // so NaN never counts.
  using Wide = FloatPack<kFloatWidth>;
  for (; !found && count - i >= kFloatWidth; i += kFloatWidth)
    found = MMaskBits(MCmpGE(MAbs(Wide::Load(src + i)), Wide::Set(threshold))) != 0;
  // With packs of eight this takes at most one group of four from the remainder; with packs of
  // four the loop above has already left fewer than four.
  for (; !found && count - i >= 4; i += 4)
    found = MMaskBits(MCmpGE(MAbs(VF4::Load(src + i)), VF4::Set(threshold))) != 0;
  for (; !found && i < count; ++i) found = MMaskBits(MCmpGE(MAbs(F1::Load(src + i)), F1::Set(threshold))) != 0;
  return found;
}

// The early return also covers the load of src[0] near the end, which needs at least one sample.
float GLARVEX_KERNEL_ENTRY(MArray_MaxAbs_Float)(const float* src, int count) {
  if (count <= 0) return 0.0f;
  // Every magnitude is at least 0, so starting from 0 keeps the plain loop's result; MMax
  // keeps the running maximum where a lane is NaN, so no NaN ever enters a running maximum.
  // Max is exact, so any order gives the same bits: four running maxima (a 64-sample block
  // waits on the maximum's latency four times less than with one) and a pairwise fold of
  // the lanes.
  using Wide = FloatPack<kFloatWidth>;
  int i = 0;
  Wide wide = Wide::Set(0.0f);
  // With eight lanes a round takes 32 samples, so a block of 64 needs two rounds. Shorter blocks
  // skip the extra maxima.
  if (count >= 4 * kFloatWidth) {
    Wide a = wide, b = wide, c = wide;
    for (; count - i >= 4 * kFloatWidth; i += 4 * kFloatWidth) {
      // The magnitude must stay the first operand and the running maximum the second. Swapped, a
      // NaN sample would replace the maximum found so far.
      wide = MMax(MAbs(Wide::Load(src + i)), wide);
      a = MMax(MAbs(Wide::Load(src + i + kFloatWidth)), a);
      b = MMax(MAbs(Wide::Load(src + i + 2 * kFloatWidth)), b);
      c = MMax(MAbs(Wide::Load(src + i + 3 * kFloatWidth)), c);
    }
    wide = MMax(MMax(wide, a), MMax(b, c));
  }
  for (; count - i >= kFloatWidth; i += kFloatWidth) wide = MMax(MAbs(Wide::Load(src + i)), wide);
  F1 largest = MLargestLane(wide);
  for (; i < count; ++i) largest = MMax(MAbs(F1::Load(src + i)), largest);
  // A value compares false with itself only when it is NaN. So {NaN, 2} returns NaN, while {2,
  // NaN, 3} returns 3: position 0 is the one place where a NaN shows in the result.
  const F1 first = MAbs(F1::Load(src));
  // |src[0]| NaN: the only case where the plain loop's start is not below every magnitude.
  return MMaskBits(MCmpGE(first, first)) != 0 ? largest.v : first.v;
}

void GLARVEX_KERNEL_ENTRY(MArray_NegI_Float)(float* data, int count) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_Neg){}, data, data, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_IsNegAndAbs_Float)(char* isNegative, float* magnitude, const float* src, int count) {
  if (count <= 0) return;
  // The magnitudes may overwrite the source in place, as both are floats. The flags are one byte
  // per sample, so they need memory of their own for whole packs.
  const bool vectors = Apart(magnitude, src, count) && Apart(isNegative, src, count) &&
                       Apart(isNegative, magnitude, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    const P x = P::Load(src + i);
    // x <= -x holds for negative values and for both zeros: -2 <= 2 is true, 3 <= -3 is false.
    // Zero is therefore flagged 1, and a NaN gets 0 because the comparison is ordered.
    const int negative = MMaskBits(MCmpLE(x, MNeg(x)));
    MAbs(x).Store(magnitude + i);
    StoreFlags<P>(isNegative + i, negative);
  });
}

// The sign is flipped, not forced: on magnitudes from MArray_IsNegAndAbs_Float this restores the
// signs, but a source of -2 with its flag set becomes +2. As that kernel flags zero, +0 comes back
// as -0.
void GLARVEX_KERNEL_ENTRY(MArray_ApplyNeg_Float)(float* dst, const float* src, const char* isNegative, int count) {
  if (count <= 0) return;
  const bool vectors = Apart(dst, src, count) && Apart(dst, isNegative, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    MXor(P::Load(src + i), SignMaskFromFlags<P>(isNegative + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_Mod1_Float)(float* dst, const float* src, int count) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_Mod1){}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_SubtractFrom_Float)(float* dst, const float* src, int count, float value) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_SubtractFrom){value}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_Limit_Float)(float* dst, const float* src, int count, float low, float high) {
  const GLARVEX_KERNEL_PROCESSOR(MArray_Limit) limit{low, high};
  // Four packs a round while they fit (the road limits every output block through here),
  // the rest as every element-wise kernel does; the same operations either way.
  using Wide = FloatPack<kFloatWidth>;
  constexpr int kRound = 4 * kFloatWidth;
  int i = 0;
  // A round loads 4 * kFloatWidth samples before it stores any. Were dst to start one sample after
  // src, a plain loop would read its own earlier output, and this one would not.
  if (count >= kRound && Apart(dst, src, count)) {
    for (; count - i >= kRound; i += kRound) {
      const Wide a = limit(Wide::Load(src + i)), b = limit(Wide::Load(src + i + kFloatWidth));
      const Wide c = limit(Wide::Load(src + i + 2 * kFloatWidth)), d = limit(Wide::Load(src + i + 3 * kFloatWidth));
      a.Store(dst + i);
      b.Store(dst + i + kFloatWidth);
      c.Store(dst + i + 2 * kFloatWidth);
      d.Store(dst + i + 3 * kFloatWidth);
    }
  }
  // Takes whatever is left from i on. If the rounds were skipped for a short or overlapping block,
  // i is still 0 and this call does the whole block.
  MVectorize1to1<float>(limit, dst + i, src + i, count - i);
}

void GLARVEX_KERNEL_ENTRY(MArray_Split_Float)(float* dst0, float* dst1, const float* src, int count) {
  // An odd last sample has no partner and is ignored: a count of 7 gives 3 pairs.
  const int pairs = count / 2;
  if (pairs <= 0) return;
  // Output i reads src[2i] and src[2i + 1], never below what earlier outputs wrote when a
  // destination is the source itself; other overlaps go one pair at a time.
  const bool vectors = MSameOrApart(dst0, 4L * pairs, src, 8L * pairs) &&
                       MSameOrApart(dst1, 4L * pairs, src, 8L * pairs) &&
                       MSameOrApart(dst0, 4L * pairs, dst1, 4L * pairs);
  int i = 0;
  if (vectors) {
#if GLARVEX_KERNEL_WIDE
    // Eight pairs consume 16 source samples, hence the factor 2 in the source offsets and none in
    // the destination ones.
    for (; pairs - i >= 8; i += 8) {
      const __m256 a = _mm256_loadu_ps(src + 2 * i);
      const __m256 b = _mm256_loadu_ps(src + 2 * i + 8);
      // The shuffle works inside each 128-bit half. With source samples numbered 0 to 15, even
      // becomes 0 2 8 10 | 4 6 12 14, which is not yet in order.
      const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
      const __m256 odd = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      // 0xD8 picks the 64-bit units 0, 2, 1, 3, swapping the middle two: 0 2 4 6 8 10 12 14. The
      // odd samples need the same repair.
      const __m256 evenOrdered = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), 0xD8));
      const __m256 oddOrdered = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(odd), 0xD8));
      _mm256_storeu_ps(dst0 + i, evenOrdered);
      _mm256_storeu_ps(dst1 + i, oddOrdered);
    }
#endif
    // Finishes what the wide loop left, or does all the packs at the plain level. One 128-bit
    // shuffle already gives 0 2 4 6, so no reordering follows.
    for (; pairs - i >= 4; i += 4) {
      const __m128 a = _mm_loadu_ps(src + 2 * i);
      const __m128 b = _mm_loadu_ps(src + 2 * i + 4);
      _mm_storeu_ps(dst0 + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm_storeu_ps(dst1 + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
  }
  for (; i < pairs; ++i) {
    // Both samples are read before either store, because in pair 0 a destination that overlaps src
    // could overwrite the partner sample.
    const float left = src[2 * i], right = src[2 * i + 1];
    dst0[i] = left;
    dst1[i] = right;
  }
}

// dst is passed as the second input and as the output, so the scaled source is added to what dst
// already holds.
void GLARVEX_KERNEL_ENTRY(MArray_MultiplyAdd_Float)(float* dst, const float* src, int count, float factor) {
  MVectorize2to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_MultiplyAdd)<float>{factor}, dst, src, dst, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_AddThenMultiply_Float)(float* dst, const float* src, int count, float add, float mul) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_AddThenMultiply)<float>{add, mul}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_AddThenMultiplyAndLimit_Float)(float* dst, const float* src, int count, float add,
                                                                float mul, float low, float high) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_AddThenMultiplyAndLimit){add, mul, low, high}, dst, src,
                        count);
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyThenAdd_Float)(float* dst, const float* src, int count, float mul, float add) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_MultiplyThenAdd)<float>{mul, add}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_Multiply2Dst_Float)(float* dst0, float* dst1, const float* src, int count,
                                                     float factor) {
  if (count <= 0) return;
  // The two destinations are tested against each other as well, since each block writes both.
  const bool vectors = Apart(dst0, src, count) && Apart(dst1, src, count) && Apart(dst0, dst1, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    // The product is complete before the first store, so either destination may be the source
    // array itself.
    const P p = P::Load(src + i) * P::Set(factor);
    p.Store(dst1 + i);
    p.Store(dst0 + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_Multiply2DstAdd_Float)(float* dst0, float* dst1, const float* src, int count,
                                                        float factor) {
  if (count <= 0) return;
  const bool vectors = Apart(dst0, src, count) && Apart(dst1, src, count) && Apart(dst0, dst1, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    // p is taken from src once, before dst0 changes, so with dst0 equal to src the second
    // destination still gets the original product.
    const P p = P::Load(src + i) * P::Set(factor);
    // dst1 is loaded after dst0 is stored: one array passed as both gets p twice.
    (P::Load(dst0 + i) + p).Store(dst0 + i);
    (P::Load(dst1 + i) + p).Store(dst1 + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyArrays2Dst_Float)(float* dst0, float* dst1, const float* src0,
                                                           const float* src1, int count) {
  if (count <= 0) return;
  // Every destination is tested against every source. src0 and src1 are only read and need no test
  // between them; passing one array as both gives squares.
  const bool vectors = Apart(dst0, src0, count) && Apart(dst1, src0, count) && Apart(dst0, src1, count) &&
                       Apart(dst1, src1, count) && Apart(dst0, dst1, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    const P p = P::Load(src0 + i) * P::Load(src1 + i);
    p.Store(dst1 + i);
    p.Store(dst0 + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyArrays2DstAdd_Float)(float* dst0, float* dst1, const float* src0,
                                                              const float* src1, int count) {
  if (count <= 0) return;
  const bool vectors = Apart(dst0, src0, count) && Apart(dst1, src0, count) && Apart(dst0, src1, count) &&
                       Apart(dst1, src1, count) && Apart(dst0, dst1, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    // Computed ahead of both additions: if dst0 is also src0, the sum for dst1 still uses the old
    // samples.
    const P p = P::Load(src0 + i) * P::Load(src1 + i);
    (P::Load(dst0 + i) + p).Store(dst0 + i);
    (P::Load(dst1 + i) + p).Store(dst1 + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyArraysMul_Float)(float* dst, const float* src0, const float* src1, int count,
                                                          float factor) {
  if (count <= 0) return;
  // dst may be either source, since each block loads both before it stores.
  const bool vectors = Apart(dst, src0, count) && Apart(dst, src1, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    ((P::Load(src0 + i) * P::Set(factor)) * P::Load(src1 + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyArraysMulAdd_Float)(float* dst, const float* src0, const float* src1,
                                                             int count, float factor) {
  if (count <= 0) return;
  const bool vectors = Apart(dst, src0, count) && Apart(dst, src1, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    // The factor scales src0 first and the old dst is added last: factor 2, samples 0.5 and 3, and
    // a dst of 1 give 4.
    MFma(P::Load(src0 + i) * P::Set(factor), P::Load(src1 + i), P::Load(dst + i)).Store(dst + i);
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_Sqr3_Float)(float* dst, const float* src, int count) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_Sqr3){}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_Sqr4_Float)(float* dst, const float* src, int count) {
  MVectorize1to1<float>(GLARVEX_KERNEL_PROCESSOR(MArray_Sqr4){}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_SumSquares_Float)(float* dst, float** channels, int channelCount, int count) {
  // The 1.0f only fills the parameter; the false instantiation contains no multiplication.
  SumSquares<false>(dst, channels, channelCount, count, 1.0f);
}

void GLARVEX_KERNEL_ENTRY(MArray_SumSquaresAndMultiply_Float)(float* dst, float** channels, int channelCount,
                                                              int count, float factor) {
  SumSquares<true>(dst, channels, channelCount, count, factor);
}

void GLARVEX_KERNEL_ENTRY(MArray_GetIntAndFrac_Float)(int* intPart, float* fraction, const float* src, int count) {
  if (count <= 0) return;
  // Int and float elements have the same size, so the integer parts may even be written over the
  // source. The two outputs still need to be apart from each other.
  const bool vectors = Apart(intPart, src, count) && Apart(fraction, src, count) && Apart(intPart, fraction, count);
  MVectorizeFloatBlocks(count, vectors, [&](auto tag, int i) {
    using P = typename decltype(tag)::Pack;
    const P x = P::Load(src + i);
    if constexpr (P::kWidth == 1) {
      // Truncation goes towards zero, so the fraction keeps the sign of the input: -1.25 gives -1
      // and -0.25, where MArray_Mod1_Float would give 0.75.
      const int32_t whole = MTruncInt(x);
      intPart[i] = whole;
      fraction[i] = x.v - float(whole);
    } else {
      // The whole part is also kept as a float pack for the subtraction, so nothing is read back
      // from intPart after the store below.
      const P whole = MTruncToFloat(x);
      MStoreTruncInt(reinterpret_cast<int32_t*>(intPart + i), x);
      (x - whole).Store(fraction + i);
    }
  });
}

void GLARVEX_KERNEL_ENTRY(MArray_Mod1_Double)(double* dst, const double* src, int count) {
  // The same processor as the float entry, instantiated with double packs; the wrapping of
  // negative input is the same.
  MVectorize1to1<double>(GLARVEX_KERNEL_PROCESSOR(MArray_Mod1){}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_Limit_Double)(double* dst, const double* src, int count, double low, double high) {
  MVectorize1to1<double>(GLARVEX_KERNEL_PROCESSOR(MArray_Limit_Double){low, high}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyAdd_Double)(double* dst, const double* src, int count, double factor) {
  // Accumulates into dst like the float entry, with the factor kept in double precision.
  MVectorize2to1<double>(GLARVEX_KERNEL_PROCESSOR(MArray_MultiplyAdd)<double>{factor}, dst, src, dst, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_AddThenMultiply_Double)(double* dst, const double* src, int count, double add,
                                                         double mul) {
  MVectorize1to1<double>(GLARVEX_KERNEL_PROCESSOR(MArray_AddThenMultiply)<double>{add, mul}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_MultiplyThenAdd_Double)(double* dst, const double* src, int count, double mul,
                                                         double add) {
  // The initialiser follows the struct's order, mul before add, while
  // MArray_AddThenMultiply_Double above passes add first.
  MVectorize1to1<double>(GLARVEX_KERNEL_PROCESSOR(MArray_MultiplyThenAdd)<double>{mul, add}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_Sqr3_Double)(double* dst, const double* src, int count) {
  MVectorize1to1<double>(GLARVEX_KERNEL_PROCESSOR(MArray_Sqr3){}, dst, src, count);
}

void GLARVEX_KERNEL_ENTRY(MArray_Sqr4_Double)(double* dst, const double* src, int count) {
  MVectorize1to1<double>(GLARVEX_KERNEL_PROCESSOR(MArray_Sqr4){}, dst, src, count);
}
