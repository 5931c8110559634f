/*
 * Companion ownership, storing and the identifier of values, plus the shared numeric instances.
 */
#include "params/MValue.h"

MValue::~MValue() {
  if (m_CompanionOwned) delete m_Companion;
}

void MValue::SetCompanion(MTaggedObject* companion, bool owned) {
  // Setting the same companion again may change its ownership but must not delete it.
  if (m_CompanionOwned && m_Companion != companion) delete m_Companion;
  m_Companion = companion;
  m_CompanionOwned = owned;
}

void MValue::Store(MXmlStore& store) {
  MStorable::Store(store);
  EnsureRange();
}

void MValue::LoadDefinition(MXmlItem& item) {
  // GetAttribute takes no name, so HasAttribute must select it first.
  if (item.HasAttribute("id")) m_Identifier.SetString(item.GetAttribute().GetString());
}

template class MValueNumber<int, int, 1, 0>;
template class MValueNumber<char, char, 1, 0>;
template class MValueNumber<double, double, 0, 0>;
template class MValueNumber<double, double, 0, 1>;
template class MValueNumber<float, double, 0, 0>;
