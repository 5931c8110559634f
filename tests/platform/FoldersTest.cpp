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

#include "platform/appkit/SystemLog.h"
#include "platform/paths/Folders.h"
#include "support/TestEnvironment.h"

namespace {
namespace fs = std::filesystem;

std::vector<std::string> gLogged;
void RecordLog(const char* text) { gLogged.push_back(text); }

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
    gLogged.clear();
    m_OldHook = appkit::SetSystemLogHook(RecordLog);
  }
  void TearDown() override {
    appkit::SetSystemLogHook(m_OldHook);
    fs::remove_all(m_Base);
  }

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

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string m_Base;
  PlatformEnvironment m_Environment;
  appkit::SystemLogHook m_OldHook = nullptr;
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

  EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
  EXPECT_EQ(Listing(), (std::vector<std::string>{"home", "home/.local", "home/.local/share", "home/.local/share/Ferndusk",
                                                 "home/.local/share/Ferndusk/Glarvex",
                                                 "home/.local/share/Ferndusk/Glarvex.presets",
                                                 "home/.local/share/Ferndusk/Glarvex/GlobalConfiguration.xml", "root"}))
      << "the emptied Library folders go too";
  EXPECT_TRUE(gLogged.empty());
}

TEST_F(Folders, WhereBothFoldersExistTheNewOneGetsWhatItLacksAndKeepsWhatItHas) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  Write(old + "/Old.presets", "old database");
  Write(old + "/Glarvex/GlobalConfiguration.xml", "old settings");
  Write(old + "/Glarvex/Window.xml", "old window");
  Write(old + "/Skins/Dark/skin.xml", "skin");
  Write(target + "/Glarvex/GlobalConfiguration.xml", "new settings");
  Write(target + "/New.presets", "new database");

  EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
  const std::pair<std::string, std::string> cases[] = {
      {target + "/Old.presets", "old database"},
      {target + "/Glarvex/Window.xml", "old window"},
      {target + "/Skins/Dark/skin.xml", "skin"},
      {target + "/Glarvex/GlobalConfiguration.xml", "new settings"},
      {target + "/New.presets", "new database"},
      {old + "/Glarvex/GlobalConfiguration.xml", "old settings"},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(Read(path), text) << path;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(old)) left.push_back(fs::relative(entry.path(), old));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Glarvex", "Glarvex/GlobalConfiguration.xml"})) << "only the clash stays";
  ASSERT_EQ(gLogged.size(), 1u);
  EXPECT_NE(gLogged[0].find(old + "/Glarvex/GlobalConfiguration.xml"), std::string::npos) << gLogged[0];

  // Once the clash is gone, the next run empties the old place and the Library folders go.
  fs::remove(old + "/Glarvex/GlobalConfiguration.xml");
  Write(old + "/Late.presets", "later");
  gLogged.clear();
  EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
  EXPECT_EQ(Read(target + "/Late.presets"), "later");
  EXPECT_FALSE(fs::exists(home + "/Library"));
  EXPECT_TRUE(gLogged.empty());
}

TEST_F(Folders, ASandboxedHostsDataFolderNeverTakesTheUsersData) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const struct {
    std::string dataHome;
    bool moves;
  } cases[] = {
      {home + "/.var/app/org.example.Host/data", false},
      {home + "/.var/app/org.example.Host/data/", false},
      {home + "/.local/share", true},
      {m_Base + "/elsewhere/data", true},
      {home + "/.var/application/data", true},
      {home + "/.var", true},
  };
  for (const auto& c : cases) {
    fs::remove_all(m_Base + "/elsewhere");
    fs::remove_all(home);
    Write(old + "/a.presets", "a");
    m_Environment.dataHome = c.dataHome;
    const std::string target = PlatformFindFolders(m_Environment, "Ferndusk").userData;
    // The sandbox may already hold a folder of its own: the user's data is still read.
    if (!c.moves) fs::create_directories(target);
    EXPECT_EQ(PlatformSettleUserData(old, target, home), c.moves ? target : old) << c.dataHome;
    EXPECT_EQ(fs::exists(old + "/a.presets"), !c.moves) << c.dataHome;
    EXPECT_EQ(fs::exists(target + "/a.presets"), c.moves) << c.dataHome;
    if (!c.moves) {
      EXPECT_TRUE(fs::is_empty(target)) << c.dataHome;
    }
  }
  // Without an old folder the sandbox's own folder is the data folder.
  fs::remove_all(home + "/Library");
  const std::string boxed = home + "/.var/app/org.example.Host/data/Ferndusk";
  EXPECT_EQ(PlatformSettleUserData(old, boxed, home), boxed);
  EXPECT_TRUE(gLogged.empty());
}

TEST_F(Folders, AnOldFolderThatIsTheNewOneStaysAsItIs) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  Write(target + "/a.presets", "a");
  fs::create_directories(home + "/Library/Application Support");
  fs::create_directory_symlink(target, old);
  const std::vector<std::string> before = Listing();
  EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
  EXPECT_EQ(PlatformSettleUserPresets(old, target, m_Base + "/root/shared"), target);
  EXPECT_EQ(Listing(), before);
  EXPECT_TRUE(gLogged.empty());
}

TEST_F(Folders, LibraryFoldersHoldingMoreStay) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  Write(old + "/a.presets", "a");
  Write(home + "/Library/Mine.txt", "the user's");
  const std::string target = home + "/.local/share/Ferndusk";
  EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
  EXPECT_TRUE(fs::exists(home + "/Library/Mine.txt"));
  EXPECT_FALSE(fs::exists(home + "/Library/Application Support"));
}

TEST_F(Folders, AFailedMoveReadsTheOldFolderWhereItIs) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  Write(old + "/a.presets", "a");
  // The new folder's parent cannot be made: a file stands in its way.
  Write(home + "/.local", "not a folder");
  EXPECT_EQ(PlatformSettleUserData(old, home + "/.local/share/Ferndusk", home), old);
  EXPECT_TRUE(fs::exists(old + "/a.presets"));
  EXPECT_FALSE(PlatformSettleUserData(home + "/missing", home + "/new", home).empty());
  EXPECT_FALSE(fs::exists(home + "/new")) << "nothing to move, nothing made";
}

// ---- The user's presets below the old documents folder ---------------------------------------

TEST_F(Folders, PresetsBelowTheOldDocumentsFolderAreUsedWhereTheyAre) {
  const std::string home = m_Environment.home;
  EXPECT_EQ(PlatformOldDocuments(home), home + "/Documents");
  EXPECT_EQ(PlatformOldDocuments(""), "");
  const std::string old = home + "/Documents/Ferndusk/GLARVEX", current = home + "/Ferndusk/GLARVEX";
  const std::string shared = m_Base + "/root/usr/local/share/Ferndusk/GLARVEX";
  Write(shared + "/Factory.preset", "factory");
  EXPECT_EQ(PlatformSettleUserPresets(old, current, shared), current) << "a new user's presets go to the new place";
  Write(old + "/Mine.preset", "mine");
  const std::vector<std::string> before = Listing();
  EXPECT_EQ(PlatformSettleUserPresets(old, current, shared), old);
  EXPECT_EQ(Listing(), before) << "nothing moves, nothing is made";
  EXPECT_TRUE(gLogged.empty());
}

TEST_F(Folders, PresetsSavedInTheNewPlaceJoinTheOldFolderOnce) {
  const std::string home = m_Environment.home;
  const std::string old = home + "/Documents/Ferndusk/GLARVEX", current = home + "/Ferndusk/GLARVEX";
  const std::string shared = m_Base + "/root/usr/local/share/Ferndusk/GLARVEX";
  for (const char* folder : {shared.c_str(), current.c_str()}) {
    // The new place was seeded from the shared folder.
    Write(std::string(folder) + "/Top.preset", "top");
    Write(std::string(folder) + "/Factory/Wide.preset", "wide");
  }
  Write(old + "/Top.preset", "top");  // the user deleted Factory/Wide.preset here
  Write(old + "/Mine.preset", "old mine");
  Write(current + "/Mine.preset", "new mine");
  Write(current + "/Saved.preset", "saved");
  Write(current + "/Tape/Slap.preset", "slap");
  Write(current + "/@Delay FX/Echo.preset", "echo");

  EXPECT_EQ(PlatformSettleUserPresets(old, current, shared), old);
  const std::pair<std::string, std::string> cases[] = {
      {old + "/Saved.preset", "saved"},
      {old + "/Tape/Slap.preset", "slap"},
      {old + "/@Delay FX/Echo.preset", "echo"},
      {old + "/Mine.preset", "old mine"},
      {current + "/Mine.preset", "new mine"},
      {current + "/Factory/Wide.preset", "wide"},
      {current + "/Top.preset", "top"},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(Read(path), text) << path;
  EXPECT_FALSE(fs::exists(old + "/Factory")) << "a shared preset the user deleted stays deleted";
  EXPECT_FALSE(fs::exists(current + "/Tape"));
  ASSERT_EQ(gLogged.size(), 1u) << "only the user's own preset that clashed is named";
  EXPECT_NE(gLogged[0].find(current + "/Mine.preset"), std::string::npos) << gLogged[0];

  // Later calls of the same process go straight to the old folder.
  Write(current + "/Later.preset", "later");
  gLogged.clear();
  EXPECT_EQ(PlatformSettleUserPresets(old, current, shared), old);
  EXPECT_FALSE(fs::exists(old + "/Later.preset"));
  EXPECT_TRUE(gLogged.empty());
}

TEST_F(Folders, ANewPresetFolderThatGivesEverythingAwayGoes) {
  const std::string home = m_Environment.home;
  const std::string old = home + "/Documents/Ferndusk/GLARVEX", current = home + "/Ferndusk/GLARVEX";
  Write(old + "/Mine.preset", "mine");
  Write(current + "/Saved.preset", "saved");
  Write(current + "/Tape/Slap.preset", "slap");
  EXPECT_EQ(PlatformSettleUserPresets(old, current, m_Base + "/root/missing"), old);
  EXPECT_EQ(Read(old + "/Saved.preset"), "saved");
  EXPECT_EQ(Read(old + "/Tape/Slap.preset"), "slap");
  EXPECT_FALSE(fs::exists(current));
  EXPECT_TRUE(gLogged.empty());
}

}  // namespace
