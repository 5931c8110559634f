// Colours (HSV, recolouring, category colours), bitmaps (creation, copies, palettes,
// clipping, fast operations), whole-image adjustments and colourisation settings.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "graphics/MBitmap.h"
#include "graphics/MColor.h"
#include "graphics/MColorizationSettings.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "platform/ipp/ippi.h"

// Checks colour conversion and recolouring, the creation, copying, clipping and cropping of
// bitmaps, whole-image adjustments, and the storing and applying of colourisation settings.
// Expected values are exact bytes almost throughout, so they fix rounding as well as the general
// effect. Tests draw through SetPixel or Row and read back through Pixel, while Stored and Read
// carry settings through an XML item in either direction. The modified mark is checked beside the
// pixels, and tests clear it first where an operation must leave it unset. Rectangles include
// their right and bottom edges. PrintTo makes a failed comparison show a colour as numbers.
void PrintTo(const MColor& c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
// GoogleTest finds PrintTo through the argument's own namespace, so this overload stands at global
// scope and not in the unnamed namespace below.
template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// The buffer is held in a local so that its bytes outlive the construction of the returned string,
// which copies them up to the first null byte.
std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

MColor Pixel(const MBitmap& bitmap, int x, int y) { return MColor::FromWord(bitmap.GetPixel(x, y)); }

// Writes the 32-bit pixel array directly, so the bitmap must not be palettised and the coordinates
// must be inside it. Widening y keeps the offset from overflowing an int.
void SetPixel(MBitmap& bitmap, int x, int y, MColor colour) {
  bitmap.GetColors()[static_cast<long long>(y) * bitmap.m_Width + x] = colour;
}

// ---- Colours ---------------------------------------------------------------------------------

TEST(ColorHSV, EightBitConversions) {
  struct Case {
    MColor colour;
    int hue, saturation, value;
  };
  // Hue runs round one byte: red is 0, green 85 and blue 170. The reddish pink lies 16 steps below
  // red and so reads 240. A grey has no hue, and both hue and saturation are then 0.
  const Case cases[] = {
      {{0, 128, 255, 255}, 149, 255, 255}, {{255, 0, 0, 255}, 0, 255, 255}, {{0, 255, 0, 255}, 85, 255, 255},
      {{0, 0, 255, 255}, 170, 255, 255},   {{255, 0, 100, 255}, 240, 255, 255},  // a negative hue wraps
      {{90, 90, 90, 7}, 0, 0, 90},
  };
  for (const Case& c : cases) {
    unsigned char h, s, v;
    c.colour.GetHSV(h, s, v);
    EXPECT_EQ(h, c.hue);
    EXPECT_EQ(s, c.saturation);
    EXPECT_EQ(v, c.value);
  }
  MColor red(1, 2, 3, 77);
  // The casts select the byte overload. Plain int literals would convert equally well to bytes or
  // floats and leave the call ambiguous.
  red.SetHSV(static_cast<unsigned char>(0), static_cast<unsigned char>(255), static_cast<unsigned char>(255));
  EXPECT_EQ(red, MColor(255, 0, 0, 77));
  for (int hue = 0; hue < 256; ++hue) {
    MColor grey(9, 9, 9, 200);
    // At saturation 0 the hue must not matter: all 256 hues give the same grey, and alpha is kept.
    grey.SetHSV(static_cast<unsigned char>(hue), static_cast<unsigned char>(0), static_cast<unsigned char>(77));
    ASSERT_EQ(grey, MColor(77, 77, 77, 200)) << hue;
  }
}

TEST(ColorHSV, FloatConversionsTruncateGreysAndRoundColours) {
  MColor colour(1, 2, 3, 4);
  // Greys cut 0.5 * 255 = 127.5 down to 127, while the saturated colour below rounds the same
  // product up to 128.
  colour.SetHSV(0.0f, 0.0f, 0.5f);
  EXPECT_EQ(colour, MColor(127, 127, 127, 4));
  colour.SetHSV(0.0f, 1.0f, 0.5f);
  EXPECT_EQ(colour, MColor(128, 0, 0, 4));
  colour = MColor(10, 20, 30, 40);
  // A hue of 1 is not treated as 0. It and the negative hue below leave the colour as it was.
  colour.SetHSV(1.0f, 1.0f, 1.0f);
  EXPECT_EQ(colour, MColor(10, 20, 30, 40)) << "a full turn leaves the colour";
  colour.SetHSV(-0.5f, 1.0f, 1.0f);
  EXPECT_EQ(colour, MColor(10, 20, 30, 40));
}

TEST(ColorRecolouring, TargetAlphaWeighsTheRecolouredCopy) {
  MColor pixel(200, 100, 50, 33);
  pixel.Colorize(MColor(0, 0, 255, 0), 1, 1, MColorizationBrightnessAlgorithm::LinearBrightness);
  EXPECT_EQ(pixel, MColor(200, 100, 50, 33)) << "alpha 0 changes nothing";
  // The second of the two flags governs brightness. With it off the pixel takes the blue hue but
  // keeps its own value of 200, its largest channel.
  pixel.Colorize(MColor(0, 0, 255, 255), 1, 0, MColorizationBrightnessAlgorithm::FullBrightness);
  EXPECT_EQ(pixel.a, 33);
  unsigned char h, s, v;
  pixel.GetHSV(h, s, v);
  // Hue is read back in steps of 1/256 or so of a circle, so one step of rounding is allowed
  // around blue's 170.
  EXPECT_NEAR(h, 170, 1);
  EXPECT_EQ(v, 200) << "without the brightness flag the own value stays";

  for (int target : {0, 60, 255}) {
    MColor grey(90, 90, 90, 255);
    // The targets cover a black, a dark and a full red. With this algorithm none of them may move
    // a pixel that has no saturation.
    grey.Colorize(MColor(static_cast<uint8_t>(target), 0, 0, 255), 0, 1,
                  MColorizationBrightnessAlgorithm::BrightnessOnlySaturated);
    EXPECT_EQ(grey, MColor(90, 90, 90, 255)) << "a grey keeps its brightness, target " << target;
  }
  MColor linear(100, 100, 100, 255);
  linear.Colorize(MColor(200, 200, 200, 255), 0, 1, MColorizationBrightnessAlgorithm::LinearBrightness);
  // A grey target moves a grey pixel only part of the way, from 100 to 172 and not to 200, and
  // must leave the three channels equal.
  EXPECT_EQ(linear, MColor(172, 172, 172, 255));
  MColor half(0, 0, 0, 9);
  // The weight counts out of 256: 255 * 128 / 256 = 127.5, cut to 127. The target's alpha of 0
  // plays no part here, and the pixel keeps its own alpha.
  half.LayOver(MColor(255, 255, 255, 0), 128);
  EXPECT_EQ(half, MColor(127, 127, 127, 9));
}

TEST(ColorCategories, FirstMatchingRowWins) {
  struct Case {
    const char* name;
    MColor colour;
  };
  // The order of the rows decides names that fit two of them: "Delay Filter" gets the same colour
  // as "Tape Delay". "Utility" shares its colour with a name that has no text, the fallback.
  const Case cases[] = {
      {"Stereo", {0, 127, 125, 255}},      {"Limiter", {127, 0, 0, 255}},
      {"Pitch Shifter", {127, 0, 50, 255}}, {"dynamics", {127, 93, 0, 255}},
      {"Stomps FX", {127, 93, 0, 255}},    {"Tape Delay", {114, 127, 0, 255}},
      {"Multi EQ", {0, 127, 27, 255}},     {"Delay Filter", {114, 127, 0, 255}},
      {"Utility", {79, 108, 127, 255}},    {"", {79, 108, 127, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(MColor::GetColorByPluginCategory(MStringT<60>(c.name)), c.colour) << c.name;
}

// ---- Creation and copies -----------------------------------------------------------------------

TEST(BitmapCreate, SizesAndTheModifiedMark) {
  MBitmap bitmap;
  bitmap.Create({3, 2});
  EXPECT_EQ(bitmap.GetClipRect(), MRectT<int>(0, 0, 2, 1));
  EXPECT_TRUE(bitmap.IsModified());
  // A new 32-bit bitmap starts opaque white, unlike a palettised one, which starts with zeroed
  // indices and palette.
  EXPECT_EQ(Pixel(bitmap, 2, 1), MColor(255, 255, 255, 255));

  SetPixel(bitmap, 1, 1, MColor(1, 2, 3, 4));
  bitmap.ClearModified();
  // Creating at the same size is not a way to clear a bitmap: the drawing stays, although the
  // modified mark is set again.
  bitmap.Create({3, 2});
  EXPECT_EQ(Pixel(bitmap, 1, 1), MColor(1, 2, 3, 4)) << "the same size keeps the drawn pixels";
  EXPECT_TRUE(bitmap.IsModified());

  MBitmap empty;
  empty.Create({0, 5});
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.m_Pixels, nullptr);
  // With inclusive edges an empty area has its right edge left of its left edge, hence -1 and not
  // 0.
  EXPECT_EQ(empty.GetClipRect(), MRectT<int>(0, 0, -1, -1));
  EXPECT_FALSE(empty.IsModified());
}

TEST(BitmapCreate, PixelCountsBeyondSignedThirtyTwoBitsFailBeforeAllocating) {
  MBitmap bitmap({4, 4});
  // 50,000 squared is 2.5 billion, above the signed 32-bit limit of 2,147,483,647. The old 4 by 4
  // block is gone after the failure, so callers cannot count on the former image.
  EXPECT_THROW(bitmap.Create({50000, 50000}), MException);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.m_Pixels, nullptr);
  // 0x40000 squared is 2 to the power 36, whose low 32 bits are all zero. A 32-bit product would
  // therefore look like an empty bitmap and pass the limit, so the count must be formed in a wider
  // type.
  EXPECT_THROW(bitmap.CreatePalletized({0x40000, 0x40000}), MException);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_THROW(bitmap.Create({0x40000, 0x40000}), MException);
}

TEST(BitmapPalette, CopiesConversionsAndFills) {
  MPalette palette;
  for (int i = 0; i < 256; ++i) palette.m_Colors[i] = MColor(static_cast<uint8_t>(i), 1, 2, 255);
  auto original = std::make_unique<MBitmap>();
  original->CreatePalletized({2, 1}, palette);
  original->GetIndices()[0] = 0;
  original->GetIndices()[1] = 255;

  MBitmap copy(*original);
  // The source is freed before the copy is read, so the checks below depend on the copy owning its
  // palette and indices.
  original.reset();
  ASSERT_TRUE(copy.IsPalletized());
  EXPECT_EQ(copy.GetIndices(), copy.m_Pixels + 1032) << "the copy's index location points into its own block";
  EXPECT_EQ(Pixel(copy, 1, 0), MColor(255, 1, 2, 255));

  MBitmap filled(copy);
  // Filling a palettised bitmap overwrites all 256 palette entries and leaves the indices, so each
  // pixel shows the new colour without being touched.
  filled.Fill(MColor(9, 8, 7, 6));
  EXPECT_EQ(filled.GetIndices()[1], 255);
  for (const MColor& entry : filled.GetPalette()->m_Colors) ASSERT_EQ(entry, MColor(9, 8, 7, 6));

  MBitmap swapped(copy);
  // Red and blue trade places in the palette: (255, 1, 2) becomes (2, 1, 255). A second call
  // undoes the first, so the caller must keep track of which order is in force.
  swapped.SwapToGetRGBA();
  EXPECT_EQ(Pixel(swapped, 1, 0), MColor(2, 1, 255, 255));
  swapped.SwapToGetRGBA();
  EXPECT_EQ(Pixel(swapped, 1, 0), MColor(255, 1, 2, 255));

  MBitmap& same = copy;
  // An assignment that released its block before reading the other side would lose the pixels
  // here, as both sides are one object.
  copy = same;
  EXPECT_EQ(Pixel(copy, 0, 0), MColor(0, 1, 2, 255)) << "assigning to itself changes nothing";

  copy.ClearModified();
  // Each index is replaced by its palette colour, so the visible image stays the same while the
  // storage changes. That counts as a modification.
  copy.MakeNonpalletized();
  EXPECT_FALSE(copy.IsPalletized());
  EXPECT_TRUE(copy.IsModified());
  EXPECT_EQ(Pixel(copy, 0, 0), MColor(0, 1, 2, 255));
  EXPECT_EQ(Pixel(copy, 1, 0), MColor(255, 1, 2, 255));
  copy.ClearModified();
  copy.MakeNonpalletized();
  EXPECT_FALSE(copy.IsModified()) << "a 32-bit bitmap is left alone";
}

TEST(BitmapPalette, NewPalettisedBitmapsStartZeroed) {
  MBitmap bitmap;
  bitmap.CreatePalletized({5, 3});
  EXPECT_EQ(bitmap.GetPalette()->m_Colors[200], MColor(0, 0, 0, 0));
  for (int i = 0; i < 15; ++i) ASSERT_EQ(bitmap.GetIndices()[i], 0);
}

TEST(BitmapCreate, AnImageWithoutPixelsKeepsNoBlock) {
  // The bytes not listed are zero, so the width field is 0 while the byte set below makes the
  // height 5.
  unsigned char header[36] = {'M', 'I', 'M', 'G'};
  header[8] = 5;  // 0 x 5
  MBitmap bitmap({2, 2});
  // The bitmap already holds a 2 by 2 image, so the load also has to let go of that block. The
  // size becomes 0 by 0, not the 0 by 5 of the header.
  bitmap.LoadMIMG(header, 36);
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.m_Pixels, nullptr);
  EXPECT_EQ(bitmap.GetSize(), MVector2DT<int>(0, 0));
}

TEST(BitmapCopy, CopiesOwnTheirPixelsAndStartInStandardUnits) {
  MBitmap source({2, 2});
  // A density other than 1 is set to show that it belongs to the bitmap and does not travel with a
  // copy.
  source.m_Density = 2;
  SetPixel(source, 1, 1, MColor(1, 2, 3, 4));
  MBitmap copy(source);
  EXPECT_NE(copy.m_Pixels, source.m_Pixels);
  EXPECT_EQ(Pixel(copy, 1, 1), MColor(1, 2, 3, 4));
  EXPECT_EQ(copy.m_Density, 1);
  EXPECT_TRUE(copy.HasStandardUnits());
  MBitmap assigned({7, 7});
  // Assigning an empty bitmap must drop the 7 by 7 block and leave a null pointer.
  assigned = MBitmap();
  EXPECT_TRUE(assigned.IsEmpty());
  EXPECT_EQ(assigned.m_Pixels, nullptr);
}

// ---- Clipping and fast operations ------------------------------------------------------------

TEST(BitmapClip, BlockTransfersAreClippedToClipAndSource) {
  MBitmap target({10, 10});
  MBitmap source({10, 10});
  MBitmap narrow({4, 1});
  // clippedDst and clippedPos are what the call must write back into its arguments. They are
  // compared only when nothing is false.
  struct Case {
    const MBitmap* source;
    MRectT<int> dst;
    MVector2DT<int> pos;
    MRectT<int> clippedDst;
    MVector2DT<int> clippedPos;
    bool nothing;
  };
  // Cutting one side moves the other in step. A destination starting at -2 begins at 0 and the
  // source position advances to 2. A source position of -3 moves the destination start to 3. A
  // source four wide read from column 1 has three columns left, so the destination ends at 2.
  const Case cases[] = {
      {&source, {-2, 0, 5, 0}, {0, 0}, {0, 0, 5, 0}, {2, 0}, false},
      {&source, {0, 0, 9, 0}, {-3, 0}, {3, 0, 9, 0}, {0, 0}, false},
      {&narrow, {0, 0, 9, 0}, {1, 0}, {0, 0, 2, 0}, {1, 0}, false},
      {&source, {5, 0, 4, 0}, {0, 0}, {5, 0, 4, 0}, {0, 0}, true},
      {&source, {0, 0, 9, 9}, {10, 0}, {0, 0, -1, 9}, {10, 0}, true},
  };
  for (const Case& c : cases) {
    MRectT<int> dst = c.dst;
    MVector2DT<int> pos = c.pos;
    // The return value is true when there is nothing left to draw, so callers leave early on true.
    EXPECT_EQ(target.ClipBlockTransfer(dst, *c.source, pos), c.nothing);
    if (!c.nothing) {
      EXPECT_EQ(dst, c.clippedDst);
      EXPECT_EQ(pos, c.clippedPos);
    }
  }
  // A clip rectangle larger than the bitmap is cut to it, so drawing code can rely on the clip
  // staying within the pixels.
  target.SetClipRect({-5, -5, 100, 100});
  EXPECT_EQ(target.GetClipRect(), MRectT<int>(0, 0, 9, 9));
  // A clip with its right edge left of its left edge admits nothing, even for a rectangle covering
  // the whole bitmap.
  target.SetClipRect({3, 3, 2, 2});
  MRectT<int> any(0, 0, 9, 9);
  EXPECT_TRUE(target.ClipRectangle(any));
}

TEST(BitmapFast, FillCopyAndCrop) {
  MBitmap bitmap({10, 10});
  // The rectangle is cut to columns 0 to 2 and rows 8 to 9. The checks below look just inside and
  // just outside that area.
  bitmap.FillRectangleFast({-5, 8, 2, 20}, MColor(1, 2, 3, 0));
  EXPECT_EQ(Pixel(bitmap, 0, 9), MColor(1, 2, 3, 0)) << "raw value, alpha included";
  EXPECT_EQ(Pixel(bitmap, 3, 9), MColor(255, 255, 255, 255));
  EXPECT_EQ(Pixel(bitmap, 2, 7), MColor(255, 255, 255, 255));

  MBitmap source({3, 3});
  source.Fill(MColor(7, 7, 7, 7));
  SetPixel(source, 2, 2, MColor(9, 9, 9, 9));
  bitmap.ClearModified();
  bitmap.BitBltFast({5, 5, 4, 5}, source, {0, 0});
  EXPECT_FALSE(bitmap.IsModified()) << "an empty destination copies nothing";
  // The destination is cut to 8..9 in both directions. Starting the source at (1, 1), target pixel
  // (9, 9) takes source pixel (2, 2), the one with a different colour.
  bitmap.BitBltFast({8, 8, 20, 20}, source, {1, 1});
  EXPECT_EQ(Pixel(bitmap, 8, 8), MColor(7, 7, 7, 7));
  EXPECT_EQ(Pixel(bitmap, 9, 9), MColor(9, 9, 9, 9));
  EXPECT_TRUE(bitmap.IsModified());

  MBitmap palettised;
  palettised.CreatePalletized({3, 3});
  bitmap.ClearModified();
  bitmap.BitBltFast({0, 0, 9, 9}, palettised, {0, 0});
  EXPECT_FALSE(bitmap.IsModified()) << "palettised blocks are never read four bytes a pixel";
  // The opposite direction is refused too: writing four-byte pixels over one-byte indices would
  // run past them, so index 0 keeps its value.
  palettised.BitBltFast({0, 0, 2, 2}, source, {0, 0});
  EXPECT_EQ(palettised.GetIndices()[0], 0);

  MBitmap corner({10, 10});
  SetPixel(corner, 1, 1, MColor(5, 6, 7, 8));
  // The negative corner is cut to 0, so columns and rows 0 to 1 remain and pixel (1, 1) keeps its
  // place.
  corner.Crop({-3, -3, 1, 1});
  EXPECT_EQ(corner.GetSize(), MVector2DT<int>(2, 2));
  EXPECT_EQ(Pixel(corner, 1, 1), MColor(5, 6, 7, 8));
  EXPECT_EQ(corner.GetClipRect(), MRectT<int>(0, 0, 1, 1));
  // A crop that misses the bitmap altogether leaves it empty and releases the block.
  corner.Crop({20, 20, 30, 30});
  EXPECT_TRUE(corner.IsEmpty());
  EXPECT_EQ(corner.m_Pixels, nullptr);

  MBitmap whole({4, 4});
  whole.ClearModified();
  // Cropping to the full area changes nothing and must not set the mark.
  whole.Crop({0, 0, 3, 3});
  EXPECT_FALSE(whole.IsModified());

  MPalette palette;
  for (MColor& entry : palette.m_Colors) entry = MColor(3, 3, 3, 3);
  MBitmap indexed;
  indexed.CreatePalletized({4, 4}, palette);
  // A crop to a smaller area turns a palettised bitmap into a 32-bit one, so code holding its
  // palette or index pointers must not use them afterwards.
  indexed.Crop({1, 1, 2, 2});
  EXPECT_FALSE(indexed.IsPalletized());
  EXPECT_EQ(indexed.GetSize(), MVector2DT<int>(2, 2));
  EXPECT_EQ(Pixel(indexed, 1, 1), MColor(3, 3, 3, 3));
}

TEST(ImagePrimitives, StridedCopyAndFill) {
  Ipp8u block[3 * 2 * 4] = {};
  const Ipp8u value[4] = {1, 2, 3, 4};
  // Rows are 12 bytes apart, three pixels of four. Starting at byte 4 fills the right two columns
  // in both rows and skips the first.
  EXPECT_EQ(ippiSet_8u_C4R(value, block + 4, 12, IppiSize{2, 2}), ippStsNoErr);
  EXPECT_EQ(block[0], 0);
  // Byte 4 + 12 + 7 = 23 is the last of the block, the alpha of the bottom right pixel, so the
  // second row was reached by its stride.
  EXPECT_EQ(block[4 + 12 + 7], 4);
  Ipp8u copy[3 * 2 * 4] = {};
  EXPECT_EQ(ippiCopy_8u_C4R(block, 12, copy, 12, IppiSize{3, 2}), ippStsNoErr);
  EXPECT_EQ(std::memcmp(block, copy, sizeof block), 0);
  // A width of 0 is reported as an error and not treated as an empty job, so callers have to
  // filter empty areas themselves.
  EXPECT_EQ(ippiCopy_8u_C4R(block, 12, copy, 12, IppiSize{0, 2}), ippStsSizeErr);
  EXPECT_EQ(ippiSet_8u_C4R(value, nullptr, 12, IppiSize{1, 1}), ippStsNullPtrErr);
}

// ---- Adjustments -----------------------------------------------------------------------------

MBitmap Row(std::initializer_list<MColor> colours) {
  // Brace initialisation refuses the narrowing from size_t to int, so the count is cast.
  MBitmap bitmap({static_cast<int>(colours.size()), 1});
  int x = 0;
  for (const MColor& c : colours) SetPixel(bitmap, x++, 0, c);
  // Creation sets the modified mark. Clearing it here lets a test tell whether the adjustment
  // itself set it.
  bitmap.ClearModified();
  return bitmap;
}

TEST(BitmapAdjust, ContrastAndBrightness) {
  MBitmap bitmap = Row({{200, 50, 127, 9}});
  // Contrast spreads the channels away from the middle: 200 would reach about 273 and is held at
  // 255, 50 would fall below zero and is held at 0, and 127 stays. Alpha is not adjusted.
  bitmap.AdjustContrastBrightness(2.0, 0.0);
  EXPECT_EQ(Pixel(bitmap, 0, 0), MColor(255, 0, 127, 9));
  MBitmap brighter = Row({{127, 0, 255, 9}});
  // Brightness 0.1 adds 25.5: 127 becomes 152.5, rounded up to 153, and 0 becomes 26. The 255 is
  // already at its limit.
  brighter.AdjustContrastBrightness(1.0, 0.1);
  EXPECT_EQ(Pixel(brighter, 0, 0), MColor(153, 26, 255, 9));
  MBitmap flat = Row({{10, 200, 255, 9}});
  // Contrast 0 pulls every channel to the middle value 127, whatever it was.
  flat.AdjustContrastBrightness(0.0, 0.0);
  EXPECT_EQ(Pixel(flat, 0, 0), MColor(127, 127, 127, 9));
  MBitmap neutral = Row({{10, 200, 255, 9}});
  neutral.AdjustContrastBrightness(1.0, 0.0);
  EXPECT_EQ(Pixel(neutral, 0, 0), MColor(10, 200, 255, 9));
  // The neutral parameters leave the pixels alone but still set the mark, unlike a colourisation
  // without effect.
  EXPECT_TRUE(neutral.IsModified());
  MBitmap wild = Row({{10, 200, 255, 9}});
  wild.AdjustContrastBrightness(1e300, -1e300);
  wild.AdjustContrastBrightness(std::nan(""), 0.0);
  // Only alpha is compared, because the colour channels after such parameters are not a value to
  // rely on.
  EXPECT_EQ(Pixel(wild, 0, 0).a, 9) << "extreme parameters stay defined";
}

TEST(BitmapAdjust, HSVSaturationAndBrightnessInversion) {
  MBitmap bitmap = Row({{200, 100, 50, 1}, {0, 0, 255, 2}, {10, 10, 10, 3}});
  MBitmap untouched = bitmap;
  untouched.AdjustHSV(0, 0, 0);
  EXPECT_EQ(Pixel(untouched, 0, 0), MColor(200, 100, 50, 1));
  // Removing saturation raises each channel to the largest one and not to an average: (200, 100,
  // 50) becomes 200 throughout, and pure blue becomes white.
  bitmap.AdjustHSV(0, -1, 0);
  EXPECT_EQ(Pixel(bitmap, 0, 0), MColor(200, 200, 200, 1));
  EXPECT_EQ(Pixel(bitmap, 1, 0), MColor(255, 255, 255, 2));
  EXPECT_EQ(Pixel(bitmap, 2, 0), MColor(10, 10, 10, 3));

  MBitmap round = Row({{200, 100, 50, 255}});
  // A factor of 1 is not a way to leave a bitmap unchanged: the conversion costs one step of
  // green.
  round.ChangeSaturation(0, 1.0f);
  EXPECT_EQ(Pixel(round, 0, 0), MColor(200, 99, 50, 255)) << "through 8-bit HSV and back";

  MBitmap inverted = Row({{0, 0, 0, 5}, {255, 255, 255, 5}, {200, 100, 0, 5}, {128, 128, 128, 5}});
  // Brightness turns into 255 minus the largest channel while the proportions stay: 200 becomes
  // 55, and 100 becomes 100 * 55 / 200 = 27.5, cut to 27.
  inverted.InvertBrightness();
  EXPECT_EQ(Pixel(inverted, 0, 0), MColor(255, 255, 255, 5));
  EXPECT_EQ(Pixel(inverted, 1, 0), MColor(0, 0, 0, 5));
  EXPECT_EQ(Pixel(inverted, 2, 0), MColor(55, 27, 0, 5));
  EXPECT_EQ(Pixel(inverted, 3, 0), MColor(127, 127, 127, 5));

  MBitmap twice = Row({{1, 2, 3, 4}});
  // Unlike the brightness inversion, this replaces each colour channel by 255 minus itself, so a
  // second call restores the pixel exactly.
  twice.Invert();
  EXPECT_EQ(Pixel(twice, 0, 0), MColor(254, 253, 252, 4));
  twice.Invert();
  EXPECT_EQ(Pixel(twice, 0, 0), MColor(1, 2, 3, 4));
  twice.SetAlpha(99);
  EXPECT_EQ(Pixel(twice, 0, 0), MColor(1, 2, 3, 99));
}

TEST(BitmapAdjust, FixZeroAlphaSpreadsVisibleColours) {
  MBitmap square({3, 3});
  square.Fill(MColor(0, 0, 0, 0));
  SetPixel(square, 1, 1, MColor(10, 20, 30, 200));
  // The eight clear pixels take the colour of the visible one but stay at alpha 0, so the picture
  // looks the same while blending across the edge no longer pulls in black.
  square.FixZeroAlpha();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if (x != 1 || y != 1) {
        EXPECT_EQ(Pixel(square, x, y), MColor(10, 20, 30, 0)) << x << "," << y;
      }

  MBitmap column({1, 3});
  column.Fill(MColor(7, 7, 7, 0));
  SetPixel(column, 0, 0, MColor(40, 50, 60, 255));
  // Row 1 touches the visible pixel and gets its colour. Row 2 could only be reached in a further
  // step over a diagonal, which a column one pixel wide does not have, so it ends as clear red.
  column.FixZeroAlpha();
  EXPECT_EQ(Pixel(column, 0, 1), MColor(40, 50, 60, 0));
  EXPECT_EQ(Pixel(column, 0, 2), MColor(255, 0, 0, 0)) << "no diagonal reaches it";

  MBitmap red({2, 1});
  red.Fill(MColor(0, 0, 0, 0));
  SetPixel(red, 0, 0, MColor(255, 0, 0, 255));
  red.FixZeroAlpha();
  // A red spread from a visible pixel is stored as 254, so it differs from the 255 that marks a
  // pixel nothing reached.
  EXPECT_EQ(Pixel(red, 1, 0), MColor(254, 0, 0, 0));

  // Spreading runs over diagonals, from the first ring outwards.
  MBitmap wide({5, 5});
  wide.Fill(MColor(0, 0, 0, 0));
  SetPixel(wide, 0, 0, MColor(1, 2, 3, 255));
  wide.FixZeroAlpha();
  // The colour travels from (0, 0) by way of (1, 1) to (2, 2) and on to (4, 4), so the order of
  // the steps matters: a ring must be filled before the next one reads it.
  EXPECT_EQ(Pixel(wide, 2, 2), MColor(1, 2, 3, 0));
  EXPECT_EQ(Pixel(wide, 4, 4), MColor(1, 2, 3, 0));

  MBitmap palettised;
  palettised.CreatePalletized({2, 2});
  // A palettised bitmap is left alone, and its clear palette entries do not even turn red.
  palettised.FixZeroAlpha();
  EXPECT_EQ(palettised.GetPalette()->m_Colors[0], MColor(0, 0, 0, 0));
}

// ---- Colourisation settings --------------------------------------------------------------------

MXmlItem Stored(MColorizationSettings settings) {
  // Store works in both directions, and the store's mode decides which. The item must outlive the
  // store, which holds its address. Taking the settings by value leaves the caller's object out of
  // it.
  MXmlItem item(MStringT<60>("Control"));
  MXmlStore store(MXmlStore::kSave, &item);
  settings.Store(store);
  return item;
}

MColorizationSettings Read(std::initializer_list<std::pair<const char*, const char*>> attributes) {
  MXmlItem item(MStringT<60>("Control"));
  for (const auto& a : attributes) item.SetAttribute(MStringT<60>(a.first), MVariant(MStringT<60>(a.second)));
  MColorizationSettings settings;
  // Preset to values that are not the defaults, so that a reader which merely skips missing
  // attributes would be noticed.
  settings.m_Contrast = 5;  // a missing attribute resets to the default
  settings.m_Enabled = true;
  // Mode 0 reads from the item into the settings.
  MXmlStore store(0, &item);
  settings.Store(store);
  return settings;
}

TEST(ColorizationSettings, StoredFormAndDefaults) {
  // Default values are not written at all. This works only because reading resets whatever is
  // missing.
  EXPECT_EQ(Stored(MColorizationSettings()).GetAttributeCount(), 0);
  const MColorizationSettings defaults = Read({});
  EXPECT_FALSE(defaults.m_Enabled);
  EXPECT_EQ(defaults.m_Contrast, 1.0);

  // Six hex digits are red, green and blue: 80 is 128, FF is 255 and 40 is 64. The alpha left out
  // reads as 255.
  EXPECT_EQ(Read({{"Colorize", "80FF40"}}).m_Color, MColor(128, 255, 64, 255));
  EXPECT_EQ(Read({{"ColorizeAlgorithm", "Linear brightness"}}).m_Algorithm, 1);
  EXPECT_EQ(Read({{"ColorizeAlgorithm", "linear BRIGHTNESS"}}).m_Algorithm, 1);
  // The algorithm is matched by its whole name without regard to case. The mere beginning of a
  // name is not accepted and falls back to 0.
  EXPECT_EQ(Read({{"ColorizeAlgorithm", "Bright"}}).m_Algorithm, 0);
  EXPECT_EQ(Read({{"ColorizeAlgorithm", ""}}).m_Algorithm, 0);

  MColorizationSettings almost;
  // A difference of 1e-11 counts as the default and is not written, while 0.001 is. Rounding noise
  // therefore adds no attribute.
  almost.m_Contrast = 1.00000000001;
  EXPECT_EQ(Stored(almost).FindAttribute(MStringT<60>("AdjustContrast")), nullptr);
  almost.m_Contrast = 1.001;
  EXPECT_NE(Stored(almost).FindAttribute(MStringT<60>("AdjustContrast")), nullptr);

  MColorizationSettings full;
  full.m_Enabled = true;
  full.m_Color = MColor(1, 2, 3, 4);
  full.m_Hue = 0.25;
  full.m_ColorizeBrightness = true;
  full.m_Algorithm = MColorizationBrightnessAlgorithm::BrightnessOnlySaturated;
  // Saved and read into a fresh object. The alpha of 4 must survive too, and the saturation flag,
  // which was not set, must come back false.
  MXmlItem item = Stored(full);
  EXPECT_EQ(Text(item.GetAttribute(MStringT<60>("ColorizeAlgorithm"), MStringT<60>())), "Brightness only saturated");
  MColorizationSettings back;
  MXmlStore load(0, &item);
  back.Store(load);
  EXPECT_TRUE(back.m_Enabled);
  EXPECT_EQ(back.m_Color, MColor(1, 2, 3, 4));
  EXPECT_EQ(back.m_Hue, 0.25);
  EXPECT_TRUE(back.m_ColorizeBrightness);
  EXPECT_FALSE(back.m_ColorizeSaturation);
  EXPECT_EQ(back.m_Algorithm, 2);
}

TEST(ColorizationSettings, IdentifyingText) {
  MColorizationSettings settings;
  // The text begins with the colour as eight hex digits, red first and alpha last: 80 00 00 FF is
  // the default colour (128, 0, 0, 255).
  EXPECT_EQ(Text(settings.GetID()), "800000FF");
  settings.m_Brightness = 0.5;
  EXPECT_EQ(Text(settings.GetID()), "800000FF") << "disabled: the colour alone";
  settings = MColorizationSettings();
  settings.m_Enabled = true;
  settings.m_Color = MColor(255, 0, 0, 255);
  settings.m_Brightness = 0.1;
  // Five adjustments follow the colour with four decimals each and no separator, brightness first
  // and contrast second. If one differs from its default, all five appear.
  EXPECT_EQ(Text(settings.GetID()), "FF0000FF0.10001.00000.00000.0000");
  settings.m_Brightness = 0;
  settings.m_ColorizeSaturation = true;
  // With the adjustments back at their defaults the numbers vanish and two flag digits follow the
  // colour, saturation first.
  EXPECT_EQ(Text(settings.GetID()), "FF0000FF10");
  settings.m_Algorithm = MColorizationBrightnessAlgorithm::LinearBrightness;
  // An algorithm other than 0 adds its number behind the flags, so 10 becomes 101.
  EXPECT_EQ(Text(settings.GetID()), "FF0000FF101");
  MColorizationSettings contrast;
  contrast.m_Enabled = true;
  contrast.m_Color = MColor(128, 0, 0, 0);
  contrast.m_Contrast = 2;
  // Reads as 80000000, then 0.0000 for brightness and 2.0000 for contrast. The colour stays in the
  // text even though its alpha is 0.
  EXPECT_EQ(Text(contrast.GetID()), "800000000.00002.00000.00000.0000");
}

TEST(ColorizationSettings, RecolouringBitmaps) {
  MColorizationSettings settings;
  settings.m_Enabled = true;
  // Alpha 0 gives the colour no weight, and the other settings are at their defaults, so the
  // enabled settings still have no effect.
  settings.m_Color = MColor(0, 0, 0, 0);
  MBitmap bitmap = Row({{255, 0, 0, 255}, {90, 90, 90, 10}});
  bitmap.Colorize(settings);
  EXPECT_EQ(Pixel(bitmap, 0, 0), MColor(255, 0, 0, 255));
  EXPECT_FALSE(bitmap.IsModified()) << "no effect: untouched and unmarked";

  settings.m_Color = MColor(0, 0, 255, 255);
  bitmap.Colorize(settings);
  // Green ends at 3 and not 0. The comparison is exact, so it also fixes the rounding on the way
  // through hue and back.
  EXPECT_EQ(Pixel(bitmap, 0, 0), MColor(0, 3, 255, 255));
  EXPECT_EQ(Pixel(bitmap, 1, 0), MColor(90, 90, 90, 10)) << "a grey stays grey";
  EXPECT_TRUE(bitmap.IsModified());

  MColorizationSettings contrastOnly;
  contrastOnly.m_Enabled = true;
  contrastOnly.m_Color = MColor(128, 0, 0, 0);
  // The colour has no weight here, so the contrast works alone and gives the same bytes as the
  // contrast test above.
  contrastOnly.m_Contrast = 2;
  MBitmap raised = Row({{200, 50, 127, 1}});
  raised.Colorize(contrastOnly);
  EXPECT_EQ(Pixel(raised, 0, 0), MColor(255, 0, 127, 1));

  MPalette palette;
  for (MColor& entry : palette.m_Colors) entry = MColor(255, 0, 0, 255);
  MBitmap indexed;
  indexed.CreatePalletized({2, 2}, palette);
  indexed.GetIndices()[3] = 7;
  // For a palettised bitmap the palette is recoloured and the indices stay, so entry 7 changes and
  // the pixel still points to it.
  indexed.Colorize(settings);
  EXPECT_EQ(indexed.GetPalette()->m_Colors[7], MColor(0, 3, 255, 255));
  EXPECT_EQ(indexed.GetIndices()[3], 7);
}

}  // namespace
