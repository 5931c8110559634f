#include "modulation/MParameterTextProxyFromAudioPlugin.h"

#include "plugin/MAudioPlugin.h"

MParameter* MParameterTextProxy_FromAudioPlugin::GetProxy() const {
  if (!m_Plugin || m_Index < 0 || m_Index >= m_Plugin->GetRegistryCount()) return nullptr;
  auto* automaton = m_Plugin->GetAutomaton(m_Index);
  return automaton ? automaton->m_Parameter : nullptr;
}
