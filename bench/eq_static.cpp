// The static equaliser's ProcessSamples on a 6-band equaliser, in series and side by side, in
// blocks of 64 and 1024 samples, beside the bare filter kernel running the same sections the
// same way. Both run in the same loop, alternately, so the "ratio" counter (equaliser time
// over bare time) shows the equaliser's overhead from one run; the aim is 1.10 or less.
// Side by side, the equaliser adds its sections two at a time through one interleaved kernel
// (MFilterSumSamplesFloat): the same samples, bit for bit, as the bare form's sections one
// after the other and summed (the processor's tests check it in every kernel variant), so a
// ratio below 1 is what the interleaving saves.
//
// BM_LspSixPeaks: the six peaks in series on 64-sample stereo blocks beside lsp-plugins'
// parametric equalizer with six bell bands at the same frequencies and gains (each a
// second-order section, as ours): both real-time factors and "ratio_to_lsp", ours over its.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "ModuleBench.h"
#include "dsp/kernels/MFilterKernels.h"
#include "kernel/MModule.h"
#include "modules/equalizer/MEqualizerProcessor.h"

namespace {

using Processor = MEqualizerProcessor<(char)0>;
using Clock = std::chrono::steady_clock;

constexpr double kPeakHz[6] = {80, 250, 700, 2000, 5000, 12000};
constexpr double kPeakDb[6] = {-3, 4, -3, 4, -3, 4};

void SixPeaks(Processor& eq, MModule& module, int mode, int channels = 1) {
  eq.Create(module, 6, mode != 0 ? 1 : 0);
  eq.routingMode = mode;
  eq.Setup(channels, 48000);
  for (int j = 0; j < 6; ++j) {
    auto& band = *eq.GetBands()[j];
    band.enabled = true;
    band.type = MFilterType::Peak;
    band.x = std::log10(kPeakHz[j]);
    band.y = kPeakDb[j];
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

void BM_LspSixPeaks(benchmark::State& state) {
  using namespace module_bench;
  LspPluginRun lsp;
  if (!lsp.Open("para-equalizer-x16-stereo.so")) {
    state.SkipWithError("lsp-plugins-vst is not installed (make bench installs it)");
    return;
  }
  for (int b = 0; b < 6; ++b) {
    const std::string n = std::to_string(b);
    if (!lsp.SetByText("ft_" + n, "Bell") || !lsp.SetByText("fm_" + n, "RLC (BT") || !lsp.SetByText("s_" + n, "x1") ||
        !lsp.SetByNumber("f_" + n, kPeakHz[b]) || !lsp.SetByNumber("g_" + n, kPeakDb[b])) {
      state.SkipWithError("the equalizer's parameters are not as expected");
      return;
    }
  }
  lsp.Start(kSampleRate, kBlock);
  MModule module;
  Processor eq;
  SixPeaks(eq, module, 0, 2);
  Processor::State states[2];
  for (auto& s : states) eq.InitializeState(s);
  Stereo io;
  BesideLsp(state, lsp, io, 256, [&] {
    for (int c = 0; c < 2; ++c) eq.ProcessSamples(c, states[c], io.in[c], io.out[c], kBlock);
  });
}
BENCHMARK(BM_LspSixPeaks);

}  // namespace

// Arguments: block size, routing mode (0 series, 1 side by side averaged).
BENCHMARK(BM_StaticEqualizer)->Args({64, 0})->Args({1024, 0})->Args({64, 1})->Args({1024, 1});
