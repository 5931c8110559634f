#pragma once
// Small number value types that differ from their base only in their texts:
//
//   MValuePercentsRough     a percentage without decimals, "13%"
//   MValuePercentsWithSign  a bipolar percentage with its sign, "+12.5%", "-0.50%"
//   MValueIntSigned         an integer with its sign, "+3" (pitch shifts)
//   MValueDouble4           four decimals, "0.7071"
//   MValueDouble4Signed     four decimals with a sign, "+0.2500"
//   MValueTempo             a tempo in bpm that can be tapped ("{0} bpm")
//   MValueIntPlus1          a zero-based integer shown one-based (a stored 0 reads "1")
//
// Range, storage, steps, default, ratio mapping and (except MValueIntPlus1) parsing are the
// base's; owners set the real range and default after construction.
#include "params/MValue.h"
#include "params/MValueGain.h"

class MValuePercentsRough : public MValuePercents {
 public:
  MValuePercentsRough() { m_Format = "{0}%"; }
  MValuePercentsRough(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValuePercents(storage, minimum, maximum) {
    m_Format = "{0}%";
  }
  // The nearest whole percent (halves to even: 12.5 % reads "12%").
  MStringT<60> GetText_() const override { return Rough(m_Storage.GetRaw()); }
  MStringT<60> GetRatioText(double ratio) const override { return Rough(RatioToValue(ratio)); }

 private:
  MStringT<60> Rough(double value) const {
    return FormatNumber(MValuePrivate::SaturatingTruncate<long long>(std::nearbyint(value * 100)));
  }
};

class MValuePercentsWithSign : public MValuePercents {
 public:
  using MValuePercents::MValuePercents;
  MStringT<60> GetText_() const override { return Locale.PercentsToStringPlus(m_Storage.GetRaw()); }
  MStringT<60> GetRatioText(double ratio) const override { return Locale.PercentsToStringPlus(RatioToValue(ratio)); }
};

class MValueIntSigned : public MValueNumber<int, int, 1, 0> {
 public:
  MValueIntSigned() { m_Format = "{+0}"; }
  MValueIntSigned(const MTypeStorage<int, int>& storage, int minimum, int maximum)
      : MValueNumber<int, int, 1, 0>(storage, minimum, maximum) {
    m_Format = "{+0}";
  }
};

class MValueDouble4 : public MValueDouble {
 public:
  MValueDouble4() { m_Format = "{0.4}"; }
  MValueDouble4(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueDouble(storage, minimum, maximum) {
    m_Format = "{0.4}";
  }
};

class MValueDouble4Signed : public MValueDouble {
 public:
  MValueDouble4Signed() { m_Format = "{+0.4}"; }
  MValueDouble4Signed(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueDouble(storage, minimum, maximum) {
    m_Format = "{+0.4}";
  }
};

class MValueTempo : public MValueDouble {
 public:
  MValueTempo() { m_Format = "{0} bpm"; }
  MValueTempo(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueDouble(storage, minimum, maximum) {
    m_Format = "{0} bpm";
  }
  // A tap interval in seconds: 60 / max(seconds, 1) bpm, clamped into the range. A tap
  // therefore never gives more than 60 bpm. Always true.
  bool SetTime(double seconds) override {
    const double t = seconds > 1 ? seconds : 1.0;
    m_Storage.Set(60 / t);
    EnsureRange();
    return true;
  }
};

// Texts add one to the stored number; read texts subtract one. Parsing is the plain
// integer read (optional '-', digits up to the first other character; none gives 0), so
// an empty or wordy text stores -1 before the range is enforced.
class MValueIntPlus1 : public MValueNumber<int, int, 1, 0> {
 public:
  using MValueNumber<int, int, 1, 0>::MValueNumber;

  MStringT<60> GetText_() const override { return PlusOneText(static_cast<long long>(m_Storage.GetRaw()) + 1, true); }
  bool SetText_(const MStringT<60>& text) override {
    const int before = m_Storage.GetRaw();
    return WriteAndClamp(before, static_cast<int>(static_cast<unsigned>(ReadNumber(text)) - 1u));
  }
  // The nearest number (halves to even) plus one.
  MStringT<60> GetRatioText(double ratio) const override {
    const double number = std::nearbyint(static_cast<double>(m_Minimum) + Span() * ratio);
    return PlusOneText(MValuePrivate::SaturatingTruncate<long long>(number + 1), true);
  }
  double ParseRatioText(const MStringT<60>& text) const override {
    return ValueToRatio(static_cast<double>(ReadNumber(text)) - 1);
  }
  MContent GetAvailableValueContent(int index) const override {
    return MContent(PlusOneText(static_cast<long long>(m_Minimum) + index + 1, false), MContent::kValueOptions);
  }
  bool SetAvailableValue(int index) override {
    const int before = m_Storage.GetRaw();
    const long long number = static_cast<long long>(m_Minimum) + index;
    m_Storage.SetChanged(true);
    return WriteAndClamp(before, MValuePrivate::SaturatingTruncate<int>(static_cast<double>(number)));
  }

 private:
  static int ReadNumber(const MStringT<60>& text) { return MValuePrivate::ReadInteger<int>(text); }
  MStringT<60> PlusOneText(long long number, bool useFormat) const {
    if (useFormat && !m_Format.IsEmpty()) return FormatNumber(number);
    MStringT<60> text;
    text.InitializeInt(number, 10, 0, MChar(' '));
    return text;
  }
};
