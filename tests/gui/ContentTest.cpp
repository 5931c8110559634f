// Contents measured and painted through a recording drawer: fixed style metrics, a
// fixed-advance font, colours by index and a log of every text-out and blit.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MContent.h"
#include "gui/core/MSTML.h"
#include "io/MBuffer.h"
#include "io/MVariant.h"
#include "io/MXmlItem.h"

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of MRectT. Inside the unnamed namespace below it would not be found, and failures would show raw
// bytes.
template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// Reads up to the first zero byte, so it needs the terminator that the argument 1 asks for. The
// buffer lives until the returned string has been built.
std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// 7 pixels per character, lines of 12 pixels.
class FixedFont : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  // With equal widths the expected sizes are plain products: "abc" is 3 x 7 = 21 wide, blanks
  // included in any longer text.
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return 12; }
  int GetAscent() const override { return 9; }
  // A 5 x 8 glyph for every character but the blank.
  const MFontCharacter* GetGlyph(MChar c) override {
    // The mask is made on first use. The blank's entry never gets one, so it has nothing to draw.
    // The pointers returned stay valid as long as the font does.
    if (!m_Glyph.m_Mask) {
      m_Glyph.m_Mask = new MAlphaMask(MVector2DT<int>(5, 8));
      m_Glyph.m_Top = 8;
    }
    return c == ' ' ? &m_Blank : &m_Glyph;
  }
  MFontCharacter m_Glyph, m_Blank;
};

// One drawing call. For blits the opacity is the argument of the call and the colour stays at its
// default; for text and masks the opacity repeats the alpha of the colour.
struct Call {
  enum Kind { kText, kBlit, kStretch, kMask } kind;
  MRectT<int> rect;
  int flags = 0;
  MColor colour;
  int alpha = 0;
  std::string text;
  MRectT<int> clip;  // the drawer's clip while it was drawn
};

// Stands in for a real drawer: it answers questions about style with constants and writes each
// drawing call to m_Log instead of painting. Tests set the public members before Paint and read
// the log after it.
class RecordingDrawer : public MDrawer {
 public:
  RecordingDrawer() {
    // Text and shape get different colours, so a call that used the wrong one is noticed.
    m_Colors[MStdColor::Text] = MColor(0, 0, 0, 255);
    m_Colors[MStdColor::Shape] = MColor(50, 60, 70, 255);
    m_Icon.Create({10, 10});
  }

  int GetWidth() override { return 1000; }
  int GetHeight() override { return 1000; }
  // Gives the same 10 x 10 mask for any icon and notes which one was asked for, since the log does
  // not tell.
  MAlphaMask* GetIcon(MStdIcon::Enum icon) override {
    m_AskedIcon = icon;
    return &m_Icon;
  }
  MBitmap* GetBitmap(MStdBitmap::Enum) override { return &m_StdBitmap; }
  MFont* GetFont(MStdFont::Enum font) override {
    m_AskedFont = font;
    return &m_Font;
  }
  // The index is not checked, so it must lie within the five entries. MStdColor::None is not meant
  // to arrive here; the content uses its own colour then.
  MColor GetColor(MStdColor::Enum color) override { return m_Colors[color]; }
  int GetMetrics(MStyleMetrics::Enum metric) override {
    ++m_MetricCalls[metric];
    // The gap between text and image is 4 across and 5 down, the borders are 2 and 3. Four
    // different numbers show which metric went into a result. The call counts let a test see
    // whether the content was measured.
    static const int values[4] = {4, 5, 2, 3};
    return values[metric];
  }
  // No scaling, so style units and pixels are the same in the expected numbers.
  int ConvertStandardX(int value) override { return value; }
  int ConvertStandardY(int value) override { return value; }
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override {
    m_Clip = rect;
    // Counts each call, also one that sets the same rectangle, so zero means the clip was never
    // touched.
    ++m_ClipChanges;
  }
  void BitBlt(MRectT<int> dst, MBitmap&, MVector2DT<int>, unsigned char alpha, MColorOp::Enum) override {
    m_Log.push_back({Call::kBlit, dst, 0, MColor(), alpha, "", m_Clip});
  }
  void StretchBlt(MRectT<int> dst, MBitmap&, MRectT<int>, unsigned char alpha, MColorOp::Enum) override {
    m_Log.push_back({Call::kStretch, dst, 0, MColor(), alpha, "", m_Clip});
  }
  void AlphaMask(MRectT<int> dst, MAlphaMask&, MVector2DT<int>, MColor colour, MColorOp::Enum) override {
    m_Log.push_back({Call::kMask, dst, 0, colour, colour.a, "", m_Clip});
  }
  void AlignedTextOutCore(MFont&, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum) override {
    // Throws before logging, while the content has its own clip set, to test that the clip is put
    // back.
    if (m_ThrowOnText) throw std::runtime_error("paint failed");
    m_Log.push_back({Call::kText, rect, flags.GetBits(), colour, colour.a, Text(text), m_Clip});
  }

  // Returns the first call of a kind or null. The pointer goes into m_Log, so another Paint may
  // invalidate it.
  const Call* Find(Call::Kind kind) const {
    for (const Call& call : m_Log)
      if (call.kind == kind) return &call;
    return nullptr;
  }

  FixedFont m_Font;
  MColor m_Colors[5];
  MAlphaMask m_Icon;
  MBitmap m_StdBitmap;
  // Rectangles include their right and bottom edges: 0..999 is 1000 pixels wide.
  MRectT<int> m_Clip{0, 0, 999, 999};
  int m_ClipChanges = 0;
  int m_MetricCalls[4] = {0, 0, 0, 0};
  int m_AskedIcon = -1;
  // Not -1, because that is the value a content has when no font was set.
  int m_AskedFont = -99;
  bool m_ThrowOnText = false;
  std::vector<Call> m_Log;
};

// Flag 4 forbids wrapping: with it "ab cde" needs the width of the whole line, without it just
// that of "cde".
MSet<char> SingleLine() { return MSet<char>{4}; }

// ---- Placement -------------------------------------------------------------------------------

TEST(ContentPlacement, TopLeftAlignmentPaintsIntoTheWholeRectangleWithoutMeasuring) {
  RecordingDrawer drawer;
  MContent content("abc", MSet<char>());
  content.Paint(drawer, MRectT<int>(0, 0, 99, 39));
  const Call* text = drawer.Find(Call::kText);
  ASSERT_NE(text, nullptr);
  // The rectangle less the borders: 0 + 2, 0 + 3, 99 - 2, 39 - 3.
  EXPECT_EQ(text->rect, MRectT<int>(2, 3, 97, 36));
  // Measuring would ask for the gap between text and image, so no such request means no measuring
  // took place.
  EXPECT_EQ(drawer.m_MetricCalls[MStyleMetrics::XSpaceInMContent], 0) << "measured the content";
}

TEST(ContentPlacement, AlignmentPlacesTheMeasuredBlock) {
  struct Case {
    // The alignment is a set of bits: 1 left, 2 right, 4 top, 8 bottom. An axis with neither bit
    // is centred, so 10 is right and bottom, and 0 is the middle.
    MAlignment::Set alignment;
    MRectT<int> rect;
    MRectT<int> painted;
  };
  // First case: a picture 30 wide ends at 99, so it starts at 99 - 30 + 1 = 70. In the centred
  // case 101 - 30 leaves 71 pixels, split 35 and 36.
  const Case cases[] = {
      {10, {0, 0, 99, 39}, {70, 30, 99, 39}},  // right,bottom
      // "left" and "top" keep the rectangle's extent: the image is then centred in it
      {9, {0, 0, 99, 39}, {35, 30, 64, 39}},  // left,bottom
      {6, {0, 0, 99, 39}, {70, 15, 99, 24}},  // right,top
      // centring leaves the odd pixel after the block: 35 before, 36 after; 15 above, 16 below
      {0, {0, 0, 100, 40}, {35, 15, 64, 24}},
      // the drawer centres an image with the odd pixel before it
      {1, {10, 10, 110, 50}, {46, 25, 75, 34}},  // left,center
  };
  MBitmap picture({30, 10});
  for (const Case& c : cases) {
    RecordingDrawer drawer;
    MContent content(picture, MSet<unsigned char>());
    // Without borders the numbers show the placement alone.
    content.GetWritable().SetBorderSize({0, 0});
    MAlignment::Set alignment = c.alignment;
    // The alignment passed here takes the place of the content's own; a null pointer leaves the
    // content's own in force.
    content.Paint(drawer, c.rect, &alignment);
    ASSERT_EQ(drawer.m_Log.size(), 1u) << int(c.alignment);
    EXPECT_EQ(drawer.m_Log[0].kind, Call::kBlit);
    EXPECT_EQ(drawer.m_Log[0].rect, c.painted) << int(c.alignment);
  }
}

TEST(ContentPlacement, BordersComeOffAfterPlacement) {
  RecordingDrawer drawer;
  MBitmap picture({30, 10});
  MContent content(picture, MSet<unsigned char>());
  // Set in the content this time, with no alignment passed to Paint.
  content.GetWritable().m_Alignment = 10;
  content.Paint(drawer, MRectT<int>(0, 0, 99, 39));
  // measured 34 x 16 with the borders: block 66..99 x 24..39, less 2 and 3
  ASSERT_NE(drawer.Find(Call::kBlit), nullptr);
  EXPECT_EQ(drawer.Find(Call::kBlit)->rect, MRectT<int>(68, 27, 97, 36));
}

// ---- Opacity ---------------------------------------------------------------------------------

TEST(ContentOpacity, ExplicitTextColourIsScaledByTextAlphaAndPaintAlpha) {
  for (int paintAlpha : {255, 0}) {
    RecordingDrawer drawer;
    MContent content("abc", MSet<char>());
    MContentData& data = content.GetWritable();
    // None switches from the style's colour to m_Color.
    data.m_TextColor = MStdColor::None;
    data.m_Color = MColor(10, 20, 30, 128);
    data.m_TextAlpha = 255;
    content.Paint(drawer, MRectT<int>(0, 0, 99, 39), nullptr, static_cast<unsigned char>(paintAlpha));
    const Call* text = drawer.Find(Call::kText);
    if (paintAlpha == 255) {
      ASSERT_NE(text, nullptr);
      // Both factors are 255, so the alpha 128 comes through unchanged.
      EXPECT_EQ(text->colour, MColor(10, 20, 30, 128));
    } else {
      // Leaving the text out and painting it with alpha 0 are both accepted, as neither can be
      // seen.
      EXPECT_TRUE(text == nullptr || text->alpha == 0) << "visible at paint alpha 0";
    }
  }
}

TEST(ContentOpacity, BitmapsFadeWithTheShapeColourAndAreNeverTinted) {
  struct Case {
    int shapeAlpha, paintAlpha, blitAlpha;
  };
  // The two alphas multiply: 100 x 128 / 255 is 50.2, so 50. At opacity 0 the blit is still made,
  // with alpha 0, and the log must hold that one call.
  const Case cases[] = {{255, 255, 255}, {100, 255, 100}, {100, 128, 50}, {0, 255, 0}};
  MBitmap picture({8, 8});
  for (const Case& c : cases) {
    RecordingDrawer drawer;
    drawer.m_Colors[MStdColor::Shape].a = static_cast<uint8_t>(c.shapeAlpha);
    MContent content(picture, MSet<unsigned char>());
    content.Paint(drawer, MRectT<int>(0, 0, 49, 49), nullptr, static_cast<unsigned char>(c.paintAlpha));
    ASSERT_EQ(drawer.m_Log.size(), 1u);
    EXPECT_EQ(drawer.m_Log[0].kind, Call::kBlit) << "a bitmap is blitted, never painted through a colour";
    EXPECT_EQ(drawer.m_Log[0].alpha, c.blitAlpha) << c.shapeAlpha << " " << c.paintAlpha;
  }
}

TEST(ContentOpacity, IconsArePaintedInTheImageColour) {
  RecordingDrawer drawer;
  MContent content(static_cast<MStdIcon::Enum>(7), MSet<unsigned char>());
  // As with text, None makes the content's own colour apply.
  content.GetWritable().m_ImageColor = MStdColor::None;
  content.GetWritable().m_Color = MColor(10, 20, 30, 255);
  content.Paint(drawer, MRectT<int>(0, 0, 49, 49));
  const Call* mask = drawer.Find(Call::kMask);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->colour, MColor(10, 20, 30, 255));
  EXPECT_EQ(drawer.m_AskedIcon, 7);

  // A second drawer, so the search does not find the mask of the first part.
  RecordingDrawer styled;
  MContent shaped(static_cast<MStdIcon::Enum>(7), MSet<unsigned char>());
  shaped.Paint(styled, MRectT<int>(0, 0, 49, 49));
  ASSERT_NE(styled.Find(Call::kMask), nullptr);
  EXPECT_EQ(styled.Find(Call::kMask)->colour, MColor(50, 60, 70, 255)) << "the style's \"shape\" colour";
}

// ---- Measuring -------------------------------------------------------------------------------

TEST(ContentMeasuring, EmptyContentsMeasureTheirBorders) {
  RecordingDrawer drawer;
  // Starts at values no measure can give, so a result that was never written is noticed.
  int width = -1, height = -1;
  MContent empty;
  empty.GetSize(drawer, width, height);
  EXPECT_EQ(width, 0) << "the width border is added only to a positive width";
  // The height border is added even to nothing: 3 above and 3 below.
  EXPECT_EQ(height, 6);

  MContent emptyText("", MSet<char>());
  emptyText.GetSize(drawer, width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 18) << "one line of the font";
  // GetHeight counts no line for an empty text, while GetSize counts one, 12 + 6.
  EXPECT_EQ(emptyText.GetHeight(drawer, 100), 6);
}

TEST(ContentMeasuring, TextAboveOrBelowAnImageMeasuresTheSameEverywhere) {
  // Swapping the two sides exchanges the parts but not their sum, so both give the same size.
  for (MSide::Enum side : {MSide::Top, MSide::Bottom}) {
    RecordingDrawer drawer;
    MContent content("abc", static_cast<MStdIcon::Enum>(3), side);
    int width = 0, height = 0;
    content.GetSize(drawer, width, height);
    const int expected = 12 + 10 + 5 + 6;  // text, icon, gap "YSpaceInMContent", borders
    EXPECT_EQ(height, expected);
    // The wider part decides: the text with 21 against the icon with 10.
    EXPECT_EQ(width, 21 + 4);
    // A width of 200 is more than the text needs, so no wrapping adds a line.
    EXPECT_EQ(content.GetHeight(drawer, 200), expected);
    EXPECT_EQ(content.GetMinimalHeight(drawer), expected);
  }
}

TEST(ContentMeasuring, TextBesideAnImage) {
  RecordingDrawer drawer;
  MContent content("abc", static_cast<MStdIcon::Enum>(3), MSide::Right);
  // A spacing set in the content replaces the style's gap in the sums below.
  content.GetWritable().m_Spacing = 9;  // above the metric 4
  int width = 0, height = 0;
  content.GetSize(drawer, width, height);
  EXPECT_EQ(width, 10 + 21 + 9 + 4);
  // Side by side the taller part decides: a line of 12 against the icon with 10.
  EXPECT_EQ(height, 12 + 6);
  int used = 0;
  EXPECT_EQ(content.GetHeight(drawer, 200, &used), 12 + 6);
  // Reports the width really needed, 44, not the 200 offered.
  EXPECT_EQ(used, 10 + 9 + 21 + 4);
  EXPECT_EQ(content.GetMinimalWidth(drawer), 10 + 21 + 9 + 4);
  // The reverse question: the width at which the content fits a height of 18, which is one line.
  EXPECT_EQ(content.GetWidth(drawer, 18), 10 + 9 + 21 + 4);
}

TEST(ContentMeasuring, MinimalWidthIsTheLineOrTheLongestWord) {
  RecordingDrawer drawer;
  MContent single("ab cde", SingleLine());
  // All six characters, the blank included, plus the borders.
  EXPECT_EQ(single.GetMinimalWidth(drawer), 6 * 7 + 4);
  MContent wrapping("ab cde", MSet<char>());
  // Wrapping may break at the blank, so the longest word "cde" is the limit.
  EXPECT_EQ(wrapping.GetMinimalWidth(drawer), 3 * 7 + 4);
}

TEST(ContentMeasuring, WrappedTextGrowsInHeightAndFindsItsNarrowestWidth) {
  RecordingDrawer drawer;
  MContent content("ab cd ef", MSet<char>());
  // 8 characters: 56 pixels on one line; at 4 + 35 pixels "ab cd" and "ef"
  EXPECT_EQ(content.GetHeight(drawer, 4 + 56), 12 + 6);
  // 35 pixels hold five characters, so the text takes two lines.
  EXPECT_EQ(content.GetHeight(drawer, 4 + 35), 24 + 6);
  // 14 pixels hold two characters, so each word has its own line.
  EXPECT_EQ(content.GetHeight(drawer, 4 + 14), 36 + 6);
  // GetWidth inverts GetHeight: the narrowest width whose height does not exceed the one given.
  // Two lines need "ab cd" or "cd ef" on one of them, 5 x 7 = 35.
  EXPECT_EQ(content.GetWidth(drawer, 24 + 6), 35 + 4);
  EXPECT_EQ(content.GetWidth(drawer, 12 + 6), 56 + 4);
}

// ---- Text ------------------------------------------------------------------------------------

TEST(ContentText, ProcessTextDropsAHashBetweenSingleSpaces) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The hash goes together with one of its two blanks, so "a # b" keeps a single blank. With a
  // blank missing on either side, or with nothing around it, the hash is ordinary text.
  const Case cases[] = {{"a # b", "a b"}, {"a #b", "a #b"}, {"a# b", "a# b"}, {"#", "#"}, {"x # y # z", "x y z"}};
  for (const Case& c : cases) {
    MStringT<60> text(c.in);
    MContent::ProcessText(text);
    EXPECT_EQ(Text(text), c.out) << c.in;
  }
  RecordingDrawer drawer;
  // Painting works on a processed copy. The stored text keeps its hash, as the last check shows.
  MContent content("a # b", MSet<char>());
  content.Paint(drawer, MRectT<int>(0, 0, 99, 39));
  ASSERT_NE(drawer.Find(Call::kText), nullptr);
  EXPECT_EQ(drawer.Find(Call::kText)->text, "a b");
  EXPECT_EQ(Text(content.GetText()), "a # b") << "GetText is the stored text";
}

TEST(ContentText, EmptyTextAboveAnImageKeepsTheImageInTheBottomStrip) {
  RecordingDrawer drawer;
  MContent content("", static_cast<MStdIcon::Enum>(3), MSide::Top);
  content.Paint(drawer, MRectT<int>(0, 0, 99, 39));
  const Call* mask = drawer.Find(Call::kMask);
  ASSERT_NE(mask, nullptr);
  // The block is 96 wide, which leaves 86 beside the icon, 43 on each side: 2 + 43 = 45.
  EXPECT_EQ(mask->rect, MRectT<int>(45, 27, 54, 36));  // block 2..97 x 3..36, icon 10 x 10 at its bottom
  const Call* text = drawer.Find(Call::kText);
  ASSERT_NE(text, nullptr) << "the empty text is painted too";
  // The text area ends above the icon's 10 rows and the gap of 5, just as it would with a real
  // text.
  EXPECT_EQ(text->rect, MRectT<int>(2, 3, 97, 36 - 10 - 5));
}

TEST(ContentText, TextAndImageSplitTheBlockBySide) {
  struct Case {
    // The side is that of the text: with Left the text stands left of the image.
    MSide::Enum side;
    MRectT<int> text;
    MRectT<int> imageArea;
  };
  // block 2..97 x 3..36; icon 10 x 10; gaps 4 across, 5 down
  const Case cases[] = {
      {MSide::Left, {2, 3, 83, 36}, {88, 3, 97, 36}},
      {MSide::Right, {16, 3, 97, 36}, {2, 3, 11, 36}},
      {MSide::Bottom, {2, 18, 97, 36}, {2, 3, 97, 12}},
  };
  for (const Case& c : cases) {
    RecordingDrawer drawer;
    MContent content("abc", static_cast<MStdIcon::Enum>(3), c.side);
    content.Paint(drawer, MRectT<int>(0, 0, 99, 39));
    ASSERT_EQ(drawer.m_Log.size(), 2u);
    EXPECT_EQ(drawer.m_Log[0].kind, Call::kText) << "text first";
    EXPECT_EQ(drawer.m_Log[0].rect, c.text) << c.side;
    EXPECT_EQ(drawer.m_Log[1].kind, Call::kMask);
    const MRectT<int>& icon = drawer.m_Log[1].rect;
    // The intersection equals the icon only when the icon lies wholly inside the area. Its exact
    // place there is left open.
    EXPECT_EQ(icon.Intersect(c.imageArea), icon) << "icon outside its area, side " << c.side;
  }
}

// ---- Definitions -----------------------------------------------------------------------------

MContent Loaded(std::initializer_list<std::pair<const char*, const char*>> attributes, MContent content = MContent()) {
  // The content arrives by value, so the definition is loaded over a copy of what the caller
  // passed and the caller's handle keeps its own state.
  MXmlItem item(MStringT<60>("Label"));
  for (const auto& a : attributes) item.SetAttribute(MStringT<60>(a.first), MVariant(MStringT<60>(a.second)));
  content.LoadDefinition(item);
  return content;
}

TEST(ContentDefinition, StyledTextExcludesPlainTextAndImages) {
  MContent content = Loaded({{"text", "plain"}, {"stml", "styled"}, {"icon", "up"}});
  const MContentData& data = *content.GetData();
  // The mask covers the bits for text (1), image (2) and styled text (8). Just the last may
  // remain, although the definition names all three.
  EXPECT_EQ(data.m_ContentFlags & 0x0B, 0x08);
  EXPECT_TRUE(content.GetText().IsEmpty());
  ASSERT_NE(data.m_STML, nullptr);
  ASSERT_EQ(data.m_STML->m_Items.GetCount(), 1);
  auto* paragraph = dynamic_cast<MSTMLParagraph*>(data.m_STML->m_Items[0]);
  ASSERT_NE(paragraph, nullptr);
  EXPECT_EQ(Text(paragraph->m_Runs[0]->m_Text), "styled");

  RecordingDrawer drawer;
  content.Paint(drawer, MRectT<int>(0, 0, 99, 39));
  // Styled text is drawn glyph by glyph through the font's masks, not by a text call, so "styled"
  // makes six entries.
  ASSERT_EQ(drawer.m_Log.size(), 6u) << "one glyph per character";
  for (const Call& call : drawer.m_Log) {
    EXPECT_EQ(call.kind, Call::kMask);
    EXPECT_EQ(call.colour, MColor(0, 0, 0, 255)) << "the style's \"text\" colour";
  }
}

TEST(ContentDefinition, SingleLineFlagCarriesIntoStyledText) {
  MContent base("x", SingleLine());
  // The loose "a" before the tag becomes a paragraph of its own, so the document has two. The flag
  // has to reach the second as well, whose text could otherwise wrap at its blank.
  MContent content = Loaded({{"stml", "a<p>b c</p>"}}, base);
  ASSERT_NE(content.GetData()->m_STML, nullptr);
  EXPECT_EQ(content.GetData()->m_STML->m_SingleLine, 1);
  const MSTML& stml = *content.GetData()->m_STML;
  ASSERT_EQ(stml.m_Items.GetCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(stml.m_Items[i]->IsPlastic()) << "single-line paragraphs";
}

TEST(ContentDefinition, NamedAttributes) {
  struct Case {
    const char* name;
    const char* value;
    int kind, index, font, alignment;
  };
  // A kind of -1 marks rows that are not about an image; font -1 and alignment 5, left and top,
  // are the untouched defaults. An unknown icon name gives index 0 rather than an error, an empty
  // font name gives font 0, and "middle" sets no side, which centres.
  const Case cases[] = {
      {"icon", "upthin", 2, 6, -1, 5},    {"icon", "nosuchicon", 2, 0, -1, 5},
      {"icon", "controlitem", 2, 0, -1, 5}, {"bitmap", "question", 3, 3, -1, 5},
      {"font", "", -1, 0, 0, 5},          {"font", "LARGE2", -1, 0, 5, 5},
      {"alignment", "right,bottom", -1, 0, -1, 10}, {"alignment", "middle", -1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    MContent content = Loaded({{c.name, c.value}});
    const MContentData& data = *content.GetData();
    if (c.kind >= 0) {
      EXPECT_EQ(data.m_ContentFlags & 0x02, 0x02) << c.value;
      EXPECT_EQ(data.m_ImageKind, c.kind) << c.value;
      EXPECT_EQ(data.m_Image.m_Index, c.index) << c.value;
    }
    EXPECT_EQ(data.m_Font, c.font) << c.value;
    EXPECT_EQ(data.m_Alignment, c.alignment) << c.value;
  }
  // With both attributes present the icon is the image that is kept.
  MContent both = Loaded({{"bitmap", "no"}, {"icon", "down"}});
  EXPECT_EQ(both.GetData()->m_ImageKind, 2);
  EXPECT_EQ(both.GetIcon(), 3);
}

TEST(ContentDefinition, BordersAndSpacing) {
  RecordingDrawer drawer;
  MContent content = Loaded({{"borderx", "7"}});
  EXPECT_EQ(content.GetData()->GetBorderSizeX(drawer), 7);
  // Each axis falls back to the style on its own, so setting one border leaves the other at the
  // metric.
  EXPECT_EQ(content.GetData()->GetBorderSizeY(drawer), 3) << "the style's metric";
  MContent spaced = Loaded({{"bordery", "1"}, {"spacebetweentextandbitmap", "12"}});
  EXPECT_EQ(spaced.GetData()->GetBorderSizeX(drawer), 2);
  EXPECT_EQ(spaced.GetData()->GetBorderSizeY(drawer), 1);
  EXPECT_EQ(spaced.GetData()->m_Spacing, 12);
}

TEST(ContentDefinition, TextAddsToAnIconAlreadyHeld) {
  // Loading a text does not clear the image the content came with; both bits are set afterwards.
  MContent content = Loaded({{"text", "Open"}}, MContent(static_cast<MStdIcon::Enum>(35), MSet<unsigned char>()));
  EXPECT_EQ(content.GetData()->m_ContentFlags & 0x03, 0x03);
  EXPECT_EQ(content.GetIcon(), 35);
  EXPECT_EQ(Text(content.GetText()), "Open");
}

TEST(ContentDefinition, MalformedStyledTextFailsWithTheParserError) {
  // The error leaves LoadDefinition as an exception instead of giving a partly loaded content.
  EXPECT_THROW(Loaded({{"stml", "a<b c>"}}), MException);
}

// ---- Copy-on-write ---------------------------------------------------------------------------

TEST(ContentSharing, SetTextValueChangesOnlyItsOwnHandle) {
  MContent first("one", MContent::kValueOptions, 12);
  MContent second = first;
  // Copying a handle copies no data: both point to the same block until one of them writes.
  EXPECT_EQ(first.GetData(), second.GetData());
  // The write first gives this handle a copy of its own, so the other one keeps its text and is
  // again the single holder of its data.
  second.SetTextValue(MStringT<60>("two"));
  EXPECT_EQ(Text(first.GetText()), "one");
  EXPECT_EQ(Text(second.GetText()), "two");
  EXPECT_EQ(second.GetIcon(), 12) << "the rest stays";
  EXPECT_TRUE(second.GetOptions().Has(4));
  EXPECT_EQ(first.GetReferenceCount(), 1);

  // A handle that was default constructed can be written to as well; it then has a text and
  // nothing more.
  MContent empty;
  empty.SetTextValue(MStringT<60>("made"));
  EXPECT_EQ(Text(empty.GetText()), "made");
  EXPECT_EQ(empty.GetData()->m_ContentFlags, 0x01);
}

TEST(ContentSharing, StyledTextIsDuplicatedWithTheData) {
  MContent first(new MSTML());
  // GetWritable comes before the copy is made, so the document is loaded while there is just one
  // holder.
  first.GetWritable().m_STML->Load(MStringT<60>("one"));
  MContent second = first;
  second.SetTextValue(MStringT<60>("x"));
  ASSERT_NE(second.GetData()->m_STML, nullptr);
  // Each data block owns its document and destroys it, so two blocks must not share one. The copy
  // goes down to the paragraphs, as a shared paragraph would have two owners as well.
  EXPECT_NE(second.GetData()->m_STML, first.GetData()->m_STML);
  auto* paragraph = dynamic_cast<MSTMLParagraph*>(second.GetData()->m_STML->m_Items[0]);
  ASSERT_NE(paragraph, nullptr);
  EXPECT_NE(paragraph, first.GetData()->m_STML->m_Items[0]);
  EXPECT_EQ(Text(paragraph->m_Runs[0]->m_Text), "one");
}

// Atomic, because the last handle may be released on any of the threads.
std::atomic<int> g_Destroyed{0};
struct CountedBitmap : MBitmap {
  CountedBitmap() : MBitmap(MVector2DT<int>(4, 4)) {}
  ~CountedBitmap() override { g_Destroyed.fetch_add(1); }
};

TEST(ContentSharing, HandlesOnManyThreadsReleaseTheOwnedImageOnce) {
  // Reset at the start, since the counter outlives the test and would keep the count of a repeated
  // run.
  g_Destroyed = 0;
  {
    MContent shared("picture", MSet<char>());
    // The content takes the bitmap over, so the test must not delete it.
    shared.GetWritable().SetOwnedBitmap(new CountedBitmap());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      // The threads share this one handle but merely copy from it, which touches the reference
      // count and not the data. It outlives them because they are joined before the scope ends.
      threads.emplace_back([&shared] {
        for (int i = 0; i < 2000; ++i) {
          // Two kinds of sharing in one round: copy and shared hold the same data, while other,
          // after its write, has its own data that still refers to the same image. Both counts
          // must survive 8 x 2000 rounds.
          MContent copy = shared;
          MContent other = copy;
          other.SetTextValue(MStringT<60>("own"));  // a copy of the data sharing the image
          MContent third = other;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    // As long as shared lives, none of the handles that went may have taken the image with it.
    EXPECT_EQ(g_Destroyed.load(), 0);
    // A count above one would mean that a thread's reference was never given back.
    EXPECT_EQ(shared.GetReferenceCount(), 1);
    RecordingDrawer drawer;
    EXPECT_NE(shared.GetBitmap(drawer), nullptr);
  }
  // Checked after the scope has closed: exactly one destruction, neither a leak nor a second
  // delete.
  EXPECT_EQ(g_Destroyed.load(), 1);
}

// ---- Clipping --------------------------------------------------------------------------------

TEST(ContentClipping, OutsideTheClipNothingIsPaintedAndTheClipStays) {
  RecordingDrawer drawer;
  drawer.m_Clip = MRectT<int>(0, 0, 49, 49);
  MContent content("abc", MSet<char>());
  // The clip ends at 49 and the content begins at 60, so they have no pixel in common. Paint then
  // returns before it sets a clip.
  content.Paint(drawer, MRectT<int>(60, 60, 99, 99));
  EXPECT_TRUE(drawer.m_Log.empty());
  EXPECT_EQ(drawer.m_ClipChanges, 0);
  EXPECT_EQ(drawer.m_Clip, MRectT<int>(0, 0, 49, 49));
}

TEST(ContentClipping, PaintingClipsToTheRectangleAndRestoresTheClip) {
  RecordingDrawer drawer;
  drawer.m_Clip = MRectT<int>(10, 10, 200, 200);
  MContent content("abc", MSet<char>());
  content.Paint(drawer, MRectT<int>(0, 0, 99, 39));
  ASSERT_EQ(drawer.m_Log.size(), 1u);
  // The clip is narrowed to the common part, left and top from the old clip and right and bottom
  // from the rectangle. Replacing it outright would let the content paint outside the caller's
  // clip.
  EXPECT_EQ(drawer.m_Log[0].clip, MRectT<int>(10, 10, 99, 39));
  EXPECT_EQ(drawer.m_Clip, MRectT<int>(10, 10, 200, 200));

  // The exception comes while the narrowed clip is set, so putting it back cannot depend on
  // reaching the end of Paint.
  drawer.m_ThrowOnText = true;
  EXPECT_THROW(content.Paint(drawer, MRectT<int>(0, 0, 99, 39)), std::runtime_error);
  EXPECT_EQ(drawer.m_Clip, MRectT<int>(10, 10, 200, 200)) << "restored after a throw";
}

// ---- Constructors ----------------------------------------------------------------------------

TEST(ContentConstructors, AVariantGivesItsTextWithTheTextFlags) {
  struct Case {
    MVariant value;
    const char* text;
  } cases[] = {
      {MVariant(int32_t(-42)), "-42"},
      {MVariant(1.5), "1.5"},
      {MVariant("name"), "name"},
      {MVariant(MVector2DT<int>(3, -12)), "3,-12"},
  };
  for (const Case& c : cases) {
    // The value is turned into text here, once; the content keeps no link to the variant.
    MContent content(c.value, MSet<char>{0, 4});
    ASSERT_NE(content.GetData(), nullptr) << c.text;
    EXPECT_EQ(Text(content.GetText()), c.text);
    // Just the text bit: a number or a point does not become an image or styled text.
    EXPECT_EQ(content.GetData()->m_ContentFlags, MContentData::kHasText) << c.text;
    EXPECT_EQ(content.GetOptions().GetBits(), MSet<char>({0, 4}).GetBits()) << c.text;
  }
}

TEST(ContentConstructors, AnAlphaMaskKeepsItsColourAndFlags) {
  MAlphaMask mask(MVector2DT<int>(4, 3));
  const MContent flagged(mask, MStdColor::Red, MSet<unsigned char>{1, 5});
  const MContentData& data = *flagged.GetData();
  EXPECT_EQ(data.m_ContentFlags, MContentData::kHasImage);
  EXPECT_EQ(data.m_ImageKind, MContentData::kAlphaMask);
  // The content keeps the caller's address, so the mask has to outlive it. Here it does, being
  // declared first and destroyed last.
  EXPECT_EQ(data.m_Image.m_Object, &mask) << "the mask is borrowed";
  EXPECT_EQ(data.m_ImageColor, MStdColor::Red);
  EXPECT_EQ(data.m_ImageFlags.GetBits(), MSet<unsigned char>({1, 5}).GetBits());
  // Without the last argument no flags are set.
  EXPECT_EQ(MContent(mask, MStdColor::Shape).GetData()->m_ImageFlags.GetBits(), 0);
}

// Counts its own destruction. This works through an MSTML pointer because the base destructor is
// virtual.
struct CountedDocument : MSTML {
  ~CountedDocument() override { ++destroyed; }
  static inline int destroyed = 0;
};

TEST(ContentConstructors, StyledTextGoesWithTheLastHandleOfItsData) {
  CountedDocument::destroyed = 0;
  auto* document = new CountedDocument();
  // Held by a unique_ptr so that the test chooses the moment at which the first handle goes.
  auto first = std::make_unique<MContent>(document);
  EXPECT_EQ(first->GetData()->m_ContentFlags, MContentData::kStyled);
  EXPECT_EQ(first->GetData()->m_STML, document);
  MContent second = *first;
  first.reset();
  EXPECT_EQ(CountedDocument::destroyed, 0) << "still held by the second handle";
  // Assigning an empty content releases the last reference, and the document is destroyed within
  // that statement.
  second = MContent();
  EXPECT_EQ(CountedDocument::destroyed, 1);
}

// Points as window states store them: "x,y" in plain decimals.
TEST(ContentConstructors, APointVariantIsItsDecimalPair) {
  struct Case {
    MVector2DT<int> point;
    // The extremes show that the full int range is written with its sign, with no blank after the
    // comma.
    const char* text;
  } cases[] = {{{0, 0}, "0,0"}, {{640, 480}, "640,480"}, {{-3, 12}, "-3,12"}, {{INT32_MIN, INT32_MAX}, "-2147483648,2147483647"}};
  for (const Case& c : cases) {
    const MVariant variant(c.point);
    // The conversion happens when the variant is built: it holds a string and no longer knows
    // about a point.
    EXPECT_EQ(variant.GetType(), MVariant::kString) << c.text;
    EXPECT_EQ(Text(variant.GetString()), c.text);
  }
}

}  // namespace
