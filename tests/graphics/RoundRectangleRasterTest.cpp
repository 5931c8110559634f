// The software drawer's round rectangles: the anti-aliased outline and the filled shape,
// their coverages, clipping, limits and every colour operation.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MRectangleRaster.h"
#include "graphics/raster/MRoundRectangleRaster.h"
#include "ShapeRecording.h"

namespace {

using Rect = MRectT<int>;

// Checks which pixels the round rectangles write and with what coverage, mostly with no blending
// involved. Record draws straight on an MBitmap with a functor that logs the writes in order.
// Coverages turns such a log into a map, failing on a pixel written twice, and At reads the map,
// giving -1 for a pixel that was not written. Draw and Drawn take the other road, through
// MDrawerToMBitmap with a real colour operation, and the finished pixels are compared. In some
// tests the recorded coverages are the input for the pixels expected from the drawer.
enum Shape { kOutline, kFill };

// The default clip reaches far past the bitmaps used here, so the bitmap's own bounds do the
// limiting. The functor works out x and y from a pixel's distance to the start of the bitmap's
// colours, so it must point to the same bitmap that is drawn on.
std::vector<Write> Record(Shape shape, Rect rect, int radius, int size = 40, Rect clip = Rect(0, 0, 1 << 20, 1 << 20)) {
  MBitmap bitmap({size, size});
  bitmap.SetClipRect(clip);
  std::vector<Write> log;
  if (shape == kOutline) bitmap.RoundRectangle(rect, radius, RecordOp{&log, &bitmap});
  else bitmap.FillRoundRectangle(rect, radius, RecordOp{&log, &bitmap});
  return log;
}

// Each pixel's coverage equals its mirror images' across both centre lines of rect.
void ExpectMirrored(const std::map<Point, int>& coverages, Rect rect) {
  // The corners of rect must be in order: with left greater than right the loops run zero times
  // and the check passes without comparing. A pixel written on one side only fails too, because At
  // gives -1 for its image.
  for (int y = rect.top; y <= rect.bottom; ++y)
    for (int x = rect.left; x <= rect.right; ++x) {
      // The images lie at equal distance from the opposite edges: in Rect(0, 0, 15, 12) column 2
      // pairs with column 13 and row 3 with row 9.
      const int mx = rect.left + rect.right - x, my = rect.top + rect.bottom - y;
      EXPECT_EQ(At(coverages, x, y), At(coverages, mx, y)) << x << "," << y;
      EXPECT_EQ(At(coverages, x, y), At(coverages, x, my)) << x << "," << y;
    }
}

void Draw(MDrawerToMBitmap& drawer, Shape shape, Rect rect, int radius, MColor colour, MColorOp::Enum op) {
  if (shape == kOutline) drawer.RoundRectangle(rect, radius, colour, op);
  else drawer.FillRoundRectangle(rect, radius, colour, op);
}

// ---- Outline -------------------------------------------------------------------------------

TEST(RoundRectangleOutline, CornerCoveragesSidesAndCount) {
  // Each side runs from 4 to 8, five pixels, twenty for all four. A corner adds the nine pixels
  // listed below, so the total is 20 + 4 * 9 = 56.
  const std::vector<Write> log = Record(kOutline, Rect(0, 0, 12, 12), 4);
  EXPECT_EQ(log.size(), 56u);
  const auto coverages = Coverages(log);
  const std::pair<Point, int> expected[] = {{{2, 0}, 118}, {{3, 0}, 222}, {{1, 1}, 164}, {{2, 1}, 137}, {{3, 1}, 33},
                                            {{0, 2}, 118}, {{1, 2}, 137}, {{0, 3}, 222}, {{1, 3}, 33}};
  for (const auto& [point, coverage] : expected)
    EXPECT_EQ(At(coverages, point.first, point.second), coverage) << point.first << "," << point.second;
  for (int i = 4; i <= 8; ++i) {
    EXPECT_EQ(At(coverages, i, 0), 255) << "top side from (4, 0)";
    EXPECT_EQ(At(coverages, 0, i), 255) << "left side from (0, 4)";
  }
  for (const Point& p : {Point(0, 0), Point(1, 0), Point(0, 1)}) EXPECT_EQ(At(coverages, p.first, p.second), -1);
  ExpectMirrored(coverages, Rect(0, 0, 12, 12));
  // After the sides and their four end points, the arcs go corner by corner: bottom-right,
  // top-right, bottom-left, top-left.
  ASSERT_GE(log.size(), 24u);
  // Entries 0 to 19 are the twenty side pixels, so 20 is the first arc pixel. The four entries are
  // images of (3, 0): 12 - 3 = 9 gives the right-hand column.
  EXPECT_EQ(Point(log[20].x, log[20].y), Point(9, 12));
  EXPECT_EQ(Point(log[21].x, log[21].y), Point(9, 0));
  EXPECT_EQ(Point(log[22].x, log[22].y), Point(3, 12));
  EXPECT_EQ(Point(log[23].x, log[23].y), Point(3, 0));
}

TEST(RoundRectangleOutline, WorkedCornersOfOtherRadii) {
  struct Case {
    Rect rect;
    int radius;
    std::vector<std::pair<Point, int>> values;  // -1: not written
    // Zero leaves the total unchecked. In the first case the sides have 2 * 6 + 2 * 3 = 18 pixels
    // and each corner 13, those with coverage 0 included: 18 + 4 * 13 = 70.
    size_t writes;
  } cases[] = {
      {Rect(0, 0, 15, 12), 5, {{{2, 0}, 0}, {{3, 0}, 148}, {{4, 0}, 229}, {{5, 0}, 255}, {{1, 1}, 0}, {{2, 1}, 255},
                               {{3, 1}, 107}, {{0, 2}, 0}, {{0, 3}, 148}, {{1, 4}, 26}, {{1, 0}, -1}}, 70},
      {Rect(0, 0, 9, 9), 3, {{{1, 0}, 60}, {{2, 0}, 211}, {{1, 1}, 195}, {{2, 1}, 44}, {{3, 0}, 255}, {{0, 0}, -1}}, 0},
      {Rect(0, 0, 9, 9), 2, {{{1, 0}, 186}, {{0, 1}, 186}, {{1, 1}, 69}, {{2, 0}, 255}, {{0, 0}, -1}}, 0},
      {Rect(0, 0, 9, 9), 1, {{{0, 0}, 0}, {{9, 9}, 0}, {{1, 0}, 255}, {{0, 1}, 255}}, 36},
      // Radius limited to half the smaller side: w = 3, columns single pixels at y = 3.
      {Rect(0, 0, 10, 6), 100, {{{0, 3}, 255}, {{3, 0}, 255}, {{7, 0}, 255}, {{10, 3}, 255}}, 0},
      // w = 5 on 11 columns: the top row's middle column only as an end point.
      {Rect(0, 0, 10, 30), 100, {{{5, 0}, 255}, {{5, 30}, 255}}, 0},
  };
  for (const Case& c : cases) {
    const std::vector<Write> log = Record(kOutline, c.rect, c.radius);
    // Building the map also checks for double writes, which matters most in the last two cases,
    // where the limited radius makes neighbouring arcs meet.
    const auto coverages = Coverages(log);
    for (const auto& [point, coverage] : c.values)
      EXPECT_EQ(At(coverages, point.first, point.second), coverage)
          << c.radius << " at " << point.first << "," << point.second;
    // The radius 1 case expects 36 writes, the whole border of 10 by 10 pixels, because its corner
    // pixels are handed over with coverage 0 and not left out.
    if (c.writes) {
      EXPECT_EQ(log.size(), c.writes) << c.radius;
    }
    ExpectMirrored(coverages, c.rect);
  }
}

TEST(RoundRectangleOutline, CornersInAnyOrderDrawTheSame) {
  const MColor colour(10, 200, 30, 255);
  // Patterned uses a fixed seed, so both targets start out equal and a difference at the end comes
  // from the drawing.
  Drawn ordered(Patterned(16, 16));
  ordered.drawer.RoundRectangle(Rect(1, 2, 13, 11), 4, colour, MColorOp::Copy);
  // The same rectangle with both axes swapped, then only left and right, then only top and bottom.
  for (const Rect& r : {Rect(13, 11, 1, 2), Rect(13, 2, 1, 11), Rect(1, 11, 13, 2)}) {
    Drawn other(Patterned(16, 16));
    other.drawer.RoundRectangle(r, 4, colour, MColorOp::Copy);
    EXPECT_TRUE(SamePixels(ordered.bitmap, other.bitmap));
  }
}

TEST(RoundRectangleOutline, NoRadiusIsThePlainOutlineOnceOnThinRectanglesToo) {
  // Invert and Add build on the pixel already there, so a corner pixel drawn by two sides would
  // differ from the plain outline. Copy alone would hide that.
  for (MColorOp::Enum op : {MColorOp::Invert, MColorOp::Add, MColorOp::DecContrast, MColorOp::Copy}) {
    for (int radius : {0, -5}) {
      Drawn round(Patterned(14, 14)), plain(Patterned(14, 14));
      round.drawer.RoundRectangle(Rect(0, 0, 10, 10), radius, MColor(120, 60, 200, 170), op);
      plain.drawer.Rectangle(Rect(0, 0, 10, 10), MColor(120, 60, 200, 170), op);
      EXPECT_TRUE(SamePixels(round.bitmap, plain.bitmap)) << op << " radius " << radius;
    }
  }
  // One column: each pixel inverted once (twice would give back the original).
  const MBitmap original = Patterned(4, 8);
  Drawn column(original);
  // Left equals right, so radius 3 is limited to 0 and both vertical sides fall on the same
  // column. Row 7 lies below the rectangle and must keep its pixel.
  column.drawer.RoundRectangle(Rect(0, 0, 0, 6), 3, MColor(0, 0, 0, 255), MColorOp::Invert);
  for (int y = 0; y < 8; ++y) {
    const MColor o = PixelAt(original, 0, y);
    EXPECT_EQ(PixelAt(column.bitmap, 0, y), y <= 6 ? MColor(255 - o.r, 255 - o.g, 255 - o.b, o.a) : o) << y;
  }
  EXPECT_EQ(Record(kOutline, Rect(3, 3, 3, 3), 7).size(), 1u) << "one pixel once";
  EXPECT_EQ(Record(kOutline, Rect(0, 5, 9, 5), 2).size(), 10u) << "one row once";
  // Bottom minus top is 1, and half of that rounds down to 0, so the radius drops out and both
  // rows of ten are drawn whole.
  EXPECT_EQ(Record(kOutline, Rect(0, 5, 9, 6), 2).size(), 20u) << "two rows once";
}

TEST(RoundRectangleOutline, ClipKeepsTheUnclippedCoverages) {
  // The arc there spans columns 15 to 20 and rows 3 to 8. The clip includes its edges and cuts the
  // arc after column 17 and row 5.
  const Rect rect(2, 3, 20, 17), clip(0, 0, 17, 5);  // through the top-right corner
  const auto whole = Coverages(Record(kOutline, rect, 5));
  const auto clipped = Coverages(Record(kOutline, rect, 5, 40, clip));
  size_t inside = 0;
  for (const auto& [point, coverage] : whole) {
    const bool visible = point.first <= 17 && point.second <= 5;
    inside += visible;
    EXPECT_EQ(At(clipped, point.first, point.second), visible ? coverage : -1) << point.first << "," << point.second;
  }
  // The loop visits only pixels of the unclipped drawing, so equal counts are needed to rule out
  // extra pixels elsewhere.
  EXPECT_EQ(clipped.size(), inside);
  // Without this bound, a clip that missed the outline would pass the checks above with nothing
  // drawn.
  EXPECT_GT(inside, 10u);
}

TEST(RoundRectangleOutline, OverlayPaintsCoverageZeroOnTransparentPixels) {
  const MColor colour(200, 100, 50, 128);
  // The targets have alpha 0 but patterned colours, so a write that leaves a pixel fully
  // transparent can still be seen in r, g and b.
  Drawn overlay(Patterned(26, 26, 0)), blend(Patterned(26, 26, 0));
  overlay.drawer.RoundRectangle(Rect(0, 0, 24, 24), 10, colour, MColorOp::Overlay);
  blend.drawer.RoundRectangle(Rect(0, 0, 24, 24), 10, colour, MColorOp::AlphaBlend);
  const MBitmap original = Patterned(26, 26, 0);
  for (const auto& [x, y] : {Point(20, 23), Point(23, 20)}) {
    for (const auto& [mx, my] : {Point(x, y), Point(24 - x, y), Point(x, 24 - y), Point(24 - x, 24 - y)}) {
      EXPECT_EQ(PixelAt(overlay.bitmap, mx, my), MColor(200, 100, 50, 0)) << mx << "," << my;
      EXPECT_EQ(PixelAt(blend.bitmap, mx, my), PixelAt(original, mx, my)) << mx << "," << my;
    }
  }
  // The corner's centre is (14, 14), so (20, 22) is 6 columns and 8 rows away: 36 + 64 = 100,
  // exactly the radius squared. The arc passes through the pixel, which gets the colour's full
  // alpha. The points tested above lie one pixel further out.
  for (const auto& [x, y] : {Point(20, 22), Point(22, 20)})
    for (const auto& [mx, my] : {Point(x, y), Point(24 - x, y), Point(x, 24 - y), Point(24 - x, 24 - y)})
      EXPECT_EQ(PixelAt(overlay.bitmap, mx, my), MColor(200, 100, 50, 128)) << mx << "," << my;
}

// ---- Fill ----------------------------------------------------------------------------------

TEST(FillRoundRectangle, CornerCoveragesAndEveryOtherPixelOnce) {
  // The square has 12 * 12 = 144 pixels, and each corner leaves out three: 144 - 4 * 3 = 132.
  const std::vector<Write> log = Record(kFill, Rect(0, 0, 11, 11), 5);
  EXPECT_EQ(log.size(), 132u);
  const auto coverages = Coverages(log);
  const std::map<Point, int> corner = {{{2, 0}, 43}, {{3, 0}, 157}, {{4, 0}, 230}, {{1, 1}, 88},
                                       {{0, 2}, 43}, {{0, 3}, 157}, {{0, 4}, 230}, {{0, 0}, -1},
                                       {{1, 0}, -1}, {{0, 1}, -1}};
  // Only the top-left quarter is compared with literal numbers, and a pixel missing from the list
  // must have full coverage. The mirror check extends this to the other three quarters.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) {
      const auto listed = corner.find({x, y});
      EXPECT_EQ(At(coverages, x, y), listed == corner.end() ? 255 : listed->second) << x << "," << y;
    }
  ExpectMirrored(coverages, Rect(0, 0, 11, 11));
}

TEST(FillRoundRectangle, SmallRadiusCopyAndOrder) {
  const auto coverages = Coverages(Record(kFill, Rect(0, 0, 7, 7), 2));
  EXPECT_EQ(coverages.size(), 64u);
  EXPECT_EQ(At(coverages, 0, 0), 44);
  EXPECT_EQ(At(coverages, 1, 0), 195);
  EXPECT_EQ(At(coverages, 0, 1), 195);
  ExpectMirrored(coverages, Rect(0, 0, 7, 7));

  Drawn d(Patterned(8, 8));
  // Copy scales the colour's alpha by the coverage: for alpha 200, coverage 44 gives (44 * 201) >>
  // 8 = 34 and coverage 195 gives (195 * 201) >> 8 = 153.
  d.drawer.FillRoundRectangle(Rect(7, 7, 0, 0), 2, MColor(10, 20, 30, 200), MColorOp::Copy);
  EXPECT_EQ(PixelAt(d.bitmap, 0, 0), MColor(10, 20, 30, 34));
  EXPECT_EQ(PixelAt(d.bitmap, 1, 0), MColor(10, 20, 30, 153));
  EXPECT_EQ(PixelAt(d.bitmap, 7, 7), MColor(10, 20, 30, 34)) << "bottom-right first draws the same";
  for (int y = 2; y <= 5; ++y)
    for (int x = 2; x <= 5; ++x) EXPECT_EQ(PixelAt(d.bitmap, x, y), MColor(10, 20, 30, 200)) << x << "," << y;

  // Radius 0, negative, or too thin for one: the plain rectangle, every pixel once.
  EXPECT_EQ(Coverages(Record(kFill, Rect(0, 0, 7, 7), 0)).size(), 64u);
  EXPECT_EQ(Coverages(Record(kFill, Rect(0, 0, 7, 7), -3)).size(), 64u);
  EXPECT_EQ(Coverages(Record(kFill, Rect(0, 0, 7, 1), 5)).size(), 16u);
  // Radius 1: only the four corner pixels are anti-aliased.
  const auto three = Coverages(Record(kFill, Rect(0, 0, 2, 2), 9));
  // Radius 9 is limited to half of 2, which is 1, so the middle pixel of each side already has
  // full coverage.
  EXPECT_EQ(three.size(), 9u);
  EXPECT_EQ(At(three, 0, 0), 149);
  EXPECT_EQ(At(three, 2, 2), 149);
  EXPECT_EQ(At(three, 1, 0), 255);
}

TEST(FillRoundRectangle, PartlyOutsideTheClipGetsExactlyItsUnclippedPixels) {
  // The top-left corner spans columns -3 to 3, so it is cut by the bitmap's left edge, and the
  // clip cuts the shape again at column 12 and row 9.
  const Rect rect(-3, 4, 18, 30), clip(0, 0, 12, 9);
  const auto whole = Coverages(Record(kFill, rect, 6, 40, Rect(0, 0, 39, 39)));
  const auto clipped = Coverages(Record(kFill, rect, 6, 40, clip));
  size_t inside = 0;
  for (const auto& [point, coverage] : whole) {
    const bool visible = point.first >= 0 && point.first <= 12 && point.second <= 9;
    inside += visible;
    EXPECT_EQ(At(clipped, point.first, point.second), visible ? coverage : -1) << point.first << "," << point.second;
  }
  EXPECT_EQ(clipped.size(), inside);
  // The same through the drawer, in bytes.
  Drawn d(Patterned(40, 40));
  d.drawer.SetClipRect(clip);
  d.drawer.FillRoundRectangle(rect, 6, MColor(10, 20, 30, 200), MColorOp::Copy);
  const MBitmap original = Patterned(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // The recorded map says which pixels the drawer may touch: at -1 the original must survive.
      // Full coverage gives (255 * 201) >> 8 = 200, the colour's own alpha.
      const int coverage = At(clipped, x, y);
      EXPECT_EQ(PixelAt(d.bitmap, x, y),
                coverage < 0 ? PixelAt(original, x, y) : MColor(10, 20, 30, uint8_t((coverage * 201) >> 8)))
          << x << "," << y;
    }
}

// ---- Both shapes ---------------------------------------------------------------------------

// Sides, corner centres and squares beyond 32 bits, and a radius far beyond the visible
// part: the same pixels as the arithmetic gives in range, and no walk along an invisible arc.
TEST(RoundRectangles, HugeRectanglesAndRadiiDrawTheirVisiblePartOnly) {
  for (Shape shape : {kOutline, kFill}) {
    // The height limits the radius to half of INT_MAX - 5, which is 1073741821, so the left
    // corner's centre is at x = -1073741827. Columns 0 to 15 therefore see only the straight top
    // side, at row 5.
    const auto coverages = Coverages(Record(shape, Rect(INT_MIN, 5, INT_MAX, INT_MAX), INT_MAX, 16));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(At(coverages, x, y), y < 5 || (shape == kOutline && y > 5) ? -1 : 255) << shape << " " << x << "," << y;
  }
  // A corner whose radius squared passes 2^31, seen near its leftmost point: the left side
  // starts where the arc ends, and every arc pixel is written once.
  const int w = 60000;
  // 60000 squared is 3600000000, more than 2^31. The top is at 32 - w, which puts the corner's
  // centre on row 32, where the left side begins. At row 0 the arc has moved right by only about
  // 32 * 32 / (2 * 60000) = 0.009 pixels, so it stays within columns 5 and 6.
  const auto corner = Coverages(Record(kOutline, Rect(5, 32 - w, 5 + 4 * w, 32 + 4 * w), w, 64));
  EXPECT_EQ(At(corner, 5, 32), 255);
  EXPECT_EQ(At(corner, 5, 63), 255);
  int arcPixels = 0;
  // Adds at most one per row, even where both columns are written, so the sum counts rows and not
  // pixels.
  for (int y = 0; y < 32; ++y) arcPixels += At(corner, 5, y) >= 0 || At(corner, 6, y) >= 0;
  EXPECT_EQ(arcPixels, 32) << "every row above the side meets the arc";
  // The widest rectangle: its outline lies far outside, the visible pixels are interior.
  EXPECT_TRUE(Record(kOutline, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), INT_MAX, 16).empty());
  // Half of the width 4294967295 is INT_MAX, so the radius is not reduced. The bottom-right
  // corner's centre falls on (0, 0), and the visible pixels lie right beside it, deep inside the
  // arc.
  const auto inside = Coverages(Record(kFill, Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX), INT_MAX, 16));
  EXPECT_EQ(inside.size(), 256u);
  for (const auto& [point, coverage] : inside) EXPECT_EQ(coverage, 255) << point.first << "," << point.second;
}

// Every mode: each pixel gets the mode's shape rule at its recorded coverage, once, on a
// translucent and on an opaque target; values outside 1..26 draw nothing.
TEST(RoundRectangles, EveryModeAppliesItsRuleAtTheRecordedCoverages) {
  const Rect rect(1, 2, 14, 12);
  const MColor colour(200, 40, 120, 170);
  for (Shape shape : {kOutline, kFill}) {
    // One recording per shape serves all modes and both targets, because coverage comes from the
    // geometry and not from the operation.
    const auto coverages = Coverages(Record(shape, rect, 5, 16));
    for (uint8_t alpha : {uint8_t(255), uint8_t(0)}) {
      const MBitmap original = Patterned(16, 16, alpha);
      for (int mode = 1; mode <= 26; ++mode) {
        const auto op = static_cast<MColorOp::Enum>(mode);
        Drawn d(original);
        Draw(d.drawer, shape, rect, 5, colour, op);
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) {
            // Starts as the original pixel and stays so where nothing was written. Coverage 0 is
            // still dispatched, because some modes act on it.
            MColor expected = PixelAt(original, x, y);
            const int coverage = At(coverages, x, y);
            if (coverage >= 0)
              MColorOp::Dispatch(op, colour, [&](auto f) { f.ProcessShapePixel(expected, uint8_t(coverage)); });
            EXPECT_EQ(PixelAt(d.bitmap, x, y), expected) << shape << " mode " << mode << " at " << x << "," << y;
          }
      }
      // 0 and 27 are the nearest values on either side of the valid range.
      for (int mode : {0, 27, -1}) {
        Drawn d(original);
        Draw(d.drawer, shape, rect, 5, colour, static_cast<MColorOp::Enum>(mode));
        EXPECT_TRUE(SamePixels(d.bitmap, original)) << mode;
      }
    }
  }
}

}  // namespace
