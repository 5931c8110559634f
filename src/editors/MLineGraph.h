#pragma once
// Line graphs: a marker line across the editor's field at one value, dragged by the user,
// with an optional name label on the line.
//   MLineGraphBase                   the value, the label settings and the drag state
//   MLineGraphVertical               a vertical line at an X value
//   MLineGraphHorizontal             a horizontal line at a Y value
//   MLineGraphVerticalLogFrequency   a vertical line for a frequency held as log10 of hertz
//
// The mapping works in the whole-axis scale (ranges 0 .. 1 on both axes); the line's own
// value scale is reached through PutValueInto01 and GetValueFrom01.
//
// Threads: [main-thread], as MGraph; the value is written on the GUI thread during a drag,
// and m_OnChange tells the owner to pass it on.
#include <cstdint>

#include "editors/MGraph.h"
#include "editors/MGraphWithRanges.h"
#include "kernel/MEvent.h"
#include "kernel/MRect.h"
#include "params/MValue.h"

class MLineGraphBase : public MGraphWithRanges<MGraphWithRangesBase> {
 public:
  // Colour "shape" at 0.9 of its alpha; interactive, visible, named, following both zooms.
  MLineGraphBase();

  // Value to whole-axis position and back, and the value as text.
  virtual double PutValueInto01(double value) = 0;
  virtual double GetValueFrom01(double position) = 0;
  virtual MStringT<60> GetValueText(MGraphEditor& editor, double value) = 0;

  // [main-thread] Draws the name label of the line whose pixel extent is line (a vertical
  // or a horizontal segment) and keeps where it went in m_LabelRect; with no name (or
  // kNameLabel off) nothing, and m_LabelRect becomes empty.
  void PaintName(MGraphEditor& editor, MDrawer& drawer, MRectT<int> line, char vertical);

  // The luma (r x 19595 + g x 38469 + b x 7471) / 65536 of a colour.
  static int Luma(MColor colour) { return (colour.r * 19595 + colour.g * 38469 + colour.b * 7471) >> 16; }

  MRectT<int> m_LabelRect{0, 0, -1, -1};  // where the label was last drawn; empty: none
  int32_t m_DragContact = -1;             // the contact of the drag in progress; -1 idle
  // Borrowed: the value shown (a parameter's value); null while the line shows nothing.
  MValueDouble* m_Value = nullptr;
  MEvent<MOnNotifyParams> m_OnChange;  // fired with the graph as sender after every drag step
  char m_ShowValueWhileDragging = 1;
  double m_LabelPosition = 0;  // 0 top (left) end of the line, 1 the other end
  int8_t m_LabelSide = 0;      // -1 left of (below) the line, 0 on it, 1 right of (above) it
  bool m_Bold = false;         // drawn 3 standard pixels wide
  MVector2DT<int> m_DragAnchor;
  int32_t m_GrabOffset = 0;  // line pixel minus pointer pixel at the press
  // Ctrl was held at the last drag step (a fine drag); the cursor shows it.
  bool m_FineDrag = false;

 protected:
  double GetLineValue() const { return m_Value->GetValue(); }
  // The shared painting, dragging and cursor of both orientations.
  void PaintLine(MGraphEditor& editor, MDrawer& drawer, bool vertical);
  int LineEvent(MGraphEditor& editor, const MSystemEventParams& params, bool vertical);
  int LineCursor(MGraphEditor& editor, MVector2DT<int> position, bool vertical);
  // The line's pixel along its axis (x of a vertical line, y of a horizontal one).
  double LinePixel(bool vertical);
  bool Hits(MGraphEditor& editor, MVector2DT<int> pointer, bool vertical);
};

class MLineGraphVertical : public MLineGraphBase {
 public:
  void Paint(MGraphEditor& editor, MDrawer& drawer) override { PaintLine(editor, drawer, true); }
  int Event(MGraphEditor& editor, const MSystemEventParams& params) override { return LineEvent(editor, params, true); }
  int GetCursor(MGraphEditor& editor, MVector2DT<int> position, MCursor**) override {
    return LineCursor(editor, position, true);
  }
  // The identity: the axis does the scaling.
  double PutValueInto01(double x) override { return x; }
  double GetValueFrom01(double x) override { return x; }
  // The editor's X unit text.
  MStringT<60> GetValueText(MGraphEditor& editor, double value) override;
};

class MLineGraphHorizontal : public MLineGraphBase {
 public:
  void Paint(MGraphEditor& editor, MDrawer& drawer) override { PaintLine(editor, drawer, false); }
  int Event(MGraphEditor& editor, const MSystemEventParams& params) override { return LineEvent(editor, params, false); }
  int GetCursor(MGraphEditor& editor, MVector2DT<int> position, MCursor**) override {
    return LineCursor(editor, position, false);
  }
  double PutValueInto01(double x) override { return x; }
  double GetValueFrom01(double x) override { return x; }
  // The editor's Y unit text.
  MStringT<60> GetValueText(MGraphEditor& editor, double value) override;
};

// A frequency as log10 of hertz over 20 Hz .. 20 kHz: three decades across the axis.
class MLineGraphVerticalLogFrequency : public MLineGraphVertical {
 public:
  // (v - log10 20) / 3 within 0 .. 1.
  double PutValueInto01(double value) override;
  // 3 p + log10 20 within log10 20 .. log10 20000.
  double GetValueFrom01(double position) override;
  // The frequency 10^v as the locale writes frequencies.
  MStringT<60> GetValueText(MGraphEditor& editor, double value) override;
};
