// The VST2 adapter in-process: entry and record, capability answers and pins, transport,
// channel remapping, MIDI in both directions, parameter texts and their bounds. The
// integration tests drive the built library through the test host; these reach the cases a
// real host cannot set up on purpose (a host without time information, a host whose name
// overruns its buffer, arrays exactly as long as the host's channel count).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/MHostText.h"
#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "params/MParameter.h"
#include "params/MParameterEnum.h"
#include "platform/appkit/Alert.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"
#include "support/GlobalStateUp.h"

namespace {

using namespace Vst2;

// The host side: answers and records what the plug-in asks.
struct FakeHost {
  VstIntPtr m_Version = 2400;
  std::string m_Product = "Fake Host";
  bool m_OverrunProduct = false;
  bool m_GiveTime = true;
  VstTimeInfo m_Time{};
  int32_t m_ProcessLevel = kVstProcessLevelRealtime;
  std::vector<int32_t> m_Opcodes;
  std::vector<std::pair<int32_t, float>> m_Automated;
  std::vector<VstMidiEvent> m_EventsFromPlugin;
  // Runs inside the plug-in's automation message, after it is recorded.
  std::function<void()> m_OnAutomate;
};
FakeHost* Host = nullptr;
std::vector<std::string> Alerts;

int RecordAlert(const char*, const char* text, int) {
  Alerts.push_back(text);
  return 0;
}

VstIntPtr Callback(AEffect*, int32_t opcode, int32_t index, VstIntPtr, void* ptr, float opt) {
  FakeHost& host = *Host;
  host.m_Opcodes.push_back(opcode);
  switch (opcode) {
    case audioMasterVersion: return host.m_Version;
    case audioMasterGetProductString:
      if (host.m_OverrunProduct) std::memset(ptr, 'x', 256);  // no terminating zero at all
      else std::strcpy(static_cast<char*>(ptr), host.m_Product.c_str());
      return 1;
    case audioMasterGetTime: return host.m_GiveTime ? reinterpret_cast<VstIntPtr>(&host.m_Time) : 0;
    case audioMasterGetCurrentProcessLevel: return host.m_ProcessLevel;
    case audioMasterAutomate:
      host.m_Automated.emplace_back(index, opt);
      if (host.m_OnAutomate) host.m_OnAutomate();
      return 0;
    case audioMasterProcessEvents: {
      const VstEvents* events = static_cast<const VstEvents*>(ptr);
      auto* list = reinterpret_cast<VstEvent* const*>(reinterpret_cast<const char*>(events) + offsetof(VstEvents, events));
      for (int i = 0; i < events->numEvents; ++i)
        host.m_EventsFromPlugin.push_back(*reinterpret_cast<VstMidiEvent*>(list[i]));
      return 1;
    }
    default: return 0;
  }
}

class ProbeParameter : public MParameterWithGUI {
 public:
  double m_Value = 0.25;
  MStringT<60> m_Text = MStringT<60>("-12.3456789 dB");
  MStringT<60> m_Units = MStringT<60>("decibels");
  bool SetParameterEdited(double ratio) override {
    m_Value = ratio;
    return MParameter::SetParameterEdited(ratio);
  }
  double GetParameterEdited() override { return m_Value; }
  MStringT<60> GetParameterValueText() override { return m_Text; }
  MStringT<60> GetParameterUnitsName() override { return m_Units; }
};

// A pass-through plug-in that records what reaches it.
class Probe : public MAudioPlugin {
 public:
  explicit Probe(int inputBuses = 1, int outputBuses = 1, const char* name = "Probe", int maxChannels = 2)
      : MAudioPlugin(MPluginCreateParams{nullptr, name, ""}), m_MaxChannels(maxChannels) {
    m_InputBusCount = inputBuses;
    m_OutputBusCount = outputBuses;
    m_Parameter.Initialize(this, "A rather long parameter name for a host", "Long", "");
  }
  void InitializePluginFeatures() override {
    MAudioPlugin::InitializePluginFeatures();
    m_Features.m_MaxChannels = m_MaxChannels;
  }
  void AddParameters() override { MAudioPluginBase::AddParameters(); }
  // Bus names ending in a digit, as a side-chain plug-in's are.
  MStringT<60> GetInputBusName(int bus) override {
    MStringT<60> name("In ");
    name << (bus == 0 ? "1" : "2");
    return name;
  }
  MStringT<60> GetCurrentPresetName() const override { return m_PresetName; }
  // Inside a state load, after its settings are applied.
  void LoadUpdate() override {
    MAudioPlugin::LoadUpdate();
    if (m_DuringLoad) m_DuringLoad();
  }
  void ProcessNote(MMIDINoteParams& note) override {
    m_Notes.emplace_back(m_SubBlockOffset + note.m_SampleOffset, note.m_Note);
    if (m_Echo) GenerateNote(note.m_SampleOffset, note.m_Channel, note.m_Note, note.m_Velocity, note.m_Kind);
  }
  void SetupBasicPlugin() override {
    ++m_Setups;
    MAudioPlugin::SetupBasicPlugin();
  }
  void ResetBasicPlugin() override {
    ++m_Resets;
    MAudioPlugin::ResetBasicPlugin();
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    m_LastInputs.assign(inputs ? m_ProcessingChannels : 0, std::vector<float>());
    for (int c = 0; inputs && c < m_ProcessingChannels; ++c) m_LastInputs[c].assign(inputs[c], inputs[c] + n);
    for (int c = 0; c < m_ProcessingChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = inputs ? inputs[c][i] : 0.0f;
  }
  ProbeParameter m_Parameter;
  std::vector<std::pair<int, int>> m_Notes;
  std::vector<std::vector<float>> m_LastInputs;
  bool m_Echo = false;
  int m_Setups = 0;
  int m_Resets = 0;
  MStringT<60> m_PresetName;
  std::function<void()> m_DuringLoad;
  int m_MaxChannels;
};

class Vst2Adapter : public ::testing::Test {
 protected:
  void SetUp() override {
    Host = &m_Host;
    Alerts.clear();
    m_PreviousAlert = PlatformSetAlertHook(&RecordAlert);
  }
  void TearDown() override {
    PlatformSetAlertHook(m_PreviousAlert);
    if (m_Effect) m_Effect->dispatcher(m_Effect, effClose, 0, 0, nullptr, 0);
    MEventProcessor::Global.ExecuteEvents();
    m_Globals.reset();
    Host = nullptr;
  }
  // The adapter around probe, made directly instead of through the library's entry, so the
  // global state is raised here for the adapter's life: the message thread's drains and this
  // thread's queue changes then take the event lock, as they do in a host. The entry's own
  // tests leave the state to the entry.
  Probe& Make(Probe* probe) {
    if (!m_Globals) m_Globals.emplace();
    m_Probe = probe;
    m_Adapter = new MAudioPluginVSTAdapter(&Callback, probe, MAudioPluginVSTAdapter::kUniqueID);
    m_Effect = m_Adapter->getAeffect();
    return *probe;
  }
  VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return m_Effect->dispatcher(m_Effect, opcode, index, value, ptr, opt);
  }
  void Start(float rate = 48000) {
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    Dispatch(effSetBlockSize, 0, 256);
    Dispatch(effMainsChanged, 0, 1);
  }
  // One block over buffers of exactly the host's channel counts.
  void Process(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int n) {
    std::vector<float*> ins, outs;
    for (auto& c : in) ins.push_back(c.data());
    for (auto& c : out) outs.push_back(c.data());
    m_Effect->processReplacing(m_Effect, in.empty() ? nullptr : ins.data(), outs.data(), n);
  }

  FakeHost m_Host;
  std::optional<GlobalStateUp> m_Globals;
  PlatformAlertHook m_PreviousAlert = nullptr;
  Probe* m_Probe = nullptr;
  MAudioPluginVSTAdapter* m_Adapter = nullptr;
  AEffect* m_Effect = nullptr;
};

// ---- Entry and record ---------------------------------------------------------------------------

TEST_F(Vst2Adapter, HostAnsweringNoVersionGetsNothingAndEntersNoModule) {
  m_Host.m_Version = 0;
  EXPECT_EQ(VSTPluginMain(&Callback), nullptr);
  EXPECT_EQ(MGetModuleByID(MStringT<60>("Glarvex")), nullptr);
  EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
}

TEST_F(Vst2Adapter, ProductRecordAndIdentity) {
  m_Effect = VSTPluginMain(&Callback);
  ASSERT_NE(m_Effect, nullptr);
  EXPECT_EQ(m_Effect->magic, 0x56737450);
  // Can-replace, programs-are-chunks and the editor.
  EXPECT_EQ(m_Effect->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks);
  EXPECT_EQ(m_Effect->uniqueID, 0x476C6156);
  EXPECT_EQ(m_Effect->version, 1);
  EXPECT_EQ(m_Effect->numPrograms, 1);
  // The product's main input and side chain, two channels each.
  EXPECT_EQ(m_Effect->numInputs, 4);
  EXPECT_EQ(m_Effect->numOutputs, 2);
  EXPECT_EQ(m_Effect->resvd1, 0);
  EXPECT_EQ(m_Effect->resvd2, 0);
  EXPECT_EQ(Dispatch(effGetVstVersion), 2400);
  EXPECT_EQ(Dispatch(effGetVendorVersion), 66048);
  EXPECT_EQ(Dispatch(effGetPlugCategory), kPlugCategUnknown);
  EXPECT_EQ(Dispatch(effGetTailSize), 0);
  char text[256];
  EXPECT_EQ(Dispatch(effGetEffectName, 0, 0, text), 1);
  EXPECT_STREQ(text, "Glarvex");
  EXPECT_EQ(Dispatch(effGetVendorString, 0, 0, text), 1);
  EXPECT_STREQ(text, "Ferndusk");
  // No window without a display: the editor opcodes answer 0.
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  ERect* rect = nullptr;
  EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 0);
  EXPECT_EQ(rect, nullptr);
  EXPECT_EQ(Dispatch(effEditOpen), 0);
  if (display) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_NE(MGetModuleByID(MStringT<60>("Glarvex")), nullptr);
  // Closing the only instance releases the module.
  Dispatch(effClose);
  m_Effect = nullptr;
  EXPECT_EQ(MGetModuleByID(MStringT<60>("Glarvex")), nullptr);
}

TEST_F(Vst2Adapter, InstrumentWithoutInputsIsASynth) {
  auto* probe = new Probe(0, 1);
  probe->m_ReceivesMIDI = true;
  Make(probe);
  EXPECT_TRUE(m_Effect->flags & effFlagsIsSynth);
  EXPECT_EQ(Dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST_F(Vst2Adapter, OldHostsSeeTwoInputsAndStereoBuses) {
  m_Host.m_Version = 99;
  Make(new Probe(0, 1));
  EXPECT_EQ(m_Effect->numInputs, 2);
  EXPECT_EQ(m_Adapter->GetHostInputCount(), 0);
}

TEST_F(Vst2Adapter, HostsBelowVersion2300GetStereoBuses) {
  m_Host.m_Version = 2299;
  Make(new Probe(1, 1, "Probe", 8));
  EXPECT_EQ(m_Effect->numInputs, 2);
  EXPECT_EQ(m_Effect->numOutputs, 2);
  VstPinProperties pin{};
  EXPECT_EQ(Dispatch(effGetInputProperties, 1, 0, &pin), 1);
  EXPECT_EQ(Dispatch(effGetInputProperties, 2, 0, &pin), 0);
}

// The one host whose offline process level must not switch offline rendering, named in any
// letter case; any other host's offline level does switch it.
TEST_F(Vst2Adapter, OfflineSwitchFollowsTheProcessLevelExceptForDreamII) {
  for (const char* name : {"dream ii", "Other Host"}) {
    m_Host.m_Product = name;
    m_Host.m_ProcessLevel = kVstProcessLevelOffline;
    Probe& probe = Make(new Probe());
    Start();
    std::vector<std::vector<float>> in(2, std::vector<float>(16)), out(2, std::vector<float>(16));
    Process(in, out, 16);
    const bool dream = std::string(name) == "dream ii";
    EXPECT_EQ(m_Adapter->IsOfflineAllowed(), !dream) << name;
    EXPECT_EQ(probe.m_Offline != 0, !dream) << name;
    // A rate of 100 or less is stored but never reaches the engine.
    Dispatch(effSetSampleRate, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(m_Adapter->getSampleRate(), 0.0f);
    EXPECT_EQ(probe.m_HostSampleRate, 48000.0);
    Dispatch(effClose);
    m_Effect = nullptr;
  }
}

// A host's change between real-time and offline rendering, met in a block, resets the
// plug-in there and sets nothing up on the audio thread (it used to run a whole set-up
// there, waiting for the locks and allocating); an oversampling that only offline rendering
// asks for is set up by the main thread's queue, and the blocks until then keep 1x.
TEST_F(Vst2Adapter, AChangeOfRenderingModeInABlockResetsAndLeavesTheOversamplingToTheMainThread) {
  Probe& probe = Make(new Probe());
  probe.m_OversamplingOffline->m_Value.m_Storage.SetQuietly(1);  // 2x offline, 1x in real time
  Start();
  // Keeps the message thread's passes out: this thread runs the queue below.
  MMainLockGuard mainLock;
  std::vector<std::vector<float>> in(2, std::vector<float>(16, 0.5f)), out(2, std::vector<float>(16));
  Process(in, out, 16);
  const int setups = probe.m_Setups;
  for (const int32_t level : {kVstProcessLevelOffline, kVstProcessLevelRealtime}) {
    const bool offline = level == kVstProcessLevelOffline;
    SCOPED_TRACE(offline ? "to offline" : "back to real time");
    const int resets = probe.m_Resets;
    m_Host.m_ProcessLevel = level;
    Process(in, out, 16);
    EXPECT_EQ(probe.m_Resets, resets + 1) << "the block reset the plug-in";
    EXPECT_EQ(probe.m_Setups, setups + (offline ? 0 : 1)) << "nothing set up in the block";
    EXPECT_EQ(probe.m_Offline != 0, offline);
    EXPECT_EQ(probe.GetOversamplingFactor(), offline ? 1 : 2) << "the factor in effect until the main thread";
    // At 1x the input passes at once (at 2x behind the oversampler's latency).
    if (offline) {
      EXPECT_FLOAT_EQ(out[0][15], 0.5f) << "the block played";
    }
    MEventProcessor::Global.ExecuteEvents();
    EXPECT_EQ(probe.m_Setups, setups + (offline ? 1 : 2));
    EXPECT_EQ(probe.GetOversamplingFactor(), offline ? 2 : 1);
    Process(in, out, 16);
    EXPECT_EQ(probe.m_Resets, resets + 1) << "one reset a change";
  }
}

// ---- Capabilities and pins ------------------------------------------------------------------------

TEST_F(Vst2Adapter, CanDoAnswers) {
  Probe& probe = Make(new Probe());
  probe.m_SendsMIDI = true;
  struct Case {
    const char* text;
    VstIntPtr answer;
  } cases[] = {{"bypass", -1},          {"offline", 0},           {"receiveVstEvents", -1},
               {"receiveVstMidiEvent", -1}, {"sendVstMidiEvent", 1}, {"sendVstEvents", 1},
               {"receiveVstTimeInfo", 1}, {"plugAsChannelInsert", 1}, {"canMono", 1},
               {"midiProgramNames", 1},   {"Bypass", 0}};
  for (const Case& c : cases) {
    char text[64];
    std::strcpy(text, c.text);
    EXPECT_EQ(Dispatch(effCanDo, 0, 0, text), c.answer) << c.text;
  }
  EXPECT_EQ(Dispatch(effSetBypass, 0, 1), 0);
}

TEST_F(Vst2Adapter, PinNamesAndProperties) {
  Make(new Probe(2, 1));
  const char* inputs[] = {"In 1 ch 1", "In 1 ch 2", "In 2 ch 1", "In 2 ch 2"};
  for (int i = 0; i < 4; ++i) {
    VstPinProperties pin{};
    ASSERT_EQ(Dispatch(effGetInputProperties, i, 0, &pin), 1);
    EXPECT_STREQ(pin.label, inputs[i]);
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
    EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
  }
  VstPinProperties pin{};
  EXPECT_EQ(Dispatch(effGetInputProperties, 4, 0, &pin), 0);
  EXPECT_EQ(Dispatch(effGetInputProperties, -1, 0, &pin), 0);
  ASSERT_EQ(Dispatch(effGetOutputProperties, 1, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Out 2");
  EXPECT_EQ(Dispatch(effGetOutputProperties, 2, 0, &pin), 0);
}

TEST_F(Vst2Adapter, SpeakerArrangementNegotiation) {
  Make(new Probe());
  VstSpeakerArrangement in{}, out{};
  in.numChannels = 3;
  out.numChannels = 2;
  EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 0);
  EXPECT_TRUE(m_Adapter->IsDirect());
  EXPECT_EQ(m_Adapter->m_HostInputChannels, 2);
  in.numChannels = 1;
  out.numChannels = 1;
  EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
  EXPECT_FALSE(m_Adapter->IsDirect());
  EXPECT_EQ(m_Adapter->m_HostInputChannels, 1);
  EXPECT_EQ(m_Adapter->m_HostOutputChannels, 1);
  EXPECT_EQ(Dispatch(effSetSpeakerArrangement, 0, 0, &out), 0);
}

// ---- Transport ---------------------------------------------------------------------------------------

TEST_F(Vst2Adapter, TransportFromTheHostsTimeInformation) {
  Make(new Probe());
  Start();
  struct Case {
    const char* what;
    int32_t numerator, denominator;
    double bar;
    int32_t flags;
    bool offline;
    double samplePosition, cycleStart, cycleEnd;
    double expectBar, expectSample, expectCycleStart;
    int32_t expectNumerator;
    bool expectPlaying;
  } cases[] = {
      {"6/8 snaps to eighths", 6, 8, 3.2, kVstBarsValid | kVstTimeSigValid, false, 100, 0, 0, 3.0, 100, -1, 6, false},
      {"4/4 ties go to even", 4, 4, 3.5, kVstBarsValid | kVstTimeSigValid | kVstTransportPlaying, false, 99.6, 8, 8, 4.0,
       100, -1, 4, true},
      {"no signature keeps 4/4", 0, 0, 2.5, kVstBarsValid, false, 7, 8, 16, 2.0, 7, 8, 4, false},
      {"offline at 0 has no position", 3, 4, 1, 0, true, 0, 0, 0, -1, -1, -1, 4, true},
  };
  for (const Case& c : cases) {
    m_Host.m_Time = VstTimeInfo{};
    m_Host.m_Time.timeSigNumerator = c.numerator;
    m_Host.m_Time.timeSigDenominator = c.denominator;
    m_Host.m_Time.barStartPos = c.bar;
    m_Host.m_Time.samplePos = c.samplePosition;
    m_Host.m_Time.cycleStartPos = c.cycleStart;
    m_Host.m_Time.cycleEndPos = c.cycleEnd;
    m_Host.m_Time.flags = c.flags;
    m_Host.m_ProcessLevel = c.offline ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
    std::vector<std::vector<float>> in(2, std::vector<float>(64)), out(2, std::vector<float>(64));
    Process(in, out, 64);
    const MMIDIState& t = m_Adapter->m_Transport;
    EXPECT_DOUBLE_EQ(t.m_BarStartInBeats, c.expectBar) << c.what;
    EXPECT_DOUBLE_EQ(t.m_SamplePosition, c.expectSample) << c.what;
    EXPECT_DOUBLE_EQ(t.m_LoopStart, c.expectCycleStart) << c.what;
    EXPECT_EQ(t.m_Numerator, c.expectNumerator) << c.what;
    EXPECT_EQ((t.m_Flags & MMIDIState::kPlaying) != 0, c.expectPlaying) << c.what;
  }
  // A host with no time information: nothing known, 4/4, not playing, offline or not.
  m_Host.m_GiveTime = false;
  for (int32_t level : {kVstProcessLevelRealtime, kVstProcessLevelOffline}) {
    m_Host.m_ProcessLevel = level;
    std::vector<std::vector<float>> in(2, std::vector<float>(32)), out(2, std::vector<float>(32));
    Process(in, out, 32);
    const MMIDIState& t = m_Adapter->m_Transport;
    EXPECT_EQ(t.m_Tempo, -1);
    EXPECT_EQ(t.m_PositionInBeats, -1);
    EXPECT_EQ(t.m_SamplePosition, -1);
    EXPECT_EQ(t.m_Denominator, 4);
    EXPECT_EQ(t.m_Flags & MMIDIState::kPlaying, 0u);
  }
}

TEST_F(Vst2Adapter, EmptyBlocksTouchNothing) {
  Make(new Probe());
  Start();
  m_Host.m_Opcodes.clear();
  std::vector<std::vector<float>> in(2, std::vector<float>(8)), out(2, std::vector<float>(8));
  Process(in, out, 0);
  m_Effect->processReplacing(m_Effect, nullptr, nullptr, 8);
  EXPECT_TRUE(m_Host.m_Opcodes.empty());
}

// ---- Channel remapping ---------------------------------------------------------------------------------

TEST_F(Vst2Adapter, MonoHostFeedsBothEngineInputs) {
  Probe& probe = Make(new Probe());
  VstSpeakerArrangement in{}, out{};
  in.numChannels = 1;
  out.numChannels = 2;
  ASSERT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
  Start();
  std::vector<std::vector<float>> ins(1, std::vector<float>(16)), outs(2, std::vector<float>(16));
  for (int i = 0; i < 16; ++i) ins[0][i] = 0.01f * (i + 1);
  Process(ins, outs, 16);
  ASSERT_EQ(probe.m_LastInputs.size(), 2u);
  EXPECT_EQ(probe.m_LastInputs[0], ins[0]);
  EXPECT_EQ(probe.m_LastInputs[1], ins[0]);
  EXPECT_EQ(outs[0], ins[0]);
  EXPECT_EQ(outs[1], ins[0]);
}

// The host's pointer arrays hold exactly its channel counts (on the heap, so reading past
// them is an address error), with a second output bus the host never connected.
TEST_F(Vst2Adapter, RemapNeverReadsPastTheHostsChannels) {
  Make(new Probe(1, 2));
  VstSpeakerArrangement in{}, out{};
  in.numChannels = 1;
  out.numChannels = 1;
  ASSERT_EQ(Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
  Start();
  std::vector<std::vector<float>> input{std::vector<float>(32, 0.5f)}, output{std::vector<float>(32, 0.0f)};
  Process(input, output, 32);
  EXPECT_EQ(output[0], input[0]);
}

// A mono plug-in takes the host's arrays directly (the counts match); the engine may still
// process two channels, and must not take a second pointer from the host's one-element arrays.
TEST_F(Vst2Adapter, DirectPathOnlyWithTheHostsOwnCounts) {
  // Without the surround switch every plug-in is made stereo for VST2 hosts.
  delete new Probe();  // the first construction in the process loads the switches
  const uint8_t surround = MAudioPlugin::SurroundActivated.exchange(1);
  Make(new Probe(1, 1, "Mono", 1));
  MAudioPlugin::SurroundActivated.store(surround);
  ASSERT_EQ(m_Effect->numInputs, 1);
  ASSERT_EQ(m_Effect->numOutputs, 1);
  EXPECT_TRUE(m_Adapter->IsDirect());
  Start();
  std::vector<std::vector<float>> input{std::vector<float>(32, 0.5f)}, output{std::vector<float>(32, 0.0f)};
  Process(input, output, 32);
  EXPECT_EQ(output[0], input[0]);
}

// ---- MIDI -------------------------------------------------------------------------------------------------

TEST_F(Vst2Adapter, MidiInOrderSysExDroppedAndMidiOutAfterTheBlock) {
  Probe& probe = Make(new Probe());
  probe.m_Echo = true;
  Start();
  VstMidiEvent notes[3] = {};
  const int offsets[3] = {5, 5, 40};
  const int keys[3] = {60, 64, 67};
  for (int i = 0; i < 3; ++i) {
    notes[i].type = kVstMidiType;
    notes[i].byteSize = sizeof(VstMidiEvent);
    notes[i].deltaFrames = offsets[i];
    notes[i].midiData[0] = static_cast<char>(0x90);
    notes[i].midiData[1] = static_cast<char>(keys[i]);
    notes[i].midiData[2] = 100;
  }
  char dump[4] = {static_cast<char>(0xF0), 1, 2, static_cast<char>(0xF7)};
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  sysex.byteSize = sizeof(sysex);
  sysex.deltaFrames = 1;
  sysex.dumpBytes = 4;
  sysex.sysexDump = dump;
  // Header words, then the pointers.
  std::uintptr_t block[2 + 4] = {4, 0, reinterpret_cast<std::uintptr_t>(&notes[0]),
                                 reinterpret_cast<std::uintptr_t>(&sysex), reinterpret_cast<std::uintptr_t>(&notes[1]),
                                 reinterpret_cast<std::uintptr_t>(&notes[2])};
  EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, block), 1);
  std::vector<std::vector<float>> in(2, std::vector<float>(64)), out(2, std::vector<float>(64));
  Process(in, out, 64);
  const std::vector<std::pair<int, int>> expected = {{5, 60}, {5, 64}, {40, 67}};
  EXPECT_EQ(probe.m_Notes, expected);
  ASSERT_EQ(m_Host.m_EventsFromPlugin.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const VstMidiEvent& e = m_Host.m_EventsFromPlugin[i];
    EXPECT_EQ(e.type, kVstMidiType);
    EXPECT_EQ(e.byteSize, 32);
    EXPECT_EQ(e.deltaFrames, offsets[i]);
    EXPECT_EQ(e.midiData[1], keys[i]);
  }
  // Nothing queued: nothing sent.
  m_Host.m_EventsFromPlugin.clear();
  Process(in, out, 64);
  EXPECT_TRUE(m_Host.m_EventsFromPlugin.empty());
}

// Hosts deliver events on the audio thread: a flood beyond the reserved room is cut there,
// in both directions, and the rest still arrives in order.
TEST_F(Vst2Adapter, MidiFloodKeepsToTheReservedRoom) {
  Probe& probe = Make(new Probe());
  probe.m_Echo = true;
  Start();
  std::vector<VstMidiEvent> notes(1500);
  std::vector<std::uintptr_t> block(2 + notes.size());
  block[0] = notes.size();
  for (size_t i = 0; i < notes.size(); ++i) {
    notes[i].type = kVstMidiType;
    notes[i].byteSize = sizeof(VstMidiEvent);
    notes[i].deltaFrames = static_cast<int32_t>(i / 24);
    notes[i].midiData[0] = static_cast<char>(0x90);
    notes[i].midiData[1] = static_cast<char>(i % 128);
    notes[i].midiData[2] = 100;
    block[2 + i] = reinterpret_cast<std::uintptr_t>(&notes[i]);
  }
  EXPECT_EQ(Dispatch(effProcessEvents, 0, 0, block.data()), 1);
  std::vector<std::vector<float>> in(2, std::vector<float>(64)), out(2, std::vector<float>(64));
  Process(in, out, 64);
  ASSERT_EQ(probe.m_Notes.size(), 1024u);
  for (size_t i = 0; i < probe.m_Notes.size(); ++i) EXPECT_EQ(probe.m_Notes[i].second, static_cast<int>(i % 128));
  EXPECT_EQ(m_Host.m_EventsFromPlugin.size(), 1024u);
  // The next block starts empty in both directions.
  probe.m_Notes.clear();
  m_Host.m_EventsFromPlugin.clear();
  Process(in, out, 64);
  EXPECT_TRUE(probe.m_Notes.empty());
  EXPECT_TRUE(m_Host.m_EventsFromPlugin.empty());
}

// ---- Parameters and texts --------------------------------------------------------------------------------

TEST_F(Vst2Adapter, ParameterValuesAndAutomationEchoes) {
  Probe& probe = Make(new Probe());
  Start();
  // A host's set meets a drain of the message thread now and then, which holds the event lock:
  // the audio thread never waits for it, so the edit waits for a later block. The values are
  // read at once here, so the main lock keeps the message thread's passes out.
  MMainLockGuard main;
  ASSERT_EQ(m_Effect->numParams, 1);
  EXPECT_FLOAT_EQ(m_Effect->getParameter(m_Effect, 0), 0.25f);
  m_Effect->setParameter(m_Effect, 0, 1.5f);
  EXPECT_DOUBLE_EQ(probe.m_Parameter.m_Value, 1.0);
  m_Effect->setParameter(m_Effect, 0, -2.0f);
  EXPECT_DOUBLE_EQ(probe.m_Parameter.m_Value, 0.0);
  EXPECT_EQ(m_Effect->getParameter(m_Effect, 7), 0.0f);
  // The plug-in's own change goes to the host once; the host's echo inside is dropped.
  m_Adapter->PerformAutomation(0, 0.75);
  ASSERT_EQ(m_Host.m_Automated.size(), 1u);
  EXPECT_EQ(m_Host.m_Automated[0].first, 0);
  EXPECT_FLOAT_EQ(m_Host.m_Automated[0].second, 0.75f);
  EXPECT_DOUBLE_EQ(probe.m_Parameter.m_Value, 0.0);
  EXPECT_EQ(probe.m_AutomationOutputGuard.load(), 0);
  EXPECT_EQ(Dispatch(effCanBeAutomated, 0), 1);
}

// The message thread is inside the plug-in's report of a change when the host sets the
// parameter on its own thread: that is no echo of the report but the host's newer value.
// The engine's value is read at once: the main lock keeps the library's message thread's
// drains out, whose event lock would leave the edit to a later tick (see
// ParameterValuesAndAutomationEchoes).
TEST_F(Vst2Adapter, HostChangeDuringAReportFromAnotherThreadIsTaken) {
  Probe& probe = Make(new Probe());
  Start();
  MMainLockGuard main;
  std::atomic<int> stage{0};
  m_Host.m_OnAutomate = [&stage] {
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
  };
  std::thread reporter([this] { m_Adapter->PerformAutomation(0, 0.75); });
  while (stage.load() != 1) std::this_thread::yield();
  m_Effect->setParameter(m_Effect, 0, 0.5f);
  const double taken = probe.m_Parameter.m_Value;
  stage = 2;
  reporter.join();
  m_Host.m_OnAutomate = nullptr;
  EXPECT_DOUBLE_EQ(taken, 0.5);
  EXPECT_DOUBLE_EQ(probe.m_Parameter.m_Value, 0.5) << "the report's own echo stays dropped";
  EXPECT_EQ(probe.m_AutomationOutputGuard.load(), 0);
}

// While another thread holds the engine's parameter lock (a state load, a registry
// rebuild, the modular grid's exchange) host questions answer at once: the value the
// plug-in last answered (here its value at the set-up) and empty texts; a host change is
// kept for the next block rather than waited for, and the host reads it back meanwhile.
TEST_F(Vst2Adapter, BusyParameterLockNeverBlocksTheHost) {
  Probe& probe = Make(new Probe());
  std::atomic<int> stage{0};
  std::thread holder([&] {
    probe.m_ParameterLock.Enter(true, 1, false);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    probe.m_ParameterLock.Exit(1);
  });
  while (stage.load() != 1) std::this_thread::yield();
  EXPECT_FLOAT_EQ(m_Effect->getParameter(m_Effect, 0), 0.25f);
  char text[64] = "unchanged";
  Dispatch(effGetParamName, 0, 0, text);
  EXPECT_STREQ(text, "");
  m_Effect->setParameter(m_Effect, 0, 0.9f);
  EXPECT_DOUBLE_EQ(probe.m_Parameter.m_Value, 0.25);
  EXPECT_FLOAT_EQ(m_Effect->getParameter(m_Effect, 0), 0.9f);
  stage = 2;
  holder.join();
  EXPECT_FLOAT_EQ(m_Effect->getParameter(m_Effect, 0), 0.9f);
  // The next block takes the kept change unless it meets a drain of the message thread (see
  // ParameterValuesAndAutomationEchoes): the value is read after one block, so the main lock
  // keeps the message thread's passes out.
  MMainLockGuard main;
  Start();
  std::vector<std::vector<float>> in(m_Effect->numInputs, std::vector<float>(64)),
      out(m_Effect->numOutputs, std::vector<float>(64));
  Process(in, out, 64);
  EXPECT_DOUBLE_EQ(probe.m_Parameter.m_Value, 0.9f);
  EXPECT_FLOAT_EQ(m_Effect->getParameter(m_Effect, 0), 0.9f);
}

// The opcodes a host may send from its audio thread answer while another thread holds the
// main lock (a state load, an editor opening, a menu's loop), with what they answer on the
// main thread. A call that waits gets the lock once a bound has passed, so a fault fails
// the test instead of hanging it.
TEST_F(Vst2Adapter, AudioThreadOpcodesNeverWaitForTheMainLock) {
  Make(new Probe());
  Start();
  const int32_t opcodes[] = {effStopProcess, effSetBypass, effSetProcessPrecision, effGetTailSize, effStartProcess};
  std::vector<VstIntPtr> answers, locked;
  for (int32_t opcode : opcodes) answers.push_back(Dispatch(opcode, 0, opcode == effSetBypass ? 1 : 0));
  auto held = std::make_unique<MMainLockGuard>();
  std::atomic<bool> done{false};
  std::thread audio([&] {
    for (int32_t opcode : opcodes) locked.push_back(Dispatch(opcode, 0, opcode == effSetBypass ? 1 : 0));
    done = true;
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  EXPECT_TRUE(done.load()) << "the calls waited for the main lock";
  held.reset();
  audio.join();
  EXPECT_EQ(locked, answers);
}

// A host that sets a parameter on its audio thread while a state load runs reads back what
// it set after the load, not the loaded value: its set is the newer one.
TEST_F(Vst2Adapter, AHostValueSetWhileALoadRunsOutlivesTheLoadedAnswers) {
  Probe& probe = Make(new Probe());
  Start();
  void* data = nullptr;
  const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  // The read-backs below come without a block: the main lock keeps the message thread's
  // passes from taking the kept points meanwhile.
  MMainLockGuard main;
  m_Effect->setParameter(m_Effect, 0, 0.6f);
  probe.m_DuringLoad = [this] {
    std::thread audio([this] { m_Effect->setParameter(m_Effect, 0, 0.8f); });
    audio.join();
  };
  ASSERT_EQ(Dispatch(effSetChunk, 0, size, bytes.data()), 1);
  probe.m_DuringLoad = nullptr;
  EXPECT_FLOAT_EQ(m_Effect->getParameter(m_Effect, 0), 0.8f);
}

// A value outside 0..1 that a load leaves reads back clamped, whether the plug-in answers
// itself or its parameter lock is held elsewhere and the loaded answer stands in.
TEST_F(Vst2Adapter, LoadedValuesOutsideTheScaleReadBackClamped) {
  Probe& probe = Make(new Probe());
  void* data = nullptr;
  const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  for (const double value : {1.5, -0.25}) {
    SCOPED_TRACE(value);
    const float expected = value > 1.0 ? 1.0f : 0.0f;
    probe.m_Parameter.m_Value = 0.5;
    EXPECT_FLOAT_EQ(m_Effect->getParameter(m_Effect, 0), 0.5f);
    probe.m_DuringLoad = [&probe, value] { probe.m_Parameter.m_Value = value; };
    ASSERT_EQ(Dispatch(effSetChunk, 0, size, bytes.data()), 1);
    probe.m_DuringLoad = nullptr;
    std::atomic<int> stage{0};
    std::thread holder([&] {
      probe.m_ParameterLock.Enter(true, 1, false);
      stage = 1;
      while (stage.load() != 2) std::this_thread::yield();
      probe.m_ParameterLock.Exit(1);
    });
    while (stage.load() != 1) std::this_thread::yield();
    const float standIn = m_Effect->getParameter(m_Effect, 0);
    stage = 2;
    holder.join();
    EXPECT_FLOAT_EQ(standIn, expected);
    EXPECT_FLOAT_EQ(m_Effect->getParameter(m_Effect, 0), expected);
  }
}

// Every text is bounded by its buffer's limit and terminated, whatever its length; guard
// bytes after the limit stay untouched.
TEST_F(Vst2Adapter, TextsAreBoundedToTheirLimits) {
  m_Host.m_OverrunProduct = true;
  Probe& probe = Make(new Probe(1, 1, "A plug-in name that is far longer than thirty-two characters and even sixty-four"));
  EXPECT_EQ(m_Adapter->m_HostInfo.m_HostName.GetLength(), 255);
  probe.m_Parameter.m_Units = MStringT<60>("units that go on and on");
  struct Case {
    int32_t opcode;
    size_t limit;
  } cases[] = {{effGetParamName, 24}, {effGetParamDisplay, 8}, {effGetParamLabel, 8}, {effGetEffectName, 32},
               {effGetProductString, 63}};
  for (const Case& c : cases) {
    char buffer[128];
    std::memset(buffer, '#', sizeof(buffer));
    Dispatch(c.opcode, 0, 0, buffer);
    const size_t length = std::strlen(buffer);
    EXPECT_LE(length, c.limit) << c.opcode;
    EXPECT_GT(length, 0u) << c.opcode;
    for (size_t i = c.limit + 1; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], '#') << c.opcode;
  }
  char display[16];
  Dispatch(effGetParamDisplay, 0, 0, display);
  EXPECT_STREQ(display, "-12.3456");
  // Programs show the preset's part of "Bank~Preset", at most 23 characters.
  char program[64];
  probe.m_PresetName = MStringT<60>("Bass~Deep Sub");
  Dispatch(effGetProgramName, 0, 0, program);
  EXPECT_STREQ(program, "Deep Sub");
  probe.m_PresetName = MStringT<60>("A preset name of 30 characters");
  Dispatch(effGetProgramName, 0, 0, program);
  EXPECT_STREQ(program, "A preset name of 30 cha");
  // Characters beyond 8 bits reach the host as their base letter.
  MStringT<60> accented;
  const MChar units[] = {MChar(0x0100), MChar('b'), MChar(0x20AC)};
  accented.SetUnits(units, 3);
  char text[8];
  MWriteHostText(accented, text, 7);
  EXPECT_EQ(text[0], 'A');
  EXPECT_EQ(text[1], 'b');
  EXPECT_EQ(text[3], 0);
}

TEST_F(Vst2Adapter, StateChunkRoundTrip) {
  Make(new Probe());
  void* data = nullptr;
  const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  ASSERT_NE(data, nullptr);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  void* again = nullptr;
  EXPECT_EQ(Dispatch(effGetChunk, 1, 0, &again), size);
  EXPECT_EQ(Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), bytes.data()), 1);
  std::vector<uint8_t> garbage(40, 0x5A);
  EXPECT_EQ(Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(garbage.size()), garbage.data()), 0);
  ASSERT_EQ(Alerts.size(), 1u);
  EXPECT_EQ(Alerts[0].rfind("Error loading plugin settings for Probe.", 0), 0u) << Alerts[0];
  EXPECT_EQ(Dispatch(effSetChunk, 0, 0, bytes.data()), 0);
}

// A loaded state runs the engine's pending GUI set-up at once; closing the instance
// afterwards must leave no entry of its events in the global queue (a host that never
// drains it would otherwise crash on the next drain or at unload).
TEST_F(Vst2Adapter, ClosedInstanceLeavesNoQueuedEventAfterAStateLoad) {
  m_Effect = VSTPluginMain(&Callback);
  ASSERT_NE(m_Effect, nullptr);
  Start();
  void* data = nullptr;
  const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  ASSERT_EQ(Dispatch(effSetChunk, 0, size, bytes.data()), 1);
  Dispatch(effClose);
  m_Effect = nullptr;
  EXPECT_EQ(MEventProcessor::Global.GetCount(), 0);
}

}  // namespace
