/*
 * Builds a throwaway home and system root in the temporary directory and redirects the process
 * there through HOME and PlatformSetSystemRoot. One path string carries the state: entering fills
 * it, leaving deletes the tree and empties it, so repeating either call does nothing. The
 * environment changes are process-wide, so enter before starting threads that read it.
 */
#include "support/TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/paths/SystemRoot.h"

namespace glarvex_test {
namespace {
// Empty means that no sandbox exists.
std::string gSandbox;
}

const std::string& SandboxFolder() { return gSandbox; }

void ClearFolderVariables() {
  for (const char* name : {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"})
    unsetenv(name);
}

void EnterSandbox() {
  if (!gSandbox.empty()) return;
  // mkdtemp overwrites the six X characters in place, hence a mutable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "glarvex-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  gSandbox = pattern;
  std::filesystem::create_directories(gSandbox + "/home");
  std::filesystem::create_directories(gSandbox + "/root");
  // The home folder of a desktop account: its own folders made and named in
  // user-dirs.dirs, as the desktop's first login leaves them.
  std::filesystem::create_directories(gSandbox + "/home/.config");
  std::ofstream dirs(gSandbox + "/home/.config/user-dirs.dirs");
  for (const auto& [key, name] : {std::pair<const char*, const char*>{"DESKTOP", "Desktop"}, {"DOCUMENTS", "Documents"},
                                  {"DOWNLOAD", "Downloads"}, {"MUSIC", "Music"}, {"PICTURES", "Pictures"},
                                  {"VIDEOS", "Videos"}}) {
    // $HOME is written literally: the MUSIC pair gives XDG_MUSIC_DIR="$HOME/Music".
    dirs << "XDG_" << key << "_DIR=\"$HOME/" << name << "\"\n";
    std::filesystem::create_directories(gSandbox + "/home/" + name);
  }
  setenv("HOME", (gSandbox + "/home").c_str(), 1);
  ClearFolderVariables();
  PlatformSetSystemRoot((gSandbox + "/root").c_str());
}

void LeaveSandbox() {
  if (gSandbox.empty()) return;
  // With an error code, a failed removal does not throw, and the path is still cleared.
  std::error_code ignored;
  std::filesystem::remove_all(gSandbox, ignored);
  gSandbox.clear();
}

}  // namespace glarvex_test
