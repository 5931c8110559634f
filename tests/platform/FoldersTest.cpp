// The Linux folders worked out from HOME, the XDG variables, user-dirs.dirs and the system
// root, each given here rather than read from the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths/Folders.h"
#include "support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

// A fresh folder of the sandbox for one test, removed afterwards.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_Base = glarvex_test::SandboxFolder() + "/folders-" + info->name();
    fs::remove_all(m_Base);
    fs::create_directories(m_Base + "/home");
    fs::create_directories(m_Base + "/root");
    m_Environment.home = m_Base + "/home";
    m_Environment.systemRoot = m_Base + "/root";
  }
  void TearDown() override { fs::remove_all(m_Base); }

  // Every file and folder below m_Base, relative to it.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(m_Base))
      names.push_back(fs::relative(entry.path(), m_Base).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string m_Base;
  PlatformEnvironment m_Environment;
};

TEST_F(Folders, WithoutXdgVariablesEverythingFollowsHomeAndTheSystemRoot) {
  const std::string home = m_Environment.home, root = m_Environment.systemRoot;
  const std::vector<std::string> before = Listing();
  const PlatformFolders folders = PlatformFindFolders(m_Environment, "Ferndusk");
  const std::pair<std::string, std::string> cases[] = {
      {folders.home, home},
      {folders.userData, home + "/.local/share/Ferndusk"},
      {folders.state, home + "/.local/state/Ferndusk"},
      {folders.cache, home + "/.cache/Ferndusk"},
      {folders.globalData, root + "/usr/local/share/Ferndusk"},
      {folders.sharedData, root + "/usr/local/share"},
      {folders.documents, home},
      {folders.desktop, home},
      {folders.downloads, home},
      {folders.music, home},
      {folders.pictures, home},
      {folders.videos, home},
      {folders.applications, root + "/usr/share/applications"},
      {folders.systemLibrary, root + "/usr/lib"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
  EXPECT_EQ(folders.fonts, (std::vector<std::string>{root + "/usr/share/fonts", root + "/usr/local/share/fonts",
                                                      home + "/.local/share/fonts", home + "/.fonts"}));
  EXPECT_EQ(Listing(), before) << "working the folders out creates nothing";
}

TEST_F(Folders, XdgVariablesAndUserDirsNameTheFolders) {
  const std::string home = m_Environment.home, root = m_Environment.systemRoot;
  m_Environment.dataHome = m_Base + "/data";
  m_Environment.stateHome = m_Base + "/state";
  m_Environment.cacheHome = m_Base + "/cache";
  m_Environment.configHome = m_Base + "/config";
  m_Environment.dataDirs = m_Base + "/sys1/:relative/dir::" + m_Base + "/sys2";
  Write(m_Base + "/config/user-dirs.dirs",
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"/\"\n"
        "XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n"
        "  XDG_MUSIC_DIR = \"$HOME/Musik\"\n"
        "XDG_PICTURES_DIR=\"$HOME\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
        "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  // The company's folder is in the second system folder only: that one is taken.
  fs::create_directories(m_Base + "/sys2/Ferndusk");
  const std::vector<std::string> before = Listing();
  const PlatformFolders folders = PlatformFindFolders(m_Environment, "Ferndusk");
  const std::pair<std::string, std::string> cases[] = {
      {folders.userData, m_Base + "/data/Ferndusk"},
      {folders.state, m_Base + "/state/Ferndusk"},
      {folders.cache, m_Base + "/cache/Ferndusk"},
      {folders.globalData, m_Base + "/sys2/Ferndusk"},
      {folders.sharedData, m_Base + "/sys2"},
      {folders.desktop, home + "/Schreibtisch"},
      {folders.documents, home + "/My \"Docs\""},
      {folders.downloads, "/srv/incoming"},
      {folders.music, home + "/Musik"},
      {folders.pictures, home},
      {folders.videos, home + "/Filme"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
  EXPECT_EQ(folders.fonts[2], m_Base + "/data/fonts");
  EXPECT_EQ(folders.fonts[0], root + "/usr/share/fonts") << "the system's fonts stay where Debian keeps them";
  EXPECT_EQ(Listing(), before);

  // Without the company's folder anywhere, the first usable system folder is named.
  fs::remove_all(m_Base + "/sys2/Ferndusk");
  EXPECT_EQ(PlatformFindFolders(m_Environment, "Ferndusk").globalData, m_Base + "/sys1/Ferndusk");
}

TEST_F(Folders, RelativeOrEmptyVariablesAreIgnored) {
  setenv("XDG_DATA_HOME", "relative/data", 1);
  setenv("XDG_STATE_HOME", "", 1);
  setenv("XDG_CONFIG_HOME", (m_Base + "/config///").c_str(), 1);
  const PlatformEnvironment read = PlatformReadEnvironment();
  glarvex_test::ClearFolderVariables();
  EXPECT_EQ(read.dataHome, "");
  EXPECT_EQ(read.stateHome, "");
  EXPECT_EQ(read.configHome, m_Base + "/config");
  m_Environment.dataDirs = "relative:also/relative";
  EXPECT_EQ(PlatformFindFolders(m_Environment, "Ferndusk").globalData,
            m_Environment.systemRoot + "/usr/local/share/Ferndusk");
}

TEST(UserDirs, OnlyTheConventionsOwnLinesNameAFolder) {
  const std::string home = "/home/u";
  const struct {
    const char* text;
    const char* folder;
  } cases[] = {
      {"XDG_MUSIC_DIR=\"$HOME/Music\"", "/home/u/Music"},
      {"XDG_MUSIC_DIR=\"/mnt/music/\"", "/mnt/music"},
      {"XDG_MUSIC_DIR=\"$HOME/\"", "/home/u"},
      {"XDG_MUSIC_DIR=\"$HOME/a\\\\b\"", "/home/u/a\\b"},
      {"XDG_MUSIC_DIR=\"$HOME/$(rm -rf ~)\"", "/home/u/$(rm -rf ~)"},  // data, never run
      {"XDG_MUSIC_DIR=\"$HOMEWORK/x\"", ""},
      {"XDG_MUSIC_DIR=\"Music\"", ""},
      {"XDG_MUSIC_DIR=$HOME/Music", ""},
      {"XDG_MUSIC_DIR=\"$HOME/Music", ""},
      {"# XDG_MUSIC_DIR=\"$HOME/Music\"", ""},
      {"XDG_MUSIC_DIRS=\"$HOME/Music\"", ""},
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"", ""},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_MUSIC_DIR=\"bad\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PlatformUserDirFromText(c.text, "MUSIC", home), c.folder) << c.text;
}

// ---- The move from the old place ---------------------------------------------------------------

TEST_F(Folders, AnOldUserFolderMovesOnceAndTakesNothingElse) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  EXPECT_EQ(old, home + "/Library/Application Support/Ferndusk");
  EXPECT_EQ(PlatformOldUserData("", "Ferndusk"), "") << "without HOME that would be the system's folder";
  Write(old + "/Glarvex.presets", "database");
  Write(old + "/Glarvex/GlobalConfiguration.xml", "settings");
  const std::string target = home + "/.local/share/Ferndusk";

  EXPECT_EQ(PlatformSettleUserData(old, target), target);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"home", "home/.local", "home/.local/share", "home/.local/share/Ferndusk",
                                                 "home/.local/share/Ferndusk/Glarvex",
                                                 "home/.local/share/Ferndusk/Glarvex.presets",
                                                 "home/.local/share/Ferndusk/Glarvex/GlobalConfiguration.xml", "root"}))
      << "the emptied Library folders go too";

  // Once moved, a folder that appears at the old place again is left alone.
  Write(old + "/Other.presets", "later");
  EXPECT_EQ(PlatformSettleUserData(old, target), target);
  EXPECT_TRUE(fs::exists(old + "/Other.presets"));
  EXPECT_FALSE(fs::exists(target + "/Other.presets"));
}

TEST_F(Folders, LibraryFoldersHoldingMoreStay) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  Write(old + "/a.presets", "a");
  Write(home + "/Library/Mine.txt", "the user's");
  const std::string target = home + "/.local/share/Ferndusk";
  EXPECT_EQ(PlatformSettleUserData(old, target), target);
  EXPECT_TRUE(fs::exists(home + "/Library/Mine.txt"));
  EXPECT_FALSE(fs::exists(home + "/Library/Application Support"));
}

TEST_F(Folders, AFailedMoveReadsTheOldFolderWhereItIs) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  Write(old + "/a.presets", "a");
  // The new folder's parent cannot be made: a file stands in its way.
  Write(home + "/.local", "not a folder");
  EXPECT_EQ(PlatformSettleUserData(old, home + "/.local/share/Ferndusk"), old);
  EXPECT_TRUE(fs::exists(old + "/a.presets"));
  EXPECT_FALSE(PlatformSettleUserData(home + "/missing", home + "/new").empty());
  EXPECT_FALSE(fs::exists(home + "/new")) << "nothing to move, nothing made";
}

}  // namespace
