#pragma once
// MOscillatorEditorAdvanced: the window "Advanced settings" of a shape generator
// (MOscillator), opened from the oscillator editor's "Advanced" button. It edits what the
// main editor does not show: the global switches (normalisation, inversion, crossfading,
// the position display, the 1-to-0 smoothing), the custom sample and its depth, the four
// phase transformations, the fundamental and harmonics 2 .. 8 with their phases, the
// post-processing stage and the two transformation curves.
//
// The controls edit the generator's edited settings in place (the window keeps no copy);
// switches and curves re-render the generator at once, the knobs through the main editor,
// which listens to the window's change event. The window actualises itself on the
// generator's advanced-settings event. Presets ("MOscillator_AdvancedSettings") hold the
// advanced settings only, so loading one leaves the shape, the blends and the mode alone.
//
// "Depth" and "Clear" are enabled exactly while the generator has a custom sample. A
// failure to load or clear a sample (an MException, such as "The specified sample is
// empty.") is shown in an error box; the window stays open and nothing else changes.
//
// Threads: [main-thread] throughout; the generator renders under its own lock.
#include "editors/MEnvelopeEditor.h"
#include "gui/core/MControl.h"
#include "presets/MPresetManager.h"

class MCaptionButton;
class MOscillator;
class MOscillatorEditor;

class MOscillatorEditorAdvanced : public MWindow {
 public:
  // [main-thread] The window "SignalGenerator_AdvancedSettings" over editor's window for
  // oscillator (both borrowed; they must outlive the window). Built hidden.
  MOscillatorEditorAdvanced(MOscillator& oscillator, MOscillatorEditor& editor);
  // The preset manager, then the control list and the controls.
  ~MOscillatorEditorAdvanced() override;

  // The base's naming first (false when refused), then the advanced settings into item.
  bool SavePreset(MXmlItem& item, int index, MControl& control, char named, const MStringT<60>& name) override;
  // The advanced settings from item, rendered; the sample controls follow the generator,
  // the window initialises again and its change event is queued. True. The generator's
  // store may throw MException (a broken sample).
  bool LoadPreset(MXmlItem& item, MControl* control) override;

  // Handlers. The generator renders its edited settings at once.
  void OnActualiseImmediate(MOnNotifyParams& params);
  // A caption-bar switch changed: the render, then the window's change at once.
  void OnSwitchChange(MOnItemParams<MCaptionButton*>& params);
  // Asks for an audio file ("Load a custom sample") and makes it the custom sample.
  void OnLoadCustomSample(MOnClickParams& params);
  void OnClearCustomSample(MOnClickParams& params);
  // A harmonic's level (attached value 2k) or phase (2k + 1) changed: the generator's
  // level or phase event for item k, this window as sender.
  void OnShapeHarmonicChangeHandler(MOnNotifyParams& params);

  MOscillator& GetOscillator() const { return *m_Oscillator; }
  MEnvelopeEditorControl* GetShapeTransformEditor() const { return m_ShapeTransform; }
  MEnvelopeEditorControl* GetAmplitudeTransformEditor() const { return m_AmplitudeTransform; }
  MControlList& GetCustomSampleControls() { return m_CustomSampleControls; }
  MPresetManager& GetPresetManager() { return m_PresetManager; }

 private:
  // The sample controls enabled exactly when the generator has a custom sample.
  void EnableSampleControls();
  // After a custom sample was loaded or cleared: the oscillator renders anew, the sample
  // controls follow and the window's change is announced.
  void SampleChanged();

  MOscillator* m_Oscillator;                              // borrowed
  MEnvelopeEditorControl* m_ShapeTransform = nullptr;     // owned by the control tree
  MEnvelopeEditorControl* m_AmplitudeTransform = nullptr; // owned by the control tree
  MControlList m_CustomSampleControls;                    // borrowed controls
  MPresetManager m_PresetManager;
};
