/*
 * Hands queued tasks to worker threads and runs them. AddTask links a task into a priority queue
 * under the pool lock and releases the work semaphore once; a worker that wakes takes the first
 * ready task through GetTaskToProcess and calls Process, which runs it outside the lock and then
 * queues its chained successor. TaskWait watches the task's state for the return to idle.
 * DestroyThreads raises the finish requests before it wakes the workers, so they leave instead of
 * taking more tasks.
 */
#include "kernel/MThreadPool.h"

#include <cstdio>

#include "kernel/MSystemInformation.h"
#include "platform/spinlock/OSSpinLock.h"

namespace {
int ClampPriority(int priority) { return priority < 0 ? 0 : (priority > 4 ? 4 : priority); }
}  // namespace

// ---- Task -----------------------------------------------------------------------------------

MStringT<60> MThreadPool::Task::GetTaskName() {
  char digits[24];
  std::snprintf(digits, sizeof(digits), "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  MStringT<60> name;
  name.SetText8(digits, 16);
  return name;
}

int32_t MThreadPool::Task::Process(MThreadPool* pool, ThreadType* worker) {
  // Enqueue clears the cancel flag, so a cancel counts only when it comes after AddTask.
  if (m_Cancel.load(std::memory_order_acquire) != 0) {
    m_NextTask = nullptr;
  } else {
    try {
      ProcessTask();
    } catch (MException& exception) {
      if (!m_ErrorText.IsEmpty()) m_ErrorText.AppendCharacters(MChar(10), 1);
      m_ErrorText << exception.m_Message;
    }
  }
  bool requeued = false;
  if (pool) {
    MLockerT<1> locker(pool->m_Lock);
    if (worker) worker->m_RunningTask = nullptr;
    if (Task* next = m_NextTask) {
      m_NextTask = nullptr;
      if (next == this) {
        // A re-run asked for while this run went on: queue it now, so it really happens
        // and waiters wait for it too.
        pool->Enqueue(this, m_NextTaskPriority);
        requeued = true;
      } else {
        pool->AddTask(next, m_NextTaskPriority, true);
      }
    }
  } else {
    if (worker) worker->m_RunningTask = nullptr;
    m_NextTask = nullptr;
  }
  // Once the lock is released another worker may take the requeued task, so nothing of it is read
  // here and the result is a constant.
  if (requeued) {
    pool->m_WorkSemaphore.Exit(1);
    return kRunning;
  }
  // The last access to the task: a waiter returns from TaskWait as soon as it reads idle and may
  // then delete it.
  return m_State.exchange(kIdle, std::memory_order_acq_rel);
}

void MThreadPool::Task::TaskWait(bool spin) {
  auto idle = [this] { return m_State.load(std::memory_order_acquire) == kIdle; };
  if (idle()) return;
  // Each pass makes 64 bare checks, then 256 with one pause and 256 with four, 1280 pauses in all,
  // before it yields or spins on with sixteen.
  for (;;) {
    for (int i = 0; i < 64; ++i)
      if (idle()) return;
    for (int i = 0; i < 256; ++i) {
      PlatformPause();
      if (idle()) return;
    }
    for (int i = 0; i < 256; ++i) {
      for (int p = 0; p < 4; ++p) PlatformPause();
      if (idle()) return;
    }
    if (spin) {
      for (int i = 0; i < 256; ++i) {
        for (int p = 0; p < 16; ++p) PlatformPause();
        if (idle()) return;
      }
    } else {
      YieldToAnyThread();
    }
  }
}

void MThreadPool::Task::SetNextTask(Task* next, int priority) {
  // Chaining the same task again keeps the priority of the first call.
  if (next == m_NextTask) return;
  if (m_NextTask || !next) throw MException("", "Next task already set.", 0);
  m_NextTask = next;
  m_NextTaskPriority = ClampPriority(priority);
}

// ---- Worker ---------------------------------------------------------------------------------

int32_t MThreadPool::ThreadType::Thread() {
  for (;;) {
    if (GetFinishRequest() > 0) return 1;
    try {
      if (!m_Pool->m_WorkSemaphore.Enter(true, 1, false)) continue;
      // Tested again after the wait, because DestroyThreads wakes workers without having a task
      // for them.
      if (GetFinishRequest() > 0) return 1;
      if (Task* task = m_Pool->GetTaskToProcess(this)) task->Process(m_Pool, this);
    } catch (MException&) {
    }
  }
}

// ---- Pool -----------------------------------------------------------------------------------

MThreadPool::~MThreadPool() {
  DestroyThreads();
  // Also without workers: a queue that still holds tasks must not be destroyed.
  UnlinkQueuedTasks();
}

void MThreadPool::Initialize(int count) {
  if (count < 0) {
    int hardware = MSystemInformation::GetCPUCount();
    // 4 hardware threads give 8 workers, 12 give 12.
    count = hardware >= 9 ? hardware : 8;
  }
  if (count == m_Workers.GetCount()) return;
  DestroyThreads();
  for (int i = 0; i < count; ++i) {
    ThreadType* worker = new ThreadType(this);
    worker->Run();
    m_Workers.Add(worker);
  }
  // A second attempt for workers whose system thread could not be created in Run; for the others
  // the call returns at once.
  for (int i = 0; i < m_Workers.GetCount(); ++i) m_Workers[i]->CreateSystemThread();
}

void MThreadPool::Enqueue(Task* task, int priority) {
  task->m_Cancel.exchange(0, std::memory_order_acq_rel);
  task->m_State.exchange(Task::kQueued, std::memory_order_acq_rel);
  m_Queues[ClampPriority(priority)].Append(task);
}

bool MThreadPool::AddTask(Task* task, int priority, bool rerun) {
  {
    MLockerT<1> locker(m_Lock);
    switch (task->m_State.load(std::memory_order_acquire)) {
      case Task::kQueued:
        return false;
      case Task::kRunning:
        if (!rerun) return false;
        // The re-run is queued at priority 2, whatever priority the caller passed.
        task->SetNextTask(task, 2);
        return true;
      default:
        Enqueue(task, priority);
        break;
    }
  }
  // Released outside this function's lock, so the woken worker need not wait for it.
  m_WorkSemaphore.Exit(1);
  return true;
}

MThreadPool::Task* MThreadPool::GetTaskToProcess(ThreadType* worker) {
  MLockerT<1> locker(m_Lock);
  for (int priority = 4; priority >= 0; --priority) {
    for (Task* task = m_Queues[priority].GetHead(); task; task = task->m_Next) {
      if (!task->IsReady()) continue;
      m_Queues[priority].Unlink(task);
      if (worker) worker->m_RunningTask = task;
      task->m_State.exchange(Task::kRunning, std::memory_order_acq_rel);
      return task;
    }
  }
  return nullptr;
}

void MThreadPool::DestroyThreads() {
  const int count = m_Workers.GetCount();
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    m_Workers[i]->RequestFinish();
    m_Workers[i]->GetStartSignal().Release();
  }
  // A worker uses up at most one signal after its request is raised. With 8 workers and 3 queued
  // tasks, at least 3 of the 11 signals remain for workers created later.
  for (int i = 0; i < count; ++i) m_WorkSemaphore.Exit(1);
  for (int i = 0; i < count; ++i) {
    ThreadType* worker = m_Workers[i];
    if (worker->GetExitCode() != MThread::kStarted || !worker->HasSystemThread()) continue;
    // Taken and given back at once: a worker that has not entered yet must still get in,
    // see its finish request and leave. Should the wait fail, the join below still waits.
    if (worker->GetRunSemaphore().Enter(true, 1, false)) worker->GetRunSemaphore().Exit(1);
  }
  m_Workers.Clear(0, 1);
}

void MThreadPool::UnlinkQueuedTasks() {
  MLockerT<1> locker(m_Lock);
  for (int priority = 0; priority < 5; ++priority) m_Queues[priority].UnlinkAll();
}
