#include "graphics/MColor.h"

#include "kernel/MStringFormatter.h"

MStringT<60> MColor::GetString() const {
  return MStringT<60>::Format("{0x;02}{1x;02}{2x;02}{3x;02}")
      .arg(static_cast<long long>(r))
      .arg(static_cast<long long>(g))
      .arg(static_cast<long long>(b))
      .arg(static_cast<long long>(a));
}

void MColor::ParseString(const MStringT<60>& text) {
  uint32_t number = 0;
  const int length = text.GetLength();
  for (int i = 0; i < length; ++i) {
    const int c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    number = (number << 4) | uint32_t(digit);
  }
  if (length == 8) {
    *this = MColor(uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number));
  } else {
    *this = MColor(uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number), 255);
  }
}
