#pragma once
// MSpacer: an empty control that only takes room in a layout, at least the size it is given
// (or whatever its maker sets later with its layout ratios); it paints nothing and takes
// neither focus nor clicks.
//
// Threads: [main-thread] throughout.
#include "gui/core/MControl.h"

class MSpacer : public MControl {
 public:
  // A spacer below parent of at least size (style units); type "empty", no tab stop.
  MSpacer(MControl& parent, const MStringT<60>& id, MVector2DT<int> size = MVector2DT<int>(0, 0))
      : MControl(parent, id) {
    m_ControlType = MControlType::Empty;
    m_Flags.Set(MControlFlag::kTabStop, false);
    m_Flags.Set(MControlFlag::kStatic, true);
    m_MinimalClientSize = size;
  }
};
