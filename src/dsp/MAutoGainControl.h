#pragma once
// MAutoGainControl: keeps the loudness of a processed signal equal to that of the signal
// before processing. ProcessIn measures the block before processing, ProcessOut measures the
// result and multiplies it in place by the gain that makes the two readings equal. Loudness
// is the mean square over a sliding window (0.4 s), averaged over the channels, after a
// two-stage weighting (a +4 dB high shelf and a low cut). The gain ramps linearly across each
// block, stays within 0.01 .. 100, starts at 0 after Initialize (the first block fades in)
// and may only attenuate during the first two seconds.
//
// Threads: none inside; the owner calls everything from its processing thread. Blocks of up
// to 1024 frames use stack scratch; longer ones take MTemp buffers, which ReserveScratch
// holds in the pools for the owner's longest block. Initialize reserves the windows; the
// first block after it sizes and zeroes them in that room.
//
// Storage: both windows run in one room of fresh pages from the system (MFreshPages), which
// reads as zeros: a gain control that never measures (most voices of a module whose gain
// matching is off) takes no resident memory for them, where a heap block of its own would
// write at least its header page, or sit on pages the heap had written before.
#include <atomic>
#include <cstdint>

#include "dsp/MEchotrail.h"
#include "dsp/MFilter.h"
#include "dsp/MRMS.h"
#include "dsp/MTemp.h"
#include "kernel/MFreshPages.h"
#include "kernel/MList.h"

class MAutoGainControl {
 public:
  MAutoGainControl() = default;
  MAutoGainControl(const MAutoGainControl&) = delete;
  MAutoGainControl& operator=(const MAutoGainControl&) = delete;

  // [set-up] Prepares for a channel count and rate: both windows, the weighting and its
  // states, the measurement delays, the previous gain (0) and the two-second hold are reset.
  void Initialize(int channels, double sampleRate);
  // [audio-thread, lock-free] Back to what Initialize leaves for the present channels and
  // rate: the windows zeroed by the next measuring block, the weighting states and the
  // measurement delays cleared, the previous gain 0 and the two-second hold. Allocates
  // nothing.
  void Restart();
  // [main-thread] The two pooled buffers a block of up to frames frames measures in (none
  // when the stack holds it), reserved in the MTemp pools until the next call or the end of
  // this object. Throws MException "Out of memory." (then nothing is reserved).
  void ReserveScratch(int frames);
  // [set-up] Backs the windows' room with memory now (after Initialize), so that the first
  // measuring block on the audio thread takes no page fault. Throws MException "Out of memory."
  void PopulateWindows();
  // [audio-thread] True once the windows' present room is backed with memory (by
  // PopulateWindows or BackWindowsIfWanted); until then false, and the room is asked for:
  // an owner whose gain control is switched on while processing measures only from then
  // on, so the audio thread never writes the windows' fresh pages.
  bool AreWindowsBacked() {
    const uint32_t state = m_Backing.load(std::memory_order_acquire);
    if (state & kBacked) return true;
    if (!(state & kWanted)) {
      m_Backing.fetch_or(kWanted, std::memory_order_relaxed);
      RoomRequests.fetch_add(1, std::memory_order_release);
    }
    return false;
  }
  // [any-thread] How many rooms the audio threads asked for so far, in every gain control of
  // the process (wrapping): an offline block that finds it moved has the main thread back
  // them before it plays.
  static inline std::atomic<uint32_t> RoomRequests{0};
  // [main-thread] Backs the windows' room when the audio thread asked for it (and it is not
  // backed yet). Not in the way of a set-up running meanwhile: a room that set-up replaced
  // stays unbacked and is asked for again. False when the system had no memory for it (the
  // request stays for the next call).
  bool BackWindowsIfWanted() noexcept;
  // [audio-thread] Measures the block before processing; the samples are not changed.
  // Channels beyond those of Initialize are not measured.
  void ProcessIn(float** channels, int frames, int channelCount);
  // [audio-thread] Measures the processed block and applies the gain to all channelCount
  // channels in place. Call with the frames and channel count of ProcessIn.
  void ProcessOut(float** channels, int frames, int channelCount);

  // [audio-thread] A fixed target instead of the measured input, for a signal that has no
  // input to follow: ProcessOut then matches the output's weighted loudness (RMS) to level * scale.
  // A product of 0 or below returns to the measured input.
  void SetReference(double level, double scale) {
    m_ReferenceLevel = level;
    m_ReferenceScale = scale;
  }
  double GetReferenceLevel() const { return m_ReferenceLevel; }
  double GetReferenceScale() const { return m_ReferenceScale; }

  double GetPreviousGain() const { return m_PreviousGain; }
  int GetHold() const { return m_Hold; }

  // May be changed before Initialize.
  int32_t m_Delay = 0;       // measurement delay of the input in samples; 0 = none
  double m_Window = 0.4;     // seconds
  bool m_WeightingOn = true;

 private:
  void Measure(float** channels, int frames, int channelCount, bool input, float* filtered, float* sum);
  // [audio-thread] Sizes both windows to the set-up's length in the room Initialize reserved
  // and zeroes them.
  void PrepareWindows();
  // [set-up] Lends both windows room of windowLength values each in m_WindowRoom, a larger
  // room first where the present one is shorter; without a room from the system the windows
  // keep storage of their own.
  void LendWindows(int windowLength);

  // Declared before the windows, which borrow it: it outlives them.
  MFreshPages m_WindowRoom;
  int32_t m_WindowRoomLength = 0;  // values a window may run in m_WindowRoom
  // Whether m_WindowRoom is backed (kBacked) or asked for by the audio thread (kWanted);
  // the bits above count the rooms LendWindows made, so that a main-thread backing of a
  // room replaced meanwhile is not taken for the new one's. The room's address and size as
  // the main thread reads them.
  static constexpr uint32_t kBacked = 1, kWanted = 2, kGeneration = 4;
  std::atomic<uint32_t> m_Backing{0};
  std::atomic<void*> m_BackingRoom{nullptr};
  std::atomic<long long> m_BackingBytes{0};
  MRMS m_InputLevel;
  MRMS m_OutputLevel;
  MMultiFilter<2> m_Weighting;
  MStaticListC<MMultiFilter<2>::State, 2> m_InputStates;
  MStaticListC<MMultiFilter<2>::State, 2> m_OutputStates;
  MList<MEchotrail<float>> m_Delays;  // owned, one per channel
  int32_t m_Hold = 0;
  double m_SampleRate = 0;
  int32_t m_ChannelCount = 0;
  double m_PreviousGain = 0;
  double m_ReferenceLevel = 0;
  double m_ReferenceScale = 1.0;
  // The windows' length from the last Initialize; pending: not yet sized and zeroed.
  double m_WindowLength = 1;
  bool m_WindowsPending = false;
  // The filtered block and the channel sum of a block longer than the stack scratch.
  MTemp::MReservation m_Scratch;
};
