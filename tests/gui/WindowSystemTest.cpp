// The window system without a display: screens and DPI factors, the conversion between
// framework pixels and platform points, maximizing, host views, modal loops on a virtual
// clock, pending input and the GUI root's choice of window system.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MTimer.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "platform/runloop/RunLoop.h"

namespace {

using Rect = MRectT<int>;
using Point = MVector2DT<int>;
using Screen = MWindowSystemHeadless::Screen;

// Rectangles here are in platform points, with y growing upwards from the bottom of the main
// screen; the framework's own rectangles grow downwards from its top.
Screen MakeScreen(appkit::Rect frame, double scale, appkit::Rect visible = {}) {
  Screen screen;
  screen.m_Frame = frame;
  // An omitted visible area has width 0 and makes the whole frame usable. A visible area one strip
  // lower than the frame, such as height 1055 of 1080, leaves 25 points at the top that windows
  // may not cover.
  screen.m_VisibleFrame = visible.w > 0 ? visible : frame;
  screen.m_BackingScale = scale;
  return screen;
}

// A window control of a given size.
struct Window : MControl {
  explicit Window(Point size = {200, 100}) : MControl(nullptr, MStringT<60>("Window")) { m_Size = size; }
  // Packs kind and active state into one number, so a test can compare a whole event sequence as a
  // list of ints: an activation with m_Active 1 is logged as kActivation * 10 + 1.
  int Event(const MSystemEventParams& e) override {
    events.push_back(e.m_Kind * 10 + e.m_Active);
    return 1;
  }
  // With embedded set to 1 the control gets a view but no native window, so GetWindowRecord gives
  // null for it and Frame must not be used on it.
  void Open(Point position = {0, 0}, char embedded = 0) {
    CreateSystemWindow(MStringT<60>("Caption"), 0, position, m_Size, nullptr, embedded);
  }
  std::vector<int> events;
};

// Calls back once at a chosen time of the virtual clock.
struct OneShot : MTimer {
  explicit OneShot(std::function<void()> action) : m_Action(std::move(action)) {}
  // The action usually captures locals of the test by reference, so the timer must not outlive
  // this object.
  ~OneShot() override { Stop(); }
  void OnTimer() override {
    // Stops before acting, so the timer is already off the loop when the action ends that loop.
    // The modal test counts on this when it expects no timers afterwards.
    Stop();
    m_Action();
  }
  std::function<void()> m_Action;
};

class WindowSystem : public ::testing::Test {
 protected:
  // The root's own heartbeat stays on the real loop, which nothing runs here: only the
  // modal loops' timers tick it.
  void SetUp() override {
    // The reference comes before the loop is exchanged. In the other order the root's heartbeat
    // would land on m_Loop, add to the tick counts of the modal tests and show up in their timer
    // count.
    MWindows::AddReference();
    m_Previous = runloop::SetMainLoop(&m_Loop);
  }
  void TearDown() override {
    // A loop that hits the cap returns like a cancelled one, which a test could miss. Comparing
    // the count here catches it in each test; one that wants a cut sets m_ExpectedCuts itself.
    EXPECT_EQ(m_System.GetModalLoopsCut(), m_ExpectedCuts) << "a modal loop ran into its pass cap";
    // Detaches m_System from the root while both still exist; the member is destroyed only after
    // TearDown.
    MWindows::Instance->Finish();
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    // These switches are static and would carry over into the next test, so they go back to the
    // values the tests start from.
    MWindows::EnableHDPI = 0;
    MWindows::FPS = 40;
    MWindows::FlushMessagesEnabled = 1;
  }
  // The switch and the screens are set before Initialize, so the root finds both in place when it
  // attaches the system.
  void Start(const std::vector<Screen>& screens, bool hdpi) {
    MWindows::EnableHDPI = hdpi;
    m_System.SetScreens(screens);
    MWindows::Instance->Initialize(&m_System);
  }
  // Needs a window with a native window of its own: the record is dereferenced without a check.
  appkit::Rect Frame(Window& window) { return m_System.GetWindowRecord(window)->frame; }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  MWindowSystemHeadless m_System;
  int m_ExpectedCuts = 0;
};

const Screen kFullHD = MakeScreen({0, 0, 1920, 1080}, 1);

TEST_F(WindowSystem, ScreenFactorsGiveTheDPIFactorAndEachWindowItsScale) {
  struct Case {
    bool hdpi;
    // f is the factor of the whole system, withMainScale the scale of a window that carries
    // kUsesMainScreenScale, and without the scale of a plain one. With HDPI on, the screens'
    // scales 1 and 2 give f = 2, yet the flagged window keeps the main screen's 1. With HDPI off
    // everything is 1.
    double f, withMainScale, without;
    int rootFactor;
  };
  for (const Case& c : {Case{true, 2, 1, 2, 2}, Case{false, 1, 1, 1, 1}}) {
    SCOPED_TRACE(c.hdpi);
    Start({kFullHD, MakeScreen({1920, 0, 1920, 1080}, 2)}, c.hdpi);
    EXPECT_EQ(MWindows::Instance->GetMainDPIFactor(), c.f);
    EXPECT_EQ(MWindows::Instance->GetDPIFactor(), c.rootFactor);
    Window onMain({17, 33}), plain({17, 33});
    onMain.SetControlFlag(MControlFlag::kUsesMainScreenScale, true);
    onMain.Open();
    plain.Open();
    EXPECT_EQ(m_System.GetDPIFactor(onMain), c.withMainScale);
    EXPECT_EQ(m_System.GetDPIFactor(plain), c.without);
    // Sizes are rounded up to the root's factor, then divided by the window's scale.
    const double side = c.rootFactor == 2 ? 18 : 17;
    // With HDPI on, 17 pixels become 18, the next multiple of 2. That is 18 / 2 = 9 points for the
    // plain window and 18 / 1 = 18 for the flagged one.
    EXPECT_EQ(Frame(plain).w, side / c.without);
    EXPECT_EQ(Frame(onMain).w, side / c.withMainScale);
    Window none;
    EXPECT_EQ(m_System.GetDPIFactor(none), c.f) << "a control without a native window answers F";
    // Lets the next round attach m_System again with the other setting; a root that still has a
    // system ignores a new one.
    MWindows::Instance->Finish();
  }
}

TEST_F(WindowSystem, PositionsAndSizesConvertWithFactorAndScale) {
  Start({MakeScreen({0, 0, 1920, 1080}, 2)}, true);
  Window window;
  window.Open();
  appkit::Window* record = m_System.GetWindowRecord(window);

  window.SetWindowPositionAndSize(Rect(300, 90, 799, 449));
  // Two pixels make one point here. x is 300 / 2 = 150, the inclusive edges give 500 by 360 pixels
  // or 250 by 180 points, and the top edge is 90 / 2 = 45 points down, so y = 1080 - 45 - 180 =
  // 855.
  EXPECT_EQ(record->frame, (appkit::Rect{150, 855, 250, 180}));
  EXPECT_EQ(m_System.GetPositionAndSize(window), Rect(300, 90, 799, 449));
  EXPECT_EQ(window.m_WindowPosition, Point(300, 90));

  // Odd pixels round halves to even and read back on the point grid.
  m_System.SetPositionAndSize(window, Rect(301, 95, 800, 454));
  // 301 / 2 = 150.5 goes to 150 and reads back as 300, while 95 / 2 = 47.5 goes to 48 and reads
  // back as 96. The size stays 500 by 360, hence the edges 799 and 455.
  EXPECT_EQ(m_System.GetPositionAndSize(window), Rect(300, 96, 799, 455));

  window.SetWindowPosition(Point(40, 20));
  EXPECT_EQ(m_System.GetPositionAndSize(window), Rect(40, 20, 539, 379)) << "moving keeps the size";

  // Counting changes shows what comparing frames cannot: that setting an equal frame does not
  // reach the native window at all.
  const int changes = record->frameChanges;
  m_System.SetPositionAndSize(window, m_System.GetPositionAndSize(window));
  EXPECT_EQ(record->frameChanges, changes) << "the current frame leaves the window alone";

  Window embedded({500, 360});
  embedded.Open({0, 0}, 1);
  EXPECT_EQ(m_System.GetWindowRecord(embedded), nullptr);
  EXPECT_EQ(m_System.GetPositionAndSize(embedded), Rect(0, 0, 499, 359));
  // An embedded control is sized through its view, whose record is in points: 400 by 200 pixels
  // become 200 by 100.
  m_System.SetPositionAndSize(embedded, Rect(10, 10, 409, 209));
  EXPECT_EQ(m_System.GetViewRecord(embedded)->width, 200);
  EXPECT_EQ(m_System.GetViewRecord(embedded)->height, 100);
}

TEST_F(WindowSystem, ScreenRectIsTheUsableAreaOfTheScreenUnderThePoint) {
  Start({MakeScreen({0, 0, 1920, 1080}, 1, {0, 0, 1920, 1055}), MakeScreen({1920, 0, 1280, 1024}, 1)}, false);
  const Point onSecond(2000, 100), nowhere(5000, 5000), onMain(10, 30);
  // The second screen is 1024 high and shares its bottom edge with the main one, so its top lies
  // 1080 - 1024 = 56 below the main screen's top. Edges are inclusive: 1920 + 1280 - 1 = 3199.
  EXPECT_EQ(m_System.GetScreenRect(&onSecond), Rect(1920, 56, 3199, 1079));
  EXPECT_EQ(m_System.GetScreenRect(&onMain), Rect(0, 25, 1919, 1079));
  // A point on no screen and a null point both fall back to the main screen, less its 25 points at
  // the top.
  EXPECT_EQ(m_System.GetScreenRect(&nowhere), Rect(0, 25, 1919, 1079));
  EXPECT_EQ(m_System.GetScreenRect(nullptr), Rect(0, 25, 1919, 1079));

  // A window's screen is the one that shows it; a window control on no screen gets the
  // main screen's usable area.
  Window window;
  window.Open();
  window.SetWindowPositionAndSize(Rect(2000, 200, 2199, 299));
  EXPECT_EQ(m_System.GetControlScreenRect(window), Rect(1920, 56, 3199, 1079));
  // The screens end at x = 3199, so this window lies beyond both.
  window.SetWindowPositionAndSize(Rect(9000, 200, 9199, 299));
  EXPECT_EQ(m_System.GetControlScreenRect(window), Rect(0, 25, 1919, 1079));
}

TEST_F(WindowSystem, MaximizeSavesTheRectangleOnceAndUnMaximizeReturnsToIt) {
  Start({MakeScreen({0, 0, 1920, 1080}, 1, {0, 0, 1920, 1055})}, false);
  Window window;
  window.Open();
  const Rect normal(100, 200, 299, 299);
  window.SetWindowPositionAndSize(normal);
  appkit::Window* record = m_System.GetWindowRecord(window);

  // Without a saved rectangle there is nothing to return to, so UnMaximize must not move the
  // window, not even to the place it already has.
  const int before = record->frameChanges;
  m_System.UnMaximize(window);
  EXPECT_EQ(record->frameChanges, before) << "a window never maximized is left alone";

  m_System.Maximize(window);
  EXPECT_TRUE(m_System.IsMaximized(window));
  EXPECT_EQ(m_System.GetPositionAndSize(window), Rect(0, 25, 1919, 1079));
  // If the second call saved again, it would store the maximized rectangle and the way back to the
  // normal one would be lost.
  m_System.Maximize(window);
  EXPECT_EQ(MWindowSystemNative::GetDescriptor(window)->m_SavedRect, normal) << "the first saved rectangle stays";
  m_System.UnMaximize(window);
  EXPECT_FALSE(m_System.IsMaximized(window));
  EXPECT_EQ(m_System.GetPositionAndSize(window), normal);

  // From the dock: the window only comes back.
  m_System.Maximize(window);
  m_System.Minimize(window);
  EXPECT_TRUE(m_System.IsMinimized(window));
  // A minimized window takes another path: it is shown again and no longer counts as maximized,
  // but its frame keeps the full size it had before it went to the dock.
  m_System.UnMaximize(window);
  EXPECT_FALSE(m_System.IsMinimized(window));
  EXPECT_FALSE(m_System.IsMaximized(window));
  EXPECT_TRUE(record->visible && record->key);
  EXPECT_EQ(m_System.GetPositionAndSize(window), Rect(0, 25, 1919, 1079)) << "the saved rectangle is not restored";
}

TEST_F(WindowSystem, HostViewsAndDestruction) {
  Start({kFullHD}, false);
  Window window;
  window.Open({0, 0}, 1);
  // Hosts are told apart by address alone, so two plain ints are enough.
  int host = 0, otherHost = 0;
  m_System.SetSystemParent(window, &host, nullptr);
  appkit::View* view = m_System.GetViewRecord(window);
  EXPECT_EQ(view->superview, &host);
  EXPECT_EQ(m_System.GetSystemViewHandle(window), view);
  EXPECT_EQ(m_System.GetSystemHandle(window), nullptr);

  // A null parent takes the view off its host without destroying it, which lets the same view move
  // on to another host.
  m_System.SetSystemParent(window, nullptr, nullptr);
  EXPECT_EQ(view->superview, nullptr);
  EXPECT_FALSE(view->destroyed);
  m_System.SetSystemParent(window, &otherHost, nullptr);
  EXPECT_EQ(m_System.GetViewRecord(window), view) << "the same view goes to the next host";
  EXPECT_EQ(view->superview, &otherHost);

  // A view that its host deallocated is made anew on request.
  m_System.ViewDestroyed(&window);
  // The order of these two checks matters: GetViewRecord only looks the view up, while
  // GetSystemViewHandle creates a missing one.
  EXPECT_EQ(m_System.GetViewRecord(window), nullptr);
  EXPECT_NE(m_System.GetSystemViewHandle(window), nullptr);

  Window bare;
  m_System.DestroyWindowControl(bare);
  // The two views are the one its host deallocated, which the server still lists, and the one made
  // anew. The unopened control has added none.
  EXPECT_EQ(m_System.GetServer().GetViews().size(), 2u) << "no descriptor: nothing happens";

  Window own;
  own.Open();
  appkit::View* ownView = m_System.GetViewRecord(own);
  EXPECT_EQ(m_System.GetServer().GetWindows().size(), 1u);
  own.DestroySystemWindow();
  EXPECT_EQ(MWindowSystemNative::GetDescriptor(own), nullptr) << "the tag and its descriptor are gone";
  EXPECT_TRUE(m_System.GetServer().GetWindows().empty());
  // The server keeps the record of a destroyed view, so the pointer taken earlier can still be
  // read here.
  EXPECT_TRUE(ownView->destroyed);
}

TEST_F(WindowSystem, ModalLoopTicksTheGUIRootUntilEndModal) {
  Start({kFullHD}, false);
  struct Case {
    // The end time is no multiple of either period, so it never falls together with a tick: 260 /
    // 25 gives 10 whole ticks and 260 / 16 gives 16.
    int fps, endAtMs, ticks;
  };
  // 25 ms at 40 frames per second, 16 ms at 60.
  for (const Case& c : {Case{40, 260, 10}, Case{60, 260, 16}}) {
    SCOPED_TRACE(c.fps);
    MWindows::FPS = c.fps;
    Window window;
    window.Open();
    // Showing lays the window out, which would centre it on the screen.
    window.SetControlFlag(MControlFlag::kMoveToScreenCenter, false);
    // Writes the field only; the native window has not moved yet. The modal loop has to apply it,
    // which the frame captured while it runs proves.
    window.m_WindowPosition = Point(200, 100);
    bool sheetWhileRunning = false;
    appkit::Rect frameWhileRunning;
    // The sheet state and the frame are captured inside the loop, since they hold only while it
    // runs. Ending twice with different values shows which one counts.
    OneShot end([&] {
      sheetWhileRunning = m_System.GetWindowRecord(window)->sheet;
      frameWhileRunning = Frame(window);
      window.EndModal(MModalValue::Ok);
      window.EndModal(MModalValue::Cancel);
    });
    end.Start(c.endAtMs);
    // The root and the window system are shared by both rounds, so ticks and stops are compared as
    // differences.
    const int64_t ticks = MWindows::Instance->GetTimerTicks();
    const size_t stops = m_System.GetModalStops().size();
    EXPECT_EQ(window.DoModal(), MModalValue::Ok) << "the first value stays";
    EXPECT_EQ(MWindows::Instance->GetTimerTicks() - ticks, c.ticks);
    EXPECT_EQ(m_System.GetModalStops().size(), stops + 1) << "a second EndModal stops nothing";
    EXPECT_EQ(m_Loop.GetTimerCount(), 0) << "the loop's timer is gone";
    EXPECT_TRUE(sheetWhileRunning);
    EXPECT_EQ(frameWhileRunning.x, 200) << "the stored position is applied again";
    // In upward coordinates the top edge is y + h, which lies 100 points below the screen's top at
    // 980.
    EXPECT_EQ(frameWhileRunning.y + frameWhileRunning.h, 1080 - 100);
    EXPECT_EQ(m_System.GetPositionAndSize(window).GetTopLeft(), Point(200, 100)) << "the position reads back";
    // DoModal leaves the window's sheet state to Hide, which takes it away together with the
    // window.
    window.Hide();
    EXPECT_FALSE(m_System.GetWindowRecord(window)->sheet);
    EXPECT_FALSE(m_System.IsVisible(window));
  }
}

TEST_F(WindowSystem, TimerPeriodClampsTheFrameRateAndKeepsIt) {
  struct Case {
    int fps, period;
  };
  // The period is 1000 / FPS in whole milliseconds with the rate held between 1 and 1000. That
  // avoids a division by zero for 0 and a period of 0 ms for 5000.
  for (const Case& c : {Case{40, 25}, Case{60, 16}, Case{0, 1000}, Case{-5, 1000}, Case{1000, 1}, Case{5000, 1}}) {
    MWindows::FPS = c.fps;
    EXPECT_EQ(MWindows::GetTimerPeriod(), c.period) << c.fps;
    EXPECT_EQ(MWindows::FPS, c.fps);
  }
}

TEST_F(WindowSystem, AModalLoopThatNeverEndsStopsAtTheCapWithCancel) {
  Start({kFullHD}, false);
  m_System.SetModalPassCap(50);
  Window window;
  window.Open();
  // Nothing calls EndModal here, so the loop ends after 50 passes and reports Cancel.
  EXPECT_EQ(window.DoModal(), MModalValue::Cancel);
  EXPECT_EQ(m_System.GetModalLoopsCut(), 1);
  m_ExpectedCuts = 1;
}

TEST_F(WindowSystem, FlushMessagesHandlesAtMostAHundredPendingEvents) {
  Start({kFullHD}, false);
  Window window;
  window.Open();
  int handled = 0;
  for (int i = 0; i < 150; ++i) m_System.GetServer().PostEvent([&] { ++handled; });

  MWindows::FlushMessagesEnabled = 0;
  // With the switch off the queue is left as it is; the 150 events are still there for the calls
  // below.
  EXPECT_EQ(m_System.FlushMessages(window), 0);
  EXPECT_EQ(handled, 0);

  MWindows::FlushMessagesEnabled = 1;
  // The limit holds per call and the rest stays queued: 100, then 50, then 0. The result is the
  // number of events handled.
  EXPECT_EQ(m_System.FlushMessages(window), 100);
  EXPECT_EQ(handled, 100);
  EXPECT_EQ(m_System.FlushMessages(window), 50);
  EXPECT_EQ(m_System.FlushMessages(window), 0);
  EXPECT_EQ(handled, 150);
}

TEST_F(WindowSystem, ShowActivateAndHide) {
  Start({kFullHD}, false);
  Window first, second;
  first.Open();
  second.Open();
  // The flag is set after Open, so the view already exists and must still have taken it over once
  // the window shows.
  first.SetControlFlag(MControlFlag::kAcceptsDroppedFiles, true);
  first.Show();
  EXPECT_TRUE(m_System.GetViewRecord(first)->acceptsFiles);
  second.Show();
  EXPECT_TRUE(m_System.GetWindowRecord(second)->key);
  EXPECT_FALSE(m_System.GetWindowRecord(first)->key);
  // A plain Show does not turn the window into a sheet; DoModal does.
  EXPECT_FALSE(m_System.GetWindowRecord(second)->sheet);

  first.events.clear();  // what showing it brought (its own activation among them)
  EXPECT_EQ(m_System.Activate(first), 1);
  EXPECT_TRUE(m_System.GetWindowRecord(first)->key);
  // Comparing the whole list also proves that Activate sends nothing besides this one event.
  EXPECT_EQ(first.events, (std::vector<int>{MSystemEventParams::kActivation * 10 + 1}));

  first.Hide();
  EXPECT_FALSE(m_System.IsVisible(first));
  EXPECT_TRUE(MWindowSystemNative::GetDescriptor(first)->m_ScaleCompensationPending);
  EXPECT_TRUE(m_System.IsVisible(second));
}

TEST_F(WindowSystem, TheApplicationLoopRunsUntilEndMWindows) {
  Start({kFullHD}, false);
  int handled = 0;
  m_System.GetServer().PostEvent([&] { ++handled; });
  OneShot end([&] { m_System.EndMWindows(); });
  end.Start(100);
  m_System.DoMWindows();
  EXPECT_EQ(handled, 1) << "pending input is handled on the way";
  // The virtual clock started at 0 and stands exactly where the one-shot fired, so the loop did
  // not run on after EndMWindows.
  EXPECT_EQ(m_Loop.NowMs(), 100);
}

int g_Made = 0;
// The factory is passed as a plain function pointer and cannot carry state, so the count lives in
// a global.
MWindowSystem* MakeCounting() {
  ++g_Made;
  return new MWindowSystemHeadless;
}

TEST_F(WindowSystem, TheRootMakesItsWindowSystemOnce) {
  MWindows::Instance->Initialize();
  MWindowSystem* made = MWindows::Instance->GetWindowSystem();
  ASSERT_NE(dynamic_cast<MWindowSystemHeadless*>(made), nullptr) << "without a display the headless back end";
  EXPECT_EQ(made->GetCapabilities(), 3);
  MWindows::Instance->Initialize();
  EXPECT_EQ(MWindows::Instance->GetWindowSystem(), made);
  // Drops the system the root made for itself; without this the next Initialize would keep it and
  // never ask the factory.
  MWindows::Instance->Finish();

  g_Made = 0;  // an earlier round counted too
  MWindows::SetDefaultWindowSystemFactory(&MakeCounting);
  MWindows::Instance->Initialize();
  EXPECT_EQ(g_Made, 1);
  EXPECT_NE(MWindows::Instance->GetWindowSystem(), nullptr);
  MWindows::Instance->Finish();
  // The factory is static and would otherwise serve later tests as well.
  MWindows::SetDefaultWindowSystemFactory(nullptr);

  // A system handed in is used as it is, in place of one from the factory. No screens were set on
  // it, so the last check also shows its default main screen of 1920 by 1080.
  MWindows::Instance->Initialize(&m_System);
  EXPECT_EQ(MWindows::Instance->GetWindowSystem(), &m_System);
  EXPECT_EQ(m_System.GetEventFlags(), 3);
  EXPECT_EQ(m_System.GetMainScreenRect(), Rect(0, 0, 1919, 1079));
}

}  // namespace
