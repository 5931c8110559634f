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
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "LspPluginRun.h"
#include "modules/waveshaper/MCurlformPlugin.h"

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
      left[i] = float(0.8 * std::sin(0.05 * i));
      right[i] = float(0.6 * std::sin(0.031 * i));
    }
    in[0] = left.data();
    in[1] = right.data();
    out[0] = outLeft.data();
    out[1] = outRight.data();
  }
};

struct Module {
  Module(int mode, bool asymmetric) {
    MPluginCreateParams params;
    plugin = std::make_unique<MCurlformPlugin>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = kSampleRate;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = kBlock;
    plugin->Setup();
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
  ~Module() { plugin->DestroyPlugin(); }
  void Block(float** in, float** out) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, kBlock);
  }
  std::unique_ptr<MCurlformPlugin> plugin;
};

const char* const kModes[] = {"Linear", "Squared", "Cubic", "Logarithmic"};

void Report(benchmark::State& state, double own) {
  const double blocks = double(state.iterations()) * kRepeats;
  // Samples of one channel per second: both channels' samples over the time of both.
  state.counters["samples_per_s"] = 2 * blocks * kBlock / own;
  state.counters["realtime_factor"] = (blocks * kBlock / kSampleRate) / own;
}

void BM_Mode(benchmark::State& state) {
  Module module(static_cast<int>(state.range(0)), state.range(1) != 0);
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
          for (int c = 0; c < 2; ++c) std::memcpy(io.out[c], io.in[c], sizeof(float) * kBlock);
          benchmark::DoNotOptimize(io.out[0]);
        },
        kRepeats);
  }
  Report(state, own);
  state.counters["ratio_to_copy"] = own / copy;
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
BENCHMARK(BM_Lsp);

}  // namespace
