#pragma once
// Further unit values:
//
//   MValueDouble2               a plain number with two decimals ("0.50")
//   MValuePanorama              a stereo position -1 (left) .. 1 (right): "center",
//                               "25% right", "100% left"; bipolar (origin 0.5)
//   MValueWidening              a stereo width as a fraction (1 = 100 %), "Mono" at the minimum
//   MValueDegrees01             a phase as a fraction of a turn: "90° (25.0%)", typed in degrees
//   MValueStepDouble            a number held on multiples of a quantum
//   MValueSignalGeneratorShape  a position 0..15 on the row of the shape generator's named
//                               shapes, in hundredths: "Sine", "70% Sine, 30% Harmonics"
//
// Typed texts go through the framework's number reader (comma as decimal point, trailing
// text ignored, no number reads 0, then clamped). A panorama is typed as a signed
// percentage; the words of its own texts are understood too, so "50% left" reads as left
// (-0.5) and "50% right" as right, whatever the sign typed.
//
// Threads: as every value, none of their own.
#include <cmath>

#include "kernel/MLocale.h"
#include "modulation/MOscillator.h"
#include "params/MValue.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"

class MValueDouble2 : public MValueDouble {
 public:
  // 0..1 over its own 0; steps 0.00025 and 0.0025.
  MValueDouble2() { m_Format = "{0.2}"; }
  MValueDouble2(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueDouble(storage, minimum, maximum) {
    m_Format = "{0.2}";
  }
};

namespace MValuePrivate {
// The position of a typed panorama text: percent × 0.01, "left" makes it negative and
// "right" positive.
inline double PanoramaOfText(const MStringT<60>& text) {
  const double pan = text.GetDouble() * 0.01;
  if (ContainsWord(text, "left")) return -std::fabs(pan);
  if (ContainsWord(text, "right")) return std::fabs(pan);
  return pan;
}
}  // namespace MValuePrivate

class MValuePanorama : public MValueDouble {
 public:
  // -1..1, default and number 0 (centre), steps 0.0005 and 0.005, origin in the middle.
  MValuePanorama() : MValueDouble(MTypeStorage<double, double>(0.0), -1.0, 1.0) { m_Origin = 0.5; }

  MStringT<60> GetText_() const override { return MPANTOSTRING(m_Storage.GetRaw()); }
  bool SetText_(const MStringT<60>& text) override {
    return WriteAndClamp(m_Storage.GetRaw(), MValuePrivate::PanoramaOfText(text));
  }
  // The position goes through single precision first, as the controls draw it: a position
  // on a half percent may round otherwise than in the value text.
  MStringT<60> GetRatioText(double ratio) const override {
    return MPANTOSTRING(static_cast<double>(static_cast<float>(RatioToValue(ratio))));
  }
  double ParseRatioText(const MStringT<60>& text) const override { return ValueToRatio(MValuePrivate::PanoramaOfText(text)); }
};

class MValueWidening : public MValueMinOffT<MValuePercents> {
 public:
  // -1..2 over its own 0.
  MValueWidening() : MValueWidening(MTypeStorage<double, double>(0.0), -1.0, 2.0) {}
  // The origin is the ratio of the value 0 (the range must not be empty).
  MValueWidening(const MTypeStorage<double, double>& storage, double minimum, double maximum)
      : MValueMinOffT<MValuePercents>(storage, minimum, maximum) {
    m_EndText = "Mono";
    m_Origin = minimum / (minimum - maximum);
  }
};

class MValueDegrees01 : public MValueDouble {
 public:
  using MValueDouble::MValueDouble;

  MStringT<60> GetText_() const override { return MPHASETOSTRING(m_Storage.GetRaw()); }
  // Degrees typed; clamped; true when the number changed.
  bool SetText_(const MStringT<60>& text) override {
    return WriteAndClamp(m_Storage.GetRaw(), text.GetDouble() * 0.002777777777777778);
  }
  MStringT<60> GetRatioText(double ratio) const override { return MPHASETOSTRING(RatioToValue(ratio)); }
  double ParseRatioText(const MStringT<60>& text) const override { return ValueToRatio(text.GetDouble() * 0.002777777777777778); }
};

class MValueStepDouble : public MValueDouble {
 public:
  using MValueDouble::MValueDouble;

  // The nearest multiple of the quantum (halves up), changed flag set, then the range.
  void EnsureRange() override {
    const double v = std::floor(m_Storage.GetRaw() * m_QuantumReciprocal + 0.5) * m_Quantum;
    m_Storage.Set(v);
    MValueDouble::EnsureRange();
  }

  // The numeric attributes (the number snapped with the quantum in force until then),
  // then "step" as the quantum. A new quantum snaps nothing yet: the next EnsureRange
  // applies it. A step of 0 leaves every later number at the minimum.
  void LoadDefinition(MXmlItem& item) override {
    MValueDouble::LoadDefinition(item);
    if (item.HasAttribute("step")) {
      m_Quantum = item.GetAttribute().GetDouble();
      m_QuantumReciprocal = 1 / m_Quantum;
    }
  }

  double m_Quantum = 0.01;
  // 1 / m_Quantum.
  double m_QuantumReciprocal = 100;
};

class MValueSignalGeneratorShape : public MValueStepDouble {
 public:
  // 0..15 over storage (default its number, clamped); hundredths; steps 0.01 and 0.1.
  explicit MValueSignalGeneratorShape(const MTypeStorage<double, double>& storage) : MValueStepDouble(storage, 0.0, 15.0) {
    m_Quantum = 0.01;
    m_QuantumReciprocal = 100;
    m_Step = 0.01;
    m_MaximumStep = 0.1;
  }
  // Over its own number 5 ("Sine").
  MValueSignalGeneratorShape() : MValueSignalGeneratorShape(MTypeStorage<double, double>(5.0)) {}

  MStringT<60> GetText_() const override { return MOscillator::GetText(m_Storage.GetRaw()); }
  // Straight from the ratio, not held to hundredths.
  MStringT<60> GetRatioText(double ratio) const override { return MOscillator::GetText(ratio * 15); }
};
