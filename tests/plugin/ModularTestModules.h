#pragma once
// Test modules for the hosts of sub-plug-ins, each with its own catalogue entry:
//   GainModule       a gain ("Gain", dB) that delays its input by a settable latency
//   GeneratorModule  no inputs; writes a constant level to every output
//   MixerModule      two input buses summed into one output
//   SplitterModule   one input onto two output buses, the second scaled
// All of them answer the optional hooks a host hands on (silence detection, readiness,
// block size, parameter set, missing files) with settable values, record their lifecycle
// in a shared log, and store one setting of their own. SlotHost is the plainest host of
// slots.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io/MXmlItem.h"
#include "kernel/MStringAndHash.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPluginWithFX.h"
#include "plugin/MPluginDescriptor.h"

namespace modular_test {

// Lifecycle lines of every test module ("<id> destroy", "<id> delete"); null: not logged.
inline std::vector<std::string>* Log = nullptr;

class TestModule : public MAudioPlugin {
 public:
  TestModule(const MPluginCreateParams& params, const char* id) : MAudioPlugin(params), m_ID(id) {}
  ~TestModule() override {
    if (Log) Log->push_back(m_ID + " delete");
  }

  void DestroyPlugin() override {
    if (Log) Log->push_back(m_ID + " destroy");
    MAudioPlugin::DestroyPlugin();
  }
  int GetLatency() override { return m_Latency; }
  int GetSilenceDetectionSamples() override { return m_SilenceDetection; }
  bool IsFinishedReady() override { return m_FinishedReady; }
  void PerformDetectSleepOnSilenceAvailable() override {
    ++m_SleepDecisions;
    m_Features.m_SleepOnSilence = m_MaySleep;
  }
  void UpdateMaxBlockSize() override {
    MAudioPlugin::UpdateMaxBlockSize();
    if (m_ForcedMaxBlockSize >= 0) m_MaxBlockSize = m_ForcedMaxBlockSize;
  }
  bool UpdateParameterSet() override {
    ++m_ParameterSetRequests;
    return MAudioPlugin::UpdateParameterSet() || m_ParameterSetChanges;
  }
  void GetMissingFileList(MStringList& list) override {
    for (int i = 0; i < m_MissingFiles.GetCount(); ++i) list.Add(m_MissingFiles[i]);
  }
  int RelocateMissingFiles(MHashMapStringToString&, MProgressWindowOrBar&) override { return m_Relocated; }
  // "Setting" when it is not 0, then the engine's keys; nothing at all with m_StoresNothing.
  void Store(MXmlStore& store) override {
    if (m_StoresNothing) return;
    if (store.IsSaving()) {
      if (m_Setting != 0) store.m_Item->SetAttribute("Setting", MVariant(m_Setting));
    } else {
      m_Setting = store.m_Item->HasAttribute("Setting") ? store.m_Item->GetAttribute().GetDouble() : 0;
    }
    MAudioPlugin::Store(store);
  }

  // MIDI as the module receives it: "on<note>", "off<note>" (with channel and velocity in
  // m_Notes), "cc<number>", "stop", "panic".
  void ProcessNote(MMIDINoteParams& params) override {
    m_MIDI.push_back((params.m_Kind == MMIDINoteParams::kNoteOn ? "on" : "off") + std::to_string(params.m_Note));
    m_Notes.push_back(params);
    MAudioPlugin::ProcessNote(params);
  }
  bool ProcessMIDIController(int offset, double time, char channel, char controller, double value) override {
    m_MIDI.push_back("cc" + std::to_string(static_cast<int>(controller)));
    return MAudioPlugin::ProcessMIDIController(offset, time, channel, controller, value);
  }
  void ProcessStop(int offset, double time, char channel) override {
    m_MIDI.push_back("stop");
    MAudioPlugin::ProcessStop(offset, time, channel);
  }
  void ProcessPanic() override {
    m_MIDI.push_back("panic");
    MAudioPlugin::ProcessPanic();
  }

  std::string m_ID;
  std::vector<std::string> m_MIDI;
  std::vector<MMIDINoteParams> m_Notes;
  int m_Latency = 0;
  int m_SilenceDetection = 0;
  bool m_FinishedReady = true;
  bool m_MaySleep = true;
  int m_SleepDecisions = 0;
  // Below 0: the engine's maximum block size stands.
  int m_ForcedMaxBlockSize = -1;
  bool m_ParameterSetChanges = false;
  int m_ParameterSetRequests = 0;
  MStringList m_MissingFiles;
  int m_Relocated = 0;
  double m_Setting = 0;
  bool m_StoresNothing = false;
};

// out = in delayed by m_Latency samples, times the "Gain" parameter. The delay lines are
// sized by the set-up, so a latency change takes effect with the next set-up.
class GainModule : public TestModule {
 public:
  explicit GainModule(const MPluginCreateParams& params) : TestModule(params, "Gain") {
    m_GainDB.SetD(this, "Gain", "Gain", "");
  }
  void SetupBasicPlugin() override {
    TestModule::SetupBasicPlugin();
    m_Lines.assign(static_cast<size_t>(std::max(m_MainChannels, 1)),
                   std::vector<float>(static_cast<size_t>(m_Latency), 0.0f));
    m_LinePosition = 0;
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    const float factor = static_cast<float>(std::pow(10.0, m_GainDB.GetProcessing() / 20));
    const int delay = m_Lines.empty() ? 0 : static_cast<int>(m_Lines[0].size());
    for (int c = 0; c < m_MainChannels && c < static_cast<int>(m_Lines.size()); ++c) {
      const float* in = inputs[c];
      float* out = outputs[c];
      std::vector<float>& line = m_Lines[static_cast<size_t>(c)];
      int position = m_LinePosition;
      for (int i = 0; i < n; ++i) {
        float x = in ? in[i] : 0.0f;
        if (delay > 0) {
          std::swap(x, line[static_cast<size_t>(position)]);
          position = position + 1 == delay ? 0 : position + 1;
        }
        out[i] = x * factor;
      }
    }
    if (delay > 0) m_LinePosition = (m_LinePosition + n) % delay;
  }
  MParameterGainT<MValueGainCO> m_GainDB;
  std::vector<std::vector<float>> m_Lines;
  int m_LinePosition = 0;
};

// Every output channel holds m_Level.
class GeneratorModule : public TestModule {
 public:
  explicit GeneratorModule(const MPluginCreateParams& params) : TestModule(params, "Generator") {
    m_InputBusCount = 0;
  }
  void ProcessBasicPlugin(float**, float** outputs, int n) override {
    for (int b = 0; b < m_OutputBusCount; ++b)
      for (int c = 0; c < m_MainChannels; ++c)
        if (float* out = outputs[b * m_FullChannels + c]) std::fill(out, out + n, m_Level);
  }
  float m_Level = 0.25f;
};

// Output = input bus 0 + input bus 1.
class MixerModule : public TestModule {
 public:
  explicit MixerModule(const MPluginCreateParams& params) : TestModule(params, "Mixer") { m_InputBusCount = 2; }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    for (int c = 0; c < m_MainChannels; ++c) {
      const float* a = inputs ? inputs[c] : nullptr;
      const float* b = inputs ? inputs[m_FullChannels + c] : nullptr;
      float* out = outputs[c];
      for (int i = 0; i < n; ++i) out[i] = (a ? a[i] : 0.0f) + (b ? b[i] : 0.0f);
    }
  }
};

// Output bus 0 = input; output bus 1 = input times m_SecondGain.
class SplitterModule : public TestModule {
 public:
  explicit SplitterModule(const MPluginCreateParams& params) : TestModule(params, "Splitter") {
    m_OutputBusCount = 2;
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    for (int c = 0; c < m_MainChannels; ++c) {
      const float* in = inputs ? inputs[c] : nullptr;
      float* first = outputs[c];
      float* second = outputs[m_FullChannels + c];
      for (int i = 0; i < n; ++i) {
        const float x = in ? in[i] : 0.0f;
        if (first) first[i] = x;
        if (second) second[i] = x * m_SecondGain;
      }
    }
  }
  float m_SecondGain = 0.5f;
};

inline MAudioPlugin& CreateGain(MPluginCreateParams& params) { return *new GainModule(params); }
inline MAudioPlugin& CreateGenerator(MPluginCreateParams& params) { return *new GeneratorModule(params); }
inline MAudioPlugin& CreateMixer(MPluginCreateParams& params) { return *new MixerModule(params); }
inline MAudioPlugin& CreateSplitter(MPluginCreateParams& params) { return *new SplitterModule(params); }

// The catalogue entries, new on every call (a modular host owns and deletes its own).
inline MPluginDescriptor* NewGainDescriptor() {
  return new MPluginDescriptor("Gain", "", "", "Utility", CreateGain, 1, 1, 0);
}
inline MPluginDescriptor* NewGeneratorDescriptor() {
  return new MPluginDescriptor("Generator", "", "", "Sources", CreateGenerator, 0, 1, 1);
}
inline MPluginDescriptor* NewMixerDescriptor() {
  return new MPluginDescriptor("Mixer", "", "", "Utility", CreateMixer, 2, 1, 0);
}
inline MPluginDescriptor* NewSplitterDescriptor() {
  return new MPluginDescriptor("Splitter", "", "", "Utility", CreateSplitter, 1, 2, 0);
}

// The plainest host of slots: slots are appended by AddSlot.
class SlotHost : public MAudioPluginWithFX {
 public:
  explicit SlotHost(const char* identity = "SlotHost")
      : MAudioPluginWithFX(MPluginCreateParams{nullptr, identity, ""}) {}
  // A slot made from descriptor, with a full name unique in this host; borrowed.
  MSubPlugin* AddSlot(const MPluginDescriptor& descriptor) {
    return new MSubPlugin(*this, descriptor.ID, GetUniqueSubPluginFullName(descriptor.FullName), descriptor.Name,
                          descriptor.Factory, 1);
  }
  // The module of slot index.
  template <class Module = TestModule>
  Module& ModuleOf(int index) {
    return static_cast<Module&>(*GetSubPlugin(index)->m_Plugin);
  }
};

// Initialised and set up at rate with channels host channels.
inline void Prepare(MAudioPlugin& plugin, double rate = 48000, int channels = 2) {
  plugin.InitializePlugin();
  plugin.m_HostSampleRate = rate;
  plugin.m_FullChannels = channels;
  plugin.Setup();
}

}  // namespace modular_test
