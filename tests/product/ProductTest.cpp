// The product plug-in over its embedded definition and over small definitions written for
// each behaviour, with the modular test modules where a configuration needs a module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MCustomPluginEmbedded.h"
#include "io/MBuffer.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MException.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPluginInterface.h"
#include "plugin/MCustomPluginData.h"
#include "plugin/ModularTestModules.h"
#include "product/MCustomPlugin.h"
#include "support/AlertRecorder.h"

namespace {

const char* const kEmptySettings = "<MHivemeshsettings><Plugins/></MHivemeshsettings>";
// One test gain module named "Clip" in the grid: its level is "Clip - Gain".
const char* const kClipSettings =
    "<MHivemeshsettings><Plugins><Plugin X=\"0\" Y=\"0\" Name=\"Gain\" FullName=\"Clip\"/></Plugins>"
    "</MHivemeshsettings>";

// A product over a definition and a configuration in XML text; the test gain module joins
// its catalogue before initialisation.
struct Product {
  Product(std::string definitionText, std::string settingsText = kEmptySettings)
      : definition(std::move(definitionText)), settings(std::move(settingsText)) {
    sources = {definition.data(), definition.size(), settings.data(), settings.size()};
    plugin = std::make_unique<MCustomPlugin>(params, sources);
    plugin->Descriptors.Add(modular_test::NewGainDescriptor());
  }
  ~Product() {
    if (plugin) plugin->DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  MCustomPlugin& operator*() { return *plugin; }
  MCustomPlugin* operator->() { return plugin.get(); }
  MAudioPlugin::MCustomPluginData& Data() { return *plugin->m_CustomData; }

  std::string definition;
  std::string settings;
  MCustomPluginSources sources;
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  std::unique_ptr<MCustomPlugin> plugin;
};

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

std::string Definition(const std::string& attributes, const std::string& children = "") {
  return "<plugin " + attributes + ">" + children + "</plugin>";
}

std::vector<int> PublishedMacros(MCustomPlugin& plugin) {
  std::vector<int> published;
  for (int i = 0; i < plugin.m_MultiParameters.GetCount(); ++i)
    if (plugin.m_MultiParameters[i]->m_Parameter.HasFlag(MParameter::kPublic)) published.push_back(i + 1);
  return published;
}

TEST(ProductDefinition, TheEmbeddedProductPublishesMacroControlsOneToFiftyTwo) {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  MCustomPlugin product(params);
  product.InitializePlugin();
  ASSERT_EQ(product.m_MultiParameters.GetCount(), 81);
  std::vector<int> expected;
  for (int i = 1; i <= 52; ++i) expected.push_back(i);
  EXPECT_EQ(PublishedMacros(product), expected);
  ASSERT_EQ(product.GetParameterCount(), 52);
  for (int i = 0; i < 52; ++i)
    EXPECT_EQ(product.GetAutomaton(i)->m_Parameter, &product.m_MultiParameters[i]->m_Parameter) << i;
  // Identity and the definition's switches as the holder and the engine read them.
  EXPECT_EQ(Text(product.GetPluginID()), "Glarvex");
  MAudioPlugin::MCustomPluginData& data = *product.m_CustomData;
  EXPECT_EQ(Text(data.m_Name), "plugin");
  EXPECT_EQ(Text(data.GetAttribute("name", "")), "GLARVEX");
  const std::string www = Text(data.GetAttribute("www", ""));
  ASSERT_GE(www.size(), 8u);
  EXPECT_EQ(www.substr(www.size() - 8), "/GLARVEX");
  EXPECT_EQ(Text(data.GetAttribute("wwwhelp", "")), www + "/documentation");
  EXPECT_EQ(data.GetAttribute("hash", "").GetLength(), 19);
  EXPECT_EQ(data.m_ABValues[0].GetCount(), 52);
  EXPECT_EQ(data.m_ABValues[1].GetCount(), 52);
  EXPECT_EQ(product.m_InputBusCount, 2);
  EXPECT_EQ(product.m_Shared.m_SmartInterpolation1, 256);
  EXPECT_EQ(product.m_Shared.m_FeatureFlags.m_SquashforgeAutomateFollowerEq, 1);
  EXPECT_EQ(data.m_Oversampling.m_Maximum, 3);
  EXPECT_EQ(product.m_LFOs.GetCount(), 0);
  EXPECT_EQ(product.m_Controllers.GetCount(), 0);
  // The ceiling is the level of the final clip stage's output gain, 0 dB as stored.
  ASSERT_NE(product.GetCeilingParameter(), nullptr);
  EXPECT_DOUBLE_EQ(product.GetCeiling(), 1.0);
  product.DestroyPlugin();
}

TEST(ProductDefinition, WithoutPublicMultiNoMacroControlIsPublished) {
  for (const char* publicMulti : {"", "publicmulti=\"-3\""}) {
    Product product(Definition(std::string("multi=\"6\" ") + publicMulti));
    product->InitializePlugin();
    EXPECT_EQ(product->m_MultiParameters.GetCount(), 6);
    EXPECT_TRUE(PublishedMacros(*product).empty()) << publicMulti;
    EXPECT_EQ(product->GetParameterCount(), 0) << publicMulti;
    EXPECT_EQ(product.Data().m_ABValues[0].GetCount(), 0) << publicMulti;
  }
}

TEST(ProductDefinition, IgnoreMultiParametersOutsideTheMacroControlsStopsTheFeatureSetUp) {
  for (const char* list : {"0", "7", "2,9", "-1"}) {
    Product product(Definition("multi=\"6\"", std::string("<ignoremultiparameters>") + list + "</ignoremultiparameters>"),
                    kClipSettings);
    try {
      product->InitializePlugin();
      ADD_FAILURE() << list;
    } catch (const MException& e) {
      EXPECT_EQ(Text(e.m_Message), "Incorrect ignore multiparameters settings.") << list;
    }
    // Stopped before the stored configuration: the grid is still empty.
    EXPECT_EQ(product->GetSubPluginCount(), 0) << list;
  }
}

TEST(ProductDefinition, IgnoreMultiParametersClearsStorageOfTheListedMacroControlsOnly) {
  Product product(Definition("multi=\"6\"", "<ignoremultiparameters>3,5</ignoremultiparameters>"));
  product->InitializePluginFeatures();
  product->FinalizePluginFeatures();
  ASSERT_EQ(product->m_MultiParameters.GetCount(), 6);
  for (int i = 0; i < 6; ++i) {
    const bool ignored = i == 2 || i == 4;
    EXPECT_EQ(product->m_MultiParameters[i]->m_Storable, !ignored) << i;
    EXPECT_EQ(product->m_MultiParameters[i]->m_StorableInPresets, !ignored) << i;
  }
}

TEST(ProductDefinition, SharedFeatureFlagsTakeTheirDefaultsAndWidths) {
  Product plain(Definition(""));
  const MPluginShared::MFeatureFlags& flags = plain->m_Shared.m_FeatureFlags;
  EXPECT_EQ(flags.m_ModularExMods, 1);
  const uint8_t bytes[] = {flags.m_OscAutomateStepSequencer, flags.m_OscAutomateCustomShape,
                           flags.m_OscAutomateTransform, flags.m_OscAutomateShapeHarmonics,
                           flags.m_OscAutomateHarmonics, flags.m_ModulatorAutomateShape,
                           flags.m_FreeformEqAutomateShape, flags.m_DynamicsAutomateCustomShape,
                           flags.m_DynamicsAutomateEq, flags.m_HallquiverAutomateTaps,
                           flags.m_HallquiverAutomateMPRanges, flags.m_SquashforgeAutomateMPRanges,
                           flags.m_SquashforgeAutomateFollowerEq, flags.m_SquashforgeAutomateFollowerTransform,
                           flags.m_SpectralDynamicsAutomateShapes, flags.m_TransientAutomateShapes,
                           flags.m_TransformerAutomateShapes};
  for (uint8_t b : bytes) EXPECT_EQ(b, 0);
  EXPECT_EQ(flags.m_ModularExMPs, 0);
  EXPECT_EQ(flags.m_SquashforgeModulators, 0);
  EXPECT_EQ(flags.m_HallquiverModulators, 0);

  Product wide(Definition("DynamicsAutomateEq=\"257\" SquashforgeModulators=\"257\" ModularExMods=\"0\""));
  EXPECT_EQ(wide->m_Shared.m_FeatureFlags.m_DynamicsAutomateEq, 1);
  EXPECT_EQ(wide->m_Shared.m_FeatureFlags.m_SquashforgeModulators, 257);
  EXPECT_EQ(wide->m_Shared.m_FeatureFlags.m_ModularExMods, 0);
}

TEST(ProductDefinition, SideChainSmartInterpolationAndOversamplingRange) {
  struct Case {
    const char* attributes;
    int buses;
    int smart;
    int maxIndex;
  };
  for (const Case& c : {Case{"", 1, 32, 3}, Case{"sidechain=\"1\" smartinterpolation=\"64\"", 2, 64, 3},
                        Case{"maxoversampling=\"1\"", 1, 32, 0}, Case{"maxoversampling=\"16\"", 1, 32, 4},
                        Case{"maxoversampling=\"3\"", 1, 32, 1}, Case{"maxoversampling=\"2\"", 1, 32, 1}}) {
    Product product(Definition(c.attributes));
    product->InitializePlugin();
    EXPECT_EQ(product->m_InputBusCount, c.buses) << c.attributes;
    EXPECT_EQ(product->m_ActiveInputBusCount, c.buses) << c.attributes;
    EXPECT_EQ(product->m_Shared.m_SmartInterpolation1, c.smart) << c.attributes;
    EXPECT_EQ(product->m_Shared.m_SmartInterpolation2, c.smart) << c.attributes;
    EXPECT_EQ(product.Data().m_Oversampling.m_Maximum, c.maxIndex) << c.attributes;
    EXPECT_EQ(product.Data().m_Oversampling.m_Minimum, 0) << c.attributes;
  }
}

TEST(ProductDefinition, StoreModulesLatencyReportingAndPresetIdentifiers) {
  Product product(Definition("multi=\"4\" latencyreporting=\"0\"",
                             "<storemodule>Clip</storemodule><storemodule id=\"Level\" presets=\"0\">Clip</storemodule>"
                             "<presetid name=\"Drums\" Modules=\" Clip \">2,4</presetid>"),
                  kClipSettings);
  product->InitializePlugin();
  MAudioPlugin::MCustomPluginData& data = product.Data();
  ASSERT_EQ(data.m_ModulesToStore.size(), 2u);
  MAudioPlugin* clip = product->GetPluginByID("Clip").m_Plugin;
  EXPECT_EQ(Text(data.m_ModulesToStore[0]->m_ID), "Clip");
  EXPECT_EQ(data.m_ModulesToStore[0]->m_Plugin, clip);
  EXPECT_EQ(data.m_ModulesToStore[0]->m_Presets, 1);
  EXPECT_EQ(Text(data.m_ModulesToStore[1]->m_ID), "Level");
  EXPECT_EQ(data.m_ModulesToStore[1]->m_Presets, 0);
  EXPECT_EQ(product->m_Switches.m_EnableLatencyReporting, 0);
  ASSERT_EQ(data.m_PresetIDs.GetCount(), 2);
  EXPECT_EQ(Text(data.m_PresetIDs[1]), "Drums");
  EXPECT_EQ(data.m_PresetMultiParameters[1], (std::vector<int>{1, 3}));
  ASSERT_EQ(data.m_PresetModules[1].size(), 1u);
  EXPECT_EQ(data.m_PresetModules[1][0]->m_Plugin, clip);
  EXPECT_EQ(Text(data.m_PresetNamesB[1]), "INIT");

  // Absent, the switch stays as the stored configuration left it; present, it decides.
  struct Case {
    const char* definition;
    const char* settings;
    int expected;
  };
  for (const Case& c : {Case{"", "<MHivemeshsettings EnableLatencyReporting=\"0\"/>", 0}, Case{"", kEmptySettings, 1},
                        Case{"latencyreporting=\"1\"", "<MHivemeshsettings EnableLatencyReporting=\"0\"/>", 1}}) {
    Product other(Definition(c.definition), c.settings);
    other->InitializePlugin();
    EXPECT_EQ(other->m_Switches.m_EnableLatencyReporting, c.expected) << c.definition << c.settings;
  }
}

TEST(ProductDefinition, APresetIdentifierNeedsANameAndNamesExistingMacroControls) {
  struct Case {
    const char* element;
    const char* message;
  };
  for (const Case& c : {Case{"<presetid>1</presetid>", "Could not find required attribute (name)."},
                        Case{"<presetid name=\"Kit\">1, 0</presetid>", "Preset ID Kit names multiparameter 0 (mp count is 3)."},
                        Case{"<presetid name=\"Kit\">4</presetid>", "Preset ID Kit names multiparameter 4 (mp count is 3)."},
                        Case{"<presetid name=\"Kit\">-2</presetid>", "Preset ID Kit names multiparameter -2 (mp count is 3)."}}) {
    Product product(Definition("multi=\"3\"", c.element), kClipSettings);
    try {
      product->InitializePlugin();
      ADD_FAILURE() << c.element;
    } catch (const MException& e) {
      EXPECT_EQ(Text(e.m_Message), c.message) << c.element;
    }
  }
  Product product(Definition("multi=\"7\"", "<presetid name=\"Kit\"> 3 ,5,, 7 </presetid>"), kClipSettings);
  product->InitializePlugin();
  EXPECT_EQ(product.Data().m_PresetMultiParameters[1], (std::vector<int>{2, 4, 6}));
}

TEST(ProductCreation, ADamagedDefinitionIsShownAndRethrown) {
  // Nothing to read: the tree reader's own exception.
  const std::string damaged;
  const std::string settings = kEmptySettings;
  const MCustomPluginSources sources{damaged.data(), damaged.size(), settings.data(), settings.size()};
  MCustomPluginSources::Replace(&sources);
  AlertRecorder alerts;
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  try {
    delete MAudioPlugin::CreatePlugin(params);
    ADD_FAILURE() << "created";
  } catch (const MException& e) {
    ASSERT_EQ(AlertRecorder::Alerts().size(), 1u);
    const std::string prefix = "Could not create plugin Glarvex.\n\nError: ";
    EXPECT_EQ(AlertRecorder::Alerts()[0], prefix + Text(e.m_Message));
    EXPECT_FALSE(e.m_Message.IsEmpty());
  }
  // A damaged compressed definition holds no tree the reader knows: refused all the same.
  const std::string truncated(reinterpret_cast<const char*>(CustomPluginDefinition), sizeof(CustomPluginDefinition) / 2);
  const MCustomPluginSources cut{truncated.data(), truncated.size(), settings.data(), settings.size()};
  MCustomPluginSources::Replace(&cut);
  AlertRecorder::Alerts().clear();
  EXPECT_THROW(delete MAudioPlugin::CreatePlugin(params), MException);
  ASSERT_EQ(AlertRecorder::Alerts().size(), 1u);
  EXPECT_EQ(AlertRecorder::Alerts()[0], "Could not create plugin Glarvex.\n\nError: The product definition could not be read.");
  MCustomPluginSources::Replace(nullptr);
  // The embedded definition again: creation succeeds without an alert.
  AlertRecorder::Alerts().clear();
  std::unique_ptr<MAudioPlugin> product(MAudioPlugin::CreatePlugin(params));
  EXPECT_NE(dynamic_cast<MCustomPlugin*>(product.get()), nullptr);
  EXPECT_TRUE(AlertRecorder::Alerts().empty());
}

TEST(ProductCeiling, WithoutCeilingParameterTheEnginesValueStands) {
  for (const char* attributes : {"", "CeilingParam=\"\""}) {
    Product product(Definition(attributes), kClipSettings);
    product->InitializePlugin();
    EXPECT_EQ(product->GetCeilingParameter(), nullptr) << attributes;
    EXPECT_EQ(product->GetCeiling(), -1.0) << attributes;
    product->m_Features.m_Ceiling = true;
    product->m_CeilingValue = 0.75;
    EXPECT_EQ(product->GetCeiling(), 0.75) << attributes;
  }
}

TEST(ProductCeiling, AnUnknownCeilingParameterStopsInitialisationBeforeThePresetIdentifiers) {
  Product product(Definition("multi=\"2\" publicmulti=\"2\" CeilingParam=\"Clip - Nothing\"",
                             "<presetid name=\"Late\">1</presetid>"),
                  kClipSettings);
  try {
    product->InitializePlugin();
    ADD_FAILURE() << "initialised";
  } catch (const MException& e) {
    EXPECT_EQ(Text(e.m_Message), "Ceiling parameter has not been found.");
  }
  EXPECT_EQ(product.Data().m_PresetIDs.GetCount(), 1);
  // The configuration was loaded and the registry rebuilt when the guard closed.
  EXPECT_EQ(product->GetSubPluginCount(), 1);
  EXPECT_EQ(product->GetParameterCount(), 2);
}

// A stereo host face over the product at 48 kHz.
class Host : public MAudioPluginInterface {
 public:
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
};

TEST(ProductCeiling, TheGainParameterLevelClampsTheOversampledOutput) {
  const std::string definition = Definition("multi=\"1\" CeilingParam=\"Clip - Gain\"");
  const std::string settings = kClipSettings;
  const MCustomPluginSources sources{definition.data(), definition.size(), settings.data(), settings.size()};
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  auto* product = new MCustomPlugin(params, sources);
  product->Descriptors.Add(modular_test::NewGainDescriptor());
  Host host;
  host.SetPlugin(*product, "VST3");
  host.SetSampleRate(48000);
  host.SetChannels(2, 2);
  ASSERT_NE(product->GetCeilingParameter(), nullptr);
  auto& gain = dynamic_cast<MParameterGainT<MValueGainCO>&>(*product->GetCeilingParameter());
  gain.m_Value.SetValue(-6.0);
  gain.InitializeByEdited();
  gain.SetPrevious(-12.0);
  EXPECT_NEAR(product->GetCeiling(), 0.5011872, 1e-7);
  EXPECT_EQ(gain.GetPrevious(), -12.0) << "the gain stage's ramp is left alone";

  // The module's own gain is the same -6 dB: a full-scale input reaches the ceiling, which
  // clamps it (the engine's clamp runs on the oversampled path only).
  gain.SetPrevious(-6.0);
  product->SetOversamplingFactor(2);
  host.Setup(false);
  const int n = 4096;
  std::vector<float> in(n), side(n, 0.0f), out0(n), out1(n);
  for (int i = 0; i < n; ++i) in[i] = 1.6f * static_cast<float>(std::sin(i * 0.05));
  float* ins[] = {in.data(), in.data(), side.data(), side.data()};
  float* outs[] = {out0.data(), out1.data()};
  host.ProcessAudio(ins, outs, n);
  float peak = 0;
  for (int i = 0; i < n; ++i) peak = std::max({peak, std::fabs(out0[i]), std::fabs(out1[i])});
  EXPECT_LE(peak, 0.5011873f);
  EXPECT_GT(peak, 0.5f) << "the input is loud enough to reach the ceiling";
}

}  // namespace

namespace {

// A load of the base settings rebuilds the grid: the ceiling follows the new module's
// parameter, and with no such module there is no ceiling (never the deleted module's).
TEST(ProductCeiling, ALoadThatReplacesTheGridFindsTheCeilingAgain) {
  Product product(Definition("CeilingParam=\"Clip - Gain\""), kClipSettings);
  product->InitializePlugin();
  ASSERT_NE(product->GetCeilingParameter(), nullptr);
  EXPECT_NEAR(product->GetCeiling(), 1.0, 1e-12);

  MXmlItem empty(MStringT<60>("MHivemeshsettings"));
  new MXmlItem(MStringT<60>("Plugins"), &empty);
  MXmlStore clear(0, &empty);
  product->StoreCustomPluginBaseSettings(clear);
  EXPECT_EQ(product->GetSubPluginCount(), 0);
  EXPECT_EQ(product->GetCeilingParameter(), nullptr);
  EXPECT_EQ(product->GetCeiling(), -1.0);

  MXmlItem clip(MStringT<60>("MHivemeshsettings"));
  MXmlItem* plugins = new MXmlItem(MStringT<60>("Plugins"), &clip);
  MXmlItem* element = new MXmlItem(MStringT<60>("Plugin"), plugins);
  element->SetAttribute("X", MVariant(int32_t(0)));
  element->SetAttribute("Y", MVariant(int32_t(0)));
  element->SetAttribute("Name", MVariant("Gain"));
  element->SetAttribute("FullName", MVariant("Clip"));
  MXmlStore load(0, &clip);
  product->StoreCustomPluginBaseSettings(load);
  ASSERT_EQ(product->GetSubPluginCount(), 1);
  auto& module = dynamic_cast<modular_test::GainModule&>(*product->GetPluginByID("Clip").m_Plugin);
  EXPECT_EQ(product->GetCeilingParameter(), &module.m_GainDB);
}

}  // namespace

namespace {

// The whole stored chain behind separate host buffers, with every published parameter
// moved between blocks: no module writes into the host's input (the road hands separate
// buffers over without copying them), and the output is finite.
TEST(ProductChain, TheHostsInputBuffersAreNeverWritten) {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  auto* product = new MCustomPlugin(params);  // owned by the host face
  Host host;
  host.SetPlugin(*product, "VST3");
  host.SetSampleRate(48000);
  host.SetChannels(2, 2);
  host.Setup(false);
  const int published = product->GetParameterCount();
  ASSERT_GT(published, 0);
  const int n = 512;
  std::vector<float> left(n), right(n), side(n), out0(n), out1(n), out2(n), out3(n);
  for (int i = 0; i < n; ++i) {
    left[i] = 0.5f * static_cast<float>(std::sin(i * 0.05));
    right[i] = 0.4f * static_cast<float>(std::sin(i * 0.031 + 1));
    side[i] = 0.3f * static_cast<float>(std::sin(i * 0.07));
  }
  const std::vector<float> leftKept = left, rightKept = right, sideKept = side;
  float* ins[] = {left.data(), right.data(), side.data(), side.data()};
  float* outs[] = {out0.data(), out1.data(), out2.data(), out3.data()};
  uint32_t seed = 12345;
  for (int block = 0; block < 24; ++block) {
    for (int index = 0; index < published; ++index) {
      seed = seed * 1664525u + 1013904223u;
      product->ProcessHostAutomationRequest(0, index, (seed >> 8) / 16777216.0);
    }
    host.ProcessAudio(ins, outs, n);
    MEventProcessor::Global.ExecuteEvents();
    ASSERT_EQ(left, leftKept) << "block " << block;
    ASSERT_EQ(right, rightKept) << "block " << block;
    ASSERT_EQ(side, sideKept) << "block " << block;
    for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(out0[i]) && std::isfinite(out1[i])) << block << " " << i;
  }
}

// Every published parameter and every macro control of the product changes in one block,
// each once at its own offset (the host's requests, the engine's schedule for the macro
// controls the host does not see): each change waits for its offset in an automation state
// (none is set at the block start for want of one; a parameter that steps applies at once by
// design), and the block runs every state to its end. The test reports how many changes
// waited and how many found no state.
TEST(ProductAutomation, EveryPublishedParameterAndMacroControlChangesAtItsOffsetInOneBlock) {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  auto* product = new MCustomPlugin(params);  // owned by the host face
  Host host;
  host.SetPlugin(*product, "VST3");
  host.SetSampleRate(48000);
  host.SetChannels(2, 2);
  host.Setup(false);
  product->m_Switches.m_SleepOnSilence = 0;
  product->m_Asleep = 0;
  std::vector<int> entries;
  for (int index = 0; index < product->GetParameterCount(); ++index) entries.push_back(index);
  const int published = static_cast<int>(entries.size());
  for (int m = 0; m < product->m_MultiParameters.GetCount(); ++m) {
    const MParameter* value = &product->m_MultiParameters[m]->m_Parameter;
    for (int index = 0; index < product->GetRegistryCount(); ++index)
      if (product->GetAutomaton(index)->m_Parameter == value) {
        if (std::find(entries.begin(), entries.end(), index) == entries.end()) entries.push_back(index);
        break;
      }
  }
  ASSERT_GE(published, 52);
  ASSERT_GE(static_cast<int>(entries.size()), 81);
  const int n = 512;
  std::vector<float> left(n, 0.25f), right(n, -0.25f), side(n, 0.0f), out0(n), out1(n), out2(n), out3(n);
  float* ins[] = {left.data(), right.data(), side.data(), side.data()};
  float* outs[] = {out0.data(), out1.data(), out2.data(), out3.data()};
  host.ProcessAudio(ins, outs, n);
  MEventProcessor::Global.ExecuteEvents();
  int waited = 0, stepped = 0, atStart = 0;
  for (size_t k = 0; k < entries.size(); ++k) {
    MParameter& p = *product->GetAutomaton(entries[k])->m_Parameter;
    const double before = p.GetParameterProcessing();
    const double target = before < 0.5 ? 0.75 : 0.25;
    // The host reaches the published entries; the other macro controls change through the
    // engine's own schedule, as their controllers and edits drive them.
    const int offset = 3 + 3 * static_cast<int>(k);
    if (entries[k] < published) {
      ASSERT_TRUE(product->ProcessHostAutomationRequest(offset, entries[k], target)) << entries[k];
    } else {
      p.SetParameterEdited(target);
      product->ScheduleAutomationEvent(offset, entries[k], target);
    }
    if (std::fabs(p.GetParameterProcessing() - before) < 1e-12) ++waited;
    else if (p.HasFlag(MParameter::kDiscrete)) ++stepped;
    else ++atStart;
  }
  std::printf("%zu changes in one block: %d waited for their offsets, %d stepped at once, %d found no state\n",
              entries.size(), waited, stepped, atStart);
  EXPECT_EQ(atStart, 0) << "a continuous change was set at the block start";
  EXPECT_GT(waited, 0);
  // The macro controls are the product's own entries: their states are its own.
  EXPECT_EQ(product->GetPendingAutomationCount(), waited);
  host.ProcessAudio(ins, outs, n);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(product->GetPendingAutomationCount(), 0) << "every change reached its offset inside the block";
}

}  // namespace

namespace {

// One line per registry entry of plugin and, in grid order, of every module below it: index,
// identifier, host name, published, standing for a module's parameter, default, tag.
void DescribeRegistry(MAudioPlugin& plugin, const std::string& path, std::string& out, int& entries) {
  for (int i = 0; i < plugin.GetRegistryCount(); ++i) {
    MAudioPluginBase::MAutomaton& entry = *plugin.GetAutomaton(i);
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "|%d|%d|%.17g|%d", i < plugin.GetParameterCount() ? 1 : 0,
                  entry.m_SubPlugin ? 1 : 0, entry.m_Parameter->GetParameterDefaultValue(),
                  entry.m_Parameter->m_RegistrationNumber);
    out += path + "#" + std::to_string(i) + "|" + Text(plugin.GetParameterID(i)) + "|" +
           Text(plugin.GetParameterIDForHost(i, 0)) + numbers + "\n";
    ++entries;
  }
  if (auto* host = dynamic_cast<MAudioPluginWithFX*>(&plugin))
    for (int s = 0; s < host->GetSubPluginCount(); ++s)
      DescribeRegistry(*host->GetSubPlugin(s)->m_Plugin, path + "/" + Text(host->GetSubPlugin(s)->m_FullName), out,
                       entries);
}

// 64-bit FNV-1a.
uint64_t Digest(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

// What the embedded product's registries hold after its initialisation, down to every
// module's entry: the indices, identifiers, host names, defaults and tags that hosts and stored
// states rely on. The figures were taken from the registration before it was made faster; a
// change to its steps must leave every line of the description as it was. (Since then only
// the defaults of the macro controls that the stored configuration sets at its own values
// have moved: "Morph", "B Source", "Auto Bit Gain", the lights and the light orders.)
TEST(ProductRegistry, TheEmbeddedProductRegistersTheSameEntriesInTheSameOrder) {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  MCustomPlugin product(params);
  product.InitializePlugin();
  std::string description;
  int entries = 0;
  DescribeRegistry(product, "", description, entries);
  EXPECT_EQ(product.GetRegistryCount(), 7658);
  EXPECT_EQ(entries, 15978);
  EXPECT_EQ(Digest(description), 3431211376067795360u);
  product.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

namespace {

// The automation states every plug-in object of the product holds, and its entries.
void CountStates(MAudioPlugin& plugin, size_t& states, int& entries) {
  states += plugin.GetAutomationStateCount();
  entries += plugin.GetRegistryCount();
  if (auto* host = dynamic_cast<MAudioPluginWithFX*>(&plugin))
    for (int s = 0; s < host->GetSubPluginCount(); ++s) CountStates(*host->GetSubPlugin(s)->m_Plugin, states, entries);
}

// After set-up the product and its modules hold automation states for what one block can
// bring each of them (the published entries and the macro controls, which the block above
// changes all at once, and a few for edits and the modules' entries), not one for each of
// their some 16,000 entries.
TEST(ProductAutomation, ThePluginsKeepStatesForWhatOneBlockCanBringNotForEveryEntry) {
  MPluginCreateParams params{nullptr, "Glarvex", ""};
  auto* product = new MCustomPlugin(params);  // owned by the host face
  Host host;
  host.SetPlugin(*product, "VST3");
  host.SetSampleRate(48000);
  host.SetChannels(2, 2);
  host.Setup(false);
  size_t states = 0;
  int entries = 0;
  CountStates(*product, states, entries);
  std::printf("%zu automation states for %d entries (the product's own: %zu for %d)\n", states, entries,
              product->GetAutomationStateCount(), product->GetRegistryCount());
  EXPECT_LT(product->GetAutomationStateCount(), static_cast<size_t>(product->GetRegistryCount() / 10));
  EXPECT_LT(states, static_cast<size_t>(entries / 10));
}

}  // namespace
