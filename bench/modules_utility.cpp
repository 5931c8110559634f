// The utility module on one core (thread CPU time), 64-sample stereo blocks at 48 kHz, each
// figure beside a comparison run in the same iteration:
//   panels/off       every panel off: ns per block beside a bare copy of the block
//                    ("ratio_to_copy"; the plain panels should stay within 2x)
//   panels/dc6       the DC blocker at six stages
//   panels/rmsenv    RMS and envelope
//   panels/biquad    the help text's biquad formula (report only)
// and, as the nearest plug-in of Debian's lsp-plugins-vst, its compensation delay beside
// the delay panel, both delaying by 100 samples ("ratio_to_lsp": their time over ours).
//
// The delay row, 5 rounds alternating with the build before, pinned to two cores of a
// 16-core machine at load 5 to 8 (medians): ratio_to_lsp 1.09 before, 3.31 after;
// ns_per_block 212 before, 73 after. The in-place delay line swaps the block with its ring in
// one vectorised pass (it took three library copies through scratch per chunk, two chunks
// when the ring wraps), the basic stages are not called at their rest settings (their
// ramps still run on the block that returns there), and the delay length is rounded again
// only when its inputs change. panels/off went from 139 to 56 ns a block in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "ModuleBench.h"
#include "modules/utility/MKitboxPlugin.h"

namespace {

using namespace module_bench;
using Module = Rig<MKitboxPlugin>;
constexpr int kRepeats = 64;

// range(0): 0 off, 1 DC blocker six stages, 2 RMS and envelope, 3 biquad formula.
void BM_Panels(benchmark::State& state) {
  Module module;
  MKitboxPlugin& p = *module.plugin;
  switch (state.range(0)) {
    case 1:
      p.m_DCBlocker.SetParameterEdited(1.0);
      p.m_DCBlockerAttenuation.SetParameterEdited(1.0);
      break;
    case 2:
      p.m_RMS.SetParameterEdited(1.0);
      p.m_Envelope.SetParameterEdited(1.0);
      break;
    case 3:
      p.m_ExpressionPanel.SetParameterEdited(1.0);
      p.m_Expression.SetText("0.3*x + 0.2*x1 - 0.3*x2 - 0.1*y1 + 0.4*y2");
      break;
    default: break;
  }
  p.MarkPendingChange();
  Stereo io(0.4, 0.3);
  BesideCopy(state, io, kRepeats, [&] { module.Block(io.in, io.out); });
}
BENCHMARK(BM_Panels)->ArgName("panel")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_LspCompensationDelay(benchmark::State& state) {
  LspPluginRun lsp;
  if (!lsp.Open("comp-delay-stereo.so")) {
    state.SkipWithError("lsp-plugins-vst is not installed (make bench installs it)");
    return;
  }
  if (!lsp.SetByText("mode", "Samp") || !lsp.SetByNumber("samp", 100)) {
    std::string names;
    for (int i = 0; i < 64; ++i) names += " " + lsp.Name(i);
    state.SkipWithError(("the delay's parameters are not as expected:" + names).c_str());
    return;
  }
  lsp.Start(kSampleRate, kBlock);
  Module module;
  module.plugin->m_Delay.SetParameterEdited(1.0);
  module.plugin->m_DelaySamples.SetParameterEdited(0.01);
  Stereo io(0.4, 0.3);
  BesideLsp(state, lsp, io, kRepeats, [&] { module.Block(io.in, io.out); });
}
BENCHMARK(BM_LspCompensationDelay);

}  // namespace
