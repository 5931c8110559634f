/*
 * Shows a preset's name on a button and turns clicks into opening the preset window or
 * randomising. The text is built afresh from the plug-in at every paint, so nothing here caches a
 * name. The identifier read by LoadCustomDefinition steers both the text and the click.
 */
#include "editor/MCustomPresetName.h"

#include "graphics/MDrawer.h"
#include "io/MXmlItem.h"
#include "plugin/MCustomPluginData.h"

namespace {

// Centred both ways, the whole text on one line.
const MSet<char> kOneCentredLine{0, 3, 4};

}  // namespace

MAudioPlugin::MCustomPresetName::MCustomPresetName(MControl& parent, const MStringT<60>& name, MAudioPlugin& plugin)
    : MCustomButton(parent, name, nullptr, 0), m_Plugin(&plugin) {}

MAudioPlugin::MCustomPresetName::~MCustomPresetName() = default;

void MAudioPlugin::MCustomPresetName::LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) {
  MCustomButton::LoadCustomDefinition(element, repository);
  m_FontBlock.LoadFontDefinition(element);
  m_PresetID = element.GetAttribute(MStringAndHashT<24>(MStringT<60>("presetid")), MStringT<60>());
}

void MAudioPlugin::MCustomPresetName::Click(MVector2DT<int> position) {
  MCustomButton::Click(position);
  ClickWithButtons(GetButtons());
}

void MAudioPlugin::MCustomPresetName::ClickWithButtons(uint8_t buttons) {
  // Without an identifier Option is ignored and the window toggles. With one, 0x20 randomises with
  // 0 and 0x30 with 1.
  if (!m_PresetID.IsEmpty() && (buttons & 0x20) != 0) {
    m_Plugin->CustomPerformRandom(m_PresetID, (buttons & 0x10) != 0 ? 1 : 0);
    return;
  }
  m_Plugin->ShowCustomPresets(*this, m_PresetID);
}

MStringT<60> MAudioPlugin::MCustomPresetName::GetDisplayedText() {
  MCustomPluginData& data = m_Plugin->GetOrCreateCustomData();
  MStringT<60> text;
  // Entry 0 is the main preset's folder, so only the main display uses it: folder "Bass" and
  // preset "Warm" give "Bass / Warm".
  if (data.IsShowPresetFolders() != 0 && m_PresetID.IsEmpty()) {
    MStringList& folders = data.GetSelectedPresetFolders();
    if (folders.GetCount() > 0 && !folders[0].IsEmpty()) {
      text = folders[0];
      text << " / ";
    }
  }
  text << m_Plugin->GetCustomPresetName(m_PresetID);
  return text;
}

bool MAudioPlugin::MCustomPresetName::PaintBackground(MDrawer& drawer) {
  const bool result = MCustomButton::PaintBackground(drawer);
  MStringT<60> text = GetDisplayedText();
  if (text.IsEmpty()) return result;
  // Comes after the joining, so the folder is upper-cased along with the name.
  if (m_FontBlock.m_UpperCase) text = MAsciiUpperCase(text);
  // Has to precede the drawing, which uses m_Font at the current scale.
  m_FontBlock.UpdateFont(MVector2DT<double>(m_Scale[0], m_Scale[1]));
  const MVector2DT<int> size = GetEffectiveSize();
  drawer.AlignedTextOut(m_FontBlock.m_Font, MRectT<int>(0, 0, size.x - 1, size.y - 1), text, kOneCentredLine,
                        m_FontBlock.m_Color, MColorOp::AlphaBlend);
  return result;
}
