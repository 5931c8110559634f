#pragma once
// MZQV_ModuleWithPitchPanelPlugin: the base of a module that can follow the pitch of the notes
// that drive its voices. It owns the members of a "Pitch" panel (a group and the four pitch
// parameters of MAudioPluginInstrument) without registering them: a derived module calls
// CreatePitchPanel from its InitializePluginFeatures when it runs in the per-voice modulation
// mode, and reads a voice's frequency through MAudioPluginInstrument::GeneratePitchArray.
// Outside that mode the members stay unregistered: neither stored, automated nor shown, and
// the block step finds no modulation processors.
//
// Threads: CreatePitchPanel runs during initialisation; ProcessVoicesBefore on the audio
// thread inside the processing lock.
#include "params/MParameterBool.h"
#include "plugin/MAudioPluginInstrument.h"

class MZQV_ModuleWithPitchPanelPlugin : public MAudioPlugin {
 public:
  // The members unconfigured; no identity, nothing registered.
  explicit MZQV_ModuleWithPitchPanelPlugin(MPluginCreateParams& params);
  ~MZQV_ModuleWithPitchPanelPlugin() override;

  // [main-thread] Registers the panel once, after the module's own parameters: the group
  // "Pitch" as a plain section header (value off, ID its name) that does not start a group
  // of its own when stored group-wise, then mode, octaves, semitones and cents.
  void CreatePitchPanel();
  bool HasPitchPanel() const { return m_PitchPanelCreated; }

  // [audio-thread] The pending change first (AnyChangeNotify), then the block step of
  // Semitones and Cents where they have modulation processors.
  void ProcessVoicesBefore(int count) override;

  MParameterGroup m_PitchGroup;
  MAudioPluginInstrument::ModeParameter m_PitchMode;
  MAudioPluginInstrument::OctavesParameter m_Octaves;
  MAudioPluginInstrument::PitchParameter m_Semitones;
  MAudioPluginInstrument::PitchParameter m_Cents;

 private:
  bool m_PitchPanelCreated = false;
};
