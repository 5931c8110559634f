#pragma once
// MDirectoryTreeControl: the folders below a root path as a tree of MDirectoryTreeDynamic
// nodes (gui/lists/MDirectoryNode.h), for the file selector, the file dialog and the folder
// controls. The tree is the tree-control template over the folder nodes: a branch lists its
// folder when it opens and forgets it when it closes, so a reopened branch shows the disk as
// it is then; a row has a cross while its folder shows a visible sub-folder.
//
// Around the tree (CreateButtons): "Create", "Rename" and "Delete" work on the selected
// folder (the root when none is selected); a tree rooted at the file-system root also gets
// buttons that move the root to "/", the home, desktop, documents and downloads folders, a
// menu of the mounted drives and the favourites menu. The favourites live in the file
// "FavouritePaths.xml" at the root level of the user's company data folder, read each time
// the menu opens and written at once when the list changes.
//
// The root node and the fixed entries the file-system root lists (its system folders and
// the user's folders, given as full paths) are never deleted or renamed by the commands:
// they are the folders the tree stands on, not folders of the user's making.
//
// Failures of the file operations are shown in an error box over the tree (the message of
// the MException, default title) and leave the tree as it was; listing errors never reach
// the user (an unreadable folder shows no children).
//
// Notifications: the list base's change event (m_OnSelectionChange) is posted to the global
// event queue when the selection changes with notification, when the user opens or closes
// a branch, after SetRootPath with notify, and after a rename or a delete.
//
// Threads: [main-thread] throughout; the disk is read synchronously, one folder at a time.
#include "gui/core/MContent.h"
#include "gui/lists/MDirectoryNode.h"
#include "gui/lists/MTreeControl.h"
#include "kernel/MStringList.h"

class MLayout;
class MMenu;

class MDirectoryTreeControl : public MTreeControlT<MDirectoryTreeDynamic> {
 public:
  using Node = MDirectoryTreeDynamic;
  // Values of the favourites menu's two commands; favourites and drives carry their index.
  static constexpr int kAddFavourite = 10000;
  static constexpr int kRemoveFavourite = 10001;
  // Rows with icons are at least this many pixels high.
  static constexpr int kIconRowHeight = 18;

  // A tree under parent (null: none, as for every control) over rootPath, whose root row
  // shows "Root" and is open; showFiles and withIcons become every node's options. Does
  // not notify and reads nothing from the disk yet.
  MDirectoryTreeControl(MControl* parent, const MStringT<60>& id, const MStringT<60>& rootPath, char showFiles,
                        char withIcons);
  MDirectoryTreeControl(MControl& parent, const MStringT<60>& id, const MStringT<60>& rootPath, char showFiles,
                        char withIcons)
      : MDirectoryTreeControl(&parent, id, rootPath, showFiles, withIcons) {}
  // The popup menu, then (through the template) the tree.
  ~MDirectoryTreeControl() override;

  // The control the definition element "directorytree" makes: no id, root "/", folders
  // only, with icons.
  static MControl* CreateForDefinition(MControl& parent);

  // Replaces the whole tree by a new open root for path (the selection goes with the old
  // tree). The root row shows path, or "Root" when captionFromPath is 0, path is empty or
  // path is "/". With notify the control's change and the list's change are queued.
  void SetRootPath(const MStringT<60>& path, char notify, char captionFromPath);
  // The root node's path; empty without a root.
  MStringT<60> GetRootPath() const;
  // node's full path; null: the root path.
  MStringT<60> GetPath(const Node* node) const;
  // node's path below the root; null or the root: empty.
  MStringT<60> GetSubPath(const Node* node) const;
  // The node of a path below the root ("a/b"), listing folders on the way; names compare
  // in natural order (case and the writing of numbers ignored). A missing part gives the
  // deepest node found when nearest is set, else null; null without a root. A path that
  // begins with "/" first matches the full-path entries the file-system root lists (the
  // user's folders), the longest that holds the path, so the folders below them are
  // reachable from "/".
  Node* GetSubPathItem(const MStringT<60>& subPath, char nearest);
  // Opens the branches down to the node GetSubPathItem(subPath, 1) finds and selects it
  // (with notify the list's change is posted when the selection changes).
  void SetSelectedSubPath(const MStringT<60>& subPath, char notify);
  // SetSelectedSubPath with path made relative to the root; a path outside the root
  // selects the root.
  void SetSelectedPath(const MStringT<60>& path, char notify);
  // Adds "Create", "Rename" and "Delete" to layout (null: a new bottom layout of this
  // control); flat draws them without their face. A tree rooted at "/" or "" also gets a
  // left column of "Root", "Home", "Desktop", "Documents" and "Downloads", then "Drives"
  // and "Favourites". Call once.
  void CreateButtons(MLayout* layout, char flat);

  // Deletes the whole tree; the selection becomes null.
  void Clear();
  // Removes node with its subtree. A selection inside it moves to the row shown just above
  // node (its parent when there is none); the root leaves the tree without a root.
  void DeleteItem(Node& node, char notify);

  // The control's state, the selected folder's path ("selected": one "item" per folder
  // name below the root) and the open and check states by folder name. Always true.
  bool SaveState(MXmlItem& item) override;
  // The control's state; then, with a root, the root's folder is listed anew, the saved
  // open states are applied by folder name (case and diacritics ignored; names that match
  // nothing are skipped) and the deepest folder of the saved selection that still exists is
  // selected with notification.
  void LoadState(MXmlItem& item) override;

  // The event handlers of the buttons and the menus.
  void OnDirectoryCreate(MOnNotifyParams& params);
  void OnDirectoryRename(MOnNotifyParams& params);
  void OnDirectoryDelete(MOnNotifyParams& params);
  void OnRootDirectoryButton(MOnNotifyParams& params);
  void OnSelectRootDrive(MOnNotifyParams& params);
  void OnSelectRootDriveHandler(MOnNotifyParams& params);
  void OnFavourites(MOnNotifyParams& params);
  void OnFavouritesHandler(MOnNotifyParams& params);

  // What the root row shows: "Root" or the root path, italic, one line, centred vertically.
  MContent m_RootContent;
  // The drive or favourites menu built last (owned); null before the first.
  MMenu* m_PopupMenu = nullptr;
  // The targets of the root-folder buttons, in button order.
  MStringList m_RootFolderPaths;
  // The paths the popup menu lists, indexed by its entries' values.
  MStringList m_MenuPaths;

 private:
  void ClickCreate(MOnClickParams& params) { OnDirectoryCreate(params); }
  void ClickRename(MOnClickParams& params) { OnDirectoryRename(params); }
  void ClickDelete(MOnClickParams& params) { OnDirectoryDelete(params); }
  void ClickRootDirectory(MOnClickParams& params) { OnRootDirectoryButton(params); }
  void ClickDrives(MOnClickParams& params) { OnSelectRootDrive(params); }
  void ClickFavourites(MOnClickParams& params) { OnFavourites(params); }
  // The value the popup menu closed with; -1 for none.
  int64_t GetMenuChoice() const;
  // A new empty popup menu over the tree, replacing the old one.
  MMenu& NewPopupMenu();
  // Lists node's folder anew on its next reading (the selection and the rows follow).
  void RefreshNode(Node& node);
  // Whether the commands may delete or rename node; shows the refusal when not.
  bool MayChange(Node& node, const char* refusal);
  void ShowFailure(const MStringT<60>& message);
  // Removes the first "Path" of the favourites file whose value is path and saves the file;
  // false when none is. Throws the file's MException.
  static bool RemoveFavourite(const MStringT<60>& path);
};
