// Automation output: the report of every changed parameter after a load, and the engine's
// own report and touch of one change. The report of one change itself and the touch
// dispatch live with the registry (MAudioPluginBase.cpp).
#include <algorithm>
#include <cmath>

#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

void MAudioPluginBase::SendAllAutomation() {
  m_AutomationOutputGuard.fetch_add(1);
  MEntryGuard("MAudioPluginInterface::SendAllAutomation", [this] {
    const int count = std::min(GetParameterCount(), GetRegistryCount());
    if (m_HostInterface) {
      for (int i = 0; i < count; ++i) {
        MAutomaton& automaton = *GetAutomaton(i);
        MParameter& parameter = *automaton.m_Parameter;
        if (!parameter.HasFlag(MParameter::kReportedToHost)) continue;
        const double value = parameter.GetParameterEdited();
        if (!(std::fabs(value - automaton.m_LastValue) >= 1e-8)) continue;
        m_HostInterface->ChangeParameterValue(i, value);
        automaton.m_LastValue = value;
      }
      m_HostInterface->FinishAllAutomation();
      return;
    }
    // A sub-plug-in: the host that registered these parameters reports them itself.
    for (int i = 0; i < count; ++i) {
      MParameter& parameter = *GetAutomaton(i)->m_Parameter;
      parameter.m_OnSendAutomation.ExecuteImmediately(MOnNotifyParams{nullptr, &parameter, 0});
    }
  });
  if (m_AutomationOutputGuard.fetch_sub(1) <= 0) m_AutomationOutputGuard.store(0);
}

void MAudioPlugin::SendAutomation(int index, double value) {
  ReportChange(index, value, false);
  // Also when nothing was reported: the touch follows every edit.
  ProcessParameterTouch(index, value);
}

void MAudioPlugin::ProcessParameterTouch(int index, double value) {
  MOnItemParams<double> params;
  params.m_Sender = this;
  params.m_Data = index;
  params.m_Item = value;
  m_OnParameterTouch.ExecuteImmediately(params);
}
