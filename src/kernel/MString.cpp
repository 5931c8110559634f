/*
 * Builds, edits, searches, converts and parses texts held as constant bytes, inline units or
 * shared heap blocks. In-place edits first call PrepareToModifyAndResize, which gives the string
 * private storage with enough room; they then write units, terminator and length, in that order of
 * dependence. Builders of new text end in SetFromView, which overwrites the storage fields without
 * releasing a block, so the string must be fresh or already released. Searches and scores work on
 * borrowed MTextView windows and so accept both character widths without copying. Shared blocks
 * carry an atomic count in front of their units, and the last holder frees them.
 */
#include "kernel/MString.h"

#include <emmintrin.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

#include "io/MEncoding.h"
#include "io/MEscapeConvertor.h"
#include "io/MVariant.h"
#include "kernel/MException.h"

// ---- Heap blocks --------------------------------------------------------------------------

namespace {
// Sits directly in front of the units. Strings keep a pointer to the units, not to this header.
struct BlockHeader {
  int32_t m_BlockSize;
  int32_t m_Count;  // touched only through __atomic builtins
};
// SizeFor counts on these 8 bytes: its 10 is this header plus a two-byte terminator.
static_assert(sizeof(BlockHeader) == 8);

// Steps back from the units to their header. Valid only for pointers that Allocate or Reallocate
// returned, never for inline or constant text.
BlockHeader* HeaderOf(const MChar* units) {
  return reinterpret_cast<BlockHeader*>(const_cast<MChar*>(units)) - 1;
}
}  // namespace

// For n = 3 the need is 16 bytes and the block is 16; for n = 4 it is 18 and the block becomes 32.
// A negative n counts as 0.
int MStringBlock::SizeFor(int n) {
  uint64_t needed = 2u * static_cast<uint64_t>(n < 0 ? 0 : n) + 10u;
  uint64_t size = 16;
  while (size < needed) size <<= 1;
  // A block of exactly 1 GiB is still accepted. The 64-bit sum keeps large n from wrapping before
  // this test.
  if (size > 0x40000000u) throw MException("", "Out of memory.", 0);
  return static_cast<int>(size);
}

// The caller owns the one count and must write the units and the terminator; the block's contents
// start out undefined.
MChar* MStringBlock::Allocate(int n) {
  int size = SizeFor(n);
  auto* header = static_cast<BlockHeader*>(std::malloc(static_cast<size_t>(size)));
  if (!header) throw MException("", "Out of memory.", 0);
  header->m_BlockSize = size;
  __atomic_store_n(&header->m_Count, 1, __ATOMIC_RELEASE);
  return reinterpret_cast<MChar*>(header + 1);
}

// Doubling block sizes let repeated appends mostly stay in place. The count is left alone, and the
// block may move, so no other string may hold it.
MChar* MStringBlock::Reallocate(MChar* units, int n) {
  BlockHeader* header = HeaderOf(units);
  int size = SizeFor(n);
  if (header->m_BlockSize >= size) return units;
  auto* grown = static_cast<BlockHeader*>(std::realloc(header, static_cast<size_t>(size)));
  // A failed realloc leaves the old block intact, so the string that still points to it remains
  // valid after the throw.
  if (!grown) throw MException("", "Out of memory.", 0);
  grown->m_BlockSize = size;
  return reinterpret_cast<MChar*>(grown + 1);
}

// Relaxed order is enough because the caller already holds a count, so the block cannot be freed
// meanwhile.
void MStringBlock::Retain(MChar* units) { __atomic_add_fetch(&HeaderOf(units)->m_Count, 1, __ATOMIC_RELAXED); }

// Acquire-release order makes what other holders did with the block happen before the free. The
// units must not be touched after this call.
void MStringBlock::Release(MChar* units) {
  BlockHeader* header = HeaderOf(units);
  if (__atomic_sub_fetch(&header->m_Count, 1, __ATOMIC_ACQ_REL) == 0) std::free(header);
}

int MStringBlock::GetSize(const MChar* units) { return HeaderOf(units)->m_BlockSize; }

int MStringBlock::GetCount(const MChar* units) { return __atomic_load_n(&HeaderOf(units)->m_Count, __ATOMIC_ACQUIRE); }

// ---- Storage ------------------------------------------------------------------------------

namespace {
// Writes no terminator; callers add it. Bytes are read as unsigned so that codes from 128 up widen
// to 128..255 instead of being sign-extended.
void CopyView(MChar* target, MTextView view, int start, int count) {
  if (view.m_Bytes) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(view.m_Bytes) + start;
    for (int i = 0; i < count; ++i) target[i] = MChar(bytes[i]);
  } else if (count > 0) {
    std::memmove(target, view.m_Units + start, static_cast<size_t>(count) * sizeof(MChar));
  }
}
}  // namespace

// The view must not lie in this string's inline room, which is overwritten here. With N = 60, 59
// units stay inline and 60 go to a heap block of 256 bytes (130 needed).
template <int N>
void MStringT<N>::SetFromView(MTextView view, int start, int count) {
  if (count < 0) count = 0;
  MChar* target;
  if (count <= N - 1) {
    m_Mode = kInline;
    target = m_Inline;
  } else {
    // Allocation comes before the fields change, because m_Heap shares its memory with the inline
    // units and the constant pointer.
    target = MStringBlock::Allocate(count);
    m_Mode = kHeap;
    m_Heap = target;
  }
  CopyView(target, view, start, count);
  target[count] = 0;
  m_Length = count;
}

template <int N>
void MStringT<N>::SetUnits(const MChar* units, int count) {
  if (count < 0) count = 0;
  // The units may lie in this string's own storage: build the new text aside.
  MStringT fresh;
  // A long text is then handed over by sharing: the block's count is 2 until fresh is destroyed,
  // and 1 afterwards.
  fresh.SetFromView(MTextView{nullptr, units, count}, 0, count);
  *this = fresh;
}

// A null pointer counts as an empty text; SetUnits then copies nothing and never reads through it.
template <int N>
MStringT<N>& MStringT<N>::operator=(const unsigned short* units) {
  int count = 0;
  if (units)
    while (units[count]) ++count;
  SetUnits(reinterpret_cast<const MChar*>(units), count);
  return *this;
}

// Chooses among three cases: inline text stays or moves to the heap, a solely owned block grows in
// place, and constant or shared text is copied. Only the last case cuts the text to n; the first
// two keep the current length even when n is smaller. Allocation precedes changes to the fields,
// so a throw leaves the string as it was.
template <int N>
void MStringT<N>::PrepareToModifyAndResize(int n) {
  if (n < 0) n = 0;
  if (m_Mode == kInline) {
    if (n <= N - 1) return;
    // The block goes through a local pointer because storing m_Heap first would overwrite the
    // first inline units, which occupy the same memory.
    MChar* block = MStringBlock::Allocate(n);
    std::memcpy(block, m_Inline, (m_Length + 1) * sizeof(MChar));
    m_Heap = block;
    m_Mode = kHeap;
    return;
  }
  // The sole-owner test is a plain read: only this holder could raise the count.
  if (m_Mode == kHeap && MStringBlock::GetCount(m_Heap) <= 1) {
    m_Heap = MStringBlock::Reallocate(m_Heap, n);
    return;
  }
  // Constant or shared: copy the part that is kept, then let go of the old block.
  MTextView old = GetView();
  // Remembered here since the new storage overwrites m_Heap.
  MChar* oldBlock = m_Mode == kHeap ? m_Heap : nullptr;
  int keep = std::min(m_Length, n);
  MChar* target;
  if (n >= N) {
    target = MStringBlock::Allocate(n);
    CopyView(target, old, 0, keep);
    m_Heap = target;
    m_Mode = kHeap;
  } else {
    MChar scratch[N];
    CopyView(scratch, old, 0, keep);
    std::memcpy(m_Inline, scratch, keep * sizeof(MChar));
    target = m_Inline;
    m_Mode = kInline;
  }
  target[keep] = 0;
  m_Length = keep;
  // Released last: old still reads from this block, and another thread may drop the other counts
  // during the copy.
  if (oldBlock) MStringBlock::Release(oldBlock);
}

// The view must not point into this string's own units, since preparing may move or free them;
// operator<< copies a string appended to itself for this reason. Returning early on an empty view
// keeps constant and shared texts as they are.
template <int N>
void MStringT<N>::AppendView(MTextView view) {
  if (view.m_Length <= 0) return;
  int length = m_Length;
  PrepareToModifyAndResize(length + view.m_Length);
  MChar* units = GetWritableUnits();
  CopyView(units + length, view, 0, view.m_Length);
  units[length + view.m_Length] = 0;
  m_Length = length + view.m_Length;
}

template <int N>
void MStringT<N>::AppendCharacters(MChar c, int count) {
  if (count <= 0) return;
  int length = m_Length;
  // Must come before the units are fetched, as it may change where they live.
  PrepareToModifyAndResize(length + count);
  MChar* units = GetWritableUnits();
  for (int i = 0; i < count; ++i) units[length + i] = c;
  units[length + count] = 0;
  m_Length = length + count;
}

template <int N>
void MStringT<N>::InsertView(int index, MTextView view) {
  int length = m_Length;
  index = std::clamp(index, 0, length);
  int k = std::max(view.m_Length, 0);
  PrepareToModifyAndResize(length + k);
  MChar* units = GetWritableUnits();
  // The extra unit carries the terminator along. Inserting 2 units at index 1 of "abcd" moves 4
  // units (b, c, d and the zero) from 1 to 3, leaving 1 and 2 free.
  std::memmove(units + index + k, units + index, (length - index + 1) * sizeof(MChar));
  CopyView(units + index, view, 0, k);
  m_Length = length + k;
}

template <int N>
void MStringT<N>::Delete(int index, int count) {
  if (index < 0) return;
  int length = m_Length;
  // Comparing with the remainder avoids adding index and count, which could overflow for a huge
  // count. An index past the end makes count negative, and the next test returns before anything
  // is copied.
  if (count > length - index) count = length - index;
  if (count < 1) return;
  PrepareToModifyAndResize(length);
  MChar* units = GetWritableUnits();
  // Deleting 2 units at index 2 of "abcdef" moves 3 units (e, f and the zero) from 4 to 2; the
  // length becomes 4.
  std::memmove(units + index, units + index + count, (length - index - count + 1) * sizeof(MChar));
  m_Length = length - count;
}

// With length 5, index 3 and count 10, two units are returned. A negative index moves to 0 without
// shortening count, so (-2, 3) gives the first three units.
template <int N>
MStringT<60> MStringT<N>::GetSubString(int index, int count) const {
  int start = std::max(index, 0);
  int k = std::min(m_Length - start, count);
  MStringT<60> result;
  if (k < 1) return result;
  // The whole text needs no new copy: Attach keeps a constant pointer or shares a long heap block.
  // The fresh result holds no block, so overwriting it loses nothing.
  if (start == 0 && k == m_Length) {
    result.Attach(*this);
    return result;
  }
  result.SetFromView(GetView(), start, k);
  return result;
}

// ---- Characters ---------------------------------------------------------------------------

template <int N>
void MStringT<N>::LowerCase() {
  PrepareToModifyAndResize(m_Length);
  MChar* units = GetWritableUnits();
  for (int i = 0; i < m_Length; ++i) units[i] = units[i].GetLowerCase();
}

template <int N>
void MStringT<N>::RemoveDiacritics() {
  PrepareToModifyAndResize(m_Length);
  MChar* units = GetWritableUnits();
  for (int i = 0; i < m_Length; ++i) units[i] = units[i].GetWithoutDiacritics();
}

// ---- Search and replace -------------------------------------------------------------------

namespace {
// The caller guarantees that the needle fits at this position; there is no bounds check here.
inline bool SameAt(MTextView text, int at, MTextView needle, bool foldCase) {
  for (int k = 0; k < needle.m_Length; ++k) {
    MChar a = text[at + k];
    MChar b = needle[k];
    if (foldCase) {
      a = a.GetLowerCase();
      b = b.GetLowerCase();
    }
    if (a != b) return false;
  }
  return true;
}
}  // namespace

// An empty needle matches at start itself as long as start is not past the end.
int MStringText::SearchForward(MTextView text, MTextView needle, int start, bool foldCase) {
  if (start < 0) start = 0;
  if (text.m_Length < start) return -1;
  if (text.m_Length - needle.m_Length < start) return -1;
  for (int i = start; i <= text.m_Length - needle.m_Length; ++i)
    if (SameAt(text, i, needle, foldCase)) return i;
  return -1;
}

int MStringText::SearchBackward(MTextView text, MTextView needle, int start, bool foldCase) {
  // For a text of 10 and a needle of 3 the last possible position is 7. A longer needle or a
  // negative start makes i negative, and the loop does not run.
  int i = std::min(start, text.m_Length - needle.m_Length);
  for (; i >= 0; --i)
    if (SameAt(text, i, needle, foldCase)) return i;
  return -1;
}

// Tries each position of other and keeps the longest run equal to the front of the range, with A-Z
// folded. "gate" against "regain" gives 2, for "ga". A start past the end makes count negative and
// gives 0.
int MStringText::MaxSubString(MTextView text, int start, MTextView other, int count) {
  if (count <= 0) return 0;
  if (start < 0) start = 0;
  count = std::min(count, text.m_Length - start);
  int best = 0;
  for (int q = 0; q < other.m_Length; ++q) {
    int k = 0;
    while (k < count && q + k < other.m_Length &&
           text[start + k].GetLowerCase() == other[q + k].GetLowerCase())
      ++k;
    best = std::max(best, k);
  }
  return best;
}

namespace {
bool IsWordCharacter(MChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
// Returns matched characters, not matches. Searching on from hit + 1 lets matches overlap: "aa" in
// "aaa" is found twice and gives 4. An empty needle adds 0 and ends once the start passes the
// text.
int64_t CountOccurrences(MTextView text, MTextView needle) {
  int64_t total = 0;
  for (int hit = MStringText::SearchForward(text, needle, 0, true); hit >= 0;
       hit = MStringText::SearchForward(text, needle, hit + 1, true))
    total += needle.m_Length;
  return total;
}
}  // namespace

// "Gain" with "Output gain" shares 4 characters in one direction: 4 * 1000 - 4 - 11 = 3985. Equal
// texts count both ways, so "Gain" with itself scores 7992. Without containment the word prefixes
// are summed: "Low gain" with "Gain low" gives 3 + 4 = 7.
int MStringText::Similarity(MTextView self, MTextView other) {
  int64_t total = CountOccurrences(self, other) + CountOccurrences(other, self);
  if (total > 0) {
    int64_t score = total * 1000 - self.m_Length - other.m_Length;
    return static_cast<int>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
  }
  int score = 0;
  int i = 0;
  while (i < self.m_Length) {
    if (!IsWordCharacter(self[i])) {
      ++i;
      continue;
    }
    int wordStart = i;
    while (i < self.m_Length && IsWordCharacter(self[i])) ++i;
    score += MaxSubString(self, wordStart, other, i - wordStart);
  }
  return score;
}

template <int N>
int MStringT<N>::ReplaceAll(MChar what, MChar with) {
  if (m_Length == 0) return 0;
  PrepareToModifyAndResize(m_Length);
  MChar* units = GetWritableUnits();
  int changed = 0;
  for (int i = 0; i < m_Length; ++i) {
    if (units[i] == what) {
      units[i] = with;
      ++changed;
    }
  }
  return changed;
}

// Both views must be independent of this string, which is edited while they are in use; the
// ReplaceAllT wrappers pass copies. An empty what would match at every position without advancing
// through the text, hence the first test.
template <int N>
int MStringT<N>::ReplaceView(MTextView what, MTextView with, bool caseSensitive) {
  if (what.m_Length <= 0) return 0;
  int count = 0;
  int position = 0;
  for (;;) {
    // The view is taken anew each round because Delete and InsertView may move the units.
    int found = MStringText::SearchForward(GetView(), what, position, !caseSensitive);
    if (found < 0) return count;
    Delete(found, what.m_Length);
    InsertView(found, with);
    // Continues behind the inserted text, so replacing "a" by "aa" in "xax" resumes at 3 and ends
    // after one replacement.
    position = found + with.m_Length;
    ++count;
  }
}

// ---- Encodings ----------------------------------------------------------------------------

template <int N>
void MStringT<N>::SetUTF8(const MBuffer& buffer) {
  // Decoding finishes before the assignment releases the old text, so the buffer may be attached
  // to this string's own units.
  MStringT<60> decoded = MEncoding::UTF8Codec::Decode(buffer);
  *this = decoded;
}

template <int N>
MBuffer MStringT<N>::GetUTF8(char terminate) const {
  MBuffer result;
  if (m_Mode == kConstant) {
    // The constant already ends in a zero byte, so terminate only extends the size to include it.
    // The buffer refers to the literal itself and must not be written through.
    result.Attach(const_cast<char*>(m_Constant), m_Length + (terminate ? 1 : 0));
    return result;
  }
  return MEncoding::UTF8Codec::Encode(MStringT<60>(*this), terminate);
}

template <int N>
MBuffer MStringT<N>::GetUTF16(char terminate) const {
  MBuffer result;
  // The size is in bytes: "Gain" with a terminator takes 10.
  long long size = 2LL * (m_Length + (terminate ? 1 : 0));
  if (m_Mode != kConstant) {
    result.Attach(const_cast<MChar*>(GetUnitPointer()), size);
    return result;
  }
  // Constant text is stored as single bytes, so it has to be widened into a buffer of its own.
  result.Allocate(size);
  auto* units = reinterpret_cast<MChar*>(result.m_Data);
  CopyView(units, GetView(), 0, m_Length);
  if (terminate) units[m_Length] = 0;
  return result;
}

template <int N>
MBuffer MStringT<N>::GetASCII(char terminate) const {
  if (m_Mode == kConstant) {
    MBuffer result;
    result.Attach(const_cast<char*>(m_Constant), m_Length + (terminate ? 1 : 0));
    return result;
  }
  return CreateASCII(terminate);
}

namespace {
// Codes below 256 keep their accents; only higher ones go through the diacritics table before
// being cut to a byte.
inline unsigned char ToASCII(MChar c) {
  if (c < 256) return static_cast<unsigned char>(c);
  return static_cast<unsigned char>(c.GetWithoutDiacritics() & 0xFF);
}
}  // namespace

template <int N>
MBuffer MStringT<N>::CreateASCII(char terminate) const {
  MBuffer result;
  result.Allocate(m_Length + (terminate ? 1 : 0));
  if (m_Mode == kConstant) {
    if (m_Length > 0) std::memcpy(result.m_Data, m_Constant, static_cast<size_t>(m_Length));
  } else {
    const MChar* units = GetUnitPointer();
    for (int i = 0; i < m_Length; ++i) result.m_Data[i] = ToASCII(units[i]);
  }
  if (terminate) result.m_Data[m_Length] = 0;
  return result;
}

namespace {
// One default converter for the life of the process; built on first use under the
// thread-safe initialisation of a function-local static.
const MEscapeConvertor& DefaultEscapeConvertor() {
  static const MEscapeConvertor convertor;
  return convertor;
}
}  // namespace

template <int N>
void MStringT<N>::ConvertToXML() {
  *this = DefaultEscapeConvertor().ConvertSpecialChars(MStringT<60>(*this));
}

template <int N>
MStringT<N>& MStringT<N>::operator=(const MVariant& value) {
  // The text takes its own hold first, so value may share the block that is released next.
  MStringT<60> text = value.GetString();
  ReleaseBlock();
  Attach(text);
  return *this;
}

// ---- Number texts -------------------------------------------------------------------------

template <int N>
void MStringT<N>::InitializeInt(long long value, char base, char minimumDigits, MChar fill) {
  // Room for 64 binary digits, the sign and the terminator.
  constexpr int kScratch = 72;
  // Filled from the back, since division yields the lowest digit first. For 37 in base 10 with 5
  // digits and fill '0', position goes from 71 to 66 and the 5 units read "00037".
  MChar scratch[kScratch];
  int position = kScratch - 1;
  scratch[position] = 0;
  // The clamp prevents a division by zero and keeps the remainder within the 16 digit characters.
  unsigned radix = static_cast<unsigned>(std::clamp<int>(base, 2, 16));
  int minimum = std::clamp<int>(minimumDigits, 0, 61);
  // The magnitude in unsigned arithmetic: the smallest 64-bit value has no signed one.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  int digits = 0;
  // Runs at least once, so that 0 gives one digit.
  do {
    scratch[--position] = MChar(static_cast<unsigned char>(MChar::HexaCharacters[magnitude % radix]));
    magnitude /= radix;
    ++digits;
  } while (magnitude > 0);
  for (; digits < minimum; ++digits) scratch[--position] = fill;
  if (value < 0) scratch[--position] = MChar('-');
  SetFromView(MTextView{nullptr, scratch, kScratch - 1}, position, kScratch - 1 - position);
}

namespace {
// Converts with the processor's rounding (halves to even) and its answer for values
// out of range and NaN (INT32_MIN), where a plain cast would be undefined.
inline int RoundToInt32(double value) { return _mm_cvtsd_si32(_mm_set_sd(value)); }
}  // namespace

// Both formats ignore the locale. 1.5 gives "2" with 0 decimals (as does 2.5), "1.5000" with 4,
// and "1.5" with 12, where general format drops trailing zeros.
template <int N>
void MStringT<N>::InitializeFloat(double value, char decimals) {
  if (decimals <= 0) {
    InitializeInt(RoundToInt32(value), 10, 0, MChar(' '));
    return;
  }
  int precision = std::min<int>(decimals, 99);
  char scratch[8192];
  std::to_chars_result written;
  if (precision <= 9) {
    // Also turns negative zero into plain zero, so that no minus sign is printed for it.
    if (value > -1e-6 && value < 1e-6) value = 0.0;
    written = std::to_chars(scratch, scratch + sizeof scratch, value, std::chars_format::fixed, precision);
  } else {
    written = std::to_chars(scratch, scratch + sizeof scratch, value, std::chars_format::general, precision);
  }
  int length = written.ec == std::errc() ? static_cast<int>(written.ptr - scratch) : 0;
  SetFromView(MTextView{scratch, nullptr, length}, 0, length);
}

namespace {
// Created once on first use and kept for the life of the process, as creating a locale for each
// number would be wasteful.
locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}
}  // namespace

template <int N>
double MStringT<N>::GetDouble() const {
  // Commas become points and units the 8-bit ASCII conversion; then the C library reads
  // the number in the "C" locale, whatever the process locale is.
  char small[128];
  std::vector<char> large;
  char* text = small;
  // Up to 127 units and the terminator fit on the stack; longer texts use the vector.
  if (m_Length >= static_cast<int>(sizeof small)) {
    large.resize(static_cast<size_t>(m_Length) + 1);
    text = large.data();
  }
  for (int i = 0; i < m_Length; ++i) {
    MChar c = (*this)[i];
    // Every comma changes, so "1,234.5" becomes "1.234.5" and reads as 1.234.
    text[i] = c == ',' ? '.' : static_cast<char>(ToASCII(c));
  }
  text[m_Length] = 0;
  return strtod_l(text, nullptr, CLocale());
}

// "-12dB" in base 10 gives -12 with 3 units consumed. A lone "-" gives 0 with 1 consumed, and a
// leading space stops at once with 0 consumed.
template <int N>
int MStringT<N>::GetInt32(int base, int* consumed) const {
  int i = 0;
  bool negative = m_Length > 0 && (*this)[0] == '-';
  if (negative) i = 1;
  uint32_t value = 0;  // wraps on overflow, as 32-bit arithmetic does
  for (; i < m_Length; ++i) {
    MChar c = (*this)[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base != 10 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (base != 10 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else break;
    // Ends the number at a digit too large for the base, such as 8 in base 8.
    if (digit >= base) break;
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
  }
  if (consumed) *consumed = i;
  // Negating as unsigned stays defined for the magnitude 2147483648, which has no positive int.
  return static_cast<int>(negative ? 0u - value : value);
}

// The member bodies above are visible only here, so another capacity needs its own line here as
// well as an extern declaration in the header.
template class MStringT<60>;
template class MStringT<24>;
template class MStringT<4>;
