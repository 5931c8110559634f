#pragma once
// MFFT<float>: the in-place real FFT of a power-of-two size, with the one packed layout and
// scaling every spectral user of the system relies on.
//
// Packed spectrum of n floats (n real samples before Forward, the spectrum after it), with
// X(k) = sum over j of x(j) e^(-2 pi i jk/n) and no further scaling:
//   [0] X(0), the DC term (real)        [1] X(n/2), the Nyquist term (real)
//   [2k], [2k+1] real and imaginary part of X(k) for k = 1 .. n/2 - 1.
// Users multiply spectra element by element themselves: DC and Nyquist as real numbers, the
// other pairs as complex numbers.
//
// Threads: one MFFT per size and user; a transform runs on one thread at a time. SetSize
// plans the transform (set-up only: it allocates and takes the planner's global lock);
// Forward and Inverse then neither allocate nor lock.
#include "platform/accelerate/vDSP.h"

template <typename T>
class MFFT;

template <>
class MFFT<float> {
 public:
  MFFT() = default;
  MFFT(const MFFT&) = delete;
  MFFT& operator=(const MFFT&) = delete;
  ~MFFT() { Clear(); }

  // [set-up] Prepares transforms of n points (a power of two, 2 to 2^24); the same size again
  // does nothing, n below 2 only clears. A size between powers of two transforms only the
  // largest power of two below it. Replaces the platform setup and the scratch area. Throws MException
  // "Out of memory." when either cannot be made (the MFFT is then cleared, size 0).
  void SetSize(int n);
  // [audio-thread, lock-free] n real samples in data become their packed spectrum. Nothing
  // happens before the first SetSize.
  void Forward(float* data);
  // [audio-thread, lock-free] A packed spectrum becomes n samples, scaled by
  // gain * (normalise ? 1/n : 1): with the defaults Inverse(Forward(x)) returns x.
  void Inverse(float* data);
  // [set-up] Frees the platform setup and the scratch area; the size returns to 0.
  void Clear();

  int GetSize() const { return m_Size; }
  int GetLog2Size() const { return m_Log2Size; }
  // The scratch area's address, for callers that check it is kept (null before set-up).
  const float* GetScratch() const { return m_Real; }

  // Whether Inverse divides by n (true by default).
  bool m_NormaliseInverse = true;
  // Extra factor of Inverse (1 by default).
  float m_InverseGain = 1.0f;

 private:
  void AllocateScratch();

  int m_Size = 0;
  int m_Log2Size = 0;
  // The platform transform's work area: one block of 2n floats, the imaginary half n floats
  // after the real half. Owned.
  float* m_Real = nullptr;
  float* m_Imaginary = nullptr;
  FFTSetup m_Setup = nullptr;  // owned
  float m_Scale = 1.0f;        // 1/n
};
