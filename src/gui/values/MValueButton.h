#pragma once
// MValueButton: a small value field changed by dragging vertically, drawn as a button
// with a value bar from the value's origin to its position (the style's value-button
// alpha) under the value text, which takes its alpha and colour from the style's
// value-button metrics. In some uses it serves as a clickable item that opens the value
// menu; the wheel and the keys work all the same.
//
// Threads: [main-thread] throughout.
#include "gui/values/MControlValue.h"

class MValueButton : public MControlValueVerticalDragging {
 public:
  // A value button below parent bound to value; with ownsValue it deletes the value.
  // Type "value", repainted when pressed, layout ratio y 0, content alpha 180.
  MValueButton(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue);

  // Resizable horizontally only.
  int DetectResizability() override { return 1; }
  // The dragging help, then the button's name and description.
  void GetHelpInfo(MXmlItem& item) override;
};
