/*
 * Converts colours to and from hexadecimal text and HSV, blends one over another, tints them, and
 * picks a colour for a category name. CopyS, CopyV and Colorize share one path: GetHSV splits both
 * colours into bytes, the byte SetHSV builds a mixed colour in a copy, and LayOver blends that
 * copy in. The other colour's alpha serves as the blend weight there, while this colour's own
 * alpha stays as it was. Hue fills the whole byte, 0 to 255 for one turn, so hue arithmetic may
 * wrap.
 */
#include "graphics/MColor.h"

#include <cmath>

#include "kernel/MStringFormatter.h"

// The channels go out in the order r, g, b, a, which is the order the eight-character branch of
// ParseString reads.
MStringT<60> MColor::GetString() const {
  return MStringT<60>::Format("{0x;02}{1x;02}{2x;02}{3x;02}")
      .arg(static_cast<long long>(r))
      .arg(static_cast<long long>(g))
      .arg(static_cast<long long>(b))
      .arg(static_cast<long long>(a));
}

// Reading stops at the first character that isn't a hex digit, but the layout is chosen by the
// length of the whole text. "FF8000" gives 255, 128, 0 with alpha 255, "FF800080" the same with
// alpha 128, and empty text opaque black.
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

namespace {
uint8_t ClampByte(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }
}  // namespace

void MColor::GetHSV(unsigned char& hue, unsigned char& saturation, unsigned char& value) const {
  const int max = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const int min = r < g ? (r < b ? r : b) : (g < b ? g : b);
  const int d = max - min;
  value = static_cast<unsigned char>(max);
  // Greys leave here, so neither division below can be by zero: a nonzero d also means a nonzero
  // max.
  if (d == 0) {
    hue = saturation = 0;
    return;
  }
  saturation = static_cast<unsigned char>(d * 255 / max);
  int h;
  if (r == max) h = ((g - b) * 255) / (6 * d);
  else if (g == max) h = 85 + ((b - r) * 255) / (6 * d);
  else h = 170 + ((r - g) * 255) / (6 * d);
  // With red highest and blue above green, h is negative and the mask wraps it: 255, 0, 255 gives
  // -42, stored as 214.
  hue = static_cast<unsigned char>(h & 255);
}

void MColor::SetHSV(unsigned char hue, unsigned char saturation, unsigned char value) {
  const int s = saturation, v = value;
  if (s == 0) {
    r = g = b = value;
    return;
  }
  // The top bits of 6 * hue select one of six sectors (at most 1530 >> 8 = 5) and the low byte is
  // the position within it. Hue 85 gives 510, so sector 1 and f 254; at full saturation and value
  // the result is 1, 255, 0, so a round trip through GetHSV can be off by one.
  const int t = 6 * hue, sector = t >> 8, f = t & 255;
  const uint8_t p = static_cast<uint8_t>(((255 - s) * (v + 1)) >> 8);
  const uint8_t q = static_cast<uint8_t>(((255 - (((s + 1) * f) >> 8)) * (v + 1)) >> 8);
  const uint8_t u = static_cast<uint8_t>(((255 - (((s + 1) * (255 - f)) >> 8)) * (v + 1)) >> 8);
  switch (sector) {
    case 0: *this = MColor(value, u, p, a); break;
    case 1: *this = MColor(q, value, p, a); break;
    case 2: *this = MColor(p, value, u, a); break;
    case 3: *this = MColor(p, q, value, a); break;
    case 4: *this = MColor(u, p, value, a); break;
    default: *this = MColor(value, p, q, a); break;
  }
}

void MColor::SetHSV(float hue, float saturation, float value) {
  // Channels out of 0..1 wrap to their low 8 bits; the conversion is kept in the int range.
  auto channel = [](float x) {
    const float scaled = std::nearbyint(x * 255.0f);
    const float bounded = scaled > 1e9f ? 1e9f : scaled < -1e9f ? -1e9f : scaled;
    return static_cast<uint8_t>(static_cast<long long>(bounded) & 255);
  };
  // Hue isn't looked at for a grey, and the channel is truncated, not rounded as in the lambda:
  // value 0.5 gives 127 here, 128 there.
  if (saturation == 0.0f) {
    const float scaled = value * 255.0f;
    const float bounded = scaled > 1e9f ? 1e9f : scaled < -1e9f ? -1e9f : scaled;
    r = g = b = static_cast<uint8_t>(static_cast<long long>(bounded) & 255);
    return;
  }
  const float x = 6.0f * hue;
  // A hue of 1 or more leaves the colour unchanged; it isn't wrapped round to 0.
  if (!(x > -1.0f && x < 6.0f)) return;  // also NaN
  const int i = static_cast<int>(x);
  const float f = x - static_cast<float>(i);
  const float p = (1.0f - saturation) * value;
  const float q = (1.0f - saturation * f) * value;
  const float u = ((f - 1.0f) * saturation + 1.0f) * value;
  switch (i) {
    case 0: *this = MColor(channel(value), channel(u), channel(p), a); break;
    case 1: *this = MColor(channel(q), channel(value), channel(p), a); break;
    case 2: *this = MColor(channel(p), channel(value), channel(u), a); break;
    case 3: *this = MColor(channel(p), channel(q), channel(value), a); break;
    case 4: *this = MColor(channel(u), channel(p), channel(value), a); break;
    case 5: *this = MColor(channel(value), channel(p), channel(q), a); break;
    default: break;
  }
}

// Weights 0 and 255 are handled apart because the shift divides by 256 while the weights add up to
// 255: white over white at weight 128 gives 254.
void MColor::LayOver(MColor colour, uint8_t weight) {
  if (weight == 0) return;
  if (weight == 255) {
    r = colour.r;
    g = colour.g;
    b = colour.b;
    return;
  }
  const int keep = 255 - weight;
  r = static_cast<uint8_t>((r * keep + colour.r * weight) >> 8);
  g = static_cast<uint8_t>((g * keep + colour.g * weight) >> 8);
  b = static_cast<uint8_t>((b * keep + colour.b * weight) >> 8);
}

void MColor::CopyS(MColor colour) {
  unsigned char hue, saturation, value, otherHue, otherSaturation, otherValue;
  GetHSV(hue, saturation, value);
  colour.GetHSV(otherHue, otherSaturation, otherValue);
  // SetHSV keeps alpha, so colour.a is still the caller's weight on the next line. A grey has hue
  // 0 and therefore takes on a red tint.
  colour.SetHSV(hue, otherSaturation, value);
  LayOver(colour, colour.a);
}

void MColor::CopyV(MColor colour) {
  unsigned char hue, saturation, value, otherHue, otherSaturation, otherValue;
  GetHSV(hue, saturation, value);
  colour.GetHSV(otherHue, otherSaturation, otherValue);
  colour.SetHSV(hue, saturation, otherValue);
  LayOver(colour, colour.a);
}

// Hue comes from target. A nonzero saturation flag takes target's saturation outright, and a zero
// brightness flag keeps this colour's own value.
void MColor::Colorize(MColor target, char saturation, char brightness, MColorizationBrightnessAlgorithm::Enum algorithm) {
  unsigned char ownHue, ownSaturation, ownValue, targetHue, targetSaturation, targetValue;
  GetHSV(ownHue, ownSaturation, ownValue);
  target.GetHSV(targetHue, targetSaturation, targetValue);
  const int vP = ownValue, vT = targetValue, sP = ownSaturation;
  int v = vP;
  if (brightness) {
    switch (algorithm) {
      case MColorizationBrightnessAlgorithm::FullBrightness:
        // A target value near the middle changes nothing, 0 gives black and 255 full value: an own
        // value of 200 stays 200 for targets 127 and 128. Both halves stay within 0..255, so no
        // clamp is needed.
        v = vT < 128 ? ((vP + 1) * (2 * vT + 1)) >> 8 : 255 - (((256 - vP) * (511 - 2 * vT)) >> 8);
        break;
      case MColorizationBrightnessAlgorithm::LinearBrightness:
        v = ClampByte(vP + vT - 128);
        break;
      case MColorizationBrightnessAlgorithm::BrightnessOnlySaturated:
        // The shift grows with the square of the own saturation: none for greys, half of vT - 128
        // at saturation 128, almost double at 255.
        v = ClampByte(vP + ((vT - 128) * sP * sP) / 32768);
        break;
      default:
        break;
    }
  }
  // Scaling by the own saturation keeps greys grey, since 1 * 255 >> 8 is 0, and a fully saturated
  // colour gets target's saturation exactly.
  const int s = saturation ? targetSaturation : ((sP + 1) * targetSaturation) >> 8;
  MColor copy = target;
  copy.SetHSV(targetHue, static_cast<unsigned char>(s), static_cast<unsigned char>(v));
  LayOver(copy, target.a);
}

MColor MColor::GetColorByPluginCategory(const MStringT<60>& category) {
  struct Row {
    bool equal;
    const char* word;
    uint8_t red, green, blue;
  };
  static const Row rows[] = {
      {true, "Dynamics", 127, 93, 0},      {true, "Distortion", 127, 0, 0},    {true, "Modulation", 0, 73, 127},
      {true, "Stereo", 0, 127, 125},       {true, "Spectral", 127, 0, 50},     {true, "Special", 127, 0, 0},
      {true, "Synthesis", 127, 42, 110},   {true, "Instrument", 127, 42, 110}, {true, "MKolvrane", 0, 73, 127},
      {true, "Studio", 0, 73, 127},        {true, "Guitar", 127, 0, 0},        {true, "Stomps Main", 0, 127, 27},
      {true, "Stomps FX", 127, 93, 0},     {false, "Reverb", 114, 127, 0},     {false, "Delay", 114, 127, 0},
      {false, "EQ", 0, 127, 27},           {false, "Generator", 127, 42, 110}, {false, "Filter", 0, 127, 27},
      {false, "Saturation", 127, 0, 0},    {false, "Limit", 127, 0, 0},        {false, "Time", 127, 42, 110},
      {false, "Pitch", 127, 0, 50},        {false, "FX", 127, 0, 0},
  };
  // The first matching row wins, so order matters: "Stomps FX" must meet its exact row before the
  // "FX" search row, which would give 127, 0, 0 instead of 127, 93, 0.
  for (const Row& row : rows) {
    const MStringT<60> word(row.word);
    const bool match = row.equal ? MStringT<60>::CompareStrings(category, 0, word, 0, 2147483647) == 0
                                 : category.SearchT(word, 0) >= 0;
    if (match) return MColor(row.red, row.green, row.blue, 255);
  }
  return MColor(79, 108, 127, 255);
}
