#pragma once
// MPresetManager::MPresetWindow: the preset browser of one manager, a window of its own
// with the folder tree of the database on the left, the presets of the selected folder on
// the right, and (for databases of named presets) a search row and the information of the
// selected preset at the bottom. Folders and presets are the "Directory" and "preset" items
// of the manager's database, never files.
//
// Named mode: the first preset of the database (depth first, stored order) has a "name".
// Only then do the favourites, the alphabetical view, the preset "Rename" button, the
// search row and the information field exist. Auto-open starts on with 20 or more folders.
//
// Every refresh (Actualise: a folder selected, the search text or a caption switch
// changed) rebuilds every folder label with its preset count, the rows and the button
// states from the database; nothing is cached. A folder label is styled text: the name is
// escaped before it enters the mark-up, so any folder name shows as it is.
//
// Listing. With a search, or with auto-open and a folder other than the root selected,
// the rows are every preset below the selected folder in stored depth-first order (the
// search filters them by name and information); otherwise the folder's own presets,
// where in named mode without a search duplicate names are repaired ("Keys" becomes
// "Keys A", "Keys B", ...) and a repair is saved at once.
//
// Drag and drop: a row drags with the type "preset"; dropped on a folder of the tree the
// preset moves to the end of that folder, the database is saved, and the list is rebuilt
// for the folder that was browsed before the drag.
//
// Threads: [main-thread] throughout; nothing is locked.
#include <cstdint>

#include "gui/core/MCaptionButton.h"
#include "gui/core/MControl.h"
#include "gui/lists/MListBoxItems.h"
#include "gui/lists/MPresetTreeControl.h"
#include "presets/MPresetManager.h"
#include "presets/MPresetTree.h"

class MEdit;
class MEditMultiLine;
class MException;
class MKeywordFilter;

// The folder tree of the preset window: drops of presets on its rows.
class MPresetManager::MPresetTreeControl : public MTreeControlT<MPresetManager::MPresetTree> {
 public:
  // window is borrowed (it owns this control).
  MPresetTreeControl(MControl& parent, const MStringT<60>& id, MPresetWindow* window);

  // True only for the type "preset" (any case) over a row; a hovered folder other than the
  // selected one is selected without notification, so it shows as the drop target.
  char CanDrop(MControl& source, const MStringT<60>& type, MVector2DT<int> position) override;
  // Over a row: the row's folder goes to the window's ProcessTreeDrop, true. Elsewhere
  // nothing, false.
  char ProcessDrop(MControl& source, const MStringT<60>& type, MVector2DT<int> position) override;

  MPresetWindow* m_PresetWindow;  // borrowed

 private:
  // The folder of the row at position (control coordinates); null off the rows.
  MPresetTree* FolderAt(MVector2DT<int> position) const;
};

// The list of presets of the preset window. Each row shows what the manager's target makes
// of its preset and carries the preset's database item.
class MPresetManager::PresetListBox : public MListBox {
 public:
  class Row : public MListBoxContentItem {
   public:
    explicit Row(MXmlItem& preset) : m_Preset(&preset) {}
    MXmlItem* m_Preset;  // borrowed from the database
  };
  using RowList = MList<Row, 0>;
  using Provider = MListBoxItemProvider_FromList<RowList>;

  // Owns its rows; rows drag out as "preset". window is borrowed (it owns this control).
  PresetListBox(MControl& parent, const MStringT<60>& id, MPresetWindow* window);

  // The list box's end of the drag, then the folder browsed before the drag is selected
  // again (without notification) and the window refreshed.
  void AfterDragDrop(MControl& target, const MStringT<60>& text, MVector2DT<int> position, char accepted) override;
  // A double click on a row makes it current and posts the double-click event, as Enter.
  bool ProcessLDblClick(int index) override;

  RowList& GetRows() { return *static_cast<Provider*>(m_Provider)->m_List; }
  // The preset of the current row; null without a valid one.
  MXmlItem* GetSelectedPreset();

  MPresetWindow* m_PresetWindow;  // borrowed
};

class MPresetManager::MPresetWindow : public MControl {
 public:
  // The text id of the manager's window: "Presets_" + the manager's name.
  static MStringT<60> WindowID(const MPresetManager& manager);

  // [main-thread] Builds the window over control's window: reads the database when its
  // file changed, builds the folder tree, the list, the rows of buttons and (named mode)
  // the search and information rows, and looks up the manager's current preset. Throws
  // the tree's MException (a "Directory" without "Name"); nothing is left of the window
  // then.
  MPresetWindow(MPresetManager& manager, MControl& control);
  ~MPresetWindow() override;

  // The control's initialisation, then the first refresh.
  void InitializeControl() override;
  // Rebuilds the folder labels, the rows, the button states and the information field.
  void Actualise() override;
  // The stored state in two passes: window and tree first, then (after a refresh for the
  // restored folder) the list's row; the current preset wins over both.
  void LoadState(MXmlItem& item) override;

  // ---- Browsing ------------------------------------------------------------------------
  // The labels of folder and every folder below it; filter null without a search.
  void SetFolderContent(MPresetTree& folder, MKeywordFilter* filter);
  // total: the presets below folder at any depth; matching: those the filter passes (all
  // without a filter).
  void GetFolderCountSearch(MXmlItem& folder, MKeywordFilter* filter, int& total, int& matching);
  // Appends the rows of the presets the iterator yields; returns how many names it
  // repaired (named mode, no filter, auto-open off). Iterator is MXmlItem::IteratorName or
  // MXmlItem::IteratorRecursive.
  template <class Iterator>
  int FillPresetList(Iterator& iterator, MKeywordFilter* filter);
  // Shows the "info" of the selected preset; without a valid selection the field keeps
  // its text.
  void ActualiseInfo();
  // Makes preset the manager's current preset and shows its name on the manager's button.
  void MarkSelectedPreset(MXmlItem& preset);
  // Builds the folder tree anew from the database and refreshes; nothing is selected
  // again.
  void ReloadTree();
  // Selects the folder of preset and, when listed, its row (without notification).
  void SelectPreset(MXmlItem& preset);
  // Moves the preset of the selected row to the end of folder's item and saves (given a
  // database). Nothing without a valid row, a folder or a folder item.
  void ProcessTreeDrop(MPresetTree* folder);

  // ---- Handlers --------------------------------------------------------------------------
  // A folder selection, the search text, "ShowFavourite" or "Sort": the refresh.
  void OnTreeSelect(MOnNotifyParams& params);
  void OnListBoxSelect(MOnNotifyParams& params);
  // Double click, Enter and "Load": loads the selected row's preset and makes it current.
  // A load that throws MException shows its message; nothing is marked then.
  void OnListBoxDoubleClick(MOnNotifyParams& params);
  // The tree's switches and buttons.
  void OnAutoOpen(MOnNotifyParams& params);
  void OnOpenAll(MOnNotifyParams& params);
  void OnCloseAll(MOnNotifyParams& params);
  void OnClearSearch(MOnNotifyParams& params);
  // Select and load a random, the previous or the next row (wrapping).
  void OnSelectRandomPresetFromList(MOnNotifyParams& params);
  void OnSelectPrevPreset(MOnNotifyParams& params);
  void OnSelectNextPreset(MOnNotifyParams& params);
  // The editing, exchange, export and backup commands (MPresetWindowCommands.cpp,
  // MPresetExport.cpp, MPresetBackup.cpp); the editing ones are described below.
  void OnBackup(MOnNotifyParams& params);
  void OnBackupRestore(MOnNotifyParams& params);
  void OnAddDirectory(MOnNotifyParams& params);
  void OnRenameDirectory(MOnNotifyParams& params);
  void OnDeleteDirectory(MOnNotifyParams& params);
  void OnExportDirectory(MOnNotifyParams& params);
  void OnImportDirectory(MOnNotifyParams& params);
  void OnFavourite(MOnNotifyParams& params);
  void OnAdd(MOnNotifyParams& params);
  void OnRename(MOnNotifyParams& params);
  void OnReplace(MOnNotifyParams& params);
  void OnDelete(MOnNotifyParams& params);
  void OnEditInfo(MOnNotifyParams& params);
  void OnListBoxMove(MOnItemParams<MVector2DT<int>>& params);
  void OnOnlinePresetExchange(MOnNotifyParams& params);
  void OnOnlinePresetExchangeDownload(MOnNotifyParams& params);

  // ---- Editing commands --------------------------------------------------------------------
  // Each checks its selection first and does nothing without it; a cancelled dialog or a
  // "No" changes nothing. A change is written at once (given a database) and refreshed; an
  // MException on the way (the write, the target's save) is shown, the database read
  // again from its file and the tree rebuilt, so the window shows what the file holds.
  //   OnAddDirectory     asks a name ("New folder "), appends it as the selected folder's
  //                      last sub-folder (empty and repeated names allowed) and selects it.
  //   OnRenameDirectory  renames the selected folder (not the root) in place.
  //   OnDeleteDirectory  after a question naming the folder, deletes it (not the root) with
  //                      everything below it and selects its parent.
  //   OnAdd              a new preset at the end of the selected folder, filled by the
  //                      target's SavePreset (index: the row count, proposal: the selected
  //                      row's name); saved, made current, the window ended with 2. A
  //                      refusal removes it again.
  //   OnRename           name and information of the selected preset; an emptied
  //                      information keeps the stored one.
  //   OnReplace          after a question, the selected preset's content from the target
  //                      (its name, information and favourite mark kept); made current,
  //                      the window ended with 2. A refusing or failing target leaves the
  //                      preset as it was.
  //   OnDelete           after a question, deletes the selected preset.
  //   OnFavourite        toggles "Favourite" (8-bit 1, or none).
  //   OnEditInfo         edits "info" (an empty text is stored).
  //   OnListBoxMove      a row dragged from x to y: the folder's items are grouped by
  //                      element name (folders first, kept in the file), then the dragged
  //                      row's preset takes the place of the preset of the target row.
  //   OnOnlinePresetExchange, OnOnlinePresetExchangeDownload: rebuild the tree (the first
  //                      only with a selected row); nothing is transferred.

  // The handlers for the other kinds of events: the same handler with the record as a
  // notification.
  template <void (MPresetWindow::*Handler)(MOnNotifyParams&)>
  void OnClick(MOnClickParams& params) {
    (this->*Handler)(params);
  }
  template <void (MPresetWindow::*Handler)(MOnNotifyParams&)>
  void OnCaptionClick(MOnItemParams<MCaptionButton*>& params) {
    (this->*Handler)(params);
  }

  // ---- Export, import, backup and restore (MPresetExport.cpp, MPresetBackup.cpp) ---------
  // OnExportDirectory writes the selected folder as the window holds it ("mpresets": zlib-
  // compressed binary XML); OnImportDirectory asks for such a file and for a text to put in
  // front of each imported preset's information, then runs ImportDirectory. OnBackup
  // archives every "presets" file of the user data folder; OnBackupRestore brings an
  // archive back, merging into databases that exist, and then re-reads the database.

  // Imports the file at path into folder (a folder item of the database, borrowed): asks
  // "Add" (merged as new presets), "Replace" (the folder's contents replaced; it keeps its
  // own name and attributes) or "Cancel" (nothing changes); a non-empty info goes in front
  // of every imported "info", trimmed. Writes the database and reloads the tree. A failure
  // (unreadable file, nameless presets or folders, the write) is shown, and the database
  // is read again from its file.
  void ImportDirectory(MXmlItem& folder, const MStringT<60>& path, const MStringT<60>& info);

  // ---- Data model ------------------------------------------------------------------------
  MPresetTree* m_Root = nullptr;              // owned by the tree control
  MPresetTreeControl* m_Tree = nullptr;       // child control
  MPresetTree* m_BrowsedFolder = nullptr;     // the folder selected at the last refresh
  MControl* m_FolderAdd = nullptr;            // child controls; each may be absent
  MControl* m_FolderRename = nullptr;
  MControl* m_FolderDelete = nullptr;
  MControl* m_FolderExport = nullptr;
  MControl* m_FolderImport = nullptr;
  MControl* m_PresetLoad = nullptr;
  MControl* m_PresetRename = nullptr;
  MControl* m_PresetReplace = nullptr;
  MControl* m_PresetDelete = nullptr;
  MControl* m_PresetSubmit = nullptr;
  MCaptionButton* m_RandomButton = nullptr;   // owned by the list's caption
  MCaptionButton* m_NextButton = nullptr;
  MCaptionButton* m_PreviousButton = nullptr;
  MPresetManager* m_Manager;                  // borrowed: the manager owns the window
  MXmlItem* m_PresetToSelect = nullptr;       // the current preset, until the state applied
  PresetListBox* m_List = nullptr;            // child control
  MEditMultiLine* m_Info = nullptr;           // child control; named mode only
  MEdit* m_Search = nullptr;                  // child control; named mode only
  char m_NamedMode = 0;
  char m_AutoOpen = 0;
  char m_FavouritesOnly = 0;
  char m_SortAlphabetically = 0;

 private:
  // The folder remembered or selected, else the root.
  MPresetTree* BrowsedOrRoot() const;
  // The database save sequence when the manager has a database. A failed write is shown;
  // with reloadOnFailure the database is then read again and the tree rebuilt.
  void SaveDatabase(bool reloadOnFailure);
  // Every first-level folder closed.
  void CloseFirstLevel();
  // Selects row and loads it (the stepping buttons).
  void SelectAndLoad(int row);
  // The editing commands' save: the database written when the manager has one. Throws the
  // write's MException.
  void WriteDatabase();
  // The editing commands' answer to failure: the message shown, the database read again
  // from its file, the tree rebuilt.
  void RestoreAfterFailure(const MException& failure);
  // Runs body; an MException from it goes to RestoreAfterFailure.
  template <class Body>
  void RunChange(Body body);
};

// "&", "<" and ">" of text as character references, so that it enters styled-text mark-up
// as plain text.
MStringT<60> MEscapeForSTML(const MStringT<60>& text);
