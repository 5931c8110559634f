// MIDI-learn routing as the audio thread runs it: controller messages through the plug-in's
// handler (the MIDI processor's own handling, then every one of 32 enabled controllers is
// matched by source and channel, and the one that matches maps the value and drives its
// target: the sample-accurate event, the edited value and the report to the host).
//   BM_ControllerMessages/k   k = 0 continuous and interpolated (the default), 1 continuous
//                             without interpolation, 2 trigger (a press and its release)
// The comparison is a bare loop over the same 32 controllers that matches each message by
// source and channel and does nothing else, timed in the same iterations (thread processor
// time). Counters: Mevents/s and bare_Mevents/s per core, ratio_to_bare (our time over the
// bare loop's), ratio_to_aim (our rate of 5 M/s over ours: below 1 meets it) and
// "allocations" after the set-up, which must stay 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "BenchAllocations.h"
#include "BenchClock.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MController.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"


namespace {

constexpr int kControllers = 32;
// Controller numbers 16 + i: the general-purpose ones, which the MIDI processor itself
// leaves alone (no volume, panorama or pedals).
constexpr int kFirstNumber = 16;
constexpr double kAimPerSecond = 5e6;

class Host : public MAudioPlugin {
 public:
  explicit Host(int kind) : MAudioPlugin(MPluginCreateParams{nullptr, "MIDI", ""}) {
    for (int i = 0; i < kControllers; ++i) {
      m_Targets.push_back(std::make_unique<MParameterDoubleT<MValuePercents, double>>(MTypeStorage<double, double>(0.5), 0.0, 1.0));
      m_Targets.back()->SetD(this, MStringT<60>(MStringT<60>::Format("T{0}").arg(static_cast<long long>(i))), "", "");
    }
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = 0;
    m_Features.m_MIDIControllerCount = kControllers;
    m_Switches.m_SleepOnSilence = 0;
    InitializePlugin();
    m_HostSampleRate = 48000;
    m_FullChannels = 2;
    Setup();
    m_Switches.m_ControllersEnabled = 1;
    for (int i = 0; i < kControllers; ++i) {
      MController& c = *m_Controllers[i];
      c.m_ParameterName = MStringT<60>::Format("T{0}").arg(static_cast<long long>(i));
      c.m_Enabled.m_Storage.SetQuietly(1);
      c.m_Controller.m_Value.m_Storage.SetQuietly(kFirstNumber + i);
      c.m_Interpolated = kind == 0;
      c.m_Trigger = kind == 2;
    }
    UpdatePluginParameterAssociations();
  }
  ~Host() override { MEventProcessor::Global.ExecuteEvents(); }
  // What the main thread does between blocks: the reports and the editor's updates, and
  // the queued trigger releases a block would have taken.
  void MainThreadTurn() {
    DrainHostReports();
    MEventProcessor::Global.ExecuteEvents();
    m_MIDIEvents.clear();
    m_MIDIEventCount.store(0, std::memory_order_relaxed);
  }
  std::vector<std::unique_ptr<MParameterDoubleT<MValuePercents, double>>> m_Targets;
};

void BM_ControllerMessages(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  Host host(kind);
  // One block's worth: 128 messages, then the main thread's turn (not timed).
  constexpr int kMessages = 128;
  double own = 0, bare = 0, sink = 0;
  long messages = 0;
  host.MainThreadTurn();
  g_Allocations = 0;
  g_Armed = true;
  for (auto _ : state) {
    const double t0 = ThreadSeconds();
    for (int i = 0; i < kMessages; ++i) {
      const int number = kFirstNumber + (i * 7) % kControllers;
      // Triggers alternate presses and releases; the others sweep the range.
      const double value = kind == 2 ? ((i >> 1) & 1 ? 0.0 : 1.0) : (i & 127) * (1.0 / 127.0);
      host.ProcessMIDIController(i, 0.0, 0, static_cast<char>(number), value);
    }
    const double t1 = ThreadSeconds();
    for (int i = 0; i < kMessages; ++i) {
      const int number = kFirstNumber + (i * 7) % kControllers;
      const double value = (i & 127) * (1.0 / 127.0);
      for (int c = 0; c < host.m_Controllers.GetCount(); ++c) {
        MAudioPlugin::MController& controller = *host.m_Controllers[c];
        if (controller.m_Enabled.IsOn() && controller.GetSource() == number &&
            host.ControllerChannelMatches(controller.m_Channel, 0))
          sink += value;
      }
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sink);
    const double t2 = ThreadSeconds();
    own += t1 - t0;
    bare += t2 - t1;
    messages += kMessages;
    g_Armed = false;
    host.MainThreadTurn();
    g_Armed = true;
  }
  g_Armed = false;
  const double rate = own > 0 ? messages / own : 0;
  state.counters["Mevents/s"] = rate * 1e-6;
  state.counters["bare_Mevents/s"] = bare > 0 ? messages / bare * 1e-6 : 0;
  state.counters["ratio_to_bare"] = bare > 0 ? own / bare : 0;
  state.counters["ratio_to_aim"] = rate > 0 ? kAimPerSecond / rate : 0;
  state.counters["allocations"] = static_cast<double>(g_Allocations.load());
}

BENCHMARK(BM_ControllerMessages)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
