// Each lock class a thread may only try, between two threads under the race detector: one
// visits through code built without the detector (as the framework's library is), the other
// through this file's instrumented code; each waits on even rounds and tries once on odd
// ones (or always waits, where a failed try would change the lock's path for good). The two must never be inside together, every visitor must find what the last one
// wrote, and the detector, which sees the bytes through memcpy and memset on both sides,
// must find every visit ordered after the last.
#include <gtest/gtest.h>

#include <thread>

#include "LockRaceVisit.h"

namespace {
using lock_race::Kind;

struct Case {
  const char* name;
  Kind kind;
  bool tryOddRounds = true;
};

class LockRace : public ::testing::TestWithParam<Case> {};

TEST_P(LockRace, HolderAndTryingThreadAreNeverInsideTogetherAndSeeEachOthersWrites) {
  constexpr int kRounds = 20000;
  lock_race::Locks locks;
  lock_race::Guarded data;
  const Kind kind = GetParam().kind;
  long entered[2] = {0, 0};
  auto run = [&](int side) {
    for (int round = 0; round < kRounds; ++round) {
      const bool wait = !GetParam().tryOddRounds || round % 2 == 0;
      const bool in = side == 0 ? lock_race::UninstrumentedVisit(locks, kind, data, wait)
                                : lock_race::Visit(locks, kind, data, wait);
      entered[side] += in ? 1 : 0;
    }
  };
  std::thread uninstrumented(run, 0), instrumented(run, 1);
  uninstrumented.join();
  instrumented.join();
  EXPECT_EQ(data.overlaps.load(), 0);
  EXPECT_EQ(data.stale.load(), 0);
  // Every waiting visit gets in; a visit lost to an overlap would leave the count short.
  const long waited = GetParam().tryOddRounds ? kRounds / 2 : kRounds;
  EXPECT_GE(entered[0], waited);
  EXPECT_GE(entered[1], waited);
  EXPECT_EQ(data.visits, entered[0] + entered[1]);
}

INSTANTIATE_TEST_SUITE_P(EveryTriedLock, LockRace,
                         ::testing::Values(Case{"LockExclusive", Kind::kLockExclusive},
                                           Case{"LockShared", Kind::kLockShared},
                                           Case{"LockAsReentered", Kind::kLockAsReentered},
                                           Case{"FastSemaphore", Kind::kFastSemaphore},
                                           // After a failed try the unit lives in the system
                                           // semaphore; only waiting keeps the counter path.
                                           Case{"FastSemaphoreWaiting", Kind::kFastSemaphore, false},
                                           Case{"SpinLock", Kind::kSpinLock},
                                           Case{"RWLockExclusive", Kind::kRWLockExclusive}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
