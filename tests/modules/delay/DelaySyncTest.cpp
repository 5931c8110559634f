// Tempo-synced taps and "Set delay by sync".
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "DelayTestSupport.h"
#include "kernel/MLock.h"

using delay_test::Delay;
using delay_test::Select;
using delay_test::Set;

namespace {

// Checks how a tempo and a note choice become a tap length in samples, and when SetDelay writes
// that length back into the delay parameter. Configure fills one tap's synchronisation, then
// either the switch is pressed, which goes through the event queue, or SetDelay is called
// directly. With the per-voice flag the length comes from the synchronisation settings; without
// it, from the line length of the plug-in's own voice. The remaining tests cover the limits and
// the conditions under which the parameter must keep its value.
struct SyncCase {
  double rate, tempo;
  int length, type, count;
  double modify;
  int expected;  // samples of the tap
};

// The enable switch and the count are written straight to storage and the tempo to a plain field,
// so the one AnyChangeNotify at the end has to announce them.
void Configure(MEchotrailPlugin& p, int tap, double tempo, int length, int type, int count, double modify) {
  MAudioPluginHostSync& sync = p.hostSync[tap];
  sync.m_Enabled.m_Storage.Set(1);
  Select(sync.m_Length, length);
  Select(sync.m_Type, type);
  sync.m_Count.m_Value.m_Storage.Set(count);
  Set(sync.m_Modify, modify);
  p.m_MIDIState.m_Tempo = tempo;
  p.AnyChangeNotify();
}

// Presses the switch as an editor does and runs the deferred change event.
void Press(MParameterBool& button, bool on) {
  button.SetParameterEdited(on ? 1.0 : 0.0);
  button.NotifyChanged(1, 0, 1);
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace

TEST(DelaySync, LengthUsesDoubleSpeedNames) {
  Delay d;
  auto& sync = d->hostSync[0];
  EXPECT_EQ(sync.m_Length.m_Value.m_Storage.GetRaw(), 9);
  EXPECT_EQ(delay_test::Str(sync.m_Length.GetParameterValueText()), "1 / 8");
  EXPECT_EQ(delay_test::Str(sync.m_Enabled.m_Identifier), "sync1");
  EXPECT_EQ(sync.m_Count.m_RegistrationNumber, 110300);
  EXPECT_TRUE(sync.m_Flags & MAudioPluginHostSync::kModify);
  EXPECT_FALSE(sync.m_Flags & MAudioPluginHostSync::kPhase);
}

TEST(DelaySync, SetDelayBySyncWritesTheSynchronisedTime) {
  // Row one: 44100 * 60 / 128 = 20671.875 samples per beat, cut to 20671, and an eighth is half of
  // that, 10335. At 96000 Hz and 90 bpm, item 10 is 16000 samples: a count of 2 doubles it to
  // 32000, a modify of 0.5 halves it to 8000, and type 3 takes four fifths, 12800. The last row
  // takes two thirds of 12000, 8000.
  const SyncCase cases[] = {
      {44100, 128, 9, 0, 1, 1.0, 10335},  // r = 20671
      {96000, 90, 10, 3, 1, 1.0, 12800},  // tuplets
      {96000, 90, 10, 0, 2, 1.0, 32000},
      {96000, 90, 10, 0, 1, 0.5, 8000},
      {48000, 120, 9, 1, 1, 1.0, 8000},  // triplets
  };
  for (const auto& k : cases) {
    Delay d(2, k.rate, true);
    Configure(*d.plugin, 0, k.tempo, k.length, k.type, k.count, k.modify);
    EXPECT_EQ(d->GetSyncedDelay(0), k.expected);
    Press(d->tapParameters[0].setDelayBySyncParameter, true);
    EXPECT_EQ(d.voice().mainLines[0][0].GetDelay(), k.expected) << k.tempo;
    EXPECT_EQ(d.voice().mainLines[0][1].GetDelay(), k.expected);
    // The parameter is in seconds, so samples are divided by the rate: 8000 / 48000 is about
    // 0.167. The edited value has to follow the processing value, or the two would disagree about
    // the delay.
    EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), k.expected / k.rate) << k.tempo;
    EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetEdited(), k.expected / k.rate);
  }
}

TEST(DelaySync, LongLengthsAreCappedAndDelayClamped) {
  Delay d(2, 48000, true);
  // Three limits apply in turn: the request is cut to kMaxTapLength, the lines hold no more than
  // GetLongestLine, and the parameter stops at 10 seconds.
  Configure(*d.plugin, 0, 60, 0, 0, 1, 1.0);  // 12,288,000 samples asked
  EXPECT_EQ(d->GetSyncedDelay(0), MEchotrailPlugin::kMaxTapLength);
  d->SetDelay(0);
  // The lines hold at most what "Delay" and "Shuffle" can ask for at this rate.
  EXPECT_EQ(d.voice().mainLines[0][0].GetDelay(), d->GetLongestLine());
  // 480000 samples are 10 seconds at this rate; the longest line has to hold half as much again,
  // 720000, with less than 1000 samples to spare.
  EXPECT_GE(d->GetLongestLine(), 480000 * 3 / 2);
  EXPECT_LT(d->GetLongestLine(), 480000 * 3 / 2 + 1000);
  EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), 10.0);
}

TEST(DelaySync, ShuffledTapWritesTheSumOfBothLines) {
  Delay d(2, 48000, true);
  Set(d->tapParameters[0].shuffleParameter, 1.0);
  Configure(*d.plugin, 0, 120, 9, 0, 1, 1.0);
  d->SetDelay(0);
  // The two lines add up to 16030 + 7970 = 24000 samples, or 0.5 seconds, twice the 12000 of the
  // plain eighth at 120 bpm. Reading the main line alone would give a wrong time.
  EXPECT_EQ(d.voice().mainLines[0][0].GetDelay(), 16030);
  EXPECT_EQ(d.voice().shuffleLines[0][0].GetDelay(), 7970);
  EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), 0.5);
}

TEST(DelaySync, NothingChangesWithoutAUsableSync) {
  // Switch off, sync off in per-voice mode, tempo 0, no sample rate.
  Delay d(2, 48000, true);
  Press(d->tapParameters[0].setDelayBySyncParameter, true);
  EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), 0.1);
  EXPECT_EQ(d.voice().mainLines[0][0].GetDelay(), 0);

  Configure(*d.plugin, 0, 120, 9, 0, 1, 1.0);
  // The synchronisation is usable by now, so this shows that releasing the switch does not set the
  // delay.
  Press(d->tapParameters[0].setDelayBySyncParameter, false);
  EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), 0.1);

  d->m_MIDIState.m_Tempo = 0;
  d->SetDelay(0);
  EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), 0.1);
  EXPECT_EQ(d->GetSyncedDelay(0), 0);

  // The tempo is put back so that the missing sample rate is the only thing standing in the way.
  d->m_MIDIState.m_Tempo = 120;
  d->m_SampleRate = 0;
  d->SetDelay(0);
  EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), 0.1);
  EXPECT_EQ(d.voice().mainLines[0][0].GetDelay(), 0);
}

TEST(DelaySync, WithoutPerVoiceFlagReadsTheOwnVoice) {
  Delay d(2, 48000, false);
  // The tap's synchronisation is never configured here; the length of 12345 samples is placed in
  // the voice, and the press turns it into about 0.257 seconds.
  d.voice().SetTapDelay(*d.plugin, 0, 1, 12345);
  Press(d->tapParameters[1].setDelayBySyncParameter, true);
  EXPECT_DOUBLE_EQ(d->tapParameters[1].delayParameter.GetProcessing(), 12345 / 48000.0);
  // A released tap sets the minimum.
  d->tapParameters[1].tapPanel.m_Storage.Set(0);
  d->AnyChangeNotify();
  d->SetDelay(1);
  EXPECT_DOUBLE_EQ(d->tapParameters[1].delayParameter.GetProcessing(), 0.0);
}

TEST(DelaySync, BusyProcessingLockSkipsTheAction) {
  Delay d(2, 48000, true);
  Configure(*d.plugin, 0, 120, 9, 0, 1, 1.0);
  // The first promise tells this thread that the lock is held, the second keeps it held until
  // SetDelay has returned. If SetDelay waited for the lock, the test would hang, since the release
  // comes after the call.
  std::promise<void> held, release;
  std::thread holder([&] {
    MLockerT<1> lock(d->GetProcessingLock());
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  d->SetDelay(0);
  release.set_value();
  holder.join();
  EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), 0.1);
  // With the lock free the same call goes through: 12000 samples at 48000 Hz are 0.25 seconds.
  d->SetDelay(0);
  EXPECT_DOUBLE_EQ(d->tapParameters[0].delayParameter.GetProcessing(), 0.25);
}
