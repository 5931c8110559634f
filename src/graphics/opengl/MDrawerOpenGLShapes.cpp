// The rectangle and round-shape operations of the OpenGL drawer. Small filled corners and
// circles (radius up to 64) are rendered once into masks that the drawer keeps and then
// drawn as textured quads; larger ones are vertex arrays with one vertex per pixel of
// radius on each quarter arc, from sine and cosine tables computed in one vector call.
#include <GL/gl.h>

#include <algorithm>

#include "graphics/MAlphaMaskShapes.h"
#include "graphics/MDrawerOpenGL.h"
#include "graphics/opengl/MDrawerOpenGLPrimitives.h"
#include "kernel/MException.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"
#include "platform/gl/GLFunctions.h"

using namespace MDrawerOpenGLPrimitives;

namespace {

// The largest radius served from the mask caches.
constexpr int kMaskedRadii = 64;

MRectT<int> Ordered(const MRectT<int>& rect) {
  return MRectT<int>(std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                     std::max(rect.top, rect.bottom));
}

// The vertex count of a round shape with perQuarter offsets on each quarter arc plus extra,
// in 64 bits: a radius too large for the scratch buffers fails as they do ("Out of
// memory.") before anything is computed, instead of wrapping round.
int RoundVertices(long long perQuarter, int extra) {
  const long long count = 4 * perQuarter + extra;
  if (count > (1 << 30)) throw MException("", "Out of memory.", 0);
  return static_cast<int>(count);
}

void Vertex(double x, double y) { gl::Api().Vertex2f(static_cast<float>(x), static_cast<float>(y)); }

MGLVertex At(double x, double y) { return MGLVertex{static_cast<float>(x), static_cast<float>(y)}; }

// The vertices of a circle outline of the offsets a (r sin) and b (r cos) of radius r about
// (cx, cy), from the top clockwise on the screen: 4 count + 4 vertices, each stride apart.
void CircleRing(MGLVertex* out, int stride, double cx, double cy, double r, const double* a, const double* b,
                int count) {
  int k = 0;
  auto put = [&](double x, double y) {
    out[k] = At(x, y);
    k += stride;
  };
  put(cx, cy - r);
  for (int i = 0; i < count; ++i) put(cx + a[i], cy - b[i]);
  put(cx + r, cy);
  for (int i = 0; i < count; ++i) put(cx + b[i], cy + a[i]);
  put(cx, cy + r);
  for (int i = 0; i < count; ++i) put(cx - a[i], cy + b[i]);
  put(cx - r, cy);
  for (int i = 0; i < count; ++i) put(cx - b[i], cy - a[i]);
}

}  // namespace

void MDrawerOpenGL::ComputeTempSinCos(double radius, int count, char inset) {
  double* first = m_TempFirst.Need(count);
  double* second = m_TempSecond.Need(count);
  if (count < 1) return;
  for (int i = 0; i < count; ++i) first[i] = i + 1;
  const double step = 1.5707963267948966 / (count + 1);
  const vDSP_Length n = static_cast<vDSP_Length>(count);
  vDSP_vsmulD(first, 1, &step, first, 1, n);
  // Sines into the first table and cosines into the second, or the other way round.
  if (inset)
    vvsincos(second, first, first, &count);
  else
    vvsincos(first, second, first, &count);
  vDSP_vsmulD(first, 1, &radius, first, 1, n);
  vDSP_vsmulD(second, 1, &radius, second, 1, n);
  if (inset) {
    for (int i = 0; i < count; ++i) {
      first[i] = radius - first[i];
      second[i] = radius - second[i];
    }
  }
}

void MDrawerOpenGL::Rectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::Rectangle", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    const MRectT<int> r = Ordered(rect);
    gl::Functions& f = gl::Api();
    f.LineWidth(1);
    f.Begin(GL_LINE_LOOP);
    f.Vertex2i(r.left, r.top);
    f.Vertex2i(r.right, r.top);
    f.Vertex2i(r.right, r.bottom);
    f.Vertex2i(r.left, r.bottom);
    f.End();
  });
}

void MDrawerOpenGL::FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::FillRectangle", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    const MRectT<int> r = Ordered(rect);
    gl::Functions& f = gl::Api();
    f.Begin(GL_QUADS);
    Vertex(r.left - 0.5, r.top - 0.5);
    Vertex(r.right + 0.5, r.top - 0.5);
    Vertex(r.right + 0.5, r.bottom + 0.5);
    Vertex(r.left - 0.5, r.bottom + 0.5);
    f.End();
  });
}

void MDrawerOpenGL::FillRectangleGradient(MRectT<int> rect, MColor first, MColor second,
                                          MOrientation::Enum orientation, MColorOp::Enum op) {
  if (rect.right < rect.left || rect.bottom < rect.top) return;
  MEntryGuard("MDrawerOpenGL::FillRectangleGradient", [&] {
    UpdateBeforeDrawing();
    SetColour(first);
    MSetGLOp(op);
    // Corners clockwise from the top left; smooth shading blends between their colours.
    const bool horizontal = orientation == MOrientation::Horizontal;
    const double left = rect.left - 0.5, right = rect.right + 0.5, top = rect.top - 0.5, bottom = rect.bottom + 0.5;
    const double xs[4] = {left, right, right, left}, ys[4] = {top, top, bottom, bottom};
    const MColor colours[4] = {first, horizontal ? second : first, second, horizontal ? first : second};
    gl::Functions& f = gl::Api();
    f.Begin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
      if (i > 0 && !(colours[i] == colours[i - 1])) SetColour(colours[i]);
      Vertex(xs[i], ys[i]);
    }
    f.End();
  });
}

void MDrawerOpenGL::RoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) {
  if (radius <= 0) {
    Rectangle(rect, colour, op);
    return;
  }
  MEntryGuard("MDrawerOpenGL::RoundRectangle", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    gl::Api().LineWidth(1);
    const int r = radius;
    const int count = RoundVertices(r, 8);
    ComputeTempSinCos(r, r, 1);
    const double* a = m_TempFirst.m_Data;
    const double* b = m_TempSecond.m_Data;
    const double x1 = rect.left, y1 = rect.top, x2 = rect.right, y2 = rect.bottom;
    MGLVertex* v = m_Vertices.Need(count);
    int k = 0;
    v[k++] = At(x1 + r, y1);
    v[k++] = At(x2 - r, y1);
    for (int i = 0; i < r; ++i) v[k++] = At(x2 - b[i], y1 + a[i]);
    v[k++] = At(x2, y1 + r);
    v[k++] = At(x2, y2 - r);
    for (int i = 0; i < r; ++i) v[k++] = At(x2 - a[i], y2 - b[i]);
    v[k++] = At(x2 - r, y2);
    v[k++] = At(x1 + r, y2);
    for (int i = 0; i < r; ++i) v[k++] = At(x1 + b[i], y2 - a[i]);
    v[k++] = At(x1, y2 - r);
    v[k++] = At(x1, y1 + r);
    for (int i = 0; i < r; ++i) v[k++] = At(x1 + a[i], y1 + b[i]);
    DrawVertices(GL_LINE_LOOP, v, k);
  });
}

void MDrawerOpenGL::FillRoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) {
  const MRectT<int> r = Ordered(rect);
  // 64 bits: sides of rectangles near the int limits do not wrap.
  const long long w = static_cast<long long>(r.right) - r.left + 1, h = static_cast<long long>(r.bottom) - r.top + 1;
  const int l = static_cast<int>(std::min<long long>((std::min(w, h) - 1) / 2, radius));
  if (l < 1) {
    FillRectangle(r, colour, op);
    return;
  }
  if (l <= kMaskedRadii) {
    MAlphaMask* mask = nullptr;
    const bool ready = MEntryGuard("MDrawerOpenGL::FillRoundRectangle", [&] {
      mask = &m_CornerMasks.m_Elements[l - 1];
      if (mask->GetWidth() == 0 || mask->GetHeight() == 0) {
        // A whole round rectangle whose four quadrants are the corners; its own limit makes
        // the corner radius inside it l - 1.
        mask->Create({2 * l, 2 * l});
        mask->Fill(0);
        mask->FillRoundRectangle(MRectT<int>(0, 0, 2 * l - 1, 2 * l - 1), l, MAlphaOp::Set{255});
      }
    });
    if (!ready) return;
    AlphaMask(MRectT<int>(r.left, r.top, r.left + l - 1, r.top + l - 1), *mask, {0, 0}, colour, op);
    AlphaMask(MRectT<int>(r.left, r.bottom - l + 1, r.left + l - 1, r.bottom), *mask, {0, l}, colour, op);
    AlphaMask(MRectT<int>(r.right - l + 1, r.top, r.right, r.top + l - 1), *mask, {l, 0}, colour, op);
    AlphaMask(MRectT<int>(r.right - l + 1, r.bottom - l + 1, r.right, r.bottom), *mask, {l, l}, colour, op);
    FillRectangle(MRectT<int>(r.left + l, r.top, r.right - l, r.top + l - 1), colour, op);
    FillRectangle(MRectT<int>(r.left + l, r.bottom - l + 1, r.right - l, r.bottom), colour, op);
    FillRectangle(MRectT<int>(r.left, r.top + l, r.right, r.bottom - l), colour, op);
    return;
  }
  MEntryGuard("MDrawerOpenGL::FillRoundRectangle", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    const int count = RoundVertices(l, 4);
    ComputeTempSinCos(l, l, 1);
    const double* a = m_TempFirst.m_Data;
    const double* b = m_TempSecond.m_Data;
    const double left = r.left - 0.5, right = r.right + 0.5, top = r.top - 0.5, bottom = r.bottom + 0.5;
    // Vertical spans sweeping from the left edge to the right one.
    MGLVertex* v = m_Vertices.Need(count);
    int k = 0;
    v[k++] = At(left, top + l);
    v[k++] = At(left, bottom - l);
    for (int i = 0; i < l; ++i) {
      v[k++] = At(left + a[i], top + b[i]);
      v[k++] = At(left + a[i], bottom - b[i]);
    }
    for (int i = 0; i < l; ++i) {
      v[k++] = At(right - b[i], top + a[i]);
      v[k++] = At(right - b[i], bottom - a[i]);
    }
    v[k++] = At(right, top + l);
    v[k++] = At(right, bottom - l);
    DrawVertices(GL_TRIANGLE_STRIP, v, k);
  });
}

void MDrawerOpenGL::Circle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) {
  if (radius <= 0) {
    SetPixel(centre, colour);
    return;
  }
  MEntryGuard("MDrawerOpenGL::Circle", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    gl::Api().LineWidth(1);
    const int count = RoundVertices(radius, 4);
    ComputeTempSinCos(radius, radius, 0);
    MGLVertex* v = m_Vertices.Need(count);
    CircleRing(v, 1, centre.x, centre.y, radius, m_TempFirst.m_Data, m_TempSecond.m_Data, radius);
    DrawVertices(GL_LINE_LOOP, v, count);
  });
}

void MDrawerOpenGL::FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) {
  if (radius <= 0) {
    SetPixel(centre, colour);
    return;
  }
  const int r = radius;
  if (r <= kMaskedRadii) {
    MAlphaMask* mask = nullptr;
    const bool ready = MEntryGuard("MDrawerOpenGL::FillCircle", [&] {
      mask = &m_CircleMasks.m_Elements[r - 1];
      if (mask->GetWidth() == 0 || mask->GetHeight() == 0) {
        mask->Create({2 * r + 1, 2 * r + 1});
        mask->Fill(0);
        mask->FillCircle(MVector2DT<int>(r, r), r, MAlphaOp::Set{255});
      }
    });
    if (!ready) return;
    AlphaMask(MRectT<int>(centre.x - r, centre.y - r, centre.x + r, centre.y + r), *mask, {0, 0}, colour, op);
    return;
  }
  MEntryGuard("MDrawerOpenGL::FillCircle", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    // A solid disc to r - 0.5 and a rim strip between the rings at r - 0.5 (even
    // vertices, full colour) and r + 0.5 (odd vertices, transparent).
    const double inner = r - 0.5, outer = r + 0.5;
    const int count = RoundVertices(2LL * r, 10), ring = 4 * r + 4;
    ComputeTempSinCos(inner, r, 0);
    MGLVertex* v = m_Vertices.Need(count);
    uint32_t* colours = m_Colors.Need(count);
    CircleRing(v, 2, centre.x, centre.y, inner, m_TempFirst.m_Data, m_TempSecond.m_Data, r);
    const double grow = outer / inner;
    const vDSP_Length n = static_cast<vDSP_Length>(r);
    vDSP_vsmulD(m_TempFirst.m_Data, 1, &grow, m_TempFirst.m_Data, 1, n);
    vDSP_vsmulD(m_TempSecond.m_Data, 1, &grow, m_TempSecond.m_Data, 1, n);
    CircleRing(v + 1, 2, centre.x, centre.y, outer, m_TempFirst.m_Data, m_TempSecond.m_Data, r);
    v[count - 2] = v[0];
    v[count - 1] = v[1];
    const uint32_t solid = colour.GetWord(), clear = Transparent(colour).GetWord();
    for (int i = 0; i < count; i += 2) {
      colours[i] = solid;
      colours[i + 1] = clear;
    }
    DrawVertices(GL_POLYGON, v, ring, 2 * static_cast<int>(sizeof(MGLVertex)));
    gl::Functions& f = gl::Api();
    f.EnableClientState(GL_COLOR_ARRAY);
    DrawColouredVertices(GL_TRIANGLE_STRIP, v, colours, count);
    f.DisableClientState(GL_COLOR_ARRAY);
  });
}
