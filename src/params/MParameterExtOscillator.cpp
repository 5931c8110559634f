#include "params/MParameterExtOscillator.h"

#include "plugin/MAudioPluginBase.h"

void MParameterExtOscillator::Bind(MOscillator& oscillator) {
  MOscillator::ParameterSetNormal& edited = oscillator.m_EditedNormal;
  MOscillator::ParameterSetNormal& processing = oscillator.m_ProcessingNormal;
  m_Shape.Bind(oscillator, edited.m_Shape, processing.m_Shape);
  m_CustomMorph.Bind(oscillator, edited.m_EnvelopeDepth, processing.m_EnvelopeDepth);
  m_StepSequencer.Bind(oscillator, edited.m_StepDepth, processing.m_StepDepth);
  m_Smoothness.Bind(oscillator, edited.m_Smoothness, processing.m_Smoothness);
}

void MParameterExtOscillator::AddParametersToPlugin(MAudioPluginBase& plugin) {
  const MStringT<60> none;
  for (MParameter* parameter : {static_cast<MParameter*>(&m_Shape), static_cast<MParameter*>(&m_CustomMorph),
                                static_cast<MParameter*>(&m_StepSequencer), static_cast<MParameter*>(&m_Smoothness)})
    plugin.AddParameter(*parameter, none);
  if (!m_Advanced) return;
  MAdvanced& a = *m_Advanced;
  for (auto& p : a.m_Harmonics) plugin.AddParameter(p, none);
  for (auto& p : a.m_HarmonicKinds) plugin.AddParameter(p, none);
  for (auto& p : a.m_Controls) plugin.AddParameter(p, none);
  plugin.AddParameter(a.m_Switch, none);
  for (auto& envelope : a.m_Envelopes) envelope.AddParametersToPlugin(plugin);
  for (auto& p : a.m_StepControls) plugin.AddParameter(p, none);
  for (auto& p : a.m_Steps) plugin.AddParameter(p, none);
  for (auto& p : a.m_StepShapes) plugin.AddParameter(p, none);
}
