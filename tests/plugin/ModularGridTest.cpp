// The modular host's grid: placing and replacing modules, clearing the grid, finding
// modules and catalogue entries, the slots' own parameters, their wiring for a lane and
// their banks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ModularTestModules.h"
#include "io/MXmlItem.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MGlobals.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPluginModular.h"
#include "plugin/MAudioPluginProcessing.h"

namespace {

using namespace modular_test;
using MModularSubPlugin = MAudioPluginModular::MModularSubPlugin;

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

std::vector<std::string> RegistryIDs(MAudioPlugin& plugin) {
  std::vector<std::string> ids;
  for (int i = 0; i < plugin.GetRegistryCount(); ++i) ids.push_back(Text(plugin.GetParameterID(i)));
  return ids;
}

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// A modular host with the test catalogue (Gain, Generator, Mixer, Splitter), initialised and
// set up at 48 kHz in stereo.
struct GridHost : MAudioPluginModular {
  GridHost() : MAudioPluginModular(MPluginCreateParams{nullptr, "GridHost", ""}) {
    for (MPluginDescriptor* d : {NewGainDescriptor(), NewGeneratorDescriptor(), NewMixerDescriptor(), NewSplitterDescriptor()})
      Descriptors.Add(d);
    Prepare(*this);
  }
  ~GridHost() override {
    DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  MPluginDescriptor& Entry(const char* id) { return *GetPluginDescriptorByID(id); }
  MModularSubPlugin& Put(int lane, int row, const char* id, char notify = 0) {
    return *PutPlugin(MVector2DT<int>(lane, row), Entry(id), notify);
  }
  template <class Module = TestModule>
  Module& ModuleAt(int lane, int row) {
    return static_cast<Module&>(*GetPluginAt(lane, row)->m_Plugin);
  }
};

struct Counter : MEventTarget {
  void On(MOnNotifyParams&) { ++m_Count; }
  int m_Count = 0;
};

TEST(ModularGrid, ModulesFromOneEntryGetDistinctNamesThatLookupFindsInAnyCase) {
  GridHost host;
  EXPECT_EQ(host.m_LaneCount, 6);
  MModularSubPlugin& first = host.Put(0, 0, "Gain");
  MModularSubPlugin& second = host.Put(3, 7, "Gain");
  EXPECT_EQ(Text(first.m_FullName), "Gain 1");
  EXPECT_EQ(Text(second.m_FullName), "Gain 2");
  EXPECT_EQ(Text(second.m_ID), "Gain");
  EXPECT_EQ(&host.GetPluginByID("Gain 1"), &first);
  EXPECT_EQ(&host.GetPluginByID("gAIN 2"), &second);
  char accented[] = "G\xE1in 2";  // a with acute accent, widened to U+00E1
  EXPECT_EQ(&host.GetPluginByID(MStringT<60>(accented)), &second);
  EXPECT_EQ(host.GetPluginAt(3, 7), &second);
  EXPECT_EQ(host.GetSubPluginCount(), 2);
  try {
    host.GetPluginByID("Foo");
    FAIL() << "no module is called Foo";
  } catch (MException& e) {
    EXPECT_EQ(Text(e.m_Message), "Module with id Foo has not been found.");
    EXPECT_EQ(e.m_Code, 0);
    EXPECT_TRUE(e.m_Caption.IsEmpty());
  }
}

TEST(ModularCatalogue, NameBeatsAnEarlierIdAndAliasChainsEndWithoutLooping) {
  GridHost host;
  host.Descriptors.Clear();
  // "Echo" is the first entry's ID and the second entry's Name.
  host.Descriptors.Add(new MPluginDescriptor("Echo", "Repeat", "Repeating echo", "Delay", CreateGain, 1, 1, 0));
  host.Descriptors.Add(new MPluginDescriptor("Tape", "Echo", "", "Delay", CreateGain, 1, 1, 0));
  host.ModuleAliases.Add("Old", "Older");
  host.ModuleAliases.Add("Older", "tape");
  host.ModuleAliases.Add("P", "Q");
  host.ModuleAliases.Add("Q", "P");
  host.ModuleAliases.Add("L1", "L2");
  host.ModuleAliases.Add("L2", "L3");
  host.ModuleAliases.Add("L3", "Tape");
  MPluginDescriptor* first = host.Descriptors[0];
  MPluginDescriptor* second = host.Descriptors[1];
  const struct {
    const char* id;
    MPluginDescriptor* want;
  } cases[] = {
      {"Echo", second},            // a Name wins over an earlier ID
      {"REPEAT", first},           // Name, any case
      {"repeating ECHO", first},   // FullName
      {"tape", second},            // ID
      {"Old", second},             // two aliases, then an ID
      {"P", nullptr},              // P -> Q -> P
      {"L1", nullptr},             // three steps with two entries in the catalogue
      {"Nothing", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(host.GetPluginDescriptorByID(c.id), c.want) << c.id;
  EXPECT_EQ(host.GetPluginDescriptorByID_("Old"), nullptr) << "the plain lookup takes no alias";
}

TEST(ModularGrid, AnOccupiedCellLosesItsModuleFirstAndNotifyOffChangesNothingElse) {
  std::vector<std::string> log;
  Log = &log;
  {
    GridHost host;
    Counter changing, changed;
    host.m_OnParameterSetChange.Add(&changing, &Counter::On);
    host.m_OnParameterSetChangeAfter.Add(&changed, &Counter::On);
    const int undo = host.GetUndoCount();
    const int generation = host.GridGeneration.load();

    host.Put(1, 3, "Gain");
    // The registry knows the module; replacing it quietly must not leave its entries behind.
    host.RequestUpdateParameterSet(0);
    EXPECT_TRUE(Contains(RegistryIDs(host), "Gain 1 - Gain"));
    changing.m_Count = changed.m_Count = 0;
    // A processor of the old module, as an analysis would have left it.
    auto* stale = new MAudioPluginModular::Processor();
    stale->m_Owner = &host;
    stale->m_SubPlugin = host.GetPluginAt(1, 3);
    host.Processors.Add(stale);
    log.clear();
    MModularSubPlugin& mixer = host.Put(1, 3, "Mixer");
    EXPECT_EQ(host.Processors.GetCount(), 0) << "no processor outlives its module";
    EXPECT_EQ(log, (std::vector<std::string>{"Gain destroy", "Gain delete"}));
    EXPECT_EQ(host.GetSubPluginCount(), 1);
    EXPECT_EQ(host.GetSubPlugin(0), &mixer);
    EXPECT_EQ(host.GetPluginAt(1, 3), &mixer);
    EXPECT_EQ(host.GetRegistryCount(), 0) << "no entry outlives its module";
    EXPECT_EQ(changing.m_Count, 0);
    EXPECT_EQ(changed.m_Count, 0);
    EXPECT_EQ(host.GetUndoCount(), undo);
    // One step, so the voices made for the old module's processor end; an analysis would
    // have stepped twice.
    EXPECT_EQ(host.GridGeneration.load(), generation + 1) << "no analysis";

    // With notify: one undo step, both events, one analysis and a registry with the slot.
    host.Put(2, 0, "Gain", 1);
    EXPECT_EQ(changing.m_Count, 1);
    EXPECT_EQ(changed.m_Count, 1);
    EXPECT_EQ(host.GetUndoCount(), undo + 1);
    EXPECT_GT(host.GridGeneration.load(), generation);
    EXPECT_EQ(host.m_UndoSuppression.load(), 0);
    EXPECT_EQ(host.m_LockRequests.load(), 0);

    host.ClearPluginsUnsafe();
    EXPECT_EQ(host.GetSubPluginCount(), 0);
    EXPECT_EQ(host.Processors.GetCount(), 0);
    EXPECT_EQ(host.OutputMix.GetCount(), 0);
    ASSERT_EQ(host.Grid.GetCount(), 6);
    for (int x = 0; x < 6; ++x) {
      ASSERT_EQ(host.Grid[x].GetCount(), 16);
      for (int y = 0; y < 16; ++y) EXPECT_EQ(host.Grid[x][y], nullptr);
    }
    log.clear();
  }
  EXPECT_TRUE(log.empty()) << "the host held nothing more";
  Log = nullptr;
}

TEST(ModularGrid, APositionOutsideTheGridThrowsBeforeAnythingChanges) {
  GridHost host;
  host.Put(0, 0, "Gain");
  const int undo = host.GetUndoCount();
  for (MVector2DT<int> position : {MVector2DT<int>(6, 0), MVector2DT<int>(0, 16), MVector2DT<int>(-1, 0),
                                   MVector2DT<int>(0, -1)}) {
    try {
      host.PutPlugin(position, host.Entry("Mixer"), 1);
      FAIL() << position.x << "," << position.y;
    } catch (MException& e) {
      EXPECT_EQ(Text(e.m_Message), "Index out of range.");
      EXPECT_EQ(e.m_Code, 0);
    }
  }
  EXPECT_EQ(host.GetUndoCount(), undo);
  EXPECT_EQ(host.m_UndoSuppression.load(), 0);
  EXPECT_EQ(host.m_LockRequests.load(), 0);
  EXPECT_EQ(host.GetSubPluginCount(), 1);
}

TEST(ModularSlots, SlotSwitchesJoinTheRegistryAndModuleLatencyReachesTheHost) {
  GridHost host;
  MModularSubPlugin& slot = host.Put(0, 0, "Gain", 1);
  const std::vector<std::string> ids = RegistryIDs(host);
  for (const char* id : {"Gain 1 - Enabled", "Gain 1 - Bank", "Gain 1 - Gain"}) EXPECT_TRUE(Contains(ids, id)) << id;
  EXPECT_FALSE(Contains(ids, "Gain 1 - Meters - In")) << "a modular host has no slot meters";

  // Not forwarded as the host's own change: the module's notification reaches the host's
  // handler, which asks for a latency report.
  Counter hostLatency;
  host.m_OnLatencyChanged.Add(&hostLatency, &Counter::On);
  host.m_LatencyCountdown = -1;
  GainModule& gain = static_cast<GainModule&>(*slot.m_Plugin);
  gain.m_Latency = 32;
  gain.SetupAndUpdateLatency();
  EXPECT_GE(host.m_LatencyCountdown, 0);
  EXPECT_EQ(hostLatency.m_Count, 0);

  // Switching the module off re-analyses the grid on the main thread.
  const int generation = host.GridGeneration.load();
  slot.m_Enabled.SetParameterEdited(0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_GT(host.GridGeneration.load(), generation);
  EXPECT_EQ(slot.m_EnabledSnapshot, 0);
  EXPECT_EQ(host.DryPass.GetCount(), 6);
  EXPECT_EQ(host.DryPass[0], 1) << "nothing runs: the input passes";
}

// A switch sets up only the module switched on: the running modules keep their state (a
// delay line holding signal). A module switched on whose latency changes the grid's is
// analysed with the road held out, and the grid's latency follows it both ways.
TEST(ModularSlots, SwitchingAModuleSetsUpOnlyThatModule) {
  GridHost host;
  MModularSubPlugin& first = host.Put(0, 0, "Gain");
  MModularSubPlugin& second = host.Put(0, 1, "Gain");
  auto& running = host.ModuleAt<GainModule>(0, 0);
  auto& switched = host.ModuleAt<GainModule>(0, 1);
  running.m_Latency = 4;
  running.Setup();
  host.ProcessGridAndUpdate();
  ASSERT_EQ(host.GridLatency, 4);
  second.m_Enabled.SetParameterEdited(0);
  MEventProcessor::Global.ExecuteEvents();
  ASSERT_EQ(host.GetProcessorCount(), 1);

  std::vector<float> in(64, 0.5f), out0(64), out1(64);
  float* ins[] = {in.data(), in.data(), in.data(), in.data()};
  float* outs[] = {out0.data(), out1.data()};
  host.ProcessBasicPlugin(ins, outs, 64);
  ASSERT_EQ(running.m_Lines[0], std::vector<float>(4, 0.5f)) << "the line holds signal";
  switched.m_Lines.assign(2, std::vector<float>(3, 0.25f));

  const int generation = host.GridGeneration.load();
  second.m_Enabled.SetParameterEdited(1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_GT(host.GridGeneration.load(), generation);
  ASSERT_EQ(host.GetProcessorCount(), 2);
  EXPECT_EQ(host.GetProcessor(1), &second);
  EXPECT_EQ(running.m_Lines[0], std::vector<float>(4, 0.5f)) << "the running module was not set up";
  EXPECT_TRUE(switched.m_Lines.empty() || switched.m_Lines[0].empty()) << "the module switched on was";
  EXPECT_EQ(host.GridLatency, 4);

  // Off, then on with a latency of its own: the grid's latency follows.
  second.m_Enabled.SetParameterEdited(0);
  MEventProcessor::Global.ExecuteEvents();
  switched.m_Latency = 6;
  second.m_Enabled.SetParameterEdited(1);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(host.GridLatency, 10);
  EXPECT_EQ(switched.m_Lines[0].size(), 6u) << "set up with its latency";
  second.m_Enabled.SetParameterEdited(0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(host.GridLatency, 4);
  EXPECT_EQ(host.GetProcessorCount(), 1);
  EXPECT_EQ(running.m_Lines[0], std::vector<float>(4, 0.5f));
  (void)first;
}

// A switch that changes the grid's latency reaches a road running in real time without
// holding it out: no block passes through for a held lock, and the grid's latency, the
// host's dry-path lines (made silent at the new length) and its latency notification
// follow the module both ways.
TEST(ModularSlots, ALatencySwitchReachesARunningRoadWithoutHoldingItOut) {
  const char globals = MGlobalsInitialized.exchange(1);
  {
    GridHost host;
    host.Put(0, 0, "Gain");
    MModularSubPlugin& switched = host.Put(0, 1, "Gain");
    auto& module = host.ModuleAt<GainModule>(0, 1);
    module.m_Latency = 6;
    module.Setup();
    host.ProcessGridAndUpdate();
    ASSERT_EQ(host.GridLatency, 6);
    Counter notified;
    host.m_OnLatencyChanged.Add(&notified, &Counter::On);

    std::vector<float> in(64, 0.5f), out0(64), out1(64);
    float* ins[] = {in.data(), in.data(), in.data(), in.data()};
    float* outs[] = {out0.data(), out1.data()};
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
      while (!stop.load()) {
        host.Full_Process(ins, outs, 64, MMIDIState());
        // Block after block, so a road held out for any time finds a block waiting.
        blocks.fetch_add(1);
        std::this_thread::yield();
      }
    });
    while (blocks.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int64_t lockedBefore = host.m_LockedOutBlocks.load();
    constexpr int kSwitches = 6;
    for (int s = 0; s < kSwitches; ++s) {
      const bool on = s % 2 == 1;
      switched.m_Enabled.SetParameterEdited(on ? 1 : 0);
      MEventProcessor::Global.ExecuteEvents();
      EXPECT_EQ(host.GridLatency, on ? 6 : 0) << s;
      EXPECT_EQ(host.GetProcessorCount(), on ? 2 : 1) << s;
      const MList<MEchotrail<float>, 0>& dry = host.m_Processing->m_DryDelays;
      EXPECT_EQ(dry.GetCount() > 0, on) << s;
      for (int i = 0; i < dry.GetCount(); ++i) EXPECT_EQ(dry[i]->GetCount(), 6) << s;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(host.m_LockedOutBlocks.load() - lockedBefore, 0) << "blocks passed through, of " << blocks.load();
    EXPECT_EQ(notified.m_Count, kSwitches);
  }
  MGlobalsInitialized = globals;
}

TEST(ModularSlots, WiringFollowsTheLaneTheModuleStandsIn) {
  GridHost host;
  // Two fixed inputs: a second input at its default follows the first.
  const struct {
    int first, second;
    uint64_t mask, steal;
  } inputs[] = {{-1, -1, 0x4, 0x4}, {0, -1, 0x1, 0x1}, {-1, 4, 0x14, 0x10}, {5, 1, 0x22, 0x2}};
  MModularSubPlugin& mixer = host.Put(2, 0, "Mixer");
  for (const auto& c : inputs) {
    mixer.InputIndex[0] = c.first;
    mixer.InputIndex[1] = c.second;
    mixer.InputSteal[1] = 1;
    mixer.Initialize(2);
    EXPECT_EQ(mixer.MaskIn, c.mask) << c.first << "," << c.second;
    EXPECT_EQ(mixer.MaskInSteal, c.steal) << "only the second input takes its lane over";
  }
  EXPECT_EQ(mixer.MaskOut, 0x4u);

  // Two outputs in the last lane wrap round to lane 0.
  MModularSubPlugin& splitter = host.Put(5, 1, "Splitter");
  splitter.Initialize(5);
  EXPECT_EQ(splitter.MaskOut, 0x21u);
  EXPECT_EQ(splitter.OutputIndex[0], 5);
  EXPECT_EQ(splitter.OutputIndex[1], 0);
  EXPECT_EQ(splitter.m_Plugin->m_OutputBusCount, 2);

  // Variable inputs: the lists follow the masks.
  host.Descriptors.Add(new MPluginDescriptor("Sum", "", "", "Utility", CreateMixer, -1, 1, 0));
  MModularSubPlugin& sum = host.Put(0, 2, "Sum");
  sum.MaskIn = 0x2A;
  sum.MaskInSteal = 0x08;
  sum.Initialize(0);
  ASSERT_EQ(sum.InputCount, 3);
  EXPECT_EQ(sum.InputIndex[0], 1);
  EXPECT_EQ(sum.InputIndex[1], 3);
  EXPECT_EQ(sum.InputIndex[2], 5);
  EXPECT_EQ(sum.InputSteal[1], 1);
  EXPECT_EQ(sum.InputSteal[2], 0);
  EXPECT_EQ(sum.m_Plugin->m_InputBusCount, 3);

  // A source without inputs gets no input bus; the entry's MIDI default is the slot's.
  MModularSubPlugin& generator = host.Put(4, 4, "Generator");
  EXPECT_EQ(generator.m_Plugin->m_InputBusCount, 0);
  EXPECT_EQ(generator.EnableMIDIInput, 1);
  EXPECT_EQ(mixer.EnableMIDIInput, 0);
}

TEST(ModularBanks, TheBankRangeOffersTwoValuesAtLeastAndAMoveLoadsTheBank) {
  GridHost host;
  MModularSubPlugin& slot = host.Put(0, 0, "Gain", 1);
  const struct {
    int count, maximum;
  } ranges[] = {{1, 1}, {2, 1}, {3, 2}, {5, 4}};
  for (const auto& r : ranges) {
    slot.BankCount = r.count;
    slot.UpdateBanks(1);
    EXPECT_EQ(slot.m_Bank.m_Value.m_Minimum, 0);
    EXPECT_EQ(slot.m_Bank.m_Value.m_Maximum, r.maximum) << r.count;
    EXPECT_EQ(slot.m_Banks.GetCount(), r.count);
  }
  EXPECT_EQ(slot.CurrentBank, 0) << "the first bank update clamps the starting 1 with one bank";
  slot.CurrentBank = 9;
  slot.UpdateBanks(0);
  EXPECT_EQ(slot.CurrentBank, 4);
  slot.BankCount = 2;
  slot.UpdateBanks(0);
  EXPECT_EQ(slot.m_Banks.GetCount(), 5) << "kept without trim";
  slot.UpdateBanks(1);
  EXPECT_EQ(slot.m_Banks.GetCount(), 2);

  slot.BankCount = 3;
  slot.UpdateBanks(1);
  slot.m_Banks[2]->SetAttribute("Setting", MVariant(2.5));
  TestModule& module = host.ModuleAt(0, 0);
  slot.m_Bank.SetParameterEdited(1.0);  // bank 3 of 0..2
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(slot.CurrentBank, 2);
  EXPECT_DOUBLE_EQ(module.m_Setting, 2.5);
  // An empty bank leaves what the module's store gives for missing keys.
  slot.m_Bank.SetParameterEdited(0.0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(slot.CurrentBank, 0);
  EXPECT_DOUBLE_EQ(module.m_Setting, 0);

  // After a bank load the listed macro controls of the host drive their targets again at
  // once; what is no macro control's number is passed over.
  ASSERT_GE(host.m_MultiParameters.GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    MAudioPlugin::MMultiParameter& macro = *host.m_MultiParameters[i];
    macro.m_Enabled.m_Storage.Set(1);
    macro.m_Parameter.m_Processing = 0.3;
    macro.m_CurrentValue = 0.9;
  }
  slot.BankUpdateMP = "x, 2 ,99,0,,3";
  slot.m_Bank.SetParameterEdited(0.5);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(slot.CurrentBank, 1);
  EXPECT_DOUBLE_EQ(host.m_MultiParameters[0]->m_CurrentValue, 0.9) << "not listed";
  EXPECT_DOUBLE_EQ(host.m_MultiParameters[1]->m_CurrentValue, 0.3);
  EXPECT_DOUBLE_EQ(host.m_MultiParameters[2]->m_CurrentValue, 0.3);

  // With one bank nothing is loaded.
  slot.BankCount = 1;
  module.m_Setting = 7;
  slot.m_Bank.SetParameterEdited(1.0);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_DOUBLE_EQ(module.m_Setting, 7);
}

}  // namespace
