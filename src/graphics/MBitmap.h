#pragma once
// MBaseBitmap: what every raster image shares: its size, a clip rectangle that limits all
// drawing into it, the modified and standard-units marks, the density, eight tag slots and
// the OpenGL texture made from it.
//
// MBitmap: an image of 32-bit pixels (red, green, blue, alpha bytes in memory, rows from the
// top without padding), or a palettised one: one block of a 256-colour palette (1024
// bytes), the location of the index bytes (8 bytes) and then one index byte per pixel.
// Image file readers (PNG, JPEG, TGA, MIMG) and the PNG writer are in MBitmapFiles.cpp.
//
// Sizes: width x height x 4 (or 1032 + width x height) must fit a signed 32-bit integer;
// a larger size fails with MException "Out of memory." before anything is allocated, as a
// failed allocation does. Image readers reach Create with sides up to 0x40000 and no more
// than kMaxPicturePixels pixels.
//
// Outside bytes: the readers check what they read and fail with MException; a failed load
// leaves the bitmap empty. Whatever a header claims, a reader refuses, before it takes memory
// for the picture, one of more than MBitmap::kMaxPicturePixels pixels, and its decoder keeps
// at most MBitmap::kMaxDecoderBytes beside the bitmap (see there); a caller may bound one
// read tighter (MBitmap::ReadLimit). Below the limit the PNG, JPEG, TGA and MIMG readers
// take the picture's block unfilled and write it as the data arrives, so a file that ends
// early costs the pages its rows reached, not the size its header claims.
//
// Threads: a bitmap is used by one thread at a time.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "graphics/MBitmapSampling.h"
#include "graphics/MColor.h"
#include "graphics/MGeometry2D.h"
#include "graphics/raster/MPixelRows.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MRect.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"
#include "io/MResourceLibrary.h"

class MAlphaMask;
class MStream;
class MOpenGLTexture;
struct MColorizationSettings;

// The 256 palette entries of a palettised bitmap, exactly 1024 bytes.
struct MPalette {
  MColor m_Colors[256];
};

class MBaseBitmap {
 public:
  // kSmoothScaling: a picture drawn much larger or smaller than it was made, which a drawer
  // may scale with more care; copies keep it.
  enum Flags : uint8_t { kModified = 0x01, kSmoothScaling = 0x02, kStandardUnits = 0x04 };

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
  bool IsSmoothScaling() const { return m_Flags & kSmoothScaling; }
  void SetSmoothScaling() { m_Flags = static_cast<uint8_t>(m_Flags | kSmoothScaling); }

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

  // What a stretching blit draws: destination pixels left..right, top..bottom, sampling the
  // source at (u0 + (x - left) x stepX, v0 + (y - top) x stepY).
  struct StretchRange {
    int left, top, right, bottom;
    float u0, v0, stepX, stepY;
  };
  // Clips a stretch of the source positions (x1, y1)..(x2, y2) (pixel centres, matching
  // dst's corner pixels) onto dst against this clip rectangle and a source of sourceSize:
  // the start moves inward with the clip and off negative source positions, the end stops
  // at the source's last pixel. A side of one pixel has step 0. True when nothing remains
  // (also for an empty dst or x1 > x2 or y1 > y2).
  bool ClipStretch(const MRectT<int>& dst, MVector2DT<int> sourceSize, float x1, float y1, float x2, float y2,
                   StretchRange& range) const;
  // One axis of ClipStretch: destination pixels from..to sampling source positions s1..s2
  // of a source side of sourceSide pixels, clipped to clipFrom..clipTo. first..last are the
  // drawn pixels (last < first when none), start the position of first, step the positions
  // per pixel. A start past the source's last pixel draws nothing.
  struct StretchSpan {
    int first, last;
    float start, step;
  };
  static StretchSpan ClipStretchSpan(int from, int to, int clipFrom, int clipTo, float s1, float s2, int sourceSide);
  // The nearest pixel index of a position of at least 0, halves to even, held to side - 1.
  // Adding and taking away 1.5 x 2^23 rounds a float below 2^22 to a whole number in the
  // default rounding mode, as nearbyint does, without a call.
  static int NearestIndex(float position, int side) {
    const float rounded = position < 4194304.0f ? (position + 12582912.0f) - 12582912.0f : std::nearbyint(position);
    return rounded >= static_cast<float>(side - 1) ? side - 1 : static_cast<int>(rounded);
  }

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
  // The largest picture a reader makes: 2^25 pixels, 128 MiB of 32-bit pixels. The largest
  // the product ships is the morph knob's strip of 101 frames, 342 x 34542 (11.8 million
  // pixels, 47 MB), a third of it; a host keeps running with a few of these.
  static constexpr long long kMaxPicturePixels = 1LL << 25;
  // What a decoder keeps beside the bitmap, at most 128 MiB: libjpeg's pools (holding it
  // to this as its own memory limit), whose largest part is the coefficient buffer of a
  // progressive or multi-scan JPEG, two bytes for every sample of the picture, zeroed before
  // the first scan (six bytes a pixel at 4:4:4, three at 4:2:0). Larger ones are refused
  // before the decoder starts. libpng keeps a few rows and no text chunks, the TGA and MIMG
  // readers a few kilobytes, the banded MIMG reader an alpha plane of a byte a pixel.
  static constexpr long long kMaxDecoderBytes = 1LL << 27;
  // A progressive JPEG of more scans is refused: each scan passes over every block of its
  // components, and encoders write ten or so. A picture of more than one scan is also
  // refused, as its scans start, once their blocks (and the coefficient buffer's, counted
  // once) pass a quarter of a million and 128 for each byte of its file; a picture whose
  // pixels and coefficients take no more than 64 MiB may pass over eight million blocks
  // whatever its bytes (a few tens of milliseconds).
  static constexpr int kMaxJpegScans = 256;

  // A bound for one read tighter than kMaxPicturePixels (the room left in a budget): a
  // picture of more than m_Pixels is refused, before it is allocated, with m_Refusal as the
  // message (MException, code 0), and m_Refused is set.
  struct ReadLimit {
    long long m_Pixels = kMaxPicturePixels;
    MStringT<60> m_Refusal;
    bool m_Refused = false;
  };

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
  // As Create, but new pixels hold whatever their memory held: for a reader or a resampler
  // that writes every pixel next (writing them white first would cost as much again).
  void CreateUnfilled(const MVector2DT<int>& size);
  // Palettised pixels of size, palette and indices zero (or the palette copied in). The
  // same size on a palettised bitmap only marks it modified. Throws as Create.
  void CreatePalletized(const MVector2DT<int>& size);
  void CreatePalletized(const MVector2DT<int>& size, const MPalette& palette);
  // A new palettised block of size (always a fresh one), the palette copied in when given;
  // the indices hold whatever their memory held, for a reader that writes every index next
  // (pages it never reaches cost nothing). Throws as Create.
  void CreatePalletizedUnfilled(const MVector2DT<int>& size, const MPalette* palette);
  // Makes this (empty) bitmap a copy of other's pixels.
  virtual void Duplicate(const MBitmap& other);
  // Palettised to 32-bit pixels (palette[index] each); nothing for a 32-bit bitmap.
  void MakeNonpalletized();
  // Exchanges red and blue of every pixel (or palette entry); leaves the modified mark.
  void SwapToGetRGBA();
  // Takes over other's pixels, size and palettised state (other ends empty), with the clip
  // the whole image, marked modified: a bitmap decoded elsewhere, moved in without a copy.
  void TakePixelsOf(MBitmap& other) { TakePixels(other); }

  // Every pixel, or every palette entry (indices stay), becomes colour.
  void Fill(MColor colour);
  // The clipped rectangle's pixels become colour, unblended (32-bit bitmaps).
  void FillRectangleFast(MRectT<int> rect, MColor colour);
  // Copies source pixels from pos into the clipped dst, unblended. Copies nothing when
  // either bitmap is palettised. Source may be this bitmap with overlapping blocks.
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

  // ---- Image files (each reader replaces the contents; every failure is an MException) ---
  // A picture beyond kMaxPicturePixels fails as the reader's damaged header does; one beyond
  // a given limit fails with the limit's refusal.
  // Any supported format, chosen by the extension (png, mimg, jpg/jpeg), falling back to
  // TGA; when every attempt fails: "Could not load image \"<path>\"." (or the limit's
  // refusal, when a reader refused for it).
  void Load(const MStringT<60>& path, ReadLimit* limit = nullptr);
  // PNG: grey and palette images give a palettised bitmap (grey as a grey-ramp palette,
  // tRNS alphas into the palette), the others 32-bit RGBA. "Error loading a PNG file.".
  // Text, profile and other chunks the picture does not need are skipped unread. Compressed
  // data shorter than the least its rows can come from (deflate makes at most 1032 bytes of
  // one), as in a file cut short or spread over chunks of a byte, fails so before the
  // picture is taken.
  void LoadPNG(const MStringT<60>& path, ReadLimit* limit = nullptr);
  void LoadPNG(MStream& stream, ReadLimit* limit = nullptr);
  // Writes 8-bit RGBA, or a 256-entry palette (tRNS only when an alpha is not 255) at zlib
  // level 9; the bitmap is unchanged. "Empty image cannot be saved to PNG.".
  void SavePNG(const MStringT<60>& path);
  void SavePNG(MStream& stream);
  // JPEG (grey as RGB), opaque. "Error loading JPEG file - <library text>"; a truncated
  // file decodes as far as its data goes. A Huffman-coded first scan that codes the blocks'
  // first coefficients spends a bit at least on each block: one whose data before the
  // next marker cannot hold that is refused as "Premature end of input file" before the
  // decoder starts (arithmetic coding has no such bound: its decoder reads zero bits past
  // the data, and a flat picture of millions of blocks fits in a few hundred bytes).
  void LoadJPG(const MStringT<60>& path, ReadLimit* limit = nullptr);
  void LoadJPG(MStream& stream, ReadLimit* limit = nullptr);
  // TGA (true-colour, grey, colour-mapped; raw or run-length). convert non-zero turns a
  // colour-mapped image into 32-bit pixels, zero keeps it palettised. A picture beyond the
  // limit, or a true-colour or grey one of a depth other than 8, 16, 24 or 32 bits: "Invalid
  // file contents. Invalid TGA header." (code 256), before the picture is taken.
  void LoadTGA(const MStringT<60>& path, char convert, ReadLimit* limit = nullptr);
  void LoadTGA(MStream& stream, char convert, ReadLimit* limit = nullptr);
  void LoadTGA(MResourceLibrary::Item& item, char convert, ReadLimit* limit = nullptr);
  // MIMG: a 36-byte header, then zlib pixels (type 0), a JPEG (type 1) or a JPEG and a zlib
  // alpha plane whose later frames may differ from the first (type 2). Throws "Could not
  // read the required data from stream." (256) for short data, "MIMG file is corrupt." for
  // a bad header (one claiming more than kMaxPicturePixels included), "Unknown MIMG file
  // type. Please update the software." for other types; the bitmap is then empty. The JPEG
  // of types 1 and 2 fails as LoadJPG does, and with "MIMG file is corrupt." when its size
  // is not the header's; type 2's alpha plane is weighed before the JPEG is decoded: a
  // plane whose bytes (those left in the stream at most) could not inflate to width x height
  // is "MIMG file is corrupt." too. The memory form reads in place (the caller keeps
  // the block alive for the call).
  void LoadMIMG(const MStringT<60>& path, ReadLimit* limit = nullptr);
  void LoadMIMG(const void* data, int size);
  void LoadMIMG(MStream& stream, ReadLimit* limit = nullptr);
  // [any-thread] The memory form on up to `threads` threads (this one and as many decoding
  // threads as have places free, see MDecodingThreads), the same pixels and the same errors:
  // a baseline colour JPEG of a million pixels or more is decoded in bands of rows, each by a
  // decoder of its own that skips the rows above its band, with the alpha plane inflated
  // beside them. Anything else, or any failure on the way (memory refused included, then
  // reported by the plain reader), is read as by LoadMIMG(data, size), once every band
  // thread has ended.
  void LoadMIMG(const void* data, int size, int threads, ReadLimit* limit = nullptr);
  // Reads and checks only the header and sets width and height without pixels (any type);
  // a failure leaves the bitmap unchanged.
  void LoadMIMGSize(const MStringT<60>& path);
  void LoadMIMGSize(MStream& stream);

  // ---- Resampling and rotation --------------------------------------------------------
  // Positions are in source pixel coordinates (pixel (x, y) is centred at (x, y)), single
  // precision; interpolation modes are 0 nearest pixel, 1 bilinear (GetItemf), 2 cubic
  // (GetItemfCubic). The samplers and blits need 32-bit pixels (a palettised or empty
  // source draws nothing); RotateRight, CreateHalfSized and same-size copies also take
  // palettised bitmaps. The blits leave the modified mark to their callers. With a light
  // mode's functor (MPixelRows::HasRowForm) the blits combine whole rows of samples through
  // the row kernels of graphics/raster/MPixelRows.h, pixel for pixel what ProcessPixel gives.

  // The bilinear colour at a position inside the image, 8-bit weights (rounded to even),
  // alpha interpolated too; at integer positions the pixel itself.
  MColor GetItemf(float x, float y) const;
  // The Catmull-Rom colour over the 4 x 4 pixels around a position (edges repeated), each
  // channel clamped to 0..255 and truncated, rows first.
  MColor GetItemfCubic(float x, float y) const;
  // Fills dst from the source positions (x1, y1)..(x2, y2) (corner pixel centres onto dst's
  // corner pixels), each sample combined by op.ProcessPixel. Nearest pixel whenever the
  // source is narrower or lower than 2 pixels; modes above 2 draw nothing.
  template <class Op, class Source>
  void StretchBlt(MRectT<int> dst, const Source& source, float x1, float y1, float x2, float y2, Op op, int mode);
  // One-axis stretches (bodies in graphics/raster/MBitmapStretchBlt.h). StretchBltH spreads
  // the source columns x1..x2 (positions, as StretchBlt) over dst's columns, sampled
  // linearly (nearest on a source under 2 x 2), and takes source rows y1..y2 (cut to the
  // source) one to one, repeated downwards from dst's top. StretchBltV is its transpose:
  // rows y1..y2 stretched over dst's rows, columns x1..x2 repeated rightwards from dst's
  // left. Empty, palettised or wholly missed sources draw nothing.
  template <class Op, class Source>
  void StretchBltH(MRectT<int> dst, const Source& source, float x1, int y1, float x2, int y2, Op op);
  template <class Op, class Source>
  void StretchBltV(MRectT<int> dst, const Source& source, int x1, float y1, int x2, float y2, Op op);
  // Fills the clipped dst with the source rectangle (x1, y1, x2, y2) turned by angle
  // (radians) about its centre, sampled bilinearly; the unclipped dst spans the source
  // rectangle. Pixels whose source point falls outside that rectangle keep their colour
  // (a NaN angle draws nothing). The rectangle is first cut to the source image.
  template <class Op, class Source>
  void RotatedBlt(MRectT<int> dst, Source& source, float x1, float y1, float x2, float y2, float angle, Op op);
  // Fills the part of dst whose direction from dst's centre lies between the two angles
  // (radians, either order) with the source positions (x1, y1)..(x2, y2) stretched over
  // dst (as StretchBlt, corner onto corner), each pixel the source pixel at the truncated
  // position. The angle is 0 towards growing y and grows clockwise on the screen (pi / 2
  // left, pi up, 3 pi / 2 right, 2 pi down); the centre pixel counts as 3 pi / 2. Ranges
  // never wrap past straight down. Clipping moves neither the sector nor the picture.
  // Body in graphics/raster/MBitmapStretchBlt.h.
  template <class Op, class Source>
  void StretchBltArc(MRectT<int> dst, Source& source, float x1, float y1, float x2, float y2, double angle1,
                     double angle2, Op op);
  // Turns the image a quarter clockwise (the old top-left ends top-right); a palettised
  // bitmap stays palettised. Clip becomes the whole image, marked modified.
  void RotateRight();
  // This bitmap becomes source at (width / 2, height / 2): a palettised source keeps every
  // second index; 32-bit pixels average their 2 x 2 block weighted by alpha (an opaque block
  // plainly, a transparent one gives its top-left colour at alpha 0). A side below 2 gives
  // an empty bitmap. Marked modified. Throws as Create.
  void CreateHalfSized(const MBitmap& source);
  // The same pixels, made on up to `threads` threads (bands of rows: this one and as many
  // decoding threads as have places free, see MDecodingThreads) when the source holds a
  // million pixels or more.
  void CreateHalfSized(const MBitmap& source, int threads);
  // This bitmap becomes source resampled to size: an exact copy at the same size; halving
  // when size is exactly half; else a stretch of corner centres onto corner centres
  // (enlarging the width never samples the nearest pixel). Marked modified. Throws as
  // Create.
  void CreateSized(const MBitmap& source, const MVector2DT<int>& size, int mode);
  // Resamples this bitmap in place as CreateSized; the same size changes nothing.
  void ChangeSize(const MVector2DT<int>& size, int mode);

  // ---- Block blits (bodies in graphics/raster/MBitmapPatBlt.h and MBitmapBitBlt.h) --------
  // Each pixel goes through op.ProcessPixel(pixel, source pixel) (a light mode's functor a row
  // at a time through its row kernel, with the same result); 32-bit bitmaps only (nothing is
  // drawn otherwise), and the modified mark stays as it was.
  // Fills the clipped dst with the tile (inclusive corners in source) repeated from the
  // pattern origin (originX, originY): pixel (x, y) takes tile pixel ((x - originX) mod W,
  // (y - originY) mod H), wherever the clip cuts dst. A tile that is reversed or does not
  // lie wholly inside source draws nothing.
  template <class Op, class Source>
  void PatBltFromRect(MRectT<int> dst, Source& source, MRectT<int> tile, Op op, int originX, int originY);
  // Combines the block of source from pos into dst, both clipped as ClipBlockTransfer does,
  // row by row from the top (also when source is this bitmap).
  template <class Op, class Source>
  void BitBlt(MRectT<int> dst, Source& source, MVector2DT<int> pos, Op op);
  // Paints op's colour through the mask from pos into dst (clipped as BitBlt, the mask
  // anchored at pos), each pixel through op.ProcessShapePixel(pixel, coverage), coverage 0
  // included; invert non-zero uses 255 - coverage. Body in graphics/raster/MBitmapAlphaMask.h.
  template <class Op>
  void AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> pos, Op op, int invert);

  // ---- Line rasterisers ----------------------------------------------------------------
  // Every pixel goes through op.ProcessShapePixel(*this, x, y, coverage, 0) and lies in the
  // clip rectangle. 32-bit bitmaps only (nothing is drawn otherwise).
  // An anti-aliased line between double points, one four-pixel sample per unit of length;
  // a clip rectangle of a single column or row draws nothing.
  template <class Op>
  void LineF(MVector2DT<double> from, MVector2DT<double> to, Op op);
  // An anti-aliased line between integer points (two pixels across the minor axis at
  // 1/256 precision), its end pixel at full coverage.
  template <class Op>
  void Line(MVector2DT<int> from, MVector2DT<int> to, Op op);
  // The full-coverage run of column x between y1 and y2 (either order).
  template <class Op>
  void VLine(int x, int y1, int y2, Op op);
  // The full-coverage run of row y between x1 and x2 (either order).
  template <class Op>
  void HLine(int x1, int y, int x2, Op op);

  // ---- Rectangles (graphics/raster/MRectangleRaster.h) ----------------------------------
  // The one-pixel outline of rect (corners ordered): the top and bottom rows, then the left
  // and right columns between them, each clipped by itself, every pixel at coverage 255.
  template <class Op>
  void Rectangle(const MRectT<int>& rect, Op op);
  // Every pixel of rect (corners ordered) inside the clip, row by row, at coverage 255.
  template <class Op>
  void FillRectangle(MRectT<int> rect, Op op);

  // ---- Round rectangles (graphics/raster/MRoundRectangleRaster.h) ------------------------
  // The one-pixel outline of rect (corners ordered) with quarter-circle corners of radius
  // (limited to half the smaller side), the arcs anti-aliased; every pixel once.
  template <class Op>
  void RoundRectangle(MRectT<int> rect, int radius, Op op);
  // rect (corners ordered) filled, its corners rounded by radius (limited likewise) and
  // anti-aliased; every pixel once.
  template <class Op>
  void FillRoundRectangle(MRectT<int> rect, int radius, Op op);

  // ---- Circles (graphics/raster/MCircleRaster.h) -----------------------------------------
  // The anti-aliased one-pixel ring of radius about centre, every pixel once; a radius of 0
  // or less writes the centre pixel alone at coverage 255.
  template <class Op>
  void Circle(const MVector2DT<int>& centre, int radius, Op op);
  // The anti-aliased disc of radius about centre, every pixel once; a radius of 0 or less
  // draws nothing.
  template <class Op>
  void FillCircle(const MVector2DT<int>& centre, int radius, Op op);

  // ---- Polygons (graphics/raster/MPolygonRaster.h) ----------------------------------------
  // One non-horizontal edge of an outline: x on the row being filled in 16.16 fixed point
  // (xTop x 65536 on entry), its upper end (xTop, yTop), its lower end (xBottom, yBottom),
  // yBottom > yTop, and direction +1 when the outline runs down along it, -1 when up. All
  // coordinates lie in -32768..32767, so that x fits 16.16 in 32 bits.
  struct PolygonEdge {
    int32_t x, xTop, yTop, xBottom, yBottom, direction;
  };
  // An edge of the filler's working list, copied whole from the edge list when it becomes
  // active; its x is rewritten for every row.
  struct PolygonEdgeWorking {
    int32_t x, xTop, yTop, xBottom, yBottom, direction;
  };
  // Fills the outlines of edges (one record per non-horizontal edge, in any order, forming
  // closed outlines) by the non-zero winding rule, aliased: every pixel whose column lies
  // between an opening and a closing crossing (both included, a sliver showing as one
  // pixel) gets op's shape step at coverage 255. Scans from the top edge down to the clip
  // bottom or to the first row without an active edge; rows above the clip top are only
  // stepped. Leaves edges sorted by yTop, x, xBottom, xTop (stable). An edge list that
  // breaks the contract paints nothing for a span without a closing edge. The list may keep
  // records inline (the builders' does for up to 32).
  template <class Op, int K>
  void FillPolygonProcessing(MStaticList<PolygonEdge, K>& edges, Op op);
  // As above with a working list the caller keeps: it is emptied first and keeps whatever
  // storage it grew to, so a caller filling the same outlines again allocates nothing.
  template <class Op, int K, int KW>
  void FillPolygonProcessing(MStaticList<PolygonEdge, K>& edges, Op op, MStaticList<PolygonEdgeWorking, KW>& active);
  // Room that a drawer keeps between its polygon fills: the edge list and the working list
  // of outlines beyond the 32 edges a call keeps in its frame. Both only grow.
  struct PolygonScratch {
    MStaticList<PolygonEdge, 0> m_Edges;
    MStaticList<PolygonEdgeWorking, 0> m_Working;
  };
  // The closed polygon's corners plus offset (fractional ones truncated toward zero after
  // the offset, in 64 bits or in double, then held to -32768..32767) filled as above; a NaN
  // corner paints nothing.
  template <class Op, class Offset, class Polygon>
  void FillPolygon(const Polygon& polygon, const Offset& offset, Op op);
  // The same; an outline of more than 32 corners builds its edges in scratch, so that
  // painting it again (a graph at an unchanged width) allocates nothing.
  template <class Op, class Offset, class Polygon>
  void FillPolygon(const Polygon& polygon, const Offset& offset, Op op, PolygonScratch& scratch);
  // The triangle of three corners (an MArray of three integer points), filled as above.
  template <class Op, class Corners>
  void FillPolygon(const Corners& corners, Op op);

  // The pixel at (x, y) as 0xAABBGGRR (the bytes red, green, blue, alpha in memory); a
  // palettised bitmap answers its palette entry.
  uint32_t GetPixel(int x, int y) const;

  bool m_Palettized = false;
  unsigned char* m_Pixels = nullptr;  // owned (new[]); null while empty
  // The pens of the drawers' polylines: where the next LineTo (integer) or LineToF
  // (fractional) continues from. Kept in the bitmap, so every drawer painting it shares
  // them; (0, 0) until a polyline sets them. Copies and new pixels leave them alone.
  MVector2DT<int> m_LinePosition;
  MVector2DT<double> m_LinePositionF;

 private:
  // Frees texture and pixels and sets the empty shape.
  void FreePixels();
  // Takes over other's pixel block, size and palettised state (other ends empty); clip the
  // whole image, marked modified.
  void TakePixels(MBitmap& other);
  // Rows [firstRow, lastRow) of this half-size 32-bit copy of source, made already in size.
  void HalveRows(const MBitmap& source, int firstRow, int lastRow);
  MColor& At(int x, int y) { return reinterpret_cast<MColor*>(m_Pixels)[static_cast<long long>(y) * m_Width + x]; }
  const MColor& At(int x, int y) const {
    return reinterpret_cast<const MColor*>(m_Pixels)[static_cast<long long>(y) * m_Width + x];
  }
  // The halving runs of a nearest column map of count columns, for GatherRow: runs[q] is
  // the number of whole fours from the q-th on (columns 4 q to 4 q + 3, and so on) whose
  // columns step by exactly two source pixels, within each four and from one to the next;
  // 0 where the q-th four does not. Returns runs, or null when the map has no halving four
  // (an enlargement), so GatherRow need not look.
  static const uint16_t* MarkHalvingRuns(const int32_t* offsets, int count, uint16_t* runs) {
    int following = 0;
    bool any = false;
    for (int q = count / 4 - 1; q >= 0; --q) {
      const int32_t* four = offsets + 4 * q;
      const bool halving = four[1] == four[0] + 2 && four[2] == four[0] + 4 && four[3] == four[0] + 6;
      const bool continues = halving && following > 0 && four[4] == four[0] + 8;
      following = halving ? 1 + (continues ? following : 0) : 0;
      runs[q] = static_cast<uint16_t>(following);
      any = any || halving;
    }
    return any ? runs : nullptr;
  }
  // samples[k] = from[offsets[k]] for k below count, four a pass: the loop's own count and
  // test would otherwise cost as much as the loads. A halving run (runs from
  // MarkHalvingRuns) reads each four's seven source pixels as two overlapping vectors and
  // picks every other one, a quarter of the loads of single samples, and reads no pixel past
  // its last sample. Null runs gather every four singly.
  static void GatherRow(MColor* samples, const MColor* from, const int32_t* offsets, const uint16_t* runs, int count) {
    int k = 0;
    if (!runs) {
      for (; k + 4 <= count; k += 4) {
        samples[k] = from[offsets[k]];
        samples[k + 1] = from[offsets[k + 1]];
        samples[k + 2] = from[offsets[k + 2]];
        samples[k + 3] = from[offsets[k + 3]];
      }
    }
    while (k + 4 <= count) {
      if (const int fours = runs[k / 4]) {
        const float* in = reinterpret_cast<const float*>(from + offsets[k]);
        float* out = reinterpret_cast<float*>(samples + k);
        for (int j = 0; j < fours; ++j, in += 8, out += 4)
          _mm_storeu_ps(out, _mm_shuffle_ps(_mm_loadu_ps(in), _mm_loadu_ps(in + 3), _MM_SHUFFLE(3, 1, 2, 0)));
        k += 4 * fours;
        continue;
      }
      samples[k] = from[offsets[k]];
      samples[k + 1] = from[offsets[k + 1]];
      samples[k + 2] = from[offsets[k + 2]];
      samples[k + 3] = from[offsets[k + 3]];
      k += 4;
    }
    for (; k < count; ++k) samples[k] = from[offsets[k]];
  }
  // One destination row of a light-mode stretch that takes one source row's samples per
  // destination row: fill(samples) takes them when sourceRow is not the row sampled last,
  // and one row kernel blends them into row; Copy, which leaves no trace of the target,
  // repeats the previous destination row instead of blending the same samples again.
  template <class Op, class Fill>
  static void BlitSampledRow(MColor* row, int sourceRow, int& sampledRow, const MColor*& previous, MColor* samples,
                             int count, const Op& op, Fill&& fill) {
    if (sourceRow != sampledRow) {
      fill(samples);
      sampledRow = sourceRow;
    } else if (Op::kMode == MColorOp::Copy) {
      MPixelRows_CopyPtr(reinterpret_cast<uint32_t*>(row), reinterpret_cast<const uint32_t*>(previous), count);
      previous = row;
      return;
    }
    MPixelRows::Blit(Op::kMode, row, samples, count, op.m_Color.a);
    previous = row;
  }
  // The colours a per-colour adjustment walks: the pixels, or the 256 palette entries.
  template <class F>
  void ForEachColor(F f);
};

// ---- MBitmap templates -------------------------------------------------------------------

template <class Op, class Source>
void MBitmap::StretchBlt(MRectT<int> dst, const Source& source, float x1, float y1, float x2, float y2, Op op, int mode) {
  if (!m_Pixels || m_Palettized || !source.m_Pixels || source.m_Palettized || source.IsEmpty()) return;
  StretchRange range;
  if (ClipStretch(dst, source.GetSize(), x1, y1, x2, y2, range)) return;
  if (source.m_Width < 2 || source.m_Height < 2) mode = 0;
  if (mode < 0 || mode > 2) return;
  // Positions come afresh from the integer index; nearest rounds halves to even and is
  // held to the last source pixel (an end just short of the next pixel rounds onto it).
  // The destination is worked in bands of columns: what depends on a column is worked out
  // once per band, a source row's part of the samples once while consecutive destination
  // rows use it (as GetItemf and GetItemfCubic work them out, so the results are equal).
  const int count = range.right - range.left;
  if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) {
    // Nearest pixel in the light modes, row by row over the whole width (the destination is
    // walked as it lies in memory): one column map per stretch, a source row's samples
    // gathered once while consecutive destination rows sample it, then one row kernel. Copy
    // leaves no trace of the target, so a repeated row is the previous destination row. A
    // source that is the target keeps the band loop below, whose order of reads decides
    // what it sees.
    if (mode == 0 && source.m_Pixels != m_Pixels) {
      constexpr int kRow = 1024;
      int32_t offsets[kRow];
      uint16_t halvingMarks[kRow / 4];
      MColor samples[kRow];
      for (int c0 = 0; c0 <= count; c0 += kRow) {
        const int n = count + 1 - c0 < kRow ? count + 1 - c0 : kRow;
        for (int k = 0; k < n; ++k)
          offsets[k] = NearestIndex(static_cast<float>(c0 + k) * range.stepX + range.u0, source.m_Width);
        const uint16_t* halvingRuns = MarkHalvingRuns(offsets, n, halvingMarks);
        int sampledRow = -1;
        const MColor* previous = nullptr;
        for (int y = range.top; y <= range.bottom; ++y) {
          const int sourceRow = NearestIndex(static_cast<float>(y - range.top) * range.stepY + range.v0, source.m_Height);
          MColor* row = reinterpret_cast<MColor*>(m_Pixels) + static_cast<long long>(y) * m_Width + range.left + c0;
          BlitSampledRow(row, sourceRow, sampledRow, previous, samples, n, op,
                         [&](MColor* to) { GatherRow(to, &source.At(0, sourceRow), offsets, halvingRuns, n); });
        }
      }
      return;
    }
  }
  constexpr int kBand = 128;
  int columns[kBand][4];
  int weights[kBand];
  float fractions[kBand];
  for (int c0 = 0; c0 <= count; c0 += kBand) {
    const int n = count + 1 - c0 < kBand ? count + 1 - c0 : kBand;
    auto position = [&](int k) { return static_cast<float>(c0 + k) * range.stepX + range.u0; };
    auto destinationRow = [&](int y) {
      return reinterpret_cast<MColor*>(m_Pixels) + static_cast<long long>(y) * m_Width + range.left + c0;
    };
    if (mode == 0) {
      for (int k = 0; k < n; ++k) columns[k][0] = NearestIndex(position(k), source.m_Width);
      // The light modes gather a source row's samples once and blend them as one row.
      MColor gathered[kBand];
      int gatheredRow = -1;
      for (int y = range.top; y <= range.bottom; ++y) {
        const float v = static_cast<float>(y - range.top) * range.stepY + range.v0;
        const int sourceRow = NearestIndex(v, source.m_Height);
        const MColor* from = &source.At(0, sourceRow);
        MColor* row = destinationRow(y);
        if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) {
          if (sourceRow != gatheredRow) {
            for (int k = 0; k < n; ++k) gathered[k] = from[columns[k][0]];
            gatheredRow = sourceRow;
          }
          MPixelRows::Blit(Op::kMode, row, gathered, n, op.m_Color.a);
        } else {
          for (int k = 0; k < n; ++k) op.ProcessPixel(row[k], from[columns[k][0]]);
        }
      }
    } else if (mode == 1) {
      // Each column's pair and weight once per band; a source row's horizontal mixes, and
      // the vertical mix of two, go through the mixing kernel (the samplers' arithmetic).
      uint8_t weightBytes[kBand];
      int32_t offsets[kBand];
      for (int k = 0; k < n; ++k) {
        MBitmapSampling::BilinearCell(position(k), source.m_Width, columns[k][0], weights[k]);
        weightBytes[k] = static_cast<uint8_t>(weights[k]);
        offsets[k] = columns[k][0];
      }
      MColor mixed[kBand];
      auto combine = [&](int y) {
        MColor* row = destinationRow(y);
        if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) MPixelRows::Blit(Op::kMode, row, mixed, n, op.m_Color.a);
        else
          for (int k = 0; k < n; ++k) op.ProcessPixel(row[k], mixed[k]);
      };
      // A step of a source row or more per destination row leaves no pair of rows to share:
      // each destination row's samples come whole from the bilinear kernel. A source that is
      // the target keeps the cached rows below, whose order of reads decides what it sees.
      if (range.stepY >= 1.0f && source.m_Pixels != m_Pixels) {
        for (int y = range.top; y <= range.bottom; ++y) {
          const float v = static_cast<float>(y - range.top) * range.stepY + range.v0;
          int iy, fy;
          MBitmapSampling::BilinearCell(v, source.m_Height, iy, fy);
          MPixelRows::Bilinear(mixed, &source.At(0, iy), source.m_Width, offsets, weightBytes, nullptr, fy, n);
          combine(y);
        }
        continue;
      }
      // The horizontal mixes of source rows cached and cachedRow + 1.
      MColor upperBand[kBand], lowerBand[kBand], lefts[kBand], rights[kBand];
      MColor* upper = upperBand;
      MColor* lower = lowerBand;
      int cachedRow = -2;
      auto mixRow = [&](int sourceRow, MColor* out) {
        const MColor* from = &source.At(0, sourceRow);
        for (int k = 0; k < n; ++k) {
          lefts[k] = from[columns[k][0]];
          rights[k] = from[columns[k][0] + 1];
        }
        MPixelRows::Mix(out, lefts, rights, weightBytes, 0, n);
      };
      for (int y = range.top; y <= range.bottom; ++y) {
        const float v = static_cast<float>(y - range.top) * range.stepY + range.v0;
        int iy, fy;
        MBitmapSampling::BilinearCell(v, source.m_Height, iy, fy);
        if (iy != cachedRow) {
          if (iy == cachedRow + 1) {
            MColor* spare = upper;
            upper = lower;
            lower = spare;
          } else {
            mixRow(iy, upper);
          }
          mixRow(iy + 1, lower);
          cachedRow = iy;
        }
        MPixelRows::Mix(mixed, upper, lower, nullptr, fy, n);
        combine(y);
      }
    } else {
      for (int k = 0; k < n; ++k) fractions[k] = MBitmapSampling::CubicCell(position(k), source.m_Width, columns[k]);
      // Four source rows' parts (four channels per column), each slot holding the row in
      // slotRow; a row the next destination row needs replaces one it does not.
      float parts[4][kBand][4];
      int slotRow[4] = {-1, -1, -1, -1};
      for (int y = range.top; y <= range.bottom; ++y) {
        const float v = static_cast<float>(y - range.top) * range.stepY + range.v0;
        int rows[4];
        const float ty = MBitmapSampling::CubicCell(v, source.m_Height, rows);
        int slotOf[4];
        for (int i = 0; i < 4; ++i) {
          slotOf[i] = -1;
          for (int s = 0; s < 4; ++s)
            if (slotRow[s] == rows[i]) slotOf[i] = s;
        }
        for (int i = 0; i < 4; ++i) {
          if (slotOf[i] >= 0) continue;
          int spare = 0;
          for (int s = 0; s < 4; ++s) {
            bool needed = false;
            for (int j = 0; j < 4; ++j) needed = needed || (slotOf[j] == s);
            if (!needed) {
              spare = s;
              break;
            }
          }
          const MColor* from = &source.At(0, rows[i]);
          for (int k = 0; k < n; ++k) MBitmapSampling::CubicRow(from, columns[k], fractions[k], parts[spare][k]);
          slotRow[spare] = rows[i];
          for (int j = i; j < 4; ++j)
            if (rows[j] == rows[i]) slotOf[j] = spare;
        }
        MColor* row = destinationRow(y);
        for (int k = 0; k < n; ++k)
          op.ProcessPixel(row[k], MBitmapSampling::CubicColumn(parts[slotOf[0]][k], parts[slotOf[1]][k], parts[slotOf[2]][k],
                                                               parts[slotOf[3]][k], ty));
      }
    }
  }
}

template <class Op, class Source>
void MBitmap::RotatedBlt(MRectT<int> dst, Source& source, float x1, float y1, float x2, float y2, float angle, Op op) {
  if (!m_Pixels || m_Palettized || !source.m_Pixels || source.m_Palettized || source.IsEmpty()) return;
  const float s = std::sin(angle), c = std::cos(angle);
  MRectT<int> area = dst;
  if (ClipRectangle(area)) return;
  // The source rectangle is cut to the image first, so no sample reads outside it.
  const float lastX = static_cast<float>(source.m_Width - 1), lastY = static_cast<float>(source.m_Height - 1);
  x1 = x1 > 0 ? x1 : 0;
  y1 = y1 > 0 ? y1 : 0;
  x2 = x2 < lastX ? x2 : lastX;
  y2 = y2 < lastY ? y2 : lastY;
  if (!(x1 <= x2) || !(y1 <= y2)) return;
  const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
  const float sw = x2 - x1, sh = y2 - y1;
  // A one-column (one-row) destination has no scale along that axis: it samples the source
  // rectangle's first column (row) before the turn, as StretchBlt does.
  const float kx = dst.right > dst.left ? 1.0f / static_cast<float>(static_cast<long long>(dst.right) - dst.left) : 0.0f;
  const float ky = dst.bottom > dst.top ? 1.0f / static_cast<float>(static_cast<long long>(dst.bottom) - dst.top) : 0.0f;
  const float startX = x1 - cx, startY = y1 - cy;
  const MColor* pixels = reinterpret_cast<const MColor*>(source.m_Pixels);
  // The source point of pixel (px, py) is (cx + u c - v s, cy + u s + v c), u from the
  // column and v from the row; positions come afresh from the unclipped corner, so clipping
  // never moves the picture. Bands of columns keep cx + u c and cy + u s, so a row adds one
  // term per pixel and rounds exactly as the whole expression. Along a row both coordinates
  // are monotonic in the column, so the pixels inside the source rectangle form one span,
  // found from the band's ends; the pixels between need no test.
  constexpr int kBand = 128;
  float baseX[kBand], baseY[kBand];
  MColor samples[kBand];
  int32_t cells[kBand];
  uint8_t columnWeights[kBand], rowWeights[kBand];
  // Written so that NaN (a NaN angle) draws nothing; the border itself is drawn.
  auto inside = [&](float sx, float sy) { return sx >= x1 && sx <= x2 && sy >= y1 && sy <= y2; };
  for (int c0 = area.left; c0 <= area.right; c0 += kBand) {
    const int n = area.right - c0 + 1 < kBand ? area.right - c0 + 1 : kBand;
    for (int k = 0; k < n; ++k) {
      const float u = static_cast<float>(static_cast<long long>(c0 + k) - dst.left) * sw * kx + startX;
      baseX[k] = cx + u * c;
      baseY[k] = cy + u * s;
    }
    for (int py = area.top; py <= area.bottom; ++py) {
      const float v = static_cast<float>(static_cast<long long>(py) - dst.top) * sh * ky + startY;
      const float vs = v * s, vc = v * c;
      int first = 0, last = n - 1;
      while (first < n && !inside(baseX[first] - vs, baseY[first] + vc)) ++first;
      if (first == n) continue;
      while (!inside(baseX[last] - vs, baseY[last] + vc)) --last;
      MColor* row = reinterpret_cast<MColor*>(m_Pixels) + static_cast<long long>(py) * m_Width + c0;
      if (source.m_Width >= 2 && source.m_Height >= 2) {
        // The sampler's steps for the whole span: each sample's cell and weights, then the
        // bilinear kernel. Inside the span a position lies between 0 and the source's last
        // pixel, where BilinearCell's clamps come down to the last pair and its rounding to
        // the form for small values: the same cells, without a branch. The source's size
        // fits 32 bits, so a cell's offset does too.
        const int span = last - first + 1;
        const int lastColumnPair = source.m_Width - 2, lastRowPair = source.m_Height - 2;
        for (int k = 0; k < span; ++k) {
          const float sx = baseX[first + k] - vs, sy = baseY[first + k] + vc;
          const int ix = static_cast<int>(sx) < lastColumnPair ? static_cast<int>(sx) : lastColumnPair;
          const int iy = static_cast<int>(sy) < lastRowPair ? static_cast<int>(sy) : lastRowPair;
          const float wx = (sx - static_cast<float>(ix)) * 255.0f, wy = (sy - static_cast<float>(iy)) * 255.0f;
          cells[k] = iy * source.m_Width + ix;
          columnWeights[k] = static_cast<uint8_t>(static_cast<int>((wx + 12582912.0f) - 12582912.0f));
          rowWeights[k] = static_cast<uint8_t>(static_cast<int>((wy + 12582912.0f) - 12582912.0f));
        }
        MPixelRows::Bilinear(samples + first, pixels, source.m_Width, cells, columnWeights, rowWeights, 0, span);
      } else {
        for (int k = first; k <= last; ++k)
          samples[k] = MBitmapSampling::Bilinear(pixels, source.m_Width, source.m_Height, baseX[k] - vs, baseY[k] + vc);
      }
      if constexpr (MPixelRows::RowMode<Op>() != MColorOp::None) {
        MPixelRows::Blit(Op::kMode, row + first, samples + first, last - first + 1, op.m_Color.a);
      } else {
        for (int k = first; k <= last; ++k) op.ProcessPixel(row[k], samples[k]);
      }
    }
  }
}

namespace MBitmapLineDetail {
// The lines' form of AlphaBlend's pixel mix (MColorOp::Detail::MixOperand), the same bits:
// the lines meet a fresh weight at every pixel, and there the mix's set-up of its weight
// pair costs more than the mix. So the pairs are a table, one 16-byte row per weight w:
// (keep, take) for red, green and blue and (256, 0) for alpha, where keep is 255 - w and
// take w, except (256, 0) at w = 0 and (0, 256) at w = 255. The pixel's channels and the
// colour's, interleaved, meet their row in one multiply-add; no sum exceeds 255 x 256.
struct WeightPairs {
  alignas(16) int16_t rows[256][8];
};
constexpr WeightPairs MakeWeightPairs() {
  WeightPairs pairs{};
  for (int w = 0; w < 256; ++w) {
    const int16_t keep = static_cast<int16_t>(255 - w + (w == 0)), take = static_cast<int16_t>(w + (w == 255));
    for (int channel = 0; channel < 3; ++channel) {
      pairs.rows[w][2 * channel] = keep;
      pairs.rows[w][2 * channel + 1] = take;
    }
    pairs.rows[w][6] = 256;
    pairs.rows[w][7] = 0;
  }
  return pairs;
}
inline constexpr WeightPairs kWeightPairs = MakeWeightPairs();

// The colour's red, green and blue in 16-bit lanes (alpha 0), as the mix takes it.
inline __m128i MixOperandLanes(MColor colour) {
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(std::bit_cast<int>(colour) & 0x00FFFFFF), _mm_setzero_si128());
}

// pixel mixed with the colour (lanes of MixOperandLanes) at weight w (0..255).
__attribute__((always_inline)) inline void MixAtWeight(MColor& pixel, __m128i operand, int w) {
  const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(std::bit_cast<int>(pixel)), _mm_setzero_si128());
  const __m128i sums =
      _mm_madd_epi16(_mm_unpacklo_epi16(d, operand), _mm_load_si128(reinterpret_cast<const __m128i*>(kWeightPairs.rows[w])));
  const __m128i mixed = _mm_srli_epi32(sums, 8);
  const __m128i words = _mm_packs_epi32(mixed, mixed);
  pixel = std::bit_cast<MColor>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
}  // namespace MBitmapLineDetail

template <class Op>
void MBitmap::LineF(MVector2DT<double> from, MVector2DT<double> to, Op op) {
  if (!m_Pixels || m_Palettized) return;
  const MRectT<double> clip(m_ClipRect.left, m_ClipRect.top, m_ClipRect.right, m_ClipRect.bottom);
  if (!MGeometry2D::ClipLine(clip, from, to)) return;
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(length) || !std::isfinite(from.x) || !std::isfinite(from.y)) return;
  double stepX = 1.0, stepY = 0.0;
  if (length != 0.0) {
    // One reciprocal and two products: the steps (and so every sample) are bit for bit
    // those of the reference drawing, which a division each would not give.
    const double reciprocal = 1.0 / length;
    stepX = dx * reciprocal;
    stepY = dy * reciprocal;
  }
  // Everything the samples read is a local: the pixel stores go through bytes, which may
  // alias any member, so members read inside the loop would be read again after every store.
  MColor* const pixels = reinterpret_cast<MColor*>(m_Pixels);
  const long long width = m_Width;
  const MRectT<int> area = m_ClipRect;
  // A sample at (x, y) covers the pixels (ix, iy) to (ix + 1, iy + 1), ix and iy the whole
  // parts. The samples stay between the ends, give or take the steps' rounding (far below
  // a thousandth of a pixel), so when the ends lie half a pixel inside the clip on every side
  // no sample's pixels leave it and the loop tests none of them.
  const double lowX = from.x < to.x ? from.x : to.x, highX = from.x < to.x ? to.x : from.x;
  const double lowY = from.y < to.y ? from.y : to.y, highY = from.y < to.y ? to.y : from.y;
  const bool inside = lowX >= area.left + 0.5 && highX + 0.5 < area.right && lowY >= area.top + 0.5 &&
                      highY + 0.5 < area.bottom;
  // AlphaBlend's colour and alpha, ready for the mix (unused by the other modes).
  const __m128i operand = MBitmapLineDetail::MixOperandLanes(MPixelRows::RowColour(op));
  const int alphaPlusOne = MPixelRows::RowColour(op).a + 1;
  // A pixel whose coverage rounds to 0 is left alone, so that the modes that write at
  // weight 0 (Copy) change only what the line covers.
  auto blend = [&](MColor* pixel, int x, int y, int coverage, bool tested) __attribute__((always_inline, flatten)) {
    if (coverage < 256 || (tested && !area.Contains({x, y}))) return;
    if (tested) pixel = pixels + (y * width + x);
    if constexpr (MPixelRows::RowMode<Op>() == MColorOp::AlphaBlend)
      (void)x, (void)y, MBitmapLineDetail::MixAtWeight(*pixel, operand,
                                                        (static_cast<unsigned char>(coverage >> 8) * alphaPlusOne) >> 8);
    else if constexpr (requires(MColor& p) { op.ProcessShapePixel(p, static_cast<unsigned char>(coverage)); })
      (void)x, (void)y, op.ProcessShapePixel(*pixel, static_cast<unsigned char>(coverage >> 8));
    else
      (void)pixel, op.ProcessShapePixel(*this, x, y, static_cast<unsigned char>(coverage >> 8), 0);
  };
  // Called with a constant tested, so that each loop below is built once with the pixel
  // tests and once without.
  auto walk = [&](bool tested) __attribute__((always_inline)) {
    auto sample = [&](double x, double y) __attribute__((always_inline)) {
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);
      const int fx = static_cast<int>((x - ix) * 255), fy = static_cast<int>((y - iy) * 255);
      // On the tested path ix and iy may lie outside the image: each pixel's place is then
      // found only once its test has passed.
      MColor* const corner = tested ? nullptr : pixels + (iy * width + ix);
      blend(tested ? nullptr : corner + width + 1, ix + 1, iy + 1, (fx + 1) * fy, tested);
      blend(tested ? nullptr : corner + 1, ix + 1, iy, (fx + 1) * (255 - fy), tested);
      blend(tested ? nullptr : corner + width, ix, iy + 1, (256 - fx) * fy, tested);
      blend(tested ? nullptr : corner, ix, iy, (256 - fx) * (255 - fy), tested);
    };
    if (std::fabs(stepX) >= 0.001) {
      for (double x = from.x, y = from.y; x <= to.x + 1.2e-38; x += stepX, y += stepY) sample(x, y);
    } else {
      MVector2DT<double> start = from, end = to;
      if (start.y > end.y) {
        start = to;
        end = from;
      }
      double upX = stepX, upY = stepY;
      if (upY < 0) {
        upX = -upX;
        upY = -upY;
      }
      for (double x = start.x, y = start.y; y <= end.y + 1.2e-38; x += upX, y += upY) sample(x, y);
    }
  };
  if (inside) walk(false);
  else walk(true);
}

template <class Op>
void MBitmap::Line(MVector2DT<int> from, MVector2DT<int> to, Op op) {
  if (!m_Pixels || m_Palettized) return;
  if (!MGeometry2D::ClipLine(m_ClipRect, from, to)) return;
  const int dx = to.x - from.x, dy = to.y - from.y;
  const int stepX = dx < 0 ? -1 : 1, stepY = dy < 0 ? -1 : 1;
  const bool xMajor = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
  const int major = xMajor ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
  const int minor = xMajor ? (dy < 0 ? -dy : dy) : (dx < 0 ? -dx : dx);
  // Everything the loop reads is a local: the pixel stores go through bytes, which may alias
  // any member, so members read inside the loop would be read again after every store.
  MColor* const pixels = reinterpret_cast<MColor*>(m_Pixels);
  const long long width = m_Width;
  // Nothing in the loop is tested against the clip: the clipped ends lie in it, and so does
  // every pixel of the line, as all lie in the box of the ends. A main pixel does; the side
  // pixel lies on the side of its main pixel where the exact segment passes (w is the
  // signed distance to it), and the segment lies in the box, so the side pixel does too.
  const long long majorStride = xMajor ? stepX : stepY * width;
  const long long minorStride = xMajor ? stepY * width : stepX;
  const int sideDX = xMajor ? 0 : stepX, sideDY = xMajor ? stepY : 0;
  // The bitmap form of the rule needs each pixel's position; the pixel form (every colour
  // operation) is handed the pixel, and the positions are dead code for it.
  const __m128i operand = MBitmapLineDetail::MixOperandLanes(MPixelRows::RowColour(op));
  const int alphaPlusOne = MPixelRows::RowColour(op).a + 1;
  auto blend = [&](long long offset, int x, int y, int coverage) __attribute__((always_inline, flatten)) {
    if constexpr (MPixelRows::RowMode<Op>() == MColorOp::AlphaBlend) {
      (void)x, (void)y;
      MBitmapLineDetail::MixAtWeight(pixels[offset], operand, (static_cast<unsigned char>(coverage) * alphaPlusOne) >> 8);
    } else if constexpr (requires(MColor& pixel) { op.ProcessShapePixel(pixel, static_cast<unsigned char>(coverage)); }) {
      (void)x, (void)y;
      op.ProcessShapePixel(pixels[offset], static_cast<unsigned char>(coverage));
    } else {
      (void)pixels, (void)offset;
      op.ProcessShapePixel(*this, x, y, static_cast<unsigned char>(coverage), 0);
    }
  };
  int x = from.x, y = from.y;
  long long offset = static_cast<long long>(y) * width + x;
  int error = -major;
  // The side weight ((error + major) x 256) / (2 major), truncated toward zero, without a
  // division per step: the numerator kept as quotient q (rounded down) and remainder r.
  // Each step adds 512 minor to it, each minor step takes 512 major, a quotient of 256.
  const int divisor = 2 * major;
  const int stepQuotient = major > 0 ? (512 * minor) / divisor : 0;
  const int stepRemainder = major > 0 ? (512 * minor) % divisor : 0;
  int q = 0, r = 0;
  for (int i = 0; i < major; ++i) {
    // The side's direction is the sign of w, which changes with every minor step: taken
    // from the sign bit rather than by a branch, which would be mispredicted half the time.
    const int w = q + ((q < 0) & (r != 0));
    const int sign = w >> 31;
    const int distance = (w ^ sign) - sign;
    blend(offset, x, y, 255 - distance);
    if (w != 0) {
      const int side = sign | 1;
      blend(offset + side * minorStride, x + side * sideDX, y + side * sideDY, distance);
    }
    error += 2 * minor;
    q += stepQuotient;
    r += stepRemainder;
    const int carry = r >= divisor ? 1 : 0;
    r -= carry * divisor;
    q += carry;
    const int minorStep = error >= 0 ? 1 : 0;
    error -= minorStep * 2 * major;
    q -= minorStep * 256;
    x += minorStep * sideDX + (xMajor ? stepX : 0);
    y += minorStep * sideDY + (xMajor ? 0 : stepY);
    offset += minorStep * minorStride + majorStride;
  }
  blend(offset, x, y, 255);
}

template <class Op>
void MBitmap::VLine(int x, int y1, int y2, Op op) {
  if (!m_Pixels || m_Palettized || x < m_ClipRect.left || x > m_ClipRect.right) return;
  const int top = (y1 < y2 ? y1 : y2) > m_ClipRect.top ? (y1 < y2 ? y1 : y2) : m_ClipRect.top;
  const int bottom = (y1 > y2 ? y1 : y2) < m_ClipRect.bottom ? (y1 > y2 ? y1 : y2) : m_ClipRect.bottom;
  for (int y = top; y <= bottom; ++y) op.ProcessShapePixel(*this, x, y, 255, 0);
}

template <class Op>
void MBitmap::HLine(int x1, int y, int x2, Op op) {
  if (!m_Pixels || m_Palettized || y < m_ClipRect.top || y > m_ClipRect.bottom) return;
  const int left = (x1 < x2 ? x1 : x2) > m_ClipRect.left ? (x1 < x2 ? x1 : x2) : m_ClipRect.left;
  const int right = (x1 > x2 ? x1 : x2) < m_ClipRect.right ? (x1 > x2 ? x1 : x2) : m_ClipRect.right;
  for (int x = left; x <= right; ++x) op.ProcessShapePixel(*this, x, y, 255, 0);
}
