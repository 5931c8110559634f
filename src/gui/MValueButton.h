#pragma once
// MValueButton: a value control drawn as a button and changed by dragging vertically.
//
// What is here so far: the binding to its value and the dragging of its base. Its drawing
// comes with the value controls.
//
// Threads: [main-thread] throughout.
#include "gui/MControlValue.h"

class MValueButton : public MControlValueVerticalDragging {
 public:
  // A value button below parent bound to value; with ownsValue it deletes the value.
  MValueButton(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue)
      : MControlValueVerticalDragging(parent, id, value, ownsValue) {}
};
