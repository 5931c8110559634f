#pragma once
// MAudioPlugin::MProcessing: the processing objects an engine owns besides its module's DSP.
// Sized by the set-up (MAudioPlugin::Setup_Locked) under the busy and processing locks and
// used by the processing road on the audio thread; nothing here allocates after set-up.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

#include "dsp/MAudioOversampling.h"
#include "dsp/MAutoGainControl.h"
#include "dsp/MEchotrail.h"
#include "kernel/MList.h"
#include "kernel/MLock.h"
#include "plugin/MAudioPlugin.h"

struct MAudioPlugin::MProcessing {
  // Takes one of the plug-in's locks for the thread self (only when go; tried once unless
  // wait) and leaves it with the scope: the road's and the reset's way into the busy and
  // the processing lock, in that order.
  class SharedTry {
   public:
    SharedTry(MLock& lock, uint32_t self, bool go, bool wait) : m_Lock(lock), m_Held(go && lock.EnterAs(self, wait)) {}
    ~SharedTry() {
      if (m_Held) m_Lock.Exit(0);
    }
    SharedTry(const SharedTry&) = delete;
    SharedTry& operator=(const SharedTry&) = delete;
    bool IsHeld() const { return m_Held; }

   private:
    MLock& m_Lock;
    bool m_Held;
  };

  // The first output bus as the road's clamp left it: each channel's largest magnitude
  // (channels 0 .. m_OutputPeakChannels - 1) over a block of m_OutputPeakSamples. Written
  // by every block that ran with the plug-in's locks; a host that meters the module sets
  // the length to 0 and m_OutputPeaksWanted before the block, so it reads peaks of that
  // block only. Without the wish the clamp measures nothing (no channels): a multiband
  // host's band instances and a top-level module have no reader. First in the object, on
  // the line the road reads every block for the oversampler.
  static constexpr int kPeakChannels = 4;
  float m_OutputPeaks[kPeakChannels] = {};
  int m_OutputPeakChannels = 0;
  int m_OutputPeakSamples = 0;
  bool m_OutputPeaksWanted = false;
  // A caller whose own next pass over the outputs holds them within the clamp's bounds (a
  // multiband host's band sum) sets m_OutputLimitByCaller for the block and clears
  // m_OutputLimitLeft before it. A block that ran with the locks and whose outputs nothing
  // else reads within it (no peaks wanted, no sleep check) then leaves the clamp to the
  // caller and sets m_OutputLimitLeft to the channels of every output bus it left unclamped
  // (a block that did not run, or clamped, leaves it 0). Audio thread only.
  static constexpr float kOutputLimit = 100000.0f;  // the clamp's bound, either sign
  bool m_OutputLimitByCaller = false;
  int m_OutputLimitLeft = 0;
  // Measurement only (the benchmarks compare a chain with its modules run alone): handed
  // each sub-block's inputs right before the plug-in's own processing takes them. Set and
  // cleared while no block of the plug-in runs (under its processing lock). Borrowed; null
  // in the product. On this line, which the road reads every block anyway.
  class MBlockTap {
   public:
    // [audio-thread] inputs: the plug-in's pointer array (input buses x full channels, null
    // for a plug-in without inputs) as ProcessBasicPlugin gets it, samples at the plug-in's
    // own rate. Must not write the inputs.
    virtual void Take(MAudioPlugin& plugin, float* const* inputs, int samples) = 0;

   protected:
    ~MBlockTap() = default;
  };
  MBlockTap* m_BlockTap = nullptr;
  // Created the first time a factor of 2 or more is in effect, kept when the factor falls
  // back to 1.
  std::unique_ptr<MAudioOversampling> m_Oversampler;
  // The transport step's two divisions kept with what they were made from: a beat advance
  // (tempo, the previous block's length, the rate) and a bar start (the whole beat, the
  // numerator). The same inputs give the same bits, so a block whose transport moved none of
  // them takes the kept result; a host that carries neither a position nor a bar start (a
  // multiband host's band instances) otherwise divides twice a block for each. A NaN key
  // never matches: the first block computes both. Audio thread only.
  struct TransportMemo {
    double m_Tempo = std::numeric_limits<double>::quiet_NaN();
    double m_Rate = 0;
    double m_Advance = 0;
    double m_Beat = std::numeric_limits<double>::quiet_NaN();
    double m_BarStart = 0;
    int m_Length = 0;
    int m_Numerator = 0;
  } m_TransportMemo;
  // Samples of the blocks that found a lock held elsewhere and passed through without
  // stepping the transport, for a host that gave no position: the next block that steps it
  // advances by them too. Added by a locked-out block, taken by the transport step under the
  // locks (both on the audio thread); beside the memo, which that step reads anyway.
  std::atomic<int> m_LockedOutSamples{0};
  // One state per bus channel: max(input buses, output buses) x processing channels.
  MList<MAudioOversampling::State, 0> m_OversamplingStates;
  // Host channels beyond the processed ones, delayed by the full latency.
  MList<MEchotrail<float>, 0> m_PassThroughDelays;
  // The dry path, delayed by the full latency.
  MList<MEchotrail<float>, 0> m_DryDelays;
  // Channels the channel mode leaves out, delayed by the module's latency.
  MList<MEchotrail<float>, 0> m_LeftOutDelays;
  // The input for the audition of the difference, delayed by the module's latency.
  MList<MEchotrail<float>, 0> m_AuditionDelays;
  MAutoGainControl m_AGC;
};
