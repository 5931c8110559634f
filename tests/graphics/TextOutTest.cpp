// The software drawer's alpha-mask blit and its text output: weights, mask geometry and
// inversion on masks made here, the shadow rule and the layout through the text core with
// a font whose glyph cache holds block glyphs (exact pixel positions), and one real face.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MFont.h"
#include "graphics/raster/MBitmapAlphaMask.h"
#include "graphics/raster/MDrawerToMBitmap.h"
#include "io/MFileStream.h"

// GoogleTest finds PrintTo through argument-dependent lookup, so it stands at global scope beside
// MRectT. In the unnamed namespace below, a failing EXPECT_EQ on rectangles would not see it.
template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

using Rect = MRectT<int>;
using Point = MVector2DT<int>;

// Opaque and just short of white, it differs from the inks copied onto it, so a pixel equal to it
// was left alone.
const MColor kBackground(250, 250, 250, 255);

// SetTarget takes the address of a bitmap, so the result has to live in a named variable for as
// long as a drawer paints on it.
MBitmap Target(int width, int height) {
  MBitmap target({width, height});
  target.Fill(kBackground);
  return target;
}

// Pixels lie row after row: in a bitmap 40 wide, (3, 2) is index 2 * 40 + 3 = 83. Nothing is
// checked here, so x and y must lie inside the bitmap.
MColor At(const MBitmap& bitmap, int x, int y) { return bitmap.GetColors()[y * bitmap.GetWidth() + x]; }

// Copies the whole bitmap, whatever its clip rectangle, so that one EXPECT_EQ compares two images
// by value.
std::vector<MColor> Pixels(const MBitmap& bitmap) {
  return std::vector<MColor>(bitmap.GetColors(), bitmap.GetColors() + bitmap.GetWidth() * bitmap.GetHeight());
}

// ---- Alpha-mask blit ---------------------------------------------------------------------

TEST(AlphaMaskBlit, WeightIsAlphaPlusOneTimesCoverageOverTwoFiftySix) {
  MAlphaMask mask({3, 1});
  mask.At(0, 0) = 90;
  mask.At(1, 0) = 255;
  mask.At(2, 0) = 200;
  MBitmap target({3, 1});
  // No source colour below has alpha 77, so finding it afterwards shows that the blend left the
  // alpha byte alone.
  target.Fill(MColor(0, 0, 0, 77));
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  // The weight is (180 + 1) * 90 / 256 = 63 with the fraction dropped, and 255 * 63 / 256 then
  // gives 62.
  drawer.AlphaMask(Rect(0, 0, 0, 0), mask, {0, 0}, MColor(255, 255, 255, 180), MColorOp::AlphaBlend);
  EXPECT_EQ(At(target, 0, 0), MColor(62, 62, 62, 77)) << "weight 63 of white over black";
  // The weight is 256 * 255 / 256 = 255. Taking 255 parts of 256 would turn 13 into 12, so the
  // full weight has to stand for the whole source colour.
  drawer.AlphaMask(Rect(1, 0, 1, 0), mask, {1, 0}, MColor(13, 200, 99, 255), MColorOp::AlphaBlend);
  EXPECT_EQ(At(target, 1, 0), MColor(13, 200, 99, 77)) << "alpha 255 at coverage 255 replaces exactly";
  // Here (127 + 1) * 200 / 256 = 100, and 255 * 100 / 256 = 99.
  drawer.AlphaMask(Rect(2, 0, 2, 0), mask, {2, 0}, MColor(255, 0, 0, 127), MColorOp::AlphaBlend);
  EXPECT_EQ(At(target, 2, 0), MColor(99, 0, 0, 77)) << "weight 100; the alpha byte never changes";
}

// Mask pixel (x, y) holds 1 + 16 x + y; Copy at alpha 255 writes coverage into the alpha
// byte, so a painted pixel names its mask pixel.
void FillCoordinates(MAlphaMask& mask) {
  // The values stay distinct and nonzero in a byte up to 15 columns and 16 rows. The 8 x 6 masks
  // used below reach 1 + 16 * 7 + 5 = 118.
  for (int y = 0; y < mask.GetHeight(); ++y)
    for (int x = 0; x < mask.GetWidth(); ++x) mask.At(x, y) = static_cast<uint8_t>(1 + 16 * x + y);
}

TEST(AlphaMaskBlit, TheMaskStaysAnchoredAndBoundsTheBlock) {
  struct Case {
    Point maskSize, pos;
    Rect dst, clip;
    Rect drawn;     // empty: nothing
    Point drawnAt;  // the mask pixel on drawn's top-left corner
  };
  // Right and bottom are inclusive: this covers all 40 x 40 pixels, and a right edge one less than
  // the left, as in (0, 0, -1, -1), makes a rectangle that contains nothing.
  const Rect all(0, 0, 39, 39);
  // In the first row, position -3 moves the mask's start from column 10 to 13, its 8 columns end
  // at 20, and the rectangle's bottom cuts its 6 rows to 4. In the clipped row the mask stays
  // anchored at (3, 4), so the clip's corner (6, 6) shows mask pixel (3, 2).
  const Case cases[] = {
      {{8, 6}, {-3, 0}, Rect(10, 5, 30, 8), all, Rect(13, 5, 20, 8), {0, 0}},   // negative position
      {{8, 6}, {2, 1}, Rect(0, 0, 39, 39), all, Rect(0, 0, 5, 4), {2, 1}},      // width - mx columns
      {{8, 6}, {0, 0}, Rect(3, 4, 20, 20), Rect(6, 6, 39, 39), Rect(6, 6, 10, 9), {3, 2}},  // clipped start
      {{8, 6}, {8, 0}, Rect(0, 0, 39, 39), all, Rect(0, 0, -1, -1), {0, 0}},    // at the width
      {{8, 6}, {0, 6}, Rect(0, 0, 39, 39), all, Rect(0, 0, -1, -1), {0, 0}},    // at the height
      {{8, 6}, {0, 0}, Rect(5, 0, 4, 39), all, Rect(0, 0, -1, -1), {0, 0}},     // empty rectangle
      {{0, 0}, {0, 0}, Rect(0, 0, 39, 39), all, Rect(0, 0, -1, -1), {0, 0}},    // empty mask
  };
  for (const Case& c : cases) {
    MAlphaMask mask(c.maskSize);
    FillCoordinates(mask);
    MBitmap target = Target(40, 40);
    target.SetClipRect(c.clip);
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    // At alpha 255 the weight is 256 * c / 256 = c, so the alpha byte receives the mask value
    // unchanged.
    drawer.AlphaMask(c.dst, mask, c.pos, MColor(1, 2, 3, 255), MColorOp::Copy);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        // In the first case (14, 6) lies one right and one below the drawn corner, so it expects
        // mask pixel (1, 1), alpha 18. The whole target is compared, so a stray pixel outside the
        // drawn block fails as well.
        const MColor expected =
            c.drawn.Contains({x, y})
                ? MColor(1, 2, 3, uint8_t(1 + 16 * (c.drawnAt.x + x - c.drawn.left) + c.drawnAt.y + y - c.drawn.top))
                : kBackground;
        ASSERT_EQ(At(target, x, y), expected) << x << ", " << y << " for " << testing::PrintToString(c.dst);
      }
  }
}

TEST(AlphaMaskBlit, InversionAndCopyReachEveryPixelOfTheClippedRectangle) {
  MAlphaMask zeros({10, 10});
  zeros.Fill(0);
  MBitmap target = Target(12, 12);
  target.SetClipRect(Rect(2, 0, 11, 11));
  // The last argument inverts the mask: coverage 0 counts as 255 and the opaque colour replaces
  // the background. Without it these zeros would blend nothing. The clip cuts columns 0..9 to
  // 2..9.
  target.AlphaMask(Rect(0, 1, 9, 4), zeros, {0, 0}, MColorOp::AlphaBlendOp{MColor(9, 8, 7, 255)}, 1);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(At(target, x, y), Rect(2, 1, 9, 4).Contains({x, y}) ? MColor(9, 8, 7, 255) : kBackground) << x << ", " << y;

  MAlphaMask mixed({4, 4});
  mixed.Fill(0);
  mixed.At(1, 1) = 255;
  MBitmap copied = Target(6, 6);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&copied);
  // The clip is set after the drawer got its target, the other way round than in the geometry
  // test, and must count just the same.
  copied.SetClipRect(Rect(0, 0, 2, 5));
  // With alpha 0 the weight is 0 even at coverage 255, since 1 * 255 / 256 drops to 0. Copy is a
  // plain write all the same, so colour and alpha 0 land on each pixel of the clipped rectangle.
  drawer.AlphaMask(Rect(0, 0, 3, 3), mixed, {0, 0}, MColor(40, 50, 60, 0), MColorOp::Copy);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      ASSERT_EQ(At(copied, x, y), Rect(0, 0, 2, 3).Contains({x, y}) ? MColor(40, 50, 60, 0) : kBackground)
          << "coverage 0 included, at " << x << ", " << y;
  MBitmap blended = Target(6, 6);
  drawer.SetTarget(&blended);
  drawer.AlphaMask(Rect(0, 0, 3, 3), mixed, {0, 0}, MColor(40, 50, 60, 0), MColorOp::AlphaBlend);
  EXPECT_EQ(Pixels(blended), Pixels(Target(6, 6))) << "AlphaBlend at alpha 0 changes nothing";
  // The colour is opaque here, so a mode that was let through would show at the mask's one covered
  // pixel.
  for (int mode : {0, -2, 27}) drawer.AlphaMask(Rect(0, 0, 3, 3), mixed, {0, 0}, MColor(40, 50, 60, 255), MColorOp::Enum(mode));
  EXPECT_EQ(Pixels(blended), Pixels(Target(6, 6))) << "modes outside 1..26 paint nothing";
}

// ---- Text --------------------------------------------------------------------------------

// A font whose processor has no face: its glyph cache holds, for every printable ASCII
// character, a 5 x 8 block one pixel right of the pen and 8 above the baseline, filled with
// the character's code as coverage (solid: 255); the blank has no mask. 7 pixels per
// character, lines of the given height, baseline 9 below the line's top.
class BlockFont : public MFont {
 public:
  // With the ascent 9 and m_Top 8, a glyph starts 9 - 8 = 1 row below the line's top: at pen 0 it
  // covers columns 1..5 and rows 1..8. The line height moves only the lines after the first.
  explicit BlockFont(int lineHeight, bool solid = false) {
    m_Processor = new MFontProcessor;  // private: the font deletes it
    m_Processor->m_LineHeight = lineHeight;
    m_Processor->m_Ascent = 9;
    for (int c = 32; c < 127; ++c) {
      MFontCharacter& entry = m_Processor->m_Characters[c];
      entry.m_Loaded = 1;
      entry.m_GlyphIndex = static_cast<uint32_t>(c);
      // Advances count 64ths of a pixel, so 448 moves the pen by 7.
      entry.m_AdvanceX = 7 * 64;
      // The blank keeps its loaded entry and its advance, so it still moves the pen.
      if (c == ' ') continue;
      entry.m_Left = 1;
      entry.m_Top = 8;
      entry.m_Mask = new MAlphaMask(MVector2DT<int>(5, 8));
      entry.m_Mask->Fill(solid ? 255 : static_cast<unsigned char>(c));
    }
  }
};

// Where a glyph painted by Copy at alpha 255 lies: its alpha byte is the character's code.
std::string Row(const MBitmap& bitmap, int y) {
  std::string row;
  for (int x = 0; x < bitmap.GetWidth(); ++x) {
    const MColor c = At(bitmap, x, y);
    // This needs an ink of alpha 255 and a font that is not solid. The codes then lie below 127
    // while the background's alpha is 255, so no glyph pixel can equal the background.
    row += c == kBackground ? '.' : static_cast<char>(c.a);
  }
  return row;
}

// Makes the painting passes visible: AlignedTextOut calls the virtual core once for the shadow, if
// there is one, and once for the text. The override logs each call and then lets the base class
// paint, so a test can check both the calls and the pixels.
class ShadowDrawer : public MDrawerToMBitmap {
 public:
  void SetShadow(uint8_t alpha) { m_TextShadowAlpha = alpha; }
  void SetOffset(Point offset) { m_Offset = offset; }
  void AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum op) override {
    // Logged before painting and in call order, so cores[0] is the first pass. The rectangle is
    // the one the core receives, with the origin offset already added.
    cores.push_back({rect, colour});
    MDrawerToMBitmap::AlignedTextOutCore(font, rect, text, flags, colour, op);
  }
  struct Core {
    Rect rect;
    MColor colour;
  };
  std::vector<Core> cores;
};

TEST(TextOutput, LayoutPlacesBlockGlyphsThroughTheCore) {
  BlockFont font(12);
  const MColor ink(1, 2, 3, 255);
  {
    MBitmap target = Target(40, 12);
    ShadowDrawer drawer;
    drawer.SetTarget(&target);
    // 'a' stands at pen 0 and covers columns 1..5, the blank moves the pen from 7 to 14, and 'b'
    // covers 15..19.
    drawer.AlignedTextOut(font, Rect(0, 0, 39, 11), MStringT<60>("a b"), MSet<char>(), ink, MColorOp::Copy);
    EXPECT_EQ(Row(target, 0), std::string(40, '.'));
    EXPECT_EQ(Row(target, 1), ".aaaaa.........bbbbb....................") << "the blank advances, painting nothing";
    EXPECT_EQ(Row(target, 8), Row(target, 1));
    EXPECT_EQ(Row(target, 9), std::string(40, '.'));
  }
  {
    MBitmap capitals = Target(40, 12), plain = Target(40, 12);
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&plain);
    drawer.AlignedTextOut(font, Rect(0, 0, 39, 11), MStringT<60>("ABC"), MSet<char>(), ink, MColorOp::Copy);
    font.m_AllCapitals = 1;
    drawer.SetTarget(&capitals);
    drawer.AlignedTextOut(font, Rect(0, 0, 39, 11), MStringT<60>("abc"), MSet<char>(), ink, MColorOp::Copy);
    // The blocks below use the same font, so the flag has to go back before they paint lower-case
    // text.
    font.m_AllCapitals = 0;
    EXPECT_EQ(Row(capitals, 4), ".AAAAA..BBBBB..CCCCC....................");
    EXPECT_EQ(Pixels(capitals), Pixels(plain));
  }
  {
    // Lines 12 apart: the second line's top (12) lies inside a rectangle to 12, not one to 11.
    MBitmap twoLines = Target(20, 30), oneLine = Target(20, 30);
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&twoLines);
    // A line is admitted by its top alone. The second one starts at 12, and its glyphs at 12 + 1 =
    // 13, already below the rectangle.
    drawer.AlignedTextOut(font, Rect(0, 0, 19, 12), MStringT<60>("x\ny"), MSet<char>(), ink, MColorOp::Copy);
    EXPECT_EQ(Row(twoLines, 5), ".xxxxx..............");
    EXPECT_EQ(Row(twoLines, 13), ".yyyyy..............") << "the second line may reach below the rectangle";
    drawer.SetTarget(&oneLine);
    drawer.AlignedTextOut(font, Rect(0, 0, 19, 11), MStringT<60>("x\ny"), MSet<char>(), ink, MColorOp::Copy);
    EXPECT_EQ(Row(oneLine, 5), ".xxxxx..............");
    EXPECT_EQ(Row(oneLine, 13), std::string(20, '.'));
  }
  {
    // Single line wider than the rectangle: painted past its right edge, up to the clip.
    MBitmap target = Target(30, 12);
    target.SetClipRect(Rect(0, 0, 24, 11));
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    // The pens are 0, 7, 14 and 21. The last glyph would cover columns 22..26, and the clip's
    // right edge at 24 leaves three of them.
    drawer.AlignedTextOut(font, Rect(0, 0, 9, 11), MStringT<60>("pqrs"), MSet<char>{4}, ink, MColorOp::Copy);
    EXPECT_EQ(Row(target, 3), ".ppppp..qqqqq..rrrrr..sss.....");
    // A glyph partly outside the clip: only its inside is painted (rows too).
    target.SetClipRect(Rect(3, 4, 29, 11));
    MBitmap clipped = Target(30, 12);
    clipped.SetClipRect(Rect(3, 4, 29, 11));
    drawer.SetTarget(&clipped);
    // Unclipped, the glyph would cover columns 1..5 and rows 1..8. The clip from (3, 4) leaves
    // columns 3..5 and starts at row 4.
    drawer.AlignedTextOut(font, Rect(0, 0, 29, 11), MStringT<60>("k"), MSet<char>(), ink, MColorOp::Copy);
    EXPECT_EQ(Row(clipped, 3), std::string(30, '.'));
    EXPECT_EQ(Row(clipped, 4), "...kkk........................");
  }
  {
    // The origin offset moves the whole text.
    MBitmap target = Target(30, 20);
    ShadowDrawer drawer;
    drawer.SetTarget(&target);
    // The pen now starts at 4 and the line at 3, so 'm' covers columns 5..9, 'n' covers 12..16,
    // and both cover rows 4..11.
    drawer.SetOffset({4, 3});
    drawer.AlignedTextOut(font, Rect(0, 0, 25, 11), MStringT<60>("mn"), MSet<char>(), ink, MColorOp::Copy);
    ASSERT_EQ(drawer.cores.size(), 1u);
    EXPECT_EQ(drawer.cores[0].rect, Rect(4, 3, 29, 14));
    EXPECT_EQ(Row(target, 3), std::string(30, '.'));
    EXPECT_EQ(Row(target, 4), ".....mmmmm..nnnnn.............");
    EXPECT_EQ(Row(target, 11), Row(target, 4));
    EXPECT_EQ(Row(target, 12), std::string(30, '.'));
  }
}

TEST(TextOutput, ShadowNeedsLinesTallerThanTenAndPaintsFirstInTheInvertedColour) {
  // The two heights lie on either side of the limit. The solid font gives full coverage, so text
  // and shadow show their exact colours.
  for (int lineHeight : {10, 11}) {
    BlockFont font(lineHeight, true);
    MBitmap target = Target(20, 14);
    ShadowDrawer drawer;
    drawer.SetTarget(&target);
    drawer.SetShadow(255);
    drawer.AlignedTextOut(font, Rect(0, 0, 19, 13), MStringT<60>("H"), MSet<char>(), MColor(255, 255, 255, 255),
                          MColorOp::AlphaBlend);
    if (lineHeight == 10) {
      EXPECT_EQ(drawer.cores.size(), 1u);
      // This is the bottom right corner a shadow would have covered.
      EXPECT_EQ(At(target, 6, 9), kBackground) << "no shadow";
      continue;
    }
    ASSERT_EQ(drawer.cores.size(), 2u);
    EXPECT_EQ(drawer.cores[0].rect, Rect(1, 1, 20, 14)) << "the shadow first, one pixel right and down";
    EXPECT_EQ(drawer.cores[0].colour, MColor(0, 0, 0, 255));
    // The glyph (1..5, 1..8) lies over its shadow (2..6, 2..9).
    EXPECT_EQ(At(target, 1, 1), MColor(255, 255, 255, 255));
    EXPECT_EQ(At(target, 5, 8), MColor(255, 255, 255, 255)) << "the text is painted over the shadow";
    EXPECT_EQ(At(target, 6, 2), MColor(0, 0, 0, 255));
    EXPECT_EQ(At(target, 2, 9), MColor(0, 0, 0, 255));
    // This pixel and the next lie just outside both blocks, so a shadow moved further than one
    // pixel would show here.
    EXPECT_EQ(At(target, 1, 9), kBackground);
    EXPECT_EQ(At(target, 7, 5), kBackground);
  }
  // The shadow's colour and strength, in the text's colour operation (Copy writes the
  // weight into the alpha byte).
  BlockFont font(12, true);
  MBitmap target = Target(20, 14);
  ShadowDrawer drawer;
  drawer.SetTarget(&target);
  drawer.SetShadow(64);
  // The shadow's colour is 255 minus each channel: (0, 55, 255). Its strength 64, about a quarter,
  // takes the text's alpha 200 to 50. Copy at coverage 255 then writes 51 * 255 / 256 = 50 for the
  // shadow and 201 * 255 / 256 = 200 for the text.
  drawer.AlignedTextOut(font, Rect(0, 0, 19, 13), MStringT<60>("H"), MSet<char>(), MColor(255, 200, 0, 200),
                        MColorOp::Copy);
  ASSERT_EQ(drawer.cores.size(), 2u);
  EXPECT_EQ(drawer.cores[0].colour, MColor(0, 55, 255, 50));
  EXPECT_EQ(At(target, 6, 2), MColor(0, 55, 255, 50));
  EXPECT_EQ(At(target, 1, 1), MColor(255, 200, 0, 200));
}

TEST(TextOutput, NothingIsPaintedForInvisibleTextMissingGlyphsOrModeNone) {
  BlockFont font(12);
  MFont unloaded;
  const std::vector<MColor> untouched = Pixels(Target(20, 14));
  // The expected number of core calls tells where a text stops. Invisible text and a font never
  // loaded end before the core (0), while an empty text and mode None still go through both passes
  // (2) and paint nothing there.
  struct Case {
    MFont* font;
    const char* text;
    MColor colour;
    MColorOp::Enum op;
    size_t cores;
  };
  const Case cases[] = {
      {&font, "H", MColor(255, 255, 255, 0), MColorOp::AlphaBlend, 0},  // alpha 0: no shadow either
      {&unloaded, "H", MColor(255, 255, 255, 255), MColorOp::AlphaBlend, 0},
      {&font, "", MColor(255, 255, 255, 255), MColorOp::AlphaBlend, 2},
      {&font, "H", MColor(255, 255, 255, 255), MColorOp::None, 2},
  };
  for (const Case& c : cases) {
    MBitmap target = Target(20, 14);
    ShadowDrawer drawer;
    drawer.SetTarget(&target);
    drawer.SetShadow(255);
    drawer.AlignedTextOut(*c.font, Rect(0, 0, 19, 13), MStringT<60>(c.text), MSet<char>(), c.colour, c.op);
    EXPECT_EQ(drawer.cores.size(), c.cores) << c.text << " mode " << int(c.op);
    EXPECT_EQ(Pixels(target), untouched) << c.text << " mode " << int(c.op);
    // The core alone, for the font without glyphs.
    drawer.MDrawerToMBitmap::AlignedTextOutCore(*c.font, Rect(0, 0, 19, 13), MStringT<60>(c.text), MSet<char>(),
                                                c.colour, c.op);
    // The qualified call went past both the logging override and the checks of AlignedTextOut, so
    // the core has to cope with these inputs on its own.
    EXPECT_EQ(Pixels(target), untouched) << c.text << " mode " << int(c.op);
  }
}

// The left edge INT_MAX - 3 plus the glyph's offset of 1 gives INT_MAX - 2, and five columns from
// there would end at INT_MAX + 2. An edge that wrapped round to a negative number could make the
// glyph seem to cross the bitmap.
TEST(TextOutput, GlyphsAtTheEndOfTheCoordinateRangePaintNothing) {
  BlockFont font(12);
  MBitmap target = Target(20, 14);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&target);
  // The glyph starts at INT_MAX - 2: its right edge lies past the largest int.
  drawer.AlignedTextOut(font, Rect(INT_MAX - 3, 0, INT_MAX - 1, 11), MStringT<60>("a"), MSet<char>{4},
                        MColor(1, 2, 3, 255), MColorOp::Copy);
  EXPECT_EQ(Pixels(target), Pixels(Target(20, 14)));
}

TEST(TextOutput, ARealFacePaintsInsideTheLine) {
  // Init comes before the font is loaded and Close after the inner block, whose end destroys the
  // font and the file first.
  MFont::Init();
  {
    // The test needs this font file on the machine; without a loaded face it fails at the
    // assertion below.
    MFileStream file(MStringT<60>("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
                     MSet<unsigned char>{MFileStream::kRead});
    MFont font;
    font.LoadFile(file, 0, 0, 14, 0);
    ASSERT_TRUE(font.HasProcessor());
    MBitmap target({80, 40});
    target.Fill(MColor(255, 255, 255, 255));
    MDrawerToMBitmap drawer;
    drawer.SetTarget(&target);
    drawer.AlignedTextOut(font, Rect(10, 10, 79, 39), MStringT<60>("Hg"), MSet<char>(), MColor(0, 0, 0, 255),
                          MColorOp::AlphaBlend);
    int dark = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 80; ++x) {
        const MColor c = At(target, x, y);
        if (c == MColor(255, 255, 255, 255)) continue;
        ++dark;
        // The box starts at (10, 10), where the text was placed. Its height is exclusive, while
        // the right side allows one column past the measured width.
        if (x < 10 || y < 10 || x > 10 + font.GetTextWidth(MStringT<60>("Hg")) || y >= 10 + font.GetLineHeight()) ++outside;
        EXPECT_EQ(c.a, 255);
        // Black blended over white gives equal channels at any coverage, so a tint would mean that
        // the channels were weighted differently.
        EXPECT_TRUE(c.r == c.g && c.g == c.b);
      }
    EXPECT_GT(dark, 40) << "both glyphs leave ink";
    EXPECT_EQ(outside, 0) << "all of it inside the line's box";
  }
  MFont::Close();
}

}  // namespace
