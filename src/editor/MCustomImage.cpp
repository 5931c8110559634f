/*
 * Loads a skin element's two pictures and stretches one of them over the control.
 * LoadCustomDefinition fills both sets, the opacities and the control's size; PaintBackground then
 * picks a set by the enabled state and a bitmap from it by the current width. Until a definition
 * is loaded the sets are empty and nothing is drawn.
 */
#include "editor/MCustomImage.h"

#include "editor/MCustomControlWithFollow.h"
#include "editor/MCustomElementReading.h"
#include "graphics/MBitmap.h"
#include "graphics/MColorizationSettings.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControlFlags.h"
#include "io/MXmlItem.h"

namespace {

using MCustomElementReading::PictureSize;

using Text = MStringT<60>;

}  // namespace

MCustomImage::MCustomImage(MControl& parent, const MStringT<60>& name) : MControl(&parent, name) {
  m_ControlType = MControlType::Static;
  SetControlFlag(MControlFlag::kTabStop, false);
  SetControlFlag(MControlFlag::kStatic, true);
  SetControlFlag(MControlFlag::kMouseReactive, false);
}

MCustomImage::~MCustomImage() {
  m_ImageDisabled.Clear();
  m_Image.Clear();
}

void MCustomImage::LoadCustomDefinition(MXmlItem& item, MBitmapRepository* repository) {
  const MColorizationSettings neutral;
  const Text none;
  m_Image.Clear();
  m_Image.LoadGlobal(item.GetAttribute(MStringAndHashT<24>(Text("image")), none), repository, neutral, none);
  m_ImageDisabled.Clear();
  m_ImageDisabled.LoadGlobal(item.GetAttribute(MStringAndHashT<24>(Text("imagedisabled")), none), repository, neutral,
                             none);
  const MStringAndHashT<24> alpha(Text("alpha"));
  // HasAttribute also selects the attribute that the GetAttribute call without arguments reads.
  // Only the low 8 bits are kept, so 256 becomes 0.
  m_Alpha = static_cast<uint8_t>(item.HasAttribute(alpha) ? item.GetAttribute().GetInt32() : 255);
  m_DisabledAlpha = static_cast<uint8_t>(MLoadDisabledAlpha(item));
  m_Size = m_Image.GetCount() > 0 ? PictureSize(m_Image) : PictureSize(m_ImageDisabled);
}

bool MCustomImage::PaintBackground(MDrawer& drawer) {
  MBitmapSet* set = &m_Image;
  int s = 255;
  if (!IsEnabled()) {
    if (m_ImageDisabled.GetCount() > 0) set = &m_ImageDisabled;
    else s = m_DisabledAlpha;
  }
  if (set->GetCount() == 0) return false;
  const MVector2DT<int> size = GetEffectiveSize();
  MBitmap* bitmap = set->GetBitmap(size.x, 1);
  if (!bitmap || bitmap->m_Width < 1 || bitmap->m_Height < 1) return false;
  // Adding 1 before the shift keeps full opacity exact: with s = 30, an alpha of 255 gives 30 and
  // an alpha of 127 gives 15.
  drawer.StretchBlt(MRectT<int>(0, 0, size.x - 1, size.y - 1), *bitmap,
                    MRectT<int>(0, 0, bitmap->m_Width - 1, bitmap->m_Height - 1),
                    static_cast<unsigned char>((s * (m_Alpha + 1)) >> 8), MColorOp::AlphaBlend);
  return false;
}
