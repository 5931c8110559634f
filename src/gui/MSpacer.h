#pragma once
// MSpacer: an empty control that keeps a fixed gap in a layout.
//
// Threads: [main-thread].
#include "gui/MControl.h"

class MSpacer : public MControl {
 public:
  // A spacer below parent of at least size (style units); type "empty", no tab stop.
  MSpacer(MControl& parent, const MStringT<60>& id, MVector2DT<int> size) : MControl(parent, id) {
    m_ControlType = MControlType::Empty;
    SetControlFlag(MControlFlag::kTabStop, false);
    m_MinimalClientSize = size;
  }
};
