// The volume and panorama module on one core (thread CPU time): 64-sample stereo blocks at
// 48 kHz through its block road
//   block/0   at the defaults (every stage steady at its neutral value)
//   block/1   with a panorama and a widening that move in every block, a gain, a volume,
//             trims and a pan law away from their neutral values
// beside a bare copy of the two channels in the same iteration: ns per block, samples per
// second per core, the real-time factor and "ratio", the copy's time over ours.
// Debian's lsp-plugins-vst has no plain gain and panorama plug-in, so no outside comparator
// runs here.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BenchClock.h"
#include "modules/volpan/MVolumePanoramaPlugin.h"

namespace {

constexpr double kSampleRate = 48000;

template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

template <class P>
void Set(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
}

void BM_Block(benchmark::State& state) {
  constexpr int kBlock = 64;
  const bool moving = state.range(0) != 0;
  MPluginCreateParams params;
  auto plugin = std::make_unique<MVolumePanoramaPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = kSampleRate;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = kBlock;
  plugin->Setup();
  MVolumePanoramaPlugin& p = *plugin;
  if (moving) {
    Set(p.m_Gain, 3);
    Set(p.m_Volume, 0.8);
    Set(p.m_GainLeft, -2);
    Set(p.m_GainRight, 1);
    Set(p.m_PanoramaLaw, 3);
  }
  std::vector<std::vector<float>> in(2, std::vector<float>(kBlock)), out = in, copy = in;
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kBlock; ++i) in[c][i] = float(0.5 * std::sin(0.01 * (c + 1) * i));
  float* ip[2] = {in[0].data(), in[1].data()};
  float* op[2] = {out[0].data(), out[1].data()};
  constexpr int kRepeats = 256;
  double own = 0, reference = 0;
  int step = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          if (moving) {
            ++step;
            Set(p.m_Panorama, std::sin(0.01 * step));
            Set(p.m_Widening, 0.5 + 0.5 * std::sin(0.013 * step));
          }
          if (p.TakePendingChange()) p.AnyChangeNotify();
          p.ProcessBasicPlugin(ip, op, kBlock);
          benchmark::DoNotOptimize(op[0]);
        },
        kRepeats);
    reference += Seconds(
        [&] {
          for (int c = 0; c < 2; ++c) std::memcpy(copy[c].data(), in[c].data(), sizeof(float) * kBlock);
          benchmark::DoNotOptimize(copy[0].data());
        },
        kRepeats);
  }
  const double blocks = double(state.iterations()) * kRepeats;
  state.counters["ns_per_block"] = own / blocks * 1e9;
  state.counters["samples_per_s"] = blocks * kBlock * 2 / own;
  state.counters["realtime_factor"] = (blocks * kBlock / kSampleRate) / own;
  state.counters["ratio"] = reference / own;
  plugin->DestroyPlugin();
}
BENCHMARK(BM_Block)->Arg(0)->Arg(1);

}  // namespace
