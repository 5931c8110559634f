#include "graphics/MDecodingThreads.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
// Above the opener: the scheduler gives a host's threads of the opener's value about 1.6
// times the share of each decoding thread, while the first opening, which waits for the
// decoding, keeps its pace on a machine loaded by other processes (at 5, a third of the
// share, it was slower there).
constexpr int kNiceAboveOpener = 2;
constexpr int kHighestNice = 19;

std::atomic<int> g_Running{0};  // places held, by threads or by callers about to start them
std::atomic<int> g_CoresForTesting{0};
std::atomic<void (*)(bool)> g_Observer{nullptr};

// On a decoding thread: the nice value of the thread that opened the decoding.
thread_local bool t_Decoding = false;
thread_local int t_OpenerNice = 0;

pid_t ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// This thread's nice value (Linux keeps one per thread).
int CurrentNice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()));
  return errno != 0 ? 0 : nice;
}
}  // namespace

int MDecodingThreads::GetLimit() {
  int cores = g_CoresForTesting.load();
  if (cores < 1) cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 0, 4);
}

void MDecodingThreads::SetCoresForTesting(int cores) { g_CoresForTesting.store(cores); }

void MDecodingThreads::SetObserverForTesting(void (*observer)(bool)) { g_Observer.store(observer); }

MDecodingThreads::Places::Places(int wanted) {
  m_OpenerNice = t_Decoding ? t_OpenerNice : CurrentNice();
  const int limit = GetLimit();
  int running = g_Running.load();
  while (wanted > 0) {
    const int granted = std::min(wanted, limit - running);
    if (granted < 1) break;
    if (g_Running.compare_exchange_weak(running, running + granted)) {
      m_Left = granted;
      break;
    }
  }
}

MDecodingThreads::Places::~Places() { Release(m_Left); }

void MDecodingThreads::Release(int places) {
  if (places > 0) g_Running.fetch_sub(places);
}

void MDecodingThreads::Enter(int openerNice) {
  t_Decoding = true;
  t_OpenerNice = openerNice;
  // A thread inherits its creator's policy: one started from a real-time thread leaves it.
  sched_param none{};
  const int policy = sched_getscheduler(0);
  if (policy == SCHED_FIFO || policy == SCHED_RR) sched_setscheduler(0, SCHED_OTHER, &none);
  // Raising a nice value needs no privilege; at the highest the thread stays there.
  setpriority(PRIO_PROCESS, static_cast<id_t>(ThisThread()), std::min(kHighestNice, openerNice + kNiceAboveOpener));
  if (void (*observer)(bool) = g_Observer.load()) observer(true);
}

void MDecodingThreads::Leave() {
  if (void (*observer)(bool) = g_Observer.load()) observer(false);
  Release(1);
}
