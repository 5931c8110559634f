/*
 * Cuts a text into parts by walking a format and the text side by side, then converts the parts to
 * numbers on request. The constructor fills the slots by placeholder number and counts the
 * placeholders it reached; the arg calls then read the slots from 0 upwards. That count and the
 * next-argument index tell arg whether a part is left, so a scan that stopped early leaves later
 * variables untouched.
 */
#include "kernel/MStringScanner.h"

#include "kernel/MException.h"

namespace {
bool IsWhitespace(MChar c) { return c <= 32; }
bool IsDigit(MChar c) { return c >= '0' && c <= '9'; }

// An optional "-" and decimal digits within at most limit characters from index; index
// moves past what was read.
int ReadSmallNumber(const MStringT<60>& format, int& index, int limit) {
  const int length = format.GetLength();
  // The limit counts the "-" too, so with limit 3 "-12" is read whole. Without digits the result
  // is 0, which makes "{}" placeholder 0.
  const int end = index + limit < length ? index + limit : length;
  bool negative = false;
  if (index < end && format[index] == '-') {
    negative = true;
    ++index;
  }
  int value = 0;
  while (index < end && IsDigit(format[index])) value = value * 10 + (format[index++] - '0');
  return negative ? -value : value;
}
}  // namespace

MStringScanner::MStringScanner(MStringT<60> format, const MStringT<60>& text) : m_Text(text) {
  const int formatLength = format.GetLength();
  const int textLength = m_Text.GetLength();
  int f = 0;
  int t = 0;
  // Ends as soon as either side is used up: "{0}:{1}" over "5" reaches one placeholder.
  while (f < formatLength && t < textLength) {
    MChar c = format[f];
    // Tested before the placeholder case, which would otherwise take the first brace of "{{" as
    // its start.
    if (c == '{' && f + 1 < formatLength && format[f + 1] == '{') {
      if (m_Text[t] != '{') return;
      f += 2;
      ++t;
      continue;
    }
    if (c == '{') {
      ++f;
      int number = ReadSmallNumber(format, f, 3);
      uint8_t flags = 0;
      for (;;) {
        if (f >= formatLength) throw MException("", "Formatting string ends in an argument specification.", 0);
        MChar option = format[f++];
        if (option == '}') break;
        // The other options matter only to the formatter. In "{0:02}" the ":" is passed over, and
        // the "0" takes the width 2 with it.
        if (option == 'x') flags |= kHexadecimal;
        else if (option == '+') flags |= kPlusSign;
        else if (option == '0' || option == ' ' || option == '.') ReadSmallNumber(format, f, 2);
      }
      ++m_PlaceholdersReached;
      // Only looked at, not consumed: the next round matches the delimiter against the text as a
      // literal.
      MChar delimiter = f < formatLength ? format[f] : MChar(0);
      int end = t;
      if (delimiter > 32) {
        while (end < textLength && m_Text[end] != delimiter) ++end;
      } else {
        while (end < textLength && !IsWhitespace(m_Text[end])) ++end;
      }
      if (number >= 0 && number < kSlotCount) {
        if (number + 1 > m_SlotCount) m_SlotCount = number + 1;
        // A placeholder number used twice keeps the later part.
        m_Slots[number].m_Part = m_Text.GetSubString(t, end - t);
        m_Slots[number].m_Flags = flags;
      }
      t = end;
      continue;
    }
    // "}c" matches c as if it stood alone; a lone "}" at the very end matches itself.
    int step = 1;
    if (c == '}' && f + 1 < formatLength) {
      c = format[f + 1];
      step = 2;
    }
    if (IsWhitespace(c)) {
      if (!IsWhitespace(m_Text[t])) return;
      f += step;
      while (f < formatLength && IsWhitespace(format[f])) ++f;
      while (t < textLength && IsWhitespace(m_Text[t])) ++t;
      continue;
    }
    if (m_Text[t] != c) return;
    f += step;
    ++t;
  }
}

MStringScanner& MStringScanner::arg(long long& value) {
  if (!HasPart()) return *this;
  int taken = 0;
  value = ReadInteger<long long>(taken);
  ++m_NextArgument;
  return *this;
}

MStringScanner& MStringScanner::arg(double& value) {
  if (!HasPart()) return *this;
  value = m_Slots[m_NextArgument++].m_Part.GetDouble();
  return *this;
}

MStringScanner& MStringScanner::arg(float& value) {
  if (!HasPart()) return *this;
  value = static_cast<float>(m_Slots[m_NextArgument++].m_Part.GetDouble());
  return *this;
}

// MStringT's members are instantiated in MString.cpp, which does not see this header.
template MStringScanner MStringT<60>::Scan(const MStringT<60>&, const MStringT<60>&);
template MStringScanner MStringT<24>::Scan(const MStringT<60>&, const MStringT<60>&);
template MStringScanner MStringT<4>::Scan(const MStringT<60>&, const MStringT<60>&);

MVector2DT<int> MParseIntPair(const MStringT<60>& text) {
  MVector2DT<int> pair;
  MStringScanner comma("{0},{1}", text);
  // For "12;34" the first part finds no comma and runs to the end, so only one placeholder is
  // reached and the semicolon format is tried. A lone "12" also goes that way and sets x alone.
  if (comma.GetPlaceholdersReached() == 2) {
    comma.arg(pair.x).arg(pair.y);
    return pair;
  }
  MStringScanner semicolon("{0};{1}", text);
  semicolon.arg(pair.x).arg(pair.y);
  return pair;
}
