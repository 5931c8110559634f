#pragma once
// MCustomKnob: the skin's value knob, drawn entirely from skin pictures. Its main picture is
// a vertical strip of frames, one shown for the value's position (optionally cross-faded
// with the next), or a picture revealed along x or y as the value grows (the filler). Over
// it the knob can draw a ring swept from the value's origin to its position, a picture
// rotated by the value, a bar between origin and value, and the value's text in its own
// rectangle. A knob without pictures can still show the text: the product's text-only
// knobs follow another knob and show its value, some only while that knob is dragged.
//
// Geometry is in skin pixels: LoadCustomDefinition leaves the control's size in them, and
// painting converts each length with the scale pair the editor writes (m_Scale).
//
// Skin elements are outside input: missing pictures draw nothing, numbers read as far as
// they go, and the only failures are the two messages of LoadCustomDefinition.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "editor/MCustomControlWithFollow.h"
#include "graphics/MBitmapRepository.h"
#include "kernel/MList.h"

class MDrawer;
class MParameter;

class MCustomKnob : public MCustomControlWithFollow {
 public:
  // The dragging value control below parent bound to value (borrowed unless ownsValue),
  // with no pictures, type "nobackground" and highlighting while the pointer is over it.
  MCustomKnob(MControl& parent, const MStringT<60>& name, MValue* value, char ownsValue);
  // Frees the fillers, the picture sets (and the half-size variants they made), the font
  // block, then the base.
  ~MCustomKnob() override;

  // [main-thread] Reads element: colourisation, the pictures from repository (then the
  // global one), the sweep, the frames, the fillers, the value text and the drag
  // direction; leaves the control's size (skin pixels). Throws MException "Incorrect image
  // size {1} not vertically divisible by ImageHeight {0}." when "height" does not divide
  // the picture's height, and "Height not available." when neither a picture, "height"
  // nor "size" gives a frame height. A "height" of 0 counts as absent.
  virtual void LoadCustomDefinition(MXmlItem& element, MBitmapRepository* repository);
  // [main-thread] Draws the knob at the current size; true (nothing drawn) when it has no
  // picture of any kind and shows no text, else false. The font of a shown text is loaded
  // here; its MException passes on.
  bool PaintBackground(MDrawer& drawer) override;
  // Ends a drag; when one was running the whole window repaints, so that followers showing
  // the value only while dragging lose their text.
  void FinishDragging() override;

  // Whether the knob, or the control it follows, is being dragged.
  bool IsDraggingOrFollowedDragging() const;
  // The first of the main, rotated, arc and highlight sets that holds a picture; null.
  MBitmapSet* GetSourceSet();

  MParameter* m_Parameter = nullptr;  // borrowed: its value text is shown inside; null: the value's
  MBitmapSet m_Image;
  MBitmapSet m_ImageDisabled;
  MBitmapSet m_Arc;
  MBitmapSet m_ArcDisabled;
  MBitmapSet m_Rotated;
  MBitmapSet m_RotatedDisabled;
  MBitmapSet m_Highlight;
  MBitmapSet m_HighlightDisabled;
  uint8_t m_BitmapAlpha = 255;
  double m_BaseAngle = 0.0;    // radians: half the gap of the sweep
  int32_t m_FrameHeight = 0;   // skin pixels
  int32_t m_FrameCount = 2;
  char m_SquareFrames = 1;     // without "count" and "height" the frames are square
  char m_CountFromProportions = 0;  // the count follows the drawn variant's proportions
  char m_Blend = 0;
  char m_FillerInverted = 0;
  char m_AlwaysShowArc = 0;
  MStaticList<int32_t, 0> m_FillerX;  // skin pixels
  MStaticList<int32_t, 0> m_FillerY;
  MVector2DT<int> m_Corner;    // kept unstretched when a picture is stretched
  char m_StateMode = 0;        // draws the control state (pressed = on) instead of the value
  double m_Scale[2] = {1.0, 1.0};  // skin pixels to screen pixels, x and y
  char m_UnitsInside = 0;
  char m_UnitsInsideWhenDragging = 0;
  uint8_t m_DepthWhenNotDragging = 255;
  MColor m_UnitsColor{255, 255, 255, 255};
  MColor m_UnitsBackgroundColor{255, 255, 255, 255};
  MVector2DT<int> m_UnitsBorder;

 private:
  // The set and the alpha for a picture kind: the disabled set at full opacity while
  // disabled when it holds a picture, else the set itself (at the disabled alpha while
  // disabled). Null when the chosen set is empty.
  MBitmapSet* Choose(MBitmapSet& normal, MBitmapSet& disabled, bool enabled, int& alpha);
  // Frame number frame (frameHeight rows) of the strip stretched into destination at alpha.
  void DrawFrame(MDrawer& drawer, MBitmap& bitmap, const MRectT<int>& destination, int frame, int frameHeight,
                 int alpha);
  void PaintUnits(MDrawer& drawer, int width, int height, bool enabled);
};
