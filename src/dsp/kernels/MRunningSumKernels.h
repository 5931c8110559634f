#pragma once
// The running sum of a sliding window (MRMS) in vector form, where it is exact.
//
// Call every kernel through its pointer (MRunningSum_SlideExactPtr(...)).
// [audio-thread, lock-free] Pure functions of their arguments and the ring they are given.
#include "dsp/kernels/MKernelDispatch.h"

// X(name, return type, (parameters), (arguments)) for every kernel of the family.
#define GLARVEX_RUNNING_SUM_KERNELS(X)                                                                     \
  /* The sliding sum of MRMS::ProcessSamplesLinear over count values: value i replaces           */ \
  /* ring[position] (the position then steps on, wrapping at length), *sum becomes value +       */ \
  /* (*sum − old) in double and out[i] = float(*sum). The kernel first proves that every such     */ \
  /* operation would be exact (all values, the ring's values read and *sum finite, none −0,      */ \
  /* multiples of one power of two 2^e and the sum's reach below 2^(e+52)); then it adds the      */ \
  /* differences in any order, which gives the sequential bits, and returns the new position.    */ \
  /* Otherwise it returns −1 and writes nothing. out may be values; neither may overlap ring.    */ \
  /* A count of 0 or less returns position.                                                      */ \
  X(MRunningSum_SlideExact, int,                                                                           \
    (const float* values, float* out, int count, float* ring, int length, int position, double* sum),     \
    (values, out, count, ring, length, position, sum))

GLARVEX_RUNNING_SUM_KERNELS(GLARVEX_DECLARE_KERNEL)
