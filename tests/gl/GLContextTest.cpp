// The OpenGL layers' off-screen contexts: objects shared through the process-wide context,
// its release with the textures waiting for deletion, and a layer without a context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "graphics/MDrawerOpenGL.h"
#include "graphics/MOpenGLTexture.h"
#include "gui/MControl.h"
#include "gui/windowsystem/GlarvexView.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "kernel/MGlobals.h"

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
