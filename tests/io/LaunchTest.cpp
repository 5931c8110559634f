/*
 * Checks which program, arguments and folder MFile's launch functions pass to the platform. The
 * fixture puts Record in place as the launch hook, so that requests land in gLaunches and gResult
 * decides whether a launch seems to succeed; TearDown puts the earlier hook back. Tests that need
 * a real process first set the hook to null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "io/MFile.h"
#include "platform/launch/Launch.h"
#include "support/TestEnvironment.h"

namespace {
using Text = MStringT<60>;

struct Recorded {
  std::string program;
  std::vector<std::string> arguments;
  std::string folder;
  int wait;
};
std::vector<Recorded> gLaunches;
int gResult = 0;

int Record(const PlatformLaunchRequest& request, int* status) {
  Recorded r{request.program, {}, request.workingFolder ? request.workingFolder : "", request.wait};
  // The argument list ends with a null pointer. Strings are copied, so a record does not depend on
  // the request once the call is over.
  for (const char* const* a = request.arguments; *a; ++a) r.arguments.push_back(*a);
  gLaunches.push_back(r);
  *status = 0;
  return gResult;
}

// Every test here records instead of launching; the ones that start real programs pass
// through to the real start explicitly.
class Launching : public testing::Test {
 protected:
  void SetUp() override {
    gLaunches.clear();
    gResult = 0;
    m_Previous = PlatformSetLaunchHook(Record);
  }
  void TearDown() override { PlatformSetLaunchHook(m_Previous); }
  PlatformLaunchHook m_Previous;
};
}  // namespace

TEST_F(Launching, ProgramExitStatusComesBackWhenWaiting) {
  PlatformSetLaunchHook(nullptr);
  MStringList arguments;
  arguments.Add(Text("-c"));
  arguments.Add(Text("exit 3"));
  int status = MFile::ExecuteFile("sh", &arguments, "", 1);
  // The status comes in the form of the POSIX wait functions, with the exit code in the second
  // byte: exit 3 gives 0x0300, and (0x0300 >> 8) & 0xFF is 3.
  EXPECT_EQ((status >> 8) & 0xFF, 3);
  EXPECT_EQ(MFile::ExecuteFile("sh", &arguments, "", 0), 0);
}

TEST_F(Launching, ArgumentsReachTheProgramUnchangedAndInItsFolder) {
  PlatformSetLaunchHook(nullptr);
  const std::string folder = glarvex_test::SandboxFolder();
  MStringList arguments;
  arguments.Add(Text("-c"));
  // A shell only as the program under test: the argument with blanks and quotes must come
  // through as one argument, and the working folder must be the one asked for.
  arguments.Add(Text("test \"$1\" = \"a b'\\\"c\" && test \"$(pwd)\" = \"$2\""));
  // After "-c" and the script, sh takes the next argument as $0, so this one is a filler that
  // makes the quoted text $1 and the folder $2.
  arguments.Add(Text("sh"));
  arguments.Add(Text("a b'\"c"));
  arguments.Add(Copied(folder));
  EXPECT_EQ(MFile::ExecuteFile("sh", &arguments, Copied(folder), 1), 0);
}

TEST_F(Launching, UnknownProgramIsReportedEvenWithoutWaiting) {
  PlatformSetLaunchHook(nullptr);
  for (char wait : {1, 0})
    ExpectThrows([&] { MFile::ExecuteFile("glarvex-no-such-program", nullptr, "", wait); },
                 "Could not execute file \"glarvex-no-such-program\".", 0);
}

TEST_F(Launching, FolderOpensWithTheDefaultHandler) {
  const std::string folder = glarvex_test::SandboxFolder();
  MStringList arguments;
  arguments.Add(Text("ignored"));
  EXPECT_EQ(MFile::ExecuteFile(Copied(folder), &arguments, "/", 1), 0);
  ASSERT_EQ(gLaunches.size(), 1u);
  EXPECT_EQ(gLaunches[0].program, "xdg-open");
  // The caller's own argument does not reach the opener; entry 0 is the program name, so the
  // folder is entry 1.
  EXPECT_EQ(gLaunches[0].arguments, (std::vector<std::string>{"xdg-open", folder}));
  gResult = 2;  // the opener cannot be started
  ExpectThrows([&] { MFile::ExecuteFile(Copied(folder), nullptr, "", 0); },
               "Could not execute file \"" + folder + "\".", 0);
}

TEST_F(Launching, WebAddressesAndLocalPaths) {
  MFile::ExecuteWWW("");
  EXPECT_TRUE(gLaunches.empty());
  MFile::ExecuteWWW("https://example.org/a?b=c");
  MFile::ExecuteWWW("/Users/x/manual.pdf");
  gResult = 2;
  MFile::ExecuteWWW("https://example.org/");  // failures are silent
  // The empty address launches nothing, while the failed launch is still recorded: three out of
  // four calls.
  ASSERT_EQ(gLaunches.size(), 3u);
  EXPECT_EQ(gLaunches[0].arguments[1], "https://example.org/a?b=c");
  EXPECT_EQ(gLaunches[1].arguments[1], "file:///Users/x/manual.pdf");
  EXPECT_EQ(gLaunches[0].wait, 0);
}

TEST_F(Launching, MailAddressIsPercentEncodedWithoutABlank) {
  MFile::ExecuteMail("support@example.org", "");
  MFile::ExecuteMail("a b@x.org?cc=evil@x.org", "Hi & bye?");
  ASSERT_EQ(gLaunches.size(), 2u);
  EXPECT_EQ(gLaunches[0].arguments[1], "mailto:support@example.org");
  // "?" and "=" inside the address become %3F and %3D, so they cannot start further mail fields;
  // the one bare "?" introduces the subject, which is left out when empty.
  EXPECT_EQ(gLaunches[1].arguments[1], "mailto:a%20b@x.org%3Fcc%3Devil@x.org?subject=Hi%20%26%20bye%3F");
}

TEST_F(Launching, BrowserGetsThePathAsOneArgument) {
  MFile::ExecuteBrowser("/tmp/a folder/with 'quotes'");
  ASSERT_EQ(gLaunches.size(), 1u);
  EXPECT_EQ(gLaunches[0].arguments, (std::vector<std::string>{"xdg-open", "/tmp/a folder/with 'quotes'"}));
}
