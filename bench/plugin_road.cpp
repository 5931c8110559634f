// The processing road's own cost: one 64-sample stereo host block through the host entry
// to a pass-through module and back (ns per block), beside a bare copy of the same block.
// Variants: a plain block, a block with one MIDI note queued (cut into two sub-blocks and
// parsed), and a 4096-sample block (split into pieces of the maximum block) per 64 samples.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../tests/plugin/RoadFixture.h"
#include "BenchClock.h"

namespace {
using namespace road_test;

struct Bench {
  explicit Bench(int n) : road(), in0(n, 0.25f), in1(n, -0.25f), out0(n), out1(n) {
    road.plugin->m_Logging = false;
    road.plugin->m_Switches.m_SleepOnSilence = 0;
    road.host.m_Transport.m_Tempo = 120;
    road.host.m_Transport.m_PositionInBeats = 0;
  }
  void Run(int n) {
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    road.host.ProcessAudio(ins, outs, n);
  }
  Road road;
  std::vector<float> in0, in1, out0, out1;
};

void BM_Memcpy64Stereo(benchmark::State& state) {
  std::vector<float> in0(64, 0.25f), in1(64, -0.25f), out0(64), out1(64);
  for (auto _ : state) {
    std::memcpy(out0.data(), in0.data(), sizeof(float) * 64);
    std::memcpy(out1.data(), in1.data(), sizeof(float) * 64);
    benchmark::DoNotOptimize(out0.data());
    benchmark::DoNotOptimize(out1.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Memcpy64Stereo);

void BM_Road64Stereo(benchmark::State& state) {
  Bench b(64);
  for (auto _ : state) {
    b.Run(64);
    benchmark::DoNotOptimize(b.out0.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Road64Stereo);

void BM_Road64StereoWithNote(benchmark::State& state) {
  Bench b(64);
  char on[4] = {char(0x90), 60, 100, 0}, off[4] = {char(0x80), 60, 0, 0};
  bool noteOn = true;
  for (auto _ : state) {
    b.road.plugin->ScheduleMIDIEvent(32, noteOn ? on : off);
    noteOn = !noteOn;
    b.Run(64);
    benchmark::DoNotOptimize(b.out0.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Road64StereoWithNote);

void BM_RoadOverMemcpy64Stereo(benchmark::State& state) {
  Bench b(64);
  std::vector<float> in0(64, 0.25f), in1(64, -0.25f), out0(64), out1(64);
  // Blocks per clock read. Reading the thread's processor time is a system call costing
  // several hundred ns, so each side repeats its block until one stretch lasts well over
  // 100 us and the read stays below 1% of it: the copy, some 20 times cheaper than the
  // road, repeats 16 times as often.
  constexpr int kRoadRepeats = 1024, kCopyRepeats = 16 * kRoadRepeats;
  double roadSeconds = 0, copySeconds = 0;
  // The quickest stretch of each side as well: another program on the same core only ever
  // adds time, so the quickest stretches compare the code itself.
  double roadBest = 1e30, copyBest = 1e30;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kRoadRepeats; ++i) {
      b.Run(64);
      benchmark::DoNotOptimize(b.out0.data());
    }
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kCopyRepeats; ++i) {
      std::memcpy(out0.data(), in0.data(), sizeof(float) * 64);
      std::memcpy(out1.data(), in1.data(), sizeof(float) * 64);
      benchmark::DoNotOptimize(out0.data());
      benchmark::DoNotOptimize(out1.data());
      benchmark::ClobberMemory();
    }
    const double t2 = ThreadSeconds();
    roadSeconds += t1 - t0;
    copySeconds += t2 - t1;
    roadBest = std::min(roadBest, t1 - t0);
    copyBest = std::min(copyBest, t2 - t1);
  }
  const double iterations = double(state.iterations());
  const double roadBlocks = double(kRoadRepeats) * iterations, copyBlocks = double(kCopyRepeats) * iterations;
  const double roadNs = roadBlocks > 0 ? 1e9 * roadSeconds / roadBlocks : 0;
  const double copyNs = copyBlocks > 0 ? 1e9 * copySeconds / copyBlocks : 0;
  state.counters["road_ns"] = roadNs;
  state.counters["memcpy_ns"] = copyNs;
  state.counters["road_over_memcpy"] = copyNs > 0 ? roadNs / copyNs : 0;
  const double roadBestNs = 1e9 * roadBest / kRoadRepeats, copyBestNs = 1e9 * copyBest / kCopyRepeats;
  state.counters["quickest_road_over_memcpy"] = copyBest < 1e30 && copyBestNs > 0 ? roadBestNs / copyBestNs : 0;
}
BENCHMARK(BM_RoadOverMemcpy64Stereo);

// Items are 64-sample blocks' worth, so the figure compares with the 64-sample runs.
void BM_Road4096StereoIn64Units(benchmark::State& state) {
  Bench b(4096);
  for (auto _ : state) {
    b.Run(4096);
    benchmark::DoNotOptimize(b.out0.data());
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Road4096StereoIn64Units);
}  // namespace
