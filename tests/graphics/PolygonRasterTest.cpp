// The software drawer's scan-line filler and what fills through it: filled triangles and
// polygons, the graph fills, and single pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "editors/MGraphColors.h"
#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MPolygonRaster.h"
#include "kernel/MArray.h"
#include "kernel/MException.h"
#include "ShapeRecording.h"

// GoogleTest finds PrintTo by argument-dependent lookup, which searches the namespace of the
// argument's type. This one therefore stands outside the unnamed namespace below, while the one
// for Span stands inside it with its type.
static void PrintTo(const MVector2DT<double>& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

using Rect = MRectT<int>;
using IntPoint = MVector2DT<int>;
using FloatPoint = MVector2DT<double>;
using IntPolygon = MDrawer::IntPolygon;
using FloatPolygon = MDrawer::FloatPolygon;
using Edge = MBitmap::PolygonEdge;
using EdgeList = MStaticList<Edge, 0>;

// One run of pixels of a row, both ends included.
struct Span {
  int row, from, to;
  bool operator==(const Span&) const = default;
};
void PrintTo(const Span& s, std::ostream* os) { *os << "row " << s.row << ": " << s.from << ".." << s.to; }

// The rows first..last each painted from..to.
std::vector<Span> Rows(int first, int last, int from, int to) {
  std::vector<Span> spans;
  for (int y = first; y <= last; ++y) spans.push_back({y, from, to});
  return spans;
}
// Joins expected runs in the order given. The comparisons go element by element and Spans delivers
// by row, then column, so the parts have to be written from the top down.
std::vector<Span> operator+(std::vector<Span> a, const std::vector<Span>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The written pixels as runs, by row then column; every pixel must be written once at
// coverage 255.
std::vector<Span> Spans(const std::vector<Write>& log) {
  std::vector<Point> byRow;  // (row, column)
  // Coverages is keyed by (column, row) and iterates in that order, so the pairs are turned round
  // and sorted before runs can be joined along a row.
  for (const auto& [point, coverage] : Coverages(log)) {
    EXPECT_EQ(coverage, 255) << point.first << "," << point.second;
    byRow.push_back({point.second, point.first});
  }
  std::sort(byRow.begin(), byRow.end());
  std::vector<Span> spans;
  for (const auto& [y, x] : byRow) {
    // A pixel extends the last run when it has the same row and the next column: columns 3, 4 and
    // 6 of a row become the runs 3..4 and 6..6.
    if (!spans.empty() && spans.back().row == y && spans.back().to == x - 1) spans.back().to = x;
    else spans.push_back({y, x, x});
  }
  return spans;
}

int PixelCount(const std::vector<Span>& spans) {
  int n = 0;
  for (const Span& s : spans) n += s.to - s.from + 1;
  return n;
}

const Rect kWhole(0, 0, 1 << 20, 1 << 20);

// The filler run on edges over a size x size bitmap with the clip, logged.
std::vector<Write> Fill(EdgeList& edges, int size = 64, Rect clip = kWhole) {
  // Takes the list by reference because the filler sorts it in place, which a later test reads
  // back. RecordOp logs the writes with their coverage, so Spans can check how often and how
  // strongly a pixel was painted.
  MBitmap bitmap({size, size});
  bitmap.SetClipRect(clip);
  std::vector<Write> log;
  bitmap.FillPolygonProcessing(edges, RecordOp{&log, &bitmap});
  return log;
}

EdgeList EdgesOf(const IntPolygon& polygon, IntPoint offset = {0, 0}) {
  EdgeList edges;
  EXPECT_TRUE(MPolygonRaster::BuildPolygonEdges(polygon, offset, edges));
  return edges;
}

std::vector<Span> FillPolygon(const IntPolygon& polygon, IntPoint offset = {0, 0}, Rect clip = kWhole,
                              int size = 64) {
  EdgeList edges = EdgesOf(polygon, offset);
  return Spans(Fill(edges, size, clip));
}

// Goes through MBitmap::FillPolygon with a fixed array of three corners, not through an edge list
// built here. The bitmap is 32 by 32, so the corners have to lie within 0 to 31 for the whole
// shape to show.
std::vector<Span> FillTriangle(IntPoint a, IntPoint b, IntPoint c) {
  MBitmap bitmap({32, 32});
  std::vector<Write> log;
  MArray<IntPoint, 3, 0> corners;
  corners[0] = a;
  corners[1] = b;
  corners[2] = c;
  bitmap.FillPolygon(corners, RecordOp{&log, &bitmap});
  return Spans(log);
}

// ---- The filler --------------------------------------------------------------------------

TEST(PolygonFill, CoversEveryPixelCentreInsideTheOutlineBoundariesIncluded) {
  struct Case {
    const char* name;
    IntPolygon polygon;
    std::vector<Span> spans;  // empty: only the count is given
    int count;
  };
  // Edges are cut at pixel centres, boundary included: the triangle's row 3 runs from 1.5 to 4.5
  // and paints columns 2 to 4. The two-corner outline has no width, yet its row 1 at 0.5 paints
  // column 1. Horizontal edges form no record, so the outline on one row paints nothing.
  const Case cases[] = {
      {"rectangle", {{0, 0}, {10, 0}, {10, 5}, {0, 5}}, Rows(0, 5, 0, 10), 66},
      {"triangle", {{3, 0}, {6, 6}, {0, 6}}, Rows(0, 1, 3, 3) + Rows(2, 3, 2, 4) + Rows(4, 5, 1, 5) + Rows(6, 6, 0, 6), 25},
      {"right triangle", {{0, 0}, {4, 0}, {0, 4}},
       Rows(0, 0, 0, 4) + Rows(1, 1, 0, 3) + Rows(2, 2, 0, 2) + Rows(3, 3, 0, 1) + Rows(4, 4, 0, 0), 15},
      {"pentagram", {{10, 1}, {15, 17}, {1, 7}, {19, 7}, {5, 17}}, {}, 103},
      {"self-crossing bow", {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, {}, 17},
      {"two corners", {{0, 0}, {3, 6}},
       Rows(0, 0, 0, 0) + Rows(1, 2, 1, 1) + Rows(3, 4, 2, 2) + Rows(5, 6, 3, 3), 7},
      {"one column", {{7, 0}, {7, 10}}, Rows(0, 10, 7, 7), 11},
      {"one row", {{0, 5}, {10, 5}, {20, 5}}, {}, 0},
      {"no corners", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Span> spans = FillPolygon(c.polygon);
    if (!c.spans.empty()) {
      EXPECT_EQ(spans, c.spans);
    }
    // For the bow, two triangles touching at (2, 2), the rows hold 2 + 4 + 5 + 4 + 2 = 17 pixels,
    // the shared one counted once. A case with no runs given and count 0 is fully checked by this
    // line.
    EXPECT_EQ(PixelCount(spans), c.count);
  }
}

TEST(PolygonFill, FillsThePentagramsCentreAndLeavesTheEdgeListSorted) {
  EdgeList edges = EdgesOf({{10, 1}, {15, 17}, {1, 7}, {19, 7}, {5, 17}});
  const std::map<Point, int> pixels = Coverages(Fill(edges));
  EXPECT_EQ(At(pixels, 10, 10), 255) << "non-zero winding fills the inner pentagon";
  ASSERT_EQ(edges.GetCount(), 4) << "the horizontal edge has no record";
  for (int i = 1; i < edges.GetCount(); ++i)
    EXPECT_LE(MPolygonRaster::CompareEdges(edges[i - 1], edges[i]), 0) << "record " << i;
  // The record with the topmost start comes first after sorting. Its x is 16.16 fixed point and
  // still the start column, 10 * 65536, after the fill: the rows are walked on working copies, not
  // on the records.
  EXPECT_EQ(edges[0].yTop, 1);
  EXPECT_EQ(edges[0].x, 10 * 65536);
}

TEST(PolygonFill, ClipsRowsAndSpansAndStopsAtAGapRow) {
  struct Case {
    const char* name;
    IntPolygon polygon;
    Rect clip;
    std::vector<Span> spans;
  };
  // A clip includes its right and bottom lines: right 6 still paints column 6 and bottom 4 still
  // paints row 4. A right end that lies left of the left one, as in (2, 2, 1, 1), makes an empty
  // clip and nothing is painted.
  const Case cases[] = {
      {"clip left cuts a span", {{2, 0}, {8, 0}, {8, 2}, {2, 2}}, Rect(5, 0, 63, 63), Rows(0, 2, 5, 8)},
      {"span ending left of the clip", {{0, 0}, {4, 0}, {4, 2}, {0, 2}}, Rect(5, 0, 63, 63), {}},
      {"clip right cuts a span", {{2, 0}, {8, 0}, {8, 1}, {2, 1}}, Rect(0, 0, 6, 63), Rows(0, 1, 2, 6)},
      {"span starting right of the clip", {{10, 0}, {12, 0}, {12, 1}, {10, 1}}, Rect(0, 0, 6, 63), {}},
      {"clip bottom", {{0, 0}, {3, 0}, {3, 9}, {0, 9}}, Rect(0, 0, 63, 4), Rows(0, 4, 0, 3)},
      {"wholly below the clip", {{0, 10}, {3, 10}, {3, 12}, {0, 12}}, Rect(0, 0, 63, 9), {}},
      {"empty clip", {{0, 0}, {3, 0}, {3, 3}, {0, 3}}, Rect(2, 2, 1, 1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FillPolygon(c.polygon, {0, 0}, c.clip), c.spans);
  }

  // Two outlines with a row between them in one list: the fill ends at the gap.
  EdgeList edges = EdgesOf({{0, 0}, {3, 0}, {3, 2}, {0, 2}});
  // Row 3 has no active edge, and the filler stops at such a gap. Outlines apart in y therefore
  // cannot share one list and both be painted; the lower one stays unpainted.
  const EdgeList lower = EdgesOf({{0, 4}, {3, 4}, {3, 6}, {0, 6}});
  for (int i = 0; i < lower.GetCount(); ++i) edges.Add(lower[i]);
  EXPECT_EQ(Spans(Fill(edges)), Rows(0, 2, 0, 3));
}

TEST(PolygonFill, AnOutlineFromFarAboveTheClipPaintsItsUnclippedPixelsBelowIt) {
  // The slanted edges move 30 columns in 150 rows, 0.2 a row, which 16.16 cannot hold exactly
  // (13107.2 units). Entering at row 100 must bring the edge to the same columns as walking there
  // row by row, or the clipped shape would differ from the whole one.
  const IntPolygon triangle{{30, 0}, {60, 150}, {0, 150}};
  const Rect clip(0, 100, 63, 159);
  std::vector<Span> expected;
  for (const Span& s : FillPolygon(triangle, {0, 0}, kWhole, 160))
    if (s.row >= 100) expected.push_back(s);
  ASSERT_EQ(expected.size(), 51u);
  EXPECT_EQ(FillPolygon(triangle, {0, 0}, clip, 160), expected);
}

// A list that is not closed: a long edge, and a short one that closes its rows 0 and 1 and
// leaves after row 2. From row 2 on the long edge has no partner; from row 3 on the working
// list's room still holds the short one's old copy, which must not be taken for it.
TEST(PolygonFill, ASpanWithoutClosingEdgeEndsTheRow) {
  EdgeList edges;
  // An Edge holds x at the top in 16.16, the top corner, the bottom corner and the direction of
  // travel, 1 for down and -1 for up. This one runs along column 0 from row 0 to row 10.
  edges.Add(Edge{0, 0, 0, 0, 10, 1});
  edges.Add(Edge{5 << 16, 5, 0, 5, 2, -1});
  EXPECT_EQ(Spans(Fill(edges)), Rows(0, 1, 0, 5));

  EdgeList single;
  single.Add(Edge{3 << 16, 3, 0, 3, 5, 1});
  EXPECT_TRUE(Fill(single).empty());
}

// ---- Filled triangles ----------------------------------------------------------------------

TEST(FilledTriangle, PaintsTheSameRowsInEveryCornerOrder) {
  struct Case {
    const char* name;
    IntPoint a, b, c;
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {"right triangle", {0, 0}, {4, 0}, {0, 4},
       Rows(0, 0, 0, 4) + Rows(1, 1, 0, 3) + Rows(2, 2, 0, 2) + Rows(3, 3, 0, 1) + Rows(4, 4, 0, 0)},
      {"smallest", {0, 0}, {1, 0}, {0, 1}, Rows(0, 0, 0, 1) + Rows(1, 1, 0, 0)},
      {"slanted", {2, 1}, {7, 3}, {3, 6},
       Rows(1, 1, 2, 2) + Rows(2, 2, 3, 4) + Rows(3, 3, 3, 7) + Rows(4, 4, 3, 5) + Rows(5, 5, 3, 4) + Rows(6, 6, 3, 3)},
      {"one row", {0, 5}, {10, 5}, {20, 5}, {}},
      {"one point", {3, 3}, {3, 3}, {3, 3}, {}},
      {"two equal corners",
       {0, 0},
       {0, 0},
       {10, 10},
       [] {
         // A triangle with two equal corners folds to a line, and a line still paints one pixel a
         // row, here column k in row k.
         std::vector<Span> diagonal;
         for (int k = 0; k <= 10; ++k) diagonal.push_back({k, k, k});
         return diagonal;
       }()},
      {"collinear", {0, 0}, {1, 5}, {2, 10}, Rows(0, 0, 0, 0) + Rows(1, 5, 1, 1) + Rows(6, 10, 2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IntPoint p[3] = {c.a, c.b, c.c};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) EXPECT_EQ(FillTriangle(p[o[0]], p[o[1]], p[o[2]]), c.spans) << o[0] << o[1] << o[2];
  }
}

TEST(FilledTriangle, BuildsTheClosingEdgeFirstAndSkipsHorizontalEdges) {
  MArray<IntPoint, 3, 0> corners;
  corners[0] = {0, 0};
  corners[1] = {4, 0};
  corners[2] = {0, 4};
  EdgeList edges;
  ASSERT_TRUE(MPolygonRaster::BuildTriangleEdges(corners, edges));
  ASSERT_EQ(edges.GetCount(), 2);
  // The closing edge, from (0, 4) back to (0, 0), comes first and goes up, hence -1. The edge (0,
  // 0) to (4, 0) is level and skipped; (4, 0) to (0, 4) goes down, with x = 4 * 65536 = 262144. A
  // record names the upper corner first whatever the direction.
  const Edge expected[2] = {{0, 0, 0, 0, 4, -1}, {262144, 4, 0, 0, 4, 1}};
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(edges[i].x, expected[i].x);
    EXPECT_EQ(edges[i].xTop, expected[i].xTop);
    EXPECT_EQ(edges[i].yTop, expected[i].yTop);
    EXPECT_EQ(edges[i].xBottom, expected[i].xBottom);
    EXPECT_EQ(edges[i].yBottom, expected[i].yBottom);
    EXPECT_EQ(edges[i].direction, expected[i].direction);
  }
}

TEST(FilledTriangle, InvertsEachCoveredPixelOnceThroughTheDrawer) {
  const MBitmap pattern = Patterned(12, 12);
  Drawn drawn(pattern);
  drawn.drawer.FillTriangle({5, 0}, {11, 11}, {0, 8}, MColor(0, 0, 0, 255), MColorOp::Invert);
  std::map<Point, int> covered;
  for (const Span& s : FillTriangle({5, 0}, {11, 11}, {0, 8}))
    for (int x = s.from; x <= s.to; ++x) covered[{x, s.row}] = 1;
  ASSERT_GT(covered.size(), 50u);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 12; ++x) {
      const MColor before = PixelAt(pattern, x, y), after = PixelAt(drawn.bitmap, x, y);
      // Invert applied twice gives the old colour back, so a pixel painted twice would show as
      // unpainted. Alpha stays as it was.
      const MColor inverted(uint8_t(255 - before.r), uint8_t(255 - before.g), uint8_t(255 - before.b), before.a);
      EXPECT_EQ(after, covered.count({x, y}) ? inverted : before) << x << "," << y;
    }
  }
}

// ---- Filled polygons -----------------------------------------------------------------------

TEST(FilledPolygon, BuildsOneRecordPerSlopedEdgeFromTheClosingEdgeOn) {
  const EdgeList edges = EdgesOf({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  ASSERT_EQ(edges.GetCount(), 2);
  const Edge expected[2] = {{0, 0, 0, 0, 4, -1}, {262144, 4, 0, 4, 4, 1}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(edges[i].x, expected[i].x);
    EXPECT_EQ(edges[i].xTop, expected[i].xTop);
    EXPECT_EQ(edges[i].yTop, expected[i].yTop);
    EXPECT_EQ(edges[i].xBottom, expected[i].xBottom);
    EXPECT_EQ(edges[i].yBottom, expected[i].yBottom);
    EXPECT_EQ(edges[i].direction, expected[i].direction);
  }
}

// The drawer's fills on a black target in Copy: the pixels that became the colour.
const MColor kPaint(10, 200, 30, 255);
const MColor kBlack(0, 0, 0, 255);

// Finds the painted pixels by their colour and gives them coverage 255, so Spans serves here just
// to form runs; a pixel painted twice cannot be seen this way. The background has to differ from
// the colour searched for.
std::vector<Span> Painted(const MBitmap& bitmap, MColor colour = kPaint) {
  std::vector<Write> log;
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x)
      if (PixelAt(bitmap, x, y) == colour) log.push_back({x, y, 255});
  return Spans(log);
}

// The polygon comes by value because FillPolygonF takes it by non-const reference and the cases
// passed in are const. The type picks the entry: whole corners go to FillPolygon, fractional ones
// to FillPolygonF.
template <class Polygon>
std::vector<Span> DrawerFill(Polygon polygon, IntPoint offset, int size = 40) {
  MBitmap bitmap({size, size});
  bitmap.Fill(kBlack);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&bitmap);
  if constexpr (std::is_same_v<Polygon, IntPolygon>) drawer.FillPolygon(polygon, kPaint, MColorOp::Copy, offset);
  else drawer.FillPolygonF(polygon, kPaint, MColorOp::Copy, offset);
  return Painted(bitmap);
}

TEST(FilledPolygon, OffsetsCornersAndIgnoresRepeatsTurningSenseAndStart) {
  // Corners 0 to 4 under the offset (10, 20) cover columns 10 to 14 and rows 20 to 24, both ends
  // included. A repeated corner makes an edge without height, which adds no record, so repeats
  // leave the runs as they are.
  const std::vector<Span> square = Rows(20, 24, 10, 14);
  const std::vector<Span> diamond = Rows(10, 10, 13, 13) + Rows(11, 11, 12, 14) + Rows(12, 12, 11, 15) +
                                    Rows(13, 13, 10, 16) + Rows(14, 14, 11, 15) + Rows(15, 15, 12, 14) +
                                    Rows(16, 16, 13, 13);
  struct Case {
    const char* name;
    IntPolygon polygon;
    IntPoint offset;
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {"square", {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {10, 20}, square},
      {"square backwards", {{0, 4}, {4, 4}, {4, 0}, {0, 0}}, {10, 20}, square},
      {"square from another corner", {{4, 4}, {0, 4}, {0, 0}, {4, 0}}, {10, 20}, square},
      {"square with repeats", {{0, 0}, {0, 0}, {4, 0}, {4, 4}, {4, 4}, {4, 4}, {0, 4}, {0, 0}}, {10, 20}, square},
      {"diamond", {{3, 0}, {6, 3}, {3, 6}, {0, 3}}, {10, 10}, diamond},
      {"diamond backwards", {{0, 3}, {3, 6}, {6, 3}, {3, 0}}, {10, 10}, diamond},
      {"diamond with repeats", {{3, 0}, {6, 3}, {6, 3}, {3, 6}, {0, 3}, {0, 3}, {3, 0}}, {10, 10}, diamond},
      {"one corner", {{5, 5}}, {0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DrawerFill(c.polygon, c.offset), c.spans);
  }
}

TEST(FilledPolygon, TruncatesFractionalCornersAfterTheOffset) {
  struct Case {
    const char* name;
    FloatPolygon polygon;
    IntPoint offset;
    std::vector<Span> spans;
  };
  // The offset is added first: -0.5 + 10 = 9.5 is cut to 9 and 3.5 + 10 = 13.5 to 13. Truncating
  // before the offset would give 0 + 10 = 10 and lose row and column 9.
  const Case cases[] = {
      {"positive fraction", {{2.9, 0}, {6, 0}, {6, 3}, {2.9, 3}}, {0, 0}, Rows(0, 3, 2, 6)},
      {"negative fraction", {{-2.9, 0}, {6, 0}, {6, 3}, {-2.9, 3}}, {0, 0}, Rows(0, 3, 0, 6)},
      {"half below zero with an offset", {{-0.5, -0.5}, {3.5, -0.5}, {3.5, 3.5}, {-0.5, 3.5}}, {10, 10}, Rows(9, 13, 9, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DrawerFill(c.polygon, c.offset), c.spans);
  }
}

// Curves carry infinities and NaN; integer corners plus an offset may pass the int range.
// Each corner is held to the 16.16 range (a NaN one paints nothing) before its edge forms.
TEST(FilledPolygon, HoldsCornersToTheFixedPointRangeAndSkipsNaN) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(DrawerFill(FloatPolygon{{0, 0}, {inf, 0}, {inf, 3}, {0, 3}}, {0, 0}), Rows(0, 3, 0, 39));
  EXPECT_EQ(DrawerFill(FloatPolygon{{0, 0}, {1e12, 0}, {1e12, 3}, {0, 3}}, {5, 0}), Rows(0, 3, 5, 39));
  EXPECT_EQ(DrawerFill(FloatPolygon{{-inf, 0}, {6, 0}, {6, 3}, {-inf, 3}}, {0, 0}), Rows(0, 3, 0, 6));
  // A NaN in one coordinate of one corner drops the whole polygon, not just the edges at that
  // corner.
  EXPECT_EQ(DrawerFill(FloatPolygon{{nan, 0}, {6, 0}, {6, 3}, {0, 3}}, {0, 0}), std::vector<Span>{});
  EXPECT_EQ(DrawerFill(FloatPolygon{{0, 0}, {6, nan}, {6, 3}, {0, 3}}, {0, 0}), std::vector<Span>{});
  // INT_MAX + 10 does not fit an int, so the sum has to be formed without int overflow before it
  // is held to the range. The right side then lies far outside and the runs end at the bitmap's
  // last column, 39.
  EXPECT_EQ(DrawerFill(IntPolygon{{0, 0}, {INT_MAX, 0}, {INT_MAX, 3}, {0, 3}}, {10, 0}), Rows(0, 3, 10, 39));
  EXPECT_EQ(DrawerFill(IntPolygon{{INT_MIN, 0}, {16, 0}, {16, 3}, {INT_MIN, 3}}, {-10, 0}), Rows(0, 3, 0, 6));
  EXPECT_EQ(DrawerFill(IntPolygon{{-100000, 0}, {6, 0}, {6, 3}, {-100000, 3}}, {0, 0}), Rows(0, 3, 0, 6));

  EdgeList edges = EdgesOf({{0, 0}, {100000, 0}, {100000, -100000}}, {0, 0});
  ASSERT_EQ(edges.GetCount(), 2);
  // 32767 is the largest whole column 16.16 holds: 32767 * 65536 = 2147418112 fits a 32-bit int,
  // 32768 * 65536 does not. The closing edge is record 0 and the first edge is level, so record 1
  // is the side from (100000, 0) up to (100000, -100000).
  EXPECT_EQ(edges[1].xTop, 32767);
  EXPECT_EQ(edges[1].yTop, -32768);
  EXPECT_EQ(edges[1].x, 32767 * 65536);
}

// Every mode reaches its own instance, which gives each covered pixel the mode's shape
// step at coverage 255; None and values outside the modes paint nothing.
TEST(FilledPolygon, EachModePaintsItsShapeStepOnTheCoveredPixels) {
  const MBitmap pattern = Patterned(16, 16, 180);
  const IntPolygon polygon{{2, 1}, {13, 4}, {7, 14}, {1, 9}};
  std::map<Point, int> covered;
  for (const Span& s : FillPolygon(polygon))
    for (int x = s.from; x <= s.to; ++x) covered[{x, s.row}] = 1;
  const MColor colour(200, 60, 120, 170);
  for (int mode = -1; mode <= 27; ++mode) {
    SCOPED_TRACE(mode);
    const auto op = static_cast<MColorOp::Enum>(mode);
    MBitmap expected(pattern);
    MColorOp::Dispatch(op, colour, [&](auto functor) {
      for (const auto& entry : covered) {
        functor.ProcessShapePixel(expected.GetColors()[entry.first.second * 16 + entry.first.first], 255);
      }
    });
    Drawn integer(pattern), fractional(pattern);
    IntPolygon ints = polygon;
    FloatPolygon floats;
    // The fractions are cut off again, 2.25 to 2 and 1.75 to 1, so both entries have to paint the
    // same pixels.
    for (int i = 0; i < polygon.GetCount(); ++i) floats.Add({polygon[i].x + 0.25, polygon[i].y + 0.75});
    integer.drawer.FillPolygon(ints, colour, op, {0, 0});
    fractional.drawer.FillPolygonF(floats, colour, op, {0, 0});
    EXPECT_TRUE(SamePixels(integer.bitmap, expected));
    EXPECT_TRUE(SamePixels(fractional.bitmap, expected));
    // Modes 1 to 26 must change the pattern; otherwise a drawer and a reference that both do
    // nothing would pass.
    if (mode >= 1 && mode <= 26) {
      EXPECT_FALSE(SamePixels(integer.bitmap, pattern));
    }
  }
}

// ---- Graph fills ---------------------------------------------------------------------------

const MColor kCurve(250, 0, 0, 255);
const MColor kBase(10, 200, 30, 255);

// Throws from GetColorBase: a framework failure or a foreign one.
struct FailingColours : MGraphColorsConstant {
  bool m_Foreign;
  explicit FailingColours(bool foreign) : MGraphColorsConstant(kCurve, kBase), m_Foreign(foreign) {}
  MColor GetColorBase(float) const override {
    if (m_Foreign) throw std::runtime_error("no colour");
    throw MException("", "No colour.", 0);
  }
};

// Counts the base colours asked for.
struct CountingColours : MGraphColorsConstant {
  mutable int m_Asked = 0;
  CountingColours() : MGraphColorsConstant(kCurve, kBase) {}
  MColor GetColorBase(float position) const override {
    ++m_Asked;
    return MGraphColorsConstant::GetColorBase(position);
  }
};

struct GraphFill : testing::Test {
  MBitmap m_Bitmap{MVector2DT<int>(40, 40)};
  MDrawerToMBitmap m_Drawer;
  // Also called by the tests between their cases, to get a black bitmap again.
  void SetUp() override {
    m_Bitmap.Fill(kBlack);
    m_Drawer.SetTarget(&m_Bitmap);
  }
};

std::vector<FloatPoint> PointsOf(const FloatPolygon& curve) {
  std::vector<FloatPoint> points;
  for (int i = 0; i < curve.GetCount(); ++i) points.push_back(curve[i]);
  return points;
}

TEST_F(GraphFill, FillsDownToTheBaseLineInTheBaseColourAndKeepsTheCurve) {
  struct Case {
    const char* name;
    FloatPolygon curve;
    int base;
    IntPoint offset;
    int count;
    std::vector<Span> spans;  // checked when given
  };
  // The base line takes the offset too: base -2 with offset (0, 2) lies on row 0, and the curve's
  // peak on row 2. Row 3 then splits into 0..3 and 5..8, on both sides of the curve.
  const Case cases[] = {
      {"peak over the base", {{0, 4}, {4, 0}, {8, 4}}, 6, {0, 0}, 43,
       Rows(0, 0, 4, 4) + Rows(1, 1, 3, 5) + Rows(2, 2, 2, 6) + Rows(3, 3, 1, 7) + Rows(4, 6, 0, 8)},
      {"base above the curve", {{0, 4}, {4, 0}, {8, 4}}, -2, {0, 2}, 47,
       Rows(0, 2, 0, 8) + std::vector<Span>{{3, 0, 3}, {3, 5, 8}, {4, 0, 2}, {4, 6, 8}, {5, 0, 1}, {5, 7, 8},
                                            {6, 0, 0}, {6, 8, 8}}},
      {"one point", {{3, 3}}, 10, {0, 0}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    FloatPolygon curve = c.curve;
    const std::vector<FloatPoint> before = PointsOf(curve);
    CountingColours colours;
    m_Drawer.PaintHorizontalGraph(curve, c.base, colours, MColorOp::Copy, c.offset);
    const std::vector<Span> spans = Painted(m_Bitmap, kBase);
    EXPECT_EQ(PixelCount(spans), c.count);
    if (!c.spans.empty()) {
      EXPECT_EQ(spans, c.spans);
    }
    EXPECT_EQ(PixelCount(Painted(m_Bitmap, kCurve)), 0) << "the curve itself is not drawn";
    // The fill closes the curve by adding corners to the caller's own list, so it has to take them
    // off again.
    EXPECT_EQ(PointsOf(curve), before);
    EXPECT_EQ(colours.m_Asked, c.curve.GetCount() >= 2 ? 1 : 0);
  }
}

TEST_F(GraphFill, FillsTheBandBetweenTwoCurves) {
  struct Case {
    const char* name;
    FloatPolygon upper, lower;
    int count;
    std::vector<Span> spans;
  };
  // The sloped lower curve drops from row 3 to row 5 over six columns, so row 4 starts at column 3
  // and row 5 holds column 6 alone: 21 + 4 + 1 = 26. Coinciding curves leave one pixel a row on
  // their slanted part.
  const Case cases[] = {
      {"sloped lower curve", {{0, 1}, {6, 1}}, {{0, 3}, {6, 5}}, 26,
       Rows(1, 3, 0, 6) + Rows(4, 4, 3, 6) + Rows(5, 5, 6, 6)},
      {"lens", {{0, 2}, {4, 0}, {8, 2}}, {{0, 6}, {4, 8}, {8, 6}}, 57, {}},
      {"empty lower curve", {{0, 0}, {4, 4}, {8, 0}}, {}, 25,
       Rows(0, 0, 0, 8) + Rows(1, 1, 1, 7) + Rows(2, 2, 2, 6) + Rows(3, 3, 3, 5) + Rows(4, 4, 4, 4)},
      {"coinciding curves", {{0, 0}, {5, 5}, {10, 5}}, {{0, 0}, {5, 5}, {10, 5}}, 6, {}},
      {"one upper point", {{0, 0}}, {{0, 4}, {5, 4}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    FloatPolygon upper = c.upper, lower = c.lower;
    m_Drawer.PaintHorizontalIntervalGraph(upper, lower, kBase, MColorOp::Copy, {0, 0});
    const std::vector<Span> spans = Painted(m_Bitmap, kBase);
    EXPECT_EQ(PixelCount(spans), c.count);
    if (!c.spans.empty()) {
      EXPECT_EQ(spans, c.spans);
    }
    EXPECT_EQ(PointsOf(upper), PointsOf(c.upper));
    EXPECT_EQ(PointsOf(lower), PointsOf(c.lower));
  }
}

// One list passed as both curves grows while its points are read: it paints what two equal
// copies paint and comes back with its own points (40 of them, so the appends move it).
TEST_F(GraphFill, OneListAsUpperAndLowerCurve) {
  FloatPolygon curve;
  for (int k = 0; k < 40; ++k) curve.Add({double(k) * 0.9, 2.0 + (k % 7)});
  const std::vector<FloatPoint> points = PointsOf(curve);
  // Two separate copies give the reference, since reading one is not disturbed by adding to the
  // other. SetUp then blackens the bitmap for the shared list.
  FloatPolygon upper = curve, lower = curve;
  m_Drawer.PaintHorizontalIntervalGraph(upper, lower, kBase, MColorOp::Copy, {0, 0});
  const std::vector<Span> expected = Painted(m_Bitmap, kBase);
  ASSERT_GT(PixelCount(expected), 40);
  SetUp();
  m_Drawer.PaintHorizontalIntervalGraph(curve, curve, kBase, MColorOp::Copy, {0, 0});
  EXPECT_EQ(Painted(m_Bitmap, kBase), expected);
  EXPECT_EQ(PointsOf(curve), points);
}

// The added points leave the caller's curve on every way out, and the curve's storage
// follows the list's own rule: 31 points are inline again afterwards.
TEST_F(GraphFill, CurvesKeepTheirPointsWhenTheColourSourceThrows) {
  for (bool foreign : {false, true}) {
    SCOPED_TRACE(foreign);
    FloatPolygon curve;
    for (int k = 0; k < 31; ++k) curve.Add({double(k), double(k % 5)});
    const std::vector<FloatPoint> points = PointsOf(curve);
    FailingColours colours(foreign);
    // The observer swallows the fatal report for this call, and the old one is put back at once.
    // The call has to return normally for both kinds of exception, or the restore would be
    // skipped.
    const MFatalExceptionObserver old = MSetFatalExceptionObserver([](const MStringT<60>&) {});
    m_Drawer.PaintHorizontalGraph(curve, 20, colours, MColorOp::Copy, {0, 0});
    MSetFatalExceptionObserver(old);
    EXPECT_EQ(PointsOf(curve), points);
    EXPECT_TRUE(curve.m_Points.IsInline());
    EXPECT_EQ(PixelCount(Painted(m_Bitmap, kBase)), 0);
  }
}

// Both graph fills reach the polygon fill through the drawer's table.
TEST_F(GraphFill, GoesThroughTheVirtualPolygonFill) {
  struct Recording : MDrawerToMBitmap {
    std::vector<int> m_Counts;
    // Replaces the fill and notes how many corners reach it. It sees the list while the added
    // corners are still in it.
    void FillPolygonF(FloatPolygon& polygon, MColor, MColorOp::Enum, const MVector2DT<int>&) override {
      m_Counts.push_back(polygon.GetCount());
    }
  } drawer;
  drawer.SetTarget(&m_Bitmap);
  FloatPolygon curve{{0, 0}, {5, 5}, {10, 0}}, lower{{0, 9}, {10, 9}};
  MGraphColorsConstant colours(kCurve, kBase);
  drawer.PaintHorizontalGraph(curve, 20, colours, MColorOp::Copy, {0, 0});
  drawer.PaintHorizontalIntervalGraph(curve, lower, kBase, MColorOp::Copy, {0, 0});
  // Three curve points and two on the base line make five, and so do three upper and two lower
  // points. Afterwards the curve has its three again.
  EXPECT_EQ(drawer.m_Counts, (std::vector<int>{5, 5}));
  EXPECT_EQ(curve.GetCount(), 3);
}

// ---- Single pixels -------------------------------------------------------------------------

TEST(SetPixel, StoresTheColourUnblendedInsideTheClipAndLeavesTheModifiedMark) {
  for (bool modified : {false, true}) {
    SCOPED_TRACE(modified);
    MBitmap bitmap({8, 8});
    bitmap.Fill(MColor(200, 200, 200, 255));
    bitmap.SetClipRect(Rect(1, 2, 5, 6));
    if (modified) bitmap.SetModified();
    else bitmap.ClearModified();
    const MBitmap before(bitmap);
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&bitmap);
    drawer.SetPixel({3, 4}, MColor(1, 2, 3, 4));
    EXPECT_EQ(PixelAt(bitmap, 3, 4), MColor(1, 2, 3, 4));
    drawer.SetPixel({1, 2}, MColor(9, 9, 9, 0));
    drawer.SetPixel({5, 6}, MColor(7, 7, 7, 7));
    EXPECT_EQ(PixelAt(bitmap, 1, 2), MColor(9, 9, 9, 0)) << "alpha 0 is stored too";
    EXPECT_EQ(PixelAt(bitmap, 5, 6), MColor(7, 7, 7, 7));
    // One point beyond each side of the clip, then one outside the bitmap and one whose column
    // would overflow an int index computed before the clip test.
    const IntPoint outside[] = {{0, 2}, {6, 6}, {1, 1}, {5, 7}, {-1, -1}, {INT_MAX, 3}};
    for (IntPoint p : outside) drawer.SetPixel(p, MColor(1, 1, 1, 1));
    int changed = 0;
    for (int i = 0; i < 64; ++i) changed += !(bitmap.GetColors()[i] == before.GetColors()[i]);
    EXPECT_EQ(changed, 3);
    EXPECT_EQ(bitmap.IsModified(), modified);
  }
}

}  // namespace
