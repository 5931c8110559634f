#pragma once
// The pass-through test module behind a test host face, shared by the road's tests and its
// allocation test: a stereo plug-in at 48 kHz that logs every sub-block and every note.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "params/MParameter.h"
#include "params/MParameterBool.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"

namespace road_test {

// A continuous parameter holding its edited and processing ratios.
class RatioParameter : public MParameterWithGUI {
 public:
  double m_Processing = 0;
  double m_Edited = 0;
  bool SetParameterProcessing(double ratio) override {
    m_Processing = ratio;
    return MParameter::SetParameterProcessing(ratio);
  }
  double GetParameterProcessing() override { return m_Processing; }
  bool SetParameterEdited(double ratio) override {
    if (ratio == m_Edited) return false;
    m_Edited = ratio;
    return true;
  }
  double GetParameterEdited() override { return m_Edited; }
};

// Copies input to output times a gain (or writes a fixed value), logging every sub-block
// with its beat position and every note it is handed (m_Logging off: nothing allocates).
// With m_Echo each incoming note goes straight back out to the host.
class PassThrough : public MAudioPlugin {
 public:
  PassThrough() : MAudioPlugin(MPluginCreateParams{nullptr, "PassThrough", ""}) {
    m_Ratio.Initialize(this, "p0", "", "");
  }
  void AddParameters() override { MAudioPluginBase::AddParameters(); }
  int GetSilenceDetectionSamples() override { return m_Detection; }
  int GetLatency() override { return m_Latency; }
  // A kept editor update of the bypass switch runs m_OnBypassUpdate in its place when set.
  void PostBypassUpdate() override {
    if (m_OnBypassUpdate) m_OnBypassUpdate();
    else MAudioPlugin::PostBypassUpdate();
  }
  void ProcessNote(MMIDINoteParams& note) override {
    if (m_Logging) m_Log.push_back("midi " + std::to_string(note.m_Note));
    if (m_Echo) GenerateNote(0, note.m_Channel, note.m_Note, note.m_Velocity, note.m_Kind);
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    if (m_Logging) {
      m_Log.push_back("audio " + std::to_string(n));
      m_Positions.push_back(m_MIDIState.m_PositionInBeats);
      m_Values.push_back(m_Ratio.m_Processing);
    }
    if (m_FirstPosition < 0) m_FirstPosition = m_MIDIState.m_PositionInBeats;
    m_FirstInput = inputs ? inputs[0] : nullptr;
    for (int c = 0; c < m_MainChannels; ++c) {
      float* out = outputs[c];
      const float* in = inputs ? inputs[c] : nullptr;
      if (m_Fixed != 0 || !in) std::fill(out, out + n, m_Fixed);
      else if (m_Gain == 1.0f) std::memmove(out, in, sizeof(float) * n);
      else for (int i = 0; i < n; ++i) out[i] = in[i] * m_Gain;
    }
  }
  RatioParameter m_Ratio;
  std::vector<std::string> m_Log;
  std::vector<double> m_Positions;
  // The parameter's processing value at the start of each sub-block.
  std::vector<double> m_Values;
  double m_FirstPosition = -1;
  // The first input channel the last sub-block read.
  const float* m_FirstInput = nullptr;
  float m_Gain = 1.0f;
  float m_Fixed = 0.0f;
  int m_Detection = 0;
  int m_Latency = 0;
  bool m_Logging = true;
  bool m_Echo = false;
  std::function<void()> m_OnBypassUpdate;
};

class Host : public MAudioPluginInterface {
 public:
  void StartAutomation(int) override {}
  void PerformAutomation(int, double) override {}
  void FinishAutomation(int) override {}
  // Records every message as {offset, status, data 1, data 2, fourth byte}.
  void GenerateMIDIEvent(int offset, char* bytes) override {
    if (m_Sent.size() < m_Sent.capacity())
      m_Sent.push_back({offset, bytes[0] & 0xFF, bytes[1] & 0xFF, bytes[2] & 0xFF, bytes[3] & 0xFF});
  }
  Host() { m_Sent.reserve(256); }
  std::vector<std::array<int, 5>> m_Sent;
};

// A stereo plug-in at 48 kHz behind a host with the given channel counts.
struct Road {
  explicit Road(int hostIn = 2, int hostOut = 2, int mode = MChannelMode::kLeftRight) {
    host.SetPlugin(*plugin, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(2, 2);
    plugin->m_ChannelMode = mode;
    host.Setup(false);
    host.m_HostInputChannels = hostIn;
    host.m_HostOutputChannels = hostOut;
    host.m_ReportedLatency = 0;
  }
  // One host block over buffers of n samples; in place, the input buffers are the outputs
  // too (in0 and in1 then hold the output, and out0 and out1 a copy of it).
  // In place: the host hands its input buffers as the outputs too (with firstOnly, only
  // the first channel's).
  void Run(int n, bool inPlace = false, bool firstOnly = false) {
    for (auto* v : {&in0, &in1, &out0, &out1}) v->resize(n, 0.0f);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    if (inPlace) {
      outs[0] = ins[0];
      if (!firstOnly) outs[1] = ins[1];
    }
    plugin->m_Log.clear();
    plugin->m_Positions.clear();
    plugin->m_Values.clear();
    float* const given[] = {ins[0], ins[1], outs[0], outs[1]};
    host.ProcessAudio(ins, outs, n);
    arraysKept = ins[0] == given[0] && ins[1] == given[1] && outs[0] == given[2] && outs[1] == given[3];
    if (inPlace) {
      out0 = in0;
      if (!firstOnly) out1 = in1;
    }
  }
  Host host;
  PassThrough* plugin = new PassThrough();  // owned by the host face
  std::vector<float> in0, in1, out0, out1;
  // The host's pointer arrays held what they were given after the last Run.
  bool arraysKept = true;
};

// The pass-through module with 133 further ratio parameters, as many as the product's
// published parameters and macro controls together. Every sub-block records the sample it
// starts at (counted from the first block) and each further parameter's processing value
// there, into room reserved up front (recording never allocates; past it, nothing more is
// recorded).
class ManyParameters : public PassThrough {
 public:
  static constexpr int kCount = 133;
  static constexpr size_t kRecordedSubBlocks = 4096;
  ManyParameters() {
    m_Logging = false;
    // A parameter keeps a pointer to its name, so the names live as long as the process.
    static const std::vector<std::string> names = [] {
      std::vector<std::string> list;
      for (int i = 0; i < kCount; ++i) list.push_back("q" + std::to_string(i));
      return list;
    }();
    for (int i = 0; i < kCount; ++i) m_Further[i].Initialize(this, names[static_cast<size_t>(i)].c_str(), "", "");
    m_Starts.reserve(kRecordedSubBlocks);
    m_Seen.reserve(kRecordedSubBlocks * kCount);
  }
  void ProcessBasicPlugin(float** inputs, float** outputs, int n) override {
    if (m_Starts.size() < m_Starts.capacity()) {
      m_Starts.push_back(m_Position);
      for (int i = 0; i < kCount; ++i) m_Seen.push_back(m_Further[i].m_Processing);
    }
    m_Position += n;
    PassThrough::ProcessBasicPlugin(inputs, outputs, n);
  }
  // The registry index of further parameter i.
  int IndexOf(int i) {
    for (int k = 0; k < GetRegistryCount(); ++k)
      if (GetAutomaton(k)->m_Parameter == &m_Further[i]) return k;
    return -1;
  }
  RatioParameter m_Further[kCount];
  int64_t m_Position = 0;
  std::vector<int64_t> m_Starts;
  // kCount values per recorded sub-block.
  std::vector<double> m_Seen;
};

// ManyParameters whose registry also holds kForwarded entries of another plug-in's
// parameters, as a product's registry holds its modules': their host automation goes to that
// plug-in, and here only controllers and edits schedule them.
class ForwardingParameters : public ManyParameters {
 public:
  static constexpr int kForwarded = 133;
  ForwardingParameters() {
    static const std::vector<std::string> names = [] {
      std::vector<std::string> list;
      for (int i = 0; i < kForwarded; ++i) list.push_back("t" + std::to_string(i));
      return list;
    }();
    for (int i = 0; i < kForwarded; ++i) m_Theirs[i].Initialize(&m_Other, names[static_cast<size_t>(i)].c_str(), "", "");
  }
  void AddParameters() override {
    ManyParameters::AddParameters();
    for (RatioParameter& theirs : m_Theirs) AddParameter(theirs, MStringT<60>());
  }
  int IndexOfTheirs(int i) {
    for (int k = 0; k < GetRegistryCount(); ++k)
      if (GetAutomaton(k)->m_Parameter == &m_Theirs[i]) return k;
    return -1;
  }
  PassThrough m_Other;
  RatioParameter m_Theirs[kForwarded];
};

// One point of a busy block: further parameter `parameter` reaches value at offset.
struct BusyPoint {
  int parameter;
  int offset;
  double value;
};
// A block in which every further parameter changes: parameter i once at offset 3 + 7 i
// (to base + i / 1000), and every sixth five times more, one sample apart after that, so
// that its change holds more points than a state's own room. The single points come
// first, then the dense parameters' further points one parameter after the other.
inline std::vector<BusyPoint> BusyBlock(double base) {
  std::vector<BusyPoint> points;
  for (int i = 0; i < ManyParameters::kCount; ++i) points.push_back({i, 3 + 7 * i, base + 0.001 * i});
  for (int i = 0; i < ManyParameters::kCount; i += 6)
    for (int k = 1; k <= 5; ++k) points.push_back({i, 3 + 7 * i + k, base + 0.3 * (k % 2) + 0.001 * i});
  return points;
}

// A ManyParameters plug-in (or one derived from it), awake, behind a stereo host at 48 kHz.
template <class Plugin>
struct ManyRoadT {
  ManyRoadT() {
    host.SetPlugin(*plugin, "VST3");
    host.SetSampleRate(48000);
    host.SetChannels(2, 2);
    host.Setup(false);
    host.m_HostInputChannels = 2;
    host.m_HostOutputChannels = 2;
    host.m_ReportedLatency = 0;
    plugin->m_Switches.m_SleepOnSilence = 0;
    plugin->m_Asleep = 0;
  }
  void Run(int n) {
    for (auto* v : {&in0, &in1, &out0, &out1}) v->resize(static_cast<size_t>(n), 0.25f);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    host.ProcessAudio(ins, outs, n);
  }
  Host host;
  Plugin* plugin = new Plugin();  // owned by the host face
  std::vector<float> in0, in1, out0, out1;
};
using ManyRoad = ManyRoadT<ManyParameters>;

}  // namespace road_test
