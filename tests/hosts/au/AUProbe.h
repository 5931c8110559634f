#pragma once
// The host side of the Audio Unit tests: a probe plug-in that records what the adapter hands
// it, and one adapter around it, made and ended the way a host's component road does.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/au/MAudioPluginAUAdapter.h"
#include "io/MBuffer.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"

namespace autest {

struct ProbeOptions {
  int inputBuses = 1;
  int minChannels = 1;
  int maxChannels = 2;
  bool sendsMIDI = false;
  int tailSamples = -1;
  // Takes MIDI in and passes every incoming message straight on to the MIDI output.
  bool midiThrough = false;
};

// One note the probe was handed: offset in the host block, key, on or off.
struct ProbeNote {
  int offset, key;
  bool on;
  bool operator==(const ProbeNote&) const = default;
};

class Probe : public MAudioPlugin {
 public:
  explicit Probe(ProbeOptions options = {})
      : MAudioPlugin(MPluginCreateParams{nullptr, "AUProbe", ""}), m_Options(options) {
    m_Level.SetD(this, "Level", "lvl", "");
    m_Switch.SetB(this, "Switch", "sw", "", 0, MParameterButtonType::kDefault, 0);
    m_InputBusCount = options.inputBuses;
    m_SendsMIDI = options.sendsMIDI;
    m_ReceivesMIDI = options.midiThrough;
    m_MIDIOption = options.midiThrough;
    m_Features.m_MultiParameterCount = 0;
  }
  ~Probe() override {
    if (m_Destroyed) *m_Destroyed = true;
  }
  void InitializePluginFeatures() override {
    MAudioPlugin::InitializePluginFeatures();
    m_Features.m_MinChannels = m_Options.minChannels;
    m_Features.m_MaxChannels = m_Options.maxChannels;
    m_Features.m_MultiParameterCount = 0;
  }
  int GetTailSamples() override { return m_Options.tailSamples; }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    ++m_Processed;
    // The first sample of every input slot of every bus (fixed room: nothing allocates).
    m_InputSlots = 0;
    for (int b = 0; inputs && b < m_InputBusCount; ++b)
      for (int c = 0; c < m_ChannelsPerBus && m_InputSlots < kSlots; ++c) {
        const float* channel = inputs[b * m_ChannelsPerBus + c];
        m_FirstInputs[m_InputSlots++] = channel && n > 0 ? channel[0] : -99.0f;
      }
    for (int c = 0; c < m_ProcessingChannels; ++c)
      for (int i = 0; i < n; ++i) outputs[c][i] = inputs ? inputs[c][i] : 0.0f;
  }
  void ProcessNote(MMIDINoteParams& note) override {
    if (m_RecordNotes)
      m_Notes.push_back({m_SubBlockOffset + note.m_SampleOffset, note.m_Note, note.m_Kind == MMIDINoteParams::kNoteOn});
  }
  void ScheduleAutomationEvent(int offset, int index, double value) override {
    m_Scheduled.push_back({offset, index, value});
    MAudioPlugin::ScheduleAutomationEvent(offset, index, value);
  }
  void HostInfoChanged() override { ++m_HostInfoChanges; }
  void Store(MXmlStore& store) override {
    if (m_FailStore) throw std::runtime_error("store failed");
    MAudioPlugin::Store(store);
  }
  struct Scheduled {
    int offset, index;
    double value;
  };
  ProbeOptions m_Options;
  MParameterDoubleT<MValuePercents, double> m_Level{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  MParameterBool m_Switch;
  std::vector<Scheduled> m_Scheduled;
  int m_HostInfoChanges = 0;
  int m_Processed = 0;
  static constexpr int kSlots = 16;
  float m_FirstInputs[kSlots] = {};
  int m_InputSlots = 0;
  std::vector<ProbeNote> m_Notes;
  bool m_RecordNotes = true;
  bool m_FailStore = false;
  bool* m_Destroyed = nullptr;
};

// An adapter around a probe, in memory the test owns, ended under the main lock.
struct Unit {
  explicit Unit(ProbeOptions options = {}) : Unit(new Probe(options)) {}
  explicit Unit(Probe* plugin, AudioComponentInstance instance = nullptr) : probe(plugin) {
    MPluginCreateParams params{nullptr, "AUProbe", ""};
    adapter = new MAudioPluginAUAdapter(params, 0, static_cast<int>(MAudioPluginAUAdapter::kProductCode), nullptr,
                                        instance, plugin);
    adapter->PostConstructor();
  }
  ~Unit() {
    MMainLockGuard mainLock;
    delete adapter;
  }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  MAudioPluginAUAdapter* operator->() const { return adapter; }

  Probe* probe;
  MAudioPluginAUAdapter* adapter;
};

inline std::string Utf8(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

inline std::string Text(CFStringRef string) {
  std::vector<char> bytes(static_cast<size_t>(CFStringGetLength(string)) * 4 + 1);
  if (!string || !CFStringGetCString(string, bytes.data(), static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8))
    return "<none>";
  return bytes.data();
}

}  // namespace autest
