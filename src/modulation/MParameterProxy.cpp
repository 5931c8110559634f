#include "modulation/MParameterProxy.h"

#include "plugin/MProcessingSide.h"

namespace {

// Holds a guard for one call; Taken() is false when the guard was already set.
class Guard {
 public:
  explicit Guard(std::atomic<int32_t>& guard) : m_Guard(guard) {
    int32_t idle = 0;
    m_Taken = m_Guard.compare_exchange_strong(idle, 1, std::memory_order_acq_rel);
  }
  ~Guard() {
    if (m_Taken) m_Guard.store(0, std::memory_order_release);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  bool Taken() const { return m_Taken; }

 private:
  std::atomic<int32_t>& m_Guard;
  bool m_Taken = false;
};

// Holds the proxy lock (mode 1) for one call, when there is one; Held() is false when it
// could not be entered. The processing side only tries it, whatever the proxy allows: a
// macro control driving a range proxy must not wait for an editor holding the list.
class ProxyLock {
 public:
  ProxyLock(MSynchronizer* lock, bool mayFail) : m_Lock(lock) {
    if (m_Lock) m_Held = m_Lock->Enter(!mayFail && !MProcessingSide::IsHere(), 1, false);
  }
  ~ProxyLock() {
    if (m_Lock && m_Held) m_Lock->Exit(1);
  }
  ProxyLock(const ProxyLock&) = delete;
  ProxyLock& operator=(const ProxyLock&) = delete;
  bool Held() const { return !m_Lock || m_Held; }

 private:
  MSynchronizer* m_Lock;
  bool m_Held = false;
};

}  // namespace

// Guard, lock, target: call(target) for a target, call(nullptr) without one (so that the
// setters can still notify); idle when the lock fails, busy when the guard is taken.
template <class R, class F>
R MParameterProxy::Forward(std::atomic<int32_t>& guard, R idle, R busy, F call) {
  Guard taken(guard);
  if (!taken.Taken()) return busy;
  ProxyLock lock(GetCurrentProxyLock(), AllowLockFail());
  if (!lock.Held()) return idle;
  return call(GetProxy());
}

// The two setters notify the proxy's own listeners after the lock is left (the guard still
// held): a listener that takes the processing lock (a macro control re-processing on a
// range change) would otherwise take it inside the list lock, against the order of the
// audio thread, which maps under the processing lock and then takes the list lock.
bool MParameterProxy::SetParameterEdited(double ratio) {
  Guard taken(m_ValueGuard);
  if (!taken.Taken()) return false;
  {
    ProxyLock lock(GetCurrentProxyLock(), AllowLockFail());
    if (!lock.Held()) return false;
    MParameter* target = GetProxy();
    if (!target || !target->SetParameterEdited(ratio)) return false;
  }
  MParameter::SetParameterEdited(ratio);
  return true;
}

bool MParameterProxy::SetParameterProcessing(double ratio) {
  Guard taken(m_ValueGuard);
  if (!taken.Taken()) return false;
  {
    ProxyLock lock(GetCurrentProxyLock(), AllowLockFail());
    if (!lock.Held()) return false;
    if (MParameter* target = GetProxy()) target->SetParameterProcessing(ratio);
  }
  return MParameter::SetParameterProcessing(ratio);
}

double MParameterProxy::GetParameterProcessing() {
  return Forward(m_ValueGuard, 0.0, 0.0, [](MParameter* target) { return target ? target->GetParameterProcessing() : 0.0; });
}

double MParameterProxy::GetParameterEdited() {
  return Forward(m_ValueGuard, 0.0, 0.0, [](MParameter* target) { return target ? target->GetParameterEdited() : 0.0; });
}

void MParameterProxy::InitializeByEdited() {
  Forward(m_ValueGuard, 0, 0, [](MParameter* target) {
    if (target) target->InitializeByEdited();
    return 0;
  });
}

void MParameterProxy::CopyValueToPrevious() {
  Forward(m_ValueGuard, 0, 0, [](MParameter* target) {
    if (target) target->CopyValueToPrevious();
    return 0;
  });
}

double MParameterProxy::GetParameterDefaultValue() {
  return Forward(m_ValueGuard, 0.5, 0.0,
                 [](MParameter* target) { return target ? target->GetParameterDefaultValue() : 0.5; });
}

void MParameterProxy::EnsureRange() {
  Forward(m_ValueGuard, 0, 0, [](MParameter* target) {
    if (target) target->EnsureRange();
    return 0;
  });
}

void MParameterProxy::GenerateRandomSettingsSmart() {
  Forward(m_ValueGuard, 0, 0, [](MParameter* target) {
    if (target) target->GenerateRandomSettingsSmart();
    return 0;
  });
}

bool MParameterProxy::SetGain(double gain) {
  return Forward(m_ValueGuard, false, false, [&](MParameter* target) { return target ? target->SetGain(gain) : false; });
}

MStringT<60> MParameterProxy::GetParameterValueText() {
  return Forward(m_TextGuard, MStringT<60>(), MStringT<60>(),
                 [](MParameter* target) { return target ? target->GetParameterValueText() : MStringT<60>(); });
}

MStringT<60> MParameterProxy::GetParameterValueTextFrom01(double ratio) {
  return Forward(m_TextGuard, MStringT<60>(), MStringT<60>(), [&](MParameter* target) {
    return target ? target->GetParameterValueTextFrom01(ratio) : MStringT<60>();
  });
}

double MParameterProxy::ParseParameterValueText(const MStringT<60>& text) {
  return Forward(m_TextGuard, 0.0, 0.0, [&](MParameter* target) { return target ? target->ParseParameterValueText(text) : 0.0; });
}

MStringT<60> MParameterProxy::GetParameterUnitsName() {
  return Forward(m_TextGuard, MStringT<60>(), MStringT<60>(),
                 [](MParameter* target) { return target ? target->GetParameterUnitsName() : MStringT<60>(); });
}
