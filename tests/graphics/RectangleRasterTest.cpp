// The software drawer's rectangles: one-pixel runs, outlines, fills in every colour
// operation, and the gradient layouts of the drawer base.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "graphics/raster/MRectangleRaster.h"

// Draws one-pixel runs, outlines, fills and gradients and checks the result pixel by pixel. Runs
// and some outlines go straight to MBitmap's templates with a functor; the rest go through
// MDrawerToMBitmap with a mode value, using a helper that ties a bitmap copy to a drawer. Expected
// pixels come from a second, identical pattern bitmap, from fixed numbers or from the mode's own
// functor. Gradient layouts are checked without pixels: a recording drawer logs the bands and
// calls that the MDrawer base sends to its virtual methods.
static void PrintTo(const MColor& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
// googletest finds PrintTo by argument-dependent lookup, which searches the argument type's own
// namespace and does not follow using-directives. The printers therefore stand at global scope;
// inside the unnamed namespace below they would not be found for these types.
template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using Rect = MRectT<int>;
using Counts = std::map<std::pair<int, int>, int>;

// Counts the pixels handed to the shape step and checks their coverage.
struct CountOp {
  // A pointer, so copies of the functor count into the same map and the const method can still
  // change it. The map must outlive the call.
  Counts* m_Counts;
  void ProcessShapePixel(MBitmap&, int x, int y, unsigned char coverage, int) const {
    EXPECT_EQ(coverage, 255);
    // A new key starts at 0, so a pixel visited twice ends at 2 and fails a comparison with an
    // expected map of ones.
    ++(*m_Counts)[{x, y}];
  }
};

// A bitmap of distinct opaque colours, so every pixel shows what a rule did to it.
MBitmap Patterned(int width, int height, uint8_t alpha = 255) {
  MBitmap bitmap({width, height});
  MColor* pixels = bitmap.GetColors();
  // The seed is fixed and the unsigned arithmetic wraps, so calls with the same size and alpha
  // give identical bitmaps. Tests rely on this when they call Patterned again to get the untouched
  // original.
  uint32_t seed = 987654321;
  for (int i = 0; i < width * height; ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels[i] = MColor::FromWord((seed & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24);
  }
  // Index 5 is written without a size check, so the bitmap needs at least six pixels. In a 4 x 4
  // bitmap it is pixel (1, 1), which lies inside the 2 x 2 square that the every-mode test draws.
  pixels[5] = MColor(0, 0, 0, alpha);  // black, which the value rules turn grey
  bitmap.ClearModified();
  return bitmap;
}

// Rows lie one after another without padding, and the position is not checked: x and y must be
// inside the bitmap.
MColor At(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.GetWidth() + x]; }

// The mode's shape rule at coverage 255 on one pixel.
MColor RuleAt255(MColorOp::Enum mode, MColor colour, MColor pixel) {
  // The lambda is generic because each mode has its own functor type. It writes to this function's
  // by-value copy of the pixel, so the caller's bitmap stays as it was.
  MColorOp::Dispatch(mode, colour, [&](auto op) { op.ProcessShapePixel(pixel, 255); });
  return pixel;
}

// Compares colours including alpha, but neither sizes nor the modified mark. The loop runs over
// the size of a, so b must have at least as many pixels.
bool SamePixels(const MBitmap& a, const MBitmap& b) {
  for (int i = 0; i < a.GetWidth() * a.GetHeight(); ++i)
    if (!(a.GetColors()[i] == b.GetColors()[i])) return false;
  return true;
}

// The drawer is given the address of the bitmap member beside it, so a Drawn has to stay where it
// was built: a copy's drawer would still be aimed at the first object's bitmap. Members are
// destroyed in reverse order, so the drawer goes before its target.
struct Drawn {
  MBitmap bitmap;
  MDrawerToMBitmap drawer;
  explicit Drawn(const MBitmap& b) : bitmap(b) {
    bitmap.ClearModified();  // a copy starts marked
    drawer.SetTarget(&bitmap);
  }
};

// ---- One-pixel runs ------------------------------------------------------------------------

TEST(PixelRuns, EndsInEitherOrderClippedAtTheEdgesOnePixelOnce) {
  MBitmap bitmap({20, 20});
  bitmap.SetClipRect(Rect(2, 2, 15, 15));
  Counts counts;
  // HLine takes x, y and the other x; VLine takes x, y and the other y. Both ends belong to the
  // run, so 7 and 3 give five pixels.
  bitmap.HLine(7, 2, 3, CountOp{&counts});
  EXPECT_EQ(counts, (Counts{{{3, 2}, 1}, {{4, 2}, 1}, {{5, 2}, 1}, {{6, 2}, 1}, {{7, 2}, 1}}));
  counts.clear();
  bitmap.HLine(9, 4, 9, CountOp{&counts});
  EXPECT_EQ(counts, (Counts{{{9, 4}, 1}})) << "equal ends blend one pixel once";
  counts.clear();
  bitmap.HLine(-100, 5, 100, CountOp{&counts});
  // An ASSERT, because the next checks dereference begin and rbegin, which needs a filled map. The
  // map sorts by x first, so those are the leftmost and rightmost pixels; 15 - 2 + 1 = 14.
  ASSERT_EQ(counts.size(), 14u) << "cut at the clip's columns 2..15";
  EXPECT_EQ(counts.begin()->first, std::make_pair(2, 5));
  EXPECT_EQ(counts.rbegin()->first, std::make_pair(15, 5));
  counts.clear();
  // Rows 1 and 16 and columns 1 and 16 each lie one pixel outside the clip 2..15, so an off-by-one
  // at any of its four sides leaves an entry in the map.
  bitmap.HLine(0, 1, 19, CountOp{&counts});
  bitmap.HLine(0, 16, 19, CountOp{&counts});
  bitmap.VLine(1, 0, 19, CountOp{&counts});
  bitmap.VLine(16, 0, 19, CountOp{&counts});
  EXPECT_TRUE(counts.empty()) << "runs beside the clip draw nothing";
  bitmap.VLine(4, 10, 3, CountOp{&counts});
  EXPECT_EQ(counts.size(), 8u);
  EXPECT_EQ(counts.begin()->first, std::make_pair(4, 3));
}

TEST(PixelRuns, AlphaBlendOpaqueTakesTheColourAndKeepsAlphaTransparentChangesNothing) {
  MBitmap bitmap = Patterned(8, 1, 77);
  const MBitmap before = bitmap;
  bitmap.HLine(0, 0, 7, MColorOp::AlphaBlendOp{MColor(1, 2, 3, 0)});
  EXPECT_TRUE(SamePixels(bitmap, before));
  bitmap.HLine(0, 0, 7, MColorOp::AlphaBlendOp{MColor(1, 2, 3, 255)});
  // Through the functor even an opaque blend keeps the target's alpha of 77. FillRectangle
  // differs: its fast fill for an opaque AlphaBlend writes alpha 255.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(At(bitmap, x, 0), MColor(1, 2, 3, 77));
}

// ---- Outlines ------------------------------------------------------------------------------

TEST(RectangleOutline, CoversTheEdgesOnceAndLeavesTheInterior) {
  MBitmap bitmap({20, 20});
  Counts counts;
  bitmap.Rectangle(Rect(10, 10, 14, 13), CountOp{&counts});
  Counts expected;
  // The two rows own the corners, so the sides run over rows 11..12 only: 2 * 5 + 2 * 2 = 14
  // pixels.
  for (int x = 10; x <= 14; ++x) expected[{x, 10}] = expected[{x, 13}] = 1;
  for (int y = 11; y <= 12; ++y) expected[{10, y}] = expected[{14, y}] = 1;
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(counts.size(), 14u);
}

// Invert at alpha 255 undoes itself, so a pixel drawn twice would show unchanged: equal
// bytes mean the same pixels, each drawn once.
TEST(RectangleOutline, CornersInAnyOrderDrawTheSame) {
  Drawn ordered(Patterned(20, 20));
  ordered.drawer.Rectangle(Rect(10, 10, 14, 13), MColor(0, 0, 0, 255), MColorOp::Invert);
  for (const Rect& r : {Rect(14, 13, 10, 10), Rect(14, 10, 10, 13), Rect(10, 13, 14, 10)}) {
    Drawn swapped(Patterned(20, 20));
    swapped.drawer.Rectangle(r, MColor(0, 0, 0, 255), MColorOp::Invert);
    EXPECT_TRUE(SamePixels(ordered.bitmap, swapped.bitmap)) << testing::PrintToString(r);
  }
  const MBitmap original = Patterned(20, 20);
  // These two checks keep the comparisons above from passing on drawings that did nothing. Invert
  // turns a channel v into 255 - v, which can never equal v because 255 is odd, so a drawn pixel
  // is certain to differ.
  EXPECT_EQ(At(ordered.bitmap, 12, 11), At(original, 12, 11)) << "interior untouched";
  EXPECT_FALSE(At(ordered.bitmap, 14, 13) == At(original, 14, 13));
}

// White at alpha 128 over black gives (0 * 127 + 255 * 128) >> 8 = 127, and a second pass gives
// (127 * 127 + 255 * 128) >> 8 = 190. A one-row outline draws its top and bottom edge on the same
// pixels, hence 190. Two rows leave no side pixels and nothing doubles. In a one-column outline
// the end pixels belong to the rows and get 127, while both sides meet on rows 1..3.
TEST(RectangleOutline, ThinOutlinesApplyTheRuleTwiceWhereEdgesMeet) {
  struct Case {
    Rect rect;
    std::vector<std::pair<std::pair<int, int>, int>> values;  // pixel, expected R = G = B
  } cases[] = {
      {Rect(10, 5, 14, 5), {{{10, 5}, 190}, {{14, 5}, 190}, {{12, 4}, 0}, {{12, 6}, 0}}},
      {Rect(10, 5, 14, 6), {{{10, 5}, 127}, {{14, 6}, 127}, {{9, 5}, 0}, {{12, 7}, 0}}},
      {Rect(3, 0, 3, 4), {{{3, 0}, 127}, {{3, 1}, 190}, {{3, 3}, 190}, {{3, 4}, 127}, {{2, 2}, 0}}},
  };
  for (const Case& c : cases) {
    MBitmap black({20, 8});
    // The blend keeps the target's alpha, so the background must start opaque for the expected
    // alpha of 255.
    black.FillRectangleFast(Rect(0, 0, 19, 7), MColor(0, 0, 0, 255));
    Drawn d(black);
    d.drawer.Rectangle(c.rect, MColor(255, 255, 255, 128), MColorOp::AlphaBlend);
    for (const auto& [point, value] : c.values)
      EXPECT_EQ(At(d.bitmap, point.first, point.second), MColor(value, value, value, 255))
          << testing::PrintToString(c.rect) << " at " << point.first << "," << point.second;
  }
}

// The clip cuts the drawn edges, not the rectangle. Clamping the rectangle to the clip before
// drawing would put a false horizontal edge along row 8, between the two sides.
TEST(RectangleOutline, TopRowAboveTheClipIsDroppedTheSidesStartAtTheClip) {
  MBitmap bitmap({20, 20});
  bitmap.SetClipRect(Rect(0, 8, 19, 19));
  Counts counts;
  bitmap.Rectangle(Rect(2, 5, 6, 12), CountOp{&counts});
  Counts expected;
  for (int x = 2; x <= 6; ++x) expected[{x, 12}] = 1;
  for (int y = 8; y <= 11; ++y) expected[{2, y}] = expected[{6, y}] = 1;
  EXPECT_EQ(counts, expected);
}

TEST(RectangleOutline, CopyAlphaZeroWritesTheColourIntoTheOutlineOnly) {
  Drawn d(Patterned(8, 8));
  const MBitmap original = Patterned(8, 8);
  d.drawer.Rectangle(Rect(1, 1, 5, 4), MColor(9, 8, 7, 0), MColorOp::Copy);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Rows 1 and 4 are edge over columns 1..5; the rows between them are edge only at columns 1
      // and 5.
      const bool edge = (y == 1 || y == 4) ? (x >= 1 && x <= 5) : (y > 1 && y < 4 && (x == 1 || x == 5));
      EXPECT_EQ(At(d.bitmap, x, y), edge ? MColor(9, 8, 7, 0) : At(original, x, y)) << x << "," << y;
    }
  EXPECT_FALSE(d.bitmap.IsModified()) << "only the fast fill marks the target";
}

TEST(RectangleOutline, DecContrastGivesItsRuleAtFullCoverage) {
  MBitmap bitmap({4, 3});
  bitmap.FillRectangleFast(Rect(0, 0, 3, 2), MColor(255, 0, 100, 200));
  Drawn d(bitmap);
  // Red: 127 + 128 * 128 / 255 = 127 + 64 = 191. Green: 127 + (-127 * 64) / 255 = 127 - 31 = 96;
  // rounding down instead of towards zero would give 95. Blue has c = 0 and becomes 127 whatever
  // it was.
  d.drawer.Rectangle(Rect(0, 0, 3, 2), MColor(128, 64, 0, 255), MColorOp::DecContrast);
  // 127 + ((d - 127) c) / 255 per channel, the quotient truncated towards zero.
  EXPECT_EQ(At(d.bitmap, 0, 0), MColor(191, 96, 127, 200));
  EXPECT_EQ(At(d.bitmap, 0, 1), At(d.bitmap, 0, 0));
  EXPECT_EQ(At(d.bitmap, 1, 1), MColor(255, 0, 100, 200)) << "interior";
}

// ---- Fills ---------------------------------------------------------------------------------

TEST(FillRectangle, CornersInAnyOrderFillTheOrderedRectangleEdgesIncluded) {
  for (const Rect& r : {Rect(2, 3, 5, 7), Rect(5, 7, 2, 3), Rect(5, 3, 2, 7), Rect(2, 7, 5, 3)}) {
    Drawn d(Patterned(10, 10));
    const MBitmap original = Patterned(10, 10);
    d.drawer.FillRectangle(r, MColor(0, 0, 0, 255), MColorOp::Invert);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 7;
        const MColor o = At(original, x, y);
        // Inverting a pixel twice would restore it, so this also proves that the fill visits each
        // inside pixel an odd number of times.
        EXPECT_EQ(At(d.bitmap, x, y), inside ? MColor(255 - o.r, 255 - o.g, 255 - o.b, o.a) : o)
            << testing::PrintToString(r) << " at " << x << "," << y;
      }
  }
  Drawn one(Patterned(4, 4));
  one.drawer.FillRectangle(Rect(2, 1, 2, 1), MColor(1, 2, 3, 4), MColorOp::Copy);
  EXPECT_EQ(At(one.bitmap, 2, 1), MColor(1, 2, 3, 4)) << "one pixel";
}

TEST(FillRectangle, OpaqueAlphaBlendTakesTheFastFillTranslucentBlendsAndKeepsAlpha) {
  MBitmap clear({3, 1});
  // The target's alpha is 0 so that the two paths can be told apart: a blend leaves it at 0, the
  // fast fill overwrites it.
  clear.FillRectangleFast(Rect(0, 0, 2, 0), MColor(100, 100, 100, 0));
  clear.ClearModified();
  Drawn d(clear);
  d.drawer.FillRectangle(Rect(1, 0, 1, 0), MColor(200, 0, 50, 254), MColorOp::AlphaBlend);
  // The weights 1 and 254 add up to 255 but the shift divides by 256, so results round down: red
  // 50900 >> 8 = 198, green 100 >> 8 = 0, blue 12800 >> 8 = 50.
  EXPECT_EQ(At(d.bitmap, 1, 0), MColor((100 * 1 + 200 * 254) >> 8, (100 * 1) >> 8, (100 + 50 * 254) >> 8, 0));
  EXPECT_FALSE(d.bitmap.IsModified());
  d.drawer.FillRectangle(Rect(0, 0, 0, 0), MColor(200, 0, 50, 255), MColorOp::AlphaBlend);
  EXPECT_EQ(At(d.bitmap, 0, 0), MColor(200, 0, 50, 255)) << "alpha becomes 255";
  EXPECT_TRUE(d.bitmap.IsModified());
  // The opaque fill left the mark set; without clearing it here the final check would pass
  // whatever the Copy fill did.
  d.bitmap.ClearModified();
  d.drawer.FillRectangle(Rect(2, 0, 2, 0), MColor(7, 8, 9, 0), MColorOp::AlphaBlend);
  EXPECT_EQ(At(d.bitmap, 2, 0), MColor(100, 100, 100, 0)) << "alpha 0 changes nothing";
  d.drawer.FillRectangle(Rect(0, 0, 2, 0), MColor(7, 8, 9, 0), MColorOp::Copy);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(At(d.bitmap, x, 0), MColor(7, 8, 9, 0));
  EXPECT_TRUE(d.bitmap.IsModified()) << "Copy is the fast fill";
}

TEST(FillRectangle, PartlyOutsideTheClipChangesOnlyTheIntersection) {
  Drawn d(Patterned(12, 12));
  const MBitmap original = Patterned(12, 12);
  d.drawer.SetClipRect(Rect(3, 3, 8, 8));
  for (MColorOp::Enum op : {MColorOp::Copy, MColorOp::Add}) {
    d.drawer.FillRectangle(Rect(-5, 6, 20, 30), MColor(255, 255, 255, 255), op);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        // The rectangle spans columns -5..20 and rows 6..30; cut with the clip 3..8 on both axes,
        // columns 3..8 and rows 6..8 remain.
        const bool inside = x >= 3 && x <= 8 && y >= 6 && y <= 8;
        const MColor o = At(original, x, y);
        EXPECT_EQ(At(d.bitmap, x, y), inside ? MColor(255, 255, 255, op == MColorOp::Copy ? 255 : o.a) : o)
            << op << " at " << x << "," << y;
      }
  }
}

// Every mode through both operations on an opaque target: each pixel of a 2 x 2 outline and
// fill equals the mode's shape rule at coverage 255, translucent and opaque.
TEST(RectanglesInEveryMode, EachPixelGetsItsModesRuleOnce) {
  // The pattern has to be opaque. For AlphaBlend at alpha 255 the fill writes alpha 255 while the
  // functor keeps the pixel's alpha, and the two agree only where that alpha is already 255.
  const MBitmap original = Patterned(4, 4);
  for (int mode = 1; mode <= 26; ++mode) {
    for (MColor colour : {MColor(90, 160, 220, 255), MColor(200, 40, 120, 170)}) {
      const auto op = static_cast<MColorOp::Enum>(mode);
      Drawn outline(Patterned(4, 4)), fill(Patterned(4, 4));
      // A 2 x 2 outline has no interior and no side pixels between its rows, so it covers the same
      // four pixels as the fill and both share one expected value. The corners are given in mixed
      // order on purpose in both calls.
      outline.drawer.Rectangle(Rect(2, 1, 1, 2), colour, op);
      fill.drawer.FillRectangle(Rect(1, 2, 2, 1), colour, op);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
          const MColor expected = inside ? RuleAt255(op, colour, At(original, x, y)) : At(original, x, y);
          EXPECT_EQ(At(outline.bitmap, x, y), expected) << "outline mode " << mode << " at " << x << "," << y;
          EXPECT_EQ(At(fill.bitmap, x, y), expected) << "fill mode " << mode << " at " << x << "," << y;
        }
    }
  }
  for (int mode : {0, 27, -1, 1000}) {
    Drawn d(Patterned(4, 4));
    d.drawer.Rectangle(Rect(0, 0, 3, 3), MColor(1, 2, 3, 255), static_cast<MColorOp::Enum>(mode));
    d.drawer.FillRectangle(Rect(0, 0, 3, 3), MColor(1, 2, 3, 255), static_cast<MColorOp::Enum>(mode));
    d.drawer.FillRectangleGradient(Rect(0, 0, 3, 3), MColor(1, 2, 3, 255), MColor(4, 5, 6, 255),
                                   MOrientation::Vertical, static_cast<MColorOp::Enum>(mode));
    EXPECT_TRUE(SamePixels(d.bitmap, original)) << mode;
    EXPECT_FALSE(d.bitmap.IsModified()) << mode;
  }
}

// No SetTarget call is made, so there is no bitmap to inspect: the test passes when the three
// calls return normally.
TEST(RectanglesInEveryMode, AMeasuringDrawerPaintsNothing) {
  MDrawerToMBitmap drawer;
  drawer.Rectangle(Rect(0, 0, 3, 3), MColor(1, 2, 3, 255), MColorOp::Copy);
  drawer.FillRectangle(Rect(0, 0, 3, 3), MColor(1, 2, 3, 255), MColorOp::Copy);
  drawer.FillRectangleGradient(Rect(0, 0, 3, 3), MColor(), MColor(), MOrientation::Vertical, MColorOp::Copy);
}

// ---- Gradients -----------------------------------------------------------------------------

// Logs every FillRectangle band and gradient call; its gradient is the drawer base's
// default, as the software drawer's is.
class RecordingDrawer : public MDrawer {
 public:
  struct Band {
    Rect rect;
    MColor colour;
    MColorOp::Enum op;
  };
  struct Gradient {
    Rect rect;
    MColor first, second;
    MOrientation::Enum orientation;
  };
  // The default clip contains the rectangles used in these tests, so no band is dropped unless a
  // test narrows it.
  Rect m_Clip = Rect(0, 0, 99, 99);
  std::vector<Band> m_Bands;
  std::vector<Gradient> m_Gradients;

  MRectT<int> GetClipRect() const override { return m_Clip; }
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) override {
    m_Bands.push_back({rect, colour, op});
  }
  void FillRectangleGradient(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                             MColorOp::Enum op) override {
    m_Gradients.push_back({rect, first, second, orientation});
    // Passing the call on to the base makes it come back as FillRectangle bands, so one
    // FillRectangleGradientFull call fills both logs.
    FillRectangleGradientDefault(rect, first, second, orientation, op);
  }
};

TEST(Gradients, VerticalBandsInterpolateEveryByte) {
  RecordingDrawer drawer;
  drawer.FillRectangleGradientDefault(Rect(3, 0, 8, 4), MColor(255, 0, 0, 255), MColor(0, 0, 255, 128),
                                      MOrientation::Vertical, MColorOp::Add);
  // Row i has t = 255 * i / 4, rounded down, and each byte is (first * (255 - t) + second * t) >>
  // 8. Row 1 has t = 63: red 255 * 192 >> 8 = 191, blue 255 * 63 >> 8 = 62, alpha (255 * 192 + 128
  // * 63) >> 8 = 222. The end rows carry the given colours exactly; the formula alone would turn a
  // 255 into 254.
  const MColor expected[] = {MColor(255, 0, 0, 255), MColor(191, 0, 62, 222), MColor(127, 0, 126, 191),
                             MColor(63, 0, 190, 159), MColor(0, 0, 255, 128)};
  ASSERT_EQ(drawer.m_Bands.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(drawer.m_Bands[i].rect, Rect(3, i, 8, i));
    EXPECT_EQ(drawer.m_Bands[i].colour, expected[i]) << i;
    EXPECT_EQ(drawer.m_Bands[i].op, MColorOp::Add);
  }
}

TEST(Gradients, OnlyBandsInsideTheClipAreCalled) {
  RecordingDrawer drawer;
  drawer.m_Clip = Rect(50, 1, 60, 2);  // the clip limits only the stepped axis
  drawer.FillRectangleGradientDefault(Rect(0, 0, 9, 4), MColor(255, 0, 0, 255), MColor(0, 0, 255, 128),
                                      MOrientation::Vertical, MColorOp::AlphaBlend);
  ASSERT_EQ(drawer.m_Bands.size(), 2u);
  EXPECT_EQ(drawer.m_Bands[0].rect, Rect(0, 1, 9, 1));
  // The same colour as row 1 of the unclipped gradient: the position is measured from the
  // rectangle's top, not the clip's, so a partial repaint matches a full one.
  EXPECT_EQ(drawer.m_Bands[0].colour, MColor(191, 0, 62, 222));
  EXPECT_EQ(drawer.m_Bands[1].rect, Rect(0, 2, 9, 2));

  RecordingDrawer horizontal;
  horizontal.m_Clip = Rect(3, 0, 4, 0);
  horizontal.FillRectangleGradientDefault(Rect(0, 0, 10, 5), MColor(0, 0, 0, 255), MColor(255, 255, 255, 255),
                                          MOrientation::Horizontal, MColorOp::AlphaBlend);
  ASSERT_EQ(horizontal.m_Bands.size(), 2u);
  EXPECT_EQ(horizontal.m_Bands[0].rect, Rect(3, 0, 3, 5));
  // Column 3 of 0..10 has t = 255 * 3 / 10 = 76, and 255 * 76 >> 8 = 75. Alpha becomes 255 * 255
  // >> 8 = 254 although both ends are opaque, so inner bands are slightly translucent.
  EXPECT_EQ(horizontal.m_Bands[0].colour, MColor(75, 75, 75, 254));  // t = 76
  EXPECT_EQ(horizontal.m_Bands[1].colour, MColor(101, 101, 101, 254));  // t = 102
}

TEST(Gradients, OneColumnGetsTheFirstColourInvertedPaintsNothing) {
  RecordingDrawer drawer;
  // Left equals right, so the span that positions are divided by is 0; the single band must still
  // come out, in the first colour.
  drawer.FillRectangleGradientDefault(Rect(4, 0, 4, 9), MColor(1, 2, 3, 4), MColor(9, 9, 9, 9),
                                      MOrientation::Horizontal, MColorOp::Copy);
  ASSERT_EQ(drawer.m_Bands.size(), 1u);
  EXPECT_EQ(drawer.m_Bands[0].rect, Rect(4, 0, 4, 9));
  EXPECT_EQ(drawer.m_Bands[0].colour, MColor(1, 2, 3, 4));
  drawer.m_Bands.clear();
  // The base does not reorder corners: an inverted rectangle is empty here. MDrawerToMBitmap's own
  // gradient accepts corners in either order.
  drawer.FillRectangleGradientDefault(Rect(5, 0, 4, 9), MColor(), MColor(), MOrientation::Horizontal, MColorOp::Copy);
  drawer.FillRectangleGradientDefault(Rect(0, 9, 4, 0), MColor(), MColor(), MOrientation::Vertical, MColorOp::Copy);
  EXPECT_TRUE(drawer.m_Bands.empty());
}

TEST(Gradients, LayoutsByTypeSplitAndSwapAsNamed) {
  const MColor a(10, 0, 0, 255), b(0, 0, 10, 255);
  const Rect r(0, 0, 9, 9);
  // Within 0..7 the type reads as three bits: 4 selects horizontal, 2 splits the rectangle into
  // halves with the second one mirrored, and 1 swaps the colours. Type 6, for example, is
  // horizontal and split, running a to b over columns 0..4 and b to a over 5..9.
  struct Case {
    int type;
    std::vector<RecordingDrawer::Gradient> calls;
  } cases[] = {
      {0, {{r, a, b, MOrientation::Vertical}}},
      {1, {{r, b, a, MOrientation::Vertical}}},
      {2, {{Rect(0, 0, 9, 4), a, b, MOrientation::Vertical}, {Rect(0, 5, 9, 9), b, a, MOrientation::Vertical}}},
      {3, {{Rect(0, 0, 9, 4), b, a, MOrientation::Vertical}, {Rect(0, 5, 9, 9), a, b, MOrientation::Vertical}}},
      {4, {{r, a, b, MOrientation::Horizontal}}},
      {5, {{r, b, a, MOrientation::Horizontal}}},
      {6, {{Rect(0, 0, 4, 9), a, b, MOrientation::Horizontal}, {Rect(5, 0, 9, 9), b, a, MOrientation::Horizontal}}},
      {7, {{Rect(0, 0, 4, 9), b, a, MOrientation::Horizontal}, {Rect(5, 0, 9, 9), a, b, MOrientation::Horizontal}}},
      {8, {}},
      {-1, {}},
  };
  for (const Case& c : cases) {
    RecordingDrawer drawer;
    drawer.FillRectangleGradientFull(r, a, b, c.type, MColorOp::AlphaBlend);
    ASSERT_EQ(drawer.m_Gradients.size(), c.calls.size()) << c.type;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(drawer.m_Gradients[i].rect, c.calls[i].rect) << c.type;
      EXPECT_EQ(drawer.m_Gradients[i].first, c.calls[i].first) << c.type;
      EXPECT_EQ(drawer.m_Gradients[i].second, c.calls[i].second) << c.type;
      EXPECT_EQ(drawer.m_Gradients[i].orientation, c.calls[i].orientation) << c.type;
    }
    if (c.type < 0 || c.type > 7) {
      EXPECT_TRUE(drawer.m_Bands.empty()) << c.type;
    }
  }
  // "Vertical double" over rows 0..9: the bands of rows 0..4 run a to b, those of 5..9 b to a.
  RecordingDrawer drawer;
  drawer.FillRectangleGradientFull(r, a, b, 2, MColorOp::AlphaBlend);
  ASSERT_EQ(drawer.m_Bands.size(), 10u);
  EXPECT_EQ(drawer.m_Bands[0].colour, a);
  // Each half ends on its exact colour, so b appears twice in the middle, on rows 4 and 5.
  EXPECT_EQ(drawer.m_Bands[4].colour, b);
  EXPECT_EQ(drawer.m_Bands[5].colour, b);
  EXPECT_EQ(drawer.m_Bands[9].colour, a);
}

TEST(Gradients, SoftwareDrawerOrdersCornersAndSendsBandsThroughTheFill) {
  const MColor a(0, 0, 0, 255), b(255, 255, 255, 255);
  // Alpha 0 in the target shows which path a band took, since the fast fill writes 255 and the
  // blend leaves 0.
  Drawn ordered(Patterned(12, 6, 0)), reversed(Patterned(12, 6, 0));
  ordered.drawer.FillRectangleGradient(Rect(0, 1, 10, 4), a, b, MOrientation::Horizontal, MColorOp::AlphaBlend);
  // Swapping the corners does not swap the colours: a stays at the left edge and b at the right.
  reversed.drawer.FillRectangleGradient(Rect(10, 4, 0, 1), a, b, MOrientation::Horizontal, MColorOp::AlphaBlend);
  EXPECT_TRUE(SamePixels(ordered.bitmap, reversed.bitmap));
  // Opaque end bands take the fast fill (alpha 255); the bands between carry alpha 254 and
  // blend, keeping the pixels' alpha 0.
  EXPECT_EQ(At(ordered.bitmap, 0, 2), a);
  EXPECT_EQ(At(ordered.bitmap, 10, 2), b);
  const MColor original = At(Patterned(12, 6, 0), 5, 2);
  // Column 5 of 0..10 gives t = 255 * 5 / 10 = 127 and a band value of 32385 >> 8 = 126.
  const int t = 127, band = (255 * t) >> 8;  // (255 t + 0 (255 - t)) >> 8
  EXPECT_EQ(At(ordered.bitmap, 5, 2), RuleAt255(MColorOp::AlphaBlend, MColor(band, band, band, 254), original));
  EXPECT_EQ(At(ordered.bitmap, 5, 2).a, 0);
  EXPECT_EQ(At(ordered.bitmap, 5, 0), At(Patterned(12, 6, 0), 5, 0)) << "outside the rectangle";
}

}  // namespace
