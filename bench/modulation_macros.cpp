// Macro controls as the audio thread runs them, each figure beside a comparator timed in
// the same iterations (thread processor time):
//   BM_MacroProcess/k     Process of one macro control with 8 items, per item: k = 0 plain
//                         range mapping, 1 with a curve, 2 with a five-node expression
//                         ("x*x+mp2-0.5") before the range; the comparator is the bare
//                         MRangeMode::GetValue of the same inputs
//                         (ns_per_item, range_ns_per_item, ratio)
//   BM_MacroBlock         one block's ProcessBeforeAudioProcessing of the product's 81 macro
//                         controls with 8 items each, every one gliding; the comparator is
//                         the 648 items mapped directly (MapMacroValue), without the macro
//                         controls' machinery (us_per_block, items_us_per_block, ratio,
//                         and budget_ratio against the 50 us a block may take)
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchClock.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MMultiParameter.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

constexpr int kItems = 8;

class Module : public MAudioPlugin {
 public:
  explicit Module(int macros) : MAudioPlugin(MPluginCreateParams{nullptr, "Bench", ""}) {
    for (int i = 0; i < kItems; ++i) {
      m_Targets.push_back(std::make_unique<MParameterDoubleT<MValuePercents, double>>(MTypeStorage<double, double>(0.5), 0.0, 1.0));
      m_Targets.back()->SetD(this, MStringT<60>(MStringT<60>::Format("T{0}").arg(static_cast<long long>(i))), "", "");
    }
    m_Features.m_MultiParameterCount = macros;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
  }
  ~Module() override { MEventProcessor::Global.ExecuteEvents(); }
  std::vector<std::unique_ptr<MParameterDoubleT<MValuePercents, double>>> m_Targets;
};

void Fill(MAudioPlugin::MMultiParameter& macro, int kind) {
  for (int i = 0; i < kItems; ++i) {
    auto* item = new MAudioPlugin::MMultiParameterItem(macro.m_Plugin);
    item->m_ParameterName = MStringT<60>(MStringT<60>::Format("T{0}").arg(static_cast<long long>(i)));
    item->UpdateParameterAssociation();
    if (kind == 1) {
      item->GetShape().Insert(1, new MEnvelopeItem(0.4, 0.7, 0.5));
      item->GetShape().AdvanceChangeStamp();
      item->CompileShape();
      item->m_ShapeEnabled = true;
    } else if (kind == 2) {
      item->m_ParameterExpression = MStringT<60>("x*x+mp2-0.5");
      item->m_ParameterExpressionEnabled = true;
      item->ParseParameterExpression(MStringT<60>(), 0);
    }
    macro.AddItem(item);
  }
}

void BM_MacroProcess(benchmark::State& state) {
  Module module(2);
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  Fill(macro, static_cast<int>(state.range(0)));
  constexpr int kCalls = 512;
  double own = 0, reference = 0, sink = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      macro.m_Parameter.m_Value.m_Storage.SetQuietly((i & 511) * (1.0 / 511.0));
      macro.m_Parameter.InitializeByEdited();
      sink += macro.Process(0, 1);
    }
    benchmark::DoNotOptimize(sink);
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kCalls * kItems; ++i) {
      const double x = (i & 511) * (1.0 / 511.0);
      sink += MRangeMode::GetValue(2 * x - 1, 0.1, 0.9, 1.0, MRangeMode::kBaseToMax, false);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink);
    const double t2 = ThreadSeconds();
    own += t1 - t0;
    reference += t2 - t1;
    MEventProcessor::Global.ExecuteEvents();
  }
  const double items = double(state.iterations()) * kCalls * kItems;
  state.counters["ns_per_item"] = own / items * 1e9;
  state.counters["range_ns_per_item"] = reference / items * 1e9;
  state.counters["ratio"] = own / reference;
}

void BM_MacroBlock(benchmark::State& state) {
  constexpr int kMacros = 81;
  Module module(kMacros);
  for (int m = 0; m < kMacros; ++m) {
    MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[m];
    Fill(macro, 0);
    macro.GetSpeedParameter().m_Value.m_Storage.SetQuietly(0.5);
    macro.GetSpeedParameter().InitializeByEdited();
  }
  double own = 0, reference = 0, sink = 0;
  int round = 0;
  for (auto _ : state) {
    // Every macro control glides towards the other end.
    const double goal = (round++ & 1) ? 0.0 : 1.0;
    for (int m = 0; m < kMacros; ++m) {
      MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[m];
      macro.m_Parameter.m_Value.m_Storage.SetQuietly(goal);
      macro.m_Parameter.InitializeByEdited();
    }
    const double t0 = ThreadSeconds();
    for (int m = 0; m < kMacros; ++m) module.m_MultiParameters[m]->ProcessBeforeAudioProcessing(64);
    const double t1 = ThreadSeconds();
    for (int m = 0; m < kMacros; ++m) {
      MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[m];
      for (int i = 0; i < kItems; ++i) sink += macro.GetItem(i).MapMacroValue(macro.m_CurrentValue, macro.GetItem(i));
    }
    benchmark::DoNotOptimize(sink);
    const double t2 = ThreadSeconds();
    own += t1 - t0;
    reference += t2 - t1;
    MEventProcessor::Global.ExecuteEvents();
  }
  const double blocks = double(state.iterations());
  state.counters["us_per_block"] = own / blocks * 1e6;
  state.counters["items_us_per_block"] = reference / blocks * 1e6;
  state.counters["ratio"] = own / reference;
  state.counters["budget_ratio"] = own / blocks / 50e-6;
}

}  // namespace

BENCHMARK(BM_MacroProcess)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_MacroBlock);
