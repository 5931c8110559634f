#pragma once
// A fake host for per-parameter modulation: a manager with scripted sources, one voice
// with its records, a plug-in whose instrument settings carry the drift controls, and a
// target parameter with its processor.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modulation/MModulationManager.h"
#include "modulation/MModulationProcessor.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "plugin/MAudioPlugin.h"

// A source whose value, stream and kind the test sets; it counts its calls.
class ScriptedSource : public MModulationSource {
 public:
  ScriptedSource(const char* name, double value) {
    m_Name = name;
    m_Value = value;
  }
  bool IsConstantInBlock(const MVoiceInfo&, void*, int) override { return m_Constant; }
  bool IsStreamPerTarget() override { return m_PerTarget; }
  double GetSourceValue(const MVoiceInfo&, void*, MParameter*, int, bool) override {
    ++m_ValueCalls;
    return m_Value;
  }
  void GenerateSourceStream(const MVoiceInfo&, void*, MParameter*, float* out, int count) override {
    ++m_StreamCalls;
    for (int i = 0; i < count; ++i) out[i] = m_Ramp ? m_Ramp(i) : static_cast<float>(m_Value);
  }

  double m_Value;
  bool m_Constant = true;
  bool m_PerTarget = false;
  // The stream's value at each sample; empty: the value at every sample.
  std::function<float(int)> m_Ramp;
  int m_ValueCalls = 0;
  int m_StreamCalls = 0;
};

class FakeHostPlugin : public MAudioPlugin {
 public:
  FakeHostPlugin() : MAudioPlugin(MPluginCreateParams{nullptr, "FakeHost", ""}) {
    m_SampleRate = 48000;
    m_InstrumentSettings = &m_Settings;
  }
  MInstrumentSettings m_Settings;
};

inline std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

struct ModulationHost {
  // Sources named "Env 1", "Env 2", "LFO 1" and "Velocity" (values 0.4, 0.7, 0.1, 0.3), all
  // constant and active in the voice; a target "Cutoff" (0..1, 0.5) with its processor.
  ModulationHost() {
    sources.emplace_back(std::make_unique<ScriptedSource>("Env 1", 0.4));
    sources.emplace_back(std::make_unique<ScriptedSource>("Env 2", 0.7));
    sources.emplace_back(std::make_unique<ScriptedSource>("LFO 1", 0.1));
    sources.emplace_back(std::make_unique<ScriptedSource>("Velocity", 0.3));
    for (auto& s : sources) manager.AddSource(*s);
    manager.m_Plugin = &plugin;
    records.Initialize(manager.GetSourceCount());
    for (int k = 0; k < manager.GetSourceCount(); ++k) records.SetActive(k, true);
    voice.m_Modulation = &records;
    voice.m_RandomState = 12345;
    target.SetD(nullptr, "Cutoff", "Cutoff", "");
    target.EnableModulation(manager);
    processor = target.m_ModulationProcessor;
    Depth(1);
  }

  ScriptedSource& Source(int k) { return *sources[static_cast<size_t>(k)]; }
  MModulationProcessorData::Item& Item(int r, int c) { return processor->m_Data->m_Items[r][c]; }
  void Depth(double d) {
    processor->m_Data->m_Depth->m_Value.m_Storage.Set(d);
    processor->m_Data->m_Depth->SetProcessing(d);
  }
  void Analog(double a) {
    processor->m_Data->m_AnalogDrift->m_Value.m_Storage.Set(a);
    processor->m_Data->m_AnalogDrift->SetProcessing(a);
  }
  // Item (r, c) reads source k with amount t and operator op; the row holds c + 1 items
  // at least, and the processor r + 1 rows.
  void Set(int r, int c, int k, double t, int op = MModulationProcessorOp::Mul) {
    MModulationProcessorData::Item& item = Item(r, c);
    item.m_Source = k;
    item.m_Operator = op;
    item.m_Amount->m_Value.m_Storage.Set(t);
    item.m_Amount->SetProcessing(t);
    if (processor->m_ItemCounts[r] < c + 1) processor->m_ItemCounts[r] = c + 1;
    if (processor->m_RowCount < r + 1) processor->m_RowCount = r + 1;
  }
  // Every source streams (its value at every sample) instead of being constant.
  void Stream() {
    for (auto& s : sources) s->m_Constant = false;
  }
  double Constant(int count = 64) {
    records.BeginBlock();
    return processor->GetModulationValue(voice, count);
  }
  std::vector<float> Block(int count = 64) {
    records.BeginBlock();
    std::vector<float> out(static_cast<size_t>(count), -9.f);
    processor->GenerateModulationValues(voice, out.data(), count);
    return out;
  }

  FakeHostPlugin plugin;
  MModulationManager manager;
  std::vector<std::unique_ptr<ScriptedSource>> sources;
  MModulationManagerVoice records;
  MVoiceInfo voice;
  MParameterDoubleT<MValuePercents, double> target{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  MModulationProcessor* processor = nullptr;
};
