// Trimming, filtering, splitting, word extraction and shortening of MStringT<60>.
#include <cstdlib>
#include <type_traits>

#include "kernel/MList.h"
#include "kernel/MString.h"
#include "kernel/MStringList.h"

namespace {
// Only ASCII letters count, so an accented letter separates words in ExtractWords.
bool IsLetter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
bool IsWordCharacter(unsigned c) { return IsLetter(c) || IsDigit(c); }

template <class T>
unsigned CodeOf(T c) {
  // Going through the unsigned type keeps a char above 127 from turning into a huge value: byte
  // 0xE9 gives 233 even where char is signed.
  if constexpr (sizeof(T) == 1) return static_cast<unsigned char>(c);
  else return static_cast<unsigned short>(c);
}

// The pieces of a split go to a text list as texts and to an integer list as numbers.
void AppendPiece(MStringList& list, const MStringT<60>& text, int start, int count) {
  list.Add(text.GetSubString(start, count));
}
// Taken for lists whose elements are numbers; each piece is read as a decimal integer and
// converted to the element type.
template <class L>
  requires std::is_arithmetic_v<typename L::Element>
void AppendPiece(L& list, const MStringT<60>& text, int start, int count) {
  list.Add(static_cast<typename L::Element>(text.GetSubString(start, count).GetInt32(10, nullptr)));
}
}  // namespace

template <int N>
template <class C>
void MStringT<N>::CutOffFromBeginningT(C& classificator) {
  // The text is made writable at its present length before its units are fetched. Leading
  // characters are counted first and removed with a single Delete.
  PrepareToModifyAndResize(m_Length);
  const MChar* units = GetWritableUnits();
  int first = 0;
  while (first < m_Length && classificator.Takes(units[first])) ++first;
  if (first > 0) Delete(0, first);
}

template <int N>
template <class C>
void MStringT<N>::CutOffFromEndT(C& classificator) {
  PrepareToModifyAndResize(m_Length);
  MChar* units = GetWritableUnits();
  int end = m_Length;
  while (end > 0 && classificator.Takes(units[end - 1])) --end;
  if (end < m_Length) {
    // Shortening needs only a new terminator and length, as the characters that stay do not move.
    units[end] = 0;
    m_Length = end;
  }
}

template <int N>
template <class C>
void MStringT<N>::CutOffInsideT(C& classificator) {
  PrepareToModifyAndResize(m_Length);
  MChar* units = GetWritableUnits();
  // Compacts in place: kept never passes i, so no unit is overwritten before it has been read.
  // Without its spaces "a b c" becomes "abc" with kept at 3.
  int kept = 0;
  for (int i = 0; i < m_Length; ++i)
    if (!classificator.Takes(units[i])) units[kept++] = units[i];
  units[kept] = 0;
  m_Length = kept;
}

// Appends to list without clearing it. Splitting "a,,b," at commas adds "a", the empty value and
// "b"; "," alone adds one empty value, and an empty text adds nothing.
template <int N>
template <class C, class L, class V>
void MStringT<N>::SplitT(C& separators, L& list, const V& emptyValue) const {
  const int length = m_Length;
  if (length == 0) return;
  // AppendPiece takes an MStringT<60>, whatever N this text has.
  const MStringT<60> text(*this);
  int i = 0;
  for (;;) {
    // A separator found where a piece should start closes an empty piece.
    while (i < length && separators.Takes(text[i])) {
      list.Add(emptyValue);
      ++i;
    }
    if (i >= length) return;
    int j = i;
    while (j < length && !separators.Takes(text[j])) ++j;
    AppendPiece(list, text, i, j - i);
    if (j >= length) return;
    i = j + 1;
    if (i >= length) return;  // the empty piece after a final separator is left out
  }
}

template <int N>
void MStringT<N>::Split(MChar separator, MStringList& list) const {
  typename CutOffClassificators::SpecificCharacter separators{separator};
  SplitT(separators, list, MStringT<60>());
}

// Collects runs of ASCII letters and digits. With joinNumbers, "Osc 1 Level 2" gives "Osc 1" and
// "Level 2"; without it, the four words come singly.
template <class T>
void MExtractWords_(MStringList& list, T* characters, int length, char joinNumbers) {
  // The words are assembled here; a word is never longer than the text.
  MChar stackArea[256];
  // Up to 256 characters use the stack; a longer text needs a heap buffer, which has to be freed
  // on both the normal and the throwing way out.
  MChar* word = length <= 256 ? stackArea : static_cast<MChar*>(std::malloc(sizeof(MChar) * static_cast<size_t>(length)));
  if (!word) throw MException("", "Out of memory.", 0);
  try {
    int p = 0;
    while (p < length) {
      while (p < length && !IsWordCharacter(CodeOf(characters[p]))) ++p;
      int wordLength = 0;
      while (p < length && IsWordCharacter(CodeOf(characters[p]))) word[wordLength++] = MChar(CodeOf(characters[p++]));
      if (joinNumbers) {
        for (;;) {
          // Looks ahead with q and d while p stays put, since what follows may turn out to be the
          // next word.
          int q = p;
          while (q < length && !IsWordCharacter(CodeOf(characters[q]))) ++q;
          if (q >= length) {
            p = q;
            break;
          }
          if (IsLetter(CodeOf(characters[q]))) {
            p = q;
            break;
          }
          int d = q;
          while (d < length && IsDigit(CodeOf(characters[d]))) ++d;
          // Digits that run into a letter start a word of their own: "Filter 2b" gives "Filter"
          // and "2b". Setting p to q lets the outer loop read it from its first digit.
          if (d < length && IsLetter(CodeOf(characters[d]))) {
            p = q;
            break;
          }
          // A number standing alone belongs to the word before it. The space and the
          // digits replace at least as many separators and digits of the text.
          word[wordLength++] = MChar(' ');
          for (int k = q; k < d; ++k) word[wordLength++] = MChar(CodeOf(characters[k]));
          p = d;
        }
      }
      MStringT<60> text;
      text.SetUnits(word, wordLength);
      list.Add(text);
    }
  } catch (...) {
    if (word != stackArea) std::free(word);
    throw;
  }
  if (word != stackArea) std::free(word);
}

template <int N>
void MStringT<N>::ExtractWords(MStringList& list, char joinNumbers) const {
  // Constant texts hold 8-bit characters and the others MChar units, so each storage form gets its
  // own instance.
  if (m_Mode == kConstant) MExtractWords_<const char>(list, m_Constant, m_Length, joinNumbers);
  else MExtractWords_<const MChar>(list, GetUnitPointer(), m_Length, joinNumbers);
}

// Tries ever harsher ways until the text fits maximum: unchanged, joined without white space,
// words cut to a common length, and last the initials. "low pass filter" becomes "LowPassFilter"
// for 13, "LowPasFil" for 10 and "LP" for 2.
template <int N>
MStringT<60> MStringT<N>::GetSmartShortened(int maximum) const {
  if (maximum < 0) maximum = 0;
  if (m_Length <= maximum) return MStringT<60>(*this);
  MStringList pieces;
  typename CutOffClassificators::Whitespace whitespace;
  // Runs of white space produce empty pieces here; they add nothing to the total or to the joined
  // text.
  SplitT(whitespace, pieces, MStringT<60>());
  int total = 0, longest = 0;
  for (int i = 0; i < pieces.GetCount(); ++i) {
    MStringT<60>& piece = pieces[i];
    if (piece.GetLength() > 0 && piece[0] >= 'a' && piece[0] <= 'z') {
      MStringT<60> capital;
      // Subtracting 32 turns ASCII a to z into capitals, which keep the word starts visible once
      // the spaces are gone.
      capital.AppendCharacters(MChar(piece[0] - 32), 1);
      piece.Replace(0, 1, capital);
    }
    total += piece.GetLength();
    if (piece.GetLength() > longest) longest = piece.GetLength();
  }
  if (total <= maximum) return pieces.GetString();
  if (longest >= 2) {
    // Starts one below the longest piece, because a cap of that full length would give the total
    // that was already too long. Going down, the first cap that fits keeps the most text. For
    // "Low", "Pass", "Filter" and 10, caps 5, 4 and 3 give 12, 11 and 9.
    for (int cap = longest - 1; cap >= 1; --cap) {
      int sum = 0;
      for (int i = 0; i < pieces.GetCount(); ++i) sum += pieces[i].GetLength() < cap ? pieces[i].GetLength() : cap;
      if (sum <= maximum) {
        MStringList cut;
        for (int i = 0; i < pieces.GetCount(); ++i) cut.Add(pieces[i].GetSubString(0, cap));
        return cut.GetString();
      }
    }
  }
  // Reached when even one character per piece is too much, so the joined initials are cut as well;
  // a maximum of 0 gives an empty text.
  MStringList initials;
  for (int i = 0; i < pieces.GetCount(); ++i) initials.Add(pieces[i].GetSubString(0, 1));
  return initials.GetString().GetSubString(0, maximum);
}

// ---- The instances that exist ---------------------------------------------------------------

using MString60 = MStringT<60>;
using Classes = MString60::CutOffClassificators;
// The template bodies are defined in this source file, so other sources can link only against the
// instances listed here. A new classificator or list type needs its own line.
template void MString60::CutOffFromBeginningT<Classes::Whitespace>(Classes::Whitespace&);
template void MString60::CutOffFromBeginningT<Classes::WhitespaceAndNumber>(Classes::WhitespaceAndNumber&);
template void MString60::CutOffFromEndT<Classes::Whitespace>(Classes::Whitespace&);
template void MString60::CutOffFromEndT<Classes::WhitespaceAndNumber>(Classes::WhitespaceAndNumber&);
template void MString60::CutOffInsideT<Classes::Whitespace>(Classes::Whitespace&);
template void MString60::CutOffInsideT<Classes::AllExceptAlpha>(Classes::AllExceptAlpha&);
template void MString60::CutOffInsideT<Classes::BadCharacter>(Classes::BadCharacter&);
template void MString60::CutOffInsideT<Classes::Filter>(Classes::Filter&);
template void MString60::SplitT<Classes::SpecificCharacter, MStringList, MString60>(Classes::SpecificCharacter&, MStringList&,
                                                                                    const MString60&) const;
// This instance uses the numeric AppendPiece, and its empty value is an int chosen by the caller.
template void MString60::SplitT<Classes::SpecificCharacter, MStaticList<int, 32>, int>(Classes::SpecificCharacter&,
                                                                                       MStaticList<int, 32>&, const int&) const;
template void MString60::SplitT<Classes::Whitespace, MStringList, MString60>(Classes::Whitespace&, MStringList&,
                                                                             const MString60&) const;
template void MString60::Split(MChar, MStringList&) const;
template void MString60::ExtractWords(MStringList&, char) const;
template MString60 MString60::GetSmartShortened(int) const;
template void MExtractWords_<const char>(MStringList&, const char*, int, char);
template void MExtractWords_<const MChar>(MStringList&, const MChar*, int, char);
