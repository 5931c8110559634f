// Software painting of windows without a display: the back buffer and what the view draws
// of it, invalidation of the view, the window's drawer, the paint scale, Update and
// screenshots of software windows.
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "WindowPaintingFixture.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerToMBitmap.h"
#include "io/MBuffer.h"
#include "kernel/MException.h"

namespace painting {
namespace {

const MColor kWhite(255, 255, 255, 255);

// Fills the control's whole area of the window's buffer with colour, unblended (the
// software drawer's own painting comes with the raster drawer).
std::function<void(MDrawer&)> Fill(MColor colour) {
  return [colour](MDrawer& drawer) {
    MBitmap* target = static_cast<MDrawerToMBitmap*>(drawer.m_Parent)->GetTarget();
    target->FillRectangleFast(MRectT<int>(0, 0, drawer.GetWidth() - 1, drawer.GetHeight() - 1) + drawer.m_Offset,
                              colour);
  };
}

MColor At(const MBitmap& bitmap, int x, int y) { return MColor::FromWord(bitmap.GetPixel(x, y)); }

bool operator==(const appkit::Rect& a, const MRectT<int>& b) {
  return a.x == b.left && a.y == b.top && a.w == b.right && a.h == b.bottom;
}

TEST_F(WindowPainting, BufferIsMadeWhiteOnTheFirstPaintKeptAtTheSameSizeAndRemadeAfterAResize) {
  Start({1}, false);
  Window window({300, 200});
  Painted square(&window, {5, 5}, {10, 10});
  square.painter = Fill(MColor(200, 0, 0, 255));
  window.Open();
  window.Initialize();

  m_System.RequestRedraw(window, 10, 20, 30, 40);
  const MBitmap* buffer = m_System.WindowImage(window);
  ASSERT_EQ(buffer->GetSize(), Point(300, 200));
  // The whole window painted: white where nothing drew, the square where it sits.
  EXPECT_EQ(At(*buffer, 0, 0), kWhite);
  EXPECT_EQ(At(*buffer, 299, 199), kWhite);
  EXPECT_EQ(At(*buffer, 4, 5), kWhite);
  EXPECT_EQ(At(*buffer, 5, 5), MColor(200, 0, 0, 255));
  EXPECT_EQ(At(*buffer, 14, 14), MColor(200, 0, 0, 255));
  EXPECT_EQ(At(*buffer, 15, 14), kWhite);
  EXPECT_EQ(window.Paints(), 1);
  EXPECT_EQ(square.clips, (std::vector<MRectT<int>>{{5, 5, 14, 14}}));
  EXPECT_EQ(ViewRecord(window).presentCount, 1);
  EXPECT_TRUE(ViewRecord(window).presentedClip == MRectT<int>(0, 1, 300, 200));
  EXPECT_TRUE(ViewRecord(window).presentedImage == MRectT<int>(0, 0, 300, 200));

  // The same size: the same pixels, what they hold kept, and only the request drawn.
  const unsigned char* pixels = buffer->m_Pixels;
  square.painter = nullptr;
  m_System.RequestRedraw(window, 10, 20, 30, 40);
  EXPECT_EQ(buffer->m_Pixels, pixels);
  EXPECT_EQ(At(*buffer, 5, 5), MColor(200, 0, 0, 255));
  EXPECT_EQ(window.Paints(), 2);
  EXPECT_TRUE(ViewRecord(window).presentedClip == MRectT<int>(10, 20, 30, 40));

  // A new size changes nothing until the next paint, which starts on a new white buffer.
  window.SetSize({320, 240});
  EXPECT_EQ(buffer->GetSize(), Point(300, 200));
  m_System.RequestRedraw(window, 10, 20, 30, 40);
  EXPECT_EQ(buffer->GetSize(), Point(320, 240));
  EXPECT_EQ(At(*buffer, 5, 5), kWhite);
  EXPECT_TRUE(ViewRecord(window).presentedClip == MRectT<int>(0, 1, 320, 240));
}

// The window's drawer is the software drawer over the back buffer: a control's fill lands
// in the buffer byte for byte as the same call paints a plain bitmap.
TEST_F(WindowPainting, AControlsFillThroughTheWindowsDrawerMatchesThePlainBitmap) {
  Start({1}, false);
  Window window({32, 24});
  Painted control(&window, {0, 0}, {32, 24});
  control.painter = [](MDrawer& drawer) {
    drawer.FillRectangle(MRectT<int>(2, 2, 9, 9), MColor(255, 0, 0, 255), MColorOp::Copy);
  };
  window.Open();
  window.Initialize();
  m_System.RequestRedraw(window, 0, 0, 32, 24);
  const MBitmap* buffer = m_System.WindowImage(window);
  ASSERT_NE(buffer, nullptr);

  MBitmap plain(MVector2DT<int>(32, 24));
  plain.FillRectangleFast(MRectT<int>(0, 0, 31, 23), kWhite);
  MDrawerToMBitmap drawer;
  drawer.SetTarget(&plain);
  drawer.FillRectangle(MRectT<int>(2, 2, 9, 9), MColor(255, 0, 0, 255), MColorOp::Copy);

  ASSERT_EQ(buffer->GetSize(), plain.GetSize());
  int differing = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) differing += buffer->GetPixel(x, y) != plain.GetPixel(x, y);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(At(*buffer, 2, 2), MColor(255, 0, 0, 255));
  EXPECT_EQ(At(*buffer, 9, 9), MColor(255, 0, 0, 255));
  EXPECT_EQ(At(*buffer, 10, 9), kWhite);
}

TEST_F(WindowPainting, TheBufferIsDrawnOverTheViewInPoints) {
  Start({2}, true);
  Window window({300, 200});
  window.Open();
  window.Initialize();
  m_System.RequestRedraw(window, 0, 0, 150, 100);
  EXPECT_TRUE(ViewRecord(window).presentedImage == MRectT<int>(0, 0, 150, 100));
}

TEST_F(WindowPainting, InvalidateMarksTheViewInPointsOrTheWholeViewOnRequest) {
  struct Case {
    double scale;
    int height;
    MRectT<int> rect, marked;  // marked: x, y, width, height
  };
  for (const Case& c : {Case{2, 300, {7, 0, 8, 299}, {3, 0, 1, 150}}, Case{2, 100, {10, 20, 29, 39}, {5, 30, 10, 10}},
                        Case{1, 100, {10, 20, 29, 39}, {10, 61, 20, 20}}}) {
    Start({c.scale}, c.scale != 1);
    Window window({200, c.height});
    window.Open();
    m_System.Invalidate(window, c.rect);
    EXPECT_TRUE(ViewRecord(window).dirtyRect == c.marked) << c.scale << " " << c.height;
    EXPECT_FALSE(ViewRecord(window).needsDisplay);

    window.SetControlFlag(MControlFlag::kRepaintWholeWindow, true);
    m_System.Invalidate(window, MRectT<int>(0, 0, 0, 0));
    EXPECT_TRUE(ViewRecord(window).needsDisplay);
    EXPECT_TRUE(ViewRecord(window).dirtyRect == c.marked);
    window.DestroySystemWindow();
    MWindows::Instance->Finish();
  }
}

TEST_F(WindowPainting, TheSoftwareDrawerComesBackClippedToItsOwnSize) {
  Start({1}, false);
  Window window({300, 200});
  window.Open();
  window.Initialize();
  m_System.RequestRedraw(window, 0, 0, 300, 200);
  MDrawer* drawer = m_System.GetDrawer(window);
  ASSERT_EQ(drawer, &Descriptor(window).m_SoftwareDrawer);
  drawer->SetClipRect(MRectT<int>(10, 10, 20, 20));
  EXPECT_EQ(m_System.GetDrawer(window)->GetClipRect(), MRectT<int>(0, 0, 299, 199));
  EXPECT_EQ(window.windowDrawers.back(), drawer);
}

// k and the scale compensation flag C for (EnableGPU, V, F, C before, ResizeFixActive).
TEST(PaintScale, FollowsTheTableOfSwitchAndScales) {
  struct Case {
    int gpu;
    double v, f;
    bool c;
    char fix;
    double k;
    bool cAfter;
  };
  const Case cases[] = {
      // GPU on, V = F: k 1, C cleared whatever it was.
      {1, 2, 2, true, 1, 1, false},
      {1, 1, 1, false, 0, 1, false},
      // GPU on, V differs, C clear: k 1, C kept.
      {1, 1, 2, false, 1, 1, false},
      // GPU on, V differs, C set: F / V only with the switch at 1 (not 0 or 2); C kept.
      {1, 1, 2, true, 1, 2, true},
      {1, 2, 1, true, 1, 0.5, true},
      {1, 1, 2, true, 0, 1, true},
      {1, 1, 2, true, 2, 1, true},
      // GPU off, V = F: C set, k 1 / F with the switch on.
      {0, 2, 2, false, 1, 0.5, true},
      {0, 2, 2, false, 2, 0.5, true},
      {0, 2, 2, false, 0, 1, true},
      // GPU off, V differs: C cleared, k 1.
      {0, 1, 2, true, 1, 1, false},
      {0, 1, 2, true, 0, 1, false},
  };
  for (const Case& c : cases) {
    bool pending = c.c;
    EXPECT_DOUBLE_EQ(MWindowSystemNative::PaintScale(c.gpu, c.v, c.f, pending, c.fix), c.k)
        << c.gpu << " " << c.v << " " << c.f << " " << c.c << " " << int(c.fix);
    EXPECT_EQ(pending, c.cAfter) << c.gpu << " " << c.v << " " << c.f << " " << c.c << " " << int(c.fix);
  }
}

TEST_F(WindowPainting, UpdatePaintsAPendingRepaintAtOnceAndNothingWithoutOne) {
  Start({1}, false);
  Window window({300, 200});
  Painted child(&window, {10, 10}, {20, 20});
  Painted hidden(&window, {40, 10}, {20, 20});
  hidden.SetVisible(0);
  window.Open();
  // Before the window is initialised nothing is recorded.
  child.Invalidate();
  window.Update();
  EXPECT_EQ(window.Paints(), 0);

  // The initialisation leaves the window to be painted.
  window.Initialize();
  window.Update();
  ASSERT_EQ(window.Paints(), 1);
  window.Update();
  EXPECT_EQ(window.Paints(), 1);
  hidden.Invalidate();
  window.Update();
  EXPECT_EQ(window.Paints(), 1);

  child.Invalidate();
  child.Invalidate();
  EXPECT_EQ(window.Paints(), 1);
  child.Update();
  // One paint of the whole window; the hidden control is not painted.
  EXPECT_EQ(window.Paints(), 2);
  EXPECT_EQ(child.Paints(), 2);
  EXPECT_EQ(hidden.Paints(), 0);
  EXPECT_EQ(m_System.GetLastPaintRect(), MRectT<int>(0, 0, 299, 199));
  window.Update();
  EXPECT_EQ(window.Paints(), 2);
}

TEST_F(WindowPainting, TheHeartbeatHandsManyInvalidationsToTheViewAsOneWholeWindow) {
  Start({1}, false);
  Window window({300, 200});
  Painted child(&window, {10, 10}, {20, 20});
  window.Open();
  window.Initialize();
  window.Update();
  ASSERT_EQ(window.Paints(), 1);
  for (int i = 0; i < 10; ++i) child.Invalidate(MRectT<int>(i, i, i, i));
  MWindows::Instance->OnTimer();
  // Rows 0 to 199 of the window are points 200 down to 1 of the view.
  EXPECT_TRUE(ViewRecord(window).dirtyRect == MRectT<int>(0, 1, 300, 200));
  EXPECT_EQ(window.m_InvalidationState, 0);
  m_System.Update(window);
  EXPECT_EQ(window.Paints(), 2);
  EXPECT_EQ(m_System.GetLastPaintRect(), MRectT<int>(0, 0, 299, 199));
  EXPECT_TRUE(ViewRecord(window).presentedClip == MRectT<int>(0, 1, 300, 200));
}

TEST_F(WindowPainting, ScreenshotOfASoftwareWindowIsTheBufferMadeOpaque) {
  Start({1}, false);
  Window window({300, 200});
  Painted clear(&window, {0, 0}, {100, 50});
  clear.painter = Fill(MColor(10, 20, 30, 0));
  window.Open();
  window.Initialize();
  MBitmap shot;
  ASSERT_TRUE(m_System.GetScreenshot(window, shot));
  // Painted twice on the way, so the picture is current.
  EXPECT_EQ(window.Paints(), 2);
  ASSERT_EQ(shot.GetSize(), Point(300, 200));
  EXPECT_EQ(At(shot, 0, 0), MColor(10, 20, 30, 255));
  EXPECT_EQ(At(shot, 99, 49), MColor(10, 20, 30, 255));
  EXPECT_EQ(At(shot, 100, 49), kWhite);
  // The buffer itself keeps what the drawers left.
  EXPECT_EQ(At(*m_System.WindowImage(window), 0, 0), MColor(10, 20, 30, 0));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(At(shot, x, y).a, 255) << x << " " << y;
  if (const char* folder = std::getenv("GLARVEX_SCREENSHOT_DIR"))
    shot.SavePNG(MStringT<60>((std::string(folder) + "/software-window.png").c_str()));
}

std::vector<std::string> g_Fatal;

TEST_F(WindowPainting, AFailingControlEndsThePaintAndOnlyUnknownFailuresAreReported) {
  Start({1}, false);
  Window window({300, 200});
  Painted first(&window, {0, 0}, {10, 10});
  Painted second(&window, {10, 0}, {10, 10});
  window.Open();
  window.Initialize();
  MFatalExceptionObserver previous = MSetFatalExceptionObserver([](const MStringT<60>& text) {
    MBuffer bytes = text.GetUTF8(0);
    g_Fatal.emplace_back(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
  });
  g_Fatal.clear();
  first.painter = [](MDrawer&) { throw MException(MStringT<60>("Error"), MStringT<60>("Broken.")); };
  m_System.RequestRedraw(window, 0, 0, 300, 200);
  EXPECT_EQ(first.Paints(), 1);
  EXPECT_EQ(second.Paints(), 0);
  EXPECT_TRUE(g_Fatal.empty());
  // The buffer still reaches the view.
  EXPECT_EQ(ViewRecord(window).presentCount, 1);

  first.painter = [](MDrawer&) { throw std::runtime_error("broken"); };
  m_System.RequestRedraw(window, 0, 0, 300, 200);
  EXPECT_EQ(second.Paints(), 0);
  EXPECT_EQ(g_Fatal, (std::vector<std::string>{"SYSTEM EXCEPTION! MControl::PerformPaintDispatch"}));

  first.painter = nullptr;
  m_System.RequestRedraw(window, 0, 0, 300, 200);
  EXPECT_EQ(second.Paints(), 1);
  MSetFatalExceptionObserver(previous);
}

}  // namespace
}  // namespace painting
