// Mouse and keyboard input of the native view without a display: the event types of
// presses, double clicks and releases, the button-and-modifier set, key codes and
// character events, wheel steps, modal capture, pointer positions and the press a window
// can be dragged by.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MEventTranslator.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Point = MVector2DT<int>;
using appkit::Button;
using appkit::EventKind;
constexpr uint32_t kShift = appkit::kShiftKeyMask;
constexpr uint32_t kControl = appkit::kControlKeyMask;
constexpr uint32_t kOption = appkit::kOptionKeyMask;
constexpr uint32_t kCommand = appkit::kCommandKeyMask;

// One dispatched event as the tests compare it.
struct Seen {
  int kind;
  int value;  // the key code of key events, the character of character events, else the set
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& s) { return out << "{" << s.kind << ", " << s.value << "}"; }

// A window control that records the system events the window system hands it and handles
// the kinds it is told to. Its style takes every event before the control tree, so the
// tree's own work (hover, focus, capture, press memories) adds nothing: the window is
// static (it performs no mouse event), tracks no hover and counts as a caption part (it
// reports presses as its handler did).
struct Window;
struct RecordingStyle : MPlainStyle {
  int Event(MControl& control, const MSystemEventParams& e) override;
};
RecordingStyle Recorder;

struct Window : MControl {
  explicit Window(const char* id = "Window", Point size = {300, 200}) : MControl(nullptr, MStringT<60>(id)) {
    m_Size = size;
    m_Style = &Recorder;
    for (int flag : {MControlFlag::kStatic, MControlFlag::kTrackingOff, MControlFlag::kCaptionPanel})
      SetControlFlag(flag, true);
    // Shown, it keeps its size although nothing in it could grow; a press at its border
    // is no resize point.
    for (int flag : {MControlFlag::kFitFixedDimensions, MControlFlag::kResizableX, MControlFlag::kResizableY})
      SetControlFlag(flag, false);
  }
  int Record(const MSystemEventParams& e) {
    // The pointer's enter and leave events and the notice to an owner that another window
    // is activated (it names that window) come from the tree, not from the window system.
    if (e.m_Kind == MSystemEventParams::kPointerEntered || e.m_Kind == MSystemEventParams::kPointerLeft ||
        (e.m_Kind == MSystemEventParams::kActivation && e.m_Extra != 0))
      return 0;
    events.push_back(e);
    if (onEvent) onEvent(e);
    return handled.count(e.m_Kind) ? 1 : 0;
  }
  int Event(const MSystemEventParams&) override { return 0; }
  void Open() { CreateSystemWindow(MStringT<60>("Caption"), 0, {0, 0}, m_Size, nullptr, 0); }
  std::vector<Seen> Seens() const {
    std::vector<Seen> out;
    for (const MSystemEventParams& e : events) {
      if (e.m_Kind == MSystemEventParams::kKeyDown || e.m_Kind == MSystemEventParams::kKeyUp)
        out.push_back({e.m_Kind, e.m_KeyCode});
      else if (e.m_Kind == MSystemEventParams::kCharacter)
        out.push_back({e.m_Kind, e.m_Character});
      else
        out.push_back({e.m_Kind, e.m_KeyState});
    }
    return out;
  }
  std::set<int> handled;
  std::vector<MSystemEventParams> events;
  std::function<void(const MSystemEventParams&)> onEvent;
};

int RecordingStyle::Event(MControl& control, const MSystemEventParams& e) {
  return static_cast<Window&>(control).Record(e);
}

class InputTranslation : public ::testing::Test {
 protected:
  // The root's own heartbeat stays on the real loop, which nothing runs here.
  void SetUp() override {
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
  }
  void TearDown() override {
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    MWindows::EnableHDPI = 0;
    MWindows::ForceEnableTabletMode = 0;
  }
  void Start(double scale = 1, bool hdpi = false) {
    MWindows::EnableHDPI = hdpi;
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    screen.m_BackingScale = scale;
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
  }
  // Opens the window's own window as the key window, so presses arrive without activation.
  void OpenKey(Window& window) {
    window.Open();
    m_System.GetServer().MakeKey(m_System.GetWindowRecord(window));
  }
  bool Key(Window& window, const std::u16string& characters, uint16_t keyCode = 0, uint32_t modifiers = 0,
           bool down = true) {
    return m_System.InjectAppKitKey(window, characters, keyCode, modifiers, down);
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
};

TEST_F(InputTranslation, PressesTryTheDoubleClickFirstAndReleasesAndMovesKeepTheirButton) {
  Start();
  struct Case {
    EventKind kind;
    Button button;
    int clicks;
    std::set<int> handled;
    std::vector<int> kinds;
  };
  const Case cases[] = {
      {EventKind::kButtonDown, Button::kLeft, 2, {}, {6, 0}},
      {EventKind::kButtonDown, Button::kLeft, 2, {6}, {6}},
      {EventKind::kButtonDown, Button::kLeft, 1, {}, {0}},
      {EventKind::kButtonDown, Button::kLeft, 3, {}, {0}},
      {EventKind::kButtonDown, Button::kRight, 2, {}, {7, 1}},
      {EventKind::kButtonDown, Button::kRight, 1, {}, {1}},
      {EventKind::kButtonDown, Button::kOther, 2, {}, {8, 2}},
      {EventKind::kButtonUp, Button::kLeft, 2, {}, {3}},
      {EventKind::kButtonUp, Button::kRight, 1, {}, {4}},
      {EventKind::kButtonUp, Button::kOther, 1, {}, {5}},
      {EventKind::kDragged, Button::kRight, 1, {}, {9}},
      {EventKind::kMoved, Button::kLeft, 1, {}, {9}},
  };
  for (const Case& c : cases) {
    Window window;
    OpenKey(window);
    window.handled = c.handled;
    const bool handled = m_System.InjectMouse(window, c.kind, c.button, 5, 5, 0, c.clicks);
    std::vector<int> kinds;
    for (const MSystemEventParams& e : window.events) kinds.push_back(e.m_Kind);
    EXPECT_EQ(kinds, c.kinds) << static_cast<int>(c.kind) << " " << static_cast<int>(c.button) << " " << c.clicks;
    EXPECT_EQ(handled, c.handled.count(kinds.back()) != 0);
    window.DestroySystemWindow();
  }
}

TEST_F(InputTranslation, ButtonSetHoldsThePressedButtonsAndModifiersAndControlMakesLeftRight) {
  Start();
  struct Case {
    EventKind kind;
    Button button;
    uint32_t modifiers;
    Seen expected;
  };
  const Case cases[] = {
      {EventKind::kButtonDown, Button::kLeft, 0, {0, 0x01}},
      {EventKind::kButtonDown, Button::kLeft, kControl, {1, 0x04}},
      {EventKind::kButtonDown, Button::kLeft, kCommand, {0, 0x11}},
      {EventKind::kButtonDown, Button::kLeft, kControl | kShift, {1, 0x44}},
      {EventKind::kButtonDown, Button::kOther, kOption, {2, 0x22}},
      {EventKind::kButtonDown, Button::kRight, kControl, {1, 0x04}},
      // The release no longer holds its button; Control still sends it as the right one.
      {EventKind::kButtonUp, Button::kLeft, kControl, {4, 0x00}},
      {EventKind::kButtonUp, Button::kLeft, kShift, {3, 0x40}},
  };
  for (const Case& c : cases) {
    Window window;
    OpenKey(window);
    m_System.GetServer().SetPressedButtons(0);
    m_System.InjectMouse(window, c.kind, c.button, 5, 5, c.modifiers);
    EXPECT_EQ(window.Seens(), std::vector<Seen>{c.expected}) << c.modifiers;
    window.DestroySystemWindow();
  }

  // A drag reports the buttons held, and so does the window system between events.
  Window window;
  OpenKey(window);
  m_System.GetServer().SetPressedButtons(0);
  m_System.InjectMouse(window, EventKind::kButtonDown, Button::kLeft, 5, 5, kCommand);
  EXPECT_EQ(m_System.GetButtons(), 0x11);
  m_System.InjectMouse(window, EventKind::kDragged, Button::kLeft, 6, 6, kShift);
  EXPECT_EQ(window.Seens().back(), (Seen{9, 0x41}));
  // When the platform cannot tell the buttons, none count; a press still holds its own.
  m_System.GetServer().SetPressedButtonsFail(true);
  m_System.InjectMouse(window, EventKind::kDragged, Button::kLeft, 6, 6, kShift);
  EXPECT_EQ(window.Seens().back(), (Seen{9, 0x40}));
  m_System.InjectMouse(window, EventKind::kButtonDown, Button::kLeft, 6, 6, kCommand);
  EXPECT_EQ(window.Seens().back(), (Seen{0, 0x11}));
  EXPECT_EQ(m_System.GetButtons(), 0x10);
  m_System.GetServer().SetPressedButtonsFail(false);
  window.DestroySystemWindow();
}

TEST_F(InputTranslation, KeysBecomeFrameworkCodesWithCharacterEventsWhereTheyType) {
  Start();
  struct Case {
    std::u16string characters;
    uint16_t keyCode;
    uint32_t modifiers;
    std::set<int> handled;
    std::vector<Seen> expected;
    bool result;
  };
  const Case cases[] = {
      // Letters: the character as typed, the key code upper case.
      {u"A", 0x00, kShift, {}, {{15, 'A'}, {13, 65}}, false},
      {u"a", 0x00, 0, {15}, {{15, 'a'}}, true},
      {u"a", 0x00, 0, {13}, {{15, 'a'}, {13, 65}}, true},
      // Command and Option make shortcuts: no character.
      {u"b", 0x0B, kOption, {}, {{13, 66}}, false},
      {u"s", 0x01, kCommand, {}, {{13, 83}}, false},
      // Function-key characters: the key alone.
      {u"\uF700", 0x7E, 0, {}, {{13, 30}}, false},
      {u"\uF700", 0x7E, 0, {13}, {{13, 30}}, true},
      {u"\uF703", 0x7C, 0, {}, {{13, 29}}, false},
      {u"\uF708", 0x60, 0, {}, {{13, 304}}, false},
      {u"\uF70F", 0x6F, 0, {}, {{13, 311}}, false},
      {u"\uF728", 0x75, 0, {}, {{13, 127}}, false},
      {u"\uF72A", 0x00, 0, {}, {{13, 1}}, false},
      {u"\uF738", 0x00, 0, {}, {{13, 321}}, false},
      {u"\uF746", 0x72, 0, {}, {{13, 114}}, false},
      // F13 is no function key of the table: a plain character of its own code.
      {u"\uF710", 0x69, 0, {}, {{15, 0xF710}, {13, 63248}}, false},
      // Backspace, Delete and Escape: the key alone.
      {u"\x7F", 0x33, 0, {}, {{13, 8}}, false},
      {u"\x08", 0x33, 0, {}, {{13, 8}}, false},
      {u"\x1B", 0x35, 0, {}, {{13, 27}}, false},
      // Tab, back-tab, Return (also the keypad's Enter) and space type themselves.
      {u"\t", 0x30, 0, {}, {{15, 9}, {13, 9}}, false},
      {u"\x19", 0x30, kShift, {}, {{15, 9}, {13, 9}}, false},
      {u"\r", 0x24, 0, {}, {{15, 13}, {13, 13}}, false},
      {u"\r", 0x4C, 0, {}, {{15, 13}, {13, 13}}, false},
      {u" ", 0x31, 0, {}, {{15, 32}, {13, 32}}, false},
      // Digits: the main keyboard's stay ours, the keypad's go to the host.
      {u"5", 0x17, 0, {}, {{15, '5'}, {13, '5'}}, true},
      {u"5", 0x57, 0, {}, {{15, '5'}, {13, 261}}, false},
      {u"8", 0x5B, 0, {}, {{15, '8'}, {13, 264}}, false},
      {u"0", 0x52, 0, {}, {{15, '0'}, {13, 256}}, false},
      {u"*", 0x43, 0, {}, {{15, '*'}, {13, 266}}, false},
      {u".", 0x41, 0, {}, {{15, '.'}, {13, 269}}, false},
      // Nothing or two characters: not ours.
      {u"", 0x00, 0, {}, {}, false},
      {u"ab", 0x00, 0, {}, {}, false},
  };
  Window window;
  OpenKey(window);
  int passedOn = 0;
  for (const Case& c : cases) {
    window.events.clear();
    window.handled = c.handled;
    const bool result = Key(window, c.characters, c.keyCode, c.modifiers);
    const std::string name = std::to_string(c.characters.empty() ? 0 : c.characters[0]) + "/" + std::to_string(c.keyCode);
    EXPECT_EQ(window.Seens(), c.expected) << name;
    EXPECT_EQ(result, c.result) << name;
    if (!result) ++passedOn;
  }
  EXPECT_EQ(m_System.GetKeysPassedOn(), passedOn);

  // Command-s carries Ctrl in its set.
  window.events.clear();
  window.handled.clear();
  Key(window, u"s", 0x01, kCommand);
  ASSERT_EQ(window.events.size(), 1u);
  EXPECT_EQ(window.events[0].m_KeyState, 0x10);

  // A release sends the key alone; a digit's release stays ours too.
  struct Up {
    std::u16string characters;
    uint16_t keyCode;
    Seen expected;
    bool result;
  };
  for (const Up& c : {Up{u"a", 0, {14, 65}, false}, Up{u"5", 0x17, {14, '5'}, true}, Up{u"\t", 0x30, {14, 9}, false},
                      Up{u"\uF701", 0x7D, {14, 31}, false}}) {
    window.events.clear();
    EXPECT_EQ(Key(window, c.characters, c.keyCode, 0, false), c.result);
    EXPECT_EQ(window.Seens(), std::vector<Seen>{c.expected});
  }
  window.DestroySystemWindow();
}

TEST_F(InputTranslation, AControlClickOnAWindowThatIsNotKeyActivatesItAndArrivesAsRightPress) {
  Start();
  Window other("Other"), window;
  other.Open();
  window.Open();
  m_System.GetServer().MakeKey(m_System.GetWindowRecord(other));
  m_System.InjectMouse(window, EventKind::kButtonDown, Button::kLeft, 5, 5, kControl);
  EXPECT_EQ(window.Seens(), (std::vector<Seen>{{18, 0}, {1, 0x04}}));
  EXPECT_TRUE(window.events[0].m_Active);
  EXPECT_EQ(other.Seens(), (std::vector<Seen>{{18, 0}}));
  EXPECT_FALSE(other.events[0].m_Active);
  EXPECT_TRUE(m_System.GetWindowRecord(window)->key);
  // Once key, presses arrive alone.
  window.events.clear();
  m_System.InjectMouse(window, EventKind::kButtonDown, Button::kLeft, 5, 5);
  EXPECT_EQ(window.Seens(), (std::vector<Seen>{{0, 0x01}}));
  other.DestroySystemWindow();
  window.DestroySystemWindow();
}

TEST_F(InputTranslation, WheelStepsAre120PerLineTruncatedAndZeroIsNotSent) {
  Start();
  Window window;
  OpenKey(window);
  window.handled = {10};
  struct Case {
    double deltaY;
    int delta;
  };
  for (const Case& c : {Case{2.5, 300}, Case{-0.01, -1}, Case{-1.5, -180}, Case{1, 120}}) {
    window.events.clear();
    EXPECT_TRUE(m_System.InjectWheel(window, c.deltaY, 3, 4, kShift)) << c.deltaY;
    ASSERT_EQ(window.events.size(), 1u);
    EXPECT_EQ(window.events[0].m_Kind, 10);
    EXPECT_EQ(window.events[0].m_WheelDelta, c.delta);
    EXPECT_EQ(window.events[0].m_KeyState, 0x40);
  }
  window.events.clear();
  EXPECT_FALSE(m_System.InjectWheel(window, 0.004));
  EXPECT_FALSE(m_System.InjectWheel(window, -0.008));
  EXPECT_TRUE(window.events.empty());
  window.DestroySystemWindow();
}

TEST_F(InputTranslation, AModalChildSwallowsMovesAndClicksAndTakesTheKeysButNotTheReleases) {
  Start();
  Window window;
  OpenKey(window);
  Window modal("Modal");
  modal.SetOwnerWindow(&window);
  modal.ShowModal();
  ASSERT_EQ(window.GetTopLevelModalChild(), &modal);
  // The window stays key, so that presses in it arrive without activation.
  m_System.GetServer().MakeKey(m_System.GetWindowRecord(window));
  modal.events.clear();
  window.handled = {3, 13, 15};

  EXPECT_TRUE(m_System.InjectMouse(window, EventKind::kMoved, Button::kLeft, 5, 5));
  EXPECT_TRUE(m_System.InjectMouse(window, EventKind::kDragged, Button::kLeft, 5, 5));
  EXPECT_TRUE(window.events.empty());
  EXPECT_TRUE(modal.events.empty());
  // A click (a double click too) or a wheel step brings the modal window forward instead
  // of reaching the window.
  EXPECT_TRUE(m_System.InjectMouse(window, EventKind::kButtonDown, Button::kLeft, 5, 5, 0, 2));
  EXPECT_TRUE(m_System.InjectWheel(window, 1));
  EXPECT_TRUE(window.events.empty());
  EXPECT_EQ(modal.Seens(), (std::vector<Seen>{{18, 0}, {18, 0}}));
  EXPECT_TRUE(modal.events[0].m_Active);
  EXPECT_EQ(m_System.GetModalStops(), std::vector<int>{});
  // Releases still arrive; keys belong to nobody here.
  EXPECT_TRUE(m_System.InjectMouse(window, EventKind::kButtonUp, Button::kLeft, 5, 5));
  EXPECT_EQ(window.Seens(), (std::vector<Seen>{{3, 0}}));
  EXPECT_FALSE(Key(window, u"a"));
  EXPECT_EQ(window.events.size(), 1u);

  // A modal window that closes on a click outside it ends with cancel first; shown without
  // a loop of its own, it closes. (The press makes the window key again and the closing
  // window activates its owner: only activations reach it.)
  modal.SetControlFlag(MControlFlag::kCancelWhenOutside, true);
  window.events.clear();
  m_System.InjectMouse(window, EventKind::kButtonDown, Button::kRight, 5, 5);
  EXPECT_EQ(modal.m_ModalResult, MModalValue::Cancel);
  EXPECT_FALSE(m_System.IsVisible(modal));
  EXPECT_EQ(m_System.GetModalStops(), std::vector<int>{});
  EXPECT_EQ(window.Seens(), (std::vector<Seen>{{18, 0}, {18, 0}}));
  modal.DestroySystemWindow();
  window.DestroySystemWindow();
}

TEST_F(InputTranslation, TheTopLevelModalChildIsTheDeepestModalWindowOverTheChain) {
  Start();
  Window window, plain("Plain"), modal("Modal"), inner("Inner");
  plain.SetOwnerWindow(&window);
  modal.SetOwnerWindow(&plain);
  inner.SetOwnerWindow(&modal);
  modal.SetVisible(0);
  inner.SetVisible(0);
  EXPECT_EQ(window.GetModalChild(), nullptr);
  modal.SetControlFlag(MControlFlag::kRunningModally, true);
  // Found through a window that is not modal, but only while visible.
  EXPECT_EQ(window.GetModalChild(), nullptr);
  modal.SetVisible(1);
  EXPECT_EQ(window.GetModalChild(), &modal);
  EXPECT_EQ(window.GetTopLevelModalChild(), &modal);
  inner.SetControlFlag(MControlFlag::kRunningModally, true);
  inner.SetVisible(1);
  EXPECT_EQ(window.GetTopLevelModalChild(), &inner);
  // From a window under the modal one the search starts at the modal window itself.
  EXPECT_EQ(modal.GetTopLevelModalChild(), &inner);
  EXPECT_EQ(inner.GetTopLevelModalChild(), nullptr);
  inner.SetOwnerWindow(nullptr);
  modal.SetOwnerWindow(nullptr);
  plain.SetOwnerWindow(nullptr);
}

TEST_F(InputTranslation, PointerPositionsScaleWithHDPIAndTurnUpsideDown) {
  struct Case {
    bool hdpi;
    Point expected;
  };
  for (const Case& c : {Case{true, {20, 160}}, Case{false, {10, 180}}}) {
    Start(2, c.hdpi);
    Window window("Window", {300, 200});
    OpenKey(window);
    m_System.InjectMouse(window, EventKind::kMoved, Button::kLeft, 10.7, 20.2);
    ASSERT_EQ(window.events.size(), 1u);
    EXPECT_EQ(Point(window.events[0].m_X, window.events[0].m_Y), c.expected) << c.hdpi;
    GlarvexView* view = m_System.GetView(window);
    appkit::InputEvent event;
    event.x = 10.7;
    event.y = 20.2;
    EXPECT_EQ(view->getMouseXY(event), c.expected);

    // A view that lost its control dispatches nothing: mouse input counts as handled,
    // keys go to the host.
    window.DestroySystemWindow();
    window.events.clear();
    ASSERT_EQ(view->Control, nullptr);
    EXPECT_EQ(view->getMouseXY(event), Point(0, 0));
    EXPECT_TRUE(view->handleEvent(event));
    event.kind = EventKind::kButtonDown;
    EXPECT_TRUE(view->handleEvent(event));
    event.kind = EventKind::kKeyDown;
    event.characters.assign(1, u'a');
    EXPECT_FALSE(view->handleEvent(event));
    EXPECT_TRUE(window.events.empty());
    MWindows::Instance->Finish();
  }
}

TEST_F(InputTranslation, ALeftPressCanStartMovingItsWindowOnlyWhileItIsDispatched) {
  Start();
  Window window;
  OpenKey(window);
  MCocoaWindowDescriptor* descriptor = MWindowSystemNative::GetDescriptor(window);
  m_System.SetNativeWindowMoving(true);
  std::vector<bool> held;
  window.onEvent = [&](const MSystemEventParams& e) {
    held.push_back(descriptor->m_MouseDownEvent != nullptr);
    if (e.m_Kind == MSystemEventParams::kButtonPress) {
      EXPECT_TRUE(m_System.StartWindowMoving(window));
    }
  };
  m_System.InjectMouse(window, EventKind::kButtonDown, Button::kLeft, 5, 5, 0, 2);
  EXPECT_EQ(held, (std::vector<bool>{true, true}));
  EXPECT_EQ(descriptor->m_MouseDownEvent, nullptr);
  EXPECT_EQ(m_System.GetWindowRecord(window)->drags, 1);
  EXPECT_NE(m_System.GetWindowRecord(window)->dragEvent, nullptr);
  // Other presses, Control-clicks included, are not held.
  held.clear();
  m_System.InjectMouse(window, EventKind::kButtonDown, Button::kRight, 5, 5);
  m_System.InjectMouse(window, EventKind::kButtonDown, Button::kLeft, 5, 5, kControl);
  m_System.InjectMouse(window, EventKind::kButtonUp, Button::kLeft, 5, 5);
  EXPECT_EQ(held, (std::vector<bool>{false, false, false}));
  // A window without a descriptor cannot be moved.
  Window bare("Bare");
  EXPECT_FALSE(m_System.StartWindowMoving(bare));
  window.DestroySystemWindow();

  // A press whose handler destroys the native window leaves nothing behind.
  Window closing("Closing");
  OpenKey(closing);
  closing.onEvent = [&closing](const MSystemEventParams&) { closing.DestroySystemWindow(); };
  m_System.InjectMouse(closing, EventKind::kButtonDown, Button::kLeft, 5, 5);
  EXPECT_EQ(MWindowSystemNative::GetDescriptor(closing), nullptr);
}

TEST_F(InputTranslation, APointerMoveFinishesTheCursorResetThatTabletModeLeftDue) {
  Start();
  Window window;
  OpenKey(window);
  appkit::HeadlessWindowServer& server = m_System.GetServer();
  const appkit::Cursor* hand = appkit::GetStandardCursor(appkit::StandardCursor::kPointingHand);
  const appkit::Cursor* arrow = appkit::GetStandardCursor(appkit::StandardCursor::kArrow);
  struct Case {
    char mode;
    EventKind kind;
    char modeAfter;
    bool reset;
  };
  for (const Case& c : {Case{2, EventKind::kMoved, 1, true}, Case{1, EventKind::kMoved, 1, false},
                        Case{2, EventKind::kDragged, 2, false}}) {
    MWindows::ForceEnableTabletMode = c.mode;
    server.SetCursor(hand);
    server.SetCursorHidden(true);
    m_System.InjectMouse(window, c.kind, Button::kLeft, 5, 5);
    EXPECT_EQ(MWindows::ForceEnableTabletMode, c.modeAfter);
    EXPECT_EQ(server.GetCursor(), c.reset ? arrow : hand);
    EXPECT_EQ(server.IsCursorHidden(), !c.reset);
  }
  window.DestroySystemWindow();
}

}  // namespace
