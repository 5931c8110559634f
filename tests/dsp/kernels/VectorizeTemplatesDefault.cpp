// The loop templates in the Default build's flavour.
#define GLARVEX_KERNEL_VARIANT_Default 1
#define VECTORIZE_CHECK_NAME VectorizeTemplateFailures_Default
#include "VectorizeTemplatesChecks.inc"
