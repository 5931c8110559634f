#include "graphics/MDrawerOpenGL.h"

#include <GL/gl.h>

#include <cmath>

#include "kernel/MGlobals.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GlxContext.h"

bool MDrawerOpenGL::NPOTTexturesSupported = true;
int32_t MDrawerOpenGL::MaxTextureSize = 2147483647;

namespace {

// Nearest integer, halves to even (the default rounding mode).
int Round(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

int MDrawerOpenGL::ReleaseTextures() {
  MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
  MStaticList<uint32_t>& names = MGlobalsInstance.m_TexturesToRelease;
  const int count = names.GetCount();
  for (int i = 0; i < count; ++i) {
    const GLuint name = names[i];
    glDeleteTextures(1, &name);
  }
  names.Clear(0, 1);
  return count;
}

void MDrawerOpenGL::ReleaseCocoaGlobals() {
  gl::ReleaseSharedContext([] { ReleaseTextures(); });
#if GLARVEX_X11
  // The windows of an X server share the objects of the global GLX context instead.
  gl::ReleaseGlobalGlxContext([] { ReleaseTextures(); });
#endif
}

void MDrawerOpenGL::ReadContextLimits() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  if (size > 0) MaxTextureSize = size;
  NPOTTexturesSupported = true;
}

void MDrawerOpenGL::StartPainting(MVector2DT<int> size, MVector2DT<double> scale) {
  ReleaseTextures();
  m_LogicalWidth = size.x;
  m_LogicalHeight = size.y;
  m_ScaleX = scale.x;
  m_ScaleY = scale.y;
  m_Scaled = std::fabs(scale.x - 1) >= 1e-10 || std::fabs(scale.y - 1) >= 1e-10;
  m_PixelWidth = Round(size.x * scale.x);
  m_PixelHeight = Round(size.y * scale.y);
  m_ClipRect = MRectT<int>(0, 0, m_LogicalWidth - 1, m_LogicalHeight - 1);
  m_ClipPending = true;
  UpdateBeforeDrawing();
  glViewport(0, 0, m_PixelWidth, m_PixelHeight);
  glScissor(0, 0, m_PixelWidth, m_PixelHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, m_LogicalWidth, m_LogicalHeight, 0, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glEnable(GL_TEXTURE_2D);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  m_ClipPending = false;
}

void MDrawerOpenGL::FinishPainting() {}

void MDrawerOpenGL::SetClipRect(const MRectT<int>& rect) {
  if (rect == m_ClipRect) return;
  m_ClipRect = rect;
  m_ClipPending = true;
}

MRectT<int> MDrawerOpenGL::ScissorBox(const MRectT<int>& c) const {
  const int h = m_PixelHeight;
  if (!m_Scaled) return MRectT<int>(c.left, h - 2 - c.bottom, c.right - c.left + 2, c.bottom - c.top + 2);
  const int x0 = Round(c.left * m_ScaleX), x1 = Round(c.right * m_ScaleX);
  const int y0 = Round(c.top * m_ScaleY), y1 = Round(c.bottom * m_ScaleY);
  return MRectT<int>(x0, h - 1 - y1, x1 - x0 + 1, y1 - y0 + 1);
}

void MDrawerOpenGL::UpdateBeforeDrawing() {
  if (!m_ClipPending) return;
  m_ClipPending = false;
  const MRectT<int> box = ScissorBox(m_ClipRect);
  glScissor(box.left, box.top, box.right, box.bottom);
}
