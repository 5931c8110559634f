// The software drawer's filled triangles and polygons, graph fills and single pixels.
#include "editors/MGraphColors.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MPolygonRaster.h"
#include "kernel/MArray.h"

namespace {

// Empties the kept outline without giving its storage back and copies count points of
// curve into it, room for extra more reserved at once.
void Refill(MDrawer::FloatPolygon& outline, const MDrawer::FloatPolygon& curve, int count, int extra) {
  outline.m_Points.Clear(0, 0);
  outline.m_Points.AllocateUp(count + extra);
  for (int i = 0; i < count; ++i) outline.m_Points.Add(curve[i]);
}

}  // namespace

void MDrawerToMBitmap::FillTriangle(MVector2DT<int> a, MVector2DT<int> b, MVector2DT<int> c, MColor colour,
                                    MColorOp::Enum op) {
  // A fixed array of three corners, so a triangle needs neither a polygon object nor
  // m_PolygonScratch.
  MArray<MVector2DT<int>, 3, 0> corners;
  corners[0] = a;
  corners[1] = b;
  corners[2] = c;
  Paint("MDrawerToMBitmap::FillTriangle", op, colour,
        [&](MBitmap& target, auto functor) { target.FillPolygon(corners, functor); });
}

void MDrawerToMBitmap::FillPolygon(IntPolygon& polygon, MColor colour, MColorOp::Enum op,
                                   const MVector2DT<int>& offset) {
  // Both polygon fills hand over the same m_PolygonScratch, so two fills on one drawer must not
  // overlap in time.
  Paint("MDrawerToMBitmap::FillPolygon", op, colour,
        [&](MBitmap& target, auto functor) { target.FillPolygon(polygon, offset, functor, m_PolygonScratch); });
}

// Its failures are reported under the polygon fill's one name, whichever corners it took.
void MDrawerToMBitmap::FillPolygonF(FloatPolygon& polygon, MColor colour, MColorOp::Enum op,
                                    const MVector2DT<int>& offset) {
  Paint("MDrawerToMBitmap::FillPolygon", op, colour,
        [&](MBitmap& target, auto functor) { target.FillPolygon(polygon, offset, functor, m_PolygonScratch); });
}

void MDrawerToMBitmap::PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours,
                                            MColorOp::Enum op, const MVector2DT<int>& offset) {
  MEntryGuard("MDrawerToMBitmap::PaintHorizontalGraph", [&] {
    const int count = polygon.GetCount();
    if (count < 2) return;
    // The whole area takes this single colour.
    const MColor colour = colours.GetColorBase(0);
    // The polygon passed in must not be m_GraphOutline itself, because Refill empties that before
    // it copies.
    Refill(m_GraphOutline, polygon, count, 2);
    const double base = baseLine;
    m_GraphOutline.Add(MVector2DT<double>(polygon[count - 1].x, base));
    m_GraphOutline.Add(MVector2DT<double>(polygon[0].x, base));
    // The offset is left to the fill, so it shifts the base line together with the curve.
    FillPolygonF(m_GraphOutline, colour, op, offset);
  });
}

// Fills the band between two curves by going forward along upper and back along lower. Upper (0,
// 1), (10, 2) and lower (0, 6), (10, 7) give the outline (0, 1), (10, 2), (10, 7), (0, 6).
void MDrawerToMBitmap::PaintHorizontalIntervalGraph(FloatPolygon& upper, FloatPolygon& lower, MColor colour,
                                                    MColorOp::Enum op, const MVector2DT<int>& offset) {
  MEntryGuard("MDrawerToMBitmap::PaintHorizontalIntervalGraph", [&] {
    const int count = upper.GetCount();
    // Only upper needs two points. The curves may differ in length, and an empty lower leaves
    // upper as the whole outline.
    if (count < 2) return;
    const int lowerCount = lower.GetCount();
    Refill(m_GraphOutline, upper, count, lowerCount);
    // Taken from last to first; in forward order the outline would cross itself between the
    // curves.
    for (int i = lowerCount - 1; i >= 0; --i) m_GraphOutline.Add(lower[i]);
    FillPolygonF(m_GraphOutline, colour, op, offset);
  });
}

// Stores the colour as it is, alpha included, with no colour operation applied.
void MDrawerToMBitmap::SetPixel(const MVector2DT<int>& point, MColor colour) {
  MBitmap* target = m_Target;
  if (!target) return;
  MColor* pixels = target->GetColors();
  if (!pixels) return;
  const MRectT<int>& clip = target->GetClipRect();
  // All four clip edges are inclusive: a clip from 0 to 9 accepts 9 and rejects 10. The write
  // below relies on the clip lying inside the bitmap, as no other bounds are tested.
  if (point.x < clip.left || point.x > clip.right || point.y < clip.top || point.y > clip.bottom) return;
  // Widened before multiplying, since row times width can pass the int range: 50000 x 50000 is
  // 2500000000.
  pixels[static_cast<long long>(point.y) * target->GetWidth() + point.x] = colour;
}
