/*
 * Computes the integrator coefficients and output weights of a state-variable filter from its
 * response kind and settings, without touching any channel state.
 */
#include "dsp/MFilterSVF.h"

#include <cmath>

void MFilterSVF::Initialize(MFilterSVFType::Enum type, double gain, double frequency, double sampleRate, double q) {
  // The frequency must stay below half the sample rate, where the tangent runs to infinity and
  // then turns negative.
  const double g = std::tan(M_PI * frequency / sampleRate);
  const double k = 1.0 / q;
  a1 = 1.0 / (1.0 + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
  switch (type) {
    case MFilterSVFType::Peak:
      m0 = 1.0;
      // The band output peaks at 1/k, so the centre gain becomes 10^(gain/20).
      m1 = k * (std::exp(gain * 0.1151292546497023) - 1.0);  // k (10^(gain/20) - 1)
      m2 = 0.0;
      break;
    case MFilterSVFType::LowPass:
      m0 = 0.0;
      m1 = 0.0;
      m2 = 1.0;
      break;
    case MFilterSVFType::HighPass:
      m0 = 1.0;
      m1 = -k;
      m2 = -1.0;
      break;
    case MFilterSVFType::BandPass:
      m0 = 0.0;
      m1 = 1.0;
      m2 = 0.0;
      break;
    case MFilterSVFType::Notch:
      m0 = 1.0;
      m1 = -k;
      m2 = 0.0;
      break;
    default:
      a1 = a2 = a3 = 0.0;
      m0 = 1.0;
      m1 = m2 = 0.0;
      break;
  }
}
