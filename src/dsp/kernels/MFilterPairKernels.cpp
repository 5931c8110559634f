#include "dsp/kernels/MFilterPairKernels.h"

GLARVEX_MFILTER_PAIR_KERNELS(GLARVEX_DEFINE_KERNEL)
