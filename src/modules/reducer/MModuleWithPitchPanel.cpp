/*
 * Registers the pitch panel on request and runs its share of the per-voice block step.
 */
#include "modules/reducer/MModuleWithPitchPanel.h"

MZQV_ModuleWithPitchPanelPlugin::MZQV_ModuleWithPitchPanelPlugin(MPluginCreateParams& params) : MAudioPlugin(params) {}

MZQV_ModuleWithPitchPanelPlugin::~MZQV_ModuleWithPitchPanelPlugin() = default;

void MZQV_ModuleWithPitchPanelPlugin::CreatePitchPanel() {
  // The flag makes a repeated call harmless, and HasPitchPanel reports it from here on.
  if (m_PitchPanelCreated) return;
  m_PitchPanelCreated = true;
  m_PitchGroup.SetG(this, "Pitch", "", "<name>Pitch panel</name> lets you shift the generator upwards or downwards.",
                    0);
  // Group-wise storing runs on through the panel instead of stopping at it.
  m_PitchGroup.SetGuiFlag(MParameterWithGUI::kGuiSectionStart, false);
  m_PitchGroup.SetPresentationColor(0xFF32007F);
  MAudioPluginInstrument::CreatePitchParameters(*this, m_PitchMode, m_Octaves, m_Semitones, m_Cents, MStringT<60>());
}

void MZQV_ModuleWithPitchPanelPlugin::ProcessVoicesBefore(int) {
  // A derived module that overrides this step must still call it, or pending changes and the
  // modulation of Semitones and Cents are not handled.
  if (TakePendingChange()) AnyChangeNotify();
  m_Semitones.PrepareVoicedBlock();
  m_Cents.PrepareVoicedBlock();
}
