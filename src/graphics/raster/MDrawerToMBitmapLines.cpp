// Lines between integer and fractional points, and the polyline pens of LineTo/LineToF.
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "graphics/raster/MDrawerToMBitmap.h"

namespace {

// Tests a range of enum values, so the order of MColorOp matters: a mode counts only from
// AlphaBlend to DarkenByContrast, both included.
bool IsDrawingMode(MColorOp::Enum op) { return op >= MColorOp::AlphaBlend && op <= MColorOp::DarkenByContrast; }

bool SamePoint(const MVector2DT<int>& a, const MVector2DT<int>& b) { return a.x == b.x && a.y == b.y; }

// Points closer than 1e-10 on both axes count as one; a NaN coordinate makes them differ, since
// its comparison is false.
bool SamePoint(const MVector2DT<double>& a, const MVector2DT<double>& b) {
  return std::fabs(a.x - b.x) < 1e-10 && std::fabs(a.y - b.y) < 1e-10;
}

}  // namespace

void MDrawerToMBitmap::Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams& params) {
  Paint("MDrawerToMBitmap::Line", params.m_Op, params.m_Color,
        [&](MBitmap& target, auto op) { target.Line(from, to, op); });
}

void MDrawerToMBitmap::LineF(const MVector2DT<double>& from, const MVector2DT<double>& to,
                             const MLineParams& params) {
  // Reports under the same name as Line, so a report does not tell the two apart.
  Paint("MDrawerToMBitmap::Line", params.m_Op, params.m_Color,
        [&](MBitmap& target, auto op) { target.LineF(from, to, op); });
}

// The shared steps of LineTo and LineToF over the pen of their kind.
template <class Point, class Pen>
static bool ContinueLine(MDrawerToMBitmap& drawer, MBitmap* target, int32_t count, const Point& point,
                         const MLineParams& params, const char* name, Pen pen) {
  // Without a target the point still counts, though no pen exists to move.
  if (!target) return true;
  // The first point of a chain places the pen and draws nothing.
  if (count <= 0) {
    pen(*target) = point;
    return true;
  }
  // A mode outside the range or a repeated point neither draws nor moves the pen, yet it returns
  // true and is counted.
  if (!IsDrawingMode(params.m_Op) || SamePoint(pen(*target), point)) return true;
  bool failed = false;
  drawer.Paint(name, params.m_Op, params.m_Color, [&](MBitmap& bitmap, auto op) {
    // Set before drawing and cleared as the last step, so a draw that throws leaves it true. If
    // the lambda is not run at all it stays false and the point counts.
    failed = true;
    if constexpr (std::is_same_v<Point, MVector2DT<int>>) bitmap.Line(pen(bitmap), point, op);
    else bitmap.LineF(pen(bitmap), point, op);
    // Moved after the segment is drawn, so a throw leaves the pen at the old end.
    pen(bitmap) = point;
    failed = false;
  });
  return !failed;
}

void MDrawerToMBitmap::LineTo(const MVector2DT<int>& point, const MLineParams& params) {
  if (ContinueLine(*this, m_Target, m_LineCount, point, params, "MDrawerToMBitmap::LineTo",
                   [](MBitmap& b) -> MVector2DT<int>& { return b.m_LinePosition; }))
    CountLine();
}

// The pen is separate from LineTo's but the count is shared, so LineFinish has to come between
// chains of the two kinds for the second to start at its own first point.
void MDrawerToMBitmap::LineToF(const MVector2DT<double>& point, const MLineParams& params) {
  if (ContinueLine(*this, m_Target, m_LineCount, point, params, "MDrawerToMBitmap::LineToF",
                   [](MBitmap& b) -> MVector2DT<double>& { return b.m_LinePositionF; }))
    CountLine();
}

// The next LineTo or LineToF places its pen instead of drawing; the old pen positions stay in the
// bitmap.
void MDrawerToMBitmap::LineFinish() { m_LineCount = 0; }

void MDrawerToMBitmap::CountLine() {
  // Stops at the top of the range, since overflow is undefined and a negative count would read as
  // a new chain.
  if (m_LineCount < INT32_MAX) ++m_LineCount;
}
