#include <climits>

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
      // A glyph placed at the far end of the coordinate range would wrap around.
      const long long right = static_cast<long long>(item.m_GlyphX) + glyph.m_Width - 1;
      const long long bottom = static_cast<long long>(item.m_GlyphY) + glyph.m_Height - 1;
      if (right > INT_MAX || bottom > INT_MAX) continue;
      target.AlphaMask(MRectT<int>(item.m_GlyphX, item.m_GlyphY, static_cast<int>(right), static_cast<int>(bottom)),
                       glyph, MVector2DT<int>(0, 0), functor, 0);
    }
  });
}
