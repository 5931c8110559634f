#pragma once
// The round-rectangle primitives of MBitmap: the anti-aliased outline and the filled shape,
// one instance per colour operation (graphics/raster/MColorOp.h). Both expect ordered
// corners, take the geometry and every coverage from the whole rectangle whatever the clip
// leaves visible, hand each pixel inside the clip to the mode's shape rule exactly once
// (coverage 0 included, which changes a pixel under Copy, and under Overlay and Average
// where its alpha is 0), and never allocate.
//
// Arithmetic: squares, half extents and coordinates are 64-bit, so any rectangle and radius
// give the same pixels that 32-bit sums give where those do not overflow; the floating
// steps are single precision, each rounded as written (the folder is built without fused
// multiply-adds). The arc loops visit only the columns and rows that can reach the clip, so
// a huge radius costs no more than a small one.
//
// Threads: as MBitmap.
#include <cmath>
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/raster/MRectangleRaster.h"

// The outline's pixel steps are inlined into its one loop: called through lambdas they
// cost more than the rule.
#define M_ROUND_INLINE __attribute__((always_inline))

namespace MRoundRectangleRaster {

using Int = long long;

inline Int Min3(Int a, Int b, Int c) {
  const Int ab = a < b ? a : b;
  return ab < c ? ab : c;
}

// The smallest b' >= b inside one of the intervals [lo[i], hi[i]], or -1.
inline Int NextInside(Int b, const Int (&lo)[4], const Int (&hi)[4]) {
  Int next = -1;
  for (int i = 0; i < 4; ++i) {
    if (hi[i] < b || lo[i] > hi[i]) continue;
    const Int candidate = lo[i] > b ? lo[i] : b;
    if (next < 0 || candidate < next) next = candidate;
  }
  return next;
}

// One column offset b of the outline's arcs of squared radius r2: s the arc's distance
// from the centre row at b, a the first whole offset beyond it, j the outer coverage
// (255 - 255 |a - s|, truncated).
struct ArcStep {
  Int a;
  int j;
  [[gnu::always_inline]] ArcStep(Int r2, Int b) {
    const float s = std::sqrt(static_cast<float>(r2 - b * b));
    const float sum = 1.0f + s;
    a = static_cast<Int>(sum);
    const float c = std::fabs(static_cast<float>(a) - s);
    const float outer = 255.0f - 255.0f * c;
    j = outer <= 0.0f ? 0 : outer >= 255.0f ? 255 : static_cast<int>(outer);
  }
  // The last step: the arc has reached the diagonal.
  bool IsLast(Int b) const { return b + 1 >= a; }
};

}  // namespace MRoundRectangleRaster

namespace MRoundRectangleRaster {

// The outline's loops, once for a rectangle inside the clip (the usual case: no test per
// pixel or per offset, and the calls to the rule inlined into straight code) and once for
// any other.
template <bool kInside, class Op>
M_ROUND_INLINE inline void Outline(MColor* pixels, Int width, Int clipLeft, Int clipTop, Int clipRight, Int clipBottom,
                                   Int left, Int top, Int right, Int bottom, int radius, Op& op) {
  auto put = [&](Int x, Int y, int coverage) M_ROUND_INLINE {
    if (kInside || (x >= clipLeft && x <= clipRight && y >= clipTop && y <= clipBottom))
      op.ProcessShapePixel(pixels[y * width + x], static_cast<unsigned char>(coverage));
  };
  auto row = [&](Int y, Int from, Int to) M_ROUND_INLINE {
    if (!kInside) {
      if (y < clipTop || y > clipBottom) return;
      if (from < clipLeft) from = clipLeft;
      if (to > clipRight) to = clipRight;
    }
    MColor* line = pixels + y * width;
    for (Int x = from; x <= to; ++x) op.ProcessShapePixel(line[x], 255);
  };
  auto column = [&](Int x, Int from, Int to) M_ROUND_INLINE {
    if (!kInside) {
      if (x < clipLeft || x > clipRight) return;
      if (from < clipTop) from = clipTop;
      if (to > clipBottom) to = clipBottom;
    }
    MColor* pixel = pixels + from * width + x;
    for (Int y = from; y <= to; ++y, pixel += width) op.ProcessShapePixel(*pixel, 255);
  };

  // The effective radius: at most half of either side; 0 for no radius.
  Int w = Min3((right - left) / 2, (bottom - top) / 2, radius);
  if (w < 0) w = 0;
  if (w == 0) {
    // The plain outline, each pixel once also on one-row and one-column rectangles, where
    // the sides would overlap: the modes that are not idempotent (Invert, Add, the
    // difference and contrast modes) must see every pixel a single time.
    row(top, left, right);
    if (bottom != top) row(bottom, left, right);
    column(left, top + 1, bottom - 1);
    if (right != left) column(right, top + 1, bottom - 1);
    return;
  }

  // Straight sides up to the corner centres' rows and columns, then the four end points
  // that the sides leave out: the points where sides and arcs meet, each written once.
  row(top, left + w, right - w - 1);
  row(bottom, left + w, right - w - 1);
  column(left, top + w, bottom - w - 1);
  column(right, top + w, bottom - w - 1);
  put(right - w, bottom, 255);
  put(right - w, top, 255);
  put(right, bottom - w, 255);
  put(left, bottom - w, 255);

  // The arcs, column offset b from the corner centres outwards to the diagonal. At each b
  // the outer pixel at row offset a takes the coverage j and the inner one at a - 1 the
  // rest, in the corners bottom-right, top-right, bottom-left, top-left; then the same with
  // the offsets exchanged (the arcs' other halves).
  const Int cxl = left + w, cxr = right - w, cyt = top + w, cyb = bottom - w, r2 = w * w;
  auto corners = [&](Int b, Int a, int coverage, bool exchanged) M_ROUND_INLINE {
    put(cxr + b, cyb + a, coverage);
    put(cxr + b, cyt - a, coverage);
    put(cxl - b, cyb + a, coverage);
    put(cxl - b, cyt - a, coverage);
    if (!exchanged) return;
    put(cxr + a, cyb + b, coverage);
    put(cxr + a, cyt - b, coverage);
    put(cxl - a, cyb + b, coverage);
    put(cxl - a, cyt - b, coverage);
  };
  // The offsets b whose columns (cx +- b) or rows (cy +- b) cross the clip: no pixel of
  // any other offset can be visible.
  const Int lo[4] = {clipLeft - cxr, cxl - clipRight, clipTop - cyb, cyt - clipBottom};
  const Int hi[4] = {clipRight - cxr, cxl - clipLeft, clipBottom - cyb, cyt - clipTop};
  for (Int b = 1;; ++b) {
    if (!kInside) {
      const Int next = NextInside(b, lo, hi);
      if (next < 0 || next > w) break;
      if (next != b) {
        b = next;
        // The arc ended among the offsets skipped: nothing of it is visible any more.
        if (ArcStep(r2, b - 1).IsLast(b - 1)) break;
      }
    } else if (b > w) {
      break;
    }
    const ArcStep step(r2, b);
    if (step.IsLast(b)) {
      if (b < step.a) {
        corners(b, step.a, step.j, true);
        if (step.j != 255) corners(b, b, 255 - step.j, false);  // the diagonal pixels
      } else {
        corners(b, b, step.j, false);
      }
      break;
    }
    corners(b, step.a, step.j, true);
    if (step.j != 255) corners(b, step.a - 1, 255 - step.j, true);
  }
}

}  // namespace MRoundRectangleRaster

template <class Op>
void MBitmap::RoundRectangle(MRectT<int> rect, int radius, Op op) {
  using MRoundRectangleRaster::Int;
  if (!m_Pixels || m_Palettized) return;
  const Int left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  const Int clipLeft = m_ClipRect.left, clipTop = m_ClipRect.top, clipRight = m_ClipRect.right,
            clipBottom = m_ClipRect.bottom;
  MColor* const pixels = reinterpret_cast<MColor*>(m_Pixels);
  if (left >= clipLeft && right <= clipRight && top >= clipTop && bottom <= clipBottom)
    MRoundRectangleRaster::Outline<true>(pixels, m_Width, clipLeft, clipTop, clipRight, clipBottom, left, top, right,
                                         bottom, radius, op);
  else
    MRoundRectangleRaster::Outline<false>(pixels, m_Width, clipLeft, clipTop, clipRight, clipBottom, left, top, right,
                                          bottom, radius, op);
}

namespace MRoundRectangleRaster {

// The filled shape's half-width of the corner row at offset d from the centre row:
// trunc(sqrt(R^2 - (|d| - 0.5)^2) + 0.99), in single-precision steps.
inline Int HalfWidth(Int r2, Int d) {
  const float offset = static_cast<float>(d < 0 ? -d : d) - 0.5f;
  const float square = offset * offset;
  return static_cast<Int>(std::sqrt(static_cast<float>(r2) - square) + 0.99f);
}

// The coverage of the pixel at (dx, dy) from its corner's centre: (R - distance + 1)
// limited to 0..1, times 255, rounded to nearest (ties to even).
inline unsigned char EdgeCoverage(Int radius, Int dx, Int dy) {
  const float distance = std::sqrt(static_cast<float>(dx * dx + dy * dy));
  float share = (static_cast<float>(radius) - distance) + 1.0f;
  share = share > 1.0f ? 1.0f : share < 0.0f ? 0.0f : share;
  return static_cast<unsigned char>(std::nearbyint(share * 255.0f));
}

}  // namespace MRoundRectangleRaster

template <class Op>
void MBitmap::FillRoundRectangle(MRectT<int> rect, int radius, Op op) {
  using MRoundRectangleRaster::Int;
  if (!m_Pixels || m_Palettized) return;
  const Int x1 = rect.left, y1 = rect.top, x2 = rect.right, y2 = rect.bottom;
  const Int r = MRoundRectangleRaster::Min3((x2 - x1) / 2, (y2 - y1) / 2, radius);
  if (r < 1) {
    FillRectangle(rect, op);
    return;
  }
  const Int clipLeft = m_ClipRect.left, clipTop = m_ClipRect.top, clipRight = m_ClipRect.right,
            clipBottom = m_ClipRect.bottom;
  const Int cxl = x1 + r, cxr = x2 - r, cyt = y1 + r, cyb = y2 - r, r2 = r * r;
  auto band = [&](Int left, Int top, Int right, Int bottom) {
    FillRectangle(MRectT<int>(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                              static_cast<int>(bottom)),
                  op);
  };
  // Interior: the top and bottom bands between the corner columns, and the middle band.
  band(cxl, y1, cxr - 1, y1 + r - 1);
  band(cxl, cyb, cxr - 1, y2);
  band(x1, cyt, x2, cyb - 1);

  // Row y (inside the clip's rows): an edge pixel, if inside the clip's columns.
  MColor* pixels = reinterpret_cast<MColor*>(m_Pixels);
  auto edge = [&](Int x, Int y, unsigned char coverage) {
    if (x >= clipLeft && x <= clipRight) op.ProcessShapePixel(pixels[y * m_Width + x], coverage);
  };
  // Interior pixels from..to of row y, cut to the clip's columns.
  auto run = [&](Int y, Int from, Int to) {
    if (from < clipLeft) from = clipLeft;
    if (to > clipRight) to = clipRight;
    MColor* line = pixels + y * m_Width;
    for (Int x = from; x <= to; ++x) op.ProcessShapePixel(line[x], 255);
  };
  // An end row: the arc pixels cx + dx for dx in from..to, each at its own coverage.
  auto endRow = [&](Int y, Int cx, Int from, Int to) {
    if (y < clipTop || y > clipBottom) return;
    if (cx + from < clipLeft) from = clipLeft - cx;
    if (cx + to > clipRight) to = clipRight - cx;
    for (Int dx = from; dx <= to; ++dx) edge(cx + dx, y, MRoundRectangleRaster::EdgeCoverage(r, dx, r));
  };
  // A corner row at offset d from the centre row cy: edge, interior, interior, edge.
  auto cornerRow = [&](Int cy, Int d) {
    const Int y = cy + d, v = MRoundRectangleRaster::HalfWidth(r2, d);
    const unsigned char coverage = MRoundRectangleRaster::EdgeCoverage(r, v, d);
    edge(cxl - v, y, coverage);
    run(y, cxl - v + 1, cxl - 1);
    run(y, cxr, cxr + v - 1);
    edge(cxr + v, y, coverage);
  };

  const Int endHalf = MRoundRectangleRaster::HalfWidth(r2, r);
  endRow(y1, cxl, -endHalf, -1);
  endRow(y1, cxr, 0, endHalf);
  // Only the corner rows inside the clip's rows are visited.
  for (Int d = (clipTop - cyt > 1 - r ? clipTop - cyt : 1 - r), last = (clipBottom - cyt < -1 ? clipBottom - cyt : -1);
       d <= last; ++d)
    cornerRow(cyt, d);
  for (Int d = (clipTop - cyb > 0 ? clipTop - cyb : 0), last = (clipBottom - cyb < r - 1 ? clipBottom - cyb : r - 1);
       d <= last; ++d)
    cornerRow(cyb, d);
  endRow(y2, cxl, -endHalf, -1);
  endRow(y2, cxr, 0, endHalf);
}
