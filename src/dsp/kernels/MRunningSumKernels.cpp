/*
 * Expands the kernel list with the defining macro, once per entry.
 */
#include "dsp/kernels/MRunningSumKernels.h"

GLARVEX_RUNNING_SUM_KERNELS(GLARVEX_DEFINE_KERNEL)
