// Outside text through a content definition's styled text: the mark-up reader must fail
// only with MException, and whatever loads must measure and paint without faults. The text
// is also loaded twice into one styled text (what the first load built, its open rows and
// tag sets included, must not upset the second), copied, measured and painted in both
// colour schemes. The same text then goes straight through the layout engine with flags
// and a rectangle taken from the input: every item it hands out (justified lines included)
// is rendered into a mask.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/MAlphaMask.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "graphics/MRenderingDrawer.h"
#include "gui/core/MContent.h"
#include "gui/core/MSTML.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"

namespace {
class Font : public MFont {
 public:
  bool HasProcessor() const override { return true; }
  int GetCharacterWidth(MChar c) const override { return 1 + (c & 7); }
  int GetLineHeight() const override { return 5; }
  int GetAscent() const override { return 4; }
  // Glyphs reach outside their cells: one to the left, above and below the line.
  const MFontCharacter* GetGlyph(MChar c) override {
    if (!m_Glyph.m_Mask) {
      m_Glyph.m_Mask = new MAlphaMask(MVector2DT<int>(4, 7));
      m_Glyph.m_Mask->Fill(90);
      m_Glyph.m_Left = -1;
      m_Glyph.m_Top = 5;
      m_Glyph.m_AdvanceY = 0;
    }
    return c == ' ' ? &m_Blank : &m_Glyph;
  }
  MFontCharacter m_Glyph, m_Blank;
};

// Lays the text out with flags and a rectangle from the input's first bytes and renders it.
void Layout(const MStringT<60>& text, const uint8_t* data, size_t size, Font& font) {
  if (size < 3) return;
  MSet<char> flags;
  for (int bit = 0; bit < 5; ++bit)
    if (data[0] & (1 << bit)) flags << bit;
  const MRectT<int> rect(static_cast<int8_t>(data[1]) / 4, 0, 1 + data[1] % 90, data[2] % 70 - 5);
  MRenderingStringSource source(text, &font);
  MRenderingDrawer layout(rect, source, flags);
  MRenderingNextParams item;
  int handed = 0;
  while (layout.GetNext(item)) {
    if (++handed > static_cast<int>(size) + 1) __builtin_trap();  // more items than characters
    if (item.m_Cell.left > item.m_Cell.right + 1) __builtin_trap();
  }
  MAlphaMask mask(MVector2DT<int>(64, 48));
  MAlphaOp::Add op;
  mask.AlignedTextOut(rect, text, font, flags, op);
  MRenderingDrawer::ComputeMinimalWidth(source, data[2] % 40, flags);
  MRenderingDrawer::ComputeTotallyMinimalWidth(source, flags);
}

class Drawer : public MDrawer {
 public:
  Drawer() { m_Icon.Create({5, 3}); }
  MFont* GetFont(MStdFont::Enum) override { return &m_Font; }
  MAlphaMask* GetIcon(MStdIcon::Enum) override { return &m_Icon; }
  MColor GetColor(MStdColor::Enum) override { return MColor(1, 2, 3, 255); }
  int GetMetrics(MStyleMetrics::Enum metric) override { return metric; }
  MRectT<int> GetClipRect() const override { return MRectT<int>(0, 0, 99, 99); }
  Font m_Font;
  MAlphaMask m_Icon;
};

// Loads the text twice into one styled text, then measures and paints it and a copy.
void StyledText(const MStringT<60>& text, const uint8_t* data, size_t size) {
  MSTML stml(size > 0 && (data[0] & 0x20) ? 1 : 0);
  for (int pass = 0; pass < 2; ++pass) {
    try {
      stml.Load(text);
    } catch (MException&) {
    }
  }
  Drawer drawer;
  stml.GetWidth(drawer, 30, MStdFont::Default);
  stml.Paint(drawer, MRectT<int>(0, 0, 79, 39), 0, MStdFont::Default, MColor());
  MSTML copy(stml);
  copy.Paint(drawer, MRectT<int>(-5, 3, 40, 20), 1, MStdFont::Bold, MColor(9, 8, 7, 255));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  MStringT<60> text;
  text.SetText8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  {
    Font font;
    Layout(text, data, size, font);
  }
  StyledText(text, data, size);
  MXmlItem item(MStringT<60>("Label"));
  item.SetAttribute(MStringT<60>(size % 2 ? "stml" : "text"), MVariant(text));
  item.SetAttribute(MStringT<60>("icon"), MVariant(text));
  item.SetAttribute(MStringT<60>("alignment"), MVariant(text));
  item.SetAttribute(MStringT<60>("borderx"), MVariant(text));
  MContent content;
  try {
    content.LoadDefinition(item);
  } catch (MException&) {
    return 0;
  }
  Drawer drawer;
  int width = 0, height = 0;
  content.GetSize(drawer, width, height);
  content.GetMinimalWidth(drawer);
  content.GetMinimalHeight(drawer);
  content.GetWidth(drawer, 30);
  content.GetHeight(drawer, 40);
  MAlignment::Set alignment = 0;
  content.Paint(drawer, MRectT<int>(0, 0, 59, 29), &alignment);
  return 0;
}
