#pragma once
// A host's question about a parameter (its value, text or name): hosts ask on any thread,
// the audio thread included, so the engine's parameter lock is only tried. The one helper
// for every adapter.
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
