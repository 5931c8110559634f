#include "gui/MFileSelector.h"

#include "io/MFile.h"
#include "kernel/MException.h"

namespace {

// Equal texts, ignoring case and diacritics.
bool SameText(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, a.GetLength()) == 0;
}

// The position of the last '/', -1 when there is none.
int LastSlash(const MStringT<60>& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (path[i] == '/') return i;
  return -1;
}

}  // namespace

// ---- MFileListBox --------------------------------------------------------------------------

bool MFileListBox::SelectName(const MStringT<60>& name) {
  m_Selected = -1;
  if (!name.IsEmpty())
    for (int i = 0; i < m_Names.GetCount(); ++i)
      if (SameText(m_Names[i], name)) {
        m_Selected = i;
        break;
      }
  Invalidate();
  return m_Selected >= 0;
}

// ---- MFileSelector -------------------------------------------------------------------------

MFileSelector::MFileSelector(MControl* parent, const MStringT<60>& name, const MStringT<60>& rootPath,
                             const MFileFilterBase* filter, int32_t options)
    : MControl(parent, name),
      m_Tree(new MDirectoryTreeControl(this, MStringT<60>("Tree"))),
      m_Files(new MFileListBox(this, MStringT<60>("Files"))),
      m_RootPath(rootPath),
      m_Filter(filter),
      m_Options(options) {
  m_Tree->m_OnChange.Add(this, &MFileSelector::OnTreeChange);
  m_Files->m_OnChange.Add(this, &MFileSelector::OnFilesChange);
}

void MFileSelector::SetSubPath(const MStringT<60>& subPath) {
  m_Tree->SetSubPath(subPath);
  m_PendingFile = MStringT<60>();
}

void MFileSelector::SetFileSubPath(const MStringT<60>& fileSubPath) {
  const int slash = LastSlash(fileSubPath);
  if (slash < 0) {
    m_Tree->SetSubPath(MStringT<60>());
    m_PendingFile = fileSubPath;
  } else {
    m_Tree->SetSubPath(fileSubPath.GetSubString(0, slash));
    m_PendingFile = fileSubPath.GetSubString(slash + 1, fileSubPath.GetLength() - slash - 1);
  }
}

MStringT<60> MFileSelector::GetFolderPath() const {
  return MPathFormat<0>::GetCorrectPath(MPathFormat<0>::AppendPath(m_RootPath, m_Tree->GetSubPath()));
}

void MFileSelector::ListFolder() {
  MStringList names;
  const MStringT<60> folder = GetFolderPath();
  if (MFile::IsDirectory(folder)) {
    try {
      MFile::GetFileList(0, 1, folder, folder, 0, names, m_Filter);
    } catch (MException&) {
      names.Clear();
    }
  }
  m_Files->SetFileNames(names);
}

void MFileSelector::InitializeControl() {
  MControl::InitializeControl();
  ListFolder();
  m_Files->SelectName(m_PendingFile);
}

void MFileSelector::OnTreeChange(MOnNotifyParams&) {
  m_PendingFile = MStringT<60>();
  ListFolder();
  ExecuteOnChangeImmediately();
}
