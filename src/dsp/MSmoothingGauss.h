#pragma once
// MSmoothingGauss<float>: convolution of a float array with a normalised, symmetric
// Gaussian-like kernel (directly, or by FFT for long kernels), plus a maximised form that
// keeps the largest weighted neighbour. MSmoothingGaussVariable<float>: a ladder of such
// smoothers whose results are blended per position by an envelope, so the width can vary
// along the array (the analyser's smoothness).
//
// Threads: an MSmoothingGauss belongs to one user at a time. MSmoothingGaussVariable
// processes under its own lock, so a GUI may edit its envelope while another thread smooths.
#include <memory>
#include <vector>

#include "dsp/MEnvelope.h"
#include "dsp/MEnvelopeComputer.h"
#include "dsp/MFFT.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"

template <typename T>
class MSmoothingGauss;

template <>
class MSmoothingGauss<float> {
 public:
  // Initialize(width, 0).
  explicit MSmoothingGauss(int width = 1);
  MSmoothingGauss(const MSmoothingGauss&) = delete;
  MSmoothingGauss& operator=(const MSmoothingGauss&) = delete;

  // [set-up] Builds the kernel of half-width n = ceil(width): taps exp(-(2j/width)^2),
  // pulled towards 1 by strength (1 gives a flat kernel), normalised to sum 1. Nothing
  // happens when width and strength are both within 1e-10 of the last call; a width of 0 or
  // less leaves the kernel as it was (processing then passes the data through).
  void Initialize(double width, double strength);
  // [any-thread] out(i) = sum of kernel(t) * in(i + t - n), the edges extended with the first
  // and last value. Half-widths of 1 or less pass the data through. With allowFFT and a
  // half-width above 30 the convolution runs by FFT. in and out may be the same array.
  // Grows the work array (allocates) when count is larger than ever before; count >= 1.
  void ProcessSamples(const float* in, float* out, int count, char allowFFT);
  // [any-thread] Smooths one cyclic period of count values: dst(j) = sum of kernel(t) *
  // src((j + t - n) mod count), the period continued on both sides instead of its edges.
  // Half-widths of 1 or less copy. With allowFFT and a half-width of 31 or more the
  // convolution runs by FFT (same result within rounding). dst may be src. Grows the work
  // array (allocates) only when count or the FFT length is larger than ever before.
  void ProcessWrapped(float* dst, const float* src, int count, char allowFFT);
  // The pieces of ProcessWrapped: the wrapped input in temp (size values: the last n of
  // the period, the period, then its start again), the direct convolution of temp into dst,
  // and the FFT convolution of temp (size a power of two) into dst.
  void ProcessWrapped_InitTemp(const float* src, float* temp, int count, int size) const;
  void ProcessWrapped_Direct(float* dst, const float* temp, int count) const;
  void ProcessWrapped_FFT(float* dst, float* temp, int count, int size);
  // [any-thread] out(i) = the largest kernel(t) * total * in(i + t - n): the centre weight
  // is 1, the others the unnormalised taps. Passes through for half-widths of 1 or less.
  void ProcessMaximized(const float* in, float* out, int count);
  // Sizes the work array for count values (padded by n on each side; with useFFT rounded
  // up to a power of two) and, for the FFT, prepares the kernel spectrum of that length.
  // Returns the padded length.
  int InitializeFFT(int count, char useFFT);
  // [set-up] Room for ProcessSamples and ProcessWrapped of up to count values with the
  // present kernel, the transform of its length planned when the kernel is wide enough for
  // it: a later call within it allocates nothing. Nothing of the room is written (every call
  // writes the work it reads, and the kernel spectrum is made by the first transform that
  // uses it), so a smoother sized ahead whose renders never smooth that wide keeps it out of
  // the resident set. Passes on what allocating the room or planning the transform throws.
  void Reserve(int count);
  // [set-up] Backs the room Reserve made (work and kernel spectrum) with memory now, so
  // that a wide smoothing on the audio thread takes no page fault; a room backed before (and
  // not made again since) is not asked for again. Throws MException "Out of memory."
  void Populate() const;

  int GetHalfWidth() const { return m_HalfWidth; }
  double GetWidth() const { return m_Width; }
  const std::vector<float>& GetKernel() const { return m_Kernel; }
  // Sum of the unnormalised kernel (1 + 2 * the side taps).
  double GetKernelTotal() const { return m_KernelTotal; }

 private:
  int m_HalfWidth = 0;
  double m_Width = 0;
  double m_Strength = 0;
  std::vector<float> m_Kernel;
  // Scratch every call writes before it reads: made without being written.
  void GrowWork(size_t size);
  std::unique_ptr<float[]> m_Work;
  size_t m_WorkSize = 0;
  int m_PreparedFFTSize = 0;
  MFFT<float> m_FFT;
  std::vector<float> m_KernelSpectrum;
  double m_KernelTotal = 1;
  // The work room and kernel spectrum Populate backed last (null: not since they were made).
  mutable const float* m_BackedWork = nullptr;
  mutable const float* m_BackedSpectrum = nullptr;
};

template <typename T>
class MSmoothingGaussVariable;

template <>
class MSmoothingGaussVariable<float> {
 public:
  MSmoothingGaussVariable() = default;
  MSmoothingGaussVariable(const MSmoothingGaussVariable&) = delete;
  MSmoothingGaussVariable& operator=(const MSmoothingGaussVariable&) = delete;

  // [set-up, under the owner's settings lock] Builds the ladder from minimumWidth (at least
  // 1) to maximumWidth (at least the minimum): c = ceil(log2(max/min)) steps give c + 1
  // smoothers of widths a + (b - a) i^2 / c^2; no step gives one smoother of width a, or
  // none when a is 1. Unchanged widths (within 1e-10) do nothing.
  void Initialize(double minimumWidth, double maximumWidth);
  // [any-thread] Smooths with the width chosen per position by the envelope: the envelope's
  // value at position i / (count - 1), squared and times (smoothers - 1), picks the rung
  // and the blend to the next one. Takes the lock (waiting) when more than one smoother
  // runs; throws MException "Could not acquire lock." when it cannot. in and out may be the
  // same array.
  void ProcessSamples(const float* in, float* out, int count, char allowFFT);
  void ProcessMaximized(const float* in, float* out, int count);

  // The width envelope; the owner edits it (its own Lock, if set, guards the edits).
  MEnvelope m_Envelope;

  int GetSmootherCount() const { return m_Smoothers.GetCount(); }
  MSmoothingGauss<float>& GetSmoother(int index) { return *m_Smoothers[index]; }
  // The blend position of every element after the last run (empty before).
  const std::vector<float>& GetPositionMap() const { return m_Map; }
  // The widths of the last Initialize.
  double GetMinimumWidth() const { return m_MinimumWidth; }
  double GetMaximumWidth() const { return m_MaximumWidth; }

 private:
  template <class Action>
  void ProcessSamplesHelper(const float* in, float* out, int count, Action action);

  double m_MinimumWidth = 0;
  double m_MaximumWidth = 0;
  MList<MSmoothingGauss<float>, 0> m_Smoothers;
  MEnvelopeComputer m_Computer;
  std::vector<float> m_Map;
  int m_MapLength = -1;
  MLock m_Lock;
};
