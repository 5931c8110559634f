// The OpenGL drawer's bitmap, mask and text operations, drawn by the off-screen library and
// read back; the GL table is wrapped to record the primitives and the calls made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerOpenGL.h"
#include "graphics/MFont.h"
#include "graphics/MOpenGLTexture.h"
#include "io/MFileStream.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFunctions.h"

namespace {

// The GL table as it was before wrapping. The recorders forward through this copy; going through
// gl::Api() would make them call themselves.
gl::Functions g_Plain;
int g_Calls = 0;  // every recorded call of the drawing kind
std::vector<std::pair<float, float>> g_Vertices;
// One entry for each upload, naming the texture that received it, so a repeated name would show a
// texture uploaded twice.
std::vector<GLuint> g_Uploaded;
GLuint g_BoundName = 0;

void CountColour(GLubyte r, GLubyte g, GLubyte b, GLubyte a) {
  ++g_Calls;
  g_Plain.Color4ub(r, g, b, a);
}
void CountBegin(GLenum mode) {
  ++g_Calls;
  g_Plain.Begin(mode);
}
void KeepVertex(GLfloat x, GLfloat y) {
  g_Vertices.emplace_back(x, y);
  g_Plain.Vertex2f(x, y);
}
void KeepBind(GLenum target, GLuint name) {
  ++g_Calls;
  g_BoundName = name;
  g_Plain.BindTexture(target, name);
}
void KeepUpload(GLenum target, GLint level, GLint format, GLsizei w, GLsizei h, GLint border, GLenum f, GLenum type,
                const void* data) {
  // TexImage2D is not told a texture name, so the upload is credited to the name last seen by
  // KeepBind.
  g_Uploaded.push_back(g_BoundName);
  g_Plain.TexImage2D(target, level, format, w, h, border, f, type, data);
}

constexpr uint32_t kBlack = 0xFF000000u;

// Gives a colour's four bytes as the word Pixel returns, with red in the lowest byte: opaque red
// is 0xFF0000FF and opaque blue 0xFFFF0000.
uint32_t Word(MColor c) {
  uint32_t w;
  std::memcpy(&w, &c, 4);
  return w;
}

class GLBlits : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Context = std::make_unique<gl::Context>(160, 120, nullptr);
    ASSERT_TRUE(m_Context->MakeCurrent());
    // The table is saved before any entry is replaced, and the records are emptied because they
    // are globals that outlive a single test.
    g_Plain = gl::Api();
    g_Calls = 0;
    g_Vertices.clear();
    g_Uploaded.clear();
    gl::Functions& f = gl::Api();
    f.Color4ub = CountColour;
    f.Begin = CountBegin;
    f.Vertex2f = KeepVertex;
    f.BindTexture = KeepBind;
    f.TexImage2D = KeepUpload;
    m_Drawer.StartPainting({160, 120}, {1, 1});
  }
  void TearDown() override {
    // Textures are released here because the context still exists; the fixture's members are
    // destroyed only after TearDown.
    MDrawerOpenGL::ReleaseTextures();
    gl::Api() = g_Plain;
  }
  uint32_t Pixel(int x, int y) {
    g_Plain.Finish();
    // The context counts rows from the bottom and the tests from the top, so with 120 rows y = 0
    // reads row 119.
    return m_Context->Pixel(x, m_Context->GetHeight() - 1 - y);
  }
  // The pixels that are not black.
  std::set<std::pair<int, int>> Painted() {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 160; ++x)
        if (Pixel(x, y) != kBlack) out.emplace(x, y);
    return out;
  }
  // Begins a new black frame and forgets the calls and vertices so far. The upload list is kept,
  // and the counters are cleared after StartPainting so that its own calls do not count.
  void Reset() {
    m_Drawer.StartPainting({160, 120}, {1, 1});
    g_Calls = 0;
    g_Vertices.clear();
  }

  std::unique_ptr<gl::Context> m_Context;
  MDrawerOpenGL m_Drawer;
};

TEST_F(GLBlits, BitBltCutsTheDestinationToWhatTheBitmapHolds) {
  MBitmap bitmap;
  bitmap.Create({50, 50});
  bitmap.Fill(MColor(255, 0, 0, 255));
  bitmap.FillRectangleFast(MRectT<int>(20, 30, 20, 30), MColor(0, 0, 255, 255));
  bitmap.FillRectangleFast(MRectT<int>(49, 49, 49, 49), MColor(0, 255, 0, 255));
  // The destination asks for 100 x 100 pixels, but from (20, 30) a 50 x 50 bitmap has only 30 x 20
  // left, so columns 10 to 39 and rows 10 to 29 are drawn. The vertices lie half a pixel outside
  // that range, and the bitmap's last pixel (49, 49) lands on (39, 29).
  m_Drawer.BitBlt({10, 10, 109, 109}, bitmap, {20, 30}, 255, MColorOp::Copy);
  EXPECT_EQ(g_Vertices, (std::vector<std::pair<float, float>>{{9.5f, 9.5f}, {39.5f, 9.5f}, {39.5f, 29.5f},
                                                              {9.5f, 29.5f}}));
  EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
  EXPECT_EQ(Pixel(39, 29), 0xFF00FF00u);
  EXPECT_EQ(Pixel(11, 10), 0xFF0000FFu);
  EXPECT_EQ(Pixel(40, 20), kBlack);
  EXPECT_EQ(Pixel(20, 30), kBlack);
}

TEST_F(GLBlits, OpaqueCopyReadsBackByteForByte) {
  MBitmap bitmap;
  bitmap.Create({37, 23});
  // A fixed seed gives the same colours on each run, and the unsigned product wraps by definition.
  // Alpha stays 255, so the bitmap is opaque throughout.
  uint32_t seed = 12345;
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      seed = seed * 1103515245u + 12345u;
      bitmap.FillRectangleFast(MRectT<int>(x, y, x, y),
                               MColor(uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24), 255));
    }
  m_Drawer.BitBlt({3, 4, 39, 26}, bitmap, {0, 0}, 255, MColorOp::Copy);
  int different = 0;
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x)
      if (Pixel(3 + x, 4 + y) != Word(bitmap.GetColors()[y * 37 + x])) ++different;
  EXPECT_EQ(different, 0);
}

TEST_F(GLBlits, PatternRepeatsAcross) {
  MBitmap bitmap;
  bitmap.Create({10, 10});
  bitmap.Fill(MColor(0, 0, 255, 255));
  bitmap.FillRectangleFast(MRectT<int>(0, 0, 0, 9), MColor(255, 0, 0, 255));
  // The source is 10 wide and the target 100, so the red first column must come back at x = 0, 10,
  // 20 and so on up to 90, with blue between.
  m_Drawer.PatBltFromRect({0, 0, 99, 9}, bitmap, {0, 0, 9, 9}, 255, MColorOp::Copy);
  int wrong = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 100; ++x)
      if (Pixel(x, y) != (x % 10 == 0 ? 0xFF0000FFu : 0xFFFF0000u)) ++wrong;
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Pixel(100, 5), kBlack);
  EXPECT_EQ(Pixel(5, 10), kBlack);
}

TEST_F(GLBlits, NothingLeftToDrawMakesNoPrimitive) {
  MAlphaMask mask({10, 10});
  mask.Fill(255);
  MBitmap bitmap;
  bitmap.Create({10, 10});
  bitmap.Fill(MColor(255, 255, 255, 255));
  m_Drawer.SetClipRect({0, 0, 49, 49});
  // The mask would land at 60 to 69 while the clip ends at 49, so the drawer must return before
  // setting a colour, binding a texture or beginning a primitive.
  m_Drawer.AlphaMask({60, 60, 69, 69}, mask, {0, 0}, MColor(255, 0, 0, 255), MColorOp::AlphaBlend);
  EXPECT_EQ(g_Calls, 0) << "outside the clip";
  // A position beyond the source leaves nothing (no mirrored quad).
  m_Drawer.AlphaMask({0, 0, 9, 9}, mask, {12, 0}, MColor(255, 0, 0, 255), MColorOp::AlphaBlend);
  // Row 11 of a bitmap 10 high leaves -1 rows. Only vertices and pixels are checked for these two
  // calls, not the call count.
  m_Drawer.BitBlt({0, 0, 9, 9}, bitmap, {0, 11}, 255, MColorOp::Copy);
  EXPECT_TRUE(g_Vertices.empty());
  EXPECT_TRUE(Painted().empty());
  // BitBlt makes no clip test: the scissor box clips it.
  m_Drawer.BitBlt({60, 60, 69, 69}, bitmap, {0, 0}, 255, MColorOp::Copy);
  EXPECT_EQ(g_Vertices.size(), 4u);
  EXPECT_TRUE(Painted().empty());
}

TEST_F(GLBlits, ArcIsAFanFromTheCentreToTheBorder) {
  MBitmap bitmap;
  bitmap.Create({20, 20});
  bitmap.Fill(MColor(255, 255, 255, 255));
  const MRectT<int> dst(10, 10, 29, 29), src(0, 0, 19, 19);
  m_Drawer.StretchBltArc(dst, bitmap, src, 0, 2 * M_PI, 255, MColorOp::Copy);
  // Ten vertices make the full turn: the centre, the start, seven corners and edge middles, and
  // the end, which meets the start again. Angle 0 points down and the fan goes by the bottom-left
  // corner first, clockwise on the screen.
  ASSERT_EQ(g_Vertices.size(), 10u);
  using P = std::pair<float, float>;
  EXPECT_EQ(g_Vertices[0], P(19.5f, 19.5f));
  EXPECT_EQ(g_Vertices[1], P(20.0f, 29.5f));  // the middle of the bottom edge
  EXPECT_EQ(g_Vertices[2], P(9.5f, 29.5f));   // bottom-left corner
  EXPECT_EQ(g_Vertices[8], P(29.5f, 29.5f));  // bottom-right corner
  EXPECT_NEAR(g_Vertices[9].first, 20.0f, 1e-4);
  EXPECT_EQ(g_Vertices[9].second, 29.5f);
  EXPECT_EQ(Painted().size(), 400u);

  Reset();
  m_Drawer.StretchBltArc(dst, bitmap, src, 0, M_PI / 2, 255, MColorOp::Copy);
  // A quarter turn needs five: the centre, the start, the bottom-left corner, the middle of the
  // left edge and the end. Only the bottom-left part of the picture is painted.
  ASSERT_EQ(g_Vertices.size(), 5u);
  EXPECT_EQ(g_Vertices[2], P(9.5f, 29.5f));
  EXPECT_EQ(g_Vertices[3], P(9.5f, 19.5f));
  EXPECT_NEAR(g_Vertices[4].first, 9.5f, 1e-4);
  EXPECT_NEAR(g_Vertices[4].second, 20.0f, 1e-4);
  const auto quarter = Painted();
  EXPECT_TRUE(quarter.count({12, 27}));
  EXPECT_FALSE(quarter.count({27, 12}));
  EXPECT_FALSE(quarter.count({27, 27}));

  Reset();
  // A span of 1e-11 counts as empty and must not fall through to a full turn or a sliver.
  m_Drawer.StretchBltArc(dst, bitmap, src, 1.0, 1.0 + 1e-11, 255, MColorOp::Copy);
  EXPECT_TRUE(g_Vertices.empty());
}

TEST_F(GLBlits, RotationByZeroCoversTheStretchedPixels) {
  MBitmap bitmap;
  bitmap.Create({8, 4});
  bitmap.Fill(MColor(200, 100, 50, 255));
  m_Drawer.StretchBlt({10, 20, 41, 29}, bitmap, {0, 0, 7, 3}, 255, MColorOp::Copy);
  const auto stretched = Painted();
  EXPECT_EQ(stretched.size(), 32u * 10u);
  Reset();
  m_Drawer.RotatedBlt({10, 20, 41, 29}, bitmap, {0, 0, 7, 3}, 0.0f, 255, MColorOp::Copy);
  EXPECT_EQ(Painted(), stretched);
  // A quarter turn stands the picture up about the same centre.
  Reset();
  // The picture is 32 x 10 around (25.5, 24.5). Turned, it spans about rows 9 to 40 but only
  // columns 21 to 30, so (25, 10) becomes covered and (12, 24) is left free.
  m_Drawer.RotatedBlt({10, 20, 41, 29}, bitmap, {0, 0, 7, 3}, static_cast<float>(M_PI / 2), 255, MColorOp::Copy);
  const auto turned = Painted();
  EXPECT_TRUE(turned.count({25, 10}));
  EXPECT_FALSE(turned.count({12, 24}));
}

TEST_F(GLBlits, TextDrawsEachGlyphMaskOnceUploaded) {
  MFont::Init();
  {
    MFileStream file(MStringT<60>("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"),
                     MSet<unsigned char>{MFileStream::kRead});
    MFont font;
    font.LoadFile(file, 0, 0, 14, 0);
    ASSERT_TRUE(font.HasProcessor());
    m_Drawer.AlignedTextOutCore(font, {10, 10, 150, 40}, MStringT<60>("HgH"), MSet<char>(),
                                MColor(255, 255, 255, 255), MColorOp::AlphaBlend);
    // Three glyphs give 3 * 4 = 12 vertices, but the second H reuses the first one's texture, so
    // there are two uploads.
    EXPECT_EQ(g_Vertices.size(), 12u) << "one quad per glyph";
    const std::set<GLuint> textures(g_Uploaded.begin(), g_Uploaded.end());
    EXPECT_EQ(textures.size(), 2u) << "H and g";
    EXPECT_EQ(g_Uploaded.size(), 2u);
    int ink = 0, outside = 0;
    for (const auto& p : Painted()) {
      ++ink;
      if (p.first < 10 || p.second < 10 || p.second >= 10 + font.GetLineHeight()) ++outside;
    }
    EXPECT_GT(ink, 40);
    EXPECT_EQ(outside, 0);
    // A second colour uses the same textures.
    m_Drawer.AlignedTextOutCore(font, {10, 10, 150, 40}, MStringT<60>("HgH"), MSet<char>(), MColor(255, 0, 0, 255),
                                MColorOp::AlphaBlend);
    EXPECT_EQ(g_Uploaded.size(), 2u);
  }
  // The inner block ends first, so the font and its file are destroyed before the font system
  // closes.
  MFont::Close();
}

}  // namespace
