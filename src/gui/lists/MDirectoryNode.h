#pragma once
// MDirectoryTreeDynamic: a node of the folder trees of the file controls, standing for one
// folder (or, with files shown, one file) on disk. A node lists its children only when the
// tree first needs them (EnsureSubItems) and the tree deletes them again when it closes the
// branch, so a reopened branch shows the disk as it is then.
//
// The root node keeps the tree's root path; every other node only its own name, and its
// path is put together from the names up to the root (GetPath, GetSubPath).
//
// Children are ordered by priority (lower first), then files before folders, then by name
// in natural order ("Take 2" before "Take 10", letters without case and diacritics);
// children equal by all three keep the order in which the folder listed them. Names that
// begin with "." are hidden: such folders are never listed (files are, with files shown).
//
// A folder may hold a ".dirsettings" file, an XML item in any form the XML loader reads,
// whose root attributes change how the folder shows: "font" (a standard font name: the row
// is drawn in that font; an empty or unknown name gives "normal") and "priority" (read as a
// signed 8-bit number, replacing the sort priority). It is read once, when the node is made,
// and only for nodes made with icons. A file that cannot be read or parsed changes nothing
// beyond the values read before the failure.
//
// Threads: [main-thread] throughout; listing reads the disk synchronously, one folder at a
// time, and takes no lock.
#include <cstdint>

#include "gui/core/MContent.h"
#include "gui/lists/MListBox.h"
#include "gui/lists/MTreeControl.h"
#include "io/MDirectoryTreeBase.h"
#include "io/MFile.h"
#include "kernel/MString.h"

class MBitmap;
class MControl;
class MStream;

class MDirectoryTreeDynamic : public MDirectoryTreeBase, public MTreeT<MDirectoryTreeDynamic> {
 public:
  // Node flag bits (m_NodeFlags).
  static constexpr uint8_t kLoaded = 0x01;          // the children have been listed
  static constexpr uint8_t kEmptinessKnown = 0x02;  // the emptiness probe has run
  static constexpr uint8_t kEmpty = 0x04;           // its result, while kEmptinessKnown is set
  // Option bits (m_Options), copied from parent to child.
  static constexpr uint8_t kShowFiles = 0x01;  // files are listed after the folders
  static constexpr uint8_t kWithIcons = 0x02;  // icons and ".dirsettings" are read
  // Row state of a new node: enabled, with a check box.
  static constexpr int kNewState = 0x24;

  // The root node of a tree over rootPath: a folder with an empty caption, no icon, no
  // children yet.
  MDirectoryTreeDynamic(const MStringT<60>& rootPath, char showFiles, char withIcons, char priority);
  // A child for one entry of the listing of parentPath (note the order of the two flags).
  // With icons the entry's icon is looked up and, for a folder, its ".dirsettings" read.
  MDirectoryTreeDynamic(const MStringT<60>& parentPath, char withIcons, char showFiles, const MFileDescriptor& entry);
  // Deletes the children with their subtrees (through the links' owned list).
  ~MDirectoryTreeDynamic() override = default;

  // Lists the folder into the children, sorted. Call only while kLoaded is clear (readers
  // go through EnsureSubItems). A file lists nothing; a folder that is missing or cannot
  // be read lists nothing and raises nothing; an MException on the way keeps the children
  // made so far, in listing order.
  void LoadSubItems();
  // The step every reader of the children takes first: lists them unless that was done.
  void EnsureSubItems();
  // Deletes the children with their subtrees and clears kLoaded, so the next reader lists
  // the folder anew; with forgetEmptiness the emptiness probe runs again too.
  void DropSubItems(bool forgetEmptiness = false);
  // True when the node has no sub-folder to show: from the children once listed, else from
  // a probe of the disk that runs once and stops at the first visible sub-folder (files do
  // not count). A probe that raises MException answers false.
  bool IsEmpty();
  // The full path: the root's path, then the names down to this node.
  MStringT<60> GetPath() const;
  // The path below the root; empty for the root.
  MStringT<60> GetSubPath() const;
  // What the row shows: for the root the folder tree control's root content ("Root" or
  // the root path; a control of another kind gives its caption content; empty without a
  // control), shared; else the caption with the icon and the ".dirsettings" font.
  MContent GetContent(MControl* tree, MListItemState::Set state) const;

  // The order of two children: above 0 puts right first, 0 keeps the listed order.
  static int Compare(const MDirectoryTreeDynamic& left, const MDirectoryTreeDynamic& right);
  // The index of the first child whose name equals name in natural comparison; -1 for none.
  int SearchSubItem(const MStringT<60>& name) const;

  // Reads ".dirsettings" content from stream into the font and the priority; throws the
  // loader's MException for bytes it cannot read (what was read before stays).
  void LoadDirectorySettings(MStream& stream);

  const MStringT<60>& GetName() const { return m_Path; }
  const MStringT<60>& GetCaption() const { return m_DisplayName; }
  bool IsDirectory() const { return m_IsFolder != 0; }
  bool IsSystemEntry() const { return m_NameIsPath != 0; }

  // The tree control's per-row state (MListItemState bits; MTreeControlT reads it).
  MListItemState::Set m_State = MListItemState::FromBits(kNewState);
  uint8_t m_NodeFlags = 0;
  uint8_t m_Options = 0;
  int32_t m_Font = -1;  // MStdFont::Enum from ".dirsettings"; -1: the control's font
  MStringT<60> m_RootPath;  // set in the root only
  MBitmap* m_SharedIcon = nullptr;  // borrowed from the file service's icon cache

 private:
  void ReadDirectorySettings(const MStringT<60>& folder);
  // The child's links in the order of the children list.
  void RelinkSubItems();
};

// How the tree control meets the folder nodes (gui/lists/MTreeControl.h): a node is named by its
// folder name in saved states and tree paths, has children when the disk shows a visible
// sub-folder, lists them when the tree first reads them and drops them when it closes.
inline MStringT<60> MTreeItemID(const MDirectoryTreeDynamic& node) { return node.GetName(); }
inline bool MTreeItemHasChildren(MDirectoryTreeDynamic& node) { return !node.IsEmpty(); }
inline void MTreeEnsureChildren(MDirectoryTreeDynamic& node) { node.EnsureSubItems(); }
inline void MTreeItemClosed(MDirectoryTreeDynamic& node) { node.DropSubItems(); }
inline MContent MTreeItemContent(MDirectoryTreeDynamic& node, MControl& tree, MListItemState::Set state) {
  return node.GetContent(&tree, state);
}
