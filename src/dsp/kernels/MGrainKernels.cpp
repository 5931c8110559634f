/*
 * Expands the grain kernel list with GLARVEX_DEFINE_KERNEL, matching the header's declarations.
 */
#include "dsp/kernels/MGrainKernels.h"

GLARVEX_MGRAIN_KERNELS(GLARVEX_DEFINE_KERNEL)
