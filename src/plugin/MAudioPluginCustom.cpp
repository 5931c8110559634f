// The product definition's holder and the engine's operations on it.
#include <algorithm>
#include <cmath>

#include "kernel/MException.h"
#include "io/MXmlStore.h"
#include "kernel/MStringList.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameterEnum.h"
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

int MAudioPlugin::MCustomPluginData::IsShowPresetFolders() const { return GetRootInt("presetfoldersshow", 0); }

int MAudioPlugin::MCustomPluginData::GetPresetIDIndex(const MStringT<60>& id) const {
  for (int i = 0; i < m_PresetIDs.GetCount(); ++i)
    if (MStringT<60>::CompareStrings(m_PresetIDs[i], 0, id, 0, 2147483647) == 0) return i;
  throw MException(MStringT<60>(), MStringT<60>("Unknown preset ID."), 0);
}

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
  for (auto& values : data->m_ABValues) {
    values.Clear(0, 1);
    values.AddMultiple(count, 0.0);
  }
  const int maximum = CustomMaxOversamplingIndex(data->GetRootInt("maxoversampling", 8));
  data->m_Oversampling.m_Maximum = maximum;
  data->m_Oversampling.OnRangeChanged();
  m_EditorResizable = data->GetRootInt("resizable", 1) != 0;
}

void MAudioPlugin::FinalizeCustomPlugin() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  auto* modular = dynamic_cast<MAudioPluginModular*>(this);
  const int macroCount = m_MultiParameters.GetCount();
  for (MXmlItem::IteratorName it(*data, MStringT<60>("presetid")); it++;) {
    MXmlItem& element = *it.m_Current;
    const MStringT<60> id = element.GetExistingAttribute(MStringAndHashT<24>("name")).GetString();
    data->AddPresetID(id);
    MStringList numbers;
    element.m_Value.GetString().Split(',', numbers);
    std::vector<int>& multis = data->m_PresetMultiParameters.back();
    MStringT<60>::CutOffClassificators::Whitespace blank;
    for (int i = 0; i < numbers.GetCount(); ++i) {
      MStringT<60> part = numbers[i];
      part.CutOffFromBeginningT(blank);
      part.CutOffFromEndT(blank);
      if (part.IsEmpty()) continue;
      const int number = MVariant(part).GetInt32();
      // Presets index the macro controls by these numbers: one that names none would
      // reach past the list on every save and load.
      if (number < 1 || number > macroCount)
        throw MException(MStringT<60>(),
                         MStringT<60>::Format("Preset ID {0} names multiparameter {1} (mp count is {2}).")
                             .arg(id)
                             .arg(static_cast<long long>(number))
                             .arg(static_cast<long long>(macroCount)),
                         0);
      multis.push_back(number - 1);
    }
    MStringList modules;
    element.GetAttribute(MStringAndHashT<24>("Modules"), MStringT<60>()).Split(',', modules);
    auto& records = data->m_PresetModules.back();
    for (int i = 0; i < modules.GetCount(); ++i) {
      MStringT<60> name = modules[i];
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

int MAudioPlugin::CustomPublicMultiCount() const {
  const MCustomPluginData* data = m_CustomData.get();
  if (!data) return 0;
  return std::min(data->m_ABValues[0].GetCount(), m_MultiParameters.GetCount());
}

void MAudioPlugin::CustomUpdateOversampling(char setupLatency) {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  auto& choice = data->m_Oversampling;
  const int exponent = std::clamp<int>(choice.m_Storage.GetRaw(), 0, std::max(0, choice.m_Maximum));
  const int factor = MValueIntPow2::Power(exponent);
  if (setupLatency) {
    // The engine's own path: the normal factor's change sets the latency up and reports it.
    SetOversamplingFactor(factor);
    UpdateOversamplingFactor();
    SetupAndUpdateLatency();
    return;
  }
  // Quietly: the factor takes effect with the next set-up, and no latency report goes out now.
  int index = 0;
  if (factor >= 2 && factor <= MOversamplingFactor::Values[MOversamplingFactor::Count - 1])
    while (MOversamplingFactor::Values[index] < factor) ++index;
  auto& value = m_OversamplingNormal->m_Value;
  value.m_Storage.SetChanged(true);
  value.m_Storage.Set(index);
  m_OversamplingNormal->EnsureRange();
  UpdateOversamplingFactor();
}

void MAudioPlugin::CustomStoreModules(MXmlStore& store, std::vector<std::unique_ptr<MModuleToStore>>& modules) {
  const bool preset = (store.m_Item->GetRoot()->m_Marks & MXmlItem::kMarkPreset) != 0;
  for (auto& record : modules) {
    if (!record || !record->m_Plugin) continue;
    if (!record->m_Presets && preset) continue;
    MXmlStore child(store.IsSaving() ? static_cast<unsigned char>(MXmlStore::kSave)
                                     : static_cast<unsigned char>(store.m_Flags & 3),
                    store.m_Item->GetSubItem(record->m_ID));
    record->m_Plugin->Store(child);
  }
}

void MAudioPlugin::CustomCopyMultiToAB() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  const int count = CustomPublicMultiCount();
  MStaticList<double, 0>& chosen = data->m_ABValues[data->m_AB ? 1 : 0];
  // Each control's value as it shows it: where it stands, not where a glide has its
  // targets yet, nor what a control switched off left them at (its value drives them again
  // once it is on), so that the state comes back as it was set.
  for (int i = 0; i < count; ++i) chosen[i] = m_MultiParameters[i]->m_Parameter.GetEdited();
  if (!data->m_ABFilled) {
    data->m_ABValues[data->m_AB ? 0 : 1] = chosen;
    data->m_ABFilled = 1;
  }
}

void MAudioPlugin::CustomCopyABToMulti(char notify) {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  const int count = CustomPublicMultiCount();
  const MStaticList<double, 0>& chosen = data->m_ABValues[data->m_AB ? 1 : 0];
  // Every control takes its value before any runs: a run may switch others off (a source
  // muted switches off the controls of its chain), and one switched off before it took its
  // value would drive its targets with the old one once switched on again.
  std::vector<char> taken(static_cast<size_t>(std::max(count, 0)), 0);
  for (int i = 0; i < count; ++i) {
    MMultiParameter& macro = *m_MultiParameters[i];
    if (!macro.m_Storable) continue;
    double v = chosen[i];
    // A damaged entry is a missing one: the macro control keeps its value.
    if (std::isnan(v)) continue;
    auto& parameter = macro.m_Parameter;
    v = std::clamp(v, parameter.m_Value.m_Minimum, parameter.m_Value.m_Maximum);
    // A state load leaves a control that already holds its value alone: a stored
    // configuration is kept as its controls set it at their values, so that control's
    // targets already stand where a run would put them, and running every control would
    // queue an editor update for each on the main thread at every load, where a host's
    // first values of the next block must find room. A switch between A and B re-announces
    // every control.
    // One still moving (a glide, a host change waiting for a block) is taken all the same:
    // a load ends it at the value.
    if (!notify && parameter.GetEdited() == v && macro.IsAtRest()) continue;
    // Edited and processing value, marked changed even when they stay.
    parameter.LoadValue(v);
    macro.UpdateAfterLoading();
    taken[static_cast<size_t>(i)] = 1;
  }
  for (int i = 0; i < count; ++i) {
    if (!taken[static_cast<size_t>(i)]) continue;
    MMultiParameter& macro = *m_MultiParameters[i];
    // A macro control that drives other macro controls, and a randomizing trigger, take
    // the value silently: driving them would overwrite the other controls or draw anew.
    if (macro.m_ControlsMPs || (macro.m_Mode == MMultiParameterMode::Trigger && macro.m_Randomizer)) continue;
    macro.m_Parameter.NotifyChanged(1, 1, 1);
    macro.Process(notify, 1);
  }
}

void MAudioPlugin::CustomPerformAB() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  CustomCopyMultiToAB();
  data->m_AB = data->m_AB ? 0 : 1;
  CustomUpdateSelectedBValues();
  CustomCopyABToMulti(1);
}

void MAudioPlugin::CustomPerformCopyAB() {
  MCustomPluginData* data = m_CustomData.get();
  if (!data) return;
  const int from = data->m_AB ? 1 : 0;
  // The live values are what the chosen state holds now.
  CustomCopyMultiToAB();
  data->m_ABValues[1 - from] = data->m_ABValues[from];
  MStringList& foldersFrom = from ? data->m_PresetFoldersB : data->m_PresetFoldersA;
  MStringList& foldersTo = from ? data->m_PresetFoldersA : data->m_PresetFoldersB;
  MStringList& namesFrom = from ? data->m_PresetNamesB : data->m_PresetNamesA;
  MStringList& namesTo = from ? data->m_PresetNamesA : data->m_PresetNamesB;
  for (int i = 0; i < foldersFrom.GetCount() && i < foldersTo.GetCount(); ++i) foldersTo[i] = foldersFrom[i];
  for (int i = 0; i < namesFrom.GetCount() && i < namesTo.GetCount(); ++i) namesTo[i] = namesFrom[i];
}
