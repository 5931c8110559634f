// The band-pass module on one core (thread CPU time), on 64-sample stereo blocks at 48 kHz,
// each figure beside a comparison run in the same iteration:
//   steady/lp120   "LP 120" at 1 kHz held: samples per second of one channel (both
//                  channels' samples over their time) and the real-time factor, beside
//                  the chain kernel called directly on the same ten sections;
//                  "ratio_to_kernel" is the module's rate over the kernel's; the module
//                  runs both channels at once through the stereo chain kernel, bit for
//                  bit the chain kernel on each channel, so above 1 is what that saves
//   glide/lp120    the same with the cut-off moving in every block (per-sample redesign)
//   lsp/lp120      the module beside lsp-plugins' parametric equalizer (VST2, through the
//                  test host's loader) with three low-pass bands of 4 + 4 + 2 sections at
//                  1 kHz, the same ten sections: both real-time factors and "ratio_to_lsp",
//                  ours over its
//
// The chains keeping each section's two-channel kernel rows (made again by the first steady
// call after a design changed) instead of the kernel making them for every section of every
// call: medians of 10 rounds alternating the binaries (in turn first) on cores 12 and 13, on
// a machine busy with other work (load 3 to 6), before -> after:
//   steady/lp120  ratio_to_kernel 2.049 -> 2.145 (per-round ratio 1.045, higher in 10 of 10),
//                 ns_per_block 1036 -> 968
//   lsp/lp120     ratio_to_lsp 2.589 -> 2.702 (per-round ratio 1.048, higher in 8 of 10)
//   glide/lp120   ns_per_block 23.70 k -> 22.51 k (per-round ratio 0.955: the glide runs no
//                 pair kernel, within the machine's noise)
#include <benchmark/benchmark.h>

#include <string>

#include "ModuleBench.h"
#include "dsp/kernels/MFilterKernels.h"
#include "modules/bandpass/MNotchway2Plugin.h"

namespace {

using namespace module_bench;
constexpr int kRepeats = 256;

// The module with "LP 120" at 1 kHz, held.
struct Module : Rig<MNotchway2Plugin> {
  Module() {
    MNotchway2Plugin& p = *plugin;
    p.m_LowPassEnable.SetParameterEdited(1.0);
    p.m_LowPassSlope.SetParameterEdited(1.0);  // "LP 120"
    p.m_LowPassFrequency.SetParameterProcessing(p.m_LowPassFrequency.m_Value.ValueToRatio(3.0));
    p.m_LowPassFrequency.SetPrevious(p.m_LowPassFrequency.GetProcessing());
    p.AnyChangeNotify();
  }
};

void Report(benchmark::State& state, double own) { ReportBlocks(state, own, double(state.iterations()) * kRepeats); }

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
  BesideLsp(state, lsp, io, kRepeats, [&] { module.Block(io.in, io.out); });
}
BENCHMARK(BM_LspLP120);

}  // namespace
