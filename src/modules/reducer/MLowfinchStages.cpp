/*
 * Rounds samples to a bit grid and rebuilds a signal from samples taken at a lower rate, in place
 * on one channel. Quantise keeps nothing between calls. Resample carries its position and last
 * samples in the caller's PrevState, so consecutive pieces of a channel must arrive in order with
 * the same state.
 */
#include "modules/reducer/MLowfinchStages.h"

#include <cmath>

namespace MLowfinchStages {

namespace {

// 1.5·2^52: adding and subtracting it rounds a double of magnitude below 2^51 to the nearest
// integer, halves to even (the default rounding mode), in a form the compilers vectorise.
constexpr double kRounder = 6755399441055744.0;
constexpr double kLowest = -2147483648.0;
constexpr double kHighest = 2147483647.0;

// NaN is replaced first because it fails both range comparisons and would pass through them. The
// limits also keep t well inside the range where kRounder works; 2.5 gives 2 and 3.5 gives 4.
inline double RoundHeld(double t) {
  t = t == t ? t : 0.0;
  t = t < kLowest ? kLowest : t;
  t = t > kHighest ? kHighest : t;
  return (t + kRounder) - kRounder;
}

}  // namespace

float QuantiseSample(float x, double m, double r) {
  return static_cast<float>(RoundHeld(static_cast<double>(x) * m) * r);
}

void Quantise(float* data, int n, double m, double r) {
  for (int j = 0; j < n; ++j) data[j] = static_cast<float>(RoundHeld(static_cast<double>(data[j]) * m) * r);
}

void Quantise(float* data, int n, const double* m, const double* r) {
  for (int j = 0; j < n; ++j) data[j] = static_cast<float>(RoundHeld(static_cast<double>(data[j]) * m[j]) * r[j]);
}

namespace {

// A target rate above the running rate gives a period below 1, held at 1. The comparison also
// turns NaN into 1, so Step never divides by zero.
inline float Period(double sampleRate, double factor) {
  const float p = static_cast<float>(sampleRate * factor);
  return p >= 1.0f ? p : 1.0f;
}

// One sample through the state; period p.
inline float Step(float x, float p, float& time, float& next, float& current, float& previous, float& last) {
  // With next = 2.5 the take happens at time 3 and v lies halfway between the last two inputs.
  // Subtracting c = 3 keeps the fraction and the positions small, so single precision does not
  // degrade over long runs; with p = 2.5 next becomes 2.
  if (time >= next) {
    const float v = last + (x - last) * (next - std::trunc(next));
    const float c = std::ceil(next);
    time -= c;
    next = next - c + p;
    previous = current;
    current = v;
  }
  const float y = current + (current - previous) * (time - next) / p;
  time += 1.0f;
  last = x;
  return y;
}

}  // namespace

void Resample(PrevState& state, float* data, int n, const double* factors, int form, double sampleRate) {
  if (n <= 0) return;
  float time = state.time, next = state.nextTime, current = state.current, previous = state.previous,
        last = state.lastInput;
  if (form != 0) {
    const float p = Period(sampleRate, factors[0]);
    for (int j = 0; j < n; ++j) data[j] = Step(data[j], p, time, next, current, previous, last);
  } else {
    for (int j = 0; j < n; ++j)
      data[j] = Step(data[j], Period(sampleRate, factors[j]), time, next, current, previous, last);
  }
  state.time = time;
  state.nextTime = next;
  state.current = current;
  state.previous = previous;
  state.lastInput = last;
}

}  // namespace MLowfinchStages
