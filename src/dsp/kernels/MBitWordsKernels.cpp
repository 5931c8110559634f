#include "dsp/kernels/MBitWordsKernels.h"

GLARVEX_MBITWORDS_KERNELS(GLARVEX_DEFINE_KERNEL)
