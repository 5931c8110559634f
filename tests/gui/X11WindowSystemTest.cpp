// The X11 window system on a real X server: a private Xvfb that the tests start (or the
// display of DISPLAY when Xvfb is missing). Own and embedded windows and their geometry,
// input made by the XTest extension as the control tree receives it, software painting
// read back from the server, FlushMessages, focus, and the connection on the run loop;
// OpenGL windows sharing one global GLX context and their screenshots; X cursors, the
// pointer's place and buttons, pinning, drags that leave the window, and window moves.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <GL/gl.h>

#include "graphics/MBitmap.h"
#include "graphics/MDrawerOpenGL.h"
#include "graphics/MDrawer.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/core/MControl.h"
#include "gui/values/MControlValue.h"
#include "gui/core/MControlFlags.h"
#include "gui/widgets/MEdit.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MTimer.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "gui/windowsystem/MWindowSystemX11.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "params/MValue.h"
#include "platform/gl/GLFunctions.h"
#include "platform/gl/GlxContext.h"
#include "platform/appkit/SystemLog.h"
#include "platform/runloop/RunLoop.h"
#include "gui/core/MStdCursor.h"
#include "styles/MCursor.h"
#include "support/XServer.h"

// Last: Xlib's headers define macros (None, Bool, Status, ...) that would clash above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

using Point = MVector2DT<int>;
using Params = MSystemEventParams;

// ---- The X server ---------------------------------------------------------------------------

using testsupport::XServer;

std::vector<std::string> g_Log;
void RecordLog(const char* line) { g_Log.emplace_back(line); }

// ---- Windows ------------------------------------------------------------------------------

// A window control that records its system events and paints with an optional painter.
struct Win : MControl {
  explicit Win(Point size) : MControl(nullptr, MStringT<60>("X11Window")) {
    m_Size = size;
    // Presses at its border are no resize points, and no state file (which one window of
    // the same name hidden before wrote) decides where it opens.
    SetControlFlag(MControlFlag::kResizableX, false);
    SetControlFlag(MControlFlag::kResizableY, false);
    SetControlFlag(MControlFlag::kAutoSaveState, false);
  }
  int Event(const Params& e) override {
    events.push_back(e);
    if (onEvent) onEvent(e);
    return handled.count(e.m_Kind) ? 1 : 0;
  }
  void Paint(MDrawer& drawer) override {
    if (painter) painter(drawer);
  }
  void Open(Point position, char embedded = 0) {
    CreateSystemWindow(MStringT<60>("Caption"), 0, position, m_Size, nullptr, embedded);
  }
  std::vector<Params> Of(std::set<int> kinds) const {
    std::vector<Params> out;
    for (const Params& e : events)
      if (kinds.count(e.m_Kind)) out.push_back(e);
    return out;
  }
  std::vector<Params> events;
  std::set<int> handled;
  std::function<void(const Params&)> onEvent;
  std::function<void(MDrawer&)> painter;
};

// One key or character event as the tests compare them: the kind and the key code, or
// the character of a character event, and the button-and-modifier set.
struct Key {
  int kind;
  int value;
  int set;
  bool operator==(const Key&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Key& k) {
  return out << "{" << k.kind << ", " << k.value << ", 0x" << std::hex << k.set << std::dec << "}";
}

class X11 : public ::testing::Test {
 protected:
  // The server of the test: the one the tests share, unless a fixture starts its own.
  virtual const XServer& Server() { return XServer::Get(); }
  void SetUp() override {
    const XServer& server = Server();
    if (!server.Ok()) GTEST_SKIP() << server.Why();
    m_Outside = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(m_Outside, nullptr) << "cannot connect to " << server.Display();
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(m_Outside, &event, &error, &major, &minor));
    m_Started = true;
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
    m_System = std::make_unique<MWindowSystemX11>(server.Display().c_str());
    ASSERT_TRUE(m_System->IsAvailable());
    MWindows::Instance->Initialize(m_System.get());
    g_Log.clear();
    m_OldHook = appkit::SetSystemLogHook(RecordLog);
  }
  void TearDown() override {
    if (!m_Started) return;
    appkit::SetSystemLogHook(m_OldHook);
    MWindows::Instance->Finish();
    m_System.reset();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    MWindows::FlushMessagesEnabled = 1;
    XCloseDisplay(m_Outside);
  }

  // Runs the loop (which watches the connection) until done or ms went by.
  bool PumpUntil(const std::function<bool()>& done, int ms = 3000) {
    XSync(m_Outside, False);
    m_System->GetConnection().Sync();
    return m_Loop.RunUntil(
        [&] {
          m_System->ProcessPendingEvents();
          return done();
        },
        ms);
  }
  // Lets everything pending happen.
  void Settle() {
    XSync(m_Outside, False);
    m_System->GetConnection().Sync();
    m_Loop.RunUntil([] { return false; }, 60);
    m_System->ProcessPendingEvents();
  }

  // The rectangle of a window in root coordinates, as another client sees it.
  x11::Rect Geometry(Window window) {
    ::Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(m_Outside, window, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(m_Outside, window, DefaultRootWindow(m_Outside), 0, 0, &x, &y, &child);
    return {x, y, static_cast<int>(width), static_cast<int>(height)};
  }
  ::Window Parent(Window window) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(m_Outside, window, &root, &parent, &children, &count);
    if (children) XFree(children);
    return parent;
  }
  int MapState(Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(m_Outside, window, &attributes);
    return attributes.map_state;
  }
  std::vector<long> XEmbedInfo(Window window) {
    const Atom atom = XInternAtom(m_Outside, "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> info;
    if (XGetWindowProperty(m_Outside, window, atom, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      for (unsigned long i = 0; i < count; ++i) info.push_back(reinterpret_cast<long*>(data)[i]);
      XFree(data);
    }
    return info;
  }
  // An own window of size at position, shown and focused, with nothing pending.
  void OpenShown(Win& window, Point position) {
    window.Open(position);
    // Showing lays the window out: it keeps its own size and place.
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter,
                     MControlFlag::kFitFixedDimensions})
      window.SetControlFlag(flag, false);
    window.Show();
    Settle();
  }
  // As OpenShown, for a window that paints: only an initialised window does, laid out at
  // its own size and place.
  void OpenInitialised(Win& window, Point position) {
    window.Open(position);
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter})
      window.SetControlFlag(flag, false);
    window.FirstInitialize();
    window.Show();
    Settle();
  }
  void MovePointer(int x, int y) {
    XTestFakeMotionEvent(m_Outside, DefaultScreen(m_Outside), x, y, 0);
    XSync(m_Outside, False);
  }
  void Click(unsigned button, unsigned long delay = 0) {
    XTestFakeButtonEvent(m_Outside, button, True, delay);
    XTestFakeButtonEvent(m_Outside, button, False, 0);
    XSync(m_Outside, False);
  }
  void Press(KeySym keysym, bool down) {
    XTestFakeKeyEvent(m_Outside, XKeysymToKeycode(m_Outside, keysym), down ? True : False, 0);
  }

  Display* m_Outside = nullptr;
  bool m_Started = false;
  runloop::RunLoop m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  std::unique_ptr<MWindowSystemX11> m_System;
  appkit::SystemLogHook m_OldHook = nullptr;
};

// ---- Own windows and geometry --------------------------------------------------------------

TEST_F(X11, AnOwnWindowSitsWhereItWasMadeAndMovesInOneRequestOrFromOutside) {
  Win window({500, 360});
  OpenShown(window, {300, 90});
  const Window id = m_System->GetWindowId(window);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(Geometry(id), (x11::Rect{300, 90, 500, 360}));
  EXPECT_EQ(MapState(id), IsViewable);
  EXPECT_EQ(m_System->GetPositionAndSize(window), MRectT<int>(300, 90, 799, 449));
  // The one screen of the server, at scale 1.
  EXPECT_EQ(m_System->GetScreenRect(nullptr), MRectT<int>(0, 0, 1279, 799));
  EXPECT_EQ(m_System->GetControlScreenRect(window), MRectT<int>(0, 0, 1279, 799));
  EXPECT_EQ(m_System->GetDPIFactor(window), 1.0);
  // The view fills the window.
  EXPECT_EQ(Parent(m_System->GetViewId(window)), id);
  EXPECT_EQ(Geometry(m_System->GetViewId(window)), (x11::Rect{300, 90, 500, 360}));

  // One request moves and sizes it: another client sees one configuration. (The shown
  // window is laid out: it is moved and sized through the control, which keeps its model.)
  XSelectInput(m_Outside, id, StructureNotifyMask);
  XSync(m_Outside, False);
  window.SetWindowPositionAndSize(MRectT<int>(120, 60, 759, 539));
  m_System->GetConnection().Sync();
  XSync(m_Outside, False);
  std::vector<x11::Rect> configured;
  XEvent event;
  while (XCheckTypedWindowEvent(m_Outside, id, ConfigureNotify, &event))
    configured.push_back({event.xconfigure.x, event.xconfigure.y, event.xconfigure.width, event.xconfigure.height});
  EXPECT_EQ(configured, (std::vector<x11::Rect>{{120, 60, 640, 480}}));
  EXPECT_EQ(m_System->GetPositionAndSize(window), MRectT<int>(120, 60, 759, 539));
  EXPECT_EQ(Geometry(m_System->GetViewId(window)).width, 640);
  EXPECT_EQ(window.m_Size, Point(640, 480));

  // Another client moves and sizes it: the control follows.
  XMoveResizeWindow(m_Outside, id, 200, 100, 400, 300);
  EXPECT_TRUE(PumpUntil([&] { return window.m_Position == Point(200, 100) && window.m_Size == Point(400, 300); }))
      << window.m_Position.x << "," << window.m_Position.y << " " << window.m_Size.x << "x" << window.m_Size.y;
  EXPECT_EQ(Geometry(m_System->GetViewId(window)), (x11::Rect{200, 100, 400, 300}));

  // Hidden, it is unmapped and kept.
  window.Hide();
  m_System->GetConnection().Sync();
  EXPECT_EQ(MapState(id), IsUnmapped);
  EXPECT_FALSE(m_System->IsVisible(window));
}

TEST_F(X11, AnInitialisedWindowKeepsItsPlaceAndTakesAMoveAndResizeOfAnotherClientInOneRequest) {
  Win window({300, 200});
  OpenInitialised(window, {250, 120});
  const Window id = m_System->GetWindowId(window);
  ASSERT_NE(id, 0u);
  // Made, initialised and shown where it was asked for (not at the screen's corner).
  EXPECT_EQ(Geometry(id), (x11::Rect{250, 120, 300, 200}));
  EXPECT_EQ(window.m_Position, Point(250, 120));

  // One request of another client moves and sizes it: the control takes both, and its
  // re-layout at the new size leaves the window where the other client put it.
  XMoveResizeWindow(m_Outside, id, 40, 30, 360, 240);
  EXPECT_TRUE(PumpUntil([&] { return window.m_Position == Point(40, 30) && window.m_Size == Point(360, 240); }))
      << window.m_Position.x << "," << window.m_Position.y << " " << window.m_Size.x << "x" << window.m_Size.y;
  Settle();
  EXPECT_EQ(Geometry(id), (x11::Rect{40, 30, 360, 240}));
  EXPECT_EQ(window.m_Position, Point(40, 30));
  EXPECT_EQ(m_System->GetPositionAndSize(window), MRectT<int>(40, 30, 399, 269));
}

TEST_F(X11, PopUpsBypassTheWindowManagerAndOtherWindowsAskToBeBorderlessAndClosedPolitely) {
  Win popup({100, 80});
  popup.SetControlFlag(MControlFlag::kCancelWhenOutside, true);
  popup.Open({10, 10});
  Win plain({100, 80});
  plain.Open({10, 10});
  m_System->GetConnection().Sync();
  XWindowAttributes attributes{};
  XGetWindowAttributes(m_Outside, m_System->GetWindowId(popup), &attributes);
  EXPECT_TRUE(attributes.override_redirect);
  XGetWindowAttributes(m_Outside, m_System->GetWindowId(plain), &attributes);
  EXPECT_FALSE(attributes.override_redirect);

  // Motif hints: decorations valid, none of them.
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom motif = XInternAtom(m_Outside, "_MOTIF_WM_HINTS", False);
  ASSERT_EQ(XGetWindowProperty(m_Outside, m_System->GetWindowId(plain), motif, 0, 5, False, AnyPropertyType, &type,
                               &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 5u);
  EXPECT_EQ(reinterpret_cast<long*>(data)[0], 2);
  EXPECT_EQ(reinterpret_cast<long*>(data)[2], 0);
  XFree(data);
  Atom* protocols = nullptr;
  int protocolCount = 0;
  ASSERT_TRUE(XGetWMProtocols(m_Outside, m_System->GetWindowId(plain), &protocols, &protocolCount));
  ASSERT_EQ(protocolCount, 1);
  EXPECT_EQ(protocols[0], XInternAtom(m_Outside, "WM_DELETE_WINDOW", False));
  XFree(protocols);

  // The window manager's close request closes the window (it hides, it is not deleted).
  plain.Show();
  Settle();
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = m_System->GetWindowId(plain);
  close.xclient.message_type = XInternAtom(m_Outside, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(m_Outside, "WM_DELETE_WINDOW", False));
  XSendEvent(m_Outside, close.xclient.window, False, NoEventMask, &close);
  EXPECT_TRUE(PumpUntil([&] { return !m_System->IsVisible(plain); }));
  EXPECT_NE(m_System->GetWindowId(plain), 0u);
}

TEST_F(X11, TheDefaultFactoryTakesTheDisplayWhenItCanBeReachedElseStaysHeadless) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old ? old : "";
  setenv("DISPLAY", XServer::Get().Display().c_str(), 1);
  std::unique_ptr<MWindowSystem> system(MWindowSystemX11::CreateForDisplay());
  EXPECT_NE(dynamic_cast<MWindowSystemX11*>(system.get()), nullptr);
  setenv("DISPLAY", ":9999", 1);
  system.reset(MWindowSystemX11::CreateForDisplay());
  EXPECT_EQ(dynamic_cast<MWindowSystemX11*>(system.get()), nullptr);
  EXPECT_NE(dynamic_cast<MWindowSystemHeadless*>(system.get()), nullptr);
  if (old) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");

  // A window system without its display refuses to start.
  MWindowSystemX11 unreachable(":9999");
  EXPECT_FALSE(unreachable.IsAvailable());
  EXPECT_THROW(unreachable.Initialize(*MWindows::Instance), MException);
}

// ---- Embedded windows ----------------------------------------------------------------------

TEST_F(X11, AnEmbeddedViewIsAnXEmbedChildThatMovesBetweenHostsAndSurvivesItsHostGoingFirst) {
  const Window root = DefaultRootWindow(m_Outside);
  const Window first = XCreateSimpleWindow(m_Outside, root, 0, 0, 600, 400, 0, 0, 0);
  const Window second = XCreateSimpleWindow(m_Outside, root, 0, 0, 600, 400, 0, 0, 0);
  XMapWindow(m_Outside, first);
  XMapWindow(m_Outside, second);
  XSync(m_Outside, False);

  Win editor({300, 200});
  editor.Open({0, 0}, 1);
  EXPECT_EQ(m_System->GetWindowId(editor), 0u);
  m_System->SetSystemParent(editor, reinterpret_cast<void*>(first), nullptr);
  m_System->GetConnection().Sync();
  const Window view = m_System->GetViewId(editor);
  ASSERT_NE(view, 0u);
  EXPECT_EQ(Parent(view), first);
  EXPECT_EQ(MapState(view), IsViewable);
  EXPECT_EQ(XEmbedInfo(view), (std::vector<long>{0, 1}));
  EXPECT_EQ(m_System->GetPositionAndSize(editor), MRectT<int>(0, 0, 299, 199));

  // Out of the host: unmapped under the root, not destroyed.
  m_System->SetSystemParent(editor, nullptr, nullptr);
  m_System->GetConnection().Sync();
  EXPECT_EQ(Parent(view), root);
  EXPECT_EQ(MapState(view), IsUnmapped);
  EXPECT_EQ(XEmbedInfo(view), (std::vector<long>{0, 0}));

  // The next host gets the same window.
  m_System->SetSystemParent(editor, reinterpret_cast<void*>(second), nullptr);
  m_System->GetConnection().Sync();
  EXPECT_EQ(m_System->GetViewId(editor), view);
  EXPECT_EQ(Parent(view), second);
  EXPECT_EQ(MapState(view), IsViewable);

  // The host resizes its child: the control takes the size.
  XResizeWindow(m_Outside, view, 320, 240);
  EXPECT_TRUE(PumpUntil([&] { return editor.m_Size == Point(320, 240); }));

  // The host destroys its window, and with it ours, before the editor goes: the error of
  // destroying a window that is gone is caught and logged, and the process goes on.
  Win other({300, 200});
  other.Open({0, 0}, 1);
  m_System->SetSystemParent(other, reinterpret_cast<void*>(first), nullptr);
  m_System->GetConnection().Sync();
  const Window otherView = m_System->GetViewId(other);
  const int errors = x11::Connection::GetErrorCount();
  XDestroyWindow(m_Outside, first);
  XSync(m_Outside, False);
  other.DestroySystemWindow();
  m_System->GetConnection().Sync();
  EXPECT_EQ(x11::Connection::GetErrorCount(), errors + 1);
  EXPECT_EQ(x11::Connection::GetLastErrorResource(), otherView);
  ASSERT_FALSE(g_Log.empty());
  EXPECT_NE(g_Log.back().find("X error"), std::string::npos) << g_Log.back();

  // Its destruction notice finds nothing to do; the other editor still works.
  Settle();
  XResizeWindow(m_Outside, view, 330, 250);
  EXPECT_TRUE(PumpUntil([&] { return editor.m_Size == Point(330, 250); }));
  editor.DestroySystemWindow();
  m_System->GetConnection().Sync();
  EXPECT_EQ(x11::Connection::GetErrorCount(), errors + 1);
  XDestroyWindow(m_Outside, second);
}

// ---- Input ---------------------------------------------------------------------------------

TEST_F(X11, ClicksWheelAndDoubleClicksReachTheTreeAtTheirWindowPixels) {
  Win window({200, 150});
  OpenShown(window, {100, 100});
  MovePointer(110, 120);
  Settle();
  const std::set<int> buttons = {Params::kButtonPress,     Params::kRightButtonDown,  Params::kMiddleButtonDown,
                                 Params::kButtonRelease,   Params::kRightButtonUp,    Params::kMiddleButtonUp,
                                 Params::kLeftDoubleClick, Params::kRightDoubleClick, Params::kWheel};
  auto seen = [&] { return window.Of(buttons); };

  Click(1);
  ASSERT_TRUE(PumpUntil([&] { return seen().size() == 2; }));
  std::vector<Params> got = seen();
  EXPECT_EQ(got[0].m_Kind, Params::kButtonPress);
  EXPECT_EQ(got[0].m_X, 10);
  EXPECT_EQ(got[0].m_Y, 20);
  EXPECT_EQ(got[0].m_KeyState, Params::kLeftButton);
  EXPECT_EQ(got[1].m_Kind, Params::kButtonRelease);
  EXPECT_EQ(got[1].m_X, 10);
  EXPECT_EQ(got[1].m_Y, 20);
  // The release holds no button any more; the tree adds the window's press memory.
  EXPECT_EQ(got[1].m_KeyState, Params::kLeftButton);
  window.events.clear();

  Click(3);
  ASSERT_TRUE(PumpUntil([&] { return seen().size() == 2; }));
  got = seen();
  EXPECT_EQ(got[0].m_Kind, Params::kRightButtonDown);
  EXPECT_EQ(got[0].m_KeyState, Params::kRightButton);
  EXPECT_EQ(got[1].m_Kind, Params::kRightButtonUp);
  window.events.clear();

  Click(2);
  ASSERT_TRUE(PumpUntil([&] { return seen().size() == 2; }));
  got = seen();
  EXPECT_EQ(got[0].m_Kind, Params::kMiddleButtonDown);
  EXPECT_EQ(got[0].m_KeyState, Params::kMiddleButton);
  EXPECT_EQ(got[1].m_Kind, Params::kMiddleButtonUp);
  window.events.clear();

  // The wheel: one event per notch, away from the user positive; its releases mean nothing.
  Click(4);
  Click(5);
  ASSERT_TRUE(PumpUntil([&] { return seen().size() == 2; }));
  Settle();
  got = seen();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].m_Kind, Params::kWheel);
  EXPECT_EQ(got[0].m_WheelDelta, 120);
  EXPECT_EQ(got[1].m_WheelDelta, -120);
  window.events.clear();

  // Modifier keys held during a click.
  Press(XK_Shift_L, true);
  Press(XK_Control_L, true);
  Click(1);
  Press(XK_Control_L, false);
  Press(XK_Shift_L, false);
  XSync(m_Outside, False);
  ASSERT_TRUE(PumpUntil([&] { return seen().size() >= 2; }));
  EXPECT_EQ(seen()[0].m_KeyState, Params::kLeftButton | Params::kShiftKey | Params::kCommandKey);
  Settle();
  window.events.clear();

  // A second press of the left button within 500 ms and 4 pixels is a double click,
  // handed on as a single press too when the tree does not take it.
  MovePointer(150, 150);
  Click(1);
  MovePointer(153, 146);
  Click(1);
  ASSERT_TRUE(PumpUntil([&] { return seen().size() >= 5; }));
  got = seen();
  std::vector<int> kinds;
  for (const Params& e : got) kinds.push_back(e.m_Kind);
  EXPECT_EQ(kinds, (std::vector<int>{Params::kButtonPress, Params::kButtonRelease, Params::kLeftDoubleClick,
                                     Params::kButtonPress, Params::kButtonRelease}));
  EXPECT_EQ(got[2].m_X, 53);
  EXPECT_EQ(got[2].m_Y, 46);
  window.events.clear();

  // Too far apart, or too late: two single clicks.
  MovePointer(120, 120);
  Click(1);
  MovePointer(125, 120);
  Click(1);
  MovePointer(125, 121);
  Click(1, 600);
  ASSERT_TRUE(PumpUntil([&] { return seen().size() >= 6; }));
  for (const Params& e : seen()) EXPECT_NE(e.m_Kind, Params::kLeftDoubleClick);
}

TEST_F(X11, KeysBecomeTheFrameworksKeyCodesAndCharacters) {
  Win window({200, 150});
  OpenShown(window, {100, 100});
  MovePointer(150, 150);
  window.Activate();
  Settle();
  const std::set<int> keys = {Params::kKeyDown, Params::kKeyUp, Params::kCharacter};
  struct Case {
    const char* name;
    std::vector<KeySym> modifiers;
    KeySym key;
    std::vector<Key> expected;
  };
  const int shift = Params::kShiftKey, ctrl = Params::kCommandKey, alt = Params::kOptionKey;
  const std::vector<Case> cases = {
      {"Shift+a", {XK_Shift_L}, XK_a, {{15, 'A', shift}, {13, 65, shift}, {14, 65, shift}}},
      {"a", {}, XK_a, {{15, 'a', 0}, {13, 65, 0}, {14, 65, 0}}},
      {"Up", {}, XK_Up, {{13, 30, 0}, {14, 30, 0}}},
      {"F1", {}, XK_F1, {{13, 300, 0}, {14, 300, 0}}},
      {"F12", {}, XK_F12, {{13, 311, 0}, {14, 311, 0}}},
      {"Home", {}, XK_Home, {{13, 1, 0}, {14, 1, 0}}},
      {"Page Down", {}, XK_Next, {{13, 12, 0}, {14, 12, 0}}},
      {"Delete", {}, XK_Delete, {{13, 127, 0}, {14, 127, 0}}},
      {"BackSpace", {}, XK_BackSpace, {{13, 8, 0}, {14, 8, 0}}},
      {"Escape", {}, XK_Escape, {{13, 27, 0}, {14, 27, 0}}},
      {"Return", {}, XK_Return, {{15, 13, 0}, {13, 13, 0}, {14, 13, 0}}},
      {"Tab", {}, XK_Tab, {{15, 9, 0}, {13, 9, 0}, {14, 9, 0}}},
      {"keypad plus", {}, XK_KP_Add, {{15, '+', 0}, {13, 267, 0}, {14, 267, 0}}},
      {"keypad Enter", {}, XK_KP_Enter, {{15, 13, 0}, {13, 13, 0}, {14, 13, 0}}},
      {"Alt+b", {XK_Alt_L}, XK_b, {{13, 66, alt}, {14, 66, alt}}},
      {"Ctrl+s", {XK_Control_L}, XK_s, {{13, 83, ctrl}, {14, 83, ctrl}}},
  };
  for (const Case& c : cases) {
    window.events.clear();
    for (KeySym m : c.modifiers) Press(m, true);
    Press(c.key, true);
    Press(c.key, false);
    for (KeySym m : c.modifiers) Press(m, false);
    XSync(m_Outside, False);
    PumpUntil([&] { return window.Of(keys).size() >= c.expected.size(); }, 2000);
    Settle();
    std::vector<Key> got;
    for (const Params& e : window.Of(keys))
      got.push_back({e.m_Kind, e.m_Kind == Params::kCharacter ? e.m_Character : e.m_KeyCode, e.m_KeyState});
    EXPECT_EQ(got, c.expected) << c.name;
  }

  // A window manager that focuses the top-level: keys typed with the pointer elsewhere
  // still reach the view's tree.
  MovePointer(700, 700);
  XSetInputFocus(m_Outside, m_System->GetWindowId(window), RevertToParent, CurrentTime);
  Settle();
  window.events.clear();
  Press(XK_Up, true);
  Press(XK_Up, false);
  XSync(m_Outside, False);
  ASSERT_TRUE(PumpUntil([&] { return window.Of(keys).size() >= 2; }));
  EXPECT_EQ(window.Of(keys)[0].m_KeyCode, 30);
}

TEST_F(X11, KeysymsMapToAppKitCharactersAndKeypadNumbers) {
  struct Case {
    KeySym keysym;
    std::u16string text;
    std::u16string characters;
    uint16_t keyCode;
  };
  const std::vector<Case> cases = {
      {XK_KP_5, u"5", u"5", 0x57},      {XK_KP_8, u"8", u"8", 0x5B},  {XK_KP_0, u"0", u"0", 0x52},
      {XK_KP_Decimal, u".", u".", 0x41}, {XK_KP_End, u"", u"\xF72B", 0}, {XK_ISO_Left_Tab, u"", u"\x19", 0},
      {XK_F13, u"", u"\xF710", 0},      {XK_eacute, u"\xE9", u"\xE9", 0}, {0x10020AC, u"", u"\x20AC", 0},
  };
  for (const Case& c : cases) {
    std::u16string characters;
    uint16_t keyCode = 99;
    ASSERT_TRUE(x11::KeysymToAppKit(c.keysym, c.text, characters, keyCode)) << c.keysym;
    EXPECT_EQ(characters, c.characters) << c.keysym;
    EXPECT_EQ(keyCode, c.keyCode) << c.keysym;
  }
  // Modifier keys alone type nothing.
  std::u16string characters;
  uint16_t keyCode = 0;
  EXPECT_FALSE(x11::KeysymToAppKit(XK_Shift_L, u"", characters, keyCode));
}

// ---- Painting ------------------------------------------------------------------------------

// The window's picture as another client reads it, as colours.
std::vector<MColor> ReadWindow(Display* display, Window window, int width, int height) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  std::vector<MColor> colours;
  if (!image) return colours;
  auto channel = [](unsigned long pixel, unsigned long mask) {
    const int shift = __builtin_ctzl(mask);
    return static_cast<uint8_t>((pixel & mask) >> shift);
  };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      colours.push_back(MColor(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                               channel(pixel, image->blue_mask), 255));
    }
  XDestroyImage(image);
  return colours;
}

std::vector<MColor> Opaque(const MBitmap& bitmap) {
  std::vector<MColor> colours;
  for (int y = 0; y < bitmap.GetHeight(); ++y)
    for (int x = 0; x < bitmap.GetWidth(); ++x) {
      MColor c = MColor::FromWord(bitmap.GetPixel(x, y));
      c.a = 255;
      colours.push_back(c);
    }
  return colours;
}

// The same through shared memory (as on this machine) and through plain requests (as to a
// server elsewhere).
class X11Painting : public X11, public ::testing::WithParamInterface<bool> {};

TEST_P(X11Painting, ThePaintedBufferIsWhatTheServerShowsAndAnExposeRepaintsOnlyItsPart) {
  m_System->GetConnection().UseSharedMemory(GetParam());
  // Xvfb on this machine offers shared memory.
  EXPECT_EQ(m_System->GetConnection().HasSharedMemory(), GetParam());
  const int w = 64, h = 48;
  Win window({w, h});
  // Four quadrants of different colours, drawn into the back buffer.
  window.painter = [](MDrawer& drawer) {
    MBitmap* target = static_cast<MDrawerToMBitmap*>(drawer.m_Parent)->GetTarget();
    target->FillRectangleFast(MRectT<int>(0, 0, 31, 23), MColor(200, 30, 40, 255));
    target->FillRectangleFast(MRectT<int>(32, 0, 63, 23), MColor(10, 220, 70, 255));
    target->FillRectangleFast(MRectT<int>(0, 24, 31, 47), MColor(90, 60, 250, 255));
    target->FillRectangleFast(MRectT<int>(32, 24, 63, 47), MColor(255, 255, 0, 255));
  };
  OpenInitialised(window, {40, 40});
  ASSERT_TRUE(PumpUntil([&] { return m_System->GetPaintCount() > 0; }));
  Settle();
  const Window view = m_System->GetViewId(window);
  MBitmap& buffer = MWindowSystemNative::GetDescriptor(window)->m_PixelBuffer;
  ASSERT_EQ(buffer.GetSize(), Point(w, h));
  const std::vector<MColor> painted = Opaque(buffer);
  EXPECT_EQ(painted[0], MColor(200, 30, 40, 255));
  EXPECT_EQ(painted[47 * w + 63], MColor(255, 255, 0, 255));
  EXPECT_TRUE(ReadWindow(m_Outside, view, w, h) == painted);

  // The control now paints another colour; an Expose of a part shows that part only.
  const int paints = m_System->GetPaintCount();
  window.painter = [](MDrawer& drawer) {
    MBitmap* target = static_cast<MDrawerToMBitmap*>(drawer.m_Parent)->GetTarget();
    target->FillRectangleFast(MRectT<int>(0, 0, 63, 47), MColor(1, 2, 3, 255));
  };
  XClearArea(m_Outside, view, 10, 5, 20, 15, True);
  ASSERT_TRUE(PumpUntil([&] { return m_System->GetPaintCount() > paints; }));
  Settle();
  const std::vector<MColor> shown = ReadWindow(m_Outside, view, w, h);
  ASSERT_EQ(shown.size(), painted.size());
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= 10 && x < 30 && y >= 5 && y < 20;
      const MColor expected = inside ? MColor(1, 2, 3, 255) : painted[y * w + x];
      if (!(shown[y * w + x] == expected)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);

  // An invalidated rectangle is painted on a later pass of the loop, the rows of the
  // rectangle included.
  window.painter = [](MDrawer& drawer) {
    MBitmap* target = static_cast<MDrawerToMBitmap*>(drawer.m_Parent)->GetTarget();
    target->FillRectangleFast(MRectT<int>(0, 0, 63, 47), MColor(7, 8, 9, 255));
  };
  m_System->Invalidate(window, MRectT<int>(40, 30, 49, 39));
  ASSERT_TRUE(PumpUntil([&] { return ReadWindow(m_Outside, view, w, h)[39 * w + 49] == MColor(7, 8, 9, 255); }));
  const std::vector<MColor> after = ReadWindow(m_Outside, view, w, h);
  EXPECT_EQ(after[30 * w + 40], MColor(7, 8, 9, 255));
  EXPECT_EQ(after[5 * w + 5], painted[5 * w + 5]);
}

INSTANTIATE_TEST_SUITE_P(Upload, X11Painting, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SharedMemory" : "PlainRequests";
                         });

// A server that cannot reach our shared memory, as one on another machine that offers the
// extension all the same, while the host's toolkit has a handler over ours that takes every
// error and passes none on.
class X11ServerApart : public X11 {
 protected:
  const XServer& Server() override {
    if (!m_Apart) m_Apart = XServer::StartOwn(XServer::Memory::kApart);
    return *m_Apart;
  }
  void TearDown() override {
    if (m_TookOver) XSetErrorHandler(m_Replaced);
    X11::TearDown();
  }
  void TakeErrorsOver() {
    m_Replaced = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    m_TookOver = true;
  }

  std::unique_ptr<XServer> m_Apart;
  XErrorHandler m_Replaced = nullptr;
  bool m_TookOver = false;
};

TEST_F(X11ServerApart, TheRefusedAttachOfOurMemoryIsSeenUnderAnotherHandlerAndThePictureGoesAsPlainRequests) {
  ASSERT_TRUE(m_System->GetConnection().HasSharedMemory()) << "the server offers shared memory";
  TakeErrorsOver();
  const int errors = x11::Connection::GetErrorCount();
  const int w = 64, h = 48;
  Win window({w, h});
  window.painter = [](MDrawer& drawer) {
    MBitmap* target = static_cast<MDrawerToMBitmap*>(drawer.m_Parent)->GetTarget();
    target->FillRectangleFast(MRectT<int>(0, 0, 63, 23), MColor(200, 30, 40, 255));
    target->FillRectangleFast(MRectT<int>(0, 24, 63, 47), MColor(10, 220, 70, 255));
  };
  OpenInitialised(window, {40, 40});
  ASSERT_TRUE(PumpUntil([&] { return m_System->GetPaintCount() > 0; }));
  Settle();
  const Window view = m_System->GetViewId(window);
  EXPECT_TRUE(ReadWindow(m_Outside, view, w, h) == Opaque(MWindowSystemNative::GetDescriptor(window)->m_PixelBuffer));
  EXPECT_FALSE(m_System->GetConnection().HasSharedMemory());
  // The one error is the refused attach, ours to count.
  EXPECT_EQ(x11::Connection::GetErrorCount(), errors + 1);
  const std::string last = g_Log.empty() ? "" : g_Log.back();
  EXPECT_NE(last.find("BadAccess"), std::string::npos) << last;
}

// ---- FlushMessages, focus and the loop ----------------------------------------------------

TEST_F(X11, FlushMessagesHandlesAtMostAHundredPendingEventsAndNoneWhenSwitchedOff) {
  Win window({200, 150});
  OpenShown(window, {100, 100});
  MovePointer(150, 150);
  Settle();
  while (m_System->FlushMessages(window) > 0) {
  }
  window.events.clear();
  for (int i = 0; i < 150; ++i) XTestFakeMotionEvent(m_Outside, DefaultScreen(m_Outside), 150 + i % 2, 150, 0);
  XSync(m_Outside, False);
  // Everything arrived on the connection before the first flush looks.
  pollfd ready{m_System->GetConnectionFd(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 20000), 1);
  usleep(50000);

  MWindows::FlushMessagesEnabled = 0;
  EXPECT_EQ(m_System->FlushMessages(window), 0);
  EXPECT_TRUE(window.Of({Params::kPointerMove}).empty());
  MWindows::FlushMessagesEnabled = 1;
  EXPECT_EQ(m_System->FlushMessages(window), 100);
  EXPECT_EQ(window.Of({Params::kPointerMove}).size(), 100u);
  EXPECT_EQ(m_System->FlushMessages(window), 50);
  EXPECT_EQ(window.Of({Params::kPointerMove}).size(), 150u);
  EXPECT_EQ(m_System->FlushMessages(window), 0);
}

TEST_F(X11, FocusInAndOutTellTheTreeItsWindowIsActiveOrNot) {
  Win first({100, 100}), second({100, 100});
  OpenShown(first, {0, 0});
  OpenShown(second, {300, 0});
  auto activations = [](Win& w) {
    std::vector<int> out;
    for (const Params& e : w.Of({Params::kActivation})) out.push_back(e.m_Active);
    return out;
  };
  first.events.clear();
  second.events.clear();
  XSetInputFocus(m_Outside, m_System->GetViewId(first), RevertToParent, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return !activations(first).empty() && !activations(second).empty(); }));
  Settle();
  EXPECT_EQ(activations(first), std::vector<int>{1});
  EXPECT_EQ(activations(second), std::vector<int>{0});

  // Activate raises the window, gives it the focus, asks the window manager to activate
  // it and tells its tree at once.
  const ::Window root = DefaultRootWindow(m_Outside);
  XSelectInput(m_Outside, root, SubstructureNotifyMask);
  XRaiseWindow(m_Outside, m_System->GetWindowId(first));
  XSync(m_Outside, False);
  first.events.clear();
  second.events.clear();
  second.Activate();
  EXPECT_EQ(activations(second), std::vector<int>{1});
  ASSERT_TRUE(PumpUntil([&] { return !activations(first).empty(); }));
  EXPECT_EQ(activations(first), std::vector<int>{0});
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(m_Outside, &focus, &revert);
  EXPECT_EQ(focus, m_System->GetViewId(second));
  ::Window parent = 0, *children = nullptr;
  unsigned count = 0;
  ::Window top = 0;
  XQueryTree(m_Outside, root, &top, &parent, &children, &count);
  ASSERT_GT(count, 0u);
  EXPECT_EQ(children[count - 1], m_System->GetWindowId(second));
  XFree(children);
  XEvent message;
  bool asked = false;
  while (XCheckTypedEvent(m_Outside, ClientMessage, &message))
    asked |= message.xclient.message_type == XInternAtom(m_Outside, "_NET_ACTIVE_WINDOW", False) &&
             message.xclient.window == m_System->GetWindowId(second);
  EXPECT_TRUE(asked);
  XSelectInput(m_Outside, root, NoEventMask);

  // An embedded view hears of its focus the same way.
  const Window host = XCreateSimpleWindow(m_Outside, DefaultRootWindow(m_Outside), 500, 300, 200, 200, 0, 0, 0);
  XMapWindow(m_Outside, host);
  Win editor({100, 100});
  editor.Open({0, 0}, 1);
  m_System->SetSystemParent(editor, reinterpret_cast<void*>(host), nullptr);
  m_System->GetConnection().Sync();
  XSetInputFocus(m_Outside, m_System->GetViewId(editor), RevertToParent, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return !activations(editor).empty(); }));
  EXPECT_EQ(activations(editor), std::vector<int>{1});
  XSetInputFocus(m_Outside, host, RevertToParent, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return activations(editor).size() == 2; }));
  EXPECT_EQ(activations(editor), (std::vector<int>{1, 0}));

  // An embedder that keeps the focus tells of it by XEmbed messages.
  for (long opcode : {4L, 5L}) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = m_System->GetViewId(editor);
    message.xclient.message_type = XInternAtom(m_Outside, "_XEMBED", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = CurrentTime;
    message.xclient.data.l[1] = opcode;
    XSendEvent(m_Outside, message.xclient.window, False, NoEventMask, &message);
  }
  ASSERT_TRUE(PumpUntil([&] { return activations(editor).size() == 4; }));
  EXPECT_EQ(activations(editor), (std::vector<int>{1, 0, 1, 0}));
  editor.DestroySystemWindow();
  XDestroyWindow(m_Outside, host);
}

// A view in a host's window leaves the keyboard to the host (its shortcuts work over the
// editor): a click takes the focus only when it leaves a text field focused, and Return or
// Escape in the field gives it back. A host that knows nothing of XEmbed gets it back from
// the server; one that announced itself (XEMBED_EMBEDDED_NOTIFY) keeps the real focus and
// is asked for it (XEMBED_REQUEST_FOCUS, with the click's time), only for the field too.
TEST_F(X11, AnEmbeddedViewTakesTheKeyboardFocusOnlyForATextFieldAndGivesItBackWhenTheEditEnds) {
  const Window root = DefaultRootWindow(m_Outside);
  const Atom xembed = XInternAtom(m_Outside, "_XEMBED", False);
  for (bool speaksXEmbed : {false, true}) {
    SCOPED_TRACE(speaksXEmbed ? "XEmbed host" : "plain host");
    const Window host = XCreateSimpleWindow(m_Outside, root, 100, 100, 300, 300, 0, 0, 0);
    XSelectInput(m_Outside, host, NoEventMask);
    XMapWindow(m_Outside, host);
    XSetInputFocus(m_Outside, host, RevertToParent, CurrentTime);
    XSync(m_Outside, False);
    Win editor({160, 100});
    auto* field = new MEdit(&editor, MStringT<60>("name"), MStringT<60>("INIT"));
    field->m_Position = {10, 10};
    field->m_Size = {120, 24};
    editor.Open({0, 0}, 1);
    m_System->SetSystemParent(editor, reinterpret_cast<void*>(host), nullptr);
    editor.FirstInitialize();
    editor.Show();
    m_System->GetConnection().Sync();
    const Window view = m_System->GetViewId(editor);
    if (speaksXEmbed) {
      XEvent notify{};
      notify.xclient.type = ClientMessage;
      notify.xclient.window = view;
      notify.xclient.message_type = xembed;
      notify.xclient.format = 32;
      notify.xclient.data.l[0] = CurrentTime;
      notify.xclient.data.l[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
      notify.xclient.data.l[3] = static_cast<long>(host);
      XSendEvent(m_Outside, view, False, NoEventMask, &notify);
    }
    Settle();
    auto focus = [&] {
      Settle();
      ::Window now = 0;
      int revert = 0;
      XGetInputFocus(m_Outside, &now, &revert);
      return now;
    };
    // The host's XEmbed requests since the last look (-1: none), and the time of the last.
    unsigned long askedTime = 0;
    auto asked = [&] {
      Settle();
      long last = -1;
      XEvent message;
      while (XCheckTypedWindowEvent(m_Outside, host, ClientMessage, &message))
        if (message.xclient.message_type == xembed) {
          last = message.xclient.data.l[1];
          askedTime = static_cast<unsigned long>(message.xclient.data.l[0]);
        }
      return last;
    };

    // Over the view and a click beside the field: the host keeps the keyboard.
    MovePointer(100 + 80, 100 + 60);
    Click(1);
    EXPECT_EQ(focus(), host);
    EXPECT_EQ(asked(), -1);

    // A click into the field takes it; Return ends the edit and gives it back, and so
    // does Escape after the next click.
    for (KeySym end : {XK_Return, XK_Escape}) {
      MovePointer(100 + 30, 100 + 20);
      Click(1);
      if (speaksXEmbed) {
        EXPECT_EQ(focus(), host) << "the host keeps the real focus";
        EXPECT_EQ(asked(), 3) << "the host is asked for the focus";
        EXPECT_NE(askedTime, 0u) << "with the click's time";
        continue;
      }
      ASSERT_EQ(focus(), view);
      Press(end, true);
      Press(end, false);
      EXPECT_EQ(focus(), host) << XKeysymToString(end);
    }
    editor.DestroySystemWindow();
    XDestroyWindow(m_Outside, host);
    Settle();
  }
}

struct CountingTimer : MTimer {
  void OnTimer() override {
    ++ticks;
    if (then) then();
  }
  int ticks = 0;
  std::function<void()> then;
};

TEST_F(X11, TimersTickWhileTheLoopWaitsOnTheConnectionAndEventsWakeItAtOnce) {
  Win window({200, 150});
  OpenShown(window, {100, 100});
  MovePointer(150, 150);
  Settle();
  window.events.clear();

  // The loop waits on the connection and still ticks (the cap only ends a loop that never
  // does; a loaded machine merely takes longer).
  CountingTimer ticker;
  ticker.Start(25);
  EXPECT_TRUE(m_Loop.RunUntil([&] { return ticker.ticks >= 3; }, 20000));
  ticker.Stop();
  EXPECT_GE(ticker.ticks, 3);

  // With no timer due for a long time, an event from another client ends the wait: a loop
  // that did not wake for it would sleep until the cap of 30 s (the idle timer is later
  // still), so a third of that leaves a loaded machine all the room it needs.
  CountingTimer idle;
  idle.Start(60000);
  CountingTimer sender;
  bool sent = false;
  sender.then = [&] {
    sender.Stop();
    XTestFakeMotionEvent(m_Outside, DefaultScreen(m_Outside), 160, 160, 0);
    XFlush(m_Outside);
    sent = true;
  };
  sender.Start(30);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(m_Loop.RunUntil([&] { return !window.Of({Params::kPointerMove}).empty(); }, 30000));
  EXPECT_TRUE(sent);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(idle.ticks, 0);

  // A host that drives the connection itself: the loop no longer watches it, the host
  // waits on the descriptor and has the pending events handled.
  m_System->DetachFromLoop();
  window.events.clear();
  MovePointer(170, 170);
  m_Loop.RunUntil([] { return false; }, 50);
  EXPECT_TRUE(window.Of({Params::kPointerMove}).empty());
  pollfd ready{m_System->GetConnectionFd(), POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 20000), 1);
  EXPECT_GE(m_System->ProcessPendingEvents(), 1);
  EXPECT_FALSE(window.Of({Params::kPointerMove}).empty());
}

// ---- OpenGL windows ------------------------------------------------------------------------

// Mesa's GL driver keeps memory that only the driver's own globals reach; when the driver
// is unloaded with the last connection that used it, the leak check at exit would count that
// memory as lost. The driver modules loaded so far stay loaded.
void KeepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string::npos || name.find("libGLX_mesa") != std::string::npos)
          dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// Windows made in these tests paint through OpenGL; without GLX on the server they skip.
class X11OpenGL : public X11 {
 protected:
  void SetUp() override {
    m_OldGPU = MWindows::EnableGPU;
    X11::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!gl::GlxAvailable(m_System->GetConnection().GetDisplay())) GTEST_SKIP() << "the X server offers no GLX";
    KeepGlDriversLoaded();
    MWindows::EnableGPU = 1;
  }
  void TearDown() override {
    MWindows::EnableGPU = m_OldGPU;
    X11::TearDown();
  }
  // The window is on the server and has painted a frame.
  void OpenPainted(Win& window, Point position) {
    int paints = 0;
    auto painter = window.painter;
    window.painter = [&paints, painter](MDrawer& drawer) {
      ++paints;
      if (painter) painter(drawer);
    };
    OpenInitialised(window, position);
    ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
    window.painter = painter;
  }
  int m_OldGPU = 0;
};

// A quad over the pixels left..right-1 and top..bottom-1 (rows from the top) in the frame's
// logical coordinates, whose integer points are pixel centres; texture coordinates 0..1.
void Quad(int left, int top, int right, int bottom) {
  const float l = left - 0.5f, t = top - 0.5f, r = right - 0.5f, b = bottom - 0.5f;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(l, t);
  glTexCoord2f(1, 0);
  glVertex2f(r, t);
  glTexCoord2f(1, 1);
  glVertex2f(r, b);
  glTexCoord2f(0, 1);
  glVertex2f(l, b);
  glEnd();
}

// The plain scene: cleared to (10, 20, 30), one white quad over (20..59, 10..29).
void PlainScene() {
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glClearColor(10 / 255.f, 20 / 255.f, 30 / 255.f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  Quad(20, 10, 60, 30);
}

// A 2 x 2 texture of one colour, made in the current context.
GLuint SolidTexture(uint8_t r, uint8_t g, uint8_t b) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const uint8_t pixels[16] = {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return name;
}

MColor At(const MBitmap& image, int x, int y) { return MColor::FromWord(image.GetPixel(x, y)); }

TEST_F(X11OpenGL, TwoDisplaysKeepAGlobalContextEachAndATextureStaysSharedOnItsOwnDisplay) {
  const std::string name = XServer::Get().Display();
  Display* one = XOpenDisplay(name.c_str());
  Display* two = XOpenDisplay(name.c_str());
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  auto window = [](Display* display) {
    const ::Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
    XSync(display, False);
    return w;
  };
  const ::Window onOne = window(one), onTwo = window(two);
  const int made = gl::GlobalGlxContextCount();
  {
    gl::GlxContext first(one);
    ASSERT_TRUE(first.IsValid());
    void* globalOne = gl::GlobalGlxContextOf(one);
    ASSERT_NE(globalOne, nullptr);
    // A texture of the first display's group.
    ASSERT_TRUE(first.Begin(onOne));
    GLuint texture = 0;
    gl::Api().GenTextures(1, &texture);
    gl::Api().BindTexture(GL_TEXTURE_2D, texture);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    gl::Api().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gl::Api().Finish();
    first.End(false);

    // The second display makes its own and leaves the first one's alone.
    gl::GlxContext second(two);
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(gl::GlobalGlxContextOf(one), globalOne);
    EXPECT_NE(gl::GlobalGlxContextOf(two), nullptr);
    EXPECT_NE(gl::GlobalGlxContextOf(two), globalOne);
    EXPECT_EQ(gl::GlobalGlxContextCount(), made + 2);

    // A later context of the first display still shares the texture.
    gl::GlxContext later(one);
    ASSERT_TRUE(later.Begin(onOne));
    EXPECT_EQ(gl::Api().IsTexture(texture), GL_TRUE);
    later.End(false);

    // Releasing one display's global context leaves the other's.
    gl::ReleaseGlobalGlxContextOf(two, nullptr);
    EXPECT_EQ(gl::GlobalGlxContextOf(two), nullptr);
    EXPECT_EQ(gl::GlobalGlxContextOf(one), globalOne);
    ASSERT_TRUE(first.Begin(onOne));
    gl::Api().DeleteTextures(1, &texture);
    first.End(false);
  }
  gl::ReleaseGlobalGlxContextOf(one, nullptr);
  EXPECT_EQ(gl::GlobalGlxContextOf(one), nullptr);
  XDestroyWindow(one, onOne);
  XDestroyWindow(two, onTwo);
  XCloseDisplay(one);
  XCloseDisplay(two);
}

TEST_F(X11OpenGL, TwoWindowsShareTheGlobalContextAndEachContextIsCurrentOnlyWhileItPaints) {
  Win first({100, 40}), second({100, 40});
  GLuint texture = 0;
  std::vector<bool> firstCurrent, secondCurrent;
  GLboolean knownInSecond = GL_FALSE;
  first.painter = [&](MDrawer&) {
    firstCurrent.push_back(gl::CurrentGlxContext() == m_System->GetViewGlContext(first)->GetHandle());
    PlainScene();
    if (!texture) texture = SolidTexture(0, 200, 0);
  };
  second.painter = [&](MDrawer&) {
    secondCurrent.push_back(gl::CurrentGlxContext() == m_System->GetViewGlContext(second)->GetHandle());
    PlainScene();
    if (!texture) return;
    knownInSecond = glIsTexture(texture);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    Quad(70, 10, 90, 30);
  };
  OpenPainted(first, {10, 10});
  ASSERT_NE(texture, 0u);
  OpenPainted(second, {10, 100});
  ASSERT_NE(m_System->GetViewGlContext(first), nullptr);
  ASSERT_NE(m_System->GetViewGlContext(second), nullptr);
  EXPECT_NE(m_System->GetViewGlContext(first), m_System->GetViewGlContext(second));
  EXPECT_NE(gl::GlobalGlxContext(), nullptr);

  // The texture made while the first window painted draws in the second.
  MBitmap image;
  ASSERT_TRUE(m_System->GetScreenshot(second, image));
  EXPECT_EQ(knownInSecond, GL_TRUE);
  EXPECT_EQ(At(image, 80, 20), MColor(0, 200, 0, 255));
  EXPECT_EQ(At(image, 30, 20), MColor(255, 255, 255, 255));
  EXPECT_EQ(At(image, 5, 5), MColor(10, 20, 30, 255));

  // Current while painting, and nowhere between frames.
  EXPECT_EQ(gl::CurrentGlxContext(), nullptr);
  ASSERT_FALSE(firstCurrent.empty());
  ASSERT_FALSE(secondCurrent.empty());
  for (bool current : firstCurrent) EXPECT_TRUE(current);
  for (bool current : secondCurrent) EXPECT_TRUE(current);
  // The GL window's drawer is the OpenGL one.
  EXPECT_EQ(m_System->GetDrawer(first), &MWindowSystemNative::GetDescriptor(first)->m_OpenGLDrawer);
}

TEST_F(X11OpenGL, AScreenshotReadsTheFrameBackTopRowFirstAndAHiddenWindowGivesNone) {
  const int w = 100, h = 40;
  Win window({w, h});
  window.painter = [](MDrawer&) { PlainScene(); };
  OpenPainted(window, {50, 60});
  MBitmap image;
  ASSERT_TRUE(m_System->GetScreenshot(window, image));
  ASSERT_EQ(image.GetSize(), Point(w, h));
  int notOpaque = 0, white = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const MColor c = At(image, x, y);
      if (c.a != 255) ++notOpaque;
      const bool inQuad = x >= 20 && x < 60 && y >= 10 && y < 30;
      if (c == MColor(255, 255, 255, 255)) ++white;
      EXPECT_EQ(c, inQuad ? MColor(255, 255, 255, 255) : MColor(10, 20, 30, 255)) << x << ", " << y;
      if (HasFailure()) return;
    }
  EXPECT_EQ(notOpaque, 0);
  EXPECT_EQ(white, 40 * 20);
  // What the server shows after the swap is the same frame.
  Settle();
  EXPECT_TRUE(ReadWindow(m_Outside, m_System->GetViewId(window), w, h) == Opaque(image));

  window.Hide();
  Settle();
  MBitmap untouched;
  untouched.Create(Point(3, 2));
  EXPECT_FALSE(m_System->GetScreenshot(window, untouched));
  EXPECT_EQ(untouched.GetSize(), Point(3, 2));
}

TEST_F(X11OpenGL, ReleasingTheGlobalsDeletesQueuedTexturesAndTheNextWindowMakesANewGlobalContext) {
  Win window({64, 32});
  GLuint texture = 0;
  GLboolean stillThere = GL_TRUE;
  bool check = false;
  window.painter = [&](MDrawer&) {
    PlainScene();
    if (!texture) texture = SolidTexture(255, 0, 0);
    if (check) stillThere = glIsTexture(texture);
  };
  OpenPainted(window, {0, 0});
  ASSERT_NE(texture, 0u);
  ASSERT_NE(gl::GlobalGlxContext(), nullptr);
  const int made = gl::GlobalGlxContextCount();

  // Queued as a dropped texture object queues it.
  {
    MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
    MGlobalsInstance.m_TexturesToRelease.Add(texture);
  }
  MDrawerOpenGL::ReleaseCocoaGlobals();
  EXPECT_EQ(gl::GlobalGlxContext(), nullptr);
  EXPECT_EQ(MGlobalsInstance.m_TexturesToRelease.GetCount(), 0);
  EXPECT_EQ(gl::CurrentGlxContext(), nullptr);
  // The window's context still shares the objects the global context had: the texture is
  // gone from them, so it was deleted with a context of the group current.
  check = true;
  MBitmap image;
  ASSERT_TRUE(m_System->GetScreenshot(window, image));
  EXPECT_EQ(stillThere, GL_FALSE);
  // Releasing again does nothing.
  MDrawerOpenGL::ReleaseCocoaGlobals();
  EXPECT_EQ(gl::GlobalGlxContextCount(), made);

  // A GL window opened afterwards makes a new global context.
  {
    Win next({40, 30});
    next.painter = [](MDrawer&) { PlainScene(); };
    OpenPainted(next, {200, 0});
    EXPECT_NE(gl::GlobalGlxContext(), nullptr);
    EXPECT_EQ(gl::GlobalGlxContextCount(), made + 1);
  }

  // Open and close cycles leave nothing behind (the sanitizer build checks the leaks).
  const int errors = x11::Connection::GetErrorCount();
  for (int i = 0; i < 20; ++i) {
    Win cycle({50, 30});
    cycle.painter = [](MDrawer&) { PlainScene(); };
    OpenPainted(cycle, {300, 300});
    MBitmap picture;
    ASSERT_TRUE(m_System->GetScreenshot(cycle, picture));
    ASSERT_EQ(At(picture, 30, 20), MColor(255, 255, 255, 255));
  }
  Settle();
  EXPECT_EQ(x11::Connection::GetErrorCount(), errors);
  EXPECT_EQ(gl::CurrentGlxContext(), nullptr);
}

TEST_F(X11, AWindowWithoutOpenGLKeepsPaintingInSoftwareAndItsScreenshotIsTheBuffer) {
  Win window({40, 30});
  window.painter = [](MDrawer& drawer) {
    static_cast<MDrawerToMBitmap*>(drawer.m_Parent)->GetTarget()->FillRectangleFast(MRectT<int>(0, 0, 39, 29),
                                                                                      MColor(7, 8, 9, 0));
  };
  OpenInitialised(window, {0, 0});
  EXPECT_EQ(m_System->GetViewGlContext(window), nullptr);
  MBitmap image;
  ASSERT_TRUE(m_System->GetScreenshot(window, image));
  EXPECT_EQ(At(image, 3, 3), MColor(7, 8, 9, 255));
}

// ---- Cursors ------------------------------------------------------------------------------

struct CursorRecord {
  x11::CursorAction action;
  unsigned long window;
  x11::CursorInfo info;
};
std::vector<CursorRecord> g_Cursors;
void RecordCursor(x11::CursorAction action, unsigned long window, const x11::CursorInfo& info) {
  g_Cursors.push_back({action, window, info});
}

class X11Cursors : public X11 {
 protected:
  void SetUp() override {
    X11::SetUp();
    g_Cursors.clear();
    m_OldCursorHook = x11::Connection::SetCursorHook(RecordCursor);
  }
  void TearDown() override {
    x11::Connection::SetCursorHook(m_OldCursorHook);
    X11::TearDown();
  }
  std::vector<CursorRecord> Of(x11::CursorAction action) const {
    std::vector<CursorRecord> out;
    for (const CursorRecord& r : g_Cursors)
      if (r.action == action) out.push_back(r);
    return out;
  }
  x11::CursorHook m_OldCursorHook = nullptr;
};

// A cursor image of w x h opaque pixels at density d.
MBitmap* CursorImage(int w, int h, int density) {
  auto* image = new MBitmap;
  image->Create({w, h});
  image->m_Density = static_cast<unsigned char>(density);
  for (int i = 0; i < w * h; ++i) image->GetColors()[i] = MColor{200, 100, 50, 255};
  return image;
}

TEST_F(X11Cursors, StandardKindsShowTheFontCursorsOfTheTable) {
  Win window({100, 80});
  OpenShown(window, {20, 20});
  const Window view = m_System->GetViewId(window);
  const struct {
    int kind;
    unsigned glyph;
  } cases[] = {{0, XC_left_ptr},  {1, XC_left_ptr},  {2, XC_crosshair},           {3, XC_xterm},
               {4, XC_hand2},     {9, XC_left_ptr},  {10, XC_sb_h_double_arrow}, {11, XC_sb_v_double_arrow},
               {12, XC_sb_h_double_arrow}, {15, XC_left_ptr}};
  for (const auto& c : cases) {
    g_Cursors.clear();
    m_System->SetMouseCursor(window, MCursor::GetPlain(c.kind), static_cast<MStdCursor::Enum>(c.kind));
    const std::vector<CursorRecord> shown = Of(x11::CursorAction::kShown);
    ASSERT_FALSE(shown.empty()) << c.kind;
    EXPECT_EQ(shown.back().window, view) << c.kind;
    EXPECT_EQ(shown.back().info.source, x11::CursorSource::kFont) << c.kind;
    EXPECT_EQ(shown.back().info.glyph, c.glyph) << c.kind;
  }
  // "no": the theme's closed hand where a theme has one, else the four-way arrow.
  g_Cursors.clear();
  m_System->SetMouseCursor(window, MCursor::GetPlain(5), static_cast<MStdCursor::Enum>(5));
  const std::vector<CursorRecord> shown = Of(x11::CursorAction::kShown);
  ASSERT_FALSE(shown.empty());
  if (shown.back().info.source == x11::CursorSource::kTheme) EXPECT_FALSE(shown.back().info.name.empty());
  else EXPECT_EQ(shown.back().info.glyph, static_cast<unsigned>(XC_fleur));
  // Font cursors are made once per connection however often they show.
  g_Cursors.clear();
  m_System->SetMouseCursor(window, MCursor::GetPlain(2), MStdCursor::Cross);
  EXPECT_TRUE(Of(x11::CursorAction::kMade).empty());
  EXPECT_EQ(Of(x11::CursorAction::kShown).size(), 1u);

  // A view embedded in a host's window shows its cursors too; out of the host it has no
  // window to show them in.
  const Window host = XCreateSimpleWindow(m_Outside, DefaultRootWindow(m_Outside), 0, 0, 300, 200, 0, 0, 0);
  XMapWindow(m_Outside, host);
  XSync(m_Outside, False);
  Win editor({200, 100});
  editor.Open({0, 0}, 1);
  m_System->SetSystemParent(editor, reinterpret_cast<void*>(host), nullptr);
  g_Cursors.clear();
  m_System->SetMouseCursor(editor, MCursor::GetPlain(3), MStdCursor::IBeam);
  ASSERT_EQ(Of(x11::CursorAction::kShown).size(), 1u);
  EXPECT_EQ(Of(x11::CursorAction::kShown)[0].window, m_System->GetViewId(editor));
  EXPECT_EQ(Of(x11::CursorAction::kShown)[0].info.glyph, static_cast<unsigned>(XC_xterm));
  m_System->SetSystemParent(editor, nullptr, nullptr);
  g_Cursors.clear();
  m_System->SetMouseCursor(editor, MCursor::GetPlain(2), MStdCursor::Cross);
  EXPECT_TRUE(Of(x11::CursorAction::kShown).empty());
  XDestroyWindow(m_Outside, host);
  Settle();
}

TEST_F(X11Cursors, AnImageCursorIsUploadedOnceAtOnePixelPerPointWithItsHotSpotDivided) {
  Win window({100, 80}), other({60, 60});
  OpenShown(window, {20, 20});
  OpenShown(other, {300, 20});
  g_Cursors.clear();  // showing a window sets its standard cursor
  auto cursor = std::make_unique<MCursor>(CursorImage(64, 64, 2), MVector2DT<int16_t>(10, 31));
  for (int i = 0; i < 3; ++i) m_System->SetMouseCursor(window, *cursor, MStdCursor::Arrow);
  m_System->SetMouseCursor(other, *cursor, MStdCursor::Arrow);
  const std::vector<CursorRecord> made = Of(x11::CursorAction::kMade);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].info.source, x11::CursorSource::kImage);
  EXPECT_EQ(made[0].info.width, 32);
  EXPECT_EQ(made[0].info.height, 32);
  EXPECT_EQ(made[0].info.hotX, 5);
  EXPECT_EQ(made[0].info.hotY, 15);
  const std::vector<CursorRecord> shown = Of(x11::CursorAction::kShown);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].window, m_System->GetViewId(window));
  EXPECT_EQ(shown[3].window, m_System->GetViewId(other));
  EXPECT_EQ(shown[3].info.source, x11::CursorSource::kImage);

  // A new framework cursor (even one at the same address) is uploaded anew.
  cursor.reset();
  g_Cursors.clear();
  cursor = std::make_unique<MCursor>(CursorImage(16, 16, 1), MVector2DT<int16_t>(2, 3));
  m_System->SetMouseCursor(window, *cursor, MStdCursor::Arrow);
  ASSERT_EQ(Of(x11::CursorAction::kMade).size(), 1u);
  EXPECT_EQ(Of(x11::CursorAction::kMade)[0].info.width, 16);
  EXPECT_EQ(Of(x11::CursorAction::kMade)[0].info.hotY, 3);
}

// ---- The pointer --------------------------------------------------------------------------

TEST_F(X11, ThePointerIsReportedOnTheScreenAndInTheWindowWithItsButtonsAndKeys) {
  Win window({400, 300});
  OpenShown(window, {40, 30});
  // The screen read and the window read of one place agree with each other and with the
  // position of a press there, on every row (the window's edges included).
  std::vector<Params> presses;
  window.onEvent = [&](const Params& e) {
    if (e.m_Kind == Params::kButtonPress) presses.push_back(e);
  };
  for (Point at : {Point(300, 200), Point(40, 30), Point(439, 329), Point(41, 31)}) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y));
    MovePointer(at.x, at.y);
    Settle();
    EXPECT_EQ(m_System->GetMouseCursorPos(), at);
    const Point inWindow = m_System->GetWindowMouseCursorPos(window);
    EXPECT_EQ(inWindow, at - Point(40, 30));
    presses.clear();
    Click(1);
    ASSERT_TRUE(PumpUntil([&] { return !presses.empty(); }));
    EXPECT_EQ(Point(presses[0].m_X, presses[0].m_Y), inWindow);
    Settle();
  }
  window.onEvent = nullptr;
  MovePointer(300, 200);
  Settle();
  // Far outside the window on either side: (0, 0).
  Win far({50, 50});
  far.Open({20000, 0});
  EXPECT_EQ(m_System->GetWindowMouseCursorPos(far), Point(0, 0));

  Press(XK_Shift_L, true);
  XTestFakeButtonEvent(m_Outside, 1, True, 0);
  XSync(m_Outside, False);
  EXPECT_EQ(m_System->GetButtons(), 0x41);
  Press(XK_Control_L, true);
  XSync(m_Outside, False);
  EXPECT_EQ(m_System->GetButtons(), 0x51);
  Press(XK_Control_L, false);
  XTestFakeButtonEvent(m_Outside, 1, False, 0);
  XTestFakeButtonEvent(m_Outside, 3, True, 0);
  Press(XK_Alt_L, true);
  XSync(m_Outside, False);
  EXPECT_EQ(m_System->GetButtons(), 0x64);
  Press(XK_Alt_L, false);
  Press(XK_Shift_L, false);
  XTestFakeButtonEvent(m_Outside, 3, False, 0);
  XTestFakeButtonEvent(m_Outside, 2, True, 0);
  XSync(m_Outside, False);
  EXPECT_EQ(m_System->GetButtons(), 0x02);
  XTestFakeButtonEvent(m_Outside, 2, False, 0);
  XSync(m_Outside, False);
  EXPECT_EQ(m_System->GetButtons(), 0);
  Settle();
}

TEST_F(X11, PinningHidesTheCursorAndPutsThePointerBackWithoutItsQueuedMoves) {
  Win window({200, 150});
  OpenShown(window, {100, 100});
  MovePointer(200, 180);
  Settle();
  x11::Connection& connection = m_System->GetConnection();
  auto pointer = [&] {
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(m_Outside, DefaultRootWindow(m_Outside), &root, &child, &x, &y, &wx, &wy, &mask);
    return Point(x, y);
  };

  // At the anchor already: nothing moves.
  EXPECT_FALSE(m_System->SetWindowMouseCursorPos(window, {0, 0}));
  EXPECT_TRUE(connection.IsCursorHidden());
  EXPECT_TRUE(m_System->GetPointerPin().IsPinned());
  EXPECT_EQ(pointer(), Point(200, 180));

  window.events.clear();
  MovePointer(230, 180);
  EXPECT_TRUE(m_System->SetWindowMouseCursorPos(window, {5, 5}));
  EXPECT_EQ(pointer(), Point(200, 180));
  // Neither the move nor the warp back reaches the tree.
  Settle();
  EXPECT_TRUE(window.Of({Params::kPointerMove}).empty());
  EXPECT_FALSE(m_System->SetWindowMouseCursorPos(window, {0, 0}));

  m_System->SetMouseCapture(window, 0);
  EXPECT_FALSE(connection.IsCursorHidden());
  EXPECT_FALSE(m_System->GetPointerPin().IsPinned());
  // The next pinning starts where the pointer is then.
  MovePointer(250, 200);
  Settle();
  EXPECT_FALSE(m_System->SetWindowMouseCursorPos(window, {0, 0}));
  MovePointer(260, 200);
  EXPECT_TRUE(m_System->SetWindowMouseCursorPos(window, {0, 0}));
  EXPECT_EQ(pointer(), Point(250, 200));
  m_System->SetMouseCapture(window, 0);
}

TEST_F(X11, ADragThatLeavesTheWindowKeepsReachingItUntilTheButtonIsReleased) {
  Win window({200, 150});
  OpenShown(window, {100, 100});
  MovePointer(150, 150);
  Settle();
  window.events.clear();
  XTestFakeButtonEvent(m_Outside, 1, True, 0);
  MovePointer(400, 300);
  MovePointer(420, 310);
  XTestFakeButtonEvent(m_Outside, 1, False, 0);
  MovePointer(430, 320);
  MovePointer(140, 140);
  XSync(m_Outside, False);
  ASSERT_TRUE(PumpUntil([&] { return !window.Of({Params::kButtonRelease}).empty(); }));
  Settle();
  std::vector<Params> got = window.Of({Params::kButtonPress, Params::kPointerMove, Params::kButtonRelease});
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[0].m_Kind, Params::kButtonPress);
  EXPECT_EQ(got[1].m_Kind, Params::kPointerMove);
  EXPECT_EQ(Point(got[1].m_X, got[1].m_Y), Point(300, 200));
  EXPECT_EQ(got[1].m_KeyState & Params::kLeftButton, Params::kLeftButton);
  EXPECT_EQ(got[2].m_Kind, Params::kPointerMove);
  EXPECT_EQ(Point(got[2].m_X, got[2].m_Y), Point(320, 210));
  EXPECT_EQ(got[3].m_Kind, Params::kButtonRelease);
  EXPECT_EQ(Point(got[3].m_X, got[3].m_Y), Point(320, 210));
  // Released outside: the move to (430, 320) is not the window's; the one back inside is.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[4].m_Kind, Params::kPointerMove);
  EXPECT_EQ(Point(got[4].m_X, got[4].m_Y), Point(40, 40));
}

TEST_F(X11, StartWindowMovingHandsTheMoveToTheWindowManager) {
  // Any client may listen to the root's substructure: the window manager's request arrives
  // here as it would at a window manager.
  XSelectInput(m_Outside, DefaultRootWindow(m_Outside), SubstructureNotifyMask);
  const Atom moveResize = XInternAtom(m_Outside, "_NET_WM_MOVERESIZE", False);
  Win window({120, 90});
  OpenShown(window, {100, 100});
  MovePointer(150, 160);
  Settle();
  EXPECT_TRUE(m_System->StartWindowMoving(window));
  XSync(m_Outside, False);
  bool seen = false;
  XEvent event;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    if (!XCheckTypedEvent(m_Outside, ClientMessage, &event)) {
      usleep(10000);
      XSync(m_Outside, False);
      continue;
    }
    if (event.xclient.message_type != moveResize) continue;
    seen = true;
    EXPECT_EQ(event.xclient.window, m_System->GetWindowId(window));
    EXPECT_EQ(event.xclient.data.l[0], 150);
    EXPECT_EQ(event.xclient.data.l[1], 160);
    EXPECT_EQ(event.xclient.data.l[2], 8);
    EXPECT_EQ(event.xclient.data.l[3], 1);
  }
  XSelectInput(m_Outside, DefaultRootWindow(m_Outside), 0);
  EXPECT_TRUE(seen);
}

// ---- A dragged knob ------------------------------------------------------------------------------

TEST_F(X11, ADraggedKnobChangesItsValueAndThePointerStaysWhereTheDragHoldsIt) {
  Win window({200, 150});
  OpenShown(window, {100, 100});
  window.m_ClientRect = window.m_HitRect = MRectT<int>(0, 0, 199, 149);
  auto* value = new MValueDouble(MTypeStorage<double, double>(0.0), 0.0, 1000.0);
  auto* knob = new MKnob(window, MStringT<60>("Knob"), value, 1);
  knob->m_LayoutRatio.y = 100;
  knob->LayoutItself(MRectT<int>(50, 50, 89, 89));
  knob->m_HitRect = MRectT<int>(0, 0, 39, 39);
  int changes = 0;
  struct Counter : MEventTarget {
    int* changes;
    void OnChange(MOnNotifyParams&) { ++*changes; }
  } counter;
  counter.changes = &changes;
  knob->m_OnChange.Add(&counter, &Counter::OnChange);
  auto pointer = [&] {
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(m_Outside, DefaultRootWindow(m_Outside), &root, &child, &x, &y, &wx, &wy, &mask);
    return Point(x, y);
  };

  MovePointer(170, 170);
  Settle();
  XTestFakeButtonEvent(m_Outside, 1, True, 0);
  XSync(m_Outside, False);
  ASSERT_TRUE(PumpUntil([&] { return knob->IsDragging(); }));
  // Each move is waited for: the first one is where the pointer is then held.
  MovePointer(170, 165);
  ASSERT_TRUE(PumpUntil([&] { return changes >= 1; }));
  const Point held = pointer();
  MovePointer(170, 160);
  ASSERT_TRUE(PumpUntil([&] { return changes >= 2; }));
  Settle();
  EXPECT_EQ(pointer(), held) << "put back to the start point";
  EXPECT_EQ(knob->m_StartPoint + Point(150, 150), held) << "the start point is where the pointer is held";
  XTestFakeButtonEvent(m_Outside, 1, False, 0);
  XSync(m_Outside, False);
  ASSERT_TRUE(PumpUntil([&] { return !knob->IsDragging(); }));
  EXPECT_GT(value->GetValue(), 0.0);
  m_System->SetMouseCapture(window, 0);
}

}  // namespace
