// The envelope graph's painting, pointer shapes and help.
#include <algorithm>
#include <cmath>

#include "editors/MEnvelopeGraph.h"
#include "editors/MGraphColors.h"
#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "gui/core/MControl.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "io/MXmlItem.h"
#include "kernel/MLocale.h"
#include "kernel/MStringFormatter.h"

namespace {
using Item = MEnvelopeItem;
using Text = MStringT<60>;

// Standard pixels of the painted parts.
constexpr int kCurveWidth = 2, kPointRadius = 3, kHandleRadius = 4;
constexpr int kControllerHalfLength = 8, kControllerBar = 3, kControllerTick = 10;
// Slack in value units added around the rubber band, so a point lying exactly on its border counts
// as inside despite rounding.
constexpr double kEdge = 1e-10;

int Round(double value) { return MGraphWithRanges<MEnvelopeGraphBase>::ToPixel(value, 0); }
// A whole pixel column of a finite value, held well inside the int range.
int ColumnAt(double value) { return static_cast<int>(std::min(std::max(value, -1e9), 1e9)); }
// A point fixed in one axis alone can still be dragged along the other, so it takes both fixed
// flags, or the lock, to make it ungrabbable.
bool Ungrabbable(const Item& point) { return point.HasAny(Item::Locked) || point.Has(Item::FixedX | Item::FixedY); }
// A segment has a curvature circle when the type of its left point uses at least one of the two
// curvature parameters.
bool HasHandle(const Item& point) {
  return (MEnvelopeItemType::GetInfoFlags(point.Type) & (MEnvelopeItemType::UsesCX | MEnvelopeItemType::UsesC)) != 0;
}
}  // namespace

// Goes from pixel to fraction of the field, then through the zoom window to the axis range. With a
// field from 100 to 300, px 150 gives 0.25; a zoom of 0.5 to 1 turns that into 0.625, and an axis
// of 0 to 10 shows 6.25. Y counts from the bottom up. A field without width or height uses
// fraction 0 instead of dividing by zero.
Text MEnvelopeGraph::GetUnitTextPos(MGraphEditor& editor, double px, double py) {
  const double width = static_cast<double>(editor.m_FieldRight) - editor.m_FieldLeft;
  const double height = static_cast<double>(editor.m_FieldBottom) - editor.m_FieldTop;
  const double fx = width != 0 ? (px - editor.m_FieldLeft) / width : 0;
  const double fy = height != 0 ? (editor.m_FieldBottom - py) / height : 0;
  const double hx = editor.GetZoomMinX() + (editor.GetZoomMaxX() - editor.GetZoomMinX()) * fx;
  const double hy = editor.GetZoomMinY() + (editor.GetZoomMaxY() - editor.GetZoomMinY()) * fy;
  return editor.GetPositionText(
      MVector2DT<double>(editor.m_XMin + (editor.m_XMax - editor.m_XMin) * hx, editor.m_YMin + (editor.m_YMax - editor.m_YMin) * hy));
}

// An installed m_PointText callback replaces the text entirely; otherwise the point's values pass
// through pixels into axis units.
Text MEnvelopeGraph::GetPointText(MGraphEditor& editor, const MEnvelopeItem& point) {
  if (m_PointText) return m_PointText(*this, editor, point);
  return GetUnitTextPos(editor, XToPixel(point.x), YToPixel(point.y));
}

// Works from a private copy of the envelope: samples the compiled curve once per pixel column,
// then draws the fill, the line and, while editing, the rubber band, controllers, points,
// curvature circles and cursor text. Later parts cover earlier ones, so the order matters.
void MEnvelopeGraph::Paint(MGraphEditor& editor, MDrawer& drawer) {
  if (!m_Envelope) return;
  SyncRanges();
  Actualise(editor);
  const MRectT<int> frame(editor.m_FieldLeft - 2, editor.m_FieldTop - 2, editor.m_FieldRight + 2, editor.m_FieldBottom + 2);
  MClipRect clip(drawer, frame, true);
  // Returning here spares the lock and the compilation when nothing of the graph is visible.
  if (clip.IsEmpty()) return;
  const MColor graphColour = GetColorValue(editor, drawer);
  MColor curve = graphColour;
  // The a + 1 lets full opacity reach exactly 200 (256 * 200 / 256), while 0 stays 0.
  curve.a = static_cast<uint8_t>((graphColour.a + 1) * 200 / 256);

  bool compiled;
  {
    // The only time a paint holds the lock: the processing side may be waiting for it.
    MLockerT<0> lock(m_Envelope->Lock);
    // The copy and the compiled curve are taken in one hold of the lock, so the points and the
    // line drawn below belong to the same state even if the envelope changes meanwhile.
    m_PaintCopy = *m_Envelope;
    compiled = RefreshComputer(true);
  }
  const MEnvelope& envelope = m_PaintCopy;
  const int count = envelope.GetCount();
  if (count == 0 || !compiled) return;
  const bool editing = (m_Flags & kInteractive) && !envelope.DrawingMode;

  // One value per visible column of the range, plus one.
  const double rangeLeft = std::min(XToPixel(envelope.MinX), XToPixel(envelope.MaxX));
  const double rangeRight = std::max(XToPixel(envelope.MinX), XToPixel(envelope.MaxX));
  // This must come before the conversions to columns, since a NaN or infinite edge has no
  // meaningful integer column.
  if (!std::isfinite(rangeLeft) || !std::isfinite(rangeRight)) return;
  const int first = std::max(editor.m_FieldLeft, ColumnAt(std::floor(rangeLeft)));
  const int last = std::min(editor.m_FieldRight, ColumnAt(std::ceil(rangeRight)));
  // First 10 and last 13 give 5 samples, for columns 10 to 14; the extra one lets the line run
  // past the last column. A range wholly outside the field yields fewer than 2, and no curve is
  // drawn.
  const int columns = last - first + 2;
  if (columns >= 2) {
    // The buffer grows to the next power of two (1001 columns allocate 1024) and is not shrunk
    // here, so most resizes of the editor reuse it.
    if (static_cast<int>(m_Columns.size()) < columns) {
      size_t size = 1;
      while (size < static_cast<size_t>(columns)) size <<= 1;
      m_Columns.resize(size);
    }
    m_Computer.Cursor = 0;
    // m_Columns[i] belongs to pixel column first + i, which is why the loops below read it at c -
    // first. The offset is taken off because the computer is asked for x without it.
    for (int i = 0; i < columns; ++i) m_Columns[i] = m_Computer.Get(PixelToValueX(first + i) - envelope.OffsetX);

    if (m_GraphFlags & kFillArea) {
      m_Polygon.m_Points.Clear(0, 0);
      // The fill leaves out the extra sample and clamps values to the envelope's Y range; the line
      // further down uses the samples unclamped.
      for (int i = 0; i < columns - 1; ++i) {
        const double y = YToPixel(std::min(std::max(m_Columns[i], envelope.MinY), envelope.MaxY));
        if (std::isfinite(y)) m_Polygon.Add(MVector2DT<double>(first + i, y));
      }
      MColor fill = graphColour;
      // Full opacity gives 256 * 25 / 64 = 100, half the strength of the line drawn over it.
      fill.a = static_cast<uint8_t>((graphColour.a + 1) * 25 / 64);
      MGraphColorsConstant colours(fill);
      if (m_Polygon.GetCount() >= 2)
        drawer.PaintHorizontalGraph(m_Polygon, Round(YToPixel(envelope.Baseline)), colours, MColorOp::AlphaBlend,
                                    MVector2DT<int>(0, 0));
    }

    MLineParams line;
    line.m_Color = curve;
    line.m_Width = drawer.ConvertStandardX(kCurveWidth);
    line.m_Op = MColorOp::AlphaBlend;
    // Each segment is its own poly-line, so its exact end points can be joined to the column
    // samples. A single point has no segment and therefore no line.
    for (int s = 0; s + 1 < count; ++s) {
      const Item& p = envelope.Point(s);
      const Item& q = envelope.Point(s + 1);
      const double ps = XToPixel(p.x), pe = XToPixel(q.x);
      if (!std::isfinite(ps) || !std::isfinite(pe) || pe < first || ps > last + 1) continue;
      m_Polygon.m_Points.Clear(0, 0);
      // Whole columns would miss a point lying between two of them; adding the exact position
      // makes the line pass through the centre of the drawn point. An end left of the first column
      // is left out, and the samples start the line instead.
      if (editing && ps >= first) m_Polygon.Add(MVector2DT<double>(ps, YToPixel(p.y)));
      // The whole columns inside the segment: ends at 2.4 and 5.7 give columns 3, 4 and 5. A
      // segment narrower than a column may contain none.
      const int from = std::max(first, ColumnAt(std::ceil(ps)));
      const int to = std::min(last + 1, ColumnAt(std::floor(pe)));
      for (int c = from; c <= to; ++c) {
        const double y = YToPixel(m_Columns[c - first]);
        if (std::isfinite(y)) m_Polygon.Add(MVector2DT<double>(c, y));
      }
      if (editing && pe <= last + 1) m_Polygon.Add(MVector2DT<double>(pe, YToPixel(q.y)));
      if (m_Polygon.GetCount() >= 2) drawer.PolyLineF(m_Polygon, line, MVector2DT<int>(0, 0));
    }
  }
  if (!editing) return;

  // The rubber band of any contact; its points show as selected.
  bool band = false;
  double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
  for (const Contact& contact : m_Contacts) {
    if (contact.Index == -1 || contact.Mode != kModeSelection) continue;
    band = true;
    MGraphEditor::DrawSelection(drawer,
                                MRectT<int>(Round(XToPixel(m_SelectionX0)), Round(YToPixel(m_SelectionY0)),
                                            Round(XToPixel(m_SelectionX1)), Round(YToPixel(m_SelectionY1))),
                                MStdColor::Green);
    // The selection's corners follow the drag and may come in either order, so they are sorted
    // before points are tested against them.
    bx0 = std::min(m_SelectionX0, m_SelectionX1) - kEdge, bx1 = std::max(m_SelectionX0, m_SelectionX1) + kEdge;
    by0 = std::min(m_SelectionY0, m_SelectionY1) - kEdge, by1 = std::max(m_SelectionY0, m_SelectionY1) + kEdge;
    // The selection rectangle is shared by all contacts, so the first one that is selecting
    // suffices.
    break;
  }

  // Points on the field's border show whole.
  clip.Set(MRectT<int>(frame.left, editor.m_ClientRect.top, editor.m_ClientRect.right, frame.bottom), true);
  const int half = drawer.ConvertStandardX(kControllerHalfLength);
  // Halves in whole pixels: a converted bar of 3 gives 1 and a tick of 10 gives 5, measured either
  // way from the centre.
  const int bar = drawer.ConvertStandardX(kControllerBar) / 2;
  const int tick = drawer.ConvertStandardY(kControllerTick) / 2;
  const int pointRadius = drawer.ConvertStandardX(kPointRadius);
  for (int i = 0; i < count; ++i) {
    const Item& point = envelope.Point(i);
    const int px = Round(XToPixel(point.x)), py = Round(YToPixel(point.y));
    // Smoothing controllers are drawn from two points up; a lone point shows its circle alone.
    if (count >= 2) {
      double left = 0, right = 0;
      envelope.GetSmoothWidthPosition(i, left, right);
      // The bar reaches at least half to each side, so a controller with little or no smoothing
      // stays visible. With px 100 and half 8, a left edge at 97 is drawn at 92, while one at 80
      // stays at 80.
      const int l = std::min(Round(XToPixel(left)), px - half), r = std::max(Round(XToPixel(right)), px + half);
      drawer.FillRectangle(MRectT<int>(l, py - bar, r, py + bar), curve, MColorOp::AlphaBlend);
      drawer.FillRectangle(MRectT<int>(l - bar, py - tick, l + bar, py + tick), curve, MColorOp::AlphaBlend);
      drawer.FillRectangle(MRectT<int>(r - bar, py - tick, r + bar, py + tick), curve, MColorOp::AlphaBlend);
    }
    // Tested in value space against the copy, so points inside the band turn green while their
    // Selected flag is still unset.
    const bool inBand = band && point.x >= bx0 && point.x <= bx1 && point.y >= by0 && point.y <= by1;
    MColor colour = curve;
    // Selection wins over the red of an ungrabbable point.
    if (point.HasAny(Item::Selected) || inBand) colour = MColor(0, 255, 0, 255);
    else if (Ungrabbable(point)) colour = MColor(255, 0, 0, 255);
    drawer.FillCircle(MVector2DT<int>(px, py), pointRadius, colour, MColorOp::AlphaBlend);
  }

  clip.Set(frame, true);
  const int handleRadius = drawer.ConvertStandardX(kHandleRadius);
  const MColor contrast = MGraphEditor::Contrast(curve);
  // A curvature circle belongs to the segment that starts at its point, so the last point has
  // none.
  for (int i = 0; i + 1 < count; ++i) {
    if (!HasHandle(envelope.Point(i))) continue;
    double hx = 0, hy = 0;
    GetCurvaturePos(m_PaintCopy, m_Computer, i, hx, hy);
    const MVector2DT<int> centre(Round(XToPixel(hx)), Round(YToPixel(hy)));
    drawer.FillCircle(centre, handleRadius, contrast, MColorOp::AlphaBlend);
    drawer.Circle(centre, handleRadius, curve, MColorOp::AlphaBlend);
  }

  // The cursor text of the mouse.
  const Contact& mouse = m_Contacts[0];
  Text text;
  // An index outside the copy gives an empty text; this also covers the neighbour at Index + 1
  // asked for in line mode.
  auto pointText = [&](int index) {
    return index >= 0 && index < count ? GetPointText(editor, envelope.Point(index)) : Text();
  };
  if (mouse.Index == -1) {
    const MVector2DT<int> at = editor.m_CursorPosition;
    const int reach = Scaled(editor, 6);
    for (int i = 0; i < count; ++i) {
      const Item& point = envelope.Point(i);
      // The reach is a square around the cursor, and where points overlap the lowest index
      // supplies the text.
      if (std::fabs(XToPixel(point.x) - at.x) <= reach && std::fabs(YToPixel(point.y) - at.y) <= reach) {
        text = pointText(i);
        break;
      }
    }
  } else {
    switch (mouse.Mode) {
      case kModeSelection:
        text = MStringFormatter(Text("{0}, {1}\n{2}, {3}"))
                   .arg(editor.GetXUnitText(m_SelectionX0))
                   .arg(editor.GetYUnitText(m_SelectionY0))
                   .arg(editor.GetXUnitText(m_SelectionX1))
                   .arg(editor.GetYUnitText(m_SelectionY1));
        break;
      case kModeCurvature:
        if (mouse.Index < count) text = envelope.Point(mouse.Index).GetCurvatureString();
        break;
      case kModeLine:
        text = MStringFormatter(Text("A = {0}\nB = {1}")).arg(pointText(mouse.Index)).arg(pointText(mouse.Index + 1));
        break;
      case kModeSmoothLeft:
      case kModeSmoothRight:
        if (mouse.Index < count) {
          const Item& point = envelope.Point(mouse.Index);
          // With LockSides the left size applies to both sides, so the right controller shows
          // SmoothX1 too.
          const bool right = mouse.Mode == kModeSmoothRight && !point.HasAny(Item::LockSides);
          text = Locale.PercentsToString(right ? point.SmoothX2 : point.SmoothX1);
        }
        break;
      default:
        text = pointText(mouse.Index);
        break;
    }
  }
  if (!text.IsEmpty()) editor.PaintCursorText(drawer, text, curve);
}

// The first match decides: a drag in progress, then the option key, drawing mode, the part under
// the pointer and last the command key. A running drag thus keeps its shape whatever keys are held
// or parts are crossed.
int MEnvelopeGraph::GetCursor(MGraphEditor& editor, MVector2DT<int> position, MCursor**) {
  // Indexed by contact mode, so the entries must stay in the order of the mode constants, up to
  // kModeSmoothRight.
  static constexpr int kModeCursors[] = {MStdCursor::Arrow,  MStdCursor::Move,    MStdCursor::Move,   MStdCursor::Link,
                                         MStdCursor::ArrowUD, MStdCursor::ArrowLR, MStdCursor::ArrowLR};
  if (!m_Envelope) return -1;
  const Contact& mouse = m_Contacts[0];
  if (mouse.Index != -1) {
    if (mouse.Precise) return MStdCursor::Hollow;
    return mouse.Mode >= 0 && mouse.Mode <= kModeSmoothRight ? kModeCursors[mouse.Mode] : MStdCursor::Arrow;
  }
  const uint8_t keys = editor.GetButtons();
  if (keys & MSystemEventParams::kOptionKey) return -1;
  if (m_Envelope->DrawingMode) return MStdCursor::Pen;
  int mode = -1, index = -1;
  {
    // The hit test needs the live points, not the copy of the last paint, hence the lock for
    // reading. It is released before the shape is chosen.
    MLockerT<0> lock(m_Envelope->Lock);
    HitForPress(editor, false, position, mode, index);
  }
  // A mode still at -1 means that nothing was hit.
  if (mode >= 0) return kModeCursors[mode];
  return (keys & MSystemEventParams::kCommandKey) ? MStdCursor::Pen : MStdCursor::Arrow;
}

void MEnvelopeGraph::GetHelpInfo(MXmlItem& item) {
  // A graph that cannot be edited leaves the item untouched, as the texts describe editing only.
  if (!(m_Flags & kInteractive)) return;
  item.SetAttribute(MControl::HelpInfoControlName, MVariant(Text("Envelope graph")));
  item.SetAttribute(MControl::HelpInfoControlAttribute,
                    MVariant(Text("Envelope graph provides an extremely advanced way to edit any kind of shape that you "
                                  "can imagine. Drag points, curvature circles and smoothing controllers to shape the "
                                  "curve.")));
  static const char* const kLines[] = {
      "<control>Left mouse button</control> can be used to select points. Drag a point, a curvature circle, a "
      "smoothing controller or a line to change it; drag elsewhere to select the points in a rectangle, holding "
      "<control>Shift</control> to add them to the selection. Hold <control>Shift</control> or "
      "<control>Ctrl</control> for fine changes.",
      "<control>Left mouse button double click</control> can be used to create a new point. If there is a "
      "<i>point</i>, it will be removed instead. If there is a <i>curvature circle</i>, zero tension will be set. If "
      "there is a <i>smoothing controller</i>, zero size will be set.",
      "<control>Right mouse button</control> shows a context menu relevant to the object under the cursor or to the "
      "entire selection. Hold <control>Ctrl</control> to create or remove any points above or below.",
      "<control>Middle mouse button</control> drag creates a new point and removes any points above or below. It is "
      "the same as holding Ctrl and dragging using left mouse button.",
      "<control>Mouse wheel</control> over a point modifies its smoothing controller. If no point is selected, then "
      "all points are modified.",
      "<control>Ctrl+A</control> selects all points. <control>Delete</control> deletes all selected points.",
  };
  for (const char* line : kLines) {
    // Each help line becomes a child element of item, in the order of the table.
    auto* child = new MXmlItem(MControl::HelpInfoControlItemElement, &item);
    child->m_Value = MVariant(Text(line));
  }
}
