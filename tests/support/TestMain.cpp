#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
  glarvex_test::EnterSandbox();
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  glarvex_test::LeaveSandbox();
  return result;
}
