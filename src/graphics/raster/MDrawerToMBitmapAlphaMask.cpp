/*
 * Draws a coverage mask in a single colour, with Paint supplying the functor for the operation to
 * the bitmap's mask template.
 */
#include "graphics/raster/MBitmapAlphaMask.h"
#include "graphics/raster/MDrawerToMBitmap.h"

void MDrawerToMBitmap::AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> src, MColor colour,
                                 MColorOp::Enum op) {
  Paint("MDrawerToMBitmap::AlphaMask", op, colour,
        [&](MBitmap& target, auto functor) { target.AlphaMask(dst, mask, src, functor, 0); });
}
