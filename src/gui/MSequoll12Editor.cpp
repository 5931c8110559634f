/*
 * Keeps an order of the indices 0 to n - 1 and converts it to and from comma-separated text. The
 * editor first resets to ascending order, then parses the value's text and applies it only as a
 * whole.
 */
#include "gui/MSequoll12Editor.h"

#include "params/MValue.h"

void MSequoll12::SetCount(int count) {
  m_Order.Clear();
  for (int i = 0; i < count; ++i) m_Order.Add(i);
}

bool MSequoll12::SetOrder(const MStaticList<int32_t>& order) {
  const int n = GetCount();
  if (order.GetCount() != n) return false;
  MStaticList<int32_t> seen;
  // One mark per index exposes duplicates; with n distinct indices in range, none can be absent.
  // For n = 3, "2,0,1" passes and "2,0,0" fails.
  seen.AddMultiple(n, 0);
  for (int i = 0; i < n; ++i) {
    const int k = order[i];
    if (k < 0 || k >= n || seen[k]) return false;
    seen[k] = 1;
  }
  // Copied only after the full check, so a rejected order changes nothing.
  for (int i = 0; i < n; ++i) m_Order[i] = order[i];
  return true;
}

MStringT<60> MSequoll12::GetString() const {
  MStringT<60> text;
  for (int i = 0; i < GetCount(); ++i) {
    if (i > 0) text << MStringT<60>(",");
    MStringT<60> number;
    number.InitializeInt(m_Order[i], 10, 0, MChar(' '));
    text << number;
  }
  return text;
}

MSequoll12Editor::MSequoll12Editor(MControl& parent, const MStringT<60>& id, MValue* value)
    : MControl(parent, id), m_Value(value) {}

void MSequoll12Editor::AddItem(const MContent& content, MColor color) { m_Items.Add(new Item{content, color}); }

void MSequoll12Editor::GetDataFromValue() {
  const int n = m_Order.GetCount();
  m_Order.SetCount(n);
  if (!m_Value) return;
  const MStringT<60> text = m_Value->GetString();
  MStaticList<int32_t> order;
  int i = 0;
  while (i < text.GetLength()) {
    int consumed = 0;
    const MStringT<60> rest = text.GetSubString(i, 2147483647);
    const int k = rest.GetInt32(10, &consumed);
    // Unreadable text ends the parse here, leaving the ascending order.
    if (consumed <= 0) return;
    order.Add(k);
    i += consumed;
    if (i < text.GetLength() && text[i] != ',') return;
    ++i;
  }
  m_Order.SetOrder(order);
}
