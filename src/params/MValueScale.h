#pragma once
// Value decorators: class templates that derive from a numeric value type V (MValueNumber
// or one of its unit types) and change one narrow aspect of it, either the curve between
// the control ratio and the value or the text shown at one end of the range. Everything
// else stays V's. They stack: MValueMinOffT<MValueScalePowerT<MValueTimeMS, 4> > is a time
// on a fourth-power curve whose minimum reads "Off".
//
//   MValueScalePowerT<V, N>    ratio = fraction^(1/N): fine resolution near the minimum
//   MValueScalePower11T<V, 2>  the square curve mirrored about the middle: fine near the centre
//   MValueScaleSqrT<V>         ratio = sqrt(fraction)
//   MValueScaleLogT<V>         equal control travel gives equal value ratios (0 < min < max)
//   MValueMinOffT<V>           the minimum shows an end text, "Off"
//   MValueMaxOffT<V>           the maximum shows "Off"
//   MValueMinAutoT<V>          the minimum shows "Auto"
//
// An end-text decorator never changes the number: the end of the range is the off (or
// automatic) state and the code reading the value decides what it means. None adds
// parsing: typed "Off" reads as the inner type reads a text without a number.
//
// The array forms run on the audio thread for every block of a modulated parameter: in
// place, no allocation, through the vector kernels.
#include <cmath>
#include <utility>

#include "dsp/kernels/MArrayKernels.h"
#include "params/MValue.h"
#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"

namespace MValuePrivate {
// The wheel step of the curve decorators: the ratio moves by 0.00025 per step (4000 steps
// cover the control), so the value steps finely where the curve is flat.
template <class V>
bool IncreaseRatio(V& value, int amount) {
  const double before = static_cast<double>(value.m_Storage.GetRaw());
  double ratio = value.m_Maximum != value.m_Minimum ? value.ValueToRatio(before) : 0.0;
  ratio += amount * 0.00025;
  ratio = ratio < 0 ? 0 : (ratio > 1 ? 1 : ratio);
  const auto number = SaturatingTruncate<std::remove_cvref_t<decltype(value.m_Storage.GetRaw())>>(value.RatioToValue(ratio));
  value.m_Storage.SetChanged(true);
  const bool replaced = number != value.m_Storage.GetRaw();
  if (replaced) value.m_Storage.Set(number);
  value.EnsureRange();
  return replaced;
}
}  // namespace MValuePrivate

template <class V, int N>
class MValueScalePowerT : public V {
  static_assert(N >= 1, "the exponent is a positive integer");

 public:
  using V::V;

  bool Increase(int amount) override { return MValuePrivate::IncreaseRatio(*this, amount); }
  double ConvertRatio(double fraction) const override {
    if constexpr (N == 4) return std::sqrt(std::sqrt(fraction));
    else if constexpr (N == 2) return std::sqrt(fraction);
    else if constexpr (N == 1) return fraction;
    else return std::pow(fraction, 1.0 / N);
  }
  double ConvertRatioBack(double ratio) const override {
    if constexpr (N == 4) {
      const double square = ratio * ratio;
      return square * square;
    } else if constexpr (N == 2) {
      return ratio * ratio;
    } else {
      double power = 1;
      for (int i = 0; i < N; ++i) power *= ratio;
      return power;
    }
  }
  // [audio-thread, lock-free]
  void ConvertRatioBackArray(float* ratios, int count) const override { PowerArray(ratios, count); }
  void ConvertRatioBackArray(double* ratios, int count) const override { PowerArray(ratios, count); }

 private:
  template <class F>
  void PowerArray(F* ratios, int count) const {
    if (count <= 0) return;
    if constexpr (N == 4) {
      if constexpr (sizeof(F) == 4) MArray_Sqr4_FloatPtr(ratios, ratios, count);
      else MArray_Sqr4_DoublePtr(ratios, ratios, count);
    } else if constexpr (N == 2) {
      if constexpr (sizeof(F) == 4) vDSP_vsq(ratios, 1, ratios, 1, static_cast<vDSP_Length>(count));
      else vDSP_vsqD(ratios, 1, ratios, 1, static_cast<vDSP_Length>(count));
    } else {
      for (int i = 0; i < count; ++i) ratios[i] = static_cast<F>(ConvertRatioBack(ratios[i]));
    }
  }
};

template <class V, int N>
class MValueScalePower11T : public V {
  static_assert(N == 2, "the mirrored curve is the square curve");

 public:
  using V::V;

  bool Increase(int amount) override { return MValuePrivate::IncreaseRatio(*this, amount); }
  double ConvertRatio(double fraction) const override {
    const double y = 2 * fraction - 1;
    return y < 0 ? 0.5 - 0.5 * std::sqrt(-y) : 0.5 + 0.5 * std::sqrt(y);
  }
  double ConvertRatioBack(double ratio) const override {
    const double y = 2 * ratio - 1;
    return 0.5 + 0.5 * y * std::fabs(y);
  }
  // [audio-thread, lock-free] Float elements are computed in double.
  void ConvertRatioBackArray(float* ratios, int count) const override {
    for (int i = 0; i < count; ++i) ratios[i] = static_cast<float>(MValueScalePower11T::ConvertRatioBack(ratios[i]));
  }
  void ConvertRatioBackArray(double* ratios, int count) const override {
    for (int i = 0; i < count; ++i) ratios[i] = MValueScalePower11T::ConvertRatioBack(ratios[i]);
  }
};

template <class V>
class MValueScaleSqrT : public V {
 public:
  using V::V;

  bool Increase(int amount) override { return MValuePrivate::IncreaseRatio(*this, amount); }
  // A negative fraction gives 0.
  double ConvertRatio(double fraction) const override { return std::sqrt(fraction > 0 ? fraction : 0.0); }
  double ConvertRatioBack(double ratio) const override { return ratio * ratio; }
  // [audio-thread, lock-free]
  void ConvertRatioBackArray(float* ratios, int count) const override {
    if (count > 0) vDSP_vsq(ratios, 1, ratios, 1, static_cast<vDSP_Length>(count));
  }
  void ConvertRatioBackArray(double* ratios, int count) const override {
    if (count > 0) vDSP_vsqD(ratios, 1, ratios, 1, static_cast<vDSP_Length>(count));
  }
};

// The logarithmic mapping replaces ValueToRatio and RatioToValue themselves (not the curve
// hooks), so the origin stays at its linear fraction. The range must satisfy
// 0 < minimum < maximum: a range change that breaks it (a definition with "min" 0, an
// empty range) is refused and the last good range comes back; a value built on a range
// that breaks it gets minimum / 1000 .. maximum, or 1 .. 1000 when even that is not
// positive. So the logarithms are always finite and no ratio divides 0 by 0.
template <class V>
class MValueScaleLogT : public V {
 public:
  // Any constructor of V, then what OnRangeChanged does (clamp, steps, logarithms).
  template <class... Args>
    requires std::is_constructible_v<V, Args&&...>
  explicit MValueScaleLogT(Args&&... args) : V(std::forward<Args>(args)...) {
    MValueScaleLogT::OnRangeChanged();
  }

  bool Increase(int amount) override { return MValuePrivate::IncreaseRatio(*this, amount); }
  // 0 below the minimum; not clamped at the top.
  double ValueToRatio(double value) const override {
    const double minimum = static_cast<double>(this->m_Minimum);
    return (std::log(value > minimum ? value : minimum) - m_LogMinimum) / (m_LogMaximum - m_LogMinimum);
  }
  double RatioToValue(double ratio) const override {
    return std::exp(m_LogMinimum + ratio * (m_LogMaximum - m_LogMinimum));
  }
  // [audio-thread, lock-free] The inner curve, then the logarithm line, then exp per element
  // (float elements computed in double before the exponential).
  void RatioToValueArray(float* ratios, int count) const override {
    if (count <= 0) return;
    this->ConvertRatioBackArray(ratios, count);
    const double span = m_LogMaximum - m_LogMinimum;
    for (int i = 0; i < count; ++i) ratios[i] = static_cast<float>(m_LogMinimum + ratios[i] * span);
    vvexpf(ratios, ratios, &count);
  }
  void RatioToValueArray(double* ratios, int count) const override {
    if (count <= 0) return;
    this->ConvertRatioBackArray(ratios, count);
    const double span = m_LogMaximum - m_LogMinimum;
    for (int i = 0; i < count; ++i) ratios[i] = m_LogMinimum + ratios[i] * span;
    vvexp(ratios, ratios, &count);
  }
  // Not inlined: g++ would otherwise inline it into speculative devirtualisations of the
  // inner type's call and warn about fields the inner object does not have.
  [[gnu::noinline]] void OnRangeChanged() override {
    EnforceLogRange();
    this->EnsureRange();
    const double step = (static_cast<double>(this->m_Maximum) - static_cast<double>(this->m_Minimum)) * 0.00025;
    this->m_Step = step > 0 ? static_cast<decltype(this->m_Step)>(step) : 1;
    this->m_MaximumStep = 10 * this->m_Step;
    m_LogMinimum = std::log(static_cast<double>(this->m_Minimum));
    m_LogMaximum = std::log(static_cast<double>(this->m_Maximum));
    m_GoodMinimum = static_cast<double>(this->m_Minimum);
    m_GoodMaximum = static_cast<double>(this->m_Maximum);
  }

  double GetLogMinimum() const { return m_LogMinimum; }
  double GetLogMaximum() const { return m_LogMaximum; }

 private:
  static bool IsGoodRange(double minimum, double maximum) {
    return minimum > 0 && minimum < maximum && std::isfinite(maximum);
  }
  void EnforceLogRange() {
    double minimum = static_cast<double>(this->m_Minimum);
    double maximum = static_cast<double>(this->m_Maximum);
    if (IsGoodRange(minimum, maximum)) return;
    if (IsGoodRange(m_GoodMinimum, m_GoodMaximum)) {
      minimum = m_GoodMinimum;
      maximum = m_GoodMaximum;
    } else if (maximum > 0 && std::isfinite(maximum)) {
      minimum = maximum / 1000;
    } else {
      minimum = 1;
      maximum = 1000;
    }
    using Number = decltype(this->m_Minimum);
    this->m_Minimum = static_cast<Number>(minimum);
    this->m_Maximum = static_cast<Number>(maximum);
  }

  double m_LogMinimum = 0;
  double m_LogMaximum = 0;
  // The last range that passed; 0..0 before the first.
  double m_GoodMinimum = 0;
  double m_GoodMaximum = 0;
};

// Within 1e-10 of the end counts as the end.
template <class V>
class MValueMinOffT : public V {
 public:
  using V::V;

  MStringT<60> GetText_() const override {
    if (static_cast<double>(this->m_Minimum) + 1e-10 >= static_cast<double>(this->m_Storage.GetRaw())) return m_EndText;
    return V::GetText_();
  }
  MStringT<60> GetRatioText(double ratio) const override {
    if (ratio > 1e-10) return V::GetRatioText(ratio);
    return m_EndText;
  }

  // Shown at the minimum; owners may replace it right after construction ("Peak").
  MStringT<60> m_EndText = "Off";
};

template <class V>
class MValueMaxOffT : public V {
 public:
  using V::V;

  MStringT<60> GetText_() const override {
    if (static_cast<double>(this->m_Storage.GetRaw()) + 1e-10 >= static_cast<double>(this->m_Maximum)) return m_EndText;
    return V::GetText_();
  }
  MStringT<60> GetRatioText(double ratio) const override {
    if (ratio + 1e-10 >= 1) return m_EndText;
    return V::GetRatioText(ratio);
  }

  MStringT<60> m_EndText = "Off";
};

template <class V>
class MValueMinAutoT : public MValueMinOffT<V> {
 public:
  // The inner value over storage with its default range 0..1.
  explicit MValueMinAutoT(const MTypeStorage<double, double>& storage) : MValueMinOffT<V>(storage) {
    this->m_EndText = "Auto";
  }
  MValueMinAutoT() { this->m_EndText = "Auto"; }
};
