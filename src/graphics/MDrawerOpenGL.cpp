/*
 * Runs one OpenGL frame of a window and looks after the process-wide list of textures.
 * StartPainting sets the projection, the blending state and a full clip; the drawing calls then
 * pass through UpdateBeforeDrawing, which turns the clip stored by SetClipRect into a scissor box
 * only when one is pending; FinishPainting lays the inactive colour on top. Textures go in two
 * steps: the objects are deleted first, and their names wait in MGlobalsInstance until
 * ReleaseTextures deletes them under a lock with a context current.
 */
#include "graphics/MDrawerOpenGL.h"

#include <GL/gl.h>

#include <cmath>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MOpenGLTexture.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFunctions.h"
#include "platform/gl/GlxContext.h"

bool MDrawerOpenGL::NPOTTexturesSupported = true;
int32_t MDrawerOpenGL::MaxTextureSize = 2147483647;

namespace {

// Nearest integer, halves to even (the default rounding mode).
int Round(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

// The factors decide what the drawn alpha means: Copy, Modulate, Invert and Subtract ignore it,
// Add and the default scale the source by it. Subtract multiplies rather than subtracts: a source
// of 0.25 on a destination of 0.8 leaves 0.8 x (1 - 0.25) = 0.6.
void MSetGLOp(MColorOp::Enum op) {
  gl::Functions& f = gl::Api();
  switch (op) {
    case MColorOp::Modulate: f.BlendFunc(GL_ZERO, GL_SRC_COLOR); break;
    case MColorOp::Copy: f.BlendFunc(GL_ONE, GL_ZERO); break;
    case MColorOp::Invert: f.BlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO); break;
    case MColorOp::Add: f.BlendFunc(GL_SRC_ALPHA, GL_ONE); break;
    case MColorOp::Subtract: f.BlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR); break;
    default: f.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
  }
}

int MDrawerOpenGL::ReleaseTextures() {
  // Held across both the deletion and the Clear, so a name queued under the same lock cannot slip
  // in between and be dropped undeleted.
  MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
  MStaticList<uint32_t>& names = MGlobalsInstance.m_TexturesToRelease;
  const int count = names.GetCount();
  if (count > 0) gl::Api().DeleteTextures(count, names.GetData());
  names.Clear(0, 1);
  return count;
}

void MDrawerOpenGL::ForgetReleasedTextures() {
  MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
  MGlobalsInstance.m_TexturesToRelease.Clear(0, 1);
}

void MDrawerOpenGL::ReleaseGlobals() {
  // Must come first: it queues the names that the next call deletes while a context still exists.
  DropLiveTextures();
  ReleaseCocoaGlobals();
}

void MDrawerOpenGL::DropLiveTextures() {
  MPointerList<MOpenGLTexture>& live = MGlobalsInstance.m_LiveTextures;
  // The last entry is read afresh on each pass because one delete may take several textures off
  // the list; the loop ends only if deleting a texture removes it from there.
  while (live.GetCount() > 0) {
    MOpenGLTexture* texture = live[live.GetCount() - 1];
    MBaseBitmap* source = texture->m_SourceBitmap;
    if (!source) source = texture->m_SourceMask;
    if (source && source->m_Texture) {
      // The attached texture is this one or the parent of this sub-rectangle texture.
      MOpenGLTexture* attached = source->m_Texture;
      // Cleared before the delete so that the source never points at a freed texture.
      source->m_Texture = nullptr;
      delete attached;
    } else {
      delete texture;
    }
  }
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
  gl::Api().GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  // A query that leaves size at 0 keeps the previous limit.
  if (size > 0) MaxTextureSize = size;
  NPOTTexturesSupported = true;
}

void MDrawerOpenGL::StartPainting(MVector2DT<int> size, MVector2DT<double> scale) {
  // Done here because the frame's context is current, which deleting the names requires.
  ReleaseTextures();
  gl::Functions& f = gl::Api();
  m_LogicalWidth = size.x;
  m_LogicalHeight = size.y;
  m_ScaleX = scale.x;
  m_ScaleY = scale.y;
  // The tolerance keeps a scale that differs from 1 only by rounding error on ScissorBox's exact
  // integer path.
  m_Scaled = std::fabs(scale.x - 1) >= 1e-10 || std::fabs(scale.y - 1) >= 1e-10;
  m_PixelWidth = Round(size.x * scale.x);
  m_PixelHeight = Round(size.y * scale.y);
  m_ClipRect = MRectT<int>(0, 0, m_LogicalWidth - 1, m_LogicalHeight - 1);
  m_ClipPending = true;
  UpdateBeforeDrawing();
  f.Viewport(0, 0, m_PixelWidth, m_PixelHeight);
  // Replaces the box just set by UpdateBeforeDrawing: Clear obeys the scissor test, which may
  // still be enabled from the last frame, so the box must span all pixels.
  f.Scissor(0, 0, m_PixelWidth, m_PixelHeight);
  f.ClearColor(0, 0, 0, 1);
  f.Clear(GL_COLOR_BUFFER_BIT);
  f.MatrixMode(GL_PROJECTION);
  f.LoadIdentity();
  f.Ortho(0, m_LogicalWidth, m_LogicalHeight, 0, 0, 1);
  f.MatrixMode(GL_MODELVIEW);
  f.LoadIdentity();
  // Moves integer coordinates to pixel centres: at scale 1 the vertex (3, 5) lands on (3.5, 5.5).
  // Shapes that must cover whole pixels therefore start at -0.5.
  f.Translatef(0.5f, 0.5f, 0);
  f.Disable(GL_DEPTH_TEST);
  f.Disable(GL_STENCIL_TEST);
  f.Enable(GL_SCISSOR_TEST);
  f.Enable(GL_BLEND);
  f.Enable(GL_POINT_SMOOTH);
  f.Enable(GL_LINE_SMOOTH);
  f.Disable(GL_POLYGON_SMOOTH);
  f.Hint(GL_LINE_SMOOTH_HINT, GL_NICEST);
  f.Hint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  f.Enable(GL_TEXTURE_2D);
  f.TexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  f.EnableClientState(GL_VERTEX_ARRAY);
  f.DisableClientState(GL_COLOR_ARRAY);
  m_ClipPending = false;
}

void MDrawerOpenGL::FinishPainting() {
  if (!m_Window) return;
  // As for the cursors: with plug-in keyboard input off a window that shows cursors while
  // inactive counts as active.
  const bool active = m_Window->HasControlFlag(MControlFlag::kActive) ||
                      (!MWindows::EnablePluginKeyboardInput && m_Window->HasControlFlag(MControlFlag::kCursorsWhileInactive));
  // An active window is tinted only while a modal child blocks it.
  if (active && !m_Window->GetModalChild()) return;
  MStyle* style = m_Window->GetStyleForWindow();
  if (!style) return;
  const MColor colour = style->GetInactiveColor(m_Window);
  if (colour.a == 0) return;
  gl::Functions& f = gl::Api();
  f.Enable(GL_SCISSOR_TEST);
  f.Enable(GL_BLEND);
  // The whole pixel area: with a scale of 1 or more it covers the whole view.
  UpdateBeforeDrawing();
  MSetGLOp(MColorOp::AlphaBlend);
  // The quad takes the plain colour; texturing goes back on at the end because the textured draws
  // rely on StartPainting having enabled it.
  f.Disable(GL_TEXTURE_2D);
  f.Color4ub(colour.r, colour.g, colour.b, colour.a);
  f.Begin(GL_QUADS);
  const float right = static_cast<float>(m_PixelWidth) - 0.5f, bottom = static_cast<float>(m_PixelHeight) - 0.5f;
  f.Vertex2f(-0.5f, -0.5f);
  f.Vertex2f(right, -0.5f);
  f.Vertex2f(right, bottom);
  f.Vertex2f(-0.5f, bottom);
  f.End();
  f.Enable(GL_TEXTURE_2D);
}

void MDrawerOpenGL::SetPixel(const MVector2DT<int>& point, MColor colour) {
  MEntryGuard("MDrawerOpenGL::SetPixel", [&] {
    UpdateBeforeDrawing();
    gl::Functions& f = gl::Api();
    f.Color4ub(colour.r, colour.g, colour.b, colour.a);
    f.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    f.Begin(GL_POINTS);
    f.Vertex2i(point.x, point.y);
    f.End();
  });
}

namespace {

// The textured quad of both PaintGLTexture forms: vertices from left..right + 1 (the caller
// shifted them by half a pixel), texture coordinates from the source rectangle.
void DrawTextureQuad(double left, double top, double right, double bottom, const MRectT<int>& src,
                     MOpenGLTexture& texture) {
  gl::Functions& f = gl::Api();
  // Texture coordinates per image pixel; an empty image gives 0 instead of a division by zero.
  // With m_ImageWidth 100 and m_ScaleX 0.78125, a src from 0 to 99 runs from s = 0 to 0.78125.
  const double fx = texture.m_ImageWidth > 0 ? texture.m_ScaleX / texture.m_ImageWidth : 0;
  const double fy = texture.m_ImageHeight > 0 ? texture.m_ScaleY / texture.m_ImageHeight : 0;
  const float s0 = static_cast<float>(src.left * fx), s1 = static_cast<float>((src.right + 1) * fx);
  const float t0 = static_cast<float>(src.top * fy), t1 = static_cast<float>((src.bottom + 1) * fy);
  const float x0 = static_cast<float>(left), x1 = static_cast<float>(right);
  const float y0 = static_cast<float>(top), y1 = static_cast<float>(bottom);
  f.BindTexture(GL_TEXTURE_2D, texture.GetName());
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The GL default minifying filter needs mipmaps; with linear filtering the single level is
  // enough.
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  f.Begin(GL_QUADS);
  f.TexCoord2f(s0, t0);
  f.Vertex2f(x0, y0);
  f.TexCoord2f(s1, t0);
  f.Vertex2f(x1, y0);
  f.TexCoord2f(s1, t1);
  f.Vertex2f(x1, y1);
  f.TexCoord2f(s0, t1);
  f.Vertex2f(x0, y1);
  f.End();
  // With no texture bound, later untextured primitives such as SetPixel's point keep their own
  // colour although GL_TEXTURE_2D stays enabled.
  f.BindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

void MDrawerOpenGL::PaintGLTexture(const MRectT<int>& dst, const MRectT<int>& src, MOpenGLTexture* texture,
                                   MColorOp::Enum op) {
  if (!texture) return;
  MEntryGuard("MDrawerOpenGL::PaintGLTexture", [&] {
    UpdateBeforeDrawing();
    MSetGLOp(op);
    // For dst columns 10 to 12 the quad runs from 9.5 to 12.5, which the half-pixel translation
    // turns into 10 to 13: exactly three pixels at scale 1.
    DrawTextureQuad(dst.left - 0.5, dst.top - 0.5, dst.right + 0.5, dst.bottom + 0.5, src, *texture);
  });
}

void MDrawerOpenGL::PaintGLTexture(const MRectT<double>& dst, const MRectT<int>& src, MOpenGLTexture* texture,
                                   MColorOp::Enum op) {
  if (!texture) return;
  MEntryGuard("MDrawerOpenGL::PaintGLTexture", [&] {
    UpdateBeforeDrawing();
    MSetGLOp(op);
    DrawTextureQuad(dst.left - 0.5, dst.top - 0.5, dst.right + 0.5, dst.bottom + 0.5, src, *texture);
  });
}

void MDrawerOpenGL::SetClipRect(const MRectT<int>& rect) {
  // An unchanged clip costs no GL call, and several changes between two draws end in one scissor
  // update.
  if (rect == m_ClipRect) return;
  m_ClipRect = rect;
  m_ClipPending = true;
}

MRectT<int> MDrawerOpenGL::ScissorBox(const MRectT<int>& c) const {
  const int h = m_PixelHeight;
  // GL counts rows from the bottom, hence the flip. The box reaches one pixel past the clip at the
  // right and at the bottom: with h = 100, the clip (10, 20, 29, 39) gives x 10, y 59, width 21,
  // height 21.
  if (!m_Scaled) return MRectT<int>(c.left, h - 2 - c.bottom, c.right - c.left + 2, c.bottom - c.top + 2);
  const int x0 = Round(c.left * m_ScaleX), x1 = Round(c.right * m_ScaleX);
  const int y0 = Round(c.top * m_ScaleY), y1 = Round(c.bottom * m_ScaleY);
  return MRectT<int>(x0, h - 1 - y1, x1 - x0 + 1, y1 - y0 + 1);
}

void MDrawerOpenGL::UpdateBeforeDrawing() {
  if (!m_ClipPending) return;
  m_ClipPending = false;
  const MRectT<int> box = ScissorBox(m_ClipRect);
  // In this rectangle right and bottom hold the width and height, not edges.
  gl::Api().Scissor(box.left, box.top, box.right, box.bottom);
}
