// The audio thread reads a parameter's processing, edited and previous values while the
// editing thread writes them. Built a second time with ThreadSanitizer (release build),
// which reports any access to these numbers that is not atomic.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "kernel/MEventProcessor.h"
#include "params/MParameterGain.h"

TEST(ParameterRace, AudioThreadReadsWhileEditorWrites) {
  MParameterGain gain;
  gain.SetD(nullptr, "Gain", "Gain", "");
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  bool sane = true;

  std::thread audio([&] {
    MVoiceInfo voice;
    while (!stop.load(std::memory_order_relaxed)) {
      double start = 0, step = 0;
      gain.ProcessGainParameter(64, start, step, 1);
      const double level = gain.GetDVoicedConstant(voice, 0);
      const double ratio = gain.GetParameterProcessing();
      gain.CopyValueToPrevious();
      // Every number read is one the editor wrote: a level of the range, a finite gain.
      if (!(level >= -24 && level <= 24) || !(ratio >= 0 && ratio <= 1) || !std::isfinite(start + step)) sane = false;
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
  });

  for (int i = 0; i < 20000 || blocks.load(std::memory_order_relaxed) < 100; ++i) {
    gain.SetParameterEdited((i % 97) / 96.0);
    if (i % 3 == 0) gain.InitializeByEdited();
    else gain.SetParameterProcessing((i % 13) / 12.0);
    if (i % 7 == 0) gain.SetGain(0.5);
    if (i % 1000 == 0) MEventProcessor::Global.ExecuteEvents();
  }
  stop.store(true, std::memory_order_relaxed);
  audio.join();
  MEventProcessor::Global.ExecuteEvents();
  EXPECT_TRUE(sane);
  EXPECT_GT(blocks.load(), 0);
}
