#pragma once
// MSequoll12Editor: the order editor. It shows a row (or a column) of up to twelve items, a
// content in a colour each, that the user puts into an order by dragging them. The order is
// a permutation kept in MSequoll12, and it lives in one ordinary value as a number: the
// permutation's index in the factorial number system divided by 12! - 1, a ratio 0..1.
// A value that is automated, stored in presets or modulated thus carries a whole ordering.
//
// An item may have an enable parameter (a macro control's value, borrowed) that switches it
// on and off; a double click toggles it. The owner listens to m_OnOrderChanged, which fires
// at once after a drag reordered the items.
//
// Threads: [main-thread] throughout; the model's operations run under its lock when one is
// set.
#include <cstdint>

#include "graphics/MColor.h"
#include "gui/core/MContent.h"
#include "gui/values/MControlValue.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MRect.h"
#include "params/MTypeStorage.h"

class MAudioPlugin;
class MParameter;
class MSynchronizer;
class MValue;

// The permutation model: order[k] is the item shown at position k; number is the order's
// index in the factorial number system (least significant digit, radix count, first).
// Fixed arrays only: its operations never allocate.
struct MSequoll12 {
  static constexpr int kMaxCount = 12;
  // 12! - 1: the number of the last ordering of twelve items.
  static constexpr int kLastNumber = 479001599;

  // [any-thread] Under the lock: count = n, number 0 and the identity order. Throws
  // MException "Invalid number of items." for n outside 0..12 (the order has twelve places)
  // and "Could not acquire lock." when the lock cannot be had.
  void SetCount(int n);
  // [any-thread] Under the lock: the order from the number (only number mod count! counts;
  // a number outside 0..kLastNumber is clamped first). Nothing for count 0.
  void UpdateIndices();
  // [any-thread] Under the lock: the number from the order, below count!. Nothing for
  // count 0.
  void UpdateOrder();
  // [any-thread] Under the lock: takes the entry at position from out and inserts it at
  // position to, the entries between shifting by one; then the number follows. Positions
  // outside the count do nothing.
  void Move(int from, int to);

  int GetCount() const { return m_Count; }
  // The item shown at position (0..11).
  int GetAt(int position) const { return m_Order[position]; }

  int m_Count = 0;
  int m_Number = 0;
  int m_Order[kMaxCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  MSynchronizer* m_Lock = nullptr;  // borrowed; null: no lock

 private:
  void UpdateIndicesUnlocked();
  void UpdateOrderUnlocked();
};

class MSequoll12Editor : public MControlValue {
 public:
  struct Item {
    MRectT<int> m_Rect{0, 0, -1, -1};  // where it was laid out last; empty until then
    MContent m_Content;
    MColor m_Color{255, 255, 255, 255};
  };
  // The editor flags (m_OrderFlags).
  enum OrderFlag : uint8_t { kVertical = 0x01, kOutlineSelected = 0x02 };

  // An editor below parent bound to value (borrowed, may be null): no values of the base's
  // own, type "display", repainted on presses.
  MSequoll12Editor(MControl& parent, const MStringT<60>& id, MValue* value);
  // Deletes the items.
  ~MSequoll12Editor() override;

  // Appends an item showing content (its data made the item's own) in colour.
  void AddItem(const MContent& content, MColor colour);
  int GetItemCount() const { return m_Items.GetCount(); }
  const Item& GetItem(int index) const { return *m_Items[index]; }
  MSequoll12& GetOrder() { return *m_Order; }
  MValue* GetOrderValue() const { return m_OrderValue; }
  int GetSelected() const { return m_Selection.Get(); }

  // Applies selection as MTypeStorage assignment does (a link to an outside number, or a
  // copy of its own). When that changed anything: kept to 0..items - 1, the display
  // updated, and with notify OnChange queued.
  void SetSelected(const MTypeStorage<int, int>& selection, char notify);
  // The order from the bound value's ratio (nothing without a value).
  void GetDataFromValue();
  // The order's number into the bound value as a ratio, without OnChange (nothing without
  // a value).
  void SetDataToValue();

  // Whether the item at position is on: no enable parameter, or its edited value at least
  // 0.5.
  virtual bool IsItemEnabled(int position);
  // Switches the item at position: false when its index lies beyond the enable parameters
  // or it is already as asked; true for an item without a parameter (nothing changes) and
  // after switching (the parameter's edited value 1 or 0, its change announced, and with a
  // plug-in its macro controls' GUI and its editor refreshed).
  virtual bool SetItemEnabled(int position, char on);
  // Paints one item: its background in its colour (the style's shape colour for a grey
  // one), faded when off; an outline when selected; the content.
  virtual void PaintItem(MDrawer& drawer, int position, int item, MRectT<int> rect, char selected);

  void InitializeControl() override;
  // The largest content plus margins per item, items along the layout axis with gaps.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // Resizable along the layout axis: 2 vertical, 1 horizontal.
  int DetectResizability() override;
  // Reads the order from the value, lays the items out and paints them, the selected one
  // (at the drag position while dragging) on top.
  void Paint(MDrawer& drawer) override;
  // Presses select and start a drag, moves reorder, double clicks switch items, the left
  // and right arrows move the selection.
  int Event(const MSystemEventParams& params) override;
  // The arrow.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;

  // Per item index, the parameter that switches it (borrowed); null or missing entries:
  // always on.
  MPointerList<MParameter> m_EnableParameters;
  // Fired at once after a drag reordered the items; the sender is the editor.
  MEvent<MOnNotifyParams, MHandlerNoAdditionals> m_OnOrderChanged;
  uint8_t m_OrderFlags = kOutlineSelected;
  int m_Gap = 2;  // standard pixels between items
  uint8_t m_BackgroundAlpha = 160;
  uint8_t m_SelectedBackgroundAlpha = 160;
  // Borrowed, may be null: its macro controls are refreshed after an item is switched.
  MAudioPlugin* m_Plugin = nullptr;

 protected:
  MList<Item> m_Items;
  MTypeStorage<int, int> m_Selection{0};
  MSequoll12* m_Order;     // the model in use: the embedded one
  MValue* m_OrderValue;    // borrowed, may be null
  MSequoll12 m_EmbeddedOrder;
  int m_GrabOffset = 0;     // item start minus the pointer at the press, along the layout axis
  int m_DragPosition = -1;  // the dragged item's start along the layout axis; -1: no drag

 private:
  // The number of positions shown: the items, at most the order's twelve places.
  int GetPositionCount() const;
  // The item shown at position, or -1 when that index has no item.
  int ItemAt(int position) const;
  // Stores every shown item's rectangle in the client area.
  void LayOut();
  // The first position whose item spans coordinate along the layout axis; -1 when none.
  int PositionAt(MVector2DT<int> local) const;
  int ConvertX(int n) const;
  int ConvertY(int n) const;
  void ClearDrag() {
    m_GrabOffset = 0;
    m_DragPosition = -1;
  }
};
