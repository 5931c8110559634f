/*
 * Keeps a folder tree and a file list in step: the tree's selection decides which folder is
 * listed, and a change in either runs the selector's own change event. The path setters change the
 * tree and m_PendingFile but list nothing, so they belong before InitializeControl, which fills
 * the list and then selects the pending name in it.
 */
#include "gui/MFileSelector.h"

#include "io/MFile.h"
#include "kernel/MException.h"

namespace {

// The position of the last '/', -1 when there is none.
int LastSlash(const MStringT<60>& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (path[i] == '/') return i;
  return -1;
}

}  // namespace

// ---- MFileSelector -------------------------------------------------------------------------

MFileSelector::MFileSelector(MControl* parent, const MStringT<60>& name, const MStringT<60>& rootPath,
                             const MFileFilterBase* filter, int32_t options)
    : MControl(parent, name),
      m_Tree(new MDirectoryTreeControl(this, MStringT<60>("Tree"), rootPath, 0, (options & kTreeIcons) ? 1 : 0)),
      m_Files(new MFileListBox(this, MStringT<60>("Files"), 0, ListIcons(options, filter))),
      m_Filter(filter),
      m_Options(options) {
  m_Tree->m_OnSelectionChange.Add(this, &MFileSelector::OnTreeChange);
  m_Files->m_OnChange.Add(this, &MFileSelector::OnFilesChange);
  m_Files->m_OnSelectionChange.Add(this, &MFileSelector::OnFilesChange);
}

// Static because the constructor calls it while m_Filter and m_Options are not yet set. Options 16
// + 32 give 0 for a filter with one extension and 1 for a filter with two.
char MFileSelector::ListIcons(int32_t options, const MFileFilterBase* filter) {
  if (!(options & kListIcons)) return 0;
  return (options & kNoListIconsForSingleExtension) && MFileListBox::CountExtensions(filter) == 1 ? 0 : 1;
}

void MFileSelector::SetRootPath(const MStringT<60>& rootPath) {
  const MStringT<60> current = m_Tree->GetRootPath();
  if (current.GetLength() == rootPath.GetLength() &&
      MStringT<60>::CompareStrings(current, 0, rootPath, 0, rootPath.GetLength()) == 0)
    return;
  m_Tree->SetRootPath(rootPath, 0, 1);
}

void MFileSelector::SetSubPath(const MStringT<60>& subPath) {
  m_Tree->SetSelectedSubPath(subPath, 0);
  m_PendingFile = MStringT<60>();
}

void MFileSelector::SetFileSubPath(const MStringT<60>& fileSubPath) {
  // "Drums/Kicks/a.wav" has its last slash at 11: the folder is the first 11 characters,
  // "Drums/Kicks", and the name the 17 - 11 - 1 = 5 characters from 12, "a.wav". Without a slash
  // the file lies in the root.
  const int slash = LastSlash(fileSubPath);
  if (slash < 0) {
    m_Tree->SetSelectedSubPath(MStringT<60>(), 0);
    m_PendingFile = fileSubPath;
  } else {
    m_Tree->SetSelectedSubPath(fileSubPath.GetSubString(0, slash), 0);
    m_PendingFile = fileSubPath.GetSubString(slash + 1, fileSubPath.GetLength() - slash - 1);
  }
}

MStringT<60> MFileSelector::GetFolderPath() const {
  return MPathFormat<0>::GetCorrectPath(m_Tree->GetPath(m_Tree->m_SelectedItem));
}

void MFileSelector::ListFolder() { m_Files->SetPath(GetFolderPath(), m_Filter); }

void MFileSelector::InitializeControl() {
  MControl::InitializeControl();
  ListFolder();
  m_Files->SelectName(m_PendingFile);
}

void MFileSelector::OnTreeChange(MOnNotifyParams&) {
  // The pending name belonged to the folder just left. The new folder is listed before the event
  // runs, so handlers find its files in the list.
  m_PendingFile = MStringT<60>();
  ListFolder();
  ExecuteOnChangeImmediately();
}
