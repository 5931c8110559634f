// The plain delay line in samples per second on one core: 64- and 1024-sample blocks through
// lines of 8, 100 and 5000 samples, both buffer forms, beside memcpy of the same bytes timed
// in the same iterations (thread processor time). "vs_memcpy" is the line's rate over memcpy's.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstring>
#include <vector>

#include "dsp/MEchotrail.h"
#include "BenchClock.h"

namespace {

constexpr int kSamplesPerIteration = 1 << 16;

// range(0) block, range(1) line length, range(2) 1 for the in-place form.
void BM_Echotrail(benchmark::State& state) {
  const int block = static_cast<int>(state.range(0));
  const bool inPlace = state.range(2) != 0;
  MEchotrail<float> line;
  line.SetCount(static_cast<int>(state.range(1)));
  std::vector<float> in(block), out(block);
  for (int i = 0; i < block; ++i) in[i] = static_cast<float>(i % 97) * 0.01f;
  const int blocks = kSamplesPerIteration / block;
  double lineSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int b = 0; b < blocks; ++b) {
      if (inPlace) line.ProcessSamples(in.data(), block);
      else line.ProcessSamples(in.data(), out.data(), block);
      benchmark::ClobberMemory();
    }
    const double t1 = ThreadSeconds();
    for (int b = 0; b < blocks; ++b) {
      std::memcpy(out.data(), in.data(), sizeof(float) * block);
      benchmark::ClobberMemory();
    }
    const double t2 = ThreadSeconds();
    const double linePart = t1 - t0;
    lineSeconds += linePart;
    copySeconds += t2 - t1;
    state.SetIterationTime(linePart);
  }
  const double samples = double(state.iterations()) * blocks * block;
  state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  state.counters["memcpy_samples_per_s"] = samples / copySeconds;
  state.counters["vs_memcpy"] = copySeconds / lineSeconds;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int inPlace : {0, 1})
    for (int block : {64, 1024})
      for (int length : {8, 100, 5000}) b->Args({block, length, inPlace});
}

BENCHMARK(BM_Echotrail)->Apply(Sizes)->UseManualTime();

}  // namespace
