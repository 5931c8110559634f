/*
 * Resolves the target through the owner's index on each call and keeps no pointer to it, so a
 * changed index takes effect at the next lookup.
 */
#include "modulation/MParameterTextProxyFromAudioPlugin.h"

#include "plugin/MAudioPlugin.h"

void MParameterTextProxy_FromAudioPlugin::SetUp(const MStringT<60>& name, double fallback) {
  m_Value.m_Minimum = 0;
  m_Value.m_Maximum = 1;
  m_Value.m_Default = fallback;
  m_Value.m_Storage.SetQuietly(fallback);
  SetD(nullptr, MStringT<4>(name), "~", "");
}

MParameter* MParameterTextProxy_FromAudioPlugin::GetProxy() const {
  if (!m_Plugin || !m_Index) return nullptr;
  // Read once, so the range check and the lookup use the same number.
  const int32_t index = *m_Index;
  if (index < 0 || index >= m_Plugin->GetRegistryCount()) return nullptr;
  auto* automaton = m_Plugin->GetAutomaton(index);
  return automaton ? automaton->m_Parameter : nullptr;
}
