/*
 * Applies GLARVEX_DEFINE_KERNEL to each kernel of the exact family's list.
 */
#include "dsp/kernels/MArrayExactKernels.h"

GLARVEX_MARRAY_EXACT_KERNELS(GLARVEX_DEFINE_KERNEL)
