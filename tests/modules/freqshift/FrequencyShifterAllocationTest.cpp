// Processing of the frequency shifter allocates nothing: this binary replaces the global
// allocation functions with counting ones (outside the address-sanitizer build also malloc
// and its relatives) and renders blocks with feedback, delay, shift, width and character
// changes through the module's own path and through an engine voice.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "modules/freqshift/MHertzslidePlugin.h"

namespace {
thread_local bool t_Armed = false;
thread_local long t_Allocations = 0;
void Count() {
  if (t_Armed) ++t_Allocations;
}
}  // namespace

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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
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
}
#endif

namespace {

template <class P>
void Set(P& parameter, double value) {
  parameter.SetParameterProcessing(parameter.m_Value.ValueToRatio(value));
}

TEST(FrequencyShifterAllocation, ProcessingAllocatesNothingAfterSetUp) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MHertzslidePlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = 256;
  plugin->Setup();
  constexpr int kBlock = 256;
  std::vector<float> left(kBlock), right(kBlock);
  for (int i = 0; i < kBlock; ++i) left[i] = right[i] = 0.3f * static_cast<float>(std::sin(0.07 * i));
  float* channels[] = {left.data(), right.data()};
  auto block = [&] {
    if (plugin->TakePendingChange()) plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(channels, channels, kBlock);
  };
  Set(plugin->m_Feedback, 0.6);
  block();

  const double delays[] = {0.2, 0.9, 0.001, 0.0, 0.35};
  const double shifts[] = {0.5, -0.8, 0.02, 1.0, -1.0};
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 5; ++k) {
    Set(plugin->m_Delay, delays[k]);
    Set(plugin->m_Shift, shifts[k]);
    Set(plugin->m_Width, k % 2 ? -2.0 : 1.5);
    Set(plugin->m_DryWet, 0.2 * k);
    plugin->m_Character.m_Value.m_Storage.Set(k % 4);
    plugin->MarkPendingChange();
    for (int j = 0; j < 4; ++j) block();
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);

  // An engine voice, created outside the measured part.
  std::vector<std::max_align_t> memory(static_cast<size_t>(plugin->AllocateVoice(nullptr)) / sizeof(std::max_align_t) + 1);
  MVoiceData* voice = reinterpret_cast<MVoiceData*>(memory.data());
  plugin->AllocateVoice(voice);
  MVoiceInfo info;
  plugin->CreateVoice(info, voice);
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 5; ++k) {
    Set(plugin->m_Delay, delays[k]);
    Set(plugin->m_Shift, shifts[k]);
    plugin->ProcessVoicesBefore(kBlock);
    plugin->ProcessVoice(info, voice, channels, channels, kBlock, 0);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  voice->~MVoiceData();
  plugin->DestroyPlugin();
}

}  // namespace
