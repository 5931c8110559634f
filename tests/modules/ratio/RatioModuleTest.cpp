// The ratio module's block and voice roads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "RatioTestSupport.h"
#include "modulation/MModulationProcessor.h"
#include "modules/ratio/MPortioxPlugin.h"
#include "support/ScriptedModulation.h"

namespace {

using namespace ratio_test;
using Type = MPortioxBlender::MCurveType;
using Ratio = Module<MPortioxPlugin>;

// Stereo: the left main channel is 1 and the right side-chain channel is 1, the others 0, so
// the left output shows the out gain and the right one the in gain.
Inputs Probe(int n) { return Inputs({{1.0f, 0.0f}, {0.0f, 1.0f}}, 2, n); }

// Out gain and in gain sum to 1 on the linear curve, so both channels show the same ratio. The
// glide runs from the previous value to the new one in steps of 1/n: from 0.2 to 0.6 over 100
// samples is 0.004 a sample. It starts at the old value itself, and the target is first reached at
// the start of the following block.
TEST(RatioModule, RatioGlidesAcrossTheBlockThenHolds) {
  Ratio m(2);
  MPortioxPlugin& p = *m.plugin;
  Select(p.m_Mode, Type::kLinear);
  Set(p.m_Ratio, 0.2);
  // With the previous value equal to the target the first block is flat, so sample 0 can be
  // checked as 1 - 0.2 = 0.8.
  p.m_Ratio.SetPrevious(0.2);
  Inputs in = Probe(100);
  Outputs out(2, 100);
  m.Block(in.data(), out.data(), 100);
  EXPECT_FLOAT_EQ(out.buffers[0][0], 0.8f);
  Set(p.m_Ratio, 0.6);
  m.Block(in.data(), out.data(), 100);
  for (int i = 0; i < 100; ++i) {
    ASSERT_NEAR(out.buffers[1][static_cast<size_t>(i)], 0.2 + 0.004 * i, 1e-6) << i;
    ASSERT_NEAR(out.buffers[0][static_cast<size_t>(i)], 0.8 - 0.004 * i, 1e-6) << i;
  }
  // Nothing is set before this block, so any slope left here would mean the glide had not stored
  // its end as the new previous value.
  m.Block(in.data(), out.data(), 100);
  for (int i = 0; i < 100; ++i) {
    ASSERT_FLOAT_EQ(out.buffers[1][static_cast<size_t>(i)], 0.6f);
    ASSERT_FLOAT_EQ(out.buffers[0][static_cast<size_t>(i)], 0.4f);
  }
}

// No mode is selected, so these numbers hold for the default curve. They are taken at ratios 0 and
// 1, where one input is heard alone. In the second row volume, gain and panorama are all moved
// while the side-chain still comes out at 1.
TEST(RatioModule, InputControlsShapeTheMainInputAlone) {
  const struct {
    double ratio, volume, gainDB, pan;
    float left, right;
  } cases[] = {
      // Volume is a square law; the side-chain keeps its level.
      {0.0, 0.5, 0.0, 0.0, 0.25f, 0.0f},
      {1.0, 0.5, 12.0, 0.7, 6.123234e-17f, 1.0f},
      // Panorama to the right gives the right channel part of the left main input.
      {0.0, 1.0, 0.0, 0.5, 0.5f, 0.5f},
      {0.0, 1.0, 6.0, 0.0, 1.9952623f, 0.0f},
  };
  // Every row gets a fresh module, and each previous value is set to its target. Otherwise sample
  // 10 would lie somewhere on a glide and not at the settled level.
  for (const auto& c : cases) {
    Ratio m(2);
    MPortioxPlugin& p = *m.plugin;
    Set(p.m_Ratio, c.ratio);
    p.m_Ratio.SetPrevious(c.ratio);
    Set(p.m_Volume, c.volume);
    p.m_Volume.SetPrevious(c.volume);
    Set(p.m_Gain, c.gainDB);
    p.m_Gain.SetPrevious(c.gainDB);
    Set(p.m_Panorama, c.pan);
    p.m_Panorama.SetPrevious(c.pan);
    Inputs in = Probe(64);
    Outputs out(2, 64);
    m.Block(in.data(), out.data(), 64);
    // The left input is 1, so the output is the gain itself: 0.5 squared is 0.25, and 6 dB is
    // 10^(6/20) = 1.9952623.
    EXPECT_NEAR(out.buffers[0][10], c.left, 1e-6) << c.ratio << " " << c.volume << " " << c.gainDB << " " << c.pan;
    EXPECT_NEAR(out.buffers[1][10], c.right, 1e-6) << c.ratio << " " << c.volume << " " << c.gainDB << " " << c.pan;
  }
}

// A one-channel host lays its buses out one pointer apart: the side-chain is entry 1, and
// the table holds nothing beyond it.
TEST(RatioModule, MonoReadsTheSideChainFromTheNextEntry) {
  Ratio m(1);
  MPortioxPlugin& p = *m.plugin;
  // These stop the test before the block runs. With two channels per bus the module would look for
  // the side-chain past the two pointers that the table holds.
  ASSERT_EQ(p.m_MainChannels, 1);
  ASSERT_EQ(p.m_ChannelsPerBus, 1);
  Set(p.m_Ratio, 1.0);
  p.m_Ratio.SetPrevious(1.0);
  Select(p.m_Mode, Type::kLinear);
  Inputs in({{1.0f}, {3.0f}}, 1, 32);
  Outputs out(1, 32);
  m.Block(in.data(), out.data(), 32);
  // At ratio 1 on the linear curve the main input's 1 drops out, leaving the side-chain's 3.
  EXPECT_FLOAT_EQ(out.buffers[0][5], 3.0f);
}

// Outputs fills its buffers with -5, so the zeros prove that the block wrote silence and did not
// just return.
TEST(RatioModule, NoInputsGiveSilence) {
  Ratio m(2);
  Outputs out(2, 16);
  m.Block(nullptr, out.data(), 16);
  EXPECT_EQ(out.buffers[0], std::vector<float>(16, 0.0f));
  EXPECT_EQ(out.buffers[1], std::vector<float>(16, 0.0f));
}

// Entries 2 and 3 are the same pointers as 0 and 1. The result has to be the input with its gain,
// 0.5 * 1.9952623 on the left, whatever the ratio is; a mix at 0.9 would bring in mostly the
// signal without the gain.
TEST(RatioModule, SideChainThatIsTheMainInputLeavesTheAdjustedInput) {
  Ratio m(2);
  MPortioxPlugin& p = *m.plugin;
  Set(p.m_Ratio, 0.9);
  Set(p.m_Gain, 6.0);
  p.m_Gain.SetPrevious(6.0);
  std::vector<float> left(48, 0.5f), right(48, -0.25f);
  float* in[] = {left.data(), right.data(), left.data(), right.data()};
  Outputs out(2, 48);
  m.Block(in, out.data(), 48);
  EXPECT_NEAR(out.buffers[0][40], 0.5 * 1.9952623, 1e-6);
  EXPECT_NEAR(out.buffers[1][40], -0.25 * 1.9952623, 1e-6);
}

TEST(RatioModule, OnlyModeChangesAskForAnEditorRepaint) {
  Ratio m(2);
  MPortioxPlugin& p = *m.plugin;
  Inputs in = Probe(16);
  Outputs out(2, 16);
  m.Block(in.data(), out.data(), 16);
  // The block before this takes any change still pending from set-up, so the counter starts from
  // zero for the four parameter changes alone.
  p.m_EditorRequests.store(0);
  Set(p.m_Ratio, 0.1);
  Set(p.m_Gain, 3.0);
  Set(p.m_Volume, 0.3);
  Set(p.m_Panorama, -0.3);
  m.Block(in.data(), out.data(), 16);
  EXPECT_EQ(p.m_EditorRequests.load(), 0);
  // Select also calls NotifyChanged, which Set does not. The request is read only after the next
  // block, since Block is what hands a pending change to AnyChangeNotify.
  Select(p.m_Mode, Type::kCut);
  EXPECT_EQ(p.m_Mode.m_Value.m_Storage.GetRaw(), Type::kCut);
  m.Block(in.data(), out.data(), 16);
  // Masked, because other request bits may be set alongside this one.
  EXPECT_EQ(p.m_EditorRequests.load() & MAudioPlugin::kEditorInvalidate, MAudioPlugin::kEditorInvalidate);
  EXPECT_EQ(p.GetTailSamples(), 0);
}

TEST(RatioModule, ScratchIsSizedAtSetUpForTheLargestOversampledBlock) {
  Ratio m(2, 2048);
  EXPECT_GE(m.plugin->GetScratchLength(), 2048);
  m.plugin->SetOversamplingFactor(4);
  // Setup has to run again after the factor changes, as the scratch is sized there: 4 * 2048 =
  // 8192 samples.
  m.plugin->Setup();
  ASSERT_EQ(m.plugin->GetOversamplingFactor(), 4);
  EXPECT_GE(m.plugin->GetScratchLength(), 4 * 2048);
  // A glide over the whole oversampled block.
  MPortioxPlugin& p = *m.plugin;
  Select(p.m_Mode, Type::kLinear);
  p.m_Ratio.SetPrevious(0.0);
  Set(p.m_Ratio, 1.0);
  const int n = 4 * 2048;
  Inputs in = Probe(n);
  Outputs out(2, n);
  m.Block(in.data(), out.data(), n);
  // The last sample is one step short of the target: 8191 / 8192. A glide computed for only part
  // of the block would miss it.
  EXPECT_NEAR(out.buffers[1][static_cast<size_t>(n - 1)], (n - 1.0) / n, 1e-6);
}

// ---- Voice road ----------------------------------------------------------------------------------

// A modulation that moves within the block.
class MovingModulation : public ScriptedModulation {
 public:
  using ScriptedModulation::ScriptedModulation;
  bool IsConstantAlways() const override { return false; }
  // Rises by 0.002 a sample, which makes 0.598 at sample 299, and ignores the voice.
  double GetModulationValue(const MVoiceInfo&, int sample) const override { return 0.002 * sample; }
};

// A module prepared under a parent that runs in the per-voice mode.
struct Voiced {
  // The parent's mode is set before the module is prepared and set up, because the module takes it
  // over from the parent during those steps.
  explicit Voiced(bool perVoice) {
    MPluginCreateParams params;
    parent = std::make_unique<MAudioPlugin>(params);
    parent->m_Features.m_PerVoiceModulation = perVoice;
    module = new MPortioxPluginBasic(params);
    module->m_Features.m_BandInstance = true;
    parent->PrepareSubPlugin(*module, 0);
    module->m_HostSampleRate = 48000;
    module->m_FullChannels = 2;
    module->Setup();
  }
  // The module goes first, while its parent still exists. The queued events run last, once both
  // are gone.
  ~Voiced() {
    module->DestroyPlugin();
    delete module;
    parent->DestroyPlugin();
    parent.reset();
    MEventProcessor::Global.ExecuteEvents();
  }
  std::unique_ptr<MAudioPlugin> parent;
  MPortioxPluginBasic* module;
};

// The same module class is built twice and differs only in the parent's flag, so the processors on
// the number parameters can be traced to that flag.
TEST(RatioModule, PerVoiceModeComesFromTheParentAndGivesTheNumbersProcessors) {
  Voiced voiced(true), plain(false);
  EXPECT_TRUE(voiced.module->m_Features.m_PerVoiceModulation);
  EXPECT_FALSE(plain.module->m_Features.m_PerVoiceModulation);
  for (MParameterDoubleBase* d : std::initializer_list<MParameterDoubleBase*>{
           &voiced.module->m_Ratio, &voiced.module->m_Gain, &voiced.module->m_Volume, &voiced.module->m_Panorama})
    EXPECT_NE(d->m_ModulationProcessor, nullptr);
  EXPECT_EQ(plain.module->m_Ratio.m_ModulationProcessor, nullptr);
  EXPECT_EQ(plain.module->m_Gain.m_ModulationProcessor, nullptr);
}

TEST(RatioModule, VoiceRoadMixesWithTheVoicesRatio) {
  Voiced v(true);
  MPortioxPluginBasic& p = *v.module;
  Select(p.m_Mode, Type::kLinear);
  Set(p.m_Ratio, 0.3);
  p.m_Ratio.SetPrevious(0.3);
  Set(p.m_Volume, 0.5);
  p.m_Volume.SetPrevious(0.5);
  ASSERT_EQ(p.m_MainChannels, 2);
  MVoiceInfo info;
  Inputs in = Probe(300);
  Outputs out(2, 300);
  // Unmodulated: the current values, no glide from the old ratio.
  p.ProcessVoicesBefore(300);
  EXPECT_EQ(p.ProcessVoice(info, nullptr, in.data(), out.data(), 300, 0), 0);
  // Volume 0.5 gives 0.25 by the square law and the out gain is 1 - 0.3, so the left output is
  // 0.175.
  EXPECT_NEAR(out.buffers[0][0], 0.25 * 0.7, 1e-6);
  EXPECT_NEAR(out.buffers[1][299], 0.3, 1e-6);

  // A moving modulation: one ratio per sample, across the road's stack pieces.
  delete p.m_Ratio.m_ModulationProcessor;
  // The module's own processor is deleted first, since the assignment below only overwrites the
  // pointer.
  auto* moving = new MovingModulation(nullptr, &p.m_Ratio, &p);
  moving->m_Enabled = true;
  moving->m_RowCount = 1;
  p.m_Ratio.m_ModulationProcessor = moving;
  p.ProcessVoicesBefore(300);
  // If the ratio still counted as constant for the block, the comparisons below would not reach
  // the per-sample mixing at all.
  ASSERT_FALSE(p.m_Ratio.m_BlockConstant);
  std::vector<float> ratios(300);
  // The expected ratios are read from the parameter itself, so the loop checks the mixing and not
  // how modulation is combined with the value. The check after it makes sure that they really
  // move.
  p.m_Ratio.GetDVoicedModulated(info, 300, ratios.data());
  EXPECT_GT(ratios[299], ratios[0] + 0.5f);
  p.ProcessVoice(info, nullptr, in.data(), out.data(), 300, 0);
  for (size_t i = 0; i < 300; ++i) {
    ASSERT_NEAR(out.buffers[1][i], ratios[i], 1e-6) << i;
    ASSERT_NEAR(out.buffers[0][i], 0.25f * (1 - ratios[i]), 1e-6) << i;
  }
}

}  // namespace
