#pragma once
// MOscillator: the shape generator of the modulation sources. What is here so far: the
// names of its 16 built-in shapes and the text of a position on their row, which shape
// parameters show; the rendered period that the LFOs read (8192 samples with one guard
// sample before and two after, holding the default shape, one sine period, until the
// renderer of the shape settings fills it); the two copies of the settings its parameters
// bind to (edited by the editor and the host, processing read by the rendering) and the
// request through which a parameter change asks for a new wave table.
//
// Threads: a bound parameter may change a processing setting and raise the request from
// any thread; the owner's processing takes the request at its next block and re-renders;
// the update-requested event runs on the main thread through the global event queue.
#include <atomic>

#include "kernel/MEvent.h"
#include "kernel/MString.h"

class MOscillator {
 public:
  static constexpr int kTableSize = 8192;
  MOscillator();
  MOscillator(const MOscillator&) = delete;
  MOscillator& operator=(const MOscillator&) = delete;

  // Re-renders the table when a setting changed (UpdatePending); the default shape needs no
  // work beyond clearing the request.
  void Initialize() { m_UpdatePending = false; }

  // The period: m_Table[0 .. 8191] plus the guards m_Table[-1], m_Table[8192], m_Table[8193].
  float m_TableStorage[kTableSize + 3];
  float* m_Table = m_TableStorage + 1;
  // The position an owner read last (for the editor's highlight).
  double m_Position = 0;

  static constexpr int kTypeCount = 16;
  // The built-in shapes' names in table order ("Exponential" .. "Mess").
  static const char* const TypeNames[kTypeCount];

  // [any-thread] The text of position x (clamped to 0..15): the name of shape i = whole part
  // when the hundredths c round to 0, of shape i + 1 when they round to 100, otherwise
  // "{100 - c}% {name i}, {c}% {name i + 1}". Never fails (NaN counts as 0).
  static MStringT<60> GetText(double x);

  // The settings the oscillator parameter set edits: the shape position (0..15, "Sine" = 5)
  // and the three controls (0..1).
  struct MSettings {
    double m_Shape = 5;
    double m_CustomMorph = 0;
    double m_StepSequencer = 0;
    double m_Smoothness = 0;
  };

  // [any-thread] Copies the edited settings into the processing copy (each number as a
  // relaxed atomic, as the bound parameters write them).
  void InitializeByEdited();
  // [any-thread, lock-free] What a bound parameter does after writing a processing setting:
  // raises the re-render request, clears the harmonics request and queues the
  // update-requested event once on the global queue (several changes before the queue is
  // drained give one notification).
  void RequestUpdate();
  // [audio-thread, lock-free] True once per raised request: the caller re-renders.
  bool TakeUpdatePending() { return m_UpdatePending.exchange(false, std::memory_order_acq_rel); }

  MSettings m_Edited;
  MSettings m_Processing;
  std::atomic<bool> m_UpdatePending{false};
  // Set only by the harmonics parameters: the harmonics must be generated anew as well.
  std::atomic<bool> m_RegenerateHarmonics{false};
  // Deferred: a setting changed; listeners (the shape display) refresh on the main thread.
  MEvent<MOnNotifyParams> m_OnUpdateRequested;
};
