#pragma once
// Frequency parameter classes over a double parameter P (MParameterDouble.h):
//
//   MParameterFrequency_StoreLogT<P>     a hertz parameter on a logarithmic knob whose
//                                        stored form is log10 of hertz (1000 Hz stores 3)
//   MParameterFrequency_GetSetT<P>       a hertz parameter on a logarithmic knob, stored in
//                                        hertz
//   MParameterFrequency_GetSetLogT<P>    a parameter over a log-frequency value
//                                        (MValueFrequencyLog and its "Off" decorators)
//
// All start on 20 Hz to 20 kHz; the owner then sets range, default and edited value
// (ending a range change with OnRangeChanged) and registers with SetD. A stored logarithm
// that lands within 0.0001 Hz of an end reads back as exactly that end, so 1.30103 on the
// usual range loads exactly 20 Hz.
//
// Threads: as every double parameter.
#include <cmath>

#include "params/MParameterDouble.h"
#include "params/MValueFrequency.h"
#include "params/MValueScale.h"

template <class P>
class MParameterFrequency_StoreLogT : public P {
 public:
  // 20 Hz to 20 kHz over a number 0 (default 0, number at 20 Hz until the owner sets them);
  // the decorator's end text "Off".
  MParameterFrequency_StoreLogT() : P(MTypeStorage<double, double>(0.0), 20.0, 20000.0) {}

  double TransformToStore(double hz) override { return std::log10(hz); }
  // 10^stored, snapped to an end within 0.0001 Hz (or beyond it).
  double TransformFromStore(double stored) override {
    const double f = std::exp(stored * 2.302585092994046);
    const double minimum = this->m_Value.m_Minimum;
    const double maximum = this->m_Value.m_Maximum;
    if (f < minimum + 0.0001) return minimum;
    if (f > maximum - 0.0001) return maximum;
    return f;
  }
};

template <class P>
class MParameterFrequency_GetSetT : public P {
 public:
  // 20 Hz to 20 kHz over a number 0; stored in hertz.
  MParameterFrequency_GetSetT() : P(MTypeStorage<double, double>(0.0), 20.0, 20000.0) {}
};

template <class P>
class MParameterFrequency_GetSetLogT : public P {
 public:
  // Over the plain log value: 20 Hz to 20 kHz, default and number 440 Hz. Over an "Off"
  // decorator: the same range over a number 0 (default 0, number at 20 Hz); the holder
  // sets default and number to the "Off" end before SetD.
  MParameterFrequency_GetSetLogT() : P(MakeArguments()) {}

 private:
  using Value = decltype(std::declval<P&>().m_Value);
  static MTypeStorage<double, double> MakeArguments() {
    if constexpr (std::is_same_v<Value, MValueFrequencyLog>) return MTypeStorage<double, double>(MValueFrequencyLog::kLog440);
    else return MTypeStorage<double, double>(0.0);
  }
};
