#pragma once
// MCustomSet: an invisible click area of the skin that sets one parameter to a fixed value,
// like a preset button for a single macro control. It paints nothing (the skin shows what
// lies under it) and, unlike the other skinnable controls, takes mouse input.
//
// The value is the stored ratio when it is 0 or more, else the value text read by the
// parameter's own text parser. Every left press sets it and announces the change again,
// also when the parameter holds it already; the press starts no drag.
//
// Threads: [main-thread] throughout.
#include "gui/core/MControl.h"

class MBitmapRepository;
class MParameter;
class MXmlItem;

class MCustomSet : public MControl {
 public:
  // A control below parent that sets parameter (borrowed).
  MCustomSet(MControl& parent, const MStringT<60>& name, MParameter& parameter);
  ~MCustomSet() override;

  // [main-thread] "value" as the value text, "ratio" (a number; -1 when absent) and "size"
  // as the control's size (skin pixels). The repository is not used. Throws MException
  // "Could not find required attribute ({0})." without "value" or "size".
  virtual void LoadCustomDefinition(MXmlItem& item, MBitmapRepository* repository);
  // A left press sets the value (see the file comment) and is consumed; every other event
  // goes to MControl::Event.
  int Event(const MSystemEventParams& params) override;
  // "link" wherever the pointer is over the control.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // Nothing to paint; false (Paint does not follow).
  bool PaintBackground(MDrawer& drawer) override;

  MParameter* m_Parameter;  // borrowed
  MStringT<60> m_ValueText;
  double m_Ratio = -1.0;
};
