/*
 * Passes drawing calls up a chain of parent drawers, each adding its own offset to the
 * destination, so that code can draw in local coordinates at any nesting depth. Without a parent,
 * drawing does nothing and queries return fallback values. On top of the forwarding stand the text
 * shadow, the placing and scaling of images within an area, and a guard that sets a clip rectangle
 * and puts the former one back. These work in local coordinates and leave the shift to the
 * forwarding calls, except for text, which is shifted once for the whole chain.
 */
#include "graphics/MDrawer.h"

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MFont.h"

// A width of 0 means "the rest of the parent": with a parent 200 wide and an offset of 30 the
// result is 170. The parent may in turn ask its own parent. GetHeight follows the same rule.
int MDrawer::GetWidth() {
  if (m_Size.x != 0) return m_Size.x;
  return m_Parent ? m_Parent->GetWidth() - m_Offset.x : 0;
}

int MDrawer::GetHeight() {
  if (m_Size.y != 0) return m_Size.y;
  return m_Parent ? m_Parent->GetHeight() - m_Offset.y : 0;
}

MAlphaMask* MDrawer::GetIcon(MStdIcon::Enum icon) { return m_Parent ? m_Parent->GetIcon(icon) : nullptr; }
MBitmap* MDrawer::GetBitmap(MStdBitmap::Enum bitmap) { return m_Parent ? m_Parent->GetBitmap(bitmap) : nullptr; }
MFont* MDrawer::GetFont(MStdFont::Enum font) { return m_Parent ? m_Parent->GetFont(font) : nullptr; }
// Without a parent the colour is fully transparent black, whereas AdjustColor and the two Convert
// methods hand their argument back unchanged.
MColor MDrawer::GetColor(MStdColor::Enum color) { return m_Parent ? m_Parent->GetColor(color) : MColor(); }
MColor MDrawer::AdjustColor(MColor color) { return m_Parent ? m_Parent->AdjustColor(color) : color; }
int MDrawer::GetMetrics(MStyleMetrics::Enum metric) { return m_Parent ? m_Parent->GetMetrics(metric) : 0; }
int MDrawer::ConvertStandardX(int value) { return m_Parent ? m_Parent->ConvertStandardX(value) : value; }
int MDrawer::ConvertStandardY(int value) { return m_Parent ? m_Parent->ConvertStandardY(value) : value; }

MControlState::Set MDrawer::GetControlState() const {
  return m_Parent ? m_Parent->GetControlState() : MControlState::Set();
}
// No copy of the state is kept here; GetControlState asks the parent again each time.
void MDrawer::SetControlState(MControlState::Set state) {
  if (m_Parent) m_Parent->SetControlState(state);
}

// Rectangles include their right and bottom edges, hence the less one: 100 by 50 gives (0, 0, 99,
// 49). With a parent its clip is translated into local coordinates: that same rectangle seen
// through an offset of (10, 5) is (-10, -5, 89, 44).
MRectT<int> MDrawer::GetClipRect() const {
  if (!m_Parent) return MRectT<int>(0, 0, m_Size.x - 1, m_Size.y - 1);
  return m_Parent->GetClipRect() - m_Offset;
}

// Exact inverse of the shift in GetClipRect, so a rectangle read there can be set again unchanged;
// MClipRect depends on this.
void MDrawer::SetClipRect(const MRectT<int>& rect) {
  if (m_Parent) m_Parent->SetClipRect(rect + m_Offset);
}

namespace {
// The offset is in whole pixels, so the fractional part of a floating-point position is carried
// along rather than rounded.
MRectT<double> Moved(const MRectT<double>& r, MVector2DT<int> offset) {
  return MRectT<double>(r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y);
}
MVector2DT<double> Moved(const MVector2DT<double>& p, MVector2DT<int> offset) {
  return MVector2DT<double>(p.x + offset.x, p.y + offset.y);
}
MVector2DT<int> Moved(const MVector2DT<int>& p, MVector2DT<int> offset) {
  return MVector2DT<int>(p.x + offset.x, p.y + offset.y);
}
}  // namespace

// Only dst is moved, here and in the other blits: src addresses pixels inside the bitmap, which do
// not depend on where the drawer sits.
void MDrawer::PatBltFromRect(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                             MColorOp::Enum op) {
  if (m_Parent) m_Parent->PatBltFromRect(dst + m_Offset, bitmap, src, alpha, op);
}

void MDrawer::BitBlt(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha, MColorOp::Enum op) {
  if (m_Parent) m_Parent->BitBlt(dst + m_Offset, bitmap, src, alpha, op);
}

void MDrawer::AlphaMask(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> src, MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->AlphaMask(dst + m_Offset, mask, src, colour, op);
}

void MDrawer::StretchBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) {
  if (m_Parent) m_Parent->StretchBlt(dst + m_Offset, bitmap, src, alpha, op);
}

void MDrawer::StretchBltF(MRectT<double> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha,
                          MColorOp::Enum op) {
  if (m_Parent) m_Parent->StretchBltF(Moved(dst, m_Offset), bitmap, src, alpha, op);
}

// Goes through BitBlt of this same drawer, which adds the offset; adding it here as well would
// shift the image twice. The mask overload relies on AlphaMask in the same way.
void MDrawer::BitBltImage(MRectT<int> dst, MBitmap& bitmap, MVector2DT<int> src, unsigned char alpha,
                          MColorOp::Enum op) {
  BitBlt(dst, bitmap, src, alpha, op);
}

void MDrawer::BitBltImage(MRectT<int> dst, MAlphaMask& mask, MVector2DT<int> src, MColor colour, MColorOp::Enum op) {
  AlphaMask(dst, mask, src, colour, op);
}

void MDrawer::StretchBltH(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) {
  if (m_Parent) m_Parent->StretchBltH(dst + m_Offset, bitmap, src, alpha, op);
}

void MDrawer::StretchBltV(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, unsigned char alpha, MColorOp::Enum op) {
  if (m_Parent) m_Parent->StretchBltV(dst + m_Offset, bitmap, src, alpha, op);
}

void MDrawer::RotatedBlt(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, float angle, unsigned char alpha,
                         MColorOp::Enum op) {
  if (m_Parent) m_Parent->RotatedBlt(dst + m_Offset, bitmap, src, angle, alpha, op);
}

void MDrawer::StretchBltArc(MRectT<int> dst, MBitmap& bitmap, MRectT<int> src, double angle1, double angle2,
                            unsigned char alpha, MColorOp::Enum op) {
  if (m_Parent) m_Parent->StretchBltArc(dst + m_Offset, bitmap, src, angle1, angle2, alpha, op);
}

void MDrawer::AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags,
                                 MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->AlignedTextOutCore(font, rect, text, flags, colour, op);
}

void MDrawer::LineTo(const MVector2DT<int>& point, const MLineParams& params) {
  if (m_Parent) m_Parent->LineTo(Moved(point, m_Offset), params);
}

void MDrawer::Line(const MVector2DT<int>& from, const MVector2DT<int>& to, const MLineParams& params) {
  if (m_Parent) m_Parent->Line(Moved(from, m_Offset), Moved(to, m_Offset), params);
}

void MDrawer::LineToF(const MVector2DT<double>& point, const MLineParams& params) {
  if (m_Parent) m_Parent->LineToF(Moved(point, m_Offset), params);
}

void MDrawer::LineF(const MVector2DT<double>& from, const MVector2DT<double>& to, const MLineParams& params) {
  if (m_Parent) m_Parent->LineF(Moved(from, m_Offset), Moved(to, m_Offset), params);
}

void MDrawer::LineFinish() {
  if (m_Parent) m_Parent->LineFinish();
}

void MDrawer::Rectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->Rectangle(rect + m_Offset, colour, op);
}

void MDrawer::FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->FillRectangle(rect + m_Offset, colour, op);
}

void MDrawer::FillRectangleGradient(MRectT<int> rect, MColor first, MColor second, MOrientation::Enum orientation,
                                    MColorOp::Enum op) {
  if (m_Parent) m_Parent->FillRectangleGradient(rect + m_Offset, first, second, orientation, op);
}

void MDrawer::RoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->RoundRectangle(rect + m_Offset, radius, colour, op);
}

void MDrawer::FillRoundRectangle(MRectT<int> rect, int radius, MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->FillRoundRectangle(rect + m_Offset, radius, colour, op);
}

void MDrawer::Circle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->Circle(Moved(centre, m_Offset), radius, colour, op);
}

void MDrawer::FillCircle(MVector2DT<int> centre, int radius, MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->FillCircle(Moved(centre, m_Offset), radius, colour, op);
}

void MDrawer::FillTriangle(MVector2DT<int> a, MVector2DT<int> b, MVector2DT<int> c, MColor colour,
                           MColorOp::Enum op) {
  if (m_Parent) m_Parent->FillTriangle(Moved(a, m_Offset), Moved(b, m_Offset), Moved(c, m_Offset), colour, op);
}

// The points stay untouched and the shift travels in the offset argument: a caller's (2, 3) in a
// drawer at (10, 20) goes on as (12, 23). The other polygon and graph methods do likewise, so a
// polygon can be drawn again without undoing anything.
void MDrawer::PolyLine(IntPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) {
  if (m_Parent) m_Parent->PolyLine(polygon, params, Moved(offset, m_Offset));
}

void MDrawer::PolyLineF(FloatPolygon& polygon, const MLineParams& params, const MVector2DT<int>& offset) {
  if (m_Parent) m_Parent->PolyLineF(polygon, params, Moved(offset, m_Offset));
}

void MDrawer::FillPolygon(IntPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset) {
  if (m_Parent) m_Parent->FillPolygon(polygon, colour, op, Moved(offset, m_Offset));
}

void MDrawer::FillPolygonF(FloatPolygon& polygon, MColor colour, MColorOp::Enum op, const MVector2DT<int>& offset) {
  if (m_Parent) m_Parent->FillPolygonF(polygon, colour, op, Moved(offset, m_Offset));
}

void MDrawer::PaintHorizontalPolyLine(FloatPolygon& polygon, const MLineParams& params,
                                      const MVector2DT<int>& offset) {
  if (m_Parent) m_Parent->PaintHorizontalPolyLine(polygon, params, Moved(offset, m_Offset));
}

// The base line is passed on unmoved, like the points; the drawer's shift is in offset alone.
void MDrawer::PaintHorizontalGraph(FloatPolygon& polygon, int baseLine, MGraphColors& colours, MColorOp::Enum op,
                                   const MVector2DT<int>& offset) {
  if (m_Parent) m_Parent->PaintHorizontalGraph(polygon, baseLine, colours, op, Moved(offset, m_Offset));
}

void MDrawer::PaintHorizontalIntervalGraph(FloatPolygon& upper, FloatPolygon& lower, MColor colour,
                                           MColorOp::Enum op, const MVector2DT<int>& offset) {
  if (m_Parent) m_Parent->PaintHorizontalIntervalGraph(upper, lower, colour, op, Moved(offset, m_Offset));
}

void MDrawer::SetPixel(const MVector2DT<int>& point, MColor colour) {
  if (m_Parent) m_Parent->SetPixel(Moved(point, m_Offset), colour);
}

// The text's rectangle is moved here once by the offsets of the whole chain of forwarding
// drawers (a back end's is 0), and AlignedTextOutCore passes it on unchanged: text lands
// where blits do however deeply drawers are nested.
void MDrawer::AlignedTextOut(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                             MColorOp::Enum op) {
  // A fully transparent colour or a font without a processor ends the call before any measuring,
  // and no shadow is drawn either.
  if (colour.a == 0 || !font.HasProcessor()) return;
  // Starts with this drawer's own offset: one at (10, 0) inside another at (5, 20) moves a
  // rectangle at the origin to (15, 20).
  for (const MDrawer* d = this; d; d = d->m_Parent) rect = rect + d->m_Offset;
  if (font.GetLineHeight() > 10) {
    // The shadow's alpha scaled by 256: text alpha 255 with m_TextShadowAlpha 128 gives 256 * 128
    // = 32768, which the shift below turns into 128. Products under 256 would become alpha 0, so
    // that pass is skipped.
    const int shadow = (colour.a + 1) * m_TextShadowAlpha;
    if (shadow >= 256) {
      const MColor inverted(static_cast<uint8_t>(255 - colour.r), static_cast<uint8_t>(255 - colour.g),
                            static_cast<uint8_t>(255 - colour.b), static_cast<uint8_t>(shadow >> 8));
      // Drawn before the text, one pixel right and down, so that the text covers it where they
      // overlap.
      AlignedTextOutCore(font, rect + MVector2DT<int>(1, 1), text, flags, inverted, op);
    }
  }
  AlignedTextOutCore(font, rect, text, flags, colour, op);
}

// Works in extents (a side's length less one) with truncating integer division.
MRectT<int> MDrawer::PlaceImage(const MRectT<int>& area, MVector2DT<int> size, MSet<unsigned char> flags) {
  // 64-bit arithmetic keeps the differences and the products below from overflowing int.
  const long long areaW = static_cast<long long>(area.right) - area.left;
  const long long areaH = static_cast<long long>(area.bottom) - area.top;
  long long w = static_cast<long long>(size.x) - 1, h = static_cast<long long>(size.y) - 1;
  // Also keeps zero divisors out of the scaling below. An extent of 0 is a side of one pixel, so
  // such an image or area yields the empty rectangle too.
  if (w <= 0 || h <= 0 || areaW <= 0 || areaH <= 0) return MRectT<int>(0, 0, -1, -1);
  if (w > areaW || h > areaH) {
    // Shrink by the tighter axis, keeping the aspect ratio.
    if (areaH * w < h * areaW) {
      // Needs the unshrunk h, so it must come before h is replaced. A 200 by 200 image in a 100 by
      // 50 area has extents 199, 199 against 99, 49: 49 * 199 is less than 199 * 99, so height is
      // the tighter axis and both extents become 49, a square of 50 pixels.
      w = areaH * w / h;
      h = areaH;
    } else {
      h = h * areaW / w;
      w = areaW;
    }
  }
  long long x, y;
  // Flag 2 fills the width, 0 aligns left, 1 aligns right, and none of them centres; the first in
  // this order wins. Filling overrides the shrunk width, so the aspect ratio can change. When
  // centring, an odd spare pixel goes to the left: 49 spare pixels split into 25 and 24.
  if (flags.Has(2)) w = areaW, x = area.left;
  else if (flags.Has(0)) x = area.left;
  else if (flags.Has(1)) x = area.right - w;
  else x = area.left + (areaW - w + 1) / 2;
  // The vertical choice is independent of the horizontal one: 5 fills, 3 aligns to the top, 4 to
  // the bottom, none centres.
  if (flags.Has(5)) h = areaH, y = area.top;
  else if (flags.Has(3)) y = area.top;
  else if (flags.Has(4)) y = area.bottom - h;
  else y = area.top + (areaH - h + 1) / 2;
  return MRectT<int>(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + w), static_cast<int>(y + h));
}

MRectT<int> MDrawer::AlignedBlt(const MRectT<int>& area, MBitmap& bitmap, const MRectT<int>& source,
                                MSet<unsigned char> flags, unsigned char alpha, MColorOp::Enum op,
                                MVector2DT<int> size) {
  // A negative x asks for the source's own size; otherwise size decides the layout, while the
  // pixels still come from source.
  if (size.x < 0) size = source.GetSize();
  const MRectT<int> placed = PlaceImage(area, size, flags);
  // Nothing is drawn in this case, and the caller can tell from the empty rectangle it gets back.
  if (placed.IsEmpty()) return placed;
  // Equal sizes need no resampling, so the plain copy is used.
  if (placed.GetSize() == source.GetSize()) BitBltImage(placed, bitmap, source.GetTopLeft(), alpha, op);
  else StretchBlt(placed, bitmap, source, alpha, op);
  return placed;
}

MRectT<int> MDrawer::AlignedBlt(const MRectT<int>& area, MAlphaMask& mask, const MRectT<int>& source,
                                MSet<unsigned char> flags, MColor colour, MColorOp::Enum op, MVector2DT<int> size) {
  if (size.x < 0) size = source.GetSize();
  const MRectT<int> placed = PlaceImage(area, size, flags);
  if (placed.IsEmpty()) return placed;
  if (placed.GetSize() == source.GetSize()) {
    BitBltImage(placed, mask, source.GetTopLeft(), colour, op);
  } else {
    // The drawers blend masks unscaled: a resampled copy of the part is painted.
    MAlphaMask part(source.GetSize());
    // Cutting the part out first keeps neighbouring pixels of a larger mask from bleeding into its
    // edges when it is resampled.
    for (int y = 0; y < part.m_Height; ++y)
      for (int x = 0; x < part.m_Width; ++x) {
        const int sx = source.left + x, sy = source.top + y;
        // The source rectangle may reach beyond the mask; such positions are skipped, not read.
        if (sx >= 0 && sy >= 0 && sx < mask.m_Width && sy < mask.m_Height)
          part.m_Pixels[static_cast<long long>(y) * part.m_Width + x] = mask.GetValue(sx, sy);
      }
    MAlphaMask scaled;
    scaled.CreateSized(part, placed.GetSize(), 1);
    // The scaled copy holds nothing but the part, so it is read from its origin and not from the
    // source's corner.
    AlphaMask(placed, scaled, MVector2DT<int>(0, 0), colour, op);
  }
  return placed;
}

MClipRect::MClipRect(MDrawer& drawer, const MRectT<int>& rect, bool intersect)
    : m_Drawer(drawer), m_Saved(drawer.GetClipRect()) {
  Set(rect, intersect);
}

// Intersects with the clip saved at construction, not with the one set last, so a second call
// replaces the first instead of narrowing it: with (0, 0, 99, 99) saved, setting the left half and
// then the right half leaves the whole right half.
void MClipRect::Set(const MRectT<int>& rect, bool intersect) {
  const MRectT<int> clip = intersect ? rect.Intersect(m_Saved) : rect;
  // An empty result is only recorded in m_Empty; the drawer keeps the clip it had, so code that
  // draws regardless is not clipped to nothing. m_Changed stays as it was, so a clip set by an
  // earlier call is still undone.
  if (clip.IsEmpty()) {
    m_Empty = true;
    return;
  }
  m_Empty = false;
  m_Changed = true;
  m_Drawer.SetClipRect(clip);
}

MClipRect::~MClipRect() { Restore(); }

// Clearing the flag makes a repeated call do nothing: after an explicit Restore the destructor
// leaves alone whatever clip was set since. A later Set arms it again. Nested guards on one drawer
// have to end in reverse order, as each puts back the clip it found.
void MClipRect::Restore() {
  if (m_Changed) m_Drawer.SetClipRect(m_Saved);
  m_Changed = false;
}
