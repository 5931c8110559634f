#pragma once
// MStringFormatter fills numbered placeholders of a format, one argument at a time:
//   MStringT<60>::Format("{0:02}:{1:02}").arg(5LL).arg(7LL)  ->  "05:07"
// The format is parsed once, at construction: literal text goes to the result at once and
// each placeholder leaves a slot that remembers where its argument goes and how it is
// written. Arguments are given in placeholder-number order, whatever their order in the
// format.
//
// Placeholder: "{" number options "}". The number is read from at most three characters
// ("-" and digits; none gives 0). Options: "x" hexadecimal, "+" sign for positive values,
// "0" or space then up to two characters of width (fill "0" or space), "." then up to two
// characters of decimals (doubles; 4 when absent). Other characters, ":" and ";" among
// them, are ignored. "{{" is "{"; "}" followed by c is c; a lone "}" at the very end is kept.
// A placeholder cut off by the end of the format throws MException "Formatting string ends
// in an argument specification." (code 0). Numbers outside 0 to 31 are placeholders that
// take no argument and produce nothing. Arguments beyond the placeholders are dropped.
//
// Threads: a formatter belongs to the thread that made it.
#include <cstdint>

#include "kernel/MException.h"
#include "kernel/MString.h"

// Collects characters and appends them to a target in batches of up to 255.
class MStringBuilder {
 public:
  // target is borrowed and must outlive the builder.
  explicit MStringBuilder(MStringT<60>* target) : m_Target(target) {}
  MStringBuilder(const MStringBuilder&) = delete;
  MStringBuilder& operator=(const MStringBuilder&) = delete;
  ~MStringBuilder() { Flush(); }

  void Append(MChar c) {
    m_Buffer[m_Pending++] = c;
    if (m_Pending == kCapacity) Flush();
  }
  // Appends the pending characters to the target in one step.
  void Flush();
  int GetPending() const { return m_Pending; }

 private:
  static constexpr int kCapacity = 255;
  MStringT<60>* m_Target;
  MChar m_Buffer[kCapacity + 1];
  int m_Pending = 0;
};

class MStringFormatter {
 public:
  static constexpr int kSlotCount = 32;
  struct Slot {
    int32_t m_Position = -1;  // index in the result where the argument goes; -1: unused
    uint8_t m_Flags = 0;      // kHexadecimal, kPlusSign
    int8_t m_Width = 0;       // minimum digits of integers
    char m_Fill = ' ';
    int8_t m_Decimals = 4;
    uint8_t m_Order = 0;  // placeholders recorded earlier at the same position
  };
  enum : uint8_t { kHexadecimal = 1, kPlusSign = 2 };

  // Parses the format; throws for a placeholder cut off by the end.
  explicit MStringFormatter(MStringT<60> format);
  // Shares the result text; slots and progress are copied.
  MStringFormatter(const MStringFormatter& other) = default;

  // Inserts the text for the next placeholder number.
  MStringFormatter& arg(const MStringT<60>& text);
  // An integer by the slot's options: "+" (plus flag, value > 0), "-", fill up to the width,
  // digits (hexadecimal upper case with "x").
  MStringFormatter& arg(long long value);
  MStringFormatter& arg(unsigned long long value);
  // A decimal text with the slot's decimals (0 rounds halves to even; 10 or more:
  // significant digits); "+" when the plus flag is set and the value exceeds 1e-10.
  MStringFormatter& arg(double value);
  // Literals are texts, not pointers.
  MStringFormatter& arg(const char* text) { return arg(MStringT<60>(text)); }

  // The text so far: complete once every argument is given.
  const MStringT<60>& GetString() const { return m_Result; }
  operator MStringT<60>() const { return m_Result; }

  const Slot& GetSlot(int number) const { return m_Slots[number]; }
  int GetSlotCount() const { return m_SlotCount; }

 private:
  Slot m_Slots[kSlotCount];
  MStringT<60> m_Result;
  int32_t m_SlotCount = 0;
  int32_t m_NextArgument = 0;
};

// The formatter of a copy of format (declared with MStringT).
template <int N>
inline MStringFormatter MStringT<N>::Format(const MStringT<60>& format) {
  return MStringFormatter(format);
}
