#pragma once
// The bodies of MBitmap::StretchBltH and MBitmap::StretchBltV (declared in graphics/MBitmap.h):
// one axis stretched as StretchBlt stretches it (ClipStretchSpan), the other taken one to
// one with its source range repeated from the destination rectangle's edge. The loops are
// the same for every colour operation; positions come afresh from the integer index.
#include <cmath>

#include "graphics/MBitmap.h"
#include "graphics/raster/MPixelRows.h"

template <class Op, class Source>
void MBitmap::StretchBltH(MRectT<int> dst, const Source& source, float x1, int y1, float x2, int y2, Op op) {
  if (!m_Pixels || m_Palettized || !source.m_Pixels || source.m_Palettized || source.IsEmpty()) return;
  if (dst.right < dst.left || dst.bottom < dst.top || !(x1 <= x2) || y1 > y2) return;
  if (!std::isfinite(x1) || !std::isfinite(x2)) return;
  const StretchSpan span = ClipStretchSpan(dst.left, dst.right, m_ClipRect.left, m_ClipRect.right, x1, x2, source.m_Width);
  if (span.last < span.first) return;
  const int top = dst.top > m_ClipRect.top ? dst.top : m_ClipRect.top;
  const int bottom = dst.bottom < m_ClipRect.bottom ? dst.bottom : m_ClipRect.bottom;
  if (bottom < top) return;
  // The repeated rows, cut to the source; a range that misses the source draws nothing.
  const long long firstRow = y1 > 0 ? y1 : 0;
  const long long period = (y2 < source.m_Height - 1 ? y2 : source.m_Height - 1) - firstRow + 1;
  if (period <= 0) return;
  const int count = span.last - span.first;
  const bool nearest = source.m_Width < 2 || source.m_Height < 2;
  if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) {
    // The light modes row by row over the whole width: one column map, each destination
    // row's samples gathered (nearest) or taken whole from the bilinear kernel, then one row
    // kernel; a row whose source row is the one before (a one-row source) reuses its samples,
    // and Copy, which leaves no trace of the target, the previous destination row. A source
    // that is the target keeps the band loop below, whose order of reads decides what it sees.
    if (source.m_Pixels != m_Pixels) {
      constexpr int kRow = 1024;
      int32_t offsets[kRow];
      uint8_t weights[kRow];
      uint16_t halvingMarks[kRow / 4];
      const uint16_t* halvingRuns = nullptr;
      MColor samples[kRow];
      for (int c0 = 0; c0 <= count; c0 += kRow) {
        const int n = count + 1 - c0 < kRow ? count + 1 - c0 : kRow;
        for (int k = 0; k < n; ++k) {
          const float position = static_cast<float>(c0 + k) * span.step + span.start;
          if (nearest) {
            offsets[k] = NearestIndex(position, source.m_Width);
          } else {
            int index, weight;
            MBitmapSampling::BilinearCell(position, source.m_Width, index, weight);
            offsets[k] = index;
            weights[k] = static_cast<uint8_t>(weight);
          }
        }
        if (nearest) halvingRuns = MarkHalvingRuns(offsets, n, halvingMarks);
        int sampledRow = -1;
        const MColor* previous = nullptr;
        for (int y = top; y <= bottom; ++y) {
          const int row = static_cast<int>(firstRow + (static_cast<long long>(y) - dst.top) % period);
          BlitSampledRow(&At(span.first + c0, y), row, sampledRow, previous, samples, n, op, [&](MColor* to) {
            if (nearest) {
              GatherRow(to, &source.At(0, row), offsets, halvingRuns, n);
              return;
            }
            // A whole source row's vertical weight is 0, or 255 on the pair ending at the
            // last row; the kernel reads both rows of the pair either way.
            int iy, fy;
            MBitmapSampling::BilinearCell(static_cast<float>(row), source.m_Height, iy, fy);
            MPixelRows::Bilinear(to, &source.At(0, iy), source.m_Width, offsets, weights, nullptr, fy, n);
          });
        }
      }
      return;
    }
  }
  // Bands of columns, each column's sample cell worked out once per band.
  constexpr int kBand = 128;
  int index[kBand], weight[kBand];
  for (int c0 = 0; c0 <= count; c0 += kBand) {
    const int n = count + 1 - c0 < kBand ? count + 1 - c0 : kBand;
    for (int k = 0; k < n; ++k) {
      const float position = static_cast<float>(c0 + k) * span.step + span.start;
      if (nearest) index[k] = NearestIndex(position, source.m_Width);
      else MBitmapSampling::BilinearCell(position, source.m_Width, index[k], weight[k]);
    }
    for (int y = top; y <= bottom; ++y) {
      const int row = static_cast<int>(firstRow + (static_cast<long long>(y) - dst.top) % period);
      MColor* to = &At(span.first + c0, y);
      if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) {
        // The samples of the row first, then one row kernel over them.
        MColor samples[kBand];
        if (nearest) {
          const MColor* from = &source.At(0, row);
          for (int k = 0; k < n; ++k) samples[k] = from[index[k]];
        } else {
          // The row's horizontal mixes through the mixing kernel; a second row only where the
          // vertical weight needs it.
          int iy, fy;
          MBitmapSampling::BilinearCell(static_cast<float>(row), source.m_Height, iy, fy);
          MColor lefts[kBand], rights[kBand], lower[kBand];
          uint8_t weights[kBand];
          for (int k = 0; k < n; ++k) weights[k] = static_cast<uint8_t>(weight[k]);
          auto mixRow = [&](int sourceRow, MColor* out) {
            const MColor* from = &source.At(0, sourceRow);
            for (int k = 0; k < n; ++k) {
              lefts[k] = from[index[k]];
              rights[k] = from[index[k] + 1];
            }
            MPixelRows::Mix(out, lefts, rights, weights, 0, n);
          };
          if (fy != 255) mixRow(iy, samples);
          if (fy != 0) {
            mixRow(iy + 1, lower);
            MPixelRows::Mix(samples, samples, lower, nullptr, fy, n);
          }
        }
        MPixelRows::Blit(Op::kMode, to, samples, n, op.m_Color.a);
      } else if (nearest) {
        const MColor* from = &source.At(0, row);
        for (int k = 0; k < n; ++k) op.ProcessPixel(to[k], from[index[k]]);
      } else {
        int iy, fy;
        MBitmapSampling::BilinearCell(static_cast<float>(row), source.m_Height, iy, fy);
        const MColor* upper = &source.At(0, iy);
        const MColor* lower = &source.At(0, iy + 1);
        for (int k = 0; k < n; ++k)
          op.ProcessPixel(to[k], MBitmapSampling::ColumnMix(MBitmapSampling::RowSample(upper, index[k], weight[k]),
                                                            MBitmapSampling::RowSample(lower, index[k], weight[k]), fy));
      }
    }
  }
}

template <class Op, class Source>
void MBitmap::StretchBltV(MRectT<int> dst, const Source& source, int x1, float y1, int x2, float y2, Op op) {
  if (!m_Pixels || m_Palettized || !source.m_Pixels || source.m_Palettized || source.IsEmpty()) return;
  if (dst.right < dst.left || dst.bottom < dst.top || x1 > x2 || !(y1 <= y2)) return;
  if (!std::isfinite(y1) || !std::isfinite(y2)) return;
  const StretchSpan span = ClipStretchSpan(dst.top, dst.bottom, m_ClipRect.top, m_ClipRect.bottom, y1, y2, source.m_Height);
  if (span.last < span.first) return;
  const int left = dst.left > m_ClipRect.left ? dst.left : m_ClipRect.left;
  const int right = dst.right < m_ClipRect.right ? dst.right : m_ClipRect.right;
  if (right < left) return;
  // The repeated columns, cut to the source; a range that misses the source draws nothing.
  const long long firstColumn = x1 > 0 ? x1 : 0;
  const long long period = (x2 < source.m_Width - 1 ? x2 : source.m_Width - 1) - firstColumn + 1;
  if (period <= 0) return;
  const bool nearest = source.m_Width < 2 || source.m_Height < 2;
  int previousRow = -1;  // the source row of the previous destination row (nearest, light modes)
  for (int y = span.first; y <= span.last; ++y) {
    const float position = static_cast<float>(y - span.first) * span.step + span.start;
    MColor* to = &At(0, y);
    // The column at left; later columns advance it and wrap at the period's end.
    long long column = firstColumn + (static_cast<long long>(left) - dst.left) % period;
    const long long columnEnd = firstColumn + period;
    if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) {
      // The light modes take a row's samples as runs of consecutive source columns; a source
      // that is the target keeps the plain loop, whose pixel order decides what it reads.
      if (source.m_Pixels != m_Pixels) {
        // A whole column's bilinear sample is the two rows' pixels at that column mixed by the
        // vertical weight alone (the horizontal weight is 0, or 255 on the pair ending at the
        // last column): one mixing kernel per run of columns, then one blit per band.
        int iy = 0, fy = 0;
        if (nearest) iy = NearestIndex(position, source.m_Height);
        else MBitmapSampling::BilinearCell(position, source.m_Height, iy, fy);
        const MColor* upper = &source.At(0, iy);
        // Copy, which leaves no trace of the target, repeats the previous destination row
        // where it sampled the same source row.
        if (Op::kMode == MColorOp::Copy && nearest && y > span.first && iy == previousRow) {
          MPixelRows_CopyPtr(reinterpret_cast<uint32_t*>(to + left), reinterpret_cast<const uint32_t*>(to - m_Width + left),
                             right - left + 1);
          continue;
        }
        previousRow = iy;
        const MColor* lower = nearest ? upper : &source.At(0, iy + 1);
        constexpr int kBand = 128;
        MColor samples[kBand];
        for (int x = left; x <= right;) {
          const int band = right - x + 1 < kBand ? right - x + 1 : kBand;
          for (int k = 0; k < band;) {
            const long long remaining = columnEnd - column;
            const int run = remaining < band - k ? static_cast<int>(remaining) : band - k;
            if (nearest)
              MPixelRows_CopyPtr(reinterpret_cast<uint32_t*>(samples + k), reinterpret_cast<const uint32_t*>(upper + column), run);
            else MPixelRows::Mix(samples + k, upper + column, lower + column, nullptr, fy, run);
            k += run;
            column += run;
            if (column == columnEnd) column = firstColumn;
          }
          MPixelRows::Blit(Op::kMode, to + x, samples, band, op.m_Color.a);
          x += band;
        }
        continue;
      }
    }
    if (nearest) {
      const MColor* from = &source.At(0, NearestIndex(position, source.m_Height));
      for (int x = left; x <= right; ++x) {
        op.ProcessPixel(to[x], from[column]);
        if (++column == columnEnd) column = firstColumn;
      }
    } else {
      int iy, fy;
      MBitmapSampling::BilinearCell(position, source.m_Height, iy, fy);
      const MColor* upper = &source.At(0, iy);
      const MColor* lower = &source.At(0, iy + 1);
      for (int x = left; x <= right; ++x) {
        int ix, fx;
        MBitmapSampling::BilinearCell(static_cast<float>(column), source.m_Width, ix, fx);
        op.ProcessPixel(to[x], MBitmapSampling::ColumnMix(MBitmapSampling::RowSample(upper, ix, fx),
                                                          MBitmapSampling::RowSample(lower, ix, fx), fy));
        if (++column == columnEnd) column = firstColumn;
      }
    }
  }
}

template <class Op, class Source>
void MBitmap::StretchBltArc(MRectT<int> dst, Source& source, float x1, float y1, float x2, float y2, double angle1,
                            double angle2, Op op) {
  if (!m_Pixels || m_Palettized || !source.m_Pixels || source.m_Palettized || source.IsEmpty()) return;
  if (dst.top > dst.bottom || dst.left > dst.right) return;
  if (!(x1 <= x2) || !(y1 <= y2)) return;
  const int width = source.m_Width, height = source.m_Height;
  // Steps per destination pixel and their reciprocals; 0 along a one-pixel side.
  const float stepX = dst.right > dst.left ? (x2 - x1) / static_cast<float>(static_cast<long long>(dst.right) - dst.left) : 0.0f;
  const float stepY = dst.bottom > dst.top ? (y2 - y1) / static_cast<float>(static_cast<long long>(dst.bottom) - dst.top) : 0.0f;
  const float inverseX = stepX != 0 ? 1.0f / stepX : 0.0f, inverseY = stepY != 0 ? 1.0f / stepY : 0.0f;
  // The first column and row inside the clip, sampled where they would be unclipped; a
  // start left of (above) the image moves them on to the first whole step inside it.
  int left = dst.left > m_ClipRect.left ? dst.left : m_ClipRect.left;
  int top = dst.top > m_ClipRect.top ? dst.top : m_ClipRect.top;
  float startX = x1 + static_cast<float>(static_cast<long long>(left) - dst.left) * stepX;
  float startY = y1 + static_cast<float>(static_cast<long long>(top) - dst.top) * stepY;
  if (startX < 0) {
    const float skip = -startX * inverseX;
    if (!(skip < 2147483647.0f)) return;
    left += static_cast<int>(skip);
    startX = 0;
  }
  if (startY < 0) {
    const float skip = -startY * inverseY;
    if (!(skip < 2147483647.0f)) return;
    top += static_cast<int>(skip);
    startY = 0;
  }
  // The last column and row inside the clip; an end at or past the image's edge cuts the
  // destination where the source ends.
  const int clipRight = dst.right < m_ClipRect.right ? dst.right : m_ClipRect.right;
  const int clipBottom = dst.bottom < m_ClipRect.bottom ? dst.bottom : m_ClipRect.bottom;
  long long right = clipRight, bottom = clipBottom;
  const float endX = x2 - static_cast<float>(static_cast<long long>(dst.right) - clipRight) * stepX;
  const float endY = y2 - static_cast<float>(static_cast<long long>(dst.bottom) - clipBottom) * stepY;
  if (endX >= static_cast<float>(width)) {
    const float reach = (static_cast<float>(width - 1) - startX) * inverseX;
    const long long cut = left + static_cast<long long>(reach > -4e9f ? (reach < 4e9f ? reach : 4e9f) : -4e9f);
    if (cut < right) right = cut;
  }
  if (endY >= static_cast<float>(height)) {
    const float reach = (static_cast<float>(height - 1) - startY) * inverseY;
    const long long cut = top + static_cast<long long>(reach > -4e9f ? (reach < 4e9f ? reach : 4e9f) : -4e9f);
    if (cut < bottom) bottom = cut;
  }
  if (left > right || top > bottom) return;
  const double low = angle1 < angle2 ? angle1 : angle2, high = angle1 < angle2 ? angle2 : angle1;
  const double centreX = (static_cast<double>(dst.left) + dst.right) / 2, centreY = (static_cast<double>(dst.top) + dst.bottom) / 2;
  const float lastColumn = static_cast<float>(width - 1), lastRow = static_cast<float>(height - 1);
  const MColor* pixels = reinterpret_cast<const MColor*>(source.m_Pixels);
  for (int y = top; y <= bottom; ++y) {
    const double dy = y - centreY;
    // Truncated positions, held to the last source row and column.
    float rowPosition = static_cast<float>(y - top) * stepY + startY;
    rowPosition = rowPosition < lastRow ? rowPosition : lastRow;
    const MColor* from = pixels + static_cast<long long>(rowPosition) * width;
    MColor* to = reinterpret_cast<MColor*>(m_Pixels) + static_cast<long long>(y) * m_Width;
    for (int x = left; x <= right; ++x) {
      const double dx = x - centreX;
      const double theta = std::fabs(dx) < 1e-10 && std::fabs(dy) < 1e-10 ? 0.0 : std::atan2(dy, dx);
      double angle = theta + 4.71238898038469;
      if (angle > 6.283185307179586) angle = theta - 1.5707963267948966;
      if (angle < low || angle > high) continue;
      float columnPosition = static_cast<float>(x - left) * stepX + startX;
      columnPosition = columnPosition < lastColumn ? columnPosition : lastColumn;
      op.ProcessPixel(to[x], from[static_cast<int>(columnPosition)]);
    }
  }
}
