// Filter kernels in all three variants against a plain double-precision recursion.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "FilterTestSupport.h"
#include "dsp/kernels/MFilterKernels.h"

using namespace filter_test;

namespace {

// Runs the section, saturating, block, fused, chain, state-variable and one-pole kernels in every
// available variant and compares them with recursions written out in double precision, or with
// each other. Results that may round differently get a tolerance; forms that must agree exactly
// are compared for equality. The caller owns each history and passes it to every call, so a
// comparison starts from a fresh or copied state. A test selects its variant with UseVariant
// before the first kernel call, and TearDown calls UseDispatch however the test ends.
class FilterKernels : public ::testing::Test {
 protected:
  void TearDown() override { UseDispatch(); }
};

// ---- one section ----

TEST_F(FilterKernels, IdentitySectionPassesInputBitForBit) {
  // A default-constructed MFilter is the identity, so no tolerance is needed: the output has to
  // equal the input exactly.
  const std::vector<float> input = Noise(40, 1);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    // Counts 0 to 33 give every remainder of blocks of 4, 8, 16 and 32, including the empty call
    // and one sample past a full 32.
    for (int count = 0; count <= 33; ++count) {
      SCOPED_TRACE(std::string(kVariantNames[v]) + " count " + std::to_string(count));
      MFilter identity;
      // The 7 marks samples that must stay unwritten: everything from index count on has to keep
      // it.
      std::vector<float> out(40, 7.0f);
      MFilterState state{};
      MFilterProcessSamplesFloatPtr(identity, state, input.data(), out.data(), count);
      ExpectPrefixEqual(out, input, count, 7.0f);

      std::fill(out.begin(), out.end(), 7.0f);
      state = {};
      // Full saturation still changes nothing here, because the identity has no feedback through
      // which a saturated value could return.
      MFilterProcessSamplesFloatWithSaturationPtr(identity, state, input.data(), out.data(), count, 1.0);
      ExpectPrefixEqual(out, input, count, 7.0f);

      // Block kernel, with guard doubles around both buffers: nothing outside is written.
      std::vector<double> in(44, -3.0), outD(44, 7.0);
      // The samples take indices 2 to count + 1. At count 33 that ends at 34, which leaves two
      // guards in front and nine behind.
      for (int i = 0; i < count; ++i) in[2 + i] = input[i];
      state = {};
      MFilterProcessSamplesBlock4Ptr(identity, state, in.data() + 2, outD.data() + 2, count);
      for (int i = 0; i < 44; ++i) {
        const bool inside = i >= 2 && i < 2 + count;
        EXPECT_EQ(outD[i], inside ? double(input[i - 2]) : 7.0) << i;
        // The input buffer is checked as well, since the kernel gets it as a separate array and
        // must only read it.
        EXPECT_EQ(in[i], inside ? double(input[i - 2]) : -3.0) << i;
      }

      // Odd lengths leave one section over when the chain is fused in pairs, even lengths leave
      // none, and a single section has no partner.
      for (int sections = 1; sections <= 5; ++sections)
        for (char fuse : {0, 1}) {
          std::vector<MFilter> chain(sections);
          // Fusion needs both the fuse argument and this switch on the first section, so with fuse
          // 0 the same chain runs section by section.
          chain[0].order4Allowed = 1;
          std::vector<MFilterState> states(sections, MFilterState{});
          std::fill(out.begin(), out.end(), 7.0f);
          MFilterMultiProcessSamplesPtr(chain.data(), states.data(), sections, input.data(), out.data(), count, fuse);
          ExpectPrefixEqual(out, input, count, 7.0f);
        }
    }
  }
}

TEST_F(FilterKernels, SectionFollowsThePlainRecursion) {
  const std::vector<float> input = Noise(1000, 2);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    for (const Coefficients& design : {LowPass(0.05, 0.7), LowPass(0.2, 4.0), Peaking(0.1, 2.0, 9.0)}) {
      std::vector<int> counts;
      for (int n = 0; n <= 33; ++n) counts.push_back(n);
      counts.push_back(1000);
      for (int count : counts) {
        SCOPED_TRACE(std::string(kVariantNames[v]) + " count " + std::to_string(count));
        MFilter filter = MakeFilter(design);
        // A history that isn't zero makes the feedback and delayed input terms count from the
        // first sample on, where a zero start would hide a mixed-up field.
        const MFilterState start{0.25, -0.5, 0.125, 0.75};
        PlainSection reference{design, start};
        std::vector<double> expected(count);
        for (int i = 0; i < count; ++i) expected[i] = reference.Step(input[i]);

        MFilterState state = start;
        std::vector<float> out(count + 1, 7.0f);
        MFilterProcessSamplesFloatPtr(filter, state, input.data(), out.data(), count);
        // The bound is absolute for small values and relative for large ones: 2e-6 near 0, 2e-5 at
        // an output of 9. It leaves room for the rounding to float.
        for (int i = 0; i < count; ++i) ASSERT_NEAR(out[i], expected[i], 2e-6 * (1.0 + std::fabs(expected[i]))) << i;
        EXPECT_EQ(out[count], 7.0f);
        // The history is held in double, hence the tighter bound. At count 0 the reference hasn't
        // moved, so the state must still be the start; at count 1 the older entries must come from
        // the start's newer ones.
        ExpectStateNear(state, reference.state, 1e-9);

        // In place gives the same bits as separate arrays.
        std::vector<float> inPlace(input.begin(), input.begin() + count);
        // The previous call advanced the state, so it is put back before each further run;
        // otherwise the runs would start from different histories.
        state = start;
        MFilterProcessSamplesFloatPtr(filter, state, inPlace.data(), inPlace.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(inPlace[i], out[i]) << i;

        // Doubles through the block kernel.
        std::vector<double> in(input.begin(), input.begin() + count), outD(count);
        state = start;
        MFilterProcessSamplesBlock4Ptr(filter, state, in.data(), outD.data(), count);
        // Without a conversion to float on the way out, the block kernel can be held to 1e-9.
        for (int i = 0; i < count; ++i) ASSERT_NEAR(outD[i], expected[i], 1e-9 * (1.0 + std::fabs(expected[i]))) << i;
        ExpectStateNear(state, reference.state, 1e-9);
        state = start;
        // This run overwrites its input, so it has to come after the one with separate arrays,
        // whose output it is compared with.
        MFilterProcessSamplesBlock4Ptr(filter, state, in.data(), in.data(), count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(in[i], outD[i]) << i;
      }
    }
  }
}

TEST_F(FilterKernels, AVX512EntriesComputeWhatAVX2Computes) {
  if (VariantCount() < 3) GTEST_SKIP() << "no AVX2 on this processor";
  const std::vector<float> input = Noise(1000, 3);
  std::vector<float> results[3];
  // Slot 0 of results stays empty, as the default variant takes no part in this comparison.
  for (int v = 1; v <= 2; ++v) {
    UseVariant(v);
    MFilter filter = MakeFilter(LowPass(0.1, 3.0));
    MFilterState state{};
    std::vector<float> out(1000);
    MFilterProcessSamplesFloatPtr(filter, state, input.data(), out.data(), 1000);
    results[v] = out;
    std::vector<MFilter> chain = MakeChain(5, 1);
    std::vector<MFilterState> states(5, MFilterState{});
    MFilterMultiProcessSamplesPtr(chain.data(), states.data(), 5, input.data(), out.data(), 1000, 1);
    // Section, chain and state-variable outputs are strung together, 1000 samples each, so one
    // comparison of 3000 floats covers all three kernels.
    results[v].insert(results[v].end(), out.begin(), out.end());
    MFilterSVF svf = SvfLowPass(0.05, 0.8);
    MFilterSVFState svfState{};
    MFilterSVFProcessSamplesFloatPtr(svf, svfState, input.data(), out.data(), 1000);
    results[v].insert(results[v].end(), out.begin(), out.end());
  }
  // Both vectors were built by the same three steps and have equal sizes, so the size of the first
  // is valid for both.
  EXPECT_EQ(std::memcmp(results[1].data(), results[2].data(), results[1].size() * sizeof(float)), 0);
}

TEST_F(FilterKernels, ArraysFollowARedesign) {
  const std::vector<float> input = Noise(64, 4);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    SCOPED_TRACE(kVariantNames[v]);
    MFilter filter = MakeFilter(LowPass(0.05, 0.7));
    MFilterState state{};
    std::vector<float> out(64);
    MFilterProcessSamplesFloatPtr(filter, state, input.data(), out.data(), 32);
    const Coefficients second = LowPass(0.3, 2.0);
    SetCoefficients(filter, second);
    // The first call has prepared arrays from the old coefficients. The flag makes the next call
    // rebuild them; without it the second half could still run the old design.
    filter.arraysDirty = 1;
    // The reference takes the history as the first call left it, so it must be built before the
    // second call moves that state on. A redesign changes the coefficients but keeps the history.
    PlainSection reference{second, state};
    MFilterProcessSamplesFloatPtr(filter, state, input.data() + 32, out.data() + 32, 32);
    for (int i = 32; i < 64; ++i) ASSERT_NEAR(out[i], reference.Step(input[i]), 2e-6) << i;
  }
}

TEST_F(FilterKernels, SaturatedFeedbackReachesOnlyTheRecursion) {
  const std::vector<float> input = Noise(300, 5, 3.0f);
  // The strong resonance lifts the output well above 1, where saturation makes a clear difference.
  const Coefficients resonant = LowPass(0.05, 8.0);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    SCOPED_TRACE(kVariantNames[v]);
    // Amount 0 is the plain section.
    MFilter filter = MakeFilter(resonant);
    MFilterState state{};
    std::vector<float> out(300);
    MFilterProcessSamplesFloatWithSaturationPtr(filter, state, input.data(), out.data(), 300, 0.0);
    PlainSection plain{resonant, MFilterState{}};
    for (int i = 0; i < 300; ++i) ASSERT_NEAR(out[i], plain.Step(input[i]), 2e-6 * (1 + std::fabs(out[i]))) << i;

    // Amount 1: the output is the limited linear value, the state holds the saturated one.
    state = {};
    // Only the history is reset; the filter object is used again with another amount.
    MFilterProcessSamplesFloatWithSaturationPtr(filter, state, input.data(), out.data(), 300, 1.0);
    PlainSection saturated{resonant, MFilterState{}};
    double largest = 0;
    for (int i = 0; i < 300; ++i) {
      // Output computes y without touching the history. Shift then stores the saturated value
      // where y would have gone, so saturation affects later samples but not the current one.
      const double y = saturated.Output(input[i]);
      ASSERT_NEAR(out[i], y, 2e-6 * (1 + std::fabs(y))) << i;
      saturated.Shift(input[i], SaturationReference(y));
      largest = std::max(largest, std::fabs(y));
    }
    // If the output never passed 1, the bound on the state below would hold without any saturation
    // and prove nothing.
    EXPECT_GT(largest, 1.0);  // only the fed-back value is saturated
    EXPECT_LE(std::fabs(state.y1), 1.0);
    ExpectStateNear(state, saturated.state, 1e-9);
  }
}

// ---- limit ----

TEST_F(FilterKernels, UnstableSectionsAreHeldAtTheLimitInEveryPath) {
  std::vector<float> input = Noise(1000, 6);
  // Leaving the noise aside, y = 5000 + 2.5 · previous y gives 5000, 17500, 48750 and then 126875,
  // so the limit of 100000 is passed at the fourth sample, within the shortest count of 5.
  for (float& x : input) x += 5000.0f;  // reaches the limit within the shortest block
  Coefficients unstable{1.0, 2.5, 0.0, 0.0, 0.0};
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    // None of the three short counts is a multiple of four, so the limit also has to work on
    // leftover samples; 1000 stays at the limit for a long run.
    for (int count : {5, 7, 11, 1000}) {
      SCOPED_TRACE(std::string(kVariantNames[v]) + " count " + std::to_string(count));
      MFilter filter = MakeFilter(unstable);
      std::vector<float> out(count);
      MFilterState state{};
      MFilterProcessSamplesFloatPtr(filter, state, input.data(), out.data(), count);
      ExpectHeldAtLimit(out);
      ExpectStateWithinLimit(state);

      state = {};
      // Amount 0 keeps saturation from taming the feedback, so only the limit can stop the growth.
      MFilterProcessSamplesFloatWithSaturationPtr(filter, state, input.data(), out.data(), count, 0.0);
      ExpectHeldAtLimit(out);

      std::vector<double> samples(input.begin(), input.begin() + count);
      state = {};
      MFilterProcessSamplesBlock4Ptr(filter, state, samples.data(), samples.data(), count);
      ExpectHeldAtLimit(samples);
      ExpectStateWithinLimit(state);

      // A fused pair of unstable sections, in the block kernel and in both chain paths.
      MFilter second = MakeFilter(unstable);
      MFilterOrder4 order;
      MFilterOrder4InitializePtr(order, filter, second);
      MFilterOrder4State state4{};
      std::vector<double> fusedSamples(input.begin(), input.begin() + count);
      MFilterOrder4ProcessSamplesBlock4Ptr(order, state4, fusedSamples.data(), count);
      ExpectHeldAtLimit(fusedSamples);
      // The fused history must be limited too, or the next call would start from values beyond the
      // limit even though this block's output looked right.
      for (double y : {state4.y1, state4.y2, state4.y3, state4.y4}) EXPECT_LE(std::fabs(y), 100000.0);

      for (char fuse : {0, 1}) {
        // Three sections make one fused pair and one section left over, so a single chain runs
        // both kinds of kernel.
        std::vector<MFilter> chain(3, MakeFilter(unstable));
        chain[0].order4Allowed = 1;
        std::vector<MFilterState> states(3, MFilterState{});
        MFilterMultiProcessSamplesPtr(chain.data(), states.data(), 3, input.data(), out.data(), count, fuse);
        ExpectHeldAtLimit(out);
        for (const MFilterState& s : states) ExpectStateWithinLimit(s);
      }
    }
  }
}

TEST_F(FilterKernels, NaNInTheStateBecomesFinite) {
  // Fed back, a NaN makes every later output NaN as well, so without special handling one bad
  // history value would silence the filter for good.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<float> input = Noise(64, 7);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    // The short count is less than one block of four, the long one is whole blocks, so both have
    // to get rid of the NaN.
    for (int count : {3, 64}) {
      SCOPED_TRACE(std::string(kVariantNames[v]) + " count " + std::to_string(count));
      MFilter filter = MakeFilter(LowPass(0.1, 0.7));
      MFilterState state{nan, nan, nan, nan};
      std::vector<float> out(count);
      MFilterProcessSamplesFloatPtr(filter, state, input.data(), out.data(), count);
      for (float y : out) EXPECT_LE(std::fabs(y), 100000.0f);  // false for NaN
      ExpectStateWithinLimit(state);

      MFilter second = MakeFilter(LowPass(0.1, 0.7));
      MFilterOrder4 order;
      MFilterOrder4InitializePtr(order, filter, second);
      // All eight history values of the fused section are NaN, the inputs as well as the outputs.
      MFilterOrder4State state4{nan, nan, nan, nan, nan, nan, nan, nan};
      std::vector<double> samples(input.begin(), input.begin() + count);
      MFilterOrder4ProcessSamplesBlock4Ptr(order, state4, samples.data(), count);
      for (double y : samples) EXPECT_LE(std::fabs(y), 100000.0);
      for (double y : {state4.y1, state4.y2, state4.y3, state4.y4}) EXPECT_LE(std::fabs(y), 100000.0);
    }
  }
}

// ---- block boundaries ----

TEST_F(FilterKernels, SplitCallsEqualOneCall) {
  const std::vector<float> input = Noise(1000, 8);
  // The pieces add up to 1000. The first two are odd, so later pieces start at 7 and 20 and the
  // kernels' blocks fall on other samples than in the single call.
  const int pieces[] = {7, 13, 256, 724};
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    SCOPED_TRACE(kVariantNames[v]);
    // Each runner processes [first, first + count) of input into out, carrying its own state.
    struct Runner {
      const char* name;
      // Each call of make builds a new filter with a new history, so the whole run and the split
      // run can't influence each other.
      std::function<std::function<void(const float*, float*, int)>()> make;
    };
    const std::vector<Runner> runners = {
        {"section",
         [] {
           // The returned lambda outlives this scope and std::function copies it, so filter and
           // history are held by shared pointers captured by value.
           auto filter = std::make_shared<MFilter>(MakeFilter(LowPass(0.1, 2.0)));
           auto state = std::make_shared<MFilterState>();
           return [=](const float* in, float* out, int n) { MFilterProcessSamplesFloatPtr(*filter, *state, in, out, n); };
         }},
        {"saturating section",
         [] {
           auto filter = std::make_shared<MFilter>(MakeFilter(LowPass(0.1, 2.0)));
           auto state = std::make_shared<MFilterState>();
           return [=](const float* in, float* out, int n) {
             MFilterProcessSamplesFloatWithSaturationPtr(*filter, *state, in, out, n, 0.7);
           };
         }},
        {"state-variable",
         [] {
           auto svf = std::make_shared<MFilterSVF>(SvfLowPass(0.05, 2.0));
           auto state = std::make_shared<MFilterSVFState>();
           return [=](const float* in, float* out, int n) { MFilterSVFProcessSamplesFloatPtr(*svf, *state, in, out, n); };
         }},
        {"one-pole",
         [] {
           auto y = std::make_shared<double>(0.0);
           // The one-pole kernel takes its history as an argument and returns the new one, so the
           // result must be stored for the next piece.
           return [=](const float* in, float* out, int n) { *y = MFilterOrder1ProcessSamplesPtr(out, in, n, 0.1, 0.9, *y); };
         }},
        {"chain of 6", [] { return ChainRunner(6, 0); }},
        {"fused chain of 6", [] { return ChainRunner(6, 1); }},
        {"fused chain of 3", [] { return ChainRunner(3, 1); }},
    };
    for (const Runner& runner : runners) {
      SCOPED_TRACE(runner.name);
      std::vector<float> whole(1000), split(1000);
      runner.make()(input.data(), whole.data(), 1000);
      auto run = runner.make();
      int first = 0;
      for (int n : pieces) {
        run(input.data() + first, split.data() + first, n);
        first += n;
      }
      // Close, not equal: a sample done inside a block in one run may be a leftover sample in the
      // other and be rounded differently.
      for (int i = 0; i < 1000; ++i) ASSERT_NEAR(split[i], whole[i], 2e-6 * (1.0 + std::fabs(whole[i]))) << i;
    }
  }
}

// ---- state-variable and one-pole ----

TEST_F(FilterKernels, StateVariableFilter) {
  // The same 200 samples serve the pass-through and the low-pass, which differ only in their
  // design.
  const std::vector<float> input = Noise(200, 9);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    SCOPED_TRACE(kVariantNames[v]);
    // The pass-through design.
    MFilterSVF through;
    MFilterSVFState state{};
    std::vector<float> out(200, 7.0f);
    // An empty call comes first, while the buffer still holds 7, so that any write would show.
    MFilterSVFProcessSamplesFloatPtr(through, state, input.data(), out.data(), 0);
    EXPECT_EQ(out[0], 7.0f);
    MFilterSVFProcessSamplesFloatPtr(through, state, input.data(), out.data(), 200);
    EXPECT_EQ(out, input);

    // A low-pass follows the plain recursion and settles on a DC input.
    const MFilterSVF low = SvfLowPass(0.01, 0.7);
    // The kernel works on a copy, while the recursion below reads its coefficients from the
    // constant original.
    MFilterSVF filter = low;
    state = {};
    MFilterSVFProcessSamplesFloatPtr(filter, state, input.data(), out.data(), 200);
    // Declared outside the loop because the values of the last sample are compared with the state
    // afterwards.
    double ic1 = 0, ic2 = 0, band = 0, lowOut = 0, delta = 0;
    for (int i = 0; i < 200; ++i) {
      // From rest, an input of 1 gives delta 1, band a2 and low a3; the two integrators then
      // become 2 · a2 and 2 · a3. Band and low must both be computed before either integrator is
      // updated.
      delta = input[i] - ic2;
      band = low.a1 * ic1 + low.a2 * delta;
      lowOut = ic2 + low.a2 * ic1 + low.a3 * delta;
      ASSERT_NEAR(out[i], low.m0 * input[i] + low.m1 * band + low.m2 * lowOut, 1e-6) << i;
      ic1 = 2 * band - ic1;
      ic2 = 2 * lowOut - ic2;
    }
    // The state keeps the last band, low and delta besides the two integrators, so all five are
    // checked.
    EXPECT_NEAR(state.band, band, 1e-12);
    EXPECT_NEAR(state.low, lowOut, 1e-12);
    EXPECT_NEAR(state.delta, delta, 1e-12);
    EXPECT_NEAR(state.ic1eq, ic1, 1e-12);
    EXPECT_NEAR(state.ic2eq, ic2, 1e-12);

    std::vector<float> dc(4000, 1.0f), settled(4000);
    state = {};
    MFilterSVFProcessSamplesFloatPtr(filter, state, dc.data(), settled.data(), 4000);
    // On a constant input the recursion comes to rest with band and delta at 0 and low at the
    // input, so the gain at DC is 1.
    EXPECT_NEAR(settled.back(), 1.0f, 1e-5);
  }
}

TEST_F(FilterKernels, OnePoleSmoother) {
  const std::vector<float> input = Noise(16, 10);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    SCOPED_TRACE(kVariantNames[v]);
    std::vector<float> out(16, 7.0f);
    // With no samples, the history passed in comes back unchanged and nothing is written.
    EXPECT_EQ(MFilterOrder1ProcessSamplesPtr(out.data(), input.data(), 0, 0.5, 0.5, 0.25), 0.25);
    EXPECT_EQ(out[0], 7.0f);
    for (int count = 1; count <= 13; ++count) {
      // a = 1, c = 0 copies and returns the last input.
      EXPECT_EQ(MFilterOrder1ProcessSamplesPtr(out.data(), input.data(), count, 1.0, 0.0, 3.0), double(input[count - 1]));
      // The count rises by one each time, so the samples from count on still hold the 7 of the
      // fill and out[count] can serve as the expected filler. The largest count, 13, keeps that
      // index within the 16 samples.
      ExpectPrefixEqual(out, input, count, out[count]);
      double y = 0.5;
      std::vector<float> expected(count);
      // Only the stored sample is rounded to float; y itself goes on in double. An input of 1
      // would give 0.3 + 0.7 · 0.5 = 0.65 as the first output.
      for (int i = 0; i < count; ++i) expected[i] = float(y = 0.3 * input[i] + 0.7 * y);
      const double last = MFilterOrder1ProcessSamplesPtr(out.data(), input.data(), count, 0.3, 0.7, 0.5);
      EXPECT_NEAR(last, y, 1e-14) << count;
      for (int i = 0; i < count; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << count << " " << i;
    }
    // a = 1 − c with a constant input approaches the input; in place.
    std::vector<float> level(2000, 0.5f);
    const double last = MFilterOrder1ProcessSamplesPtr(level.data(), level.data(), 2000, 0.01, 0.99, 0.0);
    // The distance to the input shrinks by 0.99 per sample: 0.5 · 0.99^2000 is about 1e-9, far
    // below the bound.
    EXPECT_NEAR(last, 0.5, 1e-6);
  }
}

// ---- fused fourth-order sections ----

TEST_F(FilterKernels, FusedSectionIsTheProductOfItsTwoSections) {
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    SCOPED_TRACE(kVariantNames[v]);
    MFilter identityA, identityB;
    MFilterOrder4 identity;
    MFilterOrder4InitializePtr(identity, identityA, identityB);
    // The product of two identity sections is again the identity: a leading coefficient of 1 and
    // zeros everywhere else.
    EXPECT_EQ(identity.c0, 1.0);
    for (double c : {identity.c1, identity.c2, identity.c3, identity.c4, identity.d1, identity.d2, identity.d3, identity.d4})
      EXPECT_EQ(c, 0.0);
    // Initializing only marks the arrays as outdated; the next processing call has to build them.
    EXPECT_EQ(identity.arraysDirty, 1);
    const std::vector<float> noise = Noise(37, 11);
    std::vector<double> samples(noise.begin(), noise.end());
    MFilterOrder4State identityState{};
    // 37 samples are nine blocks of four and one left over, so both parts of the kernel must pass
    // them through.
    MFilterOrder4ProcessSamplesBlock4Ptr(identity, identityState, samples.data(), 37);
    for (int i = 0; i < 37; ++i) EXPECT_EQ(samples[i], double(noise[i])) << i;

    // The impulse response of two low-passes fused equals their cascade.
    const Coefficients first = LowPass(0.05, 0.7), second = LowPass(0.12, 1.3);
    MFilter a = MakeFilter(first), b = MakeFilter(second);
    // 64 is made of whole blocks of four, 67 leaves three samples over.
    for (int count : {64, 67}) {
      MFilterOrder4 order;
      MFilterOrder4InitializePtr(order, a, b);
      std::vector<double> impulse(count, 0.0);
      impulse[0] = 1.0;
      MFilterOrder4State state{};
      MFilterOrder4ProcessSamplesBlock4Ptr(order, state, impulse.data(), count);
      PlainSection sa{first, {}}, sb{second, {}};
      // The reference sends the impulse through the first section and its output through the
      // second, in double all the way, which allows the bound of 1e-12.
      for (int i = 0; i < count; ++i) ASSERT_NEAR(impulse[i], sb.Step(sa.Step(i == 0 ? 1.0 : 0.0)), 1e-12) << i;

      // Redesigning makes the next call rebuild the arrays; 8 in one call equal 4 + 4.
      MFilterOrder4InitializePtr(order, b, a);
      std::vector<double> one(noise.begin(), noise.begin() + 8), two = one;
      // Two histories, both zero, keep the single call and the split calls apart.
      MFilterOrder4State s1{}, s2{};
      MFilterOrder4ProcessSamplesBlock4Ptr(order, s1, one.data(), 8);
      MFilterOrder4ProcessSamplesBlock4Ptr(order, s2, two.data(), 4);
      MFilterOrder4ProcessSamplesBlock4Ptr(order, s2, two.data() + 4, 4);
      for (int i = 0; i < 8; ++i) EXPECT_NEAR(one[i], two[i], 1e-15);
    }
  }
}

// ---- chains ----

TEST_F(FilterKernels, ChainsEqualSectionsOneAfterTheOther) {
  const std::vector<float> input = Noise(600, 12);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    for (int sections = 1; sections <= 6; ++sections)
      for (char fuse : {0, 1})
        for (int count : {7, 8, 10, 11, 600}) {
          SCOPED_TRACE(std::string(kVariantNames[v]) + " sections " + std::to_string(sections) + " fuse " +
                       std::to_string(fuse) + " count " + std::to_string(count));
          // Reference and tested chain are built separately, so they share neither prepared arrays
          // nor a fused section.
          std::vector<MFilter> reference = MakeChain(sections, 1);
          std::vector<MFilterState> referenceStates(sections, MFilterState{});
          std::vector<float> expected(input.begin(), input.begin() + count);
          // Each section filters the whole block before the next one starts, and the samples are
          // rounded to float in between. That is why the chain is only held to 1e-5.
          for (int k = 0; k < sections; ++k)
            MFilterProcessSamplesFloatPtr(reference[k], referenceStates[k], expected.data(), expected.data(), count);

          std::vector<MFilter> chain = MakeChain(sections, 1);
          std::vector<MFilterState> states(sections, MFilterState{});
          std::vector<float> out(count + 1, 7.0f);
          MFilterMultiProcessSamplesPtr(chain.data(), states.data(), sections, input.data(), out.data(), count, fuse);
          for (int i = 0; i < count; ++i) ASSERT_NEAR(out[i], expected[i], 1e-5) << i;
          EXPECT_EQ(out[count], 7.0f);

          // The pointer form gives the same bits, in place too.
          std::vector<MFilter> chain2 = MakeChain(sections, 1);
          std::vector<MFilterState> states2(sections, MFilterState{});
          // This form takes an array of pointers for the filters and one for the states, so the
          // sections needn't lie next to each other in memory.
          std::vector<MFilter*> filterPointers;
          std::vector<MFilterState*> statePointers;
          for (int k = 0; k < sections; ++k) {
            filterPointers.push_back(&chain2[k]);
            statePointers.push_back(&states2[k]);
          }
          std::vector<float> inPlace(input.begin(), input.begin() + count);
          MFilterMultiProcessSamples_PointersPtr(filterPointers.data(), statePointers.data(), sections, inPlace.data(),
                                                 inPlace.data(), count, fuse);
          for (int i = 0; i < count; ++i) ASSERT_EQ(inPlace[i], out[i]) << i;
          // Equal outputs alone wouldn't show a difference in the history that only the next block
          // would reveal, so the states are compared as bytes.
          EXPECT_EQ(std::memcmp(states.data(), states2.data(), sections * sizeof(MFilterState)), 0);
        }
  }
}

TEST_F(FilterKernels, ChainWithoutFusionKeepsEachSectionsOwnState) {
  const std::vector<float> input = Noise(611, 13);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    SCOPED_TRACE(kVariantNames[v]);
    // (fuse, order4Allowed): the last two must never fuse, whatever the other switch says.
    const std::pair<char, char> modes[] = {{0, 0}, {0, 1}, {1, 0}};
    std::vector<float> outs[3];
    std::vector<MFilterState> states[3];
    for (int m = 0; m < 3; ++m) {
      std::vector<MFilter> chain = MakeChain(5, modes[m].second);
      states[m].assign(5, MFilterState{});
      outs[m].resize(611);
      MFilterMultiProcessSamplesPtr(chain.data(), states[m].data(), 5, input.data(), outs[m].data(), 611, modes[m].first);
      // The fused section is created on first use, so a null pointer shows that fusion didn't take
      // place in this mode.
      EXPECT_EQ(chain[0].order4, nullptr);
    }
    for (int m = 1; m < 3; ++m) {
      // All three modes must take the same unfused path, so outputs and states are compared
      // without tolerance.
      EXPECT_EQ(outs[m], outs[0]);
      EXPECT_EQ(std::memcmp(states[m].data(), states[0].data(), 5 * sizeof(MFilterState)), 0);
    }
    // Each state is that section's own history: the plain cascade in double precision.
    std::vector<MFilter> chain = MakeChain(5, 0);
    std::vector<PlainSection> plain;
    // The braces follow the field order of Coefficients, b0, fb1, b1, fb2, b2, and the empty pair
    // starts the section from a zero history.
    for (const MFilter& f : chain) plain.push_back({{f.b0, f.fb1, f.b1, f.fb2, f.b2}, {}});
    for (int i = 0; i < 611; ++i) {
      double value = input[i];
      // Each section's output goes to the next one in double.
      for (PlainSection& p : plain) value = p.Step(value);
    }
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(k);
      ExpectStateNear(states[0][k], plain[k].state, 1e-6);
    }
  }
}

TEST_F(FilterKernels, EmptyChainsAndEmptyBlocks) {
  const std::vector<float> input = Noise(20, 14);
  for (int v = 0; v < VariantCount(); ++v) {
    UseVariant(v);
    SCOPED_TRACE(kVariantNames[v]);
    std::vector<float> out(20, 7.0f);
    // With no sections, both arrays may be null and the chain just copies its input, or leaves it
    // as it is when run in place.
    MFilterMultiProcessSamplesPtr(nullptr, nullptr, 0, input.data(), out.data(), 20, 1);
    EXPECT_EQ(out, input);
    std::vector<float> same = input;
    MFilterMultiProcessSamples_PointersPtr(nullptr, nullptr, 0, same.data(), same.data(), 20, 1);
    EXPECT_EQ(same, input);

    std::vector<MFilter> chain = MakeChain(3, 1);
    std::vector<MFilterState> states(3, MFilterState{0.5, 0.5, 0.5, 0.5});
    std::fill(out.begin(), out.end(), 7.0f);
    // The count of 0 has to be handled before any fusion: the first fused use clears the pair's
    // states and creates the fused section, and the checks below allow neither.
    MFilterMultiProcessSamplesPtr(chain.data(), states.data(), 3, input.data(), out.data(), 0, 1);
    EXPECT_EQ(out, std::vector<float>(20, 7.0f));
    EXPECT_EQ(states[2].y1, 0.5);
    EXPECT_EQ(chain[0].order4, nullptr);
  }
}

TEST_F(FilterKernels, FirstFusedUseZeroesThePairsStates) {
  UseVariant(0);
  std::vector<MFilter> chain = MakeChain(2, 1);
  // The input is silence, so any output could only come from these histories. An output of zeros
  // shows that they were cleared when the pair was fused.
  std::vector<MFilterState> states(2, MFilterState{0.5, 0.5, 0.5, 0.5});
  std::vector<float> zeros(16, 0.0f), out(16);
  MFilterMultiProcessSamplesPtr(chain.data(), states.data(), 2, zeros.data(), out.data(), 16, 1);
  ASSERT_NE(chain[0].order4, nullptr);
  EXPECT_EQ(out, zeros);
  // A clean pair keeps its fused section and the states.
  MFilterOrder4* order = chain[0].order4;
  // A new value is planted in the history: if the call below set the pair up again, it would be
  // cleared to 0.
  states[0].y1 = 0.25;
  EXPECT_EQ(chain[0].InitializeFilterOrder4Optimization(chain[1], &states[0], &states[1]), order);
  EXPECT_EQ(states[0].y1, 0.25);
  // A copy takes the design, not the fused section.
  MFilter copy = chain[0];
  // The fused section belongs to the original filter; a copy has to create its own when it is
  // first fused.
  EXPECT_EQ(copy.order4, nullptr);
  // The copy must build its arrays from the copied coefficients on its first use.
  EXPECT_EQ(copy.arraysDirty, 1);
  EXPECT_EQ(copy.order4Allowed, 1);
  EXPECT_EQ(copy.fb1, chain[0].fb1);
}

}  // namespace
