// Automation output: the report of every changed parameter after a load, and the engine's
// own report and touch of one change. The report of one change itself and the touch
// dispatch live with the registry (MAudioPluginBase.cpp).
#include <algorithm>
#include <cmath>
#include <vector>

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
    // A sub-plug-in: the plug-in facing the host that registered these parameters reports
    // them itself. Its registry entries are found among each parameter's edit handlers (every
    // registry hooks one there), in the order they were hooked, so no parameter needs an
    // event of its own for this report.
    const auto editHandler =
        static_cast<MEvent<MOnNotifyParams>::Handler::Method>(&MAutomaton::OnChangeEditedHandler);
    std::vector<MAutomaton*> reporters;
    for (int i = 0; i < count; ++i) {
      MParameter& parameter = *GetAutomaton(i)->m_Parameter;
      reporters.clear();
      {
        MEventSynchronizer synchronizer;
        for (int h = 0; h < parameter.m_OnEdited.GetHandlerCount(); ++h) {
          const auto& handler = parameter.m_OnEdited.GetHandler(h);
          if (handler.GetMethod() != editHandler) continue;
          MAutomaton* entry = static_cast<MAutomaton*>(handler.m_Target);
          if (entry->m_Plugin != this && entry->m_Plugin->m_HostInterface) reporters.push_back(entry);
        }
      }
      MOnNotifyParams params{nullptr, &parameter, 0};
      // As an event's handler: an MException of one report does not stop the others.
      for (MAutomaton* entry : reporters) try {
          entry->OnSendAutomationHandler(params);
        } catch (const MException&) {
        }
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
