#pragma once
// MBarMeter: the bar meter control. Here so far its colour ranges, which owners keep beside
// the values the meters show, and the control itself as far as the style's bar colour needs
// it (its shape colour); painting and the meter's values come with the meter displays.
#include <cstdint>

#include "gui/MControl.h"

class MValue;

class MBarMeter : public MControl {
 public:
  MBarMeter(MControl& parent, const MStringT<60>& name) : MControl(parent, name) {}

  // A range painted in two bands: start..min(split, end) in the first band, the rest above
  // the split in the second. Each band has a standard colour index (1: the style's shape
  // colour) and a tint (alpha 0: none). The end may be bound to a value whose ratio it
  // follows.
  struct Range2Colors {
    double m_Start = 0;
    double m_End = 0;
    double m_Split = 0.5;
    int32_t m_Colors[2] = {1, 1};
    uint32_t m_Tints[2] = {0, 0};
    // Borrowed; null when unbound.
    const MValue* m_EndValue = nullptr;
  };
};
