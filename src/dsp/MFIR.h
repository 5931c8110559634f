#pragma once
// Linear-phase FIR filtering.
//   MFIR<float>     a symmetric kernel: a Kaiser-windowed sinc low pass, or its complement
//   MFIRFFT<float>  the kernel run over audio by FFT overlap-add, one StateFFT per channel
//
// A kernel of T taps centred at index T/2, run with an FFT of F points (B = F/2 samples per
// block), delays by B + T/2 samples: B for collecting a block, T/2 for the kernel's centre.
//
// Run at a rate f times another (f a power of two dividing B), the filter also has two forms
// that take or give the other rate's samples, with the blocks and delay of the plain form:
// interpolating (the input zero-stuffed by f) and decimating (every f-th output kept). A
// block of B zero-stuffed samples has an F-point spectrum that is f copies of the (F/f)-point
// spectrum of its B/f samples, and the kept samples of an F-point inverse are the (F/f)-point
// inverse of the spectrum's f aliases added up: each form runs one of its two transforms at
// F/f points. Their output differs from the plain form's by the transforms' rounding.
//
// Threads: the design calls are set-up (they allocate and plan transforms, unless Reserve
// made room for them); ProcessSamplesFFT runs on the audio thread and must not overlap a
// redesign of the same filter.
#include <cstdint>

#include "dsp/MArrayQueue.h"
#include "dsp/MFFT.h"
#include "dsp/MSignalWindow.h"
#include "dsp/MTemp.h"
#include "kernel/MList.h"

template <typename T>
class MFIR;
template <typename T>
class MFIRFFT;

template <>
class MFIR<float> {
 public:
  MFIR() = default;
  MFIR(const MFIR&) = delete;
  MFIR& operator=(const MFIR&) = delete;
  virtual ~MFIR() = default;

  // [set-up] Growing keeps the taps and appends zeros; shrinking keeps the leading taps (and
  // the storage, so that growing back allocates nothing). The active span is limited to the
  // new count.
  void SetTapCount(int count);
  // [set-up] A low pass at cutoff Hz: count = taps with its lowest bit set, centre tap
  // 2 cutoff / sampleRate, sin(pi i a) / (pi i) at distance i within the active span, zeros
  // outside it. With transition > 0 (Hz) the active span is limited to the Kaiser length
  // estimate for 180 dB; with window set the span is then Kaiser-windowed.
  void InitializeLowPass(double cutoff, double sampleRate, int taps, double transition, char window);
  // [set-up] Multiplies the active span by a window of its length (rebuilt when the length or
  // type differs).
  void ApplyWindowing(MSignalWindowType::Enum type);
  // [set-up] Unit impulse at the centre minus the active span: low pass becomes high pass.
  void Invert();
  // [set-up] Takes the taps and the active span of another kernel.
  void CopyTaps(const MFIR& other);

  int GetTapCount() const { return m_Coefficients.GetCount(); }
  int GetActiveTaps() const { return m_ActiveTaps; }
  float* GetTaps() { return m_Coefficients.GetData(); }
  const float* GetTaps() const { return m_Coefficients.GetData(); }

  // The window of ApplyWindowing; its Kaiser attenuation (170 dB by default) may be changed
  // before a design.
  MSignalWindow<float> m_Window;

 protected:
  MStaticList<float> m_Coefficients;
  int32_t m_ActiveTaps = 0;  // odd after a low-pass design; centred at tap count / 2
};

template <>
class MFIRFFT<float> : public MFIR<float> {
 public:
  // The running memory of one channel through one filter. A new state (or one after Reset)
  // starts with the filter's latency of silence.
  class StateFFT {
   public:
    StateFFT() = default;
    StateFFT(const StateFFT&) = delete;
    StateFFT& operator=(const StateFFT&) = delete;
    virtual ~StateFFT() = default;

    // [set-up] Back to the new condition: queues emptied and their storage released, the
    // overlap zeroed, the first-block flag set.
    void Reset();
    // [audio-thread, lock-free] As Reset, the queues' storage kept: as a new state that
    // PrepareState made. Allocates nothing.
    void Restart();

   private:
    friend class MFIRFFT<float>;
    MArrayQueue<float> m_Input;
    MArrayQueue<float> m_Output;
    // The overlap carried into the next block: B values (B/f of the decimating form's).
    MStaticList<float> m_Tail;
    bool m_First = true;
  };

  MFIRFFT();

  // [set-up] F = 2 T - 2 rounded up to a power of two (at least 2), and the kernel's
  // spectrum at that size. Call after every change of the taps. Throws MException
  // "Out of memory." when the transform cannot be planned.
  void InitializeFFT();
  // [set-up] Room for designs of up to `taps` taps (low passes of up to taps | 1) and the
  // transform planned for exactly `taps`, so that redesigning at that size allocates
  // nothing and can run on the audio thread. Call before a design; until InitializeFFT the
  // filter must not run.
  void Reserve(int taps);
  // F for a kernel of `taps` taps: 2 taps - 2 rounded up to a power of two, at least 2.
  static int FFTSizeFor(int taps);
  // [audio-thread] count samples of one channel; the output is the convolution delayed by
  // B samples (B + T/2 from the input's point of view). input may be output. The queues
  // allocate until they reach their working size; the FFT scratch comes from MTemp. A filter
  // never given a spectrum passes the input through undelayed. A block of input whose
  // floats are all +0 meeting an overlap of +0 runs no transform once the filter has seen
  // such a block come out as +0 throughout (its output and its overlap) with the present
  // spectrum: it gives those +0 again, the bits of the transform.
  void ProcessSamplesFFT(StateFFT& state, const float* input, float* output, int count);
  // [set-up] Makes state ready for calls of up to maxCount samples without allocating:
  // the overlap, room in both queues for the most they can hold (their arrays grow to less
  // than twice that) and a scratch buffer of the transform's size reserved in the MTemp
  // pool (made again only when that size changes). Call
  // after InitializeFFT (or Reserve: then for the reserved size) and after every Reset of
  // the state.
  void PrepareState(StateFFT& state, int maxCount);
  // [set-up] Plans the interpolating and decimating forms for the rate factor (a power of
  // two from 2 to B/2; any other value, or a filter without a spectrum, leaves them off) and
  // answers whether they are on. Call after InitializeFFT; a later InitializeFFT of another
  // size turns them off. Throws MException "Out of memory." when the transform cannot be
  // planned.
  bool InitializeRateChange(int factor);
  // The factor of InitializeRateChange while its forms can run, else 0.
  int GetRateFactor() const { return m_RateFFT.GetSize() * m_RateFactor == m_FFTSize ? m_RateFactor : 0; }
  // [audio-thread] The interpolating form: frames base-rate samples, times gain, zero-stuffed
  // by the rate factor (sample i at i f) and filtered; output receives f frames samples, the
  // plain form's for that input. A state runs one form from its Reset on: the queued input
  // of this form is at the base rate. The plain form's notes on allocation and silent
  // blocks hold. Needs GetRateFactor() above 0.
  void ProcessSamplesFFTUp(StateFFT& state, const float* input, float gain, float* output, int frames);
  // [audio-thread] The decimating form: filters f frames samples of input and writes (add
  // false) or adds every f-th sample of the plain form's output, frames samples, to
  // output. Its queued output and overlap are at the base rate. Otherwise as above.
  void ProcessSamplesFFTDown(StateFFT& state, const float* input, float* output, int frames, bool add);
  // [set-up] Multiplies target's spectrum by that of this kernel's complement (unit impulse
  // at the centre minus the taps), zero-padded to target's size: target then filters with
  // its kernel convolved with the complement of this one.
  void MultiplyFFTWithInverse(MFIRFFT<float>& target);

  int GetFFTSize() const { return m_FFTSize; }
  int GetBlockSize() const { return m_FFTSize / 2; }
  // Samples from an input to the kernel centre's response in the output: B + T/2.
  int GetLatency() const { return m_FFTSize / 2 + GetTapCount() / 2; }
  const float* GetSpectrum() const { return m_Spectrum.GetData(); }

 private:
  MStaticList<float> m_Spectrum;  // packed spectrum of the zero-padded kernel, F floats
  int32_t m_FFTSize = 0;
  int32_t m_ReservedFFTSize = 0;  // the transform size of the last Reserve
  // What a block of +0 through an overlap of +0 gave with the present spectrum: unknown
  // (set by every design of the spectrum and every Reserve), +0 throughout, or anything
  // else. One record for each form: plain, interpolating, decimating.
  enum : uint8_t { kSilenceUnknown, kSilenceStays, kSilenceChanges };
  uint8_t m_Silence[3] = {kSilenceUnknown, kSilenceUnknown, kSilenceUnknown};
  MFFT<float> m_FFT;
  // The rate-changing forms' transform of F/f points; its inverse also divides by f.
  MFFT<float> m_RateFFT;
  int32_t m_RateFactor = 0;

  void ForgetSilence();
  // The block loop of every form: blocks of inBlock queued samples through transform(scratch),
  // which leaves 2 outBlock samples (a block and the next overlap) at the start of scratch.
  template <typename Transform>
  void RunBlocks(StateFFT& state, uint8_t& silence, int inBlock, int outBlock, Transform transform);
  MTemp::MReservation m_Scratch;  // the transform's scratch for one call, made by PrepareState
};

// [any-thread, lock-free] spectrum *= factor for n packed floats (DC and Nyquist as real
// numbers, the other pairs complex).
void MFIRMultiplyPackedSpectra(float* spectrum, const float* factor, int n);
