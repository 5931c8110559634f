#pragma once
// MCustomMenu: the skin's drop-down selector. It shows the text of its value's current
// entry over an optional background colour and picture, optionally between two arrow
// triangles. A press in the middle opens the value-set menu of the value controls; a press
// in the left or right band ("arrowwidth") steps down or up, or, with "arrowheight", in the
// bottom or top band. With "clickswitch" presses cycle through the entries instead (the
// right button backwards). The wheel and the up and down keys step too.
//
// Geometry is in skin pixels; painting and hit testing convert each length with the scale
// pair the editor writes (m_Scale).
//
// Skin elements are outside input: numbers read as far as they go, missing pictures draw
// nothing; the only failure is a menu without picture and without "size".
//
// Threads: [main-thread] throughout (loading, events, painting).
#include <cstdint>

#include "editor/MCustomControlWithFollow.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MColor.h"
#include "gui/values/MControlValue.h"

class MDrawer;
class MXmlItem;

class MCustomMenu : public MControlValue {
 public:
  // The value control below parent bound to value (borrowed unless ownsValue; may be null)
  // with no second value, type "nobackground", the font block's defaults and no pictures.
  MCustomMenu(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue);
  // Frees the picture sets (and the half-size variants they made), then the base.
  ~MCustomMenu() override;

  // [main-thread] Reads element: the font block, the colourised pictures from repository
  // (then the global one), the size (the picture's, else "size"), colours, bands, arrows
  // and flags. Throws MException "Could not find required attribute (size)." without a
  // picture and without "size".
  void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository);
  // [main-thread] Background colour, picture, text and arrows at the current size; false
  // (Paint does not follow). An empty value text ends the painting after the picture. The
  // font is loaded here; its MException passes on.
  bool PaintBackground(MDrawer& drawer) override;
  // Presses step, cycle or open the value-set menu (see the file comment); with Ctrl, Alt
  // or Shift a press or a wheel step gets the plain control handling. A right press cycles
  // back or resets (MControlValue::Default); a right release is swallowed, so no help menu
  // opens. Non-zero when consumed.
  int Event(const MSystemEventParams& params) override;
  // "link" over the two click bands, "arrow" elsewhere (always "arrow" without bands).
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;

  // Whether point (control pixels) lies in the band that steps down (-1), up (+1), or in
  // neither (0).
  int BandAt(MVector2DT<int> point) const;

  MCustomControlWithFont m_FontBlock;
  int32_t m_ArrowWidth = 0;   // "arrowwidth": skin pixels of the left and right bands
  int32_t m_ArrowHeight = 0;  // "arrowheight": above 0 the bands are the bottom and the top
  MBitmapSet m_Image;
  MBitmapSet m_ImageDisabled;
  double m_Scale[2] = {1.0, 1.0};  // skin pixels to screen pixels, x and y
  MColor m_BackgroundColor{0, 0, 0, 0};  // "colorbg"; alpha 0: none
  MVector2DT<int> m_Corner;         // "corner": in pixels of the picture's largest variant
  MVector2DT<int> m_ContentCorner;  // "contentcorner": x is the text's inset (skin pixels)
  double m_Resize = 1.0;            // "resize": extra scale of the corners and the inset
  uint8_t m_DisabledAlpha = 30;
  uint8_t m_BitmapAlpha = 255;
  char m_ShowArrows = 0;
  char m_ClickSwitch = 0;
  char m_HideCategory = 0;  // show only what follows the first " # "
  MColor m_ArrowColor{0, 0, 0, 0};      // outline of the triangles
  MColor m_ArrowFillColor{0, 0, 0, 0};  // fill of the triangles
  int32_t m_ArrowX = 0;  // skin pixels from each side to its triangle's tip
  int32_t m_ArrowW = 0;  // skin pixels: the triangle's width
  int32_t m_ArrowH = 0;  // skin pixels: half its height

 private:
  // The entry index steps away from the current one (wrapping), set and announced.
  void Cycle(int steps);
  // One step down (-1) or up (+1), then the change notification whatever the value says.
  void Step(int direction);
};
