#pragma once
// MFile: files and folders by path. What is here so far: existence, creating folders,
// copying, the system folders table and the file masks of the global file filters.
// Paths are normalised with MPathFormat<0>::GetCorrectPath and go to the system as UTF-8.
//
// Threads: any thread; the only shared state is the system folders table, filled once
// under its lock.
#include "kernel/MString.h"

// The firm's folder name under the application-support folders.
extern const char* MCompany;

class MFile {
 public:
  // Extension masks of the global file filters (MFileFilter, kernel/MPathFormat.h).
  static constexpr const char* AudioFileMask = "wav;rf64;maf;aif;aiff;mp3;flac;aifc;m4a;aac;ac3;caf;mp4;snd;au;sd2";
  static constexpr const char* ImageFileMask = "png;jpg;jpeg;tga;mimg";
  static constexpr const char* TextFileMask = "txt;rtf;doc;pdf";
  static constexpr const char* NeuralAmpFileMask = "nam";

  // The folders of the system and of the user. Absolute folders sit behind the process's
  // system root (platform/paths/SystemRoot.h); "~" is HOME.
  struct SystemPath {
    enum Enum : int {
      GlobalData = 0,  // "/Library/Application Support/" + MCompany
      UserData,        // "~/Library/Application Support/" + MCompany
      Home,
      SharedDocuments,
      Documents,
      Applications,
      SystemLibrary,
      GlobalMenu,
      UserMenu,
      GlobalMenu2,
      UserMenu2,
      Desktop2,
      Desktop,
      CompanyLib,
      CompanyLib2,
      Fonts,
      Downloads,
      Music,
      Movies,
      Pictures,
      Temporary,
      Logs,  // "~/Desktop/Logs"
    };
    // [any-thread] The folder's absolute path without a final '/'. The table is filled on
    // the first call (HOME and the system root are read then, once). A missing folder is
    // created; failing that is ignored, except for Logs, which throws "Could not create
    // path \"{0}\".".
    static MStringT<60> Get(Enum which);
  };

  // [any-thread] True when a file or folder is at the normalised path; never throws.
  static bool Exists(const MStringT<60>& path, char unused = 0);
  // [any-thread] Creates the folder and every missing folder above it; nothing for an
  // existing folder or an empty path. Throws "Could not create path \"{0}\".".
  static void CreatePath(const MStringT<60>& path);
  // [any-thread] Copies a file, or a folder with everything in it (creating the target
  // folder). Throws "Could not copy \"{0}\"." with the source when anything fails; what
  // was copied stays.
  static void Copy(const MStringT<60>& source, const MStringT<60>& target);
  // [any-thread] name inside the logs folder (SystemPath::Logs).
  static MStringT<60> GetLogPath(const MStringT<60>& name);
};
