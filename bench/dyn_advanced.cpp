// The multi-channel dynamics processor's ProcessChannels with a look-ahead of 240 samples,
// stereo, 64-sample blocks at 48 kHz, pre-processing off, linked, in place: samples per
// second on one core (both channels' samples counted; the aim is 50 M) and the real-time
// factor. Beside it the dynamics processor's own ProcessChannels (no look-ahead, no
// pre-processing) runs the same blocks in the same iterations (thread processor time);
// "vs_processor" is its time over the stage's, the share the stage keeps of the bare gain
// path's speed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

#include "kernel/MModule.h"
#include "modules/dynamics/MDynamicsProcessorAdvanced.h"
#include "BenchClock.h"

namespace {

constexpr int kBlock = 64;
constexpr int kBlocksPerIteration = 64;

void Compressor(MDynamicsProcessor::Settings& settings) {
  settings.sampleRate = 48000;
  settings.releaseTime = 0.1;
  MDynamicsProcessor::ItemSettings items[2] = {{0.3, 4, 0.1, 96, true}, {0.05, 2, 0.1, 30, false}};
  MDynamicsProcessor::CreateShape(items, 2, nullptr, settings.shape, 0.0, 1);
}

void BM_AdvancedProcessChannels(benchmark::State& state) {
  MModule module;
  MDynamicsProcessorAdvanced processor;
  processor.Create(module);
  processor.Reset(48000);
  processor.m_LookAhead = 240;
  MDynamicsProcessorAdvanced::Settings settings;
  Compressor(settings);
  processor.Initialize(settings);
  MDynamicsProcessorAdvanced::State states[2];
  MDynamicsProcessorAdvanced::State* pointers[2] = {&states[0], &states[1]};
  for (auto& s : states) {
    processor.ResetState(s);
    processor.InitializeState(s);
  }

  MDynamicsProcessor bare;
  MDynamicsProcessor::Settings bareSettings;
  Compressor(bareSettings);
  bare.Initialize(bareSettings);
  MDynamicsProcessor::State bareStates[2];
  MDynamicsProcessor::State* barePointers[2] = {&bareStates[0], &bareStates[1]};
  for (auto& s : bareStates) {
    MDynamicsProcessor::ResetState(s);
    bare.InitializeState(s);
  }

  std::vector<float> source(kBlock * kBlocksPerIteration);
  for (size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<float>((i / 700 % 2 ? 0.9 : 0.05) * std::sin(0.031 * i));
  std::vector<float> left = source, right = source;
  double stageSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      float* io[2] = {left.data() + b * kBlock, right.data() + b * kBlock};
      processor.ProcessChannels(io, io, nullptr, kBlock, 2, pointers, 0);
    }
    benchmark::DoNotOptimize(left.data());
    const double t1 = ThreadSeconds();
    for (int b = 0; b < kBlocksPerIteration; ++b) {
      float* io[2] = {left.data() + b * kBlock, right.data() + b * kBlock};
      float* detector[2] = {source.data() + b * kBlock, source.data() + b * kBlock};
      bare.ProcessChannels(detector, io, kBlock, 2, barePointers, 1.0, 0);
    }
    benchmark::DoNotOptimize(left.data());
    const double t2 = ThreadSeconds();
    // Keep the signal from dying away under repeated gains.
    left = source;
    right = source;
    stageSeconds += t1 - t0;
    bareSeconds += t2 - t1;
    state.SetIterationTime(t1 - t0);
  }
  const double frames = double(state.iterations()) * kBlock * kBlocksPerIteration;
  state.counters["samples_per_s"] = benchmark::Counter(frames * 2, benchmark::Counter::kIsRate);
  state.counters["realtime_factor"] = frames / 48000.0 / stageSeconds;
  state.counters["vs_processor"] = bareSeconds / stageSeconds;
}

BENCHMARK(BM_AdvancedProcessChannels)->UseManualTime();

}  // namespace
