#pragma once
// MCustomButton: a skinnable knob that is a push button. It never drags: a release of the
// left button over it is a click, which reaches the click event's handlers later, from the
// global event queue. Its picture is cut into two frames (released, pressed) unless the
// skin gives "count" or "height"; a button without a value shows its pressed frame while
// the left button holds it down.
//
// Threads: [main-thread] throughout; the click event's pending clicks change under the
// global event lock.
#include "editor/MCustomKnob.h"
#include "kernel/MEvent.h"

class MCustomButton : public MCustomKnob {
 public:
  // The knob below parent bound to value (may be null; borrowed unless ownsValue), its
  // picture never cut by its proportions, and a click event without handlers.
  MCustomButton(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue);
  ~MCustomButton() override;

  // [main-thread] The knob's loading (and its MException), then, when "image" holds a
  // picture, the frame height: "height" (0 counts as absent), else half the largest
  // picture's height; it is the control's height.
  void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository) override;
  // A left press is taken and does nothing; a left release clicks (Click) at the pointer
  // relative to the control; everything else, the right button included, is MControl's.
  int Event(const MSystemEventParams& params) override;
  // "link" everywhere over the button.
  int GetCursor(MVector2DT<int> point, MCursor** cursor) override;
  // [main-thread] Queues one click at position (relative to the control) with the button as
  // sender on the global event queue; nothing without handlers. Controls built on the
  // button extend it and call it first.
  virtual void Click(MVector2DT<int> position);

  // The clicks; handlers run when the GUI timer drains the global queue.
  MEvent<MOnClickParams> m_OnClick;
};
