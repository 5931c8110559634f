#include "gui/MLayout.h"

MLayout::MLayout(MControl& owner) : m_Owner(owner) { owner.m_Layouts.Add(this); }

MLayout::~MLayout() {
  // Non-virtual on purpose: the derived layouts are gone by now.
  while (m_Controls.GetCount() > 0) MLayout::UnregisterControl(*m_Controls[0]);
}

void MLayout::RegisterControl(MControl& control) {
  if (m_DefaultLayoutBorder.x >= 0) control.m_LayoutBorder.x = m_DefaultLayoutBorder.x;
  if (m_DefaultLayoutBorder.y >= 0) control.m_LayoutBorder.y = m_DefaultLayoutBorder.y;
  control.m_PlacingLayout = this;
  m_Controls.Add(&control);
}

void MLayout::UnregisterControl(MControl& control) {
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    if (m_Controls[i] != &control) continue;
    m_Controls.Delete(i, 0, 1);
    break;
  }
  control.m_PlacingLayout = nullptr;
}
