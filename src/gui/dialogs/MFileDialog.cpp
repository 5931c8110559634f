/*
 * Builds a modal file chooser from a path field, a folder and file selector and optional name and
 * filter rows, and turns the user's actions into one folder and one file name. Init creates the
 * controls and connects their events; the handlers then carry changes between the selector and the
 * fields, and a confirmation goes through EndModal, which can keep the dialog open. GetPath and
 * GetFileName read the live controls unless DoModal took its answer from the system's panel;
 * m_SystemAnswered then switches them to the stored strings. The filter index decides both which
 * files are listed and which extension is added to or cut from a name.
 */
#include "gui/dialogs/MFileDialog.h"

#include <string>

#include "dsp/MAudioBuffer.h"
#include "gui/widgets/MButton.h"
#include "gui/core/MContent.h"
#include "gui/widgets/MEdit.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/core/MSTML.h"
#include "gui/dialogs/MShowError.h"
#include "gui/dialogs/MShowInfo.h"
#include "gui/dialogs/MShowYesNo.h"
#include "gui/widgets/MStatic.h"
#include "gui/core/MWaitCursor.h"
#include "gui/dialogs/MMessageDialogWindow.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "io/MEscapeConvertor.h"
#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"
#include "platform/appkit/FilePanel.h"

namespace {

using Text = MStringT<60>;

// Single line, centred vertically: the captions of buttons and labels.
const MSet<char> kCaptionFlags{3, 4};

// The name is resolved at run time, so a misspelt icon name is not caught when compiling.
MStdIcon::Enum Icon(const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))); }

// The dot must stand directly before the extension: for "take.wav" and "wav" the lengths are 8 and
// 3, so index 4 has to be ".". A bare "wav" is refused by the length test, which also keeps that
// index from going below zero.
bool EndsWithExtension(const Text& name, const Text& extension) {
  const int n = extension.GetLength();
  if (name.GetLength() <= n || name[name.GetLength() - n - 1] != '.') return false;
  return Text::CompareStrings(name, name.GetLength() - n, extension, 0, n) == 0;
}

// The decimal text of a stored number: an optional "-", then digits up to the first
// non-digit. False when no digit follows.
bool ParseIndex(const Text& text, int& value) {
  // "12abc" gives 12 and "-5" gives -5, while "" and "-" fail. value is written only on success,
  // so the caller's default survives a failure.
  int i = 0;
  bool negative = false;
  if (i < text.GetLength() && text[i] == '-') negative = true, ++i;
  long long result = 0;
  const int first = i;
  for (; i < text.GetLength() && text[i] >= '0' && text[i] <= '9'; ++i) {
    result = result * 10 + (text[i] - '0');
    // Tested after each digit, so the sum stops just above the int range and can never overflow
    // the long long, however many digits the text has.
    if (result > 0x7fffffff) return false;
  }
  if (i == first) return false;
  value = static_cast<int>(negative ? -result : result);
  return true;
}

const char* const kWindowHelp =
    "<name>File selection window</name> serves to select a file to save or load data. You can see a file selector in "
    "the middle of the window. The file selector contains a directory tree that you use to move across the file "
    "system. In many cases the range is limited to a sub-tree to maintain better organisation. Next to the tree you "
    "can see the list of files present in the selected directory. There is a splitter between both of them that you "
    "can use to change the width of both of the lists.";
const char* const kPathHelp =
    "<name>Path</name> contains the current path. Write a different one and press Enter to jump into it.";
// Shows the same "search" icon that Init puts on the Locate button; the two have to be changed
// together.
const char* const kLocateHelp =
    "<name><img icon=search> Locate</name> button shows the selected folder in system explorer/finder.";
const char* const kFilterHelp =
    "<name>Filter</name> button changes the current filter, which modifies the set of files shown in the file list "
    "based on their extension.";
const char* const kFileNameHelp =
    "<name>Filename</name> contains the current filename into which to save data. It is modified automatically when "
    "you select an existing file or you can modify it manually.";

// The control id also names the stored window state, so "LoadAudio" becomes "File_LoadAudio".
// Changing the prefix would cut existing users off from their remembered folders and names.
Text DialogId(const Text& id) {
  Text name("File_");
  name << id;
  return name;
}

}  // namespace

MStringT<60> MFileDialog::ShowSystemFileDialog(MControl&, char save, const MStringT<60>& title, MFileFilter&) {
  MBuffer utf8 = title.GetUTF8(1);
  std::string chosen = PlatformShowFilePanel(save != 0, reinterpret_cast<const char*>(utf8.m_Data));
  MStringT<60> path;
  // An empty answer stands for a cancelled panel; DoModal relies on this to tell Cancel from Ok.
  if (chosen.empty()) return path;
  MBuffer bytes;
  bytes.Attach(chosen.data(), static_cast<long long>(chosen.size()));
  path.SetUTF8(bytes);
  return path;
}

// ---- Building ------------------------------------------------------------------------------

MFileDialog::MFileDialog(MControl& parent, const MStringT<60>& id, char save, const MStringT<60>& caption,
                         const MFileFilter& filter, const MStringT<60>& rootPath, MSet<short> options)
    : MWindow(&MDialogRoot(parent), DialogId(id)), m_Parent(parent), m_Caption(caption) {
  // Without a native window only the caption is set. Init still builds the whole control tree, so
  // the getters and setters work, and DoModal turns to the system's panel under the same
  // condition.
  if (MDialogsCanShow(parent)) MakeWindow(&parent, caption, 1, MVector2DT<int>(), MVector2DT<int>(1, 1), 0);
  else SetCaption(caption);
  Init(save, rootPath, &filter, options);
}

MFileDialog::~MFileDialog() {
  // The menu is owned through a raw pointer. Deleting it in the destructor body removes it before
  // the base class is torn down, while the filter button it was created on still exists.
  delete m_FilterMenu;
  m_FilterMenu = nullptr;
}

void MFileDialog::Init(char save, const MStringT<60>& rootPath, const MFileFilter* filter, MSet<short> options) {
  m_Filter = filter;
  // The overwrite flag is set in open mode too (value 2, against 3 for save) but has no effect
  // there, because EndModal also tests IsSave.
  m_DialogFlags = static_cast<unsigned char>((save ? kSave : 0) | kAskOverwrite);
  m_Flags.Set(MControlFlag::kSaveOnlyWhenConfirmed, true);
  // SaveState and LoadState handle the selector and the custom panel themselves, under their own
  // sub-items, so the general saving of sub-controls is switched off.
  m_Flags.Set(MControlFlag::kSaveSubControlState, false);
  m_MinimalClientSize.x = 600;
  SetHelpMessage(Text(kWindowHelp));
  const int32_t bits = static_cast<int32_t>(options.GetBits());
  const bool listOnly = (bits & MFileSelector::kFileListOnly) != 0;

  // The top row: the path field and the Locate button.
  auto* top = new MLayoutTop(*this);
  auto* pathLabel = new MStatic(*this, Text("pathlabel"), MContent(Text("Path"), kCaptionFlags), 0);
  pathLabel->m_LayoutRatio.x = 0;
  m_PathEdit = new MEdit(this, Text("path"));
  m_PathEdit->m_LayoutBorder = MVector2DT<int32_t>(0, 4);
  m_PathEdit->SetHelpMessage(Text(kPathHelp));
  m_PathEdit->m_OnEnter.Add(this, &MFileDialog::OnChangeDir);
  top->Add(*pathLabel);
  top->Add(*m_PathEdit);
  // The path field is hidden, not left out: FillPath, SetSubPath and LoadState use m_PathEdit
  // without a null check.
  if (listOnly) {
    pathLabel->SetVisible(0);
    m_PathEdit->SetVisible(0);
  } else {
    auto* locate = new MButton(*this, Text(), MContent(Icon("search"), MSet<unsigned char>()));
    locate->m_MinimalClientSize.x = 50;
    locate->m_LayoutRatio.x = 0;
    locate->SetHelpMessage(Text(kLocateHelp));
    locate->m_OnClick.Add(this, &MFileDialog::ClickLocate);
    top->Add(*locate);
  }

  // The selector in the middle.
  m_Selector = new MFileSelector(this, Text("fileselector"), rootPath, filter, bits);
  m_Selector->SetMinVisibleRows(16);
  SetClientLayout(m_Selector);
  // Connected only after m_Selector is assigned: the directory handler ends in FillPath, which
  // reads the folder through that pointer. An event raised inside the selector's constructor would
  // find it still null.
  m_Selector->m_OnDirectoryChanged.Add(this, &MFileDialog::OnPathChange);
  m_Selector->m_OnFileClicked.Add(this, &MFileDialog::OnFileClick);
  m_Selector->m_OnFileChosen.Add(this, &MFileDialog::OnFileDblClick);

  // The bottom rows, from the lowest up: buttons, custom panel, filter, file name.
  auto* buttonRow = new MLayoutBottom(*this);
  auto* customRow = new MLayoutBottom(*this);
  // These two rows are null under exactly the conditions that skip the blocks filling them below;
  // a changed condition has to be changed in both places.
  MLayout* filterRow = HasSeveralTypes() ? new MLayoutBottom(*this) : nullptr;
  MLayout* nameRow = save ? new MLayoutBottom(*this) : nullptr;

  if (save) {
    auto* nameLabel = new MStatic(*this, Text("filenamelabel"), MContent(Text("Filename"), kCaptionFlags), 0);
    nameLabel->m_LayoutRatio.x = 0;
    m_FileNameEdit = new MEdit(this, Text("filename"));
    m_FileNameEdit->m_LayoutBorder = MVector2DT<int32_t>(4, 4);
    m_FileNameEdit->SetHelpMessage(Text(kFileNameHelp));
    nameRow->Add(*nameLabel);
    nameRow->Add(*m_FileNameEdit);
    m_FileNameEdit->SetFocus();
  }

  if (HasSeveralTypes()) {
    m_FilterButton = new MButton(*this, Text("filter"), MContent(Text("Filter"), kCaptionFlags));
    m_FilterButton->SetHelpMessage(Text(kFilterHelp));
    m_FilterButton->m_OnClick.Add(this, &MFileDialog::ClickFilter);
    filterRow->Add(*m_FilterButton);
    // SetupFilter writes to both the selector and the filter button, so it can run only once both
    // exist.
    SetupFilter();
  } else {
    // With no filter or a single type SetupFilter would return at once, so the file list is loaded
    // here instead.
    m_Selector->ReloadFileList(Text());
  }

  m_Custom = new MContainer(*this, Text("custom"));
  m_Custom->m_ControlType = MControlType::Empty;
  customRow->Add(*m_Custom);
  m_OkButton = new MButton(*this, Text("ok"), MContent(Text("Ok"), kCaptionFlags));
  m_OkButton->m_MinimalClientSize.y = 24;
  m_OkButton->SetDefault();
  m_OkButton->m_OnClick.Add(this, &MFileDialog::ClickOk);
  m_CancelButton = new MButton(*this, Text("cancel"), MContent(Text("Cancel"), kCaptionFlags));
  m_CancelButton->m_MinimalClientSize.y = 24;
  // Cancel has no click handler; its answer is carried by the modal value alone. Ok needs one
  // because the selection must be checked before the dialog may end.
  m_CancelButton->m_ModalValue = MModalValue::Cancel;
  buttonRow->Add(*m_OkButton);
  buttonRow->Add(*m_CancelButton);
  // In save mode the focus was already given to the name field; in open mode the user starts in
  // the file list.
  if (!save) m_Selector->m_Files->SetFocus();
}

// ---- Names and paths -----------------------------------------------------------------------

MStringT<60> MFileDialog::GetSingleExtension() const {
  // A missing filter or an index outside it counts as "no single extension", as does a type with
  // several: there is then no one extension to append or strip, and names pass through unchanged.
  if (!m_Filter || m_FilterIndex < 0 || m_FilterIndex >= m_Filter->GetTypeCount()) return Text();
  const MFileType* type = m_Filter->GetType(m_FilterIndex);
  return type->m_Extensions.GetCount() == 1 ? type->m_Extensions[0] : Text();
}

MStringT<60> MFileDialog::GetFileName() const {
  const Text extension = GetSingleExtension();
  if (m_SystemAnswered) {
    // The system's panel gives the name as the user typed it: the single extension is
    // added only when it is missing.
    Text name = m_SystemName;
    // With the single extension "wav", "take" becomes "take.wav" and "take.wav" stays as it is. An
    // empty name stays empty and does not turn into ".wav".
    if (!extension.IsEmpty() && !name.IsEmpty() && !EndsWithExtension(name, extension)) name << "." << extension;
    return name;
  }
  if (!IsSave()) return m_Selector->m_Files->GetSelectedFileName();
  Text name = m_FileNameEdit->GetText();
  // The field holds the name without its extension, because SetFileName and FillFileName cut it
  // off; this puts it back. The three must keep matching, or a name would gain or lose its
  // extension on the way through the field.
  if (!extension.IsEmpty()) name << "." << extension;
  return name;
}

MStringT<60> MFileDialog::GetPath() const { return m_SystemAnswered ? m_SystemPath : m_Selector->GetFolderPath(); }

MStringT<60> MFileDialog::GetFullPath() const { return MPathFormat<0>::AppendPath(GetPath(), GetFileName()); }

MStringT<60> MFileDialog::GetSubPath() const { return m_Selector->GetSubPath(); }

void MFileDialog::SetFileName(MStringT<60> name, char keep) {
  // The list is searched with the full name, so this has to come before the extension is cut off
  // below. With "wav" as the single extension, "take.wav" selects that entry and the field then
  // shows "take".
  m_Selector->SelectFile(name);
  if (keep) m_Selector->SetControlFlag(MControlFlag::kEnableSaveState, false);
  if (!IsSave()) return;
  const Text extension = GetSingleExtension();
  if (!extension.IsEmpty() && EndsWithExtension(name, extension))
    name = name.GetSubString(0, name.GetLength() - extension.GetLength() - 1);
  m_FileNameEdit->SetText(name);
  m_FileNameEdit->SetSelection(0, 0x7fffffff);
}

void MFileDialog::SetSubPath(const MStringT<60>& subPath, char keep) {
  // An inaccessible folder returns before anything is touched, including the keep flag: a stored
  // folder can then still be applied by LoadState even if the caller passed keep.
  if (!MFile::IsPathAccessible(MPathFormat<0>::AppendPath(m_Selector->GetRootPath(), subPath))) return;
  m_Selector->SetSubPath(subPath, Text());
  FillPath();
  if (keep) m_PathEdit->SetControlFlag(MControlFlag::kEnableSaveState, false);
}

void MFileDialog::FillPath() { m_PathEdit->SetText(GetSubPath()); }

void MFileDialog::FillFileName() {
  // Open mode has no name field (m_FileNameEdit is null), so there is nothing to fill.
  if (!IsSave()) return;
  Text name = m_Selector->m_Files->GetSelectedFileName();
  const Text extension = GetSingleExtension();
  if (!extension.IsEmpty() && EndsWithExtension(name, extension))
    name = name.GetSubString(0, name.GetLength() - extension.GetLength() - 1);
  m_FileNameEdit->SetText(name);
  m_FileNameEdit->SetSelection(0, 0x7fffffff);
}

// ---- Filter --------------------------------------------------------------------------------

MStringT<60> MFileDialog::GetFilterString(int index) const {
  if (!m_Filter || index < 0 || index >= m_Filter->GetTypeCount()) return Text();
  const MFileType* type = m_Filter->GetType(index);
  Text text = type->m_Description;
  if (type->m_Extensions.GetCount() == 0) return text;
  text << " (";
  for (int i = 0; i < type->m_Extensions.GetCount(); ++i) {
    if (i > 0) text << ";";
    text << type->m_Extensions[i];
  }
  text << ")";
  return text;
}

void MFileDialog::SetupFilter() {
  if (!HasSeveralTypes()) return;
  // An index outside the filter falls back to the first type; HasSeveralTypes has already
  // guaranteed that there is one.
  if (m_FilterIndex < 0 || m_FilterIndex >= m_Filter->GetTypeCount()) m_FilterIndex = 0;
  const MFileType* type = m_Filter->GetType(m_FilterIndex);
  Text extensions;
  for (int i = 0; i < type->m_Extensions.GetCount(); ++i) {
    if (i > 0) extensions << ";";
    extensions << type->m_Extensions[i];
  }
  // The selector receives a filter holding just the chosen type. The previous one is destroyed by
  // the move below, only after the selector has been switched to the new one.
  auto current = std::make_unique<MFileFilter>();
  current->Add(type->m_Description, extensions);
  m_Selector->SetFilter(current.get());
  m_CurrentFilter = std::move(current);
  m_FilterButton->SetContent(MContent(GetFilterString(m_FilterIndex), kCaptionFlags));
}

void MFileDialog::OnFilterButton(MOnNotifyParams&) {
  if (!HasSeveralTypes()) return;
  // The last menu is kept after it has run because OnFilterButtonHandler reads its result, so it
  // is released here, before the next one is built, or else in the destructor.
  delete m_FilterMenu;
  m_FilterMenu = nullptr;
  m_FilterMenu = new MMenu(*m_FilterButton, Text("FilterMenu"));
  // Each item's id is its type index, which lets OnFilterButtonHandler use the result id directly
  // as the new filter index.
  for (int i = 0; i < m_Filter->GetTypeCount(); ++i) m_FilterMenu->AddItem(GetFilterString(i), i);
  m_FilterMenu->Run(m_FilterButton);
  MOnNotifyParams params;
  params.m_Sender = m_FilterMenu;
  OnFilterButtonHandler(params);
}

void MFileDialog::OnFilterButtonHandler(MOnNotifyParams&) {
  // A result outside the type range, such as a negative one, leaves the current filter in place.
  if (!m_FilterMenu || m_FilterMenu->m_ResultId < 0 || m_FilterMenu->m_ResultId >= m_Filter->GetTypeCount()) return;
  m_FilterIndex = static_cast<int>(m_FilterMenu->m_ResultId);
  SetupFilter();
}

// ---- Navigation ----------------------------------------------------------------------------

void MFileDialog::OnChangeDir(MOnNotifyParams&) {
  const Text typed = m_PathEdit->GetText();
  // A whole path ("/..." or "~/...") is taken relative to the root; anything else is a
  // sub-path already, only its separators tidied (the path normaliser would put the
  // process's current folder in front of it).
  if (!typed.IsEmpty() && (typed[0] == '/' || typed[0] == '~')) {
    SetSubPath(MPathFormat<0>::GetRelativePath(MPathFormat<0>::GetCorrectPath(typed), m_Selector->GetRootPath()), 0);
    return;
  }
  Text subPath;
  int begin = 0;
  // Running one step past the end closes the last piece without extra code after the loop. Empty
  // pieces are dropped and both slash kinds separate, so "a//b\c/" becomes "a/b/c"; an empty text
  // gives the empty sub-path, the root itself.
  for (int i = 0; i <= typed.GetLength(); ++i) {
    if (i < typed.GetLength() && typed[i] != '/' && typed[i] != '\\') continue;
    if (i > begin) {
      if (!subPath.IsEmpty()) subPath << "/";
      subPath << typed.GetSubString(begin, i - begin);
    }
    begin = i + 1;
  }
  SetSubPath(subPath, 0);
}

void MFileDialog::OnShowInExplorer(MOnNotifyParams&) { MFile::ExecuteBrowser(GetPath()); }

void MFileDialog::OnFileClick(MOnNotifyParams&) {
  // A click that leaves no entry selected must not wipe a name the user has already typed.
  if (!m_Selector->m_Files->GetSelectedFileName().IsEmpty()) FillFileName();
}

void MFileDialog::OnFileDblClick(MOnNotifyParams&) {
  if (m_Selector->m_Files->GetSelectedIndex() < 0) return;
  // In save mode GetFileName reads the name field, not the list, so the field has to be filled
  // before the handlers run and before EndModal builds the path.
  FillFileName();
  ExecuteOnChange();
  MOnNotifyParams params;
  params.m_Sender = this;
  m_OnFileChosen.Execute(MEventProcessor::Global, params);
  EndModal(MModalValue::Ok);
}

// ---- Confirming ----------------------------------------------------------------------------

void MFileDialog::OnOkClick(MOnNotifyParams&) {
  const Text path = GetFullPath();
  // An empty name field would otherwise answer a file named after the extension alone.
  const bool named = IsSave() ? !m_FileNameEdit->GetText().IsEmpty() : !GetFileName().IsEmpty();
  // Saving accepts a name that does not exist yet, opening does not; a path that is a folder is
  // refused in both modes.
  if (named && (IsSave() || MFile::Exists(path)) && !MFile::IsDirectory(path)) {
    ExecuteOnChangeImmediately();
    EndModal(MModalValue::Ok);
    return;
  }
  MShowInfo(*this, MContent(Text("You have to select a file."), MSet<char>()), Text());
}

void MFileDialog::EndModal(MModalValue::Enum value) {
  // The question concerns only a confirmed save; other values go straight to the base class.
  // Answering "No" returns before the base call, which leaves the dialog running with its fields
  // as they were.
  if (value == MModalValue::Ok && IsSave() && (m_DialogFlags & kAskOverwrite)) {
    const Text path = GetFullPath();
    if (MFile::Exists(path)) {
      Text question;
      if (m_Selector->m_Files->m_Options & MListBox::kMultiSelect) {
        question = Text("Are you sure you want to rewrite selected files?");
      } else {
        question = Text("Are you sure you want to rewrite the file?<p><p singleline=1><cred>");
        // The question is markup, so the path is escaped first; a file name containing "&" or "<"
        // would otherwise be read as part of the markup.
        question << MEscapeConvertor::ConvertToXML(path) << "</cred>";
      }
      auto* stml = new MSTML;
      MContent content(stml);
      stml->Load(question);
      if (!MShowYesNo(*this, content, 0, Text())) return;
    }
  }
  MWindow::EndModal(value);
}

MModalValue::Enum MFileDialog::DoModal() {
  // Cleared first, so that a dialog run a second time does not answer with the panel's path from
  // the run before.
  m_SystemAnswered = false;
  if (PlatformHasFilePanelHook() || !MDialogsCanShow(m_Parent)) {
    MFileFilter any;
    const Text chosen = ShowSystemFileDialog(m_Parent, IsSave() ? 1 : 0, m_Caption, any);
    if (chosen.IsEmpty()) return MModalValue::Cancel;
    m_SystemAnswered = true;
    // The answer is split because callers may ask for folder and name separately; GetFullPath
    // joins the two again.
    m_SystemPath = MPathFormat<0>::ExtractPath(chosen);
    m_SystemName = MPathFormat<0>::ExtractFileName(chosen);
    return MModalValue::Ok;
  }
  // A wait cursor in force is suspended while the user chooses.
  MNormalCursor cursor(*this);
  return MWindow::DoModal();
}

// ---- State ---------------------------------------------------------------------------------

bool MFileDialog::SaveState(MXmlItem& item) {
  MWindow::SaveState(item);
  m_Selector->SaveState(*item.GetSubItem(Text("Selector")));
  m_Custom->SaveState(*item.GetSubItem(Text("Custom")));
  if (HasSeveralTypes()) item.SetAttribute(MStringAndHashT<24>("filterindex"), MVariant(static_cast<int32_t>(m_FilterIndex)));
  if (m_Selector->IsRootChangeable())
    item.SetAttribute(MStringAndHashT<24>("RootPath"), MVariant(m_Selector->GetRootPath()));
  item.SetAttribute(MStringAndHashT<24>("Path"), MVariant(GetSubPath()));
  // Stored with its extension: a field showing "take" under the single extension "wav" is saved as
  // "take.wav", and SetFileName cuts it back to "take" on loading.
  item.SetAttribute(MStringAndHashT<24>("FileName"), MVariant(GetFileName()));
  return true;
}

void MFileDialog::LoadState(MXmlItem& item) {
  MWindow::LoadState(item);
  // SetFileName with keep clears this flag on the selector. A name the caller fixed before loading
  // therefore wins over both the stored selector state and the stored file name.
  const bool selectorTakesPart = m_Selector->HasControlFlag(MControlFlag::kEnableSaveState);
  if (selectorTakesPart)
    if (MXmlItem* selector = item.GetExistingSubItem(Text("Selector"))) m_Selector->LoadState(*selector);
  if (MXmlItem* custom = item.GetExistingSubItem(Text("Custom"))) m_Custom->LoadState(*custom);
  // The type is restored before the file name is used, since GetFileName and SetFileName depend on
  // its single extension.
  if (HasSeveralTypes() && item.HasAttribute(MStringAndHashT<24>("filterindex"))) {
    int index = 0;
    // An index stored under another filter may lie outside this one: the first type stays.
    if (ParseIndex(item.GetAttribute(MStringAndHashT<24>("filterindex"), Text()), index) && index >= 0 &&
        index < m_Filter->GetTypeCount()) {
      m_FilterIndex = index;
      SetupFilter();
    }
  }
  if (IsSave()) m_Selector->SelectFile(GetFileName());
  if (m_PathEdit->HasControlFlag(MControlFlag::kEnableSaveState)) {
    // The root comes before the folder because SetSubPath resolves and checks the stored sub-path
    // against the selector's current root.
    if (m_Selector->IsRootChangeable() && item.HasAttribute(MStringAndHashT<24>("RootPath")))
      m_Selector->SetRootPath(item.GetAttribute(MStringAndHashT<24>("RootPath"), Text()), 1);
    if (item.HasAttribute(MStringAndHashT<24>("Path")))
      SetSubPath(item.GetAttribute(MStringAndHashT<24>("Path"), Text()), 0);
  }
  // The name comes last, once the filter and folder that determine the listed files are in place.
  // The flag is read again because loading the selector's state lies in between.
  if (selectorTakesPart && m_Selector->HasControlFlag(MControlFlag::kEnableSaveState) &&
      item.HasAttribute(MStringAndHashT<24>("FileName")))
    SetFileName(item.GetAttribute(MStringAndHashT<24>("FileName"), Text()), 1);
}

// ---- Loading an audio file -----------------------------------------------------------------

bool MFileDialog::BrowseForAudioFile(MControl& owner, MAudioBuffer& buffer, const MStringT<60>& caption,
                                     const MStringT<60>& id, MStringT<60>* path, const MStringT<60>& root) {
  const Text dialogId = id.IsEmpty() ? Text("LoadAudio") : id;
  const Text title = caption.IsEmpty() ? Text("Load audio file") : caption;
  Text chosen;
  {
    // The numbers in the set are bit positions, not masks. The inner scope destroys the dialog
    // before loading starts, so chosen is copied out of it first.
    MFileDialog dialog(owner, dialogId, 0, title, MFileFilter::Audio, root, MSet<short>({1, 2, 3, 4, 5}));
    if (dialog.DoModal() != MModalValue::Ok) return false;
    chosen = dialog.GetFullPath();
  }
  // Written before the load is tried, so the caller learns the chosen path even when the result is
  // false; after a cancel *path is left untouched.
  if (path) *path = chosen;
  try {
    buffer.Load(chosen);
  } catch (MException&) {
    // A load that throws may have filled the buffer partly; clearing it gives the caller an empty
    // buffer in place of a fragment. m_FilePath is assigned only after a successful load.
    buffer.Clear();
    const Text message = Text::Format(Text("Error loading file \"{0}\".")).arg(chosen).GetString();
    MShowError(owner, MContent(message, MSet<char>()), Text());
    return false;
  }
  buffer.m_FilePath = chosen;
  return true;
}
