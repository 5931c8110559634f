// The VST3 adapter in-process, against a small plug-in built here and the host objects of
// the test host: binary layout, interfaces, busses, parameters, notifications, the block.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VST3HostObjects.h"
#include "hosts/vst3/MAudioPluginVST3Adapter.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "platform/appkit/SystemLog.h"
#include "platform/vm/VirtualMemory.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"
#include "support/GlobalStateUp.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace GlarvexHost::Vst3Host;

namespace {

// Two published parameters: a continuous "Mix" (gain on the audio) and a "Switch".
class TestPlugin : public MAudioPlugin {
 public:
  explicit TestPlugin(bool audioInputs = true, bool receivesMIDI = false, bool sendsMIDI = false)
      : MAudioPlugin(MPluginCreateParams{nullptr, "VST3Test", ""}) {
    m_Mix.SetD(this, "Mix", "mix", "");
    m_Switch.SetB(this, "Switch", "sw", "", 0, MParameterButtonType::kDefault, 0);
    if (!audioInputs) m_InputBusCount = 0;
    m_ReceivesMIDI = receivesMIDI;
    m_SendsMIDI = sendsMIDI;
    m_Features.m_MaxChannels = 2;
    // Only the two parameters above are published: no macro controls.
    m_Features.m_MultiParameterCount = 0;
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    float gain = static_cast<float>(m_Mix.GetParameterProcessing());
    // With m_SwitchShows, the switch turns the output's sign, and its first sub-block on
    // sends a note at its first sample.
    const bool on = m_SwitchShows && m_Switch.GetParameterProcessing() > 0.5;
    if (on) gain = -gain;
    if (on && !m_SwitchHeard) {
      char note[] = {char(0x90), 60, 100, 0};
      GenerateMIDIEvent(0, note);
      m_SwitchPosition = m_MIDIState.m_SamplePosition;
    }
    m_SwitchHeard = on;
    for (int c = 0; c < m_ProcessingChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = inputs ? inputs[c][i] * gain : gain;
  }
  void ScheduleAutomationEvent(int offset, int index, double value) override {
    m_Scheduled.push_back({offset, index, value});
    MAudioPlugin::ScheduleAutomationEvent(offset, index, value);
  }
  void ProcessProgramChange(int, double, char channel, char program) override {
    m_Programs.push_back(channel * 256 + program);
  }
  void HostInfoChanged() override { ++m_HostInfoChanges; }
  int GetLatency() override { return m_Latency; }
  int GetTailSamples() override { return m_Tail; }
  void SetupBasicPlugin() override {
    ++m_Setups;
    MAudioPlugin::SetupBasicPlugin();
  }
  void ResetBasicPlugin() override {
    ++m_Resets;
    MAudioPlugin::ResetBasicPlugin();
  }
  bool m_SwitchShows = false;
  bool m_SwitchHeard = false;
  double m_SwitchPosition = -1;
  int m_Latency = 0;
  int m_Tail = -1;
  int m_Setups = 0;
  int m_Resets = 0;
  struct Scheduled {
    int offset, index;
    double value;
  };
  MParameterDoubleT<MValuePercents, double> m_Mix{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  MParameterBool m_Switch;
  std::vector<Scheduled> m_Scheduled;
  std::vector<int> m_Programs;
  int m_HostInfoChanges = 0;
};

// One initialised adapter around a TestPlugin at 48 kHz, released at the end (with
// started false, only made: the test initialises and switches it on).
struct Instance {
  explicit Instance(bool audioInputs = true, bool receivesMIDI = false, bool sendsMIDI = false, bool started = true)
      : plugin(new TestPlugin(audioInputs, receivesMIDI, sendsMIDI)), adapter(new MAudioPluginVST3Adapter(*plugin)) {
    if (!started) return;
    EXPECT_EQ(adapter->initialize(&application), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    EXPECT_EQ(adapter->setupProcessing(&setup), kResultOk);
    adapter->setActive(true);
    adapter->setProcessing(true);
  }
  ~Instance() {
    adapter->setProcessing(false);
    adapter->setActive(false);
    adapter->terminate();
    adapter->release();
  }
  // One block of n samples; with audio, stereo in (constant 0.5) and stereo out.
  void Run(int n, bool audio = true, ProcessContext* context = nullptr) {
    in.assign(2, std::vector<float>(static_cast<size_t>(n), 0.5f));
    out.assign(2, std::vector<float>(static_cast<size_t>(n), 0.0f));
    float* ins[] = {in[0].data(), in[1].data()};
    float* outs[] = {out[0].data(), out[1].data()};
    AudioBusBuffers inBus{2, 0, {ins}};
    AudioBusBuffers outBus{2, 0, {outs}};
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = audio ? 1 : 0;
    data.numOutputs = audio ? 1 : 0;
    data.inputs = audio ? &inBus : nullptr;
    data.outputs = audio ? &outBus : nullptr;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    data.outputEvents = &outputEvents;
    data.processContext = context;
    EXPECT_EQ(adapter->process(&data), kResultOk);
    changes.Clear();
    events.Clear();
  }
  std::string Title(int32 index) {
    ParameterInfo info{};
    EXPECT_EQ(adapter->getParameterInfo(index, &info), kResultOk);
    return Narrow(info.title);
  }
  static std::string Narrow(const char16* text) {
    std::string out;
    for (; *text; ++text) out.push_back(static_cast<char>(*text));
    return out;
  }
  std::vector<std::vector<uint8_t>> QueuedMIDI() {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& e : plugin->m_MIDIEvents) out.push_back({e.m_Bytes[0], e.m_Bytes[1], e.m_Bytes[2], e.m_Bytes[3]});
    return out;
  }

  // Up before the adapter starts the message thread and down after it has joined it: its
  // drains and this thread's queue changes take the event lock, as in a host.
  GlobalStateUp globals;
  HostApplication application;
  TestPlugin* plugin;  // owned by the adapter
  MAudioPluginVST3Adapter* adapter;
  ParameterChanges changes;
  EventList events;
  EventList outputEvents;
  std::vector<std::vector<float>> in, out;
};

// Calls slot k of an interface's vtable directly, as a host compiled elsewhere would.
template <class Result, class... Args>
Result CallSlot(void* face, int slot, Args... args) {
  using Function = Result (*)(void*, Args...);
  void** table = *static_cast<void***>(face);
  return reinterpret_cast<Function>(table[slot])(face, args...);
}

}  // namespace

TEST(VST3Binary, IdentifiersAreWordsMostSignificantByteFirst) {
  const unsigned char pluginBase[16] = {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE,
                                        0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25};
  EXPECT_TRUE(IPluginBase::iid.Equals(pluginBase));
  EXPECT_FALSE(IComponent::iid.Equals(pluginBase));
  EXPECT_FALSE(IComponent::iid.Equals(nullptr));
}

TEST(VST3Binary, HostReachesEachMethodAtItsSlot) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  IComponent* component = &a;
  IAudioProcessor* processor = &a;
  IEditController* controller = &a;
  IMidiMapping* mapping = &a;
  TUID cid{};
  EXPECT_EQ((CallSlot<tresult, char*>(component, 5, cid)), kNotImplemented);
  EXPECT_EQ((CallSlot<int32, int32, int32>(component, 7, kAudio, kOutput)), 1);
  EXPECT_EQ((CallSlot<tresult, int32>(component, 6, kSimple)), kNotImplemented);
  EXPECT_EQ((CallSlot<tresult, int32>(processor, 5, kSample64)), kResultFalse);
  EXPECT_EQ((CallSlot<tresult, int32>(processor, 5, kSample32)), kResultTrue);
  EXPECT_EQ((CallSlot<uint32>(processor, 10)), kInfiniteTail);
  EXPECT_EQ((CallSlot<int32>(controller, 8)), a.getParameterCount());
  EXPECT_EQ((CallSlot<double, uint32>(controller, 14, 32767u)), 0.0);
  ParamID id = 0;
  EXPECT_EQ((CallSlot<tresult, int32, int16, int16, ParamID*>(mapping, 3, 0, 5, 7, &id)), kResultOk);
  EXPECT_EQ(id, 10007u);
  EXPECT_EQ((CallSlot<uint32>(component, 1)), 2u) << "addRef through slot 1";
  EXPECT_EQ((CallSlot<uint32>(component, 2)), 1u) << "release through slot 2";
}

TEST(VST3Interfaces, OneObjectAnswersComponentAndControllerButNotConnection) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  void* face = reinterpret_cast<void*>(1);
  EXPECT_EQ(a.queryInterface(IConnectionPoint::iid.Data(), &face), kNoInterface);
  EXPECT_EQ(face, nullptr);
  auto* controller = Query<IEditController>(static_cast<IComponent*>(&a));
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(static_cast<void*>(controller), static_cast<void*>(static_cast<IEditController*>(&a)));
  EXPECT_EQ(a.GetRefCount(), 2u);
  controller->release();
  for (const VST3Id* iid : {&IComponent::iid, &IAudioProcessor::iid, &IMidiMapping::iid,
                            &ChannelContext::IInfoListener::iid, &IEditController2::iid, &IUnitInfo::iid,
                            &IPluginBase::iid, &FUnknown::iid}) {
    void* answer = nullptr;
    EXPECT_EQ(a.queryInterface(iid->Data(), &answer), kResultOk);
    ASSERT_NE(answer, nullptr);
    static_cast<FUnknown*>(answer)->release();
  }
  EXPECT_EQ(a.GetRefCount(), 1u);
  struct Case {
    const char* name;
    bool askBase, expected;
  };
  for (const Case& c : {Case{"MAudioPluginVST3Adapter", false, true}, Case{"FObject", false, false},
                        Case{"FObject", true, true}, Case{"EditControllerEx1", true, true}, Case{"ComponentBase", true, true},
                        Case{"EditController", false, false}, Case{nullptr, true, false}})
    EXPECT_EQ(a.isTypeOf(c.name, c.askBase), c.expected) << (c.name ? c.name : "null") << " " << c.askBase;
  EXPECT_STREQ(a.isA(), "MAudioPluginVST3Adapter");
}

TEST(VST3Component, BussesFollowThePluginAndItsMIDIFlags) {
  {
    Instance instance(true, true, false);
    MAudioPluginVST3Adapter& a = *instance.adapter;
    EXPECT_EQ(a.getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(a.getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(a.getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(a.getBusCount(kEvent, kOutput), 0);
    EXPECT_EQ(a.getBusCount(7, kInput), 0);
    BusInfo info{};
    ASSERT_EQ(a.getBusInfo(kAudio, kInput, 0, &info), kResultOk);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kMain);
    EXPECT_EQ(info.flags, uint32(kDefaultActive));
    EXPECT_EQ(Instance::Narrow(info.name), "In");
    ASSERT_EQ(a.getBusInfo(kEvent, kInput, 0, &info), kResultOk);
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(Instance::Narrow(info.name), "Midi In");
    EXPECT_EQ(a.getBusInfo(kAudio, kInput, 1, &info), kResultFalse);
    EXPECT_EQ(a.activateBus(kAudio, kOutput, 0, 1), kResultOk);
    EXPECT_EQ(a.activateBus(kEvent, kOutput, 0, 1), kResultFalse);
    RoutingInfo r{};
    EXPECT_EQ(a.getRoutingInfo(&r, &r), kNotImplemented);
  }
  Instance instance(false, false, true);
  EXPECT_EQ(instance.adapter->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(instance.adapter->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(instance.adapter->getBusCount(kEvent, kOutput), 1);
}

TEST(VST3Component, BusArrangements) {
  const SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo, empty = 0, three = 7;
  struct Case {
    bool audioInputs;
    std::vector<SpeakerArrangement> ins, outs;
    tresult expected;
  };
  for (const Case& c : {Case{true, {mono}, {stereo}, kResultTrue}, Case{true, {stereo}, {empty}, kResultFalse},
                        Case{true, {empty}, {stereo}, kResultFalse}, Case{false, {empty}, {stereo}, kResultTrue},
                        Case{false, {}, {mono}, kResultTrue}, Case{true, {three}, {stereo}, kResultFalse},
                        Case{true, {stereo}, {three}, kResultFalse}}) {
    Instance instance(c.audioInputs);
    MAudioPluginVST3Adapter& a = *instance.adapter;
    std::vector<SpeakerArrangement> ins = c.ins, outs = c.outs;
    EXPECT_EQ(a.setBusArrangements(ins.data(), static_cast<int32>(ins.size()), outs.data(), static_cast<int32>(outs.size())),
              c.expected);
    if (c.expected != kResultTrue || !c.audioInputs) continue;
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(a.getBusArrangement(kInput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, ins[0]);
    ASSERT_EQ(a.getBusArrangement(kOutput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, outs[0]);
    EXPECT_EQ(instance.adapter->m_HostInputChannels, GetChannelCount(ins[0]));
    EXPECT_EQ(a.getBusArrangement(kOutput, 1, &arrangement), kResultFalse);
  }
}

TEST(VST3Component, ProcessingSetup) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  EXPECT_EQ(a.canProcessSampleSize(kSample64), kResultFalse);
  ProcessSetup doubles{kOffline, kSample64, 512, 96000.0};
  EXPECT_EQ(a.setupProcessing(&doubles), kResultFalse);
  EXPECT_EQ(instance.plugin->m_HostSampleRate, 48000.0);
  EXPECT_EQ(instance.plugin->m_Offline, 0) << "a refused set-up changes nothing";
  ProcessSetup slow{kOffline, kSample32, 512, 100.0};
  EXPECT_EQ(a.setupProcessing(&slow), kResultOk);
  EXPECT_EQ(instance.plugin->m_Offline, 1);
  EXPECT_EQ(instance.plugin->m_HostSampleRate, 48000.0);
  ProcessSetup fast{kRealtime, kSample32, 512, 44100.0};
  EXPECT_EQ(a.setupProcessing(&fast), kResultOk);
  EXPECT_EQ(instance.plugin->m_HostSampleRate, 44100.0);
  EXPECT_EQ(instance.plugin->m_Offline, 0);
  EXPECT_EQ(a.getLatencySamples(), 0u);
}

TEST(VST3Component, SecondInitializeBuildsNothing) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  const int32 count = a.getParameterCount();
  HostApplication other;
  EXPECT_EQ(a.initialize(&other), kResultOk);
  EXPECT_EQ(a.getParameterCount(), count);
  EXPECT_EQ(a.getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(MStringT<60>("Glarvex Test Host").GetLength(), a.m_HostInfo.m_HostName.GetLength());
}

TEST(VST3Controller, ParameterListWithAndWithoutAudioInputs) {
  {
    Instance instance(true);
    MAudioPluginVST3Adapter& a = *instance.adapter;
    const int32 n = instance.plugin->GetParameterCount();
    ASSERT_EQ(n, 2);
    ASSERT_EQ(a.getParameterCount(), n + 1 + 130);
    ParameterInfo info{};
    ASSERT_EQ(a.getParameterInfo(0, &info), kResultOk);
    EXPECT_EQ(Instance::Narrow(info.title), "Mix");
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_EQ(info.defaultNormalizedValue, 0.5);
    EXPECT_EQ(info.flags, int32(ParameterInfo::kCanAutomate));
    ASSERT_EQ(a.getParameterInfo(1, &info), kResultOk);
    EXPECT_EQ(Instance::Narrow(info.title), "Switch");
    EXPECT_EQ(info.stepCount, 1);
    ASSERT_EQ(a.getParameterInfo(n, &info), kResultOk);
    EXPECT_EQ(info.id, 32767u);
    EXPECT_EQ(Instance::Narrow(info.title), "Bypass");
    EXPECT_EQ(info.flags, 0x10001);
    ASSERT_EQ(a.getParameterInfo(n + 130, &info), kResultOk);
    EXPECT_EQ(info.id, 10129u);
    EXPECT_EQ(Instance::Narrow(info.title), "MIDI CC 129");
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(a.getParameterInfo(n + 131, &info), kResultFalse);
    ParamID id = 0;
    EXPECT_EQ(a.getMidiControllerAssignment(0, 5, 7, &id), kResultOk);
    EXPECT_EQ(id, 10007u);
  }
  Instance instance(false);
  MAudioPluginVST3Adapter& a = *instance.adapter;
  const int32 n = instance.plugin->GetParameterCount();
  ASSERT_EQ(a.getParameterCount(), n + 1 + 2080);
  ParameterInfo info{};
  ASSERT_EQ(a.getParameterInfo(n + 1, &info), kResultOk);
  EXPECT_EQ(info.id, 10000u);
  EXPECT_EQ(Instance::Narrow(info.title), "MIDI CC 0 channel 1");
  ASSERT_EQ(a.getParameterInfo(n + 2, &info), kResultOk);
  EXPECT_EQ(info.id, 10130u);
  EXPECT_EQ(Instance::Narrow(info.title), "MIDI CC 0 channel 2");
  ParamID id = 0;
  EXPECT_EQ(a.getMidiControllerAssignment(3, 15, 129, &id), kResultOk);
  EXPECT_EQ(id, 12079u);
}

// The host reads back what it set until the plug-in's own value moves past it: before the
// plug-in has the value (no block yet, or blocks whose queues do not carry it), once the
// plug-in holds it, and not after the plug-in moved on or took its nearest step.
TEST(VST3Controller, HostValuesAnswerUntilThePluginMovesPastThem) {
  Instance instance;
  // A block's point meets a drain of the message thread now and then, which holds the event
  // lock: the audio thread never waits for it, so the edit waits for a later block. The values
  // are read right after each block here, so the main lock keeps the message thread's passes out.
  MMainLockGuard main;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  TestPlugin& plugin = *instance.plugin;
  EXPECT_EQ(a.getParamNormalized(0), 0.5);
  EXPECT_EQ(a.setParamNormalized(0, 0.25), kResultOk);
  EXPECT_EQ(a.getParamNormalized(0), 0.25);
  EXPECT_EQ(a.setParamNormalized(0, 0.75), kResultOk);
  EXPECT_EQ(a.GetHostValueCount(), 1);
  EXPECT_EQ(a.getParamNormalized(0), 0.75);
  instance.Run(0);
  instance.Run(32, false);
  EXPECT_EQ(a.getParamNormalized(0), 0.75) << "a block without the value leaves the host's";
  EXPECT_DOUBLE_EQ(plugin.m_Mix.GetParameterEdited(), 0.5);
  instance.changes.Add(0, 0, 0.75);
  instance.Run(32, false);
  EXPECT_DOUBLE_EQ(plugin.m_Mix.GetParameterEdited(), 0.75);
  EXPECT_EQ(a.getParamNormalized(0), 0.75);
  instance.Run(32, false);
  EXPECT_EQ(a.getParamNormalized(0), 0.75);
  EXPECT_EQ(a.GetHostValueCount(), 1);
  // The plug-in's own edit ends the host's value.
  plugin.m_Mix.SetParameterEdited(0.6);
  EXPECT_DOUBLE_EQ(a.getParamNormalized(0), 0.6);
  EXPECT_EQ(a.GetHostValueCount(), 0);

  // A queue point alone (a host's audio thread) counts as the host's value too; a stepped
  // parameter answers its nearest step once it has the value.
  instance.changes.Add(1, 0, 0.8);
  instance.Run(32, false);
  EXPECT_EQ(a.getParamNormalized(1), 1.0);
  EXPECT_EQ(a.GetHostValueCount(), 0);

  // Only published parameters have host values; bypass and the MIDI inputs answer as before.
  for (ParamID id = 0; id < 17; ++id) a.setParamNormalized(id < 2 ? id : 10000 + id, 0.5);
  EXPECT_EQ(a.GetHostValueCount(), 2);
  EXPECT_EQ(a.getParamNormalized(1), 0.5);
  EXPECT_EQ(a.getParamNormalized(10002), 0.0);
  plugin.SetBypass(1);
  EXPECT_EQ(a.getParamNormalized(32767), 1.0);
}

// A host that sets a value after loading a state and before handing the component state
// over reads back what it set: only the values set before the load end with it.
TEST(VST3Controller, AValueSetAfterALoadOutlivesTheComponentState) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  TestPlugin& plugin = *instance.plugin;
  MMainLockGuard main;
  plugin.m_Mix.SetParameterEdited(0.2);
  MemoryStream saved;
  ASSERT_EQ(a.getState(&saved), kResultOk);
  plugin.m_Mix.SetParameterEdited(0.9);
  a.setParamNormalized(0, 0.4);
  saved.Rewind();
  ASSERT_EQ(a.setState(&saved), kResultOk);
  EXPECT_DOUBLE_EQ(a.getParamNormalized(0), 0.2) << "the load ends the value set before it";
  a.setParamNormalized(0, 0.7);
  saved.Rewind();
  ASSERT_EQ(a.setComponentState(&saved), kResultOk);
  EXPECT_DOUBLE_EQ(a.getParamNormalized(0), 0.7);
  EXPECT_EQ(a.GetHostValueCount(), 1);
}

// While another thread holds the plug-in's parameter lock, a read answers at once: the
// host's own value where one stands, else 0.
TEST(VST3Controller, ReadsNeverWaitForTheParameterLock) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  a.setParamNormalized(0, 0.25);
  std::atomic<int> stage{0};
  std::thread holder([&] {
    instance.plugin->m_ParameterLock.Enter(true, 1, false);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    instance.plugin->m_ParameterLock.Exit(1);
  });
  while (stage.load() != 1) std::this_thread::yield();
  const double standing = a.getParamNormalized(0), plain = a.getParamNormalized(1);
  stage = 2;
  holder.join();
  EXPECT_EQ(standing, 0.25);
  EXPECT_EQ(plain, 0.0);
}

TEST(VST3Controller, ValueTexts) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  String128 text{};
  auto textOf = [&](ParamID id, double value) {
    EXPECT_EQ(a.getParamStringByValue(id, value, text), kResultOk);
    return Instance::Narrow(text);
  };
  EXPECT_EQ(textOf(10000, 0.5), "0.5000");
  EXPECT_EQ(textOf(10000, 0.0000004), "0.0000");
  EXPECT_EQ(textOf(1, 1.0), "On");
  EXPECT_EQ(textOf(40, 1.0), "") << "beyond the published parameters";
  EXPECT_EQ(textOf(32767, 1.0), "Off");
  instance.plugin->SetBypass(1);
  EXPECT_EQ(textOf(32767, 0.0), "On") << "the bypass state, not the value";

  double value = 7.0;
  char16 one[] = u"1";
  EXPECT_EQ(a.getParamValueByString(1, one, &value), kResultOk);
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(a.getParamValueByString(9999, one, &value), kResultOk);
  EXPECT_EQ(value, 0.0);
}

TEST(VST3Controller, ValueByStringWaitsForNoLock) {
  Instance instance;
  std::atomic<int> stage{0};
  std::thread holder([&] {
    instance.plugin->m_ParameterLock.Enter(true, 1, false);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    instance.plugin->m_ParameterLock.Exit(1);
  });
  while (stage != 1) std::this_thread::yield();
  double value = 7.0;
  char16 one[] = u"1";
  EXPECT_EQ(instance.adapter->getParamValueByString(1, one, &value), kResultFalse);
  EXPECT_EQ(value, 7.0);
  EXPECT_EQ(instance.adapter->getParamNormalized(0), 0.5) << "reads give the last value known, the set-up's";
  stage = 2;
  holder.join();
  EXPECT_EQ(instance.adapter->getParamValueByString(1, one, &value), kResultOk);
}

TEST(VST3Controller, UnitsProgramsAndChannelContext) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  UnitInfo unit{};
  ASSERT_EQ(a.getUnitInfo(0, &unit), kResultOk);
  EXPECT_EQ(unit.programListId, 32766);
  EXPECT_EQ(unit.parentUnitId, -1);
  EXPECT_EQ(a.getUnitInfo(1, &unit), kResultFalse);
  ProgramListInfo list{};
  ASSERT_EQ(a.getProgramListInfo(0, &list), kResultOk);
  EXPECT_EQ(Instance::Narrow(list.name), "Presets");
  EXPECT_EQ(list.programCount, 128);
  String128 name{};
  EXPECT_EQ(a.getProgramName(32766, 200, name), kResultOk);
  EXPECT_EQ(Instance::Narrow(name), "200");
  EXPECT_EQ(a.getProgramName(1, 0, name), kResultFalse);
  EXPECT_EQ(a.hasProgramPitchNames(32766, 0), kResultFalse);

  EXPECT_EQ(a.setChannelContextInfos(nullptr), kResultFalse);
  AttributeList attributes;
  attributes.setString(ChannelContext::kChannelNameKey, u"Drums");
  attributes.setInt(ChannelContext::kChannelColorKey, 0x11223344);
  EXPECT_EQ(a.setChannelContextInfos(&attributes), kResultOk);
  EXPECT_EQ(a.GetChannelColor(), 0x11443322u);
  EXPECT_EQ(a.m_HostInfo.m_TrackName.GetLength(), 5);
  EXPECT_EQ(instance.plugin->m_HostInfoChanges, 1);
  EXPECT_EQ(a.setChannelContextInfos(&attributes), kResultOk);
  EXPECT_EQ(instance.plugin->m_HostInfoChanges, 1) << "nothing changed";
}

TEST(VST3Controller, GesturesBypassAndTitlesReachTheHandlerOnlyWhileItIsHeld) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  ComponentHandler handler;
  EXPECT_EQ(a.setComponentHandler(&handler), kResultOk);
  EXPECT_EQ(handler.m_References, 2u);
  a.SendAutomation(0, 0.25);
  a.SendAutomation(0, 0.5);
  a.FinishAllAutomation();
  a.SendBypassAutomation(1);
  a.UpdateParameterNames();
  EXPECT_EQ(handler.GetCalls(), (std::vector<std::string>{"begin 0", "perform 0 0.250000", "perform 0 0.500000", "end 0",
                                                        "perform 32767 1.000000", "restart 20"}));
  EXPECT_EQ(instance.plugin->m_AutomationOutputGuard.load(), 0);
  a.ReportLatency(12);
  EXPECT_EQ(handler.GetCalls().back(), "restart 8");
  // Inside setProcessing the state guard is taken: the preparation's report waits for the
  // interface's timer instead of restarting the component from within the host's call.
  handler.Clear();
  a.setProcessing(0);
  a.setProcessing(1);
  EXPECT_TRUE(handler.GetCalls().empty());
  EXPECT_EQ(a.m_LatencyRequest, 1);
  a.terminate();
  EXPECT_EQ(handler.m_References, 1u) << "terminate lets the host's handler go";
  handler.Clear();
  a.SendAutomation(0, 0.75);
  a.FinishAllAutomation();
  a.ReportLatency(3);
  a.UpdateParameterNames();
  EXPECT_TRUE(handler.GetCalls().empty());
}

// A latency change the timer passes on while the host switches processing on another
// thread (the state guard is held) reaches the host at a later tick instead of being lost;
// a latency the host read already asks for no restart.
TEST(VST3Controller, ALatencyChangeMeetingTheStateGuardReachesTheHostLater) {
  ComponentHandler handler;  // outlives the instance, which lets it go when it terminates
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  ASSERT_EQ(a.setComponentHandler(&handler), kResultOk);
  a.setProcessing(1);
  a.OnTimer();
  EXPECT_EQ(a.getLatencySamples(), 0u);
  handler.Clear();

  instance.plugin->m_Latency = 256;
  instance.plugin->m_LatencyReportDue.store(true);  // as the road marks a module's change
  ASSERT_TRUE(a.TryTakeStateGuard());  // the host's setActive on its own thread
  a.OnTimer();
  EXPECT_TRUE(handler.GetCalls().empty()) << "no restart while the guard is held";
  a.ReleaseStateGuard();
  a.OnTimer();
  EXPECT_EQ(handler.GetCalls(), (std::vector<std::string>{"restart 8"}));
  EXPECT_EQ(a.getLatencySamples(), 256u);

  // The host answers by switching processing: the report the switch makes is no news.
  handler.Clear();
  a.setProcessing(0);
  a.setProcessing(1);
  a.OnTimer();
  a.OnTimer();
  EXPECT_TRUE(handler.GetCalls().empty());
}

// Runs calls on another thread (a host's processing thread) while this one holds the main
// lock through held; true when they finished meanwhile. A call that waits for the lock gets
// it once a bound has passed (the lock is let go and taken again), so a fault fails the
// test instead of hanging it.
bool FinishedBesideTheMainLock(std::unique_ptr<MMainLockGuard>& held, const std::function<void()>& calls) {
  std::atomic<bool> done{false};
  std::thread caller([&] {
    calls();
    done = true;
  });
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
  const bool finished = done.load();
  if (!finished) held.reset();
  caller.join();
  if (!held) held = std::make_unique<MMainLockGuard>();
  return finished;
}

// Processing switched off and on again from a host's processing thread, beside the main lock.
bool SwitchedBesideTheMainLock(std::unique_ptr<MMainLockGuard>& held, MAudioPluginVST3Adapter& a) {
  return FinishedBesideTheMainLock(held, [&] {
    a.setProcessing(false);
    a.setProcessing(true);
  });
}

// A host may switch processing and read the latency and the tail on its processing thread
// while its main thread holds the main lock (a load, an editor opening): there the calls
// never wait and run no set-up. The next block resets the plug-in's processing state and
// plays (it used to stay silent until the timer had set the plug-in up). The figures read
// there are those the last report and tick kept; on the host's main thread a switch sets up
// at once, as ever.
TEST(VST3Processor, SwitchesAndFiguresOnTheProcessingThreadNeverWait) {
  Instance instance;
  // Also keeps the message thread's ticks out: this thread runs the timer below.
  auto held = std::make_unique<MMainLockGuard>();
  MAudioPluginVST3Adapter& a = *instance.adapter;
  TestPlugin& plugin = *instance.plugin;
  instance.Run(16);
  ASSERT_FLOAT_EQ(instance.out[0][15], 0.25f);
  plugin.m_Latency = 256;
  plugin.m_Tail = 480;
  const int setups = plugin.m_Setups;
  uint32 latency = 1, tail = 1;
  EXPECT_TRUE(FinishedBesideTheMainLock(held, [&] {
    a.setProcessing(false);
    a.setProcessing(true);
    latency = a.getLatencySamples();
    tail = a.getTailSamples();
  }));
  EXPECT_EQ(plugin.m_Setups, setups) << "no set-up on the processing thread";
  EXPECT_TRUE(a.IsProcessing());
  EXPECT_TRUE(a.IsResetDue());
  EXPECT_EQ(latency, 0u) << "the latency last reported";
  EXPECT_EQ(tail, uint32(kInfiniteTail)) << "the tail the last set-up found";
  instance.Run(16);
  EXPECT_EQ(plugin.m_Resets, 1) << "the block reset the plug-in first";
  EXPECT_FALSE(a.IsResetDue());
  EXPECT_FLOAT_EQ(instance.out[0][15], 0.25f) << "and played";

  a.OnTimer();
  EXPECT_EQ(plugin.m_Setups, setups) << "the timer sets nothing up";
  instance.Run(16);
  EXPECT_EQ(plugin.m_Resets, 1);
  EXPECT_TRUE(FinishedBesideTheMainLock(held, [&] { tail = a.getTailSamples(); }));
  EXPECT_EQ(tail, 480u) << "the tick's figure";

  a.setProcessing(false);
  a.setProcessing(true);
  EXPECT_EQ(plugin.m_Setups, setups + 1);
  EXPECT_FALSE(a.IsResetDue());
}

// The usual order: activation on the host's main thread, then the switch on its processing
// thread before any block. Nothing played since the set-up, so nothing is reset; once a
// block played, a switch on from there asks for a reset, which the next block makes.
TEST(VST3Processor, ASwitchOnBeforeAnyBlockPlaysAtOnceAndAfterBlocksResetsFirst) {
  Instance instance;
  auto held = std::make_unique<MMainLockGuard>();
  MAudioPluginVST3Adapter& a = *instance.adapter;
  const int setups = instance.plugin->m_Setups;
  EXPECT_TRUE(SwitchedBesideTheMainLock(held, a));
  EXPECT_FALSE(a.IsResetDue());
  instance.Run(16);
  EXPECT_EQ(instance.plugin->m_Resets, 0);
  EXPECT_FLOAT_EQ(instance.out[0][15], 0.25f) << "the first block sounds";
  EXPECT_TRUE(SwitchedBesideTheMainLock(held, a));
  EXPECT_TRUE(a.IsResetDue());
  instance.Run(16);
  EXPECT_EQ(instance.plugin->m_Resets, 1);
  EXPECT_EQ(instance.plugin->m_Setups, setups);
  EXPECT_FALSE(a.IsResetDue());
}

// A set-up the host makes on its main thread after a switch on from the processing thread
// (a new rate, the plug-in switched off and on again) covers the reset asked for: the next
// block plays without one.
TEST(VST3Processor, ASetUpOnTheHostsMainThreadCoversAResetAskedFor) {
  for (int entry = 0; entry < 2; ++entry) {
    SCOPED_TRACE(entry == 0 ? "setupProcessing" : "setActive off and on");
    Instance instance;
    auto held = std::make_unique<MMainLockGuard>();
    MAudioPluginVST3Adapter& a = *instance.adapter;
    instance.Run(16);
    EXPECT_TRUE(SwitchedBesideTheMainLock(held, a));
    ASSERT_TRUE(a.IsResetDue());
    const int setups = instance.plugin->m_Setups;
    if (entry == 0) {
      ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
      EXPECT_EQ(a.setupProcessing(&setup), kResultOk);
    } else {
      a.setActive(false);
      a.setActive(true);
    }
    EXPECT_EQ(instance.plugin->m_Setups, setups + 1);
    EXPECT_FALSE(a.IsResetDue());
    instance.Run(16);
    EXPECT_EQ(instance.plugin->m_Resets, 0);
    EXPECT_FLOAT_EQ(instance.out[0][15], 0.25f);
  }
}

// The format's restart (setActive off and on) sets the plug-in up again once a block played
// since the last set-up, also with the channels unchanged (it used to set nothing up, and to
// forget that blocks had played, so the switch on that follows cleared nothing); before any
// block it leaves the set-up as it is.
TEST(VST3Processor, SwitchingOffAndOnAgainAfterBlocksSetsUpInFull) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  const int setups = instance.plugin->m_Setups;
  a.setActive(false);
  a.setActive(true);
  EXPECT_EQ(instance.plugin->m_Setups, setups) << "nothing played since the set-up";
  instance.Run(16);
  a.setProcessing(false);
  a.setActive(false);
  a.setActive(true);
  EXPECT_EQ(instance.plugin->m_Setups, setups + 1);
  a.setProcessing(true);
  EXPECT_EQ(instance.plugin->m_Setups, setups + 2) << "a switch on on the main thread sets up, as ever";
}

// A block with a note-on at sample 3 on a thread of its own (a host's processing thread)
// while this one holds the plug-in's busy lock, as a set-up or a grid change does.
void RunWithANoteWhileTheBusyLockIsHeld(Instance& instance) {
  Event note{};
  note.type = Event::kNoteOnEvent;
  note.sampleOffset = 3;
  note.noteOn = NoteOnEvent{0, 60, 0.0f, 1.0f, 0, -1};
  instance.events.addEvent(&note);
  MLockerT<1> busy(instance.plugin->GetBusyLock(), true, 1);
  std::thread block([&] { instance.Run(16); });
  block.join();
}

// A block that meets the plug-in's locks held elsewhere (a set-up, a grid change) cannot
// reset: it clears its outputs, and the notes it brings wait in the queue for the first
// block that plays, which resets first and then takes them (a reset the block did not ask
// for, and a set-up, empty no queue).
TEST(VST3Processor, AResetALockHoldsOffKeepsTheBlocksEventsForTheNextBlock) {
  Instance instance(true, true);
  auto held = std::make_unique<MMainLockGuard>();
  MAudioPluginVST3Adapter& a = *instance.adapter;
  instance.Run(16);
  EXPECT_TRUE(SwitchedBesideTheMainLock(held, a));
  RunWithANoteWhileTheBusyLockIsHeld(instance);
  EXPECT_TRUE(a.IsResetDue());
  EXPECT_EQ(instance.plugin->m_Resets, 0);
  EXPECT_EQ(instance.out[0][15], 0.0f) << "nothing of the state before the switch";
  EXPECT_EQ(instance.QueuedMIDI(), (std::vector<std::vector<uint8_t>>{{0x90, 60, 127, 0}}));
  instance.Run(16);
  EXPECT_EQ(instance.plugin->m_Resets, 1);
  EXPECT_FALSE(a.IsResetDue());
  EXPECT_TRUE(instance.QueuedMIDI().empty()) << "the note reached the plug-in";
  EXPECT_EQ(instance.plugin->GetTotalNoteCount(), 1);
  EXPECT_FLOAT_EQ(instance.out[0][15], 0.25f);
}

// A block whose locks a set-up on the main thread holds passes its input through, its notes
// waiting in the queue; the set-up keeps them, and the next block plays them.
TEST(VST3Processor, NotesOfABlockASetUpLockedOutReachThePluginInTheNextBlock) {
  Instance instance(true, true);
  instance.Run(16);
  RunWithANoteWhileTheBusyLockIsHeld(instance);
  EXPECT_EQ(instance.QueuedMIDI().size(), 1u) << "the locked-out block kept the note";
  ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
  EXPECT_EQ(instance.adapter->setupProcessing(&setup), kResultOk);
  instance.Run(16);
  EXPECT_EQ(instance.plugin->GetTotalNoteCount(), 1) << "the note reached the plug-in after the set-up";
}

// A host that makes its instances on a loader thread sets them up on its main thread: there
// a switch on still sets up at once.
TEST(VST3Processor, TheHostsMainThreadIsWhereItSetsUp) {
  GlobalStateUp globals;
  HostApplication application;
  TestPlugin* plugin = new TestPlugin();
  MAudioPluginVST3Adapter* adapter = nullptr;
  std::thread loader([&] { adapter = new MAudioPluginVST3Adapter(*plugin); });
  loader.join();
  ASSERT_EQ(adapter->initialize(&application), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  EXPECT_EQ(adapter->setupProcessing(&setup), kResultOk);
  adapter->setActive(true);
  const int setups = plugin->m_Setups;
  adapter->setProcessing(true);
  EXPECT_EQ(plugin->m_Setups, setups + 1);
  EXPECT_FALSE(adapter->IsResetDue());
  adapter->setProcessing(false);
  adapter->setActive(false);
  adapter->terminate();
  adapter->release();
}

namespace {

// What the system answers when a switch on backs the rooms processing writes, in its place.
std::atomic<int> g_BackingAnswer{0};
int AnswerBacking(void*, long long) { return g_BackingAnswer.load(); }

std::mutex g_LogMutex;
std::vector<std::string> g_LogLines;
void RecordLog(const char* text) {
  std::lock_guard<std::mutex> lock(g_LogMutex);
  g_LogLines.push_back(text);
}

}  // namespace

// Only a lack of memory for the rooms processing writes fails a switch on: setupProcessing
// and setActive answer kOutOfMemory, a line goes to the log, the blocks stay silent, and the
// next activation that finds the memory plays. Any other refusal (a sandbox's filter
// answering EPERM or ENOSYS, an older kernel's EINVAL) has the pages touched instead.
TEST(VST3Processor, OnlyALackOfMemoryForItsRoomsFailsTheSwitchOn) {
  struct Case {
    const char* what;
    int answer;
    tresult result;
  };
  for (const Case& c : {Case{"EPERM", EPERM, kResultOk}, Case{"ENOSYS", ENOSYS, kResultOk},
                        Case{"EINVAL", EINVAL, kResultOk}, Case{"ENOMEM", ENOMEM, kOutOfMemory}}) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(g_LogMutex);
      g_LogLines.clear();
    }
    const appkit::SystemLogHook oldLog = appkit::SetSystemLogHook(&RecordLog);
    g_BackingAnswer = c.answer;
    PlatformSetPopulateHook(&AnswerBacking);
    {
      Instance instance(true, false, false, false);
      MAudioPluginVST3Adapter& a = *instance.adapter;
      ASSERT_EQ(a.initialize(&instance.application), kResultOk);
      ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
      EXPECT_EQ(a.setupProcessing(&setup), c.result);
      EXPECT_EQ(a.setActive(true), c.result);
      a.setProcessing(true);
      instance.Run(16);
      const bool plays = c.result == kResultOk;
      EXPECT_EQ(instance.out[0][15], plays ? 0.25f : 0.0f);
      {
        std::lock_guard<std::mutex> lock(g_LogMutex);
        const bool logged = std::any_of(g_LogLines.begin(), g_LogLines.end(),
                                        [](const std::string& line) { return line.find("Out of memory") == 0; });
        EXPECT_EQ(logged, !plays);
      }
      PlatformSetPopulateHook(nullptr);
      if (!plays) {
        a.setProcessing(false);
        EXPECT_EQ(a.setActive(false), kResultOk);
        EXPECT_EQ(a.setActive(true), kResultOk) << "the memory is back";
        a.setProcessing(true);
        instance.Run(16);
        EXPECT_FLOAT_EQ(instance.out[0][15], 0.25f);
      }
    }
    appkit::SetSystemLogHook(oldLog);
  }
}

TEST(VST3Controller, GeneratedMIDIGoesOutAtTheEndOfABlockWithAudio) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  char noteOn[] = {char(0x92), 60, 0, 0};
  char control[] = {char(0xB1), 7, 100, char(0x80)};
  char program[] = {char(0xC0), 5, 0, 0};
  char bend[] = {char(0xE3), 0x11, 0x40, 0};
  char noteOff[] = {char(0x80), 61, 127, 0};
  for (char* message : {noteOn, control, program, bend, noteOff}) a.GenerateMIDIEvent(9, message);
  instance.Run(16, false);
  EXPECT_EQ(a.GetOutgoingEventCount(), 5) << "no audio busses: the events wait";
  EXPECT_TRUE(instance.outputEvents.m_Events.empty());
  instance.Run(16);
  EXPECT_EQ(a.GetOutgoingEventCount(), 0);
  const auto& out = instance.outputEvents.m_Events;
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].type, Event::kNoteOnEvent);
  EXPECT_EQ(out[0].sampleOffset, 9);
  EXPECT_EQ(out[0].noteOn.channel, 2);
  EXPECT_EQ(out[0].noteOn.velocity, 0.0f);
  EXPECT_EQ(out[0].noteOn.noteId, -1);
  EXPECT_EQ(out[1].type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(out[1].midiCCOut.controlNumber, 7);
  EXPECT_EQ(out[1].midiCCOut.channel, 1);
  EXPECT_EQ(out[1].midiCCOut.value, 100);
  EXPECT_EQ(out[1].midiCCOut.value2, 0);
  EXPECT_EQ(out[2].type, Event::kDataEvent);
  EXPECT_EQ(out[2].data.size, 4u);
  EXPECT_EQ(instance.outputEvents.m_DataCopies[2], (std::vector<uint8>{0xC0, 5, 0, 0}));
  EXPECT_EQ(out[3].midiCCOut.controlNumber, 129);
  EXPECT_EQ(out[3].midiCCOut.channel, 3);
  EXPECT_EQ(out[3].midiCCOut.value, 0x11);
  EXPECT_EQ(out[3].midiCCOut.value2, 0x40);
  EXPECT_EQ(out[4].type, Event::kNoteOffEvent);
  EXPECT_EQ(out[4].noteOff.velocity, 1.0f);
}

TEST(VST3Process, ZeroSamplesChangeNothing) {
  Instance instance;
  MAudioPluginVST3Adapter& a = *instance.adapter;
  a.setParamNormalized(0, 0.1);
  instance.changes.Add(32766, 0, 1.0);
  Event note{};
  note.type = Event::kNoteOnEvent;
  note.noteOn.velocity = 1.0f;
  instance.events.addEvent(&note);
  instance.Run(0);
  EXPECT_TRUE(instance.plugin->m_Programs.empty());
  EXPECT_TRUE(instance.QueuedMIDI().empty());
  EXPECT_EQ(a.GetHostValueCount(), 1);
}

TEST(VST3Process, ParameterQueues) {
  Instance instance;
  TestPlugin& plugin = *instance.plugin;
  // Points before the first block after a set-up apply at once; after it they are events.
  instance.Run(64);
  plugin.m_LayoutFlags &= ~2;
  instance.changes.Add(0, 63, 0.25);
  instance.changes.Add(0, 0, 0.75);
  instance.Run(64, false);
  ASSERT_EQ(plugin.m_Scheduled.size(), 2u);
  EXPECT_EQ(plugin.m_Scheduled[0].offset, 64) << "the last sample stands for the block's end";
  EXPECT_EQ(plugin.m_Scheduled[0].value, 0.25);
  EXPECT_EQ(plugin.m_Scheduled[1].offset, 0);

  for (double value : {1.0, 0.5, 0.0}) instance.changes.Add(32766, 0, value);
  instance.Run(16, false);
  EXPECT_EQ(plugin.m_Programs, (std::vector<int>{127, 64, 0}));

  instance.changes.Add(32767, 0, 0.6);
  instance.Run(16, false);
  EXPECT_TRUE(plugin.IsBypassed());

  plugin.m_Scheduled.clear();
  {
    // Inside the plug-in's own report on this thread a point is its echo.
    MAudioPluginInterface::AutomationReport report(*instance.adapter);
    instance.changes.Add(0, 3, 0.1);
    instance.Run(16, false);
  }
  EXPECT_TRUE(plugin.m_Scheduled.empty()) << "an echo of the plug-in's own change is dropped";
  // A report the message thread makes meanwhile leaves the host's own point standing.
  plugin.m_AutomationOutputGuard = 1;
  instance.changes.Add(0, 3, 0.2);
  instance.Run(16, false);
  plugin.m_AutomationOutputGuard = 0;
  ASSERT_EQ(plugin.m_Scheduled.size(), 1u);
  EXPECT_EQ(plugin.m_Scheduled[0].value, 0.2);
}

// A stepped parameter's point inside a block is heard from its sample: the block plays in
// pieces cut there. A smooth parameter's point in the same block keeps its offset in the
// block (the plug-in carries its ramp across the pieces), the plug-in's MIDI counts from
// the block's start, and the piece's transport stands where it starts.
TEST(VST3Process, AStepInsideTheBlockIsHeardFromItsSample) {
  struct Case {
    int32 step;  // the switch's point in the 64-sample block
    int heard;   // the first sample that plays it
  };
  for (const Case& c : {Case{20, 20}, Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.step);
    Instance instance(true, false, true);
    TestPlugin& plugin = *instance.plugin;
    plugin.m_SwitchShows = true;
    instance.Run(64);
    plugin.m_LayoutFlags &= ~2;
    instance.changes.Add(0, 48, 1.0);
    instance.changes.Add(1, c.step, 1.0);
    ProcessContext context{};
    context.state = ProcessContext::kPlaying;
    context.projectTimeSamples = 6400;
    instance.Run(64, true, &context);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(instance.out[0][i] < 0, i >= c.heard) << "sample " << i;
    ASSERT_EQ(plugin.m_Scheduled.size(), 1u);
    EXPECT_EQ(plugin.m_Scheduled[0].offset, 48);
    const auto& notes = instance.outputEvents.m_Events;
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].sampleOffset, c.heard);
    EXPECT_EQ(plugin.m_SwitchPosition, 6400 + c.heard);
  }
}

TEST(VST3Process, ControllerParametersBecomeMIDI) {
  Instance instance(false);
  struct Case {
    ParamID id;
    double value;
    std::vector<uint8_t> message;
  };
  const std::vector<Case> cases = {
      {10000 + 130 * 3 + 7, 1.0, {0xB3, 7, 127, 1}},
      {10000 + 128, 0.5, {0xD0, 64, 0, 1}},
      {10000 + 129, 0.5, {0xE0, 0, 64, 1}},
      {10000 + 130 * 15 + 129, 1.0, {0xEF, 127, 127, 1}},
  };
  for (const Case& c : cases) {
    instance.plugin->m_MIDIEvents.clear();
    instance.changes.Add(c.id, 5, c.value);
    instance.Run(16, false);
    ASSERT_EQ(instance.QueuedMIDI().size(), 1u) << c.id;
    EXPECT_EQ(instance.QueuedMIDI()[0], c.message) << c.id;
    EXPECT_EQ(instance.plugin->m_MIDIEvents[0].m_Offset, 5);
  }
  // Values outside 0..1 are held to it; a point without a number is dropped.
  instance.plugin->m_MIDIEvents.clear();
  instance.changes.Add(10000 + 7, 0, -3.0);
  instance.changes.Add(10000 + 8, 0, 1e300);
  instance.changes.Add(10000 + 9, 0, std::nan(""));
  instance.changes.Add(32766, 0, -std::numeric_limits<double>::infinity());
  instance.Run(16, false);
  EXPECT_EQ(instance.QueuedMIDI(), (std::vector<std::vector<uint8_t>>{{0xB0, 7, 0, 1}, {0xB0, 8, 127, 1}}));
  EXPECT_EQ(instance.plugin->m_Programs, (std::vector<int>{0}));
  // Ids past channel 16 would put a channel above 15 into the status byte.
  instance.plugin->m_MIDIEvents.clear();
  for (ParamID id : {12080u, 12209u, 20000u}) instance.changes.Add(id, 0, 1.0);
  instance.Run(16, false);
  EXPECT_TRUE(instance.QueuedMIDI().empty());
}

TEST(VST3Process, InputEventsBecomeMIDI) {
  Instance instance;
  auto add = [&](Event event) { instance.events.addEvent(&event); };
  Event on{};
  on.type = Event::kNoteOnEvent;
  on.sampleOffset = 3;
  on.noteOn = NoteOnEvent{1, 60, 0.0f, 0.0f, 0, -1};
  add(on);
  on.noteOn.velocity = 1.0f;
  add(on);
  Event off{};
  off.type = Event::kNoteOffEvent;
  off.noteOff = NoteOffEvent{2, 62, 0.5f, -1, 0.0f};
  add(off);
  Event pressure{};
  pressure.type = Event::kPolyPressureEvent;
  pressure.polyPressure = PolyPressureEvent{0, 64, 1.0f, -1};
  add(pressure);
  const uint8 two[] = {0xC4, 9};
  Event data{};
  data.type = Event::kDataEvent;
  data.data = DataEvent{2, DataEvent::kMidiSysEx, two};
  add(data);
  Event chord{};
  chord.type = Event::kChordEvent;
  add(chord);
  // Out of range: velocities held to 0..1 (NaN is 0), pitches kept to seven bits.
  on.noteOn = NoteOnEvent{0, 200, 0.0f, 7.5f, 0, -1};
  add(on);
  on.noteOn = NoteOnEvent{0, 61, 0.0f, std::nanf(""), 0, -1};
  add(on);
  instance.Run(16, false);
  EXPECT_EQ(instance.QueuedMIDI(), (std::vector<std::vector<uint8_t>>{{0x81, 60, 0, 0},
                                                                       {0x91, 60, 127, 0},
                                                                       {0x82, 62, 64, 0},
                                                                       {0xA0, 64, 127, 0},
                                                                       {0xC4, 9, 0, 0},
                                                                       {0x90, 72, 127, 0},
                                                                       {0x80, 61, 0, 0}}));
  EXPECT_EQ(instance.plugin->m_MIDIEvents[0].m_Offset, 3);
}

TEST(VST3Process, Transport) {
  struct Case {
    uint32 state;
    double tempo, bar, cycleStart, cycleEnd;
    int32 numerator, denominator;
    double expectTempo, expectBar, expectCycleStart;
    int32 expectNumerator, expectDenominator;
  };
  using C = ProcessContext;
  const std::vector<Case> cases = {
      {C::kTempoValid, 1.0, 0, 0, 0, 4, 4, -1, -1, -1, 4, 4},
      {C::kTempoValid, 140.0, 0, 0, 0, 4, 4, 140, -1, -1, 4, 4},
      {C::kTimeSigValid, 0, 0, 0, 0, 0, 0, -1, -1, -1, 1, 1},
      {C::kBarPositionValid, 0, 3.4, 0, 0, 0, 0, -1, 3.0, -1, 4, 4},
      {C::kBarPositionValid | C::kTimeSigValid, 0, 3.4, 0, 0, 12, 8, -1, 10.0 / 3.0, -1, 12, 8},
      {C::kCycleActive, 0, 0, 4.0, 4.0 + 1e-11, 4, 4, -1, -1, -1, 4, 4},
      {C::kCycleActive, 0, 0, 4.0, 8.0, 4, 4, -1, -1, 4.0, 4, 4},
  };
  for (const Case& c : cases) {
    Instance instance;
    ProcessContext context{};
    context.state = c.state | C::kPlaying;
    context.projectTimeSamples = 4800;
    context.tempo = c.tempo;
    context.barPositionMusic = c.bar;
    context.cycleStartMusic = c.cycleStart;
    context.cycleEndMusic = c.cycleEnd;
    context.timeSigNumerator = c.numerator;
    context.timeSigDenominator = c.denominator;
    instance.Run(16, false, &context);
    const MMIDIState& t = instance.adapter->m_Transport;
    EXPECT_EQ(t.m_Tempo, c.expectTempo) << c.state;
    EXPECT_DOUBLE_EQ(t.m_BarStartInBeats, c.expectBar) << c.state;
    EXPECT_EQ(t.m_LoopStart, c.expectCycleStart) << c.state;
    EXPECT_EQ(t.m_Numerator, c.expectNumerator) << c.state;
    EXPECT_EQ(t.m_Denominator, c.expectDenominator) << c.state;
    EXPECT_EQ(t.m_SamplePosition, 4800);
    EXPECT_EQ(t.m_PositionInBeats, -1) << "no musical position given";
    EXPECT_TRUE(t.m_Flags & MMIDIState::kPlaying);
  }
}

TEST(VST3Process, AudioThroughThePlugin) {
  Instance instance;
  instance.Run(64);
  EXPECT_FLOAT_EQ(instance.out[0][10], 0.25f) << "0.5 in, mix 0.5";
  EXPECT_FLOAT_EQ(instance.out[1][63], 0.25f);
}
