// The VST3 face of the test host, written from the same interface facts as the plug-in's
// adapter: it runs the module entry, takes the factory's first audio-effect class, uses
// the component as its own controller when it answers IEditController (as hosts do), and
// feeds blocks with parameter queues, an event list and the same transport the VST2 face
// gives (120 BPM, 4/4, playing), so both formats render the same. It can also make the
// calls in the order and on the threads Ardour 7 makes them (ProcessSettings::
// m_ArdoursOrder, below).
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "HostPlugin.h"
#include "VST3HostObjects.h"

namespace GlarvexHost {
namespace {

using namespace Vst3Host;

std::string ReadText(const char* buffer, size_t size) {
  size_t n = 0;
  while (n < size && buffer[n]) ++n;
  return std::string(buffer, n);
}

std::string Narrow(const char16* text, size_t size) {
  std::string out;
  for (size_t i = 0; i < size && text[i]; ++i) out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
  return out;
}

// Releases an interface reference at the end of its holder's life.
template <class Interface>
struct Held {
  Interface* m_Face = nullptr;
  ~Held() { Reset(); }
  void Reset() {
    if (m_Face) m_Face->release();
    m_Face = nullptr;
  }
};

class Vst3Plugin : public PluginInstance {
 public:
  explicit Vst3Plugin(std::shared_ptr<PluginLibrary> library) : m_Library(std::move(library)) {
    auto entry = reinterpret_cast<ModuleEntryFunc>(m_Library->Find("ModuleEntry"));
    m_Exit = reinterpret_cast<ModuleExitFunc>(m_Library->Find("ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc>(m_Library->Find("GetPluginFactory"));
    // Linux hosts refuse a module without both module entries.
    if (!entry || !m_Exit || !getFactory) throw HostError(m_Library->GetPath() + " is not a VST3 module");
    if (!entry(nullptr)) throw HostError("ModuleEntry refused to start");
    m_Entered = true;
    m_Factory.m_Face = getFactory();
    if (!m_Factory.m_Face) throw HostError("GetPluginFactory gave no factory");
    if (m_Factory.m_Face->getFactoryInfo(&m_FactoryInfo) != kResultOk) throw HostError("the factory has no information");
    const int32 classes = m_Factory.m_Face->countClasses();
    Held<IPluginFactory2> factory2;
    factory2.m_Face = Query<IPluginFactory2>(m_Factory.m_Face);
    for (int32 i = 0; i < classes && !m_Component.m_Face; ++i) {
      PClassInfo info{};
      if (m_Factory.m_Face->getClassInfo(i, &info) != kResultOk) continue;
      if (ReadText(info.category, sizeof info.category) != "Audio Module Class") continue;
      m_ClassInfo = PClassInfo2{};
      if (!factory2.m_Face || factory2.m_Face->getClassInfo2(i, &m_ClassInfo) != kResultOk) {
        std::memcpy(m_ClassInfo.cid, info.cid, sizeof info.cid);
        std::memcpy(m_ClassInfo.name, info.name, sizeof info.name);
      }
      void* object = nullptr;
      if (m_Factory.m_Face->createInstance(info.cid, IComponent::iid.Data(), &object) == kResultOk)
        m_Component.m_Face = static_cast<IComponent*>(object);
    }
    if (!m_Component.m_Face) throw HostError("the factory made no audio effect");
    if (m_Component.m_Face->initialize(&m_Application) != kResultOk) throw HostError("the component refused to start");
    m_Initialized = true;
    m_Processor.m_Face = Query<IAudioProcessor>(m_Component.m_Face);
    m_Controller.m_Face = Query<IEditController>(m_Component.m_Face);
    if (!m_Processor.m_Face) throw HostError("the component has no audio processor");
    if (!m_Controller.m_Face) throw HostError("the component is not its own controller");
    if (m_Processor.m_Face->canProcessSampleSize(kSample32) != kResultOk) throw HostError("no 32-bit processing");
    m_Controller.m_Face->setComponentHandler(&m_Handler);
    m_Inputs = ChannelsOf(kInput);
    m_Outputs = ChannelsOf(kOutput);
    m_Changes.m_Queues.reserve(256);
    m_InputEvents.m_Events.reserve(256);
    m_InputEvents.m_DataCopies.reserve(256);
    m_Mapping.m_Face = Query<IMidiMapping>(m_Component.m_Face);
    for (int32 i = 0; i < m_Controller.m_Face->getParameterCount(); ++i) {
      Steinberg::Vst::ParameterInfo info{};
      if (m_Controller.m_Face->getParameterInfo(i, &info) == kResultOk && (info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange))
        m_ProgramId = static_cast<int64_t>(info.id);
    }
  }

  ~Vst3Plugin() override {
    CloseEditor();
    if (m_Started) Stop();
    if (m_Controller.m_Face) m_Controller.m_Face->setComponentHandler(nullptr);
    m_Controller.Reset();
    m_Processor.Reset();
    if (m_Initialized) m_Component.m_Face->terminate();
    m_Component.Reset();
    m_Factory.Reset();
    if (m_Entered) m_Exit();
  }

  PluginInfo GetInfo() override {
    PluginInfo info;
    info.m_Format = "vst3";
    info.m_Name = ReadText(m_ClassInfo.name, sizeof m_ClassInfo.name);
    const std::string classVendor = ReadText(m_ClassInfo.vendor, sizeof m_ClassInfo.vendor);
    info.m_Vendor = classVendor.empty() ? ReadText(m_FactoryInfo.vendor, sizeof m_FactoryInfo.vendor) : classVendor;
    info.m_Product = info.m_Name + " " + ReadText(m_ClassInfo.version, sizeof m_ClassInfo.version) + " (" +
                     ReadText(m_ClassInfo.sdkVersion, sizeof m_ClassInfo.sdkVersion) + ")";
    info.m_Inputs = m_Inputs;
    info.m_Outputs = m_Outputs;
    info.m_Latency = static_cast<int>(m_Processor.m_Face->getLatencySamples());
    const uint32 tail = m_Processor.m_Face->getTailSamples();
    info.m_Tail = tail == kInfiniteTail ? -1 : static_cast<int64_t>(tail);
    // The automatable parameters only: the MIDI controller inputs would bury them.
    const int32 count = m_Controller.m_Face->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
      Steinberg::Vst::ParameterInfo source{};
      if (m_Controller.m_Face->getParameterInfo(i, &source) != kResultOk) continue;
      if (!(source.flags & Steinberg::Vst::ParameterInfo::kCanAutomate)) continue;
      GlarvexHost::ParameterInfo parameter;
      parameter.m_Name = Narrow(source.title, 128);
      parameter.m_Label = Narrow(source.units, 128);
      parameter.m_Value = static_cast<float>(m_Controller.m_Face->getParamNormalized(source.id));
      parameter.m_Steps = source.stepCount;
      String128 display{};
      m_Controller.m_Face->getParamStringByValue(source.id, parameter.m_Value, display);
      parameter.m_Display = Narrow(display, 128);
      info.m_Parameters.push_back(parameter);
    }
    return info;
  }

  // The mode the processing set-up gives (the blocks may say otherwise).
  int32 SetUpMode() const { return m_Settings.m_Offline && !m_Settings.m_OfflineInBlocksOnly ? kOffline : kRealtime; }

  void Start(const ProcessSettings& settings) override {
    m_Settings = settings;
    m_Handler.m_OnRestart = nullptr;
    if (settings.m_RestartInPlace)
      m_Handler.m_OnRestart = [this](int32 flags) {
        if (!(flags & kLatencyChanged)) return;
        m_Processor.m_Face->setProcessing(0);
        m_Component.m_Face->setActive(0);
        m_Component.m_Face->setActive(1);
        m_Processor.m_Face->setProcessing(1);
      };
    if (settings.m_ArdoursOrder) {
      StartInArdoursOrder();
      return;
    }
    if (settings.m_InputChannels >= 0 || settings.m_OutputChannels >= 0) {
      // Every bus of a direction gets the asked count; the block hands over the first bus of each.
      auto arrangement = [](int channels) -> SpeakerArrangement {
        return channels == 1 ? SpeakerArr::kMono : channels == 2 ? SpeakerArr::kStereo : (uint64{1} << channels) - 1;
      };
      const int32 inBuses = m_Component.m_Face->getBusCount(kAudio, kInput);
      const int32 outBuses = m_Component.m_Face->getBusCount(kAudio, kOutput);
      const int inChannels = settings.m_InputChannels >= 0 ? settings.m_InputChannels : m_Inputs;
      const int outChannels = settings.m_OutputChannels >= 0 ? settings.m_OutputChannels : m_Outputs;
      std::vector<SpeakerArrangement> ins(static_cast<size_t>(std::max(inBuses, 0)), arrangement(inChannels));
      std::vector<SpeakerArrangement> outs(static_cast<size_t>(std::max(outBuses, 0)), arrangement(outChannels));
      if (m_Processor.m_Face->setBusArrangements(ins.data(), inBuses, outs.data(), outBuses) != kResultTrue)
        throw HostError("the plug-in refused the bus arrangement");
      m_Inputs = ChannelsOf(kInput);
      m_Outputs = ChannelsOf(kOutput);
    }
    m_SideInputs = 0;
    if (settings.m_SideChain && m_Component.m_Face->getBusCount(kAudio, kInput) >= 2) {
      BusInfo bus{};
      if (m_Component.m_Face->getBusInfo(kAudio, kInput, 1, &bus) != kResultOk ||
          m_Component.m_Face->activateBus(kAudio, kInput, 1, 1) != kResultOk)
        throw HostError("the plug-in refused its side chain");
      m_SideInputs = bus.channelCount;
    }
    ProcessSetup setup{SetUpMode(), kSample32, settings.m_BlockSize, settings.m_SampleRate};
    if (m_Processor.m_Face->setupProcessing(&setup) != kResultOk) throw HostError("the plug-in refused the set-up");
    m_Component.m_Face->setActive(1);
    m_Processor.m_Face->setProcessing(1);
    m_Started = true;
  }

  // Ardour 7 loading a session with the plug-in on a stereo track, as traced: on its main
  // thread the component's state is handed to the controller, the set-up, every bus
  // switched on with its arrangement, the track's name and colour, the switch on, the
  // session's state (the plug-in's own, as made) given to the component, the controller
  // and the component again, and the controls that read back otherwise in single
  // precision set again. Answering the latency the set-up reported, the process thread that
  // takes the first block switches processing off and on again with the buses before it
  // (the first Process below).
  void StartInArdoursOrder() {
    ProcessSetup setup{SetUpMode(), kSample32, m_Settings.m_BlockSize,
                       m_Settings.m_SampleRate};
    MemoryStream state;
    if (m_Component.m_Face->getState(&state) != kResultOk) throw HostError("the plug-in gave no state");
    state.Rewind();
    m_Controller.m_Face->setComponentState(&state);
    if (m_Processor.m_Face->setupProcessing(&setup) != kResultOk) throw HostError("the plug-in refused the set-up");
    m_Processor.m_Face->canProcessSampleSize(kSample32);
    SwitchBusesOnAsArdour();
    TellChannelContext();
    m_Component.m_Face->setActive(1);
    m_Processor.m_Face->setProcessing(1);
    m_Processor.m_Face->getLatencySamples();
    state.Rewind();
    m_Component.m_Face->setState(&state);
    state.Rewind();
    m_Controller.m_Face->setComponentState(&state);
    state.Rewind();
    m_Component.m_Face->setState(&state);
    m_ArdoursIds.clear();
    for (int32 i = 0; i < m_Controller.m_Face->getParameterCount(); ++i) {
      Steinberg::Vst::ParameterInfo info{};
      if (m_Controller.m_Face->getParameterInfo(i, &info) != kResultOk) continue;
      if (info.flags & (Steinberg::Vst::ParameterInfo::kCanAutomate | Steinberg::Vst::ParameterInfo::kIsBypass))
        m_ArdoursIds.push_back(info.id);
    }
    for (ParamID id : m_ArdoursIds) {
      const ParamValue value = m_Controller.m_Face->getParamNormalized(id);
      if (static_cast<float>(value) != value) m_Controller.m_Face->setParamNormalized(id, static_cast<float>(value));
    }
    for (int i = 0; i < 3; ++i) TellChannelContext();
    m_Silence.assign(static_cast<size_t>(std::max(m_Settings.m_BlockSize, 1)), 0.0f);
    m_FirstBlock = true;
    m_Started = true;
  }
  void MainThreadPassAfterFirstBlock() override {
    if (!m_Settings.m_ArdoursOrder) return;
    for (ParamID id : m_ArdoursIds)
      m_Controller.m_Face->setParamNormalized(id, static_cast<float>(m_Controller.m_Face->getParamNormalized(id)));
  }

  int AudioThreadCallCount() override { return 4; }
  void AudioThreadCall(int n) override {
    switch (n) {
      case 0: m_Processor.m_Face->setProcessing(0); break;
      case 1: m_Processor.m_Face->getLatencySamples(); break;
      case 2: m_Processor.m_Face->getTailSamples(); break;
      case 3: m_Processor.m_Face->setProcessing(1); break;
      default: break;
    }
  }

  void Stop() override {
    m_Processor.m_Face->setProcessing(0);
    m_Component.m_Face->setActive(0);
    m_Started = false;
  }

  void SetProcessing(bool on) override { m_Processor.m_Face->setProcessing(on ? 1 : 0); }
  void SetActive(bool on) override { m_Component.m_Face->setActive(on ? 1 : 0); }
  void SetOfflineRendering(bool offline) override { m_Settings.m_Offline = offline; }
  void SetSampleRate(double rate) override {
    m_Settings.m_SampleRate = rate;
    ProcessSetup setup{SetUpMode(), kSample32, m_Settings.m_BlockSize, rate};
    if (m_Processor.m_Face->setupProcessing(&setup) != kResultOk) throw HostError("the plug-in refused the set-up");
  }

  void Process(float** inputs, float** outputs, int frames, int64_t position) override {
    if (m_Settings.m_ArdoursOrder) {
      ProcessAsArdour(inputs, outputs, frames, position);
      return;
    }
    const double rate = m_Settings.m_SampleRate;
    ProcessContext context{};
    context.state = ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid | ProcessContext::kTempoValid |
                    ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid;
    context.sampleRate = rate;
    context.projectTimeSamples = position;
    context.tempo = 120.0;
    context.projectTimeMusic = rate > 0 ? static_cast<double>(position) / rate * 2.0 : 0;
    context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    AudioBusBuffers in[2] = {{m_Inputs, 0, {inputs}}, {m_SideInputs, 0, {inputs + m_Inputs}}};
    AudioBusBuffers out{m_Outputs, 0, {outputs}};
    ProcessWith(frames, m_Inputs > 0 ? (m_SideInputs > 0 ? 2 : 1) : 0, m_Inputs > 0 ? in : nullptr, out, context);
  }

  // One process call with this host's queues of changes and events, emptied after it.
  void ProcessWith(int frames, int32 numInputs, AudioBusBuffers* inputs, AudioBusBuffers& outputs,
                   ProcessContext& context) {
    ProcessData data{};
    data.processMode = m_Settings.m_Offline || m_Settings.m_OfflineInBlocksOnly ? kOffline : kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = numInputs;
    data.numOutputs = 1;
    data.inputs = inputs;
    data.outputs = &outputs;
    data.inputParameterChanges = &m_Changes;
    data.inputEvents = &m_InputEvents;
    data.outputEvents = &m_OutputEvents;
    data.processContext = &context;
    m_Processor.m_Face->process(&data);
    m_Changes.Clear();
    m_InputEvents.Clear();
    m_OutputEvents.Clear();
  }

  // Ardour's blocks: the main bus in place (the input copied into the output buffers, which
  // the plug-in gets for both), the side chain's two channels one silent buffer, Ardour's
  // transport (stopped in the first block, then rolling and recording), and in the first
  // block every published value as its controls hold it, in single precision.
  void ProcessAsArdour(float** inputs, float** outputs, int frames, int64_t position) {
    if (m_FirstBlock) {
      m_Processor.m_Face->setProcessing(0);
      m_Component.m_Face->setActive(0);
      SwitchBusesOnAsArdour();
      m_Component.m_Face->setActive(1);
      m_Processor.m_Face->setProcessing(1);
      m_Processor.m_Face->getLatencySamples();
    }
    const double rate = m_Settings.m_SampleRate;
    for (int c = 0; c < std::min(m_Inputs, m_Outputs); ++c)
      if (inputs[c] != outputs[c]) std::memcpy(outputs[c], inputs[c], sizeof(float) * static_cast<size_t>(frames));
    float* side[2] = {m_Silence.data(), m_Silence.data()};
    AudioBusBuffers buses[2] = {{m_Outputs, 0, {outputs}}, {2, 0, {side}}};
    AudioBusBuffers out{m_Outputs, 0, {outputs}};
    ProcessContext context{};
    context.state = ProcessContext::kSystemTimeValid | ProcessContext::kProjectTimeMusicValid |
                    ProcessContext::kTempoValid | ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kSmpteValid | ProcessContext::kClockValid | ProcessContext::kContTimeValid;
    if (!m_FirstBlock) context.state |= ProcessContext::kPlaying | ProcessContext::kRecording;
    context.sampleRate = rate;
    context.projectTimeSamples = position;
    context.continousTimeSamples = position;
    context.systemTime = static_cast<int64>(static_cast<double>(position) / rate * 1e9);
    context.tempo = 120.0;
    context.projectTimeMusic = rate > 0 ? static_cast<double>(position) / rate * 2.0 : 0;
    context.barPositionMusic = std::floor(context.projectTimeMusic / 4.0) * 4.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    if (m_FirstBlock)
      for (ParamID id : m_ArdoursIds) m_Changes.Add(id, 0, static_cast<float>(m_Controller.m_Face->getParamNormalized(id)));
    m_FirstBlock = false;
    ProcessWith(frames, std::min(m_Component.m_Face->getBusCount(kAudio, kInput), 2), buses, out, context);
  }

  void SetParameterAt(int index, float value, int offset) override {
    m_Changes.Add(static_cast<ParamID>(index), offset, value);
  }

  void SendMIDI(int offset, uint8_t status, uint8_t data1, uint8_t data2) override {
    const int16 channel = status & 0x0F;
    Event event{};
    event.busIndex = 0;
    event.sampleOffset = offset;
    switch (status >> 4) {
      case 0x9:
        if (data2 > 0) {
          event.type = Event::kNoteOnEvent;
          event.noteOn = NoteOnEvent{channel, static_cast<int16>(data1), 0.0f, data2 / 127.0f, 0, -1};
          m_InputEvents.addEvent(&event);
          break;
        }
        [[fallthrough]];
      case 0x8:
        event.type = Event::kNoteOffEvent;
        event.noteOff = NoteOffEvent{channel, static_cast<int16>(data1), data2 / 127.0f, -1, 0.0f};
        m_InputEvents.addEvent(&event);
        break;
      case 0xB: {
        // VST3 carries controllers as parameters: the plug-in names the one for each.
        ParamID id = 0;
        if (m_Mapping.m_Face && m_Mapping.m_Face->getMidiControllerAssignment(0, channel, data1, &id) == kResultOk)
          m_Changes.Add(id, offset, data2 / 127.0);
        break;
      }
      default:
        break;
    }
  }

  void SetProgram(int program) override {
    if (m_ProgramId >= 0) m_Changes.Add(static_cast<ParamID>(m_ProgramId), 0, (program + 0.5) / 128.0);
  }

  // As a host's automation: the controller learns the value, the processor gets it in the
  // next block's queue at its first sample.
  void SetParameter(int index, float value) override {
    m_Controller.m_Face->setParamNormalized(static_cast<ParamID>(index), value);
    m_Changes.Add(static_cast<ParamID>(index), 0, value);
  }

  void AutomateParameter(int index, float value) override { m_Changes.Add(static_cast<ParamID>(index), 0, value); }

  float GetParameter(int index) override {
    return static_cast<float>(m_Controller.m_Face->getParamNormalized(static_cast<ParamID>(index)));
  }

  std::vector<uint8_t> SaveState() override {
    MemoryStream stream;
    if (m_Component.m_Face->getState(&stream) != kResultOk || stream.m_Bytes.empty())
      throw HostError("the plug-in gave no state");
    return stream.m_Bytes;
  }

  std::vector<std::string> GetNotices() override {
    std::vector<std::string> notices;
    for (const std::string& call : m_Handler.GetCalls()) {
      if (call.rfind("restart ", 0) == 0) {
        if (std::stoi(call.substr(8)) & kLatencyChanged) notices.push_back("latency");
      } else if (call.rfind("begin ", 0) == 0 || call.rfind("end ", 0) == 0) {
        notices.push_back(call);
      }
    }
    return notices;
  }

  void LoadState(const std::vector<uint8_t>& state) override {
    MemoryStream stream;
    stream.m_Bytes = state;
    if (m_Component.m_Face->setState(&stream) != kResultOk) throw HostError("the plug-in refused the state");
    // A host hands the same state to the controller next, from the start again, so its
    // generic editor and automation lanes read the loaded values; the controller may
    // decline (kNotImplemented) when the component holds them.
    stream.Rewind();
    const tresult controller = m_Controller.m_Face->setComponentState(&stream);
    if (controller != kResultOk && controller != kNotImplemented) throw HostError("the controller refused the state");
  }

 private:
  // Every audio bus on, stereo each, as Ardour's track asks.
  void SwitchBusesOnAsArdour() {
    const int32 ins = m_Component.m_Face->getBusCount(kAudio, kInput);
    const int32 outs = m_Component.m_Face->getBusCount(kAudio, kOutput);
    for (int32 i = 0; i < ins; ++i) m_Component.m_Face->activateBus(kAudio, kInput, i, 1);
    for (int32 i = 0; i < outs; ++i) m_Component.m_Face->activateBus(kAudio, kOutput, i, 1);
    std::vector<SpeakerArrangement> in(static_cast<size_t>(std::max(ins, 0)), SpeakerArr::kStereo);
    std::vector<SpeakerArrangement> out(static_cast<size_t>(std::max(outs, 0)), SpeakerArr::kStereo);
    m_Processor.m_Face->setBusArrangements(in.data(), ins, out.data(), outs);
  }
  // The track's name and colour, when the controller listens for them.
  void TellChannelContext() {
    Held<ChannelContext::IInfoListener> listener;
    listener.m_Face = Query<ChannelContext::IInfoListener>(m_Controller.m_Face);
    if (!listener.m_Face) return;
    AttributeList list;
    const std::u16string name = u"Track";
    list.setString(ChannelContext::kChannelNameKey, name.c_str());
    list.setInt(ChannelContext::kChannelColorKey, 0xFF8A6B45);
    listener.m_Face->setChannelContextInfos(&list);
  }

  // Channels of the first audio bus of a direction (0 without one).
  int ChannelsOf(BusDirection direction) {
    if (m_Component.m_Face->getBusCount(kAudio, direction) < 1) return 0;
    BusInfo bus{};
    if (m_Component.m_Face->getBusInfo(kAudio, direction, 0, &bus) != kResultOk) return 0;
    return bus.channelCount;
  }

  bool OpenEditor(unsigned long parent, int& width, int& height) override {
    CloseEditor();
    m_View = m_Controller.m_Face->createView("editor");
    if (!m_View) return false;
    if (m_View->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) return false;
    // As a common Linux host: the frame first, then the window id.
    m_View->setFrame(&m_Frame);
    if (m_View->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID) !=
        kResultOk)
      return false;
    m_Attached = true;
    ViewRect rect{};
    if (m_View->getSize(&rect) != kResultOk) return false;
    width = rect.getWidth();
    height = rect.getHeight();
    return true;
  }
  void IdleEditor() override { m_Frame.Run(); }
  void CloseEditor() override {
    if (!m_View) return;
    if (m_Attached) m_View->removed();
    m_Attached = false;
    m_View->setFrame(nullptr);
    m_View->release();
    m_View = nullptr;
  }
  std::vector<std::string> GetEditorRequests() override {
    std::vector<std::string> out;
    for (const ViewRect& rect : m_Frame.m_Resizes)
      out.push_back(std::to_string(rect.getWidth()) + " x " + std::to_string(rect.getHeight()));
    return out;
  }
  int GetEditorLoopRegistrations() override {
    return static_cast<int>(m_Frame.m_Handlers.size() + m_Frame.m_Timers.size());
  }

  std::shared_ptr<PluginLibrary> m_Library;
  ModuleExitFunc m_Exit = nullptr;
  bool m_Entered = false;
  bool m_Initialized = false;
  bool m_Started = false;
  Held<IPluginFactory> m_Factory;
  Held<IComponent> m_Component;
  Held<IAudioProcessor> m_Processor;
  Held<IEditController> m_Controller;
  PFactoryInfo m_FactoryInfo{};
  PClassInfo2 m_ClassInfo{};
  HostApplication m_Application;
  ComponentHandler m_Handler;
  ParameterChanges m_Changes;
  Held<IMidiMapping> m_Mapping;
  // The program-change parameter's id; -1 without one.
  int64_t m_ProgramId = -1;
  EventList m_InputEvents;
  EventList m_OutputEvents;
  ProcessSettings m_Settings;
  int m_Inputs = 0;
  int m_Outputs = 0;
  // The side chain's channels while Start switched it on (ProcessSettings::m_SideChain).
  int m_SideInputs = 0;
  // Ardour's order: the published parameters (automatable ones and the bypass), the side
  // chain's one buffer, and whether the next block is the first.
  std::vector<ParamID> m_ArdoursIds;
  std::vector<float> m_Silence;
  bool m_FirstBlock = false;
  // The editor: the view while it exists, in a frame with a run loop.
  PlugFrame m_Frame;
  IPlugView* m_View = nullptr;
  bool m_Attached = false;
};

}  // namespace

std::string ResolveVst3Module(const std::string& path) {
  struct stat status{};
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return path;
  // Name.vst3/Contents/x86_64-linux/Name.so: the module is named after its bundle.
  std::string bundle = path;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  std::string name = bundle.substr(bundle.find_last_of('/') + 1);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
  return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

std::unique_ptr<PluginInstance> OpenVst3Plugin(std::shared_ptr<PluginLibrary> library) {
  return std::make_unique<Vst3Plugin>(std::move(library));
}

}  // namespace GlarvexHost
