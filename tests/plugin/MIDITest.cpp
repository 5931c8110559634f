// MIDI input: the parser's scales and masks, the note counting with both pedals, the
// forwarding tree with its masks and filters, the retrigger processor's decision and store,
// and the note messages a processor sends out.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "plugin/MMIDIProcessor.h"
#include "plugin/MMIDIResetProcessor.h"
#include "support/ResidentPages.h"

namespace {

struct NoteRecord {
  int channel, note, kind;
  double velocity;
  int noteCount, channelCount;
  bool held;
  bool operator==(const NoteRecord&) const = default;
};

// A processor that records what reaches its handlers and what it sends out.
class Recorder : public MMIDIProcessor {
 public:
  void ProcessNote(MMIDINoteParams& p) override {
    m_Notes.push_back({p.m_Channel, p.m_Note, p.m_Kind, p.m_Velocity, p.m_NoteCount, p.m_ChannelCount, p.m_Held});
  }
  bool ProcessMIDIController(int offset, double time, char channel, char controller, double value) override {
    m_Controllers.push_back({controller, value});
    return MMIDIProcessor::ProcessMIDIController(offset, time, channel, controller, value);
  }
  void ProcessPitchBend(int offset, double time, char channel, double value) override {
    m_Values.push_back(value);
    MMIDIProcessor::ProcessPitchBend(offset, time, channel, value);
  }
  void ProcessAftertouch(MMIDINoteParams& p) override {
    m_Values.push_back(p.m_Velocity);
    MMIDIProcessor::ProcessAftertouch(p);
  }
  void GenerateMIDIEvent(int offset, char* bytes) override {
    m_Sent.push_back({offset, static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
                      static_cast<unsigned char>(bytes[2]), static_cast<unsigned char>(bytes[3])});
  }
  int Send(int b0, int b1 = 0, int b2 = 0) {
    char bytes[4] = {static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2), 0};
    return ProcessMIDIEvent(0, bytes);
  }
  std::vector<NoteRecord> m_Notes;
  std::vector<std::pair<int, double>> m_Controllers;
  std::vector<double> m_Values;
  std::vector<std::vector<int>> m_Sent;
};

// A child that only counts what arrives.
class Child : public Recorder {};

TEST(MIDIParser, ScalesAndResults) {
  struct Case {
    int b0, b1, b2, result;
    int controller;  // -1: no controller expected
    double value;
  };
  const Case cases[] = {
      {0xB0, 1, 0, 0, 1, 0.0},           {0xB0, 1, 1, 0, 1, 0.0},
      {0xB0, 1, 64, 0, 1, 0.5},          {0xB0, 1, 127, 0, 1, 1.0},
      {0xB0, 39, 100, 0, 39, 99 / 126.0},  // 39 without its partner: itself, 7-bit
      {0xB0, 64 | 0x80, 127, 1, 64, 1.0},  // data bytes are masked: controller 192 is 64
      {0xC0, 5, 0, 0, -1, 0},            {0x40, 1, 2, 0, -1, 0},  // a data byte first
      {0xF8, 0, 0, 0, -1, 0},            {0xF0, 1, 2, 0, -1, 0},
  };
  for (const Case& c : cases) {
    Recorder r;
    EXPECT_EQ(r.Send(c.b0, c.b1, c.b2), c.result) << std::hex << c.b0 << " " << c.b1;
    if (c.controller < 0) {
      EXPECT_TRUE(r.m_Controllers.empty());
      continue;
    }
    ASSERT_FALSE(r.m_Controllers.empty()) << c.b1;
    EXPECT_EQ(r.m_Controllers[0].first, c.controller);
    EXPECT_DOUBLE_EQ(r.m_Controllers[0].second, c.value) << c.b1 << " " << c.b2;
  }
}

TEST(MIDIParser, FourteenBitControllerPairs) {
  Recorder r;
  EXPECT_EQ(r.Send(0xB3, 7, 64), 1);
  EXPECT_DOUBLE_EQ(r.m_LastVolume, 0.5) << "7 acts at once with its 7-bit value";
  EXPECT_EQ(r.Send(0xB3, 39, 0), 1);
  ASSERT_EQ(r.m_Controllers.size(), 2u);
  EXPECT_EQ(r.m_Controllers[1].first, 7) << "39 is reported as its partner";
  EXPECT_DOUBLE_EQ(r.m_Controllers[1].second, (64 * 128 - 1) / 16382.0);
  EXPECT_DOUBLE_EQ(r.m_LastVolume, (64 * 128 - 1) / 16382.0);
  r.Send(0xB3, 39, 5);
  EXPECT_EQ(r.m_Controllers[2].first, 39) << "the pair is used once";
  r.Send(0xB3, 7, 127);
  r.Send(0xB3, 39, 127);
  EXPECT_DOUBLE_EQ(r.m_Controllers[4].second, 1.0);
}

TEST(MIDIParser, BendAndPressure) {
  Recorder r;
  EXPECT_EQ(r.Send(0xE0, 0x00, 0x40), 1);
  EXPECT_EQ(r.Send(0xE0, 0x00, 0x00), 1);
  EXPECT_EQ(r.Send(0xE0, 0x7F, 0x7F), 1);
  EXPECT_EQ(r.Send(0xA2, 60, 127), 1);
  EXPECT_EQ(r.Send(0xD2, 1, 0), 1);
  EXPECT_EQ(r.Send(0xD2, 0, 0), 1);
  EXPECT_EQ(r.m_Values, (std::vector<double>{0.0, -1.0, 8191 / 8192.0, 126 / 127.0, 0.0, 0.0}));
  EXPECT_DOUBLE_EQ(r.m_LastPitchBend, 8191 / 8192.0);
}

TEST(MIDIParser, NotesAndTheirTime) {
  Recorder r;
  r.m_MIDIState.m_Tempo = 120;
  r.m_MIDIState.m_PositionInBeats = 4;
  r.m_MIDISampleRate = 48000;
  EXPECT_EQ(r.Send(0x91, 60, 127), 1);
  EXPECT_EQ(r.Send(0x91, 60 | 0x80, 0), 1) << "velocity 0 is a note-off; the note byte is masked";
  EXPECT_EQ(r.m_Notes, (std::vector<NoteRecord>{{1, 60, 1, 1.0, 1, 1, false}, {1, 60, 0, 0.0, 0, 0, false}}));
  struct TimeProbe : Recorder {
    double m_Time = -1;
    void ProcessNote(MMIDINoteParams& p) override { m_Time = p.m_Time; }
  } t;
  t.m_MIDIState.m_Tempo = 120;
  t.m_MIDIState.m_PositionInBeats = 4;
  t.m_MIDISampleRate = 48000;
  char on[4] = {char(0x90), 60, 100, 0};
  t.ProcessMIDIEvent(24000, on);
  EXPECT_DOUBLE_EQ(t.m_Time, 5.0) << "half a second at 120 BPM is one beat";
}

TEST(MIDICounting, SustainDefersNoteOffs) {
  Recorder r;
  r.Send(0x90, 60, 100);
  r.Send(0xB0, 64, 127);
  ASSERT_TRUE(r.IsSustainDown());
  r.Send(0x80, 60, 64);
  EXPECT_EQ(r.m_Notes.back(), (NoteRecord{0, 60, 0, 64 / 127.0, 1, 1, true})) << "taken over, counts unchanged";
  r.Send(0xB5, 64, 0);  // the pedal is one for all channels
  EXPECT_EQ(r.m_Notes.back(), (NoteRecord{0, 60, 0, 0.0, 0, 0, false}));
  EXPECT_EQ(r.m_Notes.size(), 3u);
  // Two instances, one released under the pedal: one owed note-off, one instance sounds.
  r.Send(0x90, 62, 100);
  r.Send(0x90, 62, 100);
  r.Send(0xB0, 64, 64);
  r.Send(0x80, 62, 0);
  r.Send(0xB0, 64, 63);
  EXPECT_EQ(r.m_Notes.size(), 7u);
  EXPECT_EQ(r.m_Notes.back(), (NoteRecord{0, 62, 0, 0.0, 1, 1, false}));
  EXPECT_EQ(r.GetActiveCount(0, 62), 1);
  EXPECT_EQ(r.GetTotalNoteCount(), 1);
  // A note-off of a note that never sounded changes nothing and reads as held.
  r.Send(0x80, 70, 0);
  EXPECT_EQ(r.m_Notes.back(), (NoteRecord{0, 70, 0, 0.0, 0, 1, true}));
  // Released under the pedal without sounding: the pedal owes it nothing, and the notes
  // that do sound stay counted (a lowered channel count made the next note panic).
  r.Send(0xB0, 64, 127);
  r.Send(0x80, 71, 0);
  const size_t before = r.m_Notes.size();
  r.Send(0xB0, 64, 0);
  EXPECT_EQ(r.m_Notes.size(), before) << "no note-off for a note that never sounded";
  EXPECT_EQ(r.GetChannelNoteCount(0), 1);
  r.Send(0x90, 72, 100);
  EXPECT_EQ(r.GetActiveCount(0, 62), 1) << "still sounding: no panic";
  EXPECT_EQ(r.GetChannelNoteCount(0), 2);
}

TEST(MIDICounting, SostenutoCapturesTheSoundingNotes) {
  Recorder r;
  r.Send(0x90, 60, 100);
  r.Send(0x90, 64, 100);
  r.Send(0xB0, 66, 127);
  r.Send(0x80, 60, 0);
  EXPECT_TRUE(r.m_Notes.back().held);
  EXPECT_EQ(r.GetActiveCount(0, 60), 1);
  r.Send(0x90, 67, 100);
  r.Send(0x80, 67, 0);
  EXPECT_FALSE(r.m_Notes.back().held) << "played after the pedal went down: stops at once";
  EXPECT_EQ(r.GetActiveCount(0, 67), 0);
  r.m_Notes.clear();
  r.Send(0xB0, 66, 0);
  ASSERT_EQ(r.m_Notes.size(), 2u);
  EXPECT_EQ(r.m_Notes[0].note, 60);
  EXPECT_EQ(r.m_Notes[1].note, 64) << "captured notes end at pedal-up, key down or not";
  EXPECT_EQ(r.GetChannelNoteCount(0), 0);
}

// A processor's note rows are written only once their channel comes into use: on pages full
// of other bytes every count still starts from 0, also when a channel ClearMIDI took out of
// use comes back.
TEST(MIDICounts, AChannelsRowsStartFromZeroWhateverTheMemoryHeld) {
  struct Scribbler : Recorder {
    void Scribble(int channel) { std::memset(&m_Rows[channel], 0x5A, sizeof(ChannelRows)); }
  };
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = (sizeof(Scribbler) + page - 1) / page * page;
  for (const int fill : {-1, 0x5A}) {
    SCOPED_TRACE(fill);
    void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    if (fill >= 0) std::memset(region, fill, size);
    Scribbler* p = new (region) Scribbler;  // default-initialised, as a plug-in object is
    p->Send(0x93, 60, 100);
    p->Send(0x93, 60, 100);
    EXPECT_EQ(p->GetActiveCount(3, 60), 2);
    EXPECT_EQ(p->GetActiveCount(3, 61), 0);
    EXPECT_EQ(p->GetSostenutoCount(3, 60), 0);
    EXPECT_EQ(p->GetTotalNoteCount(), 2);
    p->Send(0xB3, 64, 127);
    p->Send(0x83, 60, 0);
    EXPECT_EQ(p->GetSustainedCount(3, 60), 1);
    EXPECT_EQ(p->GetSustainedCount(3, 61), 0);
    p->ClearMIDI();
    p->Scribble(3);
    p->Send(0x93, 61, 100);
    EXPECT_EQ(p->GetActiveCount(3, 61), 1);
    EXPECT_EQ(p->GetActiveCount(3, 60), 0);
    EXPECT_EQ(p->GetSustainedCount(3, 60), 0);
    EXPECT_EQ(p->GetSostenutoCount(3, 61), 0);
    EXPECT_EQ(p->GetTotalNoteCount(), 1);
    p->~Scribbler();
    munmap(region, size);
  }
}

// The note rows take no room in the processor object, whose pages the heap may have written
// before: they are pages of their own that the constructor leaves unwritten, a channel's
// first note writes only the page of its rows, and playing and releasing with both pedals on
// every channel writes no page of the object the constructor left unwritten while the counts
// stay right.
TEST(MIDICounts, NoteRowsLieOutsideTheProcessorObject) {
  struct RowWatcher : Recorder {
    int RowPagesWritten() const {
      const float* rows = reinterpret_cast<const float*>(m_Rows);
      return ResidentPages(rows, rows + kChannels * sizeof(ChannelRows) / sizeof(float));
    }
  };
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = (sizeof(RowWatcher) + page - 1) / page * page;
  void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  const float* begin = static_cast<const float*>(region);
  const float* end = begin + size / sizeof(float);
  RowWatcher* p = new (region) RowWatcher;
  const int written = ResidentPages(begin, end);
  EXPECT_EQ(p->RowPagesWritten(), 0);
  p->Send(0x90, 60, 100);
  EXPECT_EQ(p->RowPagesWritten(), 1);
  p->Send(0xB0, 64, 127);
  p->Send(0xB0, 66, 127);
  for (int channel = 0; channel < MMIDIProcessorBase::kChannels; ++channel)
    for (int note = 0; note < MMIDIProcessorBase::kNotes; ++note) {
      p->Send(0x90 | channel, note, 100);
      p->Send(0x80 | channel, note, 0);
    }
  EXPECT_EQ(p->GetTotalNoteCount(), 16 * 128 + 1);
  EXPECT_EQ(p->GetSustainedCount(15, 127), 1);
  EXPECT_EQ(p->GetSostenutoCount(0, 60), 1);
  p->m_Notes.clear();
  p->Send(0xB0, 64, 0);
  p->Send(0xB0, 66, 0);
  EXPECT_EQ(p->m_Notes.size(), 16u * 128u) << "every owed note-off, once";
  EXPECT_EQ(p->GetTotalNoteCount(), 1) << "the first note's key is still down";
  EXPECT_EQ(p->GetActiveCount(0, 60), 1);
  EXPECT_EQ(ResidentPages(begin, end), written) << "of " << size / page << " pages";
  p->~RowWatcher();
  munmap(region, size);
}

TEST(MIDITree, ForwardingMasksFiltersAndAllNotesOff) {
  struct Refuse : MMIDIFilter {
    bool ProcessNote(MMIDINoteParams&) override { return false; }
    bool ProcessMIDIController(int, double, char, char, double) override { return true; }
    bool ProcessSustain(int, double, char, char, double) override { return true; }
  } refuse;
  Recorder parent;
  Child all, noChannel3, lowNotes, filtered, disabled;
  noChannel3.m_MIDIChannelMask &= ~(1u << 3);
  lowNotes.m_MIDIHighestNote = 59;
  filtered.m_MIDIFilter = &refuse;
  disabled.m_MIDIEnabled = false;
  for (Child* c : {&all, &noChannel3, &lowNotes, &filtered, &disabled}) parent.m_MIDIChildren.Add(c);
  parent.Send(0x93, 60, 100);
  parent.Send(0x95, 40, 100);
  EXPECT_EQ(all.m_Notes.size(), 2u);
  EXPECT_EQ(noChannel3.m_Notes.size(), 1u);
  EXPECT_EQ(lowNotes.m_Notes.size(), 1u);
  EXPECT_TRUE(filtered.m_Notes.empty());
  EXPECT_TRUE(disabled.m_Notes.empty());
  EXPECT_EQ(all.GetActiveCount(3, 60), 1) << "children count for themselves";
  // A disabled child still gets all-notes-off; the children hear the controller twice
  // (their own handler and the parent's), which ends in the same state.
  disabled.m_MIDIEnabled = true;
  disabled.Send(0x90, 1, 1);
  disabled.m_MIDIEnabled = false;
  parent.m_Notes.clear();
  EXPECT_EQ(parent.Send(0xB5, 123, 0), 1);
  EXPECT_EQ(parent.m_Notes.size(), 2u) << "notes on channels 3 and 5 end";
  EXPECT_EQ(parent.GetTotalNoteCount(), 0);
  EXPECT_EQ(disabled.GetTotalNoteCount(), 0);
  EXPECT_EQ(all.GetTotalNoteCount(), 0);
  ASSERT_FALSE(disabled.m_Notes.empty());
  EXPECT_EQ(disabled.m_Notes.back().kind, 0);
  EXPECT_THROW(parent.m_MIDIChildren.Delete(9), MException);
}

TEST(MIDIOut, GenerateNoteBytes) {
  Recorder r;
  r.GenerateNote(17, 3, 60, 0.5, 1);
  r.GenerateNote(18, 15, 127, 1.0, 1);
  r.GenerateNote(19, 3, 60, 0.0, 0);
  EXPECT_EQ(r.m_Sent, (std::vector<std::vector<int>>{
                          {17, 0x93, 60, 64, 1}, {18, 0x9F, 127, 127, 1}, {19, 0x83, 60, 0, 1}}));
}

class Retrigger : public MMIDIResetProcessor {
 public:
  void MIDIReset() override { ++m_Resets; }
  int m_Resets = 0;
};

TEST(MIDIRetrigger, WhichNotesRestart) {
  Recorder plug;
  Retrigger lfo;
  plug.m_MIDIChildren.Add(&lfo);
  EXPECT_EQ(MStringT<60>::CompareStringsCS(lfo.m_MIDIProcessorName, 0, MStringT<60>("MIDI reset - (Re)Trigger"), 0,
                                          2147483647),
            0);
  plug.Send(0x90, 60, 100);
  EXPECT_EQ(lfo.m_Resets, 0) << "off by default";
  lfo.m_ResetEnabled = true;
  plug.Send(0x90, 62, 100);
  plug.Send(0x80, 62, 0);
  EXPECT_EQ(lfo.m_Resets, 1) << "note-ons only by default";
  plug.Send(0xB0, 123, 0);
  // Only the first key of a chord; after all keys are up the next key restarts again.
  lfo.m_Resets = 0;
  lfo.m_NoteOnOnlyFirst = true;
  plug.Send(0x90, 60, 100);
  plug.Send(0x90, 64, 100);
  plug.Send(0x80, 60, 0);
  plug.Send(0x80, 64, 0);
  plug.Send(0x90, 67, 100);
  EXPECT_EQ(lfo.m_Resets, 2);
  plug.Send(0xB0, 123, 0);
  // Only the last key up; with the pedal down only its release of the last note.
  lfo.m_Resets = 0;
  lfo.m_NoteOn = false;
  lfo.m_NoteOff = lfo.m_NoteOffOnlyLast = true;
  plug.Send(0x90, 60, 100);
  plug.Send(0x90, 64, 100);
  plug.Send(0x80, 60, 0);
  EXPECT_EQ(lfo.m_Resets, 0);
  plug.Send(0x80, 64, 0);
  EXPECT_EQ(lfo.m_Resets, 1);
  plug.Send(0x90, 60, 100);
  plug.Send(0xB0, 64, 127);
  plug.Send(0x80, 60, 0);
  EXPECT_EQ(lfo.m_Resets, 1) << "the pedal keeps the channel sounding";
  plug.Send(0xB0, 64, 0);
  EXPECT_EQ(lfo.m_Resets, 2) << "the pedal's note-off (velocity 0) ends the last note";
  lfo.m_MinVelocity = 0.1;
  plug.Send(0x90, 60, 100);
  plug.Send(0xB0, 64, 127);
  plug.Send(0x80, 60, 0);
  plug.Send(0xB0, 64, 0);
  EXPECT_EQ(lfo.m_Resets, 2);
}

TEST(MIDIRetrigger, ChannelNoteAndVelocityRanges) {
  struct Case {
    int channelSetting, minNote, maxNote;
    double maxVelocity;
    int channel, note;
    double velocity;
    bool restarts;
  };
  const Case cases[] = {
      {1, 0, 127, 1, 0, 60, 0.5, true},          {1, 0, 127, 1, 1, 60, 0.5, false},
      {0, 0, 127, 1, 9, 60, 0.5, true},          {0, 61, 127, 1, 0, 60, 0.5, false},
      {0, 0, 59, 1, 0, 60, 0.5, false},          {0, 60, 60, 1, 0, 60, 0.5, true},
      {0, 0, 127, 0.5, 0, 60, 0.5, true},        {0, 0, 127, 0.5, 0, 60, 0.5 + 1e-9, false},
  };
  for (const Case& c : cases) {
    Retrigger lfo;
    lfo.m_ResetEnabled = true;
    lfo.m_Channel = c.channelSetting;
    lfo.m_MinNote = c.minNote;
    lfo.m_MaxNote = c.maxNote;
    lfo.m_MaxVelocity = c.maxVelocity;
    MMIDINoteParams p;
    p.m_Channel = static_cast<int8_t>(c.channel);
    p.m_Note = static_cast<int8_t>(c.note);
    p.m_Kind = MMIDINoteParams::kNoteOn;
    p.m_Velocity = c.velocity;
    lfo.ProcessNotePerform(p, 1);
    EXPECT_EQ(lfo.m_Resets, c.restarts ? 1 : 0) << c.channelSetting << " " << c.note << " " << c.velocity;
  }
}

TEST(MIDIRetrigger, StoreWritesOnlyChangesAndLoadsDefaults) {
  Retrigger lfo;
  MXmlItem saved("MIDIReset");
  MXmlStore save(MXmlStore::kSave, &saved);
  lfo.Store(save);
  EXPECT_EQ(saved.GetAttributeCount(), 0);
  EXPECT_DOUBLE_EQ(lfo.GetOscillatorMax(), 1.0);
  lfo.m_ResetEnabled = true;
  lfo.m_NoteOn = false;
  lfo.m_Channel = 16;
  lfo.m_Phase = 0.25;
  lfo.m_MaxVelocity = 1 - 1e-11;  // within 1e-10 of the default: not written
  lfo.m_SingleShotReset = false;
  EXPECT_DOUBLE_EQ(lfo.GetOscillatorMax(), 0.9998779296875);
  lfo.Store(save);
  EXPECT_EQ(saved.GetAttributeCount(), 5);
  Retrigger loaded;
  loaded.m_MinNote = 50;
  MXmlStore load(0, &saved);
  loaded.Store(load);
  EXPECT_TRUE(loaded.m_ResetEnabled);
  EXPECT_FALSE(loaded.m_NoteOn);
  EXPECT_EQ(loaded.m_Channel, 16);
  EXPECT_DOUBLE_EQ(loaded.m_Phase, 0.25);
  EXPECT_FALSE(loaded.m_SingleShotReset);
  EXPECT_EQ(loaded.m_MinNote, 0) << "a missing key loads the default";
  MXmlItem empty("MIDIReset");
  MXmlStore loadEmpty(0, &empty);
  loaded.Store(loadEmpty);
  EXPECT_TRUE(loaded.m_NoteOn);
  EXPECT_TRUE(loaded.m_SingleShotReset);
  EXPECT_FALSE(loaded.m_ResetEnabled);
}

}  // namespace
