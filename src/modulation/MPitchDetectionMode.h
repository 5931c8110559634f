#pragma once
// How the pitch-following modulator finds the pitch of its input; the LFO's "Pitch
// detection mode" parameter is built over it (MParameterEnumT reads Names and Count).
struct MPitchDetectionMode {
  enum Enum { Robust, Spectrum, LoudestFrequency };
  static constexpr int Count = 3;
  static const char* const Names[Count];
  // The help text of the parameter built over it.
  static const char* const Help;
};
