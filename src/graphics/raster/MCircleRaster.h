#pragma once
// The circle primitives of MBitmap: the anti-aliased ring and the filled disc, one instance
// per colour operation (graphics/raster/MColorOp.h). Both take every coverage from the
// whole shape whatever the clip leaves visible (the disc's span rows excepted, see
// FillCircle), hand each pixel inside the clip to the mode's shape rule exactly once
// (coverage 0 included, which changes a pixel under Copy, and under Overlay and Average
// where its alpha is 0), and never allocate.
//
// Below radius 1 the two differ on purpose: the ring writes the centre pixel once at full
// coverage (a dot stays visible), the disc draws nothing.
//
// Arithmetic: squares, offsets and coordinates are 64-bit, so any centre and radius give the
// pixels that 32-bit sums give where those do not overflow; the floating steps are single
// precision, each rounded as written (the folder is built without fused multiply-adds).
// Both walks visit only the offsets that can reach the clip, so a huge radius from a skin
// costs no more than one the size of the bitmap.
//
// Threads: as MBitmap.
#include <bit>
#include <cmath>
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MRoundRectangleRaster.h"

namespace MCircleRaster {

using Int = long long;

// The half-width of the disc's row at offset y from the centre row:
// trunc(sqrt(r^2 - (|y| - 0.5)^2) + 0.5), the radicand formed in double and rounded to
// single precision, the rest single precision; -1 when the radicand is negative (only at
// radius 0), the row then having no span.
inline Int DiscHalfWidth(double r2, Int y) {
  const double offset = static_cast<double>(y < 0 ? -y : y) - 0.5;
  const float radicand = static_cast<float>(r2 - offset * offset);
  if (radicand < 0.0f) return -1;
  return static_cast<Int>(std::sqrt(radicand) + 0.5f);
}

// Pixels from..to of a row at coverage 255. AlphaBlend and Copy, the modes discs are nearly
// always drawn in, work on whole pixel words, which the compiler can vectorise; they give
// the bytes of the mode's shape step exactly (the blend's two channel pairs cannot carry
// into each other: each sum stays below 255 x 256). Every other mode runs its step.
using PixelWord = uint32_t __attribute__((may_alias));
static_assert(sizeof(MColor) == sizeof(uint32_t) && std::endian::native == std::endian::little,
              "a pixel word holds red in its lowest byte");

template <class Op>
inline void FullRun(const Op& op, MColor* line, Int from, Int to) {
  if constexpr (Op::kMode == MColorOp::Copy) {
    const MColor word(op.m_Color.r, op.m_Color.g, op.m_Color.b, static_cast<uint8_t>(op.ShapeWeight(255)));
    for (Int x = from; x <= to; ++x) line[x] = word;
  } else if constexpr (Op::kMode == MColorOp::AlphaBlend) {
    const uint32_t w = static_cast<uint32_t>(op.ShapeWeight(255));
    if (w == 0) return;
    const uint32_t colour = MColor(op.m_Color.r, op.m_Color.g, op.m_Color.b, 0).GetWord();
    if (w == 255) {
      for (Int x = from; x <= to; ++x) line[x] = MColor::FromWord((line[x].GetWord() & 0xFF000000u) | colour);
      return;
    }
    const uint32_t keep = 255 - w, redBlue = (colour & 0x00FF00FFu) * w, green = (colour & 0x0000FF00u) * w;
    // The pixels as words (bytes red, green, blue, alpha from the lowest), which the
    // vectoriser takes where it does not take the four-byte struct.
    PixelWord* const words = reinterpret_cast<PixelWord*>(line);
    for (Int x = from; x <= to; ++x) {
      const uint32_t p = words[x];
      const uint32_t mixedRedBlue = (((p & 0x00FF00FFu) * keep + redBlue) >> 8) & 0x00FF00FFu;
      const uint32_t mixedGreen = (((p & 0x0000FF00u) * keep + green) >> 8) & 0x0000FF00u;
      words[x] = (p & 0xFF000000u) | mixedRedBlue | mixedGreen;
    }
  } else {
    for (Int x = from; x <= to; ++x) op.ProcessShapePixel(line[x], 255);
  }
}

}  // namespace MCircleRaster

// The ring, one octant walked by column offset a from 1 towards the diagonal: at each a the
// ideal circle's height s = sqrt(r^2 - a^2) gives the outer pixel's row offset b (the first
// whole offset beyond s, coverage P = 255 - 255 (b - s), truncated) and the inner pixel at
// b - 1 with the rest; each pair is written in all eight octants, so one square root serves
// up to sixteen pixels.
template <class Op>
void MBitmap::Circle(const MVector2DT<int>& centre, int radius, Op op) {
  using MCircleRaster::Int;
  if (!m_Pixels || m_Palettized) return;
  const Int cx = centre.x, cy = centre.y, r = radius;
  const Int clipLeft = m_ClipRect.left, clipTop = m_ClipRect.top, clipRight = m_ClipRect.right,
            clipBottom = m_ClipRect.bottom;
  MColor* const pixels = reinterpret_cast<MColor*>(m_Pixels);
  const Int width = m_Width;
  auto put = [&](Int x, Int y, int coverage) {
    if (x >= clipLeft && x <= clipRight && y >= clipTop && y <= clipBottom)
      op.ProcessShapePixel(pixels[y * width + x], static_cast<unsigned char>(coverage));
  };
  if (r < 1) {
    put(cx, cy, 255);
    return;
  }
  if (cx - r > clipRight || cx + r < clipLeft || cy - r > clipBottom || cy + r < clipTop) return;

  put(cx, cy + r, 255);
  put(cx, cy - r, 255);
  put(cx + r, cy, 255);
  put(cx - r, cy, 255);

  // Column offset a, row offset b: the four pixels in the columns cx +- a, then (unless
  // only those are wanted) the four in the rows cy +- a.
  auto octants = [&](Int a, Int b, int coverage, bool all) {
    put(cx + a, cy + b, coverage);
    put(cx + a, cy - b, coverage);
    put(cx - a, cy + b, coverage);
    put(cx - a, cy - b, coverage);
    if (!all) return;
    put(cx + b, cy + a, coverage);
    put(cx + b, cy - a, coverage);
    put(cx - b, cy + a, coverage);
    put(cx - b, cy - a, coverage);
  };
  // Every pixel of offset a lies in column cx +- a or row cy +- a: only the offsets whose
  // columns or rows cross the clip can show anything.
  const Int lo[4] = {clipLeft - cx, cx - clipRight, clipTop - cy, cy - clipBottom};
  const Int hi[4] = {clipRight - cx, cx - clipLeft, clipBottom - cy, cy - clipTop};
  const Int q = r * r;
  for (Int a = 1;; ++a) {
    const Int next = MRoundRectangleRaster::NextInside(a, lo, hi);
    if (next < 0 || next > r) break;
    if (next != a) {
      a = next;
      // The walk reached the diagonal among the offsets skipped: nothing more is visible.
      if (MRoundRectangleRaster::ArcStep(q, a - 1).IsLast(a - 1)) break;
    }
    const MRoundRectangleRaster::ArcStep step(q, a);  // step.a is b, step.j is P
    if (step.IsLast(a)) {
      if (a < step.a) {
        // The last column before the diagonal (b = a + 1): its inner pixels in the rows
        // cy +- a are the same pixels as those in the columns, so they go once.
        octants(a, step.a, step.j, true);
        if (step.j != 255) octants(a, a, 255 - step.j, false);
      } else {
        // On the diagonal: the four corner pixels, no inner ones.
        octants(a, step.a, step.j, false);
      }
      break;
    }
    octants(a, step.a, step.j, true);
    if (step.j != 255) octants(a, step.a - 1, 255 - step.j, true);
  }
}

// The disc, row by row from the first visible row to the last. The rows that can be the
// disc's top or bottom edge (the first row above the centre row and the last row) give every
// pixel its own coverage; the rows between compute it at their two (clipped) ends only and
// fill the rest at full coverage. So a clip that cuts a row's ends changes their coverage,
// and the first or last row of a clipped disc is shaded as an edge row.
template <class Op>
void MBitmap::FillCircle(const MVector2DT<int>& centre, int radius, Op op) {
  using MCircleRaster::Int;
  if (!m_Pixels || m_Palettized) return;
  const Int cx = centre.x, cy = centre.y, r = radius;
  const Int clipLeft = m_ClipRect.left, clipTop = m_ClipRect.top, clipRight = m_ClipRect.right,
            clipBottom = m_ClipRect.bottom;
  if (cx - r > clipRight || cx + r < clipLeft || cy - r > clipBottom || cy + r < clipTop) return;
  // Rows and columns as offsets from the centre; no rows with a negative radius or an
  // empty clip.
  const Int first = -r > clipTop - cy ? -r : clipTop - cy;
  const Int last = r < clipBottom - cy ? r : clipBottom - cy;
  if (first > last) return;
  const Int lo = clipLeft - cx, hi = clipRight - cx;
  const double r2 = static_cast<double>(r * r);
  MColor* const pixels = reinterpret_cast<MColor*>(m_Pixels);
  const Int width = m_Width;

  // The span of row y, clipped: false when nothing of it is visible.
  auto span = [&](Int y, Int& from, Int& to) {
    const Int half = MCircleRaster::DiscHalfWidth(r2, y);
    if (half < 0) return false;
    from = -half > lo ? -half : lo;
    to = half < hi ? half : hi;
    return from <= to;
  };
  auto edgeRow = [&](Int y) {
    Int from, to;
    if (!span(y, from, to)) return;
    MColor* const line = pixels + (cy + y) * width;
    for (Int x = from; x <= to; ++x)
      op.ProcessShapePixel(line[cx + x], MRoundRectangleRaster::EdgeCoverage(r, x, y));
  };
  auto spanRow = [&](Int y) {
    Int from, to;
    if (!span(y, from, to)) return;
    MColor* const line = pixels + (cy + y) * width;
    op.ProcessShapePixel(line[cx + from], MRoundRectangleRaster::EdgeCoverage(r, from, y));
    MCircleRaster::FullRun(op, line, cx + from + 1, cx + to - 1);
    if (to > from) op.ProcessShapePixel(line[cx + to], MRoundRectangleRaster::EdgeCoverage(r, to, y));
  };

  Int y = first;
  if (first < 0) edgeRow(y++);
  for (; y < last; ++y) spanRow(y);
  if (y == last) edgeRow(last);
}
