// The OpenGL drawer's frame and state, drawn by the off-screen library: blend factors of the
// colour operations, the frame's start, the lazy scissor box and the textured quad. The GL
// table is wrapped to record what the drawer asks while the frame is still drawn and read
// back.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "graphics/MDrawerOpenGL.h"
#include "graphics/MOpenGLTexture.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "styles/MPlainStyle.h"
#include "gui/core/MWindows.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFunctions.h"

// The leak checker's runtime looks this function up by its exact C name, and the returned line
// makes it ignore leaks whose call stack passes through that library.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

// Everything the wrapped calls report, kept in one struct so that a single assignment in SetUp
// empties it all.
struct Recorded {
  std::vector<std::pair<GLenum, GLenum>> blends;
  // The rectangle type only serves as four numbers here: the last two are a width and a height,
  // not the right and bottom edges it holds elsewhere.
  std::vector<MRectT<int>> scissors;  // x, y, width, height
  std::vector<std::pair<float, float>> vertices, texCoords;
};

Recorded g_Recorded;
gl::Functions g_Original;

// Like the recorders after it, this notes the arguments and passes them on through the saved
// table, so the drawing still takes place and can be read back.
void RecordBlend(GLenum s, GLenum d) {
  g_Recorded.blends.emplace_back(s, d);
  g_Original.BlendFunc(s, d);
}
void RecordScissor(GLint x, GLint y, GLsizei w, GLsizei h) {
  g_Recorded.scissors.emplace_back(x, y, w, h);
  g_Original.Scissor(x, y, w, h);
}
void RecordVertex(GLfloat x, GLfloat y) {
  g_Recorded.vertices.emplace_back(x, y);
  g_Original.Vertex2f(x, y);
}
void RecordTexCoord(GLfloat s, GLfloat t) {
  g_Recorded.texCoords.emplace_back(s, t);
  g_Original.TexCoord2f(s, t);
}

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// Each test runs on a fresh 300 x 200 context with four table entries wrapped. SetUp starts no
// frame, so a test that draws through the drawer calls StartPainting itself, often with its own
// scale.
class GLDrawer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Context = std::make_unique<gl::Context>(300, 200, nullptr);
    ASSERT_TRUE(m_Context->IsValid());
    ASSERT_TRUE(m_Context->MakeCurrent());
    // Saving has to come before the replacements below, or the recorders would forward to
    // themselves.
    g_Original = gl::Api();
    g_Recorded = Recorded();
    gl::Functions& f = gl::Api();
    f.BlendFunc = RecordBlend;
    f.Scissor = RecordScissor;
    f.Vertex2f = RecordVertex;
    f.TexCoord2f = RecordTexCoord;
  }
  void TearDown() override {
    gl::Api() = g_Original;
    // This still needs the context, which the fixture destroys only after TearDown.
    MDrawerOpenGL::ReleaseTextures();
  }
  // The pixel at (x, y), row 0 at the top, as 0xAABBGGRR.
  uint32_t Pixel(int x, int y) {
    g_Original.Finish();
    return m_Context->Pixel(x, m_Context->GetHeight() - 1 - y);
  }

  std::unique_ptr<gl::Context> m_Context;
  MDrawerOpenGL m_Drawer;
};

TEST_F(GLDrawer, ColourOperationsMapOntoBlendFactors) {
  for (int op = 0; op < MColorOp::Count; ++op) {
    // Alpha blending is the expectation for every operation not listed below, so a newly added one
    // is held to it until it gets a line of its own.
    std::pair<GLenum, GLenum> expected(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (op == MColorOp::Copy) expected = {GL_ONE, GL_ZERO};
    if (op == MColorOp::Modulate) expected = {GL_ZERO, GL_SRC_COLOR};
    if (op == MColorOp::Invert) expected = {GL_ONE_MINUS_DST_COLOR, GL_ZERO};
    if (op == MColorOp::Add) expected = {GL_SRC_ALPHA, GL_ONE};
    if (op == MColorOp::Subtract) expected = {GL_ZERO, GL_ONE_MINUS_SRC_COLOR};
    g_Recorded.blends.clear();
    MSetGLOp(static_cast<MColorOp::Enum>(op));
    // Exactly one call is expected for each operation.
    ASSERT_EQ(g_Recorded.blends.size(), 1u) << op;
    EXPECT_EQ(g_Recorded.blends[0], expected) << MColorOp::Names[op];
  }
}

TEST_F(GLDrawer, FrameStartsOpaqueBlackOverWhateverWasThere) {
  // An orange with alpha 0 differs from opaque black in alpha as well as in colour, so a frame
  // start that left either alone would show.
  g_Original.ClearColor(1, 0.5f, 0, 0);
  g_Original.Clear(GL_COLOR_BUFFER_BIT);
  ASSERT_NE(Pixel(0, 0), kOpaqueBlack);
  m_Drawer.StartPainting({300, 200}, {1, 1});
  EXPECT_EQ(Pixel(0, 0), kOpaqueBlack);
  EXPECT_EQ(Pixel(299, 199), kOpaqueBlack);
  EXPECT_EQ(Pixel(150, 100), kOpaqueBlack);
  EXPECT_EQ(m_Drawer.GetClipRect(), MRectT<int>(0, 0, 299, 199));
}

TEST_F(GLDrawer, ScaleSetsPixelSizeAndScissorBox) {
  // At scale 2 the clip edges 10 and 19 become 20 and 38, so the box is 38 - 20 + 1 = 19 wide, and
  // counted from the bottom it starts at 400 - 1 - 38 = 361. Without scaling the expected box is
  // one pixel larger to the right and below, 11 instead of 10. A scale within 1e-11 of 1 counts as
  // unscaled.
  struct Case {
    double scale;
    bool scaled;
    int pixelWidth, pixelHeight;
    MRectT<int> box;  // of the clip (10, 10, 19, 19)
  } cases[] = {
      {1, false, 300, 200, {10, 179, 11, 11}},
      {1 + 1e-11, false, 300, 200, {10, 179, 11, 11}},
      {2, true, 600, 400, {20, 361, 19, 19}},
      {1.5, true, 450, 300, {15, 271, 14, 14}},  // 28.5 rounds to even
  };
  for (const Case& c : cases) {
    m_Drawer.StartPainting({300, 200}, {c.scale, c.scale});
    EXPECT_EQ(m_Drawer.m_Scaled, c.scaled) << c.scale;
    EXPECT_EQ(m_Drawer.GetWidth(), c.pixelWidth) << c.scale;
    EXPECT_EQ(m_Drawer.GetHeight(), c.pixelHeight) << c.scale;
    // Cleared after StartPainting, so only the box set for this clip is counted. SetClipRect alone
    // may leave the change pending; UpdateBeforeDrawing sends it.
    g_Recorded.scissors.clear();
    m_Drawer.SetClipRect({10, 10, 19, 19});
    m_Drawer.UpdateBeforeDrawing();
    ASSERT_EQ(g_Recorded.scissors.size(), 1u);
    EXPECT_EQ(g_Recorded.scissors[0], c.box) << c.scale;
  }
}

TEST_F(GLDrawer, OneClipChangeMovesTheScissorOnceForManyDraws) {
  m_Drawer.StartPainting({300, 200}, {1, 1});
  g_Recorded.scissors.clear();
  m_Drawer.SetClipRect({10, 10, 19, 19});
  // The points are columns 5, 6 and 7, all left of the clip. The first draw moves the scissor even
  // though nothing becomes visible, and the other two find it up to date.
  for (int i = 0; i < 3; ++i) m_Drawer.SetPixel({5 + i, 15}, MColor(255, 0, 0, 255));
  EXPECT_EQ(g_Recorded.scissors.size(), 1u);
  // Only the point inside the clip box (columns 10 and beyond) is drawn.
  EXPECT_EQ(Pixel(5, 15), kOpaqueBlack);

  // Setting the clip already in force leaves nothing pending. A different clip does, and repeating
  // that one before any draw must not cancel the pending change.
  m_Drawer.SetClipRect({10, 10, 19, 19});
  EXPECT_FALSE(m_Drawer.m_ClipPending);
  m_Drawer.SetClipRect({0, 0, 299, 199});
  EXPECT_TRUE(m_Drawer.m_ClipPending);
  m_Drawer.SetClipRect({0, 0, 299, 199});
  EXPECT_TRUE(m_Drawer.m_ClipPending);
  m_Drawer.SetPixel({5, 15}, MColor(255, 0, 0, 255));
  // The record was not cleared in between, so this is the first box plus exactly one more for the
  // new clip.
  EXPECT_EQ(g_Recorded.scissors.size(), 2u);
  EXPECT_EQ(Pixel(5, 15), 0xFF0000FFu);
}

TEST_F(GLDrawer, SetPixelBlendsByAlphaWhateverTheLastOperation) {
  m_Drawer.StartPainting({300, 200}, {1, 1});
  // Leaves a different blend mode behind, so the test fails if SetPixel relies on the mode it
  // finds.
  MSetGLOp(MColorOp::Add);
  g_Recorded.blends.clear();
  m_Drawer.SetPixel({3, 4}, MColor(255, 255, 255, 128));
  ASSERT_EQ(g_Recorded.blends.size(), 1u);
  EXPECT_EQ(g_Recorded.blends[0], std::make_pair(GLenum(GL_SRC_ALPHA), GLenum(GL_ONE_MINUS_SRC_ALPHA)));
  // Half the white over black (point smoothing may reach the neighbours).
  EXPECT_NEAR(static_cast<int>(Pixel(3, 4) & 0xFF), 128, 2);
  EXPECT_EQ(Pixel(10, 10), kOpaqueBlack);
}

TEST_F(GLDrawer, TexturedQuadSpreadsTheSourceOverTheDestinationPixels) {
  m_Drawer.StartPainting({300, 200}, {1, 1});
  GLuint name = 0;
  // The texture is built through the saved table, which keeps the set-up out of the records.
  g_Original.GenTextures(1, &name);
  std::vector<uint32_t> red(100, 0xFF0000FFu);
  g_Original.BindTexture(GL_TEXTURE_2D, name);
  g_Original.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 10, 10, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
  g_Original.BindTexture(GL_TEXTURE_2D, 0);
  // The wrapper takes over the GL name. It is destroyed when the test body ends, before TearDown
  // releases the textures.
  MOpenGLTexture texture(name);
  // Image and allocated size are equal, so the source 0 to 9 spans the texture coordinates 0 to 1
  // exactly.
  texture.m_ImageWidth = texture.m_AllocatedWidth = 10;
  texture.m_ImageHeight = texture.m_AllocatedHeight = 10;

  // The vertex colour multiplies the texture and PaintGLTexture is given no colour, so white is
  // set first to keep the red unchanged.
  g_Original.Color4ub(255, 255, 255, 255);
  m_Drawer.PaintGLTexture(MRectT<int>(5, 5, 24, 24), MRectT<int>(0, 0, 9, 9), &texture, MColorOp::Copy);
  using P = std::pair<float, float>;
  EXPECT_EQ(g_Recorded.texCoords, (std::vector<P>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  // Destination 5 to 24 is inclusive, so the quad runs from 4.5 to 24.5 and covers 20 x 20 pixels.
  EXPECT_EQ(g_Recorded.vertices, (std::vector<P>{{4.5f, 4.5f}, {24.5f, 4.5f}, {24.5f, 24.5f}, {4.5f, 24.5f}}));
  // Exactly the pixels 5..24 are covered.
  EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);
  EXPECT_EQ(Pixel(24, 24), 0xFF0000FFu);
  EXPECT_EQ(Pixel(4, 10), kOpaqueBlack);
  EXPECT_EQ(Pixel(25, 10), kOpaqueBlack);
  EXPECT_EQ(Pixel(10, 4), kOpaqueBlack);
  EXPECT_EQ(Pixel(10, 25), kOpaqueBlack);

  // A null texture draws nothing.
  g_Recorded.vertices.clear();
  m_Drawer.PaintGLTexture(MRectT<int>(5, 5, 24, 24), MRectT<int>(0, 0, 9, 9), nullptr, MColorOp::Copy);
  EXPECT_TRUE(g_Recorded.vertices.empty());
}

// A plain style whose overlay colour the test can change between cases; white at alpha 128 over
// black reads back as about 128.
struct InactiveStyle : MPlainStyle {
  MColor GetInactiveColor(MControl*) override { return colour; }
  MColor colour = MColor(255, 255, 255, 128);
};

TEST_F(GLDrawer, InactiveOverlayOnlyOverInactiveOrModallyCoveredWindows) {
  MWindows::AddReference();
  {
    InactiveStyle style;
    MControl window(nullptr, MStringT<60>("window"));
    MControl dialog(nullptr, MStringT<60>("dialog"));
    dialog.m_Size = {40, 30};  // a modal window with an area can be seen
    window.SetStyle(&style);
    m_Drawer.m_Window = &window;
    // cursors is the second activity flag, which counts as active while plug-in keyboard
    // input (keys) is off, and not while it is on.
    struct Case {
      bool active, modal;
      uint8_t alpha;
      bool overlay;
      bool cursors = false, keys = true;
    } cases[] = {{true, false, 128, false},        {true, true, 128, true},
                 {false, false, 128, true},        {false, true, 0, false},
                 {false, false, 128, false, true, false}, {false, false, 128, true, true, true},
                 {false, true, 128, true, true, false}};
    // This setting is static and shared by the whole process, so it is saved here and put back
    // after the loop.
    const char keys = MWindows::EnablePluginKeyboardInput;
    for (const Case& c : cases) {
      window.SetControlFlag(MControlFlag::kActive, c.active);
      window.SetControlFlag(MControlFlag::kCursorsWhileInactive, c.cursors);
      MWindows::EnablePluginKeyboardInput = c.keys ? 1 : 0;
      dialog.SetControlFlag(MControlFlag::kRunningModally, true);
      dialog.SetControlFlag(MControlFlag::kVisible, true);
      // The dialog's flags are set in every case, but it covers the window only when listed here.
      // The list is emptied at the end of each pass so the next case starts without it.
      if (c.modal) window.m_OwnedWindows.Add(&dialog);
      style.colour.a = c.alpha;
      m_Drawer.StartPainting({300, 200}, {1, 1});
      // Nothing is drawn between start and finish, so any change from black comes from the
      // overlay.
      m_Drawer.FinishPainting();
      const uint32_t p = Pixel(150, 100);
      if (c.overlay) {
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 2) << c.active << c.modal;
        // A corner equal to the middle shows that the overlay spans the whole frame and not just a
        // part.
        EXPECT_EQ(Pixel(0, 0), p);
        EXPECT_EQ(Pixel(299, 199), p);
      } else {
        EXPECT_EQ(p, kOpaqueBlack) << c.active << c.modal << int(c.alpha) << c.cursors << c.keys;
      }
      window.m_OwnedWindows.Clear();
    }
    MWindows::EnablePluginKeyboardInput = keys;
    // The drawer belongs to the fixture and outlives this block, so it must let go of the window
    // before the window is destroyed.
    m_Drawer.m_Window = nullptr;
    window.SetStyle(static_cast<MStyle*>(nullptr));
  }
  // Dropped only after the block has destroyed both controls and the style, matching the reference
  // taken at the start.
  MWindows::ReleaseReference();
}

}  // namespace
