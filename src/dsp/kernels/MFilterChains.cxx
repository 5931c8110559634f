// Filter chain kernels: series of biquad sections over one channel, optionally fused in pairs.
// Compiled once per variant (see MKernelDispatch.h).
#include "dsp/kernels/MVectorize.h"

#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MFilterSteps.h"
#include "dsp/kernels/MFilterForms.h"
#include "platform/ipp/ipps.h"

namespace GLARVEX_KERNEL_NS {
namespace {

// Must stay a multiple of four: the Block4 kernels get either a full chunk or what is left of a
// count already rounded down to four.
constexpr int kChunk = 256;
// Also the capacity of RunGroup's stage array, and even, so a group boundary never splits a fused
// pair.
constexpr int kGroupSize = 4;

// Section k and its state, from arrays of sections or arrays of pointers.
struct SectionArrays {
  MFilter* filters;
  MFilterState* states;
  // Hands out a mutable reference from a const method, since the runners take the sections by
  // const reference yet write their states.
  MFilter& Filter(int k) const { return filters[k]; }
  MFilterState& State(int k) const { return states[k]; }
};
struct SectionPointers {
  MFilter** filters;
  MFilterState** states;
  MFilter& Filter(int k) const { return *filters[k]; }
  MFilterState& State(int k) const { return *states[k]; }
};

// A fused pair keeps its eight history values in the pair's two states.
MFilterOrder4State GatherFused(const MFilterState& first, const MFilterState& second) {
  // The pair's third and fourth history values sit in the second section's x1, x2 and y1, y2, so
  // between calls those fields don't mean what they mean for a plain section.
  return {first.x1, first.x2, second.x1, second.x2, first.y1, first.y2, second.y1, second.y2};
}
void ScatterFused(const MFilterOrder4State& s, MFilterState& first, MFilterState& second) {
  first.x1 = s.x1;
  first.x2 = s.x2;
  second.x1 = s.x3;
  second.x2 = s.x4;
  first.y1 = s.y1;
  first.y2 = s.y2;
  second.y1 = s.y3;
  second.y2 = s.y4;
}

// One stage of a per-sample group: a plain section or a fused pair, with local copies of its
// coefficients and history.
struct Stage {
  bool fused;
  Biquad plain;
  MFilterState plainState;
  Order4 pair;
  MFilterOrder4State pairState;
};

// Up to four sections starting at `first`, each sample through all of them in turn.
template <typename Sections>
void RunGroup(const Sections& sections, int first, int size, const float* in, float* out, int count, bool fused) {
  Stage stages[kGroupSize];
  int stageCount = 0;
  for (int k = first; k < first + size;) {
    Stage& stage = stages[stageCount++];
    if (fused && k + 1 < first + size) {
      // Gets pointers to both states, so the history is gathered only after this call has
      // returned.
      MFilterOrder4* order = sections.Filter(k).InitializeFilterOrder4Optimization(
          sections.Filter(k + 1), &sections.State(k), &sections.State(k + 1));
      stage.fused = true;
      stage.pair = Order4Of(*order);
      stage.pairState = LimitedHistory(GatherFused(sections.State(k), sections.State(k + 1)));
      k += 2;
    } else {
      stage.fused = false;
      stage.plain = BiquadOf(sections.Filter(k));
      stage.plainState = LimitedHistory(sections.State(k));
      k += 1;
    }
  }
  // The signal stays double from stage to stage and is rounded to float once per group. Each input
  // is read before the output of the same index is written, so in and out may be the same buffer.
  for (int i = 0; i < count; ++i) {
    double v = in[i];
    for (int s = 0; s < stageCount; ++s) {
      Stage& stage = stages[s];
      if (stage.fused) {
        const double y = LimitOutput(Order4Step(stage.pair, stage.pairState, v));
        ShiftOrder4(stage.pairState, v, y);
        v = y;
      } else {
        const double y = LimitOutput(BiquadStep(stage.plain, stage.plainState, v));
        ShiftBiquad(stage.plainState, v, y);
        v = y;
      }
    }
    out[i] = float(v);
  }
  // Walks the sections with the same steps as the setup loop, two for a pair and one for a plain
  // section, so every history returns to the states it was taken from.
  int k = first;
  for (int s = 0; s < stageCount; ++s) {
    if (stages[s].fused) {
      ScatterFused(stages[s].pairState, sections.State(k), sections.State(k + 1));
      k += 2;
    } else {
      sections.State(k) = stages[s].plainState;
      k += 1;
    }
  }
}

// Runs the chain in groups of up to four sections, each group over the whole buffer. Seven
// sections with fusing give the pairs 0-1, 2-3, 4-5 and a plain 6, the same pairing RunChain
// makes, so both can continue from each other's states.
template <typename Sections>
void RunPerSample(const Sections& sections, int filterCount, const float* in, float* out, int count, bool fused) {
  if (count <= 0 || filterCount <= 0) return;
  for (int first = 0; first < filterCount; first += kGroupSize) {
    const int size = filterCount - first < kGroupSize ? filterCount - first : kGroupSize;
    // Later groups filter in place what the group before them left in out.
    const float* source = first == 0 ? in : out;
    if (size == 1) MFilterProcessSamplesFloatPtr(sections.Filter(first), sections.State(first), source, out, count);
    else RunGroup(sections, first, size, source, out, count, fused);
  }
}

void Widen(double* dst, const float* src, int count) {
  int i = 0;
#if GLARVEX_KERNEL_WIDE
  for (; count - i >= 4; i += 4) VD4::LoadFloat(src + i).Store(dst + i);
#endif
  for (; count - i >= 2; i += 2) VD2::LoadFloat(src + i).Store(dst + i);
  for (; i < count; ++i) dst[i] = src[i];
}

void Narrow(float* dst, const double* src, int count) {
  int i = 0;
#if GLARVEX_KERNEL_WIDE
  for (; count - i >= 4; i += 4) _mm_storeu_ps(dst + i, _mm256_cvtpd_ps(_mm256_loadu_pd(src + i)));
#endif
  // Stores just the two low floats, so nothing past the pair is written.
  for (; count - i >= 2; i += 2)
    _mm_storel_pi(reinterpret_cast<__m64*>(dst + i), _mm_cvtpd_ps(_mm_loadu_pd(src + i)));
  for (; i < count; ++i) dst[i] = float(src[i]);
}

// Filters in double precision a chunk at a time, every section over the chunk before the next
// chunk starts, and leaves the remainder to perSample. With 1003 samples, blockCount is 1000, the
// chunks are 256, 256, 256 and 232, and the last 3 samples go to perSample.
template <typename Sections, typename PerSample>
void RunChain(const Sections& sections, int filterCount, const float* in, float* out, int count, char fuse,
              PerSample&& perSample) {
  if (count <= 0) return;
  // An empty chain passes the signal through; returning here also keeps the read of section 0
  // below valid.
  if (filterCount <= 0) {
    if (in != out) ippsCopy_32f(in, out, count);
    return;
  }
  // The first section's flag decides for the whole chain. The result is handed on to perSample, so
  // blocks and tail agree on how the states are laid out.
  const bool fused = fuse != 0 && sections.Filter(0).order4Allowed != 0;
  if (count < 8) {
    perSample(in, out, count, fused);
    return;
  }
  const int blockCount = count & ~3;
  alignas(32) double bufferA[kChunk];
  alignas(32) double bufferB[kChunk];
  for (int done = 0; done < blockCount; done += kChunk) {
    const int length = blockCount - done < kChunk ? blockCount - done : kChunk;
    Widen(bufferA, in + done, length);
    double* current = bufferA;
    double* other = bufferB;
    int k = 0;
    if (fused) {
      for (; k + 1 < filterCount; k += 2) {
        MFilterState& firstState = sections.State(k);
        MFilterState& secondState = sections.State(k + 1);
        MFilterOrder4* order =
            sections.Filter(k).InitializeFilterOrder4Optimization(sections.Filter(k + 1), &firstState, &secondState);
        MFilterOrder4State state = GatherFused(firstState, secondState);
        // Works in place on current, so no buffer swap follows, unlike the plain sections below.
        MFilterOrder4ProcessSamplesBlock4Ptr(*order, state, current, length);
        ScatterFused(state, firstState, secondState);
      }
    }
    for (; k < filterCount; ++k) {
      MFilterProcessSamplesBlock4Ptr(sections.Filter(k), sections.State(k), current, other, length);
      // The newest signal is now in other; swapping keeps it in current for the next section and
      // for Narrow, whether the number of plain sections is odd or even.
      double* swap = current;
      current = other;
      other = swap;
    }
    Narrow(out + done, current, length);
  }
  // Has to follow the blocks, because it continues from the histories they stored. For a multiple
  // of four the count is 0 and RunPerSample returns at once.
  perSample(in + blockCount, out + blockCount, count - blockCount, fused);
}

}  // namespace
}  // namespace GLARVEX_KERNEL_NS

using namespace GLARVEX_KERNEL_NS;

// Uses fuse as given, without looking at order4Allowed; RunChain has already applied that flag
// when it calls here.
void GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_NoVec)(MFilter* filters, MFilterState* states, int filterCount,
                                                            const float* in, float* out, int count, char fuse) {
  RunPerSample(SectionArrays{filters, states}, filterCount, in, out, count, fuse != 0);
}

void GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_NoVec_Pointers)(MFilter** filters, MFilterState** states,
                                                                     int filterCount, const float* in, float* out,
                                                                     int count, char fuse) {
  RunPerSample(SectionPointers{filters, states}, filterCount, in, out, count, fuse != 0);
}

void GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples)(MFilter* filters, MFilterState* states, int filterCount,
                                                      const float* in, float* out, int count, char fuse) {
  RunChain(SectionArrays{filters, states}, filterCount, in, out, count, fuse,
           [&](const float* i, float* o, int n, bool fused) {
             GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_NoVec)(filters, states, filterCount, i, o, n, fused);
           });
}

void GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_Pointers)(MFilter** filters, MFilterState** states,
                                                               int filterCount, const float* in, float* out,
                                                               int count, char fuse) {
  RunChain(SectionPointers{filters, states}, filterCount, in, out, count, fuse,
           [&](const float* i, float* o, int n, bool fused) {
             GLARVEX_KERNEL_ENTRY(MFilterMultiProcessSamples_NoVec_Pointers)(filters, states, filterCount, i, o, n,
                                                                             fused);
           });
}
