#pragma once
// MFileSelector: a folder tree and a file list under a root folder, side by side in a
// splitter. The tree's selected folder is the current folder (the root when none is
// selected), the list the files of that folder that pass the filter, in natural order, with
// at most one of them selected. The selector's change event runs whenever the user changes
// the folder or the selected file.
//
// Set-up sequence: SetRootPath, then SetSubPath (a folder, nothing selected) or
// SetFileSubPath (a file's sub-path: its folder, and the file selected once listed), then
// Initialize, which lists the folder. A sub-path whose folders are missing selects the
// deepest one that exists; a folder that cannot be read lists nothing and disables the
// list. SetSubPath with a file name, SetFilePath and ReloadFileList list at once.
//
// Events: OnDirectoryChanged when the tree's selection changes, OnFileClicked when the
// list is clicked, OnFileChosen when a file is chosen (a double click, "Previous", "Next",
// "Random"); the last two are queued on the global event queue.
//
// Files dropped on the selector or a control inside it select the first one (its folder,
// then the file); a disabled selector takes none.
//
// Threads: [main-thread] throughout; the listing reads the file system.
#include <cstdint>

#include "gui/core/MControl.h"
#include "gui/lists/MDirectoryTreeControl.h"
#include "gui/lists/MFileListBox.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringList.h"

class MSplitter;

class MFileSelector : public MControl {
 public:
  // Option bits.
  static constexpr int32_t kCaptions = 1;        // "Directory tree" and "Available files" captions
  static constexpr int32_t kTreeButtons = 2;     // the tree's button row
  static constexpr int32_t kListButtons = 4;     // the list's "Rename" and "Delete"
  static constexpr int32_t kTreeIcons = 8;       // icons on the tree's rows
  static constexpr int32_t kListIcons = 16;      // icons on the list's rows ...
  static constexpr int32_t kNoListIconsForSingleExtension = 32;  // ... but none under one extension
  static constexpr int32_t kFileListOnly = 64;   // no tree, no splitter: the list fills the selector
  static constexpr int32_t kBrowseButtons = 128; // "Previous", "Random" and "Next" above the list

  // The control the definition element "fileselector" makes: no id, root "/", no filter,
  // the options 62.
  static MControl* CreateForDefinition(MControl& parent);

  // filter is borrowed (null: every file); options are the bits above. A root that is
  // empty or exactly "/" may be moved by the tree's root-folder buttons (IsRootChangeable).
  // The root folder is created when it is missing (a failure is not reported).
  MFileSelector(MControl* parent, const MStringT<60>& name, const MStringT<60>& rootPath, const MFileFilterBase* filter,
                int32_t options);

  // A new root for the tree, unless it has this one already (letter case ignored), then the
  // list of the new root. captionFromPath: the root row shows the path.
  void SetRootPath(const MStringT<60>& rootPath, char captionFromPath = 1);
  MStringT<60> GetRootPath() const { return m_Tree->GetRootPath(); }
  // A folder relative to the root, selected in the tree without notification; no file will
  // be selected.
  void SetSubPath(const MStringT<60>& subPath);
  // The folder relative to the root and, listed at once, the file of that name in it. With
  // the folder already current only the file's selection changes.
  void SetSubPath(const MStringT<60>& subPath, const MStringT<60>& fileName);
  // A file relative to the root: its folder becomes current and the file is selected
  // when the listing holds it.
  void SetFileSubPath(const MStringT<60>& fileSubPath);
  // The entry called name becomes the only selection of the listed folder, also after the
  // next listing of the same folder; a name that is not listed leaves the selection.
  void SelectFile(const MStringT<60>& name);
  // An absolute path: a folder is selected with no file, a file's folder with the file.
  void SetFilePath(const MStringT<60>& path);
  // [main-thread] Lists the current folder again and selects fileName in it (none: empty).
  void ReloadFileList(const MStringT<60>& fileName);
  // A new filter (borrowed); the selected file stays selected when the filter admits it.
  void SetFilter(const MFileFilterBase* filter);
  const MFileFilterBase* GetFilter() const { return m_Filter; }
  void SetMinVisibleRows(int32_t rows) {
    m_Files->m_MinVisibleRows = rows;
    m_Tree->m_MinVisibleRows = rows;
  }
  int32_t GetOptions() const { return m_Options; }
  bool IsRootChangeable() const { return m_RootChangeable != 0; }
  // The folder the list shows: the tree's selected folder (or its root), normalised.
  MStringT<60> GetFolderPath() const;
  // The selected folder relative to the root; empty when none is selected.
  MStringT<60> GetSubPath() const { return m_Tree->GetSubPath(m_Tree->m_SelectedItem); }
  // Appends the paths of the selected entries in list order; when none is selected that
  // way, the one selected file's path.
  void GetFilePathMultiSelect(MStringList& paths);

  // The tree and the list take the selector's colourising colour; then the current folder is
  // listed and the pending file selected.
  void InitializeControl() override;
  int DetectResizability() override { return 3; }
  bool HasHelpInfo() const override { return true; }
  void GetHelpInfo(MXmlItem& item) override;
  // [main-thread] The first path is selected (SetFilePath); non-zero when it was. Nothing
  // for an empty list or a disabled selector.
  int AcceptFiles(MStringList& files) override;
  // The sub-controls' state in two passes: the tree first, then the list over the folder
  // the tree restored.
  void LoadState(MXmlItem& item) override;

  // The buttons' handlers: one step back or on (limited to the list), or a random entry
  // drawn from the global generator. Nothing with fewer than two entries.
  void OnNextFile(int step);
  void OnRandomFile(MOnNotifyParams&);

  // Borrowed; the selector owns them through its children.
  MDirectoryTreeControl* m_Tree;
  MFileListBox* m_Files;
  MSplitter* m_Splitter = nullptr;  // null with kFileListOnly
  MEvent<MOnNotifyParams> m_OnDirectoryChanged;
  MEvent<MOnNotifyParams> m_OnFileClicked;
  MEvent<MOnNotifyParams> m_OnFileChosen;

 private:
  // A folder chosen in the tree: list it, nothing selected, and announce the change.
  void OnTreeChange(MOnNotifyParams&);
  // A file chosen in the list (a click or a key): announce the change.
  void OnFilesChange(MOnNotifyParams&);
  void OnFileDblClickHandler(MOnNotifyParams&);
  void ClickPrevious(MOnClickParams&) { OnNextFile(-1); }
  void ClickNext(MOnClickParams&) { OnNextFile(1); }
  void ClickRandom(MOnClickParams& params) { OnRandomFile(params); }
  // Whether the list shows icons under these options and this filter.
  static char ListIcons(int32_t options, const MFileFilterBase* filter);
  void ListFolder();
  void FireFileChosen();
  void CreateBrowseButtons();

  const MFileFilterBase* m_Filter;
  int32_t m_Options;
  char m_RootChangeable = 0;
  MStringT<60> m_PendingFile;
};
