#pragma once
// The folders a Linux desktop gives a program, after the XDG base-directory and user-dirs
// conventions: where a user's data, state and cache go, the system's shared data folders,
// the user's documents, desktop and media folders, and the font folders.
//
// Nothing here creates a folder, with two exceptions that say so: PlatformSettleUserData and
// PlatformSettleDocumentsFolder, which move a user's data and documents from where older
// releases kept them.
#include <string>
#include <vector>

// What the folders are worked out from. Each XDG variable that is unset, empty or not an
// absolute path counts as unset, as the conventions ask: a relative value would make the
// folders depend on the host's current folder.
struct PlatformEnvironment {
  std::string home;        // HOME as given, "" when unset
  std::string dataHome;    // XDG_DATA_HOME
  std::string stateHome;   // XDG_STATE_HOME
  std::string cacheHome;   // XDG_CACHE_HOME
  std::string configHome;  // XDG_CONFIG_HOME (where user-dirs.dirs lives)
  std::string dataDirs;    // XDG_DATA_DIRS, folders separated by ':'
  // Put in front of the built-in system folders ("/usr/share", ...), never in front of a
  // folder an XDG variable or user-dirs.dirs names (PlatformSystemRoot).
  std::string systemRoot;
};

// [any-thread] The process's HOME, XDG variables and system root, read now.
PlatformEnvironment PlatformReadEnvironment();

// Absolute paths without a final '/' (home is HOME exactly as given).
struct PlatformFolders {
  std::string home;
  std::string userData;    // $XDG_DATA_HOME/<company>, default ~/.local/share/<company>
  std::string sharedData;  // the system data folder that holds globalData ("/usr/share", ...)
  std::string globalData;  // <company> in the first of $XDG_DATA_DIRS that has it, else in the first
  std::string state;       // $XDG_STATE_HOME/<company>, default ~/.local/state/<company>
  std::string cache;       // $XDG_CACHE_HOME/<company>, default ~/.cache/<company>
  // From user-dirs.dirs (XDG_DESKTOP_DIR, ...); the home folder where it names none.
  std::string desktop, documents, downloads, music, pictures, videos;
  std::string applications;   // the desktop's list of programs, /usr/share/applications
  std::string systemLibrary;  // /usr/lib
  // The font folders, the system's first: /usr/share/fonts, /usr/local/share/fonts,
  // $XDG_DATA_HOME/fonts, ~/.fonts (fontconfig's default set).
  std::vector<std::string> fonts;
};

// [any-thread] The folders for this environment and company name. Reads user-dirs.dirs and
// looks which system data folder holds the company's; creates nothing.
PlatformFolders PlatformFindFolders(const PlatformEnvironment& environment, const std::string& company);

// [any-thread] The folder that the text of a user-dirs.dirs file gives for a name such as
// "DOCUMENTS" (its XDG_DOCUMENTS_DIR line, the last one when there are several), or "" when
// it names none or the line is malformed. The file is data, never run: only
// XDG_<name>_DIR="$HOME/..." and XDG_<name>_DIR="/..." are understood, with backslash
// escapes inside the quotes; "$HOME" alone means the home folder.
std::string PlatformUserDirFromText(const std::string& text, const std::string& name, const std::string& home);

// [any-thread] Where older releases kept a user's data: ~/Library/Application Support/<company>.
// "" when home is empty (that place would then be the system's own folder).
std::string PlatformOldUserData(const std::string& home, const std::string& company);

// [any-thread] Whether folder lies in a sandboxed host's own folders, ~/.var/app/<id>/...,
// where such a host points XDG_DATA_HOME. False when home is empty or relative.
bool PlatformIsSandboxedFolder(const std::string& folder, const std::string& home);

// [any-thread] The user data folder to use; creates and moves folders, and logs (SystemLog)
// what it could not settle without a word. Moves and merges never replace a file and copy
// where the file system refuses a move (PlatformFolderMerge, FolderMerge.h).
// - oldFolder is no folder, or both name one folder: newFolder, untouched.
// - newFolder does not exist: oldFolder is moved to newFolder (its parent folders are made
//   for that), and the "Application Support" and "Library" folders above oldFolder are
//   removed when that leaves them empty. Where the file system refuses the move (another
//   file system, no rights), its files are copied into a newFolder made for them; where
//   that fails too, newFolder goes again and oldFolder is returned, so the data is read
//   where it is.
// - Both exist: what oldFolder holds joins newFolder (PlatformFolderMerge: two differing
//   copies of a file both kept, the newer under the name; a linked folder outside home
//   keeps its files), and the folders emptied so go.
//   Where newFolder takes nothing, newFolder's files join oldFolder instead, which is
//   returned. An older release that writes into oldFolder again later has its files taken
//   in so on the next call.
// - newFolder lies in a sandboxed host's folders (PlatformIsSandboxedFolder), which no other
//   host sees: nothing goes in there. Where the box sees the user's own data folder
//   (~/.local/share/<company>, where a host outside the box moves the data), that one is
//   the target above; else oldFolder is used where it is, and without oldFolder the
//   sandboxed host's own folder is returned.
// - newFolder is something other than a folder: oldFolder.
std::string PlatformSettleUserData(const std::string& oldFolder, const std::string& newFolder,
                                   const std::string& home);

// [any-thread] The documents folder of older releases, ~/Documents, whatever user-dirs.dirs
// names; "" when home is empty.
std::string PlatformOldDocuments(const std::string& home);

// [any-thread] Which copy of a folder of the user's documents to use (the custom presets,
// the dropped files, the samples), given where older releases kept it (oldFolder, below
// PlatformOldDocuments) and where the documents folder puts it now (newFolder).
// sharedFolder names the folder whose files seed a new preset folder ("" for none); home is
// the user's home folder, outside which the merge brings no files out of a linked folder.
// - oldFolder is no folder, or both name one folder: newFolder.
// - Only oldFolder exists, or both do and merge is false: oldFolder, used where it is.
// - Both exist: oldFolder, after what newFolder holds has joined it (PlatformFolderMerge,
//   with the preset rules of sharedFolder: a user's edit never hidden behind a factory copy,
//   today's factory presets listed, a factory preset the user deleted from oldFolder kept
//   out). The first call in a process for the pair does this; the folders emptied so go,
//   newFolder too. Where oldFolder takes nothing, oldFolder's files join newFolder instead,
//   which is returned then.
std::string PlatformSettleDocumentsFolder(const std::string& oldFolder, const std::string& newFolder,
                                          const std::string& sharedFolder, bool merge, const std::string& home);
