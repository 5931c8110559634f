#pragma once
// Enumerations whose names tables back list parameters (MParameterEnumT<E>): the owner
// sets E::Names and the published item count, so a table carries no end marker.
//
//   MMIDIControllerID     the 151 sources a MIDI-learn controller can follow: controller
//                         numbers 0..127, seven special sources 128..134, and the plug-in's
//                         16 main controllers 135..150 (index - 134 is the controller)
//   MInstrumentPitchMode  how a voice's pitch is taken: "Normal", "Constant", "Ignore glide"
#include <cstdint>

struct MMIDIControllerID {
  enum Enum : int32_t {
    ModulationWheel = 1,
    BreathController = 2,
    Expression = 11,
    Aftertouch = 128,
    PitchBend = 129,
    VelocityOnOff = 130,
    VelocityOn = 131,
    NoteOnOff = 132,
    NoteIndex = 133,
    NoteIndexOn = 134,
    Main1 = 135,
    Count = 151,
  };
  static const char* const Names[Count];
  // The default sources of the 16 main controllers; 135 and above follow no MIDI, so
  // main controllers 4 to 16 start unassigned.
  static const int32_t MainControllerDefaults[16];
};

struct MInstrumentPitchMode {
  enum Enum : int32_t { Normal = 0, Constant = 1, IgnoreGlide = 2, Count = 3 };
  static const char* const Names[Count];
};
