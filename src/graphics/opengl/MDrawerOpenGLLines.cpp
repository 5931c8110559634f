// The line operations of the OpenGL drawer: immediate-mode line strips and segments, and
// polylines drawn as vertex arrays from the drawer's scratch buffers, which live from call
// to call so that a frame of graphs allocates nothing once the buffers have grown.
#include <GL/gl.h>

#include <algorithm>

#include "graphics/MDrawerOpenGL.h"
#include "graphics/opengl/MDrawerOpenGLPrimitives.h"
#include "kernel/MException.h"
#include "platform/gl/GLFunctions.h"

using namespace MDrawerOpenGLPrimitives;

namespace {

// Adds a point to the drawer's open line strip, opening one with the line's width and
// operation when none is open; later points only change the colour.
template <class Vertex>
void AddLineStripPoint(MDrawerOpenGL& drawer, const MLineParams& params, Vertex vertex) {
  if (drawer.m_LineStripCount == 0) {
    drawer.UpdateBeforeDrawing();
    SetLine(params);
    gl::Api().Begin(GL_LINE_STRIP);
  } else {
    SetColour(params.m_Color);
  }
  vertex(gl::Api());
  ++drawer.m_LineStripCount;
}

}  // namespace

void MDrawerOpenGL::LineTo(const MVector2DT<int>& point, const MLineParams& params) {
  MEntryGuard("MDrawerOpenGL::LineTo", [&] {
    AddLineStripPoint(*this, params, [&](gl::Functions& f) { f.Vertex2i(point.x, point.y); });
  });
}

void MDrawerOpenGL::LineToF(const MVector2DT<double>& point, const MLineParams& params) {
  MEntryGuard("MDrawerOpenGL::LineToF", [&] {
    AddLineStripPoint(*this, params, [&](gl::Functions& f) {
      f.Vertex2f(static_cast<float>(point.x), static_cast<float>(point.y));
    });
  });
}

void MDrawerOpenGL::LineFinish() {
  // Ending a primitive that was never begun would leave GL_INVALID_OPERATION pending, and
  // the next texture upload would take it for its own failure.
  if (m_LineStripCount == 0) return;
  m_LineStripCount = 0;
  gl::Api().End();
}

void MDrawerOpenGL::Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams& params) {
  MEntryGuard("MDrawerOpenGL::Line", [&] {
    UpdateBeforeDrawing();
    SetLine(params);
    gl::Functions& f = gl::Api();
    f.Begin(GL_LINES);
    f.Vertex2i(from.x, from.y);
    f.Vertex2i(to.x, to.y);
    f.End();
  });
}

void MDrawerOpenGL::LineF(const MVector2DT<double>& from, const MVector2DT<double>& to, const MLineParams& params) {
  MEntryGuard("MDrawerOpenGL::LineF", [&] {
    UpdateBeforeDrawing();
    SetLine(params);
    gl::Functions& f = gl::Api();
    f.Begin(GL_LINES);
    f.Vertex2f(static_cast<float>(from.x), static_cast<float>(from.y));
    f.Vertex2f(static_cast<float>(to.x), static_cast<float>(to.y));
    f.End();
  });
}

void MDrawerOpenGL::PolyLine(IntPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) {
  const int n = polygon.GetCount();
  if (n < 3) return;
  MEntryGuard("MDrawerOpenGL::PolyLine", [&] {
    UpdateBeforeDrawing();
    SetLine(params);
    gl::Functions& f = gl::Api();
    f.Begin(GL_LINE_STRIP);
    for (int i = 0; i < n; ++i) f.Vertex2i(polygon[i].x + offset.x, polygon[i].y + offset.y);
    f.End();
  });
}

void MDrawerOpenGL::PolyLineF(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) {
  const int n = polygon.GetCount();
  if (n < 3) return;
  MEntryGuard("MDrawerOpenGL::PolyLineF", [&] {
    UpdateBeforeDrawing();
    const double ox = offset.x, oy = offset.y;
    if (params.m_Width <= 1) {
      SetLine(params);
      MGLVertex* v = m_Vertices.Need(n);
      for (int i = 0; i < n; ++i)
        v[i] = MGLVertex{static_cast<float>(polygon[i].x + ox), static_cast<float>(polygon[i].y + oy)};
      DrawVertices(GL_LINE_STRIP, v, n);
      return;
    }
    MSetGLOp(params.m_Op);
    // A solid core of half width s, and fringes that fade out one pixel further: the shift
    // d has length s, q d reaches the fringe's outer edge.
    const double h = params.m_Width / 2.0, s = h - 0.5, q = (h + 0.5) / s;
    MGLVertex* v = m_Vertices.Need(2 * n);
    uint32_t* colours = m_Colors.Need(2 * n);
    MDrawerOpenGLGenerateLineShift(m_Shifts, polygon, s);
    const MVector2DT<double>* d = m_Shifts.GetData();
    const uint32_t solid = params.m_Color.GetWord(), clear = Transparent(params.m_Color).GetWord();
    for (int i = 0; i < n; ++i) {
      colours[2 * i] = clear;
      colours[2 * i + 1] = solid;
    }
    gl::Functions& f = gl::Api();
    f.EnableClientState(GL_COLOR_ARRAY);
    for (const double side : {1.0, -1.0}) {
      for (int i = 0; i < n; ++i) {
        const double x = polygon[i].x + ox, y = polygon[i].y + oy;
        const double dx = side * d[i].x, dy = side * d[i].y;
        v[2 * i] = MGLVertex{static_cast<float>(x + q * dx), static_cast<float>(y + q * dy)};
        v[2 * i + 1] = MGLVertex{static_cast<float>(x + dx), static_cast<float>(y + dy)};
      }
      DrawColouredVertices(GL_TRIANGLE_STRIP, v, colours, 2 * n);
    }
    f.DisableClientState(GL_COLOR_ARRAY);
    for (int i = 0; i < n; ++i) {
      const double x = polygon[i].x + ox, y = polygon[i].y + oy;
      v[2 * i] = MGLVertex{static_cast<float>(x + d[i].x), static_cast<float>(y + d[i].y)};
      v[2 * i + 1] = MGLVertex{static_cast<float>(x - d[i].x), static_cast<float>(y - d[i].y)};
    }
    SetColour(params.m_Color);
    DrawVertices(GL_TRIANGLE_STRIP, v, 2 * n);
  });
}

void MDrawerOpenGL::PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params,
                                            const MVector2DT<int>& offset) {
  const int n = polygon.GetCount();
  if (n < 3) return;
  if (params.m_Width <= 1) {
    PolyLineF(polygon, params, offset);
    return;
  }
  MEntryGuard("MDrawerOpenGL::PaintHorizontalPolyLine", [&] {
    UpdateBeforeDrawing();
    SetColour(params.m_Color);
    MSetGLOp(params.m_Op);
    MGLVertex* band = m_Vertices.Need(2 * n);
    MGLVertex* fringe = m_SecondVertices.Need(2 * n);
    uint32_t* colours = m_Colors.Need(2 * n);
    // The core band: top vertex 2i, bottom vertex 2i + 1.
    const float h = static_cast<float>(params.m_Width * 0.5 - 0.5);
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(polygon[i].x + offset.x), y = static_cast<float>(polygon[i].y + offset.y);
      band[2 * i] = MGLVertex{x, y - h};
      band[2 * i + 1] = MGLVertex{x, y + h};
    }
    // One point per pixel column: each pass spreads every column's span over its
    // neighbour's, alternately to the right (backward) and to the left (forward).
    if (polygon[1].x == polygon[0].x + 1) {
      auto spread = [&](int to, int from) {
        const float top = band[2 * from].y, bottom = band[2 * from + 1].y;
        float& toTop = band[2 * to].y;
        float& toBottom = band[2 * to + 1].y;
        toTop = std::min(toTop, std::min(top, bottom));
        toBottom = std::max(toBottom, std::max(top, bottom));
      };
      for (int k = 2; k <= params.m_Width; ++k) {
        if (k % 2 == 0) {
          for (int i = n - 2; i >= 0; --i) spread(i + 1, i);
        } else {
          for (int i = 0; i <= n - 2; ++i) spread(i, i + 1);
        }
      }
    }
    MDrawerOpenGLGenerateLineShift(m_Shifts, polygon, 1);
    const MVector2DT<double>* d = m_Shifts.GetData();
    const uint32_t solid = params.m_Color.GetWord(), clear = Transparent(params.m_Color).GetWord();
    for (int i = 0; i < n; ++i) {
      colours[2 * i] = solid;
      colours[2 * i + 1] = clear;
    }
    gl::Functions& f = gl::Api();
    f.EnableClientState(GL_COLOR_ARRAY);
    for (int i = 0; i < n; ++i) {
      const MGLVertex top = band[2 * i];
      fringe[2 * i] = top;
      fringe[2 * i + 1] = MGLVertex{static_cast<float>(top.x - d[i].x), static_cast<float>(top.y - d[i].y)};
    }
    DrawColouredVertices(GL_TRIANGLE_STRIP, fringe, colours, 2 * n);
    for (int i = 0; i < n; ++i) {
      const MGLVertex bottom = band[2 * i + 1];
      fringe[2 * i] = bottom;
      fringe[2 * i + 1] = MGLVertex{static_cast<float>(bottom.x + d[i].x), static_cast<float>(bottom.y + d[i].y)};
    }
    DrawColouredVertices(GL_TRIANGLE_STRIP, fringe, colours, 2 * n);
    f.DisableClientState(GL_COLOR_ARRAY);
    SetColour(params.m_Color);
    DrawVertices(GL_TRIANGLE_STRIP, band, 2 * n);
  });
}
