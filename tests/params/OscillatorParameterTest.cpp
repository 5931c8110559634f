// The oscillator parameter set: bound parameters write into the oscillator, ask it to
// re-render and notify once per drain of the event queue.
#include <gtest/gtest.h>

#include "kernel/MEventProcessor.h"
#include "params/MParameterExtOscillator.h"

namespace {

class Listener : public MEventTarget {
 public:
  void OnUpdate(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

TEST(OscillatorParameters, ConstructionGivesFourParametersAndNoAdvancedSet) {
  MParameterExtOscillator set;
  EXPECT_EQ(set.m_Shape.GetEdited(), 5) << "the shape starts at Sine";
  EXPECT_EQ(set.m_Shape.m_Value.m_Maximum, 15);
  for (auto* control : {&set.m_CustomMorph, &set.m_StepSequencer, &set.m_Smoothness}) {
    EXPECT_EQ(control->m_Value.m_Minimum, 0);
    EXPECT_EQ(control->m_Value.m_Maximum, 1);
  }
  EXPECT_EQ(set.m_Advanced, nullptr);
  set.m_Advanced = new MParameterExtOscillator::MAdvanced;  // deleted with the set
  set.m_Advanced->m_Envelopes[1].m_Parameters.Add(new MParameterDoubleT<MValuePercents, double>());
}

TEST(OscillatorParameters, ProcessingChangesWriteTheOscillatorAndNotifyOnce) {
  MOscillator oscillator;
  MParameterExtOscillator set;
  set.Bind(oscillator);
  Listener listener;
  oscillator.m_OnUpdateRequested.Add(&listener, &Listener::OnUpdate);
  MEventProcessor::Global.ExecuteEvents();

  oscillator.m_RegenerateHarmonics = true;
  set.m_Shape.SetParameterProcessing(11.0 / 15);
  set.m_CustomMorph.SetParameterProcessing(0.25);
  set.m_Smoothness.SetParameterProcessing(0.75);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_Shape, 11);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_EnvelopeDepth, 0.25);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_Smoothness, 0.75);
  EXPECT_DOUBLE_EQ(set.m_Shape.GetProcessing(), 11);
  EXPECT_FALSE(oscillator.m_RegenerateHarmonics);
  EXPECT_TRUE(oscillator.TakeUpdatePending());
  EXPECT_FALSE(oscillator.TakeUpdatePending());
  EXPECT_EQ(listener.m_Count, 0) << "deferred to the main thread";
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.m_Count, 1) << "three changes, one notification";
  set.m_StepSequencer.SetParameterProcessing(1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.m_Count, 2);
}

TEST(OscillatorParameters, EditsReachTheEditedCopyAndInitializeByEditedCopiesThemAll) {
  MOscillator oscillator;
  MParameterExtOscillator set;
  set.Bind(oscillator);
  EXPECT_TRUE(set.m_Shape.SetParameterEdited(0.2));
  EXPECT_FALSE(set.m_Shape.SetParameterEdited(0.2));
  EXPECT_TRUE(set.m_StepSequencer.SetParameterEdited(0.4));
  EXPECT_DOUBLE_EQ(oscillator.m_EditedNormal.m_Shape, 3);
  EXPECT_DOUBLE_EQ(oscillator.m_EditedNormal.m_StepDepth, 0.4);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_Shape, 5) << "editing leaves the processing copy alone";
  EXPECT_FALSE(oscillator.TakeUpdatePending());

  set.m_Shape.InitializeByEdited();
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_Shape, 3);
  EXPECT_DOUBLE_EQ(set.m_Shape.GetPrevious(), 3);
  EXPECT_DOUBLE_EQ(oscillator.m_ProcessingNormal.m_StepDepth, 0.4) << "the whole edited copy is taken";
}

TEST(OscillatorParameters, AnUnboundParameterBehavesAsItsType) {
  MParameterExtOscillator set;
  set.m_CustomMorph.SetParameterProcessing(0.5);
  EXPECT_DOUBLE_EQ(set.m_CustomMorph.GetProcessing(), 0.5);
  set.m_CustomMorph.InitializeByEdited();
  EXPECT_DOUBLE_EQ(set.m_CustomMorph.GetProcessing(), 0);
}

}  // namespace
