#include "platform/paths/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/appkit/SystemLog.h"
#include "platform/paths/SystemRoot.h"

namespace {

bool IsFolder(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info;
  return !path.empty() && lstat(path.c_str(), &info) == 0;
}

std::string WithoutFinalSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An XDG variable's value, or "" where the conventions say to ignore it.
std::string AbsoluteOrNothing(const char* value) {
  if (!value || value[0] != '/') return std::string();
  return WithoutFinalSlashes(value);
}

std::string Joined(const std::string& folder, const char* name) { return folder + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of one line after its '=', or "" when it is not one the convention writes.
std::string ParseUserDirValue(const std::string& line, size_t at, const std::string& home) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at >= line.size() || line[at] != '"') return std::string();
  ++at;
  std::string path;
  static const std::string kHome = "$HOME";
  if (line.compare(at, kHome.size(), kHome) == 0) {
    const size_t after = at + kHome.size();
    if (after < line.size() && line[after] != '/' && line[after] != '"') return std::string();  // "$HOMEX"
    path = home;
    at = after;
  } else if (at >= line.size() || line[at] != '/') {
    return std::string();
  }
  bool closed = false;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '\\' && at + 1 < line.size()) {
      path += line[++at];
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      path += c;
    }
  }
  if (!closed || path.empty()) return std::string();
  return WithoutFinalSlashes(path);
}

// Makes a folder and the missing ones above it; false when it is not there afterwards.
bool MakeFolders(const std::string& path) {
  if (path.empty() || IsFolder(path)) return !path.empty();
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeFolders(path.substr(0, slash));
  return mkdir(path.c_str(), 0777) == 0 || IsFolder(path);
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

bool NamedAs(const std::string& path, const char* name) {
  const size_t slash = path.find_last_of('/');
  return slash != std::string::npos && path.compare(slash + 1, std::string::npos, name) == 0;
}

// A folder itself, not a link to one: what a merge may step into.
bool IsRealFolder(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Both names reach one folder (a link, or a documents folder named as the old place).
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SameBytes(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode) || first.st_size != second.st_size) return false;
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  char x[4096], y[4096];
  while (left && right) {
    left.read(x, sizeof x);
    right.read(y, sizeof y);
    if (left.gcount() != right.gcount() || std::char_traits<char>::compare(x, y, static_cast<size_t>(left.gcount())))
      return false;
  }
  return !left && !right;
}

// rename that never replaces: a name another process made a moment ago keeps its file.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // File systems without the flag: only the check before the move guards the target.
  if (errno != EINVAL && errno != ENOSYS) return false;
  return !Exists(to) && rename(from.c_str(), to.c_str()) == 0;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
  }
  return names;
}

// Says of a file of the folder being emptied (its path below that folder, its full path)
// that it may stay where it is without a word: nothing would be lost with it.
using MayStay = std::function<bool(const std::string& relative, const std::string& path)>;

// Moves into `into` every entry of `from` that `into` lacks, stepping into folders both
// hold, and removes the folders of `from` that this empties (`from` itself too). Nothing in
// `into` is replaced. Adds to stayed the paths below `from` of what stays there, but for
// what mayStay lets stay.
void MoveInMissing(const std::string& from, const std::string& into, const std::string& relative,
                   const MayStay& mayStay, std::vector<std::string>& stayed) {
  for (const std::string& name : NamesIn(from)) {
    const std::string source = Joined(from, name.c_str()), target = Joined(into, name.c_str());
    const std::string below = relative.empty() ? name : relative + "/" + name;
    if (IsRealFolder(source) && (IsRealFolder(target) || (mayStay && !Exists(target) && MakeFolders(target)))) {
      // With files that may stay, a folder is gone through rather than moved whole, so
      // that those files stay behind; a folder made for it that gets nothing goes again.
      MoveInMissing(source, target, below, mayStay, stayed);
      if (mayStay) rmdir(target.c_str());
      continue;
    }
    if (mayStay && mayStay(below, source)) continue;
    if (Exists(target) || !MoveWithoutReplacing(source, target)) {
      // Another process of the same user may have moved it a moment ago.
      if (Exists(source)) stayed.push_back(below);
    }
  }
  rmdir(from.c_str());
}

// Removes the "Application Support" and "Library" folders above an old data folder when
// they hold nothing else: older releases made them for that folder alone.
void RemoveEmptiedLibrary(const std::string& oldFolder) {
  const std::string support = Parent(oldFolder);
  if (NamedAs(support, "Application Support") && rmdir(support.c_str()) == 0) {
    const std::string library = Parent(support);
    if (NamedAs(library, "Library")) rmdir(library.c_str());
  }
}

void LogWhatStayed(const std::vector<std::string>& stayed, const std::string& from, const std::string& into) {
  for (const std::string& entry : stayed) {
    const std::string line = "Not moved, as " + Joined(into, entry.c_str()) + " exists: " + Joined(from, entry.c_str());
    appkit::SystemLog(line.c_str());
  }
}

}  // namespace

bool PlatformIsSandboxedFolder(const std::string& folder, const std::string& home) {
  if (home.empty() || home[0] != '/') return false;
  const std::string boxes = WithoutFinalSlashes(home) + "/.var/app/";
  return folder.compare(0, boxes.size(), boxes) == 0;
}

PlatformEnvironment PlatformReadEnvironment() {
  PlatformEnvironment environment;
  if (const char* home = std::getenv("HOME")) environment.home = home;
  environment.dataHome = AbsoluteOrNothing(std::getenv("XDG_DATA_HOME"));
  environment.stateHome = AbsoluteOrNothing(std::getenv("XDG_STATE_HOME"));
  environment.cacheHome = AbsoluteOrNothing(std::getenv("XDG_CACHE_HOME"));
  environment.configHome = AbsoluteOrNothing(std::getenv("XDG_CONFIG_HOME"));
  if (const char* dirs = std::getenv("XDG_DATA_DIRS")) environment.dataDirs = dirs;
  environment.systemRoot = PlatformSystemRoot();
  return environment;
}

std::string PlatformUserDirFromText(const std::string& text, const std::string& name, const std::string& home) {
  const std::string key = "XDG_" + name + "_DIR";
  std::string found;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0) continue;
    at += key.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size() || line[at] != '=') continue;
    // As when the file is read by a shell, a later line replaces an earlier one; a line
    // that cannot be understood leaves the folder unnamed.
    found = ParseUserDirValue(line, at + 1, home);
  }
  return found;
}

PlatformFolders PlatformFindFolders(const PlatformEnvironment& environment, const std::string& company) {
  PlatformFolders folders;
  const std::string& home = environment.home;
  const std::string& root = environment.systemRoot;
  folders.home = home;

  auto orDefault = [&home](const std::string& given, const char* belowHome) {
    return given.empty() ? Joined(home, belowHome) : given;
  };
  const std::string dataHome = orDefault(environment.dataHome, ".local/share");
  folders.userData = Joined(dataHome, company.c_str());
  folders.state = Joined(orDefault(environment.stateHome, ".local/state"), company.c_str());
  folders.cache = Joined(orDefault(environment.cacheHome, ".cache"), company.c_str());

  std::vector<std::string> dataDirs;
  std::istringstream given(environment.dataDirs);
  for (std::string dir; std::getline(given, dir, ':');)
    if (!dir.empty() && dir[0] == '/') dataDirs.push_back(WithoutFinalSlashes(dir));
  if (dataDirs.empty()) dataDirs = {root + "/usr/local/share", root + "/usr/share"};
  folders.sharedData = dataDirs.front();
  for (const std::string& dir : dataDirs)
    if (IsFolder(Joined(dir, company.c_str()))) {
      folders.sharedData = dir;
      break;
    }
  folders.globalData = Joined(folders.sharedData, company.c_str());

  const std::string configHome = orDefault(environment.configHome, ".config");
  const std::string userDirs = ReadFile(Joined(configHome, "user-dirs.dirs"));
  auto userDir = [&](const char* name) {
    std::string folder = PlatformUserDirFromText(userDirs, name, home);
    return folder.empty() ? home : folder;
  };
  folders.desktop = userDir("DESKTOP");
  folders.documents = userDir("DOCUMENTS");
  folders.downloads = userDir("DOWNLOAD");
  folders.music = userDir("MUSIC");
  folders.pictures = userDir("PICTURES");
  folders.videos = userDir("VIDEOS");

  folders.applications = root + "/usr/share/applications";
  folders.systemLibrary = root + "/usr/lib";
  folders.fonts = {root + "/usr/share/fonts", root + "/usr/local/share/fonts", Joined(dataHome, "fonts"),
                   Joined(home, ".fonts")};
  return folders;
}

std::string PlatformOldUserData(const std::string& home, const std::string& company) {
  if (home.empty()) return std::string();
  return home + "/Library/Application Support/" + company;
}

std::string PlatformSettleUserData(const std::string& oldFolder, const std::string& newFolder,
                                   const std::string& home) {
  if (!IsFolder(oldFolder) || SameFolder(oldFolder, newFolder)) return newFolder;
  // A sandboxed host's data folder is its own: moved there, the data would be out of every
  // other host's sight, so the data is read where it is.
  if (PlatformIsSandboxedFolder(newFolder, home)) return oldFolder;
  if (Exists(newFolder)) {
    if (!IsFolder(newFolder)) return oldFolder;
    std::vector<std::string> stayed;
    MoveInMissing(oldFolder, newFolder, std::string(), MayStay(), stayed);
    LogWhatStayed(stayed, oldFolder, newFolder);
    if (stayed.empty()) RemoveEmptiedLibrary(oldFolder);
    return newFolder;
  }
  const std::string parent = Parent(newFolder);
  if (!parent.empty()) MakeFolders(parent);
  if (!MoveWithoutReplacing(oldFolder, newFolder)) {
    // Another process of the same user may have moved it a moment ago.
    return IsFolder(newFolder) ? newFolder : oldFolder;
  }
  RemoveEmptiedLibrary(oldFolder);
  return newFolder;
}

std::string PlatformOldDocuments(const std::string& home) {
  if (home.empty()) return std::string();
  return WithoutFinalSlashes(home) + "/Documents";
}

std::string PlatformSettleUserPresets(const std::string& oldFolder, const std::string& newFolder,
                                      const std::string& sharedFolder) {
  if (!IsFolder(oldFolder) || SameFolder(oldFolder, newFolder)) return newFolder;
  if (!IsFolder(newFolder)) return oldFolder;
  // Both hold presets: the new folder was made by a release that no longer saw the old one,
  // and what the user saved there since joins the old folder. Once in a process is enough:
  // the folder is asked for at each preset step, and a clash left behind would be logged
  // each time.
  static std::mutex mutex;
  static std::set<std::string> merged;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!merged.insert(oldFolder + '\0' + newFolder).second) return oldFolder;
  }
  // The seeded copies of the shared presets, and copies of what the old folder holds, lose
  // nothing by staying: moved, a shared preset the user deleted there would come back.
  const MayStay copies = [&](const std::string& relative, const std::string& path) {
    return SameBytes(path, Joined(sharedFolder, relative.c_str())) ||
           SameBytes(path, Joined(oldFolder, relative.c_str()));
  };
  std::vector<std::string> stayed;
  MoveInMissing(newFolder, oldFolder, std::string(), copies, stayed);
  LogWhatStayed(stayed, newFolder, oldFolder);
  return oldFolder;
}
