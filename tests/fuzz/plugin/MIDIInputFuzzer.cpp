// Host MIDI bytes through a small processor tree: the parser with its 14-bit pairing, the
// note counting with both pedals, all-notes-off and panic, a retrigger child with narrow
// settings and a masked child. Any message is acceptable; the counters must stay
// consistent and nothing may read beyond the message. The same bytes then reach a plug-in
// whose arpeggiator takes its input notes and pedal (settings from the first bytes) and
// plays between the messages: held counts never go negative and pending note-offs always
// lie ahead.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modulation/MArp.h"
#include "plugin/MAudioPlugin.h"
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
class ArpHost : public MAudioPlugin {
 public:
  ArpHost() : MAudioPlugin(MPluginCreateParams{nullptr, "Arp", ""}), m_Arpeggiator(*this) {
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Arp = &m_Arpeggiator;
  }
  ~ArpHost() override { m_Arp = nullptr; }
  void GenerateMIDIEvent(int offset, char* bytes) override {
    if (offset < 0 || (bytes[0] & 0x80) == 0) __builtin_trap();
  }
  MAudioPlugin::MArp m_Arpeggiator;
};

void RunArpeggiator(const uint8_t* data, size_t size) {
  static ArpHost host;
  MAudioPlugin::MArp& arp = host.m_Arpeggiator;
  arp.Initialize();
  host.ClearMIDI();
  uint8_t setting[6] = {};
  for (size_t i = 0; i < 6 && i < size; ++i) setting[i] = data[i];
  arp.m_Enabled.m_Storage.SetQuietly(setting[0] & 1);
  arp.m_Hold.m_Storage.SetQuietly((setting[0] >> 1) & 1);
  arp.m_AutoReset = (setting[0] >> 2) & 1;
  arp.m_IgnoreVelocity = (setting[0] >> 3) & 1;
  arp.m_Channel.m_Value.m_Storage.SetQuietly(setting[1] % 17);
  arp.m_Rate.m_Value.m_Storage.SetQuietly(setting[2] % 10);
  arp.m_Octaves.m_Value.m_Storage.SetQuietly(1 + setting[3] % 5);
  arp.m_Steps.m_Value.m_Storage.SetQuietly(1 + setting[4] % 32);
  arp.m_Shuffle.m_Value.m_Storage.SetQuietly(setting[5] / 127.5);
  MAudioPlugin::MArp::MBank& bank = *arp.GetBank(1);
  bank = MAudioPlugin::MArp::MBank();
  for (int s = 0; s < MAudioPlugin::MArp::kSteps; ++s) bank.m_Matrix[17 + s % 8][s] = 1;
  host.m_MIDISampleRate = 48000;
  host.m_MIDIState.m_Tempo = 120 + setting[2];
  host.m_MIDIState.m_PositionInBeats = setting[3];
  host.m_MIDIState.m_Flags = setting[4] & MMIDIState::kPlaying;
  for (size_t i = 0; i + 3 <= size; i += 3) {
    char bytes[3];
    std::memcpy(bytes, data + i, 3);
    host.ProcessMIDIEvent(0, bytes);
    arp.Process(1 + data[i + 2] % 256);
    for (int n = 0; n < MMIDIProcessorBase::kNotes; ++n)
      if (arp.m_HeldCount[n] < 0) __builtin_trap();
    for (const MMIDINoteParams& e : arp.m_Pending)
      if (e.m_SampleOffset < 0) __builtin_trap();
  }
  Check(host);
  Check(arp);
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
  RunArpeggiator(data, size);
  return 0;
}
