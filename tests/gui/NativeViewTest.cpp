// The native view and window of the window system without a display: unique class names,
// host resizes, redraw requests, backing-scale changes, dropped files, key and move notices
// and the view's teardown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "gui/core/MControl.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MFile.h"
#include "kernel/MPathFormat.h"
#include "kernel/MStringList.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/SystemLog.h"
#include "platform/appkit/UniqueClassName.h"
#include "platform/runloop/RunLoop.h"
#include "support/DocumentsElsewhere.h"

namespace {

using Point = MVector2DT<int>;

// The string is built from pointer and length, so the bytes need no terminator, and the local
// buffer keeps them alive until the copy is made.
std::string Text(const MStringT<60>& s) {
  MBuffer bytes = s.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Records what the window system tells a control, in order, so that a test compares whole lists
// and also notices a call too many.
struct Window : MControl {
  explicit Window(Point size = {200, 100}) : MControl(nullptr, MStringT<60>("Window")) { m_Size = size; }
  int Event(const MSystemEventParams& e) override {
    // Kind and active state are packed into one number: kind 18 gives 181 with m_Active 1 and 180
    // with m_Active 0.
    events.push_back(e.m_Kind * 10 + e.m_Active);
    return 1;
  }
  void AfterChangeSize(Point oldSize, Point newSize) override { scaleChanges.push_back({oldSize, newSize}); }
  // With embedded set to 1 the view gets no window of its own and the test plays the host; with 0
  // a native window is made around it.
  void Open(char embedded = 0) { CreateSystemWindow(MStringT<60>("Caption"), 0, {0, 0}, m_Size, nullptr, embedded); }
  std::vector<int> events;
  std::vector<std::pair<Point, Point>> scaleChanges;
};

// A child that takes dropped files and answers whether it took them.
struct FileTaker : MControl {
  explicit FileTaker(MControl* parent, int answer) : MControl(parent, MStringT<60>("Taker")), m_Answer(answer) {
    MarkAcceptFiles();
    // Under the pointer wherever it is.
    m_Size = {1, 1};
    m_HitRect = MRectT<int>(-100000, -100000, 100000, 100000);
  }
  int AcceptFiles(MStringList& list) override {
    // Names are appended over all drops, so a test that compares the list a second time has to
    // clear it in between.
    for (int i = 0; i < list.GetCount(); ++i) files.push_back(Text(list[i]));
    ++calls;
    return m_Answer;
  }
  // The answer decides the result of the whole drop: with 1 DropFiles returns true, with 0 it
  // returns false although the files were delivered.
  int m_Answer;
  int calls = 0;
  std::vector<std::string> files;
};

// The hooks are plain function pointers without room for a test object, so their records live at
// namespace scope and must be emptied between tests.
std::vector<std::string> g_Alerts;
int RecordAlert(const char* caption, const char* text, int) {
  g_Alerts.push_back(std::string(caption) + " / " + text);
  return 0;
}

// SetUp does not empty this list; the test that installs RecordLog does so itself.
std::vector<std::string> g_Log;
void RecordLog(const char* text) { g_Log.push_back(text); }

std::vector<std::pair<MAudioPlugin*, bool>> g_PluginCalls;
void RecordPlugin(MAudioPlugin* plugin, bool displayed) { g_PluginCalls.push_back({plugin, displayed}); }

// Replaces the process-wide main loop and hooks for the length of a test. A test calls Start
// before it opens a window, and calls Finish itself if it wants to call Start again.
class NativeView : public ::testing::Test {
 protected:
  void SetUp() override {
    MWindows::AddReference();  // its heartbeat goes on the real loop, which nothing runs here
    // This must follow AddReference, or the heartbeat would land on the manual loop. The old loop
    // is kept for TearDown.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    m_OldAlert = PlatformSetAlertHook(RecordAlert);
    m_OldPlugin = GlarvexView::SetPluginWindowDisplayedHook(RecordPlugin);
    g_Alerts.clear();
    g_PluginCalls.clear();
  }
  void TearDown() override {
    // Finish needs the instance, so it runs before the reference is released, and it still runs on
    // the manual loop.
    MWindows::Instance->Finish();
    // The real loop was current when the reference was taken, so it is put back before the
    // reference is released.
    runloop::SetMainLoop(m_Previous);
    MWindows::ReleaseReference();
    PlatformSetAlertHook(m_OldAlert);
    GlarvexView::SetPluginWindowDisplayedHook(m_OldPlugin);
    // Both switches are static and would carry over into tests that never call Start.
    MWindows::EnableHDPI = 0;
    MWindows::EnableGPU = 0;
  }
  // Sets up one 1920 x 1080 screen with the given backing scale. The switches and the screen are
  // in place before Initialize, so the window system starts with them.
  void Start(double scale, bool hdpi, int gpu = 0) {
    MWindows::EnableHDPI = hdpi;
    MWindows::EnableGPU = gpu;
    MWindowSystemHeadless::Screen screen;
    screen.m_Frame = screen.m_VisibleFrame = {0, 0, 1920, 1080};
    screen.m_BackingScale = scale;
    m_System.SetScreens({screen});
    MWindows::Instance->Initialize(&m_System);
  }

  runloop::RunLoopManual m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  PlatformAlertHook m_OldAlert = nullptr;
  GlarvexView::PluginWindowDisplayedHook m_OldPlugin = nullptr;
  // A window local to a test body is destroyed before TearDown runs, while this back end still
  // exists.
  MWindowSystemHeadless m_System;
};

TEST(UniqueClassName, CountsFromTheClockUntilANameIsFree) {
  std::set<std::string> taken = {"GlarvexView"};
  // The set is captured by reference, so a name inserted later counts as taken in the next call.
  auto isTaken = [&taken](const std::string& name) { return taken.count(name) != 0; };
  // The bare name is taken and the clock stands at 0, so the first suffix tried is 1; once that is
  // taken too, the count goes on to 2.
  EXPECT_EQ(appkit::UniqueClassName("GlarvexView", 0, isTaken), "GlarvexView_1");
  taken.insert("GlarvexView_1");
  EXPECT_EQ(appkit::UniqueClassName("GlarvexView", 0, isTaken), "GlarvexView_2");
  EXPECT_EQ(appkit::UniqueClassStartNumber(1), 384749);
  // Only the clock's low 32 bits count.
  EXPECT_EQ(appkit::UniqueClassStartNumber((1ull << 32) + 1), 384749);
  // A free name comes back without a suffix, whatever the clock says.
  EXPECT_EQ(appkit::UniqueClassName("Free", 5, isTaken), "Free");
}

TEST_F(NativeView, HostResizeScalesByTheWindowScaleOnlyWithHDPI) {
  // At scale 2 a host size of 300 x 200 becomes 600 x 400 with HDPI and stays 300 x 200 without
  // it.
  struct Case {
    bool hdpi;
    Point expected;
  };
  // Each round starts and finishes the window system itself, because the switch and the screen are
  // given to Start.
  for (const Case& c : {Case{true, {600, 400}}, Case{false, {300, 200}}}) {
    Start(2, c.hdpi);
    Window window;
    window.Open(1);
    m_System.HostResize(window, 300, 200);
    EXPECT_EQ(window.GetEffectiveSize().x, c.expected.x) << c.hdpi;
    EXPECT_EQ(window.GetEffectiveSize().y, c.expected.y) << c.hdpi;
    // Without its control the view ignores sizes.
    GlarvexView* view = m_System.GetView(window);
    // The view pointer was fetched beforehand: after this call the window no longer leads to the
    // view, yet the object can still be examined.
    window.DestroySystemWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Control, nullptr);
    // Had the view still known its control, this would have changed the size to 50 x 50 or,
    // scaled, 100 x 100.
    view->setFrame(50, 50);
    EXPECT_EQ(window.GetEffectiveSize().x, c.expected.x);
    MWindows::Instance->Finish();
  }
}

TEST_F(NativeView, RedrawRequestTurnsIntoFrameworkRowsAndNotWithOpenGL) {
  Start(1, false);
  Window window({300, 200});
  window.Open(1);
  // The request gives x, y, width and height with y counted from the bottom, while the paint
  // rectangle counts rows from the top and includes its right and bottom edges.
  m_System.RequestRedraw(window, 10, 20, 30, 40);
  ASSERT_EQ(m_System.GetPaintCount(), 1);
  const MRectT<int> r = m_System.GetLastPaintRect();
  // Worked through for a height of 200: right = 10 + 30 - 1 = 39, bottom = 200 - 20 = 180, top =
  // 180 - 40 + 1 = 141.
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 141);
  EXPECT_EQ(r.right, 39);
  EXPECT_EQ(r.bottom, 180);
  EXPECT_TRUE(m_System.WasLastPaintSoftware());
  m_System.RequestRedraw(window, 0, 0, 300, 200);
  EXPECT_EQ(m_System.GetLastPaintRect(), MRectT<int>(0, 1, 299, 200));

  // The window was opened with the switch off, so the unchanged count of 2 shows that it is read
  // at each request and not once at creation.
  MWindows::EnableGPU = 1;
  m_System.RequestRedraw(window, 10, 20, 30, 40);
  EXPECT_EQ(m_System.GetPaintCount(), 2);
}

TEST_F(NativeView, MovingToAnotherScreenScalesTheLayerAndTellsTheControlWithHDPI) {
  // The layer follows the screen's scale in both rounds; the control's size and the view's own
  // scale follow only with HDPI.
  for (bool hdpi : {true, false}) {
    // The GPU switch is on because the test looks at the view's OpenGL layer.
    Start(1, hdpi, 1);
    Window window;
    window.Open();
    GlarvexView* view = m_System.GetView(window);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->OpenGLLayer, nullptr);
    m_System.MoveToScreen(window, 2);
    EXPECT_EQ(view->OpenGLLayer->contentsScale(), 2);
    if (hdpi) {
      ASSERT_EQ(window.scaleChanges.size(), 1u);
      // Old and new size are compared with each other, so the check does not depend on the size
      // the window was opened with.
      EXPECT_EQ(window.scaleChanges[0].second.x, 2 * window.scaleChanges[0].first.x);
      EXPECT_EQ(m_System.GetDPIFactor(window), 2);
      EXPECT_EQ(view->scale(), 2);
    } else {
      EXPECT_TRUE(window.scaleChanges.empty());
      EXPECT_EQ(view->scale(), 1);
    }
    // The window is still in scope here, so its native side is taken down before Finish ends the
    // window system under it.
    window.DestroySystemWindow();
    MWindows::Instance->Finish();
  }
}

TEST_F(NativeView, DroppedFileNamesAndURLsReachTheTakerInOrder) {
  Start(1, false);
  Window window;
  FileTaker taker(&window, 1);
  window.Open(1);
  // Plain names pass through untouched, with spaces, letters beyond ASCII or no extension.
  EXPECT_TRUE(m_System.DropFiles(window, GlarvexView::kFileNames, {"/a/one.wav", "/b/two é.wav", "/c/three"}));
  EXPECT_EQ(taker.files, (std::vector<std::string>{"/a/one.wav", "/b/two é.wav", "/c/three"}));
  taker.files.clear();
  // From a URL the scheme and the localhost host are dropped and percent escapes decoded, so %20
  // arrives as a space.
  EXPECT_TRUE(m_System.DropFiles(window, GlarvexView::kFileURLs, {"file:///x/a%20b.wav", "file://localhost/y/c"}));
  EXPECT_EQ(taker.files, (std::vector<std::string>{"/x/a b.wav", "/y/c"}));
  EXPECT_TRUE(g_Alerts.empty());
}

TEST_F(NativeView, PromisedFilesMakeTheDropFolderAndKeepOnlyPlainNames) {
  Start(1, false);
  Window window;
  FileTaker taker(&window, 1);
  window.Open(1);
  // Builds the same path the drop is expected to use, so that the test can clear it first and look
  // for it afterwards.
  const MStringT<60> folder = MPathFormat<0>::AppendPath(MFile::SystemPath::Get(MFile::SystemPath::Documents),
                                                         MStringT<60>("Tarnwickstudios Dropped Files"));
  std::filesystem::remove_all(Text(folder));  // made by an earlier round
  // Stops the test if the folder is still there, since its existence after the drop would then
  // prove nothing.
  ASSERT_FALSE(MFile::Exists(folder));
  // Names with a slash and the name .. are left out, as they would lead out of the drop folder or
  // into another one; the rest keep their order.
  EXPECT_TRUE(m_System.DropFiles(window, GlarvexView::kPromisedFiles, {"take 1.wav", "../escape.wav", "a/b", "..", "x.aif"}));
  EXPECT_TRUE(MFile::Exists(folder));
  // The taker gets the bare promised names here, not full paths.
  EXPECT_EQ(taker.files, (std::vector<std::string>{"take 1.wav", "x.aif"}));
  // A second drop finds the folder made.
  EXPECT_TRUE(m_System.DropFiles(window, GlarvexView::kPromisedFiles, {"y.wav"}));
}

// Where an older release left its drop folder below ~/Documents and the documents folder is
// another now, promised files go to that folder, and what the new place holds joins it.
TEST_F(NativeView, PromisedFilesGoToTheDropFolderOlderReleasesLeftBelowTheHomeDocuments) {
  namespace fs = std::filesystem;
  const std::string home = Text(MFile::SystemPath::Get(MFile::SystemPath::Home));
  // A documents folder of its own at every run: the folders are settled once a process.
  static int runs = 0;
  // The counter makes the name differ when the test is repeated in one process, so no repetition
  // meets a folder that was settled before.
  const std::string documents = "Dokumente " + std::to_string(++runs);
  const std::string old = home + "/Documents/Tarnwickstudios Dropped Files";
  const std::string current = home + "/" + documents + "/Tarnwickstudios Dropped Files";
  {
    // This object and the window live in the inner block, so both are gone before the folders are
    // removed below.
    glarvex_test::DocumentsElsewhere elsewhere("XDG_DOCUMENTS_DIR=\"$HOME/" + documents + "\"\n");
    // Both folders have to exist before the drop: the old one to be chosen, the current one with a
    // file in it to be emptied.
    fs::create_directories(old);
    fs::create_directories(current);
    std::ofstream(current + "/take 1.wav") << "take";
    Start(1, false);
    Window window;
    FileTaker taker(&window, 1);
    window.Open(1);
    EXPECT_TRUE(m_System.DropFiles(window, GlarvexView::kPromisedFiles, {"take 2.wav"}));
    EXPECT_EQ(taker.files, (std::vector<std::string>{"take 2.wav"}));
    // The earlier file has moved into the old folder and the emptied new one is gone, so one drop
    // folder remains.
    EXPECT_TRUE(fs::is_regular_file(old + "/take 1.wav"));
    EXPECT_FALSE(fs::exists(current));
  }
  // The checks above are EXPECTs, which do not leave the function, so the folders are removed
  // after a failed check too.
  fs::remove_all(old);
  fs::remove_all(home + "/" + documents);
}

TEST(NativeViewDrag, OnlyTheGenericOperationIsOffered) {
  // The result is the offered mask cut down to bit 4: all bits give 4, while 1 | 2 | 8 does not
  // contain it and gives 0.
  EXPECT_EQ(GlarvexView::draggingEntered(0xFFFFFFFFu), 4u);
  EXPECT_EQ(GlarvexView::draggingEntered(4u), 4u);
  EXPECT_EQ(GlarvexView::draggingEntered(1u | 2u | 8u), 0u);
}

TEST_F(NativeView, DropWithoutDataAlertsAndARefusedDropFailsQuietly) {
  Start(1, false);
  Window window;
  FileTaker taker(&window, 0);
  window.Open(1);
  // Without data the drop ends before any control is asked, and this is the case that shows the
  // alert.
  EXPECT_FALSE(m_System.DropFiles(window, GlarvexView::kNoData, {}));
  EXPECT_EQ(g_Alerts, (std::vector<std::string>{"Paste Error / Sorry, the drag & drop operation failed."}));
  EXPECT_EQ(taker.calls, 0);
  // Emptied here so that the last check covers both quiet failures: the refusing taker and the
  // window without a taker.
  g_Alerts.clear();
  EXPECT_FALSE(m_System.DropFiles(window, GlarvexView::kFileNames, {"/a"}));
  EXPECT_EQ(taker.calls, 1);
  // No control takes files at all.
  Window plain;
  plain.Open(1);
  EXPECT_FALSE(m_System.DropFiles(plain, GlarvexView::kFileNames, {"/a"}));
  EXPECT_TRUE(g_Alerts.empty());
}

TEST_F(NativeView, KeyAndMoveNoticesReachTheControlUntilItsWindowGoes) {
  Start(1, false);
  Window window;
  window.Open();
  GlarvexWindow* native = m_System.GetNativeWindow(window);
  ASSERT_NE(native, nullptr);
  m_System.PostWindowNotice(native, WindowNotice::kDidBecomeKey);
  m_System.PostWindowNotice(native, WindowNotice::kDidResignKey);
  // Becoming key arrives with m_Active 1 and resigning with 0, both under kind 18.
  EXPECT_EQ(window.events, (std::vector<int>{181, 180}));
  // The frame is changed behind the control's back; its position follows only when the notice
  // makes it read the frame.
  m_System.GetWindowRecord(window)->frame.x = 100;
  m_System.PostWindowNotice(native, WindowNotice::kDidMove);
  EXPECT_EQ(window.m_Position.x, 100);

  window.DestroySystemWindow();
  // Drops the earlier events and any from the teardown itself, so that only the late notices could
  // fill the list.
  window.events.clear();
  m_System.PostWindowNotice(native, WindowNotice::kDidBecomeKey);
  m_System.PostWindowNotice(native, WindowNotice::kDidResignKey);
  m_System.PostWindowNotice(native, WindowNotice::kDidMove);
  EXPECT_TRUE(window.events.empty());
  EXPECT_FALSE(native->subscribed());
}

TEST_F(NativeView, DestroyTellsThePluginAndDetachesTheView) {
  Start(1, false);
  Window window;
  window.Open(1);
  GlarvexView* view = m_System.GetView(window);
  int fakePlugin = 0;
  // RecordPlugin merely stores the pointer, so the address of an int is enough to recognise the
  // plug-in by.
  MAudioPlugin* plugin = reinterpret_cast<MAudioPlugin*>(&fakePlugin);
  view->Plugin = plugin;
  // Called directly on the view while the window still exists; the hook gets the plug-in before
  // the view forgets it.
  view->destroy();
  EXPECT_EQ(g_PluginCalls, (std::vector<std::pair<MAudioPlugin*, bool>>{{plugin, false}}));
  EXPECT_EQ(view->Plugin, nullptr);
  EXPECT_EQ(view->Control, nullptr);
  EXPECT_EQ(view->WindowSystem, nullptr);
  // A detached view neither paints nor resizes.
  view->drawRect(0, 0, 10, 10);
  // Nothing was painted earlier in this test, so 0 shows that the direct drawRect call did
  // nothing.
  EXPECT_EQ(m_System.GetPaintCount(), 0);
}

TEST_F(NativeView, AViewReleasedByItsHostIsForgottenAndSilencesItsWindow) {
  Start(1, false);
  Window window;
  window.Open();
  MCocoaWindowDescriptor* descriptor = MWindowSystemNative::GetDescriptor(window);
  // Set by hand so that the reset to 0 on release can be seen.
  descriptor->m_OpenGLDrawer.m_PixelWidth = 300;
  GlarvexView* view = m_System.GetView(window);
  // View and native window are fetched before the release, which clears the descriptor's way to
  // the view.
  GlarvexWindow* native = m_System.GetNativeWindow(window);
  m_System.HostReleaseView(window);
  EXPECT_EQ(descriptor->m_View, nullptr);
  EXPECT_EQ(descriptor->m_OpenGLDrawer.GetWidth(), 0);
  EXPECT_EQ(view->Control, nullptr);
  // The native window is still there, but without its view the notice has no control to reach.
  m_System.PostWindowNotice(native, WindowNotice::kDidBecomeKey);
  EXPECT_TRUE(window.events.empty());
  // Destroying the window must also work after the host has taken the view away.
  window.DestroySystemWindow();
}

TEST_F(NativeView, AViewInAWindowTakesTheKeysAndKeepsOneCursorRectangle) {
  Start(1, false);
  Window window;
  window.Open();
  GlarvexView* view = m_System.GetView(window);
  appkit::View* record = m_System.GetViewRecord(window);
  appkit::Window* native = m_System.GetWindowRecord(window);
  EXPECT_EQ(native->firstResponder, record);
  EXPECT_EQ(native->initialFirstResponder, record);
  EXPECT_TRUE(native->acceptsMouseMovedEvents);
  const appkit::Cursor* arrow = appkit::GetStandardCursor(appkit::StandardCursor::kArrow);
  const appkit::Cursor* hand = appkit::GetStandardCursor(appkit::StandardCursor::kPointingHand);
  // Copies the list afresh at each call, so each comparison sees the rectangles as they are then.
  auto rects = [native] {
    std::vector<std::pair<appkit::Rect, const appkit::Cursor*>> out;
    for (const appkit::CursorRect& r : native->cursorRects) out.push_back({r.rect, r.cursor});
    return out;
  };
  using Rects = std::vector<std::pair<appkit::Rect, const appkit::Cursor*>>;
  EXPECT_EQ(rects(), (Rects{{{0, 0, 200, 100}, arrow}}));
  view->setCursor(hand);
  // The rectangle is replaced and not added to: there is still one, over the whole 200 x 100 view.
  EXPECT_EQ(rects(), (Rects{{{0, 0, 200, 100}, hand}}));
  // A change of style puts the arrow back.
  window.PrepareChangeStyle();
  EXPECT_EQ(view->CurrentCursor, arrow);
  EXPECT_EQ(rects(), (Rects{{{0, 0, 200, 100}, arrow}}));
  // Leaving the view shows the arrow.
  m_System.GetServer().SetCursor(hand);
  // The server was given the hand just before, so the arrow can only come from this call.
  view->mouseExited();
  EXPECT_EQ(m_System.GetServer().GetCursor(), arrow);
  window.DestroySystemWindow();

  // A view outside a window only keeps its cursor.
  Window embedded;
  embedded.Open(1);
  GlarvexView* inner = m_System.GetView(embedded);
  inner->setCursor(hand);
  EXPECT_EQ(inner->CurrentCursor, hand);
  embedded.DestroySystemWindow();
}

TEST_F(NativeView, AFailingBackingScaleIsLoggedAndTheDPIFactorAnswers) {
  Start(2, true);
  Window window;
  window.Open();
  GlarvexView* view = m_System.GetView(window);
  // Moving to scale 3 sets the window's own scale apart from the 2 given to Start, so the next
  // checks can tell which one answered.
  m_System.MoveToScreen(window, 3);
  EXPECT_EQ(view->scale(), 3);
  const appkit::SystemLogHook old = appkit::SetSystemLogHook(RecordLog);
  g_Log.clear();
  m_System.SetBackingScaleFail(true);
  // The exception does not leave scale(); it is logged, and the answer falls back to 2.
  EXPECT_EQ(view->scale(), 2);
  m_System.SetBackingScaleFail(false);
  // The old hook returns before the log is compared, and RecordLog sees only the failing call.
  appkit::SetSystemLogHook(old);
  EXPECT_EQ(g_Log, std::vector<std::string>{"Caught exception backing scale factor unavailable"});
  window.DestroySystemWindow();
}

}  // namespace
