#pragma once
// The static equaliser. What is here so far: the band Q value (its bands use the filter
// types of dsp/MFilter.h) over which its Q parameter (MParameterDoubleT<...::MValueQ, double>) is built.
//
// Q on the control: ratio r maps to Q = 20 - 19.95 × r^(1/4), so the control is fine at
// narrow bands; Q texts have two decimals. A type whose Q is a percentage shows and reads
// the ratio as a percentage instead (no type of the static form does).
#include <cmath>

#include "dsp/MFilter.h"
#include "kernel/MLocale.h"
#include "kernel/MStringFormatter.h"
#include "params/MValue.h"

class MEqualizerProcessorFilter {
 public:
  // One band point of the equaliser: what its Q value reads.
  struct Filter {
    int m_Type = MFilterType::Peak;
  };
};

template <char A, char B, class Band, class FilterTypes>
class MEqualizerBase {
 public:
  // The Q text of a ratio: 20 - 19.95 × r^(1/4) with two decimals.
  static MStringT<60> RatioToQText(double r) {
    MStringFormatter formatter{MStringT<60>("{0;.2}")};
    formatter.arg(20 - 19.95 * std::sqrt(std::sqrt(r)));
    return formatter.GetString();
  }

  class MValueQ : public MValueDouble {
   public:
    // band is borrowed and may be null (then type 0).
    explicit MValueQ(Band* band = nullptr) : m_Band(band) {}

    MStringT<60> GetRatioText(double r) const override {
      if (FilterTypes::IsQPercentual(Type())) return Locale.PercentsToString(r);
      return RatioToQText(r);
    }
    // Percentage types: the number × 0.01 held to 0..1. Others: the ratio of the typed Q,
    // ((Q - 20) / 19.95)^4 held to at most 1.
    double ParseRatioText(const MStringT<60>& text) const override {
      const double number = text.GetDouble();
      double r;
      if (FilterTypes::IsQPercentual(Type())) {
        r = number * 0.01;
        if (r < 0) r = 0;
      } else {
        const double x = number * 0.050125313283208024 - 1.0025062656641606;
        r = x * x * x * x;
      }
      if (!(r <= 1)) r = 1;
      return r;
    }

    Band* m_Band;

   private:
    int Type() const { return m_Band ? m_Band->m_Type : 0; }
  };
};
