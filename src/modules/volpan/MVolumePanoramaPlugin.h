#pragma once
// MVolumePanoramaPlugin: the level and stereo-image module. Every stage is one of the
// engine's gain, panorama and widening operations driven by one parameter, in a fixed
// order:
//
//   block road   "Gain", "Volume" (square law), "Gain left" on channel 0; with two or more
//                channels "Gain right" on channel 1 and "Panorama" with "Panorama law" on
//                channels 0 and 1; then "Widening", level-compensated
//   voice road   (per-voice modulation mode only) the voice's "Gain", "Volume", "Panorama"
//                with its law, the two trims, then "Widening"
//
// The roads place the panorama differently (after the trims in the block road, before them
// in the voice road), so unequal trims with an off-centre panorama differ between them.
//
//   MVolumePanoramaPlugin        the module
//   MVolumePanoramaPluginBasic   the basic twin: catalogue entry "VolPan"
//
// No state beyond the parameters' previous values (the ramps), no tail, no latency;
// nothing allocates while processing.
//
// Threads: the processing hooks run on the audio thread inside the processing lock.
#include "params/MParameterDouble.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "plugin/MAudioPlugin.h"

class MVolumePanoramaPlugin : public MAudioPlugin {
 public:
  explicit MVolumePanoramaPlugin(MPluginCreateParams& params);
  ~MVolumePanoramaPlugin() override;

  void InitializePluginFeatures() override;
  int GetTailSamples() override { return 0; }
  void ProcessVoicesBefore(int count) override;
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  int ProcessVoice(const MVoiceInfo& info, MVoiceData* voice, float** in, float** out, int count, char) override;

  MParameterVolumeSqrT<MValueVolumeSqr> m_Volume;
  MParameterGainT<MValueGainCO> m_Gain;
  MParameterDoubleT<MValuePanorama, double> m_Panorama;
  MParameterGainT<MValueGainCO> m_PanoramaLaw;
  MParameterGainT<MValueGainCO> m_GainLeft;
  MParameterGainT<MValueGainCO> m_GainRight;
  MParameterDoubleT<MValueWidening, double> m_Widening;
};

// The basic twin: the module hosted inside another plug-in.
class MVolumePanoramaPluginBasic : public MVolumePanoramaPlugin {
 public:
  using MVolumePanoramaPlugin::MVolumePanoramaPlugin;
  ~MVolumePanoramaPluginBasic() override;
};
