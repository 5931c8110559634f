#pragma once
// MAudioPlugin::MArp: the arpeggiator. It keeps the notes held at the plug-in's MIDI input
// (as a MIDI processor named "ARP") and a pattern drawn on step matrices: which held note or
// generator plays at each step, in which octaves, with which velocity, length and
// probability. Up to 64 banks of matrices exist; the "Bank" parameter selects one.
//
// What is here: the parameters, the banks with their defaults, the store and the reset of
// the running state (Initialize, called at every set-up and when the voices are destroyed).
// The pattern generation runs in the step of the sequencer that plays it.
//
// Threads: the store runs inside the plug-in's state store under its locks; Initialize under
// the processing lock; OnEnableAutomated on whichever thread sets "Enabled".
#include <cstdint>
#include <memory>
#include <vector>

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
  double m_TimeBase = -10;
  double m_NextStepTime = -10;
  int32_t m_HeldCount[128] = {};
  double m_NoteVelocity[128];
  int32_t m_CurrentStep = 0;
  int32_t m_GeneratorCounter = 0;
  bool m_NotesChanged = false;
  uint32_t m_RandomState = 235342;
};
