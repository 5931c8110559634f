#include "graphics/MDrawer.h"

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MFont.h"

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
MColor MDrawer::GetColor(MStdColor::Enum color) { return m_Parent ? m_Parent->GetColor(color) : MColor(); }
int MDrawer::GetMetrics(MStyleMetrics::Enum metric) { return m_Parent ? m_Parent->GetMetrics(metric) : 0; }
int MDrawer::ConvertStandardX(int value) { return m_Parent ? m_Parent->ConvertStandardX(value) : value; }
int MDrawer::ConvertStandardY(int value) { return m_Parent ? m_Parent->ConvertStandardY(value) : value; }

MRectT<int> MDrawer::GetClipRect() const {
  if (!m_Parent) return MRectT<int>(0, 0, m_Size.x - 1, m_Size.y - 1);
  return m_Parent->GetClipRect() - m_Offset;
}

void MDrawer::SetClipRect(const MRectT<int>& rect) {
  if (m_Parent) m_Parent->SetClipRect(rect + m_Offset);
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

// Each forwarding level adds its own offset, so text lands where blits do however deeply
// drawers are nested.
void MDrawer::AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags,
                                 MColor colour, MColorOp::Enum op) {
  if (m_Parent) m_Parent->AlignedTextOutCore(font, rect + m_Offset, text, flags, colour, op);
}

void MDrawer::AlignedTextOut(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                             MColorOp::Enum op) {
  if (colour.a == 0) return;
  AlignedTextOutCore(font, rect, text, flags, colour, op);
}

MRectT<int> MDrawer::PlaceImage(const MRectT<int>& area, MVector2DT<int> size, MSet<unsigned char> flags) {
  const long long areaWidth = area.GetWidth(), areaHeight = area.GetHeight();
  if (area.IsEmpty() || size.x < 1 || size.y < 1) return MRectT<int>();
  long long width = size.x, height = size.y;
  if (width > areaWidth || height > areaHeight) {
    // Scale down by the tighter axis, keeping the aspect ratio.
    if (width * areaHeight > height * areaWidth) {
      height = height * areaWidth / width;
      width = areaWidth;
    } else {
      width = width * areaHeight / height;
      height = areaHeight;
    }
    if (width < 1) width = 1;
    if (height < 1) height = 1;
  }
  long long left, top;
  if (flags.Has(0)) left = area.left;
  else if (flags.Has(1)) left = area.right + 1 - width;
  else if (flags.Has(2)) left = area.left, width = areaWidth;
  else left = area.left + (areaWidth - width) / 2;
  if (flags.Has(3)) top = area.top;
  else if (flags.Has(4)) top = area.bottom + 1 - height;
  else if (flags.Has(5)) top = area.top, height = areaHeight;
  else top = area.top + (areaHeight - height) / 2;
  return MRectT<int>(static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width - 1),
                     static_cast<int>(top + height - 1));
}

MRectT<int> MDrawer::AlignedBlt(const MRectT<int>& area, MBitmap& bitmap, const MRectT<int>& source,
                                MSet<unsigned char> flags, unsigned char alpha, MColorOp::Enum op,
                                MVector2DT<int> size) {
  if (size.x < 0) size = source.GetSize();
  const MRectT<int> placed = PlaceImage(area, size, flags);
  if (placed.IsEmpty()) return placed;
  if (placed.GetSize() == source.GetSize()) BitBlt(placed, bitmap, source.GetTopLeft(), alpha, op);
  else StretchBlt(placed, bitmap, source, alpha, op);
  return placed;
}

MRectT<int> MDrawer::AlignedBlt(const MRectT<int>& area, MAlphaMask& mask, const MRectT<int>& source,
                                MSet<unsigned char> flags, MColor colour, MColorOp::Enum op, MVector2DT<int> size) {
  if (size.x < 0) size = source.GetSize();
  const MRectT<int> placed = PlaceImage(area, size, flags);
  if (placed.IsEmpty()) return placed;
  if (placed.GetSize() == source.GetSize()) {
    AlphaMask(placed, mask, source.GetTopLeft(), colour, op);
  } else {
    // The drawers blend masks unscaled: a resampled copy of the part is painted.
    MAlphaMask part(source.GetSize());
    for (int y = 0; y < part.m_Height; ++y)
      for (int x = 0; x < part.m_Width; ++x) {
        const int sx = source.left + x, sy = source.top + y;
        if (sx >= 0 && sy >= 0 && sx < mask.m_Width && sy < mask.m_Height)
          part.m_Pixels[static_cast<long long>(y) * part.m_Width + x] = mask.GetValue(sx, sy);
      }
    MAlphaMask scaled;
    scaled.CreateSized(part, placed.GetSize(), 1);
    AlphaMask(placed, scaled, MVector2DT<int>(0, 0), colour, op);
  }
  return placed;
}

MClipRect::MClipRect(MDrawer& drawer, const MRectT<int>& rect, bool intersect)
    : m_Drawer(drawer), m_Saved(drawer.GetClipRect()) {
  const MRectT<int> clip = intersect ? rect.Intersect(m_Saved) : rect;
  if (!clip.IsEmpty()) {
    m_Empty = false;
    m_Changed = true;
    m_Drawer.SetClipRect(clip);
  }
}

MClipRect::~MClipRect() {
  if (m_Changed) m_Drawer.SetClipRect(m_Saved);
}
