// The text layout engine's measuring, and the forwarding drawer: offsets, clips and the
// aligned blits.
#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MDrawerUsingStyle.h"
#include "graphics/MFont.h"
#include "graphics/MRenderingDrawer.h"
#include "styles/MPlainStyle.h"

// GoogleTest finds this overload through the namespace of its argument, so it stands outside the
// unnamed namespace. Without it a failed rectangle comparison would not print readable edges.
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
  // The left and top values place the mask relative to the pen and the baseline: with the ascent
  // of 9, a line whose top is at y has its glyph rows at y + 9 - 8 = y + 1 to y + 8.
  FixedFont() {
    m_Glyph.m_Mask = new MAlphaMask(MVector2DT<int>(5, 8));
    m_Glyph.m_Left = 1;
    m_Glyph.m_Top = 8;
  }
  // A plain MFont does not report a processor, and the tests use one to show that such a font
  // measures and paints nothing.
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  // Together with the spacing of 2 this gives the pitch of 14 on which the expected heights rest:
  // n lines take 14 x (n - 1) + 12 pixels.
  int GetLineHeight() const override { return m_LineHeightPx; }
  int GetLineSpacing() const override { return 2; }
  int GetAscent() const override { return 9; }
  // Both characters are 7 wide, but the blank's entry is left as constructed, without a mask, so a
  // blank takes room in a line and adds no pixels.
  const MFontCharacter* GetGlyph(MChar c) override { return c == ' ' ? &m_Blank : &m_Glyph; }
  // This can be changed by a test, since the text shadow depends on the line height: it is cast at
  // 12 and left out at 10.
  int m_LineHeightPx = 12;
  MFontCharacter m_Glyph, m_Blank;
};

struct Item {
  // The edges are inclusive, as in every rectangle here: a character 7 wide at pen 10 has the cell
  // 10 to 16.
  MRectT<int> cell;
  bool glyph;
};

// Everything a layout hands out.
std::vector<Item> Items(const char* text, MRectT<int> rect, MSet<char> flags, FixedFont& font) {
  MRenderingStringSource source(MStringT<60>(text), &font);
  MRenderingDrawer layout(rect, source, flags);
  std::vector<Item> items;
  // One parameter object serves all calls. Its cell is copied out before the next GetNext
  // overwrites it.
  MRenderingNextParams params;
  while (layout.GetNext(params)) items.push_back({params.m_Cell, params.m_Glyph != nullptr});
  return items;
}

// The constructor measures the whole text and prepares the first line, so the tests read line
// count, totals and pen without calling GetNext. The source is passed in by reference and belongs
// to the caller.
MRenderingDrawer Layout(MRenderingStringSource& source, MRectT<int> rect, MSet<char> flags) {
  return MRenderingDrawer(rect, source, flags);
}

TEST(TextLayout, TextSizeCountsLinesByPitch) {
  FixedFont font;
  EXPECT_EQ(font.GetTextSize(MStringT<60>("")), MVector2DT<int>(0, 0));
  EXPECT_EQ(font.GetTextSize(MStringT<60>("abc")), MVector2DT<int>(21, 12));
  // The wider line sets the width, 4 x 7 = 28. The spacing of 2 counts between lines and not after
  // the last one, hence 14 + 12.
  EXPECT_EQ(font.GetTextSize(MStringT<60>("abcd\nef")), MVector2DT<int>(28, 14 + 12));
  MFont none;
  EXPECT_EQ(none.GetTextSize(MStringT<60>("abc")), MVector2DT<int>(0, 0)) << "a font without processor";
}

TEST(TextLayout, WrapsAtTheLastBlankThatFits) {
  FixedFont font;
  MRenderingStringSource source(MStringT<60>("hello world"), &font);
  // The right edge is inclusive, so the line is 39 wide. "hello" takes 35 and fits, while the next
  // word would end at 77.
  MRenderingDrawer layout = Layout(source, MRectT<int>(0, 0, 5 * 7 + 3, 100), MSet<char>());
  EXPECT_EQ(layout.m_LineCount, 2);
  EXPECT_EQ(layout.m_TotalWidth, 35);
  EXPECT_EQ(layout.m_TotalHeight, 14 + 12);
  // the first line hands out the five letters; the blank is consumed, not drawn
  EXPECT_EQ(layout.m_Count, 5);
  // Six characters are used up, five letters and the blank, so the second line starts at the w and
  // not at the blank.
  EXPECT_EQ(layout.m_Consumed, 6);
}

TEST(TextLayout, CutsAWordWiderThanTheRectangle) {
  FixedFont font;
  MRenderingStringSource source(MStringT<60>("abcdefg"), &font);
  // The width is 21, exactly three characters: a character that ends on the last pixel still fits.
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
  // Flag 4 asks for a single line. The rectangle is 6 x 6, yet both characters are measured, so
  // the width does not break a single line.
  MRenderingDrawer layout = Layout(source, MRectT<int>(0, 0, 5, 5), MSet<char>{4});
  EXPECT_EQ(layout.m_TotalWidth, 14);
  EXPECT_EQ(layout.m_Count, 2);
  MRenderingStringSource trailing(MStringT<60>("ab "), &font);
  MRenderingDrawer centred = Layout(trailing, MRectT<int>(0, 0, 99, 20), MSet<char>{0, 4});
  EXPECT_EQ(centred.m_Count, 2) << "the trailing blank is not handed out";
  EXPECT_EQ(centred.m_Width, 21) << "but keeps its width";
  // The rectangle is 100 wide and the line counts as 21 with its blank: 80 >> 1 = 40. Without the
  // blank the pen would stand at 43.
  EXPECT_EQ(centred.m_PenX, (100 - 21 + 1) >> 1);
}

TEST(TextLayout, BlockPlacementAndAlignment) {
  FixedFont font;
  struct Case {
    MSet<char> flags;
    int penX, penY;
  };
  // The rectangle is 50 x 40 from (10, 20) and the text is 21 x 12. Flags 0 and 1 centre and
  // right-align it, giving x = 25 and 39; flags 3 and 2 do the same downwards, giving y = 34 and
  // 48. When both vertical flags are set, centring wins.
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
  // Four lines take 3 x 14 + 12 = 54 pixels in a height of 10. Plain centring would give a
  // negative offset and push the first line out at the top.
  EXPECT_EQ(Layout(tall, MRectT<int>(0, 0, 99, 9), MSet<char>{3}).m_PenY, 0) << "no negative offset";
  // A cell as wide as the int32 range (a self-sizing table cell) places an empty first
  // line without overflowing.
  MRenderingStringSource feed(MStringT<60>("\nabc"), &font);
  // The width is INT_MAX and the first line is empty, so the centring sum INT_MAX - 0 + 1 is 2^31,
  // one past the int range. Halved in a wider type it gives 2^30.
  EXPECT_EQ(Layout(feed, MRectT<int>(0, 0, INT_MAX - 1, 59), MSet<char>{0}).m_PenX, 1 << 30);
  EXPECT_EQ(Layout(feed, MRectT<int>(0, 0, INT_MAX - 1, 59), MSet<char>{1}).m_PenX, INT_MAX);
}

TEST(TextLayout, Measuring) {
  FixedFont font;
  MRenderingStringSource source(MStringT<60>("ab cdef g"), &font);
  EXPECT_EQ(MRenderingDrawer::ComputeLongestWordWidth(source), 28);
  // Wrapped text can get no narrower than its longest word, "cdef" at 4 x 7 = 28. As a single
  // line, in the next check but one, all nine characters count: 63.
  EXPECT_EQ(MRenderingDrawer::ComputeTotallyMinimalWidth(source, MSet<char>()), 28);
  EXPECT_EQ(MRenderingDrawer::ComputeTotallyMinimalWidth(source, MSet<char>{4}), 63);
  int used = 0;
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalHeight(source, 49, &used, MSet<char>()), 14 + 12);  // "ab cdef", "g"
  // The width handed back is that of the widest line, here "ab cdef" with 7 x 7 = 49, which just
  // fits the width asked for.
  EXPECT_EQ(used, 49);
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalWidth(source, 12, MSet<char>()), 63);
  // A height of 26 holds two lines. At a width of 42 the text breaks after "ab" and "cdef g" fills
  // the second line; one pixel less would push the g onto a third.
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalWidth(source, 26, MSet<char>()), 42);  // "ab", "cdef g"
  EXPECT_EQ(MRenderingDrawer::ComputeMinimalWidth(source, 100, MSet<char>()), 28);
  // The height has no say for a single line: even 0 gives the full width, as nothing can be
  // wrapped to save rows.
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
    // The text is passed with its length, because one sample holds a byte outside ASCII and is not
    // handed over as a plain literal.
    MStringT<60> line;
    line.SetText8(text, static_cast<int>(std::strlen(text)));
    MRenderingStringSource source(line, &font);
    const int longest = MRenderingDrawer::ComputeLongestWordWidth(source);
    // Laid out without bounds the text breaks nowhere, so this is the largest width the search may
    // give; the longest word is the smallest.
    const int unwrapped = MRenderingDrawer(MRenderingDrawer::kUnbounded, source, MSet<char>()).m_TotalWidth;
    // The heights run from too low for any line up to 60, enough for four lines (54), so the
    // search is tried at every number of lines it can reach. Ending at all is part of what is
    // tested.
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
  // The single line path has to end on empty text as well, without handing out an item for the
  // empty line.
  EXPECT_TRUE(Items("", MRectT<int>(0, 0, 99, 99), MSet<char>{4}, font).empty());

  MRenderingStringSource source(MStringT<60>("ab"), &font);
  MRenderingDrawer layout(MRectT<int>(10, 20, 99, 99), source, MSet<char>());
  MRenderingNextParams item;
  ASSERT_TRUE(layout.GetNext(item));
  EXPECT_EQ(item.m_Glyph, font.m_Glyph.m_Mask);
  EXPECT_EQ(item.m_GlyphX, 10 + 1);
  EXPECT_EQ(item.m_GlyphY, 20 + 9 - 8);
  EXPECT_EQ(item.m_Cell, MRectT<int>(10, 20, 16, 31));
  // The shift is changed between two calls and already moves the second glyph, so it is read for
  // each item and not once at construction. The cell stays where it was; just the glyph is lifted.
  font.m_BaselineShift = 2;
  ASSERT_TRUE(layout.GetNext(item));
  EXPECT_EQ(item.m_GlyphY, 20 + 9 - 8 - 2) << "the baseline shift lifts the glyph";
  EXPECT_EQ(item.m_Cell, MRectT<int>(17, 20, 23, 31));
  EXPECT_FALSE(layout.GetNext(item));
}

TEST(TextLayout, WrappedLinesHandOutTheirWordsWithoutTheBreakingBlank) {
  FixedFont font;
  const std::vector<Item> items = Items("hello world", MRectT<int>(0, 0, 5 * 7 + 3, 100), MSet<char>(), font);
  // The text has eleven characters and ten items come out: the blank at which the line breaks is
  // swallowed.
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
  // With the blank the line is 21 wide and starts at 80 >> 1 = 40; without it the line is 14 wide
  // and starts at 87 >> 1 = 43.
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
  // Each character moves the pen by 7 + 3 = 10 and the blank by 7 + 3 + 2 = 12, which takes the
  // pen from 20 to 32. The second line is the last one and keeps the plain steps of 7.
  const int lefts[] = {0, 10, 20, 32, 42, 0, 7, 14, 21};
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].cell.left, lefts[i]) << i;
  // The remainder of 2 widens the blank's own cell, 20 to 28, while the 3 pixels after each item
  // lie outside the cells.
  EXPECT_EQ(items[2].cell.right, 28) << "the blank takes the remainder";
  EXPECT_LE(items[4].cell.right, 51);
  // a line ended by a line feed is not stretched
  const std::vector<Item> fed = Items("ab cd\nefgh", MRectT<int>(0, 0, 51, 99), MSet<char>{0, 1}, font);
  ASSERT_EQ(fed.size(), 9u);
  // The d is the fifth item and stands at 4 x 7 = 28, the place it has without any stretching.
  EXPECT_EQ(fed[4].cell.left, 28);
}

TEST(TextLayout, TextIntoAMaskAddsEveryGlyph) {
  FixedFont font;
  font.m_Glyph.m_Mask->Fill(200);
  MAlphaMask mask(MVector2DT<int>(30, 20));
  MAlphaOp::Add op;
  // The pen for "a" is 0 and its glyph covers columns 1 to 5 and rows 1 to 8. The b has its pen at
  // 14 and so starts at column 15.
  mask.AlignedTextOut(MRectT<int>(0, 0, 29, 19), MStringT<60>("a b"), font, MSet<char>(), op);
  EXPECT_EQ(mask.GetValue(1, 1), 200);   // a: one right of the pen, 8 above the baseline at 9
  EXPECT_EQ(mask.GetValue(6, 1), 0);     // the gap after a
  EXPECT_EQ(mask.GetValue(9, 5), 0);     // the blank has no pixels
  EXPECT_EQ(mask.GetValue(15, 8), 200);  // b
  EXPECT_EQ(mask.GetValue(15, 9), 0);
  // The same letter is drawn a second time over the first: 200 + 200 would be 400 and must stop at
  // 255 instead of wrapping to 144.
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
  // The clip is plain state in this class. A forwarding drawer on top stores none of its own but
  // converts this one by its offset, so the tests can read m_Clip to see what arrived.
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect; }
  void BitBlt(MRectT<int> dst, MBitmap&, MVector2DT<int> src, unsigned char, MColorOp::Enum) override {
    // The two blit methods add to all three lists, so equal positions describe the same blit as
    // long as no mask or text call comes between; those extend the rectangle list without the
    // other two.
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
    // Masks arrive already resampled. Their size is kept so that a test can tell a scaled mask
    // from the original.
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
  // An empty size means the rest of the parent: 500 - 100 = 400 for the window, then 400 - 10 =
  // 390 for the control.
  EXPECT_EQ(control.GetWidth(), 500 - 100 - 10);
  MBitmap bitmap({4, 4});
  FixedFont font;
  // Each drawer adds its own offset on the way up, so (0, 0) lands at (100 + 10, 50 + 5).
  control.BitBlt(MRectT<int>(0, 0, 3, 3), bitmap, {0, 0}, 255, MColorOp::AlphaBlend);
  control.AlignedTextOut(font, MRectT<int>(0, 0, 3, 3), MStringT<60>("a"), MSet<char>(), MColor(0, 0, 0, 255),
                         MColorOp::AlphaBlend);
  control.AlignedTextOut(font, MRectT<int>(0, 0, 3, 3), MStringT<60>("a"), MSet<char>(), MColor(0, 0, 0, 0),
                         MColorOp::AlphaBlend);
  ASSERT_EQ(surface.m_Rects.size(), 2u) << "a transparent text paints nothing";
  EXPECT_EQ(surface.m_Rects[0], MRectT<int>(110, 55, 113, 58));
  // The text must be moved exactly once per drawer. It passes through more than one method on its
  // way, and an offset added in each would put it somewhere other than the bitmap.
  EXPECT_EQ(surface.m_Rects[1], surface.m_Rects[0]);
}

TEST(ForwardingDrawer, ScopedClipNarrowsAndRestores) {
  Surface surface;
  MDrawer control(&surface, {100, 50}, {});
  {
    // In surface coordinates the request is (90, 40) to (620, 70). Narrowing against the current
    // clip cuts the right edge to 499, which the control sees as 399 after taking off its offset
    // of 100.
    MClipRect clip(control, MRectT<int>(-10, -10, 520, 20), true);
    EXPECT_FALSE(clip.IsEmpty());
    EXPECT_EQ(surface.m_Clip, MRectT<int>(90, 40, 499, 70));
    EXPECT_EQ(control.GetClipRect(), MRectT<int>(-10, -10, 399, 20));
  }
  // The scoped object has put the old clip back on leaving its block; later painting depends on
  // that.
  EXPECT_EQ(surface.m_Clip, MRectT<int>(0, 0, 499, 399));
  {
    // The request begins at (500, 450) on the surface, one column past the last one. The overlap
    // is empty, so the clip is left as it was and IsEmpty tells the caller to skip painting.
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
  // The image is 20 x 10 in an area of 100 x 100. Centred it starts at (100 - 20) / 2 = 40 and
  // (100 - 10) / 2 = 45. In the area 10 wide it is halved to 10 x 5, which gives the rows 0 to 4.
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
    // The table writes the flags as a bit mask for easy reading, while the set takes bit numbers:
    // 0x01 | 0x10 becomes the members 0 and 4.
    for (int bit = 0; bit < 6; ++bit)
      if (c.flags & (1 << bit)) flags << bit;
    // A size of -1 in either direction means that the size of the source rectangle is used.
    const MRectT<int> got =
        surface.AlignedBlt(c.area, bitmap, MRectT<int>(0, 0, 19, 9), flags, 255, MColorOp::AlphaBlend, {-1, -1});
    EXPECT_EQ(got, c.placed) << c.flags;
    // An empty result must come with no blit at all, not with a blit to an empty rectangle.
    if (c.placed.IsEmpty()) {
      EXPECT_TRUE(surface.m_Rects.empty());
      continue;
    }
    ASSERT_EQ(surface.m_Stretched.size(), 1u);
    EXPECT_EQ(surface.m_Stretched.back(), c.stretched) << c.flags;
  }
  Surface surface;
  MAlphaMask mask({20, 10});
  // The flags 0 and 3 are left and top, the same case as 0x01 | 0x08 in the table. Back ends get
  // no stretching call for masks, so the mask is scaled first and then passed on at its new size.
  const MRectT<int> got = surface.AlignedBlt(MRectT<int>(0, 0, 9, 99), mask, MRectT<int>(0, 0, 19, 9),
                                             MSet<unsigned char>{0, 3}, MColor(1, 2, 3, 255), MColorOp::AlphaBlend,
                                             {-1, -1});
  EXPECT_EQ(got, MRectT<int>(0, 0, 9, 4));
  ASSERT_EQ(surface.m_MaskSizes.size(), 1u);
  EXPECT_EQ(surface.m_MaskSizes[0], MVector2DT<int>(10, 5)) << "a mask is resampled to the placed size";
}

// A back end that logs every operation it receives with the coordinates it got.
class Recorder : public MDrawer {
 public:
  int GetWidth() override { return 300; }
  int GetHeight() override { return 200; }
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override {
    // The new clip is stored as well as logged, since GetClipRect must answer with it for the
    // scoped clips and nested drawers to work.
    m_Clip = rect;
    Log() << "SetClipRect " << R(rect);
  }
  void PatBltFromRect(MRectT<int> dst, MBitmap&, MRectT<int> src, unsigned char a, MColorOp::Enum) override {
    Log() << "PatBltFromRect " << R(dst) << R(src) << int(a);
  }
  void BitBlt(MRectT<int> dst, MBitmap&, MVector2DT<int> src, unsigned char a, MColorOp::Enum) override {
    Log() << "BitBlt " << R(dst) << P(src) << int(a);
  }
  void AlphaMask(MRectT<int> dst, MAlphaMask&, MVector2DT<int> src, MColor c, MColorOp::Enum) override {
    Log() << "AlphaMask " << R(dst) << P(src) << int(c.a);
  }
  void StretchBlt(MRectT<int> dst, MBitmap&, MRectT<int> src, unsigned char, MColorOp::Enum op) override {
    // This entry logs the colour operation where most blits log their alpha, so the tests also see
    // that the mode is passed on: 1 for AlphaBlend, 15 for Add.
    Log() << "StretchBlt " << R(dst) << R(src) << int(op);
  }
  void StretchBltF(MRectT<double> dst, MBitmap&, MRectT<int> src, unsigned char, MColorOp::Enum) override {
    Log() << "StretchBltF " << dst.left << "," << dst.top << "," << dst.right << "," << dst.bottom << R(src);
  }
  void StretchBltH(MRectT<int> dst, MBitmap&, MRectT<int> src, unsigned char, MColorOp::Enum) override {
    Log() << "StretchBltH " << R(dst) << R(src);
  }
  void StretchBltV(MRectT<int> dst, MBitmap&, MRectT<int> src, unsigned char, MColorOp::Enum) override {
    Log() << "StretchBltV " << R(dst) << R(src);
  }
  void RotatedBlt(MRectT<int> dst, MBitmap&, MRectT<int> src, float angle, unsigned char, MColorOp::Enum) override {
    Log() << "RotatedBlt " << R(dst) << R(src) << angle;
  }
  void StretchBltArc(MRectT<int> dst, MBitmap&, MRectT<int>, double a1, double a2, unsigned char,
                     MColorOp::Enum) override {
    Log() << "StretchBltArc " << R(dst) << a1 << "," << a2;
  }
  void AlignedTextOutCore(MFont&, MRectT<int> rect, const MStringT<60>&, MSet<char> flags, MColor c,
                          MColorOp::Enum) override {
    Log() << "Text " << R(rect) << int(flags.GetBits()) << " " << int(c.r) << "," << int(c.a);
  }
  void LineTo(const MVector2DT<int>& p, const MLineParams& l) override { Log() << "LineTo " << P(p) << l.m_Width; }
  void Line(const MVector2DT<int>& a, const MVector2DT<int>& b, const MLineParams&) override {
    Log() << "Line " << P(a) << P(b);
  }
  void LineToF(const MVector2DT<double>& p, const MLineParams&) override { Log() << "LineToF " << p.x << "," << p.y; }
  void LineF(const MVector2DT<double>& a, const MVector2DT<double>& b, const MLineParams&) override {
    Log() << "LineF " << a.x << "," << a.y << " " << b.x << "," << b.y;
  }
  void LineFinish() override { Log() << "LineFinish"; }
  void Rectangle(MRectT<int> r, MColor, MColorOp::Enum) override { Log() << "Rectangle " << R(r); }
  void FillRectangle(MRectT<int> r, MColor, MColorOp::Enum) override { Log() << "FillRectangle " << R(r); }
  void FillRectangleGradient(MRectT<int> r, MColor, MColor, MOrientation::Enum o, MColorOp::Enum) override {
    Log() << "FillRectangleGradient " << R(r) << int(o);
  }
  void RoundRectangle(MRectT<int> r, int radius, MColor, MColorOp::Enum) override {
    Log() << "RoundRectangle " << R(r) << radius;
  }
  void FillRoundRectangle(MRectT<int> r, int radius, MColor, MColorOp::Enum) override {
    Log() << "FillRoundRectangle " << R(r) << radius;
  }
  void Circle(MVector2DT<int> c, int radius, MColor, MColorOp::Enum) override { Log() << "Circle " << P(c) << radius; }
  void FillCircle(MVector2DT<int> c, int radius, MColor, MColorOp::Enum) override {
    Log() << "FillCircle " << P(c) << radius;
  }
  void FillTriangle(MVector2DT<int> a, MVector2DT<int> b, MVector2DT<int> c, MColor, MColorOp::Enum) override {
    Log() << "FillTriangle " << P(a) << P(b) << P(c);
  }
  void PolyLine(IntPolygon& p, const MLineParams&, const MVector2DT<int>& o) override {
    // The polygon's first point and the offset are logged apart, which shows whether a drawer
    // moved the offset, as it should, or changed the caller's points.
    Log() << "PolyLine " << P(p[0]) << P(o);
  }
  void PolyLineF(FloatPolygon& p, const MLineParams&, const MVector2DT<int>& o) override {
    Log() << "PolyLineF " << p[0].x << P(o);
  }
  void FillPolygon(IntPolygon& p, MColor, MColorOp::Enum, const MVector2DT<int>& o) override {
    Log() << "FillPolygon " << P(p[0]) << P(o);
  }
  void FillPolygonF(FloatPolygon& p, MColor, MColorOp::Enum, const MVector2DT<int>& o) override {
    Log() << "FillPolygonF " << p[0].x << P(o);
  }
  void PaintHorizontalPolyLine(FloatPolygon& p, const MLineParams&, const MVector2DT<int>& o) override {
    Log() << "PaintHorizontalPolyLine " << p[0].x << P(o);
  }
  void PaintHorizontalGraph(FloatPolygon& p, int base, MGraphColors&, MColorOp::Enum,
                            const MVector2DT<int>& o) override {
    Log() << "PaintHorizontalGraph " << p[0].x << " " << base << P(o);
  }
  void PaintHorizontalIntervalGraph(FloatPolygon& u, FloatPolygon& l, MColor, MColorOp::Enum,
                                    const MVector2DT<int>& o) override {
    Log() << "PaintHorizontalIntervalGraph " << u[0].x << " " << l[0].x << P(o);
  }
  void SetPixel(const MVector2DT<int>& p, MColor) override { Log() << "SetPixel " << P(p); }

  // The caller writes into the returned stream after this method has ended, so an entry is
  // complete no sooner than the next Log or Take, and that call collects it. The stream stays
  // valid until then.
  std::ostringstream& Log() {
    Flush();
    m_Current = std::make_unique<std::ostringstream>();
    return *m_Current;
  }
  // The log so far, one line per call.
  std::vector<std::string> Take() {
    // The last entry is still open at this point; without the flush it would be missing from the
    // result. The swap then empties the log, so each Take returns just what came after the one
    // before.
    Flush();
    std::vector<std::string> lines;
    lines.swap(m_Done);
    return lines;
  }
  static std::string R(const MRectT<int>& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
  }
  static std::string P(const MVector2DT<int>& p) { return "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "]"; }

  MRectT<int> m_Clip{0, 0, 299, 199};

 private:
  void Flush() {
    if (m_Current) m_Done.push_back(m_Current->str());
    // Clearing the stream keeps a second flush from adding the same entry again.
    m_Current.reset();
  }
  std::vector<std::string> m_Done;
  std::unique_ptr<std::ostringstream> m_Current;
};

TEST(ForwardingDrawer, SizeAndClipFollowTheParent) {
  Recorder back;
  MDrawer sized(&back, {30, 20}, {});
  EXPECT_EQ(sized.GetWidth(), 270);
  EXPECT_EQ(sized.GetHeight(), 180);
  // The size is taken as given, even when it is larger than the parent's 300 pixels: it is neither
  // cut nor reduced by the offset.
  MDrawer fixed(&back, {30, 20}, {1000, 7});
  EXPECT_EQ(fixed.GetWidth(), 1000) << "an explicit size stands whatever the parent says";
  EXPECT_EQ(fixed.GetHeight(), 7);
  // Seen from the drawer, the parent's origin lies at minus the offset, so its clip of 0 to 299
  // becomes -30 to 269.
  EXPECT_EQ(sized.GetClipRect(), MRectT<int>(-30, -20, 269, 179));
  sized.SetClipRect(MRectT<int>(500, 400, 600, 450));  // outside the old clip: replaced anyway
  EXPECT_EQ(back.m_Clip, MRectT<int>(530, 420, 630, 470));
  EXPECT_EQ(sized.GetClipRect(), MRectT<int>(500, 400, 600, 450));
  // without a parent nothing is reached and the answers are empty
  MDrawer alone(nullptr, {5, 5}, {});
  EXPECT_EQ(alone.GetWidth(), 0);
  EXPECT_TRUE(alone.GetClipRect().IsEmpty());
  EXPECT_EQ(alone.GetFont(MStdFont::Normal), nullptr);
  EXPECT_EQ(alone.AdjustColor(MColor(1, 2, 3, 4)), MColor(1, 2, 3, 4));
  MBitmap bitmap({4, 4});
  alone.BitBlt(MRectT<int>(0, 0, 3, 3), bitmap, {0, 0}, 255, MColorOp::AlphaBlend);
  MDrawer::IntPolygon polygon{{1, 1}};
  alone.PolyLine(polygon, MLineParams(), {0, 0});
}

TEST(ForwardingDrawer, EveryOperationReachesTheParentMovedByTheOffset) {
  Recorder back;
  MDrawer drawer(&back, {100, 10}, {});
  MBitmap bitmap({8, 8});
  MAlphaMask mask({8, 8});
  const MRectT<int> r(1, 2, 3, 4), src(0, 0, 7, 7);
  // The width of 3 shows up in the LineTo entry, which proves that the line parameters travel
  // along with the point.
  const MLineParams line{MColor(1, 2, 3, 255), 3, MColorOp::Add};
  MDrawer::IntPolygon ints{{5, 6}};
  MDrawer::FloatPolygon floats{{0.5, 1.5}}, lower{{2.5, 0}};
  alignas(16) unsigned char colourStorage[64] = {};
  MGraphColors& colours = *reinterpret_cast<MGraphColors*>(colourStorage);  // only passed on
  drawer.PatBltFromRect(r, bitmap, src, 9, MColorOp::Copy);
  drawer.BitBlt(r, bitmap, {2, 3}, 9, MColorOp::Copy);
  drawer.AlphaMask(r, mask, {2, 3}, MColor(0, 0, 0, 9), MColorOp::Copy);
  drawer.StretchBlt(r, bitmap, src, 9, MColorOp::Add);
  drawer.StretchBltF(MRectT<double>(0.5, 0.25, 2.5, 3.25), bitmap, src, 9, MColorOp::Copy);
  // The recorder does not override BitBltImage, so both forms show up in the log as the plain
  // operations they end in, BitBlt for the bitmap and AlphaMask for the mask.
  drawer.BitBltImage(r, bitmap, {2, 3}, 9, MColorOp::Copy);
  drawer.BitBltImage(r, mask, {2, 3}, MColor(0, 0, 0, 9), MColorOp::Copy);
  drawer.StretchBltH(r, bitmap, src, 9, MColorOp::Copy);
  drawer.StretchBltV(r, bitmap, src, 9, MColorOp::Copy);
  drawer.RotatedBlt(r, bitmap, src, 0.5f, 9, MColorOp::Copy);
  drawer.StretchBltArc(r, bitmap, src, 1, 2, 9, MColorOp::Copy);
  FixedFont font;
  // This one is expected unmoved, because the offset is added before the core is reached. Moving
  // the rectangle here too would shift every text twice.
  drawer.AlignedTextOutCore(font, r, MStringT<60>("a"), MSet<char>{0}, MColor(7, 0, 0, 255), MColorOp::Copy);
  drawer.LineTo({1, 2}, line);
  drawer.Line({1, 2}, {3, 4}, line);
  drawer.LineToF({0.5, 1}, line);
  drawer.LineF({0.5, 1}, {2, 3}, line);
  drawer.LineFinish();
  drawer.Rectangle(r, MColor(), MColorOp::Copy);
  drawer.FillRectangle(r, MColor(), MColorOp::Copy);
  drawer.FillRectangleGradient(r, MColor(), MColor(), MOrientation::Vertical, MColorOp::Copy);
  drawer.RoundRectangle(r, 4, MColor(), MColorOp::Copy);
  drawer.FillRoundRectangle(r, 4, MColor(), MColorOp::Copy);
  drawer.Circle({1, 2}, 5, MColor(), MColorOp::Copy);
  drawer.FillCircle({1, 2}, 5, MColor(), MColorOp::Copy);
  drawer.FillTriangle({1, 2}, {3, 4}, {5, 6}, MColor(), MColorOp::Copy);
  // The offset argument and the drawer's own offset add up: (1, 1) + (100, 10) = (101, 11).
  drawer.PolyLine(ints, line, {1, 1});
  drawer.PolyLineF(floats, line, {1, 1});
  drawer.FillPolygon(ints, MColor(), MColorOp::Copy, {1, 1});
  drawer.FillPolygonF(floats, MColor(), MColorOp::Copy, {1, 1});
  drawer.PaintHorizontalPolyLine(floats, line, {1, 1});
  drawer.PaintHorizontalGraph(floats, 40, colours, MColorOp::Copy, {1, 1});
  drawer.PaintHorizontalIntervalGraph(floats, lower, MColor(), MColorOp::Copy, {1, 1});
  drawer.SetPixel({1, 2}, MColor());
  // The entries stand in the order of the calls above, one for each. A new call above needs its
  // entry at the same place here.
  const std::vector<std::string> expected = {
      "PatBltFromRect (101,12,103,14)(0,0,7,7)9",
      "BitBlt (101,12,103,14)[2,3]9",
      "AlphaMask (101,12,103,14)[2,3]9",
      "StretchBlt (101,12,103,14)(0,0,7,7)15",
      "StretchBltF 100.5,10.25,102.5,13.25(0,0,7,7)",
      "BitBlt (101,12,103,14)[2,3]9",
      "AlphaMask (101,12,103,14)[2,3]9",
      "StretchBltH (101,12,103,14)(0,0,7,7)",
      "StretchBltV (101,12,103,14)(0,0,7,7)",
      "RotatedBlt (101,12,103,14)(0,0,7,7)0.5",
      "StretchBltArc (101,12,103,14)1,2",
      "Text (1,2,3,4)1 7,255",  // the text core passes its rectangle unchanged
      "LineTo [101,12]3",
      "Line [101,12][103,14]",
      "LineToF 100.5,11",
      "LineF 100.5,11 102,13",
      "LineFinish",
      "Rectangle (101,12,103,14)",
      "FillRectangle (101,12,103,14)",
      "FillRectangleGradient (101,12,103,14)2",
      "RoundRectangle (101,12,103,14)4",
      "FillRoundRectangle (101,12,103,14)4",
      "Circle [101,12]5",
      "FillCircle [101,12]5",
      "FillTriangle [101,12][103,14][105,16]",
      "PolyLine [5,6][101,11]",  // the polygon untouched, the offset argument moved
      "PolyLineF 0.5[101,11]",
      "FillPolygon [5,6][101,11]",
      "FillPolygonF 0.5[101,11]",
      "PaintHorizontalPolyLine 0.5[101,11]",
      "PaintHorizontalGraph 0.5 40[101,11]",
      "PaintHorizontalIntervalGraph 0.5 2.5[101,11]",
      "SetPixel [101,12]",
  };
  EXPECT_EQ(back.Take(), expected);
  // The polygon is passed by reference, so a drawer that shifted the points and left them so would
  // show here and would move them further on each repaint.
  EXPECT_EQ(ints[0], MVector2DT<int>(5, 6));
}

TEST(ForwardingDrawer, TextMovesOnceAndCastsAShadowWhenAskedFor) {
  Recorder back;
  MDrawer window(&back, {100, 50}, {});
  MDrawer control(&window, {10, 5}, {});
  FixedFont font;
  const MRectT<int> r(0, 0, 20, 10);
  control.AlignedTextOut(font, r, MStringT<60>("a"), MSet<char>(), MColor(10, 0, 0, 255), MColorOp::AlphaBlend);
  // The shadow is a setting of the drawer the text is called on. The first call, made while it was
  // still at its default, logs a single text.
  control.m_TextShadowAlpha = 128;
  // The shadow goes out before the text, so the text lies on top. Its red is 255 - 10 = 245 and
  // its alpha (255 + 1) x 128 / 256 = 128.
  control.AlignedTextOut(font, r, MStringT<60>("a"), MSet<char>(), MColor(10, 0, 0, 255), MColorOp::AlphaBlend);
  control.AlignedTextOut(font, r, MStringT<60>("a"), MSet<char>(), MColor(10, 0, 0, 0), MColorOp::AlphaBlend);
  control.AlignedTextOut(font, r, MStringT<60>("a"), MSet<char>(), MColor(10, 0, 0, 1), MColorOp::AlphaBlend);
  font.m_LineHeightPx = 10;
  control.AlignedTextOut(font, r, MStringT<60>("a"), MSet<char>(), MColor(10, 0, 0, 255), MColorOp::AlphaBlend);
  MFont none;
  // A font without a processor leaves no entry, neither text nor shadow, so the six expected
  // entries come from four of the seven calls.
  control.AlignedTextOut(none, r, MStringT<60>("a"), MSet<char>(), MColor(10, 0, 0, 255), MColorOp::AlphaBlend);
  const std::vector<std::string> expected = {
      "Text (110,55,130,65)0 10,255",
      "Text (111,56,131,66)0 245,128",  // the shadow: one pixel right and down, inverted
      "Text (110,55,130,65)0 10,255",
      // alpha 0 paints nothing; (1 + 1) x 128 reaches 256: a faint shadow
      "Text (111,56,131,66)0 245,1",
      "Text (110,55,130,65)0 10,1",
      "Text (110,55,130,65)0 10,255",  // no shadow for a font of 10 pixels
  };
  EXPECT_EQ(back.Take(), expected);
}

TEST(ForwardingDrawer, ScopedClipReplacesOrRestoresNothing) {
  Recorder back;
  MDrawer drawer(&back, {10, 10}, {});
  {
    // With the offset this is (510, 510) and up, wholly outside the parent's 300 x 200, and
    // narrowing leaves nothing.
    MClipRect clip(drawer, MRectT<int>(500, 500, 600, 600), true);
    EXPECT_TRUE(clip.IsEmpty());
  }
  EXPECT_TRUE(back.Take().empty()) << "the clip is neither set nor restored";
  {
    MClipRect clip(drawer, MRectT<int>(500, 500, 600, 600), false);  // replaces without narrowing
    EXPECT_FALSE(clip.IsEmpty());
    EXPECT_EQ(back.m_Clip, MRectT<int>(510, 510, 610, 610));
    // The clip in force lies at (510, 510) and has no overlap with this rectangle. The result is
    // not empty because the saved clip, -10 to 289 as the drawer sees it, is used instead.
    clip.Set(MRectT<int>(0, 0, 4, 4), true);  // narrowed against the clip saved at construction
    EXPECT_EQ(back.m_Clip, MRectT<int>(10, 10, 14, 14));
    clip.Set(MRectT<int>(-50, -50, -20, -20), true);
    EXPECT_TRUE(clip.IsEmpty());
  }
  // The last Set came out empty, but an earlier one had changed the clip, so leaving the block
  // still has to restore it.
  EXPECT_EQ(back.m_Clip, MRectT<int>(0, 0, 299, 199));
}

TEST(ForwardingDrawer, AlignedBltExamples) {
  struct Case {
    MRectT<int> area, source;
    int flags;
    MVector2DT<int> size;
    std::string logged;
    MRectT<int> placed;
  };
  // The second case fits 100 x 50 into 20 x 20: the width decides, the height becomes 10, and
  // centring leaves 5 rows above. The next to last case and the two with an explicit size show
  // that a target one pixel wide or high draws nothing and returns an empty rectangle.
  const Case cases[] = {
      {{0, 0, 99, 49}, {0, 0, 9, 9}, 0, {-1, -1}, "BitBlt (45,20,54,29)[0,0]255", {45, 20, 54, 29}},
      {{0, 0, 19, 19}, {0, 0, 99, 49}, 0, {-1, -1}, "StretchBlt (0,5,19,14)(0,0,99,49)1", {0, 5, 19, 14}},
      {{3, 4, 60, 70}, {0, 0, 9, 9}, 0x04 | 0x20, {-1, -1}, "StretchBlt (3,4,60,70)(0,0,9,9)1", {3, 4, 60, 70}},
      {{0, 0, 99, 99}, {0, 0, 9, 9}, 0, {1, 20}, "", {0, 0, -1, -1}},
      {{0, 0, 99, 99}, {0, 0, 9, 9}, 0, {20, 1}, "", {0, 0, -1, -1}},
      {{0, 0, 0, 99}, {0, 0, 9, 9}, 0, {-1, -1}, "", {0, 0, -1, -1}},
      {{0, 0, 99, 99}, {0, 0, 9, 9}, 0x02 | 0x10, {-1, -1}, "BitBlt (90,90,99,99)[0,0]255", {90, 90, 99, 99}},
  };
  for (const Case& c : cases) {
    Recorder back;
    MBitmap bitmap({100, 50});
    MSet<unsigned char> flags;
    for (int bit = 0; bit < 6; ++bit)
      if (c.flags & (1 << bit)) flags << bit;
    EXPECT_EQ(back.AlignedBlt(c.area, bitmap, c.source, flags, 255, MColorOp::AlphaBlend, c.size), c.placed);
    const std::vector<std::string> log = back.Take();
    // Cases that draw nothing have an empty log, and taking its first entry would read past the
    // end; they are compared as an empty string instead.
    EXPECT_EQ(log.empty() ? std::string() : log[0], c.logged);
  }
}

TEST(ColorOperations, NamesStandAtTheirValues) {
  EXPECT_STREQ(MColorOp::Names[MColorOp::None], "None");
  EXPECT_STREQ(MColorOp::Names[MColorOp::AlphaBlend], "AlphaBlend");
  // The table is indexed by the enum's values, so a mode added or moved in one place has to follow
  // in the other. Samples at the start, middle and end would show a shift.
  EXPECT_STREQ(MColorOp::Names[16], "Subtract");
  EXPECT_EQ(MColorOp::Subtract, 16);
  EXPECT_STREQ(MColorOp::Names[26], "DarkenByContrast");
  // A null entry closes the table right behind the last name, so a loop over the names can stop
  // there.
  EXPECT_EQ(MColorOp::Names[MColorOp::Count], nullptr);
}

// A style that logs what it is asked.
class TestStyle : public MPlainStyle {
 public:
  // The style drawer takes the style's type as a template argument and reaches these methods by
  // name, so their names and parameters must match what the template calls.
  MAlphaMask* GetIcon(MStdIcon::Enum, MControl*, MControlState::Set) { return &m_Icon; }
  MBitmap* GetBitmap(MStdBitmap::Enum, MControl*, MControlState::Set) { return nullptr; }
  MFont* GetFont(MStdFont::Enum font, MControl* control, MControlState::Set state) {
    m_AskedFont = font;
    m_AskedControl = control;
    m_AskedState = state.GetBits();
    return &m_Font;
  }
  MColor GetColor(MStdColor::Enum color, MControl*, MControlState::Set state) {
    // The answer carries the question: red is the colour asked for and green the state bits, so
    // one comparison checks that both were passed on.
    return MColor(static_cast<uint8_t>(color), state.GetBits(), 0, 255);
  }
  MColor AdjustColor(MColor c, MControl*, MControlState::Set) { return MColor(c.r, c.g, c.b, 99); }
  int GetMetrics(MStyleMetrics::Enum metric) { return 100 + metric; }
  // The factors for x and y differ, so a drawer that mixed up the two directions would be noticed.
  int ConvertStandardX(int v) { return v * 2; }
  int ConvertStandardY(int v) { return v * 3; }

  MAlphaMask m_Icon;
  FixedFont m_Font;
  // These starting values are ones no call in the test passes, so a check that finds 0, a null
  // control or state 2 proves that GetFont was reached and handed them over.
  int m_AskedFont = -5;
  MControl* m_AskedControl = reinterpret_cast<MControl*>(1);
  int m_AskedState = -1;
};

TEST(StyleDrawer, AnswersLookupsFromTheStyleAndPaintsThroughTheParent) {
  Recorder back;
  TestStyle style;
  MDrawerUsingStyle<MDrawer, TestStyle> drawer(&back, {10, 20}, {});
  drawer.m_Style = &style;
  // The set holds the member 1, which is bit 1, so GetBits gives 2 in the checks below.
  drawer.SetControlState(MControlState::Set{1});
  EXPECT_EQ(drawer.GetFont(MStdFont::Default), &style.m_Font);
  EXPECT_EQ(style.m_AskedFont, 0) << "without a control -1 asks for font 0";
  EXPECT_EQ(style.m_AskedControl, nullptr);
  EXPECT_EQ(style.m_AskedState, 2);
  drawer.GetFont(MStdFont::Bold);
  EXPECT_EQ(style.m_AskedFont, MStdFont::Bold);
  // Blue has the value 4 and the state bits are 2, which the test style returns as red and green.
  EXPECT_EQ(drawer.GetColor(MStdColor::Blue), MColor(4, 2, 0, 255));
  EXPECT_EQ(drawer.AdjustColor(MColor(1, 2, 3, 4)), MColor(1, 2, 3, 99));
  EXPECT_EQ(drawer.GetIcon(MStdIcon::Left), &style.m_Icon);
  EXPECT_EQ(drawer.GetMetrics(MStyleMetrics::YSpaceInMContent), 101);
  EXPECT_EQ(drawer.ConvertStandardX(5), 10);
  EXPECT_EQ(drawer.ConvertStandardY(5), 15);
  EXPECT_EQ(drawer.GetControlState().GetBits(), 2);
  EXPECT_EQ(drawer.GetWidth(), 290);
  drawer.FillRectangle(MRectT<int>(0, 0, 1, 1), MColor(), MColorOp::Copy);
  EXPECT_EQ(back.Take(), std::vector<std::string>{"FillRectangle (10,20,11,21)"});
  // a measuring drawer: no parent, no size; lookups work, painting reaches nothing
  MDrawerUsingStyle<MDrawer, TestStyle> measuring;
  EXPECT_EQ(measuring.GetFont(MStdFont::Default), nullptr) << "no style yet";
  measuring.m_Style = &style;
  EXPECT_EQ(measuring.GetFont(MStdFont::Default), &style.m_Font);
  EXPECT_EQ(measuring.GetWidth(), 0);
  EXPECT_TRUE(measuring.GetClipRect().IsEmpty());
  measuring.FillRectangle(MRectT<int>(0, 0, 1, 1), MColor(), MColorOp::Copy);
}

}  // namespace
