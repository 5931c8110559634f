// The LFOs' block step allocates nothing: steady blocks through the plug-in's road with LFOs
// in several modes, transfer shapes, the first target's range, tempo sync, a phase-sync
// group and shape changes that re-render on the audio thread, counted by the replaced
// global allocation functions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modulation/MLFO.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

#include "support/CountingAllocator.h"

namespace {

class Module : public MAudioPlugin {
 public:
  Module()
      : MAudioPlugin(MPluginCreateParams{nullptr, "Modulated", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = 4;
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  MParameterDoubleT<MValuePercents, double> m_Gain;
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

MAudioPlugin::MLFOParameter* Target(MAudioPlugin& plugin, const char* id) {
  auto* item = new MAudioPlugin::MLFOParameter(&plugin);
  item->m_ParameterName = MStringT<60>(id);
  item->UpdateParameterAssociation();
  return item;
}

TEST(ModulatorAllocation, CounterSeesAllocations) {
  Counting counting;
  std::vector<float> v(100);
  EXPECT_GE(counting.Stop(), 1);
}

TEST(ModulatorAllocation, SteadyBlocksAllocateNothing) {
  Module module;
  module.m_Switches.m_SleepOnSilence = 0;
  module.InitializePlugin();
  module.m_HostSampleRate = 48000;
  module.m_FullChannels = 2;
  const int modes[] = {MLFOMode::Normal, MLFOMode::Random, MLFOMode::MIDIEnvelope, MLFOMode::Envelope};
  for (int i = 0; i < 4; ++i) {
    MAudioPlugin::MLFO& lfo = *module.m_LFOs[i];
    lfo.m_Mode = modes[i];
    lfo.m_Random.m_EachTargetDifferent = true;
    lfo.m_PhaseSyncGroup = i < 2 ? 1 : 0;
    auto* curved = Target(module, i % 2 ? "Gain" : "Mix");
    curved->m_Shape.Insert(1, new MEnvelopeItem(0.4, 0.7, 0.5));
    curved->m_Shape.AdvanceChangeStamp();
    curved->CompileShape();
    curved->m_ShapeEnabled = true;
    lfo.AddItem(curved);
    auto* shared = Target(module, i % 2 ? "Mix" : "Gain");
    shared->m_UseFirstRange = true;
    lfo.AddItem(shared);
    lfo.m_Enabled.SetParameterEdited(1);
  }
  module.m_LFOs[3]->m_Sync.m_Enabled.SetParameterEdited(1);
  module.Setup();
  const int n = 512;
  std::vector<float> a(n, 0.1f), b(n, -0.1f), c(n), d(n);
  float* in[] = {a.data(), b.data()};
  float* out[] = {c.data(), d.data()};
  MMIDIState transport;
  transport.m_Tempo = 120;
  module.m_Asleep = 0;
  // Once outside the count: the first deferred notifications may set up the queue.
  module.Full_Process(in, out, n, transport);
  MEventProcessor::Global.ExecuteEvents();
  const double before = module.m_Gain.GetProcessing();

  long counted;
  {
    Counting counting;
    for (int block = 0; block < 200; ++block) {
      if (block % 50 == 25) {
        // A shape change: the next block step renders the table again.
        module.m_LFOs[0]->m_ShapeParameters.m_Smoothness.SetParameterProcessing((block % 100) / 100.0);
      }
      module.Full_Process(in, out, n, transport);
      transport.m_PositionInBeats += n * 120.0 / (60.0 * 48000);
    }
    counted = counting.Stop();
  }
  EXPECT_EQ(counted, 0);
  EXPECT_NE(module.m_Gain.GetProcessing(), before) << "the LFOs drove their targets";
  EXPECT_GT(module.m_LFOs[0]->m_CyclePhase, 2.0);
}

// The detector modes once their detector states, pitch detector and block buffer exist:
// the follower with band-pass, delay and both blends, the envelope's audio gate with the
// trigger pressed and released, the pitch detector at full accuracy (a 4096-point analysis
// every 20 samples), and the random curve with fresh draws.
TEST(ModulatorAllocation, DetectorModesAllocateNothingOnceSetUp) {
  Module module;
  module.m_Switches.m_SleepOnSilence = 0;
  module.InitializePlugin();
  module.m_HostSampleRate = 48000;
  module.m_FullChannels = 2;
  const int modes[] = {MLFOMode::Envelope, MLFOMode::MIDIEnvelope, MLFOMode::Pitch, MLFOMode::Random};
  for (int i = 0; i < 4; ++i) {
    MAudioPlugin::MLFO& lfo = *module.m_LFOs[i];
    lfo.m_Mode = modes[i];
    lfo.AddItem(Target(module, i % 2 ? "Gain" : "Mix"));
    lfo.m_Enabled.SetParameterEdited(1);
  }
  MAudioPlugin::MLFO& follower = *module.m_LFOs[0];
  follower.m_PitchModulation.SetParameterProcessing(0.5);
  follower.m_TransientModulation.SetParameterProcessing(0.5);
  follower.m_Follower.m_Delay.SetParameterProcessing(0.01);
  follower.m_Follower.m_BandPassMin.SetParameterProcessing(0.3);
  follower.m_Follower.m_BandPassMax.SetParameterProcessing(0.7);
  module.m_LFOs[2]->m_Pitch.m_Accuracy.SetParameterProcessing(1.0);
  module.m_LFOs[3]->m_TrueRandom = true;
  module.Setup();
  const int n = 512;
  std::vector<float> a(n), b(n), c(n), d(n);
  float* in[] = {a.data(), b.data()};
  float* out[] = {c.data(), d.data()};
  MMIDIState transport;
  transport.m_Tempo = 120;
  transport.m_PositionInBeats = 0;
  transport.m_Flags = MMIDIState::kPlaying;
  module.m_Asleep = 0;
  int sample = 0;
  auto run = [&] {
    for (int i = 0; i < n; ++i, ++sample) {
      const float v = static_cast<float>(0.4 * std::sin(2 * 3.141592653589793 * 220.0 * sample / 48000) *
                                         ((sample / 4800) % 2 ? 1.0 : 0.01));
      a[static_cast<size_t>(i)] = v;
      b[static_cast<size_t>(i)] = -v;
    }
    module.Full_Process(in, out, n, transport);
    transport.m_PositionInBeats += n * 120.0 / (60.0 * 48000);
  };
  for (int block = 0; block < 20; ++block) run();
  MEventProcessor::Global.ExecuteEvents();
  ASSERT_NE(follower.m_Dynamics, nullptr);
  ASSERT_NE(module.m_LFOs[2]->m_Pitch.m_Detector, nullptr);

  long counted;
  {
    Counting counting;
    for (int block = 0; block < 200; ++block) {
      if (block % 40 == 10) module.m_LFOs[1]->m_EnvelopeSettings.m_Trigger.SetParameterEdited(1);
      if (block % 40 == 30) module.m_LFOs[1]->m_EnvelopeSettings.m_Trigger.SetParameterEdited(0);
      run();
    }
    counted = counting.Stop();
  }
  EXPECT_EQ(counted, 0);
  EXPECT_GT(module.m_LFOs[1]->m_EnvelopeValue, 0.0) << "the envelope ran";
  EXPECT_GT(module.m_LFOs[2]->m_Pitch.m_Detector->m_Pitch, 200.0) << "the pitch was found";
}

}  // namespace
