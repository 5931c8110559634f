#pragma once
// MLargeResourceLibrary: one archive file holding many files, each compressed on its own,
// with a definition (an XML tree naming the files and where their blocks lie) at the end
// and a fixed 28-byte tail. One file can be read without touching the others, straight
// from a memory mapping of the archive. The preset backup gathers the user's preset files
// into such an archive and restores them from it.
//
// Layout, integers little-endian: the file blocks back to back (the bytes, or their zlib
// or bzip2 stream under flag 0x01); the definition as binary XML (one zlib or bzip2
// stream under flag 0x02), D bytes; the tail: MD5 of the uncompressed definition (16),
// D (int64), the flags (int32). Flags: 0x01 blocks compressed, 0x02 definition
// compressed, 0x04 bzip2 instead of zlib, 0x08 compile serially, 0x10 zlib streams pass
// through the stream byte scrambler. Other bits are kept and ignored.
//
// Definition items, at any depth below the root: "file" with "path" (relative to the root
// folder given to Compile), an optional "srcpath" to read the data from instead, and
// "filestart"/"filesize" (int64) written by Compile; "dir" with "path" for a folder.
//
// Outside bytes: Load checks the tail, the definition size (at most 2 MiB) and the MD5 of
// the definition; GetFile checks each block's place against the archive. Damaged input
// gives MException, never a read outside the archive. A damaged block shows only as a
// short or failing read of that one file.
//
// Threads: Compile runs on the caller's thread and, for parallel compression, on the
// general thread pool. A library and its loaders belong to one thread at a time; loaders
// over a mapped archive may be read on different threads.
#include <cstdint>

#include "io/MFileStream.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MZLibStream.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"
#include "kernel/MThreadPool.h"

class MLargeResourceLibraryLoader;

class MLargeResourceLibrary {
 public:
  static constexpr const char* FileItemName = "file";
  static constexpr const char* DirItemName = "dir";
  static constexpr const char* AttributePath = "path";
  static constexpr const char* AttributeSourcePath = "srcpath";
  static constexpr int kFlagCompressFiles = 0x01;
  static constexpr int kFlagCompressDefinition = 0x02;
  static constexpr int kFlagBZip2 = 0x04;
  static constexpr int kFlagSerial = 0x08;
  static constexpr int kFlagScrambled = 0x10;
  static constexpr long long kMaxDefinitionSize = 2097152;
  static constexpr int kTailSize = 28;

  // Decides which items have data and opens it. The class itself is the default: "file"
  // items (name compared ignoring case) read root + ("srcpath" or "path") from disk.
  class MItemResolver {
   public:
    virtual ~MItemResolver() = default;
    // A new stream the caller owns, or null when the item has no data. The default
    // throws "Could not find required attribute (path)." and the file stream's open error.
    virtual MStream* IsFile(const MStringT<60>& root, MXmlItem& item);
  };

  MLargeResourceLibrary() = default;
  // Unmaps the archive and clears the definition.
  ~MLargeResourceLibrary();
  MLargeResourceLibrary(const MLargeResourceLibrary&) = delete;
  MLargeResourceLibrary& operator=(const MLargeResourceLibrary&) = delete;

  // Appends a "file" item (or "dir" when path is a folder) with "path" set to path as
  // given, as the last child of definition.
  static void AddToDefinition(MStringT<60> path, MXmlItem& definition);
  static void CreateDefinitionFromPath(const MStringList& paths, MXmlItem& definition);
  // Writes every block, then the definition and the tail, to output; sets "filestart"
  // (from output's position at the start) and "filesize" on the items. Errors of the
  // resolver and of the streams end it (blocks written so far stay, no tail); a block
  // that failed on a pool thread throws its message once the batch is done.
  static void Compile(const MStringT<60>& root, MXmlItem& definition, MStream& output, MItemResolver& resolver,
                      int flags);
  // Writes the definition and the tail at output's position.
  static void WriteTail(MXmlItem& definition, MStream& output, int flags);

  // Reads the tail and the definition; source must stay open while files are read.
  // Throws "Could not read the required data from stream." (256) for a short tail,
  // "Invalid large resource library format (incorrect definition size {0})." for a size
  // above 2 MiB or negative, "Resource library file is corrupt." when the digest differs
  // or the definition does not fit before the tail.
  void Load(MStream& source);
  // Maps the file read-only and loads from the mapping (mapping errors pass through).
  void Load(const MStringT<60>& path);
  // A new loader, owned by the caller, whose output yields the item's file. Throws
  // "Could not find required attribute ({0})." without "filestart"/"filesize", and
  // (code 256) when the block does not lie within the archive.
  MLargeResourceLibraryLoader* GetFile(MXmlItem& item, char unused = 0);
  // Where a restore writes item's file below folder. Throws (code 256) "Invalid path in
  // resource library (\"{0}\")." for an empty or absolute "path", one starting with "~" or
  // holding a ".." part, so that no archive can write outside folder.
  static MStringT<60> GetRestorePath(const MStringT<60>& folder, MXmlItem& item);
  // Restores everything below folder: the "dir" items as folders, the "file" items as
  // files (replacing existing ones), each at GetRestorePath.
  void ExtractAll(const MStringT<60>& folder);

  MXmlItem& GetDefinition() { return m_Definition; }
  operator MXmlItem&() { return m_Definition; }
  int GetFlags() const { return m_Flags; }

  MXmlItem m_Definition;
  MFileMapping m_Mapping;
  MStream* m_Source = nullptr;  // borrowed; the mapping when loaded by path
  int m_Flags = 0;
};

// Reads one file of an open archive: read it from GetOutput().
class MLargeResourceLibraryLoader {
 public:
  MLargeResourceLibraryLoader() = default;
  ~MLargeResourceLibraryLoader() { Clear(); }
  MLargeResourceLibraryLoader(const MLargeResourceLibraryLoader&) = delete;
  MLargeResourceLibraryLoader& operator=(const MLargeResourceLibraryLoader&) = delete;

  // Sets up reading size bytes of the block at start: from mapped + start (end - start
  // bytes visible) when mapped is given, else from source sought to start (loaders over
  // one plain stream share its position). kind 0 stored, 1 zlib, 2 bzip2; other kinds
  // leave the loader without a reader.
  void Initialize(unsigned char* mapped, MStream& source, long long start, long long size, long long end, int kind,
                  char scrambled);
  // Closes the readers and drops the window.
  void Clear();
  // The file's bytes: exactly its size, fewer only when the block is damaged.
  MStream& GetOutput() { return m_Output; }

  MMemoryStream m_Window;
  MBZIPStream m_BZip;
  MZLibStream m_ZLib;
  MSizeStream m_Output;
  MStream* m_Source = nullptr;  // borrowed
  long long m_Start = 0;
  long long m_Size = 0;
  long long m_StartAgain = 0;
};
