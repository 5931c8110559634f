#pragma once
// The editor's tuners, as far as the engine feeds them; their views paint nothing yet.
// MTuner reads one pitch from a channel (the monophonic reading). MPolyTuner watches the
// spectrum at the frequencies of its strings (the polyphonic reading): after each frame
// every string has a level, the magnitude of the spectrum at the string's frequency.
// MPolyTunerViewWithProcessors is the tuner view with both tuners inside, fed block by
// block with one channel of the plug-in's audio.
//
// Threads: Initialize and UpdateFrequencies are set-up calls (they allocate) and Process
// runs on the audio thread (it allocates nothing once initialised); the owner keeps them
// apart with its own lock (the engine: its custom data's lock). The readings are read on
// the main thread under the same lock.
#include <vector>

#include "dsp/MAudioFFTReader.h"
#include "dsp/MPitchDetector.h"
#include "gui/MControl.h"

class MTuner {
 public:
  MTuner() = default;
  MTuner(const MTuner&) = delete;
  MTuner& operator=(const MTuner&) = delete;

  // [set-up] Frame size for rate (about 85 ms, a power of two, at least 256), the
  // detector's settings, and an empty frame; the pitch is forgotten. A rate below 1 leaves
  // the tuner without a frame size: it then reads nothing.
  void Initialize(double sampleRate);
  // [audio-thread] Feeds count samples to the pitch detector.
  void Process(const float* samples, int count) { m_Detector.Process(samples, count); }

  // Hz; below 1: nothing read since Initialize.
  double GetPitch() const { return m_Detector.m_Pitch; }
  double GetSampleRate() const { return m_SampleRate; }
  int GetFrameSize() const { return m_Detector.MAudioFFTReader::m_FrameSize; }

  // The range the detector searches, read at Initialize.
  double m_MinimumFrequency = 20.0;
  double m_MaximumFrequency = 1000.0;

 private:
  MPitchDetectorFFT m_Detector;
  double m_SampleRate = 0;
};

class MPolyTuner : public MAudioFFTReader {
 public:
  // Standard guitar tuning, low string first.
  MPolyTuner();

  // [set-up] Frame size for rate (as MTuner), the transformer for that geometry and the
  // bins of the strings (UpdateFrequencies must have run); levels back to 0. A rate below
  // 1 leaves the tuner without a frame size.
  void Initialize(double sampleRate);
  // [set-up] The string frequencies from the string notes (MIDI numbers) and the reference
  // pitch of A4: reference * 2^((note - 69) / 12). Takes effect on the bins at Initialize.
  void UpdateFrequencies();

  // [audio-thread] Bin analysis of the frame's spectrum, then each string's level.
  void ProcessFFT(int frameSize, float* spectrum) override;

  double GetSampleRate() const { return m_SampleRate; }
  const std::vector<double>& GetStringFrequencies() const { return m_StringFrequencies; }
  // One per string; 0 until a frame was analysed.
  const std::vector<float>& GetStringLevels() const { return m_StringLevels; }
  // One per string: the frequency measured at the string's strongest bin; 0 until a frame
  // was analysed.
  const std::vector<double>& GetStringReadings() const { return m_StringReadings; }

  // Settings, written before UpdateFrequencies.
  std::vector<int> m_StringNotes;
  double m_ReferencePitch = 440.0;

 private:
  MFrequencyTransformer m_Transformer;
  std::vector<double> m_StringFrequencies;
  std::vector<int> m_StringBins;
  std::vector<float> m_StringLevels;
  std::vector<double> m_StringReadings;
  double m_SampleRate = 0;
};

class MPolyTunerViewWithProcessors : public MControl {
 public:
  // A view outside any tree, or a child of parent (which then owns it).
  MPolyTunerViewWithProcessors() = default;
  MPolyTunerViewWithProcessors(MControl* parent, const MStringT<60>& name) : MControl(parent, name) {}

  // [audio-thread] Feeds one channel's block of count samples to both tuners.
  void Process(float* samples, int count);

  MTuner m_Tuner;
  MPolyTuner m_PolyTuner;
};
