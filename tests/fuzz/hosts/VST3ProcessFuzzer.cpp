// A VST3 host's block from outside: parameter points (any id, offset and value, NaN and
// infinities among them), note, pressure and data events with any fields, a transport
// context with any numbers and any block length, through the adapter's process into the
// engine. Nothing may crash or reach undefined behaviour, and every MIDI message handed on
// keeps its data bytes below 0x80.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VST3HostObjects.h"
#include "hosts/vst3/MAudioPluginVST3Adapter.h"
#include "kernel/MEventProcessor.h"
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "platform/appkit/Alert.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace GlarvexHost::Vst3Host;

namespace {

int QuietAlert(const char*, const char*, int) { return 0; }

class FuzzPlugin : public MAudioPlugin {
 public:
  FuzzPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "Fuzz Plugin", ""}) {
    m_Mix.SetD(this, "Mix", "mix", "");
    m_ReceivesMIDI = true;
    m_SendsMIDI = true;
    m_Features.m_MaxChannels = 2;
  }
  MParameterDoubleT<MValuePercents, double> m_Mix{MTypeStorage<double, double>(0.5), 0.0, 1.0};
};

// Reads the input front to back; past its end every read gives zeros.
struct Reader {
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Position = 0;
  template <class T>
  T Get() {
    T value{};
    const size_t n = std::min(sizeof(T), m_Size - std::min(m_Position, m_Size));
    std::memcpy(&value, m_Data + std::min(m_Position, m_Size), n);
    m_Position += sizeof(T);
    return value;
  }
  bool AtEnd() const { return m_Position >= m_Size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (PlatformSetAlertHook(&QuietAlert), true);
  (void)quiet;
  static HostApplication application;
  static MAudioPluginVST3Adapter* adapter = [] {
    auto* made = new MAudioPluginVST3Adapter(*new FuzzPlugin());
    made->initialize(&application);
    ProcessSetup setup{kRealtime, kSample32, 256, 44100.0};
    made->setupProcessing(&setup);
    made->setActive(1);
    made->setProcessing(1);
    return made;
  }();
  Reader in{data, size};
  const int samples = in.Get<uint8_t>() % 97;
  ParameterChanges changes;
  changes.m_Queues.reserve(16);
  EventList events;
  const int points = in.Get<uint8_t>() % 16;
  for (int i = 0; i < points; ++i) {
    const uint32 id = in.Get<uint32>() % 40000;
    const int32 offset = in.Get<int8_t>();
    changes.Add(id, offset, in.Get<double>());
  }
  std::vector<std::vector<uint8>> blocks;
  blocks.reserve(16);
  const int count = in.Get<uint8_t>() % 16;
  for (int i = 0; i < count; ++i) {
    Event event{};
    event.type = in.Get<uint8_t>() % 9;
    event.sampleOffset = in.Get<int8_t>();
    if (event.type == Event::kDataEvent) {
      blocks.emplace_back(in.Get<uint8_t>() % 6);
      for (uint8& byte : blocks.back()) byte = in.Get<uint8>();
      event.data = DataEvent{static_cast<uint32>(blocks.back().size()), DataEvent::kMidiSysEx, blocks.back().data()};
    } else {
      event.noteOn = NoteOnEvent{in.Get<int16>(), in.Get<int16>(), in.Get<float>(), in.Get<float>(), 0, -1};
    }
    events.addEvent(&event);
  }
  ProcessContext context{};
  context.state = in.Get<uint32>();
  context.tempo = in.Get<double>();
  context.projectTimeMusic = in.Get<double>();
  context.barPositionMusic = in.Get<double>();
  context.cycleStartMusic = in.Get<double>();
  context.cycleEndMusic = in.Get<double>();
  context.timeSigNumerator = in.Get<int32>();
  context.timeSigDenominator = in.Get<int32>();
  context.projectTimeSamples = in.Get<int64>();
  const bool audio = in.Get<uint8_t>() & 1;

  std::vector<float> left(static_cast<size_t>(samples), 0.25f), right(static_cast<size_t>(samples), -0.25f);
  std::vector<float> outLeft(static_cast<size_t>(samples)), outRight(static_cast<size_t>(samples));
  float* ins[] = {left.data(), right.data()};
  float* outs[] = {outLeft.data(), outRight.data()};
  AudioBusBuffers inBus{2, 0, {ins}};
  AudioBusBuffers outBus{2, 0, {outs}};
  EventList output;
  ProcessData block{};
  block.symbolicSampleSize = kSample32;
  block.numSamples = samples;
  block.numInputs = block.numOutputs = audio ? 1 : 0;
  block.inputs = &inBus;
  block.outputs = &outBus;
  block.inputParameterChanges = &changes;
  block.inputEvents = &events;
  block.outputEvents = &output;
  block.processContext = &context;
  if (adapter->process(&block) != kResultOk) std::abort();
  // Data events pass the host's bytes as they are; every message the adapter builds itself
  // keeps its data bytes below 0x80.
  if (blocks.empty())
    for (const auto& message : adapter->GetPlugin()->m_MIDIEvents)
      if ((message.m_Bytes[1] | message.m_Bytes[2]) & 0x80) std::abort();
  adapter->GetPlugin()->m_MIDIEvents.clear();
  {
    // The library's message thread drains the same queue: a host's main thread drains it
    // only under the main lock, as every adapter entry does.
    MMainLockGuard main;
    MEventProcessor::Global.ExecuteEvents();
  }
  return 0;
}
