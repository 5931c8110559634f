#pragma once
// MLowfinchPlugin: the reduction module. Two independent stages lower the resolution of the
// signal: a bit-depth stage rounds every sample to a grid of 2^-bits steps, a sample-rate
// stage takes new samples at a lower rate and rebuilds the signal from them
// (MLowfinchStages). Each stage has a switchable group and a stereo width that spreads its
// setting between even and odd channels: even channels get "Bits" + width and the rate
// times 2^width, odd channels "Bits" - width and the rate times 2^-width (the width of
// "Sample rate" in octaves).
//
//   MLowfinchPlugin        the module
//   MLowfinchPluginBasic   the basic twin: catalogue entry "Reducer"
//
// Block road: input gain, both stages with the module's own voice, output gain, dry/wet.
// Voice road (per-voice modulation mode only): the same with each voice's record and the
// voice's modulated values; there the "Pitch" panel of the base can make the rate follow
// the voice's pitch (its group switch is pitch follow; "Sample rate" is disabled meanwhile).
//
// Memory: a voice record keeps one state per channel inside itself (up to the engine's
// eight channels), so creating a voice allocates nothing. Per-sample values and the derived
// step and period arrays live on the stack in pieces of kPiece samples; longer blocks run
// in pieces. Nothing allocates while processing.
//
// Threads: set-up and the editor handler run under the engine's locks or on the main
// thread; the processing hooks on the audio thread inside the processing lock; voices of
// one block may run side by side, each with its own record and stack.
#include "kernel/MList.h"
#include "modules/reducer/MLowfinchStages.h"
#include "modules/reducer/MModuleWithPitchPanel.h"
#include "params/MParameterDouble.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MValueGain.h"
#include "params/MValueNumberTypes.h"
#include "plugin/MVoiceData.h"

class MLowfinchPlugin : public MZQV_ModuleWithPitchPanelPlugin {
 public:
  class MVoice : public MVoiceData {
   public:
    using MPrevState = MLowfinchStages::PrevState;
    MVoice() = default;
    ~MVoice() override = default;
    // One zeroed state per channel of the module.
    void Setup(MLowfinchPlugin& module);
    // [audio-thread, lock-free] Every state zeroed, their count kept.
    void Restart();
    MStaticList<MPrevState, 8> m_States;
  };

  // Samples per piece of the per-sample arrays.
  static constexpr int kPiece = 256;
  // The forms of a value pair: one value per sample, or one for the block.
  static constexpr int kPerSample = 0;
  static constexpr int kSingle = 31;

  explicit MLowfinchPlugin(MPluginCreateParams& params);
  ~MLowfinchPlugin() override;

  void InitializePluginFeatures() override;
  // The engine's store; after reading in the per-voice modulation mode, "Sample rate" is
  // enabled exactly when pitch follow is off.
  void Store(MXmlStore& store) override;
  void SetupBasicPlugin() override;
  // [audio-thread] The own voice's Restart.
  void ResetBasicPlugin() override;
  // 50 ms.
  int GetTailSamples() override;
  int AllocateVoice(MVoiceData* memory) override;
  bool CreateVoice(const MVoiceInfo& info, MVoiceData* voice) override;
  void ProcessVoicesBefore(int count) override;
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  int ProcessVoice(const MVoiceInfo& info, MVoiceData* voice, float** in, float** out, int count, char) override;

  // Both stages in place on every channel of data, each when its group is on. Each pair of
  // values comes in one form: kSingle reads element 0 for the whole block, kPerSample one
  // element per sample. A count of 0 or less changes nothing.
  void ProcessReducer(MVoice& voice, float** data, int count, const float* bits, const float* bitsWidth, int bitsForm,
                      const double* rate, const double* rateWidth, int rateForm);
  // [main-thread] The pitch group's edit handler: "Sample rate" is enabled while pitch
  // follow is off (per-voice modulation mode only), then an open editor is initialised anew.
  void OnEnablePitchFollow(MOnNotifyParams&);
  // Pitch follow: the panel exists and its switch is on.
  bool IsPitchFollow() const { return HasPitchPanel() && m_PitchGroup.IsOn(); }
  MVoice& GetOwnVoice() { return m_Voice; }

  MParameterGainT<MValueGainCO> m_GainIn;
  MParameterGainT<MValueGainCO> m_GainOut;
  MParameterDoubleT<MValuePercents, double> m_DryWet;
  // "Sample rate" and its width are m_Rate and m_RateWidth (the engine's m_SampleRate is
  // the rate the module runs at).
  MParameterGroup m_BitReduction;
  MParameterDoubleT<MValueDouble4, double> m_Bits;
  MParameterDoubleT<MValueDouble4Signed, double> m_BitsWidth;
  MParameterGroup m_RateReduction;
  MParameterFrequency_GetSetT<MParameterDoubleT<MValueScaleLogT<MValueFrequencyLinear>, double> > m_Rate;
  MParameterDoubleT<MValuePercentsWithSign, double> m_RateWidth;

 private:
  // One piece of at most kPiece samples from offset on; the arrays start at the piece.
  void ReducePiece(MVoice& voice, float** data, int offset, int count, const float* bits, const float* bitsWidth,
                   int bitsForm, const double* rate, const double* rateWidth, int rateForm);
  MVoice m_Voice;
};

// The basic twin: the module hosted inside another plug-in.
class MLowfinchPluginBasic : public MLowfinchPlugin {
 public:
  using MLowfinchPlugin::MLowfinchPlugin;
  ~MLowfinchPluginBasic() override;
};
