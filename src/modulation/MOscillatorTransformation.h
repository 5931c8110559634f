#pragma once
// MOscillatorTransformation: reads a rendered shape-generator table through one of the
// phase and level transformations of the oscillator kernels (dsp/kernels/MOscKernels.h), or
// plainly. The editors' preview draws one period of the edited shape with it.
//
// Types: 0 plain read-out; 1 PWM, 2 PWMSmooth, 3 PWMPadded, 4 Sync, 5 SyncWindow,
// 6 SyncWindowFull, 7 SyncAM, 8 ASync, 9 ASyncWindow, 10 ASyncWindowFull, 11 Bend, 12 Phase,
// 13 MirrorDouble, 14 MirrorPWM, 15 MirrorSmooth, 16 Reverse, 17 ReverseBlend, 18 Invert,
// 19 InvertVertical, 20 Maximize, 21 ZeroUnder, 22 Power, 23 Quantize, 24 SelfAM,
// 25 ReversedAM, 26 Recurse1, 27 Recurse2, 28 RecurseSynced1, 29 RecurseSynced2. Any other
// type writes nothing.
//
// Threads: no state; any thread. The caller keeps the table unchanged during a call.
#include "modulation/MOscillatorInterpolator.h"

class MOscillatorTransformation {
 public:
  static constexpr int kTypeCount = 30;
  // Blocks up to this many samples keep their scratch arrays on the stack; longer ones
  // borrow them from MTemp.
  static constexpr int kStackSamples = 1024;

  // [any-thread] count samples read at phase, phase + phaseStep, ... (only the fractional
  // parts count) through transformation type with the amount ramp amount, amount +
  // amountStep, ... . A ramp (|amountStep| >= 1e-10, count above 1) is clamped to 0..1 per
  // sample; a constant amount passes unclamped. Returns the phase after the block (0..1).
  // Throws MException "Out of memory." only when a block above 1024 samples finds no
  // scratch memory.
  static double ProcessSamples(const MOscillatorInterpolator& interpolator, int type, float* out, double phase,
                               double phaseStep, double amount, double amountStep, int count, char cubic);
  // [any-thread] count samples read at positions (periods, 0..1) through transformation
  // type, sample k using amounts[k >> amountShift]; type 0 ignores the amounts.
  static void ProcessSamplesByIndices(const MOscillatorInterpolator& interpolator, int type, float* out,
                                      const float* positions, const float* amounts, int amountShift, int count,
                                      char cubic);
};
