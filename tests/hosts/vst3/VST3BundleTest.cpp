// The built VST3 bundles as a host loads them: the product's Glarvex.vst3 (factory, class,
// interfaces, busses, parameters, state, and the same render as through VST2), and the
// probe bundle, the same entries and adapter around a plug-in that echoes what the adapter
// handed it (parameter points, MIDI, program changes, transport).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HostPlugin.h"
#include "Render.h"
#include "VST3HostObjects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace GlarvexHost::Vst3Host;
using GlarvexHost::PluginLibrary;

namespace {

// The three paths come in as macros defined outside this source, so each has to expand to
// something a std::string can be built from.
const std::string kBundle = GLARVEX_VST3_BUNDLE;
const std::string kProbeBundle = GLARVEX_PROBE_BUNDLE;
const std::string kVst2Library = GLARVEX_VST2_LIBRARY;

// The SDK's text fields are fixed-size arrays, so the read is bounded by the field size: a 64-byte
// field holding "Ferndusk" gives 8 characters, and one filled to its last byte without a
// terminator is not overrun.
std::string Text(const char* bytes, size_t size) { return std::string(bytes, strnlen(bytes, size)); }
// Keeps only the low byte of each UTF-16 unit, which is enough for the ASCII names compared here.
// The text must be terminated, because no size is passed.
std::string Narrow(const char16* text) {
  std::string out;
  for (; *text; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// The module loaded and entered, its factory held; one component made on demand.
struct Module {
  // ModuleEntry has to run before the factory is asked for. The checks are EXPECT because gtest's
  // fatal ASSERT macros return from the function and cannot be used in a constructor.
  explicit Module(const std::string& bundle) : library(GlarvexHost::ResolveVst3Module(bundle)) {
    auto entry = reinterpret_cast<ModuleEntryFunc>(library.Find("ModuleEntry"));
    exit = reinterpret_cast<ModuleExitFunc>(library.Find("ModuleExit"));
    getFactory = reinterpret_cast<GetFactoryProc>(library.Find("GetPluginFactory"));
    EXPECT_TRUE(entry && exit && getFactory);
    EXPECT_TRUE(entry(nullptr));
    factory = getFactory();
  }
  // The factory reference goes back before ModuleExit, and both calls run before the library
  // member is destroyed, since members are destroyed only after the destructor's body.
  ~Module() {
    factory->release();
    EXPECT_TRUE(exit());
  }
  // The class id is read from class 0 instead of being written here, so the same helper serves
  // both bundles. The caller owns the returned reference; Component gives it back in its
  // destructor.
  IComponent* Create() {
    PClassInfo info{};
    EXPECT_EQ(factory->getClassInfo(0, &info), kResultOk);
    void* object = nullptr;
    EXPECT_EQ(factory->createInstance(info.cid, IComponent::iid.Data(), &object), kResultOk);
    return static_cast<IComponent*>(object);
  }
  PluginLibrary library;
  ModuleExitFunc exit = nullptr;
  GetFactoryProc getFactory = nullptr;
  IPluginFactory* factory = nullptr;
};

// One initialised component with its processor and controller faces, set up for stereo at
// 48 kHz and switched on.
struct Component {
  // Follows the order VST3 prescribes: initialize, then setupProcessing while the component is
  // still inactive, then setActive, then setProcessing. Both Query results are references of their
  // own and are released separately.
  explicit Component(Module& module) : component(module.Create()) {
    EXPECT_EQ(component->initialize(&application), kResultOk);
    processor = Query<IAudioProcessor>(component);
    controller = Query<IEditController>(component);
    // The third value is the largest block the component is prepared for, so Run must not be given
    // more than 256 samples.
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    EXPECT_EQ(processor->setupProcessing(&setup), kResultOk);
    component->setActive(1);
    processor->setProcessing(1);
  }
  // Undoes the constructor in reverse: processing off, inactive, the two extra faces released,
  // then terminate, and the component's own reference last.
  ~Component() {
    processor->setProcessing(0);
    component->setActive(0);
    processor->release();
    controller->release();
    component->terminate();
    component->release();
  }
  // One block: stereo input of constant 0.5 when the component has inputs.
  void Run(int n, ProcessContext* context = nullptr) {
    in.assign(2, std::vector<float>(static_cast<size_t>(n), 0.5f));
    // The output starts at -9, a value no test expects, so a sample the component leaves unwritten
    // cannot pass for a rendered one.
    out.assign(2, std::vector<float>(static_cast<size_t>(n), -9.0f));
    float* ins[] = {in[0].data(), in[1].data()};
    float* outs[] = {out[0].data(), out[1].data()};
    AudioBusBuffers inBus{2, 0, {ins}};
    AudioBusBuffers outBus{2, 0, {outs}};
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    // One input bus is handed over even to the product, which reports two, so its side chain gets
    // no buffers here.
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    data.outputEvents = &outputEvents;
    data.processContext = context;
    EXPECT_EQ(processor->process(&data), kResultOk);
    // Parameter points and input events are valid for one block only, so they are emptied here and
    // the next Run starts without them. outputEvents is not emptied and keeps growing over several
    // blocks; a test that counts events clears it first.
    changes.Clear();
    events.Clear();
  }
  // The host context passed to initialize. As a member it is still alive when the destructor calls
  // terminate.
  HostApplication application;
  IComponent* component;
  IAudioProcessor* processor = nullptr;
  IEditController* controller = nullptr;
  ParameterChanges changes;
  EventList events, outputEvents;
  std::vector<std::vector<float>> in, out;
};

}  // namespace

TEST(VST3Bundle, FactoryListsTheOneClass) {
  Module module(kBundle);
  PFactoryInfo factoryInfo{};
  ASSERT_EQ(module.factory->getFactoryInfo(&factoryInfo), kResultOk);
  EXPECT_EQ(Text(factoryInfo.vendor, 64), "Ferndusk");
  EXPECT_EQ(factoryInfo.flags, PFactoryInfo::kUnicode);
  ASSERT_EQ(module.factory->countClasses(), 1);
  auto* factory2 = Query<IPluginFactory2>(module.factory);
  ASSERT_NE(factory2, nullptr);
  PClassInfo2 info{};
  ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
  // The id is 16 raw bytes without a terminator, hence memcmp. Hosts identify a plug-in by this
  // id, so changing it would keep saved projects from finding the plug-in.
  EXPECT_EQ(std::memcmp(info.cid, "FdskqolvGlaVGlaV", 16), 0);
  EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
  EXPECT_EQ(Text(info.category, 32), "Audio Module Class");
  EXPECT_EQ(Text(info.name, 64), "Glarvex");
  EXPECT_EQ(Text(info.subCategories, 128), "Fx");
  // The class leaves its vendor empty; the name is given once, in the factory info checked above.
  EXPECT_EQ(Text(info.vendor, 64), "");
  EXPECT_EQ(Text(info.version, 64), "1.2");
  EXPECT_EQ(Text(info.sdkVersion, 64), "VST 3.6.5");
  EXPECT_EQ(factory2->getClassInfo2(1, &info), kInvalidArgument);
  factory2->release();
  auto* factory3 = Query<IPluginFactory3>(module.factory);
  ASSERT_NE(factory3, nullptr);
  PClassInfoW wide{};
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
  EXPECT_EQ(Narrow(wide.name), "Glarvex");
  EXPECT_EQ(Narrow(wide.sdkVersion), "VST 3.6.5");
  factory3->release();

  IPluginFactory* again = module.getFactory();
  EXPECT_EQ(again, module.factory);
  // The count is 3 because the Module holds one reference, the second GetPluginFactory call added
  // one, and this addRef makes the third. It only works out because factory2 and factory3 were
  // released before. The two releases below bring it back to 1, which the Module still needs.
  EXPECT_EQ(again->addRef(), 3u) << "the second call added one reference";
  again->release();
  again->release();
  EXPECT_EQ(again->countClasses(), 1) << "nothing registered twice";
  // A non-null start value shows that the failing call itself writes null. The same trick is used
  // for the refused interface in the next test.
  void* object = reinterpret_cast<void*>(1);
  const char unknown[17] = "NotOurClassId!!!";
  EXPECT_EQ(module.factory->createInstance(unknown, IComponent::iid.Data(), &object), kNoInterface);
  EXPECT_EQ(object, nullptr);
}

TEST(VST3Bundle, ComponentFacesAndArrangements) {
  Module module(kBundle);
  Component c(module);
  void* face = reinterpret_cast<void*>(1);
  EXPECT_EQ(c.component->queryInterface(IConnectionPoint::iid.Data(), &face), kNoInterface);
  EXPECT_EQ(face, nullptr);
  ASSERT_NE(c.controller, nullptr);
  TUID cid{};
  // The controller was obtained by querying the component itself, so there is no separate
  // controller class whose id could be given.
  EXPECT_EQ(c.component->getControllerClassId(cid), kNotImplemented);
  SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo, empty = 0;
  EXPECT_EQ(c.processor->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue);
  // An arrangement of 0 has no speakers, so this asks for an output bus without channels and is
  // refused, while mono into stereo is accepted.
  EXPECT_EQ(c.processor->setBusArrangements(&stereo, 1, &empty, 1), kResultFalse);
  EXPECT_EQ(c.processor->canProcessSampleSize(kSample64), kResultFalse);
  ProcessSetup doubles{kRealtime, kSample64, 256, 48000.0};
  EXPECT_EQ(c.processor->setupProcessing(&doubles), kResultFalse);
  EXPECT_EQ(c.processor->getTailSamples(), kInfiniteTail);
}

TEST(VST3Bundle, StateRoundTripsAndBothInstancesRenderTheSame) {
  Module module(kBundle);
  MemoryStream saved;
  {
    Component first(module);
    EXPECT_EQ(first.component->getState(&saved), kResultOk);
    EXPECT_EQ(saved.m_WriteCalls, 1) << "the chunk goes in one write";
    ASSERT_FALSE(saved.m_Bytes.empty());
    // The state was saved before this block, so both instances render their first block from the
    // same state, and the outputs can be compared exactly.
    first.Run(256);
    Component second(module);
    // The write left the position at the end of the chunk, so the stream is rewound before it is
    // read.
    saved.Rewind();
    EXPECT_EQ(second.component->setState(&saved), kResultOk);
    second.Run(256);
    EXPECT_EQ(first.out, second.out);
    MemoryStream again;
    EXPECT_EQ(second.component->getState(&again), kResultOk);
    // The second instance has rendered a block by now, so this also shows that processing leaves
    // the saved bytes unchanged.
    EXPECT_EQ(again.m_Bytes, saved.m_Bytes);

    MemoryStream empty;
    EXPECT_EQ(second.component->setState(&empty), kInternalError);
    const int32 count = second.controller->getParameterCount();
    EXPECT_EQ(second.component->initialize(&second.application), kResultOk);
    EXPECT_EQ(second.controller->getParameterCount(), count) << "a second initialize builds nothing";
    // The product's main input and side chain.
    EXPECT_EQ(second.component->getBusCount(kAudio, kInput), 2);
  }
}

TEST(VST3Bundle, ParameterListAndControllerMapping) {
  Module module(kBundle);
  Component c(module);
  // The product's published parameters (ids from 0 on), Bypass, then one channel of
  // controllers (it has audio inputs).
  const int32 count = c.controller->getParameterCount();
  ParameterInfo info{};
  // Counts the leading parameters whose id equals their index. Bypass ends the run, because its id
  // 32767 does not match its position.
  int32 published = 0;
  while (c.controller->getParameterInfo(published, &info) == kResultOk && info.id == static_cast<ParamID>(published))
    ++published;
  // The 130 are MIDI controllers 0 to 127 plus the two VST3 adds, aftertouch as 128 and pitch bend
  // as 129. The last id is therefore 10000 + 129.
  ASSERT_EQ(count, published + 1 + 130);
  ASSERT_EQ(c.controller->getParameterInfo(published, &info), kResultOk);
  EXPECT_EQ(info.id, 32767u);
  ASSERT_EQ(c.controller->getParameterInfo(count - 1, &info), kResultOk);
  EXPECT_EQ(info.id, 10129u);
  EXPECT_EQ(Narrow(info.title), "MIDI CC 129");
  auto* mapping = Query<IMidiMapping>(c.component);
  ASSERT_NE(mapping, nullptr);
  ParamID id = 0;
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, 5, 7, &id), kResultOk);
  // Channel 5 is answered with the id of the single published channel, 10000 + 7. With a block of
  // 130 ids for each channel it would have been 10000 + 130 * 5 + 7 = 10657.
  EXPECT_EQ(id, 10007u);
  mapping->release();
}

TEST(VST3Bundle, RendersBitIdenticalToVST2) {
  const GlarvexHost::AudioData input = GlarvexHost::GenerateTestSignal(48000, 0.5, 2);
  GlarvexHost::RenderOptions options;
  options.m_Settings.m_BlockSize = 300;
  // Each call loads the library and opens a new plug-in, so no state passes from one render to the
  // next. The library is declared before the plug-in and so is let go of after it.
  auto render = [&](const std::string& format, const std::string& path) {
    auto library = std::make_shared<PluginLibrary>(path);
    auto plugin = GlarvexHost::OpenPlugin(format, library);
    return GlarvexHost::Render(*plugin, input, options).m_Channels;
  };
  const auto vst2 = render("vst2", kVst2Library);
  const auto vst3 = render("vst3", GlarvexHost::ResolveVst3Module(kBundle));
  ASSERT_EQ(vst2.size(), 2u);
  // Exact comparison without a tolerance. A NaN on both sides would fail as well, since NaN is
  // unequal to itself.
  EXPECT_EQ(vst2, vst3);
  // The product's chain shapes the signal: something audible and finite, not the input.
  EXPECT_NE(vst3, input.m_Channels);
  double energy = 0;
  for (const auto& channel : vst3)
    for (float sample : channel) {
      // Checked before summing, because an infinite sample would otherwise push the energy over
      // the threshold and pass.
      ASSERT_TRUE(std::isfinite(sample));
      energy += static_cast<double>(sample) * sample;
    }
  EXPECT_GT(energy, 1e-3);
}

// A host that asks for one-channel buses: the product renders mono through VST3 as through
// VST2 (finite, audible), both with the side-chain unconnected.
TEST(VST3Bundle, RendersMonoWithOneChannelBusesAsVST2Does) {
  GlarvexHost::AudioData input = GlarvexHost::GenerateTestSignal(48000, 0.5, 1);
  GlarvexHost::RenderOptions options;
  options.m_Settings.m_BlockSize = 300;
  options.m_Settings.m_InputChannels = 1;
  options.m_Settings.m_OutputChannels = 1;
  auto render = [&](const std::string& format, const std::string& path) {
    auto library = std::make_shared<PluginLibrary>(path);
    auto plugin = GlarvexHost::OpenPlugin(format, library);
    return GlarvexHost::Render(*plugin, input, options).m_Channels;
  };
  const auto vst3 = render("vst3", GlarvexHost::ResolveVst3Module(kBundle));
  ASSERT_EQ(vst3.size(), 1u);
  double energy = 0;
  for (float sample : vst3[0]) {
    ASSERT_TRUE(std::isfinite(sample));
    energy += static_cast<double>(sample) * sample;
  }
  EXPECT_GT(energy, 1e-3);
  // Only the VST3 result had its channel count checked; equality extends that check, and the
  // finite and audible ones, to VST2.
  EXPECT_EQ(render("vst2", kVst2Library), vst3);
}

TEST(VST3ProbeBundle, ParameterPointsMIDIAndProgramChanges) {
  Module module(kProbeBundle);
  Component c(module);
  c.Run(64);
  EXPECT_FLOAT_EQ(c.out[0][0], 0.5f) << "Level at its default";
  const int n = 64;
  // Ids run in blocks of 130 for each channel from 10000 on, so this is 10397: channel index 3,
  // controller 7. The value 1.0 comes out as 127.
  c.changes.Add(10000 + 130 * 3 + 7, n - 1, 1.0);  // control change 7 on channel 4, last sample
  c.changes.Add(10000 + 129, 0, 0.5);              // pitch bend centre on channel 1
  // 10000 + 130 * 16 = 12080 is the first id after the sixteen channel blocks.
  c.changes.Add(12080, 0, 1.0);                    // past channel 16: ignored
  c.changes.Add(32766, 0, 1.0);                    // program 127
  c.changes.Add(0, 0, 0.25);                       // Level
  Event note{};
  note.type = Event::kNoteOnEvent;
  note.sampleOffset = 5;
  note.noteOn = NoteOnEvent{2, 60, 0.0f, 0.0f, 0, -1};
  c.events.addEvent(&note);
  c.outputEvents.Clear();
  c.Run(n);
  EXPECT_FLOAT_EQ(c.out[0][n - 1], 0.25f);
  const auto& out = c.outputEvents.m_Events;
  // Six things went in. Level is a parameter and 12080 is ignored, which leaves four. Parameter
  // points come first in the order they were added and notes follow, so the list is not sorted by
  // sample offset.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(out[0].sampleOffset, n) << "the last sample's point is handed on at the block's end";
  EXPECT_EQ(out[0].midiCCOut.controlNumber, 7);
  EXPECT_EQ(out[0].midiCCOut.channel, 3);
  EXPECT_EQ(out[0].midiCCOut.value, 127);
  EXPECT_EQ(out[1].midiCCOut.controlNumber, 129);
  // Pitch bend is a 14-bit value sent in two 7-bit halves, low half first. The centre is 8192 = 64
  // * 128 + 0, hence 0 and 64.
  EXPECT_EQ(out[1].midiCCOut.value, 0);
  EXPECT_EQ(out[1].midiCCOut.value2, 64);
  EXPECT_EQ(out[2].type, Event::kDataEvent);
  // A data event carries only a pointer to its bytes, so the copy kept by the list is compared.
  // 0xC0 is a program change on the first channel, followed by program 127 and padding.
  EXPECT_EQ(c.outputEvents.m_DataCopies[2], (std::vector<uint8>{0xC0, 127, 0, 0}));
  EXPECT_EQ(out[3].type, Event::kNoteOffEvent) << "a note-on of velocity 0 went in as a note-off";
  EXPECT_EQ(out[3].sampleOffset, 5);
  EXPECT_EQ(out[3].noteOff.channel, 2);
  EXPECT_EQ(out[3].noteOff.pitch, 60);
}

TEST(VST3ProbeBundle, Transport) {
  Module module(kProbeBundle);
  Component c(module);
  ProcessContext context{};
  // Only fields whose flag is set here count as given by the host. The values below are edge
  // cases: each is flagged as valid, yet must be corrected or rejected.
  context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kBarPositionValid |
                  ProcessContext::kCycleActive;
  context.tempo = 1.0;
  context.timeSigNumerator = 0;
  context.timeSigDenominator = 0;
  context.barPositionMusic = 3.4;
  context.cycleStartMusic = 8.0;
  context.cycleEndMusic = 8.0;
  c.Run(16, &context);
  // The probe writes the transport it was handed into the first samples of the right channel:
  // tempo, signature numerator and denominator, bar position, cycle. -1 means not given.
  EXPECT_EQ(c.out[1][0], -1.0f) << "a tempo of 1 is no tempo";
  // The signature 0/0 arrives as 1/1, and the bar position 3.4 as the whole number 3.
  EXPECT_EQ(c.out[1][1], 1.0f);
  EXPECT_EQ(c.out[1][2], 1.0f);
  EXPECT_EQ(c.out[1][3], 3.0f);
  EXPECT_EQ(c.out[1][4], -1.0f) << "an empty cycle is no cycle";
}
