/*
 * Lists a plug-in's preset files and carries out the load, save and delete actions chosen there.
 * The constructor finds and creates the root folder, builds the lists and buttons, and fills the
 * folder list before the preset list, whose content depends on the selected folder row. The button
 * handlers check the row or the typed name, work through the plug-in or MFile, show an MException
 * in a box and then refresh. The current folder and name live in the plug-in, so they outlast the
 * window, which ShowCustomPresets at the end creates and deletes.
 */
#include "editor/MCustomPresetEditor.h"

#include "editor/MCustomPresetName.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowYesNo.h"
#include "gui/layout/MLayout.h"
#include "gui/widgets/MButton.h"
#include "io/MFile.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "plugin/MCustomPluginData.h"

#include <utility>

namespace {

using Text = MStringT<60>;

// Single line, centred vertically: the captions of buttons.
const MSet<char> kCaptionFlags{3, 4};

MButton* AddButton(MControl& parent, MLayout& layout, const char* text) {
  auto* button = new MButton(parent, Text(text), MContent(Text(text), kCaptionFlags));
  button->m_MinimalClientSize.y = 24;
  layout.Add(*button);
  return button;
}

// Replaces all rows. With first given, names[i] lands in row i + 1, a shift that GetSelectedFolder
// and ActualiseFolderList count on; without it row i is names[i].
void Fill(MCustomPresetEditor::List& list, const MStringList& names, const char* first) {
  auto& rows = list.GetList();
  rows.Clear();
  if (first) rows.Add(new MListBoxStringItem(Text(first)));
  for (int i = 0; i < names.GetCount(); ++i) rows.Add(new MListBoxStringItem(names[i]));
}

bool SameText(const Text& a, const Text& b) { return MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) == 0; }

}  // namespace

MCustomPresetEditor::MCustomPresetEditor(MControl& owner, MAudioPlugin& plugin, const MStringT<60>& id)
    : MWindow(&MDialogRoot(owner), Text("Presets")), m_Plugin(&plugin), m_PresetID(id) {
  MakeWindow(&owner, Text("Presets"), 1, MVector2DT<int>(), MVector2DT<int>(), 0);
  Text caption("Presets");
  // Only the caption shows the upper-cased identifier; m_PresetID keeps the spelling it was given,
  // which the lookups use.
  if (!id.IsEmpty()) {
    caption = Text("Presets for ");
    caption << MAsciiUpperCase(id);
  }
  SetCaption(caption, MCaptionType::Large);
  m_MinimalClientSize = MVector2DT<int>(300, 300);

  m_PresetsRoot = plugin.GetCustomPresetsPath(id, 0);
  MFile::CreatePath(m_PresetsRoot);

  // Read once: the window keeps its layout until it is built again, and a null m_FolderList then
  // stands for folders being off.
  m_FoldersEnabled = plugin.GetOrCreateCustomData().IsEnablePresetFolders();
  if (m_FoldersEnabled) {
    m_FolderList = new List(this, Text("Folders"));
    m_FolderList->SetCaption(Text("Folders"), MCaptionType::Normal);
    m_FolderList->m_OnSelectionChange.Add(this, &MCustomPresetEditor::OnChangeFolder);
    auto* bottom = new MLayoutBottom(*m_FolderList);
    m_NewFolderButton = AddButton(*m_FolderList, *bottom, "New");
    m_NewFolderButton->m_OnClick.Add(this, &MCustomPresetEditor::ClickNewFolder);
  }
  m_PresetList = new List(this, Text("Presets"));
  if (m_FoldersEnabled) m_PresetList->SetCaption(Text("Presets"), MCaptionType::Normal);
  m_PresetList->m_OnDoubleClick.Add(this, &MCustomPresetEditor::OnLoadPreset);
  auto* bottom = new MLayoutBottom(*m_PresetList);
  m_LoadButton = AddButton(*m_PresetList, *bottom, "Load");
  m_LoadButton->m_OnClick.Add(this, &MCustomPresetEditor::ClickLoadPreset);
  m_NewButton = AddButton(*m_PresetList, *bottom, "New");
  m_NewButton->m_OnClick.Add(this, &MCustomPresetEditor::ClickNewPreset);
  m_ReplaceButton = AddButton(*m_PresetList, *bottom, "Replace");
  m_ReplaceButton->m_OnClick.Add(this, &MCustomPresetEditor::ClickReplacePreset);
  m_DeleteButton = AddButton(*m_PresetList, *bottom, "Delete");
  m_DeleteButton->m_OnClick.Add(this, &MCustomPresetEditor::ClickDeletePreset);

  CreateCloseButton(MContent());

  if (m_FoldersEnabled) {
    auto* row = new MLayoutHorizontal(*this);
    row->Add(*m_FolderList);
    row->Add(*m_PresetList);
    // Has to precede ActualisePresetList, which asks this list for the folder to show.
    ActualiseFolderList();
  } else {
    SetClientLayout(m_PresetList);
  }
  ActualisePresetList();
}

MCustomPresetEditor::~MCustomPresetEditor() = default;

// Gives a reference into the plug-in's own list, so assigning to it changes the folder that the
// plug-in remembers for this identifier. An index past the end of that list throws instead of
// being read.
MStringT<60>& MCustomPresetEditor::CurrentFolder() {
  MAudioPlugin::MCustomPluginData& data = m_Plugin->GetOrCreateCustomData();
  const int index = data.GetPresetIDIndex(m_PresetID);
  MStringList& folders = data.GetSelectedPresetFolders();
  if (index >= folders.GetCount()) throw MException(Text(), Text("Internal preset system failure."), 0);
  return folders[index];
}

MStringT<60>& MCustomPresetEditor::CurrentName() { return m_Plugin->GetCustomPresetName(m_PresetID); }

void MCustomPresetEditor::ShowFailure(const MException& failure) { MShowError(*this, MContent(failure.m_Message, MSet<char>()), Text()); }

bool MCustomPresetEditor::IsValidName(const MStringT<60>& name) {
  if (name.IsEmpty()) return false;
  // Only these two exact names are refused; "a.b" and "..a" pass.
  if (SameText(name, Text(".")) || SameText(name, Text(".."))) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const MChar c = name[i];
    if (c == 0 || c == '/' || c == '\\') return false;
  }
  return true;
}

MStringT<60> MCustomPresetEditor::GetSelectedFolder() {
  if (!m_FolderList) return Text();
  const int row = m_FolderList->GetSelected();
  // Row 0 is "Root" and yields the empty text, as does a negative row; row 2 is m_FolderNames[1].
  if (row <= 0 || row > m_FolderNames.GetCount()) return Text();
  return m_FolderNames[row - 1];
}

void MCustomPresetEditor::ActualiseFolderList() {
  if (!m_FolderList) return;
  MStringList listed;
  MFile::GetFileList(1, 0, m_PresetsRoot, m_PresetsRoot, 0, listed);
  m_FolderNames.Clear();
  for (int i = 0; i < listed.GetCount(); ++i)
    if (listed[i].IsEmpty() || listed[i][0] != '@') m_FolderNames.Add(listed[i]);
  m_FolderNames.SortAlphaNum();
  Fill(*m_FolderList, m_FolderNames, "Root");
  // Stays at "Root" when the stored folder is empty or no longer listed.
  int row = 0;
  const Text folder = CurrentFolder();
  if (!folder.IsEmpty())
    for (int i = 0; i < m_FolderNames.GetCount(); ++i)
      if (SameText(m_FolderNames[i], folder)) {
        row = i + 1;
        break;
      }
  m_FolderList->SetSelectedOnly(row, false);
  m_FolderList->Actualise();
}

void MCustomPresetEditor::ActualisePresetList() {
  // The folder comes from the list's selection, not from CurrentFolder, so browsing leaves the
  // plug-in's stored folder alone until a preset is loaded.
  const Text selected = GetSelectedFolder();
  const Text folder = selected.IsEmpty() ? m_PresetsRoot : MPathFormat<0>::AppendPath(m_PresetsRoot, selected);
  MStringList listed;
  MFileFilter filter{Text("preset")};
  MFile::GetFileList(0, 1, folder, folder, 0, listed, &filter);
  listed.SortAlphaNum();
  m_PresetNames.Clear();
  // Rows, names and files share one index, so a selected row can be used directly on
  // m_PresetNames.
  for (int i = 0; i < listed.GetCount(); ++i) m_PresetNames.Add(MPathFormat<0>::ExtractFileNameNoExt(listed[i]));
  Fill(*m_PresetList, m_PresetNames, nullptr);
  const Text name = CurrentName();
  for (int i = 0; i < m_PresetNames.GetCount(); ++i)
    if (SameText(m_PresetNames[i], name)) {
      m_PresetList->SetSelectedOnly(i, false);
      break;
    }
  m_PresetList->Actualise();
}

void MCustomPresetEditor::OnChangeFolder(MOnNotifyParams&) { ActualisePresetList(); }

void MCustomPresetEditor::OnNewFolder(MOnNotifyParams&) {
  Text name;
  if (!MShowEditText(*this, Text("Create new preset folder"), name, 1)) return;
  if (!IsValidName(name)) {
    MShowError(*this, MContent(Text("Invalid name."), MSet<char>()), Text());
    return;
  }
  try {
    MFile::CreatePath(MPathFormat<0>::AppendPath(m_PresetsRoot, name));
  } catch (const MException& failure) {
    ShowFailure(failure);
  }
  // Runs after a failure too. Refilling reselects the stored folder without a notification, so the
  // preset list has to be refreshed by hand.
  ActualiseFolderList();
  ActualisePresetList();
}

void MCustomPresetEditor::OnLoadPreset(MOnNotifyParams&) {
  if (m_PresetList->GetCount() == 0) return;
  const int row = m_PresetList->GetSelected();
  if (row < 0 || row >= m_PresetNames.GetCount()) return;
  // CustomLoadPreset is given the identifier alone, so the folder and name it is to load are
  // stored in the plug-in first.
  CurrentFolder() = GetSelectedFolder();
  CurrentName() = m_PresetNames[row];
  try {
    m_Plugin->CustomLoadPreset(m_PresetID);
  } catch (const MException& failure) {
    ShowFailure(failure);
  }
  ActualisePresetList();
}

void MCustomPresetEditor::OnNewPreset(MOnNotifyParams&) {
  Text name;
  if (!MShowEditText(*this, Text("Create new preset"), name, 1)) return;
  if (!IsValidName(name)) {
    MShowError(*this, MContent(Text("Invalid name."), MSet<char>()), Text());
    return;
  }
  try {
    m_Plugin->CustomSavePreset(GetSelectedFolder(), name, m_PresetID);
  } catch (const MException& failure) {
    ShowFailure(failure);
  }
  ActualisePresetList();
}

void MCustomPresetEditor::OnReplacePreset(MOnNotifyParams&) {
  if (m_PresetList->GetCount() == 0) return;
  const int row = m_PresetList->GetSelected();
  if (row < 0 || row >= m_PresetNames.GetCount()) return;
  // The name comes from a listed file, so it skips IsValidName; the row was checked above because
  // the list may have no selection.
  const Text name = m_PresetNames[row];
  Text question = MStringT<60>::Format("Are you sure you want to replace preset '{0}'?").arg(name);
  if (!MShowYesNo(*this, MContent(question, MSet<char>()), 1, Text())) return;
  try {
    m_Plugin->CustomSavePreset(GetSelectedFolder(), name, m_PresetID);
  } catch (const MException& failure) {
    ShowFailure(failure);
  }
  ActualisePresetList();
}

void MCustomPresetEditor::OnDeletePreset(MOnNotifyParams&) {
  if (m_PresetList->GetCount() == 0) return;
  const int row = m_PresetList->GetSelected();
  if (row < 0 || row >= m_PresetNames.GetCount()) return;
  const Text name = m_PresetNames[row];
  Text question = MStringT<60>::Format("Are you sure you want to delete preset '{0}'?").arg(name);
  if (!MShowYesNo(*this, MContent(question, MSet<char>()), 1, Text())) return;
  try {
    // Only the file goes; the stored current name is not changed here, so the refreshed list may
    // find no row to select.
    MFile::DeleteFile(m_Plugin->GetCustomPresetFileName(GetSelectedFolder(), name, m_PresetID));
  } catch (const MException& failure) {
    ShowFailure(failure);
  }
  ActualisePresetList();
}

// ---- The plug-in's toggle ------------------------------------------------------------------

void MAudioPlugin::ShowCustomPresets(MControl& owner, const MStringT<60>& id) {
  try {
    if (MWindow* window = m_CustomPresetWindow) {
      // Has to be read before Hide changes it. A window hidden earlier still exists: it is deleted
      // and a new one is built below, while a visible one is only closed, whatever id it was made
      // for.
      const bool open = window->IsVisibleButMayBeEmpty();
      window->Hide();
      // The member is emptied before the destructor runs, so nothing reached from there finds a
      // pointer to a dying window.
      delete std::exchange(m_CustomPresetWindow, nullptr);
      if (open) return;
    }
    // A throwing constructor leaves m_CustomPresetWindow null, so the next call starts afresh.
    auto* window = new MCustomPresetEditor(owner, *this, id);
    delete std::exchange(m_CustomPresetWindow, window);
    window->Show();
  } catch (const MException& failure) {
    MShowError(owner, MContent(failure.m_Message, MSet<char>()), Text());
  }
}
