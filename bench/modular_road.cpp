// Hosts of sub-plug-ins on the audio path.
//
// BM_SlotMetersOnBesideOff64Stereo: one 64-sample stereo host block through a host that
// runs two gain modules in a chain, each between its slot's input and output meters. The
// slot meters' cost shows as the ratio of the same blocks with the meters on and off,
// measured side by side in one run: counter on_off_ratio (1.0 = free), with ns_on and
// ns_off per block.
//
// BM_GridRoad/<samples>/<meters>: a modular host whose 6 x 16 grid is full of copy modules
// (96 processors), one stereo block of 32, 128 or 512 samples, slot meters off (0) or on
// (1). Counters: ns_per_processor (the whole host block divided by the processors: the
// grid's road plus each module's own engine road around a copy), memcpy_ns (one bare
// memcpy of a processor's lanes, both channels), ratio_to_memcpy, cpu_ns_per_processor
// (the same in the thread's processor time, which a loaded machine does not inflate), and
// block_share (the host block's time as a share of the block's real time at 48 kHz; the
// aim at 512 samples is under 0.02).
//
// BM_GridAnalysis64x16: the analysis of a full 64 x 16 grid of copy modules (1024
// processors) without module set-up, as a host re-analyses under its audio locks.
// Counters: us_per_analysis and ratio_to_1ms (the aim is under 1), and the same in the
// thread's processor time (cpu_...), which a loaded machine does not inflate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "../tests/plugin/ModularTestModules.h"
#include "kernel/MEventProcessor.h"
#include "plugin/MAudioPluginModular.h"
#include "BenchClock.h"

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

// out = in, channel by channel.
class CopyModule : public MAudioPlugin {
 public:
  explicit CopyModule(const MPluginCreateParams& params) : MAudioPlugin(params) {}
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    for (int c = 0; c < m_MainChannels; ++c) std::memcpy(outputs[c], inputs[c], sizeof(float) * n);
  }
};
MAudioPlugin& CreateCopy(MPluginCreateParams& params) { return *new CopyModule(params); }

// A modular host of lanes x 16 copy modules, stereo at 48 kHz.
struct Grid {
  explicit Grid(int lanes, int blockSize) : in(blockSize), out0(blockSize), out1(blockSize) {
    host.Descriptors.Add(new MPluginDescriptor("Copy", "", "", "Utility", CreateCopy, 1, 1, 0));
    host.m_LaneCount = lanes;
    host.m_Switches.m_SleepOnSilence = 0;
    host.m_PreferredMaxBlockSize = blockSize;
    Prepare(host);
    for (int x = 0; x < lanes; ++x)
      for (int y = 0; y < MAudioPluginModular::kGridHeight; ++y)
        host.PutPlugin(MVector2DT<int>(x, y), *host.Descriptors[0], 0);
    host.ProcessGridAndUpdate();
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.25f * static_cast<float>(i % 32) / 32.0f;
  }
  ~Grid() {
    host.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  void Run() {
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {out0.data(), out1.data()};
    host.Full_Process(ins, outs, static_cast<int>(in.size()), transport);
  }
  MAudioPluginModular host{MPluginCreateParams{nullptr, "GridBench", ""}};
  MMIDIState transport;
  std::vector<float> in, out0, out1;
};

void BM_GridRoad(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Grid grid(6, n);
  grid.host.SetSubPluginOption(MAudioPluginWithFX::kSlotMeters, state.range(1) != 0);
  const int processors = grid.host.Processors.GetCount();
  // The comparison: one processor's lanes copied bare, both channels.
  std::vector<float> a(2 * static_cast<size_t>(n), 0.5f), b(2 * static_cast<size_t>(n));
  double road = 0, copy = 0, cpu = 0;
  for (auto _ : state) {
    const double cpuStart = ThreadSeconds();
    auto start = std::chrono::steady_clock::now();
    grid.Run();
    benchmark::DoNotOptimize(grid.out0.data());
    auto middle = std::chrono::steady_clock::now();
    cpu += ThreadSeconds() - cpuStart;
    for (int i = 0; i < processors; ++i) {
      std::memcpy(b.data(), a.data(), sizeof(float) * a.size());
      benchmark::DoNotOptimize(b.data());
      benchmark::ClobberMemory();
    }
    auto end = std::chrono::steady_clock::now();
    road += std::chrono::duration<double>(middle - start).count();
    copy += std::chrono::duration<double>(end - middle).count();
  }
  const double blocks = static_cast<double>(state.iterations());
  const double perProcessor = road * 1e9 / blocks / processors;
  const double perCopy = copy * 1e9 / blocks / processors;
  state.counters["processors"] = processors;
  state.counters["ns_per_processor"] = perProcessor;
  state.counters["cpu_ns_per_processor"] = cpu * 1e9 / blocks / processors;
  state.counters["memcpy_ns"] = perCopy;
  state.counters["ratio_to_memcpy"] = perCopy > 0 ? perProcessor / perCopy : 0;
  state.counters["block_share"] = road / blocks / (n / 48000.0);
  state.SetItemsProcessed(state.iterations() * processors);
}
BENCHMARK(BM_GridRoad)->ArgsProduct({{32, 128, 512}, {0, 1}});

void BM_GridAnalysis64x16(benchmark::State& state) {
  Grid grid(64, 512);
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    const double cpuStart = ThreadSeconds();
    const auto start = std::chrono::steady_clock::now();
    grid.host.ProcessGrid(0);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu += ThreadSeconds() - cpuStart;
  }
  const double us = seconds * 1e6 / static_cast<double>(state.iterations());
  const double cpuUs = cpu * 1e6 / static_cast<double>(state.iterations());
  state.counters["processors"] = grid.host.Processors.GetCount();
  state.counters["us_per_analysis"] = us;
  state.counters["cpu_us_per_analysis"] = cpuUs;
  state.counters["ratio_to_1ms"] = us / 1000.0;
  state.counters["cpu_ratio_to_1ms"] = cpuUs / 1000.0;
}
BENCHMARK(BM_GridAnalysis64x16)->Unit(benchmark::kMicrosecond);

}  // namespace
