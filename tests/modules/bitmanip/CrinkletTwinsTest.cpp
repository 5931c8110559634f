// The bit-manipulation module's twins, factories and catalogue rows.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "kernel/MEventProcessor.h"
#include "modules/bitmanip/MCrinkletPlugin.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"

namespace {

// Narrows each character to a char, so the result is faithful only for plain ASCII texts such as
// the identifiers compared here.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// Takes over a heap-allocated module and ends it in a fixed order at scope exit, so a failed
// ASSERT, which returns early, still tears it down. DestroyPlugin comes before the delete because
// it needs the live object.
struct Owned {
  explicit Owned(MAudioPlugin& plugin) : m_Plugin(&plugin) {}
  ~Owned() {
    m_Plugin->DestroyPlugin();
    delete m_Plugin;
    // The event processor is global: events still pending after the delete would otherwise carry
    // over into the next test.
    MEventProcessor::Global.ExecuteEvents();
  }
  MAudioPlugin* operator->() const { return m_Plugin; }
  MAudioPlugin& operator*() const { return *m_Plugin; }
  MAudioPlugin* m_Plugin;
};

MPluginCreateParams Params() { return MPluginCreateParams{nullptr, "MHivemesh", ""}; }

TEST(CrinkletTwins, MultibandTwinHasSixBasicBandsAndItsLegacyIdentity) {
  MPluginCreateParams params = Params();
  Owned owned(MCrinkletMBPluginInterface(params));
  // Through a reference, typeid gives the dynamic type, and equality holds only for that exact
  // class, not for one derived from it. The static_cast below relies on this ASSERT.
  MAudioPlugin& made = *owned;
  ASSERT_EQ(typeid(made), typeid(MCrinkletMBPlugin));
  auto& twin = static_cast<MCrinkletMBPlugin&>(*owned);
  EXPECT_EQ(Text(twin.GetPluginID()), "MCrinkletMB");
  EXPECT_EQ(Text(twin.GetLegacyID()), "MMultiBandCrinklet");
  EXPECT_EQ(Text(twin.GetSecondID()), "Distortion");
  // Fatal on purpose: the loop below indexes bands 0 to 5.
  ASSERT_EQ(twin.GetBandCount(), 6);
  for (int b = 0; b < 6; ++b) {
    MAudioPlugin& band = twin.GetBand(b);
    EXPECT_EQ(typeid(band), typeid(MCrinkletPluginBasic)) << b;
    EXPECT_TRUE(band.m_Features.m_BandInstance) << b;
    EXPECT_EQ(band.m_Parent, &twin) << b;
  }
  EXPECT_EQ(twin.m_Features.m_LFOCount, 4);
  EXPECT_EQ(twin.m_Features.m_MultiParameterCountOverride, 64);
  EXPECT_EQ(twin.m_InputBusCount, 2);
  // Until here only the requested counts in the features were checked; after initialisation the
  // built lists must match them.
  twin.InitializePlugin();
  EXPECT_EQ(twin.m_MultiParameters.GetCount(), 64);
  EXPECT_EQ(twin.m_LFOs.GetCount(), 4);
}

TEST(CrinkletTwins, CatalogueRowsCreateTheTwins) {
  MPluginCreateParams params = Params();
  Owned host(*new MHivemeshPlugin(params, 6));
  auto& modular = static_cast<MHivemeshPlugin&>(*host);
  const struct {
    const char* id;
    const std::type_info& type;
    const char* identity;
  } rows[] = {
      {"Crinklet", typeid(MCrinkletPluginBasic), "MCrinklet"},
      {"CrinkletMB", typeid(MCrinkletMBPlugin), "MCrinkletMB"},
  };
  for (const auto& row : rows) {
    // The descriptor comes from the host, which outlives each row's module because that module is
    // destroyed at the end of its iteration.
    MPluginDescriptor* d = modular.GetPluginDescriptorByID(row.id);
    ASSERT_NE(d, nullptr) << row.id;
    Owned module(d->Factory(params));
    MAudioPlugin& made = *module;
    EXPECT_EQ(typeid(made), row.type) << row.id;
    EXPECT_EQ(Text(module->GetPluginID()), row.identity);
    EXPECT_EQ(Text(module->GetSecondID()), "Distortion");
    // True is expected for the "Crinklet" row and false for "CrinkletMB": the multiband twin holds
    // bands but is not one itself.
    EXPECT_EQ(module->m_Features.m_BandInstance, row.type != typeid(MCrinkletMBPlugin)) << row.id;
    EXPECT_EQ(module->m_InputBusCount, 2) << row.id;
  }
}

TEST(CrinkletTwins, StandAloneModuleHasFourMacroControlsAndNoEngineGainStages) {
  MPluginCreateParams params = Params();
  // Constructed directly, without factory or host, so the values below are the class's own: 4
  // macro controls against the multiband twin's 64.
  Owned direct(*new MCrinkletPlugin(params));
  EXPECT_EQ(direct->m_Features.m_MultiParameterCountOverride, 4);
  EXPECT_FALSE(direct->m_Features.m_AGCOffered);
  EXPECT_FALSE(direct->m_Features.m_LimiterOffered);
  direct->InitializePlugin();
  EXPECT_EQ(direct->m_MultiParameters.GetCount(), 4);
}

}  // namespace
