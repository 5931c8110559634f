// Its own binary: the folder table reads HOME once per process, so HOME is set here before
// anything asks for a folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "IoTestSupport.h"
#include "io/MFile.h"
#include "platform/paths/SystemRoot.h"
#include "support/TestEnvironment.h"

namespace {
using SP = MFile::SystemPath;
std::string Home() { return glarvex_test::SandboxFolder() + "/h"; }
}  // namespace

TEST(SystemPath, FoldersUnderHomeAndTheSystemRoot) {
  setenv("HOME", Home().c_str(), 1);
  const std::string root = PlatformSystemRoot();
  struct Case {
    SP::Enum which;
    std::string path;
  } cases[] = {
      {SP::Home, Home()},
      {SP::Documents, Home() + "/Documents"},
      {SP::UserData, Home() + "/Library/Application Support/Ferndusk"},
      {SP::UserMenu, Home() + "/Library/Application Support/Ferndusk/Menu"},
      {SP::Desktop, Home() + "/Desktop"},
      {SP::Logs, Home() + "/Desktop/Logs"},
      {SP::GlobalData, root + "/Library/Application Support/Ferndusk"},
      {SP::Temporary, root + "/Library/Application Support/Ferndusk/tmp"},
      {SP::CompanyLib, root + "/Library/Application Support/Ferndusk/LIB"},
      {SP::SharedDocuments, root + "/Users/Shared/Documents"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Ascii(SP::Get(c.which)), c.path) << c.which;
    EXPECT_TRUE(MFile::IsDirectory(SP::Get(c.which))) << "created on first use: " << c.path;
  }
  const SP::Enum pairs[][2] = {{SP::GlobalMenu, SP::GlobalMenu2}, {SP::UserMenu, SP::UserMenu2},
                               {SP::Desktop2, SP::Desktop}, {SP::CompanyLib, SP::CompanyLib2}};
  for (auto& pair : pairs) EXPECT_EQ(Ascii(SP::Get(pair[0])), Ascii(SP::Get(pair[1])));
}

TEST(SystemPath, HomeIsReadOnlyOnce) {
  setenv("HOME", Home().c_str(), 1);  // as the other test reads it, whichever runs first
  SP::Get(SP::Home);
  setenv("HOME", "/elsewhere", 1);
  EXPECT_EQ(Ascii(SP::Get(SP::Documents)), Home() + "/Documents");
  setenv("HOME", Home().c_str(), 1);
}
