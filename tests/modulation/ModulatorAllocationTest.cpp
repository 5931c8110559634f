// The LFOs' block step allocates nothing: steady blocks through the plug-in's road with LFOs
// in several modes, shapes of both shape modes, transfer shapes, the first target's range,
// tempo sync, a phase-sync group and shape changes that re-render on the audio thread (while
// an editor renders previews beside them), counted by the replaced global allocation
// functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modulation/MLFO.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

#include "support/CountingAllocator.h"
#include "support/GlobalStateUp.h"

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
    curved->GetShape().Insert(1, new MEnvelopeItem(0.4, 0.7, 0.5));
    curved->GetShape().AdvanceChangeStamp();
    curved->CompileShape();
    curved->m_ShapeEnabled = true;
    lfo.AddItem(curved);
    auto* shared = Target(module, i % 2 ? "Mix" : "Gain");
    shared->m_UseFirstRange = true;
    lfo.AddItem(shared);
    lfo.m_Enabled.SetParameterEdited(1);
  }
  module.m_LFOs[3]->m_Sync.m_Enabled.SetParameterEdited(1);
  // The second one's shape is a sum of harmonics, the others' Normal-mode shapes.
  MOscillator& harmonics = module.m_LFOs[1]->m_Oscillator;
  harmonics.m_Mode = MOscillatorMode::Harmonics;
  harmonics.m_Harmonics.m_HarmonicsCount = MOscillator::kHarmonicCount;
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
  const std::vector<float> sine(harmonics.m_Table, harmonics.m_Table + MOscillator::kTableSize);

  // An editor's thread renders Harmonics-mode previews all along, through the transform and
  // the transform scratch entries all generators share (its own allocations are not counted).
  std::atomic<bool> stop{false};
  std::atomic<int> previews{0};
  MOscillator preview;
  preview.m_Mode = MOscillatorMode::Harmonics;
  preview.m_Harmonics.m_HarmonicsCount = MOscillator::kHarmonicCount;
  std::thread editor([&] {
    std::vector<float> period(MOscillator::kTableSize);
    while (!stop.load(std::memory_order_relaxed)) {
      preview.RenderEdited(period.data());
      previews.fetch_add(1, std::memory_order_relaxed);
    }
  });
  while (previews.load() == 0) std::this_thread::yield();
  long counted;
  {
    Counting counting;
    for (int block = 0; block < 200; ++block) {
      if (block % 50 == 25) {
        // Shape changes: the next block step renders the tables again.
        module.m_LFOs[0]->m_ShapeParameters.m_Smoothness.SetParameterProcessing((block % 100) / 100.0);
        module.m_LFOs[1]->m_ShapeParameters.m_Shape.SetParameterProcessing((block % 100) / 100.0);
      }
      if (block % 50 == 40) harmonics.RequestRegeneration();
      module.Full_Process(in, out, n, transport);
      transport.m_PositionInBeats += n * 120.0 / (60.0 * 48000);
    }
    counted = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(counted, 0);
  EXPECT_NE(module.m_Gain.GetProcessing(), before) << "the LFOs drove their targets";
  EXPECT_GT(module.m_LFOs[0]->m_CyclePhase, 2.0);
  std::vector<float> expected(MOscillator::kTableSize);
  harmonics.RenderHarmonics(expected.data(), harmonics.m_ProcessingHarmonics, true);
  EXPECT_EQ(std::vector<float>(harmonics.m_Table, harmonics.m_Table + MOscillator::kTableSize), expected);
  EXPECT_NE(expected, sine) << "the regenerated harmonics were rendered";
  MEventProcessor::Global.ExecuteEvents();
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

// A host's main thread changes "Detection accuracy" and "FFT size" of a pitch LFO and turns
// another LFO from "Normal" to "Envelope" to "Pitch" and back, draining the event queue as it
// goes, while the audio thread renders 200 blocks: the block neither makes the detector state
// nor makes or re-sizes a pitch detector (the main thread builds one and hands it over), so
// nothing allocates there. With the final settings the detector equals one a fresh
// instance set up with them has, and finds the same pitch (up to where its frames start).
TEST(ModulatorAllocation, DetectorSettingsChangedByTheMainThreadAllocateNothing) {
  // The host thread drains the queue while the blocks post: only with the state up do they
  // take its lock.
  GlobalStateUp globals;
  auto make = [] {
    auto module = std::make_unique<Module>();
    module->m_Switches.m_SleepOnSilence = 0;
    module->InitializePlugin();
    module->m_HostSampleRate = 48000;
    module->m_FullChannels = 2;
    MAudioPlugin::MLFO& pitch = *module->m_LFOs[0];
    pitch.m_Mode = MLFOMode::Pitch;
    pitch.AddItem(Target(*module, "Gain"));
    pitch.m_Enabled.SetParameterEdited(1);
    MAudioPlugin::MLFO& follower = *module->m_LFOs[1];
    follower.AddItem(Target(*module, "Mix"));
    follower.m_Enabled.SetParameterEdited(1);
    return module;
  };
  // The final settings: a fresh instance has them before its set-up.
  auto settle = [](Module& module) {
    MAudioPlugin::MLFOPitchSettings& p = module.m_LFOs[0]->m_Pitch;
    p.m_FFTSize.m_Value.m_Storage.SetQuietly(11);
    p.m_FFTSize.SetParameterProcessing(p.m_FFTSize.m_Value.ValueToRatio(p.m_FFTSize.m_Value.m_Storage.GetRaw()));
    p.m_Accuracy.m_Value.m_Storage.SetQuietly(0.9);
    p.m_Accuracy.SetParameterProcessing(0.9);
  };
  auto moved = make(), fresh = make();
  settle(*fresh);
  moved->Setup();
  fresh->Setup();
  const int n = 256;
  std::vector<float> a(n), b(n), c(n), d(n);
  float* in[] = {a.data(), b.data()};
  float* out[] = {c.data(), d.data()};
  MMIDIState transport;
  transport.m_Tempo = 120;
  moved->m_Asleep = 0;
  fresh->m_Asleep = 0;
  int sample = 0;
  auto run = [&](bool both) {
    for (int i = 0; i < n; ++i, ++sample) {
      const float v = static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 330.0 * sample / 48000));
      a[static_cast<size_t>(i)] = v;
      b[static_cast<size_t>(i)] = v;
    }
    moved->Full_Process(in, out, n, transport);
    if (both) fresh->Full_Process(in, out, n, transport);
  };
  run(false);
  MEventProcessor::Global.ExecuteEvents();

  MAudioPlugin::MLFOPitchSettings& p = moved->m_LFOs[0]->m_Pitch;
  std::atomic<bool> stop{false};
  std::atomic<int> changes{0};
  std::thread host([&] {
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      p.m_FFTSize.SetParameterProcessing((k % 7) / 6.0);
      p.m_Accuracy.SetParameterProcessing((k % 5) / 4.0);
      const int modes[] = {MLFOMode::Normal, MLFOMode::Envelope, MLFOMode::Pitch};
      moved->m_LFOs[1]->m_Mode = modes[k % 3];
      changes.fetch_add(1, std::memory_order_relaxed);
      for (int i = 0; i < 4; ++i) {
        MEventProcessor::Global.ExecuteEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(250));
      }
    }
  });
  long counted;
  {
    Counting counting;
    // At least 200 blocks, and on until the host thread has made a few rounds of changes,
    // which a loaded machine may hold back.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int block = 0; block < 200 || (changes.load() < 8 && std::chrono::steady_clock::now() < giveUp); ++block) {
      run(false);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    counted = counting.Stop();
  }
  stop = true;
  host.join();
  EXPECT_EQ(counted, 0);
  EXPECT_GT(changes.load(), 2);
  EXPECT_NE(moved->m_LFOs[1]->m_Pitch.m_Detector, nullptr) << "handed over to the LFO that turned to the pitch";

  settle(*moved);
  moved->m_LFOs[1]->m_Mode = MLFOMode::Normal;
  // The block asks, the main thread builds, a later block takes it; then both analyse alike.
  for (int block = 0; block < 200; ++block) {
    run(true);
    MEventProcessor::Global.ExecuteEvents();
  }
  const MPitchDetectorFFT* mine = p.m_Detector;
  const MPitchDetectorFFT* theirs = fresh->m_LFOs[0]->m_Pitch.m_Detector;
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(mine->MAudioFFTReader::m_FrameSize, 2048);
  EXPECT_EQ(mine->MAudioFFTReader::m_FrameSize, theirs->MAudioFFTReader::m_FrameSize);
  EXPECT_EQ(mine->GetOverlapSamples(), theirs->GetOverlapSamples());
  EXPECT_NEAR(mine->m_Pitch, 330.0, 2.0);
  // The handed-over detector's frames start at the block that took it, the fresh one's at
  // the first block: the estimates differ only by that alignment.
  EXPECT_NEAR(mine->m_Pitch, theirs->m_Pitch, 0.01);
}

}  // namespace
