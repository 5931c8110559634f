#pragma once
// MSystemEventParams: one system event of a control (a mouse button or key), as the
// window system hands it to the control's handlers.
#include <cstdint>

class MControl;

class MSystemEventParams {
 public:
  enum Kind : int32_t {
    kConsumed = -1,       // a handler took the event
    kButtonPress = 0,
    kButtonRelease = 3,
    kRightButtonPress = 4,
  };
  enum KeyState : uint32_t { kCommandKey = 0x10, kOptionKey = 0x20, kShiftKey = 0x40 };

  // Borrowed: the control the event happened on; may be null.
  MControl* m_Control = nullptr;
  int32_t m_Kind = kButtonPress;
  uint32_t m_KeyState = 0;
};
