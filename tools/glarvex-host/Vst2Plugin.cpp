// The VST2 face of the test host, written from the same interface facts as the plug-in's
// adapter: it finds VSTPluginMain, answers the plug-in's callbacks like a plain Linux host
// (version 2400, its own name, transport at 120 BPM in 4/4, playing) and drives the record.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "HostPlugin.h"
#include "hosts/vst2/AEffect.h"

namespace GlarvexHost {
namespace {

using namespace Vst2;

class Vst2Plugin;
// The instance being opened: callbacks made inside VSTPluginMain come before the host
// could note its object in the record.
thread_local Vst2Plugin* Opening = nullptr;

// Stops at the first zero or at size, so a text that fills the buffer without a terminator is not
// read past its end.
std::string ReadText(const char* buffer, size_t size) {
  size_t n = 0;
  while (n < size && buffer[n]) ++n;
  return std::string(buffer, n);
}

// Calls to the plug-in go through Dispatch or the function pointers in its record; its calls back
// arrive at HostCallback, which finds the instance and hands over to Callback. Start comes before
// Process, which uses the stored sample rate, and Stop ends the run. Callbacks may come on other
// threads, so the settings they read are atomic and the texts they record have a mutex.
class Vst2Plugin : public PluginInstance {
 public:
  // Once user is set, callbacks find the instance through the record, so it is set before effOpen,
  // during which the plug-in may already call back. If a check throws, the destructor does not run
  // and effClose is not sent.
  explicit Vst2Plugin(std::shared_ptr<PluginLibrary> library) : m_Library(std::move(library)) {
    auto main = reinterpret_cast<VstPluginMainProc>(m_Library->Find("VSTPluginMain"));
    if (!main) throw HostError(m_Library->GetPath() + " has no VSTPluginMain");
    Opening = this;
    m_Effect = main(&HostCallback);
    Opening = nullptr;
    if (!m_Effect) throw HostError("VSTPluginMain refused to create the plug-in");
    if (m_Effect->magic != kEffectMagic) throw HostError("the plug-in's record has no VST2 magic");
    m_Effect->user = this;
    Dispatch(effOpen);
  }

  // Undoes things from the inside out: editor, processing, then the plug-in itself. The record is
  // not touched after effClose, and m_Library is released only after this body, so the plug-in's
  // code stays loaded for these calls.
  ~Vst2Plugin() override {
    if (m_EditorOpen) CloseEditor();
    if (m_Started) Stop();
    Dispatch(effClose);
  }

  // Asks the plug-in anew on each call, so a latency changed since the last call shows up here.
  // The place in m_Parameters is the parameter's index.
  PluginInfo GetInfo() override {
    PluginInfo info;
    info.m_Format = "vst2";
    info.m_Name = TextOf(effGetEffectName, 0);
    info.m_Vendor = TextOf(effGetVendorString, 0);
    info.m_Product = TextOf(effGetProductString, 0);
    info.m_Version = m_Effect->version;
    info.m_VendorVersion = Dispatch(effGetVendorVersion);
    info.m_Inputs = m_Effect->numInputs;
    info.m_Outputs = m_Effect->numOutputs;
    info.m_Latency = m_Effect->initialDelay;
    info.m_Tail = Dispatch(effGetTailSize);
    for (int i = 0; i < m_Effect->numParams; ++i) {
      ParameterInfo parameter;
      parameter.m_Name = TextOf(effGetParamName, i);
      parameter.m_Display = TextOf(effGetParamDisplay, i);
      parameter.m_Label = TextOf(effGetParamLabel, i);
      parameter.m_Value = m_Effect->getParameter(m_Effect, i);
      info.m_Parameters.push_back(parameter);
    }
    return info;
  }

  void Start(const ProcessSettings& settings) override {
    if (settings.m_ArdoursOrder) throw HostError("Ardour's order of calls is known for VST3 only");
    m_Settings = settings;
    // Stored before the first dispatch, because the plug-in may ask for its process level from
    // inside any of the calls below.
    m_Offline.store(settings.m_Offline);
    m_NoProcessLevel.store(settings.m_NoProcessLevel);
    m_SerialisedCalls.store(settings.m_SerialisedCalls);
    Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(settings.m_SampleRate));
    Dispatch(effSetBlockSize, 0, settings.m_BlockSize);
    // Sent only when a count was asked for; the side left negative takes the record's count.
    // Asking for one input from a plug-in with two outputs thus sends mono in and stereo out. The
    // input arrangement travels as an address in value, the output one in ptr. A refusal throws
    // before the plug-in is switched on, with m_Started still false.
    if (settings.m_InputChannels >= 0 || settings.m_OutputChannels >= 0) {
      VstSpeakerArrangement in = Arrangement(settings.m_InputChannels >= 0 ? settings.m_InputChannels : m_Effect->numInputs);
      VstSpeakerArrangement out =
          Arrangement(settings.m_OutputChannels >= 0 ? settings.m_OutputChannels : m_Effect->numOutputs);
      if (Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out) != 1)
        throw HostError("the plug-in refused the speaker arrangement");
    }
    Dispatch(effMainsChanged, 0, 1);
    Dispatch(effStartProcess);
    m_Started = true;
  }

  // Mirrors the end of Start: processing stops before the plug-in is switched off.
  void Stop() override {
    Dispatch(effStopProcess);
    Dispatch(effMainsChanged, 0, 0);
    m_Started = false;
  }

  // This and SetActive leave m_Started alone, so after a Start the destructor still calls Stop,
  // whatever was switched in between.
  void SetProcessing(bool on) override { Dispatch(on ? effStartProcess : effStopProcess); }
  void SetActive(bool on) override { Dispatch(effMainsChanged, 0, on ? 1 : 0); }
  // Changes only what the host answers: the plug-in learns of it when it next asks for the process
  // level.
  void SetOfflineRendering(bool offline) override { m_Offline.store(offline); }
  void SetSampleRate(double rate) override {
    m_Settings.m_SampleRate = rate;
    Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  }

  void Process(float** inputs, float** outputs, int frames, int64_t position) override {
    const double rate = m_Settings.m_SampleRate;
    // Filled before the plug-in is called, since audioMasterGetTime hands out the address of this
    // very struct.
    m_Time = VstTimeInfo{};
    m_Time.samplePos = static_cast<double>(position);
    m_Time.sampleRate = rate;
    m_Time.tempo = 120.0;
    // 120 BPM is two quarter notes a second: at 48000 Hz, position 120000 is 2.5 seconds, so
    // ppqPos is 5 and the 4/4 bar began at 4.
    m_Time.ppqPos = rate > 0 ? static_cast<double>(position) / rate * 2.0 : 0;
    m_Time.barStartPos = std::floor(m_Time.ppqPos / 4.0) * 4.0;
    m_Time.timeSigNumerator = 4;
    m_Time.timeSigDenominator = 4;
    m_Time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    if (!m_MIDI.empty()) {
      // The events go to the plug-in before the block, from this thread, as hosts do.
      m_EventBlock.assign(2 + std::max<size_t>(m_MIDI.size(), 2), 0);
      // The first two slots hold the count and the reserved field, the event pointers follow from
      // slot 2. There is room for at least two pointers, so a single event makes a block of four
      // slots. The pointers lead into m_MIDI, which must not grow before the dispatch.
      auto* block = reinterpret_cast<VstEvents*>(m_EventBlock.data());
      block->numEvents = static_cast<int32_t>(m_MIDI.size());
      for (size_t i = 0; i < m_MIDI.size(); ++i) m_EventBlock[2 + i] = reinterpret_cast<VstIntPtr>(&m_MIDI[i]);
      Dispatch(effProcessEvents, 0, 0, block);
      m_MIDI.clear();
    }
    if (m_SerialisedCalls.load()) {
      // The mutex is recursive because the plug-in may call back from inside the block on this
      // same thread, which then locks it again. A callback from another thread waits until the
      // block is done.
      std::lock_guard<std::recursive_mutex> serialised(m_Serialised);
      m_Effect->processReplacing(m_Effect, inputs, outputs, frames);
      return;
    }
    m_Effect->processReplacing(m_Effect, inputs, outputs, frames);
  }

  void SetParameter(int index, float value) override { m_Effect->setParameter(m_Effect, index, value); }
  // Two points for one parameter in the same block leave just the later value by the time the
  // block starts.
  void SetParameterAt(int index, float value, int) override { SetParameter(index, value); }
  // Only queues the event; the next Process hands it over, with offset counted in frames from that
  // block's start.
  void SendMIDI(int offset, uint8_t status, uint8_t data1, uint8_t data2) override {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = offset;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    m_MIDI.push_back(event);
  }
  void SetProgram(int program) override { Dispatch(effSetProgram, 0, program); }
  // Must match the cases of AudioThreadCall, which are numbered from 0.
  int AudioThreadCallCount() override { return 6; }
  void AudioThreadCall(int n) override {
    switch (n) {
      case 0: {
        // Two zero words read as an event list with a count of zero.
        VstIntPtr none[2] = {0, 0};
        Dispatch(effProcessEvents, 0, 0, none);
        break;
      }
      case 1: Dispatch(effStopProcess); break;
      case 2: Dispatch(effSetBypass, 0, 0); break;
      case 3: Dispatch(effSetProcessPrecision, 0, 0); break;  // 32-bit samples
      case 4: Dispatch(effGetTailSize); break;
      // Comes after the stop in case 1, so going through the calls in order leaves processing on.
      case 5: Dispatch(effStartProcess); break;
      default: break;
    }
  }
  void AutomateParameter(int index, float value) override { SetParameter(index, value); }
  float GetParameter(int index) override { return m_Effect->getParameter(m_Effect, index); }

  std::vector<uint8_t> SaveState() override {
    void* data = nullptr;
    // Index 0 asks for the whole bank, and LoadState sends the same index back. The memory belongs
    // to the plug-in, so the bytes are copied out at once.
    const VstIntPtr size = Dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || !data) throw HostError("the plug-in gave no state");
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
  }

  void LoadState(const std::vector<uint8_t>& state) override {
    // The dispatcher takes a pointer to non-const data, so the plug-in gets a copy and the
    // caller's state cannot be changed. An empty state is refused without asking the plug-in.
    std::vector<uint8_t> copy(state);
    if (copy.empty() || Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()) != 1)
      throw HostError("the plug-in refused the state");
  }

  bool OpenEditor(unsigned long parent, int& width, int& height) override {
    if (!(m_Effect->flags & effFlagsHasEditor)) return false;
    // As a common Linux host: the window id as the parent, the size read after opening.
    if (Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))) != 1) return false;
    // Set before the size is read: if that fails the method returns false, but the editor is open
    // and CloseEditor or the destructor still has to close it.
    m_EditorOpen = true;
    ERect* rect = nullptr;
    if (Dispatch(effEditGetRect, 0, 0, &rect) != 1 || !rect) return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
  }
  void IdleEditor() override {
    if (m_EditorOpen) Dispatch(effEditIdle);
  }
  void CloseEditor() override {
    if (!m_EditorOpen) return;
    Dispatch(effEditClose);
    m_EditorOpen = false;
  }
  int GetEditorLoopRegistrations() override { return 0; }
  std::vector<std::string> GetEditorRequests() override {
    std::lock_guard<std::mutex> lock(m_NoticeMutex);
    return m_EditorRequests;
  }

 private:
  VstIntPtr Dispatch(int32_t opcode, int32_t index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return m_Effect->dispatcher(m_Effect, opcode, index, value, ptr, opt);
  }

  static VstSpeakerArrangement Arrangement(int channels) {
    VstSpeakerArrangement arrangement{};
    // Counts other than one and two, zero included, go as user-defined with just the number of
    // channels; the speaker entries stay zero.
    arrangement.type = channels == 1 ? kSpeakerArrMono : channels == 2 ? kSpeakerArrStereo : kSpeakerArrUserDefined;
    arrangement.numChannels = channels;
    return arrangement;
  }

  // Hosts hand out more room than the interface's limits; so do we, zeroed, and read at
  // most the buffer.
  std::string TextOf(int32_t opcode, int32_t index) {
    // A plug-in that does not answer the opcode leaves the zeros in place, which gives an empty
    // text.
    char buffer[256] = {};
    Dispatch(opcode, index, 0, buffer);
    return ReadText(buffer, sizeof(buffer));
  }

  VstIntPtr Callback(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt) {
    (void)opt;
    // Created unlocked and taken only when calls are serialised, then held until the answer is
    // returned.
    std::unique_lock<std::recursive_mutex> serialised(m_Serialised, std::defer_lock);
    if (m_SerialisedCalls.load()) serialised.lock();
    switch (opcode) {
      case audioMasterSizeWindow: {
        std::lock_guard<std::mutex> lock(m_NoticeMutex);
        // The request is only recorded, width in index and height in value, as in "640 x 480"; no
        // window is resized here.
        m_EditorRequests.push_back(std::to_string(index) + " x " + std::to_string(value));
        return 1;
      }
      case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&m_Time);
      case audioMasterGetCurrentProcessLevel:
        // Zero is VST2's answer for an unknown level, as from a host that does not support the
        // question.
        if (m_NoProcessLevel.load()) return 0;
        return m_Offline.load() ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
      case audioMasterIOChanged:
        Notice("latency");
        return 1;
      // Events sent by the plug-in are accepted and dropped.
      case audioMasterProcessEvents: return 1;
      case audioMasterGetProductString:
        if (ptr) std::strcpy(static_cast<char*>(ptr), "glarvex-host");
        return 1;
      case audioMasterBeginEdit:
        Notice("begin " + std::to_string(index));
        return 1;
      case audioMasterEndEdit:
        Notice("end " + std::to_string(index));
        return 1;
      case audioMasterUpdateDisplay:
      // Acknowledged without a notice, so the notices show where an edit begins and ends but not
      // its values.
      case audioMasterAutomate: return 1;
      default: return 0;
    }
  }

  static VstIntPtr HostCallback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                float opt) {
    // Answered before any instance is looked up, so the version is available even when there is
    // none.
    if (opcode == audioMasterVersion) return kVstVersion;
    // Inside VSTPluginMain the record may be missing or have no user yet; Opening, set per thread,
    // then names the instance under construction.
    Vst2Plugin* self = effect && effect->user ? static_cast<Vst2Plugin*>(effect->user) : Opening;
    return self ? self->Callback(opcode, index, value, ptr, opt) : 0;
  }

  // Returns a copy and clears nothing, so the notices add up over the life of the instance.
  std::vector<std::string> GetNotices() override {
    std::lock_guard<std::mutex> lock(m_NoticeMutex);
    return m_Notices;
  }
  void Notice(std::string notice) {
    std::lock_guard<std::mutex> lock(m_NoticeMutex);
    m_Notices.push_back(std::move(notice));
  }

  std::shared_ptr<PluginLibrary> m_Library;
  // Separate from m_Serialised, so reading the notices or editor requests does not wait for a
  // running block.
  std::mutex m_NoticeMutex;
  std::vector<std::string> m_Notices;
  AEffect* m_Effect = nullptr;
  ProcessSettings m_Settings;
  // The process level answered: Start's, then SetOfflineRendering's (the plug-in asks on its
  // audio thread).
  std::atomic<bool> m_Offline{false};
  // Start's m_NoProcessLevel and m_SerialisedCalls (the plug-in calls back from any thread);
  // the mutex held around each block and by the callback handler with the second.
  std::atomic<bool> m_NoProcessLevel{false};
  std::atomic<bool> m_SerialisedCalls{false};
  std::recursive_mutex m_Serialised;
  // MIDI for the next block, and the event block handed over with it.
  std::vector<VstMidiEvent> m_MIDI;
  // A vector of pointer-sized words, which gives the block the alignment its pointers need; as a
  // member it keeps its storage from one block to the next.
  std::vector<VstIntPtr> m_EventBlock;
  VstTimeInfo m_Time{};
  bool m_Started = false;
  bool m_EditorOpen = false;
  std::vector<std::string> m_EditorRequests;
};

}  // namespace

// A library without the entry point, or a plug-in that fails the opening checks, shows up as a
// HostError from the constructor, never as a null result.
std::unique_ptr<PluginInstance> OpenVst2Plugin(std::shared_ptr<PluginLibrary> library) {
  return std::make_unique<Vst2Plugin>(std::move(library));
}

}  // namespace GlarvexHost
