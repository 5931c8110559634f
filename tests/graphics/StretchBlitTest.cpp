// The stretched blit and the one-axis stretched blits: which source pixel each target pixel
// samples (sources whose pixels encode their own coordinates), clipping, ranges that reach
// outside the source, and the colour operations' source-pixel rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MBitmapStretchBlt.h"
#include "graphics/raster/MColorOp.h"
#include "RandomBlitCases.h"

namespace {

using Rect = MRectT<int>;

const MColor kBackground(250, 250, 250, 255);
const MColorOp::CopyOp kCopy{MColorOp::BlitColor(255)};

MColor Source(int x, int y) { return MColor(uint8_t(x), uint8_t(y), 7, 255); }

// Source pixel (x, y) is Source(x, y): a painted target pixel names its source.
MBitmap CoordinateSource(int width, int height) {
  MBitmap source({width, height});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) source.GetColors()[y * width + x] = Source(x, y);
  return source;
}

MBitmap Target(int width, int height) {
  MBitmap target({width, height});
  target.Fill(kBackground);
  return target;
}

MColor At(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.GetWidth() + x]; }

std::vector<MColor> Pixels(const MBitmap& bitmap) {
  return std::vector<MColor>(bitmap.GetColors(), bitmap.GetColors() + bitmap.GetWidth() * bitmap.GetHeight());
}

MBitmap Transposed(const MBitmap& bitmap) {
  MBitmap result({bitmap.GetHeight(), bitmap.GetWidth()});
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) result.GetColors()[x * bitmap.GetHeight() + y] = At(bitmap, x, y);
  return result;
}

// Varied colours with varied alpha, zero included.
void FillVaried(MBitmap& bitmap, uint32_t seed) {
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    bitmap.GetColors()[i] = MColor::FromWord(seed);
  }
}

// The source column painted into each target column of row y (-1 where untouched).
std::vector<int> Columns(const MBitmap& target, int y) {
  std::vector<int> columns;
  for (int x = 0; x < target.GetWidth(); ++x) {
    const MColor c = At(target, x, y);
    columns.push_back(c == kBackground ? -1 : c.r);
  }
  return columns;
}

// ---- Stretched blit ----------------------------------------------------------------------

TEST(StretchBlt, SameLengthRangesGiveTheSourceExactlyNearestAndBilinear) {
  const MBitmap source = CoordinateSource(6, 5);
  for (int mode : {0, 1}) {
    MBitmap target = Target(6, 5);
    target.StretchBlt(Rect(0, 0, 5, 4), source, 0, 0, 5, 4, kCopy, mode);
    EXPECT_EQ(Pixels(target), Pixels(source)) << "interpolation " << mode;
  }
}

TEST(StretchBlt, OneColumnDestinationSamplesTheRangeStart) {
  const MBitmap source = CoordinateSource(6, 5);
  for (int mode : {0, 1, 2}) {
    MBitmap target = Target(4, 5);
    target.StretchBlt(Rect(2, 0, 2, 4), source, 3, 0, 5, 4, kCopy, mode);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(At(target, 2, y), Source(3, y)) << "interpolation " << mode << " row " << y;
    EXPECT_EQ(Columns(target, 0), (std::vector<int>{-1, -1, 3, -1}));
  }
}

TEST(StretchBlt, SourceOnePixelWideOrHighIsSampledNearest) {
  // Positions 0, 0.5, ..., 3 round halves to even: rows 0, 0, 1, 2, 2, 2, 3.
  const std::vector<int> expected{0, 0, 1, 2, 2, 2, 3};
  const MBitmap column = CoordinateSource(1, 4);
  MBitmap target = Target(1, 7);
  target.StretchBlt(Rect(0, 0, 0, 6), column, 0, 0, 0, 3, kCopy, 1);
  for (int y = 0; y < 7; ++y) EXPECT_EQ(At(target, 0, y), Source(0, expected[y])) << y;
  const MBitmap row = CoordinateSource(4, 1);
  target = Target(7, 1);
  target.StretchBlt(Rect(0, 0, 6, 0), row, 0, 0, 3, 0, kCopy, 2);
  EXPECT_EQ(Columns(target, 0), expected);
}

TEST(StretchBlt, NearestStepsAndClipping) {
  const MBitmap source = CoordinateSource(10, 3);
  MBitmap target = Target(4, 1);
  target.StretchBlt(Rect(0, 0, 3, 0), source, 0, 0, 6, 0, kCopy, 0);
  EXPECT_EQ(Columns(target, 0), (std::vector<int>{0, 2, 4, 6}));
  // Eight columns from 0..3: 0, 0.43, 0.86, 1.29, 1.71, 2.14, 2.57, 3.
  target = Target(8, 1);
  target.StretchBlt(Rect(0, 0, 7, 0), source, 0, 0, 3, 0, kCopy, 0);
  EXPECT_EQ(Columns(target, 0), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  // Halving from 0.5: 0.5, 2.5, 4.5 round to even.
  target = Target(3, 1);
  target.StretchBlt(Rect(0, 0, 2, 0), source, 0.5f, 0, 4.5f, 0, kCopy, 0);
  EXPECT_EQ(Columns(target, 0), (std::vector<int>{0, 2, 4}));
  // -2.5 with step 1: columns 0 and 1 stay, column 2 samples source column 0 and the
  // rest follow from there.
  target = Target(10, 1);
  target.StretchBlt(Rect(0, 0, 9, 0), source, -2.5f, 0, 6.5f, 0, kCopy, 0);
  EXPECT_EQ(Columns(target, 0), (std::vector<int>{-1, -1, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(StretchBlt, ClippedBlitShowsTheUnclippedPixels) {
  MBitmap source({9, 7});
  FillVaried(source, 3);
  for (int mode : {0, 1, 2}) {
    MBitmap whole = Target(20, 16), clipped = Target(20, 16);
    whole.StretchBlt(Rect(1, 2, 18, 14), source, 0.25f, 0.5f, 8, 6, kCopy, mode);
    clipped.SetClipRect(Rect(5, 6, 15, 12));
    clipped.StretchBlt(Rect(1, 2, 18, 14), source, 0.25f, 0.5f, 8, 6, kCopy, mode);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool inside = x >= 5 && x <= 15 && y >= 6 && y <= 12;
        EXPECT_EQ(At(clipped, x, y), inside ? At(whole, x, y) : kBackground) << mode << " " << x << "," << y;
      }
  }
}

// Every drawn pixel equals the sampler's colour at the position ClipStretch gives it:
// wide targets (several bands of columns), enlarged and reduced rows (row parts reused or
// skipped), sources two and three pixels high (edge rows repeated), fractional ranges and
// clips.
TEST(StretchBlt, EveryPixelIsTheSamplersColourAtItsPosition) {
  struct Case {
    const char* name;
    int sourceWidth, sourceHeight;
    Rect dst, clip;
    float x1, y1, x2, y2;
  };
  const Rect open(0, 0, 1000, 1000);
  const Case cases[] = {
      {"enlarged, three bands wide", 40, 30, Rect(0, 0, 299, 71), open, 0, 0, 39, 29},
      {"reduced rows and columns", 97, 83, Rect(2, 1, 30, 20), open, 0.5f, 0.25f, 96, 82.5f},
      {"two rows high", 9, 2, Rect(0, 0, 140, 9), open, 0, 0, 8, 1},
      {"three rows high, fractional", 5, 3, Rect(0, 0, 20, 15), open, 0.3f, 0.7f, 3.9f, 1.6f},
      {"clipped across a band edge", 50, 40, Rect(-10, -5, 280, 60), Rect(100, 3, 200, 50), 1.5f, 2, 48, 37.25f},
      {"flat rows then steps", 64, 64, Rect(0, 0, 130, 200), open, 10, 20, 11, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MBitmap source({c.sourceWidth, c.sourceHeight});
    FillVaried(source, 11);
    for (int mode : {0, 1, 2}) {
      MBitmap target = Target(300, 210);
      target.SetClipRect(c.clip);
      MBaseBitmap::StretchRange range;
      ASSERT_FALSE(target.ClipStretch(c.dst, source.GetSize(), c.x1, c.y1, c.x2, c.y2, range));
      target.StretchBlt(c.dst, source, c.x1, c.y1, c.x2, c.y2, kCopy, mode);
      int mismatches = 0;
      for (int y = range.top; y <= range.bottom; ++y)
        for (int x = range.left; x <= range.right; ++x) {
          const float u = static_cast<float>(x - range.left) * range.stepX + range.u0;
          const float v = static_cast<float>(y - range.top) * range.stepY + range.v0;
          const MColor expected = mode == 0   ? At(source, MBaseBitmap::NearestIndex(u, c.sourceWidth),
                                                   MBaseBitmap::NearestIndex(v, c.sourceHeight))
                                  : mode == 1 ? source.GetItemf(u, v)
                                              : source.GetItemfCubic(u, v);
          if (At(target, x, y) != expected && ++mismatches < 5)
            ADD_FAILURE() << "mode " << mode << " at " << x << "," << y;
        }
      EXPECT_EQ(mismatches, 0) << "mode " << mode;
    }
  }
}

// The one-axis blits equal the bilinear sampler at whole rows (columns), the last one
// included, across several bands.
TEST(StretchBltHV, LinearSamplesAreTheSamplersColour) {
  MBitmap source({37, 6});
  FillVaried(source, 5);
  MBitmap target = Target(300, 6);
  target.StretchBltH(Rect(0, 0, 299, 5), source, 0.5f, 0, 36, 5, kCopy);
  const MBaseBitmap::StretchSpan span = MBaseBitmap::ClipStretchSpan(0, 299, 0, 299, 0.5f, 36, 37);
  ASSERT_EQ(span.first, 0);
  ASSERT_EQ(span.last, 299);
  int mismatches = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 300; ++x)
      if (At(target, x, y) != source.GetItemf(static_cast<float>(x) * span.step + span.start, static_cast<float>(y)))
        ++mismatches;
  EXPECT_EQ(mismatches, 0);
  MBitmap column = Target(6, 300);
  column.StretchBltV(Rect(0, 0, 5, 299), Transposed(source), 0, 0.5f, 5, 36, kCopy);
  EXPECT_EQ(Pixels(column), Pixels(Transposed(target)));
}

// The rule the bilinear stretch keeps, one pixel at a time: ClipStretch's range, each pixel
// the operation on GetItemf at its position (the nearest pixel on a source under 2 x 2).
template <class Op>
void BilinearStretchReference(MBitmap& target, const Rect& dst, const MBitmap& source, float x1, float y1, float x2,
                              float y2, Op op) {
  MBaseBitmap::StretchRange range;
  if (target.ClipStretch(dst, source.GetSize(), x1, y1, x2, y2, range)) return;
  const bool nearest = source.GetWidth() < 2 || source.GetHeight() < 2;
  for (int y = range.top; y <= range.bottom; ++y)
    for (int x = range.left; x <= range.right; ++x) {
      const float u = static_cast<float>(x - range.left) * range.stepX + range.u0;
      const float v = static_cast<float>(y - range.top) * range.stepY + range.v0;
      const MColor sample = nearest ? At(source, MBaseBitmap::NearestIndex(u, source.GetWidth()),
                                         MBaseBitmap::NearestIndex(v, source.GetHeight()))
                                    : source.GetItemf(u, v);
      op.ProcessPixel(target.GetColors()[y * target.GetWidth() + x], sample);
    }
}

// Random bilinear stretches against the per-pixel rule, every pixel of the target compared:
// shrinks by one to three source rows a destination row and enlargements, sources from one
// pixel to wider than the target, ranges shorter than a pixel, reaching past the source or
// starting off it, destinations partly or wholly outside the target and the clip, far and
// huge coordinates, and operations with and without a row form.
TEST(StretchBlt, BilinearMatchesThePerPixelRuleInRandomCases) {
  blit_cases::Picks picks(2026);
  auto pick = [&](int low, int high) { return picks.Int(low, high); };
  auto uniform = [&](float low, float high) { return picks.Real(low, high); };
  int drawn = 0;
  for (int c = 0; c < 1000; ++c) {
    const int sourceWidth = pick(0, 9) == 0 ? 1 : pick(2, 130), sourceHeight = pick(0, 9) == 0 ? 1 : pick(2, 130);
    MBitmap source({sourceWidth, sourceHeight});
    FillVaried(source, c + 3);
    MBitmap target({pick(1, 70), pick(1, 50)}), expected;
    FillVaried(target, c + 1000);
    picks.MaybeClip(target);
    int left, top, right, bottom;
    picks.Destination(target.GetWidth(), target.GetHeight(), left, top, right, bottom);
    auto position = [&](int side) { return picks.Position(side, 1); };
    float x1 = position(sourceWidth), x2 = position(sourceWidth), y1 = position(sourceHeight), y2 = position(sourceHeight);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (pick(0, 7) == 0) x2 = x1 + uniform(0, 0.9f);
    if (pick(0, 7) == 0) y2 = y1 + uniform(0, 0.9f);
    const MColorOp::Enum mode = picks.Mode();
    const MColor colour = picks.CallColour();
    const std::vector<MColor> before = Pixels(target);
    expected = target;
    expected.SetClipRect(target.GetClipRect());
    MColorOp::Dispatch(mode, colour, [&](auto op) {
      target.StretchBlt(Rect(left, top, right, bottom), source, x1, y1, x2, y2, op, 1);
      BilinearStretchReference(expected, Rect(left, top, right, bottom), source, x1, y1, x2, y2, op);
    });
    for (int i = 0; i < target.GetWidth() * target.GetHeight(); ++i)
      if (target.GetColors()[i] != expected.GetColors()[i]) {
        ADD_FAILURE() << "case " << c << " (" << MColorOp::Names[mode] << ", source " << sourceWidth << " x " << sourceHeight
                      << ", dst " << left << "," << top << " .. " << right << "," << bottom << ", range " << x1 << "," << y1
                      << " .. " << x2 << "," << y2 << "): pixel " << i % target.GetWidth() << ", " << i / target.GetWidth();
        break;
      }
    drawn += Pixels(expected) != before;
  }
  EXPECT_GT(drawn, 200) << "a good part of the cases draws";
}

// The rules the nearest stretch and the one-axis stretches keep, one pixel at a time (the
// former per-pixel loops): StretchBlt's nearest pixel at each position of ClipStretch's range;
// StretchBltH's columns from ClipStretchSpan, sampled nearest on a source under 2 x 2 and by
// GetItemf at the whole row otherwise, rows y1..y2 cut to the source and repeated downwards
// from dst's top (StretchBltV the transpose).
template <class Op>
void NearestOrBandReference(int routine, MBitmap& target, const Rect& dst, const MBitmap& source, float p1, int q1,
                            float p2, int q2, Op op) {
  const int width = source.GetWidth(), height = source.GetHeight();
  const bool nearest = width < 2 || height < 2;
  auto sample = [&](float u, float v) {
    return nearest ? At(source, MBaseBitmap::NearestIndex(u, width), MBaseBitmap::NearestIndex(v, height))
                   : source.GetItemf(u, v);
  };
  auto pixel = [&](int x, int y) -> MColor& { return target.GetColors()[y * target.GetWidth() + x]; };
  const Rect clip = target.GetClipRect();
  if (routine == 0) {
    MBaseBitmap::StretchRange range;
    if (target.ClipStretch(dst, source.GetSize(), p1, static_cast<float>(q1), p2, static_cast<float>(q2), range)) return;
    for (int y = range.top; y <= range.bottom; ++y)
      for (int x = range.left; x <= range.right; ++x) {
        const float u = static_cast<float>(x - range.left) * range.stepX + range.u0;
        const float v = static_cast<float>(y - range.top) * range.stepY + range.v0;
        op.ProcessPixel(pixel(x, y), At(source, MBaseBitmap::NearestIndex(u, width), MBaseBitmap::NearestIndex(v, height)));
      }
    return;
  }
  const bool vertical = routine == 2;
  if (dst.right < dst.left || dst.bottom < dst.top || !(p1 <= p2) || q1 > q2) return;
  const MBaseBitmap::StretchSpan span =
      vertical ? MBaseBitmap::ClipStretchSpan(dst.top, dst.bottom, clip.top, clip.bottom, p1, p2, height)
               : MBaseBitmap::ClipStretchSpan(dst.left, dst.right, clip.left, clip.right, p1, p2, width);
  const long long first = q1 > 0 ? q1 : 0;
  const long long period = (q2 < (vertical ? width : height) - 1 ? q2 : (vertical ? width : height) - 1) - first + 1;
  if (period <= 0) return;
  const int from = vertical ? std::max(dst.left, clip.left) : std::max(dst.top, clip.top);
  const int to = vertical ? std::min(dst.right, clip.right) : std::min(dst.bottom, clip.bottom);
  for (int i = span.first; i <= span.last; ++i)
    for (int j = from; j <= to; ++j) {
      const float position = static_cast<float>(i - span.first) * span.step + span.start;
      const float repeated = static_cast<float>(first + (static_cast<long long>(j) - (vertical ? dst.left : dst.top)) % period);
      if (vertical) op.ProcessPixel(pixel(j, i), sample(repeated, position));
      else op.ProcessPixel(pixel(i, j), sample(position, repeated));
    }
}

// Random nearest stretches and one-axis stretches (routine 0 StretchBlt nearest, 1
// StretchBltH, 2 StretchBltV) against the per-pixel rules, every pixel of the target
// compared: one-pixel sources and targets, enlargements and shrinks, ranges shorter than a
// pixel, reaching past the source or starting off it, rows repeated from a short range,
// destinations partly or wholly outside the target and the clip, far coordinates, rows wider
// than the blits take at once, and operations with and without a row form.
TEST(StretchBlt, NearestAndBandsMatchThePerPixelRulesInRandomCases) {
  blit_cases::Picks picks(2027);
  auto pick = [&](int low, int high) { return picks.Int(low, high); };
  auto uniform = [&](float low, float high) { return picks.Real(low, high); };
  int drawn = 0;
  for (int c = 0; c < 1500; ++c) {
    const int routine = pick(0, 2);
    auto side = [&] { return pick(0, 7) == 0 ? 1 : pick(0, 3) == 0 ? pick(2, 5) : pick(2, 130); };
    const int sourceWidth = side(), sourceHeight = side();
    MBitmap source({sourceWidth, sourceHeight});
    FillVaried(source, c + 5);
    const bool wide = pick(0, 24) == 0;
    const int targetWidth = pick(0, 9) == 0 ? 1 : wide && routine != 2 ? pick(1000, 2200) : pick(1, 70);
    const int targetHeight = pick(0, 9) == 0 ? 1 : wide && routine == 2 ? pick(1000, 2200) : pick(1, wide ? 6 : 50);
    MBitmap target({targetWidth, targetHeight}), expected;
    FillVaried(target, c + 2000);
    picks.MaybeClip(target);
    int left, top, right, bottom;
    picks.Destination(targetWidth, targetHeight, left, top, right, bottom);
    if (pick(0, 9) == 0) right = left;
    if (pick(0, 9) == 0) bottom = top;
    // The stretched axis's positions, and the other's: whole positions for the repeated axis.
    const int stretched = routine == 2 ? sourceHeight : sourceWidth, repeated = routine == 2 ? sourceWidth : sourceHeight;
    auto position = [&](int length) { return picks.Position(length, 2); };
    float p1 = position(stretched), p2 = position(stretched);
    if (p1 > p2) std::swap(p1, p2);
    if (pick(0, 7) == 0) p2 = p1 + uniform(0, 0.9f);
    int q1 = pick(-3, repeated + 2), q2 = pick(-3, repeated + 2);
    if (q1 > q2) std::swap(q1, q2);
    if (routine == 0 && pick(0, 1)) {
      // StretchBlt takes fractional rows too.
      q1 = static_cast<int>(std::floor(position(repeated)));
      q2 = q1 + pick(0, 2 * repeated);
    }
    const MColorOp::Enum mode = picks.Mode();
    const MColor colour = picks.CallColour();
    const std::vector<MColor> before = Pixels(target);
    expected = target;
    expected.SetClipRect(target.GetClipRect());
    const Rect dst(left, top, right, bottom);
    MColorOp::Dispatch(mode, colour, [&](auto op) {
      if (routine == 0) target.StretchBlt(dst, source, p1, static_cast<float>(q1), p2, static_cast<float>(q2), op, 0);
      else if (routine == 1) target.StretchBltH(dst, source, p1, q1, p2, q2, op);
      else target.StretchBltV(dst, source, q1, p1, q2, p2, op);
      NearestOrBandReference(routine, expected, dst, source, p1, q1, p2, q2, op);
    });
    for (int i = 0; i < targetWidth * targetHeight; ++i)
      if (target.GetColors()[i] != expected.GetColors()[i]) {
        ADD_FAILURE() << "case " << c << " (routine " << routine << ", " << MColorOp::Names[mode] << ", source "
                      << sourceWidth << " x " << sourceHeight << ", dst " << left << "," << top << " .. " << right << ","
                      << bottom << ", range " << p1 << " .. " << p2 << ", " << q1 << " .. " << q2 << "): pixel "
                      << i % targetWidth << ", " << i / targetWidth;
        break;
      }
    drawn += Pixels(expected) != before;
  }
  EXPECT_GT(drawn, 400) << "a good part of the cases draws";
}

// Ranges that halve along the row: steps of exactly two source pixels, or a little over,
// where runs of every other pixel meet one-pixel jumps, and the ends and clips cut them
// anywhere. The nearest rows gather such runs a vector at a time.
TEST(StretchBlt, HalvingRangesMatchThePerPixelRulesInRandomCases) {
  blit_cases::Picks picks(3031);
  for (int c = 0; c < 400; ++c) {
    const int routine = picks.Int(0, 1);
    const int sourceWidth = picks.Int(2, 600), sourceHeight = picks.Int(2, 20);
    MBitmap source({sourceWidth, sourceHeight});
    FillVaried(source, c + 11);
    const int targetWidth = picks.Int(0, 5) == 0 ? picks.Int(1000, 1300) : picks.Int(1, 70);
    const int targetHeight = picks.Int(1, 8);
    MBitmap target({targetWidth, targetHeight}), expected;
    FillVaried(target, c + 3000);
    picks.MaybeClip(target);
    const int left = picks.Int(-20, targetWidth / 2), right = picks.Int(left, targetWidth + 20);
    const int top = picks.Int(-2, targetHeight / 2), bottom = picks.Int(top, targetHeight + 2);
    const float step = picks.Int(0, 1) ? 2.0f : picks.Real(2.0f, 2.05f);
    const float p1 = static_cast<float>(picks.Int(0, 5)) + (picks.Int(0, 1) ? 0.0f : picks.Real(0.0f, 1.0f));
    const float p2 = p1 + static_cast<float>(right - left) * step;
    const int q1 = picks.Int(0, sourceHeight - 1), q2 = picks.Int(q1, sourceHeight + 2);
    const MColorOp::Enum mode = picks.Mode();
    expected = target;
    expected.SetClipRect(target.GetClipRect());
    const Rect dst(left, top, right, bottom);
    MColorOp::Dispatch(mode, picks.CallColour(), [&](auto op) {
      if (routine == 0) target.StretchBlt(dst, source, p1, static_cast<float>(q1), p2, static_cast<float>(q2), op, 0);
      else target.StretchBltH(dst, source, p1, q1, p2, q2, op);
      NearestOrBandReference(routine, expected, dst, source, p1, q1, p2, q2, op);
    });
    for (int i = 0; i < targetWidth * targetHeight; ++i)
      ASSERT_EQ(target.GetColors()[i].GetWord(), expected.GetColors()[i].GetWord())
          << "case " << c << " (routine " << routine << ", " << MColorOp::Names[mode] << ", source " << sourceWidth
          << " x " << sourceHeight << ", dst " << left << "," << top << " .. " << right << "," << bottom << ", range "
          << p1 << " .. " << p2 << "): pixel " << i % targetWidth << ", " << i / targetWidth;
  }
}

TEST(StretchBlt, RangesPastTheSourceShortenTheRunOrDrawNothing) {
  const MBitmap source = CoordinateSource(5, 3);
  for (int mode : {0, 1, 2}) {
    // Positions 0..9 on a 5-wide source: columns 0..4 drawn, the rest untouched.
    MBitmap target = Target(10, 1);
    target.StretchBlt(Rect(0, 0, 9, 0), source, 0, 0, 9, 0, kCopy, mode);
    EXPECT_EQ(Columns(target, 0), (std::vector<int>{0, 1, 2, 3, 4, -1, -1, -1, -1, -1})) << mode;
  }
  // An end between W - 1 and W: nearest rounding stays on the last column.
  MBitmap target = Target(2, 1);
  target.StretchBlt(Rect(0, 0, 1, 0), source, 3.6f, 0, 4.6f, 0, kCopy, 0);
  EXPECT_EQ(Columns(target, 0), (std::vector<int>{4, 4}));
  // Nothing: a first sample past the last column, a NaN corner, an empty or palettised
  // source, interpolation outside 0..2.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MBitmap palettised;
  palettised.CreatePalletized({5, 3});
  const MBitmap empty;
  struct Case {
    const MBitmap* source;
    float left, right;
    int mode;
  };
  for (const Case& c : {Case{&source, 7, 7, 0}, Case{&source, 4.5f, 8, 0}, Case{&source, nan, 4, 0},
                        Case{&source, 0, nan, 1}, Case{&palettised, 0, 4, 0}, Case{&empty, 0, 4, 0},
                        Case{&source, 0, 4, -1}, Case{&source, 0, 4, 3}, Case{&source, 0, 4, 7}}) {
    target = Target(3, 2);
    target.StretchBlt(Rect(0, 0, 2, 1), *c.source, c.left, 0, c.right, 1, kCopy, c.mode);
    EXPECT_EQ(Pixels(target), Pixels(Target(3, 2))) << c.left << ".." << c.right << " interpolation " << c.mode;
  }
}

// ---- One-axis stretched blits --------------------------------------------------------

// StretchBltH of a coordinate source and the expected source column of each target column
// and source row of each target row (-1: untouched); StretchBltV on the transposed case
// must give the transposed target.
struct OneAxisCase {
  const char* name;
  int sourceWidth, sourceHeight;
  Rect dst, clip;
  float s0, s1;
  int r0, r1;
  std::vector<int> columns, rows;
};

TEST(StretchBltHV, SamplesRepeatsAndTransposes) {
  const Rect all(0, 0, 100, 100);
  const std::vector<int> none(9, -1);
  const OneAxisCase cases[] = {
      {"one high, nearest", 5, 1, Rect(0, 0, 2, 0), all, 0, 4, 0, 0, {0, 2, 4, -1, -1, -1}, {0, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"halves to even", 3, 1, Rect(0, 0, 4, 0), all, 0, 2, 0, 0, {0, 0, 1, 2, 2, -1}, {0, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"rows repeat", 3, 10, Rect(0, 0, 2, 8), all, 0, 2, 2, 4, {0, 1, 2, -1, -1, -1}, {2, 3, 4, 2, 3, 4, 2, 3, 4}},
      {"repeat anchored at the top", 3, 10, Rect(0, 0, 2, 8), Rect(0, 4, 100, 100), 0, 2, 2, 4, {0, 1, 2, -1, -1, -1},
       {-1, -1, -1, -1, 3, 4, 2, 3, 4}},
      {"one-row range", 3, 10, Rect(1, 1, 3, 7), all, 0, 2, 5, 5, {-1, 0, 1, 2, -1, -1}, {-1, 5, 5, 5, 5, 5, 5, 5, -1}},
      {"one column spread", 3, 10, Rect(0, 0, 4, 1), all, 1, 1, 0, 9, {1, 1, 1, 1, 1, -1}, {0, 1, -1, -1, -1, -1, -1, -1, -1}},
      {"range cut to the source", 3, 4, Rect(0, 0, 2, 8), all, 0, 2, -3, 50, {0, 1, 2, -1, -1, -1}, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
      {"end past the width", 3, 4, Rect(0, 0, 5, 0), all, 0, 5, 0, 0, {0, 1, 2, -1, -1, -1}, {0, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"lower than the range", 3, 10, Rect(0, 0, 2, 1), all, 0, 2, 2, 8, {0, 1, 2, -1, -1, -1}, {2, 3, -1, -1, -1, -1, -1, -1, -1}},
      {"start below 0", 4, 1, Rect(0, 0, 5, 0), all, -1.5f, 1, 0, 0, {-1, -1, -1, 0, 0, 1}, {0, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"rows below the source", 3, 10, Rect(0, 0, 2, 8), all, 0, 2, 12, 15, {}, none},
      {"rows above the source", 3, 10, Rect(0, 0, 2, 8), all, 0, 2, -5, -1, {}, none},
      {"start past the width", 3, 10, Rect(0, 0, 2, 8), all, 3, 4, 0, 9, {}, none},
  };
  for (const OneAxisCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MBitmap source = CoordinateSource(c.sourceWidth, c.sourceHeight);
    MBitmap target = Target(6, 9);
    target.SetClipRect(c.clip);
    target.StretchBltH(c.dst, source, c.s0, c.r0, c.s1, c.r1, kCopy);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool painted = !c.columns.empty() && c.columns[x] >= 0 && c.rows[y] >= 0;
        EXPECT_EQ(At(target, x, y), painted ? Source(c.columns[x], c.rows[y]) : kBackground) << x << "," << y;
      }
    const MBitmap transposedSource = Transposed(source);
    MBitmap transposed = Target(9, 6);
    transposed.SetClipRect(Rect(c.clip.top, c.clip.left, c.clip.bottom, c.clip.right));
    transposed.StretchBltV(Rect(c.dst.top, c.dst.left, c.dst.bottom, c.dst.right), transposedSource, c.r0, c.s0, c.r1, c.s1,
                           kCopy);
    EXPECT_EQ(Pixels(transposed), Pixels(Transposed(target))) << "StretchBltV on the transposed case";
  }
}

TEST(StretchBltHV, LinearSamplingMixesNeighboursWithEightBitWeights) {
  MBitmap source({3, 2});
  const MColor p0(0, 100, 200, 255), p1(100, 0, 50, 55), p2(255, 255, 255, 255);
  for (int y = 0; y < 2; ++y) {
    source.GetColors()[y * 3] = p0;
    source.GetColors()[y * 3 + 1] = p1;
    source.GetColors()[y * 3 + 2] = p2;
  }
  auto mix = [](MColor a, MColor b) {  // weight 128 towards b
    auto channel = [](int x, int y) { return uint8_t((y * 128 + x * 127) >> 8); };
    return MColor(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
  };
  MBitmap target({5, 1});
  target.StretchBltH(Rect(0, 0, 4, 0), source, 0, 1, 2, 1, kCopy);
  // Copy writes the sample's colour with its alpha scaled by 255: the alpha byte stays.
  const std::vector<MColor> expected{p0, mix(p0, p1), p1, mix(p1, p2), p2};
  EXPECT_EQ(Pixels(target), expected);
  MBitmap column({1, 5});
  column.StretchBltV(Rect(0, 0, 0, 4), Transposed(source), 1, 0, 1, 2, kCopy);
  EXPECT_EQ(Pixels(column), expected);
}

// ---- Colour operations ---------------------------------------------------------------

// The three routines drawing a same-size copy (every sample a source pixel).
template <class Op>
void DrawAll(int routine, MBitmap& target, const MBitmap& source, Op op) {
  const Rect whole(0, 0, source.GetWidth() - 1, source.GetHeight() - 1);
  const float w = float(source.GetWidth() - 1), h = float(source.GetHeight() - 1);
  if (routine < 3) target.StretchBlt(whole, source, 0, 0, w, h, op, routine);
  else if (routine == 3) target.StretchBltH(whole, source, 0, 0, w, source.GetHeight() - 1, op);
  else target.StretchBltV(whole, source, 0, 0, source.GetWidth() - 1, h, op);
}

TEST(StretchBltOps, AlphaZeroChangesOnlyCopyOverlayAndAverageOnClearPixels) {
  MBitmap source({7, 6}), pixels({7, 6});
  FillVaried(source, 11);
  FillVaried(pixels, 5);
  for (int i = 0; i < 42; i += 5) pixels.GetColors()[i].a = 0;
  for (int routine = 0; routine < 5; ++routine)
    for (int mode = 1; mode <= 26; ++mode) {
      MBitmap target(pixels);
      MColorOp::Dispatch(static_cast<MColorOp::Enum>(mode), MColorOp::BlitColor(0),
                         [&](auto op) { DrawAll(routine, target, source, op); });
      for (int i = 0; i < 42; ++i) {
        MColor want = pixels.GetColors()[i];
        const MColor s = source.GetColors()[i];
        if (mode == MColorOp::Copy) want = MColor(s.r, s.g, s.b, 0);
        const MColor got = target.GetColors()[i];
        if ((mode == MColorOp::Overlay || mode == MColorOp::Average) && want.a == 0) continue;
        EXPECT_EQ(got, want) << "routine " << routine << " mode " << mode << " pixel " << i;
      }
    }
  // AlphaBlend at full strength: a clear source pixel leaves its destination.
  for (int routine = 0; routine < 5; ++routine) {
    MBitmap target(pixels);
    DrawAll(routine, target, source, MColorOp::AlphaBlendOp{MColorOp::BlitColor(255)});
    for (int i = 0; i < 42; ++i) {
      if (source.GetColors()[i].a != 0) continue;
      EXPECT_EQ(target.GetColors()[i], pixels.GetColors()[i]) << routine << " " << i;
    }
  }
}

TEST(StretchBltOps, OnePixelBlitFollowsTheSourcePixelRule) {
  const MColor pixels[] = {MColor(10, 20, 30, 255), MColor(200, 150, 100, 0), MColor(128, 128, 128, 90)};
  const MColor sources[] = {MColor(30, 200, 90, 255), MColor(200, 100, 50, 128), MColor(255, 10, 0, 0)};
  for (int mode = 1; mode <= 26; ++mode)
    for (MColor pixel : pixels)
      for (MColor sourcePixel : sources)
        for (unsigned char alpha : {0, 77, 255})
          for (int routine = 0; routine < 5; ++routine) {
            MBitmap source({1, 1});
            source.GetColors()[0] = sourcePixel;
            MBitmap target({1, 1});
            target.GetColors()[0] = pixel;
            MColor rule = pixel;
            MColorOp::Dispatch(static_cast<MColorOp::Enum>(mode), MColorOp::BlitColor(alpha), [&](auto op) {
              op.ProcessPixel(rule, sourcePixel);
              DrawAll(routine, target, source, op);
            });
            EXPECT_EQ(target.GetColors()[0], rule) << "routine " << routine << " mode " << mode << " alpha " << int(alpha);
          }
}

}  // namespace
