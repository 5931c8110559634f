#pragma once
// Companions of the string type:
//   MStringList   a list of strings held in place (MListT kind 1, nothing inline): joins,
//                 the word-list similarity score and the natural sorts besides the list
//                 operations
//   MStringListList  a list of string lists (one word list per item)
//   MStringSet    interned zero-terminated 8-bit copies in fixed 8 KiB pages that never
//                 move while the set lives
// Splitting texts into lists lives with MStringT (MStringSplit.cpp).
//
// Threads: nothing here locks. A filled string set may be read from any thread.
#include <cstdint>

#include "kernel/MList.h"
#include "kernel/MString.h"

class MStringList : public MListT<MStringT<60>, 1, 0, 0> {
 public:
  using Type = MStringT<60>;

  MStringList() = default;
  MStringList(const MStringList& other) = default;
  MStringList& operator=(const MStringList& other) = default;
  // Releases every string and the storage.
  ~MStringList() = default;

  // All strings joined in list order, with nothing or with separator between neighbours.
  // An empty list gives the constant empty string, anything else a new private text.
  MStringT<60> GetString() const;
  MStringT<60> GetString(const MStringT<60>& separator) const;
  // A score >= 0 that grows as the two word lists grow alike: exact word matches (case
  // significant, diacritics ignored) covering either list score near 2147483647; otherwise
  // runs of words equal ignoring case weigh (128 * run)^2, other pairs their common prefix.
  int GetSimilarity_Words(const MStringList& other) const;

  // Stable sorts. SortAlphaNum orders by the natural order of the whole strings ("Item 2"
  // before "Item 10"); SortAlphaNumFileList puts every text without "/" before every text
  // with one and orders each side by the same natural order.
  void SortAlphaNum();
  void SortAlphaNumFileList();
};

using MStringListList = MStaticListC<MStringList, 0>;

class MStringSet {
 public:
  // The largest page: texts of kPageSize characters or more are refused. The first page
  // holds kFirstPageSize bytes and each later one twice the one before up to kPageSize (or
  // what the text that opens it needs), so the many small sets (a module's registry of a
  // few dozen identifiers) do not each keep most of a large page empty.
  static constexpr int kPageSize = 8192;
  static constexpr int kFirstPageSize = 512;

  MStringSet() = default;
  MStringSet(const MStringSet&) = delete;
  MStringSet& operator=(const MStringSet&) = delete;
  // Frees every page; every pointer Add returned becomes invalid.
  ~MStringSet();

  // A zero-terminated 8-bit copy of text, valid and unmoved while the set lives (a constant
  // text returns its own pointer). Characters from U+0100 up are stored as the low byte of
  // their base letter. Throws MException "MStringSet failure" for 8192 characters or more.
  const char* Add(const MStringT<60>& text);
  // As Add(head + separator + tail), without making that text first: separator is 8-bit
  // text copied as it is. An empty head or tail leaves separator out too, and a constant
  // text alone then returns its own pointer, as Add does. Throws as Add.
  const char* AddJoined(const MStringT<60>& head, const char* separator, const MStringT<60>& tail);

  int GetPageCount() const { return m_PageCount; }

 private:
  // Room for length characters and the terminating zero (written) on the last page, or
  // on a new one.
  char* Room(int length);

  char** m_Pages = nullptr;
  int32_t m_Capacity = 0;
  int32_t m_PageCount = 0;
  int32_t m_Used = 0;
  int32_t m_LastPageSize = 0;  // the missing first page counts as full
};
