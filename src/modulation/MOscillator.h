#pragma once
// MOscillator: the shape generator of the modulation sources. What is here so far: the
// names of its 16 built-in shapes and the text of a position on their row, which shape
// parameters show, and the rendered period that the LFOs read: 8192 samples with one guard
// sample before and two after, holding the default shape (one sine period) until the
// renderer of the shape settings fills it.
#include "kernel/MString.h"

class MOscillator {
 public:
  static constexpr int kTableSize = 8192;
  MOscillator();
  MOscillator(const MOscillator&) = delete;
  MOscillator& operator=(const MOscillator&) = delete;

  // Re-renders the table when a setting changed (UpdatePending); the default shape needs no
  // work beyond clearing the request.
  void Initialize() { m_UpdatePending = false; }

  // The period: m_Table[0 .. 8191] plus the guards m_Table[-1], m_Table[8192], m_Table[8193].
  float m_TableStorage[kTableSize + 3];
  float* m_Table = m_TableStorage + 1;
  // A setting changed: the owner's processing calls Initialize before it reads the table.
  bool m_UpdatePending = false;
  // The position an owner read last (for the editor's highlight).
  double m_Position = 0;

  static constexpr int kTypeCount = 16;
  // The built-in shapes' names in table order ("Exponential" .. "Mess").
  static const char* const TypeNames[kTypeCount];

  // [any-thread] The text of position x (clamped to 0..15): the name of shape i = whole part
  // when the hundredths c round to 0, of shape i + 1 when they round to 100, otherwise
  // "{100 - c}% {name i}, {c}% {name i + 1}". Never fails (NaN counts as 0).
  static MStringT<60> GetText(double x);
};
