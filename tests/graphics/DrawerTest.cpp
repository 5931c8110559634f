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

// 7 pixels per character (blank included), lines of 12 pixels and 2 between lines.
class FixedFont : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return 12; }
  int GetLineSpacing() const override { return 2; }
  int GetAscent() const override { return 9; }
};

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
