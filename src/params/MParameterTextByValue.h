#pragma once
// A real-valued parameter whose texts can be borrowed from another value object, the proxy.
// The multiband host's crossover points are frequencies, but for crossover types that split
// by level, position or share the same parameters must read and parse as those instead. The
// stored number, its range, automation and storage never change with the proxy; only texts.
//
//   MValueTextByValueT<V>           the value with the proxy-aware text layer
//   MValueParameterTextByValueT<V>  that value, bound to the parameter that owns it
//   MParameterTextByValueT<V>       the parameter, with its own lock guarding the proxy
//
// Instantiated over MValueFrequencyLog: without a proxy, texts are hertz of 10^value.
//
// Threads: the proxy pointer is written by the owner (main thread) and read by host threads
// and the editor; both hold the parameter's MLock (recursive, so a text request entering
// through the parameter takes it twice). The stored value is not guarded by that lock.
#include "kernel/MLock.h"
#include "params/MParameterDouble.h"
#include "params/MValueFrequency.h"

template <class V>
class MValueTextByValueT : public V {
 public:
  using V::V;

  // The lock that guards the proxy (null: none is taken) and the proxy itself (null: own
  // texts). Neither is owned.
  MSynchronizer* m_ProxyLock = nullptr;
  MValue* m_Proxy = nullptr;

  virtual MValue* GetProxy() const { return m_Proxy; }
  virtual MSynchronizer* GetCurrentProxyLock() const { return m_ProxyLock; }

  // The text of the stored value's position (0 for an empty range).
  MStringT<60> GetText_() const override {
    MLockerT<1> locker(GetCurrentProxyLock());
    return GetRatioText(StoredRatio());
  }
  // Parses through the proxy when there is one; true when the stored number changed.
  bool SetText_(const MStringT<60>& text) override {
    MLockerT<1> locker(GetCurrentProxyLock());
    const double v = this->RatioToValue(ParseRatioText(text));
    this->m_Storage.SetChanged(true);
    const bool changed = v != this->m_Storage.GetRaw();
    if (changed) this->m_Storage.SetQuietly(v);
    this->EnsureRange();
    return changed;
  }
  MStringT<60> GetRatioText(double ratio) const override {
    MLockerT<1> locker(GetCurrentProxyLock());
    if (MValue* proxy = GetProxy()) return proxy->GetRatioText(ratio);
    return V::GetRatioText(ratio);
  }
  // Without a proxy, a text that is not a positive frequency gives position 0.
  double ParseRatioText(const MStringT<60>& text) const override {
    MLockerT<1> locker(GetCurrentProxyLock());
    if (MValue* proxy = GetProxy()) return proxy->ParseRatioText(text);
    return V::ParseRatioText(text);
  }

  double StoredRatio() const {
    if (!(this->m_Minimum != this->m_Maximum)) return 0;
    return this->ValueToRatio(static_cast<double>(this->m_Storage.GetRaw()));
  }
};

template <class V>
class MValueParameterTextByValueT : public MValueTextByValueT<V> {
 public:
  using MValueTextByValueT<V>::MValueTextByValueT;

  // The parameter that holds this value; it writes the proxy through the same field.
  MParameter* m_Owner = nullptr;
};

template <class V>
class MParameterTextByValueT : public MParameterDoubleT<MValueParameterTextByValueT<V>, double> {
  using Base = MParameterDoubleT<MValueParameterTextByValueT<V>, double>;

 public:
  // "value", 20 Hz to 20 kHz, default and value 440 Hz, steps 0.00075 and 0.0075 (log10
  // units), the proxy lock is this parameter's own lock, no proxy. The owner then names it
  // and calls SetD.
  MParameterTextByValueT()
      : Base(MTypeStorage<double, double>(MValueFrequencyLog::kLog440), MValueFrequencyLog::kLog20,
             MValueFrequencyLog::kLog20000) {
    this->m_Value.m_Step = 0.00075;
    this->m_Value.m_MaximumStep = 0.0075;
    this->m_Value.m_ProxyLock = &m_Lock;
    this->m_Value.m_Owner = this;
  }

  // [main-thread] Attaches a proxy (null detaches); the proxy stays the caller's.
  void SetProxy(MValue* proxy) {
    MLockerT<1> locker(m_Lock);
    this->m_Value.m_Proxy = proxy;
  }
  MValue* GetProxy() {
    MLockerT<1> locker(m_Lock);
    return this->m_Value.m_Proxy;
  }

  MStringT<60> GetParameterValueText() override {
    MLockerT<1> locker(m_Lock);
    if (MValue* proxy = this->m_Value.GetProxy()) return proxy->GetRatioText(this->m_Value.StoredRatio());
    return this->m_Value.GetText_();
  }
  MStringT<60> GetParameterValueTextFrom01(double ratio) override {
    MLockerT<1> locker(m_Lock);
    return this->m_Value.GetRatioText(ratio);
  }
  double ParseParameterValueText(const MStringT<60>& text) override {
    MLockerT<1> locker(m_Lock);
    return this->m_Value.ParseRatioText(text);
  }

  MLock m_Lock;
};
