// The saturation module on one core (thread CPU time), on 64-sample stereo blocks at 48 kHz,
// each figure beside its comparisons run in the same iteration:
//   block/0  the full variant at its defaults ("Soft 1", even harmonics 50 %, clipper)
//   block/1  with the compander on
//   block/2  with the harmonics generator on (2nd 30 %, 3rd 20 %)
//   block/3  the defaults with "Dry/Wet" moving between 90 % and 100 % every block, so every
//            block ramps its mix sample by sample
// Counters: ns per block, the real-time factor and samples per second of the module;
// "kernel_ratio" the saturation kernel alone on the same block (the stage's block kernel as
// the module sets it up, with its gain and mix) over the module, in time, so the share of
// the chain around the kernel shows; "lsp_ratio" the module's real-time factor over that of
// the nearest plug-in of Debian's lsp-plugins-vst, loaded through the test host's VST2 code
// at comparable settings (the limiter at its defaults without oversampling for the
// saturation and harmonics runs, the compressor at its defaults for the compander run).
// Without the package the lsp counters are left out.
// The module does more than either comparator: it keeps a gain report (two sliding
// averages per channel) and, with the compander on, compresses, saturates and then undoes
// the compression, where the comparator only compresses; the harmonics run saturates before
// the generator, which the limiter does not. The curves run through the dispatched block
// kernels (within their tests' tolerance of the scalar form); the report's averages and the
// harmonics generator give the scalar form's values bit for bit.
// A moving mix forms its mix and even ramps once per run for every channel, two lanes at a
// time with the per-sample form's double operations, and skips the input-gain product at a
// steady gain of exactly 1: the output and report bits stay those of the per-sample fill
// (every block hashed over moving and steady mix, gain and even amount, compander and
// harmonics). Measured against the build before that change, alternated, pinned to two
// cores, 5 rounds, medians: block/3 1151 -> 888 ns per block, lsp_ratio 1.38 -> 1.73;
// block/0 unchanged (lsp_ratio 1.87 both).
// The report's sliding averages take a vector form wherever every one of their additions is
// exact (the levels, the values leaving the window and the running sum all multiples of one
// power of two, the sum's reach within 53 bits of it): the differences are then summed a
// vector at a time, which gives the sequential sums bit for bit; other blocks keep the sequential
// loop. No sum changes: outputs and reports hashed old against new, the four settings above,
// blocks of 1, 17, 64 and 512, at the Default, AVX2 and AVX-512 levels, all equal. Measured
// against the build before, alternated, pinned to two cores, 7 rounds, medians (lsp_ratio,
// ns per block): block/0 1.97 -> 2.09 (957 -> 912), block/1 1.70 -> 1.74 (2303 -> 2178),
// block/2 1.87 -> 1.97 (956 -> 910), block/3 1.84 -> 1.92 (974 -> 957); the ratios are the
// steadier figures on the shared machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchClock.h"
#include "HostPlugin.h"
#include "dsp/MSaturation.h"
#include "modules/saturator/MGlowtubePlugin.h"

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

// A plug-in of the lsp package, or nothing when the package is not installed.
std::unique_ptr<GlarvexHost::PluginInstance> OpenLsp(const char* name) {
  try {
    auto library = std::make_shared<GlarvexHost::PluginLibrary>(std::string("/usr/lib/vst/lsp-plugins/") + name);
    auto plugin = GlarvexHost::OpenVst2Plugin(library);
    GlarvexHost::ProcessSettings settings;
    settings.m_SampleRate = kSampleRate;
    settings.m_BlockSize = kBlock;
    plugin->Start(settings);
    return plugin;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void BM_Block(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  MPluginCreateParams params;
  auto plugin = std::make_unique<MGlowtubePlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = kSampleRate;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = kBlock;
  plugin->Setup();
  MGlowtubePlugin& p = *plugin;
  if (variant == 1) {
    p.m_Compander.SetParameterEdited(1.0);
    p.m_Compander.NotifyChanged(0, 0, 0);
  }
  if (variant == 2) {
    p.m_Harmonics.SetParameterEdited(1.0);
    p.m_Harmonics.NotifyChanged(0, 0, 0);
    p.m_HarmonicAmounts[0].SetParameterProcessing(p.m_HarmonicAmounts[0].m_Value.ValueToRatio(0.3));
    p.m_HarmonicAmounts[1].SetParameterProcessing(p.m_HarmonicAmounts[1].m_Value.ValueToRatio(0.2));
  }

  const double wetRatios[2] = {p.m_DryWet.m_Value.ValueToRatio(0.9), p.m_DryWet.m_Value.ValueToRatio(1.0)};
  int wetTurn = 0;

  std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out(2, std::vector<float>(kBlock));
  std::vector<std::vector<float>> kernelOut(2, std::vector<float>(kBlock)), lspOut(2, std::vector<float>(kBlock));
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kBlock; ++i) in[c][i] = float(0.8 * std::sin(0.03 * (c + 1) * i));
  std::vector<float*> ip, op, kp, lp;
  for (auto& c : in) ip.push_back(c.data());
  for (auto& c : out) op.push_back(c.data());
  for (auto& c : kernelOut) kp.push_back(c.data());
  for (auto& c : lspOut) lp.push_back(c.data());

  // The kernel alone, set up as the module sets up its stage at these settings.
  MSaturation kernel;
  const double threshold = p.m_Threshold.GetProcessing();
  kernel.Initialize(0, threshold * threshold, 1, 0);
  MSaturationState states[2];
  const double even = p.m_EvenHarmonics.GetProcessing();

  auto lsp = OpenLsp(variant == 1 ? "compressor-stereo.so" : "limiter-stereo.so");
  int64_t position = 0;

  double own = 0, alone = 0, theirs = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          if (variant == 3) p.m_DryWet.SetParameterProcessing(wetRatios[wetTurn ^= 1]);
          if (p.TakePendingChange()) p.AnyChangeNotify();
          p.ProcessBasicPlugin(ip.data(), op.data(), kBlock);
          benchmark::DoNotOptimize(op[0]);
        },
        kRepeats);
    alone += Seconds(
        [&] {
          kernel.ProcessChannels(states, ip.data(), kp.data(), kBlock, 2, 0, 1.0, 0.0, 1.0, 0.0, even, 0.0);
          benchmark::DoNotOptimize(kp[0]);
        },
        kRepeats);
    if (lsp)
      theirs += Seconds(
          [&] {
            lsp->Process(ip.data(), lp.data(), kBlock, position);
            position += kBlock;
            benchmark::DoNotOptimize(lp[0]);
          },
          kRepeats);
  }
  const double blocks = double(state.iterations()) * kRepeats;
  const double audio = blocks * kBlock / kSampleRate;
  state.counters["ns_per_block"] = own / blocks * 1e9;
  state.counters["realtime_factor"] = audio / own;
  state.counters["samples_per_s"] = blocks * kBlock * 2 / own;
  state.counters["kernel_ratio"] = alone / own;
  if (lsp && theirs > 0) {
    state.counters["lsp_realtime_factor"] = audio / theirs;
    state.counters["lsp_ratio"] = (audio / own) / (audio / theirs);
  }
  lsp.reset();
  plugin->DestroyPlugin();
}
BENCHMARK(BM_Block)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
