#pragma once
// MCustomSlider: the skin's fader. A thumb picture travels along a straight track (linear
// mode: the thumb fills the control's width, or height for a horizontal slider, at its
// picture's proportions) or along two straight pieces through three points (path mode:
// value 0 at pos0, 0.5 at pos1, 1 at pos2). Behind it the slider can paint a background
// colour, a nine-slice background picture, a value bar in a colour between the value's
// origin and its position, and a highlight picture visible only along that bar; the thumb
// can carry a shadow picture. Every picture may have a disabled twin, drawn at full
// opacity while the control is disabled; without one the normal picture is drawn at the
// disabled alpha.
//
// Mouse, keys, text entry and menus are the dragging value control's: vertical travel
// (upwards increasing) unless "verticaldragging" is 0, whatever the slider's orientation;
// for a continuous value (or one of more than 500 steps) a plain drag moves it at half a
// knob's rate.
//
// Geometry is in skin pixels: LoadCustomDefinition leaves the control's size in them, and
// painting converts each length with the scale pair the editor writes (m_Scale).
//
// Skin elements are outside input: missing pictures leave their layer out, numbers read as
// far as they go, and the only failures are the two of LoadCustomDefinition.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "editor/MCustomControlWithFollow.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MColor.h"
#include "kernel/MRect.h"
#include "kernel/MVector2D.h"

class MDrawer;
class MXmlItem;

class MCustomSlider : public MCustomControlWithFollow {
 public:
  // The dragging value control below parent bound to value (borrowed unless ownsValue),
  // with no pictures, type "nobackground", highlighting while the pointer is over it and
  // the slow plain drag. Reads nothing from the skin.
  MCustomSlider(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue);
  // Frees the picture sets (and the half-size variants they made), then the base.
  ~MCustomSlider() override;

  // [main-thread] Reads element: colourisation (the children "colorize" and "colorizebg",
  // else the element's own attributes for both), "size", the orientation, the eight
  // pictures from repository (then the global one), the background geometry (only with a
  // background or highlight picture), the alphas, the colours, the path points and the
  // drag direction; leaves the control's size (skin pixels). Without "size" the size
  // comes from the background picture, else from the thumb and "height" (vertical) or
  // "width" (horizontal). Throws MException "Slider requires size if there are no
  // images." without "size" and thumb, and "Could not find required attribute
  // (height)." for a vertical slider that has neither "size", a background nor "height".
  virtual void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository);

  // The thumb's rectangle (left, top, right, bottom) in control pixels for the value's
  // current visual ratio at the current size and scale. A slider without value shows 0.
  MRectT<double> GetSliderRect();
  // [main-thread] Paints the background colour, the background picture, the value bar,
  // the highlight and the thumb with its shadow. False (Paint does not follow).
  bool PaintBackground(MDrawer& drawer) override;

  // The pictures: the thumb and its shadow colourised with the foreground settings, the
  // background and the highlight with the background settings.
  MBitmapSet m_Image;               // "image"
  MBitmapSet m_ImageDisabled;       // "imagedisabled"
  MBitmapSet m_Shadow;              // "imageshadow"
  MBitmapSet m_ShadowDisabled;      // "imageshadowdisabled"
  MBitmapSet m_Background;          // "imagebg"
  MBitmapSet m_BackgroundDisabled;  // "imagebgdisabled"
  MBitmapSet m_Highlight;           // "imagehighlight"
  MBitmapSet m_HighlightDisabled;   // "imagehighlightdisabled"

  uint8_t m_DisabledAlpha = 30;     // MLoadDisabledAlpha
  char m_PathMode = 0;              // on with "pos0" and "size"
  char m_Vertical = 1;              // "vertical"
  char m_Subpixel = 1;              // "subpixel": the thumb at fractional positions
  MVector2DT<double> m_Pos0;        // skin pixels, control coordinates
  MVector2DT<double> m_Pos1;
  MVector2DT<double> m_Pos2;
  MVector2DT<double> m_ThumbHalfSize;  // half the thumb picture (integer halves), path mode
  MColor m_BarColor{0, 0, 0, 0};         // "color"; alpha 0: no bar
  MColor m_BackgroundColor{0, 0, 0, 0};  // "colorbg"; alpha 0: no fill
  MVector2DT<int> m_BackgroundShrink;    // "bgsmaller": skin pixels off every side
  MVector2DT<int> m_BackgroundShift;     // "bgshift"
  int32_t m_Border = 0;                  // "border": the thumb's distance from the track's ends
  MVector2DT<int> m_BackgroundCorners;   // "bgcorner": pixels of the largest background picture
  int32_t m_Start = 0;                   // "start": the bar's distance from the track's ends
  uint8_t m_ShadowAlpha = 128;           // "shadowalpha"
  uint8_t m_HighlightAlpha = 255;        // "highlightalpha"
  uint8_t m_BitmapAlpha = 255;           // "bitmapalpha": thumb and shadow
  uint8_t m_BackgroundBitmapAlpha = 255;  // "bitmapalphabg": background and highlight
  double m_Scale[2] = {1.0, 1.0};        // skin pixels to screen pixels, x and y

 private:
  // The picture set drawn for a layer and the state alpha that goes with it: the disabled
  // twin at 255 while disabled when it holds a picture, else normal at stateAlpha.
  MBitmapSet& Choose(MBitmapSet& normal, MBitmapSet& disabled, bool enabled, int stateAlpha, int& alpha);
  // The background or highlight picture (set chosen by Choose, largest the enabled set)
  // nine-sliced into destination; returns the corner scale it applied relative to the
  // largest picture. Nothing drawn (and 1 returned) without a usable picture.
  double DrawTrackPicture(MDrawer& drawer, MBitmapSet& set, const MBitmapSet& largest, const MRectT<int>& destination,
                          int width, int alpha);
};
