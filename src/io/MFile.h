#pragma once
// MFile: files and folders by path, as static operations: existence and type queries,
// sizes, permissions, creating folders and folder chains, copying files and folder trees,
// deleting and renaming, listing a folder (Iterator with MFileDescriptor), collecting file
// lists, the system folders table (SystemPath), temporary file names, and handing files,
// folders, web and mail addresses to the system (MFileLaunch.cpp).
//
// Paths are texts. Before a path reaches the system it is normalised with
// MPathFormat<0>::GetCorrectPath ("~" is HOME, relative paths hang below the current
// folder, no trailing slash) and handed over as UTF-8. Messages name the path as the
// caller passed it.
//
// New folders get the mode 0777 and new files 0666, both under the process's umask; the
// operations never widen a mode afterwards.
//
// Threads: any thread; the only shared state is the system folders table, filled once
// under its lock. An Iterator belongs to one thread.
#include <cstdint>

#include "kernel/MString.h"
#include "kernel/MStringList.h"

class MBitmap;
class MDateTime;
class MFileFilterBase;

// The firm's folder name under the application-support folders.
extern const char* MCompany;

// What the system says of one listed entry; only the node flags are asked for.
struct MFileCatalogInfo {
  static constexpr uint16_t kDirectoryFlag = 0x10;
  uint16_t m_NodeFlags = 0;
};

// One entry of a folder listing.
class MFileDescriptor {
 public:
  MFileDescriptor() = default;
  virtual ~MFileDescriptor() = default;
  // Sets IsDirectory: 1 inside the volumes folder, else the directory bit of the node
  // flags. A derived descriptor may look at more of the entry.
  virtual void Initialize(char inVolumes, const MFileCatalogInfo& info);

  MStringT<60> Name;     // name within the folder; a full path when NameIsPath is set
  char IsDirectory = 0;
  char NameIsPath = 0;   // an entry the iterator added itself; viewers show the last part
  char Priority = 0;     // 0 the fixed root names, 1 the home-related places
};

class MFile {
 public:
  // Extension masks of the global file filters (MFileFilter, kernel/MPathFormat.h).
  static constexpr const char* AudioFileMask = "wav;rf64;maf;aif;aiff;mp3;flac;aifc;m4a;aac;ac3;caf;mp4;snd;au;sd2";
  static constexpr const char* ImageFileMask = "png;jpg;jpeg;tga;mimg";
  static constexpr const char* TextFileMask = "txt;rtf;doc;pdf";
  static constexpr const char* NeuralAmpFileMask = "nam";
  // A PNG file of this name in a folder gives it and the folders below it their icon.
  static const char* DirectoryIconFileName;

  // The folders of the system and of the user, as a Linux desktop defines them (the XDG
  // base-directory and user-dirs conventions, platform/paths/Folders.h). The built-in system
  // folders sit behind the process's system root (platform/paths/SystemRoot.h).
  struct SystemPath {
    enum Enum : int {
      GlobalData = 0,   // MCompany in the first of $XDG_DATA_DIRS holding it (/usr/local/share, /usr/share)
      UserData,         // $XDG_DATA_HOME/MCompany (~/.local/share/Ferndusk)
      Home,             // HOME exactly
      SharedDocuments,  // the system data folder that holds GlobalData
      Documents,        // this and the user's other folders: user-dirs.dirs, else the home folder
      Applications,     // /usr/share/applications
      SystemLibrary,    // /usr/lib
      GlobalMenu,       // GlobalData/Menu
      UserMenu,         // UserData/Menu
      GlobalMenu2,
      UserMenu2,
      Desktop2,
      Desktop,
      CompanyLib,  // GlobalData/LIB
      CompanyLib2,
      Fonts,  // /usr/share/fonts; all font folders: GetFontFolders
      Downloads,
      Music,
      Movies,  // XDG_VIDEOS_DIR
      Pictures,
      Temporary,  // $XDG_CACHE_HOME/MCompany/tmp (~/.cache/Ferndusk/tmp)
      Logs,       // $XDG_STATE_HOME/MCompany/logs (~/.local/state/Ferndusk/logs)
    };
    // [any-thread] The folder's absolute path without a final '/'. The table is filled on
    // the first call (HOME, the XDG variables, user-dirs.dirs and the system root are read
    // then, once); a user data folder that an older release left in ~/Library/Application
    // Support is moved to its place then, or merged into it (PlatformSettleUserData; under a
    // sandboxed host it goes to the user's own data folder or is used where it is). A user
    // data folder used where it is that another process moves away meanwhile is settled
    // again at the next query of UserData, UserMenu or UserMenu2. A query creates no folder
    // otherwise: whoever writes into one makes it, and the system's folders are only ever
    // read.
    static MStringT<60> Get(Enum which);
    // [any-thread] The folder `below` (a relative path, "Ferndusk/Glarvex") in the user's
    // documents folder (Get(Documents)). Older releases kept such folders below ~/Documents,
    // whatever the documents folder is called now: where that copy exists it is the one
    // returned, and with merge what the documents folder's copy holds joins it, once a
    // process (PlatformSettleDocumentsFolder; shared names the folder whose files seed a
    // preset folder, empty for none). Creates no folder otherwise.
    static MStringT<60> GetInDocuments(const MStringT<60>& below, const MStringT<60>& shared, bool merge);
    // [any-thread] Appends the font folders, the system's first (Get(Fonts)), then
    // /usr/local/share/fonts, $XDG_DATA_HOME/fonts and ~/.fonts.
    static void GetFontFolders(MStringList& folders);
    // [any-thread] Fills the table again from the environment of this moment, as on the
    // first call (for tests that change HOME, the XDG variables or user-dirs.dirs).
    static void Reread();
  };

  // ---- Queries: they never throw --------------------------------------------------------

  // [any-thread] A file or a folder is at the path.
  static bool Exists(const MStringT<60>& path, char unused = 0);
  // [any-thread] Something that is not a folder is at the path.
  static bool IsFile(const MStringT<60>& path, char unused = 0);
  // [any-thread] A folder is at the path.
  static bool IsDirectory(const MStringT<60>& path, char unused = 0);
  // [any-thread] The same answer as IsDirectory.
  static bool IsPathAccessible(const MStringT<60>& path, char unused = 0);
  // [any-thread] name is non-empty and begins with "."; path is not looked at.
  static bool IsHidden(const MStringT<60>& path, const MStringT<60>& name);
  // [any-thread] Size in bytes; -1 for a folder, a missing file or one that cannot be read.
  static long long GetFileSize(const MStringT<60>& path);
  // [any-thread] Fills each given time with the file's (or folder's) creation, content
  // modification and last access time, in UTC to the second; the microseconds of each
  // MDateTime are left as they were. A file system that keeps no creation time gives the
  // modification time in its place. Throws "Cannot retrieve file time of  \"{0}\"." (two
  // blanks) when nothing is at the path or the system cannot say, also with all three null.
  static void GetFileTime(const MStringT<60>& path, MDateTime* created, MDateTime* modified, MDateTime* accessed);
  // [any-thread] A file's size in bytes (-1 for a folder) and its content modification time
  // (as GetFileTime gives it) from one look at the file's information, for tests of whether
  // a file changed. False, with both left as they were, when nothing is at the path or the
  // system cannot say (no MException for that).
  static bool GetFileSizeAndTime(const MStringT<60>& path, long long& size, MDateTime& modified);

  // ---- Changes --------------------------------------------------------------------------

  // [any-thread] Sets the permission mode (low 16 bits). A missing path does nothing; a
  // refused change throws "Cannot change file attributes for \"{0}\".".
  static void SetFilePermissions(const MStringT<60>& path, int mode);
  // [any-thread] Creates one folder whose parent exists; nothing when it is a folder
  // already. Throws "Could not create path \"{0}\"." (also for a missing parent).
  static void CreateDir(const MStringT<60>& path);
  // [any-thread] Creates the folder and every missing folder above it; nothing for an
  // existing folder or an empty path. Throws "Could not create path \"{0}\".", possibly
  // naming a folder above the one asked for.
  static void CreatePath(const MStringT<60>& path);
  // [any-thread] Copies one file in 64 KiB blocks; an existing destination is replaced.
  // The file streams' open, read and write errors pass through; a destination that was
  // begun stays as far as it was written.
  static void CopyFile(const MStringT<60>& source, const MStringT<60>& destination);
  // [any-thread] Copies a file, or a folder with everything in it (hidden entries too),
  // creating the destination folders. Stops at the first failure; what was copied stays.
  static void Copy(const MStringT<60>& source, const MStringT<60>& destination);
  // [any-thread] Deletes a file (DeleteHelper). Throws "There is no file \"{0}\"." when
  // the path is not a file (a folder, nothing), "Could not delete object \"{0}\"." when
  // the system refuses.
  static void DeleteFile(const MStringT<60>& path);
  // [any-thread] Deletes a file, or a folder with everything in it (DeleteHelper).
  static void Delete(const MStringT<60>& path);
  // [any-thread] Renames a file or folder. Never replaces what is already at the new
  // path: that, a missing source or a refusal of the system throws "Could not rename file
  // \"{0}\" to \"{1}\".".
  static void Rename(const MStringT<60>& from, const MStringT<60>& to);

  // ---- Listing --------------------------------------------------------------------------

  // Told of each folder before GetFileList lists it; false skips it and all below it.
  class GetFileListProgress {
   public:
    virtual ~GetFileListProgress() = default;
    virtual bool OnFolder(const MStringT<60>& folder) = 0;
  };

  // A folder listing in progress. A missing or unreadable folder yields nothing (apart
  // from the entries the iterator adds itself for "/" and "/Users"). Symbolic links are
  // listed as files (in "/Volumes" every entry is a folder).
  class Iterator {
   public:
    // Folders are reported when includeFolders is set, files when includeFiles is set and
    // the filter (optional, borrowed) accepts their name. Never throws.
    Iterator(const MStringT<60>& folder, char includeFolders, char includeFiles, const MFileFilterBase* filter);
    // Closes the system listing.
    ~Iterator();
    Iterator(const Iterator&) = delete;
    Iterator& operator=(const Iterator&) = delete;

    // Fills entry with the next entry in the system's order, then the added entries:
    // over "/" exactly nine (Applications, Library, System, Users, Volumes, then the home,
    // desktop, documents and downloads paths), over "/Users" the current user's folder
    // name once more. False at the end, and from then on.
    bool GetNext(MFileDescriptor& entry);

    MStringT<60> m_Path;
    char m_IncludeFolders;
    char m_IncludeFiles;
    const MFileFilterBase* m_Filter;  // borrowed
    int m_AddedIndex = -1;
    int m_Mode = 0;  // 0 a folder, 1 "/Users", 2 the root, 3 "/Users" after an empty listing
    void* m_SystemIterator = nullptr;  // the open directory stream
    char m_InVolumes = 0;
    int m_Count = 0;
  };

  // [any-thread] Appends to list the entries of folder (all levels when recursive), then
  // sorts the whole list, old entries and new, with MStringList::SortAlphaNum ("file 2"
  // before "file 10"). Each entry is the path of folder relative to base joined with the
  // entry's name: an empty base gives absolute paths, base equal to folder bare names.
  // When folder names a file, that one path is appended (if files are included and the
  // filter accepts it), unsorted.
  static void GetFileList(char includeFolders, char includeFiles, MStringT<60> base, MStringT<60> folder,
                          char recursive, MStringList& list, const MFileFilterBase* filter = nullptr,
                          GetFileListProgress* progress = nullptr);
  // The recursive worker of GetFileList (note the order of folder and prefix). An
  // MException inside one level ends that level quietly.
  static void GetFileListRecursed(char includeFolders, char includeFiles, const MStringT<60>& folder,
                                  const MStringT<60>& prefix, char recursive, MStringList& list,
                                  const MFileFilterBase* filter, GetFileListProgress* progress);
  // [any-thread] The absolute paths of the mounted volumes ("/Volumes/..."), sorted.
  static void GetDriveList(MStringList& list);

  // [any-thread] A new, empty file next to the temporary folder ("…/tmp" followed by a
  // number and suffix), reserved so that no other process gets the same name. numbered:
  // the candidates are the bare "tmp" + suffix, then the numbers 1, 2, ...; an old file of
  // a candidate name is deleted first. Otherwise the number is drawn at random (it may be
  // negative). When the folder cannot be written the first free name is returned unmade.
  static MStringT<60> GetTemporaryFileName(char numbered, const MStringT<60>& suffix);

  // [any-thread] name inside the logs folder (SystemPath::Logs), for a log about to be
  // written: the folder is made when missing. Throws "Could not create path \"{0}\"." when
  // it cannot be.
  static MStringT<60> GetLogPath(const MStringT<60>& name);

  // ---- Launching (MFileLaunch.cpp) ------------------------------------------------------

  // [any-thread] A folder (or bundle) is opened with its default handler (arguments,
  // workingFolder and wait do not apply) and gives 0. Anything else is started as a
  // program with the arguments, found through PATH when the name holds no slash, in
  // workingFolder when it is non-empty. Without wait the result is 0 at once; with wait
  // it is the wait status of the ended program (its exit status in bits 8 to 15). Throws
  // "Could not execute file \"{0}\"." when the system cannot start it.
  static int ExecuteFile(MStringT<60> path, const MStringList* arguments, const MStringT<60>& workingFolder,
                         char wait, char unused = 0);
  // [any-thread] Opens an address with its default handler; an absolute path becomes a
  // "file://" address. Empty does nothing; failures are silent.
  static void ExecuteWWW(const MStringT<60>& address);
  // [any-thread] Opens a new mail to the address ("mailto:" and the percent-encoded
  // address, "?subject=" and the percent-encoded subject when there is one). Silent.
  static void ExecuteMail(const MStringT<60>& address, const MStringT<60>& subject);
  // [any-thread] Shows a file or folder through the system's opener and waits for the
  // opener to take the request; its result is not looked at.
  static void ExecuteBrowser(const MStringT<60>& path);

  // ---- Icons (MFileIcon.cpp) ------------------------------------------------------------

  // [main-thread] The icon the file widgets show for path, owned by a cache that lives as
  // long as the program (never delete or change it): a folder's ".directoryicon" PNG or
  // the nearest one above it; else the home, documents, downloads or desktop icon for
  // those folders, the folder icon for others; for files the audio, image or text icon by
  // extension, else the file icon. Null only when an icon file exists but cannot be read,
  // is larger than 256 x 256 pixels (refused having read its header) or would take the
  // folder icons kept past 4 MiB; such a file is tried again at the next call. The bitmap
  // argument is not used.
  static MBitmap* GetFileIcon(MStringT<60> path, MBitmap& unused);
};

// [any-thread] Removes what is at the path: a file or a symbolic link itself, or a folder
// with everything in it. Symbolic links inside the folder are removed as links and never
// followed, so nothing outside the folder is touched. Throws "Could not delete object
// \"{0}\"." with the path as passed when nothing is there, when the system refuses (what
// was removed by then stays removed), and, before touching anything, for the root folder
// and for a path whose last part is "." or "..", which can never be removed.
void DeleteHelper(const MStringT<60>& path);
