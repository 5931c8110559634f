#include "modules/ratio/MPortioxBlender.h"

#include <algorithm>
#include <cmath>

#include "dsp/kernels/MArrayKernels.h"

const char* const MPortioxBlender::MCurveType::Names[MPortioxBlender::MCurveType::Count] = {
    "Squared", "Linear", "Constant power", "Transition", "Fade", "Fade smooth", "Cut", "Cut smooth"};

namespace {

// ---- Constant form (double) ---------------------------------------------------------------------

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPi2 = 6.283185307179586;
constexpr double kPi4 = 12.566370614359172;
constexpr double kThreeHalfPi = 4.71238898038469;
constexpr double kSevenHalfPi = 10.995574287564276;
constexpr double kPi = 3.141592653589793;

// ---- Array forms (float) -------------------------------------------------------------------------

constexpr float kHalfPiF = 1.5707964f;
constexpr float kPiF = 3.1415927f;
constexpr float kPi2F = 6.2831855f;
constexpr float kPi4F = 12.566371f;

// sin(x) in single precision without a library call, so that the curve loops vectorise.
// Arguments within -pi/2 .. pi/2 (all that ratios 0..1 produce) need no reduction (Reduce
// false) and come out within two units in the last place of sinf; with Reduce others are
// brought there by the nearest multiple of pi (accurate while |x| stays below about 1e5;
// never undefined). The result is held to -1 .. 1.
template <bool Reduce>
inline float Sine(float x) {
  float r = x, sign = 1.0f;
  if constexpr (Reduce) {
    constexpr float kInvPi = 0.31830987f;
    constexpr float kRound = 12582912.0f;  // 1.5·2^23: adding and subtracting it rounds to an integer
    constexpr float kPiHigh = 3.140625f;   // pi in two parts (Cody and Waite)
    constexpr float kPiLow = 9.67653589793e-4f;
    float k = (x * kInvPi + kRound) - kRound;
    k = std::min(std::max(k, -4194304.0f), 4194304.0f);
    r = (x - k * kPiHigh) - k * kPiLow;
    // (-1)^k: k is integral and within +-2^22, so its parity is exact.
    const float half = k * 0.5f;
    const float odd = half - ((half + kRound) - kRound);  // 0 or +-0.5
    sign = odd != 0.0f ? -1.0f : 1.0f;
  }
  const float r2 = r * r;
  float p = 1.6059044e-10f;  // 1/13!
  p = p * r2 - 2.5052108e-8f;
  p = p * r2 + 2.7557319e-6f;
  p = p * r2 - 1.9841270e-4f;
  p = p * r2 + 8.3333333e-3f;
  p = p * r2 - 1.6666667e-1f;
  const float s = sign * (r + r * (r2 * p));
  return std::min(std::max(s, -1.0f), 1.0f);
}

// Whether every ratio lies within 0..1 (a NaN does not), so that no curve needs a reduced
// sine.
inline bool WithinUnit(const float* ratios, int count) {
  float low = 0.0f, high = 1.0f;
  bool ordered = true;
  for (int i = 0; i < count; ++i) {
    const float r = ratios[i];
    low = std::min(low, r);
    high = std::max(high, r);
    ordered &= r == r;
  }
  return ordered && low >= 0.0f && high <= 1.0f;
}

// Runs the per-entry curve f(ratio, in, out) over count entries; every entry's ratio is read
// before its gains are written, so the ratio array may be either gain array.
template <class F>
inline void Each(const float* ratios, int count, float* in, float* out, F f) {
  for (int i = 0; i < count; ++i) {
    const float r = ratios[i];
    float a, b;
    f(r, a, b);
    in[i] = a;
    out[i] = b;
  }
}

template <bool Reduce>
inline float Smooth(float angle) {
  return 0.5f + 0.5f * Sine<Reduce>(std::min(angle, kHalfPiF));
}

// The sine curves, types 2 and 4 to 7.
template <bool Reduce>
void SineCurves(int type, const float* ratios, int count, float* in, float* out) {
  switch (type) {
    case MPortioxBlender::MCurveType::kConstantPower:
      Each(ratios, count, in, out, [](float r, float& a, float& b) {
        const float angle = r * kHalfPiF;
        a = Sine<Reduce>(angle);
        b = Sine<Reduce>(kHalfPiF - angle);
      });
      break;
    case MPortioxBlender::MCurveType::kFade:
      Each(ratios, count, in, out, [](float r, float& a, float& b) {
        const float x = kPiF * r;
        a = Sine<Reduce>(std::min(x, kHalfPiF));
        b = Sine<Reduce>(std::min(kPiF - x, kHalfPiF));
      });
      break;
    case MPortioxBlender::MCurveType::kFadeSmooth:
      Each(ratios, count, in, out, [](float r, float& a, float& b) {
        const float x = kPi2F * r;
        a = Smooth<Reduce>(x - kHalfPiF);
        b = Smooth<Reduce>((kPi2F - x) - kHalfPiF);
      });
      break;
    case MPortioxBlender::MCurveType::kCut:
      Each(ratios, count, in, out, [](float r, float& a, float& b) {
        const float x = kPi2F * r;
        a = Sine<Reduce>(std::min(x, kHalfPiF));
        b = Sine<Reduce>(std::min(kPi2F - x, kHalfPiF));
      });
      break;
    case MPortioxBlender::MCurveType::kCutSmooth:
      Each(ratios, count, in, out, [](float r, float& a, float& b) {
        const float x = kPi4F * r;
        a = Smooth<Reduce>(x - kHalfPiF);
        b = Smooth<Reduce>((kPi4F - x) - kHalfPiF);
      });
      break;
    default: break;
  }
}

}  // namespace

void MPortioxBlender::GetRatioValue(double r, float& in, float& out) const {
  double a, b;
  switch (m_Type) {
    case MCurveType::kSquared: a = r * r, b = (1 - r) * (1 - r); break;
    case MCurveType::kLinear: a = r, b = 1 - r; break;
    case MCurveType::kConstantPower: a = std::sin(r * kHalfPi), b = std::cos(r * kHalfPi); break;
    case MCurveType::kTransition: a = std::min(2 * r, 1.0), b = std::min(2 - 2 * r, 1.0); break;
    case MCurveType::kFade: a = std::sin(std::min(kPi * r, kHalfPi)), b = std::sin(std::min(kPi - kPi * r, kHalfPi)); break;
    case MCurveType::kFadeSmooth:
      a = 0.5 + 0.5 * std::sin(std::min(kPi2 * r - kHalfPi, kHalfPi));
      b = 0.5 + 0.5 * std::sin(std::min(kThreeHalfPi - kPi2 * r, kHalfPi));
      break;
    case MCurveType::kCut: a = std::sin(std::min(kPi2 * r, kHalfPi)), b = std::sin(std::min(kPi2 - kPi2 * r, kHalfPi)); break;
    case MCurveType::kCutSmooth:
      a = 0.5 + 0.5 * std::sin(std::min(kPi4 * r - kHalfPi, kHalfPi));
      b = 0.5 + 0.5 * std::sin(std::min(kSevenHalfPi - kPi4 * r, kHalfPi));
      break;
    default: return;
  }
  in = static_cast<float>(a);
  out = static_cast<float>(b);
}

void MPortioxBlender::GetRatioValues(double start, double step, int count, float* in, float* out) const {
  if (count <= 0) return;
  MArray_CopyIncreasing_FloatPtr(in, count, start, step);
  GetRatioValues(in, count, in, out);
}

void MPortioxBlender::GetRatioValues(float* ratios, int count, float* in, float* out) const {
  if (count <= 0) return;
  switch (m_Type) {
    case MCurveType::kSquared:
      Each(ratios, count, in, out, [](float r, float& a, float& b) {
        const float o = 1.0f - r;
        a = r * r;
        b = o * o;
      });
      break;
    case MCurveType::kLinear:
      Each(ratios, count, in, out, [](float r, float& a, float& b) {
        a = r;
        b = 1.0f - r;
      });
      break;
    case MCurveType::kTransition:
      Each(ratios, count, in, out, [](float r, float& a, float& b) {
        a = std::min(2.0f * r, 1.0f);
        b = std::min(2.0f - 2.0f * r, 1.0f);
      });
      break;
    case MCurveType::kConstantPower:
    case MCurveType::kFade:
    case MCurveType::kFadeSmooth:
    case MCurveType::kCut:
    case MCurveType::kCutSmooth:
      if (WithinUnit(ratios, count)) SineCurves<false>(m_Type, ratios, count, in, out);
      else SineCurves<true>(m_Type, ratios, count, in, out);
      break;
    default:
      for (int i = 0; i < count; ++i) GetRatioValue(ratios[i], in[i], out[i]);
      break;
  }
}
