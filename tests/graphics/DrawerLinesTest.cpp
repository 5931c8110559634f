// The software drawer's lines: single segments, pen-continued polylines (LineTo, LineToF,
// LineFinish) and whole polylines, through every colour operation.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"

namespace {

using Grays = std::map<std::pair<int, int>, int>;  // (x, y) -> red byte of a changed pixel
using IntPoint = MVector2DT<int>;
using FloatPoint = MVector2DT<double>;
using IntPolygon = MDrawer::IntPolygon;
using FloatPolygon = MDrawer::FloatPolygon;

// White blended onto opaque black leaves the blend weight itself in the red byte, so the numbers
// in the expected maps below can be read as coverages out of 255.
const MColor kBlack(0, 0, 0, 255);

// Alpha scales every coverage of the line: at full coverage alpha 255 leaves 255 on black and
// alpha 128 leaves 127. The width is a parameter so that a test can show it has no effect.
MLineParams White(uint8_t alpha = 255, MColorOp::Enum op = MColorOp::AlphaBlend, int width = 1) {
  MLineParams params;
  params.m_Color = MColor(255, 255, 255, alpha);
  params.m_Width = width;
  params.m_Op = op;
  return params;
}

// A drawer on an opaque bitmap of one colour.
struct Canvas {
  // The drawer is pointed at this object's own bitmap, so a Canvas has to stay where it was built;
  // the helpers below return the map of changed pixels and not the canvas.
  explicit Canvas(int width = 10, int height = 10, MColor fill = kBlack) : bitmap({width, height}), fill(fill) {
    bitmap.Fill(fill);
    drawer.SetTarget(&bitmap);
  }
  // Pixels lie row after row, so (3, 2) on a canvas 10 wide is index 23. Nothing checks the range:
  // x and y must lie inside the bitmap.
  MColor At(int x, int y) const { return bitmap.GetColors()[y * bitmap.GetWidth() + x]; }
  // The pixels that differ from the fill, by their red byte; every pixel must stay grey and
  // opaque.
  Grays Changed() const {
    Grays changed;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
      for (int x = 0; x < bitmap.GetWidth(); ++x) {
        const MColor c = At(x, y);
        // A failure here is reported and the scan goes on. Tests that use Changed() must therefore
        // draw greys on an opaque fill; the mode test at the end uses real colours and reads the
        // bitmap directly.
        EXPECT_TRUE(c.r == c.g && c.g == c.b && c.a == 255) << x << "," << y;
        // A pixel painted with exactly the fill colour counts as unchanged. The joint test relies
        // on this: a pixel inverted twice is back at the fill and drops out of the map.
        if (!(c == fill)) changed[{x, y}] = c.r;
      }
    return changed;
  }
  MBitmap bitmap;
  MColor fill;
  MDrawerToMBitmap drawer;
};

// Each call draws on a fresh black canvas of 10 x 10, so two results can be compared without one
// line blending over the other.
Grays Line(IntPoint from, IntPoint to, const MLineParams& params = White()) {
  Canvas canvas;
  canvas.drawer.Line(from, to, params);
  return canvas.Changed();
}

Grays LineF(FloatPoint from, FloatPoint to, const MLineParams& params = White()) {
  Canvas canvas;
  canvas.drawer.LineF(from, to, params);
  return canvas.Changed();
}

TEST(DrawerLine, SplitsCoverageAcrossTheMinorAxisWhateverTheEndOrder) {
  // The slope is 1/3. At x = 1 the line lies at y = 1/3, so row 0 takes about two thirds (169) and
  // row 1 one third (84); at x = 2 the shares swap. Rounding down makes each pair add up to 253,
  // not 255.
  const Grays expected{{{0, 0}, 255}, {{1, 0}, 169}, {{1, 1}, 84}, {{2, 1}, 169}, {{2, 0}, 84}, {{3, 1}, 255}};
  EXPECT_EQ(Line({0, 0}, {3, 1}), expected);
  EXPECT_EQ(Line({3, 1}, {0, 0}), expected);
  // On a true diagonal the minor coordinate is whole at every step, so no second pixel gets a
  // share.
  EXPECT_EQ(Line({1, 1}, {4, 4}), (Grays{{{1, 1}, 255}, {{2, 2}, 255}, {{3, 3}, 255}, {{4, 4}, 255}}));
  Grays row;
  for (int x = 0; x < 10; ++x) row[{x, 5}] = 127;
  EXPECT_EQ(Line({0, 5}, {9, 5}, White(128)), row);
  EXPECT_EQ(Line({4, 4}, {4, 4}), (Grays{{{4, 4}, 255}}));
  EXPECT_TRUE(Line({0, 0}, {9, 3}, White(0)).empty()) << "alpha 0 blends nothing";
  // A y-major line is the same from either end.
  EXPECT_EQ(Line({3, 2}, {6, 9}), Line({6, 9}, {3, 2}));
  // Down the rows the shares go to neighbouring columns: at y = 3 the line lies at x = 3 + 3/7,
  // which leaves column 3 with 4/7 of 255, cut to 145.
  EXPECT_EQ(Line({3, 2}, {6, 9}).at({3, 3}), 145);
}

TEST(DrawerLine, FollowsTheClippedSegment) {
  const auto clipped = [](IntPoint from, IntPoint to, MRectT<int> clip) {
    Canvas canvas(16, 16);
    canvas.drawer.SetClipRect(clip);
    canvas.drawer.Line(from, to, White());
    return canvas.Changed();
  };
  const Grays inside = clipped({2, 4}, {13, 8}, {0, 0, 15, 15});
  // Twelve columns: the two ends are whole pixels, and the ten between them fall between two rows
  // and touch both, 2 + 10 x 2 = 22.
  EXPECT_EQ(inside.size(), 22u);
  // The clip cuts 7 columns off each end, which is 7 x 6 / 25 = 1.68 rows. Cut to one whole row,
  // this gives the ends (2, 4) and (13, 8), and the line is drawn anew between them. Keeping the
  // original slope would start at y = 4.68 and give other coverages.
  EXPECT_EQ(clipped({-5, 3}, {20, 9}, {2, 2, 13, 10}), inside);
  EXPECT_EQ(clipped({0, 0}, {6, 6}, {3, 3, 3, 3}), (Grays{{{3, 3}, 255}}));
  Canvas canvas;
  // The rectangle is written straight into the bitmap's field, so an inverted clip reaches the
  // drawer as it is. Both line forms have to treat it as empty.
  canvas.bitmap.m_ClipRect = MRectT<int>(5, 0, 4, 9);  // right < left
  canvas.drawer.Line({0, 0}, {9, 9}, White());
  canvas.drawer.LineF({0, 0}, {9, 9}, White());
  EXPECT_TRUE(canvas.Changed().empty());
}

TEST(DrawerLine, EndsNearTheIntRangeDrawAsTheirInRangeEquivalent) {
  const auto clipped = [](IntPoint from, IntPoint to) {
    Canvas canvas;
    // The right edge is 8 so that the cut falls on a whole pixel: a line of slope 1/2 through the
    // origin leaves the clip at exactly (8, 4).
    canvas.drawer.SetClipRect({0, 0, 8, 9});
    canvas.drawer.Line(from, to, White());
    return canvas.Changed();
  };
  const Grays inRange = clipped({0, 0}, {8, 4});
  // With slope 1/2 the five even columns touch one pixel and the four odd ones two, 5 + 8 = 13.
  EXPECT_EQ(inRange.size(), 13u);
  // The ends are 4000000000 apart in x, more than a 32-bit int holds, so the differences and their
  // products have to be formed in a wider type.
  EXPECT_EQ(clipped({-2000000000, -1000000000}, {2000000000, 1000000000}), inRange);
  EXPECT_EQ(clipped({2000000000, 1000000000}, {-2000000000, -1000000000}), inRange);
  EXPECT_EQ(clipped({-2000000000, 2}, {2000000000, 2}), clipped({0, 2}, {8, 2}));
}

TEST(DrawerLineF, SamplesOverlapInOrderAndIgnoreEndOrder) {
  Grays row;
  for (int x = 2; x <= 6; ++x) row[{x, 5}] = 255;
  EXPECT_EQ(LineF({2, 5}, {6, 5}), row);
  // Samples fall at x = 2.5, 3.5 and 4.5, each split about evenly over two pixels. Pixel 3 gets
  // 127 from the first sample, and the second covers half of what is left, giving 190. Pixel 5
  // gets one half, cut to 126.
  EXPECT_EQ(LineF({2.5, 3}, {4.5, 3}), (Grays{{{2, 3}, 127}, {{3, 3}, 190}, {{4, 3}, 190}, {{5, 3}, 126}}));
  EXPECT_EQ(LineF({4, 4}, {4, 4}), (Grays{{{4, 4}, 255}}));
  const FloatPoint ends[][2] = {{{1.3, 2.7}, {8.6, 4.1}},   // shallow
                                {{2.2, 0.5}, {4.9, 8.8}},   // steep
                                {{5.25, 1}, {5.25, 8.5}},   // vertical, walked by y
                                {{0.5, 0.5}, {8.5, 8.5}}};  // diagonal
  for (const auto& e : ends) {
    const Grays forward = LineF(e[0], e[1]);
    EXPECT_FALSE(forward.empty());
    // Where samples overlap, the rounding depends on the order in which they blend, so exact
    // equality asks for the same walk whichever end is passed first.
    EXPECT_EQ(LineF(e[1], e[0]), forward) << e[0].x << "," << e[0].y;
  }
}

TEST(DrawerLineF, StepsAreTheDirectionTimesOneReciprocalOfTheLength) {
  // A 3-4-5 line: one fifth is not exact, so the steps d x (1 / 5) carry the walk a hair
  // past the end after four steps and the end point is no sample (dividing by 5 would land
  // on it exactly and touch (4, 4) as well).
  const Grays expected{{{0, 0}, 223}, {{0, 1}, 56},  {{1, 0}, 61},  {{1, 1}, 174}, {{1, 2}, 108}, {{1, 3}, 7},
                       {{2, 1}, 32},  {{2, 2}, 161}, {{2, 3}, 154}, {{2, 4}, 23},  {{3, 3}, 105}, {{3, 4}, 25}};
  // The length is 5 and the step (0.6, 0.8). Pixel (0, 1) shows a single sample: the second one,
  // at (0.725, 0.8), gives it 0.275 x 0.8 = 0.22 of 255, which is 56.
  EXPECT_EQ(LineF({0.125, 0}, {3.125, 4}), expected);
}

TEST(DrawerLineF, EndsThatAreNotNumbersDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const FloatPoint ends[][2] = {{{nan, 2}, {5, 5}}, {{1, 1}, {5, nan}}, {{-inf, 3}, {inf, 3}},
                                {{1, -inf}, {1, 5}}, {{inf, inf}, {2, 2}}};
  for (const auto& e : ends) {
    Canvas canvas;
    canvas.drawer.LineF(e[0], e[1], White());
    // The first call stores the odd point as the pen and the second draws from it, so a bad value
    // is tried both as the start and as the target of a segment.
    canvas.drawer.LineToF(e[0], White());
    canvas.drawer.LineToF(e[1], White());
    FloatPolygon polygon{e[0], e[1]};
    canvas.drawer.PolyLineF(polygon, White(), {0, 0});
    EXPECT_TRUE(canvas.Changed().empty()) << e[0].x << "," << e[1].x;
  }
  // A length past the double range is no number either.
  EXPECT_TRUE(LineF({0, 0}, {1e308, 1e300}).empty());
}

TEST(DrawerPens, LineToContinuesFromThePenAndJointsApplyTwice) {
  // A mid grey fill is used because inversion changes it visibly and a second inversion brings it
  // back, which makes a pixel that is drawn twice show up as unchanged.
  const MColor grey(100, 100, 100, 255);
  Canvas canvas(10, 10, grey);
  const MLineParams invert = White(255, MColorOp::Invert);
  MColor inverted = grey;
  MColorOp::InvertOp{invert.m_Color}.ProcessShapePixel(inverted, 255);
  // If the inverted colour equalled the fill, every map would be empty and the checks below would
  // prove nothing.
  ASSERT_NE(inverted, grey);
  canvas.drawer.LineTo({1, 1}, invert);
  EXPECT_TRUE(canvas.Changed().empty()) << "the first LineTo only sets the pen";
  canvas.drawer.LineTo({5, 1}, invert);
  canvas.drawer.LineTo({5, 5}, invert);
  Grays expected;
  // The ranges leave out (5, 1): it ends the first segment and starts the second, so it is
  // inverted back to grey.
  for (int x = 1; x <= 4; ++x) expected[{x, 1}] = inverted.r;
  for (int y = 2; y <= 5; ++y) expected[{5, y}] = inverted.r;
  EXPECT_EQ(canvas.Changed(), expected) << "the joint (5, 1) is inverted twice";
  // The count includes the call that just set the pen. It is what tells a first call from a later
  // one.
  EXPECT_EQ(canvas.drawer.GetLineCount(), 3);
  EXPECT_EQ(canvas.bitmap.m_LinePosition, IntPoint(5, 5));
}

TEST(DrawerPens, FirstRepeatAndNoneCallsOnlyMoveOrKeepThePen) {
  for (bool fractional : {false, true}) {
    Canvas canvas;
    const auto lineTo = [&](int x, int y, MColorOp::Enum op) {
      if (fractional) canvas.drawer.LineToF(FloatPoint(x, y), White(255, op));
      else canvas.drawer.LineTo(IntPoint(x, y), White(255, op));
    };
    lineTo(2, 2, MColorOp::AlphaBlend);
    lineTo(2, 2, MColorOp::AlphaBlend);
    EXPECT_TRUE(canvas.Changed().empty()) << "a repeat of the pen's point draws nothing";
    lineTo(7, 2, MColorOp::None);
    // 27 is one past the last mode. Like mode 0 it must leave the pen at (2, 2), or the next call
    // would not draw a straight column.
    lineTo(2, 7, static_cast<MColorOp::Enum>(27));
    EXPECT_TRUE(canvas.Changed().empty()) << "modes outside 1..26 draw nothing";
    lineTo(2, 6, MColorOp::AlphaBlend);
    Grays column;
    for (int y = 2; y <= 6; ++y) column[{2, y}] = 255;
    EXPECT_EQ(canvas.Changed(), column) << "drawn from the pen kept through the mode 0 call";
    // All five calls are counted, including the repeat and the two whose modes draw nothing.
    EXPECT_EQ(canvas.drawer.GetLineCount(), 5);
    canvas.drawer.LineFinish();
    EXPECT_EQ(canvas.drawer.GetLineCount(), 0);
    lineTo(8, 8, MColorOp::AlphaBlend);
    EXPECT_EQ(canvas.Changed(), column) << "the first call after LineFinish only sets the pen";
    lineTo(8, 9, MColorOp::AlphaBlend);
    EXPECT_EQ(canvas.Changed().size(), column.size() + 2);
  }
  Canvas canvas;
  canvas.drawer.LineToF({3, 3}, White());
  canvas.drawer.LineToF({3 + 5e-11, 3 - 5e-11}, White());
  EXPECT_EQ(canvas.bitmap.m_LinePositionF, FloatPoint(3, 3)) << "within 1e-10 is the same point";
  EXPECT_TRUE(canvas.Changed().empty());
}

TEST(DrawerPens, IntegerAndFractionalPensAreSeparateAndStartAtTheOrigin) {
  MBitmap fresh({4, 4});
  EXPECT_EQ(fresh.m_LinePosition, IntPoint(0, 0));
  EXPECT_EQ(fresh.m_LinePositionF, FloatPoint(0, 0));
  Canvas canvas;
  canvas.drawer.LineTo({8, 8}, White());
  // The two pens share one line count. The LineTo before has raised it to 1, so this is not a
  // first call and it draws at once.
  canvas.drawer.LineToF({0, 4}, White());  // from the unset fractional pen: (0, 0)
  Grays column;
  for (int y = 0; y <= 4; ++y) column[{0, y}] = 255;
  EXPECT_EQ(canvas.Changed(), column);
  // This resets the count but leaves both pens in place, which is why the integer pen is still (8,
  // 8) when LineTo is called two lines further on.
  canvas.drawer.LineFinish();
  canvas.drawer.LineToF({9, 0}, White());  // sets the fractional pen
  canvas.drawer.LineTo({8, 9}, White());   // from the integer pen of the earlier polyline
  column[{8, 8}] = column[{8, 9}] = 255;
  EXPECT_EQ(canvas.Changed(), column);
  EXPECT_EQ(canvas.bitmap.m_LinePositionF, FloatPoint(9, 0));
  canvas.drawer.LineToF({9, 2}, White());
  column[{9, 0}] = column[{9, 1}] = column[{9, 2}] = 255;
  EXPECT_EQ(canvas.Changed(), column);
}

// A drawer whose polyline count can be set near its limit.
struct CountingDrawer : MDrawerToMBitmap {
  // The limit is far too many calls away to reach by drawing, so the test writes the base class's
  // counter directly.
  void SetLineCount(int32_t count) { m_LineCount = count; }
};

TEST(DrawerPens, LineCountStopsAtItsMaximum) {
  MBitmap bitmap({4, 4});
  CountingDrawer drawer;
  drawer.SetTarget(&bitmap);
  drawer.SetLineCount(INT32_MAX - 1);
  drawer.LineTo({1, 1}, White());
  drawer.LineToF({2, 2}, White());
  drawer.LineTo({3, 3}, White());
  // The first call reaches the maximum and the next two must stay there. Wrapping round would be
  // signed overflow, and a count that came back to 0 would turn a later call into one that just
  // sets the pen.
  EXPECT_EQ(drawer.GetLineCount(), INT32_MAX);
  drawer.LineTo({0, 3}, White());
  EXPECT_EQ(bitmap.m_LinePosition, IntPoint(0, 3)) << "the polyline goes on drawing";
}

TEST(DrawerPolyLine, DrawsAnOpenChainSkippingRepeatedPoints) {
  Canvas canvas(12, 12);
  IntPolygon corner{{0, 0}, {10, 0}, {10, 0}, {10, 10}};
  canvas.drawer.PolyLine(corner, White(), {0, 0});
  Grays expected;
  for (int i = 0; i <= 10; ++i) expected[{i, 0}] = expected[{10, i}] = 255;
  EXPECT_EQ(canvas.Changed(), expected) << "no segment back to the start";
  EXPECT_EQ(canvas.bitmap.m_LinePosition, IntPoint(10, 10));
  EXPECT_EQ(canvas.drawer.GetLineCount(), 0) << "polylines leave the line count";

  // The joint of two integer segments blends twice.
  Canvas joint(24, 2);
  IntPolygon row{{0, 0}, {10, 0}, {20, 0}};
  joint.drawer.PolyLine(row, White(128), {0, 0});
  // One pass at alpha 128 leaves 127 on black; the second covers half of the remaining 128 and
  // gives 190. Pixels inside a segment and the open end get a single pass.
  EXPECT_EQ(joint.At(10, 0).r, 190);
  EXPECT_EQ(joint.At(9, 0).r, 127);
  EXPECT_EQ(joint.At(20, 0).r, 127);

  // A later fractional point joins the last point drawn to, not a skipped one.
  Canvas fractional;
  FloatPolygon points{{1, 1}, {1 + 5e-11, 1}, {1, 4}, {1, 4 + 1e-10}};
  fractional.drawer.PolyLineF(points, White(), {0, 0});
  Grays column{{{1, 1}, 255}, {{1, 2}, 255}, {{1, 3}, 255}, {{1, 4}, 255}};
  EXPECT_EQ(fractional.Changed(), column) << "a difference of 1e-10 draws a (one-sample) segment";
  // The last segment adds a sample to (1, 4), which is white already, so the pen is the place
  // where it shows.
  EXPECT_EQ(fractional.bitmap.m_LinePositionF, FloatPoint(1, 4 + 1e-10));
}

TEST(DrawerPolyLine, PensOffsetsAndWidths) {
  for (bool fractional : {false, true}) {
    Canvas canvas;
    // Both pens start at a point that no polyline here ends on, so a kept pen can be told from one
    // that was set.
    canvas.bitmap.m_LinePosition = {7, 7};
    canvas.bitmap.m_LinePositionF = {7, 7};
    const auto poly = [&](std::initializer_list<IntPoint> list, IntPoint offset, const MLineParams& params) {
      if (fractional) {
        FloatPolygon polygon;
        for (IntPoint p : list) polygon.Add(FloatPoint(p.x, p.y));
        canvas.drawer.PolyLineF(polygon, params, offset);
        // Both branches return a FloatPoint, since a lambda without a stated return type must
        // deduce the same one everywhere; it also lets the two forms share their expectations.
        return FloatPoint(canvas.bitmap.m_LinePositionF.x, canvas.bitmap.m_LinePositionF.y);
      }
      IntPolygon polygon(list);
      canvas.drawer.PolyLine(polygon, params, offset);
      return FloatPoint(canvas.bitmap.m_LinePosition.x, canvas.bitmap.m_LinePosition.y);
    };
    EXPECT_EQ(poly({{1, 1}}, {0, 0}, White()), FloatPoint(7, 7)) << "one point keeps the pen";
    EXPECT_EQ(poly({{1, 2}, {3, 4}}, {0, 0}, White(255, MColorOp::None)), FloatPoint(7, 7));
    EXPECT_TRUE(canvas.Changed().empty());
    EXPECT_EQ(poly({{2, 3}, {2, 3}}, {0, 0}, White()), FloatPoint(2, 3)) << "two equal points set it";
    EXPECT_TRUE(canvas.Changed().empty());
    EXPECT_EQ(poly({{0, 0}, {4, 1}, {4, 4}}, {2, 3}, White()), FloatPoint(6, 7)) << "offset included";
    const Grays thin = canvas.Changed();
    EXPECT_EQ(thin.count({2, 3}), 1u);
    Canvas wide;
    if (fractional) {
      FloatPolygon polygon{{0, 0}, {4, 1}, {4, 4}};
      wide.drawer.PolyLineF(polygon, White(255, MColorOp::AlphaBlend, 5), {2, 3});
    } else {
      IntPolygon polygon{{0, 0}, {4, 1}, {4, 4}};
      wide.drawer.PolyLine(polygon, White(255, MColorOp::AlphaBlend, 5), {2, 3});
    }
    EXPECT_EQ(wide.Changed(), thin) << "the width is not read";
  }
  // Sums past the int range saturate instead of wrapping round onto the bitmap.
  Canvas canvas;
  // INT_MAX - 1 + 10 has to stop at INT_MAX, far right of the bitmap; wrapped, it would come out
  // at INT_MIN + 8.
  IntPolygon far{{INT_MAX - 1, 2}, {INT_MAX - 1, 5}};
  canvas.drawer.PolyLine(far, White(), {10, 0});
  EXPECT_EQ(canvas.bitmap.m_LinePosition, IntPoint(INT_MAX, 5));
  // INT_MIN + 3 - 8 stops at INT_MIN, so the segment comes in from the left and covers x = 0 to 5.
  // A wrapped start would lie far to the right and paint x = 5 to 9 instead.
  IntPolygon low{{INT_MIN + 3, 1}, {13, 1}};
  canvas.drawer.PolyLine(low, White(), {-8, 0});
  EXPECT_EQ(canvas.bitmap.m_LinePosition, IntPoint(5, 1));
  Grays row;
  for (int x = 0; x <= 5; ++x) row[{x, 1}] = 255;
  EXPECT_EQ(canvas.Changed(), row) << "from the saturated start across the whole row";
}

TEST(DrawerPolyLine, ContinuedByLineToAndReachedThroughHorizontalPolyLine) {
  Canvas canvas;
  IntPolygon polygon{{1, 1}, {1, 3}};
  // This makes the count 1, so the LineTo after the polyline draws instead of just setting the
  // pen. The polyline itself leaves the count alone but moves the pen from (8, 8) to (1, 3).
  canvas.drawer.LineTo({8, 8}, White());
  canvas.drawer.PolyLine(polygon, White(), {0, 0});
  canvas.drawer.LineTo({4, 3}, White());
  Grays expected{{{1, 1}, 255}, {{1, 2}, 255}, {{1, 3}, 255}, {{2, 3}, 255}, {{3, 3}, 255}, {{4, 3}, 255}};
  EXPECT_EQ(canvas.Changed(), expected) << "LineTo goes on from the polyline's last vertex";

  struct Overriding : MDrawerToMBitmap {
    void PolyLineF(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) override {
      ++calls;
      seen = &polygon;
      seenOffset = offset;
      seenOp = params.m_Op;
    }
    int calls = 0;
    FloatPolygon* seen = nullptr;
    IntPoint seenOffset;
    MColorOp::Enum seenOp = MColorOp::None;
  } drawer;
  FloatPolygon curve{{0, 0}, {3, 3}};
  drawer.PaintHorizontalPolyLine(curve, White(255, MColorOp::Overlay), {4, 5});
  EXPECT_EQ(drawer.calls, 1);
  // Comparing addresses shows that the caller's own polygon is handed on, not a copy or a shifted
  // version.
  EXPECT_EQ(drawer.seen, &curve);
  EXPECT_EQ(drawer.seenOffset, IntPoint(4, 5));
  EXPECT_EQ(drawer.seenOp, MColorOp::Overlay);

  Canvas graph;
  graph.drawer.PaintHorizontalPolyLine(curve, White(), {1, 1});
  EXPECT_EQ(graph.Changed(), LineF({1, 1}, {4, 4}));
}

// Every mode: one pixel of a point line takes the mode's shape rule at coverage 255, and
// nothing else changes; values outside 1..26 draw nothing.
TEST(DrawerLineModes, PointLinesApplyTheShapeRuleAtFullCoverage) {
  // The channels all differ and neither alpha is 255, so a mode that mixes up channels or ignores
  // an alpha gives a visibly wrong pixel.
  const MColor base(90, 160, 40, 200), colour(200, 30, 120, 170);
  for (int mode = 0; mode <= 28; ++mode) {
    const auto op = static_cast<MColorOp::Enum>(mode);
    MColor expected = base;
    // The expected pixel comes from the same functor the drawer should use. For the modes 0, 27
    // and 28 it has to stay at the base colour, which makes the comparison below demand an
    // untouched bitmap.
    MColorOp::Dispatch(op, colour, [&](auto functor) { functor.ProcessShapePixel(expected, 255); });
    for (int form = 0; form < 4; ++form) {
      MBitmap bitmap({6, 6});
      bitmap.Fill(base);
      MDrawerToMBitmap drawer;
      drawer.SetTarget(&bitmap);
      MLineParams params;
      params.m_Color = colour;
      params.m_Op = op;
      if (form == 0) drawer.Line({3, 2}, {3, 2}, params);
      if (form == 1) drawer.LineF({3, 2}, {3, 2}, params);
      if (form == 2) {
        IntPolygon polygon{{3, 0}, {3, 2}};
        drawer.PolyLine(polygon, params, {0, 0});
      }
      if (form == 3) {
        FloatPolygon polygon{{3, 0}, {3, 2}};
        drawer.PolyLineF(polygon, params, {0, 0});
      }
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
          // The polyline forms run from (3, 0) to (3, 2) and cover three pixels once each; the two
          // single line forms start and end at (3, 2).
          const bool drawn = x == 3 && (y == 2 || (form >= 2 && y <= 2));
          EXPECT_EQ(bitmap.GetColors()[y * 6 + x], drawn ? expected : base)
              << "mode " << mode << " form " << form << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace
