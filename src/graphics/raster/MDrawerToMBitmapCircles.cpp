// The software drawer's circle outline and filled circle.
#include "graphics/raster/MCircleRaster.h"
#include "graphics/raster/MDrawerToMBitmap.h"

// Centre and radius go on unchanged, 0 and negative radii included: each template draws its
// own form for them (the ring the centre pixel, the disc nothing).
void MDrawerToMBitmap::Circle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) {
  Paint("MDrawerToMBitmap::Circle", op, colour,
        [&](MBitmap& target, auto functor) { target.Circle(centre, radius, functor); });
}

void MDrawerToMBitmap::FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) {
  Paint("MDrawerToMBitmap::FillCircle", op, colour,
        [&](MBitmap& target, auto functor) { target.FillCircle(centre, radius, functor); });
}
