#include "platform/paths/Folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

}  // namespace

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

std::string PlatformSettleUserData(const std::string& oldFolder, const std::string& newFolder) {
  if (Exists(newFolder) || !IsFolder(oldFolder)) return newFolder;
  const std::string parent = Parent(newFolder);
  if (!parent.empty()) MakeFolders(parent);
  if (rename(oldFolder.c_str(), newFolder.c_str()) != 0) {
    // Another process of the same user may have moved it a moment ago.
    return IsFolder(newFolder) ? newFolder : oldFolder;
  }
  // Older releases made these two for the moved folder alone; rmdir keeps anything else.
  const std::string support = Parent(oldFolder);
  if (NamedAs(support, "Application Support") && rmdir(support.c_str()) == 0) {
    const std::string library = Parent(support);
    if (NamedAs(library, "Library")) rmdir(library.c_str());
  }
  return newFolder;
}
