#pragma once
// The filled shapes of MAlphaMask: the round rectangle and the circle that the OpenGL
// drawer renders once into its corner and circle masks. The corner geometry (half chords
// and edge coverage, single precision) is the software drawer's, so a mask corner and a
// software-drawn corner of the same radius agree. Also the real-coordinate stroke that
// draws the small curve pictures of the envelope editors.
//
// Threads: as MAlphaMask.
#include <cmath>

#include "graphics/MAlphaMask.h"
#include "graphics/MGeometry2D.h"
#include "graphics/raster/MRoundRectangleRaster.h"

template <class Op>
void MAlphaMask::FillRoundRectangle(MRectT<int> rect, int radius, Op op) {
  using Int = long long;
  if (!m_Pixels) return;
  const Int x1 = rect.left, y1 = rect.top, x2 = rect.right, y2 = rect.bottom;
  Int h = MRoundRectangleRaster::Min3((x2 - x1) / 2, (y2 - y1) / 2, radius);
  if (h < 0) h = 0;
  const Int clipLeft = m_ClipRect.left, clipTop = m_ClipRect.top, clipRight = m_ClipRect.right,
            clipBottom = m_ClipRect.bottom;
  auto full = [&](Int left, Int top, Int right, Int bottom) {
    if (left < clipLeft) left = clipLeft;
    if (top < clipTop) top = clipTop;
    if (right > clipRight) right = clipRight;
    if (bottom > clipBottom) bottom = clipBottom;
    for (Int y = top; y <= bottom; ++y)
      for (Int x = left; x <= right; ++x) op.Process(At(static_cast<int>(x), static_cast<int>(y)), 255);
  };
  // One pixel at (dx, dy) from its corner's centre, at its own coverage.
  auto edge = [&](Int x, Int y, Int dx, Int dy) {
    if (x < clipLeft || x > clipRight || y < clipTop || y > clipBottom) return;
    op.Process(At(static_cast<int>(x), static_cast<int>(y)), MRoundRectangleRaster::EdgeCoverage(h, dx, dy));
  };
  if (h == 0) {
    full(x1, y1, x2, y2);
    return;
  }
  full(x1 + h, y1, x2 - h - 1, y1 + h - 1);
  full(x1 + h, y2 - h, x2 - h - 1, y2);
  full(x1, y1 + h, x2, y2 - h - 1);

  const Int left = x1 + h, right = x2 - h, r2 = h * h;
  // The first and the last row: every arc pixel at its own coverage.
  const Int k = MRoundRectangleRaster::HalfWidth(r2, h);
  for (const Int y : {y1, y2}) {
    for (Int x = left - k; x <= left - 1; ++x) edge(x, y, left - x, h);
    for (Int x = right; x <= right + k; ++x) edge(x, y, x - right, h);
  }
  // The other corner rows: the outermost pixel at its coverage, full coverage inside it.
  auto cornerRow = [&](Int y, Int dy) {
    const Int l = MRoundRectangleRaster::HalfWidth(r2, dy);
    edge(left - l, y, l, dy);
    full(left - l + 1, y, left - 1, y);
    full(right, y, right + l - 1, y);
    edge(right + l, y, l, dy);
  };
  for (Int y = y1 + 1; y <= y1 + h - 1; ++y) cornerRow(y, y1 + h - y);
  for (Int y = y2 - h; y <= y2 - 1; ++y) cornerRow(y, y - (y2 - h));
}

template <class Op>
void MAlphaMask::FillCircle(const MVector2DT<int>& centre, int radius, Op op) {
  using Int = long long;
  if (!m_Pixels) return;
  const Int cx = centre.x, cy = centre.y, r = radius;
  const Int clipLeft = m_ClipRect.left, clipTop = m_ClipRect.top, clipRight = m_ClipRect.right,
            clipBottom = m_ClipRect.bottom;
  if (cx + r < clipLeft || cx - r > clipRight || cy + r < clipTop || cy - r > clipBottom) return;
  auto pixel = [&](Int dx, Int dy, unsigned char coverage) {
    op.Process(At(static_cast<int>(cx + dx), static_cast<int>(cy + dy)), coverage);
  };
  const Int first = -r > clipTop - cy ? -r : clipTop - cy;
  const Int last = r < clipBottom - cy ? r : clipBottom - cy;
  for (Int dy = first; dy <= last; ++dy) {
    // The half chord of the row, rounded to nearest; a radius of 0 leaves the centre alone.
    const float offset = static_cast<float>(dy < 0 ? -dy : dy) - 0.5f;
    const float square = static_cast<float>(r * r) - offset * offset;
    const Int w = static_cast<Int>(std::sqrt(square > 0 ? square : 0.0f) + 0.5f);
    const Int from = -w > clipLeft - cx ? -w : clipLeft - cx;
    const Int to = w < clipRight - cx ? w : clipRight - cx;
    if (from > to) continue;
    if ((dy == first && dy < 0) || dy == last) {
      for (Int dx = from; dx <= to; ++dx) pixel(dx, dy, MRoundRectangleRaster::EdgeCoverage(r, dx, dy));
      continue;
    }
    pixel(from, dy, MRoundRectangleRaster::EdgeCoverage(r, from, dy));
    for (Int dx = from + 1; dx < to; ++dx) pixel(dx, dy, 255);
    if (to != from) pixel(to, dy, MRoundRectangleRaster::EdgeCoverage(r, to, dy));
  }
}

template <class Op>
void MAlphaMask::LineF(MVector2DT<double> from, MVector2DT<double> to, Op op) {
  if (!m_Pixels) return;
  // A NaN end would pass the clipping and never end the walk below.
  if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y)) return;
  const MRectT<double> clip(m_ClipRect.left, m_ClipRect.top, m_ClipRect.right, m_ClipRect.bottom);
  if (!MGeometry2D::ClipLine(clip, from, to)) return;
  const int clipLeft = m_ClipRect.left, clipTop = m_ClipRect.top, clipRight = m_ClipRect.right,
            clipBottom = m_ClipRect.bottom;
  auto add = [&](int x, int y, int weight) {
    if (weight < 256 || x < clipLeft || x > clipRight || y < clipTop || y > clipBottom) return;
    op.Process(At(x, y), static_cast<unsigned char>(weight >> 8));
  };
  // The point's bilinear shares, in 1/255 of a pixel, over its pixel and the three after it.
  auto splat = [&](double x, double y) {
    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
    const int fx = static_cast<int>((x - xi) * 255), fy = static_cast<int>((y - yi) * 255);
    add(xi + 1, yi + 1, (fx + 1) * fy);
    add(xi + 1, yi, (fx + 1) * (255 - fy));
    add(xi, yi + 1, (256 - fx) * fy);
    add(xi, yi, (256 - fx) * (255 - fy));
  };
  // The walk runs past its end by the smallest normal float, so that an end reached exactly
  // by the steps is still drawn.
  constexpr double kPast = 1.2e-38;
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  const double stepX = length > 0 ? dx / length : 1.0, stepY = length > 0 ? dy / length : 0.0;
  if (std::fabs(stepX) >= 0.001) {
    double x = from.x, y = from.y;
    do {
      splat(x, y);
      x += stepX, y += stepY;
    } while (!(x > to.x + kPast));
    return;
  }
  const double last = from.y > to.y ? from.y : to.y;
  double x = from.x, y = from.y < to.y ? from.y : to.y;
  do {
    splat(x, y);
    x += stepX, y += std::fabs(stepY);
  } while (!(y > last + kPast));
}
