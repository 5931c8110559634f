/*
 * Expands the follower kernel list with GLARVEX_DEFINE_KERNEL, matching the header's declarations.
 */
#include "dsp/kernels/MFollowerKernels.h"

GLARVEX_MFOLLOWER_KERNELS(GLARVEX_DEFINE_KERNEL)
