#include "kernel/MStringFormatter.h"

MException::MException(const MStringT<60>& caption, const MStringFormatter& formatter, int code)
    : m_Caption(caption), m_Message(formatter.GetString()), m_Code(code) {}

void MStringBuilder::Flush() {
  if (m_Pending == 0) return;
  int length = m_Target->GetLength();
  m_Target->PrepareToModifyAndResize(length + m_Pending);
  MChar* units = m_Target->GetWritableUnits();
  for (int i = 0; i < m_Pending; ++i) units[length + i] = m_Buffer[i];
  units[length + m_Pending] = MChar(0);
  m_Target->SetLength(length + m_Pending);
  m_Pending = 0;
}

namespace {
[[noreturn]] void ThrowEndsInSpecification() {
  throw MException("", "Formatting string ends in an argument specification.", 0);
}

bool IsDigit(MChar c) { return c >= '0' && c <= '9'; }

// Reads an optional "-" and decimal digits from at most limit characters at index,
// stopping at the first other character; advances index past what it read.
int ReadSmallNumber(const MStringT<60>& format, int& index, int limit) {
  const int length = format.GetLength();
  int end = index + limit < length ? index + limit : length;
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

MStringFormatter::MStringFormatter(MStringT<60> format) {
  MStringBuilder builder(&m_Result);
  const int length = format.GetLength();
  int i = 0;
  while (i < length) {
    MChar c = format[i];
    if (c == '{' && i + 1 < length && format[i + 1] == '{') {
      builder.Append(MChar('{'));
      i += 2;
      continue;
    }
    if (c == '}') {
      // "}c" gives c; a lone "}" at the very end stays as it is.
      builder.Append(i + 1 < length ? format[i + 1] : c);
      i += 2;
      continue;
    }
    if (c != '{') {
      builder.Append(c);
      ++i;
      continue;
    }
    ++i;
    int number = ReadSmallNumber(format, i, 3);
    // Numbers without a slot are parsed like the others but take no argument.
    Slot ignored;
    Slot* slot = &ignored;
    if (number >= 0 && number < kSlotCount) {
      slot = &m_Slots[number];
      if (number + 1 > m_SlotCount) m_SlotCount = number + 1;
      int position = m_Result.GetLength() + builder.GetPending();
      int order = 0;
      for (int s = 0; s < m_SlotCount; ++s)
        if (s != number && m_Slots[s].m_Position == position) ++order;
      slot->m_Position = position;
      slot->m_Order = static_cast<uint8_t>(order);
    }
    for (;;) {
      if (i >= length) ThrowEndsInSpecification();
      MChar option = format[i++];
      if (option == '}') break;
      if (option == 'x') {
        slot->m_Flags |= kHexadecimal;
      } else if (option == '+') {
        slot->m_Flags |= kPlusSign;
      } else if (option == '0' || option == ' ') {
        slot->m_Fill = static_cast<char>(static_cast<unsigned short>(option));
        int width = ReadSmallNumber(format, i, 2);
        slot->m_Width = static_cast<int8_t>(width < 0 ? 0 : width);
      } else if (option == '.') {
        int decimals = ReadSmallNumber(format, i, 2);
        slot->m_Decimals = static_cast<int8_t>(decimals < 0 ? 0 : decimals);
      }
    }
  }
}

MStringFormatter& MStringFormatter::arg(const MStringT<60>& text) {
  const int s = m_NextArgument++;
  if (s < 0 || s >= kSlotCount || s >= m_SlotCount) return *this;
  const Slot& slot = m_Slots[s];
  if (slot.m_Position < 0) return *this;
  int index = slot.m_Position < m_Result.GetLength() ? slot.m_Position : m_Result.GetLength();
  const int k = text.GetLength();
  m_Result.Insert(index, text);
  for (int j = s + 1; j < m_SlotCount; ++j) {
    Slot& other = m_Slots[j];
    if (other.m_Position > slot.m_Position || (other.m_Position == slot.m_Position && other.m_Order > slot.m_Order))
      other.m_Position += k;
  }
  return *this;
}

namespace {
const MStringFormatter::Slot* CurrentSlot(const MStringFormatter& formatter, int next) {
  static const MStringFormatter::Slot kDefault;
  return next >= 0 && next < formatter.GetSlotCount() ? &formatter.GetSlot(next) : &kDefault;
}
}  // namespace

MStringFormatter& MStringFormatter::arg(long long value) {
  const Slot& slot = *CurrentSlot(*this, m_NextArgument);
  MStringT<60> text;
  text.Release();
  text.InitializeInt(value, (slot.m_Flags & kHexadecimal) ? 16 : 10, slot.m_Width, MChar(slot.m_Fill));
  if ((slot.m_Flags & kPlusSign) && value > 0) text.Insert(0, MStringT<60>("+"));
  return arg(text);
}

MStringFormatter& MStringFormatter::arg(unsigned long long value) {
  const Slot& slot = *CurrentSlot(*this, m_NextArgument);
  const int base = (slot.m_Flags & kHexadecimal) ? 16 : 10;
  MStringT<60> text;
  if (value <= static_cast<unsigned long long>(INT64_MAX)) {
    text.InitializeInt(static_cast<long long>(value), static_cast<char>(base), slot.m_Width, MChar(slot.m_Fill));
  } else {
    // Beyond the signed range: the leading digits, then the last one.
    int width = slot.m_Width > 1 ? slot.m_Width - 1 : 0;
    text.InitializeInt(static_cast<long long>(value / base), static_cast<char>(base), static_cast<char>(width), MChar(slot.m_Fill));
    char last[2] = {"0123456789ABCDEF"[value % base], 0};
    text.AppendString(last, 1);
  }
  if ((slot.m_Flags & kPlusSign) && value != 0) text.Insert(0, MStringT<60>("+"));
  return arg(text);
}

MStringFormatter& MStringFormatter::arg(double value) {
  const Slot& slot = *CurrentSlot(*this, m_NextArgument);
  MStringT<60> text;
  text.InitializeFloat(value, slot.m_Decimals);
  if ((slot.m_Flags & kPlusSign) && value > 1e-10) text.Insert(0, MStringT<60>("+"));
  return arg(text);
}

// The string capacities are built once, in MString.cpp; their Format lives here.
template MStringFormatter MStringT<60>::Format(const MStringT<60>&);
template MStringFormatter MStringT<24>::Format(const MStringT<60>&);
template MStringFormatter MStringT<4>::Format(const MStringT<60>&);
