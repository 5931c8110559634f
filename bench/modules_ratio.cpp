// The ratio family on one core (thread CPU time), each figure beside a comparison run in the
// same iteration:
//   blender/<type>   the blender's array form over 1024 ratios: gain pairs per second,
//                    beside a plain loop of sinf over the same ratios (values per second);
//                    "ratio" is the blender's rate over the sinf loop's
//   block/steady     the ratio module on 64-sample stereo blocks at 48 kHz, ratio held:
//                    ns per block, beside a bare copy of the main input; the real-time
//                    factor
//   block/gliding    the same with the ratio moving in every block
//   multi/gliding    the multi-input module over three stereo inputs, ratio moving
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "modules/ratio/MPortioxMultiPlugin.h"
#include "modules/ratio/MPortioxPlugin.h"
#include "BenchClock.h"

namespace {

constexpr double kSampleRate = 48000;

// The thread's CPU time, so that a loaded machine stretches neither side of a comparison.
template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

void BM_Blender(benchmark::State& state) {
  constexpr int kCount = 1024;
  MPortioxBlender blender;
  blender.m_Type = static_cast<int32_t>(state.range(0));
  std::vector<float> source(kCount), ratios(kCount), in(kCount), out(kCount), sines(kCount);
  for (int i = 0; i < kCount; ++i) source[i] = static_cast<float>(i) / (kCount - 1);
  constexpr int kRepeats = 64;
  double own = 0, reference = 0;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          std::memcpy(ratios.data(), source.data(), sizeof(float) * kCount);
          blender.GetRatioValues(ratios.data(), kCount, in.data(), out.data());
          benchmark::DoNotOptimize(in.data());
          benchmark::DoNotOptimize(out.data());
        },
        kRepeats);
    reference += Seconds(
        [&] {
          for (int i = 0; i < kCount; ++i) sines[i] = std::sin(source[i] * 1.5707964f);
          benchmark::DoNotOptimize(sines.data());
        },
        kRepeats);
  }
  const double values = double(state.iterations()) * kRepeats * kCount;
  state.counters["pairs_per_s"] = values / own;
  state.counters["sinf_per_s"] = values / reference;
  state.counters["ratio"] = reference / own;
  state.SetLabel(MPortioxBlender::MCurveType::Names[state.range(0)]);
}
BENCHMARK(BM_Blender)->DenseRange(0, 7);

template <class T>
struct Module {
  Module() {
    MPluginCreateParams params;
    plugin = std::make_unique<T>(params);
    plugin->InitializePlugin();
    plugin->m_HostSampleRate = kSampleRate;
    plugin->m_FullChannels = 2;
    plugin->m_PreferredMaxBlockSize = 64;
    plugin->Setup();
  }
  ~Module() { plugin->DestroyPlugin(); }
  void Block(float** in, float** out, int n) {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(in, out, n);
  }
  std::unique_ptr<T> plugin;
};

struct Buses {
  std::vector<std::vector<float>> channels;
  std::vector<float*> pointers;
  Buses(int buses, int n) {
    for (int k = 0; k < 2 * buses; ++k) {
      channels.emplace_back(n);
      for (int i = 0; i < n; ++i) channels.back()[i] = float(0.5 * std::sin(0.01 * (k + 1) * i));
    }
    for (auto& c : channels) pointers.push_back(c.data());
  }
};

template <class T>
void RunModule(benchmark::State& state, int buses, bool gliding) {
  constexpr int kBlock = 64;
  Module<T> module;
  module.plugin->m_InputBusCount = buses;
  Buses in(buses, kBlock), out(1, kBlock);
  constexpr int kRepeats = 256;
  double own = 0, reference = 0;
  int k = 0;
  auto& ratio = module.plugin->m_Ratio;
  for (auto _ : state) {
    own += Seconds(
        [&] {
          if (gliding) ratio.SetParameterProcessing((++k & 63) / 64.0);
          module.Block(in.pointers.data(), out.pointers.data(), kBlock);
          benchmark::DoNotOptimize(out.pointers[0]);
        },
        kRepeats);
    reference += Seconds(
        [&] {
          for (int c = 0; c < 2; ++c) std::memcpy(out.pointers[c], in.pointers[c], sizeof(float) * kBlock);
          benchmark::DoNotOptimize(out.pointers[0]);
        },
        kRepeats);
  }
  const double blocks = double(state.iterations()) * kRepeats;
  state.counters["ns_per_block"] = own / blocks * 1e9;
  state.counters["copy_ns_per_block"] = reference / blocks * 1e9;
  state.counters["ratio_to_copy"] = own / reference;
  state.counters["realtime_factor"] = (blocks * kBlock / kSampleRate) / own;
}

void BM_RatioBlockSteady(benchmark::State& state) { RunModule<MPortioxPlugin>(state, 2, false); }
void BM_RatioBlockGliding(benchmark::State& state) { RunModule<MPortioxPlugin>(state, 2, true); }
void BM_RatioMultiGliding(benchmark::State& state) { RunModule<MPortioxMultiPlugin>(state, 3, true); }
BENCHMARK(BM_RatioBlockSteady);
BENCHMARK(BM_RatioBlockGliding);
BENCHMARK(BM_RatioMultiGliding);

}  // namespace
