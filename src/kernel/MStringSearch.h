#pragma once
// MStringSearch: a pattern prepared once and searched for in many texts (list filters,
// finding host parameters by name) without allocating. Ignores diacritics, and case unless
// prepared case-sensitive. Quick search: the character after a failed window decides the
// jump.
//
// The prepared pattern keeps one 8-bit unit per character (its low 8 bits) and the shift
// table has 256 entries indexed by low 8 bits. A pattern character above 255 is thus kept
// as its low byte and matches the text character of that code; text characters above 255
// never match a pattern unit, but still give a safe jump (shifts never skip a match of
// the 8-bit pattern).
#include "io/MBuffer.h"
#include "kernel/MString.h"

class MStringSearch {
 public:
  MStringSearch() = default;
  ~MStringSearch() { m_Pattern.Clear(); }
  MStringSearch(const MStringSearch&) = delete;
  MStringSearch& operator=(const MStringSearch&) = delete;

  // [main-thread] Prepares a pattern: diacritics removed, lower-cased unless caseSensitive.
  void Initialize(MStringT<60> pattern, char caseSensitive);

  // [any-thread] The first match at or after start (a negative start counts as 0), or -1.
  // An empty pattern matches at start while start is within the text.
  int Search(const MStringT<60>& text, int start) const;

  // The search over UTF-16 characters, each passed through processor first.
  template <class C, class P>
  int SearchT(const C* characters, int length, int start, const P& processor) const;

  int GetPatternLength() const { return m_Length; }

 private:
  char m_CaseSensitive = 0;
  MBuffer m_Pattern;
  int m_Length = 0;
  int m_Shift[256] = {};
};

template <class C, class P>
int MStringSearch::SearchT(const C* characters, int length, int start, const P& processor) const {
  const int m = m_Length;
  if (start < 0) start = 0;
  if (length - m < start) return -1;
  if (m == 0) return start;
  const unsigned char* pattern = m_Pattern.m_Data;
  while (start <= length - m) {
    int k = 0;
    while (k < m && processor(MChar(characters[start + k])) == pattern[k]) ++k;
    if (k == m) return start;
    // At the end of the text the character after the window is the terminator.
    MChar next = start + m < length ? processor(MChar(characters[start + m])) : MChar(0);
    start += m_Shift[next & 0xFF];
  }
  return -1;
}
