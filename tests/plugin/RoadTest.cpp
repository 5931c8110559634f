// The audio road from the host's pointer arrays down to the module's sub-blocks: buffer
// repair, the input and output guards, the transport shift, the sub-block cuts at MIDI
// events and automation points, the channel modes, smart bypass and sleep on silence.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "params/MParameter.h"
#include "params/MParameterBool.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

namespace {

// A continuous parameter holding its processing ratio.
class RatioParameter : public MParameterWithGUI {
 public:
  double m_Processing = 0;
  bool SetParameterProcessing(double ratio) override {
    m_Processing = ratio;
    return MParameter::SetParameterProcessing(ratio);
  }
  double GetParameterProcessing() override { return m_Processing; }
};

// Copies input to output times a gain (or writes a fixed value), logging every sub-block
// and every MIDI event it is handed.
class PassThrough : public MAudioPlugin {
 public:
  PassThrough() : MAudioPlugin(MPluginCreateParams{nullptr, "PassThrough", ""}) {
    m_Ratio.Initialize(this, "p0", "", "");
  }
  void AddParameters() override { MAudioPluginBase::AddParameters(); }
  int GetSilenceDetectionSamples() override { return m_Detection; }
  void ProcessNote(MMIDINoteParams& note) override { m_Log.push_back("midi " + std::to_string(note.m_Note)); }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    m_Log.push_back("audio " + std::to_string(n));
    if (m_FirstPosition < 0) m_FirstPosition = m_MIDIState.m_PositionInBeats;
    for (int c = 0; c < m_ProcessingChannels; ++c)
      for (int i = 0; i < n; ++i)
        outputs[c][i] = m_Fixed != 0 ? m_Fixed : (inputs ? inputs[c][i] * m_Gain : 0.0f);
  }
  RatioParameter m_Ratio;
  std::vector<std::string> m_Log;
  double m_FirstPosition = -1;
  float m_Gain = 1.0f;
  float m_Fixed = 0.0f;
  int m_Detection = 0;
};

class Host : public MAudioPluginInterface {
 public:
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  void GenerateMIDIEvent(int, char*) override {}
};

// A stereo plug-in at 48 kHz behind a host with the given channel counts.
struct Road {
  explicit Road(int hostIn = 2, int hostOut = 2, int mode = MChannelMode::kLeftRight) {
    host.SetPlugin(*plugin, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(2, 2);
    plugin->m_ChannelMode = mode;
    host.Setup(false);
    host.m_HostInputChannels = hostIn;
    host.m_HostOutputChannels = hostOut;
    host.m_ReportedLatency = 0;
  }
  // One host block over buffers of n samples.
  void Run(int n) {
    for (auto* v : {&in0, &in1, &out0, &out1}) v->resize(n, 0.0f);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    plugin->m_Log.clear();
    host.ProcessAudio(ins, outs, n);
  }
  Host host;
  PassThrough* plugin = new PassThrough();  // owned by the host face
  std::vector<float> in0, in1, out0, out1;
};

TEST(RoadGuards, LoudInputsAndOutputs) {
  struct Case {
    float first;
    bool kept;
  };
  for (const Case& c : {Case{100000.0f, true}, Case{-100000.0f, true}, Case{100000.01f, false}, Case{-2e5f, false}}) {
    Road road;
    road.in0.assign(64, 0.25f);
    road.in0[0] = c.first;
    road.in1.assign(64, 0.5f);
    road.Run(64);
    EXPECT_EQ(road.out0[1], c.kept ? 0.25f : 0.0f) << c.first;
    EXPECT_EQ(road.out0[0], c.kept ? c.first : 0.0f) << c.first;
    EXPECT_EQ(road.out1[1], 0.5f) << "the other channel stays";
    EXPECT_EQ(road.in0[0], c.first) << "the host's buffer is never written";
  }
  {  // a mono host on a stereo plug-in: both plug-in channels read the one cleared input
    Road road(1, 2);
    road.in0.assign(64, 0.25f);
    road.in0[0] = 3e5f;
    road.Run(64);
    EXPECT_EQ(road.out0[5], 0.0f);
    EXPECT_EQ(road.out1[5], 0.0f);
  }
  {
    Road road;
    road.in0.assign(64, 0.25f);
    road.plugin->m_Fixed = 1e6f;
    road.Run(64);
    EXPECT_EQ(road.out0[10], 100000.0f);
    road.plugin->m_Fixed = -1e6f;
    road.Run(64);
    EXPECT_EQ(road.out1[10], -100000.0f);
  }
}

TEST(RoadGuards, NullFirstOutputProcessesNothing) {
  Road road;
  std::vector<float> in(64, 0.5f), out(64, 7.0f);
  float* ins[] = {in.data(), in.data()};
  float* outs[] = {nullptr, out.data()};
  road.host.ProcessAudio(ins, outs, 64);
  EXPECT_TRUE(road.plugin->m_Log.empty());
  EXPECT_EQ(out[0], 7.0f);
}

TEST(RoadGuards, OneChannelHostArraysAreReadOnlyToTheirEnd) {
  // Arrays of exactly one pointer on the heap, so the sanitizer sees any read beyond them.
  Road road(1, 1);
  std::vector<float> in(64, 0.5f), out(64, 0.0f);
  auto ins = std::make_unique<float*[]>(1);
  auto outs = std::make_unique<float*[]>(1);
  ins[0] = in.data();
  outs[0] = out.data();
  road.host.ProcessAudio(ins.get(), outs.get(), 64);
  EXPECT_EQ(out[10], 0.5f);
  EXPECT_EQ(ins[0], in.data());
  EXPECT_EQ(outs[0], out.data());
}

TEST(RoadTransport, LatencyShiftAndTempo) {
  struct Case {
    int latency;
    double tempo, rate, position, expected, barStart, tempoSeen;
  };
  const Case cases[] = {
      {512, 120, 48000, 10.0, 10.0 - 512.0 * 120 / (60.0 * 48000), 8, 120},
      {0, 120, 48000, 10.0, 10.0, 8, 120},
      {512, -1, 48000, 10.0, 10.0, 8, 120},
      {512, 0, 48000, 10.0, 10.0, 8, 0},
      {512, 120, 0.5, 10.0, 10.0, 8, 120},
  };
  for (const Case& c : cases) {
    Road road;
    road.plugin->m_HostSampleRate = c.rate;
    road.host.m_ReportedLatency = c.latency;
    road.host.m_Transport.m_Tempo = c.tempo;
    road.host.m_Transport.m_PositionInBeats = c.position;
    road.host.m_Transport.m_Numerator = 4;
    road.in0.assign(64, 0.5f);
    road.Run(64);
    EXPECT_NEAR(road.plugin->m_FirstPosition, c.expected, 1e-12) << c.latency << " " << c.tempo << " " << c.rate;
    EXPECT_DOUBLE_EQ(road.plugin->m_MIDIState.m_BarStartInBeats, c.barStart) << c.position;
    EXPECT_DOUBLE_EQ(road.plugin->m_MIDIState.m_Tempo, c.tempoSeen) << c.tempo;
  }
  EXPECT_NEAR(10.0 - 512.0 * 120 / (60.0 * 48000), 9.978666666, 1e-9);
}

TEST(RoadSubBlocks, MIDIEventsCutTheBlock) {
  Road road;
  road.in0.assign(1024, 0.5f);
  road.Run(1024);
  EXPECT_EQ(road.plugin->m_Log, (std::vector<std::string>{"audio 1024"}));
  char a[4] = {char(0x90), 1, 100, 0}, b[4] = {char(0x90), 2, 100, 0}, c[4] = {char(0x90), 3, 100, 0},
       d[4] = {char(0x90), 4, 100, 0};
  road.plugin->ScheduleMIDIEvent(100, b);
  road.plugin->ScheduleMIDIEvent(0, a);
  road.plugin->ScheduleMIDIEvent(100, c);
  road.plugin->ScheduleMIDIEvent(2000, d);
  road.Run(1024);
  EXPECT_EQ(road.plugin->m_Log,
            (std::vector<std::string>{"midi 1", "audio 100", "midi 2", "midi 3", "audio 924"}));
  ASSERT_EQ(road.plugin->m_MIDIEvents.size(), 1u);
  EXPECT_EQ(road.plugin->m_MIDIEvents[0].m_Offset, 2000 - 1024);
}

TEST(RoadSubBlocks, TheQueueHoldsAtMost1025Events) {
  Road road;
  char m[4] = {char(0x90), 1, 100, 0};
  for (int i = 0; i < 1025; ++i) road.plugin->ScheduleMIDIEvent(i, m);
  EXPECT_EQ(road.plugin->m_MIDIEvents.size(), 1025u);
  m[1] = 9;
  road.plugin->ScheduleMIDIEvent(7, m);
  ASSERT_EQ(road.plugin->m_MIDIEvents.size(), 1u) << "the 1026th event empties the queue and stays alone";
  EXPECT_EQ(road.plugin->m_MIDIEvents[0].m_Offset, 7);
  EXPECT_EQ(road.plugin->m_MIDIEvents[0].m_Bytes[1], 9);
}

TEST(RoadAutomation, OffsetPointRampsOncePerSubBlock) {
  Road road;
  PassThrough& p = *road.plugin;
  p.m_Asleep = 0;
  ASSERT_EQ(p.GetAutomaton(0)->m_Parameter, &p.m_Ratio);
  p.m_Ratio.m_Processing = 0.2;
  p.ScheduleAutomationEvent(64, 0, 0.6);
  int step = 16;
  EXPECT_EQ(p.InterpolationPrepare(1024, step, 16), 16);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.2);
  for (double expected : {0.3, 0.4, 0.5, 0.6}) {
    p.InterpolationProcess(16, 16);
    EXPECT_NEAR(p.m_Ratio.m_Processing, expected, 1e-12);
  }
  EXPECT_EQ(p.GetPendingAutomationCount(), 0);
  // Through the road: the block is cut at the point.
  p.m_Ratio.m_Processing = 0.2;
  p.ScheduleAutomationEvent(300, 0, 0.8);
  road.in0.assign(1024, 0.5f);
  road.Run(1024);
  EXPECT_EQ(p.m_Log, (std::vector<std::string>{"audio 300", "audio 724"}));
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.8);
}

TEST(RoadChannelModes, PassThroughModule) {
  struct Case {
    int mode;
    float left, right;
  };
  for (const Case& c : {Case{MChannelMode::kLeftRight, 0.25f, -0.5f}, Case{MChannelMode::kMonoStereo, 0.25f, -0.5f},
                        Case{MChannelMode::kLeftRightNeg, 0.25f, 0.5f}}) {
    Road road(2, 2, c.mode);
    ASSERT_EQ(road.plugin->m_EffectiveChannelMode, c.mode);
    ASSERT_EQ(road.plugin->m_ProcessingChannels, 2);
    road.in0.assign(256, 0.25f);
    road.in1.assign(256, -0.5f);
    road.Run(256);
    for (int i : {0, 255}) {
      EXPECT_NEAR(road.out0[i], c.left, 1e-7) << c.mode;
      EXPECT_NEAR(road.out1[i], c.right, 1e-7) << c.mode;
    }
    EXPECT_EQ(road.in1[0], -0.5f) << "the host's input is never written";
  }
}

TEST(RoadBypass, SmartBypassFadesOver50Milliseconds) {
  Road road;
  road.plugin->m_Gain = 0.0f;  // wet is silence, dry is 1
  road.in0.assign(1200, 1.0f);
  road.in1.assign(1200, 1.0f);
  road.Run(1200);
  EXPECT_EQ(road.out0[100], 0.0f);
  road.plugin->SetBypass(1);
  ASSERT_TRUE(road.plugin->IsBypassed());
  road.Run(1200);
  EXPECT_NEAR(road.out0[0], 0.0f, 1e-6);
  EXPECT_NEAR(road.out0[600], 0.25f, 1e-4);
  EXPECT_NEAR(road.out1[1199], 1199.0f / 2400, 1e-4);
  road.Run(1200);
  EXPECT_NEAR(road.out0[600], 0.75f, 1e-4);
  road.Run(1200);
  EXPECT_EQ(road.out0[0], 1.0f) << "fully bypassed after 2400 samples";
  road.plugin->m_Switches.m_SmartBypass = 0;
  road.plugin->SetBypass(0);
  road.Run(1200);
  EXPECT_EQ(road.out0[0], 0.0f) << "without smart bypass the switch is immediate";
}

TEST(RoadSleep, SilenceSleepsAndAnyInputOrMIDIWakes) {
  Road road;
  PassThrough& p = *road.plugin;
  p.m_Detection = 4096;
  road.in0.assign(1024, 0.5f);
  road.Run(1024);
  ASSERT_EQ(p.m_Asleep, 0);
  road.in0.assign(1024, 0.0f);
  // 2 s at 48 kHz is 93.75 blocks of 1024; then 4 blocks of detection.
  int blocks = 0;
  while (!p.m_Asleep && blocks < 200) {
    road.Run(1024);
    ++blocks;
  }
  EXPECT_EQ(blocks, 94 + 4);
  road.out0.assign(1024, 3.0f);
  road.Run(1024);
  EXPECT_TRUE(p.m_Log.empty()) << "asleep: the module is skipped";
  EXPECT_EQ(road.out0[0], 0.0f);
  road.in0[700] = 1e-8f;
  road.Run(1024);
  EXPECT_EQ(p.m_Log, (std::vector<std::string>{"audio 1024"}));
  EXPECT_EQ(p.m_Asleep, 0);
  road.in0[700] = 0;
  p.m_Asleep = 1;
  char m[4] = {char(0x90), 5, 100, 0};
  p.ScheduleMIDIEvent(10, m);
  road.Run(1024);
  EXPECT_EQ(p.m_Log, (std::vector<std::string>{"audio 10", "midi 5", "audio 1014"}));
  EXPECT_EQ(p.m_Asleep, 0);
}

}  // namespace
