#include "gui/MLayout.h"

MLayout::MLayout(MControl& owner) : m_Owner(owner) { owner.m_Layouts.Add(this); }

MLayout::~MLayout() {
  for (int i = 0; i < m_Controls.GetCount(); ++i)
    if (m_Controls[i]->m_PlacingLayout == this) m_Controls[i]->m_PlacingLayout = nullptr;
}

void MLayout::Add(MControl& control) {
  if (control.m_PlacingLayout == this) return;
  if (control.m_PlacingLayout) control.m_PlacingLayout->Delete(control);
  m_Controls.Add(&control);
  control.m_PlacingLayout = this;
}

void MLayout::Delete(MControl& control) {
  for (int i = 0; i < m_Controls.GetCount(); ++i) {
    if (m_Controls[i] != &control) continue;
    m_Controls.Delete(i, 0, 1);
    if (control.m_PlacingLayout == this) control.m_PlacingLayout = nullptr;
    return;
  }
}
