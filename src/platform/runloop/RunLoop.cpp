/*
 * Runs timer and descriptor callbacks in passes of two halves. The waiting half arms a timerfd for
 * the earliest due time, polls without the lock and notes in the watch table which descriptors
 * came ready. The dispatching half runs due timers first, then those descriptors, and releases
 * m_Mutex around each callback, so the tables may change there and entries must be looked up
 * afresh afterwards. The manual loop overrides the clock and the wait but shares the dispatching.
 * MainLoop picks the installed loop or else the default one.
 */
#include "platform/runloop/RunLoop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>

namespace runloop {

namespace {
// Reads until a read comes up short, which needs a nonblocking descriptor, or the last read would
// hang the pass. Left unread, the descriptor would stay readable and end the next poll at once.
void Drain(int fd) {
  uint64_t value;
  while (read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) {
  }
}
}  // namespace

RunLoop::RunLoop() {
  m_WakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_TimerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
}

RunLoop::~RunLoop() {
  if (m_WakeFd >= 0) close(m_WakeFd);
  if (m_TimerFd >= 0) close(m_TimerFd);
}

int64_t RunLoop::NowMs() const {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int RunLoop::AddTimer(int periodMs, TimerCallback callback, void* context) {
  if (periodMs < 1) periodMs = 1;
  const int64_t now = NowMs();
  int id;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    id = m_NextId++;
    if (m_NextId <= 0) m_NextId = 1;
    m_Timers.push_back(Timer{id, periodMs, now + periodMs, callback, context});
  }
  // A pass already in poll armed the timerfd for the old earliest timer; waking it lets the next
  // pass arm for this one.
  Wake();
  return id;
}

bool RunLoop::RemoveTimer(int id) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  auto it = std::find_if(m_Timers.begin(), m_Timers.end(), [id](const Timer& t) { return t.m_Id == id; });
  if (it == m_Timers.end()) return false;
  m_Timers.erase(it);
  const std::thread::id self = std::this_thread::get_id();
  // The entry is already erased, so no new run can start and only a run in progress is waited for.
  // The callback's own thread must not wait here, since it would wait for itself.
  m_Finished.wait(lock, [&] { return m_Running != id || m_RunningThread == self; });
  return true;
}

bool RunLoop::AddFd(int fd, short events, FdCallback callback, void* context) {
  if (fd < 0 || !callback) return false;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Watch& w : m_Watches)
      if (w.m_Fd == fd) return false;
    m_Watches.push_back(Watch{fd, events, callback, context, 0});
  }
  Wake();
  return true;
}

bool RunLoop::RemoveFd(int fd) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = std::find_if(m_Watches.begin(), m_Watches.end(), [fd](const Watch& w) { return w.m_Fd == fd; });
  if (it == m_Watches.end()) return false;
  m_Watches.erase(it);
  return true;
}

void RunLoop::Wake() {
  if (m_WakeFd < 0) return;
  const uint64_t one = 1;
  const ssize_t written = write(m_WakeFd, &one, sizeof one);
  (void)written;
}

int RunLoop::GetTimerCount() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return static_cast<int>(m_Timers.size());
}

int64_t RunLoop::MsToNextTimer() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (m_Timers.empty()) return -1;
  int64_t due = m_Timers.front().m_Due;
  for (const Timer& t : m_Timers) due = std::min(due, t.m_Due);
  return std::max<int64_t>(0, due - NowMs());
}

void RunLoop::ArmTimerFd() {
  itimerspec spec{};
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Timers.empty()) {
      int64_t due = m_Timers.front().m_Due;
      for (const Timer& t : m_Timers) due = std::min(due, t.m_Due);
      // Absolute on the monotonic clock; 0 would disarm, so an overdue timer fires at once.
      if (due < 1) due = 1;
      // A due time of 12345 ms becomes 12 s and 345000000 ns. Without timers spec stays zero,
      // which disarms the descriptor.
      spec.it_value.tv_sec = due / 1000;
      spec.it_value.tv_nsec = (due % 1000) * 1000000;
    }
  }
  timerfd_settime(m_TimerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
}

bool RunLoop::Wait(int timeoutMs) { return WaitFor(timeoutMs); }

bool RunLoop::WaitFor(int timeoutMs) {
  ArmTimerFd();
  std::vector<pollfd> fds;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    fds.reserve(m_Watches.size() + 2);
    fds.push_back(pollfd{m_WakeFd, POLLIN, 0});
    fds.push_back(pollfd{m_TimerFd, POLLIN, 0});
    for (const Watch& w : m_Watches) fds.push_back(pollfd{w.m_Fd, w.m_Events, 0});
  }
  const int count = poll(fds.data(), fds.size(), timeoutMs);
  bool any = false;
  if (count > 0) {
    if (fds[0].revents) Drain(m_WakeFd);
    if (fds[1].revents) Drain(m_TimerFd);
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      // Matched by descriptor number, not by position: the table may have changed while poll ran
      // without the lock.
      for (Watch& w : m_Watches)
        if (w.m_Fd == fds[i].fd) {
          w.m_Ready = fds[i].revents;
          any = true;
        }
    }
  }
  return any || MsToNextTimer() == 0;
}

int RunLoop::Dispatch() {
  int ran = 0;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(m_Mutex);
  const int64_t now = NowMs();
  // Each due timer runs once per pass, the earliest first; the table may change meanwhile.
  std::vector<int> done;
  for (;;) {
    Timer* next = nullptr;
    for (Timer& t : m_Timers)
      if (t.m_Due <= now && std::find(done.begin(), done.end(), t.m_Id) == done.end() && (!next || t.m_Due < next->m_Due))
        next = &t;
    if (!next) break;
    done.push_back(next->m_Id);
    next->m_Due += next->m_Period;
    // With period 10 and due time 100, a run at 103 sets the next due time to 110; a run at 125
    // finds 110 already past and sets 135.
    if (next->m_Due <= now) next->m_Due = now + next->m_Period;
    // A copy, since a callback that adds or removes timers can leave next dangling.
    const Timer run = *next;
    m_Running = run.m_Id;
    m_RunningThread = self;
    lock.unlock();
    run.m_Callback(run.m_Context);
    lock.lock();
    m_Running = 0;
    m_Finished.notify_all();
    ++ran;
  }
  for (size_t i = 0; i < m_Watches.size(); ++i) {
    if (!m_Watches[i].m_Ready) continue;
    const Watch w = m_Watches[i];
    m_Watches[i].m_Ready = 0;
    lock.unlock();
    w.m_Callback(w.m_Context, w.m_Fd, w.m_Ready);
    lock.lock();
    ++ran;
  }
  return ran;
}

bool RunLoop::RunUntil(const std::function<bool()>& done, int capMs) {
  const int64_t start = NowMs();
  while (!done()) {
    const int64_t left = capMs - (NowMs() - start);
    if (left <= 0) return done();
    RunOnce(static_cast<int>(left));
  }
  return true;
}

bool RunLoopManual::WaitFor(int timeoutMs) {
  const int64_t next = MsToNextTimer();
  int64_t step = next;
  // With a timer 30 ms away, a timeout of 10 moves the clock by 10 and the timer is not yet due; a
  // timeout of 50 or -1 moves it by 30 and it is. Without timers, -1 moves it by 0.
  if (next < 0 || (timeoutMs >= 0 && timeoutMs < next)) step = timeoutMs < 0 ? 0 : timeoutMs;
  m_Clock.fetch_add(step, std::memory_order_relaxed);
  // Descriptors are only looked at, never waited for.
  RunLoop::WaitFor(0);
  return MsToNextTimer() == 0;
}

void RunLoopManual::RunFor(int64_t ms) {
  const int64_t end = NowMs() + ms;
  while (NowMs() < end) RunOnce(static_cast<int>(std::min<int64_t>(end - NowMs(), 2147483647)));
  Dispatch();
}

namespace {
std::atomic<RunLoop*> g_Installed{nullptr};
}

namespace {
// The real main loop once it went with the statics (trivially destructible, so it can be
// read while the other statics go).
std::atomic<const RunLoop*> g_EndedMainLoop{nullptr};

class RealMainLoop : public RunLoop {
 public:
  // The mark is set before the base destructor closes the descriptors; HasEnded later compares the
  // address and does not follow it.
  ~RealMainLoop() override { g_EndedMainLoop.store(this, std::memory_order_release); }
};
}  // namespace

RunLoop& DefaultMainLoop() {
  static RealMainLoop real;
  return real;
}

bool RunLoop::HasEnded(const RunLoop* loop) { return loop == g_EndedMainLoop.load(std::memory_order_acquire); }

RunLoop& MainLoop() {
  if (RunLoop* loop = g_Installed.load(std::memory_order_acquire)) return *loop;
  return DefaultMainLoop();
}

// Ownership stays with the caller: a loop must live for as long as it is installed, since MainLoop
// hands out a plain reference to it.
RunLoop* SetMainLoop(RunLoop* loop) { return g_Installed.exchange(loop, std::memory_order_acq_rel); }

}  // namespace runloop
