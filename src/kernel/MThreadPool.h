#pragma once
// MThreadPool runs background work on worker threads. Users create, own and delete their
// Task objects; the pool links them into one of five queues (priority 0 to 4, higher runs
// first, first in first out within one), hands them to workers and queues a task's chained
// successor after it. A user queues with AddTask and then waits with Task::TaskWait.
//
// Threads: AddTask, TaskWait and SetNextTask from any thread; Initialize, DestroyThreads
// and the destructor from one thread at a time (they take no lock). The pool lock
// (recursive) guards the queues, the tasks' links, chaining and the workers' running-task
// fields; ProcessTask runs outside it.
#include <atomic>
#include <cstdint>

#include "kernel/MArray.h"
#include "kernel/MChainList.h"
#include "kernel/MLock.h"
#include "kernel/MString.h"
#include "kernel/MThread.h"

class MThreadPool {
 public:
  class ThreadType;

  // A work item. A new task is idle, unlinked, not cancelled, with no next task.
  class Task {
   public:
    enum State : int32_t { kIdle = 0, kQueued = 1, kRunning = 2 };

    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // Virtual, so a task may be deleted through this base.
    virtual ~Task() = default;

    // [worker-thread] The work itself. An MException's message lands in the error text.
    virtual void ProcessTask() = 0;
    // [worker-thread, under the pool lock] False keeps the task waiting in its queue.
    virtual bool IsReady() { return true; }
    // The task's address as 16 upper-case hexadecimal digits.
    virtual MStringT<60> GetTaskName();

    // [worker-thread] Runs the task once (skipped, and its next task dropped, when the
    // cancel flag is set), queues its next task, then makes it idle; returns the state it
    // had (2). pool and worker may be null. A task chained to itself (a re-run requested
    // while it ran) is queued again at once instead of going idle.
    int32_t Process(MThreadPool* pool, ThreadType* worker);
    // [any-thread] Returns once the task is idle, spinning with a growing back-off; with
    // spin false the processor is yielded once per pass. No time-out.
    void TaskWait(bool spin);
    // [any-thread] Chains next to run after this task, in the queue of priority. The same
    // task again does nothing; a different one (or null) while one is chained throws
    // MException "Next task already set.".
    void SetNextTask(Task* next, int priority);

    // [any-thread, lock-free] Makes a worker skip the task when it takes it.
    void Cancel() { m_Cancel.store(1, std::memory_order_release); }
    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    Task* GetNextTask() const { return m_NextTask; }
    // The messages of the MExceptions ProcessTask threw, one per line.
    const MStringT<60>& GetErrorText() const { return m_ErrorText; }

    // Queue links; null while not queued.
    Task* m_Previous = nullptr;
    Task* m_Next = nullptr;

   private:
    friend class MThreadPool;
    std::atomic<int32_t> m_Cancel{0};
    std::atomic<int32_t> m_State{kIdle};
    Task* m_NextTask = nullptr;
    int32_t m_NextTaskPriority = 2;
    MStringT<60> m_ErrorText;
  };

  // A worker: its body takes tasks until its finish request is raised.
  class ThreadType : public MThread {
   public:
    explicit ThreadType(MThreadPool* pool) : m_Pool(pool) {}
    ~ThreadType() override { StopAndJoin(); }

    // The task this worker runs, or null (under the pool lock).
    Task* GetRunningTask() const { return m_RunningTask; }

   protected:
    // The worker loop; returns 1 once asked to finish.
    int32_t Thread() override;

   private:
    friend class MThreadPool;
    MThreadPool* m_Pool;
    Task* m_RunningTask = nullptr;
  };

  MThreadPool() = default;
  MThreadPool(const MThreadPool&) = delete;
  MThreadPool& operator=(const MThreadPool&) = delete;
  // Stops the workers and unlinks every task still queued (neither run nor deleted).
  ~MThreadPool();

  // Sets the number of workers: -1 (any negative count) gives the hardware thread count
  // when that is 9 or more, else 8. The same count as now changes nothing; another count
  // stops every worker first. 0 only stops them. Queued tasks stay queued.
  void Initialize(int count);
  // [any-thread] Queues an idle task at priority (clamped into 0 to 4) and returns true.
  // A queued task: false, it keeps its place. A running task: with rerun it is chained as
  // its own next task (true; throws "Next task already set." when another is chained),
  // without rerun false.
  bool AddTask(Task* task, int priority, bool rerun);
  // [worker-thread] The first ready task, highest priority first, now unlinked and
  // running and recorded as the worker's; null when none is ready.
  Task* GetTaskToProcess(ThreadType* worker);
  // Stops and deletes every worker; a worker inside a task finishes that task first.
  void DestroyThreads();

  int GetThreadCount() const { return m_Workers.GetCount(); }
  ThreadType* GetThread(int index) const { return m_Workers[index]; }
  int GetQueuedCount(int priority) const { return m_Queues[priority].GetCount(); }
  // Empties the five queues; the tasks' links are cleared, nothing is run or deleted and
  // their state stays queued.
  void UnlinkQueuedTasks();

 private:
  // Under the pool lock: appends an idle or running task to a queue and marks it queued.
  void Enqueue(Task* task, int priority);

  MArray<MChainListT<Task, 0>, 5> m_Queues;
  MLock m_Lock;
  MFastSemaphore m_WorkSemaphore;
  MList<ThreadType> m_Workers;
};
