#pragma once
// Enumeration parameters: one entry of a static table of names (a processing mode, a
// detection mode).
//
//   MParameterEnumBaseT<MValueStaticStringList>  the parameter over the list value
//   MParameterEnumT<E>                           over the table E::Names of an enumeration E
//   MParameterStringList                         over a table a module defines for one parameter
//
// The owner sets up the value's table and count (MValueList::SetTable) before SetE. A ratio
// selects entry round(n × r - 0.5) (halves to even) within 0..n - 1; the ratio of entry i
// is i / (n - 1). Host and editor changes apply at once (discrete).
//
// Stored form: the entry's name under "#" + identifier (SetE sets storing by name), or its
// index as a 32-bit integer. A name that matches no entry loads as entry 0, an index out of
// range is held to the list. Settings from before the "#" marker keep the name under
// "parameter" + identifier + "Enum", or the index under "parameter" + identifier.
//
// Threads: no locks of its own; the engine calls the setters and Store under its locks.
#include <cmath>
#include <cstdint>

#include "params/MParameter.h"
#include "params/MValueList.h"

template <class L>
class MParameterEnumBaseT : public MParameterWithGUI {
 public:
  enum EnumFlag : uint8_t {
    kStoredByName = 0x1,  // stored as the entry's name (else as the index)
  };

  // [main-thread] Registration: Initialize, discrete; current and default := index (the
  // current one held to the list); stored by name.
  void SetE(MPlugin* plugin, const MStringT<4>& name, const MStringT<4>& identifier, const MStringT<4>& help, int index) {
    Initialize(plugin, name, identifier, MStringT<60>(help));
    SetFlag(kDiscrete, true);
    m_Value.m_Storage.Set(index);
    m_Value.EnsureRange();
    m_Value.m_Default = index;
    m_EnumFlags = static_cast<uint8_t>(0x15 | (m_EnumFlags & 0xe0));
    m_Number = 0;
  }

  int GetParameterType() override { return 3; }
  MValue* GetValue() override { return &m_Value; }
  // False when the ratio selects the current entry; otherwise selects it and queues the
  // actualise event.
  bool SetParameterEdited(double ratio) override {
    const int j = IndexOfRatio(ratio);
    if (j == m_Value.m_Storage.GetRaw()) return false;
    m_Value.m_Storage.Set(j);
    m_Value.EnsureRange();
    MParameter::SetParameterEdited(ratio);
    return true;
  }
  double GetParameterProcessing() override { return RatioOf(m_Value.m_Storage.GetRaw()); }
  double GetParameterEdited() override { return RatioOf(m_Value.m_Storage.GetRaw()); }
  double GetParameterDefaultValue() override { return RatioOf(m_Value.m_Default); }
  int GetParameterValueCount() override { return m_Value.m_Count; }
  void EnsureRange() override { m_Value.EnsureRange(); }
  MStringT<60> GetParameterValueText() override { return m_Value.GetText_(); }
  MStringT<60> GetParameterValueTextFrom01(double ratio) override { return m_Value.GetName(IndexOfRatio(ratio)); }
  double ParseParameterValueText(const MStringT<60>& text) override { return m_Value.ParseRatioText(text); }
  void Store(MXmlStore& store, char force) override;
  // Stores or loads the current entry's name under name, independent of the flags (a
  // missing or unknown name loads entry 0 after the range check).
  void StoreValue(MXmlStore& store, const MStringT<60>& name);

  // The first entry whose name equals text (ignoring case and diacritics), or -1.
  int ParseEName(const MStringT<60>& text) const { return m_Value.FindName(text); }

  L m_Value;
  uint8_t m_EnumFlags = 0;
  // Set to 0 by SetE; for editor code.
  int32_t m_Number = 0;

 private:
  // The entry of a ratio, within 0..n - 1 (NaN gives the last).
  int IndexOfRatio(double ratio) const {
    const int n = m_Value.m_Count;
    double j = std::nearbyint(n * ratio - 0.5);
    if (!(j <= n - 1)) j = n - 1;
    if (j < 0) j = 0;
    return static_cast<int>(j);
  }
  double RatioOf(int i) const {
    const int n = m_Value.m_Count;
    if (i > n - 1) i = n - 1;
    if (i < 0) i = 0;
    return static_cast<double>(i) / (n - 1);
  }
  // The attribute's text as an entry, or the default when missing.
  int ReadName(MXmlItem& item, const MStringAndHashT<24>& key) const {
    return item.HasAttribute(key) ? ParseEName(item.GetAttribute().GetString()) : m_Value.m_Default;
  }
  // The attribute's index (default when missing), held to the list.
  int ReadIndex(MXmlItem& item, const MStringAndHashT<24>& key) const {
    int i = item.HasAttribute(key) ? item.GetAttribute().GetInt32() : m_Value.m_Default;
    if (i > m_Value.m_Count - 1) i = m_Value.m_Count - 1;
    if (i < 0) i = 0;
    return i;
  }
};

template <class L>
void MParameterEnumBaseT<L>::Store(MXmlStore& store, char force) {
  if (!TakesPartInStore(store)) return;
  MXmlItem& item = *store.m_Item;
  const bool byName = (m_EnumFlags & kStoredByName) != 0;
  if (store.IsSaving()) {
    m_Value.EnsureRange();
    if (!force && m_Value.m_Storage.GetRaw() == m_Value.m_Default) return;
    const MStringAndHashT<24> key(GetStorageIdentifier(1, force));
    if (byName) item.SetAttribute(key, MVariant(m_Value.GetText_()));
    else item.SetAttribute(key, MVariant(int32_t(m_Value.m_Storage.GetRaw())));
    return;
  }
  int index;
  if (store.UsesNewParameterIDs()) {
    const MStringAndHashT<24> key(GetStorageIdentifier(1, force));
    index = byName ? ReadName(item, key) : ReadIndex(item, key);
  } else {
    const MStringT<60> base = GetStorageIdentifier(0, force);
    MStringT<60> enumName(base);
    enumName << "Enum";
    const MStringAndHashT<24> enumKey(enumName);
    if (byName && item.HasAttribute(enumKey)) index = ParseEName(item.GetAttribute().GetString());
    else index = ReadIndex(item, MStringAndHashT<24>(base));
  }
  m_Value.m_Storage.Set(index);
  m_Value.EnsureRange();
}

template <class L>
void MParameterEnumBaseT<L>::StoreValue(MXmlStore& store, const MStringT<60>& name) {
  const MStringAndHashT<24> key(name);
  const bool byName = (m_EnumFlags & kStoredByName) != 0;
  if (store.IsSaving()) {
    // A missing key reads as the default, so the default is not written.
    if (m_Value.m_Storage.GetRaw() == m_Value.m_Default) return;
    if (byName) store.m_Item->SetAttribute(key, MVariant(m_Value.GetText_()));
    else store.m_Item->SetAttribute(key, MVariant(static_cast<int32_t>(m_Value.m_Storage.GetRaw())));
    return;
  }
  long long index = m_Value.m_Default;
  if (store.m_Item->HasAttribute(key)) {
    // An unknown name gives -1, which the range makes the first item.
    if (byName) index = m_Value.FindName(store.m_Item->GetAttribute().GetString());
    else index = store.m_Item->GetAttribute().GetInt32();
  }
  if (!byName) {
    if (index > m_Value.m_Count - 1) index = m_Value.m_Count - 1;
    if (index < 0) index = 0;
  }
  m_Value.m_Storage.Set(static_cast<int>(index));
  m_Value.EnsureRange();
}

template <class E>
class MParameterEnumT : public MParameterEnumBaseT<MValueStaticStringList> {
 public:
  // The list over E::Names with count entries (the owner may still change the count).
  explicit MParameterEnumT(int count = E::Count) { m_Value.SetTable(E::Names, count); }
};

class MParameterStringList : public MParameterEnumBaseT<MValueStaticStringList> {};
