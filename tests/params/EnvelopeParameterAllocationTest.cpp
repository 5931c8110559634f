// What a parameter's processing event costs once it has a handler, what an envelope's
// point parameters cost and who frees them: the 128 parameters of a set
// come in one block, yet every parameter its list holds is freed exactly once, whether the
// extension made it or it reached the list another way, whether the list deletes it or an
// owner it was taken out for does, and in whichever order the sets go. This binary replaces
// the global allocation functions with counting ones; the sanitizer build's leak check sees
// what such a test leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/MEnvelope.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameterExtEnvelope.h"
#include "plugin/MAudioPlugin.h"

#include "support/CountingAllocator.h"

namespace {

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

class Plugin : public MAudioPlugin {
 public:
  Plugin() : MAudioPlugin(MPluginCreateParams{nullptr, "Envelope Plugin", ""}) {}
};

// A parameter of some other kind that counts its destruction.
class CountedParameter : public MParameter {
 public:
  explicit CountedParameter(int& destroyed) : m_Destroyed(destroyed) {}
  ~CountedParameter() override { ++m_Destroyed; }
  int& m_Destroyed;
};

// An envelope with two points and its extension.
struct PointSet {
  explicit PointSet(Plugin& plugin) {
    envelope.Add(new MEnvelopeItem(0, 0, 0));
    envelope.Add(new MEnvelopeItem(1, 1, 0));
    extension.Create(plugin, envelope, MStringT<60>("Shape"), 0);
  }
  MEnvelope envelope;
  MParameterExtEnvelope extension;
};

// A parameter's processing event, made by its first handler, is one only ever raised at
// once that nothing hooks: at most 64 bytes (a deferrable event that is a target takes
// 128), with handlers that run in order and unhook with their target as before.
TEST(ParameterEvents, ProcessingEventIsMadeInTheSmallForm) {
  struct Counter : MEventTarget {
    std::vector<int>* calls = nullptr;
    int tag = 0;
    void On(MOnNotifyParams&) { calls->push_back(tag); }
  };
  std::vector<int> calls;
  Counter first, second;
  first.calls = second.calls = &calls;
  second.tag = 1;
  {
    MParameter warm;  // the method's entry is made once, before counting
    warm.m_OnProcessing.Add(&first, &Counter::On);
  }
  MParameter parameter;
  long long bytes = 0;
  {
    Counting counting;
    parameter.m_OnProcessing.Add(&first, &Counter::On);
    counting.Stop();
    bytes = counting.Bytes();
  }
  EXPECT_GT(bytes, 0) << "made with its first handler";
  EXPECT_LE(bytes, 64);
  {
    Counter gone;
    gone.calls = &calls;
    gone.tag = 2;
    parameter.m_OnProcessing.Add(&gone, &Counter::On);
    parameter.m_OnProcessing.Add(&second, &Counter::On);
  }
  EXPECT_TRUE(parameter.SetParameterProcessing(0.5));
  EXPECT_EQ(calls, (std::vector<int>{0, 1}));
  EXPECT_EQ(parameter.m_OnProcessing.GetHandlerCount(), 2);
}

TEST(EnvelopePointParameters, TheSetTakesOneBlock) {
  Plugin plugin;
  PointSet set(plugin);
  set.envelope.Assignable = 0;
  ASSERT_TRUE(set.extension.UpdateParameterSet());
  ASSERT_EQ(set.extension.m_Parameters.GetCount(), 0);
  set.envelope.Assignable = 1;
  long allocations = 0;
  {
    Counting counting;
    ASSERT_TRUE(set.extension.UpdateParameterSet());
    allocations = counting.Stop();
  }
  ASSERT_EQ(set.extension.m_Parameters.GetCount(), 128);
  // The list's room and one block (where malloc is counted, an operator new counts twice).
  EXPECT_LE(allocations, 4) << "not one allocation a parameter";

  // Each parameter of the block still stands for its own point and property.
  MParameter& y2 = *set.extension.m_Parameters[5];
  EXPECT_TRUE(y2.SetParameterEdited(0.25));
  EXPECT_DOUBLE_EQ(set.envelope.Point(1).y, 0.25);
  EXPECT_DOUBLE_EQ(y2.GetParameterEdited(), 0.25);
  y2.SetParameterProcessing(0.75);
  EXPECT_DOUBLE_EQ(set.envelope.ParameterMirror.m_Elements[1].y, 0.75);
  EXPECT_EQ(y2.GetParameterType(), 1);
  EXPECT_EQ(Text(y2.GetParameterName(1)), "Point 2 Y");
  EXPECT_EQ(Text(set.extension.m_Parameters[127]->GetParameterName(1)), "Point 32 smoothness");
  MEventProcessor::Global.ExecuteEvents();
}

TEST(EnvelopePointParameters, EveryListedParameterIsFreedOnceHoweverItCame) {
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst);
    int destroyed = 0;
    std::unique_ptr<MParameter> takenOut[2];
    {
      Plugin plugin;
      auto first = std::make_unique<PointSet>(plugin), second = std::make_unique<PointSet>(plugin);
      for (PointSet* set : {first.get(), second.get()}) {
        MList<MParameter, 0>& list = set->extension.m_Parameters;
        ASSERT_EQ(list.GetCount(), 128);
        list.Add(new CountedParameter(destroyed));  // owned by the list from here on
        list.Delete(3);                               // deleted by the list at once
        takenOut[set == second.get()].reset(list[5]);
        list.Delete(5, 1);  // handed to another owner, which outlives the set
      }
      // A rebuild deletes the set's parameters and makes new ones.
      first->envelope.Assignable = 0;
      EXPECT_TRUE(first->extension.UpdateParameterSet());
      EXPECT_EQ(destroyed, 1);
      first->envelope.Assignable = 1;
      EXPECT_TRUE(first->extension.UpdateParameterSet());
      first->extension.m_Parameters.Add(new CountedParameter(destroyed));
      if (firstGoesFirst) first.reset();
      second.reset();
      first.reset();
      EXPECT_EQ(destroyed, 3);
      MEventProcessor::Global.ExecuteEvents();
    }
    // The parameters taken out keep their blocks until their owner lets them go.
    for (auto& parameter : takenOut) EXPECT_EQ(parameter->m_RegistrationNumber, 0);
  }
}

}  // namespace
