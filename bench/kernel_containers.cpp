#include <benchmark/benchmark.h>

#include "kernel/MEvent.h"
#include "kernel/MHashMap.h"
#include "kernel/MLock.h"
#include "kernel/MStringFormatter.h"

namespace {

void BM_LockEnterExitUncontended(benchmark::State& state) {
  MLock lock;
  for (auto _ : state) {
    lock.Enter(true, 1, false);
    lock.Exit(1);
  }
}
BENCHMARK(BM_LockEnterExitUncontended);

void BM_MapLookup(benchmark::State& state) {
  MHashMapStringT<int, 0> map;
  MString keys[256];
  for (int i = 0; i < 256; ++i) {
    char text[16];
    int length = snprintf(text, sizeof(text), "Parameter%d", i);
    keys[i].SetText8(text, length);
    map.Add(keys[i], i);
  }
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(map.Get(keys[i++ & 255]));
}
BENCHMARK(BM_MapLookup);

void BM_Formatter(benchmark::State& state) {
  for (auto _ : state) {
    MString text = MString::Format("{0:02}:{1:02}:{2:02} at {3.2} dB").arg(12LL).arg(5LL).arg(7LL).arg(-3.25);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_Formatter);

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
  state.SetItemsProcessed(state.iterations() * 16);
  MGlobalsInitialized = 0;
}
BENCHMARK(BM_DeferAndDrain);

}  // namespace
