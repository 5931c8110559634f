#pragma once
// MFileSelector: a folder tree and a file list under a root folder. The tree holds the
// current sub-folder (relative to the root), the list the files of that folder that pass
// the filter, in natural order, with at most one of them selected. The selector's change
// event runs whenever the user changes the sub-folder or the selected file.
//
// Set-up sequence: SetRootPath, then SetSubPath (a folder, nothing selected) or
// SetFileSubPath (a file's sub-path: its folder, and the file selected once listed), then
// Initialize, which lists the folder. A folder that cannot be read lists nothing.
//
// Threads: [main-thread] throughout; the listing reads the file system.
#include <cstdint>

#include "gui/MControl.h"
#include "kernel/MPathFormat.h"

class MDirectoryTreeControl : public MControl {
 public:
  MDirectoryTreeControl(MControl* parent, const MStringT<60>& name) : MControl(parent, name) {}
  // The current folder relative to the selector's root ("" for the root itself).
  const MStringT<60>& GetSubPath() const { return m_SubPath; }
  void SetSubPath(const MStringT<60>& subPath) { m_SubPath = subPath; }
  // [main-thread] What the user's click on a folder does: that folder becomes current and
  // the change runs at once.
  void SelectSubPath(const MStringT<60>& subPath) {
    SetSubPath(subPath);
    ExecuteOnChangeImmediately();
  }

 private:
  MStringT<60> m_SubPath;
};

class MFileListBox : public MControl {
 public:
  MFileListBox(MControl* parent, const MStringT<60>& name) : MControl(parent, name) {}
  const MStringList& GetFileNames() const { return m_Names; }
  void SetFileNames(const MStringList& names) {
    m_Names = names;
    m_Selected = -1;
    Invalidate();
  }
  // The selected row, -1 for none.
  int GetSelectedIndex() const { return m_Selected; }
  // The selected file's name; empty when no row is selected.
  MStringT<60> GetSelectedFileName() const { return m_Selected >= 0 ? m_Names[m_Selected] : MStringT<60>(); }
  // Selects the row of name (ignoring case and diacritics); false, and nothing selected,
  // when no row has it.
  bool SelectName(const MStringT<60>& name);
  // [main-thread] What the user's click on a row does: the file of that name is selected
  // and the change runs at once; a name not listed changes nothing.
  void ClickName(const MStringT<60>& name) {
    if (SelectName(name)) ExecuteOnChangeImmediately();
  }
  int32_t m_MinVisibleRows = 8;

 private:
  MStringList m_Names;
  int m_Selected = -1;
};

class MFileSelector : public MControl {
 public:
  // filter is borrowed (null: every file); options are the display options of the list.
  MFileSelector(MControl* parent, const MStringT<60>& name, const MStringT<60>& rootPath, const MFileFilterBase* filter,
                int32_t options);

  void SetRootPath(const MStringT<60>& rootPath) { m_RootPath = rootPath; }
  const MStringT<60>& GetRootPath() const { return m_RootPath; }
  // A folder relative to the root; no file will be selected.
  void SetSubPath(const MStringT<60>& subPath);
  // A file relative to the root: its folder becomes current and the file is selected
  // when the listing holds it.
  void SetFileSubPath(const MStringT<60>& fileSubPath);
  void SetMinVisibleRows(int32_t rows) { m_Files->m_MinVisibleRows = rows; }
  int32_t GetOptions() const { return m_Options; }
  // The folder the list shows: root joined with the sub-folder, normalised.
  MStringT<60> GetFolderPath() const;

  // Lists the current folder and selects the pending file.
  void InitializeControl() override;

  // Borrowed; the selector owns them as children.
  MDirectoryTreeControl* m_Tree;
  MFileListBox* m_Files;

 private:
  // A folder chosen in the tree: list it, nothing selected, and announce the change.
  void OnTreeChange(MOnNotifyParams&);
  // A file chosen in the list: announce the change.
  void OnFilesChange(MOnNotifyParams&) { ExecuteOnChangeImmediately(); }
  void ListFolder();

  MStringT<60> m_RootPath;
  const MFileFilterBase* m_Filter;
  int32_t m_Options;
  MStringT<60> m_PendingFile;
};
