#pragma once
// MMeters: a set of meter views of one signal source (a level, a control value, a waveform).
// This is the part the modulators use: set-up for a channel count and sample rate, a reset,
// and the GUI timer's refresh under the lock the set is bound to. The views themselves (the
// meter, time graph and waveform drawings) and the display settings' storage belong to the
// meters object of the GUI and are not here yet.
//
// Threads: Initialize and Reset at set-up (the owner holds its processing lock); Update on
// the GUI timer, under the bound lock.
#include <cstdint>

#include "kernel/MLock.h"

class MMeters {
 public:
  MMeters() = default;
  MMeters(const MMeters&) = delete;
  MMeters& operator=(const MMeters&) = delete;

  // [main-thread] Prepares for channels (at least 1) and sampleRate (Hz; 0 or less: unknown).
  void Initialize(int channels, double sampleRate);
  // [any-thread] Forgets the shown history.
  void Reset();
  // [main-thread] The GUI timer's refresh: takes the bound lock (when there is one) and
  // counts the refresh.
  void Update();

  // Borrowed; null: none. Guards what the views read from the audio side.
  MSynchronizer* m_Lock = nullptr;
  int m_Channels = 1;
  double m_SampleRate = 0;
  // How many refreshes ran, and how many resets (for the owner's tests and the views).
  int64_t m_Updates = 0;
  int64_t m_Resets = 0;
};
