/*
 * Blits part of a bitmap without scaling.
 */
#include "graphics/raster/MBitmapBitBlt.h"
#include "graphics/raster/MDrawerToMBitmap.h"

void MDrawerToMBitmap::BitBlt(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha,
                              MColorOp::Enum op) {
  PaintFrom("MDrawerToMBitmap::BitBlt", op, bitmap, alpha, [&](MBitmap& target, auto functor) {
    // The mode is a compile-time constant of the functor, so each instance of the lambda holds
    // just one of these calls.
    if constexpr (decltype(functor)::kMode == MColorOp::Copy) target.BitBltFast(dst, bitmap, src);
    else target.BitBlt(dst, bitmap, src, functor);
  });
}
