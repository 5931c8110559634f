#pragma once
// One mouse or keyboard event as a back end receives it, before the framework translates
// it: what AppKit's NSEvent carries, in the same units and with the same bit values, so
// that every back end (a native one, the X server, the headless one of the tests) maps its
// own events onto one record. Also the two tables that give AppKit's function-key
// characters and the hardware key numbers of the keypad their meaning.
//
// Threads: [any-thread]; plain data and pure functions.
#include <cstdint>
#include <string>

namespace appkit {

// Bits of an event's modifier flags.
enum ModifierFlag : uint32_t {
  kShiftKeyMask = 1u << 17,
  kControlKeyMask = 1u << 18,
  kOptionKeyMask = 1u << 19,
  kCommandKeyMask = 1u << 20,
};

// Bits of the mouse buttons held (the platform's pressedMouseButtons).
enum PressedButton : uint32_t {
  kPressedLeft = 1u << 0,
  kPressedRight = 1u << 1,
  kPressedOther = 1u << 2,
};

enum class EventKind { kButtonDown, kButtonUp, kDragged, kMoved, kWheel, kKeyDown, kKeyUp };
enum class Button { kLeft, kRight, kOther };

struct InputEvent {
  EventKind kind = EventKind::kMoved;
  // The button of button and drag events.
  Button button = Button::kLeft;
  // 2 for the second press of a double click.
  int clickCount = 1;
  // The pointer in the view's points, y upwards from the view's bottom edge.
  double x = 0, y = 0;
  uint32_t modifierFlags = 0;
  // Key events: the characters the key gives without modifiers other than Shift (UTF-16,
  // AppKit's private-use characters 0xF700 to 0xF8FF for function keys), and the hardware
  // key number.
  std::u16string characters;
  uint16_t keyCode = 0;
  // Wheel events: lines scrolled, positive away from the user.
  double deltaY = 0;
};

// AppKit's function-key characters.
enum FunctionKey : char16_t {
  kUpArrowFunctionKey = 0xF700,
  kDownArrowFunctionKey = 0xF701,
  kLeftArrowFunctionKey = 0xF702,
  kRightArrowFunctionKey = 0xF703,
  kF1FunctionKey = 0xF704,
  kF12FunctionKey = 0xF70F,
  kF13FunctionKey = 0xF710,
  kInsertFunctionKey = 0xF727,
  kDeleteFunctionKey = 0xF728,
  kHomeFunctionKey = 0xF729,
  kBeginFunctionKey = 0xF72A,
  kEndFunctionKey = 0xF72B,
  kPageUpFunctionKey = 0xF72C,
  kPageDownFunctionKey = 0xF72D,
  kPrintScreenFunctionKey = 0xF72E,
  kPrintFunctionKey = 0xF738,
  kHelpFunctionKey = 0xF746,
};

// The framework key code of a function-key character (arrows, F1 to F12, Insert, forward
// Delete, Home, Begin, End, Page Up and Down, Print, Help); -1 for any other character,
// the function keys beyond F12 included.
int FunctionKeyCode(char16_t character);

// The framework key code of a keypad key by its hardware key number (digits, decimal
// point, the four operators and Enter of the ANSI keypad); -1 for any other key.
int KeypadKeyCode(uint16_t keyCode);

}  // namespace appkit
