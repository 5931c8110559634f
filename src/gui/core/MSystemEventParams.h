#pragma once
// MSystemEventParams: one system event as the window system hands it to a window's
// control tree and the tree to its controls: a mouse button, pointer move, wheel step, key,
// character, focus or activation change. The record is cleared (Clear) before each use.
//
// Threads: [main-thread]; records live on the dispatching stack.
#include <cstdint>

class MControl;

class MSystemEventParams {
 public:
  // The event types (m_Kind).
  enum Kind : int32_t {
    kConsumed = -1,  // a handler took the event; later handlers leave it alone
    kButtonPress = 0,  // left button down
    kRightButtonDown = 1,
    kMiddleButtonDown = 2,
    kButtonRelease = 3,  // left button up
    kRightButtonUp = 4,
    kMiddleButtonUp = 5,
    kLeftDoubleClick = 6,
    kRightDoubleClick = 7,
    kMiddleDoubleClick = 8,
    kPointerMove = 9,
    kWheel = 10,
    kPointerEntered = 11,
    kPointerLeft = 12,
    kKeyDown = 13,
    kKeyUp = 14,
    kCharacter = 15,
    kFocusGained = 16,
    kFocusLost = 17,
    kActivation = 18,
    kHide = 19,  // the control became hidden (m_Control names its window)
    kPopupEnd = 21,
  };
  // The button-and-modifier set (m_KeyState): the buttons held and the modifier keys.
  enum KeyState : uint8_t {
    kLeftButton = 0x01,
    kMiddleButton = 0x02,
    kRightButton = 0x04,
    kCommandKey = 0x10,  // the Ctrl modifier of the framework
    kOptionKey = 0x20,   // the Alt modifier
    kShiftKey = 0x40,
  };
  // One notch of the wheel in m_WheelDelta.
  static constexpr int32_t kWheelNotch = 120;

  // Back to an empty record: no control, type 0, everything else 0.
  void Clear() { *this = MSystemEventParams(); }

  // Borrowed: the control the event is for; may be null.
  MControl* m_Control = nullptr;
  int32_t m_Kind = kButtonPress;
  // Pointer position in window pixels, y downwards.
  int32_t m_X = 0;
  int32_t m_Y = 0;
  uint8_t m_KeyState = 0;
  // Framework key code of key events (types 13 and 14).
  int32_t m_KeyCode = 0;
  // UTF-16 unit of character events (type 15).
  uint16_t m_Character = 0;
  // Wheel events (type 10): kWheelNotch per notch, positive away from the user.
  int32_t m_WheelDelta = 0;
  // The input contact of a pointer event: 0 the mouse, others touches of a multi-touch
  // surface. Receivers keep state per contact and check the number.
  int32_t m_Contact = 0;
  // When positive, a press neither takes the focus nor the capture, and the hovered path
  // stays; the window system always sends 0.
  int32_t m_NoCapture = 0;
  // Activation events (type 18): non-zero when the window became active.
  uint8_t m_Active = 0;
  // Type 21: the window that ended (borrowed, may be null).
  MControl* m_EndedWindow = nullptr;
  // Type 18: the control activated instead (a pointer, may be 0); type 21: the
  // MModalValue the window ended with.
  int64_t m_Extra = 0;
};
