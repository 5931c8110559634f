// Open polylines through integer and fractional point lists.
#include <cmath>
#include <cstdint>

#include "graphics/raster/MDrawerToMBitmap.h"

namespace {

// a + b in 64 bits, held to the int range.
int SaturatedSum(int a, int b) {
  // Widening one operand keeps the sum from overflowing: 2147483647 + 10 gives 2147483657, which
  // is then held to 2147483647.
  const int64_t sum = static_cast<int64_t>(a) + b;
  return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<int>(sum));
}

// A point pushed past the int range sticks to its edge instead of wrapping round to the opposite
// side.
MVector2DT<int> Moved(const MVector2DT<int>& point, const MVector2DT<int>& offset) {
  return {SaturatedSum(point.x, offset.x), SaturatedSum(point.y, offset.y)};
}

// Needs no holding to a range, since adding an int to a double cannot wrap.
MVector2DT<double> Moved(const MVector2DT<double>& point, const MVector2DT<int>& offset) {
  return {point.x + static_cast<double>(offset.x), point.y + static_cast<double>(offset.y)};
}

bool SamePoint(const MVector2DT<int>& a, const MVector2DT<int>& b) { return a.x == b.x && a.y == b.y; }

// The tolerance is absolute, 1e-10 on each axis, and does not grow with the coordinates.
bool SamePoint(const MVector2DT<double>& a, const MVector2DT<double>& b) {
  return std::fabs(a.x - b.x) < 1e-10 && std::fabs(a.y - b.y) < 1e-10;
}

// Draws the chain with segment(bitmap, from, to) and keeps pen on the last point reached.
template <class Point, class Segment>
void Chain(MBitmap& target, const MPolygonT<Point>& polygon, const MVector2DT<int>& offset, Point& pen,
           Segment segment) {
  const int count = polygon.GetCount();
  // A list of no points or one point draws nothing and leaves the pen where it was.
  if (count < 2) return;
  Point start = Moved(polygon[0], offset);
  // Set before the loop, so that a list whose points all coincide still moves the pen to the first
  // of them.
  pen = start;
  for (int i = 1; i < count; ++i) {
    const Point p = Moved(polygon[i], offset);
    // start stays on the last drawn point, so tiny steps add up until they pass the tolerance: x
    // values 0, 4e-11, 8e-11 and 1.2e-10 give one segment, from 0 to 1.2e-10.
    if (SamePoint(p, start)) continue;
    segment(target, start, p);
    // If segment throws, the pen still holds the point where that segment began.
    pen = p;
    start = p;
  }
}

}  // namespace

void MDrawerToMBitmap::PolyLine(IntPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) {
  Paint("MDrawerToMBitmap::PolyLine", params.m_Op, params.m_Color, [&](MBitmap& target, auto op) {
    // Moves the same pen LineTo uses but leaves m_LineCount alone, so a following LineTo draws
    // from here only if a chain was already open.
    Chain(target, polygon, offset, target.m_LinePosition,
          [op](MBitmap& bitmap, MVector2DT<int> from, MVector2DT<int> to) { bitmap.Line(from, to, op); });
  });
}

void MDrawerToMBitmap::PolyLineF(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) {
  // Both polylines report failures under one name.
  Paint("MDrawerToMBitmap::PolyLine", params.m_Op, params.m_Color, [&](MBitmap& target, auto op) {
    Chain(target, polygon, offset, target.m_LinePositionF,
          [op](MBitmap& bitmap, MVector2DT<double> from, MVector2DT<double> to) { bitmap.LineF(from, to, op); });
  });
}

void MDrawerToMBitmap::PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params,
                                               const MVector2DT<int>& offset) {
  // Horizontal polylines get no treatment of their own; the points need not be sorted by x for
  // this call.
  PolyLineF(polygon, params, offset);
}
