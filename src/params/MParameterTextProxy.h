#pragma once
// Text proxies: a parameter with a value of its own (0..1) whose texts are those of another
// parameter, so that macro-control and MIDI-controller ranges read and parse in the target
// parameter's units.
//
//   MValueTextByParameter     a 0..1 value whose ratio texts come from the parameter
//                             GetProxy names (none here: its own texts)
//   MValueParameterTextProxy  the value of a text proxy: asks its owning parameter for the
//                             proxy and the lock
//   MParameterTextProxy       the parameter over it; derived classes say which parameter
//                             they stand for (GetProxy)
//
// Stored form: the double parameter's (written only away from the default by 1e-10 or
// more; loaded clamped into the range).
//
// Threads: forming or parsing a text holds GetCurrentProxyLock() (the lock of whatever owns
// the target) while the target is looked up and asked. A value's guard turns a nested
// request (a target that asks back) into an empty text or a parse result of 0 at once.
#include <atomic>

#include "kernel/MLock.h"
#include "params/MParameterDouble.h"
#include "params/MValue.h"

class MParameterTextProxy;

class MValueTextByParameter : public MValueDouble {
 public:
  MValueTextByParameter() = default;

  // The parameter whose texts are borrowed (borrowed pointer); none here.
  virtual MParameter* GetProxy() const { return nullptr; }
  // The lock to hold while the proxy is used; null: none.
  virtual MSynchronizer* GetCurrentProxyLock() const { return m_Lock; }

  // The text of the current value's ratio (ratio 0 for an empty range, where the ratio of
  // any value is undefined); without a proxy the value reads as a percentage.
  MStringT<60> GetText_() const override;
  // Typed text through the proxy's parse: the ratio it gives becomes the value. The value
  // is marked changed in any case; true only when the number differs from the current one.
  // The range check runs on every path.
  bool SetText_(const MStringT<60>& text) override;
  // The proxy's text of ratio, or the value's own; empty for a nested request.
  MStringT<60> GetRatioText(double ratio) const override;
  // The proxy's parse of text, or the value's own; 0 for a nested request.
  double ParseRatioText(const MStringT<60>& text) const override;

  // Borrowed; null until set.
  MSynchronizer* m_Lock = nullptr;

 private:
  mutable std::atomic<int32_t> m_Guard{0};
};

class MValueParameterTextProxy : public MValueTextByParameter {
 public:
  MValueParameterTextProxy() = default;

  // What the owning parameter answers; none without an owner.
  MParameter* GetProxy() const override;
  MSynchronizer* GetCurrentProxyLock() const override;

  // Borrowed: the text proxy whose value this is (set by its constructor).
  MParameterTextProxy* m_Owner = nullptr;
};

class MParameterTextProxy : public MParameterDoubleT<MValueParameterTextProxy, double> {
 public:
  MParameterTextProxy() { m_Value.m_Owner = this; }

  // The parameter whose texts this one shows (borrowed); none here.
  virtual MParameter* GetProxy() const { return nullptr; }
  virtual MSynchronizer* GetCurrentProxyLock() const { return m_ProxyLock; }

  // With a proxy other than itself: the proxy's text of this parameter's own ratio, of
  // ratio, or its parse of text; otherwise the value's own texts (a percentage). The lock
  // is held for the call; "Could not acquire lock." when it cannot be entered.
  MStringT<60> GetParameterValueText() override;
  MStringT<60> GetParameterValueTextFrom01(double ratio) override;
  double ParseParameterValueText(const MStringT<60>& text) override;

  // Borrowed; null until the owner sets it.
  MSynchronizer* m_ProxyLock = nullptr;
};
