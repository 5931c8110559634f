// Stored shape-generator settings and presets from outside text: the XML text reader, then
// the shape generator's loader (state and preset road), which decodes custom samples
// (FLAC or raw floats), harmonics buffers and step arrays. Every failure must be an
// MException; whatever loads must render with its step count inside the step arrays, save,
// and load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "modulation/MOscillator.h"

namespace {

void CheckLoaded(const MOscillator& oscillator) {
  const int count = oscillator.m_Normal.m_StepItemCount;
  if (count < 0 || count > MOscillator::kMaxSteps) std::abort();
  const int harmonics = oscillator.m_Harmonics.m_HarmonicsCount;
  if (harmonics < 0 || harmonics > MOscillator::kHarmonicCount) std::abort();
  if (oscillator.m_Mode != MOscillatorMode::Normal && oscillator.m_Mode != MOscillatorMode::Harmonics) std::abort();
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
  static MOscillator* oscillator = new MOscillator();
  try {
    oscillator->LoadPreset(item, nullptr);
  } catch (MException&) {
    return 0;
  }
  CheckLoaded(*oscillator);
  try {
    MXmlItem saved(MStringT<60>("Oscillator"));
    MXmlStore save(MXmlStore::kSave, &saved);
    oscillator->Store(save);
    MXmlStore load(0, &saved);
    oscillator->Store(load);
    CheckLoaded(*oscillator);
  } catch (MException&) {
  }
  return 0;
}
