// The text layout engine's measuring, and the forwarding drawer: offsets, clips and the
// aligned blits.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "graphics/MRenderingDrawer.h"

template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// 7 pixels per character (blank included), lines of 12 pixels and 2 between lines. Every
// glyph but the blank's is a 5 x 8 mask one pixel right of the pen, its top 8 above the
// baseline.
class FixedFont : public MFont {
 public:
  FixedFont() {
    m_Glyph.m_Mask = new MAlphaMask(MVector2DT<int>(5, 8));
    m_Glyph.m_Left = 1;
    m_Glyph.m_Top = 8;
  }
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return m_LineHeightPx; }
  int GetLineSpacing() const override { return 2; }
  int GetAscent() const override { return 9; }
  const MFontCharacter* GetGlyph(MChar c) override { return c == ' ' ? &m_Blank : &m_Glyph; }
  int m_LineHeightPx = 12;
  MFontCharacter m_Glyph, m_Blank;
};

struct Item {
  MRectT<int> cell;
  bool glyph;
};

// Everything a layout hands out.
std::vector<Item> Items(const char* text, MRectT<int> rect, MSet<char> flags, FixedFont& font) {
  MRenderingStringSource source(MStringT<60>(text), &font);
  MRenderingDrawer layout(rect, source, flags);
  std::vector<Item> items;
  MRenderingNextParams params;
  while (layout.GetNext(params)) items.push_back({params.m_Cell, params.m_Glyph != nullptr});
  return items;
}

MRenderingDrawer Layout(MRenderingStringSource& source, MRectT<int> rect, MSet<char> flags) {
  return MRenderingDrawer(rect, source, flags);
}

TEST(TextLayout, TextSizeCountsLinesByPitch) {
  FixedFont font;
  EXPECT_EQ(font.GetTextSize(MStringT<60>("")), MVector2DT<int>(0, 0));
  EXPECT_EQ(font.GetTextSize(MStringT<60>("abc")), MVector2DT<int>(21, 12));
  EXPECT_EQ(font.GetTextSize(MStringT<60>("abcd\nef")), MVector2DT<int>(28, 14 + 12));
  MFont none;
  EXPECT_EQ(none.GetTextSize(MStringT<60>("abc")), MVector2DT<int>(0, 0)) << "a font without processor";
}

TEST(TextLayout, WrapsAtTheLastBlankThatFits) {
  FixedFont font;
  MRenderingStringSource source(MStringT<60>("hello world"), &font);
  MRenderingDrawer layout = Layout(source, MRectT<int>(0, 0, 5 * 7 + 3, 100), MSet<char>());
  EXPECT_EQ(layout.m_LineCount, 2);
  EXPECT_EQ(layout.m_TotalWidth, 35);
  EXPECT_EQ(layout.m_TotalHeight, 14 + 12);
  // the first line hands out the five letters; the blank is consumed, not drawn
  EXPECT_EQ(layout.m_Count, 5);
  EXPECT_EQ(layout.m_Consumed, 6);
}

TEST(TextLayout, CutsAWordWiderThanTheRectangle) {
  FixedFont font;
  MRenderingStringSource source(MStringT<60>("abcdefg"), &font);
  MRenderingDrawer layout = Layout(source, MRectT<int>(0, 0, 20, 100), MSet<char>());
  EXPECT_EQ(layout.m_LineCount, 3);  // abc, def, g
  EXPECT_EQ(layout.m_TotalWidth, 21);
  MRenderingStringSource narrow(MStringT<60>("abc"), &font);
  EXPECT_EQ(Layout(narrow, MRectT<int>(0, 0, 5, 100), MSet<char>()).m_LineCount, 0)
      << "a character wider than the line ends the layout";
}

TEST(TextLayout, SingleLineEndsAtTheFirstLineFeedAndKeepsATrailingBlank) {
  FixedFont font;
  MRenderingStringSource source(MStringT<60>("ab\ncd"), &font);
  MRenderingDrawer layout = Layout(source, MRectT<int>(0, 0, 5, 5), MSet<char>{4});
  EXPECT_EQ(layout.m_TotalWidth, 14);
  EXPECT_EQ(layout.m_Count, 2);
  MRenderingStringSource trailing(MStringT<60>("ab "), &font);
  MRenderingDrawer centred = Layout(trailing, MRectT<int>(0, 0, 99, 20), MSet<char>{0, 4});
  EXPECT_EQ(centred.m_Count, 2) << "the trailing blank is not handed out";
  EXPECT_EQ(centred.m_Width, 21) << "but keeps its width";
  EXPECT_EQ(centred.m_PenX, (100 - 21 + 1) >> 1);
}

TEST(TextLayout, BlockPlacementAndAlignment) {
  FixedFont font;
  struct Case {
    MSet<char> flags;
    int penX, penY;
  };
  const Case cases[] = {
      {MSet<char>(), 10, 20},
      {MSet<char>{0}, 10 + ((50 - 21 + 1) >> 1), 20},
      {MSet<char>{1}, 10 + 50 - 21, 20},
      {MSet<char>{2}, 10, 20 + 40 - 12},
      {MSet<char>{3}, 10, 20 + (40 - 12) / 2},
      {MSet<char>{2, 3}, 10, 20 + (40 - 12) / 2},  // centring before bottom
  };
  for (const Case& c : cases) {
    MRenderingStringSource source(MStringT<60>("abc"), &font);
    MRenderingDrawer layout = Layout(source, MRectT<int>(10, 20, 59, 59), c.flags);
    EXPECT_EQ(layout.m_PenX, c.penX) << int(c.flags.GetBits());
    EXPECT_EQ(layout.m_PenY, c.penY) << int(c.flags.GetBits());
  }
  MRenderingStringSource tall(MStringT<60>("a\nb\nc\nd"), &font);
  EXPECT_EQ(Layout(tall, MRectT<int>(0, 0, 99, 9), MSet<char>{3}).m_PenY, 0) << "no negative offset";
}

TEST(TextLayout, Measuring) {
  FixedFont font;
  MRenderingStringSource source(MStringT<60>("ab cdef g"), &font);
  EXPECT_EQ(MRenderingDrawer::ComputeLongestWordWidth(source), 28);
  EXPECT_EQ(MRenderingDrawer::ComputeTotallyMinimalWidth(source, MSet<char>()), 28);
  EXPECT_EQ(MRenderingDrawer::ComputeTotallyMinimalWidth(source, MSet<char>{4}), 63);
  int used = 0;
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalHeight(source, 49, &used, MSet<char>()), 14 + 12);  // "ab cdef", "g"
  EXPECT_EQ(used, 49);
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalWidth(source, 12, MSet<char>()), 63);
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalWidth(source, 26, MSet<char>()), 42);  // "ab", "cdef g"
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalWidth(source, 100, MSet<char>()), 28);
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalWidth(source, 0, MSet<char>{4}), 63);
  MRenderingStringSource empty(MStringT<60>(""), &font);
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalHeight(empty, 100, &used, MSet<char>()), 0);
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalWidth(empty, 100, MSet<char>()), 0);
}

TEST(TextLayout, NarrowestWidthEndsWhenBlanksOvershootTheLine) {
  // Blanks are measured without a width check, so a line can come out wider than the width
  // it was laid out at; the search must still narrow down.
  FixedFont font;
  for (const char* text : {"x \xb7  #yz", "a    b", "ab   cd  ef    g"}) {
    MStringT<60> line;
    line.SetText8(text, static_cast<int>(std::strlen(text)));
    MRenderingStringSource source(line, &font);
    const int longest = MRenderingDrawer::ComputeLongestWordWidth(source);
    const int unwrapped = MRenderingDrawer(MRenderingDrawer::kUnbounded, source, MSet<char>()).m_TotalWidth;
    for (int height = 0; height <= 60; ++height) {
      const int width = MRenderingDrawer::ComputeMinimalWidth(source, height, MSet<char>());
      EXPECT_GE(width, longest) << text << " " << height;
      EXPECT_LE(width, unwrapped) << text << " " << height;
    }
  }
}

TEST(TextLayout, HandsOutEachItemWithItsCellAndGlyph) {
  FixedFont font;
  EXPECT_TRUE(Items("", MRectT<int>(0, 0, 99, 99), MSet<char>(), font).empty());
  EXPECT_TRUE(Items("", MRectT<int>(0, 0, 99, 99), MSet<char>{4}, font).empty());

  MRenderingStringSource source(MStringT<60>("ab"), &font);
  MRenderingDrawer layout(MRectT<int>(10, 20, 99, 99), source, MSet<char>());
  MRenderingNextParams item;
  ASSERT_TRUE(layout.GetNext(item));
  EXPECT_EQ(item.m_Glyph, font.m_Glyph.m_Mask);
  EXPECT_EQ(item.m_GlyphX, 10 + 1);
  EXPECT_EQ(item.m_GlyphY, 20 + 9 - 8);
  EXPECT_EQ(item.m_Cell, MRectT<int>(10, 20, 16, 31));
  font.m_BaselineShift = 2;
  ASSERT_TRUE(layout.GetNext(item));
  EXPECT_EQ(item.m_GlyphY, 20 + 9 - 8 - 2) << "the baseline shift lifts the glyph";
  EXPECT_EQ(item.m_Cell, MRectT<int>(17, 20, 23, 31));
  EXPECT_FALSE(layout.GetNext(item));
}

TEST(TextLayout, WrappedLinesHandOutTheirWordsWithoutTheBreakingBlank) {
  FixedFont font;
  const std::vector<Item> items = Items("hello world", MRectT<int>(0, 0, 5 * 7 + 3, 100), MSet<char>(), font);
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items[4].cell, MRectT<int>(28, 0, 34, 11)) << "the first line ends with o";
  EXPECT_EQ(items[5].cell, MRectT<int>(0, 14, 6, 25)) << "w starts the second line, one pitch down";
  // a word wider than the rectangle is cut where it overflows
  const std::vector<Item> cut = Items("abcdefg", MRectT<int>(0, 0, 20, 100), MSet<char>(), font);
  ASSERT_EQ(cut.size(), 7u);
  EXPECT_EQ(cut[2].cell.top, 0);
  EXPECT_EQ(cut[3].cell, MRectT<int>(0, 14, 6, 25));
  EXPECT_EQ(cut[6].cell.top, 28);
  // control characters take no room and are passed over
  const std::vector<Item> control = Items("a\x01" "b", MRectT<int>(0, 0, 99, 99), MSet<char>(), font);
  ASSERT_EQ(control.size(), 2u);
  EXPECT_EQ(control[1].cell.left, 7);
}

TEST(TextLayout, SingleLineDrawsUpToTheLineFeedAndLinesWhoseTopFits) {
  FixedFont font;
  EXPECT_EQ(Items("ab\ncd", MRectT<int>(0, 0, 99, 99), MSet<char>{4}, font).size(), 2u);
  const std::vector<Item> centred = Items("ab ", MRectT<int>(0, 0, 99, 20), MSet<char>{0, 4}, font);
  ASSERT_EQ(centred.size(), 2u) << "the trailing blank is not drawn";
  const std::vector<Item> plain = Items("ab", MRectT<int>(0, 0, 99, 20), MSet<char>{0, 4}, font);
  EXPECT_EQ(plain[0].cell.left - centred[0].cell.left, 3) << "but moves the centred text by half a blank";
  // a rectangle of height 0 still draws its first line, and no line below it
  EXPECT_EQ(Items("ab\ncd", MRectT<int>(0, 0, 99, -1), MSet<char>(), font).size(), 2u);
  // a line is drawn when its top lies inside, even when it reaches below
  EXPECT_EQ(Items("ab\ncd\nef", MRectT<int>(0, 0, 99, 14), MSet<char>(), font).size(), 4u);
  // centred vertically, a block taller than the rectangle starts at its top
  const std::vector<Item> tall = Items("a\nb\nc\nd", MRectT<int>(0, 5, 99, 14), MSet<char>{3}, font);
  ASSERT_FALSE(tall.empty());
  EXPECT_EQ(tall[0].cell.top, 5);
}

TEST(TextLayout, JustifiedLinesReachTheRightEdgeButTheLastStaysLeft) {
  FixedFont font;
  // "ab cd" is 35 pixels in a line of 52: 17 spare over 5 drawn items and the break blank:
  // 3 after every item, the remaining 2 on the blank between the words.
  const std::vector<Item> items = Items("ab cd efgh", MRectT<int>(0, 0, 51, 99), MSet<char>{0, 1}, font);
  ASSERT_EQ(items.size(), 9u);
  const int lefts[] = {0, 10, 20, 32, 42, 0, 7, 14, 21};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].cell.left, lefts[i]) << i;
  EXPECT_EQ(items[2].cell.right, 28) << "the blank takes the remainder";
  EXPECT_LE(items[4].cell.right, 51);
  // a line ended by a line feed is not stretched
  const std::vector<Item> fed = Items("ab cd\nefgh", MRectT<int>(0, 0, 51, 99), MSet<char>{0, 1}, font);
  ASSERT_EQ(fed.size(), 9u);
  EXPECT_EQ(fed[4].cell.left, 28);
}

TEST(TextLayout, TextIntoAMaskAddsEveryGlyph) {
  FixedFont font;
  font.m_Glyph.m_Mask->Fill(200);
  MAlphaMask mask(MVector2DT<int>(30, 20));
  MAlphaOp::Add op;
  mask.AlignedTextOut(MRectT<int>(0, 0, 29, 19), MStringT<60>("a b"), font, MSet<char>(), op);
  EXPECT_EQ(mask.GetValue(1, 1), 200);   // a: one right of the pen, 8 above the baseline at 9
  EXPECT_EQ(mask.GetValue(6, 1), 0);     // the gap after a
  EXPECT_EQ(mask.GetValue(9, 5), 0);     // the blank has no pixels
  EXPECT_EQ(mask.GetValue(15, 8), 200);  // b
  EXPECT_EQ(mask.GetValue(15, 9), 0);
  mask.AlignedTextOut(MRectT<int>(0, 0, 29, 19), MStringT<60>("a"), font, MSet<char>(), op);
  EXPECT_EQ(mask.GetValue(1, 1), 255) << "overlapping glyphs add up, saturating";
  MFont none;
  MAlphaMask untouched(MVector2DT<int>(4, 4));
  untouched.AlignedTextOut(MRectT<int>(0, 0, 3, 3), MStringT<60>("a"), none, MSet<char>(), op);
  EXPECT_EQ(untouched.GetValue(1, 1), 0);
}

// A back end that records where things land.
class Surface : public MDrawer {
 public:
  int GetWidth() override { return 500; }
  int GetHeight() override { return 400; }
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect; }
  void BitBlt(MRectT<int> dst, MBitmap&, MVector2DT<int> src, unsigned char, MColorOp::Enum) override {
    m_Rects.push_back(dst);
    m_Sources.push_back(src);
    m_Stretched.push_back(false);
  }
  void StretchBlt(MRectT<int> dst, MBitmap&, MRectT<int>, unsigned char, MColorOp::Enum) override {
    m_Rects.push_back(dst);
    m_Sources.push_back({});
    m_Stretched.push_back(true);
  }
  void AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int>, MColor, MColorOp::Enum) override {
    m_Rects.push_back(dst);
    m_MaskSizes.push_back(mask.GetSize());
  }
  void AlignedTextOutCore(MFont&, MRectT<int> rect, const MStringT<60>&, MSet<char>, MColor, MColorOp::Enum) override {
    m_Rects.push_back(rect);
  }
  MRectT<int> m_Clip{0, 0, 499, 399};
  std::vector<MRectT<int>> m_Rects;
  std::vector<MVector2DT<int>> m_Sources;
  std::vector<bool> m_Stretched;
  std::vector<MVector2DT<int>> m_MaskSizes;
};

TEST(ForwardingDrawer, NestedDrawersMoveBlitsAndTextAlike) {
  Surface surface;
  MDrawer window(&surface, {100, 50}, {});
  MDrawer control(&window, {10, 5}, {});
  EXPECT_EQ(control.GetWidth(), 500 - 100 - 10);
  MBitmap bitmap({4, 4});
  FixedFont font;
  control.BitBlt(MRectT<int>(0, 0, 3, 3), bitmap, {0, 0}, 255, MColorOp::AlphaBlend);
  control.AlignedTextOut(font, MRectT<int>(0, 0, 3, 3), MStringT<60>("a"), MSet<char>(), MColor(0, 0, 0, 255),
                         MColorOp::AlphaBlend);
  control.AlignedTextOut(font, MRectT<int>(0, 0, 3, 3), MStringT<60>("a"), MSet<char>(), MColor(0, 0, 0, 0),
                         MColorOp::AlphaBlend);
  ASSERT_EQ(surface.m_Rects.size(), 2u) << "a transparent text paints nothing";
  EXPECT_EQ(surface.m_Rects[0], MRectT<int>(110, 55, 113, 58));
  EXPECT_EQ(surface.m_Rects[1], surface.m_Rects[0]);
}

TEST(ForwardingDrawer, ScopedClipNarrowsAndRestores) {
  Surface surface;
  MDrawer control(&surface, {100, 50}, {});
  {
    MClipRect clip(control, MRectT<int>(-10, -10, 520, 20), true);
    EXPECT_FALSE(clip.IsEmpty());
    EXPECT_EQ(surface.m_Clip, MRectT<int>(90, 40, 499, 70));
    EXPECT_EQ(control.GetClipRect(), MRectT<int>(-10, -10, 399, 20));
  }
  EXPECT_EQ(surface.m_Clip, MRectT<int>(0, 0, 499, 399));
  {
    MClipRect clip(control, MRectT<int>(400, 400, 500, 500), true);
    EXPECT_TRUE(clip.IsEmpty());
    EXPECT_EQ(surface.m_Clip, MRectT<int>(0, 0, 499, 399));
  }
}

TEST(ForwardingDrawer, AlignedBltPlacesScalesAndStretches) {
  struct Case {
    MRectT<int> area;
    int flags;
    MRectT<int> placed;
    bool stretched;
  };
  const Case cases[] = {
      {{0, 0, 99, 99}, 0, {40, 45, 59, 54}, false},               // centred, the odd pixel after
      {{0, 0, 99, 99}, 0x01 | 0x10, {0, 90, 19, 99}, false},      // left, bottom
      {{0, 0, 99, 99}, 0x02 | 0x08, {80, 0, 99, 9}, false},       // right, top
      {{0, 0, 99, 99}, 0x04 | 0x20, {0, 0, 99, 99}, true},        // full width and height
      {{0, 0, 9, 99}, 0x01 | 0x08, {0, 0, 9, 4}, true},           // scaled down, aspect kept
      {{0, 0, -1, 99}, 0, {0, 0, -1, -1}, false},                 // empty area
  };
  for (const Case& c : cases) {
    Surface surface;
    MBitmap bitmap({20, 10});
    MSet<unsigned char> flags;
    for (int bit = 0; bit < 6; ++bit)
      if (c.flags & (1 << bit)) flags << bit;
    const MRectT<int> got =
        surface.AlignedBlt(c.area, bitmap, MRectT<int>(0, 0, 19, 9), flags, 255, MColorOp::AlphaBlend, {-1, -1});
    EXPECT_EQ(got, c.placed) << c.flags;
    if (c.placed.IsEmpty()) {
      EXPECT_TRUE(surface.m_Rects.empty());
      continue;
    }
    ASSERT_EQ(surface.m_Stretched.size(), 1u);
    EXPECT_EQ(surface.m_Stretched.back(), c.stretched) << c.flags;
  }
  Surface surface;
  MAlphaMask mask({20, 10});
  const MRectT<int> got = surface.AlignedBlt(MRectT<int>(0, 0, 9, 99), mask, MRectT<int>(0, 0, 19, 9),
                                             MSet<unsigned char>{0, 3}, MColor(1, 2, 3, 255), MColorOp::AlphaBlend,
                                             {-1, -1});
  EXPECT_EQ(got, MRectT<int>(0, 0, 9, 4));
  ASSERT_EQ(surface.m_MaskSizes.size(), 1u);
  EXPECT_EQ(surface.m_MaskSizes[0], MVector2DT<int>(10, 5)) << "a mask is resampled to the placed size";
}

}  // namespace
