// MIDI through a modular host: note-ons, trigger-controller moves and note-offs parsed by a
// host with 16 grid slots, each slot's MIDI gate on (a controller trigger and a
// probability below 1, so every note event draws), beside the same events parsed by a
// plain engine without slots, measured side by side in one run. Counters: slots_per_plain
// (time per event with the slots over time per event without), and the events per second
// of each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "../tests/plugin/ModularTestModules.h"
#include "kernel/MEventProcessor.h"
#include "plugin/MAudioPluginModular.h"

namespace {
using namespace modular_test;

constexpr int kSlots = 16;
// One round: a note-on, a controller move and the note-off, for 32 notes.
constexpr int kNotesPerRound = 32;
constexpr int kEventsPerRound = 3 * kNotesPerRound;

// A module that only counts its notes (the MIDI core's own work).
class QuietModule : public MAudioPlugin {
 public:
  explicit QuietModule(const MPluginCreateParams& params) : MAudioPlugin(params) {}
};
MAudioPlugin& CreateQuiet(MPluginCreateParams& params) { return *new QuietModule(params); }

struct Hosts {
  Hosts()
      : modular(MPluginCreateParams{nullptr, "MIDIBench", ""}),
        plain(MPluginCreateParams{nullptr, "MIDIBenchPlain", ""}) {
    modular.Descriptors.Add(new MPluginDescriptor("Quiet", "", "", "Utility", CreateQuiet, 1, 1, 1));
    Prepare(modular);
    Prepare(plain);
    for (int i = 0; i < kSlots; ++i) {
      MAudioPluginModular::MModularSubPlugin* slot =
          modular.PutPlugin(MVector2DT<int>(i % modular.m_LaneCount, i / modular.m_LaneCount), *modular.Descriptors[0], 0);
      slot->TCC = 20;
      slot->TCCOn = 1;
      slot->TProbability = 0.9;
    }
    modular.Setup();
  }
  ~Hosts() {
    modular.DestroyPlugin();
    plain.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  static void Round(MAudioPlugin& plugin) {
    for (int n = 0; n < kNotesPerRound; ++n) {
      char on[3] = {char(0x90), char(36 + n), 100};
      char controller[3] = {char(0xB0), 20, char((n & 1) ? 127 : 0)};
      char off[3] = {char(0x80), char(36 + n), 0};
      plugin.ProcessMIDIEvent(n, on);
      plugin.ProcessMIDIEvent(n, controller);
      plugin.ProcessMIDIEvent(n, off);
    }
  }
  static double Time(MAudioPlugin& plugin) {
    const auto start = std::chrono::steady_clock::now();
    Round(plugin);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  MAudioPluginModular modular;
  MAudioPlugin plain;
};

void BM_MIDIThrough16GatedSlotsBesidePlainEngine(benchmark::State& state) {
  Hosts hosts;
  double slots = 0, plain = 0;
  bool slotsFirst = true;
  for (auto _ : state) {
    // Alternating which goes first evens out cache and clock effects between the two.
    if (slotsFirst) {
      slots += Hosts::Time(hosts.modular);
      plain += Hosts::Time(hosts.plain);
    } else {
      plain += Hosts::Time(hosts.plain);
      slots += Hosts::Time(hosts.modular);
    }
    slotsFirst = !slotsFirst;
  }
  const double events = static_cast<double>(state.iterations()) * kEventsPerRound;
  state.counters["events_per_s_slots"] = slots > 0 ? events / slots : 0;
  state.counters["events_per_s_plain"] = plain > 0 ? events / plain : 0;
  state.counters["slots_per_plain"] = plain > 0 ? slots / plain : 0;
  state.SetItemsProcessed(state.iterations() * 2 * kEventsPerRound);
}
BENCHMARK(BM_MIDIThrough16GatedSlotsBesidePlainEngine);
}  // namespace
