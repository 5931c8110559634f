// Per-parameter modulation on the audio path: GenerateModulation of one parameter for one
// voice and block (one streamed row; four rows of two items each) and the analog drift
// walk alone, in samples per second, each beside a plain loop that adds a constant to the
// same block (measured in the same run); the counter ratio_to_add_constant is the figure
// divided by that loop's rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "modulation/MModulationManager.h"
#include "modulation/MModulationProcessor.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"

namespace {

class RampSource : public MModulationSource {
 public:
  RampSource(const char* name, bool constant) : m_Constant(constant) { m_Name = name; }
  bool IsConstantInBlock(const MVoiceInfo&, void*, int) override { return m_Constant; }
  double GetSourceValue(const MVoiceInfo&, void*, MParameter*, int, bool) override { return 0.25; }
  // A copy of a prepared ramp: the figures measure the processor, not a source.
  void GenerateSourceStream(const MVoiceInfo&, void*, MParameter*, float* out, int count) override {
    std::memcpy(out, m_Ramp.data(), static_cast<size_t>(count) * sizeof(float));
  }
  bool m_Constant;
  std::vector<float> m_Ramp = [] {
    std::vector<float> ramp(4096);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i % 1024) * (1.0f / 1024);
    return ramp;
  }();
};

// The comparison: a block plus a constant, as a loop the compiler may vectorise.
__attribute__((noinline)) void AddConstant(float* out, int count, float value) {
  for (int i = 0; i < count; ++i) out[i] += value;
}

// Samples per second of AddConstant over blocks of count samples (timed once per count).
double AddConstantRate(int count) {
  std::vector<float> block(static_cast<size_t>(count), 0.f);
  const auto start = std::chrono::steady_clock::now();
  long long samples = 0;
  double elapsed = 0;
  do {
    for (int i = 0; i < 1000; ++i) {
      AddConstant(block.data(), count, 1e-7f);
      benchmark::DoNotOptimize(block.data());
    }
    samples += 1000LL * count;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } while (elapsed < 0.05);
  return static_cast<double>(samples) / elapsed;
}

// The rate of the timed loop (seconds measured around it) and its ratio to AddConstant's.
void Report(benchmark::State& state, int count, double seconds) {
  const double samples = static_cast<double>(state.iterations()) * count;
  state.counters["samples_per_s"] = benchmark::Counter(samples, benchmark::Counter::kIsRate);
  const double comparison = AddConstantRate(count);
  state.counters["add_constant_per_s"] = comparison;
  state.counters["ratio_to_add_constant"] = seconds > 0 ? samples / seconds / comparison : 0;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Host {
  explicit Host(int rows) {
    manager.AddSource(ramp);
    manager.AddSource(constant);
    records.Initialize(2);
    records.SetActive(0, true);
    records.SetActive(1, true);
    voice.m_Modulation = &records;
    target.SetD(nullptr, "Target", "Target", "");
    target.EnableModulation(manager);
    MModulationProcessor& p = *target.m_ModulationProcessor;
    p.m_Data->m_Depth->SetProcessing(0.5);
    p.m_RowCount = rows;
    for (int r = 0; r < rows; ++r) {
      p.m_Data->m_Items[r][0].m_Source = 0;
      p.m_Data->m_Items[r][0].m_Amount->SetProcessing(0.5);
      p.m_ItemCounts[r] = 1;
      if (rows > 1) {
        p.m_Data->m_Items[r][1].m_Source = r % 2;
        p.m_Data->m_Items[r][1].m_Operator = MModulationProcessorOp::Add;
        p.m_Data->m_Items[r][1].m_Amount->SetProcessing(0.25);
        p.m_ItemCounts[r] = 2;
      }
    }
  }
  RampSource ramp{"Ramp", false};
  RampSource constant{"Constant", true};
  MModulationManager manager;
  MModulationManagerVoice records;
  MVoiceInfo voice;
  MParameterDoubleT<MValuePercents, double> target{MTypeStorage<double, double>(0.5), 0.0, 1.0};
};

void BM_GenerateModulation(benchmark::State& state, int rows) {
  const int count = static_cast<int>(state.range(0));
  Host host(rows);
  std::vector<float> positions(static_cast<size_t>(count), 0.5f);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    host.records.BeginBlock();
    host.target.m_ModulationProcessor->GenerateModulation(host.voice, positions.data(), count);
    benchmark::DoNotOptimize(positions.data());
  }
  Report(state, count, Since(start));
}

void BM_DriftWalk(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<float> out(static_cast<size_t>(count), 0.f);
  MAnalogDriftState drift{0.2f, 0.4f, 0.6f, 0.8f, 0.0};
  uint64_t random = 1;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    MModulationAddDriftWalk(drift, random, out.data(), count, 0.25, 0.5, 48000);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, count, Since(start));
}

void BM_AddConstant(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<float> out(static_cast<size_t>(count), 0.f);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    AddConstant(out.data(), count, 1e-7f);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, count, Since(start));
}

}  // namespace

BENCHMARK_CAPTURE(BM_GenerateModulation, one_streamed_row, 1)->Arg(64)->Arg(512);
BENCHMARK_CAPTURE(BM_GenerateModulation, four_rows, 4)->Arg(64)->Arg(512);
BENCHMARK(BM_DriftWalk)->Arg(64)->Arg(512);
BENCHMARK(BM_AddConstant)->Arg(64)->Arg(512);
