// Filter chain kernels over a pair of channels (MFilterPairKernels.h). Compiled once per
// variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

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
  // The group's sum without the history terms, from its sums v (four doubles).
  __m256d Sums(const double* v) const {
    __m256d sum = _mm256_mul_pd(_mm256_load_pd(g + 8), _mm256_broadcast_sd(v));
    sum = _mm256_fmadd_pd(_mm256_load_pd(g + 12), _mm256_broadcast_sd(v + 1), sum);
    sum = _mm256_fmadd_pd(_mm256_load_pd(g + 16), _mm256_broadcast_sd(v + 2), sum);
    return _mm256_fmadd_pd(_mm256_load_pd(g + 20), _mm256_broadcast_sd(v + 3), sum);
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
  // Keeps the last group's inputs, which an output in the same place may replace later.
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
  // The state after the last group: its last two inputs and outputs.
  void Finish() { StoreGroupHistory(state, last, y); }
};

// The recursion of both channels over their groups' sums, in turn, with the operations of the
// group-of-four form (BiquadGroups::Run) and its output limit (limited), or without the limit:
// the next-to-last output of each group is computed a second time in a register that holds it
// in every lane (the coefficients of its place broadcast, the sum of the place taken across
// beside the path) and the last one is taken from the group by a permute, so that the path
// from group to group is the two history multiply-adds alone, and every unlimited output is
// checked against the limit beside it.
// false when one lies beyond the limit or is NaN (where the limit would change it); the lanes
// then keep their start for a limited run.
template <bool limited, typename Out>
bool RunRecursionPair(const SplitGroups& k, Lane& a, Lane& b, int groups, const double* sumsA, Out* outA,
                      const double* sumsB, Out* outB) {
  __m256d ay2 = a.y2, ay1 = a.y1, by2 = b.y2, by1 = b.y1;
  __m256d ay = a.y, by = b.y;
  const __m256d g0 = _mm256_load_pd(k.g), g1 = _mm256_load_pd(k.g + 4);
  const __m256d g0At2 = _mm256_broadcast_sd(k.g + 2), g1At2 = _mm256_broadcast_sd(k.g + 6);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  const __m256d limit = _mm256_set1_pd(kOutputLimit);
  __m256d beyond = _mm256_setzero_pd();
  for (int g = 0; g < groups; ++g) {
    const __m256d sa = k.Sums(sumsA + 4 * g);
    const __m256d sb = k.Sums(sumsB + 4 * g);
    ay = _mm256_fmadd_pd(g1, ay1, _mm256_fmadd_pd(g0, ay2, sa));
    by = _mm256_fmadd_pd(g1, by1, _mm256_fmadd_pd(g0, by2, sb));
    const __m256d a2 = _mm256_fmadd_pd(g1At2, ay1, _mm256_fmadd_pd(g0At2, ay2, Broadcast<2>(sa)));
    const __m256d b2 = _mm256_fmadd_pd(g1At2, by1, _mm256_fmadd_pd(g0At2, by2, Broadcast<2>(sb)));
    if (limited) {
      ay = LimitGroup(ay);
      by = LimitGroup(by);
      ay2 = LimitGroup(a2);
      by2 = LimitGroup(b2);
    } else {
      beyond = _mm256_or_pd(beyond, _mm256_cmp_pd(_mm256_and_pd(ay, magnitude), limit, _CMP_NLE_UQ));
      beyond = _mm256_or_pd(beyond, _mm256_cmp_pd(_mm256_and_pd(by, magnitude), limit, _CMP_NLE_UQ));
      ay2 = a2;
      by2 = b2;
    }
    // The last output by a permute of the group: the next group reads it only in its second
    // history multiply-add, by when the permute is done, so the path stays as short and the
    // ports do two multiply-adds fewer a channel.
    ay1 = Broadcast<3>(ay);
    by1 = Broadcast<3>(by);
    StoreGroup(outA + 4 * g, ay);
    StoreGroup(outB + 4 * g, by);
  }
  if (!limited && _mm256_movemask_pd(beyond) != 0) return false;
  a.y = ay;
  b.y = by;
  return true;
}

// groups (1 to kChunk / 4) groups of four of both channels through one section: from the
// chain's input or a buffer, into the chain's output or a buffer (the input's own: every
// input is read before an output is written); sums are buffers for the groups' sums, apart
// from the outputs (a limited run reads them again). Buffers are 32-byte aligned.
template <typename In, typename Out>
void RunSectionPair(MFilter& filter, MFilterState& stateA, MFilterState& stateB, int groups, const In* inA,
                    double* sumsA, Out* outA, const In* inB, double* sumsB, Out* outB) {
  if (filter.arraysDirty) MFilterUpdateArraysPtr(filter);
  const SplitGroups k(filter);
  Lane a(stateA), b(stateB);
  a.Sums(k, inA, sumsA, groups);
  b.Sums(k, inB, sumsB, groups);
  if (!RunRecursionPair<false>(k, a, b, groups, sumsA, outA, sumsB, outB))
    RunRecursionPair<true>(k, a, b, groups, sumsA, outA, sumsB, outB);
  a.Finish();
  b.Finish();
}

#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
// The level-9 entry's own form where the processor and the system offer AVX-512F and DQ: both
// channels' groups of four in one 512-bit register, interleaved (lane 2i holds sample i of A,
// lane 2i + 1 sample i of B), each lane computing with the very operations of the 256-bit form
// in the same order, so the bits stay the AVX2 variant's. Everything that touches 512-bit
// registers carries the target attribute; the variant's other code stays AVX2, so a processor
// without AVX-512F (or a system that does not save its state) never meets one.
//
// The recursion's path from one group to the next is the two history terms alone: the last
// two outputs of each channel are computed a second time in registers that hold them in every
// pair of lanes (with the coefficients of those two places in every lane and the sum of the
// place taken across by a shuffle beside the path), instead of a permute of the group's
// outputs, and the output limit is kept off the path: a section first runs without it,
// checking beside the path that every unlimited output lies within the limit (where the limit
// leaves every value as it is), and runs again with the limit in the rare block where one does
// not (NaN included), from the same feed-forward sums.
#define GLARVEX_WIDE_PAIR __attribute__((target("avx512f,avx512dq")))

// The intrinsics whose plain forms leave GCC 12 warning about their undefined source
// operand, in their masked forms with every lane selected (the same instructions).
constexpr __mmask8 kAllLanes = 0xFF;

GLARVEX_WIDE_PAIR inline __m512d WideTake(__m512d v, __m512i lanes) {
  return _mm512_mask_permutexvar_pd(v, kAllLanes, lanes, v);
}

// The section's group responses and gains for the interleaved lanes, and the coefficients of
// the last two places of a group in every lane, in the rows of MFilterPairGroups: BiquadGroups'
// values, each in both lanes of its place. Each group response is taken from one register of
// the recursion's response by a permute (lane 5 is zero), so a section's set-up stays short
// beside its block of groups; MFilterPairGroupsMake gives the same rows from scalars (and the
// look-ahead form's rows, which this leaves unmade).
GLARVEX_WIDE_PAIR inline void MakePairedGroups(const MFilter& f, MFilterPairGroups& k) {
  double h[5];
  h[0] = 1.0;
  h[1] = f.fb1;
  for (int n = 2; n < 5; ++n) h[n] = Fma(f.fb1, h[n - 1], f.fb2 * h[n - 2]);
  const __m512d response = _mm512_setr_pd(h[0], h[1], h[2], h[3], h[4], 0.0, 0.0, 0.0);
  const __m512d g2 = WideTake(response, _mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3));
  const __m512d g0 = _mm512_mul_pd(_mm512_set1_pd(f.fb2), g2);
  _mm512_store_pd(k.rows[MFilterPairGroups::kG0], g0);
  _mm512_store_pd(k.rows[MFilterPairGroups::kG0 + 1], WideTake(response, _mm512_setr_epi64(1, 1, 2, 2, 3, 3, 4, 4)));
  _mm512_store_pd(k.rows[MFilterPairGroups::kG0 + 2], g2);
  _mm512_store_pd(k.rows[MFilterPairGroups::kG0 + 3], WideTake(response, _mm512_setr_epi64(5, 5, 0, 0, 1, 1, 2, 2)));
  _mm512_store_pd(k.rows[MFilterPairGroups::kG0 + 4], WideTake(response, _mm512_setr_epi64(5, 5, 5, 5, 0, 0, 1, 1)));
  _mm512_store_pd(k.rows[MFilterPairGroups::kG0 + 5], WideTake(response, _mm512_setr_epi64(5, 5, 5, 5, 5, 5, 0, 0)));
  _mm512_store_pd(k.rows[MFilterPairGroups::kB0], _mm512_set1_pd(f.b0));
  _mm512_store_pd(k.rows[MFilterPairGroups::kB0 + 1], _mm512_set1_pd(f.b1));
  _mm512_store_pd(k.rows[MFilterPairGroups::kB0 + 2], _mm512_set1_pd(f.b2));
  _mm512_store_pd(k.rows[MFilterPairGroups::kG0At2], WideTake(g0, _mm512_set1_epi64(4)));
  _mm512_store_pd(k.rows[MFilterPairGroups::kG1At2], _mm512_set1_pd(h[3]));
  _mm512_store_pd(k.rows[MFilterPairGroups::kG0At3], WideTake(g0, _mm512_set1_epi64(6)));
  _mm512_store_pd(k.rows[MFilterPairGroups::kG1At3], _mm512_set1_pd(h[4]));
}
GLARVEX_WIDE_PAIR inline __m512d Row(const MFilterPairGroups& k, int row) { return _mm512_load_pd(k.rows[row]); }
GLARVEX_WIDE_PAIR inline __m512d Row(const MFilterPairLookAheadGroups& k, int row) {
  return _mm512_load_pd(k.rows[row]);
}

// Group g of both channels: from the chain's float inputs, or from a buffer that holds the
// channels' groups interleaved (eight doubles a group, 64-byte aligned); stored likewise.
struct FloatPairIn {
  const float* a;
  const float* b;
};
struct FloatPairOut {
  float* a;
  float* b;
};
// A's four floats beside B's (the second load goes into the upper half as it is read), put in
// their lanes by one permute and widened.
GLARVEX_WIDE_PAIR inline __m512d WideLoad(const FloatPairIn& in, int g) {
  const __m256 ab = _mm256_set_m128(_mm_loadu_ps(in.b + 4 * g), _mm_loadu_ps(in.a + 4 * g));
  const __m256 x = _mm256_permutevar8x32_ps(ab, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  return _mm512_mask_cvtps_pd(_mm512_setzero_pd(), kAllLanes, x);
}
GLARVEX_WIDE_PAIR inline __m512d WideLoad(const double* in, int g) { return _mm512_load_pd(in + 8 * g); }
GLARVEX_WIDE_PAIR inline void WideStore(const FloatPairOut& out, int g, __m512d y) {
  const __m256 f = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), kAllLanes, y);
  const __m256 apart = _mm256_permutevar8x32_ps(f, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  _mm_storeu_ps(out.a + 4 * g, _mm256_castps256_ps128(apart));
  _mm_storeu_ps(out.b + 4 * g, _mm256_extractf128_ps(apart, 1));
}
GLARVEX_WIDE_PAIR inline void WideStore(double* out, int g, __m512d y) { _mm512_store_pd(out + 8 * g, y); }

GLARVEX_WIDE_PAIR inline __m512d WideLimit(__m512d v) {
  const __m512d zero = _mm512_setzero_pd();
  const __m512d below = _mm512_mask_min_pd(zero, kAllLanes, v, _mm512_set1_pd(kOutputLimit));
  return _mm512_mask_max_pd(zero, kAllLanes, below, _mm512_set1_pd(-kOutputLimit));
}
// Both lanes of place i of a group in every pair of lanes.
template <int i>
GLARVEX_WIDE_PAIR inline __m512d WidePlace(__m512d v) {
  return _mm512_mask_shuffle_f64x2(_mm512_setzero_pd(), kAllLanes, v, v, i * 0x55);
}
// The last lanes of previous (from lane lanes on) followed by the first lanes of x.
template <int lanes>
GLARVEX_WIDE_PAIR inline __m512d WideShift(__m512d x, __m512d previous) {
  const __m512i joined = _mm512_mask_alignr_epi64(_mm512_setzero_si512(), kAllLanes, _mm512_castpd_si512(x),
                                                  _mm512_castpd_si512(previous), lanes);
  return _mm512_castsi512_pd(joined);
}
// A pair of lanes of the buffer in every pair of lanes.
GLARVEX_WIDE_PAIR inline __m512d WidePlace(const double* p) {
  return _mm512_mask_broadcast_f64x2(_mm512_setzero_pd(), kAllLanes, _mm_load_pd(p));
}

// A section's six group responses in registers for a recursion's loop.
struct WideResponses {
  __m512d g0, g1, g2, g3, g4, g5;

  GLARVEX_WIDE_PAIR explicit WideResponses(const MFilterPairGroups& k)
      : g0(Row(k, MFilterPairGroups::kG0)),
        g1(Row(k, MFilterPairGroups::kG0 + 1)),
        g2(Row(k, MFilterPairGroups::kG0 + 2)),
        g3(Row(k, MFilterPairGroups::kG0 + 3)),
        g4(Row(k, MFilterPairGroups::kG0 + 4)),
        g5(Row(k, MFilterPairGroups::kG0 + 5)) {}
  // A group's outputs from its feed-forward sums v alone (no history).
  GLARVEX_WIDE_PAIR __m512d ZeroHistory(const double* v) const {
    __m512d sum = _mm512_mul_pd(g2, WidePlace(v));
    sum = _mm512_fmadd_pd(g3, WidePlace(v + 2), sum);
    sum = _mm512_fmadd_pd(g4, WidePlace(v + 4), sum);
    return _mm512_fmadd_pd(g5, WidePlace(v + 6), sum);
  }
  // The outputs of a group of four from its zero-history sums and the last two outputs before it.
  GLARVEX_WIDE_PAIR __m512d Outputs(__m512d sums, __m512d y2, __m512d y1) const {
    return _mm512_fmadd_pd(g1, y1, _mm512_fmadd_pd(g0, y2, sums));
  }
};

// The recursion of groups groups of both channels from their feed-forward sums and the
// states' limited outputs y2, y1 (each channel's in every pair of lanes), the last group's
// outputs into last. limited: with the output limit on every value, as the 256-bit form; else
// without it, false when an unlimited output lies beyond the limit or is NaN (the outputs then
// hold no result and last is not written).
template <bool limited, typename Out>
GLARVEX_WIDE_PAIR inline bool RunRecursionPairWide(const MFilterPairGroups& k, int groups, const double* sums,
                                                   __m512d y2, __m512d y1, __m512d& last, const Out out) {
  const WideResponses r(k);
  const __m512d g0At2 = Row(k, MFilterPairGroups::kG0At2), g1At2 = Row(k, MFilterPairGroups::kG1At2);
  const __m512d g0At3 = Row(k, MFilterPairGroups::kG0At3), g1At3 = Row(k, MFilterPairGroups::kG1At3);
  __m512d y = _mm512_setzero_pd();
  const __m512d limit = _mm512_set1_pd(kOutputLimit);
  __mmask8 within = 0xFF;
  for (int g = 0; g < groups; ++g) {
    const __m512d sum = r.ZeroHistory(sums + 8 * g);
    const __m512d sum2 = WidePlace<2>(sum);
    const __m512d sum3 = WidePlace<3>(sum);
    // The history terms last: only they wait for the previous group.
    y = r.Outputs(sum, y2, y1);
    const __m512d next2 = _mm512_fmadd_pd(g1At2, y1, _mm512_fmadd_pd(g0At2, y2, sum2));
    const __m512d next1 = _mm512_fmadd_pd(g1At3, y1, _mm512_fmadd_pd(g0At3, y2, sum3));
    if (limited) {
      y = WideLimit(y);
      y2 = WideLimit(next2);
      y1 = WideLimit(next1);
    } else {
      within = _mm512_mask_cmp_pd_mask(within, _mm512_abs_pd(y), limit, _CMP_LE_OQ);
      y2 = next2;
      y1 = next1;
    }
    WideStore(out, g, y);
  }
  if (!limited && within != 0xFF) return false;
  last = y;
  return true;
}

// Both channels' states in one register, A's four doubles (y1, x1, y2, x2) below B's.
GLARVEX_WIDE_PAIR inline __m512d WideStates(const MFilterState& stateA, const MFilterState& stateB) {
  static_assert(sizeof(MFilterState) == 4 * sizeof(double), "a state is its four doubles");
  const __m256d a = _mm256_loadu_pd(&stateA.y1);
  const __m256d b = _mm256_loadu_pd(&stateB.y1);
  return _mm512_mask_insertf64x4(_mm512_castpd256_pd512(a), kAllLanes, _mm512_castpd256_pd512(a), b, 1);
}
// The states after a run: the last group's two last inputs (previous) and outputs (y) of
// each channel, taken into place by one permute and stored as each state's four doubles.
GLARVEX_WIDE_PAIR inline void WideStoreStates(MFilterState& stateA, MFilterState& stateB, __m512d previous,
                                              __m512d y) {
  const __m512i places = _mm512_setr_epi64(6, 14, 4, 12, 7, 15, 5, 13);
  const __m512d states = _mm512_mask_permutex2var_pd(y, kAllLanes, places, previous);
  _mm256_storeu_pd(&stateA.y1, _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), kAllLanes, states, 0));
  _mm256_storeu_pd(&stateB.y1, _mm512_mask_extractf64x4_pd(_mm256_setzero_pd(), kAllLanes, states, 1));
}

// A section's start from both channels' states, read once into a register (the runs write
// every value of them at the end): the outputs under the limit (LimitedHistory's min then max,
// lane by lane) in every pair of lanes, and the inputs in lanes 4 to 7 (x2 of A and B, then x1;
// the lanes below are not read).
struct WideStart {
  __m512d y2, y1, inputs;

  GLARVEX_WIDE_PAIR WideStart(const MFilterState& stateA, const MFilterState& stateB) {
    constexpr __mmask8 kOutputs = 0x55;
    __m512d states = WideStates(stateA, stateB);
    states = _mm512_mask_min_pd(states, kOutputs, states, _mm512_set1_pd(kOutputLimit));
    states = _mm512_mask_max_pd(states, kOutputs, states, _mm512_set1_pd(-kOutputLimit));
    y2 = WideTake(states, _mm512_setr_epi64(2, 6, 2, 6, 2, 6, 2, 6));
    y1 = WideTake(states, _mm512_setr_epi64(0, 4, 0, 4, 0, 4, 0, 4));
    inputs = WideTake(states, _mm512_setr_epi64(3, 7, 1, 5, 3, 7, 1, 5));
  }
};

// The feed-forward sums of every group of in into sums (the inputs alone, all read before any
// output is written), the last group's inputs into previous (lanes 4 to 7).
template <typename In>
GLARVEX_WIDE_PAIR inline void WideFeedForward(const MFilterPairGroups& k, int groups, const In in, double* sums,
                                              __m512d& previous) {
  const __m512d b0 = Row(k, MFilterPairGroups::kB0), b1 = Row(k, MFilterPairGroups::kB0 + 1);
  const __m512d b2 = Row(k, MFilterPairGroups::kB0 + 2);
  for (int g = 0; g < groups; ++g) {
    const __m512d x = WideLoad(in, g);
    // x[-2], x[-1], x[0], x[1] and x[-1], x[0], x[1], x[2] of each channel.
    const __m512d back2 = WideShift<4>(x, previous);
    const __m512d back1 = WideShift<6>(x, previous);
    __m512d v = _mm512_mul_pd(b0, x);
    v = _mm512_fmadd_pd(b1, back1, v);
    v = _mm512_fmadd_pd(b2, back2, v);
    _mm512_store_pd(sums + 8 * g, v);
    previous = x;
  }
}

// groups groups of four of both channels through one section: first the feed-forward sums
// of every group into sums (the inputs alone, all read before any output is written, so in
// may be out), then the recursion without the limit and, where that fails, once more with
// it from the same sums. A function of its own (not inlined into the chain), where the
// recursion's registers are chosen for these loops alone; in and out by value: no store of
// the loops can move them.
template <typename In, typename Out>
GLARVEX_WIDE_PAIR __attribute__((noinline)) void RunSectionPairWideAs(const MFilterPairGroups& k,
                                                                      MFilterState& stateA, MFilterState& stateB,
                                                                      int groups, const In in, const Out out,
                                                                      double* sums) {
  const WideStart start(stateA, stateB);
  __m512d previous = start.inputs;
  WideFeedForward(k, groups, in, sums, previous);
  __m512d y;
  if (!RunRecursionPairWide<false>(k, groups, sums, start.y2, start.y1, y, out))
    RunRecursionPairWide<true>(k, groups, sums, start.y2, start.y1, y, out);
  WideStoreStates(stateA, stateB, previous, y);
}

// One section of the chain: with the rows made once for its design where the caller keeps
// them (groups), else with rows made here for this call.
template <typename In, typename Out>
GLARVEX_WIDE_PAIR void RunSectionPairWide(MFilter& filter, const MFilterPairGroups* groups, MFilterState& stateA,
                                          MFilterState& stateB, int groups4, const In& in, const Out& out,
                                          double* sums) {
  if (filter.arraysDirty) MFilterUpdateArraysPtr(filter);
  if (groups) {
    RunSectionPairWideAs(*groups, stateA, stateB, groups4, in, out, sums);
    return;
  }
  MFilterPairGroups k;
  MakePairedGroups(filter, k);
  RunSectionPairWideAs(k, stateA, stateB, groups4, in, out, sums);
}

// The entry's block form over the whole groups (blockCount samples) with both channels in one
// register: the first section from the float inputs, the last into the float outputs, the
// others in place in one buffer that holds both channels' groups interleaved.
GLARVEX_WIDE_PAIR __attribute__((noinline)) void RunChainPairWideChunks(
    MFilter** filters, const MFilterPairGroups* const* groups, MFilterState** statesA, MFilterState** statesB,
    int filterCount, const float* inA, const float* inB, float* outA, float* outB, int blockCount) {
  // The work buffer and the sums, 16 doubles apart beyond a chunk of both channels, so that
  // they do not lie a multiple of 4 KB apart.
  alignas(64) double buffers[2 * (2 * kChunk + 16)];
  double* const work = buffers;
  double* const sums = buffers + 2 * kChunk + 16;
  const auto rows = [groups](int k) { return groups ? groups[k] : nullptr; };
  for (int done = 0; done < blockCount; done += kChunk) {
    const int length = blockCount - done < kChunk ? blockCount - done : kChunk;
    const int count4 = length / 4;
    const FloatPairIn from{inA + done, inB + done};
    const FloatPairOut to{outA + done, outB + done};
    if (filterCount == 1) {
      RunSectionPairWide(*filters[0], rows(0), *statesA[0], *statesB[0], count4, from, to, sums);
      continue;
    }
    RunSectionPairWide(*filters[0], rows(0), *statesA[0], *statesB[0], count4, from, work, sums);
    for (int k = 1; k + 1 < filterCount; ++k)
      RunSectionPairWide(*filters[k], rows(k), *statesA[k], *statesB[k], count4, static_cast<const double*>(work),
                         work, sums);
    const int k = filterCount - 1;
    RunSectionPairWide(*filters[k], rows(k), *statesA[k], *statesB[k], count4, static_cast<const double*>(work), to,
                       sums);
  }
}

// The most common call, one section over a chunk at most, from the float inputs into the
// float outputs: the loop over chunks and the work buffer of RunChainPairWideChunks (the same
// steps) left out.
GLARVEX_WIDE_PAIR __attribute__((noinline)) void RunOneSectionPairWide(MFilter& filter, const MFilterPairGroups* groups,
                                                                       MFilterState& stateA, MFilterState& stateB,
                                                                       const float* inA, const float* inB, float* outA,
                                                                       float* outB, int blockCount) {
  alignas(64) double sums[2 * kChunk];
  RunSectionPairWide(filter, groups, stateA, stateB, blockCount / 4, FloatPairIn{inA, inB}, FloatPairOut{outA, outB},
                     sums);
}

// A group's outputs without history straight from its inputs (eight doubles a group, both
// channels interleaved) and the two before them, each in every pair of lanes.
struct WideInputResponses {
  __m512d c[6];  // x[-2] .. x[3]

  GLARVEX_WIDE_PAIR explicit WideInputResponses(const MFilterPairLookAheadGroups& k) {
    for (int j = 0; j < 6; ++j) c[j] = Row(k, MFilterPairLookAheadGroups::kInputs + j);
  }
  GLARVEX_WIDE_PAIR __m512d ZeroHistory(const double* x, __m512d back2, __m512d back1) const {
    __m512d sum = _mm512_mul_pd(c[2], WidePlace(x));
    sum = _mm512_fmadd_pd(c[3], WidePlace(x + 2), sum);
    sum = _mm512_fmadd_pd(c[4], WidePlace(x + 4), sum);
    sum = _mm512_fmadd_pd(c[5], WidePlace(x + 6), sum);
    sum = _mm512_fmadd_pd(c[0], back2, sum);
    return _mm512_fmadd_pd(c[1], back1, sum);
  }
};

// One section of the look-ahead form over groups groups of in (a buffer this section does
// not write) into out, eight samples a step: each four's outputs without history straight
// from its inputs and the two before them (the feed-forward sums and the group responses in
// one set of rows, no pass of their own), the upper four's then taking the lower four's last
// two as their history, off the path; both halves' history terms come from the previous
// eight's last two outputs (taken by permutes), so the path from one eight to the next is two
// multiply-adds and a permute where groups of four took two multiply-adds each. An odd last
// four runs alone. The same filter as the bit-exact form but for rounding. Where the check
// fails, the feed-forward sums and the bit-exact form's limited run from the same inputs.
template <typename Out>
GLARVEX_WIDE_PAIR __attribute__((noinline)) void RunSectionLookAhead(const MFilterPairLookAheadGroups& ahead,
                                                                     MFilterState& stateA, MFilterState& stateB,
                                                                     int groups, const double* in, const Out out,
                                                                     double* sums) {
  const MFilterPairGroups& k = ahead.exact;
  const WideStart start(stateA, stateB);
  const WideResponses r(k);
  const WideInputResponses inputs(ahead);
  const __m512d upper0 = Row(ahead, MFilterPairLookAheadGroups::kUpper0);
  const __m512d upper1 = Row(ahead, MFilterPairLookAheadGroups::kUpper1);
  // Each lane's sum of squared outputs, one multiply-add an output register instead of a
  // magnitude and a comparison: NaN or infinite once an output is, and within the bound only
  // where every output is within the limit (the bound a little below the limit's square, so
  // that no rounding of the sums lets an output just beyond the limit pass). Loud blocks
  // whose outputs all lie within the limit may fail it; they then take the limited run.
  const double energyBound = 0.99 * kOutputLimit * kOutputLimit;
  __m512d energyLower = _mm512_setzero_pd(), energyUpper = _mm512_setzero_pd();
  __m512d y2 = start.y2, y1 = start.y1, y = _mm512_setzero_pd();
  __m512d back2 = WidePlace<2>(start.inputs), back1 = WidePlace<3>(start.inputs);
  int g = 0;
  for (; g + 2 <= groups; g += 2) {
    const double* x = in + 8 * g;
    const __m512d lower = inputs.ZeroHistory(x, back2, back1);
    const __m512d own = inputs.ZeroHistory(x + 8, WidePlace(x + 4), WidePlace(x + 6));
    back2 = WidePlace(x + 12);
    back1 = WidePlace(x + 14);
    // The lower four's last two outputs without history stand where the upper four's history does.
    const __m512d upper = r.Outputs(own, WidePlace<2>(lower), WidePlace<3>(lower));
    const __m512d yLower = r.Outputs(lower, y2, y1);
    y = _mm512_fmadd_pd(upper1, y1, _mm512_fmadd_pd(upper0, y2, upper));
    energyLower = _mm512_fmadd_pd(yLower, yLower, energyLower);
    energyUpper = _mm512_fmadd_pd(y, y, energyUpper);
    // Taken from the outputs: the permutes' latency beside four multiply-adds fewer on the
    // ports, which bind this form.
    y2 = WidePlace<2>(y);
    y1 = WidePlace<3>(y);
    WideStore(out, g, yLower);
    WideStore(out, g + 1, y);
  }
  if (g < groups) {
    const double* x = in + 8 * g;
    y = r.Outputs(inputs.ZeroHistory(x, back2, back1), y2, y1);
    back2 = WidePlace(x + 4);
    back1 = WidePlace(x + 6);
    energyUpper = _mm512_fmadd_pd(y, y, energyUpper);
    WideStore(out, g, y);
  }
  const __m512d energy = _mm512_add_pd(energyLower, energyUpper);
  __m512d previous;
  if (_mm512_cmp_pd_mask(energy, _mm512_set1_pd(energyBound), _CMP_LE_OQ) == 0xFF) {
    previous = _mm512_mask_blend_pd(0xC0, back2, back1);
  } else {
    previous = start.inputs;
    WideFeedForward(k, groups, in, sums, previous);
    RunRecursionPairWide<true>(k, groups, sums, start.y2, start.y1, y, out);
  }
  WideStoreStates(stateA, stateB, previous, y);
}

// The look-ahead entry's 512-bit form: each chunk's float inputs widened into one buffer,
// every section from one buffer into the other (so that a failing check finds its inputs)
// and the last into the float outputs.
GLARVEX_WIDE_PAIR __attribute__((noinline)) void RunChainLookAhead(MFilter** filters,
                                                                  const MFilterPairLookAheadGroups* const* groups,
                                                                  MFilterState** statesA, MFilterState** statesB,
                                                                  int filterCount, const float* inA, const float* inB,
                                                                  float* outA, float* outB, int blockCount) {
  constexpr int kSpan = 2 * kChunk + 16;  // doubles a buffer, so that none lie 4 KB apart
  alignas(64) double buffers[3 * kSpan];
  double* const sums = buffers + 2 * kSpan;
  for (int done = 0; done < blockCount; done += kChunk) {
    const int length = blockCount - done < kChunk ? blockCount - done : kChunk;
    const int count4 = length / 4;
    const FloatPairIn from{inA + done, inB + done};
    const FloatPairOut to{outA + done, outB + done};
    double* source = buffers;
    double* target = buffers + kSpan;
    for (int g = 0; g < count4; ++g) WideStore(source, g, WideLoad(from, g));
    for (int k = 0; k < filterCount; ++k) {
      MFilter& filter = *filters[k];
      if (filter.arraysDirty) MFilterUpdateArraysPtr(filter);
      MFilterPairLookAheadGroups made;
      const MFilterPairLookAheadGroups* rows = groups ? groups[k] : nullptr;
      if (!rows) {
        MFilterPairLookAheadGroupsMake(filter, made);
        rows = &made;
      }
      if (k + 1 < filterCount) {
        RunSectionLookAhead(*rows, *statesA[k], *statesB[k], count4, source, target, sums);
        double* const swap = source;
        source = target;
        target = swap;
      } else {
        RunSectionLookAhead(*rows, *statesA[k], *statesB[k], count4, source, to, sums);
      }
    }
  }
}

// The entry's 512-bit form: the look-ahead chain, or one section over a chunk at most the short
// way, else the loop.
GLARVEX_WIDE_PAIR inline void RunChainPairWide(MFilter** filters, const MFilterPairLookAheadGroups* const* groups,
                                               MFilterState** statesA, MFilterState** statesB, int filterCount,
                                               const float* inA, const float* inB, float* outA, float* outB,
                                               int blockCount) {
  RunChainLookAhead(filters, groups, statesA, statesB, filterCount, inA, inB, outA, outB, blockCount);
}
GLARVEX_WIDE_PAIR inline void RunChainPairWide(MFilter** filters, const MFilterPairGroups* const* groups,
                                               MFilterState** statesA, MFilterState** statesB, int filterCount,
                                               const float* inA, const float* inB, float* outA, float* outB,
                                               int blockCount) {
  if (filterCount == 1 && blockCount <= kChunk)
    RunOneSectionPairWide(*filters[0], groups ? groups[0] : nullptr, *statesA[0], *statesB[0], inA, inB, outA, outB,
                          blockCount);
  else
    RunChainPairWideChunks(filters, groups, statesA, statesB, filterCount, inA, inB, outA, outB, blockCount);
}
#endif

// The 256-bit block form over the whole groups (blockCount samples): the first section from
// the float inputs, the last into the float outputs, the others in place in double buffers.
__attribute__((noinline)) void RunChainPair(MFilter** filters, MFilterState** statesA, MFilterState** statesB,
                                            int filterCount, const float* inA, const float* inB, float* outA,
                                            float* outB, int blockCount) {
  alignas(32) double buffers[4 * kStride];
  double* const bufferA = buffers;
  double* const bufferB = buffers + kStride;
  double* const sumsA = buffers + 2 * kStride;
  double* const sumsB = buffers + 3 * kStride;
  for (int done = 0; done < blockCount; done += kChunk) {
    const int length = blockCount - done < kChunk ? blockCount - done : kChunk;
    const int count4 = length / 4;
    // The first section reads the floats and the last one writes them, with the
    // conversions of the chain kernel's passes before and after its sections; the others
    // run in place (a section reads all its inputs before it writes an output).
    const float* fromA = inA + done;
    const float* fromB = inB + done;
    float* toA = outA + done;
    float* toB = outB + done;
    if (filterCount == 1) {
      RunSectionPair(*filters[0], *statesA[0], *statesB[0], count4, fromA, sumsA, toA, fromB, sumsB, toB);
      continue;
    }
    RunSectionPair(*filters[0], *statesA[0], *statesB[0], count4, fromA, sumsA, bufferA, fromB, sumsB, bufferB);
    for (int k = 1; k + 1 < filterCount; ++k)
      RunSectionPair(*filters[k], *statesA[k], *statesB[k], count4, static_cast<const double*>(bufferA), sumsA,
                     bufferA, static_cast<const double*>(bufferB), sumsB, bufferB);
    const int k = filterCount - 1;
    RunSectionPair(*filters[k], *statesA[k], *statesB[k], count4, static_cast<const double*>(bufferA), sumsA, toA,
                   static_cast<const double*>(bufferB), sumsB, toB);
  }
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS
#endif

namespace GLARVEX_KERNEL_NS {
namespace {

// The pair entries' common body; with MFilterPairLookAheadGroups the 512-bit form over groups
// of eight.
template <typename Groups>
void RunPairGroups(MFilter** filters, const Groups* const* groups, MFilterState** statesA, MFilterState** statesB,
                   int filterCount, const float* inA, const float* inB, float* outA, float* outB, int count) {
  (void)groups;  // read by the AVX-512 form alone
#if GLARVEX_KERNEL_WIDE
  // The chain kernel's own block form (RunChain in MFilterChains.cxx) for both channels: the
  // first count rounded down to 4 over double buffers, the rest by the per-sample companion.
  const bool paired = count >= 8 && filterCount > 0 && statesA != statesB;
  if (paired) {
    const int blockCount = count & ~3;
    bool wide = false;
#if defined(GLARVEX_KERNEL_VARIANT_AVX512)
    wide = PlatformAvx512Usable(true);
    if (wide)
      RunChainPairWide(filters, groups, statesA, statesB, filterCount, inA, inB, outA, outB, blockCount);
#endif
    if (!wide) RunChainPair(filters, statesA, statesB, filterCount, inA, inB, outA, outB, blockCount);
    if (count == blockCount) return;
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

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

void GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_PointersPairGroups)(
    MFilter** filters, const MFilterPairGroups* const* groups, MFilterState** statesA, MFilterState** statesB,
    int filterCount, const float* inA, const float* inB, float* outA, float* outB, int count) {
  RunPairGroups(filters, groups, statesA, statesB, filterCount, inA, inB, outA, outB, count);
}

void GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_PointersPairGroupsLookAhead)(
    MFilter** filters, const MFilterPairLookAheadGroups* const* groups, MFilterState** statesA, MFilterState** statesB,
    int filterCount, const float* inA, const float* inB, float* outA, float* outB, int count) {
  RunPairGroups(filters, groups, statesA, statesB, filterCount, inA, inB, outA, outB, count);
}

void GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_PointersPair)(MFilter** filters, MFilterState** statesA,
                                                                   MFilterState** statesB, int filterCount,
                                                                   const float* inA, const float* inB, float* outA,
                                                                   float* outB, int count) {
  GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_PointersPairGroups)(filters, nullptr, statesA, statesB, filterCount,
                                                                      inA, inB, outA, outB, count);
}
