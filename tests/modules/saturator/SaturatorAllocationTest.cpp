// Processing of the saturation module allocates nothing after set-up: this binary replaces
// the global allocation functions with counting ones and renders blocks through every stage
// (compander, saturation with its ramps, both clippers, harmonics, gain report) while the
// parameters that the processing reads per block, and those whose change rebuilds only the
// saturation stage, move.
#include <gtest/gtest.h>

#include <cmath>

#include "SaturatorTestSupport.h"
#include "support/CountingAllocator.h"

namespace {

using namespace saturator_test;

TEST(SaturatorAllocation, ProcessingAllocatesNothingAfterSetUp) {
  Options options;
  options.parent = "MGlowtubeMB";  // a band: the gain report runs and reaches the host
  options.maxBlock = 256;
  Saturator s(options);
  Switch(s->m_Compander, 1);
  Switch(s->m_Harmonics, 1);
  Set(s->m_HarmonicAmounts[1], 0.4);
  constexpr int kBlock = 256;
  Buffers out(2, kBlock);
  Buffers warm = Sine(2, kBlock, 0.8);
  s.Block(warm.get(), out.get(), kBlock);
  // Longer than set-up prepared for (its scratch holds the engine's largest block).
  const int longBlock = s->GetScratchLength() * 2 + 100;
  Buffers longIn = Sine(2, longBlock, 0.8), longOut(2, longBlock);

  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 12; ++k) {
    Buffers* in = &warm;
    s->m_Gain.SetParameterProcessing(k / 12.0);
    s->m_DryWet.SetParameterProcessing(1.0 - k / 24.0);
    s->m_OutputGain.SetParameterProcessing(0.3 + k / 40.0);
    s->m_HarmonicsGain.SetParameterProcessing(k / 12.0);
    s->m_Clip.SetParameterEdited(k % 2);
    s->m_ClipAtEnd.SetParameterEdited(k % 3 == 0);
    s.Block(in->get(), out.get(), kBlock);
    s.plugin->ProcessBasicPlugin(longIn.get(), longOut.get(), longBlock);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(std::isfinite(out[0][10]));
}

TEST(SaturatorAllocation, StageChangesWithoutTheCompanderAllocateNothing) {
  Saturator s;
  constexpr int kBlock = 128;
  Buffers in = Sine(2, kBlock, 0.9), out(2, kBlock);
  s.Block(in.get(), out.get(), kBlock);
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 20; ++k) {
    s->m_Mode.m_Value.m_Storage.Set(k % 10);
    s->m_Mode.SetParameterProcessing(0);  // marks the change; the mode is read from the value
    s->m_EvenHarmonics.SetParameterProcessing(k % 4 / 4.0);
    s->m_Threshold.SetParameterProcessing(k / 20.0);
    s->m_Antialiasing.SetParameterEdited(k % 2);
    s.Block(in.get(), out.get(), kBlock);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
}

}  // namespace
