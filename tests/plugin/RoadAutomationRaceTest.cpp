// Host automation from two threads against an audio thread running blocks while a third
// thread keeps taking the processing and the parameter lock: points and requests then wait
// for the next block, and blocks run the kept ones while new ones arrive. Built a second
// time with ThreadSanitizer together with the hand-off, the scheduling, the road and the
// locks, which then reports any access to the kept points the threads do not order.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "RoadFixture.h"
#include "support/SandboxEnvironment.h"

namespace {

using road_test::PassThrough;
using road_test::Road;

TEST(RoadAutomationRace, KeptPointsAgainstSendersAndLocksHeldElsewhere) {
  Road road;
  PassThrough& p = *road.plugin;
  p.m_Logging = false;
  p.m_Switches.m_SleepOnSilence = 0;
  p.m_Asleep = 0;
  constexpr int kPoints = 20000;
  std::atomic<int> sendersLeft{2};
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};

  std::thread audio([&] {
    std::vector<float> in0(64, 0.25f), in1(64, 0.25f), out0(64), out1(64);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    while (!stop) {
      road.host.ProcessAudio(ins, outs, 64);
      ++blocks;
    }
  });
  std::thread holder([&] {
    for (int round = 0; sendersLeft > 0; ++round) {
      MSynchronizer& lock = round % 2 ? p.m_ParameterLock : p.GetProcessingLock();
      lock.Enter(true, 1, false);
      for (int i = 0; i < 20; ++i) std::this_thread::yield();
      lock.Exit(1);
      std::this_thread::yield();
    }
  });
  // Each sender waits while the room holds more than a few points. A block that runs the kept
  // ones empties it for that while, so with the locks held through many blocks the room still
  // fills, and a full room drops what comes next.
  auto sender = [&](bool requests) {
    for (int i = 0; i < kPoints; ++i) {
      while (p.GetKeptAutomationPointCount() > 16) std::this_thread::yield();
      const double value = (i % 100) / 99.0;
      if (requests) p.ProcessHostAutomationRequest(i % 64, 0, value);
      else p.ScheduleAutomationEvent(i % 64, 0, value);
    }
    --sendersLeft;
  };
  std::thread scheduler(sender, false), requester(sender, true);
  scheduler.join();
  requester.join();
  holder.join();
  // With the locks free again the room empties within a few blocks.
  const long sent = blocks.load();
  while (p.GetKeptAutomationPointCount() > 0 && blocks.load() < sent + 1000) std::this_thread::yield();
  stop = true;
  audio.join();
  // The segments of the points that landed last end within the next blocks.
  for (int i = 0; i < 3; ++i) road.Run(64);

  // On a heavily loaded machine a contended room may still drop or land a point early
  // (its tries are bounded), so the order of the values is the single-threaded tests' to
  // hold; here the room must drain and the entry end at a value that was sent.
  EXPECT_EQ(p.GetKeptAutomationPointCount(), 0);
  const double last = p.m_Ratio.m_Processing;
  EXPECT_GE(last, 0.0);
  EXPECT_LE(last, 1.0);
  EXPECT_NEAR(last * 99, std::round(last * 99), 1e-9) << last;
}

}  // namespace
