#include "graphics/MFont.h"
#include "graphics/MRenderingDrawer.h"
#include "graphics/raster/MBitmapAlphaMask.h"
#include "graphics/raster/MDrawerToMBitmap.h"

// The mode is chosen once per call: each mode has its own glyph loop calling its own
// mask instance.
void MDrawerToMBitmap::AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags,
                                          MColor colour, MColorOp::Enum op) {
  if (!font.HasProcessor()) return;
  Paint("MDrawerToMBitmap::AlignedTextOut", op, colour, [&](MBitmap& target, auto functor) {
    MRenderingStringSource source(text, &font);
    MRenderingDrawer layout(rect, source, flags);
    MRenderingNextParams item;
    item.m_Cell = MRectT<int>(0, 0, -1, -1);
    while (layout.GetNext(item)) {
      if (!item.m_Glyph) continue;
      MAlphaMask& glyph = *item.m_Glyph;
      target.AlphaMask(MRectT<int>(item.m_GlyphX, item.m_GlyphY, item.m_GlyphX + glyph.m_Width - 1,
                                   item.m_GlyphY + glyph.m_Height - 1),
                       glyph, MVector2DT<int>(0, 0), functor, 0);
    }
  });
}
