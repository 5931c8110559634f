#pragma once
// MOscillator: the shape generator of the modulation sources. What is here so far: the
// names of its 16 built-in shapes and the text of a position on their row, which shape
// parameters show.
#include "kernel/MString.h"

class MOscillator {
 public:
  static constexpr int kTypeCount = 16;
  // The built-in shapes' names in table order ("Exponential" .. "Mess").
  static const char* const TypeNames[kTypeCount];

  // [any-thread] The text of position x (clamped to 0..15): the name of shape i = whole part
  // when the hundredths c round to 0, of shape i + 1 when they round to 100, otherwise
  // "{100 - c}% {name i}, {c}% {name i + 1}". Never fails (NaN counts as 0).
  static MStringT<60> GetText(double x);
};
