// The step-sequencer graph in a graph editor of a shown window: mouse editing, the pointer
// shapes, the bars' colours, the step editor's refresh, the stored step values and the
// quantisation's value type.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editors/MGraphColors.h"
#include "editors/MGraphEditor.h"
#include "editors/MStepSequencerEditor.h"
#include "editors/MStepSequencerGraph.h"
#include "editors/MValueIntWithSpecialValue0.h"
#include "gui/DialogFixture.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/lists/MMenu.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modulation/MOscillator.h"
#include "platform/appkit/InputEvent.h"

namespace {

using Text = MStringT<60>;
using Point = MVector2DT<int>;
using E = MSystemEventParams;
using Values = MArray<double, 32, 0>;

std::string Str(const Text& text) { return Utf8(text); }
// The graph stores values rounded to single precision. -0.3 is another number after that rounding,
// so expected values go through it as well; 0.5 is exact and needs no rounding.
double Single(double v) { return static_cast<double>(static_cast<float>(v)); }

// Collects the indices of the graph's item events.
struct Items : MEventTarget {
  void On(MOnItemParams<int>& params) { indices.push_back(params.m_Item); }
  std::vector<int> indices;
};

// The menu the right click opens: its rows, and the row the user picks (-1 none).
std::vector<std::string> gMenuRows;
int gMenuChoice = -1;
// Runs in place of the menu's own loop: it notes the rows and returns at once, so a right click in
// a test does not wait for a user.
int PickRow(MMenu& menu, MControl*) {
  gMenuRows.clear();
  for (int i = 0; i < menu.GetItemCount(); ++i) gMenuRows.push_back(Str(menu.GetMenuItem(i).m_Text));
  return gMenuChoice;
}

// 8 steps on -1 .. 1 in a field of 400 x 200 pixels: step i spans x 50 i .. 50 i + 49, the
// value v sits at y 100 - 100 v.
class StepGraph : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    m_Editor = new MGraphEditor(*m_Owner, Text("Steps"));
    m_Editor->m_ClientRect = MRectT<int>(0, 0, 400, 200);
    m_Editor->MakePlain();
    // The graph keeps pointers to the values and the count, so a test can change either one and
    // the next event or paint sees it.
    m_Graph.m_Values = &m_Values;
    m_Graph.m_Count = &m_Count;
    m_Graph.m_Minimum = -1, m_Graph.m_Maximum = 1, m_Graph.m_DefaultValue = 0;
    m_Graph.m_BarAlpha = 220;
    m_Editor->AddGraph(m_Graph, 1);
    m_Graph.m_OnItem.Add(&m_Items, &Items::On);
    // SetRunHook returns the hook it replaces. That and the right-click switch are global and are
    // put back in TearDown, or they would carry over into other tests.
    m_PreviousHook = MMenu::SetRunHook(&PickRow);
    m_PreviousRightClick = MWindows::RightClickDefault;
    gMenuRows.clear();
  }
  void TearDown() override {
    MWindows::RightClickDefault = m_PreviousRightClick;
    MMenu::SetRunHook(m_PreviousHook);
    // The graph is a member of the fixture and outlives the editor, so it is taken out while the
    // editor still exists.
    m_Editor->RemoveGraph(m_Graph);
    DialogFixture::TearDown();
  }
  // Takes a point in the editor's own coordinates and adds the editor's position, which the graph
  // expects in an event. The event goes straight to the graph, past the window's dispatching; the
  // result is 1 when it was used and 0 otherwise.
  int Send(int kind, Point at, uint8_t keys = 0, int contact = 0) {
    E event;
    event.m_Kind = kind;
    event.m_X = at.x + m_Editor->m_TotalPosition.x;
    event.m_Y = at.y + m_Editor->m_TotalPosition.y;
    event.m_KeyState = keys;
    event.m_Contact = contact;
    return m_Graph.Event(*m_Editor, event);
  }
  static int Y(double value) { return static_cast<int>(std::lround(100 - 100 * value)); }

  Values m_Values{};
  int m_Count = 8;
  MStepSequencerGraph m_Graph;
  MGraphEditor* m_Editor = nullptr;  // owned by the owner window
  Items m_Items;
  MMenu::RunHook m_PreviousHook = nullptr;
  bool m_PreviousRightClick = false;
};

TEST_F(StepGraph, APressAndADragSetEachBarUnderThePointerSnappedToTheSteps) {
  // 0.4 of the width, three quarters of the way up.
  EXPECT_EQ(Send(E::kButtonPress, Point(160, 50), E::kLeftButton), 1);
  // 160 / 50 = 3.2 is bar 3, and y 50 is 1 - 50 / 100 = 0.5. The move to x 275 then sets bar 5;
  // bar 4, which the pointer jumps over, sends no item event.
  EXPECT_DOUBLE_EQ(m_Values[3], 0.5);
  EXPECT_EQ(Send(E::kPointerMove, Point(275, Y(-0.3)), E::kLeftButton), 1);
  EXPECT_DOUBLE_EQ(m_Values[5], Single(-0.3));
  EXPECT_EQ(Send(E::kButtonRelease, Point(275, 0)), 1);
  EXPECT_EQ(Send(E::kPointerMove, Point(25, 0)), 0) << "no button held";
  EXPECT_DOUBLE_EQ(m_Values[0], 0.0);
  EXPECT_EQ(m_Items.indices, std::vector<int>({3, 5}));

  // Five steps on -1 .. 1 are the levels -1, -0.5, 0, 0.5 and 1, and the nearest wins: 0.3 is 0.2
  // away from 0.5 but 0.3 from 0, so it goes up, while 0.2 goes down to 0.
  m_Graph.m_Steps = 5;
  struct Case {
    double pointedAt, snapped;
  };
  for (const Case c : {Case{0.3, 0.5}, Case{0.2, 0.0}, Case{-0.8, -1.0}, Case{0.9, 1.0}, Case{-0.6, -0.5}}) {
    Send(E::kButtonPress, Point(125, Y(c.pointedAt)), E::kLeftButton);
    Send(E::kButtonRelease, Point(125, 0));
    EXPECT_DOUBLE_EQ(m_Values[2], c.snapped) << c.pointedAt;
  }
}

TEST_F(StepGraph, ACommandDragMovesTheLockedBarByAThousandthOfTheRangePerPixelAndWarpsThePointerBack) {
  appkit::HeadlessWindowServer& server = m_System.GetServer();
  server.SetPointer({0, 0});
  // With the screen pointer at 0, 0 the local position is minus the editor's screen origin, so the
  // subtraction yields that origin. pointerAt then turns editor points into screen points.
  const Point origin = Point(0, 0) - m_Editor->GetLocalCursorPos();
  auto pointerAt = [&](Point p) { server.SetPointer({double(origin.x + p.x), double(origin.y + p.y)}); };
  const uint8_t fine = E::kLeftButton | E::kCommandKey;
  pointerAt(Point(160, 100));
  ASSERT_EQ(Send(E::kButtonPress, Point(160, 100), fine), 1);
  EXPECT_DOUBLE_EQ(m_Values[3], 0.0) << "no pixel moved yet";
  pointerAt(Point(160, 0));
  EXPECT_EQ(Send(E::kPointerMove, Point(160, 0), fine), 1);
  // 100 pixels up, at 2 / 1000 of value per pixel, are 0.2. y 0 itself would stand for 1, so the
  // height of the pointer is not what sets the bar.
  EXPECT_DOUBLE_EQ(m_Values[3], Single(0.2));
  // The window system holds the pointer where the first fine step finds it and puts it
  // back there on the next; the locked bar moves across other bars, from that position.
  const size_t warps = server.GetWarps().size();
  // Measured from the held point 160, 0 this is 20 pixels down: 0.2 - 0.04. x 330 lies over bar 6,
  // which stays untouched because the bar was locked on the press.
  pointerAt(Point(330, 20));
  EXPECT_EQ(Send(E::kPointerMove, Point(330, 20), fine), 1);
  EXPECT_DOUBLE_EQ(m_Values[3], Single(Single(0.2) - 0.04));
  EXPECT_DOUBLE_EQ(m_Values[6], 0.0);
  EXPECT_EQ(server.GetWarps().size(), warps + 1);
  EXPECT_EQ(m_Graph.m_SavedPosition, Point(160, 0));
  EXPECT_EQ(Send(E::kButtonRelease, Point(330, 20)), 1);
  m_System.SetMouseCapture(*m_Owner, 0);

  // A touch is not warped: its saved position follows it.
  const size_t before = server.GetWarps().size();
  // Contact 3 is the touch here; the mouse events above use 0. Steps are taken from the previous
  // point: 20 pixels up give 0.04, another 10 give 0.02, and bar 0 receives both although the
  // finger has moved over bar 2.
  ASSERT_EQ(Send(E::kButtonPress, Point(25, 100), fine, 3), 1);
  EXPECT_EQ(Send(E::kPointerMove, Point(25, 80), fine, 3), 1);
  EXPECT_EQ(Send(E::kPointerMove, Point(125, 70), fine, 3), 1);
  EXPECT_DOUBLE_EQ(m_Values[0], Single(Single(0.04) + 0.02));
  EXPECT_DOUBLE_EQ(m_Values[2], 0.0);
  EXPECT_EQ(m_Graph.m_SavedPosition, Point(125, 70));
  EXPECT_EQ(server.GetWarps().size(), before);
}

TEST_F(StepGraph, TheRightButtonResetsOrOffersTheDefaultMenuAsTheGlobalSwitchSays) {
  m_Values[2] = 0.7;
  // Switched on, a plain right click resets the bar and Command brings the menu.
  MWindows::RightClickDefault = true;
  EXPECT_EQ(Send(E::kRightButtonDown, Point(125, 10), E::kRightButton), 1);
  EXPECT_DOUBLE_EQ(m_Values[2], 0.0);
  EXPECT_TRUE(gMenuRows.empty());
  Send(E::kRightButtonUp, Point(125, 10));

  m_Values[2] = 0.7;
  gMenuChoice = -1;
  EXPECT_EQ(Send(E::kRightButtonDown, Point(125, 10), E::kRightButton | E::kCommandKey), 1);
  EXPECT_EQ(gMenuRows, std::vector<std::string>({"Default value"}));
  EXPECT_DOUBLE_EQ(m_Values[2], 0.7) << "nothing chosen";
  Send(E::kRightButtonUp, Point(125, 10));

  m_Editor->SetHelpMessage(Text("The steps."));
  // The answer 1 selects "Default value", the first of the two rows, as the reset to 0 shows. The
  // help row appears once the editor has a help message.
  gMenuChoice = 1;
  EXPECT_EQ(Send(E::kRightButtonDown, Point(125, 10), E::kRightButton | E::kCommandKey), 1);
  EXPECT_EQ(gMenuRows, std::vector<std::string>({"Default value", "Help"}));
  EXPECT_DOUBLE_EQ(m_Values[2], 0.0);
  Send(E::kRightButtonUp, Point(125, 10));

  // Switched off, the roles swap; Command with Shift is not Command alone.
  MWindows::RightClickDefault = false;
  m_Values[4] = 0.7;
  gMenuRows.clear();
  EXPECT_EQ(Send(E::kRightButtonDown, Point(225, 10), E::kRightButton | E::kCommandKey | E::kShiftKey), 1);
  EXPECT_FALSE(gMenuRows.empty());
  Send(E::kRightButtonUp, Point(225, 10));
  EXPECT_EQ(Send(E::kRightButtonDown, Point(225, 10), E::kRightButton | E::kCommandKey), 1);
  EXPECT_DOUBLE_EQ(m_Values[4], 0.0);
  // While held, the reset follows the pointer across bars.
  m_Values[5] = 0.7;
  EXPECT_EQ(Send(E::kPointerMove, Point(275, 10), E::kRightButton | E::kCommandKey), 1);
  EXPECT_DOUBLE_EQ(m_Values[5], 0.0);
}

TEST_F(StepGraph, ThePointerIsThePenWhilePressedTheHollowOneWithCommandElseTheArrow) {
  appkit::HeadlessWindowServer& server = m_System.GetServer();
  EXPECT_EQ(m_Graph.GetCursor(*m_Editor, Point(160, 50), nullptr), MStdCursor::Arrow);
  Send(E::kButtonPress, Point(160, 50), E::kLeftButton);
  EXPECT_EQ(m_Graph.GetCursor(*m_Editor, Point(160, 50), nullptr), MStdCursor::Pen);
  // The cursor query is given no keys, so the graph asks the window system for the modifiers; they
  // are set there and not in an event.
  server.SetModifierFlags(appkit::kCommandKeyMask);
  EXPECT_EQ(m_Graph.GetCursor(*m_Editor, Point(160, 50), nullptr), MStdCursor::Hollow);
  server.SetModifierFlags(0);
  Send(E::kButtonRelease, Point(160, 50));
  EXPECT_EQ(m_Graph.GetCursor(*m_Editor, Point(160, 50), nullptr), MStdCursor::Arrow);
}

TEST_F(StepGraph, ForeignContactsAndLostFocusAndAnEmptyCountAreNotConsumed) {
  // The accepted contacts are 0 .. 15, the numbers that index m_Pointers; -1 and 16 are the
  // nearest ones outside.
  for (const int contact : {-1, 16, 1000}) {
    EXPECT_EQ(Send(E::kButtonPress, Point(160, 50), E::kLeftButton, contact), 0) << contact;
    EXPECT_EQ(Send(E::kRightButtonDown, Point(160, 50), E::kRightButton, contact), 0) << contact;
  }
  EXPECT_DOUBLE_EQ(m_Values[3], 0.0);
  Send(E::kButtonPress, Point(160, 50), E::kLeftButton, 15);
  EXPECT_EQ(m_Graph.m_Pointers[15].m_Left, 1);
  // Losing the focus clears the pressed mark although the event reports 0. Without the clearing,
  // the release that follows would be taken for the end of a drag.
  EXPECT_EQ(Send(E::kFocusLost, Point(0, 0)), 0);
  EXPECT_EQ(m_Graph.m_Pointers[15].m_Left, 0);
  EXPECT_EQ(Send(E::kButtonRelease, Point(160, 50), 0, 15), 0) << "the mark went with the focus";
  m_Count = 0;
  EXPECT_EQ(Send(E::kButtonPress, Point(160, 50), E::kLeftButton), 0);
}

// ---- Painting -----------------------------------------------------------------------------------

struct BarRecorder : MDrawer {
  BarRecorder() : MDrawer(nullptr, Point(0, 0), Point(1000, 1000)) {}
  // One opaque colour for whatever is asked, so an alpha other than 255 in the records was set by
  // the graph.
  MColor GetColor(MStdColor::Enum) override { return MColor(10, 20, 30, 255); }
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override { bars.push_back({rect, colour}); }
  struct Bar {
    MRectT<int> rect;
    MColor colour;
  };
  std::vector<Bar> bars;
};

TEST_F(StepGraph, BarsGrowFromTheDefaultAtTheBarAlphaOrAlternatelyLighter) {
  for (int i = 0; i < 8; ++i) m_Values[i] = (i & 1) ? -0.5 : 0.5;
  struct Case {
    uint8_t flags;
    int even, odd;
  };
  // With flags 3 even and odd bars keep m_BarAlpha, 220. With flags 1 they get 86 and 69 in turn,
  // so neighbours can be told apart.
  for (const Case c : {Case{3, 220, 220}, Case{1, 86, 69}}) {
    m_Graph.m_BarFlags = c.flags;
    BarRecorder drawer;
    m_Graph.Paint(*m_Editor, drawer);
    ASSERT_EQ(drawer.bars.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(drawer.bars[i].colour.a, (i & 1) ? c.odd : c.even) << int(c.flags) << " " << i;
  }
  BarRecorder drawer;
  m_Graph.Paint(*m_Editor, drawer);
  // Bar 1 spans x 50 .. 99 less a pixel on each side, and from the zero line down.
  EXPECT_EQ(drawer.bars[1].rect.left, 51);
  EXPECT_EQ(drawer.bars[1].rect.right, 98);
  // The value -0.5 sits at y 150 and the default 0 at y 100. Top is the smaller of the two
  // whichever way the bar grows, as bar 0 shows with 50 and 100.
  EXPECT_EQ(drawer.bars[1].rect.top, 100);
  EXPECT_EQ(drawer.bars[1].rect.bottom, 150);
  EXPECT_EQ(drawer.bars[0].rect.top, 50);
  EXPECT_EQ(drawer.bars[0].rect.bottom, 100);
}

// Records the curve a graph with an oscillator draws.
struct CurveRecorder : BarRecorder {
  void PolyLineF(FloatPolygon& polygon, const MLineParams& params, const Point&) override {
    for (int i = 0; i < polygon.GetCount(); ++i) line.push_back(polygon[i]);
    lineColour = params.m_Color;
  }
  void PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours, MColorOp::Enum,
                            const Point&) override {
    fillPoints = polygon.GetCount();
    base = baseLine;
    fillColour = colours.GetColor(0);
  }
  std::vector<MVector2DT<double>> line;
  MColor lineColour, fillColour;
  int fillPoints = 0, base = -1;
};

TEST_F(StepGraph, WithAnOscillatorTheRenderedStepsAreDrawnOverTheirLighterArea) {
  MOscillator oscillator;
  m_Graph.m_Oscillator = &oscillator;
  CurveRecorder drawer;
  m_Graph.Paint(*m_Editor, drawer);
  // The oscillator is local and the graph belongs to the fixture, so the pointer is dropped before
  // TearDown uses the graph again.
  m_Graph.m_Oscillator = nullptr;
  EXPECT_TRUE(drawer.bars.empty());
  // One point per pixel column; the default steps alternate between the top and the bottom.
  ASSERT_EQ(drawer.line.size(), 401u);
  EXPECT_EQ(drawer.fillPoints, 401);
  EXPECT_EQ(drawer.base, 100);
  // Step 0 at the value 1 reaches y 0 and step 1 at -1 reaches y 200; 25 and 75 are the middles of
  // these two bars.
  EXPECT_DOUBLE_EQ(drawer.line[0].y, 0.0);
  EXPECT_DOUBLE_EQ(drawer.line[25].y, 0.0);
  EXPECT_DOUBLE_EQ(drawer.line[75].y, 200.0);
  EXPECT_EQ(drawer.lineColour.a, 255);
  EXPECT_EQ(drawer.fillColour.a, 100);
}

// ---- The step editor's refresh --------------------------------------------------------------------

struct StepEvents : MEventTarget {
  // The three kinds of event go into one log, so a test checks their order across the senders and
  // not just their number.
  void Level(MOnNotifyParams& params) { log.push_back("level " + std::to_string(params.m_Data)); }
  void Type(MOnNotifyParams& params) { log.push_back("type " + std::to_string(params.m_Data)); }
  void Change(MOnNotifyParams&) { log.push_back("change"); }
  std::vector<std::string> log;
};

TEST_F(StepGraph, TheEditorsFullRefreshRendersTheOscillatorAndAnnouncesEveryStepInUse) {
  MOscillator oscillator;
  int count = 3;
  Values values{};
  MStepSequencerEditor editor(*m_Owner, Text("Steps"), Text("Step sequencer"), count, &values, &oscillator, nullptr);
  StepEvents events;
  // Connected after the editor is built, so nothing its constructor sends can enter the log.
  oscillator.m_OnStepLevelChanged.Add(&events, &StepEvents::Level);
  oscillator.m_OnStepTypeChanged.Add(&events, &StepEvents::Type);
  editor.m_OnChange.Add(&events, &StepEvents::Change);
  oscillator.m_EditedNormal.m_StepDepth = 0.75;
  editor.FullUpdate();
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_StepDepth, 0.75);
  // Three steps in use give three pairs, level before type, and the window's own notice comes
  // last, when the oscillator is up to date.
  EXPECT_EQ(events.log, (std::vector<std::string>{"level 0", "type 0", "level 1", "type 1", "level 2", "type 2",
                                                  "change"}));

  // Without an oscillator only the window announces; a count below 2 became 2.
  int small = 1;
  MStepSequencerEditor plain(*m_Owner, Text("Plain"), Text("Step sequencer"), small, &values, nullptr, nullptr);
  EXPECT_EQ(small, 2);
  events.log.clear();
  plain.m_OnChange.Add(&events, &StepEvents::Change);
  plain.FullUpdate();
  EXPECT_EQ(events.log, std::vector<std::string>({"change"}));
}

TEST_F(StepGraph, WithASelectedShapeAnEditGivesTheStepThatShape) {
  MOscillator oscillator;
  StepEvents events;
  oscillator.m_OnStepTypeChanged.Add(&events, &StepEvents::Type);
  m_Graph.m_Oscillator = &oscillator;
  m_Graph.SetItem(4, 0.1);
  EXPECT_TRUE(events.log.empty()) << "no shape selected";
  EXPECT_DOUBLE_EQ(m_Values[4], Single(0.1));
  m_Graph.m_CurrentType = 7;
  m_Graph.SetItem(4, 0.3);
  EXPECT_EQ(oscillator.m_Normal.m_StepTypes[4], 7);
  EXPECT_EQ(events.log, std::vector<std::string>({"type 4"}));
  m_Graph.m_Oscillator = nullptr;
}

// ---- Stored values and the quantisation value ---------------------------------------------------------

TEST(StepValues, ReadFromAttributesOrSubItemsAndAMissingValueStopsTheRead) {
  // Saved and read back: every value (through the attribute's text of ten digits).
  Values saved{};
  for (int i = 0; i < 32; ++i) saved[i] = Single(i / 40.0);
  MXmlItem item(Text("MStepSequence"));
  MXmlStore save(MXmlStore::kSave, &item);
  save.StoreArrayOfTypes(saved, Text("Item"), 0);
  Values values{};
  for (int i = 0; i < 32; ++i) values[i] = 9;
  MXmlStore load(0, &item);
  load.StoreArrayOfTypes(values, Text("Item"), 0);
  // Ten digits leave an error of at most half a unit in the tenth place for values below 1, which
  // is within 1e-10.
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(values[i], Single(i / 40.0), 1e-10) << i;

  // A decimal comma; a sub-item of its key without "value" stops the read there.
  for (int i = 0; i < 32; ++i) values[i] = 9;
  item.SetAttribute(MStringAndHashT<24>(Text("Item2")), MVariant(Text("0,25")));
  // The call is made for its effect: it creates an empty child Item6, which takes the place of the
  // attribute Item6 that is still there.
  item.GetSubItem(Text("Item6"));
  try {
    load.StoreArrayOfTypes(values, Text("Item"), 0);
    ADD_FAILURE() << "no exception";
  } catch (MException& failure) {
    EXPECT_EQ(Str(failure.m_Message), "Could not find required attribute (value).");
  }
  EXPECT_DOUBLE_EQ(values[2], 0.25);
  for (int i : {0, 1, 3, 4, 5}) EXPECT_NEAR(values[i], Single(i / 40.0), 1e-10) << i;
  // The read is not undone: elements before the gap keep their new values, those from 6 on were
  // never reached.
  for (int i = 6; i < 32; ++i) EXPECT_DOUBLE_EQ(values[i], 9.0) << i;
}

TEST(SpecialValueInt, TheSpecialNumberShowsItsTextInTheValueAndAmongTheAvailableValues) {
  MValueIntWithSpecialValue0 value(MTypeStorage<int, int>(5), 2, Text("Off"), 2, 20);
  EXPECT_EQ(Str(value.GetText_()), "5");
  value.SetValue(2);
  EXPECT_EQ(Str(value.GetText_()), "Off");
  // 2 .. 20 inclusive are 19 values. Index i stands for 2 + i, so index 2 is 4 and index 18 is 20;
  // the special number 2 sits at index 0.
  ASSERT_EQ(value.GetAvailableValueCount(), 19);
  EXPECT_EQ(Str(value.GetAvailableValueContent(0).GetText()), "Off");
  EXPECT_EQ(Str(value.GetAvailableValueContent(2).GetText()), "4");
  EXPECT_EQ(Str(value.GetAvailableValueContent(18).GetText()), "20");

  // The numbers the quantisation works with: 1 means "Off" in a range of 1 .. 100.
  MValueIntWithSpecialValue0 quantisation(MTypeStorage<int, int>(1), 1, Text("Off"), 1, 100);
  EXPECT_EQ(Str(quantisation.GetText_()), "Off");
  EXPECT_EQ(quantisation.m_Step, 1);
  EXPECT_EQ(quantisation.m_MaximumStep, 10);
  quantisation.SetValue(300);
  quantisation.EnsureRange();
  EXPECT_EQ(Str(quantisation.GetText_()), "100");
}

}  // namespace
