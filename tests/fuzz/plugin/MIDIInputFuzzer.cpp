// Host MIDI bytes through a small processor tree: the parser with its 14-bit pairing, the
// note counting with both pedals, all-notes-off and panic, a retrigger child with narrow
// settings and a masked child. Any message is acceptable; the counters must stay
// consistent and nothing may read beyond the message.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugin/MMIDIProcessor.h"
#include "plugin/MMIDIResetProcessor.h"

namespace {
class Retrigger : public MMIDIResetProcessor {
 public:
  void MIDIReset() override { ++m_Resets; }
  long m_Resets = 0;
};

class Processor : public MMIDIProcessor {
 public:
  void ProcessNote(MMIDINoteParams& p) override {
    if (p.m_NoteCount < 0 || p.m_ChannelCount < 0) __builtin_trap();
  }
};

void Check(const MMIDIProcessorBase& p) {
  for (int ch = 0; ch < MMIDIProcessorBase::kChannels; ++ch) {
    int sum = 0;
    for (int n = 0; n < MMIDIProcessorBase::kNotes; ++n) {
      const int a = p.GetActiveCount(ch, n);
      if (a < 0 || p.GetSustainedCount(ch, n) < 0 || p.GetSostenutoCount(ch, n) < 0) __builtin_trap();
      if (p.GetChannelNoteCount(ch) < a) __builtin_trap();
      sum += a;
    }
    if (sum != p.GetChannelNoteCount(ch)) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Processor root;
  Retrigger retrigger;
  retrigger.m_ResetEnabled = true;
  retrigger.m_NoteOff = retrigger.m_NoteOnOnlyFirst = retrigger.m_NoteOffOnlyLast = true;
  retrigger.m_Channel = 3;
  retrigger.m_MinNote = 40;
  Processor masked;
  masked.m_MIDIChannelMask = 0x5555;
  masked.m_MIDILowestNote = 30;
  masked.m_MIDIHighestNote = 90;
  root.m_MIDIChildren.Add(&retrigger);
  root.m_MIDIChildren.Add(&masked);
  root.m_MIDIState.m_Tempo = 120;
  root.m_MIDIState.m_PositionInBeats = 0;
  // Each message takes exactly three bytes from the input (the parser's minimum).
  for (size_t i = 0; i + 3 <= size; i += 3) {
    char bytes[3];
    std::memcpy(bytes, data + i, 3);
    root.ProcessMIDIEvent(static_cast<int>(i), bytes);
  }
  Check(root);
  Check(retrigger);
  Check(masked);
  root.GenerateNote(0, static_cast<char>(size), static_cast<char>(size >> 3), static_cast<double>(size) / 97.0, 1);
  return 0;
}
