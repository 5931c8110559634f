// The Linux folders worked out from HOME, the XDG variables, user-dirs.dirs and the system
// root, each given here rather than read from the process; and the moves and merges of the
// folders older releases left, on one file system and on two.
#include <dlfcn.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/appkit/SystemLog.h"
#include "platform/paths/FolderMerge.h"
#include "platform/paths/Folders.h"
#include "support/LockedFolder.h"
#include "support/OtherFileSystem.h"
#include "support/TestEnvironment.h"

// ---- A file system without RENAME_NOREPLACE, and another host writing in between ----------
// This binary's own renameat2, rename and link come before the C library's for every
// caller, the library's moves included; unarmed they only pass the call on.
namespace {
struct Interference {
  bool noReplaceFlag = false;  // renameat2 with RENAME_NOREPLACE answers EINVAL, as NFS does
  // Written, as by another host, just before a rename or link makes this path or a folder
  // above it; once.
  std::string written;
  std::string text;
  // Taken away, as by another process merging the same folders, just before a rename
  // moves it; once.
  std::string vanishes;
  // Run just before the first renameat2 of a path that holds renamedPath: once.
  std::string renamedPath;
  std::function<void()> beforeRename;
  // While set, the bytes written through write() to files (the merge's copies) add up here.
  bool countWrites = false;
  long long bytesWritten = 0;
} gInterference;

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void WriteInBetween(const char* to) {
  const std::string path = gInterference.written, target = to;
  if (path.empty() || (path != target && path.compare(0, target.size() + 1, target + "/") != 0)) return;
  gInterference.written.clear();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << gInterference.text;
}
}  // namespace

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept {
  static const auto real = Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (gInterference.beforeRename && std::strstr(from, gInterference.renamedPath.c_str())) {
    const std::function<void()> run = std::move(gInterference.beforeRename);
    gInterference.beforeRename = nullptr;
    run();
  }
  if (!gInterference.vanishes.empty() && gInterference.vanishes == from) {
    gInterference.vanishes.clear();
    unlink(from);
  }
  if (gInterference.noReplaceFlag && (flags & RENAME_NOREPLACE)) {
    errno = EINVAL;
    return -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  const ssize_t done = real(fd, data, size);
  if (gInterference.countWrites && fd > 2 && done > 0) gInterference.bytesWritten += done;
  return done;
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  WriteInBetween(to);
  return real(from, to);
}

extern "C" int link(const char* from, const char* to) noexcept {
  static const auto real = Real<int (*)(const char*, const char*)>("link");
  WriteInBetween(to);
  return real(from, to);
}

namespace {
namespace fs = std::filesystem;

using glarvex_test::kNoSecondFileSystem;
using glarvex_test::OtherFileSystem;

std::vector<std::string> gLogged;
int gLogPipe = -1;  // where a child process sends its log lines
// Run once at the first logged line holding gOnLine's text: what another program does while
// the merge, its plan made, carries it out.
std::string gOnLine;
std::function<void()> gOnLineDo;
void RecordLog(const char* text) {
  gLogged.push_back(text);
  if (!gOnLine.empty() && std::strstr(text, gOnLine.c_str())) {
    gOnLine.clear();
    gOnLineDo();
  }
}

// A fresh folder of the sandbox for one test, removed afterwards.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A fresh name at every run: the preset merge happens once a process for a pair of folders.
    static int runs = 0;
    m_Base = glarvex_test::SandboxFolder() + "/folders-" + info->name() + "-" + std::to_string(++runs);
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

  // Gives path the modification time of a day in the past plus hours.
  static void SetTime(const std::string& path, int hours) { fs::last_write_time(path, PastDay() + std::chrono::hours(hours)); }
  static long long Hours(const std::string& path) {
    return std::chrono::duration_cast<std::chrono::hours>(fs::last_write_time(path) - PastDay()).count();
  }
  static fs::file_time_type PastDay() {
    static const fs::file_time_type day = fs::file_time_type::clock::now() - std::chrono::hours(24 * 40);
    return day;
  }

  // Every file below folder with its bytes, relative to folder.
  static std::vector<std::pair<std::string, std::string>> Files(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) files.emplace_back(fs::relative(entry.path(), folder), Read(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
  }

  // What the link at path names, "" where there is no link.
  static std::string LinkText(const std::string& path) {
    std::error_code none;
    return fs::read_symlink(path, none).string();
  }

  // The logged lines that hold text.
  static int LinesWith(const std::string& text) {
    return static_cast<int>(std::count_if(gLogged.begin(), gLogged.end(),
                                          [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

  // Runs work in a child process as an ordinary user, whom permissions bind: this process's
  // own user, or for the superuser uid and gid 65534, who is given everything below m_Base
  // and below the folders given, and may pass through the sandbox meanwhile. The lines the
  // child logs join gLogged. Returns "" or why this system gives no other user.
  std::string AsAUser(const std::function<void()>& work, std::vector<std::string> given = {}) {
    const bool root = geteuid() == 0;
    constexpr uid_t kUser = 65534;
    const std::string sandbox = glarvex_test::SandboxFolder();
    struct stat before {};
    if (root) {
      given.push_back(m_Base);
      for (const std::string& folder : given) {
        lchown(folder.c_str(), kUser, kUser);
        for (const auto& entry : fs::recursive_directory_iterator(folder)) lchown(entry.path().c_str(), kUser, kUser);
      }
      stat(sandbox.c_str(), &before);
      chmod(sandbox.c_str(), 0711);
    }
    int lines[2];
    if (pipe(lines) != 0) return std::strerror(errno);
    std::fflush(nullptr);
    const pid_t child = fork();
    const int forkError = errno;
    if (child == 0) {
      close(lines[0]);
      if (root && (setgroups(0, nullptr) != 0 || setgid(kUser) != 0 || setuid(kUser) != 0)) _exit(3);
      gLogPipe = lines[1];
      appkit::SetSystemLogHook([](const char* text) {
        const std::string line = std::string(text) + "\n";
        (void)!::write(gLogPipe, line.data(), line.size());
      });
      work();
      _exit(0);
    }
    close(lines[1]);
    std::string text;
    char block[4096];
    for (ssize_t count = 0; child > 0;) {
      count = read(lines[0], block, sizeof block);
      if (count > 0) text.append(block, static_cast<size_t>(count));
      else if (count == 0 || errno != EINTR) break;
    }
    close(lines[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (root) chmod(sandbox.c_str(), before.st_mode & 07777);
    if (child < 0) return std::string("no child process: ") + std::strerror(forkError);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return "the superuser cannot become another user here";
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      gLogged.push_back(text.substr(at, end - at));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "the user's process ended so: " << status;
    return std::string();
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

TEST_F(Folders, WhereBothFoldersExistTheNewOneGetsEverythingAndKeepsBothOfTwoDifferingFiles) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  Write(old + "/Old.presets", "old database");
  Write(old + "/Glarvex/GlobalConfiguration.xml", "old settings");
  Write(old + "/Glarvex/Window.xml", "window");
  Write(old + "/Skins/Dark/skin.xml", "skin");
  Write(target + "/Glarvex/GlobalConfiguration.xml", "new settings");
  Write(target + "/Glarvex/Window.xml", "window");
  Write(target + "/New.presets", "new database");
  SetTime(old + "/Glarvex/GlobalConfiguration.xml", 1);
  SetTime(target + "/Glarvex/GlobalConfiguration.xml", 2);

  EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
  EXPECT_EQ(Files(target), (std::vector<std::pair<std::string, std::string>>{
                               {"Glarvex/GlobalConfiguration (older copy).xml", "old settings"},
                               {"Glarvex/GlobalConfiguration.xml", "new settings"},
                               {"Glarvex/Window.xml", "window"},
                               {"New.presets", "new database"},
                               {"Old.presets", "old database"},
                               {"Skins/Dark/skin.xml", "skin"}}));
  EXPECT_FALSE(fs::exists(home + "/Library")) << "the old folder empties and goes, its Library folders too";
  ASSERT_EQ(gLogged.size(), 1u) << "only the clash is told";
  EXPECT_EQ(LinesWith(old + "/Glarvex/GlobalConfiguration.xml"), 1) << gLogged[0];
  EXPECT_EQ(LinesWith("exists"), 0) << gLogged[0];
}

// An older release, still installed in some host, writes into the old place after the move:
// its files are taken in at the next start, a clash is settled once and told once.
TEST_F(Folders, FilesWrittenIntoTheOldFolderAfterTheMoveAreTakenInOnce) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  Write(old + "/Glarvex/GlobalConfiguration.xml", "settings");
  ASSERT_EQ(PlatformSettleUserData(old, target, home), target);
  SetTime(target + "/Glarvex/GlobalConfiguration.xml", 1);
  ASSERT_FALSE(fs::exists(old));

  Write(old + "/Glarvex/GlobalConfiguration.xml", "written later by the older release");
  Write(old + "/Late.presets", "later");
  SetTime(old + "/Glarvex/GlobalConfiguration.xml", 2);
  for (int start = 0; start < 3; ++start) {
    gLogged.clear();
    EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
    EXPECT_EQ(Files(target), (std::vector<std::pair<std::string, std::string>>{
                                 {"Glarvex/GlobalConfiguration (older copy).xml", "settings"},
                                 {"Glarvex/GlobalConfiguration.xml", "written later by the older release"},
                                 {"Late.presets", "later"}}))
        << "start " << start;
    EXPECT_EQ(gLogged.size(), start == 0 ? 1u : 0u) << "start " << start;
    EXPECT_FALSE(fs::exists(old)) << "start " << start;
  }
}

// A folder that lets nothing out (a read-only or immutable old folder) is copied from and
// stays; a folder that takes nothing leaves the files where they are, and the other folder's
// join them there. Either way every file is read in the folder used, and a second start
// neither copies twice nor logs a clash again.
TEST_F(Folders, AFolderThatRefusesTheMoveLeavesEveryFileReadableInTheFolderUsed) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  for (const bool lockOld : {true, false}) {
    fs::remove_all(home);
    Write(old + "/Old.presets", "old database");
    Write(old + "/Skins/Dark/skin.xml", "skin");
    Write(old + "/Glarvex/GlobalConfiguration.xml", "old settings");
    Write(target + "/New.presets", "new database");
    Write(target + "/Glarvex/GlobalConfiguration.xml", "new settings");
    SetTime(old + "/Glarvex/GlobalConfiguration.xml", 1);
    SetTime(target + "/Glarvex/GlobalConfiguration.xml", 2);
    const std::string used = lockOld ? target : old;
    for (int start = 0; start < 2; ++start) {
      LockedFolder locked(lockOld ? old : target);
      if (!locked.IsLocked()) GTEST_SKIP() << "this file system cannot lock a folder";
      gLogged.clear();
      EXPECT_EQ(PlatformSettleUserData(old, target, home), used) << lockOld;
      // The newer of the two clashing files by its time keeps the name in either folder.
      EXPECT_EQ(Files(used), (std::vector<std::pair<std::string, std::string>>{
                                 {"Glarvex/GlobalConfiguration (older copy).xml", "old settings"},
                                 {"Glarvex/GlobalConfiguration.xml", "new settings"},
                                 {"New.presets", "new database"},
                                 {"Old.presets", "old database"},
                                 {"Skins/Dark/skin.xml", "skin"}}))
          << lockOld << " " << start;
      if (lockOld) {
        EXPECT_EQ(gLogged.size(), start == 0 ? 1u : 0u) << "the clash is told once: " << start;
      } else {
        // Nothing gets into the locked folder: the log names the real error at every start,
        // never "exists", and the clash once.
        EXPECT_EQ(gLogged.size(), start == 0 ? 2u : 1u) << start;
        EXPECT_EQ(LinesWith(std::string(std::strerror(geteuid() == 0 ? EPERM : EACCES)) + ": " + old +
                            " is used where it is"),
                  1)
            << start;
      }
      EXPECT_EQ(LinesWith("exists"), 0);
    }
  }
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

// A host outside the box moves the old folder into the user's own data folder; a sandboxed
// host that sees that folder uses it from then on, never its own empty box, and takes in
// what an older release writes into the old place later.
TEST_F(Folders, ASandboxedHostFindsTheUsersDataWhereAHostOutsideTheBoxMovedIt) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string boxed = home + "/.var/app/org.example.Host/data/Ferndusk";
  const std::string own = home + "/.local/share/Ferndusk";
  Write(old + "/Glarvex/GlobalConfiguration.xml", "settings");
  fs::create_directories(boxed);
  EXPECT_EQ(PlatformSettleUserData(old, boxed, home), old) << "before the move: read where it is";
  EXPECT_EQ(PlatformSettleUserData(old, own, home), own) << "the host outside the box";
  EXPECT_EQ(PlatformSettleUserData(old, boxed, home), own);
  Write(old + "/Late.presets", "later");
  EXPECT_EQ(PlatformSettleUserData(old, boxed, home), own);
  EXPECT_EQ(Files(own), (std::vector<std::pair<std::string, std::string>>{
                            {"Glarvex/GlobalConfiguration.xml", "settings"}, {"Late.presets", "later"}}));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::is_empty(boxed)) << "nothing goes into the box";
  EXPECT_TRUE(gLogged.empty());
}

// Home on one file system, the data and documents folders on another (a tmpfs): nothing can
// be renamed across, everything is copied, and nothing is lost, hidden or falsely logged.
TEST_F(Folders, FoldersOnTwoFileSystemsKeepEveryFileInTheFolderUsed) {
  OtherFileSystem other;
  if (other.Folder().empty()) GTEST_SKIP() << kNoSecondFileSystem;
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = other.Folder() + "/data/Ferndusk";
  const std::string database(200000, 'p');  // more than one block of a copy
  for (const bool bothExist : {false, true}) {
    fs::remove_all(home + "/Library");
    fs::remove_all(other.Folder() + "/data");
    Write(old + "/Presets.db", database);
    Write(old + "/Skins/Dark/skin.xml", "skin");
    Write(old + "/Glarvex/Window.xml", "window");
    SetTime(old + "/Presets.db", 5);
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Glarvex/Window.xml", "window"}, {"Presets.db", database}, {"Skins/Dark/skin.xml", "skin"}};
    if (bothExist) {
      Write(target + "/Glarvex/GlobalConfiguration.xml", "settings");
      expected.insert(expected.begin(), {"Glarvex/GlobalConfiguration.xml", "settings"});
    }
    gLogged.clear();
    EXPECT_EQ(PlatformSettleUserData(old, target, home), target) << bothExist;
    EXPECT_EQ(Files(target), expected) << bothExist;
    EXPECT_EQ(Hours(target + "/Presets.db"), 5) << "a copy keeps its time: " << bothExist;
    EXPECT_FALSE(fs::exists(home + "/Library")) << bothExist;
    EXPECT_TRUE(gLogged.empty()) << gLogged.front();
  }

  const std::string presets = home + "/Documents/Ferndusk/GLARVEX";
  const std::string current = other.Folder() + "/Dokumente/Ferndusk/GLARVEX";
  Write(presets + "/Mine.preset", "mine");
  Write(current + "/Saved.preset", "saved");
  Write(current + "/Tape/Slap.preset", "slap");
  EXPECT_EQ(PlatformSettleDocumentsFolder(presets, current, m_Base + "/root/missing", true, m_Environment.home),
            presets);
  EXPECT_EQ(Files(presets), (std::vector<std::pair<std::string, std::string>>{
                                {"Mine.preset", "mine"}, {"Saved.preset", "saved"}, {"Tape/Slap.preset", "slap"}}));
  EXPECT_FALSE(fs::exists(current));
  EXPECT_TRUE(gLogged.empty()) << gLogged.front();
}

// Where the file system lacks RENAME_NOREPLACE, a move that meets a file another host wrote
// a moment ago keeps both: a file moving into an existing folder, and a folder moving whole.
TEST_F(Folders, AMoveWithoutNoReplaceKeepsAFileWrittenInBetween) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  for (const bool targetExists : {true, false}) {
    fs::remove_all(home);
    Write(old + "/Glarvex/GlobalConfiguration.xml", "ours");
    Write(old + "/Old.presets", "ours");
    SetTime(old + "/Glarvex/GlobalConfiguration.xml", 1);
    SetTime(old + "/Old.presets", 1);
    if (targetExists) Write(target + "/Glarvex/Window.xml", "window");
    const std::string clash = targetExists ? "Old.presets" : "Glarvex/GlobalConfiguration.xml";
    gInterference = Interference();
    gInterference.noReplaceFlag = true;
    gInterference.written = target + "/" + clash;
    gInterference.text = "another host's";
    const std::string used = PlatformSettleUserData(old, target, home);
    const bool written = gInterference.written.empty();
    gInterference = Interference();
    ASSERT_TRUE(written) << targetExists;
    EXPECT_EQ(used, target) << targetExists;
    std::vector<std::pair<std::string, std::string>> expected = {
        {"Glarvex/GlobalConfiguration.xml", "ours"}, {"Old.presets", "ours"}};
    if (targetExists) expected.emplace_back("Glarvex/Window.xml", "window");
    for (auto& [name, text] : expected)
      if (name == clash) text = "another host's";
    expected.emplace_back(clash == "Old.presets" ? "Old (older copy).presets" : "Glarvex/GlobalConfiguration (older copy).xml",
                          "ours");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(target), expected) << targetExists;
    EXPECT_FALSE(fs::exists(old)) << targetExists;
  }
}

// What changes or goes between the merge's plan and its moves is never lost: a file the plan
// found to be the same as the one it meets, edited before its removal, stays; a newer file
// that another process takes away before it takes the name leaves the older one its name.
TEST_F(Folders, AFileChangedOrTakenWhileTheMergeRunsLosesNothing) {
  const std::string from = m_Base + "/from", into = m_Base + "/into";
  // A folder meeting a file of its name: the merge logs that once its plan is made, before
  // it moves anything.
  Write(from + "/Kind/Inside.txt", "inside");
  Write(into + "/Kind", "a file");
  Write(from + "/Same.preset", "same");
  Write(into + "/Same.preset", "same");
  Write(from + "/Config.xml", "newer");
  Write(into + "/Config.xml", "older");
  SetTime(from + "/Config.xml", 2);
  SetTime(into + "/Config.xml", 1);
  gOnLine = "is of another kind";
  gOnLineDo = [&] { Write(from + "/Same.preset", "the user's edit"); };
  gInterference.vanishes = from + "/Config.xml";
  PlatformFolderMerge merge(from, into, std::string(), m_Environment.home);
  EXPECT_TRUE(merge.Run()) << merge.Failure();
  const bool taken = gInterference.vanishes.empty();
  gInterference = Interference();
  ASSERT_TRUE(gOnLine.empty() && taken);
  EXPECT_EQ(Read(from + "/Same.preset"), "the user's edit") << "stays where it was edited";
  EXPECT_EQ(Read(into + "/Config.xml"), "older") << "keeps its name";
  EXPECT_FALSE(fs::exists(into + "/Config (older copy).xml"));
  EXPECT_EQ(Read(into + "/Kind (other copy)/Inside.txt"), "inside");
}

// A file of the longest name a folder takes moves across file systems too (its copy on the way
// has a hidden name of its own that must fit as well).
TEST_F(Folders, AFileOfTheLongestNameMovesAcrossFileSystems) {
  OtherFileSystem other;
  if (other.Folder().empty()) GTEST_SKIP() << kNoSecondFileSystem;
  const std::string name = std::string(NAME_MAX - 7, 'n') + ".preset";
  Write(m_Base + "/from/" + name, "long");
  fs::create_directories(other.Folder() + "/into");
  PlatformFolderMerge merge(m_Base + "/from", other.Folder() + "/into", std::string(), m_Environment.home);
  EXPECT_TRUE(merge.Run()) << merge.Failure();
  EXPECT_EQ(Files(other.Folder() + "/into"), (std::vector<std::pair<std::string, std::string>>{{name, "long"}}));
  EXPECT_FALSE(fs::exists(m_Base + "/from"));
}

// ---- Linked folders, long names, interrupted and simultaneous merges ---------------------------

// Where the new data folder's preset folder is a link to a folder of the user's elsewhere (a
// data disk), the old presets join the folder it names, whether the old folder holds them or
// links them to another folder of the home folder (that folder is left empty), and a link of
// the old folder to that same folder simply goes. A link to a folder of another user is not
// followed: what would go into it stays in the old folder, told in the log, and everything
// else moves.
TEST_F(Folders, ALinkedFolderTakesTheOldFilesIntoTheFolderItNamesWhereTheUserOwnsIt) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  const std::string disk = m_Base + "/disk/Presets";
  const std::string elsewhere = home + "/Music/Presets";
  enum class Old { kFolder, kLinkToTheSameFolder, kLinkToAnotherFolder, kFolderAndALinkOfAnotherUser };
  for (const Old what :
       {Old::kFolder, Old::kLinkToTheSameFolder, Old::kLinkToAnotherFolder, Old::kFolderAndALinkOfAnotherUser}) {
    fs::remove_all(home);
    fs::remove_all(m_Base + "/disk");
    Write(disk + "/New.preset", "new");
    Write(disk + "/Both.preset", "new both");
    Write(old + "/Glarvex/GlobalConfiguration.xml", "settings");
    fs::create_directories(target + "/Glarvex");
    fs::create_directory_symlink(disk, target + "/Glarvex/Presets");
    std::vector<std::pair<std::string, std::string>> onDisk = {{"Both.preset", "new both"}, {"New.preset", "new"}};
    if (what == Old::kLinkToTheSameFolder) {
      fs::create_directory_symlink("../../../../../disk/Presets", old + "/Glarvex/Presets");
      ASSERT_TRUE(fs::exists(old + "/Glarvex/Presets/New.preset"));
    } else {
      const std::string presets = what == Old::kLinkToAnotherFolder ? elsewhere : old + "/Glarvex/Presets";
      Write(presets + "/Old.preset", "old");
      Write(presets + "/Both.preset", "old both");
      SetTime(presets + "/Both.preset", 1);
      if (what == Old::kLinkToAnotherFolder) {
        fs::create_directory_symlink(elsewhere, old + "/Glarvex/Presets");
        // A link beside the presets it names moves along with them.
        fs::create_symlink("Old.preset", elsewhere + "/Current.preset");
      }
      SetTime(disk + "/Both.preset", 2);
      onDisk = {{"Both (older copy).preset", "old both"}, {"Both.preset", "new both"}, {"New.preset", "new"},
                {"Old.preset", "old"}};
    }
    if (what == Old::kFolderAndALinkOfAnotherUser) {
      // Another user's folder, linked from the new data folder: never written into.
      Write(m_Base + "/theirs/Theirs.preset", "theirs");
      Write(old + "/Glarvex/Shared/Mine.preset", "mine");
      fs::create_directory_symlink(m_Base + "/theirs", target + "/Glarvex/Shared");
      if (geteuid() != 0 || chown((m_Base + "/theirs").c_str(), 65534, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only root can give a folder to another user here";
    }
    gLogged.clear();
    EXPECT_EQ(PlatformSettleUserData(old, target, home), target) << static_cast<int>(what);
    EXPECT_TRUE(fs::is_symlink(target + "/Glarvex/Presets")) << static_cast<int>(what);
    if (what == Old::kLinkToAnotherFolder) {
      EXPECT_EQ(fs::read_symlink(disk + "/Current.preset"), "Old.preset");
      EXPECT_EQ(Read(disk + "/Current.preset"), "old");
      fs::remove(disk + "/Current.preset");
    }
    EXPECT_EQ(Files(disk), onDisk) << static_cast<int>(what);
    EXPECT_EQ(Read(target + "/Glarvex/GlobalConfiguration.xml"), "settings") << static_cast<int>(what);
    EXPECT_FALSE(fs::exists(target + "/Glarvex/Presets (other copy)")) << static_cast<int>(what);
    if (what == Old::kFolderAndALinkOfAnotherUser) {
      EXPECT_EQ(Files(m_Base + "/theirs"), (std::vector<std::pair<std::string, std::string>>{{"Theirs.preset", "theirs"}}));
      EXPECT_EQ(Read(old + "/Glarvex/Shared/Mine.preset"), "mine") << "stays where it was";
      EXPECT_EQ(LinesWith(old + "/Glarvex/Shared"), 1);
      EXPECT_FALSE(fs::exists(target + "/Glarvex/Shared (other copy)"));
      EXPECT_FALSE(fs::exists(old + "/Glarvex/Presets"));
    } else {
      if (what == Old::kLinkToAnotherFolder) {
        EXPECT_TRUE(fs::is_directory(elsewhere) && fs::is_empty(elsewhere)) << "the user's folder stays";
      }
      EXPECT_FALSE(fs::exists(home + "/Library")) << static_cast<int>(what);
      EXPECT_EQ(gLogged.size(), what == Old::kLinkToTheSameFolder ? 0u : 1u)
          << "only the clash is told: " << static_cast<int>(what);
    }
  }
}

// The old data folder's preset folder is a link to a folder of the user's that holds a link
// to itself ("sub -> ."), and the new folder lies on another file system: the merge goes
// through that folder once, keeping the link a link. Every file lands once and is copied
// once, whether the new preset folder lacks the name, holds a folder of it, or holds the same
// link.
TEST_F(Folders, ALinkToAFolderTheMergeGoesThroughAlreadyStaysALink) {
  OtherFileSystem other;
  if (other.Folder().empty()) GTEST_SKIP() << kNoSecondFileSystem;
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = other.Folder() + "/data/Ferndusk";
  const std::string mine = home + "/Music/My Presets";
  enum class Sub { kNone, kFolder, kTheSameLink };
  for (const Sub sub : {Sub::kNone, Sub::kFolder, Sub::kTheSameLink}) {
    fs::remove_all(home);
    fs::remove_all(other.Folder() + "/data");
    std::vector<std::pair<std::string, std::string>> expected = {{"New.preset", "new"}};
    long long bytes = 0;
    for (const char* name : {"Bass.preset", "Lead.preset", "Pad.preset"}) {
      const std::string text = std::string("the user's ") + name;
      Write(mine + "/" + name, text);
      expected.emplace_back(name, text);
      bytes += static_cast<long long>(text.size());
    }
    std::sort(expected.begin(), expected.end());
    fs::create_directory_symlink(".", mine + "/sub");
    fs::create_directories(old + "/Glarvex");
    fs::create_directory_symlink(mine, old + "/Glarvex/Presets");
    Write(target + "/Glarvex/Presets/New.preset", "new");
    if (sub == Sub::kFolder) fs::create_directories(target + "/Glarvex/Presets/sub");
    if (sub == Sub::kTheSameLink) fs::create_directory_symlink(".", target + "/Glarvex/Presets/sub");
    gLogged.clear();
    gInterference.countWrites = true;
    EXPECT_EQ(PlatformSettleUserData(old, target, home), target) << static_cast<int>(sub);
    const long long written = gInterference.bytesWritten;
    gInterference = Interference();
    EXPECT_EQ(Files(target + "/Glarvex/Presets"), expected) << static_cast<int>(sub);
    EXPECT_EQ(written, bytes) << "each file copied once: " << static_cast<int>(sub);
    // The link moved along, kept beside the folder of its name, or gone as the same.
    const std::string link = target + "/Glarvex/Presets/" + (sub == Sub::kFolder ? "sub (other copy)" : "sub");
    EXPECT_EQ(LinkText(link), ".") << static_cast<int>(sub);
    EXPECT_TRUE(fs::is_directory(mine) && fs::is_empty(mine)) << "the user's folder stays: " << static_cast<int>(sub);
    EXPECT_FALSE(fs::exists(home + "/Library")) << static_cast<int>(sub);
    EXPECT_EQ(gLogged.size(), sub == Sub::kFolder ? 1u : 0u) << "only the link kept beside is told";
  }
}

// A link of the old data folder to a folder outside the home folder (a data disk of the
// user's; for the superuser, who owns them, the system's own folders), where the new folder
// holds a folder of that name: nothing moves out of it, whoever merges. The new folder takes
// the link beside its own folder, and the files stay readable through it as they were.
TEST_F(Folders, ALinkedFolderOutsideTheHomeFolderKeepsItsFiles) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  const std::string outside = m_Base + "/etc";
  for (const bool superuser : {true, false}) {
    if (superuser && geteuid() != 0) continue;  // this process is the user
    fs::remove_all(home);
    fs::remove_all(outside);
    Write(outside + "/hosts", "127.0.0.1 localhost");
    Write(outside + "/ssh/sshd_config", "PermitRootLogin no");
    fs::permissions(outside + "/hosts", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto files = Files(outside);
    Write(old + "/Glarvex/GlobalConfiguration.xml", "settings");
    fs::create_directory_symlink(outside, old + "/Glarvex/Presets");
    Write(target + "/Glarvex/Presets/New.preset", "new");
    gLogged.clear();
    auto settle = [&] { PlatformSettleUserData(old, target, home); };
    if (superuser) {
      settle();
    } else if (const std::string why = AsAUser(settle); !why.empty()) {
      GTEST_SKIP() << why;
    }
    EXPECT_EQ(Files(outside), files) << superuser;
    EXPECT_EQ(fs::status(outside + "/hosts").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string link = target + "/Glarvex/Presets (other copy)";
    EXPECT_EQ(LinkText(link), outside) << superuser;
    if (fs::exists(link)) {
      EXPECT_EQ(Files(link), files) << "read through the link: " << superuser;
    }
    EXPECT_EQ(Files(target + "/Glarvex/Presets"), (std::vector<std::pair<std::string, std::string>>{{"New.preset", "new"}}));
    EXPECT_EQ(Read(target + "/Glarvex/GlobalConfiguration.xml"), "settings") << superuser;
    EXPECT_FALSE(fs::exists(home + "/Library")) << superuser;
    EXPECT_EQ(LinesWith("kept as " + link), 1) << superuser;
  }
}

// A folder of the old data folder that its user cannot read stays with its files, told in
// the log, whether the new folder holds a folder of its name, lacks one (the move of a folder
// its user cannot write is refused), or lies on another file system; no empty folder is made
// for it, and everything else moves.
TEST_F(Folders, AFolderTheUserCannotReadStaysAndIsTold) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string unread = old + "/Glarvex/Private";
  OtherFileSystem other;
  enum class New { kHoldsIt, kLacksIt, kOnAnotherFileSystem };
  for (const New how : {New::kHoldsIt, New::kLacksIt, New::kOnAnotherFileSystem}) {
    if (how == New::kOnAnotherFileSystem && other.Folder().empty()) GTEST_SKIP() << kNoSecondFileSystem;
    const std::string target =
        (how == New::kOnAnotherFileSystem ? other.Folder() : home + "/.local/share") + "/Ferndusk";
    fs::remove_all(home);
    if (!other.Folder().empty()) fs::remove_all(other.Folder() + "/Ferndusk");
    Write(unread + "/Mine.preset", "mine");
    Write(old + "/Glarvex/GlobalConfiguration.xml", "settings");
    Write(target + "/Glarvex/Window.xml", "window");
    if (how == New::kHoldsIt) fs::create_directories(target + "/Glarvex/Private");
    fs::permissions(unread, fs::perms::none);
    gLogged.clear();
    const std::string why = AsAUser([&] { PlatformSettleUserData(old, target, home); }, {other.Folder()});
    fs::permissions(unread, fs::perms::owner_all);
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(Read(unread + "/Mine.preset"), "mine") << static_cast<int>(how);
    EXPECT_EQ(Read(target + "/Glarvex/GlobalConfiguration.xml"), "settings") << static_cast<int>(how);
    EXPECT_EQ(fs::exists(target + "/Glarvex/Private"), how == New::kHoldsIt) << static_cast<int>(how);
    EXPECT_EQ(gLogged, std::vector<std::string>{"Not moved: " + unread + ": " + std::strerror(EACCES)})
        << static_cast<int>(how);
  }
}

// A skin the user keeps elsewhere, and the current skin, each linked by a relative link in
// the old folder: after the move each link names what it named, whether the folder moved
// whole, entry by entry into an existing folder, or by copies across file systems.
TEST_F(Folders, ARelativeLinkNamesWhatItNamedAfterTheMove) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  OtherFileSystem other;
  enum class Move { kWhole, kIntoAnExistingFolder, kAcrossFileSystems };
  for (const Move how : {Move::kWhole, Move::kIntoAnExistingFolder, Move::kAcrossFileSystems}) {
    if (how == Move::kAcrossFileSystems && other.Folder().empty()) GTEST_SKIP() << kNoSecondFileSystem;
    // A data folder at another depth than the old one, so that no link text fits by chance.
    const std::string target = (how == Move::kAcrossFileSystems ? other.Folder() : m_Base) + "/data/Ferndusk";
    fs::remove_all(home);
    fs::remove_all(m_Base + "/data");
    Write(home + "/Projects/MySkin/skin.xml", "mine");
    Write(old + "/Skins/Dark/skin.xml", "dark");
    fs::create_directory_symlink("../../../../Projects/MySkin", old + "/Skins/Mine");
    fs::create_directory_symlink("Dark", old + "/Skins/Current");
    ASSERT_EQ(Read(old + "/Skins/Mine/skin.xml"), "mine");
    if (how == Move::kIntoAnExistingFolder) Write(target + "/Skins/Light/skin.xml", "light");
    gLogged.clear();
    EXPECT_EQ(PlatformSettleUserData(old, target, home), target) << static_cast<int>(how);
    EXPECT_EQ(Read(target + "/Skins/Mine/skin.xml"), "mine") << static_cast<int>(how);
    EXPECT_EQ(Read(target + "/Skins/Current/skin.xml"), "dark") << static_cast<int>(how);
    EXPECT_EQ(fs::read_symlink(target + "/Skins/Current"), "Dark") << "a link within the folder stays as it was";
    EXPECT_EQ(Read(home + "/Projects/MySkin/skin.xml"), "mine") << "what a link names stays where it is";
    EXPECT_FALSE(fs::exists(home + "/Library")) << static_cast<int>(how);
    EXPECT_TRUE(gLogged.empty()) << gLogged.front();
    // The next start finds nothing to do.
    EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
    EXPECT_TRUE(gLogged.empty()) << gLogged.front();
  }
}

// A merge across file systems killed after it copied everything on its way and before it put
// anything in place leaves hidden copies; the next start sweeps those of the process that is
// gone, keeps a copy of a process that lives, and moves every file once.
TEST_F(Folders, AKilledMergeLeavesNoHiddenCopyAfterTheNextStart) {
  OtherFileSystem other;
  if (other.Folder().empty()) GTEST_SKIP() << kNoSecondFileSystem;
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = other.Folder() + "/data/Ferndusk";
  std::vector<std::pair<std::string, std::string>> expected;
  for (const char* name : {"A.preset", "B.preset", "Glarvex/GlobalConfiguration.xml", "Glarvex/Window.xml",
                           "Skins/Dark/skin.xml", "Skins/Dark/knob.png"}) {
    Write(old + "/" + name, name);
    expected.emplace_back(name, name);
  }
  std::sort(expected.begin(), expected.end());
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The first copy on its way to be put in place.
    gInterference.renamedPath = ".moving-";
    gInterference.beforeRename = [] { raise(SIGKILL); };
    PlatformSettleUserData(old, target, home);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  auto hidden = [&] {
    int copies = 0;
    for (const auto& entry : fs::recursive_directory_iterator(target))
      if (entry.path().filename().string().find(".moving-") != std::string::npos) ++copies;
    return copies;
  };
  ASSERT_EQ(hidden(), static_cast<int>(expected.size())) << "the kill left each file's copy on its way";
  // A live merge's copy on its way (this process's) is not swept.
  const std::string live = target + "/.C.preset.moving-" + std::to_string(getpid()) + "-0";
  Write(live, "on its way");

  EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
  EXPECT_EQ(hidden(), 1);
  EXPECT_EQ(Read(live), "on its way");
  fs::remove(live);
  EXPECT_EQ(Files(target), expected);
  EXPECT_FALSE(fs::exists(home + "/Library"));
  EXPECT_TRUE(gLogged.empty()) << gLogged.front();
}

// The pid in the name of a copy on its way may have been given to another process since: a
// copy older than that process's start is swept, one written while it runs is kept.
TEST_F(Folders, ACopyOnItsWayOfAPidGivenAgainGoesAndOneOfAProcessAtWorkStays) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can choose the next pid";
  const std::string from = m_Base + "/from", into = m_Base + "/into";
  Write(from + "/A.preset", "a");
  fs::create_directories(into);
  std::fflush(nullptr);
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string older = into + "/.A.preset.moving-" + std::to_string(gone) + "-0";
  Write(older, "a");
  // Longer than a process's start may read early (whole seconds of the boot time).
  sleep(3);
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  std::ofstream("/proc/sys/kernel/ns_last_pid") << gone - 1;
  const pid_t again = fork();
  ASSERT_GE(again, 0);
  if (again == 0) {
    close(hold[1]);
    char byte;
    (void)!read(hold[0], &byte, 1);  // until the test lets go
    _exit(0);
  }
  close(hold[0]);
  const std::string during = into + "/.B.preset.moving-" + std::to_string(again) + "-0";
  Write(during, "b");
  PlatformFolderMerge merge(from, into, std::string(), m_Environment.home);
  const bool ran = merge.Run();
  close(hold[1]);
  waitpid(again, nullptr, 0);
  if (again != gone) GTEST_SKIP() << "another process took the pid in between";
  EXPECT_TRUE(ran) << merge.Failure();
  EXPECT_FALSE(fs::exists(older));
  EXPECT_EQ(Read(during), "b");
  EXPECT_EQ(Read(into + "/A.preset"), "a");
}

// Two differing files of a long name: the other is kept beside under a clear name cut to the
// longest a folder takes, whichever of them is newer, keeping every byte that fits but for a
// character the cut would split; a later copy of it from the old folder is found kept. Names
// are bytes: one that is no UTF-8 (a stray continuation byte stands alone) is cut as closely.
TEST_F(Folders, AClashOfALongNameKeepsBothUnderANameThatFits) {
  const std::string home = m_Environment.home;
  const std::string old = PlatformOldUserData(home, "Ferndusk");
  const std::string target = home + "/.local/share/Ferndusk";
  auto times = [](const char* text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) repeated += text;
    return repeated;
  };
  const struct {
    std::string stem, extension;
    size_t kept;  // bytes of the stem in the other copy's name
  } cases[] = {
      // 82 three-byte characters (U+97F3) and ".xml", 250 bytes: 238 bytes fit, 79 characters
      {times("\xe9\x9f\xb3", 82), ".xml", 237},
      // 255 bytes of no UTF-8: 248 stray continuation bytes and ".preset"
      {times("\x80", 248), ".preset", 235},
      // a stray run where the cut falls, after a name's own text
      {times("a", 200) + times("\x80", 48), ".preset", 235},
      // a four-byte character (U+1F3B9) where the cut falls goes whole
      {times("a", 233) + "\xf0\x9f\x8e\xb9" + times("a", 11), ".preset", 233},
  };
  for (const auto& c : cases) {
    const std::string name = c.stem + c.extension;
    ASSERT_LE(name.size(), static_cast<size_t>(NAME_MAX));
    for (const bool oldIsNewer : {true, false}) {
      fs::remove_all(home);
      Write(old + "/Glarvex/" + name, "old");
      Write(target + "/Glarvex/" + name, "new");
      SetTime(old + "/Glarvex/" + name, oldIsNewer ? 2 : 1);
      SetTime(target + "/Glarvex/" + name, oldIsNewer ? 1 : 2);
      gLogged.clear();
      EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
      const auto files = Files(target);
      ASSERT_EQ(files.size(), 2u) << c.kept << " " << oldIsNewer;
      const std::string kept = fs::path(files[0].first == "Glarvex/" + name ? files[1].first : files[0].first).filename();
      EXPECT_EQ(Read(target + "/Glarvex/" + name), oldIsNewer ? "old" : "new");
      EXPECT_EQ(Read(target + "/Glarvex/" + kept), oldIsNewer ? "new" : "old");
      EXPECT_EQ(kept, c.stem.substr(0, c.kept) + " (older copy)" + c.extension) << c.kept << " " << oldIsNewer;
      EXPECT_FALSE(fs::exists(old)) << oldIsNewer;
      EXPECT_EQ(gLogged.size(), 1u) << oldIsNewer;
      // The older release writes its copy again: it is the one kept, nothing more is made.
      Write(old + "/Glarvex/" + name, oldIsNewer ? "new" : "old");
      gLogged.clear();
      EXPECT_EQ(PlatformSettleUserData(old, target, home), target);
      EXPECT_EQ(Files(target), files) << oldIsNewer;
      EXPECT_FALSE(fs::exists(old)) << oldIsNewer;
      EXPECT_TRUE(gLogged.empty()) << gLogged.front();
    }
  }
}

// Two hosts merge the same folders across file systems at once: both copy ahead, and the
// first finishes while the second puts its copies in place, from the start of that or from
// its moving a file aside on. Each file is kept once: neither a clash's other copy nor its
// newer one is kept again as "(older copy 2)" or "(other copy)".
TEST_F(Folders, TwoMergesAtOnceKeepEachFileOnce) {
  OtherFileSystem other;
  if (other.Folder().empty()) GTEST_SKIP() << kNoSecondFileSystem;
  const std::string from = m_Base + "/from", into = other.Folder() + "/into";
  for (const std::string& firstRuns : {into + "/", into + "/Newer.preset"}) {
    fs::remove_all(from);
    fs::remove_all(into);
    Write(from + "/Newer.preset", "newer in from");
    Write(into + "/Newer.preset", "older in into");
    Write(from + "/Older.preset", "older in from");
    Write(into + "/Older.preset", "newer in into");
    Write(from + "/Skins/Only.xml", "only in from");
    Write(into + "/Skins/Light.xml", "light");
    SetTime(from + "/Newer.preset", 2);
    SetTime(into + "/Newer.preset", 1);
    SetTime(from + "/Older.preset", 1);
    SetTime(into + "/Older.preset", 2);
    bool both = false;
    gInterference.renamedPath = firstRuns;
    gInterference.beforeRename = [&] {
      PlatformFolderMerge first(from, into, std::string(), m_Environment.home);
      both = first.Run();
    };
    PlatformFolderMerge second(from, into, std::string(), m_Environment.home);
    EXPECT_TRUE(second.Run()) << second.Failure();
    gInterference = Interference();
    ASSERT_TRUE(both) << firstRuns;
    EXPECT_EQ(Files(into), (std::vector<std::pair<std::string, std::string>>{
                               {"Newer (older copy).preset", "older in into"},
                               {"Newer.preset", "newer in from"},
                               {"Older (older copy).preset", "older in from"},
                               {"Older.preset", "newer in into"},
                               {"Skins/Light.xml", "light"},
                               {"Skins/Only.xml", "only in from"}}))
        << firstRuns;
    EXPECT_FALSE(fs::exists(from)) << firstRuns;
  }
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
  EXPECT_EQ(PlatformSettleDocumentsFolder(old, target, m_Base + "/root/shared", true, m_Environment.home), target);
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
  EXPECT_EQ(PlatformSettleDocumentsFolder(old, current, shared, true, m_Environment.home), current)
      << "a new user's presets go to the new place";
  Write(old + "/Mine.preset", "mine");
  const std::vector<std::string> before = Listing();
  EXPECT_EQ(PlatformSettleDocumentsFolder(old, current, shared, true, m_Environment.home), old);
  EXPECT_EQ(Listing(), before) << "nothing moves, nothing is made";
  // Picked only: the other folder keeps what it holds.
  Write(current + "/Saved.preset", "saved");
  EXPECT_EQ(PlatformSettleDocumentsFolder(old, current, shared, false, m_Environment.home), old);
  EXPECT_EQ(Read(current + "/Saved.preset"), "saved");
  EXPECT_FALSE(fs::exists(old + "/Saved.preset"));
  EXPECT_TRUE(gLogged.empty());
}

// The old documents folder (the one used) and today's, which a release that no longer saw
// the old one seeded from the shared folder and saved into. Each case sits in a folder of its
// own, as seeding and deleting leave their marks per folder: the old folder was seeded at
// hour 0 and edited at hour 10, today's seeded at hour 20 and saved into at hour 30.
TEST_F(Folders, ThePresetMergeListsEveryPresetEitherReleaseListed) {
  const std::string home = m_Environment.home;
  const std::string old = home + "/Documents/Ferndusk/GLARVEX", current = home + "/Dokumente/Ferndusk/GLARVEX";
  const std::string shared = m_Base + "/root/usr/local/share/Ferndusk/GLARVEX";
  const struct {
    const std::string& folder;
    const char* path;
    const char* text;
    int hour;
  } files[] = {
      {shared, "Both/Same.preset", "same", 0},
      {shared, "EditedOld/Warm.preset", "warm", 0},
      {shared, "EditedNew/Warm.preset", "warm", 0},
      {shared, "Deleted/Kept.preset", "kept", 0},
      {shared, "Deleted/Gone.preset", "gone", 0},
      {shared, "OlderSet/Top.preset", "top 2", 0},
      {shared, "OlderSet/Fresh.preset", "fresh", 0},
      {shared, "Untouched/First.preset", "first", 0},
      {shared, "Untouched/Added.preset", "added", 0},
      {shared, "@Delay FX/Echo.preset", "echo", 0},
      // old only, both, edited in either or in both, a factory preset deleted, an older
      // factory set (its Top, and no Fresh), a folder as it was seeded
      {old, "OldOnly/Mine.preset", "mine", 10},
      {old, "Both/Same.preset", "same", 0},
      {old, "EditedOld/Warm.preset", "warm, mine", 10},
      {old, "EditedNew/Warm.preset", "warm", 0},
      {old, "EditedBoth/Warm.preset", "mine A", 10},
      {old, "Deleted/Kept.preset", "kept", 0},
      {old, "OlderSet/Top.preset", "top 1", 0},
      {old, "OlderSet/Mine.preset", "older set mine", 10},
      {old, "Untouched/First.preset", "first", 0},
      // new only, and today's seeded copies
      {current, "NewOnly/Saved.preset", "saved", 30},
      {current, "Both/Same.preset", "same", 20},
      {current, "EditedOld/Warm.preset", "warm", 20},
      {current, "EditedNew/Warm.preset", "warm, mine", 30},
      {current, "EditedBoth/Warm.preset", "mine B", 30},
      {current, "Deleted/Kept.preset", "kept", 20},
      {current, "Deleted/Gone.preset", "gone", 20},
      {current, "OlderSet/Top.preset", "top 2", 20},
      {current, "OlderSet/Fresh.preset", "fresh", 20},
      {current, "Untouched/First.preset", "first", 20},
      {current, "Untouched/Added.preset", "added", 20},
      {current, "@Delay FX/Echo.preset", "echo", 20},
      {current, "@Delay FX/Mine.preset", "delay mine", 30},
  };
  for (const auto& f : files) Write(f.folder + "/" + f.path, f.text);
  for (const auto& f : files) SetTime(f.folder + "/" + f.path, f.hour);
  // A folder's time is when a file last came or went: the deletion, and the save beside the
  // older set's Top, touched theirs; the others are as seeded.
  for (const char* folder : {"Both", "EditedOld", "EditedNew", "EditedBoth", "Untouched"}) SetTime(old + "/" + folder, 0);
  for (const char* folder : {"OldOnly", "Deleted", "OlderSet"}) SetTime(old + "/" + folder, 10);

  EXPECT_EQ(PlatformSettleDocumentsFolder(old, current, shared, true, m_Environment.home), old);
  EXPECT_EQ(Files(old), (std::vector<std::pair<std::string, std::string>>{
                            {"@Delay FX/Echo.preset", "echo"},
                            {"@Delay FX/Mine.preset", "delay mine"},
                            {"Both/Same.preset", "same"},
                            {"Deleted/Kept.preset", "kept"},
                            {"EditedBoth/Warm (older copy).preset", "mine A"},
                            {"EditedBoth/Warm.preset", "mine B"},
                            {"EditedNew/Warm (factory).preset", "warm"},
                            {"EditedNew/Warm.preset", "warm, mine"},
                            {"EditedOld/Warm (factory).preset", "warm"},
                            {"EditedOld/Warm.preset", "warm, mine"},
                            {"NewOnly/Saved.preset", "saved"},
                            {"OldOnly/Mine.preset", "mine"},
                            {"OlderSet/Fresh.preset", "fresh"},
                            {"OlderSet/Mine.preset", "older set mine"},
                            {"OlderSet/Top (factory).preset", "top 2"},
                            {"OlderSet/Top.preset", "top 1"},
                            {"Untouched/Added.preset", "added"},
                            {"Untouched/First.preset", "first"}}));
  EXPECT_FALSE(fs::exists(current)) << "today's folder gave everything away or held only copies of the shared presets";
  EXPECT_EQ(gLogged.size(), 4u) << "a line for each pair kept";
  for (const char* kept : {"EditedBoth/Warm.preset", "EditedNew/Warm.preset", "EditedOld/Warm.preset", "OlderSet/Top.preset"})
    EXPECT_EQ(LinesWith(current + "/" + kept + " and " + old + "/" + kept), 1) << kept;

  // Later calls of the same process go straight to the old folder.
  Write(current + "/Later.preset", "later");
  gLogged.clear();
  EXPECT_EQ(PlatformSettleDocumentsFolder(old, current, shared, true, m_Environment.home), old);
  EXPECT_FALSE(fs::exists(old + "/Later.preset"));
  EXPECT_TRUE(gLogged.empty());
}

TEST_F(Folders, ANewPresetFolderThatGivesEverythingAwayGoes) {
  const std::string home = m_Environment.home;
  const std::string old = home + "/Documents/Ferndusk/GLARVEX", current = home + "/Ferndusk/GLARVEX";
  Write(old + "/Mine.preset", "mine");
  Write(current + "/Saved.preset", "saved");
  Write(current + "/Tape/Slap.preset", "slap");
  EXPECT_EQ(PlatformSettleDocumentsFolder(old, current, m_Base + "/root/missing", true, m_Environment.home), old);
  EXPECT_EQ(Read(old + "/Saved.preset"), "saved");
  EXPECT_EQ(Read(old + "/Tape/Slap.preset"), "slap");
  EXPECT_FALSE(fs::exists(current));
  EXPECT_TRUE(gLogged.empty());
}

}  // namespace
