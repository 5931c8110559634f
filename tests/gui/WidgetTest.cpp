// The passive widgets, the scroll bar and the zoom bar: statics and labels, colour boxes,
// panels and splitter cells, the progress bar's text, the scroll bar's clamping, keys, wheel
// and mouse (routed by a test style with end buttons of 10 pixels, as a real style does),
// and the zoom bar's zooming, scrolling, locking, state and definition.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/layout/MPanel.h"
#include "gui/widgets/MButton.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/widgets/MStatic.h"
#include "gui/widgets/MZoomer.h"
#include "io/MXmlItem.h"
#include "kernel/StringTestSupport.h"
#include "styles/MPlainStyle.h"
#include "support/FixedFont.h"

namespace {

using Point = MVector2DT<int>;

// Length of each end button in pixels. A bar of 100 pixels therefore has its track on pixels 10 ..
// 89, which is 80 pixels long; the mouse and locator tests derive their coordinates from this.
constexpr int kEndButton = 10;
// Shortest locator in pixels, first and last pixel included: at the start of the track it covers
// 10 .. 21.
constexpr int kMinimalLocator = 12;
constexpr int kLabelSpace = 5;
constexpr int kProgressAlpha = 128;

// Attribute keys are hashed strings of another capacity than MStringT<60>, so a literal takes two
// conversions. The helper keeps them out of the tests.
MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// The plain style with a font and two metrics; it routes scroll-bar input and cursors to
// the bar's default handling and lays out the locator before it paints a bar.
struct WidgetStyle : MPlainStyle {
  // The same font for each request, whatever the state, so that expected text sizes can be written
  // as letters times 7 by lines times 12.
  MFont* GetFont(MStdFont::Enum, MControl*, MControlState::Set) override { return &font; }
  MAlphaMask* GetIcon(MStdIcon::Enum, MControl*, MControlState::Set) override { return &icon; }
  // Metrics other than these two are 0, so that no spacing the tests do not know of gets into a
  // measured size.
  int GetMetrics(MStyleMetrics::Enum metric) override {
    if (metric == MStyleMetrics::LabelSpace) return kLabelSpace;
    if (metric == MStyleMetrics::UnitAlphaProgressBar) return kProgressAlpha;
    return 0;
  }
  // The end button length is passed in with each call. Hit testing, cursor and locator layout must
  // get the same value, or a click would be judged against another track than the one laid out.
  int ProcessScrollBarMouseEvent(MScrollBar& bar, const MSystemEventParams& params) override {
    return bar.DefaultProcessScrollBarMouseEvent(kEndButton, params);
  }
  int GetScrollBarCursor(MScrollBar& bar, const MVector2DT<int>& position, MCursor** cursor) override {
    return bar.DefaultGetScrollBarCursor(kEndButton, position, cursor);
  }
  // The hook gets a plain MControl, hence the cast: for a bar it computes the locator, for other
  // controls it does nothing. No pixels are drawn.
  void PaintBackground(MControl& control, MDrawer&) override {
    if (auto* bar = dynamic_cast<MScrollBar*>(&control)) bar->CalculateLocatorPosition(kEndButton, kMinimalLocator);
  }
  FixedFont font;
  MAlphaMask icon{MVector2DT<int>(8, 8)};
};

// One recorded fill. Both fill calls of the drawer append to the same list, so the radius is what
// tells a plain rectangle from a rounded one.
struct Fill {
  MRectT<int> rect;
  MColor colour;
  int radius;  // -1: a plain rectangle
};

// Records fills and texts; every standard colour is distinct, "shape" settable.
class RecordingDrawer : public MDrawer {
 public:
  MFont* GetFont(MStdFont::Enum) override { return &m_Font; }
  // The index of the colour becomes the red channel: an expected red of 40 stands for index 2. The
  // cast wraps above 255, yet the values do not repeat within 64 indices. Green, blue and alpha
  // are constant.
  MColor GetColor(MStdColor::Enum color) override {
    if (color == MStdColor::Shape) return m_Shape;
    return MColor(static_cast<unsigned char>(20 * color), 7, 9, 255);
  }
  int GetMetrics(MStyleMetrics::Enum metric) override {
    return metric == MStyleMetrics::UnitAlphaProgressBar ? kProgressAlpha : 0;
  }
  // The clip rectangle is stored and handed back but not applied: fills and texts are recorded
  // with the full rectangle they were called with.
  MRectT<int> GetClipRect() const override { return m_Clip; }
  void SetClipRect(const MRectT<int>& rect) override { m_Clip = rect; }
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override { m_Fills.push_back({rect, colour, -1}); }
  void FillRoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum) override {
    m_Fills.push_back({rect, colour, radius});
  }
  void AlignedTextOutCore(MFont&, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum) override {
    // Texts accumulate, whereas rectangle, flags and colour are overwritten by each call and so
    // belong to the last text. Tests that check them draw a single text.
    m_Texts.push_back(Utf8(text));
    m_TextRect = rect;
    m_TextFlags = flags.GetBits();
    m_TextColour = colour;
  }

  FixedFont m_Font;
  MColor m_Shape{50, 60, 70, 255};
  MRectT<int> m_Clip{0, 0, 999, 999};
  std::vector<Fill> m_Fills;
  std::vector<std::string> m_Texts;
  MRectT<int> m_TextRect;
  int m_TextFlags = -1;
  MColor m_TextColour;
};

// Counts change notifications.
struct Listener : MEventTarget {
  // The tests read the counter right after the call under test without running an event queue, so
  // a notification has to arrive before that call returns.
  void OnChange(MOnNotifyParams&) { ++changes; }
  int changes = 0;
};

// Common ground of the widget tests. The style is declared before the window and is thus destroyed
// after it, so the window's pointer to it stays valid for the window's whole life.
class Widgets : public testing::Test {
 protected:
  // The style is set before a test body creates its first control, as the controls are made below
  // this window and their constructors or measurements may ask for metrics, fonts and icons.
  Widgets() { m_Window.m_Style = &m_Style; }

  // An event at x along a horizontal bar (window coordinates).
  static MSystemEventParams Mouse(int kind, int x) {
    MSystemEventParams params;
    params.m_Kind = kind;
    params.m_X = x;
    // A fixed height inside the 16 pixels of the bars made by Bar, so that only x decides which
    // part is hit.
    params.m_Y = 5;
    return params;
  }
  static MSystemEventParams KeyDown(int code) {
    MSystemEventParams params;
    params.m_Kind = MSystemEventParams::kKeyDown;
    params.m_KeyCode = code;
    return params;
  }
  static MSystemEventParams Wheel(int delta) {
    MSystemEventParams params;
    params.m_Kind = MSystemEventParams::kWheel;
    params.m_WheelDelta = delta;
    return params;
  }
  // A horizontal bar of length pixels over minimum .. maximum, its locator laid out.
  MScrollBar& Bar(int length, int minimum, int maximum, int position, int page) {
    // The constructor's range is a placeholder that SetAll replaces below.
    auto* bar = new MScrollBar(m_Window, MStringT<60>("Bar"), MOrientation::Horizontal, 0, 100, 0, 10);
    bar->m_Size = Point(length, 16);
    bar->SetAll(minimum, maximum, position, page, 0);
    // Attached after SetAll, so that the counter is still 0 when a test gets the bar.
    bar->m_OnChange.Add(&m_Listener, &Listener::OnChange);
    // A real bar gets its locator laid out while it is painted. Nothing is painted here, so
    // without this call the hit tests would work on a locator that was not computed for this
    // range.
    bar->CalculateLocatorPosition(kEndButton, kMinimalLocator);
    return *bar;
  }

  WidgetStyle m_Style;
  MControl m_Window{nullptr, MStringT<60>("Window")};
  Listener m_Listener;
};

// ---- Statics, labels, colour boxes ----------------------------------------------------------

TEST_F(Widgets, StaticsArePassiveAndLabelsKeepTheirSizeWithTheLabelSpace) {
  // Checks the default first: the statics below are expected without the flag, which proves
  // something only if an ordinary control has it.
  EXPECT_TRUE(m_Window.HasControlFlag(MControlFlag::kUpperCase)) << "set for a plain control";
  MStatic fixed(m_Window, MStringT<60>("Fixed"), MContent("abc", MSet<char>{}), 0);
  MStatic stretching(m_Window, MStringT<60>("Stretching"), MContent("abc", MSet<char>{}), 1);
  MLabel label(m_Window, MStringT<60>("Label"), MContent("abc", MSet<char>{}), 1);
  for (MControlContent* c : {static_cast<MControlContent*>(&fixed), static_cast<MControlContent*>(&label)}) {
    EXPECT_EQ(c->m_ControlType, MControlType::Static) << Utf8(c->GetID());
    EXPECT_EQ(c->m_ContentAlpha, 180) << Utf8(c->GetID());
    EXPECT_TRUE(c->HasControlFlag(MControlFlag::kPassive)) << Utf8(c->GetID());
    EXPECT_FALSE(c->HasControlFlag(MControlFlag::kTabStop)) << Utf8(c->GetID());
    EXPECT_FALSE(c->HasControlFlag(MControlFlag::kUpperCase)) << Utf8(c->GetID());
  }
  // The last constructor argument decides the horizontal share: 0 gives (0, 100), 1 gives (100,
  // 100). The label is passed 1 too and still takes no share in either direction.
  EXPECT_EQ(fixed.m_LayoutRatio, MVector2DT<int32_t>(0, 100));
  EXPECT_EQ(stretching.m_LayoutRatio, MVector2DT<int32_t>(100, 100));
  EXPECT_EQ(label.m_LayoutRatio, MVector2DT<int32_t>(0, 0));

  int plainWidth = 0, plainHeight = 0, width = 0, height = 0;
  fixed.GetMinimalClientAreaSize(plainWidth, plainHeight);
  label.GetMinimalClientAreaSize(width, height);
  // Stops the test if the text measured as nothing; the comparison below would then hold with the
  // label space alone and say nothing about the text.
  ASSERT_GT(plainWidth, 0);
  EXPECT_EQ(width, plainWidth + kLabelSpace);
  EXPECT_EQ(height, plainHeight);
}

// A plastic static measures the content it shows, as any content control does, not the
// content member behind it.
TEST_F(Widgets, APlasticStaticMeasuresTheContentItShows) {
  // Shows another text than the one handed to the constructor. "abc" would fit on one line of 35
  // pixels, so a measurement that took the stored content could not reach the three lines expected
  // below.
  struct Shown : MStatic {
    using MStatic::MStatic;
    MContent GetContent(MDrawer*, const MVector2DT<int>&) override { return shown; }
    MContent shown{"alpha beta gamma", MSet<char>{}};
  } text(m_Window, MStringT<60>("Text"), MContent("abc", MSet<char>{}), 0);
  text.SetControlFlag(MControlFlag::kPlastic, true);
  // The first argument names the given direction: 0 passes a width and gets a height, 1 passes a
  // height and gets a width. At 35 pixels, five letters fit, so "alpha", "beta" and "gamma" take a
  // line each: 3 * 12 = 36. In one line the 16 characters need 16 * 7 = 112.
  EXPECT_EQ(text.GetPlasticClientSize(0, 5 * 7), 3 * 12) << "wrapped word by word";
  EXPECT_EQ(text.GetPlasticClientSize(1, 12), 16 * 7) << "one line high: the whole line";
}

// The alpha of m_Color doubles as the switch: 0 means unset and selects m_StdColor, anything else
// selects m_Color itself. A fully transparent own colour can therefore not be expressed through
// m_Color.
TEST_F(Widgets, AColorBoxPaintsItsStandardColourUntilItsColourHasAnAlpha) {
  MColorBox box(m_Window, MStringT<60>("Box"));
  EXPECT_EQ(box.m_ControlType, MControlType::NoBackground);
  EXPECT_TRUE(box.HasControlFlag(MControlFlag::kPassive));
  EXPECT_FALSE(box.HasControlFlag(MControlFlag::kTabStop));
  int width = 0, height = 0;
  box.GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(Point(width, height), Point(1, 1)) << "an empty content";

  box.m_ClientRect = MRectT<int>(0, 0, 19, 9);
  box.m_StdColor = MStdColor::Red;
  // The alpha of the shape colour is the channel through which a control state dims the box. In
  // the last row an opaque colour under a shape alpha of 128 comes out with alpha 128, while red,
  // green and blue stay untouched.
  struct Case {
    const char* what;
    MColor colour;
    uint8_t shapeAlpha;
    MColor painted;
  } cases[] = {
      {"unset: the standard colour", MColor(1, 2, 3, 0), 255, MColor(40, 7, 9, 255)},
      {"alpha 1 switches to the colour", MColor(1, 2, 3, 1), 255, MColor(1, 2, 3, 1)},
      {"the state's dimming of shape dims it", MColor(1, 2, 3, 255), 128, MColor(1, 2, 3, 128)},
  };
  for (const Case& c : cases) {
    // A fresh drawer for each row, so that the count of one fill refers to this row alone.
    RecordingDrawer drawer;
    drawer.m_Shape.a = c.shapeAlpha;
    box.m_Color = c.colour;
    box.Paint(drawer);
    ASSERT_EQ(drawer.m_Fills.size(), 1u) << c.what;
    EXPECT_EQ(drawer.m_Fills[0].colour, c.painted) << c.what;
    EXPECT_EQ(drawer.m_Fills[0].rect, box.m_ClientRect) << c.what;
    EXPECT_TRUE(drawer.m_Texts.empty()) << c.what << ": nothing to show on top";
  }

  // The colour is still the opaque one of the last row and the new drawer has an opaque shape, so
  // the box alpha is the only thing that lowers the result: 255 becomes 127.
  box.m_BoxAlpha = 127;
  box.m_Inset = 2;
  box.m_CornerRadius = 3;
  box.SetContent(MContent("ab", MSet<char>{}));
  RecordingDrawer drawer;
  box.Paint(drawer);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].radius, 3);
  // The inset moves all four edges inwards. Edges are inclusive, so 0 .. 19 by 0 .. 9 with an
  // inset of 2 gives 2 .. 17 by 2 .. 7.
  EXPECT_EQ(drawer.m_Fills[0].rect, MRectT<int>(2, 2, 17, 7));
  EXPECT_EQ(drawer.m_Fills[0].colour.a, 127) << "scaled by the box alpha";
  EXPECT_EQ(drawer.m_Texts, std::vector<std::string>{"ab"});
  box.GetMinimalClientAreaSize(width, height);
  // Two letters of 7 pixels. The 1 by 1 size seen above applies to a box without content.
  EXPECT_EQ(width, 14) << "a content with text measures as content";

  // The link cursor depends on m_Clickable alone here: the same position is asked before and after
  // the flag is set.
  EXPECT_NE(box.GetCursor(Point(), nullptr), MStdCursor::Link);
  box.m_Clickable = true;
  EXPECT_EQ(box.GetCursor(Point(), nullptr), MStdCursor::Link);
}

// ---- Panels and splitter cells -------------------------------------------------------------

TEST_F(Widgets, PanelsAreTypedByTheirFrame) {
  MPanel framed(m_Window, MStringT<60>("Framed"), 1);
  MPanel plain(m_Window, MStringT<60>("Plain"), 0);
  EXPECT_EQ(framed.m_ControlType, MControlType::Panel);
  EXPECT_EQ(plain.m_ControlType, MControlType::Empty);
  for (MPanel* panel : {&framed, &plain}) {
    EXPECT_TRUE(panel->HasControlFlag(MControlFlag::kPassive));
    EXPECT_FALSE(panel->HasControlFlag(MControlFlag::kTabStop));
  }
  // A frameless panel is a mere grouping, so it defers to its parent's help, whereas a framed one
  // does not.
  EXPECT_FALSE(framed.HasControlFlag(MControlFlag::kUseParentHelp));
  EXPECT_TRUE(plain.HasControlFlag(MControlFlag::kUseParentHelp));
  EXPECT_TRUE(plain.m_HelpRoot);

  MSplitter unframed(m_Window, MStringT<60>("Splitter"), 0);
  EXPECT_EQ(unframed.m_ControlType, MControlType::NoBackground);
  EXPECT_TRUE(unframed.HasControlFlag(MControlFlag::kMouseReactive));
  EXPECT_EQ(unframed.m_DraggedBorder, Point(-1, -1));
}

// A size of 0 marks a row or column as not yet sized. The first control put into it supplies the
// size from its layout ratio, x for the column and y for the row; later controls leave a size that
// is already set alone.
TEST_F(Widgets, SplitterCellsSizeTheirRowAndColumnOnce) {
  MSplitter splitter(m_Window, MStringT<60>("Splitter"), 1);
  // Counts and cell positions are x first: three columns by two rows.
  splitter.SetCount(Point(3, 2));
  ASSERT_EQ(splitter.GetRows().size(), 2u);
  ASSERT_EQ(splitter.GetColumns().size(), 3u);
  EXPECT_EQ(splitter.GetCells().GetSize(), Point(3, 2));
  for (const auto* records : {&splitter.GetRows(), &splitter.GetColumns()})
    for (const MSplitter::RowCol& record : *records) {
      EXPECT_EQ(record.m_Size.Get(), 0.0);
      EXPECT_EQ(record.m_SizeSet, 1);
      EXPECT_EQ(record.m_MinimalSize, 1);
      EXPECT_EQ(record.m_TakesShare, 1);
    }

  MControl first(m_Window, MStringT<60>("First")), second(m_Window, MStringT<60>("Second"));
  first.m_LayoutRatio = MVector2DT<int32_t>(30, 70);
  second.m_LayoutRatio = MVector2DT<int32_t>(55, 20);
  // Cell (1, 0) has the ratio (30, 70), so column 1 becomes 30 and row 0 becomes 70. Column 0 is
  // not touched.
  splitter.SetCell(Point(1, 0), &first);
  EXPECT_EQ(splitter.GetColumns()[1].m_Size.Get(), 30.0);
  EXPECT_EQ(splitter.GetRows()[0].m_Size.Get(), 70.0);
  EXPECT_EQ(splitter.GetColumns()[0].m_Size.Get(), 0.0);
  EXPECT_EQ(splitter.GetCells()[Point(1, 0)].m_Control, &first);
  // The ratio is (55, 20). Column 1 already has 30 and ignores the 55, but row 1 is still at 0 and
  // takes the 20.
  splitter.SetCell(Point(1, 1), &second);
  EXPECT_EQ(splitter.GetColumns()[1].m_Size.Get(), 30.0) << "a sized column keeps its size";
  EXPECT_EQ(splitter.GetRows()[1].m_Size.Get(), 20.0);
  // Column 3 is one past the last and row -1 is before the first. Had either call been folded into
  // the grid, column 0 could have picked up the 55.
  splitter.SetCell(Point(3, 0), &second);
  splitter.SetCell(Point(0, -1), &second);
  EXPECT_EQ(splitter.GetColumns()[0].m_Size.Get(), 0.0) << "cells outside the grid change nothing";

  // Shrinking drops column 2 and row 1 with their cells. The overlap of old and new grid keeps
  // both its controls and its sizes.
  splitter.SetCount(Point(2, 1));
  EXPECT_EQ(splitter.GetRows().size(), 1u);
  EXPECT_EQ(splitter.GetColumns().size(), 2u);
  EXPECT_EQ(splitter.GetCells()[Point(1, 0)].m_Control, &first) << "cells inside both sizes stay";
  EXPECT_EQ(splitter.GetColumns()[1].m_Size.Get(), 30.0);
  splitter.SetCount(Point(0, 0));
  EXPECT_TRUE(splitter.GetRows().empty());
  splitter.SetCell(Point(0, 0), &first);  // an empty grid takes no cell

  // Once the window is initialised, a new count lays the visible splitter out again.
  const int initialized = splitter.GetInitializeCount();
  m_Window.m_Size = Point(100, 100);
  splitter.m_Size = Point(50, 50);
  // The flag is set by hand, because no real window is opened in this test. While it was unset,
  // the earlier calls of SetCount only changed the grid.
  m_Window.SetControlFlag(MControlFlag::kWindowInitialized, true);
  splitter.SetCount(Point(1, 1));
  EXPECT_EQ(splitter.GetInitializeCount(), initialized + 1);
  splitter.SetControlFlag(MControlFlag::kVisible, false);
  splitter.SetCount(Point(2, 1));
  EXPECT_EQ(splitter.GetInitializeCount(), initialized + 1) << "a hidden splitter waits until it is shown";
  // Takes the flag back before the local controls are destroyed, so that they go in the same
  // uninitialised state in which they were made.
  m_Window.SetControlFlag(MControlFlag::kWindowInitialized, false);
}

// ---- Progress bar --------------------------------------------------------------------------

TEST_F(Widgets, TheProgressTextRoundsHalvesToEvenAndClampsOnlyTheConversion) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Percentages are not limited to 0 .. 100: 150 of 100 reads "150%". Ties go to the even
  // neighbour, so 12.5 gives 12 but 13.5 gives 14. An empty range such as 5 .. 5 counts as full
  // instead of dividing by zero, and -1 .. 1 at 0 is (0 + 1) / 2, "50%".
  struct Case {
    double minimum, maximum, value;
    const char* text;
  } cases[] = {
      {0, 100, 12.4, "12%"},  {0, 100, 12.6, "13%"},     {0, 100, 12.5, "12%"},
      {0, 100, 13.5, "14%"},  {0, 100, 150, "150%"},     {0, 100, -20, "-20%"},
      {5, 5, 1, "100%"},      {-1, 1, 0, "50%"},
      // Far outside the range the percentage stops at the 32-bit limits; non-finite is 0.
      {0, 100, 1e300, "2147483647%"}, {0, 100, -1e300, "-2147483648%"},
      {0, 100, nan, "0%"},    {0, 100, inf, "0%"},       {0, inf, 1, "0%"},
  };
  for (const Case& c : cases) {
    MProgressBar bar(m_Window, MStringT<60>("Progress"), c.minimum, c.maximum, c.value);
    EXPECT_EQ(Utf8(bar.GetPercentText()), c.text) << c.minimum << " .. " << c.maximum << " at " << c.value;
  }
}

// The minimal size is that of "100%" although the value is 0 and its text is shorter, so the bar
// need not grow while progress runs. Four characters of 7 pixels give 28 by 12.
TEST_F(Widgets, TheProgressBarMeasuresAHundredPercentAndPaintsItsText) {
  MProgressBar bar(m_Window, MStringT<60>("Progress"), 0, 100, 0);
  EXPECT_EQ(bar.m_ControlType, MControlType::ProgressBar);
  int width = 0, height = 0;
  bar.GetMinimalClientAreaSize(width, height);
  EXPECT_EQ(Point(width, height), m_Style.font.GetTextSize(MStringT<60>("100%")));
  EXPECT_EQ(Point(width, height), Point(28, 12));

  // The ratio is taken relative to the minimum: (15 - 10) / (30 - 10) = 0.25, and for 40 it is 30
  // / 20 = 1.5. The constructor's range 0 .. 100 would give 0.15, so the first value also proves
  // that the definition was read.
  MXmlItem definition(MStringT<60>("progressbar"));
  definition.SetAttribute(Key("min"), MVariant(10.0));
  definition.SetAttribute(Key("max"), MVariant(30.0));
  definition.SetAttribute(Key("value"), MVariant(15.0));
  bar.LoadDefinition(definition);
  EXPECT_DOUBLE_EQ(bar.GetRatio(bar.m_Value), 0.25);
  EXPECT_DOUBLE_EQ(bar.GetRatio(40), 1.5) << "not clamped";

  bar.m_ClientRect = MRectT<int>(0, 0, 99, 15);
  RecordingDrawer drawer;
  bar.Paint(drawer);
  EXPECT_EQ(drawer.m_Texts, std::vector<std::string>{"25%"});
  EXPECT_EQ(drawer.m_TextRect, bar.m_ClientRect);
  EXPECT_EQ(drawer.m_TextFlags, 25) << "centred both ways on one line";
  // The text takes the shape colour with its alpha scaled by the style's metric: 256 * 128 >> 8 =
  // 128.
  EXPECT_EQ(drawer.m_TextColour, MColor(50, 60, 70, (256 * kProgressAlpha) >> 8));

  MXmlItem help;
  bar.GetHelpInfo(help);
  EXPECT_EQ(Utf8(help.GetAttribute(MControl::HelpInfoControlName, MStringT<60>())), "Progress-bar");
}

// ---- Scroll bar: range, page and position --------------------------------------------------

TEST_F(Widgets, SetAllKeepsThePageInsideTheRangeAndEnablesWhatCanScroll) {
  // The last valid position is maximum - page + 1, as both ends of the range count: 99 - 10 + 1 =
  // 90. The page is limited to 1 .. number of units, and a bar can scroll when the page is smaller
  // than the range. From INT_MIN to INT_MAX there are 2^32 units, more than an int holds, so these
  // sums need a wider type.
  struct Case {
    int minimum, maximum, position, page;
    int shownPosition, shownPage;
    bool enabled;
  } cases[] = {
      {0, 99, 95, 10, 90, 10, true},
      {0, 99, -5, 10, 0, 10, true},
      {0, 9, 0, 20, 0, 10, false},  // a page larger than the range
      {0, 9, 0, 9, 0, 9, true},     // one unit of play
      {5, 4, 0, 3, 5, 1, false},    // an empty range
      {0, 99, 0, 0, 0, 1, true},    // at least 1
      {INT_MIN, INT_MAX, 0, 10, 0, 10, true},
      {INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX - INT_MAX + 1, INT_MAX, true},
  };
  // One bar serves all rows on purpose: a row that can scroll follows one that cannot, so SetAll
  // has to enable the bar again and not just disable it.
  MScrollBar bar(m_Window, MStringT<60>("Bar"), MOrientation::Vertical, 0, 100, 0, 10);
  for (const Case& c : cases) {
    bar.SetAll(c.minimum, c.maximum, c.position, c.page, 0);
    EXPECT_EQ(bar.GetMinimum(), c.minimum);
    EXPECT_EQ(bar.GetMaximum(), c.maximum) << "stored as given";
    EXPECT_EQ(bar.GetPosition(), c.shownPosition) << c.minimum << " .. " << c.maximum << " at " << c.position;
    EXPECT_EQ(bar.GetPage(), c.shownPage) << c.minimum << " .. " << c.maximum << " page " << c.page;
    EXPECT_EQ(bar.CanScroll(), c.enabled) << c.minimum << " .. " << c.maximum << " page " << c.page;
  }
}

// Both modes get the same unscrollable range. Hiding replaces disabling, so the bar that was
// disabled before the switch must come out enabled although it is hidden.
TEST_F(Widgets, AnAutoHidingBarHidesInsteadOfDisablingWhileNothingScrolls) {
  MScrollBar bar(m_Window, MStringT<60>("Bar"), MOrientation::Vertical, 0, 100, 0, 10);
  EXPECT_FALSE(bar.GetAutoHide()) << "off for a new bar";
  bar.SetAll(0, 9, 0, 20, 0);
  EXPECT_FALSE(bar.IsEnabled());
  EXPECT_TRUE(bar.IsVisibleButMayBeEmpty()) << "without auto-hide a bar stays shown, disabled";
  bar.SetAutoHide(true);
  // The range is set again because the test expects the new mode to take effect in SetAll and
  // makes no assumption about SetAutoHide itself.
  bar.SetAll(0, 9, 0, 20, 0);
  EXPECT_FALSE(bar.IsVisibleButMayBeEmpty());
  EXPECT_TRUE(bar.IsEnabled());
  bar.SetAll(0, 99, 0, 20, 0);
  EXPECT_TRUE(bar.IsVisibleButMayBeEmpty()) << "shown again once there is something to scroll";
  EXPECT_TRUE(bar.CanScroll());
}

TEST_F(Widgets, EnsureVisibleScrollsJustFarEnoughOrToTheFirstUnit) {
  // The end is exclusive: from position 45 a page of 10 shows 45 .. 54, which is why the span 50
  // .. 55 scrolls to 55 - 10 = 45. The span 50 .. 70 is 20 units long and cannot fit, so its start
  // wins. For 95 .. 120 the start would be 95, but the last valid position is 90.
  struct Case {
    int position, first, end, shown;
  } cases[] = {
      {0, 50, 55, 45},   // a short span ahead: its end at the page's end
      {0, 50, 70, 50},   // longer than the page: its start at the top
      {10, 3, 8, 3},     // behind the position
      {10, 12, 20, 10},  // already visible
      {0, 95, 120, 90},  // clamped
  };
  MScrollBar& bar = Bar(100, 0, 99, 0, 10);
  for (const Case& c : cases) {
    // Resets the position without notifying, so that the difference counted below comes from
    // EnsureVisible alone.
    bar.SetAll(0, 99, c.position, 10, 0);
    const int before = m_Listener.changes;
    bar.EnsureVisible(c.first, c.end, 1);
    EXPECT_EQ(bar.GetPosition(), c.shown) << c.first << " .. " << c.end << " from " << c.position;
    EXPECT_EQ(m_Listener.changes - before, c.shown != c.position ? 1 : 0);
  }
}

TEST_F(Widgets, PagesHomeEndAndTheFullSize) {
  MScrollBar& bar = Bar(100, 0, 99, 50, 1);
  // With a page of 1 the last position is 99 - 1 + 1 = 99; with the page of 10 set next it is 90.
  EXPECT_TRUE(bar.ScrollEnd(1));
  EXPECT_EQ(bar.GetPosition(), 99) << "page 1 reaches the maximum";
  bar.SetAll(0, 99, 50, 10, 0);
  bar.ScrollEnd(0);
  EXPECT_EQ(bar.GetPosition(), 90);
  bar.PageUp(0);
  EXPECT_EQ(bar.GetPosition(), 80);
  bar.ScrollHome(0);
  EXPECT_EQ(bar.GetPosition(), 0);
  const int before = m_Listener.changes;
  // The return value tells whether the position changed. At 0, a page up and a request for -7 both
  // clamp back to 0, so both report false and stay silent.
  EXPECT_FALSE(bar.PageUp(1));
  EXPECT_FALSE(bar.SetPosition(-7, 1));
  EXPECT_EQ(m_Listener.changes, before) << "unchanged positions notify nothing";
  bar.PageDown(1);
  EXPECT_EQ(bar.GetPosition(), 10);
  EXPECT_EQ(m_Listener.changes, before + 1);

  bar.SetAll(0, 99, 0, 10, 1);
  EXPECT_EQ(m_Listener.changes, before + 2) << "SetAll with notify notifies even when nothing changed";

  // Samples the enabled flag inside the notification. Afterwards it would be too late, since the
  // bar can no longer scroll once SetFullSize has returned.
  struct EnabledAtChange : MEventTarget {
    void OnChange(MOnNotifyParams& params) { enabled = params.GetControl()->HasControlFlag(MControlFlag::kEnabled); }
    bool enabled = false;
  } seen;
  bar.m_OnChange.Add(&seen, &EnabledAtChange::OnChange);
  bar.SetFullSize(1);
  EXPECT_TRUE(seen.enabled) << "the notification sees the bar enabled";
  EXPECT_FALSE(bar.CanScroll());
  EXPECT_EQ(Point(bar.GetMaximum(), bar.GetPage()), Point(100, 100));
  // The bar lives on the heap and outlasts the local listener, so the listener is removed before
  // it goes out of scope.
  bar.m_OnChange.Delete(&seen);
  m_Window.PrepareGenerateDoc();
  EXPECT_FALSE(bar.CanScroll()) << "the manual pictures the bar as it is";
}

TEST_F(Widgets, ScrollBarStateSavesAndLoadsAndDefinitionValuesCannotOverflow) {
  MScrollBar& bar = Bar(100, 3, 80, 20, 7);
  MXmlItem state(MStringT<60>("state"));
  EXPECT_TRUE(bar.SaveState(state));
  // Constructed with other values throughout, so that each match below must come from the loaded
  // state.
  MScrollBar loaded(m_Window, MStringT<60>("Loaded"), MOrientation::Vertical, 0, 100, 0, 10);
  loaded.LoadState(state);
  EXPECT_EQ(loaded.GetMinimum(), 3);
  EXPECT_EQ(loaded.GetMaximum(), 80);
  EXPECT_EQ(loaded.GetPosition(), 20);
  EXPECT_EQ(loaded.GetPage(), 7);
  // Holds the position only. The 40 is valid against the remaining range 3 .. 80 with page 7,
  // whose last position is 74, so no clamping blurs the result.
  MXmlItem partial(MStringT<60>("state"));
  partial.SetAttribute(Key("pos"), MVariant(int32_t(40)));
  loaded.LoadState(partial);
  EXPECT_EQ(Point(loaded.GetMaximum(), loaded.GetPosition()), Point(80, 40)) << "absent attributes stay";

  // A definition stores its values as read: a huge page and position must not wrap.
  MXmlItem definition(MStringT<60>("scrollbar"));
  definition.SetAttribute(Key("vertical"), MVariant(int32_t(0)));
  definition.SetAttribute(Key("mmin"), MVariant(int32_t(0)));
  definition.SetAttribute(Key("mmax"), MVariant(int32_t(INT_MAX)));
  definition.SetAttribute(Key("pagesize"), MVariant(int32_t(INT_MAX)));
  // Position plus page exceeds INT_MAX here, so a page down computed in int would overflow. With
  // this page the last valid position is INT_MAX - INT_MAX + 1 = 1, where PageDown has to stop.
  definition.SetAttribute(Key("position"), MVariant(int32_t(INT_MAX - 5)));
  MScrollBar defined(m_Window, MStringT<60>("Defined"), MOrientation::Vertical, 0, 100, 0, 10);
  defined.LoadDefinition(definition);
  EXPECT_EQ(defined.GetOrientation(), MOrientation::Horizontal);
  EXPECT_EQ(defined.m_LayoutRatio, MVector2DT<int32_t>(100, 0));
  EXPECT_EQ(defined.GetPage(), INT_MAX);
  defined.PageDown(0);
  EXPECT_EQ(defined.GetPosition(), 1) << "the last position that keeps the page in the range";
  defined.PageUp(0);
  EXPECT_EQ(defined.GetPosition(), 0);
  defined.SetPosition(INT_MAX, 0);
  EXPECT_EQ(defined.GetPosition(), 1);
  // Clamp takes a wide integer, so callers can add first and clamp afterwards. The cast comes
  // before the addition to keep the sum itself out of int.
  EXPECT_EQ(defined.Clamp(static_cast<long long>(INT_MAX) + 5), 1);
}

// ---- Scroll bar: keys, wheel, mouse --------------------------------------------------------

TEST_F(Widgets, KeysMoveTheBarTheSameWayInBothOrientations) {
  // The step is a sixteenth of the page, 32 / 16 = 2, and the last position is 99 - 32 + 1 = 68.
  // Each row starts where the previous one ended: 50, 52, 54, 52, 50, then to the start, to the
  // end, a page back to 36 and a page forward to 68.
  MScrollBar& bar = Bar(100, 0, 99, 50, 32);  // step 2
  struct Case {
    int key, shown;
  } cases[] = {{28, 52}, {31, 54}, {29, 52}, {30, 50}, {1, 0}, {4, 68}, {11, 36}, {12, 68}};
  int expectedChanges = 0;
  int position = bar.GetPosition();
  for (const Case& c : cases) {
    EXPECT_EQ(bar.Event(KeyDown(c.key)), 1) << c.key;
    EXPECT_EQ(bar.GetPosition(), c.shown) << "key " << c.key;
    expectedChanges += c.shown != position;
    position = c.shown;
  }
  EXPECT_EQ(m_Listener.changes, expectedChanges);
  EXPECT_EQ(bar.Event(KeyDown(4)), 1);
  EXPECT_EQ(m_Listener.changes, expectedChanges) << "End at the end changes nothing";
  // A key release is reported as handled but must not move the bar, or each key stroke would count
  // twice.
  MSystemEventParams release = KeyDown(28);
  release.m_Kind = MSystemEventParams::kKeyUp;
  EXPECT_EQ(bar.Event(release), 1);
  EXPECT_EQ(bar.GetPosition(), 68);
}

TEST_F(Widgets, TheWheelMovesByStepsOfASixteenthOfThePage) {
  // A notch is 120. Movement is notches times step, the step being page / 16 but at least 1: -360
  // with page 32 is 3 notches of 2. Less than a notch still moves a full step, so 30 with page 64
  // gives 4. The sign is reversed between the orientations, and a delta of 0 moves nothing.
  struct Case {
    MOrientation::Enum orientation;
    int page, delta, moved;
  } cases[] = {
      {MOrientation::Horizontal, 32, -360, -6},  // back on a horizontal bar
      {MOrientation::Horizontal, 32, 60, 2},     // under a notch: one step
      {MOrientation::Vertical, 64, 240, -8},     // away from the user scrolls up
      {MOrientation::Vertical, 64, 30, -4},
      {MOrientation::Vertical, 8, 180, -2},      // 1.5 steps of 1 round to even
      {MOrientation::Vertical, 64, 0, 0},
  };
  for (const Case& c : cases) {
    MScrollBar bar(m_Window, MStringT<60>("Bar"), c.orientation, 0, 100, 0, 10);
    // Position 500 is far from both ends, so clamping cannot hide a wrong distance or direction.
    bar.SetAll(0, 999, 500, c.page, 0);
    EXPECT_EQ(bar.Event(Wheel(c.delta)), 1);
    EXPECT_EQ(bar.GetPosition() - 500, c.moved) << "page " << c.page << " delta " << c.delta;
  }
  MScrollBar full(m_Window, MStringT<60>("Full"), MOrientation::Vertical, 0, 100, 0, 10);
  full.SetFullSize(0);
  EXPECT_EQ(full.Event(Wheel(-120)), 0) << "a bar with nothing to scroll leaves the wheel to others";
}

TEST_F(Widgets, DraggingTheLocatorMapsTheTrackOntoTheRange) {
  // In proportion the locator would be 80 * 1 / 100, less than a pixel, which is why it gets its
  // minimal length. The minimum of 100 makes sure that the mapping adds the start of the range.
  MScrollBar& bar = Bar(100, 100, 199, 100, 1);
  // Track 10 .. 89; a page of 1 gets the minimal locator.
  EXPECT_EQ(Point(bar.GetLocatorStart(), bar.GetLocatorEnd()), Point(10, 21));
  EXPECT_EQ(bar.PerformEvent(Mouse(MSystemEventParams::kButtonPress, 15), 0), 1);
  EXPECT_TRUE(bar.IsDragging());
  EXPECT_EQ(bar.GetCursor(Point(60, 5), nullptr), MStdCursor::Move) << "while dragging";
  // The grabbed point lies 5 pixels into the locator; its start at the track's middle:
  bar.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 10 + 40 + 5), 0);
  // The locator start is 40 pixels into a track of 80, half of the 100 units, hence 150. The whole
  // track counts, not the 68 pixels left beside the locator: those would give about 158, outside
  // the tolerance.
  EXPECT_NEAR(bar.GetPosition(), 150, 1);
  const int changes = m_Listener.changes;
  bar.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 10 + 5), 0);
  EXPECT_EQ(bar.GetPosition(), 100) << "the track's first pixel";
  EXPECT_EQ(m_Listener.changes, changes + 1);
  bar.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 10 + 5), 0);
  EXPECT_EQ(m_Listener.changes, changes + 1) << "no move, no notification";
  bar.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 500), 0);
  EXPECT_EQ(bar.GetPosition(), 199) << "beyond the bar: clamped";
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonRelease, 500), 0);
  EXPECT_FALSE(bar.IsDragging());
  bar.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 15), 0);
  EXPECT_EQ(bar.GetPosition(), 199) << "a move without the button does not drag";
}

TEST_F(Widgets, EndButtonsStepAndTheTrackPages) {
  // The locator gets its minimal 12 pixels somewhere near the middle of the track, which leaves
  // room to click on both sides of it.
  MScrollBar& bar = Bar(100, 0, 999, 500, 64);  // step 4
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonPress, 3), 0);
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonRelease, 3), 0);
  EXPECT_EQ(bar.GetPosition(), 496) << "the first end button";
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonPress, 97), 0);
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonRelease, 97), 0);
  EXPECT_EQ(bar.GetPosition(), 500) << "the second end button";
  // Clicks are judged against the stored locator, so it is laid out again after moves. The
  // assertion that follows makes sure that pixel 11 lies before the locator; being past the end
  // button's 0 .. 9, it then belongs to the track.
  bar.CalculateLocatorPosition(kEndButton, kMinimalLocator);
  ASSERT_GT(bar.GetLocatorStart(), 12);
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonPress, 11), 0);
  // A page of 64 back from 500. The click after the locator later adds the same 64 and returns to
  // 500.
  EXPECT_EQ(bar.GetPosition(), 436) << "the track before the locator: a page back";
  EXPECT_FALSE(bar.IsDragging());
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonRelease, 11), 0);
  bar.CalculateLocatorPosition(kEndButton, kMinimalLocator);
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonPress, 88), 0);
  EXPECT_EQ(bar.GetPosition(), 500) << "after it: a page forward";
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonRelease, 88), 0);

  bar.CalculateLocatorPosition(kEndButton, kMinimalLocator);
  EXPECT_EQ(bar.GetCursor(Point(2, 5), nullptr), MStdCursor::Link);
  EXPECT_EQ(bar.GetCursor(Point(95, 5), nullptr), MStdCursor::Link);
  EXPECT_EQ(bar.GetCursor(Point(bar.GetLocatorStart(), 5), nullptr), MStdCursor::Move);
  EXPECT_EQ(bar.GetCursor(Point(11, 5), nullptr), MStdCursor::Arrow);
}

// A page of 1000 in 100000 units would be under one pixel long. Near the end, position 99000 maps
// to about pixel 89, where a locator of 12 pixels would run over the end button, so its start has
// to be pulled back.
TEST_F(Widgets, TheLocatorKeepsItsMinimalLengthInsideTheTrack) {
  MScrollBar& bar = Bar(100, 0, 99999, 0, 1000);
  for (int position : {0, 1, 50000, 98000, 99000}) {
    bar.SetPosition(position, 0);
    bar.CalculateLocatorPosition(kEndButton, kMinimalLocator);
    EXPECT_GE(bar.GetLocatorEnd() - bar.GetLocatorStart() + 1, kMinimalLocator) << position;
    EXPECT_GE(bar.GetLocatorStart(), kEndButton) << position;
    EXPECT_LE(bar.GetLocatorEnd(), 100 - kEndButton - 1) << position;
  }
  bar.SetAll(0, 99, 0, 50, 0);
  bar.CalculateLocatorPosition(kEndButton, kMinimalLocator);
  // The page is half the range, so 80 * 50 / 100 = 40 is added to the start at 10 to give the last
  // pixel, 50.
  EXPECT_EQ(Point(bar.GetLocatorStart(), bar.GetLocatorEnd()), Point(10, 50)) << "half the track for half the range";
}

// A bar may shrink during a drag. Two end buttons of 10 leave a track of 0 pixels at length 20 and
// a negative one at 15 and 0, so mapping the pointer to a position would have nothing to divide
// by.
TEST_F(Widgets, ABarWithoutTrackIgnoresDrags) {
  MScrollBar& bar = Bar(100, 0, 99, 40, 10);
  bar.PerformEvent(Mouse(MSystemEventParams::kButtonPress, bar.GetLocatorStart()), 0);
  ASSERT_TRUE(bar.IsDragging());
  for (int length : {20, 15, 0}) {
    bar.m_Size = Point(length, 16);
    bar.PerformEvent(Mouse(MSystemEventParams::kPointerMove, 7), 0);
    EXPECT_EQ(bar.GetPosition(), 40) << "bar of " << length << " pixels";
  }
}

// ---- Zoom bar ------------------------------------------------------------------------------

class Zooming : public Widgets {
 protected:
  // Minimum and maximum bound the view, and minimalPage is the smallest part that can be visible.
  // The listener is added after construction, so the set-up does not count as a change.
  MZoomer& Zoomer(double minimum, double maximum, double minimalPage) {
    auto* zoomer = new MZoomer(m_Window, MStringT<60>("Zoomer"), MOrientation::Horizontal, minimum, maximum,
                               MSet<char>{0, 1, 2, 3}, minimalPage);
    zoomer->m_OnChange.Add(&m_Listener, &Listener::OnChange);
    return *zoomer;
  }
};

// The zoomer maps its range of doubles onto the integer bar with a scale of (kUnits - 1) / range.
// The full view thus has a page of kUnits - 1 = 1073741823 in a range of kUnits, one unit short,
// and the bar stays enabled at full view.
TEST_F(Zooming, TheWholeRangeLeavesTheBarOneUnitOfPlay) {
  MZoomer& zoomer = Zoomer(0, 1, 0.01);
  EXPECT_EQ(zoomer.m_ControlType, MControlType::Empty);
  ASSERT_NE(zoomer.m_ScrollBar, nullptr);
  EXPECT_EQ(zoomer.GetClientLayout(), zoomer.m_ScrollBar);
  EXPECT_EQ(zoomer.m_ScrollBar->GetMaximum(), MZoomer::kUnits - 1);
  EXPECT_EQ(zoomer.m_ScrollBar->GetPage(), 1073741823);
  EXPECT_TRUE(zoomer.m_ScrollBar->CanScroll());
  EXPECT_TRUE(zoomer.m_ZoomInButton->HasControlFlag(MControlFlag::kEnabled));
  // At the full view there is nothing to zoom out to and nothing to reset, so only zooming in is
  // offered.
  EXPECT_FALSE(zoomer.m_ZoomOutButton->HasControlFlag(MControlFlag::kEnabled));
  EXPECT_FALSE(zoomer.m_ZoomDefaultButton->HasControlFlag(MControlFlag::kEnabled));

  MZoomer& tight = Zoomer(0, 1, 2);
  EXPECT_DOUBLE_EQ(tight.GetVisibleSize(), 2) << "the minimal page size wins over the range";
  // A view of twice the range would need about 2 * kUnits, so the page is cut to the whole bar and
  // no play is left.
  EXPECT_EQ(tight.m_ScrollBar->GetPage(), MZoomer::kUnits);
  EXPECT_FALSE(tight.m_ScrollBar->CanScroll());

  // Ranges no scale fits still give the bar a valid page and position.
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (double maximum : {inf, nan}) {
    // Converting a NaN, an infinity or a too large double to int is undefined in C++, so the
    // zoomer has to bound the values before it passes them to the bar.
    tight.SetAll(0, maximum, nan, inf, 0);
    EXPECT_GE(tight.m_ScrollBar->GetPage(), 1) << maximum;
    EXPECT_LE(tight.m_ScrollBar->GetPage(), MZoomer::kUnits) << maximum;
    EXPECT_GE(tight.m_ScrollBar->GetPosition(), 0) << maximum;
  }
}

TEST_F(Zooming, ZoomingKeepsTheCentreOrThePointAndStopsAtTheMinimalPage) {
  MZoomer& zoomer = Zoomer(0, 1, 0.3);
  zoomer.ZoomIn(1, 0);
  EXPECT_NEAR(zoomer.GetStart(), 0.1, 1e-12);
  EXPECT_NEAR(zoomer.GetVisibleSize(), 0.8, 1e-12);
  EXPECT_TRUE(zoomer.m_ZoomOutButton->HasControlFlag(MControlFlag::kEnabled));
  zoomer.ZoomOut(1, 0);
  EXPECT_NEAR(zoomer.GetStart(), 0, 1e-12);
  EXPECT_NEAR(zoomer.GetVisibleSize(), 1, 1e-12);
  EXPECT_EQ(m_Listener.changes, 2);
  // The point keeps its relative place in the view: 0.2 lay at a fifth, so the start is 0.2 - 0.2
  // * 0.8 = 0.04. Zooming out at the same point returns to 0.
  zoomer.ZoomInAtPos(0.2, 0, 0);
  EXPECT_NEAR(zoomer.GetStart(), 0.04, 1e-12);
  EXPECT_NEAR(zoomer.GetVisibleSize(), 0.8, 1e-12);
  EXPECT_EQ(m_Listener.changes, 2) << "without notify";
  zoomer.ZoomOutAtPos(0.2, 0, 0);
  EXPECT_NEAR(zoomer.GetStart(), 0, 1e-12);
  // Starting from 1, five steps give about 0.328 and the sixth would give 0.262, so the size stops
  // at 0.3. The remaining steps must leave it exactly there.
  for (int i = 0; i < 20; ++i) zoomer.ZoomIn(0, 0);
  EXPECT_DOUBLE_EQ(zoomer.GetVisibleSize(), 0.3);
  EXPECT_FALSE(zoomer.m_ZoomInButton->HasControlFlag(MControlFlag::kEnabled));
  EXPECT_GE(zoomer.GetStart(), 0);
  EXPECT_LE(zoomer.GetStart() + zoomer.GetVisibleSize(), 1 + 1e-12);
}

TEST_F(Zooming, TheScrollBarPositionMapsBackToTheStart) {
  MZoomer& zoomer = Zoomer(10, 20, 0.1);
  zoomer.SetAll(10, 20, 10, 5, 0);
  EXPECT_EQ(zoomer.m_ScrollBar->GetPosition(), 0);
  zoomer.SetAll(10, 20, 15, 5, 0);
  // Half the range gives 0.5 * 1073741823 = 536870911.5, and the fraction is cut off.
  EXPECT_EQ(zoomer.m_ScrollBar->GetPosition(), 536870911);
  MOnNotifyParams params;
  // Called directly with empty parameters, as the handler reads the position from the bar. The
  // half unit lost above is worth about 5e-9 in a range of 10, hence the tolerance of 1e-8.
  zoomer.OnScroll(params);
  EXPECT_NEAR(zoomer.GetStart(), 15, 1e-8);
  EXPECT_EQ(m_Listener.changes, 1);
  zoomer.SetAll(10, 20, 18, 5, 0);
  // A view from 18 with size 5 would end at 23, so the start moves back to 20 - 5.
  EXPECT_DOUBLE_EQ(zoomer.GetStart(), 15) << "the view ends at the maximum";
}

TEST_F(Zooming, ALockFreezesTheZoomButNotTheScrolling) {
  MZoomer& zoomer = Zoomer(0, 1, 0.01);
  zoomer.ZoomIn(0, 0);
  // A MTypeStorage made from a value sets the number in use, here the zoomer's own lock; one made
  // from a pointer binds the zoomer to a foreign variable, as further below.
  zoomer.SetLocked(MTypeStorage<char, char>(char(1)), 0);
  EXPECT_TRUE(zoomer.IsLocked());
  EXPECT_TRUE(zoomer.m_ZoomLockButton->IsSwitched());
  EXPECT_FALSE(zoomer.m_ZoomInButton->HasControlFlag(MControlFlag::kEnabled));
  EXPECT_FALSE(zoomer.m_ZoomOutButton->HasControlFlag(MControlFlag::kEnabled));
  zoomer.ZoomIn(1, 0);
  MOnClickParams click;
  zoomer.OnZoomDefaultHandler(click);
  EXPECT_DOUBLE_EQ(zoomer.GetVisibleSize(), 0.8);
  EXPECT_EQ(m_Listener.changes, 0);
  // The second argument forces the zoom past the lock: 0.8 * 0.8 = 0.64.
  zoomer.ZoomIn(1, 1);
  EXPECT_NEAR(zoomer.GetVisibleSize(), 0.64, 1e-12) << "forced";
  const double start = zoomer.GetStart();
  // A negative count scrolls towards the maximum, a positive one towards the minimum.
  zoomer.Scroll(-1, 1);
  EXPECT_GT(zoomer.GetStart(), start) << "scrolling still works";

  // Bound to the owner's byte, and back to the own one.
  char owner = 0;
  zoomer.SetLocked(MTypeStorage<char, char>(&owner), 0);
  EXPECT_FALSE(zoomer.IsLocked());
  EXPECT_TRUE(zoomer.m_ZoomInButton->HasControlFlag(MControlFlag::kEnabled));
  EXPECT_FALSE(zoomer.m_ZoomLockButton->IsSwitched()) << "the button shows the lock in use";
  MTypeStorage<char, char> none;
  // A storage that is marked unchanged carries no value; it just ends the binding. The own lock
  // still holds the 1 set at the beginning, which is why the zoomer is locked again, whatever the
  // local byte says.
  none.SetChanged(false);
  zoomer.SetLocked(none, 0);
  EXPECT_TRUE(zoomer.IsLocked()) << "the own lock again";
}

TEST_F(Zooming, ScrollNotifiesOncePerStepThatMoved) {
  MZoomer& zoomer = Zoomer(0, 1, 0.01);
  zoomer.SetAll(0, 1, 0.5, 0.25, 0);
  // The step depends on the page and thus on the zoom, so it is read from the bar after SetAll.
  const int step = zoomer.m_ScrollBar->GetStep();
  const int position = zoomer.m_ScrollBar->GetPosition();
  zoomer.Scroll(3, 1);
  EXPECT_EQ(zoomer.m_ScrollBar->GetPosition(), position - 3 * step);
  // Three steps are three separate moves with a notification each, not one jump of three steps.
  EXPECT_EQ(m_Listener.changes, 3);
  EXPECT_NEAR(zoomer.GetStart(), 0.5 - 3 * step / (MZoomer::kUnits - 1.0), 1e-9);

  zoomer.SetAll(0, 1, 0, 0.25, 0);
  zoomer.Scroll(3, 1);
  EXPECT_EQ(m_Listener.changes, 3) << "at the start nothing moves";
  zoomer.Scroll(-2, 0);
  EXPECT_EQ(zoomer.m_ScrollBar->GetPosition(), 2 * step);
  // After a silent scroll the bar and the view differ: the bar stands two steps in while GetStart
  // still returns 0. Code that needs the new start must scroll with notify.
  EXPECT_EQ(zoomer.GetStart(), 0) << "without notify only the bar moves";
  EXPECT_EQ(m_Listener.changes, 3);
}

// With m_DelegatedZoom set, the zoomer does not apply its own factor: it raises m_OnZoomIn and
// leaves the new size to the handler.
TEST_F(Zooming, DelegatedZoomAsksTheOwnerAndKeepsTheCentre) {
  MZoomer& zoomer = Zoomer(0, 10, 0.1);
  zoomer.SetAll(0, 10, 2, 4, 0);
  struct Owner : MEventTarget {
    void Halve(MOnNotifyParams& params) {
      ++requests;
      auto* z = static_cast<MZoomer*>(params.GetControl());
      // The handler writes the size directly and leaves the start alone. Moving the start is the
      // zoomer's part after the handler returns: centre 4 and new size 2 give 4 - 1 = 3.
      z->m_VisibleSize.Set(z->GetVisibleSize() / 2);
    }
    int requests = 0;
  } owner;
  zoomer.m_DelegatedZoom = true;
  zoomer.m_OnZoomIn.Add(&owner, &Owner::Halve);
  zoomer.ZoomIn(0, 0);
  EXPECT_EQ(owner.requests, 1);
  EXPECT_DOUBLE_EQ(zoomer.GetVisibleSize(), 2);
  EXPECT_DOUBLE_EQ(zoomer.GetStart(), 3) << "the centre 4 stays";
  zoomer.ZoomInAtPos(1, 0, 0);
  EXPECT_EQ(owner.requests, 2);
  // The size was halved again to 1, but the start is not adjusted here, unlike in ZoomIn. A
  // handler that wants to keep the point in place has to set the start itself.
  EXPECT_DOUBLE_EQ(zoomer.GetStart(), 3) << "at a point only the request runs";
}

TEST_F(Zooming, ThePageAndPositionBindToTheOwnersNumbers) {
  MZoomer& zoomer = Zoomer(0, 10, 0.1);
  double start = 4, size = 30;
  // Binding clamps at once and writes back through the pointer: 30 becomes the range's 10. The
  // page is bound first, because the start is limited by it: with a page of 10 in 0 .. 10 the 4
  // can only become 0.
  zoomer.SetPageSize(MTypeStorage<double, double>(&size), 1);
  EXPECT_DOUBLE_EQ(size, 10) << "the owner's number is clamped too";
  zoomer.SetPosition(MTypeStorage<double, double>(&start), 1);
  EXPECT_DOUBLE_EQ(start, 0);
  EXPECT_EQ(m_Listener.changes, 2);
  zoomer.SetPosition(MTypeStorage<double, double>(&start), 1);
  EXPECT_EQ(m_Listener.changes, 2) << "the same binding changes nothing";
  // Passing a value does not end the binding, it writes through it. Zooming out afterwards works
  // on the same variable: 2 / 0.8 = 2.5.
  zoomer.SetPageSize(MTypeStorage<double, double>(2.0), 0);
  EXPECT_DOUBLE_EQ(size, 2) << "a value goes to the number in use";
  zoomer.ZoomOut(0, 0);
  EXPECT_DOUBLE_EQ(size, 2.5);
  MTypeStorage<double, double> own;
  own.SetChanged(false);
  zoomer.SetPageSize(own, 0);
  // Set from outside after unbinding; a zoomer still bound would change it in the zoom that
  // follows.
  size = 7;
  zoomer.ZoomOut(0, 0);
  EXPECT_DOUBLE_EQ(size, 7) << "unbound again";
}

TEST_F(Zooming, StateSavesTheRangeAndTheView) {
  MZoomer& zoomer = Zoomer(0, 10, 0.1);
  zoomer.SetAll(2, 12, 5, 3, 0);
  MXmlItem state(MStringT<60>("state"));
  EXPECT_TRUE(zoomer.SaveState(state));
  // Starts from another range, so that the state must bring the range along with the view. Loaded
  // against 0 .. 1, a start of 5 would not survive clamping.
  MZoomer& loaded = Zoomer(0, 1, 0.1);
  loaded.LoadState(state);
  EXPECT_DOUBLE_EQ(loaded.m_Minimum, 2);
  EXPECT_DOUBLE_EQ(loaded.m_Maximum, 12);
  EXPECT_DOUBLE_EQ(loaded.GetStart(), 5);
  EXPECT_DOUBLE_EQ(loaded.GetVisibleSize(), 3);
  // The 3 is the start relative to the minimum, 5 - 2, and only by coincidence equal to the page
  // size.
  EXPECT_EQ(loaded.m_ScrollBar->GetPosition(), static_cast<int>(3 * loaded.GetScale()));
}

TEST_F(Zooming, ADefinedZoomBarGetsItsScrollBarAndFourButtons) {
  // This constructor makes no children yet. They are created by LoadDefinition, as the orientation
  // and the range come from there; m_ScrollBar and the buttons are used only after it.
  auto* zoomer = new MZoomer(m_Window, MStringT<60>("Defined"));
  EXPECT_EQ(zoomer->GetChildCount(), 0);
  MXmlItem definition(MStringT<60>("zoomer"));
  definition.SetAttribute(Key("vertical"), MVariant(int32_t(0)));
  definition.SetAttribute(Key("mmin"), MVariant(0.0));
  definition.SetAttribute(Key("mmax"), MVariant(10.0));
  definition.SetAttribute(Key("minpagesize"), MVariant(0.5));
  definition.SetAttribute(Key("pagesize"), MVariant(2.0));
  definition.SetAttribute(Key("position"), MVariant(3.0));
  zoomer->LoadDefinition(definition);
  std::vector<std::string> children;
  // Collects the names in child order, since that order decides where the layout puts the buttons.
  for (int i = 0; i < zoomer->GetChildCount(); ++i) children.push_back(Utf8(zoomer->GetChild(i)->GetID()));
  EXPECT_EQ(children, (std::vector<std::string>{"ScrollBar", "ZoomDefault", "ZoomOut", "ZoomIn", "ZoomLock"}));
  EXPECT_EQ(zoomer->m_ScrollBar->GetOrientation(), MOrientation::Horizontal);
  EXPECT_DOUBLE_EQ(zoomer->GetStart(), 3);
  EXPECT_EQ(zoomer->m_ScrollBar->GetPosition(), static_cast<int>(3 * zoomer->GetScale()));
  zoomer->LoadDefinition(definition);
  // A second load finds the children and reuses them: still one bar and four buttons.
  EXPECT_EQ(zoomer->GetChildCount(), 5) << "loading again makes no second set";

  // Laid out, the buttons line up from the right end inwards in the order made.
  zoomer->m_Size = Point(300, 16);
  // The minimal sizes are determined first, as the layout distributes the 300 pixels on the basis
  // of them.
  zoomer->DetectMinimalSize();
  zoomer->ExecuteLayout();
  const int defaultX = zoomer->m_ZoomDefaultButton->m_Position.x, outX = zoomer->m_ZoomOutButton->m_Position.x;
  const int inX = zoomer->m_ZoomInButton->m_Position.x, lockX = zoomer->m_ZoomLockButton->m_Position.x;
  EXPECT_GT(defaultX, outX);
  EXPECT_GT(outX, inX);
  EXPECT_GT(inX, lockX);
  EXPECT_GT(lockX, zoomer->m_ScrollBar->m_Position.x);
  // The icon of the test style is 8 by 8. Four pixels are added on both sides along the bar,
  // making 16, and none across it, so that the buttons do not thicken the bar.
  EXPECT_EQ(zoomer->m_ZoomInButton->m_MinimalSize, Point(8 + 2 * 4, 8)) << "a border of 4 along the bar only";

  MXmlItem help;
  zoomer->GetHelpInfo(help);
  EXPECT_EQ(Utf8(help.GetAttribute(MControl::HelpInfoControlName, MStringT<60>())), "Zoomer");
  EXPECT_EQ(help.GetSubItemCount(), 4);
  // The help starts with zooming in, although the button made first is the one for the default
  // zoom: its order is independent of the child order.
  EXPECT_EQ(Utf8(help.GetFirstSubItem()->m_Value.GetString()),
            "<control><img icon=zoomin> Plus button</control> zooms-in.");
}

}  // namespace
