#pragma once
// MSequoll12Editor: the order editor. It shows a row of items (a caption in a colour each)
// that the user reorders by dragging; the order is a permutation of the item indexes kept
// in MSequoll12 and mirrored in the bound value's storage text ("2,0,1": item 2 first).
// Each item may be linked to a parameter (a macro control's value parameter) whose changes
// repaint the editor.
//
// What is here so far: the items, the order and its value binding, and the linked
// parameters. Painting and dragging come with the value controls.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "graphics/MColor.h"
#include "gui/MContent.h"
#include "gui/MControl.h"
#include "kernel/MList.h"

class MParameter;
class MValue;

// A permutation of 0 .. count - 1.
class MSequoll12 {
 public:
  // count entries (a negative count gives none) in their natural order.
  void SetCount(int count);
  int GetCount() const { return m_Order.GetCount(); }
  // The item shown at position.
  int GetAt(int position) const { return m_Order[position]; }
  // Takes order when it is a permutation of the current count; false (nothing changed)
  // otherwise.
  bool SetOrder(const MStaticList<int32_t>& order);
  // "i0,i1,...".
  MStringT<60> GetString() const;

 private:
  MStaticList<int32_t> m_Order;
};

class MSequoll12Editor : public MControl {
 public:
  struct Item {
    MContent m_Content;
    MColor m_Color;
  };
  // A editor below parent bound to value (borrowed, may be null).
  MSequoll12Editor(MControl& parent, const MStringT<60>& id, MValue* value);

  void AddItem(const MContent& content, MColor color);
  int GetItemCount() const { return m_Items.GetCount(); }
  const Item& GetItem(int index) const { return *m_Items[index]; }
  // Reads the order from the bound value's storage text; the natural order when there is
  // no value or its text is not a permutation of the order's count.
  void GetDataFromValue();
  MSequoll12& GetOrder() { return m_Order; }

  // One entry per item when linked, null for an item without a parameter (borrowed).
  MPointerList<MParameter> m_LinkedParameters;

 private:
  MValue* m_Value;
  MSequoll12 m_Order;
  MList<Item> m_Items;
};
