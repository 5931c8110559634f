#pragma once
// MParameterProxy: a parameter without a value of its own. Every value and text operation
// goes, under a lock, to the parameter GetProxy names at the moment of the call (the range
// proxies of the parameter access sets forward to whatever item holds their index now).
//
// Each call takes one of two guards (value operations, text operations) by an atomic
// change from 0 to 1; a call that finds its guard taken (a target that forwards back into
// the proxy, or a second thread) gets the not-forwarded result at once instead of waiting
// or recursing. The two guards are independent: a text request is served while a value
// operation runs. Then the lock (GetCurrentProxyLock, mode 1; waiting unless
// AllowLockFail) is held while the target is looked up and called, which keeps the owner
// from deleting the target during the call.
//
// Not forwarded, with their results: values 0, default 0.5 (0 when the guard stops the
// call), SetParameterEdited and SetGain false, texts empty, parse 0. The name is always the
// proxy's own.
//
// Threads: any; the audio path may forward through it (one atomic exchange, one lock
// entry, one virtual call, no allocation).
#include <atomic>
#include <cstdint>

#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "params/MParameter.h"

class MParameterProxy : public MParameter {
 public:
  MParameterProxy() = default;
  MParameterProxy(const MParameterProxy&) = delete;
  MParameterProxy& operator=(const MParameterProxy&) = delete;

  // The parameter to forward to (borrowed); none here.
  virtual MParameter* GetProxy() const { return nullptr; }
  virtual MSynchronizer* GetCurrentProxyLock() const { return m_Lock; }
  // Whether a busy lock ends the call with the not-forwarded result instead of waiting.
  virtual bool AllowLockFail() const { return false; }

  // The target's, then (when it reports a change) the proxy's own edited notification,
  // after the lock is left.
  bool SetParameterEdited(double ratio) override;
  // The target's, then the proxy's own processing notification after the lock is left;
  // without a target only the notification.
  bool SetParameterProcessing(double ratio) override;
  double GetParameterProcessing() override;
  double GetParameterEdited() override;
  void InitializeByEdited() override;
  void CopyValueToPrevious() override;
  double GetParameterDefaultValue() override;
  void EnsureRange() override;
  void GenerateRandomSettingsSmart() override;
  bool SetGain(double gain) override;
  MStringT<60> GetParameterValueText() override;
  MStringT<60> GetParameterValueTextFrom01(double ratio) override;
  double ParseParameterValueText(const MStringT<60>& text) override;
  MStringT<60> GetParameterUnitsName() override;
  // The proxy's own name, whatever the target.
  MStringT<60> GetParameterName(char) override { return MStringT<60>(m_Name); }

  // No inline room (MStringT<4>): the names are literals of a static table, kept by pointer.
  MStringT<4> m_Name;
  // Borrowed; null: no lock.
  MSynchronizer* m_Lock = nullptr;

 private:
  template <class R, class F>
  R Forward(std::atomic<int32_t>& guard, R idle, R busy, F call);

  std::atomic<int32_t> m_ValueGuard{0};
  std::atomic<int32_t> m_TextGuard{0};
};
