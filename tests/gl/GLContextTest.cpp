// The OpenGL layers' off-screen contexts: objects shared through the process-wide context,
// its release with the textures waiting for deletion, and a layer without a context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "graphics/MDrawerOpenGL.h"
#include "graphics/MOpenGLTexture.h"
#include "gui/core/MControl.h"
#include "gui/windowsystem/GlarvexView.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "kernel/MGlobals.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFunctions.h"

// The off-screen GL library keeps the pixel-buffer records it makes on MakeCurrent in a
// list of its own until the process ends; the leak checker is told to leave them alone.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

class GLContexts : public ::testing::Test {
 protected:
  void TearDown() override {
    gl::Context::SetCreationFails(false);
    MDrawerOpenGL::ReleaseCocoaGlobals();
  }
};

// Draws the texture over the whole viewport of the current context.
void DrawTexture(GLuint name) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, name);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-1, -1);
  glTexCoord2f(1, 0), glVertex2f(1, -1);
  glTexCoord2f(1, 1), glVertex2f(1, 1);
  glTexCoord2f(0, 1), glVertex2f(-1, 1);
  glEnd();
  glFinish();
}

TEST_F(GLContexts, ATextureMadeInOneLayerDrawsInAnother) {
  GlarvexOpenGLLayer first, second;
  gl::Context* a = first.openGLContext();
  gl::Context* b = second.openGLContext();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a, b);
  EXPECT_TRUE(gl::HasSharedContext());

  ASSERT_TRUE(a->MakeCurrent());
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const uint32_t green = 0xFF00FF00u;  // bytes R, G, B, A
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &green);
  glFinish();

  ASSERT_TRUE(b->MakeCurrent());
  EXPECT_TRUE(glIsTexture(name));
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  DrawTexture(name);
  EXPECT_EQ(b->Pixel(0, 0), green);
  glDeleteTextures(1, &name);
}

TEST_F(GLContexts, TheFrameIsStoredTopRowFirstAndReadBackAsOpenGLCounts) {
  gl::Context context(4, 6, nullptr);
  ASSERT_TRUE(context.MakeCurrent());
  gl::Functions& f = gl::Api();
  f.ClearColor(0, 0, 0, 1);
  f.Clear(GL_COLOR_BUFFER_BIT);
  // Red over OpenGL's top two rows (y counts upwards), then read back as OpenGL counts.
  f.Enable(GL_SCISSOR_TEST);
  f.Scissor(0, 4, 4, 2);
  f.ClearColor(1, 0, 0, 1);
  f.Clear(GL_COLOR_BUFFER_BIT);
  f.Disable(GL_SCISSOR_TEST);
  f.Finish();
  const uint32_t red = 0xFF0000FFu, black = 0xFF000000u;
  const std::vector<uint32_t>& rows = context.Rows();
  ASSERT_EQ(rows.size(), 24u);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(rows[static_cast<size_t>(y) * 4 + x], y < 2 ? red : black) << "stored row " << y;
      EXPECT_EQ(context.Pixel(x, y), y >= 4 ? red : black) << "OpenGL row " << y;
    }
  uint32_t read[24] = {};
  f.PixelStorei(GL_PACK_ALIGNMENT, 1);
  f.ReadPixels(0, 0, 4, 6, GL_RGBA, GL_UNSIGNED_BYTE, read);
  EXPECT_EQ(read[0], black) << "glReadPixels still starts at the bottom";
  EXPECT_EQ(read[23], red);
}

TEST_F(GLContexts, ReleaseDeletesTheQueuedTexturesAndTheNextLayerMakesANewSharedContext) {
  GlarvexOpenGLLayer layer;
  gl::Context* context = layer.openGLContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(context->MakeCurrent());
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const uint32_t pixel = 0xFFFFFFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
  ASSERT_TRUE(glIsTexture(name));
  delete new MOpenGLTexture(name);
  ASSERT_EQ(MGlobalsInstance.m_TexturesToRelease.GetCount(), 1);

  MDrawerOpenGL::ReleaseCocoaGlobals();
  EXPECT_EQ(MGlobalsInstance.m_TexturesToRelease.GetCount(), 0);
  EXPECT_FALSE(gl::HasSharedContext());
  // The layer's context still shares the objects: the texture is gone there too.
  ASSERT_TRUE(context->MakeCurrent());
  EXPECT_FALSE(glIsTexture(name));

  // Without a shared context nothing happens.
  MDrawerOpenGL::ReleaseCocoaGlobals();
  GlarvexOpenGLLayer next;
  EXPECT_NE(next.openGLContext(), nullptr);
  EXPECT_TRUE(gl::HasSharedContext());
}

TEST_F(GLContexts, ALayerWithoutASharedContextDrawsNothing) {
  struct Window : MControl {
    Window() : MControl(nullptr, MStringT<60>("Window")) { m_Size = {40, 30}; }
  } window;
  MWindowSystemHeadless system;
  {
    GlarvexOpenGLLayer layer;
    layer.Control = &window;
    layer.WindowSystem = &system;
    layer.drawInOpenGLContext();
    ASSERT_EQ(system.GetPaintCount(), 1);
    EXPECT_EQ(system.GetLastPaintRect(), MRectT<int>(0, 0, 39, 29));
    EXPECT_FALSE(system.WasLastPaintSoftware());
    // Cleared to opaque black.
    EXPECT_EQ(layer.openGLContext()->Pixel(5, 5), 0xFF000000u);
  }
  MDrawerOpenGL::ReleaseCocoaGlobals();
  gl::Context::SetCreationFails(true);
  GlarvexOpenGLLayer layer;
  layer.Control = &window;
  layer.WindowSystem = &system;
  EXPECT_EQ(layer.openGLContext(), nullptr);
  layer.drawInOpenGLContext();
  EXPECT_EQ(system.GetPaintCount(), 1);
  EXPECT_FALSE(gl::HasSharedContext());
}

}  // namespace
