#pragma once
// MXYPad: edits two values at once on a two-dimensional field. The control's value is the
// horizontal coordinate, its max value the vertical one (the two form no interval and are
// never put in order). Besides the plain pad it serves as a blend pad: it knows a number of
// corners (four on the field's corners, or three or more on a circle) and paints a line
// from every corner to the point whose opacity follows the corner's blend weight
// (MXYPadCorners, which the macro controls also call on their processing thread).
//
// A left drag moves the point relative to where it was, at one field size (at least 200
// pixels) per full range; with Alt only the meant value moves: the vertical one above the
// field's diagonal from top-right to bottom-left, the horizontal one below it. Escape or
// Backspace during a drag puts both start ratios back and the drag goes on.
//
// A pad missing either value is inert: events go to the base control, painting paints
// nothing and GetPointPos answers (-1, -1).
//
// Threads: [main-thread] throughout, except the static corner computation.
#include <cstdint>

#include "graphics/MAlphaMask.h"
#include "graphics/MColor.h"
#include "gui/core/MContent.h"
#include "gui/values/MControlValue.h"
#include "gui/values/MXYPadCorners.h"
#include "kernel/MList.h"
#include "kernel/MOnStringParams.h"
#include "params/MTypeStorage.h"

class MXYPad : public MControlValue, public MXYPadCorners {
 public:
  // The pad flags (m_PadFlags).
  enum PadFlag : uint16_t {
    kDragging = 0x001,          // a left-button drag is under way
    kKeepHorizontal = 0x002,    // the running drag leaves the horizontal value
    kKeepVertical = 0x004,      // the running drag leaves the vertical value
    kValueText = 0x008,         // paint the value text
    kValueTextNames = 0x010,    // the value text shows the names
    kAxisNames = 0x020,         // paint the axis names
    kNamesInMargins = 0x040,    // axis names go into margins outside the field
    kCornerLabels = 0x080,      // paint the corner labels (four-corner pads)
    kArrowAxes = 0x100,         // paint the axes with arrow heads
    kVerticalUpwards = 0x200,   // the vertical value grows upwards (mirrored on screen)
    kCircular = 0x400,          // the point stays in the inscribed disc; no axes, grid, names
  };
  static constexpr uint16_t kDefaultPadFlags = kValueText | kValueTextNames | kAxisNames | kArrowAxes | kVerticalUpwards;

  // A pad below parent over horizontal (the value) and vertical (the max value), each
  // deleted by the pad when its owns flag is set; either may be null. Type "display",
  // placed centred, keeping its layout ratios both ways, the default flags, the circle
  // ratio power its own (3), then SetCornerCount(cornerCount).
  MXYPad(MControl& parent, const MStringT<60>& id, MStringT<60> horizontalName, MValue* horizontal,
         MStringT<60> verticalName, MValue* vertical, char ownsHorizontal, char ownsVertical, int cornerCount);
  // Deletes the corner labels and the name image; the values go with the base.
  ~MXYPad() override;

  // Nothing when n is the present count. Otherwise the pad becomes circular unless n is 4,
  // and gets n corner labels (new ones empty, surplus ones deleted) and n colours, corner i
  // the colour of hue i/n, saturation and value 0.5, opaque. A negative n counts as 0.
  void SetCornerCount(int n);
  int GetCornerCount() const { return m_CornerLabels.GetCount(); }
  // SetCornerCount(n), then no value text, names or axes, and the corner labels on.
  void ConfigureCircularPad(int n);
  // Binds the power of the corner weights as MTypeStorage assignment binds: a link to the
  // same outside number, or a copy of power's own number.
  void SetCircleRatioPower(const MTypeStorage<double, double>& power);
  double GetCircleRatioPower() const { return m_CircleRatioPower.Get(); }
  // Corner i's label (owned by the pad) and colour; i within GetCornerCount().
  MContent& GetCornerLabel(int i) { return *m_CornerLabels[i]; }
  MColor& GetCornerColor(int i) { return m_CornerColors[i]; }
  const MStringT<60>& GetName(char vertical) const { return vertical ? m_VerticalName : m_HorizontalName; }

  bool HasPadFlag(PadFlag flag) const { return (m_PadFlags & flag) != 0; }
  void SetPadFlag(PadFlag flag, bool on) { m_PadFlags = static_cast<uint16_t>(on ? m_PadFlags | flag : m_PadFlags & ~flag); }

  // The point in pixels (control coordinates); (-1, -1) when either value is missing.
  MVector2DT<double> GetPointPos();
  // The name of the vertical value when second is set, else of the horizontal one: the
  // caption of the text entry for that coordinate.
  MStringT<60> GetValueName(char second) override;

  // Paints everything but the background in colour (coloured lines: each corner in its own
  // colour; paintPoint: the point's handle too) and returns the point's pixel position;
  // (0, 0) and nothing painted when a value is missing or the pad has fewer than 3 corners.
  MVector2DT<int> PaintXYPad(MDrawer& drawer, MColor colour, char colouredLines, char paintPoint);
  // PaintXYPad in the drawer's shape colour, coloured lines and the point.
  void Paint(MDrawer& drawer) override;
  // The base's, then forgets the name image, so the next paint renders it in the new
  // style's font.
  void DeInitializeStyle() override;

  // Mouse and keys: the drag, text entry (Shift-click or double click, when allowed), the
  // right-click reset, the wheel, Home and End, the arrows; see the header comment.
  int Event(const MSystemEventParams& params) override;
  // "link" over a pad that would open text entry on a Shift-click, "hollow" while
  // dragging, "move" otherwise.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  bool HasHelpInfo() const override { return true; }
  // The base's help, the pad's description and one "controlitem" per usage line.
  void GetHelpInfo(MXmlItem& item) override;

  // The field: the client rectangle, less a margin of one text line (and a pixel) on the
  // left for a vertical name and at the bottom for a horizontal name when the names go
  // into margins.
  virtual MRectT<int> GetFieldRect();
  // n standard pixels in the pixels of the pad's window style.
  virtual int ScaleX(int n);
  // The grid: five vertical and five horizontal lines, quarter by quarter, at about a
  // sixth of colour's alpha.
  virtual void PaintSubAxes(MDrawer& drawer, MColor colour, const MRectT<int>& field);

  uint16_t m_PadFlags = kDefaultPadFlags;

 protected:
  MVector2DT<int> m_DragReference;  // control coordinates of the previous drag step
  double m_StartRatioX = 0;
  double m_StartRatioY = 0;
  MStringT<60> m_HorizontalName;
  MStringT<60> m_VerticalName;
  MAlphaMask m_VerticalNameImage;  // reads upwards; made on the first paint after a style change
  MList<MContent, 4> m_CornerLabels;
  MStaticList<MColor, 4> m_CornerColors;
  MTypeStorage<double, double> m_CircleRatioPower{3.0};

 private:
  // Whether the vertical value is the one meant at position (control coordinates).
  bool MeansVertical(MVector2DT<int> position);
  // The point's ratios as painted: the vertical one mirrored for kVerticalUpwards, both
  // pulled into the disc for a circular pad.
  MVector2DT<double> GetPointRatios();
  void EndDrag() { m_PadFlags &= static_cast<uint16_t>(~(kDragging | kKeepHorizontal | kKeepVertical)); }
  void Drag(MVector2DT<int> position, uint8_t keyState);
};
