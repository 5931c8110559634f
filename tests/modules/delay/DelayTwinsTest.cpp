// The delay module's twins, factories and catalogue rows.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "DelayTestSupport.h"
#include "modules/delay/MEchotrailMBPlugin.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"

namespace {

using delay_test::Str;

// Creates the delay's twins through their factories and the host's catalogue and checks their
// exact type, identity, features and lifetime. Owned takes over the object behind a factory's
// reference and tears it down in its destructor, or earlier through Release. Construction,
// initialisation and release are looked at separately, because the bands exist before
// InitializePlugin while the starting dry value is read after it.
struct Owned {
  explicit Owned(MAudioPlugin& plugin) : m_Plugin(&plugin) {}
  ~Owned() { Release(); }
  // DestroyPlugin has to run while the object still exists, hence before delete. Clearing the
  // pointer lets the destructor follow an explicit Release without deleting twice.
  void Release() {
    if (!m_Plugin) return;
    m_Plugin->DestroyPlugin();
    delete m_Plugin;
    m_Plugin = nullptr;
    MEventProcessor::Global.ExecuteEvents();
  }
  MAudioPlugin* operator->() const { return m_Plugin; }
  MAudioPlugin* m_Plugin;
};

MPluginCreateParams Params() { return MPluginCreateParams{nullptr, "MHivemesh", ""}; }

TEST(DelayTwins, MultibandTwinOwnsSixBandsAndDeletesEachOnce) {
  MPluginCreateParams params = Params();
  // The count is shared by all instances, so the test compares against its starting value and not
  // against zero.
  const int before = MEchotrailPluginBasic::LiveCount();
  Owned owned(MEchotrailMBPluginInterface(params));
  MAudioPlugin& made = *owned.m_Plugin;
  // Stops the test on a wrong type before the static_cast below, which checks nothing itself.
  ASSERT_EQ(typeid(made), typeid(MEchotrailMBPlugin));
  auto& twin = static_cast<MEchotrailMBPlugin&>(made);
  EXPECT_EQ(Str(twin.GetPluginID()), "MEchotrailMB");
  EXPECT_EQ(Str(twin.GetSecondID()), "Delay");
  EXPECT_EQ(Str(twin.GetLegacyID()), "MMultiBandEchotrail");
  EXPECT_EQ(MEchotrailPluginBasic::LiveCount(), before + 6);
  // Guards the loop, which asks for bands 0 to 5.
  ASSERT_EQ(twin.GetBandCount(), 6);
  for (int b = 0; b < 6; ++b) {
    MAudioPlugin& band = twin.GetBand(b);
    EXPECT_EQ(typeid(band), typeid(MEchotrailPluginBasic)) << b;
    EXPECT_TRUE(band.m_Features.m_BandInstance) << b;
    EXPECT_TRUE(band.IsSubPlugin()) << b;
    EXPECT_EQ(band.m_Parent, &twin) << b;
  }
  // The engine's default option word with a separate "Dry" and option 0x1000 added.
  const uint16_t engineDefault = MAudioPluginMB::kDryWet | MAudioPluginMB::kInputGain | MAudioPluginMB::kOutputGain |
                                 MAudioPluginMB::kStoreMasterEnabled;
  EXPECT_EQ(twin.m_MBFeatures, engineDefault | 0x1010);
  EXPECT_EQ(twin.m_OutputGainVersion, 1);
  EXPECT_EQ(twin.m_Features.m_LFOCount, 4);
  EXPECT_EQ(twin.m_Features.m_MultiParameterCountOverride, 64);
  EXPECT_FALSE(twin.m_Features.m_RegisterOversampling);
  // What is checked above is in place after construction alone; the parameters, LFOs and
  // multiparameters below are read after initialisation.
  twin.InitializePlugin();
  EXPECT_EQ(twin.m_OutputGain.m_RegistrationNumber, 1);
  EXPECT_EQ(Str(twin.m_DryWet.m_Name), "Wet");
  EXPECT_EQ(Str(twin.m_Dry.m_Identifier), "DryWet2");
  EXPECT_DOUBLE_EQ(twin.m_Dry.GetProcessing(), 1.0);  // a top-level twin starts with its dry on
  EXPECT_EQ(twin.m_LFOs.GetCount(), 4);
  EXPECT_EQ(twin.m_MultiParameters.GetCount(), 64);
  // Released by hand so that the count can be read while the test still runs. A band left behind
  // would leave it above the start, and one destroyed twice would take it below.
  owned.Release();
  EXPECT_EQ(MEchotrailPluginBasic::LiveCount(), before);
}

TEST(DelayTwins, AnEmbeddedTwinStartsWithItsOwnDryOff) {
  MPluginCreateParams params = Params();
  Owned owned(MEchotrailMBPluginInterface(params));
  auto& twin = static_cast<MEchotrailMBPlugin&>(*owned.m_Plugin);
  // The flag has to be set before InitializePlugin, where the starting dry is chosen: 0.0 here
  // against 1.0 for a top-level twin.
  twin.SetPluginFlag(MPlugin::kSubPlugin, true);
  twin.InitializePlugin();
  EXPECT_DOUBLE_EQ(twin.m_Dry.GetProcessing(), 0.0);
  // The bands carry the host's creation parameters, so their own "Dry" stays at 1.
  EXPECT_DOUBLE_EQ(static_cast<MEchotrailPlugin&>(twin.GetBand(0)).dryParameter.GetProcessing(), 1.0);
}

TEST(DelayTwins, CatalogueRowsCreateTheRealModules) {
  MPluginCreateParams params = Params();
  // Declared before the modules made in the loop, so the host and its descriptors outlive each of
  // them.
  Owned host(*new MHivemeshPlugin(params, 6));
  auto& modular = static_cast<MHivemeshPlugin&>(*host.m_Plugin);
  // type_info cannot be copied, so a row holds a reference to it; the objects that typeid refers
  // to live until the program ends.
  const struct {
    const char* id;
    const std::type_info& type;
    const char* identity;
  } rows[] = {
      {"Delay", typeid(MEchotrailPluginBasic), "MEchotrail"},
      {"DelayMB", typeid(MEchotrailMBPlugin), "MEchotrailMB"},
  };
  for (const auto& row : rows) {
    MPluginDescriptor* d = modular.GetPluginDescriptorByID(row.id);
    ASSERT_NE(d, nullptr) << row.id;
    Owned module(d->Factory(params));
    MAudioPlugin& made = *module.m_Plugin;
    EXPECT_EQ(typeid(made), row.type) << row.id;
    EXPECT_EQ(Str(module->GetPluginID()), row.identity);
    EXPECT_EQ(Str(module->GetSecondID()), "Delay");
    // The plain delay from the catalogue is the band type and carries the band flag; the multiband
    // twin does not.
    EXPECT_EQ(module->m_Features.m_BandInstance, row.type != typeid(MEchotrailMBPlugin)) << row.id;
  }
}

}  // namespace
