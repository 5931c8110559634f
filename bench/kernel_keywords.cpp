// Keyword lookups on the load path of settings and GUI definitions: the resolver's hashed
// walk next to a plain scan of the keyword array with the same comparison, over the
// 33-keyword editor modes (the largest array) and the 10 filter types; and the scanner
// reading a time text back.
#include <benchmark/benchmark.h>

#include "kernel/MKeywordTables.h"
#include "kernel/MStringScanner.h"

namespace {
template <class E>
void ResolverLookup(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    MStringT<60> text(E::Names[i]);
    benchmark::DoNotOptimize(E::ParseString(text));
    i = (i + 1) % E::KeywordCount;
  }
  state.SetItemsProcessed(state.iterations());
}

template <class E>
void LinearScan(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    MStringT<60> text(E::Names[i]);
    int found = 0;
    for (int k = 0; k < E::KeywordCount; ++k)
      if (MStringT<60>::CompareStrings(text, 0, MStringT<60>(E::Names[k]), 0, 2147483647) == 0) {
        found = k;
        break;
      }
    benchmark::DoNotOptimize(found);
    i = (i + 1) % E::KeywordCount;
  }
  state.SetItemsProcessed(state.iterations());
}

void ScanTime(benchmark::State& state) {
  MStringT<60> text("12:34:56.789");
  for (auto _ : state) {
    char h = 0, m = 0, s = 0;
    int us = 0;
    MString::Scan("{0:02}:{1:02}:{2:02}.{3}", text).arg(h).arg(m).arg(s).arg(us);
    benchmark::DoNotOptimize(us);
  }
  state.SetItemsProcessed(state.iterations());
}
}  // namespace

BENCHMARK(ResolverLookup<MKeywords::MMultiParameterEditorMode>);
BENCHMARK(LinearScan<MKeywords::MMultiParameterEditorMode>);
BENCHMARK(ResolverLookup<MKeywords::MFilterType>);
BENCHMARK(LinearScan<MKeywords::MFilterType>);
BENCHMARK(ScanTime);
BENCHMARK_MAIN();
