#pragma once
// MMIDIState: the transport of one host block. -1 stands for what the host did not give.
#include <atomic>
#include <cstdint>

struct MMIDIState {
  enum Flag : uint32_t { kPlaying = 0x1, kPositionJump = 0x2, kTransportChanged = 0x4 };

  double m_Tempo = -1;
  double m_PositionInBeats = -1;
  double m_BarStartInBeats = -1;
  double m_SamplePosition = -1;
  double m_LoopStart = -1;
  double m_LoopEnd = -1;
  int32_t m_Numerator = 4;
  int32_t m_Denominator = 4;
  uint32_t m_Flags = 0;

  // The tempo of the block most recently processed by any plug-in (the audio threads of
  // every instance write it: relaxed loads and stores).
  static inline std::atomic<double> GlobalTempo{120.0};

  // Back to "nothing known": -1 everywhere, 4/4, the three flags cleared.
  void Reset() {
    m_Tempo = m_PositionInBeats = m_BarStartInBeats = m_SamplePosition = m_LoopStart = m_LoopEnd = -1;
    m_Numerator = m_Denominator = 4;
    m_Flags &= ~(kPlaying | kPositionJump | kTransportChanged);
  }
};
