#pragma once
// Array graphs: a curve of samples that a producer keeps in ring buffers (a meter's time
// graph).
//   MArrayGraphBase                          a graph whose ranges are X min, Y min, X max,
//                                            Y max
//   MArrayGraphFromListWithCopyBaseT<B, T>   two sources, each a producer's list with a
//                                            ring start, copied oldest first for painting
//   MArrayGraphFromListWithCopy              the float instance with the standard mapping
//   MArrayGraphT<Base>                       paints the first copy as a curve over the
//                                            whole graph area: fill down to the baseline
//                                            (or up to the second copy in interval mode),
//                                            line and markers
//   MArrayGraphFromListWithCopyT<T>          the painted graph over the copies: the graph
//                                            of a meter's time graph
//
// Threads: [main-thread]; the producer's lists are read as they are, without a lock.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "editors/MFunctionGraph.h"
#include "editors/MGraph.h"
#include "editors/MGraphColors.h"
#include "editors/MGraphEditor.h"
#include "editors/MGraphWithRanges.h"
#include "graphics/MDrawer.h"
#include "kernel/MList.h"
#include "platform/ipp/ipps.h"

class MArrayGraphBase : public MGraph {
 public:
  void GetRange(double& minX, double& maxX, double& minY, double& maxY) override {
    minX = m_MinX, maxX = m_MaxX, minY = m_MinY, maxY = m_MaxY;
  }

  double m_MinX = 0, m_MinY = 0, m_MaxX = 1, m_MaxY = 1;
};

template <class Base, class T>
class MArrayGraphFromListWithCopyBaseT : public Base {
 public:
  struct Source {
    const MStaticList<T>* list = nullptr;  // borrowed; null: none
    int ringStart = 0;                      // index of the oldest value
  };

  // [main-thread] Refreshes the copies: the first from the first source, oldest first (a
  // plain copy for ring start 0); an empty or missing first source empties the first copy
  // and leaves the second alone. Otherwise the second copy follows the second source when
  // there is one. A ring start outside the list counts as 0.
  void PreparePainting() {
    if (!Refresh(m_Sources[0], m_Copies[0])) return;
    if (m_Sources[1].list) Refresh(m_Sources[1], m_Copies[1]);
  }

  Source m_Sources[2];
  std::vector<T> m_Copies[2];

 private:
  // False when the source holds nothing.
  static bool Refresh(const Source& source, std::vector<T>& copy) {
    const int n = source.list ? source.list->GetCount() : 0;
    copy.resize(n > 0 ? static_cast<size_t>(n) : 0);
    if (n <= 0) return false;
    const int r = source.ringStart > 0 && source.ringStart < n ? source.ringStart : 0;
    const T* values = source.list->GetData();
    ippsCopy_32f(values + r, copy.data(), n - r);
    if (r > 0) ippsCopy_32f(values, copy.data() + (n - r), r);
    return true;
  }
};

using MArrayGraphFromListWithCopy = MGraphWithRanges<MArrayGraphFromListWithCopyBaseT<MArrayGraphBase, float>>;

// Base is an MGraphWithRanges over an MArrayGraphFromListWithCopyBaseT: the curve is its
// first copy (m_Copies[0], oldest first), the interval mode's second curve its second copy.
template <class Base>
class MArrayGraphT : public MFunctionGraphT<Base> {
  using Function = MFunctionGraphT<Base>;

 public:
  using FloatPolygon = MDrawer::FloatPolygon;

  // [main-thread] Paints inside the editor's graph area only (the drawer's clip is narrowed
  // for the time of the paint and given back; an area outside the clip paints nothing and
  // leaves the clip alone). n = min(values, area width) points spread over the whole width,
  // step width / n apart; each value held within the Y range (NaN at its minimum). The
  // colour is GetColorValue's (alpha A): the fill with m_FillOpacity x A down to the row
  // of m_Baseline (interval mode: between both curves, the second drawn two pixels higher;
  // a second copy shorter than the first cuts both to its length), the line with
  // m_LineOpacity x A (width 1 is one pixel at any scale, 2 or more standard units), and
  // with m_MarkerOpacity above 0 a circle of m_MarkerSize standard units at each point whose
  // rounded row is not the baseline's. A repaint at an unchanged width allocates nothing here.
  void Paint(MGraphEditor& editor, MDrawer& drawer) override;

  float m_MarkerOpacity = 0;  // 0: no markers
  int32_t m_MarkerSize = 0;   // marker radius in standard units

  // The curves in pixels and the points that got a marker, kept between paints.
  FloatPolygon m_Points;
  FloatPolygon m_Points2;
  std::vector<MVector2DT<int>> m_MarkerPoints;

 private:
  // Brings the polygon to n points, touching its storage only when the count changes.
  static void SetPointCount(FloatPolygon& polygon, int n) {
    if (polygon.GetCount() > n) polygon.DeleteAllFrom(n);
    if (polygon.GetCount() == n) return;
    polygon.m_Points.AllocateUp(n);
    while (polygon.GetCount() < n) polygon.Add(MVector2DT<double>(0, 0));
  }
  // v within lo .. hi (either order); NaN at the lower end.
  static double Hold(double v, double lo, double hi) {
    if (hi < lo) std::swap(lo, hi);
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
  }
  // trunc(factor x alpha) within 0 .. 255.
  static uint8_t Scaled(float factor, int alpha) {
    const float product = factor * static_cast<float>(alpha);
    return static_cast<uint8_t>(product > 0 ? (product >= 255 ? 255 : static_cast<int>(product)) : 0);
  }
};

template <class Base>
void MArrayGraphT<Base>::Paint(MGraphEditor& editor, MDrawer& drawer) {
  const MRectT<int> area(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom);
  MClipRect clip(drawer, area, true);
  if (clip.IsEmpty()) return;
  m_MarkerPoints.clear();

  const bool second = (Function::m_PaintFlags & Function::kIntervalGraph) != 0;
  const std::vector<float>& values = Base::m_Copies[0];
  const std::vector<float>& values2 = Base::m_Copies[1];
  const long long width = static_cast<long long>(area.right) - area.left + 1;
  long long count = static_cast<long long>(values.size());
  // The band needs both ends of every column.
  if (second && static_cast<long long>(values2.size()) < count) count = static_cast<long long>(values2.size());
  const int n = static_cast<int>(count < width ? count : width);
  const double step = n < 1 ? 1.0 : static_cast<double>(width) / n;
  const double minY = Base::m_MinY, maxY = Base::m_MaxY;
  const double baseline = Base::ValueToPixelYD(Function::m_Baseline);
  const int baselineRow = Base::ToPixel(baseline, area.bottom);

  SetPointCount(m_Points, n);
  for (int i = 0; i < n; ++i)
    m_Points[i] = MVector2DT<double>(area.left + i * step, Base::ValueToPixelYD(Hold(values[i], minY, maxY)));
  if (m_MarkerOpacity > 0 && n > 0) {
    if (m_MarkerPoints.capacity() < static_cast<size_t>(n)) m_MarkerPoints.reserve(std::bit_ceil(static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i) {
      // A value whose row is the baseline's is at rest: no marker, whatever fraction of a
      // pixel the mapping leaves. The marker sits in the column of its curve point (one
      // column per value when the graph was prepared for the area's width).
      const int row = Base::ToPixel(m_Points[i].y, baselineRow);
      if (row != baselineRow) m_MarkerPoints.push_back(MVector2DT<int>(static_cast<int>(m_Points[i].x), row));
    }
  }
  if (second) {
    SetPointCount(m_Points2, n);
    for (int i = 0; i < n; ++i)
      m_Points2[i] =
          MVector2DT<double>(area.left + i * step, Base::ValueToPixelYD(Hold(values2[i], minY, maxY)) - 2);
  }
  if (n < 1) return;

  MColor colour = Base::GetColorValue(editor, drawer);
  const int alpha = colour.a;
  const MVector2DT<int> origin(0, 0);
  if (Function::m_FillOpacity > 1e-10f) {
    colour.a = Scaled(Function::m_FillOpacity, alpha);
    if (second) {
      drawer.PaintHorizontalIntervalGraph(m_Points, m_Points2, colour, MColorOp::AlphaBlend, origin);
    } else {
      MGraphColorsConstant fill(colour);
      drawer.PaintHorizontalGraph(m_Points, baselineRow, fill, MColorOp::AlphaBlend, origin);
    }
  }
  if (Function::m_LineOpacity > 1e-10f) {
    MLineParams line;
    line.m_Color = colour;
    line.m_Color.a = Scaled(Function::m_LineOpacity, alpha);
    line.m_Width = Function::m_LineWidth >= 2 ? drawer.ConvertStandardX(Function::m_LineWidth) : Function::m_LineWidth;
    line.m_Op = MColorOp::AlphaBlend;
    drawer.PaintHorizontalPolyLine(m_Points, line, origin);
    if (second) drawer.PaintHorizontalPolyLine(m_Points2, line, origin);
  }
  if (m_MarkerOpacity > 1e-10f && !m_MarkerPoints.empty()) {
    const int radius = drawer.ConvertStandardX(m_MarkerSize);
    colour.a = Scaled(m_MarkerOpacity, alpha);
    for (const MVector2DT<int>& point : m_MarkerPoints) drawer.FillCircle(point, radius, colour, MColorOp::AlphaBlend);
  }
}

template <class T>
class MArrayGraphFromListWithCopyT
    : public MArrayGraphT<MGraphWithRanges<MArrayGraphFromListWithCopyBaseT<MArrayGraphBase, T>>> {};
