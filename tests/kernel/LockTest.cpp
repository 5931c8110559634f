/*
 * Checks the kernel's locks and semaphores for re-entry, exclusion between threads, upgrading from
 * reading to writing, and failed tries. Since a thread may re-enter a lock it holds, whether a
 * lock is taken is asked from a second thread. Blocking cases wait until a counter of the lock
 * shows the expected state instead of sleeping for a fixed time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "kernel/MLock.h"

namespace {

// Runs body on another thread and returns its result.
template <class Body>
auto OnOtherThread(Body body) {
  // The result needs a default value because the thread assigns it later; join makes that write
  // visible before the return.
  decltype(body()) result{};
  std::thread thread([&] { result = body(); });
  thread.join();
  return result;
}

// There is no time limit, so a condition that never comes true hangs the test.
void WaitUntil(const std::function<bool()>& ready) {
  while (!ready()) std::this_thread::yield();
}

TEST(Lock, RecursiveEntryHoldsUntilTheLastExit) {
  MLock lock;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(lock.Enter(true, 1, false));
  // The other thread must fail while 3, 2 and 1 entries remain; only the third exit frees the
  // lock.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(false, 1, false); })) << i;
    lock.Exit(1);
  }
  EXPECT_TRUE(OnOtherThread([&] {
    bool entered = lock.Enter(false, 1, false);
    if (entered) lock.Exit(1);
    return entered;
  }));
  EXPECT_EQ(lock.GetOwner(), 0u);
}

TEST(Lock, ExcludesOtherThreads) {
  MLock lock;
  // Deliberately not atomic: if two threads were ever inside together, updates could be lost and
  // the total fall short of 160000.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        MLockerT<1> locker(lock);
        MLockerT<1> again(lock);  // re-entry
        ++counter;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(Locker, FailedTryThrowsAndReleasesNothing) {
  MLock lock;
  { MLockerT<1> nothing(static_cast<MSynchronizer*>(nullptr)); }
  lock.Enter(true, 1, false);
  bool threw = OnOtherThread([&] {
    try {
      // The constructor throws, so no destructor runs and the main thread's entry must still count
      // 1 afterwards.
      MLockerT<1> locker(lock, false);
      return false;
    } catch (const MException& exception) {
      return MString::CompareStrings(exception.m_Message, 0, MString("Could not acquire lock."), 0, 100) == 0 &&
             exception.m_Code == 0;
    }
  });
  EXPECT_TRUE(threw);
  EXPECT_EQ(lock.GetRecursionCount(), 1);
  lock.Exit(1);
}

TEST(RWLock, ReadersShareAndAWriterWaitsForThem) {
  MRWLock lock;
  ASSERT_TRUE(lock.Enter(true, 0, false));
  EXPECT_TRUE(OnOtherThread([&] {
    bool entered = lock.Enter(false, 0, false);
    if (entered) lock.Exit(0);
    return entered;
  }));
  std::atomic<bool> written{false};
  std::thread writer([&] {
    lock.Enter(true, 1, false);
    written = true;
    lock.Exit(1);
  });
  // The writer must be queued before the next tries, or the new reader would simply be let in.
  WaitUntil([&] { return lock.GetWaitingWriters() == 1; });
  // A new reader gives way to the waiting writer; a thread that reads re-enters.
  EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(false, 0, false); }));
  EXPECT_TRUE(lock.Enter(false, 0, false));
  EXPECT_FALSE(written);
  // This thread has read twice, so the writer gets in only after the second exit.
  lock.Exit(0);
  lock.Exit(0);
  writer.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(lock.GetReaderCount(), 0);
}

TEST(RWLock, SoleReaderUpgradesAndOwnerReentersBothWays) {
  MRWLock lock;
  ASSERT_TRUE(lock.Enter(false, 0, false));
  // The upgrade works without waiting because the only reader is the caller itself.
  ASSERT_TRUE(lock.Enter(false, 1, false));
  EXPECT_TRUE(lock.Enter(false, 0, false));
  EXPECT_TRUE(lock.Enter(false, 1, false));
  EXPECT_FALSE(OnOtherThread([&] { return lock.Enter(false, 0, false); }));
  // Exits may be mixed in order: after two exclusive exits and one shared, only the first read
  // entry remains.
  lock.Exit(1);
  lock.Exit(0);
  lock.Exit(1);
  EXPECT_EQ(lock.GetExclusiveOwner(), 0u);
  lock.Exit(0);
  lock.Exit(0);  // no entry left: ignored
  EXPECT_EQ(lock.GetReaderCount(), 0);
}

TEST(RWLock, ManyReadersGrowAndShrinkTheTable) {
  MRWLock lock;
  constexpr int kReaders = 40;
  std::atomic<int> inside{0};
  std::atomic<bool> leave{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kReaders; ++t)
    threads.emplace_back([&] {
      lock.Enter(true, 0, false);
      ++inside;
      WaitUntil([&] { return leave.load(); });
      lock.Exit(0);
    });
  // Readers stay inside until told to leave, so the count of 40 is steady while the capacity, the
  // next power of two, is read.
  WaitUntil([&] { return inside == kReaders; });
  EXPECT_EQ(lock.GetReaderCount(), kReaders);
  EXPECT_EQ(lock.GetReaderCapacity(), 64);
  leave = true;
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(lock.GetReaderCount(), 0);
  EXPECT_EQ(lock.GetReaderCapacity(), 0);
}

TEST(FastSemaphore, FailedTryLosesNoUnit) {
  MFastSemaphore semaphore;
  EXPECT_FALSE(semaphore.Enter(false, 1, false));
  EXPECT_EQ(semaphore.GetCounter(), -1);
  semaphore.Exit(1);
  EXPECT_TRUE(semaphore.Enter(true, 1, false));

  std::thread waiter([&] { semaphore.Enter(true, 1, false); });
  WaitUntil([&] { return semaphore.GetCounter() < 0; });
  semaphore.Exit(1);
  // Returns only if the unit reached the waiter; a lost one would hang here.
  waiter.join();
}

TEST(Semaphore, CountsUnits) {
  MSemaphore semaphore(1);
  EXPECT_TRUE(semaphore.Enter(false, 1, false));
  EXPECT_FALSE(semaphore.Enter(false, 1, false));
  semaphore.Exit(1);
  EXPECT_TRUE(semaphore.Enter(true, 1, false));
}

}  // namespace
