// Host automation input: the one door through which the format adapters hand the engine a
// host's parameter change.
#include "params/MParameter.h"
#include "plugin/MAudioPluginBase.h"

#include "kernel/MEventProcessor.h"

void MAudioPluginBase::ProcessHostAutomationRequest(int offset, int index, double value) {
  // Never wait here: the host may call from its audio thread while a state load holds
  // the locks, and a dropped point is better than a stalled block.
  if (!m_ParameterLock.Enter(false, 1, false)) return;
  MSynchronizer& busy = GetBusyLock();
  if (!busy.Enter(false, 0, false)) {
    m_ParameterLock.Exit(1);
    return;
  }
  struct Release {
    MLock& parameters;
    MSynchronizer& busy;
    ~Release() {
      busy.Exit(0);
      parameters.Exit(1);
    }
  } release{m_ParameterLock, busy};

  if (m_HostInterface && (index < 0 || index >= GetParameterCount())) return;
  MAutomaton* automaton = GetAutomaton(index);
  if (!automaton || !automaton->m_Parameter) return;
  MParameter& parameter = *automaton->m_Parameter;
  if (parameter.m_Plugin && parameter.m_Plugin != this) {
    if (auto* owner = dynamic_cast<MAudioPluginBase*>(parameter.m_Plugin)) {
      owner->ProcessHostAutomationRequest(offset, parameter.m_HostIndex, value);
      return;
    }
  }
  if (!parameter.SetParameterEdited(value)) return;
  // Stepped parameters take no ramp, and right after a set-up no block has run that an
  // event position could refer to.
  if (parameter.HasFlag(MParameter::kDiscrete) || (m_LayoutFlags & 0x2) != 0) {
    parameter.SetParameterProcessing(parameter.GetParameterEdited());
    parameter.m_OnActualise.ExecuteOnceNoCheck(MEventProcessor::Global, MOnNotifyParams{nullptr, &parameter, 0});
    return;
  }
  ScheduleAutomationEvent(offset, index, value);
}
