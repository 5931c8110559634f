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
#include "gui/MFileListBox.h"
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
  // Option bits of the list: icons on its rows, but none under a filter of one extension.
  static constexpr int32_t kListIcons = 16;
  static constexpr int32_t kNoListIconsForSingleExtension = 32;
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
  // A file chosen in the list (a click or a key): announce the change.
  void OnFilesChange(MOnNotifyParams&) { ExecuteOnChangeImmediately(); }
  // Whether the list shows icons under these options and this filter.
  static char ListIcons(int32_t options, const MFileFilterBase* filter);
  void ListFolder();

  MStringT<60> m_RootPath;
  const MFileFilterBase* m_Filter;
  int32_t m_Options;
  MStringT<60> m_PendingFile;
};
