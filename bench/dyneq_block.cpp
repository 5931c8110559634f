// One 256-sample stereo block of the dynamic equaliser with five dynamic bands (Peak, shelves,
// linked and partly linked channels, one with transient weighting). Counters: "us" per block
// and "ratio" against the aim of 25 us; "rt" is the real-time factor at 48 kHz (block time
// over processing time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqProcessor.h"

namespace {

using Clock = std::chrono::steady_clock;
using Type = MDynamicEqProcessorFilters::FilterType;
constexpr int kBlock = 256;

void BM_DynamicEqualizerBlock(benchmark::State& state) {
  MModule module;
  MDynamicEqProcessor eq;
  eq.Create(module, 5, 0);
  eq.Setup(2, 48000);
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

}  // namespace
