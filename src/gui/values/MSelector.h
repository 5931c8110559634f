#pragma once
// MSelector: a value control showing a set of items (each an MContent) as one row or as a
// grid of cells, one of them selected. Bound to a value with available values, those
// become the items and the selection is the value's entry (a pick writes the value); or
// filled by its owner (AddItem, or the "item" elements of a GUI definition).
//
// Items may be partitioned into groups (at least two make a difference): every group shows
// as a header band, and only the current group's items are laid out in the room the bands
// leave, like an accordion. The group of the selection becomes current when the selection
// changes; a click on another header shows that group's items without selecting.
//
// Selecting an index (every path that changes the selection): nothing for the index held;
// else it is stored (clamped to the items unless kUnclamped), written into a bound value,
// and the control is laid out again; the user's paths (mouse, keys) then announce the
// change, Actualise and LoadState do not.
//
// Threads: [main-thread] throughout.
#include <memory>
#include <vector>

#include "gui/values/MControlValue.h"

class MSelector : public MControlValue {
 public:
  // Bits of m_SelectorFlags.
  enum SelectorFlag : uint8_t {
    kVertical = 1 << 0,        // groups stack top to bottom, items form a grid of m_Columns
    kUnclamped = 1 << 1,       // a selected index is stored as given
    kInvertSelected = 1 << 2,  // the selected item's content is painted inverted
  };

  struct Item {
    MRectT<int> m_Rect{0, 0, -1, -1};  // inclusive; empty while not laid out
    MContent m_Content;
  };
  struct Group {
    MRectT<int> m_Rect{0, 0, -1, -1};
    MContent m_Content;  // the header
    int m_FirstItem = 0;
  };

  // A selector below parent over value (borrowed, or owned with owned set; may be null);
  // with fill set the value's available values become the items.
  MSelector(MControl& parent, const MStringT<60>& id, MValue* value, char owned, char fill);
  ~MSelector() override;

  // Appends the value's available values as items, then takes the value's index as the
  // selection (stored as it is, not announced).
  void AddItemsFromValue(MValue& value);
  // Appends an item showing a private copy of content, centred both ways.
  void AddItem(const MContent& content);
  // Binds value (owned with owned set; an owned previous value is deleted); with reload
  // set the items are replaced by the value's. Lays the control out again.
  void SetValue(MValue* value, char owned, char reload);
  void SetValue(MValue* value, char owned) override { SetValue(value, owned, 1); }

  int GetItemCount() const { return static_cast<int>(m_Items.size()); }
  // The selected index (-1 never, but with kUnclamped possibly beyond the items).
  int GetSelected() const { return *m_Selection; }
  // [main-thread] The selecting step without announcement.
  void SetSelected(int index) { Select(index, false); }
  // [main-thread] A pick of item index from code: the selecting step, then the change
  // notification at once, also when the item was selected already (the owner reacts to
  // the pick itself). A negative index picks nothing.
  void PickItem(int index);
  // The index a value shows: 0 for fewer than two available values, else (count - 1) x
  // ratio rounded.
  static int IndexOfValue(MValue& value);

  // The size of the item block of items first..last: a 16-unit square for last < 0.
  MVector2DT<int> GetMinimalItemsSize(int first, int last);

  // The control's and the content's attributes, then one item per child element "item"
  // (its text on one line).
  void LoadDefinition(MXmlItem& item) override;
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // Both directions in vertical mode.
  int DetectResizability() override;
  // Actualise, the value control's layout, then the groups' bands and the items' cells.
  void InitializeControl() override;
  void Paint(MDrawer& drawer) override;
  // Repaints, rebuilds the value text and selects the bound value's index (not announced).
  void Actualise() override;
  int Event(const MSystemEventParams& params) override;
  // Every item can be picked: the link pointer everywhere on the selector.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // The control's state, then "selected".
  bool SaveState(MXmlItem& item) override;
  // Without "selected" the value's state; else the control's state and the index clamped
  // to the items, selected without announcement.
  void LoadState(MXmlItem& item) override;

  std::vector<std::unique_ptr<Item>> m_Items;
  // Owners append groups here directly.
  std::vector<std::unique_ptr<Group>> m_Groups;
  int m_OwnSelection = 0;
  // Where the selected index is read and written.
  int* m_Selection = &m_OwnSelection;
  int m_CurrentGroup = 0;
  int m_GroupCache = -1;  // the selection the current group was looked up for
  int m_Hovered = -1;
  int m_Columns = 1;      // grid columns in vertical mode
  int m_GroupSpacing = 10;  // standard units added to a header along the stacking axis
  int m_ItemPadding = 2;    // pixels added to the largest item's sides for the minimal size
  uint8_t m_SelectorFlags = 0;
  // Overrides of the style's selector colour: its alpha and colourise amount; -1 the style's.
  int16_t m_Alpha = -1;
  // (m_ColorizeAmount of the value control is the colourise override.)
  uint8_t m_FrameAlpha = 0;  // outline round the selected item; 0 none
  uint8_t m_FrameWidth = 3;  // standard units

  bool HasSelectorFlag(SelectorFlag flag) const { return (m_SelectorFlags & flag) != 0; }
  void SetSelectorFlag(SelectorFlag flag, bool on) {
    m_SelectorFlags = static_cast<uint8_t>(on ? m_SelectorFlags | flag : m_SelectorFlags & ~flag);
  }

 private:
  // The selecting step (see the header comment); notify: the user's path.
  void Select(int index, bool notify);
  // The grid of the items first..first + count - 1 in area.
  void LayOutItems(int first, int count, MRectT<int> area);
  int ConvertX(int units);
  int HitItem(MVector2DT<int> point) const;
};
