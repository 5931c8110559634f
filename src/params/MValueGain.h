#pragma once
// Value types for levels and proportions:
//
//   MValueGain, MValueGainCO    a level in dB: "+3.00 dB", "-6.02 dB" (CO: bipolar, origin 0.5)
//   MValueVolume                a linear gain factor shown in dB, or "silence"
//   MValueVolumeSqr             the square root of a gain factor, shown as the dB of its square
//   MValuePercents, ...CO, ...F a fraction shown as a percentage: "50.0%", "0.50%"
//                               (F keeps a 32-bit float)
//   MValueDouble_TextViaRatio   a number whose text is made from its ratio
//   MValueRatioT<N>             ratios: "4.00 : 1", "1 : 1.50", N itself reads "Infinity"
//
// Typed text goes through the framework's number reader: a comma is a decimal point,
// whatever follows the number is ignored, a text without a number reads as 0 (then
// clamped). Two words are understood besides numbers: a volume typed as "silence" (the
// word its own text shows at zero gain) is zero gain, not 0 dB; and "Infinity" of a ratio.
//
// Threads: as every value, none of their own.
#include "kernel/MLocale.h"
#include "params/MValue.h"

namespace MValuePrivate {
// True when text contains word, ignoring case.
inline bool ContainsWord(const MStringT<60>& text, const char* word) { return text.SearchT(MStringT<60>(word), 0) >= 0; }
// The gain factor of a typed volume text: "silence" is 0, otherwise 10^(dB / 20).
inline double VolumeOfText(const MStringT<60>& text) {
  if (ContainsWord(text, "silence")) return 0;
  return std::exp(text.GetDouble() * 0.11512925464970228);  // ln 10 / 20
}
}  // namespace MValuePrivate

class MValueGain : public MValueDouble {
 public:
  // Range 0..1, default 0; the dB format.
  MValueGain() { m_Format = "{+0.2} dB"; }
  // Over storage with a range: the default is the storage's number, which is then clamped
  // into the range.
  MValueGain(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueDouble(storage, minimum, maximum) {
    m_Format = "{+0.2} dB";
  }
};

class MValueGainCO : public MValueGain {
 public:
  MValueGainCO() { m_Origin = 0.5; }
  MValueGainCO(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueGain(storage, minimum, maximum) {
    m_Origin = 0.5;
  }
};

// The percent texts over a numeric base (double or float).
template <class Base>
class MValuePercentsT : public Base {
 public:
  using Base::Base;

  MStringT<60> GetText_() const override { return Locale.PercentsToString(static_cast<double>(this->m_Storage.GetRaw())); }
  // The number read × 0.01, clamped; true when the number changed.
  bool SetText_(const MStringT<60>& text) override {
    using Number = std::remove_cvref_t<decltype(this->m_Storage.GetRaw())>;
    return this->WriteAndClamp(this->m_Storage.GetRaw(), static_cast<Number>(text.GetDouble() * 0.01));
  }
  MStringT<60> GetRatioText(double ratio) const override { return Locale.PercentsToString(this->RatioToValue(ratio)); }
  double ParseRatioText(const MStringT<60>& text) const override { return this->ValueToRatio(text.GetDouble() * 0.01); }
};

// Range 0..1, default 0.
class MValuePercents : public MValuePercentsT<MValueDouble> {
 public:
  using MValuePercentsT<MValueDouble>::MValuePercentsT;
};

class MValuePercentsCO : public MValuePercents {
 public:
  MValuePercentsCO() { m_Origin = 0.5; }
  MValuePercentsCO(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValuePercents(storage, minimum, maximum) {
    m_Origin = 0.5;
  }
};

class MValuePercentsF : public MValuePercentsT<MValueFloat> {
 public:
  using MValuePercentsT<MValueFloat>::MValuePercentsT;
};

// Range 0..1, default and number 1 (0 dB).
class MValueVolume : public MValueDouble {
 public:
  MValueVolume() : MValueDouble(MTypeStorage<double, double>(1.0), 0.0, 1.0) {}
  using MValueDouble::MValueDouble;

  MStringT<60> GetText_() const override { return MVOLUMETOSTRING(m_Storage.GetRaw()); }
  // dB typed, "silence" is zero gain; clamped; true when the number changed.
  bool SetText_(const MStringT<60>& text) override {
    return WriteAndClamp(m_Storage.GetRaw(), MValuePrivate::VolumeOfText(text));
  }
  MStringT<60> GetRatioText(double ratio) const override { return MVOLUMETOSTRING(RatioToValue(ratio)); }
  double ParseRatioText(const MStringT<60>& text) const override { return ValueToRatio(MValuePrivate::VolumeOfText(text)); }
};

// The number x is an amplitude whose square is the gain; texts show the gain's dB, so 0..1
// spans "silence" to 0 dB on a square-law control.
class MValueVolumeSqr : public MValueDouble {
 public:
  MValueVolumeSqr() : MValueDouble(MTypeStorage<double, double>(1.0), 0.0, 1.0) {}
  using MValueDouble::MValueDouble;

  MStringT<60> GetText_() const override {
    const double x = m_Storage.GetRaw();
    return MVOLUMETOSTRING(x * x);
  }
  bool SetText_(const MStringT<60>& text) override {
    return WriteAndClamp(m_Storage.GetRaw(), std::sqrt(MValuePrivate::VolumeOfText(text)));
  }
  MStringT<60> GetRatioText(double ratio) const override {
    const double x = RatioToValue(ratio);
    return MVOLUMETOSTRING(x * x);
  }
  double ParseRatioText(const MStringT<60>& text) const override {
    return ValueToRatio(std::sqrt(MValuePrivate::VolumeOfText(text)));
  }
};

// Subclasses supply GetRatioText and ParseRatioText; the value's own text and typed text
// go through them, so both share one form.
class MValueDouble_TextViaRatio : public MValueDouble {
 public:
  using MValueDouble::MValueDouble;

  MStringT<60> GetText_() const override { return GetRatioText(GetRatio()); }
  bool SetText_(const MStringT<60>& text) override { return SetRatio(ParseRatioText(text)); }
};

// Values 1..N are ratios x : 1, N is infinite, values below 1 stand for 1 : (2 - x).
template <int N>
class MValueRatioT : public MValueDouble_TextViaRatio {
  static_assert(N > 0, "the infinite ratio is a positive integer");

 public:
  using MValueDouble_TextViaRatio::MValueDouble_TextViaRatio;

  MStringT<60> GetRatioText(double ratio) const override {
    const double x = RatioToValue(ratio);
    if (std::fabs(x - N) < 1e-10) return MStringT<60>("Infinity");
    if (x + 1e-10 >= 1) {
      MStringFormatter formatter{MStringT<60>("{0.2} : 1")};
      formatter.arg(x);
      return formatter.GetString();
    }
    MStringFormatter formatter{MStringT<60>("1 : {0.2}")};
    formatter.arg(2 - x);
    return formatter.GetString();
  }
  // "1 : y" reads 2 - y; anything else its leading number ("4 : 1" is 4, "Infinity" the
  // top); then the ratio of that value.
  double ParseRatioText(const MStringT<60>& text) const override {
    MStringScanner scanner(MStringT<60>("1 : {0}"), text);
    double value;
    if (scanner.GetPlaceholdersReached() == 1) {
      double second = 0;
      scanner.arg(second);
      value = 2 - second;
    } else {
      value = text.GetDouble();
    }
    return ValueToRatio(value);
  }
};
