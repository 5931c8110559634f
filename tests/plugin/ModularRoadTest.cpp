// The modular host's grid analysis and audio road: latency compensation per row, the lanes
// summed into the output, switched-off modules and lanes, hosts without inputs, the
// feedback channels, mute, one-channel hosts, re-analysis and failing set-ups, the
// module's MIDI gate, the latency re-report and the modules' steady road.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModularTestModules.h"
#include "RoadFixture.h"
#include "dsp/MSpectralAnalyzerAdvanced.h"
#include "kernel/MEventProcessor.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/MAudioPluginProcessing.h"
#include "plugin/MCustomPluginData.h"
#include "support/ResidentPages.h"

namespace {

using namespace modular_test;
using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;
using Samples = std::vector<float>;

// Processes at least two channels whatever its host has: output 0 = input 0, output 1 =
// 3 x input 1. Records the largest difference between its two input channels and the
// first sample of input 0.
class StereoModule : public TestModule {
 public:
  explicit StereoModule(const MPluginCreateParams& params) : TestModule(params, "Stereo") {
    m_Features.m_MinChannels = 2;
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    m_Channels = m_MainChannels;
    for (int i = 0; i < n; ++i) {
      m_InputDifference = std::max(m_InputDifference, std::fabs(inputs[0][i] - inputs[1][i]));
      outputs[0][i] = inputs[0][i];
      outputs[1][i] = 3 * inputs[1][i];
    }
    m_FirstInput = inputs[0][0];
  }
  int m_Channels = 0;
  float m_InputDifference = 0;
  float m_FirstInput = 0;
};

// A gain whose set-up can throw, or run a hook.
class FragileModule : public GainModule {
 public:
  explicit FragileModule(const MPluginCreateParams& params) : GainModule(params) {}
  void Setup() override {
    if (m_Throw) throw MException("", "Set-up failed.", 0);
    if (m_OnSetup) m_OnSetup();
    GainModule::Setup();
  }
  bool m_Throw = false;
  std::function<void()> m_OnSetup;
};

MAudioPlugin& CreateStereo(MPluginCreateParams& params) { return *new StereoModule(params); }
MAudioPlugin& CreateFragile(MPluginCreateParams& params) { return *new FragileModule(params); }

// A modular host with the test catalogue at 48 kHz, sleep on silence off, driven through
// the engine's road one block at a time.
struct RoadHost : MAudioPluginModular {
  explicit RoadHost(int channels = 2, int inBuses = 1, int outBuses = 1)
      : MAudioPluginModular(MPluginCreateParams{nullptr, "RoadHost", ""}) {
    for (MPluginDescriptor* d : {NewGainDescriptor(), NewGeneratorDescriptor(), NewMixerDescriptor(), NewSplitterDescriptor()})
      Descriptors.Add(d);
    Descriptors.Add(new MPluginDescriptor("Stereo", "", "", "Utility", CreateStereo, 1, 1, 0));
    Descriptors.Add(new MPluginDescriptor("Fragile", "", "", "Utility", CreateFragile, 1, 1, 0));
    m_InputBusCount = inBuses;
    m_OutputBusCount = outBuses;
    m_Switches.m_SleepOnSilence = 0;
    Prepare(*this, 48000, channels);
    m_In.assign(static_cast<size_t>(std::max(inBuses, 0) * channels), Samples());
    m_Out.assign(static_cast<size_t>(outBuses * channels), Samples());
  }
  ~RoadHost() override {
    DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  MModularSubPlugin& Put(int lane, int row, const char* id) {
    return *PutPlugin(MVector2DT<int>(lane, row), *GetPluginDescriptorByID(id), 0);
  }
  template <class Module = GainModule>
  Module& At(int lane, int row) {
    return static_cast<Module&>(*GetPluginAt(lane, row)->m_Plugin);
  }
  // Every input channel of every bus gets input; outputs start at `fill`.
  void Run(const Samples& input, float fill = 0) {
    const int n = static_cast<int>(input.size());
    std::vector<float*> ins, outs;
    for (Samples& channel : m_In) {
      channel = input;
      ins.push_back(channel.data());
    }
    for (Samples& channel : m_Out) {
      channel.assign(static_cast<size_t>(n), fill);
      outs.push_back(channel.data());
    }
    Full_Process(ins.empty() ? nullptr : ins.data(), outs.data(), n, m_Transport);
  }
  // Channel c of output bus b.
  const Samples& Out(int b = 0, int c = 0) const { return m_Out[static_cast<size_t>(b * m_FullChannels + c)]; }
  std::vector<MModularSubPlugin*> Running() {
    std::vector<MModularSubPlugin*> slots;
    for (int i = 0; i < Processors.GetCount(); ++i) slots.push_back(Processors[i]->m_SubPlugin);
    return slots;
  }

  std::vector<Samples> m_In, m_Out;
  MMIDIState m_Transport;
};

Samples Impulse(int n) {
  Samples s(static_cast<size_t>(n), 0.0f);
  s[0] = 1;
  return s;
}

Samples Ramp(int n) {
  Samples s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = 0.01f * static_cast<float>(i + 1);
  return s;
}

// The module's gain as a factor (its stored value; the set-up takes it for processing).
void SetGain(GainModule& module, double factor) { module.m_GainDB.m_Value.m_Storage.Set(20 * std::log10(factor)); }

// Indices of the samples that are not 0.
std::vector<int> NonZero(const Samples& s) {
  std::vector<int> at;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0) at.push_back(static_cast<int>(i));
  return at;
}

struct ReportingHost : road_test::Host {
  void ReportLatency(int samples) override {
    road_test::Host::ReportLatency(samples);
    m_Reports.push_back(samples);
  }
  std::vector<int> m_Reports;
};

TEST(ModularRoadLatency, TheSlowestModuleOfARowSetsTheLatencyTheHostIsTold) {
  ReportingHost face;
  auto* host = new RoadHost();  // owned by the host face
  face.SetPlugin(*host, "VST3");
  face.SetSampleRate(48000);
  face.SetChannels(2, 2);
  face.Setup(false);
  host->Put(0, 0, "Gain");
  host->Put(1, 0, "Gain");
  host->At(0, 0).m_Latency = 64;
  host->ProcessGridAndUpdate();
  EXPECT_EQ(host->GridLatency, 64);
  EXPECT_EQ(host->ClearBeforeMix, 1);
  face.m_Reports.clear();

  Samples in = Impulse(128), out0(128), out1(128);
  float* ins[] = {in.data(), in.data()};
  float* outs[] = {out0.data(), out1.data()};
  face.ProcessAudio(ins, outs, 128);
  EXPECT_TRUE(host->m_LatencyReportDue.load()) << "the road only marks the change";
  face.OnTimer();
  ASSERT_FALSE(face.m_Reports.empty());
  EXPECT_EQ(face.m_Reports.back(), 64);
  // Lane 0 is delayed by its module, lane 1 by the row's compensation; lanes 2 to 5 carry
  // the host input and add nothing.
  for (const Samples* out : {&out0, &out1}) {
    EXPECT_EQ(NonZero(*out), std::vector<int>{64});
    EXPECT_FLOAT_EQ((*out)[64], 2.0f);
  }

  // Two rows add up: 10 + 20.
  host->ClearPluginsUnsafe();
  host->Put(0, 0, "Gain");
  host->Put(0, 1, "Gain");
  host->At(0, 0).m_Latency = 10;
  host->At(0, 1).m_Latency = 20;
  host->ProcessGridAndUpdate();
  EXPECT_EQ(host->GridLatency, 30);
  face.ProcessAudio(ins, outs, 128);
  face.OnTimer();
  EXPECT_EQ(face.m_Reports.back(), 30);
  EXPECT_EQ(NonZero(out0), std::vector<int>{30});
}

TEST(ModularRoadLatency, ASetupThatChangesTheGridLatencySizesTheHostsOwnDelayLines) {
  RoadHost host;
  host.Put(0, 0, "Gain");
  host.At(0, 0).m_Latency = 40;
  host.Setup();  // the analysis inside the set-up finds the latency
  EXPECT_EQ(host.GridLatency, 40);
  MList<MEchotrail<float>, 0>& dry = host.m_Processing->m_DryDelays;
  ASSERT_GT(dry.GetCount(), 0) << "the bypass path is delayed like the grid";
  for (int i = 0; i < dry.GetCount(); ++i) EXPECT_EQ(dry[i]->GetCount(), 40) << i;
}

TEST(ModularRoadOutput, LanesAreSummedAndUnwrittenLanesAddNothing) {
  RoadHost host;
  host.Put(0, 0, "Gain");
  host.Put(1, 0, "Gain");
  SetGain(host.At(0, 0), 0.5);
  SetGain(host.At(1, 0), 0.25);
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.GridLatency, 0);
  EXPECT_EQ(host.ClearBeforeMix, 0);
  ASSERT_EQ(host.OutputMix.GetCount(), 1) << "lane 0 writes the output directly";
  EXPECT_EQ(host.OutputMix[0].m_Lane, 1);
  const Samples in = Ramp(64);
  host.Run(in, 9.0f);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(host.Out(0, c)[i], 0.75f * in[i], 1e-6) << c << " " << i;
}

TEST(ModularRoadOutput, SwitchedOffModulesAndLanesGetNoProcessor) {
  RoadHost host;
  MModularSubPlugin& first = host.Put(0, 0, "Gain");
  MModularSubPlugin& second = host.Put(2, 3, "Gain");
  for (MModularSubPlugin* slot : {&first, &second}) slot->m_Enabled.m_Storage.SetQuietly(0);
  host.At(0, 0).m_Latency = 64;
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.Processors.GetCount(), 0);
  EXPECT_EQ(host.GridLatency, 0);
  Samples in = Ramp(64);
  in[5] = -0.123456789f;
  host.Run(in, 9.0f);
  for (int c = 0; c < 2; ++c) EXPECT_EQ(host.Out(0, c), in) << "bit-equal to the input";

  // Lane 2 does not reach the output: its module is not run.
  for (MModularSubPlugin* slot : {&first, &second}) slot->m_Enabled.m_Storage.SetQuietly(1);
  host.m_OutputSettings[2].Enabled = 0;
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.Running(), std::vector<MModularSubPlugin*>{&first});

  // No lane reaches the output: silence.
  for (int k = 0; k < 6; ++k) host.m_OutputSettings[k].Enabled = 0;
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.Processors.GetCount(), 0);
  host.Run(in, 9.0f);
  for (int c = 0; c < 2; ++c) EXPECT_EQ(NonZero(host.Out(0, c)), std::vector<int>{});
}

TEST(ModularRoadOutput, WithoutAnInputBusOnlyModulesWithoutInputsRun) {
  RoadHost host(2, 0);
  host.Put(0, 0, "Gain");
  MModularSubPlugin& generator = host.Put(1, 0, "Generator");
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.Running(), std::vector<MModularSubPlugin*>{&generator});
  host.Run(Samples(64), 9.0f);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) ASSERT_EQ(host.Out(0, c)[i], 0.25f) << c << " " << i;
  // A row with latency delays lanes that carry no input: they start silent.
  host.Put(1, 1, "Gain");
  host.At(1, 1).m_Latency = 16;
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.GridLatency, 16);
  host.Run(Samples(64), 9.0f);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(host.Out(0, 0)[i], i < 16 ? 0.0f : 0.25f) << i;
}

TEST(ModularRoadOutput, EveryOutputBusIsWrittenOnceAndLanesOfOneBusAreSummed) {
  // Two output buses: lanes 0, 2 and 4 feed bus 0, lanes 1, 3 and 5 bus 1.
  RoadHost host(2, 1, 2);
  host.Put(0, 0, "Gain");
  host.Put(2, 0, "Gain");
  SetGain(host.At(0, 0), 0.5);
  SetGain(host.At(2, 0), 0.25);
  host.ProcessGridAndUpdate();
  const Samples in = Ramp(64);
  host.Run(in, 9.0f);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(host.Out(0, c)[i], 0.75f * in[i], 1e-6) << c << " " << i;
    EXPECT_EQ(NonZero(host.Out(1, c)), std::vector<int>{}) << "a bus no lane writes is silent, not left as it was";
  }
}

// The host may hand other buffers every block: each block's modules read and write where
// that block's pointers lead, and a new analysis rebinds which channels those are (here
// the first module's direct output becomes a lane the module below it reads).
TEST(ModularRoadOutput, EachBlockReadsAndWritesTheHostBuffersItIsHanded) {
  RoadHost host;
  host.Put(0, 0, "Gain");
  host.Put(1, 0, "Gain");
  SetGain(host.At(0, 0), 0.5);
  SetGain(host.At(1, 0), 0.25);
  host.ProcessGridAndUpdate();
  // Every block's buffers stay alive, so no two blocks share an address.
  std::vector<std::vector<Samples>> blocks;
  auto run = [&](float scale, float expected) {
    std::vector<Samples>& block = blocks.emplace_back(4);
    float* ins[2];
    float* outs[2];
    for (int c = 0; c < 2; ++c) {
      block[static_cast<size_t>(c)] = Ramp(64);
      for (float& x : block[static_cast<size_t>(c)]) x *= scale * static_cast<float>(c + 1);
      block[static_cast<size_t>(2 + c)].assign(64, 9.0f);
      ins[c] = block[static_cast<size_t>(c)].data();
      outs[c] = block[static_cast<size_t>(2 + c)].data();
    }
    host.Full_Process(ins, outs, 64, host.m_Transport);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(outs[c][i], expected * ins[c][i], 1e-6) << "scale " << scale << " channel " << c << " sample " << i;
  };
  for (float scale : {1.0f, -2.0f, 0.5f}) run(scale, 0.75f);
  host.Put(0, 1, "Gain");
  SetGain(host.At(0, 1), 2.0);
  host.ProcessGridAndUpdate();
  for (float scale : {1.0f, -0.5f}) run(scale, 1.25f);
}

TEST(ModularRoadFeedback, ASendCarriesTheFirstOutputAndTheAnalyserTakesIt) {
  RoadHost host;
  MModularSubPlugin& send = host.Put(0, 0, "Gain");
  send.FeedbackChannel = 2;
  send.FeedbackGain = 0.5;
  host.ProcessGridAndUpdate();
  MPluginFeedbackState& feedback = *host.m_SharedProcessing->m_Feedback;
  const Samples in = Ramp(64);
  host.Run(in);
  MPluginFeedbackState::Bus& bus = feedback.m_Buses[2];
  EXPECT_EQ(bus.m_Pending, 64);
  EXPECT_EQ(bus.m_Second, 2);
  ASSERT_EQ(bus.m_Channels.GetCount(), 2);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) ASSERT_FLOAT_EQ(bus.m_Channels[c].m_Samples[i], 0.5f * in[i]);

  // A second send to the same channel in the same sub-block overwrites the first.
  MModularSubPlugin& second = host.Put(1, 0, "Gain");
  second.FeedbackChannel = 2;
  second.FeedbackGain = 1.0;
  SetGain(host.At(1, 0), 0.25);
  // Numbers beyond the 16 channels send nothing.
  host.Put(2, 0, "Gain").FeedbackChannel = 16;
  host.ProcessGridAndUpdate();
  host.Run(in);
  EXPECT_EQ(bus.m_Pending, 64);
  for (int i = 0; i < 64; ++i) ASSERT_NEAR(bus.m_Channels[0].m_Samples[i], 0.25f * in[i], 1e-6);
  for (int b = 0; b < MPluginFeedbackState::kBusCount; ++b)
    if (b != 2) {
      EXPECT_EQ(feedback.m_Buses[b].m_Pending, 0) << b;
    }

  // The analyser on slot 2 takes what the channel holds at the end of every sub-block.
  struct Blocks : MSpectralAnalyzer::Listener {
    void BlockProcessed(MSpectralAnalyzer::State&) override { ++m_Blocks; }
    int m_Blocks = 0;
  } blocks;
  MAudioPlugin::MCustomPluginData& data = host.GetOrCreateCustomData();
  data.m_Analyzers[2] = std::make_unique<MSpectralAnalyzerAdvanced>();
  data.m_Analyzers[2]->m_EnableWhenHidden = 1;  // no editor view in a test
  data.m_Analyzers[2]->Initialize(48000, 1);
  data.m_Analyzers[2]->GetState(0).RegisterListener(blocks);
  data.m_AnalyzersRequested = true;
  Samples sine(256);
  for (int round = 0; round < 64; ++round) {
    for (int i = 0; i < 256; ++i) sine[i] = 0.5f * std::sin(0.05f * static_cast<float>(round * 256 + i));
    host.Run(sine);
    ASSERT_EQ(bus.m_Pending, 0) << "taken in the same sub-block";
  }
  EXPECT_GT(blocks.m_Blocks, 0);
  data.m_Analyzers[2]->GetState(0).UnregisterListener(blocks);
}

TEST(ModularRoadFeedback, ASendOverwritesUnlessTheChannelHoldsMoreSamples) {
  MPluginFeedbackState state;
  MPluginFeedbackState::Bus& bus = state.m_Buses[0];
  bus.Reserve(64, 2);
  const struct {
    int samples, channels;
    bool overwrite;
    int pending;
  } sends[] = {
      {64, 2, true, 64},   // empty: overwrite
      {64, 2, true, 64},   // the same length again: overwrite
      {32, 2, false, 64},  // shorter: add to what the longer send left
      {32, 1, true, 32},   // other channels: overwrite
      {100, 2, true, 100}, // longer than reserved: grows
  };
  for (const auto& s : sends) {
    EXPECT_EQ(bus.Initialize(s.samples, s.channels), s.overwrite) << s.samples << " " << s.channels;
    EXPECT_EQ(bus.m_Pending, s.pending);
    EXPECT_EQ(bus.m_Channels.GetCount(), s.overwrite ? s.channels : 2);
  }
  for (int c = 0; c < 2; ++c) bus.m_Channels[c].m_Samples[99] = 1;  // room for all of it
}

TEST(ModularRoadFeedback, AMutedModuleIsSilentOnItsLanesItsMeterAndItsSend) {
  RoadHost host;
  host.SetSubPluginOption(MAudioPluginWithFX::kSlotMeters, true);
  MModularSubPlugin& slot = host.Put(0, 0, "Gain");
  slot.Mute = 1;
  slot.FeedbackChannel = 2;
  host.ProcessGridAndUpdate();
  host.Run(Ramp(64), 9.0f);
  for (int c = 0; c < 2; ++c) EXPECT_EQ(NonZero(host.Out(0, c)), std::vector<int>{});
  EXPECT_GT(slot.m_MeterIn.GetEdited(), 0) << "the input is measured";
  EXPECT_EQ(slot.m_MeterOut.GetEdited(), 0);
  MPluginFeedbackState::Bus& bus = host.m_SharedProcessing->m_Feedback->m_Buses[2];
  EXPECT_EQ(bus.m_Pending, 64);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(bus.m_Channels[0].m_Samples[i], 0.0f);
}

// The output meter takes the peaks the module's road measured as it clamped the block: the
// same bits as measuring the clamped block again, for blocks within the clamp, beyond it
// and with a NaN (clamped to +100000). The input is the gain's only source, so the host's
// output is the module's.
TEST(ModularRoadMeters, TheOutputMeterTakesThePeaksTheModulesClampMeasured) {
  struct Case {
    const char* name;
    double gain;
    int nanAt;  // -1: none
    float peak;
  };
  const Case cases[] = {
      {"within the clamp", 0.5, -1, 0.32f},
      {"beyond the clamp", 1e7, -1, 100000.0f},
      {"a NaN", 1.0, 17, 100000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadHost host;
    host.SetSubPluginOption(MAudioPluginWithFX::kSlotMeters, true);
    MModularSubPlugin& slot = host.Put(0, 0, "Gain");
    SetGain(host.At(0, 0), c.gain);
    host.ProcessGridAndUpdate();
    Samples input = Ramp(64);
    if (c.nanAt >= 0) input[static_cast<size_t>(c.nanAt)] = std::nanf("");
    host.Run(input);
    const MAudioPlugin::MProcessing& road = *slot.m_Plugin->m_Processing;
    EXPECT_EQ(road.m_OutputPeakSamples, 64);
    ASSERT_EQ(road.m_OutputPeakChannels, 2);
    for (int ch = 0; ch < 2; ++ch) {
      float largest = 0;
      for (float x : host.Out(0, ch)) largest = std::max(largest, std::fabs(x));
      EXPECT_EQ(road.m_OutputPeaks[ch], largest) << ch;
      EXPECT_NEAR(largest, c.peak, 1e-6 * c.peak) << ch;
    }
    // The same meters measured from the block once more, from where they started.
    const double level = slot.m_MeterOut.GetEdited(), db = slot.m_MeterOutDB.GetEdited();
    EXPECT_GT(level, 0);
    slot.m_MeterOut.m_Value.m_Storage.SetQuietly(0);
    slot.m_MeterOutDB.m_Value.m_Storage.SetQuietly(-80);
    float* outs[2] = {host.m_Out[0].data(), host.m_Out[1].data()};
    slot.ProcessMetersDst(outs, 64, 2);
    EXPECT_EQ(slot.m_MeterOut.GetEdited(), level);
    EXPECT_EQ(slot.m_MeterOutDB.GetEdited(), db);
  }
}

// A module reading the lane the module above it clamped takes its input meter from that
// clamp's peaks: block after block, the same bits as reading its input once more, from the
// meters as they stood before the block. A muted module above clears the lane after its
// clamp, so the meter below reads the silence itself. The peak of a louder second channel
// counts as much as the first's.
TEST(ModularRoadMeters, TheInputMeterTakesThePeaksTheModuleAboveMeasured) {
  struct Case {
    const char* name;
    double gain;
    int nanAt;  // -1: none
    bool muteAbove;
    float second;  // the second channel's input over the first's
  };
  const Case cases[] = {
      {"within the clamp", 0.5, -1, false, 1.0f},
      {"beyond the clamp", 1e7, -1, false, 1.0f},
      {"a NaN", 1.0, 17, false, 1.0f},
      {"the module above muted", 0.5, -1, true, 1.0f},
      {"the second channel louder", 0.5, -1, false, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadHost host;
    host.SetSubPluginOption(MAudioPluginWithFX::kSlotMeters, true);
    host.Put(0, 0, "Gain").Mute = c.muteAbove ? 1 : 0;
    MModularSubPlugin& below = host.Put(0, 1, "Gain");
    SetGain(host.At(0, 0), c.gain);
    host.ProcessGridAndUpdate();
    ASSERT_EQ(host.Processors.GetCount(), 2);
    float** lane = host.Processors[1]->m_InputPointers.GetData();
    for (int block = 0; block < 4; ++block) {
      SCOPED_TRACE(block);
      Samples input = Ramp(64);
      for (float& x : input) x *= static_cast<float>(4 - block);  // louder, then falling
      if (c.nanAt >= 0) input[static_cast<size_t>(c.nanAt + block)] = std::nanf("");
      const double level0 = below.m_MeterIn.GetEdited(), db0 = below.m_MeterInDB.GetEdited();
      std::vector<Samples> ins(2, input), outs(2, Samples(64));
      for (float& x : ins[1]) x *= c.second;
      float* in[2] = {ins[0].data(), ins[1].data()};
      float* out[2] = {outs[0].data(), outs[1].data()};
      host.Full_Process(in, out, 64, host.m_Transport);
      const double level = below.m_MeterIn.GetEdited(), db = below.m_MeterInDB.GetEdited();
      below.m_MeterIn.m_Value.m_Storage.SetQuietly(level0);
      below.m_MeterInDB.m_Value.m_Storage.SetQuietly(db0);
      below.ProcessMetersSrc(lane, 64, 2);
      EXPECT_EQ(below.m_MeterIn.GetEdited(), level);
      EXPECT_EQ(below.m_MeterInDB.GetEdited(), db);
      if (c.muteAbove) EXPECT_EQ(level, 0);
      else EXPECT_GT(level, 0);
    }
  }
}

// A row of modules side by side reading the lane the module above wrote: the first takes
// the peaks of that module's clamp, each further one those of the input the module before
// it measured. Block after block every input meter holds the bits of reading its input
// once more; a module bypassed from some block on measures nothing, and the module after
// it reads its input itself instead of taking what the bypassed one measured before.
TEST(ModularRoadMeters, ModulesReadingOneLaneSideBySideShareItsPeaks) {
  for (const bool bypassMiddle : {false, true}) {
    SCOPED_TRACE(bypassMiddle ? "the middle module bypassed" : "all running");
    RoadHost host;
    host.SetSubPluginOption(MAudioPluginWithFX::kSlotMeters, true);
    host.Put(0, 0, "Gain");
    SetGain(host.At(0, 0), 1e7);  // the clamp's peaks are not the input's
    std::vector<MModularSubPlugin*> row;
    for (int lane = 0; lane < 3; ++lane) {
      MModularSubPlugin& slot = host.Put(lane, 1, "Gain");
      slot.InputIndex[0] = 0;
      slot.Initialize(lane);
      row.push_back(&slot);
    }
    host.ProcessGridAndUpdate();
    ASSERT_EQ(host.Processors.GetCount(), 4);
    EXPECT_EQ(host.Processors[1]->m_PeakSource, host.Processors[0]);
    EXPECT_FALSE(host.Processors[1]->m_PeakFromInput);
    for (int k = 2; k < 4; ++k) {
      EXPECT_EQ(host.Processors[k]->m_PeakSource, host.Processors[k - 1]) << k;
      EXPECT_TRUE(host.Processors[k]->m_PeakFromInput) << k;
    }
    for (int block = 0; block < 4; ++block) {
      SCOPED_TRACE(block);
      // From the third block the middle module is bypassed: what it measured before is old.
      const bool bypassed = bypassMiddle && block >= 2;
      if (bypassed) row[1]->m_Plugin->SetBypass(1);
      Samples input = Ramp(64);
      for (float& x : input) x *= 1e-5f * static_cast<float>(block % 2 ? 1 : 3);
      std::vector<double> level0, db0;
      for (MModularSubPlugin* slot : row) {
        level0.push_back(slot->m_MeterIn.GetEdited());
        db0.push_back(slot->m_MeterInDB.GetEdited());
      }
      host.Run(input);
      for (size_t k = 0; k < row.size(); ++k) {
        MModularSubPlugin& slot = *row[k];
        const double level = slot.m_MeterIn.GetEdited(), db = slot.m_MeterInDB.GetEdited();
        if (bypassed && k == 1) {
          EXPECT_EQ(level, level0[k]) << "a bypassed module's meter stays";
          continue;
        }
        EXPECT_GT(level, 0) << k;
        slot.m_MeterIn.m_Value.m_Storage.SetQuietly(level0[k]);
        slot.m_MeterInDB.m_Value.m_Storage.SetQuietly(db0[k]);
        slot.ProcessMetersSrc(host.Processors[static_cast<int>(k) + 1]->m_InputPointers.GetData(), 64, 2);
        EXPECT_EQ(slot.m_MeterIn.GetEdited(), level) << k;
        EXPECT_EQ(slot.m_MeterInDB.GetEdited(), db) << k;
      }
    }
  }
}

// A row's compensation delays the faster lanes in place after the row's last module: the
// module below reading such a lane measures the delayed block itself, not the peaks the
// clamp of the module above took before the delay (the blocks fall from loud to quiet, so
// the delayed ones peak higher).
TEST(ModularRoadMeters, AModuleBelowARowCompensationReadsTheDelayedLaneItself) {
  RoadHost host;
  host.SetSubPluginOption(MAudioPluginWithFX::kSlotMeters, true);
  host.Put(0, 0, "Gain");
  host.At(0, 0).m_Latency = 10;
  host.Put(1, 0, "Gain");
  MModularSubPlugin& below = host.Put(1, 1, "Gain");
  host.ProcessGridAndUpdate();
  ASSERT_EQ(host.Processors.GetCount(), 3);
  ASSERT_NE(host.Processors[1]->m_Compensation, nullptr);
  ASSERT_EQ(host.Processors[2]->m_SubPlugin, &below);
  EXPECT_EQ(host.Processors[2]->m_PeakSource, nullptr);
  for (int block = 0; block < 3; ++block) {
    SCOPED_TRACE(block);
    Samples input = Ramp(64);
    for (float& x : input) x *= static_cast<float>(3 - block);
    const double level0 = below.m_MeterIn.GetEdited(), db0 = below.m_MeterInDB.GetEdited();
    host.Run(input);
    const double level = below.m_MeterIn.GetEdited(), db = below.m_MeterInDB.GetEdited();
    below.m_MeterIn.m_Value.m_Storage.SetQuietly(level0);
    below.m_MeterInDB.m_Value.m_Storage.SetQuietly(db0);
    below.ProcessMetersSrc(host.Processors[2]->m_InputPointers.GetData(), 64, 2);
    EXPECT_EQ(below.m_MeterIn.GetEdited(), level);
    EXPECT_EQ(below.m_MeterInDB.GetEdited(), db);
  }
}

TEST(ModularRoadChannels, AOneChannelHostFeedsBothChannelsOfAStereoModuleAndKeepsItsOwnArray) {
  RoadHost host(1);
  ASSERT_EQ(host.m_MainChannels, 1);
  host.Put(0, 0, "Stereo");
  host.Put(0, 1, "Stereo");
  host.ProcessGridAndUpdate();
  ASSERT_EQ(host.Processors.GetCount(), 2);
  const Samples in = Ramp(64);
  // The host hands exactly one pointer and one buffer (ASan watches both).
  auto out = std::make_unique<float[]>(64);
  auto ins = std::make_unique<float*[]>(1);
  auto outs = std::make_unique<float*[]>(1);
  Samples input = in;
  ins[0] = input.data();
  outs[0] = out.get();
  // Straight into the host's road with these arrays, so a reach past them is seen.
  host.ProcessBasicPlugin(ins.get(), outs.get(), 64);
  for (int row = 0; row < 2; ++row) {
    StereoModule& module = host.At<StereoModule>(0, row);
    EXPECT_EQ(module.m_Channels, 2);
    EXPECT_EQ(module.m_InputDifference, 0.0f) << "both channels read the one host channel";
    EXPECT_EQ(module.m_FirstInput, in[0]);
  }
  for (int i = 0; i < 64; ++i) ASSERT_EQ(out[i], in[i]) << "channel 0 of the last module, written directly";
}

TEST(ModularRoadAnalysis, AChangedRowDelayRestartsTheDelayedLanesSilent) {
  RoadHost host;
  host.Put(0, 0, "Gain");
  host.Put(1, 0, "Gain");
  GainModule& slow = host.At(0, 0);
  slow.m_Latency = 64;
  slow.m_GainDB.m_Value.m_Storage.Set(-1000);  // only the compensated lane is heard
  host.ProcessGridAndUpdate();
  const Samples ones(64, 1.0f);
  host.Run(ones);
  EXPECT_EQ(NonZero(host.Out()), std::vector<int>{}) << "the first 64 samples";
  host.Run(ones);
  EXPECT_EQ(NonZero(host.Out()).size(), 64u);
  slow.m_Latency = 32;
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.GridLatency, 32);
  host.Run(ones);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(host.Out()[i], i < 32 ? 0.0f : 1.0f) << i;
}

TEST(ModularRoadAnalysis, AnAnalysisStartedDuringAnotherReturnsAtOnce) {
  RoadHost host;
  host.Put(0, 0, "Fragile");
  host.Put(1, 0, "Gain");
  int nested = 0;
  host.At<FragileModule>(0, 0).m_OnSetup = [&] {
    const int generation = host.GridGeneration.load();
    const int processors = host.Processors.GetCount();
    host.ProcessGrid(1);
    EXPECT_EQ(host.GridGeneration.load(), generation);
    EXPECT_EQ(host.Processors.GetCount(), processors);
    ++nested;
  };
  host.ProcessGridAndUpdate();
  EXPECT_GE(nested, 1);
  EXPECT_EQ(host.Processors.GetCount(), 2) << "the outer analysis finished";
  EXPECT_EQ(host.AnalysisBusy.load(), 0);
  host.At<FragileModule>(0, 0).m_OnSetup = nullptr;
}

// A module switched off leaves the chain through an analysis on another thread, which holds
// the host's locks while it sets the modules up. A block that arrives meanwhile passes its
// input at once in real time: the first module's set-up keeps the locks until that block
// has returned, however late this thread gets to it. Offline the block waits and is
// processed by the new chain: the set-up keeps the locks a tenth of a second.
TEST(ModularRoadAnalysis, AnOfflineBlockWaitsForAnAnalysisOnAnotherThread) {
  for (const bool offline : {true, false}) {
    SCOPED_TRACE(offline);
    RoadHost host;
    host.Put(0, 0, "Fragile");
    MModularSubPlugin& second = host.Put(0, 1, "Gain");
    FragileModule& first = host.At<FragileModule>(0, 0);
    SetGain(first, 0.5);
    SetGain(host.At(0, 1), 0.25);
    host.m_Offline = offline ? 1 : 0;
    host.ProcessGridAndUpdate();
    const Samples in = Ramp(64);
    host.Run(in);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(host.Out()[i], 0.125f * in[i], 1e-6) << i;

    std::atomic<bool> inside{false}, ran{false};
    first.m_OnSetup = [&] {
      inside = true;
      if (offline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
      }
      // A block that waited for the locks ends the wait here, and is then processed.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!ran && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    second.m_Enabled.m_Storage.SetQuietly(0);
    std::thread analysis([&] { host.ProcessGridAndUpdate(); });
    while (!inside) std::this_thread::yield();
    host.Run(in);
    ran = true;
    analysis.join();
    first.m_OnSetup = nullptr;
    ASSERT_EQ(host.Processors.GetCount(), 1);
    if (offline) {
      for (int i = 0; i < 64; ++i) EXPECT_NEAR(host.Out()[i], 0.5f * in[i], 1e-6) << i;
    } else {
      EXPECT_EQ(host.Out(), in) << "bypassed while the analysis runs";
    }
  }
}

TEST(ModularRoadAnalysis, AFailingModuleSetupSilencesTheHostUntilTheNextAnalysis) {
  RoadHost host;
  host.Put(0, 0, "Gain");
  host.Put(1, 0, "Fragile");
  host.ProcessGridAndUpdate();
  ASSERT_EQ(host.Processors.GetCount(), 2);
  const int generation = host.GridGeneration.load();
  host.At<FragileModule>(1, 0).m_Throw = true;
  EXPECT_THROW(host.ProcessGridAndUpdate(), MException);
  EXPECT_EQ(host.Processors.GetCount(), 0) << "no half-built list";
  EXPECT_GT(host.GridGeneration.load(), generation) << "voices of the old grid end";
  EXPECT_EQ(host.AnalysisBusy.load(), 0);
  host.Run(Ramp(64), 9.0f);
  EXPECT_EQ(NonZero(host.Out()), std::vector<int>{});
  host.At<FragileModule>(1, 0).m_Throw = false;
  host.ProcessGridAndUpdate();
  EXPECT_EQ(host.Processors.GetCount(), 2);
  host.Run(Ramp(64));
  EXPECT_EQ(NonZero(host.Out()).size(), 64u);
}

TEST(ModularRoadAnalysis, ABypassedModuleThatIsNotRunPassesItsInputAndKeepsItsRowAligned) {
  RoadHost host;
  host.Put(0, 0, "Gain");
  MModularSubPlugin& skipped = host.Put(1, 0, "Gain");  // the row's last module: it holds the compensation
  host.At(0, 0).m_Latency = 64;
  SetGain(host.At(0, 0), 0.5);
  SetGain(host.At(1, 0), 0.25);
  skipped.DWB = 1;
  host.ProcessGridAndUpdate();
  const Samples ramp = Ramp(64);
  host.Run(ramp);
  host.At(1, 0).SetBypass(1);
  host.Run(Impulse(64));
  // The ramp leaves both lanes 64 samples late: 0.5 from the slow module, 0.25 from the
  // bypassed one's last run, through the compensation.
  for (int i = 0; i < 64; ++i) ASSERT_NEAR(host.Out()[i], 0.75f * ramp[i], 1e-6) << i;
  host.Run(Samples(64));
  EXPECT_EQ(NonZero(host.Out()), std::vector<int>{0});
  EXPECT_FLOAT_EQ(host.Out()[0], 1.5f) << "the slow lane's 0.5 and the passed input, aligned";
  host.Run(Samples(64));
  EXPECT_EQ(NonZero(host.Out()), std::vector<int>{}) << "nothing repeats";
}

TEST(ModularRoadAnalysis, TheSlotsMIDISettingsBecomeTheModulesGate) {
  RoadHost host;
  MModularSubPlugin& slot = host.Put(0, 0, "Gain");
  TestModule& module = host.At<TestModule>(0, 0);
  const struct {
    uint8_t enable;
    int channel, low, high;
    uint32_t mask;
    int8_t lowest, highest;
    bool on;
  } cases[] = {
      {1, 0, 0, 127, 0xFFFFFFFFu, 0, 127, true},
      {1, 3, 40, 80, 1u << 2, 40, 80, true},
      {1, 16, -5, 300, 1u << 15, 0, 127, true},
      {0, 5, 10, 20, 1u << 15, 0, 127, false},  // off: mask and range stay
  };
  for (const auto& c : cases) {
    slot.EnableMIDIInput = c.enable;
    slot.MIDIChannel = c.channel;
    slot.NoteMin = c.low;
    slot.NoteMax = c.high;
    host.ProcessGridAndUpdate();
    EXPECT_EQ(module.m_MIDIChannelMask, c.mask) << c.channel;
    EXPECT_EQ(module.m_MIDILowestNote, c.lowest) << c.channel;
    EXPECT_EQ(module.m_MIDIHighestNote, c.highest) << c.channel;
    EXPECT_EQ(module.m_MIDIEnabled, c.on) << c.channel;
  }
}

TEST(ModularRoadAnalysis, UpdatingTheCompensationGivesWayToAnotherThreadsBusyLock) {
  RoadHost host;
  host.Put(0, 0, "Gain");
  host.ProcessGridAndUpdate();
  host.At(0, 0).m_Latency = 48;  // the module reports more without a new analysis
  std::atomic<int> phase{0};
  std::thread other([&] {
    MLockerT<1> busy(host.GetBusyLock(), true, 1);
    phase = 1;
    while (phase.load() == 1) std::this_thread::yield();
  });
  while (phase.load() == 0) std::this_thread::yield();
  const int generation = host.GridGeneration.load();
  EXPECT_FALSE(host.UpdateLatencyCompensation());
  EXPECT_EQ(host.GridGeneration.load(), generation);
  phase = 2;
  other.join();
  EXPECT_TRUE(host.UpdateLatencyCompensation());
  EXPECT_EQ(host.GridLatency, 48);
  EXPECT_EQ(host.m_LatencyCountdown.load(), 0) << "the change is marked for the road";
}

// Lane buffers take memory only where a lane writes; they read as zeros until then, and a
// longer sizing (or an array growing past its room) keeps what was written.
TEST(ModularLaneBuffers, TakePagesOnlyWhereWrittenAndKeepTheirContents) {
  // Arrays of several pages each, whatever their alignment.
  constexpr int kSamples = 8192;
  MAudioPluginModular::MTempBuffers buffers;
  buffers.Allocate(6, 2, 2, kSamples);
  ASSERT_EQ(buffers.GetCount(), 12);
  for (int e = 0; e < buffers.GetCount(); ++e)
    for (const auto& array : buffers[e].m_Phase) {
      ASSERT_GE(array.m_Size, kSamples);
      EXPECT_EQ(ResidentPages(array.m_Data, array.m_Data + kSamples), 0) << e;
    }
  float* written = buffers[2].m_Phase[1].m_Data;
  for (int i = 0; i < kSamples; ++i) written[i] = 0.5f;
  EXPECT_GT(ResidentPages(written, written + kSamples), 0);
  EXPECT_EQ(ResidentPages(buffers[3].m_Phase[1].m_Data, buffers[3].m_Phase[1].m_Data + kSamples), 0);

  buffers.Allocate(6, 2, 2, 2 * kSamples);
  for (int e = 0; e < buffers.GetCount(); ++e)
    for (int phase = 0; phase < 2; ++phase) {
      const auto& array = buffers[e].m_Phase[phase];
      ASSERT_GE(array.m_Size, 2 * kSamples);
      const float kept = e == 2 && phase == 1 ? 0.5f : 0.0f;
      for (int i = 0; i < 2 * kSamples; ++i) ASSERT_EQ(array.m_Data[i], i < kSamples ? kept : 0.0f) << e << " " << phase << " " << i;
    }
  auto& grown = buffers[2].m_Phase[1];
  grown.Grow(grown.m_Capacity + 1);
  EXPECT_EQ(grown.m_Data[kSamples - 1], 0.5f);
  EXPECT_EQ(grown.m_Data[kSamples], 0.0f);
  EXPECT_EQ(grown.m_Data[grown.m_Size - 1], 0.0f);
}

// A grid module whose set-up leaves it none of the road's optional stages runs its blocks on
// the steady road; a block that needs more after all (a queued MIDI event, automation
// points, a bypass and its fade) finds that out itself. Each block gives what the general
// road gives: the same grid with the steady road withheld from its module.
TEST(ModularRoadSteady, EveryBlockGivesWhatTheGeneralRoadGives) {
  struct Case {
    const char* name;
    std::function<void(GainModule&)> change;
    // The last block still reads half the input: the change leaves the gain as it was.
    bool halfAtEnd;
  };
  const Case cases[] = {
      {"steady", [](GainModule&) {}, true},
      {"MIDI event",
       [](GainModule& m) {
         char note[4] = {char(0x90), 60, 100, 0};
         m.ScheduleMIDIEvent(10, note);
       },
       true},
      {"automation points",
       [](GainModule& m) {
         int index = -1;
         for (int i = 0; i < m.GetParameterCount() && index < 0; ++i)
           if (m.GetAutomaton(i)->m_Parameter == &m.m_GainDB) index = i;
         ASSERT_GE(index, 0);
         ASSERT_TRUE(m.ProcessHostAutomationRequest(20, index, 0.3));
         ASSERT_TRUE(m.ProcessHostAutomationRequest(40, index, 0.8));
       },
       false},
      {"bypass", [](GainModule& m) { m.SetBypass(1); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadHost steady, general;
    for (RoadHost* host : {&steady, &general}) {
      // Two channels at most: the modules run the plain mode, as the product's do.
      host->m_Features.m_MaxChannels = 2;
      host->Put(0, 0, "Gain");
      SetGain(host->At(0, 0), 0.5);
      host->ProcessGridAndUpdate();
    }
    ASSERT_GE(steady.At(0, 0).m_SteadyFrames, 64);
    general.At(0, 0).m_SteadyFrames = 0;
    Samples input = Ramp(64);
    for (int block = 0; block < 8; ++block) {
      SCOPED_TRACE(block);
      if (block == 2)
        for (RoadHost* host : {&steady, &general}) c.change(host->At(0, 0));
      for (float& x : input) x = -0.9f * x;
      steady.Run(input);
      general.Run(input);
      int differing = 0;
      for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i) differing += steady.Out(0, ch)[i] != general.Out(0, ch)[i];
      EXPECT_EQ(differing, 0);
      const MModularSubPlugin& a = *steady.GetPluginAt(0, 0);
      const MModularSubPlugin& b = *general.GetPluginAt(0, 0);
      EXPECT_EQ(a.m_MeterIn.GetEdited(), b.m_MeterIn.GetEdited());
      EXPECT_EQ(a.m_MeterInDB.GetEdited(), b.m_MeterInDB.GetEdited());
      EXPECT_EQ(a.m_MeterOut.GetEdited(), b.m_MeterOut.GetEdited());
      EXPECT_EQ(a.m_MeterOutDB.GetEdited(), b.m_MeterOutDB.GetEdited());
      EXPECT_EQ(steady.At(0, 0).m_MIDI, general.At(0, 0).m_MIDI);
    }
    bool half = true;
    for (int i = 0; i < 64; ++i) half = half && steady.Out()[i] == 0.5f * input[i];
    EXPECT_EQ(half, c.halfAtEnd);
    EXPECT_EQ(steady.At(0, 0).m_MIDI.size(), std::string(c.name) == "MIDI event" ? 1u : 0u);
  }
}

}  // namespace
