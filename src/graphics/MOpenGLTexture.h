#pragma once
// An OpenGL texture object made from a bitmap or an alpha mask: created on first use,
// attached to its source and kept there, uploaded again only after the source changed, and
// deleted with its source. Bitmaps too large for one texture (or tiled parts) are drawn
// through sub-rectangle textures hanging below the bitmap's texture, sorted by rectangle.
//
// Every texture enters the live-texture list of MGlobals when created and leaves it when
// destroyed, handing its texture name to the list of names to release, both under the
// texture lock; the destructor calls no OpenGL function (the names are deleted at the start
// of the next frame, MDrawerOpenGL::ReleaseTextures).
//
// Threads: [main-thread] with a context current, except the destructor.
#include <cstdint>

#include "kernel/MList.h"
#include "kernel/MRect.h"

class MAlphaMask;
class MBaseBitmap;
class MBitmap;
class MDrawerOpenGL;

class MOpenGLTexture {
 public:
  // Generates a texture name in the current context; enters the live-texture list.
  MOpenGLTexture();
  // Takes an existing name (0: none); enters the live-texture list.
  explicit MOpenGLTexture(uint32_t name);
  MOpenGLTexture(const MOpenGLTexture&) = delete;
  MOpenGLTexture& operator=(const MOpenGLTexture&) = delete;
  // [any-thread] Leaves the live list; a non-zero name waits in the release list for a
  // context to delete it in; the sub-rectangle textures go the same way.
  virtual ~MOpenGLTexture();

  uint32_t GetName() const { return m_Name; }

  // Finds or prepares the texture attached to source. False with out untouched for an empty
  // source; false with out = the attached texture when the source did not change; true when
  // the caller must upload (the texture is attached, its sub-rectangle textures gone).
  static bool CreateDescriptor(MBaseBitmap& source, MDrawerOpenGL& drawer, MOpenGLTexture** out);
  // The whole bitmap's texture, uploaded when needed; null for an empty bitmap.
  static MOpenGLTexture* Get(MBitmap& bitmap, MDrawerOpenGL& drawer, char repeat);
  // The texture to draw src of the bitmap from: the whole-bitmap texture (src unchanged)
  // when it fits and is not tiled, else a sub-rectangle texture for src (src then becomes
  // its whole image unless repeat). Null for an empty bitmap or after a failure.
  static MOpenGLTexture* Get(MBitmap& bitmap, MRectT<int>& src, MDrawerOpenGL& drawer, char repeat);
  // The mask's alpha texture, uploaded when needed.
  static MOpenGLTexture* Get(MAlphaMask& mask, MDrawerOpenGL& drawer);

  // Uploads a picture into this texture (sizes, scale and loaded flag set). Throws
  // MException "Error loading OpenGL texture: ..." when OpenGL refuses it.
  void Create(MBitmap& bitmap, char repeat);
  void Create(MAlphaMask& mask);
  void CreateFinish(char repeat);

  bool IsLoaded() const { return m_Flags & 1; }

  MBitmap* m_SourceBitmap = nullptr;    // borrowed
  MAlphaMask* m_SourceMask = nullptr;   // borrowed
  uint8_t m_Flags = 0;                  // bit 0: an upload was attempted for the contents
  // The picture held (the source's size, or the sub-rectangle's); the size of the OpenGL
  // texture, equal unless a power of two had to be used; image size over allocated size.
  // The drawer multiplies source coordinates by scale / image size for texture coordinates.
  int32_t m_ImageWidth = 0, m_ImageHeight = 0;
  int32_t m_AllocatedWidth = 0, m_AllocatedHeight = 0;
  double m_ScaleX = 1.0, m_ScaleY = 1.0;
  // The source rectangle held by a sub-rectangle texture; the whole source otherwise.
  MRectT<int> m_KeyRect = MRectT<int>(0, 0, -1, -1);
  // Owned, sorted by key rectangle (left, top, right, bottom).
  MList<MOpenGLTexture> m_SubTextures;

 private:
  void DeleteSubTextures();
  uint32_t m_Name;
};
