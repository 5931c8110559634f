// Stored modulation settings from outside text: the XML text reader, then a parameter's
// "MOD" element read by its processor (counts, source names, operators, domains and the
// item and output shapes). Every failure must be an MException; whatever loads must keep
// its counts and enumerations inside their tables, evaluate for a voice (scalar and block
// paths), save, and load again.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "modulation/MModulationManager.h"
#include "modulation/MModulationProcessor.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"

namespace {

// A modulation source with a fixed scalar value. The constant flag is only what it reports about
// itself: the stream below varies within the block whatever the flag says.
class Source : public MModulationSource {
 public:
  Source(const char* name, double value, bool constant) : m_Value(value), m_Constant(constant) { m_Name = name; }
  bool IsConstantInBlock(const MVoiceInfo&, void*, int) override { return m_Constant; }
  double GetSourceValue(const MVoiceInfo&, void*, MParameter*, int, bool) override { return m_Value; }
  void GenerateSourceStream(const MVoiceInfo&, void*, MParameter*, float* out, int count) override {
    // A sawtooth that restarts every 13 samples and ignores m_Value: sample 0 gives 0, sample 12
    // gives 12/13 (about 0.92), sample 13 gives 0 again, so it stays within 0..1.
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>((i % 13) / 13.0);
  }
  double m_Value;
  bool m_Constant;
};

// Aborts unless the counts fit the 4 by 4 table and every cell is consistent, the unused cells
// included.
void Check(const MModulationProcessor& p) {
  if (p.m_RowCount < 0 || p.m_RowCount > 4) std::abort();
  for (int r = 0; r < 4; ++r) {
    if (p.m_ItemCounts[r] < 0 || p.m_ItemCounts[r] > 4) std::abort();
    for (int c = 0; c < 4; ++c) {
      const auto& item = p.m_Data->m_Items[r][c];
      if (item.m_Operator < 0 || item.m_Operator >= MModulationProcessorOp::Count) std::abort();
      // With m_RowCount 1 and m_ItemCounts[0] 2, cells [0][0] and [0][1] need a source index of 0
      // or more; the other 14 must hold -1.
      const bool used = r < p.m_RowCount && c < p.m_ItemCounts[r];
      if (used ? item.m_Source < 0 : item.m_Source != -1) std::abort();
    }
  }
  if (p.m_Domain != 0 && p.m_Domain != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data), static_cast<long long>(size));
  MXmlItem item;
  try {
    item.LoadXML(input);
  } catch (MException&) {
    return 0;
  }
  // Static like the manager, which is built once and serves every later input.
  static Source env("Env 1", 0.25, true), lfo("LFO 1", 0.5, false), velocity("Velocity", 0.75, true);
  static MModulationManager* manager = [] {
    auto* m = new MModulationManager;
    m->AddSource(env);
    m->AddSource(lfo);
    m->AddSource(velocity);
    return m;
  }();
  // Built anew for each input, so no settings carry over from an earlier one.
  MParameterDoubleT<MValuePercents, double> target(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  target.SetD(nullptr, "Target", "Target", "");
  target.EnableModulation(*manager);
  MModulationProcessor& processor = *target.m_ModulationProcessor;
  try {
    MXmlStore load(0, &item);
    processor.Store(load);
  } catch (MException&) {
    return 0;
  }
  Check(processor);

  MModulationManagerVoice records;
  records.Initialize(manager->GetSourceCount());
  for (int k = 0; k < manager->GetSourceCount(); ++k) records.SetActive(k, true);
  MVoiceInfo voice;
  voice.m_Modulation = &records;
  voice.m_RandomState = 42;
  float positions[96];
  // Covers both ends of the range: index 0 gives 0 and index 95 gives exactly 1.
  for (int i = 0; i < 96; ++i) positions[i] = static_cast<float>(i) / 95;
  try {
    records.BeginBlock();
    const double m = processor.GetModulationValue(0.5, voice, 96);
    // Written as a negation so that NaN aborts too; the block check further down lets NaN pass.
    if (!(m >= 0 && m <= 1)) std::abort();
    records.BeginBlock();
    processor.GenerateModulation(voice, positions, 96);
  } catch (MException&) {
    // A shape that cannot be compiled reports itself.
  }
  // Also runs after an exception, when the array may still hold the starting ramp, which is in
  // range itself.
  for (float v : positions)
    if (v == v && (v < 0 || v > 1)) std::abort();

  // No try from here on: settings that loaded once must save and reload without an exception.
  MXmlStoreSave save("MOD#Target");
  processor.Store(save);
  MParameterDoubleT<MValuePercents, double> again(MTypeStorage<double, double>(0.5), 0.0, 1.0);
  again.SetD(nullptr, "Target", "Target", "");
  again.EnableModulation(*manager);
  MXmlStore reload(0, &save.GetRoot());
  again.m_ModulationProcessor->Store(reload);
  Check(*again.m_ModulationProcessor);
  if (again.m_ModulationProcessor->m_RowCount != processor.m_RowCount) std::abort();
  return 0;
}
