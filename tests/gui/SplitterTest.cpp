// The splitter: cells from a definition, turning sizes into pixels, the minimal size,
// dragging the bars with their cursors, painting the bars and the sizes in the saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/layout/MPanel.h"
#include "gui/loader/MControlXmlLoader.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "styles/MPlainStyle.h"

namespace {

using Point = MVector2DT<int>;
using Rect = MRectT<int>;
using E = MSystemEventParams;

// Attribute names go into the XML items as a string together with its hash, so every lookup in
// these tests builds its key through this helper.
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

constexpr int kVBar = 4, kHBar = 6, kMargin = 2;
// Space one bar takes between two neighbouring cells: the bar itself plus a margin on both sides,
// so 4 + 2 * 2 = 8 between columns and 6 + 2 * 2 = 10 between rows. Tests that lay out n columns
// ask for the wanted cell space plus (n - 1) * kColumnBar, which keeps the expected sizes round.
constexpr int kColumnBar = kVBar + 2 * kMargin, kRowBar = kHBar + 2 * kMargin;

struct PaintedBar {
  Rect rect;
  MOrientation::Enum orientation;
  bool highlighted;
};

// Bars 4 (columns) and 6 (rows) pixels; records the bars it paints.
struct SplitterStyle : MPlainStyle {
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::VSplitterSize) return kVBar;
    if (metric == MStyleMetrics::HSplitterSize) return kHBar;
    // Any other metric is 0, so the expected pixels depend on the two bar sizes alone.
    return 0;
  }
  void PaintSplitter(MControl&, MDrawer&, MRectT<int> rect, MOrientation::Enum orientation,
                     char highlighted) override {
    bars.push_back({rect, orientation, highlighted != 0});
  }
  std::vector<PaintedBar> bars;
};

class Splitters : public testing::Test {
 protected:
  // The style is set on the window only. The splitters under test are created as children of that
  // window and paint and measure with it.
  Splitters() { m_Window.m_Style = &m_Style; }

  // A child of splitter of the given minimal size placed in cell.
  MControl& Child(MSplitter& splitter, Point cell, Point minimal, Point ratio = Point(0, 0)) {
    // The control first becomes a child of the splitter and then gets its cell. Callers set the
    // row and column count beforehand, so that the cell exists.
    auto* control = new MControl(splitter, MStringT<60>("Cell"));
    control->m_MinimalSize = minimal;
    control->m_LayoutRatio = MVector2DT<int32_t>(ratio.x, ratio.y);
    splitter.SetCell(cell, control);
    return *control;
  }
  // Carries only the kind and the position. Whether the left button is held is a flag on the
  // control, which a dragging test has to set itself.
  static MSystemEventParams Mouse(int kind, Point at) {
    MSystemEventParams params;
    params.m_Kind = kind;
    params.m_X = at.x;
    params.m_Y = at.y;
    return params;
  }
  static std::vector<double> Sizes(const std::vector<MSplitter::RowCol>& records) {
    std::vector<double> sizes;
    for (const MSplitter::RowCol& record : records) sizes.push_back(record.m_Size.Get());
    return sizes;
  }
  // Lays splitter out over a client area of width x height.
  static void Layout(MSplitter& splitter, int width, int height) {
    splitter.m_Size = Point(width, height);
    splitter.InitializeControl();
    // Rectangles include their right and bottom edge, hence the - 1. The client area is
    // overwritten by hand after the first initialisation, and the second one distributes exactly
    // width x height pixels.
    splitter.m_ClientRect = Rect(0, 0, width - 1, height - 1);
    splitter.InitializeControl();
  }

  // Declared before the window because members are destroyed in reverse order: the window holds a
  // pointer to this style and must go first.
  SplitterStyle m_Style;
  MControl m_Window{nullptr, MStringT<60>("Window")};
};

TEST_F(Splitters, ADefinitionPlacesChildrenRowByRowAndTheirRatiosSeedTheColumns) {
  MXmlItem definition{MStringT<60>("splitter")};
  definition.SetAttribute(Key("columns"), MVariant(int32_t(2)));
  definition.SetAttribute(Key("rows"), MVariant(int32_t(1)));
  // Three children for a grid of 2 x 1 cells. The first two ratios become the column weights 30
  // and 70, and the third child is still created although no cell is left for it.
  for (int ratio : {30, 70, 10}) {
    auto* child = new MXmlItem(MStringT<60>("splitter"));
    child->SetAttribute(Key("layoutratiox"), MVariant(int32_t(ratio)));
    definition.AppendSubItem(child);
  }
  MXmlItem parent{MStringT<60>("window")};
  parent.AppendSubItem(new MXmlItem(definition));
  MControlXmlLoader::Global().CreateChildren(m_Window, parent, 0);
  ASSERT_EQ(m_Window.GetChildCount(), 1);
  auto* splitter = dynamic_cast<MSplitter*>(m_Window.GetChild(0));
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->m_ControlType, MControlType::NoBackground);
  ASSERT_EQ(splitter->GetChildCount(), 3);
  EXPECT_EQ(splitter->GetCells().GetSize(), Point(2, 1));
  EXPECT_EQ(splitter->GetCells()[Point(0, 0)].m_Control, splitter->GetChild(0));
  EXPECT_EQ(splitter->GetCells()[Point(1, 0)].m_Control, splitter->GetChild(1));
  EXPECT_EQ(Sizes(splitter->GetColumns()), (std::vector<double>{30, 70})) << "the third child stays unplaced";
  delete splitter;

  MXmlItem huge{MStringT<60>("splitter")};
  huge.SetAttribute(Key("columns"), MVariant(int32_t(2)));
  // 2 columns times 2^30 rows are 2^31 cells, one more than a 32-bit int can count. Loading has to
  // throw before the grid is touched, so its size is still 0 x 0 afterwards.
  huge.SetAttribute(Key("rows"), MVariant(int32_t(1) << 30));
  MSplitter refused(m_Window, MStringT<60>("S"), 0);
  EXPECT_THROW(refused.LoadDefinition(huge), MException);
  EXPECT_EQ(refused.GetCells().GetSize(), Point(0, 0));
}

TEST_F(Splitters, WithoutRatiosTheSpaceIsSharedByTheMinimalSizes) {
  MSplitter splitter(m_Window, MStringT<60>("S"), 0);
  splitter.SetCount(Point(2, 1));
  // A column's minimum is the cell's minimal size plus one, here 20 and 60. With no ratio given
  // these act as weights 1 : 3, so 160 pixels split into 40 and 120. The single row has no bar and
  // takes the full height of 50.
  Child(splitter, Point(0, 0), Point(19, 5));
  Child(splitter, Point(1, 0), Point(59, 5));
  Layout(splitter, 160 + kColumnBar, 50);
  EXPECT_EQ(Sizes(splitter.GetColumns()), (std::vector<double>{40, 120}));
  EXPECT_EQ(Sizes(splitter.GetRows()), (std::vector<double>{50}));
}

TEST_F(Splitters, LayoutTurnsWeightsIntoPixelsAndPlacesTheCells) {
  MSplitter splitter(m_Window, MStringT<60>("S"), 0);
  splitter.SetCount(Point(2, 2));
  // Column weights 10 : 30 split 400 pixels into 100 and 300, and the equal row weights split 200
  // into 100 and 100. The second column starts after the first one and its bar, at 100 + 8 = 108,
  // and ends at 108 + 300 - 1 = 407; the second row likewise covers 110 to 209.
  MControl& topLeft = Child(splitter, Point(0, 0), Point(0, 0), Point(10, 10));
  MControl& bottomRight = Child(splitter, Point(1, 1), Point(0, 0), Point(30, 10));
  Layout(splitter, 400 + kColumnBar, 200 + kRowBar);
  EXPECT_EQ(Sizes(splitter.GetColumns()), (std::vector<double>{100, 300}));
  EXPECT_EQ(Sizes(splitter.GetRows()), (std::vector<double>{100, 100}));
  EXPECT_EQ(topLeft.GetRect(), Rect(0, 0, 99, 99));
  EXPECT_EQ(bottomRight.GetRect(), Rect(100 + kColumnBar, 100 + kRowBar, 407, 209));
}

TEST_F(Splitters, DistributingRaisesSmallEntriesAndTheirNeighboursGiveUpTheDifference) {
  struct Case {
    const char* what;
    std::vector<double> sizes;
    std::vector<int> minimal;
    int space;
    std::vector<double> expected;
  };
  // In the second case equal weights give 50 and 50; the first entry is raised to its minimum of
  // 60 and the other drops to 40. In the third each entry starts at 50, the first needs 40 more,
  // and the second pays all of it (50 - 40 = 10) while the last keeps its 50.
  const Case cases[] = {
      {"weights 1 : 3", {1, 3}, {1, 1}, 400, {100, 300}},
      {"below its minimum", {100, 100}, {60, 1}, 100, {60, 40}},
      {"below its minimum, the next one pays", {100, 100, 100}, {90, 1, 1}, 150, {90, 10, 50}},
      {"no space changes nothing", {5, 7}, {1, 1}, 0, {5, 7}},
  };
  for (const Case& c : cases) {
    std::vector<MSplitter::RowCol> records(c.sizes.size());
    for (size_t i = 0; i < records.size(); ++i) {
      records[i].m_Size.Set(c.sizes[i]);
      records[i].m_MinimalSize = c.minimal[i];
    }
    MSplitter::DistributeSpace(c.space, records);
    EXPECT_EQ(Sizes(records), c.expected) << c.what;
  }
}

TEST_F(Splitters, TheMinimalSizeCountsBarsCellMinimaAndLayoutBorders) {
  MSplitter splitter(m_Window, MStringT<60>("S"), 0);
  splitter.SetCount(Point(3, 2));
  MControl& wide = Child(splitter, Point(0, 0), Point(30, 10));
  // The layout border counts on both sides, and one pixel is added per cell: 30 + 2 * 2 + 1 = 35
  // wide and 10 + 2 * 1 + 1 = 13 high. The total is 16 + 88 = 104 by 10 + 34 = 44.
  wide.m_LayoutBorder = MVector2DT<int32_t>(2, 1);
  Child(splitter, Point(1, 1), Point(50, 20));
  int width = -1, height = -1;
  splitter.GetMinimalClientAreaSize(width, height);
  // Columns 35, 51 and 2 (an empty cell is 1 x 1), rows 13 and 21.
  EXPECT_EQ(width, 2 * kColumnBar + 35 + 51 + 2);
  EXPECT_EQ(height, kRowBar + 13 + 21);

  MSplitter empty(m_Window, MStringT<60>("E"), 0);
  // With no columns, a count of columns minus one bars would turn negative. Both variables still
  // hold the previous result, so the zeros also show that they are written.
  empty.GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(Point(width, height), Point(0, 0));
  EXPECT_EQ(empty.DetectResizability(), 0);
  // This is the only child with a ratio, and only its vertical part is set; the result 2 therefore
  // stands for the vertical direction alone.
  Child(splitter, Point(2, 0), Point(1, 1), Point(0, 4)).m_Size = Point(10, 10);
  EXPECT_EQ(splitter.DetectResizability(), 2);
}

TEST_F(Splitters, DraggingABarStopsAtTheNeighboursMinimumAndKeepsTheSum) {
  MSplitter splitter(m_Window, MStringT<60>("S"), 0);
  splitter.SetCount(Point(2, 1));
  // A minimal size of 49 makes a column minimum of 50, which is where the drags below come to a
  // stop.
  Child(splitter, Point(0, 0), Point(49, 10), Point(100, 1));
  Child(splitter, Point(1, 0), Point(49, 10), Point(300, 1));
  Layout(splitter, 400 + kColumnBar, 100);
  ASSERT_EQ(Sizes(splitter.GetColumns()), (std::vector<double>{100, 300}));

  EXPECT_EQ(splitter.Event(Mouse(E::kButtonPress, Point(50, 50))), 1) << "a press off the bars is consumed";
  EXPECT_EQ(splitter.m_DraggedBorder, Point(-1, -1));
  // The flag is set without a bar having been grabbed, to show that a held button alone does not
  // resize anything; the move needs a dragged border as well.
  splitter.SetControlFlag(MControlFlag::kLeftPressed, true);
  EXPECT_EQ(splitter.Event(Mouse(E::kPointerMove, Point(200, 50))), 1);
  EXPECT_EQ(Sizes(splitter.GetColumns()), (std::vector<double>{100, 300})) << "nothing is dragged";

  // The gap between the columns covers x = 100 to 107, so 104 hits it. In the dragged border x is
  // the index of the column before the bar, and -1 in y means no row bar.
  EXPECT_EQ(splitter.Event(Mouse(E::kButtonPress, Point(104, 50))), 1);
  EXPECT_EQ(splitter.m_DraggedBorder, Point(0, -1));
  // The pointer moves 154 - 104 = 50 pixels, so the first column grows by 50 and the second
  // shrinks by the same amount.
  splitter.Event(Mouse(E::kPointerMove, Point(154, 50)));
  EXPECT_EQ(Sizes(splitter.GetColumns()), (std::vector<double>{150, 250})) << "the grab offset is kept";
  // Far beyond either end the bar stops where a neighbour reaches its minimum of 50. The sum stays
  // 400 in both directions, giving 350 + 50 and then 50 + 350.
  splitter.Event(Mouse(E::kPointerMove, Point(900, 50)));
  EXPECT_EQ(Sizes(splitter.GetColumns()), (std::vector<double>{350, 50}));
  splitter.Event(Mouse(E::kPointerMove, Point(-300, 50)));
  EXPECT_EQ(Sizes(splitter.GetColumns()), (std::vector<double>{50, 350}));
  splitter.SetControlFlag(MControlFlag::kLeftPressed, false);
  EXPECT_EQ(splitter.Event(Mouse(E::kButtonRelease, Point(0, 0))), 1);
  EXPECT_EQ(splitter.m_DraggedBorder, Point(-1, -1));
}

TEST_F(Splitters, CursorsFollowTheBarsAndPaintingHighlightsTheDraggedOne) {
  MSplitter splitter(m_Window, MStringT<60>("S"), 0);
  splitter.SetCount(Point(2, 2));
  Child(splitter, Point(0, 0), Point(0, 0), Point(1, 1));
  Child(splitter, Point(1, 1), Point(0, 0), Point(1, 1));
  // Equal weights give columns of 100 and rows of 50, so the column gap is x = 100 to 107 and the
  // row gap y = 50 to 59. The probed points lie in one gap, in the other, where both cross, and in
  // a cell.
  Layout(splitter, 200 + kColumnBar, 100 + kRowBar);
  MCursor* cursor = nullptr;
  EXPECT_EQ(splitter.GetCursor(Point(102, 20), &cursor), MStdCursor::ArrowLR);
  EXPECT_EQ(splitter.GetCursor(Point(20, 55), &cursor), MStdCursor::ArrowUD);
  EXPECT_EQ(splitter.GetCursor(Point(102, 55), &cursor), MStdCursor::Size);
  EXPECT_NE(splitter.GetCursor(Point(20, 20), &cursor), MStdCursor::ArrowLR);
  EXPECT_EQ(splitter.GetCursor(Point(500, 55), &cursor), splitter.MPanel::GetCursor(Point(500, 55), &cursor))
      << "outside the client area no bar is found";

  splitter.Event(Mouse(E::kButtonPress, Point(20, 52)));
  // The point is inside a cell, so the cursor comes from the drag in progress and not from what is
  // under the pointer.
  EXPECT_EQ(splitter.GetCursor(Point(20, 20), &cursor), MStdCursor::ArrowUD) << "while dragging a row bar";
  m_Style.bars.clear();
  MDrawer drawer;
  splitter.Paint(drawer);
  ASSERT_EQ(m_Style.bars.size(), 2u);
  // Only the bar is painted, without its margins: x = 102 to 105 over the full height of 110, and
  // below it y = 52 to 57 over the full width of 208.
  EXPECT_EQ(m_Style.bars[0].rect, Rect(100 + kMargin, 0, 100 + kMargin + kVBar - 1, 100 + kRowBar - 1));
  EXPECT_EQ(m_Style.bars[0].orientation, MOrientation::Vertical);
  EXPECT_FALSE(m_Style.bars[0].highlighted);
  EXPECT_EQ(m_Style.bars[1].rect, Rect(0, 50 + kMargin, 200 + kColumnBar - 1, 50 + kMargin + kHBar - 1));
  EXPECT_EQ(m_Style.bars[1].orientation, MOrientation::Horizontal);
  EXPECT_TRUE(m_Style.bars[1].highlighted);
}

TEST_F(Splitters, SizesAreKeptAsDoublesAndBadOrMissingKeysKeepTheCurrentSize) {
  MSplitter splitter(m_Window, MStringT<60>("S"), 0);
  splitter.SetCount(Point(2, 1));
  splitter.m_Columns[0].m_Size.Set(120.5);
  splitter.m_Columns[1].m_Size.Set(80.25);
  splitter.m_Rows[0].m_Size.Set(33);
  MXmlItem state{MStringT<60>("S")};
  splitter.SaveState(state);
  // HasAttribute also selects the attribute that GetAttribute then reads, so each read needs its
  // own check first. The names are uneven, "row" but "columns", and are part of the saved state:
  // renaming one would make existing states lose those sizes.
  ASSERT_TRUE(state.HasAttribute(Key("row0")));
  EXPECT_EQ(state.GetAttribute().GetDouble(), 33.0);
  ASSERT_TRUE(state.HasAttribute(Key("columns0")));
  EXPECT_EQ(state.GetAttribute().GetDouble(), 120.5);
  ASSERT_TRUE(state.HasAttribute(Key("columns1")));
  EXPECT_EQ(state.GetAttribute().GetDouble(), 80.25);

  MSplitter restored(m_Window, MStringT<60>("S"), 0);
  restored.SetCount(Point(2, 1));
  // A value that differs from the saved one, so that keeping it when its key is missing can be
  // told from loading it.
  restored.m_Columns[1].m_Size.Set(7);
  state.DeleteAttribute(Key("columns1"));
  restored.LoadState(state);
  EXPECT_EQ(Sizes(restored.GetColumns()), (std::vector<double>{120.5, 7})) << "columns1 missing";
  EXPECT_EQ(Sizes(restored.GetRows()), (std::vector<double>{33}));

  // NaN needs its own place in this list: it compares false with everything, so a test for
  // negative sizes alone would let it in.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), -5.0}) {
    MXmlItem poisoned{MStringT<60>("S")};
    poisoned.SetAttribute(Key("columns0"), MVariant(bad));
    poisoned.SetAttribute(Key("row0"), MVariant(bad));
    restored.LoadState(poisoned);
    EXPECT_EQ(Sizes(restored.GetColumns()), (std::vector<double>{120.5, 7})) << bad;
    EXPECT_EQ(Sizes(restored.GetRows()), (std::vector<double>{33})) << bad;
  }

  // A huge but finite size is a weight like any other: the layout still fills the space.
  MXmlItem huge{MStringT<60>("S")};
  huge.SetAttribute(Key("columns0"), MVariant(1e300));
  huge.SetAttribute(Key("columns1"), MVariant(1e300));
  restored.LoadState(huge);
  // Asked for before any layout, while the sizes are still 1e300 and far outside the range of int.
  // Only getting through the call matters here, not the cursor.
  MCursor* cursor = nullptr;
  (void)restored.GetCursor(Point(5, 5), &cursor);
  Layout(restored, 100 + kColumnBar, 20);
  EXPECT_EQ(Sizes(restored.GetColumns()), (std::vector<double>{50, 50}));
}

}  // namespace
