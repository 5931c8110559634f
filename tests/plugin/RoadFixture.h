#pragma once
// The pass-through test module behind a test host face, shared by the road's tests and its
// allocation test: a stereo plug-in at 48 kHz that logs every sub-block and every note.
#include <algorithm>
#include <array>
#include <cstring>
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
  float m_Gain = 1.0f;
  float m_Fixed = 0.0f;
  int m_Detection = 0;
  int m_Latency = 0;
  bool m_Logging = true;
  bool m_Echo = false;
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
  void Run(int n, bool inPlace = false) {
    for (auto* v : {&in0, &in1, &out0, &out1}) v->resize(n, 0.0f);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    if (inPlace) {
      outs[0] = ins[0];
      outs[1] = ins[1];
    }
    plugin->m_Log.clear();
    plugin->m_Positions.clear();
    plugin->m_Values.clear();
    float* const given[] = {ins[0], ins[1], outs[0], outs[1]};
    host.ProcessAudio(ins, outs, n);
    arraysKept = ins[0] == given[0] && ins[1] == given[1] && outs[0] == given[2] && outs[1] == given[3];
    if (inPlace) {
      out0 = in0;
      out1 = in1;
    }
  }
  Host host;
  PassThrough* plugin = new PassThrough();  // owned by the host face
  std::vector<float> in0, in1, out0, out1;
  // The host's pointer arrays held what they were given after the last Run.
  bool arraysKept = true;
};

}  // namespace road_test
