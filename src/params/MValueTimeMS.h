#pragma once
// MValueTimeMS: durations (attack, release, delay and grain times). The number is seconds;
// every text it shows or reads is milliseconds: "0 ms", "0.050 ms", "5.0 ms", "250 ms",
// "1500 ms". Typed text is a number of milliseconds (a comma is a decimal point, a unit
// after the number is ignored, so "0.5 s" is half a millisecond); stored settings keep
// seconds. With the decorators of MValueScale.h it makes the time types modules use:
// plain, fourth-power or square curve, and fourth-power with "Off" or "Auto" at the minimum.
//
// Threads: as every value, none of its own.
#include "kernel/MLocale.h"
#include "params/MValue.h"

class MValueTimeMS : public MValueDouble {
 public:
  using MValueDouble::MValueDouble;

  MStringT<60> GetText_() const override { return Locale.TimeToStringMS(m_Storage.GetRaw()); }
  // Milliseconds typed; clamped; true when the number changed.
  bool SetText_(const MStringT<60>& text) override { return WriteAndClamp(m_Storage.GetRaw(), text.GetDouble() * 0.001); }
  // A tapped interval in seconds, taken as it is, then clamped. Always true.
  bool SetTime(double seconds) override {
    m_Storage.Set(seconds);
    EnsureRange();
    return true;
  }
  MStringT<60> GetRatioText(double ratio) const override { return Locale.TimeToStringMS(RatioToValue(ratio)); }
  double ParseRatioText(const MStringT<60>& text) const override { return ValueToRatio(text.GetDouble() * 0.001); }
  // Adds the time page (gui/values/MValueTextEditors.h): tempo-synced lengths and tap tempo.
  void CustomizeTextEditor(MEditTextDialog& dialog) override;
};
