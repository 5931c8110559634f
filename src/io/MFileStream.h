#pragma once
// The file streams: MFileStream (the stream the whole system uses for files) with its form
// MFileReplacement that writes a new version of a file beside the old one, MStdFileStream
// over C-library FILE handles with its console form MConsoleStream, and MFileMapping, which
// maps a whole file read-only and reads it like a memory block.
//
// File names are texts; they reach the system as UTF-8. MFileStream corrects a name first
// (MPathFormat<0>::GetCorrectPath: "~" for the home folder, relative names below the
// current folder).
//
// Failures are MException with an empty caption: 257 for a file that cannot be opened or
// created, 258 for an operation on a stream without an open file, 256 for reads, writes,
// seeks and truncations that fail, 0 and 2 for the mapping's argument errors.
//
// Threads: none inside; a stream is used by one thread at a time.
#include <cstdio>

#include "io/MStream.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"

// The common base of the file streams: the file's name.
class MVirtualFileStream : public MStream {
 public:
  // Members of the open flags.
  enum OpenFlag : int { kRead = 0, kWrite = 1, kCreate = 2 };

  MStringT<60> m_FileName;
};

class MFileStream : public MVirtualFileStream {
 public:
  MFileStream() = default;
  // Constructs and opens; a failed Open passes its exception on.
  MFileStream(const MStringT<60>& name, MSet<unsigned char> flags);
  // Closes the file.
  ~MFileStream() override;
  MFileStream(const MFileStream&) = delete;
  MFileStream& operator=(const MFileStream&) = delete;

  // Opens the named file (an empty name reopens the current one), closing a file that was
  // open. {read}: an existing file, read only. {write, create}: a new empty file (an
  // existing one is deleted first), write only; read and write together open for both.
  // Throws (code 257) "File "<name>" could not be opened. Make sure that it exists." or,
  // with create, "File "<name>" could not be created. Make sure there is no
  // write-protected file already existing."; the stream is closed then. Folders are
  // refused like missing files.
  void Open(const MStringT<60>& name, MSet<unsigned char> flags);
  // Closes the file if one is open; the name stays.
  void Close();

  // Reads at the current position; fewer bytes only at the end of the file. Throws
  // "Error reading from file "<name>"." (256).
  long long Read(void* data, long long count) override;
  // Throws "Error writing to file "<name>". Probably the disk is full." (256) when the
  // system writes nothing.
  void Write(const void* data, long long count) override;
  // Origins other than 1 and 2 count as 0. Throws "Could not perform file seek." (256).
  void Seek(long long offset, SeekOrigin origin) override;
  long long GetPosition() const override;
  long long GetSize() const override;
  // Hands the written bytes to the disk.
  void Flush() override;
  // The file ends at the current position. Throws "Could not truncate file "<name>"."
  // (256) when the system refuses.
  void Truncate() override;
  // The position has reached the size the file had when it was opened.
  bool Eof() const override;
  bool IsOpen() const override { return m_Open != 0; }
  // Throws "File stream is not initialized." (258) unless a file is open.
  void EnsureFile() const;

  long long m_SizeAtOpen = 0;
  int m_Descriptor = -1;
  char m_Open = 0;
};

// A new version of a file, written under a temporary name in the same folder and put in
// place of the old one only by Commit, in one rename: until then, and when anything on the
// way fails, the old file stays whole. Where a write fails midway (a full disk, a size
// limit) the old file is therefore never lost. The messages name the file it replaces.
class MFileReplacement : public MFileStream {
 public:
  // Creates the temporary file next to name (corrected like MFileStream's names). Throws
  // (257) "File "<name>" could not be created. Make sure there is no write-protected file
  // already existing." when the folder takes no new file or name is a folder.
  explicit MFileReplacement(const MStringT<60>& name);
  // Removes the temporary file unless Commit put it in place.
  ~MFileReplacement() override;

  // Hands the written bytes to the disk, closes the file and renames it over the old one.
  // Throws "Error writing to file "<name>". Probably the disk is full." (256) when the disk
  // refuses the bytes, the creation message (257) when the rename fails; the temporary
  // file is gone then and the old file stays.
  void Commit();

  MStringT<60> m_TemporaryName;
};

// A stream over C-library FILE handles: input for reading, seeking and positions, output
// for writing and flushing (the same handle after Open).
class MStdFileStream : public MVirtualFileStream {
 public:
  MStdFileStream() = default;
  // Closes the handles it opened.
  ~MStdFileStream() override;
  MStdFileStream(const MStdFileStream&) = delete;
  MStdFileStream& operator=(const MStdFileStream&) = delete;

  // Closes the current handles, takes a non-empty name as the new name and opens it:
  // {write, create} a new file ("w+b", an existing file deleted first), {write} an
  // existing file for update ("r+b"), {read} for reading ("rb"). Throws "Empty filename
  // cannot be created. This is an internal error." (0) without a name, the messages of
  // MFileStream followed by "\nError: "<system text>"." (257) when fopen fails.
  void Open(const MStringT<60>& name, MSet<unsigned char> flags);
  // fseek with the origin unchanged; throws "Error performing seek "<name>", error
  // "<system text>"." (256).
  void Seek(long long offset, SeekOrigin origin) override;
  long long GetPosition() const override;
  long long GetSize() const override;
  void Flush() override;
  bool Eof() const override;
  bool IsOpen() const override { return m_Input || m_Output; }
  // Cuts the file at the current position on the open handle, which stays open for what
  // it was opened for. Throws "Could not truncate file "<name>"." (256) on failure.
  void Truncate() override;
  // Throws "File stream is not initialized." (258) when neither handle is set.
  void EnsureFile() const;
  // The system's text for the last error (strerror of errno), byte by byte.
  static MStringT<60> GeterrnoMessage();

  long long m_SizeAtOpen = 0;
  std::FILE* m_Input = nullptr;
  std::FILE* m_Output = nullptr;

 protected:
  void CloseHandles();
};

// The process's standard input and output. Never closes them.
class MConsoleStream : public MStdFileStream {
 public:
  MConsoleStream();
  // Forgets the handles without closing them.
  ~MConsoleStream() override;

  // Each byte through putchar.
  void Write(const void* data, long long count) override;
  // Bytes from getchar up to count or the end of input; returns how many.
  long long Read(void* data, long long count) override;
  // fgets of one line: 2 when no line came; otherwise the last carriage return and the
  // last line feed become zero bytes and the result is 0.
  char ReadLineToBuffer(char* buffer, long long size) override;
  // The text's 8-bit form to output.
  void WriteText(const MStringT<60>& text) override;
  // The text and a single line feed.
  void WriteLine(const MStringT<60>& text) override;
};

// A whole file mapped read-only into memory, read like a memory block.
class MFileMapping : public MStream {
 public:
  MFileMapping() = default;
  ~MFileMapping() override;
  MFileMapping(const MFileMapping&) = delete;
  MFileMapping& operator=(const MFileMapping&) = delete;

  // Maps the named file. Throws (code 0) "Could not open file <name> for mapping.", "Could
  // not retrieve size of file <name> for mapping." or "Could not map file <name> to
  // memory." (an empty file cannot be mapped).
  void Open(const MStringT<60>& name);
  // Unmaps, closes the file and forgets the name.
  void Clear();

  // Throws "Trying to read a block of negative size." (0).
  long long Read(void* data, long long count) override;
  // The target is clamped to 0..size; other origins throw "Invalid seek origin." (2).
  void Seek(long long offset, SeekOrigin origin) override;
  long long GetPosition() const override { return m_Position; }
  long long GetSize() const override { return m_Size; }
  bool Eof() const override { return m_Position >= m_Size; }
  bool IsOpen() const override { return m_Address != nullptr; }
  // The mapped bytes (null when none); valid until Clear.
  const unsigned char* GetData() const { return m_Address; }

  MStringT<60> m_Name;
  int m_Descriptor = -1;
  unsigned char* m_Address = nullptr;
  long long m_Size = 0;
  long long m_Position = 0;
};
