#pragma once
// MCrossoverFIRFFT<float>: a linear-phase crossover, one MFIRFFT<float> per band, all bands
// sharing one delay so that they add back up to the delayed input. Designed either directly
// from windowed-sinc low passes, or from the magnitude responses of a recursive crossover.
//
// Threads: designs are set-up; per block each band's filter runs with one StateFFT per
// channel (MFIRFFT<float>::ProcessSamplesFFT), never during a redesign. After Reserve, a
// design of at most the reserved band count and the kernel length of the design before it
// allocates nothing, so a block may redesign (new points or band count) in place.
#include "dsp/MCrossoverGeneralized.h"
#include "dsp/MFIR.h"

#include <vector>

template <typename T>
class MCrossoverFIRFFT;

template <>
class MCrossoverFIRFFT<float> {
 public:
  MCrossoverFIRFFT() = default;
  MCrossoverFIRFFT(const MCrossoverFIRFFT&) = delete;
  MCrossoverFIRFFT& operator=(const MCrossoverFIRFFT&) = delete;

  // [set-up] bandCount filters split at frequencies[0 .. bandCount-2] (ascending, Hz), each
  // kernel `taps` long and centred at taps / 2. With `adaptive` each crossover's low pass is
  // shortened to a transition width equal to its frequency. Below two bands only the filter
  // list is sized. Throws MException "Out of memory." when a transform cannot be planned.
  void Initialize(int bandCount, const double* frequencies, double sampleRate, int taps, char adaptive);
  // [set-up] Linear-phase bands with the magnitudes of the recursive crossover's bands
  // (without its all-passes): kernels of `taps` rounded up to a power of two (B), F = 2 B,
  // centred at B / 2. Below two bands only the filter list is sized.
  template <class Crossover>
  void InitializeByCrossover(int bandCount, Crossover& crossover, int taps);

  // [set-up] Every design makes filters for at least bandCount bands, each with room for
  // the design's kernel length, so a later design of up to that many bands at that length
  // allocates nothing.
  void Reserve(int bandCount) { m_ReservedBands = bandCount < 0 ? 0 : bandCount; }

  int GetBandCount() const { return m_BandCount; }
  // Filters made: the band count, or more while reserved (see Reserve).
  int GetFilterCount() const { return m_Filters.GetCount(); }
  // The band's filter (owned by the crossover), band below GetFilterCount().
  MFIRFFT<float>& GetFilter(int band) { return *m_Filters[band]; }

 private:
  // Filters for max(bandCount, reserved), each reserved for `taps` taps.
  void SetBandCount(int bandCount, int taps);

  int m_BandCount = 0;
  int m_ReservedBands = 0;
  std::vector<float> m_Kernel;      // InitializeByCrossover's impulse, never shrunk
  MList<MFIRFFT<float>> m_Filters;  // owned, one per band
  MFFT<float> m_FFT;                // the impulse transforms of InitializeByCrossover
};

template <>
void MCrossoverFIRFFT<float>::InitializeByCrossover<MCrossoverGeneralized>(int bandCount,
                                                                            MCrossoverGeneralized& crossover,
                                                                            int taps);
