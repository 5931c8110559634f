#pragma once
// MStringT<N>: the one string type of the system, a text of UTF-16 code units (MChar)
// with a length, held in one of three ways:
//   mode 0, constant: a pointer to zero-terminated 8-bit text the string does not own
//           (literals, static tables); each byte b is the character b. Never copied.
//   mode 1, inline:   up to N-1 units and a zero unit inside the object.
//   mode 2, heap:     a shared, reference-counted block, copied only when a holder
//                     changes it (copy-on-write).
// N is the inline capacity in units, terminator included. The system uses 60 (general
// texts), 24 (names) and 4 (texts passed to parameter set-up, nearly always literals).
//
// Threads: one string object is used by one thread at a time. Heap blocks may be shared
// by strings on different threads: counts change with atomic instructions and a shared
// block is never written, so texts are handed between threads by copying the string.
//
// Positions and lengths are signed 32-bit counts of code units; searches return -1 when
// nothing is found. Case folding is ASCII only (A-Z onto a-z). Comparisons ignore
// diacritics through the table of MChar.
#include <cstdint>
#include <cstring>

#include "io/MBuffer.h"
#include "kernel/MChar.h"

template <int N>
class MStringT;
class MVariant;
class MStringFormatter;
class MStringScanner;
class MStringList;

// A read-only window on the characters of a string in either width: the bytes of a
// constant text, or UTF-16 units. Borrowed: valid while the string exists unchanged.
struct MTextView {
  const char* m_Bytes;
  const MChar* m_Units;
  int m_Length;

  MChar operator[](int i) const {
    return m_Bytes ? MChar(static_cast<unsigned char>(m_Bytes[i])) : m_Units[i];
  }
};

// Heap blocks of all capacities, shared by the template instances.
namespace MStringBlock {
// Bytes of a block with room for n characters: the smallest power of two not below
// 2n + 10 (8 bytes of size and count, n units, a terminator).
int SizeFor(int n);
// A new block with room for n units, count 1. Throws MException "Out of memory.".
MChar* Allocate(int n);
// The sole owner grows its block to room for n units (never shrinks); may move it.
MChar* Reallocate(MChar* units, int n);
// [any-thread, lock-free]
void Retain(MChar* units);
// [any-thread, lock-free] The holder whose decrement reaches 0 frees the block.
void Release(MChar* units);
int GetSize(const MChar* units);
int GetCount(const MChar* units);
}  // namespace MStringBlock

// Search and similarity on raw texts; the MStringT members below are thin wrappers.
namespace MStringText {
// First match at or after start (negative starts count as 0), or -1.
int SearchForward(MTextView text, MTextView needle, int start, bool foldCase);
// Last match that begins at or before start (clamped to the last possible position), or -1.
int SearchBackward(MTextView text, MTextView needle, int start, bool foldCase);
int MaxSubString(MTextView text, int start, MTextView other, int count);
int Similarity(MTextView self, MTextView other);
}  // namespace MStringText

// Normalisation of one character for comparisons: a byte is its code, characters from
// 192 up lose their diacritics, and A-Z fold when case is ignored.
inline unsigned MStringCompareCode(char c) {
  unsigned code = static_cast<unsigned char>(c);
  return code < 192 ? code : static_cast<unsigned>(MChar(static_cast<unsigned short>(code)).GetWithoutDiacritics());
}
inline unsigned MStringCompareCode(MChar c) { return c.GetWithoutDiacritics(); }
inline unsigned MStringFoldCode(unsigned code) { return (code >= 'A' && code <= 'Z') ? code + 32 : code; }

// How many leading units of two texts of one unit type, at most limit, are identical and
// not zero, counted in whole blocks of 8 bytes (the rest is left to the caller's loop).
template <class C>
inline int MStringEqualLeadingUnits(const C* a, const C* b, int limit) {
  constexpr int kPerBlock = 8 / sizeof(C);
  constexpr uint64_t kLow = sizeof(C) == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
  constexpr uint64_t kHigh = kLow << (8 * sizeof(C) - 1);
  int i = 0;
  while (i + kPerBlock <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y || ((x - kLow) & ~x & kHigh) != 0) break;
    i += kPerBlock;
  }
  return i;
}

// The case-folding one-at-a-time hash of names, over 16-bit characters (a byte b is the
// character b), so a literal and the same name in UTF-16 hash alike. Unsigned arithmetic
// wraps by definition; the empty name gives 0.
template <class C>
constexpr uint32_t MStringHashCharacters(const C* text, int length) {
  uint32_t h = 0;
  for (int i = 0; i < length; ++i) {
    uint32_t c;
    if constexpr (sizeof(C) == 1) c = static_cast<unsigned char>(text[i]);
    else c = static_cast<unsigned short>(text[i]);
    if (c >= 'A' && c <= 'Z') c += 32;
    h += c;
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

// MStringHashCharacters that also tells whether every unit lies in 1..191: two such texts
// compare equal (case and diacritics ignored) only when their hashes are equal, since the
// comparison then folds exactly the A-Z the hash folds and stops at no zero inside.
template <class C>
inline uint32_t MStringHashCharactersPlain(const C* text, int length, bool& plain) {
  uint32_t h = 0;
  uint32_t outside = 0;
  for (int i = 0; i < length; ++i) {
    uint32_t c;
    if constexpr (sizeof(C) == 1) c = static_cast<unsigned char>(text[i]);
    else c = static_cast<unsigned short>(text[i]);
    outside |= static_cast<uint32_t>(c - 1u >= 191u);
    if (c >= 'A' && c <= 'Z') c += 32;
    h += c;
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  plain = outside == 0;
  return h;
}

template <int N>
class MStringT {
  static_assert(N >= 4 && N * 2 >= static_cast<int>(sizeof(void*)), "inline room holds at least a pointer");

 public:
  enum StorageMode : int { kConstant = 0, kInline = 1, kHeap = 2 };
  // One empty text per capacity: empty strings cost nothing to make, copy or destroy.
  static constexpr char EmptyStaticString[1] = "";

  // A formatter over a copy of format (defined in kernel/MStringFormatter.h).
  static MStringFormatter Format(const MStringT<60>& format);
  // A scanner of text over a copy of format (defined in kernel/MStringScanner.h).
  static MStringScanner Scan(const MStringT<60>& format, const MStringT<60>& text);

  // ---- Storage -------------------------------------------------------------------------

  // The empty string (constant mode).
  MStringT() { InitializeEmptyString(); }
  MStringT(const MStringT& other) { Attach(other); }
  template <int M>
  MStringT(const MStringT<M>& other) { Attach(other); }
  // Refers to the text without copying: only for literals and static tables that outlive
  // every copy. A text built at run time goes through the char* or SetText8 forms.
  MStringT(const char* text) { SetConstant(text); }
  // Copies the bytes, widened to units.
  MStringT(char* text) { SetCopy8(text, text ? static_cast<int>(std::strlen(text)) : 0); }
  ~MStringT() { ReleaseBlock(); }

  // Copies another string: a constant text by pointer, a text shorter than N inline, a
  // longer heap text by sharing its block; only an inline text too long for this capacity
  // allocates. Overwrites this string without releasing it (construction, or after Release).
  template <int M>
  void Attach(const MStringT<M>& source);
  // Lets go of the text; the string is empty afterwards.
  void Release() {
    ReleaseBlock();
    InitializeEmptyString();
  }

  MStringT& operator=(const MStringT& other) {
    if (static_cast<const void*>(&other) != this) {
      ReleaseBlock();
      Attach(other);
    }
    return *this;
  }
  template <int M>
  MStringT& operator=(const MStringT<M>& other) {
    if (static_cast<const void*>(&other) != this) {
      // The source may be a sub-object of this string's own block holder; copy first.
      MStringT<M> keep(other);
      ReleaseBlock();
      Attach(keep);
    }
    return *this;
  }
  // Keeps the caller's pointer (no copy): only literals and static tables.
  MStringT& operator=(const char* text) {
    ReleaseBlock();
    SetConstant(text);
    return *this;
  }
  // Copies a writable 8-bit text: inline when shorter than N, else a heap block.
  MStringT& operator=(char* text) {
    ReleaseBlock();
    SetCopy8(text, text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
  }
  // Copies a zero-terminated UTF-16 text (an empty one gives an empty inline string).
  MStringT& operator=(const unsigned short* units);
  // The text of the value with 4 decimals.
  MStringT& operator=(double value) {
    ReleaseBlock();
    InitializeFloat(value, 4);
    return *this;
  }
  // The value's text (MVariant::GetString).
  MStringT& operator=(const MVariant& value);

  // Copies count bytes of an 8-bit text that need not outlive this string.
  void SetText8(const char* text, int count) {
    ReleaseBlock();
    SetCopy8(text, count);
  }
  // Copies count UTF-16 units.
  void SetUnits(const MChar* units, int count);

  // Makes the text private (not shared, not constant) with room for n units plus the
  // terminator. The caller then writes its units, the terminator and SetLength itself.
  // Shared or constant texts keep their first min(length, n) characters.
  void PrepareToModifyAndResize(int n);
  // The units after PrepareToModifyAndResize; valid until the next change.
  MChar* GetWritableUnits() { return m_Mode == kInline ? m_Inline : m_Heap; }
  // Records the length after the caller wrote units and terminator into a private text.
  void SetLength(int length) { m_Length = length; }

  // ---- Inspection ----------------------------------------------------------------------

  int GetLength() const { return m_Length; }
  bool IsEmpty() const { return m_Length == 0; }
  StorageMode GetStorageMode() const { return static_cast<StorageMode>(m_Mode); }
  // The character at index (0 to length - 1; the length itself reads the terminator).
  MChar operator[](int index) const {
    return m_Mode == kConstant ? MChar(static_cast<unsigned char>(m_Constant[index])) : GetUnitPointer()[index];
  }
  // The constant text (mode 0) or nullptr.
  const char* GetConstantText() const { return m_Mode == kConstant ? m_Constant : nullptr; }
  // The units (modes 1 and 2, zero-terminated) or nullptr for a constant text.
  const MChar* GetUnits() const { return m_Mode == kConstant ? nullptr : GetUnitPointer(); }
  MTextView GetView() const {
    return m_Mode == kConstant ? MTextView{m_Constant, nullptr, m_Length} : MTextView{nullptr, GetUnitPointer(), m_Length};
  }
  // The heap block's size in bytes and share count; 0 for constant and inline texts.
  int GetBlockSize() const { return m_Mode == kHeap ? MStringBlock::GetSize(m_Heap) : 0; }
  int GetReferenceCount() const { return m_Mode == kHeap ? MStringBlock::GetCount(m_Heap) : 0; }

  // ---- Editing -------------------------------------------------------------------------

  // Appends another string (appending a string to itself doubles it). Appending nothing
  // changes nothing, so a constant text stays constant.
  template <int M>
  MStringT& operator<<(const MStringT<M>& text) {
    if (static_cast<const void*>(&text) == this) {
      MStringT<M> copy(text);
      AppendView(copy.GetView());
    } else {
      AppendView(text.GetView());
    }
    return *this;
  }
  MStringT& operator<<(const char* text) {
    AppendString(text, text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
  }
  // Appends count bytes, each widened to the unit of the same code.
  void AppendString(const char* text, int count) { AppendView(MTextView{text, nullptr, count}); }
  // Appends the character count times.
  void AppendCharacters(MChar c, int count);
  // Inserts text before the unit at index; an index past the end appends, a negative one
  // inserts at the front. Makes the text private even when text is empty.
  template <int M>
  void Insert(int index, const MStringT<M>& text) {
    if (static_cast<const void*>(&text) == this) {
      MStringT<M> copy(text);
      InsertView(index, copy.GetView());
    } else {
      InsertView(index, text.GetView());
    }
  }
  // Delete (index, count) then Insert (index, text); a negative index counts as 0.
  template <int M>
  void Replace(int index, int count, const MStringT<M>& text) {
    MStringT<M> copy(text);  // text may be this string
    if (index < 0) index = 0;
    Delete(index, count);
    InsertView(index, copy.GetView());
  }
  // Removes count units from index; a negative index or an empty range changes nothing.
  void Delete(int index, int count);
  // The units from index on (negative counts as 0), at most count of them.
  MStringT<60> GetSubString(int index, int count) const;

  // ---- Encodings and number texts --------------------------------------------------------

  // Replaces the text by the buffer decoded as UTF-8. Never throws on bad bytes.
  void SetUTF8(const MBuffer& buffer);
  // UTF-8 bytes, zero-terminated when terminate is non-zero. A constant text gives an
  // attached buffer over its own bytes (valid while this string is unchanged).
  MBuffer GetUTF8(char terminate) const;
  // UTF-16 units in machine order. Inline and heap texts give an attached buffer over
  // their own units (valid while this string is unchanged).
  MBuffer GetUTF16(char terminate) const;
  // 8-bit text; a constant text gives an attached buffer over its bytes.
  MBuffer GetASCII(char terminate) const;
  // Always a new owned 8-bit buffer: units below 256 as they are, others as the low byte
  // of their base letter (or of themselves when they have none).
  MBuffer CreateASCII(char terminate) const;
  // Replaces the text by its XML-escaped form (& < > ' " and line feed).
  void ConvertToXML();
  // Sets the text of an integer in base 2 to 16 with at least minimumDigits digits,
  // filled in front with fill; a minus sign goes before the fill ("-005", "-  5").
  // Overwrites the string without releasing it (fresh or released strings).
  void InitializeInt(long long value, char base, char minimumDigits, MChar fill);
  // Sets the text of a double: decimals 0 rounds halves to even, 1-9 fixed-point (values
  // below 1e-6 in magnitude print as 0), 10-99 that many significant digits. "." always.
  // Overwrites the string without releasing it.
  void InitializeFloat(double value, char decimals);
  // The leading number ("." or "," as the decimal point, exponent, inf, nan, 0x forms);
  // 0 when the text does not start with one. Leading white space is skipped.
  double GetDouble() const;
  // The leading integer: an optional "-", then digits of base (0-9, A-F, a-f). consumed
  // (may be null) receives the units read, the sign included. Overflow wraps in 32 bits.
  int GetInt32(int base, int* consumed) const;

  // ---- Comparison ----------------------------------------------------------------------

  // At most count characters from the start indices, ignoring case and diacritics.
  // Negative when lhs sorts first, 0 when equal. Starts must lie within the texts.
  template <int N1, int N2>
  static int CompareStrings(const MStringT<N1>& lhs, int lhsStart, const MStringT<N2>& rhs, int rhsStart, int count) {
    return CompareByMode<0>(lhs, lhsStart, rhs, rhsStart, count);
  }
  // As CompareStrings, case-sensitive (diacritics still ignored).
  template <int N1, int N2>
  static int CompareStringsCS(const MStringT<N1>& lhs, int lhsStart, const MStringT<N2>& rhs, int rhsStart, int count) {
    return CompareByMode<1>(lhs, lhsStart, rhs, rhsStart, count);
  }
  // Natural order of whole strings: numbers compare by value wherever digits meet on both
  // sides ("Preset9" before "Preset10", "Preset 9" before "Preset 10"); leading zeros do
  // not count and letters compare without case and diacritics.
  template <int N1, int N2>
  static int CompareStringsAlphaNum(const MStringT<N1>& lhs, const MStringT<N2>& rhs) {
    return CompareByMode<2>(lhs, 0, rhs, 0, 2147483647);
  }

  // On raw zero-terminated texts; A and B are each `char const` or `MChar const`.
  template <class A, class B>
  static int CompareStringsTemplate(A* lhs, B* rhs, int count);
  template <class A, class B>
  static int CompareStringsCSTemplate(A* lhs, B* rhs, int count);
  template <class A, class B>
  static int CompareStringsAlphaNumTemplate(A* lhs, B* rhs, int count);

  // ---- Search and replace --------------------------------------------------------------

  // First match at or after start, A-Z folded; -1 when none.
  template <int M>
  int SearchT(MStringT<M> needle, int start) const {
    return MStringText::SearchForward(GetView(), needle.GetView(), start, true);
  }
  // First match at or after start, exact.
  template <int M>
  int SearchCST(const MStringT<M>& needle, int start) const {
    return MStringText::SearchForward(GetView(), needle.GetView(), start, false);
  }
  // Last match beginning at or before start, A-Z folded.
  template <int M>
  int SearchFromEndT(MStringT<M> needle, int start) const {
    return MStringText::SearchBackward(GetView(), needle.GetView(), start, true);
  }
  template <int M>
  int SearchFromEndCST(const MStringT<M>& needle, int start) const {
    return MStringText::SearchBackward(GetView(), needle.GetView(), start, false);
  }
  // Sets every unit equal to what to with; returns how many changed. The text is made
  // private unless it is empty.
  int ReplaceAll(MChar what, MChar with);
  // Replaces every occurrence of a character (an ASCII letter in either case) by a text.
  template <int M>
  int ReplaceAllT(MChar what, const MStringT<M>& with) {
    MStringT<M> keep(with);
    MChar needle[2] = {what, 0};
    return ReplaceView(MTextView{nullptr, needle, 1}, keep.GetView(), false);
  }
  // Replaces every occurrence of a text; inserted texts are not searched again. An empty
  // what replaces nothing.
  template <int M, int K>
  int ReplaceAllT(const MStringT<M>& what, const MStringT<K>& with, char caseSensitive) {
    MStringT<M> keepWhat(what);
    MStringT<K> keepWith(with);
    return ReplaceView(keepWhat.GetView(), keepWith.GetView(), caseSensitive != 0);
  }
  // Length of the longest prefix of text[start, start + count) found anywhere in other.
  template <int M, int K>
  static int MaxSubString(const MStringT<M>& text, int start, const MStringT<K>& other, int count) {
    return MStringText::MaxSubString(text.GetView(), start, other.GetView(), count);
  }
  // Score for matching a typed name against names: shared occurrences weigh 1000 per
  // character, otherwise the longest shared prefixes of this text's words.
  template <int M>
  int GetSimilarity_SubStringsT(const MStringT<M>& other) const {
    return MStringText::Similarity(GetView(), other.GetView());
  }

  // ---- Characters ----------------------------------------------------------------------

  // A-Z onto a-z in place; nothing else changes.
  void LowerCase();
  // Every character replaced by its base letter in place.
  void RemoveDiacritics();

  // ---- Trimming, filtering and splitting (MStringSplit.cpp) -------------------------------

  // Which characters an operation takes (trims, removes or splits at). Only ASCII codes
  // count: from 128 up nothing is whitespace, a digit or a letter here.
  struct CutOffClassificators {
    // 0 to 32: every control character and the space.
    struct Whitespace {
      bool Takes(MChar c) const { return c <= 32; }
    };
    // 0 to 32 and the digits.
    struct WhitespaceAndNumber {
      bool Takes(MChar c) const { return c <= 32 || (c >= '0' && c <= '9'); }
    };
    // Everything but A-Z, a-z and 0-9 (accented letters included).
    struct AllExceptAlpha {
      bool Takes(MChar c) const { return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')); }
    };
    // The control characters 1-8 and 11-31 (tab, line feed and 0 stay).
    struct BadCharacter {
      bool Takes(MChar c) const { return (c >= 1 && c <= 8) || (c >= 11 && c <= 31); }
    };
    // What the filter refuses (borrowed: the filter outlives the call).
    struct Filter {
      const MCharFilter::Interface& m_Filter;
      bool Takes(MChar c) const { return !m_Filter.IsGoodCharacter(c); }
    };
    struct SpecificCharacter {
      MChar m_Character;
      bool Takes(MChar c) const { return c == m_Character; }
    };
  };

  // Delete the leading run, the trailing run, or every character the classificator takes,
  // in place. The text is made private first, even when nothing goes. Instances: the
  // first two with Whitespace and WhitespaceAndNumber; CutOffInsideT with Whitespace,
  // AllExceptAlpha, BadCharacter and Filter (all on MStringT<60>).
  template <class C>
  void CutOffFromBeginningT(C& classificator);
  template <class C>
  void CutOffFromEndT(C& classificator);
  template <class C>
  void CutOffInsideT(C& classificator);
  // Appends the pieces between separators to list (never cleared). An empty piece appends
  // emptyValue; the empty piece after a final separator is left out; an empty text appends
  // nothing. Into an integer list each piece is read as GetInt32 base 10 reads it.
  // Instances: SpecificCharacter into MStringList and MStaticList<int, 32>, Whitespace
  // into MStringList.
  template <class C, class L, class V>
  void SplitT(C& separators, L& list, const V& emptyValue) const;
  // SplitT at one character, empty pieces as empty texts.
  void Split(MChar separator, MStringList& list) const;
  // Appends the words (runs of ASCII letters and digits) to list. Separators after the
  // last word add one empty word. joinNumbers keeps numbers that stand alone with the word
  // before them ("Band 1 Gain": "Band 1", "Gain") and then trailing separators add nothing.
  void ExtractWords(MStringList& list, char joinNumbers) const;
  // A text of at most maximum characters for hosts with short names: the text itself when
  // it fits, else its words capitalised and joined, each cut to the longest common length
  // that fits ("Low cut frequency", 10: "LowCutFreq"), else their initials cut to fit. A
  // negative maximum counts as 0.
  MStringT<60> GetSmartShortened(int maximum) const;

  // The case-folding hash of MStringAndHashT.
  uint32_t GetHash() const {
    return m_Mode == kConstant ? MStringHashCharacters(m_Constant, m_Length)
                               : MStringHashCharacters(GetUnitPointer(), m_Length);
  }
  // GetHash, and in plain whether the hash decides inequality (MStringHashCharactersPlain).
  uint32_t GetHash(bool& plain) const {
    return m_Mode == kConstant ? MStringHashCharactersPlain(m_Constant, m_Length, plain)
                               : MStringHashCharactersPlain(GetUnitPointer(), m_Length, plain);
  }

 private:
  template <int>
  friend class MStringT;

  int m_Length;
  int m_Mode;
  union {
    const char* m_Constant;
    MChar* m_Heap;
    MChar m_Inline[N];
  };

  void InitializeEmptyString() {
    m_Length = 0;
    m_Mode = kConstant;
    m_Constant = EmptyStaticString;
  }
  void SetConstant(const char* text) {
    if (!text) {
      InitializeEmptyString();
      return;
    }
    m_Length = static_cast<int>(std::strlen(text));
    m_Mode = kConstant;
    m_Constant = text;
  }
  void ReleaseBlock() {
    if (m_Mode == kHeap) MStringBlock::Release(m_Heap);
  }
  const MChar* GetUnitPointer() const { return m_Mode == kInline ? m_Inline : m_Heap; }
  // Fresh private text of count characters of the view from start.
  void SetFromView(MTextView view, int start, int count);
  void SetCopy8(const char* text, int count) { SetFromView(MTextView{text, nullptr, count}, 0, count); }
  void AppendView(MTextView view);
  void InsertView(int index, MTextView view);
  int ReplaceView(MTextView what, MTextView with, bool caseSensitive);

  template <int Kind, int N1, int N2>
  static int CompareByMode(const MStringT<N1>& lhs, int lhsStart, const MStringT<N2>& rhs, int rhsStart, int count) {
    auto run = [count](auto* a, auto* b) {
      if constexpr (Kind == 0) return CompareStringsTemplate(a, b, count);
      else if constexpr (Kind == 1) return CompareStringsCSTemplate(a, b, count);
      else return CompareStringsAlphaNumTemplate(a, b, count);
    };
    // Texts of one kind first pass over their identical leading units in blocks: equal
    // units compare equal whatever the folding, so the character loop starts at the first
    // block that differs or holds a terminating zero.
    auto runSkipping = [&](auto* a, auto* b) {
      int limit = lhs.m_Length - lhsStart;
      if (rhs.m_Length - rhsStart < limit) limit = rhs.m_Length - rhsStart;
      if (count < limit) limit = count;
      const int skipped = Kind == 2 ? 0 : MStringEqualLeadingUnits(a, b, limit);
      if constexpr (Kind == 0) return CompareStringsTemplate(a + skipped, b + skipped, count - skipped);
      else if constexpr (Kind == 1) return CompareStringsCSTemplate(a + skipped, b + skipped, count - skipped);
      else return CompareStringsAlphaNumTemplate(a, b, count);
    };
    if (lhs.m_Mode == kConstant) {
      if (rhs.m_Mode == kConstant) return runSkipping(lhs.m_Constant + lhsStart, rhs.m_Constant + rhsStart);
      return run(lhs.m_Constant + lhsStart, rhs.GetUnitPointer() + rhsStart);
    }
    if (rhs.m_Mode == kConstant) return run(lhs.GetUnitPointer() + lhsStart, rhs.m_Constant + rhsStart);
    return runSkipping(lhs.GetUnitPointer() + lhsStart, rhs.GetUnitPointer() + rhsStart);
  }
};

using MString = MStringT<60>;

// ---- Inline members ----------------------------------------------------------------------

template <int N>
template <int M>
void MStringT<N>::Attach(const MStringT<M>& source) {
  m_Length = source.m_Length;
  m_Mode = source.m_Mode;
  if (source.m_Mode == kConstant) {
    m_Constant = source.m_Constant;
    return;
  }
  if (m_Length <= N - 1) {
    m_Mode = kInline;
    if (source.m_Mode == kInline) {
      // The whole inline room that both have, a copy of fixed size: cheaper than one of
      // the text's length, and it carries the terminator.
      constexpr int kRoom = M < N ? M : N;
      std::memcpy(m_Inline, source.m_Inline, kRoom * sizeof(MChar));
    } else {
      std::memcpy(m_Inline, source.m_Heap, (m_Length + 1) * sizeof(MChar));
    }
    return;
  }
  const MChar* units = source.GetUnitPointer();
  if (source.m_Mode == kHeap) {
    MStringBlock::Retain(source.m_Heap);
    m_Heap = source.m_Heap;
    return;
  }
  m_Mode = kHeap;
  m_Heap = MStringBlock::Allocate(m_Length);
  std::memcpy(m_Heap, units, (m_Length + 1) * sizeof(MChar));
}

template <int N>
template <class A, class B>
int MStringT<N>::CompareStringsTemplate(A* lhs, B* rhs, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned a = MStringFoldCode(MStringCompareCode(lhs[i]));
    unsigned b = MStringFoldCode(MStringCompareCode(rhs[i]));
    if (a != b) return static_cast<int>(a) - static_cast<int>(b);
    if (a == 0) return 0;
  }
  return 0;
}

template <int N>
template <class A, class B>
int MStringT<N>::CompareStringsCSTemplate(A* lhs, B* rhs, int count) {
  for (int i = 0; i < count; ++i) {
    unsigned a = MStringCompareCode(lhs[i]);
    unsigned b = MStringCompareCode(rhs[i]);
    if (a != b) return static_cast<int>(a) - static_cast<int>(b);
    if (a == 0) return 0;
  }
  return 0;
}

namespace MStringNatural {
template <class C>
inline unsigned Code(C c) {
  if constexpr (sizeof(C) == 1) return static_cast<unsigned char>(c);
  else return static_cast<unsigned short>(c);
}
inline bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }
// At the start of a word a sign belongs to its number's run.
inline bool IsNumeric(unsigned c) { return IsDigit(c) || c == '+' || c == '-'; }
// A run of numeric characters read as a number; "-" and "+" count as digits -3 and -5.
// Unsigned arithmetic wraps where a signed 64-bit sum would overflow.
template <class C>
inline int64_t ReadRun(C* text, int limit, int& length) {
  uint64_t value = 0;
  length = 0;
  while (length < limit && IsNumeric(Code(text[length]))) {
    value = value * 10u + static_cast<uint64_t>(static_cast<int64_t>(Code(text[length])) - 48);
    ++length;
  }
  return static_cast<int64_t>(value);
}
}  // namespace MStringNatural

template <int N>
template <class A, class B>
int MStringT<N>::CompareStringsAlphaNumTemplate(A* lhs, B* rhs, int count) {
  using namespace MStringNatural;
  for (;;) {
    if (count <= 0) return 0;
    // Word start: numbers meeting here compare by value.
    while (IsNumeric(Code(*lhs)) && IsNumeric(Code(*rhs))) {
      int lengthA, lengthB;
      int64_t valueA = ReadRun(lhs, count, lengthA);
      int64_t valueB = ReadRun(rhs, count, lengthB);
      if (valueA != valueB) return valueA < valueB ? -1 : 1;
      unsigned a = Code(lhs[lengthA]);
      unsigned b = Code(rhs[lengthB]);
      if (a == 0) return -static_cast<int>(b);
      if (b == 0) return 1;
      if (a <= 32) ++lengthA;
      if (b <= 32) ++lengthB;
      lhs += lengthA;
      rhs += lengthB;
      count -= lengthA < lengthB ? lengthA : lengthB;
      if (count <= 0) return 0;
    }
    // Characters, until a space or control character starts a new word, or digits meet
    // on both sides: inside a word numbers compare by value too, so "Preset9" sorts
    // before "Preset10" as "Preset 9" does before "Preset 10".
    for (;;) {
      if (IsDigit(Code(*lhs)) && IsDigit(Code(*rhs))) break;
      unsigned a = MStringFoldCode(MStringCompareCode(*lhs));
      unsigned b = MStringFoldCode(MStringCompareCode(*rhs));
      if (a != b) return static_cast<int>(a) - static_cast<int>(b);
      if (a == 0) return 0;
      ++lhs;
      ++rhs;
      if (--count <= 0) return 0;
      if (a <= 32) break;
    }
  }
}

// The word extraction of ExtractWords over 8-bit (char const) or MChar texts.
template <class T>
void MExtractWords_(MStringList& list, T* characters, int length, char joinNumbers);

// Every member that is not a template is built once, in MString.cpp, for the three capacities.
extern template class MStringT<60>;
extern template class MStringT<24>;
extern template class MStringT<4>;
