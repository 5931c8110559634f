// The LFOs' block step in mode "Normal": 16 LFOs with 8 targets each stepped in 32-sample
// sub-blocks, beside a bare SetParameterEdited of one target parameter per target timed in
// the same iterations (thread processor time):
//   ns_per_target        one LFO step's share per target (phase, shape read, mapping and
//                        the target's edited and processing values)
//   edited_ns_per_target SetParameterEdited alone
// The counter "ratio" is the first over the second (above 1: slower). The goal is under
// 1000 ns per target.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchClock.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MLFO.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

constexpr int kLFOs = 16;
constexpr int kTargets = 8;
constexpr int kSubBlock = 32;

class Module : public MAudioPlugin {
 public:
  Module() : MAudioPlugin(MPluginCreateParams{nullptr, "Bench", ""}) {
    for (int i = 0; i < kTargets; ++i) {
      m_Targets.emplace_back(std::make_unique<Parameter>(MTypeStorage<double, double>(0.5), 0.0, 1.0));
      MStringT<60> name = MStringT<60>::Format("Target {0}").arg(static_cast<long long>(i + 1));
      m_Targets.back()->SetD(this, MStringT<4>(name), MStringT<4>(name), "");
    }
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = kLFOs;
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  using Parameter = MParameterDoubleT<MValuePercents, double>;
  std::vector<std::unique_ptr<Parameter>> m_Targets;
};

void BM_ModulatorProcess(benchmark::State& state) {
  Module module;
  for (int l = 0; l < kLFOs; ++l) {
    MAudioPlugin::MLFO& lfo = *module.m_LFOs[l];
    for (int t = 0; t < kTargets; ++t) {
      auto* item = new MAudioPlugin::MLFOParameter(&module);
      item->m_ParameterName = MStringT<60>(MStringT<60>::Format("Target {0}").arg(static_cast<long long>(t + 1)));
      item->UpdateParameterAssociation();
      lfo.AddItem(item);
    }
    lfo.m_Frequency.SetParameterEdited(0.3 + 0.01 * l);
    lfo.m_Enabled.SetParameterEdited(1);
  }
  MEventProcessor::Global.ExecuteEvents();
  std::vector<float> a(kSubBlock), b(kSubBlock);
  float* in[] = {a.data(), b.data()};
  double own = 0, reference = 0, sink = 0;
  int step = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int l = 0; l < kLFOs; ++l) module.m_LFOs[l]->Process(in, kSubBlock, 2);
    const double t1 = ThreadSeconds();
    for (int l = 0; l < kLFOs; ++l)
      for (int t = 0; t < kTargets; ++t) {
        sink += module.m_Targets[t]->SetParameterEdited(((step + l * 7 + t) & 1023) * (1.0 / 1023.0));
        benchmark::ClobberMemory();
      }
    benchmark::DoNotOptimize(sink);
    const double t2 = ThreadSeconds();
    ++step;
    own += t1 - t0;
    reference += t2 - t1;
    // The deferred notifications of the edited values are the main thread's work.
    if ((step & 255) == 0) {
      state.PauseTiming();
      MEventProcessor::Global.ExecuteEvents();
      state.ResumeTiming();
    }
  }
  const double targets = double(state.iterations()) * kLFOs * kTargets;
  state.counters["ns_per_target"] = own / targets * 1e9;
  state.counters["edited_ns_per_target"] = reference / targets * 1e9;
  state.counters["ratio"] = own / reference;
}
BENCHMARK(BM_ModulatorProcess);

}  // namespace
