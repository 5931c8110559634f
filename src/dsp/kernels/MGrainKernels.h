#pragma once
// Grain kernels: vector forms of the granular players' resampling loops that give the loops'
// very bits in every variant (the loops' sound was fixed before they were vectorised).
//
// Call every kernel through its pointer (MGrain_StretchCatmullRom_FloatPtr(...)). Common rules:
// - [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock.
// - A count of 0 or less reads and writes nothing.
// - Places are formed in double, everything after them in float; every product and sum
//   rounds on its own (nothing is fused).
#include "dsp/kernels/MKernelDispatch.h"

// X(name, return type, (parameters), (arguments)) for every kernel of the family.
#define GLARVEX_MGRAIN_KERNELS(X)                                                                      \
  /* For i = 0 .. count − 1: t = (first + i)·step, k = trunc(t), d = float(t − k), and dst[i] the    */ \
  /* Catmull-Rom spline through a = src[max(k − 1, 0)], b = src[k], c = src[k + 1] and             */ \
  /* e = src[min(k + 2, length − 1)] at d: ((c3·d + c2)·d + c1)·d + b with c1 = 0.5·(c − a),        */ \
  /* c2 = a − 2.5·b + 2·c − 0.5·e and c3 = 0.5·(3·(b − c) + e − a), summed left to right. first     */ \
  /* and step must be 0 or more and every t below length − 1 (src holds length samples, at least  */ \
  /* 2). dst must not overlap src.                                                                  */ \
  X(MGrain_StretchCatmullRom_Float, void,                                                              \
    (float* dst, const float* src, int length, int first, int count, double step),                     \
    (dst, src, length, first, count, step))                                                            \
  /* For i = 0 .. count − 1: t = (first + i)·step, k = trunc(t), d = float(t − k), and dst[i] =     */ \
  /* src[k] + (src[k + 1] − src[k])·d. first and step must be 0 or more and src must hold sample   */ \
  /* trunc(t) + 1 of the last t. dst must not overlap src.                                         */ \
  X(MGrain_ReadLinearSteps_Float, void, (float* dst, const float* src, int first, int count, double step), \
    (dst, src, first, count, step))                                                                   \
  /* For i = 0 .. count − 1: r = float(start + i·step) and row0[i] = r·row0[i], row1[i] =          */ \
  /* r·row1[i] unless row1 is null (one row): the cross-fade ramps of both channels of a grain     */ \
  /* in place, each ramp formed once for both (MArray_MultiplyIncreasing_Float's bits on each     */ \
  /* row). The rows must not overlap.                                                              */ \
  X(MGrain_FadeRows_Float, void, (float* row0, float* row1, int count, double start, double step),     \
    (row0, row1, count, start, step))

GLARVEX_MGRAIN_KERNELS(GLARVEX_DECLARE_KERNEL)
