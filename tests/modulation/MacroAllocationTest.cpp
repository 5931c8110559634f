// The macro controls' audio-thread work allocates nothing: per-block glides, trigger
// transitions, the XY pad, bank blends with a curve, items with an expression, the meter
// read-back and the dependents, counted by the replaced global allocation functions.
#include <gtest/gtest.h>

#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

#include "support/CountingAllocator.h"

namespace {

using Macro = MAudioPlugin::MMultiParameter;
using Item = MAudioPlugin::MMultiParameterItem;

class Module : public MAudioPlugin {
 public:
  Module()
      : MAudioPlugin(MPluginCreateParams{nullptr, "Macros", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    // The parameters and the macro count are in place before InitializePlugin, and the sample rate
    // and channel count before Setup.
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 6;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  // The destructor's body runs before the members are destroyed, so queued events are delivered
  // while both parameters still exist.
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

// The name is set before UpdateParameterAssociation, which resolves it to the plugin's parameter.
// The caller passes the new item on to a macro.
Item* Target(MAudioPlugin& plugin, const char* id) {
  auto* item = new Item(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  return item;
}

// Stores the time without notifying anyone, then InitializeByEdited brings the processing side up
// to date.
void Seconds(Macro::MTimeParameter& parameter, double seconds) {
  parameter.m_Value.m_Storage.SetQuietly(seconds);
  parameter.InitializeByEdited();
}

TEST(MacroAllocation, BlockStepsAndProcessingAllocateNothing) {
  Module module;
  Macro& x = *module.m_MultiParameters[0];
  Macro& y = *module.m_MultiParameters[1];
  Macro& trigger = *module.m_MultiParameters[2];
  Macro& glide = *module.m_MultiParameters[3];
  Macro& meter = *module.m_MultiParameters[4];
  x.m_Mode = MMultiParameterMode::Banks;
  x.m_XYPad4Banks = true;
  x.m_BankCount = 5;
  x.AddItem(Target(module, "Gain"));
  y.AddItem(Target(module, "Mix"));
  trigger.m_Mode = MMultiParameterMode::Trigger;
  Seconds(trigger.GetSwitchTimeParameter(), 0.02);
  trigger.AddItem(Target(module, "Gain"));
  Item* curved = Target(module, "Mix");
  curved->GetShape().Insert(1, new MEnvelopeItem(0.4, 0.7, 0.5));
  curved->GetShape().AdvanceChangeStamp();
  // The curve is compiled here, and the expressions are parsed during setup too, so that this work
  // falls outside the counted blocks.
  curved->CompileShape();
  curved->m_ShapeEnabled = true;
  curved->m_ParameterExpression = MStringT<60>("x*p1 + mp1*0.5");
  curved->m_ParameterExpressionEnabled = true;
  curved->ParseParameterExpression(MStringT<60>(), 0);
  glide.AddItem(curved);
  Seconds(glide.GetSpeedParameter(), 0.5);
  glide.m_Mode = MMultiParameterMode::Banks;
  glide.m_CyclicMode = true;
  meter.m_Mode = MMultiParameterMode::Meter;
  Item* read = Target(module, "Gain");
  read->m_ParameterExpression = MStringT<60>("1-x");
  read->m_ParameterExpressionEnabled = true;
  read->m_ParameterExpressionPostProcess = true;
  read->ParseParameterExpression(MStringT<60>(), 0);
  meter.AddItem(read);
  glide.AddDependent(2);
  module.Setup();
  // Once outside the count: the first queued notifications may set up the queue.
  glide.m_Parameter.SetParameterProcessing(0.9);
  glide.ProcessBeforeAudioProcessing(64);
  MEventProcessor::Global.ExecuteEvents();

  // Counting begins here. The checks come after Stop, so that memory used by a failing assertion
  // isn't counted.
  Counting counting;
  // 400 blocks of 64 samples are 25600 samples, about 0.53 s at 48 kHz. That outlasts both the 0.5
  // s glide and the 0.02 s switch time, which is 15 blocks.
  for (int block = 0; block < 400; ++block) {
    const double v = (block % 37) / 36.0;
    // Every 50 blocks, about 67 ms, the trigger fires again with its switch time already over. The
    // glide gets a new target well before its 0.5 s are up.
    if (block % 50 == 0) {
      trigger.m_Parameter.SetParameterProcessing(1.0);
      glide.m_Parameter.SetParameterProcessing(1.0 - v);
    }
    y.m_Parameter.SetParameterProcessing(v);
    // Three separate loops take all macros through one stage before any enters the next, so the
    // meters are read before the blocks are processed.
    for (int i = 0; i < module.m_MultiParameters.GetCount(); ++i) module.m_MultiParameters[i]->RequiresInterpolatedProcessing();
    for (int i = 0; i < module.m_MultiParameters.GetCount(); ++i) module.m_MultiParameters[i]->ProcessMetersBeforeAudioProcessing(64);
    for (int i = 0; i < module.m_MultiParameters.GetCount(); ++i) module.m_MultiParameters[i]->ProcessBeforeAudioProcessing(64);
  }
  EXPECT_EQ(counting.Stop(), 0);
  // A count of 0 would mean little if the macros had done nothing. Mix starts at 0.25, so a
  // different value shows that an item wrote to it.
  EXPECT_NE(module.m_Mix.GetEdited(), 0.25) << "the items were driven";
}

}  // namespace
