// The saturation module's variants, parameters, stored state, twins and catalogue rows.
#include <gtest/gtest.h>

#include <typeinfo>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"
#include "SaturatorTestSupport.h"

namespace {

using namespace saturator_test;

// Sets the module up under different host identities and flags, then checks which parameters it
// registers and with which names, ranges and numbers. The identity and flags go into Options
// before the Saturator is constructed, because its constructor initializes the plugin and thereby
// settles the variant. Find gives null for an unregistered identifier, although the member itself
// exists in every variant. Later tests send a state through Save and Load under two identities,
// and create the multiband twin through its factory function, inside a modular host and from the
// catalogue.
const char* const kFullOnly[] = {"Antialiasing", "Harmonics", "H2", "H3", "H4", "H5"};
// Looked up as a set: all of these must be missing in the limiter variant and present where the
// module has its compander.
const char* const kCompander[] = {"EnableCompander", "CompanderDryWet", "CompanderOutput", "CompanderThreshold",
                                  "CompanderRatio", "CompanderAttack", "CompanderRelease"};

// A host identity together with the modular flag, since both take part in the choice of parameters
// and ranges.
struct LimiterCase {
  const char* parent;
  bool modular;
};

class SaturatorLimiterVariant : public ::testing::TestWithParam<LimiterCase> {};

TEST_P(SaturatorLimiterVariant, HasACeilingAndNoneOfTheFullVariantsParts) {
  const LimiterCase& c = GetParam();
  Options options;
  options.parent = c.parent;
  options.modular = c.modular;
  Saturator s(options);
  EXPECT_FALSE(s->IsFullVariant());
  EXPECT_TRUE(s->IsCeilingMode());
  // The input gain goes by either identifier depending on the host, so both must be missing to
  // show that it is not offered.
  EXPECT_EQ(s.Find("Gain"), nullptr);
  EXPECT_EQ(s.Find("GainIn"), nullptr);
  for (const char* id : kFullOnly) EXPECT_EQ(s.Find(id), nullptr) << id;
  for (const char* id : kCompander) EXPECT_EQ(s.Find(id), nullptr) << id;

  MParameterWithGUI* ceiling = s.Find("OutputGain");
  ASSERT_NE(ceiling, nullptr);
  EXPECT_EQ(Text(ceiling->m_Name), "Ceiling");
  // The modular host widens the ceiling's range downwards alone; the top stays at 0 dB, so a
  // ceiling never amplifies.
  EXPECT_DOUBLE_EQ(s->m_OutputGain.m_Value.m_Minimum, c.modular ? -48 : -24);
  EXPECT_DOUBLE_EQ(s->m_OutputGain.m_Value.m_Maximum, 0);
  EXPECT_DOUBLE_EQ(s->m_DryWet.m_Value.m_Default, 0.2);
  EXPECT_DOUBLE_EQ(s->m_DryWet.GetEdited(), 0.2);
  // Nine entries instead of ten, as a limiter's stage cannot be turned off. Code that maps a mode
  // to a ratio must therefore use the list's own count, as SelectMode does.
  ASSERT_EQ(s->m_Mode.m_Value.m_Count, 9);
  for (int i = 0; i < 9; ++i) EXPECT_NE(Text(s->m_Mode.m_Value.GetName(i)), "Disabled") << i;
  // The clipping switches exist only in the modular host.
  EXPECT_EQ(s.Find("Clip") != nullptr, c.modular);
  EXPECT_EQ(s.Find("ClipAtEnd") != nullptr, c.modular);
  // Holds before any block has run: the default ceiling of 0 dB is a factor of 1.
  EXPECT_DOUBLE_EQ(s->m_CeilingValue, 1.0);
}

// Two identities, each with and without the modular flag. The second has no multiband suffix and
// still gives the limiter.
INSTANTIATE_TEST_SUITE_P(Hosts, SaturatorLimiterVariant,
                         ::testing::Values(LimiterCase{"MCapwallMB", false}, LimiterCase{"MCapwallMB", true},
                                           LimiterCase{"MPeakhoist", false}, LimiterCase{"MPeakhoist", true}));

TEST(SaturatorVariants, AHostWithoutTheMultibandSuffixGivesTheFullVariant) {
  Options options;
  options.parent = "MCapwall";
  Saturator s(options);
  EXPECT_TRUE(s->IsFullVariant());
  for (const char* id : kFullOnly) EXPECT_NE(s.Find(id), nullptr) << id;
  EXPECT_EQ(Text(s.Find("OutputGain")->m_Name), "Output gain");
  // The full list has "Disabled" as its tenth entry, at index 9; the others keep their places in
  // both variants' lists.
  EXPECT_EQ(s->m_Mode.m_Value.m_Count, 10);
  EXPECT_EQ(Text(s->m_Mode.m_Value.GetName(9)), "Disabled");
  EXPECT_DOUBLE_EQ(s->m_DryWet.m_Value.m_Default, 1.0);
  // Any other host uses the module as a module of its own.
  EXPECT_TRUE(s->IsStandAlone());
  for (const char* id : kCompander) EXPECT_NE(s.Find(id), nullptr) << id;
  EXPECT_NE(s.Find("Clip"), nullptr);
}

TEST(SaturatorVariants, ModularHostWidensTheGainsAndUsesTheNewIdentifiers) {
  Options options;
  options.parent = "MHivemesh";
  options.modular = true;
  Saturator s(options);
  ASSERT_NE(s.Find("Gain"), nullptr);
  ASSERT_NE(s.Find("HGain"), nullptr);
  // Compares addresses, because the identifier alone proves little: "Gain" names the input gain
  // here and the harmonics gain in a band of the module's own twin.
  EXPECT_EQ(s.Find("Gain"), &s->m_Gain);
  for (auto* gain : {&s->m_Gain, &s->m_OutputGain, &s->m_HarmonicsGain}) {
    EXPECT_DOUBLE_EQ(gain->m_Value.m_Minimum, -48);
    EXPECT_DOUBLE_EQ(gain->m_Value.m_Maximum, 48);
  }
  EXPECT_NE(s.Find("Clip"), nullptr);
  EXPECT_NE(s.Find("ClipAtEnd"), nullptr);
}

TEST(SaturatorVariants, BandOfItsOwnTwinKeepsTheOlderIdentifiersAndStamps) {
  Options options;
  options.parent = "MGlowtubeMB";
  Saturator s(options);
  EXPECT_TRUE(s->IsMultibandBand());
  // In this variant "GainIn" is the input gain and "Gain" the harmonics gain. A state saved with
  // these identifiers would reach the wrong parameter if the names were swapped.
  EXPECT_EQ(s.Find("GainIn"), &s->m_Gain);
  EXPECT_EQ(s.Find("Gain"), &s->m_HarmonicsGain);
  EXPECT_EQ(s.Find("HGain"), nullptr);
  EXPECT_DOUBLE_EQ(s->m_Gain.m_Value.m_Maximum, 24);
  for (const char* id : kCompander) EXPECT_NE(s.Find(id), nullptr) << id;
  ASSERT_NE(s.Find("Clip"), nullptr);
  ASSERT_NE(s.Find("ClipAtEnd"), nullptr);
  // Registration numbers depend on the variant, so they are pinned: the clip switch has 712 here
  // and 110000 in the stand-alone module.
  EXPECT_EQ(s->m_Gain.m_RegistrationNumber, 90000);
  EXPECT_EQ(s->m_Clip.m_RegistrationNumber, 712);
  EXPECT_EQ(s->m_ClipAtEnd.m_RegistrationNumber, 140400);
  EXPECT_EQ(s->m_CompanderRatio.m_RegistrationNumber, 140500);
}

TEST(SaturatorVariants, PerVoiceModeIgnoresTheHost) {
  Options options;
  // With the voice mode off, this parent would give the limiter variant, so a full variant here
  // shows that the mode outranks the host.
  options.parent = "MCapwallMB";
  options.voiced = true;
  Saturator s(options);
  EXPECT_TRUE(s->IsFullVariant());
  EXPECT_TRUE(s->IsStandAlone());
  EXPECT_TRUE(s->IsGraphFed());
  EXPECT_FALSE(s->IsGainReportActive());
  EXPECT_EQ(s.Find("Gain"), &s->m_Gain);
  EXPECT_EQ(s.Find("HGain"), &s->m_HarmonicsGain);
  for (const char* id : kCompander) EXPECT_NE(s.Find(id), nullptr) << id;
  // Input gain and mix each need a modulation processor in this mode; they are the two values that
  // the voice test sets around the stage.
  EXPECT_NE(s->m_Gain.m_ModulationProcessor, nullptr);
  EXPECT_NE(s->m_DryWet.m_ModulationProcessor, nullptr);
}

TEST(SaturatorVariants, StandAloneModuleHasEverythingAndFeedsTheGraph) {
  Saturator s;
  EXPECT_TRUE(s->IsStandAlone());
  EXPECT_TRUE(s->IsGraphFed());
  EXPECT_TRUE(s->HasCompander());
  EXPECT_EQ(s->m_Clip.m_RegistrationNumber, 110000);
  EXPECT_FALSE(s->m_Antialiasing.HasFlag(MParameter::kPublic));
  // Output gain and mix raise no change notification, whereas the threshold does, so a handler for
  // that notification must not count on hearing of the first two.
  EXPECT_FALSE(s->m_OutputGain.HasFlag(MParameter::kAnyChangeNotification));
  EXPECT_FALSE(s->m_DryWet.HasFlag(MParameter::kAnyChangeNotification));
  EXPECT_TRUE(s->m_Threshold.HasFlag(MParameter::kAnyChangeNotification));
  // The limit comes from a float: 0.01f widened to double is about 0.00999999978, which a
  // comparison with the double 0.01 would reject.
  EXPECT_DOUBLE_EQ(s->m_CompanderThreshold.m_Value.m_Minimum, static_cast<double>(0.01f));
  EXPECT_EQ(Text(s->m_Mode.m_Value.GetText_()), "Soft 1");
  EXPECT_EQ(Text(s->GetLegacyID()), "MCapwall");
}

// ---- Stored state ------------------------------------------------------------------------------

MXmlItem Save(MGlowtubePlugin& plugin) {
  // The store writes into this item through a pointer, so the item is made first and returned once
  // Store has filled it.
  MXmlItem root(MStringT<60>("Plugin"));
  MXmlStore store(MXmlStore::kSave, &root);
  plugin.Store(store);
  return root;
}

void Load(MGlowtubePlugin& plugin, MXmlItem& root) {
  // Zero in place of kSave makes the same Store call read the item into the parameters.
  MXmlStore store(0, &root);
  plugin.Store(store);
}

Options Kolvrane() {
  Options options;
  // This is the module's own creation identity, not that of a parent; no host is made for it.
  options.identity = "MKolvraneSat";
  return options;
}

TEST(SaturatorState, UnderTheSiblingIdentityAStateCarriesHalfgainFalse) {
  Saturator s(Kolvrane());
  ASSERT_TRUE(s->IsSiblingHost());
  s->m_Gain.m_Value.m_Storage.Set(-3.0);
  MXmlItem saved = Save(*s);
  ASSERT_TRUE(saved.HasAttribute(MStringAndHashT<24>("halfgain")));
  // GetAttribute takes no name and reads the attribute that HasAttribute has just found, so the
  // two calls belong together in this order.
  EXPECT_EQ(saved.GetAttribute().GetInt32(), 0);
  // A state with the mark comes back as it was.
  s->m_Gain.m_Value.m_Storage.Set(5.0);
  // The gain was moved to 5 after saving, so -3 can come from the state alone; a doubled value
  // would read -6.
  Load(*s, saved);
  EXPECT_DOUBLE_EQ(s->m_Gain.GetEdited(), -3.0);
}

// Without the mark, the loaded input gain is doubled and then held within -24 to 24: 4.5 becomes
// 9, 20 would become 40 and ends at 24, and -13 would become -26 and ends at -24.
TEST(SaturatorState, AnOlderStateComesBackWithTwiceItsInputGainHeldInRange) {
  const struct {
    double stored;
    double loaded;
  } cases[] = {{-3, -6}, {0, 0}, {4.5, 9}, {20, 24}, {-13, -24}};
  for (const auto& c : cases) {
    Saturator older;  // an identity without the mark writes no "halfgain"
    older->m_Gain.m_Value.m_Storage.Set(c.stored);
    MXmlItem saved = Save(*older);
    // Guards the premise: if the mark were present, the load below would rightly leave the gain
    // alone.
    ASSERT_FALSE(saved.HasAttribute(MStringAndHashT<24>("halfgain")));
    Saturator s(Kolvrane());
    Load(*s, saved);
    EXPECT_DOUBLE_EQ(s->m_Gain.GetEdited(), c.loaded) << c.stored;
  }
}

TEST(SaturatorState, OtherIdentitiesNeitherWriteNorReadHalfgain) {
  Saturator s;
  EXPECT_FALSE(s->IsSiblingHost());
  s->m_Gain.m_Value.m_Storage.Set(-3.0);
  MXmlItem saved = Save(*s);
  EXPECT_FALSE(saved.HasAttribute(MStringAndHashT<24>("halfgain")));
  Saturator other;
  Load(*other, saved);
  // The missing mark must not trigger the doubling under this identity, so -3 stays -3.
  EXPECT_DOUBLE_EQ(other->m_Gain.GetEdited(), -3.0);
}

// ---- Twins and catalogue ----------------------------------------------------------------------

struct Owned {
  // Takes over a plugin that a factory function or new hands out; the destructor first shuts it
  // down, then deletes it and runs the pending global events.
  explicit Owned(MAudioPlugin& plugin) : m_Plugin(&plugin) {}
  ~Owned() {
    m_Plugin->DestroyPlugin();
    delete m_Plugin;
    MEventProcessor::Global.ExecuteEvents();
  }
  MAudioPlugin* operator->() const { return m_Plugin; }
  MAudioPlugin& operator*() const { return *m_Plugin; }
  MAudioPlugin* m_Plugin;
};

MPluginCreateParams Params() { return MPluginCreateParams{nullptr, "MHivemesh", ""}; }

TEST(SaturatorTwins, MultibandTwinHasSixFullBandsWithTheOlderIdentifiers) {
  MPluginCreateParams params = Params();
  Owned owned(MGlowtubeMBPluginInterface(params));
  MAudioPlugin& made = *owned;
  // The static_cast on the next line relies on this exact type match, so a mismatch ends the test
  // before it.
  ASSERT_EQ(typeid(made), typeid(MGlowtubeMBPlugin));
  auto& twin = static_cast<MGlowtubeMBPlugin&>(*owned);
  EXPECT_EQ(Text(twin.GetPluginID()), "MGlowtubeMB");
  EXPECT_EQ(Text(twin.GetLegacyID()), "MMultiBandGlowtube");
  EXPECT_EQ(Text(twin.GetSecondID()), "Distortion");
  EXPECT_EQ(twin.m_Features.m_LFOCount, 4);
  EXPECT_EQ(twin.m_Features.m_MultiParameterCountOverride, 64);
  EXPECT_TRUE(twin.m_Features.m_GainReport1);
  // The IDs and feature settings above are in place right after creation; the bands are looked at
  // after this call.
  twin.InitializePlugin();
  ASSERT_EQ(twin.GetBandCount(), 6);
  for (int b = 0; b < 6; ++b) {
    MAudioPlugin& band = twin.GetBand(b);
    ASSERT_EQ(typeid(band), typeid(MGlowtubePluginBasic)) << b;
    auto& module = static_cast<MGlowtubePluginBasic&>(band);
    EXPECT_TRUE(module.IsMultibandBand()) << b;
    EXPECT_TRUE(module.IsFullVariant()) << b;
    EXPECT_TRUE(module.HasCompander()) << b;
    EXPECT_EQ(Text(module.m_Gain.m_Identifier), "GainIn") << b;
  }
}

TEST(SaturatorTwins, InTheModularHostTheTwinsBandsTakeTheHostsFlag) {
  MPluginCreateParams params = Params();
  // Declared before the twin, so the twin is destroyed first and its host outlives it.
  Owned host(*new MHivemeshPlugin(params, 6));
  Owned twin(MGlowtubeMBPluginInterface(params));
  // Stands in for the direct InitializePlugin call of the test above. The host's modular flag
  // reaches the bands this way, which turns "GainIn" into "Gain" and raises the maximum from 24 to
  // 48.
  host->PrepareSubPlugin(*twin, 1);
  auto& band = static_cast<MGlowtubePluginBasic&>(static_cast<MGlowtubeMBPlugin&>(*twin).GetBand(0));
  EXPECT_TRUE(band.m_Features.m_ModularHost);
  EXPECT_EQ(Text(band.m_Gain.m_Identifier), "Gain");
  EXPECT_EQ(Text(band.m_HarmonicsGain.m_Identifier), "HGain");
  EXPECT_DOUBLE_EQ(band.m_Gain.m_Value.m_Maximum, 48);
}

TEST(SaturatorTwins, CatalogueRowsCreateTheTwins) {
  MPluginCreateParams params = Params();
  Owned host(*new MHivemeshPlugin(params, 6));
  auto& modular = static_cast<MHivemeshPlugin&>(*host);
  // Two of the identifiers lead to the same twin. The type is held by reference because a
  // type_info cannot be copied.
  const struct {
    const char* id;
    const std::type_info& type;
    const char* identity;
  } rows[] = {
      {"Saturator", typeid(MGlowtubePluginBasic), "MGlowtube"},
      {"SatMB", typeid(MGlowtubeMBPlugin), "MGlowtubeMB"},
      {"SaturatorMB", typeid(MGlowtubeMBPlugin), "MGlowtubeMB"},
  };
  for (const auto& row : rows) {
    MPluginDescriptor* d = modular.GetPluginDescriptorByID(row.id);
    ASSERT_NE(d, nullptr) << row.id;
    // Owned by the loop body, so each created module is gone before the next row is looked up.
    Owned module(d->Factory(params));
    MAudioPlugin& made = *module;
    EXPECT_EQ(typeid(made), row.type) << row.id;
    EXPECT_EQ(Text(module->GetPluginID()), row.identity);
    EXPECT_EQ(Text(module->GetSecondID()), "Distortion");
    // The single module is created ready to serve as a band, the multiband twin is not; the
    // expected flag follows from the row's type.
    EXPECT_EQ(module->m_Features.m_BandInstance, row.type != typeid(MGlowtubeMBPlugin)) << row.id;
  }
}

}  // namespace
