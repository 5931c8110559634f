#pragma once
// MEchotrailPlugin: the two-tap delay module. Each tap has a delay line per channel (split
// over a main and a shuffle line while "Shuffle" is away from 0), stereo offset predelays,
// feedback, gain, panorama, a mode (Default, Classic, PingPong), freeze and silence
// switches and a time-change algorithm (Tape glides the read position, Modern cross-fades);
// a band-pass ("Min frequency", "Max frequency", "Resonance") filters the input or sits
// inside each feedback loop, and a saturation stage colours the echoes. Either tap may take
// its time from the host tempo (one sync block per tap; "Set delay by sync" copies the
// synchronised time into "Delay").
//
//   MEchotrailPlugin        the module (feature set-up, voice state, tempo sync)
//   MEchotrailPluginBasic   the same module hosted inside another plug-in
//   MEchotrailMBPlugin      the multiband twin (MEchotrailMBPlugin.h)
//
// Two block roads render the taps, both through one routine table (RunBlock) and one
// switch selector (SelectSwitches): ProcessBasicPlugin renders the own voice once per block
// with per-sample ramps of the changed tap values; ProcessVoice renders one engine voice
// with voice-modulated values, cutting the block into sub-blocks of the host's voice step
// while a value moves. Their scratch (filtered input, per-sample values) is sized at set-up.
//
// Voices: one MVoice per engine voice (AllocateVoice / CreateVoice) and one owned by the
// plug-in for its non-voiced road. A voice holds lines, filters, saturation and the freeze
// and silence memory. Line lengths are cut to the longest the parameters allow at the
// set-up rate ("Delay" at its maximum split by "Shuffle" at either end; a synchronised time
// beyond it is cut too). The own voice's lines are reserved for those lengths at set-up and
// an engine voice's when its record is built (AllocateVoice), so neither a note
// (CreateVoice) nor a block allocates; only a voice built before a set-up that raised the
// rate or changed the channel count reserves again on its next note.
//
// Threads: the feature set-up and Setup run before processing under the engine's locks;
// voice updates run on the processing road; the "Set delay by sync" handlers run where the
// switch's change event is executed and touch the own voice only under a try of the
// processing lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/MEchotrail.h"
#include "dsp/MFilter.h"
#include "dsp/MSaturation.h"
#include "kernel/MList.h"
#include "modulation/MAudioPluginHostSync.h"
#include "kernel/MFreshPages.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MVoiceData.h"

// The delay lines of one tap, one per channel: two held inside the owner (mono and stereo
// need no memory beyond the voice), more on the heap. Resizing constructs new lines empty
// and destroys surplus ones.
class MEchotrailLineList {
 public:
  using Line = MEchotrailMod<float>;
  MEchotrailLineList() = default;
  MEchotrailLineList(const MEchotrailLineList&) = delete;
  MEchotrailLineList& operator=(const MEchotrailLineList&) = delete;

  // [set-up] n lines (negative counts as 0); allocates only above two.
  void Resize(int n);
  int GetCount() const { return m_Count; }
  Line& operator[](int index) { return m_Heap ? m_Heap[index] : m_Inline[index]; }
  const Line& operator[](int index) const { return m_Heap ? m_Heap[index] : m_Inline[index]; }

 private:
  Line m_Inline[2];
  std::unique_ptr<Line[]> m_Heap;
  int m_Count = 0;
};

class MEchotrailPlugin : public MAudioPlugin {
 public:
  // Longest tap or predelay line in samples (2^23, about 87 s at 96 kHz); longer requests
  // (tempo sync at very low tempi, huge sample rates) are cut to it.
  static constexpr int kMaxTapLength = 1 << 23;
  // "Algorithm" items.
  enum Algorithm : int { kTape = 0, kModern = 1 };
  // "Mode" items.
  enum TapMode : int { kDefault = 0, kClassic = 1, kPingPong = 2 };
  // Version stamps of the parameters.
  static constexpr int kStampDryRoot = 61;
  static constexpr int kStampDryBasic = 110000;
  static constexpr int kStampLeftOffset = 74;
  static constexpr int kStampShuffle = 110300;
  static constexpr int kStampAlgorithm = 110400;
  static constexpr int kStampSilence = 120000;
  static constexpr int kStampFreeze = 73;
  static constexpr int kStampSaturation = 73;
  static constexpr int kStampSetDelayBySync = 140000;

  static const char* const DelayModeNames[2];
  static const char* const FilterModeNames[2];
  static const char* const AlgorithmNames[2];
  static const char* const ModeNames[3];

  // The thirteen parameters of one tap, in creation order.
  struct MTapParameters {
    MParameterGroup tapPanel;
    MParameterVolumeSqrT<MValueVolumeSqr> feedbackParameter;
    MParameterVolumeSqrT<MValueVolumeSqr> gainParameter;
    MParameterDoubleT<MValuePanorama, double> panoramaParameter;
    MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> delayParameter;
    MParameterDoubleT<MValueTimeMS, double> leftOffsetParameter;
    MParameterDoubleT<MValueTimeMS, double> rightOffsetParameter;
    MParameterStringList modeParameter;
    MParameterDoubleT<MValuePercentsCO, double> shuffleParameter;
    MParameterBool freezeParameter;
    MParameterBool silenceParameter;
    MParameterStringList algorithmParameter;
    MParameterBool setDelayBySyncParameter;
  };

  // What one voice keeps between blocks. Per tap: arrays of two, the first tap first; per
  // channel: sized to the plug-in's channel count by Setup.
  class MVoice : public MVoiceData {
   public:
    MVoice();
    ~MVoice() override;

    // [set-up] Sizes every per-channel list to the channel count, sets the main and
    // shuffle lines' cross-fade to 50 ms, then Restart.
    void Setup(MEchotrailPlugin& plugin);
    // [audio-thread, lock-free] Every line switched off (its room kept: the next length
    // starts a cleared ring, cleared ahead of the blocks), the taps off, the filter and
    // saturation states zeroed, the freeze and silence flags off, the saturator's shape set.
    // The lists keep their sizes; allocates nothing.
    void Restart();
    // [set-up] Reserves every line for the longest length the plug-in allows (main and
    // shuffle lines: GetLongestLine; predelays: GetLongestPredelay), so no later length
    // change allocates or frees, and remembers what it reserved for. Throws MException
    // "Out of memory." when that fails.
    void Reserve(MEchotrailPlugin& plugin);
    // Whether Reserve ran for the plug-in's present channel count and longest lengths (a
    // later Setup for the same channel count keeps the reservation).
    bool IsReservedFor(const MEchotrailPlugin& plugin) const;
    // [audio-thread] Copies the tap switches, releases the lines of switched-off taps and,
    // in stereo, sizes the offset predelays from "Left offset" and "Right offset".
    void UpdateDelays(MEchotrailPlugin& plugin);
    // [audio-thread, lock-free] Before the tap's next n samples run through its lines:
    // clears what of a grown ring they may reach (MEchotrailMod::ClearAhead), so a ring that
    // grows is cleared a block's reach at a time.
    void ClearAhead(int tap, int n);
    // [audio-thread] Switches the band-pass stages and designs them; NaN frequencies
    // switch their stage off.
    void UpdateBandPass(MEchotrailPlugin& plugin, double minFrequency, double maxFrequency, double resonance);
    // [audio-thread] Gives the tap the length delaySamples on every channel, split over
    // main and shuffle lines by "Shuffle"; algorithm 0 glides (Tape), 1 cross-fades (Modern).
    // Lengths are at least 1 and at most the plug-in's GetLongestLine. On a reserved voice
    // nothing allocates; otherwise a ring that must grow allocates here (throwing MException
    // "Out of memory." when that fails), also for a length that waits for a running
    // cross-fade, so the kernel never allocates.
    void SetTapDelay(MEchotrailPlugin& plugin, int algorithm, int tap, int delaySamples);
    // [audio-thread] The tap's freeze fade at a block or sub-block start from its "Freeze"
    // switch: on starts a fade-in (position 0, step +100/fs) when the tap was not frozen
    // and otherwise keeps the fade running the way it goes; off turns a fade above 1e-10
    // into a fade-out (step -100/fs) and ends the freeze at or below it.
    void UpdateFreeze(int tap, bool on, double sampleRate);
    // [audio-thread] The "Silence" switch's rising edge: fades the tap's main lines over
    // min(round(0.01 fs), limit, ring) samples from their read positions (1, 1 - 1/n, ...)
    // and zeroes the rest of each ring; shuffle and offset lines stay. Then remembers on.
    void UpdateSilence(int tap, bool on, double sampleRate, int limit);

    bool tapEnabled[2] = {false, false};
    bool shuffleActive[2] = {false, false};
    MEchotrailLineList mainLines[2];
    MEchotrailLineList shuffleLines[2];
    // [tap][0 left, 1 right]; sized only while the plug-in has exactly two channels.
    MEchotrailMod<float> offsetLines[2][2];
    // Whether the tap's predelay of a side (0 left, 1 right) is in use: the LeftOffset and
    // RightOffset switches of its routine. A negative offset of one side delays the other.
    bool HasPredelay(int tap, int side) const { return offsetLines[tap][side].GetDelay() > 0; }
    MFilter highPass;
    MFilter lowPass;
    bool highPassOn = false;
    bool lowPassOn = false;
    bool filterInFeedback = false;
    MStaticList<MFilterState, 2> inputHighPassStates;
    MStaticList<MFilterState, 2> inputLowPassStates;
    MStaticList<MFilterState, 2> mainHighPassStates[2];
    MStaticList<MFilterState, 2> mainLowPassStates[2];
    MStaticList<MFilterState, 2> shuffleHighPassStates[2];
    MStaticList<MFilterState, 2> shuffleLowPassStates[2];
    bool freezeActive[2] = {false, false};
    bool silenceActive[2] = {false, false};
    float freezeGain[2] = {0.0f, 0.0f};
    float freezeStep[2] = {0.0f, 0.0f};
    MSaturation saturator;
    MStaticList<MSaturationState, 2> mainSaturationStates[2];
    MStaticList<MSaturationState, 2> shuffleSaturationStates[2];
    // What the last Reserve sized the lines for (channels -1: not reserved).
    int reservedChannels = -1;
    int reservedLine = 0;
    int reservedPredelay = 0;
  };

  // The tap values one kernel call starts from, with their per-sample steps. Gains are the
  // squares of the tap's "Gain" and "Feedback" values (the kernel squares nothing).
  struct ProcessBlockState {
    double panorama = 0;
    double panoramaStep = 0;
    double gainSquared = 0;
    double gainSquaredStep = 0;
    double saturation = 0;
    double saturationStep = 0;
    double feedbackSquared = 0;
    double feedbackSquaredStep = 0;
  };

  // [audio-thread, lock-free] One tap of one voice over samples offset .. offset + count - 1:
  // reads the tap's lines, writes input and echoes scaled by the feedback back into them and
  // adds the echoes to out (which holds the dry signal and any earlier tap; in may be out).
  // The switches, fixed at build time:
  //   Ramp         panorama, gain and feedback advance by their steps every sample and the
  //                pan gains follow; without it the steps are not read
  //   Mode         0 Default, 1 Classic, 2 PingPong
  //   LeftOffset, RightOffset   the stereo input passes the tap's offset predelay of that side
  //                (offsetLines[tap][0], [1]) before it enters the lines; such a predelay is
  //                at least one sample long (asserted); other channel counts ignore both
  //   HighPass, LowPass         the band-pass stages run inside the feedback
  //   Saturation   the saturator colours the feedback; its amount moves by its step
  //   Freeze       the freeze mix of new and recirculated signal (freezeGain moves)
  //   Silence      zeros are written into the lines; in is read only for the predelays
  //                and the feedback stages, which keep running
  //   Algorithm    0 Tape (glides), 1 Modern (cross-fades, a pending length starts at the end);
  //                the predelays always glide
  // Per sample: line reads, predelays, mix, high-pass, low-pass, saturation, writes (each
  // followed by its cross-fade step), freeze step, outputs, ramp steps.
  // The voice's freezeGain is read at entry and stored at exit. Allocates nothing, throws
  // nothing; every line it touches has a ring of at least 2 samples (asserted in debug and
  // sanitizer builds). Defined in MEchotrailKernel.h and instantiated for every switch
  // combination in the twelve MEchotrailKernel*.cpp files; callers pick one through RunBlock.
  template <int Ramp, int Mode, int LeftOffset, int RightOffset, int HighPass, int LowPass, int Saturation, int Freeze,
            int Silence, int Algorithm>
  void ProcessBlock(ProcessBlockState state, MVoice& voice, int tap, float** in, float** out, int offset, int count);

  // The ten switches of one kernel routine as run-time values (each 0 or 1, Mode 0 .. 2).
  struct ProcessBlockSwitches {
    static constexpr int kCount = 2 * 3 * 256;
    int ramp = 0;
    int mode = 0;
    int leftOffset = 0;
    int rightOffset = 0;
    int highPass = 0;
    int lowPass = 0;
    int saturation = 0;
    int freeze = 0;
    int silence = 0;
    int algorithm = 0;
    // The routine's place in the table: Ramp × 768 + Mode × 256 + LeftOffset × 128 + ... +
    // Algorithm (the first switch slowest); -1 when a switch is out of its range.
    int Index() const;
    // The switches of a table index; Mode -1 outside 0 .. kCount - 1.
    static ProcessBlockSwitches FromIndex(int index);
  };
  // One table entry: runs one instance of ProcessBlock on the plug-in.
  using BlockRoutine = void (*)(MEchotrailPlugin&, ProcessBlockState, MVoice&, int, float**, float**, int, int);
  // The routine whose switches match, or null when a switch is out of range.
  static BlockRoutine FindBlockRoutine(const ProcessBlockSwitches& switches);
  using BlockRoutineFinder = BlockRoutine (*)(const ProcessBlockSwitches&);
  // Where RunBlock looks routines up: FindBlockRoutine; tests put a table over a recording
  // kernel here to see every call.
  BlockRoutineFinder m_RoutineFinder = &FindBlockRoutine;
  // The switches of one tap for one kernel call: ramp, mode, saturation, silence and
  // algorithm as the road derived them; the predelays, feedback filters and freeze from
  // the voice (the filters only while they sit in the feedback).
  static ProcessBlockSwitches SelectSwitches(const MVoice& voice, int tap, bool ramp, int mode, bool saturation,
                                             bool silence, int algorithm);
  // [audio-thread, lock-free] Runs the routine whose switches match; false, with nothing run,
  // when there is none (a Mode outside 0 .. 2). First clears what of the tap's grown rings
  // the block reaches (MVoice::ClearAhead).
  bool RunBlock(const ProcessBlockSwitches& switches, ProcessBlockState state, MVoice& voice, int tap, float** in,
                float** out, int offset, int count);

  explicit MEchotrailPlugin(MPluginCreateParams& params);
  ~MEchotrailPlugin() override;

  void InitializePluginFeatures() override;
  // Loads and saves through the engine; a load then applies the legacy mode attributes
  // "parameterclassicmode" (tap 1's "Mode"; with it "parameterclassicmode1", tap 2's) and
  // "parameterserialmode" ("Delay mode"), clamped into the lists. Saving adds nothing.
  void Store(MXmlStore& store) override;
  // [audio-thread] The own voice: dry signal, input band-pass, then each switched-on tap
  // (length, ramps, freeze, silence) in one kernel call over the whole block.
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  // [audio-thread] A pending change first, then the block flags of every voiced value.
  void ProcessVoicesBefore(int samples) override;
  // [audio-thread] One engine voice: the dry volume, then the taps from the voice's values,
  // in sub-blocks of the voice step while a value moves. Returns 0.
  int ProcessVoice(const MVoiceInfo& voice, MVoiceData* data, float** in, float** out, int count, char flag) override;
  // The sync blocks follow every change; without per-voice modulation the own voice
  // follows the tap switches, offsets and band-pass at once.
  void AnyChangeNotify() override;
  // The engine's set-up (voices destroyed), the longest line lengths at the set-up rate,
  // then the own voice's Setup and Reserve and the scratch of both roads for the largest
  // block and the channel count.
  void SetupBasicPlugin() override;
  // [audio-thread] The own voice's Restart, then its taps, offsets and band-pass as the
  // set-up's change notification gives them (engine voices are left to their notes).
  void ResetBasicPlugin() override;
  // Builds an engine voice in memory and, once the module is set up, sets it up and
  // reserves its lines (see Voices above); answers sizeof(MVoice) either way.
  int AllocateVoice(MVoiceData* memory) override;
  // [audio-thread] A note: the voice's Setup, keeping its reserved lines. Reserves only for
  // a voice that is not reserved for the present set-up; false when that fails.
  bool CreateVoice(const MVoiceInfo& voice, MVoiceData* data) override;
  // Twice the own voice's line lengths on the first channel plus 8: the tail after which
  // the output counts as silent. Summed in 64 bits, at most INT_MAX; 8 without channels.
  int GetSilenceDetectionSamples() override;

  // The longest main or shuffle line and the longest predelay, in samples, that the
  // parameters allow at the rate of the last set-up (kMaxTapLength before the first).
  int GetLongestLine() const { return m_LongestLine; }
  int GetLongestPredelay() const { return m_LongestPredelay; }
  // The voice road's per-sample values (see m_VoiceValues): the room's first byte and its
  // size in bytes; null and 0 before the first set-up.
  const void* GetVoiceValueRoom() const { return m_VoiceValues.Get(); }
  long long GetVoiceValueBytes() const { return m_VoiceValues.GetBytes(); }

  // Creates the tap's sync group ("Synchronization 1" or "2") with count, modify and the
  // double-speed length names.
  void InitSync(int tap);
  // [main-thread] Writes the tap's synchronised time into its "Delay": with per-voice
  // modulation first gives the own voice's tap the tempo's length (nothing at all while the
  // tap's sync is off or has no usable length), then "Delay" = the own voice's tap length in
  // seconds, clamped to its range. Skipped while the processing lock is busy, without a
  // sample rate, or when the time is not finite.
  void SetDelay(int tap);
  // The "Set delay by sync" handlers: SetDelay while the switch is on.
  void OnSetDelay0(MOnNotifyParams&);
  void OnSetDelay1(MOnNotifyParams&);

  // The tap's synchronised delay in samples (half the sync block's length), or 0 when the
  // sync is off or gives less than 2 samples; at most kMaxTapLength.
  int GetSyncedDelay(int tap);

  MParameterStringList delayModeParameter;
  MParameterStringList filterModeParameter;
  MParameterVolumeSqrT<MValueVolumeSqr> dryParameter;
  MParameterFrequency_StoreLogT<MParameterDoubleT<MValueMinOffT<MValueScaleLogT<MValueFrequencyLinear> >, double> >
      minFrequencyParameter;
  MParameterFrequency_StoreLogT<MParameterDoubleT<MValueMaxOffT<MValueScaleLogT<MValueFrequencyLinear> >, double> >
      maxFrequencyParameter;
  MParameterDoubleT<MValuePercents, double> resonanceParameter;
  MParameterDoubleT<MValuePercents, double> saturationParameter;
  MTapParameters tapParameters[2];
  MAudioPluginHostSync hostSync[2];
  MVoice ownVoice;

 private:
  void InitializeTap(int tap);
  // Sets the longest line and predelay from the parameter ranges and the sample rate.
  void UpdateLongestLines();
  // One tap of the own voice over a whole block (block road).
  void ProcessTapBlock(int tap, bool processed, float** source, float** out, int count, double saturation,
                       double saturationStep, bool saturationActive);
  int m_LongestLine = kMaxTapLength;
  int m_LongestPredelay = kMaxTapLength;
  // The scratch of both roads; blocks longer than m_ScratchLength are rendered in pieces.
  int m_ScratchLength = 0;
  int m_ScratchChannels = 0;
  std::vector<float> m_Scratch;          // filtered input, m_ScratchLength per channel
  std::vector<float*> m_ScratchPointers;  // per channel into m_Scratch
  std::vector<float*> m_PieceIn;          // per channel: a piece of a long block
  std::vector<float*> m_PieceOut;
  // The voice road's per-sample values, m_ScratchLength each, in one room of fresh pages
  // (MFreshPages): only that road writes them, and without engine voices (the product's
  // delays) they never take memory, where zeroed vectors wrote all 60 KB at set-up.
  MFreshPages m_VoiceValues;
  double* m_VoiceDoubles = nullptr;  // in the room: "Min frequency", "Max frequency", "Resonance"
  float* m_VoiceFloats = nullptr;    // after them: "Saturation", then per tap the four tap values
};

class MEchotrailPluginBasic : public MEchotrailPlugin {
 public:
  explicit MEchotrailPluginBasic(MPluginCreateParams& params);
  ~MEchotrailPluginBasic() override;
  // How many exist in the process (bands of multiband twins included).
  static int LiveCount() { return s_Live.load(std::memory_order_relaxed); }

 private:
  static std::atomic<int> s_Live;
};

// The catalogue's factory of the module as hosted inside another plug-in (basic flag set).
MAudioPlugin& MEchotrailPluginBasicInterface(MPluginCreateParams& params);
