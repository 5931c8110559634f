#pragma once
// MAudioPlugin::MController: a MIDI-learn controller. It binds one MIDI source (a controller
// number, aftertouch, pitch bend, a note-derived value or one of the plug-in's 16 main
// controllers, MMIDIControllerID) on one channel (0: any) to one target parameter, named by
// its stored identifier and resolved to a registry index (-1: none). An incoming value
// 0..1 reaches the target continuously (x = 2v - 1 through MRangeMode, as a sample-accurate
// automation event when "interpolated"), as a trigger (press: the range's top, released by
// a scheduled controller message 1024 samples later) or as a toggle (each press flips the
// target between 0 and 1). MAudioPlugin::ProcessMIDIController does the work; the routing
// (MAudioPlugin::DriveControllers) picks the controllers.
//
// MAudioPlugin::MNoteController: a note controller. It drives one target from the notes
// played (key position, pitch on a linear or logarithmic scale, a key as switch, velocity).
//
// Both are stored by MAudioPlugin::StoreControllers as "Controller<i>" / "NoteController<i>"
// items; an item without a target is not written, a missing one resets the controller.
// Threads: processing on the thread that delivers MIDI (the audio thread); stores under the
// plug-in's locks.
#include "modulation/MParameterAccess.h"
#include "modulation/MParameterTextProxyFromAudioPlugin.h"
#include "params/MEnumerations.h"
#include "params/MParameterBool.h"
#include "params/MParameterDouble.h"
#include "params/MParameterEnum.h"
#include "params/MParameterInt.h"
#include "params/MValueGain.h"
#include "params/MValueNumberTypes.h"

class MAudioPlugin::MController {
 public:
  MController(MAudioPlugin& plugin, int index);
  MController(const MController&) = delete;
  MController& operator=(const MController&) = delete;

  // Forgets the target; every setting to its default (the pressed state stays).
  void SetUndefined();
  bool IsDefined() const { return !m_ParameterName.IsEmpty(); }
  // Reads or writes the controller's keys on the store's item. Loading resolves
  // "ParameterName" as UpdateParameterAssociation does; a missing or empty one resets.
  void Store(MXmlStore& store);
  // [main-thread] Resolves the target again from the stored identifier: no name gives -1
  // without a look-up; otherwise the quiet look-up of older identifiers (-1 when nothing
  // matches), and a rewritten name is replaced by the current identifier, so the next save
  // writes that.
  void UpdateParameterAssociation();
  // The target parameter when the index is inside the owner's registry, else null.
  MParameter* GetTarget() const;
  // The range mapping of x (-1..1) with the current Value, MaxValue, Range, mode and Invert.
  double Map(double x) const;
  // The source index (MMIDIControllerID value) as stored in the Controller parameter.
  int GetSource() const { return m_Controller.m_Value.m_Storage.GetRaw(); }

  MAudioPlugin* m_Plugin;
  MParameterBool m_Enabled;
  MParameterBool m_Invert;
  // The mapped range's ends, shown and typed in the target's units (bound to the target
  // index); the width in percent.
  MParameterTextProxy_FromAudioPlugin m_Value;
  MParameterTextProxy_FromAudioPlugin m_MaxValue;
  MParameterDoubleT<MValuePercents, double> m_Range;
  int32_t m_ParameterIndex = -1;
  MStringT<60> m_ParameterName;
  int32_t m_FullRange = MRangeMode::kBaseToMax;
  bool m_Interpolated = true;
  bool m_Trigger = false;
  bool m_Toggle = false;
  bool m_Pressed = false;
  // 0: any channel; 1..16: MIDI channel 1..16.
  int32_t m_Channel = 0;
  MParameterEnumT<MMIDIControllerID> m_Controller;
};

struct MNoteControllerMode {
  enum Enum : int32_t {
    Key = 0,
    KeyInOctave,
    Linear,
    Logarithmic,
    OnOff,
    OnOffAllOctaves,
    Switch,
    SwitchAllOctaves,
    Velocity,
    VelocityOn,
    VelocityOff,
    Count
  };
  static const char* const Names[Count];
};

class MAudioPlugin::MNoteController {
 public:
  MNoteController(MAudioPlugin& plugin, int index);
  MNoteController(const MNoteController&) = delete;
  MNoteController& operator=(const MNoteController&) = delete;

  void SetUndefined();
  bool IsDefined() const { return !m_ParameterName.IsEmpty(); }
  void Store(MXmlStore& store);
  // [main-thread] As MController::UpdateParameterAssociation.
  void UpdateParameterAssociation();
  MParameter* GetTarget() const;
  // The key modes' value for note (bend in semitones): Value + (MaxValue − Value) × the
  // note's position, 0..1; false for a note outside the note range while out-of-range notes
  // are off, and for the other modes. A note range of one key (NoteMin = NoteMax) is a
  // step: the top from that key up, the bottom below it.
  bool GetValue(int note, double bend, double& out) const;
  // Whether the controller listens to channel byte (its channel 0 or byte + 1).
  bool TakesChannel(int channelByte) const { return m_Channel == 0 || m_Channel == channelByte + 1; }

  MAudioPlugin* m_Plugin;
  MParameterBool m_Enabled;
  // The target values at the low and high end, in the target's units (bound to the target
  // index).
  MParameterTextProxy_FromAudioPlugin m_Value;
  MParameterTextProxy_FromAudioPlugin m_MaxValue;
  MParameterIntT<MValueIntSigned> m_Shift;
  int32_t m_ParameterIndex = -1;
  MStringT<60> m_ParameterName;
  int32_t m_Mode = MNoteControllerMode::Logarithmic;
  int32_t m_Channel = 0;
  int32_t m_Note = 48;
  int32_t m_NoteMin = 0;
  int32_t m_NoteMax = 127;
  bool m_OutOfRangeNotes = false;
};
