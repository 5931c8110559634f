/*
 * Keeps an image in one heap block, either as 32-bit colours or as a 256-entry palette followed by
 * one-byte indices, and creates, copies, crops, rotates and rescales it. The block, the palettised
 * flag, the size and the clip rectangle describe one another, so a change of shape goes through
 * FreePixels, sets the new values and then resets the clip rectangle. Copies and fills of a
 * rectangle are first cut down to the clip rectangle, whose right and bottom edges are inclusive.
 * Cropping, rotating and resizing in place build the result in a second bitmap and then take over
 * its block. Rescaling to exactly half size has its own averaging path, which can be split over
 * threads; other sizes go through the general stretch.
 */
#include "graphics/MBitmap.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "io/MStream.h"
#include "graphics/MDecodingThreads.h"
#include "graphics/MOpenGLTexture.h"
#include "graphics/raster/MColorOp.h"
#include "kernel/MException.h"
#include "platform/ipp/ippi.h"

namespace {
// 256 colours of four bytes; the eight bytes between the palette and the indices hold a pointer to
// the indices.
constexpr long long kPaletteBytes = 1024;
constexpr long long kIndexOffset = 1032;

[[noreturn]] void ThrowOutOfMemory() { throw MException("", MStringT<60>("Out of memory."), 0); }

// A block of count bytes; counts above a signed 32-bit integer fail like a failed
// allocation, before anything is allocated.
unsigned char* AllocatePixels(long long count) {
  if (count < 1 || count > INT32_MAX) ThrowOutOfMemory();
  unsigned char* pixels = new (std::nothrow) unsigned char[static_cast<size_t>(count)];
  if (!pixels) ThrowOutOfMemory();
  return pixels;
}

// n / d rounded down, for n below 2^18 (a colour channel times alpha, summed over four
// pixels) and d from 1 to 1,020 (four alphas): one multiplication by a reciprocal scaled by
// 2^40 and rounded up, whose error stays below 2^-22, less than the 1/d a fraction of n / d
// keeps from the next integer. A division costs some ten times as much.
uint32_t ExactQuotient(uint32_t n, uint32_t d) {
  // The added 1 is what makes exact quotients come out right: for 6 / 3 the entry is
  // 366,503,875,926, and six times that is just above 2 * 2^40, giving 2; without the 1 the
  // product falls just below and gives 1. Entry 0 only fills the slot, as callers keep d at 1 or
  // more.
  struct Reciprocals {
    uint64_t of[1021];
    Reciprocals() {
      of[0] = 0;
      for (uint64_t i = 1; i < 1021; ++i) of[i] = (uint64_t(1) << 40) / i + 1;
    }
  };
  // Built on the first call; the language makes that initialisation happen once even when several
  // halving threads arrive together.
  static const Reciprocals reciprocals;
  return static_cast<uint32_t>((uint64_t(n) * reciprocals.of[d]) >> 40);
}

// The cast comes first so that the product is formed in 64 bits: 32,768 by 16,384 gives
// 2,147,483,648 bytes, which AllocatePixels refuses, where an int would have wrapped.
long long ColorBytes(int width, int height) { return static_cast<long long>(width) * height * 4; }
long long PalettisedBytes(int width, int height) { return kIndexOffset + static_cast<long long>(width) * height; }

// The block's own index location, written where readers look for it.
void SetIndexLocation(unsigned char* block) {
  // The stored value is an absolute address inside this very block. Whoever copies or clears a
  // whole palettised block must call this again, or the indices would be looked up in the old
  // block or at null.
  unsigned char* indices = block + kIndexOffset;
  std::memcpy(block + kPaletteBytes, &indices, sizeof indices);
}
}  // namespace

// ---- MBaseBitmap -----------------------------------------------------------------------

MBaseBitmap::~MBaseBitmap() { DeleteTexture(); }

// Null after the delete, so that it can run again: FreePixels calls it, and the base destructor
// does once more.
void MBaseBitmap::DeleteTexture() {
  delete m_Texture;
  m_Texture = nullptr;
}

// Touches neither the pixels nor the palettised flag; the caller has to free or hand over the
// block itself.
void MBaseBitmap::SetEmptyShape() {
  m_Width = m_Height = 0;
  m_ClipRect = MRectT<int>();
}

// Narrows r in place and returns true when nothing is left to draw, so callers leave on true.
bool MBaseBitmap::ClipRectangle(MRectT<int>& r) const {
  r = r.Intersect(m_ClipRect);
  return r.IsEmpty();
}

bool MBaseBitmap::ClipBlockTransfer(MRectT<int>& dst, const MBaseBitmap& source, MVector2DT<int>& pos) const {
  if (dst.left > dst.right || dst.top > dst.bottom) return true;
  if (dst.left < m_ClipRect.left) {
    pos.x += m_ClipRect.left - dst.left;
    dst.left = m_ClipRect.left;
  }
  if (dst.top < m_ClipRect.top) {
    pos.y += m_ClipRect.top - dst.top;
    dst.top = m_ClipRect.top;
  }
  // Tested after the clip step, which may already have raised pos: dst.left -5 with pos.x 2
  // becomes 0 with 7 and needs nothing here, while pos.x -3 at dst.left 0 becomes 0 at 3.
  if (pos.x < 0) {
    dst.left -= pos.x;
    pos.x = 0;
  }
  if (pos.y < 0) {
    dst.top -= pos.y;
    pos.y = 0;
  }
  if (dst.right > m_ClipRect.right) dst.right = m_ClipRect.right;
  if (dst.bottom > m_ClipRect.bottom) dst.bottom = m_ClipRect.bottom;
  // 64 bits: a far-off rectangle must not wrap around into the source.
  if (static_cast<long long>(pos.x) + dst.right - dst.left >= source.m_Width)
    dst.right = static_cast<int>(static_cast<long long>(dst.left) + source.m_Width - 1 - pos.x);
  if (static_cast<long long>(pos.y) + dst.bottom - dst.top >= source.m_Height)
    dst.bottom = static_cast<int>(static_cast<long long>(dst.top) + source.m_Height - 1 - pos.y);
  return dst.right < dst.left || dst.bottom < dst.top;
}

namespace {
// A pixel count from a float, held far inside int so that sums of counts cannot wrap.
int PixelCount(float count) {
  // Written as a negated comparison so that a NaN also ends here and never reaches the cast, which
  // is undefined for it.
  if (!(count > -1e9f)) return -1000000000;
  if (count > 1e9f) return 1000000000;
  return static_cast<int>(count);
}
}  // namespace

// Maps the destination pixels from..to evenly onto the source positions s1..s2, then cuts the span
// to the clip range and the source. For -2..7 onto 0..9 with a clip of 0..5 and ten source pixels,
// the step is 1, the first pixel is 0 with its sample at 2, and the last is 5.
MBaseBitmap::StretchSpan MBaseBitmap::ClipStretchSpan(int from, int to, int clipFrom, int clipTo, float s1, float s2,
                                                      int sourceSide) {
  StretchSpan span;
  // A span of one pixel has no distance to divide by, so its step is 0 and it samples s1.
  span.step = to > from ? (s2 - s1) / static_cast<float>(static_cast<long long>(to) - from) : 0.0f;
  span.first = from;
  span.start = s1;
  if (from < clipFrom) {
    span.start = s1 + static_cast<float>(static_cast<long long>(clipFrom) - from) * span.step;
    span.first = clipFrom;
  }
  // Skips the whole steps that lie before the source and restarts at 0: a start of -2.5 with step
  // 1 moves first on by 2. The result is held to clipTo + 1, which still fits an int and leaves
  // the span empty.
  if (span.start < 0) {
    const long long moved = static_cast<long long>(span.first) + (span.step != 0 ? PixelCount(-span.start / span.step) : 0);
    span.first = static_cast<int>(moved > clipTo ? static_cast<long long>(clipTo) + 1 : moved);
    span.start = 0;
  }
  span.last = to < clipTo ? to : clipTo;
  // A first sample beyond the last source pixel would read outside the source.
  if (!(span.start <= static_cast<float>(sourceSide - 1))) {
    // A last pixel before the first marks the span as empty, which is what ClipStretch tests.
    span.last = span.first - 1;
    return span;
  }
  // The source position of the last pixel left after clipping, counted back from s2.
  const float end = to > clipTo ? s2 - static_cast<float>(static_cast<long long>(to) - clipTo) * span.step : s2;
  // Shortens the span to the steps that fit before the last source pixel: with ten pixels, start 0
  // and step 1.5, (9 - 0) / 1.5 gives 6 further pixels, the last one sampling position 9.
  if (end >= static_cast<float>(sourceSide)) {
    const long long last = static_cast<long long>(span.first) +
                           (span.step != 0 ? PixelCount((static_cast<float>(sourceSide - 1) - span.start) / span.step) : 0);
    if (last < span.last) span.last = static_cast<int>(last);
  }
  return span;
}

// Clips the two axes independently and returns true when there is nothing to draw. The range is
// filled in even when one axis is empty, so it means something only after a false result.
bool MBaseBitmap::ClipStretch(const MRectT<int>& dst, MVector2DT<int> sourceSize, float x1, float y1, float x2,
                              float y2, StretchRange& range) const {
  // The negated comparisons reject NaN bounds along with reversed ones; equal bounds pass and
  // repeat one source position.
  if (dst.right < dst.left || dst.bottom < dst.top || !(x1 <= x2) || !(y1 <= y2)) return true;
  if (!std::isfinite(x1) || !std::isfinite(x2) || !std::isfinite(y1) || !std::isfinite(y2)) return true;
  const StretchSpan h = ClipStretchSpan(dst.left, dst.right, m_ClipRect.left, m_ClipRect.right, x1, x2, sourceSize.x);
  const StretchSpan v = ClipStretchSpan(dst.top, dst.bottom, m_ClipRect.top, m_ClipRect.bottom, y1, y2, sourceSize.y);
  range = StretchRange{h.first, v.first, h.last, v.last, h.start, v.start, h.step, v.step};
  return h.last < h.first || v.last < v.first;
}

// Holds each edge to the bitmap's bounds, so drawing that honours the clip needs no further bounds
// test. A rectangle wholly outside ends up inverted, for example left 200 and right 99 in a bitmap
// 100 wide, and so contains no pixels.
void MBaseBitmap::SetClipRect(const MRectT<int>& r) {
  m_ClipRect = MRectT<int>(r.left > 0 ? r.left : 0, r.top > 0 ? r.top : 0, r.right < m_Width - 1 ? r.right : m_Width - 1,
                           r.bottom < m_Height - 1 ? r.bottom : m_Height - 1);
}

// ---- MBitmap: life cycle -----------------------------------------------------------------

MBitmap::~MBitmap() { FreePixels(); }

// Also zeroes the size, so a caller that still needs it must save it first. Afterwards the bitmap
// is validly empty, which is the state an allocation that throws later leaves behind. The flags
// are kept.
void MBitmap::FreePixels() {
  DeleteTexture();
  delete[] m_Pixels;
  m_Pixels = nullptr;
  m_Palettized = false;
  SetEmptyShape();
}

void MBitmap::Clear() { FreePixels(); }

// Without the self test, FreePixels would destroy the pixels about to be copied.
MBitmap& MBitmap::operator=(const MBitmap& other) {
  if (&other == this) return *this;
  FreePixels();
  Duplicate(other);
  return *this;
}

// Only a new block is filled with 255, opaque white. A 32-bit bitmap already of this size keeps
// its pixels and its clip rectangle.
void MBitmap::Create(const MVector2DT<int>& size) {
  if (m_Pixels && !m_Palettized && size.x == m_Width && size.y == m_Height) {
    SetModified();
    return;
  }
  CreateUnfilled(size);
  if (m_Pixels) std::memset(m_Pixels, 255, static_cast<size_t>(ColorBytes(m_Width, m_Height)));
}

// A new block holds undefined bytes, so the caller must write every pixel. A side below 1 leaves
// the bitmap empty without throwing.
void MBitmap::CreateUnfilled(const MVector2DT<int>& size) {
  if (m_Pixels && !m_Palettized && size.x == m_Width && size.y == m_Height) {
    SetModified();
    return;
  }
  FreePixels();
  if (size.x < 1 || size.y < 1) return;
  m_Pixels = AllocatePixels(ColorBytes(size.x, size.y));
  m_Width = size.x;
  m_Height = size.y;
  ResetClipRect();
  SetModified();
}

void MBitmap::CreatePalletized(const MVector2DT<int>& size) {
  if (m_Pixels && m_Palettized && size.x == m_Width && size.y == m_Height) {
    SetModified();
    return;
  }
  CreatePalletizedUnfilled(size, nullptr);
  // Zeroed, so a reader that stops early shows black, not what the heap held.
  if (!m_Pixels) return;
  // Clearing the block also wipes the index pointer, so it has to be written again afterwards.
  std::memset(m_Pixels, 0, static_cast<size_t>(PalettisedBytes(m_Width, m_Height)));
  SetIndexLocation(m_Pixels);
}

// Always allocates afresh, even at the same size. With a null palette both the colours and the
// indices are undefined until the caller writes them.
void MBitmap::CreatePalletizedUnfilled(const MVector2DT<int>& size, const MPalette* palette) {
  FreePixels();
  if (size.x < 1 || size.y < 1) return;
  m_Pixels = AllocatePixels(PalettisedBytes(size.x, size.y));
  if (palette) std::memcpy(m_Pixels, palette, sizeof *palette);
  SetIndexLocation(m_Pixels);
  m_Palettized = true;
  m_Width = size.x;
  m_Height = size.y;
  ResetClipRect();
  SetModified();
}

void MBitmap::CreatePalletized(const MVector2DT<int>& size, const MPalette& palette) {
  // Worked out before the call below changes the members it looks at. Only a new block receives
  // the given palette; a palettised bitmap already of this size keeps its own.
  const bool fresh = !(m_Pixels && m_Palettized && size.x == m_Width && size.y == m_Height);
  CreatePalletized(size);
  if (fresh && m_Pixels) std::memcpy(m_Pixels, &palette, sizeof palette);
}

// The old pixels go before the source is read, so other must be a different bitmap; the callers
// here rule out self-copies first. The source's clip rectangle is not carried over.
void MBitmap::Duplicate(const MBitmap& other) {
  FreePixels();
  // Takes only the smooth scaling bit from the source; the other flags stay this bitmap's own.
  m_Flags = static_cast<uint8_t>((m_Flags & ~kSmoothScaling) | (other.m_Flags & kSmoothScaling));
  if (!other.m_Pixels || other.IsEmpty()) {
    SetModified();
    return;
  }
  if (other.m_Palettized) {
    unsigned char* block = AllocatePixels(PalettisedBytes(other.m_Width, other.m_Height));
    std::memcpy(block, other.m_Pixels, kPaletteBytes);
    // Palette and indices are copied separately around this call, because the source's stored
    // pointer leads into the source's block.
    SetIndexLocation(block);
    std::memcpy(block + kIndexOffset, other.GetIndices(), static_cast<size_t>(other.m_Width) * other.m_Height);
    m_Pixels = block;
    m_Palettized = true;
  } else {
    const long long bytes = ColorBytes(other.m_Width, other.m_Height);
    m_Pixels = AllocatePixels(bytes);
    std::memcpy(m_Pixels, other.m_Pixels, static_cast<size_t>(bytes));
  }
  m_Width = other.m_Width;
  m_Height = other.m_Height;
  ResetClipRect();
  SetModified();
}

// Null for a 32-bit or empty bitmap. The pointer is read out by memcpy, as it lies among plain
// bytes.
unsigned char* MBitmap::GetIndices() const {
  if (!m_Palettized || !m_Pixels) return nullptr;
  unsigned char* indices;
  std::memcpy(&indices, m_Pixels + kPaletteBytes, sizeof indices);
  return indices;
}

void MBitmap::MakeNonpalletized() {
  if (!m_Palettized || !m_Pixels || IsEmpty()) return;
  const long long count = static_cast<long long>(m_Width) * m_Height;
  // Allocated before the old block is freed: the loop reads the old palette and indices, and if
  // this throws the bitmap is unchanged.
  unsigned char* block = AllocatePixels(count * 4);
  const MPalette& palette = *GetPalette();
  const unsigned char* indices = GetIndices();
  MColor* colors = reinterpret_cast<MColor*>(block);
  for (long long i = 0; i < count; ++i) colors[i] = palette.m_Colors[indices[i]];
  // FreePixels zeroes the size, so it is saved across the call.
  const int width = m_Width, height = m_Height;
  FreePixels();
  m_Pixels = block;
  m_Width = width;
  m_Height = height;
  ResetClipRect();
  SetModified();
}

void MBitmap::SwapToGetRGBA() {
  if (!m_Pixels) return;
  // A palettised bitmap needs only its 256 palette entries swapped; the indices stay valid. A
  // second call restores the former order.
  MColor* colors = m_Palettized ? GetPalette()->m_Colors : GetColors();
  const long long count = m_Palettized ? 256 : static_cast<long long>(m_Width) * m_Height;
  for (long long i = 0; i < count; ++i) {
    const uint8_t red = colors[i].r;
    colors[i].r = colors[i].b;
    colors[i].b = red;
  }
}

// ---- MBitmap: unblended operations --------------------------------------------------------

void MBitmap::Fill(MColor colour) {
  if (!m_Pixels) return;
  // Giving every palette entry the colour changes every pixel without touching an index. The clip
  // rectangle plays no part here.
  MColor* colors = m_Palettized ? GetPalette()->m_Colors : GetColors();
  const long long count = m_Palettized ? 256 : static_cast<long long>(m_Width) * m_Height;
  for (long long i = 0; i < count; ++i) colors[i] = colour;
  SetModified();
}

// Writes the colour as it is, alpha included, with no blending. Palettised bitmaps are left alone,
// since four-byte pixels would not fit their one-byte layout.
void MBitmap::FillRectangleFast(MRectT<int> rect, MColor colour) {
  if (!m_Pixels || m_Palettized || ClipRectangle(rect)) return;
  const Ipp8u value[4] = {colour.r, colour.g, colour.b, colour.a};
  ippiSet_8u_C4R(value, m_Pixels + (static_cast<long long>(rect.top) * m_Width + rect.left) * 4, m_Width * 4,
                 IppiSize{rect.GetWidth(), rect.GetHeight()});
  SetModified();
}

void MBitmap::BitBltFast(MRectT<int> dst, MBitmap& source, MVector2DT<int> pos) {
  // Palettised blocks hold one byte per pixel: a 4-byte copy would read past them.
  if (!m_Pixels || !source.m_Pixels || m_Palettized || source.m_Palettized) return;
  if (ClipBlockTransfer(dst, source, pos)) return;
  const Ipp8u* from = source.m_Pixels + (static_cast<long long>(pos.y) * source.m_Width + pos.x) * 4;
  Ipp8u* to = m_Pixels + (static_cast<long long>(dst.top) * m_Width + dst.left) * 4;
  int fromStep = source.m_Width * 4, toStep = m_Width * 4;
  // A block moving down within one bitmap would overwrite source rows before they are read
  // if copied from the top: copy it from the bottom row up (each row copy handles overlap).
  if (&source == this && dst.top > pos.y) {
    // Both pointers move to their last row and the steps turn negative, so the loop below needs no
    // second form. Moving rows 0 to 4 down by two copies row 4 to row 6 first, before row 2 is
    // written over row 4.
    const long long lastRow = dst.GetHeight() - 1;
    from += lastRow * fromStep;
    to += lastRow * toStep;
    fromStep = -fromStep;
    toStep = -toStep;
  }
  // Rows through the vector copy: the library's block move of a row runs at a fraction of
  // the memory's speed on some processors when the two rows lie a whole page apart.
  for (int y = 0, width = dst.GetWidth(), height = dst.GetHeight(); y < height; ++y)
    MPixelRows_CopyPtr(reinterpret_cast<uint32_t*>(to + static_cast<long long>(y) * toStep),
                       reinterpret_cast<const uint32_t*>(from + static_cast<long long>(y) * fromStep), width);
  SetModified();
}

void MBitmap::Crop(MRectT<int> rect) {
  // Returns before the conversion below, so a crop to the whole area leaves a palettised bitmap
  // palettised; other crops turn it into a 32-bit one.
  if (rect == MRectT<int>(0, 0, m_Width - 1, m_Height - 1)) return;
  MakeNonpalletized();
  rect = rect.Intersect(MRectT<int>(0, 0, m_Width - 1, m_Height - 1));
  MBitmap cropped;
  cropped.Create(rect.GetSize());
  if (!cropped.IsEmpty()) cropped.BitBltFast(MRectT<int>(0, 0, cropped.m_Width - 1, cropped.m_Height - 1), *this, rect.GetTopLeft());
  FreePixels();
  // The block changes owner; the pointer in cropped is cleared below so that its destructor does
  // not free the pixels now held here.
  m_Pixels = cropped.m_Pixels;
  m_Width = cropped.m_Width;
  m_Height = cropped.m_Height;
  cropped.m_Pixels = nullptr;
  cropped.SetEmptyShape();
  ResetClipRect();
  SetModified();
}

// Moves the block without copying. The other bitmap must not be this one, as the old pixels are
// freed first; its pointer is cleared before its own FreePixels, which then only drops its texture
// and shape. This bitmap's flags stay.
void MBitmap::TakePixels(MBitmap& other) {
  FreePixels();
  m_Pixels = other.m_Pixels;
  m_Palettized = other.m_Palettized;
  m_Width = other.m_Width;
  m_Height = other.m_Height;
  other.m_Pixels = nullptr;
  other.m_Palettized = false;
  other.FreePixels();
  ResetClipRect();
  SetModified();
}

// ---- MBitmap: resampling and rotation -------------------------------------------------------

MColor MBitmap::GetItemf(float x, float y) const {
  // Reads the block as 32-bit colours without checking, so the bitmap must hold pixels and not be
  // palettised.
  return MBitmapSampling::Bilinear(reinterpret_cast<const MColor*>(m_Pixels), m_Width, m_Height, x, y);
}

MColor MBitmap::GetItemfCubic(float x, float y) const {
  int columns[4], rows[4];
  // CubicCell supplies the four columns, and then the four rows, around the point. Each row is
  // blended along x first, and the four results are then blended down y. As with GetItemf, the
  // pixels must be 32-bit.
  const float tx = MBitmapSampling::CubicCell(x, m_Width, columns);
  const float ty = MBitmapSampling::CubicCell(y, m_Height, rows);
  float along[4][4];
  for (int r = 0; r < 4; ++r) MBitmapSampling::CubicRow(&At(0, rows[r]), columns, tx, along[r]);
  return MBitmapSampling::CubicColumn(along[0], along[1], along[2], along[3], ty);
}

// Turns a quarter clockwise: the new pixel (x, y) comes from the old (y, oldHeight - 1 - x). In an
// image 3 wide and 2 high, the old bottom-left (0, 1) lands at (0, 0) and the old top-left at (1,
// 0).
void MBitmap::RotateRight() {
  if (!m_Pixels || IsEmpty()) return;
  const int oldWidth = m_Width, oldHeight = m_Height;
  MBitmap rotated;
  if (m_Palettized) {
    rotated.CreatePalletized({oldHeight, oldWidth}, *GetPalette());
    const unsigned char* from = GetIndices();
    unsigned char* to = rotated.GetIndices();
    for (int y = 0; y < oldWidth; ++y)
      for (int x = 0; x < oldHeight; ++x)
        to[static_cast<long long>(y) * oldHeight + x] = from[static_cast<long long>(oldHeight - 1 - x) * oldWidth + y];
  } else {
    rotated.Create({oldHeight, oldWidth});
    for (int y = 0; y < oldWidth; ++y)
      for (int x = 0; x < oldHeight; ++x) rotated.At(x, y) = At(y, oldHeight - 1 - x);
  }
  TakePixels(rotated);
}

// Sides are halved rounding down, so 5 by 5 gives 2 by 2 and the odd last row and column are
// dropped. A side of 1 gives an empty bitmap.
void MBitmap::CreateHalfSized(const MBitmap& source) {
  if (&source == this) {
    const MBitmap copy(source);
    CreateHalfSized(copy);
    return;
  }
  Clear();
  const MVector2DT<int> size(source.m_Width / 2, source.m_Height / 2);
  if (!source.m_Pixels || size.x < 1 || size.y < 1) {
    SetModified();
    return;
  }
  // Indices cannot be averaged, as neighbouring numbers need not be similar colours, so the
  // top-left index of each two-by-two block is kept.
  if (source.m_Palettized) {
    CreatePalletized(size, *source.GetPalette());
    const unsigned char* from = source.GetIndices();
    unsigned char* to = GetIndices();
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x)
        to[static_cast<long long>(y) * size.x + x] = from[static_cast<long long>(2 * y) * source.m_Width + 2 * x];
    return;
  }
  CreateUnfilled(size);
  HalveRows(source, 0, size.y);
}

void MBitmap::CreateHalfSized(const MBitmap& source, int threads) {
  constexpr long long kBandedPixels = 1 << 20;
  const int rows = source.m_Height / 2;
  // Falls back to one thread for small or palettised sources, for a source that is this bitmap,
  // and when there would be fewer than two result rows per thread.
  if (threads < 2 || &source == this || !source.m_Pixels || source.m_Palettized || source.m_Width < 2 || rows < 2 * threads ||
      static_cast<long long>(source.m_Width) * source.m_Height < kBandedPixels) {
    CreateHalfSized(source);
    return;
  }
  // The helpers hold decoding threads' places: as many bands as this thread and they make.
  MDecodingThreads::Places places(threads - 1);
  if (places.GetCount() < 1) {
    CreateHalfSized(source);
    return;
  }
  threads = 1 + places.GetCount();
  Clear();
  CreateUnfilled({source.m_Width / 2, rows});
  // Rounded up so that the bands cover every row: 1,000 rows on three threads give 334, and the
  // bands start at 0, 334 and 668, the last being shorter. Bands share no output row, so the
  // threads need no lock.
  const int band = (rows + threads - 1) / threads;
  std::vector<std::thread> helpers;
  int first = band;  // this thread halves the first band
  for (; first < rows; first += band)
    if (!places.Start(helpers, [this, &source, first, last = std::min(rows, first + band)] { HalveRows(source, first, last); }))
      break;  // the rest on this thread
  HalveRows(source, 0, band);
  if (first < rows) HalveRows(source, first, rows);
  // The helpers use this bitmap and the source, so all must finish before returning.
  for (std::thread& helper : helpers) helper.join();
}

// Fills result rows firstRow up to but not including lastRow, two source rows to each. The result
// must already have its size and block, and both bitmaps must be 32-bit.
void MBitmap::HalveRows(const MBitmap& source, int firstRow, int lastRow) {
  const MVector2DT<int> size(m_Width, m_Height);
  const uint32_t* from = reinterpret_cast<const uint32_t*>(source.m_Pixels);
  uint32_t* to = reinterpret_cast<uint32_t*>(m_Pixels);
  for (int y = firstRow; y < lastRow; ++y) {
    const uint32_t* upper = from + static_cast<long long>(2 * y) * source.m_Width;
    const uint32_t* lower = upper + source.m_Width;
    uint32_t* out = to + static_cast<long long>(y) * size.x;
    for (int x = 0; x < size.x; ++x) {
      const uint32_t block[4] = {upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]};
      // The AND of the four alphas is 255 only when each of them is.
      if ((block[0] & block[1] & block[2] & block[3]) >> 24 == 255) {
        // Opaque: red and blue, then green, summed in 16-bit lanes of one word (four bytes
        // sum to at most 1,020), each sum shifted down by two.
        uint32_t redBlue = 0, green = 0;
        for (const uint32_t c : block) {
          redBlue += c & 0x00ff00ff;
          green += (c >> 8) & 0xff;
        }
        // The mask removes the two low bits of the blue sum that the shift pushes towards the red
        // lane. Reds of 10, 20, 30 and 41 sum to 101 and give 25.
        out[x] = ((redBlue >> 2) & 0x00ff00ff) | (green >> 2) << 8 | 0xff000000u;
        continue;
      }
      // Colours are weighted by alpha so that hidden colours do not bleed in: one pixel of red 200
      // at alpha 255 beside three fully transparent ones gives 51,000 / 255 = 200, with alpha 255
      // >> 2 = 63.
      uint32_t sum = 0, red = 0, greenSum = 0, blue = 0;
      for (const uint32_t c : block) {
        const uint32_t alpha = c >> 24;
        sum += alpha;
        red += (c & 0xff) * alpha;
        greenSum += ((c >> 8) & 0xff) * alpha;
        blue += ((c >> 16) & 0xff) * alpha;
      }
      if (sum > 0) {
        out[x] = ExactQuotient(red, sum) | ExactQuotient(greenSum, sum) << 8 | ExactQuotient(blue, sum) << 16 | (sum >> 2) << 24;
      } else {
        // All four are fully transparent, so there is no weight to divide by; the first pixel's
        // colour is kept at alpha 0.
        out[x] = block[0] & 0x00ffffff;
      }
    }
  }
}

void MBitmap::CreateSized(const MBitmap& source, const MVector2DT<int>& size, int mode) {
  // The result replaces this bitmap's pixels before the source has been read, so a source that is
  // this bitmap is copied first.
  if (&source == this) {
    const MBitmap copy(source);
    CreateSized(copy, size, mode);
    return;
  }
  if (size == source.GetSize()) {
    Duplicate(source);
    return;
  }
  // Only the width decides: a wider result raises modes below 2 to 1, while modes of 2 and above
  // stay as given.
  if (size.x > source.m_Width && mode < 2) mode = 1;
  // Exactly half size is averaged whatever the mode. This comes before the palette conversion, so
  // a palettised source stays palettised here, while other new sizes give a 32-bit result.
  if (size.x == source.m_Width / 2 && size.y == source.m_Height / 2) {
    CreateHalfSized(source);
    return;
  }
  // The samplers read 32-bit pixels: a palettised source is stretched from a converted copy.
  if (source.m_Palettized) {
    MBitmap converted(source);
    converted.MakeNonpalletized();
    CreateSized(converted, size, mode);
    return;
  }
  Clear();
  Create(size);
  SetModified();
  if (IsEmpty()) return;
  StretchBlt<MColorOp::CopyOp, MBitmap>(MRectT<int>(0, 0, m_Width - 1, m_Height - 1), source, 0, 0,
                                        static_cast<float>(source.m_Width - 1), static_cast<float>(source.m_Height - 1),
                                        MColorOp::CopyOp{MColor(0, 0, 0, 255)}, mode);
}

// The resized copy is built aside, so a failed allocation leaves this bitmap as it was, and its
// flags survive the exchange.
void MBitmap::ChangeSize(const MVector2DT<int>& size, int mode) {
  if (size == GetSize()) return;
  MBitmap resized;
  resized.CreateSized(*this, size, mode);
  TakePixels(resized);
}

// x and y are not checked and must lie inside a bitmap that has pixels. The 32-bit case assembles
// the word byte by byte, first byte lowest, so the result does not depend on the machine's byte
// order.
uint32_t MBitmap::GetPixel(int x, int y) const {
  const long long index = static_cast<long long>(y) * m_Width + x;
  if (m_Palettized) return GetPalette()->m_Colors[GetIndices()[index]].GetWord();
  const unsigned char* p = m_Pixels + index * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
