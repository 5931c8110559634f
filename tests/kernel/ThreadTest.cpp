/*
 * Exercises a thread wrapper and the worker pool. Run creates the system thread, whose entry
 * function MThreadProc tests for a finish request, raises the start event, calls the body and then
 * FinishThread; the end event goes to a queue and runs when ExecuteEvents is called. Several tests
 * call MThreadProc directly to see its return value. In the pool, workers take queued tasks by
 * priority, and a task can name a successor. Atomics and gate tasks hold threads at known points,
 * so that the results don't depend on timing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/MThread.h"
#include "kernel/MThreadPool.h"
#include "platform/pthread/QualityOfService.h"

namespace {

// The result travels inside the pointer itself, and the signed type brings -1 back as -1.
intptr_t ResultOf(void* threadResult) { return reinterpret_cast<intptr_t>(threadResult); }

// Records what ran on the thread; its own destructor joins before its members go.
class RecordingThread : public MThread, public MEventTarget {
 public:
  // The start event runs on the new thread without a queue, so Started gets a null processor and
  // its counter is atomic.
  RecordingThread() { OnStart.Add(this, &RecordingThread::Started); }
  // Joining in the base destructor would be too late: by then the counters are gone and
  // FinishThread no longer resolves to this class.
  ~RecordingThread() override { StopAndJoin(); }
  void Started(MOnThreadNotifyParams& params) {
    EXPECT_EQ(params.m_Thread, this);
    EXPECT_EQ(params.m_Processor, nullptr);
    ++started;
  }
  void Ended(MOnThreadNotifyParams& params) {
    EXPECT_EQ(params.m_Thread, this);
    ++ended;
  }
  std::atomic<int> started{0}, finished{0}, bodies{0};
  // A plain int is enough, because the end event runs inside ExecuteEvents on the test's own
  // thread.
  int ended = 0;

 protected:
  // This runs on the thread after the body has returned or thrown an MException, which makes it
  // the sign that the body is over.
  void FinishThread() override { ++finished; }
};

// The destructor's finish request would stop a thread that has not begun yet.
void WaitUntilFinished(RecordingThread& thread) {
  while (thread.finished.load() == 0) std::this_thread::yield();
}

TEST(Thread, BodyResultBecomesExitCodeAndEventsRun) {
  MEventProcessor processor;
  RecordingThread thread;
  thread.OnEnd.Add(&thread, &RecordingThread::Ended);
  thread.SetEndEventProcessor(&processor);
  thread.SetBody([&] {
    ++thread.bodies;
    return 7;
  });
  EXPECT_EQ(thread.GetExitCode(), MThread::kNotStarted);
  thread.Run();
  WaitUntilFinished(thread);
  // The finished counter rises while the thread is still running, so the exit code is read only
  // after the join.
  thread.StopAndJoin();
  EXPECT_EQ(thread.GetExitCode(), 7);
  EXPECT_EQ(thread.started.load(), 1);
  EXPECT_EQ(thread.finished.load(), 1);
  EXPECT_EQ(thread.ended, 0) << "the end event waits for its queue";
  processor.ExecuteEvents();
  EXPECT_EQ(thread.ended, 1);
}

TEST(Thread, EntryFunctionReturnsTheBodysValue) {
  RecordingThread thread;
  thread.SetBody([] { return 7; });
  // The entry function is called on the test's own thread, so the start signal is given
  // beforehand; no Run call would give it.
  thread.GetStartSignal().Release();
  EXPECT_EQ(ResultOf(MThreadProc(&thread)), 7);
  EXPECT_EQ(ResultOf(MThreadProc(nullptr)), 0);
}

TEST(Thread, BodyThrowingMExceptionGivesMinusOneAndStillFinishes) {
  MEventProcessor processor;
  RecordingThread thread;
  thread.OnEnd.Add(&thread, &RecordingThread::Ended);
  thread.SetEndEventProcessor(&processor);
  thread.SetBody([]() -> int32_t { throw MException("", "no", 0); });
  thread.Run();
  WaitUntilFinished(thread);
  thread.StopAndJoin();
  // After the throw the stored exit code reads kStarted, while the entry function itself returns
  // -1, as the direct call below shows.
  EXPECT_EQ(thread.GetExitCode(), MThread::kStarted);
  EXPECT_EQ(thread.finished.load(), 1);
  processor.ExecuteEvents();
  EXPECT_EQ(thread.ended, 1);

  RecordingThread direct;
  direct.SetBody([]() -> int32_t { throw MException("", "no", 0); });
  direct.GetStartSignal().Release();
  EXPECT_EQ(ResultOf(MThreadProc(&direct)), -1);
  EXPECT_EQ(direct.finished.load(), 1);
}

TEST(Thread, OtherExceptionsAndEmptyBodiesEndWithZeroWithoutFinishing) {
  std::atomic<int> fatal{0};
  // The observer is a lambda without captures, so it reaches the local counter through a static
  // pointer.
  static std::atomic<int>* counter;
  counter = &fatal;
  MFatalExceptionObserver previous = MSetFatalExceptionObserver([](const MStringT<60>& text) {
    EXPECT_EQ(MStringT<60>::CompareStrings(text, 0, MStringT<60>("SYSTEM EXCEPTION! MThreadProc"), 0, 1000), 0);
    ++*counter;
  });
  RecordingThread empty;
  empty.GetStartSignal().Release();
  EXPECT_EQ(ResultOf(MThreadProc(&empty)), 0);
  RecordingThread throwing;
  throwing.SetBody([]() -> int32_t { throw 5; });
  throwing.GetStartSignal().Release();
  EXPECT_EQ(ResultOf(MThreadProc(&throwing)), 0);
  // The old observer goes back before the local counter it writes to disappears.
  MSetFatalExceptionObserver(previous);
  // Both the missing body and the thrown int end up at the observer, once each.
  EXPECT_EQ(fatal.load(), 2);
  EXPECT_EQ(empty.finished.load() + throwing.finished.load(), 0);
}

TEST(Thread, FinishRequestBeforeTheStartRunsNothing) {
  RecordingThread thread;
  thread.SetBody([&] {
    ++thread.bodies;
    return 3;
  });
  // Holding the run semaphore keeps the new thread before its finish test.
  ASSERT_TRUE(thread.GetRunSemaphore().Enter(true, 1, false));
  thread.Run();
  thread.RequestFinish();
  // Only now can the thread go on to its finish test, where it finds the request already set.
  // Releasing earlier would let the body start first.
  thread.GetRunSemaphore().Exit(1);
  thread.StopAndJoin();
  EXPECT_EQ(thread.bodies.load(), 0);
  EXPECT_EQ(thread.started.load(), 0);
  EXPECT_EQ(thread.finished.load(), 0);
  EXPECT_EQ(thread.GetExitCode(), MThread::kStarted);
}

TEST(Thread, NeverRunHasNoSystemThreadAndRunTwiceMakesOne) {
  { MThread idle; EXPECT_FALSE(idle.HasSystemThread()); }
  std::atomic<int> runs{0};
  MThread thread;
  thread.SetBody([&] {
    ++runs;
    return 1;
  });
  thread.Run();
  ASSERT_TRUE(thread.HasSystemThread());
  while (thread.GetExitCode() != 1) std::this_thread::yield();
  // The second Run resets the exit code and the finish request but creates no new system thread.
  // The wait above makes sure the first result is stored before this reset; a later store would
  // overwrite it.
  thread.Run();
  EXPECT_EQ(thread.GetExitCode(), MThread::kStarted);
  EXPECT_EQ(thread.GetFinishRequest(), 0);
  thread.StopAndJoin();
  EXPECT_EQ(runs.load(), 1) << "one system thread runs the body once";
}

// ---- Pool -----------------------------------------------------------------------------------

class RecordTask : public MThreadPool::Task {
 public:
  RecordTask(std::atomic<int>* clock, int* order) : m_Clock(clock), m_Order(order) {}
  // The shared clock hands each run the next number, so the value stored through m_Order is the
  // task's place in the running order.
  void ProcessTask() override {
    *m_Order = m_Clock->fetch_add(1);
    ++runs;
    if (!messages.empty()) {
      std::string message = messages.front();
      // The message is removed before the throw, so the next run reports the next one; once the
      // list is empty, the task succeeds.
      messages.erase(messages.begin());
      MStringT<60> text;
      text.SetText8(message.data(), static_cast<int>(message.size()));
      throw MException("", text, 0);
    }
  }
  std::atomic<int>* m_Clock;
  int* m_Order;
  std::atomic<int> runs{0};
  std::vector<std::string> messages;
};

// Holds its worker until released.
class GateTask : public MThreadPool::Task {
 public:
  // The entered flag tells the test that a worker is inside the task, and the worker stays busy
  // until open is set.
  void ProcessTask() override {
    entered = true;
    while (!open) std::this_thread::yield();
  }
  std::atomic<bool> entered{false}, open{false};
};

// A count of 0 ends the forcing, and the destructor does this even if a test leaves early, so
// later tests see the real count.
struct ForcedHardware {
  explicit ForcedHardware(int count) { PlatformForceHardwareThreadCount(count); }
  ~ForcedHardware() { PlatformForceHardwareThreadCount(0); }
};

TEST(ThreadPool, DefaultWorkerCountIsHardwareCountFromNineElseEight) {
  const struct {
    int hardware, workers;
  } cases[] = {{4, 8}, {8, 8}, {9, 9}, {16, 16}};
  for (const auto& c : cases) {
    ForcedHardware forced(c.hardware);
    MThreadPool pool;
    // -1 asks for the default, which is the larger of the hardware count and 8: 4 gives 8 and 9
    // gives 9.
    pool.Initialize(-1);
    EXPECT_EQ(pool.GetThreadCount(), c.workers) << c.hardware;
  }
}

TEST(ThreadPool, SameCountKeepsWorkersAndZeroStopsThem) {
  MThreadPool pool;
  pool.Initialize(2);
  MThreadPool::ThreadType* first = pool.GetThread(0);
  pool.Initialize(2);
  // The same thread object shows that asking for the present count doesn't rebuild the workers.
  EXPECT_EQ(pool.GetThread(0), first);
  pool.Initialize(0);
  EXPECT_EQ(pool.GetThreadCount(), 0);
}

TEST(ThreadPool, HigherPriorityRunsFirstThenInOrder) {
  std::atomic<int> clock{0};
  MThreadPool pool;
  pool.Initialize(1);
  GateTask gate;
  // The only worker is held here, so the next four tasks queue up before any of them can be
  // picked.
  ASSERT_TRUE(pool.AddTask(&gate, 4, false));
  while (!gate.entered) std::this_thread::yield();
  int order[4] = {-1, -1, -1, -1};
  RecordTask a(&clock, &order[0]), b(&clock, &order[1]), c(&clock, &order[2]), urgent(&clock, &order[3]);
  EXPECT_TRUE(pool.AddTask(&a, 1, false));
  EXPECT_TRUE(pool.AddTask(&b, 1, false));
  EXPECT_TRUE(pool.AddTask(&c, 1, false));
  EXPECT_TRUE(pool.AddTask(&urgent, 3, false));
  EXPECT_FALSE(pool.AddTask(&a, 1, false)) << "a queued task keeps its place";
  gate.open = true;
  // The order array holds plain ints written by the worker, so it is read only after all four
  // tasks are done.
  for (MThreadPool::Task* t : {static_cast<MThreadPool::Task*>(&a), static_cast<MThreadPool::Task*>(&b),
                               static_cast<MThreadPool::Task*>(&c), static_cast<MThreadPool::Task*>(&urgent)})
    t->TaskWait(false);
  // Priority 3 overtakes the three tasks queued before it, and those keep their order: 0 for
  // urgent, then 1, 2 and 3.
  EXPECT_EQ(order[3], 0);
  EXPECT_EQ(order[0], 1);
  EXPECT_EQ(order[1], 2);
  EXPECT_EQ(order[2], 3);
}

TEST(ThreadPool, CancelledTaskIsSkippedAndItsNextTaskDropped) {
  std::atomic<int> clock{0};
  int o1 = -1, o2 = -1;
  RecordTask task(&clock, &o1), next(&clock, &o2);
  task.SetNextTask(&next, 2);
  MThreadPool pool;
  // Queued without workers, cancelled, then picked up by a worker.
  ASSERT_TRUE(pool.AddTask(&task, 2, false));
  // Cancelling doesn't take the task out of the queue. The worker still picks it up, skips its
  // work and drops the successor without queueing it.
  task.Cancel();
  pool.Initialize(1);
  task.TaskWait(false);
  EXPECT_EQ(task.runs.load(), 0);
  EXPECT_EQ(task.GetNextTask(), nullptr);
  EXPECT_EQ(next.GetState(), MThreadPool::Task::kIdle);
  EXPECT_EQ(next.runs.load(), 0);
}

TEST(ThreadPool, ChainedTaskRunsAfterItsPredecessor) {
  std::atomic<int> clock{0};
  int o1 = -1, o2 = -1;
  RecordTask first(&clock, &o1), second(&clock, &o2);
  first.SetNextTask(&second, 2);
  MThreadPool pool;
  pool.Initialize(2);
  pool.AddTask(&first, 0, false);
  // The waits must follow the chain. An idle task's wait returns at once, so waiting for the
  // second first could end before it was queued.
  first.TaskWait(true);
  second.TaskWait(true);
  EXPECT_EQ(o1, 0);
  EXPECT_EQ(o2, 1);
}

TEST(ThreadPool, SetNextTaskRefusesASecondSuccessor) {
  std::atomic<int> clock{0};
  int o = 0;
  RecordTask task(&clock, &o), next(&clock, &o), other(&clock, &o);
  // Null is accepted while no successor is set, and so is setting the same one again. Once one is
  // set, a different task or null throws and leaves it in place.
  task.SetNextTask(nullptr, 2);
  task.SetNextTask(&next, 2);
  task.SetNextTask(&next, 2);
  for (MThreadPool::Task* bad : {static_cast<MThreadPool::Task*>(&other), static_cast<MThreadPool::Task*>(nullptr)}) {
    try {
      task.SetNextTask(bad, 2);
      ADD_FAILURE() << "no exception";
    } catch (MException& e) {
      EXPECT_EQ(MStringT<60>::CompareStringsCS(e.m_Message, 0, MStringT<60>("Next task already set."), 0, 1000), 0);
    }
  }
}

TEST(ThreadPool, ErrorTextCollectsMessagesLineByLine) {
  std::atomic<int> clock{0};
  int o = 0;
  RecordTask task(&clock, &o);
  // Each of the two runs throws one message, and the text is kept between runs: "a" is followed by
  // a line break and "b".
  task.messages = {"a", "b"};
  MThreadPool pool;
  pool.Initialize(1);
  pool.AddTask(&task, 2, false);
  task.TaskWait(false);
  pool.AddTask(&task, 2, false);
  task.TaskWait(false);
  EXPECT_EQ(MStringT<60>::CompareStringsCS(task.GetErrorText(), 0, MStringT<60>("a\nb"), 0, 1000), 0);
  EXPECT_EQ(task.GetState(), MThreadPool::Task::kIdle);
}

TEST(ThreadPool, ReRunRequestedWhileRunningHappens) {
  MThreadPool pool;
  pool.Initialize(1);
  GateTask gate;
  pool.AddTask(&gate, 2, false);
  while (!gate.entered) std::this_thread::yield();
  // With true as the last argument, a running task accepts one more run; the next call, with
  // false, is refused.
  EXPECT_TRUE(pool.AddTask(&gate, 2, true));
  EXPECT_FALSE(pool.AddTask(&gate, 2, false));
  // The flag is cleared before the gate opens, so only the second run can set it again. In the
  // other order, the clearing could wipe out what that run wrote.
  gate.entered = false;
  gate.open = true;
  gate.TaskWait(false);
  EXPECT_TRUE(gate.entered.load()) << "the second run took place";
  EXPECT_EQ(gate.GetNextTask(), nullptr);
}

TEST(ThreadPool, OutOfRangePrioritiesAreClamped) {
  std::atomic<int> clock{0};
  int o1 = -1, o2 = -1;
  RecordTask low(&clock, &o1), high(&clock, &o2);
  MThreadPool pool;
  // Without workers the tasks stay queued and can be counted: -3 ends up in queue 0 and 99 in
  // queue 4. The single worker started later takes queue 4 first, so the clock gives 0 to high and
  // 1 to low.
  EXPECT_TRUE(pool.AddTask(&low, -3, false));
  EXPECT_TRUE(pool.AddTask(&high, 99, false));
  EXPECT_EQ(pool.GetQueuedCount(0), 1);
  EXPECT_EQ(pool.GetQueuedCount(4), 1);
  pool.Initialize(1);
  low.TaskWait(false);
  high.TaskWait(false);
  EXPECT_LT(o2, o1);
}

TEST(ThreadPool, PoolWithoutWorkersUnlinksQueuedTasksOnDestruction) {
  std::atomic<int> clock{0};
  int o = 0;
  RecordTask task(&clock, &o);
  {
    MThreadPool pool;
    pool.AddTask(&task, 1, false);
  }
  // The queue links live in the task, which outlives the pool, so the destructor has to clear them
  // or they would point into a dead queue.
  EXPECT_EQ(task.m_Previous, nullptr);
  EXPECT_EQ(task.m_Next, nullptr);
  EXPECT_EQ(task.runs.load(), 0);
}

TEST(ThreadPool, DestroyThreadsWaitsForARunningTask) {
  MThreadPool pool;
  pool.Initialize(2);
  GateTask gate;
  pool.AddTask(&gate, 2, false);
  while (!gate.entered) std::this_thread::yield();
  // DestroyThreads blocks until the running task returns, so another thread has to open the gate;
  // the delay gives the call time to start waiting. Finding the gate open afterwards shows that it
  // did not return early.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.open = true;
  });
  pool.DestroyThreads();
  EXPECT_TRUE(gate.open.load());
  EXPECT_EQ(gate.GetState(), MThreadPool::Task::kIdle);
  opener.join();
}

TEST(ThreadPool, TaskNameIsTheAddressInSixteenHexDigits) {
  std::atomic<int> clock{0};
  int o = 0;
  RecordTask task(&clock, &o);
  char expected[24];
  // The address is padded with zeros to 16 capital hex digits, and the buffer has room for them
  // and the terminator.
  std::snprintf(expected, sizeof(expected), "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&task)));
  MStringT<60> name = task.GetTaskName();
  ASSERT_EQ(name.GetLength(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<char>(name[i]), expected[i]);
  task.TaskWait(true);  // idle: returns at once
}

}  // namespace
