#pragma once
// A modulation processor whose offsets a test scripts instead of sources: the test
// overrides GetModulationValue(voice, sample) as the offset at that sample of the owner's
// block, and the per-sample path reads it sample by sample (first + i for a piece).
#include "modulation/MModulationProcessor.h"

class ScriptedModulation : public MModulationProcessor {
 public:
  using MModulationProcessor::MModulationProcessor;
  void GenerateModulationValues(const MVoiceInfo& voice, float* out, int count, int first) const override {
    for (int i = 0; i < count; ++i) out[i] = static_cast<float>(GetModulationValue(voice, first + i));
  }
};
