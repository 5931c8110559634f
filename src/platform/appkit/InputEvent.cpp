/*
 * Translates function-key characters and hardware keypad numbers into framework key codes by pure
 * lookup, with -1 for anything that has no entry.
 */
#include "platform/appkit/InputEvent.h"

namespace appkit {

int FunctionKeyCode(char16_t c) {
  // F1 to F12 are consecutive characters: F5 is 0xF708 and gives 300 + 4 = 304.
  if (c >= kF1FunctionKey && c <= kF12FunctionKey) return 300 + (c - kF1FunctionKey);
  switch (c) {
    case kUpArrowFunctionKey: return 30;
    case kDownArrowFunctionKey: return 31;
    case kLeftArrowFunctionKey: return 28;
    case kRightArrowFunctionKey: return 29;
    case kInsertFunctionKey: return 5;
    case kDeleteFunctionKey: return 127;
    case kHomeFunctionKey:
    case kBeginFunctionKey: return 1;
    case kEndFunctionKey: return 4;
    case kPageUpFunctionKey: return 11;
    case kPageDownFunctionKey: return 12;
    case kPrintScreenFunctionKey:
    case kPrintFunctionKey: return 321;
    case kHelpFunctionKey: return 114;
    default: return -1;
  }
}

int KeypadKeyCode(uint16_t keyCode) {
  // Keypad 8 and 9 sit apart from 1 to 7 in the hardware numbering.
  if (keyCode >= 0x53 && keyCode <= 0x59) return 257 + (keyCode - 0x53);
  switch (keyCode) {
    case 0x41: return 269;
    case 0x43: return 266;
    case 0x45: return 267;
    case 0x4B: return 270;
    case 0x4C: return 13;
    case 0x4E: return 268;
    case 0x52: return 256;
    // Continues the run above, which ends with 263 for 0x59; 0x5A lies between and gives -1.
    case 0x5B: return 264;
    case 0x5C: return 265;
    default: return -1;
  }
}

}  // namespace appkit
