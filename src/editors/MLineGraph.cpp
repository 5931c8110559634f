/*
 * Paints a marker line with its label, hit-tests it and turns pointer drags into new values.
 * Painting runs the value through PutValueInto01 and the mapping stored by the last Actualise to a
 * pixel; a normal drag runs the same path backwards and ends in GetValueFrom01 and SetValue.
 * Painting leaves the label's rectangle behind, and hit tests read it, so a label can be grabbed
 * where it was last drawn. A press that hits starts the drag state on which moves, release, cursor
 * and value text depend.
 */
#include "editors/MLineGraph.h"

#include <algorithm>
#include <cmath>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "kernel/MLocale.h"
#include "styles/MStyle.h"

namespace {
// Standard pixels within which a press grabs the line.
constexpr int kGrabDistance = 8;
// Whole-axis change per pixel of a fine (Ctrl) drag.
constexpr double kFineStep = 0.0002;
constexpr double kLog20 = 1.3010299956639813;
constexpr double kLog20000 = 4.301029995663981;

int Round(double value) { return MGraphWithRanges<MGraphWithRangesBase>::ToPixel(value, 0); }

// A vertical line is grabbed by its distance along X, so it takes the X conversion. Without a
// style the value is used as plain pixels.
int Scaled(MGraphEditor& editor, int value, bool vertical) {
  MStyle* style = editor.GetStyleForWindow();
  if (!style) return value;
  return vertical ? style->ConvertStandardX(value) : style->ConvertStandardY(value);
}

// All four edges count as inside. The empty label rectangle 0, 0, -1, -1 matches no point, since x
// cannot be both at least 0 and at most -1.
bool Inside(const MRectT<int>& rect, MVector2DT<int> point) {
  return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}
}  // namespace

MLineGraphBase::MLineGraphBase() {
  m_ColorIndex = 1;
  m_Alpha = 0.9f;
  m_Flags = kInteractive | kVisible | kNameLabel | kZoomX | kZoomY;
}

// Reads through m_Value, so callers must have ruled out null first.
double MLineGraphBase::LinePixel(bool vertical) {
  const double position = PutValueInto01(GetLineValue());
  return vertical ? ValueToPixelXD(position) : ValueToPixelYD(position);
}

void MLineGraphBase::PaintLine(MGraphEditor& editor, MDrawer& drawer, bool vertical) {
  if (!m_Value) return;
  const MRectT<int> field(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom);
  MClipRect clip(drawer, field, true);
  if (clip.IsEmpty()) return;
  const double at = LinePixel(vertical);
  // The identity mappings pass a NaN or infinite value straight through, so it has to be stopped
  // here.
  if (!std::isfinite(at)) return;
  MLineParams params;
  params.m_Color = GetColorValue(editor, drawer);
  params.m_Width = m_Bold ? drawer.ConvertStandardX(3) : 1;
  params.m_Op = MColorOp::AlphaBlend;
  if (vertical)
    drawer.LineF(MVector2DT<double>(at, field.top), MVector2DT<double>(at, field.bottom), params);
  else
    drawer.LineF(MVector2DT<double>(field.left, at), MVector2DT<double>(field.right, at), params);
  if (m_DragContact != -1 && m_ShowValueWhileDragging) {
    MStringT<60> text = GetValueText(editor, GetLineValue());
    editor.PaintCursorText(drawer, text, MColor(0, 0, 0, 0));
  }
  const int pixel = Round(at);
  PaintName(editor, drawer,
            vertical ? MRectT<int>(pixel, field.top, pixel, field.bottom) : MRectT<int>(field.left, pixel, field.right, pixel),
            vertical ? 1 : 0);
}

void MLineGraphBase::PaintName(MGraphEditor& editor, MDrawer& drawer, MRectT<int> line, char vertical) {
  // Emptied before the early returns, so that a label no longer drawn cannot still be grabbed.
  m_LabelRect = MRectT<int>(0, 0, -1, -1);
  if (!(m_Flags & kNameLabel) || m_Name.GetLength() == 0) return;
  MFont* font = drawer.GetFont(MStdFont::Default);
  if (!font) return;
  const MColor colour = GetColorValue(editor, drawer);
  const MVector2DT<int> size = font->GetTextSize(m_Name);
  const int tw = size.x, th = size.y;
  const double p = m_LabelPosition;
  int left, top, right, bottom;
  if (vertical) {
    const int x = line.left, T = line.top, B = line.bottom;
    const int W = tw + 2;
    if (m_LabelSide < 0) left = x - W, right = x;
    else if (m_LabelSide > 0) left = x, right = x + W;
    else left = x - W / 2, right = left + tw + 1;
    // The ends are flush with the line's ends; between them the label is centred on the position.
    // With T 0, B 199, p 0.5 and th 12, top is 100 - 10 = 90 and bottom 109.
    if (p <= 0) top = T, bottom = T + th + 7;
    else if (p >= 1) bottom = B, top = B - th - 7;
    else top = T + Round(p * (B - T + 1)) - (th + 8) / 2, bottom = top + th + 7;
    drawer.FillRectangle(MRectT<int>(left - 2, top - 1, right + 2, bottom + 1), colour, MColorOp::AlphaBlend);
  } else {
    const int y = line.top, L = line.left, R = line.right;
    if (m_LabelSide < 0) top = y, bottom = y + th + 2;
    else if (m_LabelSide > 0) top = y - th - 2, bottom = y;
    else top = y - (th + 2) / 2, bottom = top + th + 1;
    // A is how far a slanted or pointed end reaches beyond the text box, half the label's height;
    // m is the height of the tip when the label sits on the line.
    const int W = tw + 8, A = (bottom - top + 1) / 2, m = (top + bottom) / 2;
    using P = MVector2DT<int>;
    MDrawer::IntPolygon polygon;
    auto add = [&polygon](int px, int py) { polygon.Add(P(px, py)); };
    // At either end of the line the outer side is straight and the inner one tapers. A label
    // beside the line has its longer edge on the line; one centred on it gets a tip at m.
    if (p <= 0) {
      const int F = L + W - 1;
      left = L, right = F;
      if (m_LabelSide < 0) add(L, top), add(L, bottom), add(F, bottom), add(F + A, top);
      else if (m_LabelSide > 0) add(L, top), add(L, bottom), add(F + A, bottom), add(F, top);
      else add(L, top), add(L, bottom), add(F, bottom), add(F + A, m), add(F, top);
    } else if (p >= 1) {
      const int G = R - W + 1;
      left = G, right = R;
      if (m_LabelSide < 0) add(R, top), add(R, bottom), add(G, bottom), add(G - A, top);
      else if (m_LabelSide > 0) add(R, top), add(R, bottom), add(G - A, bottom), add(G, top);
      else add(R, top), add(R, bottom), add(G, bottom), add(G - A, m), add(G, top);
    } else {
      const int E = L + Round(p * (R - L + 1)) - W / 2;
      left = E, right = E + W;
      if (m_LabelSide < 0) add(E, bottom), add(E + W, bottom), add(E + W + A, top), add(E - A, top);
      else if (m_LabelSide > 0) add(E, top), add(E + W, top), add(E + W + A, bottom), add(E - A, bottom);
      else add(E, bottom), add(E + W, bottom), add(E + W + A, m), add(E + W, top), add(E, top), add(E - A, m);
    }
    drawer.FillPolygon(polygon, colour, MColorOp::AlphaBlend, P(0, 0));
  }
  // The tapered ends lie outside this rectangle, so a press there counts only if it is close
  // enough to the line itself.
  m_LabelRect = MRectT<int>(left, top, right, bottom);
  // Dark labels get white text, light ones black: pure red 200 has luma 59 and gets white.
  MColor text = Luma(colour) < 128 ? MColor(255, 255, 255, colour.a) : MColor(0, 0, 0, colour.a);
  drawer.AlignedTextOut(*font, m_LabelRect, m_Name, MSet<char>{0, 3, 4}, text, MColorOp::AlphaBlend);
}

// Only the distance across the line is tested, not the place along it, and it must be strictly
// below the limit. A NaN pixel fails the comparison.
bool MLineGraphBase::Hits(MGraphEditor& editor, MVector2DT<int> pointer, bool vertical) {
  if (Inside(m_LabelRect, pointer)) return true;
  const double at = LinePixel(vertical);
  return std::fabs(at - (vertical ? pointer.x : pointer.y)) < Scaled(editor, kGrabDistance, vertical);
}

int MLineGraphBase::LineEvent(MGraphEditor& editor, const MSystemEventParams& params, bool vertical) {
  using E = MSystemEventParams;
  if (!m_Value) return 0;
  const MVector2DT<int> pointer = MVector2DT<int>(params.m_X, params.m_Y) - editor.m_TotalPosition;
  // The window system reports one pointer: the left button is its contact 0.
  constexpr int kContact = 0;
  switch (params.m_Kind) {
    case E::kButtonPress: {
      if (!Hits(editor, pointer, vertical)) return 0;
      m_DragAnchor = pointer;
      const double at = LinePixel(vertical);
      // Keeps the line from jumping to the pointer: a line at 200 pressed at 205 stores -5, so
      // moving to 215 puts it at 210.
      m_GrabOffset = Round(at) - (vertical ? pointer.x : pointer.y);
      m_DragContact = kContact;
      m_FineDrag = false;
      return 1;
    }
    case E::kPointerMove: {
      if (m_DragContact != kContact) return 0;
      m_FineDrag = (params.m_KeyState & E::kCommandKey) != 0;
      double p;
      if (m_FineDrag) {
        // Pixel y grows downwards, so the horizontal line's difference is reversed to make an
        // upward move raise the value.
        const int delta = vertical ? pointer.x - m_DragAnchor.x : m_DragAnchor.y - pointer.y;
        p = std::min(std::max(PutValueInto01(GetLineValue()) + delta * kFineStep, 0.0), 1.0);
        m_Value->SetValue(GetValueFrom01(p));
        // The step was added to the current value, so the anchor must move on, or the next event
        // would count the same distance again.
        if (pointer.x != m_DragAnchor.x || pointer.y != m_DragAnchor.y)
          m_DragAnchor = editor.SetCursorPos(m_DragAnchor, pointer, 0);
      } else {
        const double scale = vertical ? GetScaleX() : GetScaleY();
        // The scale stays 0 until an Actualise finds a usable range and field; the move is
        // consumed without dividing by it.
        if (scale == 0) return 1;
        const int origin = vertical ? editor.m_FieldLeft : editor.m_FieldBottom;
        const double start = vertical ? GetStartX() : GetStartY();
        const double low = vertical ? m_MinX : m_MinY, high = vertical ? m_MaxX : m_MaxY;
        // The inverse of the value-to-pixel mapping. For a horizontal line with field bottom 400,
        // scale -400, start 0 and no grab offset, pointer 300 gives -100 / -400 = 0.25.
        p = static_cast<double>((vertical ? pointer.x : pointer.y) + m_GrabOffset - origin) / scale + start;
        // Ordering the limits first lets a reversed range clamp correctly.
        p = std::min(std::max(p, std::min(low, high)), std::max(low, high));
        m_Value->SetValue(GetValueFrom01(p));
        // Kept current so that pressing Ctrl in mid-drag measures from here, not from the original
        // press.
        m_DragAnchor = pointer;
      }
      editor.Invalidate();
      m_OnChange.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
      return 1;
    }
    case E::kButtonRelease:
      if (m_DragContact != kContact) return 0;
      m_DragContact = -1;
      return 1;
    default:
      return 0;
  }
}

int MLineGraphBase::LineCursor(MGraphEditor& editor, MVector2DT<int> position, bool vertical) {
  const int along = vertical ? MStdCursor::ArrowLR : MStdCursor::ArrowUD;
  // Tested before the hit, so the drag cursor stays while the pointer is away from the line.
  if (m_DragContact != -1) return m_FineDrag ? MStdCursor::Hollow : along;
  if (!m_Value) return -1;
  return Hits(editor, position, vertical) ? along : -1;
}

MStringT<60> MLineGraphVertical::GetValueText(MGraphEditor& editor, double value) { return editor.GetXUnitText(value); }
MStringT<60> MLineGraphHorizontal::GetValueText(MGraphEditor& editor, double value) { return editor.GetYUnitText(value); }

// 1000 Hz is held as 3 and lands at (3 - 1.30103) / 3 = 0.566.
double MLineGraphVerticalLogFrequency::PutValueInto01(double value) {
  const double p = (value - kLog20) / 3;
  return p > 0 ? (p < 1 ? p : 1) : 0;  // NaN gives 0
}

double MLineGraphVerticalLogFrequency::GetValueFrom01(double position) {
  const double v = 3 * position + kLog20;
  return v > kLog20 ? (v < kLog20000 ? v : kLog20000) : kLog20;
}

MStringT<60> MLineGraphVerticalLogFrequency::GetValueText(MGraphEditor&, double value) {
  return MFREQUENCYTOSTRING(std::exp(value * std::log(10.0)));
}
