// Processing of the reduction and the volume and panorama modules allocates nothing after
// set-up, on the block road and on the voice road with per-sample values: this binary
// replaces the global allocation functions with counting ones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ReducerTestSupport.h"
#include "support/CountingAllocator.h"
#include "support/ScriptedModulation.h"

namespace {

using namespace reducer_test;

// Renders six blocks through a reducer and a volume and panorama module on each road while
// allocations are counted, and expects none. The modules, glide curve, voice record and buffers
// are all built before counting starts. Moving takes the place of the processors of bits and rate
// width, so both change within a block, by up to 0.3495 at sample 699.
class Moving : public ScriptedModulation {
 public:
  Moving(MParameterDoubleBase& parameter, MPlugin& plugin) : ScriptedModulation(nullptr, &parameter, &plugin) {
    m_Enabled = true;
    m_RowCount = 1;
  }
  bool IsConstantAlways() const override { return false; }
  double GetModulationValue(const MVoiceInfo&, int sample) const override { return 0.0005 * sample; }
};

TEST(ReducerVolPanAllocation, ProcessingAllocatesNothingAfterSetUp) {
  constexpr int kBlock = 700;
  Module<MLowfinchPlugin> reducer(2, false, 48000, kBlock);
  Module<MLowfinchPluginBasic> voiced(2, true, 48000, kBlock);
  Module<MVolumePanoramaPlugin> volpan(2, false, 48000, kBlock);
  Module<MVolumePanoramaPluginBasic> volpanVoiced(2, true, 48000, kBlock);
  for (MParameterDoubleBase* d : {static_cast<MParameterDoubleBase*>(&voiced->m_Bits),
                                  static_cast<MParameterDoubleBase*>(&voiced->m_RateWidth)}) {
    delete d->m_ModulationProcessor;
    d->m_ModulationProcessor = new Moving(*d, *voiced);
  }
  // Pitch follow together with a glide curve makes the voice road work out its rates from the
  // curve, even though this one is flat.
  voiced->m_PitchGroup.SetParameterEdited(1.0);
  std::vector<double> glide(kBlock, 330.0);
  MVoiceInfo info;
  info.m_GlideCurve = glide.data();
  MVoiceData* voice = voiced.NewVoice(info);
  Buffers in = Signal(2, kBlock), out(2, kBlock);

  // Clear first, then arm, so nothing from the set-up above is counted.
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 6; ++k) {
    Set(reducer->m_Bits, 1 + 2.5 * k);
    Set(reducer->m_Rate, 200.0 * (k + 1));
    Set(reducer->m_RateWidth, k % 2 ? 0.5 : -0.5);
    // One block in six, the one with k equal to 3, runs without bit reduction, so switching the
    // stage off and on again is counted too.
    reducer->m_BitReduction.SetParameterEdited(k == 3 ? 0.0 : 1.0);
    reducer.Block(in.get(), out.get(), kBlock);

    voiced->ProcessVoicesBefore(kBlock);
    voiced->ProcessVoice(info, voice, in.get(), out.get(), kBlock, 0);

    Set(volpan->m_Panorama, -1 + 0.4 * k);
    Set(volpan->m_Widening, 2 - 0.5 * k);
    Set(volpan->m_PanoramaLaw, 3.0 * k - 6);
    volpan.Block(in.get(), out.get(), kBlock);
    Set(volpanVoiced->m_Panorama, 1 - 0.4 * k);
    Set(volpanVoiced->m_Widening, 0.3 * k);
    volpanVoiced->ProcessVoicesBefore(kBlock);
    volpanVoiced->ProcessVoice(info, nullptr, in.get(), out.get(), kBlock, 0);
  }
  // Disarmed before the expectations, as the test framework may allocate on its own.
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(std::isfinite(out.at(0, kBlock - 1)));
}

}  // namespace
