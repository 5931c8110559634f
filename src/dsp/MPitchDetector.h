#pragma once
// Monophonic pitch estimation from FFT frames. MPitchFFTBase turns the packed spectrum of a
// frame (and, optionally, the raw frame's autocorrelation) into a fundamental frequency
// with phase-vocoder precision, then stabilises and rate-limits it. MSpectralUtils holds the
// autocorrelation, the peak and valley search and the smoothed spectral envelope.
// MPitchDetectorFFT is a frame reader with the estimator built in: feed it samples and read
// the pitch.
// MAutoTunePitchComputer snaps a detected pitch to a twelve-tone scale and glides towards
// it; MFrequencyTransformer is the estimator with the polyphonic tuner's work arrays.
//
// Threads: each object belongs to one owner and runs on that owner's processing thread.
// Initialisation allocates; per-frame work does not (the autocorrelation borrows MTemp
// scratch that MPitchDetectorFFT::Actualise reserved).
#include <cstdint>
#include <vector>

#include "dsp/MAudioFFTReader.h"
#include "dsp/MFFT.h"
#include "dsp/MTemp.h"

class MPitchFFTBase {
 public:
  MPitchFFTBase() = default;
  MPitchFFTBase(const MPitchFFTBase&) = delete;
  MPitchFFTBase& operator=(const MPitchFFTBase&) = delete;
  virtual ~MPitchFFTBase() = default;

  // [set-up] Stores the frame geometry, sizes the per-bin arrays to frameSize/2, forgets the
  // pitch (-1) and, with a rate of at least 1, applies the three updates below.
  void InitializePitchDetector(double overlap, double sampleRate, int frameSize);
  // Hops a new candidate must hold: round(stabilisation time * rate / hop).
  void UpdateStabilization();
  // Speed below 1 limits the change of log10(pitch) per accepted frame.
  void UpdateSpeed();
  // The analysed bin range from the minimum and maximum frequency.
  void UpdateFrequencyRange();

  // [audio-thread] Phases, phase-vocoder frequencies of bins firstBin .. lastBin - 1,
  // magnitudes, peak magnitude and the harmonic product of one packed spectrum of N floats.
  void ProcessFFTBinAnalysis(const float* spectrum, int firstBin, int lastBin);
  // [audio-thread] Chooses, checks and reports the fundamental of the analysed frame; silent,
  // out-of-range or unstable frames leave the pitch unchanged.
  void ProcessPitchDetector(const float* spectrum);
  // The fundamental bin from the magnitudes (harmonic weighting, sub-harmonic preference),
  // -1 when none.
  int GetFundamentalFromMagnitudes();
  // Refines the autocorrelation's estimate held in the fundamental bin against the
  // magnitudes (local maximum, octave check).
  int PostProcessFundamentalUsingAutoCorrelation(int firstBin, int lastBin);
  // Reports the pitch of bin (median with its harmonics' estimates, rate-limited).
  void UpdatePitch(int bin);

  // Settings, written by the owner before the matching update.
  double m_Overlap = 0.875;
  double m_StabilizationTime = 0;
  double m_Speed = 1.0;
  int m_Method = 0;  // 0 automatic, 1 magnitude method, 2 strongest bin
  double m_LevelThreshold = -1.0;
  double m_MinimumFrequency = 20.0;
  double m_MaximumFrequency = 1000.0;
  int m_Harmonics = 0;
  int m_ProductStages = 0;
  bool m_AutoCorrelationOn = false;

  // Geometry and state.
  int m_FrameSize = 0;
  double m_OverlapRatio = 0;
  double m_HopFraction = 0;
  int m_OverlapSamples = 0;
  double m_SampleRate = 0;
  int m_FirstBin = 0;
  int m_LastBin = 0;
  double m_PhaseStep = 0;
  double m_BinWidth = 0;
  double m_InverseBinWidth = 0;
  int m_FundamentalBin = -1;
  MFFT<float> m_FFT;
  std::vector<float> m_Magnitudes;
  std::vector<float> m_Phases;
  std::vector<float> m_Work;
  std::vector<double> m_Frequencies;
  std::vector<double> m_PreviousPhases;
  float m_PeakMagnitude = 0;
  double m_Candidate = 0;
  int m_StabilizationHops = 0;
  int m_Countdown = 0;
  double m_SpeedLimit = 0;
  bool m_SpeedLimiting = false;
  // Results.
  int m_PitchBin = -1;
  double m_Pitch = -1.0;  // Hz; below 1: none since initialisation

 private:
  int ClimbToLocalMaximum(int bin, int low, int high) const;
};

// The estimator fed by its own frame reader. Set the reader's frame size and overlap and the
// estimator's m_SampleRate and settings, then Actualise; Process then analyses every frame.
// Both bases hold a frame geometry and a transform: the reader's are the ones to set (the
// names below), the estimator's follow them at Actualise and its transform serves the
// autocorrelation.
class MPitchDetectorFFT : public MAudioFFTReader, public MPitchFFTBase {
 public:
  using MAudioFFTReader::m_FrameSize;
  using MAudioFFTReader::m_HopFraction;
  using MAudioFFTReader::m_Overlap;
  using MAudioFFTReader::m_OverlapRatio;
  using MAudioFFTReader::m_OverlapSamples;

  // [set-up] The reader's Actualise; then, with an estimator rate of at least 1, initialises
  // the estimator for the reader's geometry (forgetting the pitch), resets the reader and
  // prepares the autocorrelation's transform and reserves its scratch so frames allocate
  // nothing. Allocates only for a new frame size (the block step re-actualises for a new
  // overlap at the same size).
  void Actualise() override;
  // [audio-thread] Autocorrelation of the raw frame while the maximum frequency is below
  // 5001 Hz. Its estimate is used unless the frame is silent or the last frame measured
  // 500 Hz or more at its bin (the magnitudes then decide). A frame of another size than
  // the estimator's (no sample rate at Actualise) is not analysed.
  void ProcessBeforeWindowing(int frameSize, float* frame) override;
  // [audio-thread] Bin analysis (up to N/2 when harmonics refine the pitch) and detection.
  void ProcessFFT(int frameSize, float* spectrum) override;

 private:
  // The autocorrelation's one buffer (the transform's size in floats), held while the
  // frame size stays; released with the detector, on the thread that frees it.
  MTemp::MReservation m_AutoCorrelationScratch;
};

// The estimator with the seven work arrays of the polyphonic tuner (filled by that tuner).
class MFrequencyTransformer : public MPitchFFTBase {
 public:
  // InitializePitchDetector, then sizes the seven arrays to frameSize/2 entries.
  void Initialize(double overlap, double sampleRate, int frameSize);

  std::vector<float> m_Array0;
  std::vector<double> m_Array1, m_Array2, m_Array3, m_Array4;
  std::vector<float> m_Array5, m_Array6;
};

struct MSpectralUtils {
  // [audio-thread] Autocorrelation of n frame samples (n >= 4) through fft (resized to the
  // smallest power of two >= 2n; allocates only on a new size). Returns the lag of the
  // strongest correlation after the first zero crossing pair, or -1 for a silent frame
  // (r(0) <= 1e-5); bin receives n / lag, or -1.
  template <typename T>
  static int GetFundamentalUsingAutoCorrelation(int n, const T* frame, int& bin, MFFT<T>& fft);
  // Indices j in 2 .. n-3 above both neighbours on each side, at most min(maxPeaks, n).
  // valleys (may be null; room for peaks + 1) receives 1, the first minimum between each
  // pair of peaks, then n. Fewer than 5 values: no peak, valleys[0] = n. Returns the count.
  template <typename T>
  static int DetectPeaks(const T* data, int n, int* peaks, int* valleys, int maxPeaks);
  // Three two-way one-pole passes of increasing strength over a copy of spectrum.
  template <typename T>
  static void GenerateSpectralEnvelope(const T* spectrum, T* envelope, int n, double sampleRate);
};

class MAutoTunePitchComputer {
 public:
  // Ramp rate and glide time from the two speeds and the sample rate.
  void Initialize();
  // The nearest enabled note to note (MIDI number), searching outward from the rounded note
  // on the input's side first; -1 when note rounds below 0 or no pitch class is enabled.
  int GetIdealPitch(double note) const;
  // One block of samples: moves m_OutputPitch from note towards the ideal note.
  void ProcessPitch(double note, int samples);

  double m_RampSpeed = 0.5;
  double m_GlideSpeed = 0.5;
  double m_SampleRate = 0;
  int m_TargetNote = -1;
  double m_InputPitch = -1.0;
  double m_OutputPitch = -1.0;
  double m_Amount = 0;
  double m_RampRate = 0;
  double m_Deviation = 0;
  double m_GlideTime = 0;
  bool m_Scale[12] = {true, true, true, true, true, true, true, true, true, true, true, true};
};
