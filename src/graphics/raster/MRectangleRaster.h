#pragma once
// The rectangle primitives of MBitmap: the one-pixel outline and the filled rectangle, one
// instance per colour operation (graphics/raster/MColorOp.h). Both draw every pixel at
// coverage 255, where the shape weight equals the colour's alpha, and both expect ordered
// corners (the drawer orders them).
//
// The outline draws its edges in a fixed order, top row, bottom row, left column, right
// column, the columns only between the rows. A one-row outline therefore applies the rule
// twice to its row, and a one-column outline of three rows or more twice to the pixels
// between its ends: callers and stored looks rely on that, so it stays.
//
// Threads: as MBitmap.
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MPixelRows.h"

template <class Op>
void MBitmap::Rectangle(const MRectT<int>& rect, Op op) {
  if (!m_Pixels || m_Palettized) return;
  HLine(rect.left, rect.top, rect.right, op);
  HLine(rect.left, rect.bottom, rect.right, op);
  // Rows between the two horizontal edges only; 64 bits, so rows near the int limits do
  // not wrap.
  if (static_cast<long long>(rect.bottom) - rect.top < 2) return;
  VLine(rect.left, rect.top + 1, rect.bottom - 1, op);
  VLine(rect.right, rect.top + 1, rect.bottom - 1, op);
}

namespace MRectangleRaster {
// Lighten and Darken at one weight over many pixels: the amount a pixel's largest channel
// moves depends on the colour alone, so the factor that scales a pixel whose largest
// channel is v is tabled for every v once per fill (the rule of MColorOp::LightenOp and
// DarkenOp, graphics/raster/MColorOp.h, to the bit).
struct ValueScale {
  uint64_t m_Factor[256];
  uint8_t m_Grey;  // what black becomes
  ValueScale(int amount) {  // amount signed: up for Lighten, down for Darken
    for (int v = 0; v < 256; ++v) {
      int target = v + amount;
      target = target < 0 ? 0 : target > 255 ? 255 : target;
      m_Factor[v] = static_cast<uint64_t>(target) * MColorOp::Detail::kReciprocals.m_Factor[v];
      if (v == 0) m_Grey = static_cast<uint8_t>(target);
    }
  }
  void Apply(MColor& pixel) const {
    const MColor p = pixel;
    const int largest = MColorOp::Detail::Largest(p);
    if (largest == 0) {
      pixel = MColor(m_Grey, m_Grey, m_Grey, p.a);
      return;
    }
    const uint64_t factor = m_Factor[largest];
    pixel = MColor(static_cast<uint8_t>((p.r * factor) >> 24), static_cast<uint8_t>((p.g * factor) >> 24),
                   static_cast<uint8_t>((p.b * factor) >> 24), p.a);
  }
};
}  // namespace MRectangleRaster

template <class Op>
void MBitmap::FillRectangle(MRectT<int> rect, Op op) {
  if (!m_Pixels || m_Palettized) return;
  ClipRectangle(rect);
  if (rect.top > rect.bottom || rect.left > rect.right) return;
  MColor* row = reinterpret_cast<MColor*>(m_Pixels) + static_cast<long long>(rect.top) * m_Width;
  if constexpr (Op::kMode == MColorOp::Lighten || Op::kMode == MColorOp::Darken) {
    const int w = op.ShapeWeight(255), largest = MColorOp::Detail::Largest(op.m_Color);
    const MRectangleRaster::ValueScale scale(Op::kMode == MColorOp::Lighten ? ((largest + 1) * w) >> 8
                                                                             : -(((256 - largest) * w) >> 8));
    for (int y = rect.top; y <= rect.bottom; ++y, row += m_Width)
      for (int x = rect.left; x <= rect.right; ++x) scale.Apply(row[x]);
  } else if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) {
    const int w = op.ShapeWeight(255), width = rect.right - rect.left + 1;
    for (int y = rect.top; y <= rect.bottom; ++y, row += m_Width) MPixelRows::Fill(Op::kMode, row + rect.left, width, op.m_Color, w);
  } else {
    for (int y = rect.top; y <= rect.bottom; ++y, row += m_Width)
      for (int x = rect.left; x <= rect.right; ++x) op.ProcessShapePixel(row[x], 255);
  }
}
