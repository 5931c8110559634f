/*
 * Loads a label from a skin element and paints it by passing the font block's font, shift,
 * alignment and colour to the drawer. Until a text is loaded there is nothing to paint.
 */
#include "editor/MCustomText.h"

#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "io/MXmlItem.h"
#include "kernel/MStringScanner.h"

MCustomText::MCustomText(MControl& parent, const MStringT<60>& name) : MControl(&parent, name) {
  SetControlFlag(MControlFlag::kStatic, true);
}

MCustomText::~MCustomText() = default;

void MCustomText::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  (void)repository;
  m_FontBlock.LoadFontDefinition(element);
  // ProcessText applies the font block's own text rules, so the block has to be loaded first.
  m_Text = m_FontBlock.ProcessText(element.GetAttribute(MStringAndHashT<24>(MStringT<60>("text")), MStringT<60>()));
  m_Size = MParseIntPair(element.GetExistingAttribute(MStringAndHashT<24>(MStringT<60>("size"))).GetString());
}

bool MCustomText::PaintBackground(MDrawer& drawer) {
  if (m_Text.IsEmpty()) return false;
  m_FontBlock.UpdateFont(MVector2DT<double>(m_Scale[0], m_Scale[1]));
  MColor colour = m_FontBlock.m_Color;
  // The + 1 lets an opaque colour reach the full disabled alpha: (256 * 30) >> 8 is 30, while (255
  // * 30) >> 8 would be 29.
  if (!IsEnabled()) colour.a = static_cast<uint8_t>(((colour.a + 1) * m_FontBlock.m_DisabledAlpha) >> 8);
  const MVector2DT<int> size = GetEffectiveSize();
  const int dx = MSkinRound(m_FontBlock.m_TextShift.x * m_Scale[0]);
  const int dy = MSkinRound(m_FontBlock.m_TextShift.y * m_Scale[1]);
  drawer.AlignedTextOut(m_FontBlock.m_Font, MRectT<int>(dx, dy, size.x - 1 + dx, size.y - 1 + dy), m_Text,
                        m_FontBlock.m_Alignment, colour, MColorOp::AlphaBlend);
  return false;
}
