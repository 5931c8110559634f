/*
 * Paints one control at a time by wrapping the window's drawer in a style drawer, and hands out
 * style drawers without a target for measuring. Both ways go through SetupStyleDrawer, so
 * measuring and painting see the same style and state.
 */
#include "gui/core/MRenderer.h"

#include "graphics/MDrawerUsingStyle.h"
#include "gui/core/MControl.h"
#include "styles/MStyle.h"
#include "gui/core/MWindows.h"

namespace {

// Gives drawer what a style drawer carries for control: the control, its state, the style
// serving its window and the strength of its text shadow.
void SetupStyleDrawer(MDrawerUsingStyle<MDrawer>& drawer, MControl& control) {
  drawer.m_Control = &control;
  drawer.m_ControlState = control.GetControlState();
  drawer.m_Style = control.GetStyleForWindow();
  const bool shadow = drawer.m_Style && control.HasControlFlag(MControlFlag::kTextShadow);
  // Without a style there is nothing to ask, so the strength stays 0.
  drawer.m_TextShadowAlpha = shadow ? drawer.m_Style->GetTextShadowAlpha(control) : 0;
}

}  // namespace

void MRenderer_ToWindow::PaintControl(MControl& control, const MRectT<int>& rect) {
  if (control.m_ControlType == MControlType::Empty) return;
  MControl* window = control.GetWindow();
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  MDrawer* windowDrawer = system && window ? system->GetDrawer(*window) : nullptr;
  if (!windowDrawer) return;
  const MVector2DT<int> origin = control.m_TotalPosition;
  MDrawerUsingStyle<MDrawer> drawer(windowDrawer, origin, control.GetEffectiveSize());
  SetupStyleDrawer(drawer, control);
  // rect counts from the control's corner: 0 to 9 at origin 100 clips to 100 to 109.
  windowDrawer->SetClipRect(rect + origin);
  // The background comes first and is painted for a collapsed control too.
  if (control.PaintBackground(drawer) && !control.IsCollapsed()) control.Paint(drawer);
}

MDrawer* MRenderer_ToWindow::GetControlDrawer(MControl& control) {
  auto* drawer = new MDrawerUsingStyle<MDrawer>(nullptr, MVector2DT<int>(), MVector2DT<int>());
  SetupStyleDrawer(*drawer, control);
  return drawer;
}

void MRenderer_ToWindow::ReleaseControlDrawer(MControl& control, MDrawer& drawer) {
  (void)control;
  delete &drawer;
}
