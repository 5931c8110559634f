#pragma once
// MDirectoryDialog: the framework's modal window for choosing a folder: a folder tree under
// a root with its folder buttons, an empty panel "custom" for the caller's own controls,
// and, when asked for, "Ok" and "Cancel". After DoModal answered ok (1) the caller reads
// the chosen folder (GetChosenPath): the tree's selected folder, or its root when none is
// selected.
//
// The window's control id is "Directory_" + the caller's id; its state file
// ("Window_Directory_<id>.winstate") keeps the tree's root ("Root") and the chosen folder
// ("Path"), so the next dialog of that id starts there. A stored folder that no longer
// exists selects the deepest one that does.
//
// Threads: [main-thread] throughout.
#include "gui/core/MControl.h"
#include "gui/lists/MDirectoryTreeControl.h"

class MDirectoryDialog : public MWindow {
 public:
  // Built over parent's window (modal), titled caption, not shown; okCancel adds the
  // buttons "Ok" and "Cancel".
  MDirectoryDialog(MControl& parent, const MStringT<60>& id, const MStringT<60>& caption, const MStringT<60>& rootPath,
                   char okCancel);
  ~MDirectoryDialog() override = default;
  MDirectoryDialog(const MDirectoryDialog&) = delete;
  MDirectoryDialog& operator=(const MDirectoryDialog&) = delete;

  // The path of the tree's selected folder, or of its root when none is selected.
  MStringT<60> GetChosenPath() const;

  // The window's state, then "Root" and "Path".
  bool SaveState(MXmlItem& item) override;
  // The window's state; then, while the tree takes part in state saving, the stored root
  // and folder, applied once (the tree leaves state saving afterwards).
  void LoadState(MXmlItem& item) override;

  MDirectoryTreeControl* m_Tree = nullptr;  // "tree", the client control
  MContainer* m_Custom = nullptr;           // "custom"
};
