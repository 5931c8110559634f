// Once a voice has run a block, modulating its parameters allocates nothing: streams,
// drift states, shape computers and long-block scratch are all reused.
#include <gtest/gtest.h>

#include "modulation/ModulationFixture.h"
#include "support/CountingAllocator.h"

TEST(ModulationAllocation, BlocksAfterTheFirstAllocateNothing) {
  ModulationHost h;
  h.Stream();
  // Must follow Stream(), which clears the flag on all sources. Row 0 then mixes streamed items
  // with one constant item, so one block runs through both kinds.
  h.Source(1).m_Constant = true;
  h.Source(0).m_Ramp = [](int i) { return static_cast<float>(i % 50) / 50; };
  h.Set(0, 0, 0, 0.5);
  h.Set(0, 1, 1, 0.5, MModulationProcessorOp::Mul);
  h.Set(0, 2, 2, 0.5, MModulationProcessorOp::Max);
  h.Item(0, 2).m_Invert = true;
  h.Set(1, 0, 3, 1);
  h.Item(1, 0).CreateTransformation();
  h.Item(1, 0).m_ShapeEnabled = true;
  h.processor->m_OutputShapeEnabled = true;
  h.plugin.m_Settings.m_AnalogDrift = true;
  h.Analog(0.3);
  std::vector<float> f(4096, 0.5f);
  std::vector<double> d(4096, 0.5);
  auto run = [&] {
    for (int count : {64, 256, 4096}) {
      h.records.BeginBlock();
      h.processor->GenerateModulation(h.voice, f.data(), count);
      h.processor->GenerateModulation(h.voice, d.data(), count);
      h.processor->GetModulationValue(0.5, h.voice, count);
    }
  };
  // Uncounted: this run may still grow buffers, and as it includes the 4096 block, later runs ask
  // for no greater length.
  run();
  t_Allocations = 0;
  t_Armed = true;
  run();
  run();
  // Disarmed before the check, so nothing the assertion allocates can reach the count.
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
}
