#pragma once
// MGraphEditor: the control that shows one or more graphs over a common value field with
// axes and zoom. The graphs paint themselves; the editor owns the field (an inclusive pixel
// rectangle inside the control), the zoom window (which part of each axis, 0 .. 1 of the
// whole axis, is visible), the axis ranges and renderers, the label texts and the colours.
//
// MZoomState is the storable form of a zoom window: an owner that keeps the zoom in its
// settings holds one and binds its editors to it with SetZoomState.
//
// What is here so far: the graph list, the field, the zoom window and its storage, the axis
// ranges, renderers, unit callbacks and colour overrides, the option flags and the
// before-paint event. Layout, zoom bars, events and painting come with the editor's GUI.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "editors/MGraph.h"
#include "graphics/MColor.h"
#include "gui/MControl.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"
#include "params/MTypeStorage.h"

class MAxisRenderer;
class MXmlStore;

struct MZoomState {
  double MinX = 0;
  double MaxX = 1;
  double MinY = 0;
  double MaxY = 1;
  char LX = 0;  // the X zoom bar is locked
  char LY = 0;  // the Y zoom bar is locked

  // Saves or loads the state in the sub-item name of the store's item ("MinX", "MaxX",
  // "MinY", "MaxY", "LX", "LY"); a default state leaves no sub-item. Loading is outside
  // input: missing keys give the default window, MinX and MinY stay below 0.9999999999 and
  // MaxX, MaxY at most 1 and at least the minimum + 1e-10. Throws only what the XML tree
  // throws.
  void Store(MXmlStore& store, const MStringT<60>& name);
};

class MGraphEditor : public MControl {
 public:
  using UnitCallback = MStringT<60> (*)(MGraphEditor*, double);
  using PositionCallback = MStringT<60> (*)(MGraphEditor*, const MVector2DT<double>&);

  enum Options : uint32_t {
    kZoomBarX = 0x4,
    kZoomBarY = 0x8,
    kLabelsX = 0x10,
    kLabelsY = 0x20,
    kLabelsY2 = 0x40,        // a second vertical axis on the right
    kLabelsYFollowZoom = 0x80,
    kLabelsY2FollowZoom = 0x100,
    kGridX = 0x200,
    kGridY = 0x400,
    kAxisLines = 0x800,
    kCursorText = 0x4000,     // the value under the pointer as text
    kCursorLineX = 0x8000,
    kCursorLineY = 0x10000,
  };
  static constexpr uint32_t kDefaultOptions = 0xFBC;

  MGraphEditor();
  // Lets go of every graph still attached (the graphs stay alive), then invalidates itself.
  ~MGraphEditor() override;

  // [main-thread] Appends graph (not owned) and makes this editor its editor. A graph may
  // be shown by several editors (an analyser's graphs are); it then names the last one, and
  // its owner takes it out of the others (RemoveGraph) before destroying it. With
  // takeRanges, the first graph's GetRange sets the X and Y axis ranges. Then the graph
  // follows the zoom (Zoomed) and the editor is invalidated.
  void AddGraph(MGraph& graph, char takeRanges);
  // [main-thread] Takes graph out of the list when present; the graph is not deleted.
  void RemoveGraph(MGraph& graph);
  int GetGraphCount() const { return m_Graphs.GetCount(); }
  MGraph* GetGraph(int index) const { return m_Graphs[index]; }

  // [main-thread] Binds the zoom window to state (owned by the caller, which must outlive the
  // binding), then lets every graph follow it.
  void SetZoomState(MZoomState& state);
  double GetZoomMinX() const { return m_MinX.Get(); }
  double GetZoomMaxX() const { return m_MaxX.Get(); }
  double GetZoomMinY() const { return m_MinY.Get(); }
  double GetZoomMaxY() const { return m_MaxY.Get(); }
  // [main-thread] Every graph's Zoomed, in order (the layout joins it with the zoom bars).
  virtual void ActualiseState();
  // The visible part of the X axis, in the axis's units: the zoom window applied to the
  // axis range.
  double GetVisibleMinX() const { return m_XMin + (m_XMax - m_XMin) * GetZoomMinX(); }
  double GetVisibleMaxX() const { return m_XMin + (m_XMax - m_XMin) * GetZoomMaxX(); }

  // A graph editor grows both ways and has help of its own.
  int DetectResizability() override { return 3; }
  bool HasHelpInfo() const override { return true; }

  // Label texts; a null function restores PercentsUnitNameCallback (DefaultPositionNameCallback).
  void SetXUnitCallback(UnitCallback callback) { m_XUnit = callback ? callback : PercentsUnitNameCallback; }
  void SetYUnitCallback(UnitCallback callback) { m_YUnit = callback ? callback : PercentsUnitNameCallback; }
  void SetY2UnitCallback(UnitCallback callback) { m_Y2Unit = callback ? callback : PercentsUnitNameCallback; }
  void SetPositionCallback(PositionCallback callback) {
    m_PositionText = callback ? callback : DefaultPositionNameCallback;
  }
  MStringT<60> GetXUnitText(double value) { return m_XUnit(this, value); }
  MStringT<60> GetYUnitText(double value) { return m_YUnit(this, value); }
  MStringT<60> GetY2UnitText(double value) { return m_Y2Unit(this, value); }
  MStringT<60> GetPositionText(const MVector2DT<double>& position) { return m_PositionText(this, position); }
  UnitCallback GetXUnitCallback() const { return m_XUnit; }
  UnitCallback GetYUnitCallback() const { return m_YUnit; }
  UnitCallback GetY2UnitCallback() const { return m_Y2Unit; }
  PositionCallback GetPositionCallback() const { return m_PositionText; }

  // Stock label texts.
  // A time in seconds as the global locale writes milliseconds ("250 ms", "0.50 ms").
  static MStringT<60> TimeMSUnitNameCallback(MGraphEditor* editor, double seconds);
  // The value times 100 with a percent sign ("25.0%", "0.50%").
  static MStringT<60> PercentsUnitNameCallback(MGraphEditor* editor, double value);
  // The X text, a line feed and the Y text of the point.
  static MStringT<60> DefaultPositionNameCallback(MGraphEditor* editor, const MVector2DT<double>& position);
  // The frequency 10^x of an axis that holds base-10 logarithms of frequencies ("1000 Hz").
  static MStringT<60> LogFrequencyUnitNameCallback(MGraphEditor* editor, double x);
  // Decibels with two decimals and a plus sign above 0 ("+3.00 dB", "0.00 dB").
  static MStringT<60> GainUnitNameCallback(MGraphEditor* editor, double dB);
  // Three lines: the frequency 10^x, its nearest note with cents, and the Y text of y.
  static MStringT<60> LogFrequencyWithNotePositionNameCallback(MGraphEditor* editor,
                                                               const MVector2DT<double>& position);

  // Graphs shown, in the order added; borrowed.
  MPointerList<MGraph> m_Graphs;
  // The field, inclusive pixels of the control's client area.
  int m_FieldLeft = 0, m_FieldTop = 0, m_FieldRight = -1, m_FieldBottom = -1;
  // The zoom window, each an own number or bound to an outside double (SetZoomState).
  MTypeStorage<double, double> m_MinX{0.0}, m_MaxX{1.0}, m_MinY{0.0}, m_MaxY{1.0};
  // Raised at the start of every paint with the editor as sender; owners refresh graph data.
  MEvent<MOnNotifyParams> m_OnPaint;
  uint32_t m_Options = kDefaultOptions;
  // Axis ranges in the axes' own units.
  double m_XMin = 0, m_XMax = 1, m_YMin = 0, m_YMax = 1, m_Y2Min = 0, m_Y2Max = 1;
  // Label renderers of the axes; borrowed, null for the editor's own labelling.
  MAxisRenderer* m_XRenderer = nullptr;
  MAxisRenderer* m_YRenderer = nullptr;
  MAxisRenderer* m_Y2Renderer = nullptr;
  // Data the frequency labels use (the owner's frequency axis renderer); borrowed.
  const void* m_XUnitData = nullptr;
  // Overrides of the style's axis and grid colours, used when their alpha is not 0.
  MColor m_AxisColor;
  MColor m_GridColor;

 private:
  UnitCallback m_XUnit = PercentsUnitNameCallback;
  UnitCallback m_YUnit = PercentsUnitNameCallback;
  UnitCallback m_Y2Unit = PercentsUnitNameCallback;
  PositionCallback m_PositionText = DefaultPositionNameCallback;
};
