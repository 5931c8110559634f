#pragma once
// A counting replacement of the global allocation functions for tests that show a road
// allocates nothing: operator new in every build, and outside the sanitizer builds
// also malloc and its relatives (the framework's lists take their blocks from malloc).
// Include it in exactly one source file of a test binary: it defines the replacements.
// Only the test's own thread is counted while armed (timers may allocate on theirs);
// TRAP_ALLOC=1 stops at the first counted allocation, for a debugger's backtrace.
// Counting also adds up the bytes asked for (Counting::Bytes), for tests that bound what a
// set-up takes; where malloc is not counted that sum misses most blocks.
//
// It is also the audio-thread guard's other half (platform/spinlock/AudioThreadGuard.h):
// a thread marked as the audio thread has its allocations and blocking lock acquisitions
// counted for the whole process, whichever thread reads them (AudioThreadGuard below).
// TRAP_WAIT=1 stops at the first counted wait.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
thread_local bool t_Armed = false;
thread_local long t_Allocations = 0;
thread_local long long t_Bytes = 0;  // requested by the counted allocations (a realloc: its new size)
thread_local int t_AudioThread = 0;
thread_local std::size_t t_FailFrom = 0;  // nonzero: this thread's requests of that many bytes or more fail
thread_local std::size_t t_FailBelow = static_cast<std::size_t>(-1);  // ... and fewer than this many
std::atomic<long> g_AudioThreadAllocations{0};
std::atomic<long> g_AudioThreadWaits{0};

void Count(std::size_t bytes = 0) {
  if (t_Armed || t_AudioThread > 0) {
    if (t_Armed) {
      ++t_Allocations;
      t_Bytes += static_cast<long long>(bytes);
    }
    if (t_AudioThread > 0) g_AudioThreadAllocations.fetch_add(1, std::memory_order_relaxed);
    static const bool trap = std::getenv("TRAP_ALLOC") != nullptr;
    if (trap) __builtin_trap();
  }
}
}  // namespace

// The guard's entries (called by lock and adapter code built with GLARVEX_AUDIO_THREAD_GUARD,
// also from a guarded plug-in library the test loaded).
extern "C" __attribute__((visibility("default"))) void GlarvexAudioThreadGuardEnter() { ++t_AudioThread; }
extern "C" __attribute__((visibility("default"))) void GlarvexAudioThreadGuardLeave() { --t_AudioThread; }
extern "C" __attribute__((visibility("default"))) void GlarvexAudioThreadGuardNoteWait() {
  if (t_AudioThread <= 0) return;
  g_AudioThreadWaits.fetch_add(1, std::memory_order_relaxed);
  static const bool trap = std::getenv("TRAP_WAIT") != nullptr;
  if (trap) __builtin_trap();
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GLARVEX_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GLARVEX_COUNT_MALLOC 0
#endif
#endif
#ifndef GLARVEX_COUNT_MALLOC
#define GLARVEX_COUNT_MALLOC 1
#endif

// Where malloc is counted it counts the bytes of the operator new calls that reach it.
constexpr std::size_t NewBytes(std::size_t n) { return GLARVEX_COUNT_MALLOC ? 0 : n; }

// The replacements pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
  Count(NewBytes(n));
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  Count(NewBytes(n));
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a) {
  Count(NewBytes(n));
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

#if GLARVEX_COUNT_MALLOC
// The framework's lists take their blocks from malloc: count those too (the address and
// thread sanitizers own malloc in their builds, where only operator new is counted). A
// request that FailingAllocations refuses returns null (operator new, which takes its
// blocks here, then throws std::bad_alloc).
namespace {
bool Refused(std::size_t n) { return t_FailFrom > 0 && n >= t_FailFrom && n < t_FailBelow; }
}  // namespace
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void* malloc(std::size_t n) {
  Count(n);
  if (Refused(n)) return nullptr;
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t s) {
  Count(n * s);
  if (Refused(n * s)) return nullptr;
  return __libc_calloc(n, s);
}
void* realloc(void* p, std::size_t n) {
  Count(n);
  if (Refused(n)) return nullptr;
  return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
  Count(n);
  if (Refused(n)) return nullptr;
  return __libc_memalign(a, n);
}
int posix_memalign(void** p, std::size_t a, std::size_t n) {
  Count(n);
  if (Refused(n)) return 12;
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
    t_Bytes = 0;
    t_Armed = true;
  }
  ~Counting() { t_Armed = false; }
  long Stop() {
    t_Armed = false;
    return t_Allocations;
  }
  // The bytes the counted allocations asked for (nothing freed is subtracted, so this is
  // at least what the armed stretch still holds).
  long long Bytes() const { return t_Bytes; }
};

// For its lifetime, every request of this thread for at least `bytes` bytes fails, as when
// the allocator runs dry: for the tests of what a failed set-up reports. Only where malloc
// is counted (GLARVEX_COUNT_MALLOC); elsewhere it refuses nothing.
// With a second bound only requests of at least `bytes` and fewer than `below` bytes fail:
// for a road's one large request among smaller and larger ones.
struct FailingAllocations {
  explicit FailingAllocations(std::size_t bytes, std::size_t below = static_cast<std::size_t>(-1)) {
    t_FailFrom = bytes;
    t_FailBelow = below;
  }
  ~FailingAllocations() {
    t_FailFrom = 0;
    t_FailBelow = static_cast<std::size_t>(-1);
  }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};
}  // namespace

namespace {
// What the audio-thread guard counted, over every marked thread.
struct AudioThreadGuard {
  static long Waits() { return g_AudioThreadWaits.load(std::memory_order_relaxed); }
  static long Allocations() { return g_AudioThreadAllocations.load(std::memory_order_relaxed); }
  static void Reset() {
    g_AudioThreadWaits.store(0, std::memory_order_relaxed);
    g_AudioThreadAllocations.store(0, std::memory_order_relaxed);
  }
};

// Marks the calling thread as the audio thread for its lifetime, as an adapter's process
// entry does, for tests that drive the road directly.
struct AudioThreadScope {
  AudioThreadScope() { GlarvexAudioThreadGuardEnter(); }
  ~AudioThreadScope() { GlarvexAudioThreadGuardLeave(); }
  AudioThreadScope(const AudioThreadScope&) = delete;
  AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};
}  // namespace
