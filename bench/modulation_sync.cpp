// The tempo-sync block as its owners run it once per block on the audio thread: Update
// followed by ProcessNoPhase (a delay tap asking for its length in samples) or by Process
// (an LFO asking for its rate and phase), each beside a bare loop of one double division
// run in the same iteration:
//   ns_per_call            one Update plus the Process call
//   division_ns_per_call   one division of the same inputs
// The counter "ratio" is the block's time over the division's (above 1: slower).
#include <benchmark/benchmark.h>

#include <chrono>

#include "modulation/MAudioPluginHostSync.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCalls = 4096;

template <class F>
double Seconds(F&& f) {
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) f(i);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A tap-like block: count, modify and double-speed names, switched on, "1 / 8" dotted.
void Prepare(MAudioPluginHostSync& sync) {
  sync.m_Flags = MAudioPluginHostSync::kCount | MAudioPluginHostSync::kModify | MAudioPluginHostSync::kPhase;
  sync.InitParameters(nullptr);
  sync.m_Enabled.m_Storage.SetQuietly(1);
  sync.m_Length.m_Value.m_Storage.SetQuietly(10);
  sync.m_Type.m_Value.m_Storage.SetQuietly(2);
  sync.m_Count.m_Value.m_Storage.SetQuietly(3);
}

template <class Call>
void Run(benchmark::State& state, Call call) {
  MAudioPluginHostSync sync;
  Prepare(sync);
  MMIDIState transport;
  transport.m_Tempo = 120;
  transport.m_Flags = MMIDIState::kPlaying;
  double own = 0, reference = 0;
  volatile double divisor = 4.0;
  for (auto _ : state) {
    own += Seconds([&](int i) {
      transport.m_PositionInBeats = i * 0.01;
      sync.Update();
      benchmark::DoNotOptimize(call(sync, transport));
    });
    reference += Seconds([&](int i) {
      const double result = 48000.0 * 240.0 / ((120.0 + i * 1e-9) * divisor);
      benchmark::DoNotOptimize(result);
    });
  }
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns_per_call"] = own / calls * 1e9;
  state.counters["division_ns_per_call"] = reference / calls * 1e9;
  state.counters["ratio"] = own / reference;
}

void BM_SyncUpdateAndLength(benchmark::State& state) {
  Run(state, [](MAudioPluginHostSync& sync, MMIDIState& transport) { return sync.ProcessNoPhase(transport, 48000); });
}

void BM_SyncUpdateAndRate(benchmark::State& state) {
  double phase = 0, rate = 0;
  Run(state, [&](MAudioPluginHostSync& sync, MMIDIState& transport) {
    sync.Process(transport, phase, rate, 48000);
    return phase + rate;
  });
}

}  // namespace

BENCHMARK(BM_SyncUpdateAndLength);
BENCHMARK(BM_SyncUpdateAndRate);
