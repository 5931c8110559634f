// The software drawer's filled triangles and polygons, graph fills and single pixels.
#include "editors/MGraphColors.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MPolygonRaster.h"
#include "kernel/MArray.h"

namespace {

// Cuts a curve back to the points it came with when the graph fill leaves, by any way:
// a colour source or a derived drawer's fill may throw after points were appended.
struct CutBack {
  MDrawer::FloatPolygon& m_Curve;
  int m_Count;
  ~CutBack() { m_Curve.DeleteAllFrom(m_Count); }
};

}  // namespace

void MDrawerToMBitmap::FillTriangle(MVector2DT<int> a, MVector2DT<int> b, MVector2DT<int> c, MColor colour,
                                    MColorOp::Enum op) {
  MArray<MVector2DT<int>, 3, 0> corners;
  corners[0] = a;
  corners[1] = b;
  corners[2] = c;
  Paint("MDrawerToMBitmap::FillTriangle", op, colour,
        [&](MBitmap& target, auto functor) { target.FillPolygon(corners, functor); });
}

void MDrawerToMBitmap::FillPolygon(IntPolygon& polygon, MColor colour, MColorOp::Enum op,
                                   const MVector2DT<int>& offset) {
  Paint("MDrawerToMBitmap::FillPolygon", op, colour,
        [&](MBitmap& target, auto functor) { target.FillPolygon(polygon, offset, functor); });
}

void MDrawerToMBitmap::FillPolygonF(FloatPolygon& polygon, MColor colour, MColorOp::Enum op,
                                    const MVector2DT<int>& offset) {
  Paint("MDrawerToMBitmap::FillPolygonF", op, colour,
        [&](MBitmap& target, auto functor) { target.FillPolygon(polygon, offset, functor); });
}

void MDrawerToMBitmap::PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours,
                                            MColorOp::Enum op, const MVector2DT<int>& offset) {
  MEntryGuard("MDrawerToMBitmap::PaintHorizontalGraph", [&] {
    const int count = polygon.GetCount();
    if (count < 2) return;
    CutBack cutBack{polygon, count};
    const double base = baseLine;
    const MVector2DT<double> last(polygon[count - 1].x, base), first(polygon[0].x, base);
    polygon.Add(last);
    polygon.Add(first);
    const MColor colour = colours.GetColorBase(0);
    FillPolygonF(polygon, colour, op, offset);
  });
}

void MDrawerToMBitmap::PaintHorizontalIntervalGraph(FloatPolygon& upper, FloatPolygon& lower, MColor colour,
                                                    MColorOp::Enum op, const MVector2DT<int>& offset) {
  MEntryGuard("MDrawerToMBitmap::PaintHorizontalIntervalGraph", [&] {
    const int count = upper.GetCount();
    if (count < 2) return;
    // lower may be upper itself, which grows below: its count is taken first, and each point
    // is copied out afresh before the append that may move the storage.
    const int lowerCount = lower.GetCount();
    CutBack cutBack{upper, count};
    for (int i = lowerCount - 1; i >= 0; --i) {
      const MVector2DT<double> point = lower[i];
      upper.Add(point);
    }
    FillPolygonF(upper, colour, op, offset);
  });
}

void MDrawerToMBitmap::SetPixel(const MVector2DT<int>& point, MColor colour) {
  MBitmap* target = m_Target;
  if (!target) return;
  MColor* pixels = target->GetColors();
  if (!pixels) return;
  const MRectT<int>& clip = target->GetClipRect();
  if (point.x < clip.left || point.x > clip.right || point.y < clip.top || point.y > clip.bottom) return;
  pixels[static_cast<long long>(point.y) * target->GetWidth() + point.x] = colour;
}
