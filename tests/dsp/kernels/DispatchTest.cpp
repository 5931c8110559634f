// The dispatch of kernel pointers. Runs in a process of its own, and each test puts the
// pointers it watches back to their dispatchers first, so any order and any round sees them
// as a freshly loaded library does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/kernels/MArrayExactKernels.h"
#include "dsp/kernels/MBandSumKernels.h"
#include "dsp/kernels/MBitWordsKernels.h"
#include "dsp/kernels/MGrainKernels.h"
#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MArraySmoothingKernels.h"
#include "dsp/kernels/MEnvelopeKernels.h"
#include "dsp/kernels/MFilterDesignKernels.h"
#include "dsp/kernels/MFollowerKernels.h"
#include "dsp/kernels/MHarmonicKernels.h"
#include "dsp/kernels/MInterpolationKernels.h"
#include "dsp/kernels/MModulationOpKernels.h"
#include "dsp/kernels/MOscKernels.h"
#include "dsp/kernels/MRunningSumKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "KernelCrossCheck.h"
#include "kernel/MSystemInformation.h"
#include "platform/cpu/CpuLevel.h"

namespace {

// Every kernel of all families, for an X-macro.
#define GLARVEX_ALL_KERNELS(X) \
  GLARVEX_MARRAY_ELEMENTWISE_KERNELS(X) \
  GLARVEX_MARRAY_RAMP_KERNELS(X) \
  GLARVEX_MARRAY_UNPAD_KERNELS(X) \
  GLARVEX_MARRAY_CYPHER_KERNELS(X) \
  GLARVEX_MARRAY_EXACT_KERNELS(X) \
  GLARVEX_MGRAIN_KERNELS(X) \
  GLARVEX_MSTEREO_KERNELS(X) \
  GLARVEX_MENVELOPE_KERNELS(X) \
  GLARVEX_MENVELOPE_SINE_KERNELS(X) \
  GLARVEX_MMODULATIONOP_KERNELS(X) \
  GLARVEX_MINTERPOLATION_KERNELS(X) \
  GLARVEX_MINTERPOLATION_EXPONENTIAL_KERNELS(X) \
  GLARVEX_MARRAY_SMOOTHING_KERNELS(X) \
  GLARVEX_MOSC_READOUT_KERNELS(X) \
  GLARVEX_MOSC_TRANSFORM_KERNELS(X) \
  GLARVEX_MFOLLOWER_KERNELS(X) \
  GLARVEX_MFILTER_DESIGN_KERNELS(X) \
  GLARVEX_MHARMONIC_KERNELS(X) \
  GLARVEX_MBANDSUM_KERNELS(X) \
  GLARVEX_MBITWORDS_KERNELS(X) \
  GLARVEX_RUNNING_SUM_KERNELS(X)

// Counts the pointers of all families that still hold their dispatcher.
int PointersAtDispatcher() {
  int count = 0;
#define GLARVEX_COUNT_UNBOUND(name, ret, params, args) count += name##Ptr.load() == &name##_Dispatch ? 1 : 0;
  GLARVEX_ALL_KERNELS(GLARVEX_COUNT_UNBOUND)
#undef GLARVEX_COUNT_UNBOUND
  return count;
}

// Expands the same kernel list into one increment per kernel, so the total follows the list when a
// family grows, and a test can state its expectation relative to it.
int PointerCount() {
  int count = 0;
#define GLARVEX_COUNT_ALL(name, ret, params, args) ++count;
  GLARVEX_ALL_KERNELS(GLARVEX_COUNT_ALL)
#undef GLARVEX_COUNT_ALL
  return count;
}

// Puts every pointer back to its dispatcher, as at load time (earlier tests, or an earlier
// round of a repeated run, bound some).
void UnbindAll() {
#define GLARVEX_UNBIND(name, ret, params, args) name##Ptr.store(&name##_Dispatch);
  GLARVEX_ALL_KERNELS(GLARVEX_UNBIND)
#undef GLARVEX_UNBIND
}

// The variant a dispatcher is expected to bind at a level: AVX512 from 9 up, AVX2 at exactly 8,
// Default for the rest, so level 7 still gets Default.
MArray_Limit_Float_Fn VariantForLevel(int level) {
  return level > 8 ? &MArray_Limit_Float_AVX512 : level == 8 ? &MArray_Limit_Float_AVX2 : &MArray_Limit_Float_Default;
}

// Clamping to 0..1 turns −0.5, 0.25 and 1.5 into 0, 0.25 and 1, which shows that the call that
// binds also computes. Unbinding first is what makes the count at the end meaningful, since
// pointers bound earlier would lower it.
TEST(KernelDispatch, FirstCallBindsOnlyItsOwnPointer) {
  UnbindAll();
  const float src[] = {-0.5f, 0.25f, 1.5f};
  float dst[3];
  MArray_Limit_FloatPtr(dst, src, 3, 0.0f, 1.0f);
  EXPECT_EQ(dst[0], 0.0f);
  EXPECT_EQ(dst[1], 0.25f);
  EXPECT_EQ(dst[2], 1.0f);
  EXPECT_EQ(MArray_Limit_FloatPtr.load(), VariantForLevel(MSystemInformationBase::GetInstructionSet()));
  EXPECT_EQ(PointersAtDispatcher(), PointerCount() - 1);
}

TEST(KernelDispatch, ForcedLevelsChooseTheirVariant) {
  const int forced = PlatformForcedInstructionSet();
  for (int level : {0, 3, 6, 7, 8, 9}) {
    // The dispatcher runs the variant it binds: AVX2 levels only where the processor has AVX2.
    if (level >= 8 && !kernel_test::CanRunAvx2()) continue;
    PlatformForceInstructionSet(level);
    EXPECT_EQ(MSystemInformationBase::GetInstructionSet(), level);
    // The previous round left a variant in the pointer, and a bound pointer no longer looks at the
    // level. Storing the dispatcher after forcing the level makes the next call choose again.
    MArray_Limit_FloatPtr.store(&MArray_Limit_Float_Dispatch);
    float value = 2.0f;
    MArray_Limit_FloatPtr(&value, &value, 1, 0.0f, 1.0f);
    EXPECT_EQ(value, 1.0f) << "level " << level;
    EXPECT_EQ(MArray_Limit_FloatPtr.load(), VariantForLevel(level)) << "level " << level;
  }
  // With −1 nothing is forced, so the level must be the one derived from the processor's own
  // report.
  PlatformForceInstructionSet(-1);
  EXPECT_EQ(MSystemInformationBase::GetInstructionSet(),
            PlatformInstructionSetFromReport(PlatformReadCpuReport()));
  PlatformForceInstructionSet(forced);  // the level the whole run was given, if any
  // The last round's variant may not suit the restored level, so the next call has to choose anew.
  MArray_Limit_FloatPtr.store(&MArray_Limit_Float_Dispatch);
}

// Only the third element, 3, exceeds the threshold 1: count 3 gives true and count 2 gives false.
// Checking both answers catches a dispatcher that drops the variant's result.
TEST(KernelDispatch, DispatcherReturnsWhatTheVariantReturns) {
  const float block[] = {0.0f, 0.0f, 3.0f};
  MArray_IsAboveThresholdAbs_FloatPtr.store(&MArray_IsAboveThresholdAbs_Float_Dispatch);
  EXPECT_TRUE(MArray_IsAboveThresholdAbs_FloatPtr(block, 3, 1.0f));
  // The first call bound the pointer; without this store the second call would bypass the
  // dispatcher.
  MArray_IsAboveThresholdAbs_FloatPtr.store(&MArray_IsAboveThresholdAbs_Float_Dispatch);
  EXPECT_FALSE(MArray_IsAboveThresholdAbs_FloatPtr(block, 2, 1.0f));
}

TEST(KernelDispatch, RacingFirstCallsAllComputeAndAgree) {
  MArray_Sqr3_FloatPtr.store(&MArray_Sqr3_Float_Dispatch);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  // Ints rather than bools: a vector of bool packs its elements into shared words, and threads
  // writing neighbours would race. Here each thread writes an element of its own.
  std::vector<int> correct(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Holds the threads until they are started together, so that their calls meet the unbound
      // pointer close in time.
      while (!go.load()) {
      }
      std::vector<float> data(100, float(t)), out(100);
      MArray_Sqr3_FloatPtr(out.data(), data.data(), 100);
      correct[t] = out[99] == float(t * t * t) ? 1 : 0;
    });
  go.store(true);
  // Joining has to come before correct is read below, or the main thread could read an element
  // while a worker still writes it.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(correct[t], 1) << t;
  EXPECT_NE(MArray_Sqr3_FloatPtr.load(), &MArray_Sqr3_Float_Dispatch);
}

// A report with every feature up to a given level, for the derivation table.
PlatformCpuReport ReportUpTo(int level) {
  PlatformCpuReport r;
  r.maxLeaf = level >= 9 ? 13 : 7;
  // Each line adds to the bits of the levels below it, so a report for level 6 also has everything
  // that levels 1 to 5 ask for.
  if (level >= 1) r.leaf1Edx |= (1u << 0) | (1u << 15) | (1u << 23) | (1u << 24) | (1u << 25);
  if (level >= 2) r.leaf1Edx |= 1u << 26;
  if (level >= 3) r.leaf1Ecx |= 1u << 0;
  if (level >= 4) r.leaf1Ecx |= 1u << 9;
  if (level >= 5) r.leaf1Ecx |= 1u << 19;
  if (level >= 6) r.leaf1Ecx |= (1u << 20) | (1u << 23);
  // Level 7 takes the processor's bits and the system's consent: 0x7 in xcr0 includes bit 2, the
  // AVX state, which one case below removes with 0x3.
  if (level >= 7) { r.leaf1Ecx |= (1u << 27) | (1u << 28); r.xcr0 = 0x7; }
  if (level >= 8) { r.leaf1Ecx |= 1u << 12; r.leaf7Ebx |= (1u << 5) | (1u << 8); }
  if (level >= 9) r.leaf13Eax = 0xE7;
  return r;
}

// First each built report must give back its level. Then a full level 9 report loses one item at a
// time, and the result must drop to just below the level that needs the item, although the
// features of higher levels are still reported.
TEST(InstructionSetLevel, DerivedFromTheProcessorReport) {
  for (int level = 0; level <= 9; ++level)
    EXPECT_EQ(PlatformInstructionSetFromReport(ReportUpTo(level)), level) << level;

  struct Case {
    const char* what;
    int expected;
    void (*change)(PlatformCpuReport&);
  };
  // Without POPCNT, for example, SSE4.2 is still reported, yet level 6 needs both, so the answer
  // is 5.
  const Case cases[] = {
      {"no leaf beyond 0", 0, [](PlatformCpuReport& r) { r.maxLeaf = 0; }},
      {"MMX missing", 0, [](PlatformCpuReport& r) { r.leaf1Edx &= ~(1u << 23); }},
      {"POPCNT missing", 5, [](PlatformCpuReport& r) { r.leaf1Ecx &= ~(1u << 23); }},
      {"AVX state not enabled by the system", 6, [](PlatformCpuReport& r) { r.xcr0 = 0x3; }},
      {"no OSXSAVE", 6, [](PlatformCpuReport& r) { r.leaf1Ecx &= ~(1u << 27); }},
      {"AVX2 without FMA", 7, [](PlatformCpuReport& r) { r.leaf1Ecx &= ~(1u << 12); }},
      {"AVX2 without BMI2", 7, [](PlatformCpuReport& r) { r.leaf7Ebx &= ~(1u << 8); }},
      {"no leaf 7", 7, [](PlatformCpuReport& r) { r.maxLeaf = 6; }},
      {"leaf 13 without opmask state", 8, [](PlatformCpuReport& r) { r.leaf13Eax &= ~(1u << 5); }},
      {"leaf 13 without upper ZMM state", 8, [](PlatformCpuReport& r) { r.leaf13Eax &= ~(1u << 6); }},
      {"no leaf 13", 8, [](PlatformCpuReport& r) { r.maxLeaf = 12; }},
  };
  for (const Case& c : cases) {
    PlatformCpuReport r = ReportUpTo(9);
    c.change(r);
    EXPECT_EQ(PlatformInstructionSetFromReport(r), c.expected) << c.what;
  }
}

TEST(InstructionSetLevel, ThisMachineReportsAtLeastTheBaseline) {
  // Every x86-64 processor has SSE2.
  EXPECT_GE(MSystemInformationBase::GetInstructionSet(), 2);
}

}  // namespace
