#pragma once
// MPhaseShifter: splits one signal into two of the same magnitude whose phases differ by
// 90 degrees over most of the band (output B leads output A). Two chains of four
// second-order all-pass sections are fed with the same input:
//
//   sections 0 2 4 6  chain A (stages A1..A4)
//   sections 1 3 5 7  chain B (stages B1..B4)
//
// The object holds coefficients only; every channel of its owner keeps its own State. The
// sections are always designed for 44,100 Hz, so at another rate the band of good
// quadrature moves with the rate (at 96 kHz "Clean" holds from about 109 Hz to 39 kHz).
//
// Threads: Initialize rewrites the sections in place and must not overlap a block that runs
// them. Process allocates nothing and takes no lock.
#include "dsp/MFilter.h"

struct MPhaseShifterCharacter {
  enum Enum : int { Clean = 0, Soft = 1, Rough = 2, Ugly = 3, Count = 4 };
  static const char* const Names[Count];
};

class MPhaseShifter {
 public:
  // One channel's history: entry k belongs to section k. All zero is silence.
  struct State {
    MFilterState sections[8];
  };

  // The rate every section is designed for, whatever the running rate.
  static constexpr double kDesignRate = 44100.0;
  // Per character: eight (frequency in Hz, Q) pairs, pairs 0..3 for A1..A4, 4..7 for B1..B4.
  static const double coefs[MPhaseShifterCharacter::Count][16];

  // Designs the eight all-pass sections from the character's row (a value outside the four
  // characters is held to the nearest one). Channel states are not touched.
  void Initialize(MPhaseShifterCharacter::Enum character);

  // [audio-thread, lock-free] One block of one channel: chain B from x into b, then chain A
  // in place on x. x and b must not overlap. n of 0 or less does nothing.
  void Process(State& state, float* x, float* b, int n);

  MFilter sections[8];
};
