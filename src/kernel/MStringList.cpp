/*
 * Joins, compares and sorts lists of strings, and keeps zero-terminated 8-bit copies of texts in
 * pages that stay where they are. The joins append to their result through a builder, and the
 * sorts hand a comparison function to the list's merge sort. In the set, Add and AddJoined first
 * reserve space with Room and then fill it with StoreView. Room hands out space from the last page
 * alone, so pointers given out earlier keep their place when a page is added.
 */
#include "kernel/MStringList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/MException.h"
#include "kernel/MStringFormatter.h"

namespace {
void AppendText(MStringBuilder& builder, const MStringT<60>& text) {
  MTextView view = text.GetView();
  for (int i = 0; i < view.m_Length; ++i) builder.Append(view[i]);
}

bool EqualIgnoringDiacritics(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStringsCS(a, 0, b, 0, 2147483647) == 0;
}
bool EqualIgnoringCase(const MStringT<60>& a, const MStringT<60>& b) {
  return a.GetLength() == b.GetLength() && MStringT<60>::CompareStrings(a, 0, b, 0, 2147483647) == 0;
}
// Counts equal leading characters: "volume" and "volt" give 3.
int CommonPrefix(const MStringT<60>& a, const MStringT<60>& b) {
  const int shorter = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
  int i = 0;
  while (i < shorter && a[i] == b[i]) ++i;
  return i;
}

int CompareAlphaNum(const MStringT<60>& a, const MStringT<60>& b) { return MStringT<60>::CompareStringsAlphaNum(a, b); }

bool HasSlash(const MStringT<60>& text) {
  MTextView view = text.GetView();
  for (int i = 0; i < view.m_Length; ++i)
    if (view[i] == '/') return true;
  return false;
}

// The slash test decides first, so "z" comes before "a/b"; natural order only settles texts on the
// same side.
int CompareFileListEntries(const MStringT<60>& a, const MStringT<60>& b) {
  const bool inFolderA = HasSlash(a), inFolderB = HasSlash(b);
  if (inFolderA != inFolderB) return inFolderA ? 1 : -1;
  return MStringT<60>::CompareStringsAlphaNum(a, b);
}
}  // namespace

void MStringList::SortAlphaNum() { MergeSort(CompareAlphaNum); }

void MStringList::SortAlphaNumFileList() { MergeSort(CompareFileListEntries); }

MStringT<60> MStringList::GetString() const {
  MStringT<60> result;
  if (GetCount() == 0) return result;
  {
    MStringBuilder builder(&result);
    for (int i = 0; i < GetCount(); ++i) AppendText(builder, (*this)[i]);
  }
  // A result still in constant mode is made private here, so that only an empty list gives the
  // constant empty string.
  if (result.GetStorageMode() == MStringT<60>::kConstant) result.PrepareToModifyAndResize(0);
  return result;
}

MStringT<60> MStringList::GetString(const MStringT<60>& separator) const {
  MStringT<60> result;
  if (GetCount() == 0) return result;
  {
    MStringBuilder builder(&result);
    for (int i = 0; i < GetCount(); ++i) {
      if (i > 0) AppendText(builder, separator);
      AppendText(builder, (*this)[i]);
    }
  }
  if (result.GetStorageMode() == MStringT<60>::kConstant) result.PrepareToModifyAndResize(0);
  return result;
}

// Counts words of this list found anywhere in other. One word of other can serve several words
// here, so matched can exceed m, which is why the differences below are taken as absolute values.
int MStringList::GetSimilarity_Words(const MStringList& other) const {
  const int n = GetCount(), m = other.GetCount();
  int matched = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m; ++j) {
      if (EqualIgnoringDiacritics((*this)[i], other[j])) {
        ++matched;
        break;
      }
    }
  }
  // The larger count of unmatched words lowers the score: "low", "pass" against "low", "pass",
  // "filter" gives matched 2, dm 1, dn 0 and 2147483646. An empty list on either side also ends
  // here.
  if (matched >= n || matched >= m) {
    const int dm = m - matched < 0 ? matched - m : m - matched;
    const int dn = n - matched < 0 ? matched - n : n - matched;
    return 2147483647 - (dm > dn ? dm : dn);
  }
  // Wraps as the 32-bit sum it is.
  uint32_t sum = 0;
  // Only j skips a run; i moves on by one, so the tail of a run scores again. "Low", "Pass"
  // against "low", "pass" gives 256 * 256 for the pair, then 128 * 128 for "Pass" alone, 81920 in
  // all.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < m;) {
      if (EqualIgnoringCase((*this)[i], other[j])) {
        int run = 1;
        while (i + run < n && j + run < m && EqualIgnoringCase((*this)[i + run], other[j + run])) ++run;
        const uint32_t weight = 128u * static_cast<uint32_t>(run);
        sum += weight * weight;
        j += run;
      } else {
        sum += static_cast<uint32_t>(CommonPrefix((*this)[i], other[j]));
        ++j;
      }
    }
  }
  return static_cast<int>(sum);
}

// ---- MStringSet -----------------------------------------------------------------------------

MStringSet::~MStringSet() {
  for (int i = 0; i < m_PageCount; ++i) std::free(m_Pages[i]);
  std::free(m_Pages);
}

// With no page yet, m_Used and m_LastPageSize are both 0, so even an empty text opens the first
// page. A text of 511 characters and its zero fill that page of 512 exactly.
char* MStringSet::Room(int length) {
  if (length >= kPageSize) throw MException("", "MStringSet failure", 0);
  if (m_Used + length + 1 > m_LastPageSize) {
    if (m_PageCount == m_Capacity) {
      int capacity = 1;
      while (capacity <= m_PageCount) capacity <<= 1;
      char** pages = static_cast<char**>(std::realloc(m_Pages, sizeof(char*) * static_cast<size_t>(capacity)));
      if (!pages) throw MException("", "Out of memory.", 0);
      // The table is replaced only after realloc succeeded; on failure the old one stays owned and
      // the destructor still frees it. Moving the table does not move the pages.
      m_Pages = pages;
      m_Capacity = capacity;
    }
    // A first text of 3000 characters opens a page of 3001 bytes, and the next page then has at
    // least 6002. What was left of the previous page is not used again.
    const int size = std::max(length + 1, m_PageCount == 0 ? kFirstPageSize : std::min(kPageSize, 2 * m_LastPageSize));
    char* page = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!page) throw MException("", "Out of memory.", 0);
    m_Pages[m_PageCount++] = page;
    m_LastPageSize = size;
    m_Used = 0;
  }
  char* copy = m_Pages[m_PageCount - 1] + m_Used;
  copy[length] = 0;
  m_Used += length + 1;
  return copy;
}

namespace {
// The 8-bit form of view at target, as the set keeps texts.
void StoreView(char* target, const MTextView& view) {
  if (view.m_Bytes) {
    std::memcpy(target, view.m_Bytes, static_cast<size_t>(view.m_Length));
    return;
  }
  // A text that is not constant has its units in memory; reading them straight keeps the
  // copy of a registry's thousands of identifiers a plain loop.
  for (int i = 0; i < view.m_Length; ++i) {
    const unsigned short unit = view.m_Units[i];
    // Units below 256 are stored unchanged, accents included; only larger ones go through the
    // diacritics lookup.
    target[i] = static_cast<char>((unit < 256 ? unit : static_cast<unsigned short>(MChar(unit).GetWithoutDiacritics())) & 0xFF);
  }
}
}  // namespace

const char* MStringSet::Add(const MStringT<60>& text) {
  if (const char* constant = text.GetConstantText()) return constant;
  const MTextView view = text.GetView();
  char* copy = Room(view.m_Length);
  StoreView(copy, view);
  return copy;
}

const char* MStringSet::AddJoined(const MStringT<60>& head, const char* separator, const MStringT<60>& tail) {
  if (head.IsEmpty()) return Add(tail);
  if (tail.IsEmpty()) return Add(head);
  const MTextView first = head.GetView();
  const MTextView last = tail.GetView();
  const int between = static_cast<int>(std::strlen(separator));
  // For "bus", "/" and "gain" this reserves 8 characters: the separator lands at offset 3 and the
  // tail at 4. Room has already written the final zero.
  char* copy = Room(first.m_Length + between + last.m_Length);
  StoreView(copy, first);
  std::memcpy(copy + first.m_Length, separator, static_cast<size_t>(between));
  StoreView(copy + first.m_Length + between, last);
  return copy;
}
