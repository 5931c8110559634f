#pragma once
// MGraphEditor: the control that shows one or more graphs over a common value field with
// axes and zoom. The graphs paint themselves; the editor owns the field (an inclusive pixel
// rectangle inside the control), the zoom window (which part of each axis, 0 .. 1 of the
// whole axis, is visible), the axis ranges and renderers, the label texts and the colours.
//
// MZoomState is the storable form of a zoom window: an owner that keeps the zoom in its
// settings holds one and binds its editors to it with SetZoomState.
//
// Layout: inside the client rectangle (what the zoom bars' corner layout leaves) the editor
// keeps spaces for the axis labels; the rest is the field. Values live in two scales per
// axis: the whole-axis scale (0 at the start, 1 at the end; 0 at the bottom of a vertical
// axis), in which the zoom window, the zoom bars and the grid snap lists work, and the
// axis range's own units.
//
// Gestures (while a zoom bar is shown): Alt + left drag zooms into a rectangle, Alt + Ctrl
// + left drag scrolls, Alt + double clicks zoom out (left) and in (right). The wheel zooms
// at the pointer, scrolls X with Shift and Y with Ctrl; the arrow keys scroll always.
//
// The painting itself (background, grid, axes, graphs, cursor texts) is done by Paint;
// what it needs from here is the layout, the snap lists it fills and the deferred cursor
// text.
//
// Threads: [main-thread] throughout.
#include <cstdint>

#include "editors/MGraph.h"
#include "graphics/MColor.h"
#include "gui/core/MControl.h"
#include "kernel/MEvent.h"
#include "kernel/MList.h"
#include "kernel/MString.h"
#include "kernel/MVector2D.h"
#include "params/MTypeStorage.h"

#include <vector>

class MAxisRenderer;
class MDocumentationContext;
class MDrawer;
class MFont;
class MLayoutCorner;
class MSynchronizer;
class MZoomer;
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
    kZoomRectangle = 0x1,  // the editor's own mode: a zoom rectangle is being dragged
    kDragScroll = 0x2,     // the editor's own mode: the view is being drag-scrolled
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
    kDiagonalUp = 0x1000,    // lower-left to upper-right corner of the range
    kDiagonalDown = 0x2000,  // upper-left to lower-right
    kCursorText = 0x4000,     // the value under the pointer as text
    kCursorLineX = 0x8000,
    kCursorLineY = 0x10000,
  };
  static constexpr uint32_t kDefaultOptions = 0xFBC;
  // Zoom steps: bit 1 the X axis, bit 2 the Y axis.
  enum Axes : int { kAxisX = 1, kAxisY = 2, kBothAxes = 3 };

  // A parentless editor (its own window), with its zoom bars.
  MGraphEditor();
  // [main-thread] An editor below parent with the zoom bars "ZoomerX" (along the bottom) and
  // "ZoomerY" (along the right edge) in a corner layout; type "display".
  MGraphEditor(MControl& parent, const MStringT<60>& name);
  // Lets go of every graph still attached (the graphs stay alive; their overlay painters go
  // with the control's children), then invalidates itself.
  ~MGraphEditor() override;

  // [main-thread] Appends graph (not owned) and makes this editor its editor. A graph may
  // be shown by several editors (an analyser's graphs are); it then names the last one, and
  // its owner takes it out of the others (RemoveGraph) before destroying it. With
  // takeRanges, the first graph's GetRange sets the X and Y axis ranges. An overlay graph
  // gets an overlay painter when the editor draws in software. Then the graph follows the
  // zoom (Zoomed) and the editor is invalidated.
  void AddGraph(MGraph& graph, char takeRanges);
  // [main-thread] Takes graph out of the list when present; the graph is not deleted, its
  // overlay painter here is.
  void RemoveGraph(MGraph& graph);
  int GetGraphCount() const { return m_Graphs.GetCount(); }
  MGraph* GetGraph(int index) const { return m_Graphs[index]; }
  // [main-thread] Repaints the graph's overlay painter when it has one, else the editor.
  void InvalidateGraphImmediately(MGraph& graph);

  // [main-thread] Binds the zoom window to state's window and the zoom bars' locks to LX
  // and LY (state is owned by the caller, which must outlive the binding), then
  // InitializeControl so that the bars show the stored window.
  void SetZoomState(MZoomState& state);
  double GetZoomMinX() const { return m_MinX.Get(); }
  double GetZoomMaxX() const { return m_MaxX.Get(); }
  double GetZoomMinY() const { return m_MinY.Get(); }
  double GetZoomMaxY() const { return m_MaxY.Get(); }
  // [main-thread] Recomputes field, frame and overlay rectangles from the client rectangle,
  // shows the zoom bars the options ask for and pushes the window into them (no
  // notification), then every graph's Zoomed and its overlay painter's placement.
  virtual void ActualiseState();
  // Invalidate and ActualiseState.
  void Actualise() override;
  // The control's initialisation, then ActualiseState.
  void InitializeControl() override;
  // [main-thread] Hides both zoom bars and turns off all labels and the axis lines: the
  // field becomes the whole client rectangle.
  void MakePlain();
  // The spaces around the field, in pixels: left, top, right and bottom.
  MRectT<int> CalculateSpaces() const;
  // [main-thread] One zoom step at a pixel point (control coordinates) on the axes given:
  // over the Y labels only Y (even a locked bar), over the X labels only X, else each axis
  // asked for whose bar is shown and not locked. Then OnZoom's follow-up.
  void ZoomIn(MVector2DT<int> point, int axes);
  void ZoomOut(MVector2DT<int> point, int axes);
  // [main-thread] The zoom bars changed: the window follows them, Actualise, every graph's
  // Zoomed once more.
  void OnZoom(MOnNotifyParams& params);

  // Whole-axis positions of a pixel (control coordinates) under the zoom window; an empty
  // field gives the window's start.
  double PixelToWindowX(double x) const;
  double PixelToWindowY(double y) const;
  // The visible part of the X axis, in the axis's units: the zoom window applied to the
  // axis range.
  double GetVisibleMinX() const { return m_XMin + (m_XMax - m_XMin) * GetZoomMinX(); }
  double GetVisibleMaxX() const { return m_XMin + (m_XMax - m_XMin) * GetZoomMaxX(); }

  // Grid snapping in the whole-axis scale. Painting empties the lists (ClearSnapLists) and
  // adds the grid lines it draws (AddSnapX, AddSnapY). The nearest grid line to position,
  // the bounds 0 and 1 included once the list holds a line; a tie goes to the upper one; an
  // empty list returns position.
  double SnapToGridX(double position);
  double SnapToGridY(double position);
  void ClearSnapLists();
  void AddSnapX(double position) { m_SnapX.push_back(position); }
  void AddSnapY(double position) { m_SnapY.push_back(position); }

  // A rectangle of size at position kept inside the field, moved by scaled 20 pixels with
  // offsetX (offsetY); inclusive corners.
  MRectT<int> GetRectInField(const MVector2DT<int>& position, const MVector2DT<int>& size, char offsetX,
                             char offsetY) const;
  // [main-thread] Keeps text and colour, at the pointer position of the paint, as the
  // cursor text painted next to the pointer after all graphs (the last call of a paint
  // wins). The drawer is not used.
  void PaintCursorText(MDrawer& drawer, MStringT<60>& text, MColor color);

  // [main-thread] Paints the axis lines, the axis labels and the grid (from the renderers or
  // the editor's own fallback, refilling the snap lists from the renderers' lines), the
  // diagonals, the graphs from the last added to the first (on-top graphs in a second
  // pass, overlay graphs only through their painters), the cursor lines, the cursor text
  // and the zoom rectangle. An empty field paints nothing.
  void Paint(MDrawer& drawer) override;
  // [main-thread] Draws text in a box now: at position, or next to the pointer when
  // position.x is kNextToPointer, kept inside the field. A colour of alpha 0 is the
  // contrast of the style's "shape" colour; the box is a grey of the text's contrast luma.
  void PaintCursorTextImmediately(MDrawer& drawer, MStringT<60>& text, MColor color, const MVector2DT<int>& position);
  // [main-thread] A text box: rect outlined in background, its inside filled with
  // background at (alpha x 100 + 100) / 256, the text inset by 2 (top-left, lines broken
  // at line feeds) in textColor, or in the contrast of "shape" when its alpha is 0.
  void PaintText(MDrawer& drawer, MStringT<60>& text, MColor textColor, MColor background, MFont& font, MRectT<int> rect);
  // A colour that reads on c: with m the largest of red, green and blue, white for m = 0,
  // each channel x 255 / m (integer) for m below 128, black from 128; c's alpha.
  static MColor Contrast(MColor c);
  // rect with its corners sorted, filled with the drawer's colour at (alpha x 50 + 50) /
  // 256 and outlined one pixel in it at alpha 255.
  static void DrawSelection(MDrawer& drawer, MRectT<int> rect, MStdColor::Enum color);
  static constexpr int kNextToPointer = 0x7FFFFFFF;

  // A graph editor grows both ways and has help of its own.
  int DetectResizability() override { return 3; }
  bool HasHelpInfo() const override { return true; }
  // max(widest graph, label width) and max(tallest graph, 30), plus the spaces.
  void GetMinimalClientAreaSize(int& width, int& height) override;
  // The control's help, "Graph editor" with its zoom texts, and each visible graph's help
  // appended to "info".
  void GetHelpInfo(MXmlItem& item) override;
  // The control's, then every graph's, then OnPrepareGenerateDoc.
  void PrepareGenerateDoc() override;
  // Every graph's one level deeper (unless documentation is off), then
  // OnForwardGenerateDoc; true when a handler ran.
  bool ForwardGenerateDoc(MDocumentationContext& context) override;
  // [main-thread] Gestures, the graphs' own events, wheel and arrow keys (header comment);
  // everything else goes to the control.
  int Event(const MSystemEventParams& params) override;
  // "move" while drag-scrolling, "cross" while dragging a rectangle, then the graphs, the
  // Alt modifiers, the label areas ("arrowud", "arrowlr"), then the control's.
  int GetCursor(MVector2DT<int> position, MCursor** cursor) override;
  // The control's state (the zoom bars among its children), then graph i under "graph" + i;
  // true when anything was stored.
  bool SaveState(MXmlItem& item) override;
  // The control's state, each graph from its "graph" + i (missing ones are skipped), then
  // the window follows the bars.
  void LoadState(MXmlItem& item) override;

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
  // The value with two decimals ("0.25").
  static MStringT<60> NumberUnitNameCallback(MGraphEditor* editor, double value);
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
  // The field grown by 2 on every side (graphs clip handles to it), and the area overlay
  // painters cover: field left - 2, client top, client right, field bottom + 2.
  MRectT<int> m_FrameRect;
  MRectT<int> m_OverlayRect;
  // The zoom window, each an own number or bound to an outside double (SetZoomState).
  MTypeStorage<double, double> m_MinX{0.0}, m_MaxX{1.0}, m_MinY{0.0}, m_MaxY{1.0};
  // Owned by the control tree; the X bar along the bottom, the Y bar along the right.
  MZoomer* m_ZoomerX = nullptr;
  MZoomer* m_ZoomerY = nullptr;
  // The zoom rectangle being dragged, or the grab point while drag-scrolling (x1, y1),
  // whole-axis positions.
  double m_SelectionX1 = 0, m_SelectionY1 = 0, m_SelectionX2 = 0, m_SelectionY2 = 0;
  // Raised at the start of every paint with the editor as sender; owners refresh graph data.
  MEvent<MOnNotifyParams> m_OnPaint;
  uint32_t m_Options = kDefaultOptions;
  // Axis ranges in the axes' own units.
  double m_XMin = 0, m_XMax = 1, m_YMin = 0, m_YMax = 1, m_Y2Min = 0, m_Y2Max = 1;
  // The pointer in control coordinates, taken at each paint.
  MVector2DT<int> m_CursorPosition;
  // Label renderers of the axes; borrowed, null for the editor's own labelling. The unit
  // overrides take precedence when set.
  MAxisRenderer* m_XRenderer = nullptr;
  MAxisRenderer* m_YRenderer = nullptr;
  MAxisRenderer* m_Y2Renderer = nullptr;
  MAxisRenderer* m_XUnitRenderer = nullptr;
  MAxisRenderer* m_YUnitRenderer = nullptr;
  MAxisRenderer* m_Y2UnitRenderer = nullptr;
  // Borrowed, null: none. Held while the axes paint, so that another context can swap the
  // renderers under it.
  MSynchronizer* m_PaintLock = nullptr;
  // Standard pixels: the spacing of the editor's own labels and grid; the label width is
  // also the least field width. Grid lines per label interval.
  int32_t m_LabelWidth = 60, m_LabelHeight = 30;
  int32_t m_SubdivisionsX = 4, m_SubdivisionsY = 4;
  // Data the frequency labels use (the owner's frequency axis renderer); borrowed.
  const void* m_XUnitData = nullptr;
  // Overrides of the style's axis and grid colours, used when their alpha is not 0.
  MColor m_AxisColor;
  MColor m_GridColor;
  // The deferred cursor text (PaintCursorText), its colour and position.
  MStringT<60> m_CursorText;
  MColor m_CursorTextColor;
  MVector2DT<int> m_CursorTextPosition;
  // Raised by PrepareGenerateDoc and ForwardGenerateDoc; owners document the surroundings.
  MEvent<MOnNotifyParams> m_OnPrepareGenerateDoc;
  MEvent<MOnItemParams<MDocumentationContext*>> m_OnForwardGenerateDoc;

 private:
  // The zoom bars in a corner layout, the control type, the font flag.
  void Build();
  // A standard size scaled by the window's style.
  int ScaledX(int value) const;
  int ScaledY(int value) const;
  // The window follows the bars (each storage's flag set).
  void CopyBarsToWindow();
  // CopyBarsToWindow, Actualise, every graph's Zoomed.
  void FollowZoom();
  void ZoomAt(MVector2DT<int> point, int axes, bool in);
  bool FieldIsEmpty() const { return m_FieldRight <= m_FieldLeft || m_FieldBottom <= m_FieldTop; }
  bool InField(MVector2DT<int> point) const {
    return point.x >= m_FieldLeft && point.x <= m_FieldRight && point.y >= m_FieldTop && point.y <= m_FieldBottom;
  }
  static double Snap(std::vector<double>& list, bool& bounded, double position);
  // The colours of one paint.
  struct PaintColours {
    MColor label, grid, minor;
  };
  PaintColours GetPaintColours();
  void PaintAxisX(MDrawer& drawer, const PaintColours& colours, MFont* font);
  // The Y axis (second = false) or the right-hand Y2 axis.
  void PaintAxisY(MDrawer& drawer, const PaintColours& colours, MFont* font, bool second);

  UnitCallback m_XUnit = PercentsUnitNameCallback;
  UnitCallback m_YUnit = PercentsUnitNameCallback;
  UnitCallback m_Y2Unit = PercentsUnitNameCallback;
  PositionCallback m_PositionText = DefaultPositionNameCallback;
  // Whole-axis positions of the last paint's grid lines; whether 0 and 1 were added and
  // the list sorted since.
  std::vector<double> m_SnapX, m_SnapY;
  bool m_SnapXBounded = false, m_SnapYBounded = false;
};
