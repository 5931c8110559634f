// The utility module on one core (thread CPU time), 64-sample stereo blocks at 48 kHz, each
// figure beside a comparison run in the same iteration:
//   panels/off       every panel off: ns per block beside a bare copy of the block
//                    ("ratio_to_copy"; the plain panels should stay within 2x)
//   panels/dc6       the DC blocker at six stages
//   panels/rmsenv    RMS and envelope
//   panels/biquad    the help text's biquad formula (report only)
// and, as the nearest plug-in of Debian's lsp-plugins-vst, its compensation delay beside
// the delay panel, both delaying by 100 samples ("ratio_to_lsp": their time over ours).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "LspPluginRun.h"
#include "modules/utility/MKitboxPlugin.h"

namespace {

constexpr double kSampleRate = 48000;
constexpr int kBlock = 64;
constexpr int kRepeats = 64;

template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

struct Module {
  Module() {
    MPluginCreateParams params;
    plugin = std::make_unique<MKitboxPlugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = kSampleRate;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = kBlock;
    plugin->Setup();
  }
  ~Module() { plugin->DestroyPlugin(); }
  void Block(float** in, float** out) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, kBlock);
  }
  std::unique_ptr<MKitboxPlugin> plugin;
};

struct Stereo {
  Stereo() : a(kBlock), b(kBlock), x(kBlock), y(kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      a[i] = 0.4f * static_cast<float>(std::sin(0.05 * i));
      b[i] = 0.3f * static_cast<float>(std::cos(0.031 * i));
    }
    in[0] = a.data();
    in[1] = b.data();
    out[0] = x.data();
    out[1] = y.data();
  }
  std::vector<float> a, b, x, y;
  float* in[2];
  float* out[2];
};

void Report(benchmark::State& state, double own) {
  const double blocks = double(state.iterations()) * kRepeats;
  state.counters["ns_per_block"] = 1e9 * own / blocks;
  state.counters["realtime_factor"] = blocks * kBlock / kSampleRate / own;
}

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
  Stereo io;
  double own = 0, copy = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          module.Block(io.in, io.out);
          benchmark::DoNotOptimize(io.out[0]);
        },
        kRepeats);
    copy += Seconds(
        [&] {
          std::memcpy(io.out[0], io.in[0], sizeof(float) * kBlock);
          std::memcpy(io.out[1], io.in[1], sizeof(float) * kBlock);
          benchmark::DoNotOptimize(io.out[0]);
          benchmark::ClobberMemory();
        },
        kRepeats);
  }
  Report(state, own);
  state.counters["ratio_to_copy"] = own / copy;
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
BENCHMARK(BM_LspCompensationDelay);

}  // namespace
