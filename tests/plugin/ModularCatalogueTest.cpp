// The product's catalogue, its modular hosts with their factories, the module object and the
// latency notification that modules attach to latency-changing parameters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "ModularTestModules.h"
#include "gui/core/MControl.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MLFO.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MHivemeshPlugin.h"

namespace {

using namespace modular_test;

// Lets the checks compare and print the library's fixed strings as std::string. Each character is
// narrowed to char, so this suits plain ASCII names and IDs.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A plug-in made by a factory (or new), destroyed as its owner would.
struct Owned {
  // Takes ownership of the plug-in, so it must come from new: the destructor deletes it.
  explicit Owned(MAudioPlugin& plugin) : m_Plugin(&plugin) {}
  ~Owned() {
    // The order matters: DestroyPlugin needs the object still alive, and the global event queue is
    // run last so that events left over from the teardown are handled here and not in the middle
    // of a later test.
    m_Plugin->DestroyPlugin();
    delete m_Plugin;
    MEventProcessor::Global.ExecuteEvents();
  }
  MAudioPlugin* operator->() const { return m_Plugin; }
  MAudioPlugin& operator*() const { return *m_Plugin; }
  // Public so that a case table can hold the bare pointer while the Owned object keeps the
  // ownership.
  MAudioPlugin* m_Plugin;
};

// The constructors of the hosts and the factories are given a named variable, because a factory
// takes its parameters by non-const reference and a temporary would not bind to it.
MPluginCreateParams Params() { return MPluginCreateParams{nullptr, "MHivemesh", ""}; }

// Gathers the input names in index order, so one comparison checks their count, spelling and order
// together.
std::vector<std::string> Inputs(MAudioPluginModular& host) {
  std::vector<std::string> names;
  for (int i = 0; i < host.InputNames.GetCount(); ++i) names.push_back(Text(host.InputNames[i]));
  return names;
}

// The order is part of what is checked: the lookups below and the placement test address entries
// by position, so an entry inserted in the middle shifts the expectations in both.
TEST(ModularCatalogue, TheProductCatalogueHoldsItsEntriesInTableOrder) {
  MPluginCreateParams params = Params();
  Owned owned(*new MHivemeshPlugin(params, 6));
  auto& host = static_cast<MHivemeshPlugin&>(*owned);
  const char* const ids[] = {"Squashforge", "BandPass", "Delay",     "DelayMB",   "Granular",  "GranulMB",
                             "Crinklet",    "CrinkletMB", "Reducer", "Saturator", "SatMB",     "WShaper",
                             "WShapMB",     "FreqShift", "FreqShMB", "Ratio",     "RatioMB",   "RatioMulti",
                             "Modular",     "Modular16", "Modular32", "ModularEx", "Utility",  "VolPan"};
  // Fatal on a mismatch, since the loop and the fixed indices below read 24 entries.
  ASSERT_EQ(host.Descriptors.GetCount(), 24);
  for (int i = 0; i < 24; ++i) {
    const MPluginDescriptor& d = *host.Descriptors[i];
    EXPECT_EQ(Text(d.ID), ids[i]);
    EXPECT_EQ(d.EnableMIDIInput, 0) << ids[i];
    // Both sides are booleans, so this fails if Granular has no negative output count and also if
    // another entry has one. The next check does the same for RatioMulti and the input count.
    EXPECT_EQ(d.OutputCount < 0, std::string(ids[i]) == "Granular") << ids[i];
    EXPECT_EQ(d.InputCount < 0, std::string(ids[i]) == "RatioMulti") << ids[i];
  }
  // Entry 5 has the short ID "GranulMB" but the full name "GranularMB"; the lookups below must
  // find it by either.
  EXPECT_EQ(Text(host.Descriptors[5]->FullName), "GranularMB");
  EXPECT_EQ(Text(host.Descriptors[23]->Name), "VolPan");

  const struct {
    const char* text;
    int entry;  // 1-based; 0: none
  } lookups[] = {{"SaturatorMB", 11}, {"SatMB", 11},  {"FreqShifter", 14}, {"GranularMB", 6}, {"granulmb", 6},
                 {"Volume & Panorama", 24}, {"VolPan", 24}, {"AutoEq", 0}, {"Limiter", 0}};
  // Entry numbers start at 1 so that 0 can mean no result: "SatMB" has 11, which is
  // Descriptors[10]. The lower-case "granulmb" shows that the lookup ignores case.
  for (const auto& l : lookups) {
    MPluginDescriptor* found = host.GetPluginDescriptorByID(l.text);
    EXPECT_EQ(found, l.entry ? host.Descriptors[l.entry - 1] : nullptr) << l.text;
  }
  // The legacy names are a table of their own: the lookup above returns null for "Limiter",
  // although this table maps it to Saturator.
  const MStringT<60>* legacy = host.LegacyModuleAliases.Get("Limiter");
  ASSERT_NE(legacy, nullptr);
  EXPECT_EQ(Text(*legacy), "Saturator");
  EXPECT_EQ(host.ModuleAliases.GetCount(), 9);
}

TEST(ModularCatalogue, EveryEntryMakesAModuleItsHostCanPlace) {
  MPluginCreateParams params = Params();
  Owned owned(*new MHivemeshPlugin(params, 6));
  auto& host = static_cast<MHivemeshPlugin&>(*owned);
  Prepare(host);
  // Rows 0..3 of the six lanes hold the 24 entries.
  for (int i = 0; i < 24; ++i) host.PutPlugin(MVector2DT<int>(i % 6, i / 6), *host.Descriptors[i], 0);
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.GetSubPluginCount(), 24);
  // Entry i sits at lane i % 6, row i / 6, so lane 0, row 3 is entry 18, "Modular". In the same
  // way lane 3, row 0 is entry 3, "DelayMB".
  EXPECT_TRUE(host.GetPluginAt(0, 3)->m_Plugin->m_Features.m_BandInstance) << "Modular is a basic host";
  EXPECT_FALSE(host.GetPluginAt(0, 0)->m_Plugin->m_Features.m_BandInstance) << "Squashforge is the full class";
  EXPECT_FALSE(host.GetPluginAt(3, 0)->m_Plugin->m_Features.m_BandInstance) << "DelayMB is a multiband twin";
}

TEST(ModularHosts, FactoriesMakeTheirClassesWithLanesAndTheBasicFlag) {
  const struct {
    MPluginDescriptor::FactoryFunction factory;
    const std::type_info& type;
    // Held by reference because a std::type_info cannot be copied.
    int lanes;
    bool basic;
  } cases[] = {
      {MHivemeshPluginInterface, typeid(MHivemeshPlugin), 6, false},
      {MHivemeshPluginBasicInterface, typeid(MHivemeshPluginBasic), 6, true},
      {MHivemesh16PluginBasicInterface, typeid(MHivemesh16PluginBasic), 16, true},
      {MHivemesh32PluginBasicInterface, typeid(MHivemesh32PluginBasic), 32, true},
      {MHivemesh16ZeroLatencyPluginBasicInterface, typeid(MHivemesh16ZeroLatencyPluginBasic), 16, true},
      {MHivemesh32ZeroLatencyPluginBasicInterface, typeid(MHivemesh32ZeroLatencyPluginBasic), 32, true},
      {MHivemeshZeroLatencyPluginWithSideChainBasicInterface, typeid(MHivemeshZeroLatencyPluginWithSideChainBasic), 6,
       true},
  };
  for (const auto& c : cases) {
    MPluginCreateParams params = Params();
    Owned owned(c.factory(params));
    MAudioPlugin& plugin = *owned;
    // On a reference to a polymorphic object typeid gives the dynamic type, so a factory that
    // returns a class derived from the expected one fails too, which a dynamic_cast would let
    // pass.
    EXPECT_EQ(typeid(plugin), c.type) << c.type.name();
    plugin.InitializePlugin();
    auto& host = static_cast<MAudioPluginModular&>(plugin);
    EXPECT_EQ(host.m_LaneCount, c.lanes) << c.type.name();
    EXPECT_EQ(host.Grid.GetCount(), c.lanes) << c.type.name();
    EXPECT_EQ(host.m_Features.m_BandInstance, c.basic) << c.type.name();
    EXPECT_EQ(Text(host.GetPluginID()), "MHivemesh");
    // A basic host ends its initialization without macro controls and LFOs, whatever counts its
    // features carry.
    if (c.basic) {
      EXPECT_EQ(host.m_MultiParameters.GetCount(), 0) << c.type.name();
      EXPECT_EQ(host.m_LFOs.GetCount(), 0) << c.type.name();
    }
  }
  // This host is deliberately not initialized: the count is read as construction leaves it.
  MPluginCreateParams params = Params();
  Owned basic(MHivemeshPluginBasicInterface(params));
  EXPECT_EQ(basic->m_Features.m_MultiParameterCount, 32) << "the count stands; the flag keeps them from being made";
}

TEST(ModularHosts, InputNamesAndTheNestedHostsFollowTheZeroLatencySwitch) {
  MPluginCreateParams params = Params();
  Owned full(*new MHivemeshPlugin(params, 6));
  Owned zero(*new MHivemeshZeroLatencyPlugin(params, 6));
  Owned side(*new MHivemeshZeroLatencyPluginWithSideChain(params, 6));
  // Iterates over pointers, because a copied Owned would delete the same plug-in a second time.
  for (Owned* o : {&full, &zero, &side}) (*o)->InitializePlugin();
  auto& fullHost = static_cast<MAudioPluginModular&>(*full);
  auto& zeroHost = static_cast<MAudioPluginModular&>(*zero);
  auto& sideHost = static_cast<MAudioPluginModular&>(*side);
  // The two hosts with a second input spell its name differently, "Sidechain" and "Side-chain",
  // and the comparison is exact.
  EXPECT_EQ(Inputs(fullHost), (std::vector<std::string>{"Input", "Sidechain"}));
  EXPECT_EQ(Inputs(zeroHost), (std::vector<std::string>{"Input"}));
  EXPECT_EQ(Inputs(sideHost), (std::vector<std::string>{"Input", "Side-chain"}));
  EXPECT_EQ(zeroHost.m_InputBusCount, 1);
  EXPECT_EQ(sideHost.m_InputBusCount, 2);
  EXPECT_EQ(fullHost.m_ActiveInputBusCount, 2);
  EXPECT_EQ(zeroHost.m_ActiveInputBusCount, 1);
  EXPECT_EQ(sideHost.m_ActiveInputBusCount, 2);
  EXPECT_TRUE(zeroHost.HasSubPluginOption(MAudioPluginWithFX::kSlotMeters));

  // Entry 19 follows the switch; entry 22 is the full host either way.
  const struct {
    MAudioPluginModular* host;
    const std::type_info& modular;
  } cases[] = {{&fullHost, typeid(MHivemeshPluginBasic)}, {&zeroHost, typeid(MHivemeshZeroLatencyPluginWithSideChainBasic)}};
  for (const auto& c : cases) {
    MPluginCreateParams p = Params();
    // The factories are called directly and nothing is placed in a grid, so this checks which
    // class an entry makes and not how the module behaves once embedded.
    Owned modular(c.host->GetPluginDescriptorByID("Modular")->Factory(p));
    Owned ex(c.host->GetPluginDescriptorByID("ModularEx")->Factory(p));
    MAudioPlugin& nested = *modular;
    MAudioPlugin& extended = *ex;
    EXPECT_EQ(typeid(nested), c.modular);
    EXPECT_EQ(typeid(extended), typeid(MHivemeshPlugin));
  }
  MPluginCreateParams p = Params();
  // The 16-lane entry follows the switch of the host that owns the catalogue as well.
  Owned sixteen(zeroHost.GetPluginDescriptorByID("Modular16")->Factory(p));
  MAudioPlugin& nested16 = *sixteen;
  EXPECT_EQ(typeid(nested16), typeid(MHivemesh16ZeroLatencyPluginBasic));
}

TEST(ModularHosts, TheProductHostCarriesItsOwnNameAndCounts) {
  MPluginCreateParams params = Params();
  Owned owned(*new MHivemesh1Plugin(params));
  auto& host = static_cast<MHivemesh1Plugin&>(*owned);
  EXPECT_EQ(Text(host.GetPluginNameVisual()), "MHivemesh1");
  EXPECT_EQ(Text(host.GetPluginID()), "MHivemesh");
  // These counts are read before initialization. The macro count is 100 here, yet 128 controls
  // exist afterwards, so the feature count alone does not tell how many a root makes.
  EXPECT_EQ(host.m_Features.m_MultiParameterCount, 100);
  EXPECT_EQ(host.m_Features.m_LFOCount, 16);
  EXPECT_EQ(host.m_Features.m_MIDIControllerCount, 128);
  host.InitializePlugin();
  EXPECT_EQ(host.m_LaneCount, 6);
  EXPECT_EQ(host.m_LFOs.GetCount(), 16);
  EXPECT_EQ(host.m_Controllers.GetCount(), 128);
  EXPECT_EQ(host.m_MultiParameters.GetCount(), 128) << "a root takes the override";
  EXPECT_EQ(Inputs(host), (std::vector<std::string>{"Input", "Sidechain"}));
  EXPECT_EQ(host.m_ActiveInputBusCount, 2);
  // Every macro control is a leading one: the root's value parameters take group -2.
  EXPECT_EQ(host.m_MultiParameters[127]->m_Parameter.m_RegistrationNumber, -2);
}

TEST(ModularHosts, MacroControlsAtOrAboveTheAutomationLimitRegisterInTheLateGroup) {
  MPluginCreateParams params = Params();
  Owned owned(*new MHivemeshPlugin(params, 6));
  // The limit and the late group are set before InitializePlugin, which makes and registers the
  // macro controls. With a limit of 30, controls 0 to 29 stay in group -2 and controls 30 and 31
  // go to the late group.
  owned->m_Features.m_MultiParameterAutomationLimit = 30;
  owned->m_Features.m_MultiParameterLateGroup = true;
  owned->InitializePlugin();
  ASSERT_EQ(owned->m_MultiParameters.GetCount(), 32);
  EXPECT_EQ(owned->m_MultiParameters[29]->m_Parameter.m_RegistrationNumber, -2);
  EXPECT_EQ(owned->m_MultiParameters[30]->m_Parameter.m_RegistrationNumber, 30);
  // Control 31 also gets 30, so the group number is not the control's own index.
  EXPECT_EQ(owned->m_MultiParameters[31]->m_Parameter.m_RegistrationNumber, 30);
}

TEST(ModularHosts, ANestedFullHostTakesTheLFOAndMacroCountsOfItsTree) {
  MPluginCreateParams params = Params();
  Owned owned(*new MHivemeshPlugin(params, 6));
  auto& root = static_cast<MHivemeshPlugin&>(*owned);
  // Set on the root before anything is placed: the nested host picks the counts up when PutPlugin
  // creates it. The root keeps its own 4 LFOs and 32 macro controls.
  root.m_Shared.m_SubPluginLFOCount = 2;
  root.m_Shared.m_SubPluginMultiParameterCount = 5;
  Prepare(root);
  EXPECT_EQ(root.m_LFOs.GetCount(), 4) << "the root is not embedded";
  EXPECT_EQ(root.m_MultiParameters.GetCount(), 32);
  // Uses "ModularEx" because it makes a full host; a basic one has no LFOs or macro controls to
  // count.
  auto* slot = root.PutPlugin(MVector2DT<int>(0, 0), *root.GetPluginDescriptorByID("ModularEx"), 0);
  MAudioPlugin& nested = *slot->m_Plugin;
  ASSERT_TRUE(nested.IsSubPlugin());
  EXPECT_EQ(nested.m_LFOs.GetCount(), 2);
  EXPECT_EQ(nested.m_MultiParameters.GetCount(), 5);
}

// The settings item a macro control or an LFO writes, and what it reads back from item.
template <class Settings>
MXmlItem Saved(Settings& settings) {
  MXmlStoreSave save(MStringT<60>("Item"));
  // StoreSettings serves both directions: the kind of store passed in decides whether the settings
  // are written, as here, or read, as in LoadFrom.
  settings.StoreSettings(save);
  // Returned as an item of its own, since the store ends with this function.
  return MXmlItem(save.GetRoot());
}
template <class Settings>
void LoadFrom(Settings& settings, MXmlItem& item) {
  MXmlStore load(0, &item);
  settings.StoreSettings(load);
}

TEST(ModularHosts, TheProductHostsMacroControlsDefaultToTheSameRow) {
  MPluginCreateParams params = Params();
  Owned product(*new MHivemesh1Plugin(params));
  Owned engine(*new MAudioPlugin(params));
  product->InitializePlugin();
  engine->InitializePlugin();
  const struct {
    MAudioPlugin* plugin;
    bool sameRow;
  } cases[] = {{product.m_Plugin, true}, {engine.m_Plugin, false}};
  for (const auto& c : cases) {
    MAudioPlugin::MMultiParameter& macro = *c.plugin->m_MultiParameters[0];
    // An item without attributes makes the load fall back on the plug-in's default, which is what
    // the next check reads.
    MXmlItem bare(MStringT<60>("Item"));
    LoadFrom(macro, bare);
    EXPECT_EQ(macro.m_GUISameRow, c.sameRow);
    // Written whatever its value, so a stored item never falls back on the plug-in's default.
    macro.m_GUISameRow = !c.sameRow;
    MXmlItem saved = Saved(macro);
    ASSERT_TRUE(saved.HasAttribute("GUISameRow"));
    // GetAttribute takes no name and relies on the HasAttribute call before it, so the two must
    // stay together.
    EXPECT_EQ(saved.GetAttribute().GetInt8() != 0, !c.sameRow);
    // For the product host the default is true and the stored value false, so a load that ignored
    // the key would put true back and fail the check below.
    LoadFrom(macro, saved);
    EXPECT_EQ(macro.m_GUISameRow, !c.sameRow);
  }
}

TEST(ModularHosts, TheProductHostsLFOsStoreTheirFeedbackChannel) {
  MPluginCreateParams params = Params();
  Owned product(*new MHivemesh1Plugin(params));
  Owned plain(*new MHivemeshPlugin(params, 6));
  product->InitializePlugin();
  plain->InitializePlugin();
  MAudioPlugin::MLFO& lfo = *product->m_LFOs[0];
  lfo.m_FeedbackChannel = 3;
  MXmlItem saved = Saved(lfo);
  MXmlItem* envelope = saved.GetExistingSubItem("Envelope");
  ASSERT_NE(envelope, nullptr);
  ASSERT_TRUE(envelope->HasAttribute("FeedbackChannel"));
  EXPECT_EQ(envelope->GetAttribute().GetInt32(), 3);
  // Cleared first, so the 3 expected below can come from nowhere but the stored item.
  lfo.m_FeedbackChannel = 0;
  LoadFrom(lfo, saved);
  EXPECT_EQ(lfo.m_FeedbackChannel, 3);
  // A channel that does not exist is kept as stored; the block step reads it as the
  // plug-in's input.
  for (int32_t hostile : {17, -1, 1 << 30}) {
    // The values are loaded without clamping; a range check added to the load would break this
    // expectation.
    envelope->SetAttribute("FeedbackChannel", MVariant(hostile));
    LoadFrom(lfo, saved);
    EXPECT_EQ(lfo.m_FeedbackChannel, hostile);
  }
  // Without the option the key is neither written nor read.
  MAudioPlugin::MLFO& other = *plain->m_LFOs[0];
  // A value other than zero, so a missing key cannot be explained by an unset channel.
  other.m_FeedbackChannel = 3;
  MXmlItem without = Saved(other);
  MXmlItem* plainEnvelope = without.GetExistingSubItem("Envelope");
  // The envelope item may be absent altogether or present without the key; both count as not
  // written.
  EXPECT_TRUE(plainEnvelope == nullptr || !plainEnvelope->HasAttribute("FeedbackChannel"));
  // GetSubItem is used instead of GetExistingSubItem because the item may not exist yet and is
  // needed for the next step.
  plainEnvelope = without.GetSubItem("Envelope");
  // Stores 5 while the LFO holds 3: if the key were read, the channel would change.
  plainEnvelope->SetAttribute("FeedbackChannel", MVariant(int32_t(5)));
  LoadFrom(other, without);
  EXPECT_EQ(other.m_FeedbackChannel, 3);
}

TEST(ModularHosts, TheModuleObjectSetsTheWindowSwitch) {
  // The switch is a static shared by the whole process, so its value is kept here and put back at
  // the end. It is cleared first so that the true checked below must come from the module.
  const bool before = MControl::CloseModalWindowsOnDeactivation;
  MControl::CloseModalWindowsOnDeactivation = false;
  std::unique_ptr<MModule> module(MCreateModuleInstance("MHivemesh"));
  auto* audio = dynamic_cast<MAudioPluginModule*>(module.get());
  ASSERT_NE(audio, nullptr);
  EXPECT_NE(dynamic_cast<MWindowsModule*>(module.get()), nullptr);
  EXPECT_EQ(Text(module->GetModuleID()), "MHivemesh");
  EXPECT_EQ(module->Main(), 0);
  EXPECT_EQ(audio->SoftwareNameInitialization(0), 0);
  EXPECT_EQ(Text(audio->m_SoftwareName), "DavIdovize");
  EXPECT_EQ(audio->m_SoftwareOptions, 0);
  EXPECT_TRUE(MControl::CloseModalWindowsOnDeactivation);
  MControl::CloseModalWindowsOnDeactivation = before;
}

// A module whose "Gain" parameter announces a change of its latency (m_Latency).
struct LatencyModule : GainModule {
  explicit LatencyModule(const MPluginCreateParams& params) : GainModule(params) {
    // The cast to MAudioPlugin matches the object to the class of the member function that is
    // registered with it.
    m_GainDB.m_OnActualise.Add(static_cast<MAudioPlugin*>(this), &MAudioPlugin::OnNotifyLatencyChangeContinuous);
  }
};

TEST(ModularHosts, ALatencyParameterReachesTheGridLatencyAtOnce) {
  MAudioPluginModular host(MPluginCreateParams{nullptr, "Host", ""});
  // The lambda names its return type because deduction would give a LatencyModule by value instead
  // of a reference to the new module.
  host.Descriptors.Add(new MPluginDescriptor("Latent", "", "", "Utility",
                                             [](MPluginCreateParams& p) -> MAudioPlugin& { return *new LatencyModule(p); },
                                             1, 1, 0));
  Prepare(host);
  auto* slot = host.PutPlugin(MVector2DT<int>(0, 0), *host.Descriptors[0], 1);
  EXPECT_EQ(host.GridLatency, 0);
  // Starts from a value other than 0, so the 0 expected below shows that the notification arrived.
  host.m_LatencyCountdown = -1;
  auto& module = static_cast<LatencyModule&>(*slot->m_Plugin);
  // The new latency is in place before the parameter is edited, since the edit sends the
  // notification; changing m_Latency alone tells the host nothing.
  module.m_Latency = 64;
  module.m_GainDB.SetParameterEdited(6.0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(host.m_LatencyCountdown, 0) << "reported with the next block, not after a quarter second";
  // The notification only sets the countdown; this call brings the module's 64 samples into
  // GridLatency.
  host.ReportLatencyNow(1, 0);
  EXPECT_EQ(host.GridLatency, 64);
  // The host lives on the stack, so it is destroyed explicitly here and not through Owned, which
  // would delete it.
  host.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
