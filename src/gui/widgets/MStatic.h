#pragma once
// The passive content controls:
//   MStatic       a content shown without interaction
//   MLabel        a static text placed in front of another control
//                 (MControl::CreateLabelForControl); it keeps its own size in a layout
//   MColorBox     a colour swatch with an optional content on top; its owner (the colour
//                 editor) writes the members directly
//   MProgressBar  a bar filled by the style up to GetRatio(value), with the percentage as
//                 text
//
// Statics and labels are passive (the parent's cursor, no repaint on enter and leave), take
// no focus and never show their text in capitals.
//
// Threads: [main-thread].
#include <cstdint>

#include "graphics/MColor.h"
#include "gui/core/MControlContent.h"

class MStatic : public MControlContent {
 public:
  // Type "static", painted with alpha 180; with stretch 0 the static keeps its own width
  // in a layout (layout ratio x 0).
  // A plastic static measures as every content control does: the content it shows, with
  // the control's measuring drawer (its state and text shadow included).
  MStatic(MControl& parent, const MStringT<60>& id, const MContent& content, char stretch);
};

class MLabel : public MControlContent {
 public:
  // As a static, placed "left,center" with both layout ratios 0; the last argument is not
  // used.
  MLabel(MControl& parent, const MStringT<60>& id, const MContent& content, char);

  // The content's size with the style's "LabelSpace" added to the width, the gap between
  // the label and the control it names.
  void GetMinimalClientAreaSize(int& width, int& height) override;
};

class MColorBox : public MControlContent {
 public:
  // Type "nobackground", passive, no tab stop; an empty one-line text vertically centred
  // as content.
  MColorBox(MControl& parent, const MStringT<60>& id);

  // 1 by 1 while the content has nothing to show, else the content's size.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // The swatch, never inverted by the style: color while its alpha is not 0, else the
  // standard colour stdColor, its alpha scaled by boxAlpha and by the alpha of the drawer's
  // "shape" (so the state dimming of "shape" dims the swatch too), filled inset pixels
  // inside the client area, rounded when cornerRadius is not 0. Then the content, when it
  // has something to show.
  void Paint(MDrawer& drawer) override;
  // "link" for a clickable box, else the control's usual cursor.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;

  // Whether content holds an image, styled text or a text that is not empty.
  static bool HasSomethingToShow(const MContent& content);

  MStdColor::Enum m_StdColor = MStdColor::Shape;
  uint8_t m_BoxAlpha = 255;
  // Used whenever its alpha is not 0; white and unset after construction.
  MColor m_Color{255, 255, 255, 0};
  int32_t m_CornerRadius = 0;  // 0: a square swatch
  int32_t m_Inset = 0;         // pixels from each edge of the client area
  bool m_Clickable = false;
};

class MProgressBar : public MControl {
 public:
  // Type "progressbar" over minimum .. maximum, at value.
  MProgressBar(MControl& parent, const MStringT<60>& id, double minimum, double maximum, double value);

  // The control's attributes, then "min", "max" and "value" (doubles), each when present.
  void LoadDefinition(MXmlItem& item) override;
  // The size of the text "100%" in the style's font for the control's font and state; 0 by
  // 0 without a font.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // Grows horizontally only.
  int DetectResizability() override { return 1; }
  // The percentage (PercentText) centred on one line in the drawer's "shape", its alpha
  // scaled by the style metric "UnitAlphaProgressBar"; the bar is the style's background.
  void Paint(MDrawer& drawer) override;
  // The control's help, then the kind "Progress-bar" and its description.
  void GetHelpInfo(MXmlItem& item) override;
  bool HasHelpInfo() const override { return true; }

  // [main-thread] Stores the value and repaints.
  void SetValue(double value);
  // Where x lies in the range, 0 at the minimum and 1 at the maximum (not clamped); 1 for a
  // range narrower than 1e-10.
  double GetRatio(double x) const;
  // The shown text: the nearest integer (halves to even) of the value's percentage, not
  // clamped to 0 .. 100, followed by "%"; "100%" for a range narrower than 1e-10. A
  // percentage beyond the 32-bit range is shown at its limit, a non-finite one as 0.
  MStringT<60> GetPercentText() const;

  double m_Minimum = 0;
  double m_Maximum = 100;
  double m_Value = 0;
  int64_t m_StartTime = 0;  // ms of the absolute clock at construction
  int32_t m_UpdateLock = 0;
};
