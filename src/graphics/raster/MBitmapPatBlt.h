#pragma once
// The body of MBitmap::PatBltFromRect (declared in graphics/MBitmap.h): a tile of a source
// bitmap repeated over a destination, once per colour operation.
//
// The tile's phase at the clipped corner is found once per call (a floor modulo in 64 bits,
// so any origin works); the rows and columns then step through the tile and jump back at
// its edge, with no division per pixel.
#include <cstdint>
#include <cstring>

#include "graphics/MBitmap.h"
#include "graphics/raster/MPixelRows.h"

namespace MBitmapBlitDetail {
// value mod divisor in 0..divisor - 1 for divisor >= 1, whatever the sign of value.
inline int FloorModulo(long long value, int divisor) {
  const long long r = value % divisor;
  return static_cast<int>(r < 0 ? r + divisor : r);
}
}  // namespace MBitmapBlitDetail

template <class Op, class Source>
void MBitmap::PatBltFromRect(MRectT<int> dst, Source& source, MRectT<int> tile, Op op, int originX, int originY) {
  if (!m_Pixels || m_Palettized || !source.m_Pixels || source.m_Palettized) return;
  // A reversed tile or one reaching outside the source would read outside its pixels.
  if (tile.left < 0 || tile.top < 0 || tile.left > tile.right || tile.top > tile.bottom ||
      tile.right >= source.m_Width || tile.bottom >= source.m_Height)
    return;
  if (ClipRectangle(dst)) return;
  const int tileWidth = tile.right - tile.left + 1, tileHeight = tile.bottom - tile.top + 1;
  const int firstColumn =
      tile.left + MBitmapBlitDetail::FloorModulo(static_cast<long long>(dst.left) - originX, tileWidth);
  int sourceRow = tile.top + MBitmapBlitDetail::FloorModulo(static_cast<long long>(dst.top) - originY, tileHeight);
  // Each row is painted in chunks: the tile row is first laid out along a chunk in a
  // stack buffer (plain copies), so the rule runs in the same plain loop as a 1:1 blit's
  // instead of stopping at every tile edge.
  constexpr int kChunk = 256;
  MColor pattern[kChunk];
  const int right = dst.right;
  const MColor* sourcePixels = reinterpret_cast<const MColor*>(source.m_Pixels);
  for (int y = dst.top; y <= dst.bottom; ++y) {
    MColor* row = reinterpret_cast<MColor*>(m_Pixels) + static_cast<long long>(y) * m_Width;
    const MColor* tileRow = sourcePixels + static_cast<long long>(sourceRow) * source.m_Width;
    int column = firstColumn;
    for (int x = dst.left; x <= right;) {
      const int count = right - x + 1 < kChunk ? right - x + 1 : kChunk;
      for (int filled = 0; filled < count;) {
        const int run = tile.right - column + 1 < count - filled ? tile.right - column + 1 : count - filled;
        std::memcpy(pattern + filled, tileRow + column, static_cast<size_t>(run) * sizeof(MColor));
        filled += run;
        column += run;
        if (column > tile.right) column = tile.left;
      }
      MColor* to = row + x;
      if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) MPixelRows::Blit(Op::kMode, to, pattern, count, op.m_Color.a);
      else
        for (int i = 0; i < count; ++i) op.ProcessPixel(to[i], pattern[i]);
      x += count;
    }
    if (++sourceRow > tile.bottom) sourceRow = tile.top;
  }
}
