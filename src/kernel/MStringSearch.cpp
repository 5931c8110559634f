/*
 * Prepares a pattern and its jump table, then searches texts with them. Initialize must run before
 * Search, which picks the character type and folding that suit the text's storage and hands over
 * to SearchT.
 */
#include "kernel/MStringSearch.h"

void MStringSearch::Initialize(MStringT<60> pattern, char caseSensitive) {
  m_CaseSensitive = caseSensitive;
  pattern.RemoveDiacritics();
  if (!caseSensitive) pattern.LowerCase();
  m_Pattern.Clear();
  m_Length = pattern.GetLength();
  m_Pattern.Allocate(m_Length);
  for (int i = 0; i < m_Length; ++i) m_Pattern.m_Data[i] = static_cast<unsigned char>(pattern[i] & 0xFF);
  for (int& shift : m_Shift) shift = m_Length + 1;
  // Later positions overwrite earlier ones, so a repeated character keeps its smallest jump. For
  // "gain" the jumps are g 4, a 3, i 2, n 1 and 5 for the rest, which moves the window past the
  // character looked at.
  for (int i = 0; i < m_Length; ++i) m_Shift[m_Pattern.m_Data[i]] = m_Length - i;
}

namespace {
// Constant texts are ASCII: only case folding, no diacritics lookup.
struct ProcessorFoldByte {
  MChar operator()(MChar c) const { return c.GetLowerCase(); }
};
struct ProcessorIdentity {
  MChar operator()(MChar c) const { return c; }
};
}  // namespace

int MStringSearch::Search(const MStringT<60>& text, int start) const {
  if (const char* bytes = text.GetConstantText()) {
    auto* units = reinterpret_cast<const unsigned char*>(bytes);
    return m_CaseSensitive ? SearchT(units, text.GetLength(), start, ProcessorIdentity())
                           : SearchT(units, text.GetLength(), start, ProcessorFoldByte());
  }
  return m_CaseSensitive ? SearchT(text.GetUnits(), text.GetLength(), start, MChar::ProcessorRemoveDiacritics())
                         : SearchT(text.GetUnits(), text.GetLength(), start, MChar::ProcessorRemoveDiacriticsLowerCase());
}
