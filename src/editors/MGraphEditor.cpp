/*
 * Runs an editor that shows a list of borrowed graphs through a zoomable window, with one zoom bar
 * per axis. The window is four positions on a 0 to 1 axis, which SetZoomState can bind to an
 * outside MZoomState. A zoom gesture changes the bars, then FollowZoom copies them into the window
 * and ActualiseState derives the field geometry, writes the window back to the visible bars and
 * calls each graph's Zoomed. Pixel conversion, event handling and overlay painters read that
 * geometry, so ActualiseState has to run after a change of size, options or window. The file also
 * holds the shared graph basics, the storing of a zoom state and the label text callbacks.
 */
#include "editors/MGraphEditor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gui/layout/MLayout.h"
#include "gui/widgets/MScrollBar.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/widgets/MZoomer.h"
#include "gui/core/MDocumentationContext.h"
#include "graphics/MDrawer.h"
#include "io/MXmlItem.h"
#include "styles/MStyle.h"
#include "io/MXmlStore.h"
#include "kernel/MLocale.h"
#include "kernel/MStringFormatter.h"

// ---- MZoomState ---------------------------------------------------------------------------

namespace {
// Largest start of a visible range: a window always keeps some width.
constexpr double kMaxStart = 0.9999999999;

// Saving skips a value within 1e-10 of its default, and loading turns a missing attribute back
// into that default, so both directions must be given the same standard. A NaN fails the
// comparison as well and is not written.
void StoreDouble(MXmlStore& store, MXmlItem& item, const char* key, double& value, double standard) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (std::fabs(value - standard) >= 1e-10) item.SetAttribute(name, MVariant(value));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  value = attribute ? attribute->m_Value.GetDouble() : standard;
}

// Zero is stored as no attribute at all, so a missing attribute has to read as 0 and not leave the
// old value standing.
void StoreFlag(MXmlStore& store, MXmlItem& item, const char* key, char& value) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != 0) item.SetAttribute(name, MVariant(static_cast<int8_t>(value)));
    return;
  }
  MAttribute* attribute = item.FindAttribute(name);
  value = attribute ? static_cast<char>(attribute->m_Value.GetInt32()) : 0;
}

// A stored number that is no number at all (NaN) reads as the default.
double Limit(double value, double low, double high, double standard) {
  // A NaN compares false with everything, so std::max and std::min below would hand it through
  // unchanged.
  if (!(value == value)) return standard;
  return std::min(std::max(value, low), high);
}
}  // namespace

// Each start is read and limited before its end, because the end's lower limit is the start plus
// 1e-10. A loaded pair of 0.6 and 0.2 becomes 0.6 and 0.6000000001, so the window keeps a positive
// width.
void MZoomState::Store(MXmlStore& store, const MStringT<60>& name) {
  MXmlItem* item = store.m_Item->GetSubItem(name);
  const bool loading = !store.IsSaving();
  StoreDouble(store, *item, "MinX", MinX, 0);
  MinX = std::min(loading ? Limit(MinX, 0, kMaxStart, 0) : MinX, kMaxStart);
  StoreDouble(store, *item, "MaxX", MaxX, 1);
  if (loading) MaxX = Limit(MaxX, MinX + 1e-10, 1, 1);
  StoreDouble(store, *item, "MinY", MinY, 0);
  MinY = std::min(loading ? Limit(MinY, 0, kMaxStart, 0) : MinY, kMaxStart);
  StoreDouble(store, *item, "MaxY", MaxY, 1);
  if (loading) MaxY = Limit(MaxY, MinY + 1e-10, 1, 1);
  StoreFlag(store, *item, "LX", LX);
  StoreFlag(store, *item, "LY", LY);
  // A state at its defaults writes no attributes, and its empty item is removed. This stays the
  // last step because item must not be used afterwards.
  if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
}

// ---- MGraph -------------------------------------------------------------------------------

MGraph::~MGraph() {
  // The editor's destructor sets m_Editor to null, so a graph that outlives its editor skips this
  // call.
  if (m_Editor) m_Editor->RemoveGraph(*this);
  delete m_OwnedObject;
}

// Works in integers after the float scaling, and the style's own alpha counts in both branches, so
// a translucent style also dims a custom colour.
MColor MGraph::GetColorValue(MGraphEditor&, MDrawer& drawer) const {
  const MColor style = drawer.GetColor(static_cast<MStdColor::Enum>(m_ColorIndex));
  // The factor is a float and so is the product: 200 x 0.9f is 180, not 179.99...
  auto scaled = [this](uint8_t alpha) {
    const float product = static_cast<float>(alpha) * m_Alpha;
    // A negative or NaN product fails the first test and gives 0, so the cast sees values between
    // 0 and 255.
    return product > 0 ? (product >= 255 ? 255 : static_cast<int>(product)) : 0;
  };
  MColor colour;
  int alpha;
  if (m_Color.a != 0) {
    colour = m_Color;
    // The added 1 makes 255 a neutral factor: 256 x style.a / 256 is style.a again. With m_Color.a
    // 255, m_Alpha 0.5 and style.a 255 the result is 128 x 255 / 256 = 127.
    alpha = (scaled(m_Color.a) + 1) * style.a / 256;
  } else {
    colour = style;
    alpha = scaled(style.a);
  }
  colour.a = static_cast<uint8_t>(alpha < 2 ? 1 : alpha);
  return colour;
}

MGraph::MOverlayPainter::MOverlayPainter(MGraphEditor& editor, MGraph& graph)
    : MControl(editor, MStringT<60>()), m_Graph(&graph), m_Editor(&editor) {
  m_ControlType = MControlType::NoBackground;
  m_Flags.Set(MControlFlag::kTabStop, false);
}

// The graph keeps using editor coordinates: with an overlay rectangle starting at (3, 5), what it
// paints at (10, 20) lands at (7, 15) on this control. The rectangle is read at each paint, so a
// changed layout needs no update here.
void MGraph::MOverlayPainter::Paint(MDrawer& drawer) {
  const MRectT<int>& overlay = m_Editor->m_OverlayRect;
  MDrawer shifted(&drawer, MVector2DT<int>(-overlay.left, -overlay.top),
                  MVector2DT<int>(overlay.left + overlay.right + 1, overlay.top + overlay.bottom + 1));
  m_Graph->Paint(*m_Editor, shifted);
}

// ---- MGraphEditor -------------------------------------------------------------------------

namespace {
using Text = MStringT<60>;

// The zoom bars' least visible part of the whole axis.
constexpr double kMinimalZoom = 1e-8;
// Below this a zoom rectangle or a divisor counts as empty.
constexpr double kTiny = 1e-10;
constexpr double kMinDivisor = 1e-12;

// "graph" followed by the graph's index in decimal.
Text GraphItemName(int index) {
  Text number;
  number.InitializeInt(index, 10, 0, ' ');
  Text name("graph");
  name << number;
  return name;
}

void AddHelpItem(MXmlItem& item, const char* text) {
  auto* child = new MXmlItem(MControl::HelpInfoControlItemElement, &item);
  child->m_Value = MVariant(Text(text));
}
}  // namespace

MGraphEditor::MGraphEditor() { Build(); }

MGraphEditor::MGraphEditor(MControl& parent, const MStringT<60>& name) : MControl(parent, name) { Build(); }

// Shared by both constructors. Both bars span 0 to 1 and report to the same OnZoom handler, which
// reads both of them and so needs no sender.
void MGraphEditor::Build() {
  m_ControlType = MControlType::Display;
  m_Flags.Set(MControlFlag::kUpperCase, false);
  auto* corner = new MLayoutCorner(*this);  // owned by the control's layouts
  const MSet<char> allButtons{0, 1, 2, 3};
  m_ZoomerX = new MZoomer(*this, Text("ZoomerX"), MOrientation::Horizontal, 0, 1, allButtons, kMinimalZoom);
  m_ZoomerX->m_OnChange.Add(this, &MGraphEditor::OnZoom);
  corner->GetBottomBand().Add(*m_ZoomerX);
  m_ZoomerY = new MZoomer(*this, Text("ZoomerY"), MOrientation::Vertical, 0, 1, allButtons, kMinimalZoom);
  m_ZoomerY->m_OnChange.Add(this, &MGraphEditor::OnZoom);
  corner->GetRightBand().Add(*m_ZoomerY);
}

// Graphs are borrowed and may outlive the editor. Without this loop a later ~MGraph would call
// RemoveGraph on a destroyed editor and delete a painter that went with the control tree.
MGraphEditor::~MGraphEditor() {
  for (int i = 0; i < m_Graphs.GetCount(); ++i) {
    m_Graphs[i]->m_Editor = nullptr;
    m_Graphs[i]->m_OverlayPainter = nullptr;  // a child control: it goes with the tree
  }
  m_Graphs.Clear();
  Invalidate();
}

// The graph is appended before the count is tested, so a count of 1 means it is the first;
// takeRanges has no effect for later graphs. m_Editor is set before Zoomed runs, so a graph can
// already use GetEditor there.
void MGraphEditor::AddGraph(MGraph& graph, char takeRanges) {
  m_Graphs.Add(&graph);
  graph.m_Editor = this;
  if (takeRanges && m_Graphs.GetCount() == 1) graph.GetRange(m_XMin, m_XMax, m_YMin, m_YMax);
  if (MWindows::EnableGPU == 0 && (graph.m_Flags & MGraph::kOverlay) && !graph.m_OverlayPainter) {
    graph.m_OverlayPainter = new MGraph::MOverlayPainter(*this, graph);
    // The painter starts with the overlay rectangle as it stands now; ActualiseState moves and
    // resizes it whenever the layout changes. The rectangle's right and bottom are inclusive,
    // hence the 1 added to each size.
    graph.m_OverlayPainter->m_Position = MVector2DT<int>(m_OverlayRect.left, m_OverlayRect.top);
    graph.m_OverlayPainter->m_Size = MVector2DT<int>(m_OverlayRect.right - m_OverlayRect.left + 1,
                                                     m_OverlayRect.bottom - m_OverlayRect.top + 1);
  }
  graph.Zoomed(*this);
  Invalidate();
}

// Runs backwards so that a deletion does not shift entries still to be checked, and removes every
// entry of a graph added more than once.
void MGraphEditor::RemoveGraph(MGraph& graph) {
  for (int i = m_Graphs.GetCount() - 1; i >= 0; --i)
    if (m_Graphs[i] == &graph) m_Graphs.Delete(i);
  // The painter belongs to the editor the graph names. When the graph has since been added to
  // another editor, just the list entries here go, and its link and painter stay.
  if (graph.m_Editor != this) return;
  graph.m_Editor = nullptr;
  delete graph.m_OverlayPainter;
  graph.m_OverlayPainter = nullptr;
}

// A graph without an overlay painter has no control of its own to repaint, so the whole editor is
// invalidated instead.
void MGraphEditor::InvalidateGraphImmediately(MGraph& graph) {
  if (graph.m_OverlayPainter) graph.m_OverlayPainter->Invalidate();
  else Invalidate();
}

// Binds the window to the fields of state by address, so state must stay alive while the editor
// uses it, and zooming then writes into it. A field that is already bound is left alone.
// InitializeControl at the end recomputes the layout and brings the visible bars to the new
// window.
void MGraphEditor::SetZoomState(MZoomState& state) {
  auto bind = [](MTypeStorage<double, double>& storage, double& field) {
    if (storage.GetPointer() != &field) storage = MTypeStorage<double, double>(&field);
  };
  bind(m_MinX, state.MinX);
  bind(m_MaxX, state.MaxX);
  bind(m_MinY, state.MinY);
  bind(m_MaxY, state.MaxY);
  m_ZoomerX->SetLocked(MTypeStorage<char, char>(&state.LX), 0);
  m_ZoomerY->SetLocked(MTypeStorage<char, char>(&state.LY), 0);
  InitializeControl();
}

// Without a style the value passes through unscaled, so layout still works before a style is
// available.
int MGraphEditor::ScaledX(int value) const {
  MStyle* style = GetStyleForWindow();
  return style ? style->ConvertStandardX(value) : value;
}

int MGraphEditor::ScaledY(int value) const {
  MStyle* style = GetStyleForWindow();
  return style ? style->ConvertStandardY(value) : value;
}

// Gives margins as left, top, right and bottom, not as a position. With labels for X and Y and no
// style scaling they are 41, 5, 5 and 17; with none of the four options the field fills the client
// area.
MRectT<int> MGraphEditor::CalculateSpaces() const {
  if (!(m_Options & (kLabelsX | kLabelsY | kLabelsY2 | kAxisLines))) return MRectT<int>(0, 0, 0, 0);
  return MRectT<int>(5 + ((m_Options & kLabelsY) ? ScaledX(36) : 0), 5,
                     5 + ((m_Options & kLabelsY2) ? ScaledX(36) : 0),
                     5 + ((m_Options & kLabelsX) ? ScaledY(12) : 0));
}

// Clearing all label and axis options makes CalculateSpaces return zero margins. With both zoom
// bar options gone, Event also skips its block of Alt gestures.
void MGraphEditor::MakePlain() {
  m_Options &= ~static_cast<uint32_t>(kZoomBarX | kZoomBarY | kLabelsX | kLabelsY | kLabelsY2 | kAxisLines);
  ActualiseState();
}

// Derives every rectangle from the client area and the margins, then hands the result on. The
// fields come first because the graphs' Zoomed may convert pixels or read the field.
void MGraphEditor::ActualiseState() {
  const MRectT<int> spaces = CalculateSpaces();
  const MRectT<int>& client = m_ClientRect;
  m_FieldLeft = client.left + spaces.left;
  m_FieldTop = client.top + spaces.top;
  m_FieldRight = client.right - spaces.right;
  m_FieldBottom = client.bottom - spaces.bottom;
  m_FrameRect = MRectT<int>(m_FieldLeft - 2, m_FieldTop - 2, m_FieldRight + 2, m_FieldBottom + 2);
  // Wider than the frame: it also takes in the margins above and to the right of the field, but
  // not the label areas at the left and below.
  m_OverlayRect = MRectT<int>(m_FieldLeft - 2, client.top, client.right, m_FieldBottom + 2);

  m_ZoomerY->SetVisible((m_Options & kZoomBarY) != 0);
  m_ZoomerX->SetVisible((m_Options & kZoomBarX) != 0);
  if (m_Options & kZoomBarX) m_ZoomerX->SetAll(0, 1, GetZoomMinX(), GetZoomMaxX() - GetZoomMinX(), 0);
  // The vertical bar counts from the top while window positions count from the bottom, so its
  // start is 1 minus the window's maximum. A window of 0.2 to 0.5 gives start 0.5 and size 0.3.
  if (m_Options & kZoomBarY) m_ZoomerY->SetAll(0, 1, 1 - GetZoomMaxY(), GetZoomMaxY() - GetZoomMinY(), 0);

  for (int i = 0; i < m_Graphs.GetCount(); ++i) {
    MGraph* graph = m_Graphs[i];
    graph->Zoomed(*this);
    if (MControl* painter = graph->m_OverlayPainter) {
      painter->m_Position = MVector2DT<int>(m_OverlayRect.left, m_OverlayRect.top);
      painter->SetSize(MVector2DT<int>(m_OverlayRect.right - m_OverlayRect.left + 1,
                                       m_OverlayRect.bottom - m_OverlayRect.top + 1));
    }
  }
}

void MGraphEditor::Actualise() {
  Invalidate();
  ActualiseState();
}

void MGraphEditor::InitializeControl() {
  MControl::InitializeControl();
  ActualiseState();
}

// Takes the largest demand of all graphs, hidden ones included, then adds the margins. A graph
// asking for 100 x 20 with margins 41, 5, 5, 17 and a label width below 100 gives 146 x 52, as the
// height counts as at least 30.
void MGraphEditor::GetMinimalClientAreaSize(int& width, int& height) {
  int graphWidth = 0, graphHeight = 0;
  for (int i = 0; i < m_Graphs.GetCount(); ++i) {
    const MVector2DT<int> size = m_Graphs[i]->GetMinClientSize(*this);
    graphWidth = std::max(graphWidth, size.x);
    graphHeight = std::max(graphHeight, size.y);
  }
  const MRectT<int> spaces = CalculateSpaces();
  width = std::max(graphWidth, static_cast<int>(m_LabelWidth)) + spaces.left + spaces.right;
  height = std::max(graphHeight, 30) + spaces.top + spaces.bottom;
}

// ---- Zoom -----------------------------------------------------------------------------------

void MGraphEditor::CopyBarsToWindow() {
  m_MinX.Set(m_ZoomerX->GetStart());
  m_MaxX.Set(m_ZoomerX->GetStart() + m_ZoomerX->GetVisibleSize());
  // Reverses the flip made in ActualiseState: start 0.5 and size 0.3 give 0.2 here and 0.5 for the
  // maximum.
  m_MinY.Set(1 - (m_ZoomerY->GetStart() + m_ZoomerY->GetVisibleSize()));
  m_MaxY.Set(1 - m_ZoomerY->GetStart());
}

// The bars must be copied first, because Actualise writes the window back into them and would
// otherwise undo the zoom just made. Each graph gets Zoomed from ActualiseState and again from the
// loop, so an implementation has to tolerate repeats.
void MGraphEditor::FollowZoom() {
  CopyBarsToWindow();
  Actualise();
  for (int i = 0; i < m_Graphs.GetCount(); ++i) m_Graphs[i]->Zoomed(*this);
}

void MGraphEditor::OnZoom(MOnNotifyParams&) { FollowZoom(); }

// Maps linearly from field pixels to the visible window and does not clamp, so a pixel outside the
// field gives a position outside the window. With a field from 100 to 300 and a window of 0.2 to
// 0.6, pixel 200 gives 0.4. A field without width gives the window's start.
double MGraphEditor::PixelToWindowX(double x) const {
  const double width = static_cast<double>(m_FieldRight) - m_FieldLeft;
  if (!(std::fabs(width) >= kMinDivisor)) return GetZoomMinX();
  const double position = GetZoomMinX() + (GetZoomMaxX() - GetZoomMinX()) * (x - m_FieldLeft) / width;
  return std::isfinite(position) ? position : GetZoomMinX();
}

// Pixel rows grow downwards and window positions upwards, so the distance is taken from the
// bottom. With a field from 0 to 100 showing 0 to 1, row 25 gives 0.75.
double MGraphEditor::PixelToWindowY(double y) const {
  const double height = static_cast<double>(m_FieldBottom) - m_FieldTop;
  if (!(std::fabs(height) >= kMinDivisor)) return GetZoomMinY();
  const double position = GetZoomMinY() + (GetZoomMaxY() - GetZoomMinY()) * (m_FieldBottom - y) / height;
  return std::isfinite(position) ? position : GetZoomMinY();
}

void MGraphEditor::ZoomAt(MVector2DT<int> point, int axes, bool in) {
  auto zoom = [in](MZoomer& bar, double anchor, char force) {
    if (in) bar.ZoomInAtPos(anchor, 0, force);
    else bar.ZoomOutAtPos(anchor, 0, force);
  };
  // Both anchors are worked out before either bar changes, since the conversion depends on the
  // current window. The vertical one is flipped into the bar's direction.
  const double x = PixelToWindowX(point.x), barY = 1 - PixelToWindowY(point.y);
  // A point left of the field zooms vertically and one below it horizontally, whatever axes and
  // the bar options say. In the corner that is both, the vertical axis wins. Elsewhere an axis
  // zooms only when it is asked for and its bar is enabled.
  if (point.x < m_FieldLeft) {
    zoom(*m_ZoomerY, barY, 1);
  } else if (point.y > m_FieldBottom) {
    zoom(*m_ZoomerX, x, 1);
  } else {
    if ((axes & kAxisX) && (m_Options & kZoomBarX)) zoom(*m_ZoomerX, x, 0);
    if ((axes & kAxisY) && (m_Options & kZoomBarY)) zoom(*m_ZoomerY, barY, 0);
  }
  FollowZoom();
}

void MGraphEditor::ZoomIn(MVector2DT<int> point, int axes) { ZoomAt(point, axes, true); }
void MGraphEditor::ZoomOut(MVector2DT<int> point, int axes) { ZoomAt(point, axes, false); }

// ---- Snapping ---------------------------------------------------------------------------------

void MGraphEditor::ClearSnapLists() {
  // Call this before filling the lists with new positions. Snap sorts a list once, at its first
  // use, so positions appended after that would break the order its search relies on.
  m_SnapX.clear();
  m_SnapY.clear();
  m_SnapXBounded = m_SnapYBounded = false;
}

// Returns the entry nearest to position, or position itself when there is nothing to snap to. The
// first use adds the axis ends 0 and 1, so {0.25, 0.5} becomes {0, 0.25, 0.5, 1} and 0.3 snaps to
// 0.25.
double MGraphEditor::Snap(std::vector<double>& list, bool& bounded, double position) {
  if (list.empty()) return position;
  if (!bounded) {
    list.push_back(0);
    list.push_back(1);
    std::stable_sort(list.begin(), list.end());
    bounded = true;
  }
  const size_t n = list.size();
  size_t i;  // the interval [list[i], list[i + 1]]
  // Positions before the first or after the last entry use the outermost interval and so snap to
  // that end of the list.
  if (n == 1 || position < list.front() + kTiny) {
    i = 0;
  } else if (position > list.back() - kTiny) {
    i = n - 2;
  } else {
    size_t low = 0, high = n - 1;  // list[low] <= position <= list[high]
    while (high - low > 1) {
      const size_t middle = (low + high) / 2;
      if (list[middle] <= position) low = middle;
      else high = middle;
    }
    i = low;
  }
  if (n == 1) return list[0];
  const double lower = list[i], upper = list[i + 1];
  // A position halfway between two entries goes to the upper one: 0.375 between 0.25 and 0.5 gives
  // 0.5.
  return position - lower < upper - position - kTiny ? lower : upper;
}

double MGraphEditor::SnapToGridX(double position) { return Snap(m_SnapX, m_SnapXBounded, position); }
double MGraphEditor::SnapToGridY(double position) { return Snap(m_SnapY, m_SnapYBounded, position); }

MRectT<int> MGraphEditor::GetRectInField(const MVector2DT<int>& position, const MVector2DT<int>& size, char offsetX,
                                         char offsetY) const {
  // Places each axis on its own: after the pointer if the rectangle fits, otherwise before it.
  // With a field of 0 to 200, length 50 and a shift of 20, position 100 starts at 120, while 150
  // would end at 220 and so starts at 150 - 50 - 1 - 20 = 79. A rectangle longer than the field
  // starts at its low edge and runs over the other.
  const int d = ScaledX(20);
  auto place = [d](int at, int low, int high, int length, char offset) {
    const int shift = offset ? d : 0;
    int start = std::max(at, low) + shift;
    if (start + length > high) start = std::max(low, std::min(at, high) - length - 1 - shift);
    return start;
  };
  const int x = place(position.x, m_FieldLeft, m_FieldRight, size.x, offsetX);
  const int y = place(position.y, m_FieldTop, m_FieldBottom, size.y, offsetY);
  return MRectT<int>(x, y, x + size.x - 1, y + size.y - 1);
}

// Draws nothing itself: it records the text and colour, and the marker kNextToPointer in place of
// a real position.
void MGraphEditor::PaintCursorText(MDrawer&, MStringT<60>& text, MColor color) {
  m_CursorText = text;
  m_CursorTextColor = color;
  m_CursorTextPosition = MVector2DT<int>(kNextToPointer, 0);
}

// ---- Events and cursors ---------------------------------------------------------------------------

int MGraphEditor::Event(const MSystemEventParams& params) {
  using E = MSystemEventParams;
  // Zoom gestures come first, then the graphs, then wheel and scroll keys, and last the base
  // control; the first to handle the event ends the chain. Here point is relative to this control,
  // while the graphs receive params unchanged in window coordinates.
  const MVector2DT<int> point = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  const uint8_t keys = params.m_KeyState;
  const bool alt = (keys & E::kOptionKey) != 0, ctrl = (keys & E::kCommandKey) != 0,
             shift = (keys & E::kShiftKey) != 0;

  if (m_Options & (kZoomBarX | kZoomBarY)) {
    switch (params.m_Kind) {
      case E::kButtonPress:
        if (alt && !shift && InField(point)) {
          // The selection is kept in window positions, not pixels, so it can be applied to the
          // bars without another conversion.
          m_SelectionX1 = m_SelectionX2 = PixelToWindowX(point.x);
          m_SelectionY1 = m_SelectionY2 = PixelToWindowY(point.y);
          // Both gesture flags are cleared before one is set, so a rectangle and a drag scroll
          // cannot be active together.
          m_Options = (m_Options & ~static_cast<uint32_t>(kZoomRectangle | kDragScroll)) |
                      (ctrl ? kDragScroll : kZoomRectangle);
          Invalidate();
          return 1;
        }
        break;
      case E::kButtonRelease: {
        Invalidate();
        // Read before the flags are cleared below. A release that ends no rectangle, including the
        // end of a drag scroll, goes on to the graphs.
        const bool rectangle = (m_Options & kZoomRectangle) != 0;
        m_Options &= ~static_cast<uint32_t>(kZoomRectangle | kDragScroll);
        if (!rectangle) break;
        const double x1 = std::min(m_SelectionX1, m_SelectionX2), x2 = std::max(m_SelectionX1, m_SelectionX2);
        const double y1 = std::min(m_SelectionY1, m_SelectionY2), y2 = std::max(m_SelectionY1, m_SelectionY2);
        // A plain click or a straight line has no area and leaves the zoom as it is, though the
        // release still counts as handled. A selection of 0.2 to 0.4 by 0.5 to 0.8 gives the
        // horizontal bar start 0.2 and size 0.2, the vertical one start 0.2 and size 0.3.
        if (x2 - x1 >= kTiny && y2 - y1 >= kTiny) {
          m_ZoomerX->SetPageSize(MTypeStorage<double, double>(x2 - x1), 0);
          m_ZoomerX->SetPosition(MTypeStorage<double, double>(x1), 0);
          m_ZoomerY->SetPageSize(MTypeStorage<double, double>(y2 - y1), 0);
          m_ZoomerY->SetPosition(MTypeStorage<double, double>(1 - y2), 0);
          FollowZoom();
        }
        return 1;
      }
      case E::kLeftDoubleClick:
        if (alt && !ctrl && !shift && InField(point)) {
          ZoomOut(point, kBothAxes);
          return 1;
        }
        break;
      case E::kRightDoubleClick:
        if (alt && !ctrl && !shift && InField(point)) {
          ZoomIn(point, kBothAxes);
          return 1;
        }
        break;
      case E::kPointerMove:
        if (m_Options & (kCursorText | kCursorLineX | kCursorLineY)) Invalidate();
        if (m_Options & kDragScroll) {
          auto move = [](MZoomer& bar, double start) {
            if (start == bar.GetStart()) return;
            bar.m_Start.Set(start);
            bar.Actualise(0);
          };
          // Moves the window so that the grabbed position stays under the pointer: grabbed at 0.5
          // with the pointer now over 0.45, the start grows by 0.05. The vertical signs are
          // reversed because that bar runs the other way.
          move(*m_ZoomerX, m_ZoomerX->GetStart() + m_SelectionX1 - PixelToWindowX(point.x));
          move(*m_ZoomerY, m_ZoomerY->GetStart() - m_SelectionY1 + PixelToWindowY(point.y));
          FollowZoom();
          // Converted again against the window FollowZoom has just set, so a part of the move that
          // the bars did not take is not carried into the next one.
          m_SelectionX1 = PixelToWindowX(point.x);
          m_SelectionY1 = PixelToWindowY(point.y);
          return 1;
        }
        if (m_Options & kZoomRectangle) {
          m_SelectionX2 = PixelToWindowX(point.x);
          m_SelectionY2 = PixelToWindowY(point.y);
          Invalidate();
          return 1;
        }
        break;
      default:
        break;
    }
  }

  // Graphs are asked in the order they were added, so an earlier one can keep an event from the
  // later ones. With an empty field none is asked.
  if (!FieldIsEmpty()) {
    for (int i = 0; i < m_Graphs.GetCount(); ++i) {
      if (!m_Graphs[i]->IsInteractiveAndVisible()) continue;
      if (const int result = m_Graphs[i]->Event(*this, params)) return result;
    }
  }

  if (params.m_Kind == E::kWheel && !alt) {
    const int delta = params.m_WheelDelta;
    // Whole notches count one step each, and a smaller movement still counts as one step in its
    // direction, so 2.5 notches give 2 and half a notch gives 1. The count matters for scrolling;
    // zooming makes one step per event.
    const int steps = std::abs(delta) >= E::kWheelNotch ? delta / E::kWheelNotch : (delta > 0) - (delta < 0);
    if (shift) m_ZoomerX->Scroll(steps, 1);
    else if (ctrl) m_ZoomerY->Scroll(steps, 1);
    else if (delta < 0) ZoomOut(point, kBothAxes);
    else ZoomIn(point, kBothAxes);
    return 1;
  }

  // Codes 28 and 29 scroll horizontally back and forward, 30 and 31 vertically. The key release is
  // swallowed too, so the base does not see half of a key stroke handled here.
  if (params.m_KeyCode >= 28 && params.m_KeyCode <= 31) {
    if (params.m_Kind == E::kKeyUp) return 1;
    if (params.m_Kind == E::kKeyDown) {
      const bool horizontal = params.m_KeyCode <= 29;
      MScrollBar* bar = (horizontal ? m_ZoomerX : m_ZoomerY)->m_ScrollBar;
      if (bar) {
        // A sixteenth of the visible page, but at least 1, so that a page below 16 still moves. A
        // page of 160 gives 10.
        const int step = std::max(bar->GetPage() / 16, 1);
        const bool back = params.m_KeyCode == 28 || params.m_KeyCode == 30;
        // Added in 64 bits, because position plus step could overflow an int near the ends of its
        // range, and clamped before the cast back.
        const long long target = static_cast<long long>(bar->GetPosition()) + (back ? -step : step);
        bar->SetPosition(static_cast<int>(std::clamp<long long>(target, INT32_MIN, INT32_MAX)), 1);
      }
      return 1;
    }
  }
  return MControl::Event(params);
}

// A running gesture keeps its cursor even over a graph that would ask for another. After that come
// the graphs, the Alt combinations that would start a gesture, and the margins, where the arrows
// show the axis ZoomAt changes there.
int MGraphEditor::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  if (m_Options & kDragScroll) return MStdCursor::Move;
  if (m_Options & kZoomRectangle) return MStdCursor::Cross;
  for (int i = 0; i < m_Graphs.GetCount(); ++i) {
    if (!m_Graphs[i]->IsInteractiveAndVisible()) continue;
    const int shape = m_Graphs[i]->GetCursor(*this, position, cursor);
    if (shape != -1) return shape;
  }
  const uint8_t keys = GetButtons();
  if ((keys & MSystemEventParams::kOptionKey) && !(keys & MSystemEventParams::kShiftKey)) {
    const bool ctrl = (keys & MSystemEventParams::kCommandKey) != 0;
    if (m_Options & kZoomBarX) {
      if (ctrl) return MStdCursor::Move;
      if (m_Options & kZoomBarY) return MStdCursor::Cross;
    } else if ((m_Options & kZoomBarY) && ctrl) {
      return MStdCursor::Move;
    }
  }
  if (position.x < m_FieldLeft) return MStdCursor::ArrowUD;
  if (position.y > m_FieldBottom) return MStdCursor::ArrowLR;
  return MControl::GetCursor(position, cursor);
}

// ---- Help, documentation, state -------------------------------------------------------------------

void MGraphEditor::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  item.SetAttribute(HelpInfoControlName, MVariant(Text("Graph editor")));
  item.SetAttribute(HelpInfoControlAttribute, MVariant(Text("Graph editor will show and edit one or more graphs.")));
  const bool barX = (m_Options & kZoomBarX) != 0, barY = (m_Options & kZoomBarY) != 0;
  if (barX || barY)
    AddHelpItem(item, "<control>Zoomers</control> below and on the right control the zoom amount and position of "
                      "the view.");
  if (barX && barY) {
    AddHelpItem(item, "<control>Mouse wheel</control> zooms in or out. Hold Shift or Ctrl to move the view "
                      "horizontally or vertically instead. Hold Alt and double click the right or left mouse "
                      "button to zoom in or out. Number keys 0 to 9 choose zoom levels.");
    AddHelpItem(item, "<control>Drag a rectangle using the left mouse button while holding Alt</control> zooms "
                      "into the selected rectangle if possible.");
    AddHelpItem(item, "<control>Drag using the left mouse button while holding Alt and Ctrl</control> to scroll "
                      "the view. This is not possible when zoomed all the way out as there is nothing to scroll.");
  }
  // Starts from the instance text already in the item and appends a section for each visible
  // graph, so the existing text stays in front.
  Text info = item.GetAttribute(HelpInfoInstanceAttribute, Text());
  for (int i = 0; i < m_Graphs.GetCount(); ++i) {
    if (!m_Graphs[i]->IsVisible()) continue;
    // Each graph fills its own temporary item, since it writes the same attribute names as the
    // editor and would overwrite the editor's texts. A graph that gives no name is left out.
    MXmlItem scratch(Text("help"), nullptr);
    m_Graphs[i]->GetHelpInfo(scratch);
    const Text name = scratch.GetAttribute(HelpInfoControlName, Text());
    if (name.IsEmpty()) continue;
    info << "<header1>" << name << "</header1>";
    info << scratch.GetAttribute(HelpInfoControlAttribute, Text());
    MXmlItem::IteratorName hints(scratch, HelpInfoControlItemElement);
    while (hints++) info << "<li>" << hints.m_Current->m_Value.GetString() << "</li>";
  }
  item.SetAttribute(HelpInfoInstanceAttribute, MVariant(info));
}

void MGraphEditor::PrepareGenerateDoc() {
  MControl::PrepareGenerateDoc();
  // Handlers run before the loop, so a graph added by one of them is prepared as well.
  m_OnPrepareGenerateDoc.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  for (int i = 0; i < m_Graphs.GetCount(); ++i) m_Graphs[i]->PrepareGenerateDoc(*this);
}

bool MGraphEditor::ForwardGenerateDoc(MDocumentationContext& context) {
  // In mode 2 the graphs are skipped, but the handlers below still run, and the return value is
  // theirs in every mode. The depth is raised just for the graphs and must be restored before the
  // handlers see the context.
  if (MWindows::EnableDocumentation != 2) {
    ++context.m_Depth;
    for (int i = 0; i < m_Graphs.GetCount(); ++i) m_Graphs[i]->ForwardGenerateDoc(*this, context);
    --context.m_Depth;
  }
  MOnItemParams<MDocumentationContext*> params;
  params.m_Sender = this;
  params.m_Item = &context;
  return m_OnForwardGenerateDoc.ExecuteImmediately(params);
}

bool MGraphEditor::SaveState(MXmlItem& item) {
  bool stored = MControl::SaveState(item);
  for (int i = 0; i < m_Graphs.GetCount(); ++i) {
    // The graph's call stands to the left of the or, so it runs even when something was stored
    // already. Items are named by list index, so a state fits its graphs again only if they are
    // added in the same order.
    stored = m_Graphs[i]->SaveState(*item.GetSubItem(GraphItemName(i))) || stored;
  }
  return stored;
}

void MGraphEditor::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  for (int i = 0; i < m_Graphs.GetCount(); ++i) {
    // A graph without a stored item keeps its current state.
    if (MXmlItem* sub = item.GetExistingSubItem(GraphItemName(i))) m_Graphs[i]->LoadState(*sub);
  }
  // Takes the window from the bars as loading left them, then refreshes layout and graphs.
  FollowZoom();
}

// ---- Label texts -------------------------------------------------------------------------------

MStringT<60> MGraphEditor::NumberUnitNameCallback(MGraphEditor*, double value) {
  MStringT<60> text;
  text.InitializeFloat(value, 2);
  return text;
}

MStringT<60> MGraphEditor::PercentsUnitNameCallback(MGraphEditor*, double value) { return Locale.PercentsToString(value); }

// Builds its two lines from the editor's unit texts, so changing how an axis is labelled changes
// this text too. Unlike the plain unit callbacks it needs a valid editor.
MStringT<60> MGraphEditor::DefaultPositionNameCallback(MGraphEditor* editor, const MVector2DT<double>& position) {
  MStringT<60> text = editor->GetXUnitText(position.x);
  text << "\n";
  text << editor->GetYUnitText(position.y);
  return text;
}

// The axis holds the base 10 logarithm of the frequency, so 3 is shown as 1000 Hz.
MStringT<60> MGraphEditor::LogFrequencyUnitNameCallback(MGraphEditor*, double x) {
  return MFREQUENCYTOSTRING(std::pow(10.0, x));
}

MStringT<60> MGraphEditor::TimeMSUnitNameCallback(MGraphEditor*, double seconds) { return Locale.TimeToStringMS(seconds); }

MStringT<60> MGraphEditor::GainUnitNameCallback(MGraphEditor*, double dB) {
  return MStringT<60>::Format("{+0.2} dB").arg(dB);
}

MStringT<60> MGraphEditor::LogFrequencyWithNotePositionNameCallback(MGraphEditor* editor,
                                                                    const MVector2DT<double>& position) {
  // The X axis must be logarithmic here as well: position 2 gives 100 Hz, shown first as a
  // frequency and then as a note with cents, above the Y text.
  const double frequency = std::pow(10.0, position.x);
  MStringT<60> text = MFREQUENCYTOSTRING(frequency);
  text << "\n";
  text << MFREQUENCYTOSTRINGASNOTEWITHCENTS(frequency);
  text << "\n";
  text << editor->GetYUnitText(position.y);
  return text;
}
