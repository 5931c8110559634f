#pragma once
// Harmonic generator kernels: the Chebyshev sum of MHarmonicGenerator<5> in one pass.
//
// Call every kernel through its pointer (MHarmonics_Chebyshev_FloatPtr(...)).
// [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock. A count
// of 0 or less writes nothing; an order outside 2..5 leaves the samples alone.
#include "dsp/kernels/MKernelDispatch.h"

#define GLARVEX_MHARMONIC_KERNELS(X)                                                               \
  /* In place, per sample s with x = s·gain, c = x held to −1 .. 1 (min then max, as            \
     MArray_Limit_Float), t = 2c: y = x·w[0]; U = t·c (2c², which is T2 + 1); y += U·w[1];      \
     T2 = U − 1, T1 = c; for k = 3 .. order T(k) = t·T(k−1) − T(k−2), odd k y += T(k)·w[k−1],    \
     even k y += w[k−1]·(T(k) − 1). The products added with y += P·w are fused in the AVX2     \
     variants (as MArray_MultiplyAdd_Float there), every other step rounds alone: each         \
     variant gives, bit for bit, what the generator's former passes over the array kernels   \
     of its level gave. */                                                                    \
  X(MHarmonics_Chebyshev_Float, void, (float* samples, int count, int order, float gain, const float* weights), \
    (samples, count, order, gain, weights))

GLARVEX_MHARMONIC_KERNELS(GLARVEX_DECLARE_KERNEL)
