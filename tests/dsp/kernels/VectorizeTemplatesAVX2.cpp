// The loop templates in the AVX2 build's flavour (compiled with the AVX2 kernel flags).
#define GLARVEX_KERNEL_VARIANT_AVX2 1
#define VECTORIZE_CHECK_NAME VectorizeTemplateFailures_AVX2
#include "VectorizeTemplatesChecks.inc"
