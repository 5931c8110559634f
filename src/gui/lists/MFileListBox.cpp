#include "gui/lists/MFileListBox.h"

#include "gui/core/MControlContent.h"
#include "gui/core/MSTML.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowYesNo.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "io/MEscapeConvertor.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "styles/MStyle.h"

namespace {

using Text = MStringT<60>;

// Row texts: one line, centred vertically.
constexpr MSet<char> kRowTextFlags{3, 4};
// The standard icon of folder rows without an icon of their own.
constexpr int kDirectoryIcon = 42;
// Content alignment bits: left, centred vertically.
constexpr MAlignment::Set kLeftCentre = 0x01;

bool IsBitmapUsable(const MBitmap& bitmap) { return bitmap.GetWidth() != 0 && bitmap.GetHeight() != 0; }

// The one extension of a filter that lists exactly one (the first listed by the first
// type that lists any); empty otherwise.
Text GetSingleExtension(const MFileFilterBase* filter) {
  if (MFileListBox::CountExtensions(filter) != 1) return Text();
  const auto* typed = dynamic_cast<const MFileFilter*>(filter);
  for (int t = 0; t < typed->GetTypeCount(); ++t)
    if (typed->GetType(t)->m_Extensions.GetCount() > 0) return typed->GetType(t)->m_Extensions[0];
  return Text();
}

// A name the user typed may only name an entry of the listed folder: no separator (the
// file services take a backslash for one too, so "..\x" would climb as "../x" does), and
// neither the folder itself nor its parent.
bool IsPlainEntryName(const Text& name) {
  if (name.IsEmpty()) return false;
  if (name.GetLength() <= 2 && name[0] == '.' && (name.GetLength() == 1 || name[1] == '.')) return false;
  for (int i = 0; i < name.GetLength(); ++i)
    if (name[i] == '/' || name[i] == '\\') return false;
  return true;
}

// A question in styled-text mark-up with the escaped name in place of "{0}", so that a
// file name holding "<" or "&" shows as it is instead of breaking the mark-up.
MContent StyledQuestion(const char* format, const Text& name) {
  const Text text = Text::Format(Text(format)).arg(MEscapeConvertor::ConvertToXML(name)).GetString();
  auto* stml = new MSTML;
  MContent content(stml);
  stml->Load(text);
  return content;
}

// The same text unit by unit: names in one folder may differ in letter case only.
bool SameUnits(const Text& a, const Text& b) {
  if (a.GetLength() != b.GetLength()) return false;
  for (int i = 0; i < a.GetLength(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The file services read "" as "/": no selection must not read as the root folder.
bool NamesFolder(const Text& path) { return !path.IsEmpty() && MFile::IsDirectory(path); }

void ShowFailure(MControl& parent, const Text& message) { MShowError(parent, MContent(message, MSet<char>()), Text()); }

}  // namespace

// ---- MFileListBoxItem ------------------------------------------------------------------------

int MFileListBoxItem::GetItemHeight(MListBox& list, int width, MListItemState::Set state) {
  MControlMeasuringDrawer measuring(list);
  MContent content = GetContent(list, state);
  return width < 1 ? content.GetMinimalHeight(measuring.Get()) : content.GetHeight(measuring.Get(), width);
}

MContent MFileListBoxItem::GetContent(MListBox&, MListItemState::Set) {
  MContent content(m_ShowName, kRowTextFlags);
  MBitmap* bitmap = m_Icon ? m_Icon : (IsBitmapUsable(m_OwnBitmap) ? &m_OwnBitmap : nullptr);
  if (bitmap) {
    MContentData& data = content.GetWritable();
    data.Set(*bitmap);
    data.m_Alignment = kLeftCentre;
  } else if (IsFolder()) {
    content.GetWritable().Set(static_cast<MStdIcon::Enum>(kDirectoryIcon));
  }
  return content;
}

int MFileListBoxItem::Compare(const MStringT<60>& text) { return Text::CompareStringsAlphaNum(m_Name, text); }

// ---- MFileListBox ----------------------------------------------------------------------------

MFileListBox::MFileListBox(MControl& parent, const MStringT<60>& id, char listFolders, char showIcons)
    : MFileListBox(&parent, id, listFolders, showIcons) {}

MFileListBox::MFileListBox(MControl* parent, const MStringT<60>& id, char listFolders, char showIcons)
    : MListBoxWithListT(parent, id), m_ListFolders(listFolders), m_ShowIcons(showIcons) {
  m_Options |= kComputeColumnCount;
  // A selection kept from before a listing would name another entry: a list starts empty.
  m_Selected.SetQuietly(-1);
  RaiseRowHeightForIcons();
}

void MFileListBox::RaiseRowHeightForIcons() {
  if (!m_ShowIcons) return;
  MStyle* style = GetStyleForWindow();
  const bool inPixels = (m_Switches & kItemHeightInPixels) || !style;
  const int pixels = inPixels ? m_FixedItemHeight : style->ConvertStandardY(m_FixedItemHeight);
  if (pixels > kIconRowHeightLimit) return;
  m_FixedItemHeight = kIconRowHeightLimit + 1;
  m_Switches |= kItemHeightInPixels;
  if (m_Window && m_Window->HasControlFlag(MControlFlag::kWindowInitialized)) Actualise();
}

void MFileListBox::LoadDefinition(MXmlItem& item) {
  MListBox::LoadDefinition(item);
  // A definition's row height is in standard units, not in the pixels of the icon rows.
  if (item.FindAttribute(MStringAndHashT<24>{Text("itemheight")})) m_Switches &= ~kItemHeightInPixels;
  RaiseRowHeightForIcons();
}

int MFileListBox::CountExtensions(const MFileFilterBase* filter) {
  const auto* typed = dynamic_cast<const MFileFilter*>(filter);
  if (!typed) return 0;
  int count = 0;
  for (int t = 0; t < typed->GetTypeCount(); ++t) count += typed->GetType(t)->m_Extensions.GetCount();
  return count;
}

MStringT<60> MFileListBox::GenerateShowName(MFileListBoxItem& item) const {
  if (item.IsFolder() || CountExtensions(m_Filter) != 1) return item.m_Name;
  return MPathFormat<0>::ExtractFileNameNoExt(item.m_Name);
}

void MFileListBox::SetPath(const MStringT<60>& path, const MFileFilterBase* filter) {
  m_Path = path;
  m_Filter = filter;
  MFileListBoxList& list = GetList();
  list.Clear();
  m_Selected.SetQuietly(-1);
  // Asked for a file, the listing service would hand back the file itself.
  if (MFile::IsDirectory(path)) {
    if (m_ListFolders) {
      MStringList folders;
      MFile::GetFileList(1, 0, path, path, 0, folders, nullptr);
      for (int i = 0; i < folders.GetCount(); ++i) {
        if (folders[i].IsEmpty() || folders[i][0] == '.') continue;
        auto* item = new MFileListBoxItem;
        list.Add(item);
        item->m_Name = item->m_ShowName = folders[i];
        item->m_Flags = MFileListBoxItem::kFolder;
        item->m_Icon = MFile::GetFileIcon(MPathFormat<0>::AppendPath(path, folders[i]), item->m_OwnBitmap);
      }
    }
    MStringList files;
    MFile::GetFileList(0, 1, path, path, 0, files, filter);
    for (int i = 0; i < files.GetCount(); ++i) {
      auto* item = new MFileListBoxItem;
      list.Add(item);
      item->m_Name = files[i];
      item->m_ShowName = GenerateShowName(*item);
      if (m_ShowIcons) item->m_Icon = MFile::GetFileIcon(MPathFormat<0>::AppendPath(path, files[i]), item->m_OwnBitmap);
    }
  }
  SortEntries();
  Actualise();
}

void MFileListBox::SortEntries() {
  GetList().MergeSort([](const MFileListBoxItem* lhs, const MFileListBoxItem* rhs) {
    const int kinds = (lhs->IsFolder() ? 1 : 0) - (rhs->IsFolder() ? 1 : 0);
    if (kinds != 0) return kinds;
    return Text::CompareStringsAlphaNum(lhs->m_ShowName, rhs->m_ShowName);
  });
}

void MFileListBox::Actualise() {
  const bool none = m_Selected.Get() < 0;
  MListBox::Actualise();
  if (none) m_Selected.SetQuietly(-1);
}

int MFileListBox::IndexOfName(const MStringT<60>& name) {
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (!GetFileItem(i)->IsFolder() && SameUnits(GetFileItem(i)->m_Name, name)) return i;
  return -1;
}

MFileListBoxItem* MFileListBox::GetFileItem(int index) { return static_cast<MFileListBoxItem*>(GetItem(index)); }

MFileListBoxItem* MFileListBox::GetSelectedItem() { return GetFileItem(m_Selected.Get()); }

MStringT<60> MFileListBox::GetSelectedFileName() {
  MFileListBoxItem* item = GetSelectedItem();
  return item && !item->IsFolder() ? item->m_Name : Text();
}

MStringT<60> MFileListBox::GetSelectedFilePath() {
  const Text name = GetSelectedFileName();
  return name.IsEmpty() ? Text() : MPathFormat<0>::AppendPath(m_Path, name);
}

void MFileListBox::CreateButtons(MLayout* layout, char flat) {
  if (!layout) layout = new MLayoutBottom(*this);
  auto* rename = new MButton(*this, Text("rename"), MContent(Text("Rename"), kRowTextFlags));
  auto* remove = new MButton(*this, Text("delete"), MContent(Text("Delete"), kRowTextFlags));
  for (MButton* button : {rename, remove}) {
    button->SetShowBackground(flat ? 0 : 1);
    button->SetControlFlag(MControlFlag::kTabStop, false);
    layout->Add(*button);
  }
  rename->m_OnClick.Add(this, &MFileListBox::ClickRename);
  remove->m_OnClick.Add(this, &MFileListBox::ClickDelete);
}

void MFileListBox::OnFileDelete(MOnNotifyParams&) { OnFileDelete(); }

bool MFileListBox::OnDeleteKey() {
  OnFileDelete();
  return true;
}

void MFileListBox::OnFileDelete() {
  const Text path = GetSelectedFilePath();
  MFileListBoxItem* selected = GetSelectedItem();
  const Text showName = selected ? selected->m_ShowName : Text();
  const char* question = NamesFolder(path)
                             ? "Are you sure you want to delete directory<p><p singleline=1><cred>{0}</cred><p><p>and "
                               "all subdirectories?"
                             : "Are you sure you want to delete the file?<p><p singleline=1><cred>{0}</cred>";
  // The question's loop runs queued events, which may list the folder anew: the entry is
  // found again by its name afterwards.
  const Text name = GetSelectedFileName();
  if (!MShowYesNo(*this, StyledQuestion(question, showName), 0, Text())) return;
  try {
    MFile::DeleteFile(path);
    GetList().Delete(IndexOfName(name));
  } catch (MException& failure) {
    ShowFailure(*this, failure.m_Message);
  }
  Actualise();
}

bool MFileListBox::AskNewName(const MStringT<60>& path, const MStringT<60>& showName, MStringT<60>& name) {
  const Text prompt =
      Text::Format(Text(NamesFolder(path) ? "Rename directory \"{0}\" to" : "Rename file \"{0}\" to"))
          .arg(showName)
          .GetString();
  name = showName;
  if (!MShowEditText(*this, prompt, name, 1, MCharFilter::All)) return false;
  MStringT<60>::CutOffClassificators::Whitespace whitespace;
  name.CutOffFromBeginningT(whitespace);
  name.CutOffFromEndT(whitespace);
  return true;
}

void MFileListBox::OnFileRename(MOnNotifyParams&) {
  const Text path = GetSelectedFilePath();
  const Text oldName = GetSelectedFileName();
  MFileListBoxItem* selected = GetSelectedItem();
  const Text showName = selected ? selected->m_ShowName : Text();
  Text name;
  if (!AskNewName(path, showName, name)) return;
  // The typed text is joined to the folder as it is: a separator or a dot name in it would
  // move the file elsewhere instead of renaming it.
  if (!IsPlainEntryName(name)) {
    ShowFailure(*this, Text("Invalid name."));
    return;
  }
  const Text extension = GetSingleExtension(m_Filter);
  if (!extension.IsEmpty()) name << "." << extension;
  try {
    // Nothing selected: the rename of "" is refused before the disk is asked.
    if (path.IsEmpty()) throw MException("", "There is no file \"\".", 0);
    MFile::Rename(path, MPathFormat<0>::AppendPath(MPathFormat<0>::ExtractPath(path), name));
  } catch (MException& failure) {
    ShowFailure(*this, failure.m_Message);
    return;
  }
  // The dialog's loop runs queued events, which may have listed the folder anew meanwhile:
  // the row is found again by its old name, and without one the folder is listed again.
  const int index = IndexOfName(oldName);
  if (index < 0 || !SameUnits(MPathFormat<0>::AppendPath(m_Path, oldName), path)) {
    SetPath(m_Path, m_Filter);
  } else {
    selected = GetFileItem(index);
    selected->m_Name = name;
    selected->m_ShowName = GenerateShowName(*selected);
    SortEntries();
  }
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (GetFileItem(i)->Compare(name) == 0) {
      SetSelectedOnly(i, true);
      break;
    }
  Actualise();
}

MStringList MFileListBox::GetFileNames() const {
  MStringList names;
  const int count = m_Provider->GetCount();
  for (int i = 0; i < count; ++i) names.Add(static_cast<MFileListBoxItem*>(m_Provider->GetItem(i))->m_Name);
  return names;
}

int MFileListBox::GetSelectedIndex() const {
  const int selected = m_Selected.Get();
  return selected >= 0 && selected < m_Provider->GetCount() ? selected : -1;
}

bool MFileListBox::SelectName(const MStringT<60>& name) {
  const int index = GetItemByID(name);
  if (index < 0) {
    m_Selected.SetQuietly(-1);
    Invalidate();
    return false;
  }
  SetSelectedOnly(index, false);
  return true;
}

bool MFileListBox::ProcessLDblClick(int) {
  if (m_OnDoubleClick.GetHandlerCount() > 0) {
    MOnNotifyParams notice;
    notice.m_Sender = this;
    m_OnDoubleClick.Execute(MEventProcessor::Global, notice);
  }
  // The row is still selected as by a click; the queued event runs after that.
  return false;
}

void MFileListBox::ClickName(const MStringT<60>& name) {
  if (SelectName(name)) ExecuteOnChangeImmediately();
}
