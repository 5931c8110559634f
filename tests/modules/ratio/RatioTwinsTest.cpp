// The ratio family's twins, their factories and catalogue rows.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "modules/ratio/MPortioxMultiPlugin.h"
#include "modules/ratio/MPortioxPlugin.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"

namespace {

// Narrows each character through int to char, so it suits plain ASCII identifiers and names.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// A plug-in made by a factory (or new), destroyed as its owner would.
struct Owned {
  // Takes ownership of the plug-in, so it must be heap-allocated and held by one Owned only.
  explicit Owned(MAudioPlugin& plugin) : m_Plugin(&plugin) {}
  ~Owned() {
    // DestroyPlugin has to come before the delete, and the queued events run after it, so nothing
    // is left over for the next test.
    m_Plugin->DestroyPlugin();
    delete m_Plugin;
    MEventProcessor::Global.ExecuteEvents();
  }
  MAudioPlugin* operator->() const { return m_Plugin; }
  MAudioPlugin& operator*() const { return *m_Plugin; }
  MAudioPlugin* m_Plugin;
};

MPluginCreateParams Params() { return MPluginCreateParams{nullptr, "MHivemesh", ""}; }

// The engine-level items and the attribute a saved state holds.
struct Saved {
  // Saves into a fresh root item, so whatever Has finds was written by this plug-in's Store.
  explicit Saved(MAudioPlugin& plugin) : root(MStringT<60>("Plugin")) {
    MXmlStore store(MXmlStore::kSave, &root);
    plugin.Store(store);
  }
  bool Has(const char* item) { return root.HasSubItem(MStringT<60>(item)); }
  MXmlItem root;
};

TEST(RatioTwins, BasicFactoryMakesTheBasicTwinWithoutStandAloneState) {
  MPluginCreateParams params = Params();
  Owned basic(MPortioxPluginBasicInterface(params));
  MAudioPlugin& made = *basic;
  // typeid on a reference to a polymorphic object gives the dynamic type, so this names the class
  // the factory built and not its base.
  EXPECT_EQ(typeid(made), typeid(MPortioxPluginBasic));
  EXPECT_TRUE(basic->m_Features.m_BandInstance);
  basic->InitializePlugin();
  // The counts are read after InitializePlugin; a band instance leaves both lists empty.
  EXPECT_EQ(basic->m_MultiParameters.GetCount(), 0);
  EXPECT_EQ(basic->m_LFOs.GetCount(), 0);
  Saved saved(*basic);
  EXPECT_FALSE(saved.root.HasAttribute(MStringAndHashT<24>("Version")));
  for (const char* item : {"MultiParameters", "LFOs", "Arp", "ParamLock"}) EXPECT_FALSE(saved.Has(item)) << item;

  // The module class itself stands alone: its own two macro controls and LFOs.
  Owned direct(*new MPortioxPlugin(params));
  // Same parameters as the basic twin, but without the band flag, so the counts and the attribute
  // below are the counterpart of the checks above.
  EXPECT_FALSE(direct->m_Features.m_BandInstance);
  direct->InitializePlugin();
  EXPECT_EQ(direct->m_MultiParameters.GetCount(), 2);
  EXPECT_EQ(direct->m_LFOs.GetCount(), 2);
  Saved full(*direct);
  EXPECT_TRUE(full.root.HasAttribute(MStringAndHashT<24>("Version")));
}

TEST(RatioTwins, MultibandTwinHasSixBasicBandsAndItsOwnIdentity) {
  MPluginCreateParams params = Params();
  Owned owned(MPortioxMBPluginInterface(params));
  MAudioPlugin& made = *owned;
  // Fatal on a mismatch, because the static_cast that follows is valid only for this exact type.
  ASSERT_EQ(typeid(made), typeid(MPortioxMBPlugin));
  auto& twin = static_cast<MPortioxMBPlugin&>(*owned);
  EXPECT_EQ(Text(twin.GetPluginID()), "MPortioxMB");
  EXPECT_EQ(Text(twin.GetLegacyID()), "MPortioxMB");
  EXPECT_EQ(Text(twin.GetSecondID()), "Tools");
  EXPECT_FALSE(twin.m_Features.m_BandInstance);
  // Fatal as well, since the loop below indexes six bands.
  ASSERT_EQ(twin.GetBandCount(), 6);
  for (int b = 0; b < 6; ++b) {
    MAudioPlugin& band = twin.GetBand(b);
    EXPECT_EQ(typeid(band), typeid(MPortioxPluginBasic)) << b;
    EXPECT_TRUE(band.m_Features.m_BandInstance) << b;
    EXPECT_TRUE(band.IsSubPlugin()) << b;
    EXPECT_EQ(band.m_Parent, &twin) << b;
  }
  EXPECT_EQ(twin.m_Features.m_LFOCount, 4);
  // Before initialisation this is only the override; the 64 controls are counted after
  // InitializePlugin below.
  EXPECT_EQ(twin.m_Features.m_MultiParameterCountOverride, 64);
  EXPECT_EQ(twin.m_InputBusCount, 2);

  // A basic flag set on the twin is gone after its feature set-up; it then stands alone.
  twin.m_Features.m_BandInstance = true;
  twin.InitializePlugin();
  EXPECT_FALSE(twin.m_Features.m_BandInstance);
  EXPECT_EQ(twin.m_MultiParameters.GetCount(), 64);
  EXPECT_EQ(twin.m_LFOs.GetCount(), 4);
  // Initialising the twin initialises its bands too.
  EXPECT_TRUE(twin.GetBand(0).m_Features.m_Initialised);
}

// A band that reports gain, and twins that start with feature bits of their own.
class ReportingBand : public MPortioxPluginBasic {
 public:
  // The bit is set in the constructor so that it is already there when CreateBandPlugins looks at
  // its first band.
  explicit ReportingBand(MPluginCreateParams& params) : MPortioxPluginBasic(params) { m_Features.m_GainReport1 = true; }
};

// Sets the feature bits before creating the bands, so a test can see which of them band creation
// overwrites and which it leaves alone.
template <class Band>
class ProbeTwin : public MAudioPluginMB {
 public:
  ProbeTwin(MPluginCreateParams& params, bool bit11) : MAudioPluginMB(params) {
    m_Features.m_GainReport1 = bit11;
    m_Features.m_GainReport2 = true;
    m_Features.m_ParameterLock = false;
    CreateBandPlugins<Band>(6, 0);
  }
};

// In both halves the twin starts with the opposite of its band's bit and ends with the band's:
// true becomes false, then false becomes true. The other two bits keep what the constructor gave
// them.
TEST(RatioTwins, TwinTakesFeatureBitElevenFromItsFirstBandAlone) {
  MPluginCreateParams params = Params();
  {
    ProbeTwin<MPortioxPluginBasic> twin(params, true);
    EXPECT_FALSE(twin.m_Features.m_GainReport1);
    EXPECT_TRUE(twin.m_Features.m_GainReport2);
    EXPECT_FALSE(twin.m_Features.m_ParameterLock);
  }
  {
    ProbeTwin<ReportingBand> twin(params, false);
    EXPECT_TRUE(twin.m_Features.m_GainReport1);
    EXPECT_TRUE(twin.m_Features.m_GainReport2);
    EXPECT_FALSE(twin.m_Features.m_ParameterLock);
  }
  // Each twin lives in its own scope, so both have been destroyed by the time the queued events
  // run.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(RatioTwins, CatalogueRowsCreateTheTwins) {
  MPluginCreateParams params = Params();
  Owned host(*new MHivemeshPlugin(params, 6));
  auto& modular = static_cast<MHivemeshPlugin&>(*host);
  const struct {
    const char* id;
    // Held by reference, as type_info cannot be copied.
    const std::type_info& type;
    const char* identity;
    int inputs;
  } rows[] = {
      {"Ratio", typeid(MPortioxPluginBasic), "MPortiox", 2},
      {"RatioMB", typeid(MPortioxMBPlugin), "MPortioxMB", 2},
      {"RatioMulti", typeid(MPortioxMultiPluginBasic), "MPortioxMulti", -1},
  };
  for (const auto& row : rows) {
    MPluginDescriptor* d = modular.GetPluginDescriptorByID(row.id);
    // Fatal, because the descriptor is dereferenced right below.
    ASSERT_NE(d, nullptr) << row.id;
    EXPECT_EQ(Text(d->Category), "Building blocks");
    EXPECT_EQ(d->InputCount, row.inputs) << row.id;
    EXPECT_EQ(d->OutputCount, 1) << row.id;
    // Built through the row's own factory, so the row, the class and the identity are checked
    // against each other. The module is destroyed at the end of each pass.
    Owned module(d->Factory(params));
    MAudioPlugin& made = *module;
    EXPECT_EQ(typeid(made), row.type) << row.id;
    EXPECT_EQ(Text(module->GetPluginID()), row.identity);
    // Of the three rows only the multiband twin stands alone; the other two make band instances.
    EXPECT_EQ(module->m_Features.m_BandInstance, row.type != typeid(MPortioxMBPlugin)) << row.id;
  }
}

}  // namespace
