/*
 * Passes text requests to another parameter, or answers them as percentages when there is none. A
 * parameter call takes the lock, looks up its proxy and hands the request over. Without a proxy it
 * goes to m_Value, which takes its guard, enters the lock again and repeats the lookup through
 * m_Owner. Requests made directly on the value start at that guard.
 */
#include "params/MParameterTextProxy.h"

#include <cmath>

#include "kernel/MLocale.h"

namespace {

// Holds a value's guard for one text request; Taken() is false for a nested request.
class TextGuard {
 public:
  explicit TextGuard(std::atomic<int32_t>& guard) : m_Guard(guard) {
    int32_t idle = 0;
    // The exchange fails at once instead of waiting, so a target that asks back cannot block on
    // its own outer request.
    m_Taken = m_Guard.compare_exchange_strong(idle, 1, std::memory_order_acq_rel);
  }
  ~TextGuard() {
    // Only the taker clears the guard; a refused request would otherwise release it under the
    // outer one.
    if (m_Taken) m_Guard.store(0, std::memory_order_release);
  }
  bool Taken() const { return m_Taken; }

 private:
  std::atomic<int32_t>& m_Guard;
  bool m_Taken = false;
};

}  // namespace

// ---- MValueTextByParameter ------------------------------------------------------------------

MStringT<60> MValueTextByParameter::GetText_() const {
  // ValueToRatio would turn the 0/0 of an empty range into 1, hence the test.
  const double ratio = m_Maximum != m_Minimum ? ValueToRatio(m_Storage.GetRaw()) : 0.0;
  return GetRatioText(ratio);
}

bool MValueTextByParameter::SetText_(const MStringT<60>& text) {
  const double ratio = ParseRatioText(text);
  m_Storage.SetChanged(true);
  // A text that reads as no number ("nan") leaves the value as it is.
  if (std::isnan(ratio)) {
    EnsureRange();
    return false;
  }
  const double value = RatioToValue(ratio);
  const bool changed = value != m_Storage.GetRaw();
  if (changed) m_Storage.Set(value);
  EnsureRange();
  return changed;
}

MStringT<60> MValueTextByParameter::GetRatioText(double ratio) const {
  TextGuard guard(m_Guard);
  // Refused before the lock is touched.
  if (!guard.Taken()) return MStringT<60>();
  MLockerT<1> lock(GetCurrentProxyLock());
  if (MParameter* proxy = GetProxy()) return proxy->GetParameterValueTextFrom01(ratio);
  return Locale.PercentsToString(RatioToValue(ratio));
}

double MValueTextByParameter::ParseRatioText(const MStringT<60>& text) const {
  TextGuard guard(m_Guard);
  if (!guard.Taken()) return 0;
  MLockerT<1> lock(GetCurrentProxyLock());
  if (MParameter* proxy = GetProxy()) return proxy->ParseParameterValueText(text);
  // Typed "25" gives 0.25, which in the range 0..1 is ratio 0.25; "150" gives 1.5 and is held at
  // ratio 1.
  return ValueToRatio(text.GetDouble() * 0.01);
}

// ---- MValueParameterTextProxy ---------------------------------------------------------------

MParameter* MValueParameterTextProxy::GetProxy() const {
  if (!m_Owner) return nullptr;
  MParameter* proxy = m_Owner->GetProxy();
  // A proxy standing for itself would ask itself back: it shows its own texts instead.
  return proxy == m_Owner ? nullptr : proxy;
}

MSynchronizer* MValueParameterTextProxy::GetCurrentProxyLock() const {
  return m_Owner ? m_Owner->GetCurrentProxyLock() : m_Lock;
}

// ---- MParameterTextProxy --------------------------------------------------------------------

MStringT<60> MParameterTextProxy::GetParameterValueText() {
  MLockerT<1> lock(GetCurrentProxyLock());
  MParameter* proxy = GetProxy();
  // Without the test against this, a parameter naming itself would call itself endlessly.
  if (proxy && proxy != this) return proxy->GetParameterValueTextFrom01(GetParameterEdited());
  return m_Value.GetText_();
}

MStringT<60> MParameterTextProxy::GetParameterValueTextFrom01(double ratio) {
  MLockerT<1> lock(GetCurrentProxyLock());
  MParameter* proxy = GetProxy();
  if (proxy && proxy != this) return proxy->GetParameterValueTextFrom01(ratio);
  return m_Value.GetRatioText(ratio);
}

double MParameterTextProxy::ParseParameterValueText(const MStringT<60>& text) {
  MLockerT<1> lock(GetCurrentProxyLock());
  MParameter* proxy = GetProxy();
  if (proxy && proxy != this) return proxy->ParseParameterValueText(text);
  return m_Value.ParseRatioText(text);
}
