#pragma once
// MAudioPlugin::MArp: the arpeggiator. It keeps the notes held at the plug-in's MIDI input
// (as a MIDI processor named "ARP") and a pattern drawn on step matrices: which held note or
// generator plays at each step, in which octaves, with which velocity, length and
// probability. Up to 64 banks of matrices exist; the "Bank" parameter selects one.
//
// What is here: the parameters, the banks with their defaults, the store, the reset of the
// running state (Initialize, called at every set-up and when the voices are destroyed), the
// note intake (ProcessNote) and the step engine (Process, once per processed block): it
// steps through the selected bank's matrices in time with the host (or a tempo of its own)
// and plays the notes into the plug-in's attached MIDI outputs, its own note handling and
// the host's MIDI output, in that order.
//
// Threads: the store runs inside the plug-in's state store under its locks; Initialize under
// the processing lock; OnEnableAutomated on whichever thread sets "Enabled". ProcessNote and
// Process run on the audio thread: they allocate nothing (the pending note-offs have room
// for kPendingReserve records from construction), never wait for a lock and never throw.
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/MEvent.h"
#include "modulation/MParameterAccess.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterInt.h"
#include "params/MValueGain.h"
#include "params/MValueNumberTypes.h"
#include "params/MValueScale.h"
#include "plugin/MMIDIProcessor.h"

class MAudioPlugin::MArp : public MPresetBase, public MMIDIProcessorBase {
 public:
  static constexpr int kSteps = 32;
  static constexpr int kBanks = 64;
  // Steps one block handles at most; the rest follow in the next block.
  static constexpr int kMaxStepsPerBlock = 1000;
  // Note-offs one step can leave pending: one note in each of 5 octaves for each of the 24
  // single-note rows, and every one of 128 held notes in 5 octaves for the "all" row.
  static constexpr size_t kMaxOffsPerStep = 24 * 5 + 128 * 5;
  // Steps whose notes can still sound: the longest note (8 times a step lengthened by the
  // most shuffle, 1.5 steps) reaches over 12 steps; with the playing step and the block's
  // edge 16 leave room.
  static constexpr size_t kStepsSounding = 16;
  // Pending note-offs that fit, reserved at construction: every note-off a steady tempo can
  // leave pending. The list never grows: should a tempo change pile up more, the earliest
  // pending note-off is sent at the end of the block to make room, so none is lost.
  static constexpr size_t kPendingReserve = kMaxOffsPerStep * kStepsSounding;
  static const char* const RateNames[11];

  // One bank: five step matrices, one byte per cell (0 clear, 1 set), rows of 32 steps.
  struct MBank {
    MBank();
    // "Matrix" (800 bytes), "OctaveMatrix" (160), "VelocityMatrix", "LengthMatrix",
    // "ProbabilityMatrix" (128 each): zlib-compressed sub-item values, written only when they
    // differ from the defaults; a wrong size reads as the default.
    void Store(MXmlStore& store);
    bool IsDefaultSequence() const;
    bool IsDefaultOctaves() const;
    static bool IsDefaultMatrix(const uint8_t (&matrix)[4][kSteps]);

    // Rows: 25 notes and generators (row 18 "up" by default), octave offsets +2..−2 (row 2,
    // offset 0, by default), and velocity, length and probability levels (row 0).
    uint8_t m_Matrix[25][kSteps];
    uint8_t m_OctaveMatrix[5][kSteps];
    uint8_t m_VelocityMatrix[4][kSteps];
    uint8_t m_LengthMatrix[4][kSteps];
    uint8_t m_ProbabilityMatrix[4][kSteps];
  };

  explicit MArp(MAudioPlugin& plugin);
  MArp(const MArp&) = delete;
  MArp& operator=(const MArp&) = delete;
  ~MArp() override;

  // Every parameter and switch to its default; the bank "Bank" selects is created when
  // missing; then Initialize.
  void SetUndefined();
  // [audio-thread] Resets the running state: time base −10 beats, no held notes, velocities
  // 1, step and generator counters 0, the pending note-offs dropped unsent, the MIDI
  // processor's notes cleared, the random state 235342.
  virtual void Initialize();
  // Registers the parameters under "Arpeggiator" with number (larger existing kept).
  void AddAutomation(int number);
  // Stores or loads the arpeggiator on the store's item; storeEnabled includes "Enabled".
  void Store(MXmlStore& store, char storeEnabled);
  // "Enabled" changed: a change against the remembered state panics the plug-in's MIDI.
  void OnEnableAutomated(MOnNotifyParams&);
  // [audio-thread] Note intake, reached through the arpeggiator's MIDI processor. With Hold
  // a note-on latches or releases its note and note-offs are ignored; without it note-ons
  // count up (recording the velocity) and note-offs count down, never below 0. A note-on
  // that changes the held notes marks them changed (AutoReset restarts the pattern).
  void ProcessNote(MMIDINoteParams& note) override;
  // [audio-thread] One block of blockLength samples: due pending note-offs, then the steps
  // that fall into the block (at most kMaxStepsPerBlock). When the plug-in's MIDI lock
  // cannot be taken for a note the block ends there. Queues m_OnChange once when a step
  // was handled, never waiting (a refused post is kept for the next block). Nothing while
  // "Enabled" is off.
  void Process(int blockLength);
  // [any-thread] The next draw of the 48-bit linear congruential generator: bits 16..47 of
  // the new state.
  uint32_t Draw();
  // The route the plug-in's MIDI input takes while an arpeggiator may be attached: notes and
  // the sustain pedal go to the arpeggiator when it exists and is on (passing through to the
  // plug-in too when "Channel" is set), else the plug-in's own handling.
  static MMIDIInputRoute& PluginInputRoute();

  // Fired through the global event queue once after each block that handled a step.
  MEvent<MOnNotifyParams, MHandlerNoAdditionals> m_OnChange;
  // Borrowed; bank b (1..64), null when it was never created.
  MBank* GetBank(int b) { return b >= 1 && b <= kBanks ? m_Banks[b - 1].get() : nullptr; }

  MAudioPlugin* m_Plugin;
  MParameterBool m_Enabled;
  MParameterIntT<MValueNumber<int, int, 1, 0>> m_Steps;
  MParameterStringList m_Rate;
  MParameterIntT<MValueNumber<int, int, 1, 0>> m_Octaves;
  MParameterDoubleT<MValuePercents, double> m_NoteLength;
  MParameterDoubleT<MValuePercents, double> m_Shuffle;
  MParameterIntT<MValueNumber<int, int, 1, 0>> m_SequenceLength;
  MParameterIntT<MValueNumber<int, int, 1, 0>> m_Bank;
  MParameterIntT<MValueMinOffT<MValueNumber<int, int, 1, 0>>> m_Channel;
  MParameterDoubleT<MValueScalePowerT<MValueMinOffT<MValueTempo>, 4>, double> m_Tempo;
  MParameterBool m_Hold;

  bool m_RememberedEnabled = false;
  bool m_NoteLength8 = false;
  bool m_Monophonic = false;
  bool m_IgnoreVelocity = true;
  bool m_AutoReset = true;
  // Note-offs that fall after the current block.
  std::vector<MMIDINoteParams> m_Pending;
  std::unique_ptr<MBank> m_Banks[kBanks];

  // Running state.
  // [audio-thread] m_OnChange is still to be posted (the gate refused it).
  bool m_ChangePending = false;
  double m_TimeBase = -10;
  double m_NextStepTime = -10;
  int32_t m_HeldCount[128] = {};
  double m_NoteVelocity[128];
  int32_t m_CurrentStep = 0;
  // Running positions of the generator rows 18 to 23 (up, up by two, down, down by two,
  // up and down, up and down with both ends twice).
  int32_t m_GeneratorCounters[6] = {};
  bool m_NotesChanged = false;
  uint64_t m_RandomState = 235342;

 private:
  // Hands one note event to the plug-in's attached MIDI outputs (under its MIDI lock, not
  // waited for), its own note handling and its host output; false when the lock was busy.
  bool Deliver(MMIDINoteParams& note);
  // [audio-thread] A free place in the full pending list: the earliest pending note-off is
  // sent at the block's last sample. False when its delivery found the MIDI lock busy.
  bool MakeRoomForNoteOff(int blockLength);
};
