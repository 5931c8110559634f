// Line clipping, the line rasterisers of bitmaps, the shape steps of the pixel operations
// and the tolerant sort of doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MGeometry2D.h"
#include "graphics/raster/MColorOp.h"

namespace {

using Points = std::map<std::pair<int, int>, int>;

// Records the highest coverage handed to each pixel (the rasterisers' output, free of
// blending).
struct RecordOp {
  // Borrowed, not owned: the rasteriser calls a const op, possibly on a copy, yet all hits must
  // land in the caller's map.
  Points* m_Points;
  void ProcessShapePixel(MBitmap&, int x, int y, unsigned char coverage, int) const {
    // The map entry starts at 0, so a pixel handed coverage 0 is still recorded as touched.
    // Keeping the maximum matters for double lines, whose neighbouring samples hit the same pixel
    // several times.
    int& highest = (*m_Points)[{x, y}];
    if (coverage > highest) highest = coverage;
  }
};

// The rectangle is far larger than the line, so nothing is cut and the only change left to see is
// the swap of the two ends.
TEST(ClipLine, OrdersEndsByXInBothForms) {
  MVector2DT<double> a(5, 0), b(0, 5);
  ASSERT_EQ(MGeometry2D::ClipLine(MRectT<double>(-100, -100, 100, 100), a, b), 1);
  EXPECT_EQ(a, MVector2DT<double>(0, 5));
  EXPECT_EQ(b, MVector2DT<double>(5, 0));
  MVector2DT<int> ia(5, 0), ib(0, 5);
  ASSERT_EQ(MGeometry2D::ClipLine(MRectT<int>(-100, -100, 100, 100), ia, ib), 1);
  EXPECT_EQ(ia, MVector2DT<int>(0, 5));
  EXPECT_EQ(ib, MVector2DT<int>(5, 0));
}

TEST(ClipLine, IntegerEdgeMovesTruncateAndNeverOverflow) {
  // One line against the rectangle 0..20, with the ends the clip must leave. For {-10, 25} to {30,
  // 5}, y falls by 1 for every 2 of x, so it enters at x = 0 with y = 20 and leaves at x = 20 with
  // y = 10.
  struct Case {
    MVector2DT<int> a, b;
    char visible;
    MVector2DT<int> clippedA, clippedB;
  } cases[] = {
      {{-10, 0}, {10, 10}, 1, {0, 5}, {10, 10}},
      {{-10, 25}, {30, 5}, 1, {0, 20}, {20, 10}},
      {{5, -10}, {5, 30}, 1, {5, 0}, {5, 20}},   // vertical: no division by zero
      {{-5, 7}, {40, 7}, 1, {0, 7}, {20, 7}},    // horizontal
      {{-10, -5}, {-1, 30}, 0, {}, {}},          // left of the rectangle
      {{30, 40}, {25, 21}, 0, {}, {}},
      // Products of such differences need more than 64 bits; the crossing point is exact.
      {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, 1, {0, 0}, {20, 20}},
      {{INT_MIN, 10}, {INT_MAX, 10}, 1, {0, 10}, {20, 10}},
  };
  for (const Case& c : cases) {
    // ClipLine moves the ends in place, so each case works on copies and keeps its originals for
    // the failure text.
    MVector2DT<int> a = c.a, b = c.b;
    ASSERT_EQ(MGeometry2D::ClipLine(MRectT<int>(0, 0, 20, 20), a, b), c.visible) << c.a.x << "," << c.a.y;
    // Rejected lines have only placeholder ends in the table; what the clip leaves in a and b is
    // not checked for them.
    if (!c.visible) continue;
    EXPECT_EQ(a, c.clippedA) << c.a.x << "," << c.a.y;
    EXPECT_EQ(b, c.clippedB) << c.a.x << "," << c.a.y;
  }
  // Integer rectangles include their right and bottom edges: 0, 0, 0, 0 holds the pixel (0, 0),
  // while a right edge of -1 leaves no column at all.
  MVector2DT<int> a(-3, 0), b(3, 0);
  EXPECT_EQ(MGeometry2D::ClipLine(MRectT<int>(0, 0, 0, 0), a, b), 1) << "a one-pixel rectangle is valid";
  EXPECT_EQ(MGeometry2D::ClipLine(MRectT<int>(0, 0, -1, 0), a, b), 0);
}

TEST(ClipLine, DoubleNeedsMoreThanATenBillionthOfWidth) {
  // This line passes through (5, 5), a point of both rectangles below, so the two rejections come
  // from the rectangle's width or height and not from a miss.
  MVector2DT<double> a(0, 0), b(10, 10);
  EXPECT_EQ(MGeometry2D::ClipLine(MRectT<double>(5, 0, 5 + 1e-10, 20), a, b), 0);
  EXPECT_EQ(MGeometry2D::ClipLine(MRectT<double>(0, 5, 20, 5), a, b), 0);
  a = {-10, 0};
  b = {10, 10};
  ASSERT_EQ(MGeometry2D::ClipLine(MRectT<double>(0, 0, 20, 20), a, b), 1);
  EXPECT_EQ(a, MVector2DT<double>(0, 5));
  // The slope is 2, so y = 0 is reached at x = 4 and y = 2 at x = 5: both ends are cut, by the top
  // and the bottom edge.
  a = {2, -4};
  b = {6, 4};
  ASSERT_EQ(MGeometry2D::ClipLine(MRectT<double>(0, 0, 20, 2), a, b), 1);
  EXPECT_EQ(a, MVector2DT<double>(4, 0));
  EXPECT_EQ(b, MVector2DT<double>(5, 2));
}

TEST(BitmapLine, IntegerLineSplitsCoverageAcrossTheMinorAxis) {
  MBitmap bitmap({20, 20});
  Points points;
  // Here major = 10 and minor = 3. Step 1 has error -4, so w = (6 x 256) / 20 = 76: pixel (1, 0)
  // gets 255 - 76 = 179 and (1, 1) gets 76. The error then passes zero and y moves to 1; step 2
  // has error -18 and w = -102, so the side pixel lies behind the step, at (2, 0).
  bitmap.Line(MVector2DT<int>(0, 0), MVector2DT<int>(10, 3), RecordOp{&points});
  EXPECT_EQ(points[std::make_pair(0, 0)], 255);
  EXPECT_EQ(points[std::make_pair(1, 0)], 179);
  EXPECT_EQ(points[std::make_pair(1, 1)], 76);
  EXPECT_EQ(points[std::make_pair(2, 1)], 153);
  EXPECT_EQ(points[std::make_pair(2, 0)], 102);
  EXPECT_EQ(points[std::make_pair(10, 3)], 255);
  // Drawn the other way round the ends are ordered first: the same pixels.
  Points reversed;
  bitmap.Line(MVector2DT<int>(10, 3), MVector2DT<int>(0, 0), RecordOp{&reversed});
  EXPECT_EQ(reversed, points);
}

// The side weight of every step is ((error + major) x 256) / (2 major) truncated toward zero,
// with error the step's Bresenham error: long, steep, flat and negative lines of a clip
// that cuts none of them, against that division step by step.
TEST(BitmapLine, SideWeightsAreTheTruncatedQuotientAtEveryStep) {
  MBitmap bitmap({600, 600});
  // A fixed seed makes every run draw the same lines, so a failure can be repeated.
  uint32_t seed = 77;
  // The unsigned product wraps by design. The shift drops the low bits, which repeat after short
  // periods in such a generator, and leaves 24 bits that always fit an int.
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (int line = 0; line < 300; ++line) {
    const MVector2DT<int> a(int(next() % 600), int(next() % 600)), b(int(next() % 600), int(next() % 600));
    struct Logged {
      int x, y, coverage;
    };
    // A vector rather than the map of RecordOp: order and repeated hits count here.
    std::vector<Logged> log;
    struct LogOp {
      std::vector<Logged>* m_Log;
      void ProcessShapePixel(MBitmap&, int x, int y, unsigned char coverage, int) const {
        m_Log->push_back({x, y, coverage});
      }
    };
    bitmap.Line(a, b, LogOp{&log});
    // The reference walk, from the ends as the clip leaves them (ordered by x).
    MVector2DT<int> from = a, to = b;
    if (from.x > to.x) std::swap(from, to);
    const int dx = to.x - from.x, dy = to.y - from.y;
    const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    // A tie goes to y. On an exact diagonal the error returns to -major after every step, so w
    // stays 0 and no side pixel appears.
    const bool xMajor = ax > ay;
    const int major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
    std::vector<int> expected;
    for (int i = 0, error = -major; i < major; ++i) {
      const int w = ((error + major) * 256) / (2 * major);
      expected.push_back(255 - (w < 0 ? -w : w));
      // A side pixel of weight 0 is not handed over at all, so the log's length depends on the
      // slope as well as on the line's length.
      if (w != 0) expected.push_back(w < 0 ? -w : w);
      error += 2 * minor;
      if (error >= 0) error -= 2 * major;
    }
    // The last pixel lies exactly on the end and is drawn alone at full coverage.
    expected.push_back(255);
    std::vector<int> coverages;
    for (const Logged& l : log) coverages.push_back(l.coverage);
    ASSERT_EQ(coverages, expected) << "line " << a.x << ", " << a.y << " to " << b.x << ", " << b.y;
  }
}

// Ops with a pixel form are handed the pixel itself by the integer line; the same op seen
// only through its bitmap form must leave the same pixels, at every slope, direction and
// clip (side pixels off the clip included).
TEST(BitmapLine, PixelFormPaintsWhatTheBitmapFormPaints) {
  // Having no overload that takes a pixel, this wrapper forces the line through the bitmap form
  // while the blending itself stays the same.
  struct BitmapFormOnly {
    MColorOp::AlphaBlendOp m_Op;
    void ProcessShapePixel(MBitmap& bitmap, int x, int y, unsigned char coverage, int flags) const {
      m_Op.ProcessShapePixel(bitmap, x, y, coverage, flags);
    }
  };
  const MColor colour(30, 200, 90, 200);
  const MRectT<int> clips[] = {{0, 0, 63, 47}, {5, 7, 40, 30}, {20, 0, 20, 47}};
  uint32_t seed = 5;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (const MRectT<int>& clip : clips) {
    // Blending reads what is already there, so both bitmaps need the same fill and the same
    // sequence of lines; a difference in an early line would carry on into the final comparison.
    MBitmap direct({64, 48}), indirect({64, 48});
    direct.Fill(MColor(10, 20, 30, 255));
    indirect.Fill(MColor(10, 20, 30, 255));
    direct.SetClipRect(clip);
    indirect.SetClipRect(clip);
    for (int line = 0; line < 200; ++line) {
      // Ends range over -8..71 by -8..55, up to 8 pixels beyond each side of the 64 x 48 image.
      const MVector2DT<int> a(int(next() % 80) - 8, int(next() % 64) - 8), b(int(next() % 80) - 8, int(next() % 64) - 8);
      direct.Line(a, b, MColorOp::AlphaBlendOp{colour});
      indirect.Line(a, b, BitmapFormOnly{MColorOp::AlphaBlendOp{colour}});
    }
    // The whole image is compared, not just the clip, so a stray write outside the clip by one
    // form alone shows up too.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(direct.GetPixel(x, y), indirect.GetPixel(x, y)) << x << ", " << y << " clip left " << clip.left;
  }
}

// The lines' walks step by step, with every pixel tested against the clip: what the
// rasterisers must hand the rule, pixel for pixel and in order.
struct Touch {
  int x, y, coverage;
  bool operator==(const Touch&) const = default;
  // Lets a failed comparison of two touch lists print the pixels readably; as a friend it is found
  // through the argument's type.
  friend std::ostream& operator<<(std::ostream& out, const Touch& t) {
    return out << "(" << t.x << "," << t.y << ": " << t.coverage << ")";
  }
};
using Touches = std::vector<Touch>;

Touches ReferenceLine(const MRectT<int>& clip, MVector2DT<int> from, MVector2DT<int> to) {
  Touches touches;
  // The ends are taken by value because the clip rewrites them. They come back ordered by x, so x
  // never steps backwards below.
  if (!MGeometry2D::ClipLine(clip, from, to)) return touches;
  const int dx = to.x - from.x, dy = to.y - from.y;
  const int stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -1 : 1;
  const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  const bool xMajor = ax > ay;
  const int major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
  int x = from.x, y = from.y;
  for (int i = 0, error = -major; i < major; ++i) {
    const int w = ((error + major) * 256) / (2 * major);
    // The main pixel needs no clip test: after major steps the walk has made exactly minor side
    // steps, so it stays in the box between the two clipped ends.
    touches.push_back({x, y, 255 - (w < 0 ? -w : w)});
    const int side = w < 0 ? -1 : 1;
    // The side pixel lies across the major axis, ahead in the minor direction for a positive w and
    // behind for a negative one.
    const int sx = xMajor ? x : x + side * stepX, sy = xMajor ? y + side * stepY : y;
    // Only this pixel can leave the clip, for instance when a slanted line is confined to a
    // one-column clip.
    if (w != 0 && clip.Contains({sx, sy})) touches.push_back({sx, sy, w < 0 ? -w : w});
    error += 2 * minor;
    // The minor step is taken before the major one, so the next step's weight and position belong
    // together.
    if (error >= 0) {
      error -= 2 * major;
      (xMajor ? y : x) += xMajor ? stepY : stepX;
    }
    (xMajor ? x : y) += xMajor ? stepX : stepY;
  }
  touches.push_back({x, y, 255});
  return touches;
}

Touches ReferenceLineF(const MRectT<int>& area, MVector2DT<double> from, MVector2DT<double> to) {
  Touches touches;
  // As doubles, a one-column or one-row area has no width or height and is refused, so such clips
  // expect no touches from fractional lines.
  if (!MGeometry2D::ClipLine(MRectT<double>(area.left, area.top, area.right, area.bottom), from, to)) return touches;
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  // Ends far enough apart overflow the squared length to infinity; without this exit the step
  // would become 0 or NaN.
  if (!std::isfinite(length)) return touches;
  double stepX = 1.0, stepY = 0.0;
  // The steps have length 1 along the line itself, not along an axis, so neighbouring samples
  // share pixels. Multiplying by the reciprocal can round differently from dividing, and the sums
  // of these steps are compared exactly. Equal ends keep the step (1, 0) and give one sample.
  if (length != 0.0) stepX = dx * (1.0 / length), stepY = dy * (1.0 / length);
  auto touch = [&](int x, int y, int coverage) {
    // Weights below 256 would shift down to coverage 0 and are left out. The largest weight, 256 x
    // 255, gives 255.
    if (coverage >= 256 && area.Contains({x, y})) touches.push_back({x, y, coverage >> 8});
  };
  auto sample = [&](double x, double y) {
    // Truncation equals rounding down here because the clips start at 0 or later. The four weights
    // below add up to 257 x 255 = 65535 for every fx and fy.
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const int fx = static_cast<int>((x - ix) * 255), fy = static_cast<int>((y - iy) * 255);
    // The far corner comes first and the pixel holding the sample last; the tests compare this
    // order too.
    touch(ix + 1, iy + 1, (fx + 1) * fy);
    touch(ix + 1, iy, (fx + 1) * (255 - fy));
    touch(ix, iy + 1, (256 - fx) * fy);
    touch(ix, iy, (256 - fx) * (255 - fy));
  };
  // A nearly vertical line hardly advances in x, so x could not tell when its end is reached; such
  // lines are counted along y instead.
  if (std::fabs(stepX) >= 0.001) {
    for (double x = from.x, y = from.y; x <= to.x + 1.2e-38; x += stepX, y += stepY) sample(x, y);
  } else {
    // The clip ordered the ends by x, but this loop needs them ordered by y. Swapping them
    // reverses the direction, so both step parts change sign together.
    if (from.y > to.y) std::swap(from, to);
    if (stepY < 0) stepX = -stepX, stepY = -stepY;
    for (double x = from.x, y = from.y; y <= to.y + 1.2e-38; x += stepX, y += stepY) sample(x, y);
  }
  return touches;
}

// Logs what a rasteriser hands the rule: PixelForm only through the pixel form (as every
// colour operation is reached), BitmapForm only through the bitmap form.
struct PixelForm {
  MBitmap* m_Bitmap;
  Touches* m_Log;
  void ProcessShapePixel(MColor& pixel, unsigned char coverage) const {
    // The pixel form gets no coordinates, so they are recovered from the address: pixels lie row
    // after row, width to a row. At width 40, index 85 is x = 5, y = 2.
    const long long index = &pixel - m_Bitmap->GetColors();
    // The assertion leaves only this call: a pixel outside the image fails the test and is not
    // logged.
    ASSERT_TRUE(index >= 0 && index < static_cast<long long>(m_Bitmap->GetWidth()) * m_Bitmap->GetHeight());
    m_Log->push_back({int(index % m_Bitmap->GetWidth()), int(index / m_Bitmap->GetWidth()), coverage});
  }
};
struct BitmapForm {
  Touches* m_Log;
  void ProcessShapePixel(MBitmap&, int x, int y, unsigned char coverage, int) const {
    m_Log->push_back({x, y, coverage});
  }
};

// Random integer and fractional lines, many reaching past the clip or running along its
// edges, in every direction, besides single points and fully clipped lines: each line hands
// both forms of the rule the reference walk's pixels and coverages, in its order, whatever
// clip it meets (whole image, inner, one column, one row, one pixel).
TEST(BitmapLine, EveryPixelAndCoverageIsTheStepByStepWalks) {
  constexpr int kWidth = 40, kHeight = 30;
  // The clips of one column, one row and one pixel are valid for integer lines but yield no double
  // lines, so both outcomes are covered.
  const MRectT<int> clips[] = {{0, 0, kWidth - 1, kHeight - 1}, {5, 4, 30, 21}, {12, 0, 12, kHeight - 1},
                               {0, 9, kWidth - 1, 9}, {7, 7, 7, 7}};
  uint32_t seed = 2024;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  // Whole, half and quarter positions land on the clip's edges and pixel borders often.
  auto coordinate = [&](int side) {
    // Reaches from -8 to side + 7, so ends fall on either side of the image as well as in it.
    const double whole = int(next() % (side + 16)) - 8;
    switch (next() % 3) {
      case 0: return whole;
      case 1: return whole + 0.25 * (next() % 4);
      default: return whole + double(next() % 4096) / 4096.0;
    }
  };
  MBitmap bitmap({kWidth, kHeight});
  for (const MRectT<int>& clip : clips) {
    bitmap.SetClipRect(clip);
    // Hand-picked cases that random ends would seldom hit: single points, a line wholly to the
    // left, the image's edges and the inner clip's diagonals.
    std::vector<std::pair<MVector2DT<double>, MVector2DT<double>>> lines = {
        {{3, 3}, {3, 3}}, {{12, 9}, {12, 9}}, {{-5, 2}, {-1, 20}}, {{0, 0}, {kWidth - 1, 0}},
        {{kWidth - 1, kHeight - 1}, {0, kHeight - 1}}, {{5, 4}, {30, 21}}, {{30, 4}, {5, 21}}, {{12, -3}, {12, 40}},
        {{kWidth - 1.0, 2.5}, {kWidth - 1.0, 20.5}}, {{2.5, kHeight - 1.0}, {30.25, kHeight - 1.0}}};
    for (int i = 0; i < 600; ++i) {
      const MVector2DT<double> a(coordinate(kWidth), coordinate(kHeight)), b(coordinate(kWidth), coordinate(kHeight));
      lines.push_back({a, b});
    }
    for (const auto& [a, b] : lines) {
      // floor rather than a cast, because a cast would pull -0.5 to 0 and gather the negative
      // fractions onto the first column or row.
      const MVector2DT<int> ia(int(std::floor(a.x)), int(std::floor(a.y))), ib(int(std::floor(b.x)), int(std::floor(b.y)));
      const Touches expected = ReferenceLine(clip, ia, ib), expectedF = ReferenceLineF(clip, a, b);
      Touches pixelForm, bitmapForm, pixelFormF, bitmapFormF;
      // The logging ops paint nothing, so one bitmap can serve every line without clearing.
      bitmap.Line(ia, ib, PixelForm{&bitmap, &pixelForm});
      bitmap.Line(ia, ib, BitmapForm{&bitmapForm});
      bitmap.LineF(a, b, PixelForm{&bitmap, &pixelFormF});
      bitmap.LineF(a, b, BitmapForm{&bitmapFormF});
      const auto where = testing::Message() << "clip " << clip.left << "," << clip.top << "-" << clip.right << ","
                                            << clip.bottom << " line " << a.x << "," << a.y << " to " << b.x << ","
                                            << b.y;
      ASSERT_EQ(pixelForm, expected) << where;
      ASSERT_EQ(bitmapForm, expected) << where;
      ASSERT_EQ(pixelFormF, expectedF) << where;
      ASSERT_EQ(bitmapFormF, expectedF) << where;
    }
  }
}

// AlphaBlend behind a processor without a mode, so the rasterisers take their general
// pixel form: the functor's own mix, which the lines' AlphaBlend must give at every weight.
struct PlainAlphaBlend {
  MColorOp::AlphaBlendOp m_Op;
  void ProcessShapePixel(MColor& pixel, unsigned char coverage) const { m_Op.ProcessShapePixel(pixel, coverage); }
};

TEST(BitmapLine, AlphaBlendLinesMixEveryPixelAsTheFunctor) {
  constexpr int kWidth = 40, kHeight = 30;
  uint32_t seed = 77;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  MBitmap lines({kWidth, kHeight}), plain({kWidth, kHeight});
  // next() leaves the top byte of a word zero; the wrapping product with an odd constant spreads
  // its bits over all four channels.
  for (int i = 0; i < kWidth * kHeight; ++i) lines.GetColors()[i] = MColor::FromWord(next() * 2654435761u);
  std::copy(lines.GetColors(), lines.GetColors() + kWidth * kHeight, plain.GetColors());
  // The clip leaves a border on every side, and the comparison below covers it as well.
  for (MBitmap* bitmap : {&lines, &plain}) bitmap->SetClipRect(MRectT<int>(1, 2, 37, 26));
  // The alpha ends, which give the weights 0 and 255, and random colours.
  const uint8_t alphas[] = {0, 1, 254, 255};
  for (int i = 0; i < 800; ++i) {
    const MColor colour = MColor::FromWord(next() * 2654435761u);
    // The first four lines take their alphas from the table, the rest keep the random one; the
    // test on i also keeps the index in range.
    const MColorOp::AlphaBlendOp op{i < 4 ? MColor(colour.r, colour.g, colour.b, alphas[i]) : colour};
    const MVector2DT<int> a(int(next() % 50) - 5, int(next() % 40) - 5), b(int(next() % 50) - 5, int(next() % 40) - 5);
    const MVector2DT<double> fa(double(next() % 4400) / 100 - 2, double(next() % 3400) / 100 - 2);
    const MVector2DT<double> fb(double(next() % 4400) / 100 - 2, double(next() % 3400) / 100 - 2);
    lines.Line(a, b, op);
    plain.Line(a, b, PlainAlphaBlend{op});
    lines.LineF(fa, fb, op);
    plain.LineF(fa, fb, PlainAlphaBlend{op});
    // Comparing after every line pins a mismatch to the line and colour that caused it, before
    // later lines blend over it.
    for (int k = 0; k < kWidth * kHeight; ++k)
      ASSERT_EQ(lines.GetColors()[k].GetWord(), plain.GetColors()[k].GetWord())
          << "pixel " << k % kWidth << ", " << k / kWidth << " after line " << i << " in colour " << std::hex
          << op.m_Color.GetWord();
  }
}

TEST(BitmapLine, EqualEndsSetOnePixelAndClipHolds) {
  MBitmap bitmap({8, 8});
  bitmap.Fill(MColor(0, 0, 0, 0));
  bitmap.Line(MVector2DT<int>(3, 4), MVector2DT<int>(3, 4), MColorOp::OverlayOp{MColor(9, 9, 9, 255)});
  // The fill has alpha 0, so alpha 255 marks exactly the painted pixel.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(MColor::FromWord(bitmap.GetPixel(x, y)).a, x == 3 && y == 4 ? 255 : 0);

  Points points;
  bitmap.SetClipRect(MRectT<int>(2, 0, 2, 7));
  bitmap.Line(MVector2DT<int>(0, 1), MVector2DT<int>(7, 6), RecordOp{&points});
  EXPECT_FALSE(points.empty()) << "a one-column clip still gets integer lines";
  // Side pixels are included in this check: those left or right of column 2 must have been
  // dropped.
  for (const auto& [point, coverage] : points) EXPECT_EQ(point.first, 2);
  Points none;
  bitmap.LineF(MVector2DT<double>(0, 1), MVector2DT<double>(7, 6), RecordOp{&none});
  EXPECT_TRUE(none.empty()) << "but no double lines";
}

TEST(BitmapLine, VerticalRunIgnoresEndOrderAndClips) {
  MBitmap bitmap({6, 10});
  bitmap.SetClipRect(MRectT<int>(0, 2, 5, 7));
  Points down, up, outside;
  // Rows 1..9 cut to the clip's 2..7 leave six pixels. Column 6 lies just past the inclusive right
  // edge 5, so the third run records nothing.
  bitmap.VLine(3, 1, 9, RecordOp{&down});
  bitmap.VLine(3, 9, 1, RecordOp{&up});
  bitmap.VLine(6, 1, 9, RecordOp{&outside});
  EXPECT_EQ(down, up);
  ASSERT_EQ(down.size(), 6u);
  // The map sorts by x and then y, so its first entry is the top of the run and its last the
  // bottom.
  EXPECT_EQ(down.begin()->first, std::make_pair(3, 2));
  EXPECT_EQ(down.rbegin()->first, std::make_pair(3, 7));
  EXPECT_EQ(down.begin()->second, 255);
  EXPECT_TRUE(outside.empty());
}

TEST(BitmapLine, DoubleLineSamplesFourPixels) {
  MBitmap bitmap({20, 200});
  Points zero;
  bitmap.LineF(MVector2DT<double>(2.5, 3.25), MVector2DT<double>(2.5, 3.25), RecordOp{&zero});
  // fx = 127, fy = 63: weights (128 x 63), (128 x 192), (129 x 63), (129 x 192).
  const Points expected = {{{3, 4}, (128 * 63) >> 8}, {{3, 3}, (128 * 192) >> 8}, {{2, 4}, (129 * 63) >> 8},
                           {{2, 3}, (129 * 192) >> 8}};
  EXPECT_EQ(zero, expected);

  Points steep;
  // The step in x is about 0.000005, below the 0.001 limit, so the line is walked along y.
  bitmap.LineF(MVector2DT<double>(10.0, 0), MVector2DT<double>(10.0005, 100), RecordOp{&steep});
  EXPECT_EQ(steep[std::make_pair(10, 0)], 255) << "stepped along y from y = 0";
  // The step in y is slightly below 1, so row 50 is sampled at about 49.9999999994. There fy is
  // 254 and the weight (256 x 254) >> 8 gives 254, hence a lower bound rather than 255.
  EXPECT_GE(steep[std::make_pair(10, 50)], 254);
  EXPECT_GE(steep[std::make_pair(10, 100)], 254);
  for (const auto& [point, coverage] : steep) EXPECT_TRUE(point.first == 10 || point.first == 11);
}

TEST(PixelOperations, ShapeStepsBlendByWeight) {
  MBitmap bitmap({4, 1});
  bitmap.Fill(MColor(100, 50, 200, 128));
  bitmap.GetColors()[3] = MColor(7, 7, 7, 0);
  const MColor colour(200, 250, 0, 255);
  MColorOp::OverlayOp{colour}.ProcessShapePixel(bitmap, 0, 0, 128, 0);
  MColorOp::AddOp{colour}.ProcessShapePixel(bitmap, 1, 0, 128, 0);
  MColorOp::AverageOp{colour}.ProcessShapePixel(bitmap, 2, 0, 255, 0);
  MColorOp::AverageOp{MColor(200, 250, 0, 127)}.ProcessShapePixel(bitmap, 3, 0, 255, 0);
  auto pixel = [&](int x) { return MColor::FromWord(bitmap.GetPixel(x, 0)); };
  // w = (128 x 256) >> 8 = 128.
  EXPECT_EQ(pixel(0), MColor((100 * 127 + 200 * 128) >> 8, (50 * 127 + 250 * 128) >> 8, (200 * 127) >> 8, 255));
  // Add scales each channel by the weight before adding: red gains (128 x 201) >> 8 = 100 and
  // becomes 200, blue gains (128 x 1) >> 8 = 0. The pixel keeps its alpha of 128.
  EXPECT_EQ(pixel(1), MColor(100 + ((128 * 201) >> 8), 50 + ((128 * 251) >> 8), 200 + ((128 * 1) >> 8), 128));
  // At full coverage each channel is the plain mean, (100 + 200) / 2 = 150 for red, and again the
  // alpha is left alone.
  EXPECT_EQ(pixel(2), MColor(150, 150, 100, 128));
  EXPECT_EQ(pixel(3), MColor(200, 250, 0, 127)) << "a transparent pixel takes the colour at alpha w";

  bitmap.Fill(MColor(10, 10, 10, 200));
  MCompoundProcessor<MColorOp::AverageOp, MAlphaOp::Max>{{MColor(30, 30, 30, 255)}, {240}}.ProcessShapePixel(
      bitmap, 0, 0, 255, 0);
  // The two parts act on separate channels: the colour averages to (10 + 30) / 2 = 20 while the
  // alpha becomes the higher of 200 and 240.
  EXPECT_EQ(pixel(0), MColor(20, 20, 20, 240));
  MCompoundProcessor<MColorOp::AverageOp, MAlphaOp::Max>{{MColor(30, 30, 30, 255)}, {240}}.ProcessShapePixel(
      bitmap, 1, 0, 100, 0);
  EXPECT_EQ(pixel(1).a, 200) << "Max keeps the higher alpha";
}

TEST(DoubleSort, MergeSortOrdersAndKeepsNearlyEqualValuesInPlace) {
  MDoubleList list;
  for (double v : {3.0, 1.0, 2.0}) list.Add(v);
  list.MergeSort(MToleranceComparator{});
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list[0], 1.0);
  EXPECT_EQ(list[1], 2.0);
  EXPECT_EQ(list[2], 3.0);

  MDoubleList close;
  // The three values near 1 count as equal under the comparator, so they must keep the order they
  // were added in; a plain numeric sort would put 1.0 before 1.0 + 1e-12.
  for (double v : {1.0 + 1e-12, 0.5, 1.0, 1.0 + 2e-12}) close.Add(v);
  close.MergeSort(MToleranceComparator{});
  EXPECT_EQ(close[0], 0.5);
  EXPECT_EQ(close[1], 1.0 + 1e-12);
  EXPECT_EQ(close[2], 1.0);
  EXPECT_EQ(close[3], 1.0 + 2e-12);

  MDoubleList large;
  // 7919 shares no factor with 30000, so the products modulo 30000 visit every value from 0 to
  // 29999 once, and after sorting each value equals its index. The largest product, about 238
  // million, fits an int.
  for (int i = 0; i < 30000; ++i) large.Add(double((i * 7919) % 30000));
  large.MergeSort(MToleranceComparator{});
  for (int i = 0; i < 30000; ++i) ASSERT_EQ(large[i], double(i));
}

}  // namespace
