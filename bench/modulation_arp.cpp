// The arpeggiator's per-block work on a plug-in at 48 kHz in 64-sample blocks:
//   - a block without a step (aim: under 1 us), beside a bare 64-sample stereo gain pass;
//   - the worst case (rate 1/64x T at 3200 beats per minute, 128 held notes, the chord row,
//     five octaves), per delivered note, its note-on and note-off together (aim: at most
//     100 ns), beside a bare virtual call that encodes one short message; ns_per_event
//     gives the cost of one of the two events;
//   - the sort of a shuffled pending list of 1024 note-offs, beside copying that list.
// Each figure prints its ratio to its comparison (and to its aim) as counters. The runs also
// count allocations after the set-up: "allocations" must stay 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "BenchAllocations.h"
#include "modulation/MArp.h"
#include "plugin/MAudioPlugin.h"


namespace {

constexpr int kBlock = 64;

class Host : public MAudioPlugin {
 public:
  Host() : MAudioPlugin(MPluginCreateParams{nullptr, "Arp", ""}), m_Arpeggiator(*this) {
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Arp = &m_Arpeggiator;
    m_MIDISampleRate = 48000;
    m_MIDIState.m_Tempo = 120;
    m_MIDIState.m_PositionInBeats = 0;
    m_Arpeggiator.m_Enabled.m_Storage.SetQuietly(1);
  }
  ~Host() override { m_Arp = nullptr; }
  void GenerateMIDIEvent(int, char* bytes) override {
    ++m_Events;
    m_Delivered += (bytes[0] & 0xF0) == 0x90;
  }
  long m_Events = 0;
  MAudioPlugin::MArp m_Arpeggiator;
  long m_Delivered = 0;
};

// A sink the comparison calls through a virtual function, as the arpeggiator calls its host.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Take(char* bytes) { m_Sum += bytes[0] + bytes[1] + bytes[2]; }
  long m_Sum = 0;
};

double BareMessageNanoseconds() {
  Sink* sink = new Sink;
  constexpr int kRuns = 4000000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) {
    char bytes[4] = {static_cast<char>(0x90 | (i & 15)), static_cast<char>(i & 127), 100, 1};
    sink->Take(bytes);
    benchmark::DoNotOptimize(sink->m_Sum);
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRuns;
  delete sink;
  return ns;
}

double GainPassNanoseconds() {
  std::vector<float> l(kBlock, 0.25f), r(kBlock, 0.5f);
  constexpr int kRuns = 400000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRuns; ++i) {
    for (int k = 0; k < kBlock; ++k) {
      l[k] *= 0.999f;
      r[k] *= 1.001f;
    }
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRuns;
}

void Counters(benchmark::State& bench, double ns, double comparison, double aim, long allocations) {
  bench.counters["ns"] = ns;
  bench.counters["comparison_ns"] = comparison;
  bench.counters["ratio_to_comparison"] = ns / comparison;
  bench.counters["ratio_to_aim"] = ns / aim;
  bench.counters["allocations"] = static_cast<double>(allocations);
}

void BM_Arp_BlockWithoutStep(benchmark::State& bench) {
  const double comparison = GainPassNanoseconds();
  Host host;
  host.m_Arpeggiator.m_Tempo.m_Value.m_Storage.SetQuietly(60);  // a step every 24000 samples
  host.m_Arpeggiator.m_Rate.m_Value.m_Storage.SetQuietly(0);
  MMIDINoteParams note;
  note.m_Kind = MMIDINoteParams::kNoteOn;
  note.m_Note = 60;
  note.m_Velocity = 1;
  host.m_Arpeggiator.ProcessNotePerformCore(note, 1);
  host.m_Arpeggiator.Process(kBlock);  // the first step
  double seconds = 0;
  long blocks = 0;
  g_Allocations = 0;
  g_Armed = true;
  for (auto _ : bench) {
    // Restart the stretch between two steps every 300 blocks (19200 samples).
    if (blocks % 300 == 0) {
      host.m_Arpeggiator.m_TimeBase = 0;
      host.m_Arpeggiator.m_NextStepTime = 1;
    }
    const auto start = std::chrono::steady_clock::now();
    host.m_Arpeggiator.Process(kBlock);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++blocks;
  }
  g_Armed = false;
  Counters(bench, seconds * 1e9 / static_cast<double>(blocks), comparison, 1000, g_Allocations.load());
}

void BM_Arp_WorstCasePerNote(benchmark::State& bench) {
  const double comparison = BareMessageNanoseconds();
  Host host;
  MAudioPlugin::MArp& arp = host.m_Arpeggiator;
  arp.m_Tempo.m_Value.m_Storage.SetQuietly(3200);
  arp.m_Rate.m_Value.m_Storage.SetQuietly(9);
  arp.m_Octaves.m_Value.m_Storage.SetQuietly(5);
  MAudioPlugin::MArp::MBank& bank = *arp.GetBank(1);
  for (auto& row : bank.m_Matrix) std::fill(std::begin(row), std::end(row), 0);
  std::fill(std::begin(bank.m_Matrix[24]), std::end(bank.m_Matrix[24]), 1);
  for (auto& row : bank.m_OctaveMatrix) std::fill(std::begin(row), std::end(row), 1);
  for (int n = 0; n < 128; ++n) {
    MMIDINoteParams note;
    note.m_Kind = MMIDINoteParams::kNoteOn;
    note.m_Note = static_cast<int8_t>(n);
    note.m_Velocity = 1;
    arp.ProcessNote(note);
  }
  for (int i = 0; i < 100; ++i) arp.Process(kBlock);
  double seconds = 0;
  host.m_Delivered = 0;
  host.m_Events = 0;
  g_Allocations = 0;
  g_Armed = true;
  for (auto _ : bench) {
    const auto start = std::chrono::steady_clock::now();
    arp.Process(kBlock);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_Armed = false;
  const double perNote = host.m_Delivered ? seconds * 1e9 / static_cast<double>(host.m_Delivered) : 0;
  Counters(bench, perNote, comparison, 100, g_Allocations.load());
  bench.counters["notes_per_block"] = static_cast<double>(host.m_Delivered) / static_cast<double>(bench.iterations());
  // Each note is two events (its note-on and its note-off), each delivered the same way.
  bench.counters["ns_per_event"] = host.m_Events ? seconds * 1e9 / static_cast<double>(host.m_Events) : 0;
}

void BM_Arp_PendingSort(benchmark::State& bench) {
  Host host;
  MAudioPlugin::MArp& arp = host.m_Arpeggiator;
  std::vector<MMIDINoteParams> shuffled(1024);
  std::mt19937 random(7);
  for (size_t i = 0; i < shuffled.size(); ++i) {
    shuffled[i].m_SampleOffset = 64 + static_cast<int32_t>(random() % 4096);
    shuffled[i].m_Channel = static_cast<int8_t>(random() % 16);
    shuffled[i].m_Note = static_cast<int8_t>(random() % 128);
  }
  std::vector<MMIDINoteParams> copy;
  copy.reserve(shuffled.size());
  double copySeconds = 0, seconds = 0;
  g_Allocations = 0;
  g_Armed = true;
  for (auto _ : bench) {
    auto start = std::chrono::steady_clock::now();
    copy.assign(shuffled.begin(), shuffled.end());
    benchmark::DoNotOptimize(copy.data());
    copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    arp.m_Pending.assign(shuffled.begin(), shuffled.end());
    arp.m_TimeBase = 0;
    arp.m_NextStepTime = 1e6;  // no step: only the pending list
    start = std::chrono::steady_clock::now();
    arp.Process(kBlock);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_Armed = false;
  const double n = static_cast<double>(bench.iterations());
  Counters(bench, seconds * 1e9 / n, copySeconds * 1e9 / n, 1e9, g_Allocations.load());
}

BENCHMARK(BM_Arp_BlockWithoutStep);
BENCHMARK(BM_Arp_WorstCasePerNote);
BENCHMARK(BM_Arp_PendingSort);

}  // namespace
