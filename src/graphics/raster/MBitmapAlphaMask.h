#pragma once
// The body of MBitmap::AlphaMask (declared in graphics/MBitmap.h): one colour painted
// through an 8-bit coverage mask, once per colour operation. Glyphs of text come this way.
// The block is clipped once; the mask row and the target row then advance together, a row
// at a time through the row kernels for the light modes.
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/raster/MPixelRows.h"

template <class Op>
void MBitmap::AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> pos, Op op, int invert) {
  if (!m_Pixels || m_Palettized || !mask.m_Pixels) return;
  if (ClipBlockTransfer(dst, mask, pos)) return;
  const int width = dst.right - dst.left + 1;
  const uint8_t flip = invert ? 255 : 0;
  const uint8_t* from = mask.m_Pixels + (static_cast<long long>(pos.y) * mask.m_Width + pos.x);
  for (int y = dst.top; y <= dst.bottom; ++y, from += mask.m_Width) {
    MColor* to = reinterpret_cast<MColor*>(m_Pixels) + (static_cast<long long>(y) * m_Width + dst.left);
    if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None)
      MPixelRows::Mask(Op::kMode, to, from, width, op.m_Color, flip);
    else
      for (int i = 0; i < width; ++i) op.ProcessShapePixel(to[i], static_cast<unsigned char>(from[i] ^ flip));
  }
}
