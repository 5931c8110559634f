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
    MForEachPlacedGlyph(font, rect, text, flags, [&](MAlphaMask& glyph, const MRectT<int>& placed) {
      target.AlphaMask(placed, glyph, MVector2DT<int>(0, 0), functor, 0);
    });
  });
}
