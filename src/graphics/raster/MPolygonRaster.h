#pragma once
// The scan-line polygon filler of MBitmap and the builders that turn corners into its edge
// list (filled triangles and polygons), one instance per colour operation
// (graphics/raster/MColorOp.h).
//
// The filler walks the outline row by row from its top. The working list holds the edges
// active on the row (an edge is active from yTop to yBottom, both included), ascending by
// x. A row's spans are found by adding up row weights from an opening edge until the sum
// returns to zero: an edge counts its direction on its end rows and twice its direction
// between them, so two edges meeting at a vertex the outline passes through count like one
// crossing, and at a local top or bottom they cancel. Each edge's x is recomputed for every
// row from its two ends (64-bit product, quotient truncated toward zero), so no rounding
// error accumulates along an edge.
//
// Memory: the builders keep up to 32 edges in the call's frame and reserve one block for all
// corners beyond that, so triangles and the drawer base's decorated shapes allocate nothing;
// the working list keeps 64 edges inside the call's frame and only grows beyond that, never
// shrinking while the fill runs, so no row allocates. A caller that fills large outlines
// again and again (the software drawer's graph fills) hands in a PolygonScratch instead:
// its two lists keep their storage from one fill to the next.
//
// Threads: as MBitmap.
#include <cmath>
#include <cstdint>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "kernel/MList.h"
#include "kernel/MVector2D.h"

namespace MPolygonRaster {

using Edge = MBitmap::PolygonEdge;
using Working = MBitmap::PolygonEdgeWorking;
using EdgeList = MStaticList<Edge, 0>;
// The builders' list: outlines of up to 32 corners stay in the caller's frame.
using FrameEdgeList = MStaticList<Edge, 32>;

// Corners are held to the range whose x fits 16.16 in 32 bits; y is held the same, which
// keeps the stepping product (dx x dy x 65536) inside 64 bits.
inline constexpr int64_t kLowest = -32768;
inline constexpr int64_t kHighest = 32767;

struct Corner {
  int32_t x, y;
};

inline int32_t Held(int64_t v) { return static_cast<int32_t>(v < kLowest ? kLowest : (v > kHighest ? kHighest : v)); }

// An integer corner plus the offset, summed in 64 bits. Always valid.
inline bool PixelCorner(const MVector2DT<int>& point, const MVector2DT<int>& offset, Corner& corner) {
  corner = {Held(static_cast<int64_t>(point.x) + offset.x), Held(static_cast<int64_t>(point.y) + offset.y)};
  return true;
}

// A fractional corner plus the offset, truncated toward zero; infinities and values beyond
// the range are held to it. False for a NaN coordinate.
inline bool PixelCorner(const MVector2DT<double>& point, const MVector2DT<int>& offset, Corner& corner) {
  auto held = [](double v) {
    if (v <= static_cast<double>(kLowest)) return static_cast<int32_t>(kLowest);
    if (v >= static_cast<double>(kHighest)) return static_cast<int32_t>(kHighest);
    return static_cast<int32_t>(v);
  };
  const double x = point.x + static_cast<double>(offset.x), y = point.y + static_cast<double>(offset.y);
  if (std::isnan(x) || std::isnan(y)) return false;
  corner = {held(x), held(y)};
  return true;
}

// The record of the edge from one corner to the next, none for a horizontal edge.
template <class List>
void AddEdge(List& edges, const Corner& from, const Corner& to) {
  if (from.y == to.y) return;
  const bool down = from.y <= to.y;
  const Corner& upper = down ? from : to;
  const Corner& lower = down ? to : from;
  edges.Add(Edge{static_cast<int32_t>(static_cast<uint32_t>(upper.x) << 16), upper.x, upper.y, lower.x, lower.y,
                 down ? 1 : -1});
}

// The records of the closed outline through count corners, corner(i, pixelCorner) giving
// corner i, in outline order from the closing edge (last corner to the first). False, with
// no records, when a corner is not a number.
template <class CornerAt, class List>
bool BuildEdges(int count, CornerAt cornerAt, List& edges) {
  if (count <= 0) return true;
  Corner previous;
  if (!cornerAt(count - 1, previous)) return false;
  edges.AllocateUp(count);
  for (int i = 0; i < count; ++i) {
    Corner current;
    if (!cornerAt(i, current)) {
      edges.Clear(0, 0);  // a kept scratch list keeps its storage
      return false;
    }
    AddEdge(edges, previous, current);
    previous = current;
  }
  return true;
}

// A polygon's records (GetCount and operator[]) with the offset added to every corner.
template <class Polygon, class List>
bool BuildPolygonEdges(const Polygon& polygon, const MVector2DT<int>& offset, List& edges) {
  return BuildEdges(
      polygon.GetCount(), [&](int i, Corner& corner) { return PixelCorner(polygon[i], offset, corner); }, edges);
}

// A triangle's records: the closing edge third to first, then first to second, second to
// third.
template <class Corners, class List>
bool BuildTriangleEdges(const Corners& corners, List& edges) {
  return BuildEdges(
      3, [&](int i, Corner& corner) { return PixelCorner(corners[i], MVector2DT<int>(0, 0), corner); }, edges);
}

// The edge list's order: yTop, then x, then xBottom, then xTop.
inline int CompareEdges(const Edge& a, const Edge& b) {
  if (a.yTop != b.yTop) return a.yTop < b.yTop ? -1 : 1;
  if (a.x != b.x) return a.x < b.x ? -1 : 1;
  if (a.xBottom != b.xBottom) return a.xBottom < b.xBottom ? -1 : 1;
  if (a.xTop != b.xTop) return a.xTop < b.xTop ? -1 : 1;
  return 0;
}

// The working list's order: x alone.
inline int CompareWorking(const Working& a, const Working& b) { return a.x < b.x ? -1 : (a.x > b.x ? 1 : 0); }

// An edge's 16.16 x on row r (yTop < r <= yBottom): xTop x 65536 plus
// (xBottom - xTop) x (r - yTop) x 65536 / (yBottom - yTop), the product in 64 bits and the
// quotient truncated toward zero. Within the corner range the product stays below 2^48 and
// the quotient below 2^32 in size, so the division is done in double, which the processor
// pipelines where a 64-bit integer division stalls every edge of every row: the quotient is
// then exact. An exact whole quotient comes out whole (both operands are exact doubles and
// the division rounds correctly), and any other lies at least 1 / (yBottom - yTop) >= 2^-16
// from a whole number, far more than the rounding error of below 2^-20. Records beyond the
// range take the integer division.
inline int32_t StepX(const Working& edge, int32_t row) {
  const int64_t dx = static_cast<int64_t>(edge.xBottom) - edge.xTop, dy = static_cast<int64_t>(edge.yBottom) - edge.yTop;
  const int64_t rows = static_cast<int64_t>(row) - edge.yTop;
  int64_t q;
  if (dx >= -65535 && dx <= 65535 && rows <= 65535 && dy <= 65535)
    q = static_cast<int64_t>(static_cast<double>(dx * rows * 65536) / static_cast<double>(dy));
  else
    q = dx * rows * 65536 / dy;
  return static_cast<int32_t>(static_cast<uint32_t>(edge.xTop) * 65536u + static_cast<uint32_t>(q));
}

inline int RowWeight(const Working& edge, int32_t row) {
  return row == edge.yTop || row == edge.yBottom ? edge.direction : 2 * edge.direction;
}

// The working list: 64 edges in the frame, more on the heap.
using WorkingList = MStaticList<Working, 64>;

// Sorts the working list stably by x. From one row to the next the list is nearly in
// order, so short lists are sorted by insertion, in place; long ones by the list's merge
// sort.
template <int K>
void SortByX(MStaticList<Working, K>& active) {
  const int n = active.GetCount();
  if (n > 32) {
    active.MergeSort(CompareWorking);
    return;
  }
  Working* edges = active.GetData();
  for (int i = 1; i < n; ++i) {
    if (edges[i].x >= edges[i - 1].x) continue;
    const Working moving = edges[i];
    int j = i;
    for (; j > 0 && edges[j - 1].x > moving.x; --j) edges[j] = edges[j - 1];
    edges[j] = moving;
  }
}

// Pixels from..to of a row at coverage 255, in a function of its own: kept out of the
// filler's loop, the colour and weight stay in registers across the pixel stores and the
// weight's tests leave the loop (inside, spilled, the run took twice as long).
template <class Op>
__attribute__((noinline)) void Run(Op op, MColor* row, int32_t from, int32_t to) {
  for (int32_t x = from; x <= to; ++x) op.ProcessShapePixel(row[x], 255);
}

}  // namespace MPolygonRaster

template <class Op, int K>
void MBitmap::FillPolygonProcessing(MStaticList<PolygonEdge, K>& edges, Op op) {
  MPolygonRaster::WorkingList active;
  FillPolygonProcessing(edges, op, active);
}

template <class Op, int K, int KW>
void MBitmap::FillPolygonProcessing(MStaticList<PolygonEdge, K>& edges, Op op,
                                    MStaticList<PolygonEdgeWorking, KW>& active) {
  using namespace MPolygonRaster;
  active.Clear(0, 0);
  const int count = edges.GetCount();
  if (count <= 0) return;
  edges.MergeSort(CompareEdges);
  if (!m_Pixels || m_Palettized) return;
  const Edge* list = edges.GetData();
  const MRectT<int> clip = m_ClipRect;
  int32_t y = list[0].yTop;
  if (y > clip.bottom) return;
  int next = 0;
  auto take = [&](int32_t row) {
    for (; next < count && list[next].yTop == row; ++next) {
      const Edge& e = list[next];
      active.Add(Working{e.x, e.xTop, e.yTop, e.xBottom, e.yBottom, e.direction});
    }
  };
  take(y);
  MColor* const pixels = reinterpret_cast<MColor*>(m_Pixels);
  for (;;) {
    if (y >= clip.top) {
      // The spans of row y, left to right; bound keeps any pixel from being painted twice.
      MColor* const row = pixels + static_cast<long long>(y) * m_Width;
      const int n = active.GetCount();
      int32_t bound = clip.left;
      for (int i = 0; i < n;) {
        const int32_t ceiling = static_cast<int32_t>((static_cast<int64_t>(active[i].x) + 65535) >> 16);
        const int32_t start = ceiling > bound ? ceiling : bound;
        if (start > clip.right) break;
        int closing = i, sum = 0;
        for (; closing < n; ++closing) {
          sum += RowWeight(active[closing], y);
          if (sum == 0) break;
        }
        // An edge list that is not closed leaves the span open: the row ends here.
        if (closing == n) break;
        int32_t end = active[closing].x >> 16;
        i = closing + 1;
        if (end < clip.left) {
          bound = start;
          continue;
        }
        if (end > clip.right) end = clip.right;
        if (end < start) end = start;
        Run(op, row, start, end);
        bound = end + 1;
      }
    }
    // Step to row y + 1: edges ending on row y leave, the others move on, new ones join.
    for (int i = 0; i < active.GetCount();) {
      Working& edge = active[i];
      if (y < edge.yBottom) {
        edge.x = StepX(edge, y + 1);
        ++i;
      } else {
        active.Delete(i);
      }
    }
    take(y + 1);
    SortByX(active);
    if (active.GetCount() == 0 || y >= clip.bottom) break;
    ++y;
  }
}

template <class Op, class Offset, class Polygon>
void MBitmap::FillPolygon(const Polygon& polygon, const Offset& offset, Op op) {
  MPolygonRaster::FrameEdgeList edges;  // a heap block, if any, freed on every way out
  if (!MPolygonRaster::BuildPolygonEdges(polygon, offset, edges)) return;
  FillPolygonProcessing(edges, op);
}

template <class Op, class Offset, class Polygon>
void MBitmap::FillPolygon(const Polygon& polygon, const Offset& offset, Op op, PolygonScratch& scratch) {
  if (polygon.GetCount() <= 32) {
    FillPolygon(polygon, offset, op);
    return;
  }
  scratch.m_Edges.Clear(0, 0);
  if (!MPolygonRaster::BuildPolygonEdges(polygon, offset, scratch.m_Edges)) return;
  FillPolygonProcessing(scratch.m_Edges, op, scratch.m_Working);
}

template <class Op, class Corners>
void MBitmap::FillPolygon(const Corners& corners, Op op) {
  MPolygonRaster::FrameEdgeList edges;
  if (!MPolygonRaster::BuildTriangleEdges(corners, edges)) return;
  FillPolygonProcessing(edges, op);
}
