#pragma once
// MCrinkletPlugin: the bit-manipulation distortion module. Every sample becomes an unsigned
// word of "Bits" bits (MCrinkletBits), four operations (XOR, Replace, AND, OR), each with a
// switch, sixteen bit switches, a shift and a rotate switch, change chosen bits against a
// control word, and the word becomes a sample again; then an optional low-pass, a 10 Hz DC
// blocker and automatic gain compensation.
//
// The control word is the working word itself (no control signal), or, when "Delay" (or the
// synchronised length) is above zero or "Side-chain" is on, the encoded module input or
// side-chain input before the input gain, delayed by D samples. Switch k of an operation
// stands for bit B - k: switch 1 is the most significant bit of the word.
//
//   MCrinkletPlugin        the module
//   MCrinkletPluginBasic   the basic twin: catalogue entry "Crinklet" and the bands of
//   MCrinkletMBPlugin      the multiband twin, catalogue entry "CrinkletMB"
//
// Block road: input gain, ProcessCrinklet, output gain, dry/wet. Voice road (per-voice
// modulation mode only): the same with each voice's record.
//
// Memory: the word arrays W and K and the delayed control live on the processing thread's
// stack, kPiece words each, and a block runs in pieces of that length (PieceLength): the
// module keeps no block-sized scratch of its own, which was 12 KB written at set-up in each
// of the product's 17 modules, and the pieces sound as the whole block. The own voice's
// control delay lines are reserved at set-up for the longest "Delay", their rings carved from
// one region of the system's whose pages take memory only where a delay writes (never with
// "Delay" at 0 and sync off); an engine voice's lines take theirs when a delay is first set
// or grows, and a failed allocation leaves the control undelayed.
//
// Threads: set-up and change notification run under the engine's locks or before a block on
// the processing thread; parameters are read without locks while processing.
#include <deque>
#include <vector>

#include "dsp/MAutoGainControl.h"
#include "dsp/MEchotrail.h"
#include "dsp/MFilter.h"
#include "kernel/MArray.h"
#include "modulation/MAudioPluginHostSync.h"
#include "modules/bitmanip/MCrinkletBits.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterFrequency.h"
#include "params/MParameterGain.h"
#include "params/MParameterInt.h"
#include "params/MValueGain.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"
#include "plugin/MAudioPluginMB.h"
#include "plugin/MVoiceData.h"

class MCrinkletPlugin : public MAudioPlugin {
 public:
  class MVoice : public MVoiceData {
   public:
    MVoice() = default;
    // Releases the region the lines borrow their rings from (they let go of them unfreed).
    ~MVoice() override;
    MVoice(const MVoice&) = delete;
    MVoice& operator=(const MVoice&) = delete;
    // Sizes every list for the module's channel count and clears it: the delay lines become
    // pass-throughs without history, the filter states zero, the gain control restarts.
    void Setup(MCrinkletPlugin& module);
    // [audio-thread, lock-free] What Setup leaves with the lists' sizes and the lines'
    // rooms as they stand: every line a pass-through without history, the filter states
    // zero, the gain control restarted. Allocates nothing.
    void Restart();
    // [set-up] After Setup: every line holds delays up to longestDelay without allocating,
    // its ring carved from one region of the system's (kept when its size stays), so that a
    // ring's untouched pages take no memory: a ring of its own allocation costs at least the
    // page the allocator writes its header on. Throws MException "Out of memory." when the
    // system refuses the region.
    void ReserveLines(int longestDelay);

    std::deque<MEchotrailMod<float>> m_Delays;
    std::vector<MFilterState> m_LowPassStates;
    MAutoGainControl m_AGC;
    std::vector<MFilterState> m_DCStates;

   private:
    // Owned: the region the lines' rings are carved from, in line order; null before the
    // first ReserveLines.
    void* m_LineRegion = nullptr;
    long long m_LineRegionSize = 0;
  };

  static constexpr int kOperations = 4;
  static const char* const OperationNames[kOperations];

  // The identifiers and names of the operations' parameters, composed by the compiler into
  // one static table: a parameter set up with a constant text refers to it, where a text
  // composed at set-up took a string block of its own (140 in each module).
  struct OperationTexts {
    struct Operation {
      char enable[8];           // "Enable<index>"
      char shift[8];            // "Shift<index>"
      char rotate[8];           // "Rotate<index>"
      char switchName[16][12];  // "<name> k"
      char switchId[16][8];     // "Bit<k>X<index>"
    };
    Operation operations[kOperations];
  };

  explicit MCrinkletPlugin(MPluginCreateParams& params);
  ~MCrinkletPlugin() override;

  void AnyChangeNotify() override;
  void ProcessBasicPlugin(float** in, float** out, int count) override;
  int GetTailSamples() override { return 0; }
  void InitializePluginFeatures() override;
  // An operation's group presets (database "MCrinkletProcessor"), made when first used.
  void MakeGroupPresetManager(MParameterGroup& group) override;
  void SetupBasicPlugin() override;
  // [audio-thread] The own voice's Restart.
  void ResetBasicPlugin() override;
  void PopulateProcessingRooms() override;
  void BackRequestedRooms() override;
  int AllocateVoice(MVoiceData* memory) override;
  bool CreateVoice(const MVoiceInfo& info, MVoiceData* voice) override;
  void ProcessVoicesBefore(int count) override;
  int ProcessVoice(const MVoiceInfo& info, MVoiceData* voice, float** in, float** out, int count, char) override;

  // The bit processing of one voice: out holds the signal after the input gain, in the
  // unprocessed input (main channels, then the side-chain's); out is processed in place.
  void ProcessCrinklet(MVoice& voice, float** in, float** out, int count);
  void OnBitsChange(MOnNotifyParams&) {}

  // The control delay of the coming block in samples (never negative).
  int ComputeControlDelay();
  // The longest control delay in samples that "Delay" allows at the rate of the last set-up:
  // the own voice's lines are reserved for it, and longer delays (synchronised times) are
  // cut to it, so no block grows a line.
  int GetLongestControlDelay() const { return m_LongestDelay; }
  // Samples a block is processed in at a time: the length of the stack's word arrays.
  static constexpr int kPiece = 256;
  int GetScratchLength() const { return kPiece; }
  // The length of the next piece of a block with left samples still to run: kPiece, or all of
  // them when they fit. Every piece but the last is a multiple of four long and the last is at
  // least eight when the block is, so the filters group samples as for the whole block and the
  // output is the whole block's, bit for bit.
  static int PieceLength(int left);
  bool IsLowPassActive() const { return m_LowPassActive; }
  const MFilter& GetLowPass() const { return m_LowPass; }
  MVoice& GetOwnVoice() { return m_Voice; }

  MParameterGainT<MValueGainCO> m_GainIn;
  MParameterGainT<MValueGainCO> m_GainOut;
  MParameterDoubleT<MValuePercents, double> m_DryWet;
  MParameterGroup m_Globals;
  MParameterBool m_SideChain;
  MParameterBool m_AGC;
  MParameterBool m_DCBlocker;
  MParameterIntT<MValueNumber<int, int, 1, 0> > m_Bits;
  MParameterDoubleT<MValueScalePowerT<MValueTimeMS, 4>, double> m_Delay;
  MParameterFrequency_StoreLogT<MParameterDoubleT<MValueMaxOffT<MValueScaleLogT<MValueFrequencyLinear> >, double> >
      m_LowPassFrequency;
  MParameterGroup m_Enable[kOperations];
  MParameterIntT<MValueNumber<int, int, 1, 0> > m_Shift[kOperations];
  MParameterBool m_Rotate[kOperations];
  MArray<MParameterBool, 16, 0> m_Switches[kOperations];
  MAudioPluginHostSync m_HostSync;

 private:
  // Registers an operation's sixteen switches under its texts (OperationTexts).
  void RegisterSwitches(MArray<MParameterBool, 16, 0>& switches, const OperationTexts::Operation& texts);
  // What one block reads from the parameters.
  struct Block {
    bool control = false;
    bool dcBlocker = false;
    bool on[kOperations] = {};
    MCrinkletBits::Settings settings[kOperations];
  };
  // Channel c of one piece of at most kPiece samples: the words and their operations.
  void ProcessChannel(MVoice& voice, int c, const float* source, float* out, int n, const Block& block,
                      const MCrinkletBits::Width& width);
  // The low-pass or the DC blocker over the whole block of every channel, in place (states[c]
  // for channel c).
  static void FilterChannels(MFilter& filter, MFilterState* states, float** out, int channels, int count);

  MFilter m_LowPass;
  bool m_LowPassActive = false;
  MFilter m_DCBlock;
  MVoice m_Voice;
  int m_LongestDelay = 0;
};

// The basic twin: the module hosted inside another plug-in.
class MCrinkletPluginBasic : public MCrinkletPlugin {
 public:
  using MCrinkletPlugin::MCrinkletPlugin;
  ~MCrinkletPluginBasic() override;
};

// The multiband twin: six bands of MCrinkletPluginBasic with the main input and the
// side-chain.
class MCrinkletMBPlugin : public MAudioPluginMB {
 public:
  explicit MCrinkletMBPlugin(MPluginCreateParams& params);
  ~MCrinkletMBPlugin() override;
};
