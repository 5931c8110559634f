#pragma once
// Exact kernels: vector forms of plain float loops that give the loops' very bits in every
// variant, for code whose results were fixed before it was vectorised: rows read at
// fractional places by linear interpolation (two rows at the same places in one pass, the
// places computed once for both), a block scaled, a scaled block added, a block clamped and
// its largest magnitude measured in the same pass.
//
// Call every kernel through its pointer (MArray_ReadLinear2_FloatPtr(...)). Common rules:
// - [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock.
// - A count of 0 or less reads and writes nothing.
// - Every product and sum rounds on its own (nothing is fused).
#include "dsp/kernels/MKernelDispatch.h"

// X(name, return type, (parameters), (arguments)) for every kernel of the family.
#define GLARVEX_MARRAY_EXACT_KERNELS(X)                                                                 \
  /* For i = 0 .. count − 1: p = max(min(fractions[i], 1), 0)·scale (a NaN fraction reads at       */   \
  /* scale), k = trunc(p), d = p − k, and dst0[i] = src0[k] + (src0[k + 1] − src0[k])·d; the same  */   \
  /* from src1 into dst1 unless dst1 is null (one row). The rows must hold trunc(scale) + 2        */   \
  /* samples and scale must be 0 or more. dst0 may be fractions itself; no other array may         */   \
  /* overlap another.                                                                              */   \
  X(MArray_ReadLinear2_Float, void,                                                                     \
    (float* dst0, float* dst1, const float* src0, const float* src1, const float* fractions, int count, \
     float scale),                                                                                      \
    (dst0, dst1, src0, src1, fractions, count, scale))                                                  \
  /* dst[i] = src[i]·gain; in place allowed                                                        */   \
  X(MArray_ScaleExact_Float, void, (float* dst, const float* src, int count, float gain),               \
    (dst, src, count, gain))                                                                            \
  /* dst[i] = dst[i] + src[i]·gain, the product rounded before the sum; dst may be src itself      */   \
  X(MArray_AddScaledExact_Float, void, (float* dst, const float* src, int count, float gain),           \
    (dst, src, count, gain))                                                                            \
  /* data[i] = max(min(data[i], high), low) in place (MArray_Limit_Float's bits: a NaN becomes     */   \
  /* high); returns the largest |data[i]| of the clamped block (MArray_MaxAbs_Float's bits on it), */   \
  /* 0 for count <= 0. low and high must not be NaN.                                               */   \
  X(MArray_LimitAndPeak_Float, float, (float* data, int count, float low, float high),                 \
    (data, count, low, high))

GLARVEX_MARRAY_EXACT_KERNELS(GLARVEX_DECLARE_KERNEL)
