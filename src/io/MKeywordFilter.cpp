/*
 * Splits a search text into alternatives of prepared terms, and tests texts against them until one
 * alternative has all its terms found. The tree count at the end walks an item's descendants and
 * applies such a filter to two of their attributes joined.
 */
#include "io/MKeywordFilter.h"

#include "io/MXmlItem.h"
#include "kernel/MStringList.h"

void MKeywordFilter::Initialize(const MStringT<60>& text) {
  m_Items.Clear();
  MStringList alternatives;
  text.Split('|', alternatives);
  for (int i = 0; i < alternatives.GetCount(); ++i) {
    MStringList terms;
    alternatives[i].Split('&', terms);
    // An alternative without terms would pass every text in Is, because all starts true.
    if (terms.GetCount() == 0) continue;
    Item* item = m_Items.Add(new Item);
    for (int t = 0; t < terms.GetCount(); ++t) item->m_Terms.Add(new MStringSearch)->Initialize(terms[t], 0);
  }
}

bool MKeywordFilter::Is(const MStringT<60>& text) const {
  if (m_Items.GetCount() == 0) return true;
  for (int i = 0; i < m_Items.GetCount(); ++i) {
    const Item& item = *m_Items[i];
    bool all = true;
    for (int t = 0; t < item.m_Terms.GetCount() && all; ++t) all = item.m_Terms[t]->Search(text, 0) >= 0;
    if (all) return true;
  }
  return false;
}

int MXmlItem::GetSubItemCountRecursiveSearch(const MStringT<60>& name, const MStringT<60>& attribute1,
                                             const MStringT<60>& attribute2, MKeywordFilter& filter) const {
  int count = 0;
  const MStringAndHashT<24> key1(attribute1), key2(attribute2);
  // An explicit stack keeps deep trees off the call stack.
  const MXmlItem* item = GetFirstSubItem();
  while (item) {
    if (NamesEqual(item->m_Name, name)) {
      MStringT<60> text = item->GetAttribute(key1, MStringT<60>());
      // The blank keeps a term such as "bc" from matching across "ab" and "cd".
      text << " ";
      text << item->GetAttribute(key2, MStringT<60>());
      if (filter.Is(text)) ++count;
    }
    // Pre-order walk below this item without recursion.
    if (item->GetFirstSubItem()) {
      item = item->GetFirstSubItem();
      continue;
    }
    while (item && item != this && !item->m_Next) item = item->m_Parent;
    // Climbing back to this item ends the walk, so its own siblings are never visited.
    if (!item || item == this) break;
    item = item->m_Next;
  }
  return count;
}
