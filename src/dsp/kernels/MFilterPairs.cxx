// Filter chain kernels over a pair of channels (MFilterPairKernels.h). Compiled once per
// variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include <cstddef>

#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "dsp/kernels/MFilterSteps.h"
#include "dsp/kernels/MFilterForms.h"
#include "platform/cpu/CpuLevel.h"

#if GLARVEX_KERNEL_WIDE
namespace GLARVEX_KERNEL_NS {
namespace {

// Chunks of 128 samples keep the four stack buffers within a few KB.
constexpr int kChunk = 128;
// The stride of the stack buffers: a chunk and 16 doubles, so that no two buffers lie a
// multiple of 4 KB apart (loads from one would wait for stores into the other).
constexpr int kStride = kChunk + 16;

// The section in group-of-four form (MFilterForms.h), split in two passes over a block:
// first the feed-forward sums v of every group (they need only the inputs), then the
// recursion, which takes each v[j] as a broadcast load instead of a lane-crossing permute (the
// permutes, not the multiply-adds, bound the one-pass form on processors where they are
// slow). The group responses are the shared form's, kept in memory for the column loads.
struct SplitGroups {
  alignas(32) double g[24];  // the six group responses
  __m256d b0, b1, b2;

  explicit SplitGroups(const MFilter& f) {
    const BiquadGroups form(f);
    for (int k = 0; k < 6; ++k) _mm256_store_pd(g + 4 * k, form.g[k]);
    b0 = form.b0;
    b1 = form.b1;
    b2 = form.b2;
  }

  __m256d FeedForward(__m256d x, __m256d previous) const {
    const __m256d back2 = _mm256_permute2f128_pd(previous, x, 0x21);  // x[-2], x[-1], x[0], x[1]
    const __m256d back1 = _mm256_shuffle_pd(back2, x, 0x5);          // x[-1], x[0], x[1], x[2]
    __m256d v = _mm256_mul_pd(b0, x);
    v = _mm256_fmadd_pd(b1, back1, v);
    return _mm256_fmadd_pd(b2, back2, v);
  }
  // The group's limited outputs from its sums v (four doubles) and the last two outputs
  // broadcast in y2 and y1.
  __m256d Recursion(const double* v, __m256d y2, __m256d y1) const {
    __m256d sum = _mm256_mul_pd(_mm256_load_pd(g + 8), _mm256_broadcast_sd(v));
    sum = _mm256_fmadd_pd(_mm256_load_pd(g + 12), _mm256_broadcast_sd(v + 1), sum);
    sum = _mm256_fmadd_pd(_mm256_load_pd(g + 16), _mm256_broadcast_sd(v + 2), sum);
    sum = _mm256_fmadd_pd(_mm256_load_pd(g + 20), _mm256_broadcast_sd(v + 3), sum);
    // The history terms last: only they wait for the previous group.
    sum = _mm256_fmadd_pd(_mm256_load_pd(g), y2, sum);
    sum = _mm256_fmadd_pd(_mm256_load_pd(g + 4), y1, sum);
    return LimitGroup(sum);
  }
};

// Four inputs as doubles, from the chain's float input or a double buffer; four outputs
// stored as floats into the chain's output (rounded as the chain kernel narrows them) or as
// doubles into a buffer.
inline __m256d LoadGroup(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
inline __m256d LoadGroup(const double* p) { return _mm256_load_pd(p); }
inline void StoreGroup(float* p, __m256d y) { _mm_storeu_ps(p, _mm256_cvtpd_ps(y)); }
inline void StoreGroup(double* p, __m256d y) { _mm256_store_pd(p, y); }

// One channel's pass over a block: the sums of every group into v, then the recursion.
struct Lane {
  MFilterState& state;
  __m256d y2, y1, y, last;

  explicit Lane(MFilterState& s) : state(s) {
    state = LimitedHistory(state);
    y2 = _mm256_set1_pd(state.y2);
    y1 = _mm256_set1_pd(state.y1);
    y = _mm256_setzero_pd();
    last = _mm256_setzero_pd();
  }
  // Keeps the last group's inputs, which an output in the same place replaces later.
  template <typename In>
  void Sums(const SplitGroups& k, const In* in, double* v, int groups) {
    __m256d previous = _mm256_set_pd(state.x1, state.x2, 0.0, 0.0);
    for (int g = 0; g < groups; ++g) {
      const __m256d x = LoadGroup(in + 4 * g);
      _mm256_store_pd(v + 4 * g, k.FeedForward(x, previous));
      previous = x;
    }
    last = previous;
  }
  void Step(const SplitGroups& k, const double* v) {
    y = k.Recursion(v, y2, y1);
    y2 = Broadcast<2>(y);
    y1 = Broadcast<3>(y);
  }
  // The state after the last group: its last two inputs and outputs.
  void Finish() { StoreGroupHistory(state, last, y); }
};

// groups (1 to kChunk / 4) groups of four of both channels through one section, A's and B's
// recursions in turn: from the chain's input or a buffer, into the chain's output or a
// buffer; sums is a buffer for the groups' sums (the output buffer itself when the output
// is one: each group's outputs then replace its sums). Buffers are 32-byte aligned.
template <typename In, typename Out>
void RunSectionPair(MFilter& filter, MFilterState& stateA, MFilterState& stateB, int groups, const In* inA,
                    double* sumsA, Out* outA, const In* inB, double* sumsB, Out* outB) {
  if (filter.arraysDirty) MFilterUpdateArraysPtr(filter);
  const SplitGroups k(filter);
  Lane a(stateA), b(stateB);
  a.Sums(k, inA, sumsA, groups);
  b.Sums(k, inB, sumsB, groups);
  for (int g = 0; g < groups; ++g) {
    a.Step(k, sumsA + 4 * g);
    b.Step(k, sumsB + 4 * g);
    StoreGroup(outA + 4 * g, a.y);
    StoreGroup(outB + 4 * g, b.y);
  }
  a.Finish();
  b.Finish();
}

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The level-9 entry's own form where the processor and the system offer AVX-512F and DQ: both
// channels' groups of four in one 512-bit register (A in the low half, B in the high half),
// each half computing with the very operations of the 256-bit form in the same order (the
// output limit in one instruction where that gives the same bits), so the bits stay the
// AVX2 variant's; half the instructions per pair of groups. Everything
// that touches 512-bit registers carries the target attribute; the variant's other code
// stays AVX2, so a processor without AVX-512F (or a system that does not save its state)
// never meets one.
#define GLARVEX_WIDE_PAIR __attribute__((target("avx512f,avx512dq")))

// The intrinsics whose plain forms leave GCC 12 warning about their undefined source
// operand, in their masked forms with every lane selected (the same instructions).
constexpr __mmask8 kAllLanes = 0xFF;
GLARVEX_WIDE_PAIR inline __m512d WideJoin(__m256d a, __m256d b) {
  return _mm512_mask_insertf64x4(_mm512_setzero_pd(), kAllLanes, _mm512_castpd256_pd512(a), b, 1);
}
GLARVEX_WIDE_PAIR inline __m256d WideLow(__m512d v) {
  return _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), kAllLanes, v, 0);
}
GLARVEX_WIDE_PAIR inline __m256d WideHigh(__m512d v) {
  return _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), kAllLanes, v, 1);
}
GLARVEX_WIDE_PAIR inline __m512d WideLimit(__m512d v, __m512d limit, __m512d negativeLimit) {
  const __m512d zero = _mm512_setzero_pd();
  return _mm512_mask_max_pd(zero, kAllLanes, _mm512_mask_min_pd(zero, kAllLanes, v, limit), negativeLimit);
}
// WideLimit in one instruction, on the recursion's path (a minimum and a maximum in turn
// take twice its latency there): the value of the smaller magnitude, the sum's or the
// limit's, with the sum's sign. For every value but NaN the same bits as WideLimit (the
// zeros, denormals with and without DAZ, infinities and the limits themselves); a NaN sum
// would keep its sign (the processor's default NaN is negative) where WideLimit gives the
// upper limit, so it serves only sections whose sums cannot be NaN (SumsStayNumbers).
GLARVEX_WIDE_PAIR inline __m512d WideLimitNumber(__m512d v, __m512d limit) {
  return _mm512_range_pd(v, limit, 0x2);
}

// Whether no sum of the section can be NaN over a block whose inputs are numbers (floats,
// or the limited outputs of a section before): coefficients within 1e20 and the states'
// values within 1e39 (beyond every float) leave every product and sum far below the largest
// double, so no infinity meets another or a zero (NaN is outside every bound). Checked on
// every call, in two compares of the five coefficients and both states as they lie.
static_assert(offsetof(MFilter, b2) - offsetof(MFilter, b0) == 4 * sizeof(double), "b0, fb1, b1, fb2, b2 in turn");
static_assert(sizeof(MFilterState) == 4 * sizeof(double), "y1, x1, y2, x2");
GLARVEX_WIDE_PAIR inline bool SumsStayNumbers(const MFilter& f, const MFilterState& a, const MFilterState& b) {
  const __m512d coefficients = _mm512_maskz_loadu_pd(0x1F, &f.b0);
  const __m512d states = WideJoin(_mm256_loadu_pd(&a.y1), _mm256_loadu_pd(&b.y1));
  const __mmask8 small = _mm512_cmp_pd_mask(_mm512_abs_pd(coefficients), _mm512_set1_pd(1e20), _CMP_LT_OQ);
  const __mmask8 held = _mm512_cmp_pd_mask(_mm512_abs_pd(states), _mm512_set1_pd(1e39), _CMP_LT_OQ);
  return (small & 0x1F) == 0x1F && held == kAllLanes;
}
GLARVEX_WIDE_PAIR inline __m512d WideTake(__m512d v, __m512i lanes) {
  return _mm512_mask_permutexvar_pd(v, kAllLanes, lanes, v);
}

// The section's group responses and gains in both halves.
struct WideGroups {
  __m512d g[6];
  __m512d b0, b1, b2;

  // BiquadGroups' values, each group response taken from one register of the recursion's
  // response by a permute (lane 5 is zero), so a section's set-up stays short beside its
  // block of groups.
  GLARVEX_WIDE_PAIR explicit WideGroups(const MFilter& f) {
    double h[5];
    h[0] = 1.0;
    h[1] = f.fb1;
    for (int n = 2; n < 5; ++n) h[n] = Fma(f.fb1, h[n - 1], f.fb2 * h[n - 2]);
    const __m512d response = _mm512_setr_pd(h[0], h[1], h[2], h[3], h[4], 0.0, 0.0, 0.0);
    g[1] = WideTake(response, _mm512_setr_epi64(1, 2, 3, 4, 1, 2, 3, 4));
    g[2] = WideTake(response, _mm512_setr_epi64(0, 1, 2, 3, 0, 1, 2, 3));
    g[3] = WideTake(response, _mm512_setr_epi64(5, 0, 1, 2, 5, 0, 1, 2));
    g[4] = WideTake(response, _mm512_setr_epi64(5, 5, 0, 1, 5, 5, 0, 1));
    g[5] = WideTake(response, _mm512_setr_epi64(5, 5, 5, 0, 5, 5, 5, 0));
    g[0] = _mm512_mul_pd(_mm512_set1_pd(f.fb2), g[2]);
    b0 = _mm512_set1_pd(f.b0);
    b1 = _mm512_set1_pd(f.b1);
    b2 = _mm512_set1_pd(f.b2);
  }
};

// Element k of each half in all four places of that half (Broadcast<k> per half).
template <int k>
GLARVEX_WIDE_PAIR inline __m512d WideBroadcast(__m512d v) {
  return _mm512_mask_permutex_pd(v, kAllLanes, v, k * 0x55);
}

// Group g of both channels: from the chain's float inputs, or from a buffer that holds the
// channels' groups side by side (eight doubles a group, 64-byte aligned); stored likewise.
struct FloatPairIn {
  const float* a;
  const float* b;
};
struct FloatPairOut {
  float* a;
  float* b;
};
GLARVEX_WIDE_PAIR inline __m512d WideLoad(const FloatPairIn& in, int g) {
  const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(in.a + 4 * g)), _mm_loadu_ps(in.b + 4 * g), 1);
  return _mm512_mask_cvtps_pd(_mm512_setzero_pd(), kAllLanes, x);
}
GLARVEX_WIDE_PAIR inline __m512d WideLoad(const double* in, int g) { return _mm512_load_pd(in + 8 * g); }
GLARVEX_WIDE_PAIR inline void WideStore(const FloatPairOut& out, int g, __m512d y) {
  const __m256 f = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), kAllLanes, y);
  _mm_storeu_ps(out.a + 4 * g, _mm256_castps256_ps128(f));
  _mm_storeu_ps(out.b + 4 * g, _mm256_extractf128_ps(f, 1));
}
GLARVEX_WIDE_PAIR inline void WideStore(double* out, int g, __m512d y) { _mm512_store_pd(out + 8 * g, y); }

// RunSectionPair in one pass with both channels in one register: per group the sums
// (FeedForward), then the recursion (Recursion), the sums' elements taken by in-half
// permutes instead of broadcast loads (a two-pass form with the sums in memory needs a
// permute or an insert per element all the same). in may be out (each group is read before
// it is written).
// With numbers, the section's sums are known never to be NaN and its limit is the one
// instruction of WideLimitNumber. A function of its own (not inlined into the chain), where
// the recursion's registers are chosen for this loop alone: inlined beside the other forms,
// a register move came to sit on the recursion's path. in and out by value: no store of the
// loop can move them.
template <bool numbers, typename In, typename Out>
GLARVEX_WIDE_PAIR __attribute__((noinline)) void RunSectionPairWideAs(MFilter& filter, MFilterState& stateA,
                                                                      MFilterState& stateB, int groups, const In in,
                                                                      const Out out) {
  const WideGroups k(filter);
  stateA = LimitedHistory(stateA);
  stateB = LimitedHistory(stateB);
  __m512d y2 = WideJoin(_mm256_set1_pd(stateA.y2), _mm256_set1_pd(stateB.y2));
  __m512d y1 = WideJoin(_mm256_set1_pd(stateA.y1), _mm256_set1_pd(stateB.y1));
  __m512d previous = WideJoin(_mm256_set_pd(stateA.x1, stateA.x2, 0.0, 0.0), _mm256_set_pd(stateB.x1, stateB.x2, 0.0, 0.0));
  __m512d y = _mm512_setzero_pd();
  const __m512d limit = _mm512_set1_pd(kOutputLimit);
  const __m512d negativeLimit = _mm512_set1_pd(-kOutputLimit);
  const __m512i back2Lanes = _mm512_setr_epi64(2, 3, 8, 9, 6, 7, 12, 13);
  for (int g = 0; g < groups; ++g) {
    const __m512d x = WideLoad(in, g);
    const __m512d back2 = _mm512_permutex2var_pd(previous, back2Lanes, x);  // x[-2], x[-1], x[0], x[1]
    const __m512d back1 = _mm512_shuffle_pd(back2, x, 0x55);                // x[-1], x[0], x[1], x[2]
    __m512d v = _mm512_mul_pd(k.b0, x);
    v = _mm512_fmadd_pd(k.b1, back1, v);
    v = _mm512_fmadd_pd(k.b2, back2, v);
    previous = x;
    __m512d sum = _mm512_mul_pd(k.g[2], WideBroadcast<0>(v));
    sum = _mm512_fmadd_pd(k.g[3], WideBroadcast<1>(v), sum);
    sum = _mm512_fmadd_pd(k.g[4], WideBroadcast<2>(v), sum);
    sum = _mm512_fmadd_pd(k.g[5], WideBroadcast<3>(v), sum);
    // The history terms last: only they wait for the previous group.
    sum = _mm512_fmadd_pd(k.g[0], y2, sum);
    sum = _mm512_fmadd_pd(k.g[1], y1, sum);
    y = numbers ? WideLimitNumber(sum, limit) : WideLimit(sum, limit, negativeLimit);
    y2 = WideBroadcast<2>(y);
    y1 = WideBroadcast<3>(y);
    WideStore(out, g, y);
  }
  StoreGroupHistory(stateA, WideLow(previous), WideLow(y));
  StoreGroupHistory(stateB, WideHigh(previous), WideHigh(y));
}

// inNumbers: the block's inputs hold no NaN or infinity.
template <typename In, typename Out>
GLARVEX_WIDE_PAIR void RunSectionPairWide(MFilter& filter, MFilterState& stateA, MFilterState& stateB, int groups,
                                          const In& in, const Out& out, bool inNumbers) {
  if (filter.arraysDirty) MFilterUpdateArraysPtr(filter);
  if (inNumbers && SumsStayNumbers(filter, stateA, stateB))
    RunSectionPairWideAs<true>(filter, stateA, stateB, groups, in, out);
  else
    RunSectionPairWideAs<false>(filter, stateA, stateB, groups, in, out);
}

// Whether count floats of both channels hold no NaN or infinity (no exponent of all ones),
// sixteen at a time; an integer maximum keeps the largest exponent without a floating-point
// chain of latencies.
GLARVEX_WIDE_PAIR inline bool FloatsAreNumbers(const FloatPairIn& in, int count) {
  constexpr __mmask16 kAllFloats = 0xFFFF;
  const __m512i exponent = _mm512_set1_epi32(0x7F800000);
  __m512i largest = _mm512_setzero_si512();
  for (int i = 0; i < count; i += 16) {
    const __mmask16 lanes = count - i >= 16 ? kAllFloats : static_cast<__mmask16>((1u << (count - i)) - 1u);
    const __m512i a = _mm512_castps_si512(_mm512_maskz_loadu_ps(lanes, in.a + i));
    const __m512i b = _mm512_castps_si512(_mm512_maskz_loadu_ps(lanes, in.b + i));
    largest = _mm512_mask_max_epu32(largest, kAllFloats, largest, _mm512_and_si512(a, exponent));
    largest = _mm512_mask_max_epu32(largest, kAllFloats, largest, _mm512_and_si512(b, exponent));
  }
  return _mm512_cmpeq_epi32_mask(largest, exponent) == 0;
}

// The entry's block form over the whole groups (blockCount samples) with both channels in one
// register: the first section from the float inputs, the last into the float outputs, the
// others in place in one buffer that holds both channels' groups side by side.
GLARVEX_WIDE_PAIR void RunChainPairWide(MFilter** filters, MFilterState** statesA, MFilterState** statesB,
                                        int filterCount, const float* inA, const float* inB, float* outA, float* outB,
                                        int blockCount) {
  alignas(64) double buffer[2 * kChunk];
  double* const work = buffer;
  const double* const worked = buffer;
  for (int done = 0; done < blockCount; done += kChunk) {
    const int length = blockCount - done < kChunk ? blockCount - done : kChunk;
    const int groups = length / 4;
    const FloatPairIn from{inA + done, inB + done};
    const FloatPairOut to{outA + done, outB + done};
    // The sections after the first read limited outputs: numbers.
    const bool numbers = FloatsAreNumbers(from, length);
    if (filterCount == 1) {
      RunSectionPairWide(*filters[0], *statesA[0], *statesB[0], groups, from, to, numbers);
      continue;
    }
    RunSectionPairWide(*filters[0], *statesA[0], *statesB[0], groups, from, work, numbers);
    for (int k = 1; k + 1 < filterCount; ++k)
      RunSectionPairWide(*filters[k], *statesA[k], *statesB[k], groups, worked, work, true);
    const int k = filterCount - 1;
    RunSectionPairWide(*filters[k], *statesA[k], *statesB[k], groups, worked, to, true);
  }
}
#endif

}  // namespace
}  // namespace GLARVEX_KERNEL_NS
#endif

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_PointersPair)(MFilter** filters, MFilterState** statesA,
                                                                   MFilterState** statesB, int filterCount,
                                                                   const float* inA, const float* inB, float* outA,
                                                                   float* outB, int count) {
#if GLARVEX_KERNEL_WIDE
  // The chain kernel's own block form (RunChain in MFilterChains.cxx) for both channels: the
  // first count rounded down to 4 over double buffers, the rest by the per-sample companion.
  const bool paired = count >= 8 && filterCount > 0 && statesA != statesB;
  if (paired) {
    const int blockCount = count & ~3;
    bool wide = false;
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
    wide = PlatformAvx512Usable(true);
    if (wide) RunChainPairWide(filters, statesA, statesB, filterCount, inA, inB, outA, outB, blockCount);
#endif
    alignas(32) double buffers[4 * kStride];
    double* bufferA[2] = {buffers, buffers + kStride};
    double* bufferB[2] = {buffers + 2 * kStride, buffers + 3 * kStride};
    for (int done = 0; !wide && done < blockCount; done += kChunk) {
      const int length = blockCount - done < kChunk ? blockCount - done : kChunk;
      const int groups = length / 4;
      // The first section reads the floats and the last one writes them, with the
      // conversions of the chain kernel's passes before and after its sections.
      const float* fromA = inA + done;
      const float* fromB = inB + done;
      float* toA = outA + done;
      float* toB = outB + done;
      if (filterCount == 1) {
        RunSectionPair(*filters[0], *statesA[0], *statesB[0], groups, fromA, bufferA[0], toA, fromB, bufferB[0], toB);
        continue;
      }
      RunSectionPair(*filters[0], *statesA[0], *statesB[0], groups, fromA, bufferA[0], bufferA[0], fromB, bufferB[0],
                     bufferB[0]);
      int current = 0;
      for (int k = 1; k + 1 < filterCount; ++k) {
        RunSectionPair(*filters[k], *statesA[k], *statesB[k], groups, bufferA[current], bufferA[1 - current],
                       bufferA[1 - current], bufferB[current], bufferB[1 - current], bufferB[1 - current]);
        current = 1 - current;
      }
      const int k = filterCount - 1;
      RunSectionPair(*filters[k], *statesA[k], *statesB[k], groups, bufferA[current], bufferA[1 - current], toA,
                     bufferB[current], bufferB[1 - current], toB);
    }
    GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_NoVec_Pointers)(filters, statesA, filterCount, inA + blockCount,
                                                                    outA + blockCount, count - blockCount, 0);
    GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_NoVec_Pointers)(filters, statesB, filterCount, inB + blockCount,
                                                                    outB + blockCount, count - blockCount, 0);
    return;
  }
#endif
  GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_Pointers)(filters, statesA, filterCount, inA, outA, count, 0);
  GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_Pointers)(filters, statesB, filterCount, inB, outB, count, 0);
}
