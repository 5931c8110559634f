#pragma once
// MAudioFFTReader: analysis only, on one channel. Cuts the stream into overlapping frames of
// N samples and hands each full frame to three hooks: before windowing, before the transform
// and after it (the packed spectrum of MFFT<float>). The first frame after Reset needs N
// samples, every later one N - g.
//
// Threads: no lock of its own. Actualise and Reset are set-up calls (they allocate); Process
// runs on the audio thread and allocates nothing once actualised.
#include "dsp/MFFT.h"
#include "dsp/MSignalWindow.h"
#include "kernel/MList.h"

class MAudioFFTReader {
 public:
  MAudioFFTReader() = default;
  MAudioFFTReader(const MAudioFFTReader&) = delete;
  MAudioFFTReader& operator=(const MAudioFFTReader&) = delete;
  virtual ~MAudioFFTReader() = default;

  // [set-up] Call after changing m_FrameSize or m_Overlap: limits the fill position to N,
  // rebuilds the window when N changed, recomputes g and grows the frame arrays to N values,
  // keeping their contents. Throws MException "Out of memory.".
  virtual void Actualise();
  // [set-up] Fill position 0, frame and work arrays zeroed (nothing while N = 0).
  virtual void Reset();
  // [audio-thread] The raw frame of N samples.
  virtual void ProcessBeforeWindowing(int frameSize, float* frame);
  // [audio-thread] The windowed frame.
  virtual void ProcessBeforeFFT(int frameSize, float* windowed);
  // [audio-thread] The packed spectrum of the windowed frame.
  virtual void ProcessFFT(int frameSize, float* spectrum);

  // [audio-thread, lock-free] Feeds samples; runs the hooks once per completed frame. A count
  // of 0 or less, or a reader without a frame size, does nothing.
  void Process(const float* input, int count);

  int GetOverlapSamples() const { return m_OverlapSamples; }
  int GetFillPosition() const { return m_FillPosition; }

  // Frame size N: a power of two, at least 2; 0 means not set up.
  int m_FrameSize = 0;
  double m_Overlap = 0.875;
  double m_OverlapRatio = 0.0;
  double m_HopFraction = 0.0;
  int m_OverlapSamples = 0;

 private:
  MStaticList<float, 0> m_Frame;  // the raw input frame
  MStaticList<float, 0> m_Work;   // the windowed frame, then its spectrum
  int m_FillPosition = 0;

 public:
  // Hann, plain form.
  MSignalWindow<float> m_Window;
  // Normalised inverse, gain 1.
  MFFT<float> m_FFT;
};
