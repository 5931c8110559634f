// The audio road from the host's pointer arrays down to the module's sub-blocks: buffer
// repair, the input and output guards, the transport shift, the sub-block cuts at MIDI
// events and automation points, the channel modes, smart bypass and sleep on silence.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "RoadFixture.h"
#include "support/ResidentPages.h"
#include "gui/core/MWindows.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "params/MParameterDouble.h"
#include "platform/corefoundation/AbsoluteTime.h"
#include "plugin/MAudioPluginProcessing.h"
#include "plugin/MCustomPluginData.h"

namespace {

using namespace road_test;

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
    road.plugin->m_Fixed = INFINITY;
    road.Run(64);
    EXPECT_EQ(road.out0[63], 100000.0f);
    road.plugin->m_Fixed = -INFINITY;
    road.Run(64);
    EXPECT_EQ(road.out1[63], -100000.0f);
    // Every sample of a block of no whole number of vectors; a NaN goes to the top.
    road.plugin->m_Fixed = std::nanf("");
    road.in0.assign(67, 0.25f);
    road.in1.assign(67, 0.25f);
    road.out0.assign(67, 0.0f);
    road.out1.assign(67, 0.0f);
    road.Run(67);
    for (int i : {0, 3, 63, 64, 66}) {
      EXPECT_EQ(road.out0[static_cast<size_t>(i)], 100000.0f) << i;
      EXPECT_EQ(road.out1[static_cast<size_t>(i)], 100000.0f) << i;
    }
  }
}

TEST(RoadGuards, DenormalsAreOffOnTheCallingThread) {
  Road road;
  // Both switches off, or either one alone (denormals-are-zero 0x40, flush-to-zero 0x8000).
  for (unsigned cleared : {0x8040u, 0x0040u, 0x8000u}) {
    std::thread host([&] {
      _mm_setcsr(_mm_getcsr() & ~cleared);
      road.Run(64);
      EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u) << "cleared " << cleared;
    });
    host.join();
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

// The benchmarks replay what a module heard in a chain from the tap: it must see each
// sub-block's own inputs, right before the module takes them.
TEST(RoadSubBlocks, TheBlockTapSeesEverySubBlocksInputsAsTheModuleTakesThem) {
  struct Tap final : MAudioPlugin::MProcessing::MBlockTap {
    void Take(MAudioPlugin& plugin, float* const* inputs, int samples) override {
      calls.push_back({samples, inputs[0], inputs[1]});
      firstInputBefore = static_cast<PassThrough&>(plugin).m_FirstInput;
    }
    std::vector<std::tuple<int, const float*, const float*>> calls;
    const float* firstInputBefore = nullptr;
  } tap;
  Road road;
  road.in0.assign(1024, 0.5f);
  road.in1.assign(1024, 0.25f);
  road.plugin->m_Processing->m_BlockTap = &tap;
  char note[4] = {char(0x90), 1, 100, 0};
  road.plugin->ScheduleMIDIEvent(100, note);
  road.Run(1024);
  road.plugin->m_Processing->m_BlockTap = nullptr;
  const float* in0 = road.in0.data();
  const float* in1 = road.in1.data();
  EXPECT_EQ(tap.calls, (std::vector<std::tuple<int, const float*, const float*>>{{100, in0, in1},
                                                                                 {924, in0 + 100, in1 + 100}}));
  // Taken before the second sub-block ran: the module had read only the first.
  EXPECT_EQ(tap.firstInputBefore, in0);
  EXPECT_EQ(road.plugin->m_FirstInput, in0 + 100);
  road.Run(1024);
  EXPECT_EQ(tap.calls.size(), 2u);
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

// The queue's room is made by the first set-up, in pages of its own, and backed with memory
// there for the object the host's messages reach, so that no message writes a fresh page on
// the audio thread (the modules of a composite host that no message reaches keep theirs
// unwritten). A later set-up keeps the room.
TEST(RoadSubBlocks, TheHostsMIDIQueueIsBackedAtSetUpAndKeptAfter) {
  Road road;
  auto& queue = road.plugin->m_MIDIEvents;
  ASSERT_GE(queue.capacity(), 1025u);
  const auto* first = &queue.data()[0];
  const auto* last = &queue.data()[queue.capacity() - 1];
  if (PageWritten(first) < 0) GTEST_SKIP() << "no page map";
  EXPECT_EQ(PageWritten(first), 1) << "the first page after set-up";
  EXPECT_EQ(PageWritten(last), 1) << "the last page after set-up";
  char m[4] = {char(0x90), 5, 100, 0};
  road.plugin->ScheduleMIDIEvent(3, m);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].m_Bytes[1], 5);
  road.host.Setup(false);
  EXPECT_EQ(queue.data(), first) << "a later set-up keeps the room";
  EXPECT_EQ(queue.size(), 1u) << "and the message, for the next block";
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
  // A panic request (the request alone, as a state load leaves it for the next block)
  // jumps a running ramp to its end and ends it; without states it only clears the request.
  p.ScheduleAutomationEvent(900, 0, 0.3);
  step = 16;
  p.InterpolationPrepare(1024, step, 16);
  ASSERT_EQ(p.GetPendingAutomationCount(), 1);
  p.MAudioPluginBase::Panic();
  EXPECT_EQ(p.InterpolationPrepare(1024, step, 16), 16);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.3);
  EXPECT_EQ(p.GetPendingAutomationCount(), 0);
  p.MAudioPluginBase::Panic();
  EXPECT_EQ(p.InterpolationPrepare(1024, step, 16), 16);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.3);
  p.ScheduleAutomationEvent(64, 0, 0.7);
  p.InterpolationPrepare(1024, step, 16);
  p.InterpolationProcess(16, 16);
  EXPECT_NEAR(p.m_Ratio.m_Processing, 0.4, 1e-12) << "the request was used up: the next ramp runs";
}

// A parameter's expected value at sample s along its points (sample, value): straight
// lines between them, the last value after the last.
double Along(const std::vector<std::pair<int64_t, double>>& points, int64_t s) {
  for (size_t k = 1; k < points.size(); ++k)
    if (s < points[k].first)
      return points[k - 1].second + static_cast<double>(s - points[k - 1].first) *
                                        (points[k].second - points[k - 1].second) /
                                        static_cast<double>(points[k].first - points[k - 1].first);
  return points.back().second;
}

// As many parameters as the product publishes and has macro controls, all changing in one
// block: each has its own state, so each reaches its value at its offset and none is set
// at the block start. Dense changes (six points in the block) keep every point while the
// module's long point blocks last; past them a change keeps its first two points and its
// last one, as a full state does. Twice: the second block finds every state and every
// long point block given back.
TEST(RoadAutomation, EveryParameterOfABusyBlockChangesAtItsOffset) {
  ManyRoad road;
  ManyParameters& p = *road.plugin;
  constexpr int kCount = ManyParameters::kCount;
  int collapsedBefore = -1;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::vector<BusyPoint> points = BusyBlock(round == 0 ? 0.2 : 0.1);
    std::vector<std::vector<std::pair<int64_t, double>>> curves(kCount);
    for (int i = 0; i < kCount; ++i) curves[i].push_back({0, p.m_Further[i].m_Processing});
    for (const BusyPoint& b : points) {
      p.ScheduleAutomationEvent(b.offset, p.IndexOf(b.parameter), b.value);
      curves[static_cast<size_t>(b.parameter)].push_back({b.offset, b.value});
    }
    ASSERT_EQ(p.GetPendingAutomationCount(), kCount) << "every change waits for its offset";
    p.m_Starts.clear();
    p.m_Seen.clear();
    p.m_Position = 0;
    road.Run(1024);
    EXPECT_EQ(p.GetPendingAutomationCount(), 0);
    int collapsed = 0, dense = 0;
    for (int i = 0; i < kCount; ++i) {
      const auto& full = curves[static_cast<size_t>(i)];
      const bool isDense = full.size() > 4;
      dense += isDense;
      auto shortened = full;
      if (isDense) shortened = {full[0], full[1], full[2], full.back()};
      bool followsFull = true, followsShortened = true;
      // A sub-block runs with the value its end has.
      for (size_t b = 0; b < p.m_Starts.size(); ++b) {
        const double seen = p.m_Seen[b * kCount + static_cast<size_t>(i)];
        const int64_t end = b + 1 < p.m_Starts.size() ? p.m_Starts[b + 1] : 1024;
        followsFull = followsFull && std::fabs(seen - Along(full, end)) < 1e-9;
        followsShortened = followsShortened && std::fabs(seen - Along(shortened, end)) < 1e-9;
      }
      EXPECT_TRUE(followsFull || followsShortened) << "parameter " << i;
      // A change that kept every point is cut at each of them, so the shortened curve
      // does not fit it.
      for (const auto& [offset, value] : followsShortened ? shortened : full)
        EXPECT_NE(std::find(p.m_Starts.begin(), p.m_Starts.end(), offset), p.m_Starts.end())
            << "parameter " << i << ": the block is cut at " << offset;
      EXPECT_DOUBLE_EQ(p.m_Further[i].m_Processing, full.back().second) << "parameter " << i;
      collapsed += isDense && followsShortened;
    }
    std::printf("busy block %d: %d of %d dense changes kept their first two points and their last only\n", round,
                collapsed, dense);
    EXPECT_LT(collapsed, dense) << "long point blocks were lent";
    if (round == 1) {
      EXPECT_EQ(collapsed, collapsedBefore) << "the long point blocks came back";
    }
    collapsedBefore = collapsed;
  }
}

// Entries of another plug-in's parameters get their host automation scheduled by that
// plug-in, so here they share a few states: a block in which all of them change (as the
// controllers of a product drive its modules' parameters) ramps as many as those states hold
// and sets the rest at the block start, and every entry of the plug-in's own still changes at
// its offset after them.
TEST(RoadAutomation, OtherPluginsEntriesShareAFewStatesAndLeaveTheOwnOnesTheirs) {
  ManyRoadT<ForwardingParameters> road;
  ForwardingParameters& p = *road.plugin;
  constexpr int kForwarded = ForwardingParameters::kForwarded;
  constexpr int kOwn = ManyParameters::kCount;
  auto theirValue = [](int i) { return 0.5 + 0.001 * i; };
  int atStart = 0;
  for (int i = 0; i < kForwarded; ++i) {
    ASSERT_GE(p.IndexOfTheirs(i), 0);
    p.ScheduleAutomationEvent(3 + 7 * i, p.IndexOfTheirs(i), theirValue(i));
    atStart += p.m_Theirs[i].m_Processing == theirValue(i);
  }
  const int ramped = p.GetPendingAutomationCount();
  EXPECT_EQ(ramped + atStart, kForwarded) << "a change either waits for its offset or is set now";
  EXPECT_GT(ramped, 0);
  EXPECT_GT(atStart, 0) << "the shared states ran out";
  for (int i = 0; i < kOwn; ++i) p.ScheduleAutomationEvent(3 + 7 * i, p.IndexOf(i), 0.2 + 0.001 * i);
  ASSERT_EQ(p.GetPendingAutomationCount(), ramped + kOwn) << "every own change waits for its offset";
  p.m_Starts.clear();
  p.m_Seen.clear();
  p.m_Position = 0;
  road.Run(1024);
  EXPECT_EQ(p.GetPendingAutomationCount(), 0);
  for (int i = 0; i < kOwn; ++i) {
    EXPECT_NE(std::find(p.m_Starts.begin(), p.m_Starts.end(), 3 + 7 * i), p.m_Starts.end()) << "parameter " << i;
    EXPECT_DOUBLE_EQ(p.m_Further[i].m_Processing, 0.2 + 0.001 * i) << "parameter " << i;
  }
  for (int i = 0; i < kForwarded; ++i) EXPECT_DOUBLE_EQ(p.m_Theirs[i].m_Processing, theirValue(i)) << "entry " << i;
  std::printf("%d of %d changes of another plug-in's entries ramped, %d set at the block start\n", ramped, kForwarded,
              atStart);
}

TEST(RoadChannelModes, PassThroughModule) {
  struct Case {
    int mode;
    float left, right;
  };
  for (const Case& c : {Case{MChannelMode::kLeftRight, 0.25f, -0.5f}, Case{MChannelMode::kRight, 0.25f, -0.5f},
                        Case{MChannelMode::kMonoStereo, 0.25f, -0.5f}, Case{MChannelMode::kLeftRightNeg, 0.25f, 0.5f}}) {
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
    EXPECT_TRUE(road.arraysKept) << "nor its pointer arrays, which the encoding swaps in its own";
  }
}

// In place too, all channels or the first alone: the fade's dry side is the input as the
// host gave it, not the module's output written over it.
TEST(RoadBypass, SmartBypassFadesOver50Milliseconds) {
  for (int shared : {0, 1, 2}) {
    SCOPED_TRACE(shared == 0 ? "separate buffers" : (shared == 1 ? "the first channel in place" : "in place"));
    Road road;
    road.plugin->m_Gain = 0.0f;  // wet is silence, dry is 1
    auto run = [&] {
      road.in0.assign(1200, 1.0f);
      road.in1.assign(1200, 1.0f);
      road.Run(1200, shared > 0, shared == 1);
    };
    run();
    EXPECT_EQ(road.out0[100], 0.0f);
    road.plugin->SetBypass(1);
    ASSERT_TRUE(road.plugin->IsBypassed());
    run();
    EXPECT_NEAR(road.out0[0], 0.0f, 1e-6);
    EXPECT_NEAR(road.out0[600], 0.25f, 1e-4);
    EXPECT_NEAR(road.out1[1199], 1199.0f / 2400, 1e-4);
    run();
    EXPECT_NEAR(road.out0[600], 0.75f, 1e-4);
    run();
    EXPECT_EQ(road.out0[0], 1.0f) << "fully bypassed after 2400 samples";
    road.plugin->m_Switches.m_SmartBypass = 0;
    road.plugin->SetBypass(0);
    run();
    EXPECT_EQ(road.out0[0], 0.0f) << "without smart bypass the switch is immediate";
  }
}

// A set-up or a reset ends a bypass fade where it was going: the module's state starts
// afresh, so the next block fading out of it would be heard as a burst of that fresh state
// (a switch a macro control drove on its way when the restart came). A switch after that
// block fades again.
TEST(RoadBypass, ARestartEndsTheFadeAtTheSwitchsState) {
  for (bool reset : {false, true}) {
    for (int to : {1, 0}) {
      SCOPED_TRACE(std::string(reset ? "reset" : "set-up") + (to ? ", bypassed" : ", switched on"));
      Road road;
      road.plugin->m_Gain = 0.0f;  // wet is silence, dry is 1
      auto run = [&](int n) {
        road.in0.assign(static_cast<size_t>(n), 1.0f);
        road.in1.assign(static_cast<size_t>(n), 1.0f);
        road.Run(n);
      };
      road.plugin->SetBypass(to ? 0 : 1);
      run(1200);
      run(2400);
      road.plugin->SetBypass(to);
      run(600);
      ASSERT_GT(road.out0[599], 0.1f) << "the fade is on its way";
      ASSERT_LT(road.out0[599], 0.9f);
      if (reset) ASSERT_TRUE(road.plugin->ResetProcessingTree());
      else road.host.Setup(false);
      run(1200);
      const float settled = to ? 1.0f : 0.0f;
      EXPECT_EQ(road.out0[0], settled) << "the first block after the restart";
      EXPECT_EQ(road.out1[1199], settled);
      road.plugin->SetBypass(to ? 0 : 1);
      run(1200);
      EXPECT_NEAR(road.out0[600], to ? 0.75f : 0.25f, 1e-4) << "a later switch fades";
    }
  }
}

// With no other macro control stepping, one in Meter mode still follows its target through
// the road, block by block: the plan's meter flag alone runs the read-back.
TEST(RoadModulation, AMeterAloneFollowsItsTargetBlockByBlock) {
  struct Module : MAudioPlugin {
    Module()
        : MAudioPlugin(MPluginCreateParams{nullptr, "Module", ""}), m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
      m_Mix.SetD(this, "Mix", "", "");
      m_Features.m_MultiParameterCount = 2;
      m_Switches.m_SleepOnSilence = 0;
      InitializePlugin();
      m_HostSampleRate = 48000;
      m_FullChannels = 2;
      Setup();
    }
    ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
    MParameterDoubleT<MValuePercents, double> m_Mix;
  } module;
  MAudioPlugin::MMultiParameter& meter = *module.m_MultiParameters[0];
  meter.m_Mode = MMultiParameterMode::Meter;
  auto* item = new MAudioPlugin::MMultiParameterItem(&module);
  item->m_ParameterName = MStringT<60>("Mix");
  item->UpdateParameterAssociation();
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kValuePart, 0.0);
  item->SetRangeQuietly(MAudioPlugin::MParameterAccess::kMaxValuePart, 0.5);
  meter.AddItem(item);
  module.Setup();
  ASSERT_TRUE(module.m_AnyMultiParameterProcessing);
  std::vector<float> a(64), b(64), c(64), d(64);
  float* in[] = {a.data(), b.data()};
  float* out[] = {c.data(), d.data()};
  for (double mix : {0.1, 0.4, 0.25}) {
    module.m_Mix.m_Value.m_Storage.SetQuietly(mix);
    module.Full_Process(in, out, 64, MMIDIState());
    EXPECT_EQ(module.m_MultiParameterPreProcessing, 0) << "no control steps";
    EXPECT_NEAR(meter.m_Parameter.GetProcessing(), mix / 0.5, 1e-12) << mix;
  }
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

TEST(RoadSleep, TheProcessWideSwitchOffKeepsEveryBlockRunning) {
  struct SwitchOff {
    SwitchOff() { MWindows::PluginSleepOnSilence = 0; }
    ~SwitchOff() { MWindows::PluginSleepOnSilence = 1; }
  } off;
  Road road;
  PassThrough& p = *road.plugin;
  road.in0.assign(1024, 0.0f);
  // 3 s of silence at 48 kHz, well past the 2 s countdown.
  for (int block = 0; block < 141; ++block) {
    road.Run(1024);
    ASSERT_EQ(p.m_Log, (std::vector<std::string>{"audio 1024"})) << block;
    ASSERT_EQ(p.m_Asleep, 0) << block;
  }
}

TEST(RoadPieces, LongHostBlocksRunInPiecesOfTheMaximumBlock) {
  Road road;
  PassThrough& p = *road.plugin;
  ASSERT_EQ(p.m_MaxBlockSize, 1024);
  const size_t scratch = p.m_RoadScratch.size();
  const float* scratchData = p.m_RoadScratch.data();
  road.host.m_Transport.m_Tempo = 120;
  road.host.m_Transport.m_PositionInBeats = 10.0;
  road.host.m_Transport.m_SamplePosition = 48000;
  road.host.m_Transport.m_Flags = MMIDIState::kPlaying | MMIDIState::kPositionJump;
  p.m_Echo = true;
  char on[4] = {char(0x90), 60, 127, 0};
  p.ScheduleMIDIEvent(1500, on);
  road.in0.resize(2600);
  road.in1.resize(2600);
  for (int i = 0; i < 2600; ++i) road.in0[i] = road.in1[i] = 0.001f * float(i % 500);
  road.Run(2600);
  EXPECT_EQ(p.m_Log, (std::vector<std::string>{"audio 1024", "audio 476", "midi 60", "audio 548", "audio 552"}));
  EXPECT_EQ(road.out0, road.in0) << "the pieces join without a seam";
  EXPECT_EQ(road.out1, road.in1);
  const double beat = 120.0 / (60.0 * 48000);
  ASSERT_EQ(p.m_Positions.size(), 4u);
  EXPECT_DOUBLE_EQ(p.m_Positions[0], 10.0);
  EXPECT_NEAR(p.m_Positions[1], 10.0 + 1024 * beat, 1e-12);
  EXPECT_NEAR(p.m_Positions[2], 10.0 + 1500 * beat, 1e-12);
  EXPECT_NEAR(p.m_Positions[3], 10.0 + 2048 * beat, 1e-12);
  EXPECT_DOUBLE_EQ(p.m_MIDIState.m_SamplePosition, 48000 + 2048);
  EXPECT_FALSE(p.m_MIDIState.m_Flags & MMIDIState::kPositionJump) << "a jump belongs to the first piece only";
  ASSERT_EQ(road.host.m_Sent.size(), 1u);
  EXPECT_EQ(road.host.m_Sent[0], (std::array<int, 5>{1500, 0x90, 60, 127, 1})) << "offset within the host block";
  EXPECT_EQ(p.m_RoadScratch.size(), scratch);
  EXPECT_EQ(p.m_RoadScratch.data(), scratchData) << "nothing grew on the audio thread";
}

// The host's plug-in object may be handed its blocks in place: its input copies are sized
// and backed with memory by the switch-on (no first write of a copy waits for the system on
// the audio thread), and a block in place reads back exactly what it copied.
TEST(RoadPieces, InputCopiesAreBackedBySwitchOnAndReadBackWhatTheyCopied) {
  constexpr int kFrames = 16384;
  Road road;
  PassThrough& p = *road.plugin;
  p.m_PreferredMaxBlockSize = kFrames;
  road.host.Setup(false);
  ASSERT_EQ(p.m_RoadFrames, kFrames);
  ASSERT_GE(p.m_RoadScratch.size(), 2u * kFrames);
  const size_t pages = p.m_RoadScratch.size() * sizeof(float) / static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(ResidentPages(p.m_RoadScratch.data(), p.m_RoadScratch.data() + p.m_RoadScratch.size()),
            static_cast<int>(pages));
  road.in0.resize(kFrames);
  road.in1.resize(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    road.in0[i] = 0.001f * float(i % 400);
    road.in1[i] = -0.002f * float(i % 300);
  }
  const std::vector<float> left = road.in0, right = road.in1;
  road.Run(kFrames, true);
  EXPECT_EQ(road.out0, left);
  EXPECT_EQ(road.out1, right);
}

// The clamp holds every block within +-100000; its peaks are measured only for a host that
// wants them (a slot meter), and then are those of the clamped block.
TEST(RoadPieces, TheClampMeasuresPeaksOnlyForAHostThatWantsThem) {
  for (bool wanted : {false, true}) {
    SCOPED_TRACE(wanted ? "wanted" : "not wanted");
    Road road;
    road.plugin->m_Gain = 1e7f;
    MAudioPlugin::MProcessing& proc = *road.plugin->m_Processing;
    proc.m_OutputPeaksWanted = wanted;
    road.in0.assign(64, 0.25f);
    road.in1.assign(64, 0.0001220703125f);  // 2^-13: 1220.703125 after the gain
    road.Run(64);
    EXPECT_EQ(road.out0[7], 100000.0f);
    EXPECT_EQ(road.out1[7], 1220.703125f);
    EXPECT_EQ(proc.m_OutputPeakSamples, 64);
    ASSERT_EQ(proc.m_OutputPeakChannels, wanted ? 2 : 0);
    if (wanted) {
      EXPECT_EQ(proc.m_OutputPeaks[0], 100000.0f);
      EXPECT_EQ(proc.m_OutputPeaks[1], 1220.703125f);
    }
  }
}

// The stereo scratch is made only for the modes that encode the first bus in place (a
// set-up into another mode gives it back), sized without being written; a block in such a
// mode encodes the scratch's copy and leaves the host's input as it was.
TEST(RoadPieces, TheStereoScratchIsMadeOnlyForTheModesThatEncodeInPlace) {
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  malloc_trim(0);
  constexpr int kFrames = 16384;
  struct Case {
    int mode;
    bool made;
  };
  Road road;
  PassThrough& p = *road.plugin;
  p.m_PreferredMaxBlockSize = kFrames;
  for (const Case& c : {Case{MChannelMode::kLeftRight, false}, Case{MChannelMode::kMono, true},
                        Case{MChannelMode::kRight, false}, Case{MChannelMode::kStereoZeroMono, true},
                        Case{MChannelMode::kLeftRightNeg, true}, Case{MChannelMode::kLeft, false}}) {
    SCOPED_TRACE(c.mode);
    p.m_ChannelMode = c.mode;
    road.host.Setup(false);
    ASSERT_EQ(p.m_EffectiveChannelMode, c.mode);
    if (!c.made) {
      EXPECT_TRUE(p.m_StereoScratch.empty());
      continue;
    }
    ASSERT_GE(p.m_StereoScratch.size(), 2u * kFrames);
    if (kHeapPagesCountable) {
      EXPECT_EQ(ResidentPages(p.m_StereoScratch.data(), p.m_StereoScratch.data() + p.m_StereoScratch.size()), 0);
    }
  }
  p.m_ChannelMode = MChannelMode::kMonoStereo;
  road.host.Setup(false);
  road.in0.assign(kFrames, 0.25f);
  road.in1.assign(kFrames, -0.5f);
  road.Run(kFrames);
  EXPECT_NEAR(road.out0[kFrames - 1], 0.25f, 1e-7);
  EXPECT_NEAR(road.out1[kFrames - 1], -0.5f, 1e-7);
  EXPECT_EQ(road.in1[kFrames - 1], -0.5f) << "the host's input is never written";
  if (kHeapPagesCountable) {
    EXPECT_GT(ResidentPages(p.m_StereoScratch.data(), p.m_StereoScratch.data() + p.m_StereoScratch.size()), 0)
        << "the encoding wrote the copy";
  }
}

TEST(RoadMIDIOut, OffsetsCountInTheHostsBlock) {
  for (int factor : {1, 2}) {
    Road road;
    PassThrough& p = *road.plugin;
    p.SetOversamplingFactor(factor);
    road.host.Setup(false);
    p.m_Echo = true;
    char on[4] = {char(0x91), 64, 127, 0};
    // Queued at the internal rate, shifted by half the oversampler's latency; sent back at
    // the host's rate.
    p.ScheduleMIDIEvent(300, on);
    const int expected = (300 * factor + p.m_OversamplingHalfLatency) / factor;
    ASSERT_LT(expected, 1024);
    road.Run(1024);
    ASSERT_EQ(road.host.m_Sent.size(), 1u);
    EXPECT_EQ(road.host.m_Sent[0][0], expected) << factor;
    // MIDI thru between blocks: the host's offset as it came.
    p.m_MIDIOption = true;
    p.ScheduleMIDIEvent(5, on);
    ASSERT_EQ(road.host.m_Sent.size(), 2u);
    EXPECT_EQ(road.host.m_Sent[1][0], 5);
  }
}

TEST(RoadPieces, AModuleFedLongerBlocksSplitsThemItself) {
  // As a composite host calls its modules: Full_Process directly, longer than prepared.
  Road road;
  PassThrough& p = *road.plugin;
  std::vector<float> in0(2500), in1(2500, 0.25f), out0(2500), out1(2500);
  for (int i = 0; i < 2500; ++i) in0[i] = 0.001f * float(i % 700);
  float* ins[] = {in0.data(), in1.data()};
  float* outs[] = {out0.data(), out1.data()};
  MMIDIState transport;
  transport.m_Tempo = 60;
  transport.m_PositionInBeats = 2;
  p.Full_Process(ins, outs, 2500, transport);
  EXPECT_EQ(p.m_Log, (std::vector<std::string>{"audio 1024", "audio 1024", "audio 452"}));
  EXPECT_EQ(out0, in0);
  EXPECT_EQ(out1, in1);
  ASSERT_EQ(p.m_Positions.size(), 3u);
  EXPECT_NEAR(p.m_Positions[2], 2 + 2048 / 48000.0, 1e-12);
  // Never set up: nothing to hold the input copies, so the outputs are only cleared.
  PassThrough fresh;
  out0.assign(64, 9.0f);
  fresh.Full_Process(ins, outs, 64, transport);
  EXPECT_TRUE(fresh.m_Log.empty());
  EXPECT_EQ(out0[63], 0.0f);
}

TEST(RoadPieces, AnEndOfBlockPointRampsOverTheWholeHostBlock) {
  Road road;
  PassThrough& p = *road.plugin;
  road.in0.assign(64, 0.5f);
  road.Run(64);
  p.m_Ratio.m_Processing = 0.2;
  p.ScheduleAutomationEvent(2147483647, 0, 0.5);
  road.in0.assign(3000, 0.5f);
  road.Run(3000);
  // Pieces of 1024, 1024 and 952: before each the value the ramp has at the piece's end.
  ASSERT_EQ(p.m_Values.size(), 3u);
  EXPECT_NEAR(p.m_Values[0], 0.2 + 0.3 * 1024 / 3000, 1e-12);
  EXPECT_NEAR(p.m_Values[1], 0.2 + 0.3 * 2048 / 3000, 1e-12);
  EXPECT_DOUBLE_EQ(p.m_Values[2], 0.5);
  EXPECT_EQ(p.GetPendingAutomationCount(), 0);
}

TEST(RoadTransport, TheHostRecordIsNeverShifted) {
  struct Case {
    double position, seen;
  };
  // 512 samples at 120 BPM and 48 kHz are 0.021333 beats; a position shifted below 0 reads
  // as "not given" down the road, which extrapolates from its own copy (0 on the first block).
  for (const Case& c : {Case{10.0, 10.0 - 512.0 * 120 / (60.0 * 48000)}, Case{0.01, 0.0}}) {
    Road road;
    road.host.m_ReportedLatency = 512;
    road.host.m_Transport.m_Tempo = 120;
    road.host.m_Transport.m_PositionInBeats = c.position;
    road.host.m_Transport.m_BarStartInBeats = -1;
    road.host.m_Transport.m_Numerator = 0;
    road.Run(64);
    road.Run(64);
    EXPECT_EQ(road.host.m_Transport.m_PositionInBeats, c.position) << "the adapter's record stays as given";
    EXPECT_EQ(road.host.m_Transport.m_BarStartInBeats, -1);
    EXPECT_EQ(road.host.m_Transport.m_Numerator, 0);
    EXPECT_NEAR(road.plugin->m_FirstPosition, c.seen, 1e-12) << c.position;
    EXPECT_DOUBLE_EQ(road.plugin->m_MIDIState.m_BarStartInBeats, c.position > 1 ? 8.0 : 0.0);
  }
}

// A bar starts at the whole beat less its remainder by the beats of a bar, to the bit,
// from the first beats up to where doubles stop holding every whole number.
TEST(RoadTransport, BarStartIsTheWholeBeatLessItsRemainder) {
  struct Case {
    double position;
    int numerator;
  } cases[] = {{0.0, 4},       {-0.0, 4},       {0.5, 4},        {3.999, 4},           {4.0, 4},          {11.75, 3},
               {12.0, 3},      {13.0, 7},       {1e6 + 0.25, 5},      {1e15 + 3.0, 7},   {4503599627370495.0, 6},
               {4503599627370497.0, 6}, {9.5e15, 4}, {1234567.0, 1}, {77.0, 13}};
  for (const Case& c : cases) {
    Road road;
    road.host.m_Transport.m_Tempo = 120;
    road.host.m_Transport.m_PositionInBeats = c.position;
    road.host.m_Transport.m_BarStartInBeats = -1;
    road.host.m_Transport.m_Numerator = c.numerator;
    road.Run(64);
    const double t = std::trunc(c.position);
    const double expected = t - std::fmod(t, double(c.numerator));
    EXPECT_EQ(road.plugin->m_MIDIState.m_BarStartInBeats, expected) << c.position;
    EXPECT_EQ(std::signbit(road.plugin->m_MIDIState.m_BarStartInBeats), std::signbit(expected)) << c.position;
  }
}

// Another thread holds a lock of the plug-in for as long as this lives.
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(MLock& lock)
      : m_Thread([this, &lock] {
          lock.Enter(true, 1, false);
          m_Held.store(true);
          while (!m_Release.load()) std::this_thread::yield();
          lock.Exit(1);
        }) {
    while (!m_Held.load()) std::this_thread::yield();
  }
  ~LockHeldElsewhere() {
    m_Release.store(true);
    m_Thread.join();
  }

 private:
  std::atomic<bool> m_Held{false}, m_Release{false};
  std::thread m_Thread;
};

// One road through blocks where each of the transport's inputs moves in turn: every block's
// position and bar start are what the step's own arithmetic gives from that block's inputs,
// never a result kept from the block before. The same holds for a plug-in asleep on silence,
// whose blocks step the transport without running the module: the next block's advance is
// the length of the block just slept through. A block that finds the busy lock held passes
// through without stepping it; the next block that runs advances by its length too.
TEST(RoadTransport, EachBlockFollowsTheInputsThatMoved) {
  struct Step {
    double tempo, position;  // position -1: not given, extrapolated
    int numerator, samples;
    bool lockedOut;  // in the runs with lockouts
  } steps[] = {{120, 5.5, 4, 64, false}, {120, 5.5, 3, 64, false}, {120, 7.25, 3, 64, false}, {120, -1, 3, 64, false},
               {60, -1, 3, 64, true},    {60, -1, 3, 32, false},   {60, -1, 3, 32, true},    {60, -1, 5, 32, true},
               {90, -1, 5, 17, false},   {90, 10.5, 5, 17, true},  {90, -1, 5, 17, false},   {90, -1, 5, 40, false}};
  for (const bool asleep : {false, true})
    for (const bool lockouts : {false, true}) {
      Road road;
      double position = 0, samplePosition = 0;
      int previous = 0;
      for (const Step& s : steps) {
        road.host.m_Transport.m_Tempo = s.tempo;
        road.host.m_Transport.m_PositionInBeats = s.position;
        road.host.m_Transport.m_BarStartInBeats = -1;
        road.host.m_Transport.m_SamplePosition = -1;
        road.host.m_Transport.m_Numerator = s.numerator;
        road.plugin->m_Asleep = asleep ? 1 : 0;
        road.plugin->m_Log.clear();
        road.in0.assign(static_cast<size_t>(s.samples), asleep ? 0.0f : 0.5f);
        const MMIDIState before = road.plugin->m_MIDIState;
        if (lockouts && s.lockedOut) {
          LockHeldElsewhere held(road.plugin->GetBusyLock());
          road.Run(s.samples);
          EXPECT_TRUE(road.plugin->m_Log.empty());
          EXPECT_EQ(road.plugin->m_MIDIState.m_PositionInBeats, before.m_PositionInBeats);
          EXPECT_EQ(road.plugin->m_MIDIState.m_SamplePosition, before.m_SamplePosition);
          // The host gave no sample position: the next block that runs moves on by this one.
          previous += s.samples;
          continue;
        }
        road.Run(s.samples);
        EXPECT_EQ(road.plugin->m_Log.empty(), asleep) << "asleep, the module is skipped";
        position = s.position >= 0 ? s.position : std::max(position, 0.0) + s.tempo * previous / (60.0 * 48000);
        samplePosition += previous;
        previous = s.samples;
        const double t = std::trunc(position);
        const MMIDIState& seen = road.plugin->m_MIDIState;
        EXPECT_EQ(seen.m_PositionInBeats, position) << asleep << lockouts << " " << s.tempo << " " << s.samples;
        EXPECT_EQ(seen.m_SamplePosition, samplePosition) << asleep << lockouts << " " << s.samples;
        EXPECT_EQ(seen.m_BarStartInBeats, t - std::fmod(t, double(s.numerator))) << position << " " << s.numerator;
      }
    }
}

TEST(RoadReports, GainReportsClimbTheParentChain) {
  PassThrough root, sub;
  sub.m_Parent = &root;
  for (PassThrough* p : {&root, &sub}) {
    p->m_Features.m_GainReport1 = true;
    p->m_MainChannels = 2;
    p->ReserveGainReportBuffers(256);
  }
  root.PrepareGainReportBuffers(64);
  sub.PrepareGainReportBuffers(64);
  ASSERT_EQ(root.m_GainReportBuffers.GetCount(), 2);
  std::vector<float> curve(64, 0.5f);
  float* gains[] = {curve.data(), nullptr};
  sub.ProcessGainReport(sub, gains, 64, 2);
  for (PassThrough* p : {&root, &sub}) {
    EXPECT_EQ(p->m_GainReportBuffers[0][63], 0.5f);
    EXPECT_EQ(p->m_GainReportBuffers[1][0], 1.0f) << "a null channel reports no change";
  }
  sub.ProcessGainReport(sub, nullptr, 64, 2);
  EXPECT_EQ(root.m_GainReportBuffers[0][10], 1.0f);
  // Longer than what the sub-block prepared: ignored entirely, not passed on either.
  std::vector<float> longer(128, 0.25f);
  float* longGains[] = {longer.data(), longer.data()};
  sub.ProcessGainReport(sub, longGains, 128, 2);
  EXPECT_EQ(sub.m_GainReportBuffers[0][0], 1.0f);
  EXPECT_EQ(root.m_GainReportBuffers[0][0], 1.0f);
  // A longer sub-block zeroes only what it adds; the old samples stay until overwritten.
  const float* before = root.m_GainReportBuffers[0];
  root.PrepareGainReportBuffers(200);
  EXPECT_EQ(root.m_GainReportBuffers[0], before) << "within the reserved room nothing moves";
  EXPECT_EQ(root.m_GainReportBuffers[0][63], 1.0f);
  EXPECT_EQ(root.m_GainReportBuffers[0][64], 0.0f);
  // The meter limit caps the metered channels.
  root.m_MeterChannelLimit = 1;
  root.PrepareGainReportBuffers(64);
  EXPECT_EQ(root.m_GainReportBuffers.GetCount(), 1);
}

TEST(RoadReports, LevelReportsSkipABusyEditor) {
  struct Parent : PassThrough {
    void ProcessLevelDetectorReport(MAudioPlugin&, float**, int, int) override { ++m_Reports; }
    int m_Reports = 0;
  } root;
  PassThrough sub;
  sub.m_Parent = &root;
  sub.ProcessLevelDetectorReport(sub, nullptr, 64, 2);
  EXPECT_EQ(root.m_Reports, 1);
  std::thread editor([&] {
    sub.GetEditorLock().Enter(true, 1, false);
    sub.ProcessLevelDetectorReport(sub, nullptr, 64, 2);  // the holder itself re-enters
    EXPECT_EQ(root.m_Reports, 2);
    std::thread audio([&] { sub.ProcessLevelDetectorReport(sub, nullptr, 64, 2); });
    audio.join();
    sub.GetEditorLock().Exit(1);
  });
  editor.join();
  EXPECT_EQ(root.m_Reports, 2) << "another thread's report is dropped while the editor holds the lock";
}

TEST(RoadReports, AnalysersTakeWhatTheFeedbackBusesCaptured) {
  struct Blocks : MSpectralAnalyzer::Listener {
    void BlockProcessed(MSpectralAnalyzer::State&) override { ++m_Blocks; }
    int m_Blocks = 0;
  } blocks;
  Road road;
  PassThrough& p = *road.plugin;
  p.InitFeedback();
  MPluginFeedbackState& feedback = *p.m_SharedProcessing->m_Feedback;
  std::vector<float> left(16384), right(16384);
  for (int i = 0; i < 16384; ++i) left[i] = right[i] = 0.5f * std::sin(0.1f * float(i));
  for (int bus : {0, 1, 2}) {
    feedback.m_Buses[bus].m_Channels.Add({left.data(), 0});
    feedback.m_Buses[bus].m_Channels.Add({right.data(), 0});
    feedback.m_Buses[bus].m_Second = 3;
  }
  feedback.m_Buses[0].m_Pending = 16384;
  feedback.m_Buses[2].m_Pending = 100;
  MAudioPlugin::MCustomPluginData& data = p.GetOrCreateCustomData();
  for (int slot : {0, 1}) {
    data.m_Analyzers[slot] = std::make_unique<MSpectralAnalyzerAdvanced>();
    data.m_Analyzers[slot]->m_EnableWhenHidden = 1;  // no editor view in a test
    data.m_Analyzers[slot]->Initialize(48000, 1);
  }
  data.m_Analyzers[0]->GetState(0).RegisterListener(blocks);
  road.in0.assign(64, 0.5f);
  road.Run(64);
  EXPECT_EQ(feedback.m_Buses[0].m_Pending, 16384) << "analysers not requested: nothing taken";
  data.m_AnalyzersRequested = true;
  road.Run(64);
  EXPECT_GT(blocks.m_Blocks, 0) << "the captured stretch was analysed";
  EXPECT_EQ(feedback.m_Buses[0].m_Pending, 0);
  EXPECT_EQ(feedback.m_Buses[1].m_Second, 0) << "an empty bus is reset too";
  EXPECT_EQ(feedback.m_Buses[2].m_Pending, 100) << "a slot without an analyser keeps its bus";
  const int seen = blocks.m_Blocks;
  road.Run(64);
  EXPECT_EQ(blocks.m_Blocks, seen) << "each stretch once";
  data.m_Analyzers[0]->GetState(0).UnregisterListener(blocks);
}

TEST(RoadReports, EditorRequests) {
  struct Editor : PassThrough {
    void InitializeEditor() override { m_Calls.push_back("init"); }
    void InvalidateEditor() override { m_Calls.push_back("invalidate"); }
    std::vector<std::string> m_Calls;
  } p;
  p.m_EditorRequests = MAudioPlugin::kEditorInvalidate | MAudioPlugin::kEditorReinitialise;
  p.ProcessUpdate();
  p.ProcessUpdate();
  EXPECT_EQ(p.m_Calls, (std::vector<std::string>{"init"}));
  p.m_EditorRequests = MAudioPlugin::kEditorInvalidate;
  p.ProcessUpdate();
  EXPECT_EQ(p.m_Calls.back(), "invalidate");
  EXPECT_EQ(p.m_EditorRequests.load(), 0);
}

TEST(RoadAutomation, HostPointsAndInternalEdits) {
  Road road;
  PassThrough& p = *road.plugin;
  p.m_Asleep = 0;
  ASSERT_EQ(p.GetParameterCount(), 1);
  // Before the first block after a set-up a point applies at once.
  p.ProcessHostAutomationRequest(100, 0, 0.3);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.3);
  EXPECT_EQ(p.GetPendingAutomationCount(), 0);
  road.in0.assign(64, 0.5f);
  road.Run(64);
  p.ProcessHostAutomationRequest(100, 0, 0.7);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Edited, 0.7);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.3) << "ramped by the next block";
  EXPECT_EQ(p.GetPendingAutomationCount(), 1);
  p.ProcessHostAutomationRequest(100, 1, 0.9);  // beyond the published parameters
  p.ProcessHostAutomationRequest(100, -1, 0.9);
  EXPECT_EQ(p.GetPendingAutomationCount(), 1);
  road.Run(128);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.7);
  // A point while another thread holds the parameter lock waits for the next block.
  bool kept = false;
  std::thread holder([&] {
    p.m_ParameterLock.Enter(true, 1, false);
    std::thread host([&] { kept = p.ProcessHostAutomationRequest(10, 0, 0.1); });
    host.join();
    p.m_ParameterLock.Exit(1);
  });
  holder.join();
  EXPECT_TRUE(kept);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Edited, 0.7);
  EXPECT_EQ(p.GetKeptAutomationPointCount(), 1);
  road.Run(64);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Edited, 0.1);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.1);
  EXPECT_EQ(p.GetKeptAutomationPointCount(), 0);
  // Stepped parameters and sample-accurate events off apply at once.
  p.m_Ratio.SetFlag(MParameter::kDiscrete, true);
  p.ProcessHostAutomationRequest(100, 0, 0.2);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.2);
  p.m_Ratio.SetFlag(MParameter::kDiscrete, false);
  p.m_SampleAccurateEvents = false;
  p.ProcessHostAutomationRequest(100, 0, 0.4);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.4);
  EXPECT_EQ(p.GetPendingAutomationCount(), 0);
  p.m_SampleAccurateEvents = true;
  // Internal edits: ramped over 20 ms while blocks run, at once when none ran for a second.
  p.ScheduleAutomationEventEdited(0, 0.8);
  EXPECT_EQ(p.GetPendingAutomationCount(), 1);
  road.Run(960);
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.8) << "20 ms at 48 kHz";
  p.ScheduleAutomationEventEdited(0, 0.1);
  p.SetLastBlockTime(MAudioPluginBase::GetCurrentTimeMilliseconds() - 1025);
  p.ScheduleAutomationEventEdited(0, 0.6);
  EXPECT_EQ(p.GetPendingAutomationCount(), 0) << "the pending ramp is dropped";
  EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.6);
}

// The pass-through awake, after its first block.
void RunFirstBlock(Road& road) {
  road.plugin->m_Asleep = 0;
  road.in0.assign(64, 0.5f);
  road.Run(64);
}

// A point that had to wait for the next block (a block held the processing lock, or a load
// the parameter lock) is older than one that arrives after the lock came free: the later
// point waits behind it, so the entry ends at the later value, not the kept one.
TEST(RoadAutomation, APointKeptForTheNextBlockNeverLandsOverALaterOne) {
  struct Case {
    const char* name;
    bool request;  // the first point is a host request held off by the parameter lock
  };
  for (const Case& c : {Case{"scheduled while a block ran", false}, Case{"host request during a load", true}}) {
    SCOPED_TRACE(c.name);
    Road road;
    PassThrough& p = *road.plugin;
    RunFirstBlock(road);
    std::thread holder([&] {
      MSynchronizer& lock = c.request ? p.m_ParameterLock : p.GetProcessingLock();
      lock.Enter(true, 1, false);
      std::thread host([&] {
        if (c.request) p.ProcessHostAutomationRequest(0, 0, 0.2);
        else p.ScheduleAutomationEvent(0, 0, 0.2);
      });
      host.join();
      lock.Exit(1);
    });
    holder.join();
    ASSERT_EQ(p.GetKeptAutomationPointCount(), 1);
    p.ScheduleAutomationEvent(0, 0, 0.9);  // the lock is free now
    road.Run(64);
    road.Run(64);
    EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.9);
    EXPECT_EQ(p.GetKeptAutomationPointCount(), 0);
  }
}

// A block runs the points kept for it before it tries its locks. A point or host request
// for the same entry that another thread sends while the block runs them is newer than the
// kept one it took out: it waits behind it, so the entry ends at the newer value. So it does
// when a lock held meanwhile makes both wait again: the older goes back in front of it, or
// (a host request) gives way to it.
TEST(RoadAutomation, APointSentWhileTheBlockRunsTheKeptOnesWaitsBehindThem) {
  enum Held { kNone, kParameters, kProcessing };
  struct Case {
    const char* name;
    bool request;
    Held held;  // held by another thread from the newer point on until the block ended
  };
  for (const Case& c : {Case{"scheduled point", false, kNone}, Case{"host request", true, kNone},
                        Case{"scheduled point, both kept again", false, kProcessing},
                        Case{"host request, both kept again", true, kParameters}}) {
    SCOPED_TRACE(c.name);
    Road road;
    PassThrough& p = *road.plugin;
    RunFirstBlock(road);
    // The block runs the bypass switch's update first, then the entry's older point.
    const int kind = c.request ? MAudioPluginBase::kKeptRequest : MAudioPluginBase::kKeptSchedule;
    ASSERT_TRUE(p.KeepAutomationPoint(0, 0, 0.0, MAudioPluginBase::kKeptBypassUpdate));
    ASSERT_TRUE(p.KeepAutomationPoint(0, 0, 0.2, kind));
    std::atomic<bool> holding{false}, release{false};
    std::thread holder;
    p.m_OnBypassUpdate = [&] {
      if (c.held != kNone) {
        holder = std::thread([&] {
          MSynchronizer& lock = c.held == kParameters ? p.m_ParameterLock : p.GetProcessingLock();
          lock.Enter(true, 1, false);
          holding = true;
          while (!release) std::this_thread::yield();
          lock.Exit(1);
        });
        while (!holding) std::this_thread::yield();
      }
      std::thread host([&] {
        if (c.request) p.ProcessHostAutomationRequest(0, 0, 0.9);
        else p.ScheduleAutomationEvent(0, 0, 0.9);
      });
      host.join();
    };
    road.Run(64);
    release = true;
    if (holder.joinable()) holder.join();
    p.m_OnBypassUpdate = nullptr;
    road.Run(64);
    road.Run(64);
    EXPECT_DOUBLE_EQ(p.m_Ratio.m_Processing, 0.9);
    if (c.request) {
      EXPECT_DOUBLE_EQ(p.m_Ratio.m_Edited, 0.9);
    }
    EXPECT_EQ(p.GetKeptAutomationPointCount(), 0);
    EXPECT_EQ(p.GetKeptAutomationPointsDropped(), 0);
  }
}

// Edits ramp only while the block stamp is within a second of the clock: the stamp follows
// the clock within a 32nd of a second of samples, and the first block after a set-up stamps.
double g_RoadClockSeconds = 999.0;
TEST(RoadAutomation, TheBlockStampFollowsTheClock) {
  PlatformSetAbsoluteTimeSource([] { return g_RoadClockSeconds; });
  Road road;
  g_RoadClockSeconds = 1000.0;
  road.plugin->m_Logging = false;
  road.in0.assign(64, 0.25f);  // a sleeping plug-in runs no blocks
  road.Run(64);
  EXPECT_EQ(road.plugin->GetLastBlockTime(), 1000000);
  g_RoadClockSeconds = 1002.0;  // two seconds without a block
  int ran = 0;
  while (road.plugin->GetLastBlockTime() != 1002000 && ran <= 48000) {
    road.Run(64);
    ran += 64;
  }
  EXPECT_LE(ran, 48000 / 32 + 64) << "samples run before the stamp caught up";
  g_RoadClockSeconds = 1010.0;
  road.host.Setup(false);
  road.Run(64);
  EXPECT_EQ(road.plugin->GetLastBlockTime(), 1010000);
  PlatformSetAbsoluteTimeSource(nullptr);
}

TEST(RoadStages, LimiterHoldsTheFirstBusBelowMinus005dB) {
  Road road;
  road.plugin->m_Switches.m_Limiter = 1;
  road.host.Setup(false);
  road.plugin->m_Fixed = 2.0f;
  road.Run(512);
  float peak = 0;
  for (float x : road.out0) peak = std::max(peak, std::fabs(x));
  EXPECT_NEAR(peak, 0.9942600727081299f, 1e-6);
  EXPECT_NEAR(road.out1[511], 0.9942600727081299f, 1e-6);
  road.plugin->m_Fixed = 0.5f;
  road.Run(4800);
  EXPECT_EQ(road.out0[4799], 0.5f) << "released after 10 ms time constants";
}

TEST(RoadStages, OversamplingAndItsCeiling) {
  struct Case {
    int factor;
    bool ceiling;
    float peak;
  };
  for (const Case& c : {Case{2, true, 0.5f}, Case{1, true, 0.9f}, Case{2, false, 0.9f}}) {
    Road road;
    PassThrough& p = *road.plugin;
    p.m_Features.m_Ceiling = c.ceiling;
    p.m_CeilingValue = 0.5;
    p.SetOversamplingFactor(c.factor);
    road.host.Setup(false);
    ASSERT_EQ(p.m_AppliedOversamplingFactor, c.factor);
    float peak = 0;
    for (int block = 0; block < 40; ++block) {
      road.in0.resize(256);
      road.in1.resize(256);
      for (int i = 0; i < 256; ++i) road.in0[i] = road.in1[i] = 0.9f * std::sin(0.05f * float(block * 256 + i));
      road.Run(256);
      if (block == 0) {
        EXPECT_EQ(p.m_Log[0], "audio " + std::to_string(256 * c.factor));
      }
      for (float x : road.out0) peak = std::max(peak, std::fabs(x));
    }
    EXPECT_NEAR(peak, c.peak, 0.02) << c.factor << " " << c.ceiling;
  }
}

// In place too: the dry-path lines take the input as the host gave it.
TEST(RoadBypass, BypassWithLatencyIsTheDelayedInput) {
  for (bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
    Road road;
    PassThrough& p = *road.plugin;
    p.m_Latency = 100;
    road.host.Setup(false);
    p.m_Gain = 0.0f;
    std::vector<float> input(1200);
    for (int i = 0; i < 1200; ++i) input[i] = float(i % 300) / 300.0f;
    p.SetBypass(1);
    for (int block = 0; block < 4; ++block) {
      road.in0 = road.in1 = input;
      road.Run(1200, inPlace);
    }
    EXPECT_FALSE(p.m_Log.empty()) << "the module keeps running";
    // The input repeats every 300 samples: 100 samples earlier is 200 samples later.
    for (int i : {0, 99, 100, 700, 1199}) EXPECT_EQ(road.out0[i], input[(i + 200) % 300]) << i;
  }
}

// A phase-synchronisation slot written during a block is reset by the next block (its
// phase moved on to the next one, rate and counter cleared); blocks with nothing written
// leave the slots as they are.
TEST(RoadModulation, PhaseSlotsWrittenInABlockAreResetByTheNext) {
  Road road;
  road.plugin->m_Switches.m_SleepOnSilence = 0;  // the silent blocks run
  MPluginShared& shared = *road.plugin->m_SharedProcessing;
  MPluginShared::PhaseSyncSlot& slot = shared.m_PhaseSync[1];
  road.Run(64);
  double phase = 0.25, rate = 0.001;
  MAudioPlugin::SynchronizePhase(shared, 1, phase, rate, 64);
  EXPECT_EQ(slot.m_Counter.load(), 1);
  EXPECT_EQ(slot.m_Rate.load(), 0.001);
  for (int block = 0; block < 3; ++block) {
    road.Run(64);
    EXPECT_EQ(slot.m_Counter.load(), 0) << block;
    EXPECT_EQ(slot.m_Rate.load(), 0.0) << block;
    EXPECT_NEAR(slot.m_Phase.load(), 0.25 + 64 * 0.001, 1e-12) << block;
  }
  // Written again after idle blocks: the next block resets it again.
  phase = 0.5;
  MAudioPlugin::SynchronizePhase(shared, 1, phase, rate, 64);
  road.Run(64);
  EXPECT_EQ(slot.m_Counter.load(), 0);
  EXPECT_NEAR(slot.m_Phase.load(), 0.5 + 64 * 0.001, 1e-12);
}

TEST(RoadChannelModes, SurroundSelectionAndVolumes) {
  Host host;
  auto* plugin = new PassThrough();
  host.SetPlugin(*plugin, "VST3");
  host.SetSampleRate(48000);
  host.SetChannels(4, 4);
  plugin->m_ChannelMode = MChannelMode::kSurround;
  ASSERT_GE(plugin->m_Surround.m_ChannelEnabled.GetCount(), 4);
  plugin->m_Surround.m_ChannelEnabled[1] = 0;
  plugin->m_Surround.m_Volume[3] = 0.5;
  host.Setup(false);
  ASSERT_EQ(plugin->m_EffectiveChannelMode, MChannelMode::kSurround);
  ASSERT_EQ(plugin->m_MainChannels, 3);
  plugin->m_Gain = 2.0f;
  std::vector<std::vector<float>> in(4), out(4, std::vector<float>(64));
  float* ins[4];
  float* outs[4];
  for (int c = 0; c < 4; ++c) {
    in[c].assign(64, 0.1f * float(c + 1));
    ins[c] = in[c].data();
    outs[c] = out[c].data();
  }
  host.ProcessAudio(ins, outs, 64);
  for (int c = 0; c < 4; ++c) EXPECT_TRUE(ins[c] == in[c].data() && outs[c] == out[c].data()) << "packed in the road's own arrays";
  EXPECT_FLOAT_EQ(out[0][5], 0.2f);
  EXPECT_FLOAT_EQ(out[1][5], 0.2f) << "left out: passed through";
  EXPECT_FLOAT_EQ(out[2][5], 0.6f) << "the module's second channel";
  EXPECT_FLOAT_EQ(out[3][5], 0.4f) << "the module's third channel at volume 0.5";
}

// The modes that encode nothing into the inputs read a host's separate input buffers where
// they lie, as the plain mode does; the stereo modes and a host processing in place give
// the module copies (the host's input stays as given).
TEST(RoadChannelModes, OnlyEncodingModesAndInPlaceBlocksCopyTheInputs) {
  const struct {
    int mode;
    bool inPlace;
    bool copied;
  } cases[] = {
      {MChannelMode::kLeftRight, false, false}, {MChannelMode::kSurround, false, false},
      {MChannelMode::kAmbisonics, false, false}, {MChannelMode::kSurround, true, true},
      {MChannelMode::kLeftRightNeg, false, true}, {MChannelMode::kLeftZeroRight, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(MChannelMode::Names[c.mode]) + (c.inPlace ? ", in place" : ""));
    Road road(2, 2, c.mode);
    ASSERT_EQ(road.plugin->m_EffectiveChannelMode, c.mode);
    road.in0.assign(64, 0.25f);
    road.in1.assign(64, -0.5f);
    road.Run(64, c.inPlace);
    EXPECT_EQ(road.plugin->m_FirstInput != road.in0.data(), c.copied);
    if (!c.inPlace) {
      EXPECT_EQ(road.in1[0], -0.5f) << "the host's input is never written";
    }
  }
}

TEST(RoadChannelModes, LeftOutChannelFollowsTheLatencyAndAuditionShowsTheDifference) {
  {
    Road road(2, 2, MChannelMode::kLeft);
    road.plugin->m_Latency = 50;
    road.host.Setup(false);
    road.in0.assign(256, 0.0f);
    road.in1.assign(256, 0.0f);
    road.in1[10] = 1.0f;
    road.Run(256);
    EXPECT_EQ(road.out1[10], 0.0f);
    EXPECT_EQ(road.out1[60], 1.0f) << "the right channel waits for the module";
  }
  {
    Road road;
    road.plugin->m_Switches.m_AuditionDifference = 1;
    road.host.Setup(false);
    road.plugin->m_Gain = 0.25f;
    road.in0.assign(128, 0.5f);
    road.in1.assign(128, -1.0f);
    road.Run(128);
    EXPECT_FLOAT_EQ(road.out0[7], -0.375f);
    EXPECT_FLOAT_EQ(road.out1[7], 0.75f);
  }
}

}  // namespace
