// The OpenGL texture cache, uploading into the off-screen library: one upload per change of
// the source, the padded alpha textures of masks, sub-rectangle textures for tiled parts and
// bitmaps wider than the largest texture, and the deferred deletion of the names.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerOpenGL.h"
#include "graphics/MOpenGLTexture.h"
#include "kernel/MGlobals.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFunctions.h"


namespace {

// The texture cache is exercised through MOpenGLTexture::Get while four entries of the GL table
// are swapped for functions that log their arguments and pass them on to the saved table. An
// upload carries no texture name of its own, so it is credited to the name bound last, which makes
// the bind before it part of the record. Tests then compare the logged uploads and deletions with
// the cache's own objects, and often draw the texture to read a pixel back. Names of destroyed
// textures are expected to reach the deletion log at the next StartPainting, not earlier.
struct Upload {
  GLuint name;
  GLint format;
  GLsizei width, height;
};

// This copy has to be taken before the entries are replaced; otherwise the recording functions
// would call themselves.
gl::Functions g_Original;
GLuint g_Bound = 0;
std::vector<Upload> g_Uploads;
std::vector<std::vector<GLuint>> g_Deletions;  // one entry per call
int g_FailUploads = 0;                          // uploads to refuse, as a context without NPOT
// Set by a refused upload and cleared by the next error query, so one refusal is reported once.
bool g_Refused = false;

void RecordBind(GLenum target, GLuint name) {
  g_Bound = name;
  g_Original.BindTexture(target, name);
}
void RecordUpload(GLenum target, GLint level, GLint format, GLsizei w, GLsizei h, GLint border, GLenum f,
                  GLenum type, const void* data) {
  // A refused upload is neither logged nor passed on, so g_Uploads counts just those that reached
  // the library.
  if (g_FailUploads > 0) {
    --g_FailUploads;
    g_Refused = true;
    return;
  }
  g_Uploads.push_back({g_Bound, format, w, h});
  g_Original.TexImage2D(target, level, format, w, h, border, f, type, data);
}
GLenum RecordError() {
  if (g_Refused) {
    g_Refused = false;
    return GL_INVALID_VALUE;
  }
  return g_Original.GetError();
}
void RecordDelete(GLsizei n, const GLuint* names) {
  // The names are copied, since the caller's array need not outlive the call. Keeping one vector
  // per call lets a test tell one call with two names from two calls.
  g_Deletions.emplace_back(names, names + n);
  g_Original.DeleteTextures(n, names);
}

constexpr MColor kRed(255, 0, 0, 255);
constexpr MColor kBlue(0, 0, 255, 255);

class GLTextureCache : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Context = std::make_unique<gl::Context>(200, 100, nullptr);
    ASSERT_TRUE(m_Context->MakeCurrent());
    g_Original = gl::Api();
    g_Uploads.clear();
    g_Deletions.clear();
    g_FailUploads = 0;
    g_Refused = false;
    gl::Functions& f = gl::Api();
    f.BindTexture = RecordBind;
    f.TexImage2D = RecordUpload;
    f.GetError = RecordError;
    f.DeleteTextures = RecordDelete;
    m_Drawer.StartPainting({200, 100}, {1, 1});
    // The first StartPainting can flush names still waiting from an earlier test, so the log is
    // emptied again after it.
    g_Deletions.clear();
  }
  void TearDown() override {
    // The textures are released while the context still exists; the fixture destroys it after
    // TearDown.
    MDrawerOpenGL::ReleaseTextures();
    gl::Api() = g_Original;
    // Both settings are static and are changed by tests in this file, so they must be put back or
    // the next test would run with them.
    MDrawerOpenGL::MaxTextureSize = 2147483647;
    MDrawerOpenGL::NPOTTexturesSupported = true;
  }
  // Draws the whole of a texture at (0, 0) and reads back the pixel (x, y), row 0 on top.
  uint32_t DrawAndRead(MOpenGLTexture* texture, const MRectT<int>& src, int x, int y) {
    // White leaves the texels unchanged when they are combined with the current colour.
    g_Original.Color4ub(255, 255, 255, 255);
    // Rectangles include their last pixel, so a source of 0 to 99 maps to a target of 0 to 99, one
    // texel per pixel.
    m_Drawer.PaintGLTexture(MRectT<int>(0, 0, src.right - src.left, src.bottom - src.top), src, texture,
                            MColorOp::Copy);
    g_Original.Finish();
    return m_Context->Pixel(x, m_Context->GetHeight() - 1 - y);
  }

  // Members are destroyed in reverse order, so the drawer goes before the context it draws into.
  std::unique_ptr<gl::Context> m_Context;
  MDrawerOpenGL m_Drawer;
};

TEST_F(GLTextureCache, BitmapIsUploadedOncePerChangeIntoTheSameName) {
  MBitmap bitmap;
  bitmap.Create({100, 50});
  bitmap.Fill(kRed);
  MOpenGLTexture* first = MOpenGLTexture::Get(bitmap, m_Drawer, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(MOpenGLTexture::Get(bitmap, m_Drawer, 0), first);
  ASSERT_EQ(g_Uploads.size(), 1u);
  EXPECT_EQ(g_Uploads[0].name, first->GetName());
  EXPECT_EQ(g_Uploads[0].width, 100);
  EXPECT_EQ(bitmap.m_Texture, first);
  EXPECT_EQ(DrawAndRead(first, {0, 0, 99, 49}, 50, 25), 0xFF0000FFu);

  bitmap.Fill(kBlue);
  // The cache is told of the change explicitly. The next Get must then upload again into the same
  // object and name, so pointers held from before stay good.
  bitmap.SetModified();
  EXPECT_EQ(MOpenGLTexture::Get(bitmap, m_Drawer, 0), first);
  ASSERT_EQ(g_Uploads.size(), 2u);
  EXPECT_EQ(g_Uploads[1].name, first->GetName());
  EXPECT_EQ(DrawAndRead(first, {0, 0, 99, 49}, 50, 25), 0xFFFF0000u);

  MBitmap empty;
  // A bitmap without pixels yields null and gets no texture object attached.
  EXPECT_EQ(MOpenGLTexture::Get(empty, m_Drawer, 0), nullptr);
  EXPECT_EQ(empty.m_Texture, nullptr);
}

TEST_F(GLTextureCache, MasksBecomePaddedAlphaTextures) {
  struct Case {
    int side, allocated;
    // The side is rounded up to a power of two, with 4 as the smallest here, and the scale is the
    // used share: 3 / 4 = 0.75 and 5 / 8 = 0.625.
    double scale;
  } cases[] = {{1, 4, 0.25}, {3, 4, 0.75}, {4, 4, 1.0}, {5, 8, 0.625}};
  for (const Case& c : cases) {
    g_Uploads.clear();
    MAlphaMask mask({c.side, c.side});
    MOpenGLTexture* texture = MOpenGLTexture::Get(mask, m_Drawer);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(g_Uploads.size(), 1u) << c.side;
    EXPECT_EQ(g_Uploads[0].format, GL_ALPHA);
    EXPECT_EQ(g_Uploads[0].width, c.allocated) << c.side;
    EXPECT_EQ(g_Uploads[0].height, c.allocated) << c.side;
    EXPECT_DOUBLE_EQ(texture->m_ScaleX, c.scale);
    EXPECT_DOUBLE_EQ(texture->m_ScaleY, c.scale);
    EXPECT_EQ(MOpenGLTexture::Get(mask, m_Drawer), texture);
    EXPECT_EQ(g_Uploads.size(), 1u);
  }
  // Coverage draws the colour set before: a full mask paints it, padding never shows.
  MAlphaMask mask({3, 3});
  mask.Fill(255);
  MOpenGLTexture* texture = MOpenGLTexture::Get(mask, m_Drawer);
  // An alpha texture has no colour of its own, so the green must come from the current colour.
  g_Original.Color4ub(0, 255, 0, 255);
  m_Drawer.PaintGLTexture(MRectT<int>(10, 10, 12, 12), MRectT<int>(0, 0, 2, 2), texture, MColorOp::AlphaBlend);
  g_Original.Finish();
  EXPECT_EQ(m_Context->Pixel(12, 99 - 12), 0xFF00FF00u);
  // Column 13 is where the padding column of the 4 x 4 texture would appear if the scale were
  // ignored.
  EXPECT_EQ(m_Context->Pixel(13, 99 - 12), 0xFF000000u);
}

TEST_F(GLTextureCache, TiledPartsGetSubRectangleTexturesFoundAgain) {
  MBitmap bitmap;
  bitmap.Create({20, 20});
  MRectT<int> src(0, 0, 9, 9);
  // The final argument of 1 asks for a tiled texture. The part gets its own object, listed under
  // the texture of the whole bitmap, because repeating has to wrap at the part's edges.
  MOpenGLTexture* part = MOpenGLTexture::Get(bitmap, src, m_Drawer, 1);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->m_ImageWidth, 10);
  EXPECT_EQ(part->m_ImageHeight, 10);
  EXPECT_EQ(src, MRectT<int>(0, 0, 9, 9));
  ASSERT_NE(bitmap.m_Texture, nullptr);
  EXPECT_NE(bitmap.m_Texture, part);
  EXPECT_EQ(bitmap.m_Texture->m_SubTextures.GetCount(), 1);
  // Get takes the rectangle by reference and may rewrite it, so a fresh one is used for the
  // lookup.
  MRectT<int> again(0, 0, 9, 9);
  EXPECT_EQ(MOpenGLTexture::Get(bitmap, again, m_Drawer, 1), part);
  EXPECT_EQ(bitmap.m_Texture->m_SubTextures.GetCount(), 1);

  // A part of a bitmap that fits, not tiled, is drawn from the whole texture.
  MRectT<int> inside(2, 3, 5, 6);
  EXPECT_EQ(MOpenGLTexture::Get(bitmap, inside, m_Drawer, 0), bitmap.m_Texture);
  EXPECT_EQ(inside, MRectT<int>(2, 3, 5, 6));
}

TEST_F(GLTextureCache, WideBitmapsAreDrawnThroughPartsMadeAgainAfterAChange) {
  // With the limit at 64 the 100 pixel wide bitmap no longer fits one texture, so even untiled
  // requests go through parts.
  MDrawerOpenGL::MaxTextureSize = 64;
  MBitmap bitmap;
  bitmap.Create({100, 20});
  bitmap.Fill(kRed);
  bitmap.FillRectangleFast(MRectT<int>(50, 0, 99, 19), kBlue);
  MRectT<int> left(0, 0, 49, 19), right(50, 0, 99, 19);
  MOpenGLTexture* a = MOpenGLTexture::Get(bitmap, left, m_Drawer, 0);
  MOpenGLTexture* b = MOpenGLTexture::Get(bitmap, right, m_Drawer, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // The rectangle now counts from the part's own corner: 50 to 99 in the bitmap has become 0 to
  // 49. Drawing must use this rewritten rectangle.
  EXPECT_EQ(right, MRectT<int>(0, 0, 49, 19));
  ASSERT_EQ(bitmap.m_Texture->m_SubTextures.GetCount(), 2);
  EXPECT_EQ(bitmap.m_Texture->m_SubTextures[0], a);
  EXPECT_EQ(DrawAndRead(b, right, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(DrawAndRead(a, left, 0, 0), 0xFF0000FFu);

  bitmap.SetModified();
  MRectT<int> rightAgain(50, 0, 99, 19);
  ASSERT_NE(MOpenGLTexture::Get(bitmap, rightAgain, m_Drawer, 0), nullptr);
  // The first request after the change drops both old parts and makes the one asked for, so the
  // count is 1 and the pointers a and b must not be used from here on.
  EXPECT_EQ(bitmap.m_Texture->m_SubTextures.GetCount(), 1);
  MRectT<int> leftAgain(0, 0, 49, 19);
  ASSERT_NE(MOpenGLTexture::Get(bitmap, leftAgain, m_Drawer, 0), nullptr);
  EXPECT_EQ(bitmap.m_Texture->m_SubTextures.GetCount(), 2);
  // The two names of the old parts wait for the next frame.
  m_Drawer.StartPainting({200, 100}, {1, 1});
  ASSERT_EQ(g_Deletions.size(), 1u);
  EXPECT_EQ(g_Deletions[0].size(), 2u);
}

TEST_F(GLTextureCache, DestroyedTexturesAreDeletedInOneCallAtTheNextFrame) {
  std::vector<GLuint> names;
  {
    MBitmap bitmap;
    bitmap.Create({20, 20});
    MRectT<int> src(0, 0, 9, 9);
    MOpenGLTexture* part = MOpenGLTexture::Get(bitmap, src, m_Drawer, 1);
    ASSERT_NE(part, nullptr);
    // The names are noted inside the block because the bitmap takes both texture objects with it
    // when it ends.
    names = {bitmap.m_Texture->GetName(), part->GetName()};
  }
  EXPECT_TRUE(g_Deletions.empty());
  m_Drawer.StartPainting({200, 100}, {1, 1});
  ASSERT_EQ(g_Deletions.size(), 1u);
  std::vector<GLuint> deleted = g_Deletions[0];
  // Both lists are sorted so that the test does not depend on the order of deletion.
  std::sort(deleted.begin(), deleted.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(deleted, names);
  m_Drawer.StartPainting({200, 100}, {1, 1});
  // A frame with nothing waiting makes no delete call at all.
  EXPECT_EQ(g_Deletions.size(), 1u);
}

TEST_F(GLTextureCache, ReleasingTheGlobalsDropsEveryTextureAndItsLinks) {
  MBitmap bitmap;
  bitmap.Create({20, 20});
  MAlphaMask mask({3, 3});
  MRectT<int> src(0, 0, 9, 9);
  ASSERT_NE(MOpenGLTexture::Get(bitmap, src, m_Drawer, 1), nullptr);
  ASSERT_NE(MOpenGLTexture::Get(mask, m_Drawer), nullptr);
  new MOpenGLTexture();  // without a source: deleted itself
  // The four are the whole bitmap, its part, the mask and the one without a source.
  ASSERT_EQ(MGlobalsInstance.m_LiveTextures.GetCount(), 4);
  MDrawerOpenGL::ReleaseGlobals();
  EXPECT_EQ(MGlobalsInstance.m_LiveTextures.GetCount(), 0);
  // The links in the sources must be cleared too, or the bitmap and the mask would keep pointers
  // to deleted objects.
  EXPECT_EQ(bitmap.m_Texture, nullptr);
  EXPECT_EQ(mask.m_Texture, nullptr);
  // Without a shared context the names wait for the next frame.
  EXPECT_EQ(MDrawerOpenGL::ReleaseTextures(), 4);
}

TEST_F(GLTextureCache, RefusedUploadFallsBackToPowerOfTwoSizes) {
  MBitmap bitmap;
  bitmap.Create({100, 50});
  bitmap.Fill(kRed);
  // One refusal is enough: the first attempt at 100 x 50 fails, and the retry, the single upload
  // logged, uses 128 x 64.
  g_FailUploads = 1;
  MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, m_Drawer, 0);
  ASSERT_NE(texture, nullptr);
  // The result is remembered for the whole drawer class, which is why the tile below gets a
  // power-of-two size without another refusal.
  EXPECT_FALSE(MDrawerOpenGL::NPOTTexturesSupported);
  ASSERT_EQ(g_Uploads.size(), 1u);
  EXPECT_EQ(g_Uploads[0].width, 128);
  EXPECT_EQ(g_Uploads[0].height, 64);
  EXPECT_DOUBLE_EQ(texture->m_ScaleX, 100.0 / 128);
  EXPECT_DOUBLE_EQ(texture->m_ScaleY, 50.0 / 64);
  // The last pixel of the image is read because a wrong scale would reach into the padding there.
  EXPECT_EQ(DrawAndRead(texture, {0, 0, 99, 49}, 99, 49), 0xFF0000FFu);

  // A tiled texture is resampled to fill the power-of-two size instead.
  MBitmap tile;
  tile.Create({3, 5});
  MOpenGLTexture* tiled = MOpenGLTexture::Get(tile, m_Drawer, 1);
  ASSERT_NE(tiled, nullptr);
  EXPECT_EQ(g_Uploads.back().width, 4);
  EXPECT_EQ(g_Uploads.back().height, 8);
  // Padding would show up in every repeat of a tile, so 3 x 5 is stretched to 4 x 8 and the scale
  // stays 1.
  EXPECT_DOUBLE_EQ(tiled->m_ScaleX, 1.0);
}

TEST_F(GLTextureCache, PalettisedBitmapIsUploadedAsItsColours) {
  MPalette palette{};
  palette.m_Colors[0] = kBlue;
  MBitmap bitmap;
  bitmap.CreatePalletized({30, 30}, palette);
  MOpenGLTexture* texture = MOpenGLTexture::Get(bitmap, m_Drawer, 0);
  ASSERT_NE(texture, nullptr);
  // The colours are looked up for the upload alone; the bitmap itself keeps its palette.
  EXPECT_TRUE(bitmap.IsPalletized());
  EXPECT_EQ(DrawAndRead(texture, {0, 0, 29, 29}, 29, 29), 0xFFFF0000u);
}

}  // namespace
