// The static equaliser's ProcessSamples on a 6-band equaliser, in series and side by side, in
// blocks of 64 and 1024 samples, beside the bare filter kernel running the same sections the
// same way. Both run in the same loop, alternately, so the "ratio" counter (equaliser time
// over bare time) shows the equaliser's overhead from one run; the aim is 1.10 or less.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/kernels/MFilterKernels.h"
#include "kernel/MModule.h"
#include "modules/equalizer/MEqualizerProcessor.h"

namespace {

using Processor = MEqualizerProcessor<(char)0>;
using Clock = std::chrono::steady_clock;

void SixPeaks(Processor& eq, MModule& module, int mode) {
  eq.Create(module, 6, mode != 0 ? 1 : 0);
  eq.routingMode = mode;
  eq.Setup(1, 48000);
  const double hz[6] = {80, 250, 700, 2000, 5000, 12000};
  for (int j = 0; j < 6; ++j) {
    auto& band = *eq.GetBands()[j];
    band.enabled = true;
    band.type = MFilterType::Peak;
    band.x = std::log10(hz[j]);
    band.y = (j % 2 ? 4.0 : -3.0);
    band.TakeProcessingCopies();
  }
  eq.Initialize();
}

// The sections run directly: in series in place, or each from the input into a scratch
// buffer that is summed (and averaged in mode 1).
void Bare(Processor& eq, MFilterState* states, const float* in, float* out, float* scratch, int n, int mode) {
  if (mode == 0) {
    const float* signal = in;
    for (int i = 0; i < eq.filterCount; ++i) {
      MFilterProcessSamplesFloatPtr(eq.filters[i]->filter, states[i], signal, out, n);
      signal = out;
    }
    return;
  }
  for (int i = 0; i < eq.filterCount; ++i) {
    float* target = i == 0 ? out : scratch;
    MFilterProcessSamplesFloatPtr(eq.filters[i]->filter, states[i], in, target, n);
    if (i > 0)
      for (int j = 0; j < n; ++j) out[j] += target[j];
  }
  if (mode == 1) {
    const float scale = static_cast<float>(1.0 / eq.filterCount);
    for (int j = 0; j < n; ++j) out[j] *= scale;
  }
}

void BM_StaticEqualizer(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  MModule module;
  Processor eq;
  SixPeaks(eq, module, mode);
  Processor::State eqState;
  eq.InitializeState(eqState);
  MFilterState bareStates[6] = {};
  std::vector<float> in(n), out(n), scratch(n);
  for (int i = 0; i < n; ++i) in[i] = static_cast<float>(0.5 * std::sin(0.01 * i) + 0.25 * std::sin(1.3 * i));
  std::chrono::duration<double> eqTime{0}, bareTime{0};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    eq.ProcessSamples(0, eqState, in.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
    const auto t1 = Clock::now();
    Bare(eq, bareStates, in.data(), out.data(), scratch.data(), n, mode);
    benchmark::DoNotOptimize(out.data());
    const auto t2 = Clock::now();
    eqTime += t1 - t0;
    bareTime += t2 - t1;
  }
  const double samples = static_cast<double>(state.iterations()) * n;
  state.counters["eq_samples_per_s"] = samples / eqTime.count();
  state.counters["bare_samples_per_s"] = samples / bareTime.count();
  state.counters["ratio"] = eqTime.count() / bareTime.count();
}

}  // namespace

// Arguments: block size, routing mode (0 series, 1 side by side averaged).
BENCHMARK(BM_StaticEqualizer)->Args({64, 0})->Args({1024, 0})->Args({64, 1})->Args({1024, 1});
