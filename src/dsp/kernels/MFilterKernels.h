#pragma once
// Filter kernels: second-order sections (biquads), the state-variable filter, a one-pole
// smoother, fused fourth-order sections and whole chains of sections.
//
// Call every kernel through its pointer: MFilterProcessSamplesFloatPtr(filter, state, in, out, n).
// Common rules:
// - [audio-thread, lock-free] apart from the fused block kernel, which holds its section's
//   spin lock while it checks and rebuilds the block arrays. No allocation, except the one
//   creation of a fused section (see MFilter::InitializeFilterOrder4Optimization).
// - All arithmetic and all history are double precision, also for float samples.
// - A count of 0 or less writes nothing and leaves every state as it was.
// - State records are read at entry and written back at exit, so a block split into several
//   calls gives the outputs of one call (up to the rounding of the variants' block forms).
// - Output limit: every second-order and fourth-order output, in every variant and every
//   path, is limited to [-100000, 100000], and the limited value is what the recursion and
//   the state carry on. NaN maps to +100000, so a NaN in a state or an input turns into a
//   finite value there instead of poisoning the history for good. Where a variant computes
//   several outputs from the state at the start of a step (pairs in the Default variants,
//   groups of four in the AVX2 ones), the later outputs of the step follow from the unlimited
//   earlier ones. The state-variable and one-pole kernels do not limit.
// - Variants: the Default variants compute pairs of samples with pre-combined coefficients;
//   the AVX2 variants (and the AVX-512 entries, the same code) compute groups of four from the
//   group responses of the section (for a fused section: its block arrays) with fused
//   multiply-adds. They agree up to rounding, never bit for bit.
// - Float input and output may be one array. Arrays need no alignment.
#include "dsp/MFilter.h"
#include "dsp/MFilterSVF.h"
#include "dsp/kernels/MKernelDispatch.h"

#define GLARVEX_MFILTER_KERNELS(X)                                                                    \
  /* one channel of floats through one section. AVX2: from 8 samples on, groups of four from the     \
     group responses (made from the coefficients), then the last count mod 4 one by one */          \
  X(MFilterProcessSamplesFloat, void,                                                                \
    (MFilter & filter, MFilterState & state, const float* in, float* out, int count),                \
    (filter, state, in, out, count))                                                                 \
  /* the same over doubles, for the chain kernels' buffers. Any count (the chains pass multiples    \
     of 4, which the AVX2 variant runs as groups of four); in may be out; nothing outside          \
     in[0..count) and out[0..count) is touched. The Default variant is                              \
     MFilterProcessSamplesDouble_Default */                                                          \
  X(MFilterProcessSamplesBlock4, void,                                                               \
    (MFilter & filter, MFilterState & state, double* in, double* out, int count),                    \
    (filter, state, in, out, count))                                                                 \
  /* one section whose fed-back output is soft-saturated: out receives the limited linear output    \
     y, the recursion continues from y + amount·(S(y) − y), S a polynomial tanh-like curve          \
     (amount 0: the plain section; 1: fully saturated feedback). One sample at a time */            \
  X(MFilterProcessSamplesFloatWithSaturation, void,                                                  \
    (MFilter & filter, MFilterState & state, const float* in, float* out, int count, double amount), \
    (filter, state, in, out, count, amount))                                                         \
  /* takes note of a new design: clears arraysDirty. The group-of-four kernels make the section's  \
     group responses from its coefficients on every call and call this first when it is set */      \
  X(MFilterUpdateArrays, void, (MFilter & filter), (filter))                                          \
  /* one channel of floats through the state-variable filter (no limit) */                            \
  X(MFilterSVFProcessSamplesFloat, void,                                                             \
    (MFilterSVF & svf, MFilterSVFState & state, const float* in, float* out, int count),             \
    (svf, state, in, out, count))                                                                    \
  /* y[n] = a·x[n] + c·y[n−1] from y[−1] = y; out receives each y as float; returns the last y in   \
     double (y itself for count <= 0), which the caller passes back with its next block */          \
  X(MFilterOrder1ProcessSamples, double, (float* out, const float* in, int count, double a, double c, double y), \
    (out, in, count, a, c, y))                                                                       \
  /* the fused coefficients of `first` followed by `second` (the product of their transfer          \
     functions); marks the fused section's arrays stale */                                            \
  X(MFilterOrder4Initialize, void, (MFilterOrder4 & order, const MFilter& first, const MFilter& second), \
    (order, first, second))                                                                          \
  /* rebuilds the fused section's block arrays (12 groups of four) and clears arraysDirty. The       \
     fused block kernel calls it under the section's lock; direct callers must not race it */       \
  X(MFilterOrder4UpdateArrays, void, (MFilterOrder4 & order), (order))                                \
  /* filters samples in place through the fused section; any count (AVX2: groups of four, then the  \
     rest one by one). AVX2 takes the section's spin lock around the rebuild of stale arrays, so    \
     any number of channels may run one fused section at once */                                     \
  X(MFilterOrder4ProcessSamplesBlock4, void,                                                         \
    (MFilterOrder4 & order, MFilterOrder4State & state, double* samples, int count),                 \
    (order, state, samples, count))                                                                  \
  /* a chain of filterCount sections in series over one channel (see "Chains" below) */              \
  X(MFilterMultiProcessSamples, void,                                                                \
    (MFilter * filters, MFilterState * states, int filterCount, const float* in, float* out, int count, \
     char fuse),                                                                                     \
    (filters, states, filterCount, in, out, count, fuse))                                            \
  /* the same with arrays of pointers to the sections and states */                                  \
  X(MFilterMultiProcessSamples_Pointers, void,                                                       \
    (MFilter * *filters, MFilterState * *states, int filterCount, const float* in, float* out,       \
     int count, char fuse),                                                                          \
    (filters, states, filterCount, in, out, count, fuse))                                            \
  /* side by side: two sections over the same input, their float outputs added into sum in the     \
     order sum (nothing when assign is set), first, second; second and secondState may be null      \
     (first alone). Each section's outputs and state are those MFilterProcessSamplesFloat gives,     \
     bit for bit, the two run interleaved. in may not be sum */                                      \
  X(MFilterSumSamplesFloat, void,                                                                    \
    (MFilter & first, MFilterState & firstState, MFilter * second, MFilterState * secondState,      \
     const float* in, float* sum, int count, char assign),                                           \
    (first, firstState, second, secondState, in, sum, count, assign))

GLARVEX_MFILTER_KERNELS(GLARVEX_DECLARE_KERNEL)

// Chains. filterCount 0 or less copies in to out (nothing when they are one array). Pairs
// (0, 1), (2, 3), ... run as fused fourth-order sections when fuse is set and the first
// section has order4Allowed; a fused pair keeps its history in the pair's two states
// (x1, x2, y1, y2 of the fused section in state 2k, x3, x4, y3, y4 in x1, x2, y1, y2 of state
// 2k + 1), so switching a running chain between fused and unfused reinterprets the history,
// and the first fused use of a pair zeroes both states. Blocks of 8 or more samples run the
// first count rounded down to 4 section by section over double buffers on the stack (chunks of
// 256) through the block kernels' pointers; the rest, and blocks below 8, run sample by sample
// through the per-sample companion below.

// The per-sample companions of the chain kernels, called by them (not dispatched). Same
// arguments; fuse is the final decision. Groups of up to four sections per pass over the
// block: the first group from in to out, every further one in place on out. A group of one
// section runs MFilterProcessSamplesFloatPtr.
#define GLARVEX_MFILTER_DECLARE_VARIANTS(name, params) \
  void name##_Default params;                          \
  void name##_AVX2 params;                             \
  void name##_AVX512 params;
GLARVEX_MFILTER_DECLARE_VARIANTS(MFilterMultiProcessSamples_NoVec,
                                 (MFilter * filters, MFilterState* states, int filterCount, const float* in,
                                  float* out, int count, char fuse))
GLARVEX_MFILTER_DECLARE_VARIANTS(MFilterMultiProcessSamples_NoVec_Pointers,
                                 (MFilter * *filters, MFilterState** states, int filterCount, const float* in,
                                  float* out, int count, char fuse))
#undef GLARVEX_MFILTER_DECLARE_VARIANTS

// The Default variant of MFilterProcessSamplesBlock4 under its own name: the pair form over
// doubles, any count, in may be out.
void MFilterProcessSamplesDouble_Default(MFilter& filter, MFilterState& state, const double* in, double* out,
                                         int count);
