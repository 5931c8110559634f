/*
 * Expands the header's kernel list to define what it declares there.
 */
#include "dsp/kernels/MFilterKernels.h"

GLARVEX_MFILTER_KERNELS(GLARVEX_DEFINE_KERNEL)
