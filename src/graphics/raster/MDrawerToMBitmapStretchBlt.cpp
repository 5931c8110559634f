/*
 * Draws part of a bitmap scaled, rotated or along an arc by passing each call through PaintFrom to
 * the bitmap template of the same name. PaintFrom supplies the target and the functor for the
 * operation, while the lambdas turn source edges into floats where the template takes them.
 * StretchBltF rounds its fractional destination and then joins the path of StretchBlt.
 */
#include <cmath>

#include "graphics/raster/MBitmapStretchBlt.h"
#include "graphics/raster/MDrawerToMBitmap.h"

namespace {
// Both sides must be above 0: a bitmap 5 wide and 0 high has no pixel to sample.
bool HasArea(const MBitmap& bitmap) { return bitmap.GetWidth() > 0 && bitmap.GetHeight() > 0; }
// Exact for whole numbers up to 2^24; beyond that neighbours merge, so 16777217 becomes 16777216.
float F(int value) { return static_cast<float>(value); }
}  // namespace

void MDrawerToMBitmap::StretchBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                  MColorOp::Enum op) {
  PaintFrom("MDrawerToMBitmap::StretchBlt", op, bitmap, alpha, [&](MBitmap& target, auto functor) {
    target.StretchBlt(dst, bitmap, F(src.left), F(src.top), F(src.right), F(src.bottom), functor, 1);
  });
}

void MDrawerToMBitmap::StretchBltH(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                   MColorOp::Enum op) {
  // Returns before PaintFrom, so a bitmap without area leaves the target untouched.
  if (!HasArea(bitmap)) return;
  PaintFrom("MDrawerToMBitmap::StretchBltH", op, bitmap, alpha, [&](MBitmap& target, auto functor) {
    // Only left and right go on as floats; the rows keep whole-number bounds.
    target.StretchBltH(dst, bitmap, F(src.left), src.top, F(src.right), src.bottom, functor);
  });
}

void MDrawerToMBitmap::StretchBltV(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                   MColorOp::Enum op) {
  if (!HasArea(bitmap)) return;
  PaintFrom("MDrawerToMBitmap::StretchBltV", op, bitmap, alpha, [&](MBitmap& target, auto functor) {
    // The mirror of StretchBltH: top and bottom are floats, and the columns keep whole-number
    // bounds.
    target.StretchBltV(dst, bitmap, src.left, F(src.top), src.right, F(src.bottom), functor);
  });
}

void MDrawerToMBitmap::RotatedBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, float angle, unsigned char alpha,
                                  MColorOp::Enum op) {
  if (!HasArea(bitmap)) return;
  PaintFrom("MDrawerToMBitmap::RotatedBlt", op, bitmap, alpha, [&](MBitmap& target, auto functor) {
    // The angle is handed on as given, with no change of unit or range here.
    target.RotatedBlt(dst, bitmap, F(src.left), F(src.top), F(src.right), F(src.bottom), angle, functor);
  });
}

void MDrawerToMBitmap::StretchBltArc(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, double angle1, double angle2,
                                     unsigned char alpha, MColorOp::Enum op) {
  if (!HasArea(bitmap)) return;
  PaintFrom("MDrawerToMBitmap::StretchBltArc", op, bitmap, alpha, [&](MBitmap& target, auto functor) {
    target.StretchBltArc(dst, bitmap, F(src.left), F(src.top), F(src.right), F(src.bottom), angle1, angle2, functor);
  });
}

void MDrawerToMBitmap::StretchBltF(MRectT<double> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                   MColorOp::Enum op) {
  // nearbyint rounds halves to even in the default rounding mode.
  const double corners[4] = {std::nearbyint(dst.left), std::nearbyint(dst.top), std::nearbyint(dst.right),
                             std::nearbyint(dst.bottom)};
  // Written as a negated test so that NaN, which fails both comparisons, also returns. Converting
  // a NaN or a value outside the int range to int would be undefined.
  for (double corner : corners)
    if (!(corner >= -2147483648.0 && corner <= 2147483647.0)) return;
  // Each edge is rounded by itself, so the size can change: edges 0.5 and 1.5 become 0 and 2,
  // while 1.5 and 2.5 both become 2. Failures from here on are reported under StretchBlt's name.
  StretchBlt(MRectT<int>(static_cast<int>(corners[0]), static_cast<int>(corners[1]), static_cast<int>(corners[2]),
                         static_cast<int>(corners[3])),
             bitmap, src, alpha, op);
}
