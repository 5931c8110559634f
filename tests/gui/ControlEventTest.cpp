// Events through a window's control tree, fed by the headless window system: hit testing,
// enabled states, capture and queued clicks, the system-event hook and the "Help" menu, the
// default keys, the keyboard focus, activation under a modal window and the cursors.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/lists/MMenu.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Point = MVector2DT<int>;
using E = MSystemEventParams;
using appkit::Button;
using appkit::EventKind;

// Copies the UTF-8 bytes by their stored length, so that strings can be compared and printed.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A control that records what reaches it and answers as the test says.
struct Probe : MControl {
  // Position and size are set directly, so the pointer positions in the tests can be worked out
  // from the numbers given here, relative to the parent.
  Probe(MControl* parent, const char* id, Point position, Point size) : MControl(parent, MStringT<60>(id)) {
    m_Position = position;
    m_Size = size;
  }
  // The kind is recorded before the answer is chosen, so Count also sees events that the control
  // declines. Kinds in handled are answered with 1 and do not reach the base class; the others
  // take the normal path of MControl.
  int Event(const MSystemEventParams& e) override {
    kinds.push_back(e.m_Kind);
    // Notes whom the window names as focused at the moment this control learns of its loss, which
    // fixes the order of the two steps.
    if (e.m_Kind == E::kFocusLost) focusAtLoss = GetFocusedControl();
    if (handled.count(e.m_Kind)) return 1;
    return MControl::Event(e);
  }
  int PreEvent(MControl* target, const MSystemEventParams& e) override {
    // Counts the kinds numbered up to kButtonRelease, so it relies on the numeric order of the
    // kinds. The event is passed on either way.
    if (e.m_Kind <= E::kButtonRelease) ++preEvents;
    return MControl::PreEvent(target, e);
  }
  // Every request is counted, even when the answer is left to MControl, so a test can tell "not
  // asked" from "asked and declined".
  int GetCursor(Point position, MCursor** object) override {
    ++cursorAsked;
    return cursor == kDefault ? MControl::GetCursor(position, object) : cursor;
  }
  // The answer is fixed by the test; AfterDragDrop then records how a drag that started at this
  // control ended, 1 for accepted and 0 for refused.
  char CanDrop(MControl&, const MStringT<60>&, Point) override { return accepts; }
  void AfterDragDrop(MControl&, const MStringT<60>&, Point, char accepted) override { dragEnds.push_back(accepted); }
  char CanClose() override { return mayClose; }
  int Count(int kind) const {
    int n = 0;
    // The comparison is evaluated first and adds 1 for a match and 0 otherwise.
    for (int k : kinds) n += k == kind;
    return n;
  }
  // Stands for "let MControl choose". It cannot be -1, because -1 is a real answer, with which a
  // control leaves the choice to others.
  static constexpr int kDefault = -100;
  std::vector<int> kinds;
  std::set<int> handled;
  int preEvents = 0;
  int cursor = kDefault;
  int cursorAsked = 0;
  char accepts = 0;
  char mayClose = 1;
  std::vector<char> dragEnds;
  MControl* focusAtLoss = nullptr;
};

// The cursors shown, as the style is asked for them.
struct CursorStyle : MPlainStyle {
  // Notes the request and then lets the plain style serve it, so the cursor logic runs as usual
  // and the last entry is the cursor shown last.
  MCursor* GetCursor(MStdCursor::Enum cursor, MControl* control, MControlState::Set state) override {
    shown.push_back(cursor);
    return MPlainStyle::GetCursor(cursor, control, state);
  }
  std::vector<int> shown;
};

struct ClickCounter : MEventTarget {
  void OnClick(MOnClickParams& params) {
    ++clicks;
    // The position is kept so that a test can check which coordinates a click is reported in.
    last = params.m_Position;
  }
  int clicks = 0;
  Point last;
};

// The user of menus and the help window.
struct User {
  // Stands in for running a menu: it notes the rows as "text|description|id" and returns at once
  // the ID the test put in answer. -1 stands for a menu closed without a choice.
  static int Choose(MMenu& menu, MControl* over) {
    ++menus;
    rows.clear();
    for (int i = 0; i < menu.GetItemCount(); ++i)
      rows.push_back(Text(menu.GetMenuItem(i).m_Text) + "|" + Text(menu.GetMenuItem(i).m_Description) + "|" +
                     std::to_string(menu.GetMenuItem(i).m_ID));
    shownOver = over;
    return answer;
  }
  // Records the request instead of opening a help window.
  static void Help(MWindowsModule&, int reason, MControl* control) {
    helpReasons.push_back(reason);
    helpFor.push_back(control);
  }
  // The records are static because the hooks are plain functions without an object. They would
  // carry over from one test to the next without this call, which SetUp makes and loops over cases
  // repeat.
  static void Reset() {
    menus = 0;
    rows.clear();
    shownOver = nullptr;
    answer = -1;
    helpReasons.clear();
    helpFor.clear();
  }
  static inline int menus = 0;
  static inline std::vector<std::string> rows;
  static inline MControl* shownOver = nullptr;
  static inline int answer = -1;
  static inline std::vector<int> helpReasons;
  static inline std::vector<MControl*> helpFor;
};

// Consumes the kinds it is told to in its copy, and records every kind it hears.
struct Hook : MEventTarget {
  // Notes the kind first, so heard holds what arrived. It consumes an event by overwriting the
  // kind in the event that the parameters point at; the sender sees that change after the handlers
  // have run.
  void OnSystemEvent(MOnSystemEventParams& params) {
    heard.push_back(params.m_Event->m_Kind);
    if (consume.count(params.m_Event->m_Kind)) params.m_Event->m_Kind = E::kConsumed;
  }
  std::set<int> consume;
  std::vector<int> heard;
};

class ControlEvents : public ::testing::Test {
 protected:
  // The order matters: the window system is initialized on MWindows::Instance after AddReference,
  // with its screen already set, and the module with its style follows once that is done. The
  // previous loop and hooks are kept for TearDown.
  void SetUp() override {
    MWindows::AddReference();
    // The test's loop takes the place of the real one, so that queued work runs when a test calls
    // Heartbeat and not at some time in between.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
    m_Module = std::make_unique<MWindowsModule>();
    m_Module->SetDefaultStyle(&m_Style);
    User::Reset();
    // From here on no test can open a real menu or help window and wait for a user.
    m_PreviousMenu = MMenu::SetRunHook(&User::Choose);
    m_PreviousHelp = MWindowsModule::SetHelpHook(&User::Help);
  }
  // Undoes SetUp from the top down: hooks first, then the module while MWindows is still working,
  // then the window system, the loop and the reference.
  void TearDown() override {
    MMenu::SetRunHook(m_PreviousMenu);
    MWindowsModule::SetHelpHook(m_PreviousHelp);
    // A test that stops halfway may leave this pointing at a control that no longer exists.
    MWindows::Instance->m_DragSource = nullptr;
    m_Module.reset();
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    // A static switch, put back for the tests that follow even if one fails while tablet mode is
    // on.
    MWindows::EnableTabletMode = 0;
  }
  // A window of the module with its native window, laid out at its own size.
  Probe* NewWindow(Point size = {200, 100}) {
    // Windows are children of the module's root control. A test deletes its window itself, and the
    // probes under it go along.
    auto* window = new Probe(&m_Module->GetRootControl(), "Window", {0, 0}, size);
    // With these flags off nothing moves or resizes the window on its own. The pointer positions
    // in the tests count on a window of just the given size.
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter, MControlFlag::kAutoSaveState,
                     MControlFlag::kResizableX, MControlFlag::kResizableY, MControlFlag::kFitFixedDimensions})
      window->SetControlFlag(flag, false);
    return window;
  }
  // Kept apart from NewWindow so that a test can add its controls in between and have them in
  // place when FirstInitialize runs. Pass false for key when the test is about showing or
  // activating the window itself.
  void Open(Probe& window, bool key = true) {
    window.CreateSystemWindow(MStringT<60>("Window"), 0, {0, 0}, window.m_Size, nullptr, 0);
    window.FirstInitialize();
    if (key) m_System.GetServer().MakeKey(m_System.GetWindowRecord(window));
  }
  // The platform's mouse event at a window position (the view's y runs upwards).
  bool Mouse(Probe& window, EventKind kind, Button button, Point p, uint32_t modifiers = 0) {
    // Turns the y axis round: in a window 100 high, a test position (20, 20) is sent as (20, 80).
    // The result says whether the window took the event.
    return m_System.InjectMouse(window, kind, button, p.x, window.m_Size.y - p.y, modifiers);
  }
  // A key pressed with the pointer at a window position.
  bool Key(Probe& window, const std::u16string& characters, uint16_t keyCode, uint32_t modifiers = 0,
           Point pointer = {0, 0}) {
    appkit::InputEvent event;
    event.kind = EventKind::kKeyDown;
    event.characters = characters;
    event.keyCode = keyCode;
    event.modifierFlags = modifiers;
    // A key event carries the pointer position too, turned round as in Mouse. Help keys use it to
    // find their control, and shortcut records pass it on.
    event.x = pointer.x;
    event.y = window.m_Size.y - pointer.y;
    return m_System.InjectEvent(window, event);
  }
  // One beat of the GUI root's timer: it runs the queued events.
  static void Heartbeat() { MWindows::OnTimerHandler(); }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  // Declared before m_Module, so it is destroyed after it: the module is given a pointer to this
  // style and not a style of its own.
  CursorStyle m_Style;
  std::unique_ptr<MWindowsModule> m_Module;
  MMenu::RunHook m_PreviousMenu = nullptr;
  MWindowsModule::HelpHook m_PreviousHelp = nullptr;
};

TEST_F(ControlEvents, PressesCountAsHandledByButtonAndCaptionPart) {
  Probe* window = NewWindow();
  auto* control = new Probe(window, "Control", {10, 10}, {40, 20});
  Open(*window);
  // With this flag on, the window would take the left press that the controls decline, and the
  // first left press below would count as handled.
  window->SetControlFlag(MControlFlag::kMoveByCaption, false);
  EXPECT_TRUE(Mouse(*window, EventKind::kButtonDown, Button::kRight, {20, 20})) << "no context click for the host";
  EXPECT_EQ(control->Count(E::kRightButtonDown), 1);
  EXPECT_EQ(window->Count(E::kRightButtonDown), 0) << "the deepest control keeps the right press";
  Mouse(*window, EventKind::kButtonUp, Button::kRight, {20, 20});
  // Neither the control nor the window wants the press, so the result is false.
  EXPECT_FALSE(Mouse(*window, EventKind::kButtonDown, Button::kLeft, {20, 20}));
  EXPECT_EQ(window->Count(E::kButtonPress), 1) << "the declined left press goes back up";
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {20, 20});
  window->SetControlFlag(MControlFlag::kMoveByCaption, true);
  // The same press at the same place is now handled, because the window can be dragged by it.
  EXPECT_TRUE(Mouse(*window, EventKind::kButtonDown, Button::kLeft, {20, 20}));
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {20, 20});

  // A caption part reports what its handler said.
  struct Case {
    int kind;
    bool captionPart;
    int expected;
  };
  // Outside a caption, right and middle presses count as handled even if nobody reacts. For a
  // caption part the handler's answer, here 0, is passed on. Plain moves are not forced to
  // handled.
  for (const Case& c : {Case{E::kRightButtonDown, false, 1}, Case{E::kMiddleButtonDown, false, 1},
                        Case{E::kRightButtonDown, true, 0}, Case{E::kMiddleButtonDown, true, 0},
                        Case{E::kButtonPress, true, 0}, Case{E::kPointerMove, false, 0}}) {
    control->SetControlFlag(MControlFlag::kCaptionPanel, c.captionPart);
    window->SetControlFlag(MControlFlag::kMoveByCaption, false);
    MSystemEventParams e;
    e.m_Kind = c.kind;
    e.m_X = 20;
    e.m_Y = 20;
    EXPECT_EQ(control->EventDispatcher(e), c.expected) << c.kind << " " << c.captionPart;
    // A press leaves the mouse captured by the control; without the release that would still hold
    // in the next case.
    control->ReleaseCapture();
  }
  delete window;
}

TEST_F(ControlEvents, TheEarlierOfOverlappingSiblingsAndNeverAStaticControlGetsTheMouse) {
  // First covers 10 to 50 on both axes and Second 30 to 70, so (35, 35) lies in both and (60, 60)
  // in Second alone. The image covers x 110 to 130 and y 20 to 40 of the window.
  Probe* window = NewWindow();
  auto* first = new Probe(window, "First", {10, 10}, {40, 40});
  auto* second = new Probe(window, "Second", {30, 30}, {40, 40});
  auto* panel = new Probe(window, "Panel", {100, 10}, {60, 60});
  auto* image = new Probe(panel, "Image", {10, 10}, {20, 20});
  image->SetControlFlag(MControlFlag::kStatic, true);
  Open(*window);
  Mouse(*window, EventKind::kButtonDown, Button::kLeft, {35, 35});
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {35, 35});
  EXPECT_EQ(first->Count(E::kButtonPress), 1);
  EXPECT_EQ(second->Count(E::kButtonPress), 0);
  Mouse(*window, EventKind::kButtonDown, Button::kLeft, {60, 60});
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {60, 60});
  EXPECT_EQ(second->Count(E::kButtonPress), 1) << "outside the first one the second is hit";

  Mouse(*window, EventKind::kButtonDown, Button::kLeft, {115, 25});
  // No event of any kind reached the static control, not even one for the pointer entering it.
  EXPECT_TRUE(image->kinds.empty());
  EXPECT_EQ(panel->Count(E::kButtonPress), 1) << "the static control's parent takes the press";
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {115, 25});
  // The release follows the press to the panel, though the pointer is over the image.
  EXPECT_EQ(panel->Count(E::kButtonRelease), 1);
  delete window;
}

TEST_F(ControlEvents, ThePointerEntersAndLeavesEachControlOnItsPathOnce) {
  Probe* window = NewWindow();
  auto* panel = new Probe(window, "Panel", {10, 10}, {100, 60});
  auto* child = new Probe(panel, "Child", {10, 10}, {30, 20});
  Open(*window);
  // Gives the counts from the outside in: window, panel, child.
  auto counts = [&](int kind) {
    return std::vector<int>{window->Count(kind), panel->Count(kind), child->Count(kind)};
  };
  // In window coordinates the child covers (20, 20) to (50, 40) and the panel (10, 10) to (110,
  // 70). The moves go from the child to the panel alone and then to the bare window.
  Mouse(*window, EventKind::kMoved, Button::kLeft, {25, 25});
  Mouse(*window, EventKind::kMoved, Button::kLeft, {26, 25});
  // Two moves inside the child, but one entry for each control on the path: entering is reported
  // on a change, not on each move.
  EXPECT_EQ(counts(E::kPointerEntered), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(child->Count(E::kPointerMove), 2);
  EXPECT_EQ(panel->Count(E::kPointerMove), 2) << "the declined moves go back up";
  Mouse(*window, EventKind::kMoved, Button::kLeft, {80, 50});
  EXPECT_EQ(counts(E::kPointerLeft), (std::vector<int>{0, 0, 1}));
  Mouse(*window, EventKind::kMoved, Button::kLeft, {150, 80});
  // The panel is left now. The child's count stays at 1, since it was left before.
  EXPECT_EQ(counts(E::kPointerLeft), (std::vector<int>{0, 1, 1}));
  // Going from the child back to its panel is no new entry, because the pointer never left the
  // panel.
  EXPECT_EQ(counts(E::kPointerEntered), (std::vector<int>{1, 1, 1}));
  delete window;
}

TEST_F(ControlEvents, DisabledParentsAndDisabledSubControlsKeepTheMouseFromChildren) {
  struct Case {
    bool parentEnabled;
    bool subControlsEnabled;
    int childExemption;  // -1 none, else the flag
    bool childGetsIt;
  };
  // kStaysEnabled and kCaptionPanel lift a ban on the sub-controls, but kStaysEnabled does not
  // help when the parent itself is disabled.
  const Case cases[] = {
      {true, true, -1, true},
      {false, true, -1, false},
      {false, true, MControlFlag::kStaysEnabled, false},
      {true, false, -1, false},
      {true, false, MControlFlag::kStaysEnabled, true},
      {true, false, MControlFlag::kCaptionPanel, true},
  };
  for (const Case& c : cases) {
    // New probes for each case, so the counts start at zero.
    Probe* window = NewWindow();
    auto* parent = new Probe(window, "Parent", {10, 10}, {100, 60});
    auto* child = new Probe(parent, "Child", {10, 10}, {30, 20});
    Open(*window);
    parent->SetControlFlag(MControlFlag::kEnabled, c.parentEnabled);
    parent->SetControlFlag(MControlFlag::kSubControlsEnabled, c.subControlsEnabled);
    if (c.childExemption >= 0) child->SetControlFlag(c.childExemption, true);
    // The point lies inside the child, which covers (20, 20) to (50, 40) of the window.
    Mouse(*window, EventKind::kButtonDown, Button::kLeft, {25, 25});
    Mouse(*window, EventKind::kButtonUp, Button::kLeft, {25, 25});
    EXPECT_EQ(child->Count(E::kButtonPress), c.childGetsIt ? 1 : 0)
        << c.parentEnabled << c.subControlsEnabled << c.childExemption;
    // The press goes to the nearest control that may take it.
    MControl* taker = c.childGetsIt ? child : c.parentEnabled ? parent : window;
    // The cast holds because the window, the parent and the child are all probes.
    EXPECT_EQ(static_cast<Probe*>(taker)->Count(E::kButtonPress), 1);
    delete window;
  }
}

TEST_F(ControlEvents, AReleaseReachesThePressedControlAndQueuesAClickOnlyInside) {
  Probe* window = NewWindow();
  auto* control = new Probe(window, "Control", {10, 10}, {40, 20});
  auto* other = new Probe(window, "Other", {100, 10}, {40, 20});
  ClickCounter counter;
  control->m_OnLeftUp.Add(&counter, &ClickCounter::OnClick);
  Open(*window);

  // Released over another control: the capture brings the release back, no click.
  Mouse(*window, EventKind::kButtonDown, Button::kLeft, {20, 20});
  Mouse(*window, EventKind::kDragged, Button::kLeft, {110, 20});
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {110, 20});
  // Would run a click had one been queued; without it a count of 0 would prove nothing.
  Heartbeat();
  EXPECT_EQ(control->Count(E::kButtonRelease), 1);
  EXPECT_EQ(other->Count(E::kButtonRelease), 0);
  EXPECT_EQ(other->Count(E::kPointerMove), 0) << "the moves follow the capture too";
  EXPECT_EQ(counter.clicks, 0);

  // Released inside: one click, run by the next heartbeat.
  Mouse(*window, EventKind::kButtonDown, Button::kLeft, {20, 20});
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {25, 22});
  EXPECT_EQ(counter.clicks, 0) << "clicks are queued";
  Heartbeat();
  EXPECT_EQ(counter.clicks, 1);
  // The release point (25, 22) less the control's position (10, 10) gives (15, 12).
  EXPECT_EQ(counter.last, Point(15, 12)) << "in the control's coordinates";

  // A pointer-left event clears the press memories: the later release is not delivered.
  Mouse(*window, EventKind::kButtonDown, Button::kLeft, {20, 20});
  // Forgets the press while the button is still down, so the release that follows has no control
  // to go back to.
  control->LetMouseLeave();
  Mouse(*window, EventKind::kButtonUp, Button::kLeft, {20, 20});
  Heartbeat();
  // One release each from the first two presses and none from the third.
  EXPECT_EQ(control->Count(E::kButtonRelease), 2);
  EXPECT_EQ(counter.clicks, 1);
  delete window;
}

TEST_F(ControlEvents, TheSystemEventHookStopsMouseEventsAndRunsAfterALeftRelease) {
  Probe* window = NewWindow();
  auto* control = new Probe(window, "Control", {10, 10}, {40, 20});
  Hook hook;
  window->m_OnSystemEvent.Add(&hook, &Hook::OnSystemEvent);
  Open(*window);

  // The hook sits on the window and sees the press before any control does. Once its kind is
  // overwritten, neither PreEvent nor the control below gets it, and the event counts as handled.
  hook.consume = {E::kButtonPress};
  EXPECT_TRUE(Mouse(*window, EventKind::kButtonDown, Button::kLeft, {20, 20}));
  EXPECT_EQ(window->preEvents, 0) << "consumed before PreEvent";
  EXPECT_EQ(control->Count(E::kButtonPress), 0);

  // Replaces the set, so the press now goes through and the release alone is consumed.
  hook.consume = {E::kButtonRelease};
  Mouse(*window, EventKind::kButtonDown, Button::kLeft, {20, 20});
  // Taken after the press, which raises the count itself; what is added later comes from the
  // release.
  const int preEvents = window->preEvents;
  EXPECT_TRUE(Mouse(*window, EventKind::kButtonUp, Button::kLeft, {20, 20})) << "the hook changes the result";
  EXPECT_EQ(window->preEvents, preEvents + 1);
  // For a left release the hook runs last. Consuming it changes the reported result but cannot
  // keep the release from the control.
  EXPECT_EQ(control->Count(E::kButtonRelease), 1) << "the release was processed first";

  hook.heard.clear();
  Key(*window, u"\uF704", 0x7A);
  // Other kinds may still be heard on the way; the test rules out the key event alone.
  for (int kind : hook.heard) EXPECT_NE(kind, E::kKeyDown) << "keys skip the hook";
  delete window;
}

TEST_F(ControlEvents, ARightReleaseOnAControlWithHelpOffersTheHelpMenu) {
  Probe* window = NewWindow();
  new Probe(window, "Plain", {10, 10}, {40, 20});
  auto* helped = new Probe(window, "Helped", {60, 10}, {40, 20});
  auto* handled = new Probe(window, "Handled", {110, 10}, {40, 20});
  helped->SetHelpMessage(MStringT<60>("Turns the gain."));
  handled->SetHelpMessage(MStringT<60>("Turns the gain."));
  ClickCounter counter;
  // A handler for the right click takes the place of the menu, even on a control that has a help
  // text.
  handled->m_OnRightUp.Add(&counter, &ClickCounter::OnClick);
  // Gives the window a text too, so its missing menu comes from its being the root and not from a
  // lack of help.
  window->SetHelpMessage(MStringT<60>("The window."));
  Open(*window);
  auto rightClick = [&](Point p) {
    Mouse(*window, EventKind::kButtonDown, Button::kRight, p);
    Mouse(*window, EventKind::kButtonUp, Button::kRight, p);
  };

  // The three points hit Plain, Handled and the bare window, in that order.
  rightClick({20, 20});
  rightClick({120, 20});
  rightClick({180, 80});
  EXPECT_EQ(User::menus, 0) << "no help text, a right-click handler, the window root";

  // 2 is the ID of the Help row, as the third part of the recorded row shows.
  User::answer = 2;
  rightClick({70, 20});
  ASSERT_EQ(User::menus, 1);
  EXPECT_EQ(User::rows, std::vector<std::string>{"Help|Displays information about the control.|2"});
  EXPECT_EQ(User::shownOver, helped);
  EXPECT_EQ(User::helpFor, std::vector<MControl*>{helped});
  EXPECT_EQ(User::helpReasons, std::vector<int>{0});

  // The menu opens again, but with nothing chosen the help hook keeps its single earlier call.
  User::answer = -1;
  rightClick({70, 20});
  EXPECT_EQ(User::menus, 2);
  EXPECT_EQ(User::helpFor.size(), 1u) << "closing the menu asks nothing";
  delete window;
}

TEST_F(ControlEvents, TabMovesTheFocusAlongTheChainAndWraps) {
  Probe* window = NewWindow();
  auto* a = new Probe(window, "A", {10, 10}, {20, 20});
  auto* label = new Probe(window, "Label", {40, 10}, {20, 20});
  label->SetControlFlag(MControlFlag::kTabStop, false);
  auto* b = new Probe(window, "B", {70, 10}, {20, 20});
  auto* c = new Probe(window, "C", {100, 10}, {20, 20});
  // A window is a tab stop by itself and would take a turn between C and A. Switched off, the
  // chain is A, B, C.
  window->SetControlFlag(MControlFlag::kTabStop, false);
  Open(*window);
  a->SetFocus();
  // The back tab arrives as a character of its own, 0x19, with the same key code as Tab and with
  // Shift held.
  const std::u16string tab = u"\t", backTab = u"\x19";
  std::vector<MControl*> order;
  for (int i = 0; i < 4; ++i) {
    Key(*window, tab, 0x30);
    order.push_back(window->GetFocusedControl());
  }
  // Starting at A, four presses visit B and C, wrap to A and reach B again. The label is passed
  // over.
  EXPECT_EQ(order, (std::vector<MControl*>{b, c, a, b}));
  // Backwards from B comes A, and from A the chain wraps to its end, C.
  Key(*window, backTab, 0x30, appkit::kShiftKeyMask);
  EXPECT_EQ(window->GetFocusedControl(), a);
  Key(*window, backTab, 0x30, appkit::kShiftKeyMask);
  EXPECT_EQ(window->GetFocusedControl(), c) << "backwards it wraps too";

  // A single focusable control keeps the focus.
  b->SetControlFlag(MControlFlag::kTabStop, false);
  c->SetControlFlag(MControlFlag::kTabStop, false);
  a->SetFocus();
  // With one stop left, Tab finds the control that already has the focus, and no second gain may
  // be reported.
  const int gained = a->Count(E::kFocusGained);
  Key(*window, tab, 0x30);
  EXPECT_EQ(window->GetFocusedControl(), a);
  EXPECT_EQ(a->Count(E::kFocusGained), gained);
  delete window;
}

TEST_F(ControlEvents, EscapeClosesACloseOnEscapeWindowUnlessADragIsCancelled) {
  struct Case {
    bool closeOnEscape;
    char mayClose;
    bool dragging;
    bool closed;
    bool handled;
  };
  // The columns are closeOnEscape, mayClose, dragging, then closed and handled. A refusal by
  // CanClose keeps the window open but still uses up the key. A drag goes before closing: Escape
  // ends the drag, and the window stays open whatever its flag says.
  const Case cases[] = {
      {true, 1, false, true, true},  {true, 0, false, false, true},  {false, 1, false, false, false},
      {true, 1, true, false, true},  {false, 1, true, false, true},
  };
  for (const Case& c : cases) {
    Probe* window = NewWindow();
    auto* control = new Probe(window, "Control", {10, 10}, {20, 20});
    window->SetControlFlag(MControlFlag::kCloseOnEscape, c.closeOnEscape);
    window->mayClose = c.mayClose;
    Open(*window);
    window->Show();
    m_System.GetServer().MakeKey(m_System.GetWindowRecord(*window));
    control->SetFocus();
    if (c.dragging) {
      // The drag is set up by hand, without any mouse events, so Escape has just this state to go
      // by.
      MWindows::Instance->m_DragSource = control;
      MWindows::Instance->m_DragData = MStringT<60>("Dragged");
    }
    EXPECT_EQ(Key(*window, u"\x1B", 0x35), c.handled) << c.closeOnEscape << int(c.mayClose) << c.dragging;
    EXPECT_EQ(window->IsWindowVisible(), !c.closed) << c.closeOnEscape << int(c.mayClose) << c.dragging;
    if (c.dragging) {
      EXPECT_EQ(control->dragEnds, std::vector<char>{0}) << "the drag ends refused";
      // The source has to be cleared along with the refusal, or the next key or move would still
      // count as part of a drag.
      EXPECT_EQ(MWindows::Instance->m_DragSource, nullptr);
    }
    delete window;
  }
}

TEST_F(ControlEvents, HelpKeysAskForTheNearestVisibleControlUnderThePointer) {
  Probe* window = NewWindow();
  // Hidden covers x 20 to 50 of the window, Image x 60 to 90, both y 20 to 50; so (25, 25) and
  // (65, 25) lie in them.
  auto* panel = new Probe(window, "Panel", {10, 10}, {100, 60});
  auto* hidden = new Probe(panel, "Hidden", {10, 10}, {30, 30});
  auto* image = new Probe(panel, "Image", {50, 10}, {30, 30});
  image->SetControlFlag(MControlFlag::kStatic, true);
  auto* knob = new Probe(window, "Knob", {130, 10}, {30, 30});
  // A disabled control still answers the help key, though the mouse would pass it by.
  knob->SetControlFlag(MControlFlag::kEnabled, false);
  Open(*window);
  hidden->SetControlFlag(MControlFlag::kVisible, false);
  struct Case {
    std::u16string characters;
    uint16_t keyCode;
    uint32_t modifiers;
    Point pointer;
    MControl* expected;  // null: no help
  };
  // Hidden and static controls hand the question to their panel, the disabled knob answers itself,
  // and the empty corner gives the window. H asks for help together with Command and is an
  // ordinary key without it.
  const Case cases[] = {
      {u"\uF704", 0x7A, 0, {25, 25}, panel},
      {u"\uF704", 0x7A, appkit::kCommandKeyMask, {65, 25}, panel},
      {u"h", 0x04, appkit::kCommandKeyMask, {65, 25}, panel},
      {u"\uF704", 0x7A, 0, {140, 20}, knob},
      {u"\uF704", 0x7A, 0, {180, 90}, window},
      {u"h", 0x04, 0, {25, 25}, nullptr},
  };
  for (const Case& c : cases) {
    // Clears the calls of the case before, so helpFor holds at most this one's.
    User::Reset();
    Key(*window, c.characters, c.keyCode, c.modifiers, c.pointer);
    EXPECT_EQ(User::helpFor, c.expected ? std::vector<MControl*>{c.expected} : std::vector<MControl*>{})
        << c.pointer.x << "," << c.pointer.y << " " << c.modifiers;
  }
  // The key was F1 in the first cases as well; with the flag off the same key asks nothing.
  window->SetControlFlag(MControlFlag::kF1Help, false);
  User::Reset();
  Key(*window, u"\uF704", 0x7A);
  EXPECT_TRUE(User::helpFor.empty()) << "the window does not answer the help key";
  delete window;
}

TEST_F(ControlEvents, KeyboardShortcutsTakeKeysBeforeOrAfterTheFocusedControl) {
  struct Shortcuts : MEventTarget {
    void On(MOnKeyboardShortcutParams& params) { keys.push_back(params.m_Shortcut.m_KeyCode); }
    std::vector<int> keys;
  } shortcuts;
  Probe* window = NewWindow();
  auto* control = new Probe(window, "Control", {10, 10}, {20, 20});
  // Command+S on the window must match exactly and runs before the focused control is asked.
  // Command+D on the control accepts further modifiers and waits until the control has declined
  // the key.
  window->m_OnKeyboardShortcut.Add(&shortcuts, &Shortcuts::On, MKeyboardShortcut{'S', E::kCommandKey, false, MKeyboardShortcut::kPre});
  control->m_OnKeyboardShortcut.Add(&shortcuts, &Shortcuts::On, MKeyboardShortcut{'D', E::kCommandKey, true, MKeyboardShortcut::kPost});
  Open(*window);
  control->SetFocus();
  const uint32_t command = appkit::kCommandKeyMask, shift = appkit::kShiftKeyMask;

  EXPECT_TRUE(Key(*window, u"s", 0x01, command));
  // The shortcut took the key, so the focused control never saw it. The result is already true
  // although the handler has not run yet.
  EXPECT_EQ(control->Count(E::kKeyDown), 0) << "a pre-phase shortcut comes first";
  EXPECT_TRUE(shortcuts.keys.empty()) << "shortcuts are queued";
  Heartbeat();
  EXPECT_EQ(shortcuts.keys, std::vector<int>{'S'});

  // Shift makes the modifiers differ from Command alone, so no shortcut matches and the key goes
  // on to the control, which declines it.
  EXPECT_FALSE(Key(*window, u"s", 0x01, command | shift)) << "without at-least the modifiers must be equal";
  // Here the extra Shift is allowed by the at-least setting. The handler is queued and runs at the
  // heartbeat further down.
  EXPECT_TRUE(Key(*window, u"d", 0x02, command | shift));
  EXPECT_EQ(control->Count(E::kKeyDown), 2) << "the focused control saw both keys first";
  control->handled = {E::kKeyDown};
  // True this time because the control took the key itself.
  EXPECT_TRUE(Key(*window, u"d", 0x02, command));
  Heartbeat();
  // The single D comes from the press with Shift. Had the last press queued a shortcut as well,
  // there would be two.
  EXPECT_EQ(shortcuts.keys, (std::vector<int>{'S', 'D'})) << "a key the control took runs no post-phase shortcut";
  delete window;
}

// Records the shortcut handlers that ran, with the value each one was handed.
struct ShortcutLog : MEventTarget {
  // The handlers differ in the name they note, so runs shows which ones ran and in what order.
  void Save(MOnKeyboardShortcutParams& params) { Note("save", params); }
  void Open(MOnKeyboardShortcutParams& params) { Note("open", params); }
  void Early(MOnKeyboardShortcutParams& params) { Note("early", params); }
  // Notes the run before throwing, so the log still shows that the handler was reached.
  void Fail(MOnKeyboardShortcutParams& params) {
    Note("fail", params);
    throw MException(MStringT<60>("Shortcut"), MStringT<60>("refused"));
  }
  void Note(const std::string& name, const MOnKeyboardShortcutParams& params) {
    // A value other than 0 is added to the name: Save with value 2 gives "save2", and with 0 just
    // "save".
    runs.push_back(name + (params.m_Shortcut.m_Value ? std::to_string(params.m_Shortcut.m_Value) : ""));
    // A copy, as the parameters are looked at after the handlers have returned.
    records.push_back(params);
  }
  std::vector<std::string> runs;
  std::vector<MOnKeyboardShortcutParams> records;
};

MKeyboardShortcut Shortcut(int key, uint8_t modifiers, MKeyboardShortcut::Phase phase, bool atLeast = false,
                           int64_t value = 0) {
  // The value is set on its own because the four fields in the braces are those that describe the
  // key and when it applies.
  MKeyboardShortcut shortcut{key, modifiers, atLeast, phase};
  shortcut.m_Value = value;
  return shortcut;
}

TEST_F(ControlEvents, AShortcutKeyRunsOnlyTheHandlersOfItsShortcutInOrder) {
  ShortcutLog log;
  Probe* window = NewWindow();
  auto* control = new Probe(window, "Control", {10, 10}, {20, 20});
  auto& event = window->m_OnKeyboardShortcut;
  // Two handlers answer Command+S, told apart by the values 1 and 2, with the one for O added
  // between them.
  event.Add(&log, &ShortcutLog::Save, Shortcut('S', E::kCommandKey, MKeyboardShortcut::kPost, false, 1));
  event.Add(&log, &ShortcutLog::Open, Shortcut('O', E::kCommandKey, MKeyboardShortcut::kPost));
  event.Add(&log, &ShortcutLog::Save, Shortcut('S', E::kCommandKey, MKeyboardShortcut::kPost, false, 2));
  Open(*window);
  control->SetFocus();
  const uint32_t command = appkit::kCommandKeyMask;

  EXPECT_TRUE(Key(*window, u"s", 0x01, command, {15, 12}));
  // What is queued is the key, not the calls. The matching handlers are picked when the record
  // runs.
  EXPECT_EQ(event.GetPendingCount(), 1) << "one record for one key, however many handlers answer it";
  EXPECT_TRUE(log.runs.empty());
  Heartbeat();
  EXPECT_EQ(log.runs, (std::vector<std::string>{"save1", "save2"})) << "not the Ctrl+O handler";
  ASSERT_EQ(log.records.size(), 2u);
  const MOnKeyboardShortcutParams& record = log.records[0];
  // The sender is the window that holds the event, not the control that had the focus.
  EXPECT_EQ(record.m_Sender, window);
  EXPECT_EQ(record.m_Data, 0);
  EXPECT_EQ(record.m_Shortcut.m_KeyCode, 'S');
  EXPECT_EQ(record.m_Shortcut.m_KeyState, E::kCommandKey);
  EXPECT_EQ(record.m_Shortcut.m_Phase, MKeyboardShortcut::kPost);
  // Window coordinates: relative to the focused control at (10, 10) the same point would be (5,
  // 2).
  EXPECT_EQ(record.m_Position, Point(15, 12));

  // Cleared so that a late second run of the Save handlers would show up here.
  log.runs.clear();
  EXPECT_TRUE(Key(*window, u"o", 0x1F, command));
  Heartbeat();
  EXPECT_EQ(log.runs, std::vector<std::string>{"open"});
  delete window;
}

// Records offered to the event directly: what Execute answers and which handlers then run.
TEST_F(ControlEvents, ShortcutRecordsMatchByKeyModifiersAndStage) {
  ShortcutLog log;
  // The event works without a window; the records are passed to Execute by hand.
  MControl control;
  auto& event = control.m_OnKeyboardShortcut;
  event.Add(&log, &ShortcutLog::Early, Shortcut('S', E::kCommandKey, MKeyboardShortcut::kPre));
  event.Add(&log, &ShortcutLog::Save, Shortcut('S', E::kCommandKey, MKeyboardShortcut::kPost));
  event.Add(&log, &ShortcutLog::Open, Shortcut('A', E::kShiftKey, MKeyboardShortcut::kPost, true));
  struct Case {
    int key;
    uint8_t modifiers;
    MKeyboardShortcut::Phase stage;
    bool consumed;
    std::vector<std::string> runs;
  } cases[] = {
      {'S', E::kCommandKey, MKeyboardShortcut::kPost, true, {"save"}},
      {'S', E::kCommandKey, MKeyboardShortcut::kPre, true, {"early"}},
      {'S', E::kCommandKey | E::kLeftButton | E::kRightButton, MKeyboardShortcut::kPost, true, {"save"}},
      {'S', E::kCommandKey | E::kOptionKey, MKeyboardShortcut::kPost, false, {}},
      {'S', 0, MKeyboardShortcut::kPost, false, {}},
      {'A', E::kShiftKey | E::kOptionKey, MKeyboardShortcut::kPost, true, {"open"}},
      {'A', E::kShiftKey, MKeyboardShortcut::kPre, false, {}},
      {'A', E::kOptionKey, MKeyboardShortcut::kPost, false, {}},
  };
  // The table shows three rules. Mouse button bits in the modifiers are ignored. Without at-least
  // the modifiers must be equal, so Option added to Command fails. With at-least further modifiers
  // are accepted, but Shift must be among them. In each case the stage has to match as well.
  for (const Case& c : cases) {
    log.runs.clear();
    MOnKeyboardShortcutParams record;
    record.m_Sender = &control;
    record.m_Shortcut.m_KeyCode = c.key;
    record.m_Shortcut.m_KeyState = c.modifiers;
    record.m_Shortcut.m_Phase = c.stage;
    // Execute answers at once whether a handler matches, before one has run; a false lets the key
    // go on to others.
    EXPECT_EQ(event.Execute(MEventProcessor::Global, record), c.consumed) << c.key << " " << int(c.modifiers);
    EXPECT_EQ(event.GetPendingCount(), c.consumed ? 1 : 0);
    // Also empties the queue, so that the pending count of the next case starts from 0.
    Heartbeat();
    EXPECT_EQ(log.runs, c.runs) << c.key << " " << int(c.modifiers) << " stage " << int(c.stage);
  }
}

// An attached value that counts its instances.
struct CountedValue : MTaggedObject {
  // The static count tells when a value has been deleted, which the handlers' log cannot show.
  CountedValue() { ++alive; }
  ~CountedValue() override { --alive; }
  static inline int alive = 0;
};

// A shortcut's value is a 64-bit number, so the pointer is carried as one. The number alone gives
// no ownership; that comes from the kOwnedValue marker.
int64_t Owned(CountedValue* value) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(value)); }

TEST_F(ControlEvents, ShortcutHandlersOwnTheirValuesAndAFailingOneDoesNotStopTheOthers) {
  ShortcutLog first, second;
  {
    // The inner block ends the control, and the event with it, while the two logs live on, so the
    // last check can count what the event deleted.
    MControl control;
    auto& event = control.m_OnKeyboardShortcut;
    MKeyboardShortcut failing = Shortcut('S', E::kCommandKey, MKeyboardShortcut::kPost);
    event.Add(&first, &ShortcutLog::Fail, failing);
    auto* value = new CountedValue();
    MKeyboardShortcut owning = Shortcut('S', E::kCommandKey, MKeyboardShortcut::kPost, false, Owned(value));
    owning.m_ValueMarker = MKeyboardShortcut::kOwnedValue;
    event.Add(&second, &ShortcutLog::Save, owning);
    // Copies the marker along with the rest, so the value has to be replaced at once: two handlers
    // owning one pointer would delete it twice.
    MKeyboardShortcut other = owning;
    other.m_Value = Owned(new CountedValue());
    event.Add(&first, &ShortcutLog::Open, Shortcut('O', E::kCommandKey, MKeyboardShortcut::kPost));
    event.Add(&first, &ShortcutLog::Early, other);
    EXPECT_EQ(CountedValue::alive, 2);

    // A duplicate that is not added gives its value back at once.
    MKeyboardShortcut duplicate = owning;
    // The object is new, yet the shortcut counts as a duplicate, since it has the same target,
    // method and key. The event took over the value with the call and deletes it, 3 back to 2.
    duplicate.m_Value = Owned(new CountedValue());
    event.AddAvoidDuplicates(&second, &ShortcutLog::Save, duplicate);
    EXPECT_EQ(CountedValue::alive, 2);
    // Fail, Save, Open and Early; the duplicate is not among them.
    EXPECT_EQ(event.GetHandlerCount(), 4);

    MOnKeyboardShortcutParams record;
    record.m_Shortcut.m_KeyCode = 'S';
    record.m_Shortcut.m_KeyState = E::kCommandKey;
    ASSERT_TRUE(event.Execute(MEventProcessor::Global, record));
    Heartbeat();
    // Fail threw and the handlers after it still ran. Open is missing because it waits for O.
    EXPECT_EQ(first.runs, (std::vector<std::string>{"fail", "early" + std::to_string(other.m_Value)}));
    ASSERT_EQ(second.records.size(), 1u) << "the handler after the failing one still ran";
    EXPECT_EQ(second.records[0].m_Shortcut.m_ValueMarker, MKeyboardShortcut::kOwnedValue);
    EXPECT_EQ(second.records[0].m_Shortcut.m_Value, Owned(value)) << "each handler is handed its own value";
    // The failing handler was registered without a value and is handed 0, not the value of a
    // neighbour.
    EXPECT_EQ(first.records[0].m_Shortcut.m_Value, 0);

    // Removes Fail, Open and Early in one call, since they share the target. Early owned a value,
    // so the count drops from 2 to 1.
    event.Delete(&first);
    EXPECT_EQ(event.GetHandlerCount(), 1) << "only the other target's handler stays";
    EXPECT_EQ(event.GetHandler(0).m_Target, &second);
    EXPECT_EQ(CountedValue::alive, 1) << "the removed handler's value went with it";
  }
  EXPECT_EQ(CountedValue::alive, 0) << "the event's destruction deletes the values its handlers own";
}

TEST_F(ControlEvents, SetFocusTellsTheOldControlAfterTheWindowNamesTheNewOne) {
  Probe* window = NewWindow();
  auto* a = new Probe(window, "A", {10, 10}, {20, 20});
  auto* b = new Probe(window, "B", {40, 10}, {20, 20});
  auto* label = new Probe(window, "Label", {70, 10}, {20, 20});
  label->SetControlFlag(MControlFlag::kTabStop, false);
  Open(*window);
  a->SetFocus();
  ASSERT_EQ(window->GetFocusedControl(), a);
  b->SetFocus();
  EXPECT_EQ(window->GetFocusedControl(), b);
  EXPECT_EQ(a->Count(E::kFocusLost), 1);
  // At the time of the loss the window already named B. A handler that asks for the focused
  // control therefore gets the new one, not itself.
  EXPECT_EQ(a->focusAtLoss, b);
  EXPECT_EQ(b->Count(E::kFocusGained), 1);

  // A control that is no tab stop refuses the focus, and B is not told anything.
  label->SetFocus();
  EXPECT_EQ(window->GetFocusedControl(), b) << "no tab stop: nothing changes";
  EXPECT_TRUE(label->kinds.empty());
  EXPECT_EQ(b->Count(E::kFocusLost), 0);
  delete window;
}

TEST_F(ControlEvents, HiddenTabStopsTakeTheFocusOnlyBeforeTheWindowIsShown) {
  Probe* window = NewWindow();
  auto* a = new Probe(window, "A", {10, 10}, {20, 20});
  auto* hidden = new Probe(window, "Hidden", {40, 10}, {20, 20});
  // Not made key and not shown: the first half of the test needs a window that has not been
  // visible yet.
  Open(*window, false);
  hidden->SetControlFlag(MControlFlag::kVisible, false);
  EXPECT_TRUE(hidden->IsFocusable());
  a->SetFocus();
  a->FocusNextControl();
  // A control hidden while the window is being set up can still become the focused one.
  EXPECT_EQ(window->GetFocusedControl(), hidden) << "before the window is shown";

  window->Show();
  a->SetFocus();
  EXPECT_FALSE(hidden->IsFocusable());
  a->FocusNextControl();
  // With the hidden control out, the next stop after A is the window itself, which kept its tab
  // stop here.
  EXPECT_EQ(window->GetFocusedControl(), window) << "the hidden one is skipped";
  delete window;
}

TEST_F(ControlEvents, ActivatingAWindowUnderAModalWindowBringsTheModalOneToTheFront) {
  Probe* owner = NewWindow();
  Open(*owner, false);
  owner->Show();
  // The modal window names its owner before it is opened and shown.
  Probe* modal = NewWindow({80, 60});
  modal->SetOwnerWindow(owner);
  Open(*modal, false);
  modal->ShowModal();
  // Both flags are cleared by hand, so whatever is active afterwards comes from the call to
  // Activate.
  owner->SetControlFlag(MControlFlag::kActive, false);
  modal->SetControlFlag(MControlFlag::kActive, false);

  // The call is redirected to the modal window; the owner itself stays inactive.
  owner->Activate();
  EXPECT_FALSE(owner->HasControlFlag(MControlFlag::kActive));
  EXPECT_TRUE(modal->HasControlFlag(MControlFlag::kActive));

  // Once closed, the modal window no longer stands in the way, although the object still exists.
  modal->Close();
  owner->Activate();
  EXPECT_TRUE(owner->HasControlFlag(MControlFlag::kActive)) << "without the modal window it comes itself";
  // The modal window goes first, as it names the other one as its owner.
  delete modal;
  delete owner;
}

TEST_F(ControlEvents, CursorsFollowTheDropTheControlsAndTheWindowBorder) {
  Probe* window = NewWindow({200, 100});
  // NewWindow switched both directions off; without them the border would show no resize cursor.
  window->SetControlFlag(MControlFlag::kResizableX, true);
  window->SetControlFlag(MControlFlag::kResizableY, true);
  // Two siblings in the same place, so each question for a cursor can go to First and then on to
  // Second.
  auto* first = new Probe(window, "First", {50, 30}, {40, 40});
  auto* second = new Probe(window, "Second", {50, 30}, {40, 40});
  Open(*window);
  // An inactive window shows the arrow whatever its controls say.
  window->Activate();
  // Moves the pointer and gives the last cursor the style was asked for, or -1 if it was not asked
  // at all.
  auto shownAt = [&](Point p) {
    m_Style.shown.clear();
    Mouse(*window, EventKind::kMoved, Button::kLeft, p);
    return m_Style.shown.empty() ? -1 : m_Style.shown.back();
  };

  // A control that leaves the choice lets the next sibling under the pointer choose.
  first->cursor = -1;
  second->cursor = MStdCursor::IBeam;
  EXPECT_EQ(shownAt({60, 40}), MStdCursor::IBeam);
  second->cursor = -1;
  EXPECT_EQ(shownAt({60, 40}), MStdCursor::Arrow) << "nobody chooses: the arrow";
  // First is asked before Second, so its choice settles it.
  first->cursor = MStdCursor::Pen;
  EXPECT_EQ(shownAt({60, 40}), MStdCursor::Pen);

  // During a drag only CanDrop decides.
  MWindows::Instance->m_DragSource = second;
  for (char accepts : {1, 0}) {
    first->accepts = accepts;
    first->cursorAsked = 0;
    EXPECT_EQ(shownAt({60, 40}), accepts ? MStdCursor::DropAccepted : MStdCursor::DropRefused);
    // The control's own cursor, still Pen, is not even asked for.
    EXPECT_EQ(first->cursorAsked, 0);
  }
  // Has to be cleared, or the border checks below would show drop cursors.
  MWindows::Instance->m_DragSource = nullptr;

  // The window root's border.
  struct Case {
    Point p;
    int cursor;
  };
  // The window is 200 by 100. A point 4 from the right edge resizes and one 10 away does not, but
  // the corners reach further in: (185, 85) is 15 from both edges and still gives the diagonal
  // cursor.
  for (const Case& c : {Case{{196, 50}, MStdCursor::ArrowLR}, Case{{190, 50}, MStdCursor::Arrow},
                        Case{{3, 50}, MStdCursor::ArrowLR}, Case{{100, 97}, MStdCursor::ArrowUD},
                        Case{{185, 85}, MStdCursor::Size}, Case{{10, 10}, MStdCursor::Size},
                        Case{{100, 50}, MStdCursor::Arrow}})
    EXPECT_EQ(shownAt(c.p), c.cursor) << c.p.x << "," << c.p.y;
  // Without vertical resizing the corner acts as part of the side edge.
  window->SetControlFlag(MControlFlag::kResizableY, false);
  EXPECT_EQ(shownAt({185, 85}), MStdCursor::ArrowLR) << "only horizontal edges move";

  // An inactive window shows the arrow; the wait override wins over the controls.
  MWindows::Instance->SetCursor(MStdCursor::Wait);
  EXPECT_EQ(shownAt({60, 40}), MStdCursor::Wait);
  MWindows::Instance->SetCursor(-1);
  // First still asks for Pen, so the arrow comes from the inactive window alone.
  window->SetControlFlag(MControlFlag::kActive, false);
  EXPECT_EQ(shownAt({60, 40}), MStdCursor::Arrow);
  delete window;
}

TEST_F(ControlEvents, SetCursorPosInTabletModeLeavesThePointer) {
  Probe* window = NewWindow();
  auto* control = new Probe(window, "Control", {10, 20}, {40, 20});
  Open(*window);
  Mouse(*window, EventKind::kMoved, Button::kLeft, {5, 5});
  // The pointer at (5, 5) less the control's position (10, 20) gives (-5, -15); positions outside
  // the control are negative or past its size, not clipped.
  EXPECT_EQ(control->GetLocalCursorPos(), Point(-5, -15));
  // Read before the calls, to show that neither of the next two moves the pointer.
  const appkit::Point pointer = m_System.GetServer().GetPointer();
  // Tablet mode and keep leave the pointer to the user: the window system is not asked.
  MWindows::EnableTabletMode = 1;
  // When the pointer is left alone, the second point comes back unchanged as the position to go on
  // from.
  EXPECT_EQ(control->SetCursorPos({3, 3}, {1, 1}, 0), Point(1, 1));
  EXPECT_FALSE(m_System.GetServer().IsCursorHidden());
  MWindows::EnableTabletMode = 0;
  // The last argument is the keep switch, which has the same effect as tablet mode for this one
  // call.
  EXPECT_EQ(control->SetCursorPos({3, 3}, {1, 1}, 1), Point(1, 1));
  EXPECT_FALSE(m_System.GetServer().IsCursorHidden());
  EXPECT_EQ(m_System.GetServer().GetPointer().x, pointer.x);
  EXPECT_EQ(m_System.GetServer().GetPointer().y, pointer.y);
  // Otherwise the window system holds the pointer for the drag.
  control->SetCursorPos({3, 3}, {1, 1}, 0);
  // Here the cursor is hidden while the drag holds the pointer.
  EXPECT_TRUE(m_System.GetServer().IsCursorHidden());
  // Ends the hold before the control is deleted with its window.
  control->ReleaseCapture();
  delete window;
}

}  // namespace
