/*
 * Implements the non-template part of the store protocol, with IsSaving choosing the direction.
 * Loading calls HasAttribute and then reads through GetAttribute without a name, so no other
 * lookup on the item may come between the two.
 */
#include "io/MXmlStore.h"

void MXmlStore::StoreNewParameterIDs() {
  if (IsSaving()) {
    m_Item->SetAttribute("#", MVariant(static_cast<int8_t>(1)));
    return;
  }
  int bit = m_Item->HasAttribute("#") ? (m_Item->GetAttribute().GetInt32() & 1) : 0;
  m_Flags = static_cast<unsigned char>((m_Flags & ~kNewParameterIDs) | (bit ? kNewParameterIDs : 0));
}

// For name "v" and index 3 the key is "v3".
MStringT<60> MXmlStore::ElementKey(const MStringT<60>& name, int index) {
  MStringT<60> number;
  number.InitializeInt(index, 10, 0, MChar(' '));
  MStringT<60> key(name);
  key << number;
  return key;
}

void MStorable::Store(MXmlStore& store) {
  if (store.IsSaving()) {
    if (!IsDefault()) store.m_Item->SetAttribute(m_Identifier, MVariant(GetString()));
    return;
  }
  if (store.m_Item->HasAttribute(m_Identifier)) ParseString(store.m_Item->GetAttribute().GetString());
  else SetDefault();
}
