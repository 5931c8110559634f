#pragma once
// The editor's tuners, as far as the engine feeds them; their views paint nothing yet.
//
// MTunerSettings: what both tuners and their view share, saved as a "TunerSettings" preset.
// MTuner: the monophonic tuner, a pitch detector set up for tuning; GetState gives the
//   frequency, the nearest note's name and the deviation from it in semitones.
// MPolyTuner: checks up to eight target strings at once. For every spectrum it looks for a
//   harmonic series near each target note, decides per string whether it sounds and measures
//   its deviation; a deviation is shown (stable) once two detections agree within 0.1.
// MPolyTunerViewWithProcessors: the tuner view with both tuners inside, fed block by block
//   with one channel of the plug-in's audio.
//
// Threads: Initialize and UpdateFrequencies are set-up calls (they allocate); Process runs
// on the audio thread and allocates nothing once initialised. The engine keeps them apart
// with its custom data's lock; MTuner also takes its own lock around its detector, which
// GetState takes on the GUI thread. The poly tuner's results are plain doubles and flags
// read without a lock.
#include <vector>

#include "dsp/MAudioFFTReader.h"
#include "dsp/MPitchDetector.h"
#include "gui/MControl.h"
#include "kernel/MLock.h"
#include "modulation/MPitchDetectionMode.h"
#include "params/MTypeStorage.h"
#include "presets/MPresetBaseWithStore.h"

class MXmlStore;

class MTunerSettings : public MPresetBaseWithStore {
 public:
  static constexpr int kStrings = 8;
  static constexpr int kMaxHarmonics = 12;
  // E2, A2, D3, G3, B3 and E4 in slots 1 to 6.
  static const int NotesDefault[kStrings];

  MTunerSettings();
  MTunerSettings(const MTunerSettings& other) : MPresetBaseWithStore() { CopyValues(other); }
  MTunerSettings& operator=(const MTunerSettings& other) {
    CopyValues(other);
    return *this;
  }

  // [gui-thread] Writes each setting that differs from its default as an attribute of the
  // store's item ("PitchDetectionMode" always), or reads them back; a missing key reads as
  // its default (HighAccuracy: false), an unknown mode name as "Robust".
  void Store(MXmlStore& store) override;

  // HarmonicCount held to the poly tuner's tables (1..12); the stored value is kept as is.
  int GetHarmonicCount() const;

  double BaseFrequency = 440;  // Hz of A4 (MIDI note 69)
  bool HighAccuracy = true;    // the monophonic tuner's smaller transform
  double MinFrequency = 20;
  double MaxFrequency = 1000;
  double Stabilization = 0.1;  // seconds
  int PitchDetectionMode = 0;  // MPitchDetectionMode
  int Notes[kStrings];         // MIDI notes of the strings, -1 = unused
  double LevelThreshold = 0.0316227766016838;  // -30 dB of the loudest peak
  double MinAverageLevel = 0.01;
  int HarmonicCount = 4;
  double MaxHarmonicDeviation = 0.05;
  bool TunerEnabled = true;
  bool PolyTunerEnabled = true;

 private:
  void CopyValues(const MTunerSettings& other);
};

// The keyword side of the detection mode: text to value, empty or unknown text gives 0.
int MPitchDetectionModeParse(const MStringT<60>& text);

// The value an editor binds to the detection mode is MValueEnumT<MPitchDetectionMode>
// (params/MValueEnum.h), which reads texts as this does.

class MTuner : public MPitchDetectorFFT {
 public:
  MTuner();

  // [set-up] The FFT size for rate (4096 or, without HighAccuracy, 16384 at 48 kHz, scaled
  // with the rate to the nearest power of two), then restarts the analysis. A rate below 1
  // changes nothing. Takes the tuner's lock.
  void Initialize(double sampleRate);
  // [gui-thread] False while no pitch was detected (deviation and note untouched); otherwise
  // the frequency, the nearest note's name with its octave ("A4") and the deviation from it
  // in semitones (-0.5 .. 0.5).
  bool GetState(double& frequency, double& deviation, MStringT<60>& note);

  // [gui-thread] Copies MinFrequency, MaxFrequency, Stabilization (its update only when it
  // changed by 1e-10 or more) and PitchDetectionMode into the pitch analysis, under the lock.
  void ApplySettings();

  MTunerSettings& Settings() { return *m_Settings.GetPointer(); }
  double GetSampleRate() const { return MPitchFFTBase::m_SampleRate; }
  int GetFrameSize() const { return MAudioFFTReader::m_FrameSize; }

  // Guards the detector: the owner feeds Process under it.
  MLock m_Lock;
  MTypeStorage<MTunerSettings, MTunerSettings const&> m_Settings;
};

class MPolyTuner : public MAudioFFTReader {
 public:
  static constexpr int kStrings = MTunerSettings::kStrings;
  static constexpr int kMaxCandidates = 256;

  MPolyTuner();

  // [set-up] The FFT size for rate (about a third of a second, a power of two), the reader
  // and the analysis for it. A rate below 1 leaves the tuner without a size.
  void Initialize(double sampleRate);
  // [set-up] Target frequency of each string from its note and BaseFrequency; -1 unused.
  void UpdateFrequencies();

  // [audio-thread] The per-frame string detection; allocates nothing.
  void ProcessFFT(int frameSize, float* spectrum) override;

  MTunerSettings& Settings() { return *m_Settings.GetPointer(); }
  double GetSampleRate() const { return m_SampleRate; }

  double m_SampleRate = 0;
  MFrequencyTransformer m_Analysis;
  double m_TargetFrequency[kStrings];
  double m_StableDeviation[kStrings];  // semitones, what the view shows
  double m_LastDeviation[kStrings];
  bool m_Detected[kStrings];
  MTypeStorage<MTunerSettings, MTunerSettings const&> m_Settings;
  // Scan every candidate from the first instead of binary-searching where the scans start
  // (the same results, slower): the reference for checks and benchmarks.
  bool m_PlainScans = false;

 private:
  std::vector<int> m_Peaks;  // room for every bin's peak, sized at Initialize
};

class MPolyTunerViewWithProcessors : public MControl {
 public:
  // Bits of m_ViewFlags: the skin's "polytuner" 0 (the monophonic tuner also feeds the
  // polyphonic one), and the two lowest bits of the display mode.
  enum : uint8_t { kDisplayMask = 0x03, kPolyTunerOff = 0x04 };

  // A view outside any tree, or a child of parent (which then owns it).
  MPolyTunerViewWithProcessors() = default;
  MPolyTunerViewWithProcessors(MControl* parent, const MStringT<60>& name) : MControl(parent, name) {}
  MPolyTunerViewWithProcessors(MControl& parent, const MStringT<60>& name) : MControl(parent, name) {}

  // [audio-thread] Feeds one channel's block of count samples: the monophonic tuner while
  // "TunerEnabled", the polyphonic one while "PolyTunerEnabled" (or, with kPolyTunerOff,
  // while "TunerEnabled"). Each tuner's lock is only tried: a tuner that is being set up
  // or painted skips the block.
  void Process(float* samples, int count);

  // The view's settings, which hold the two switches: the monophonic tuner's.
  MTunerSettings& Settings() { return m_Tuner.Settings(); }

  MTuner m_Tuner;
  MPolyTuner m_PolyTuner;
  // The polyphonic tuner's results are read under this lock while the view paints.
  MLock m_PolyLock;
  uint8_t m_ViewFlags = 0;
};
