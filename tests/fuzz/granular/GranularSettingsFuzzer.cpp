// Stored pitch sequencer and transformation curves of a granular voice group from outside
// text: the XML text reader, then both loaders. Every failure must be an MException; what
// loads must hold counts and a mode the players can use, and players driven by it must
// stay inside their buffers while they pick pitches, warp grains and play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "kernel/MException.h"
#include "modules/granular/MSeedcloudProcessor.h"

namespace {

using Sequencer = MSeedcloudProcessor::GeneratorPitchSequencer;

void CheckLoaded(const Sequencer& sequencer) {
  if (sequencer.m_StepCount < 1 || sequencer.m_StepCount > 16) std::abort();
  if (sequencer.m_GrainsPerStep < 1 || sequencer.m_GrainsPerStep > 64) std::abort();
  if (sequencer.m_RandomMode < 0 || sequencer.m_RandomMode >= MSeedcloudProcessor::MPitchRandomMode::Count) std::abort();
  for (int k = 0; k < Sequencer::kStepCapacity; ++k)
    if (sequencer.GetStepMask(k) >> Sequencer::kSwitchCount) std::abort();
}

void Play(Sequencer& sequencer, MSeedcloudProcessor::GeneratorTransformations& curves, uint8_t seed) {
  MSeedcloudProcessor engine;
  engine.Initialize(0);
  engine.SetGrainSizeLimits(300 + seed * 40, seed * 20, (seed % 5) / 4.0);
  MSeedcloudProcessor::Pipeline pipeline;
  engine.InitializePipeline(pipeline, 2, 0);
  MSeedcloudProcessor::Generator player;
  player.m_Processor = &engine;
  player.m_Sequencer = &sequencer;
  player.m_CurveSet = &curves;
  player.m_TransformationMode = seed % 18;
  player.m_PitchLow = -24 + seed % 25;
  player.m_PitchHigh = 24;
  player.m_GrainLimit = 1 + seed % 16;
  player.Initialize(2);
  float left[256], right[256], outLeft[256], outRight[256];
  float* input[2] = {left, right};
  float* output[2] = {outLeft, outRight};
  for (int block = 0; block < 120; ++block) {
    for (int i = 0; i < 256; ++i) {
      left[i] = float((block * 256 + i) % 97) / 97.0f;
      right[i] = -left[i];
    }
    engine.Process(pipeline, input, 256, 2, -1);
    MPointerList<MSeedcloudProcessor::Grain> list;
    for (int k = 0; k < pipeline.m_Finished.GetCount(); ++k) list.Add(pipeline.m_Finished[k]);
    player.Process(list, output, 256, 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  MMemoryStream input;
  input.Attach(const_cast<uint8_t*>(data + 1), static_cast<long long>(size - 1));
  MXmlItem item;
  try {
    item.LoadXML(input);
  } catch (MException&) {
    return 0;
  }
  Sequencer sequencer;
  MSeedcloudProcessor::GeneratorTransformations curves;
  try {
    MXmlStore load(0, &item);
    sequencer.Store(load);
    curves.Store(load);
  } catch (MException&) {
    return 0;
  }
  CheckLoaded(sequencer);
  Play(sequencer, curves, data[0]);
  // What loads saves, and the saved form loads the same sequencer again.
  MXmlItem saved(MStringT<60>("VoicePitch0"));
  MXmlStore save(MXmlStore::kSave, &saved);
  sequencer.Store(save);
  curves.Store(save);
  Sequencer back;
  MXmlStore reload(0, &saved);
  back.Store(reload);
  if (back.m_StepCount != sequencer.m_StepCount || back.m_GrainsPerStep != sequencer.m_GrainsPerStep ||
      back.m_RandomMode != sequencer.m_RandomMode)
    std::abort();
  for (int k = 0; k < Sequencer::kStepCapacity; ++k)
    if (back.GetStepMask(k) != sequencer.GetStepMask(k)) std::abort();
  return 0;
}
