/*
 * Turns mouse and touch events into changes of a borrowed array of step values, and draws those
 * values as bars or, with an oscillator, as the curve it renders. Event keeps the button state per
 * contact and hands presses and moves to PointerMove or RightButton, which find the bar with
 * HitBar. Their edits meet in Change, which stores, announces and repaints. Hit testing and
 * painting share the graph's value-to-pixel conversions, so the two agree on where a bar lies.
 */
#include "editors/MStepSequencerGraph.h"

#include <cmath>

#include "editors/MGraphColors.h"
#include "editors/MGraphEditor.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/lists/MMenu.h"
#include "modulation/MOscillator.h"

namespace {

using E = MSystemEventParams;
using Text = MStringT<60>;

double Clamp(double value, double low, double high) { return value < low ? low : value > high ? high : value; }

// The fine adjustment's share of the range per pixel.
constexpr double kFinePerPixel = 0.001;

int Round(double value) { return MGraphWithRanges<MGraphWithRangesBase>::ToPixel(value, 0); }

}  // namespace

// ---- Data side --------------------------------------------------------------------------------

int MStepSequencerGraphBase::GetCount() const {
  // The zero for a missing array keeps callers off a null pointer: HitBar, Event and the bar
  // painting stop on it before they reach m_Values.
  if (!m_Count || !m_Values) return 0;
  const int count = *m_Count;
  return count < 0 ? 0 : count > kMaxSteps ? kMaxSteps : count;
}

void MStepSequencerGraphBase::SetItem(int index, double value) {
  if (index < 0 || index >= kMaxSteps || !m_Values) return;
  // The event goes out before the value is written, so its handlers see the new shape with the
  // step's old value.
  if (m_Oscillator && m_CurrentType >= 0) {
    m_Oscillator->m_Normal.m_StepTypes[index] = m_CurrentType;
    MOnNotifyParams params;
    params.m_Sender = m_Oscillator;
    params.m_Data = index;
    m_Oscillator->m_OnStepTypeChanged.ExecuteImmediately(params);
  }
  (*m_Values)[index] = static_cast<double>(static_cast<float>(value));
}

// ---- Bars: geometry ------------------------------------------------------------------------------

void MBarGraph<MStepSequencerGraphBase>::UnitPixels(double& left, double& right, double& top, double& bottom) const {
  left = this->ValueToPixelXD(this->m_MinX);
  right = this->ValueToPixelXD(this->m_MaxX);
  bottom = this->ValueToPixelYD(this->m_MinY);
  top = this->ValueToPixelYD(this->m_MaxY);
}

int MBarGraph<MStepSequencerGraphBase>::HitBar(MVector2DT<int> position) const {
  const int count = this->GetCount();
  // u runs from 0 to 1 over the whole range; along y it is turned round because index 0 is at the
  // top while values grow upward.
  const double u = (m_BarFlags & kBarsAlongX) ? this->ValueToRelativeX(this->PixelToValueX(position.x))
                                              : 1 - this->ValueToRelativeY(this->PixelToValueY(position.y));
  // With 8 bars, u = 0.4 gives 3.2 and so bar 3. At u = 1 the result is 8, which is past the last
  // bar.
  const double hit = std::trunc(count * u);
  // Written as a negated comparison so that a NaN is turned away too, before the cast to int.
  if (!(hit < count)) return -1;
  return hit < 0 ? -1 : static_cast<int>(hit);
}

double MBarGraph<MStepSequencerGraphBase>::AbsoluteValue(MVector2DT<int> position) const {
  const double t = (m_BarFlags & kBarsAlongX) ? this->ValueToRelativeY(this->PixelToValueY(position.y))
                                              : this->ValueToRelativeX(this->PixelToValueX(position.x));
  const double span = m_Maximum - m_Minimum;
  double v = Clamp(m_Minimum + t * span, m_Minimum, m_Maximum);
  // Snaps to m_Steps levels including both ends, hence m_Steps - 1 intervals. With 5 steps over 0
  // .. 1, 0.3 is 1.2 intervals, rounds to 1 and gives 0.25. One step or an empty range would
  // divide by zero and skips this.
  if (m_Steps > 1 && span != 0) v = std::nearbyint((v - m_Minimum) * (m_Steps - 1) / span) * span / (m_Steps - 1) + m_Minimum;
  return v;
}

// ---- Bars: editing -------------------------------------------------------------------------------

void MBarGraph<MStepSequencerGraphBase>::Change(MGraphEditor& editor, int index, double value) {
  this->SetItem(index, value);
  MOnItemParams<int> params;
  params.m_Sender = this;
  params.m_Item = index;
  m_OnItem.ExecuteImmediately(params);
  editor.Invalidate();
}

void MBarGraph<MStepSequencerGraphBase>::Default(MGraphEditor& editor, int index) {
  Change(editor, index, m_DefaultValue);
}

int MBarGraph<MStepSequencerGraphBase>::Event(MGraphEditor& editor, const MSystemEventParams& params) {
  if (this->GetCount() < 1) return 0;
  if (params.m_Kind == E::kFocusLost) {
    // The releases may never arrive once the focus is gone, and a later move would then still
    // count as a drag. This precedes the contact check because it concerns every contact.
    for (PointerState& state : m_Pointers) state = PointerState();
    return 0;
  }
  const int contact = params.m_Contact;
  if (contact < 0 || contact >= kPointers) return 0;
  PointerState& state = m_Pointers[contact];
  const MVector2DT<int> position = MVector2DT<int>(params.m_X, params.m_Y) - editor.m_TotalPosition;
  switch (params.m_Kind) {
    case E::kButtonPress:
      state.m_Left = 1;
      // A release leaves the lock alone, so it is cleared here and each press picks its own bar.
      state.m_LockedBar = -1;
      // The press becomes the reference of the fine adjustment. With Command held the call below
      // then finds no movement and only locks the bar; without it the value is set at once.
      m_SavedPosition = position;
      return PointerMove(editor, state, contact, position, params.m_KeyState);
    case E::kPointerMove:
      return PointerMove(editor, state, contact, position, params.m_KeyState);
    case E::kRightButtonDown:
    case E::kRightDoubleClick:
      state.m_Right = 1;
      return RightButton(editor, position, params.m_KeyState);
    case E::kButtonRelease: {
      const int had = state.m_Left != 0;
      state.m_Left = 0;
      return had;
    }
    case E::kRightButtonUp: {
      const int had = state.m_Right != 0;
      state.m_Right = 0;
      return had;
    }
    default:
      return 0;
  }
}

int MBarGraph<MStepSequencerGraphBase>::PointerMove(MGraphEditor& editor, PointerState& state, int contact, MVector2DT<int> position,
                                 uint8_t keys) {
  if (state.m_Left) {
    const int hit = HitBar(position);
    if (!(keys & E::kCommandKey)) {
      // The hit is taken anew on each move, so one drag can draw values across many bars. A
      // position off the bars changes nothing but is still consumed.
      if (hit >= 0) Change(editor, hit, AbsoluteValue(position));
      return 1;
    }
    if (state.m_LockedBar < 0 && hit >= 0) state.m_LockedBar = hit;
    if (state.m_LockedBar >= 0) {
      const int bar = state.m_LockedBar;
      // Up counts as an increase for bars along x, and pixel y grows downward, hence the reversed
      // difference.
      const int moved = (m_BarFlags & kBarsAlongX) ? m_SavedPosition.y - position.y : position.x - m_SavedPosition.x;
      if (moved == 0) return 1;
      // Builds on the stored value, so small movements add up, and is not snapped to the steps.
      // Over a range of 0 .. 1, 10 pixels add 0.01.
      const double value = Clamp((*this->m_Values)[bar] + moved * kFinePerPixel * (m_Maximum - m_Minimum), m_Minimum,
                                 m_Maximum);
      // The pointer goes back to where the adjustment holds it; a touch cannot be moved.
      if (position != m_SavedPosition)
        m_SavedPosition = contact > 0 ? position : editor.SetCursorPos(m_SavedPosition, position, 0);
      Change(editor, bar, value);
      return 1;
    }
  }
  // With the right button held each move acts like another click, so a drag can reset one bar
  // after another.
  if (state.m_Right) return RightButton(editor, position, keys);
  return 0;
}

int MBarGraph<MStepSequencerGraphBase>::RightButton(MGraphEditor& editor, MVector2DT<int> position, uint8_t keys) {
  const int hit = HitBar(position);
  if (hit < 0) return 1;
  const bool commandAlone = (keys & (E::kCommandKey | E::kOptionKey | E::kShiftKey)) == E::kCommandKey;
  // With RightClickDefault on, a plain click resets and Command opens the menu; with it off, the
  // reverse. Command together with Option or Shift counts as a plain click.
  if (MWindows::RightClickDefault != commandAlone) {
    Default(editor, hit);
    return 1;
  }
  MMenu menu(editor, Text());
  menu.AddItem(new MMenuItem(Text("Default value"), Text("Resets the parameter to its default value."),
                             static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text("reset"))), kMenuDefault));
  if (!editor.GetHelpMessage().IsEmpty())
    menu.AddItem(new MMenuItem(Text("Help"), Text("Displays information about the parameter."),
                               static_cast<MStdIcon::Enum>(MStdIcon::ParseString(Text("help"))), kMenuHelp));
  if (menu.DoModal() == MModalValue::Ok) {
    if (menu.m_ResultId == kMenuDefault) Default(editor, hit);
    else if (menu.m_ResultId == kMenuHelp) editor.DoHelp(MHelpReason::Key, &editor);
  }
  return 1;
}

int MBarGraph<MStepSequencerGraphBase>::GetCursor(MGraphEditor& editor, MVector2DT<int>, MCursor**) {
  if (!m_Pointers[0].m_Left && !m_Pointers[0].m_Right) return MStdCursor::Arrow;
  return (editor.GetButtons() & E::kCommandKey) ? MStdCursor::Hollow : MStdCursor::Pen;
}

// ---- Bars: painting ------------------------------------------------------------------------------

void MBarGraph<MStepSequencerGraphBase>::Paint(MGraphEditor& editor, MDrawer& drawer) {
  const int count = this->GetCount();
  if (count < 1) return;
  double left, right, top, bottom;
  UnitPixels(left, right, top, bottom);
  const bool alongX = (m_BarFlags & kBarsAlongX) != 0;
  const double slot = (alongX ? right - left : bottom - top) / count;
  if (!(std::fabs(slot) >= 1)) return;

  MColor colour = drawer.GetColor(static_cast<MStdColor::Enum>(m_BarColor));
  const int alpha = ((colour.a + 1) * m_BarAlpha) >> 8;
  const MRectT<int> area(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom);
  const double span = m_Maximum - m_Minimum;
  // A value's pixel along the value axis.
  auto valuePixel = [&](double value) {
    const double t = span != 0 ? (value - m_Minimum) / span : 0;
    return alongX ? bottom + (top - bottom) * t : left + (right - left) * t;
  };
  const double origin = valuePixel(m_DefaultValue);
  for (int i = 0; i < count; ++i) {
    colour.a = static_cast<uint8_t>((m_BarFlags & kUniformAlpha) ? alpha : (((i & 1) ? 80 : 100) * (alpha + 1)) >> 8);
    const double end = valuePixel((*this->m_Values)[i]);
    const double low = origin < end ? origin : end, high = origin < end ? end : origin;
    MRectT<int> bar;
    // Rectangles include their right and bottom edges. One bar's end and the next bar's start
    // round the same number, so with the - 1 they meet without sharing a pixel.
    if (alongX) bar = MRectT<int>(Round(left + i * slot), Round(low), Round(left + (i + 1) * slot) - 1, Round(high));
    else bar = MRectT<int>(Round(low), Round(top + i * slot), Round(high), Round(top + (i + 1) * slot) - 1);
    if (bar.left < area.left) bar.left = area.left;
    if (bar.top < area.top) bar.top = area.top;
    if (bar.right > area.right) bar.right = area.right;
    if (bar.bottom > area.bottom) bar.bottom = area.bottom;
    if (bar.right < bar.left || bar.bottom < bar.top) continue;
    // Neighbouring bars stay a pixel apart.
    if (bar.right - bar.left + 1 >= 2) {
      if (alongX) ++bar.left, --bar.right;
      else ++bar.top, --bar.bottom;
    }
    drawer.FillRectangle(bar, colour, MColorOp::AlphaBlend);
  }
}


// ---- With an oscillator ---------------------------------------------------------------------------

void MStepSequencerGraph::Paint(MGraphEditor& editor, MDrawer& drawer) {
  if (!m_Oscillator) {
    MBarGraph<MStepSequencerGraphBase>::Paint(editor, drawer);
    return;
  }
  m_Oscillator->RenderStepSequencer(m_Oscillator->m_EditedNormal, m_Rendered, 1.0);
  double left, right, top, bottom;
  UnitPixels(left, right, top, bottom);
  const double width = right - left + 1;
  if (!(width >= 1)) return;
  MRectT<int> area(editor.m_FieldLeft, editor.m_FieldTop, editor.m_FieldRight, editor.m_FieldBottom);
  const MRectT<int> clip = drawer.GetClipRect();
  if (clip.left > area.left) area.left = clip.left;
  if (clip.right < area.right) area.right = clip.right;
  // -1 .. 1 onto the whole value range, 1 at the top.
  auto valuePixel = [&](double value) { return bottom + (top - bottom) * (Clamp(value, -1, 1) + 1) * 0.5; };
  m_Curve.Clear();
  long long previous = -1;
  for (int x = area.left; x <= area.right; ++x) {
    // Spreads the kRenderSize samples over the width: at 512 pixels each covers 16, so the column
    // at offset 10 lands on sample 160.
    long long index = static_cast<long long>((x - left) * kRenderSize / width);
    index = index < 0 ? 0 : index >= kRenderSize ? kRenderSize - 1 : index;
    double value = m_Rendered[index];
    // Takes the highest of the samples passed since the last column, 145 .. 160 in that case, so
    // that a narrow peak between columns is not lost. The first column has no predecessor and uses
    // its own sample.
    if (previous >= 0 && previous < index) {
      value = m_Rendered[previous + 1];
      for (long long i = previous + 2; i <= index; ++i) value = std::fmax(value, m_Rendered[i]);
    }
    previous = index;
    m_Curve.Add(MVector2DT<double>(x, valuePixel(value)));
  }
  if (m_Curve.GetCount() < 2) return;
  MColor colour = GetColorValue(editor, drawer);
  MColor fill = colour;
  fill.a = static_cast<uint8_t>(((colour.a + 1) * 100) >> 8);
  MGraphColorsConstant colours(fill);
  // 0 lies midway between bottom and top, so the area fills from the middle; the line is drawn
  // afterwards to stay on top.
  drawer.PaintHorizontalGraph(m_Curve, Round(valuePixel(0)), colours, MColorOp::AlphaBlend, MVector2DT<int>(0, 0));
  MLineParams line;
  line.m_Color = colour;
  line.m_Width = 1;
  line.m_Op = MColorOp::AlphaBlend;
  drawer.PolyLineF(m_Curve, line, MVector2DT<int>(0, 0));
}
