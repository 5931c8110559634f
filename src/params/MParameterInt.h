#pragma once
// MParameterIntT<V>: a parameter holding an integer (counts, sizes, exponents) in an
// integer value V (MValueInt, MValueIntPow2 and their kin). Host and editor changes apply
// at once (discrete). The ratio is linear in the integer, whatever curve V has:
// (x - minimum) / (maximum - minimum), held to 0..1 (a one-value range gives 1). A ratio
// selects the nearest integer, halves to the even one (0..10: 0.55 is 6, 0.45 is 4).
//
// Stored form: a 32-bit integer attribute "#" + identifier, written only away from the
// default; read clamped into the range (missing: the default).
//
// Threads: no locks of its own; the engine calls the setters and Store under its locks.
#include <cmath>
#include <cstdint>
#include <utility>

#include "kernel/MRand.h"
#include "params/MParameter.h"
#include "params/MValue.h"

template <class V>
class MParameterIntT : public MParameterWithGUI {
 public:
  enum IntFlag : uint8_t {
    kRandomAllowed = 0x10,  // GenerateRandomSettings may change the integer
    kIntFlag20 = 0x20,      // set by SetI
    kIntFlag80 = 0x80,      // kept by SetI
  };

  MParameterIntT() = default;
  template <class... Args>
    requires(sizeof...(Args) > 0 && std::is_constructible_v<V, Args && ...>)
  explicit MParameterIntT(Args&&... args) : m_Value(std::forward<Args>(args)...) {}

  // [main-thread] Registration after the owner set the range: Initialize, discrete; the
  // default and the current integer become value (not clamped until the next range check).
  void SetI(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<4>& help, int value) {
    Initialize(plugin, name, identifier, MStringT<60>(help));
    SetFlag(kDiscrete, true);
    m_IntFlags = static_cast<uint8_t>(kIntFlag20 | (m_IntFlags & kIntFlag80));
    m_Value.m_Default = value;
    m_Value.m_Storage.Set(value);
  }

  int GetParameterType() override { return 2; }
  MValue* GetValue() override { return &m_Value; }
  // The nearest integer of the ratio, halves to even, within the range; false when it is
  // the current one. Otherwise sets it and queues the actualise event.
  bool SetParameterEdited(double ratio) override {
    const double minimum = m_Value.m_Minimum;
    const double maximum = m_Value.m_Maximum;
    double x = minimum + (maximum - minimum) * ratio;
    if (!(x >= minimum)) x = minimum;
    if (x > maximum) x = maximum;
    x = std::nearbyint(x);
    if (x == static_cast<double>(m_Value.m_Storage.GetRaw())) return false;
    m_Value.m_Storage.Set(static_cast<int>(x));
    MParameter::SetParameterEdited(ratio);
    return true;
  }
  double GetParameterProcessing() override { return RatioOf(m_Value.m_Storage.GetRaw()); }
  double GetParameterEdited() override { return RatioOf(m_Value.m_Storage.GetRaw()); }
  double GetParameterDefaultValue() override { return RatioOf(m_Value.m_Default); }
  int GetParameterValueCount() override {
    return static_cast<int>(static_cast<long long>(m_Value.m_Maximum) - m_Value.m_Minimum + 1);
  }
  void EnsureRange() override { m_Value.EnsureRange(); }
  // Only with kRandomAllowed: one draw of the global generator picks an integer of the range.
  void GenerateRandomSettings() override {
    if (!(m_IntFlags & kRandomAllowed)) return;
    const uint32_t draw = MRandT<MRandBase, unsigned int>::Global.Next();
    const long long count = static_cast<long long>(m_Value.m_Maximum) - m_Value.m_Minimum + 1;
    if (count <= 0) return;
    m_Value.m_Storage.Set(static_cast<int>(m_Value.m_Minimum + static_cast<long long>(draw % count)));
  }
  MStringT<60> GetParameterValueText() override { return m_Value.GetText_(); }
  MStringT<60> GetParameterValueTextFrom01(double ratio) override { return m_Value.GetRatioText(ratio); }
  double ParseParameterValueText(const MStringT<60>& text) override { return m_Value.ParseRatioText(text); }

  void Store(MXmlStore& store, char force) override {
    if (!TakesPartInStore(store)) return;
    StoreInteger(store, GetStoreAttributeName(store, force), m_Value.m_Default, store.IsSaving() && force);
  }
  // Stores or loads the integer under name, independent of the flags (missing: fallback).
  void StoreValue(MXmlStore& store, const MStringT<60>& name, int fallback) { StoreInteger(store, name, fallback, false); }

  V m_Value;
  uint8_t m_IntFlags = 0;

 private:
  double RatioOf(double x) const {
    double ratio = (x - m_Value.m_Minimum) / (static_cast<double>(m_Value.m_Maximum) - m_Value.m_Minimum);
    if (!(ratio <= 1)) ratio = 1;  // 0/0 of a one-value range
    if (ratio < 0) ratio = 0;
    return ratio;
  }
  void StoreInteger(MXmlStore& store, const MStringT<60>& name, int fallback, bool force) {
    const MStringAndHashT<24> key(name);
    if (store.IsSaving()) {
      if (force || m_Value.m_Storage.GetRaw() != fallback)
        store.m_Item->SetAttribute(key, MVariant(int32_t(m_Value.m_Storage.GetRaw())));
      return;
    }
    int x = store.m_Item->HasAttribute(key) ? store.m_Item->GetAttribute().GetInt32() : fallback;
    if (x > m_Value.m_Maximum) x = m_Value.m_Maximum;
    if (x < m_Value.m_Minimum) x = m_Value.m_Minimum;
    m_Value.m_Storage.Set(x);
  }
};
