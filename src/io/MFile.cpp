#include "io/MFile.h"

#include <sys/stat.h>

#include <string>

#include "kernel/MArray.h"
#include "kernel/MLock.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"
#include "platform/paths/Folders.h"

const char* MCompany = "Ferndusk";

namespace {
MStringT<60> FromUtf8(const std::string& text) {
  MStringT<60> result;
  MBuffer buffer;
  buffer.Attach(const_cast<char*>(text.data()), static_cast<long long>(text.size()));
  result.SetUTF8(buffer);
  return result;
}

struct FolderTable {
  MArray<MStringT<60>, 22> values;
  MStringList fonts;
  // The user data folder in use, where it is another than the XDG variables name (an old
  // folder used where it is, or the user's own for a sandboxed host): "" otherwise.
  std::string userDataElsewhere;
};

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string Utf8(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Guards filling the table and every copy taken from it.
MLock& FolderTableLock() {
  static MLock lock;
  return lock;
}

bool gTableFilled = false;

// The table, filled on the first call from the environment of that moment; later changes
// of HOME or of the XDG variables are not seen (but by Reread, or when a user data folder
// used where it is moved away). The caller holds FolderTableLock.
const FolderTable& FilledFolderTable() {
  static FolderTable table;
  if (gTableFilled) return table;
  gTableFilled = true;
  table = FolderTable();
  const std::string company = MCompany;
  const PlatformEnvironment environment = PlatformReadEnvironment();
  const PlatformFolders found = PlatformFindFolders(environment, company);
  // A user who ran an older release keeps everything: the old folder moves here once (or,
  // for a sandboxed host, is used where it is).
  const std::string userData =
      PlatformSettleUserData(PlatformOldUserData(environment.home, company), found.userData, environment.home);
  const std::string& global = found.globalData;
  const std::string entries[22] = {global,           userData,           found.home,          found.sharedData,
                                   found.documents,  found.applications, found.systemLibrary, global + "/Menu",
                                   userData + "/Menu", global + "/Menu", userData + "/Menu",   found.desktop,
                                   found.desktop,    global + "/LIB",    global + "/LIB",     found.fonts.front(),
                                   found.downloads,  found.music,        found.videos,        found.pictures,
                                   found.cache + "/tmp", found.state + "/logs"};
  for (int i = 0; i < 22; ++i) table.values[i] = FromUtf8(entries[i]);
  for (const std::string& folder : found.fonts) table.fonts.Add(FromUtf8(folder));
  if (userData != found.userData) table.userDataElsewhere = userData;
  return table;
}
}  // namespace

MStringT<60> MFile::SystemPath::Get(Enum which) {
  MLockerT<1> locker(FolderTableLock());
  const FolderTable* table = &FilledFolderTable();
  // A folder used where it is can be moved by another process meanwhile (a host outside a
  // sandbox moving the old folder): settled again, so nothing writes the old place back.
  const bool user = which == UserData || which == UserMenu || which == UserMenu2;
  if (user && !table->userDataElsewhere.empty() && !IsFolder(table->userDataElsewhere)) {
    gTableFilled = false;
    table = &FilledFolderTable();
  }
  return table->values[which];
}

MStringT<60> MFile::SystemPath::GetInDocuments(const MStringT<60>& below, const MStringT<60>& shared, bool merge) {
  const MStringT<60> current = MPathFormat<0>::AppendPath(Get(Documents), below);
  const std::string home = Utf8(Get(Home));
  const std::string old = PlatformOldDocuments(home);
  if (old.empty()) return current;
  return FromUtf8(PlatformSettleDocumentsFolder(Utf8(MPathFormat<0>::AppendPath(FromUtf8(old), below)), Utf8(current),
                                                Utf8(shared), merge, home));
}

void MFile::SystemPath::GetFontFolders(MStringList& folders) {
  MLockerT<1> locker(FolderTableLock());
  const MStringList& fonts = FilledFolderTable().fonts;
  for (int i = 0; i < fonts.GetCount(); ++i) folders.Add(fonts[i]);
}

void MFile::SystemPath::Reread() {
  MLockerT<1> locker(FolderTableLock());
  gTableFilled = false;
  FilledFolderTable();
}

MStringT<60> MFile::GetLogPath(const MStringT<60>& name) {
  const MStringT<60> folder = SystemPath::Get(SystemPath::Logs);
  CreatePath(folder);
  return MPathFormat<0>::AppendPath(folder, name);
}
