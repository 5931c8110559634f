// The multiband host's road: one stereo block at 48 kHz through a twin with 6 identity
// bands, through the whole engine road of the host (and of every band instance).
//
// BM_MultibandParallel/<samples>: the "Parallel" type, where the host's own work is the
// band gain, pan, mix and sum around the band instances. Counters: samples_per_s (per
// core), floor_samples_per_s (a plain loop that copies the input into 6 bands and sums
// them, timed in the same run), and ratio_to_floor (how many times the floor's time).
//
// BM_MultibandAnalog/<samples>: the "Analog" 24 dB/oct split into 6 bands, where the
// crossover's biquads dominate. Counters: samples_per_s, split_samples_per_s (the bare
// crossover: all 6 bands of both channels through MCrossoverGeneralized::ProcessOptimized,
// the chain kernel's work on its own, timed in the same run) and ratio_to_split.
//
// BM_LspAnalog: the "Analog" split on 64-sample blocks beside lsp-plugins' multiband
// compressor in its classic (IIR) mode with six bands, their compressors and its analysis
// switched off, so both split into six bands and sum them: both real-time factors and "ratio_to_lsp", ours
// over its. Ours also runs an engine instance per band, which the comparator has no part of.
//
// With the host reading its rebuild request before exchanging it and writing its block
// tables once (no clearing string stores), old and new alternated, pinned to two cores,
// eight rounds each, medians: BM_MultibandParallel/64 ratio_to_floor 2.345 -> 2.344,
// BM_MultibandAnalog/64 ratio_to_split 0.568 -> 0.563 (rounds 0.554 to 0.594 and 0.548 to
// 0.637): no change beyond the noise at this size.
//
// With the pair kernel's level-9 form taking the recursion from group to group through two
// multiply-adds (the last two outputs computed a second time in every lane, the limit checked
// beside them), old and new alternated, pinned to two cores, eight rounds each, medians:
// BM_MultibandAnalog/64 ratio_to_split 0.548 -> 0.516 (rounds 0.537 to 0.573 and 0.497 to
// 0.547), samples_per_s 9.11 M -> 9.42 M; the bare split beside it runs one channel through
// the chain kernel and stays as it was (5.00 M and 4.90 M).
//
// With the transport step keeping its beat advance and bar start while their inputs stay (each
// band instance divided twice a block before), old and new alternated, pinned to two cores,
// eight rounds each, medians: BM_MultibandParallel/64 ratio_to_floor 1.765 -> 1.488, /512
// 0.975 -> 0.709 (lower in all eight), BM_MultibandAnalog/64 ratio_to_split 0.465 -> 0.473
// (rounds 0.444 to 0.529 and 0.440 to 0.501), BM_LspAnalog ratio_to_lsp 43.3 -> 43.3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "../tests/plugin/MultibandTwin.h"
#include "ModuleBench.h"
#include "kernel/MEventProcessor.h"

namespace {
using namespace multiband_test;
using Type = MAudioPluginMB::MCrossoverType;
constexpr int kBands = 6;
constexpr int kBatch = 64;

struct Rig {
  Rig(int type, int n) : in0(n), in1(n), out0(n), out1(n), samples(n) {
    twin.InitializePlugin();
    twin.m_Switches.m_SleepOnSilence = 0;
    twin.m_HostSampleRate = 48000;
    twin.m_FullChannels = 2;
    twin.CreateDefaultBands(kBands, 0);
    twin.m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
    twin.m_PreferredMaxBlockSize = std::max(n, 1024);
    twin.Setup();
    for (int i = 0; i < n; ++i) {
      in0[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.01 * i));
      in1[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::cos(0.013 * i));
    }
  }
  ~Rig() {
    twin.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  void Run() {
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    twin.Full_Process(ins, outs, samples, MMIDIState());
  }
  Twin twin;
  std::vector<float> in0, in1, out0, out1;
  int samples;
};

template <class F>
double SecondsPerBatch(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBatch; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MultibandParallel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Rig rig(Type::kParallel, n);
  std::vector<float> bands(static_cast<size_t>(kBands * 2 * n)), sum(static_cast<size_t>(2 * n));
  auto floor = [&] {
    // The floor: each band gets a copy of the input, and the bands are summed.
    for (int c = 0; c < 2; ++c) {
      const float* in = c == 0 ? rig.in0.data() : rig.in1.data();
      float* s = sum.data() + c * n;
      std::fill(s, s + n, 0.0f);
      for (int b = 0; b < kBands; ++b) {
        float* band = bands.data() + (b * 2 + c) * n;
        for (int i = 0; i < n; ++i) band[i] = in[i];
        for (int i = 0; i < n; ++i) s[i] += band[i];
      }
    }
    benchmark::DoNotOptimize(sum.data());
    benchmark::ClobberMemory();
  };
  double host = 0, bare = 0;
  for (auto _ : state) {
    host += SecondsPerBatch([&] { rig.Run(); });
    bare += SecondsPerBatch(floor);
  }
  const double blocks = static_cast<double>(state.iterations()) * kBatch;
  state.counters["samples_per_s"] = blocks * n / host;
  state.counters["floor_samples_per_s"] = blocks * n / bare;
  state.counters["ratio_to_floor"] = host / bare;
}
BENCHMARK(BM_MultibandParallel)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_MultibandAnalog(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Rig rig(Type::kAnalog, n);
  MCrossoverGeneralized crossover;
  const double points[kBands - 1] = {100, 300, 1000, 3000, 8000};
  crossover.Initialize(kBands, points, 48000, MCrossoverGeneralizedType::Slope24);
  MCrossoverGeneralized::StateOptimized<float> states[2];
  std::vector<float> band(static_cast<size_t>(n));
  auto split = [&] {
    for (int c = 0; c < 2; ++c)
      for (int b = 0; b < kBands; ++b) {
        crossover.ProcessOptimized<float>(states[c], b, c == 0 ? rig.in0.data() : rig.in1.data(), band.data(), n);
        benchmark::DoNotOptimize(band.data());
      }
  };
  split();
  double host = 0, bare = 0;
  for (auto _ : state) {
    host += SecondsPerBatch([&] { rig.Run(); });
    bare += SecondsPerBatch(split);
  }
  const double blocks = static_cast<double>(state.iterations()) * kBatch;
  state.counters["samples_per_s"] = blocks * n / host;
  state.counters["split_samples_per_s"] = blocks * n / bare;
  state.counters["ratio_to_split"] = host / bare;
}
BENCHMARK(BM_MultibandAnalog)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

void BM_LspAnalog(benchmark::State& state) {
  LspPluginRun lsp;
  if (!lsp.Open("mb-compressor-stereo.so")) {
    state.SkipWithError("lsp-plugins-vst is not installed (make bench installs it)");
    return;
  }
  bool set = lsp.SetByText("mode", "Classic");
  // Its spectrum analysis serves only its editor.
  for (const char* analysis : {"ife_l", "ofe_l", "ife_r", "ofe_r"}) set = set && lsp.SetByText(analysis, "off");
  // Split points 1-5 on, 6 and 7 off: six bands.
  for (int p = 1; p <= 7; ++p) set = set && lsp.SetByText("cbe_" + std::to_string(p), p <= 5 ? "on" : "off");
  for (int b = 0; b < 8; ++b) set = set && lsp.SetByText("ce_" + std::to_string(b), "off");
  if (!set) {
    state.SkipWithError("the multiband compressor's parameters are not as expected");
    return;
  }
  lsp.Start(module_bench::kSampleRate, module_bench::kBlock);
  Rig rig(Type::kAnalog, module_bench::kBlock);
  module_bench::Stereo io;
  module_bench::BesideLsp(state, lsp, io, kBatch,
                          [&] { rig.twin.Full_Process(io.in, io.out, module_bench::kBlock, MMIDIState()); });
}
BENCHMARK(BM_LspAnalog);

}  // namespace
