// The dynamic equaliser's Initialize, which runs on the audio thread when its stage
// re-initialises: five dynamic stereo bands with sixteen harmonic copies each (two of them
// slopes), rebuilt with unchanged counts as after a parameter change. The "us" counter is one
// rebuild in microseconds; "ratio" divides it by the 667 us of a 32-sample sub-block at
// 48 kHz, the time the rebuild shares with the block. The aim is 50 us (ratio 0.075) or less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "kernel/MModule.h"
#include "modules/equalizer/MDynamicEqProcessor.h"

namespace {

using Clock = std::chrono::steady_clock;
using Type = MDynamicEqProcessorFilters::FilterType;

void FiveDynamicBands(MDynamicEqProcessor& eq, MModule& module) {
  eq.Create(module, 5, 0);
  eq.Setup(2, 48000);
  const double hz[5] = {30, 200, 700, 1500, 3000};
  const int types[5] = {Type::LowSlope, Type::Peak, Type::BandShelfHO, Type::Peak, Type::HighSlope};
  for (int j = 0; j < 5; ++j) {
    auto& band = *eq.GetBands()[j];
    band.enabled = true;
    band.type = types[j];
    band.x = std::log10(hz[j]);
    band.y = j % 2 ? 3.0 : -2.0;
    band.harmonicsDepth = 0.95;
    band.harmonicsSemitones = 1;  // sixteen copies a semitone apart stay below Nyquist
    band.dynamics.Depth = -6;
    band.dynamics.LinkChannels = 0.5;
    band.dynamics.Transient = 0.3;
    band.TakeProcessingCopies();
  }
  eq.Initialize();
  eq.perBandValuesValid = true;
  eq.Initialize();
}

void BM_DynamicEqualizerInitialize(benchmark::State& state) {
  MModule module;
  MDynamicEqProcessor eq;
  FiveDynamicBands(eq, module);
  std::chrono::duration<double> total{0};
  long runs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    eq.Initialize();
    benchmark::DoNotOptimize(eq.filterCount);
    total += Clock::now() - t0;
    ++runs;
  }
  const double us = runs ? total.count() * 1e6 / runs : 0;
  constexpr double kSubBlockUs = 32.0 / 48000 * 1e6;
  state.counters["filters"] = eq.filterCount;
  state.counters["us"] = us;
  state.counters["ratio"] = us / kSubBlockUs;
}
BENCHMARK(BM_DynamicEqualizerInitialize)->Unit(benchmark::kMicrosecond);

}  // namespace

