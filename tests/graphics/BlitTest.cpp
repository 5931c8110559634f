// The software drawer's tiled pattern blit and 1:1 bit blit: which source pixel lands on
// which target pixel (sources whose pixels encode their own coordinates), clipping, the
// colour operations, the modified mark and blocks moved within one bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/raster/MBitmapPatBlt.h"
#include "graphics/raster/MColorOp.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "RandomBlitCases.h"

// GoogleTest looks PrintTo up through the namespace of the printed type, so this overload stays
// outside the unnamed namespace below. Right and bottom are the last column and row inside the
// rectangle, not one past them.
template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using Rect = MRectT<int>;
using Point = MVector2DT<int>;

// Blue 250 can't occur in a coordinate source, whose blue is 7, so an untouched pixel is never
// mistaken for a painted one.
const MColor kBackground(250, 250, 250, 255);

// Source pixel (x, y) is (x, y, 7, 255): a painted target pixel names its source.
MBitmap CoordinateSource(int width, int height) {
  // A coordinate is stored in one byte, so the names are unique up to 256 pixels a side; the
  // largest source built here is 100 x 100. In a bigger one column 256 would read as 0.
  MBitmap source({width, height});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) source.GetColors()[y * width + x] = MColor(uint8_t(x), uint8_t(y), 7, 255);
  return source;
}

MBitmap Target(int width, int height) {
  MBitmap target({width, height});
  target.Fill(kBackground);
  return target;
}

// Rows follow each other without padding, so the width is the stride. There is no range check: x
// and y must lie inside the bitmap.
MColor At(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.GetWidth() + x]; }

std::vector<MColor> Pixels(const MBitmap& bitmap) {
  return std::vector<MColor>(bitmap.GetColors(), bitmap.GetColors() + bitmap.GetWidth() * bitmap.GetHeight());
}

// Each step multiplies what came before, so the order of the pixels counts as well as their
// values; the unsigned product wraps by definition.
uint64_t Hash(const MBitmap& bitmap) {
  uint64_t h = 1469598103934665603ull;
  for (MColor c : Pixels(bitmap)) h = (h ^ c.GetWord()) * 1099511628211ull;
  return h;
}

// Varied colours with varied alpha, zero included.
void FillVaried(MBitmap& bitmap, uint32_t seed) {
  // The seed steps before each pixel and wraps modulo 2^32, so one seed yields the same picture on
  // each run and a failing case can be repeated.
  for (int i = 0; i < bitmap.GetWidth() * bitmap.GetHeight(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    bitmap.GetColors()[i] = MColor::FromWord(seed);
  }
}

// The expected side's twin of CoordinateSource: both must build the colour by the same formula.
MColor Source(int x, int y) { return MColor(uint8_t(x), uint8_t(y), 7, 255); }

// ---- Pattern blit ----------------------------------------------------------------------

struct TileCase {
  // All three are inclusive, dst and clip in target pixels, tile in source pixels. Rect(2, 1, 4,
  // 2) is thus a tile of 3 x 2.
  Rect dst, tile, clip;
};

// The phase is counted from the corner of dst, not from the corner of what remains after clipping.
// Restarting the tile at the clip edge would shift the pattern wherever the clip cuts into the
// left or top of dst.
TEST(PatternBlit, EveryVisiblePixelTakesTheTilePixelOfItsPhaseWhateverTheClip) {
  const MBitmap source = CoordinateSource(10, 10);
  const TileCase cases[] = {
      {Rect(5, 7, 20, 15), Rect(2, 1, 4, 2), Rect(0, 0, 63, 63)},
      {Rect(5, 7, 20, 15), Rect(2, 1, 4, 2), Rect(11, 8, 40, 40)},
      {Rect(10, 10, 29, 19), Rect(0, 0, 7, 3), Rect(0, 0, 63, 63)},
      {Rect(10, 10, 29, 19), Rect(0, 0, 7, 3), Rect(13, 12, 40, 40)},
      {Rect(-9, -5, 12, 6), Rect(3, 4, 9, 9), Rect(0, 0, 63, 63)},  // origin off the target
      {Rect(-5, 2, 598, 4), Rect(1, 0, 7, 1), Rect(0, 0, 599, 39)},  // rows longer than a chunk
  };
  for (const TileCase& c : cases) {
    MBitmap target = Target(600, 40);
    target.SetClipRect(c.clip);
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    // The drawer takes its source by non-const reference, hence the cast. One source serves all
    // cases, so a blit that wrote to it would spoil the later ones.
    drawer.PatBltFromRect(c.dst, const_cast<MBitmap&>(source), c.tile, 255, MColorOp::Copy);
    const int w = c.tile.right - c.tile.left + 1, h = c.tile.bottom - c.tile.top + 1;
    const Rect visible = c.dst.Intersect(c.clip);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 600; ++x) {
        // The remainder is taken for visible pixels alone, where x >= dst.left and y >= dst.top;
        // elsewhere it could be negative. With dst at (5, 7) and a 3 x 2 tile at (2, 1), pixel
        // (12, 10) takes column 2 + 7 % 3 = 3 and row 1 + 3 % 2 = 2.
        const MColor expected = visible.Contains({x, y})
                                    ? Source(c.tile.left + (x - c.dst.left) % w, c.tile.top + (y - c.dst.top) % h)
                                    : kBackground;
        ASSERT_EQ(At(target, x, y), expected) << x << ", " << y << " in " << testing::PrintToString(c.dst)
                                              << " clipped to " << testing::PrintToString(c.clip);
      }
    // Spelled-out values guard against a mistake shared by the formula above and the blit. The
    // clip's corner (11, 8) is 6 columns and 1 row into dst: 6 % 3 = 0 and 1 % 2 = 1 give source
    // (2, 2).
    if (c.tile == Rect(2, 1, 4, 2) && c.clip.left == 11) {
      EXPECT_EQ(At(target, 11, 8), Source(2, 2));
    }
    if (c.tile == Rect(2, 1, 4, 2) && c.clip.left == 0) {
      EXPECT_EQ(At(target, 5, 7), Source(2, 1));
      EXPECT_EQ(At(target, 12, 10), Source(3, 2));
    }
    if (c.clip.left == 13) {
      EXPECT_EQ(At(target, 13, 12), Source(3, 2));
    }
  }
}

TEST(PatternBlit, AOnePixelTileFillsTheClippedRectangleThroughTheMode) {
  MBitmap source({3, 3});
  source.Fill(MColor(0, 0, 0, 255));
  // Index 4 is (1, 1) of the 3 x 3 source, the pixel the tile below selects.
  source.GetColors()[4] = MColor(200, 100, 50, 255);
  for (MColorOp::Enum mode : {MColorOp::AlphaBlend, MColorOp::Difference, MColorOp::Lighten}) {
    MBitmap target = Target(20, 20);
    target.SetClipRect(Rect(4, 0, 19, 19));
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    drawer.PatBltFromRect(Rect(2, 3, 9, 8), source, Rect(1, 1, 1, 1), 128, mode);
    MColor expected = kBackground;
    // The expected colour comes from the mode's own functor, run once over the background; one
    // value serves the whole rectangle since every target pixel starts alike.
    MColorOp::Dispatch(mode, MColorOp::BlitColor(128), [&](auto op) { op.ProcessPixel(expected, MColor(200, 100, 50, 255)); });
    // Without this, a mode that leaves the background unchanged would let the test pass even if
    // nothing were drawn.
    ASSERT_NE(expected, kBackground);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        ASSERT_EQ(At(target, x, y), Rect(4, 3, 9, 8).Contains({x, y}) ? expected : kBackground)
            << MColorOp::Names[mode] << " at " << x << ", " << y;
  }
}

TEST(PatternBlit, EmptySourcesBadTilesAndEmptyDestinationsDrawNothing) {
  // Valid tile columns are 0 to 9 and rows 0 to 5, so the cases with right 10 and bottom 6 miss by
  // a single pixel. A bad tile is refused whole, not cut to the part that fits.
  MBitmap source = CoordinateSource(10, 6);
  MBitmap target = Target(32, 32);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  const std::vector<MColor> before = Pixels(target);
  struct Case {
    Rect dst, tile;
  };
  const Case cases[] = {
      {Rect(0, 0, 31, 31), Rect(3, 3, 2, 4)},    // reversed across
      {Rect(0, 0, 31, 31), Rect(3, 3, 4, 1)},    // reversed down
      {Rect(0, 0, 31, 31), Rect(-1, 0, 2, 2)},   // left of the source
      {Rect(0, 0, 31, 31), Rect(0, -2, 2, 2)},   // above it
      {Rect(0, 0, 31, 31), Rect(8, 0, 10, 2)},   // past its right
      {Rect(0, 0, 31, 31), Rect(0, 4, 2, 6)},    // past its bottom
      {Rect(9, 0, 8, 31), Rect(0, 0, 2, 2)},     // right < left
      {Rect(0, 40, 31, 50), Rect(0, 0, 2, 2)},   // below the clip
  };
  for (const Case& c : cases) {
    drawer.PatBltFromRect(c.dst, source, c.tile, 255, MColorOp::Copy);
    ASSERT_EQ(Pixels(target), before) << testing::PrintToString(c.dst) << " tile " << testing::PrintToString(c.tile);
  }
  // A source reporting no rows or no columns, whatever its pixels and the tile say.
  for (int* side : {&source.m_Width, &source.m_Height}) {
    // The side is put back before the assertion, since a failing ASSERT leaves the test at once
    // and the source would reach its destructor with a false size.
    const int kept = *side;
    *side = 0;
    drawer.PatBltFromRect(Rect(0, 0, 31, 31), source, Rect(0, 0, 2, 2), 255, MColorOp::Copy);
    *side = kept;
    ASSERT_EQ(Pixels(target), before);
  }
}

TEST(PatternBlit, AlphaZeroAndTheModifiedMark) {
  const MBitmap source = CoordinateSource(4, 4);
  MBitmap target = Target(16, 16);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  target.ClearModified();
  // AlphaBlend at alpha 0 must leave the background. Copy at the same alpha, further down, does
  // paint: the alpha is stored in the pixel instead of weighing the colour.
  drawer.PatBltFromRect(Rect(0, 0, 15, 15), const_cast<MBitmap&>(source), Rect(1, 1, 2, 2), 0, MColorOp::AlphaBlend);
  for (MColor c : Pixels(target)) ASSERT_EQ(c, kBackground);
  drawer.PatBltFromRect(Rect(0, 0, 15, 15), const_cast<MBitmap&>(source), Rect(1, 1, 2, 2), 0, MColorOp::Copy);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(At(target, x, y), MColor(uint8_t(1 + x % 2), uint8_t(1 + y % 2), 7, 0));
  EXPECT_FALSE(target.IsModified()) << "no pattern blit marks the target, Copy included";
  target.SetModified();
  drawer.PatBltFromRect(Rect(0, 0, 15, 15), const_cast<MBitmap&>(source), Rect(1, 1, 2, 2), 255, MColorOp::Add);
  EXPECT_TRUE(target.IsModified()) << "nor clears the mark";
}

// The pattern blit as it stood before its spans grew: each row in 256-pixel chunks, each
// chunk laid out from the source's current pixels, then every pixel through the functor.
// For a source that is the target, the order of those reads decides what is painted.
template <class Op>
void ReferencePatBlt(MBitmap& target, const MBitmap& source, Rect dst, Rect tile, Op op, int originX, int originY) {
  // An invalid tile ends the call before the sizes are worked out, so w and h below are at least 1
  // and the remainder never divides by zero.
  if (tile.left < 0 || tile.top < 0 || tile.left > tile.right || tile.top > tile.bottom ||
      tile.right >= source.GetWidth() || tile.bottom >= source.GetHeight())
    return;
  dst = dst.Intersect(target.GetClipRect());
  if (dst.right < dst.left || dst.bottom < dst.top) return;
  const int w = tile.right - tile.left + 1, h = tile.bottom - tile.top + 1;
  // C++ division rounds toward zero, so -1 % 3 is -1; (-1 + 3) % 3 = 2 is the last column of a
  // tile 3 wide. The callers subtract in long long, so a far origin can't overflow int.
  auto floorMod = [](long long v, int d) { return static_cast<int>(((v % d) + d) % d); };
  for (int y = dst.top; y <= dst.bottom; ++y) {
    const int sourceRow = tile.top + floorMod(static_cast<long long>(y) - originY, h);
    for (int x0 = dst.left; x0 <= dst.right; x0 += 256) {
      const int count = std::min(256, dst.right - x0 + 1);
      // Each chunk is read in full before one of its pixels is painted. When the source is the
      // target, the second chunk therefore sees what the first one painted, but no chunk sees its
      // own output.
      std::vector<MColor> chunk(static_cast<size_t>(count));
      for (int i = 0; i < count; ++i)
        chunk[i] = At(source, tile.left + floorMod(static_cast<long long>(x0) + i - originX, w), sourceRow);
      for (int i = 0; i < count; ++i) op.ProcessPixel(target.GetColors()[y * target.GetWidth() + x0 + i], chunk[i]);
    }
  }
}

TEST(PatternBlit, MatchesThePixelByPixelRuleInRandomCases) {
  // The picks share one object with a fixed seed, so their order is part of each case: adding,
  // removing or reordering a call can change the cases after it.
  blit_cases::Picks pick(4711);
  for (int i = 0; i < 600; ++i) {
    // One case in five over rows longer than the spans, with tiles wider than a span.
    const bool wide = pick.Int(0, 4) == 0;
    const int width = wide ? pick.Int(1000, 3000) : pick.Int(1, 70), height = pick.Int(1, wide ? 4 : 40);
    MBitmap target({width, height}), expected({width, height});
    FillVaried(target, 100 + i);
    pick.MaybeClip(target);
    const bool fromItself = pick.Int(0, 3) == 0;
    MBitmap other({wide ? pick.Int(1000, 1400) : pick.Int(1, 40), pick.Int(1, 12)});
    FillVaried(other, 900 + i);
    const MBitmap& source = fromItself ? target : other;
    const int sourceWidth = source.GetWidth(), sourceHeight = source.GetHeight();
    const int tileLeft = wide ? pick.Int(0, 60) % sourceWidth : pick.Int(0, sourceWidth - 1);
    // A wide source has at least 1000 columns; with the left edge at most 60 and the right one at
    // least 940, a wide tile is 881 or more columns across, past the reference's 256-pixel chunk.
    const int tileRight = wide ? pick.Int(std::max(tileLeft, sourceWidth - 60), sourceWidth - 1) : pick.Int(tileLeft, sourceWidth - 1);
    const int tileTop = pick.Int(0, sourceHeight - 1);
    const Rect tile(tileLeft, tileTop, tileRight, pick.Int(tileTop, sourceHeight - 1));
    int left, top, right, bottom;
    pick.Destination(width, height, left, top, right, bottom);
    const Rect dst(left, top, right, bottom);
    const int originX = pick.Int(-3000, 3000), originY = pick.Int(-50, 50);
    const MColorOp::Enum mode = pick.Mode();
    // Both bitmaps must start with the same pixels and the same clip, so the copy waits until
    // target is filled and clipped and comes before either draw.
    std::copy(target.GetColors(), target.GetColors() + width * height, expected.GetColors());
    expected.SetClipRect(target.GetClipRect());
    MColorOp::Dispatch(mode, pick.CallColour(), [&](auto op) {
      // For a blit from itself the reference reads expected, not target, so each side feeds on its
      // own output alone.
      ReferencePatBlt(expected, fromItself ? expected : other, dst, tile, op, originX, originY);
      target.PatBltFromRect(dst, source, tile, op, originX, originY);
    });
    for (int k = 0; k < width * height; ++k)
      ASSERT_EQ(target.GetColors()[k].GetWord(), expected.GetColors()[k].GetWord())
          << "case " << i << " " << MColorOp::Names[mode] << (fromItself ? " from itself" : "") << ": pixel "
          << k % width << ", " << k / width << " of " << width << " x " << height << ", dst "
          << testing::PrintToString(dst) << ", tile " << testing::PrintToString(tile);
  }
}

// ---- Bit blit --------------------------------------------------------------------------

struct BlockCase {
  // pos is the source pixel meant for the top-left corner of dst before clipping. It may lie
  // outside the source, even at negative coordinates.
  Point sourceSize, pos;
  Rect dst;
  Rect drawn;         // empty: nothing
  Point drawnSource;  // the source pixel on drawn's top-left corner
};

// What is cut on the left or top of the block moves the source start by as much: dst.left -3
// starts at source column 3. With pos (-2, -1) and dst at (5, 5), the first two columns and the
// first row have no source pixel, so drawing starts at (7, 6) with source (0, 0).
TEST(BitBlit, TheBlockIsClippedByTheTargetClipAndTheSourceBounds) {
  const BlockCase cases[] = {
      {{30, 20}, {25, 15}, Rect(0, 0, 99, 99), Rect(0, 0, 4, 4), {25, 15}},
      {{50, 50}, {10, 20}, Rect(90, 95, 120, 130), Rect(90, 95, 99, 99), {10, 20}},
      {{100, 100}, {0, 0}, Rect(-3, 2, 10, 5), Rect(0, 2, 10, 5), {3, 0}},
      {{100, 100}, {-2, -1}, Rect(5, 5, 50, 50), Rect(7, 6, 50, 50), {0, 0}},
      {{4, 3}, {1, 1}, Rect(0, 0, 99, 99), Rect(0, 0, 2, 1), {1, 1}},
      {{30, 20}, {30, 0}, Rect(0, 0, 99, 99), Rect(0, 0, -1, -1), {0, 0}},  // at the source width
      {{30, 20}, {0, 20}, Rect(0, 0, 99, 99), Rect(0, 0, -1, -1), {0, 0}},  // at its height
      {{30, 20}, {0, 0}, Rect(10, 0, 9, 99), Rect(0, 0, -1, -1), {0, 0}},   // empty destination
  };
  for (const BlockCase& c : cases)
    for (MColorOp::Enum mode : {MColorOp::Copy, MColorOp::AlphaBlend}) {
      // Opaque source pixels at alpha 255 blend to themselves, which is why Copy and AlphaBlend
      // share one expectation.
      MBitmap source = CoordinateSource(c.sourceSize.x, c.sourceSize.y);
      MBitmap target = Target(100, 100);
      MDrawerToMBitmap drawer;
      drawer.SetTarget(&target);
      drawer.BitBlt(c.dst, source, c.pos, 255, mode);
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
          const MColor expected = c.drawn.Contains({x, y})
                                      ? Source(c.drawnSource.x + x - c.drawn.left, c.drawnSource.y + y - c.drawn.top)
                                      : kBackground;
          ASSERT_EQ(At(target, x, y), expected) << MColorOp::Names[mode] << " at " << x << ", " << y << " for "
                                                << testing::PrintToString(c.dst);
        }
    }
}

TEST(BitBlit, CopyIsUnblendedAndAloneMarksTheTarget) {
  MBitmap source({8, 8});
  FillVaried(source, 3);
  // Pixel (1, 1) gets alpha 0 with a colour of its own; Copy must carry it over as it is, where
  // blending would drop it.
  source.GetColors()[9] = MColor(10, 20, 30, 0);
  for (unsigned char alpha : {0, 1, 128, 255}) {
    MBitmap target = Target(8, 8);
    target.ClearModified();
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    drawer.BitBlt(Rect(0, 0, 7, 7), source, {0, 0}, alpha, MColorOp::Copy);
    EXPECT_EQ(Pixels(target), Pixels(source)) << "alpha " << int(alpha);
    EXPECT_TRUE(target.IsModified());
  }
  // Each mode starts once from a cleared and once from a set mark, which shows that the blit
  // neither sets nor clears it; one start alone would miss one of the two.
  for (int mode = 1; mode <= 26; ++mode) {
    if (mode == MColorOp::Copy) continue;
    MBitmap target = Target(8, 8);
    target.ClearModified();
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    drawer.BitBlt(Rect(0, 0, 7, 7), source, {0, 0}, 200, static_cast<MColorOp::Enum>(mode));
    EXPECT_FALSE(target.IsModified()) << MColorOp::Names[mode];
    target.SetModified();
    drawer.BitBlt(Rect(0, 0, 7, 7), source, {0, 0}, 200, static_cast<MColorOp::Enum>(mode));
    EXPECT_TRUE(target.IsModified()) << MColorOp::Names[mode];
  }
  // A transparent source pixel leaves its target pixel under AlphaBlend at any alpha byte.
  MBitmap transparent({1, 1});
  transparent.GetColors()[0] = MColor(0, 0, 0, 0);
  for (unsigned char alpha : {0, 128, 255}) {
    MBitmap target({1, 1});
    target.GetColors()[0] = MColor(90, 80, 70, 60);
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    drawer.BitBlt(Rect(0, 0, 0, 0), transparent, {0, 0}, alpha, MColorOp::AlphaBlend);
    EXPECT_EQ(At(target, 0, 0), MColor(90, 80, 70, 60)) << int(alpha);
  }
}

// One pixel through both families in every mode: the mode's source-pixel rule, built with
// white and the call's alpha; Copy of the bit blit copies the pixel whole.
TEST(Blits, EveryModeAppliesItsSourcePixelRuleAndOthersPaintNothing) {
  const MColor pixels[] = {MColor(180, 40, 120, 50), MColor(10, 128, 250, 0), MColor(0, 0, 0, 255)};
  const MColor sources[] = {MColor(30, 200, 90, 255), MColor(200, 100, 50, 128), MColor(255, 10, 0, 0)};
  const unsigned char alphas[] = {0, 77, 255};
  for (int mode = 1; mode <= 26; ++mode)
    for (MColor pixel : pixels)
      for (MColor sourcePixel : sources)
        for (unsigned char alpha : alphas) {
          MBitmap source({3, 3});
          // The filler around the centre pixel would show in the result if either blit read a
          // neighbour.
          source.Fill(MColor(1, 2, 3, 4));
          source.GetColors()[4] = sourcePixel;
          MColor rule = pixel;
          MColorOp::Dispatch(static_cast<MColorOp::Enum>(mode), MColorOp::BlitColor(alpha),
                             [&](auto op) { op.ProcessPixel(rule, sourcePixel); });
          MBitmap target({5, 5});
          target.Fill(kBackground);
          target.GetColors()[2 * 5 + 3] = pixel;
          MDrawerToMBitmap drawer;
          drawer.SetTarget(&target);
          drawer.PatBltFromRect(Rect(3, 2, 3, 2), source, Rect(1, 1, 1, 1), alpha, static_cast<MColorOp::Enum>(mode));
          EXPECT_EQ(At(target, 3, 2), rule) << "pattern " << MColorOp::Names[mode] << " alpha " << int(alpha);
          // The pattern blit may have changed the pixel, so it is reset: the bit blit must start
          // from the same colour for rule to hold.
          target.GetColors()[2 * 5 + 3] = pixel;
          drawer.BitBlt(Rect(3, 2, 3, 2), source, {1, 1}, alpha, static_cast<MColorOp::Enum>(mode));
          EXPECT_EQ(At(target, 3, 2), mode == MColorOp::Copy ? sourcePixel : rule)
              << "bit blit " << MColorOp::Names[mode] << " alpha " << int(alpha);
          // With the one painted pixel put back, any other colour in the target was written
          // outside the one-pixel destination by one of the two blits.
          target.GetColors()[2 * 5 + 3] = kBackground;
          for (MColor c : Pixels(target)) ASSERT_EQ(c, kBackground) << "only the one pixel";
        }

  MBitmap source({6, 6}), target({6, 6});
  FillVaried(source, 11);
  FillVaried(target, 12);
  const uint64_t hash = Hash(target);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  for (int mode : {0, -1, 27, 1000}) {
    drawer.PatBltFromRect(Rect(0, 0, 5, 5), source, Rect(0, 0, 2, 2), 255, static_cast<MColorOp::Enum>(mode));
    drawer.BitBlt(Rect(0, 0, 5, 5), source, {0, 0}, 255, static_cast<MColorOp::Enum>(mode));
  }
  EXPECT_EQ(Hash(target), hash);
}

TEST(BitBlit, CopyMovesABlockWithinItsOwnBitmapWithoutSmearing) {
  struct Move {
    Rect dst;
    Point pos;
  };
  const Move moves[] = {
      {Rect(0, 1, 15, 15), {0, 0}},  // one row down
      {Rect(1, 0, 15, 15), {0, 0}},  // one column right
      {Rect(0, 0, 15, 14), {0, 1}},  // one row up
      {Rect(2, 3, 15, 15), {0, 0}},  // down and right
  };
  for (const Move& m : moves) {
    // Source and target are one bitmap, so the expected values are the pixels from before the
    // move. Copying one row down from the top would smear: row 1 takes row 0, row 2 then takes the
    // new row 1, and row 0 ends up everywhere.
    MBitmap target = CoordinateSource(16, 16);
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    drawer.BitBlt(m.dst, target, m.pos, 255, MColorOp::Copy);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const MColor expected =
            m.dst.Contains({x, y}) ? Source(m.pos.x + x - m.dst.left, m.pos.y + y - m.dst.top) : Source(x, y);
        ASSERT_EQ(At(target, x, y), expected) << x << ", " << y << " moving to " << testing::PrintToString(m.dst);
      }
  }
}

}  // namespace
