// The bitmap, mask and text operations of the OpenGL drawer: each gets its source's texture
// from the cache and draws one textured primitive.
#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "graphics/MBitmap.h"
#include "graphics/MDrawerOpenGL.h"
#include "graphics/MFont.h"
#include "graphics/MOpenGLTexture.h"
#include "graphics/MRenderingDrawer.h"
#include "kernel/MException.h"
#include "platform/gl/GLFunctions.h"

namespace {

// White leaves the texels' own colours unchanged where the texture is modulated by the current
// colour, so alpha alone fades the bitmap. It is GL state and must be set before the primitive is
// drawn.
void SetBitmapColour(unsigned char alpha) { gl::Api().Color4ub(255, 255, 255, alpha); }

// Texture coordinates of a source rectangle: left, right, top, bottom.
struct TexRange {
  double uL, uR, vT, vB;
};

TexRange SourceRange(const MOpenGLTexture& texture, const MRectT<int>& src) {
  // Rectangles include their right and bottom pixels, hence the + 1 below. With m_ImageWidth 100
  // and m_ScaleX 0.5, columns 10 to 19 give 0.05 to 0.10. An image without size gives factor 0
  // instead of a division by zero.
  const double fx = texture.m_ImageWidth > 0 ? texture.m_ScaleX / texture.m_ImageWidth : 0;
  const double fy = texture.m_ImageHeight > 0 ? texture.m_ScaleY / texture.m_ImageHeight : 0;
  return {src.left * fx, (src.right + 1) * fx, src.top * fy, (src.bottom + 1) * fy};
}

// Leaves the texture bound; the caller unbinds it after its primitive.
void BindLinear(const MOpenGLTexture& texture) {
  gl::Functions& f = gl::Api();
  f.BindTexture(GL_TEXTURE_2D, texture.GetName());
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
}

void Point(double u, double v, double x, double y) {
  gl::Functions& f = gl::Api();
  // The coordinate comes first because glVertex takes the texture coordinate current at that
  // moment. Call only between Begin and End.
  f.TexCoord2f(static_cast<float>(u), static_cast<float>(v));
  f.Vertex2f(static_cast<float>(x), static_cast<float>(y));
}

// The points of the arc's border, one per sector boundary (corners and edge middles).
constexpr double vx[8] = {0, 0, 0, 0.5, 1, 1, 1, 0.5};
// Entry k lies at angle (k + 1) * 45 degrees, between sectors k and k + 1. v grows downwards, so
// entry 0 is the bottom left corner and entry 2 the top left one.
constexpr double vy[8] = {1, 0.5, 0, 0, 0, 0.5, 1, 1};
// Half a pixel outwards from the border pixels' centres, so the arc covers those pixels fully.
constexpr float addx[8] = {-0.5f, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.5f, 0};
constexpr float addy[8] = {0.5f, 0, -0.5f, -0.5f, -0.5f, 0, 0.5f, 0.5f};

// A direction on the unit square's border: the larger of |sin| and |cos| becomes 1.
void SquareDirection(double angle, double& s, double& c) {
  s = std::sin(angle);
  c = std::cos(angle);
  const double as = std::fabs(s), ac = std::fabs(c);
  // Near a diagonal both parts become exactly 1 or -1, so the point falls on the corner itself.
  if (std::fabs(as - ac) < 1e-8) {
    s = (s > 0) - (s < 0);
    c = (c > 0) - (c < 0);
  } else if (as >= ac) {
    // Only the smaller part is rescaled, and it is the one EdgePoint reads: c in sectors 1, 2, 5
    // and 6, s in the others. At pi / 3, c becomes 0.5 / 0.866 = 0.577.
    c = c / std::max(as, 1e-10);
  } else {
    s = s / std::max(ac, 1e-10);
  }
}

int Sector(double angle) {
  // The factor is 4 / pi, one sector per 45 degrees: 2.0 radians give 2.546, sector 2. The clamp
  // keeps a full turn in sector 7; angles are not wrapped, so callers pass 0 to 2 pi.
  const int k = static_cast<int>(std::floor(angle * 1.2732395447351628));
  return std::clamp(k, 0, 7);
}

struct ArcFrame {
  TexRange t;
  // W and H run between the centres of the first and last pixels, one less than the pixel counts.
  double du, dv, L, T, W, H;
};

// The start or end point of the fan on the edge of sector k.
void EdgePoint(const ArcFrame& a, int k, double s, double c) {
  switch (k) {
    case 0:
    case 7: {
      // Angle 0 points down: s = 0 gives the middle of the bottom edge, and growing angles move
      // left, clockwise on the screen.
      const double t = 0.5 - s / 2;
      Point(a.t.uL + t * a.du, a.t.vB, a.L + t * a.W + 0.5, a.T + a.H + 0.5);
      break;
    }
    case 1:
    case 2: {
      const double q = 0.5 + c / 2;
      Point(a.t.uL, a.t.vT + q * a.dv, a.L - 0.5, a.T + q * a.H + 0.5);
      break;
    }
    case 3:
    case 4: {
      const double t = 0.5 - s / 2;
      Point(a.t.uL + t * a.du, a.t.vT, a.L + t * a.W - 0.5, a.T - 0.5);
      break;
    }
    // Sectors 5 and 6, the right edge.
    default: {
      const double q = 0.5 + c / 2;
      Point(a.t.uR, a.t.vT + q * a.dv, a.L + a.W + 0.5, a.T + q * a.H - 0.5);
      break;
    }
  }
}

}  // namespace

void MDrawerOpenGL::PatBltFromRect(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                   MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::PatBltFromRect", [&] {
    SetBitmapColour(alpha);
    MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, src, *this, 1);
    // The area has the size of dst and starts at 0, so the pattern keeps its scale, starts at
    // dst's top left corner and repeats beyond src's size.
    PaintGLTexture(dst, MRectT<int>(0, 0, dst.right - dst.left, dst.bottom - dst.top), texture, op);
  });
}

void MDrawerOpenGL::StretchBltH(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::StretchBltH", [&] {
    SetBitmapColour(alpha);
    // Width from src and height from dst: the image stretches across and repeats downwards.
    const MRectT<int> area(0, 0, src.right - src.left, dst.bottom - dst.top);
    MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, src, *this, 1);
    PaintGLTexture(dst, area, texture, op);
  });
}

void MDrawerOpenGL::StretchBltV(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::StretchBltV", [&] {
    SetBitmapColour(alpha);
    // The reverse of StretchBltH: stretched downwards, repeated across.
    const MRectT<int> area(0, 0, dst.right - dst.left, src.bottom - src.top);
    MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, src, *this, 1);
    PaintGLTexture(dst, area, texture, op);
  });
}

void MDrawerOpenGL::BitBlt(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> position, unsigned char alpha,
                           MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::BitBlt", [&] {
    // Trims dst to what the bitmap still has. With width 50, position.x 10 and dst.left 100, right
    // is at most 139, and columns 10 to 49 are drawn unscaled.
    const int right = std::min(dst.right, dst.left + bitmap.GetWidth() - 1 - position.x);
    const int bottom = std::min(dst.bottom, dst.top + bitmap.GetHeight() - 1 - position.y);
    // A position beyond the bitmap leaves nothing (the quad would come out mirrored).
    if (right < dst.left || bottom < dst.top) return;
    MRectT<int> src(position.x, position.y, position.x + right - dst.left, position.y + bottom - dst.top);
    SetBitmapColour(alpha);
    MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, src, *this, 0);
    PaintGLTexture(MRectT<int>(dst.left, dst.top, right, bottom), src, texture, op);
  });
}

void MDrawerOpenGL::AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> position, MColor colour,
                              MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::AlphaMask", [&] {
    // Masks outside the clip rectangle return before their texture is fetched. Edges are
    // inclusive, so an overlap of one pixel still draws.
    const MRectT<int>& clip = m_ClipRect;
    if (std::min(dst.right, clip.right) < std::max(dst.left, clip.left) ||
        std::min(dst.bottom, clip.bottom) < std::max(dst.top, clip.top))
      return;
    const int right = std::min(dst.right, dst.left + mask.GetWidth() - 1 - position.x);
    const int bottom = std::min(dst.bottom, dst.top + mask.GetHeight() - 1 - position.y);
    if (right < dst.left || bottom < dst.top) return;
    const MRectT<int> src(position.x, position.y, position.x + right - dst.left, position.y + bottom - dst.top);
    gl::Api().Color4ub(colour.r, colour.g, colour.b, colour.a);
    // The texture is fetched for the mask as a whole and src picks the part, which lets
    // FillRoundRectangle draw four corners from one mask.
    MOpenGLTexture* texture = MOpenGLTexture::Get(mask, *this);
    PaintGLTexture(MRectT<int>(dst.left, dst.top, right, bottom), src, texture, op);
  });
}

void MDrawerOpenGL::StretchBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                               MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::StretchBlt", [&] {
    SetBitmapColour(alpha);
    MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, src, *this, 0);
    PaintGLTexture(dst, src, texture, op);
  });
}

void MDrawerOpenGL::StretchBltF(MRectT<double> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                                MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::StretchBltF", [&] {
    SetBitmapColour(alpha);
    MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, src, *this, 0);
    PaintGLTexture(dst, src, texture, op);
  });
}

void MDrawerOpenGL::RotatedBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, float angle, unsigned char alpha,
                               MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::RotatedBlt", [&] {
    SetBitmapColour(alpha);
    MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, src, *this, 0);
    if (!texture) return;
    UpdateBeforeDrawing();
    MSetGLOp(op);
    BindLinear(*texture);
    const double s = std::sin(static_cast<double>(angle)), c = std::cos(static_cast<double>(angle));
    const TexRange t = SourceRange(*texture, src);
    const double cx = (dst.left + dst.right) / 2.0, cy = (dst.top + dst.bottom) / 2.0;
    // Half sizes count whole pixels: dst columns 0 to 9 give centre 4.5 and half width 5, so the
    // unrotated quad runs from -0.5 to 9.5.
    const double hw = (dst.right - dst.left + 1) / 2.0, hh = (dst.bottom - dst.top + 1) / 2.0;
    const double dx[4] = {-hw, hw, hw, -hw}, dy[4] = {-hh, -hh, hh, hh};
    const double u[4] = {t.uL, t.uR, t.uR, t.uL}, v[4] = {t.vT, t.vT, t.vB, t.vB};
    gl::Functions& f = gl::Api();
    f.Begin(GL_QUADS);
    // With y growing downwards, a positive angle in radians turns the image counter-clockwise on
    // the screen.
    for (int i = 0; i < 4; ++i) Point(u[i], v[i], cx + dx[i] * c + dy[i] * s, cy - dx[i] * s + dy[i] * c);
    f.End();
    // Unbinds the texture so that later shapes do not sample it.
    f.BindTexture(GL_TEXTURE_2D, 0);
  });
}

void MDrawerOpenGL::StretchBltArc(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, double angle1, double angle2,
                                  unsigned char alpha, MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::StretchBltArc", [&] {
    SetBitmapColour(alpha);
    MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, src, *this, 0);
    if (!texture) return;
    UpdateBeforeDrawing();
    MSetGLOp(op);
    // The order of the angles does not matter: the arc runs from the smaller to the larger and
    // never through 0.
    const double a = std::min(angle1, angle2), b = std::max(angle1, angle2);
    if (std::fabs(a - b) < 1e-10) return;
    double sa, ca, sb, cb;
    SquareDirection(a, sa, ca);
    SquareDirection(b, sb, cb);
    const int ka = Sector(a), kb = Sector(b);
    ArcFrame frame;
    frame.t = SourceRange(*texture, src);
    frame.du = frame.t.uR - frame.t.uL;
    frame.dv = frame.t.vB - frame.t.vT;
    frame.L = dst.left;
    frame.T = dst.top;
    frame.W = dst.right - dst.left;
    frame.H = dst.bottom - dst.top;
    BindLinear(*texture);
    gl::Functions& f = gl::Api();
    f.Begin(GL_TRIANGLE_FAN);
    // The first vertex of a fan is shared by all its triangles, so the centre must come first.
    Point(frame.t.uL + frame.du / 2, frame.t.vT + frame.dv / 2, frame.L + frame.W / 2, frame.T + frame.H / 2);
    EdgePoint(frame, ka, sa, ca);
    // Adds the boundaries between the two end points. Angles 0.5 to 3.0 span sectors 0 to 3 and
    // add entries 0, 1 and 2; an arc within one sector adds none and is a single triangle.
    for (int k = ka; k < kb; ++k) {
      Point(frame.t.uL + vx[k] * frame.du, frame.t.vT + vy[k] * frame.dv, frame.L + vx[k] * frame.W + addx[k],
            frame.T + vy[k] * frame.H + addy[k]);
    }
    EdgePoint(frame, kb, sb, cb);
    f.End();
    f.BindTexture(GL_TEXTURE_2D, 0);
  });
}

void MDrawerOpenGL::AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags,
                                       MColor colour, MColorOp::Enum op) {
  if (!font.HasProcessor()) return;
  MEntryGuard("MDrawerOpenGL::AlignedTextOut", [&] {
    MForEachPlacedGlyph(font, rect, text, flags, [&](MAlphaMask& glyph, const MRectT<int>& placed) {
      // AlphaMask trims each glyph to its placed rectangle and skips those outside the clip
      // rectangle.
      AlphaMask(placed, glyph, MVector2DT<int>(0, 0), colour, op);
    });
  });
}
