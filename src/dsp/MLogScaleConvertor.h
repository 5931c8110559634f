#pragma once
// Logarithmic display axes for spectra. MLogScaleFrequencyConvertor<float> lists count
// frequencies spaced evenly on a log10 axis; MLogScaleConvertor<float> maps the linear bins
// of an FFT onto those points: interpolating (in logarithms) where the display is finer
// than the bins, and collecting several bins per point (mean or maximum) where it is
// coarser.
//
// Threads: [set-up] for the Initialize calls (they allocate); ConvertMagnitudes then
// neither allocates nor locks. One user at a time.
#include <vector>

#include "kernel/MArray.h"

template <typename T>
class MLogScaleFrequencyConvertor;

template <>
class MLogScaleFrequencyConvertor<float> {
 public:
  // f(i) = 10^(L + i (H - L) / (count - 1)), L and H the logarithms of lowest and highest.
  // Nothing happens when all three are unchanged (frequencies within 1e-10). A count below
  // 1 leaves an empty list; a count of 1 holds the lowest frequency.
  void Initialize(int count, double lowest, double highest);

  int GetCount() const { return m_Count; }
  const float* GetFrequencies() const { return m_Frequencies.data(); }
  float GetFrequency(int index) const { return m_Frequencies[static_cast<size_t>(index)]; }
  double GetPointsPerDecade() const { return m_PointsPerDecade; }

 private:
  double m_Lowest = 0;
  double m_Highest = 0;
  double m_LogLowest = 0;
  double m_LogHighest = 0;
  double m_PointsPerDecade = 0;
  int m_Count = -1;
  std::vector<float> m_Frequencies;
};

template <typename T>
class MLogScaleConvertor;

template <>
class MLogScaleConvertor<float> {
 public:
  // [set-up] Frequencies as above; bin position of point i = min(f(i), rate/2 - 1) * M / rate
  // with M = 2 (fftSize / 2). Recomputes only when the size, the rate (within 1e-10) or the
  // frequency list changed. fftSize >= 2 and sampleRate >= 1 are expected; others leave the
  // convertor writing zeros.
  void Initialize(int fftSize, int count, double sampleRate, double lowest, double highest);
  // [any-thread, lock-free] magnitudes: at least fftSize/2 + 1 bin values; values receive
  // count display values. maximum collects coarse points by their largest bin instead of
  // the mean; logarithmic says the magnitudes are already natural logarithms (otherwise
  // the interpolation runs on ln(m + 1e-15) and the result is exponentiated back). Points
  // beyond the last collected one read 0.
  template <typename In, typename Out>
  void ConvertMagnitudes(const In* magnitudes, Out* values, char maximum, char logarithmic);

  const MLogScaleFrequencyConvertor<float>& GetFrequencies() const { return m_Frequencies; }
  const float* GetBinPositions() const { return m_Positions.data(); }
  int GetCount() const { return m_Frequencies.GetCount(); }
  int GetSplitIndex() const { return m_Split; }
  int GetBinLimit() const { return m_BinLimit; }

 private:
  MLogScaleFrequencyConvertor<float> m_Frequencies;
  int m_FFTSize = 0;
  double m_SampleRate = 0;
  bool m_FrequenciesChanged = true;
  std::vector<float> m_Positions;
  std::vector<float> m_Auxiliary;
  int m_Split = 0;
  int m_BinLimit = 0;
  std::vector<float> m_Scratch;
};

// Several convertors with one owner (the analyser's stage scales).
using MLogScaleConvertorArray = MArray<MLogScaleConvertor<float>, 5>;
