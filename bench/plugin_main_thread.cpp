// The wake-up of the library's message thread: the time from a post to the main-thread
// queue on another thread to its run on the message thread, median of 100 posts, beside the
// same posts made without the post signal (the posting thread marked quiet), which wait
// for the pass that comes every 10 ms anyway. Counters: signalled_median_ms,
// unsignalled_median_ms and unsignalled_over_signalled (how many times sooner a post runs).
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"
#include "platform/runloop/PostSignal.h"
#include "plugin/MMainThread.h"

namespace {

using Clock = std::chrono::steady_clock;

class Runs : public MEventTarget {
 public:
  void OnPosted(MOnNotifyParams&) { m_At.store(Clock::now().time_since_epoch().count()); }
  std::atomic<Clock::rep> m_At{0};
};

// The median milliseconds from post to run over count posts, a few milliseconds apart so
// they fall anywhere between the passes.
double MedianPostToRun(int count) {
  Runs runs;
  MEvent<MOnNotifyParams> posted;
  posted.Add(&runs, &Runs::OnPosted);
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + 397 * (i % 11)));
    runs.m_At.store(0);
    const Clock::time_point sent = Clock::now();
    posted.Execute(MEventProcessor::Global, MOnNotifyParams{nullptr, &runs, 0});
    while (runs.m_At.load() == 0 && Clock::now() - sent < std::chrono::seconds(1))
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(runs.m_At.load())) - sent)
                     .count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void BM_MainThreadPostToRun(benchmark::State& state) {
  MMainThread::Acquire();
  // The message thread's first pass is over before anything is measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  double signalled = 0, unsignalled = 0;
  runloop::PostSignal& signal = runloop::MainPostSignal();
  for (auto _ : state) {
    signalled = MedianPostToRun(100);
    // This thread's posts raise nothing now (the message thread's own posts do meanwhile,
    // and it posts none here): they wait for the next pass.
    const uintptr_t quiet = signal.GetQuietThread();
    signal.SetQuietThread(static_cast<uintptr_t>(pthread_self()));
    unsignalled = MedianPostToRun(100);
    signal.SetQuietThread(quiet);
  }
  MMainThread::Release();
  state.counters["signalled_median_ms"] = signalled;
  state.counters["unsignalled_median_ms"] = unsignalled;
  state.counters["unsignalled_over_signalled"] = signalled > 0 ? unsignalled / signalled : 0;
}
BENCHMARK(BM_MainThreadPostToRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
