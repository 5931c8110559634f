#pragma once
// MEventTranslator: turns the platform's mouse and keyboard events (appkit::InputEvent,
// whichever back end produced them) into the framework's system events and hands each, as
// one MSystemEventParams record, to the EventDispatcher of a window control. It decides
// the event types (double clicks first, the Control key making a left button the right
// one), the pointer position in window pixels, the button-and-modifier set, the wheel
// steps, the framework key codes and whether a key counts as handled, which decides
// whether the host sees it. While a modal child window runs over the window, only button
// releases reach the window's tree: a click brings the modal window forward instead.
//
// A translator holds nothing but its two borrowed pointers; a view makes one per event.
//
// Threads: [main-thread]; dispatching runs synchronously inside the call.
#include <cstdint>

#include "kernel/MVector2D.h"
#include "platform/appkit/InputEvent.h"

class MControl;
class MWindowSystemNative;

class MEventTranslator {
 public:
  // Both borrowed; control is null for a view that lost its window control, and then
  // nothing is dispatched. system may be null only together with control.
  MEventTranslator(MControl* control, MWindowSystemNative* system) : m_Control(control), m_System(system) {}

  // The platform's message for the event (mouseDown:, rightMouseUp:, scrollWheel:,
  // keyDown: and the others). True when it was handled; a key answered false belongs to
  // the host. Without a control mouse events count as handled and keys as not.
  bool Translate(const appkit::InputEvent& event);

  // The event's pointer position in window pixels, y downwards; (0, 0) without a control.
  MVector2DT<int> GetMouseXY(const appkit::InputEvent& event) const;
  // Builds a mouse event of the given system event type and dispatches it.
  bool ProcessMouseEvent(const appkit::InputEvent& event, int type);
  // Builds the key event of kind 13 (down) or 14 (up), preceded on key down by a character
  // event where the key types one, and dispatches them.
  bool ProcessKeyEvent(const appkit::InputEvent& event, int kind);

  // The button-and-modifier set (MSystemEventParams::KeyState) of the buttons held
  // (appkit::PressedButton bits) and modifier flags: with the Control key held a left
  // button counts as the right one.
  static uint8_t ButtonSet(uint32_t pressedButtons, uint32_t modifierFlags);

 private:
  // One button press, first as a double click (type doubleType) when it is one.
  bool ProcessPress(const appkit::InputEvent& event, int doubleType, int type);
  bool DispatchKey(int kind, int32_t keyCode, const MVector2DT<int>& position, uint8_t set);
  bool DispatchKeyWithCharacter(int kind, int32_t keyCode, char16_t character, const MVector2DT<int>& position,
                                uint8_t set);
  // Pointer moves finish a cursor reset that tablet mode left due.
  void FinishTabletCursorReset();

  MControl* m_Control;
  MWindowSystemNative* m_System;
};
