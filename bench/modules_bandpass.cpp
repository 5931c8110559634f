// The band-pass module on one core (thread CPU time), on 64-sample stereo blocks at 48 kHz,
// each figure beside a comparison run in the same iteration:
//   steady/lp120   "LP 120" at 1 kHz held: samples per second of one channel (both
//                  channels' samples over their time) and the real-time factor, beside
//                  the chain kernel called directly on the same ten sections;
//                  "ratio_to_kernel" is the module's rate over the kernel's
//   glide/lp120    the same with the cut-off moving in every block (per-sample redesign)
//   lsp/lp120      the module beside lsp-plugins' parametric equalizer (VST2, through the
//                  test host's loader) with three low-pass bands of 4 + 4 + 2 sections at
//                  1 kHz, the same ten sections: both real-time factors and "ratio_to_lsp",
//                  ours over its
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "LspPluginRun.h"
#include "dsp/kernels/MFilterKernels.h"
#include "modules/bandpass/MNotchway2Plugin.h"

namespace {

constexpr double kSampleRate = 48000;
constexpr int kBlock = 64;
constexpr int kRepeats = 256;

template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

struct Stereo {
  std::vector<float> left, right, outLeft, outRight;
  float* in[2];
  float* out[2];
  Stereo() : left(kBlock), right(kBlock), outLeft(kBlock), outRight(kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      left[i] = float(0.5 * std::sin(0.05 * i));
      right[i] = float(0.4 * std::sin(0.031 * i));
    }
    in[0] = left.data();
    in[1] = right.data();
    out[0] = outLeft.data();
    out[1] = outRight.data();
  }
};

struct Module {
  Module() {
    MPluginCreateParams params;
    plugin = std::make_unique<MNotchway2Plugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = kSampleRate;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = kBlock;
    plugin->Setup();
    MNotchway2Plugin& p = *plugin;
    p.m_LowPassEnable.SetParameterEdited(1.0);
    p.m_LowPassSlope.SetParameterEdited(1.0);  // "LP 120"
    p.m_LowPassFrequency.SetParameterProcessing(p.m_LowPassFrequency.m_Value.ValueToRatio(3.0));
    p.m_LowPassFrequency.SetPrevious(p.m_LowPassFrequency.GetProcessing());
    p.AnyChangeNotify();
  }
  ~Module() { plugin->DestroyPlugin(); }
  void Block(float** in, float** out) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, kBlock);
  }
  std::unique_ptr<MNotchway2Plugin> plugin;
};

void Report(benchmark::State& state, double own) {
  const double blocks = double(state.iterations()) * kRepeats;
  // Samples of one channel per second: both channels' samples over the time of both.
  state.counters["samples_per_s"] = 2 * blocks * kBlock / own;
  state.counters["realtime_factor"] = (blocks * kBlock / kSampleRate) / own;
}

void BM_SteadyLP120(benchmark::State& state) {
  Module module;
  Stereo io;
  MNotchway2Plugin::Chain chain = module.plugin->GetLowPassChain();
  MNotchway2Plugin::Chain::State states[2];
  double own = 0, kernel = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          module.Block(io.in, io.out);
          benchmark::DoNotOptimize(io.out[0]);
        },
        kRepeats);
    kernel += Seconds(
        [&] {
          for (int c = 0; c < 2; ++c)
            MFilterMultiProcessSamplesPtr(chain.m_Filters, states[c].states, chain.m_Count, io.in[c], io.out[c], kBlock, 1);
          benchmark::DoNotOptimize(io.out[0]);
        },
        kRepeats);
  }
  Report(state, own);
  const double samples = double(state.iterations()) * kRepeats * kBlock;
  state.counters["kernel_samples_per_s"] = 2 * samples / kernel;
  state.counters["ratio_to_kernel"] = kernel / own;
}
BENCHMARK(BM_SteadyLP120);

void BM_GlideLP120(benchmark::State& state) {
  Module module;
  Stereo io;
  auto& frequency = module.plugin->m_LowPassFrequency;
  int k = 0;
  double own = 0, steady = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          frequency.SetParameterProcessing(0.5 + 0.1 * ((++k & 15) / 16.0));
          module.Block(io.in, io.out);
          benchmark::DoNotOptimize(io.out[0]);
        },
        kRepeats);
    steady += Seconds(
        [&] {
          frequency.SetPrevious(frequency.GetProcessing());
          module.Block(io.in, io.out);
          benchmark::DoNotOptimize(io.out[0]);
        },
        kRepeats);
  }
  Report(state, own);
  state.counters["ratio_to_steady"] = steady / own;
}
BENCHMARK(BM_GlideLP120);

void BM_LspLP120(benchmark::State& state) {
  LspPluginRun lsp;
  if (!lsp.Open("para-equalizer-x16-stereo.so")) {
    state.SkipWithError("lsp-plugins-vst is not installed (make bench installs it)");
    return;
  }
  const char* const slopes[] = {"x4", "x4", "x2"};
  for (int b = 0; b < 3; ++b) {
    const std::string n = std::to_string(b);
    if (!lsp.SetByText("ft_" + n, "Lo-pass") || !lsp.SetByText("fm_" + n, "BWC (BT") ||
        !lsp.SetByText("s_" + n, slopes[b]) || !lsp.SetByNumber("f_" + n, 1000.0)) {
      state.SkipWithError("the equalizer's parameters are not as expected");
      return;
    }
  }
  lsp.Start(kSampleRate, kBlock);
  Module module;
  Stereo io;
  double own = 0, theirs = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          module.Block(io.in, io.out);
          benchmark::DoNotOptimize(io.out[0]);
        },
        kRepeats);
    theirs += Seconds(
        [&] {
          lsp.Process(io.in, io.out, kBlock);
          benchmark::DoNotOptimize(io.out[0]);
        },
        kRepeats);
  }
  Report(state, own);
  const double seconds = double(state.iterations()) * kRepeats * kBlock / kSampleRate;
  state.counters["lsp_realtime_factor"] = seconds / theirs;
  state.counters["ratio_to_lsp"] = theirs / own;
}
BENCHMARK(BM_LspLP120);

}  // namespace
