#pragma once
// MAudioPlugin::MLFO::MLFODynamics: the level detector of an LFO in the modes "Envelope",
// "MIDI Envelope" (its audio gate) and "Pitch" (only the input routing). It is built from
// the dynamics module's parts:
//   pre-processor      a band-pass (high-pass at "Bandpass min", low-pass at "Bandpass max",
//                      both at one Q) with the further pre-filter stages, per channel
//   follower           mean square -> RMS window, root, hold, attack and release
//   output delay       "Delay" seconds of the follower output
//   transient detector the growth measure that "Transient modulation" blends in
//   block buffer       the detector signal of the current block, grown for longer blocks
//
// The LFO owns at most one, created on demand when a detector mode runs on a plug-in with
// audio inputs (never for "Normal" or "Random"); see MLFO::InitializeDetector and
// MLFO::ProcessDetector for its use.
//
// Threads: constructed and initialised by the LFO's set-up or, lazily, by its block step on
// the audio thread (allocates); everything else runs inside the LFO's block step.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/MEchotrail.h"
#include "dsp/MTemp.h"
#include "dsp/MTransientDetector.h"
#include "modulation/MLFO.h"
#include "modules/dynamics/MDynamicsProcessorFollower.h"
#include "modules/dynamics/MDynamicsProcessorPreprocessor.h"

class MAudioPlugin::MLFO::MLFODynamics {
 public:
  // The transient detector's window time (seconds).
  static constexpr double kTransientWindow = 0.05;

  // Builds every part (the pre-processor with the plug-in's module when it has one), gives
  // the follower its default settings and runs Initialize for the plug-in.
  explicit MLFODynamics(MAudioPlugin& plugin);
  MLFODynamics(const MLFODynamics&) = delete;
  MLFODynamics& operator=(const MLFODynamics&) = delete;
  ~MLFODynamics();

  // [set-up] For the plug-in's sample rate and channel count: the follower state cleared,
  // the pre-processor's side chain on and rebuilt for the rate, one pre-processor state per
  // channel (cleared), the transient detector set to its 50 ms windows.
  void Initialize(MAudioPlugin& plugin);
  // [audio-thread, lock-free] The states Initialize clears, cleared again for a processing
  // reset of lfo: the follower's (prepared again for its coefficients in the detector
  // modes), the pre-processor's, the transient detector's windows and the output delay.
  void Restart(const MLFO& lfo);
  // [set-up] One pre-processor state per channel (a negative count counts as 0); the
  // equaliser states of removed ones go with them.
  void ResizeStates(int channels);
  // [audio-thread] Room for n floats in the block buffer: grows to n (below 3) or the next
  // power of two only when a longer block than every earlier one arrives; a failed growth
  // keeps the old buffer and throws MException "Out of memory.".
  float* EnsureBuffer(int n);

  // What grows the block buffer (std::realloc); tests put a failing one in its place.
  static void* (*Reallocate)(void* block, size_t bytes);

  // The normalisation constant of the transient measure for a window of t seconds.
  static double TransientLimit(double t);

  MDynamicsProcessorPreprocessor m_Preprocessor;
  std::vector<MDynamicsProcessorPreprocessor::State> m_PreprocessorStates;
  // The pre-processed rows of the current block, one per channel state.
  std::vector<float*> m_Rows;
  MDynamicsProcessorFollower m_Follower;
  MDynamicsProcessorFollower::Settings m_FollowerSettings;
  MDynamicsProcessorFollower::State m_FollowerState;
  MEchotrail<float> m_Delay;
  MTransientDetector m_Transient;
  // Owned (malloc'd); m_Count floats of the last block, room for m_Capacity.
  float* m_Buffer = nullptr;
  int32_t m_Capacity = 0;
  int32_t m_Count = 0;
  // The pre-processed rows (channels x longest block) and the transient measure of one
  // block, reserved by Initialize in the MTemp pools.
  MTemp::MReservation m_Scratch;
};
