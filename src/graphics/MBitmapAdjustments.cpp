// Whole-image colour adjustments of MBitmap and its recolouring by colourisation settings.
#include <cmath>
#include <utility>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"

namespace {
uint8_t ClampByte(long long value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// A parameter x 255 rounded to nearest (ties to even). Parameters come from skin files:
// NaN counts as 0 and magnitudes are bounded so the integer arithmetic cannot overflow.
long long Scaled(double parameter) {
  const double scaled = std::nearbyint(parameter * 255.0);
  // Only NaN differs from itself. It has to be caught before the cast below, because converting
  // NaN to an integer is undefined.
  if (!(scaled == scaled)) return 0;
  return static_cast<long long>(scaled > 1e9 ? 1e9 : scaled < -1e9 ? -1e9 : scaled);
}
}  // namespace

// Runs f on the 256 palette entries of a palettized bitmap, leaving the indices alone, or else on
// every pixel. It does nothing without pixels and does not mark the bitmap modified, so callers do
// that themselves.
template <class F>
void MBitmap::ForEachColor(F f) {
  if (!m_Pixels) return;
  MColor* colors = m_Palettized ? GetPalette()->m_Colors : GetColors();
  const long long count = m_Palettized ? 256 : static_cast<long long>(m_Width) * m_Height;
  for (long long i = 0; i < count; ++i) f(colors[i]);
}

void MBitmap::Invert() {
  ForEachColor([](MColor& c) {
    c.r = static_cast<uint8_t>(255 - c.r);
    c.g = static_cast<uint8_t>(255 - c.g);
    c.b = static_cast<uint8_t>(255 - c.b);
  });
  SetModified();
}

void MBitmap::SetAlpha(unsigned char alpha) {
  ForEachColor([alpha](MColor& c) { c.a = alpha; });
  SetModified();
}

// Gives fully transparent pixels a colour taken from visible ones while their alpha stays 0. They
// are first set to a marker colour, then those touching a visible pixel take its colour, and the
// work list spreads these colours on diagonally. With no visible pixel at all, every pixel keeps
// the marker.
void MBitmap::FixZeroAlpha() {
  if (!m_Pixels || m_Palettized || IsEmpty()) return;
  const MColor unfilled(255, 0, 0, 0);
  MColor* pixels = GetColors();
  const int width = m_Width, height = m_Height;
  auto at = [&](int x, int y) -> MColor& { return pixels[static_cast<long long>(y) * width + x]; };
  auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
  for (long long i = 0; i < static_cast<long long>(width) * height; ++i)
    if (pixels[i].a == 0) pixels[i] = unfilled;

  std::vector<std::pair<int, int>> work;
  static const int kRing[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      MColor& pixel = at(x, y);
      if (pixel.a != 0) continue;
      const MColor* best = nullptr;
      for (const auto& step : kRing) {
        const int nx = x + step[0], ny = y + step[1];
        if (!inside(nx, ny)) continue;
        const MColor& neighbour = at(nx, ny);
        // Only visible neighbours count, so pixels filled earlier in this pass are not sources. On
        // equal alpha the first in kRing order wins.
        if (neighbour.a > 0 && (!best || neighbour.a > best->a)) best = &neighbour;
      }
      if (!best) continue;
      // A filled pixel must never look unfilled.
      pixel = MColor(best->r == 255 && best->g == 0 && best->b == 0 ? 254 : best->r, best->g, best->b, 0);
      work.emplace_back(x, y);
    }
  }
  static const int kDiagonals[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  const size_t limit = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < work.size() && i < limit; ++i) {
    // Copied, not referenced: emplace_back below may reallocate the vector.
    const auto [x, y] = work[i];
    const MColor colour = at(x, y);
    for (const auto& step : kDiagonals) {
      const int nx = x + step[0], ny = y + step[1];
      if (inside(nx, ny) && at(nx, ny) == unfilled) {
        at(nx, ny) = colour;
        work.emplace_back(nx, ny);
      }
    }
  }
}

// Contrast stretches each channel around 127, then brightness is added. With contrast 2 and
// brightness 0.2, c is 510 and b is 51, so 100 becomes -27 * 510 / 255 + 127 + 51 = 124.
void MBitmap::AdjustContrastBrightness(double contrast, double brightness) {
  const long long c = Scaled(contrast), b = Scaled(brightness);
  if (!(c == 255 && b == 0)) {
    ForEachColor([c, b](MColor& colour) {
      auto adjust = [c, b](uint8_t v) { return ClampByte((static_cast<long long>(v) - 127) * c / 255 + 127 + b); };
      colour.r = adjust(colour.r);
      colour.g = adjust(colour.g);
      colour.b = adjust(colour.b);
    });
  }
  SetModified();
}

void MBitmap::AdjustHSV(double hue, double saturation, double value) {
  const long long h = Scaled(hue), s = Scaled(saturation), v = Scaled(value);
  if (h != 0 || s != 0 || v != 0) {
    // The remainder of a negative number is negative, hence the second step: hue -0.25 gives -64,
    // then 192, and H 100 becomes 292 & 255 = 36.
    const int hueShift = static_cast<int>(((h % 256) + 256) % 256);
    ForEachColor([&](MColor& colour) {
      unsigned char H, S, V;
      colour.GetHSV(H, S, V);
      // Hue wraps around while saturation and value clamp. Saturation is relative: s = 0 keeps S,
      // and s = -255 leaves S / 256, which is 0 for any byte.
      colour.SetHSV(static_cast<unsigned char>((H + hueShift) & 255), ClampByte(S * (s + 256) / 256), ClampByte(V + v));
    });
  }
  SetModified();
}

void MBitmap::ChangeSaturation(int add, float factor) {
  ForEachColor([add, factor](MColor& colour) {
    unsigned char H, S, V;
    colour.GetHSV(H, S, V);
    float product = static_cast<float>(S) * factor;
    // An infinite factor times a saturation of 0 is NaN, so this is tested per colour and not once
    // on factor.
    if (!(product == product)) product = 0;
    product = product > 1e9f ? 1e9f : product < -1e9f ? -1e9f : product;
    colour.SetHSV(H, ClampByte(static_cast<long long>(product) + add), V);
  });
  SetModified();
}

// Turns the largest channel m into 255 - m and scales the others alike, keeping their proportions
// up to truncation: (200, 100, 50) becomes (55, 27, 13).
void MBitmap::InvertBrightness() {
  ForEachColor([](MColor& colour) {
    const int m = colour.r > colour.g ? (colour.r > colour.b ? colour.r : colour.b) : (colour.g > colour.b ? colour.g : colour.b);
    // Black has no proportions to keep and would divide by zero, so it becomes white.
    if (m == 0) {
      colour.r = colour.g = colour.b = 255;
      return;
    }
    colour.r = static_cast<uint8_t>(colour.r * (255 - m) / m);
    colour.g = static_cast<uint8_t>(colour.g * (255 - m) / m);
    colour.b = static_cast<uint8_t>(colour.b * (255 - m) / m);
  });
  SetModified();
}

void MBitmap::Colorize(const MColorizationSettings& settings) {
  if (!settings.HasEffect()) return;
  const MColor target = settings.m_Color;
  // A target with alpha 0 skips the tint, but the adjustments at the end still apply.
  if (target.a != 0) {
    if (settings.m_ColorizeBrightness) {
      ForEachColor([&](MColor& colour) {
        colour.Colorize(target, settings.m_ColorizeSaturation ? 1 : 0, 1, settings.m_Algorithm);
      });
    } else {
      unsigned char targetHue, targetSaturation, targetValue;
      target.GetHSV(targetHue, targetSaturation, targetValue);
      ForEachColor([&](MColor& colour) {
        unsigned char H, S, V;
        colour.GetHSV(H, S, V);
        MColor copy = target;
        // Each pixel keeps its own value here, and its own saturation unless that is colourised
        // too.
        copy.SetHSV(targetHue, settings.m_ColorizeSaturation ? targetSaturation : S, V);
        colour.LayOver(copy, target.a);
      });
    }
  }
  // These work on the already tinted colours, and the order matters because each step clamps to
  // bytes.
  AdjustContrastBrightness(settings.m_Contrast, settings.m_Brightness);
  AdjustHSV(settings.m_Hue, settings.m_Saturation, 0);
  SetModified();
}
