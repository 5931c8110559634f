#pragma once
// The OpenGL entry points the drawers call, as a table of function pointers filled for the
// kind of context in use. With the off-screen library and the GLX library in one binary, a
// plain glClear binds to whichever library the loader met first; each library has its own
// table, filled from that library (OSMesaGetProcAddress, glXGetProcAddressARB), and the
// table in use follows the context made current last.
//
// Tests may replace single entries (keeping the old pointer to forward to) to record what
// the drawer asks of OpenGL while it still draws.
//
// Threads: [main-thread], like the contexts.
#include <GL/gl.h>

namespace gl {

// X(name, return type, parameter list)
#define GLARVEX_GL_FUNCTIONS(X)                                                              \
  X(Viewport, void, (GLint, GLint, GLsizei, GLsizei))                                        \
  X(Scissor, void, (GLint, GLint, GLsizei, GLsizei))                                         \
  X(ClearColor, void, (GLclampf, GLclampf, GLclampf, GLclampf))                              \
  X(Clear, void, (GLbitfield))                                                               \
  X(MatrixMode, void, (GLenum))                                                              \
  X(LoadIdentity, void, ())                                                                  \
  X(Ortho, void, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))               \
  X(Translatef, void, (GLfloat, GLfloat, GLfloat))                                           \
  X(Enable, void, (GLenum))                                                                  \
  X(Disable, void, (GLenum))                                                                 \
  X(Hint, void, (GLenum, GLenum))                                                            \
  X(TexEnvf, void, (GLenum, GLenum, GLfloat))                                                \
  X(EnableClientState, void, (GLenum))                                                       \
  X(DisableClientState, void, (GLenum))                                                      \
  X(BlendFunc, void, (GLenum, GLenum))                                                       \
  X(Color4ub, void, (GLubyte, GLubyte, GLubyte, GLubyte))                                    \
  X(Begin, void, (GLenum))                                                                   \
  X(End, void, ())                                                                           \
  X(Vertex2i, void, (GLint, GLint))                                                          \
  X(Vertex2f, void, (GLfloat, GLfloat))                                                      \
  X(LineWidth, void, (GLfloat))                                                              \
  X(VertexPointer, void, (GLint, GLenum, GLsizei, const void*))                              \
  X(ColorPointer, void, (GLint, GLenum, GLsizei, const void*))                               \
  X(DrawArrays, void, (GLenum, GLint, GLsizei))                                              \
  X(TexCoord2f, void, (GLfloat, GLfloat))                                                    \
  X(BindTexture, void, (GLenum, GLuint))                                                     \
  X(TexParameteri, void, (GLenum, GLenum, GLint))                                            \
  X(GenTextures, void, (GLsizei, GLuint*))                                                   \
  X(DeleteTextures, void, (GLsizei, const GLuint*))                                          \
  X(TexImage2D, void, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
  X(PixelStorei, void, (GLenum, GLint))                                                      \
  X(GetIntegerv, void, (GLenum, GLint*))                                                     \
  X(GetError, GLenum, ())                                                                    \
  X(Finish, void, ())                                                                        \
  X(Flush, void, ())                                                                         \
  X(IsTexture, GLboolean, (GLuint))                                                          \
  X(GetString, const GLubyte*, (GLenum))                                                     \
  X(ReadPixels, void, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))

struct Functions {
#define GLARVEX_GL_MEMBER(name, ret, params) ret(*name) params = nullptr;
  GLARVEX_GL_FUNCTIONS(GLARVEX_GL_MEMBER)
#undef GLARVEX_GL_MEMBER
};

// The libraries whose contexts draw through a table of their own.
enum class Library { kOffscreen, kGlx };

// The table in use: the one of the library whose context was made current last (the
// off-screen one until then), filled the first time it is asked for.
Functions& Api();
// One library's table (filled through its loader the first time it is used).
Functions& Table(Library library);
// Makes library's table the one in use, filling it through loader when it was never filled
// (the loader is not called again: entries replaced since stay). The contexts call this
// when they are made current.
void UseFunctions(Library library, void* (*loader)(const char* name));
// Which library's table is in use.
Library CurrentLibrary();
// Fills the table from the off-screen library (what the off-screen contexts draw with) and
// makes it the one in use.
void LoadOffscreenFunctions();
// Fills the table in use through a loader of names ("glClear"); an entry the loader does
// not know keeps its previous pointer.
void LoadFunctions(void* (*loader)(const char* name));

}  // namespace gl
