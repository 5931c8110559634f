/*
 * Keeps the OpenGL textures of bitmaps and alpha masks in step with their sources. The Get
 * functions let CreateDescriptor find or make the source's texture and tell whether its pixels are
 * out of date; Create then uploads them and CreateFinish checks for errors and sets the sampling.
 * Parts of bitmaps that are too large or must repeat get textures of their own, held in a sorted
 * list under the bitmap's texture. The list of live textures and the queue of names to release are
 * shared through MGlobals and used here under its texture lock.
 */
#include "graphics/MOpenGLTexture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawerOpenGL.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "platform/gl/GLFunctions.h"

namespace {

uint32_t GenerateName() {
  GLuint name = 0;
  gl::Api().GenTextures(1, &name);
  return name;
}

void EnterLiveList(MOpenGLTexture* texture) {
  MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
  MGlobalsInstance.m_LiveTextures.Add(texture);
}

// The smallest power of two at least side when side is above 2, else side itself.
int32_t PowerOfTwoSide(int32_t side) {
  // Sides of 0, 1 and 2 come back unchanged; 5 steps through 1, 2 and 4 to 8.
  if (side <= 2) return side;
  int32_t p = 1;
  while (p < side) p *= 2;
  return p;
}

// Compares key rectangles left first, then top, right and bottom.
int CompareKeys(const MRectT<int>& a, const MRectT<int>& b) {
  if (a.left != b.left) return a.left < b.left ? -1 : 1;
  if (a.top != b.top) return a.top < b.top ? -1 : 1;
  if (a.right != b.right) return a.right < b.right ? -1 : 1;
  if (a.bottom != b.bottom) return a.bottom < b.bottom ? -1 : 1;
  return 0;
}

// A picture of width x height elements whose row i is the source row min(i, rows - 1),
// padded to the width with copies of that row's last element.
template <class T>
std::vector<T> PaddedPicture(const T* source, int32_t columns, int32_t rows, int32_t width, int32_t height) {
  // Columns and rows must be at least 1, since the last element is what gets copied. A row a b c
  // padded to width 4 becomes a b c c, so linear filtering at the picture's edge blends with the
  // edge colour itself.
  std::vector<T> picture(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    const T* row = source + static_cast<size_t>(y < rows ? y : rows - 1) * static_cast<size_t>(columns);
    T* out = picture.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) out[x] = row[x < columns ? x : columns - 1];
  }
  return picture;
}

}  // namespace

MOpenGLTexture::MOpenGLTexture() : m_Name(GenerateName()) { EnterLiveList(this); }

// Takes over a name generated elsewhere; the destructor queues it for release like one generated
// here.
MOpenGLTexture::MOpenGLTexture(uint32_t name) : m_Name(name) { EnterLiveList(this); }

MOpenGLTexture::~MOpenGLTexture() {
  {
    MLockerT<1> locker(MGlobalsInstance.m_TextureLock);
    MPointerList<MOpenGLTexture>& live = MGlobalsInstance.m_LiveTextures;
    for (int i = live.GetCount() - 1; i >= 0; --i) {
      if (live[i] == this) {
        live.Delete(i);
        break;
      }
    }
    if (live.GetCount() == 0) live.Clear(0, 1);
    // The name is only queued, not deleted: deleting it is an OpenGL call that needs a current
    // context, which a destructor cannot count on. Name 0 stands for no texture.
    if (m_Name != 0) MGlobalsInstance.m_TexturesToRelease.Add(m_Name);
  }
  // Runs after the locked block, because the destructor of a sub-texture takes the same lock.
  DeleteSubTextures();
}

void MOpenGLTexture::DeleteSubTextures() { m_SubTextures.Clear(0, 1); }

// True means the caller has to upload. False means either that the existing texture is current, or
// that the source is empty and out was not touched, so callers set their pointer to null first.
bool MOpenGLTexture::CreateDescriptor(MBaseBitmap& source, MDrawerOpenGL&, MOpenGLTexture** out) {
  if (source.GetWidth() <= 0 || source.GetHeight() <= 0) return false;
  if (!source.IsModified() && source.m_Texture) {
    *out = source.m_Texture;
    return false;
  }
  source.ClearModified();
  if (!source.m_Texture) source.m_Texture = new MOpenGLTexture();
  MOpenGLTexture* texture = source.m_Texture;
  *out = texture;
  // Key rectangles include their last column and row: a 640 x 480 source gives (0, 0, 639, 479).
  texture->m_KeyRect = MRectT<int>(0, 0, source.GetWidth() - 1, source.GetHeight() - 1);
  // Create sets this bit again, so it stays clear while the new contents have not been through an
  // upload.
  texture->m_Flags = static_cast<uint8_t>(texture->m_Flags & ~1);
  // Sub-textures hold copies of the old pixels. Pointers to them from earlier Get calls end here.
  texture->DeleteSubTextures();
  return true;
}

MOpenGLTexture* MOpenGLTexture::Get(MBitmap& bitmap, MDrawerOpenGL& drawer, char repeat) {
  MOpenGLTexture* texture = nullptr;
  const bool upload = CreateDescriptor(bitmap, drawer, &texture);
  if (!texture) return nullptr;
  // An unmodified bitmap may still have nothing uploaded: the Get for a part prepares the parent
  // texture without filling it.
  if (!upload && texture->IsLoaded()) return texture;
  texture->m_SourceBitmap = &bitmap;
  MEntryGuard("MOpenGLTexture::Get", [&] { texture->Create(bitmap, repeat); });
  return texture;
}

MOpenGLTexture* MOpenGLTexture::Get(MBitmap& bitmap, MRectT<int>& src, MDrawerOpenGL& drawer, char repeat) {
  const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
  if (src == MRectT<int>(0, 0, width - 1, height - 1)) return Get(bitmap, drawer, repeat);
  // One texture can serve every part if it fits the size limit and src then stays as given.
  // Repeating needs a separate texture, because OpenGL wraps at the edges of the whole texture,
  // not of a part.
  if (!repeat && width <= MDrawerOpenGL::MaxTextureSize && height <= MDrawerOpenGL::MaxTextureSize)
    return Get(bitmap, drawer, repeat);
  return MGuardedCall<MOpenGLTexture*>("MOpenGLTexture::Get", nullptr, [&]() -> MOpenGLTexture* {
    MOpenGLTexture* parent = nullptr;
    // The result is not needed, as the parent only carries the list here. If the bitmap was
    // modified, this call has just emptied that list, so whatever the search finds is current.
    CreateDescriptor(bitmap, drawer, &parent);
    if (!parent) return nullptr;
    MList<MOpenGLTexture>& list = parent->m_SubTextures;
    int low = 0, high = list.GetCount() - 1;
    MOpenGLTexture* found = nullptr;
    while (low <= high) {
      const int middle = (low + high) / 2;
      const int order = CompareKeys(list[middle]->m_KeyRect, src);
      if (order == 0) {
        found = list[middle];
        break;
      }
      if (order < 0) low = middle + 1;
      else high = middle - 1;
    }
    if (!found) {
      found = new MOpenGLTexture();
      found->m_SourceBitmap = &bitmap;
      found->m_KeyRect = src;
      // After a failed search low is the place that keeps the list sorted. With left edges 0, 100,
      // 200 and a wanted 150, low moves to 2 and the new entry goes before 200.
      list.Insert(low, found);
      MBitmap part;
      part.Create({src.right - src.left + 1, src.bottom - src.top + 1});
      part.BitBltFast(MRectT<int>(0, 0, src.right - src.left, src.bottom - src.top), bitmap, {src.left, src.top});
      found->Create(part, repeat);
    }
    // Rewrites the caller's rectangle into the sub-texture's own coordinates: (5000, 0, 5099, 49)
    // becomes (0, 0, 99, 49). For repeating textures it stays unchanged.
    if (!repeat) src = MRectT<int>(0, 0, found->m_ImageWidth - 1, found->m_ImageHeight - 1);
    return found;
  });
}

MOpenGLTexture* MOpenGLTexture::Get(MAlphaMask& mask, MDrawerOpenGL& drawer) {
  MOpenGLTexture* texture = nullptr;
  if (!CreateDescriptor(mask, drawer, &texture)) return texture;
  texture->m_SourceMask = &mask;
  MEntryGuard("MOpenGLTexture::Get", [&] { texture->Create(mask); });
  return texture;
}

void MOpenGLTexture::Create(MBitmap& bitmap, char repeat) {
  gl::Functions& f = gl::Api();
  m_Flags = static_cast<uint8_t>(m_Flags | 1);
  f.BindTexture(GL_TEXTURE_2D, m_Name);
  const int32_t width = bitmap.GetWidth(), height = bitmap.GetHeight();
  m_ImageWidth = m_AllocatedWidth = width;
  m_ImageHeight = m_AllocatedHeight = height;
  m_ScaleX = m_ScaleY = 1.0;
  // A palettised bitmap holds indices, not pixels: upload a 32-bit copy of it.
  MBitmap converted;
  MBitmap* source = &bitmap;
  if (bitmap.IsPalletized()) {
    converted.Duplicate(bitmap);
    converted.MakeNonpalletized();
    source = &converted;
  }
  const MColor* pixels = source->GetColors();
  if (!pixels) throw MException("", "Error loading OpenGL texture: no pixels", 0);
  if (MDrawerOpenGL::NPOTTexturesSupported) {
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Reading the error also clears it, so CreateFinish does not report a refused first attempt.
    // After a refusal the shared switch goes off, and later uploads skip this attempt while it
    // stays off.
    if (f.GetError() == GL_NO_ERROR) {
      CreateFinish(repeat);
      return;
    }
  }
  MDrawerOpenGL::NPOTTexturesSupported = false;
  m_AllocatedWidth = PowerOfTwoSide(width);
  m_AllocatedHeight = PowerOfTwoSide(height);
  if (repeat) {
    MBitmap sized;
    // Stretched over the full allocated size, since padding would show up in every repetition. The
    // scales therefore stay 1.
    sized.CreateSized(*source, {m_AllocatedWidth, m_AllocatedHeight}, 1);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_AllocatedWidth, m_AllocatedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 sized.GetColors());
  } else {
    const std::vector<MColor> picture = PaddedPicture(pixels, width, height, m_AllocatedWidth, m_AllocatedHeight);
    f.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_AllocatedWidth, m_AllocatedHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.data());
    // The share of the texture the picture covers: a width of 100 is padded to 128 and gives
    // 0.78125.
    m_ScaleX = static_cast<double>(width) / m_AllocatedWidth;
    m_ScaleY = static_cast<double>(height) / m_AllocatedHeight;
  }
  CreateFinish(repeat);
}

void MOpenGLTexture::Create(MAlphaMask& mask) {
  gl::Functions& f = gl::Api();
  m_Flags = static_cast<uint8_t>(m_Flags | 1);
  f.BindTexture(GL_TEXTURE_2D, m_Name);
  m_ImageWidth = mask.GetWidth();
  m_ImageHeight = mask.GetHeight();
  // Masks go straight to power-of-two sides of at least 4: a mask 1 pixel wide is padded to 4 with
  // a scale of 0.25.
  m_AllocatedWidth = PowerOfTwoSide(m_ImageWidth) < 4 ? 4 : PowerOfTwoSide(m_ImageWidth);
  m_AllocatedHeight = PowerOfTwoSide(m_ImageHeight) < 4 ? 4 : PowerOfTwoSide(m_ImageHeight);
  m_ScaleX = static_cast<double>(m_ImageWidth) / m_AllocatedWidth;
  m_ScaleY = static_cast<double>(m_ImageHeight) / m_AllocatedHeight;
  if (!mask.m_Pixels) throw MException("", "Error loading OpenGL texture: no coverage", 0);
  const std::vector<uint8_t> picture =
      PaddedPicture(mask.m_Pixels, m_ImageWidth, m_ImageHeight, m_AllocatedWidth, m_AllocatedHeight);
  // This setting belongs to the context and stays at 1 afterwards. The RGBA uploads read the same
  // under it, their rows being multiples of four bytes.
  f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  f.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, m_AllocatedWidth, m_AllocatedHeight, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
               picture.data());
  CreateFinish(0);
}

// Expects the texture still bound by Create, as the parameters apply to the bound one, and unbinds
// it at the end.
void MOpenGLTexture::CreateFinish(char repeat) {
  gl::Functions& f = gl::Api();
  const GLenum error = f.GetError();
  if (error != GL_NO_ERROR) {
    const GLubyte* text = gluErrorString(error);
    MStringT<60> message("Error loading OpenGL texture: ");
    message << (text ? reinterpret_cast<const char*>(text) : "unknown error");
    throw MException("", message, 0);
  }
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // The default minifying filter needs mipmaps. Only level 0 is uploaded, so without this line the
  // texture would be incomplete and not sampled.
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Clamping keeps linear filtering from blending in the opposite edge.
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  f.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  f.BindTexture(GL_TEXTURE_2D, 0);
}
