#pragma once
// MThread: an object that owns at most one system thread. Run creates the thread, which
// waits for the object's start signal and then runs MThreadProc: the start event, the
// virtual body Thread, the virtual FinishThread and the end notification. The destructor
// asks the body to finish and joins the thread.
//
// The runtime makes MThreads only as thread-pool workers; host threads are never MThreads.
//
// Exit code states: kNotStarted after construction, kStarted from Run until the body
// returns, then the body's value. A body that threw an MException leaves kStarted.
//
// Threads: Run, CreateSystemThread and the destructor serialise on the run lock. The finish
// request changes only atomically; bodies that loop must test it. The run semaphore is held
// by the system thread from before the start event until after the end notification.
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "kernel/MEvent.h"
#include "kernel/MLock.h"

// The wake-up signal of a thread: a system semaphore (maximum 65535, initially 0). With the
// consume flag 1 a successful wait uses the signal up; with 0 the waiter releases it again
// at once, so it stays set for later waiters.
class MSignal : public MSemaphore {
 public:
  explicit MSignal(int consume = 1) : MSemaphore(0), m_Consume(consume) {}

  // [any-thread] Sets the signal once more.
  void Release() { Exit(1); }
  // [any-thread] Waits without limit; true when the signal was there.
  bool Wait() {
    if (!Enter(true, 1, false)) return false;
    if (m_Consume == 0) Exit(1);
    return true;
  }
  int GetConsume() const { return m_Consume; }

 private:
  int32_t m_Consume;
};

class MThread {
 public:
  static constexpr int32_t kNotStarted = static_cast<int32_t>(0x80000001u);
  static constexpr int32_t kStarted = static_cast<int32_t>(0x80000000u);

  // Offered to GUI definitions as the value type "threadpriority"; no thread applies it.
  enum Priority { Lowest = 0, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

  MThread() = default;
  MThread(const MThread&) = delete;
  MThread& operator=(const MThread&) = delete;
  // Asks the body to finish and joins the system thread without time-out. A class that
  // overrides Thread or FinishThread calls StopAndJoin in its own destructor, so its
  // members still exist while the body runs.
  virtual ~MThread();

  // [any-thread] Marks the thread started, clears the finish request, creates the system
  // thread when there is none yet and releases the start signal once (every call releases
  // it again, up to 65535 times).
  void Run();
  // [any-thread] Creates the system thread (quality-of-service class user-interactive) when
  // there is none. A failed creation is not reported: the handle stays empty and the next
  // call tries again.
  void CreateSystemThread();
  // [any-thread] The destructor's ending: raises the finish request, releases the start
  // signal and joins the system thread; afterwards the object has no system thread.
  void StopAndJoin();

  // [any-thread, lock-free] Raises the finish request by one.
  void RequestFinish() { m_FinishRequest.fetch_add(1, std::memory_order_acq_rel); }
  // [any-thread, lock-free] Above 0 when the body is asked to finish.
  int32_t GetFinishRequest() const { return m_FinishRequest.load(std::memory_order_acquire); }
  int32_t GetExitCode() const { return m_ExitCode.load(std::memory_order_acquire); }
  bool HasSystemThread() const { return m_HasSystemThread; }

  // The function object the default body calls. Set it before Run.
  void SetBody(std::function<int32_t()> body) { m_Body = std::move(body); }
  // The queue on which the end event is posted (borrowed; null: no end event). Set before Run.
  void SetEndEventProcessor(MEventProcessor* processor) { m_EndEventProcessor = processor; }

  MSignal& GetStartSignal() { return m_StartSignal; }
  // Whoever holds it knows that no body of this thread is running.
  MSemaphore& GetRunSemaphore() { return m_RunSemaphore; }

  // Run at once on the new thread before the body.
  MEvent<MOnThreadNotifyParams, MHandlerNoAdditionals> OnStart;
  // Posted on the end-event processor after FinishThread.
  MEvent<MOnThreadNotifyParams, MHandlerNoAdditionals> OnEnd;

 protected:
  // [thread] The body: calls the stored function object. Without one it fails as calling
  // an empty function object fails (std::bad_function_call).
  virtual int32_t Thread() { return m_Body(); }
  // [thread] Runs after the body, also when the body threw an MException.
  virtual void FinishThread() {}

 private:
  friend void* MThreadProc(void* argument);
  intptr_t RunOnSystemThread();

  pthread_t m_SystemThread{};
  bool m_HasSystemThread = false;
  MSignal m_StartSignal{1};
  std::atomic<int32_t> m_ExitCode{kNotStarted};
  std::function<int32_t()> m_Body;
  std::atomic<int32_t> m_FinishRequest{0};
  MLock m_RunLock;
  MSemaphore m_RunSemaphore{1};
  MEventProcessor* m_EndEventProcessor = nullptr;
};

// [thread] The entry function of every system thread; its argument is the MThread. Returns
// the thread's result (the body's value, -1 after a body's MException, 0 when nothing ran
// or the run failed) widened with its sign. A null argument returns 0 at once.
void* MThreadProc(void* argument);
