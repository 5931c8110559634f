/*
 * Passes a rectangle of a bitmap to the pattern blit together with the destination's top-left
 * corner; an empty bitmap draws nothing.
 */
#include "graphics/raster/MBitmapPatBlt.h"
#include "graphics/raster/MDrawerToMBitmap.h"

void MDrawerToMBitmap::PatBltFromRect(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                      MColorOp::Enum op) {
  if (bitmap.IsEmpty()) return;
  PaintFrom("MDrawerToMBitmap::PatBlt", op, bitmap, alpha,
            [&](MBitmap& target, auto functor) { target.PatBltFromRect(dst, bitmap, src, functor, dst.left, dst.top); });
}
