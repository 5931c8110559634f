/*
 * Expands the header's kernel list a second time, so definitions and declarations share
 * signatures.
 */
#include "dsp/kernels/MModulationOpKernels.h"

GLARVEX_MMODULATIONOP_KERNELS(GLARVEX_DEFINE_KERNEL)
