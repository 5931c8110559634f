// Mapping on the audio thread allocates nothing: a macro control driving items with a
// curve, an expression that reads another item's target and a macro control, and a range
// proxy forwarding to an item, counted by the replaced global allocation functions.
#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
