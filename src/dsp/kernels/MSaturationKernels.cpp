/*
 * Applies the define macro to each selector in the saturation kernel list.
 */
#include "dsp/kernels/MSaturationKernels.h"

GLARVEX_MSATURATION_KERNELS(GLARVEX_DEFINE_KERNEL)
