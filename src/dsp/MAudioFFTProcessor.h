#pragma once
// FFT block processors: analysis and resynthesis of a continuous stream in overlapping,
// windowed frames. Host blocks of any length go in; the frame size N (a power of two), the
// overlap and the window are fixed by the object.
//   MAudioFFTProcessorBase          frame size, overlap, transform and window (abstract)
//   MAudioFFTProcessorMultiChannel  every channel of every input bus transformed per frame; the
//                                   hook writes output spectra, which are transformed back and
//                                   overlap-added into an output delayed by N samples
//
// Spectra use the packed layout of MFFT<float> (DC and Nyquist in the first pair), scaled to
// the plain DFT. The synthesis gain is chosen so that a hook copying input spectra to output
// spectra reproduces the input exactly (within float rounding), delayed by N samples, for an
// overlap whose complementary Hann windows overlap-add to a constant (0.5, 0.75, 0.875 ...).
//
// Threads: no lock of their own. Actualise and Reset are set-up calls (they allocate);
// Process runs on the audio thread and allocates nothing. One object serves one stream.
#include "dsp/MFFT.h"
#include "dsp/MSignalWindow.h"
#include "kernel/MList.h"

// [set-up] Sets a float list's count: the same count changes nothing; a larger one grows the
// capacity (the next power of two) and zero-fills only the new values; a smaller one (negative
// taken as 0) keeps the leading values and shrinks the capacity to fit.
void SetCountZeroIfChanged(MStaticList<float, 0>& list, int count);

class MAudioFFTProcessorBase {
 public:
  MAudioFFTProcessorBase() = default;
  MAudioFFTProcessorBase(const MAudioFFTProcessorBase&) = delete;
  MAudioFFTProcessorBase& operator=(const MAudioFFTProcessorBase&) = delete;
  virtual ~MAudioFFTProcessorBase() = default;

  // [set-up] Call after changing m_FrameSize or m_Overlap. Nothing with N = 0. Rebuilds the
  // window (and resets) when its length differs from N, else resets only when the overlap
  // samples changed, so an unchanged configuration keeps the running history.
  virtual void Actualise();
  // [set-up] Restarts the framing: fill position g, read position 0.
  virtual void Reset();
  // [audio-thread] Called once per frame with N packed spectra per channel.
  virtual void ProcessFFT(float** inputSpectra, float** outputSpectra, int frameSize) = 0;

  int GetOverlapSamples() const { return m_OverlapSamples; }
  int GetHop() const { return m_FrameSize - m_OverlapSamples; }
  int GetLatency() const { return m_FrameSize; }

  // Frame size N: a power of two, at least 2; 0 means not set up.
  int m_FrameSize = 0;
  // Fraction of a frame shared with the next one, 0 to 1.
  double m_Overlap = 0.875;
  double m_OverlapRatio = 0.0;  // g / N
  double m_HopFraction = 0.0;   // 1 - overlap
  // g = trunc(overlap N), at most N - 1; below 1 it is 0.
  int m_OverlapSamples = 0;
  int m_ReadPosition = 0;  // next output sample in the accumulators
  int m_FillPosition = 0;  // samples in the current input frame
  MFFT<float> m_FFT;
  // Hann, complementary form, of length N.
  MSignalWindow<float> m_Window;
  // Also multiplies each output frame by the window (the result then carries a small ripple:
  // the squared window does not overlap-add to a constant).
  bool m_SynthesisWindow = false;

 protected:
  // Recomputes g and the two fractions from N and the overlap.
  void UpdateOverlap();
};

class MAudioFFTProcessorMultiChannel : public MAudioFFTProcessorBase {
 public:
  MAudioFFTProcessorMultiChannel() = default;
  ~MAudioFFTProcessorMultiChannel() override;

  // [set-up] The base's work, then sizes history, accumulators, frames and pointer tables for
  // C channels of Bi input and Bo output buses (stride C when neither has more than one bus).
  // Retained history survives only where the list counts did not change. Throws MException
  // "Out of memory.".
  void Actualise() override;
  // [set-up] Restarts framing and zeroes all history and accumulators.
  void Reset() override;
  // [audio-thread] The hook: fill every output frame with a packed spectrum (output frames
  // are not cleared between hops). Does nothing here.
  void ProcessFFT(float** inputSpectra, float** outputSpectra, int frameSize) override;

  // [audio-thread, lock-free] Consumes count samples of every input channel and produces
  // count samples of every output channel; both tables are indexed bus x stride + channel.
  // A count of 0 or less, or a processor without a frame size, does nothing.
  void Process(float** inputs, float** outputs, int count);

  // Pointer tables (stride x bus count entries; entries of channels >= C stay null).
  float** GetInputFrames() { return m_InputFramePointers; }
  float** GetOutputFrames() { return m_OutputFramePointers; }

  int m_ChannelCount = 1;
  int m_Stride = 1;
  int m_InputBusCount = 1;
  int m_OutputBusCount = 1;

 private:
  void FreeTables();

  MStaticList<float, 0> m_History;       // C x Bi x N: the last N input samples per channel
  MStaticList<float, 0> m_Accumulators;  // C x Bo x 2N: overlap-add sums per channel
  float* m_InputFrames = nullptr;        // owned, C x Bi x N
  float* m_OutputFrames = nullptr;       // owned, C x Bo x N
  int m_InputFrameCount = 0;
  int m_OutputFrameCount = 0;
  // Owned tables of pointers into the arrays above.
  float** m_HistoryPointers = nullptr;
  float** m_AccumulatorPointers = nullptr;
  float** m_InputFramePointers = nullptr;
  float** m_OutputFramePointers = nullptr;
  int m_InputTableSize = 0;
  int m_OutputTableSize = 0;
};
