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
  const int right = dst.right, width = dst.right - dst.left + 1;
  const MColor* sourcePixels = reinterpret_cast<const MColor*>(source.m_Pixels);
  // The rule runs over long spans in the same plain loop as a 1:1 blit's, fed from a stack
  // buffer where the tile row lies repeated. A span is a whole number of tiles, so one
  // layout serves every span of the row at the same phase; it is laid out once a row, by
  // doubling copies. A tile wider than the buffer feeds the rule straight from its row, in
  // runs between its edges. A source that is this bitmap may be changed by the row's own
  // earlier spans, so there each span of kSpanFromItself pixels is laid out afresh and reads
  // what those left.
  constexpr int kChunk = 1024, kSpanFromItself = 256;
  alignas(64) MColor pattern[kChunk];
  const bool fromItself = static_cast<const void*>(&source) == static_cast<const void*>(this);
  const bool direct = !fromItself && tileWidth > kChunk;
  const int tiledSpan = tileWidth <= kChunk ? kChunk / tileWidth * tileWidth : kChunk;
  const int span = fromItself ? kSpanFromItself : width < tiledSpan ? width : tiledSpan;
  // Lays out count pixels of tileRow from column on, through the tile's edges; returns the
  // column after them.
  auto layOut = [&](const MColor* tileRow, int column, int count) {
    for (int filled = 0; filled < count;) {
      const int run = tile.right - column + 1 < count - filled ? tile.right - column + 1 : count - filled;
      std::memcpy(pattern + filled, tileRow + column, static_cast<size_t>(run) * sizeof(MColor));
      filled += run;
      column += run;
      if (column > tile.right) column = tile.left;
    }
    return column;
  };
  auto paint = [&](MColor* to, const MColor* from, int count) {
    if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) MPixelRows::Blit(Op::kMode, to, from, count, op.m_Color.a);
    else
      for (int i = 0; i < count; ++i) op.ProcessPixel(to[i], from[i]);
  };
  for (int y = dst.top; y <= dst.bottom; ++y) {
    MColor* row = reinterpret_cast<MColor*>(m_Pixels) + static_cast<long long>(y) * m_Width;
    const MColor* tileRow = sourcePixels + static_cast<long long>(sourceRow) * source.m_Width;
    if (direct) {
      int column = firstColumn;
      for (int x = dst.left; x <= right;) {
        const int run = tile.right - column + 1 < right - x + 1 ? tile.right - column + 1 : right - x + 1;
        paint(row + x, tileRow + column, run);
        x += run;
        column = tile.left;
      }
    } else if (fromItself) {
      int column = firstColumn;
      for (int x = dst.left; x <= right;) {
        const int count = right - x + 1 < span ? right - x + 1 : span;
        column = layOut(tileRow, column, count);
        paint(row + x, pattern, count);
        x += count;
      }
    } else {
      const int first = tileWidth < span ? tileWidth : span;
      layOut(tileRow, firstColumn, first);
      for (int filled = first; filled < span;) {
        const int copied = filled < span - filled ? filled : span - filled;
        std::memcpy(pattern + filled, pattern, static_cast<size_t>(copied) * sizeof(MColor));
        filled += copied;
      }
      for (int x = dst.left; x <= right; x += span) paint(row + x, pattern, right - x + 1 < span ? right - x + 1 : span);
    }
    if (++sourceRow > tile.bottom) sourceRow = tile.top;
  }
}
