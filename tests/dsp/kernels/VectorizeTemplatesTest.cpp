#include <gtest/gtest.h>

#include "KernelCrossCheck.h"

int VectorizeTemplateFailures_Default();
int VectorizeTemplateFailures_AVX2();

namespace {

// MVectorize2Sto1 reads the second source at (offset + i) >> shift (shift 2, offset 3:
// element 0 for output 0, element 1 for outputs 1 to 4, ...), every count from -1 to 40
// writes exactly count outputs, and MVectorizeManualto1 hands each block its position.
TEST(VectorizeTemplates, DecimatedSecondSourceAndManualGather) {
  EXPECT_EQ(VectorizeTemplateFailures_Default(), 0);
  if (kernel_test::CanRunAvx2()) {
    EXPECT_EQ(VectorizeTemplateFailures_AVX2(), 0);
  }
}

}  // namespace
