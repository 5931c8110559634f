/*
 * Builds, replaces and reads an owned array of coverage bytes, one per pixel. New coverage comes
 * from Allocate, from Load or from another mask through TakeCoverage; each frees the old state
 * and, for a non-empty result, sets the size, resets the clip and marks the mask modified.
 * Operations whose source and target may be the same mask work in a temporary one and then move
 * its array over.
 */
#include "graphics/MAlphaMask.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"

namespace {
[[noreturn]] void ThrowInvalidContent() {
  throw MException("", MStringT<60>("Alphamask stream content is invalid."), 0);
}

// The first piece of coverage a load reads (64 KB); each further piece doubles the room.
constexpr long long kFirstLoadPiece = 1 << 16;

// Shifting unsigned bytes makes the result independent of the machine's byte order: 00 01 00 00
// reads as 256.
int32_t Int32At(const unsigned char* bytes) {
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                              uint32_t(bytes[3]) << 24);
}
}  // namespace

MAlphaMask::~MAlphaMask() { Clear(); }

void MAlphaMask::Clear() {
  DeleteTexture();
  delete m_TintedBitmap;
  m_TintedBitmap = nullptr;
  delete[] m_Pixels;
  m_Pixels = nullptr;
  SetEmptyShape();
}

void MAlphaMask::Allocate(const MVector2DT<int>& size, bool zero) {
  // Clearing first means that a failure below leaves an empty mask; the size is set only once the
  // array exists.
  Clear();
  if (size.x < 1 || size.y < 1) return;
  // Widened before multiplying: 65536 x 65536 would overflow an int before it could be compared.
  const long long bytes = static_cast<long long>(size.x) * size.y;
  if (bytes > INT32_MAX) throw MException("", MStringT<60>("Out of memory."), 0);
  m_Pixels = new (std::nothrow) uint8_t[static_cast<size_t>(bytes)];
  if (!m_Pixels) throw MException("", MStringT<60>("Out of memory."), 0);
  if (zero) std::memset(m_Pixels, 0, static_cast<size_t>(bytes));
  m_Width = size.x;
  m_Height = size.y;
  ResetClipRect();
  SetModified();
}

void MAlphaMask::Create(const MVector2DT<int>& size) { Allocate(size, true); }

void MAlphaMask::Fill(unsigned char value) {
  if (m_Pixels) std::memset(m_Pixels, value, static_cast<size_t>(static_cast<long long>(m_Width) * m_Height));
  // Its alpha was made from the old coverage, and GetBitmap compares only the colour.
  delete m_TintedBitmap;
  m_TintedBitmap = nullptr;
}

void MAlphaMask::TakeCoverage(MAlphaMask& other) {
  Clear();
  m_Pixels = other.m_Pixels;
  m_Width = other.m_Width;
  m_Height = other.m_Height;
  // Must come before other.Clear(), which would otherwise free the array just taken. other must
  // not be this mask, since the Clear() at the top would destroy its coverage.
  other.m_Pixels = nullptr;
  other.Clear();
  ResetClipRect();
  SetModified();
}

void MAlphaMask::GetRotatedL(MAlphaMask& out) const {
  // Allocate frees the target's array, so turning a mask into itself needs a separate target until
  // the reading is done.
  if (&out == this) {
    MAlphaMask turned;
    GetRotatedL(turned);
    out.TakeCoverage(turned);
    return;
  }
  // Every byte is written below, so zeroing is skipped. With width 3, source (2, 0), the top right
  // pixel, lands at (0, 0).
  out.Allocate({m_Pixels ? m_Height : 0, m_Pixels ? m_Width : 0}, false);
  for (int y = 0; y < out.m_Height; ++y)
    for (int x = 0; x < out.m_Width; ++x) out.At(x, y) = GetValue(m_Width - 1 - y, x);
}

void MAlphaMask::GetRotatedR(MAlphaMask& out) const {
  if (&out == this) {
    MAlphaMask turned;
    GetRotatedR(turned);
    out.TakeCoverage(turned);
    return;
  }
  out.Allocate({m_Pixels ? m_Height : 0, m_Pixels ? m_Width : 0}, false);
  for (int y = 0; y < out.m_Height; ++y)
    for (int x = 0; x < out.m_Width; ++x) out.At(x, y) = GetValue(y, m_Height - 1 - x);
}

void MAlphaMask::CreateSized(const MAlphaMask& source, const MVector2DT<int>& size, int mode) {
  if (&source == this) {
    MAlphaMask resized;
    resized.CreateSized(*this, size, mode);
    TakeCoverage(resized);
    return;
  }
  if (size == source.GetSize()) {
    Allocate(source.m_Pixels ? size : MVector2DT<int>(), false);
    if (m_Pixels) std::memcpy(m_Pixels, source.m_Pixels, static_cast<size_t>(static_cast<long long>(m_Width) * m_Height));
    SetModified();
    return;
  }
  if (size.x > source.m_Width && mode < 2) mode = 1;
  // Zeroed because StretchBlt returns at once for an empty source, and the new mask is then blank
  // rather than undefined.
  Create(size);
  StretchBlt(MRectT<int>(0, 0, m_Width - 1, m_Height - 1), source, 0, 0, static_cast<float>(source.m_Width - 1),
             static_cast<float>(source.m_Height - 1), MAlphaOp::Set{255}, mode);
  SetModified();
}

void MAlphaMask::ChangeSize(const MVector2DT<int>& size, int mode) {
  if (size == GetSize()) return;
  // Nothing of this mask changes until the resampled one is complete, so a throw leaves it as it
  // was.
  MAlphaMask resized;
  resized.CreateSized(*this, size, mode);
  TakeCoverage(resized);
}

MBitmap* MAlphaMask::GetBitmap(MColor colour) {
  if (m_TintedBitmap && m_TintedColor == colour) return m_TintedBitmap;
  MBitmap* tinted = new MBitmap(GetSize());
  if (MColor* pixels = tinted->GetColors()) {
    const long long count = static_cast<long long>(m_Width) * m_Height;
    for (long long i = 0; i < count; ++i)
      pixels[i] = MColor(colour.r, colour.g, colour.b, static_cast<uint8_t>(((colour.a + 1) * m_Pixels[i]) >> 8));
  }
  // The new bitmap is complete before the old one goes. A pointer from an earlier call with
  // another colour is invalid from here on.
  delete m_TintedBitmap;
  m_TintedBitmap = tinted;
  m_TintedColor = colour;
  return tinted;
}

MVector2DT<int> MAlphaMask::ReadStoredSize(MStream& stream) {
  unsigned char header[20];
  if (stream.Read(header, 4) != 4) MStream::ThrowOperatorError();
  if (std::memcmp(header, "MASK", 4) != 0) ThrowInvalidContent();
  // Reads the last two words as well, without using them, to leave the stream at the first
  // coverage byte.
  for (int field = 1; field < 5; ++field)
    if (stream.Read(header + 4 * field, 4) != 4) MStream::ThrowOperatorError();
  const int32_t width = Int32At(header + 4), height = Int32At(header + 8);
  if (width < 0 || height < 0 || static_cast<long long>(width) * height > MBitmap::kMaxPicturePixels)
    ThrowInvalidContent();
  return {width, height};
}

void MAlphaMask::Load(MStream& stream) {
  // Checked before anything changes: the mask stays as it was.
  const MVector2DT<int> size = ReadStoredSize(stream);
  const int32_t width = size.x, height = size.y;
  const long long bytes = static_cast<long long>(width) * height;
  if (bytes == 0) {
    Allocate({width, height}, false);
    return;
  }
  // The header may claim up to 32 MB, and a compressed stream cannot tell how much it holds:
  // the coverage is read in pieces into room that doubles as they arrive, so a stream that
  // ends early fails having taken at most twice what it held, never the size it claimed.
  // No mask of undefined bytes is left behind: short coverage, or a stream that fails
  // while delivering it, leaves the mask empty.
  std::unique_ptr<uint8_t[]> pixels;
  try {
    long long room = 0, filled = 0;
    while (filled < bytes) {
      // For 200000 bytes the room grows to 65536, 131072 and 200000, and the reads take 65536,
      // 65536 and 68928.
      const long long grown = std::min(bytes, std::max<long long>(2 * room, kFirstLoadPiece));
      std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[static_cast<size_t>(grown)]);
      if (!larger) throw MException("", MStringT<60>("Out of memory."), 0);
      if (filled > 0) std::memcpy(larger.get(), pixels.get(), static_cast<size_t>(filled));
      pixels = std::move(larger);
      room = grown;
      const long long read = stream.Read(pixels.get() + filled, room - filled);
      if (read != room - filled) MStream::ThrowOperatorError();
      filled = room;
    }
  } catch (...) {
    Clear();
    throw;
  }
  Clear();
  m_Pixels = pixels.release();
  m_Width = width;
  m_Height = height;
  ResetClipRect();
  SetModified();
}

void MAlphaMask::Load(const void* block, int size, char mayBeCompressed) {
  if (mayBeCompressed) {
    try {
      MMemoryStream memory;
      memory.Attach(const_cast<void*>(block), size);
      // Declared after memory so that it is destroyed before the stream it reads.
      MZLibStream inflater;
      inflater.Reset(&memory, 0, 100);
      Load(inflater);
      return;
    } catch (MException&) {
      // Not a compressed mask: read the block as it stands.
    }
  }
  // A new stream starts at the block's first byte again, whatever the failed attempt consumed.
  MMemoryStream memory;
  memory.Attach(const_cast<void*>(block), size);
  Load(memory);
}
