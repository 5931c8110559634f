#pragma once
// MKeywordFilter: whether a text matches a search a user typed. "|" separates alternatives,
// "&" the terms of one alternative; a text passes when every term of some alternative
// occurs in it as a substring, ignoring case and accents. Every other character, blanks
// included, belongs to a term; there is no quoting and no negation. An empty filter passes
// everything. (The preset browser turns the blanks of its search field into "&" first.)
//
// MXmlItem::GetSubItemCountRecursiveSearch (declared with the tree) counts the items of a
// tree that pass a filter.
//
// Threads: Initialize changes the filter and must not overlap its use; a built filter may
// be tested from several threads at once.
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "kernel/MStringSearch.h"

class MKeywordFilter {
 public:
  // One alternative: its terms, each prepared once for repeated searching.
  class Item {
   public:
    Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    MList<MStringSearch> m_Terms;  // owned
  };

  MKeywordFilter() = default;
  MKeywordFilter(const MKeywordFilter&) = delete;
  MKeywordFilter& operator=(const MKeywordFilter&) = delete;

  // [main-thread] Replaces the filter by the one text describes. Empty pieces between
  // "|" add nothing; an empty term (from "&&" or a leading "&") matches every text.
  void Initialize(const MStringT<60>& text);
  // [any-thread] True when text passes.
  bool Is(const MStringT<60>& text) const;
  // Deletes the alternatives: everything passes again.
  void Clear() { m_Items.Clear(); }
  int GetAlternativeCount() const { return m_Items.GetCount(); }

 private:
  MList<Item> m_Items;  // owned, in the order of the search text
};
