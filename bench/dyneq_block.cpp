// One 256-sample stereo block of the dynamic equaliser with five dynamic bands (Peak, shelves,
// linked and partly linked channels, one with transient weighting). Counters: "us" per block
// and "ratio" against the aim of 25 us; "rt" is the real-time factor at 48 kHz (block time
// over processing time).
//
// The same block through the equaliser as a plug-in's stage at "Dry/Wet" 100 %, with the
// owner's rebuild check before every block: "us" and "ratio" against the same aim, and
// "stage_ratio", the stage's time over the bare processor's, both timed in the same loop.
//
// Measuring the two channels as a pair (measurement filters and detector band side by side),
// medians of 12 rounds alternating the binaries (in turn first) on cores 10 and 11, before ->
// after: the block 66.1 -> 63.6 us (per-round ratio 0.994), the stage block 67.7 -> 59.5 us
// (0.916), stage_ratio 1.017 -> 1.017.
//
// The gain sections designed a short run ahead of their recursions through the design kernels,
// the peak hold over locals and the gain law's roots and reported extreme in vector form,
// medians of 12 rounds alternating the binaries (in turn first) on cores 10 and 11, before ->
// after: the block 61.27 -> 48.98 us (rt 87.1 -> 108.9), the stage block 55.82 -> 41.99 us
// (rt 95.6 -> 127.0), stage_ratio 1.015 -> 1.033.
//
// Held gains taking the design before them, the pair's histories in registers across the runs
// and the linked detectors summed four at a time (the block's gains move at almost every
// sample, so little is held here): medians of 12 rounds alternating the binaries (in turn
// first) on cores 10 and 11, before -> after: the block 40.79 -> 39.22 us (per-round ratio
// 0.938), the stage block 38.25 -> 38.72 us (0.996), stage_ratio 1.023 -> 1.050. Under
// callgrind (Default level, 200 blocks) the block's instructions fell by 2.9 %.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqPluginProcessor.h"
#include "plugin/MAudioPlugin.h"

namespace {

using Clock = std::chrono::steady_clock;
using Type = MDynamicEqProcessorFilters::FilterType;
constexpr int kBlock = 256;

// The five bands of both benchmarks.
void SetUpBands(MDynamicEqProcessor& eq) {
  const double hz[5] = {80, 300, 1000, 3000, 8000};
  const int types[5] = {Type::LowShelf, Type::Peak, Type::Peak, Type::Peak, Type::HighShelf};
  for (int j = 0; j < 5; ++j) {
    auto& band = *eq.GetBands()[j];
    band.enabled = true;
    band.type = types[j];
    band.x = std::log10(hz[j]);
    band.y = j % 2 ? 2.0 : -1.0;
    band.dynamics.Depth = -6;
    band.dynamics.LinkChannels = j == 2 ? 0.5 : 1.0;
    band.dynamics.Transient = j == 4 ? 0.3 : 0.0;
    band.TakeProcessingCopies();
  }
}

void BM_DynamicEqualizerBlock(benchmark::State& state) {
  MModule module;
  MDynamicEqProcessor eq;
  eq.Create(module, 5, 0);
  eq.Setup(2, 48000);
  SetUpBands(eq);
  eq.Initialize();
  MDynamicEqProcessor::State states[2];
  for (auto& s : states) {
    eq.InitializeState(s);
    eq.ResetState(s);
  }
  std::vector<float> left(kBlock), right(kBlock);
  double phase = 0;
  std::chrono::duration<double> total{0};
  long runs = 0;
  for (auto _ : state) {
    for (int j = 0; j < kBlock; ++j, phase += 0.05) {
      left[j] = static_cast<float>(0.6 * std::sin(phase));
      right[j] = static_cast<float>(0.4 * std::sin(phase * 1.3));
    }
    float* channels[2] = {left.data(), right.data()};
    const auto t0 = Clock::now();
    eq.ProcessSamples(states, channels, nullptr, channels, kBlock, 2);
    total += Clock::now() - t0;
    ++runs;
    benchmark::DoNotOptimize(left[0]);
  }
  const double us = runs ? total.count() * 1e6 / runs : 0;
  state.counters["us"] = us;
  state.counters["ratio"] = us / 25.0;
  state.counters["rt"] = us > 0 ? (kBlock / 48000.0 * 1e6) / us : 0;
}
BENCHMARK(BM_DynamicEqualizerBlock)->Unit(benchmark::kMicrosecond);

// A plug-in that runs the equaliser as its stage, as the dynamics module does.
class StageOwner : public MAudioPlugin {
 public:
  StageOwner() : MAudioPlugin(MPluginCreateParams{nullptr, "DynEqBench", ""}) {
    eq.stageName = "Eq";
    eq.Create(*this, 5);
    eq.CreateParameterDryWet();
    eq.CreateParameterPitchShift();
    eq.Setup(2, 48000);
    SetUpBands(eq);
  }
  void Block(float** channels, int count) {
    if (eq.needsInitialize.exchange(false)) eq.Initialize();
    eq.ProcessSamples(channels, nullptr, channels, count, 2, nullptr);
  }
  MDynamicEqPluginProcessorT<StageOwner> eq;
};

void BM_DynamicEqualizerStageBlock(benchmark::State& state) {
  StageOwner owner;
  MModule module;
  MDynamicEqProcessor bare;
  bare.Create(module, 5, 0);
  bare.Setup(2, 48000);
  SetUpBands(bare);
  bare.Initialize();
  MDynamicEqProcessor::State states[2];
  for (auto& s : states) {
    bare.InitializeState(s);
    bare.ResetState(s);
  }
  std::vector<float> left(kBlock), right(kBlock), bareLeft(kBlock), bareRight(kBlock);
  double phase = 0;
  std::chrono::duration<double> stageTotal{0}, bareTotal{0};
  long runs = 0;
  for (auto _ : state) {
    for (int j = 0; j < kBlock; ++j, phase += 0.05) {
      left[j] = bareLeft[j] = static_cast<float>(0.6 * std::sin(phase));
      right[j] = bareRight[j] = static_cast<float>(0.4 * std::sin(phase * 1.3));
    }
    float* channels[2] = {left.data(), right.data()};
    float* bareChannels[2] = {bareLeft.data(), bareRight.data()};
    const auto t0 = Clock::now();
    owner.Block(channels, kBlock);
    const auto t1 = Clock::now();
    bare.ProcessSamples(states, bareChannels, nullptr, bareChannels, kBlock, 2);
    const auto t2 = Clock::now();
    stageTotal += t1 - t0;
    bareTotal += t2 - t1;
    ++runs;
    benchmark::DoNotOptimize(left[0]);
    benchmark::DoNotOptimize(bareLeft[0]);
  }
  const double us = runs ? stageTotal.count() * 1e6 / runs : 0;
  const double bareUs = runs ? bareTotal.count() * 1e6 / runs : 0;
  state.counters["us"] = us;
  state.counters["ratio"] = us / 25.0;
  state.counters["stage_ratio"] = bareUs > 0 ? us / bareUs : 0;
  state.counters["rt"] = us > 0 ? (kBlock / 48000.0 * 1e6) / us : 0;
}
BENCHMARK(BM_DynamicEqualizerStageBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
