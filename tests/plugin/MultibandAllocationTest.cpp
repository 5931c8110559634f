// The multiband host's road allocates nothing per block: this binary replaces the global
// operator new (and, outside the address-sanitizer build, malloc and its relatives) with
// counting versions and runs blocks through twins with every kind of split, ramping gains,
// pans and mix, a band with latency behind alignment delays, and the "Level" split whose
// crossover is set up anew in every block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "MultibandTwin.h"
#include "kernel/MEventProcessor.h"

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

using namespace multiband_test;
using Type = MAudioPluginMB::MCrossoverType;

TEST(MultibandAllocation, CounterSeesAllocations) {
  Counting counting;
  auto* p = new int(3);
  std::vector<float> v(100);
  delete p;
  EXPECT_GE(counting.Stop(), 2);
}

TEST(MultibandAllocation, BlocksAllocateNothingAfterTheFirst) {
  const int types[] = {Type::kAnalog, Type::kAnalogLP, Type::kLinearPhase, Type::kHybrid, Type::kLevel,
                       Type::kPanorama, Type::kMidSide, Type::kParallel, Type::kSpectrum, Type::kSerial};
  constexpr int kBlock = 128;
  std::vector<float> in0(kBlock), in1(kBlock), out0(kBlock), out1(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    in0[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.1 * i));
    in1[static_cast<size_t>(i)] = 0.25f * static_cast<float>(std::cos(0.07 * i));
  }
  float* ins[] = {in0.data(), in1.data()};
  float* outs[] = {out0.data(), out1.data()};
  for (const int type : types) {
    SCOPED_TRACE(type);
    Twin twin(MAudioPluginMB::kDry | MAudioPluginMB::kTempGain | MAudioPluginMB::kLatencyAlignment, false, true);
    twin.InitializePlugin();
    twin.m_Switches.m_SleepOnSilence = 0;
    twin.m_HostSampleRate = 48000;
    twin.m_FullChannels = 2;
    twin.CreateDefaultBands(4, 0);
    twin.m_CrossoverType.m_Value.m_Storage.SetQuietly(type);
    twin.Band(2).m_Latency = 32;
    for (int b = 0; b < 4; ++b) twin.Band(b).m_Report = 0.5f;
    twin.Setup();
    // The first blocks fill the scratch pools and the crossovers' own buffers.
    for (int i = 0; i < 4; ++i) twin.Full_Process(ins, outs, kBlock, MMIDIState());
    Counting counting;
    for (int i = 0; i < 64; ++i) {
      // Every block ramps: gains, pans, mix and the level the "Level" split follows.
      const double x = (i % 8) / 8.0;
      twin.m_InputGain.SetProcessing(6 * x);
      twin.m_OutputGain.SetProcessing(-3 * x);
      twin.m_TempGain.SetProcessing(2 * x);
      twin.m_DryWet.SetProcessing(1 - 0.5 * x);
      twin.m_Dry.SetProcessing(0.5 * x);
      twin.m_BandPans[1]->SetProcessing(x - 0.5);
      twin.m_BandGains[3]->SetProcessing(-x);
      twin.m_CrossoverLevelValue.SetProcessing(x);
      twin.Full_Process(ins, outs, kBlock, MMIDIState());
    }
    EXPECT_EQ(counting.Stop(), 0);
    twin.DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
}

}  // namespace
