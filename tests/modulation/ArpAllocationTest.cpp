// The arpeggiator allocates nothing on the audio thread: this binary replaces the global
// operator new (and, outside the address-sanitizer build, malloc and its relatives) with
// counting versions and plays dense patterns through the plug-in's road, with notes and
// pedals arriving at its MIDI input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modulation/MArp.h"
#include "plugin/MAudioPlugin.h"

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

class Host : public MAudioPlugin {
 public:
  Host() : MAudioPlugin(MPluginCreateParams{nullptr, "Arp", ""}), m_Arpeggiator(*this) {
    m_Features.m_MultiParameterCount = 0;
    m_Features.m_LFOCount = 0;
    m_Features.m_MIDIControllerCount = 0;
    m_Arp = &m_Arpeggiator;
  }
  ~Host() override { m_Arp = nullptr; }
  void GenerateMIDIEvent(int, char* bytes) override { m_Sent += (bytes[0] & 0xF0) == 0x90; }
  void Send(int status, int d1, int d2) {
    char bytes[4] = {static_cast<char>(status), static_cast<char>(d1), static_cast<char>(d2), 0};
    ProcessMIDIEvent(0, bytes);
  }
  MAudioPlugin::MArp m_Arpeggiator;
  long m_Sent = 0;
};

TEST(ArpeggiatorAllocation, CounterSeesAllocations) {
  Counting counting;
  std::vector<float> v(100);
  EXPECT_GE(counting.Stop(), 1);
}

TEST(ArpeggiatorAllocation, DensePatternsThroughTheRoadAllocateNothing) {
  Host host;
  host.m_Switches.m_SleepOnSilence = 0;
  host.InitializePlugin();
  host.m_HostSampleRate = 48000;
  host.m_FullChannels = 2;
  host.Setup();
  MAudioPlugin::MArp& arp = host.m_Arpeggiator;
  arp.m_Enabled.m_Storage.SetQuietly(1);
  arp.m_Channel.m_Value.m_Storage.SetQuietly(3);
  arp.m_Rate.m_Value.m_Storage.SetQuietly(9);
  arp.m_Tempo.m_Value.m_Storage.SetQuietly(400);
  arp.m_Octaves.m_Value.m_Storage.SetQuietly(5);
  arp.m_Shuffle.m_Value.m_Storage.SetQuietly(0.7);
  arp.m_IgnoreVelocity = false;
  MAudioPlugin::MArp::MBank& bank = *arp.GetBank(1);
  for (int s = 0; s < MAudioPlugin::MArp::kSteps; ++s) {
    for (int r = 0; r < 25; ++r) bank.m_Matrix[r][s] = r >= 17 && r != 17 + s % 7;
    for (int r = 0; r < 5; ++r) bank.m_OctaveMatrix[r][s] = 1;
    bank.m_ProbabilityMatrix[0][s] = s % 3 != 0;
  }
  std::vector<float> a(512, 0.0f), b(512, 0.0f);
  float* io[] = {a.data(), b.data()};
  MMIDIState transport;
  transport.m_Tempo = 133;
  transport.m_PositionInBeats = 0;
  transport.m_Flags = MMIDIState::kPlaying;
  host.Full_Process(io, io, 64, transport);  // the first block may finish lazy set-up
  long allocations = 0;
  {
    Counting counting;
    for (int block = 0; block < 3000; ++block) {
      if (block % 50 == 0) host.Send(0x90, 36 + block % 48, 90);
      if (block % 70 == 0) host.Send(0x80, 36 + (block + 20) % 48, 0);
      if (block % 400 == 0) host.Send(0xB0, 64, block % 800 ? 0 : 127);
      if (block == 1500) arp.m_Tempo.m_Value.m_Storage.SetQuietly(10);  // the host's tempo from now on
      if (block == 2000) arp.m_Bank.m_Value.m_Storage.SetQuietly(9);    // an empty slot plays the defaults
      const int n = 64 + (block * 37) % 448;
      host.Full_Process(io, io, n, transport);
      transport.m_PositionInBeats += n * transport.m_Tempo / (60.0 * 48000);
      arp.Process(n);  // and directly, as while asleep
    }
    allocations = counting.Stop();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(host.m_Sent, 1000) << "the patterns played";
  EXPECT_LE(arp.m_Pending.capacity(), MAudioPlugin::MArp::kPendingReserve) << "the pending list never grew";
  EXPECT_EQ(arp.GetBank(9), nullptr) << "no bank was created on the audio thread";
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
