#pragma once
// MCustomXYPad: the skin's two-value pad, drawn from skin pictures: a background picture
// (nine-sliced over the control) and a handle picture centred on the point. Dragging, keys,
// the value mapping and the corner weights of a circular pad are the base pad's; a circular
// pad may let the base draw its corner lines ("paintlines"). The field the point moves in
// is the base pad's less half a handle and a border on every side, so the handle stays
// inside the control; the inset is computed by each paint (none before the first).
//
// Geometry is in skin pixels: LoadCustomDefinition leaves the control's size in them, and
// painting converts each length with the scale pair the editor writes (m_Scale).
//
// Skin elements are outside input: numbers read as far as they go, missing pictures other
// than the handle leave their layer out, and the only failures are the two of
// LoadCustomDefinition.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "graphics/MBitmapRepository.h"
#include "graphics/MColor.h"
#include "gui/values/MXYPad.h"
#include "kernel/MVector2D.h"

class MDrawer;
class MXmlItem;

class MCustomXYPad : public MXYPad {
 public:
  // A square four-corner pad below parent over horizontal and vertical (both borrowed;
  // either may be null, which leaves the pad inert) with empty axis names.
  MCustomXYPad(MControl& parent, const MStringT<60>& name, MValue* horizontal, MValue* vertical);
  // Frees the picture sets (and the half-size variants they made), then the base.
  ~MCustomXYPad() override;

  // [main-thread] Reads element: colourisation of the handle from the element, of the
  // background from its child "colorizebg" (added empty when missing), the pictures from
  // repository (then the global one), "corner", "disabledalpha", "border", the colours,
  // "handlesize" (one number for both sides; default the handle picture's size),
  // "resize", "resizebg", "circle" (its lowest bit sets the circular flag; absent keeps
  // it), the line switches, the alphas and the required "size". Throws MException "No
  // images are available for an XY pad." without a handle picture and "Could not find
  // required attribute (size)." without "size".
  virtual void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository);
  // 4 leaves the square pad as it is; any other count makes the pad circular with that
  // many corners on the circle (MXYPad::ConfigureCircularPad).
  void ConfigureCircularPad(int corners);

  // The base pad's field less the inset of the last paint on every side.
  MRectT<int> GetFieldRect() override;
  // rint(n x the horizontal scale).
  int ScaleX(int n) override;
  // Nothing; true, so that Paint follows.
  bool PaintBackground(MDrawer& drawer) override;
  // [main-thread] The background colour and picture, the corner lines of a circular pad
  // with "paintlines", and the handle on the point; recomputes the field inset first. No
  // handle while a value is missing.
  void Paint(MDrawer& drawer) override;

  MBitmapSet m_Image;                 // "image": the handle
  MBitmapSet m_ImageDisabled;         // "imagedisabled"
  MBitmapSet m_ImageBackground;       // "imagebg"
  MBitmapSet m_ImageBackgroundDisabled;  // "imagebgdisabled"
  uint8_t m_DisabledAlpha = 30;       // MLoadDisabledAlpha
  double m_Scale[2] = {1.0, 1.0};     // skin pixels to screen pixels, x and y
  MColor m_ColorBackground{0, 0, 0, 0};  // "colorbg"; alpha 0: no fill
  MColor m_ColorLines{0, 0, 0, 255};     // "colorlines"
  MVector2DT<int> m_Corner;           // "corner": pixels of the largest background picture
  MVector2DT<int> m_Border;           // "border": skin pixels of field inset besides the handle
  MVector2DT<int> m_HandleSize;       // "handlesize": skin pixels
  double m_Resize = 1.0;              // "resize": extra scale of the handle
  double m_ResizeBackground = 1.0;    // "resizebg": extra scale of the background corners
  char m_ColoredLines = 1;            // "coloredlines"
  char m_PaintLines = 0;              // "paintlines": a circular pad draws the base's lines
  uint8_t m_BitmapAlpha = 255;        // "bitmapalpha": the handle
  uint8_t m_BitmapAlphaBackground = 255;  // "bitmapalphabg"
  MVector2DT<int> m_FieldInset;       // screen pixels off each side of the base's field
};
