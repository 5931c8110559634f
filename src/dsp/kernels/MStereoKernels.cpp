/*
 * Applies GLARVEX_DEFINE_KERNEL to the header's kernel list, so a new entry there needs no edit
 * here.
 */
#include "dsp/kernels/MStereoKernels.h"

GLARVEX_MSTEREO_KERNELS(GLARVEX_DEFINE_KERNEL)
