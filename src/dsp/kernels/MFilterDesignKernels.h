#pragma once
// Filter design kernels: a second-order section's coefficients for a block of gain
// multipliers, one design per sample, as a dynamic equaliser redesigns its sections.
//
// Call every kernel through its pointer (MFilterDesign_GainSections_FloatPtr(...)).
// [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock. A count
// of 0 or less writes nothing; the five outputs must not overlap each other or the input.
#include "dsp/kernels/MKernelDispatch.h"

#define GLARVEX_MFILTER_DESIGN_KERNELS(X)                                                            \
  /* For every j below count, the coefficients MFilter::InitializeWithMultiplier(A) gives with  \
     A = multipliers[j] (as a double), for a section of type 0 (Peak), 2 (LowShelf) or 3         \
     (HighShelf) with the stored alpha and cos omega: b0[j], fb1[j], b1[j], fb2[j], b2[j] are    \
     its b0, fb1, b1, fb2, b2 bit for bit at every level (no fused multiply-add, the same        \
     operations in the same order, in double lanes; a peak's fb1 is its b1 negated wherever b1  \
     is a number, which is that quotient exactly). Returns false and writes nothing for any     \
     other type. */                                                                             \
  /* dst[j] = e^(control[j]·scale): the product rounded to float, then the platform's 4-wide  \
     exponential (vvexpf), bit for bit at every level: Default multiplies and calls vvexpf;     \
     AVX2 runs the same single-precision steps 8 lanes at a time (no fused multiply-add). dst    \
     may be control. */                                                                         \
  X(MFilterDesign_GainMultipliers_Float, void, (float* dst, const float* control, int count, float scale),   \
    (dst, control, count, scale))                                                               \
  X(MFilterDesign_GainSections_Float, bool,                                                      \
    (double* b0, double* fb1, double* b1, double* fb2, double* b2, const float* multipliers, int count, int type, \
     double alpha, double cosOmega),                                                             \
    (b0, fb1, b1, fb2, b2, multipliers, count, type, alpha, cosOmega))

GLARVEX_MFILTER_DESIGN_KERNELS(GLARVEX_DECLARE_KERNEL)
