// OpenGL painting of windows without a display: the drawer of a layer-backed view, the
// window's one-time OpenGL set-up, the paint scale a frame receives and screenshots read
// from the frame.
#include <GL/gl.h>

#include <cstdlib>
#include <string>

#include "../gui/WindowPaintingFixture.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerOpenGL.h"
#include "gui/core/MRenderer.h"

namespace painting {
namespace {

class GLWindowPainting : public WindowPainting {
 protected:
  void TearDown() override {
    WindowPainting::TearDown();
    MDrawerOpenGL::ReleaseCocoaGlobals();
  }
  // The platform draws the window's layer.
  void Draw(MControl& window) { m_System.GetView(window)->OpenGLLayer->drawInOpenGLContext(); }
  double FrameScale(MControl& window) { return Descriptor(window).m_OpenGLDrawer.m_ScaleX; }
};

// Clears the scissored part of the frame to colour.
void Clear(int r, int g, int b) {
  glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

MColor At(const MBitmap& bitmap, int x, int y) { return MColor::FromWord(bitmap.GetPixel(x, y)); }

TEST_F(GLWindowPainting, ALayerBackedViewPaintsWithTheOpenGLDrawerClippedToItsSize) {
  Start({1}, false, 1);
  Window window({300, 200});
  window.Open();
  window.Initialize();
  Draw(window);
  MCocoaWindowDescriptor& descriptor = Descriptor(window);
  ASSERT_EQ(window.Paints(), 1);
  EXPECT_EQ(window.windowDrawers[0], &descriptor.m_OpenGLDrawer);
  MDrawer* drawer = m_System.GetDrawer(window);
  ASSERT_EQ(drawer, &descriptor.m_OpenGLDrawer);
  drawer->SetClipRect(MRectT<int>(10, 10, 20, 20));
  EXPECT_EQ(m_System.GetDrawer(window)->GetClipRect(), MRectT<int>(0, 0, 299, 199));
}

TEST_F(GLWindowPainting, OpenGLIsSetUpOncePerWindowHoweverManyFramesFollow) {
  Start({1}, false, 1);
  Window window({300, 200});
  window.painter = [](MDrawer&) { Clear(0, 128, 0); };
  window.Open();
  window.Initialize();
  MCocoaWindowDescriptor& descriptor = Descriptor(window);
  EXPECT_FALSE(descriptor.m_OpenGLInitialized);
  MDrawerOpenGL::MaxTextureSize = 2147483647;
  Draw(window);
  EXPECT_TRUE(descriptor.m_OpenGLInitialized);
  EXPECT_EQ(descriptor.m_OpenGLDrawer.m_Window, &window);
  MRenderer* renderer = window.m_Renderer;
  ASSERT_NE(renderer, nullptr);
  // The context's limit was read.
  EXPECT_LT(MDrawerOpenGL::MaxTextureSize, 2147483647);
  EXPECT_GT(MDrawerOpenGL::MaxTextureSize, 0);
  MDrawerOpenGL::MaxTextureSize = 7;
  for (int i = 0; i < 3; ++i) Draw(window);
  EXPECT_EQ(window.Paints(), 4);
  EXPECT_EQ(window.m_Renderer, renderer);
  EXPECT_EQ(MDrawerOpenGL::MaxTextureSize, 7);
  EXPECT_EQ(m_System.GetView(window)->getOpenGL()->Pixel(10, 10), 0xFF008000u);
  // A second window has its own first frame and set-up.
  Window other({100, 100});
  other.Open();
  other.Initialize();
  Draw(other);
  EXPECT_EQ(Descriptor(other).m_OpenGLDrawer.m_Window, &other);
  EXPECT_NE(MDrawerOpenGL::MaxTextureSize, 7);
}

TEST_F(GLWindowPainting, FramesTakeThePaintScaleOfTheViewAndTheScreens) {
  // F is 2 (the larger screen); the window starts on the screen of scale 1.
  Start({1, 2}, true, 1);
  Window window({300, 200});
  window.Open();
  window.Initialize();
  MCocoaWindowDescriptor& descriptor = Descriptor(window);
  MWindowSystemNative::ResizeFixActive = 1;
  m_System.MoveToScreen(window, 2);
  Draw(window);
  EXPECT_EQ(FrameScale(window), 1);
  EXPECT_FALSE(descriptor.m_ScaleCompensationPending);
  m_System.MoveToScreen(window, 1);
  Draw(window);
  EXPECT_EQ(FrameScale(window), 1);

  // After Hide, on a screen whose scale is not F, only the switch at 1 compensates.
  for (char fix : {1, 0, 2}) {
    MWindowSystemNative::ResizeFixActive = fix;
    window.Hide();
    Draw(window);
    EXPECT_EQ(FrameScale(window), fix == 1 ? 2.0 : 1.0) << int(fix);
    EXPECT_TRUE(descriptor.m_ScaleCompensationPending);
  }

  // OpenGL switched off for a view that stays layer-backed (the host made it so).
  MWindows::EnableGPU = 0;
  m_System.MoveToScreen(window, 2);
  for (char fix : {1, 2}) {
    MWindowSystemNative::ResizeFixActive = fix;
    descriptor.m_ScaleCompensationPending = false;
    Draw(window);
    EXPECT_EQ(FrameScale(window), 0.5) << int(fix);
    EXPECT_TRUE(descriptor.m_ScaleCompensationPending);
  }
}

TEST_F(GLWindowPainting, ScreenshotReadsTheFrameOfAShownWindowOnly) {
  Start({1}, false, 1);
  Window window({300, 200});
  window.painter = [](MDrawer&) { Clear(10, 20, 30); };
  window.Open();
  window.Initialize();

  MBitmap shot(MVector2DT<int>(2, 3));
  EXPECT_FALSE(m_System.GetScreenshot(window, shot));
  EXPECT_EQ(shot.GetSize(), Point(2, 3));
  EXPECT_EQ(At(shot, 1, 2), MColor(255, 255, 255, 255));

  window.Show();
  ASSERT_TRUE(m_System.GetScreenshot(window, shot));
  ASSERT_EQ(shot.GetSize(), Point(300, 200));
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(At(shot, x, y), MColor(10, 20, 30, 255)) << x << " " << y;

  // Rows come top first: a band over the window's top five rows lands in rows 0 to 4.
  window.painter = [](MDrawer&) {
    Clear(10, 20, 30);
    glScissor(0, 195, 300, 5);
    Clear(200, 100, 50);
  };
  ASSERT_TRUE(m_System.GetScreenshot(window, shot));
  EXPECT_EQ(At(shot, 150, 0), MColor(200, 100, 50, 255));
  EXPECT_EQ(At(shot, 150, 4), MColor(200, 100, 50, 255));
  EXPECT_EQ(At(shot, 150, 5), MColor(10, 20, 30, 255));
  EXPECT_EQ(At(shot, 150, 199), MColor(10, 20, 30, 255));
  if (const char* folder = std::getenv("GLARVEX_SCREENSHOT_DIR"))
    shot.SavePNG(MStringT<60>((std::string(folder) + "/opengl-window.png").c_str()));

  window.Hide();
  EXPECT_FALSE(m_System.GetScreenshot(window, shot));
  EXPECT_EQ(At(shot, 150, 0), MColor(200, 100, 50, 255));
}

}  // namespace
}  // namespace painting

namespace painting {
namespace {

// The scissor box the current context holds: x, y, width, height.
MRectT<int> Scissor() {
  GLint box[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  return MRectT<int>(box[0], box[1], box[2], box[3]);
}

TEST_F(GLWindowPainting, FramesSizeTheViewportAndMoveTheScissorBoxWithTheClip) {
  struct Case {
    double scale;
    int pixelWidth;
    bool scaled;
    MRectT<int> box;  // for the clip (10, 10, 19, 19)
  };
  GlarvexOpenGLLayer layer;
  gl::Context* context = layer.openGLContext();
  ASSERT_NE(context, nullptr);
  context->SetSize(600, 400);
  ASSERT_TRUE(context->MakeCurrent());
  for (const Case& c : {Case{1, 300, false, {10, 179, 11, 11}}, Case{2, 600, true, {20, 361, 19, 19}},
                        Case{1 + 1e-11, 300, false, {10, 179, 11, 11}}}) {
    MDrawerOpenGL drawer;
    drawer.StartPainting({300, 200}, {c.scale, c.scale});
    EXPECT_EQ(drawer.GetWidth(), c.pixelWidth) << c.scale;
    EXPECT_EQ(drawer.m_Scaled, c.scaled) << c.scale;
    EXPECT_EQ(drawer.GetClipRect(), MRectT<int>(0, 0, 299, 199));
    EXPECT_EQ(Scissor(), MRectT<int>(0, 0, c.pixelWidth, c.pixelWidth * 2 / 3)) << c.scale;
    // The frame starts opaque black.
    glFinish();
    EXPECT_EQ(context->Pixel(5, 5), 0xFF000000u);

    drawer.SetClipRect(MRectT<int>(10, 10, 19, 19));
    EXPECT_EQ(Scissor(), MRectT<int>(0, 0, c.pixelWidth, c.pixelWidth * 2 / 3)) << "set lazily";
    drawer.UpdateBeforeDrawing();
    EXPECT_EQ(Scissor(), c.box) << c.scale;
    // The same clip again leaves nothing pending.
    drawer.SetClipRect(MRectT<int>(10, 10, 19, 19));
    EXPECT_FALSE(drawer.m_ClipPending);
    drawer.Clear();
    EXPECT_EQ(drawer.GetWidth(), 0);
  }
}

}  // namespace
}  // namespace painting

namespace painting {
namespace {

TEST(GLScratchArray, GrowsToPowersOfTwoAndNeverShrinks) {
  MGLScratchArray<MGLVertex> array;
  EXPECT_EQ(array.m_Data, nullptr);
  struct Step {
    int need, minimum, capacity, count;
  };
  const Step steps[] = {{1, 4, 4, 1}, {5, 1, 8, 5},  {8, 1, 8, 8},  {3, 1, 8, 3},
                        {9, 8, 16, 9}, {0, 1, 16, 0}, {-5, 1, 16, 0}};
  for (const Step& s : steps) {
    MGLVertex* data = array.Need(s.need, s.minimum);
    EXPECT_EQ(data, array.m_Data);
    EXPECT_EQ(array.m_Capacity, s.capacity) << s.need;
    EXPECT_EQ(array.m_Count, s.count) << s.need;
  }
  // Reaching the end of what was allocated is allowed (the sanitizers watch the bounds).
  array.Need(16)[15] = MGLVertex{1, 2};
  EXPECT_THROW(array.Need((1 << 30) + 1), MException);
  EXPECT_EQ(array.m_Capacity, 16);
}

}  // namespace
}  // namespace painting
