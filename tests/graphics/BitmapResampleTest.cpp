// Bitmap samplers, stretching and rotating blits, quarter turns, halving and resizing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>

#include "graphics/MBitmap.h"
#include "graphics/raster/MColorOp.h"

// Checks sampling between pixels, resizing, halving, turning and stretching of bitmaps, by
// comparing results with hand-worked colours, with the samplers, or with a second route to the
// same image. A test draws its source through SetPixel or Pattern, runs the operation, and reads
// the outcome back through Pixel or SamePixels. Rectangles include their right and bottom edges,
// so a 10 by 10 bitmap spans 0 to 9. The tests share nothing that changes, only the helpers and
// kCopy, so they can run in any order. PrintTo makes a failed comparison show a colour as four
// numbers.
void PrintTo(const MColor& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

// For a palettised bitmap this gives the colour behind the index, so comparisons see colours and
// not indices.
MColor Pixel(const MBitmap& bitmap, int x, int y) { return MColor::FromWord(bitmap.GetPixel(x, y)); }
// Writes straight into the 32-bit pixel array without a bounds check, so x and y must lie inside
// the bitmap. The row offset is widened before multiplying so that it cannot overflow an int.
void SetPixel(MBitmap& bitmap, int x, int y, MColor colour) {
  bitmap.GetColors()[static_cast<long long>(y) * bitmap.m_Width + x] = colour;
}

// Every pixel distinct: (x * 20, y * 20, x + y, 255 - x).
MBitmap Pattern(int width, int height) {
  // The casts wrap modulo 256: x = 13 gives 260, stored as 4. Alpha 255 - x still tells columns
  // apart up to a width of 256.
  MBitmap bitmap({width, height});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      SetPixel(bitmap, x, y, MColor(uint8_t(x * 20), uint8_t(y * 20), uint8_t(x + y), uint8_t(255 - x)));
  return bitmap;
}

// Sizes are compared first because the loops use a's bounds to index b. Two empty bitmaps of the
// same size count as equal, and a palettised bitmap can equal a 32-bit one.
bool SamePixels(const MBitmap& a, const MBitmap& b) {
  if (a.GetSize() != b.GetSize()) return false;
  for (int y = 0; y < a.m_Height; ++y)
    for (int x = 0; x < a.m_Width; ++x)
      if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
  return true;
}

// Alpha 255 keeps source alphas exact under the scaling checked in the stretch test: (252 + 1) *
// 255 >> 8 is 252 again.
const MColorOp::CopyOp kCopy{MColor(0, 0, 0, 255)};

TEST(BitmapSampling, BilinearWeightsRoundToEvenAndHitPixelsExactly) {
  MBitmap pair({2, 1});
  SetPixel(pair, 0, 0, MColor(0, 0, 0, 255));
  SetPixel(pair, 1, 0, MColor(255, 255, 255, 255));
  // Half of 255 is 127.5, and the two opaque neighbours give an alpha of 254, which is 127 + 127
  // and not 255. The lost unit is part of the expected result.
  EXPECT_EQ(pair.GetItemf(0.5f, 0), MColor(127, 127, 127, 254));
  const MBitmap pattern = Pattern(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // At whole coordinates both samplers must return the stored pixel, also on the last row and
      // column, where there is no further neighbour.
      EXPECT_EQ(pattern.GetItemf(float(x), float(y)), Pixel(pattern, x, y)) << x << "," << y;
      EXPECT_EQ(pattern.GetItemfCubic(float(x), float(y)), Pixel(pattern, x, y)) << x << "," << y;
    }
}

TEST(BitmapSampling, CubicIsCatmullRomTruncated) {
  MBitmap row({4, 1});
  const uint8_t values[4] = {0, 100, 200, 255};
  for (int x = 0; x < 4; ++x) SetPixel(row, x, 0, MColor(values[x], values[x], 0, 255));
  // Halfway between the middle samples the weights are -1, 9, 9 and -1 sixteenths: (-0 + 900 +
  // 1800 - 255) / 16 = 152.8, cut to 152. The weights add up to one, so the constant alpha stays
  // 255.
  EXPECT_EQ(row.GetItemfCubic(1.5f, 0).r, 152);
  EXPECT_EQ(row.GetItemfCubic(1.5f, 0).a, 255);
}

TEST(BitmapResize, HalvesByBlocksWhateverTheModeAndStretchesOtherwise) {
  const MBitmap source = Pattern(100, 60);
  for (int mode : {0, 1, 2}) {
    MBitmap half;
    // 50 by 30 is exactly half of 100 by 60, and this makes the mode irrelevant: each one must
    // match CreateHalfSized.
    half.CreateSized(source, {50, 30}, mode);
    MBitmap blocks;
    blocks.CreateHalfSized(source);
    EXPECT_TRUE(SamePixels(half, blocks)) << mode;
  }
  MBitmap stretched;
  // One column more than half is enough to leave the halving path. Column i then samples at i * 99
  // / 50, so column 50 lands on source column 99.
  stretched.CreateSized(source, {51, 30}, 0);
  ASSERT_EQ(stretched.GetSize(), MVector2DT<int>(51, 30));
  EXPECT_EQ(Pixel(stretched, 0, 0), Pixel(source, 0, 0));
  EXPECT_EQ(Pixel(stretched, 50, 29), Pixel(source, 99, 59)) << "corner centres onto corner centres";
  EXPECT_TRUE(stretched.IsModified());
}

TEST(BitmapResize, EnlargingNeverSamplesTheNearestPixel) {
  MBitmap source = Pattern(10, 10);
  MBitmap bilinear, cubic;
  bilinear.CreateSized(source, {20, 20}, 0);
  cubic.CreateSized(source, {20, 20}, 2);
  // The first and last pixel centres of both images coincide, so 20 target pixels span 9 source
  // steps in 19 intervals. Target pixel 1 samples at about 0.474.
  const float step = 9.0f / 19.0f;
  EXPECT_EQ(Pixel(bilinear, 1, 1), source.GetItemf(step, step));
  // Rounding 0.474 to the nearest pixel would give source pixel 0, so this inequality fails if
  // enlarging picks pixels instead of blending them.
  EXPECT_NE(Pixel(bilinear, 1, 1), Pixel(source, 0, 0));
  EXPECT_EQ(Pixel(cubic, 3, 5), source.GetItemfCubic(3 * step, 5 * step));
}

TEST(BitmapResize, OwnSizeCopiesExactlyPalettisedIncluded) {
  MBitmap palettised;
  MPalette palette;
  for (int i = 0; i < 256; ++i) palette.m_Colors[i] = MColor(uint8_t(i), 0, uint8_t(255 - i), 255);
  palettised.CreatePalletized({3, 2}, palette);
  // The indices run 0, 40 up to 200, so the six pixels have six different colours and a misplaced
  // one shows.
  for (int i = 0; i < 6; ++i) palettised.GetIndices()[i] = uint8_t(40 * i);
  const MBitmap pattern = Pattern(3, 2);
  // The cast gives both entries of the braced list the same pointer type, which the loop needs to
  // deduce the list's element type.
  for (const MBitmap* source : {static_cast<const MBitmap*>(&palettised), &pattern}) {
    const MBitmap& from = *source;
    MBitmap copy;
    copy.CreateSized(from, {3, 2}, 2);
    EXPECT_EQ(copy.IsPalletized(), from.IsPalletized());
    EXPECT_TRUE(SamePixels(copy, from));
    EXPECT_TRUE(copy.IsModified());
  }
  // Stretching a palettised source samples its colours.
  MBitmap wide;
  wide.CreateSized(palettised, {5, 2}, 0);
  // Five columns over three put column 4 at 4 * 2 / 4 = 2, exactly on a source pixel, so the
  // palette colour must come through unblended.
  EXPECT_EQ(Pixel(wide, 4, 1), Pixel(palettised, 2, 1));
  EXPECT_EQ(Pixel(wide, 0, 0), Pixel(palettised, 0, 0));
}

TEST(BitmapResize, ChangeSizeInPlace) {
  MBitmap bitmap = Pattern(4, 4);
  bitmap.ClearModified();
  // Asking for the current size must not even set the modified mark, which is why the mark is
  // cleared first.
  bitmap.ChangeSize({4, 4}, 1);
  EXPECT_FALSE(bitmap.IsModified());
  const MBitmap original(bitmap);
  // 4 by 4 to 2 by 2 is an exact halving, so the in-place route must give the block averages too.
  // The copy taken before it serves as the source for the expected image.
  bitmap.ChangeSize({2, 2}, 1);
  MBitmap expected;
  expected.CreateHalfSized(original);
  EXPECT_TRUE(SamePixels(bitmap, expected));
  EXPECT_EQ(bitmap.GetClipRect(), MRectT<int>(0, 0, 1, 1));
  EXPECT_TRUE(bitmap.IsModified());
}

TEST(BitmapResize, HalvingOnThreadsGivesTheSamePixels) {
  // Over a million pixels, odd sides (the last row and column dropped), alpha of every kind:
  // opaque, clear and partial blocks.
  MBitmap source({1031, 2049});
  uint32_t state = 12345;
  for (int y = 0; y < source.m_Height; ++y)
    for (int x = 0; x < source.m_Width; ++x) {
      state = state * 1664525u + 1013904223u;
      // Alpha changes kind in bands of 64 rows. The band height is even, so a 2 by 2 block does
      // not mix two bands.
      const uint8_t alpha = (y / 64) % 3 == 0 ? 255 : (y / 64) % 3 == 1 ? static_cast<uint8_t>(state >> 24) : 0;
      SetPixel(source, x, y, MColor(static_cast<uint8_t>(state >> 8), static_cast<uint8_t>(state >> 16), static_cast<uint8_t>(x), alpha));
    }
  MBitmap plain;
  plain.CreateHalfSized(source);
  ASSERT_EQ(plain.GetSize(), MVector2DT<int>(515, 1024));
  // The 1024 result rows do not divide evenly by 3 or 7, so bands of unequal height are covered as
  // well. One thread must agree with the call that names no count.
  for (int threads : {1, 2, 3, 7}) {
    MBitmap banded;
    banded.CreateHalfSized(source, threads);
    EXPECT_TRUE(SamePixels(banded, plain)) << threads << " threads";
    EXPECT_EQ(banded.GetClipRect(), plain.GetClipRect());
  }
}

TEST(BitmapResize, HalvingWeighsColoursByAlpha) {
  MBitmap block({2, 2});
  SetPixel(block, 0, 0, MColor(100, 0, 0, 255));
  SetPixel(block, 1, 0, MColor(200, 30, 0, 255));
  SetPixel(block, 0, 1, MColor(0, 60, 0, 255));
  SetPixel(block, 1, 1, MColor(255, 255, 255, 0));
  MBitmap half;
  half.CreateHalfSized(block);
  // The alphas sum to 765. Red is (100 + 200 + 0) * 255 / 765 = 100 and green 90 * 255 / 765 = 30.
  // The clear white pixel adds no colour but lowers alpha to 765 >> 2 = 191.
  EXPECT_EQ(Pixel(half, 0, 0), MColor(100, 30, 0, 191));

  SetPixel(block, 0, 0, MColor(9, 8, 7, 0));
  SetPixel(block, 1, 0, MColor(1, 1, 1, 0));
  SetPixel(block, 0, 1, MColor(1, 1, 1, 0));
  half.CreateHalfSized(block);
  // With an alpha sum of zero there is nothing to divide by, so the block's first pixel supplies
  // the colour.
  EXPECT_EQ(Pixel(half, 0, 0), MColor(9, 8, 7, 0));

  MBitmap odd = Pattern(3, 3);
  half.CreateHalfSized(odd);
  ASSERT_EQ(half.GetSize(), MVector2DT<int>(1, 1));
  const MColor a = Pixel(odd, 0, 0), b = Pixel(odd, 1, 0), c = Pixel(odd, 0, 1), d = Pixel(odd, 1, 1);
  // The alphas 255, 254, 255 and 254 sum to 1018. Red is 20 * 508 / 1018 = 9.98, cut to 9, and
  // alpha is 1018 >> 2 = 254. The third row and column take no part.
  const int sum = a.a + b.a + c.a + d.a;
  EXPECT_EQ(Pixel(half, 0, 0), MColor(uint8_t((a.r * a.a + b.r * b.a + c.r * c.a + d.r * d.a) / sum),
                                      uint8_t((a.g * a.a + b.g * b.a + c.g * c.a + d.g * d.a) / sum),
                                      uint8_t((a.b * a.a + b.b * b.a + c.b * c.a + d.b * d.a) / sum), uint8_t(sum >> 2)));
  MBitmap thin = Pattern(1, 5);
  // A width of 1 halves to 0, so the result is empty, and whatever the reused target held before
  // is gone.
  half.CreateHalfSized(thin);
  EXPECT_TRUE(half.IsEmpty());
}

// The definition, block by block, against random blocks: opaque ones, and alphas that
// sum to every value from 0 to 1,020 with channels at their extremes, where a quotient
// rounds closest to the next integer.
TEST(BitmapResize, HalvingGivesTheDefinitionsBytesForEveryAlphaSum) {
  constexpr int kBlocks = 2048;
  MBitmap source({2 * kBlocks, 2});
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < kBlocks; ++i) {
    const int sum = i % 1021;
    int alphas[4] = {sum / 4, sum / 4, sum / 4, sum - 3 * (sum / 4)};
    // This run of blocks is fully opaque, so the case without weighting gets many random colours
    // and not just one block.
    if (i >= 1021 && i < 1400) alphas[0] = alphas[1] = alphas[2] = alphas[3] = 255;
    for (int k = 0; k < 4; ++k) {
      const uint32_t bits = next();
      // With red 255 and green 254 in all four pixels the weighted quotients are whole numbers. A
      // division that lands slightly low would give 254 and 253.
      const bool extreme = i % 3 == 0;
      const MColor c(extreme ? 255 : uint8_t(bits >> 8), extreme ? 254 : uint8_t(bits >> 16), uint8_t(bits >> 24),
                     uint8_t(alphas[k]));
      // k counts across and then down: k = 2 is the left pixel of the second row. The check below
      // collects its four pixels in the same order.
      SetPixel(source, 2 * i + (k & 1), k >> 1, c);
    }
  }
  MBitmap half;
  half.CreateHalfSized(source);
  ASSERT_EQ(half.GetSize(), MVector2DT<int>(kBlocks, 1));
  for (int i = 0; i < kBlocks; ++i) {
    const MColor block[4] = {Pixel(source, 2 * i, 0), Pixel(source, 2 * i + 1, 0), Pixel(source, 2 * i, 1),
                             Pixel(source, 2 * i + 1, 1)};
    // The weighted sums reach at most 4 * 255 * 255 = 260,100, well within an int.
    int sum = 0, r = 0, g = 0, b = 0, rw = 0, gw = 0, bw = 0;
    for (const MColor& c : block) {
      sum += c.a;
      r += c.r, g += c.g, b += c.b;
      rw += c.r * c.a, gw += c.g * c.a, bw += c.b * c.a;
    }
    MColor expected;
    // For opaque blocks the plain average equals the weighted one, since 255 * r / 1020 is r / 4,
    // so both cases agree where they meet.
    if (sum == 4 * 255) expected = MColor(uint8_t(r >> 2), uint8_t(g >> 2), uint8_t(b >> 2), 255);
    else if (sum > 0) expected = MColor(uint8_t(rw / sum), uint8_t(gw / sum), uint8_t(bw / sum), uint8_t(sum >> 2));
    else expected = MColor(block[0].r, block[0].g, block[0].b, 0);
    ASSERT_EQ(Pixel(half, i, 0), expected) << "block " << i << ", alpha sum " << sum;
  }
}

TEST(BitmapRotation, RotateRightTurnsAndFourTurnsRestore) {
  MBitmap bitmap = Pattern(3, 2);
  const MBitmap original(bitmap);
  bitmap.RotateRight();
  ASSERT_EQ(bitmap.GetSize(), MVector2DT<int>(2, 3));
  // A pixel at (x, y) moves to (height - 1 - y, x): with height 2, (0, 0) goes to (1, 0) and (2,
  // 1) to (0, 2).
  EXPECT_EQ(Pixel(bitmap, 1, 0), Pixel(original, 0, 0));
  EXPECT_EQ(Pixel(bitmap, 0, 0), Pixel(original, 0, 1));
  EXPECT_EQ(Pixel(bitmap, 0, 2), Pixel(original, 2, 1));
  EXPECT_EQ(bitmap.GetClipRect(), MRectT<int>(0, 0, 1, 2));
  // Together with the turn above this makes four, a full circle.
  for (int i = 0; i < 3; ++i) bitmap.RotateRight();
  EXPECT_TRUE(SamePixels(bitmap, original));

  MBitmap palettised;
  palettised.CreatePalletized({3, 2});
  for (int i = 0; i < 6; ++i) palettised.GetIndices()[i] = uint8_t(i);
  palettised.GetPalette()->m_Colors[0] = MColor(1, 2, 3, 4);
  palettised.RotateRight();
  ASSERT_TRUE(palettised.IsPalletized());
  // The turned bitmap is two wide, so index 1 is the pixel at (1, 0).
  EXPECT_EQ(palettised.GetIndices()[1], 0) << "old top-left index at the top-right";
  EXPECT_EQ(Pixel(palettised, 1, 0), MColor(1, 2, 3, 4));
}

TEST(BitmapRotation, RotatedBltCopiesKeepsOutsidePixelsAndClipsConsistently) {
  const MBitmap source = Pattern(10, 10);
  MBitmap straight({10, 10});
  // At angle 0 with equal rectangles each target pixel falls on its own source pixel, so the
  // result must be an exact copy.
  straight.RotatedBlt<MColorOp::CopyOp, const MBitmap>(MRectT<int>(0, 0, 9, 9), source, 0, 0, 9, 9, 0, kCopy);
  EXPECT_TRUE(SamePixels(straight, source));

  const MColor marker(1, 2, 3, 4);
  MBitmap turned({10, 10});
  turned.Fill(marker);
  turned.RotatedBlt<MColorOp::CopyOp, const MBitmap>(MRectT<int>(0, 0, 9, 9), source, 0, 0, 9, 9, 0.5f, kCopy);
  EXPECT_EQ(Pixel(turned, 0, 0), marker) << "the corner's source point lies outside the source rectangle";
  EXPECT_NE(Pixel(turned, 5, 5), marker);

  MBitmap clipped({10, 10});
  clipped.Fill(marker);
  clipped.SetClipRect(MRectT<int>(3, 2, 8, 6));
  clipped.RotatedBlt<MColorOp::CopyOp, const MBitmap>(MRectT<int>(0, 0, 9, 9), source, 0, 0, 9, 9, 0.5f, kCopy);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 3 && x <= 8 && y >= 2 && y <= 6;
      // Inside the clip the pixels must match the unclipped turn: clipping may skip pixels but
      // must not shift the point each one samples.
      EXPECT_EQ(Pixel(clipped, x, y), inside ? Pixel(turned, x, y) : marker) << x << "," << y;
    }
}

TEST(BitmapStretch, ClipsAgainstClipAndSourceAndScalesAlpha) {
  const MBitmap source = Pattern(4, 1);
  MBitmap target({8, 2});
  target.Fill(MColor(0, 0, 0, 0));
  target.SetClipRect(MRectT<int>(2, 0, 7, 0));
  // Destination 0..7 spans source 0..7: columns past the source's last pixel stay untouched.
  target.StretchBlt(MRectT<int>(0, 0, 7, 1), source, 0, 0, 7, 0, MColorOp::CopyOp{MColor(0, 0, 0, 127)}, 1);
  EXPECT_EQ(Pixel(target, 1, 0), MColor(0, 0, 0, 0));
  EXPECT_EQ(Pixel(target, 2, 0).r, Pixel(source, 2, 0).r);
  // Column 3 has alpha 252, and (252 + 1) * 127 >> 8 = 125.
  EXPECT_EQ(Pixel(target, 3, 0).a, ((Pixel(source, 3, 0).a + 1) * 127) >> 8);
  EXPECT_EQ(Pixel(target, 4, 0), MColor(0, 0, 0, 0)) << "past the source";
  EXPECT_EQ(Pixel(target, 2, 1), MColor(0, 0, 0, 0)) << "below the clip";
  // A negative source start moves the destination start instead.
  MBitmap shifted({6, 1});
  shifted.Fill(MColor(0, 0, 0, 0));
  // Source columns -2 to 3 go to target columns 0 to 5 one to one. Columns 0 and 1 have no source
  // and stay clear, and column 2 receives source column 0.
  shifted.StretchBlt(MRectT<int>(0, 0, 5, 0), source, -2, 0, 3, 0, kCopy, 0);
  EXPECT_EQ(Pixel(shifted, 1, 0), MColor(0, 0, 0, 0));
  EXPECT_EQ(Pixel(shifted, 2, 0), Pixel(source, 0, 0));
  EXPECT_EQ(Pixel(shifted, 5, 0), Pixel(source, 3, 0));
}

}  // namespace
