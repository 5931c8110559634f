// The envelope's per-block work of a modulator in envelope mode: SetTempo plus one read-out
// of a 64-sample block at 48 kHz with the tremolo on, in the sustain and in the release,
// beside one bare linearly interpolated read of an 8192-sample table measured in the same
// run. Counters: ns per block and its ratio to the bare read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "modulation/MADSR.h"

namespace {

constexpr int kBlock = 64;

// ns of one interpolated read of a table at an advancing phase.
double TableReadNanoseconds() {
  std::vector<float> table(8194);
  for (int i = 0; i < 8194; ++i) table[i] = static_cast<float>(std::sin(i * 7.669903939428206e-4));
  constexpr int kRuns = 2000000;
  double phase = 0.1;
  float sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) {
    const double scaled = 8192 * phase;
    const double whole = std::trunc(scaled);
    const long long index = static_cast<long long>(whole) % 8192;
    const float f = static_cast<float>(scaled - whole);
    sum += table[index] + (table[index + 1] - table[index]) * f;
    phase += 1.25e-4 * kBlock;
    benchmark::DoNotOptimize(sum);
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void Run(benchmark::State& bench, bool release) {
  const double comparison = TableReadNanoseconds();
  MADSR envelope;
  envelope.m_SampleRate = 48000;
  envelope.m_Processing[MADSR::kTremoloDepth] = 0.3;
  envelope.m_Processing[MADSR::kRelease] = 1e6;  // a release that lasts through the run
  envelope.m_TremoloInDecayStage = true;
  envelope.m_TremoloInReleaseStage = true;
  envelope.m_TimeSync = 1;
  envelope.m_TremoloTempoSync = 15;
  envelope.Initialize();
  MADSR::State state;
  envelope.Start(state, 0, nullptr);
  for (int i = 0; i < 100; ++i) envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, kBlock);
  if (release) {
    envelope.Stop(state, 0, true, nullptr);
    envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, kBlock);
  }
  double seconds = 0;
  double sum = 0;
  for (auto _ : bench) {
    const auto start = std::chrono::steady_clock::now();
    envelope.SetTempo(envelope.m_Shared, 120);
    sum += envelope.GetT<MBoolValue<true>, MBoolValue<true>>(state, kBlock);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(sum);
  }
  const double ns = seconds * 1e9 / static_cast<double>(bench.iterations());
  bench.counters["ns_per_block"] = ns;
  bench.counters["table_read_ns"] = comparison;
  bench.counters["ratio_to_table_read"] = ns / comparison;
}

void BM_Envelope_SustainWithTremolo(benchmark::State& bench) { Run(bench, false); }
void BM_Envelope_ReleaseWithTremolo(benchmark::State& bench) { Run(bench, true); }

BENCHMARK(BM_Envelope_SustainWithTremolo);
BENCHMARK(BM_Envelope_ReleaseWithTremolo);

}  // namespace
