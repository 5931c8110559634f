#pragma once
// The tree control: a list box whose rows are the visible part of a tree.
//
//   MTreeT<T>            the links of a tree node: parent, siblings, depth, owned children
//   MTreeControlItem     the plain tree item: state bits, a content, an attached object
//   MTreeControlT<Item>  the control over any item type (the preset tree and the folder
//                        tree use it with their own items)
//   MTreeControl         the control over MTreeControlItem that definitions build
//                        ("treecontrol")
//
// What an item type must offer the template: the MTreeT<Item> links, an
// MListItemState::Set m_State (bits 0-1 the check state, 0x04 enabled, 0x10 open, 0x20
// has a check box; the selected bit 0x08 is never stored, only painted) and an MContent
// m_Content whose text names the item in saved state (unless MTreeItemID says otherwise).
//
// Rows. Row i is the i-th item of a depth-first walk that starts at the root (shown root)
// or at each of the root's children (hidden root) and descends only into open items. The
// rows are plain pointers into the tree, rebuilt by ActualiseState only; everything that
// changes which items are open ends with Actualise.
//
// Geometry, in control coordinates. With L, T the client area's left and top, H the row
// height and P the scroll position, column c starts at X(c) = L + left margin + c x indent
// and row i spans T + i H - P .. + H - 1. An item's level is its depth, plus 1 when the root
// is shown. In a row the open/close cross covers X(level - 1) .. X(level - 1) + indent (both
// inclusive, only for an item with children), the check box X(level) .. X(level) + check
// size, and the content starts at X(level), or after the check box and the list box's gap.
//
// Notifications (m_OnItemCheck, m_OnItemOpen and the list box's m_OnSelectionChange) are
// posted to the global event queue and reach their handlers on the next GUI timer tick.
//
// Threads: [main-thread] throughout (the GUI thread).
#include <algorithm>
#include <climits>
#include <cstdint>

#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/lists/MListBox.h"
#include "gui/widgets/MScrollBar.h"
#include "io/MXmlItem.h"
#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "styles/MStyle.h"

// The links of a tree node T (T derives from MTreeT<T>). The children are owned: deleting a
// node deletes its subtree, depth first.
template <class T>
class MTreeT {
 public:
  MTreeT() = default;
  MTreeT(const MTreeT&) = delete;
  MTreeT& operator=(const MTreeT&) = delete;

  // Appends child as the last child: parent, depth and sibling links follow; takes
  // ownership. Returns the child.
  T* AddChild(T* child) {
    child->m_Parent = static_cast<T*>(this);
    child->m_Depth = m_Depth + 1;
    child->m_Next = nullptr;
    child->m_Previous = m_Children.GetCount() > 0 ? m_Children[m_Children.GetCount() - 1] : nullptr;
    if (child->m_Previous) child->m_Previous->m_Next = child;
    m_Children.Add(child);
    return child;
  }
  bool HasChildren() const { return m_Children.GetCount() > 0; }
  // Whether ancestor is one of this node's ancestors (the node itself is not).
  bool IsDescendantOf(const T* ancestor) const {
    for (const T* node = m_Parent; node; node = node->m_Parent)
      if (node == ancestor) return true;
    return false;
  }

  T* m_Parent = nullptr;    // borrowed; null for the root
  T* m_Next = nullptr;      // borrowed; null for the last child
  T* m_Previous = nullptr;  // borrowed; null for the first child
  int32_t m_Depth = 0;      // 0 for the root
  MList<T, 0> m_Children;   // owned, in display order
};

class MTreeControlItem : public MTreeT<MTreeControlItem> {
 public:
  // Ownership markers of the attached object.
  static constexpr int32_t kAttachedBorrowed = 0;
  static constexpr int32_t kAttachedOwned = 2;

  // Enabled, open, with a check box, unchecked; a content of its own, "left,center" on one
  // line as list rows have it.
  MTreeControlItem();
  // Deletes an owned attached object, then (through MTreeT) the children.
  ~MTreeControlItem();

  // Reads the item from a definition element: its content ("text", "stml", "icon", ...),
  // then, each only when present, "check" (the low two bits), "hascheckbox", "enabled",
  // "open" and "selected", then one child per "item" element in order. Returns the last
  // item of the subtree marked "selected" (non-zero) in document order, or null. A content
  // with malformed styled text throws the mark-up's MException.
  MTreeControlItem* LoadDefinition(MXmlItem& element);

  MListItemState::Set m_State;
  MContent m_Content;
  int32_t m_AttachedOwnership = kAttachedBorrowed;
  MTaggedObject* m_AttachedObject = nullptr;  // owned when m_AttachedOwnership is kAttachedOwned
};

// The text that names an item in saved state and tree paths: its content's text. An item
// type whose rows show something else than their identity overloads it for itself (found
// by argument-dependent lookup where the template is instantiated).
template <class Item>
MStringT<60> MTreeItemID(const Item& item) {
  return item.m_Content.GetText();
}

// How the template meets an item type's children. An item type that makes its children
// only when the tree needs them (the folder nodes list a folder on disk) overloads these
// for itself, found by argument-dependent lookup like MTreeItemID:
//   MTreeItemHasChildren  whether the item has children to show: its cross, and whether it
//                         can open
//   MTreeEnsureChildren   makes the children before the tree reads them (an open item's
//                         rows, saved state, a tree path, opening)
//   MTreeItemClosed       the item closed: its children may go (the tree has moved the
//                         selection off them and rebuilds its rows afterwards)
//   MTreeItemContent      what the item's row shows in tree (a new handle, shared)
template <class Item>
bool MTreeItemHasChildren(Item& item) {
  return item.HasChildren();
}
template <class Item>
void MTreeEnsureChildren(Item&) {}
template <class Item>
void MTreeItemClosed(Item&) {}
template <class Item>
MContent MTreeItemContent(Item& item, MControl& tree, MListItemState::Set state) {
  (void)tree;
  (void)state;
  return item.m_Content;
}

namespace MTreeControlDetail {
// Appends the control's help: "controlname" "Tree-control" and its five usage lines.
void AddHelp(MXmlItem& item);
// Whether a and b are equal, letters A-Z without case and diacritics ignored.
bool SameText(const MStringT<60>& a, const MStringT<60>& b);
// The value of the attribute name when item has one, else null (kept in the item's cache).
MVariant* FindAttribute(MXmlItem& item, const char* name);
}  // namespace MTreeControlDetail

template <class Item>
class MTreeControlT : public MListBoxBase {
 public:
  // Tree switch bits (m_TreeSwitches).
  static constexpr uint8_t kOwnsRoot = 0x01;
  static constexpr uint8_t kShowRoot = 0x02;             // "showroot"
  static constexpr uint8_t kAutoOpen = 0x04;             // a click opens the item's branch
  static constexpr uint8_t kCloseOtherBranches = 0x08;   // ... and closes the other ones
  // Item state bits.
  static constexpr int kCheckMask = 0x03;
  static constexpr int kEnabled = 0x04;
  static constexpr int kSelected = 0x08;
  static constexpr int kOpen = 0x10;
  static constexpr int kHasCheckBox = 0x20;

  // No root; the row height at least the style's "DefaultTreeItemHeight". A null parent
  // makes a control without a parent, as for every control.
  MTreeControlT(MControl* parent, const MStringT<60>& id);
  MTreeControlT(MControl& parent, const MStringT<60>& id) : MTreeControlT(&parent, id) {}
  MTreeControlT(const MTreeControlT&) = delete;
  MTreeControlT& operator=(const MTreeControlT&) = delete;
  // Deletes an owned root with its subtree.
  ~MTreeControlT() override;

  // The list box's keys, then "showroot".
  void LoadDefinition(MXmlItem& element) override;
  // Width 0, the minimal visible rows high (after ActualiseItemHeight).
  void GetMinimalClientAreaSize(int& width, int& height) override;
  void InitializeControl() override;
  // Paints nothing without a root or while the row height is below 1.
  void Paint(MDrawer& drawer) override;
  void Actualise() override;
  void GetHelpInfo(MXmlItem& item) override;
  // Presses, double clicks, the wheel and the keys; everything else, and everything without
  // a root, goes to MControl.
  int Event(const MSystemEventParams& params) override;
  // "link" over an active check box or cross.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // Clears item, then the control's state, the selection's path ("selected"), and the open
  // and check states from the root down (a hidden root counts as open). True when the
  // control's state or the path wrote something.
  bool SaveState(MXmlItem& item) override;
  // Every item closed and unchecked, then the saved states and the saved selection (with a
  // notification). Ids that match no item are skipped.
  void LoadState(MXmlItem& item) override;

  // Paints row index (rect) inside the client area (client).
  virtual void PaintItem(MDrawer& drawer, MRectT<int> rect, MRectT<int> client, int index);
  // What the row of item shows: MTreeItemContent, for most item types their own content,
  // shared.
  virtual MContent GetItemContent(Item& item, MListItemState::Set state);
  // Writes the check and open states of item and its saved descendants into element; true
  // when anything was written. A closed item's descendants are saved only with check boxes.
  virtual bool SaveTreeState(Item& item, MXmlItem& element);
  virtual void LoadTreeState(Item& item, MXmlItem& element);

  // Replaces the root (deleting the old one when owned). The rows, the selection and a
  // pending scroll go with the old tree; an initialised window actualises at once.
  void SetRoot(Item* root);
  // A new empty item as the root.
  void CreateRoot();
  // Selects item (null: none), scrolls it into view, and with notify posts
  // m_OnSelectionChange; nothing when it is the selection already.
  void SetSelectedItem(Item* item, bool notify);
  // Opens every descendant of item (null: the root) or closes its direct children, then
  // opens or closes its ancestors; with actualise the rows follow.
  void ExpandTree(Item* item, bool open, bool actualise);
  // The downward part of ExpandTree; item's own open bit stays.
  void _ExpandTree(Item* item, bool open);
  // Scrolls item's row into view, opening its ancestors first when it is not a row. Before
  // the row height is known the item waits for the next ActualiseState.
  void EnsureVisible(Item* item);
  // Scrolls row index (clamped into the rows) into view.
  void EnsureVisible(int index);
  // An enabled item's check goes from 0 to 1, from 1 or 2 to 0; posts m_OnItemCheck.
  void ToggleCheck(Item* item);
  // Closes an open item (selecting it when the selection lay inside) or opens a closed one
  // (bringing its last child and then itself into view); posts m_OnItemOpen and
  // m_OnSelectionChange. Items without children are ignored.
  void ToggleOpenItem(Item* item);
  // Row height, rows, selection (the first row when none), scroll range, then the
  // selection into view.
  void ActualiseState();
  // The row height and the check-box size from the fixed height, the font and the style.
  void ActualiseItemHeight();

  // Writes "check" 1 for a checked item (state 1 or 2) when the control has check boxes.
  bool SaveTreeCheckState(Item& item, MXmlItem& element);
  // Clears the check state and the open bit of item and all its descendants.
  void SetDefaultItemStates(Item& item);
  // Appends a child element name with one "item" ("id" = text) per step from below the
  // root down to item (empty texts skipped). Nothing for a null item; true when a step was
  // written.
  bool SaveTreePath(Item* item, MXmlItem& element, const char* name);
  // The item that a path saved under name names: the last step that matched, the root when
  // the first one does not; null without a root.
  Item* LoadTreePath(MXmlItem& element, const char* name);
  // The index of the first child of parent whose text equals text (case and accents
  // ignored); -1 for none or an empty text.
  int GetItemByID(Item& parent, const MStringT<60>& text);

  // The row of item, -1 when it is not a row.
  int GetRowOf(const Item* item) const;
  // The row under a point in control coordinates, -1 for none.
  int GetRowAt(MVector2DT<int> point) const;
  // Row index's rectangle in control coordinates.
  MRectT<int> GetRowRect(int index) const;
  // The x where column c starts.
  int GetColumnX(int column) const { return m_ClientRect.left + m_LeftMargin + column * m_Indent; }
  int GetLevel(const Item& item) const { return item.m_Depth + ((m_TreeSwitches & kShowRoot) ? 1 : 0); }
  int GetRowCount() const { return m_Rows.GetCount(); }
  Item* GetRow(int index) const { return index >= 0 && index < m_Rows.GetCount() ? m_Rows[index] : nullptr; }

  Item* m_Root = nullptr;          // owned when kOwnsRoot is set
  Item* m_SelectedItem = nullptr;  // borrowed from the tree; null: none
  MPointerList<Item> m_Rows;       // borrowed from the tree
  int32_t m_DrawLines = 1;
  int32_t m_LeftMargin = 2;
  int32_t m_Indent = 14;
  int32_t m_LineOffset = 5;  // a column's vertical line from the column's left edge
  int32_t m_ContentGap = 2;  // between the horizontal line's end and the content
  int32_t m_CrossSize = 9;
  Item* m_PendingVisibleItem = nullptr;  // EnsureVisible before the row height was known
  MEvent<MOnItemParams<Item*>> m_OnItemCheck;
  MEvent<MOnItemParams<Item*>> m_OnItemOpen;
  uint8_t m_TreeSwitches = kOwnsRoot | kShowRoot | kCloseOtherBranches;

 protected:
  void OnScrollBarMove(MOnNotifyParams& params) {
    (void)params;
    Invalidate();
  }
  // Appends item and, when it is open, its descendants' rows.
  void AddRows(Item& item);
  // Rebuilds the rows from the tree; the selection stays as it is.
  void BuildRows();
  // Scrolls so that row index shows (the rows and the row height known).
  void ScrollToRow(int index);
  void PostSelectionChange();
  void PostItemEvent(MEvent<MOnItemParams<Item*>>& event, Item* item);
  bool HitsCheckBox(const Item& item, int x) const;
  bool HitsCross(Item& item, int x);
  // item closes: the selection and a pending scroll inside its branch move off it, then
  // the item type may drop the branch (MTreeItemClosed). The rows must be rebuilt after.
  void CloseBranch(Item& item);
  int KeyEvent(const MSystemEventParams& params);
  static bool Has(const Item& item, int bits) { return (item.m_State.GetBits() & bits) != 0; }
  static void SetBits(Item& item, int bits, bool on) {
    const int now = on ? (item.m_State.GetBits() | bits) : (item.m_State.GetBits() & ~bits);
    item.m_State = MListItemState::FromBits(now);
  }
  static int GetCheck(const Item& item) { return item.m_State.GetBits() & kCheckMask; }
  static void SetCheck(Item& item, int check) {
    item.m_State = MListItemState::FromBits((item.m_State.GetBits() & ~kCheckMask) | (check & kCheckMask));
  }
  static MStringT<60> GetText(const Item& item) { return MTreeItemID(item); }
};

// The control that definitions build for "treecontrol".
class MTreeControl : public MTreeControlT<MTreeControlItem> {
 public:
  MTreeControl(MControl& parent, const MStringT<60>& id) : MTreeControlT(parent, id) {}
  MTreeControl(MControl* parent, const MStringT<60>& id) : MTreeControlT(parent, id) {}

  // The template's keys; a new owned root read from the first "item" element (an empty
  // root without one) with the last item marked "selected" selected; "checkboxes" (which
  // wins over "itemchecks") and "showroot" again; and "open" 1 opens every item, 0 closes
  // the root's children.
  void LoadDefinition(MXmlItem& element) override;
};

// ---- The template's members ----------------------------------------------------------------

template <class Item>
MTreeControlT<Item>::MTreeControlT(MControl* parent, const MStringT<60>& id) : MListBoxBase(parent, id) {
  MStyle* style = GetStyleForWindow();
  m_FixedItemHeight = style ? style->GetMetrics(MStyleMetrics::DefaultTreeItemHeight) : 14;
  m_ControlType = MControlType::Control;
  m_VScrollBar->m_OnChange.Add(this, &MTreeControlT::OnScrollBarMove);
}

template <class Item>
MTreeControlT<Item>::~MTreeControlT() {
  if (m_TreeSwitches & kOwnsRoot) delete m_Root;
  m_Root = nullptr;
  m_SelectedItem = m_PendingVisibleItem = nullptr;
}

template <class Item>
void MTreeControlT<Item>::LoadDefinition(MXmlItem& element) {
  MListBoxBase::LoadDefinition(element);
  if (MVariant* value = MTreeControlDetail::FindAttribute(element, "showroot"))
    m_TreeSwitches = static_cast<uint8_t>(value->GetInt8() ? (m_TreeSwitches | kShowRoot) : (m_TreeSwitches & ~kShowRoot));
}

template <class Item>
void MTreeControlT<Item>::GetMinimalClientAreaSize(int& width, int& height) {
  ActualiseItemHeight();
  width = 0;
  height = m_MinVisibleRows * m_ItemHeight;
}

template <class Item>
void MTreeControlT<Item>::InitializeControl() {
  MControl::InitializeControl();
  ActualiseState();
}

template <class Item>
void MTreeControlT<Item>::Actualise() {
  ActualiseState();
  Invalidate();
}

template <class Item>
void MTreeControlT<Item>::ActualiseItemHeight() {
  MStyle* style = GetStyleForWindow();
  int height = 0;
  if (m_FixedItemHeight >= 1) {
    MFont* font = style ? style->GetFont(m_ControlFont, this, GetControlState()) : nullptr;
    const int fontHeight = font ? font->GetLineHeight() : 0;
    const int fixed =
        (m_Switches & kItemHeightInPixels) || !style ? m_FixedItemHeight : style->ConvertStandardY(m_FixedItemHeight);
    height = std::max(fontHeight, fixed);
  }
  if (style) {
    height = std::max(height, style->ConvertStandardY(style->GetMetrics(MStyleMetrics::DefaultTreeItemHeight)));
    m_CheckBoxSize = style->ConvertStandardX(style->GetMetrics(MStyleMetrics::TreeItemCheckBoxSize));
  }
  m_ItemHeight = height;
}

template <class Item>
void MTreeControlT<Item>::AddRows(Item& item) {
  m_Rows.Add(&item);
  if (!Has(item, kOpen)) return;
  MTreeEnsureChildren(item);
  for (int i = 0; i < item.m_Children.GetCount(); ++i) AddRows(*item.m_Children[i]);
}

template <class Item>
void MTreeControlT<Item>::BuildRows() {
  m_Rows.Clear(0, 0);
  if (!m_Root) return;
  if (m_TreeSwitches & kShowRoot) {
    AddRows(*m_Root);
    return;
  }
  // Every top-level item, not only the first: the others could not be reached otherwise.
  MTreeEnsureChildren(*m_Root);
  for (int i = 0; i < m_Root->m_Children.GetCount(); ++i) AddRows(*m_Root->m_Children[i]);
}

template <class Item>
void MTreeControlT<Item>::ActualiseState() {
  ActualiseItemHeight();
  BuildRows();
  if (GetRowOf(m_SelectedItem) < 0) m_SelectedItem = nullptr;
  if (!m_SelectedItem && m_Rows.GetCount() > 0) m_SelectedItem = m_Rows[0];
  if (m_PendingVisibleItem) {
    Item* pending = m_PendingVisibleItem;
    m_PendingVisibleItem = nullptr;
    EnsureVisible(pending);
  }
  const long long total = static_cast<long long>(m_Rows.GetCount()) * m_ItemHeight;
  const int totalPixels = static_cast<int>(std::min<long long>(total, INT_MAX));
  const int view = m_ClientRect.bottom - m_ClientRect.top + 1;
  const int page = std::max(1, std::min(totalPixels, view));
  const int position = std::max(0, std::min(m_VScrollBar->GetPosition(), totalPixels - page));
  m_VScrollBar->SetAll(0, totalPixels - 1, position, page, 0);
  m_VScrollBar->Invalidate();
  EnsureVisible(m_SelectedItem);
}

template <class Item>
int MTreeControlT<Item>::GetRowOf(const Item* item) const {
  if (!item) return -1;
  for (int i = 0; i < m_Rows.GetCount(); ++i)
    if (m_Rows[i] == item) return i;
  return -1;
}

template <class Item>
MRectT<int> MTreeControlT<Item>::GetRowRect(int index) const {
  const int top = m_ClientRect.top + index * m_ItemHeight - m_VScrollBar->GetPosition();
  return MRectT<int>(m_ClientRect.left + 2, top, m_ClientRect.right - 2, top + m_ItemHeight - 1);
}

template <class Item>
int MTreeControlT<Item>::GetRowAt(MVector2DT<int> point) const {
  if (m_ItemHeight <= 0) return -1;
  const int y = point.y - m_ClientRect.top + m_VScrollBar->GetPosition();
  if (y < 0) return -1;
  const int row = y / m_ItemHeight;
  return row < m_Rows.GetCount() ? row : -1;
}

template <class Item>
void MTreeControlT<Item>::EnsureVisible(Item* item) {
  if (!item) return;
  const auto openAncestors = [&]() {
    for (Item* node = item->m_Parent; node; node = node->m_Parent) SetBits(*node, kOpen, true);
    Actualise();
  };
  if (m_Rows.GetCount() == 0) {
    openAncestors();
    return;
  }
  if (m_ItemHeight <= 0) {
    m_PendingVisibleItem = item;
    return;
  }
  int index = GetRowOf(item);
  if (index < 0) {
    // Once its ancestors are open the item is a row, and is scrolled to like any other.
    openAncestors();
    index = GetRowOf(item);
    if (index < 0 || m_ItemHeight <= 0) return;
  }
  ScrollToRow(index);
  Invalidate();
}

template <class Item>
void MTreeControlT<Item>::EnsureVisible(int index) {
  const int count = m_Rows.GetCount();
  if (count == 0) return;
  index = std::max(0, std::min(index, count - 1));
  if (m_ItemHeight <= 0) {
    m_PendingVisibleItem = m_Rows[index];
    return;
  }
  ScrollToRow(index);
  Invalidate();
}

template <class Item>
void MTreeControlT<Item>::ScrollToRow(int index) {
  const long long top = static_cast<long long>(std::min(index, m_Rows.GetCount() - 1)) * m_ItemHeight;
  const long long bottom = top + m_ItemHeight - 1;
  const long long position = m_VScrollBar->GetPosition();
  const long long page = m_VScrollBar->GetPage();
  if (!(top < position || position + page < bottom)) return;
  long long target = position > top || page < m_ItemHeight ? top : bottom - page;
  if (target < m_VScrollBar->GetMinimum())
    target = m_VScrollBar->GetMinimum();
  else if (target + page - 1 > m_VScrollBar->GetMaximum())
    target = m_VScrollBar->GetMaximum() - page + 1;
  if (target != position) m_VScrollBar->SetPosition(static_cast<int>(target), 1);
}

template <class Item>
void MTreeControlT<Item>::SetRoot(Item* root) {
  if (root == m_Root) return;
  if (m_TreeSwitches & kOwnsRoot) delete m_Root;
  m_Root = root;
  // Rows, selection and pending scroll point into the old tree, which may be gone.
  m_Rows.Clear(0, 0);
  m_SelectedItem = m_PendingVisibleItem = nullptr;
  if (m_Window && m_Window->HasControlFlag(MControlFlag::kWindowInitialized)) Actualise();
}

template <class Item>
void MTreeControlT<Item>::CreateRoot() {
  SetRoot(new Item());
}

template <class Item>
void MTreeControlT<Item>::PostSelectionChange() {
  if (m_OnSelectionChange.GetHandlerCount() == 0) return;
  MOnNotifyParams params;
  params.m_Sender = this;
  m_OnSelectionChange.Execute(MEventProcessor::Global, params);
}

template <class Item>
void MTreeControlT<Item>::PostItemEvent(MEvent<MOnItemParams<Item*>>& event, Item* item) {
  if (event.GetHandlerCount() == 0) return;
  MOnItemParams<Item*> params;
  params.m_Sender = this;
  params.m_Item = item;
  event.Execute(MEventProcessor::Global, params);
}

template <class Item>
void MTreeControlT<Item>::SetSelectedItem(Item* item, bool notify) {
  if (item == m_SelectedItem) return;
  m_SelectedItem = item;
  EnsureVisible(item);
  Invalidate();
  if (notify) PostSelectionChange();
}

template <class Item>
void MTreeControlT<Item>::CloseBranch(Item& item) {
  if (m_SelectedItem && m_SelectedItem->IsDescendantOf(&item)) m_SelectedItem = &item;
  if (m_PendingVisibleItem && m_PendingVisibleItem->IsDescendantOf(&item)) m_PendingVisibleItem = nullptr;
  MTreeItemClosed(item);
}

template <class Item>
void MTreeControlT<Item>::ToggleOpenItem(Item* item) {
  if (!item || !MTreeItemHasChildren(*item)) return;
  if (Has(*item, kOpen)) {
    SetBits(*item, kOpen, false);
    CloseBranch(*item);
  } else {
    SetBits(*item, kOpen, true);
    MTreeEnsureChildren(*item);
    // Children made on opening may turn out to be none (the folder went meanwhile).
    if (item->m_Children.GetCount() > 0) EnsureVisible(item->m_Children[item->m_Children.GetCount() - 1]);
    EnsureVisible(item);
  }
  Actualise();
  PostItemEvent(m_OnItemOpen, item);
  PostSelectionChange();
}

template <class Item>
void MTreeControlT<Item>::ToggleCheck(Item* item) {
  if (!item || !Has(*item, kEnabled)) return;
  SetCheck(*item, GetCheck(*item) == 0 ? 1 : 0);
  const int row = GetRowOf(item);
  if (row >= 0) Invalidate(GetRowRect(row));
  PostItemEvent(m_OnItemCheck, item);
}

template <class Item>
void MTreeControlT<Item>::_ExpandTree(Item* item, bool open) {
  if (!item) item = m_Root;
  if (!item) return;
  for (int i = 0; i < item->m_Children.GetCount(); ++i) {
    Item& child = *item->m_Children[i];
    SetBits(child, kOpen, open);
    if (open) _ExpandTree(&child, true);
  }
}

template <class Item>
void MTreeControlT<Item>::ExpandTree(Item* item, bool open, bool actualise) {
  _ExpandTree(item, open);
  Item* start = item ? item : m_Root;
  if (start)
    for (Item* node = start->m_Parent; node; node = node->m_Parent) SetBits(*node, kOpen, open);
  if (actualise) Actualise();
}

// ---- Painting ------------------------------------------------------------------------------

template <class Item>
void MTreeControlT<Item>::Paint(MDrawer& drawer) {
  // A style pack may set the row height to 0: there are then no rows to lay out by.
  if (!m_Root || m_ItemHeight < 1) return;
  const MRectT<int> entry = drawer.GetClipRect();
  const MRectT<int> client = m_ClientRect;
  MClipRect clip(drawer, client, true);
  for (int row = m_VScrollBar->GetPosition() / m_ItemHeight; row >= 0 && row < m_Rows.GetCount(); ++row) {
    const MRectT<int> rect = GetRowRect(row);
    if (rect.top > client.bottom) break;
    MClipRect rowClip(drawer, rect.Intersect(client).Intersect(entry), false);
    if (!rowClip.IsEmpty()) PaintItem(drawer, rect, client, row);
  }
}

template <class Item>
void MTreeControlT<Item>::PaintItem(MDrawer& drawer, MRectT<int> rect, MRectT<int> client, int index) {
  (void)client;
  Item* item = GetRow(index);
  if (!item) return;
  const MControlState::Set saved = drawer.GetControlState();
  MControlState::Set controlState = GetControlState();
  // A disabled item paints as a disabled control (bit 0 of the control state: enabled).
  if (!Has(*item, kEnabled)) controlState = MListItemState::FromBits(controlState.GetBits() & ~1);
  drawer.SetControlState(controlState);
  const bool selected = item == m_SelectedItem;
  MListItemState::Set state = item->m_State;
  if (selected && Has(*item, kEnabled)) state = MListItemState::FromBits(state.GetBits() | kSelected);
  MStyle* style = GetStyleForWindow();
  if (style) style->PaintControlItem(*this, drawer, rect, state, selected ? 1 : 0);

  const int level = GetLevel(*item);
  const bool withCheck = (m_Switches & kItemChecks) && Has(*item, kHasCheckBox);
  MRectT<int> box;
  box.left = GetColumnX(level);
  box.right = box.left + m_CheckBoxSize - 1;
  box.top = rect.top + m_ItemHeight / 2 - m_CheckBoxSize / 2;
  box.bottom = box.top + m_CheckBoxSize - 1;
  const int contentStart = withCheck ? GetColumnX(level) + m_CheckBoxSize - 1 + m_CheckBoxGap : GetColumnX(level);

  if (m_DrawLines && style) {
    int x = GetColumnX(level - 1) + m_LineOffset;
    const int middle = (rect.top + rect.bottom) / 2;
    style->PaintTreeControlLine(*this, drawer, x, rect.top, x, item->m_Next ? rect.bottom : middle);
    style->PaintTreeControlLine(*this, drawer, x, middle, GetColumnX(level) - m_ContentGap, middle);
    if (MTreeItemHasChildren(*item)) {
      MRectT<int> cross;
      cross.left = x - m_CrossSize / 2;
      cross.top = middle - m_CrossSize / 2;
      cross.right = cross.left + m_CrossSize;
      cross.bottom = cross.top + m_CrossSize;
      style->PaintTreeControlParentCross(*this, drawer, cross, x, middle, Has(*item, kOpen) ? 1 : 0);
    }
    const bool showRoot = (m_TreeSwitches & kShowRoot) != 0;
    for (Item* ancestor = item->m_Parent; ancestor; ancestor = ancestor->m_Parent) {
      if (!showRoot && ancestor == m_Root) break;
      x -= m_Indent;
      if (ancestor->m_Next) style->PaintTreeControlLine(*this, drawer, x, rect.top, x, rect.bottom);
    }
  }

  MContent content = GetItemContent(*item, state);
  drawer.SetControlState(controlState);
  MRectT<int> contentRect = rect;
  contentRect.left = contentStart;
  MAlignment::Set alignment = 0x01;  // left, centred vertically
  if (!contentRect.IsEmpty()) content.Paint(drawer, contentRect, &alignment, 255);
  if (withCheck && style) style->PaintControlCheck(*this, drawer, state, box);
  drawer.SetControlState(saved);
}

template <class Item>
MContent MTreeControlT<Item>::GetItemContent(Item& item, MListItemState::Set state) {
  return MTreeItemContent(item, *this, state);
}

// ---- Input ---------------------------------------------------------------------------------

template <class Item>
bool MTreeControlT<Item>::HitsCheckBox(const Item& item, int x) const {
  if (!(m_Switches & kItemChecks) || !Has(item, kHasCheckBox)) return false;
  const int left = GetColumnX(GetLevel(item));
  return x >= left && x <= left + m_CheckBoxSize;
}

template <class Item>
bool MTreeControlT<Item>::HitsCross(Item& item, int x) {
  if (!MTreeItemHasChildren(item)) return false;
  const int left = GetColumnX(GetLevel(item) - 1);
  return x >= left && x <= left + m_Indent;
}

template <class Item>
int MTreeControlT<Item>::Event(const MSystemEventParams& params) {
  using E = MSystemEventParams;
  if (!m_Root) return MControl::Event(params);
  switch (params.m_Kind) {
    case E::kButtonPress:
    case E::kLeftDoubleClick: {
      const MVector2DT<int> point = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
      if (!m_ClientRect.Contains(point)) return MControl::Event(params);
      const int row = GetRowAt(point);
      Item* item = GetRow(row);
      if (!item) return 1;
      if (HitsCheckBox(*item, point.x)) {
        ToggleCheck(item);
      } else if (HitsCross(*item, point.x)) {
        ToggleOpenItem(item);
      } else if (m_TreeSwitches & kAutoOpen) {
        if (m_TreeSwitches & kCloseOtherBranches) ExpandTree(m_Root, false, false);
        for (Item* node = item; node; node = node->m_Parent) SetBits(*node, kOpen, true);
        SetSelectedItem(item, true);
        Actualise();
        EnsureVisible(GetRowOf(item) >= 0 ? GetRowOf(item) : row);
      } else {
        SetSelectedItem(item, true);
        if (params.m_Kind == E::kLeftDoubleClick) ToggleOpenItem(item);
      }
      return 1;
    }
    case E::kWheel:
      if (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) return MControl::Event(params);
      return m_VScrollBar->Event(params);
    case E::kKeyDown:
    case E::kKeyUp:
      return KeyEvent(params);
    default:
      return MControl::Event(params);
  }
}

template <class Item>
int MTreeControlT<Item>::KeyEvent(const MSystemEventParams& params) {
  using namespace MKeyCodes;
  switch (params.m_KeyCode) {
    case kKeyHome:
    case kKeyEnd:
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyEnter:
    case kKeyUp:
    case kKeyDown:
    case kKeySpace:
      break;
    default:
      return MControl::Event(params);
  }
  if (params.m_Kind == MSystemEventParams::kKeyUp) return 1;
  if (!m_SelectedItem) return MControl::Event(params);
  const int count = m_Rows.GetCount();
  const int current = GetRowOf(m_SelectedItem);
  const auto select = [&](int row) {
    if (count == 0) return;
    SetSelectedItem(m_Rows[std::max(0, std::min(row, count - 1))], true);
  };
  switch (params.m_KeyCode) {
    case kKeyHome: select(0); break;
    case kKeyEnd: select(count - 1); break;
    case kKeyPageUp:
    case kKeyPageDown: {
      // Nothing to page by while the row height is below 1.
      if (m_ItemHeight < 1) break;
      const int rows = m_VScrollBar->GetPage() / m_ItemHeight;
      select(current + (params.m_KeyCode == kKeyPageUp ? -rows : rows));
      break;
    }
    case kKeyEnter: ToggleOpenItem(m_SelectedItem); break;
    case kKeyUp:
      if (current > 0) select(current - 1);
      break;
    case kKeyDown:
      if (current < 0) select(0);
      else if (current < count - 1) select(current + 1);
      break;
    case kKeySpace:
      if ((m_Switches & kItemChecks) && Has(*m_SelectedItem, kHasCheckBox)) ToggleCheck(m_SelectedItem);
      else ToggleOpenItem(m_SelectedItem);
      break;
    default:
      break;
  }
  return 1;
}

template <class Item>
int MTreeControlT<Item>::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  if (Item* item = GetRow(GetRowAt(position)))
    if (HitsCheckBox(*item, position.x) || HitsCross(*item, position.x)) return MStdCursor::Link;
  return MControl::GetCursor(position, cursor);
}

template <class Item>
void MTreeControlT<Item>::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  MTreeControlDetail::AddHelp(item);
}

// ---- Saved state ---------------------------------------------------------------------------

template <class Item>
bool MTreeControlT<Item>::SaveTreeCheckState(Item& item, MXmlItem& element) {
  if (!(m_Switches & kItemChecks) || GetCheck(item) == 0) return false;
  element.SetAttribute(MStringAndHashT<24>(MStringT<60>("check")), MVariant(static_cast<int32_t>(1)));
  return true;
}

template <class Item>
bool MTreeControlT<Item>::SaveTreeState(Item& item, MXmlItem& element) {
  bool saved = SaveTreeCheckState(item, element);
  if (Has(item, kOpen)) {
    element.SetAttribute(MStringAndHashT<24>(MStringT<60>("open")), MVariant(static_cast<int32_t>(1)));
    saved = true;
  } else if (!(m_Switches & kItemChecks)) {
    return saved;
  }
  if (Has(item, kOpen)) MTreeEnsureChildren(item);
  const MStringT<60> itemName("item");
  for (int i = 0; i < item.m_Children.GetCount(); ++i) {
    Item& child = *item.m_Children[i];
    const MStringT<60> id = GetText(child);
    if (id.IsEmpty()) continue;
    auto* sub = new MXmlItem(itemName);
    bool kept = false;
    try {
      kept = SaveTreeState(child, *sub);
    } catch (...) {
      delete sub;
      throw;
    }
    if (!kept) {
      delete sub;
      continue;
    }
    sub->SetAttribute(MStringAndHashT<24>(MStringT<60>("id")), MVariant(id));
    element.AppendSubItem(sub);
    saved = true;
  }
  return saved;
}

template <class Item>
bool MTreeControlT<Item>::SaveTreePath(Item* item, MXmlItem& element, const char* name) {
  if (!item) return false;
  MPointerList<Item> steps;
  for (Item* node = item; node && node != m_Root && node->m_Parent; node = node->m_Parent)
    if (!GetText(*node).IsEmpty()) steps.Insert(0, node);
  auto* path = new MXmlItem(MStringT<60>(name), &element);
  for (int i = 0; i < steps.GetCount(); ++i) {
    auto* step = new MXmlItem(MStringT<60>("item"), path);
    step->SetAttribute(MStringAndHashT<24>(MStringT<60>("id")), MVariant(GetText(*steps[i])));
  }
  return steps.GetCount() > 0;
}

template <class Item>
bool MTreeControlT<Item>::SaveState(MXmlItem& item) {
  item.Clear();
  const bool wrote = MControl::SaveState(item);
  const bool path = SaveTreePath(m_SelectedItem, item, "selected");
  if (m_Root) {
    if (!(m_TreeSwitches & kShowRoot)) SetBits(*m_Root, kOpen, true);
    SaveTreeState(*m_Root, item);
  }
  return wrote || path;
}

template <class Item>
void MTreeControlT<Item>::SetDefaultItemStates(Item& item) {
  SetBits(item, kOpen | kCheckMask, false);
  for (int i = 0; i < item.m_Children.GetCount(); ++i) SetDefaultItemStates(*item.m_Children[i]);
}

template <class Item>
int MTreeControlT<Item>::GetItemByID(Item& parent, const MStringT<60>& text) {
  if (text.IsEmpty()) return -1;
  for (int i = 0; i < parent.m_Children.GetCount(); ++i)
    if (MTreeControlDetail::SameText(GetText(*parent.m_Children[i]), text)) return i;
  return -1;
}

template <class Item>
void MTreeControlT<Item>::LoadTreeState(Item& item, MXmlItem& element) {
  if (m_Switches & kItemChecks) {
    MVariant* check = MTreeControlDetail::FindAttribute(element, "check");
    SetCheck(item, check ? (check->GetInt32() & kCheckMask) : 0);
  }
  MVariant* open = MTreeControlDetail::FindAttribute(element, "open");
  const bool opened = open && open->GetInt32() != 0;
  SetBits(item, kOpen, opened);
  if (!opened) CloseBranch(item);
  const MStringT<60> itemName("item");
  for (MXmlItem* child = element.GetFirstSubItem(); child; child = child->m_Next) {
    if (!MTreeControlDetail::SameText(child->m_Name, itemName)) continue;
    const MStringT<60> id = child->GetAttribute(MStringAndHashT<24>(MStringT<60>("id")), MStringT<60>());
    if (id.IsEmpty()) continue;
    MTreeEnsureChildren(item);
    const int index = GetItemByID(item, id);
    if (index >= 0) LoadTreeState(*item.m_Children[index], *child);
  }
  if (m_TreeSwitches & kAutoOpen) ExpandTree(m_Root, false, true);
}

template <class Item>
Item* MTreeControlT<Item>::LoadTreePath(MXmlItem& element, const char* name) {
  if (!m_Root) return nullptr;
  Item* node = m_Root;
  MXmlItem* path = element.GetSubItem(MStringT<60>(name));
  const MStringT<60> itemName("item");
  for (MXmlItem* step = path->GetFirstSubItem(); step; step = step->m_Next) {
    if (!MTreeControlDetail::SameText(step->m_Name, itemName)) continue;
    MTreeEnsureChildren(*node);
    const int index = GetItemByID(*node, step->GetAttribute(MStringAndHashT<24>(MStringT<60>("id")), MStringT<60>()));
    if (index < 0) break;
    node = node->m_Children[index];
  }
  return node;
}

template <class Item>
void MTreeControlT<Item>::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  if (!m_Root) return;
  m_SelectedItem = nullptr;
  SetDefaultItemStates(*m_Root);
  LoadTreeState(*m_Root, item);
  // The rows still show the open states from before; the selection is looked up in the
  // loaded ones, and the scroll range follows them afterwards.
  BuildRows();
  if (Item* selected = LoadTreePath(item, "selected")) SetSelectedItem(selected, true);
  Actualise();
}
