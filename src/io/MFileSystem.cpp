// MFile's queries, changes and listings over the POSIX file calls.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cstring>
#include <string>

#include "io/MFile.h"
#include "io/MFileStream.h"
#include "kernel/MDateTime.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "kernel/MRand.h"
#include "kernel/MStringFormatter.h"

const char* MFile::DirectoryIconFileName = ".directoryicon";

namespace {
using Text = MStringT<60>;

// The normalised path as zero-terminated UTF-8.
std::string SystemName(const Text& path) {
  MBuffer bytes = MPathFormat<0>::GetCorrectPath(path).GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// SystemName for the queries asked often (a cache's size-and-time check): a path that
// needs no normalising (absolute, '/' only, no trailing '/', no surrogate pairs) is
// converted into room of its own without touching the heap; any other path goes the
// general way.
class QuickSystemName {
 public:
  explicit QuickSystemName(const Text& path) {
    if (!Convert(path)) {
      m_General = SystemName(path);
      m_Name = m_General.c_str();
    }
  }
  const char* c_str() const { return m_Name; }

 private:
  bool Convert(const Text& path) {
    const int n = path.GetLength();
    if (n == 0 || path[0] != '/' || (n > 1 && path[n - 1] == '/')) return false;
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
      const unsigned c = path[i];
      if (c == 0 || c == '\\' || (c >= 0xD800 && c <= 0xDFFF)) return false;
      if (at + 4 >= sizeof(m_Room)) return false;
      if (c < 0x80) {
        m_Room[at++] = static_cast<char>(c);
      } else if (c < 0x800) {
        m_Room[at++] = static_cast<char>(0xC0 | (c >> 6));
        m_Room[at++] = static_cast<char>(0x80 | (c & 0x3F));
      } else {
        m_Room[at++] = static_cast<char>(0xE0 | (c >> 12));
        m_Room[at++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        m_Room[at++] = static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    m_Room[at] = 0;
    return true;
  }

  char m_Room[1024];
  std::string m_General;
  const char* m_Name = m_Room;
};

Text FromUtf8(const char* bytes, size_t length) {
  Text text;
  MBuffer buffer;
  buffer.Attach(const_cast<char*>(bytes), static_cast<long long>(length));
  text.SetUTF8(buffer);
  return text;
}

// 0 nothing there, 1 a file (anything but a folder), 2 a folder.
int Kind(const Text& path) {
  struct stat info;
  if (stat(QuickSystemName(path).c_str(), &info) != 0) return 0;
  return S_ISDIR(info.st_mode) ? 2 : 1;
}

[[noreturn]] void Throw(const char* format, const Text& path) {
  throw MException("", MStringT<60>::Format(format).arg(path), 0);
}

bool SamePath(const Text& a, const char* b) {
  Text other(b);
  return a.GetLength() == other.GetLength() && Text::CompareStrings(a, 0, other, 0, 2147483647) == 0;
}
}  // namespace

void MFileDescriptor::Initialize(char inVolumes, const MFileCatalogInfo& info) {
  IsDirectory = inVolumes ? 1 : ((info.m_NodeFlags & MFileCatalogInfo::kDirectoryFlag) ? 1 : 0);
}

bool MFile::Exists(const Text& path, char) { return Kind(path) != 0; }
bool MFile::IsFile(const Text& path, char) { return Kind(path) == 1; }
bool MFile::IsDirectory(const Text& path, char) { return Kind(path) == 2; }
bool MFile::IsPathAccessible(const Text& path, char) { return Kind(path) == 2; }
bool MFile::IsHidden(const Text&, const Text& name) { return !name.IsEmpty() && name[0] == '.'; }

long long MFile::GetFileSize(const Text& path) {
  try {
    MFileStream stream(path, {MVirtualFileStream::kRead});
    return stream.GetSize();
  } catch (MException&) {
    return -1;
  }
}

namespace {
// Seconds since 1970-01-01 UTC into the date and time fields; the rest of the value stays.
void SetFromUnixSeconds(MDateTime& value, long long seconds) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm parts;
  if (!gmtime_r(&when, &parts)) return;
  value.m_Year = static_cast<int16_t>(parts.tm_year + 1900);
  value.m_Month = static_cast<int8_t>(parts.tm_mon + 1);
  value.m_Day = static_cast<int8_t>(parts.tm_mday);
  value.m_Hours = static_cast<int8_t>(parts.tm_hour);
  value.m_Minutes = static_cast<int8_t>(parts.tm_min);
  value.m_Seconds = static_cast<int8_t>(parts.tm_sec);
}
}  // namespace

void MFile::GetFileTime(const Text& path, MDateTime* created, MDateTime* modified, MDateTime* accessed) {
  unsigned mask = 0;
  if (created) mask |= STATX_BTIME | STATX_MTIME;
  if (modified) mask |= STATX_MTIME;
  if (accessed) mask |= STATX_ATIME;
  struct statx info;
  if (statx(AT_FDCWD, SystemName(path).c_str(), 0, mask, &info) != 0)
    Throw("Cannot retrieve file time of  \"{0}\".", path);
  if (created) {
    const bool known = (info.stx_mask & STATX_BTIME) != 0;
    SetFromUnixSeconds(*created, known ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec);
  }
  if (modified) SetFromUnixSeconds(*modified, info.stx_mtime.tv_sec);
  if (accessed) SetFromUnixSeconds(*accessed, info.stx_atime.tv_sec);
}

bool MFile::GetFileSizeAndTime(const Text& path, long long& size, MDateTime& modified) {
  struct statx info;
  if (statx(AT_FDCWD, QuickSystemName(path).c_str(), 0, STATX_TYPE | STATX_SIZE | STATX_MTIME, &info) != 0) return false;
  size = S_ISDIR(info.stx_mode) ? -1 : static_cast<long long>(info.stx_size);
  SetFromUnixSeconds(modified, info.stx_mtime.tv_sec);
  return true;
}

void MFile::SetFilePermissions(const Text& path, int mode) {
  std::string name = SystemName(path);
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return;
  if (chmod(name.c_str(), static_cast<mode_t>(mode & 0xFFFF)) != 0) Throw("Cannot change file attributes for \"{0}\".", path);
}

void MFile::CreateDir(const Text& path) {
  if (IsDirectory(path)) return;
  Text parent = MPathFormat<0>::ExtractPath(MPathFormat<0>::GetCorrectPath(path));
  Text name = MPathFormat<0>::ExtractFileName(path);
  if (!IsDirectory(parent)) Throw("Could not create path \"{0}\".", path);
  // The mode is 0777 under the umask: the user decides how far a new folder is shared.
  if (mkdir(SystemName(MPathFormat<0>::AppendPath(parent, name)).c_str(), 0777) != 0)
    Throw("Could not create path \"{0}\".", path);
}

void MFile::CreatePath(const Text& path) {
  if (path.IsEmpty() || IsDirectory(path)) return;
  if (path.GetLength() >= 2) {
    for (int i = 1; i < path.GetLength(); ++i)
      if (path[i] == '/') CreateDir(path.GetSubString(0, i));
    CreateDir(path);
  }
  if (!IsDirectory(path)) Throw("Could not create path \"{0}\".", path);
}

void MFile::CopyFile(const Text& source, const Text& destination) {
  MFileStream from(source, {MVirtualFileStream::kRead});
  // Created 0666 under the umask, like any new file of the user's.
  MFileStream to(destination, {MVirtualFileStream::kWrite, MVirtualFileStream::kCreate});
  constexpr long long kBlock = 65536;
  std::string block(kBlock, '\0');
  for (;;) {
    long long count = from.Read(block.data(), kBlock);
    if (count > 0) to.Write(block.data(), count);
    if (count < kBlock) break;
  }
  to.Close();
  from.Close();
}

void MFile::Copy(const Text& source, const Text& destination) {
  if (!IsDirectory(source)) {
    CopyFile(source, destination);
    return;
  }
  CreatePath(destination);
  MStringList names;
  GetFileList(1, 1, source, source, 0, names);
  for (int i = 0; i < names.GetCount(); ++i)
    Copy(MPathFormat<0>::AppendPath(source, names[i]), MPathFormat<0>::AppendPath(destination, names[i]));
}

namespace {
// Removes every entry of the open folder dir (taking the descriptor over). Each entry is
// reached relative to its folder's descriptor and folders are opened with O_NOFOLLOW, so a
// symbolic link, even one put in place of a folder while this runs, is removed as a link
// and never followed. Stops at the first failure.
bool RemoveContents(int dir) {
  DIR* listing = fdopendir(dir);
  if (!listing) {
    close(dir);
    return false;
  }
  const int fd = dirfd(listing);
  bool done = true;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (!entry) {
      done = errno == 0;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (unlinkat(fd, name, 0) == 0 || errno == ENOENT) continue;
    if (errno != EISDIR && errno != EPERM) {
      done = false;
      break;
    }
    const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0 || !RemoveContents(child) || unlinkat(fd, name, AT_REMOVEDIR) != 0) {
      done = false;
      break;
    }
  }
  closedir(listing);
  return done;
}

// "." or ".." as the path's last part: such a name can never be removed itself.
bool EndsWithDots(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  return last == "." || last == "..";
}
}  // namespace

void DeleteHelper(const Text& path) {
  const std::string name = SystemName(path);
  struct stat info;
  if (EndsWithDots(name) || lstat(name.c_str(), &info) != 0) Throw("Could not delete object \"{0}\".", path);
  if (!S_ISDIR(info.st_mode)) {
    if (unlink(name.c_str()) != 0) Throw("Could not delete object \"{0}\".", path);
    return;
  }
  // The root itself, under whatever name, is never emptied ("" and "/" both name it).
  struct stat root;
  if (stat("/", &root) != 0 || (root.st_dev == info.st_dev && root.st_ino == info.st_ino))
    Throw("Could not delete object \"{0}\".", path);
  const int dir = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) Throw("Could not delete object \"{0}\".", path);
  struct stat opened;
  if (fstat(dir, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
    close(dir);  // replaced between the look and the opening
    Throw("Could not delete object \"{0}\".", path);
  }
  if (!RemoveContents(dir) || rmdir(name.c_str()) != 0) Throw("Could not delete object \"{0}\".", path);
}

void MFile::DeleteFile(const Text& path) {
  if (!IsFile(path)) Throw("There is no file \"{0}\".", path);
  DeleteHelper(path);
}

void MFile::Delete(const Text& path) { DeleteHelper(path); }

void MFile::Rename(const Text& from, const Text& to) {
  std::string source = SystemName(from), target = SystemName(to);
  // Never replace: a rename onto an existing file would silently destroy it.
  int result = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // File systems without the no-replace form: a hard link refuses an existing target.
    struct stat info;
    if (lstat(target.c_str(), &info) == 0) errno = EEXIST;
    else if (link(source.c_str(), target.c_str()) == 0) result = unlink(source.c_str());
    else if (lstat(source.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) result = rename(source.c_str(), target.c_str());
  }
  if (result != 0) throw MException("", MStringT<60>::Format("Could not rename file \"{0}\" to \"{1}\".").arg(from).arg(to), 0);
}

MFile::Iterator::Iterator(const Text& folder, char includeFolders, char includeFiles, const MFileFilterBase* filter)
    : m_Path(folder), m_IncludeFolders(includeFolders), m_IncludeFiles(includeFiles), m_Filter(filter) {
  Text path = MPathFormat<0>::GetCorrectPath(folder);
  if (path.GetLength() <= 1) {
    m_Mode = 2;
    m_AddedIndex = 0;
    return;
  }
  if (SamePath(path, "/Users")) {
    m_Mode = 1;
    m_AddedIndex = 0;
  }
  m_SystemIterator = opendir(SystemName(path).c_str());
  if (m_SystemIterator && SamePath(path, "/Volumes")) m_InVolumes = 1;
}

MFile::Iterator::~Iterator() {
  if (m_SystemIterator) closedir(static_cast<DIR*>(m_SystemIterator));
}

bool MFile::Iterator::GetNext(MFileDescriptor& entry) {
  if ((m_Mode == 0 || m_Mode == 1) && m_SystemIterator) {
    DIR* directory = static_cast<DIR*>(m_SystemIterator);
    while (dirent* item = readdir(directory)) {
      const char* name = item->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      MFileCatalogInfo info;
      bool isFolder = item->d_type == DT_DIR;
      if (item->d_type == DT_UNKNOWN) {
        struct stat status;
        isFolder = fstatat(dirfd(directory), name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
      }
      // A link is listed as a file, never as a folder, so a recursive listing cannot run
      // round a link that points back up the tree.
      if (isFolder) info.m_NodeFlags = MFileCatalogInfo::kDirectoryFlag;
      entry.Name = FromUtf8(name, std::strlen(name));
      entry.Initialize(m_InVolumes, info);
      bool accepted = entry.IsDirectory ? m_IncludeFolders != 0
                                        : m_IncludeFiles && (!m_Filter || m_Filter->Is(entry.Name));
      if (accepted) {
        ++m_Count;
        return true;
      }
    }
    closedir(directory);
    m_SystemIterator = nullptr;
    if (m_Mode == 1 && m_Count == 0) m_Mode = 3;
  }
  if (m_AddedIndex < 0) return false;
  if (m_Mode == 1 || m_Mode == 3) {
    entry.Name = MPathFormat<0>::ExtractFileName(SystemPath::Get(SystemPath::Home));
    entry.IsDirectory = entry.NameIsPath = entry.Priority = 1;
    m_AddedIndex = -1;
    return true;
  }
  if (m_Mode != 2) return false;
  static const char* const kRootNames[5] = {"Applications", "Library", "System", "Users", "Volumes"};
  static const SystemPath::Enum kPlaces[4] = {SystemPath::Home, SystemPath::Desktop, SystemPath::Documents,
                                             SystemPath::Downloads};
  if (m_AddedIndex < 5) {
    entry.Name = Text(kRootNames[m_AddedIndex]);
    entry.Priority = 0;
  } else {
    entry.Name = SystemPath::Get(kPlaces[m_AddedIndex - 5]);
    entry.Priority = 1;
  }
  entry.IsDirectory = entry.NameIsPath = 1;
  m_AddedIndex = m_AddedIndex >= 8 ? -1 : m_AddedIndex + 1;
  return true;
}

void MFile::GetFileList(char includeFolders, char includeFiles, Text base, Text folder, char recursive,
                        MStringList& list, const MFileFilterBase* filter, GetFileListProgress* progress) {
  folder = MPathFormat<0>::GetCorrectPath(folder);
  Text prefix = folder;
  if (!base.IsEmpty()) prefix = MPathFormat<0>::GetRelativePath(folder, MPathFormat<0>::GetCorrectPath(base));
  if (IsDirectory(folder)) {
    GetFileListRecursed(includeFolders, includeFiles, folder, prefix, recursive, list, filter, progress);
    list.SortAlphaNum();
  } else if (IsFile(folder) && includeFiles && (!filter || filter->Is(folder))) {
    list.Add(prefix);
  }
}

void MFile::GetFileListRecursed(char includeFolders, char includeFiles, const Text& folder, const Text& prefix,
                                char recursive, MStringList& list, const MFileFilterBase* filter,
                                GetFileListProgress* progress) {
  try {
    if (progress && !progress->OnFolder(folder)) return;
    Iterator iterator(folder, (includeFolders || recursive) ? 1 : 0, includeFiles, filter);
    MFileDescriptor entry;
    while (iterator.GetNext(entry)) {
      Text path = MPathFormat<0>::AppendPath(prefix, entry.Name);
      if (entry.IsDirectory) {
        if (includeFolders) list.Add(path);
        if (recursive)
          GetFileListRecursed(includeFolders, includeFiles, MPathFormat<0>::AppendPath(folder, entry.Name), path,
                              recursive, list, filter, progress);
      } else {
        list.Add(path);
      }
    }
  } catch (MException&) {
  } catch (...) {
    MFATALEXCEPTION(MSystemExceptionText("MFile::GetFileListRecursed"));
  }
}

void MFile::GetDriveList(MStringList& list) { GetFileList(1, 0, Text(), Text("/Volumes"), 0, list); }

namespace {
Text Decimal(long long n) { return MStringT<60>::Format("{0}").arg(n); }

// Creates the file only if nothing is there: 1 made, 0 the name is taken, -1 the folder
// refuses (no use trying further names).
int Reserve(const Text& path) {
  int descriptor = open(SystemName(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor >= 0) {
    close(descriptor);
    return 1;
  }
  return errno == EEXIST ? 0 : -1;
}
}  // namespace

MStringT<60> MFile::GetTemporaryFileName(char numbered, const Text& suffix) {
  const Text base = SystemPath::Get(SystemPath::Temporary);
  // The names lie beside the temporary folder, so its parent (the company's cache folder)
  // is where the file is made; it exists only once something is written there.
  try {
    CreatePath(MPathFormat<0>::ExtractPath(base));
  } catch (MException&) {
  }
  for (long long n = 0;; ++n) {
    Text candidate = base;
    if (numbered) {
      if (n > 0) candidate << Decimal(n);
      candidate << suffix;
      if (Exists(candidate)) {
        try {
          DeleteFile(candidate);
        } catch (MException&) {
        }
      }
    } else {
      int32_t draw = static_cast<int32_t>(MRandT<MRandBase, unsigned int>::Global.Next());
      if (draw == -1) draw = 0;
      candidate << Decimal(draw);
      candidate << suffix;
    }
    // A name that is only chosen could be taken by anyone between our check and the
    // caller's open, so the file is made here, exclusively.
    int reserved = Reserve(candidate);
    if (reserved == 1) return candidate;
    if (reserved < 0 && !Exists(candidate)) return candidate;
  }
}

MStringT<60> MPathFormat<0>::ChangeFileName(MStringT<60> path, const MStringT<60>& name) {
  return AppendPath(ExtractPath(path), name);
}
