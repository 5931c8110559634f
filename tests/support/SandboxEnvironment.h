#pragma once
// For the test binaries without the shared test main (the race copies, the teardown host):
// the engine's configuration reads stay inside a sandbox when such a binary runs on its own.
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

namespace glarvex_test {

class SandboxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { EnterSandbox(); }
  void TearDown() override { LeaveSandbox(); }
};

// Registered once in a binary, however many of its files include this.
inline const ::testing::Environment* const g_SandboxEnvironment =
    ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

}  // namespace glarvex_test
