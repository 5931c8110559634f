/*
 * Keeps a scroll position inside an integer range and turns keys, wheel and mouse into moves of
 * it. Event answers keys and wheel itself, while mouse presses, releases and drags go to the
 * style, which can hand them back with its end-button size. Both routes end in Clamp and
 * SetPosition, where a repaint and the change event follow only a real change. The locator's pixel
 * extent is shared state: hit tests and cursors use what CalculateLocatorPosition last stored, so
 * it has to run again after the range, position or size changes.
 */
#include "gui/widgets/MScrollBar.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "io/MXmlItem.h"
#include "styles/MStyle.h"

namespace {

MStringAndHashT<24> Key(const char* name) { return MStringAndHashT<24>(MStringT<60>(name)); }

// The framework's key codes the bar answers.
enum KeyCode : int32_t { kHome = 1, kEnd = 4, kPageUp = 11, kPageDown = 12, kLeft = 28, kRight = 29, kUp = 30, kDown = 31 };

// Holds the same keys as the key-down switch in Event; a key added to one belongs in the other
// too, or its press and release go to different handlers.
bool IsBarKey(int32_t code) {
  switch (code) {
    case kHome: case kEnd: case kPageUp: case kPageDown: case kLeft: case kRight: case kUp: case kDown: return true;
    default: return false;
  }
}

// Saturates instead of wrapping, so a huge sum stays at the end it was heading for.
int ToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

}  // namespace

MScrollBar::MScrollBar(MControl& parent, const MStringT<60>& id, MOrientation::Enum orientation, int minimum,
                       int maximum, int position, int page)
    : MControl(parent, id), m_Page(page), m_Minimum(minimum), m_Maximum(maximum) {
  SetOrientation(orientation);
  m_Flags.Set(MControlFlag::kTabStop, false);
  m_Flags.Set(MControlFlag::kMouseReactive, true);
  m_Flags.Set(MControlFlag::kUseParentHelp, true);
  m_LayoutPlacement = 0;  // "center,center"
  // Clamp reads the page and range, which the initialiser list has already set.
  m_BarPosition = Clamp(position);
}

void MScrollBar::SetOrientation(MOrientation::Enum orientation) {
  const bool horizontal = orientation == MOrientation::Horizontal;
  m_ControlType = horizontal ? MControlType::HScrollBar : MControlType::VScrollBar;
  m_LayoutRatio = horizontal ? MVector2DT<int32_t>(100, 0) : MVector2DT<int32_t>(0, 100);
}

// v + page - 1 is the last unit seen from v. With 0 .. 99 and page 10, 95 would show up to 104 and
// becomes 90.
int MScrollBar::Clamp(long long v) const {
  if (v < m_Minimum) return m_Minimum;
  if (v + m_Page - 1 > m_Maximum) return ToInt(static_cast<long long>(m_Maximum) - m_Page + 1);
  return ToInt(v);
}

void MScrollBar::SetAll(int minimum, int maximum, int position, int page, char notify) {
  m_Minimum = minimum;
  m_Maximum = maximum;
  // 64 bits: the units of a range from INT_MIN to INT_MAX do not fit 32.
  const long long units = static_cast<long long>(maximum) - minimum + 1;
  // The page is limited before the position and the enabled state, which both depend on it. Range
  // 0 .. 9 with page 20 gives page 10, position 0 and nothing to scroll. An empty range (maximum
  // below minimum) gives page 1 and the minimum as position.
  m_Page = static_cast<int>(std::max<long long>(1, std::min<long long>(page, units)));
  m_BarPosition = ToInt(std::max<long long>(minimum, std::min<long long>(position, static_cast<long long>(maximum) - m_Page + 1)));
  const char needed = static_cast<long long>(maximum) >= static_cast<long long>(minimum) + m_Page ? 1 : 0;
  if (m_AutoHide) {
    SetEnabled(1);
    SetVisible(needed);
  } else {
    SetEnabled(needed);
  }
  Invalidate();
  if (notify) ExecuteOnChangeImmediately();
}

void MScrollBar::SetFullSize(char notify) {
  m_Minimum = 0;
  m_Maximum = 100;
  m_Page = 100;
  m_BarPosition = 0;
  SetEnabled(1);
  Invalidate();
  if (notify) ExecuteOnChangeImmediately();
  // Disabling comes last, so it also overrides an enabled state set by the change handler.
  SetEnabled(0);
}

// The comparison uses the clamped value, so a request past the end by a bar already at the end
// changes nothing. The new position is stored before the event, so a handler reads it through
// GetPosition.
bool MScrollBar::SetPosition(int position, char notify) {
  const int clamped = Clamp(position);
  if (clamped == m_BarPosition) return false;
  m_BarPosition = clamped;
  Invalidate();
  if (notify) ExecuteOnChangeImmediately();
  return true;
}

// The sum is formed and clamped in 64 bits before it is narrowed to SetPosition's int; near the
// limits of int, a 32-bit sum could overflow.
bool MScrollBar::PageUp(char notify) { return SetPosition(Clamp(static_cast<long long>(m_BarPosition) - m_Page), notify); }
bool MScrollBar::PageDown(char notify) { return SetPosition(Clamp(static_cast<long long>(m_BarPosition) + m_Page), notify); }
bool MScrollBar::ScrollHome(char notify) { return SetPosition(Clamp(m_Minimum), notify); }
bool MScrollBar::ScrollEnd(char notify) { return SetPosition(Clamp(m_Maximum), notify); }

bool MScrollBar::EnsureVisible(int first, int end, char notify) {
  const long long shownEnd = static_cast<long long>(m_BarPosition) + m_Page;
  if (first >= m_BarPosition && end <= shownEnd) return false;
  // With position 20 and page 10, the span 32 .. 34 (end 35) scrolls to 25, which shows it at the
  // far edge. A span starting before 20 goes to its own first unit.
  const bool shortSpanAhead = static_cast<long long>(end) - first < m_Page && first >= m_BarPosition;
  const long long target = shortSpanAhead ? static_cast<long long>(end) - m_Page : first;
  return SetPosition(Clamp(target), notify);
}

bool MScrollBar::MoveTo(long long position) { return SetPosition(Clamp(position), 1); }

int MScrollBar::GetLength() const {
  const MVector2DT<int> size = GetEffectiveSize();
  return GetOrientation() == MOrientation::Horizontal ? size.x : size.y;
}

// Maps the visible units to fractions of the range, then to pixels. For length 200, buttons of 16,
// range 0 .. 99, page 10 and position 50, the track is 167 and the extent 83.5 to 100.2. A minimal
// length of 30 widens it by 6.15 on both sides, giving 93 .. 122 once the button is added. An
// empty range fills the whole track.
void MScrollBar::CalculateLocatorPosition(int endButtonSize, int minimalLength) {
  double s = 0, e = 1;
  if (m_Maximum >= m_Minimum) {
    const double units = static_cast<double>(m_Maximum) - m_Minimum + 1;
    s = std::clamp((static_cast<double>(m_BarPosition) - m_Minimum) / units, 0.0, 1.0);
    e = std::clamp((static_cast<double>(m_BarPosition) + m_Page - m_Minimum) / units, 0.0, 1.0);
  }
  // The 1 is taken off because the start and end are both inclusive pixels.
  const double track = static_cast<double>(GetLength()) - 2.0 * endButtonSize - 1;
  s *= track;
  e *= track;
  if (e - s + 1 < minimalLength) {
    const double widen = (minimalLength - (e - s + 1)) / 2;
    s -= widen;
    e += widen;
    // Widening past an edge moves the excess to the other side, so the locator keeps its minimal
    // length if the track has room for it.
    if (s < 0) {
      e -= s;
      s = 0;
    }
    if (e > track) {
      s = std::max(0.0, s - (e - track));
      e = track;
    }
  }
  m_LocatorStart = static_cast<int>(std::lround(endButtonSize + s));
  m_LocatorEnd = static_cast<int>(std::lround(endButtonSize + e));
}

int MScrollBar::DefaultProcessScrollBarMouseEvent(int endButtonSize, const MSystemEventParams& params) {
  using E = MSystemEventParams;
  const int length = GetLength();
  const bool horizontal = GetOrientation() == MOrientation::Horizontal;
  const int along = horizontal ? params.m_X - m_TotalPosition.x : params.m_Y - m_TotalPosition.y;
  const int p = std::clamp(along, 0, std::max(0, length - 1));
  const bool press = params.m_Kind == E::kButtonPress;
  const long long position = m_BarPosition;
  // A running drag skips the zone tests, so it continues, and can be released, while the pointer
  // is over an end button or the track.
  bool onLocator = m_Dragging != 0;
  if (!onLocator) {
    if (p < endButtonSize) {
      if (press) MoveTo(position - GetStep());
      return 1;
    }
    if (p > length - endButtonSize) {
      if (press) MoveTo(position + GetStep());
      return 1;
    }
    if (p >= m_LocatorStart && p <= m_LocatorEnd) {
      onLocator = true;
    } else {
      m_DragOffset = -1;
      if (press) MoveTo(p < m_LocatorStart ? position - m_Page : position + m_Page);
      return 1;
    }
  }
  switch (params.m_Kind) {
    case E::kButtonPress:
      // Remembers where the locator was grabbed, so it does not jump its start to the pointer on
      // the first move.
      m_DragOffset = p - m_LocatorStart;
      m_Dragging = 1;
      break;
    case E::kButtonRelease:
      m_DragOffset = -1;
      m_Dragging = 0;
      break;
    case E::kPointerMove: {
      if (m_DragOffset < 0) {
        m_DragOffset = -1;
        break;
      }
      // A bar no longer than its end buttons has no track to map the pointer onto.
      const long long track = static_cast<long long>(length) - 2LL * endButtonSize;
      if (track <= 0) break;
      const double units = static_cast<double>(m_Maximum) + 1 - m_Minimum;
      // Converts the locator's wanted start back into units. With length 200, buttons of 16, range
      // 0 .. 99 and grab offset 5, a pointer at 105 gives (105 - 21) * 100 / 168 = 50.
      const double moved =
          std::trunc((static_cast<double>(p) - (static_cast<double>(m_DragOffset) + endButtonSize)) * units / track);
      // The limit keeps the conversion to 64 bits defined and leaves room for adding the minimum
      // here and the page in Clamp.
      MoveTo(static_cast<long long>(m_Minimum) + static_cast<long long>(std::clamp(moved, -4.0e18, 4.0e18)));
      break;
    }
    default:
      break;
  }
  return 1;
}

int MScrollBar::DefaultGetScrollBarCursor(int endButtonSize, const MVector2DT<int>& point, MCursor** cursor) {
  (void)cursor;
  if (m_Dragging) return MStdCursor::Move;
  const int length = GetLength();
  const int p = GetOrientation() == MOrientation::Horizontal ? point.x : point.y;
  if (p < endButtonSize || p > length - endButtonSize) return MStdCursor::Link;
  if (p >= m_LocatorStart && p <= m_LocatorEnd) return MStdCursor::Move;
  return MStdCursor::Arrow;
}

int MScrollBar::Event(const MSystemEventParams& params) {
  using E = MSystemEventParams;
  MStyle* style = GetStyleForWindow();
  switch (params.m_Kind) {
    case E::kButtonPress:
    case E::kButtonRelease:
      if (style) style->ProcessScrollBarMouseEvent(*this, params);
      return 1;
    case E::kPointerMove:
      // Without the left button held, a move is plain hovering and goes to MControl.
      if (!HasControlFlag(MControlFlag::kLeftPressed)) break;
      if (style) style->ProcessScrollBarMouseEvent(*this, params);
      return 1;
    case E::kWheel: {
      if (!CanScroll()) return 0;
      const int delta = params.m_WheelDelta;
      // A delta of at least one notch scales the step; a smaller one counts as a whole step in its
      // direction, so fine wheel movements still scroll. With page 160 the step is 10, and one and
      // a half notches move 15.
      const double steps = std::abs(delta) >= E::kWheelNotch ? static_cast<double>(delta) / E::kWheelNotch
                                                             : static_cast<double>((delta > 0) - (delta < 0));
      const long long move = static_cast<long long>(std::nearbyint(steps * GetStep()));
      // A positive delta moves a horizontal bar towards the maximum but a vertical one towards the
      // minimum.
      MoveTo(GetOrientation() == MOrientation::Horizontal ? static_cast<long long>(m_BarPosition) + move
                                                          : static_cast<long long>(m_BarPosition) - move);
      return 1;
    }
    case E::kKeyDown:
      switch (params.m_KeyCode) {
        case kHome: ScrollHome(1); return 1;
        case kEnd: ScrollEnd(1); return 1;
        case kPageUp: PageUp(1); return 1;
        case kPageDown: PageDown(1); return 1;
        case kLeft:
        case kDown: MoveTo(static_cast<long long>(m_BarPosition) + GetStep()); return 1;
        case kRight:
        case kUp: MoveTo(static_cast<long long>(m_BarPosition) - GetStep()); return 1;
        default: break;
      }
      break;
    case E::kKeyUp:
      // The release of a key the bar answers is consumed as its press was.
      if (IsBarKey(params.m_KeyCode)) return 1;
      break;
    default:
      break;
  }
  return MControl::Event(params);
}

int MScrollBar::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  if (MStyle* style = GetStyleForWindow()) return style->GetScrollBarCursor(*this, position, cursor);
  return MControl::GetCursor(position, cursor);
}

void MScrollBar::LoadDefinition(MXmlItem& item) {
  MControl::LoadDefinition(item);
  // GetAttribute takes no name and reads what the preceding HasAttribute found, so the two calls
  // must stay paired in this order.
  const bool vertical = !item.HasAttribute(Key("vertical")) || item.GetAttribute().GetInt8() != 0;
  SetOrientation(vertical ? MOrientation::Vertical : MOrientation::Horizontal);
  if (item.HasAttribute(Key("mmin"))) m_Minimum = item.GetAttribute().GetInt32();
  if (item.HasAttribute(Key("mmax"))) m_Maximum = item.GetAttribute().GetInt32();
  if (item.HasAttribute(Key("pagesize"))) m_Page = item.GetAttribute().GetInt32();
  if (item.HasAttribute(Key("position"))) m_BarPosition = item.GetAttribute().GetInt32();
}

bool MScrollBar::SaveState(MXmlItem& item) {
  MControl::SaveState(item);
  item.SetAttribute(Key("mmin"), MVariant(static_cast<int32_t>(m_Minimum)));
  item.SetAttribute(Key("mmax"), MVariant(static_cast<int32_t>(m_Maximum)));
  // The state uses "pos", as LoadState does, whereas a definition uses "position".
  item.SetAttribute(Key("pos"), MVariant(static_cast<int32_t>(m_BarPosition)));
  item.SetAttribute(Key("pagesize"), MVariant(static_cast<int32_t>(m_Page)));
  return true;
}

void MScrollBar::LoadState(MXmlItem& item) {
  MControl::LoadState(item);
  auto read = [&item](const char* name, int current) {
    return item.HasAttribute(Key(name)) ? item.GetAttribute().GetInt32() : current;
  };
  const int minimum = read("mmin", m_Minimum);
  const int maximum = read("mmax", m_Maximum);
  const int position = read("pos", m_BarPosition);
  const int page = read("pagesize", m_Page);
  // Applying all four values together lets SetAll limit page and position against the restored
  // range, not the old one.
  SetAll(minimum, maximum, position, page, 0);
}
