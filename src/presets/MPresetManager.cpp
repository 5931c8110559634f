#include "presets/MPresetManager.h"

#include "io/MXmlItem.h"
#include "params/MParameter.h"
#include "presets/MPresetBase.h"

namespace {

// The part of a preset identifier after its last "~" (all of it without one).
MStringT<60> NameOfIdentifier(const MStringT<60>& identifier) {
  int tilde = -1;
  for (int i = 0; i < identifier.GetLength(); ++i)
    if (identifier[i] == '~') tilde = i;
  return tilde < 0 ? identifier : identifier.GetSubString(tilde + 1, identifier.GetLength() - tilde - 1);
}

}  // namespace

void MPresetManagerState::Store(MXmlStore& store) {
  MXmlItem& item = *store.m_Item;
  if (store.IsSaving()) {
    if (!m_Identifier.IsEmpty()) item.SetAttribute("CurrentPresetID", MVariant(m_Identifier));
    return;
  }
  m_Identifier = item.HasAttribute("CurrentPresetID") ? item.GetAttribute().GetString() : MStringT<60>();
  if (item.HasAttribute("CurrentPresetName")) {
    m_Name = item.GetAttribute().GetString();
    return;
  }
  m_Name = NameOfIdentifier(m_Identifier);
}

void MPresetManager::Initialize(MPresetBase& target, const MStringT<60>& name, MControl* owner,
                                const MStringT<60>& path) {
  m_Target = &target;
  m_Name = name;
  m_Owner = owner;
  m_Path = path;
}

bool MPresetManager::SavePreset(MXmlItem& item, const MStringT<60>& name, MControl& owner) {
  if (!m_Target) return false;
  item.GetRoot()->m_Marks |= MXmlItem::kMarkPreset;
  return m_Target->SavePreset(item, 0, owner, 0, name);
}

bool MPresetManager::LoadPreset(MXmlItem& item, const MStringT<60>& identifier) {
  if (!m_Target) return false;
  item.GetRoot()->m_Marks |= MXmlItem::kMarkPreset;
  if (!m_Target->LoadPreset(item, m_Owner)) return false;
  m_State.m_Identifier = identifier;
  m_State.m_Name = NameOfIdentifier(identifier);
  m_Modified = false;
  UpdatePresetName();
  return true;
}

void MPresetManager::Randomize() {
  if (m_Target) m_Target->RandomizeUsingPresets();
  for (int i = 0; i < m_Parameters.GetCount(); ++i) m_Parameters[i]->GenerateRandomSettings();
  m_OnRandomize.ExecuteImmediately(MOnNotifyParams{nullptr, this, 0});
  m_Modified = true;
  UpdatePresetName();
}

void MPresetManager::UpdatePresetName() { m_ShownName = m_Modified ? MStringT<60>() : m_State.m_Name; }

void MPresetManager::Store(MXmlStore& store) {
  m_State.Store(store);
  if (!store.IsSaving()) {
    m_Modified = false;
    UpdatePresetName();
  }
}
