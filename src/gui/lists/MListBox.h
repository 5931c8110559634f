#pragma once
// The list box and what it lists.
//
// A list box holds no rows itself: it asks an item provider (MListBoxItemProvider) for the
// number of rows and the row at an index, and each row (MListBoxItem) for its state,
// content, height, colours and painting, and tells it of clicks. A row class that supplies
// only GetContent is an enabled, unchecked, never selected row that shows a check box
// when the list box has check boxes, takes the list box's row height, is painted by the
// list box, has no identifier and sorts as equal to everything.
//
//   MListBoxItem                     the row interface with its default answers
//   MListBoxItemProvider             the row source
//   MListBoxItemProvider_FromList<L> the row source over a list of row objects, L a list
//                                    of owned pointers (MList<T, 0>)
//   MListBoxBase                     row height, check-box geometry, the scroll bar, the
//                                    two events
//   MListBox                         the row model: provider, current row, single or
//                                    multiple selection, check boxes, options, columns,
//                                    hit testing, painting, mouse and keys, reordering by
//                                    drag, saved state and help
//   MListBoxWithListT<P>             a list box over a provider P that owns a new list
//
// Row states are MListItemState::Set: bits 0-1 the check state, 4 enabled, 8 selected,
// 0x10 a row's own flag, 0x20 has a check box.
//
// The list scrolls vertically in pixels: the position of its scroll bar ("VScrollBar",
// docked at the right) is the distance of the first row's top above the client top.
//
// Threads: [main-thread] throughout (the GUI thread); notifications are posted to the
// global event queue and run from the GUI timer.
#include <cstdint>
#include <optional>

#include "graphics/MDrawerUsingStyle.h"
#include "graphics/MStyleIndices.h"
#include "gui/core/MContent.h"
#include "gui/core/MControlContent.h"
#include "gui/core/MControl.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MRect.h"
#include "kernel/MString.h"
#include "params/MTypeStorage.h"

class MDrawer;
class MListBox;
class MRenderer;
class MScrollBar;

namespace MListItemState {
constexpr int kCheckMask = 0x03;
constexpr int kEnabled = 0x04;
constexpr int kSelected = 0x08;
constexpr int kOwnFlag = 0x10;
constexpr int kHasCheckBox = 0x20;
// The state whose bits are bits.
constexpr Set FromBits(int bits) {
  Set state;
  for (int i = 0; i < 8; ++i)
    if (bits & (1 << i)) state << i;
  return state;
}
}  // namespace MListItemState

class MListBoxItem {
 public:
  MListBoxItem() = default;
  MListBoxItem(const MListBoxItem&) = delete;
  MListBoxItem& operator=(const MListBoxItem&) = delete;
  virtual ~MListBoxItem() = default;

  // 0x24: enabled, with a check box, unchecked, not selected.
  virtual MListItemState::Set GetState() { return MListItemState::FromBits(0x24); }
  virtual bool HasCheckBox() { return true; }
  virtual void SetHasCheckBox(bool) {}
  // The check state: 0 off, 1 on, 2 the third state.
  virtual int GetCheck() { return 0; }
  virtual void SetCheck(int) {}
  virtual bool IsEnabled() { return true; }
  virtual void SetEnabled(bool) {}
  virtual bool IsSelected() { return false; }
  virtual void SetSelected(bool) {}
  // The row's own height for an available width; 0: the list box's row height applies.
  virtual int GetItemHeight(MListBox& list, int width, MListItemState::Set state) {
    (void)list, (void)width, (void)state;
    return 0;
  }
  // What the row shows; every row class supplies it.
  virtual MContent GetContent(MListBox& list, MListItemState::Set state) = 0;
  // True when the row chose its own colours (alpha 0: none) and maybe a rectangle; false
  // leaves the background to the style.
  virtual bool GetColors(MListBox& list, MListItemState::Set state, MRectT<int>& rect, MColor& fill, MColor& frame) {
    (void)list, (void)state, (void)rect, (void)fill, (void)frame;
    return false;
  }
  // True when the row painted itself; false lets the list box paint it.
  virtual bool Paint(MListBox& list, MDrawer& drawer, MRectT<int> rect, MControlState::Set state, int index) {
    (void)list, (void)drawer, (void)rect, (void)state, (void)index;
    return false;
  }
  // Whether GetItemID names the row for saved state and look-ups.
  virtual bool CanGenerateID() { return false; }
  virtual MStringT<60> GetItemID() { return MStringT<60>(); }
  // Clicks on the row; true: handled, the list box's own handling stops.
  virtual bool ProcessLClick(MListBox& list) { return (void)list, false; }
  virtual bool ProcessLDblClick(MListBox& list) { return (void)list, false; }
  virtual bool ProcessRClick(MListBox& list) { return (void)list, false; }
  // Ordering against a text and against a row of the same class (negative, 0, positive).
  virtual int Compare(const MStringT<60>& text) { return (void)text, 0; }
  virtual int Compare(const MListBoxItem& other) { return (void)other, 0; }
};

class MListBoxItemProvider {
 public:
  MListBoxItemProvider() = default;
  MListBoxItemProvider(const MListBoxItemProvider&) = delete;
  MListBoxItemProvider& operator=(const MListBoxItemProvider&) = delete;
  virtual ~MListBoxItemProvider() = default;

  // Called before the rows are measured or painted.
  virtual void UpdateProvider() {}
  virtual int GetCount() = 0;
  // The row at index (borrowed), or null for an index outside 0..GetCount() - 1.
  virtual MListBoxItem* GetItem(int index) = 0;
  // The index of the row (the same object), -1 when it is not listed.
  virtual int GetIndexOf(MListBoxItem& item) = 0;
  // Moves the row at from to to, the rows between shifting by one; false when nothing
  // could move.
  virtual bool Move(int from, int to) = 0;
};

template <class L>
class MListBoxItemProvider_FromList : public MListBoxItemProvider {
 public:
  using List = L;

  // list is owned when ownsList is set; null: no rows.
  explicit MListBoxItemProvider_FromList(L* list = nullptr, bool ownsList = false)
      : m_List(list), m_OwnsList(ownsList) {}
  // With m_OwnsList the list goes, and with it every row (through its virtual destructor).
  ~MListBoxItemProvider_FromList() override {
    if (m_OwnsList) delete m_List;
    m_List = nullptr;
  }

  int GetCount() override { return m_List ? m_List->GetCount() : 0; }
  // Callers test the index against GetCount; an index outside the list still gives null
  // rather than a read past the array.
  MListBoxItem* GetItem(int index) override {
    if (!m_List || index < 0 || index >= m_List->GetCount()) return nullptr;
    return static_cast<MListBoxItem*>((*m_List)[index]);
  }
  int GetIndexOf(MListBoxItem& item) override {
    for (int i = 0; i < GetCount(); ++i)
      if (static_cast<MListBoxItem*>((*m_List)[i]) == &item) return i;
    return -1;
  }
  // Both indices are clamped into the list first; an empty list moves nothing (false).
  bool Move(int from, int to) override {
    if (from == to) return true;
    const int count = GetCount();
    if (count == 0) return false;
    from = Clamp(from, count);
    to = Clamp(to, count);
    auto* moved = (*m_List)[from];
    if (from < to)
      for (int i = from; i < to; ++i) (*m_List)[i] = (*m_List)[i + 1];
    else
      for (int i = from; i > to; --i) (*m_List)[i] = (*m_List)[i - 1];
    (*m_List)[to] = moved;
    return true;
  }

  L* m_List;          // owned when m_OwnsList is set
  bool m_OwnsList;

 private:
  static int Clamp(int index, int count) {
    if (index > count - 1) index = count - 1;
    return index < 0 ? 0 : index;
  }
};

class MListBoxBase : public MControl {
 public:
  // Switch bits (m_Switches).
  static constexpr uint8_t kItemChecks = 0x01;       // rows show check boxes
  static constexpr uint8_t kItemHeightInPixels = 0x02;  // m_FixedItemHeight is not converted

  // Builds the vertical scroll bar (range 0 .. 100, page 10) in a right side layout.
  MListBoxBase(MControl* parent, const MStringT<60>& id);
  // The control's copy with the row geometry; the copy builds its own scroll bar (with the
  // source's range and position) in its own right side layout, so that each list deletes
  // only its own bar. The events start without handlers.
  MListBoxBase(const MListBoxBase& other);
  MListBoxBase& operator=(const MListBoxBase&) = delete;

  // The control's attributes, then "itemchecks" or "checkboxes" (bit 0 becomes the
  // check-box switch, the other switches stay), "itemheight" (standard units; 0 or less:
  // the rows measure themselves) and "minvisiblerows"; a missing attribute keeps the member.
  void LoadDefinition(MXmlItem& item) override;
  // Resizable both ways, whatever the children.
  int DetectResizability() override { return 3; }
  bool HasHelpInfo() const override { return true; }

  // Row height in pixels, computed by ActualiseItemHeight.
  int32_t m_ItemHeight = 0;
  // Posted when the current row or the selection changed.
  MEvent<MOnNotifyParams> m_OnSelectionChange;
  // Posted by Enter on a list without check boxes.
  MEvent<MOnNotifyParams> m_OnDoubleClick;
  uint8_t m_Switches = 0;
  int32_t m_CheckBoxSize = 0;  // pixels, from the style
  int32_t m_CheckBoxGap = 4;   // pixels left of the check box and between it and the content
  int32_t m_MinVisibleRows = 2;
  int32_t m_FixedItemHeight = 0;
  // The vertical scroll bar, a child (owned by the control tree); never null.
  MScrollBar* m_VScrollBar = nullptr;

  // The vertical scroll position in pixels (the scroll bar's position).
  int GetScrollPosition() const;
};

class MListBox : public MListBoxBase {
 public:
  // Option bits (m_Options).
  static constexpr uint16_t kOwnsProvider = 0x01;
  static constexpr uint16_t kMultiSelect = 0x02;
  static constexpr uint16_t kSelectWhenNone = 0x04;
  static constexpr uint16_t kSelectOnMove = 0x08;  // pointer moves act as left presses
  static constexpr uint16_t kItemMovable = 0x10;   // rows are reordered by dragging them
  static constexpr uint16_t kDragRows = 0x20;      // pressing and moving drags m_DragFormat out
  static constexpr uint16_t kComputeColumnCount = 0x40;  // as many columns as the widest row allows
  static constexpr uint16_t kSkipDisabled = 0x80;  // disabled rows cannot be pressed or be current

  MListBox(MControl* parent, const MStringT<60>& id);
  // Shares the source's provider and never owns it (kOwnsProvider is cleared, so that only
  // the source deletes it; the source must outlive the copy). A current row kept in the
  // source's own storage is kept in the copy's own; one bound to an outside int stays
  // bound. The events start without handlers.
  MListBox(const MListBox& other);
  MListBox& operator=(const MListBox&) = delete;
  // Deletes the provider when it owns it (kOwnsProvider).
  ~MListBox() override;

  // The control's and the base's attributes, then "multiselect", "selectonmove",
  // "itemmovable", "columncount" (below 1 counts as 1), "columnwidth",
  // "computecolumncount" and "selected" (a row in range becomes current without a
  // notification).
  void LoadDefinition(MXmlItem& item) override;
  // After ActualiseItemHeight: (2 gaps + check box) per column wide, the minimal visible
  // rows high.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  void InitializeControl() override;
  // Clamps the current row (past disabled rows with kSkipDisabled), brings the row height,
  // the columns and the scroll range up to date, selects the current row of a
  // multi-selection list without a selected row (kSelectWhenNone), scrolls to a row that
  // EnsureVisible had to defer and repaints.
  void Actualise() override;
  // Paints nothing before the row height is known (below 1).
  void Paint(MDrawer& drawer) override;
  // "controlname" "Listbox" or "Multi-selection listbox" and one "controlitem" per usage line.
  void GetHelpInfo(MXmlItem& item) override;
  // The control's state, then "selected" (the current row's identifier) and one "item"
  // child ("id", "check" when non-zero, "selected" 1) per checked or selected row; only
  // for rows that make identifiers. True when anything was written.
  bool SaveState(MXmlItem& item) override;
  // The control's state, then every row's check and selection cleared and those of the
  // saved identifiers restored; identifiers no longer listed are skipped.
  void LoadState(MXmlItem& item) override;
  // The end of a drag of rows that started here: as FinishMouseMove, without the reorder
  // notifications when the target took the rows.
  void AfterDragDrop(MControl& target, const MStringT<60>& text, MVector2DT<int> position, char accepted) override;
  // Mouse presses, moves (with kSelectOnMove), releases and the navigation keys; see the
  // .cpp. Everything else goes to MControl.
  int Event(const MSystemEventParams& params) override;
  // Over an enabled row's check box "link", over a disabled one's "no", else the
  // control's cursor.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;

  // The row under a client point, -1 for none.
  virtual int GetItemAtPos(MVector2DT<int> point);
  // The row's rectangle in client coordinates; (0, 0, -1, -1) for a row out of range.
  virtual MRectT<int> GetItemRect(int index);
  // Paints content in rect narrowed by 2 pixels at both sides, "left,center".
  virtual void PaintItemContent(MDrawer& drawer, MContent& content, MRectT<int> rect, MControlState::Set state,
                                int index);
  // Background, check box and content of one row.
  virtual void PaintItem(MDrawer& drawer, MRectT<int> rect, int index);
  // A click or key move onto a row: the row's and the list's click hooks, then the
  // selection. A left release is ignored here.
  virtual void OnItemClick(const MSystemEventParams& params, int index);
  // Hooks for derived lists, after the row's own returned false; true: handled.
  virtual bool ProcessLClick(int index) { return (void)index, false; }
  virtual bool ProcessLDblClick(int index) { return (void)index, false; }
  virtual bool ProcessRClick(int index) { return (void)index, false; }
  virtual bool OnDeleteKey() { return false; }

  // The current row, bound to storage: an outside int rebinds, a value is written, no
  // assigned value goes back to the own int. Nothing for a row out of range or without a
  // provider. With notify, m_OnSelectionChange is posted.
  void SetSelected(const MTypeStorage<int, int>& storage, bool notify);
  int GetSelected() const { return m_Selected.Get(); }
  // With kMultiSelect and a row in range: the row's selected flag becomes select; a repaint
  // of the row and with notify m_OnSelectionChange when it changed.
  void SetSelected(int index, bool select, bool notify);
  // Makes the row current and, with kMultiSelect, the only selected row.
  void SetSelectedOnly(int index, bool notify);
  // With kMultiSelect: every row's selected flag becomes select.
  void SelectAll(bool select, bool notify);
  // True without rows or when every row is selected.
  bool IsSelectedAll();
  // With kMultiSelect: SetItemCheck on every selected enabled row.
  void SetSelectionCheck(int value, bool notify);
  // Scrolls the fewest pixels that show the whole row (clamped into range); before the row
  // height is known the row waits for the next Actualise.
  void EnsureVisible(int index);
  void InvalidateItem(int index);
  // The end of a press: with a reorder in progress m_OnItemMoveFinished (origin, target)
  // and m_OnSelectionChange are posted.
  void FinishMouseMove();
  // The row's state (0x04 for a row out of range).
  MListItemState::Set GetItemState(int index);
  // The row's check state becomes value when it differs; a repaint, and with notify
  // m_OnItemCheck is posted with the row.
  void SetItemCheck(int index, int value, bool notify);
  // An enabled row's check goes from 0 to 1, from anything else to 0. On a selected row of
  // a multi-selection list every selected enabled row takes that row's new value.
  void ToggleCheck(int index, bool notify);
  // The first row whose identifier equals text (case and accents ignored); -1 for none.
  int GetItemByID(const MStringT<60>& text);
  // The row height and the check-box size from the rows, the fixed height and the style.
  void ActualiseItemHeight();
  // The row for an index in range, else null.
  MListBoxItem* GetItem(int index);
  int GetCount();
  // [main-thread] A provider (owned when kOwnsProvider is set); the previous one is
  // deleted when owned.
  void SetProvider(MListBoxItemProvider* provider);

  MListBoxItemProvider* m_Provider = nullptr;
  MTypeStorage<int, int> m_Selected{0};
  int32_t m_Anchor = 0;
  bool m_Pressed = false;
  bool m_PressedTwice = false;
  int32_t m_MoveOrigin = -1;  // the current row when a reorder began; -1: none in progress
  int32_t m_MoveTarget = -1;  // where the dragged rows were last moved to
  int32_t m_PendingVisibleRow = -1;  // EnsureVisible before the row height was known
  MEvent<MOnItemParams<MListBoxItem*>> m_OnItemCheck;
  // Fired at once at every step of a reorder with (origin, target).
  MEvent<MOnItemParams<MVector2DT<int>>> m_OnItemMove;
  // Posted when a reorder ends, with (origin, target).
  MEvent<MOnItemParams<MVector2DT<int>>> m_OnItemMoveFinished;
  uint16_t m_Options = kOwnsProvider | kSelectWhenNone;
  MStringT<60> m_DragFormat;  // what kDragRows hands to StartDragDrop
  int32_t m_ColumnCount = 1;
  int32_t m_ColumnWidth = 10;

 protected:
  // The check-box rectangle of a row (its rectangle itself when that is empty).
  MRectT<int> GetCheckBoxRect(int index);
  // A click point relative to the client area's origin.
  MVector2DT<int> ToClient(const MSystemEventParams& params) const;
  // Posts m_OnSelectionChange with the list as sender (nothing without handlers).
  void PostSelectionChange();
  // The scroll bar moved: the rows follow.
  void OnScrollBarMove(MOnNotifyParams& params);
  // Moves the current (and with kMultiSelect every selected) row onto target.
  void MoveItemsTo(int target);
  // Whether the list is a window of its own rather than a part of a host's view.
  bool IsOwnWindow() const;
  // Key presses and releases of a list with count rows.
  int KeyEvent(const MSystemEventParams& params, int count);
};

// A list box whose provider P is made by the list box over a new empty list that it owns.
template <class P>
class MListBoxWithListT : public MListBox {
 public:
  MListBoxWithListT(MControl* parent, const MStringT<60>& id) : MListBox(parent, id) {
    m_Options |= kOwnsProvider;
    SetProvider(new P(new typename P::List(), true));
  }
  P& GetListProvider() { return *static_cast<P*>(m_Provider); }
};
