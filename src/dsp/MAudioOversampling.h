#pragma once
// MAudioOversampling: runs a plug-in's processing at a multiple of the host rate. Per channel
// and block, SetSource zero-stuffs the input to the high rate and low-passes it (anti-imaging);
// the engine processes factor x frames samples from the up buffer into the down buffer; and
// GetDestination low-passes that (anti-aliasing) and keeps every factor-th sample.
//
// The low pass is a Kaiser-windowed FIR run by FFT (linear phase, the default) or a
// 20th-order Butterworth chain (no latency). At a factor that is a power of two the FIR runs
// one transform of each pass at the base rate (its rate-changing forms: the same filter and
// delay, the transforms' own rounding). One design serves every channel; each channel keeps
// a State.
//
// Threads: Initialize and ClearState at set-up under the engine's lock; RestartState (a reset)
// and the per-block calls on the audio thread. A steady block size allocates nothing (buffers
// grow to powers of two).
#include <cstdint>

#include "dsp/MFIR.h"
#include "dsp/MFilter.h"
#include "dsp/MGrowableSamples.h"

class MAudioOversampling {
 public:
  class State {
   public:
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // The input at the high rate, factor x frames samples after SetSource: the engine reads it.
    float* GetUpBuffer() { return m_Up.m_Data; }
    // The engine's output at the high rate, decimated by GetDestination.
    float* GetDownBuffer() { return m_Down.m_Data; }
    int GetBufferSize() const { return m_Down.m_Size; }
    int GetUpCapacity() const { return m_Up.m_Capacity; }

   private:
    friend class MAudioOversampling;
    MFIRFFT<float>::StateFFT m_UpFFT;
    MFIRFFT<float>::StateFFT m_DownFFT;
    MFilterState m_UpIIR[10] = {};
    MFilterState m_DownIIR[10] = {};
    MGrowableSamples m_Up;
    MGrowableSamples m_Down;
    // High-rate samples PrepareState readied: the buffers are never cut below it.
    int m_PreparedSamples = 0;
  };

  // Factor 1 (off), linear phase.
  MAudioOversampling();
  MAudioOversampling(const MAudioOversampling&) = delete;
  MAudioOversampling& operator=(const MAudioOversampling&) = delete;

  // [set-up] false when rate (within 1e-10), factor and mode are unchanged; otherwise stores
  // them, redesigns and answers true. The channel states are not cleared.
  bool Initialize(double sampleRate, int factor, bool linearPhase);
  // [set-up] Designs the filter for the stored values; nothing below factor 2.
  void Initialize();
  // [set-up] Silence for one channel; nothing below factor 2.
  void ClearState(State& state);
  // [audio-thread] One channel back to what ClearState and PrepareState left, its storage
  // kept: allocates nothing.
  void RestartState(State& state);

  // [set-up] Readies one channel for blocks of up to `frames` base-rate samples, so that
  // no block allocates: both buffers (kept at that size whatever the blocks) and both
  // filter states (the IIR chain's fused sections are built by filtering a few samples of
  // silence). Call after Initialize and ClearState.
  void PrepareState(State& state, int frames);

  // Samples at the base rate: the two FIR passes' delay in linear-phase mode, else 0.
  int GetLatency() const;
  // Samples at the base rate after the input ends until the output settles.
  int GetTailSize() const;

  // [audio-thread] Prepares the up buffer from `frames` base-rate samples; a null input
  // leaves both buffers silent without filtering. frames below 1 only sizes the buffers to 0.
  void SetSource(State& state, const float* input, int frames);
  // [audio-thread] Prepares only a silent down buffer (a channel without input).
  void SetNullSource(State& state, int frames);
  // [audio-thread] Filters the down buffer and writes (or adds) every factor-th sample to
  // output. frames must be the count of the last SetSource.
  void GetDestination(State& state, float* output, int frames, bool add);

  int GetFactor() const { return m_Factor; }
  double GetSampleRate() const { return m_SampleRate; }
  bool IsLinearPhase() const { return (m_Flags & kLinearPhase) != 0; }
  const MFIRFFT<float>& GetFIR() const { return m_FIR; }

 private:
  static constexpr uint8_t kFilterDown = 1;
  static constexpr uint8_t kLinearPhase = 2;

  void Filter(MFIRFFT<float>::StateFFT& fftState, MFilterState* iirStates, float* data, int n);
  // Whether both passes run the filter's forms that take or give base-rate samples.
  bool RunsRateChange() const { return IsLinearPhase() && m_Factor >= 2 && m_FIR.GetRateFactor() == m_Factor; }

  MFIRFFT<float> m_FIR;
  MMultiFilter<10> m_IIR;
  double m_SampleRate = 0;
  int32_t m_Factor = 1;
  uint8_t m_Flags = kFilterDown | kLinearPhase;
};
