/*
 * Keeps a selected index in step with a bound value, whose entries serve as items until the
 * selector has items of its own. The value's ratio gives the index when reading; a pick writes the
 * index back before the change event goes out, so listeners find the value updated.
 */
#include "gui/MSelector.h"

#include "gui/MStdCursor.h"

#include <cmath>

#include "params/MValue.h"

MSelector::MSelector(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue, char)
    : MControl(parent, name), m_Value(value), m_OwnsValue(ownsValue != 0) {
  m_Selected = IndexOfValue();
}

MSelector::~MSelector() {
  if (m_OwnsValue) delete m_Value;
}

int MSelector::GetItemCount() const {
  if (!m_Items.empty()) return static_cast<int>(m_Items.size());
  return m_Value ? m_Value->GetAvailableValueCount() : 0;
}

MContent MSelector::GetItemContent(int index) const {
  if (!m_Items.empty()) return index >= 0 && index < static_cast<int>(m_Items.size()) ? m_Items[index] : MContent();
  return m_Value ? m_Value->GetAvailableValueContent(index) : MContent();
}

int MSelector::IndexOfValue() const {
  if (!m_Value) return m_Selected;
  const int count = GetItemCount();
  if (count <= 0) return -1;
  if (count == 1) return 0;
  // The ratio is spread over the gaps between items: of 5 items, 0.5 gives index 2. Rounding
  // absorbs small floating-point errors.
  return static_cast<int>(std::lround(m_Value->GetRatio() * (count - 1)));
}

void MSelector::SetSelected(int index) {
  const int count = GetItemCount();
  if (index < 0 || count <= 0) index = -1;
  else if (index > count - 1) index = count - 1;
  if (index == m_Selected) return;
  m_Selected = index;
  Invalidate();
}

void MSelector::PickItem(int index) {
  SetSelected(index);
  if (m_Selected >= 0 && m_Value) m_Value->SetAvailableValue(m_Selected);
  m_OnChange.ExecuteImmediately(MOnNotifyParams{nullptr, static_cast<MControl*>(this), m_Selected});
}

// Items added since construction change the count the ratio is spread over, so the index is worked
// out again.
void MSelector::InitializeControl() { m_Selected = IndexOfValue(); }

int MSelector::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  (void)position, (void)cursor;
  return MStdCursor::Link;
}
