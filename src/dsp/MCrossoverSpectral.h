#pragma once
// MCrossoverSpectral: splits multichannel audio into bands inside the frequency domain, not by
// frequency but by level. Every FFT bin of every frame goes to the bands by its own level in
// dB (or, in transient mode, by its transient strength) through the soft thresholds of an
// MCrossoverLevel. The bands add back up to the input, apart from the soft overlap of the
// thresholds, delayed by the FFT size N (the owner reports that as latency).
//
// Threads: no lock of its own; Initialize, ResetCrossover and Process of one crossover must
// not overlap. Process allocates only while the band busses grow to the block size.
#include <cstdint>

#include "dsp/MAudioFFTProcessor.h"
#include "dsp/MCrossoverLevel.h"
#include "kernel/MList.h"

// Float channels grouped in busses in one block, with a table of bus count x stride pointers
// (K entries in place): entry bus x stride + channel points at that channel's samples for
// channels below the channel count; the others are null.
template <typename T, int K>
class MArrayOfBussesT {
 public:
  MArrayOfBussesT() = default;
  MArrayOfBussesT(const MArrayOfBussesT&) = delete;
  MArrayOfBussesT& operator=(const MArrayOfBussesT&) = delete;

  // [audio-thread] Returns at once when nothing changed; otherwise reallocates the block when
  // busCount x channelCount changed or sampleCount exceeds the capacity, and refills the table.
  // Throws MException "Out of memory.".
  void SetBusCountIfLower(int busCount, int channelCount, int stride, int sampleCount);

  T** GetTable() { return m_Table.GetData(); }
  int GetBusCount() const { return m_BusCount; }
  int GetSampleCount() const { return m_SampleCount; }

 private:
  MStaticList<T> m_Block;
  MListT<T, MItemType::kPointers, 0, K> m_Table;  // borrowed pointers into m_Block
  int m_Capacity = 0;
  int m_SampleCount = 0;
  int m_BusCount = 0;
  int m_ChannelCount = 0;
  int m_Stride = 0;
};

// The transient detector of one bin and channel: the ratio of its level's window mean after
// and before each new frame, capped and held by a decaying envelope.
struct MTransientDetectorC {
  double length = 0;      // seconds
  double frameRate = 0;   // frames per second: sample rate / hop
  double rateFactor = 0;  // frameRate / 44100
  MStaticList<float> longWindow;
  int32_t longIndex = 0;
  double longSum = 0;
  double longReciprocal = 1;
  double ceiling = 1;  // P(length)
  double release = 0;  // seconds
  double decay = 0;
  double envelope = 0;

  // [set-up] Sizes and clears the window for the length at the frame rate.
  void Setup(double length, double frameRate, double release);
  // [audio-thread, lock-free] The window, its sum and index and the envelope back to zero.
  void Clear();
  // [audio-thread, lock-free] Feeds one frame's level; answers min(envelope, 1).
  float Process(float level);
  // The ceiling of the capped ratio for a window length (seconds); fitted up to 0.2 s.
  static double GetCeiling(double length);
};

class MCrossoverSpectral : public MAudioFFTProcessorMultiChannel {
 public:
  struct Settings {
    int32_t mode = 0;  // 1: split by transient strength; otherwise by bin level
    int32_t channelCount = 1;
    int32_t channelStride = 1;  // raised by Initialize to at least the channel count
    int32_t fftSize = 1024;     // N, a power of two
    int32_t bandCount = 1;
    double sampleRate = 44100;
    double overlap = 0.75;
    MStaticList<double, 8> thresholds;  // band count - 1 levels in dB, ascending
    double width = 1;                   // dB of attenuation per dB of level
    double tilt = 0;                    // dB per octave applied to the measured levels
    int32_t smoothing = 0;              // moving-average width in bins over the levels; 0 = none
    double transientLength = 0.05;      // seconds
    double transientRelease = 0.1;      // seconds
  };

  MCrossoverSpectral() = default;
  ~MCrossoverSpectral() override = default;

  // [set-up] Takes the settings (raising their stride to at least the channel count),
  // configures the processor for one input bus and one output bus per band, and in transient
  // mode sets up one detector per bin and channel. Call again after any change.
  void Initialize(Settings& settings);
  // Whether settings keep the layout of the last Initialize (mode, channels, stride, FFT
  // size, band count, rate, overlap and, in transient mode, the detectors' times), so that
  // Retune can take them.
  bool KeepsLayout(const Settings& settings) const;
  // [audio-thread, lock-free] Takes the thresholds, width, tilt and smoothing of settings
  // that keep the layout; allocates nothing.
  void Retune(const Settings& settings);
  // [set-up] Makes the band busses for blocks of up to samples and the frames' scratch, so
  // that Process allocates nothing.
  void ReserveBlock(int samples);
  int GetBandCount() const { return m_Settings.bandCount; }
  int GetFFTSize() const { return m_Settings.fftSize; }
  // [audio-thread] One band of a block, band 0 first: band 0 runs the processor over the
  // inputs (stride-indexed), every band then copies its channels to outputs[0 .. C-1]. A band
  // asked without band 0 in the same block gets the previous block's data.
  void Process(int band, float** inputs, float** outputs, int count);
  // [set-up] Restarts the processor (histories zeroed) and clears every detector.
  void ResetCrossover();

  void ProcessFFT(float** inputSpectra, float** outputSpectra, int frameSize) override;

  const MCrossoverLevel& GetLevelCrossover() const { return m_Level; }

 private:
  MCrossoverLevel m_Level;
  Settings m_Settings;
  MArrayOfBussesT<float, 8> m_Busses;
  MList<MList<MTransientDetectorC>> m_Detectors;  // owned, per channel one per bin
  MStaticList<float> m_FrameScratch;              // 2 x FFT size, made by ReserveBlock
};
