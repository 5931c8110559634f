#pragma once
// MValueFrequencyShiftT<N>: a signed frequency offset of up to N hertz either way, with fine
// resolution near 0 Hz. The number v (-1..1) means N·v³ hertz, so half of the control's
// travel covers the first eighth of the range. Ratios are the plain linear map of -1..1
// (0.5 is 0 Hz); the stored attribute is v itself, not hertz.
//
// Texts are hertz ("-1250 Hz", "270.0 Hz", "10.0 kHz"); typed texts are read as hertz, a
// decimal comma counting as a point and "kHz" multiplying by 1000.
//
// MParameterFrequencyShiftT<N>: the double parameter over it (the frequency shifter's
// "Shift").
#include <cmath>

#include "kernel/MLocale.h"
#include "params/MParameterDouble.h"
#include "params/MValue.h"

template <int N>
class MValueFrequencyShiftT : public MValueNumber<double, double, 0, 0> {
 public:
  using MValueNumber<double, double, 0, 0>::MValueNumber;

  // N·v³ hertz.
  static double ToHertz(double v) { return v * v * N * v; }
  // sign(f)·cbrt(|f| / N); 0 for 0 Hz (and for a text without a number).
  static double FromHertz(double f) {
    if (f == 0 || std::isnan(f)) return 0.0;
    const double v = std::cbrt(std::fabs(f) / N);
    return f < 0 ? -v : v;
  }

  MStringT<60> GetText_() const override { return MFREQUENCYTOSTRING(ToHertz(m_Storage.GetRaw())); }
  // The typed hertz as v, clamped; true when v moved by 1e-10 or more.
  bool SetText_(const MStringT<60>& text) override {
    const double before = m_Storage.GetRaw();
    m_Storage.Set(FromHertz(MSTRINGTOFREQUENCY(text)));
    EnsureRange();
    return std::fabs(m_Storage.GetRaw() - before) >= 1e-10;
  }
  MStringT<60> GetRatioText(double ratio) const override { return MFREQUENCYTOSTRING(ToHertz(2 * ratio - 1)); }
  double ParseRatioText(const MStringT<60>& text) const override {
    double v = FromHertz(MSTRINGTOFREQUENCY(text));
    if (v < -1) v = -1;
    if (v > 1) v = 1;
    return 0.5 * v + 0.5;
  }
};

template <int N>
class MParameterFrequencyShiftT : public MParameterDoubleT<MValueFrequencyShiftT<N>, double> {
 public:
  MParameterFrequencyShiftT() = default;
  ~MParameterFrequencyShiftT() override = default;
};
