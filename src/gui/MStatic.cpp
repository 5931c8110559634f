/*
 * Builds the two passive content controls on one shared setup and measures a static's wrapped
 * content. SetupStatic runs in the constructor bodies, after the MControlContent base is built, so
 * its values replace what the base set.
 */
#include "gui/MStatic.h"

#include "graphics/MDrawerUsingStyle.h"

namespace {

void SetupStatic(MControlContent& control) {
  control.SetControlFlag(MControlFlag::kTabStop, false);
  control.m_ControlType = MControlType::Static;
  control.m_ContentAlpha = 180;
}

}  // namespace

MStatic::MStatic(MControl& parent, const MStringT<60>& id, const MContent& content, char stretch)
    : MControlContent(parent, id, content) {
  SetupStatic(*this);
  if (!stretch) m_LayoutRatio.x = 0;
}

MLabel::MLabel(MControl& parent, const MStringT<60>& id, const MContent& content, char)
    : MControlContent(parent, id, content) {
  SetupStatic(*this);
  m_LayoutPlacement = 1;
  m_LayoutRatio = MVector2DT<int32_t>(0, 0);
}

int MStatic::GetPlasticClientSize(char vertical, int size) {
  MDrawerUsingStyle<MDrawer> measure;
  measure.m_Control = this;
  measure.m_Style = GetStyleForWindow();
  // Held until the return, so the content cannot change in mid-measurement under code that takes
  // the same lock.
  MLockerT<1> locker(m_ContentLock);
  return vertical ? m_Content.GetWidth(measure, size) : m_Content.GetHeight(measure, size);
}
