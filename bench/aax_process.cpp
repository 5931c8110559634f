// The AAX processing callback's own cost: one instance of the pass-through test module, one
// 64-sample stereo block through MAAXProcessCallback (transport, input table, MIDI nodes,
// the processing road), ns per block, beside the same block straight through the host
// interface's road (the comparator of plugin_road.cpp). The aim: no more than 10 % above it.
// Variants: a plain block, and one with a note in and a note out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "../tests/plugin/RoadFixture.h"
#include "BenchClock.h"
#include "hosts/aax/MAudioPluginAAXAdapter.h"

namespace {
using namespace road_test;

constexpr int kFrames = 64;

// The pass-through module behind the AAX adapter, set up by a stereo host at 48 kHz, with
// a context laid out as the host lays it out.
struct AAXBlock {
  AAXBlock() : in0(kFrames, 0.25f), in1(kFrames, -0.25f), out0(kFrames), out1(kFrames) {
    controller.m_SampleRate = 48000;
    controller.m_Transport.m_Tempo = 120;
    plugin->m_Logging = false;
    plugin->m_Switches.m_SleepOnSilence = 0;
    adapter = new MAudioPluginAAXAdapter(*plugin);
    adapter->Initialize(&controller);
    adapter->ResetFieldData(MAudioPluginAAXAdapter::kPrivateDataField, &self, sizeof self);
    context.m_Inputs = inputs;
    context.m_Outputs = outputs;
    context.m_BufferLength = &length;
    context.m_Adapter = &self;
    context.m_MIDIInput = &midiIn;
    context.m_MIDIOutput = &midiOut;
  }
  ~AAXBlock() { adapter->Release(); }
  void Run() {
    MAAXContext* contexts[] = {&context};
    MAAXProcessCallback(contexts, contexts + 1);
    midiOut.ClearPosted();
  }
  PassThrough* plugin = new PassThrough();  // owned by the adapter
  MAudioPluginAAXAdapter* adapter = nullptr;
  MAudioPluginAAXAdapter* self = nullptr;
  AAX_IController controller;
  AAX_IMIDINode midiIn, midiOut;
  std::vector<float> in0, in1, out0, out1;
  float* inputs[2] = {in0.data(), in1.data()};
  float* outputs[2] = {out0.data(), out1.data()};
  int32_t length = kFrames;
  MAAXContext context{};
};

// The comparator: the same module and block straight into the host interface.
struct RoadBlock {
  RoadBlock() : in0(kFrames, 0.25f), in1(kFrames, -0.25f), out0(kFrames), out1(kFrames) {
    road.plugin->m_Logging = false;
    road.plugin->m_Switches.m_SleepOnSilence = 0;
    // The transport the AAX side reads from its host each block.
    road.host.m_Transport.m_Tempo = 120;
    road.host.m_Transport.m_PositionInBeats = 0;
    road.host.m_Transport.m_BarStartInBeats = 0;
    road.host.m_Transport.m_SamplePosition = 0;
  }
  void Run() {
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    road.host.ProcessAudio(ins, outs, kFrames);
  }
  Road road;
  std::vector<float> in0, in1, out0, out1;
};

void BM_AAXCallback64Stereo(benchmark::State& state) {
  AAXBlock b;
  for (auto _ : state) {
    b.Run();
    benchmark::DoNotOptimize(b.out0.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AAXCallback64Stereo);

// The comparator alone.
void BM_Road64Stereo(benchmark::State& state) {
  RoadBlock b;
  for (auto _ : state) {
    b.Run();
    benchmark::DoNotOptimize(b.out0.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Road64Stereo);

// Alternating stretches of both sides on this thread's processor time: ns per block of
// each, their ratio over the whole run and of their quickest stretches.
template <class Prepare>
void RunAgainstRoad(benchmark::State& state, AAXBlock& aax, RoadBlock& road, Prepare&& prepare) {
  constexpr int kRepeats = 1024;
  double aaxSeconds = 0, roadSeconds = 0, aaxBest = 1e30, roadBest = 1e30;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kRepeats; ++i) {
      prepare(aax, road, true);
      aax.Run();
      benchmark::DoNotOptimize(aax.out0.data());
    }
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kRepeats; ++i) {
      prepare(aax, road, false);
      road.Run();
      benchmark::DoNotOptimize(road.out0.data());
    }
    const double t2 = ThreadSeconds();
    aaxSeconds += t1 - t0;
    roadSeconds += t2 - t1;
    aaxBest = std::min(aaxBest, t1 - t0);
    roadBest = std::min(roadBest, t2 - t1);
  }
  const double blocks = double(kRepeats) * double(state.iterations());
  const double aaxNs = blocks > 0 ? 1e9 * aaxSeconds / blocks : 0;
  const double roadNs = blocks > 0 ? 1e9 * roadSeconds / blocks : 0;
  state.counters["aax_ns"] = aaxNs;
  state.counters["road_ns"] = roadNs;
  state.counters["aax_over_road"] = roadNs > 0 ? aaxNs / roadNs : 0;
  state.counters["quickest_aax_over_road"] = roadBest > 0 && roadBest < 1e30 ? aaxBest / roadBest : 0;
}

void BM_AAXCallbackOverRoad64Stereo(benchmark::State& state) {
  AAXBlock aax;
  RoadBlock road;
  RunAgainstRoad(state, aax, road, [](AAXBlock&, RoadBlock&, bool) {});
}
BENCHMARK(BM_AAXCallbackOverRoad64Stereo);

// A note arrives and the module echoes it back out: through the MIDI nodes and the
// outgoing list on the AAX side, through the plug-in's queue and the host face's list on the
// road's.
void BM_AAXCallbackOverRoad64StereoWithNote(benchmark::State& state) {
  AAXBlock aax;
  RoadBlock road;
  aax.plugin->m_ReceivesMIDI = true;
  aax.plugin->m_SendsMIDI = true;
  aax.plugin->m_Echo = true;
  road.road.plugin->m_Echo = true;
  static AAX_CMidiPacket on{32, 3, {0x90, 60, 100, 0}, 0}, off{32, 3, {0x80, 60, 0, 0}, 0};
  bool noteOn = true;
  RunAgainstRoad(state, aax, road, [&](AAXBlock& a, RoadBlock& r, bool isAAX) {
    AAX_CMidiPacket& packet = noteOn ? on : off;
    if (isAAX) {
      a.midiIn.m_Stream = {1, &packet};
    } else {
      r.road.plugin->ScheduleMIDIEvent(32, reinterpret_cast<char*>(packet.mData));
      r.road.host.m_Sent.clear();
    }
    noteOn = !noteOn;
  });
}
BENCHMARK(BM_AAXCallbackOverRoad64StereoWithNote);

}  // namespace
