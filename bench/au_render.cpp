// The Audio Unit render's own cost: one 64-sample stereo block pulled from a host source,
// through Render to a pass-through plug-in and back (ns per block), beside the same block
// handed to the same instance's processing road directly, as bench/plugin_road.cpp measures
// it. The adapter adds the pull, the pointer tables, the transport questions and the MIDI
// queues; "render_over_road" is its share (goal: 1.10 or less). A variant renders with a
// note in and the plug-in's MIDI out on every block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "../tests/hosts/au/AUProbe.h"
#include "BenchClock.h"

namespace {
using namespace autest;

// The host's source points the input at its own buffers, as hosts that hand over their
// tracks' audio do: the host's copying is not the adapter's cost.
struct HostBuffers {
  std::vector<float> left = std::vector<float>(64, 0.25f), right = std::vector<float>(64, 0.25f);
};
OSStatus Source(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32,
                AudioBufferList* data) {
  auto* host = static_cast<HostBuffers*>(refCon);
  data->mBuffers[0].mData = host->left.data();
  if (data->mNumberBuffers > 1) data->mBuffers[1].mData = host->right.data();
  return 0;
}
OSStatus Beat(void*, Float64* beat, Float64* tempo) {
  *beat = 0;
  *tempo = 120;
  return 0;
}
OSStatus DropMIDI(void*, const AudioTimeStamp*, UInt32, const MIDIPacketList* list) {
  benchmark::DoNotOptimize(list->numPackets);
  return 0;
}

struct Bench {
  explicit Bench(bool midi) : host(), unit(ProbeOptions{.sendsMIDI = midi, .midiThrough = midi}) {
    unit.probe->m_Switches.m_SleepOnSilence = 0;
    unit.probe->m_RecordNotes = false;
    AURenderCallbackStruct source{&Source, &host};
    unit->DispatchSetProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &source, sizeof(source));
    HostCallbackInfo host{nullptr, &Beat, nullptr, nullptr};
    unit->DispatchSetProperty(kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &host, sizeof(host));
    if (midi) {
      AUMIDIOutputCallbackStruct out{&DropMIDI, nullptr};
      unit->DispatchSetProperty(kAudioUnitProperty_MIDIOutputCallback, kAudioUnitScope_Global, 0, &out, sizeof(out));
    }
    unit->DoInitialize();
    Render();
  }
  void Render() {
    AudioUnitRenderActionFlags flags = 0;
    unit->Render(flags, time, 64);
  }
  // The same buffers the render hands the road: the host's inputs and the output
  // element's room, so the plug-in's own copy costs the same on both sides.
  void Road() {
    AudioBufferList& output = unit->GetOutput(0)->GetBufferList();
    float* ins[] = {host.left.data(), host.right.data()};
    float* outs[] = {static_cast<float*>(output.mBuffers[0].mData), static_cast<float*>(output.mBuffers[1].mData)};
    unit->ProcessAudio(ins, outs, 64);
  }
  HostBuffers host;
  Unit unit;
  AudioTimeStamp time{};
};

void RenderOverRoad(benchmark::State& state, bool midi) {
  Bench b(midi);
  // Blocks per clock read: the thread's processor time costs a system call, so each side
  // repeats its block until one stretch lasts well over 100 us.
  constexpr int kRepeats = 1024;
  double renderSeconds = 0, roadSeconds = 0, renderBest = 1e30, roadBest = 1e30;
  bool noteOn = true;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kRepeats; ++i) {
      if (midi) {
        b.unit->MIDIEvent(noteOn ? 0x90 : 0x80, 60, noteOn ? 100 : 0, 32);
        noteOn = !noteOn;
      }
      b.Render();
    }
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kRepeats; ++i) {
      if (midi) {
        char message[4] = {char(noteOn ? 0x90 : 0x80), 60, char(noteOn ? 100 : 0), 0};
        b.unit.probe->ScheduleMIDIEvent(32, message);
        noteOn = !noteOn;
      }
      b.Road();
    }
    const double t2 = ThreadSeconds();
    renderSeconds += t1 - t0;
    roadSeconds += t2 - t1;
    renderBest = std::min(renderBest, t1 - t0);
    roadBest = std::min(roadBest, t2 - t1);
  }
  const double blocks = double(kRepeats) * double(state.iterations());
  const double renderNs = blocks > 0 ? 1e9 * renderSeconds / blocks : 0;
  const double roadNs = blocks > 0 ? 1e9 * roadSeconds / blocks : 0;
  state.counters["render_ns"] = renderNs;
  state.counters["road_ns"] = roadNs;
  state.counters["render_over_road"] = roadNs > 0 ? renderNs / roadNs : 0;
  // Another program on the same core only ever adds time: the quickest stretches compare
  // the code itself.
  state.counters["quickest_render_over_road"] = roadBest < 1e30 && roadBest > 0 ? renderBest / roadBest : 0;
}

void BM_AURenderOverRoad64Stereo(benchmark::State& state) { RenderOverRoad(state, false); }
BENCHMARK(BM_AURenderOverRoad64Stereo);

void BM_AURenderOverRoad64StereoWithMIDI(benchmark::State& state) { RenderOverRoad(state, true); }
BENCHMARK(BM_AURenderOverRoad64StereoWithMIDI);
}  // namespace
