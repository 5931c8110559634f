// One mapping item as a macro control maps it on the audio thread, and one range proxy
// forwarding a value, each beside a bare MRangeMode::GetValue of the same inputs timed in
// the same iterations (thread processor time):
//   ns_per_call            the item's whole mapping (range only, with a curve, or with a
//                          five-node expression before the range), target included; or
//                          one SetParameterEdited through a range proxy
//   range_ns_per_call      MRangeMode::GetValue alone
// The counter "ratio" is the first over the second (above 1: slower).
#include <benchmark/benchmark.h>

#include "BenchClock.h"
#include "modulation/MMultiParameter.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

constexpr int kCalls = 4096;

class Module : public MAudioPlugin {
 public:
  Module() : MAudioPlugin(MPluginCreateParams{nullptr, "Bench", ""}), m_Mix(MTypeStorage<double, double>(0.25), 0.0, 1.0) {
    m_Mix.SetD(this, "Mix", "", "");
    m_Features.m_MultiParameterCount = 2;
    InitializePlugin();
  }
  MParameterDoubleT<MValuePercents, double> m_Mix;
};

// range(0): 0 range only, 1 with a curve, 2 with the expression "x*x+mp2-0.5" (five nodes),
// 3 a forward through the Value proxy of group 0.
void BM_MappingItem(benchmark::State& state) {
  Module module;
  MAudioPlugin::MMultiParameter& macro = *module.m_MultiParameters[0];
  auto* item = new MAudioPlugin::MMultiParameterItem(&module);
  item->m_ParameterName = MStringT<60>("Mix");
  item->UpdateParameterAssociation();
  macro.AddItem(item);
  const int kind = static_cast<int>(state.range(0));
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
  macro.m_ParameterRangesEnabled = true;
  macro.UpdateParameterSet();
  MParameter& proxy = *macro.GetRangeProxy(0, 0);
  double own = 0, reference = 0, sink = 0;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      const double x = (i & 1023) * (1.0 / 1023.0);
      if (kind == 3) sink += proxy.SetParameterEdited(x);
      else sink += item->MapMacroValue(x, *item);
    }
    benchmark::DoNotOptimize(sink);
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kCalls; ++i) {
      const double x = (i & 1023) * (1.0 / 1023.0);
      sink += MRangeMode::GetValue(2 * x - 1, 0.1, 0.9, 1.0, MRangeMode::kBaseToMax, false);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink);
    const double t2 = ThreadSeconds();
    own += t1 - t0;
    reference += t2 - t1;
  }
  const double calls = double(state.iterations()) * kCalls;
  state.counters["ns_per_call"] = own / calls * 1e9;
  state.counters["range_ns_per_call"] = reference / calls * 1e9;
  state.counters["ratio"] = own / reference;
}

}  // namespace

BENCHMARK(BM_MappingItem)->Arg(0)->Arg(1)->Arg(2)->Arg(3);
