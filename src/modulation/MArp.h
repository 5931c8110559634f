#pragma once
// MAudioPlugin::MArp: the arpeggiator. What is here so far is its reset, which the engine
// runs when the voices are destroyed; the note counting and its per-block step come with
// the MIDI-control system.
#include "plugin/MAudioPlugin.h"

class MAudioPlugin::MArp {
 public:
  MArp() = default;
  MArp(const MArp&) = delete;
  MArp& operator=(const MArp&) = delete;
  virtual ~MArp() = default;

  // [main-thread] Forgets held notes and restarts the pattern.
  virtual void Initialize() { ++m_ResetCount; }

  // How often it was reset (read by tests and the editor's display of the pattern start).
  int m_ResetCount = 0;
};
