#include "editors/MAreasGraph.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "io/MXmlStore.h"
#include "params/MValueFrequency.h"

template <class V>
MAreasGraphT<V>::Item::Item() : name("Undefined") {
  for (V* end : {&minimum, &maximum}) {
    end->m_Step = 0.00075;
    end->m_MaximumStep = 0.0075;
  }
  m_Check = 1;
  m_HasCheckBox = 1;
}

template <class V>
MContent MAreasGraphT<V>::Item::GetContent(MListBox& /*listBox*/, MListItemState::Set /*state*/) {
  return MContent(name, MSet<char>{3, 4});
}

template <class V>
void MAreasGraphT<V>::Item::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  for (auto [end, key] : {std::pair<V*, const char*>{&minimum, "Min"}, {&maximum, "Max"}}) {
    MXmlStore child(store, item.GetSubItem(MStringT<60>(key)));
    end->Store(child);
    end->EnsureRange();
  }
  if (store.IsSaving()) {
    item.SetAttribute("Color", MVariant(color.GetString()));
    item.SetAttribute("Enabled", MVariant(static_cast<int32_t>(GetCheck())));
    item.SetAttribute("Row", MVariant(row));
    item.SetAttribute("Height", MVariant(height));
    item.SetAttribute("Name", MVariant(name));
    return;
  }
  color.ParseString(item.GetAttribute("Color", MStringT<60>()));
  MAttribute* enabled = item.FindAttribute("Enabled");
  SetCheck(enabled ? enabled->m_Value.GetInt32() : 1);
  if (MAttribute* attribute = item.FindAttribute("Row")) row = attribute->m_Value.GetInt32();
  if (MAttribute* attribute = item.FindAttribute("Height")) height = attribute->m_Value.GetInt32();
  if (MAttribute* attribute = item.FindAttribute("Name")) name = attribute->m_Value.GetString();
}

namespace {

void StoreFlag(MXmlStore& store, const MStringAndHashT<24>& key, char& flag) {
  if (store.IsSaving()) {
    if (flag) store.m_Item->SetAttribute(key, MVariant(static_cast<int8_t>(1)));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(key);
  flag = attribute && attribute->m_Value.GetInt8() != 0 ? 1 : 0;
}

void StoreAlpha(MXmlStore& store, const MStringAndHashT<24>& key, double& alpha, double storeDefault) {
  if (store.IsSaving()) {
    if (!(std::fabs(alpha - storeDefault) < 1e-10)) store.m_Item->SetAttribute(key, MVariant(alpha));
    return;
  }
  MAttribute* attribute = store.m_Item->FindAttribute(key);
  alpha = attribute ? attribute->m_Value.GetDouble() : storeDefault;
}

}  // namespace

template <class V>
void MAreasGraphT<V>::Store(MXmlStore& store) {
  MLockerT<1> locker(m_Lock, true, 1);
  store.StoreList(m_Areas, "Item", 1);
  if (store.IsSaving()) {
    if (m_RowHeight != 20) store.m_Item->SetAttribute("RowHeight", MVariant(m_RowHeight));
  } else {
    MAttribute* attribute = store.m_Item->FindAttribute("RowHeight");
    m_RowHeight = attribute ? attribute->m_Value.GetInt32() : 20;
  }
  StoreFlag(store, "FromTop", m_FromTop);
  StoreFlag(store, "InvertRows", m_InvertRows);
  StoreFlag(store, "MaximizeRows", m_MaximizeRows);
  StoreAlpha(store, "Alpha", m_Alpha, 0.5);
  StoreAlpha(store, "BorderAlpha", m_BorderAlpha, 1.0);
}

template class MAreasGraphT<MValueFrequencyLog>;
