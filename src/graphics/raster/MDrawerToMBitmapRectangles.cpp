// The software drawer's rectangle outlines, filled rectangles and gradients.
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MRectangleRaster.h"

namespace {

// Swaps edges where needed so that left <= right and top <= bottom: (10, 2, 3, 8) becomes (3, 2,
// 10, 8).
MRectT<int> Ordered(const MRectT<int>& r) {
  return MRectT<int>(r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
                     r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top);
}

}  // namespace

void MDrawerToMBitmap::Rectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) {
  rect = Ordered(rect);
  Paint("MDrawerToMBitmap::Rectangle", op, colour, [&](MBitmap& target, auto functor) { target.Rectangle(rect, functor); });
}

void MDrawerToMBitmap::FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) {
  rect = Ordered(rect);
  Paint("MDrawerToMBitmap::FillRectangle", op, colour, [&](MBitmap& target, auto functor) {
    constexpr MColorOp::Enum mode = decltype(functor)::kMode;
    // The mode is settled at compile time, so each instance keeps one branch; only the alpha test
    // below runs per call.
    if constexpr (mode == MColorOp::Copy) {
      target.FillRectangleFast(rect, colour);
    } else if constexpr (mode == MColorOp::AlphaBlend) {
      // A fully opaque colour hides what lies under it, so the blend can be skipped.
      if (colour.a == 255) target.FillRectangleFast(rect, colour);
      else target.FillRectangle(rect, functor);
    } else {
      target.FillRectangle(rect, functor);
    }
  });
}

void MDrawerToMBitmap::FillRectangleGradient(MRectT<int> rect, MColor first, MColor second,
                                             MOrientation::Enum orientation, MColorOp::Enum op) {
  // Only the edges are swapped, not the colours, so a rectangle given back to front gets the same
  // gradient as the ordered one.
  rect = Ordered(rect);
  // No functor is chosen here; the operation goes on to the default gradient as a plain value.
  MEntryGuard("MDrawerToMBitmap::FillRectangleGradient",
              [&] { FillRectangleGradientDefault(rect, first, second, orientation, op); });
}
