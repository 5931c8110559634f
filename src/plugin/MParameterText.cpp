#include "plugin/MParameterText.h"

#include <cmath>

#include "gui/dialogs/MShowError.h"
#include "io/MFile.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "plugin/MParameterTextPath.h"

namespace {

// Equal texts, ignoring case and diacritics.
bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, a.GetLength()) == 0;
}

// Position round((count - 1) × ratio) limited to the list; a NaN ratio counts as 0.
int IndexOfRatio(double ratio, int count) {
  const double scaled = (count - 1) * ratio;
  if (!(scaled > 0)) return 0;
  if (scaled >= count - 1) return count - 1;
  return static_cast<int>(std::lround(scaled));
}

const char* const kDeleteFavorite = "Delete this favorite";
const char* const kCreateFavorite = "Create new favorite";

}  // namespace

// ---- MFavoriteDirectories ------------------------------------------------------------------

MFavoriteDirectories::MFavoriteDirectories(const MStringT<60>& path) : m_Path(path) {
  try {
    m_Tree.Load(path);
  } catch (MException&) {
    m_Tree = MXmlItem(MStringT<60>("FavoriteDirectories"));
  }
  m_Tree.m_Name = "FavoriteDirectories";
  ReadEntries();
}

void MFavoriteDirectories::ReadEntries() {
  m_Entries.clear();
  MXmlItem::IteratorName it(m_Tree, "Dir");
  while (it++) {
    MXmlItem& dir = *it.m_Current;
    Entry entry;
    entry.m_Path = dir.HasAttribute("Path") ? dir.GetAttribute().GetString() : dir.m_Value.GetString();
    entry.m_Global = dir.HasAttribute("Global") && dir.GetAttribute().GetInt32() != 0;
    m_Entries.push_back(entry);
  }
}

int MFavoriteDirectories::FindCurrent(const MStringT<60>& text) const {
  int current = -1;
  for (int i = 0; i < GetCount(); ++i)
    if (SameText(m_Entries[i].m_Path, text)) current = i;
  return current;
}

MStringList MFavoriteDirectories::GetMenuRows(int current) const {
  MStringList rows;
  for (const Entry& entry : m_Entries) rows.Add(entry.m_Path.IsEmpty() ? MStringT<60>("default") : entry.m_Path);
  rows.Add(MStringT<60>());
  rows.Add(MStringT<60>(current >= 0 ? kDeleteFavorite : kCreateFavorite));
  return rows;
}

void MFavoriteDirectories::Add(const MStringT<60>& path, bool global) {
  MXmlItem* dir = new MXmlItem(MStringT<60>("Dir"));
  dir->SetAttribute("Path", MVariant(path));
  dir->SetAttribute("Global", MVariant(int8_t(global ? 1 : 0)));
  m_Tree.AppendSubItem(dir);
  ReadEntries();
  Save();
}

void MFavoriteDirectories::Remove(int index) {
  std::vector<MXmlItem*> kept;
  int position = 0;
  MXmlItem::IteratorName it(m_Tree, "Dir");
  while (it++) {
    if (position++ != index) kept.push_back(new MXmlItem(*it.m_Current));
  }
  m_Tree.DeleteSubItems("Dir");
  for (MXmlItem* dir : kept) m_Tree.AppendSubItem(dir);
  ReadEntries();
  Save();
}

void MFavoriteDirectories::Save() const { m_Tree.SaveXML(m_Path, 0); }

// ---- MParameterText ------------------------------------------------------------------------

void MParameterText::SetT(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier,
                          const MStringT<4>& help, const MStringT<60>& defaultText, int mode,
                          const MFileFilterBase* filter) {
  Initialize(plugin, name, identifier, MStringT<60>(help));
  SetFlag(kDiscrete, true);
  SetFlag(kChangeForwarding, false);
  if (mode != 2) SetFlag(kUnlisted, true);
  m_Text = defaultText;
  m_Mode = mode == 1 ? kDirectoryPath : (mode == 2 ? kFilePath : 0);
  m_CustomPath = false;
  m_Filter = filter;
  m_CurrentIndex = -1;
  m_MinimumRows = 8;
  m_EditorWidth = 0;
}

MStringT<60> MParameterText::GetFullPath() const {
  MLockerT<1> lock(m_Lock);
  const MStringT<60> root = m_CustomPath ? MStringT<60>("/") : m_BaseFolder;
  return MPathFormat<0>::GetCorrectPath(MPathFormat<0>::AppendPath(root, m_Text));
}

MStringT<60> MParameterText::GetTextFolder() const {
  int slash = -1;
  for (int i = 0; i < m_Text.GetLength(); ++i)
    if (m_Text[i] == '/') slash = i;
  if (slash < 0) return MStringT<60>();
  if (slash == 0) return MStringT<60>("/");
  return m_Text.GetSubString(0, slash);
}

void MParameterText::UpdateFileList() {
  if (!IsFileMode()) return;
  MLockerT<1> lock(m_Lock);
  UpdateFileListLocked();
}

void MParameterText::UpdateFileListLocked() {
  const MStringT<60> full = GetFullPath();
  if (m_CurrentIndex >= 0 && SameText(full, m_CachedFullPath)) return;
  m_CachedFullPath = full;
  const MStringT<60> folder = MPathFormat<0>::ExtractPath(full);
  const MStringT<60> file = MPathFormat<0>::ExtractFileName(full);
  m_FileList.Clear();
  MFile::GetFileList(0, 1, folder, folder, 0, m_FileList, m_Filter, nullptr);
  m_CurrentIndex = 0;
  for (int i = 0; i < m_FileList.GetCount(); ++i) {
    if (SameText(m_FileList[i], file)) {
      m_CurrentIndex = i;
      break;
    }
  }
}

MStringList MParameterText::GetFileList() {
  MLockerT<1> lock(m_Lock);
  if (IsFileMode()) UpdateFileListLocked();
  return m_FileList;
}

int MParameterText::GetCurrentIndex() {
  MLockerT<1> lock(m_Lock);
  if (IsFileMode()) UpdateFileListLocked();
  return m_CurrentIndex;
}

bool MParameterText::SetParameterEdited(double ratio) {
  if (!IsFileMode()) return false;
  bool changed = false;
  {
    MLockerT<1> lock(m_Lock);
    UpdateFileListLocked();
    const int count = m_FileList.GetCount();
    if (count > 0) {
      const int index = IndexOfRatio(ratio, count);
      if (index != m_CurrentIndex) {
        m_CurrentIndex = index;
        m_Text = MPathFormat<0>::AppendPath(GetTextFolder(), m_FileList[index]);
        changed = true;
      }
    }
  }
  MParameter::SetParameterEdited(ratio);
  return changed;
}

double MParameterText::GetParameterEdited() {
  if (!IsFileMode()) return 0;
  MLockerT<1> lock(m_Lock);
  UpdateFileListLocked();
  const int count = m_FileList.GetCount();
  if (count < 2) return 0;
  return static_cast<double>(m_CurrentIndex) / (count - 1);
}

MStringT<60> MParameterText::GetParameterValueText() { return MPathFormat<0>::ExtractFileNameNoExt(GetText()); }

MStringT<60> MParameterText::GetText() {
  MLockerT<1> lock(m_Lock);
  return m_Text;
}

bool MParameterText::TryGetText(MStringT<60>& out) {
  MTryLocker lock(m_Lock);
  if (!lock.IsHeld()) return false;
  out = m_Text;
  return true;
}

void MParameterText::SetText(const MStringT<60>& text) {
  MLockerT<1> lock(m_Lock);
  m_Text = text;
}

MStringT<60> MParameterText::GetParameterValueTextFrom01(double ratio) {
  if (!IsFileMode()) return MStringT<60>();
  MLockerT<1> lock(m_Lock);
  UpdateFileListLocked();
  const int count = m_FileList.GetCount();
  if (count == 0) return MStringT<60>("Undefined");
  return MPathFormat<0>::ExtractFileNameNoExt(m_FileList[IndexOfRatio(ratio, count)]);
}

void MParameterText::Store(MXmlStore& store, char force) {
  if (!TakesPartInStore(store)) return;
  const MStringT<60> identifier = GetStoreAttributeName(store, force);
  MStringT<60> customName(identifier);
  customName << "CustomPath";
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    item.SetAttribute(MStringAndHashT<24>(identifier), MVariant(GetText()));
    if (IsFileMode() && m_CustomPath) item.SetAttribute(MStringAndHashT<24>(customName), MVariant(true));
    return;
  }
  SetText(item.HasAttribute(MStringAndHashT<24>(identifier)) ? item.GetAttribute().GetString() : MStringT<60>());
  if (IsFileMode()) {
    const MStringAndHashT<24> key(customName);
    m_CustomPath = item.HasAttribute(key) && item.GetAttribute().GetInt32() != 0;
  }
}

void MParameterText::SetTextFromEditor(const MStringT<60>& text) {
  SetText(text);
  NotifyChanged(1, 0, IsFileMode() ? 1 : 0);
}

bool MParameterText::TakeDroppedFile(const MStringList& files) {
  if (files.GetCount() == 0) return false;
  const MStringT<60> path = files[0];
  if (!MFile::Exists(path)) return false;
  if (m_Filter && !m_Filter->Is(MPathFormat<0>::ExtractFileName(path))) return false;
  MStringT<60> relative;
  if (!m_BaseFolder.IsEmpty() && MPathIsInsideFolder(path, m_BaseFolder, &relative)) {
    m_CustomPath = 0;
    SetTextFromEditor(relative);
  } else {
    m_CustomPath = 1;
    SetTextFromEditor(path);
  }
  return true;
}

MStringT<60> MParameterText::GetFavoritesPath() const {
  MModule* module = m_Plugin ? m_Plugin->GetCreateParams().m_Module : nullptr;
  if (!module)
    throw MException(MStringT<60>(), MStringT<60>("The favourites need the plug-in's module."));
  return module->GetDataPath_File_User("FavoriteDirectories.xml", 0);
}

bool MParameterText::OnFileFavorites(MenuRunner choose, void* context) {
  try {
    MFavoriteDirectories favorites(GetFavoritesPath());
    const MStringT<60> text = GetText();
    const int current = favorites.FindCurrent(text);
    const MStringList rows = favorites.GetMenuRows(current);
    const int chosen = choose ? choose(rows, context) : -1;
    if (chosen < 0 || chosen >= rows.GetCount()) return false;
    if (chosen < favorites.GetCount()) {
      const MFavoriteDirectories::Entry entry = favorites.GetEntry(chosen);
      m_CustomPath = entry.m_Global ? 1 : 0;
      SetTextFromEditor(entry.m_Path);
      return true;
    } else if (chosen == rows.GetCount() - 1) {
      if (current >= 0) favorites.Remove(current);
      else favorites.Add(text, m_CustomPath);
    }
  } catch (MException& exception) {
    if (m_Editor) MShowError(*m_Editor, MContent(exception.m_Message, MSet<char>()), MStringT<60>());
    else MShowMessageBox(exception.m_Message);
  }
  return false;
}
