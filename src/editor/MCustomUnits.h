#pragma once
// MCustomUnitDisplay: the skin's "units" control. It shows a macro control's value as text
// with units in a skin font, over an optional background picture, with an optional bar
// from the value's origin to its position. It is a dragging value control: dragging, text
// entry and the value menus are those of MControlValueVerticalDragging.
//
// Geometry is in skin pixels: LoadCustomDefinition leaves the control's size in them, and
// painting converts each length with the scale pair the editor writes (m_Scale).
//
// Skin elements are outside input: a missing picture draws nothing, numbers read as far as
// they go; loading never fails.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "editor/MCustomControlWithFollow.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MColor.h"

class MDrawer;
class MParameter;
class MXmlItem;

class MCustomUnitDisplay : public MControlValueVerticalDragging {
 public:
  // The dragging control below parent bound to parameter's value (borrowed, as is the
  // parameter, which outlives the control), type "nobackground", no picture, no bar.
  MCustomUnitDisplay(MControl& parent, const MStringT<60>& name, MParameter& parameter);
  // Frees the picture sets (and the half-size variants they made), then the base.
  ~MCustomUnitDisplay() override;

  // [main-thread] Reads element: the font block, the colourised pictures from repository
  // (then the global one), corners, the bar and the size ("size", else the picture's
  // largest variant, else (0, 0)).
  void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository);
  // [main-thread] Picture, bar and text at the current size; nothing at all while the
  // parameter's value text is empty. False (Paint does not follow). The font is loaded
  // here; its MException passes on.
  bool PaintBackground(MDrawer& drawer) override;

  MCustomControlWithFont m_FontBlock;
  MParameter& m_Parameter;  // borrowed: its value text is shown
  double m_Scale[2] = {1.0, 1.0};  // skin pixels to screen pixels, x and y
  MBitmapSet m_Image;          // "image"
  MBitmapSet m_ImageDisabled;  // "imagedisabled"
  MVector2DT<int> m_Corner;        // "corner": kept unstretched when the picture stretches
  MVector2DT<int> m_BarCorner;     // "hlcorner" (else the corner): the bar's inset, scaled like corners
  MVector2DT<int> m_BarBorder;     // "hlborder": a further inset of the bar
  MVector2DT<int> m_BarOffset;     // "hloffset": a shift of the bar
  double m_Resize = 1.0;           // "resize": extra scale of the picture's corners and the bar corner
  uint8_t m_BitmapAlpha = 255;     // "bitmapalpha"
  MColor m_BarColor{0, 0, 0, 0};   // alpha 0: no bar
  int32_t m_BarRounding = 0;       // "hlround": corner radius of the bar's track (skin pixels)
};
