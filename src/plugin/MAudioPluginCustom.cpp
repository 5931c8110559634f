// The product definition's holder and the engine's operations on it.
#include <algorithm>

#include "kernel/MException.h"
#include "kernel/MStringList.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/MCustomPluginData.h"

// ---- Holder ----------------------------------------------------------------------------------

MAudioPlugin::MCustomPluginData::MCustomPluginData()
    : m_Oversampling(MTypeStorage<int, int>(0), 0, 3) {
  AddPresetID(MStringT<60>());
}

MAudioPlugin::MCustomPluginData::~MCustomPluginData() = default;

bool MAudioPlugin::MCustomPluginData::HasRootAttribute(const char* key) const {
  return FindAttribute(MStringAndHashT<24>(key)) != nullptr;
}

int MAudioPlugin::MCustomPluginData::GetRootInt(const char* key, int fallback) const {
  const MAttribute* attribute = FindAttribute(MStringAndHashT<24>(key));
  return attribute ? attribute->m_Value.GetInt32() : fallback;
}

int MAudioPlugin::MCustomPluginData::GetPublicMulti() const { return GetRootInt("publicmulti", 0); }

bool MAudioPlugin::MCustomPluginData::IsEnablePresetFolders() const { return GetRootInt("presetfolders", 1) != 0; }

void MAudioPlugin::MCustomPluginData::AddPresetID(const MStringT<60>& id) {
  m_PresetIDs.Add(id);
  m_PresetMultiParameters.emplace_back();
  m_PresetModules.emplace_back();
  m_PresetFoldersA.Add(MStringT<60>());
  m_PresetNamesA.Add(MStringT<60>("INIT"));
  m_PresetFoldersB.Add(MStringT<60>());
  m_PresetNamesB.Add(MStringT<60>("INIT"));
}

// ---- Engine operations -----------------------------------------------------------------------

int MAudioPlugin::CustomMaxOversamplingIndex(int maxOversampling) {
  if (maxOversampling < 2) return 0;
  int index = 1;
  for (int value = maxOversampling; value > 3; value /= 2) ++index;
  return index;
}

void MAudioPlugin::InitializeCustomPlugin() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  const int count = std::max(0, data->GetPublicMulti());
  for (auto& values : data->m_ABValues) values.assign(static_cast<size_t>(count), 0.0);
  const int maximum = CustomMaxOversamplingIndex(data->GetRootInt("maxoversampling", 8));
  data->m_Oversampling.m_Maximum = maximum;
  data->m_Oversampling.OnRangeChanged();
  m_EditorResizable = data->GetRootInt("resizable", 1) != 0;
}

void MAudioPlugin::FinalizeCustomPlugin() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  auto* modular = dynamic_cast<MAudioPluginModular*>(this);
  for (MXmlItem::IteratorName it(*data, MStringT<60>("presetid")); it++;) {
    MXmlItem& element = *it.m_Current;
    data->AddPresetID(element.GetAttribute(MStringAndHashT<24>("name"), MStringT<60>()));
    MStringList numbers;
    element.m_Value.GetString().Split(',', numbers);
    std::vector<int>& multis = data->m_PresetMultiParameters.back();
    for (int i = 0; i < numbers.GetCount(); ++i) {
      if (numbers[i].IsEmpty()) continue;
      multis.push_back(MVariant(numbers[i]).GetInt32() - 1);
    }
    MStringList modules;
    element.GetAttribute(MStringAndHashT<24>("Modules"), MStringT<60>()).Split(',', modules);
    auto& records = data->m_PresetModules.back();
    for (int i = 0; i < modules.GetCount(); ++i) {
      MStringT<60> name = modules[i];
      MStringT<60>::CutOffClassificators::Whitespace blank;
      name.CutOffFromBeginningT(blank);
      name.CutOffFromEndT(blank);
      if (name.IsEmpty()) continue;
      auto record = std::make_unique<MModuleToStore>();
      record->m_ID = name;
      if (modular) record->m_Plugin = modular->GetPluginByID(name).m_Plugin;
      records.push_back(std::move(record));
    }
  }
}

void MAudioPlugin::CustomUpdateSelectedBValues() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  data->m_SelectedValues[0].SetValue(data->m_AB == 0 ? 1 : 0);
  data->m_SelectedValues[1].SetValue(data->m_AB != 0 ? 1 : 0);
}
