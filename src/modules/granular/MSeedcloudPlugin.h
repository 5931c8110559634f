#pragma once
// MSeedcloudPlugin: the granular module. It records its input (and a side-chain input) into
// grains with the grain engine and plays them back through four voice groups; each group
// runs up to 20 copies, every copy a grain player with its own delay line, mixed with the
// group's gain into the output (or into the group's own output bus).
//
//   parameters   five globals ("DryWet", "CrossFade", "GrainSize", "GrainSizeRandom",
//                "RandomEveryTime"), then per group its tab, its enable group and 18 or 19
//                parameters whose identifiers end in the group index, four transformation
//                envelope extensions, and last the tempo-sync parameters (no "Phase")
//   MVoice       the grain state of one rendering voice: the engine, the main and
//                side-chain recordings, eight freeze snapshots, 4 x 20 players and their
//                delay lines, and scratch sized at set-up for the maximum block
//   Store        the engine's content, then "VoicePitch0" .. "VoicePitch3", each holding
//                the group's pitch sequencer and its transformation curves
//
// Threads: construction, InitializePluginFeatures and Store run as the engine schedules
// them; SetupBasicPlugin under the engine's set-up locks; AnyChangeNotify, the processing
// and the voice hooks on the audio thread. A voice is reserved when it is set up (the own
// voice by SetupBasicPlugin, an engine voice when AllocateVoice builds it): grain pools
// with rows for the longest grain "Grain size" and "Random" allow, as many as all four
// groups keep at the most "Grain count" (each frozen one its own), lists for the most
// grains a block completes, synthesis windows and the copies' delay lines for the longest
// "Delay" plus "Max copy delay". After that neither a note (CreateVoice) nor a block
// allocates, whatever the settings. Grains held beyond what the pools are sized for
// (players of idle groups or copies keeping old grains, many long streamed grains at once)
// do not make a pool grow: the recording cuts its grains to the room left, or with none
// left hands out no new grain until the players let one go.
#include <memory>
#include <vector>

#include "dsp/MEchotrail.h"
#include "modulation/MAudioPluginHostSync.h"
#include "modules/granular/MSeedcloudProcessor.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterExtEnvelope.h"
#include "params/MParameterGain.h"
#include "params/MParameterInt.h"
#include "params/MValueGain.h"
#include "params/MValueNumberTypes.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MVoiceData.h"

class MSeedcloudPlugin : public MAudioPlugin {
 public:
  static constexpr int kGroupCount = 4;
  static constexpr int kCopyCount = 20;
  static constexpr int kEnvelopeCount = 4;  // curves 1 to 4 of a group carry parameters
  static_assert(kEnvelopeCount <= MSeedcloudProcessor::GeneratorTransformations::kOwnCurveCount,
                "the curves that carry parameters are never shared");
  static constexpr const char* kIdentity = "MSeedcloud";
  static constexpr const char* kCategory = "Time";
  static constexpr const char* kMultiBandIdentity = "MSeedcloudMB";
  // Version stamps kept with the parameters (in m_RegistrationNumber).
  static constexpr int kStampRandomEveryTime = 141200;
  static constexpr int kStampFreeze = 71;
  static constexpr int kStampGainRange = 141400;
  static constexpr int kStampEnvelope = 61;
  static constexpr int kStampBandLateGroups = 90000;

  struct MVoiceParameters {
    MVoiceParameters();
    MParameterTab voiceTab;
    MParameterGroup enable;
    MParameterBool freeze;
    MParameterVolumeSqrT<MValueScalePowerT<MValueVolumeSqr, 2>> gain;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double> delay;
    MParameterIntT<MValueNumber<int, int, 1, 0>> grainCount;
    MParameterDoubleT<MValuePercents, double> sideChain;
    MParameterDoubleT<MValueDouble2, double> pitch;
    MParameterDoubleT<MValueDouble2, double> pitchRandom;
    MParameterEnumT<MSeedcloudProcessor::MPitchRandomMode> pitchMode;
    MParameterIntT<MValueNumber<int, int, 1, 0>> sequencerCount;
    MParameterIntT<MValueNumber<int, int, 1, 0>> sequencerGrainsPerItem;
    MParameterDoubleT<MValuePanorama, double> pan;
    MParameterDoubleT<MValuePercents, double> panRandom;
    MParameterGainT<MValueGainCO> gainCenter;
    MParameterGainT<MValueGainCO> gainRandom;
    MParameterDoubleT<MValueDouble2, double> copies;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double> copyMaxDelay;
    MParameterDoubleT<MValuePercents, double> copyDelayRand;
    MParameterIntT<MValueNumber<int, int, 1, 0>> outputChannel;
    MParameterStringList transformation;
  };

  // Placeholders for editor-side settings; nothing here creates one.
  struct MVoicePitchSequencerSettings {
    virtual ~MVoicePitchSequencerSettings() = default;
  };
  struct MVoiceTransformationSettings {
    virtual ~MVoiceTransformationSettings() = default;
  };

  // The delay lines of one copy, one per channel; sized only when the channel count
  // changes.
  class MCopyLines {
   public:
    // [set-up] n lines (negative counts as 0), new ones empty.
    void Resize(int n);
    int size() const { return m_Count; }
    MEchotrailMod<float>& operator[](int index) { return m_Lines[index]; }

   private:
    std::unique_ptr<MEchotrailMod<float>[]> m_Lines;
    int m_Count = 0;
  };

  class MVoice : public MVoiceData {
   public:
    MVoice();
    ~MVoice() override;
    MVoice(const MVoice&) = delete;
    MVoice& operator=(const MVoice&) = delete;
    // [set-up] Prepares the voice for the module's channels, rate, maximum block and
    // parameters; with "Random every time" off every random state restarts at 0. On a
    // voice reserved for the same set-up nothing is allocated: a processing reset runs it
    // on the audio thread (reset), which leaves the recording grain's rows beyond what it
    // recorded untouched (MSeedcloudProcessor::InitializePipeline).
    void Setup(MSeedcloudPlugin& module, char reset = 0);
    // [set-up] After Setup: reserves the pools, lists, syntheses and delay lines for the
    // largest settings at the module's rate, channel count and maximum block (see the
    // header). Throws MException "Out of memory." when that fails.
    void Reserve(MSeedcloudPlugin& module);
    // Whether Reserve ran for the module's present rate, channel count and maximum block.
    bool IsReservedFor(const MSeedcloudPlugin& module) const;

    MSeedcloudProcessor processor;
    MSeedcloudProcessor::Pipeline mainPipeline;
    MSeedcloudProcessor::Pipeline sideChainPipeline;
    MSeedcloudProcessor::Pipeline frozenPipelines[2 * kGroupCount];
    // Whether the main input carried anything above silence since Setup emptied the
    // recording: a host feeds exact silence while its transport stands, and a freeze that
    // took its hold then would hold that silence for good.
    bool inputHeard = false;
    // Whether the main recording, since the input was first heard, completed the grain it
    // was recording then, and one after that in a later block: until then a freeze that is
    // on has nothing to hold and takes its hold later (ProcessGranular). The grain under way
    // when the input is first heard holds what came before it: the silence ahead of the
    // input, or, when the input is heard at once, the start a chain ahead set up afresh
    // gives (its lines and followers empty, a fresh product quiet for its first twenty
    // blocks); held for good, it would keep that stretch in the freeze.
    bool firstGrainRecorded = false;
    bool grainsRecorded = false;
    // The warp read positions every player's syntheses use in turn (one scratch for all
    // 160 instead of one each); sized by Reserve.
    MGrowableSamples readPositions;
    // The silence every player plays while it has no grain: one for the 80 players (rows of
    // their own would cost 160 allocations, each written).
    MSeedcloudProcessor::Grain silentGrain;  // outlives the players that borrow it
    MSeedcloudProcessor::Generator generators[kGroupCount][kCopyCount];
    // Per group and curve, the synthesis whose warp last compiled the curve (players'
    // m_CompiledCurves); cleared by Setup.
    MSeedcloudProcessor::GrainSynthesis* compiledCurves[kGroupCount][MSeedcloudProcessor::GeneratorTransformations::kCurveCount] = {};
    // One line per channel for every copy; emptied by Setup. Reserve carves their rings
    // from one region of the system's (copyLineRegion), so that the rings of copies that
    // never delay take no memory: a ring of its own allocation costs at least the page the
    // allocator writes its header on, for 160 lines in stereo.
    MCopyLines copyDelays[kGroupCount][kCopyCount];
    // What each group's players were last given by UpdateGranularVoiceSettings, so that a
    // block whose settings did not change leaves the 20 players' records untouched; Setup
    // marks them unset, and the next update writes every player.
    struct PlayerSettings {
      double pitchLow, pitchHigh, panLow, panHigh, gainLow, gainHigh;
      int grainLimit, transformationMode;
    };
    PlayerSettings playerSettings[kGroupCount] = {};
    bool playerSettingsSet[kGroupCount] = {};
    // The gain each group last used (its "Gain" value), for the per-block ramp.
    double lastGain[kGroupCount] = {-1, -1, -1, -1};
    // Scratch: channel count x maximum block, sized by Setup.
    std::vector<float> scratch;
    std::vector<float*> scratchChannels;
    // Where a copy renders each channel: its line's ring or the scratch; sized by Setup.
    std::vector<float*> renderChannels;
    // What the copies' lines put out: channel count x maximum block, sized by Setup.
    std::vector<float> delayed;
    std::vector<float*> delayedChannels;
    int scratchLength = 0;
    // The grains a copy plays in a block; grows with the grain count, then reused.
    MPointerList<MSeedcloudProcessor::Grain> grainList;
    // What the last Reserve was for (channels -1: not reserved).
    int reservedChannels = -1;
    double reservedRate = 0;
    int reservedBlock = 0;

   private:
    // [set-up] Gives every copy line a ring for delays up to longestDelay in the region,
    // unless each has it there already; a region of another size is replaced (the lines
    // are switched off by Setup before, so no samples are lost). Throws MException "Out of
    // memory." when the system refuses the region.
    void CarveCopyLines(int longestDelay);
    // The region the copy lines' rings are carved from, in line order (owned; released
    // with the voice, the lines only borrow from it).
    void* copyLineRegion = nullptr;
    long long copyLineRegionSize = 0;
  };

  explicit MSeedcloudPlugin(MPluginCreateParams& params);
  ~MSeedcloudPlugin() override;

  void AnyChangeNotify() override;
  void Store(MXmlStore& store) override;
  void ProcessBasicPlugin(float** input, float** output, int count) override;
  void InitializePluginFeatures() override;
  void SetupBasicPlugin() override;
  // [audio-thread] The voice's Setup on the rooms its last Reserve made (nothing allocated
  // while the voice is reserved for the present set-up), the freeze memories off and the
  // reset the next block honours; an unreserved voice is left to the next set-up. A freeze
  // left on takes its hold from the recording after it, as after a set-up. Touches no
  // page of the players' rows that their blocks left untouched.
  void ResetBasicPlugin() override;
  // Ten seconds of silence before the engine counts the module as finished.
  int GetSilenceDetectionSamples() override;
  int AllocateVoice(MVoiceData* data) override;
  bool CreateVoice(const MVoiceInfo& info, MVoiceData* data) override;
  void ProcessVoicesBefore(int samples) override;
  int ProcessVoice(const MVoiceInfo& info, MVoiceData* data, float** input, float** output, int count,
                   char flag) override;

  // Copies group i's parameters into its players (unless they hold them already) and its
  // pitch sequencer.
  void UpdateGranularVoiceSettings(MVoice& voice, int group);
  // [audio-thread] Records and renders one block into output (overwritten; the dry/wet
  // mix comes after).
  void ProcessGranular(MVoice& voice, float** input, float** output, int count);

  // The engine's per-block size limits from "Grain size", "Random" and "Cross-fade".
  void ApplyGrainSizes(MSeedcloudProcessor& engine);
  // Whether this instance is a band of the multiband twin (known from
  // InitializePluginFeatures on).
  bool IsBand() const { return m_IsBand; }

  MParameterDoubleT<MValuePercents, double> dryWet;
  MParameterDoubleT<MValuePercentsRough, double> crossFade;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double> grainSize;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 2>, double> grainSizeRandom;
  MParameterBool randomEveryTime;
  MVoiceParameters voiceParameters[kGroupCount];
  bool outputChannelAvailable = false;
  bool sideChainAvailable = true;
  bool resetPending = true;
  // Shared by every voice of the module: one freeze history per group.
  bool previousFreeze[kGroupCount] = {false, false, false, false};
  MAudioPluginHostSync hostSync;
  MSeedcloudProcessor::GeneratorTransformations transformations[kGroupCount];
  MSeedcloudProcessor::GeneratorPitchSequencer pitchSequencers[kGroupCount];
  MParameterExtEnvelope transformationEnvelopes[kGroupCount][kEnvelopeCount];
  MVoice voice;
  std::unique_ptr<MVoicePitchSequencerSettings> pitchSequencerSettings[kGroupCount];
  std::unique_ptr<MVoiceTransformationSettings> transformationSettings[kGroupCount];

  // The engine offers routing to several output buses (set by a host before
  // InitializePlugin; a module inherits its parent's).
  bool m_OutputRoutingOffered = false;
 private:
  void RegisterVoiceParameters(int group, bool kolvrane);
  bool m_IsBand = false;
};

// The catalogue's factory (MSeedcloudFactories.cpp): a new module, owned by the caller,
// with the engine's band-instance flag set. A construction that throws frees the object.
MAudioPlugin& MSeedcloudPluginBasicInterface(MPluginCreateParams& params);
