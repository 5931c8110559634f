#pragma once
// The tree control over the folders of a preset database: the tree-control template
// instantiated once, here, over MPresetManager::MPresetTree. It differs from the generic
// tree only where the node type enters: a node is named by its folder name in saved
// states and tree paths (MTreeItemID), and its rows show the node's own label. The preset
// window derives its folder tree from it.
//
// Threads: [main-thread] throughout.
#include "gui/lists/MTreeControl.h"
#include "presets/MPresetTree.h"

extern template class MTreeControlT<MPresetManager::MPresetTree>;
