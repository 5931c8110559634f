// The envelope graph: double clicks, presses and drags, drawing and sweeping, fine drags,
// the wheel, keys and change announcements, painting, unit overrides, the lock discipline
// and the guards against zero divisors and foreign contacts. The processing side's compiles
// beside the graph's edits are in EnvelopeGraphRaceTest.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MEnvelopeGraphMenu.h"
#include "editors/MGraphColors.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MXmlItem.h"
#include "kernel/StringTestSupport.h"
#include "gui/ModalDriver.h"
#include "platform/runloop/RunLoop.h"
#include "styles/MPlainStyle.h"

namespace {

using Text = MStringT<60>;
using Point = MVector2DT<int>;
using Rect = MRectT<int>;
using E = MSystemEventParams;
using Item = MEnvelopeItem;

// Counts entries and remembers the mode of every outermost one.
struct RecordingLock : MSynchronizer {
  bool Enter(bool, int mode, bool) override {
    if (depth++ == 0) outer.push_back(mode);
    return true;
  }
  void Exit(int) override { --depth; }
  int depth = 0;
  std::vector<int> outer;
};

// An editor that notes whether a repaint was asked for while the lock was held.
struct CheckedEditor : MGraphEditor {
  CheckedEditor(MControl& parent, const Text& name) : MGraphEditor(parent, name) {}
  using MGraphEditor::Invalidate;
  void Invalidate() override {
    ++repaints;
    if (lock && lock->depth != 0) ++repaintsUnderLock;
    MGraphEditor::Invalidate();
  }
  RecordingLock* lock = nullptr;
  int repaints = 0, repaintsUnderLock = 0;
};

// Collects the item events of an envelope and checks they come outside its lock.
struct Announcements : MEventTarget {
  void On(MOnItemParams<int>& params) {
    items.push_back(params.m_Item);
    if (lock && lock->depth != 0) ++underLock;
  }
  std::vector<int> items;
  RecordingLock* lock = nullptr;
  int underLock = 0;
};

// The field is the whole client area, 0 .. 400 by 0 .. 200 pixels, over the default ranges
// 0 .. 1: value x sits at pixel 400 x, value y at pixel 200 - 200 y.
class EnvelopeGraph : public ::testing::Test {
 protected:
  EnvelopeGraph() {
    m_Window.m_Style = &m_Style;
    m_Editor = new CheckedEditor(m_Window, Text("Graph"));  // owned by the window
    m_Editor->m_ClientRect = Rect(0, 0, 400, 200);
    m_Editor->MakePlain();
    m_Editor->AddGraph(m_Graph, 1);
    m_Graph.GetEnvelope().OnPointsChange.Add(&m_Events, &Announcements::On);
  }
  ~EnvelopeGraph() override { m_Editor->RemoveGraph(m_Graph); }

  MEnvelope& Env() { return m_Graph.GetEnvelope(); }
  Item& Add(double x, double y, uint8_t flags = Item::DefaultFlags, int type = MEnvelopeItemType::Mode2, double c = 0) {
    auto* point = new Item(x, y, c);
    point->Flags = flags;
    point->Type = type;
    Env().Add(point);
    Touch();
    return *point;
  }
  // What an owner does after changing points: the graph's compiled curve follows.
  void Touch() { Env().AdvanceChangeStamp(); }
  static int Px(double x) { return static_cast<int>(std::lround(400 * x)); }
  static int Py(double y) { return static_cast<int>(std::lround(200 - 200 * y)); }
  int Send(int kind, Point at, uint8_t keys = 0, int wheel = 0, int keyCode = 0, int contact = 0) {
    E event;
    event.m_Kind = kind;
    event.m_X = at.x;
    event.m_Y = at.y;
    event.m_KeyState = keys;
    event.m_WheelDelta = wheel;
    event.m_KeyCode = keyCode;
    event.m_Contact = contact;
    return m_Graph.Event(*m_Editor, event);
  }
  std::vector<int> PixelXs() {
    std::vector<int> out;
    for (int i = 0; i < Env().GetCount(); ++i) out.push_back(Px(Env().Point(i).x));
    return out;
  }
  // Snap lines every tenth of both axes.
  void Grid() {
    m_Editor->ClearSnapLists();
    for (int i = 1; i < 10; ++i) m_Editor->AddSnapX(i / 10.0), m_Editor->AddSnapY(i / 10.0);
  }

  MPlainStyle m_Style;
  MControl m_Window{nullptr, Text("Window")};
  CheckedEditor* m_Editor = nullptr;
  MEnvelopeGraph m_Graph;
  Announcements m_Events;
};

// ---- Construction, ranges, announcements ------------------------------------------------------------

TEST_F(EnvelopeGraph, OwnsAnEnvelopeUntilGivenOneAndTakesItsRanges) {
  EXPECT_EQ(m_Graph.m_GraphFlags, 0x3f);
  EXPECT_EQ(m_Graph.m_Flags, 0x73);
  EXPECT_EQ(m_Graph.m_Contacts[15].Mode, 1);
  MEnvelope outside;
  outside.MinX = -2, outside.MaxX = 6, outside.MinY = 10, outside.MaxY = 20;
  m_Graph.SetEnvelope(outside, 0);
  EXPECT_EQ(m_Graph.m_GraphFlags, 0x3e);
  double x0, x1, y0, y1;
  m_Graph.GetRange(x0, x1, y0, y1);
  EXPECT_EQ(std::vector<double>({x0, x1, y0, y1}), std::vector<double>({-2, 6, 10, 20}));
  EXPECT_EQ(m_Graph.GetPresetEnvelope(), &outside);
  EXPECT_EQ(m_Graph.GetPresetEnvelopeLock(), nullptr);
  m_Graph.CreateEnvelope();
  EXPECT_EQ(m_Graph.m_GraphFlags, 0x3f);
  EXPECT_NE(&m_Graph.GetEnvelope(), &outside);
}

TEST_F(EnvelopeGraph, AnnouncingStepsTheCounterAndMinusFiveStepsToZero) {
  struct Case {
    int32_t before, after;
  } cases[] = {{-5, 0}, {-2, 0}, {-1, 0}, {41, 42}, {2147483647, -2147483647 - 1}};
  for (const Case& c : cases) {
    Env().ChangeStamp = c.before;
    m_Graph.ExecuteOnChangeEvents(3);
    EXPECT_EQ(Env().ChangeStamp, c.after) << c.before;
  }
  m_Graph.PresetEnvelopeLoaded();
  EXPECT_EQ(m_Events.items, std::vector<int>({3, 3, 3, 3, 3, -1}));
}

// ---- Double clicks ---------------------------------------------------------------------------------

TEST_F(EnvelopeGraph, DoubleClickOnTheCurveInsertsAPointExactlyOnIt) {
  Add(0, 0.2, Item::DefaultFlags, MEnvelopeItemType::Mode2, 0.6);
  Add(1, 0.7);
  const double x = m_Graph.PosToX(*m_Editor, 100, false);
  const double onCurve = MEnvelope(Env()).Get(x);
  ASSERT_EQ(Send(E::kLeftDoubleClick, Point(100, Py(onCurve))), 1);
  ASSERT_EQ(Env().GetCount(), 3);
  EXPECT_DOUBLE_EQ(Env().Point(1).x, 0.25);
  EXPECT_DOUBLE_EQ(Env().Point(1).y, onCurve);
  EXPECT_EQ(Env().Point(1).Type, MEnvelopeItemType::Mode2);  // the settings of the point before
  EXPECT_EQ(m_Events.items, std::vector<int>({1}));

  // With Y snapping the pointer's snapped value wins over the curve.
  Env().SnapToGridY = 1;
  Grid();
  const double x2 = m_Graph.PosToX(*m_Editor, 300, false);
  const int py = Py(MEnvelope(Env()).Get(x2)) - 1;
  ASSERT_EQ(Send(E::kLeftDoubleClick, Point(300, py)), 1);
  ASSERT_EQ(Env().GetCount(), 4);
  EXPECT_DOUBLE_EQ(Env().Point(2).x, 0.75);
  EXPECT_NEAR(Env().Point(2).y, std::round(m_Graph.PosToY(*m_Editor, py, false) * 10) / 10, 1e-12);
}

TEST_F(EnvelopeGraph, DoubleClickOnAPointDeletesItUnlessRefusedThenFallsThrough) {
  struct Case {
    const char* name;
    uint8_t flags;
    int minimum;
    int count;            // points afterwards
    double smoothing;     // the middle point's left width afterwards
    std::vector<int> events;
  } cases[] = {
      {"free", Item::DefaultFlags, 0, 2, -1, {-1}},
      {"at the minimum", Item::DefaultFlags, 3, 3, 0, {1}},
      {"fixed in x", Item::DefaultFlags | Item::FixedX, 0, 3, 0, {1}},
      {"fixed in y", Item::DefaultFlags | Item::FixedY, 0, 3, 0, {1}},
      // A locked point's controller is not grabbed either: a point is inserted.
      {"locked", Item::DefaultFlags | Item::Locked, 0, 4, 0.3, {2}},
  };
  for (const Case& c : cases) {
    Env().Clear();
    m_Events.items.clear();
    m_Graph.m_MinimumPointCount = c.minimum;
    Add(0, 0);
    Item& middle = Add(0.5, 0.5, c.flags);
    middle.SmoothX1 = middle.SmoothX2 = 0.3;
    Add(1, 0);
    Touch();
    ASSERT_EQ(Send(E::kLeftDoubleClick, Point(Px(0.5), Py(0.5))), 1) << c.name;
    EXPECT_EQ(Env().GetCount(), c.count) << c.name;
    if (c.smoothing >= 0) {
      EXPECT_DOUBLE_EQ(middle.SmoothX1, c.smoothing) << c.name;
    }
    EXPECT_EQ(m_Events.items, c.events) << c.name;
  }
}

TEST_F(EnvelopeGraph, DoubleClickOnAHandleZeroesTheCurvatureAndOnAControllerTheWidths) {
  Item& a = Add(0, 0, Item::DefaultFlags, MEnvelopeItemType::Free1, 0.5);
  a.cx = 0.5;
  Item& b = Add(1, 1, Item::DefaultFlags & ~Item::LockSides);
  b.SmoothX1 = 0.4, b.SmoothX2 = 0.6;
  Touch();
  // The handle at ((cx + 1) q + (1 - cx) p) / 2 on both axes: (0.75, 0.75).
  ASSERT_EQ(Send(E::kLeftDoubleClick, Point(Px(0.75), Py(0.75))), 1);
  EXPECT_EQ(a.cx, 0);
  EXPECT_EQ(a.c, 0);
  // The last point's controller reaches left to its smoothing handle.
  ASSERT_EQ(Send(E::kLeftDoubleClick, Point(Px(0.9), Py(1))), 1);
  EXPECT_EQ(b.SmoothX1, 0);
  EXPECT_EQ(b.SmoothX2, 0);
  EXPECT_EQ(Env().GetCount(), 2);
  EXPECT_EQ(m_Events.items, std::vector<int>({0, 1}));
}

// ---- Presses, drags, rubber band --------------------------------------------------------------------

TEST_F(EnvelopeGraph, APressGrabsPointThenHandleThenControllerThenLine) {
  // A straight "Free 1" segment (handle between the points) and a point whose controller
  // reaches 8 pixels to each side.
  Item& a = Add(0, 0.5, Item::DefaultFlags, MEnvelopeItemType::Free1);
  Add(0.5, 0.5);
  Add(1, 0.5);
  a.cx = -0.9, a.c = -0.9;  // the handle 10 pixels right of point 0
  Touch();
  struct Case {
    int x;
    int mode, index;
  } cases[] = {
      {Px(0), 1, 0},             // point 0, though its handle and controller are there too
      {10, 3, 0},                // the handle, inside point 0's controller
      {Px(0.5) + 7, 6, 1},       // point 1's controller, on the line
      {Px(0.875), 4, 1},         // the line (its handle sits in the middle)
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Send(E::kButtonPress, Point(c.x, Py(0.5))), 1) << c.x;
    EXPECT_EQ(m_Graph.m_Contacts[0].Mode, c.mode) << c.x;
    EXPECT_EQ(m_Graph.m_Contacts[0].Index, c.index) << c.x;
    Send(E::kButtonRelease, Point(c.x, Py(0.5)));
    EXPECT_EQ(m_Graph.m_Contacts[0].Index, -1);
  }
  // Outside the client area nothing is handled.
  EXPECT_EQ(Send(E::kButtonPress, Point(500, 50)), 0);
}

TEST_F(EnvelopeGraph, ASelectedPointAmongSeveralDragsTheSelection) {
  Add(0, 0.5, Item::DefaultFlags | Item::Selected);
  Add(0.25, 0.5, Item::DefaultFlags | Item::Selected);
  Add(0.5, 0.5);
  ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.25), Py(0.5))), 1);
  EXPECT_EQ(m_Graph.m_Contacts[0].Mode, 2);
  Send(E::kPointerMove, Point(Px(0.25) + 20, Py(0.5) - 40), E::kLeftButton);
  EXPECT_NEAR(Env().Point(0).x, 0.05, 1e-12);
  EXPECT_NEAR(Env().Point(0).y, 0.7, 1e-12);
  EXPECT_NEAR(Env().Point(1).x, 0.3, 1e-12);
  EXPECT_NEAR(Env().Point(1).y, 0.7, 1e-12);
  EXPECT_DOUBLE_EQ(Env().Point(2).y, 0.5);
  Send(E::kButtonRelease, Point(0, 0));
  // A press on an unselected point selects nothing and drags it alone.
  ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.5), Py(0.5))), 1);
  EXPECT_EQ(m_Graph.m_Contacts[0].Mode, 1);
  EXPECT_EQ(Env().GetSelectedCount(), 0);
}

TEST_F(EnvelopeGraph, ARubberBandSelectsItsPointsEdgesIncludedReplacingOrAddingWithShift) {
  Add(0.1, 0.1);
  Add(0.25, 0.25);
  Add(0.5, 0.5);
  Add(0.75, 0.9);
  struct Case {
    uint8_t keys;
    std::vector<bool> selected;
  } cases[] = {{0, {false, true, true, false}}, {E::kShiftKey, {false, true, true, true}}};
  for (const Case& c : cases) {
    Env().Point(3).Flags |= Item::Selected;
    // From (0.25, 0.5) to (0.5, 0.25): points 1 and 2 lie on the edges.
    ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.25), Py(0.5)), c.keys), 1);
    EXPECT_EQ(m_Graph.m_Contacts[0].Mode, 0);
    EXPECT_EQ(Env().Point(3).HasAny(Item::Selected), c.keys != 0);
    Send(E::kPointerMove, Point(Px(0.5), Py(0.25)), E::kLeftButton | c.keys);
    ASSERT_EQ(Send(E::kButtonRelease, Point(Px(0.5), Py(0.25)), c.keys), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Env().Point(i).HasAny(Item::Selected), c.selected[i]) << int(c.keys) << " " << i;
  }
}

// ---- Drawing and sweeping -------------------------------------------------------------------------

TEST_F(EnvelopeGraph, CtrlDragReplacesThePointsByOneThinnedTrail) {
  for (const double x : {0.0, 0.25, 0.375, 0.5, 1.0}) Add(x, 0.2);
  ASSERT_EQ(Send(E::kButtonPress, Point(90, Py(0.8)), E::kCommandKey), 1);
  for (const int x : {110, 130, 150, 170}) Send(E::kPointerMove, Point(x, Py(0.8)), E::kLeftButton | E::kCommandKey);
  // 100 and 150 went; of the straight trail only its ends stay.
  EXPECT_EQ(PixelXs(), std::vector<int>({0, 90, 170, 200, 400}));
  EXPECT_DOUBLE_EQ(Env().Point(1).y, 0.8);
  EXPECT_DOUBLE_EQ(Env().Point(2).y, 0.8);
  EXPECT_EQ(m_Graph.m_Contacts[0].Index, -1);
  // The middle button draws the same way.
  ASSERT_EQ(Send(E::kMiddleButtonDown, Point(300, Py(0.5))), 1);
  EXPECT_EQ(PixelXs(), std::vector<int>({0, 90, 170, 200, 300, 400}));
}

TEST_F(EnvelopeGraph, WithXSnappingDrawingMovesTheSweptPointsOnlyVertically) {
  Grid();
  Env().SnapToGridX = 1;
  Add(0, 0.2);
  Item& kept = Add(0.25, 0.2);
  Add(1, 0.2);
  ASSERT_EQ(Send(E::kButtonPress, Point(100, Py(0.6)), E::kCommandKey), 1);
  EXPECT_EQ(PixelXs(), std::vector<int>({0, 100, 400}));
  EXPECT_EQ(&Env().Point(1), &kept);
  EXPECT_DOUBLE_EQ(Env().Point(1).x, 0.25);
  EXPECT_NEAR(Env().Point(1).y, 0.6, 1e-12);
}

TEST_F(EnvelopeGraph, RightCtrlDragDeletesSweptPointsButFixedAndLockedOnes) {
  Add(0, 0.2);
  Add(0.25, 0.2);
  Add(0.375, 0.2, Item::DefaultFlags | Item::FixedX);
  Add(0.5, 0.2, Item::DefaultFlags | Item::Locked);
  Add(0.51, 0.2);
  Add(1, 0.2);
  ASSERT_EQ(Send(E::kRightButtonDown, Point(90, 50), E::kCommandKey), 1);
  EXPECT_EQ(Send(E::kPointerMove, Point(210, 50), E::kRightButton | E::kCommandKey), 1);
  EXPECT_EQ(PixelXs(), std::vector<int>({0, 150, 200, 400}));
  // Without Ctrl a right press is not the graph's.
  EXPECT_EQ(Send(E::kRightButtonDown, Point(90, 50)), 0);
}

// ---- Fine drags ------------------------------------------------------------------------------------

// With a native window the pointer is held in place during a fine drag.
class EnvelopeGraphWarp : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
  }
  void TearDown() override {
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
};

TEST_F(EnvelopeGraphWarp, AFineDragStopsAtMaxXAndPutsThePointerBack) {
  MPlainStyle style;
  MControl window(nullptr, Text("Window"));
  window.m_Style = &style;
  window.m_Size = Point(500, 300);
  window.SetControlFlag(MControlFlag::kFitFixedDimensions, false);
  window.CreateSystemWindow(Text("Caption"), 0, {0, 0}, window.m_Size, nullptr, 0);
  auto* editor = new MGraphEditor(window, Text("Graph"));
  editor->m_ClientRect = Rect(0, 0, 400, 200);
  editor->MakePlain();
  MEnvelopeGraph graph;
  editor->AddGraph(graph, 1);
  graph.GetEnvelope().Add(new Item(0, 0.5, 0));
  Item& near = *graph.GetEnvelope().Add(new Item(0.999, 0.5, 0));
  appkit::HeadlessWindowServer& server = m_System.GetServer();
  server.SetPointer({0, 0});
  const Point origin = Point(0, 0) - window.GetLocalCursorPos();
  const Point press(400, 100);
  for (const uint8_t modifier : {E::kShiftKey, E::kCommandKey}) {
    near.x = 0.999;
    MSystemEventParams event;
    event.m_X = press.x, event.m_Y = press.y;
    ASSERT_EQ(graph.Event(*editor, event), 1);
    ASSERT_EQ(graph.m_Contacts[0].Mode, 1);
    const size_t warps = server.GetWarps().size();
    for (const int x : {460, 480}) {
      server.SetPointer({double(origin.x + x), double(origin.y + press.y)});
      event.m_Kind = E::kPointerMove, event.m_X = x, event.m_KeyState = E::kLeftButton | modifier;
      ASSERT_EQ(graph.Event(*editor, event), 1);
      EXPECT_EQ(graph.GetCursor(*editor, Point(x, press.y), nullptr), MStdCursor::Hollow);
    }
    // 60 pixels of 0.0001 each would pass 1; the point stops there. The window system pins
    // the pointer where the first fine step finds it and puts it back there on the next.
    EXPECT_DOUBLE_EQ(near.x, 1.0) << int(modifier);
    EXPECT_DOUBLE_EQ(near.y, 0.5);
    EXPECT_EQ(graph.m_Contacts[0].Position, Point(460, press.y));
    EXPECT_EQ(server.GetWarps().size(), warps + 1);
    event.m_Kind = E::kButtonRelease;
    graph.Event(*editor, event);
    EXPECT_EQ(graph.GetCursor(*editor, Point(200, 10), nullptr), MStdCursor::Arrow);
  }
  editor->RemoveGraph(graph);
  m_System.SetMouseCapture(window, 0);
  window.DestroySystemWindow();
}

// ---- Wheel and keys -------------------------------------------------------------------------------

TEST_F(EnvelopeGraph, AWheelNotchWidensTheControllerWithinZeroToOne) {
  struct Case {
    int wheel;
    uint8_t flags, keys;
    double left, right;  // before
    double newLeft, newRight;
    int handled;
  } cases[] = {
      {120, Item::DefaultFlags, 0, 0.2, 0.2, 0.25, 0.25, 1},
      {30, Item::DefaultFlags & ~Item::LockSides, 0, 0.2, 0.5, 0.25, 0.55, 1},  // under a notch: one step
      {240, Item::DefaultFlags, 0, 0.95, 0.95, 1, 1, 1},
      {-360, Item::DefaultFlags & ~Item::LockSides, 0, 0.1, 0.9, 0, 0.75, 1},
      {120, Item::DefaultFlags, E::kShiftKey, 0.2, 0.2, 0.2, 0.2, 0},
      {120, Item::DefaultFlags, E::kCommandKey, 0.2, 0.2, 0.2, 0.2, 0},
      {120, Item::DefaultFlags, E::kOptionKey, 0.2, 0.2, 0.2, 0.2, 0},
  };
  for (const Case& c : cases) {
    Env().Clear();
    Add(0, 0.2);
    Item& point = Add(0.5, 0.5, c.flags);
    Add(1, 0.2);
    point.SmoothX1 = c.left, point.SmoothX2 = c.right;
    EXPECT_EQ(Send(E::kWheel, Point(Px(0.5), Py(0.5)), c.keys, c.wheel), c.handled) << c.wheel;
    EXPECT_NEAR(point.SmoothX1, c.newLeft, 1e-12) << c.wheel;
    EXPECT_NEAR(point.SmoothX2, c.newRight, 1e-12) << c.wheel;
  }
}

TEST_F(EnvelopeGraph, TheWheelOverAnUnselectedPointChangesOnlyThatPoint) {
  Add(0, 0.2, Item::DefaultFlags | Item::Selected);
  Add(0.5, 0.5);
  Add(1, 0.2, Item::DefaultFlags | Item::Selected);
  ASSERT_EQ(Send(E::kWheel, Point(Px(0.5), Py(0.5)), 0, 120), 1);
  EXPECT_NEAR(Env().Point(1).SmoothX1, 0.05, 1e-12);
  EXPECT_EQ(Env().Point(0).SmoothX1, 0);
  EXPECT_EQ(Env().Point(2).SmoothX1, 0);
  // Over a selected one, all selected points change.
  ASSERT_EQ(Send(E::kWheel, Point(Px(1), Py(0.2)), 0, 120), 1);
  EXPECT_NEAR(Env().Point(0).SmoothX1, 0.05, 1e-12);
  EXPECT_NEAR(Env().Point(2).SmoothX1, 0.05, 1e-12);
  EXPECT_NEAR(Env().Point(1).SmoothX1, 0.05, 1e-12);
  EXPECT_EQ(m_Events.items, std::vector<int>({-1, -1}));  // two points are selected
}

TEST_F(EnvelopeGraph, KeysActOnReleaseOnly) {
  Add(0, 0.2);
  Add(0.5, 0.5, Item::DefaultFlags | Item::FixedX);
  Add(1, 0.2);
  EXPECT_EQ(Send(E::kKeyUp, Point(0, 0), 0, 0, 127), 0);  // nothing selected
  EXPECT_EQ(Send(E::kKeyDown, Point(0, 0), E::kCommandKey, 0, 65), 0);
  EXPECT_EQ(Env().GetSelectedCount(), 0);
  EXPECT_EQ(Send(E::kKeyUp, Point(0, 0), 0, 0, 65), 0);  // A without Ctrl
  EXPECT_EQ(Send(E::kKeyUp, Point(0, 0), E::kCommandKey, 0, 65), 1);
  EXPECT_EQ(Env().GetSelectedCount(), 3);
  EXPECT_EQ(Send(E::kKeyDown, Point(0, 0), 0, 0, 127), 0);
  EXPECT_EQ(Env().GetCount(), 3);
  EXPECT_TRUE(m_Events.items.empty());
  EXPECT_EQ(Send(E::kKeyUp, Point(0, 0), 0, 0, 127), 1);
  ASSERT_EQ(Env().GetCount(), 1);  // the fixed point stays
  EXPECT_DOUBLE_EQ(Env().Point(0).x, 0.5);
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
}

TEST_F(EnvelopeGraph, DragStepsAnnounceAtOnceOrOnceOnRelease) {
  Add(0, 0.2);
  Add(0.5, 0.2);
  Add(1, 0.2);
  // Bit 2 set: every step of a line drag fires for both of its points.
  ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.125), Py(0.2))), 1);
  ASSERT_EQ(m_Graph.m_Contacts[0].Mode, 4);
  Send(E::kPointerMove, Point(Px(0.125), Py(0.3)), E::kLeftButton);
  Send(E::kPointerMove, Point(Px(0.125), Py(0.4)), E::kLeftButton);
  EXPECT_NEAR(Env().Point(0).y, 0.4, 1e-9);
  EXPECT_NEAR(Env().Point(1).y, 0.4, 1e-9);
  EXPECT_EQ(m_Events.items, std::vector<int>({0, 1, 0, 1}));
  Send(E::kButtonRelease, Point(0, 0));
  EXPECT_EQ(m_Events.items.size(), 4u);

  // Bit 2 clear: the counter steps at each move, one event fires on release.
  m_Events.items.clear();
  m_Graph.m_GraphFlags &= ~MEnvelopeGraph::kAnnounceEachStep;
  ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.5), Py(0.4))), 1);
  ASSERT_EQ(m_Graph.m_Contacts[0].Mode, 1);
  Env().ChangeStamp = -5;
  Send(E::kPointerMove, Point(Px(0.6), Py(0.5)), E::kLeftButton);
  EXPECT_EQ(Env().ChangeStamp, 0);
  Send(E::kPointerMove, Point(Px(0.7), Py(0.5)), E::kLeftButton);
  EXPECT_EQ(Env().ChangeStamp, 1);
  EXPECT_TRUE(m_Events.items.empty());
  EXPECT_EQ(Send(E::kButtonRelease, Point(0, 0)), 1);
  EXPECT_EQ(m_Events.items, std::vector<int>({-1}));
  EXPECT_EQ(Env().ChangeStamp, 2);
}

// ---- Painting -------------------------------------------------------------------------------------

// Records the shapes painted, with the lock depth at each.
struct Recorder : MDrawer {
  struct Op {
    char kind;  // 'c' filled circle, 'o' circle, 'r' rectangle, 'p' poly-line, 'g' graph fill, 's' selection
    MColor colour;
    Point at;
    int width = 0;
  };
  Recorder() : MDrawer(nullptr, Point(0, 0), Point(2000, 2000)) {}
  MColor GetColor(MStdColor::Enum index) override { return index == MStdColor::Green ? MColor(0, 200, 0, 255) : shape; }
  int ConvertStandardX(int v) override { return v; }
  int ConvertStandardY(int v) override { return v; }
  MRectT<int> GetClipRect() const override { return clip; }
  void SetClipRect(const MRectT<int>& rect) override { clip = rect; }
  void Note(char kind, MColor colour, Point at = Point(0, 0), int width = 0) {
    ops.push_back(Op{kind, colour, at, width});
    if (lock && lock->depth) ++underLock;
  }
  void FillCircle(Point centre, int radius, MColor colour, MColorOp::Enum) override { Note('c', colour, centre, radius); }
  void Circle(Point centre, int radius, MColor colour, MColorOp::Enum) override { Note('o', colour, centre, radius); }
  void FillRectangle(Rect r, MColor colour, MColorOp::Enum) override {
    Note(r.right - r.left > 100 ? 's' : 'r', colour, Point(r.left, r.top), r.right - r.left);
  }
  void Rectangle(Rect, MColor colour, MColorOp::Enum) override { Note('s', colour); }
  void PolyLineF(FloatPolygon& polygon, const MLineParams& params, const Point&) override {
    Note('p', params.m_Color, Point(polygon.GetCount(), 0), params.m_Width);
  }
  void PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours, MColorOp::Enum,
                            const Point&) override {
    Note('g', colours.GetColor(0), Point(polygon.GetCount(), baseLine));
  }
  std::vector<Op> Of(char kind) const {
    std::vector<Op> out;
    for (const Op& op : ops)
      if (op.kind == kind) out.push_back(op);
    return out;
  }
  MColor shape{40, 80, 120, 255};
  Rect clip{0, 0, 1999, 1999};
  std::vector<Op> ops;
  RecordingLock* lock = nullptr;
  int underLock = 0;
};

TEST_F(EnvelopeGraph, PaintsCurveAreaPointsAndHandlesInTheirColours) {
  Add(0, 0.25, Item::DefaultFlags | Item::Selected);
  Add(0.5, 0.5, Item::DefaultFlags | Item::Locked);
  Add(0.75, 0.5, Item::DefaultFlags | Item::FixedX | Item::FixedY);
  Add(1, 0.75, Item::DefaultFlags | Item::FixedX);
  Env().Baseline = 0.5;
  Recorder drawer;
  m_Graph.Paint(*m_Editor, drawer);

  const std::vector<Recorder::Op> fills = drawer.Of('g');
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].colour, MColor(40, 80, 120, 100));
  EXPECT_EQ(fills[0].at, Point(401, 100));  // a value per column, down to the baseline's row
  const std::vector<Recorder::Op> curves = drawer.Of('p');
  ASSERT_EQ(curves.size(), 3u);
  for (const Recorder::Op& op : curves) {
    EXPECT_EQ(op.colour, MColor(40, 80, 120, 200));
    EXPECT_EQ(op.width, 2);
  }
  EXPECT_EQ(curves[0].at.x, 2 + 201);  // exact ends and columns 0 .. 200

  std::vector<MColor> points;
  for (const Recorder::Op& op : drawer.Of('c'))
    if (op.width == 3) points.push_back(op.colour);
  EXPECT_EQ(points, std::vector<MColor>({MColor::FromWord(0xff00ff00), MColor::FromWord(0xff0000ff),
                                         MColor::FromWord(0xff0000ff), MColor(40, 80, 120, 200)}));
  // Handles: a filled contrast circle outlined in the curve colour, for each segment.
  const std::vector<Recorder::Op> outlines = drawer.Of('o');
  ASSERT_EQ(outlines.size(), 3u);
  EXPECT_EQ(outlines[0].at, Point(100, 125));  // middle of the first segment, on the straight curve
  int contrast = 0;
  for (const Recorder::Op& op : drawer.Of('c'))
    contrast += op.width == 4 && op.colour == MGraphEditor::Contrast(MColor(40, 80, 120, 200));
  EXPECT_EQ(contrast, 3);
  // Controllers: a bar and two ticks per point.
  EXPECT_EQ(drawer.Of('r').size(), 12u);

  // Without points nothing is drawn; without the fill flag no area.
  m_Graph.m_GraphFlags &= ~MEnvelopeGraph::kFillArea;
  drawer.ops.clear();
  m_Graph.Paint(*m_Editor, drawer);
  EXPECT_TRUE(drawer.Of('g').empty());
  Env().Clear();
  drawer.ops.clear();
  m_Graph.Paint(*m_Editor, drawer);
  EXPECT_TRUE(drawer.ops.empty());
}

TEST_F(EnvelopeGraph, TheRubberBandShowsItsCornersAsUnitTexts) {
  Add(0, 0.2);
  Add(1, 0.2);
  m_Editor->SetXUnitCallback(MGraphEditor::NumberUnitNameCallback);
  m_Editor->SetYUnitCallback(MGraphEditor::NumberUnitNameCallback);
  ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.1), Py(0.75))), 1);
  Send(E::kPointerMove, Point(Px(0.5), Py(0.5)), E::kLeftButton);
  Recorder drawer;
  m_Graph.Paint(*m_Editor, drawer);
  EXPECT_EQ(Utf8(m_Editor->m_CursorText), "0.10, 0.75\n0.50, 0.50");
  EXPECT_EQ(drawer.Of('s').size(), 2u);  // DrawSelection: fill and outline
}

Text PointName(MEnvelopeGraph&, MGraphEditor&, const MEnvelopeItem& point) {
  return Text(point.x < 0.5 ? "first" : "second");
}

TEST_F(EnvelopeGraph, TheMouseShowsTheTextOfThePointItHoversOrDrags) {
  Add(0.25, 0.5);
  Add(1, 0.75);
  m_Editor->SetPositionCallback(nullptr);
  m_Editor->SetXUnitCallback(MGraphEditor::NumberUnitNameCallback);
  m_Editor->SetYUnitCallback(MGraphEditor::NumberUnitNameCallback);
  Recorder drawer;
  m_Editor->m_CursorPosition = Point(Px(0.25) + 3, Py(0.5) - 3);
  m_Graph.Paint(*m_Editor, drawer);
  EXPECT_EQ(Utf8(m_Editor->m_CursorText), "0.25\n0.50");  // the editor's text of the point's place
  m_Graph.m_PointText = PointName;
  m_Editor->m_CursorText = Text();
  m_Editor->m_CursorPosition = Point(Px(0.6), Py(0.1));  // over nothing
  m_Graph.Paint(*m_Editor, drawer);
  EXPECT_TRUE(m_Editor->m_CursorText.IsEmpty());
  // A dragged line names both of its points.
  ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.875), Py(0.5 + 0.25 * 0.625 / 0.75))), 1);
  ASSERT_EQ(m_Graph.m_Contacts[0].Mode, 4);
  m_Graph.Paint(*m_Editor, drawer);
  EXPECT_EQ(Utf8(m_Editor->m_CursorText), "A = first\nB = second");
}

TEST_F(EnvelopeGraph, UnitOverridesCountFromOneWithinThreeToAHundred) {
  struct Case {
    int units;
    bool installed;
  } cases[] = {{5, true}, {2, false}, {3, true}, {100, true}, {101, false}, {0, false}};
  for (const Case& c : cases) {
    Env().OverrideUnitsX = c.units;
    m_Graph.Zoomed(*m_Editor);
    EXPECT_EQ(m_Editor->m_XUnitRenderer == &m_Graph.m_UnitsX, c.installed) << c.units;
    EXPECT_EQ(m_Editor->m_YUnitRenderer, nullptr);
    if (!c.installed) continue;
    const auto& labels = m_Graph.m_UnitsX.GetLabels();
    ASSERT_GE(labels.GetCount(), 1);
    EXPECT_EQ(Utf8(labels[0]->m_Content.GetText()), "1") << c.units;
    if (c.units == 5) {
      ASSERT_EQ(labels.GetCount(), 5);
      EXPECT_EQ(Utf8(labels[4]->m_Content.GetText()), "5");
    }
  }
  EXPECT_EQ(m_Editor->m_PaintLock, &m_Graph.m_OwnLock);
}

// ---- Locks ------------------------------------------------------------------------------------------

TEST_F(EnvelopeGraph, ReadsShareTheLockEditsTakeItAndNothingIsAnnouncedUnderIt) {
  RecordingLock lock;
  Env().Lock = &lock;
  m_Events.lock = &lock;
  m_Editor->lock = &lock;
  Add(0, 0.2);
  Add(0.5, 0.5);
  Add(1, 0.2);

  EXPECT_EQ(m_Graph.PointAtPos(*m_Editor, 0, Px(0.5), Py(0.5)), 1);
  EXPECT_EQ(lock.outer, std::vector<int>({0}));

  lock.outer.clear();
  Send(E::kWheel, Point(Px(0.5), Py(0.5)), 0, 120);  // a hit test, the edit, the counter step
  EXPECT_EQ(lock.outer, std::vector<int>({0, 1, 1}));

  lock.outer.clear();
  Send(E::kButtonPress, Point(Px(0.5), Py(0.5)));
  Send(E::kPointerMove, Point(Px(0.6), Py(0.6)), E::kLeftButton);
  Send(E::kButtonRelease, Point(Px(0.6), Py(0.6)));
  Send(E::kLeftDoubleClick, Point(Px(0.25), Py(0.9)));
  Send(E::kKeyUp, Point(0, 0), E::kCommandKey, 0, 65);
  Send(E::kKeyUp, Point(0, 0), 0, 0, 127);
  bool wrote = false;
  for (const int mode : lock.outer) wrote |= mode == 1;
  EXPECT_TRUE(wrote);
  EXPECT_EQ(lock.depth, 0);
  EXPECT_GE(m_Events.items.size(), 4u);
  EXPECT_EQ(m_Events.underLock, 0);
  EXPECT_GT(m_Editor->repaints, 0);
  EXPECT_EQ(m_Editor->repaintsUnderLock, 0);

  // A paint enters once, to copy and compile, and draws outside the lock.
  Add(0, 0.2);
  Add(1, 0.8);
  lock.outer.clear();
  Recorder drawer;
  drawer.lock = &lock;
  m_Graph.Paint(*m_Editor, drawer);
  EXPECT_EQ(lock.outer, std::vector<int>({0}));
  EXPECT_FALSE(drawer.ops.empty());
  EXPECT_EQ(drawer.underLock, 0);
  Env().Lock = nullptr;
  m_Events.lock = nullptr;
  m_Editor->lock = nullptr;
}

// ---- Faults ----------------------------------------------------------------------------------------

TEST_F(EnvelopeGraph, EventsOfForeignContactsAreIgnored) {
  Add(0, 0.2);
  Add(1, 0.2);
  for (const int contact : {-1, 16, 1000}) {
    EXPECT_EQ(Send(E::kLeftDoubleClick, Point(200, Py(0.2)), 0, 0, 0, contact), 0) << contact;
    EXPECT_EQ(Send(E::kButtonPress, Point(200, 20), 0, 0, 0, contact), 0) << contact;
  }
  EXPECT_EQ(Env().GetCount(), 2);
  // Contact 15 is a touch: its press grabs with doubled tolerances.
  EXPECT_EQ(Send(E::kButtonPress, Point(10, Py(0.2) + 10), 0, 0, 0, 15), 1);
  EXPECT_EQ(m_Graph.m_Contacts[15].Mode, 1);
  EXPECT_EQ(m_Graph.m_Contacts[15].Index, 0);
}

TEST_F(EnvelopeGraph, ZeroDivisorsKeepTheOldValues) {
  // A vertical "Free 1" segment: the absolute drag cannot place cx.
  Item& a = Add(0.5, 0.2, Item::DefaultFlags, MEnvelopeItemType::Free1, 0.4);
  a.cx = 0.3;
  Add(0.5, 0.8);
  Touch();
  // The handle at (0.5, 0.62).
  ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.5) + 1, Py(0.62))), 1);
  ASSERT_EQ(m_Graph.m_Contacts[0].Mode, 3);
  Send(E::kPointerMove, Point(Px(0.5) + 30, Py(0.6)), E::kLeftButton);
  EXPECT_EQ(a.cx, 0.3);
  EXPECT_NEAR(a.c, 2 * (0.6 - 0.2) / 0.6 - 1, 1e-9);
  Send(E::kButtonRelease, Point(0, 0));

  // A flat "Stairs" segment: the absolute drag cannot place c.
  Env().Clear();
  Item& b = Add(0, 0.5, Item::DefaultFlags, MEnvelopeItemType::Stairs, 0.25);
  Add(1, 0.5);
  ASSERT_EQ(Send(E::kButtonPress, Point(Px(0.5), Py(0.5))), 1);
  ASSERT_EQ(m_Graph.m_Contacts[0].Mode, 3);
  Send(E::kPointerMove, Point(Px(0.6), Py(0.9)), E::kLeftButton);
  EXPECT_EQ(b.c, 0.25);
  EXPECT_EQ(b.cx, 0);
  Send(E::kButtonRelease, Point(0, 0));

  // A point at its smoothing span's end.
  Env().Clear();
  Add(0.5, 0.5);
  Item& c = Add(0.5, 0.5, Item::DefaultFlags & ~Item::Proportional & ~Item::LockSides);
  c.SmoothX1 = 0.4;
  m_Graph.m_Contacts[0].Reset();
  m_Graph.m_Contacts[0].Index = 1, m_Graph.m_Contacts[0].Mode = 5;
  Send(E::kPointerMove, Point(Px(0.3), Py(0.5)), E::kLeftButton);
  EXPECT_EQ(c.SmoothX1, 0.4);
  Send(E::kButtonRelease, Point(0, 0));

  // An empty range: presses, drags and paints put no NaN into the envelope.
  Env().Clear();
  Env().MinX = Env().MaxX = 0.5;
  Add(0.5, 0.5);
  Add(0.5, 0.7);
  m_Graph.Zoomed(*m_Editor);
  Send(E::kLeftDoubleClick, Point(10, 10));
  Send(E::kButtonPress, Point(0, Py(0.5)));
  Send(E::kPointerMove, Point(50, Py(0.6)), E::kLeftButton);
  Send(E::kPointerMove, Point(60, Py(0.6)), E::kLeftButton | E::kShiftKey);
  Send(E::kButtonRelease, Point(60, Py(0.6)));
  Recorder drawer;
  m_Graph.Paint(*m_Editor, drawer);
  for (int i = 0; i < Env().GetCount(); ++i) {
    EXPECT_TRUE(std::isfinite(Env().Point(i).x)) << i;
    EXPECT_TRUE(std::isfinite(Env().Point(i).y)) << i;
  }
}

// ---- Cursor, menu, help, state -------------------------------------------------------------------

TEST_F(EnvelopeGraph, ThePointerNamesWhatAPressWouldGrab) {
  Item& a = Add(0, 0.5, Item::DefaultFlags, MEnvelopeItemType::Free1);
  Add(0.5, 0.5);
  Add(1, 0.5, Item::DefaultFlags | Item::Locked);
  a.cx = -0.9, a.c = -0.9;
  Touch();
  struct Case {
    int x, y, cursor;
  } cases[] = {{0, Py(0.5), MStdCursor::Move},     {10, Py(0.5), MStdCursor::Link},
               {Px(0.5) + 7, Py(0.5), MStdCursor::ArrowLR}, {Px(0.25), Py(0.5), MStdCursor::ArrowUD},
               {Px(1), Py(0.5), MStdCursor::Arrow},    {Px(0.25), Py(0.9), MStdCursor::Arrow}};
  for (const Case& c : cases) EXPECT_EQ(m_Graph.GetCursor(*m_Editor, Point(c.x, c.y), nullptr), c.cursor) << c.x;
  Env().DrawingMode = 1;
  EXPECT_EQ(m_Graph.GetCursor(*m_Editor, Point(0, Py(0.5)), nullptr), MStdCursor::Pen);
}

struct MenuRecord {
  int count = -1;
  int offersInsert = -1;
  int result = 0;
};
MenuRecord g_Menu;
// Stands in for the user's choice: records what the graph handed the menu, then carries
// out the scripted result as the menu would.
void RecordMenu(MEnvelopeGraphMenu& menu, int) {
  g_Menu.count = menu.m_Points->GetCount();
  g_Menu.offersInsert = ModalDriver::Find(menu, "Insert") != nullptr;
  menu.CarryOutResult(g_Menu.result);
}

TEST_F(EnvelopeGraph, RightReleaseOffersTheMenuOverWhatIsUnderThePointer) {
  Add(0, 0.2, Item::DefaultFlags | Item::Selected);
  Add(0.5, 0.5, Item::DefaultFlags | Item::Selected);
  Add(1, 0.2);
  MEnvelopeGraphMenu::s_Tools.CarryOutResult = RecordMenu;
  struct Case {
    Point at;
    int count;
    int offersInsert;
  } cases[] = {
      {Point(Px(0.5), Py(0.5)), 2, 0},   // a selected point among several: the selection
      {Point(Px(1), Py(0.2)), 1, 0},     // an unselected point alone
      {Point(Px(0.875), Py(0.275)), 2, 1},  // a line: its two ends
      {Point(Px(0.5), 10), 2, 1},        // nothing: the selection
  };
  for (const Case& c : cases) {
    g_Menu = MenuRecord();
    EXPECT_EQ(Send(E::kRightButtonUp, c.at), 1);
    EXPECT_EQ(g_Menu.count, c.count) << c.at.x;
    EXPECT_EQ(g_Menu.offersInsert, c.offersInsert) << c.at.x;
  }
  g_Menu = MenuRecord();
  EXPECT_EQ(Send(E::kRightButtonUp, Point(Px(1), Py(0.2)), E::kShiftKey), 0);
  EXPECT_EQ(g_Menu.count, -1);
  // "Clear points" deletes the menu's points, "Insert points" puts one at the position.
  g_Menu.result = MEnvelopeGraphMenu::kClearPoints;
  Send(E::kRightButtonUp, Point(Px(0.5), Py(0.5)));
  EXPECT_EQ(PixelXs(), std::vector<int>({400}));
  g_Menu.result = MEnvelopeGraphMenu::kInsertPoints;
  Send(E::kRightButtonUp, Point(Px(0.5), Py(0.5)));
  EXPECT_EQ(PixelXs(), std::vector<int>({200, 400}));
  MEnvelopeGraphMenu::s_Tools.CarryOutResult = nullptr;
}

TEST_F(EnvelopeGraph, HelpAndStateWhileEditable) {
  MXmlItem help(Text("help"));
  m_Graph.GetHelpInfo(help);
  EXPECT_EQ(Utf8(help.GetAttribute(MControl::HelpInfoControlName, Text())), "Envelope graph");
  EXPECT_EQ(help.GetSubItemCount(), 6);
  MXmlItem none(Text("help"));
  m_Graph.m_Flags &= ~MGraph::kInteractive;
  m_Graph.GetHelpInfo(none);
  EXPECT_EQ(none.GetSubItemCount(), 0);

  Add(0, 0.1);
  Add(0.3, 0.9);
  Add(1, 0.4);
  MXmlItem state(Text("graph"));
  ASSERT_TRUE(m_Graph.SaveState(state));
  MEnvelopeGraph other;
  other.LoadState(state);
  ASSERT_EQ(other.GetEnvelope().GetCount(), 3);
  EXPECT_DOUBLE_EQ(other.GetEnvelope().Point(1).x, 0.3);
  EXPECT_DOUBLE_EQ(other.GetEnvelope().Point(1).y, 0.9);
}

}  // namespace
