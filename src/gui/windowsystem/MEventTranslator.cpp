/*
 * Chooses a framework event type for each platform event, fills in position and held buttons, and
 * dispatches it synchronously to one control. Mouse input runs from Translate through
 * ProcessMouseEvent, where an open modal child can absorb it. Key input runs through
 * ProcessKeyEvent, which may offer a character event before the key itself. One platform event can
 * therefore cause two dispatches, the second only when the first was not handled. The dispatcher's
 * answer travels back as the result, apart from a few cases settled here.
 */
#include "gui/windowsystem/MEventTranslator.h"

#include <cmath>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemNative.h"

namespace {

using Event = appkit::InputEvent;
using Params = MSystemEventParams;

int Round(double value) { return static_cast<int>(std::nearbyint(value)); }
int Trunc(double value) { return static_cast<int>(value); }

bool IsButtonUp(int type) {
  return type == Params::kButtonRelease || type == Params::kRightButtonUp || type == Params::kMiddleButtonUp;
}

// The button a press or double click of the type holds for certain, as a pressed-button
// bit; 0 for other types.
uint32_t ForcedButton(int type) {
  switch (type) {
    case Params::kButtonPress:
    case Params::kLeftDoubleClick: return appkit::kPressedLeft;
    case Params::kRightButtonDown:
    case Params::kRightDoubleClick: return appkit::kPressedRight;
    case Params::kMiddleButtonDown:
    case Params::kMiddleDoubleClick: return appkit::kPressedOther;
    default: return 0;
  }
}

// Holds the left-button press in the window's descriptor while it is dispatched, so that a
// control can start moving the window by it. The descriptor is looked up again afterwards:
// a handler may have destroyed the native window, and its descriptor with it.
class MouseDownScope {
 public:
  MouseDownScope(MControl* control, const Event& event) : m_Control(control), m_Event(&event) {
    // Only the address is stored, so the event must outlive this scope.
    if (MCocoaWindowDescriptor* descriptor = Descriptor()) descriptor->m_MouseDownEvent = m_Event;
  }
  ~MouseDownScope() {
    MCocoaWindowDescriptor* descriptor = Descriptor();
    // Clears only its own event: a press dispatched from inside a handler may have stored another
    // one meanwhile.
    if (descriptor && descriptor->m_MouseDownEvent == m_Event) descriptor->m_MouseDownEvent = nullptr;
  }
  MouseDownScope(const MouseDownScope&) = delete;
  MouseDownScope& operator=(const MouseDownScope&) = delete;

 private:
  MCocoaWindowDescriptor* Descriptor() const {
    return m_Control ? MWindowSystemNative::GetDescriptor(*m_Control) : nullptr;
  }
  MControl* m_Control;
  const Event* m_Event;
};

}  // namespace

// The Control key is applied last because it depends on whether the left bit was set. With no left
// button held, Control changes nothing in the set.
uint8_t MEventTranslator::ButtonSet(uint32_t pressed, uint32_t flags) {
  uint8_t set = 0;
  if (pressed & appkit::kPressedLeft) set |= Params::kLeftButton;
  if (pressed & appkit::kPressedOther) set |= Params::kMiddleButton;
  if (pressed & appkit::kPressedRight) set |= Params::kRightButton;
  if (flags & appkit::kCommandKeyMask) set |= Params::kCommandKey;
  if (flags & appkit::kOptionKeyMask) set |= Params::kOptionKey;
  if (flags & appkit::kShiftKeyMask) set |= Params::kShiftKey;
  // The Control key has no bit of its own: a one-button mouse clicks "right" with it.
  if ((flags & appkit::kControlKeyMask) && (set & Params::kLeftButton))
    set = static_cast<uint8_t>((set & 0x72) | Params::kRightButton);
  return set;
}

bool MEventTranslator::Translate(const Event& event) {
  const bool control = (event.modifierFlags & appkit::kControlKeyMask) != 0;
  switch (event.kind) {
    case appkit::EventKind::kButtonDown:
      switch (event.button) {
        case appkit::Button::kLeft: {
          // Returns before the scope below is made, so a press with Control held is not recorded
          // as one that can move the window.
          if (control) return ProcessPress(event, Params::kRightDoubleClick, Params::kRightButtonDown);
          // Lives until ProcessPress has returned, which covers both the double-click and the
          // plain press dispatch.
          MouseDownScope scope(m_Control, event);
          return ProcessPress(event, Params::kLeftDoubleClick, Params::kButtonPress);
        }
        case appkit::Button::kRight: return ProcessPress(event, Params::kRightDoubleClick, Params::kRightButtonDown);
        case appkit::Button::kOther: return ProcessPress(event, Params::kMiddleDoubleClick, Params::kMiddleButtonDown);
      }
      return false;
    case appkit::EventKind::kButtonUp:
      switch (event.button) {
        case appkit::Button::kLeft:
          return ProcessMouseEvent(event, control ? Params::kRightButtonUp : Params::kButtonRelease);
        case appkit::Button::kRight: return ProcessMouseEvent(event, Params::kRightButtonUp);
        case appkit::Button::kOther: return ProcessMouseEvent(event, Params::kMiddleButtonUp);
      }
      return false;
    case appkit::EventKind::kDragged: return ProcessMouseEvent(event, Params::kPointerMove);
    case appkit::EventKind::kMoved:
      // Done before the dispatch, so a cursor chosen by a control in response to this move is set
      // after the arrow.
      FinishTabletCursorReset();
      return ProcessMouseEvent(event, Params::kPointerMove);
    case appkit::EventKind::kWheel: return ProcessMouseEvent(event, Params::kWheel);
    case appkit::EventKind::kKeyDown: return ProcessKeyEvent(event, Params::kKeyDown);
    case appkit::EventKind::kKeyUp: return ProcessKeyEvent(event, Params::kKeyUp);
  }
  return false;
}

void MEventTranslator::FinishTabletCursorReset() {
  if (MWindows::ForceEnableTabletMode != 2) return;
  // Leaving the value 2 makes this a one-time step: later moves return at the test above.
  MWindows::ForceEnableTabletMode = 1;
  if (m_System) m_System->ShowArrowCursor();
}

bool MEventTranslator::ProcessPress(const Event& event, int doubleType, int type) {
  // Only a count of exactly 2 is tried as a double click, so a third quick click is a plain press.
  // If no control handles the double click, the same event is sent again as a press.
  if (event.clickCount == 2 && ProcessMouseEvent(event, doubleType)) return true;
  return ProcessMouseEvent(event, type);
}

MVector2DT<int> MEventTranslator::GetMouseXY(const Event& event) const {
  if (!m_Control) return {0, 0};
  // The fraction is dropped before scaling. At factor 1.5 and a height of 600 pixels, (10.9, 20.2)
  // becomes (10, 20), then (15, 30), and finally (15, 570) once y is flipped.
  int x = Trunc(event.x), y = Trunc(event.y);
  if (MWindows::EnableHDPI && m_System) {
    const double f = m_System->GetDPIFactor(*m_Control);
    x = Round(x * f);
    y = Round(y * f);
  }
  // The view's y runs upwards from its bottom edge.
  return {x, m_Control->GetEffectiveSize().y - y};
}

bool MEventTranslator::ProcessMouseEvent(const Event& event, int type) {
  if (!m_Control) return true;
  // Releases pass through so that a control pressed before the modal child opened still learns
  // that the button went up.
  if (MControl* modal = m_Control->GetTopLevelModalChild(); modal && !IsButtonUp(type)) {
    // Moves are swallowed without activating the modal child; a press or wheel event goes on to
    // the steps below.
    if (type == Params::kPointerMove) return true;
    if (modal->HasControlFlag(MControlFlag::kCancelWhenOutside)) {
      modal->EndModal(MModalValue::Cancel);
      // Looked up again because ending one modal child can leave another open. If none is left,
      // the click that closed it is still consumed and does not reach the control underneath.
      modal = m_Control->GetTopLevelModalChild();
      if (!modal) return true;
    }
    modal->Activate();
    return true;
  }
  Params params;
  params.m_Control = m_Control;
  params.m_Kind = type;
  const MVector2DT<int> position = GetMouseXY(event);
  params.m_X = position.x;
  params.m_Y = position.y;
  const uint32_t pressed = m_System ? m_System->GetPressedMouseButtons() : 0;
  // The polled state is the one at this moment and may lack a button that has already been let go.
  // Adding the button that the event type implies keeps a press from arriving with no button set.
  params.m_KeyState = ButtonSet(pressed | ForcedButton(type), event.modifierFlags);
  if (type == Params::kWheel) {
    // Cut toward zero: a product of -1.6 gives -1, and 0.8 gives 0. A zero step is not dispatched
    // and counts as not handled.
    params.m_WheelDelta = Trunc(event.deltaY * Params::kWheelNotch);
    if (params.m_WheelDelta == 0) return false;
  }
  return m_Control->EventDispatcher(params) != 0;
}

bool MEventTranslator::DispatchKey(int kind, int32_t keyCode, const MVector2DT<int>& position, uint8_t set) {
  Params params;
  params.m_Control = m_Control;
  params.m_Kind = kind;
  params.m_X = position.x;
  params.m_Y = position.y;
  params.m_KeyState = set;
  params.m_KeyCode = keyCode;
  // Uses m_Control without a test; ProcessKeyEvent has already turned away a null one.
  return m_Control->EventDispatcher(params) != 0;
}

bool MEventTranslator::DispatchKeyWithCharacter(int kind, int32_t keyCode, char16_t character,
                                                const MVector2DT<int>& position, uint8_t set) {
  // With Ctrl or Alt the key is a shortcut, not typing.
  if (kind == Params::kKeyDown && !(set & (Params::kCommandKey | Params::kOptionKey))) {
    Params params;
    params.m_Control = m_Control;
    params.m_Kind = Params::kCharacter;
    params.m_X = position.x;
    params.m_Y = position.y;
    params.m_KeyState = set;
    params.m_Character = character;
    // A character that was taken ends the matter, and the key-down event is not sent. Otherwise
    // the key event follows with the same position and set.
    if (m_Control->EventDispatcher(params)) return true;
  }
  return DispatchKey(kind, keyCode, position, set);
}

bool MEventTranslator::ProcessKeyEvent(const Event& event, int kind) {
  // Exactly one UTF-16 unit is accepted, so an empty string, a longer one or a surrogate pair is
  // left to the host, as is any key while a modal child is open.
  if (!m_Control || m_Control->GetModalChild() || event.characters.size() != 1) return false;
  const MVector2DT<int> position = GetMouseXY(event);
  const uint32_t pressed = m_System ? m_System->GetPressedMouseButtons() : 0;
  const uint8_t set = ButtonSet(pressed, event.modifierFlags);
  const char16_t c = event.characters[0];
  const int function = appkit::FunctionKeyCode(c);
  // Tested before the characters below, and sent without a character event because function keys
  // type no text.
  if (function >= 0) return DispatchKey(kind, function, position, set);
  switch (c) {
    // Both codes are reported as key 8, with no character event.
    case 8:
    case 127: return DispatchKey(kind, 8, position, set);
    case 27: return DispatchKey(kind, 27, position, set);
    // Shift with Tab arrives as 25. Both become key 9, and the shift bit in the set tells them
    // apart.
    case 9:
    case 25: return DispatchKeyWithCharacter(kind, 9, 9, position, set);
    case 13: return DispatchKeyWithCharacter(kind, 13, 13, position, set);
    case 32: return DispatchKeyWithCharacter(kind, 32, 32, position, set);
    default: break;
  }
  // Recognised by the hardware key code, since the character alone does not tell a keypad digit
  // from one in the main row. The typed character still goes out first.
  const int keypad = appkit::KeypadKeyCode(event.keyCode);
  if (keypad >= 0) return DispatchKeyWithCharacter(kind, keypad, c, position, set);
  // Letters share one key code whatever their case: 'a' gives 97 - 97 + 65 = 65, the code of 'A'.
  // The character event keeps the original case, and other characters serve as their own code.
  const int32_t code = (c >= u'a' && c <= u'z') ? c - u'a' + u'A' : c;
  if (DispatchKeyWithCharacter(kind, code, c, position, set)) return true;
  // A digit nobody took stays ours, so that the host does not act on it.
  return c >= u'0' && c <= u'9';
}
