#pragma once
// MNeedle: the skin's analogue pointer, a straight line from a centre point towards a point
// that moves with a value. The direction runs along the straight chord from the minimum
// point (ratio 0) to the maximum point (ratio 1), and the line always has the length of the
// centre-to-minimum distance; a direction of length 0 (the middle of a chord through the
// centre) leaves the tip at the centre. It takes no mouse input.
//
// The skin gives the points in the editor's coordinates, like "pos": the needle keeps them
// relative to its own position, so its position must be set before loading. Lengths are
// skin pixels, turned into screen pixels with the scale pair the editor writes (m_Scale).
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "graphics/MColor.h"
#include "gui/core/MControl.h"
#include "kernel/MVector2D.h"

class MBitmapRepository;
class MValue;
class MXmlItem;

class MNeedle : public MControl {
 public:
  // A static control below parent of type "nobackground" showing value (borrowed).
  MNeedle(MControl& parent, const MStringT<60>& name, MValue& value);
  ~MNeedle() override;

  // [main-thread] "size" as the control's size, "center", "min" and "max" relative to the
  // control's position, "color" (opaque black), "linewidth" (4) and the disabled alpha.
  // The repository is not used. Throws MException "Could not find required attribute
  // ({0})." without "size", "center", "min" or "max".
  virtual void LoadCustomDefinition(MXmlItem& item, MBitmapRepository* repository);
  // [main-thread] Draws the line at the scale pair, max(1, rint(width x scale)) wide, at
  // the colour's alpha (scaled by the disabled alpha while disabled). False (Paint does
  // not follow).
  bool PaintBackground(MDrawer& drawer) override;

  MValue* m_Value;  // borrowed
  MVector2DT<int> m_Center;   // skin pixels, relative to the control
  MVector2DT<int> m_Minimum;
  MVector2DT<int> m_Maximum;
  MColor m_Color{0, 0, 0, 255};
  int32_t m_LineWidth = 1;    // skin pixels
  uint8_t m_DisabledAlpha = 30;
  double m_Scale[2] = {1.0, 1.0};  // skin pixels to screen pixels, x and y
};
