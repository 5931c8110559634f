#pragma once
// The linear trapezoidal state-variable filter: its coefficients and per-channel state, as
// the state-variable kernel (dsp/kernels/MFilterKernels.h) reads them. Field order is part of
// that contract.

// Responses of the state-variable filter; any other value passes the input through.
struct MFilterSVFType {
  enum Enum : int { Peak = 0, LowPass = 1, HighPass = 2, BandPass = 3, Notch = 4 };
};

// Coefficients, with g = tan(pi·frequency/sampleRate) and k = 1/Q:
// a1 = 1/(1 + g(g + k)), a2 = g·a1, a3 = g·a2, and the output weights of the input (m0), the
// band output (m1) and the low output (m2). The default passes the input through.
struct MFilterSVF {
  double a1 = 0;
  double a2 = 0;
  double a3 = 0;
  double m0 = 1;
  double m1 = 0;
  double m2 = 0;

  // [set-up or audio-thread, lock-free] Designs the filter; gain (dB) is used by Peak only.
  // Never fails: an unknown type gives the pass-through (a1 = a2 = a3 = 0, m0 = 1).
  void Initialize(MFilterSVFType::Enum type, double gain, double frequency, double sampleRate, double q);
};

// One channel's state; all zero is the rest state. Only the two integrator states feed the
// next sample: band, low and delta are the last sample's values, written for the owner.
struct MFilterSVFState {
  double band;
  double low;
  double delta;  // last input minus ic2eq
  double ic1eq;
  double ic2eq;
};
