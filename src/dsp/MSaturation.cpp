#include "dsp/MSaturation.h"

#include <cmath>

const char* const MSaturationMode::Names[10] = {"Soft 1",  "Soft 2",  "Soft 3",  "Soft 4",   "Clip 1",
                                                "Clip 2",  "Clip 3",  "Folder 1", "Folder 2", "Disabled"};

namespace {

// One anti-aliased step, shared by the curves: the difference quotient of the antiderivative,
// or the curve at the midpoint where the scaled input barely moved (a held input then gives
// the curve at that input instead of repeating a stale quotient). A NaN step keeps the old
// quotient. Rounds exactly as the plain (Default) block kernels do.
template <typename Integral, typename Curve>
float StepAA(const MSaturationBase& sat, MSaturationState& state, float x, double scale, Integral integral,
             Curve curve) {
  const double wide = x;
  const double u = wide * scale;
  const double f = integral(u, std::fabs(wide) > 1.0);
  const double step = u - state.previousInput;
  if (std::fabs(step) > 1e-10) {
    state.previousOutput = (f - state.previousIntegral) / step;
  } else if (std::fabs(step) <= 1e-10) {
    state.previousOutput = curve((u + state.previousInput) * 0.5);
  }
  state.previousInput = u;
  state.previousIntegral = f;
  const float y = float(state.previousOutput) * sat.gain;
  const float d = y - x;
  const float h = std::fabs(y) < std::fabs(d) ? std::fabs(y) : std::fabs(d);
  return (h * h * sat.evenAmount + d) * sat.mix + x;
}

double Sign(double v, double magnitude) { return v < 0 ? -magnitude : magnitude; }

}  // namespace

float MSaturationBase::ProcessSoft1AA(MSaturationState& state, float x) const {
  constexpr double k = 1.5707963267948966;
  return StepAA(
      *this, state, x, k,
      [](double u, bool outside) { return outside ? std::fabs(u) - 0.5707963267948966 : 1.0 - std::cos(u); },
      [](double u) { return std::fabs(u) >= k ? Sign(u, 1.0) : std::sin(u); });
}

float MSaturationBase::ProcessSoft2AA(MSaturationState& state, float x) const {
  constexpr double k = 1.1941918983186133;
  constexpr double peak = 0.7248232177119183;
  return StepAA(
      *this, state, x, k,
      [](double u, bool outside) {
        const double au = std::fabs(u);
        if (outside) return au * peak + -0.31394781631824953;
        const double u2 = u * u;
        return u2 * (au * -0.05 + (u2 * -0.0375 + 0.5));
      },
      [](double u) {
        if (std::fabs(u) >= k) return Sign(u, peak);
        return u - 0.15 * u * std::fabs(u) - 0.15 * u * u * u;
      });
}

float MSaturationBase::ProcessSoft3AA(MSaturationState& state, float x) const {
  return StepAA(
      *this, state, x, 1.0,
      [](double v, bool outside) {
        const double av = std::fabs(v);
        if (outside) return av - 0.33333333333333326;
        const double v2 = v * v;
        return (av * -0.3333333333333333) * v2 + v2;
      },
      [](double v) { return std::fabs(v) >= 1.0 ? Sign(v, 1.0) : 2.0 * v - v * std::fabs(v); });
}

float MSaturationBase::ProcessSoft4AA(MSaturationState& state, float x) const {
  return StepAA(
      *this, state, x, 1.0,
      [](double v, bool outside) {
        if (outside) return 0.5 * std::fabs(v) + -0.15342640972002736;
        return 0.5 * std::log(v * v + 1.0);
      },
      [](double v) { return std::fabs(v) >= 1.0 ? Sign(v, 0.5) : v / (1.0 + v * v); });
}
