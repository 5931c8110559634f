/*
 * Plans a real FFT through vDSP and runs it in place on the caller's buffer. SetSize discards the
 * old plan before building the next. Forward and Inverse share that plan and leave the data
 * untouched while there is none.
 */
#include "dsp/MFFT.h"

#include <cmath>
#include <cstdlib>

#include "kernel/MException.h"

namespace {
[[noreturn]] void ThrowOutOfMemory() { throw MException("", "Out of memory.", 0); }
}  // namespace

void MFFT<float>::SetSize(int n) {
  if (n == m_Size) return;
  Clear();
  if (n < 2) return;
  // Counts halvings, rounding down: 12 goes 6, 3, 1 and gives 3.
  int log2 = 0;
  for (int rest = n; rest > 1; rest /= 2) ++log2;
  m_Setup = vDSP_create_fftsetup(static_cast<vDSP_Length>(log2), kFFTRadix2);
  if (!m_Setup) ThrowOutOfMemory();
  m_Log2Size = log2;
  m_Size = n;
  m_Scale = 1.0f / static_cast<float>(n);
  // Made here rather than on the first transform, so the audio path never allocates.
  AllocateScratch();
}

void MFFT<float>::AllocateScratch() {
  m_Real = static_cast<float*>(std::malloc(sizeof(float) * 2 * static_cast<size_t>(m_Size)));
  if (!m_Real) {
    // m_Size is already set here; without this reset, a retry at the same size would return early.
    Clear();
    ThrowOutOfMemory();
  }
  m_Imaginary = m_Real + m_Size;
}

void MFFT<float>::Clear() {
  vDSP_destroy_fftsetup(m_Setup);
  m_Setup = nullptr;
  // Frees the imaginary half too, which points into this block.
  std::free(m_Real);
  m_Real = m_Imaginary = nullptr;
  m_Size = 0;
  m_Log2Size = 0;
  m_Scale = 1.0f;
}

void MFFT<float>::Forward(float* data) {
  if (!m_Setup) return;
  // With stride 2, even floats serve as real parts and odd ones as imaginary.
  const DSPSplitComplex io{data, data + 1};
  // The platform transform yields twice the DFT; the halving rides on its repacking pass.
  vDSPExt_fft_zript_scaled(m_Setup, &io, 2, static_cast<vDSP_Length>(m_Log2Size), kFFTDirection_Forward, 0.5f);
}

void MFFT<float>::Inverse(float* data) {
  if (!m_Setup) return;
  const DSPSplitComplex io{data, data + 1};
  float factor = m_InverseGain * (m_NormaliseInverse ? m_Scale : 1.0f);
  if (std::fabs(factor - 1.0f) < 1e-10f) factor = 1.0f;
  vDSPExt_fft_zript_scaled(m_Setup, &io, 2, static_cast<vDSP_Length>(m_Log2Size), kFFTDirection_Inverse, factor);
}
