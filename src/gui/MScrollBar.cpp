/*
 * Holds a range, page and position that are all set through one clamping method, which also
 * enables or disables the bar, repaints and can announce the change. Wheel input is turned into a
 * new position here, while other events go to the style first and then to the base control.
 */
#include "gui/MScrollBar.h"

#include <algorithm>

#include "styles/MStyle.h"

MScrollBar::MScrollBar(MControl& parent, const MStringT<60>& id, MOrientation::Enum orientation, int minimum,
                       int maximum, int position, int page)
    : MControl(parent, id), m_Orientation(orientation) {
  m_ControlType = orientation == MOrientation::Horizontal ? MControlType::HScrollBar : MControlType::VScrollBar;
  m_Flags.Set(MControlFlag::kTabStop, false);
  SetAll(minimum, maximum, position, page, 0);
}

void MScrollBar::SetAll(int minimum, int maximum, int position, int page, char notify) {
  if (maximum < minimum) maximum = minimum;
  // 64 bits: a range from INT_MIN to INT_MAX does not overflow.
  const long long range = static_cast<long long>(maximum) - minimum;
  page = static_cast<int>(std::clamp<long long>(page, 1, std::max<long long>(1, range)));
  // With range 0 to 100 and page 30 the last position is 70; a page of 150 is cut to 100, leaving
  // only position 0.
  const long long last = std::max<long long>(minimum, static_cast<long long>(maximum) - page);
  position = static_cast<int>(std::clamp<long long>(position, minimum, last));
  // Compared before the fields are overwritten, and announced after, so listeners read the new
  // values.
  const bool changed = minimum != m_Minimum || maximum != m_Maximum || position != m_BarPosition || page != m_Page;
  m_Minimum = minimum;
  m_Maximum = maximum;
  m_BarPosition = position;
  m_Page = page;
  SetEnabled(CanScroll() ? 1 : 0);
  Invalidate();
  if (notify && changed) ExecuteOnChangeImmediately();
}

void MScrollBar::SetFullSize(char notify) { SetAll(0, 100, 0, 100, notify); }

void MScrollBar::SetPosition(int position, char notify) { SetAll(m_Minimum, m_Maximum, position, m_Page, notify); }

int MScrollBar::Event(const MSystemEventParams& params) {
  if (params.m_Kind == MSystemEventParams::kWheel) {
    if (!CanScroll()) return 0;
    const int step = std::max(1, m_Page / 8);
    // Multiplying before dividing keeps partial notches: with page 80 the step is 10, and half a
    // notch moves by 5.
    const long long moved = static_cast<long long>(m_BarPosition) -
                            static_cast<long long>(params.m_WheelDelta) * step / MSystemEventParams::kWheelNotch;
    SetPosition(static_cast<int>(std::clamp<long long>(moved, INT32_MIN, INT32_MAX)), 1);
    return 1;
  }
  if (MStyle* style = GetStyleForWindow())
    if (const int handled = style->ProcessScrollBarMouseEvent(*this, params)) return handled;
  return MControl::Event(params);
}
