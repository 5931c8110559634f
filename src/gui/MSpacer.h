#pragma once
// MSpacer: an empty control that keeps a fixed gap in a layout: type "empty", no tab stop,
// no stretch along a row (layout ratio x 0), its minimal client size the gap.
//
// Threads: [main-thread].
#include "gui/MControl.h"

class MSpacer : public MControl {
 public:
  MSpacer(MControl& parent, const MStringT<60>& id, const MVector2DT<int>& gap) : MControl(&parent, id) {
    m_ControlType = MControlType::Empty;
    m_Flags.Set(MControlFlag::kTabStop, false);
    m_LayoutRatio.x = 0;
    m_MinimalClientSize = gap;
  }
};
