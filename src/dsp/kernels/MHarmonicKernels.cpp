/*
 * Defines the Chebyshev kernel's pointer and first-call dispatcher, once per program.
 */
#include "dsp/kernels/MHarmonicKernels.h"

GLARVEX_MHARMONIC_KERNELS(GLARVEX_DEFINE_KERNEL)
