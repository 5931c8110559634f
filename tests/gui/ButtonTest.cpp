// Buttons: radio groups over one integer, saved switch state, the standard buttons of
// dialogs in a modal loop, the own fill of buttons without background, the repeater on the
// virtual clock, the choice between contents and the definition attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogFixture.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MStdCursor.h"
#include "gui/widgets/MButton.h"
#include "io/MBuffer.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "platform/runloop/RunLoop.h"

namespace {

// The buffer is read as a C string, so it must end in a zero byte. The std::string is built while
// the buffer still lives, so the result does not depend on it.
std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

MStringT<60> Str(const char* text) { return MStringT<60>(text); }

// Counts what the event queue delivers. Clicks and changes are queued rather than called at once,
// so the counters move only when MEventProcessor::Global.ExecuteEvents() runs, and a listener has
// to outlive that call.
struct Listener : MEventTarget {
  void OnClick(MOnClickParams&) { ++clicks; }
  void OnChange(MOnNotifyParams&) { ++changes; }
  int clicks = 0;
  int changes = 0;
};

// Records fills; "shape" is (50, 60, 70), "red" (200, 0, 0); texts 7 pixels a character.
class FillDrawer : public MDrawer {
 public:
  // Fixed measures make text sizes predictable: ten characters are 70 x 12.
  struct Font : MFont {
    bool HasProcessor() const override { return true; }
    int GetCharacterWidth(MChar) const override { return 7; }
    int GetLineHeight() const override { return 12; }
    int GetAscent() const override { return 9; }
  };
  MFont* GetFont(MStdFont::Enum) override { return &m_Font; }
  int GetMetrics(MStyleMetrics::Enum) override { return 0; }
  // Every colour other than Shape comes out as the same red, so a test can only tell Shape from
  // the rest.
  MColor GetColor(MStdColor::Enum color) override {
    return color == MStdColor::Shape ? MColor(50, 60, 70, 255) : MColor(200, 0, 0, 255);
  }
  // Both vectors grow together, so one index gives a fill's rectangle and its colour. The colour
  // operation is not recorded.
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum) override {
    m_Rects.push_back(rect);
    m_Colours.push_back(colour);
  }
  Font m_Font;
  std::vector<MRectT<int>> m_Rects;
  std::vector<MColor> m_Colours;
};

// The values go in as strings, numbers included, so loading has to convert them itself.
MXmlItem Definition(std::initializer_list<std::pair<const char*, const char*>> attributes) {
  MXmlItem item(Str("button"));
  for (const auto& a : attributes) item.SetAttribute(Str(a.first), MVariant(Str(a.second)));
  return item;
}

// ---- Groups and switch state --------------------------------------------------------------------

class ButtonGroup : public testing::Test {
 protected:
  // Both buttons store into one integer, and a button is on while that integer equals its own
  // switched value. The values must therefore differ. The m_NextInGroup pointers form a ring,
  // through which the button that is replaced can be reached from the one clicked.
  ButtonGroup() {
    for (MButton* button : {&m_First, &m_Second}) {
      button->m_Switchable = true;
      button->SetValueStorage(&m_Selected);
    }
    m_First.SetSwitchedValue(1);
    m_Second.SetSwitchedValue(2);
    m_First.m_NextInGroup = &m_Second;
    m_Second.m_NextInGroup = &m_First;
  }
  // Runs what the clicks have queued while the buttons and the window still exist; the members are
  // destroyed only after this body.
  ~ButtonGroup() override { MEventProcessor::Global.ExecuteEvents(); }

  MControl m_Window{nullptr, Str("Window")};
  MButton m_First{m_Window, Str("First"), MContent("1", MSet<char>{})};
  MButton m_Second{m_Window, Str("Second"), MContent("2", MSet<char>{})};
  // The start value equals the first button's switched value, so the first button is on when a
  // test begins.
  int32_t m_Selected = 1;
};

TEST_F(ButtonGroup, ClickingSelectsAndRepaintsTheReplacedButtonOnlyUnswitchableOnesSwitchOff) {
  // Repaints are compared with counts taken just before each step, since building the buttons may
  // already have invalidated them.
  const int firstPaints = m_First.GetInvalidateCount();
  m_Second.Click();
  EXPECT_EQ(m_Selected, 2);
  EXPECT_EQ(m_First.GetInvalidateCount(), firstPaints + 1) << "the replaced button shows it is off";
  EXPECT_TRUE(m_Second.IsSwitched());
  EXPECT_TRUE(m_Second.GetControlState().Has(3)) << "a selected button is painted clicked";
  EXPECT_FALSE(m_First.GetControlState().Has(3));

  const int secondPaints = m_Second.GetInvalidateCount();
  m_Second.Click();
  EXPECT_EQ(m_Selected, 2) << "the selected button stays on";
  EXPECT_EQ(m_Second.GetInvalidateCount(), secondPaints);
  EXPECT_EQ(m_First.GetInvalidateCount(), firstPaints + 1);

  // From here on the button may also go off. Until now a click on the selected button left the
  // integer at 2; now it writes the unswitched value 0.
  m_Second.m_Unswitchable = true;
  m_Second.SetUnswitchedValue(0);
  m_Second.Click();
  EXPECT_EQ(m_Selected, 0) << "an unswitchable one switches off to its unswitched value";
  // The first call finds the button off and selects it, 0 to 2. The second finds it on and
  // switches it off, 2 to 0, although its argument is 1 both times.
  m_Second.SetSwitched(1);
  EXPECT_EQ(m_Selected, 2);
  m_Second.SetSwitched(1);
  EXPECT_EQ(m_Selected, 0) << "SetSwitched on the selected unswitchable button switches it off too";
}

// A definition's "switched" selects a grouped button only when nonzero, as a saved state
// does; 0 leaves the group's selection where it is.
TEST_F(ButtonGroup, ADefinitionSelectsAGroupedButtonOnlyWhenSwitchedIsNonzero) {
  MXmlItem off = Definition({{"switched", "0"}});
  m_Second.LoadDefinition(off);
  EXPECT_EQ(m_Selected, 1) << "switched 0 does not select";
  MXmlItem on = Definition({{"switched", "1"}});
  m_Second.LoadDefinition(on);
  EXPECT_EQ(m_Selected, 2);
  m_Second.m_Unswitchable = true;
  m_Second.LoadDefinition(off);
  EXPECT_EQ(m_Selected, 2) << "nor does it switch a selected unswitchable button off";
}

// A grouped button saves whether it is on, as 1 or 0, and not the group's integer. Loading a 1
// therefore selects the button that loads it, and loading a 0 changes nothing.
TEST_F(ButtonGroup, SwitchedIsSavedAndLoaded) {
  MXmlItem first(Str("First")), second(Str("Second"));
  EXPECT_TRUE(m_First.SaveState(first));
  EXPECT_TRUE(m_Second.SaveState(second));
  ASSERT_NE(second.FindAttribute(MStringAndHashT<24>{Str("switched")}), nullptr);
  EXPECT_EQ(first.FindAttribute(MStringAndHashT<24>{Str("switched")})->m_Value.GetInt32(), 1);
  EXPECT_EQ(second.FindAttribute(MStringAndHashT<24>{Str("switched")})->m_Value.GetInt32(), 0);

  m_First.LoadState(first);
  EXPECT_EQ(m_Selected, 1) << "loading the selected state again changes nothing";
  // The second button reads the first one's saved item: the 1 in it counts, not the element's
  // name, so the group moves to 2.
  m_Second.LoadState(first);
  EXPECT_EQ(m_Selected, 2);
  m_First.LoadState(second);
  EXPECT_EQ(m_Selected, 2) << "a saved off does not select";

  // Ungrouped: only switchable buttons keep their state.
  MButton toggle(m_Window, Str("Toggle"), MContent());
  MXmlItem state(Str("Toggle"));
  // The button is not switchable yet, so the item must stay without the attribute. The same item
  // is used again below, once the button is.
  toggle.SaveState(state);
  EXPECT_EQ(state.FindAttribute(MStringAndHashT<24>{Str("switched")}), nullptr);
  toggle.m_Switchable = true;
  toggle.SetSwitched(1);
  EXPECT_TRUE(toggle.SaveState(state));
  // Switched off first, so that only the loaded value can bring it back on.
  toggle.SetSwitched(0);
  toggle.LoadState(state);
  EXPECT_TRUE(toggle.IsSwitched());
  MXmlItem empty(Str("Toggle"));
  toggle.LoadState(empty);
  EXPECT_TRUE(toggle.IsSwitched()) << "an absent attribute keeps the state";
}

TEST(Buttons, ASwitchButtonTogglesTheCallersChar) {
  MControl window(nullptr, Str("Window"));
  char state = 1;
  // The button works on the caller's variable through this pointer, so the char has to live as
  // long as the button.
  MButton button(window, Str("Switch"), MContent(), &state);
  EXPECT_TRUE(button.IsSwitched());
  button.Click();
  EXPECT_EQ(state, 0);
  state = 1;
  EXPECT_TRUE(button.IsSwitched()) << "the char is read, not copied";
  // The queue is global. It is run here while the button and the window still exist, so nothing is
  // left over for the next test.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(Buttons, ASwitchButtonWithoutACallersCharTogglesItsOwnState) {
  MControl window(nullptr, Str("Window"));
  const MContent content("Show", MSet<char>{3, 4});
  // The cast picks the constructor that takes a char pointer while giving it no char, so the
  // button falls back to a number of its own.
  MButton button(window, Str("Switch"), content, static_cast<char*>(nullptr));
  EXPECT_TRUE(button.m_Switchable);
  EXPECT_TRUE(button.m_Switched.IsOwnNumber());
  EXPECT_FALSE(button.IsSwitched());
  EXPECT_EQ(Text(button.m_Content.GetData()->m_Text), "Show");
  EXPECT_EQ(button.m_ControlType, MControlType::Button);
  // Taken before any click, this is the repaint count of a button built without a binding. The
  // bound button below is built the same way and may differ from it only by the repaint of the
  // binding.
  const int builtRepaints = button.GetInvalidateCount();
  button.Click();
  EXPECT_TRUE(button.IsSwitched());
  button.Click();
  EXPECT_FALSE(button.IsSwitched());

  // A caller's char that is on already is shown from the start.
  char on = 1;
  MButton bound(window, Str("Bound"), content, &on);
  EXPECT_TRUE(bound.IsSwitched());
  EXPECT_EQ(bound.GetInvalidateCount(), builtRepaints + 1) << "the binding repaints";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(Buttons, ASwitchableButtonClickedTwiceEndsOffAndNotifiesTwice) {
  MControl window(nullptr, Str("Window"));
  Listener listener;
  MButton button(window, Str("Toggle"), MContent(), MButton::MakeClickHandler(&listener, &Listener::OnClick));
  button.m_OnChange.Add(&listener, &Listener::OnChange);
  button.m_Switchable = true;
  button.Click();
  button.Click();
  EXPECT_FALSE(button.IsSwitched());
  // The button's state has already changed twice at this point, while the handlers have not run.
  // The queue must then deliver both clicks and both changes and not merge them into one.
  EXPECT_EQ(listener.clicks + listener.changes, 0) << "both run later";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.clicks, 2);
  EXPECT_EQ(listener.changes, 2);
  EXPECT_EQ(button.GetCursor({}, nullptr), MStdCursor::Link);
}

// ---- Standard buttons in a modal window -----------------------------------------------------------

class ModalButtons : public DialogFixture {};

// Looks at the window at the moment the handler runs. Afterwards the flag could not tell whether
// the click came before or after the end of the modal loop. The sender is cast without a check, so
// it may only be attached to controls.
struct ModalWitness : MEventTarget {
  void OnClick(MOnClickParams& params) {
    auto* button = static_cast<MControl*>(params.m_Sender);
    runningWhenClicked = button->GetWindow()->HasControlFlag(MControlFlag::kRunningModally);
    ++clicks;
  }
  bool runningWhenClicked = false;
  int clicks = 0;
};

TEST_F(ModalButtons, PresetOkRunsItsHandlersBeforeTheWindowEnds) {
  MWindow dialog(&m_Module.GetRootControl(), Str("Dialog"));
  dialog.SetControlFlag(MControlFlag::kAutoSaveState, false);
  dialog.MakeWindow(m_Owner.get(), Str("Dialog"), 0, {200, 200}, {300, 200}, 0);
  auto* ok = new MButton(dialog, Str("OkButton"), MButton::Preset::Ok);
  ModalWitness witness;
  ok->m_OnClick.Add(&witness, &ModalWitness::OnClick);
  EXPECT_EQ(Text(ok->m_Content.GetText()), "Ok");
  EXPECT_GE(ok->m_MinimalClientSize.y, 24);
  EXPECT_EQ(ok->m_ModalValue, MModalValue::Ok);
  EXPECT_EQ(ok->m_Content.GetData()->m_Alignment, 0) << "centred";

  // DoModal returns only when the dialog has ended, so the click has to be arranged before it. The
  // loop then delivers it: a click carried out right here would find the window not yet running
  // modally, and the witness would record false.
  m_Driver.Click("OkButton");
  EXPECT_EQ(dialog.DoModal(), MModalValue::Ok);
  EXPECT_EQ(witness.clicks, 1);
  EXPECT_TRUE(witness.runningWhenClicked) << "the handler ran inside the modal loop";
  EXPECT_EQ(m_System.GetModalLoopsCut(), 0);
}

TEST_F(ModalButtons, PresetsGiveTheirTextsAndModalValues) {
  struct Case {
    MButton::Preset::Enum preset;
    const char* text;
    MModalValue::Enum value;
  };
  // Close has its own text but shares Cancel's value, so the two cannot be told apart by the modal
  // result. Process carries None.
  const Case cases[] = {{MButton::Preset::Ok, "Ok", MModalValue::Ok},
                        {MButton::Preset::Cancel, "Cancel", MModalValue::Cancel},
                        {MButton::Preset::Close, "Close", MModalValue::Cancel},
                        {MButton::Preset::Yes, "Yes", MModalValue::Yes},
                        {MButton::Preset::No, "No", MModalValue::No},
                        {MButton::Preset::Process, "Process", MModalValue::None}};
  for (const Case& c : cases) {
    MButton button(*m_Owner, Str("Preset"), c.preset);
    EXPECT_EQ(Text(button.m_Content.GetText()), c.text);
    EXPECT_EQ(button.m_ModalValue, c.value) << c.text;
    EXPECT_EQ(button.m_MinimalClientSize.y, 24) << c.text;
    EXPECT_EQ(button.m_ControlType, MControlType::Button);
    const bool process = c.preset == MButton::Preset::Process;
    EXPECT_EQ(button.m_Content.GetIcon(), process ? MStdIcon::ParseString(Str("process")) : -1) << c.text;
    // 24 is 8 + 16, the bits 3 and 4. The Process preset is checked for its icon and the side of
    // its text instead.
    if (process) EXPECT_EQ(button.m_Content.GetData()->m_TextSide, MSide::Right);
    else EXPECT_EQ(button.m_Content.GetOptions().GetBits(), 24) << c.text;
  }
}

TEST_F(ModalButtons, AReleaseInsideAnInitialisedWindowInitialisesTheButtonAgain) {
  auto* button = new MButton(*m_Owner, Str("Go"), MContent("Go", MSet<char>{}));
  // The button gets its size before the window is initialised, and the assertion below makes sure
  // it is visible before any event is sent to it.
  button->m_Size = MVector2DT<int>(40, 20);
  m_Owner->FirstInitialize();
  ASSERT_TRUE(button->IsVisible());
  MSystemEventParams press;
  press.m_Kind = MSystemEventParams::kButtonPress;
  MSystemEventParams release = press;
  release.m_Kind = MSystemEventParams::kButtonRelease;
  button->Event(press);
  EXPECT_TRUE(button->GetControlState().Has(3)) << "pushed: painted clicked";
  // Read after the press, so the one initialisation expected below belongs to the release alone.
  const int initialized = button->GetInitializeCount();
  button->Event(release);
  EXPECT_EQ(button->GetInitializeCount(), initialized + 1);
  EXPECT_FALSE(button->GetControlState().Has(3));
  MEventProcessor::Global.ExecuteEvents();
}

// ---- Own fill -------------------------------------------------------------------------------------

TEST(ButtonFill, WithoutBackgroundTheFillFollowsTheState) {
  MControl window(nullptr, Str("Window"));
  MButton button(window, Str("Flat"), MContent());
  // Without a background the control type changes to NoBackground, and the button then paints its
  // own fill, which the rest of this test checks.
  button.SetShowBackground(0);
  ASSERT_EQ(button.m_ControlType, MControlType::NoBackground);
  button.m_Size = MVector2DT<int>(30, 10);

  struct Case {
    const char* state;
    bool resting, highlighted, clicked;
    uint8_t fillAlpha;
    int alpha;  // -1: nothing painted
    MColor colour;
  };
  // The clicked colour is the shape colour scaled until its largest channel reaches 255: 50 * 255
  // / 70 = 182, 60 * 255 / 70 = 218 and 70 becomes 255. The alphas are put in per case.
  const MColor shape(50, 60, 70, 0), bright(182, 218, 255, 0);
  // The fill alpha scales the state's strength: 230 at 128 of 255 gives 115. At 0 nothing is left,
  // and no rectangle is painted at all.
  const Case cases[] = {
      {"idle", false, false, false, 255, -1, shape},
      {"resting", true, false, false, 255, 10, shape},
      {"highlighted", false, true, false, 255, 30, shape},
      {"clicked", false, false, true, 255, 230, bright},
      {"clicked, half", false, false, true, 128, 115, bright},
      {"clicked, no fill alpha", false, false, true, 0, -1, bright},
  };
  for (const Case& c : cases) {
    // One button serves all cases, so each round sets all four inputs and no case inherits
    // anything from the one before.
    button.m_RestingFill = c.resting;
    button.SetControlFlag(MControlFlag::kPointerInside, c.highlighted);
    button.m_PushedByMouse = c.clicked;
    button.m_FillAlpha = c.fillAlpha;
    FillDrawer drawer;
    // The result is true even when nothing is painted.
    EXPECT_TRUE(button.PaintBackground(drawer)) << c.state;
    if (c.alpha < 0) {
      EXPECT_TRUE(drawer.m_Rects.empty()) << c.state;
      continue;
    }
    ASSERT_EQ(drawer.m_Rects.size(), 1u) << c.state;
    // A size of 30 x 10 gives the corners 29 and 9, as right and bottom are inclusive.
    EXPECT_EQ(drawer.m_Rects[0], MRectT<int>(0, 0, 29, 9));
    MColor expected = c.colour;
    expected.a = static_cast<uint8_t>(c.alpha);
    EXPECT_EQ(drawer.m_Colours[0], expected) << c.state;
    EXPECT_EQ(button.HasControlFlag(MControlFlag::kColorInversion), c.clicked) << "the inversion follows the click";
  }

  // An explicit colour with a coloured fill paints at its own strength.
  button.m_FillAlpha = 255;
  button.m_PushedByMouse = false;
  button.SetControlFlag(MControlFlag::kPointerInside, false);
  button.m_RestingFill = false;
  button.m_FillColor = MColor(10, 20, 30, 200);
  button.m_ColoredFill = true;
  FillDrawer strong;
  button.PaintBackground(strong);
  ASSERT_EQ(strong.m_Colours.size(), 1u);
  EXPECT_EQ(strong.m_Colours[0], MColor(10, 20, 30, 200));
  // With alpha 0 the explicit colour no longer counts and the standard colour takes over. The
  // click gives it the strength 230, but its red stays at 200 and is not raised to 255.
  button.m_FillColor.a = 0;
  button.m_FillStdColor = MStdColor::Red;
  button.m_PushedByMouse = true;
  FillDrawer standard;
  button.PaintBackground(standard);
  ASSERT_EQ(standard.m_Colours.size(), 1u);
  EXPECT_EQ(standard.m_Colours[0], MColor(200, 0, 0, 230)) << "a standard colour is not brightened";
}

TEST(ButtonFill, ColouredButtonsAreGreenWhileOnAndRedWhileOff) {
  MControl window(nullptr, Str("Window"));
  MButton button(window, Str("Colored"), MContent());
  button.m_Switchable = true;
  button.m_ButtonColored = true;
  FillDrawer drawer;
  // The colour is worked out while painting, so m_Colorize is read only after PaintBackground, and
  // a switch shows in it from the next painting on.
  button.PaintBackground(drawer);
  EXPECT_EQ(button.m_Colorize, MColor(255, 0, 0, 255));
  button.SetSwitched(1);
  button.PaintBackground(drawer);
  EXPECT_EQ(button.m_Colorize, MColor(0, 255, 0, 255));
  EXPECT_TRUE(drawer.m_Rects.empty()) << "a button with background leaves it to the style";
}

// ---- Repeater -------------------------------------------------------------------------------------

class Repeater : public testing::Test {
 protected:
  // SetMainLoop returns the loop it replaces, which is kept for the destructor. The manual loop is
  // declared first, so it exists before it is installed, and the button is built after it has
  // become the main loop.
  Repeater() : m_Previous(runloop::SetMainLoop(&m_Loop)) {
    m_Button.m_OnClick.Add(&m_Listener, &Listener::OnClick);
  }
  ~Repeater() override {
    // The order matters: the button stops while its own loop is still the main one, then the
    // earlier loop comes back, and last the queued clicks run while the listener and the button
    // still exist.
    m_Button.Stop();
    runloop::SetMainLoop(m_Previous);
    MEventProcessor::Global.ExecuteEvents();
  }
  // Runs the queue before it reads the counter; otherwise clicks already made but not yet
  // delivered would be missing from the number.
  int Clicks() {
    MEventProcessor::Global.ExecuteEvents();
    return m_Listener.clicks;
  }
  static MSystemEventParams Mouse(int32_t kind) {
    MSystemEventParams params;
    params.m_Kind = kind;
    return params;
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous;
  Listener m_Listener;
  MControl m_Window{nullptr, Str("Window")};
  MRepeaterButton m_Button{m_Window, Str("Repeat"), MContent()};
};

// Each tick shortens the period by a tenth: 500, 450, 405. The clicks fall at 0, 500 and 950 ms,
// and the next would come at 1355, so a button held for one second has clicked three times.
TEST_F(Repeater, HeldItClicksFasterAndFasterAndTheReleaseOnlyStopsIt) {
  m_Button.Event(Mouse(MSystemEventParams::kButtonPress));
  EXPECT_EQ(Clicks(), 1) << "the press clicks at once";
  // Stopping one millisecond before the first tick and then adding that millisecond fixes the
  // delay at exactly 500.
  m_Loop.RunFor(499);
  EXPECT_EQ(Clicks(), 1);
  m_Loop.RunFor(1);
  EXPECT_EQ(Clicks(), 2) << "at 500 ms";
  m_Loop.RunFor(450);
  EXPECT_EQ(Clicks(), 3) << "at 950 ms";
  m_Loop.RunFor(50);
  EXPECT_EQ(Clicks(), 3) << "one second held: three clicks";
  EXPECT_EQ(m_Button.GetPeriod(), 405);

  m_Button.Event(Mouse(MSystemEventParams::kButtonRelease));
  EXPECT_FALSE(m_Button.IsRunning());
  m_Loop.RunFor(2000);
  EXPECT_EQ(Clicks(), 3) << "the release does not click";
}

TEST_F(Repeater, ThePeriodShrinksToTheMinimalDelayAndInitialisingStopsIt) {
  m_Button.Push({});
  // The period is read anew in each round, so each run lasts exactly until the next tick: 40 ticks
  // and the first push make 41 clicks. Shrinking by a tenth from 500 reaches 40 after about 24
  // ticks, so the later rounds run at the lower limit.
  for (int i = 0; i < 40; ++i) m_Loop.RunFor(m_Button.GetPeriod());
  EXPECT_EQ(m_Button.GetPeriod(), 40);
  EXPECT_EQ(Clicks(), 41);
  m_Button.InitializeControl();
  EXPECT_FALSE(m_Button.IsRunning());
  m_Loop.RunFor(1000);
  EXPECT_EQ(Clicks(), 41);

  m_Button.PushKey({});
  EXPECT_EQ(m_Button.GetPeriod(), 500) << "every push starts from the initial delay";
  // The push by key clicked once, 41 to 42, and letting go adds nothing. The count is read after
  // the release, so a click made there would show.
  m_Button.UnpushKey({});
  EXPECT_EQ(Clicks(), 42);
  EXPECT_FALSE(m_Button.IsRunning());
}

TEST_F(Repeater, DestroyedWhileRepeatingItLeavesTheLoopFirst) {
  // The count before the button exists, so that the checks below see only the timer the button
  // adds and takes away.
  const int timers = m_Loop.GetTimerCount();
  auto* button = new MRepeaterButton(m_Window, Str("Going"), MContent());
  button->m_OnClick.Add(&m_Listener, &Listener::OnClick);
  button->Push({});
  EXPECT_TRUE(button->IsRunning());
  EXPECT_EQ(m_Loop.GetTimerCount(), timers + 1);
  m_Loop.RunFor(500);
  // Besides counting, this empties the queue, so no click of the button is still waiting when it
  // is deleted. The two clicks are the push and the tick at 500 ms.
  EXPECT_EQ(Clicks(), 2);
  delete button;
  EXPECT_EQ(m_Loop.GetTimerCount(), timers);
  m_Loop.RunFor(2000);
  EXPECT_EQ(Clicks(), 2) << "no tick reaches the destroyed button";
}

// ---- Contents and definition --------------------------------------------------------------------

TEST(ButtonContents, AnAdaptiveContentThatDoesNotFitFallsBack) {
  MControl window(nullptr, Str("Window"));
  char secondary = 0;
  MButton button(window, Str("Adaptive"), MContent("plain", MSet<char>{}));
  button.m_Switchable = true;
  button.SetSwitchedContent(MContent("switched", MSet<char>{}));
  button.SetSecondaryState(MTypeStorage<char, char>(&secondary));
  button.SetSecondaryContentColor(MStdColor::Red);
  button.SetAdaptiveContent(MContent("adaptive!!", MSet<char>{}));  // 70 x 12
  button.m_AdaptiveContentEnabled = true;
  FillDrawer drawer;
  // The height 12 is exactly one line, so the width alone decides: ten characters need 70, which
  // just fits, and 69 is one too narrow.
  auto shown = [&](int width) { return Text(button.GetContent(&drawer, MVector2DT<int>(width, 12)).GetText()); };

  EXPECT_EQ(shown(70), "adaptive!!");
  EXPECT_EQ(shown(69), "plain");
  EXPECT_EQ(Text(button.GetContent(nullptr, MVector2DT<int>(100, 12)).GetText()), "plain") << "no drawer: not measured";
  button.SetSwitched(1);
  EXPECT_EQ(shown(69), "switched");
  // The button is still on. Only its switched content is withdrawn, so the plain one shows again.
  button.DisableSwitchedContent();
  EXPECT_EQ(shown(69), "plain");
  // Changed directly in the caller's variable and not through the button: the storage reads it
  // when the content is chosen.
  secondary = 1;
  EXPECT_EQ(shown(69), "plain");
  // The text is still "plain", so only the colour can tell the two apart. The check after it shows
  // that the button's own content keeps its colour.
  EXPECT_EQ(button.GetContent(&drawer, MVector2DT<int>(69, 12)).GetData()->m_TextColor, MStdColor::Red)
      << "the secondary content is the plain one in the secondary colour";
  EXPECT_EQ(button.m_Content.GetData()->m_TextColor, MStdColor::Text);
  EXPECT_EQ(shown(70), "adaptive!!") << "a fitting adaptive content comes first";
}

TEST(ButtonDefinition, AttributesOfTheButtonElement) {
  MControl window(nullptr, Str("Window"));
  MButton button(window, Str("Defined"), MContent());
  // The keyword in capitals is recognised all the same. "3" has its lowest bit set, 3 & 1 = 1, and
  // so counts as on, while the two switch values are taken as whole numbers, the negative one
  // included.
  MXmlItem item = Definition({{"text", "Stop"},
                              {"modalvalue", "CANCEL"},
                              {"showbackground", "0"},
                              {"switchable", "3"},
                              {"buttoncolored", "1"},
                              {"switchedvalue", "7"},
                              {"unswitchedvalue", "-2"},
                              {"switched", "1"}});
  button.LoadDefinition(item);
  EXPECT_EQ(button.m_ModalValue, MModalValue::Cancel);
  EXPECT_EQ(button.m_ControlType, MControlType::NoBackground);
  EXPECT_EQ(Text(button.m_Content.GetText()), "Stop");
  EXPECT_TRUE(button.m_Switchable) << "a flag keeps the lowest bit";
  EXPECT_TRUE(button.m_ButtonColored);
  EXPECT_FALSE(button.m_Unswitchable);
  EXPECT_EQ(button.m_SwitchedValue, 7);
  EXPECT_EQ(button.m_UnswitchedValue, -2);
  EXPECT_TRUE(button.IsSwitched());
  EXPECT_FALSE(button.IsDefault());

  // Loaded over the first definition, on the same button: the modal value goes from Cancel back to
  // None instead of being kept, and the control type returns to Button.
  MXmlItem other = Definition({{"modalvalue", "maybe"}, {"showbackground", "1"}, {"", "1"}});
  button.LoadDefinition(other);
  EXPECT_EQ(button.m_ModalValue, MModalValue::None) << "an unknown keyword";
  EXPECT_EQ(button.m_ControlType, MControlType::Button);
  EXPECT_TRUE(button.IsDefault()) << "the attribute without a name is read as written";
}

}  // namespace
