// Hosts of sub-plug-ins on the audio path: one 64-sample stereo host block through a host
// that runs two gain modules in a chain, each between its slot's input and output meters
// (the order in which a modular host runs its slots). The slot meters' cost shows as the
// ratio of the same blocks with the meters on and off, measured side by side in one run:
// counter on_off_ratio (1.0 = free), with ns_on and ns_off per block.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "../tests/plugin/ModularTestModules.h"

namespace {
using namespace modular_test;

constexpr int kBlock = 64;
constexpr int kBatch = 32;

class ChainHost : public SlotHost {
 public:
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    float** source = inputs;
    for (int i = 0; i < GetSubPluginCount(); ++i) {
      MSubPlugin& slot = *GetSubPlugin(i);
      slot.ProcessMetersSrc(source, n, m_MainChannels);
      slot.m_Plugin->Full_Process(source, outputs, n, m_MIDIState);
      slot.ProcessMetersDst(outputs, n, m_MainChannels);
      source = outputs;
    }
  }
};

struct Chain {
  Chain() : in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock) {
    Prepare(host);
    host.m_Switches.m_SleepOnSilence = 0;
    std::unique_ptr<MPluginDescriptor> gain(NewGainDescriptor());
    for (int i = 0; i < 2; ++i) host.AddSlot(*gain);
    host.Setup();
    host.RequestUpdateParameterSet(0);
    for (int i = 0; i < kBlock; ++i) {
      in0[i] = 0.5f * static_cast<float>(i % 16) / 16.0f;
      in1[i] = -in0[i];
    }
  }
  ~Chain() { host.DestroyPlugin(); }
  void Run() {
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    host.Full_Process(ins, outs, kBlock, transport);
  }
  // Seconds for kBatch blocks with the meters as given.
  double TimeBatch(bool meters) {
    host.SetSubPluginOption(MAudioPluginWithFX::kSlotMeters, meters);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      Run();
      benchmark::DoNotOptimize(out0.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  ChainHost host;
  MMIDIState transport;
  std::vector<float> in0, in1, out0, out1;
};

void BM_SlotMetersOnBesideOff64Stereo(benchmark::State& state) {
  Chain chain;
  double on = 0, off = 0;
  bool onFirst = true;
  for (auto _ : state) {
    // Alternating which goes first evens out cache and clock effects between the two.
    if (onFirst) {
      on += chain.TimeBatch(true);
      off += chain.TimeBatch(false);
    } else {
      off += chain.TimeBatch(false);
      on += chain.TimeBatch(true);
    }
    onFirst = !onFirst;
  }
  const double blocks = static_cast<double>(state.iterations()) * kBatch;
  state.counters["ns_on"] = on * 1e9 / blocks;
  state.counters["ns_off"] = off * 1e9 / blocks;
  state.counters["on_off_ratio"] = off > 0 ? on / off : 0;
  state.SetItemsProcessed(state.iterations() * 2 * kBatch);
}
BENCHMARK(BM_SlotMetersOnBesideOff64Stereo);
}  // namespace
