// The trackers: the horizontal one's position and fine drags, interval limits, right
// clicks, text entry, Escape, keys and help over a style with fixed geometry; the vertical
// one as the loader builds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/lists/MMenu.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MTracker.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;
using Point = MVector2DT<int>;

// A continuous value 0..1 that records the increments asked of it.
struct StepsValue : MValueDouble {
  // The argument serves as both the starting value and the default that a reset returns to. With
  // the range 0..1 the ratio equals the value, so StepsValue(0.2) reads back as ratio 0.2.
  explicit StepsValue(double value = 0.5) : MValueDouble(MTypeStorage<double, double>(value), 0.0, 1.0) {}
  // Logs the request before passing it on, so the value still moves as usual and a test can check
  // the exact increments in call order, whatever rounding or limits do to the result.
  bool Increase(int amount) override {
    steps.push_back(amount);
    return MValueDouble::Increase(amount);
  }
  int Total() const {
    int total = 0;
    for (int s : steps) total += s;
    return total;
  }
  std::vector<int> steps;
};

// A style with the tracker geometry of a 100-pixel track: x / 100 is the ratio, the value
// button the right 20 pixels, the vertical button the bottom 20 rows.
struct TrackerStyle : DialogTestStyle {
  // Dividing by 100.0 keeps the fraction: position 30 gives 0.3, where an integer division would
  // give 0. The tests' expected ratios all come from this formula.
  double GetTrackerRatio(MTracker&, int position) override { return position / 100.0; }
  // Right and bottom edges are inclusive, so 80..99 is 20 pixels wide and x = 79 is still track.
  MRectT<int> GetTrackerButtonArea(MTracker&) override { return MRectT<int>(80, 0, 99, 19); }
  MRectT<int> GetVTrackerButtonArea(MVTracker&) override { return MRectT<int>(0, 60, 19, 79); }
};

// Deriving lets the tests read the tracker's text entry dialog pointer, which stays null until a
// dialog has been opened, and replaces the default menu with a counter.
struct OpenTracker : MTracker {
  using MTracker::MTracker;
  MEditTextDialog* Dialog() const { return m_TextEntryDialog; }
  // Does not call the base class, so a right click in a test opens no real menu; the count is the
  // sole trace that the tracker asked for one.
  bool DefaultMenu() override {
    ++defaultMenus;
    return false;
  }
  int defaultMenus = 0;
};

// Takes a point relative to the control and adds the control's total position, because the events
// carry coordinates of the surrounding space. The tests can therefore use track positions directly
// wherever the tracker sits in its owner.
E Mouse(int32_t kind, MControl& control, Point local, uint8_t keys = 0) {
  E event;
  event.m_Kind = kind;
  event.m_KeyState = keys;
  event.m_X = control.m_TotalPosition.x + local.x;
  event.m_Y = control.m_TotalPosition.y + local.y;
  return event;
}

E Key(int32_t code, uint8_t keys = 0) {
  E event;
  event.m_Kind = E::kKeyDown;
  event.m_KeyCode = code;
  event.m_KeyState = keys;
  return event;
}

// Lets the control fill an empty help element and counts its direct children named "controlitem";
// other children are skipped. If name is given it receives the control name, or an empty string
// when the attribute is missing, so a comparison fails instead of reading through a null pointer.
int HelpLines(MControl& control, std::string* name = nullptr) {
  MXmlItem help(Text("help"));
  control.GetHelpInfo(help);
  if (name) {
    const MAttribute* attribute = help.FindAttribute(MStringAndHashT<24>(MControl::HelpInfoControlName));
    *name = attribute ? Utf8(attribute->m_Value.GetString()) : std::string();
  }
  int lines = 0;
  for (MXmlItem* child = help.GetFirstSubItem(); child; child = child->m_Next)
    if (Utf8(child->m_Name) == "controlitem") ++lines;
  return lines;
}

class Trackers : public DialogFixture {
 protected:
  // The base set-up has to run first because m_Owner is used right after it. The owner gets a
  // plain pointer to a member of the fixture, which TearDown takes back.
  void SetUp() override {
    DialogFixture::SetUp();
    m_Owner->m_Style = &m_TrackerStyle;
  }
  // Undoes what outlives or points into the fixture: the owner must not keep the address of
  // m_TrackerStyle, and RightClickDefault is static, so a changed value would leak into later
  // tests. Both happen before the base class takes the owner down.
  void TearDown() override {
    m_Owner->m_Style = nullptr;
    MWindows::RightClickDefault = m_RightClickDefault;
    DialogFixture::TearDown();
  }
  // Size and client area are set by hand, without a layout pass, to the 100 x 20 pixels that
  // TrackerStyle assumes. A null maxValue gives a plain tracker, a second value an interval
  // tracker whose upper limit it is.
  OpenTracker* NewTracker(MValue* value, MValue* maxValue = nullptr) {
    auto* tracker = new OpenTracker(*m_Owner, Text("Tracker"), value, 1, maxValue, 1);
    tracker->m_Size = {100, 20};
    tracker->m_ClientRect = MRectT<int>(0, 0, 99, 19);
    return tracker;
  }
  static void Perform(MControl& control, int32_t kind, Point local, uint8_t keys = 0) {
    control.PerformEvent(Mouse(kind, control, local, keys), 0);
  }

  TrackerStyle m_TrackerStyle;
  // Read when the fixture is constructed, before a test body can change the switch, so TearDown
  // restores the value from before the test.
  bool m_RightClickDefault = MWindows::RightClickDefault;
};

// ---- Mouse --------------------------------------------------------------------------------------

TEST_F(Trackers, ALeftClickTakesTheClickedPositionAtOnceAndTheDragFollowsThePointer) {
  OpenTracker* tracker = NewTracker(new StepsValue(0.5));
  tracker->SetValueFlag(MControlValue::kTextEntry, false);
  Perform(*tracker, E::kButtonPress, {30, 5});
  EXPECT_DOUBLE_EQ(tracker->GetValue()->GetRatio(), 0.3) << "on the press";
  EXPECT_TRUE(tracker->HasTrackerState(MTracker::kPositionDrag));
  EXPECT_EQ(tracker->GetCursor({30, 5}, nullptr), MStdCursor::Arrow);
  // The pointer is now at y = 40, below the 20-pixel control, and the drag goes on: x = 70 gives
  // 70 / 100 = 0.7.
  Perform(*tracker, E::kPointerMove, {70, 40});
  EXPECT_DOUBLE_EQ(tracker->GetValue()->GetRatio(), 0.7) << "only x counts";
  Perform(*tracker, E::kButtonRelease, {70, 40});
  EXPECT_EQ(tracker->m_TrackerState, 0);
  // Position 10 would give 0.1 if the release had left the drag active.
  Perform(*tracker, E::kPointerMove, {10, 5});
  EXPECT_DOUBLE_EQ(tracker->GetValue()->GetRatio(), 0.7) << "no drag after the release";
}

TEST_F(Trackers, ACommandDragMovesFourIncrementsPerPixelUpwardsIncreasing) {
  OpenTracker* tracker = NewTracker(new StepsValue(0.5));
  auto* value = static_cast<StepsValue*>(tracker->GetValue());
  Perform(*tracker, E::kButtonPress, {50, 10}, E::kCommandKey);
  EXPECT_TRUE(tracker->HasTrackerState(MTracker::kFineDrag));
  EXPECT_EQ(tracker->GetCursor({50, 10}, nullptr), MStdCursor::Hollow);
  EXPECT_DOUBLE_EQ(value->GetRatio(), 0.5) << "the press moves nothing";
  // Synthetic moves: the start point follows the pointer instead of holding it.
  E move = Mouse(E::kPointerMove, *tracker, {90, 5}, E::kCommandKey);
  move.m_NoCapture = 1;
  tracker->PerformEvent(move, 0);
  // The press was at y = 10. The first move to y = 5 is 5 pixels up, 5 * 4 = 20. The start point
  // follows to 5, so going on to y = 8 is 3 pixels down, -12; a start point held at 10 would give
  // +8 instead. The sideways move from x = 50 to 90 adds nothing.
  move.m_Y += 3;
  tracker->PerformEvent(move, 0);
  EXPECT_EQ(value->steps, (std::vector<int>{20, -12}));
  Perform(*tracker, E::kButtonRelease, {90, 8}, E::kCommandKey);
  EXPECT_FALSE(tracker->HasTrackerState(MTracker::kFineDrag));

  // The middle button drags finely too, on the upper limit with Alt.
  OpenTracker* interval = NewTracker(new StepsValue(0.2), new StepsValue(0.8));
  Perform(*interval, E::kMiddleButtonDown, {50, 10});
  // Alt is set on the move and not on the press, so the limit is chosen from the keys held while
  // dragging. One pixel up, from 10 to 9, gives the single step of 4.
  E up = Mouse(E::kPointerMove, *interval, {50, 9}, E::kOptionKey);
  up.m_NoCapture = 1;
  interval->PerformEvent(up, 0);
  EXPECT_EQ(static_cast<StepsValue*>(interval->GetMaxValue())->steps, std::vector<int>{4});
  EXPECT_TRUE(static_cast<StepsValue*>(interval->GetValue())->steps.empty());
}

TEST_F(Trackers, TheRightButtonMovesTheUpperLimitOrOpensTheDefaultMenuOnThePress) {
  OpenTracker* interval = NewTracker(new StepsValue(0.2), new StepsValue(0.5));
  interval->SetValueFlag(MControlValue::kTextEntry, false);
  Perform(*interval, E::kRightButtonDown, {60, 5});
  EXPECT_DOUBLE_EQ(interval->GetMaxValue()->GetRatio(), 0.6);
  // The right button drags as well as clicks: the upper limit follows to 0.9 while the lower one
  // keeps its 0.2.
  Perform(*interval, E::kPointerMove, {90, 5});
  EXPECT_DOUBLE_EQ(interval->GetMaxValue()->GetRatio(), 0.9);
  EXPECT_DOUBLE_EQ(interval->GetValue()->GetRatio(), 0.2);
  Perform(*interval, E::kRightButtonUp, {90, 5});
  EXPECT_EQ(interval->m_TrackerState, 0);
  EXPECT_EQ(interval->defaultMenus, 0);

  OpenTracker* single = NewTracker(new StepsValue(0.2));
  // A tracker without an upper limit has nothing for the right button to move, so the static
  // switch decides between the menu and a reset. TearDown puts the switch back.
  MWindows::RightClickDefault = false;
  Perform(*single, E::kRightButtonDown, {60, 5});
  EXPECT_EQ(single->defaultMenus, 1) << "the switch off: the menu, on the press";
  EXPECT_DOUBLE_EQ(single->GetValue()->GetRatio(), 0.2);
  Perform(*single, E::kRightButtonUp, {60, 5});
  EXPECT_EQ(single->defaultMenus, 1);
  single->SetValueFlag(MControlValue::kTextEntry, false);
  // Moves the value away from its default of 0.2 first; otherwise the reset below could not be
  // told from doing nothing.
  Perform(*single, E::kButtonPress, {60, 5});
  Perform(*single, E::kButtonRelease, {60, 5});
  ASSERT_DOUBLE_EQ(single->GetValue()->GetRatio(), 0.6);
  MWindows::RightClickDefault = true;
  Perform(*single, E::kRightButtonDown, {60, 5});
  EXPECT_EQ(single->defaultMenus, 1) << "the switch on: reset at once";
  EXPECT_DOUBLE_EQ(single->GetValue()->GetRatio(), 0.2) << "the value's default";
}

TEST_F(Trackers, ThePressInTheButtonAreaMovesNothingAndItsReleaseOrADoubleClickOpensTextEntry) {
  OpenTracker* tracker = NewTracker(new StepsValue(0.5));
  EXPECT_EQ(tracker->GetCursor({85, 5}, nullptr), MStdCursor::Link);
  Perform(*tracker, E::kButtonPress, {85, 5});
  EXPECT_DOUBLE_EQ(tracker->GetValue()->GetRatio(), 0.5);
  EXPECT_EQ(tracker->Dialog(), nullptr) << "not on the press";
  Perform(*tracker, E::kButtonRelease, {85, 5});
  ASSERT_NE(tracker->Dialog(), nullptr);
  // Ends the modal dialog before the next tracker is tried; cancelling leaves the value as it was.
  tracker->Dialog()->EndModal(MModalValue::Cancel);

  OpenTracker* other = NewTracker(new StepsValue(0.5));
  // x = 10 lies outside the button area, and a plain click there would set 0.1. The value is
  // checked afterwards to show that the double click opened the dialog without moving it.
  Perform(*other, E::kLeftDoubleClick, {10, 5});
  ASSERT_NE(other->Dialog(), nullptr) << "anywhere";
  other->Dialog()->EndModal(MModalValue::Cancel);
  EXPECT_DOUBLE_EQ(other->GetValue()->GetRatio(), 0.5);

  // Without text entry the button area is track like the rest.
  OpenTracker* plain = NewTracker(new StepsValue(0.5));
  plain->SetValueFlag(MControlValue::kTextEntry, false);
  Perform(*plain, E::kButtonPress, {85, 5});
  Perform(*plain, E::kButtonRelease, {85, 5});
  EXPECT_DOUBLE_EQ(plain->GetValue()->GetRatio(), 0.85);
  EXPECT_EQ(plain->Dialog(), nullptr);
}

// ---- Keys ---------------------------------------------------------------------------------------

TEST_F(Trackers, EscapeRestoresTheRatioOfThePressOnTheUpperLimitWithAlt) {
  using namespace MKeyCodes;
  OpenTracker* tracker = NewTracker(new StepsValue(0.5));
  tracker->SetValueFlag(MControlValue::kTextEntry, false);
  // The press stores the ratio it found, 0.5, before it takes over 0.2 from the position. Escape
  // goes back to the stored one, and its result of 1 means the key was consumed.
  Perform(*tracker, E::kButtonPress, {20, 5});
  ASSERT_DOUBLE_EQ(tracker->GetValue()->GetRatio(), 0.2);
  EXPECT_EQ(tracker->PerformEvent(Key(kKeyEscape), 0), 1);
  EXPECT_DOUBLE_EQ(tracker->GetValue()->GetRatio(), 0.5);
  Perform(*tracker, E::kButtonRelease, {20, 5});

  OpenTracker* interval = NewTracker(new StepsValue(0.2), new StepsValue(0.9));
  interval->SetValueFlag(MControlValue::kTextEntry, false);
  interval->SetValueFlag(MControlValue::kUnordered, true);  // the limits may cross here
  Perform(*interval, E::kButtonPress, {60, 5});
  // The press saved the lower limit's 0.2 and moved that limit to 0.6. Backspace acts like Escape
  // here, and Alt only redirects the target, so the 0.2 lands on the upper limit, below the lower
  // one. Without kUnordered the two limits could not cross like this.
  interval->PerformEvent(Key(kKeyBackspace, E::kOptionKey), 0);
  EXPECT_DOUBLE_EQ(interval->GetMaxValue()->GetRatio(), 0.2) << "the saved ratio of the press, on the max value";
  EXPECT_DOUBLE_EQ(interval->GetValue()->GetRatio(), 0.6);
}

TEST_F(Trackers, HomeEndAndTheArrowsWorkOnTheUpperLimitWithAlt) {
  using namespace MKeyCodes;
  // The lower limit starts at 0 so that Home can take the upper limit to 0.0 without crossing it.
  OpenTracker* interval = NewTracker(new StepsValue(0.0), new StepsValue(0.8));
  interval->PerformEvent(Key(kKeyHome, E::kOptionKey), 0);
  EXPECT_DOUBLE_EQ(interval->GetMaxValue()->GetRatio(), 0.0) << "the upper limit at its minimum";
  interval->PerformEvent(Key(kKeyEnd, E::kOptionKey), 0);
  EXPECT_DOUBLE_EQ(interval->GetMaxValue()->GetRatio(), 1.0);
  EXPECT_DOUBLE_EQ(interval->GetValue()->GetRatio(), 0.0);
  auto* upper = static_cast<StepsValue*>(interval->GetMaxValue());
  // An arrow asks for 10 increments, and Command reduces that to 1: Left gives -10, Up with
  // Command gives +1, both on the upper limit because of Alt.
  interval->PerformEvent(Key(kKeyLeft, E::kOptionKey), 0);
  interval->PerformEvent(Key(kKeyUp, E::kOptionKey | E::kCommandKey), 0);
  EXPECT_EQ(upper->steps, (std::vector<int>{-10, 1}));
  E wheel;
  wheel.m_Kind = E::kWheel;
  // The wheel event has no Alt, so it goes to the lower limit; a delta of -240 becomes one call
  // with -8 increments.
  wheel.m_WheelDelta = -240;
  auto* lower = static_cast<StepsValue*>(interval->GetValue());
  EXPECT_EQ(interval->PerformEvent(wheel, 0), 1);
  EXPECT_EQ(lower->steps, std::vector<int>{-8});
  const double before = upper->GetRatio();
  // Plants a saved ratio by hand. With no drag running Escape must ignore it, and the upper limit
  // must stay where the arrows left it.
  interval->m_SavedRatio = 0.5;
  interval->PerformEvent(Key(kKeyEscape, E::kOptionKey), 0);
  EXPECT_DOUBLE_EQ(upper->GetRatio(), before) << "Escape without a drag restores nothing";
}

// ---- Help ---------------------------------------------------------------------------------------

TEST_F(Trackers, HelpNamesTheIntervalTrackerWithEightLinesAndTheTrackerWithSeven) {
  struct Case {
    bool interval, textEntry;
    int lines;
    const char* name;
  } cases[] = {
      {true, true, 8, "Interval tracker"},
      {true, false, 6, "Interval tracker"},
      {false, true, 7, "Tracker"},
      {false, false, 6, "Tracker"},
  };
  // Text entry adds two lines to an interval tracker, 6 to 8, since either limit can be typed in,
  // but one line to a plain tracker, 6 to 7.
  for (const Case& c : cases) {
    OpenTracker* tracker = NewTracker(new StepsValue, c.interval ? new StepsValue : nullptr);
    tracker->SetValueFlag(MControlValue::kTextEntry, c.textEntry);
    std::string name;
    EXPECT_TRUE(tracker->HasHelpInfo());
    EXPECT_EQ(HelpLines(*tracker, &name), c.lines) << c.name << " " << c.textEntry;
    EXPECT_EQ(name, c.name);
  }
  // A tracker may exist without a value; type, layout and metric are set by the constructor alone.
  OpenTracker* tracker = NewTracker(nullptr);
  EXPECT_EQ(tracker->m_ControlType, MControlType::Tracker);
  EXPECT_EQ(tracker->DetectResizability(), 1);
  EXPECT_EQ(tracker->m_LayoutRatio.y, 0);
  EXPECT_EQ(tracker->m_AlphaMetric, MStyleMetrics::UnitAlphaTracker);

  MXmlItem definition(Text("tracker"));
  MControlXmlLoader::Global().GetCreator(definition)->Create(*m_Owner, definition, 0);
  // Create hands back nothing that is used here; the new control is found as the owner's last
  // child. The definition has no value elements, so both values are null.
  auto* loaded = dynamic_cast<MTracker*>(m_Owner->GetChild(m_Owner->GetChildCount() - 1));
  ASSERT_NE(loaded, nullptr) << "the loader builds trackers";
  EXPECT_EQ(loaded->GetValue(), nullptr);
  EXPECT_EQ(loaded->GetMaxValue(), nullptr);
}

// ---- Vertical tracker ---------------------------------------------------------------------------

TEST_F(Trackers, TheLoadersVerticalTrackerDragsLikeAContinuousKnobAndItsButtonAreaEntersText) {
  // Exposes the dialog and the value menu together, so the test can show which of the two a click
  // on the button area opens.
  struct OpenVTracker : MVTracker {
    using MVTracker::MVTracker;
    MEditTextDialog* Dialog() const { return m_TextEntryDialog; }
    MMenu* Menu() const { return m_ValueMenu; }
  };
  MXmlItem definition(Text("vtracker"));
  // The definition is still empty, so GetSubItem has to create the element it returns. An int with
  // a maximum of 3 has few enough steps to be listed, which makes a value menu a real alternative
  // to text entry further down.
  MXmlItem* element = definition.GetSubItem(Text("value"));
  element->SetAttribute(MStringAndHashT<24>(Text("type")), MVariant("int"));
  element->SetAttribute(MStringAndHashT<24>(Text("max")), MVariant(int32_t(3)));
  MControlXmlLoader::Global().GetCreator(definition)->Create(*m_Owner, definition, 0);
  auto* loaded = dynamic_cast<MVTracker*>(m_Owner->GetChild(m_Owner->GetChildCount() - 1));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetValue(), nullptr);
  EXPECT_EQ(loaded->m_ControlType, MControlType::VTracker);
  EXPECT_EQ(loaded->m_Divisor, 1) << "stepped, yet dragged like a continuous knob";
  EXPECT_EQ(loaded->m_MinimalClientSize.y, 80);
  EXPECT_EQ(loaded->m_LayoutRatio.x, 0);
  EXPECT_EQ(loaded->DetectResizability(), 1);

  // The same control as the loader makes it, open to the test.
  auto* opened = new OpenVTracker(*m_Owner, Text(), nullptr, 0);
  // The control was built with a null value; its value comes from the definition, as it does on
  // the loader's path.
  opened->LoadDefinition(definition);
  ASSERT_TRUE(opened->HasListableValue());
  opened->m_Size = {20, 80};
  OpenVTracker& open = *opened;
  // The corners of the button area count as inside, and row 59, just above it, does not.
  EXPECT_TRUE(open.IsTextArea({0, 60}));
  EXPECT_TRUE(open.IsTextArea({19, 79}));
  EXPECT_FALSE(open.IsTextArea({10, 59}));
  // A press on the button area must not start a drag; what it opens waits for the release, as with
  // the horizontal tracker.
  Perform(open, E::kButtonPress, {10, 70});
  EXPECT_FALSE(open.IsDragging());
  Perform(open, E::kButtonRelease, {10, 70});
  EXPECT_EQ(open.Menu(), nullptr) << "never the value menu";
  ASSERT_NE(open.Dialog(), nullptr);
  open.Dialog()->EndModal(MModalValue::Cancel);

  std::string name;
  EXPECT_EQ(HelpLines(*loaded, &name), 7) << "the dragging controls' lines";
  EXPECT_EQ(name, "Vertical tracker");
}

}  // namespace
