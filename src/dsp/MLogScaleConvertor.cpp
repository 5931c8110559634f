/*
 * Builds a log-spaced frequency axis and resamples linear FFT bins onto it. Set-up turns the
 * frequencies into fractional bin positions, finds the split (the first point more than one bin
 * past its predecessor) and sizes the scratch buffer. Conversion interpolates the points before
 * the split in the log domain and collects whole input bins from there on. It relies on the
 * positions, split and bin limit left by the latest set-up.
 */
#include "dsp/MLogScaleConvertor.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/accelerate/vDSP.h"
#include "platform/accelerate/vForce.h"

void MLogScaleFrequencyConvertor<float>::Initialize(int count, double lowest, double highest) {
  if (std::fabs(lowest - m_Lowest) < 1e-10 && std::fabs(highest - m_Highest) < 1e-10 && count == m_Count) return;
  m_Lowest = lowest;
  m_Highest = highest;
  m_LogLowest = std::log10(lowest);
  m_LogHighest = std::log10(highest);
  m_Count = std::max(count, 0);
  m_PointsPerDecade = m_Count / (m_LogHighest - m_LogLowest);
  m_Frequencies.assign(static_cast<size_t>(m_Count), 0.0f);
  // Dividing by count - 1 puts the last point on the highest frequency: 10 to 10000 Hz with 4
  // points steps by one decade and gives 10, 100, 1000, 10000.
  const double step = m_Count > 1 ? (m_LogHighest - m_LogLowest) / (m_Count - 1) : 0.0;
  for (int i = 0; i < m_Count; ++i)
    m_Frequencies[static_cast<size_t>(i)] = static_cast<float>(std::exp((m_LogLowest + i * step) * M_LN10));
}

void MLogScaleConvertor<float>::Initialize(int fftSize, int count, double sampleRate, double lowest, double highest) {
  const int oldCount = m_Frequencies.GetCount();
  const float* oldData = m_Frequencies.GetFrequencies();
  // The end values are copied out before the rebuild overwrites the storage behind oldData.
  // Together with the count, the two ends fix a log-spaced list, so comparing them stands in for
  // comparing every entry.
  const float oldFirst = oldCount > 0 ? oldData[0] : 0.0f;
  const float oldLast = oldCount > 0 ? oldData[oldCount - 1] : 0.0f;
  m_Frequencies.Initialize(count, lowest, highest);
  const int n = m_Frequencies.GetCount();
  const bool listChanged = n != oldCount || (n > 0 && (m_Frequencies.GetFrequency(0) != oldFirst ||
                                                       m_Frequencies.GetFrequency(n - 1) != oldLast));
  if (!listChanged && !m_FrequenciesChanged && fftSize == m_FFTSize && std::fabs(sampleRate - m_SampleRate) < 1e-10)
    return;
  m_FrequenciesChanged = false;
  m_FFTSize = fftSize;
  m_SampleRate = sampleRate;
  m_Positions.assign(static_cast<size_t>(n), 0.0f);
  const int half = std::max(fftSize / 2, 0);
  const double bins = 2.0 * half;
  const bool usable = half >= 1 && sampleRate >= 1;
  for (int i = 0; i < n && usable; ++i) {
    // The cap of 1 Hz below half the rate keeps positions under fftSize / 2. At 48000 Hz and size
    // 4096, 1000 Hz lands on 85.33 and 23999 Hz or more on 2047.91.
    const double f = std::min(static_cast<double>(m_Frequencies.GetFrequency(i)), sampleRate / 2 - 1);
    // Below 0 Hz (a lowest frequency of 0 or less) reads bin 0.
    m_Positions[static_cast<size_t>(i)] = static_cast<float>(std::max(f, 0.0) * bins / sampleRate);
  }
  m_Auxiliary.assign(static_cast<size_t>(half), 0.0f);
  m_Split = n;
  for (int i = 1; i < n; ++i) {
    if (m_Positions[static_cast<size_t>(i)] - m_Positions[static_cast<size_t>(i - 1)] > 1) {
      m_Split = i;
      break;
    }
  }
  if (!usable || n == 0) {
    m_Split = 0;
    m_BinLimit = 0;
  } else {
    // An interpolated point in bin k also reads k + 1, so the limit lies two past the whole part
    // of this position.
    const float at = m_Positions[static_cast<size_t>(m_Split < n ? m_Split : n - 1)];
    // Never beyond the N/2 + 1 bins the caller provides.
    m_BinLimit = std::min(static_cast<int>(at) + 2, half + 1);
  }
  m_Scratch.assign(static_cast<size_t>(std::max(m_BinLimit, 0)), 0.0f);
}

template <typename In, typename Out>
void MLogScaleConvertor<float>::ConvertMagnitudes(const In* in, Out* out, char maximum, char logarithmic) {
  const int n = m_Frequencies.GetCount();
  const int limit = m_BinLimit;
  if (limit <= 0) {
    for (int i = 0; i < n; ++i) out[i] = Out(0);
    return;
  }
  float* scratch = m_Scratch.data();
  for (int b = 0; b < limit; ++b) scratch[b] = static_cast<float>(in[b]);
  if (!logarithmic) {
    for (int b = 0; b < limit; ++b) scratch[b] += 1e-15f;
    vvlogf(scratch, scratch, &limit);
  }
  const float* position = m_Positions.data();
  int i = 0;
  for (; i < m_Split; ++i) {
    const int k = static_cast<int>(position[i]);
    const float t = position[i] - static_cast<float>(k);
    const float g = scratch[k];
    const float h = k + 1 < limit ? scratch[k + 1] : g;
    float value = g + t * (h - g);
    // The cubic reads k - 1 and k + 2, so both must lie below the limit. With logs 0, 2, 1, 0 and
    // t = 0.5 it gives 1.6875 where the line gives 1.5.
    if (k > 0 && k < limit - 2) {
      const float m = scratch[k - 1];
      const float o = scratch[k + 2];
      // Near a peak the straight line would cut its top off: follow the cubic through the
      // four neighbours instead.
      if ((g > m && g > h) || (g < h && h > o))
        value = g + t * (0.5f * (h - m) + t * ((m - 2.5f * g + 2.0f * h - 0.5f * o) + t * 0.5f * (3.0f * (g - h) + o - m)));
    }
    out[i] = static_cast<Out>(logarithmic ? value : std::exp(value));
  }
  for (; i < n; ++i) {
    // Positions 10.2 and 13.7 collect bins 10, 11 and 12, taken from the input and not from the
    // scratch logarithms. Points held at the cap repeat a position, which ends the loop and leaves
    // the rest to be zeroed.
    const int a = static_cast<int>(position[i - 1]);
    const int b = static_cast<int>(position[i]);
    if (b <= a) break;
    float collected;
    if constexpr (std::is_same_v<In, float>) {
      // The sparse part: each display point collects the bins from a to b - 1.
      if (maximum) {
        vDSP_maxv(in + a, 1, &collected, static_cast<vDSP_Length>(b - a));
      } else {
        vDSP_sve(in + a, 1, &collected, static_cast<vDSP_Length>(b - a));
        collected /= static_cast<float>(b - a);
      }
    } else if (maximum) {
      collected = static_cast<float>(in[a]);
      for (int j = a + 1; j < b; ++j) collected = std::max(collected, static_cast<float>(in[j]));
    } else {
      float sum = 0;
      for (int j = a; j < b; ++j) sum += static_cast<float>(in[j]);
      collected = sum / static_cast<float>(b - a);
    }
    out[i] = static_cast<Out>(collected);
  }
  for (; i < n; ++i) out[i] = Out(0);
}

template void MLogScaleConvertor<float>::ConvertMagnitudes<float, float>(const float*, float*, char, char);
