#pragma once
// A fixture for the OpenGL drawer's shape operations: an off-screen context whose GL table
// is wrapped so that every primitive the drawer sends (immediate or from vertex arrays) is
// kept with its vertices, per-vertex colours, line width and blend factors, while the
// off-screen library still draws it for the pixels to be read back.
//
// Set GLARVEX_SHAPES_PNG to a folder to have SavePNG write the frame there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/MBitmap.h"
#include "graphics/MDrawerOpenGL.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFunctions.h"

namespace shapes {

struct Vertex {
  float x, y;
  uint32_t colour;  // 0xAABBGGRR at the vertex
};

struct Primitive {
  GLenum mode;
  bool fromArray;  // glDrawArrays (else glBegin / glEnd)
  bool colourArray;
  float lineWidth;
  std::pair<GLenum, GLenum> blend;
  std::vector<Vertex> vertices;
};

struct Recorder {
  std::vector<Primitive> primitives;
  std::vector<std::string> calls;  // names of the recorded calls, in order
  uint32_t colour = 0xFFFFFFFFu;
  float lineWidth = 1;
  std::pair<GLenum, GLenum> blend{GL_ONE, GL_ZERO};
  bool colourArray = false;
  bool open = false;
  const void* vertexPointer = nullptr;
  int vertexStride = 0;
  const void* colourPointer = nullptr;
};

inline Recorder g_Recorder;
inline gl::Functions g_Plain;

inline void BeginPrimitive(GLenum mode, bool fromArray) {
  g_Recorder.primitives.push_back(
      Primitive{mode, fromArray, g_Recorder.colourArray, g_Recorder.lineWidth, g_Recorder.blend, {}});
}

inline void RecColour(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  g_Recorder.calls.push_back("Color");
  g_Recorder.colour = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
  g_Plain.Color4ub(r, g, b, a);
}
inline void RecBlend(GLenum s, GLenum d) {
  g_Recorder.calls.push_back("BlendFunc");
  g_Recorder.blend = {s, d};
  g_Plain.BlendFunc(s, d);
}
inline void RecLineWidth(GLfloat w) {
  g_Recorder.calls.push_back("LineWidth");
  g_Recorder.lineWidth = w;
  g_Plain.LineWidth(w);
}
inline void RecBegin(GLenum mode) {
  g_Recorder.calls.push_back("Begin");
  g_Recorder.open = true;
  BeginPrimitive(mode, false);
  g_Plain.Begin(mode);
}
inline void RecEnd() {
  g_Recorder.calls.push_back("End");
  g_Recorder.open = false;
  g_Plain.End();
}
inline void RecVertex2i(GLint x, GLint y) {
  if (g_Recorder.open && !g_Recorder.primitives.empty())
    g_Recorder.primitives.back().vertices.push_back({float(x), float(y), g_Recorder.colour});
  g_Plain.Vertex2i(x, y);
}
inline void RecVertex2f(GLfloat x, GLfloat y) {
  if (g_Recorder.open && !g_Recorder.primitives.empty())
    g_Recorder.primitives.back().vertices.push_back({x, y, g_Recorder.colour});
  g_Plain.Vertex2f(x, y);
}
inline void RecEnableClient(GLenum what) {
  if (what == GL_COLOR_ARRAY) g_Recorder.colourArray = true;
  g_Plain.EnableClientState(what);
}
inline void RecDisableClient(GLenum what) {
  if (what == GL_COLOR_ARRAY) g_Recorder.colourArray = false;
  g_Plain.DisableClientState(what);
}
inline void RecVertexPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  g_Recorder.vertexPointer = pointer;
  g_Recorder.vertexStride = stride ? stride : size * 4;
  g_Plain.VertexPointer(size, type, stride, pointer);
}
inline void RecColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  g_Recorder.colourPointer = pointer;
  g_Plain.ColorPointer(size, type, stride, pointer);
}
inline void RecDrawArrays(GLenum mode, GLint first, GLsizei count) {
  g_Recorder.calls.push_back("DrawArrays");
  BeginPrimitive(mode, true);
  Primitive& p = g_Recorder.primitives.back();
  const auto* bytes = static_cast<const unsigned char*>(g_Recorder.vertexPointer);
  for (int i = first; i < first + count; ++i) {
    float xy[2];
    std::memcpy(xy, bytes + static_cast<size_t>(i) * g_Recorder.vertexStride, sizeof xy);
    uint32_t colour = g_Recorder.colour;
    if (g_Recorder.colourArray) std::memcpy(&colour, static_cast<const uint32_t*>(g_Recorder.colourPointer) + i, 4);
    p.vertices.push_back({xy[0], xy[1], colour});
  }
  g_Plain.DrawArrays(mode, first, count);
}

constexpr uint32_t kBlack = 0xFF000000u;

class ShapeTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 200, kHeight = 160;

  void SetUp() override {
    m_Context = std::make_unique<gl::Context>(kWidth, kHeight, nullptr);
    ASSERT_TRUE(m_Context->IsValid());
    ASSERT_TRUE(m_Context->MakeCurrent());
    g_Plain = gl::Api();
    gl::Functions& f = gl::Api();
    f.Color4ub = RecColour;
    f.BlendFunc = RecBlend;
    f.LineWidth = RecLineWidth;
    f.Begin = RecBegin;
    f.End = RecEnd;
    f.Vertex2i = RecVertex2i;
    f.Vertex2f = RecVertex2f;
    f.EnableClientState = RecEnableClient;
    f.DisableClientState = RecDisableClient;
    f.VertexPointer = RecVertexPointer;
    f.ColorPointer = RecColorPointer;
    f.DrawArrays = RecDrawArrays;
    NewFrame();
  }
  void TearDown() override {
    // Every operation leaves the colour array off and no GL error behind.
    EXPECT_FALSE(g_Recorder.colourArray);
    EXPECT_EQ(g_Plain.GetError(), GLenum(GL_NO_ERROR));
    MDrawerOpenGL::ReleaseTextures();
    gl::Api() = g_Plain;
  }
  void NewFrame() {
    m_Drawer.StartPainting({kWidth, kHeight}, {1, 1});
    g_Recorder = Recorder();
  }
  // The pixel at (x, y), row 0 at the top, as 0xAABBGGRR.
  uint32_t Pixel(int x, int y) {
    g_Plain.Finish();
    return m_Context->Pixel(x, kHeight - 1 - y);
  }
  static int Red(uint32_t p) { return int(p & 0xFF); }
  static int Green(uint32_t p) { return int(p >> 8 & 0xFF); }
  static int Blue(uint32_t p) { return int(p >> 16 & 0xFF); }
  // The pixels that are not black.
  std::set<std::pair<int, int>> Painted() {
    g_Plain.Finish();
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (m_Context->Pixel(x, kHeight - 1 - y) != kBlack) out.emplace(x, y);
    return out;
  }
  std::vector<uint32_t> Frame() {
    g_Plain.Finish();
    std::vector<uint32_t> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(m_Context->Pixel(x, kHeight - 1 - y));
    return out;
  }
  // Writes the frame as name.png into the folder GLARVEX_SHAPES_PNG names, if set.
  void SavePNG(const char* name) {
    const char* folder = std::getenv("GLARVEX_SHAPES_PNG");
    if (!folder) return;
    MBitmap bitmap;
    bitmap.Create({kWidth, kHeight});
    const std::vector<uint32_t> frame = Frame();
    for (int i = 0; i < kWidth * kHeight; ++i) bitmap.GetColors()[i] = MColor::FromWord(frame[size_t(i)]);
    bitmap.SavePNG(MStringT<60>((std::string(folder) + "/" + name + ".png").c_str()));
  }

  std::unique_ptr<gl::Context> m_Context;
  MDrawerOpenGL m_Drawer;
};

}  // namespace shapes
