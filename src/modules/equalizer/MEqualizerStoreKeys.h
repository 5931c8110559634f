#pragma once
// The attribute rules the equaliser's stores share: a value is written only when it differs
// from its store default (doubles by 1e-10 or more), and a missing attribute reads as that
// default. Booleans are kept as 8-bit integers, counts as 32-bit integers.
//
// Stored trees are outside input: every reader here accepts any attribute value (texts are
// read as numbers, a text without a number as 0) and never throws.
#include <cmath>
#include <cstdint>

#include "io/MXmlStore.h"

namespace MEqualizerStoreKeys {

inline void StoreDouble(MXmlStore& store, const char* key, double& value, double storeDefault) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (!(std::fabs(value - storeDefault) < 1e-10)) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(name);
  value = attribute ? attribute->m_Value.GetDouble() : storeDefault;
}

inline void StoreBool(MXmlStore& store, const char* key, bool& value, bool storeDefault) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != storeDefault) store.m_Item->SetAttribute(name, MVariant(static_cast<int8_t>(value ? 1 : 0)));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(name);
  value = attribute ? attribute->m_Value.GetInt8() != 0 : storeDefault;
}

// The same for a switch kept as a byte (0 or 1).
inline void StoreBool(MXmlStore& store, const char* key, char& value, bool storeDefault) {
  bool on = value != 0;
  StoreBool(store, key, on, storeDefault);
  value = on ? 1 : 0;
}

inline void StoreInt(MXmlStore& store, const char* key, int32_t& value, int32_t storeDefault) {
  const MStringAndHashT<24> name{MStringT<60>(key)};
  if (store.IsSaving()) {
    if (value != storeDefault) store.m_Item->SetAttribute(name, MVariant(value));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(name);
  value = attribute ? attribute->m_Value.GetInt32() : storeDefault;
}

// The text of an attribute, or null when the item has none of that name.
inline const MVariant* FindValue(MXmlStore& store, const char* key) {
  MAttribute* attribute = store.m_Item->FindAttribute(MStringAndHashT<24>{MStringT<60>(key)});
  return attribute ? &attribute->m_Value : nullptr;
}

// A child item that is left without attributes and children is removed again, so that a
// default sub-object leaves no trace in the saved tree.
inline void DeleteIfEmpty(MXmlItem* item) {
  if (item && item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0) item->Delete();
}

}  // namespace MEqualizerStoreKeys
