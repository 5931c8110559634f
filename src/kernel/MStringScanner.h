#pragma once
// MStringScanner reads back what MStringFormatter wrote: it cuts a text into the parts that
// stand where the placeholders of a format stand, and hands them out as numbers:
//   MString::Scan("{0:02}:{1:02}", text).arg(hours).arg(minutes);
// All scanning happens at construction; each arg call converts the next part, in
// placeholder-number order.
//
// Scanning is forgiving: literal characters of the format must match the text, and where
// they stop matching scanning simply ends. arg calls for placeholders that scanning did not
// reach leave their variables unchanged, which is how callers give defaults. A space in the
// format matches any run of characters up to U+0020. A part runs up to the format
// character after its placeholder (or up to white space when that character is white
// space or the format's end). Placeholder options as in the formatter; only "x"
// (hexadecimal) matters when reading.
//
// Only a format whose last placeholder is cut off by its end throws: MException
// "Formatting string ends in an argument specification." (code 0). Texts from outside
// never make it throw or read outside the text. Placeholder numbers outside 0 to 31 are
// matched but kept nowhere.
//
// Threads: a scanner belongs to the thread that made it.
#include <cstdint>
#include <type_traits>

#include "kernel/MString.h"
#include "kernel/MVector2D.h"

// Two integers separated by a comma, or else a semicolon ("12,34", "12;34"); values not read
// stay 0.
MVector2DT<int> MParseIntPair(const MStringT<60>& text);

class MStringScanner {
 public:
  static constexpr int kSlotCount = 32;
  enum : uint8_t { kHexadecimal = 1, kPlusSign = 2 };
  struct Slot {
    MStringT<60> m_Part;
    uint8_t m_Flags = 0;
  };

  // Scans text (shared, not copied) with format; throws for a cut-off placeholder.
  MStringScanner(MStringT<60> format, const MStringT<60>& text);
  MStringScanner(const MStringScanner&) = delete;
  MStringScanner& operator=(const MStringScanner&) = delete;

  // Integers: an optional "-" first, then decimal (or, with "x", hexadecimal) digits up to
  // the first other character; nothing is skipped before them. The value wraps in the
  // variable's width; a part without digits stores 0. long long always moves on to the
  // next part; int, short and char stop all further reading when the part held neither
  // "-" nor a digit.
  MStringScanner& arg(long long& value);
  MStringScanner& arg(int& value) { return ReadNarrow(value); }
  MStringScanner& arg(short& value) { return ReadNarrow(value); }
  MStringScanner& arg(char& value) { return ReadNarrow(value); }
  // The part's leading number ("." or "," as the decimal point); 0 when it has none.
  MStringScanner& arg(double& value);
  MStringScanner& arg(float& value);

  // Inspection: the part of placeholder number (empty when not reached) and how many
  // placeholders scanning reached.
  const MStringT<60>& GetPart(int number) const { return m_Slots[number].m_Part; }
  int GetPlaceholdersReached() const { return m_PlaceholdersReached; }
  int GetSlotCount() const { return m_SlotCount; }

 private:
  Slot m_Slots[kSlotCount];
  MStringT<60> m_Text;
  int32_t m_PlaceholdersReached = 0;
  int32_t m_SlotCount = 0;
  int32_t m_NextArgument = 0;

  bool HasPart() const { return m_NextArgument < m_PlaceholdersReached && m_NextArgument < kSlotCount; }
  // The integer of the current part in the width of T; taken counts the "-" and digits.
  template <class T>
  T ReadInteger(int& taken) const;
  template <class T>
  MStringScanner& ReadNarrow(T& value) {
    if (!HasPart()) return *this;
    int taken = 0;
    value = ReadInteger<T>(taken);
    if (taken > 0) ++m_NextArgument;
    else m_PlaceholdersReached = m_NextArgument;
    return *this;
  }
};

// The scanner of a copy of format over text (declared with MStringT).
template <int N>
inline MStringScanner MStringT<N>::Scan(const MStringT<60>& format, const MStringT<60>& text) {
  return MStringScanner(format, text);
}

template <class T>
T MStringScanner::ReadInteger(int& taken) const {
  using Unsigned = std::make_unsigned_t<T>;
  const MStringT<60>& part = m_Slots[m_NextArgument].m_Part;
  const bool hexadecimal = (m_Slots[m_NextArgument].m_Flags & kHexadecimal) != 0;
  const int length = part.GetLength();
  int i = 0;
  bool negative = length > 0 && part[0] == '-';
  if (negative) i = 1;
  Unsigned accumulated = 0;
  for (; i < length; ++i) {
    unsigned c = part[i];
    unsigned digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hexadecimal && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (hexadecimal && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else break;
    accumulated = static_cast<Unsigned>(accumulated * static_cast<Unsigned>(hexadecimal ? 16 : 10) + digit);
  }
  taken = i;
  if (negative) accumulated = static_cast<Unsigned>(Unsigned(0) - accumulated);
  return static_cast<T>(accumulated);
}
