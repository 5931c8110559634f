#pragma once
// MHertzslidePlugin: the frequency-shifter module. Every frequency of the input moves by the
// same number of hertz (single-sideband modulation): the phase shifter splits the signal
// into outputs A and B, 90 degrees apart, and the carrier pair read from the module's shape
// generator forms wet = A·cos + B·sin. Around that core:
//
//   "Shift"         the first channel's shift (-10..10 kHz, cube-root scale)
//   "Width"         channel c is shifted by Shift·Width^c
//   "Feedback"      the wet signal comes back through a delay line and is shifted again
//   "Delay"         the line's length (or half a synchronised note length)
//   "Character"     the phase shifter's coefficient set
//   "Prefiltering"  four high-pass and four low-pass stages remove what would fold over
//   "Dry/Wet"       the module's own mix
//
// Processing per block (own path, ProcessBasicPlugin): line length, feedback and mix ramps,
// then sub-blocks (at most the line length while feedback is active, so every sample read
// back was written before the sub-block began). Per channel and sub-block: the dry input is
// kept aside, delayed wet is added times the feedback gain, pre-filter, phase shifter,
// carrier, then per sample the mix and the write into the line (clamped to -10..10, NaN as
// +10). Input and output may be the same buffers.
//
// Memory: the scratch blocks are sized at set-up from the maximum block; processing
// allocates nothing except when a feedback line has to grow beyond what set-up reserved.
//
// Threads: all processing runs on the engine's audio thread under its processing lock. A
// character change only marks a pending change; the designs are replaced at the start of
// the next block. The shape's rebuild requests are carried out at the start of a block.
#include <deque>
#include <vector>

#include "dsp/MCrossoverLevel.h"
#include "dsp/MEchotrail.h"
#include "dsp/MFilter.h"
#include "dsp/MFilterSVF.h"
#include "modulation/MAudioPluginHostSync.h"
#include "modulation/MOscillator.h"
#include "kernel/MFreshPages.h"
#include "modules/freqshift/MPhaseShifter.h"
#include "modules/freqshift/MValueFrequencyShift.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterExtOscillator.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MVoiceData.h"

class MHertzslidePlugin : public MAudioPlugin {
 public:
  // The per-channel state of one rendering path: the module's own, or one engine voice.
  class MVoice : public MVoiceData {
   public:
    MVoice() = default;
    ~MVoice() override = default;

    // Sizes every list to the plug-in's channel count and clears histories, phases and
    // increments; every feedback line is emptied (length 0). Storage for a line of one
    // second is reserved, so ordinary delay changes never allocate while processing.
    void Setup(MHertzslidePlugin& plugin);
    // [audio-thread, lock-free] What Setup leaves with the lists' sizes and the lines'
    // rooms as they stand: histories and phases cleared, every feedback line one silent
    // sample long until the next block gives it its length. The increments stay (the
    // set-up's change notification gives them again). Allocates nothing.
    void Restart();
    // Carrier increments and pre-filters of every channel for the stored "Shift" value
    // shift (-1..1) and the "Width" factor width.
    void UpdateShiftWidth(MHertzslidePlugin& plugin, double shift, double width);
    int GetChannelCount() const { return static_cast<int>(phases.size()); }

    std::vector<MPhaseShifter::State> phaseShifterStates;
    std::vector<double> phases;
    std::vector<double> phaseIncrements;
    std::vector<MFilterSVF> preHighPass;
    std::vector<MFilterSVF> preLowPass;
    std::vector<MFilterSVFState> preHighPassStates[4];
    std::vector<MFilterSVFState> preLowPassStates[4];
    std::vector<MFilterState> dcHighPassStates;
    std::deque<MEchotrail<float>> feedbackLines;
    MAudioEffectCrossFade shapeCrossFade;
    // False from Setup until the first line length was set.
    bool linesSet = false;
  };

  explicit MHertzslidePlugin(MPluginCreateParams& params);
  ~MHertzslidePlugin() override;

  void AnyChangeNotify() override;
  void Store(MXmlStore& store) override;
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  void InitializePluginFeatures() override;
  void SetupBasicPlugin() override;
  // [audio-thread] The own voice's Restart and the ramps' memories from the values in
  // effect.
  void ResetBasicPlugin() override;
  void PopulateProcessingRooms() override;
  // The first channel's line length of the own path; 0 without channels.
  int GetSilenceDetectionSamples() override;
  int AllocateVoice(MVoiceData* memory) override;
  bool CreateVoice(const MVoiceInfo& info, MVoiceData* voice) override;
  void ProcessVoicesBefore(int count) override;
  int ProcessVoice(const MVoiceInfo& info, MVoiceData* voice, float** in, float** out, int count, char) override;

  // Change handler of "Character": asks for the new designs before the next block.
  void OnUpdateCharacter(MOnNotifyParams& params);

  // Pre-filter cut-offs of a channel shifted by shift hertz at rate fs. The low-pass one is
  // never below 1e-10 Hz (a shift at or above half the rate would design an unstable filter).
  static double PreHighPassFrequency(double shift, double fs);
  static double PreLowPassFrequency(double shift, double fs);
  // What the feedback line stores for a wet sample: clamped to -10..10, NaN as +10.
  static float ClampForLine(float wet) {
    if (!(wet == wet)) return 10.0f;
    return wet > 10.0f ? 10.0f : (wet < -10.0f ? -10.0f : wet);
  }
  // The feedback lines' length for delay seconds (or the synchronised length).
  int ComputeLineLength(const MVoice& voice, double delay);
  // Whether the engine's parameter modulation is on for this module.
  bool IsParameterModulationOn() const;

  MParameterDoubleT<MValuePercents, double> m_DryWet;
  MParameterFrequencyShiftT<10000> m_Shift;
  MParameterDoubleT<MValuePercents, double> m_Width;
  MParameterDoubleT<MValuePercents, double> m_Feedback;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double> m_Delay;
  MParameterEnumT<MPhaseShifterCharacter> m_Character;
  MParameterBool m_Prefiltering;
  MParameterDoubleT<MValuePercents, double> m_Reserved;

  MVoice ownVoice;
  MPhaseShifter phaseShifter;
  MFilter dcHighPass;
  MOscillator shape;
  MParameterExtOscillator shapeParameters;
  MAudioPluginHostSync hostSync;

  // The character the sections are designed for (-1: none yet).
  int m_AppliedCharacter = -1;
  // The voice path's per-sample values (m_VoiceValueRoom): the room's first byte and its
  // size in bytes; null and 0 before the first set-up.
  const void* GetVoiceValueRoom() const { return m_VoiceValueRoom.Get(); }
  long long GetVoiceValueBytes() const { return m_VoiceValueRoom.GetBytes(); }
  // Ramp memories of the own path.
  double m_LastFeedback = 0;
  double m_LastDryWet = 1;
  // Four scratch blocks of m_ScratchLength floats: delayed / output B, cosine, sine, dry.
  std::vector<float> m_Scratch;
  int m_ScratchLength = 0;
  // Set when the shape was rebuilt in the current block.
  bool m_ShapeRebuilt = false;
  // Sub-blocks of the last block (for inspection).
  int m_LastSubBlocks = 0;
  // Per-sample parameter values of the voice path, m_ScratchLength each: "Dry/Wet",
  // "Shift", "Width" (double) and "Feedback", "Delay" (float), in one room of fresh pages
  // (MFreshPages): only the voice path writes them, so without engine voices (the
  // product's shifters) they take no memory, where zeroed vectors wrote 32 KB at set-up.
  MFreshPages m_VoiceValueRoom;
  double* m_VoiceValues = nullptr;   // in the room
  float* m_VoiceValuesF = nullptr;  // after the doubles

 private:
  // Per-block values of one rendering path. Null arrays: the ramp (start + j·step) serves.
  struct BlockValues {
    double mixStart = 1, mixStep = 0;
    const double* mix = nullptr;
    float feedbackStart = 0, feedbackStep = 0;
    const float* feedback = nullptr;
    bool feedbackActive = false;
    // Upper limit of a sub-block while feedback is active.
    int maxSubBlock = 2147483647;
  };
  // One block of the chain on voice; onSubBlock(p) runs before the sub-block starting at
  // block position p and may change the voice's line length and designs.
  template <class OnSubBlock>
  void ProcessChain(MVoice& voice, float** in, float** out, int count, const BlockValues& values,
                    OnSubBlock&& onSubBlock);
  void ApplyCharacter();
};

// Band instance of a multiband host: the same module with the band-instance flag set.
class MHertzslidePluginBasic : public MHertzslidePlugin {
 public:
  explicit MHertzslidePluginBasic(MPluginCreateParams& params);
  ~MHertzslidePluginBasic() override;
};

// The catalogue's factory of the band-instance form.
MAudioPlugin& MHertzslidePluginBasicInterface(MPluginCreateParams& params);
