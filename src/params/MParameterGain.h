#pragma once
// Parameters that turn a level into a gain applied to audio:
//
//   MParameterGainT<V>       a level in dB (MValueGain, MValueGainCO, decorated gains)
//   MParameterVolumeT<V>     a linear gain factor (MValueVolume)
//   MParameterVolumeSqrT<V>  an amplitude whose square is the gain (MValueVolumeSqr)
//   MParameterRMS_4          a detector time on a fourth-power curve whose minimum reads "Peak"
//
// SetGain scales the level by a linear factor (edited and processing value together).
// ProcessGainParameter is the gain stage's per-block call: the gain at the first sample and
// the per-sample step that ramps linearly, in the gain factor, from the last consumed gain
// to the current one over exactly count samples.
//
// Threads: ProcessGainParameter runs on the audio thread and moves the previous value;
// SetGain writes edited and processing value on the calling thread. All three numbers are
// relaxed atomics (MParameterDouble.h), so neither side takes a lock.
#include <cmath>

#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"

namespace MValuePrivate {
// The common tail of the gain parameters' SetGain: v clamped, processing := v, the changed
// flag, edited := v when different.
template <class P>
void SetGainValue(P& parameter, double v) {
  auto& value = parameter.m_Value;
  if (v > value.m_Maximum) v = value.m_Maximum;
  if (!(v >= value.m_Minimum)) v = value.m_Minimum;
  parameter.SetProcessing(v);
  value.m_Storage.SetChanged(true);
  if (value.m_Storage.GetRaw() != v) value.m_Storage.SetQuietly(v);
}
// [audio-thread, lock-free] The shared ramp rule over the linear gain G of a stored number.
// A count of 0 or less has no samples to spread a change over: the step is 0 then (the
// previous value still moves on, so the next block starts from the new gain).
template <class P, class Gain>
bool ProcessGain(P& parameter, int count, double& start, double& step, double factor, Gain gain) {
  const double p = parameter.GetProcessing();
  const double q = parameter.GetPrevious();
  if (std::fabs(p - q) >= 1e-10) {
    start = gain(q) * factor;
    const double end = gain(p) * factor;
    step = count > 0 ? (end - start) / count : 0.0;
    parameter.SetPrevious(p);
    return true;
  }
  start = gain(p) * factor;
  step = 0;
  return false;
}
}  // namespace MValuePrivate

template <class V>
class MParameterGainT : public MParameterDoubleT<V, double> {
 public:
  // A level over its own number 0: -24..24 dB, default 0 dB (decorated types: 0..1, set by
  // the owning module).
  MParameterGainT() : MParameterDoubleT<V, double>(MTypeStorage<double, double>(0.0), DefaultMinimum(), DefaultMaximum()) {}

  // level += 20 log10(factor), clamped; processing and edited value together. Always true
  // (a factor of 0 gives the minimum).
  bool SetGain(double factor) override {
    MValuePrivate::SetGainValue(*this, this->GetEdited() + std::log(factor) * 8.685889638065037);
    return true;
  }
  bool ProcessGainParameter(int count, double& start, double& step, double factor) override {
    return MValuePrivate::ProcessGain(*this, count, start, step, factor,
                                      [](double db) { return std::exp(db * 0.11512925464970228); });
  }

 private:
  static constexpr bool kPlainGain = std::is_same_v<V, MValueGain> || std::is_same_v<V, MValueGainCO>;
  static double DefaultMinimum() { return kPlainGain ? -24.0 : 0.0; }
  static double DefaultMaximum() { return kPlainGain ? 24.0 : 1.0; }
};

template <class V>
class MParameterVolumeT : public MParameterDoubleT<V, double> {
 public:
  bool SetGain(double factor) override {
    MValuePrivate::SetGainValue(*this, factor * this->GetEdited());
    return true;
  }
  bool ProcessGainParameter(int count, double& start, double& step, double factor) override {
    return MValuePrivate::ProcessGain(*this, count, start, step, factor, [](double x) { return x; });
  }
};

template <class V>
class MParameterVolumeSqrT : public MParameterDoubleT<V, double> {
 public:
  bool SetGain(double factor) override {
    MValuePrivate::SetGainValue(*this, std::sqrt(factor) * std::fabs(this->GetEdited()));
    return true;
  }
  bool ProcessGainParameter(int count, double& start, double& step, double factor) override {
    return MValuePrivate::ProcessGain(*this, count, start, step, factor, [](double x) { return x * x; });
  }
};

// 0..1 s on a fourth-power curve, default 0; the minimum (pure peak detection) reads "Peak".
class MParameterRMS_4 : public MParameterDoubleT<MValueMinOffT<MValueScalePowerT<MValueTimeMS, 4> >, double> {
 public:
  MParameterRMS_4() : MParameterDoubleT(MTypeStorage<double, double>(0.0), 0.0, 1.0) { m_Value.m_EndText = "Peak"; }
};

using MParameterGain = MParameterGainT<MValueGain>;
using MParameterGainCO = MParameterGainT<MValueGainCO>;
using MParameterVolume = MParameterVolumeT<MValueVolume>;
using MParameterVolumeSqr = MParameterVolumeSqrT<MValueVolumeSqr>;
