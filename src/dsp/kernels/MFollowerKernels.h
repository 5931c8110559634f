#pragma once
// Level follower kernels: the vector passes of a follower's block around its serial
// attack/release loop.
//
// Call every kernel through its pointer (MFollower_LogLevels_FloatPtr(...)).
// [any-thread, lock-free] Pure functions of their arguments; no allocation, no lock. A count
// of 0 or less writes nothing; dst may be src, other overlaps are not supported.
#include "dsp/kernels/MKernelDispatch.h"

#define GLARVEX_MFOLLOWER_KERNELS(X)                                                                 \
  /* dst = ln(src + 1e-15f), the sum rounded to float first. Default: the platform's 4-wide      \
     logarithm (vvlogf), as the follower took it before; AVX2: 8 at a time through MVecLog, the  \
     last count mod 8 in one padded pack. The two agree to a few units in the last place; 0     \
     gives ln 1e-15f, negative sums NaN. */                                                     \
  X(MFollower_LogLevels_Float, void, (float* dst, const float* src, int count), (dst, src, count))

GLARVEX_MFOLLOWER_KERNELS(GLARVEX_DECLARE_KERNEL)
