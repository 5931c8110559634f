#pragma once
// MPresetManager::MPresetTree: one folder of the preset window's tree, mirroring one
// "Directory" item of the preset database (the root node mirrors the database root). A
// node shows a styled label that the window rebuilds on every refresh; its identity in
// saved tree states and paths is the folder's name, not the label.
//
// Threads: [main-thread] throughout.
#include "gui/core/MContent.h"
#include "gui/lists/MTreeControl.h"
#include "kernel/MString.h"
#include "presets/MPresetManager.h"

class MXmlItem;

class MPresetManager::MPresetTree : public MTreeT<MPresetManager::MPresetTree> {
 public:
  // Enabled, open, with a check box (0x34), no name, no item, an empty content.
  MPresetTree();

  // Records folder (borrowed) and builds one child per "Directory" child of it, in stored
  // order, recursively, then sorts the children by name (case and diacritics ignored,
  // stable). "Randomizer" and "Randomizer Multi" (any case) are left out with their
  // subtrees at every level. A "Directory" without "Name" throws MException "Could not
  // find required attribute (Name)."; what was built before stays in the node.
  void Load(MXmlItem& folder);
  // The node of this subtree whose item is item (this node first, then each child's
  // subtree in order); null when none.
  MPresetTree* Search(const MXmlItem* item);

  MListItemState::Set m_State;
  MStringT<60> m_Name;        // the folder's "Name"; empty at the root
  MXmlItem* m_Item = nullptr;  // borrowed from the database
  MContent m_Content;          // the label
};

// A preset folder is named by its folder name in the tree's saved state.
inline MStringT<60> MTreeItemID(const MPresetManager::MPresetTree& node) { return node.m_Name; }
