#include "dsp/MCrossoverFIRFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

void MCrossoverFIRFFT<float>::SetBandCount(int bandCount, int taps) {
  if (bandCount < 0) bandCount = 0;
  // Filters beyond the band count stay while reserved: a block that brings their bands
  // back redesigns them in place.
  const int made = std::max(bandCount, m_ReservedBands);
  m_Filters.DeleteAllFrom(made);
  while (m_Filters.GetCount() < made) m_Filters.Add(new MFIRFFT<float>());
  if (bandCount >= 2)
    for (int b = 0; b < made; ++b) m_Filters[b]->Reserve(taps);
  m_BandCount = bandCount;
}

void MCrossoverFIRFFT<float>::Initialize(int bandCount, const double* frequencies, double sampleRate, int taps,
                                         char adaptive) {
  SetBandCount(bandCount, taps);
  if (bandCount <= 1) return;
  const int top = bandCount - 1;
  for (int k = 0; k < top; ++k) {
    m_Filters[k]->InitializeLowPass(frequencies[k], sampleRate, taps / 2, adaptive ? frequencies[k] : -1.0, 1);
  }
  m_Filters[top]->CopyTaps(*m_Filters[top - 1]);
  m_Filters[top]->Invert();
  // Middle band k: the low pass of crossover k convolved with the high pass of crossover
  // k - 1, whose short kernel is still in place because it is extended later.
  for (int k = top - 1; k >= 1; --k) {
    MFIRFFT<float>& filter = *m_Filters[k];
    filter.SetTapCount(taps);
    filter.InitializeFFT();
    m_Filters[k - 1]->MultiplyFFTWithInverse(filter);
  }
  // The outer bands move their centre from about taps / 4 to taps / 2, beside the middle ones.
  for (int k : {0, top}) {
    MFIRFFT<float>& filter = *m_Filters[k];
    filter.SetTapCount(taps);
    const int quarter = taps / 4;
    float* h = filter.GetTaps();
    std::memmove(h + quarter, h, sizeof(float) * (taps / 2));
    std::memset(h, 0, sizeof(float) * quarter);
    filter.InitializeFFT();
  }
}

template <>
void MCrossoverFIRFFT<float>::InitializeByCrossover<MCrossoverGeneralized>(int bandCount,
                                                                            MCrossoverGeneralized& crossover,
                                                                            int taps) {
  int size = taps;
  if (size >= 3) {
    int p = 1;
    while (p < size) p <<= 1;
    size = p;
  }
  if (size < 2) size = 2;
  SetBandCount(bandCount, size);
  if (bandCount < 2) return;
  m_FFT.SetSize(size);
  if (static_cast<int>(m_Kernel.size()) < size) m_Kernel.resize(static_cast<size_t>(size));
  float* const kernel = m_Kernel.data();
  for (int b = 0; b < bandCount; ++b) {
    MCrossoverGeneralized::State state;
    std::fill(kernel, kernel + size, 0.0f);
    kernel[0] = 1.0f;
    crossover.ProcessNoAP(state, b, kernel, kernel, size);
    m_FFT.Forward(kernel);
    // Zero phase: every bin but DC and Nyquist keeps only its magnitude.
    if (2 * size > 7) {
      for (int i = 1; i < size / 2; ++i) {
        kernel[2 * i] = std::hypot(kernel[2 * i], kernel[2 * i + 1]);
        kernel[2 * i + 1] = 0.0f;
      }
    }
    m_FFT.Inverse(kernel);
    // The zero-phase response straddles index 0; swapping the halves centres it at B / 2.
    std::rotate(kernel, kernel + size / 2, kernel + size);
    MFIRFFT<float>& filter = *m_Filters[b];
    filter.SetTapCount(size);
    std::memcpy(filter.GetTaps(), kernel, sizeof(float) * size);
    filter.InitializeFFT();
  }
}
