// The gradient layouts of the drawer base: bands and halves through the virtual operations.
#include <algorithm>
#include <cstdint>

#include "graphics/MDrawer.h"

namespace {

// One byte of a band: (b t + a (255 - t)) >> 8.
uint8_t Between(uint8_t a, uint8_t b, int t) { return static_cast<uint8_t>((b * t + a * (255 - t)) >> 8); }

// Mixes two colours at t in 0..255. The ends are returned untouched because the shift by 8 would
// darken them: 255 * 255 >> 8 is 254.
MColor BandColour(MColor first, MColor second, int t) {
  if (t == 0) return first;
  if (t == 255) return second;
  return MColor(Between(first.r, second.r, t), Between(first.g, second.g, t), Between(first.b, second.b, t),
                Between(first.a, second.a, t));
}

}  // namespace

// Paints one band per column or row, and only those inside the clip. Colours are computed from the
// full rectangle, so repainting a part gives the same bands as painting the whole.
void MDrawer::FillRectangleGradientDefault(MRectT<int> rect, MColor first, MColor second,
                                           MOrientation::Enum orientation, MColorOp::Enum op) {
  if (rect.right < rect.left || rect.bottom < rect.top) return;
  const MRectT<int> clip = GetClipRect();
  // 64 bits: sides and offsets of rectangles near the int limits do not wrap.
  const bool columns = orientation == MOrientation::Horizontal;
  const long long start = columns ? rect.left : rect.top, end = columns ? rect.right : rect.bottom;
  // The distance between the first and last band, not their count, so the last one reaches t =
  // 255: for 10..14, band 12 gets 255 * 2 / 4 = 127. The minimum of 1 avoids a division by zero
  // for a single band, which takes the first colour.
  const long long n = std::max(1LL, end - start);
  const long long from = std::max<long long>(columns ? clip.left : clip.top, start);
  const long long to = std::min<long long>(columns ? clip.right : clip.bottom, end);
  // The 64-bit counter can step past INT32_MAX and end the loop; a rectangle outside the clip
  // gives from > to and paints nothing.
  for (long long i = from; i <= to; ++i) {
    const MColor colour = BandColour(first, second, static_cast<int>(255 * (i - start) / n));
    const int band = static_cast<int>(i);
    if (columns) FillRectangle(MRectT<int>(band, rect.top, band, rect.bottom), colour, op);
    else FillRectangle(MRectT<int>(rect.left, band, rect.right, band), colour, op);
  }
}

// Type is a set of bits: 4 selects horizontal, 2 the mirrored double gradient, and 1 swaps the
// colours. Type 5 is a horizontal gradient from second to first; values outside 0..7 paint
// nothing.
void MDrawer::FillRectangleGradientFull(MRectT<int> rect, MColor first, MColor second, int type, MColorOp::Enum op) {
  if (type < 0 || type > 7) return;
  const MOrientation::Enum orientation = type < 4 ? MOrientation::Vertical : MOrientation::Horizontal;
  if ((type & 1) != 0) std::swap(first, second);
  if ((type & 2) != 0) FillRectangleGradientDouble(rect, first, second, orientation, op);
  else FillRectangleGradient(rect, first, second, orientation, op);
}

// Runs from first to second at the middle and back again. Rows 0..9 split into 0..4 and 5..9, so
// rows 4 and 5 both carry the second colour.
void MDrawer::FillRectangleGradientDouble(MRectT<int> rect, MColor first, MColor second,
                                          MOrientation::Enum orientation, MColorOp::Enum op) {
  if (orientation == MOrientation::Vertical) {
    const int middle = static_cast<int>((static_cast<long long>(rect.top) + rect.bottom) / 2);
    FillRectangleGradient(MRectT<int>(rect.left, rect.top, rect.right, middle), first, second, orientation, op);
    // Here middle + 1 would overflow, and the first half has already reached the last possible
    // row.
    if (middle == INT32_MAX) return;
    FillRectangleGradient(MRectT<int>(rect.left, middle + 1, rect.right, rect.bottom), second, first, orientation, op);
  } else {
    const int middle = static_cast<int>((static_cast<long long>(rect.left) + rect.right) / 2);
    FillRectangleGradient(MRectT<int>(rect.left, rect.top, middle, rect.bottom), first, second, orientation, op);
    if (middle == INT32_MAX) return;
    FillRectangleGradient(MRectT<int>(middle + 1, rect.top, rect.right, rect.bottom), second, first, orientation, op);
  }
}
