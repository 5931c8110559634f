#pragma once
// The body of MBitmap::BitBlt (declared in graphics/MBitmap.h): a 1:1 block of a source
// bitmap combined into the target, once per colour operation. The block is clipped once
// (ClipBlockTransfer); the loops then run over pixels inside both bitmaps with no test.
// Rows go from the top also when source and target are one bitmap: only the unblended
// BitBltFast reorders rows for overlapping blocks. The light modes go a row at a time
// through their row kernels (graphics/raster/MPixelRows.h), except on a row that overlaps its
// own source without being it, where the pixel order of the plain loop decides the result.
#include "graphics/MBitmap.h"
#include "graphics/raster/MPixelRows.h"

template <class Op, class Source>
void MBitmap::BitBlt(MRectT<int> dst, Source& source, MVector2DT<int> pos, Op op) {
  if (!m_Pixels || m_Palettized || !source.m_Pixels || source.m_Palettized) return;
  if (ClipBlockTransfer(dst, source, pos)) return;
  const int width = dst.right - dst.left + 1;
  const MColor* from = reinterpret_cast<const MColor*>(source.m_Pixels) +
                       (static_cast<long long>(pos.y) * source.m_Width + pos.x);
  for (int y = dst.top; y <= dst.bottom; ++y, from += source.m_Width) {
    MColor* to = reinterpret_cast<MColor*>(m_Pixels) + (static_cast<long long>(y) * m_Width + dst.left);
    if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) {
      if (to == from || to + width <= from || from + width <= to) {
        MPixelRows::Blit(Op::kMode, to, from, width, op.m_Color.a);
        continue;
      }
    }
    for (int i = 0; i < width; ++i) op.ProcessPixel(to[i], from[i]);
  }
}
