#include "plugin/MMainThread.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <poll.h>
#include <pthread.h>

#include "kernel/MEventProcessor.h"
#include "platform/runloop/PostSignal.h"
#include "platform/runloop/RunLoop.h"

MLock& MGetMainLock() {
  static MLock lock;
  return lock;
}

namespace {

// The turns of the main lock (see MMainLockGuard).
struct Turns {
  // Host entries waiting for the lock; host entries that got it so far.
  std::atomic<int> m_HostsWaiting{0};
  std::atomic<uint64_t> m_HostEntries{0};
  // The message thread is trying for its next pass.
  std::atomic<bool> m_MessageWaiting{false};
};

Turns& GetTurns() {
  static Turns turns;
  return turns;
}

// The longest either side holds back for the other: a turn is a courtesy, never a wait
// that a stuck holder could make endless.
constexpr auto kLongestCourtesy = std::chrono::milliseconds(20);

// Message threads started and not yet at their end (IsAlive; more than one only for the
// moment a thread that was told to stop overlaps the next one's start).
std::atomic<int> g_Alive{0};

// Starts still to fail (FailNextStarts).
std::atomic<int> g_FailingStarts{0};

// Set on a message thread for its life (AwaitQueueRun never waits there for itself).
thread_local bool t_OnMessageThread = false;

// Offline blocks waiting for the message thread, and host calls under way on threads that
// hold the main lock (MMainThread::HostCall): each side looks at the other's count after
// raising its own, so either the block sees the call or the call sees the block.
std::atomic<int> g_OfflineWaiters{0};
std::atomic<int> g_HostCalls{0};
// Offline blocks under way (OfflineBlockScope), waiting or not.
std::atomic<int> g_OfflineBlocks{0};

// How long a waiting offline block gives a host call that was under way when it began.
constexpr auto kHostCallGrace = std::chrono::milliseconds(10);

}  // namespace

void MMainLockGuard::Take() {
  MLock& lock = MGetMainLock();
  const uint32_t self = PlatformCurrentThreadPort();
  if (lock.GetOwner() == self) {
    lock.EnterAs(self, true);
    return;
  }
  Turns& turns = GetTurns();
  if (turns.m_MessageWaiting.load(std::memory_order_acquire)) {
    const auto until = std::chrono::steady_clock::now() + kLongestCourtesy;
    while (turns.m_MessageWaiting.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  turns.m_HostsWaiting.fetch_add(1, std::memory_order_acq_rel);
  lock.EnterAs(self, true);
  turns.m_HostsWaiting.fetch_sub(1, std::memory_order_acq_rel);
  turns.m_HostEntries.fetch_add(1, std::memory_order_acq_rel);
}

MMainLockRelease::MMainLockRelease() {
  MLock& lock = MGetMainLock();
  if (lock.GetOwner() != PlatformCurrentThreadPort()) return;
  m_Held = lock.GetRecursionCount();
  for (int i = 0; i < m_Held; ++i) lock.Exit(1);
}

MMainLockRelease::~MMainLockRelease() {
  if (m_Held == 0) return;
  MLock& lock = MGetMainLock();
  const uint32_t self = PlatformCurrentThreadPort();
  for (int i = 0; i < m_Held; ++i) lock.EnterAs(self, true);
}

namespace MMainThread {
namespace {

struct State {
  std::mutex m_Mutex;
  int m_Users = 0;
  std::thread m_Thread;
  // Each thread has its own stop flag, so a thread still ending never sees a later start.
  std::shared_ptr<std::atomic<bool>> m_Stop;
  std::atomic<uint64_t> m_Passes{0};
  std::atomic<runloop::RunLoop*> m_Loop{nullptr};
  std::thread::id m_Id;

  // A process that ends (or a library unloaded) with instances still alive: the thread
  // ends here, before the loop and the lock it uses. The post signal's descriptor goes with
  // the library either way.
  ~State() {
    if (m_Thread.joinable()) {
      m_Stop->store(true, std::memory_order_release);
      if (runloop::RunLoop* loop = m_Loop.load()) loop->Wake();
      if (std::this_thread::get_id() == m_Id) m_Thread.detach();
      else m_Thread.join();
    }
    runloop::MainPostSignal().Close();
  }
};

State& GetState() {
  // What the thread uses is made first, so it is still there when the state goes.
  runloop::DefaultMainLoop();
  MGetMainLock();
  static State state;
  return state;
}

constexpr int kPassMs = 10;

// The post signal's descriptor is ready: taken down here, and the pass drains the queue next.
void TakePostSignal(void*, int, short) { runloop::MainPostSignal().Take(); }

void Run(runloop::RunLoop* loop, std::shared_ptr<std::atomic<bool>> stop) {
  State& s = GetState();
  t_OnMessageThread = true;
  MLock& lock = MGetMainLock();
  runloop::PostSignal& posted = runloop::MainPostSignal();
  const int postFd = posted.Open();
  // What this thread posts while it works is drained by its next pass.
  posted.SetQuietThread(static_cast<uintptr_t>(pthread_self()));
  // A thread still ending may hold the watch for a moment: it is asked for again each pass.
  bool watching = false;
  while (!stop->load(std::memory_order_acquire)) {
    if (!watching && postFd >= 0) watching = loop->AddFd(postFd, POLLIN, &TakePostSignal, nullptr);
    loop->Wait(kPassMs);
    // Host entries that waited through the last pass go first.
    Turns& turns = GetTurns();
    if (turns.m_HostsWaiting.load(std::memory_order_acquire) > 0) {
      const uint64_t entries = turns.m_HostEntries.load(std::memory_order_acquire);
      const auto until = std::chrono::steady_clock::now() + kLongestCourtesy;
      while (!stop->load(std::memory_order_acquire) && turns.m_HostsWaiting.load(std::memory_order_acquire) > 0 &&
             turns.m_HostEntries.load(std::memory_order_acquire) == entries && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    // Never wait on the main lock: its holder may be joining this thread.
    turns.m_MessageWaiting.store(true, std::memory_order_release);
    bool held = false;
    while (!stop->load(std::memory_order_acquire) && !(held = lock.Enter(false, 1, false)))
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    turns.m_MessageWaiting.store(false, std::memory_order_release);
    if (!held) break;
    loop->Dispatch();
    MEventProcessor::Global.ExecuteEvents();
    lock.Exit(1);
    s.m_Passes.fetch_add(1, std::memory_order_release);
  }
  if (watching) loop->RemoveFd(postFd);
  posted.EndQuietThread(static_cast<uintptr_t>(pthread_self()));
  g_Alive.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace

void Acquire() {
  State& s = GetState();
  std::lock_guard<std::mutex> guard(s.m_Mutex);
  if (s.m_Users > 0) {
    ++s.m_Users;
    return;
  }
  // The first user counts only once its thread runs: a start that fails leaves the count
  // at 0, so the next instance starts the thread again.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  runloop::RunLoop* loop = &runloop::MainLoop();
  s.m_Loop.store(loop);
  g_Alive.fetch_add(1, std::memory_order_acq_rel);
  try {
    if (g_FailingStarts.load() > 0) {
      g_FailingStarts.fetch_sub(1);
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread start");
    }
    s.m_Thread = std::thread(Run, loop, stop);
  } catch (...) {
    g_Alive.fetch_sub(1, std::memory_order_acq_rel);
    throw;
  }
  s.m_Stop = std::move(stop);
  s.m_Id = s.m_Thread.get_id();
  s.m_Users = 1;
}

void FailNextStarts(int count) { g_FailingStarts.store(count > 0 ? count : 0); }

void Release() {
  State& s = GetState();
  std::thread ending;
  {
    std::lock_guard<std::mutex> guard(s.m_Mutex);
    if (s.m_Users <= 0 || --s.m_Users > 0) return;
    s.m_Stop->store(true, std::memory_order_release);
    if (runloop::RunLoop* loop = s.m_Loop.load()) loop->Wake();
    if (std::this_thread::get_id() == s.m_Id) {
      s.m_Thread.detach();
      s.m_Id = std::thread::id();
      return;
    }
    ending = std::move(s.m_Thread);
    s.m_Id = std::thread::id();
  }
  if (ending.joinable()) ending.join();
}

int GetUserCount() {
  State& s = GetState();
  std::lock_guard<std::mutex> guard(s.m_Mutex);
  return s.m_Users;
}

bool IsRunning() {
  State& s = GetState();
  std::lock_guard<std::mutex> guard(s.m_Mutex);
  return s.m_Thread.joinable();
}

bool IsAlive() { return g_Alive.load(std::memory_order_acquire) > 0; }

bool IsMessageThread() {
  State& s = GetState();
  std::lock_guard<std::mutex> guard(s.m_Mutex);
  return s.m_Id == std::this_thread::get_id() && s.m_Id != std::thread::id();
}

uint64_t GetPassCount() { return GetState().m_Passes.load(std::memory_order_acquire); }

bool AwaitQueueRun() {
  MEventProcessor& queue = MEventProcessor::Global;
  if (queue.IsIdle()) return true;
  if (t_OnMessageThread || !IsAlive() || MGetMainLock().GetOwner() == PlatformCurrentThreadPort()) return false;
  g_OfflineWaiters.fetch_add(1, std::memory_order_seq_cst);
  struct Leave {
    ~Leave() { g_OfflineWaiters.fetch_sub(1, std::memory_order_seq_cst); }
  } leave;
  // From here on no host call starts under the main lock; one under way may wait for the
  // host, which may wait for this block.
  if (g_HostCalls.load(std::memory_order_seq_cst) > 0) {
    const auto until = std::chrono::steady_clock::now() + kHostCallGrace;
    while (g_HostCalls.load(std::memory_order_seq_cst) > 0) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  constexpr uint64_t kMostPasses = 64;
  const uint64_t first = GetPassCount();
  for (int round = 0;; ++round) {
    // What a pass queues itself waits for the next pass, which this wakes at once.
    runloop::MainPostSignal().Raise();
    if (round < 16) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::microseconds(20));
    if (queue.IsIdle()) return true;
    if (GetPassCount() - first >= kMostPasses || !IsAlive()) return false;
  }
}

bool IsOfflineBlockWaiting() { return g_OfflineWaiters.load(std::memory_order_seq_cst) > 0; }

bool IsOfflineBlockRunning() { return g_OfflineBlocks.load(std::memory_order_seq_cst) > 0; }

OfflineBlockScope::OfflineBlockScope(bool offline) : m_Counted(offline) {
  if (m_Counted) g_OfflineBlocks.fetch_add(1, std::memory_order_seq_cst);
}

OfflineBlockScope::~OfflineBlockScope() {
  if (m_Counted) g_OfflineBlocks.fetch_sub(1, std::memory_order_seq_cst);
}

HostCall::HostCall() {
  if (MGetMainLock().GetOwner() != PlatformCurrentThreadPort()) return;
  m_Counted = true;
  g_HostCalls.fetch_add(1, std::memory_order_seq_cst);
  if (g_OfflineWaiters.load(std::memory_order_seq_cst) > 0 || g_OfflineBlocks.load(std::memory_order_seq_cst) > 0)
    m_Held = true;
}

HostCall::~HostCall() {
  if (m_Counted) g_HostCalls.fetch_sub(1, std::memory_order_seq_cst);
}

}  // namespace MMainThread
