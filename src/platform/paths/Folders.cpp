#include "platform/paths/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/appkit/SystemLog.h"
#include "platform/paths/FolderMerge.h"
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

// Both names reach one folder (a link, or a documents folder named as the old place).
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void Log(const std::string& line) { appkit::SystemLog(line.c_str()); }

// Merges from into into (PlatformFolderMerge); where into takes nothing, what it holds joins
// from instead. Returns the folder that then holds the files of both.
std::string MergeEitherWay(const std::string& from, const std::string& into, const std::string& shared,
                           const std::string& home) {
  PlatformFolderMerge forward(from, into, shared, home);
  if (forward.Run()) return into;
  PlatformFolderMerge back(into, from, shared, home);
  if (back.Run()) {
    Log("Not moved into " + into + ", as " + forward.Failure() + ": " + from + " is used where it is");
    return from;
  }
  Log("Not moved into " + into + ", as " + forward.Failure() + ", nor back, as " + back.Failure() + ": " + from +
      " stays where it is, unused");
  return into;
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

// The data folder of a user's own, ~/.local/share/<company>, for a sandboxed host's folder
// of the same company.
std::string UsersOwnDataFolder(const std::string& home, const std::string& sandboxed) {
  return WithoutFinalSlashes(home) + "/.local/share" + sandboxed.substr(sandboxed.find_last_of('/'));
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
  std::string target = newFolder;
  if (PlatformIsSandboxedFolder(newFolder, home)) {
    // A sandboxed host's own folder is out of every other host's sight: the user's data
    // stays outside it, in the user's own data folder where a host outside the box moved
    // it (when the box sees that folder), else where it is.
    const std::string own = UsersOwnDataFolder(home, newFolder);
    if (!IsFolder(oldFolder)) return IsFolder(own) ? own : newFolder;
    if (!IsFolder(own) || SameFolder(oldFolder, own)) return oldFolder;
    target = own;
  } else if (!IsFolder(oldFolder) || SameFolder(oldFolder, newFolder)) {
    return newFolder;
  }
  if (!Exists(target)) {
    const std::string parent = Parent(target);
    if (!parent.empty()) MakeFolders(parent);
    const int refused = PlatformMoveFolderKeepingLinks(oldFolder, target, oldFolder);
    if (refused == 0) {
      RemoveEmptiedLibrary(oldFolder);
      return target;
    }
    // Another file system, no right to take the folder out of its own, no RENAME_NOREPLACE:
    // the files go one by one into a folder made for them (unless another process of the
    // same user made it a moment ago).
    const int made = mkdir(target.c_str(), 0777) == 0 ? 0 : errno;
    if (made != 0 && !IsFolder(target)) {
      Log("Not moved to " + target + ", as " + std::strerror(made) + ": " + oldFolder + " is used where it is");
      return oldFolder;
    }
  }
  if (!IsFolder(target)) {
    Log("Not moved, as " + target + " is no folder: " + oldFolder + " is used where it is");
    return oldFolder;
  }
  const std::string used = MergeEitherWay(oldFolder, target, std::string(), home);
  if (!Exists(oldFolder)) RemoveEmptiedLibrary(oldFolder);
  return used;
}

std::string PlatformOldDocuments(const std::string& home) {
  if (home.empty()) return std::string();
  return WithoutFinalSlashes(home) + "/Documents";
}

std::string PlatformSettleDocumentsFolder(const std::string& oldFolder, const std::string& newFolder,
                                          const std::string& sharedFolder, bool merge, const std::string& home) {
  if (!IsFolder(oldFolder) || SameFolder(oldFolder, newFolder)) return newFolder;
  if (!merge || !IsFolder(newFolder)) return oldFolder;
  // Both hold files: the new folder was made by a release that no longer saw the old one,
  // and what the user saved there since joins the old folder. Once in a process is enough:
  // the folder is asked for at each preset step.
  static std::mutex mutex;
  static std::map<std::string, std::string> settled;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string pair = oldFolder + '\0' + newFolder;
  const auto found = settled.find(pair);
  if (found != settled.end()) return found->second;
  return settled[pair] = MergeEitherWay(newFolder, oldFolder, sharedFolder, home);
}
