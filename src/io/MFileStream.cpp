/*
 * Reads and writes files in several ways that share the same calls but not the same machinery.
 * MFileStream works straight on a system descriptor; MFileReplacement writes a temporary file
 * beside the target and puts it in the target's place only at Commit; MStdFileStream goes through
 * the C library's buffered FILE, and MConsoleStream uses the process's standard input and output
 * that way. MFileMapping serves reads from a read-only memory map. Failures to open, write or seek
 * a file are thrown as MException, while reaching the end of the data only shortens the count that
 * Read returns.
 */
#include "io/MFileStream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "io/MEncoding.h"
#include "kernel/MPathFormat.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"

namespace {
// The name as the system takes it: UTF-8 with a terminating zero.
MBuffer SystemName(const MStringT<60>& name) { return MEncoding::UTF8Codec::Encode(name, 1); }
// The pointer borrows from buffer, so the buffer must outlive its use; a temporary buffer lasts to
// the end of the full expression, which is enough for a single system call.
const char* Bytes(const MBuffer& buffer) { return reinterpret_cast<const char*>(buffer.m_Data); }

[[noreturn]] void ThrowNotInitialized() { throw MException("", "File stream is not initialized.", kMExceptionNoTarget); }
[[noreturn]] void ThrowTruncate(const MStringT<60>& name) {
  throw MException("", MStringT<60>::Format("Could not truncate file \"{0}\".").arg(name), kMExceptionStreamFailure);
}
}  // namespace

// ---- MFileStream ----------------------------------------------------------------------------

MFileStream::MFileStream(const MStringT<60>& name, MSet<unsigned char> flags) {
  try {
    Open(name, flags);
  } catch (...) {
    m_FileName.Release();
    throw;
  }
}

MFileStream::~MFileStream() { Close(); }

// An empty name opens the path of the previous Open again, because Close leaves m_FileName in
// place. The path is stored before the attempt, so the error message can name it.
void MFileStream::Open(const MStringT<60>& name, MSet<unsigned char> flags) {
  Close();
  if (!name.IsEmpty()) m_FileName = MPathFormat<0>::GetCorrectPath(name);
  bool create = flags.Has(kCreate);
  if (!m_FileName.IsEmpty()) {
    MBuffer path = SystemName(m_FileName);
    // Without kWrite the file is opened for reading only, whatever else is set.
    int access = !flags.Has(kWrite) ? O_RDONLY : flags.Has(kRead) ? O_RDWR : O_WRONLY;
    int descriptor;
    if (create) {
      // A new file replaces the old one, as on the system where a created fork is empty.
      struct stat info;
      // stat follows links, so a link to a file is itself removed and a link to a folder stays.
      // Whatever still holds the name afterwards, such as a folder or a dangling link, makes
      // O_EXCL refuse the open, and that ends in the exception below.
      if (stat(Bytes(path), &info) == 0 && !S_ISDIR(info.st_mode)) unlink(Bytes(path));
      descriptor = open(Bytes(path), access | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } else {
      descriptor = open(Bytes(path), access | O_CLOEXEC);
    }
    struct stat info;
    // Opening a folder for reading succeeds on the system, so the type has to be checked on the
    // descriptor afterwards.
    if (descriptor >= 0 && (fstat(descriptor, &info) != 0 || S_ISDIR(info.st_mode))) {
      close(descriptor);
      descriptor = -1;
    }
    if (descriptor >= 0) {
      m_Descriptor = descriptor;
      m_Open = 1;
      // Comes after m_Open is set, since GetSize passes through EnsureFile. Eof compares with this
      // size and not with the current one.
      m_SizeAtOpen = GetSize();
      return;
    }
  }
  MStringT<60> format = create ? "File \"{0}\" could not be created. Make sure there is no write-protected file already existing."
                               : "File \"{0}\" could not be opened. Make sure that it exists.";
  throw MException("", MStringT<60>::Format(format).arg(m_FileName), kMExceptionCannotOpen);
}

void MFileStream::Close() {
  if (!m_Open) return;
  m_Open = 0;
  close(m_Descriptor);
  m_Descriptor = -1;
}

void MFileStream::EnsureFile() const {
  if (!m_Open) ThrowNotInitialized();
}

// Goes on after short reads, so a result below count means the end of the file: with 60 bytes left
// and a count of 100, one read gives 60, the next gives 0, and 60 is returned.
long long MFileStream::Read(void* data, long long count) {
  EnsureFile();
  long long done = 0;
  unsigned char* out = static_cast<unsigned char*>(data);
  while (done < count) {
    ssize_t n = read(m_Descriptor, out + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw MException("", MStringT<60>::Format("Error reading from file \"{0}\".").arg(m_FileName), kMExceptionStreamFailure);
    if (n == 0) break;  // the end of the file is no error
    done += n;
  }
  return done;
}

void MFileStream::Write(const void* data, long long count) {
  EnsureFile();
  const unsigned char* in = static_cast<const unsigned char*>(data);
  while (count > 0) {
    ssize_t n = write(m_Descriptor, in, static_cast<size_t>(count));
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, otherwise a write that makes no progress would loop forever.
    // Bytes written before the failure stay in the file.
    if (n <= 0)
      throw MException("", MStringT<60>::Format("Error writing to file \"{0}\". Probably the disk is full.").arg(m_FileName),
                       kMExceptionStreamFailure);
    in += n;
    count -= n;
  }
}

// A target past the end is accepted by lseek, and a later write there leaves a gap that reads as
// zeros; a target before the beginning throws.
void MFileStream::Seek(long long offset, SeekOrigin origin) {
  EnsureFile();
  int whence = origin == kSeekFromCurrent ? SEEK_CUR : origin == kSeekFromEnd ? SEEK_END : SEEK_SET;
  if (lseek(m_Descriptor, static_cast<off_t>(offset), whence) < 0)
    throw MException("", "Could not perform file seek.", kMExceptionStreamFailure);
}

long long MFileStream::GetPosition() const {
  EnsureFile();
  return lseek(m_Descriptor, 0, SEEK_CUR);
}

long long MFileStream::GetSize() const {
  EnsureFile();
  struct stat info;
  return fstat(m_Descriptor, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

void MFileStream::Flush() {
  EnsureFile();
  fsync(m_Descriptor);
}

// Cuts the file at the current position, which itself does not move. A position past the end
// lengthens the file with zeros instead.
void MFileStream::Truncate() {
  EnsureFile();
  off_t position = lseek(m_Descriptor, 0, SEEK_CUR);
  if (position < 0 || ftruncate(m_Descriptor, position) != 0) ThrowTruncate(m_FileName);
}

bool MFileStream::Eof() const { return GetPosition() >= m_SizeAtOpen; }

// ---- MFileReplacement -----------------------------------------------------------------------

namespace {
// Temporary names: the process and a count make each one unique, and the names of files
// left by a crash end in ".tmp", so that nothing that lists the folder by its files'
// extensions takes them for the real files.
std::atomic<long long> g_TemporaryCount{0};
constexpr int kTemporaryNameAttempts = 100;

[[noreturn]] void ThrowCannotCreate(const MStringT<60>& name) {
  throw MException(
      "",
      MStringT<60>::Format("File \"{0}\" could not be created. Make sure there is no write-protected file already existing.")
          .arg(name),
      kMExceptionCannotOpen);
}
}  // namespace

// The temporary name is the full target path plus a suffix, so both lie in one folder and rename
// need not cross file systems. For "/a/x.wav" in process 4321 the first name is
// "/a/x.wav.4321-1.tmp". m_FileName stays the target, so messages name that and not the temporary
// file.
MFileReplacement::MFileReplacement(const MStringT<60>& name) {
  m_FileName = MPathFormat<0>::GetCorrectPath(name);
  MBuffer path = SystemName(m_FileName);
  struct stat info;
  // Refused here because the rename over a folder would otherwise fail only at Commit, after all
  // the writing.
  if (stat(Bytes(path), &info) == 0 && S_ISDIR(info.st_mode)) ThrowCannotCreate(m_FileName);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const MStringT<60> temporary = MStringT<60>::Format("{0}.{1}-{2}.tmp")
                                       .arg(m_FileName)
                                       .arg(static_cast<long long>(getpid()))
                                       .arg(g_TemporaryCount.fetch_add(1) + 1);
    MBuffer temporaryPath = SystemName(temporary);
    const int descriptor = open(Bytes(temporaryPath), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      m_TemporaryName = temporary;
      m_Descriptor = descriptor;
      m_Open = 1;
      m_SizeAtOpen = 0;
      return;
    }
    // Only a name already taken is worth another try with the next count; other errors would just
    // repeat.
    if (errno != EEXIST) break;
  }
  ThrowCannotCreate(m_FileName);
}

// A name still held means that Commit never got as far as the rename: the temporary file is
// discarded and the target keeps its old content.
MFileReplacement::~MFileReplacement() {
  if (m_TemporaryName.IsEmpty()) return;
  Close();
  unlink(Bytes(SystemName(m_TemporaryName)));
}

// The order is sync, close, rename: the target's name must not pass to the new file before its
// bytes are handed to the disk. Works once, since a second call finds the stream closed and
// throws.
void MFileReplacement::Commit() {
  EnsureFile();
  // A file system that cannot sync (EINVAL) has nothing to hand over; any other refusal
  // means that bytes written so far may never reach the disk.
  bool written = fsync(m_Descriptor) == 0 || errno == EINVAL;
  m_Open = 0;
  // close stands first in the condition so that it runs even when the sync failed; the other way
  // round, the short circuit would leave the descriptor open.
  written = close(m_Descriptor) == 0 && written;
  m_Descriptor = -1;
  MBuffer temporaryPath = SystemName(m_TemporaryName);
  const bool renamed = written && rename(Bytes(temporaryPath), Bytes(SystemName(m_FileName))) == 0;
  if (!renamed) unlink(Bytes(temporaryPath));
  // Released before either throw: the temporary file is dealt with by now, and the destructor must
  // not unlink that name again.
  m_TemporaryName.Release();
  if (!written)
    throw MException("", MStringT<60>::Format("Error writing to file \"{0}\". Probably the disk is full.").arg(m_FileName),
                     kMExceptionStreamFailure);
  if (!renamed) ThrowCannotCreate(m_FileName);
}

// ---- MStdFileStream -------------------------------------------------------------------------

MStdFileStream::~MStdFileStream() { CloseHandles(); }

// Open stores one FILE in both members, and closing it twice would be undefined, hence the
// comparison.
void MStdFileStream::CloseHandles() {
  if (m_Input) std::fclose(m_Input);
  if (m_Output && m_Output != m_Input) std::fclose(m_Output);
  m_Input = m_Output = nullptr;
}

// Reads errno at the moment of the call, so it has to come before anything else that may change
// it.
MStringT<60> MStdFileStream::GeterrnoMessage() {
  MStringT<60> text;
  const char* message = std::strerror(errno);
  text.SetText8(message, static_cast<int>(std::strlen(message)));
  return text;
}

// Takes the name as given, without the path correction of MFileStream::Open. Writing without
// kCreate needs an existing file ("r+b"); flags with neither kWrite nor kRead leave the mode
// empty, which is reported as a failure.
void MStdFileStream::Open(const MStringT<60>& name, MSet<unsigned char> flags) {
  CloseHandles();
  if (!name.IsEmpty()) m_FileName = name;
  if (m_FileName.IsEmpty()) throw MException("", "Empty filename cannot be created. This is an internal error.", 0);
  MBuffer path = SystemName(m_FileName);
  bool create = flags.Has(kCreate);
  const char* mode = "";
  if (flags.Has(kWrite) && create) {
    // Removing the old file gives the new one its own storage, so a process that has the old one
    // open keeps its content.
    unlink(Bytes(path));  // a failure shows when the file is created
    mode = "w+b";
  } else if (flags.Has(kWrite)) {
    mode = "r+b";
  } else if (flags.Has(kRead)) {
    mode = "rb";
  }
  m_Input = m_Output = *mode ? std::fopen(Bytes(path), mode) : nullptr;
  if (!m_Input) {
    // fopen was not called in this case, so errno would hold some unrelated earlier error.
    if (!*mode) errno = EINVAL;
    MStringT<60> format =
        create ? "File \"{0}\" could not be created. Make sure there is no write-protected file already existing.\nError: \"{1}\"."
               : "File \"{0}\" could not be opened. Make sure that it exists.\nError: \"{1}\".";
    throw MException("", MStringT<60>::Format(format).arg(m_FileName).arg(GeterrnoMessage()), kMExceptionCannotOpen);
  }
  m_SizeAtOpen = GetSize();
}

void MStdFileStream::EnsureFile() const {
  if (!m_Input && !m_Output) ThrowNotInitialized();
}

void MStdFileStream::Seek(long long offset, SeekOrigin origin) {
  EnsureFile();
  // The origin is passed on as a number, so the values of SeekOrigin must stay equal to SEEK_SET,
  // SEEK_CUR and SEEK_END.
  if (std::fseek(m_Input, static_cast<long>(offset), static_cast<int>(origin)) != 0)
    throw MException("", MStringT<60>::Format("Error performing seek \"{0}\", error \"{1}\".").arg(m_FileName).arg(GeterrnoMessage()),
                     kMExceptionStreamFailure);
}

long long MStdFileStream::GetPosition() const {
  EnsureFile();
  return std::ftell(m_Input);
}

// Measures by moving to the end and back, so the stream's position is disturbed for the length of
// the call.
long long MStdFileStream::GetSize() const {
  EnsureFile();
  long position = std::ftell(m_Input);
  std::fseek(m_Input, 0, SEEK_END);
  long size = std::ftell(m_Input);
  std::fseek(m_Input, position, SEEK_SET);
  return size;
}

// Hands the buffered bytes to the system but does not wait for the disk, unlike
// MFileStream::Flush.
void MStdFileStream::Flush() {
  EnsureFile();
  std::fflush(m_Output);
}

bool MStdFileStream::Eof() const { return GetPosition() >= m_SizeAtOpen; }

void MStdFileStream::Truncate() {
  EnsureFile();
  long position = std::ftell(m_Input);
  // The buffer must be emptied before the cut, or bytes still in it could be written behind the
  // new end later.
  if (position < 0 || std::fflush(m_Output) != 0 || ftruncate(fileno(m_Input), static_cast<off_t>(position)) != 0)
    ThrowTruncate(m_FileName);
  std::fseek(m_Input, position, SEEK_SET);
}

// ---- MConsoleStream -------------------------------------------------------------------------

MConsoleStream::MConsoleStream() {
  m_Input = stdin;
  m_Output = stdout;
}

// The standard streams belong to the process; dropping the pointers keeps CloseHandles from
// closing them.
MConsoleStream::~MConsoleStream() { m_Input = m_Output = nullptr; }

void MConsoleStream::Write(const void* data, long long count) {
  const unsigned char* in = static_cast<const unsigned char*>(data);
  for (long long i = 0; i < count; ++i) std::putchar(in[i]);
}

long long MConsoleStream::Read(void* data, long long count) {
  unsigned char* out = static_cast<unsigned char*>(data);
  long long n = 0;
  while (n < count) {
    // The int keeps a byte of 255 distinct from EOF.
    int c = std::getchar();
    if (c == EOF) break;
    out[n++] = static_cast<unsigned char>(c);
  }
  return n;
}

// Gives 0 for a line and 2 when nothing was read or the size is unusable. A longer line arrives in
// pieces: with size 8, "abcdefghij" comes as "abcdefg" and then "hij". The text is cut at its last
// carriage return, wherever that stands.
char MConsoleStream::ReadLineToBuffer(char* buffer, long long size) {
  if (size <= 0 || size > 2147483647 || !std::fgets(buffer, static_cast<int>(size), m_Input)) return 2;
  if (char* cr = std::strrchr(buffer, '\r')) *cr = 0;
  if (char* lf = std::strrchr(buffer, '\n')) *lf = 0;
  return 0;
}

void MConsoleStream::WriteText(const MStringT<60>& text) {
  MBuffer bytes = text.CreateASCII(1);
  std::fputs(reinterpret_cast<const char*>(bytes.m_Data), m_Output);
}

void MConsoleStream::WriteLine(const MStringT<60>& text) {
  WriteText(text);
  std::fputs("\n", m_Output);
}

// ---- MFileMapping ---------------------------------------------------------------------------

MFileMapping::~MFileMapping() { Clear(); }

// Also handles a half-finished Open, where a descriptor is held but nothing is mapped. The
// unmapping needs m_Size, so it comes before the reset.
void MFileMapping::Clear() {
  if (m_Address) munmap(m_Address, static_cast<size_t>(m_Size));
  m_Address = nullptr;
  if (m_Descriptor >= 0) close(m_Descriptor);
  m_Descriptor = -1;
  m_Size = 0;
  m_Position = 0;
  m_Name.Release();
}

void MFileMapping::Open(const MStringT<60>& name) {
  Clear();
  m_Name = name;
  MBuffer path = SystemName(name);
  m_Descriptor = open(Bytes(path), O_RDONLY | O_CLOEXEC);
  if (m_Descriptor < 0) throw MException("", MStringT<60>::Format("Could not open file {0} for mapping.").arg(name), 0);
  struct stat info;
  if (fstat(m_Descriptor, &info) != 0)
    throw MException("", MStringT<60>::Format("Could not retrieve size of file {0} for mapping.").arg(name), 0);
  m_Size = static_cast<long long>(info.st_size);
  // mmap refuses a length of zero, so an empty file takes the failure path without a call, as does
  // anything that is not a regular file.
  void* address = S_ISREG(info.st_mode) && m_Size > 0
                      ? mmap(nullptr, static_cast<size_t>(m_Size), PROT_READ, MAP_PRIVATE, m_Descriptor, 0)
                      : MAP_FAILED;
  // MAP_FAILED is not null; stored as it is, it would make Clear try to unmap it.
  if (address == MAP_FAILED) {
    m_Address = nullptr;
    m_Size = 0;
    throw MException("", MStringT<60>::Format("Could not map file {0} to memory.").arg(name), 0);
  }
  m_Address = static_cast<unsigned char*>(address);
}

long long MFileMapping::Read(void* data, long long count) {
  if (count < 0) throw MException("", "Trying to read a block of negative size.", 0);
  // Clipped to what is left: at position 90 of 100, a count of 30 gives 10, and the next call
  // gives 0.
  long long n = count < m_Size - m_Position ? count : m_Size - m_Position;
  if (n <= 0) return 0;
  std::memcpy(data, m_Address + m_Position, static_cast<size_t>(n));
  m_Position += n;
  return n;
}

void MFileMapping::Seek(long long offset, SeekOrigin origin) {
  long long target;
  switch (origin) {
    case kSeekFromBeginning: target = offset; break;
    case kSeekFromCurrent: target = m_Position + offset; break;
    case kSeekFromEnd: target = m_Size + offset; break;
    default: throw MException("", "Invalid seek origin.", kMExceptionInvalidArgument);
  }
  // Clamps where the other streams pass the target on: in a file of 100 bytes, 20 past the end
  // becomes 100, and 30 back from position 10 becomes 0. Read relies on the position staying
  // within 0 and m_Size.
  m_Position = target < 0 ? 0 : target > m_Size ? m_Size : target;
}
