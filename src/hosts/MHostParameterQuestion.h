#pragma once
// A host's question about a parameter (its value, text or name): hosts ask on any thread,
// the audio thread included, so the engine's parameter lock is only tried. The one helper
// for every adapter.
#include "hosts/MHostValues.h"
#include "kernel/MLock.h"
#include "params/MParameter.h"
#include "plugin/MAudioPlugin.h"

// [any-thread, lock-free] Try-holds the plug-in's parameter lock for the object's lifetime.
class MHostParameterQuestion {
 public:
  // plugin may be null (a closed instance): nothing is held then.
  explicit MHostParameterQuestion(MAudioPlugin* plugin)
      : m_Plugin(plugin), m_Held(plugin && plugin->m_ParameterLock.Enter(false, 1, false)) {}
  ~MHostParameterQuestion() {
    if (m_Held) m_Plugin->m_ParameterLock.Exit(1);
  }
  MHostParameterQuestion(const MHostParameterQuestion&) = delete;
  MHostParameterQuestion& operator=(const MHostParameterQuestion&) = delete;
  // Whether the lock is held (the answers below are empty otherwise).
  bool IsHeld() const { return m_Held; }
  // The parameter behind a host index in the published table while the lock is held, else
  // null (also for an index outside the table).
  MParameter* Get(int index) const {
    if (!m_Held || index < 0 || index >= m_Plugin->GetParameterCount()) return nullptr;
    MAudioPluginBase::MAutomaton* automaton = m_Plugin->GetAutomaton(index);
    return automaton ? automaton->m_Parameter : nullptr;
  }

 private:
  MAudioPlugin* m_Plugin;  // borrowed
  bool m_Held;
};

// [main-thread] After the set-up and after every state load, with the main lock held: each
// published parameter's edited value becomes its answer for the questions the plug-in
// cannot answer at once (MHostValues::Loaded), and the host values set before the load
// began (MHostValues::BeginLoad) end. Waits for
// the parameter lock: with the main lock held no pass of the message thread holds it, and
// the host's questions and the audio thread only try it, briefly.
inline void MHostTakeLoadedValues(MAudioPlugin* plugin, MHostValues& values) {
  if (!plugin) return;
  MLockerT<1> locker(plugin->m_ParameterLock, true, 1);
  const int count = plugin->GetParameterCount() < values.GetCount() ? plugin->GetParameterCount() : values.GetCount();
  for (int i = 0; i < count; ++i) {
    MAudioPluginBase::MAutomaton* automaton = i < plugin->GetRegistryCount() ? plugin->GetAutomaton(i) : nullptr;
    if (automaton && automaton->m_Parameter) values.Loaded(i, automaton->m_Parameter->GetParameterEdited());
  }
}
