// The gain control's windows asked for on the audio thread and backed by the main thread,
// while set-ups on the audio thread's side give them new rooms (under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/MAutoGainControl.h"

namespace {

// One thread sets the control up at ever higher rates (each a new room for the windows)
// and, between set-ups, processes as an audio thread: it asks for the windows until they
// are backed, then measures a few blocks. The main thread answers all the while. Every
// set-up's room ends up backed, and only by an answer given after that set-up.
TEST(AutoGainControlRace, WindowsAskedForAreBackedWhileSetUpsReplaceTheirRoom) {
  MAutoGainControl control;
  std::atomic<bool> done{false};
  std::atomic<int> rooms{0};
  std::thread audio([&] {
    std::vector<float> left(64, 0.25f), right(64, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    for (const double rate : {8000.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0}) {
      control.Initialize(2, rate);
      while (!control.AreWindowsBacked()) std::this_thread::yield();
      for (int block = 0; block < 20; ++block) {
        control.ProcessIn(channels, 64, 2);
        control.ProcessOut(channels, 64, 2);
      }
      rooms.fetch_add(1);
    }
    done.store(true);
  });
  int answers = 0;
  while (!done.load()) {
    EXPECT_TRUE(control.BackWindowsIfWanted());
    ++answers;
    std::this_thread::yield();
  }
  audio.join();
  EXPECT_EQ(rooms.load(), 7);
  EXPECT_GE(answers, 7);
}

}  // namespace
