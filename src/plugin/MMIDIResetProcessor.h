#pragma once
// MMIDIResetProcessor: a MIDI processor that turns selected notes into a restart of its
// owner. Every modulator of a plug-in derives from it and is a child of the plug-in's MIDI
// processor, so a note that passes the settings below restarts the modulator's cycle at
// "Phase" (the owner's MIDIReset).
//
// The decision sees every note-on and note-off the counting passes on, including the
// note-offs a pedal takes over (their counts unchanged) and the deferred note-offs of a
// pedal release (velocity 0); it ignores whether the note is held.
//
// Threads: ProcessNote runs on the audio thread inside the road; the settings change on
// the main thread through Store and the owner's editor (plain values, read once per note).
#include "plugin/MMIDIProcessor.h"

class MXmlStore;

class MMIDIResetProcessor : public MMIDIProcessorBase {
 public:
  // Named "MIDI reset - (Re)Trigger"; all settings at their defaults.
  MMIDIResetProcessor();
  MMIDIResetProcessor(const MMIDIResetProcessor&) = delete;
  MMIDIResetProcessor& operator=(const MMIDIResetProcessor&) = delete;

  // [audio-thread] Restarts the owner (MIDIReset) when the note passes: "Enabled"; a
  // note-on with "NoteOn" (and with "NoteOnOnlyFirst" only as the channel's single
  // sounding note), a note-off with "NoteOff" (and with "NoteOffOnlyLast" only when the
  // channel is silent after it); the note within "MinNote".."MaxNote"; "Channel" 0 or
  // the record's channel + 1; the velocity within "MinVelocity".."MaxVelocity" give or
  // take 1e-10. Waits for a holder of the lock to finish first.
  void ProcessNote(MMIDINoteParams& params) override;
  // [audio-thread] The owner restarts its cycle at "Phase".
  virtual void MIDIReset() = 0;
  // The last phase of a single-shot cycle: 1.0 with "SingleShotReset" (the output returns
  // to where the cycle started), else the last of the 8192 table positions (it holds).
  double GetOscillatorMax() const { return m_SingleShotReset ? 1.0 : 1.0 - 1.0 / 8192.0; }
  // [main-thread] Saves the settings that differ from their defaults as attributes of the
  // store's item (doubles when 1e-10 or more apart), or loads every setting, taking the
  // default where an attribute is missing.
  void Store(MXmlStore& store);

  // ---- Settings (stored keys in quotes) ----------------------------------------------------
  bool m_ResetEnabled = false;         // "Enabled"
  bool m_NoteOn = true;                // "NoteOn"
  bool m_NoteOnOnlyFirst = false;      // "NoteOnOnlyFirst"
  bool m_NoteOff = false;              // "NoteOff"
  bool m_NoteOffOnlyLast = false;      // "NoteOffOnlyLast"
  double m_MinVelocity = 0;            // "MinVelocity", 0..1
  double m_MaxVelocity = 1;            // "MaxVelocity", 0..1
  int32_t m_Channel = 0;               // "Channel": 0 any, 1..16 that channel only
  int32_t m_MinNote = 0;               // "MinNote"
  int32_t m_MaxNote = 127;             // "MaxNote"
  double m_Phase = 0;                  // "Phase", 0..1: where the owner restarts
  bool m_SingleShot = false;           // "SingleShot": read by the owner
  bool m_SingleShotReset = true;       // "SingleShotReset": see GetOscillatorMax

 protected:
  ~MMIDIResetProcessor() = default;
};
