// Mapping on the audio thread allocates nothing: a macro control driving items with a
// curve, an expression that reads another item's target and a macro control, and range
// proxies forwarding to items (also to items that came after the proxies), counted by the
// replaced global allocation functions.
#include <gtest/gtest.h>

#include <vector>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

#include "support/CountingAllocator.h"

namespace {

class Module : public MAudioPlugin {
 public:
  Module()
      : MAudioPlugin(MPluginCreateParams{nullptr, "Mapping", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 3;
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

TEST(MappingAllocation, CounterSeesAllocations) {
  Counting counting;
  std::vector<float> v(100);
  EXPECT_GE(counting.Stop(), 1);
}

TEST(MappingAllocation, MappingAndForwardingAllocateNothing) {
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  auto* curved = new MAudioPlugin::MMultiParameterItem(&module);
  curved->m_ParameterName = MStringT<60>("Gain");
  curved->UpdateParameterAssociation();
  curved->GetShape().Insert(1, new MEnvelopeItem(0.4, 0.7, 0.5));
  curved->GetShape().AdvanceChangeStamp();
  curved->CompileShape();
  curved->m_ShapeEnabled = true;
  macro.AddItem(curved);
  auto* computed = new MAudioPlugin::MMultiParameterItem(&module);
  computed->m_ParameterName = MStringT<60>("Mix");
  computed->UpdateParameterAssociation();
  computed->m_ParameterExpression = MStringT<60>("x*p1 + mp2*0.5");
  computed->m_ParameterExpressionEnabled = true;
  computed->ParseParameterExpression(MStringT<60>(), 0);
  macro.AddItem(computed);
  macro.m_ParameterRangesEnabled = true;
  macro.UpdateParameterSet();
  MParameter& proxy = *macro.GetRangeProxy(1, 1);
  // Once outside the count: the first queued notifications may set up the queue.
  macro.m_Parameter.SetParameterProcessing(0.5);
  proxy.SetParameterEdited(0.8);
  MEventProcessor::Global.ExecuteEvents();

  Counting counting;
  for (int i = 0; i < 200; ++i) {
    const double x = (i % 50) / 49.0;
    macro.m_Parameter.SetParameterProcessing(x);
    proxy.SetParameterEdited(1.0 - x);
    proxy.GetParameterProcessing();
  }
  EXPECT_EQ(counting.Stop(), 0);
  EXPECT_NE(module.m_Mix.GetEdited(), 0.25) << "the items were driven";
}

// The items make their range parameters only when asked; the range proxies forward to them
// from any thread, so the set makes them on the main thread for every item a proxy reaches:
// one added after the proxies were made and one loaded while they exist.
TEST(MappingAllocation, RangeProxiesReachItemsThatCameAfterThemWithoutAllocating) {
  using Access = MAudioPlugin::MParameterAccess;
  Module module;
  module.InitializePlugin();
  MAudioPlugin::MMultiParameter& added = *module.m_MultiParameters[0];
  MAudioPlugin::MMultiParameter& loaded = *module.m_MultiParameters[1];
  for (MAudioPlugin::MMultiParameter* macro : {&added, &loaded}) {
    macro->m_ParameterRangesEnabled = true;
    macro->UpdateParameterSet();
  }
  auto* item = new MAudioPlugin::MMultiParameterItem(&module);
  item->m_ParameterName = MStringT<60>("Gain");
  item->UpdateParameterAssociation();
  added.AddItem(item);
  MXmlItem list(MStringT<60>("MultiParameter"));
  auto* stored = new MXmlItem(MStringT<60>("Parameter"));
  list.AppendSubItem(stored);
  stored->SetAttribute("ParameterName", MVariant("Mix"));
  stored->SetAttribute("Value", MVariant(0.1));
  MXmlStore loading(0, &list);
  loaded.StoreParameterList(loading);
  ASSERT_EQ(loaded.GetCount(), 1);
  MParameter& base = *added.GetRangeProxy(0, 0);
  MParameter& maximum = *loaded.GetRangeProxy(0, 1);
  // Once outside the count through a proxy that reaches no item: the first queued
  // notifications may set up the queue.
  added.GetRangeProxy(7, 0)->SetParameterEdited(0.5);
  MEventProcessor::Global.ExecuteEvents();

  Counting counting;
  for (int i = 0; i < 100; ++i) {
    const double x = (i % 50) / 49.0;
    base.SetParameterEdited(x);
    maximum.SetParameterEdited(1.0 - x);
    added.m_Parameter.SetParameterProcessing(x);
  }
  EXPECT_EQ(counting.Stop(), 0);
  const double last = (99 % 50) / 49.0;
  EXPECT_EQ(added.GetItem(0).GetRangeEdited(Access::kValuePart), last) << "the added item's base follows its proxy";
  EXPECT_EQ(loaded.GetItem(0).GetRangeEdited(Access::kMaxValuePart), 1.0 - last) << "the loaded item's maximum too";
  EXPECT_EQ(loaded.GetItem(0).GetRangeEdited(Access::kValuePart), 0.1);
}

}  // namespace
