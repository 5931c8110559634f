#pragma once
// MBaseBitmap: what every raster image shares: its size, a clip rectangle that limits all
// drawing into it, the modified and standard-units marks, the density, eight tag slots and
// the OpenGL texture made from it.
//
// MBitmap: an image of 32-bit pixels (red, green, blue, alpha bytes in memory, rows from the
// top without padding), or a palettised one: one block of a 256-colour palette (1024
// bytes), the location of the index bytes (8 bytes) and then one index byte per pixel.
// Readers of PNG files and the framework's MIMG form (zlib-compressed pixels) are here too.
//
// Sizes: width x height x 4 (or 1032 + width x height) must fit a signed 32-bit integer;
// a larger size fails with MException "Out of memory." before anything is allocated, as a
// failed allocation does. Image headers reach Create with sides up to 0x40000.
//
// Outside bytes: the readers check what they read and fail with MException; a failed load
// leaves the bitmap empty.
//
// Threads: a bitmap is used by one thread at a time.
#include <cstdint>

#include "graphics/MColor.h"
#include "kernel/MEvent.h"
#include "kernel/MRect.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"

class MStream;
class MOpenGLTexture;
struct MColorizationSettings;

// The 256 palette entries of a palettised bitmap, exactly 1024 bytes.
struct MPalette {
  MColor m_Colors[256];
};

class MBaseBitmap {
 public:
  enum Flags : uint8_t { kModified = 0x01, kStandardUnits = 0x04 };

  // Empty, marked as measured in standard units, density 1.
  MBaseBitmap() = default;
  MBaseBitmap(const MBaseBitmap&) = delete;
  MBaseBitmap& operator=(const MBaseBitmap&) = delete;
  // Deletes the texture; the tag slots delete the objects they own.
  virtual ~MBaseBitmap();

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  MVector2DT<int> GetSize() const { return {m_Width, m_Height}; }
  bool IsEmpty() const { return m_Width < 1 || m_Height < 1; }
  bool IsModified() const { return m_Flags & kModified; }
  void SetModified() { m_Flags = static_cast<uint8_t>(m_Flags | kModified); }
  void ClearModified() { m_Flags = static_cast<uint8_t>(m_Flags & ~kModified); }
  bool HasStandardUnits() const { return m_Flags & kStandardUnits; }

  // Limits r to the clip rectangle in place; true when nothing remains.
  bool ClipRectangle(MRectT<int>& r) const;
  // Clips dst (in this bitmap) of a block copy from source, whose pixel pos lands on dst's
  // top-left corner, against this clip and the source's size, moving pos to match; dst and
  // pos are written back. True when nothing remains.
  bool ClipBlockTransfer(MRectT<int>& dst, const MBaseBitmap& source, MVector2DT<int>& pos) const;
  // The clip rectangle becomes r limited to the image (it is not intersected with the old).
  void SetClipRect(const MRectT<int>& r);
  const MRectT<int>& GetClipRect() const { return m_ClipRect; }

  // Drops the texture (the pixels changed shape).
  void DeleteTexture();

  int32_t m_Width = 0;
  int32_t m_Height = 0;
  MRectT<int> m_ClipRect;  // (0, 0, -1, -1) while empty
  uint8_t m_Flags = kStandardUnits;
  unsigned char m_Density = 1;  // pixels per standard unit: 2 for double-resolution images
  MTagSet<8> m_Tags;
  MOpenGLTexture* m_Texture = nullptr;  // owned; null until the texture cache uploads

 protected:
  // Size 0 x 0 and clip (0, 0, -1, -1); flags, density and tags stay.
  void SetEmptyShape();
  // The clip becomes the whole image.
  void ResetClipRect() { m_ClipRect = MRectT<int>(0, 0, m_Width - 1, m_Height - 1); }
};

class MBitmap : public MBaseBitmap {
 public:
  MBitmap() = default;
  // Throws as Create.
  explicit MBitmap(MVector2DT<int> size) { Create(size); }
  // A copy with its own pixels (palettised stays palettised); marks, density and tags are
  // not copied: a copy starts in standard units with density 1, marked modified.
  MBitmap(const MBitmap& other) { Duplicate(other); }
  // Assigning a bitmap to itself changes nothing.
  MBitmap& operator=(const MBitmap& other);
  ~MBitmap() override;

  // Deletes texture and pixels; the bitmap becomes empty.
  void Clear();
  // 32-bit pixels of size, opaque white. The same size on a 32-bit bitmap keeps pixels and
  // clip and only marks it modified; a side below 1 leaves it empty and unmarked. Throws
  // MException "Out of memory." (the bitmap then empty) for a size too large.
  void Create(const MVector2DT<int>& size);
  // Palettised pixels of size, palette and indices zero (or the palette copied in). The
  // same size on a palettised bitmap only marks it modified. Throws as Create.
  void CreatePalletized(const MVector2DT<int>& size);
  void CreatePalletized(const MVector2DT<int>& size, const MPalette& palette);
  // Makes this (empty) bitmap a copy of other's pixels.
  virtual void Duplicate(const MBitmap& other);
  // Palettised to 32-bit pixels (palette[index] each); nothing for a 32-bit bitmap.
  void MakeNonpalletized();
  // Exchanges red and blue of every pixel (or palette entry); leaves the modified mark.
  void SwapToGetRGBA();

  // Every pixel, or every palette entry (indices stay), becomes colour.
  void Fill(MColor colour);
  // The clipped rectangle's pixels become colour, unblended (32-bit bitmaps).
  void FillRectangleFast(MRectT<int> rect, MColor colour);
  // Copies source pixels from pos into the clipped dst, unblended. Copies nothing when
  // either bitmap is palettised.
  void BitBltFast(MRectT<int> dst, MBitmap& source, MVector2DT<int> pos);
  // Replaces the bitmap by rect limited to the image (empty when nothing remains); a
  // palettised bitmap is converted first. Throws as Create (the bitmap then unchanged).
  void Crop(MRectT<int> rect);

  // Whole-image adjustments: every pixel, or every palette entry (indices stay); the clip
  // plays no part and alpha changes only by SetAlpha. Each marks the bitmap modified, also
  // when its parameters change nothing (FixZeroAlpha excepted).
  // Red, green and blue become 255 - value.
  void Invert();
  void SetAlpha(unsigned char alpha);
  // Gives fully transparent pixels of a 32-bit bitmap the colour of nearby visible ones
  // (alpha stays 0), so filtering draws no dark fringes; unreached ones keep (255, 0, 0).
  // Nothing for a palettised or empty bitmap.
  void FixZeroAlpha();
  // Contrast 1 and brightness 0 are neutral; brightness is a fraction of 255.
  void AdjustContrastBrightness(double contrast, double brightness);
  // Hue, saturation and value shifts as fractions of 255 (all 0 neutral); saturation -1
  // greys the image.
  void AdjustHSV(double hue, double saturation, double value);
  // Saturation becomes trunc(saturation x factor) + add, through 8-bit HSV.
  void ChangeSaturation(int add, float factor);
  // Inverts the value, keeping hue and saturation; black becomes white.
  void InvertBrightness();
  // Recolours by the settings, then their contrast, brightness, saturation and hue
  // adjustments. Settings without effect leave the bitmap untouched and unmarked.
  void Colorize(const MColorizationSettings& settings);

  bool IsPalletized() const { return m_Palettized; }
  MPalette* GetPalette() { return m_Palettized ? reinterpret_cast<MPalette*>(m_Pixels) : nullptr; }
  const MPalette* GetPalette() const { return m_Palettized ? reinterpret_cast<const MPalette*>(m_Pixels) : nullptr; }
  // The index bytes of a palettised bitmap (through the stored location), else null.
  unsigned char* GetIndices() const;
  // The 32-bit pixels, row after row; null for an empty or palettised bitmap.
  MColor* GetColors() const { return m_Palettized ? nullptr : reinterpret_cast<MColor*>(m_Pixels); }

  // Reads a PNG file. Throws the file stream's open error, or "Error loading a PNG file.".
  void LoadPNG(const MStringT<60>& path);
  // Decodes an MIMG held in memory (read in place; the caller keeps it alive for the call).
  void LoadMIMG(const void* data, int size);
  // Decodes an MIMG from the stream's position. Throws "Could not read the required data
  // from stream." (256) for short data, "MIMG file is corrupt." for a bad header, and
  // "Unknown MIMG file type. Please update the software." for a form not read here
  // (the JPEG forms come with the JPEG reader).
  void LoadMIMG(MStream& stream);

  // The pixel at (x, y) as 0xAABBGGRR (the bytes red, green, blue, alpha in memory); a
  // palettised bitmap answers its palette entry.
  uint32_t GetPixel(int x, int y) const;

  bool m_Palettized = false;
  unsigned char* m_Pixels = nullptr;  // owned (new[]); null while empty

 private:
  // Frees texture and pixels and sets the empty shape.
  void FreePixels();
  // The colours a per-colour adjustment walks: the pixels, or the 256 palette entries.
  template <class F>
  void ForEachColor(F f);
};
