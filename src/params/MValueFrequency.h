#pragma once
// Frequency and pitch values:
//
//   MValueFrequencyLinear  hertz; linear control alone, the usual frequency knob inside
//                          MValueScaleLogT (MValueScale.h); wheel steps move the ratio
//   MValueFrequencyLog     the number is log10 of hertz: range, default, steps, storage and
//                          processing value are logarithms, texts are hertz; its plain
//                          linear ratio is logarithmic in hertz without a decorator
//   MValuePitch            a signed offset (semitones or cents) shown "+7.00", "-0.50",
//                          "0" at zero; bipolar (origin 0.5)
//
// Frequency texts: "0 Hz", "2.500 Hz", "55.50 Hz", "440.0 Hz", "1000 Hz", "12.0 kHz".
// Typed frequencies are the leading number, times 1000 when the text says "kHz" ("12k" is
// 12 Hz). A log frequency refuses a typed number that is not above 0 (no logarithm).
//
// Threads: as every value, none of their own.
#include <cmath>

#include "kernel/MLocale.h"
#include "params/MValue.h"

class MValueFrequencyLinear : public MValueNumber<double, double, 0, 1> {
 public:
  using MValueNumber<double, double, 0, 1>::MValueNumber;

  MStringT<60> GetText_() const override { return MFREQUENCYTOSTRING(m_Storage.GetRaw()); }
  bool SetText_(const MStringT<60>& text) override { return WriteAndClamp(m_Storage.GetRaw(), MSTRINGTOFREQUENCY(text)); }
  // A tapped interval: its frequency, 1 / seconds, clamped; an interval not above 1e-10 s
  // is ignored (false).
  bool SetTime(double seconds) override {
    if (!(seconds - 1e-10 > 0)) return false;
    m_Storage.Set(1 / seconds);
    EnsureRange();
    return true;
  }
  MStringT<60> GetRatioText(double ratio) const override { return MFREQUENCYTOSTRING(RatioToValue(ratio)); }
  double ParseRatioText(const MStringT<60>& text) const override { return ValueToRatio(MSTRINGTOFREQUENCY(text)); }
  // Adds the piano page (gui/values/MValueTextEditors.h) when the range reaches into 20..20000 Hz:
  // the maximum above 20 Hz and the minimum below 20000 Hz.
  void CustomizeTextEditor(MEditTextDialog& dialog) override;
};

class MValueFrequencyLog : public MValueDouble {
 public:
  static constexpr double kLog20 = 1.3010299956639813;
  static constexpr double kLog20000 = 4.301029995663981;
  static constexpr double kLog440 = 2.6434526764861874;
  // 10^v.
  static double ToHertz(double v) { return std::exp(v * 2.302585092994046); }

  // 20 Hz to 20 kHz (in logarithms), default and number 440 Hz.
  MValueFrequencyLog() : MValueFrequencyLog(MTypeStorage<double, double>(kLog440)) {}
  // The same range over storage; the default is the storage's number, which is then
  // clamped (a storage holding 0 ends at 20 Hz with the default 0).
  explicit MValueFrequencyLog(const MTypeStorage<double, double>& storage) : MValueDouble(storage, kLog20, kLog20000) {}
  MValueFrequencyLog(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueDouble(storage, minimum, maximum) {}

  MStringT<60> GetText_() const override { return MFREQUENCYTOSTRING(ToHertz(m_Storage.GetRaw())); }
  // A frequency not above 0 changes nothing (false).
  bool SetText_(const MStringT<60>& text) override {
    const double f = MSTRINGTOFREQUENCY(text);
    if (!(f > 0)) return false;
    return WriteAndClamp(m_Storage.GetRaw(), std::log10(f));
  }
  bool SetTime(double seconds) override {
    if (!(seconds - 1e-10 > 0)) return false;
    m_Storage.Set(std::log10(1 / seconds));
    EnsureRange();
    return true;
  }
  MStringT<60> GetRatioText(double ratio) const override { return MFREQUENCYTOSTRING(ToHertz(RatioToValue(ratio))); }
  // 0 for a frequency not above 0.
  double ParseRatioText(const MStringT<60>& text) const override {
    const double f = MSTRINGTOFREQUENCY(text);
    return f > 0 ? ValueToRatio(std::log10(f)) : 0.0;
  }
  // As the linear frequency's, on the range in hertz (10 to the power of each end).
  void CustomizeTextEditor(MEditTextDialog& dialog) override;
};

class MValuePitch : public MValueDouble {
 public:
  // The numeric construction over storage and range, then the signed format and the
  // origin in the middle (holders use ranges symmetric about 0).
  MValuePitch(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueDouble(storage, minimum, maximum) {
    m_Format = "{0;+.02}";
    m_Origin = 0.5;
  }
  // -12..12, default 0.
  MValuePitch() : MValuePitch(MTypeStorage<double, double>(0.0), -12.0, 12.0) {}

  MStringT<60> GetText_() const override {
    if (std::fabs(m_Storage.GetRaw()) < 1e-10) return MStringT<60>("0");
    return MValueDouble::GetText_();
  }
  MStringT<60> GetRatioText(double ratio) const override {
    if (std::fabs(RatioToValue(ratio)) < 1e-10) return MStringT<60>("0");
    return MValueDouble::GetRatioText(ratio);
  }
};
