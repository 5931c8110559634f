#pragma once
// MOscillatorEditorHarmonicsGenerator: the "Harmonics generator" window of a shape
// generator's editor. It edits the generator's harmonic-generator settings (harmonicity,
// slope, fullness, fundamental, the random seed), the post-processor (sharpen, noise, clean,
// compress, harmonize) and the sample analyser (a loaded audio file, the position and
// averaging of the analysed period, the detection mode and how much of the sample's
// harmonics to take), runs MOscillator::HarmonicGenerator after every change and shows the
// loaded sample with its position mark and the extracted period. Its presets (database
// "MOscillator_HarmonicGenerator") hold the generator settings, the sample's path and its
// analysed harmonics, never the sample itself.
//
// The oscillator editor makes the window on the first press of its "Generator" button and
// shows or hides it afterwards; it owns the window.
//
// Edits reach the generator in one of two ways: a generator whose parameters are published
// to a plug-in and that is assignable takes the knobs' changes through its parameters (the
// knobs forward their change events to the generator's setting events), so the window only
// regenerates the harmonics; any other generator is also re-initialised at once.
//
// Outside input: the sample file is the user's. A stored path whose file is gone (a
// preset, the window's first opening) leaves the generator without a sample and keeps its
// analysed harmonics; a file that fails to load is reported and changes nothing else.
//
// Threads: [main-thread] throughout; the generator guards its tables itself.
#include "editors/MAudioImageGraph.h"
#include "editors/MAxisRenderer.h"
#include "editors/MLineGraph.h"
#include "gui/core/MControl.h"
#include "modulation/MOscillator.h"
#include "params/MValue.h"
#include "params/MValueEnum.h"
#include "presets/MPresetManager.h"

class MEdit;
class MGraphEditor;
class MKnob;
class MOscillatorEditor;
class MSwitcher;

// The value of the detection-mode switcher.
using MValueHarmonicDetectionMode = MValueEnumT<MOscillator::MHarmonicDetectionMode>;

class MOscillatorEditorHarmonicsGenerator : public MWindow {
 public:
  // [main-thread] The window "SignalGenerator_Harmonics_Generator" over editor's window,
  // editing oscillator (both borrowed: they must outlive the window). Loads the sample from
  // the stored path when the generator holds none (a missing file leaves it empty).
  MOscillatorEditorHarmonicsGenerator(MOscillator& oscillator, MOscillatorEditor& editor);
  // The graph editors let go of the graphs and the axis; the controls go with the window.
  ~MOscillatorEditorHarmonicsGenerator() override;

  // [main-thread] The generator on the edited harmonics, the views told; with reinitialise
  // the generator also renders the new harmonics at once.
  void Generate(char reinitialise);
  // [main-thread] Regenerates, re-initialising unless the parameters take the change.
  void OnChangeSettings(MOnNotifyParams& params);
  // [main-thread] A new seed from the global random generator, then Generate(true).
  void OnGenerate(MOnNotifyParams& params);
  // [main-thread] Analyses the sample again (position, averaging, mode), then Generate(true).
  void OnChangeSampleSettings(MOnNotifyParams& params);
  // [main-thread] Asks for an audio file and analyses it; the stored path changes only
  // after a successful load. Cancelling changes nothing; an MException on the way is shown
  // in an error box.
  void OnLoadSample(MOnNotifyParams& params);
  void OnGenerateClick(MOnClickParams& params) { OnGenerate(params); }
  void OnLoadClick(MOnClickParams& params) { OnLoadSample(params); }
  // [main-thread] Shows the sample analyser's controls while a sample is loaded (the sample
  // ratio also while analysed harmonics are kept), refreshes both images and lays the
  // window out again.
  void ActualiseSample();

  // The preset operations: the generator settings through StoreHarmonicGenerator.
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override;
  // Reads the settings, loads the sample from the stored path (a failure leaves none),
  // regenerates and lays out; true.
  bool LoadPreset(MXmlItem& item, MControl* control) override;
  // The random caption button: new generator settings, no sample.
  void RandomizeUsingPresets() override;

  MOscillator& m_Oscillator;      // borrowed
  MOscillatorEditor& m_Editor;    // borrowed
  MAudioImageGraph m_SampleImage;
  MAudioImageGraph m_PeriodImage;
  // Owned by the control tree.
  MGraphEditor* m_SampleEditor = nullptr;
  MGraphEditor* m_PeriodEditor = nullptr;
  MEdit* m_Log = nullptr;
  MKnob* m_SampleRatioKnob = nullptr;
  MKnob* m_AveragingKnob = nullptr;
  MSwitcher* m_DetectionSwitcher = nullptr;
  // The generator's loaded sample and extracted period; borrowed.
  MAudioBuffer* m_Sample;
  MAudioBuffer* m_Period;
  MLineGraphVertical m_PositionMark;
  MValueDouble m_PositionValue;  // over the generator's sample position, 0 .. 1
  MAxisRendererPercents m_Axis;
  MPresetManager m_PresetManager;

 private:
  // Loads the sample from the stored path, or empties it when there is none; a file that
  // cannot be read leaves it empty.
  void LoadStoredSample();
};
