// The software drawer's circles: the anti-aliased ring and the filled disc, their coverages,
// clipping, limits and every colour operation.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MCircleRaster.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "ShapeRecording.h"

namespace {

using Rect = MRectT<int>;
using Centre = MVector2DT<int>;
using Picture = std::vector<std::string>;

// Failure messages show the value as a number: 0 is the ring, 1 the disc.
enum Shape { kRing, kDisc };

// Runs the shape with a functor that logs each pixel step, so a test sees coverages, order and
// repeats that a finished picture would hide. The default clip is far larger than any bitmap used
// here; the shapes must still stay inside the bitmap, as the cases beyond its edge expect.
std::vector<Write> Record(Shape shape, Centre centre, int radius, int size, Rect clip = Rect(0, 0, 1 << 20, 1 << 20)) {
  MBitmap bitmap({size, size});
  bitmap.SetClipRect(clip);
  std::vector<Write> log;
  if (shape == kRing) bitmap.Circle(centre, radius, RecordOp{&log, &bitmap});
  else bitmap.FillCircle(centre, radius, RecordOp{&log, &bitmap});
  return log;
}

// Goes through the MDrawer base with the mode chosen at run time, whereas Record hands the bitmap
// a functor directly. Comparing the two ties the drawer's pixels to the recorded coverages.
void Draw(MDrawer& drawer, Shape shape, Centre centre, int radius, MColor colour, MColorOp::Enum op) {
  if (shape == kRing) drawer.Circle(centre, radius, colour, op);
  else drawer.FillCircle(centre, radius, colour, op);
}

// Each cell is right-aligned in three characters, enough for a coverage up to 255, with one space
// between cells. Expected and actual pictures both pass through here, so their spacing can't
// differ.
std::string Row(const std::vector<std::string>& tokens) {
  std::string row;
  for (const std::string& token : tokens) {
    char cell[8];
    std::snprintf(cell, sizeof cell, "%3s", token.c_str());
    row += (row.empty() ? "" : " ") + std::string(cell);
  }
  return row;
}

// The coverages of the w x h pixels from (x0, y0), one row of numbers per pixel row, "."
// where nothing was written: the layout of the tables below.
std::string Render(const std::map<Point, int>& coverages, int x0, int y0, int w, int h) {
  std::string picture;
  for (int y = y0; y < y0 + h; ++y) {
    std::vector<std::string> tokens;
    for (int x = x0; x < x0 + w; ++x) {
      // A negative coverage stands for a pixel that was not written. Coverage 0 is printed as a
      // number, because the ring does write such pixels and Copy then changes them.
      const int coverage = At(coverages, x, y);
      tokens.push_back(coverage < 0 ? "." : std::to_string(coverage));
    }
    picture += Row(tokens) + "\n";
  }
  return picture;
}

// A table's rows in Render's spacing, and the number of pixels they show written.
std::string Normalised(const Picture& rows, size_t& written, int& width) {
  std::string picture;
  written = 0;
  width = 0;
  // Splitting at white space drops the table's own spacing. The width is taken from the last row,
  // so a table must be rectangular.
  for (const std::string& row : rows) {
    std::istringstream in(row);
    std::vector<std::string> tokens;
    for (std::string token; in >> token;) {
      tokens.push_back(token);
      // The comparison adds 0 or 1; a cell holding 0 counts as written, unlike a dot.
      written += token != ".";
    }
    picture += Row(tokens) + "\n";
    width = int(tokens.size());
  }
  return picture;
}

// The log shows exactly the table's pixels, each once.
void ExpectPicture(const std::vector<Write>& log, int x0, int y0, const Picture& expected, const std::string& what) {
  // Two checks are needed. The picture covers the table's area alone, and a pixel written twice
  // could look like one written once; either kind of surplus write makes the log longer than the
  // number of cells that aren't dots.
  size_t written = 0;
  int width = 0;
  const std::string wanted = Normalised(expected, written, width);
  EXPECT_EQ(Render(Coverages(log), x0, y0, width, int(expected.size())), wanted) << what;
  EXPECT_EQ(log.size(), written) << what << ": pixels outside the table or written twice";
}

// ---- Ring ------------------------------------------------------------------------------------

TEST(CircleRing, WorkedRadii) {
  // At offset a from an axis the circle lies sqrt(r*r - a*a) away, and the two pixels around that
  // point share 255. Radius 2, offset 1: sqrt(3) = 1.732, so the outer pixel gets 0.732 x 255 =
  // 186 and the inner one 69. Radius 5, offset 3 falls on 4 exactly: the inner pixel has 255 and
  // the outer one is still written, with 0.
  const struct {
    int radius;
    Picture picture;  // centred on the circle's centre
  } cases[] = {
      {0, {"255"}},
      {-7, {"255"}},
      {1,
       {"  0 255   0",
        "255   . 255",
        "  0 255   0"}},
      {2,
       {"  . 186 255 186   .",
        "186  69   .  69 186",
        "255   .   .   . 255",
        "186  69   .  69 186",
        "  . 186 255 186   ."}},
      {3,
       {"  .  60 211 255 211  60   .",
        " 60 195  44   .  44 195  60",
        "211  44   .   .   .  44 211",
        "255   .   .   .   .   . 255",
        "211  44   .   .   .  44 211",
        " 60 195  44   .  44 195  60",
        "  .  60 211 255 211  60   ."}},
      {4,
       {"  .   . 118 222 255 222 118   .   .",
        "  . 164 137  33   .  33 137 164   .",
        "118 137   .   .   .   .   . 137 118",
        "222  33   .   .   .   .   .  33 222",
        "255   .   .   .   .   .   .   . 255",
        "222  33   .   .   .   .   .  33 222",
        "118 137   .   .   .   .   . 137 118",
        "  . 164 137  33   .  33 137 164   .",
        "  .   . 118 222 255 222 118   .   ."}},
      {5,
       {"  .   .   0 148 229 255 229 148   0   .   .",
        "  .   0 255 107  26   .  26 107 255   0   .",
        "  0 255   .   .   .   .   .   .   . 255   0",
        "148 107   .   .   .   .   .   .   . 107 148",
        "229  26   .   .   .   .   .   .   .  26 229",
        "255   .   .   .   .   .   .   .   .   . 255",
        "229  26   .   .   .   .   .   .   .  26 229",
        "148 107   .   .   .   .   .   .   . 107 148",
        "  0 255   .   .   .   .   .   .   . 255   0",
        "  .   0 255 107  26   .  26 107 255   0   .",
        "  .   .   0 148 229 255 229 148   0   .   ."}},
  };
  for (const auto& c : cases) {
    // A radius of 0 or below draws one pixel, the centre at full coverage, so its table is 1 x 1
    // and starts at the centre itself.
    const int half = c.radius > 0 ? c.radius : 0;
    // Centre (9, 9) in a 19 x 19 bitmap leaves a margin around the largest table, so a stray write
    // beside it is counted in the log instead of being clipped away.
    ExpectPicture(Record(kRing, {9, 9}, c.radius, 19), 9 - half, 9 - half, c.picture,
                  "radius " + std::to_string(c.radius));
  }
}

// Axis pixels first, then octant by octant: columns cx +- a before rows cy +- a, outer
// pixels before inner ones, and on the last column before the diagonal only the inner
// pixels of the columns.
TEST(CircleRing, WritesInTheOrderOfTheWalk) {
  // After the four axis pixels comes offset 1: four outer pixels of the columns, four of the rows,
  // then four inner ones on the diagonal, which columns and rows share and which must come once.
  // That makes 16, the written cells of the radius 2 table.
  const std::vector<Write> log = Record(kRing, {5, 5}, 2, 11);
  const Point expected[] = {{0, 2}, {0, -2}, {2, 0},  {-2, 0}, {1, 2},  {1, -2}, {-1, 2},  {-1, -2},
                            {2, 1}, {2, -1}, {-2, 1}, {-2, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  // Stops the test if the sizes differ, since the loop below indexes expected by position in the
  // log.
  ASSERT_EQ(log.size(), std::size(expected));
  for (size_t i = 0; i < log.size(); ++i)
    EXPECT_EQ(Point(log[i].x - 5, log[i].y - 5), expected[i]) << i;
}

TEST(CircleRing, ClipWritesTheInsidePixelsOfTheWholeRing) {
  // The unclipped ring spans columns 3 to 21 and rows 5 to 23, so it fits in the 30 x 30 bitmap
  // and can serve as the standard for each clip.
  const auto whole = Coverages(Record(kRing, {12, 14}, 9, 30));
  const struct {
    Rect clip;
    const char* what;
  } cases[] = {
      {Rect(0, 0, 15, 11), "through the top-left quarter"},
      {Rect(14, 6, 29, 29), "through the right half"},
      {Rect(3, 0, 3, 29), "the bounding square's first column only"},
      {Rect(0, 23, 29, 29), "the bounding square's last row only"},
      {Rect(10, 10, 14, 17), "inside the ring"},
      // Offsets 1..5 through the rows, then 8 through the column: the walk ends at the
      // diagonal among the offsets it skips.
      {Rect(20, 9, 20, 19), "one column beyond the diagonal, rows near the centre"},
  };
  for (const auto& c : cases) {
    const auto clipped = Coverages(Record(kRing, {12, 14}, 9, 30, c.clip));
    // The expected map is the whole ring cut after drawing. Pixels and coverages must both match,
    // so clipping may neither lose a pixel nor change its weight. For the clip inside the ring
    // this map is empty.
    std::map<Point, int> inside;
    for (const auto& [point, coverage] : whole)
      if (c.clip.Contains({point.first, point.second})) inside.emplace(point, coverage);
    EXPECT_EQ(clipped, inside) << c.what;
  }
  // A bounding square one pixel off the clip on any side calls no pixel step, nor does an
  // empty clip, whatever the radius.
  for (const Centre& centre : {Centre(-10, 14), Centre(39, 14), Centre(12, -10), Centre(12, 39)})
    EXPECT_TRUE(Record(kRing, centre, 9, 30).empty()) << centre.x << "," << centre.y;
  EXPECT_TRUE(Record(kRing, {12, 14}, 9, 30, Rect(5, 5, 4, 20)).empty());
  EXPECT_TRUE(Record(kRing, {12, 14}, 0, 30, Rect(5, 5, 20, 4)).empty());
  // A negative radius draws the centre alone, so with (3, 3) left of and above the clip nothing
  // remains.
  EXPECT_TRUE(Record(kRing, {3, 3}, -2, 30, Rect(5, 5, 20, 20)).empty()) << "centre outside";
}

// Copy stores the colour with the alpha (c x (A + 1)) >> 8, coverage 0 included, without
// reading the pixel; the drawer keeps to its clip.
TEST(CircleRing, CopyStoresTheColourWithTheCoverageAsAlpha) {
  const Rect clip(0, 0, 14, 11);
  // Recorded under the clip the drawer gets below, so a pixel without an entry is one that must
  // keep its original value.
  const auto coverages = Coverages(Record(kRing, {8, 8}, 5, 16, clip));
  int zeros = 0;
  // At coverage 0 Copy still stores the colour, with alpha 0. Without such a pixel the test
  // couldn't tell storing from skipping.
  for (const auto& entry : coverages) zeros += entry.second == 0;
  ASSERT_GT(zeros, 0) << "the case must include coverage 0";
  for (const uint8_t alpha : {uint8_t(200), uint8_t(255), uint8_t(0)}) {
    const MBitmap original = Patterned(16, 16);
    Drawn d(original);
    d.drawer.SetClipRect(clip);
    d.drawer.Circle({8, 8}, 5, MColor(10, 20, 30, alpha), MColorOp::Copy);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int c = At(coverages, x, y);
        // Coverage 148 with alpha 200 gives (148 x 201) >> 8 = 29748 >> 8 = 116. The + 1 makes
        // alpha 255 return the coverage itself, (c x 256) >> 8 = c, and alpha 0 gives 0 at each
        // coverage.
        EXPECT_EQ(PixelAt(d.bitmap, x, y), c < 0 ? PixelAt(original, x, y) : MColor(10, 20, 30, uint8_t((c * (alpha + 1)) >> 8)))
            << int(alpha) << " at " << x << "," << y;
      }
  }
}

// ---- Disc ------------------------------------------------------------------------------------

TEST(CircleDisc, WorkedRadii) {
  // The disc fades outside its radius, not across it as the ring does: a partly covered pixel in
  // these tables holds 255 x (radius + 1 - distance), rounded. Radius 1's corner is 1.414 away, so
  // 0.586 x 255 = 149. Being less than a pixel outside is not enough to be written: at radius 5
  // the pixel (3, 5), 5.83 away, stays out.
  const struct {
    int radius;
    Picture picture;  // centred on the circle's centre
  } cases[] = {
      {1,
       {"149 255 149",
        "255 255 255",
        "149 255 149"}},
      {2,
       {"  . 195 255 195   .",
        "195 255 255 255 195",
        "255 255 255 255 255",
        "195 255 255 255 195",
        "  . 195 255 195   ."}},
      {3,
       {"  . 101 214 255 214 101   .",
        "101 255 255 255 255 255 101",
        "214 255 255 255 255 255 214",
        "255 255 255 255 255 255 255",
        "214 255 255 255 255 255 214",
        "101 255 255 255 255 255 101",
        "  . 101 214 255 214 101   ."}},
      {4,
       {"  .   . 135 224 255 224 135   .   .",
        "  . 193 255 255 255 255 255 193   .",
        "135 255 255 255 255 255 255 255 135",
        "224 255 255 255 255 255 255 255 224",
        "255 255 255 255 255 255 255 255 255",
        "224 255 255 255 255 255 255 255 224",
        "135 255 255 255 255 255 255 255 135",
        "  . 193 255 255 255 255 255 193   .",
        "  .   . 135 224 255 224 135   .   ."}},
      {5,
       {"  .   .   . 157 230 255 230 157   .   .   .",
        "  .  88 255 255 255 255 255 255 255  88   .",
        "  . 255 255 255 255 255 255 255 255 255   .",
        "157 255 255 255 255 255 255 255 255 255 157",
        "230 255 255 255 255 255 255 255 255 255 230",
        "255 255 255 255 255 255 255 255 255 255 255",
        "230 255 255 255 255 255 255 255 255 255 230",
        "157 255 255 255 255 255 255 255 255 255 157",
        "  . 255 255 255 255 255 255 255 255 255   .",
        "  .  88 255 255 255 255 255 255 255  88   .",
        "  .   .   . 157 230 255 230 157   .   .   ."}},
  };
  for (const auto& c : cases)
    ExpectPicture(Record(kDisc, {9, 9}, c.radius, 19), 9 - c.radius, 9 - c.radius, c.picture,
                  "radius " + std::to_string(c.radius));
}

// The first row above the centre row and the last row visited are edge rows, each pixel
// shaded by itself; the others shade only their two ends. So the clip decides which row
// of a disc is shaded in full.
TEST(CircleDisc, TheFirstAndLastVisibleRowsAreEdgeRows) {
  // The telling pixel is (4, 7) at radius 8. It is 8.06 from the centre, so shading it by distance
  // gives 0.938 x 255 = 239. In a row that shades its ends alone, at -5 and 5, it belongs to the
  // filled middle and gets 255.
  const struct {
    int clipTop, clipBottom;  // offsets from the centre row
    std::vector<std::pair<Point, int>> values;  // offsets from the centre; -1: not written
  } cases[] = {
      {-8, 8, {{{4, -7}, 255}, {{-5, -7}, 101}, {{5, -7}, 101}, {{0, -8}, 255}, {{3, -8}, 116}}},
      {-7, 8, {{{4, -7}, 239}, {{-4, -7}, 239}, {{5, -7}, 101}, {{3, -7}, 255}, {{0, -8}, -1}}},
      {-8, 7, {{{4, 7}, 239}, {{-4, 7}, 239}, {{-5, 7}, 101}, {{0, 8}, -1}, {{4, -7}, 255}}},
      {7, 8, {{{4, 7}, 255}, {{-4, 7}, 255}, {{5, 7}, 101}, {{3, 8}, 116}, {{-3, 8}, 116}}},
  };
  for (const auto& c : cases) {
    // With the centre on row 10, offset -8 is row 2. Clipping that row away makes row 3 the first
    // visible one and turns (4, -7) from 255 into 239. In the last case the visible part starts
    // below the centre, so its first row is no edge row and (4, 7) stays 255.
    const auto coverages = Coverages(Record(kDisc, {10, 10}, 8, 21, Rect(0, 10 + c.clipTop, 20, 10 + c.clipBottom)));
    for (const auto& [offset, coverage] : c.values)
      EXPECT_EQ(At(coverages, 10 + offset.first, 10 + offset.second), coverage)
          << "clip " << c.clipTop << ".." << c.clipBottom << " at " << offset.first << "," << offset.second;
  }
}

TEST(CircleDisc, NoRadiusOrNoClipDrawsNothing) {
  // Unlike the ring, the disc draws not even its centre at radius 0 and below. INT_MIN has no
  // positive counterpart in int, so the radius can't be negated there before it is rejected. The
  // last two centres miss the clip by one pixel: -6 + 5 = -1 and 21 - 5 = 16.
  const struct {
    Centre centre;
    int radius;
    Rect clip;
    const char* what;
  } cases[] = {
      {{8, 8}, 0, Rect(0, 0, 15, 15), "radius 0"},
      {{8, 8}, -1, Rect(0, 0, 15, 15), "radius -1"},
      {{8, 8}, INT_MIN, Rect(0, 0, 15, 15), "the most negative radius"},
      {{8, 8}, 5, Rect(6, 6, 5, 10), "an empty clip"},
      {{8, 8}, 5, Rect(6, 6, 10, 5), "an empty clip"},
      {{-6, 8}, 5, Rect(0, 0, 15, 15), "left of the clip"},
      {{8, 21}, 5, Rect(0, 0, 15, 15), "below the clip"},
  };
  for (const auto& c : cases) EXPECT_TRUE(Record(kDisc, c.centre, c.radius, 16, c.clip).empty()) << c.what;
}

// Every pixel at the colour's weight: alpha 0 leaves an AlphaBlend disc invisible and makes
// a Copy disc transparent in the colour.
TEST(CircleDisc, AlphaZero) {
  const MBitmap original = Patterned(16, 16);
  const auto coverages = Coverages(Record(kDisc, {7, 8}, 6, 16));
  // Each mode gets its own canvas; drawn on one, the second disc would hide what the first had
  // done.
  Drawn blend(original), copy(original);
  blend.drawer.FillCircle({7, 8}, 6, MColor(10, 20, 30, 0), MColorOp::AlphaBlend);
  copy.drawer.FillCircle({7, 8}, 6, MColor(10, 20, 30, 0), MColorOp::Copy);
  EXPECT_TRUE(SamePixels(blend.bitmap, original));
  // One colour is expected over the whole disc, rim included: with alpha 0 the stored alpha is 0
  // whatever the coverage.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(PixelAt(copy.bitmap, x, y), At(coverages, x, y) < 0 ? PixelAt(original, x, y) : MColor(10, 20, 30, 0))
          << x << "," << y;
}

// ---- Both shapes -----------------------------------------------------------------------------

// Every mode, reached through MDrawer: each pixel gets the mode's shape rule at its
// recorded coverage exactly once (Add, Invert and the contrast modes show a second
// application), on a translucent and on an opaque target; values outside 1..26 draw nothing.
TEST(Circles, EveryModeAppliesItsRuleAtTheRecordedCoverages) {
  // Both shapes span columns 1 to 13 and rows 2 to 14, so this clip takes away their last row and
  // the comparison covers clipped pixels too.
  const Rect clip(1, 1, 14, 13);
  for (Shape shape : {kRing, kDisc})
    for (const MColor colour : {MColor(200, 40, 120, 170), MColor(200, 40, 120, 255)}) {
      // Coverages follow from the shape, its place and the clip, not from the mode, so one
      // recording serves as the expectation for all 26 modes.
      const auto coverages = Coverages(Record(shape, {7, 8}, 6, 16, clip));
      for (uint8_t alpha : {uint8_t(255), uint8_t(0)}) {
        const MBitmap original = Patterned(16, 16, alpha);
        for (int mode = 1; mode <= 26; ++mode) {
          const auto op = static_cast<MColorOp::Enum>(mode);
          Drawn d(original);
          d.drawer.SetClipRect(clip);
          Draw(d.drawer, shape, {7, 8}, 6, colour, op);
          for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
              // The expected pixel starts from the original and takes the rule at most once; a
              // pixel without coverage, clipped ones included, keeps its value.
              MColor expected = PixelAt(original, x, y);
              const int coverage = At(coverages, x, y);
              if (coverage >= 0)
                MColorOp::Dispatch(op, colour, [&](auto f) { f.ProcessShapePixel(expected, uint8_t(coverage)); });
              EXPECT_EQ(PixelAt(d.bitmap, x, y), expected)
                  << shape << " alpha " << int(colour.a) << " mode " << mode << " at " << x << "," << y;
            }
        }
        for (int mode : {0, 27, -1}) {
          Drawn d(original);
          Draw(d.drawer, shape, {7, 8}, 6, colour, static_cast<MColorOp::Enum>(mode));
          EXPECT_TRUE(SamePixels(d.bitmap, original)) << shape << " mode " << mode;
        }
      }
    }
}

// Radii whose squares pass 2^31 and centres far outside the int range's middle, crossing a
// 16 x 16 bitmap near the diagonal: the visible pixels only, once each, with the coverages
// the same arithmetic gives in 64 bits; the ring's walk skips the offsets that cannot reach
// the clip (over a billion at INT_MAX).
TEST(Circles, HugeRadiiDrawTheirVisiblePixelsOnly) {
  // 60000 / sqrt(2) is 42426.4, so the circle's upper right diagonal point falls near (8, 8). Row
  // 8 is 42426 above the centre and sqrt(60000^2 - 42426^2) = 42426.81, which gives column 9 a
  // coverage of 207 and column 8 the remaining 48. The square of INT_MAX, about 4.6 x 10^18, still
  // fits in a signed 64-bit integer.
  const struct {
    Shape shape;
    Centre centre;
    int radius;
    Picture picture;  // the whole bitmap
  } cases[] = {
      {kRing, {8 - 42426, 8 + 42426}, 60000,
       {" 48 207   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .  48 207   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .  48 207   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .  48 207   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .  48 207   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .  48 207   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .  48 207   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .  48 207   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .  48 207   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .  48 207   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .  48 207   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .  48 207   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .  48 207   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .  48 207   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .  48 207",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .  48"}},
      {kDisc, {8 - 42426, 8 + 42426}, 60000,
       {"255 221   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "255 255 221   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "255 255 255 221   .   .   .   .   .   .   .   .   .   .   .   .",
        "255 255 255 255 221   .   .   .   .   .   .   .   .   .   .   .",
        "255 255 255 255 255 221   .   .   .   .   .   .   .   .   .   .",
        "255 255 255 255 255 255 221   .   .   .   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 221   .   .   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 221   .   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 221   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255 221   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255 255 221   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255 255 255 221   .   .   .",
        "255 255 255 255 255 255 255 255 255 255 255 255 255 221   .   .",
        "255 255 255 255 255 255 255 255 255 255 255 255 255 255 221   .",
        "255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 221",
        "255 255 255 255 255 255 255 255 255 255 255 255 255 255 255 255"}},
      {kRing, {-1518500215, 1518500232}, INT_MAX,
       {"  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255   .   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   . 255   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   . 255   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   . 255   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   . 255   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   . 255   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   . 255   .   .   .   .   .   .",
        "  .   .   .   .   .   .   .   .   . 255   .   .   .   .   .   ."}},
      {kDisc, {-1518500215, 1518500232}, INT_MAX,
       {"255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   .",
        "255 255 255 255 255 255 255 255 255 255   .   .   .   .   .   ."}},
  };
  // Each table starts at (0, 0) and spans the bitmap, so the length of the log also shows that no
  // step was called for a pixel outside it.
  for (const auto& c : cases)
    ExpectPicture(Record(c.shape, c.centre, c.radius, 16), 0, 0, c.picture,
                  std::to_string(c.shape) + " radius " + std::to_string(c.radius));
}

}  // namespace
