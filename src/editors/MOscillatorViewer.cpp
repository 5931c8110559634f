/*
 * Draws the generator's edited shape and, when given a phase pointer, lets the mouse change that
 * phase. A paint renders one period into m_Samples, reads it through the interpolator and the
 * phase transformation into one value per pixel column, and turns those into the polygon that is
 * filled and outlined. Mouse edits write through m_Phase and raise the change event, and the drag
 * flag they set also selects the cursor.
 */
#include "editors/MOscillatorViewer.h"

#include <algorithm>
#include <cmath>

#include "editors/MGraphColors.h"
#include "graphics/MFont.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "kernel/MList.h"
#include "kernel/MLocale.h"
#include "modulation/MOscillator.h"
#include "modulation/MOscillatorTransformation.h"
#include "styles/MStyle.h"

namespace {

// The curve's polygon keeps this many points inside the object.
constexpr int kInlinePoints = 32;
// A custom sample blended in by less than this counts as absent.
constexpr double kSampleDepthShown = 1e-8;

// Replaces the alpha instead of scaling it; the clamp keeps a computed value from wrapping in the
// 8-bit cast.
MColor WithAlpha(MColor c, int alpha) { return MColor(c.r, c.g, c.b, static_cast<uint8_t>(std::clamp(alpha, 0, 255))); }

}  // namespace

MOscillatorViewer::MOscillatorViewer(MControl& parent, const MStringT<60>& id, MOscillator& oscillator)
    : MControl(parent, id), m_Oscillator(&oscillator) {
  // Skips the guard sample in front, so the interpolator may read index -1. The pointer refers to
  // this object's own array and would be wrong in a bytewise copy.
  m_Interpolator.m_Table = m_Samples + 1;
}

MOscillatorViewer::~MOscillatorViewer() = default;

void MOscillatorViewer::GetMinimalClientAreaSize(int& width, int& height) {
  width = 1;
  MStyle* style = GetStyleForWindow();
  height = style ? style->ConvertStandardY(92) : 92;
}

void MOscillatorViewer::Paint(MDrawer& drawer) {
  const int left = m_ClientRect.left, top = m_ClientRect.top, right = m_ClientRect.right, bottom = m_ClientRect.bottom;
  if (right < left || bottom < top) return;
  const MColor shape = drawer.GetColor(MStdColor::Shape);
  const int a = shape.a;

  const int centre = (top + bottom) / 2;
  MLineParams centreLine;
  // For an opaque shape colour, a = 255, this gives 5 * 256 / 16 = 80.
  centreLine.m_Color = WithAlpha(shape, 5 * (a + 1) / 16);
  drawer.Line(MVector2DT<int>(left + 5, centre), MVector2DT<int>(right - 5, centre), centreLine);

  // The note's depth is read before rendering: a render clears the depth of a generator
  // without a loaded sample in the settings it renders.
  const double sampleDepth = m_Oscillator->m_EditedNormal.m_SampleDepth;
  float* table = m_Samples + 1;
  m_Oscillator->RenderEdited(table);
  // Needs the rendered samples, as the guards are filled from them for reads across the ends of
  // the period.
  MOscillatorInterpolator::FillGuardPoints(table, true);

  // Guarantees n >= 1 and half >= 1 below, so 1.0 / n never divides by zero.
  if ((right - 1) - (left + 1) >= 8 && (bottom - 1) - (top + 1) >= 9) {
    // With left 0 and right 200, n is 191 and the points run from x = 5 to 195, the same ends as
    // the centre line.
    const int n = right - left - 9;
    // The column grows but never shrinks, so just its first n entries belong to this paint.
    if (static_cast<int>(m_Column.size()) < n) m_Column.resize(n);
    MOscillatorTransformation::ProcessSamples(m_Interpolator, m_TransformationType, m_Column.data(), 0.0, 1.0 / n,
                                              m_TransformationAmount, 0.0, n, 0);
    // With top 0 and bottom 92, half is 41 and base 46, so a sample of +1 lands at y = 5 and -1 at
    // y = 87.
    const int half = ((bottom - 1) - (top + 1) - 7) / 2;
    const int base = (bottom - 1) - half - 4;
    auto& points = m_Curve.m_Points;
    const int capacity = MPrivate::FittedCapacity(n, kInlinePoints);
    points.Clear(0, 0);
    if (points.GetCapacity() != capacity) points.AllocateSpecific(capacity);
    for (int i = 0; i < n; ++i)
      points.Add(MVector2DT<double>(left + 5 + i, base - static_cast<double>(m_Column[i]) * half));
    MGraphColorsConstant fill(WithAlpha(shape, (a + 1) * 100 / 256));
    // The fill goes first so that the outline drawn afterwards stays on top.
    drawer.PaintHorizontalGraph(m_Curve, centre, fill, MColorOp::AlphaBlend, MVector2DT<int>(0, 0));
    MLineParams curve;
    curve.m_Color = shape;
    curve.m_Width = drawer.ConvertStandardX(3);
    drawer.PaintHorizontalPolyLine(m_Curve, curve, MVector2DT<int>(0, 0));
  }

  double position = m_Oscillator->m_Position;
  // A negative position means no marker; the finite test also rejects infinity, which the wrap
  // below could not handle.
  if (MOscillator::ShowHighlightPosition && position >= 0 && std::isfinite(position)) {
    // 1.25 becomes 0.25, while exactly 1 is kept and drawn at the right end.
    if (position > 1) position -= std::floor(position);
    const int x = left + 5 + static_cast<int>(std::lround((right - left - 9) * position));
    // min and max keep the rectangle's edges in order when the client area is only a pixel or two
    // high.
    drawer.FillRectangle(MRectT<int>(x, std::min(top + 1, bottom - 1), x, std::max(top + 1, bottom - 1)),
                         WithAlpha(shape, (a + 1) * 100 / 256), MColorOp::AlphaBlend);
  }

  if (sampleDepth > kSampleDepthShown) {
    if (MFont* font = drawer.GetFont(MStdFont::Normal)) {
      MStringT<60> text("Custom sample depth: ");
      text << Locale.PercentsToString(sampleDepth);
      // Lines centred, the block at the top.
      MSet<char> alignment{0};
      drawer.AlignedTextOut(*font, MRectT<int>(left + 1, top + 1, right - 1, bottom - 1), text, alignment,
                            drawer.GetColor(MStdColor::Red), MColorOp::AlphaBlend);
    }
  }
}

int MOscillatorViewer::Event(const MSystemEventParams& params) {
  using E = MSystemEventParams;
  // Done before the phase test, so a drag flag left from before m_Phase was set to null is cleared
  // too.
  if (params.m_Kind == E::kButtonPress) m_Dragging = false;
  if (!m_Phase) return MControl::Event(params);
  const MVector2DT<int> pointer(params.m_X - m_TotalPosition.x, params.m_Y - m_TotalPosition.y);
  switch (params.m_Kind) {
    case E::kButtonPress:
      m_Dragging = true;
      m_DragReference = pointer;
      return 1;
    case E::kButtonRelease:
      m_Dragging = false;
      return 1;
    case E::kLeftDoubleClick:
      *m_Phase = 0;
      ExecuteOnChangeImmediately();
      return 1;
    case E::kPointerMove: {
      if (!m_Dragging) break;
      // The client rectangle includes its right edge, hence the + 1. At a width of 200, a move of
      // 10 pixels changes the phase by 0.05.
      const int width = m_ClientRect.right - m_ClientRect.left + 1;
      if (width > 0)
        *m_Phase = std::clamp(*m_Phase + static_cast<double>(pointer.x - m_DragReference.x) / width, -1.0, 1.0);
      // Raised for every move during a drag, even a vertical one or one stopped by the clamp.
      ExecuteOnChangeImmediately();
      // The pointer is put back where the drag began, and the next move is measured from the
      // position SetCursorPos returns.
      if (pointer.x != m_DragReference.x || pointer.y != m_DragReference.y)
        m_DragReference = SetCursorPos(m_DragReference, pointer, 0);
      return 1;
    }
    case E::kWheel: {
      if (params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) break;
      const int delta = params.m_WheelDelta;
      // Deltas below a full notch, as from smooth scrolling, count as one step by their sign: 30
      // gives +1, -30 gives -1, 0 gives 0.
      const int notches = (delta > 119 || delta < -119) ? delta / E::kWheelNotch : (delta > 0) - (delta < 0);
      *m_Phase = std::clamp(*m_Phase + 0.01 * notches, -1.0, 1.0);
      ExecuteOnChangeImmediately();
      return 1;
    }
    default:
      break;
  }
  // Also reached by moves without a drag and by the wheel with a modifier key held.
  return MControl::Event(params);
}

int MOscillatorViewer::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  // Tested first, because during a drag m_Phase is normally set as well and would select the
  // arrow.
  if (m_Dragging) return MStdCursor::Hollow;
  if (m_Phase) return MStdCursor::ArrowLR;
  return MControl::GetCursor(position, cursor);
}
