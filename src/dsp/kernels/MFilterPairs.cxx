// Filter chain kernels over a pair of channels (MFilterPairKernels.h). Compiled once per
// variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterPairKernels.h"
#include "dsp/kernels/MFilterSteps.h"
#include "dsp/kernels/MFilterForms.h"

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
    alignas(32) double buffers[4 * kStride];
    double* bufferA[2] = {buffers, buffers + kStride};
    double* bufferB[2] = {buffers + 2 * kStride, buffers + 3 * kStride};
    for (int done = 0; done < blockCount; done += kChunk) {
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
