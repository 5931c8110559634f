#include "io/MFile.h"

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
};

// Guards filling the table and every copy taken from it.
MLock& FolderTableLock() {
  static MLock lock;
  return lock;
}

bool gTableFilled = false;

// The table, filled on the first call from the environment of that moment; later changes
// of HOME or of the XDG variables are not seen (but by Reread). The caller holds
// FolderTableLock.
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
  return table;
}
}  // namespace

MStringT<60> MFile::SystemPath::Get(Enum which) {
  MLockerT<1> locker(FolderTableLock());
  return FilledFolderTable().values[which];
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
