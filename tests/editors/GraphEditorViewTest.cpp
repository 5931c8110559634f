// The graph editor's view: spaces and field, zoom gestures, wheel and keys, snapping, the
// bound zoom state, the range graphs' value-to-pixel mapping, graph colours and colour sets,
// graph lifetime with overlay painters, help and saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "editors/MGraphColors.h"
#include "editors/MGraphEditor.h"
#include "editors/MGraphWithRanges.h"
#include "graphics/MDrawer.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/widgets/MZoomer.h"
#include "io/MXmlItem.h"
#include "kernel/StringTestSupport.h"
#include "styles/MPlainStyle.h"

namespace {

using Text = MStringT<60>;
using Point = MVector2DT<int>;
using E = MSystemEventParams;

// The plain style at a GUI scale: sizes multiplied and rounded unless the scale is 1.
struct ScaledStyle : MPlainStyle {
  int ConvertStandardX(int value) override { return Convert(value); }
  int ConvertStandardY(int value) override { return Convert(value); }
  // At 1.5 a length of 12 becomes 18 and 36 becomes 54. Scales within 0.01 of 1 return the value
  // untouched.
  int Convert(int value) const {
    return std::fabs(scale - 1) >= 0.01 ? static_cast<int>(std::lround(value * scale)) : value;
  }
  double scale = 1.0;
};

// A graph that counts its zoom calls and may want a size, an event, a cursor, help, state.
struct ProbeGraph : MGraph {
  int zoomed = 0;
  // The size this graph asks for; zero leaves the editor's own minimum in force.
  Point minimal{0, 0};
  // Zero lets the event go on to the editor; another value takes it and becomes the result of the
  // editor's Event.
  int eventResult = 0;
  int events = 0;
  const char* help = nullptr;
  int saved = 0, loaded = 0;
  void Zoomed(MGraphEditor&) override { ++zoomed; }
  MVector2DT<int> GetMinClientSize(MGraphEditor&) override { return minimal; }
  // The comma counts the call first and then returns the chosen result, so refused events are
  // counted as well.
  int Event(MGraphEditor&, const MSystemEventParams&) override { return ++events, eventResult; }
  void GetHelpInfo(MXmlItem& item) override {
    // Without a help text the item stays empty, so a graph that does not set one adds no name.
    if (!help) return;
    item.SetAttribute(MControl::HelpInfoControlName, MVariant(Text(help)));
    item.SetAttribute(MControl::HelpInfoControlAttribute, MVariant(Text("Drags.")));
    // Created with the item as its parent, so the hint hangs below it and is not deleted here.
    auto* hint = new MXmlItem(MControl::HelpInfoControlItemElement, &item);
    hint->m_Value = MVariant(Text("Click"));
  }
  bool SaveState(MXmlItem& item) override {
    item.SetAttribute(MStringAndHashT<24>(Text("v")), MVariant(int32_t(7)));
    return ++saved, true;
  }
  void LoadState(MXmlItem&) override { ++loaded; }
};

// Whole-axis scale at scale 1 with the default options: the field is (41, 5) .. (141, 105),
// so a position p along X is pixel 41 + 100 p and a position q along Y is pixel 105 - 100 q.
constexpr int kClientRight = 146, kClientBottom = 122;
// Y is turned round because pixels grow downwards while positions grow upwards: At(0.6, 0.7) is
// pixel (101, 35). The field's far edges are 146 - 5 = 141 and 122 - 17 = 105.
Point At(double p, double q) { return Point(static_cast<int>(std::lround(41 + 100 * p)), static_cast<int>(std::lround(105 - 100 * q))); }

// Builds one editor inside a bare window and gives the tests short ways to send events, set the
// zoom bars and check the window. The style, window and editor are made anew for each test, so a
// scale or option changed in one does not reach the next.
class GraphView : public ::testing::Test {
 protected:
  GraphView() {
    // The style has to be in place before the editor is made and laid out, as the label spaces are
    // computed from its conversions.
    m_Window.m_Style = &m_Style;
    m_Editor = new MGraphEditor(m_Window, Text("Graph"));  // owned by the window
    // The client area is set by hand instead of being laid out from a size, which keeps the pixel
    // numbers in the tests fixed. ActualiseState then derives the field from it, so the two steps
    // must stay in this order.
    m_Editor->m_ClientRect = MRectT<int>(0, 0, kClientRight, kClientBottom);
    m_Editor->ActualiseState();
  }
  // Fields that a given kind of event does not use stay zero. The result is the editor's own, with
  // 0 meaning that it did not take the event.
  int Send(int kind, Point at, uint8_t keys = 0, int wheel = 0, int keyCode = 0) {
    E event;
    event.m_Kind = kind;
    event.m_X = at.x;
    event.m_Y = at.y;
    event.m_KeyState = keys;
    event.m_WheelDelta = wheel;
    event.m_KeyCode = keyCode;
    return m_Editor->Event(event);
  }
  // Sets both bars and lets the window follow.
  void Zoom(double startX, double sizeX, double startY, double sizeY) {
    // The arguments are the whole range, the start, the visible size and a notify flag. The flag
    // is 0 here, so the bars change silently and OnZoom has to be called afterwards.
    m_Editor->m_ZoomerX->SetAll(0, 1, startX, sizeX, 0);
    m_Editor->m_ZoomerY->SetAll(0, 1, startY, sizeY, 0);
    MOnNotifyParams params;
    m_Editor->OnZoom(params);
  }
  // Window positions run upwards on Y, but the Y bar starts at the top: a bar start s with size z
  // shows 1 - s - z to 1 - s. With 0.3 and 0.4 that is 0.3 to 0.7.
  void ExpectWindow(double minX, double maxX, double minY, double maxY) {
    EXPECT_NEAR(m_Editor->GetZoomMinX(), minX, 1e-9);
    EXPECT_NEAR(m_Editor->GetZoomMaxX(), maxX, 1e-9);
    EXPECT_NEAR(m_Editor->GetZoomMinY(), minY, 1e-9);
    EXPECT_NEAR(m_Editor->GetZoomMaxY(), maxY, 1e-9);
  }

  // Declared before the window, so it is destroyed after it; the window keeps a pointer to this
  // style.
  ScaledStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
  MGraphEditor* m_Editor = nullptr;
};

// ---- Spaces, field and minimal size ---------------------------------------------------------

TEST_F(GraphView, SpacesFollowTheLabelsAndTheScaleAndAPlainEditorIsAllField) {
  EXPECT_EQ(m_Editor->m_Options, 0xFBCu);
  EXPECT_EQ(m_Editor->m_ControlType, MControlType::Display);
  EXPECT_EQ(Utf8(m_Editor->m_ZoomerX->GetName()), "ZoomerX");
  EXPECT_EQ(Utf8(m_Editor->m_ZoomerY->GetName()), "ZoomerY");
  // The rectangle carries the four spaces, not a place: left 5 + 36 for the labels, top 5, right
  // 5, bottom 5 + 12.
  EXPECT_EQ(m_Editor->CalculateSpaces(), MRectT<int>(41, 5, 5, 17));

  m_Style.scale = 1.5;
  // The label parts scale, 36 to 54 and 12 to 18, while the margin of 5 does not. No refresh is
  // needed for this call, as it asks the style anew.
  EXPECT_EQ(m_Editor->CalculateSpaces(), MRectT<int>(5 + 54, 5, 5, 5 + 18));
  m_Editor->m_Options |= MGraphEditor::kLabelsY2;
  EXPECT_EQ(m_Editor->CalculateSpaces(), MRectT<int>(59, 5, 5 + 54, 23));
  // The field, frame and overlay rectangles are stored values, so they have to be refreshed after
  // a change of scale or options.
  m_Editor->ActualiseState();
  EXPECT_EQ(MRectT<int>(m_Editor->m_FieldLeft, m_Editor->m_FieldTop, m_Editor->m_FieldRight, m_Editor->m_FieldBottom),
            MRectT<int>(59, 5, kClientRight - 59, kClientBottom - 23));
  // The frame lies 2 pixels outside the field on all four sides, for instance 59 - 2 = 57 on the
  // left.
  EXPECT_EQ(m_Editor->m_FrameRect, MRectT<int>(57, 3, kClientRight - 57, kClientBottom - 21));
  // The overlay area shares the frame's left and bottom edges but reaches up to the client's top
  // and out to its right edge.
  EXPECT_EQ(m_Editor->m_OverlayRect, MRectT<int>(57, 0, kClientRight, kClientBottom - 21));

  // The minimal size: the widest graph or the label width, plus the spaces.
  ProbeGraph wide, narrow;
  wide.minimal = Point(100, 10);
  narrow.minimal = Point(20, 44);
  m_Editor->AddGraph(narrow, 0);
  int width = 0, height = 0;
  m_Editor->GetMinimalClientAreaSize(width, height);
  // The graph asks for a width of only 20, so the label width of 40, scaled to 60, wins. The
  // height of 44 comes from the graph.
  EXPECT_EQ(Point(width, height), Point(60 + 59 + 59, 44 + 5 + 23));
  m_Editor->AddGraph(wide, 0);
  m_Editor->GetMinimalClientAreaSize(width, height);
  // Width and height are the largest over the graphs taken separately: 100 comes from the wide
  // graph and 44 from the narrow one.
  EXPECT_EQ(Point(width, height), Point(100 + 59 + 59, 44 + 5 + 23));

  m_Editor->MakePlain();
  EXPECT_EQ(m_Editor->CalculateSpaces(), MRectT<int>(0, 0, 0, 0));
  // The field already fills the client area here without a call to ActualiseState, so MakePlain
  // refreshes it itself.
  EXPECT_EQ(MRectT<int>(m_Editor->m_FieldLeft, m_Editor->m_FieldTop, m_Editor->m_FieldRight, m_Editor->m_FieldBottom),
            m_Editor->m_ClientRect);
  const int invalidated = m_Editor->GetInvalidateCount();
  Send(E::kPointerMove, Point(50, 50));
  EXPECT_EQ(m_Editor->GetInvalidateCount(), invalidated) << "no cursor lines: a move repaints nothing";
  m_Editor->m_Options |= MGraphEditor::kCursorLineX;
  m_Editor->m_Options |= MGraphEditor::kZoomBarX;
  Send(E::kPointerMove, Point(50, 50));
  EXPECT_GT(m_Editor->GetInvalidateCount(), invalidated) << "a cursor line follows the pointer";
}

TEST_F(GraphView, TheZoomBarsFrameTheClientAreaAlongTheBottomAndTheRight) {
  m_Editor->m_Size = Point(200, 150);
  m_Editor->m_ZoomerX->SetConstantSize(Point(20, 12));
  m_Editor->m_ZoomerY->SetConstantSize(Point(12, 20));
  // Lays out the bars from the size and their constant sizes, then shrinks the client area to what
  // is left and derives the field from that.
  m_Editor->InitializeControl();
  const MZoomer& x = *m_Editor->m_ZoomerX;
  const MZoomer& y = *m_Editor->m_ZoomerY;
  // The rectangle serves as a holder for position and size. The bar is 200 - 12 = 188 wide and
  // starts at 150 - 12 = 138, which keeps the corner where the bars meet free.
  EXPECT_EQ(MRectT<int>(x.m_Position.x, x.m_Position.y, x.m_Size.x, x.m_Size.y), MRectT<int>(0, 138, 188, 12));
  EXPECT_EQ(MRectT<int>(y.m_Position.x, y.m_Position.y, y.m_Size.x, y.m_Size.y), MRectT<int>(188, 0, 12, 138));
  // Right and bottom are inclusive, so a width of 188 ends at pixel 187.
  EXPECT_EQ(m_Editor->m_ClientRect, MRectT<int>(0, 0, 187, 137));
  EXPECT_EQ(MRectT<int>(m_Editor->m_FieldLeft, m_Editor->m_FieldTop, m_Editor->m_FieldRight, m_Editor->m_FieldBottom),
            MRectT<int>(41, 5, 187 - 5, 137 - 17));
}

// ---- Gestures -------------------------------------------------------------------------------------

TEST_F(GraphView, AnAltDragZoomsIntoItsRectangleAndAThinOneEndsWithoutZooming) {
  ProbeGraph graph;
  m_Editor->AddGraph(graph, 0);
  const int zoomedBefore = graph.zoomed;
  // The drag runs from the upper right to the lower left, so the two corners have to be put in
  // order before they become a window.
  EXPECT_EQ(Send(E::kButtonPress, At(0.6, 0.7), E::kOptionKey), 1);
  EXPECT_EQ(m_Editor->m_Options & MGraphEditor::kZoomRectangle, MGraphEditor::kZoomRectangle);
  EXPECT_EQ(m_Editor->GetCursor(At(0.5, 0.5), nullptr), MStdCursor::Cross);
  EXPECT_EQ(Send(E::kPointerMove, At(0.2, 0.3)), 1);
  EXPECT_EQ(Send(E::kButtonRelease, At(0.2, 0.3)), 1);
  EXPECT_EQ(m_Editor->m_Options & (MGraphEditor::kZoomRectangle | MGraphEditor::kDragScroll), 0u);
  // The zoom is applied to the bars at the release and the window follows them. The Y bar's start
  // is 1 - 0.7 = 0.3.
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetStart(), 0.2, 1e-9);
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetVisibleSize(), 0.4, 1e-9);
  EXPECT_NEAR(m_Editor->m_ZoomerY->GetStart(), 0.3, 1e-9);
  EXPECT_NEAR(m_Editor->m_ZoomerY->GetVisibleSize(), 0.4, 1e-9);
  ExpectWindow(0.2, 0.6, 0.3, 0.7);
  EXPECT_GT(graph.zoomed, zoomedBefore);

  // A rectangle of no width: the gesture ends, the zoom stays.
  EXPECT_EQ(Send(E::kButtonPress, At(0.5, 0.5), E::kOptionKey), 1);
  // X stays the same while Y moves by 0.3, so one thin side is enough to drop the zoom. The
  // release is still taken, and it has to clear the gesture flag.
  EXPECT_EQ(Send(E::kPointerMove, At(0.5, 0.2)), 1);
  EXPECT_EQ(Send(E::kButtonRelease, At(0.5, 0.2)), 1);
  EXPECT_EQ(m_Editor->m_Options & MGraphEditor::kZoomRectangle, 0u);
  ExpectWindow(0.2, 0.6, 0.3, 0.7);

  // Shift or a press outside the field starts nothing.
  EXPECT_EQ(Send(E::kButtonPress, At(0.5, 0.5), E::kOptionKey | E::kShiftKey), 0);
  // Pixel 10 lies left of the field's edge at 41, over the Y labels.
  EXPECT_EQ(Send(E::kButtonPress, Point(10, 50), E::kOptionKey), 0);
  EXPECT_EQ(m_Editor->m_Options & (MGraphEditor::kZoomRectangle | MGraphEditor::kDragScroll), 0u);
}

TEST_F(GraphView, AnAltCtrlDragKeepsTheGrabbedPointUnderThePointer) {
  Zoom(0.2, 0.4, 0.3, 0.4);
  // The middle of the field, which under a window of 0.2 to 0.6 is 0.2 + 0.5 * 0.4 = 0.4 on X.
  const Point grab(91, 55);  // whole-axis (0.4, 0.5)
  EXPECT_EQ(Send(E::kButtonPress, grab, E::kOptionKey | E::kCommandKey), 1);
  EXPECT_EQ(m_Editor->GetCursor(grab, nullptr), MStdCursor::Move);
  // Read before the move, since the same pixel stands for another position once the window has
  // scrolled.
  const double grabbedX = m_Editor->PixelToWindowX(grab.x), grabbedY = m_Editor->PixelToWindowY(grab.y);
  const Point moved(101, 45);
  EXPECT_EQ(Send(E::kPointerMove, moved), 1);
  EXPECT_NEAR(m_Editor->PixelToWindowX(moved.x), grabbedX, 1e-9);
  EXPECT_NEAR(m_Editor->PixelToWindowY(moved.y), grabbedY, 1e-9);
  // Ten pixels are a tenth of the field, or 0.04 of the axis at this zoom. Dragging right and up
  // lowers both ends of both axes by that much, and the visible size stays 0.4.
  ExpectWindow(0.16, 0.56, 0.26, 0.66);
  Send(E::kButtonRelease, moved);
  EXPECT_EQ(m_Editor->m_Options & MGraphEditor::kDragScroll, 0u);
  EXPECT_NE(m_Editor->GetCursor(grab, nullptr), MStdCursor::Move);
  // The two points lie over the Y labels and the X labels, where the cursor shows the direction of
  // that axis.
  EXPECT_EQ(m_Editor->GetCursor(Point(10, 50), nullptr), MStdCursor::ArrowUD);
  EXPECT_EQ(m_Editor->GetCursor(Point(60, 115), nullptr), MStdCursor::ArrowLR);
}

TEST_F(GraphView, AltDoubleClicksZoomAtThePointer) {
  Zoom(0.2, 0.4, 0.3, 0.4);
  // A right double click zooms in by the factor 0.8, taking the visible size from 0.4 to 0.32.
  EXPECT_EQ(Send(E::kRightDoubleClick, At(0.5, 0.5), E::kOptionKey), 1);  // (0.4, 0.5) of the whole axes
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetVisibleSize(), 0.32, 1e-9);
  // The distance from the pointer's position to the window's start shrinks by the same factor,
  // giving 0.24, so the point under the pointer stays where it is.
  EXPECT_NEAR(m_Editor->GetZoomMinX(), 0.4 - 0.2 * 0.8, 1e-9);
  // The left double click divides by 0.8 and so undoes the step exactly.
  EXPECT_EQ(Send(E::kLeftDoubleClick, At(0.5, 0.5), E::kOptionKey), 1);
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetVisibleSize(), 0.4, 1e-9);
  // With Ctrl added the double click is left untaken.
  EXPECT_EQ(Send(E::kLeftDoubleClick, At(0.5, 0.5), E::kOptionKey | E::kCommandKey), 0);
}

// ---- Wheel and keys -------------------------------------------------------------------------------

TEST_F(GraphView, TheWheelZoomsOneStepOrScrollsByItsNotches) {
  Zoom(0.2, 0.4, 0.3, 0.4);
  // No modifier, -480: one zoom-out step (not four) around the pointer on both axes.
  EXPECT_EQ(Send(E::kWheel, At(0.5, 0.5), 0, -480), 1);
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetVisibleSize(), 0.4 / 0.8, 1e-9);
  EXPECT_NEAR(m_Editor->m_ZoomerY->GetVisibleSize(), 0.4 / 0.8, 1e-9);
  // The point 0.4 stays under the pointer: its distance of 0.2 to the start grows to 0.25, so the
  // window runs from 0.15 to 0.65.
  EXPECT_NEAR(m_Editor->GetZoomMinX(), 0.4 + (0.2 - 0.4) / 0.8, 1e-9);
  EXPECT_NEAR(m_Editor->GetZoomMaxX() - m_Editor->GetZoomMinX(), 0.5, 1e-9);

  // Shift + 480: four steps of the X bar; Ctrl + 30: one of the Y bar.
  struct Case {
    uint8_t keys;
    // Scrolling counts a step per 120, so 480 makes four, but a smaller turn such as 30 still
    // makes one.
    int delta;
    bool horizontal;
    int steps;
  } cases[] = {{E::kShiftKey, 480, true, 4}, {E::kCommandKey, 30, false, 1}, {E::kShiftKey, -120, true, -1}};
  // The cases run one after the other on the same editor, so the bar positions are read afresh in
  // each round.
  for (const Case& c : cases) {
    MZoomer& bar = c.horizontal ? *m_Editor->m_ZoomerX : *m_Editor->m_ZoomerY;
    MZoomer& other = c.horizontal ? *m_Editor->m_ZoomerY : *m_Editor->m_ZoomerX;
    const int position = bar.m_ScrollBar->GetPosition(), otherPosition = other.m_ScrollBar->GetPosition();
    const int step = bar.m_ScrollBar->GetStep();
    EXPECT_EQ(Send(E::kWheel, At(0.5, 0.5), c.keys, c.delta), 1);
    // The bar's start is pushed back into it after the editor followed: a unit of play.
    EXPECT_NEAR(bar.m_ScrollBar->GetPosition(), position - c.steps * step, 2) << c.delta;
    EXPECT_EQ(other.m_ScrollBar->GetPosition(), otherPosition);
    // The X bar's start is the window's minimum, but the Y bar's start is measured from the top
    // and so gives the maximum.
    if (c.horizontal) EXPECT_DOUBLE_EQ(m_Editor->GetZoomMinX(), bar.GetStart()) << "the window follows the bar";
    else EXPECT_DOUBLE_EQ(m_Editor->GetZoomMaxY(), 1 - bar.GetStart());
  }

  // With Alt the wheel is not the editor's.
  const double minX = m_Editor->GetZoomMinX();
  // The result is left unchecked here; what matters is that the window does not move.
  Send(E::kWheel, At(0.5, 0.5), E::kOptionKey, -120);
  EXPECT_DOUBLE_EQ(m_Editor->GetZoomMinX(), minX);
}

TEST_F(GraphView, ArrowKeysMoveTheScrollBarsBySixteenthsOfAPageEvenWithTheBarsHidden) {
  Zoom(0.2, 0.4, 0.3, 0.4);
  // Clearing the options hides the bars, but they still exist and hold the zoom, so the keys can
  // go on moving them.
  m_Editor->m_Options &= ~static_cast<uint32_t>(MGraphEditor::kZoomBarX | MGraphEditor::kZoomBarY);
  struct Case {
    int key;
    bool horizontal;
    // The direction is in scroll bar positions, so 1 on the Y bar moves the window downwards.
    int direction;
  } cases[] = {{29, true, 1}, {28, true, -1}, {31, false, 1}, {30, false, -1}};
  for (const Case& c : cases) {
    MScrollBar& bar = *(c.horizontal ? m_Editor->m_ZoomerX : m_Editor->m_ZoomerY)->m_ScrollBar;
    // At least one position, so that a page shorter than 16 still moves.
    const int position = bar.GetPosition(), step = std::max(bar.GetPage() / 16, 1);
    // The pointer is at (0, 0), outside the field; the keys work regardless of it.
    EXPECT_EQ(Send(E::kKeyDown, Point(0, 0), 0, 0, c.key), 1);
    EXPECT_NEAR(bar.GetPosition(), position + c.direction * step, 1) << c.key;
    EXPECT_EQ(Send(E::kKeyUp, Point(0, 0), 0, 0, c.key), 1) << "the release is swallowed";
  }
  EXPECT_NEAR(m_Editor->GetZoomMinX(), m_Editor->m_ZoomerX->GetStart(), 1e-12);
  // Each bar goes one step forth and one back, so the window ends where it began. The tolerance is
  // wider than in the line above because the scroll positions are whole numbers.
  EXPECT_NEAR(m_Editor->GetZoomMinX(), 0.2, 1e-6);
}

TEST_F(GraphView, ALockedBarIgnoresTheWheelInTheFieldButZoomsOverItsLabels) {
  Zoom(0.2, 0.4, 0.3, 0.4);
  m_Editor->m_ZoomerX->SetLocked(MTypeStorage<char, char>(char(1)), 0);
  // The wheel still counts as taken, because the Y axis zooms even though X is locked.
  EXPECT_EQ(Send(E::kWheel, At(0.5, 0.5), 0, 120), 1);
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetVisibleSize(), 0.4, 1e-12) << "locked inside the field";
  EXPECT_NEAR(m_Editor->m_ZoomerY->GetVisibleSize(), 0.32, 1e-9);
  // Pixel row 115 is below the field's bottom at 105. Over an axis's own labels its lock does not
  // stop the wheel.
  EXPECT_EQ(Send(E::kWheel, Point(91, 115), 0, 120), 1);  // below the field: the X labels
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetVisibleSize(), 0.32, 1e-9);
  // A second step on Y would have given 0.256.
  EXPECT_NEAR(m_Editor->m_ZoomerY->GetVisibleSize(), 0.32, 1e-9) << "only X zooms over the X labels";
}

TEST_F(GraphView, InteractiveVisibleGraphsTakeEventsFirst) {
  ProbeGraph hidden, taker;
  hidden.SetVisible(false);
  // The hidden graph would take the event if it were asked, and as it was added first it would be
  // asked before the other one.
  hidden.eventResult = 1;
  taker.eventResult = 5;
  m_Editor->AddGraph(hidden, 0);
  m_Editor->AddGraph(taker, 0);
  // The value 5 differs from the editor's own 1, so it shows that the graph's result is handed on
  // unchanged.
  EXPECT_EQ(Send(E::kWheel, At(0.5, 0.5), 0, 120), 5);
  EXPECT_EQ(hidden.events, 0);
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetVisibleSize(), 1, 1e-12) << "the graph took the wheel";
  // The right edge would be 20 - 5 = 15, left of the field's start at 41.
  m_Editor->m_ClientRect = MRectT<int>(0, 0, 20, 20);  // smaller than the spaces: no field
  m_Editor->ActualiseState();
  Send(E::kWheel, Point(5, 5), 0, 120);
  // The count stays at 1 from the earlier wheel event, although this graph is visible and takes
  // whatever it gets.
  EXPECT_EQ(taker.events, 1) << "an empty field sends nothing to the graphs";
}

// ---- Snapping ---------------------------------------------------------------------------------------

TEST_F(GraphView, SnappingGoesToTheNearerGridLineWithTheBoundsAddedOnFirstUse) {
  EXPECT_DOUBLE_EQ(m_Editor->SnapToGridX(0.37), 0.37) << "an empty list";
  // The lines are added out of order and without the bounds; the first snap that finds a filled
  // list has to sort it and add 0 and 1.
  m_Editor->AddSnapX(0.6);  // as a paint fills it, in drawing order
  m_Editor->AddSnapX(0.2);
  struct Case {
    double position, snapped;
  } cases[] = {{0.39, 0.2}, {0.41, 0.6}, {0.4, 0.6}, {0.95, 1}, {-0.1, 0}, {0.1, 0.2}, {7, 1}, {0.2, 0.2}};
  // At 0.39 the line at 0.2 is 0.19 away and the one at 0.6 is 0.21 away. A tie goes to the upper
  // line, as 0.4 and 0.1 show, and positions outside 0 to 1 end at the nearer bound.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(m_Editor->SnapToGridX(c.position), c.snapped) << c.position;
  EXPECT_DOUBLE_EQ(m_Editor->SnapToGridY(0.3), 0.3) << "the Y list is apart";

  // Empties both lists, so X later returns its position unchanged while Y snaps to its new lines.
  m_Editor->ClearSnapLists();
  m_Editor->AddSnapY(0.25);
  m_Editor->AddSnapY(0.5);
  EXPECT_DOUBLE_EQ(m_Editor->SnapToGridY(0.37), 0.25);
  // The midpoint of 0.25 and 0.5, which again goes up.
  EXPECT_DOUBLE_EQ(m_Editor->SnapToGridY(0.375), 0.5);
  EXPECT_DOUBLE_EQ(m_Editor->SnapToGridX(0.4), 0.4);
}

TEST_F(GraphView, RectanglesInTheFieldStayInsideItAndOffsetByTwentyScaledPixels) {
  struct Case {
    Point position, size;
    // Flags for each axis: a nonzero value moves the rectangle 20 pixels away from the point.
    char offsetX, offsetY;
    MRectT<int> expected;
  } cases[] = {
      {{50, 50}, {30, 10}, 0, 0, {50, 50, 79, 59}},
      {{50, 50}, {30, 10}, 1, 1, {70, 70, 99, 79}},
      {{130, 50}, {30, 10}, 0, 0, {99, 50, 128, 59}},   // would pass the right edge: left of the point
      {{130, 100}, {30, 10}, 1, 1, {79, 69, 108, 78}},  // the same with the offsets, on both axes
      {{10, 0}, {30, 10}, 0, 0, {41, 5, 70, 14}},       // outside the field: moved in
      {{500, 50}, {200, 10}, 0, 0, {41, 50, 240, 59}},  // wider than the field: from its left
  };
  // From x = 130 a width of 30 would reach 159, past 141, so the rectangle flips to 130 - 30 - 1 =
  // 99. An offset then points the other way too, giving 79. What still sticks out is moved in,
  // with the left and top edges taking precedence.
  for (const Case& c : cases)
    EXPECT_EQ(m_Editor->GetRectInField(c.position, c.size, c.offsetX, c.offsetY), c.expected)
        << c.position.x << ", " << c.position.y;
  m_Style.scale = 1.5;
  // The offset scales to 30, but the size is taken as given and stays 30 by 10.
  EXPECT_EQ(m_Editor->GetRectInField({50, 50}, {30, 10}, 1, 0), MRectT<int>(80, 50, 109, 59));
}

// ---- Zoom state ---------------------------------------------------------------------------------------

TEST_F(GraphView, ABoundStateFollowsTheBarsAndTheLocksFollowTheState) {
  MZoomState state{0.25, 0.75, 0.5, 1.0, 1, 0};
  m_Editor->SetZoomState(state);
  EXPECT_NEAR(m_Editor->m_ZoomerX->GetStart(), 0.25, 1e-12) << "the bars show the stored window";
  // The stored maximum of 1.0 is the top of the axis, where the Y bar begins, so its start is 1 -
  // 1.0 = 0.
  EXPECT_NEAR(m_Editor->m_ZoomerY->GetStart(), 0.0, 1e-12);
  EXPECT_NEAR(m_Editor->m_ZoomerY->GetVisibleSize(), 0.5, 1e-12);
  EXPECT_TRUE(m_Editor->m_ZoomerX->IsLocked());
  EXPECT_FALSE(m_Editor->m_ZoomerY->IsLocked());
  // No call follows this change, yet the bar reports the lock at once, so it reads the state
  // itself instead of a copy.
  state.LY = 1;
  EXPECT_TRUE(m_Editor->m_ZoomerY->IsLocked());

  m_Editor->m_ZoomerX->SetAll(0, 1, 0.5, 0.25, 1);  // notifies: the editor follows
  EXPECT_NEAR(state.MinX, 0.5, 1e-12);
  EXPECT_NEAR(state.MaxX, 0.75, 1e-12);
  // With this start and size the window is 1 - 0.25 - 0.5 = 0.25 to 1 - 0.25 = 0.75, and the state
  // receives it through the notification.
  m_Editor->m_ZoomerY->SetAll(0, 1, 0.25, 0.5, 1);
  EXPECT_NEAR(state.MinY, 0.25, 1e-12);
  EXPECT_NEAR(state.MaxY, 0.75, 1e-12);
}

// ---- Mapping ------------------------------------------------------------------------------------------

struct RangeGraph : MGraphWithRanges<MGraphWithRangesBase> {};

TEST(GraphMapping, RangesMapOntoTheFieldUnderTheZoomWindow) {
  MGraphEditor editor;
  // The field is set by hand. The mapping spans right minus left, 100 here, so pixels read
  // directly as percentages of it.
  editor.m_FieldLeft = 0, editor.m_FieldRight = 100, editor.m_FieldTop = 0, editor.m_FieldBottom = 100;
  RangeGraph graph;
  graph.m_MaxX = 10;
  editor.AddGraph(graph, 1);  // AddGraph maps at once
  EXPECT_EQ(graph.ValueToPixelX(5), 50);
  // A quarter of the way up the field is 100 - 25 = 75, as pixels grow downwards.
  EXPECT_EQ(graph.ValueToPixelY(0.25), 75);
  EXPECT_DOUBLE_EQ(graph.PixelToValueX(50), 5);
  EXPECT_DOUBLE_EQ(graph.PixelToValueY(75), 0.25);

  editor.m_MinX.Set(0.5);
  // Rebuilds the graph's mapping from the window as it is now. The window shows 0.5 to 1 of the
  // range, which is 5 to 10, so 7.5 falls in the middle.
  graph.Zoomed(editor);
  EXPECT_EQ(graph.ValueToPixelX(7.5), 50);
  EXPECT_DOUBLE_EQ(graph.PixelToValueX(50), 7.5);
  graph.m_Flags &= ~MGraph::kZoomX;
  graph.Zoomed(editor);
  EXPECT_EQ(graph.ValueToPixelX(7.5), 75) << "without the zoom flag the whole range spans the field";
  // The relative value is a share of the whole range and does not depend on the window.
  EXPECT_DOUBLE_EQ(graph.ValueToRelativeX(7.5), 0.75);
}

TEST(GraphMapping, DegenerateRangesWindowsAndFieldsKeepTheLastFiniteMapping) {
  MGraphEditor editor;
  editor.m_FieldLeft = 0, editor.m_FieldRight = 100, editor.m_FieldTop = 0, editor.m_FieldBottom = 100;
  RangeGraph graph;
  graph.m_MaxX = 10;
  editor.AddGraph(graph, 0);
  // Taken while everything is usable; these are the scales that have to survive the cases below.
  const double scaleX = graph.GetScaleX(), scaleY = graph.GetScaleY();

  struct Case {
    // Names the case in the messages, since the loop runs them all through the same lines.
    const char* what;
    double maxX, zoomMaxX;
    int fieldRight, fieldBottom;
  } cases[] = {
      {"zero-width range", 0, 1, 100, 100},
      {"zero-size window", 10, 0, 100, 100},
      {"one-pixel field", 10, 1, 0, 0},
      {"infinite range", std::numeric_limits<double>::infinity(), 1, 100, 100},
  };
  for (const Case& c : cases) {
    graph.m_MaxX = c.maxX;
    editor.m_MaxX.Set(c.zoomMaxX);
    editor.m_FieldRight = c.fieldRight;
    editor.m_FieldBottom = c.fieldBottom;
    // The zero-size window case closes both axes; in the others Y keeps its whole window.
    editor.m_MaxY.Set(c.zoomMaxX == 0 ? 0 : 1);
    graph.Zoomed(editor);
    // Every case spoils X in some way, so the X scale must be the old one each time. Y is spoilt
    // only by the empty window and the one-pixel field, which is why its check below has a
    // condition.
    EXPECT_DOUBLE_EQ(graph.GetScaleX(), scaleX) << c.what;
    EXPECT_TRUE(std::isfinite(graph.ValueToPixelXD(5))) << c.what;
    EXPECT_TRUE(std::isfinite(graph.PixelToValueX(5))) << c.what;
    if (c.fieldBottom == 0 || c.zoomMaxX == 0) {
      EXPECT_DOUBLE_EQ(graph.GetScaleY(), scaleY) << c.what;
    }
    // The editor's own conversions use the same field and window, so they must not divide by zero
    // either.
    EXPECT_TRUE(std::isfinite(editor.PixelToWindowX(5))) << c.what;
    EXPECT_TRUE(std::isfinite(editor.PixelToWindowY(5))) << c.what;
  }
  // A graph that never had a usable mapping maps everything to its origin.
  RangeGraph flat;
  // Its range is empty from the start, so there is no earlier mapping to fall back on.
  flat.m_MaxX = 0;
  editor.AddGraph(flat, 0);
  EXPECT_EQ(flat.ValueToPixelX(3), editor.m_FieldLeft);
  // Pixels are made from finite numbers only.
  EXPECT_EQ(RangeGraph::ToPixel(std::numeric_limits<double>::infinity(), 3), 2147483647);
  // Values beyond the range of int stop at its ends, and not-a-number gives the second argument.
  // The smallest int is written as a difference because 2147483648 does not fit an int before it
  // is negated.
  EXPECT_EQ(RangeGraph::ToPixel(-1e300, 3), -2147483647 - 1);
  EXPECT_EQ(RangeGraph::ToPixel(std::nan(""), 3), 3);
}

// ---- Colours ------------------------------------------------------------------------------------------

struct StyleColourDrawer : MDrawer {
  MColor GetColor(MStdColor::Enum index) override {
    asked = index;
    return colour;
  }
  MColor colour;
  // Holds the last index asked for, starting from a value the test does not expect.
  int asked = -2;
};

TEST(GraphColours, GraphColourTakesTheStyleAlphaAndNeverVanishes) {
  MGraphEditor editor;
  struct Case {
    // A custom colour with alpha above 0 replaces the style's colour but is multiplied by the
    // style's alpha: 255 * 128 / 255 = 128. With alpha 0 it counts as not set, and the style's
    // colour is used.
    MColor custom, style;
    // Scales the resulting alpha, 200 * 0.9 = 180, which is then held between 1 and 255. That is
    // why a style alpha of 0 or a negative factor still leaves 1.
    float factor;
    MColor expected;
  } cases[] = {
      {MColor(10, 20, 30, 100), MColor(1, 2, 3, 255), 1.0f, MColor(10, 20, 30, 100)},
      {MColor(0, 0, 255, 255), MColor(1, 2, 3, 128), 1.0f, MColor(0, 0, 255, 128)},
      {MColor(9, 9, 9, 0), MColor(1, 2, 3, 200), 0.9f, MColor(1, 2, 3, 180)},
      {MColor(9, 9, 9, 0), MColor(1, 2, 3, 0), 1.0f, MColor(1, 2, 3, 1)},
      {MColor(9, 9, 9, 0), MColor(1, 2, 3, 200), 4.0f, MColor(1, 2, 3, 255)},
      {MColor(9, 9, 9, 0), MColor(1, 2, 3, 200), -1.0f, MColor(1, 2, 3, 1)},
  };
  for (const Case& c : cases) {
    MGraph graph;
    graph.m_ColorIndex = MStdColor::Green;
    graph.m_Color = c.custom;
    graph.m_Alpha = c.factor;
    StyleColourDrawer drawer;
    drawer.colour = c.style;
    EXPECT_EQ(graph.GetColorValue(editor, drawer), c.expected) << int(c.custom.a) << " over " << int(c.style.a);
    // The style is asked even when a custom colour is set, because its alpha is needed in both
    // cases.
    EXPECT_EQ(drawer.asked, MStdColor::Green);
  }
}

TEST(GraphColours, NineStopsInterpolateAndTheAlphaScalesTruncate) {
  static const MColor kRainbow[9] = {{80, 0, 0, 255},     {255, 0, 0, 255},    {255, 118, 0, 255},
                                     {255, 230, 0, 255},  {23, 184, 47, 255},  {2, 220, 248, 255},
                                     {29, 2, 152, 255},   {143, 47, 230, 255}, {180, 10, 238, 255}};
  MGraphColorsValueToColorT<9> stops;
  for (int i = 0; i < 9; ++i) stops.m_Colors[i] = kRainbow[i];
  stops.m_ColorBase = MColor(1, 1, 1, 200);
  // The position is multiplied by nine: 2.25 lies a quarter of the way from stop 2 to stop 3. Each
  // weighted part is cut to a whole number before adding, so green is 88 + 57 = 145, and red and
  // alpha come to 191 + 63 = 254 instead of 255.
  EXPECT_EQ(stops.GetColor(0.25f), MColor(254, 145, 0, 254));
  EXPECT_EQ(stops.GetColor(0.95f), kRainbow[8]);
  // From 8/9 on there is no next stop to blend with, so the last one is returned: 0.89 * 9 is
  // 8.01.
  EXPECT_EQ(stops.GetColor(0.89f), kRainbow[8]);
  stops.SetAlpha(0.5f);
  // Half of 255 is 127.5, which is cut to 127.
  EXPECT_EQ(stops.GetColor(0).a, 127);
  EXPECT_EQ(stops.GetColorBase(0).a, 200) << "the base colour keeps its alpha";

  MGraphColorsConstant constant(MColor(1, 2, 3, 255), MColor(4, 5, 6, 100));
  constant.SetAlpha(0.5f);
  EXPECT_EQ(constant.GetColor(0).a, 127);
  // Unlike the nine stops, the constant set scales the base colour's alpha along with the main
  // one.
  EXPECT_EQ(constant.GetColorBase(0).a, 50);
  MGraphColorsConstant doubled(MColor(1, 2, 3, 200), MColor(4, 5, 6, 100));
  doubled.SetAlpha(2);
  // 200 * 2 would be 400 and is held at 255, while the base's 100 fits when doubled.
  EXPECT_EQ(doubled.GetColor(0).a, 255);
  EXPECT_EQ(doubled.GetColorBase(0).a, 200);
}

// ---- Lifetime, overlays, help, state --------------------------------------------------------------------

TEST_F(GraphView, GraphsLeaveInEitherOrderAndOverlayGraphsGetTheirOwnPainter) {
  {
    ProbeGraph first, third;
    // On the heap, so that it can be deleted while the graphs before and after it in the list live
    // on.
    auto* second = new ProbeGraph;
    m_Editor->AddGraph(first, 0);
    m_Editor->AddGraph(*second, 0);
    m_Editor->AddGraph(third, 0);
    delete second;
    ASSERT_EQ(m_Editor->GetGraphCount(), 2);
    EXPECT_EQ(m_Editor->GetGraph(0), &first);
    EXPECT_EQ(m_Editor->GetGraph(1), &third);
    // The graphs can also be taken out by hand while they are alive; their destructors then find
    // themselves already detached.
    m_Editor->RemoveGraph(first);
    m_Editor->RemoveGraph(third);
  }

  // The switch is shared by the whole program, so its value is kept and put back for the tests
  // that follow.
  const int previousGPU = MWindows::EnableGPU;
  MWindows::EnableGPU = 0;
  const int children = m_Editor->GetChildCount();
  {
    ProbeGraph overlay, plain;
    // Set before AddGraph, which is where the painter is made for graphs carrying this flag.
    overlay.m_Flags |= MGraph::kOverlay;
    m_Editor->AddGraph(overlay, 0);
    m_Editor->AddGraph(plain, 0);
    ASSERT_NE(overlay.m_OverlayPainter, nullptr);
    EXPECT_EQ(plain.m_OverlayPainter, nullptr);
    EXPECT_EQ(overlay.m_OverlayPainter->GetParent(), m_Editor);
    EXPECT_EQ(overlay.m_OverlayPainter->m_ControlType, MControlType::NoBackground);
    // The painter gets its place and size here, from the overlay area. That rectangle includes its
    // last pixels, hence the + 1 in the expected size.
    m_Editor->ActualiseState();
    const MRectT<int>& area = m_Editor->m_OverlayRect;
    EXPECT_EQ(overlay.m_OverlayPainter->m_Position, Point(area.left, area.top));
    EXPECT_EQ(overlay.m_OverlayPainter->m_Size, Point(area.right - area.left + 1, area.bottom - area.top + 1));
    EXPECT_EQ(m_Editor->GetChildCount(), children + 1);
  }  // the overlay graph goes first: its painter goes with it
  EXPECT_EQ(m_Editor->GetChildCount(), children);
  MWindows::EnableGPU = previousGPU;

  // Declared before the editor's block, so this time the editor goes first and has to clear the
  // graph's links.
  ProbeGraph survivor;
  {
    MGraphEditor editor;
    editor.AddGraph(survivor, 0);
  }
  EXPECT_EQ(survivor.GetEditor(), nullptr);
  EXPECT_EQ(survivor.m_OverlayPainter, nullptr);
}

// A graph that paints one rectangle at the field's top-left in editor coordinates.
struct CornerGraph : ProbeGraph {
  void Paint(MGraphEditor& editor, MDrawer& drawer) override {
    // The graph draws at (41, 5) as if it were on the editor itself. The far edges are inclusive,
    // so this is a square of 2 by 2 pixels.
    drawer.FillRectangle(MRectT<int>(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldLeft + 1, editor.m_FieldTop + 1),
                         MColor(1, 2, 3, 255), MColorOp::AlphaBlend);
  }
};
struct FillRecorder : MDrawer {
  // Keeps just the rectangles as they reach the surface, after the painter's shift.
  void FillRectangle(MRectT<int> rect, MColor, MColorOp::Enum) override { fills.push_back(rect); }
  std::vector<MRectT<int>> fills;
};

TEST_F(GraphView, AnOverlayPainterPaintsItsGraphInTheEditorsCoordinates) {
  const int previousGPU = MWindows::EnableGPU;
  MWindows::EnableGPU = 0;
  CornerGraph graph;
  graph.m_Flags |= MGraph::kOverlay;
  m_Editor->AddGraph(graph, 0);
  m_Editor->ActualiseState();
  FillRecorder surface;
  // The painter has its own origin at the overlay area's corner, (39, 0), so it must shift the
  // drawing by that much: 41 - 39 = 2 across and 5 - 0 = 5 down.
  graph.m_OverlayPainter->Paint(surface);
  ASSERT_EQ(surface.fills.size(), 1u);
  // The overlay area starts 2 pixels left of the field and at the client's top.
  EXPECT_EQ(surface.fills[0], MRectT<int>(2, 5, 3, 6));
  // Taken out by hand so that the painter is gone before the switch is put back; the graph's
  // destructor would run only after that.
  m_Editor->RemoveGraph(graph);
  MWindows::EnableGPU = previousGPU;
}

TEST_F(GraphView, HelpNamesTheEditorItsZoomTextsAndEachVisibleGraph) {
  ProbeGraph shown, hidden;
  shown.help = "Curve";
  hidden.help = "Hidden";
  hidden.SetVisible(false);
  m_Editor->AddGraph(shown, 0);
  m_Editor->AddGraph(hidden, 0);
  struct Case {
    uint32_t bars;
    // The editor's own hints, which depend on the bars shown. The graph's hint is not among them,
    // as the case without bars gives 0.
    int items;
  } cases[] = {{MGraphEditor::kZoomBarX | MGraphEditor::kZoomBarY, 4}, {MGraphEditor::kZoomBarX, 1}, {0, 0}};
  for (const Case& c : cases) {
    // Clears both bar bits before setting those of the case, so that nothing is left from the
    // round before.
    m_Editor->m_Options = (m_Editor->m_Options & ~static_cast<uint32_t>(MGraphEditor::kZoomBarX | MGraphEditor::kZoomBarY)) | c.bars;
    MXmlItem help(Text("help"));
    m_Editor->GetHelpInfo(help);
    EXPECT_EQ(Utf8(help.GetAttribute(MControl::HelpInfoControlName, Text())), "Graph editor");
    EXPECT_EQ(Utf8(help.GetAttribute(MControl::HelpInfoControlAttribute, Text())),
              "Graph editor will show and edit one or more graphs.");
    EXPECT_EQ(help.GetSubItemCountRecursive(MControl::HelpInfoControlItemElement), c.items) << c.bars;
    const std::string info = Utf8(help.GetAttribute(MControl::HelpInfoInstanceAttribute, Text()));
    // The graph's help is folded into one text: its name as a heading, its description, then its
    // hint as a list entry.
    EXPECT_NE(info.find("<header1>Curve</header1>Drags.<li>Click</li>"), std::string::npos) << info;
    EXPECT_EQ(info.find("Hidden"), std::string::npos);
  }
}

TEST_F(GraphView, StateKeepsEachGraphUnderItsIndexAndLoadingSkipsMissingOnes) {
  ProbeGraph first, second;
  m_Editor->AddGraph(first, 0);
  m_Editor->AddGraph(second, 0);
  MXmlItem state(Text("state"));
  // Each graph writes into a sub-item of its own, named by its place in the list, so a later load
  // depends on the graphs being added in the same order.
  EXPECT_TRUE(m_Editor->SaveState(state));
  ASSERT_NE(state.GetExistingSubItem(Text("graph0")), nullptr);
  ASSERT_NE(state.GetExistingSubItem(Text("graph1")), nullptr);
  EXPECT_EQ(first.saved, 1);

  // Leaves a state with fewer graphs than the editor has.
  state.DeleteSubItems(Text("graph1"));
  Zoom(0.2, 0.4, 0.3, 0.4);
  m_Editor->m_MinX.Set(0);  // the window is taken from the bars after loading
  // Read just before loading, since the zoom above has already notified the graph.
  const int zoomed = second.zoomed;
  m_Editor->LoadState(state);
  EXPECT_EQ(first.loaded, 1);
  EXPECT_EQ(second.loaded, 0);
  // A graph without a stored part is not loaded, but it is still told about the window, which is
  // taken over for the whole editor.
  EXPECT_GT(second.zoomed, zoomed);
  EXPECT_NEAR(m_Editor->GetZoomMinX(), m_Editor->m_ZoomerX->GetStart(), 1e-12);
}

}  // namespace
