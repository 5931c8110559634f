#pragma once
// MSpacer: an empty control that only takes room in a layout. Whoever makes it sets its
// minimal size and layout ratios; it paints nothing and takes neither focus nor clicks.
//
// Threads: [main-thread] throughout.
#include "gui/MControl.h"

class MSpacer : public MControl {
 public:
  MSpacer(MControl& parent, const MStringT<60>& name) : MControl(parent, name) {
    m_ControlType = MControlType::Empty;
    m_Flags.Set(MControlFlag::kTabStop, false);
    m_Flags.Set(MControlFlag::kStatic, true);
  }
};
