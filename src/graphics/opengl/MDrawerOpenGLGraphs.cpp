// The triangle, polygon and graph operations of the OpenGL drawer. Graph areas are one
// triangle strip each, from the drawer's vertex and colour buffers, so graphs redrawn at
// the frame rate allocate nothing after their first frame.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "editors/MGraphColors.h"
#include "graphics/MDrawerOpenGL.h"
#include "graphics/opengl/MDrawerOpenGLPrimitives.h"
#include "kernel/MException.h"
#include "platform/gl/GLFunctions.h"

using namespace MDrawerOpenGLPrimitives;

namespace {

// The unit direction from a to b; a zero-length edge keeps its zero difference.
MVector2DT<double> Direction(MVector2DT<int> a, MVector2DT<int> b) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0) return MVector2DT<double>(0, 0);
  return MVector2DT<double>(dx / length, dy / length);
}

}  // namespace

void MDrawerOpenGL::FillTriangle(MVector2DT<int> p1, MVector2DT<int> p2, MVector2DT<int> p3, MColor colour,
                                 MColorOp::Enum op) {
  MEntryGuard("MDrawerOpenGL::FillTriangle", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    // Each corner moves by half the difference of its arriving and leaving edge directions:
    // away from the inside whatever the winding, so the edges pass half a pixel outside
    // the corners' pixel centres.
    const MVector2DT<double> d12 = Direction(p1, p2), d23 = Direction(p2, p3), d31 = Direction(p3, p1);
    gl::Functions& f = gl::Api();
    f.Begin(GL_TRIANGLES);
    auto corner = [&](MVector2DT<int> p, MVector2DT<double> in, MVector2DT<double> out) {
      f.Vertex2f(static_cast<float>(p.x + 0.5 * (in.x - out.x)), static_cast<float>(p.y + 0.5 * (in.y - out.y)));
    };
    corner(p1, d31, d12);
    corner(p2, d12, d23);
    corner(p3, d23, d31);
    f.End();
  });
}

void MDrawerOpenGL::FillPolygon(IntPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset) {
  const int n = polygon.GetCount();
  if (n < 4) return;
  MEntryGuard("MDrawerOpenGL::FillPolygon", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    gl::Functions& f = gl::Api();
    f.Begin(GL_POLYGON);
    for (int i = 0; i < n; ++i) f.Vertex2i(polygon[i].x + offset.x, polygon[i].y + offset.y);
    f.End();
  });
}

void MDrawerOpenGL::FillPolygonF(FloatPolygon& polygon, MColor colour, MColorOp::Enum op,
                                 const MVector2DT<int>& offset) {
  const int n = polygon.GetCount();
  if (n < 4) return;
  MEntryGuard("MDrawerOpenGL::FillPolygonF", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    gl::Functions& f = gl::Api();
    f.Begin(GL_POLYGON);
    for (int i = 0; i < n; ++i)
      f.Vertex2f(static_cast<float>(polygon[i].x + offset.x), static_cast<float>(polygon[i].y + offset.y));
    f.End();
  });
}

void MDrawerOpenGL::PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours,
                                         MColorOp::Enum op, const MVector2DT<int>& offset) {
  const int n = polygon.GetCount();
  if (n < 3) return;
  MEntryGuard("MDrawerOpenGL::PaintHorizontalGraph", [&] {
    UpdateBeforeDrawing();
    MSetGLOp(op);
    SetColour(colours.GetColorBase(0));
    MGLVertex* v = m_Vertices.Need(2 * n);
    uint32_t* c = m_Colors.Need(2 * n);
    const bool constant = colours.IsConstant();
    const float base = static_cast<float>(baseLine + offset.y);
    const float step = 1.0f / static_cast<float>(n);
    // Positions i / n: the last point's colour is asked at (n - 1) / n, never at 1.
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) * step;
      const float x = static_cast<float>(polygon[i].x + offset.x);
      v[2 * i] = MGLVertex{x, static_cast<float>(polygon[i].y + offset.y)};
      v[2 * i + 1] = MGLVertex{x, base};
      const MColor curve = colours.GetColor(t);
      c[2 * i] = curve.GetWord();
      c[2 * i + 1] = constant ? curve.GetWord() : colours.GetColorBase(t).GetWord();
    }
    gl::Functions& f = gl::Api();
    f.EnableClientState(GL_COLOR_ARRAY);
    DrawColouredVertices(GL_TRIANGLE_STRIP, v, c, 2 * n);
    f.DisableClientState(GL_COLOR_ARRAY);
  });
}

void MDrawerOpenGL::PaintHorizontalIntervalGraph(FloatPolygon& upper, FloatPolygon& lower, MColor colour,
                                                 MColorOp::Enum op, const MVector2DT<int>& offset) {
  // A lower curve shorter than the upper one limits the band (it is never read beyond its
  // end).
  const int n = std::min(upper.GetCount(), lower.GetCount());
  if (n < 3) return;
  MEntryGuard("MDrawerOpenGL::PaintHorizontalIntervalGraph", [&] {
    UpdateBeforeDrawing();
    SetColour(colour);
    MSetGLOp(op);
    MGLVertex* v = m_Vertices.Need(2 * n);
    for (int i = 0; i < n; ++i) {
      v[2 * i] = MGLVertex{static_cast<float>(upper[i].x + offset.x), static_cast<float>(upper[i].y + offset.y)};
      v[2 * i + 1] = MGLVertex{static_cast<float>(lower[i].x + offset.x), static_cast<float>(lower[i].y + offset.y)};
    }
    DrawVertices(GL_TRIANGLE_STRIP, v, 2 * n);
  });
}
