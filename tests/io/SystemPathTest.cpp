// Its own binary: the folder table reads HOME, the XDG variables and user-dirs.dirs once per
// process, so they are set here before anything asks for a folder. (The folders without
// the XDG variables: tests/platform/FoldersTest.cpp, and every other binary's sandbox.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "io/MFile.h"
#include "platform/paths/SystemRoot.h"
#include "support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;
using SP = MFile::SystemPath;

std::string Base() { return glarvex_test::SandboxFolder(); }
std::string Home() { return Base() + "/h"; }

// Sorted because the iterator's order is unspecified, and two listings are compared as a whole.
// Files are listed as well as folders, so a stray file would show too.
std::vector<std::string> Listing() {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(Base())) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Points HOME and the XDG variables into the sandbox before the table is filled; the
// variables are left set, as a desktop session leaves them.
class XdgSession : public ::testing::Environment {
 public:
  // The framework calls this before the first test runs, which is early enough for a table that is
  // filled on first use.
  void SetUp() override {
    fs::create_directories(Home());
    setenv("HOME", Home().c_str(), 1);
    setenv("XDG_DATA_HOME", (Base() + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (Base() + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (Base() + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Base() + "/config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (Base() + "/share-a:" + Base() + "/share-b").c_str(), 1);
    fs::create_directories(Base() + "/config");
    // The folder share-a is not created, and just share-b holds a Ferndusk folder. The expected
    // global paths therefore lie in the second entry of XDG_DATA_DIRS, which shows that the search
    // goes past an entry without the folder.
    fs::create_directories(Base() + "/share-b/Ferndusk");
    // The text $HOME goes into the file literally; whoever reads the file has to expand it, so
    // that "$HOME/Desk" is answered as Home() + "/Desk". The temporary stream closes the file at
    // the end of the statement.
    std::ofstream(Base() + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n"
                                                        "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                                        "XDG_DOWNLOAD_DIR=\"$HOME/Down\"\n"
                                                        "XDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
                                                        "XDG_PICTURES_DIR=\"$HOME/Pics\"\n"
                                                        "XDG_VIDEOS_DIR=\"$HOME/Films\"\n";
  }
};
// The variable exists so that the registration runs during static initialisation, ahead of the
// tests. The framework takes ownership of the object, which must not be deleted here.
const ::testing::Environment* const g_Session = ::testing::AddGlobalTestEnvironment(new XdgSession);

}  // namespace

TEST(SystemPath, EachFolderAnswersFromTheXdgVariablesAndCreatesNothing) {
  const std::string root = PlatformSystemRoot();
  // Taken before the first query, so the comparison at the end holds whatever other tests have
  // left in the sandbox.
  const std::vector<std::string> before = Listing();
  struct Case {
    SP::Enum which;
    std::string path;
  } cases[] = {
      {SP::GlobalData, Base() + "/share-b/Ferndusk"},
      {SP::UserData, Base() + "/data/Ferndusk"},
      {SP::Home, Home()},
      {SP::SharedDocuments, Base() + "/share-b"},
      {SP::Documents, Home() + "/Docs"},
      {SP::Applications, root + "/usr/share/applications"},
      {SP::SystemLibrary, root + "/usr/lib"},
      {SP::GlobalMenu, Base() + "/share-b/Ferndusk/Menu"},
      {SP::UserMenu, Base() + "/data/Ferndusk/Menu"},
      {SP::Desktop, Home() + "/Desk"},
      {SP::CompanyLib, Base() + "/share-b/Ferndusk/LIB"},
      {SP::Fonts, root + "/usr/share/fonts"},
      {SP::Downloads, Home() + "/Down"},
      {SP::Music, Home() + "/Tunes"},
      {SP::Movies, Home() + "/Films"},
      {SP::Pictures, Home() + "/Pics"},
      {SP::Temporary, Base() + "/cache/Ferndusk/tmp"},
      {SP::Logs, Base() + "/state/Ferndusk/logs"},
  };
  for (const Case& c : cases) EXPECT_EQ(Ascii(SP::Get(c.which)), c.path) << c.which;
  // Each pair holds two names for one folder, which must give the same path.
  const SP::Enum pairs[][2] = {{SP::GlobalMenu, SP::GlobalMenu2}, {SP::UserMenu, SP::UserMenu2},
                               {SP::Desktop2, SP::Desktop}, {SP::CompanyLib, SP::CompanyLib2}};
  for (auto& pair : pairs) EXPECT_EQ(Ascii(SP::Get(pair[0])), Ascii(SP::Get(pair[1])));
  MStringList fonts;
  SP::GetFontFolders(fonts);
  // Stops the test on a wrong count, since the next line reads the third entry.
  ASSERT_EQ(fonts.GetCount(), 4);
  EXPECT_EQ(Ascii(fonts[2]), Base() + "/data/fonts");
  EXPECT_EQ(Listing(), before) << "a query alone creates no folder";
}

TEST(SystemPath, TheEnvironmentIsReadOnlyOnce) {
  // As the other tests read them, whichever runs first.
  setenv("HOME", Home().c_str(), 1);
  setenv("XDG_DATA_HOME", (Base() + "/data").c_str(), 1);
  // The answer is not needed: the call makes sure the table is filled before the variables change,
  // also when this test runs first or alone.
  SP::Get(SP::Home);
  setenv("HOME", "/elsewhere", 1);
  setenv("XDG_DATA_HOME", "/elsewhere/data", 1);
  // Both variables point to /elsewhere by now, so an answer from the sandbox can only come from
  // the stored table.
  EXPECT_EQ(Ascii(SP::Get(SP::Documents)), Home() + "/Docs");
  EXPECT_EQ(Ascii(SP::Get(SP::UserData)), Base() + "/data/Ferndusk");
  // Puts the sandbox back for code that reads the variables directly.
  setenv("HOME", Home().c_str(), 1);
  setenv("XDG_DATA_HOME", (Base() + "/data").c_str(), 1);
}

TEST(SystemPath, WritersMakeTheFoldersTheyWriteInto) {
  const std::string logs = Base() + "/state/Ferndusk/logs";
  // Removed first, so that finding the folder afterwards proves that GetLogPath made it.
  fs::remove_all(Base() + "/state");
  EXPECT_EQ(Ascii(MFile::GetLogPath(MStringT<60>("run.log"))), logs + "/run.log");
  EXPECT_TRUE(fs::is_directory(logs));

  fs::remove_all(Base() + "/cache");
  const std::string temporary = Ascii(MFile::GetTemporaryFileName(1, MStringT<60>(".wav")));
  // The extension is joined to the path of the temporary folder itself, so the file lies beside
  // "tmp" and not inside it.
  EXPECT_EQ(temporary, Base() + "/cache/Ferndusk/tmp.wav");
  EXPECT_TRUE(fs::is_regular_file(temporary)) << "reserved in the company's cache folder";
  fs::remove_all(Base() + "/cache");

  // A logs folder that cannot be made is reported to the writer.
  fs::remove_all(Base() + "/state");
  // A regular file takes the place of the folder, so nothing can be created below it.
  std::ofstream(Base() + "/state") << "a file where the folder belongs";
  EXPECT_THROW(MFile::GetLogPath(MStringT<60>("run.log")), MException);
  // Frees the path again for tests that need the real folder.
  fs::remove(Base() + "/state");
}
