#pragma once
// MColor: the colour of every drawing call, bitmap pixel and stored colour: four bytes red,
// green, blue, alpha in this order in memory (255 alpha is opaque). Read as one
// little-endian 32-bit word it is 0xAABBGGRR, the form settings keep colours in. Besides
// the value: its text form, HSV conversions, the recolouring that skin colourisation
// applies to every pixel, and the display colours of plug-in categories.
//
// The 8-bit HSV scale: hue 0..255 for a full turn (red 0, green 85, blue 170, wrapping
// modulo 256), saturation 0 (grey) to 255, value = the largest channel. The float form
// takes hue 0 up to 1, saturation and value 0..1. The 8-bit conversions and Colorize run
// per pixel on whole images: integer arithmetic only, and their roundings are part of the
// contract (recoloured skins must come out byte for byte the same).
//
// Stored texts are outside input: ParseString never fails and reads any text.
#include <cstdint>

#include "kernel/MString.h"

namespace MColorizationBrightnessAlgorithm {
// How Colorize moves the brightness; stored by the names of
// MKeywords::MColorizationBrightnessAlgorithm.
enum Enum : int32_t { FullBrightness = 0, LinearBrightness = 1, BrightnessOnlySaturated = 2 };
}  // namespace MColorizationBrightnessAlgorithm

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

  // Hue, saturation and value on the 8-bit scale.
  void GetHSV(unsigned char& hue, unsigned char& saturation, unsigned char& value) const;
  // Red, green and blue from 8-bit HSV; alpha stays.
  void SetHSV(unsigned char hue, unsigned char saturation, unsigned char value);
  // Red, green and blue from float HSV; alpha stays. A hue of 1 or more (or of -1/6 or
  // less) leaves the colour unchanged.
  void SetHSV(float hue, float saturation, float value);
  // Recolours this colour towards target: target's hue; its saturation when saturation is
  // set, else the target's scaled by the own; the own value, moved by algorithm when
  // brightness is set. The result is laid over this colour by target's alpha (0: no
  // change); this colour's alpha never changes.
  void Colorize(MColor target, char saturation, char brightness, MColorizationBrightnessAlgorithm::Enum algorithm);
  // Lays colour's red, green and blue over this colour's by weight (0 keeps, 255 replaces);
  // alpha stays.
  void LayOver(MColor colour, uint8_t weight);
  // The saturation (CopyS) or the value (CopyV) of colour put into this colour, the rest of
  // its hue, saturation and value kept, then laid over this colour by colour's alpha as the
  // weight; this colour's alpha stays.
  void CopyS(MColor colour);
  void CopyV(MColor colour);
  // The display colour of a plug-in category name (opaque); (79, 108, 127) when no
  // category matches.
  static MColor GetColorByPluginCategory(const MStringT<60>& category);

  constexpr bool operator==(const MColor& other) const { return GetWord() == other.GetWord(); }
  constexpr bool operator!=(const MColor& other) const { return !(*this == other); }
};
