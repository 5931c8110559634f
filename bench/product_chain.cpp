// The whole product on one core (thread CPU time): its stored configuration loaded, 64-sample
// stereo host blocks at 48 kHz (main input and a silent side chain) through the host entry
// (MAudioPluginInterface::ProcessAudio), as plugin_road.cpp drives its pass-through module.
//   chain/1   without oversampling
//   chain/8   at 8x oversampling (the modules then run 512-sample blocks at 384 kHz)
// In the same iterations, alternately:
//   - the live modules of the chain on their own: every enabled, unbypassed module of the
//     grid and of the nested host's current bank, each handed the block it gets in the chain
//     (64 x factor samples) straight through its ProcessBasicPlugin, summed: "modules_ns";
//   - the macro controls' per-block step alone (the engine's loop over all 81 macro
//     controls' ProcessBeforeAudioProcessing): "macros_ns".
// Counters: ns_per_block and realtime_factor of the chain, "chain_over_modules" (the chain's
// time over the sum of its modules': the cost of the road, routing, latency compensation,
// oversampling and macro controls), "macro_share" (the macro controls' step over the chain)
// and the number of live modules. The macro controls' step waits on each list lock and the
// processing lock, so it is measured as the engine runs it, locks included.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../tests/plugin/RoadFixture.h"
#include "BenchClock.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPluginModular.h"
#include "product/MCustomPlugin.h"

namespace {

constexpr int kBlock = 64;
constexpr double kSampleRate = 48000;

template <class F>
double Seconds(F&& f, int repeats) {
  const double start = ThreadSeconds();
  for (int i = 0; i < repeats; ++i) f();
  return ThreadSeconds() - start;
}

// Four channels of n samples: two tones on the main input, silence on the side chain. A
// module with many inputs (the 17-input blend) reads further pairs: they repeat the four.
struct Channels {
  explicit Channels(int n) : data(4, std::vector<float>(static_cast<size_t>(n))), out(2, std::vector<float>(static_cast<size_t>(n))) {
    for (int i = 0; i < n; ++i) {
      data[0][static_cast<size_t>(i)] = float(0.3 * std::sin(0.0288 * i) + 0.2 * std::sin(0.0432 * i));
      data[1][static_cast<size_t>(i)] = float(0.3 * std::sin(0.0288 * i + 1.0) + 0.2 * std::sin(0.0432 * i + 1.0));
    }
    for (int c = 0; c < kMaxInputs; ++c) in[c] = data[static_cast<size_t>(c % 4)].data();
    for (int c = 0; c < 2; ++c) outs[c] = out[static_cast<size_t>(c)].data();
  }
  std::vector<std::vector<float>> data, out;
  static constexpr int kMaxInputs = 2 * 64;
  float* in[kMaxInputs];
  float* outs[2];
};

// The live modules of a modular host: enabled and not bypassed; a nested modular host
// counts by its own live modules.
void CollectLiveModules(MAudioPluginWithFX& host, std::vector<MAudioPlugin*>& live) {
  for (int i = 0; i < host.GetSubPluginCount(); ++i) {
    auto* slot = static_cast<MAudioPluginModular::MModularSubPlugin*>(host.GetSubPlugin(i));
    MAudioPlugin* module = slot->m_Plugin;
    if (!module || !slot->m_Enabled.IsOn() || module->IsBypassed()) continue;
    if (auto* nested = dynamic_cast<MAudioPluginModular*>(module)) CollectLiveModules(*nested, live);
    else live.push_back(module);
  }
}

struct Product {
  explicit Product(int factor) : block(kBlock), moduleBlock(kBlock * factor) {
    MPluginCreateParams params{nullptr, MCustomPlugin::kIdentity, ""};
    product = new MCustomPlugin(params);  // owned by the host face
    host.SetPlugin(*product, "VST3");
    host.SetSampleRate(kSampleRate);
    host.SetChannels(2, 2);
    product->m_Switches.m_SleepOnSilence = 0;
    if (factor > 1) product->SetOversamplingFactor(factor);
    host.Setup(false);
    host.m_HostInputChannels = 2;  // per bus: main input and side chain
    host.m_HostOutputChannels = 2;
    CollectLiveModules(*product, live);
  }
  void Chain() {
    host.ProcessAudio(block.in, block.outs, kBlock);
    benchmark::DoNotOptimize(block.outs[0]);
  }
  void Modules() {
    const int n = static_cast<int>(moduleBlock.data[0].size());
    for (MAudioPlugin* module : live) {
      if (module->TakePendingChange()) module->AnyChangeNotify();
      module->ProcessBasicPlugin(moduleBlock.in, moduleBlock.outs, n);
    }
    benchmark::DoNotOptimize(moduleBlock.outs[0]);
  }
  void Macros() {
    for (int i = 0; i < product->m_MultiParameters.GetCount(); ++i)
      product->m_MultiParameters[i]->ProcessBeforeAudioProcessing(kBlock);
  }
  road_test::Host host;
  MCustomPlugin* product = nullptr;
  Channels block, moduleBlock;
  std::vector<MAudioPlugin*> live;
};

void BM_ProductChain(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  Product p(factor);
  // Settle the glides and the first blocks' set-up work.
  for (int i = 0; i < 200; ++i) p.Chain();
  constexpr int kRepeats = 32;
  double chain = 0, modules = 0, macros = 0;
  for (auto _ : state) {
    chain += Seconds([&] { p.Chain(); }, kRepeats);
    modules += Seconds([&] { p.Modules(); }, kRepeats);
    macros += Seconds([&] { p.Macros(); }, kRepeats);
  }
  const double blocks = double(state.iterations()) * kRepeats;
  if (!(chain > 0) || blocks <= 0) return;
  state.counters["ns_per_block"] = 1e9 * chain / blocks;
  state.counters["realtime_factor"] = blocks * kBlock / kSampleRate / chain;
  state.counters["modules_ns"] = 1e9 * modules / blocks;
  state.counters["macros_ns"] = 1e9 * macros / blocks;
  state.counters["live_modules"] = double(p.live.size());
  if (modules > 0) state.counters["chain_over_modules"] = chain / modules;
  state.counters["macro_share"] = macros / chain;
}
BENCHMARK(BM_ProductChain)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
