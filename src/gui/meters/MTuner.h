#pragma once
// The editor's tuners, their view and its settings window.
//
// MTunerSettings: what both tuners and their view share, saved as a "TunerSettings" preset.
// MTuner: the monophonic tuner, a pitch detector set up for tuning; GetState gives the
//   frequency, the nearest note's name and the deviation from it in semitones.
// MPolyTuner: checks up to eight target strings at once. For every spectrum it looks for a
//   harmonic series near each target note, decides per string whether it sounds and measures
//   its deviation; a deviation is shown (stable) once two detections agree within 0.1.
// MPolyTunerView: their display, which holds the settings both tuners read (see below).
// MPolyTunerViewWithProcessors: the tuner view with both tuners inside, fed block by block
//   with one channel of the plug-in's audio.
//
// Threads: Initialize is a set-up call (it allocates); Process runs on the audio thread and
// allocates nothing once initialised. The engine keeps them apart with its custom data's
// lock. Each tuner also has a lock of its own, which the feeding only tries (a busy tuner
// skips the block): MTuner's guards its detector (GetState takes it on the GUI thread),
// MPolyTuner's the strings' targets, the detection settings its frames use and its results
// (UpdateFrequencies and the view's paint take it on the GUI thread). The view and its
// settings window are [main-thread] throughout; the settings window's handlers set the
// tuners up again from there under those locks, so the settings they edit in place never
// reach a frame half-changed.
#include <memory>
#include <vector>

#include "dsp/MAudioFFTReader.h"
#include "dsp/MPitchDetector.h"
#include "graphics/MFont.h"
#include "gui/core/MControl.h"
#include "kernel/MLock.h"
#include "modulation/MPitchDetectionMode.h"
#include "params/MTypeStorage.h"
#include "presets/MPresetBaseWithStore.h"

class MPresetManager;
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
  // and the analysis for it, and the detection settings from the settings (as
  // UpdateFrequencies). A rate below 1 leaves the tuner without a size. Takes the lock.
  void Initialize(double sampleRate);
  // [main-thread] Target frequency of each string from its note and BaseFrequency (-1
  // unused), and the detection settings the frames use (HarmonicCount held to 1..12,
  // LevelThreshold, MinAverageLevel, MaxHarmonicDeviation) from the settings. Waits for the
  // lock: a frame in progress ends with the settings it started with.
  void UpdateFrequencies();
  // [main-thread] The strings' last results, read under the lock.
  void ReadResults(bool (&detected)[MTunerSettings::kStrings], double (&deviation)[MTunerSettings::kStrings]);

  // [audio-thread] The per-frame string detection; allocates nothing. The feeding holds the
  // lock (see MPolyTunerViewWithProcessors::Process).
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
  // Guards the targets, the detection settings below and the results: the feeding tries it,
  // the set-up, UpdateFrequencies and the view's reads wait for it.
  MLock m_Lock;

 private:
  // Takes the detection settings from the settings; under the lock.
  void TakeDetectionSettings();

  std::vector<int> m_Peaks;  // room for every bin's peak, sized at Initialize
  // The detection settings the frames use: the settings' own are edited in place on the
  // GUI thread (a loaded preset among them) while frames run.
  int m_HarmonicCount = 4;
  double m_LevelThreshold = 0.0316227766016838;
  double m_MinAverageLevel = 0.01;
  double m_MaxHarmonicDeviation = 0.05;
};

class MTunerSettingsEditor;

// MPolyTunerView: the tuner display. It shows the monophonic tuner's reading (note, cents,
// frequency and a needle bar) or, while enough strings sound, one row per string of the
// polyphonic tuner with its note and a deviation bar. It holds the settings both tuners
// read, switches the tuner on and off with a left click and opens its settings window on a
// right click (or a Command-click). Either tuner may be null; the view then shows the
// other one.
class MPolyTunerView : public MControl {
 public:
  // Bits of m_ViewFlags. kAutomatic: the string rows only while at least five strings are
  // detected, else the monophonic reading; kMonophonicOnly: always the monophonic reading
  // (the skin's "polytuner" 0).
  enum : uint8_t { kAutomatic = 0x02, kMonophonicOnly = 0x04 };
  // Strings that must sound before the automatic display shows the rows.
  static constexpr int kAutomaticStrings = 5;

  // A view below parent over the two tuners (borrowed; either may be null), whose settings
  // are pointed at the view's from now on: the tuners must outlive the view.
  MPolyTunerView(MControl& parent, const MStringT<60>& id, MPolyTuner* poly, MTuner* mono);
  // Deletes the settings window.
  ~MPolyTunerView() override;

  // Whether the tuner runs: TunerEnabled with a monophonic tuner, else PolyTunerEnabled.
  bool IsTunerEnabled() const;
  // Disabled: which tuner is off ("Tuner Disabled", "PolyTuner Disabled", or "Disabled"
  // with both). Else the string rows (none without a used string) or the monophonic
  // reading (nothing while it has none). The fonts follow the client size at every paint;
  // without the "Roboto" face the texts are left out.
  void Paint(MDrawer& drawer) override;
  // [main-thread] The periodic update: a repaint while the tuner runs.
  void Actualise() override;
  // Left press or double click: toggles the tuner's switch (TunerEnabled with a monophonic
  // tuner, else PolyTunerEnabled). Right press or Command-left press: the settings window,
  // made on the first request, shown. The rest goes to MControl.
  int Event(const MSystemEventParams& params) override;

  MTunerSettings& Settings() { return *m_Settings.GetPointer(); }
  MTunerSettingsEditor* GetSettingsWindow() const { return m_SettingsWindow; }

  MTuner* m_Tuner;
  MPolyTuner* m_Poly;
  MFont m_NoteFont;
  MFont m_DetailFont;
  MFont m_StringFont;
  // Owned; made on the first request. A window destroyed first (with the module's
  // windows) clears this.
  MTunerSettingsEditor* m_SettingsWindow = nullptr;
  MTypeStorage<MTunerSettings, MTunerSettings const&> m_Settings;
  uint8_t m_ViewFlags = kAutomatic;

 protected:
  struct NoLink {};
  // A view whose tuners do not exist yet (members of the derived owner): the owner calls
  // LinkSettings once they are built.
  MPolyTunerView(MControl* parent, const MStringT<60>& id, MPolyTuner* poly, MTuner* mono, NoLink);
  // Points the tuners' settings at the view's.
  void LinkSettings();

 private:
  void Construct();
  void PaintStrings(MDrawer& drawer, const MRectT<int>& client, MColor text, const bool* detected,
                    const double* deviation);
  void PaintReading(MDrawer& drawer, const MRectT<int>& client, MColor text);
  // Loads font from the "Roboto" face at height (pixels, negative: whole pixels), in all
  // capitals; false when the face cannot be had.
  static bool LoadFace(MFont& font, double height);
};

// The tuner settings window: the base frequency, the monophonic tuner's detection mode and
// accuracy, the polyphonic tuner's eight strings, and presets of them in "TunerSettings".
class MTunerSettingsEditor : public MWindow {
 public:
  // A window under the GUI module's root, owned by the window that contains view (none
  // when view is a window itself), editing view's settings in place.
  explicit MTunerSettingsEditor(MPolyTunerView& view);
  ~MTunerSettingsEditor() override;

  // A preset was loaded: the monophonic settings applied and the tuner set up again at its
  // rate; the strings' targets recomputed.
  void OnPreset(MOnNotifyParams& params);
  // The detection mode changed: the monophonic settings applied.
  void OnUpdateTuner(MOnNotifyParams& params);
  // The accuracy changed: the monophonic tuner set up again at its rate.
  void OnInitializeTuner(MOnNotifyParams& params);
  // A string's note changed: the polyphonic targets recomputed.
  void OnUpdateNotes(MOnNotifyParams& params);

  MPolyTunerView* m_View;  // borrowed; null once the view lets go of the window
  std::unique_ptr<MPresetManager> m_Presets;
};

class MPolyTunerViewWithProcessors : public MPolyTunerView {
 public:
  // The display bits (kAutomatic among them) and the skin's "polytuner" 0, which also
  // feeds the polyphonic tuner from the monophonic switch.
  enum : uint8_t { kDisplayMask = 0x03, kPolyTunerOff = kMonophonicOnly };

  // A view outside any tree, or a child of parent (which then owns it); both tuners read
  // the view's settings.
  MPolyTunerViewWithProcessors() : MPolyTunerViewWithProcessors(nullptr, MStringT<60>()) {}
  MPolyTunerViewWithProcessors(MControl* parent, const MStringT<60>& name);
  MPolyTunerViewWithProcessors(MControl& parent, const MStringT<60>& name)
      : MPolyTunerViewWithProcessors(&parent, name) {}

  // [audio-thread] Feeds one channel's block of count samples: the monophonic tuner while
  // "TunerEnabled", the polyphonic one while "PolyTunerEnabled" (or, with kPolyTunerOff,
  // while "TunerEnabled"). Each tuner's lock is only tried: a tuner that is being set up
  // or painted skips the block.
  void Process(float* samples, int count);

  MTuner m_Tuner;
  MPolyTuner m_PolyTuner;
  // The polyphonic tuner's lock (MPolyTuner::m_Lock), which the feeding tries.
  MLock& m_PolyLock = m_PolyTuner.m_Lock;
};
