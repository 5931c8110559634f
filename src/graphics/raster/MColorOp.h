#pragma once
// The pixel operations behind MColorOp::Enum: one type per colour operation, used as the
// template argument of the bitmap blits and rasterisers, so each operation gets its own
// inlined loop. Every operation carries an MColor; what it does with one pixel:
//   ProcessPixel(dst, sampled)                       a blit writes a sampled source pixel
//   ProcessShapePixel(bitmap, x, y, coverage, 0)     a shape blends the colour by coverage
// The caller keeps (x, y) inside the bitmap, which holds 32-bit pixels.
//
// MCompoundProcessor chains a colour operation and an alpha operation (the MAlphaOp family
// of graphics/MAlphaMask.h): the colour step first, then the alpha byte of the same pixel.
//
// Shape weights: w = (coverage x (colour alpha + 1)) >> 8.
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/MColor.h"
#include "graphics/MStyleIndices.h"

namespace MColorOp {

namespace Detail {
inline MColor& PixelAt(MBitmap& bitmap, int x, int y) {
  return reinterpret_cast<MColor*>(bitmap.m_Pixels)[static_cast<long long>(y) * bitmap.m_Width + x];
}
inline uint8_t ShapeWeight(unsigned char coverage, const MColor& colour) {
  return static_cast<uint8_t>((coverage * (colour.a + 1)) >> 8);
}
inline uint8_t Mix(int dst, int src, int w) { return static_cast<uint8_t>((dst * (255 - w) + src * w) >> 8); }
}  // namespace Detail

// Copies: red, green and blue as sampled, alpha ((a + 1) x A) >> 8 for the colour's alpha A
// (the blit's constant alpha; 255 keeps a).
struct CopyOp {
  MColor m_Color{0, 0, 0, 255};
  void ProcessPixel(MColor& dst, MColor sampled) const {
    dst = MColor(sampled.r, sampled.g, sampled.b, static_cast<uint8_t>(((sampled.a + 1) * m_Color.a) >> 8));
  }
};

// Lays the colour over the pixel: a transparent pixel becomes the colour at alpha w; else the
// colour is mixed in by w and alpha rises by w (saturating).
struct OverlayOp {
  MColor m_Color;
  void ProcessShapePixel(MBitmap& bitmap, int x, int y, unsigned char coverage, int) const {
    MColor& p = Detail::PixelAt(bitmap, x, y);
    const int w = Detail::ShapeWeight(coverage, m_Color);
    if (p.a == 0) {
      p = MColor(m_Color.r, m_Color.g, m_Color.b, static_cast<uint8_t>(w));
      return;
    }
    if (w == 255) {
      p.r = m_Color.r;
      p.g = m_Color.g;
      p.b = m_Color.b;
    } else if (w != 0) {
      p.r = Detail::Mix(p.r, m_Color.r, w);
      p.g = Detail::Mix(p.g, m_Color.g, w);
      p.b = Detail::Mix(p.b, m_Color.b, w);
    }
    const int alpha = p.a + w;
    p.a = static_cast<uint8_t>(alpha > 255 ? 255 : alpha);
  }
};

// Adds the colour, weighted, to red, green and blue (saturating); alpha stays.
struct AddOp {
  MColor m_Color;
  static uint8_t AddChannel(int dst, int src, int w) {
    const int sum = dst + ((w * (src + 1)) >> 8);
    return static_cast<uint8_t>(sum > 255 ? 255 : sum);
  }
  void ProcessShapePixel(MBitmap& bitmap, int x, int y, unsigned char coverage, int) const {
    MColor& p = Detail::PixelAt(bitmap, x, y);
    const int w = Detail::ShapeWeight(coverage, m_Color);
    p.r = AddChannel(p.r, m_Color.r, w);
    p.g = AddChannel(p.g, m_Color.g, w);
    p.b = AddChannel(p.b, m_Color.b, w);
  }
};

// Moves red, green and blue towards the average of pixel and colour by w; a transparent
// pixel becomes the colour at alpha w; otherwise alpha stays.
struct AverageOp {
  MColor m_Color;
  void ProcessShapePixel(MBitmap& bitmap, int x, int y, unsigned char coverage, int) const {
    MColor& p = Detail::PixelAt(bitmap, x, y);
    const int w = Detail::ShapeWeight(coverage, m_Color);
    if (p.a == 0) {
      p = MColor(m_Color.r, m_Color.g, m_Color.b, static_cast<uint8_t>(w));
      return;
    }
    if (w == 0) return;
    p.r = Average(p.r, m_Color.r, w);
    p.g = Average(p.g, m_Color.g, w);
    p.b = Average(p.b, m_Color.b, w);
  }
  static uint8_t Average(int dst, int src, int w) {
    const int average = (src + dst) >> 1;
    return w == 255 ? static_cast<uint8_t>(average) : static_cast<uint8_t>((dst * (255 - w) + w * average) >> 8);
  }
};

}  // namespace MColorOp

// A colour operation followed by an alpha operation on the pixel's alpha byte, both with
// the same coverage.
template <class ColorOp, class AlphaOp>
struct MCompoundProcessor {
  ColorOp m_ColorOp;
  AlphaOp m_AlphaOp;
  void ProcessShapePixel(MBitmap& bitmap, int x, int y, unsigned char coverage, int flags) const {
    m_ColorOp.ProcessShapePixel(bitmap, x, y, coverage, flags);
    m_AlphaOp.Process(MColorOp::Detail::PixelAt(bitmap, x, y).a, coverage);
  }
};
