#pragma once
// Filter chain kernels over a pair of channels: one chain of second-order sections, each
// channel with its own states, in one call, so the two channels' recursions run side by
// side instead of one after the other.
//
// [audio-thread, lock-free] Like the chain kernels of MFilterKernels.h: no allocation, double
// precision throughout, the output limit of every section, states read at entry and written
// back at exit, float input and output may be one array per channel, no alignment needed.
#include <cstdint>
#include <cstring>

#include "dsp/MFilter.h"
#include "dsp/kernels/MFilterKernels.h"
#include "dsp/kernels/MKernelDispatch.h"

// A section's group responses and gains in the rows the AVX-512 pair form reads (eight doubles
// a row, each value in both lanes of its place), made once for a design that stays, so that
// a chain's calls need not make them again for each section. Rows: the six group responses,
// the three feed-forward gains, then the history coefficients of a group's last two places
// (fb2 h[2], h[3], fb2 h[3], h[4], h the recursion's response to a unit sum).
struct alignas(64) MFilterPairGroups {
  enum Row : int { kG0 = 0, kB0 = 6, kG0At2 = 9, kG1At2 = 10, kG0At3 = 11, kG1At3 = 12, kRows = 13 };
  double rows[kRows][8];
};

// [set-up or audio-thread, lock-free] The rows of filter's present design: the values, bit for
// bit, that the pair kernels make on a call without them. A later design change of the
// filter needs new rows.
void MFilterPairGroupsMake(const MFilter& filter, MFilterPairGroups& groups);

// The look-ahead entry's rows of a section: the bit-exact form's (which it runs where its
// check fails), then for groups of eight the history responses of places 4 to 7 (fb2 h[4..7],
// h[5..8]) and a group's outputs without history for a unit input at x[-2] .. x[3] (the
// feed-forward gains and the group responses in one). Kept apart from MFilterPairGroups, whose
// owners remake their rows at every design change of a moving filter.
struct alignas(64) MFilterPairLookAheadGroups {
  enum Row : int { kUpper0 = 0, kUpper1 = 1, kInputs = 2, kRows = 8 };
  MFilterPairGroups exact;
  double rows[kRows][8];
};

// [set-up or audio-thread, lock-free] MFilterPairGroupsMake's rows and the look-ahead rows of
// filter's present design.
void MFilterPairLookAheadGroupsMake(const MFilter& filter, MFilterPairLookAheadGroups& groups);

#define GLARVEX_MFILTER_PAIR_KERNELS(X)                                                                        \
  /* channels A and B through filterCount sections in series (filters[k] with statesA[k] for A and          \
     statesB[k] for B): the outputs and states of MFilterMultiProcessSamples_Pointers over A and then       \
     over B with fuse unset, bit for bit, in every variant (the variant's own chain kernel). The AVX2       \
     variant runs the two channels' groups of four interleaved; the AVX512 entry, where the processor      \
     and the system offer AVX-512F and DQ, holds both channels' groups in one 512-bit register (the        \
     same operations per lane), else it is the AVX2 code. Both hand each group's last two outputs to        \
     the next group in every lane (the AVX2 form computes the next-to-last a second time and permutes the   \
     last, the 512-bit form computes both again), check the limit beside the recursion and apply it in a    \
     second run of a section only where an output reaches beyond it. Fused pairs are not                    \
     offered, and an A array that is B's runs the two calls one after the other */                          \
  X(MFilterMultiProcessSamples_PointersPair, void,                                                        \
    (MFilter * *filters, MFilterState * *statesA, MFilterState * *statesB, int filterCount, const float* inA, \
     const float* inB, float* outA, float* outB, int count),                                                \
    (filters, statesA, statesB, filterCount, inA, inB, outA, outB, count))                                  \
  /* MFilterMultiProcessSamples_PointersPair with groups[k], where groups and it are not null, the rows     \
     MFilterPairGroupsMake made for filters[k]'s present design: the same outputs and states; the          \
     variants without the 512-bit form make their own and read none */                                      \
  X(MFilterMultiProcessSamples_PointersPairGroups, void,                                                  \
    (MFilter * *filters, const MFilterPairGroups* const* groups, MFilterState** statesA,                   \
     MFilterState** statesB, int filterCount, const float* inA, const float* inB, float* outA, float* outB, \
     int count),                                                                                            \
    (filters, groups, statesA, statesB, filterCount, inA, inB, outA, outB, count))                         \
  /* MFilterMultiProcessSamples_PointersPairGroups, with the rows MFilterPairLookAheadGroupsMake           \
     made (or null), for callers that need the sections' filters, not their bits: the AVX512 entry's       \
     512-bit form runs each section's recursion over groups of eight samples, the history carried          \
     from one group of eight to the next, so the outputs and states may round differently (the float       \
     outputs about a float step of the block's largest output apart), with the same limit and NaN          \
     handling: a section whose block may reach beyond the limit or holds a NaN runs as the bit-exact       \
     kernel runs it. The other variants and the AVX512 entry without AVX-512 give                          \
     MFilterMultiProcessSamples_PointersPairGroups' bits */                                                \
  X(MFilterMultiProcessSamples_PointersPairGroupsLookAhead, void,                                         \
    (MFilter * *filters, const MFilterPairLookAheadGroups* const* groups, MFilterState** statesA,          \
     MFilterState** statesB, int filterCount, const float* inA, const float* inB, float* outA, float* outB, \
     int count),                                                                                            \
    (filters, groups, statesA, statesB, filterCount, inA, inB, outA, outB, count))

GLARVEX_MFILTER_PAIR_KERNELS(GLARVEX_DECLARE_KERNEL)

// [audio-thread, lock-free] One section over channels A and B, each with its own state: the
// outputs and states of MFilterProcessSamplesFloatPtr over A and then over B, bit for bit (a
// chain of one section keeps the section's float rounding). in may be out on either channel;
// one state for both, or B reading what A writes (outA is inB), runs the two calls one after
// the other.
inline void MFilterProcessSamplesFloatPair(MFilter& filter, MFilterState& stateA, MFilterState& stateB,
                                           const float* inA, const float* inB, float* outA, float* outB, int count) {
  if (&stateA == &stateB || outA == inB) {
    MFilterProcessSamplesFloatPtr(filter, stateA, inA, outA, count);
    MFilterProcessSamplesFloatPtr(filter, stateB, inB, outB, count);
    return;
  }
  MFilter* filters[1] = {&filter};
  MFilterState* statesA[1] = {&stateA};
  MFilterState* statesB[1] = {&stateB};
  MFilterMultiProcessSamples_PointersPairPtr(filters, statesA, statesB, 1, inA, inB, outA, outB, count);
}

// A section's rows kept by its owner for its two-channel calls, with the coefficients they
// were made of, so that a call makes them again only after a design change. The rows sit at
// a 64-byte boundary inside the object whatever its own alignment (lists of owners need not
// align it), and are made again where the object moved (a list that moves its items bytewise
// keeps them at another offset); a copy holds no rows until its first use.
struct MFilterPairKeptGroups {
  MFilterPairKeptGroups() = default;
  MFilterPairKeptGroups(const MFilterPairKeptGroups&) {}
  MFilterPairKeptGroups& operator=(const MFilterPairKeptGroups&) {
    at = nullptr;
    return *this;
  }

  // [audio-thread, lock-free] The rows of filter's present design: those kept when its
  // coefficients hold the bits the rows were made of, else rows made (MFilterPairGroupsMake)
  // and kept for the next call.
  const MFilterPairGroups& For(const MFilter& filter) {
    const double now[5] = {filter.b0, filter.b1, filter.b2, filter.fb1, filter.fb2};
    MFilterPairGroups* const rows = Rows();
    if (rows != at || std::memcmp(now, of, sizeof now) != 0) {
      MFilterPairGroupsMake(filter, *rows);
      std::memcpy(of, now, sizeof now);
      at = rows;
    }
    return *rows;
  }

 private:
  MFilterPairGroups* Rows() {
    const uintptr_t start = (reinterpret_cast<uintptr_t>(storage) + 63) & ~static_cast<uintptr_t>(63);
    return reinterpret_cast<MFilterPairGroups*>(start);
  }

  unsigned char storage[sizeof(MFilterPairGroups) + 64];
  double of[5] = {};                     // b0, b1, b2, fb1, fb2 of the rows' design
  const MFilterPairGroups* at = nullptr;  // where the rows were made; null before
};

// [audio-thread, lock-free] MFilterProcessSamplesFloatPair with the rows kept for filter: the
// same outputs and states, bit for bit.
inline void MFilterProcessSamplesFloatPairKept(MFilter& filter, MFilterPairKeptGroups& kept, MFilterState& stateA,
                                               MFilterState& stateB, const float* inA, const float* inB, float* outA,
                                               float* outB, int count) {
  if (&stateA == &stateB || outA == inB) {
    MFilterProcessSamplesFloatPtr(filter, stateA, inA, outA, count);
    MFilterProcessSamplesFloatPtr(filter, stateB, inB, outB, count);
    return;
  }
  MFilter* filters[1] = {&filter};
  const MFilterPairGroups* groups[1] = {&kept.For(filter)};
  MFilterState* statesA[1] = {&stateA};
  MFilterState* statesB[1] = {&stateB};
  MFilterMultiProcessSamples_PointersPairGroupsPtr(filters, groups, statesA, statesB, 1, inA, inB, outA, outB, count);
}
