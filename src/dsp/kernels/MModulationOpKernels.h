#pragma once
// Modulation operation kernels: fold one modulation item into a block of per-sample
// modulation values. The destination holds the values of the items before; x below is
// destination[i] before the call. The depth is the fraction of the way from x towards the
// operator's result (1 the result, 0 leaves x, negative moves away); nothing is clamped.
//
// Call every kernel through its pointer (MModulationOp_Max_FloatPtr(dst, count, value, depth)).
// - [audio-thread, lock-free] Pure functions of their arguments; no allocation, no lock.
// - A count of 0 or less changes nothing. The source may be the destination itself; other
//   overlaps are not supported.
// - All arithmetic in float. The AVX2 variants fuse where the formulas say "fused", so the
//   last bit may differ from the Default variant.
// - NaN: a NaN value never wins the constant maximum or minimum (every x stays). A NaN
//   source element leaves x in the Default Var_Max and Var_Min and gives NaN in the AVX2
//   ones. A NaN x gives NaN everywhere.
// The caller's multiply operator with a constant source scales the buffer itself.
#include "dsp/kernels/MKernelDispatch.h"

// X(name, return type, (parameters), (arguments)) for every modulation operation kernel.
#define GLARVEX_MMODULATIONOP_KERNELS(X)                                                                  \
  /* x + p with p = depth·value rounded once per call; identical in all variants */                    \
  X(MModulationOp_Add_Float, void, (float* dst, int count, float value, float depth),                   \
    (dst, count, value, depth))                                                                         \
  /* x − p with p = depth·value rounded once per call */                                               \
  X(MModulationOp_Sub_Float, void, (float* dst, int count, float value, float depth),                   \
    (dst, count, value, depth))                                                                         \
  /* c = value when value > x, else x; (c − x)·depth + x, fused */                                     \
  X(MModulationOp_Max_Float, void, (float* dst, int count, float value, float depth),                   \
    (dst, count, value, depth))                                                                         \
  /* c = value when value < x, else x; (c − x)·depth + x, fused */                                     \
  X(MModulationOp_Min_Float, void, (float* dst, int count, float value, float depth),                   \
    (dst, count, value, depth))                                                                         \
  /* x + (s·x − x)·depth; Default ((s·x − x)·depth) + x, AVX2 x − depth·(x − s·x), both fused */      \
  X(MModulationOp_Var_Mul_Float, void, (float* dst, const float* src, int count, float depth),          \
    (dst, src, count, depth))                                                                           \
  /* x + s·depth, fused */                                                                             \
  X(MModulationOp_Var_Add_Float, void, (float* dst, const float* src, int count, float depth),          \
    (dst, src, count, depth))                                                                           \
  /* x − s·depth, fused */                                                                             \
  X(MModulationOp_Var_Sub_Float, void, (float* dst, const float* src, int count, float depth),          \
    (dst, src, count, depth))                                                                           \
  /* c = max(s, x) (Default: s when s > x, else x; AVX2: x when x > s, else s); (c − x)·depth + x,  \
     fused */                                                                                          \
  X(MModulationOp_Var_Max_Float, void, (float* dst, const float* src, int count, float depth),          \
    (dst, src, count, depth))                                                                           \
  /* c = min(s, x), the candidate chosen as for Var_Max; (c − x)·depth + x, fused */                   \
  X(MModulationOp_Var_Min_Float, void, (float* dst, const float* src, int count, float depth),          \
    (dst, src, count, depth))

GLARVEX_MMODULATIONOP_KERNELS(GLARVEX_DECLARE_KERNEL)
