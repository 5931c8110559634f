#pragma once
// MAlphaMask: an 8-bit coverage image (0 nothing, 255 full coverage) that the drawers paint
// in a colour: glyphs, text renderings, icons and shape fills. Besides the coverage: the
// mask-onto-mask operations (stretching, adding, rotating, resizing), a tinted bitmap of
// itself and the reader of the stored "MASK" form.
//
// "MASK" stream (32-bit little-endian integers): "MASK", width, height, two reserved words,
// then width x height coverage bytes, top row first. Stored masks come from the style's
// resources and from byte blocks compiled in, zlib-compressed or plain. The reader checks
// what it reads: a wrong magic, a negative side or a size above the readers' limit
// (MBitmap::kMaxPicturePixels) fail with "Alphamask stream content is invalid." and a short
// header with the stream's read error, all before anything changes; coverage that comes up
// short leaves the mask empty before the read error goes on. The coverage is read in pieces
// into room that grows as they arrive, so a stream claiming a large mask takes only about
// what it holds.
//
// MAlphaOp: how a mask operation writes a source coverage s into a destination byte d, with
// the operation's value v (an opacity, 255 full strength).
//
// Threads: a mask is used by one thread at a time.
#include <cstdint>

#include "graphics/MBitmap.h"
#include "kernel/MSet.h"
#include "kernel/MString.h"

class MFont;
class MStream;

namespace MAlphaOp {
// d = ((v + 1) x s) >> 8 (shape fills); d = (v x (s + 1)) >> 8 in stretch blits.
struct Set {
  unsigned char m_Value = 255;
  void Process(uint8_t& d, unsigned char s) const { d = static_cast<uint8_t>(((m_Value + 1) * s) >> 8); }
  void ProcessStretched(uint8_t& d, unsigned char s) const { d = static_cast<uint8_t>((m_Value * (s + 1)) >> 8); }
};
// d = min(255, d + (((v + 1) x s) >> 8)).
struct Add {
  unsigned char m_Value = 255;
  void Process(uint8_t& d, unsigned char s) const {
    const int sum = d + (((m_Value + 1) * s) >> 8);
    d = static_cast<uint8_t>(sum > 255 ? 255 : sum);
  }
};
// d = max(d, ((v + 1) x s) >> 8): raises the alpha byte of bitmap pixels under a line.
struct Max {
  unsigned char m_Value = 255;
  void Process(uint8_t& d, unsigned char s) const {
    const int value = ((m_Value + 1) * s) >> 8;
    if (value > d) d = static_cast<uint8_t>(value);
  }
};
}  // namespace MAlphaOp

class MAlphaMask : public MBaseBitmap {
 public:
  MAlphaMask() = default;
  // Throws as Create.
  explicit MAlphaMask(MVector2DT<int> size) { Create(size); }
  ~MAlphaMask() override;

  // Size 0 x 0 and the empty clip without freeing anything (a mask set up inside another
  // object's memory).
  void Init() { SetEmptyShape(); }
  // Deletes texture, tinted bitmap and coverage; the mask becomes empty.
  void Clear();
  // Zero coverage of size, clip the whole mask, marked modified; a side below 1 leaves the
  // mask empty. Throws MException "Out of memory." when width x height exceeds a signed
  // 32-bit integer (the mask then empty).
  void Create(const MVector2DT<int>& size);
  // Every coverage byte becomes value; the tinted bitmap goes. Size, clip and marks stay.
  void Fill(unsigned char value);

  // The output becomes this mask turned a quarter counter-clockwise (source (x, y) to
  // (y, width - 1 - x)) or clockwise (to (height - 1 - y, x)); height x width, clip whole.
  void GetRotatedL(MAlphaMask& out) const;
  void GetRotatedR(MAlphaMask& out) const;

  // Fills dst of this mask from the source positions (sx0, sy0)..(sx1, sy1) (corner pixel
  // centres), clipped as the bitmap stretch, each byte op.ProcessStretched of the sample.
  // Mode 0 nearest (halves to even), any other bilinear; nearest whenever the source is
  // narrower or lower than 2 pixels. Leaves the tinted bitmap.
  template <class Op, class Source>
  void StretchBlt(MRectT<int> dst, const Source& source, float sx0, float sy0, float sx1, float sy1, Op op, int mode);
  // This mask becomes source resampled to size: an exact copy at the same size, else a
  // stretch of corner centres onto corner centres at full strength (enlarging the width
  // never samples the nearest pixel). Marked modified. Throws as Create.
  void CreateSized(const MAlphaMask& source, const MVector2DT<int>& size, int mode);
  // Resamples in place as CreateSized; the same size changes nothing (tinted bitmap kept).
  void ChangeSize(const MVector2DT<int>& size, int mode);
  // Combines source's coverage into the clipped dst by op.Process, dst's top-left pixel
  // taking the source pixel at pos (clipped as a block transfer); invert uses 255 - s.
  // Leaves the tinted bitmap.
  template <class Op>
  void AlphaMask(MRectT<int> dst, MAlphaMask& source, MVector2DT<int> pos, Op op, int invert);

  // Anti-aliased filled shapes (graphics/MAlphaMaskShapes.h), each pixel written once by
  // op.Process with its coverage, only inside the clip rectangle. A round rectangle of
  // ordered corners with the corner radius min(half the width, half the height, radius),
  // halves truncated (a radius of 0 or less: the plain rectangle); a circle of radius about
  // the centre (a radius below 0 writes nothing). Coverage at a distance d from a corner's
  // or the circle's centre: round(255 clamp(radius + 1 - d, 0, 1)).
  template <class Op>
  void FillRoundRectangle(MRectT<int> rect, int radius, Op op);
  template <class Op>
  void FillCircle(const MVector2DT<int>& centre, int radius, Op op);
  // An anti-aliased stroke between real points (graphics/MAlphaMaskShapes.h): the part
  // inside the clip rectangle is walked from its left end in steps one pixel long (by whole
  // pixels of y when it is nearly vertical), and each step's point is spread over its four
  // pixels by their bilinear shares, added by op. A zero-length stroke still leaves one
  // point; a stroke and its reverse give the same coverage; non-finite ends draw nothing.
  template <class Op>
  void LineF(MVector2DT<double> from, MVector2DT<double> to, Op op);

  // Renders text laid out in rect with the layout flags (graphics/MRenderingDrawer.h) into
  // this mask, each glyph added by op; nothing when the font has no processor.
  void AlignedTextOut(MRectT<int> rect, const MStringT<60>& text, MFont& font, MSet<char> flags, MAlphaOp::Add op);
  // Adds the glyph mask of every item a prepared layout hands out (objects are skipped);
  // the clip rectangle clips them and overlapping glyphs add up.
  template <class Op, class Layout>
  void TextOut(Layout layout, Op& op);

  // A bitmap of the mask's size in colour, alpha ((colour alpha + 1) x coverage) >> 8; the
  // mask owns it and returns the same one while the colour stays. Throws as MBitmap::Create.
  MBitmap* GetBitmap(MColor colour);

  // Reads a "MASK" stream from the stream's position (see above).
  void Load(MStream& stream);
  // Reads only the header of a "MASK" stream and gives the size it claims, failing as Load
  // does on a bad one: a caller weighs the coverage before it is read.
  static MVector2DT<int> ReadStoredSize(MStream& stream);
  // Reads a mask from a memory block (only read, never kept); with mayBeCompressed the
  // block is tried as a zlib stream first, and on any failure read again as plain bytes:
  // only that reading's error reaches the caller.
  void Load(const void* block, int size, char mayBeCompressed);

  // The coverage at (x, y); the caller keeps inside the mask.
  uint8_t GetValue(int x, int y) const { return m_Pixels[static_cast<long long>(y) * m_Width + x]; }
  uint8_t& At(int x, int y) { return m_Pixels[static_cast<long long>(y) * m_Width + x]; }

  MBitmap* m_TintedBitmap = nullptr;          // owned; the last GetBitmap result
  MColor m_TintedColor{255, 255, 255, 255};  // its colour (all bits set while none was made)
  uint8_t* m_Pixels = nullptr;                // owned (new[]), width x height bytes; null while empty

 private:
  // Clear, then coverage of size with undefined bytes (size checked as Create).
  void Allocate(const MVector2DT<int>& size, bool zero);
  // Takes over other's coverage and size (other ends empty); clip whole, marked modified.
  void TakeCoverage(MAlphaMask& other);
};

// ---- MAlphaMask templates ----------------------------------------------------------------

template <class Op, class Source>
void MAlphaMask::StretchBlt(MRectT<int> dst, const Source& source, float sx0, float sy0, float sx1, float sy1, Op op,
                            int mode) {
  if (!m_Pixels || !source.m_Pixels || source.IsEmpty()) return;
  StretchRange range;
  if (ClipStretch(dst, source.GetSize(), sx0, sy0, sx1, sy1, range)) return;
  const int width = source.m_Width, height = source.m_Height;
  if (width < 2 || height < 2) mode = 0;
  for (int y = range.top; y <= range.bottom; ++y) {
    const float v = range.v0 + static_cast<float>(y - range.top) * range.stepY;
    for (int x = range.left; x <= range.right; ++x) {
      const float u = range.u0 + static_cast<float>(x - range.left) * range.stepX;
      unsigned char s;
      if (mode == 0) {
        long nx = std::lrint(u), ny = std::lrint(v);
        nx = nx < 0 ? 0 : (nx >= width ? width - 1 : nx);
        ny = ny < 0 ? 0 : (ny >= height ? height - 1 : ny);
        s = source.GetValue(static_cast<int>(nx), static_cast<int>(ny));
      } else {
        int ix = static_cast<int>(u), iy = static_cast<int>(v);
        ix = ix < 0 ? 0 : (ix > width - 2 ? width - 2 : ix);
        iy = iy < 0 ? 0 : (iy > height - 2 ? height - 2 : iy);
        const float fx = u - static_cast<float>(ix), fy = v - static_cast<float>(iy);
        const int top = static_cast<int>((1 - fx) * source.GetValue(ix, iy) + fx * source.GetValue(ix + 1, iy)) & 255;
        const int bottom =
            static_cast<int>((1 - fx) * source.GetValue(ix, iy + 1) + fx * source.GetValue(ix + 1, iy + 1)) & 255;
        s = static_cast<unsigned char>(static_cast<int>(static_cast<float>(top) + static_cast<float>(bottom - top) * fy) & 255);
      }
      op.ProcessStretched(At(x, y), s);
    }
  }
}

template <class Op>
void MAlphaMask::AlphaMask(MRectT<int> dst, MAlphaMask& source, MVector2DT<int> pos, Op op, int invert) {
  if (!m_Pixels || !source.m_Pixels) return;
  if (ClipBlockTransfer(dst, source, pos)) return;
  for (int y = dst.top; y <= dst.bottom; ++y)
    for (int x = dst.left; x <= dst.right; ++x) {
      const uint8_t s = source.GetValue(pos.x + x - dst.left, pos.y + y - dst.top);
      op.Process(At(x, y), invert ? static_cast<uint8_t>(255 - s) : s);
    }
}

template <class Op, class Layout>
void MAlphaMask::TextOut(Layout layout, Op& op) {
  typename Layout::Params item;
  while (layout.GetNext(item)) {
    if (!item.m_Glyph) continue;
    MAlphaMask& glyph = *item.m_Glyph;
    AlphaMask(MRectT<int>(item.m_GlyphX, item.m_GlyphY, item.m_GlyphX + glyph.m_Width - 1,
                          item.m_GlyphY + glyph.m_Height - 1),
              glyph, MVector2DT<int>(0, 0), op, 0);
  }
}
