#pragma once
// MPortioxMultiPlugin: moves through any number of inputs by one ratio. With N inputs the
// range 0..1 of "Ratio" is cut into N - 1 equal stretches, and within each the module
// crossfades from one input to the next along the curve of "Mode". In cyclic mode the range
// is cut into N stretches and the last leads back to the first input (three inputs: 0 %,
// 33 %, 66 % and 100 % are inputs 1, 2, 3 and 1). One input is copied, none gives silence.
//
// The modular host sets the input-bus count to the number of inputs connected; bus k's
// channel c is input channel k·m_ChannelsPerBus + c. No bus at or beyond N is ever read: a
// gliding ratio is held just below its top, so the second bus of a pair stays below N.
//
// It is the ratio module without the input controls (no gain, volume or panorama).
// Memory and threads as the ratio module: per-instance scratch sized at set-up for the
// block road, fixed stack pieces on the voice road.
#include "modules/ratio/MPortioxPlugin.h"
#include "params/MParameterBool.h"

class MPortioxMultiPlugin : public MPortioxPlugin {
 public:
  explicit MPortioxMultiPlugin(MPluginCreateParams& params);
  ~MPortioxMultiPlugin() override;

  void ProcessBasicPlugin(float** in, float** out, int count) override;
  void InitializePluginFeatures() override;
  int ProcessVoice(const MVoiceInfo& voice, MVoiceData* data, float** in, float** out, int count, char) override;

  // The mix at one ratio.
  void ProcessRatioMultiConstant(float** in, float** out, int count, float ratio);
  // The mix at one ratio per sample; the ratio array is overwritten. count may not exceed
  // the scratch length.
  void ProcessRatioMulti(float** in, float** out, int count, float* ratios);

  MParameterBool m_Cyclic;

 private:
  // ProcessRatioMulti on samples offset .. offset + count - 1 with the given scratch
  // (indices, in and out gains of count entries).
  void MixRatios(float** in, float** out, int offset, int count, float* ratios, int* indices, float* inGain,
                 float* outGain, const MPortioxBlender& blender);
};

// The basic twin: catalogue entry "RatioMulti".
class MPortioxMultiPluginBasic : public MPortioxMultiPlugin {
 public:
  using MPortioxMultiPlugin::MPortioxMultiPlugin;
  ~MPortioxMultiPluginBasic() override;
};
