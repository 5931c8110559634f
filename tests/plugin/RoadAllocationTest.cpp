// The audio path allocates nothing after set-up: this binary replaces the global operator
// new (and, outside the address-sanitizer build, malloc and its relatives) with counting
// versions and runs many host blocks through the host entry, with notes, pedals,
// controllers, automation, MIDI output, blocks longer than the maximum block and bypass.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "RoadFixture.h"
#include "dsp/MAudioOversampling.h"
#include "params/MParameterBool.h"
#include "plugin/MAudioPluginProcessing.h"

namespace {
// Only the test's own thread is counted while armed (timers may allocate on theirs).
thread_local bool t_Armed = false;
thread_local long t_Allocations = 0;

void Count() {
  if (t_Armed) {
    ++t_Allocations;
    // TRAP_ALLOC=1 stops at the first counted allocation, for a debugger's backtrace.
    static const bool trap = std::getenv("TRAP_ALLOC") != nullptr;
    if (trap) __builtin_trap();
  }
}
}  // namespace

// The replacements pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
  Count();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  Count();
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) {
  Count();
  const std::size_t align = static_cast<std::size_t>(a);
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#if defined(__SANITIZE_ADDRESS__)
#define GLARVEX_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLARVEX_COUNT_MALLOC 0
#endif
#endif
#ifndef GLARVEX_COUNT_MALLOC
#define GLARVEX_COUNT_MALLOC 1
#endif

#if GLARVEX_COUNT_MALLOC
// The framework's lists take their blocks from malloc: count those too (the address
// sanitizer owns malloc in its build, where only operator new is counted).
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* malloc(std::size_t n) {
  Count();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t s) {
  Count();
  return __libc_calloc(n, s);
}
void* realloc(void* p, std::size_t n) {
  Count();
  return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
  Count();
  return __libc_memalign(a, n);
}
int posix_memalign(void** p, std::size_t a, std::size_t n) {
  Count();
  *p = __libc_memalign(a, n);
  return *p ? 0 : 12;
}
}
#endif

namespace {
using namespace road_test;

// Arms the counter for its lifetime and reports what was counted.
struct Counting {
  Counting() {
    t_Allocations = 0;
    t_Armed = true;
  }
  ~Counting() { t_Armed = false; }
  long Stop() {
    t_Armed = false;
    return t_Allocations;
  }
};

TEST(RoadAllocation, CounterSeesAllocations) {
  Counting counting;
  auto* p = new int(3);
  std::vector<float> v(100);
  delete p;
  EXPECT_GE(counting.Stop(), 2);
}

// The same with the oversampler on at 2x, with its IIR and its FFT filters: their states
// are readied by the set-up.
TEST(RoadAllocation, ManyBlocksAfterSetUpAllocateNothing) {
  struct Case {
    int factor;
    bool linearPhase;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}, Case{2, false}}) {
    SCOPED_TRACE(c.factor * 10 + c.linearPhase);
    const int factor = c.factor;
    Road road;
    PassThrough& p = *road.plugin;
    p.m_Logging = false;
    p.m_Echo = true;
    p.m_Features.m_GainReport1 = true;
    p.m_Switches.m_SleepOnSilence = 0;
    p.SetOversamplingFactor(factor);
    p.m_HQOversampling->SetParameterEdited(c.linearPhase ? 1.0 : 0.0);
    road.host.Setup(false);  // again, now that the module reports gain
    ASSERT_EQ(p.m_AppliedOversamplingFactor, factor);
    if (factor > 1) {
      ASSERT_EQ(p.m_Processing->m_Oversampler->IsLinearPhase(), c.linearPhase);
    }
    road.host.m_Transport.m_Tempo = 120;
    road.host.m_Transport.m_PositionInBeats = 0;
    road.host.m_ReportedLatency = 256;
    // Host buffers of the longest block, made before counting starts.
    const int sizes[] = {64, 1024, 3000, 1, 511};
    std::vector<float> in0(3000), in1(3000), out0(3000), out1(3000);
    for (int i = 0; i < 3000; ++i) in0[i] = in1[i] = 0.1f * float(i % 7);
    float* ins[] = {in0.data(), in1.data()};
    float* outs[] = {out0.data(), out1.data()};
    int processed = 0;
    long counted;
    {
      Counting counting;
      for (int block = 0; block < 400; ++block) {
        const int n = sizes[block % 5];
        char note[4] = {char(block % 2 ? 0x80 : 0x90), char(36 + block % 48), 100, 0};
        char pedal[4] = {char(0xB0 | (block % 16)), 64, char(block % 3 ? 0 : 127), 0};
        char sostenuto[4] = {char(0xB0), 66, char(block % 4 ? 0 : 127), 0};
        char bend[4] = {char(0xE3), 0, 0x50, 0};
        p.ScheduleMIDIEvent(n / 2, note);
        p.ScheduleMIDIEvent(0, pedal);
        p.ScheduleMIDIEvent(n - 1, sostenuto);
        p.ScheduleMIDIEvent(n / 3, bend);
        if (block % 10 == 0) p.ScheduleAutomationEvent(n / 2 + 1, 0, 0.1 * (block % 9));
        if (block == 200) p.SetBypass(1);
        if (block == 300) p.SetBypass(0);
        road.host.m_Transport.m_PositionInBeats += n * 120.0 / (60.0 * 48000);
        road.host.ProcessAudio(ins, outs, n);
        processed += n;
      }
      char panic[4] = {char(0xB0), 123, 0, 0};
      p.ScheduleMIDIEvent(0, panic);
      // Oversampling shifts the events by half its latency: a few blocks more let the panic
      // come due.
      for (int i = 0; i < 8; ++i) road.host.ProcessAudio(ins, outs, 64);
      counted = counting.Stop();
    }
    EXPECT_EQ(counted, 0) << "allocations on the audio path over " << processed << " samples";
    EXPECT_GT(road.host.m_Sent.size(), 100u) << "notes went out";
    EXPECT_EQ(p.GetTotalNoteCount(), 0);
  }
}

}  // namespace
