/*
 * Expands the header's kernel list with GLARVEX_DEFINE_KERNEL, once per listed kernel.
 */
#include "dsp/kernels/MFilterDesignKernels.h"

GLARVEX_MFILTER_DESIGN_KERNELS(GLARVEX_DEFINE_KERNEL)
