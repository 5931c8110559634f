#include "dsp/kernels/MEnvelopeKernels.h"

GLARVEX_MENVELOPE_KERNELS(GLARVEX_DEFINE_KERNEL)
