/*
 * Runs the popup menu of a meter view and instantiates the view templates. A right click reaches
 * OnShowMenu, ShowMenu lets the view fill a new menu and opens it, and OnShowMenuHandler passes
 * the chosen id to ProcessMenu when it closes. m_PopupMenu owns the menu in between. The two
 * CreateObjects overrides add their own look to the objects the templates make.
 */
#include "gui/meters/MMeterViews.h"

#include "gui/lists/MMenu.h"

// ---- The view base --------------------------------------------------------------------------------

MMeters::MView::~MView() {
  delete m_PopupMenu;
  m_PopupMenu = nullptr;
}

void MMeters::MView::OnShowMenu(MOnNotifyParams& params) {
  if (MControl* control = params.GetControl()) ShowMenu(*control);
}

void MMeters::MView::ShowMenu(MControl& control) {
  m_MenuControl = &control;
  MMenu* menu = new MMenu(control, MStringT<60>());
  delete m_PopupMenu;
  m_PopupMenu = menu;
  AddMenuItems(*menu);
  // An empty menu is not opened; it stays in m_PopupMenu until the next ShowMenu or the destructor
  // deletes it.
  if (menu->GetItemCount() == 0) return;
  menu->m_OnClose.Add(this, &MView::OnShowMenuHandler);
  menu->ShowModal();
}

void MMeters::MView::OnShowMenuHandler(MOnNotifyParams&) {
  MMenu* menu = m_PopupMenu;
  if (!menu) return;
  // ProcessMenu takes the menu by reference, so it has to run before the delete.
  if (menu->m_ResultId >= 0 && m_MenuControl) ProcessMenu(*menu, static_cast<int>(menu->m_ResultId), *m_MenuControl);
  m_PopupMenu = nullptr;
  delete menu;
}

// ---- The instances the owners declare ----------------------------------------------------------

template class MMeters::MViewMT<MMeters::MSourceSingleValueMultiChannelMaximize, MMeters::MMeterClassic,
                                MMeters::MTimeGraphSingle>;
template class MMeters::MViewMT<MMeters::MSourceTransformLog1<MMeters::MSourceSingleValueMultiChannelMaximize>,
                                MMeters::MMeterClassic, MMeters::MTimeGraphSingle>;
template class MMeters::MViewMT<MMeters::MSourceTransformLog3<MMeters::MSourceGainReduction>, MMeters::MMeterFromTop,
                                MMeters::MTimeGraphSingle>;
template class MMeters::MViewT<MMeters::MSourceWaveformAbs, MMeters::MTimeGraphInterval>;

void MMeters::MViewGainReduction::CreateObjects(const MStringT<60>& meterName, const MStringT<60>& timeGraphName) {
  // The base repeats this test, but without it here a second call would overwrite settings changed
  // since the first.
  if (m_Source) return;
  MViewMT::CreateObjects(meterName, timeGraphName);
  // Bars from the top, red from the reading down to a quarter and half-way.
  m_Meter->m_Threshold1 = 0.25;
  // The two-colour ranges use this threshold alone; 0.25 matters just for three-colour ranges.
  m_Meter->m_Threshold2 = 0.5;
  m_TimeGraph->m_FillAlpha = 0.5f;
  m_TimeGraph->m_LineAlpha = 1.0f;
  m_TimeGraph->m_LineWidth = 1;
  m_TimeGraph->m_MarkerSize = 0;
}

void MMeters::MViewWaveformAbs::CreateObjects(const MStringT<60>& meterName, const MStringT<60>& timeGraphName) {
  if (m_Source) return;
  MViewT::CreateObjects(meterName, timeGraphName);
  m_TimeGraph->m_FillAlpha = 0.8f;
  m_TimeGraph->m_LineAlpha = 1.0f;
  m_TimeGraph->m_LineWidth = 1;
  m_TimeGraph->m_MarkerSize = 0;
}
