// The rotated blit, the arc blit and the software drawer's scaled-blit operations: where
// pixels land, what clipping keeps, the cuts at the source's edges, and that every colour
// operation reaches its own template instance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MBitmapStretchBlt.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "RandomBlitCases.h"

namespace {

using Rect = MRectT<int>;

constexpr double kPi = 3.141592653589793;
const MColor kBackground(250, 250, 250, 255);
const MColorOp::CopyOp kCopy{MColorOp::BlitColor(255)};

MColor At(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.GetWidth() + x]; }

std::vector<MColor> Pixels(const MBitmap& bitmap) {
  return std::vector<MColor>(bitmap.GetColors(), bitmap.GetColors() + bitmap.GetWidth() * bitmap.GetHeight());
}

MBitmap Filled(int width, int height, MColor colour = kBackground) {
  MBitmap bitmap({width, height});
  bitmap.Fill(colour);
  return bitmap;
}

// Source pixel (x, y) names itself: red x, green y, opaque.
MBitmap CoordinateSource(int width, int height) {
  MBitmap source({width, height});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) source.GetColors()[y * width + x] = MColor(uint8_t(x), uint8_t(y), 7, 255);
  return source;
}

void FillVaried(MBitmap& bitmap, uint32_t seed, bool opaque = false) {
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    MColor c = MColor::FromWord(seed);
    if (opaque) c.a = 255;
    bitmap.GetColors()[i] = c;
  }
}

// "x,y" of every pixel that differs from the background, in row order.
std::vector<std::pair<int, int>> Painted(const MBitmap& bitmap) {
  std::vector<std::pair<int, int>> painted;
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x)
      if (At(bitmap, x, y) != kBackground) painted.emplace_back(x, y);
  return painted;
}

std::vector<std::pair<int, int>> Block(int left, int top, int right, int bottom) {
  std::vector<std::pair<int, int>> block;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) block.emplace_back(x, y);
  return block;
}

// ---- Rotated blit ------------------------------------------------------------------------

TEST(RotatedBlt, UnturnedCopiesAndAHalfTurnMirrorsBothAxes) {
  MBitmap source({7, 5});
  FillVaried(source, 3, true);
  MBitmap straight = Filled(7, 5);
  straight.RotatedBlt(Rect(0, 0, 6, 4), source, 0, 0, 6, 4, 0.0f, MColorOp::AlphaBlendOp{MColorOp::BlitColor(255)});
  EXPECT_EQ(Pixels(straight), Pixels(source));

  // The float sine of pi is not 0: only pixels whose turned sample lies inside are checked.
  const MBitmap coordinates = CoordinateSource(5, 5);
  MBitmap turned = Filled(5, 5);
  turned.RotatedBlt(Rect(0, 0, 4, 4), coordinates, 0, 0, 4, 4, static_cast<float>(kPi), kCopy);
  EXPECT_EQ(At(turned, 3, 3), At(coordinates, 1, 1));
  EXPECT_EQ(At(turned, 1, 2), At(coordinates, 3, 2));
  EXPECT_EQ(At(turned, 2, 2), At(coordinates, 2, 2));

  // A quarter turn puts the top centre at the left centre.
  MBitmap quarter = Filled(5, 5);
  quarter.RotatedBlt(Rect(0, 0, 4, 4), coordinates, 0, 0, 4, 4, static_cast<float>(kPi / 2), kCopy);
  EXPECT_EQ(At(quarter, 1, 2), At(coordinates, 2, 1));
}

TEST(RotatedBlt, MagnifiedCopyMixesBetweenPixelCentres) {
  MBitmap source({3, 3});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) source.GetColors()[y * 3 + x] = x == 1 ? MColor(200, 200, 200, 255) : MColor(0, 0, 0, 255);
  MBitmap target = Filled(5, 5);
  target.RotatedBlt(Rect(0, 0, 4, 4), source, 0, 0, 2, 2, 0.0f, kCopy);
  const uint8_t grey[5] = {0, 100, 200, 99, 0}, alpha[5] = {255, 254, 255, 254, 255};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(target, x, 0), MColor(grey[x], grey[x], grey[x], alpha[x])) << x;
}

TEST(RotatedBlt, ClipKeepsThePictureAndOutsideSamplesLeavePixelsWhole) {
  MBitmap source({12, 9});
  FillVaried(source, 5);
  MBitmap whole = Filled(20, 16);
  whole.RotatedBlt(Rect(1, 2, 18, 14), source, 0, 0, 11, 8, 0.6f, MColorOp::AlphaBlendOp{MColorOp::BlitColor(255)});
  MBitmap clipped = Filled(20, 16);
  clipped.SetClipRect(Rect(10, 0, 19, 15));
  clipped.RotatedBlt(Rect(1, 2, 18, 14), source, 0, 0, 11, 8, 0.6f, MColorOp::AlphaBlendOp{MColorOp::BlitColor(255)});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) EXPECT_EQ(At(clipped, x, y), x >= 10 ? At(whole, x, y) : kBackground) << x << "," << y;
  // The turned rectangle's corners fall outside the source: those pixels keep every byte.
  const MColor marker(1, 2, 3, 4);
  MBitmap corners = Filled(20, 16, marker);
  corners.RotatedBlt(Rect(1, 2, 18, 14), source, 0, 0, 11, 8, 0.6f, kCopy);
  EXPECT_EQ(At(corners, 1, 2), marker);
  EXPECT_EQ(At(corners, 18, 14), marker);
  EXPECT_EQ(At(corners, 0, 0), marker) << "outside the destination rectangle";
  EXPECT_NE(At(corners, 9, 8), marker);
  // Copy at alpha 0: every covered pixel takes the sample's colour with alpha 0.
  MBitmap clear = Filled(20, 16, marker);
  clear.RotatedBlt(Rect(1, 2, 18, 14), source, 0, 0, 11, 8, 0.6f, MColorOp::CopyOp{MColorOp::BlitColor(0)});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) {
      if (At(corners, x, y) == marker) {
        EXPECT_EQ(At(clear, x, y), marker);
      } else {
        const MColor c = At(corners, x, y);
        EXPECT_EQ(At(clear, x, y), MColor(c.r, c.g, c.b, 0)) << x << "," << y;
      }
    }
}

// One-pixel sides, NaN angles and source rectangles reaching past the image: nothing is
// read outside the source (the sanitizers watch) and the drawing stays defined.
// Every pixel as the rule gives it one by one: the source point (cx + u cos - v sin,
// cy + u sin + v cos) tested against the source rectangle and sampled as GetItemf, at angles
// all round, scaled, clipped and cut at the source's edge, through AlphaBlend's row form.
TEST(RotatedBlt, PixelsMatchTheRuleAtEveryAngleAndClip) {
  MBitmap source({37, 29});
  uint32_t seed = 5;
  for (int i = 0; i < 37 * 29; ++i) source.GetColors()[i] = MColor::FromWord(seed = seed * 1664525u + 1013904223u);
  const MColorOp::AlphaBlendOp blend{MColorOp::BlitColor(190)};
  for (float angle : {0.0f, 0.3f, 1.0f, 1.5707964f, 2.5f, 3.1415927f, -0.7f, 4.4f, 5.9f}) {
    for (const Rect& clip : {Rect(0, 0, 299, 79), Rect(13, 7, 171, 60)}) {
      const Rect dst(-20, 3, 250, 70);
      const float x1 = -3, y1 = 2.5f, x2 = 40, y2 = 27.25f;
      MBitmap target({300, 80});
      uint32_t fill = 9;
      for (int i = 0; i < 300 * 80; ++i) target.GetColors()[i] = MColor::FromWord(fill = fill * 1664525u + 1013904223u);
      MBitmap expected(target);
      target.SetClipRect(clip);
      target.RotatedBlt(dst, source, x1, y1, x2, y2, angle, blend);
      // The rule, pixel by pixel.
      const float s = std::sin(angle), c = std::cos(angle);
      const float cx1 = 0, cy1 = y1, cx2 = 36, cy2 = y2;  // the rectangle cut to the source
      const float cx = (cx1 + cx2) * 0.5f, cy = (cy1 + cy2) * 0.5f, sw = cx2 - cx1, sh = cy2 - cy1;
      const float kx = 1.0f / float(dst.right - dst.left), ky = 1.0f / float(dst.bottom - dst.top);
      for (int py = clip.top; py <= clip.bottom; ++py)
        for (int px = clip.left; px <= clip.right; ++px) {
          if (px < dst.left || px > dst.right || py < dst.top || py > dst.bottom) continue;
          const float v = float(py - dst.top) * sh * ky + (cy1 - cy);
          const float u = float(px - dst.left) * sw * kx + (cx1 - cx);
          const float sx = cx + u * c - v * s, sy = cy + u * s + v * c;
          if (!(sx >= cx1 && sx <= cx2 && sy >= cy1 && sy <= cy2)) continue;
          blend.ProcessPixel(expected.GetColors()[py * 300 + px], source.GetItemf(sx, sy));
        }
      for (int i = 0; i < 300 * 80; ++i)
        if (target.GetColors()[i] != expected.GetColors()[i]) {
          ADD_FAILURE() << "angle " << angle << " clip " << clip.left << ": pixel " << i % 300 << ", " << i / 300;
          break;
        }
    }
  }
}

// The rotated blit's rule one pixel at a time: the rectangle cut to the source, each pixel
// of the clipped destination turned about the rectangle's centre from the unclipped corner,
// tested against the rectangle and sampled as GetItemf.
template <class Op>
void RotatedReference(MBitmap& target, const Rect& dst, const MBitmap& source, float x1, float y1, float x2, float y2,
                      float angle, Op op) {
  const float s = std::sin(angle), c = std::cos(angle);
  Rect area = dst;
  if (target.ClipRectangle(area)) return;
  const float lastX = float(source.GetWidth() - 1), lastY = float(source.GetHeight() - 1);
  x1 = x1 > 0 ? x1 : 0;
  y1 = y1 > 0 ? y1 : 0;
  x2 = x2 < lastX ? x2 : lastX;
  y2 = y2 < lastY ? y2 : lastY;
  if (!(x1 <= x2) || !(y1 <= y2)) return;
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
  const float kx = dst.right > dst.left ? 1.0f / float(static_cast<long long>(dst.right) - dst.left) : 0.0f;
  const float ky = dst.bottom > dst.top ? 1.0f / float(static_cast<long long>(dst.bottom) - dst.top) : 0.0f;
  for (int py = area.top; py <= area.bottom; ++py)
    for (int px = area.left; px <= area.right; ++px) {
      const float u = float(static_cast<long long>(px) - dst.left) * (x2 - x1) * kx + (x1 - cx);
      const float v = float(static_cast<long long>(py) - dst.top) * (y2 - y1) * ky + (y1 - cy);
      const float sx = (cx + u * c) - v * s, sy = (cy + u * s) + v * c;
      if (sx >= x1 && sx <= x2 && sy >= y1 && sy <= y2)
        op.ProcessPixel(target.GetColors()[py * target.GetWidth() + px], source.GetItemf(sx, sy));
    }
}

// Random rotated blits against the per-pixel rule, every pixel of the target compared:
// quarter turns exactly and just off them, any angle, huge angles and NaN; sources from one
// pixel up, rectangles reaching past the source or shorter than a pixel, one-pixel and
// mirrored-size destinations, destinations partly or wholly outside the target and the clip,
// far and huge coordinates, and operations with and without a row form.
TEST(RotatedBlt, MatchesThePerPixelRuleInRandomCases) {
  blit_cases::Picks picks(2027);
  auto pick = [&](int low, int high) { return picks.Int(low, high); };
  auto uniform = [&](float low, float high) { return picks.Real(low, high); };
  int drawn = 0;
  for (int c = 0; c < 1000; ++c) {
    const int sourceWidth = pick(0, 9) == 0 ? pick(1, 2) : pick(3, 60), sourceHeight = pick(0, 9) == 0 ? pick(1, 2) : pick(3, 60);
    MBitmap source({sourceWidth, sourceHeight});
    FillVaried(source, c + 3);
    MBitmap target({pick(1, 70), pick(1, 50)}), expected;
    FillVaried(target, c + 1000);
    picks.MaybeClip(target);
    int left, top, right, bottom;
    picks.Destination(target.GetWidth(), target.GetHeight(), left, top, right, bottom);
    if (pick(0, 9) == 0) right = left;
    if (pick(0, 9) == 0) bottom = top;
    auto position = [&](int side) { return picks.Position(side, 2); };
    float x1 = position(sourceWidth), x2 = position(sourceWidth), y1 = position(sourceHeight), y2 = position(sourceHeight);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (pick(0, 7) == 0) x2 = x1 + uniform(0, 0.9f);
    if (pick(0, 7) == 0) y2 = y1 + uniform(0, 0.9f);
    const float quarter = static_cast<float>(kPi / 2);
    float angle = uniform(-7, 7);
    switch (pick(0, 5)) {
      case 0: angle = quarter * static_cast<float>(pick(-4, 4)); break;
      case 1: angle = quarter * static_cast<float>(pick(-4, 4)) + uniform(-1e-5f, 1e-5f); break;
      case 2: angle = pick(0, 4) == 0 ? std::numeric_limits<float>::quiet_NaN() : uniform(-1e6f, 1e6f); break;
      default: break;
    }
    const MColorOp::Enum mode = picks.Mode();
    const MColor colour = picks.CallColour();
    const std::vector<MColor> before = Pixels(target);
    expected = target;
    expected.SetClipRect(target.GetClipRect());
    MColorOp::Dispatch(mode, colour, [&](auto op) {
      target.RotatedBlt(Rect(left, top, right, bottom), source, x1, y1, x2, y2, angle, op);
      RotatedReference(expected, Rect(left, top, right, bottom), source, x1, y1, x2, y2, angle, op);
    });
    for (int i = 0; i < target.GetWidth() * target.GetHeight(); ++i)
      if (target.GetColors()[i] != expected.GetColors()[i]) {
        ADD_FAILURE() << "case " << c << " (" << MColorOp::Names[mode] << ", source " << sourceWidth << " x " << sourceHeight
                      << ", dst " << left << "," << top << " .. " << right << "," << bottom << ", rectangle " << x1 << ","
                      << y1 << " .. " << x2 << "," << y2 << ", angle " << angle << "): pixel " << i % target.GetWidth()
                      << ", " << i / target.GetWidth();
        break;
      }
    drawn += Pixels(expected) != before;
  }
  EXPECT_GT(drawn, 200) << "a good part of the cases draws";
}

TEST(RotatedBlt, DegenerateCallsStayInsideTheSource) {
  const MBitmap source = CoordinateSource(6, 4);
  MBitmap column = Filled(8, 8);
  column.RotatedBlt(Rect(3, 0, 3, 7), source, 0, 0, 5, 3, 0.0f, kCopy);
  // The first source column; the last row's sample may round just past the border.
  EXPECT_GE(Painted(column).size(), 7u);
  for (auto [x, y] : Painted(column)) {
    EXPECT_EQ(x, 3);
    EXPECT_EQ(At(column, x, y).r, 0) << y;
  }

  MBitmap row = Filled(8, 8);
  row.RotatedBlt(Rect(0, 5, 7, 5), source, 0, 0, 5, 3, 0.0f, kCopy);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(At(row, x, 5).g, 0) << x;

  MBitmap nan = Filled(8, 8);
  nan.RotatedBlt(Rect(0, 0, 7, 7), source, 0, 0, 5, 3, std::numeric_limits<float>::quiet_NaN(), kCopy);
  EXPECT_TRUE(Painted(nan).empty());

  MBitmap reaching = Filled(8, 8);
  reaching.RotatedBlt(Rect(0, 0, 7, 7), source, -3, -2, 40, 30, 0.3f, kCopy);
  for (auto [x, y] : Painted(reaching)) {
    EXPECT_LT(At(reaching, x, y).r, 6);
    EXPECT_LT(At(reaching, x, y).g, 4);
  }
  MBitmap outside = Filled(8, 8);
  outside.RotatedBlt(Rect(0, 0, 7, 7), source, 7, 0, 9, 3, 0.0f, kCopy);
  EXPECT_TRUE(Painted(outside).empty());
}

// ---- Arc blit ----------------------------------------------------------------------------

TEST(StretchBltArc, SectorsAreMeasuredClockwiseFromStraightDown) {
  const MBitmap source = CoordinateSource(10, 10);
  struct Case {
    const char* name;
    int side;
    double a1, a2;
    std::vector<std::pair<int, int>> painted;
  };
  const Case cases[] = {
      {"top-left quarter", 10, kPi / 2, kPi, Block(0, 0, 4, 4)},
      {"bottom-right quarter", 10, 3 * kPi / 2, 2 * kPi, Block(5, 5, 9, 9)},
      {"angles in either order", 10, kPi, kPi / 2, Block(0, 0, 4, 4)},
      {"straight up only", 9, kPi, kPi, Block(4, 0, 4, 3)},
      {"the whole circle", 10, 0, 2 * kPi, Block(0, 0, 9, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MBitmap target = Filled(c.side, c.side);
    target.StretchBltArc(Rect(0, 0, c.side - 1, c.side - 1), source, 0, 0, float(c.side - 1), float(c.side - 1), c.a1,
                         c.a2, kCopy);
    EXPECT_EQ(Painted(target), c.painted);
    for (auto [x, y] : c.painted) EXPECT_EQ(At(target, x, y), At(source, x, y)) << x << "," << y;
  }
  // The centre pixel of an odd rectangle counts as 3 pi / 2.
  MBitmap centre = Filled(9, 9);
  centre.StretchBltArc(Rect(0, 0, 8, 8), source, 0, 0, 8, 8, 3 * kPi / 2 - 0.01, 3 * kPi / 2 + 0.01, kCopy);
  EXPECT_EQ(Painted(centre), (std::vector<std::pair<int, int>>{{4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}}));
}

TEST(StretchBltArc, ClipMovesNeitherTheSectorNorThePicture) {
  MBitmap source({16, 16});
  FillVaried(source, 9);
  MBitmap whole = Filled(24, 20);
  whole.StretchBltArc(Rect(2, 1, 21, 18), source, 1, 2, 14, 15, 0.4, 4.0, kCopy);
  MBitmap clipped = Filled(24, 20);
  clipped.SetClipRect(Rect(9, 4, 23, 12));
  clipped.StretchBltArc(Rect(2, 1, 21, 18), source, 1, 2, 14, 15, 0.4, 4.0, kCopy);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool inside = x >= 9 && y >= 4 && y <= 12;
      EXPECT_EQ(At(clipped, x, y), inside ? At(whole, x, y) : kBackground) << x << "," << y;
    }
}

TEST(StretchBltArc, EdgesOfTheSourceCutTheDestination) {
  const MBitmap source = CoordinateSource(5, 4);
  const double all = 2 * kPi;
  // A one-column destination samples the first source column after the cut.
  MBitmap column = Filled(10, 4);
  column.StretchBltArc(Rect(2, 0, 2, 3), source, 3, 0, 4, 3, 0, all, kCopy);
  EXPECT_EQ(Painted(column), Block(2, 0, 2, 3));
  for (int y = 0; y < 4; ++y) EXPECT_EQ(At(column, 2, y), At(source, 3, y));
  // A start left of the image moves the first column on to where the image begins.
  MBitmap left = Filled(10, 4);
  left.StretchBltArc(Rect(0, 0, 7, 3), source, -3, 0, 4, 3, 0, all, kCopy);
  EXPECT_EQ(Painted(left), Block(3, 0, 7, 3));
  for (int x = 3; x <= 7; ++x) EXPECT_EQ(At(left, x, 1), At(source, x - 3, 1));
  // A rectangle reaching past the right edge cuts the destination where the source ends.
  MBitmap right = Filled(10, 4);
  right.StretchBltArc(Rect(0, 0, 9, 3), source, 0, 0, 9, 3, 0, all, kCopy);
  EXPECT_EQ(Painted(right), Block(0, 0, 4, 3));
  // One column wholly past the source, and one starting left of it: the reads stay inside.
  MBitmap past = Filled(10, 4);
  past.StretchBltArc(Rect(1, 0, 1, 3), source, 7, 0, 9, 3, 0, all, kCopy);
  for (auto [x, y] : Painted(past)) EXPECT_EQ(At(past, x, y), At(source, 4, y));
  MBitmap before = Filled(10, 4);
  before.StretchBltArc(Rect(1, 0, 1, 3), source, -2, -1, 9, 3, 0, all, kCopy);
  for (auto [x, y] : Painted(before)) EXPECT_EQ(At(before, x, y).r, 0);
  MBitmap below = Filled(10, 4);
  below.StretchBltArc(Rect(0, 1, 9, 1), source, 0, 6, 4, 6, 0, all, kCopy);
  for (auto [x, y] : Painted(below)) EXPECT_EQ(At(below, x, y).g, 3);
}

// ---- The drawer's operations -------------------------------------------------------------

TEST(DrawerScaledBlits, StretchBltSamplesBilinearlyAndStretchBltFRoundsToEven) {
  MBitmap source({2, 2});
  for (int y = 0; y < 2; ++y) {
    source.GetColors()[y * 2] = MColor(0, 0, 0, 255);
    source.GetColors()[y * 2 + 1] = MColor(255, 255, 255, 255);
  }
  MBitmap target = Filled(4, 1);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  drawer.StretchBlt(Rect(0, 0, 3, 0), source, Rect(0, 0, 1, 1), 255, MColorOp::Copy);
  const uint8_t grey[4] = {0, 84, 169, 255}, alpha[4] = {255, 254, 254, 255};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(At(target, x, 0), MColor(grey[x], grey[x], grey[x], alpha[x])) << x;

  MBitmap spread = Filled(6, 3);
  drawer.SetTarget(&spread);
  drawer.StretchBlt(Rect(0, 0, 5, 2), source, Rect(1, 0, 1, 0), 255, MColorOp::Copy);
  for (const MColor& c : Pixels(spread)) EXPECT_EQ(c, MColor(255, 255, 255, 255));

  struct Recorder : MDrawerToMBitmap {
    std::vector<Rect> calls;
    void StretchBlt(Rect dst, MBitmap&, Rect, unsigned char, MColorOp::Enum) override { calls.push_back(dst); }
  } recorder;
  recorder.StretchBltF(MRectT<double>(2.5, 0.5, 5.5, 3.5), source, Rect(0, 0, 1, 1), 255, MColorOp::Copy);
  recorder.StretchBltF(MRectT<double>(std::nan(""), 0, 1, 1), source, Rect(0, 0, 1, 1), 255, MColorOp::Copy);
  recorder.StretchBltF(MRectT<double>(0, 0, 1e12, 1), source, Rect(0, 0, 1, 1), 255, MColorOp::Copy);
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0], Rect(2, 0, 6, 4));
}

// Each of the five operations with every mode value: nothing outside 1..26 or from a
// source without pixels, and for 1..26 exactly what the mode's template instance draws.
TEST(DrawerScaledBlits, EveryModeReachesItsOwnInstance) {
  MBitmap source({9, 7});
  FillVaried(source, 21);
  MBitmap start({16, 12});
  FillVaried(start, 22);
  using Family = void (*)(MDrawerToMBitmap&, MBitmap&, MColorOp::Enum);
  struct Operation {
    const char* name;
    Family viaDrawer;
    // The same call straight on the template with the given mode's functor.
    bool (*direct)(MBitmap& target, const MBitmap& source, MColorOp::Enum mode);
  };
  static const Rect sDst(1, 1, 14, 10), sSrc(1, 1, 7, 5);
  const Operation operations[] = {
      {"StretchBlt", [](MDrawerToMBitmap& d, MBitmap& s, MColorOp::Enum m) { d.StretchBlt(sDst, s, sSrc, 180, m); },
       [](MBitmap& t, const MBitmap& s, MColorOp::Enum m) {
         return MColorOp::Dispatch(m, MColorOp::BlitColor(180),
                                   [&](auto f) { t.StretchBlt(sDst, s, 1.0f, 1.0f, 7.0f, 5.0f, f, 1); });
       }},
      {"StretchBltH", [](MDrawerToMBitmap& d, MBitmap& s, MColorOp::Enum m) { d.StretchBltH(sDst, s, sSrc, 180, m); },
       [](MBitmap& t, const MBitmap& s, MColorOp::Enum m) {
         return MColorOp::Dispatch(m, MColorOp::BlitColor(180),
                                   [&](auto f) { t.StretchBltH(sDst, s, 1.0f, 1, 7.0f, 5, f); });
       }},
      {"StretchBltV", [](MDrawerToMBitmap& d, MBitmap& s, MColorOp::Enum m) { d.StretchBltV(sDst, s, sSrc, 180, m); },
       [](MBitmap& t, const MBitmap& s, MColorOp::Enum m) {
         return MColorOp::Dispatch(m, MColorOp::BlitColor(180),
                                   [&](auto f) { t.StretchBltV(sDst, s, 1, 1.0f, 7, 5.0f, f); });
       }},
      {"RotatedBlt", [](MDrawerToMBitmap& d, MBitmap& s, MColorOp::Enum m) { d.RotatedBlt(sDst, s, sSrc, 0.4f, 180, m); },
       [](MBitmap& t, const MBitmap& s, MColorOp::Enum m) {
         return MColorOp::Dispatch(m, MColorOp::BlitColor(180),
                                   [&](auto f) { t.RotatedBlt(sDst, s, 1.0f, 1.0f, 7.0f, 5.0f, 0.4f, f); });
       }},
      {"StretchBltArc",
       [](MDrawerToMBitmap& d, MBitmap& s, MColorOp::Enum m) { d.StretchBltArc(sDst, s, sSrc, 4.0, 0.5, 180, m); },
       [](MBitmap& t, const MBitmap& s, MColorOp::Enum m) {
         return MColorOp::Dispatch(m, MColorOp::BlitColor(180),
                                   [&](auto f) { t.StretchBltArc(sDst, s, 1.0f, 1.0f, 7.0f, 5.0f, 4.0, 0.5, f); });
       }},
  };
  MBitmap empty;
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    MDrawerToMBitmap drawer;
    for (int mode : {0, -1, 27, 1000}) {
      MBitmap target = start;
      drawer.SetTarget(&target);
      operation.viaDrawer(drawer, source, static_cast<MColorOp::Enum>(mode));
      EXPECT_EQ(Pixels(target), Pixels(start)) << "mode " << mode;
    }
    std::vector<MColor> previous;
    for (int mode = 1; mode <= 26; ++mode) {
      MBitmap target = start, expected = start, fromEmpty = start;
      drawer.SetTarget(&target);
      operation.viaDrawer(drawer, source, static_cast<MColorOp::Enum>(mode));
      ASSERT_TRUE(operation.direct(expected, source, static_cast<MColorOp::Enum>(mode)));
      EXPECT_EQ(Pixels(target), Pixels(expected)) << "mode " << mode;
      EXPECT_NE(Pixels(target), Pixels(start)) << "mode " << mode << " drew nothing";
      drawer.SetTarget(&fromEmpty);
      operation.viaDrawer(drawer, empty, static_cast<MColorOp::Enum>(mode));
      EXPECT_EQ(Pixels(fromEmpty), Pixels(start)) << "mode " << mode << " from an empty source";
    }
  }
}

}  // namespace
