// The catalogue rows of the reduction and the volume and panorama modules and their basic
// twins.
#include <gtest/gtest.h>

#include <typeinfo>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"
#include "ReducerTestSupport.h"

namespace {

using reducer_test::Text;

// Creates modules through the host's catalogue and directly, and compares their type, identity and
// stored attributes. Owned takes over a raw plugin pointer and on leaving scope calls
// DestroyPlugin, deletes the object and then runs the queued events, in that order. The host is
// declared before the modules made from its descriptors, so it outlives them.
struct Owned {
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

TEST(ReducerVolPanTwins, CatalogueRowsCreateTheBasicTwins) {
  MPluginCreateParams params = Params();
  Owned host(*new MHivemeshPlugin(params, 6));
  auto& modular = static_cast<MHivemeshPlugin&>(*host);
  const struct {
    const char* id;
    const char* fullName;
    const char* category;
    const std::type_info& type;
    const char* identity;
    // The module's own category may differ from the catalogue's: VolPan is listed under Utility
    // but reports Filter.
    const char* identityCategory;
  } rows[] = {
      {"Reducer", "Reducer", "Distortion", typeid(MLowfinchPluginBasic), "MLowfinch", "Distortion"},
      {"VolPan", "Volume & Panorama", "Utility", typeid(MVolumePanoramaPluginBasic), "MStereoloft", "Filter"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    MPluginDescriptor* d = modular.GetPluginDescriptorByID(row.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Text(d->FullName), row.fullName);
    EXPECT_EQ(Text(d->Category), row.category);
    EXPECT_EQ(d->InputCount, 1);
    EXPECT_EQ(d->OutputCount, 1);
    Owned module(d->Factory(params));
    MAudioPlugin& made = *module;
    // typeid on a reference to a polymorphic object gives its dynamic type, so a factory that made
    // the plain module instead of the basic twin would fail here.
    EXPECT_EQ(typeid(made), row.type);
    EXPECT_EQ(Text(module->GetPluginID()), row.identity);
    EXPECT_EQ(Text(module->GetSecondID()), row.identityCategory);
    // Checked before InitializePlugin: the factory itself has to hand out the module with this
    // flag set.
    EXPECT_TRUE(module->m_Features.m_BandInstance);
    // A basic instance keeps no engine version and no macro controls of its own.
    module->InitializePlugin();
    EXPECT_EQ(module->m_MultiParameters.GetCount(), 0);
    MXmlItem saved(MStringT<60>("Plugin"));
    MXmlStore store(MXmlStore::kSave, &saved);
    module->Store(store);
    EXPECT_FALSE(saved.HasAttribute(MStringAndHashT<24>("Version")));
  }
}

TEST(ReducerVolPanTwins, StandAloneReducerHasFourMacroControls) {
  MPluginCreateParams params = Params();
  Owned direct(*new MLowfinchPlugin(params));
  // Constructed without a factory, the flag stays off, and the same InitializePlugin call that
  // leaves a basic twin with no macro controls makes four here.
  EXPECT_FALSE(direct->m_Features.m_BandInstance);
  direct->InitializePlugin();
  EXPECT_EQ(direct->m_MultiParameters.GetCount(), 4);
}

}  // namespace
