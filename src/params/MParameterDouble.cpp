/*
 * Gives the double parameter base its default zero gain slot and the lifetime and registration of
 * the one modulation processor it may own.
 */
#include "params/MParameterDouble.h"

#include "plugin/MAudioPluginBase.h"

MParameterDoubleBase::~MParameterDoubleBase() { delete m_ModulationProcessor; }

bool MParameterDoubleBase::ProcessGainParameter(int, double& start, double& step, double) {
  start = 0;
  step = 0;
  return false;
}

void MParameterDoubleBase::EnableModulation(MModulationManager* manager) {
  // Keeps the first processor and its manager; a second allocation would leak the first.
  if (m_ModulationProcessor) return;
  SetFlag(kModulatable, true);
  m_ModulationProcessor = new MModulationProcessor(manager, this, m_Plugin);
}

void MParameterDoubleBase::AddParametersToPlugin(MAudioPluginBase& plugin, const MStringT<60>& group) {
  plugin.AddParameter(*this, group);
  if (m_ModulationProcessor) m_ModulationProcessor->AddParametersToPlugin(plugin, group);
}
