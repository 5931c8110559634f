#include "product/MCustomPlugin.h"

#include <cmath>
#include <exception>
#include <memory>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "kernel/MModule.h"
#include "kernel/MStringList.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "plugin/MCustomPluginData.h"
#include "MCustomPluginEmbedded.h"

namespace {

// Set by tests only, before any product is made (main thread).
const MCustomPluginSources* ReplacedSources = nullptr;

// Reads one embedded item into tree.
void LoadItem(MXmlItem& tree, const void* data, size_t size) {
  MMemoryStream stream;
  stream.Attach(const_cast<void*>(data), static_cast<long long>(size));
  tree.Load(stream);
}

// The signed number a text starts with: an optional "-" and the digits after it.
int LeadingNumber(const MStringT<60>& text) { return MVariant(text).GetInt32(); }

}  // namespace

MCustomPlugin::MCustomPlugin(MPluginCreateParams& params) : MCustomPlugin(params, MCustomPluginSources::Current()) {}

MCustomPlugin::MCustomPlugin(MPluginCreateParams& params, const MCustomPluginSources& sources)
    : MHivemesh1Plugin(params), m_Sources(sources) {
  InitializePluginID(MStringT<60>(kIdentity), MStringT<60>());
  m_CustomData.reset(new MCustomPluginData());
  CustomUpdateSelectedBValues();
  LoadItem(*m_CustomData, sources.m_Definition, sources.m_DefinitionSize);
  // The tree reader loads nothing, without complaint, from bytes of no form it knows (a
  // damaged compressed item among them): a product without its definition must not start.
  if (MStringT<60>::CompareStringsCS(m_CustomData->m_Name, 0, MStringT<60>("plugin"), 0, 2147483647) != 0)
    throw MException(MStringT<60>(), MStringT<60>("The product definition could not be read."), 0);
  m_Shared.m_FeatureFlags.Load(*m_CustomData);
}

MCustomPlugin::~MCustomPlugin() = default;

void MCustomPlugin::InitializePluginFeatures() {
  MHivemesh1Plugin::InitializePluginFeatures();
  m_Features.m_MinChannels = 1;
  m_Features.m_MaxChannels = 2;
  m_Features.m_SurroundCapable = false;
  m_Features.m_MultiParameterAutomationLimit = 2147483647;
  m_Features.m_PublishMultiParametersOnly = true;
  m_Features.m_SubPluginsPublishMultiParametersOnly = true;
  if (MModule* module = GetCreateParams().m_Module) module->SetModuleID(GetPluginID());

  const MCustomPluginData& definition = *m_CustomData;
  m_Features.m_MultiParameterCount = definition.GetRootInt("multi", 0);
  // The root's macro count is the definition's, not the modular host's larger root default.
  m_Features.m_MultiParameterCountOverride = 0;
  m_Features.m_LFOCount = definition.GetRootInt("mod", 0);
  m_Features.m_MIDIControllerCount = definition.GetRootInt("midi", 0);
  if (definition.GetRootInt("resetonpreset", 0) != 0) m_Features.m_ResetOnPreset = true;
  const int buses = definition.GetRootInt("sidechain", 0) != 0 ? 2 : 1;
  m_InputBusCount = buses;
  m_ActiveInputBusCount = buses;
  InitializeCustomPlugin();
  const int smart = definition.GetRootInt("smartinterpolation", 32);
  m_Shared.m_SmartInterpolation1 = smart;
  m_Shared.m_SmartInterpolation2 = smart;
}

void MCustomPlugin::FinalizePluginFeatures() {
  MHivemesh1Plugin::FinalizePluginFeatures();
  MXmlItem& definition = *m_CustomData;
  if (!definition.HasSubItem(MStringT<60>("ignoremultiparameters"))) return;
  const MStringT<60> text = definition.GetSubItem()->m_Value.GetString();
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->m_Storable = true;
  MStringList pieces;
  text.Split(',', pieces);
  for (int i = 0; i < pieces.GetCount(); ++i) {
    const int n = LeadingNumber(pieces[i]);
    if (n < 1 || n > m_MultiParameters.GetCount())
      throw MException(MStringT<60>(), MStringT<60>("Incorrect ignore multiparameters settings."), 0);
    m_MultiParameters[n - 1]->m_Storable = false;
    m_MultiParameters[n - 1]->m_StorableInPresets = false;
  }
}

void MCustomPlugin::InitializePlugin() {
  MHivemesh1Plugin::InitializePlugin();
  bool wasSuppressed = false;
  std::exception_ptr failure;
  {
    MAudioPluginAvoidInitializeParameters avoid(*this);
    wasSuppressed = avoid.WasSuppressed();
    try {
      LoadFixedConfiguration();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  // The registry is rebuilt once, also when a step failed: the plug-in goes on as far as
  // it was initialised.
  if (!wasSuppressed) InitializeParameters(1);
  if (failure) std::rethrow_exception(failure);
}

void MCustomPlugin::LoadFixedConfiguration() {
  {
    MXmlItem settings;
    LoadItem(settings, m_Sources.m_Settings, m_Sources.m_SettingsSize);
    MXmlStore load(0, &settings);
    MAudioPluginModular::Store(load);
  }
  SetBypass(0);
  MCustomPluginData& definition = *m_CustomData;
  if (definition.HasRootAttribute("latencyreporting"))
    m_Switches.m_EnableLatencyReporting = definition.GetRootInt("latencyreporting", 1) != 0 ? 1 : 0;

  definition.m_ModulesToStore.clear();
  for (MXmlItem::IteratorName it(definition, MStringT<60>("storemodule")); it++;) {
    MXmlItem& element = *it.m_Current;
    const MStringT<60> name = element.m_Value.GetString();
    auto record = std::make_unique<MModuleToStore>();
    record->m_ID = element.GetAttribute(MStringAndHashT<24>("id"), name);
    record->m_Plugin = GetPluginByID(name).m_Plugin;
    record->m_Presets =
        element.HasAttribute(MStringAndHashT<24>("presets")) ? (element.GetAttribute().GetInt32() != 0 ? 1 : 0) : 1;
    definition.m_ModulesToStore.push_back(std::move(record));
  }

  if (!ResolveCeiling() && !m_CeilingName.IsEmpty())
    throw MException(MStringT<60>(), MStringT<60>("Ceiling parameter has not been found."), 0);
  FinalizeCustomPlugin();
}

void MCustomPlugin::PostProcessParameters() {
  MHivemesh1Plugin::PostProcessParameters();
  const int published = m_CustomData->GetPublicMulti();
  for (int i = 0; i < m_MultiParameters.GetCount(); ++i)
    m_MultiParameters[i]->m_Parameter.SetFlag(MParameter::kPublic, i < published);
}

bool MCustomPlugin::ResolveCeiling() {
  m_CeilingParameter = nullptr;
  m_CeilingGainCO = nullptr;
  m_CeilingGain = nullptr;
  // An empty name would find parameter 0, in general no gain: no ceiling, as when absent.
  m_CeilingName = m_CustomData->GetAttribute(MStringAndHashT<24>("CeilingParam"), MStringT<60>());
  if (m_CeilingName.IsEmpty()) return true;
  const int index = GetParameterByIDIfExists(m_CeilingName);
  if (index < 0) return false;
  m_CeilingParameter = GetAutomaton(index)->m_Parameter;
  m_CeilingGainCO = dynamic_cast<MParameterGainT<MValueGainCO>*>(m_CeilingParameter);
  m_CeilingGain = dynamic_cast<MParameterGainT<MValueGain>*>(m_CeilingParameter);
  return true;
}

void MCustomPlugin::Store(MXmlStore& store) {
  if (store.IsSaving()) {
    MHivemesh1Plugin::Store(store);
    return;
  }
  // A load rebuilds the grid: the ceiling's module goes, and the audio thread (kept out by
  // the store road's locks) must find the new one's parameter, or none, afterwards.
  m_CeilingParameter = nullptr;
  m_CeilingGainCO = nullptr;
  m_CeilingGain = nullptr;
  try {
    MHivemesh1Plugin::Store(store);
  } catch (...) {
    ResolveCeiling();
    throw;
  }
  ResolveCeiling();
}

double MCustomPlugin::GetCeiling() {
  // The level of the current value; the gain stage's own call would move the parameter's
  // previous value here and swallow its next ramp. A parameter that is no level in
  // decibels sets no ceiling (its gain would read 0 and silence the output).
  if (m_CeilingGainCO) return std::exp(m_CeilingGainCO->GetProcessing() * 0.11512925464970228);
  if (m_CeilingGain) return std::exp(m_CeilingGain->GetProcessing() * 0.11512925464970228);
  return MHivemesh1Plugin::GetCeiling();
}

void MCustomPlugin::StoreCustomPluginBaseSettings(MXmlStore& store) {
  if (store.IsSaving()) {
    MAudioPluginModular::Store(store);
    return;
  }
  m_CeilingParameter = nullptr;
  m_CeilingGainCO = nullptr;
  m_CeilingGain = nullptr;
  try {
    MAudioPluginModular::Store(store);
  } catch (...) {
    ResolveCeiling();
    throw;
  }
  ResolveCeiling();
}

MCustomPluginSources MCustomPluginSources::Embedded() {
  return MCustomPluginSources{CustomPluginDefinition, sizeof(CustomPluginDefinition), CustomPluginSettings,
                              sizeof(CustomPluginSettings)};
}

MCustomPluginSources MCustomPluginSources::Current() { return ReplacedSources ? *ReplacedSources : Embedded(); }

void MCustomPluginSources::Replace(const MCustomPluginSources* sources) { ReplacedSources = sources; }
