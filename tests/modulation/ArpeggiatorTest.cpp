// The arpeggiator's note intake and step engine, and the plug-in's MIDI routing into it, on a
// plug-in that records where every note goes: an attached MIDI output, its own note
// handling and its host output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modulation/MArp.h"
#include "modulation/MController.h"
#include "modulation/MLFO.h"
#include "params/MParameterDouble.h"
#include "params/MValueGain.h"
#include "plugin/MAudioPlugin.h"

namespace {

// One note event as a recipient saw it: 'o' the attached output, 'c' the plug-in's own note
// handling, 'h' the host output; 's' a sustain message at the output.
struct Seen {
  char where;
  int offset;
  int channel;
  int note;
  bool on;
  int velocity;  // 0..127 as the host gets it; the others scaled the same way
};

class RecordingOutput : public MMIDIProcessorBase {
 public:
  explicit RecordingOutput(std::vector<Seen>& log) : m_Log(log) {}
  void ProcessNotePerform(MMIDINoteParams& p, char) override {
    m_Log.push_back({'o', p.m_SampleOffset, p.m_Channel, p.m_Note, p.m_Kind == MMIDINoteParams::kNoteOn,
                     static_cast<int>(p.m_Velocity * 127 + 0.5)});
  }
  // An output that only records: controllers are not turned into pedals here.
  bool ProcessMIDIController(int, double, char, char, double) override { return false; }
  void ProcessSustain(int offset, double, char channel, char down, double) override {
    m_Log.push_back({'s', offset, channel, 0, down != 0, 0});
  }
  std::vector<Seen>& m_Log;
};

// A restart counter in place of an LFO's phase restart.
class CountingLFO : public MAudioPlugin::MLFO {
 public:
  explicit CountingLFO(MAudioPlugin& plugin) : MLFO(plugin) {}
  void MIDIReset() override { ++m_Restarts; }
  int m_Restarts = 0;
};

class ArpModule : public MAudioPlugin {
 public:
  explicit ArpModule(int controllers = 0)
      : MAudioPlugin(MPluginCreateParams{nullptr, "Arp", ""}),
        m_Gain(MTypeStorage<double, double>(0.5), 0.0, 1.0),
        m_Output(m_Log),
        m_Arpeggiator(*this) {
    m_Gain.SetD(this, "Gain", "", "");
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = 0;
    m_Features.m_MIDIControllerCount = controllers;
    m_Arp = &m_Arpeggiator;
    m_MIDIChildren.Add(&m_Output);
    m_Arpeggiator.m_Enabled.m_Storage.SetQuietly(1);
    m_MIDISampleRate = 48000;
    m_MIDIState.m_Tempo = 120;
    m_MIDIState.m_PositionInBeats = 0;
  }
  ~ArpModule() override { m_Arp = nullptr; }

  void ProcessNote(MMIDINoteParams& p) override {
    m_Log.push_back({'c', p.m_SampleOffset, p.m_Channel, p.m_Note, p.m_Kind == MMIDINoteParams::kNoteOn,
                     static_cast<int>(p.m_Velocity * 127 + 0.5)});
    MAudioPlugin::ProcessNote(p);
  }
  void GenerateMIDIEvent(int offset, char* bytes) override {
    const int status = static_cast<unsigned char>(bytes[0]);
    m_Log.push_back({'h', offset, status & 0x0F, bytes[1], (status & 0xF0) == 0x90, bytes[2]});
  }

  // The arpeggiator's own clock: tempo, rate index and sample rate.
  void OwnClock(double tempo, int rate, double sampleRate) {
    m_Arpeggiator.m_Tempo.m_Value.m_Storage.SetQuietly(tempo);
    m_Arpeggiator.m_Rate.m_Value.m_Storage.SetQuietly(rate);
    m_MIDISampleRate = sampleRate;
  }
  void Send(int status, int d1, int d2) {
    char bytes[4] = {static_cast<char>(status), static_cast<char>(d1), static_cast<char>(d2), 0};
    ProcessMIDIEvent(0, bytes);
  }
  void Press(int note) { Send(0x90, note, 100); }
  void Release(int note) { Send(0x80, note, 0); }
  // The host's note-ons (or note-offs) of one block, in order.
  std::vector<Seen> Block(int n, bool on = true) {
    m_Log.clear();
    m_Arpeggiator.Process(n);
    std::vector<Seen> out;
    for (const Seen& s : m_Log)
      if (s.where == 'h' && s.on == on) out.push_back(s);
    return out;
  }
  MAudioPlugin::MArp::MBank& Bank() { return *m_Arpeggiator.GetBank(1); }
  // Only sequence row r on every step.
  void SequenceRow(int r) {
    for (auto& row : Bank().m_Matrix) std::fill(std::begin(row), std::end(row), 0);
    std::fill(std::begin(Bank().m_Matrix[r]), std::end(Bank().m_Matrix[r]), 1);
  }

  MParameterDoubleT<MValuePercents, double> m_Gain;
  std::vector<Seen> m_Log;
  RecordingOutput m_Output;
  MAudioPlugin::MArp m_Arpeggiator;
};

std::vector<int> Notes(const std::vector<Seen>& seen) {
  std::vector<int> out;
  for (const Seen& s : seen) out.push_back(s.note);
  return out;
}

TEST(ArpeggiatorSteps, OwnClockPlaysEveryStepToAllThreeRecipientsInOrder) {
  ArpModule m;
  m.OwnClock(90, 6, 44100);  // 29400 samples per beat, 8 steps per beat
  m.Press(60);
  m.Press(64);
  for (int block = 0; block < 3; ++block) {
    m.m_Log.clear();
    m.m_Arpeggiator.Process(29400);
    std::vector<Seen> host;
    for (const Seen& s : m.m_Log)
      if (s.where == 'h') host.push_back(s);
    ASSERT_EQ(host.size(), 16u) << "block " << block;
    for (int i = 0; i < 8; ++i) {
      const Seen& on = host[2 * i];
      const Seen& off = host[2 * i + 1];
      EXPECT_TRUE(on.on);
      EXPECT_EQ(on.note, i % 2 ? 64 : 60);
      EXPECT_EQ(on.offset, 3675 * i);
      EXPECT_EQ(on.channel, 0);
      EXPECT_EQ(on.velocity, 127);
      EXPECT_FALSE(off.on);
      EXPECT_EQ(off.note, on.note);
      EXPECT_EQ(off.offset - on.offset, 3673);
    }
    // Each event reaches the output, the plug-in's note handling and the host, in that order.
    ASSERT_GE(m.m_Log.size(), 6u);
    EXPECT_EQ(std::string() + m.m_Log[0].where + m.m_Log[1].where + m.m_Log[2].where, "och");
    EXPECT_EQ(m.m_Log[1].note, 60);
    EXPECT_EQ(std::string() + m.m_Log[3].where + m.m_Log[4].where + m.m_Log[5].where, "och");
    EXPECT_FALSE(m.m_Log[3].on);
  }
  EXPECT_EQ(m.m_Arpeggiator.m_Pending.capacity(), MAudioPlugin::MArp::kPendingReserve);
}

TEST(ArpeggiatorSteps, SequenceRowsOverTwoNotesInTwoOctaves) {
  struct Case {
    int row;
    int sequenceLength;
    std::vector<int> notes;  // C = 60, E = 64, a step a block
  };
  const Case cases[] = {
      {18, 32, {60, 64, 72, 76, 60}},
      {18, 3, {60, 64, 72, 60}},
      {19, 32, {60, 72, 64, 76, 60, 72}},
      {20, 32, {76, 72, 64, 60, 76}},
      {21, 32, {76, 64, 72, 60, 76}},
      {22, 32, {60, 64, 72, 76, 72, 64, 60, 64}},
      {23, 32, {60, 64, 72, 76, 76, 72, 64, 60, 60}},
      {12, 32, {60, 60}},
      {0, 32, {72, 72}},
      {14, 32, {60, 60}},  // held note (14 - 12) mod 2
      {15, 32, {64, 64}},
  };
  for (const Case& c : cases) {
    ArpModule m;
    m.OwnClock(120, 4, 48000);  // 6000 samples a step
    m.m_Arpeggiator.m_Octaves.m_Value.m_Storage.SetQuietly(2);
    m.m_Arpeggiator.m_SequenceLength.m_Value.m_Storage.SetQuietly(c.sequenceLength);
    m.SequenceRow(c.row);
    m.Press(60);
    m.Press(64);
    std::vector<int> played;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const std::vector<int> step = Notes(m.Block(6000));
      ASSERT_EQ(step.size(), 1u) << "row " << c.row << " step " << i;
      played.push_back(step[0]);
    }
    EXPECT_EQ(played, c.notes) << "row " << c.row << ", sequence length " << c.sequenceLength;
  }
}

TEST(ArpeggiatorSteps, ChordsRandomRowAndTheNoteRange) {
  ArpModule m;
  m.OwnClock(120, 4, 48000);
  m.SequenceRow(24);
  m.Press(60);
  m.Press(64);
  const std::vector<Seen> chord = m.Block(6000);
  ASSERT_EQ(chord.size(), 2u);
  EXPECT_EQ(Notes(chord), (std::vector<int>{60, 64}));
  EXPECT_EQ(chord[0].offset, chord[1].offset);

  // Octave offsets +2 and 0 on every step: 120 + 24 leaves the MIDI range and is skipped.
  ArpModule high;
  high.OwnClock(120, 4, 48000);
  for (auto& row : high.Bank().m_OctaveMatrix) std::fill(std::begin(row), std::end(row), 0);
  std::fill(std::begin(high.Bank().m_OctaveMatrix[0]), std::end(high.Bank().m_OctaveMatrix[0]), 1);
  std::fill(std::begin(high.Bank().m_OctaveMatrix[2]), std::end(high.Bank().m_OctaveMatrix[2]), 1);
  high.Press(60);
  high.Press(120);
  EXPECT_EQ(Notes(high.Block(6000)), (std::vector<int>{84, 60}));
  EXPECT_EQ(Notes(high.Block(6000)), (std::vector<int>{120}));

  // The random row plays held positions only, the same ones from the same seed.
  auto randomRun = [] {
    ArpModule r;
    r.OwnClock(120, 4, 48000);
    r.m_Arpeggiator.m_Octaves.m_Value.m_Storage.SetQuietly(3);
    r.SequenceRow(17);
    r.Press(60);
    r.Press(64);
    std::vector<int> notes;
    for (int i = 0; i < 40; ++i)
      for (int n : Notes(r.Block(6000))) notes.push_back(n);
    return notes;
  };
  const std::vector<int> first = randomRun();
  ASSERT_EQ(first.size(), 40u);
  for (int n : first) EXPECT_TRUE(n == 60 || n == 64 || n == 72 || n == 76 || n == 84 || n == 88) << n;
  EXPECT_EQ(first, randomRun());
}

TEST(ArpeggiatorIntake, HoldLatchesAndCountsNeverGoNegative) {
  ArpModule m;
  MAudioPlugin::MArp& arp = m.m_Arpeggiator;
  arp.m_Hold.m_Storage.SetQuietly(1);
  m.Press(60);
  EXPECT_EQ(arp.m_HeldCount[60], 1);
  EXPECT_TRUE(arp.m_NotesChanged);
  m.Release(60);
  EXPECT_EQ(arp.m_HeldCount[60], 1) << "with Hold note-offs change nothing";
  arp.m_NotesChanged = false;
  m.Press(60);
  EXPECT_EQ(arp.m_HeldCount[60], 0) << "pressed again: released";
  EXPECT_FALSE(arp.m_NotesChanged);

  arp.m_Hold.m_Storage.SetQuietly(0);
  m.Release(62);
  EXPECT_EQ(arp.m_HeldCount[62], 0);
  m.Send(0x90, 62, 127);
  m.Send(0x90, 62, 64);
  EXPECT_EQ(arp.m_HeldCount[62], 2);
  EXPECT_NEAR(arp.m_NoteVelocity[62], 64 / 127.0, 1e-12);
  m.Release(62);
  m.Release(62);
  m.Release(62);
  EXPECT_EQ(arp.m_HeldCount[62], 0);
}

TEST(ArpeggiatorIntake, AutoResetRestartsOnTheGrid) {
  // C and E held, steps of 6000 samples in blocks of 375; steps 0, 1, 2 play C, E, C, then G
  // comes in (a third held note) after `press` blocks.
  struct Case {
    bool autoReset;
    int press;         // blocks before the new note (a step is 16 blocks)
    int firstSample;   // where the next note-on comes
    int stepAfter;     // current step once that note played
    int note;          // the note it plays
  };
  const Case cases[] = {
      {true, 33, 12375, 1, 60},   // less than a tenth of a step after the grid point: at once
      {true, 34, 18000, 1, 60},   // else on the next grid point, as step 0 (up from C again)
      {false, 33, 18000, 4, 64},  // without AutoReset the pattern and the up counter run on
  };
  for (const Case& c : cases) {
    ArpModule m;
    m.OwnClock(120, 4, 48000);
    m.m_Arpeggiator.m_AutoReset = c.autoReset;
    m.Press(60);
    m.Press(64);
    int block = 0;
    std::vector<int> before;
    for (; block < c.press; ++block)
      for (int n : Notes(m.Block(375))) before.push_back(n);
    EXPECT_EQ(before, (std::vector<int>{60, 64, 60}));
    m.Press(67);
    int sample = -1, note = -1;
    for (; block < 64 && sample < 0; ++block) {
      const std::vector<Seen> seen = m.Block(375);
      if (!seen.empty()) {
        sample = block * 375 + seen[0].offset;
        note = seen[0].note;
      }
    }
    EXPECT_EQ(sample, c.firstSample) << "press after " << c.press << " blocks";
    EXPECT_EQ(note, c.note) << "press after " << c.press << " blocks, AutoReset " << c.autoReset;
    EXPECT_EQ(m.m_Arpeggiator.m_CurrentStep, c.stepAfter);
  }
}

TEST(ArpeggiatorPending, NoteOffsCrossBlocksAndInitializeDropsThem) {
  ArpModule m;
  m.OwnClock(90, 6, 44100);  // gate 3675
  m.m_Arpeggiator.m_Steps.m_Value.m_Storage.SetQuietly(1);
  for (auto& row : m.Bank().m_Matrix) std::fill(std::begin(row), std::end(row), 0);
  m.Bank().m_Matrix[18][0] = 1;
  m.Bank().m_LengthMatrix[0][0] = 1;
  m.Press(60);
  ASSERT_EQ(m.Block(1024).size(), 1u);
  EXPECT_TRUE(m.Block(1024, false).empty());
  EXPECT_TRUE(m.Block(1024, false).empty());
  const std::vector<Seen> off = m.Block(1024, false);
  ASSERT_EQ(off.size(), 1u) << "the note-off comes in the fourth block";
  EXPECT_EQ(off[0].offset, 601);

  ArpModule dropped;
  dropped.OwnClock(90, 6, 44100);
  dropped.Press(60);
  ASSERT_EQ(dropped.Block(1024).size(), 1u);
  ASSERT_EQ(dropped.m_Arpeggiator.m_Pending.size(), 1u);
  dropped.m_Arpeggiator.Initialize();
  EXPECT_TRUE(dropped.m_Arpeggiator.m_Pending.empty());
  for (int i = 0; i < 4; ++i) {
    dropped.Block(1024);
    for (const Seen& s : dropped.m_Log) EXPECT_NE(s.where, 'h') << "nothing is sent after Initialize";
  }
}

TEST(ArpeggiatorTiming, ShuffleDelaysOddSteps) {
  struct Case {
    double shuffle;
    std::vector<int> offsets;  // four steps of 6000 samples
  };
  const Case cases[] = {
      {0.0, {0, 6000, 12000, 18000}},
      {1.0, {0, 8000, 12000, 20000}},
      {2.0, {0, 9000, 12000, 21000}},
  };
  for (const Case& c : cases) {
    ArpModule m;
    m.OwnClock(120, 4, 48000);
    m.m_Arpeggiator.m_Shuffle.m_Value.m_Storage.SetQuietly(c.shuffle);
    m.Press(60);
    const std::vector<Seen> seen = m.Block(24000);
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(seen[i].offset, c.offsets[i], 1) << "shuffle " << c.shuffle << " step " << i;
  }
}

TEST(ArpeggiatorTiming, ProbabilityRowsOverTenThousandSteps) {
  // Rate 9 at 3200 beats per minute: a step every 37.5 samples, 1000 steps a block.
  auto count = [](int probabilityRow) {
    ArpModule m;
    m.OwnClock(3200, 9, 48000);
    for (auto& row : m.Bank().m_ProbabilityMatrix) std::fill(std::begin(row), std::end(row), 0);
    if (probabilityRow >= 0)
      std::fill(std::begin(m.Bank().m_ProbabilityMatrix[probabilityRow]),
                std::end(m.Bank().m_ProbabilityMatrix[probabilityRow]), 1);
    m.Press(60);
    int played = 0;
    for (int block = 0; block < 10; ++block) played += static_cast<int>(m.Block(37500).size());
    return played;
  };
  const int level1 = count(3);
  EXPECT_NEAR(level1, 4000, 200);
  const int none = count(-1);
  EXPECT_NEAR(none, 2000, 150);
  EXPECT_EQ(count(0), 10000);
  EXPECT_EQ(count(3), level1) << "seeded: the same every run";
}

TEST(ArpeggiatorSteps, HostTempoAndPositionWhilePlaying) {
  ArpModule m;
  m.m_Arpeggiator.m_AutoReset = false;
  m.m_MIDIState.m_Flags = MMIDIState::kPlaying;
  m.m_MIDIState.m_Tempo = 120;  // 24000 samples a beat, rate index 2: steps of 12000
  m.m_MIDIState.m_PositionInBeats = 10.25;
  m.Press(60);
  m.Press(64);
  // The host position 10.25 beats (4 samples earlier for the arpeggiator) puts the next
  // grid point at 10.5: step 21 mod 8 = 5 plays there.
  const std::vector<Seen> seen = m.Block(12000);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].offset, 6004);
  EXPECT_EQ(m.m_Arpeggiator.m_CurrentStep, 6);
  // A stopped transport runs on the arpeggiator's own time.
  m.m_MIDIState.m_Flags = 0;
  m.m_MIDIState.m_PositionInBeats = 50;
  const std::vector<Seen> on = m.Block(12000);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].offset, 6004) << "the time base goes on from where the host left it";
}

TEST(ArpeggiatorSteps, LFOsRestartWithThePatternAndTheChangeEventFollowsSteps) {
  ArpModule m;
  CountingLFO* restarted = new CountingLFO(m);
  CountingLFO* ignored = new CountingLFO(m);
  restarted->m_ArpReset = true;
  m.m_LFOs.Add(restarted);
  m.m_LFOs.Add(ignored);
  m.m_Arpeggiator.m_Steps.m_Value.m_Storage.SetQuietly(4);
  struct Listener : MEventTarget {
    void On(MOnNotifyParams&) { ++m_Count; }
    int m_Count = 0;
  } listener;
  m.m_Arpeggiator.m_OnChange.Add(&listener, &Listener::On);
  m.OwnClock(120, 4, 48000);  // 6000 samples a step
  // No held notes: the steps still run and restart the LFO at every step 0.
  for (int block = 0; block < 16 * 12; ++block) m.Block(375);  // twelve steps
  EXPECT_EQ(restarted->m_Restarts, 3) << "steps 0, 4 and 8, once each however many blocks wait for them";
  EXPECT_EQ(ignored->m_Restarts, 0);
  MEventProcessor::Global.ExecuteEvents();
  listener.m_Count = 0;
  m.Block(375);  // step 12, the pattern's step 0
  EXPECT_EQ(restarted->m_Restarts, 4);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.m_Count, 1) << "one block handled a step";
  m.Block(375);  // between two steps
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.m_Count, 1);
  for (int block = 0; block < 15; ++block) m.Block(375);
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_EQ(listener.m_Count, 2) << "queued once for the block with the next step";
  m.m_Arpeggiator.m_Enabled.m_Storage.SetQuietly(0);
  for (int block = 0; block < 64; ++block) m.Block(375);
  EXPECT_EQ(restarted->m_Restarts, 4) << "switched off: nothing runs";
  m.m_Arpeggiator.m_OnChange.Delete(&listener);
}

TEST(ArpeggiatorRouting, InputNotesAndSustain) {
  struct Case {
    bool arpOn;
    int channel;
    bool sounds;  // the plug-in and its output see the note
    bool feeds;   // the arpeggiator holds it
  };
  const Case cases[] = {{true, 0, false, true}, {true, 5, true, true}, {false, 0, true, false}, {false, 5, true, false}};
  for (const Case& c : cases) {
    ArpModule m;
    m.m_Arpeggiator.m_Enabled.m_Storage.SetQuietly(c.arpOn ? 1 : 0);
    m.m_Arpeggiator.m_Channel.m_Value.m_Storage.SetQuietly(c.channel);
    m.Press(60);
    const bool output = !m.m_Log.empty() && m.m_Log[0].where == 'o';
    EXPECT_EQ(output, c.sounds) << "arp " << c.arpOn << " channel " << c.channel;
    EXPECT_EQ(m.GetActiveCount(0, 60), c.sounds ? 1 : 0);
    EXPECT_EQ(m.m_Arpeggiator.m_HeldCount[60], c.feeds ? 1 : 0);

    m.m_Log.clear();
    m.Send(0xB0, 64, 127);
    ASSERT_EQ(m.m_Log.size(), 1u);
    EXPECT_EQ(m.m_Log[0].where, 's');
    EXPECT_EQ(m.m_Log[0].on, !(c.arpOn && c.channel == 0)) << "with Channel \"Off\" the outputs see the pedal up";
    EXPECT_TRUE(m.IsSustainDown());
    EXPECT_EQ(m.m_Arpeggiator.IsSustainDown(), c.arpOn);
  }
}

// Note controllers behind a plug-in with the arpeggiator off: stray note-offs.
TEST(ArpeggiatorRouting, StrayNoteOffsLeaveTheHeldNoteCountAtZero) {
  ArpModule m(1);
  m.m_Arpeggiator.m_Enabled.m_Storage.SetQuietly(0);
  m.m_Switches.m_SleepOnSilence = 0;
  m.InitializePlugin();
  m.m_HostSampleRate = 48000;
  m.m_FullChannels = 2;
  m.Setup();
  m.m_Switches.m_NoteControllersEnabled = 1;
  MAudioPlugin::MNoteController& c = *m.m_NoteControllers[0];
  c.m_ParameterName = MStringT<60>("Gain");
  c.m_Enabled.m_Storage.SetQuietly(1);
  c.m_Mode = MNoteControllerMode::Logarithmic;
  m.UpdatePluginParameterAssociations();
  for (int i = 0; i < 3; ++i) m.Release(50);
  EXPECT_EQ(m.m_HeldNoteCount, 0);
  m.Press(72);
  EXPECT_EQ(m.m_HeldNoteCount, 1);
  const double before = m.m_Gain.GetEdited();
  m.Send(0xE0, 0x7F, 0x7F);
  EXPECT_GT(m.m_Gain.GetEdited(), before) << "the bend reached the key-mode note controller";
  MEventProcessor::Global.ExecuteEvents();
}

TEST(ArpeggiatorRouting, ThePluginRunsTheArpeggiatorEveryBlockAwakeAndAsleep) {
  ArpModule m;
  m.InitializePlugin();
  m.m_HostSampleRate = 48000;
  m.m_FullChannels = 2;
  m.Setup();
  m.m_Arpeggiator.m_Tempo.m_Value.m_Storage.SetQuietly(120);
  m.m_Arpeggiator.m_Rate.m_Value.m_Storage.SetQuietly(4);
  m.Press(60);
  std::vector<float> a(480, 0.0f), b(480, 0.0f);
  float* io[] = {a.data(), b.data()};
  MMIDIState transport;
  int hostNotes = 0, asleepNotes = 0;
  for (int i = 0; i < 100; ++i) {
    m.m_Log.clear();
    m.Full_Process(io, io, 480, transport);
    for (const Seen& s : m.m_Log)
      if (s.where == 'h' && s.on) {
        ++hostNotes;
        if (m.m_Asleep) ++asleepNotes;
      }
  }
  // 48000 samples at 6000 a step.
  EXPECT_EQ(hostNotes, 8);
  EXPECT_TRUE(m.m_Asleep) << "silence put the plug-in to sleep";
  EXPECT_GT(asleepNotes, 0) << "the arpeggiator plays on while the plug-in sleeps";
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
