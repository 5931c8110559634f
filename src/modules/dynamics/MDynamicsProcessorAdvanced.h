#pragma once
// MDynamicsProcessorAdvanced: the dynamics processor as a whole multi-channel stage. A
// detector pre-processor sits in front of the detector, which listens to the main input or
// to a side-chain input; a look-ahead delays the audio while the detector hears it
// undelayed; channels are linked by a share; silent blocks and an off switch take short
// paths.
//
// Life: Create once (pre-processor defaults, side-chain equaliser) -> Reset on every rate
// change -> fill Settings and Initialize -> ResetState (restart) and InitializeState (after
// every Initialize) on each channel state -> ProcessChannels / ProcessChannelsSilence per
// block. A changed look-ahead takes effect at the next InitializeState. A processor whose
// owner never calls Create (one that measures a level made elsewhere) has no pre-processor:
// its detector hears the input or the side chain as they are, and it keeps none of the
// pre-processor's storage (about 24 KB and its equaliser's bands).
//
// Threads: no locks inside; the owner runs everything under its processing lock. The lock
// the owner keeps in the follower part is handed to the side-chain equaliser. After set-up
// a block allocates nothing: InitializeState gives the delay line its length and the
// detector buffer room for m_BlockSize samples (longer blocks grow it once).
#include <memory>

#include "dsp/MEchotrail.h"
#include "modules/dynamics/MDynamicsProcessor.h"
#include "modules/dynamics/MDynamicsProcessorPreprocessor.h"

class MModule;

class MDynamicsProcessorAdvanced : public MDynamicsProcessor {
 public:
  struct State : MDynamicsProcessor::State {
    MDynamicsProcessorPreprocessor::State preprocessor;
    MStaticList<float> detector;  // the pre-processed or copied detector of one block
    MEchotrail<float> delay;      // the look-ahead
  };

  MDynamicsProcessorAdvanced() = default;

  // [main-thread] Makes the pre-processor: its defaults and its six-band equaliser inside
  // module (again: the defaults and bands anew).
  void Create(MModule& module);
  // [set-up] The pre-processor's filters for a new rate.
  void Reset(double sampleRate);
  // [set-up] True RMS and the floor into the settings, the processor's Initialize, then
  // (unless off) the side-chain equaliser's lock and rate, the side-chain filters and the
  // look-ahead and side-chain switches. Throws what the processor's Initialize throws.
  void Initialize(Settings& settings);
  // [set-up] Silence in every memory; the delay line emptied; reports kept.
  void ResetState(State& s);
  // [set-up] The follower part's InitializeState, the pre-processor state's equaliser, the
  // detector buffer's room and (unless off) the delay line's length.
  void InitializeState(State& s);
  // [audio-thread, lock-free] One block: input (or sideChain, when side-chain input is on)
  // through the pre-processor to the detector; the gains written to output (gainOnly) or
  // applied to the input, delayed by the look-ahead. input and output may be the same
  // buffers. Channels or counts of 0 or less do nothing.
  void ProcessChannels(float** input, float** output, float** sideChain, int count, int channels, State** states,
                       char gainOnly);
  // [audio-thread, lock-free] A silent block: the active pre-processing memories cleared and
  // the followers released (only the first state's with full link). The delay line stays.
  void ProcessChannelsSilence(int count, int channels, State** states);

  bool m_Off = false;           // a constant gain and idle reports
  double m_Link = 1.0;          // 0 none, 1 full
  int32_t m_LookAhead = 0;      // samples
  bool m_TrueRMS = true;        // copied into the follower settings by Initialize
  bool m_FloorAtThreshold = false;  // the follower's floor becomes its threshold (else 0)
  // Owned; made by Create, null before (no pre-processing, see Life above).
  std::unique_ptr<MDynamicsProcessorPreprocessor> m_Preprocessor;
  bool m_Listen = false;        // pre-process always, no envelope, detector to the outputs
  bool m_SideChainInput = false;
  bool m_SideChainActive = false;  // by Initialize
  bool m_LookAheadActive = false;  // by Initialize
  int32_t m_BlockSize = 1024;      // the longest block InitializeState prepares for

  static constexpr int kMaxChannels = 64;  // more channels than this are not processed
};
