#pragma once
// MSelector: shows the entries of a value with available values (a list) as items, one of
// which is selected; the selection is the value's entry. A pick of the user writes the
// value and is announced through the change event with the index as the record's data.
// Items may be arranged in rows of a given count.
//
// What is here so far: the binding, the selection, the arrangement numbers and the
// announcement. Drawing and mouse handling come with the widget's painting.
//
// Threads: [main-thread] throughout.
#include <vector>

#include "gui/MControl.h"

class MValue;

class MSelector : public MControl {
 public:
  // A selector below parent over value (borrowed, or owned with ownsValue); the selection
  // starts at the value's entry.
  MSelector(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue, char);
  ~MSelector() override;

  MValue* GetValue() const { return m_Value; }
  // Appends an item of its own showing content; once it has own items, they are the
  // selector's items in place of the value's entries.
  void AddItem(const MContent& content) { m_Items.push_back(content); }
  int GetItemCount() const;
  MContent GetItemContent(int index) const;
  // The selected item, -1 when none.
  int GetSelected() const { return m_Selected; }
  // [main-thread] Selects index (-1: none; others held within the items); nothing is
  // announced.
  void SetSelected(int index);
  // [main-thread] What the user's pick does: selects index, writes it into the value (an
  // item at all), then the change event at once with the selection as data.
  void PickItem(int index);
  // Reads the selection from the value.
  void InitializeControl() override;
  // Every item can be picked: the link pointer everywhere on the selector.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;

  // Set: the items are arranged in rows of m_ItemsPerRow.
  bool m_Rows = false;
  int m_ItemsPerRow = 0;
  // The style's band colour: how strongly it is tinted and its alpha (0 transparent);
  // negative: the style's value-button metrics.
  int16_t m_ColorizeAmount = -1;
  int16_t m_Alpha = -1;

 private:
  int IndexOfValue() const;

  MValue* m_Value;
  bool m_OwnsValue;
  std::vector<MContent> m_Items;
  int m_Selected = -1;
};
