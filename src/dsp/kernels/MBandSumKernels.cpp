/*
 * Expands GLARVEX_DEFINE_KERNEL over the band sum list, which holds one kernel.
 */
#include "dsp/kernels/MBandSumKernels.h"

GLARVEX_MBANDSUM_KERNELS(GLARVEX_DEFINE_KERNEL)
