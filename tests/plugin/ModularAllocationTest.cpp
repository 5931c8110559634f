// The modular host allocates nothing per event or block: this binary replaces the global
// operator new (and, outside the address-sanitizer build, malloc and its relatives) with
// counting versions, sends notes, note-off triggers, controller and pedal triggers and
// probability draws through a host with gated grid slots, and runs blocks through grids
// with row compensations, feedback sends, summed lanes and a one-channel host.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "ModularTestModules.h"
#include "kernel/MEventProcessor.h"
#include "modulation/MModulationProcessor.h"
#include "plugin/MAudioPluginModular.h"

#include "support/CountingAllocator.h"

namespace {


// A module that keeps nothing of the events beyond the MIDI core's counters.
class QuietModule : public MAudioPlugin {
 public:
  explicit QuietModule(const MPluginCreateParams& params) : MAudioPlugin(params) {}
};
MAudioPlugin& CreateQuiet(MPluginCreateParams& params) { return *new QuietModule(params); }

TEST(ModularGateAllocation, CounterSeesAllocations) {
  Counting counting;
  auto* p = new int(3);
  std::vector<float> v(100);
  delete p;
  EXPECT_GE(counting.Stop(), 2);
}

TEST(ModularGateAllocation, NotesTriggersAndDrawsAllocateNothing) {
  MAudioPluginModular host(MPluginCreateParams{nullptr, "GateAllocation", ""});
  host.Descriptors.Add(new MPluginDescriptor("Quiet", "", "", "Utility", CreateQuiet, 1, 1, 1));
  modular_test::Prepare(host);
  for (int i = 0; i < 6; ++i) {
    MAudioPluginModular::MModularSubPlugin* slot = host.PutPlugin(MVector2DT<int>(i, 0), *host.Descriptors[0], 0);
    slot->TNoteOff = i % 2;
    slot->TVOBy = i % 3;
    slot->TCCOn = 1;
    slot->TCCOff = i % 2;
    slot->TSustainOn = 1;
    slot->TProbability = i < 3 ? 0.7 : 1.0;
  }
  host.Setup();
  auto send = [&](int status, int data1, int data2) {
    char bytes[3] = {static_cast<char>(status), static_cast<char>(data1), static_cast<char>(data2)};
    host.ProcessMIDIEvent(0, bytes);
  };
  // One warm-up pass touches every channel and note table once.
  auto pass = [&] {
    for (int n = 0; n < 128; ++n) {
      send(0x90 | (n & 15), n, 1 + n % 127);
      send(0xB0 | (n & 15), 66, (n & 1) ? 127 : 0);
      send(0xB0 | (n & 15), 64, (n & 2) ? 127 : 0);
      send(0x80 | (n & 15), n, n % 3 ? 0 : 64);
    }
  };
  pass();
  Counting counting;
  for (int round = 0; round < 4; ++round) pass();
  EXPECT_EQ(counting.Stop(), 0);
  host.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

// Blocks through a grid that uses every part of the road: a row with latency and its
// compensation, summed lanes, a generator, a splitter and a mixer, feedback sends (one
// muted, one to the same channel), a module bypassed without running, an out-of-range
// send, and sub-blocks cut by MIDI events. Counted from the first block after the analysis.
TEST(ModularRoadAllocation, BlocksAllocateNothing) {
  using namespace modular_test;
  for (int channels : {2, 1}) {
    SCOPED_TRACE(channels);
    MAudioPluginModular host(MPluginCreateParams{nullptr, "RoadAllocation", ""});
    for (MPluginDescriptor* d : {NewGainDescriptor(), NewGeneratorDescriptor(), NewMixerDescriptor(), NewSplitterDescriptor()})
      host.Descriptors.Add(d);
    host.m_Switches.m_SleepOnSilence = 0;
    Prepare(host, 48000, channels);
    auto put = [&](int lane, int row, int entry) {
      return host.PutPlugin(MVector2DT<int>(lane, row), *host.Descriptors[entry], 0);
    };
    put(0, 0, 0)->FeedbackChannel = 3;
    put(1, 0, 0)->FeedbackChannel = 3;
    // The test modules log what MIDI reaches them; the gates keep it out.
    put(2, 0, 1)->EnableMIDIInput = 0;
    put(3, 0, 3)->Mute = 1;
    put(0, 1, 2)->InputIndex[1] = 2;
    put(1, 1, 0)->DWB = 1;
    put(4, 1, 0)->FeedbackChannel = 99;
    static_cast<GainModule&>(*host.GetPluginAt(0, 0)->m_Plugin).m_Latency = 48;
    host.GetPluginAt(1, 1)->m_Plugin->SetBypass(1);
    host.ProcessGridAndUpdate();
    ASSERT_GT(host.GridLatency, 0);
    ASSERT_GE(host.Processors.GetCount(), 6);
    std::vector<float> in(256), out0(256), out1(256);
    for (int i = 0; i < 256; ++i) in[i] = 0.3f * static_cast<float>((i * 7) % 13) - 1.0f;
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {out0.data(), out1.data()};
    MMIDIState transport;
    char note[4] = {static_cast<char>(0x90), 60, 100, 0};
    Counting counting;
    for (int block = 0; block < 8; ++block) {
      host.ScheduleMIDIEvent(37, note);
      host.Full_Process(ins, outs, 256, transport);
    }
    EXPECT_EQ(counting.Stop(), 0);
    host.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
}

// A module with voice data of its own: out = in per voice, counting into its record.
struct CountingRecord : MVoiceData {
  long m_Blocks = 0;
};
class VoiceCopyModule : public MAudioPlugin {
 public:
  explicit VoiceCopyModule(const MPluginCreateParams& params) : MAudioPlugin(params) {}
  int AllocateVoice(MVoiceData* data) override {
    if (data) new (data) CountingRecord();
    return static_cast<int>(sizeof(CountingRecord));
  }
  int ProcessVoice(const MVoiceInfo&, MVoiceData* data, float** in, float** out, int n, char) override {
    ++static_cast<CountingRecord*>(data)->m_Blocks;
    for (int c = 0; c < m_MainChannels; ++c)
      for (int i = 0; i < n; ++i) out[c][i] = in[c][i];
    return 0;
  }
};
MAudioPlugin& CreateVoiceCopy(MPluginCreateParams& params) { return *new VoiceCopyModule(params); }

// Notes through a grid of voice modules (a chain of three beside a summed lane): once
// the voice data is built, creating, processing (in the host's lane buffers and in the
// voice's own), releasing and killing voices allocate nothing.
TEST(ModularVoiceAllocation, NotesAllocateNothingOnceTheVoiceIsBuilt) {
  MAudioPluginModular host(MPluginCreateParams{nullptr, "VoiceAllocation", ""});
  host.Descriptors.Add(new MPluginDescriptor("VoiceCopy", "", "", "Utility", CreateVoiceCopy, 1, 1, 0));
  host.m_Switches.m_SleepOnSilence = 0;
  modular_test::Prepare(host);
  for (int row = 0; row < 3; ++row) host.PutPlugin(MVector2DT<int>(0, row), *host.Descriptors[0], 0);
  host.PutPlugin(MVector2DT<int>(1, 0), *host.Descriptors[0], 0);
  host.ProcessGridAndUpdate();
  ASSERT_EQ(host.GetProcessorCount(), 4);
  const int size = host.AllocateVoice(nullptr);
  std::vector<std::max_align_t> memory(static_cast<size_t>(size) / sizeof(std::max_align_t) + 1);
  auto* voice = reinterpret_cast<MVoiceData*>(memory.data());
  host.AllocateVoice(voice);
  std::vector<float> in(256, 0.25f), out0(256), out1(256);
  float* ins[] = {in.data(), in.data()};
  float* outs[] = {out0.data(), out1.data()};
  MVoiceInfo info;
  long allocations = 0;
  {
    Counting counting;
    for (int note = 0; note < 64; ++note) {
      info.m_Note = note;
      info.m_Channel = note & 15;
      if (!host.CreateVoice(info, voice)) break;
      for (int block = 0; block < 4; ++block) {
        host.ProcessVoicesBefore(256);
        host.ProcessVoice(info, voice, ins, outs, 256, static_cast<char>(block & 1));
      }
      host.ReleaseVoice(info, voice);
      host.StopVoice(info, voice);
      host.KillVoice(info, voice);
    }
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(out0[100], 0.5f) << "both lanes reach the output";
  EXPECT_EQ(static_cast<CountingRecord*>(static_cast<MAudioPluginModular::MModularVoice*>(voice)->GetRecord(0))->m_Blocks,
            64 * 4);
  voice->Release();
  voice->~MVoiceData();
  host.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

namespace {

// A module of many parameters of which only the first kPublished are offered to the host.
class WideModule : public modular_test::TestModule {
 public:
  static constexpr int kCount = 96;
  static constexpr int kPublished = 5;
  explicit WideModule(const MPluginCreateParams& params) : TestModule(params, "Wide") {
    // A parameter keeps a pointer to its name, so the names live as long as the process.
    static const std::vector<std::string> names = [] {
      std::vector<std::string> list;
      for (int i = 0; i < kCount; ++i) list.push_back("w" + std::to_string(i));
      return list;
    }();
    for (int i = 0; i < kCount; ++i) {
      const char* name = names[static_cast<size_t>(i)].c_str();
      m_Values[i].SetD(this, name, name, "");
      if (i >= kPublished) m_Values[i].SetFlag(MParameter::kPublic, false);
    }
  }
  MParameterGainT<MValueGainCO> m_Values[kCount];
};
MAudioPlugin& CreateWide(MPluginCreateParams& params) { return *new WideModule(params); }

// A module keeps automation states for the changes one block can bring it, not one for
// each of its entries: the host's automation of its published parameters, which the top
// plug-in hands to it, and a few edits. Every published parameter of two such modules
// changing in one block waits for its offset in its module's states; a block that changes
// every parameter of a module ramps as many as the states hold and sets the rest at the
// block start, allocating nothing, and the block still ends on every new value.
TEST(ModularAutomationAllocation, AModuleKeepsStatesForWhatABlockCanBringIt) {
  MAudioPluginModular host(MPluginCreateParams{nullptr, "WideAutomation", ""});
  host.Descriptors.Add(new MPluginDescriptor("Wide", "", "", "Utility", CreateWide, 1, 1, 0));
  host.m_Switches.m_SleepOnSilence = 0;
  modular_test::Prepare(host);
  // The host offers its modules' parameters to its own host.
  host.SetSubPluginOption(MAudioPluginWithFX::kPrivateSubPluginParameters, false);
  host.PutPlugin(MVector2DT<int>(0, 0), *host.Descriptors[0], 0);
  host.PutPlugin(MVector2DT<int>(0, 1), *host.Descriptors[0], 0);
  host.ProcessGridAndUpdate();
  // The registry again with the modules' entries, as a load builds it.
  host.ClearParameters();
  host.InitializeParameters(1);
  host.Setup();
  WideModule* modules[] = {static_cast<WideModule*>(host.GetPluginAt(0, 0)->m_Plugin),
                           static_cast<WideModule*>(host.GetPluginAt(0, 1)->m_Plugin)};
  for (WideModule* module : modules) {
    module->m_Switches.m_SleepOnSilence = 0;
    ASSERT_GE(module->GetRegistryCount(), WideModule::kCount);
    EXPECT_LT(module->GetAutomationStateCount(), static_cast<size_t>(WideModule::kCount / 2))
        << "states for the entries a block can reach, not for every entry";
  }
  std::vector<float> in(256, 0.25f), out0(256), out1(256);
  float* ins[] = {in.data(), in.data()};
  float* outs[] = {out0.data(), out1.data()};
  MMIDIState transport;
  host.Full_Process(ins, outs, 256, transport);
  MEventProcessor::Global.ExecuteEvents();
  auto ratio = [](WideModule& m, int i) { return m.m_Values[i].GetParameterProcessing(); };
  auto moved = [](double before) { return before < 0.5 ? 0.75 : 0.25; };

  // Every published parameter of both modules, through the host's published entries.
  int requests = 0;
  for (int index = 0; index < host.GetParameterCount(); ++index) {
    MParameter& p = *host.GetAutomaton(index)->m_Parameter;
    for (WideModule* module : modules)
      for (int i = 0; i < WideModule::kPublished; ++i)
        if (&p == &module->m_Values[i]) {
          const double before = ratio(*module, i);
          ASSERT_TRUE(host.ProcessHostAutomationRequest(8 + 4 * requests, index, moved(before)));
          EXPECT_DOUBLE_EQ(ratio(*module, i), before) << "waits for its offset";
          ++requests;
        }
  }
  ASSERT_EQ(requests, 2 * WideModule::kPublished);
  for (WideModule* module : modules) EXPECT_EQ(module->GetPendingAutomationCount(), WideModule::kPublished);
  host.Full_Process(ins, outs, 256, transport);
  MEventProcessor::Global.ExecuteEvents();
  for (WideModule* module : modules) EXPECT_EQ(module->GetPendingAutomationCount(), 0);

  // Every parameter of one module at once: more changes than it keeps states for.
  WideModule& wide = *modules[0];
  std::vector<double> targets(WideModule::kCount);
  std::vector<int> indices;
  for (int i = 0; i < WideModule::kCount; ++i) indices.push_back(wide.GetParameterIndex(wide.m_Values[i]));
  int atStart = 0;
  long counted;
  {
    Counting counting;
    for (int i = 0; i < WideModule::kCount; ++i) {
      const double before = ratio(wide, i);
      targets[static_cast<size_t>(i)] = moved(before);
      wide.ScheduleAutomationEvent(8 + 2 * i, indices[static_cast<size_t>(i)], targets[static_cast<size_t>(i)]);
      atStart += ratio(wide, i) != before;
    }
    EXPECT_EQ(static_cast<size_t>(wide.GetPendingAutomationCount()), wide.GetAutomationStateCount());
    host.Full_Process(ins, outs, 256, transport);
    counted = counting.Stop();
  }
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(atStart + static_cast<int>(wide.GetAutomationStateCount()), WideModule::kCount)
      << "a change that finds no state is set at the block start";
  EXPECT_EQ(wide.GetPendingAutomationCount(), 0);
  for (int i = 0; i < WideModule::kCount; ++i) EXPECT_NEAR(ratio(wide, i), targets[static_cast<size_t>(i)], 1e-9) << i;
  host.DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
