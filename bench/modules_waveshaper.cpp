// The wave-shaping module on one core (thread CPU time), on 64-sample stereo blocks at
// 48 kHz with a drawn four-point graph, each figure beside a comparison run in the same
// iteration:
//   mode/<mode>/<asymmetric>  the module in each mode, symmetric (0) or asymmetric (1):
//                             samples per second of one channel (both channels'
//                             samples over their time) and the real-time factor,
//                             beside a bare copy of the block; "ratio_to_copy" is the
//                             module's time over the copy's
//   lsp                       the module ("Cubic", asymmetric, DC blocker on) beside
//                             lsp-plugins' stereo compressor (VST2, through the test host's
//                             loader; the package has no wave shaper, and the compressor is
//                             its nearest per-sample static-curve processor): both real-time
//                             factors and "ratio_to_lsp", ours over its
// The asymmetric gain report runs its four averages (input and output of each channel) in one
// call, their running sums side by side, and the sign kernels widen and pack their flag bytes
// in registers: the output and report bits stay as before (every block hashed in every mode,
// symmetric and asymmetric, DC blocker on and off, over moving and steady mix and gains).
// Measured against the build before that change, alternated, pinned to two cores, 5 rounds,
// medians: lsp 2488 -> 2103 ns per block, ratio_to_lsp 1.45 -> 1.72. The rest of the block is
// mostly the cube root of the "Cubic" map (the library's powf per sample), the DC blocker's
// recursion and the curve's lookup.
// The four averages take a vector form wherever every one of their additions is exact (see
// MRunningSum_SlideExact), with the sequential sums' bits: outputs and reports hashed old
// against new in every mode, symmetric and asymmetric, with the DC blocker and a moving mix,
// blocks of 1, 17, 64 and 512, at the Default, AVX2 and AVX-512 levels, all equal. Measured
// against the build before, alternated, pinned to two cores, 7 rounds, medians: lsp 2279 ->
// 2267 ns per block, ratio_to_lsp 1.70 -> 1.72. The cube root (powf per sample) is now some
// 40 % of the "Cubic" block and is left as it is: a vector form would not keep its bits.
#include <benchmark/benchmark.h>

#include "ModuleBench.h"
#include "modules/waveshaper/MCurlformPlugin.h"

namespace {

using namespace module_bench;
constexpr int kRepeats = 256;

// The module with the mode and symmetry given and the drawn graph.
struct Module : Rig<MCurlformPlugin> {
  Module(int mode, bool asymmetric) {
    MCurlformPlugin& p = *plugin;
    p.m_Mode.m_Value.m_Storage.Set(mode);
    p.m_Asymmetric.SetParameterEdited(asymmetric ? 1.0 : 0.0);
    MEnvelope& graph = p.GetGraph();
    graph.AddEnvelopePoints(0.05, 1.0);
    graph.Add(new MEnvelopeItem(0.3, 0.6, 0.3));
    graph.Add(new MEnvelopeItem(0.6, 0.75, 0));
    graph.Sort();
    graph.RefreshMirror();
    graph.AdvanceChangeStamp();
  }
};

const char* const kModes[] = {"Linear", "Squared", "Cubic", "Logarithmic"};

void BM_Mode(benchmark::State& state) {
  Module module(static_cast<int>(state.range(0)), state.range(1) != 0);
  Stereo io(0.8, 0.6);
  BesideCopy(state, io, kRepeats, [&] { module.Block(io.in, io.out); });
  state.SetLabel(kModes[state.range(0)]);
}
BENCHMARK(BM_Mode)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

void BM_Lsp(benchmark::State& state) {
  LspPluginRun lsp;
  if (!lsp.Open("compressor-stereo.so")) {
    state.SkipWithError("lsp-plugins-vst is not installed (make bench installs it)");
    return;
  }
  lsp.Start(kSampleRate, kBlock);
  Module module(2, true);
  module.plugin->m_DCBlocker.SetParameterEdited(1.0);
  Stereo io(0.8, 0.6);
  BesideLsp(state, lsp, io, kRepeats, [&] { module.Block(io.in, io.out); });
}
BENCHMARK(BM_Lsp);

}  // namespace
