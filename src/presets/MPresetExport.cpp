// The preset window's folder export and import: one folder of the database to and from a
// preset folder file ("mpresets", zlib-compressed binary XML of the folder's item).
#include <climits>

#include "gui/dialogs/MFileDialog.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/dialogs/MShowYesNo.h"
#include "gui/widgets/MEdit.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringFormatter.h"
#include "presets/MPresetTree.h"
#include "presets/MPresetWindow.h"

namespace {

using Text = MStringT<60>;

// Both directions share one remembered dialog state.
const char* const kDialogName = "ExportPresets";
// Options 1 to 5 of the file dialog.
const MSet<short> kDialogOptions{1, 2, 3, 4, 5};

// The question's answers, one per button in the order shown. A closed box, or one that no
// window system can show, answers "Cancel": only a press of "Replace" empties the folder.
enum ImportAnswer { kAdd = 1, kReplace = 2, kCancel = 3 };

bool SameName(const Text& a, const Text& b) {
  return a.GetLength() == b.GetLength() && Text::CompareStrings(a, 0, b, 0, INT_MAX) == 0;
}

MContent Message(const Text& text) { return MContent(text, MSet<char>()); }

// The database item of the folder selected in the tree; null when none is selected.
MXmlItem* SelectedFolder(MPresetManager::MPresetTreeControl* tree) {
  if (!tree || !tree->m_SelectedItem) return nullptr;
  return tree->m_SelectedItem->m_Item;
}

// Puts info in front of the "info" of every preset below root, trimmed at both ends.
void PrefixInformation(MXmlItem& root, const Text& info) {
  const Text preset("preset");
  MXmlItem::IteratorRecursive it(root);
  while (it++) {
    MXmlItem& item = *it.m_Current;
    if (!SameName(item.m_Name, preset)) continue;
    Text text = info;
    text << item.GetAttribute("info", Text());
    MStringT<60>::CutOffClassificators::Whitespace whitespace;
    text.CutOffFromBeginningT(whitespace);
    text.CutOffFromEndT(whitespace);
    item.SetAttribute("info", MVariant(text));
  }
}

}  // namespace

void MPresetManager::MPresetWindow::OnExportDirectory(MOnNotifyParams& params) {
  (void)params;
  MXmlItem* folder = SelectedFolder(m_Tree);
  if (!folder) return;
  MFileFilter filter(Text("Preset files"), Text("mpresets"));
  MFileDialog dialog(*this, Text(kDialogName), 1, Text("Export a preset directory"), filter, Text("/"), kDialogOptions);
  if (dialog.DoModal() != 1) return;
  try {
    // The folder as the window shows it: the database file is neither read nor written.
    folder->SaveMBX(MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName()), 1);
  } catch (const MException& failure) {
    MShowError(*this, Message(failure.m_Message), Text());
  }
}

void MPresetManager::MPresetWindow::OnImportDirectory(MOnNotifyParams& params) {
  (void)params;
  MXmlItem* folder = SelectedFolder(m_Tree);
  if (!folder) return;
  MFileFilter filter(Text("Preset files"), Text("mpresets"));
  MFileDialog dialog(*this, Text(kDialogName), 0, Text("Import a preset directory"), filter, Text("/"), kDialogOptions);
  MControl& panel = dialog.GetCustomPanel();
  auto* info = new MEditMultiLine(&panel, Text("Info"), Text(), 0);
  info->SetCaption(Text("Add text to information"), MCaptionType::Normal);
  panel.SetClientLayout(info);
  if (dialog.DoModal() != 1) return;
  ImportDirectory(*folder, MPathFormat<0>::AppendPath(dialog.GetPath(), dialog.GetFileName()), info->GetText());
}

void MPresetManager::MPresetWindow::ImportDirectory(MXmlItem& folder, const MStringT<60>& path,
                                                    const MStringT<60>& info) {
  try {
    MXmlItem loaded;
    loaded.Load(path);
    // The loader reads bytes of no known form as nothing at all: such a file would
    // silently empty the folder it replaces.
    if (loaded.m_Name.IsEmpty())
      throw MException("", Text::Format("File \"{0}\" does not contain presets.").arg(path), 0);
    // A folder without a name would be written and then break every later tree of the
    // window: the file is refused before anything changes.
    MPresetTree probe;
    probe.Load(loaded);

    const int answer = MShowWindowWith3Buttons(
        *this,
        Message(Text("Do you want to replace the contents of the selected folder or add the imported presets next to "
                     "existing presets?")),
        Message(Text("Add")), Message(Text("Replace")), Message(Text("Cancel")), 0, Text(), kCancel);
    if (answer != kAdd && answer != kReplace) return;

    if (!info.IsEmpty()) PrefixInformation(loaded, info);
    Text report;
    if (answer == kReplace) {
      folder.DeleteAllSubItems();
      folder.DuplicateHierarchy(loaded, folder.m_Parent);
      report = Text::Format("The contents have been replaced with {0} new presets.")
                   .arg(static_cast<long long>(folder.GetSubItemCountRecursive(Text("preset"))));
    } else {
      const int added = Merge(folder, loaded, -1, 2);
      report = Text::Format("{0} new presets have been added.").arg(static_cast<long long>(added));
    }
    // Written before the report, so that success is never shown for an import the file
    // does not keep.
    m_Manager->m_Database.m_Marks |= MXmlItem::kMarkPreset;
    m_Manager->SaveXML();
    ReloadTree();
    MShowInfo(*this, Message(report), Text());
  } catch (const MException& failure) {
    MShowError(*this, Message(failure.m_Message), Text());
    m_Manager->LoadXMLForced();
    ReloadTree();
  }
}
