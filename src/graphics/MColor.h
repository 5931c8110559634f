#pragma once
// MColor: the colour of every drawing call, bitmap pixel and stored colour: four bytes red,
// green, blue, alpha in this order in memory (255 alpha is opaque). Read as one
// little-endian 32-bit word it is 0xAABBGGRR, the form settings keep colours in. What is
// here so far: the value, its word form and its text form; the HSV conversions and
// recolouring come with the skins.
//
// Stored texts are outside input: ParseString never fails and reads any text.
#include <cstdint>

#include "kernel/MString.h"

struct MColor {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  constexpr MColor() = default;
  constexpr MColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) : r(red), g(green), b(blue), a(alpha) {}

  // The colour of a word 0xAABBGGRR, and back.
  static constexpr MColor FromWord(uint32_t word) {
    return MColor(uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24));
  }
  constexpr uint32_t GetWord() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

  // Eight upper-case hexadecimal digits RRGGBBAA: opaque red is "FF0000FF".
  MStringT<60> GetString() const;
  // Reads hexadecimal digits up to the first other character (the low 32 bits count). A
  // text of exactly eight characters is RRGGBBAA; any other length RRGGBB with alpha 255.
  // The length counts every character, so "#FF8000" gives opaque black.
  void ParseString(const MStringT<60>& text);

  constexpr bool operator==(const MColor& other) const { return GetWord() == other.GetWord(); }
  constexpr bool operator!=(const MColor& other) const { return !(*this == other); }
};
