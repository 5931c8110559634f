#pragma once
// MPortioxPlugin: the ratio building block. Two input buses, the main input and the
// side-chain, are mixed into one output by "Ratio" (0: the main input alone, 1: the
// side-chain alone) along the crossfade curve "Mode" (MPortioxBlender). Before the mix the
// main input alone takes "Volume" (square law), "Panorama" and "Gain", to match it to the
// side-chain. The side-chain's channel c is input channel m_ChannelsPerBus + c, the stride
// of the tables the host hands over (1 in a one-channel host, 2 in stereo); a side-chain
// the host did not connect arrives as silence.
//
//   MPortioxPlugin        the module; constructed directly it is a stand-alone plug-in
//                         with 2 macro controls and 2 LFOs of its own
//   MPortioxPluginBasic   the basic twin: catalogue entry "Ratio" and the bands of
//   MPortioxMBPlugin      the multiband twin, catalogue entry "RatioMB"
//
// Block road (ProcessBasicPlugin): volume and panorama, gain, then the mix. A "Ratio" that
// moved since the last block glides across the block (sample i at old + i·(new - old)/count),
// otherwise one pair of gains serves the block. Side-chain buffers that are the main ones
// leave the adjusted main input alone.
//
// Voice road (ProcessVoice, in the per-voice modulation mode only): the voice's volume,
// panorama and gain, then the mix with the voice's ratio; no glide between blocks.
//
// Memory: the ratio and gain arrays of the block road are sized at set-up for the engine's
// maximum block (times the oversampling factor); the voice road works in fixed pieces on the
// stack. Nothing allocates while processing.
//
// Threads: every entry point runs on the engine's processing road or under its locks; "Mode"
// changes only schedule an editor repaint (AnyChangeNotify).
#include <vector>

#include "modules/ratio/MPortioxBlender.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "plugin/MAudioPluginMB.h"

class MPortioxPlugin : public MAudioPlugin {
 public:
  explicit MPortioxPlugin(MPluginCreateParams& params);
  ~MPortioxPlugin() override;

  // Asks for an editor repaint at the next update, so the curve display follows "Mode".
  void AnyChangeNotify() override;
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  int GetTailSamples() override { return 0; }
  void InitializePluginFeatures() override;
  // The engine's set-up, then the scratch arrays for the largest block.
  void SetupBasicPlugin() override;
  void ProcessVoicesBefore(int count) override;
  int ProcessVoice(const MVoiceInfo& voice, MVoiceData* data, float** in, float** out, int count, char) override;

  // Entries of each scratch array (0 before the first set-up).
  int GetScratchLength() const { return m_ScratchLength; }

  MParameterDoubleT<MValuePercents, double> m_Ratio;
  MParameterGainT<MValueGainCO> m_Gain;
  MParameterVolumeSqrT<MValueVolumeSqr> m_Volume;
  MParameterDoubleT<MValuePanorama, double> m_Panorama;
  MParameterStringList m_Mode;
  // Whether "Gain", "Volume" and "Panorama" exist and are processed (the multi-input
  // variant has none).
  bool m_InputControls = true;
  MPortioxBlender m_Blender;

 protected:
  // The current "Mode" into the blender.
  void TakeMode() { m_Blender.m_Type = static_cast<int32_t>(m_Mode.m_Value.m_Storage.GetRaw()); }
  // The voice's ratio when "Ratio" is constant for the block (modulated or not).
  double VoiceRatio(const MVoiceInfo& voice, int count) const;
  // Sizes the scratch arrays for count entries each.
  void ReserveScratch(int count);
  // Three arrays of m_ScratchLength floats each: ratios or fractions, in gains, out gains;
  // and as many integers (the multi-input variant's bus indices).
  float* ScratchRatios() { return m_Scratch.data(); }
  float* ScratchIn() { return m_Scratch.data() + m_ScratchLength; }
  float* ScratchOut() { return m_Scratch.data() + 2 * static_cast<size_t>(m_ScratchLength); }
  int* ScratchIndices() { return m_ScratchIndices.data(); }
  std::vector<float> m_Scratch;
  std::vector<int> m_ScratchIndices;
  int m_ScratchLength = 0;
  // Entries of the voice road's stack pieces.
  static constexpr int kVoicePiece = 256;

 private:
  // out[c] = out[c]·outGain + side[c]·inGain with per-sample gains, over count samples.
  void MixArrays(float** in, float** out, int offset, int count, const float* inGain, const float* outGain);
};

// The basic twin: the module hosted inside another plug-in.
class MPortioxPluginBasic : public MPortioxPlugin {
 public:
  using MPortioxPlugin::MPortioxPlugin;
  ~MPortioxPluginBasic() override;
};

// The multiband twin: six bands of MPortioxPluginBasic, each with the main input and the
// side-chain.
class MPortioxMBPlugin : public MAudioPluginMB {
 public:
  explicit MPortioxMBPlugin(MPluginCreateParams& params);
  ~MPortioxMBPlugin() override;
};
