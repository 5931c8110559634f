#pragma once
// MFileSelector: a folder tree and a file list under a root folder. The tree's selected
// folder is the current folder (the root when none is selected), the list the files of
// that folder that pass the filter, in natural order, with at most one of them selected.
// The selector's change event runs whenever the user changes the folder or the selected
// file.
//
// Set-up sequence: SetRootPath, then SetSubPath (a folder, nothing selected) or
// SetFileSubPath (a file's sub-path: its folder, and the file selected once listed), then
// Initialize, which lists the folder. A sub-path whose folders are missing selects the
// deepest one that exists; a folder that cannot be read lists nothing.
//
// Threads: [main-thread] throughout; the listing reads the file system.
#include <cstdint>

#include "gui/MControl.h"
#include "gui/MDirectoryTreeControl.h"
#include "gui/MFileListBox.h"
#include "kernel/MPathFormat.h"

class MFileSelector : public MControl {
 public:
  // filter is borrowed (null: every file); options are the display options of the list.
  MFileSelector(MControl* parent, const MStringT<60>& name, const MStringT<60>& rootPath, const MFileFilterBase* filter,
                int32_t options);

  // A new root for the tree, unless it has this one already (letter case ignored); the
  // root row shows the path.
  void SetRootPath(const MStringT<60>& rootPath);
  MStringT<60> GetRootPath() const { return m_Tree->GetRootPath(); }
  // A folder relative to the root, selected in the tree without notification; no file will
  // be selected.
  void SetSubPath(const MStringT<60>& subPath);
  // A file relative to the root: its folder becomes current and the file is selected
  // when the listing holds it.
  void SetFileSubPath(const MStringT<60>& fileSubPath);
  void SetMinVisibleRows(int32_t rows) { m_Files->m_MinVisibleRows = rows; }
  // Option bits: icons on the tree's rows; icons on the list's rows, but none under a filter
  // of one extension.
  static constexpr int32_t kTreeIcons = 8;
  static constexpr int32_t kListIcons = 16;
  static constexpr int32_t kNoListIconsForSingleExtension = 32;
  int32_t GetOptions() const { return m_Options; }
  // The folder the list shows: the tree's selected folder (or its root), normalised.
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

  const MFileFilterBase* m_Filter;
  int32_t m_Options;
  MStringT<60> m_PendingFile;
};
