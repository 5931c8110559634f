#pragma once
// MMIDIOutBase: the output side of every plug-in's MIDI processor. A note becomes the four
// bytes of a short message, handed to GenerateMIDIEvent, which a plug-in overrides to pass
// it to its host (the arpeggiator sends its notes this way).
#include <algorithm>
#include <cmath>

class MMIDIOutBase {
 public:
  // [audio-thread] Sends one short message at sample offset of the current block. The
  // base drops it.
  virtual void GenerateMIDIEvent(int /*sampleOffset*/, char* /*bytes*/) {}

  // [audio-thread, lock-free] Note-on (on non-zero) or note-off: status 0x90 or 0x80 with
  // the channel, the note, velocity x 127 rounded to the nearest integer (a tie goes to the
  // even one: 0.5 gives 64) and a fourth byte 1. Callers pass channel 0..15, note 0..127
  // and velocity 0..1; anything else is masked or limited so the message stays well formed.
  void GenerateNote(int sampleOffset, char channel, char note, double velocity, char on) {
    const double v = std::isnan(velocity) ? 0.0 : std::clamp(velocity, 0.0, 1.0);
    char bytes[4] = {static_cast<char>((on ? 0x90 : 0x80) | (channel & 0x0F)), static_cast<char>(note & 0x7F),
                     static_cast<char>(std::nearbyint(v * 127.0)), 1};
    GenerateMIDIEvent(sampleOffset, bytes);
  }

 protected:
  // Owners destroy it as part of the derived object.
  ~MMIDIOutBase() = default;
};
