// The audio thread reports parameter changes of MIDI control while the main thread edits,
// folds the deferred records into the undo history and asks for its state. Built a second
// time with ThreadSanitizer together with the undo code, which then reports any access to
// the history or the deferral queue that the two threads do not order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "UndoFixture.h"
#include "support/SandboxEnvironment.h"

using namespace undotest;

namespace {

// Both threads read the clock: milliseconds in an atomic.
std::atomic<double> g_SharedNowMs{1000000};
CFAbsoluteTime SharedClock() { return g_SharedNowMs.load() / 1000.0; }
}  // namespace

TEST(UndoRace, AudioThreadRecordsWhileTheMainThreadEditsAndFolds) {
  HostedUndoPlugin hosted(0.2, 0.1, 0.3);
  PlatformSetAbsoluteTimeSource(&SharedClock);
  UndoPlugin& plugin = *hosted.plugin;
  // Entry 2 is MIDI-controlled and not published: the audio thread's reports go only
  // into the undo history, never to the recording host face.
  hosted.parameters[2]->SetFlag(MParameter::kPublic, false);
  plugin.ClearParameters();
  plugin.InitializeParameters(1);
  ASSERT_EQ(plugin.GetParameterCount(), 2);
  std::atomic<bool> stop{false};
  std::atomic<int> reports{0};

  std::thread audio([&] {
    int i = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      plugin.SendAutomationToHost(2, (i++ % 50) / 49.0);
      reports.fetch_add(1, std::memory_order_relaxed);
    }
  });

  for (int i = 0; i < 3000 || reports.load(std::memory_order_relaxed) < 1000; ++i) {
    // Every edit far enough from the last to start a step of its own.
    g_SharedNowMs.store(g_SharedNowMs.load() + 2500);
    hosted.Edit(0, (i % 20) / 19.0);
    if (i % 5 == 0) plugin.UndoFlushDeferred();
    if (i % 7 == 0) {
      EXPECT_LE(plugin.GetUndoCount(), MAudioPluginBase::kUndoMaximum);
    }
    if (i % 11 == 0) hosted.host.OnTimer();
  }
  stop.store(true);
  audio.join();
  plugin.UndoFlushDeferred();
  EXPECT_EQ(plugin.GetUndoCount(), MAudioPluginBase::kUndoMaximum);
  EXPECT_EQ(plugin.GetUndoPosition(), MAudioPluginBase::kUndoMaximum);
}
