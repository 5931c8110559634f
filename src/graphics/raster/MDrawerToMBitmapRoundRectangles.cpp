// The software drawer's round-rectangle outline and filled round rectangle.
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MRoundRectangleRaster.h"

namespace {

MRectT<int> Ordered(const MRectT<int>& r) {
  return MRectT<int>(r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
                     r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top);
}

}  // namespace

// The radius goes on unchanged, 0 and negative values included: the outline template draws
// the plain outline for them itself, once per pixel. (Sending them to Rectangle instead
// would apply the rule twice to the sides of one-row and one-column rectangles, which
// undoes Invert and the other modes that are not idempotent.)
void MDrawerToMBitmap::RoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) {
  rect = Ordered(rect);
  Paint("MDrawerToMBitmap::RoundRectangle", op, colour,
        [&](MBitmap& target, auto functor) { target.RoundRectangle(rect, radius, functor); });
}

void MDrawerToMBitmap::FillRoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) {
  rect = Ordered(rect);
  Paint("MDrawerToMBitmap::FillRoundRectangle", op, colour,
        [&](MBitmap& target, auto functor) { target.FillRoundRectangle(rect, radius, functor); });
}
