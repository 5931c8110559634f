// Kernel primitives beside the standard tool a developer would use instead, both timed in
// the same iterations on this thread's processor time. Each "vs_*" counter is the
// primitive's time over the comparator's (1 means as fast, below 1 faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/MEvent.h"
#include "kernel/MHashMap.h"
#include "kernel/MLock.h"
#include "kernel/MStringFormatter.h"
#include "BenchClock.h"

namespace {

// Runs ours and theirs kRounds times each per iteration; reports ours (all rounds) as the
// iteration time and the ratio as counter name.
constexpr int kRounds = 1024;
// The middle clock reading closes our loop and opens the comparator's, so a round of both needs
// three readings and no gap is charged to either side. Both callables receive the round index 0 to
// 1023 and may use it to choose their data.
template <class Ours, class Theirs>
void Compare(benchmark::State& state, const char* name, Ours&& ours, Theirs&& theirs) {
  double oursSeconds = 0, theirsSeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kRounds; ++i) ours(i);
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kRounds; ++i) theirs(i);
    const double t2 = ThreadSeconds();
    oursSeconds += t1 - t0;
    theirsSeconds += t2 - t1;
    // Only our share is handed to the library, which takes it into account only for benchmarks
    // registered with UseManualTime. The comparator's time shows up in the counters alone.
    state.SetIterationTime(t1 - t0);
  }
  // Each iteration holds 1024 calls, so a single iteration in which ours takes 20480 ns reports 20
  // in "ns".
  const double operations = double(state.iterations()) * kRounds;
  state.counters["ns"] = oursSeconds * 1e9 / operations;
  state.counters["ns_comparator"] = theirsSeconds * 1e9 / operations;
  state.counters[name] = oursSeconds / theirsSeconds;
}

void BM_LockEnterExitUncontended(benchmark::State& state) {
  MLock lock;
  std::mutex mutex;
  Compare(
      state, "vs_std_mutex",
      [&](int) {
        lock.Enter(true, 1, false);
        // The barrier makes the compiler assume memory is read and written while the lock is held,
        // as a real critical section would do, so the two calls cannot be treated as adjacent.
        benchmark::ClobberMemory();
        lock.Exit(1);
      },
      [&](int) {
        mutex.lock();
        benchmark::ClobberMemory();
        mutex.unlock();
      });
}
BENCHMARK(BM_LockEnterExitUncontended)->UseManualTime();

void BM_MapLookup(benchmark::State& state) {
  MHashMapStringT<int, 0> map;
  std::unordered_map<std::string, int> standard;
  // Both key sets are built before timing starts, so the loops measure the lookup and not the
  // making of a key.
  MString keys[256];
  std::string standardKeys[256];
  for (int i = 0; i < 256; ++i) {
    char text[16];
    int length = snprintf(text, sizeof(text), "Parameter%d", i);
    keys[i].SetText8(text, length);
    map.Add(keys[i], i);
    standardKeys[i].assign(text, length);
    standard.emplace(standardKeys[i], i);
  }
  // The mask wraps 1024 rounds over the 256 keys, so each key is looked up four times per
  // iteration, and each was added above.
  Compare(
      state, "vs_unordered_map", [&](int i) { benchmark::DoNotOptimize(map.Get(keys[i & 255])); },
      [&](int i) {
        auto found = standard.find(standardKeys[i & 255]);
        benchmark::DoNotOptimize(found == standard.end() ? nullptr : &found->second);
      });
}
BENCHMARK(BM_MapLookup)->UseManualTime();

void BM_Formatter(benchmark::State& state) {
  Compare(
      state, "vs_snprintf",
      [](int) {
        MString text = MString::Format("{0:02}:{1:02}:{2:02} at {3.2} dB").arg(12LL).arg(5LL).arg(7LL).arg(-3.25);
        benchmark::DoNotOptimize(text);
      },
      [](int) {
        // The comparator writes into a stack buffer that is reused without allocation, while our
        // side creates and destroys a string object in each round.
        char text[64];
        int length = snprintf(text, sizeof(text), "%02lld:%02lld:%02lld at %.2f dB", 12LL, 5LL, 7LL, -3.25);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(length);
      });
}
BENCHMARK(BM_Formatter)->UseManualTime();

struct Sink : MEventTarget {
  int64_t sum = 0;
  void On(MOnNotifyParams& params) { sum += params.m_Data; }
};

void BM_DeferAndDrain(benchmark::State& state) {
  MGlobalsInitialized = 1;
  MEventProcessor queue;
  MEvent<MOnNotifyParams> event;
  Sink sink;
  event.Add(&sink, &Sink::On);
  MOnNotifyParams params;
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) {
      params.m_Data = i;
      event.Execute(queue, params);
    }
    queue.ExecuteEvents();
  }
  benchmark::DoNotOptimize(sink.sum);
  // An iteration executes the event for 16 values, 0 to 15, and then drains the queue, so the item
  // rate covers queueing and handling together.
  state.SetItemsProcessed(state.iterations() * 16);
  MGlobalsInitialized = 0;
}
BENCHMARK(BM_DeferAndDrain);

}  // namespace
