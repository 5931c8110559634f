// Styled text items built by hand, measured and painted into a recording drawer over a
// fake style (fixed colours, metrics and icon) and a fixed-width font: 7 pixels a
// character, lines of 12, a 5 x 8 glyph for every character but the blank. Then the
// mark-up: texts loaded and their item trees compared as text, and a few painted.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>
#include <typeinfo>
#include <memory>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MContent.h"
#include "gui/core/MControl.h"
#include "gui/core/MSTML.h"
#include "kernel/MException.h"

// The two printers stand outside the unnamed namespace because gtest finds PrintTo by the
// namespace of the argument's type, which is the global one. They make failed comparisons show
// coordinates and channels in place of raw bytes.
template <class T>
void PrintTo(const MRectT<T>& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
// The unary plus promotes a channel to int; without it a byte would be printed as a character.
void PrintTo(const MColor& c, std::ostream* os) { *os << "rgba(" << +c.r << ", " << +c.g << ", " << +c.b << ", " << +c.a << ")"; }

namespace {

class TestFont : public MFont {
 public:
  explicit TestFont(int lineHeight = 12) : m_LineHeight(lineHeight) {}
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar) const override { return 7; }
  int GetLineHeight() const override { return m_LineHeight; }
  int GetAscent() const override { return 9; }
  // One mask, made on first use, serves each character but the blank. With a top of 8 under an
  // ascent of 9 the glyph starts one pixel below the top of its line, so on a line at y = 0 it
  // covers y = 1 to 8. The blank has no mask and thus leaves no entry in the drawer's log.
  const MFontCharacter* GetGlyph(MChar c) override {
    if (!m_Glyph.m_Mask) {
      m_Glyph.m_Mask = new MAlphaMask(MVector2DT<int>(5, 8));
      m_Glyph.m_Top = 8;
    }
    return c == ' ' ? &m_Blank : &m_Glyph;
  }
  int m_LineHeight;
  MFontCharacter m_Glyph, m_Blank;
};

// One recorded drawing call. The second colour is filled in for gradients only; a stretched bitmap
// has no colour and stores its opacity in the alpha channel.
struct Call {
  enum Kind { kFill, kGradient, kOutline, kMask, kStretch } kind;
  MRectT<int> rect;
  MColor colour, second;
};

class RecordingDrawer : public MDrawer {
 public:
  RecordingDrawer() {
    // Only these three standard colours get a value. Tests that need another text colour overwrite
    // the entry and must then build the state again.
    m_Colors[MStdColor::Text] = MColor(0, 0, 0, 255);
    m_Colors[MStdColor::Shape] = MColor(50, 60, 70, 255);
    m_Colors[MStdColor::Red] = MColor(200, 0, 0, 255);
    m_Icon.Create({6, 4});
  }
  // Whatever icon is asked for, the same 6 x 4 mask comes back, so icon tests check size and
  // position and not which icon was chosen.
  MAlphaMask* GetIcon(MStdIcon::Enum) override { return &m_Icon; }
  // Large1 is the one font with a different line height, 20 instead of 12, which makes it visible
  // when a run's font decides the height of a line.
  MFont* GetFont(MStdFont::Enum font) override { return font == MStdFont::Large1 ? &m_Large : &m_Font; }
  MColor GetColor(MStdColor::Enum color) override { return m_Colors[color]; }
  // Passes the colour through until a test gives m_Adjusted a non-zero alpha; from then on that
  // colour replaces whatever is asked for.
  MColor AdjustColor(MColor color) override { return m_Adjusted.a ? m_Adjusted : color; }
  // Each metric gets a value of its own, so picking the wrong one changes the result.
  // MaxStdIconSizeX comes out as 28 and DefLayoutSpace as 14 in the tests below.
  int GetMetrics(MStyleMetrics::Enum metric) override { return 10 + metric; }
  // Standard units equal pixels here, so sizes given in mark-up can be compared directly.
  int ConvertStandardX(int value) override { return value; }
  int ConvertStandardY(int value) override { return value; }
  MRectT<int> GetClipRect() const override { return {0, 0, 999, 999}; }
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override { m_Log.push_back({Call::kFill, rect, colour, {}}); }
  void FillRectangleGradient(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                             MColorOp::Enum) override {
    EXPECT_EQ(orientation, MOrientation::Vertical);
    m_Log.push_back({Call::kGradient, rect, first, second});
  }
  void Rectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override { m_Log.push_back({Call::kOutline, rect, colour, {}}); }
  // Glyphs and icons arrive through two different calls but are logged as the same kind, so a test
  // can count and order everything drawn through a mask in one list.
  void AlphaMask(MRectT<int> rect, MAlphaMask&, MVector2DT<int>, MColor colour, MColorOp::Enum) override {
    m_Log.push_back({Call::kMask, rect, colour, {}});
  }
  void BitBltImage(MRectT<int> rect, MAlphaMask&, MVector2DT<int>, MColor colour, MColorOp::Enum) override {
    m_Log.push_back({Call::kMask, rect, colour, {}});
  }
  void StretchBlt(MRectT<int> rect, MBitmap&, MRectT<int>, unsigned char alpha, MColorOp::Enum) override {
    m_Log.push_back({Call::kStretch, rect, MColor(0, 0, 0, alpha), {}});
  }

  // Keeps the order of painting, which the tests rely on when they address calls by index.
  std::vector<Call> Of(Call::Kind kind) const {
    std::vector<Call> calls;
    for (const Call& call : m_Log)
      if (call.kind == kind) calls.push_back(call);
    return calls;
  }

  TestFont m_Font, m_Large{20};
  MColor m_Colors[5];
  MColor m_Adjusted;
  MAlphaMask m_Icon;
  std::vector<Call> m_Log;
};

class StyledText : public ::testing::Test {
 protected:
  // The state takes its colours from the drawer at this moment. Changing the drawer's text colour
  // later has no effect until MakeState is called again.
  StyledText() { m_State = m_Root.MakeState(m_Drawer, MStdFont::Normal); }

  // One run per string, which stays a run of its own even when empty. The caller owns the
  // paragraph, or hands it to a container's item list.
  static MSTMLParagraph* Paragraph(std::initializer_list<const char*> runs, uint8_t flags = 0) {
    auto* paragraph = new MSTMLParagraph();
    paragraph->m_Flags = flags;
    for (const char* text : runs) paragraph->AddRun().m_Text = MStringT<60>(text);
    return paragraph;
  }
  static MSTMLTableCell* Cell(MSTMLItem* content = nullptr) {
    auto* cell = new MSTMLTableCell();
    if (content) cell->m_Items.Add(content);
    return cell;
  }
  void Paint(MSTMLItem& item, MRectT<int> rect, char inverted = 0) {
    // Prepare has to come first with the size of the same rectangle: it works out the heights and
    // cell widths that Paint then uses.
    item.Prepare(m_State, rect.GetSize());
    item.Paint(m_State, rect, inverted);
  }

  RecordingDrawer m_Drawer;
  MSTML m_Root;
  MSTMLState m_State;
};

// ---- Items, containers and paragraphs -------------------------------------------------------

TEST_F(StyledText, ColourRules) {
  m_Drawer.m_Log.clear();
  // Ten rows split into two halves of five. The first blends from the colour to one that is a
  // quarter brighter (64 becomes 80, 32 becomes 40) and the second blends back, which gives two
  // gradient calls for each background. Later tests count on that pair.
  MSTMLItem::TwoToneFill(m_Drawer, MRectT<int>(0, 0, 9, 9), MColor(0, 64, 32, 255));
  ASSERT_EQ(m_Drawer.m_Log.size(), 2u);
  EXPECT_EQ(m_Drawer.m_Log[0].rect, MRectT<int>(0, 0, 9, 4));
  EXPECT_EQ(m_Drawer.m_Log[0].colour, MColor(0, 64, 32, 255));
  EXPECT_EQ(m_Drawer.m_Log[0].second, MColor(0, 80, 40, 255));
  EXPECT_EQ(m_Drawer.m_Log[1].rect, MRectT<int>(0, 5, 9, 9));
  EXPECT_EQ(m_Drawer.m_Log[1].colour, MColor(0, 80, 40, 255));
  EXPECT_EQ(m_Drawer.m_Log[1].second, MColor(0, 64, 32, 255));

  // Black becomes white. A dark colour is scaled until its largest channel reaches 255, so 100 and
  // 50 turn into 255 and 50 * 255 / 100 = 127. A bright colour becomes black. The alpha is kept in
  // all three cases.
  struct Case {
    MColor in, out;
  } cases[] = {{MColor(0, 0, 0, 7), MColor(255, 255, 255, 7)},
               {MColor(200, 10, 0, 255), MColor(0, 0, 0, 255)},
               {MColor(100, 50, 0, 9), MColor(255, 127, 0, 9)}};
  for (const Case& c : cases) EXPECT_EQ(MSTMLItem::ContrastColor(c.in), c.out);
}

TEST_F(StyledText, InvertRectPaintsOnlyOneBackground) {
  MSTMLItem both;
  both.m_FillAlpha = 50;
  both.m_Fill = MColor(0, 0, 200, 255);
  // The arguments after the rectangle are the inversion passed down, the border width and the
  // border's alpha. The result is the inversion that the content has to be painted with.
  EXPECT_EQ(both.InvertRect(m_State, MRectT<int>(0, 0, 9, 9), 1, 0, 255), 1);
  ASSERT_EQ(m_Drawer.m_Log.size(), 2u) << "only the fillalpha background";
  EXPECT_EQ(m_Drawer.m_Log[0].colour, MColor(255, 255, 255, 50)) << "inverted text colour at the fill's opacity";

  m_Drawer.m_Log.clear();
  MSTMLItem inverting;
  // Inverting toggles what comes from outside: 0 gives 1 and, in the last call of this block, 1
  // gives 0, so nested inversions cancel out. The border width of 3 is passed to show that it is
  // ignored here.
  inverting.m_Invert = true;
  EXPECT_EQ(inverting.InvertRect(m_State, MRectT<int>(0, 0, 9, 9), 0, 3, 255), 1);
  EXPECT_EQ(m_Drawer.Of(Call::kOutline).size(), 0u) << "no border with invert";
  EXPECT_EQ(m_Drawer.Of(Call::kGradient).size(), 2u);
  EXPECT_EQ(inverting.InvertRect(m_State, MRectT<int>(0, 0, 9, 9), 1, 0, 255), 0);

  m_Drawer.m_Log.clear();
  MSTMLItem bordered;
  bordered.m_Fill = MColor(0, 0, 200, 255);
  // A border of 2 is drawn as two nested one-pixel outlines, and the fill starts inside them at 2.
  // The outlines take the contrast colour of the text, white, at the given alpha. The result 0
  // says that the content on a fill of its own is painted without inversion, since the fill has
  // already changed colour.
  EXPECT_EQ(bordered.InvertRect(m_State, MRectT<int>(0, 0, 9, 9), 1, 2, 0x80), 0) << "a fill of its own is not inverted";
  const auto outlines = m_Drawer.Of(Call::kOutline);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0].rect, MRectT<int>(0, 0, 9, 9));
  EXPECT_EQ(outlines[1].rect, MRectT<int>(1, 1, 8, 8));
  EXPECT_EQ(outlines[0].colour, MColor(255, 255, 255, 0x80));
  const auto fills = m_Drawer.Of(Call::kGradient);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].rect, MRectT<int>(2, 2, 7, 4));
  EXPECT_EQ(fills[0].colour, MColor(0, 0, 0, 255)) << "contrast colour of the fill when inverted";
}

TEST_F(StyledText, EmptyParagraphIsOneLineOfItsFirstRunsFont) {
  std::unique_ptr<MSTMLParagraph> empty(Paragraph({""}));
  // Even without a character the first run's font decides the height, so the result is 20 and not
  // the default 12. The width stays 0 by both measures.
  empty->m_Runs[0]->m_Font = MStdFont::Large1;
  EXPECT_EQ(empty->Prepare(m_State, {100, 100}), 20);
  int used = -1;
  EXPECT_EQ(empty->ComputeMinimalHeight(m_State, 100, used), 20);
  EXPECT_EQ(used, 0);
  EXPECT_EQ(empty->ComputeTotallyMinimalWidth(m_State), 0);
  EXPECT_EQ(empty->ComputeTotallyMinimalHeight(m_State), 20);
}

TEST_F(StyledText, ParagraphMeasuresItsRunsAsOneText) {
  // The runs join to "ab cdef", 7 characters or 49 pixels on one line. Words are split at blanks
  // and not at run borders, so the narrowest width is that of "cdef", 4 * 7 = 28.
  std::unique_ptr<MSTMLParagraph> paragraph(Paragraph({"ab c", "d", "", "ef"}));
  paragraph->m_Runs[1]->m_Font = MStdFont::Large1;
  int used = 0;
  EXPECT_EQ(paragraph->ComputeMinimalHeight(m_State, 1000, used), 20) << "the large run raises the line";
  EXPECT_EQ(used, 7 * 7);
  EXPECT_EQ(paragraph->ComputeTotallyMinimalWidth(m_State), 4 * 7) << "\"cdef\" is one word across runs";
  EXPECT_EQ(paragraph->ComputeTotallyMinimalHeight(m_State), 20);
  EXPECT_TRUE(paragraph->IsPlastic());
  // A single line cannot break, so its narrowest width is the whole text, and the paragraph no
  // longer counts as plastic.
  paragraph->m_Flags = MSTMLParagraph::SingleLine;
  EXPECT_FALSE(paragraph->IsPlastic());
  EXPECT_EQ(paragraph->ComputeTotallyMinimalWidth(m_State), 7 * 7);
}

TEST_F(StyledText, ContainerStacksItemsAtFullHeight) {
  MSTMLContainer container;
  container.m_Items.Add(Paragraph({"a"}));
  container.m_Items.Add(Paragraph({"b"}, MSTMLParagraph::SingleLine));
  // Two lines of 12 need 24 pixels and only 20 are available. Prepare reports the available height
  // but leaves each item its full 12, so painting runs over the edge and does not squeeze the
  // items.
  EXPECT_EQ(container.Prepare(m_State, {50, 20}), 20) << "the available height";
  EXPECT_EQ(container.m_Items[0]->m_Height, 12);
  EXPECT_EQ(container.m_Items[1]->m_Height, 12);
  container.Paint(m_State, MRectT<int>(0, 0, 49, 19), 0);
  const auto glyphs = m_Drawer.Of(Call::kMask);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].rect, MRectT<int>(0, 1, 4, 8));
  EXPECT_EQ(glyphs[1].rect, MRectT<int>(0, 13, 4, 20)) << "the second line below the first, past the rectangle";
  EXPECT_EQ(glyphs[0].colour, MColor(0, 0, 0, 255));

  int used = 0;
  // Asked for its minimal height the container adds up its items, 12 + 12, and reports the widest
  // one, 7, as the used width.
  EXPECT_EQ(container.ComputeMinimalHeight(m_State, 50, used), 24);
  EXPECT_EQ(used, 7);
  EXPECT_TRUE(container.IsPlastic()) << "one plastic item is enough";
  // What remains is the single-line paragraph, which cannot wrap.
  container.m_Items.Delete(0);
  EXPECT_FALSE(container.IsPlastic());
}

TEST_F(StyledText, RunColoursAndInverse) {
  std::unique_ptr<MSTMLParagraph> paragraph(Paragraph({"a", "b", "c", "d"}));
  paragraph->m_Runs[1]->m_StdColor = MStdColor::Red;
  paragraph->m_Runs[1]->m_Alpha = 127;
  paragraph->m_Runs[2]->m_Color = MColor(0, 0, 255, 255);
  paragraph->m_Runs[3]->m_Inverse = true;
  // A grey text colour makes the brightness rule visible. The third run has an explicit colour:
  // the drawer adjusts it to (255, 0, 0), and it is then scaled to the brightness of the text,
  // 200, which gives (200, 0, 0).
  m_Drawer.m_Colors[MStdColor::Text] = MColor(200, 200, 200, 255);
  m_Drawer.m_Adjusted = MColor(255, 0, 0, 255);
  // Needed because the fixture's state was made with the old text colour.
  m_State = m_Root.MakeState(m_Drawer, MStdFont::Normal);
  Paint(*paragraph, MRectT<int>(0, 0, 99, 11));
  const auto glyphs = m_Drawer.Of(Call::kMask);
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_EQ(glyphs[0].colour, MColor(200, 200, 200, 255)) << "the state's colour";
  EXPECT_EQ(glyphs[1].colour, MColor(200, 0, 0, 127)) << "standard colour at the run's opacity";
  EXPECT_EQ(glyphs[2].colour, MColor(200, 0, 0, 255)) << "adjusted colour at the text's brightness";
  EXPECT_EQ(glyphs[3].colour, MColor(0, 0, 0, 255)) << "inverse: contrast colour of its own colour";
  const auto cells = m_Drawer.Of(Call::kFill);
  ASSERT_EQ(cells.size(), 1u);
  // The fourth character starts at 3 * 7 = 21 and is 7 wide. Its cell is filled over the whole
  // line height, 0 to 11, and before this the run's own colour has become the background colour.
  EXPECT_EQ(cells[0].rect, MRectT<int>(21, 0, 27, 11)) << "the inverse character's cell";
  EXPECT_EQ(cells[0].colour, MColor(200, 200, 200, 255));

  // Inside an inverted paragraph the plain runs take the contrast colour and the inverse
  // run its own colour again.
  m_Drawer.m_Log.clear();
  paragraph->m_Invert = true;
  Paint(*paragraph, MRectT<int>(0, 0, 99, 11));
  const auto inverted = m_Drawer.Of(Call::kMask);
  ASSERT_EQ(inverted.size(), 4u);
  EXPECT_EQ(inverted[0].colour, MColor(0, 0, 0, 255));
  EXPECT_EQ(inverted[3].colour, MColor(200, 200, 200, 255));
  // The pair is the two-tone background of the paragraph itself; the inverse run's cell is a plain
  // fill and not part of it.
  EXPECT_EQ(m_Drawer.Of(Call::kGradient).size(), 2u);
}

TEST_F(StyledText, DuplicatesAreDeep) {
  MSTMLContainer container;
  MSTMLParagraph* paragraph = Paragraph({"x"});
  // An object inside a run is the deepest level of ownership here. Copying only the pointer would
  // leave two runs owning one object.
  paragraph->m_Runs[0]->m_Object = new MSTMLLine();
  container.m_Items.Add(paragraph);
  container.m_Fill = MColor(1, 2, 3, 4);
  // Duplicate returns a new object that belongs to the caller.
  std::unique_ptr<MSTMLItem> copy(container.Duplicate());
  auto& copied = dynamic_cast<MSTMLContainer&>(*copy);
  EXPECT_EQ(copied.m_Fill, MColor(1, 2, 3, 4));
  auto& copiedParagraph = dynamic_cast<MSTMLParagraph&>(*copied.m_Items[0]);
  EXPECT_NE(&copiedParagraph, paragraph);
  ASSERT_NE(copiedParagraph.m_Runs[0]->m_Object, nullptr);
  EXPECT_NE(copiedParagraph.m_Runs[0]->m_Object, paragraph->m_Runs[0]->m_Object);
  EXPECT_NE(dynamic_cast<MSTMLLine*>(copiedParagraph.m_Runs[0]->m_Object), nullptr);
  // The base class has no copy of its own kind and returns null. Code that duplicates a list has
  // to expect that.
  EXPECT_EQ(MSTMLItem().Duplicate(), nullptr);
}

TEST_F(StyledText, AnItemWithoutACopyIsLeftOutOfTheCopy) {
  MSTMLContainer container;
  // A bare item is one whose Duplicate returns null, so the copied list is one entry shorter than
  // its source and the paragraph moves from index 1 to 0.
  container.m_Items.Add(new MSTMLItem());
  container.m_Items.Add(Paragraph({"x"}));
  std::unique_ptr<MSTMLItem> copy(container.Duplicate());
  auto& copied = dynamic_cast<MSTMLContainer&>(*copy);
  ASSERT_EQ(copied.m_Items.GetCount(), 1) << "no empty slot for the bare item";
  EXPECT_NE(dynamic_cast<MSTMLParagraph*>(copied.m_Items[0]), nullptr);
  // Both calls go through the items, so a null entry left in the copy would be met here.
  EXPECT_TRUE(copied.IsPlastic());
  EXPECT_EQ(copied.Prepare(m_State, {100, 100}), container.Prepare(m_State, {100, 100}));
}

// ---- Tables ---------------------------------------------------------------------------------

TEST_F(StyledText, CellsWithoutWidthShareTheRest) {
  struct Case {
    // Zero means no width given. Such cells share what the others leave of 100 %: three share as
    // 33, 33 and 34, the last one taking the rounding remainder, and after a given 50 two get 25
    // each. When the given widths reach 100 or more, the share is 0 and never negative.
    std::vector<int> given, shared;
  } cases[] = {{{0, 0, 0}, {33, 33, 34}}, {{50, 0, 0}, {50, 25, 25}}, {{60, 40, 0}, {60, 40, 0}}, {{80, 70, 0}, {80, 70, 0}}};
  for (const Case& c : cases) {
    MSTMLTableRow row;
    for (int value : c.given) {
      MSTMLTableCell* cell = Cell();
      cell->m_WidthSize.m_Value = value;
      row.m_Cells.Add(cell);
    }
    // The call is made for its side effect: it writes the shares into the cells. It returns 0
    // because percentage cells have no constant width.
    EXPECT_EQ(row.GetConstantWidthCellSum(m_State), 0);
    for (size_t k = 0; k < c.shared.size(); ++k) EXPECT_EQ(row.m_Cells[int(k)]->m_WidthSize.m_Value, c.shared[k]);
  }
}

TEST_F(StyledText, AutosizeAndConstantCells) {
  MSTMLTableRow row;
  MSTMLTableCell* autosize = Cell(Paragraph({"abc"}));
  autosize->m_Autosize = true;
  MSTMLTableCell* pixels = Cell();
  // The constant widths include the cell's padding on both sides: 30 + 2 * 1 = 32 for the pixel
  // cell, and 14 + 2 * 2 = 18 for the metric one, which has the default padding of 2. With the
  // autosized cell's 29 the sum is 79.
  pixels->m_WidthSize = {MSTMLSize::Pixels, 30, {}};
  pixels->m_Padding = 1;
  MSTMLTableCell* metric = Cell();
  metric->m_WidthSize = {MSTMLSize::Metric, 0, MStyleMetrics::DefLayoutSpace};
  row.m_Cells.Add(autosize);
  row.m_Cells.Add(pixels);
  row.m_Cells.Add(metric);
  EXPECT_EQ(row.GetConstantWidthCellSum(m_State), (21 + 8) + (30 + 2) + (14 + 4));
  EXPECT_EQ(autosize->m_CellWidth, 21 + 8) << "8 pixels wider than its text";
}

TEST_F(StyledText, RowPaintsCellsSideBySide) {
  MSTMLTableRow row;
  row.m_CellSpaces = 4;
  for (int k = 0; k < 2; ++k) {
    MSTMLTableCell* cell = Cell();
    cell->m_WidthSize.m_Value = 50;
    cell->m_Fill = MColor(0, 0, 100, 255);
    row.m_Cells.Add(cell);
  }
  // 104 pixels less one gap of 4 leave 100, so each cell of 50 % is 50 wide. The first covers 0 to
  // 49, the gap 50 to 53, and the second 54 to 103. Each cell adds two gradient calls, so the
  // entries 0 and 2 are the upper halves of the two.
  Paint(row, MRectT<int>(0, 0, 103, 9));
  const auto fills = m_Drawer.Of(Call::kGradient);
  ASSERT_EQ(fills.size(), 4u);
  EXPECT_EQ(fills[0].rect.left, 0);
  EXPECT_EQ(fills[0].rect.right, 49);
  EXPECT_EQ(fills[2].rect.left, 54);
  EXPECT_EQ(fills[2].rect.right, 103);
  EXPECT_EQ(fills[0].rect.top, 0);
  EXPECT_EQ(fills[1].rect.bottom, 9) << "cells span the row's inner height";
}

TEST_F(StyledText, RowHeights) {
  MSTMLTableRow full;
  // 100 % of the 40 available pixels. The cell's content needs 12 + 2 * 2 = 16, so centring leaves
  // (40 - 16) / 2 = 12 above it; the padding moves the line to 14 and the glyph starts one pixel
  // lower.
  full.m_HeightSize = {MSTMLSize::Percent, 100, {}};
  MSTMLTableCell* cell = Cell(Paragraph({"a"}));
  cell->m_VAlign = MSTMLVAlign::Center;
  full.m_Cells.Add(cell);
  EXPECT_EQ(full.Prepare(m_State, {60, 40}), 40);
  full.Paint(m_State, MRectT<int>(0, 0, 59, 39), 0);
  const auto glyphs = m_Drawer.Of(Call::kMask);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].rect.top, 14 + 1) << "centred: line at 14 of 0..39 with the cell's 16-pixel height";

  MSTMLTableRow fixed;
  // With a fixed height the wrapped text no longer decides how high the row is. The used width
  // still comes from the content: the widest word of 7 plus 4 of padding, which is 11 although
  // only 10 were offered.
  fixed.m_HeightSize = {MSTMLSize::Pixels, 30, {}};
  fixed.m_Cells.Add(Cell(Paragraph({"a b c d e f g h"})));
  int used = 0;
  EXPECT_EQ(fixed.ComputeMinimalHeight(m_State, 10, used), 30);
  EXPECT_EQ(used, 7 + 4) << "the totally minimal width";
  EXPECT_EQ(fixed.ComputeTotallyMinimalHeight(m_State), 30);
}

TEST_F(StyledText, RowMeasuresPercentageDemands) {
  MSTMLTableRow row;
  row.m_Padding = 1;
  MSTMLTableCell* icon = Cell();
  // The icon cell takes 10 + 2 * 2 = 14 and the row's own padding 2 * 1 = 2. The nine characters
  // of the text need 63 + 4 = 67 in one line, so the row asks for 83. At its narrowest the text
  // may break between the words, which leaves 28 + 4 = 32 and 48 in total.
  icon->m_WidthSize = {MSTMLSize::Pixels, 10, {}};
  MSTMLTableCell* text = Cell(Paragraph({"abcd efgh"}));
  row.m_Cells.Add(icon);
  row.m_Cells.Add(text);
  int used = 0;
  EXPECT_EQ(row.ComputeMinimalHeight(m_State, 1000, used), 12 + 4 + 2);
  EXPECT_EQ(used, 2 + 14 + (63 + 4)) << "insets, the constant cell and the text cell's demand at 100 %";
  EXPECT_EQ(row.ComputeTotallyMinimalWidth(m_State), 14 + (28 + 4) + 2);
  EXPECT_TRUE(row.IsPlastic());
}

TEST_F(StyledText, HugeSizesStayInRange) {
  MSTMLTableRow row;
  MSTMLTableCell* wide = Cell(Paragraph({"a"}));
  // INT_MAX percent of INT_MAX is far beyond int. The result has to be limited to INT_MAX; a
  // wrapped value could be negative and would then spoil the sums taken over the cells.
  wide->m_WidthSize = {MSTMLSize::Percent, INT_MAX, {}};
  row.m_Cells.Add(wide);
  row.Prepare(m_State, {INT_MAX, 100});
  EXPECT_EQ(wide->m_CellWidth, INT_MAX) << "clamped, not wrapped";
  int used = 0;
  row.ComputeMinimalHeight(m_State, INT_MAX, used);
  EXPECT_GE(used, 0);
  EXPECT_GE(row.ComputeTotallyMinimalWidth(m_State), 0);

  MSTMLRectangle rectangle;
  rectangle.m_WidthSize = {MSTMLSize::Percent, INT_MAX, {}};
  // Aligning to the right subtracts the width from the right edge, which for this width would put
  // the left edge far below 0.
  rectangle.m_Align = MSTMLAlign::Right;
  rectangle.Paint(m_State, MRectT<int>(0, 0, 99, 0), 0);
  const auto fills = m_Drawer.Of(Call::kFill);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].rect, MRectT<int>(0, 0, 99, 0)) << "wider than the space: clipped at the left edge";
}

// ---- Objects --------------------------------------------------------------------------------

TEST_F(StyledText, DefaultLine) {
  MSTMLLine line;
  // The height is the line's size plus the space above and below, 1 + 2 * 6 = 13. The line is
  // painted at y = 6 and shortened by 6 at both ends, from 6 to 93.
  EXPECT_EQ(line.Prepare(m_State, {100, 100}), 13);
  line.Paint(m_State, MRectT<int>(0, 0, 99, 12), 0);
  ASSERT_EQ(m_Drawer.m_Log.size(), 1u);
  EXPECT_EQ(m_Drawer.m_Log[0].rect, MRectT<int>(6, 6, 93, 6));
  EXPECT_EQ(m_Drawer.m_Log[0].colour, MColor(50, 60, 70, 200));

  m_Drawer.m_Log.clear();
  // A fully transparent line paints nothing but still takes up its height, so the layout does not
  // change with the alpha.
  line.m_Alpha = 0;
  EXPECT_EQ(line.Prepare(m_State, {100, 100}), 13);
  line.Paint(m_State, MRectT<int>(0, 0, 99, 12), 0);
  EXPECT_TRUE(m_Drawer.m_Log.empty());
}

TEST_F(StyledText, ImagesByTableKeyIconAndBitmap) {
  MSTMLImage missing;
  missing.m_Id = 0x616263;  // "abc" as a key the empty table does not hold
  EXPECT_EQ(missing.GetObjectSize(m_State), MVector2DT<int>(0, 0));
  missing.Paint(m_State, MRectT<int>(0, 0, 9, 9), 0);
  EXPECT_TRUE(m_Drawer.m_Log.empty());

  MBitmap bitmap(MVector2DT<int>(3, 2));
  // The entry has to be put into the slot where the lookup will search: the id combined by
  // exclusive or with itself shifted by 16 and by 8 bits, reduced to 64 slots. For this id the
  // slot is 32. If the table's hash changes, this line has to follow.
  m_Root.m_Images[(0x616263 ^ 0x61 ^ 0x6162) & 63] = {0x616263, &bitmap, nullptr};
  EXPECT_EQ(missing.GetObjectSize(m_State), MVector2DT<int>(3, 2));
  missing.Paint(m_State, MRectT<int>(0, 0, 9, 9), 0);
  ASSERT_EQ(m_Drawer.Of(Call::kStretch).size(), 1u);
  // The bitmap keeps its size of 3 x 2 in the 10 x 10 rectangle, with (10 - 2) / 2 = 4 rows above
  // it.
  EXPECT_EQ(m_Drawer.m_Log[0].rect, MRectT<int>(0, 4, 2, 5)) << "left, centred vertically";

  // An icon inline in a line of text: its cell is as wide as the icon and as high as the
  // line; the mask goes through the aligned blit, centred, in the state's colour.
  m_Drawer.m_Log.clear();
  std::unique_ptr<MSTMLParagraph> paragraph(Paragraph({"a", " ", "b"}));
  auto* icon = new MSTMLImage();
  icon->m_Source = MSTMLImage::StdIcon;
  icon->m_Align = MSTMLAlign::Center;
  // The object takes the place of the run's text, so the blank adds no width of its own: the line
  // is 7 + 6 + 7 = 20 wide. The icon sits at x = 7 to 12, and (12 - 4) / 2 = 4 rows below the top
  // of the line.
  paragraph->m_Runs[1]->m_Object = icon;
  int used = 0;
  EXPECT_EQ(paragraph->ComputeMinimalHeight(m_State, 100, used), 12);
  EXPECT_EQ(used, 7 + 6 + 7);
  Paint(*paragraph, MRectT<int>(0, 0, 99, 11), 1);
  const auto masks = m_Drawer.Of(Call::kMask);
  ASSERT_EQ(masks.size(), 3u);
  EXPECT_EQ(masks[1].rect, MRectT<int>(7, 4, 12, 7));
  EXPECT_EQ(masks[1].colour, MColor(255, 255, 255, 255)) << "inverted: contrast colour of the state's colour";
}

TEST_F(StyledText, RectangleMeasuresItsOwnSizeButPaintsItsHeight) {
  MSTMLRectangle rectangle;
  rectangle.m_HeightSize = {MSTMLSize::Pixels, 10, {}};
  rectangle.m_BorderColor = MColor(0, 0, 0, 255);
  int used = 0;
  // Measuring answers 1 x 1 whatever height was set, while Prepare resolves the real 10 pixels. A
  // layout based on measuring alone therefore sees a smaller rectangle than the one painted.
  EXPECT_EQ(rectangle.ComputeMinimalHeight(m_State, 100, used), 1);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(rectangle.ComputeTotallyMinimalHeight(m_State), 1);
  EXPECT_EQ(rectangle.Prepare(m_State, {100, 100}), 10);
  rectangle.Paint(m_State, MRectT<int>(0, 0, 99, 9), 0);
  ASSERT_EQ(m_Drawer.m_Log.size(), 2u);
  EXPECT_EQ(m_Drawer.m_Log[0].kind, Call::kOutline);
  EXPECT_EQ(m_Drawer.m_Log[0].rect, MRectT<int>(0, 0, 0, 9));
  EXPECT_EQ(m_Drawer.m_Log[1].kind, Call::kFill);
  // The rectangle is one pixel wide, so nothing remains inside its outline: the right edge of the
  // fill, -1, lies left of its left edge, 1.
  EXPECT_EQ(m_Drawer.m_Log[1].rect, MRectT<int>(1, 1, -1, 8)) << "inside the outline";
}

TEST_F(StyledText, IndicatorBarAndMark) {
  // The rectangle is 0 to 100, so a ratio of 0.75 is x = 75. The bar runs between the middle and
  // the value, whichever is further left: 50 to 75 for 0.75, and 25 to 50 for 0.25. The mark,
  // three pixels wide, stands at the middle.
  struct Case {
    double value, min, max, middle;
    int barLeft, barRight, mark;
  } cases[] = {
      {0.75, 0, 1, 0.5, 50, 75, 50},
      {5.0, 0, 1, 0.5, 50, 100, 50},       // beyond max: stops at the right end
      {0.25, 0, 1, 0.5, 25, 50, 50},
      {0.5, 1, 1, 0.5, 0, 0, 0},           // empty range: ratio 0
      {std::nan(""), 0, 1, 0.5, 0, 50, 50},  // not a number: at min
      {0.5, 0, 1e300, -1e300, 0, 0, 0},    // a middle far off the scale stays inside
  };
  for (const Case& c : cases) {
    m_Drawer.m_Log.clear();
    MSTMLIndicator indicator;
    indicator.m_Value = c.value;
    indicator.m_Min = c.min;
    indicator.m_Max = c.max;
    indicator.m_Middle = c.middle;
    // Called directly with the final rectangle, so the object's own size and alignment play no
    // part in the expected coordinates.
    indicator.PaintObject(m_State, MRectT<int>(0, 0, 100, 9), 0);
    const auto bar = m_Drawer.Of(Call::kGradient);
    ASSERT_EQ(bar.size(), 2u);
    EXPECT_EQ(bar[0].rect, MRectT<int>(c.barLeft, 1, c.barRight, 4)) << c.value;
    EXPECT_EQ(bar[1].rect.bottom, 8);
    const auto marks = m_Drawer.Of(Call::kFill);
    ASSERT_EQ(marks.size(), 1u);
    // The mark is the only plain fill, which makes it easy to tell from the two gradient halves of
    // the bar.
    EXPECT_EQ(marks[0].rect, MRectT<int>(c.mark - 1, 2, c.mark + 1, 7)) << c.value;
    EXPECT_EQ(m_Drawer.Of(Call::kOutline)[0].rect, MRectT<int>(1, 1, 99, 8));
  }
}

// ---- Mark-up --------------------------------------------------------------------------------

// The item tree as text. A paragraph is P, its layout flags when set, and its runs in
// parentheses: the text quoted, then f<font> c<standard colour> #<explicit colour>
// a<alpha> i(nverse) where they differ from unset; an object run is [icon name], [bitmap n]
// or [key n]. Rows are R[cells], cells C{items} (C*{ when autosized); block objects hline,
// rect and ind.
std::string Utf8(const MStringT<60>& text) {
  std::string out;
  // Each character is cut to one byte, which keeps ASCII intact; the texts compared in these tests
  // hold nothing else.
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text[i]);
  return out;
}

// Declared ahead because rows describe their cells' items and these may be rows again.
std::string Describe(const MSTMLItem& item);

std::string DescribeItems(const MList<MSTMLItem>& items) {
  std::string out;
  for (int i = 0; i < items.GetCount(); ++i) out += (i ? " " : "") + Describe(*items[i]);
  return out;
}

std::string DescribeImage(const MSTMLImage& image) {
  // For a standard icon the id is an index into the table of names, so the expected trees can name
  // the icon.
  if (image.m_Source == MSTMLImage::StdIcon) return std::string("[icon ") + MStdIcon::Names[image.m_Id] + "]";
  if (image.m_Source == MSTMLImage::StdBitmap) return "[bitmap " + std::to_string(image.m_Id) + "]";
  return "[key " + std::to_string(image.m_Id) + "]";
}

std::string DescribeRun(const MSTMLWord& run) {
  std::string out;
  // An image hides the text of its run. A run with another kind of object, or with none, is shown
  // by its text.
  if (auto* image = dynamic_cast<const MSTMLImage*>(run.m_Object)) {
    out = DescribeImage(*image);
  } else {
    out = "\"" + Utf8(run.m_Text) + "\"";
  }
  // Only values that differ from the unset ones are printed. A plain run is thus just its quoted
  // text, and any stray style left behind by a closing tag shows up as a suffix.
  if (run.m_Font != MStdFont::Default) out += "f" + std::to_string(run.m_Font);
  if (run.m_StdColor != MStdColor::None) out += "c" + std::to_string(run.m_StdColor);
  if (run.m_Color.a != 0) out += "#" + Utf8(run.m_Color.GetString());
  if (run.m_Alpha != 255) out += "a" + std::to_string(run.m_Alpha);
  if (run.m_Inverse) out += "i";
  return out;
}

std::string Describe(const MSTMLItem& item) {
  if (auto* paragraph = dynamic_cast<const MSTMLParagraph*>(&item)) {
    std::string out = "P";
    // The digits directly after the P are the raw flag value, so P1 and P stand for paragraphs
    // with different layout flags.
    if (paragraph->m_Flags) out += std::to_string(paragraph->m_Flags);
    out += "(";
    for (int i = 0; i < paragraph->m_Runs.GetCount(); ++i) out += (i ? " " : "") + DescribeRun(*paragraph->m_Runs[i]);
    return out + ")";
  }
  if (auto* row = dynamic_cast<const MSTMLTableRow*>(&item)) {
    std::string out = "R[";
    for (int i = 0; i < row->m_Cells.GetCount(); ++i)
      out += (i ? " " : "") + std::string(row->m_Cells[i]->m_Autosize ? "C*{" : "C{") + DescribeItems(row->m_Cells[i]->m_Items) + "}";
    return out + "]";
  }
  if (auto* image = dynamic_cast<const MSTMLImage*>(&item)) return DescribeImage(*image);
  if (dynamic_cast<const MSTMLLine*>(&item)) return "hline";
  if (dynamic_cast<const MSTMLRectangle*>(&item)) return "rect";
  if (dynamic_cast<const MSTMLIndicator*>(&item)) return "ind";
  // Bare items and plain containers have no notation of their own; a question mark in a tree means
  // that the loader built something unexpected.
  return "?";
}

class StyledMarkup : public ::testing::Test {
 protected:
  std::string Load(const std::string& text) {
    // Loading appends to the document, so the description covers what earlier calls in the same
    // test have built as well.
    m_Text.Load(MStringT<60>(text.c_str()));
    return DescribeItems(m_Text.m_Items);
  }
  template <class T>
  T& Item(int index) {
    T* item = dynamic_cast<T*>(m_Text.m_Items[index]);
    // An ASSERT cannot be used in a function that returns a value. The index is reported so that a
    // failure shows which item had the wrong class.
    EXPECT_NE(item, nullptr) << index;
    return *item;
  }

  MSTML m_Text;
};

// Some results follow from small rules. An alpha keeps 8 bits, so 300 reads as 300 - 256 = 44, and
// without a value it is 255 and leaves no suffix. A self-closing spacer counts as opening and
// closing and gives two blanks, a plain one gives one. Bullet sizes above 3 become 3, and without
// a size it is 2. Inverse is a counter: a stray closing tag takes it to -1, so the next opening
// tag only returns to 0.
TEST_F(StyledMarkup, TagsBuildParagraphsRunsAndRows) {
  struct Case {
    const char* text;
    const char* tree;
  } cases[] = {
      // Style stacks: each closing tag restores what was under it.
      {"<b>a</b>b", R"(P("a"f1 "b"))"},
      {"<cgreen>a<cblue>b</cblue>c</cgreen>d", R"(P("a"c3 "b"c4 "c"c3 "d"))"},
      {"<c color=00ff00>x</c>y", R"(P("xy"c0#00FF00FF))"},
      {"<c color=00ff00 color=0000ff>x", R"(P("x"c0#0000FFFF))"},
      {"<i><s><l2><l3><l4><normal><cd>x</cd></normal>y", R"(P("x"f0c0 "y"f7))"},
      {"<alpha value=128>a<alpha value=300>b<alpha>c</alpha></alpha></alpha>d", R"(P("a"a128 "b"a44 "c" "d"))"},
      {"<ci>a<ci>b</ci>c</ci>d", R"(P("a"i "b"i "c"i "d"))"},
      // Surplus closing tags pop nothing below the bottom; a stray </ci> goes below 0.
      {"</b></b></cred></alpha>a</ci><ci>b<ci>c", R"(P("a" "b" "c"i))"},
      // Names ignore case.
      {"<B>a</B>b", R"(P("a"f1 "b"))"},
      // Blanks: cut where they would open a paragraph, kept once it holds a run.
      {"<p>   word", R"(P("word"))"},
      {"a<b>  b", R"(P("a" "  b"f1))"},
      {"a  b&#10;c", "P(\"a  b\nc\")"},
      {"<img icon=zoomin> Plus", R"(P([icon zoomin] " Plus"))"},
      {"a<spacer/>b", R"(P("a  b"))"},
      {"a<spacer>b", R"(P("a b"))"},
      {"<spacer/>a", R"(P("a"))"},
      // Paragraphs, alignment and headers.
      {"a<p>b</p>c", R"(P("a") P("b") P("c"))"},
      {"<center>T</center>body<right>r<justify>j<left>l", R"(P1("T") P1("body") P2("r") P3("j") P("l"))"},
      {"x<header1>T</header1>y", R"(P("x") P("") P("T"f4 "") P("") P("y"))"},
      {"<header2>T</header2>", R"(P("T"f5 "") P("") P(""))"},
      {"a<hline/>b<rectangle/>c<indicator>d", R"(P("a") hline P("b") rect P("c") ind P("d"))"},
      // Rows, cells and bullets.
      {"<tr><tr>", "R[]"},
      {"<tr>gone<td>a</td>dropped<td>b</td></tr>c", R"(R[C{P("a")} C{P("b")}] P("c"))"},
      {"<tr><td>a<tr><td>b</td></tr>c</td></tr>", R"(R[C{P("a") R[C{P("b")}] P("c")}])"},
      {"<td>a</td></tr></li>b", R"(P("ab"))"},
      {"<li size=1>x</li>", R"(R[C*{[icon bullet1]} C{P("x")}])"},
      {"<li>x</li><li size=7>y</li>", R"(R[C*{[icon bullet2]} C{P("x")}] R[C*{[icon bullet3]} C{P("y")}])"},
      {"<tr><img icon=up><hline/>x<td></td></tr>", "R[C{}]"},
      // Unknown tags and attributes are ignored.
      {"<br>a<unknown x=1>b<p bogus=2>c", R"(P("ab") P("c"))"},
  };
  for (const Case& c : cases) {
    // A fresh document per case, so that open tags, style stacks and unfinished rows of one text
    // cannot reach the next one.
    MSTML text;
    text.Load(MStringT<60>(c.text));
    EXPECT_EQ(DescribeItems(text.m_Items), c.tree) << c.text;
  }
}

// A set records its tags; its name then replays them in order, and the closing name replays the
// matching closing tags from last to first. The note case shows it: both font and colour apply to
// "Hi", and "x" has neither.
TEST_F(StyledMarkup, TagSetsReplayTheirTagsAndCloseThemInReverse) {
  struct Case {
    const char* text;
    const char* tree;
  } cases[] = {
      // Nothing of the set acts while it is defined; afterwards its name opens and closes it.
      {"<tagset name=\"note\"><l1><cred></tagset><note>Hi</note>x", R"(P("Hi"f4c2 "x"))"},
      // A replayed closing c carries the recorded colours and so pops them.
      {"<tagset name=g><c color=00ff00></tagset><g>x</g>y", R"(P("x"c0#00FF00FF "y"))"},
      // Every set of the name replays, in definition order; the last name attribute wins.
      {"<tagset name=a><b></tagset><tagset name=z name=a><cred></tagset><a>x", R"(P("x"f1c2))"},
      // A self-closing tag in a set replays as opening and closing; a closing replay skips it.
      {"<tagset name=n><p/><i></tagset>a<n>b</n>c", R"(P("a") P("") P("b"f2 "") P("c"))"},
      // A set named like a tag never replays.
      {"<tagset name=b><cred></tagset><b>x", R"(P("x"f1))"},
      // A set reaching its own name, directly or in a cycle, is skipped while it replays.
      {"<tagset name=\"a\"><a></tagset><a>x", R"(P("x"))"},
      {"<tagset name=a><i><bb></tagset><tagset name=bb><a></tagset><a>x</a>y", R"(P("x"f2 "y"))"},
      {"<tagset name=a><bb><cred></tagset><tagset name=bb><a><b></tagset><bb>x</bb>y", R"(P("x"f1c2 "y"))"},
  };
  for (const Case& c : cases) {
    MSTML text;
    text.Load(MStringT<60>(c.text));
    EXPECT_EQ(DescribeItems(text.m_Items), c.tree) << c.text;
  }
}

TEST_F(StyledMarkup, ASecondLoadAppendsAndForgetsTheTagSets) {
  // The first text ends with a row, a cell, a paragraph and a bold font still open. The second one
  // starts from a clean state: its closing tags match nothing, and "bc" is neither bold nor inside
  // the cell.
  EXPECT_EQ(Load("<tagset name=n><b></tagset><n>a<tr><td>in"), R"(P("a"f1) R[C{P("in"f1)}])");
  EXPECT_EQ(Load("<n>b</td></tr>c"), R"(P("a"f1) R[C{P("in"f1)}] P("bc"))")
      << "no set named n, and the row of the first text stays closed";
  // The second text defines no set, so nothing from the first may be left in the list.
  EXPECT_EQ(m_Text.m_TagSets.GetCount(), 0);
}

TEST_F(StyledMarkup, ReplaysAreBounded) {
  // In a cycle each set replays once: bb, then a inside it, whose bb is skipped.
  Load("<tagset name=a><bb><cred></tagset><tagset name=bb><a><b></tagset><bb>x");
  // Each stack has one bottom entry. The tag bb adds one bold font, and the nested set a adds one
  // red, so both end at 2; replaying bb inside a would push more.
  EXPECT_EQ(m_Text.m_FontStack.GetCount(), 2);
  EXPECT_EQ(m_Text.m_StdColorStack.GetCount(), 2);

  // Six sets, each naming the one before ten times: a million tags if replayed in full.
  std::string text = "<tagset name=s0><b></tagset>";
  // Each level multiplies by ten, so the sixth one would replay the bold tag 10^6 times.
  for (int level = 1; level <= 6; ++level) {
    text += "<tagset name=s" + std::to_string(level) + ">";
    for (int k = 0; k < 10; ++k) text += "<s" + std::to_string(level - 1) + ">";
    text += "</tagset>";
  }
  text += "<s6>x";
  // Loading appends, so the items of the first part have to go for the description to start with
  // the new text.
  m_Text.m_Items.Clear();
  // Only the opening of the first paragraph is compared, because how many sets were replayed, and
  // so which style suffix follows, depends on the budget.
  EXPECT_EQ(Load(text).substr(0, 5), "P(\"x\"");
  // At least one replay must have taken place, or the limit below would hold for a loader that
  // replays nothing. The 1 added to the budget is the bottom entry of the stack.
  EXPECT_GT(m_Text.m_FontStack.GetCount(), 1);
  EXPECT_LE(m_Text.m_FontStack.GetCount(), 1 + MSTML::kReplayBudget) << "replaying stops at the budget";
}

// A size that starts with a digit is a number, in percent if a % follows anywhere, otherwise in
// pixels; an empty text is 0 pixels. Anything else is looked up as the name of a metric, ignoring
// case, which is why "-5" ends as metric 0.
TEST_F(StyledMarkup, SizesAndAttributes) {
  struct SizeCase {
    const char* text;
    int kind, value, metric;
  } sizes[] = {
      {"100%", MSTMLSize::Percent, 100, 0}, {"12px", MSTMLSize::Pixels, 12, 0}, {"5 wide %", MSTMLSize::Percent, 5, 0},
      {"", MSTMLSize::Pixels, 0, 0},        {"MaxStdIconSizeX", MSTMLSize::Metric, 7, MStyleMetrics::MaxStdIconSizeX},
      {"-5", MSTMLSize::Metric, 7, 0},      {"maxstdiconsizey", MSTMLSize::Metric, 7, MStyleMetrics::MaxStdIconSizeY},
  };
  for (const SizeCase& c : sizes) {
    // The size starts with values that no case expects by chance. A metric leaves the number
    // alone, so the 7 in the metric rows is this starting value and not something parsed.
    MSTMLSize size{MSTMLSize::Pixels, 7, MStyleMetrics::LabelSpace};
    size.ParseString(MStringT<60>(c.text));
    EXPECT_EQ(size.m_Kind, c.kind) << c.text;
    EXPECT_EQ(size.m_Value, c.value) << c.text;
    if (c.kind == MSTMLSize::Metric) {
      // Compared for metrics only; the other kinds do not use this field.
      EXPECT_EQ(size.m_Metric, c.metric) << c.text;
    }
  }

  // The attributes carry values that are out of range, repeated or unknown on purpose. The number
  // formats differ: fillalpha and borderalpha are read as hexadecimal, so 50 is 0x50 or 80, while
  // alpha is decimal. Numbers are cut to the width of their field: a padding of 65537 is 0x10001
  // and keeps 1, and a borderalpha of -1 becomes 0xFF.
  Load("<p invert=1 fillalpha=50 fill=102030 singleline=1 singleline=0 singleline=2>p"
       "<tr height=100% padding=65537 cellspaces=-3 border=2 borderalpha=-1 fill=ff0000>"
       "<td width=MaxStdIconSizeX valign=bogus padding=0 autosize=256 border=1 borderalpha=7f fillalpha=50></td>"
       "<td valign=bottom width=30%></td></tr>"
       "<img id=ABCDE align=right valign=\"\"><img icon=up number=7><img bitmap=bogus><img bitmap=question icon=down>"
       "<hline size=3 color=red alpha=300 hspace=-1 vspace=2 width=50><hline color=bogus>"
       "<rectangle color=00ff0080 bordercolor=0000ff height=12>"
       "<indicator value=0,5 min=-1 max=2 middle=1 color=00000010 bordercolor=ffffff>");
  // The four images are inline and share one paragraph, so the seven items are a paragraph, a row,
  // the image paragraph, two lines, a rectangle and an indicator.
  ASSERT_EQ(m_Text.m_Items.GetCount(), 7);

  auto& p = Item<MSTMLParagraph>(0);
  EXPECT_TRUE(p.m_Invert);
  EXPECT_EQ(p.m_FillAlpha, 0x50) << "hexadecimal";
  EXPECT_EQ(p.m_Fill, MColor(0x10, 0x20, 0x30, 255));
  EXPECT_EQ(p.m_Flags, MSTMLParagraph::SingleLine) << "the last singleline wins";

  auto& row = Item<MSTMLTableRow>(1);
  EXPECT_EQ(row.m_HeightSize.m_Kind, MSTMLSize::Percent);
  EXPECT_EQ(row.m_HeightSize.m_Value, 100);
  EXPECT_EQ(row.m_Padding, 1) << "16 bits kept";
  EXPECT_EQ(row.m_CellSpaces, -3);
  EXPECT_EQ(row.m_Border, 2);
  EXPECT_EQ(row.m_BorderAlpha, 0xFF);
  EXPECT_EQ(row.m_Fill.a, 0) << "rows have no fill";
  ASSERT_EQ(row.m_Cells.GetCount(), 2);
  const MSTMLTableCell& first = *row.m_Cells[0];
  EXPECT_EQ(first.m_WidthSize.m_Kind, MSTMLSize::Metric);
  EXPECT_EQ(first.m_WidthSize.m_Metric, MStyleMetrics::MaxStdIconSizeX);
  EXPECT_EQ(first.m_VAlign, MSTMLVAlign::Center) << "unknown keyword";
  EXPECT_EQ(first.m_Padding, 0);
  EXPECT_FALSE(first.m_Autosize) << "a byte: 256 reads 0";
  EXPECT_EQ(first.m_Border, 1);
  EXPECT_EQ(first.m_BorderAlpha, 0x7F);
  EXPECT_EQ(first.m_FillAlpha, 80);
  const MSTMLTableCell& second = *row.m_Cells[1];
  EXPECT_EQ(second.m_VAlign, MSTMLVAlign::Bottom);
  EXPECT_EQ(second.m_WidthSize.m_Value, 30);
  EXPECT_EQ(second.m_Padding, 2) << "default";

  auto& images = Item<MSTMLParagraph>(2);
  // Four images and a last run without an object.
  ASSERT_EQ(images.m_Runs.GetCount(), 5);
  auto image = [&](int run) { return dynamic_cast<MSTMLImage*>(images.m_Runs[run]->m_Object); };
  ASSERT_TRUE(image(0) && image(1) && image(2) && image(3));
  EXPECT_EQ(image(0)->m_Source, MSTMLImage::Table);
  // The letters A to D are 0x41 to 0x44 and fill the id from the lowest byte upwards; the fifth
  // letter no longer fits and is dropped.
  EXPECT_EQ(image(0)->m_Id, 0x44434241) << "the first four characters, the first in the lowest byte";
  EXPECT_EQ(image(0)->m_Align, MSTMLAlign::Right);
  EXPECT_EQ(image(0)->m_VAlign, MSTMLVAlign::Center) << "empty keyword";
  EXPECT_EQ(image(1)->m_Source, MSTMLImage::Table);
  EXPECT_EQ(image(1)->m_Id, 7) << "the later source wins";
  EXPECT_EQ(image(2)->m_Source, MSTMLImage::StdBitmap);
  // An unknown bitmap name still selects the bitmap source, with the first bitmap in place of the
  // one asked for.
  EXPECT_EQ(image(2)->m_Id, MStdBitmap::Yes);
  EXPECT_EQ(image(3)->m_Source, MSTMLImage::StdIcon);
  EXPECT_EQ(image(3)->m_Id, MStdIcon::ParseString(MStringT<60>("down")));
  EXPECT_EQ(images.m_Runs[4]->m_Object, nullptr);

  auto& line = Item<MSTMLLine>(3);
  EXPECT_EQ(line.m_Size, 3);
  EXPECT_EQ(line.m_Color, MStdColor::Red);
  // The decimal 300 cut to a byte: 300 - 256 = 44.
  EXPECT_EQ(line.m_Alpha, 44);
  EXPECT_EQ(line.m_HSpace, -1);
  EXPECT_EQ(line.m_VSpace, 2);
  EXPECT_EQ(line.m_WidthSize.m_Kind, MSTMLSize::Pixels);
  EXPECT_EQ(line.m_WidthSize.m_Value, 50);
  auto& plainLine = Item<MSTMLLine>(4);
  EXPECT_EQ(plainLine.m_Color, MStdColor::Shape) << "unknown colour name";
  // Without a width attribute the line keeps its default of the full width, whereas the plain
  // number 50 above counts as pixels.
  EXPECT_EQ(plainLine.m_WidthSize.m_Kind, MSTMLSize::Percent);
  EXPECT_EQ(plainLine.m_WidthSize.m_Value, 100);

  auto& rectangle = Item<MSTMLRectangle>(5);
  // Eight digits include the alpha; with six digits, as in the border colour, it is 255.
  EXPECT_EQ(rectangle.m_Color, MColor(0, 255, 0, 0x80));
  EXPECT_EQ(rectangle.m_BorderColor, MColor(0, 0, 255, 255));
  EXPECT_EQ(rectangle.m_HeightSize.m_Value, 12);

  auto& indicator = Item<MSTMLIndicator>(6);
  EXPECT_DOUBLE_EQ(indicator.m_Value, 0.5) << "a decimal comma";
  EXPECT_DOUBLE_EQ(indicator.m_Min, -1);
  EXPECT_DOUBLE_EQ(indicator.m_Max, 2);
  EXPECT_DOUBLE_EQ(indicator.m_Middle, 1);
  EXPECT_EQ(indicator.m_Color, MColor(0, 0, 0, 0x10));
  EXPECT_EQ(indicator.m_BorderColor, MColor(255, 255, 255, 255));
}

TEST_F(StyledMarkup, SyntaxErrorKeepsWhatWasBuilt) {
  try {
    // A closing tag must not carry attributes, so the parser throws at "</x y>". The paragraph
    // that was open at that point is still finished and kept, and the "c" behind the error is
    // never reached.
    m_Text.Load(MStringT<60>("a<p>b</x y>c"));
    FAIL() << "no exception";
  } catch (const MException& e) {
    EXPECT_NE(Utf8(e.m_Message).find("Invalid closing element syntax. 'x'"), std::string::npos) << Utf8(e.m_Message);
  }
  EXPECT_EQ(DescribeItems(m_Text.m_Items), R"(P("a") P("b"))");
}

TEST_F(StyledMarkup, HelpTemplateNamesInLargeRed) {
  // The template adds no item of its own; it only gives the tags name and value their styles. A
  // text has to be appended to it in the same load, since the next load forgets tag sets.
  std::string text = MControl::HelpInfoTemplate;
  EXPECT_EQ(Load(text + "<name>Side-chain</name><p>Body <value>on</value>."),
            R"(P("Side-chain"f4c2 "") P("Body " "on"c3 "."))");
}

TEST_F(StyledMarkup, DeepRowsStopNesting) {
  // Self-sizing cells are measured twice per level: without a limit on nesting this text
  // would take 2^40 measurements to paint.
  std::string text;
  // Forty nested rows, each in a self-sizing cell. Rows beyond the limit are not created, but the
  // text inside them must not get lost.
  for (int k = 0; k < 40; ++k) text += "<tr><td autosize=1>";
  Load(text + "x");
  int depth = 0;
  const MSTMLContainer* container = &m_Text;
  // Follows the first item of the first cell downwards until something other than a row is found,
  // which is the paragraph with the text.
  while (container->m_Items.GetCount() > 0) {
    auto* row = dynamic_cast<const MSTMLTableRow*>(container->m_Items[0]);
    if (!row) break;
    ++depth;
    ASSERT_GE(row->m_Cells.GetCount(), 1);
    container = row->m_Cells[0];
  }
  EXPECT_EQ(depth, MSTML::kMaxRowDepth);
  RecordingDrawer drawer;
  m_Text.Paint(drawer, MRectT<int>(0, 0, 199, 99), 0, MStdFont::Normal, MColor());
  EXPECT_GT(m_Text.GetWidth(drawer, 100, MStdFont::Normal), 0);
  EXPECT_FALSE(drawer.Of(Call::kMask).empty()) << "the text is painted";
}

TEST_F(StyledMarkup, PaintsStyledRunsAndAMenuRow) {
  RecordingDrawer drawer;
  Load("a<cred>b</cred><l1>c");
  // The colour passed is a default one; the text then appears in the drawer's own text colour, as
  // the first glyph shows.
  m_Text.Paint(drawer, MRectT<int>(0, 0, 99, 39), 0, MStdFont::Normal, MColor());
  auto masks = drawer.Of(Call::kMask);
  ASSERT_EQ(masks.size(), 3u);
  EXPECT_EQ(masks[0].colour, MColor(0, 0, 0, 255));
  EXPECT_EQ(masks[1].colour, MColor(200, 0, 0, 255));
  EXPECT_EQ(masks[0].rect.left, 0);
  EXPECT_EQ(masks[1].rect.left, 7);
  EXPECT_EQ(masks[2].rect.left, 14);
  // The large font makes the line higher, but both test fonts have the same ascent, so glyphs of
  // different size start at the same height.
  EXPECT_EQ(masks[2].rect.top - masks[0].rect.top, 0) << "one line, one baseline";

  // A menu row: a fixed first cell of the icon metric (28 here) with a translucent fill,
  // the text in the cell that takes the rest.
  MSTML row;
  row.Load(MStringT<60>("<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 "
                        "padding=3><center>A</center></td><td valign=center><left>Open</td></tr>"));
  drawer.m_Log.clear();
  row.Paint(drawer, MRectT<int>(0, 0, 199, 19), 0, MStdFont::Normal, MColor());
  const auto fills = drawer.Of(Call::kGradient);
  ASSERT_EQ(fills.size(), 2u);
  // This is the upper half of the two-tone fill, so it ends at 9 while the row reaches down to 19.
  // The second cell has no fill and adds no gradient.
  EXPECT_EQ(fills[0].rect, MRectT<int>(0, 0, 33, 9)) << "28 + 2 * 3 wide, the row's full height";
  EXPECT_EQ(fills[0].colour.a, 80);
  masks = drawer.Of(Call::kMask);
  ASSERT_EQ(masks.size(), 5u);
  // The inner width is 28 and the glyph cell 7 wide, so the rounded half of the rest is (28 - 7 +
  // 1) / 2 = 11, and with the padding of 3 the letter starts at x = 14.
  EXPECT_EQ(masks[0].rect.left, 3 + (28 - 7 + 1) / 2) << "centred in the first cell";
  // The first cell ends at 33. The second has no padding attribute and uses the default of 2,
  // although the row's own padding is 0.
  EXPECT_EQ(masks[1].rect.left, 34 + 2) << "the second cell starts after the first";
  EXPECT_EQ(masks[1].rect.top, masks[0].rect.top) << "both cells centred vertically";
}

// ---- Copies and teardown ---------------------------------------------------------------------

// Every field of an item that copies must carry, as text: the item fields, then those of
// its class (objects, paragraphs with their runs, rows with their cells, containers).
std::string Fields(const MSTMLItem& item);

// Writes the raw numbers of all three parts, also of those that the kind does not use, so that a
// copy which drops one is noticed.
std::string SizeFields(const MSTMLSize& size) {
  return std::to_string(size.m_Kind) + "/" + std::to_string(size.m_Value) + "/" + std::to_string(size.m_Metric);
}

std::string ChildFields(const MList<MSTMLItem>& items) {
  std::string out = "{";
  for (int i = 0; i < items.GetCount(); ++i) out += (i ? " " : "") + Fields(*items[i]);
  return out + "}";
}

std::string Fields(const MSTMLItem& item) {
  // The class name comes first, so a copy of the wrong class differs at once. Such names depend on
  // the compiler and are therefore only compared with each other, never with a fixed text.
  std::string out = std::string(typeid(item).name()) + " h" + std::to_string(item.m_Height) + " i" + std::to_string(item.m_Invert) +
                    " fa" + std::to_string(item.m_FillAlpha) + " f" + Utf8(item.m_Fill.GetString()) + std::to_string(item.m_Fill.a);
  // The blocks are separate checks and not a chain of else branches, because one item can match
  // several: an image is also an object, and a cell is also a container.
  if (auto* object = dynamic_cast<const MSTMLObject*>(&item)) {
    out += " w" + SizeFields(object->m_WidthSize) + " h" + SizeFields(object->m_HeightSize) + " a" + std::to_string(object->m_Align) +
           std::to_string(object->m_VAlign);
  }
  if (auto* image = dynamic_cast<const MSTMLImage*>(&item)) out += " src" + std::to_string(image->m_Source) + ":" + std::to_string(image->m_Id);
  if (auto* line = dynamic_cast<const MSTMLLine*>(&item))
    out += " line" + std::to_string(line->m_Size) + "," + std::to_string(line->m_Color) + "," + std::to_string(line->m_Alpha) + "," +
           std::to_string(line->m_HSpace) + "," + std::to_string(line->m_VSpace);
  if (auto* rectangle = dynamic_cast<const MSTMLRectangle*>(&item))
    out += " rect" + Utf8(rectangle->m_Color.GetString()) + std::to_string(rectangle->m_Color.a) + "," +
           Utf8(rectangle->m_BorderColor.GetString()) + std::to_string(rectangle->m_BorderColor.a);
  if (auto* indicator = dynamic_cast<const MSTMLIndicator*>(&item))
    out += " ind" + Utf8(indicator->m_Color.GetString()) + "," + Utf8(indicator->m_BorderColor.GetString()) + "," +
           std::to_string(indicator->m_Value) + "," + std::to_string(indicator->m_Min) + "," + std::to_string(indicator->m_Max) + "," +
           std::to_string(indicator->m_Middle);
  if (auto* paragraph = dynamic_cast<const MSTMLParagraph*>(&item)) {
    out += " flags" + std::to_string(paragraph->m_Flags) + " [";
    for (int i = 0; i < paragraph->m_Runs.GetCount(); ++i) {
      const MSTMLWord& run = *paragraph->m_Runs[i];
      // DescribeRun leaves out unset values, so the raw numbers are added after it. A new field in
      // a run, an item or an object has to be added here too, or the copy tests will not see it
      // being lost.
      out += (i ? " " : "") + DescribeRun(run) + "/" + std::to_string(run.m_Font) + "/" + std::to_string(run.m_StdColor) + "/" +
             Utf8(run.m_Color.GetString()) + std::to_string(run.m_Color.a) + "/" + std::to_string(run.m_Alpha) + "/" +
             std::to_string(run.m_Inverse);
      // An object inside a run is an item as well and is written with all its fields.
      if (run.m_Object) out += "<" + Fields(*run.m_Object) + ">";
    }
    out += "]";
  }
  if (auto* row = dynamic_cast<const MSTMLTableRow*>(&item)) {
    out += " row" + SizeFields(row->m_HeightSize) + "," + std::to_string(row->m_Padding) + "," + std::to_string(row->m_BorderAlpha) +
           "," + std::to_string(row->m_Border) + "," + std::to_string(row->m_CellSpaces) + " [";
    for (int i = 0; i < row->m_Cells.GetCount(); ++i) out += (i ? " " : "") + Fields(*row->m_Cells[i]);
    out += "]";
  }
  if (auto* cell = dynamic_cast<const MSTMLTableCell*>(&item))
    out += " cell" + SizeFields(cell->m_WidthSize) + "," + std::to_string(cell->m_Padding) + "," + std::to_string(cell->m_BorderAlpha) +
           "," + std::to_string(cell->m_Border) + "," + std::to_string(cell->m_VAlign) + "," + std::to_string(cell->m_Autosize);
  // Cells end up here too, which is how the contents of a row enter its text.
  if (auto* container = dynamic_cast<const MSTMLContainer*>(&item)) out += " " + ChildFields(container->m_Items);
  return out;
}

// Whether two item trees share any item, run or object.
bool SharesStorage(const MSTMLItem& a, const MSTMLItem& b) {
  // Compares only what stands at the same position in both trees, so it suits a tree and its copy,
  // which have the same shape. Trees that hold a common item at different positions are not
  // recognised.
  if (&a == &b) return true;
  if (auto* pa = dynamic_cast<const MSTMLParagraph*>(&a)) {
    auto* pb = dynamic_cast<const MSTMLParagraph*>(&b);
    // The pointer in the condition ends the loop at once when the second item is of another class,
    // and the shorter list limits the index.
    for (int i = 0; pb && i < pa->m_Runs.GetCount() && i < pb->m_Runs.GetCount(); ++i) {
      if (pa->m_Runs[i] == pb->m_Runs[i]) return true;
      // Two runs without an object both hold null; the first check keeps that from counting as
      // shared.
      if (pa->m_Runs[i]->m_Object && pa->m_Runs[i]->m_Object == pb->m_Runs[i]->m_Object) return true;
    }
  }
  if (auto* ra = dynamic_cast<const MSTMLTableRow*>(&a)) {
    auto* rb = dynamic_cast<const MSTMLTableRow*>(&b);
    for (int i = 0; rb && i < ra->m_Cells.GetCount() && i < rb->m_Cells.GetCount(); ++i)
      if (SharesStorage(*ra->m_Cells[i], *rb->m_Cells[i])) return true;
  }
  if (auto* ca = dynamic_cast<const MSTMLContainer*>(&a)) {
    auto* cb = dynamic_cast<const MSTMLContainer*>(&b);
    for (int i = 0; cb && i < ca->m_Items.GetCount() && i < cb->m_Items.GetCount(); ++i)
      if (SharesStorage(*ca->m_Items[i], *cb->m_Items[i])) return true;
  }
  return false;
}

// Gives as many fields as possible a value that differs from the default, because a field left at
// its default would look right even in a copy that forgets it. It also covers the nesting: styled
// runs, an inline image, a row inside a cell and the three block objects.
const char* const kRichText =
    "<tagset name=warn><b><cred></tagset>"
    "<p invert=1 fillalpha=20 fill=102030>plain <warn>warned</warn> <ci>inverse</ci> <img icon=reset align=right></p>"
    "<tr height=12 padding=3 cellspaces=2 border=1 borderalpha=7f fill=ff0000>"
    "<td width=30% padding=4 border=2 borderalpha=10 valign=bottom autosize=1>cell<hline size=3></td>"
    "<td><tr><td>inner</td></tr></td></tr>"
    "<hline size=2 color=red alpha=20 hspace=1 vspace=4 width=50 height=7 align=right valign=top>"
    "<rectangle color=00ff0080 bordercolor=0000ff width=MaxStdIconSizeX>"
    "<indicator value=0,5 min=-1 max=2 middle=1 color=00000010 bordercolor=ffffff>";

TEST_F(StyledMarkup, ADocumentDuplicatesAsAContainerOfDeepCopies) {
  auto source = std::make_unique<MSTML>();
  source->Load(MStringT<60>(kRichText));
  ASSERT_EQ(source->m_TagSets.GetCount(), 1);
  // The height is normally a result of layout, which does not take place here. Set by hand, it
  // shows that copies carry it along.
  source->m_Items[0]->m_Height = 17;
  const std::string fields = ChildFields(source->m_Items);

  std::unique_ptr<MSTMLItem> copy(source->Duplicate());
  ASSERT_NE(copy, nullptr);
  const MSTMLItem& copied = *copy;
  EXPECT_EQ(typeid(copied), typeid(MSTMLContainer)) << "a document has no duplicate of its own kind";
  auto& container = static_cast<MSTMLContainer&>(*copy);
  EXPECT_EQ(ChildFields(container.m_Items), fields);
  EXPECT_FALSE(SharesStorage(*source, container));

  // Any pointer from the copy into its source would now refer to deleted memory, so reading all
  // fields again checks that the copy stands on its own.
  source.reset();
  EXPECT_EQ(ChildFields(container.m_Items), fields) << "the copy outlives its source";
}

TEST_F(StyledMarkup, ACopiedContentGetsADocumentOfItsOwnWithoutTagSets) {
  auto* document = new MSTML(1);
  document->Load(MStringT<60>(kRichText));
  const std::string fields = ChildFields(document->m_Items);
  auto first = std::make_unique<MContent>(document);
  MContent second = *first;
  // Writing to the second content gives it data of its own; until then the two may refer to the
  // same data. The document checked below is the one made at this point.
  second.SetTextValue(MStringT<60>("own data"));

  const MSTML* copy = second.GetData()->m_STML;
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, document);
  // Unlike Duplicate, which yields a plain container, this way of copying keeps the class of the
  // document.
  EXPECT_EQ(typeid(*copy), typeid(MSTML));
  EXPECT_EQ(ChildFields(copy->m_Items), fields);
  EXPECT_FALSE(SharesStorage(*document, *copy));
  // The items and the single-line setting are carried over. What serves only loading, that is tag
  // sets, open rows and the current paragraph, starts empty.
  EXPECT_EQ(copy->m_TagSets.GetCount(), 0);
  EXPECT_EQ(copy->m_SingleLine, 1);
  EXPECT_EQ(copy->m_RowStack.GetCount(), 0);
  EXPECT_EQ(copy->m_CurrentParagraph, nullptr);

  // The second content has to keep its document when the first one goes away.
  first.reset();
  EXPECT_EQ(ChildFields(second.GetData()->m_STML->m_Items), fields);
}

TEST_F(StyledMarkup, CopiedRunsShareTheirTextsUntilOneChanges) {
  // Long enough to be stored on the heap, which the check below makes sure of. Only that storage
  // is shared and counted; a short text would make the comparison of pointers meaningless.
  const std::string text(100, 'x');
  Load(text);
  std::unique_ptr<MSTMLItem> copy(m_Text.m_Items[0]->Duplicate());
  MSTMLWord& source = *Item<MSTMLParagraph>(0).m_Runs[0];
  MSTMLWord& copied = *static_cast<MSTMLParagraph&>(*copy).m_Runs[0];
  ASSERT_EQ(source.m_Text.GetStorageMode(), MStringT<60>::kHeap);
  EXPECT_EQ(copied.m_Text.GetUnits(), source.m_Text.GetUnits());
  EXPECT_EQ(source.m_Text.GetReferenceCount(), 2);
  // The first change separates the two: the copy moves to storage of its own, and the count of the
  // source falls from 2 to 1 while its text stays as it was.
  copied.m_Text << "y";
  EXPECT_NE(copied.m_Text.GetUnits(), source.m_Text.GetUnits());
  EXPECT_EQ(source.m_Text.GetReferenceCount(), 1);
  EXPECT_EQ(Utf8(source.m_Text), text);
  EXPECT_EQ(Utf8(copied.m_Text), text + "y");
}

TEST_F(StyledMarkup, ARowDuplicatesItsCellsWithTheirContents) {
  // The first cell deviates from the defaults in each of its attributes and the second in none, so
  // both kinds of values are compared.
  Load("<tr height=12 padding=3 cellspaces=2 border=1 borderalpha=7f>"
       "<td width=30% padding=4 border=2 borderalpha=10 valign=bottom autosize=1>a<hline></td><td>b</td></tr>");
  auto& row = Item<MSTMLTableRow>(0);
  std::unique_ptr<MSTMLItem> copy(row.Duplicate());
  auto& copied = dynamic_cast<MSTMLTableRow&>(*copy);
  EXPECT_EQ(Fields(copied), Fields(row));
  ASSERT_EQ(copied.m_Cells.GetCount(), 2);
  EXPECT_NE(copied.m_Cells[0], row.m_Cells[0]);
  const MSTMLTableCell& cell = *copied.m_Cells[0];
  // The cell must be copied as a cell. As a plain container it would keep its items but lose
  // width, padding, border and alignment.
  EXPECT_EQ(typeid(cell), typeid(MSTMLTableCell));
  EXPECT_FALSE(SharesStorage(row, copied));
}

TEST_F(StyledMarkup, PlasticWhenSomeParagraphWraps) {
  // The constructor argument sets the default for paragraphs, and the singleline attribute
  // overrides it for one of them. A single wrapping paragraph anywhere, also inside nested rows,
  // makes the whole document plastic; without any paragraph, as with objects alone or an empty
  // text, it is not.
  struct Case {
    char singleLine;
    const char* text;
    bool plastic;
  } cases[] = {
      {1, "one line", false},
      {0, "wraps", true},
      {0, "<p singleline=1>one line</p>", false},
      {1, "a<tr><td>b</td><td><tr><td>c</td></tr></td></tr>", false},
      {0, "<tr><td>b</td></tr>", true},
      {1, "a<tr><td>b</td></tr><p singleline=0>wraps", true},
      {0, "<hline><rectangle>", false},
      {0, "", false},
  };
  for (const Case& c : cases) {
    MSTML text(c.singleLine);
    text.Load(MStringT<60>(c.text));
    EXPECT_EQ(text.IsPlastic(), c.plastic) << c.text;
    // The copy is a plain container without the document's single-line setting, so the answer has
    // to come from flags stored in the paragraphs themselves.
    std::unique_ptr<MSTMLItem> copy(text.Duplicate());
    EXPECT_EQ(copy->IsPlastic(), c.plastic) << c.text << " (copy)";
  }
}

TEST_F(StyledMarkup, NewObjectsCarryTheirDefaults) {
  Load("<hline><rectangle><indicator><img icon=reset><img icon=nosuchicon><img id=ABCDE><img bitmap=nosuchbitmap>");
  ASSERT_EQ(m_Text.m_Items.GetCount(), 4) << "three block objects and a paragraph of inline images";
  auto& line = Item<MSTMLLine>(0);
  EXPECT_EQ(line.m_Size, 1);
  EXPECT_EQ(line.m_Color, MStdColor::Shape);
  EXPECT_EQ(line.m_Alpha, 200);
  EXPECT_EQ(line.m_HSpace, 6);
  EXPECT_EQ(line.m_VSpace, 6);
  // Written out through SizeFields, which compares kind, value and metric together; the metric
  // left out in the braces is 0.
  EXPECT_EQ(SizeFields(line.m_WidthSize), SizeFields({MSTMLSize::Percent, 100}));
  EXPECT_EQ(SizeFields(line.m_HeightSize), SizeFields({MSTMLSize::Pixels, 0}));
  EXPECT_EQ(line.m_Align, MSTMLAlign::Left);
  EXPECT_EQ(line.m_VAlign, MSTMLVAlign::Center);

  auto& rectangle = Item<MSTMLRectangle>(1);
  EXPECT_EQ(rectangle.m_Color, MColor(255, 0, 0, 255));
  // The border is white but has an alpha of 0.
  EXPECT_EQ(rectangle.m_BorderColor, MColor(255, 255, 255, 0));

  auto& indicator = Item<MSTMLIndicator>(2);
  EXPECT_EQ(indicator.m_Color, MColor(255, 0, 0, 255));
  EXPECT_EQ(indicator.m_BorderColor, MColor(0, 0, 0, 255));
  EXPECT_EQ(indicator.m_Min, 0);
  EXPECT_EQ(indicator.m_Max, 1);
  EXPECT_EQ(indicator.m_Value, 0);
  EXPECT_EQ(indicator.m_Middle, 0);

  // Unknown names end at id 0 and keep the kind of source that was asked for. The key of the third
  // image is built like the one in the attribute test: first letter in the lowest byte and the
  // fifth dropped.
  struct ImageCase {
    int source, id;
  } images[] = {{MSTMLImage::StdIcon, 116}, {MSTMLImage::StdIcon, 0}, {MSTMLImage::Table, 'A' | 'B' << 8 | 'C' << 16 | 'D' << 24},
                {MSTMLImage::StdBitmap, 0}};
  std::vector<MSTMLImage*> found;
  const MList<MSTMLWord>& runs = Item<MSTMLParagraph>(3).m_Runs;
  for (int i = 0; i < runs.GetCount(); ++i)
    if (runs[i]->m_Object) found.push_back(dynamic_cast<MSTMLImage*>(runs[i]->m_Object));
  ASSERT_EQ(found.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(found[i], nullptr) << i;
    auto& image = *found[i];
    EXPECT_EQ(image.m_Source, images[i].source) << i;
    EXPECT_EQ(image.m_Id, images[i].id) << i;
  }
  // Ties the number 116 expected above to the name in the mark-up; if the icon table is reordered,
  // this line tells why the id no longer matches.
  EXPECT_STREQ(MStdIcon::Names[116], "reset");

  // Every object's copy keeps every field, also the ones an attribute changed.
  Load(kRichText);
  for (int i = 0; i < m_Text.m_Items.GetCount(); ++i) {
    MSTMLItem& item = *m_Text.m_Items[i];
    // A different height for each item, so that a copy cannot match by carrying a constant.
    item.m_Height = 10 + i;
    std::unique_ptr<MSTMLItem> copy(item.Duplicate());
    ASSERT_NE(copy, nullptr) << i;
    EXPECT_EQ(Fields(*copy), Fields(item));
  }
}

}  // namespace
