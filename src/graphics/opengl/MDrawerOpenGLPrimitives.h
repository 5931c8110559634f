#pragma once
// Small steps that the OpenGL drawer's shape operations share: the current colour, the
// line state, and drawing the drawer's vertex buffers as one GL primitive each.
//
// Threads: [main-thread], with the drawer's context current.
#include <GL/gl.h>

#include <cstdint>

#include "graphics/MDrawerOpenGL.h"
#include "platform/gl/GLFunctions.h"

namespace MDrawerOpenGLPrimitives {

inline void SetColour(MColor colour) { gl::Api().Color4ub(colour.r, colour.g, colour.b, colour.a); }

// Colour, blend function and line width of a line. GL refuses widths below 1 pixel with an
// error that the next texture upload would take for its own: those draw 1 pixel wide.
inline void SetLine(const MLineParams& params) {
  SetColour(params.m_Color);
  MSetGLOp(params.m_Op);
  gl::Api().LineWidth(params.m_Width < 1 ? 1.0f : static_cast<float>(params.m_Width));
}

inline MColor Transparent(MColor colour) {
  colour.a = 0;
  return colour;
}

// count vertices of the buffer as one primitive of the kind; stride in bytes, 0 for packed.
inline void DrawVertices(GLenum kind, const MGLVertex* vertices, int count, int stride = 0) {
  gl::Functions& f = gl::Api();
  f.VertexPointer(2, GL_FLOAT, stride, vertices);
  f.DrawArrays(kind, 0, count);
}

// The same with one colour per vertex (bytes R, G, B, A); the caller turned the colour
// array on.
inline void DrawColouredVertices(GLenum kind, const MGLVertex* vertices, const uint32_t* colours, int count) {
  gl::Api().ColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
  DrawVertices(kind, vertices, count);
}

}  // namespace MDrawerOpenGLPrimitives
