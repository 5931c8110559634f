#pragma once
// MFileListBox: the list box of one folder of the file system. It lists the folder's files
// that a file filter admits and, when asked, its sub-folders (never those whose name
// begins with "."), each row with its name and icon, files first and folders after them,
// each group in natural order ("Take 2" before "Take 10"). Under a filter that lists
// exactly one extension the rows show the file names without it. The selected file can be
// renamed and deleted after asking the user (OnFileRename, OnFileDelete, the Delete key).
//
// The rows are a snapshot: SetPath reads the folder; renaming and deleting change the rows
// in place; anything else done on disk shows after the next SetPath.
//
// A fresh listing has no row selected (current row -1); the list box's own keys and clicks
// select from there.
//
// Threads: [main-thread] throughout; the listing reads the disk synchronously.
#include <cstdint>

#include "editors/MListBoxItemWithFeatures.h"
#include "graphics/MBitmap.h"
#include "gui/lists/MListBox.h"
#include "kernel/MList.h"
#include "kernel/MPathFormat.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"

class MLayout;

// One entry of the folder.
class MFileListBoxItem : public MListBoxItemWithFeatures {
 public:
  static constexpr uint8_t kFolder = 0x01;

  MFileListBoxItem() = default;
  ~MFileListBoxItem() override = default;

  // The minimal height of the content in the list's style below width 1, else its height
  // wrapped to width.
  int GetItemHeight(MListBox& list, int width, MListItemState::Set state) override;
  // The shown name on one line, centred vertically, with the icon: the file service's icon,
  // else the own bitmap when it has pixels, else the standard "directory" icon for a
  // folder, else none. A bitmap icon also aligns the content left.
  MContent GetContent(MListBox& list, MListItemState::Set state) override;
  bool CanGenerateID() override { return true; }
  // The file name: saved list state names entries by it.
  MStringT<60> GetItemID() override { return m_Name; }
  // Natural order of the name against text; 0 when equal.
  int Compare(const MStringT<60>& text) override;

  bool IsFolder() const { return (m_Flags & kFolder) != 0; }

  MStringT<60> m_Name;      // the file or folder name, without the folder path
  MStringT<60> m_ShowName;  // what the row shows (MFileListBox::GenerateShowName)
  uint8_t m_Flags = 0;      // kFolder
  MBitmap m_OwnBitmap;      // handed to the icon lookup; shown when it got pixels
  MBitmap* m_Icon = nullptr;  // borrowed from the file service's icon cache; null: none
};

using MFileListBoxList = MList<MFileListBoxItem, 0>;

class MFileListBox : public MListBoxWithListT<MListBoxItemProvider_FromList<MFileListBoxList>> {
 public:
  // Highest row height (pixels) that rows with icons do not accept; they get one more.
  static constexpr int kIconRowHeightLimit = 17;

  // An empty list. listFolders: sub-folders are listed too; showIcons: file rows get their
  // file type's icon (folders always get one), and a row height of 17 pixels or less
  // becomes 18 (laid out again at once in an initialised window).
  // The defaults are those of the definition element "filelistbox".
  MFileListBox(MControl& parent, const MStringT<60>& id, char listFolders = 0, char showIcons = 1);
  MFileListBox(MControl* parent, const MStringT<60>& id, char listFolders = 0, char showIcons = 1);

  // [main-thread] Lists the folder path through filter (borrowed, it must outlive the
  // listing; null lists every file) and selects nothing. A folder that does not exist or
  // cannot be read lists nothing; a file name given as path lists nothing either.
  void SetPath(const MStringT<60>& path, const MFileFilterBase* filter);
  const MStringT<60>& GetPath() const { return m_Path; }

  // The text a row shows for item under the current filter: a folder's or an unfiltered
  // file's name; with exactly one extension in the filter the name without its extension.
  MStringT<60> GenerateShowName(MFileListBoxItem& item) const;
  // The selected row's name when it is a file; empty when no row is selected or a folder
  // row is.
  MStringT<60> GetSelectedFileName();
  // The folder joined with GetSelectedFileName; empty when that is empty.
  MStringT<60> GetSelectedFilePath();
  // The selected entry (a file or a folder), null for none. Borrowed.
  MFileListBoxItem* GetSelectedItem();
  // The row's entry, null for an index out of range. Borrowed.
  MFileListBoxItem* GetFileItem(int index);
  // The row of the file of exactly this name, -1 for none.
  int IndexOfName(const MStringT<60>& name);

  // Adds the buttons "rename" ("Rename") and "delete" ("Delete") to layout, or to a new
  // bottom layout of the list when layout is null. flat draws them without background;
  // neither takes part in the keyboard's tab order.
  void CreateButtons(MLayout* layout, char flat);

  // [main-thread] Asks for a new name of the selected file and renames it on disk; see the
  // .cpp for the question and the refusals. Failures end in an error box; the rows stay.
  void OnFileRename(MOnNotifyParams& params);
  // [main-thread] Asks whether to delete the selected file and deletes it on disk.
  // Failures (nothing selected among them) end in an error box; the rows stay.
  void OnFileDelete(MOnNotifyParams& params);
  void OnFileDelete();
  // The Delete key deletes the selected file as OnFileDelete does.
  bool OnDeleteKey() override;
  // A double click queues m_OnDoubleClick (when it has handlers) after the row is selected.
  bool ProcessLDblClick(int index) override;

  // The list box's keys; a row height the definition gives (standard units) is raised to
  // 18 pixels as the constructor does when the rows have icons.
  void LoadDefinition(MXmlItem& item) override;
  // The base's, but a list that has no row selected keeps it so.
  void Actualise() override;

  // For the compound controls that host the list (the file selector) and their tests.
  // The names of every entry, in row order.
  MStringList GetFileNames() const;
  // The selected row, -1 for none.
  int GetSelectedIndex() const;
  // Selects the row whose name is name (case and diacritics ignored) without notifying;
  // false, and no row selected, when none has it.
  bool SelectName(const MStringT<60>& name);
  // [main-thread] What a click on the row of name does for the host: the row is selected
  // and the list's change event runs at once; a name not listed changes nothing.
  void ClickName(const MStringT<60>& name);

  // The number of extensions the filter lists over all its types (0 without a filter).
  static int CountExtensions(const MFileFilterBase* filter);

  MStringT<60> m_Path;                        // the listed folder; empty before SetPath
  char m_ListFolders = 0;
  char m_ShowIcons = 0;
  const MFileFilterBase* m_Filter = nullptr;  // borrowed; null: every file

 private:
  void ClickRename(MOnClickParams& params) { OnFileRename(params); }
  void ClickDelete(MOnClickParams& params) { OnFileDelete(params); }
  MFileListBoxList& GetList() { return *GetListProvider().m_List; }
  // Rows with icons are kIconRowHeightLimit + 1 pixels high unless more was asked for.
  void RaiseRowHeightForIcons();
  // Files first, then folders, each group by shown name in natural order; stable.
  void SortEntries();
  // The new name the user typed, trimmed and with the filter's one extension; false when
  // the dialog was cancelled.
  bool AskNewName(const MStringT<60>& path, const MStringT<60>& showName, MStringT<60>& name);
};
