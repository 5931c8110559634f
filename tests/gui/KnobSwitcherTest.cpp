// The dragging value controls (knob, rotator, value button) and the switcher: drag steps,
// the held pointer, Escape, clicks in the text area, help, the loader's controls, and the
// switcher's clicks, keys and repeating buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "editor/MCustomKnob.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/dialogs/MEditTextDialog.h"
#include "gui/layout/MLayout.h"
#include "gui/lists/MMenu.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MSwitcher.h"
#include "gui/values/MValueButton.h"
#include "gui/widgets/MButton.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;
using Point = MVector2DT<int>;

// A continuous value that records the increments asked of it.
struct StepsValue : MValueDouble {
  // Starts halfway between 0 and 1, so a drag has room to move the value either way.
  StepsValue() : MValueDouble(MTypeStorage<double, double>(0.5), 0.0, 1.0) {}
  // The amount is recorded before the base class applies it, so the list holds what the control
  // asked for even when the range would stop the value.
  bool Increase(int amount) override {
    steps.push_back(amount);
    return MValueDouble::Increase(amount);
  }
  // Sums signed amounts, so opposite steps cancel and the result does not depend on how many calls
  // a movement was split into.
  int Total() const {
    int total = 0;
    for (int s : steps) total += s;
    return total;
  }
  std::vector<int> steps;
};

// n available values.
struct Stepped : MValueInt {
  // The values run from 0 to n - 1, starting at 0. One step therefore moves the ratio by 1 / (n -
  // 1): with n = 10 the value 1 has the ratio 1/9.
  explicit Stepped(int n) : MValueInt(MTypeStorage<int, int>(0), 0, n - 1) {}
};

// Counts the change notifications of a control. It listens to the control and not to its value, so
// a test can tell a change made through the control from a direct SetValue.
struct ChangeCounter : MEventTarget {
  explicit ChangeCounter(MControl& control) { control.m_OnChange.Add(this, &ChangeCounter::OnChange); }
  void OnChange(MOnNotifyParams&) { ++changes; }
  int changes = 0;
};

// Gives the tests a view of the dialog and menu pointers the knob holds; a null pointer means that
// nothing was opened.
struct OpenKnob : MKnob {
  using MKnob::MKnob;
  MEditTextDialog* Dialog() const { return m_TextEntryDialog; }
  MMenu* Menu() const { return m_ValueMenu; }
};

// Builds an event in window coordinates from a point local to the control by adding the control's
// total position. For a control at (100, 100) the local point (10, 50) becomes (110, 150).
E Mouse(int32_t kind, MControl& control, Point local, uint8_t keys = 0) {
  E event;
  event.m_Kind = kind;
  event.m_KeyState = keys;
  event.m_X = control.m_TotalPosition.x + local.x;
  event.m_Y = control.m_TotalPosition.y + local.y;
  return event;
}

// Makes a key-down event without a character event before it, so a control tested with it reacts
// to the key code alone.
E Key(int32_t code, uint8_t keys = 0) {
  E event;
  event.m_Kind = E::kKeyDown;
  event.m_KeyCode = code;
  event.m_KeyState = keys;
  return event;
}

// ---- Drag steps without a native window -------------------------------------------------------

class Dragging : public ::testing::Test {
 protected:
  // Takes the scale as a parameter, so a test calls it first in its body instead of relying on
  // SetUp. The screen and the HDPI switch are set before Initialize, which receives the window
  // system already configured.
  void Start(double scale) {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    screen.m_BackingScale = scale;
    m_System.SetScreens({screen});
    MWindows::EnableHDPI = 1;
    MWindows::Instance->Initialize(&m_System);
    m_Started = true;
  }
  void TearDown() override {
    // Without Start there is no window system to finish, no loop to put back and no reference to
    // release.
    if (!m_Started) return;
    MWindows::EnableHDPI = 0;
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
  }
  // The increments of a press at (10, 50) and one move of pixels upwards.
  int StepsOfMove(MControlValueVerticalDragging& control, int pixels, uint8_t keys = 0) {
    // The control must hold a StepsValue, since the cast result is used unchecked. Clearing the
    // list limits the total to this one gesture.
    auto* value = dynamic_cast<StepsValue*>(control.GetValue());
    value->steps.clear();
    control.PerformEvent(Mouse(E::kButtonPress, control, {10, 50}, keys), 0);
    // Window y grows downwards, so a positive pixel count lowers y: 1 pixel goes from 50 to 49.
    // The release comes at the same point and adds no distance of its own.
    control.PerformEvent(Mouse(E::kPointerMove, control, {10, 50 - pixels}, keys), 0);
    control.PerformEvent(Mouse(E::kButtonRelease, control, {10, 50 - pixels}, keys), 0);
    return value->Total();
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  MControl m_Window{nullptr, Text("Window")};
  bool m_Started = false;
};

TEST_F(Dragging, APlainDragMovesSixteenIncrementsPerPixelHalvedByTheFineBitAndByTheScale) {
  Start(1.0);
  auto* knob = new MKnob(m_Window, Text("Knob"), new StepsValue, 1);
  EXPECT_EQ(knob->m_Divisor, 1);
  // A pixel counts as four quarter pixels. With Command that gives 4 increments; without it they
  // count fourfold, which makes 16.
  EXPECT_EQ(StepsOfMove(*knob, 1), 16);
  EXPECT_EQ(StepsOfMove(*knob, 1, E::kCommandKey), 4) << "Command: single increments";
  EXPECT_EQ(StepsOfMove(*knob, -2), -32) << "downwards decreases";
  knob->SetDragState(MControlValueVerticalDragging::kFineCoarseFactor, true);
  EXPECT_EQ(StepsOfMove(*knob, 1), 8);
  // Cleared again so that the horizontal part below runs at the full 16 increments per pixel.
  knob->SetDragState(MControlValueVerticalDragging::kFineCoarseFactor, false);

  // Horizontal dragging follows x, rightwards increasing.
  knob->SetDragState(MControlValueVerticalDragging::kHorizontalDragging, true);
  // This gesture is sent by hand because StepsOfMove moves along y alone, so the list must be
  // cleared here too.
  auto* value = dynamic_cast<StepsValue*>(knob->GetValue());
  value->steps.clear();
  knob->PerformEvent(Mouse(E::kButtonPress, *knob, {10, 50}), 0);
  // Moves 2 pixels right and 30 down at once. The expected 32 is 2 * 16, so the vertical part must
  // count for nothing; followed as a vertical drag, it would have given a decrease.
  knob->PerformEvent(Mouse(E::kPointerMove, *knob, {12, 80}), 0);
  EXPECT_EQ(value->Total(), 32);
  EXPECT_EQ(knob->GetCursor({0, 0}, nullptr), MStdCursor::Hollow) << "while dragging";
  knob->PerformEvent(Mouse(E::kButtonRelease, *knob, {12, 80}), 0);
  EXPECT_EQ(knob->GetCursor({0, 0}, nullptr), MStdCursor::ArrowLR);
}

// The 16 increments of scale 1 become 8, and the distance stays linear: 3 pixels give 3 * 8 = 24.
TEST_F(Dragging, AtScaleTwoAPixelIsHalfAsFar) {
  Start(2.0);
  auto* knob = new MKnob(m_Window, Text("Knob"), new StepsValue, 1);
  EXPECT_EQ(StepsOfMove(*knob, 1), 8);
  EXPECT_EQ(StepsOfMove(*knob, 3), 24);
}

TEST_F(Dragging, EscapeRestoresThePressedRatioAfterManyStepsAndOtherwiseGoesToTheBase) {
  Start(1.0);
  auto* value = new StepsValue;
  auto* knob = new MKnob(m_Window, Text("Knob"), value, 1);
  ChangeCounter counter(*knob);
  knob->PerformEvent(Mouse(E::kButtonPress, *knob, {10, 50}), 0);
  // Sends 19 separate moves, from y = 49 to y = 31. Escape must then return to the ratio held at
  // the press and not just undo the latest move.
  for (int y = 49; y > 30; --y) knob->PerformEvent(Mouse(E::kPointerMove, *knob, {10, y}), 0);
  EXPECT_GT(value->GetValue(), 0.5);
  const int afterMoves = counter.changes;
  EXPECT_EQ(knob->Event(Key(MKeyCodes::kKeyEscape)), 1);
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.5);
  // Going back is reported as one change, however many moves it undoes.
  EXPECT_EQ(counter.changes, afterMoves + 1);
  knob->PerformEvent(Mouse(E::kButtonRelease, *knob, {10, 30}), 0);

  // Set on the value directly, which does not notify the control. The count checked below
  // therefore also shows that neither the release after Escape nor the second Escape reported a
  // change.
  value->SetValue(0.75);
  knob->Event(Key(MKeyCodes::kKeyEscape));
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.75) << "not dragging: the base control's Escape";
  EXPECT_EQ(counter.changes, afterMoves + 1);
}

TEST_F(Dragging, ADiscreteValueTakesQuarterPixelsPerStepUnlessTheLoaderMadeTheKnob) {
  Start(1.0);
  auto* knob = new MKnob(m_Window, Text("Stepped"), new Stepped(10), 1);
  // The divisor is the number of quarter pixels a step takes: 100 for this discrete value, against
  // 1 for the continuous one above.
  EXPECT_EQ(knob->m_Divisor, 100);
  knob->PerformEvent(Mouse(E::kButtonPress, *knob, {10, 50}), 0);
  // Each move is one pixel, or 4 quarter pixels, far below the 100 needed. The knob has to carry
  // the remainder from move to move, or slow dragging would never change the value.
  for (int i = 1; i <= 24; ++i) knob->PerformEvent(Mouse(E::kPointerMove, *knob, {10, 50 - i}), 0);
  EXPECT_EQ(knob->GetValue()->GetRatio(), 0.0) << "24 pixels: 96 quarter pixels carried";
  // y = 25 is the 25th pixel from the press at 50. The carried 96 plus 4 reaches 100, so the value
  // goes from 0 to 1 in the range 0 to 9.
  knob->PerformEvent(Mouse(E::kPointerMove, *knob, {10, 25}), 0);
  EXPECT_NEAR(knob->GetValue()->GetRatio(), 1.0 / 9, 1e-9) << "the 25th pixel: one value";

  MXmlItem definition(Text("knob"));
  MXmlItem* element = definition.GetSubItem(Text("value"));
  element->SetAttribute(MStringAndHashT<24>(Text("type")), MVariant("int"));
  MControlXmlLoader::Global().GetCreator(definition)->Create(m_Window, definition, 0);
  // The new control is fetched as the window's last child, so nothing else may be added to the
  // window between Create and this line.
  auto* loaded = dynamic_cast<MKnob*>(m_Window.GetChild(m_Window.GetChildCount() - 1));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->GetValue(), nullptr);
  // Makes sure the loaded value is a discrete one. With a continuous value a divisor of 1 would be
  // the normal result and the next check would prove nothing.
  EXPECT_GT(loaded->GetValue()->GetAvailableValueCount(), 0);
  EXPECT_EQ(loaded->m_Divisor, 1) << "the value came after construction";
}

// ---- The held pointer in a native window --------------------------------------------------------

class HeldPointer : public DialogFixture {
 protected:
  void SetUp() override {
    // The base fixture has to run first, because the knob is created in its owner window.
    DialogFixture::SetUp();
    m_Value = new StepsValue;
    m_Knob = new OpenKnob(*m_Owner, Text("Knob"), m_Value, 1);
    // The owner's area as its layout would leave it.
    m_Owner->m_ClientRect = m_Owner->m_HitRect = MRectT<int>(0, 0, 399, 299);
    m_Knob->m_LayoutRatio.y = 100;  // fills the place given
    // The edges are inclusive, so the knob covers 40 by 40 pixels with its top left corner at
    // (100, 100). The window pixel (120, 120) is then the local point (20, 20).
    m_Knob->LayoutItself(MRectT<int>(100, 100, 139, 139));
    m_Knob->InitializeControl();
  }
  void TearDown() override {
    // The switch is global and a test here turns it on; left set, it would change how later tests
    // drag.
    MWindows::EnableTabletMode = 0;
    DialogFixture::TearDown();
  }
  // A mouse event at a pixel of the owner window (y downwards).
  void Inject(appkit::EventKind kind, Point pixel) {
    // The injected position counts y from the bottom of the window, so the pixel row is turned
    // over. In a window 300 high, row 120 goes in as 180.
    m_System.InjectMouse(*m_Owner, kind, appkit::Button::kLeft, pixel.x, m_Owner->GetEffectiveSize().y - pixel.y);
  }
  // Counts all warps the server has recorded so far, so a check for "no new warp" needs the number
  // from before the step.
  size_t Warps() { return m_System.GetServer().GetWarps().size(); }

  StepsValue* m_Value = nullptr;
  OpenKnob* m_Knob = nullptr;
};

TEST_F(HeldPointer, EachStepPutsThePointerBackUnlessTabletModeOrAFailedWarp) {
  const Point at(120, 120);
  // Injected events find their control by position. This confirms that the knob is hit before the
  // drag checks rely on it.
  ASSERT_EQ(m_Owner->ControlDirectlyAtPos(at, 1), m_Knob);
  // The offset is measured from the starting pixel and not from the previous event: -2, -4 and -5
  // are steps of 2, 2 and 1 pixels.
  const auto inject = [&](appkit::EventKind kind, int dy) { Inject(kind, at + Point(0, dy)); };
  inject(appkit::EventKind::kButtonDown, 0);
  ASSERT_TRUE(m_Knob->IsDragging());
  // The window system takes its anchor at the first step and warps back at the next ones.
  inject(appkit::EventKind::kDragged, -2);
  inject(appkit::EventKind::kDragged, -4);
  EXPECT_EQ(Warps(), 1u);
  const Point held = m_Knob->m_StartPoint;
  inject(appkit::EventKind::kDragged, -5);
  EXPECT_EQ(Warps(), 2u);
  EXPECT_EQ(m_Knob->m_StartPoint, held) << "the start stays where the pointer is held";
  // The pointer is 5 pixels above the local y of 20, at 15. The distance is taken from the held
  // start point, at 16 increments per pixel, and not from the previous event's position.
  EXPECT_EQ(m_Value->steps.back(), 16 * (held.y - 15)) << "each move counts from the start";

  // With the pointer not put back, keeping the old start would count the same distance again at
  // the next move. The start therefore moves to the pointer: local y is 20 - 10 = 10.
  m_System.GetServer().SetNextWarpFails(true);
  inject(appkit::EventKind::kDragged, -10);
  EXPECT_EQ(m_Knob->m_StartPoint, Point(20, 10)) << "a failed warp: the start follows the pointer";

  MWindows::EnableTabletMode = 1;
  // Taken after the failed attempt, so that the comparison covers the tablet-mode step alone.
  const size_t before = Warps();
  inject(appkit::EventKind::kDragged, -15);
  EXPECT_EQ(Warps(), before) << "no warps in tablet mode";
  EXPECT_EQ(m_Knob->m_StartPoint, Point(20, 5));
  inject(appkit::EventKind::kButtonUp, -15);
  EXPECT_FALSE(m_Knob->IsDragging());
}

// ---- Clicks, cursors and help -------------------------------------------------------------------

class KnobClicks : public DialogFixture {
 protected:
  // Sets size and client area by hand, as no layout runs here. The area is 100 by 20 with
  // inclusive edges, so the face reaches to x = 20, the height, and the text area fills the rest
  // of the row.
  OpenKnob* NewKnob(MValue* value) {
    auto* knob = new OpenKnob(*m_Owner, Text("Knob"), value, 1);
    knob->m_Size = {100, 20};
    knob->m_ClientRect = MRectT<int>(0, 0, 99, 19);
    return knob;
  }
  // A left click at local (press and release through the control's event handling).
  static void Click(MControl& control, Point local, uint8_t keys = 0) {
    control.PerformEvent(Mouse(E::kButtonPress, control, local, keys), 0);
    control.PerformEvent(Mouse(E::kButtonRelease, control, local, keys), 0);
  }
};

TEST_F(KnobClicks, APressInTheTextAreaDoesNotDragAndItsReleaseOpensTextEntryOrTheValueMenu) {
  OpenKnob* knob = NewKnob(new MValueDouble(MTypeStorage<double, double>(0.5), 0.0, 1.0));
  // The points sit on both sides of the borders: x must be greater than the height of 20, and y =
  // 20 is already outside because the last row of the client area is 19.
  EXPECT_TRUE(knob->IsTextArea({21, 5}));
  EXPECT_FALSE(knob->IsTextArea({20, 5})) << "over the face (x up to the height)";
  EXPECT_FALSE(knob->IsTextArea({50, 20})) << "below the client area";
  EXPECT_EQ(knob->GetCursor({50, 5}, nullptr), MStdCursor::Link);
  EXPECT_EQ(knob->GetCursor({5, 5}, nullptr), MStdCursor::ArrowUD);

  knob->PerformEvent(Mouse(E::kButtonPress, *knob, {50, 5}), 0);
  EXPECT_FALSE(knob->IsDragging());
  knob->PerformEvent(Mouse(E::kButtonRelease, *knob, {50, 5}), 0);
  ASSERT_NE(knob->Dialog(), nullptr);
  // Ends the dialog with cancel before the next knob is tried, so it is not left open under the
  // following clicks.
  knob->Dialog()->EndModal(MModalValue::Cancel);

  // A stepped listable single value offers its menu instead.
  OpenKnob* stepped = NewKnob(new Stepped(4));
  // The same click as above, but on a value with four choices: the kind of value decides between
  // dialog and menu, not the place of the click.
  Click(*stepped, {50, 5});
  EXPECT_EQ(stepped->Dialog(), nullptr);
  EXPECT_NE(stepped->Menu(), nullptr);

  // Without text entry the text area drags like the face.
  OpenKnob* plain = NewKnob(new MValueDouble(MTypeStorage<double, double>(0.5), 0.0, 1.0));
  plain->SetValueFlag(MControlValue::kTextEntry, false);
  plain->PerformEvent(Mouse(E::kButtonPress, *plain, {50, 5}), 0);
  EXPECT_TRUE(plain->IsDragging());
  plain->PerformEvent(Mouse(E::kButtonRelease, *plain, {50, 5}), 0);
  EXPECT_EQ(plain->Dialog(), nullptr);
}

TEST_F(KnobClicks, ShiftClicksAndDoubleClicksEnterTextAndTheClickModesMenuOrCycle) {
  OpenKnob* knob = NewKnob(new MValueDouble(MTypeStorage<double, double>(0.5), 0.0, 1.0));
  // The point (5, 5) lies on the face, where a plain press would start a drag; the Shift key is
  // what turns the click into text entry.
  Click(*knob, {5, 5}, E::kShiftKey);
  ASSERT_NE(knob->Dialog(), nullptr) << "Shift over the face";
  knob->Dialog()->EndModal(MModalValue::Cancel);

  auto* value = new Stepped(3);
  OpenKnob* cycling = NewKnob(value);
  cycling->SetDragState(MControlValueVerticalDragging::kClickCycles, true);
  EXPECT_EQ(cycling->GetCursor({5, 5}, nullptr), MStdCursor::Link);
  // Two clicks take the value from 0 over 1 to 2, the end of its range. The backwards step is then
  // seen as 1.
  Click(*cycling, {5, 5});
  Click(*cycling, {5, 5});
  EXPECT_EQ(value->GetValue(), 2);
  // The right button acts on its press, so no release is sent. It must not leave a drag running
  // either, which is checked last.
  cycling->PerformEvent(Mouse(E::kRightButtonDown, *cycling, {5, 5}, E::kCommandKey), 0);
  EXPECT_EQ(value->GetValue(), 1) << "Command and the right button: backwards";
  EXPECT_FALSE(cycling->IsDragging());

  OpenKnob* menu = NewKnob(new Stepped(3));
  menu->SetDragState(MControlValueVerticalDragging::kClickOpensMenu, true);
  menu->PerformEvent(Mouse(E::kButtonPress, *menu, {5, 5}), 0);
  EXPECT_EQ(menu->Menu(), nullptr) << "not on the press";
  menu->PerformEvent(Mouse(E::kButtonRelease, *menu, {5, 5}), 0);
  EXPECT_NE(menu->Menu(), nullptr);
}

// Lets the control fill an empty help item and counts the entries named "controlitem" directly
// below it; children of other names are skipped. If a name is asked for, it receives the control
// name attribute, or an empty string when the control set none.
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

TEST_F(KnobClicks, HelpHasSevenLinesOrSixWithoutTextEntryAndNamesTheControl) {
  // Help is asked of a knob without a value, so the lines must come from the control's own
  // settings. Turning text entry off takes one line away.
  OpenKnob* knob = NewKnob(nullptr);
  std::string name;
  EXPECT_TRUE(knob->HasHelpInfo());
  EXPECT_EQ(HelpLines(*knob, &name), 7);
  EXPECT_EQ(name, "Knob");
  knob->SetValueFlag(MControlValue::kTextEntry, false);
  EXPECT_EQ(HelpLines(*knob), 6);
  auto* button = new MValueButton(*m_Owner, Text("Button"), nullptr, 0);
  EXPECT_EQ(HelpLines(*button, &name), 7);
  EXPECT_EQ(name, "Value button");
  EXPECT_EQ(button->m_ControlType, MControlType::Value);
  EXPECT_EQ(button->m_FillAlpha, -1) << "the value bar in the style's alpha";
  EXPECT_EQ(button->DetectResizability(), 1);
}

TEST_F(KnobClicks, TheSkinsKnobHasTheDraggingControlsClicksAndHelp) {
  struct SkinKnob : MCustomKnob {
    using MCustomKnob::MCustomKnob;
    MEditTextDialog* Dialog() const { return m_TextEntryDialog; }
  };
  auto* knob = new SkinKnob(*m_Owner, Text("Skin"), new MValueDouble(MTypeStorage<double, double>(0.5), 0.0, 1.0), 1);
  knob->m_Size = {40, 40};
  knob->m_ClientRect = MRectT<int>(0, 0, 39, 39);
  EXPECT_EQ(HelpLines(*knob), 7);
  // The double-click event alone opens the dialog; no release follows it.
  knob->PerformEvent(Mouse(E::kLeftDoubleClick, *knob, {5, 5}), 0);
  ASSERT_NE(knob->Dialog(), nullptr) << "a double click enters the value as text";
  knob->Dialog()->EndModal(MModalValue::Cancel);
  knob->SetValueFlag(MControlValue::kTextEntry, false);
  EXPECT_EQ(HelpLines(*knob), 6);
}

TEST_F(KnobClicks, TheLoadersRotatorIsAKnobOfTypeRotatorInTheLargeFont) {
  // The element's name selects the creator. No value element is inside, so the control is built
  // without a value, as the last check confirms.
  MXmlItem definition(Text("rotator"));
  definition.SetAttribute(MStringAndHashT<24>(Text("label")), MVariant("Drive"));
  MControlXmlLoader::Global().GetCreator(definition)->Create(*m_Owner, definition, 0);
  auto* rotator = dynamic_cast<MKnob*>(m_Owner->GetChild(m_Owner->GetChildCount() - 1));
  ASSERT_NE(rotator, nullptr);
  EXPECT_EQ(rotator->m_ControlType, MControlType::Rotator);
  EXPECT_EQ(rotator->m_ControlFont, MStdFont::Large1);
  EXPECT_EQ(Utf8(rotator->GetLabelContent().GetText()), "Drive");
  EXPECT_EQ(rotator->GetValue(), nullptr);
}

// ---- Switcher -----------------------------------------------------------------------------------

struct OpenSwitcher : MSwitcher {
  using MSwitcher::MSwitcher;
  MMenu* Menu() const { return m_ValueMenu; }
};

class Switchers : public DialogFixture {
 protected:
  // The last parameter chooses the form: 0 makes a switcher without buttons, 1 one with a left and
  // a right button.
  OpenSwitcher* NewSwitcher(MValue* value, char buttons) {
    auto* switcher = new OpenSwitcher(*m_Owner, Text("Switch"), value, 1, buttons);
    switcher->m_Size = {100, 20};
    switcher->m_ClientRect = MRectT<int>(0, 0, 99, 19);
    return switcher;
  }
};

TEST_F(Switchers, WithoutButtonsTheReleaseOfALeftClickAnywhereOpensTheValueMenu) {
  OpenSwitcher* switcher = NewSwitcher(new Stepped(3), 0);
  // The press is reported as handled although it opens nothing; the menu waits for the release.
  EXPECT_EQ(switcher->PerformEvent(Mouse(E::kButtonPress, *switcher, {90, 15}), 0), 1);
  EXPECT_EQ(switcher->Menu(), nullptr) << "the press does nothing";
  EXPECT_EQ(switcher->PerformEvent(Mouse(E::kButtonRelease, *switcher, {90, 15}), 0), 1);
  EXPECT_NE(switcher->Menu(), nullptr);
  EXPECT_EQ(switcher->GetCursor({1, 1}, nullptr), MStdCursor::Link);

  // With buttons but no value there is nothing to list, so a click between the buttons must leave
  // the menu closed.
  OpenSwitcher* empty = NewSwitcher(nullptr, 1);
  ASSERT_NE(empty->m_UpButton, nullptr);
  EXPECT_EQ(Utf8(empty->m_UpButton->GetName()), "Right");
  EXPECT_EQ(Utf8(empty->m_DownButton->GetName()), "Left");
  empty->PerformEvent(Mouse(E::kButtonPress, *empty, {10, 10}), 0);
  empty->PerformEvent(Mouse(E::kButtonRelease, *empty, {10, 10}), 0);
  EXPECT_EQ(empty->Menu(), nullptr) << "buttons and no value: the base control's click";
  EXPECT_NE(empty->GetCursor({1, 1}, nullptr), MStdCursor::Link);
}

TEST_F(Switchers, TheRightButtonRepeatsFasterDownToFortyMilliseconds) {
  // The range is far larger than the 44 steps made below, so reaching its end cannot be mistaken
  // for the repeating having stopped.
  auto* value = new Stepped(1000);
  OpenSwitcher* switcher = NewSwitcher(value, 1);
  ChangeCounter counter(*switcher);
  MRepeaterButton& right = *switcher->m_UpButton;
  right.PerformEvent(Mouse(E::kButtonPress, right, {1, 1}), 0);
  auto steps = [&] {
    // Runs the waiting events before the value is read, so steps still in the queue are included.
    MEventProcessor::Global.ExecuteEvents();
    return value->GetValue();
  };
  EXPECT_EQ(steps(), 1) << "the press steps at once";
  m_Loop.RunFor(499);
  EXPECT_EQ(steps(), 1);
  m_Loop.RunFor(1);
  EXPECT_EQ(steps(), 2) << "at 500 ms";
  // Each wait is nine tenths of the one before: 500, 450, 405 ms.
  m_Loop.RunFor(450);
  EXPECT_EQ(steps(), 3) << "then after 450 ms";
  m_Loop.RunFor(405);
  EXPECT_EQ(steps(), 4) << "then after 405 ms";
  // Running for exactly the current period gives one repeat per pass. Forty passes are more than
  // enough to shrink the period from under 405 ms to its limit of 40, and they bring the 4 steps
  // made so far to 44.
  for (int i = 0; i < 40; ++i) m_Loop.RunFor(right.GetPeriod());
  EXPECT_EQ(right.GetPeriod(), 40) << "never under 40 ms";
  EXPECT_EQ(steps(), 44);
  EXPECT_EQ(counter.changes, 44);
  right.PerformEvent(Mouse(E::kButtonRelease, right, {1, 1}), 0);
  // At 40 ms a second would hold 25 more repeats, so an unchanged value shows that the release
  // stopped them.
  m_Loop.RunFor(1000);
  EXPECT_EQ(steps(), 44);
}

TEST_F(Switchers, KeysAndTheWheelStepAndAnUnchangedValueFiresNothing) {
  auto* value = new Stepped(3);
  OpenSwitcher* switcher = NewSwitcher(value, 0);
  ChangeCounter counter(*switcher);
  // The key counts as handled even though the value is already at 0 and cannot go lower.
  EXPECT_EQ(switcher->Event(Key(MKeyCodes::kKeyDown)), 1);
  EXPECT_EQ(counter.changes, 0) << "UpDown at the range's end changes nothing";
  switcher->Event(Key(MKeyCodes::kKeyUp));
  switcher->Event(Key(MKeyCodes::kKeyUp));
  // The third press finds the value at its maximum of 2, so three keys give two changes.
  switcher->Event(Key(MKeyCodes::kKeyUp));
  EXPECT_EQ(value->GetValue(), 2);
  EXPECT_EQ(counter.changes, 2);

  E wheel = Mouse(E::kWheel, *switcher, {5, 5});
  // Half of the 120 that make up one wheel line. The step is not lost to rounding: the value goes
  // from 2 to 1.
  wheel.m_WheelDelta = -60;
  switcher->Event(wheel);
  EXPECT_EQ(value->GetValue(), 1) << "under a notch: one step";

  // Confirms that the keys and the wheel opened no menu, so the one found below comes from Return.
  EXPECT_EQ(switcher->Menu(), nullptr);
  EXPECT_EQ(switcher->Event(Key(MKeyCodes::kKeyEnter)), 1);
  EXPECT_NE(switcher->Menu(), nullptr) << "Return opens the value menu";
  std::string name;
  EXPECT_EQ(HelpLines(*switcher, &name), 3);
  EXPECT_EQ(name, "Switcher");
}

}  // namespace
