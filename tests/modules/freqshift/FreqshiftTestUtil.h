#pragma once
// Sine fits shared by the frequency-shifter tests.
#include <cmath>
#include <vector>

namespace freqshift_test {

constexpr double kPi = 3.14159265358979323846;

// Amplitude and phase (degrees, of sin(w t + phase)) of the component at f in x[from ..],
// over the whole number of periods closest to one second.
struct Fit {
  double amplitude;
  double phase;
};

inline Fit FitSine(const std::vector<float>& x, size_t from, double f, double fs) {
  const double periods = std::max(1.0, std::round(f));
  size_t n = static_cast<size_t>(std::lround(periods * fs / f));
  if (from + n > x.size()) n = x.size() - from;
  double a = 0, b = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 2 * kPi * f * static_cast<double>(i) / fs;
    a += x[from + i] * std::cos(w);
    b += x[from + i] * std::sin(w);
  }
  a *= 2.0 / static_cast<double>(n);
  b *= 2.0 / static_cast<double>(n);
  return {std::hypot(a, b), std::atan2(a, b) * 180 / kPi};
}

inline std::vector<float> Sine(double f, double fs, size_t n, double amplitude = 0.5) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2 * kPi * f * static_cast<double>(i) / fs));
  return x;
}

// The difference b - a in degrees, folded into -180..180.
inline double PhaseLead(double a, double b) {
  double d = std::fmod(b - a, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

}  // namespace freqshift_test
