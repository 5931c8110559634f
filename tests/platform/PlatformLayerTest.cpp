/*
 * Checks the services that the platform layer keeps for the whole process: the absolute clock, the
 * alert hook, thread ports and the folders the tests run in. The clock source, the hook and the
 * system root are global settings, so a test that replaces one puts it back before it ends.
 * Otherwise the tests that run later in the same process would inherit it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/appkit/Alert.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "platform/mach/ThreadPort.h"
#include "platform/paths/SystemRoot.h"
#include "support/TestEnvironment.h"

TEST(PlatformClock, CountsSecondsSince2001AndCanBeReplaced) {
  // 2026 is about 26 years after the epoch of the absolute time.
  double now = CFAbsoluteTimeGetCurrent();
  // Leap days are left out, so the bound is 788,400,000 s, a little under the 788,918,400 s that
  // had passed when 2026 began.
  EXPECT_GT(now, 25.0 * 365 * 86400);
  EXPECT_LT(now, 60.0 * 365 * 86400);

  PlatformSetAbsoluteTimeSource([] { return 42.5; });
  EXPECT_EQ(CFAbsoluteTimeGetCurrent(), 42.5);
  EXPECT_EQ(PlatformAbsoluteTimeGetCoarse(), 42.5);
  // Null brings the system clock back, which the next comparison with the earlier reading shows.
  PlatformSetAbsoluteTimeSource(nullptr);
  EXPECT_GE(CFAbsoluteTimeGetCurrent(), now);
  // The coarse clock runs on the same epoch, behind the precise one by at most a tick.
  const double precise = CFAbsoluteTimeGetCurrent();
  const double coarse = PlatformAbsoluteTimeGetCoarse();
  // The coarse value is compared with a precise reading taken after it, so time passing between
  // the calls cannot make it look ahead.
  EXPECT_LE(coarse, CFAbsoluteTimeGetCurrent());
  EXPECT_GT(coarse, precise - 0.1);
}

namespace {
// The hook is a plain function without a user pointer, so it can only record into a global.
std::vector<std::string> gAlerts;
int RecordAlert(const char* caption, const char* text, int buttons) {
  gAlerts.push_back(std::string(caption) + "|" + text);
  return buttons == kPlatformAlertYesNo ? 1 : 0;
}
}  // namespace

TEST(PlatformAlert, HookReceivesTextsAndAnswers) {
  gAlerts.clear();  // what an earlier round recorded
  PlatformAlertHook old = PlatformSetAlertHook(&RecordAlert);
  EXPECT_EQ(PlatformShowAlert("Caption", "Message", kPlatformAlertYesNo), 1);
  // A null caption must reach the hook as an empty string, because RecordAlert builds a
  // std::string from it and that is undefined for null.
  EXPECT_EQ(PlatformShowAlert(nullptr, "Only text", kPlatformAlertOK), 0);
  PlatformSetAlertHook(old);
  ASSERT_EQ(gAlerts.size(), 2u);
  EXPECT_EQ(gAlerts[0], "Caption|Message");
  EXPECT_EQ(gAlerts[1], "|Only text");
  // Without a hook the alert goes to stderr and returns the first button.
  EXPECT_EQ(PlatformShowAlert("c", "t", kPlatformAlertOKCancel), 0);
}

TEST(PlatformThreadPort, NonZeroStableAndDistinctPerThread) {
  mach_port_t mine = PlatformCurrentThreadPort();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(mine, PlatformCurrentThreadPort());
  std::set<mach_port_t> others;
  std::vector<std::thread> threads;
  std::vector<mach_port_t> ports(4);
  // Each thread writes only its own element, so no lock is needed, and the vector is read after
  // all have joined. One thread may end before the next starts, yet four different ports are still
  // expected.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&ports, i] { ports[i] = PlatformCurrentThreadPort(); });
  for (auto& t : threads) t.join();
  others.insert(ports.begin(), ports.end());
  EXPECT_EQ(others.size(), 4u);
  EXPECT_EQ(others.count(mine), 0u);
}

TEST(PlatformSandbox, HomeAndSystemRootPointIntoTheTemporaryFolder) {
  const std::string& sandbox = glarvex_test::SandboxFolder();
  ASSERT_FALSE(sandbox.empty());
  EXPECT_EQ(std::string(std::getenv("HOME")), sandbox + "/home");
  EXPECT_EQ(std::string(PlatformSystemRoot()), sandbox + "/root");

  // Trailing slashes are cut off, so paths can be appended with a single "/".
  PlatformSetSystemRoot("/tmp/x///");
  EXPECT_STREQ(PlatformSystemRoot(), "/tmp/x");
  PlatformSetSystemRoot((sandbox + "/root").c_str());
}
