/*
 * Couples a directory tree with a file list: the tree's selected item yields the folder, and
 * ReloadFileList turns that folder into the list's contents. The setters that only take a sub-path
 * move the tree and keep the wanted name in m_PendingFile; InitializeControl later hands that name
 * to ReloadFileList. Changes in the two child controls come back through OnTreeChange and
 * OnFilesChange, which send them on with the selector as the sender. Browse buttons and double
 * clicks meet in FireFileChosen.
 */
#include "gui/dialogs/MFileSelector.h"

#include "gui/layout/MLayout.h"
#include "gui/layout/MPanel.h"
#include "gui/widgets/MButton.h"
#include "io/MFile.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MRand.h"

namespace {

using Text = MStringT<60>;

// The position of the last '/', -1 when there is none.
int LastSlash(const Text& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (path[i] == '/') return i;
  return -1;
}

bool EqualNoCase(const Text& a, const Text& b) {
  // The lengths are tested first because the comparison is given b's length; a longer a that
  // merely begins with b must not count as equal.
  return a.GetLength() == b.GetLength() && Text::CompareStrings(a, 0, b, 0, b.GetLength()) == 0;
}

MStdIcon::Enum Icon(const char* name) { return static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text(name))); }

const char* const kHelp =
    "File selector contains a directory tree that you use to move across the file system. In many cases the range "
    "is limited to a sub-tree to maintain better organisation. Next to the tree you can see the list of files "
    "present in the selected directory. There is a splitter between both of them that you can use to change the "
    "width of both of the lists.";

// Clears a control's take-part-in-state flag for a scope.
class StateFlagOff {
 public:
  explicit StateFlagOff(MControl& control)
      : m_Control(control), m_Was(control.HasControlFlag(MControlFlag::kEnableSaveState)) {
    // The old value was read in the initialiser list before this call clears it, so a control that
    // had the flag off still has it off after the scope.
    m_Control.SetControlFlag(MControlFlag::kEnableSaveState, false);
  }
  ~StateFlagOff() { m_Control.SetControlFlag(MControlFlag::kEnableSaveState, m_Was); }
  StateFlagOff(const StateFlagOff&) = delete;
  StateFlagOff& operator=(const StateFlagOff&) = delete;

 private:
  MControl& m_Control;
  bool m_Was;
};

}  // namespace

// ---- MFileSelector -------------------------------------------------------------------------

MFileSelector::MFileSelector(MControl* parent, const Text& name, const Text& rootPath, const MFileFilterBase* filter,
                             int32_t options)
    : MControl(parent, name), m_Tree(nullptr), m_Files(nullptr), m_Filter(filter), m_Options(options) {
  // The conditional applies to the whole "or": "" and "/" give 1, "/data" gives 0.
  m_RootChangeable = rootPath.IsEmpty() || (rootPath.GetLength() == 1 && rootPath[0] == '/') ? 1 : 0;
  MarkAcceptFiles();
  const bool listOnly = (options & kFileListOnly) != 0;
  // Parent of the tree and the list: the splitter when there is one, otherwise the selector
  // itself.
  MControl* holder = this;
  if (!listOnly) {
    m_Splitter = new MSplitter(*this, Text("splitter"), 0);
    m_Splitter->SetCount(MVector2DT<int>(2, 1));
    SetClientLayout(m_Splitter);
    holder = m_Splitter;
  }

  // Built even with kFileListOnly, where it is only hidden, because GetFolderPath and the sub-path
  // methods read the current folder from the tree.
  m_Tree = new MDirectoryTreeControl(holder, Text("DirectoryTree"), rootPath, 0, (options & kTreeIcons) ? 1 : 0);
  if (options & kCaptions) m_Tree->SetCaption(Text("Directory tree"), MCaptionType::Small);
  m_Tree->m_OnSelectionChange.Add(this, &MFileSelector::OnTreeChange);
  m_Tree->SetControlFlag(MControlFlag::kUseParentHelp, true);
  m_Tree->m_MinVisibleRows = 4;
  if (options & kTreeButtons) m_Tree->CreateButtons(nullptr, 0);

  m_Files = new MFileListBox(holder, Text("FileList"), 0, ListIcons(options, filter));
  if (options & kCaptions) m_Files->SetCaption(Text("Available files"), MCaptionType::Small);
  m_Files->SetControlFlag(MControlFlag::kUseParentHelp, true);
  m_Files->m_MinVisibleRows = 4;
  m_Files->m_OnDoubleClick.Add(this, &MFileSelector::OnFileDblClickHandler);
  if (options & kListButtons) m_Files->CreateButtons(nullptr, 0);
  m_Files->m_OnChange.Add(this, &MFileSelector::OnFilesChange);
  m_Files->m_OnSelectionChange.Add(this, &MFileSelector::OnFilesChange);
  if (options & kBrowseButtons) CreateBrowseButtons();

  if (listOnly) {
    m_Tree->SetVisible(0);
    SetClientLayout(m_Files);
  } else {
    m_Splitter->SetCell(MVector2DT<int>(0, 0), m_Tree);
    m_Splitter->SetCell(MVector2DT<int>(1, 0), m_Files);
  }

  if (!rootPath.IsEmpty()) {
    try {
      // An MException is dropped, so the selector still gets built without its root folder;
      // anything else is reported together with the path.
      MFile::CreatePath(rootPath);
    } catch (MException&) {
      // A root that cannot be made: the tree and the list show what exists.
    } catch (...) {
      Text text("MFileSelector::MFileSelector create root path ");
      text << rootPath;
      MFATALEXCEPTION(MSystemExceptionText(reinterpret_cast<const char*>(text.GetUTF8(1).m_Data)));
    }
  }
}

void MFileSelector::CreateBrowseButtons() {
  // The layouts and buttons are attached to the list, not to the selector, so they work the same
  // with and without the splitter.
  auto* top = new MLayoutTop(*m_Files);
  new MLayoutOccupyBorder(*m_Files, 0, 5, 0, 0);
  auto* previous = new MButton(*m_Files, Text("Previous"), MContent(Icon("lefttriangle"), MSet<unsigned char>()));
  auto* random = new MButton(*m_Files, Text("Random"), MContent(Icon("randomize"), MSet<unsigned char>()));
  auto* next = new MButton(*m_Files, Text("Next"), MContent(Icon("righttriangle"), MSet<unsigned char>()));
  previous->m_OnClick.Add(this, &MFileSelector::ClickPrevious);
  random->m_OnClick.Add(this, &MFileSelector::ClickRandom);
  next->m_OnClick.Add(this, &MFileSelector::ClickNext);
  for (MButton* button : {previous, random, next}) top->Add(*button);
}

MControl* MFileSelector::CreateForDefinition(MControl& parent) {
  // 62 is 2 + 4 + 8 + 16 + 32: button rows and icons for both parts, with the list's icons dropped
  // for a single extension. Captions (1) and browse buttons (128) stay off.
  return new MFileSelector(&parent, Text(), Text("/"), nullptr, 62);
}

char MFileSelector::ListIcons(int32_t options, const MFileFilterBase* filter) {
  if (!(options & kListIcons)) return 0;
  // The filter is counted only when the option asks for it. Options 48 give 0 for a filter with
  // one extension and 1 for two; options 16 give 1 whatever the filter.
  return (options & kNoListIconsForSingleExtension) && MFileListBox::CountExtensions(filter) == 1 ? 0 : 1;
}

void MFileSelector::SetRootPath(const Text& rootPath, char captionFromPath) {
  // Returning here leaves the listing and the pending file as they were.
  if (EqualNoCase(m_Tree->GetRootPath(), rootPath)) return;
  m_Tree->SetRootPath(rootPath, 0, captionFromPath);
  m_PendingFile = Text();
  ReloadFileList(Text());
}

void MFileSelector::SetSubPath(const Text& subPath) {
  // Nothing is listed here: the list keeps its old contents until ReloadFileList runs, for
  // instance from InitializeControl.
  m_Tree->SetSelectedSubPath(subPath, 0);
  m_PendingFile = Text();
}

void MFileSelector::SetSubPath(const Text& subPath, const Text& fileName) {
  if (!EqualNoCase(GetSubPath(), subPath)) {
    if (MDirectoryTreeControl::Node* node = m_Tree->GetSubPathItem(subPath, 1)) {
      // The path is taken from the node that was found, not from subPath, and a node that is
      // already selected is not selected again.
      if (node != m_Tree->m_SelectedItem) m_Tree->SetSelectedSubPath(m_Tree->GetSubPath(node), 0);
      m_Tree->Invalidate();
    }
  } else if (m_Files->GetPath().GetLength() > 0) {
    // The folder is listed already: only the file's selection changes.
    SelectFile(fileName);
    return;
  }
  // Reached after a change of folder, and also for the same folder when the list has an empty
  // path, as ReloadFileList leaves it for an inaccessible folder.
  ReloadFileList(fileName);
}

void MFileSelector::SelectFile(const Text& name) {
  // Remembered even when the name is not listed, so that the next InitializeControl tries it
  // again. An empty name clears the memory but not the list's selection.
  m_PendingFile = name;
  if (!name.IsEmpty() && m_Files->GetItemByID(name) >= 0) m_Files->SelectName(name);
}

void MFileSelector::SetFileSubPath(const Text& fileSubPath) {
  // "maps/e1/a.map" has 13 characters and its last slash at 7: the folder is the first 7,
  // "maps/e1", and the name the 13 - 7 - 1 = 5 from index 8, "a.map". Without a slash the root is
  // selected and the whole text is the name.
  const int slash = LastSlash(fileSubPath);
  if (slash < 0) {
    m_Tree->SetSelectedSubPath(Text(), 0);
    m_PendingFile = fileSubPath;
  } else {
    m_Tree->SetSelectedSubPath(fileSubPath.GetSubString(0, slash), 0);
    m_PendingFile = fileSubPath.GetSubString(slash + 1, fileSubPath.GetLength() - slash - 1);
  }
}

void MFileSelector::SetFilePath(const Text& path) {
  Text folder = path, name;
  // A directory is passed on whole with an empty name; whatever IsDirectory denies is split into
  // folder and file name.
  if (!MFile::IsDirectory(path)) {
    name = MPathFormat<0>::ExtractFileName(path);
    folder = MPathFormat<0>::ExtractPath(path);
  }
  SetSubPath(MPathFormat<0>::GetRelativePath(folder, m_Tree->GetRootPath()), name);
}

void MFileSelector::ReloadFileList(const Text& fileName) {
  // Stored before the access check, so the name survives a folder that cannot be read.
  m_PendingFile = fileName;
  const Text folder = GetFolderPath();
  if (MFile::IsPathAccessible(folder)) {
    // Undoes the disabling that an earlier unreadable folder caused.
    m_Files->SetEnabled(1);
    ListFolder();
    if (!fileName.IsEmpty()) m_Files->SelectName(fileName);
  } else {
    m_Files->SetEnabled(0);
    // The empty path also tells SetSubPath that nothing is listed, so asking for the same folder
    // again retries the listing.
    m_Files->SetPath(Text(), m_Filter);
  }
}

void MFileSelector::SetFilter(const MFileFilterBase* filter) {
  // Read before the reload, which fills the list anew.
  const Text name = m_Files->GetSelectedFileName();
  m_Filter = filter;
  ReloadFileList(name);
}

MStringT<60> MFileSelector::GetFolderPath() const {
  return MPathFormat<0>::GetCorrectPath(m_Tree->GetPath(m_Tree->m_SelectedItem));
}

void MFileSelector::GetFilePathMultiSelect(MStringList& paths) {
  const Text folder = GetFolderPath();
  // A selected entry without a file item is skipped.
  for (int i = 0; i < m_Files->GetCount(); ++i)
    if (m_Files->GetItemState(i).GetBits() & MListItemState::kSelected)
      if (MFileListBoxItem* item = m_Files->GetFileItem(i)) paths.Add(MPathFormat<0>::AppendPath(folder, item->m_Name));
  // The single selected name is a fallback only, so entries gathered by the loop are not followed
  // by a repeat.
  if (paths.GetCount() > 0) return;
  const Text name = m_Files->GetSelectedFileName();
  if (!name.IsEmpty()) paths.Add(MPathFormat<0>::AppendPath(folder, name));
}

void MFileSelector::ListFolder() { m_Files->SetPath(GetFolderPath(), m_Filter); }

void MFileSelector::InitializeControl() {
  MControl::InitializeControl();
  m_Tree->m_Colorize = m_Colorize;
  m_Files->m_Colorize = m_Colorize;
  // The parameter refers to m_PendingFile itself here, so the first assignment in ReloadFileList
  // is a self-assignment and must leave the string intact.
  ReloadFileList(m_PendingFile);
}

void MFileSelector::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  item.SetAttribute(MStringAndHashT<24>("controlname"), MVariant(Text("File selector")));
  item.SetAttribute(MStringAndHashT<24>("control"), MVariant(Text(kHelp)));
}

int MFileSelector::AcceptFiles(MStringList& files) {
  if (files.GetCount() == 0 || !IsEnabled()) return 0;
  try {
    SetFilePath(files[0]);
  } catch (MException&) {
    return 0;
  } catch (...) {
    MFATALEXCEPTION(MSystemExceptionText("MFileSelector::AcceptFiles"));
    return 0;
  }
  return 1;
}

void MFileSelector::LoadState(MXmlItem& item) {
  {
    // Keeps the list out of the first pass. The inner block ends this guard before the second
    // pass, which needs the list's flag back and the tree's cleared.
    StateFlagOff off(*m_Files);
    MControl::LoadState(item);
  }
  // The restored folder has to be listed before the second pass, or the list's saved selection
  // would meet the entries of the old folder.
  ReloadFileList(Text());
  StateFlagOff off(*m_Tree);
  MControl::LoadState(item);
  const Text selected = m_Files->GetSelectedFileName();
  // The reload above emptied the pending name; storing the restored one lets a later
  // InitializeControl select it again.
  m_PendingFile = selected;
}

void MFileSelector::FireFileChosen() {
  MOnNotifyParams params;
  params.m_Sender = this;
  m_OnFileChosen.Execute(MEventProcessor::Global, params);
}

void MFileSelector::OnNextFile(int step) {
  const int count = m_Files->GetCount();
  if (count < 2) return;
  // With nothing selected the index is -1, so a step of 1 gives 0 and a step of -1 gives -2,
  // limited to 0. At the last of five entries, 4 + 1 is cut back to 4, and the events below are
  // sent all the same.
  int index = m_Files->GetSelectedIndex() + step;
  if (index > count - 1) index = count - 1;
  if (index < 0) index = 0;
  m_Files->SetSelectedOnly(index, false);
  m_Files->EnsureVisible(index);
  m_PendingFile = m_Files->GetSelectedFileName();
  ExecuteOnChange();
  FireFileChosen();
}

void MFileSelector::OnRandomFile(MOnNotifyParams&) {
  const int count = m_Files->GetCount();
  if (count < 2) return;
  unsigned int draw = MRandT<MRandBase, unsigned int>::Global.Next();
  // Reduces the draw to 0 .. count - 1: with 5 entries, 13 becomes 3. The entry already selected
  // can be drawn again.
  if (draw >= static_cast<unsigned int>(count)) draw %= static_cast<unsigned int>(count);
  const int index = static_cast<int>(draw);
  m_Files->SetSelectedOnly(index, true);
  m_Files->EnsureVisible(index);
  m_PendingFile = m_Files->GetSelectedFileName();
  ExecuteOnChange();
  FireFileChosen();
}

void MFileSelector::OnTreeChange(MOnNotifyParams& params) {
  // The list is refilled before the events run, so their handlers see the new folder's files.
  ReloadFileList(Text());
  // A copy, so that changing the sender does not alter the tree's own parameters.
  MOnNotifyParams forwarded = params;
  forwarded.m_Sender = this;
  m_OnDirectoryChanged.ExecuteImmediately(forwarded);
  ExecuteOnChangeImmediately();
}

void MFileSelector::OnFilesChange(MOnNotifyParams&) {
  m_PendingFile = m_Files->GetSelectedFileName();
  MOnNotifyParams params;
  params.m_Sender = this;
  m_OnFileClicked.ExecuteImmediately(params);
  ExecuteOnChangeImmediately();
}

void MFileSelector::OnFileDblClickHandler(MOnNotifyParams&) {
  // A double click with no entry selected chooses nothing.
  if (m_Files->GetSelectedIndex() < 0) return;
  FireFileChosen();
}
