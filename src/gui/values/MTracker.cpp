/*
 * Turns pointer, wheel and key events into changes of a value, either by setting its ratio from
 * the pointer's x or by stepping it with Increase. MTracker::Event is the hub: presses go to
 * LeftPress or RightPress, which set bits in m_TrackerState; moves read those bits to pick the
 * kind of drag; releases clear them or do what the press put off, such as opening the text editor.
 * GetCursor reads the same bits. Geometry comes from the style, so without one a position drag
 * changes nothing. MVTracker leaves dragging to its base class and supplies the text area, sizes
 * and help.
 */
#include "gui/values/MTracker.h"

#include <algorithm>
#include <cmath>

#include "gui/core/MControlFlags.h"
#include "gui/core/MHelpLines.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MStdCursor.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "io/MXmlItem.h"
#include "params/MValue.h"
#include "styles/MStyle.h"

namespace {

using Text = MStringT<60>;
using E = MSystemEventParams;

// Quarter pixels of travel per increment of a fine drag, at scale 1.
constexpr int kQuartersPerPixel = 4;
// Increments per wheel notch.
constexpr int kWheelIncrements = 4;

void SetHelpAttribute(MXmlItem& item, const Text& name, const char* text) {
  item.SetAttribute(MStringAndHashT<24>(name), MVariant(Text(text)));
}

// Notches of a wheel delta: whole notches, or one for a fine wheel's smaller delta.
int WheelNotches(int delta) {
  // Integer division drops the remainder towards zero, so one and a half notches count as 1 in
  // either direction.
  if (delta >= E::kWheelNotch || delta <= -E::kWheelNotch) return delta / E::kWheelNotch;
  return delta > 0 ? 1 : delta < 0 ? -1 : 0;
}

}  // namespace

// ---- Horizontal tracker -------------------------------------------------------------------------

MTracker::MTracker(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue, MValue* maxValue,
                   char ownsMaxValue)
    : MControlValue(parent, id, value, ownsValue, maxValue, ownsMaxValue) {
  m_ControlType = MControlType::Tracker;
  SetControlFlag(MControlFlag::kMouseReactive, true);
  m_LayoutRatio.y = 0;
  m_AlphaMetric = MStyleMetrics::UnitAlphaTracker;
  m_ColorMetric = MStyleMetrics::UnitColorizeTracker;
}

// Expects control coordinates, as Event computes them. Without a style no point is inside, so a
// press then counts as a drag and not as text entry.
bool MTracker::InButtonArea(const MVector2DT<int>& point) {
  MStyle* style = GetStyleForWindow();
  if (!style) return false;
  const MRectT<int> area = style->GetTrackerButtonArea(*this);
  return point.x >= area.left && point.x <= area.right && point.y >= area.top && point.y <= area.bottom;
}

// Only x matters: the style turns it into a ratio, and max picks the limit that SetRatio changes
// (0 the value, 1 the max value). Without a style the value stays as it is.
void MTracker::FollowPointer(int x, char max) {
  MStyle* style = GetStyleForWindow();
  if (!style) return;
  SetRatio(style->GetTrackerRatio(*this, x), max);
}

int MTracker::LeftPress(const MSystemEventParams& params, const MVector2DT<int>& point, bool textEntry, bool inArea) {
  // Saved before FollowPointer below can change the value; saved any later, Escape would bring
  // back the clicked position and not the earlier one.
  if (m_Value) m_SavedRatio = m_Value->GetRatio();
  // Tested before text entry, so a Command press starts a fine drag even over the button area or
  // with Shift held. The value doesn't jump; it changes with the first vertical move.
  if (params.m_KeyState & E::kCommandKey) {
    m_TrackerState = static_cast<uint8_t>(m_TrackerState | kFineDrag);
    m_StartPoint = point;
    return 1;
  }
  // Consumes the press without setting a drag bit. The editor opens at the release, which takes
  // the missing bits as the sign that no drag was begun.
  if (textEntry && ((params.m_KeyState & E::kShiftKey) || inArea)) return 1;
  m_TrackerState = static_cast<uint8_t>(m_TrackerState | kPositionDrag);
  FollowPointer(point.x, 0);
  return 1;
}

// Without a max value the press goes to Default together with its event parameters; with one it
// starts a position drag of the upper limit. The text-entry test comes first in both cases.
int MTracker::RightPress(const MSystemEventParams& params, const MVector2DT<int>& point, bool textEntry, bool inArea) {
  if (textEntry && ((params.m_KeyState & E::kShiftKey) || inArea)) return 1;
  if (!m_MaxValue) {
    Default(&params);
    return 1;
  }
  m_TrackerState = kPositionDrag;
  FollowPointer(point.x, 1);
  return 1;
}

int MTracker::Event(const MSystemEventParams& params) {
  using namespace MKeyCodes;
  // From here on the point is relative to the control, the form that m_StartPoint, InButtonArea
  // and FollowPointer all work with.
  const MVector2DT<int> point = MVector2DT<int>(params.m_X, params.m_Y) - m_TotalPosition;
  const bool textEntry = HasValueFlag(kTextEntry);
  // Keeps just the three modifier bits, so the wheel's test for "no modifier" isn't upset by
  // anything else m_KeyState may carry.
  const uint8_t modifiers = params.m_KeyState & (E::kCommandKey | E::kOptionKey | E::kShiftKey);
  const bool shift = (modifiers & E::kShiftKey) != 0;
  const bool alt = (modifiers & E::kOptionKey) != 0;
  const bool command = (modifiers & E::kCommandKey) != 0;
  // Used for the right button only: with Shift or Command added, a right press goes on to
  // RightPress, while a left press with Alt is a tempo tap whatever else is held.
  const bool altAlone = alt && !command && !shift;  // Alt without Command and Shift
  // Alt turns the keys, the fine drag and Escape to the upper limit of an interval.
  const char second = alt && m_MaxValue ? 1 : 0;
  const bool dragging = (m_TrackerState & (kFineDrag | kPositionDrag)) != 0;
  const auto clearFine = [this] { m_TrackerState = static_cast<uint8_t>(m_TrackerState & ~kFineDrag); };
  // A lambda, so that the style is asked for its area only in the branches that need it, and there
  // only after the textEntry test has passed.
  const auto inArea = [this, &point] { return InButtonArea(point); };

  switch (params.m_Kind) {
    case E::kButtonPress:
      // A new press drops a fine drag still marked from an earlier button; LeftPress sets the bit
      // again if Command is held.
      clearFine();
      if (alt) {
        // The first argument tells the press (1) from the release (0), the second the limit (0
        // lower, 1 upper). The release branches below make the matching calls.
        if (m_Value) ProcessTempoTap(1, 0);
        return 1;
      }
      return LeftPress(params, point, textEntry, textEntry && inArea());
    case E::kLeftDoubleClick:
      clearFine();
      if (alt) {
        if (m_Value) ProcessTempoTap(1, 0);
        return 1;
      }
      if (textEntry) {
        ShowEditText(0);
        return 1;
      }
      // Without text entry the second click of a quick pair acts as a plain press, so fast
      // clicking still moves the handle each time.
      return LeftPress(params, point, false, false);
    case E::kRightButtonDown:
      clearFine();
      if (altAlone) {
        if (m_MaxValue) ProcessTempoTap(1, 1);
        return 1;
      }
      return RightPress(params, point, textEntry, textEntry && inArea());
    case E::kRightDoubleClick:
      clearFine();
      if (altAlone) {
        if (m_MaxValue) ProcessTempoTap(1, 1);
        return 1;
      }
      if (textEntry) {
        ShowEditText(1);
        return 1;
      }
      return RightPress(params, point, false, false);
    case E::kMiddleButtonDown:
      // Starts the fine drag from wherever the pointer is; the value isn't moved to that position.
      m_TrackerState = static_cast<uint8_t>(m_TrackerState | kFineDrag);
      m_StartPoint = point;
      return 1;
    case E::kButtonRelease:
      // Only a press on this control counts.
      if (!HasControlFlag(MControlFlag::kLeftPressed)) return 1;
      // Checked before the text test, so letting go over the button area after a drag doesn't open
      // the editor. Clearing the whole state also removes a fine bit set by the middle button
      // meanwhile.
      if (HasTrackerState(kPositionDrag)) {
        m_TrackerState = 0;
        return 1;
      }
      // The area is tested again at the release point: pressing on the text and sliding off it
      // before letting go opens nothing. A fine drag that ends over the text is kept out by the
      // first test.
      if (!HasTrackerState(kFineDrag) && textEntry && (shift || inArea())) ShowEditText(0);
      else if (alt) ProcessTempoTap(0, 0);
      clearFine();
      return 1;
    case E::kRightButtonUp:
      // Without a max value RightPress has already done its work at the press, so nothing is left
      // for the release.
      if (!HasControlFlag(MControlFlag::kRightPressed) || !m_MaxValue) return 1;
      clearFine();
      if (HasTrackerState(kPositionDrag)) m_TrackerState = 0;
      else if (altAlone) ProcessTempoTap(0, 1);
      else if (textEntry && (shift || inArea())) ShowEditText(1);
      return 1;
    case E::kMiddleButtonUp:
      clearFine();
      return 1;
    case E::kPointerMove:
      // The fine drag comes first, so it wins when both bits are set, for example when the middle
      // button goes down during a left drag.
      if (HasTrackerState(kFineDrag)) {
        double factor = 1.0;
        if (MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr)
          if (m_Window) factor = system->GetDPIFactor(*m_Window);
        // Written as a negated comparison so that NaN is caught along with zero and negative
        // factors; the factor is a divisor below.
        if (!(factor > 0.0)) factor = 1.0;
        // Window y grows downwards, so start minus point is positive for upward travel. Three
        // pixels up give 4 * 3 / 1 = 12 steps at factor 1 and 4 * 3 / 2 = 6 at factor 2; llround
        // takes the nearest whole step.
        const long long steps = std::llround(kQuartersPerPixel * (m_StartPoint.y - point.y) / factor);
        // The clamp makes the narrowing to int well defined. Its bounds are symmetric, so a count
        // can also be negated without overflow.
        if (steps != 0) Increase(static_cast<int>(std::clamp<long long>(steps, -2147483647LL, 2147483647LL)), second);
        // The pointer goes back to the start point where the window system can move it;
        // elsewhere the start follows it.
        if (point != m_StartPoint) m_StartPoint = SetCursorPos(m_StartPoint, point, params.m_NoCapture > 0);
        return 1;
      }
      if (HasTrackerState(kPositionDrag)) {
        // The pressed flags say which limit the drag moves; with both buttons held the left one
        // wins. With neither flag set the move falls through to MControl::Event.
        if (HasControlFlag(MControlFlag::kLeftPressed)) {
          FollowPointer(point.x, 0);
          return 1;
        }
        if (HasControlFlag(MControlFlag::kRightPressed) && m_MaxValue) {
          FollowPointer(point.x, 1);
          return 1;
        }
      }
      break;
    case E::kWheel: {
      // A wheel turn with a modifier held is left to the base class.
      if (modifiers) break;
      const int notches = WheelNotches(params.m_WheelDelta);
      // One notch makes 4 increments, so three notches down make -12. A zero delta or a missing
      // value changes nothing, yet the event still counts as consumed.
      if (notches != 0 && m_Value) Increase(kWheelIncrements * notches, 0);
      return 1;
    }
    case E::kKeyDown:
      switch (params.m_KeyCode) {
        case kKeyHome:
          // Ratios 0 and 1 are the two ends of the range, so no value limits are needed here;
          // second picks the limit that moves.
          SetRatio(0.0, second);
          return 1;
        case kKeyEnd:
          SetRatio(1.0, second);
          return 1;
        case kKeyEscape:
        case kKeyBackspace: {
          // Outside a drag this leaves only the inner switch; the break after it then leads to
          // MControl::Event, so the key stays available to the base class.
          if (!dragging) break;
          MValue* restored = second ? m_MaxValue : m_Value;
          // This writes to the value directly and not through the control's own SetRatio, so the
          // change notification and Actualise are called here by hand.
          if (restored) restored->SetRatio(m_SavedRatio);
          ExecuteOnChangeImmediately();
          Actualise();
          return 1;
        }
        case kKeyLeft:
        case kKeyDown:
          // Command makes the arrow step finer: 1 increment where a plain arrow makes 10.
          Increase(command ? -1 : -10, second);
          return 1;
        case kKeyRight:
        case kKeyUp:
          Increase(command ? 1 : 10, second);
          return 1;
        default:
          break;
      }
      break;
    case E::kKeyUp:
      switch (params.m_KeyCode) {
        // The releases of keys that the key-down branch consumed are consumed too, so the base
        // class doesn't get a release without its press.
        case kKeyHome:
        case kKeyEnd:
        case kKeyLeft:
        case kKeyRight:
        case kKeyUp:
        case kKeyDown:
          return 1;
        case kKeyEscape:
        case kKeyBackspace:
          if (HasTrackerState(kFineDrag)) return 1;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  return MControl::Event(params);
}

// The order sets the priority: the text-entry cursor wins over both drag cursors, and the fine
// drag over the position drag, as in the pointer-move branch of Event.
int MTracker::GetCursor(MVector2DT<int> position, MCursor** cursor) {
  if (HasValueFlag(kTextEntry)) {
    // Shift is read from the window system, which only a control in a native window has.
    MControl* window = GetWindow();
    const bool shift = window && window->HasControlFlag(MControlFlag::kSystemWindowCreated) &&
                       (GetButtons() & E::kShiftKey) != 0;
    if (shift || InButtonArea(position)) return MStdCursor::Link;
  }
  if (HasTrackerState(kFineDrag)) return MStdCursor::Hollow;
  if (HasTrackerState(kPositionDrag)) return MStdCursor::Arrow;
  return MControl::GetCursor(position, cursor);
}

// The base class fills the item first and this control's own entries follow. The texts describe
// what Event does, so a change to its buttons or keys needs a change here as well.
void MTracker::GetHelpInfo(MXmlItem& item) {
  MControl::GetHelpInfo(item);
  SetHelpAttribute(item, MControl::HelpInfoControlAttribute,
                   "Slider is an alternative to knob control, which is used by dragging the handle horizontally. This "
                   "way it is quicker to set the value roughly, but fine tuning is needed to get higher accuracy.");
  const bool textEntry = HasValueFlag(kTextEntry);
  // An interval has its own set of lines, naming the bottom and top limits, and returns early so
  // that the single-value lines aren't added after them.
  if (m_MaxValue) {
    SetHelpAttribute(item, MControl::HelpInfoControlName, "Interval tracker");
    MAddHelpLine(item, "<control>Click and drag using the left mouse button</control> to change the bottom limit.");
    if (textEntry)
      MAddHelpLine(item,
                   "<control>Shift + left mouse button or double-click</control> lets you edit the bottom value as text. "
                   "You can use the virtual keyboard or type on your computer keyboard.");
    MAddHelpLine(item, "<control>Click and drag using the right mouse button</control> to change the top limit.");
    if (textEntry)
      MAddHelpLine(item,
                   "<control>Shift + right mouse button or double-click</control> lets you edit the top value as text. "
                   "You can use the virtual keyboard or type on your computer keyboard.");
    MAddHelpLine(item,
                 "<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using <control>middle "
                 "mouse button</control> or using <control>left mouse button while holding Ctrl</control> modifies the "
                 "bottom limit more precisely.");
    MAddHelpLine(item,
                 "<control>Esc or Backspace keys</control> restore the original value when either one is pressed "
                 "during dragging.");
    MAddHelpLine(item,
                 "<control>Home key</control> configures the minimal possible value, conversely <control>End "
                 "key</control> sets the maximal one to the bottom limit. Hold <control>Alt key</control> to apply "
                 "remarked tasks to the top limit.");
    MAddHelpLine(item,
                 "<control>Alt + press then release</control> measures the time between the press and the release and "
                 "applies it as time/frequency tap. Usable only for certain values of course.");
    return;
  }
  SetHelpAttribute(item, MControl::HelpInfoControlName, "Tracker");
  MAddHelpLine(item, "<control>Click and drag using the left mouse button</control> to change the value.");
  MAddHelpLine(item,
               "<control>Right mouse button</control> shows a menu with additional options. Hold "
               "<control>ctrl/cmd</control> to select the default value.");
  MAddHelpLine(item,
               "<control>Mouse wheel</control>, <control>arrow keys</control> and vertical drag using <control>middle "
               "mouse button</control> or using <control>left mouse button while holding Ctrl</control> modifies the "
               "value more precisely.");
  MAddHelpLine(item,
               "<control>Home key</control> configures the minimal possible value, conversely <control>end "
               "key</control> setups the maximal one.");
  MAddHelpLine(item,
               "<control>Esc or Backspace keys</control> restore the original value when either one is pressed during "
               "dragging.");
  if (textEntry)
    MAddHelpLine(item,
                 "<control>Shift + left mouse button or double-click</control> lets you edit the value as text. You can "
                 "use the virtual keyboard or type on your computer keyboard.");
  MAddHelpLine(item,
               "<control>Alt + press then release</control> measures the time between the press and the release and "
               "applies it as a time/frequency tap. Usable only for certain values of course.");
}

// ---- Vertical tracker ---------------------------------------------------------------------------

MVTracker::MVTracker(MControl& parent, const MStringT<60>& id, MValue* value, char ownsValue)
    : MControlValueVerticalDragging(parent, id, value, ownsValue) {
  m_ControlType = MControlType::VTracker;
  SetControlFlag(MControlFlag::kMouseReactive, true);
  m_LayoutRatio.x = 0;
  m_MinimalClientSize.y = 80;
}

// Same inclusive test as MTracker::InButtonArea, but on the style's vertical area: for an area
// from 10 to 30, both 10 and 30 are inside. Without a style there is no text area.
bool MVTracker::IsTextArea(const MVector2DT<int>& point) {
  MStyle* style = GetStyleForWindow();
  if (!style) return false;
  const MRectT<int> area = style->GetVTrackerButtonArea(*this);
  return point.x >= area.left && point.x <= area.right && point.y >= area.top && point.y <= area.bottom;
}

void MVTracker::GetHelpInfo(MXmlItem& item) {
  MControlValueVerticalDragging::GetHelpInfo(item);
  SetHelpAttribute(item, MControl::HelpInfoControlAttribute,
                   "Vertical slider is used in special cases, where the value has vertical meaning. It's operated the "
                   "same way as knobs and value buttons, mainly using vertical dragging.");
  SetHelpAttribute(item, MControl::HelpInfoControlName, "Vertical tracker");
}
