#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/cpu/CpuLevel.h"
#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
  glarvex_test::EnterSandbox();
  // GLARVEX_TEST_INSTRUCTION_SET=<level 0..9> runs the binary as on a processor of that level:
  // every kernel pointer binds the variant of the level (7 and below: the plain one).
  if (const char* level = std::getenv("GLARVEX_TEST_INSTRUCTION_SET"); level && *level)
    PlatformForceInstructionSet(std::atoi(level));
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  glarvex_test::LeaveSandbox();
  return result;
}
