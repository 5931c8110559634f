#include "presets/MPresetManager.h"

#include "params/MParameter.h"

void MPresetManager::Randomize() {
  for (int i = 0; i < m_Parameters.GetCount(); ++i) m_Parameters[i]->GenerateRandomSettings();
  m_Modified = true;
  UpdatePresetName();
}

void MPresetManager::UpdatePresetName() { m_ShownName = m_Modified ? MStringT<60>() : m_PresetName; }

void MPresetManager::Store(MXmlStore& store) {
  if (store.IsSaving()) {
    if (!m_PresetName.IsEmpty()) store.m_Item->SetAttribute("Preset", MVariant(m_PresetName));
    return;
  }
  m_PresetName = store.m_Item->GetAttribute("Preset", MStringT<60>());
  m_Modified = false;
  UpdatePresetName();
}
