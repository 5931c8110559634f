#include "plugin/MAudioPlugin.h"

#include "plugin/MAudioPluginInterface.h"

void MAudioPlugin::Setup() {
  MLockerT<1> busy(GetBusyLock(), true, 1);
  MLockerT<1> processing(GetProcessingLock(), true, 1);
  m_SampleRate = m_HostSampleRate;
  m_EditRampLength = static_cast<int>(m_SampleRate * 0.02);
  m_MainChannels = m_FullChannels;
  Setup_Locked();
}

bool MAudioPlugin::ReportLatencyNow(char reinitialise, char force) {
  if (reinitialise && !UpdateLatencyCompensation()) return false;
  const int latency = GetFullLatency();
  if (force || latency != m_LastReportedFullLatency) {
    m_LastReportedFullLatency = latency;
    if (m_HostInterface) m_HostInterface->ReportLatency(m_EnableLatencyReporting ? latency : 0);
    if (reinitialise) {
      MLockerT<1> busy(GetBusyLock(), true, 1);
      MLockerT<1> processing(GetProcessingLock(), true, 1);
      InitLatencyDependentSubSystems();
    }
  }
  DisableNeedReportLatency();
  return true;
}

MStringT<60> MAudioPlugin::GetIDUpToRootPlugin() {
  if (!m_Parent) return GetPluginID();
  MStringT<60> path = m_Parent->GetIDUpToRootPlugin();
  path << " - " << GetPluginID();
  return path;
}
