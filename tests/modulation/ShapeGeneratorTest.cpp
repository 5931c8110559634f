// The shape generator: its built-in tables, the Normal-mode render with its stages, the
// Harmonics mode with its analysis, and the harmonic generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "kernel/MEventProcessor.h"
#include "modulation/MOscillator.h"

namespace {

// The literal positions in the tests assume a period of 8192 samples: 2048 is a quarter, 4096 the
// half and 6144 three quarters. A different table size would move every one of those landmarks.
constexpr int kN = MOscillator::kTableSize;
constexpr double kTwoPi = 6.283185307179586;

// Takes just the period itself. The extra samples that the table keeps at -1, 8192 and 8193 are
// outside the copy and are checked directly on m_Table.
std::vector<float> Table(const MOscillator& o) { return std::vector<float>(o.m_Table, o.m_Table + kN); }

// Copies the edited settings and renders, as the editor of an unbound generator does.
std::vector<float> Render(MOscillator& o) {
  // The copy has to come first, because Initialize renders the processing settings. An edit to
  // m_EditedNormal or m_EditedHarmonics without it would leave the table as it was.
  o.InitializeByEdited();
  o.Initialize();
  return Table(o);
}

std::vector<float> Normalized(std::vector<double> v) {
  double peak = 0.1;
  for (double x : v) peak = std::max(peak, std::fabs(x));
  std::vector<float> out(v.size());
  for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<float>(v[i] / peak);
  return out;
}

// Gives the largest distance between samples at the same index. The first value is widened before
// the subtraction, so the difference is not rounded to float. The loop runs over the length of a,
// so b must be at least as long.
double MaxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(double(a[i]) - b[i]));
  return d;
}

// Runs first in the binary: nothing has built the class-wide tables yet. The tables are
// built once per process, so a shuffled or repeated run that constructed a generator before
// has nothing left to show here.
TEST(ShapeGeneratorTables, ConcurrentConstructionsBuildTheTablesAndTheFFTOnce) {
  if (MOscillator::PrecomputationDone.load()) GTEST_SKIP() << "a generator was constructed before in this process";
  std::vector<std::thread> threads;
  // Both vectors get their full size before the threads start. Each thread then writes only its
  // own element, which needs no lock, and the main thread reads them after the joins.
  std::vector<const float*> scratch(8);
  std::vector<double> sums(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &scratch, &sums] {
      MOscillator o;
      scratch[t] = MOscillator::FFT.GetScratch();
      double s = 0;
      // Correlates the table with a sine. Over one whole period the squares of a sine add up to
      // half the sample count, here 4096, so a generator that rendered from tables not yet filled
      // would miss the sum by far.
      for (int k = 0; k < kN; ++k) s += o.m_Table[k] * std::sin(kTwoPi * k / kN);
      sums[t] = s;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(MOscillator::PrecomputationRuns.load(), 1);
  EXPECT_EQ(MOscillator::FFT.GetSize(), kN);
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(scratch[t], scratch[0]) << "the FFT setup was made once";
    EXPECT_NEAR(sums[t], kN / 2.0, 1e-2) << "each generator rendered its sine";
  }
  // A construction after the joins must find the finished tables: same scratch address, and a run
  // count still at 1.
  MOscillator later;
  EXPECT_EQ(MOscillator::FFT.GetScratch(), scratch[0]);
  EXPECT_EQ(MOscillator::PrecomputationRuns.load(), 1);
}

TEST(ShapeGeneratorTables, BuiltInShapesHaveTheirLandmarks) {
  MOscillator o;
  // These shapes repeat their first half negated, so sample 4096 + k is exactly minus sample k.
  // The comparison is exact rather than approximate, and k = 4095 reaches the last sample of the
  // period.
  for (int odd : {0, 1, 2, 3, 4, 9, 10}) {
    EXPECT_EQ(MOscillator::Essentials[odd][4096], 0.0f) << MOscillator::TypeNames[odd];
    EXPECT_EQ(MOscillator::Essentials[odd][0], 0.0f);
    for (int k : {1, 777, 2500, 4095}) EXPECT_EQ(MOscillator::Essentials[odd][4096 + k], -MOscillator::Essentials[odd][k]);
  }
  for (int peak : {0, 1, 2, 3, 4}) EXPECT_EQ(MOscillator::Essentials[peak][2048], 1.0f) << MOscillator::TypeNames[peak];
  EXPECT_FLOAT_EQ(MOscillator::Essentials[14][0], -0.9976806f) << "one generator step before the first value";
  // The remainder lies between 0 and 999999, so the scaling maps it to -1 up to 0.999998.
  EXPECT_FLOAT_EQ(MOscillator::Essentials[15][0], static_cast<float>((0xccdd1122u % 1000000) * 0.000002 - 1));
  EXPECT_FLOAT_EQ(MOscillator::Essentials[10][1], static_cast<float>(std::pow(std::sin(kTwoPi / kN), 0.2)))
      << "the 4-root uses the exponent 0.2";
  // The rectangle starts at 0 and has its full level at sample 15, and its second half does the
  // same with the sign turned.
  EXPECT_EQ(MOscillator::Essentials[11][0], 0.0f);
  EXPECT_EQ(MOscillator::Essentials[11][15], 1.0f);
  EXPECT_EQ(MOscillator::Essentials[11][4096 + 15], -1.0f);
  EXPECT_EQ(MOscillator::Essentials[12][2048], 1.0f);
  EXPECT_EQ(MOscillator::Essentials[12][6144], -1.0f);
  EXPECT_EQ(MOscillator::Essentials[13][0], 1.0f);
  EXPECT_EQ(MOscillator::Essentials[8][0], 0.0f) << "faded in";
  EXPECT_EQ(MOscillator::Essentials[8][kN - 1], 0.0f) << "faded out";
  EXPECT_EQ(MOscillator::Sine, 5);
  EXPECT_EQ(MOscillator::Rectangle, 11);
  // Step shapes: reverses and mirrors.
  for (int k : {0, 100, 1023}) {
    // A mirrored step shape is its partner read backwards over 1024 samples: sample 0 equals
    // sample 1023 of the other, and sample 100 equals sample 923.
    EXPECT_EQ(MOscillator::StepSequencerShapes[2][k], MOscillator::StepSequencerShapes[1][1023 - k]);
    EXPECT_EQ(MOscillator::StepSequencerShapes[29][k], MOscillator::StepSequencerShapes[21][1023 - k]);
    EXPECT_EQ(MOscillator::StepSequencerShapes[36][k], MOscillator::StepSequencerShapes[28][1023 - k]);
  }
  EXPECT_EQ(MOscillator::StepSequencerShapes[15][511], 0.0f);
  EXPECT_EQ(MOscillator::StepSequencerShapes[15][512], 1.0f);
  EXPECT_STREQ(MOscillator::StepSequencerTypeNames[36], "Wobble 4 mirror");
}

TEST(ShapeGeneratorTables, ScratchPoolReusesTheLastEntryGivenBack) {
  MOscillator o;
  auto* first = new MOscillatorFFTTemp;
  auto* second = new MOscillatorFFTTemp;
  EXPECT_NE(&first->GetEntry(), &second->GetEntry());
  // The address is saved while the object still exists. It is only compared afterwards, not read
  // through.
  MOscillatorFFTTemp::MFFTTempType* last = &second->GetEntry();
  delete first;
  // The order of the two deletes decides the outcome: the entry of second goes back last, so the
  // next object must receive that one and not the entry of first.
  delete second;
  MOscillatorFFTTemp again;
  EXPECT_EQ(&again.GetEntry(), last);
  EXPECT_NE(again.GetBlock(), nullptr);
}

// ---- Normal mode --------------------------------------------------------------------------

TEST(ShapeGeneratorNormal, ANewGeneratorRendersASine) {
  MOscillator o;
  EXPECT_EQ(o.m_Mode, MOscillatorMode::Normal);
  EXPECT_EQ(o.m_ProcessingNormal.m_Shape, 5);
  EXPECT_EQ(o.m_Position, -1);
  const MEnvelope& e = o.m_Normal.m_Envelope;
  ASSERT_EQ(e.GetCount(), 4);
  const double points[4][2] = {{0, 0}, {0.25, 1}, {0.75, -1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(e.Point(i).x, points[i][0]);
    EXPECT_EQ(e.Point(i).y, points[i][1]);
  }
  EXPECT_TRUE(e.Point(0).Has(MEnvelopeItem::FixedY) && e.Point(3).Has(MEnvelopeItem::FixedY)) << "ends undeletable";
  EXPECT_EQ(e.MinY, -1);
  EXPECT_EQ(o.m_Normal.m_StepItemCount, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(o.m_EditedNormal.m_Steps[i], i % 2 ? -1 : 1);
  for (int k = 0; k < kN; ++k) ASSERT_NEAR(o.m_Table[k], std::sin(kTwoPi * k / kN), 1e-6) << k;
  // With m_Interpolate10 on, the samples around the period continue it cyclically. A reader that
  // interpolates near either end finds the right neighbours without wrapping its index.
  EXPECT_EQ(o.m_Table[-1], o.m_Table[8191]);
  EXPECT_EQ(o.m_Table[8192], o.m_Table[0]);
  EXPECT_EQ(o.m_Table[8193], o.m_Table[1]);
  EXPECT_EQ(o.m_ReadOutLength, kN);

  // With the setting off, the surrounding samples repeat the nearest edge instead: -1 holds sample
  // 0, while 8192 and 8193 both hold sample 8191.
  o.m_Interpolate10 = false;
  o.Initialize();
  EXPECT_EQ(o.m_Table[-1], o.m_Table[0]);
  EXPECT_EQ(o.m_Table[8192], o.m_Table[8191]);
  EXPECT_EQ(o.m_Table[8193], o.m_Table[8191]);
}

TEST(ShapeGeneratorNormal, MorphAndClampedSettingsAreWrittenBack) {
  MOscillator o;
  // The whole part of the shape picks a table and the fraction blends in the next one: 5.25 is
  // three quarters of table 5 and one quarter of table 6.
  o.m_EditedNormal.m_Shape = 5.25;
  std::vector<double> mix(kN);
  for (int k = 0; k < kN; ++k) mix[k] = 0.75 * MOscillator::Essentials[5][k] + 0.25 * MOscillator::Essentials[6][k];
  EXPECT_LT(MaxDifference(Render(o), Normalized(mix)), 1e-6);

  o.m_EditedNormal.m_Shape = -2;
  std::vector<double> exponential(MOscillator::Essentials[0], MOscillator::Essentials[0] + kN);
  EXPECT_LT(MaxDifference(Render(o), Normalized(exponential)), 1e-7);
  EXPECT_EQ(o.m_ProcessingNormal.m_Shape, 0) << "the clamp is written back";

  // The last table has no successor to blend with, so exactly 15 must render table 15 alone.
  o.m_EditedNormal.m_Shape = 15;
  std::vector<double> mess(MOscillator::Essentials[15], MOscillator::Essentials[15] + kN);
  EXPECT_LT(MaxDifference(Render(o), Normalized(mess)), 1e-7);

  o.m_EditedNormal.m_Shape = std::numeric_limits<double>::quiet_NaN();
  EXPECT_LT(MaxDifference(Render(o), Normalized(exponential)), 1e-7) << "NaN counts as 0";
  EXPECT_EQ(o.m_ProcessingNormal.m_Shape, 0);

  o.m_EditedNormal.m_Shape = 5;
  // Full sample depth with no sample loaded must still give the sine. The render sets the depth in
  // the processing settings to 0, so the mix is not faded towards an empty sample.
  o.m_EditedNormal.m_SampleDepth = 1;
  const std::vector<float> plain = Render(o);
  for (int k = 0; k < kN; k += 512) EXPECT_NEAR(plain[k], std::sin(kTwoPi * k / kN), 1e-6);
  EXPECT_EQ(o.m_ProcessingNormal.m_SampleDepth, 0) << "no sample loaded";

  // The edited depth is still 1, since the reset reached only the processing copy. Loading a
  // sample is therefore enough for the next Render to use it.
  o.m_Normal.m_SampleLoaded = true;
  for (int k = 0; k < kN; ++k) o.m_Normal.m_Sample[k] = k < kN / 2 ? 0.5f : -0.5f;
  const std::vector<float> sample = Render(o);
  EXPECT_EQ(sample[10], 1.0f) << "the sample replaces the mix and is normalised";
  EXPECT_EQ(sample[5000], -1.0f);
}

TEST(ShapeGeneratorNormal, CustomShapeAndStepSequencerMixIn) {
  MOscillator o;
  o.m_EditedNormal.m_EnvelopeDepth = 1;
  const std::vector<float> custom = Render(o);
  EXPECT_NEAR(custom[2048], 1, 1e-6);
  EXPECT_NEAR(custom[6144], -1, 1e-6);
  // The envelope rises from (0, 0) to (0.25, 1). Sample 1024 is at 0.125 of the period, halfway up
  // that line, which gives 0.5.
  EXPECT_NEAR(custom[1024], 0.5, 1e-3) << "straight lines between the points";

  o.m_EditedNormal.m_EnvelopeDepth = 0;
  o.m_EditedNormal.m_StepDepth = 1;
  // Three steps do not divide 8192 evenly: the boundaries 2730.67 and 5461.33 are cut to 2730 and
  // 5461. The default levels alternate, so the steps read 1, -1, 1, and the last one runs to the
  // end of the period.
  o.m_Normal.m_StepItemCount = 3;
  const std::vector<float> steps = Render(o);
  EXPECT_EQ(steps[0], 1.0f);
  EXPECT_EQ(steps[2729], 1.0f);
  EXPECT_EQ(steps[2730], -1.0f);
  EXPECT_EQ(steps[5460], -1.0f);
  EXPECT_EQ(steps[5461], 1.0f);
  EXPECT_EQ(steps[8191], 1.0f);

  // Half the morph plus the steps at half level with half weight.
  o.m_EditedNormal.m_StepDepth = 0.5;
  // The single step has level 1 and fills the whole period. Level 1 times depth 0.5 times weight
  // 0.5 gives the constant 0.25 added below.
  o.m_Normal.m_StepItemCount = 1;
  std::vector<double> expected(kN);
  for (int k = 0; k < kN; ++k) expected[k] = 0.5 * MOscillator::Essentials[5][k] + 0.25;
  EXPECT_LT(MaxDifference(Render(o), Normalized(expected)), 1e-6);

  // A shaped step spans from -1 (base lowest) or from 0 up to its level.
  o.m_EditedNormal.m_StepDepth = 1;
  // Step type 1 is a rising ramp, and one step still covers the period. Half way up it is 0 when
  // it starts from -1 and 0.5 when it starts from 0. Normalisation is turned off so that these
  // levels are not rescaled.
  o.m_Normal.m_StepTypes[0] = 1;
  o.m_Normalize = false;
  std::vector<float> ramp = Render(o);
  EXPECT_EQ(ramp[0], -1.0f);
  EXPECT_NEAR(ramp[4096], 0.0, 2e-3);
  o.m_Normal.m_StepBaseLowest = false;
  ramp = Render(o);
  EXPECT_EQ(ramp[0], 0.0f);
  EXPECT_NEAR(ramp[4096], 0.5, 2e-3);
}

TEST(ShapeGeneratorNormal, OutOfRangeStepsRenderSafely) {
  MOscillator o;
  o.m_EditedNormal.m_StepDepth = 1;
  o.m_Normalize = false;
  o.m_Normal.m_StepItemCount = 32;
  const std::vector<float> thirtyTwo = Render(o);
  o.m_Normal.m_StepItemCount = 1000;
  EXPECT_EQ(Render(o), thirtyTwo) << "at most 32 steps";
  o.m_Normal.m_StepItemCount = 0;
  EXPECT_EQ(Render(o), std::vector<float>(kN, 0.0f)) << "no steps: silence";
  o.m_Normal.m_StepItemCount = 32;
  // Values on both sides of the valid indexes: 37 comes right after 36, the highest shape used in
  // these tests, -5 lies below zero, and 1 << 30 is far beyond the table. Only the first step gets
  // the type, yet the whole period must stay equal to the flat render.
  for (int type : {37, -5, 1 << 30}) {
    o.m_Normal.m_StepTypes[0] = type;
    EXPECT_EQ(Render(o), thirtyTwo) << "unknown step type " << type << " renders flat";
  }
}

TEST(ShapeGeneratorNormal, PhaseRotatesWholeSamples) {
  MOscillator o;
  // The saw suits this test because its jump marks one position in the period, so a shift by even
  // one sample shows there.
  o.m_EditedNormal.m_Shape = 13;
  const std::vector<float> saw = Render(o);
  o.m_EditedNormal.m_Phase = 0.25;
  const std::vector<float> quarter = Render(o);
  // A phase of 0.25 moves the shape 2048 samples later: saw sample 0 appears at 2048, and saw
  // sample 8191 wraps round to 2047. The shift is a whole number of samples, so the values must
  // match exactly.
  for (int k : {0, 1, 2047, 2048, 5000, 8191}) EXPECT_EQ(quarter[(k + 2048) % kN], saw[k]) << k;
  o.m_EditedNormal.m_Phase = -0.25;
  const std::vector<float> minus = Render(o);
  o.m_EditedNormal.m_Phase = 0.75;
  EXPECT_EQ(minus, Render(o));
  // Whole turns leave the saw in place. 7.5 has to do so too, which shows that a phase beyond the
  // range is limited and not reduced to its fraction: a remainder of 0.5 would shift the saw by
  // 4096 samples.
  for (double whole : {1.0, -1.0, 0.0, 7.5}) {
    o.m_EditedNormal.m_Phase = whole;
    EXPECT_EQ(Render(o), saw) << whole;
  }
}

TEST(ShapeGeneratorNormal, HalveMovesTheBoundaryOfTheHalves) {
  MOscillator o;
  o.m_EditedNormal.m_Shape = 13;
  const std::vector<float> saw = Render(o);
  o.m_EditedNormal.m_Halve = 0.5;
  const std::vector<float> halved = Render(o);
  EXPECT_EQ(halved[0], saw[0]);
  // The first 4096 samples are spread over positions 0 to 6142 with their ends matched exactly,
  // and the second 4096 are squeezed into 6143 to 8191. Position 3071, the middle of the first
  // part, therefore reads the saw at 2047.5.
  EXPECT_EQ(halved[6142], saw[4095]);
  EXPECT_EQ(halved[6143], saw[4096]);
  EXPECT_EQ(halved[8191], saw[8191]);
  EXPECT_NEAR(halved[3071], saw[2047], 1e-3) << "the first half stretched by 1.5";
}

// Stored settings load unclamped: warps beyond their ranges, NaN and negative harmonic
// phases must neither read outside the period nor change the clamped result.
TEST(ShapeGeneratorNormal, WarpSettingsOutsideTheirRangesAreClamped) {
  MOscillator o;
  o.m_EditedNormal.m_Shape = 13;
  // Sets both warps on every call, so that no value from the previous comparison carries over into
  // the next one.
  auto renderWith = [&](double skew, double halve) {
    o.m_EditedNormal.m_Skew = skew;
    o.m_EditedNormal.m_Halve = halve;
    return Render(o);
  };
  const std::vector<float> plain = renderWith(0, 0);
  EXPECT_EQ(renderWith(5, 0), renderWith(1, 0));
  EXPECT_EQ(renderWith(-7, 0), renderWith(-1, 0));
  EXPECT_EQ(renderWith(0, 3), renderWith(0, 1));
  EXPECT_EQ(renderWith(0, -3), renderWith(0, -1));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(renderWith(nan, nan), plain);
  o.m_EditedNormal.m_FullSkew = nan;
  EXPECT_EQ(renderWith(0, 0), plain);
  o.m_EditedNormal.m_FullSkew = 0;

  o.m_EditedNormal.m_Harmonic[0] = 0.5;
  // A phase of -0.25 is the same place in the period as 0.75, so the two renders must be
  // identical, not merely close.
  o.m_EditedNormal.m_HarmonicPhase[0] = -0.25;
  const std::vector<float> negative = Render(o);
  o.m_EditedNormal.m_HarmonicPhase[0] = 0.75;
  EXPECT_EQ(Render(o), negative) << "a negative phase is the same position in the period";
  o.m_EditedNormal.m_HarmonicPhase[0] = nan;
  const std::vector<float> nanPhase = Render(o);
  o.m_EditedNormal.m_HarmonicPhase[0] = 0;
  EXPECT_EQ(Render(o), nanPhase);
}

TEST(ShapeGeneratorNormal, SkewAndHarmonicsWarpAndAddCopies) {
  MOscillator o;
  // Without normalisation the sums below keep their real height, which can exceed 1, and can be
  // compared with the formula directly.
  o.m_Normalize = false;
  o.m_EditedNormal.m_Skew = 1;
  const std::vector<float> skewed = Render(o);
  EXPECT_EQ(skewed[0], 0.0f);
  // Slope 3 at the start: sample i reads the sine near 3i.
  EXPECT_NEAR(skewed[10], std::sin(kTwoPi * 30 / kN), 2e-4);
  o.m_EditedNormal.m_Skew = 0;

  // The first entry of m_Harmonic adds a copy of the shape at double speed, scaled by the entry. A
  // level of 1 adds the second harmonic at full strength.
  o.m_EditedNormal.m_Harmonic[0] = 1;
  std::vector<float> second = Render(o);
  for (int k : {0, 1000, 3000}) EXPECT_NEAR(second[k], std::sin(kTwoPi * k / kN) + std::sin(2 * kTwoPi * k / kN), 1e-5);
  // The phase counts in periods of the copy itself: 0.5 is half a turn, so it turns the sign of
  // the added sine.
  o.m_EditedNormal.m_HarmonicPhase[0] = 0.5;
  second = Render(o);
  for (int k : {0, 1000, 3000})
    EXPECT_NEAR(second[k], std::sin(kTwoPi * k / kN) + std::sin(2 * kTwoPi * k / kN + kTwoPi / 2), 1e-5);
}

TEST(ShapeGeneratorNormal, PostProcessingScalesOffsetsAndFoldsOrClamps) {
  MOscillator o;
  o.m_Normalize = false;
  o.m_Normal.m_SampleLoaded = true;
  o.m_EditedNormal.m_SampleDepth = 1;
  const float inputs[] = {0.0f, 0.5f, 1.0f, -0.75f};
  for (int k = 0; k < kN; ++k) o.m_Normal.m_Sample[k] = inputs[k % 4];
  o.m_EditedNormal.m_PostEnable = true;
  // The offset works at twice the setting: 0.25 raises each sample by 0.5. The inputs 0, 0.5, 1
  // and -0.75 become 0.5, 1, 1.5 and -0.25, and only the third leaves the range.
  o.m_EditedNormal.m_PostAdd = 0.25;
  std::vector<float> clamped = Render(o);
  EXPECT_EQ(clamped[0], 0.5f);
  EXPECT_EQ(clamped[1], 1.0f);
  EXPECT_EQ(clamped[2], 1.0f) << "1.5 clamped";
  EXPECT_EQ(clamped[3], -0.25f);
  // Folding subtracts 2 from values above 1, so 1.5 becomes -0.5, while exactly 1 is still inside
  // the range and is kept.
  o.m_EditedNormal.m_PostWrap = true;
  std::vector<float> wrapped = Render(o);
  EXPECT_EQ(wrapped[1], 1.0f) << "1 stays 1";
  EXPECT_EQ(wrapped[2], -0.5f) << "1.5 folds to -0.5";
  // Inversion acts after the offset: the folded -0.5 becomes 0.5. Turning the input 1 to -1 first
  // and then adding 0.5 would give -0.5.
  o.m_Invert = true;
  wrapped = Render(o);
  EXPECT_EQ(wrapped[2], 0.5f);
}

// Smoothness 1 (half-width 256) runs by FFT, 0.1 (half-width 26) directly: both equal the
// convolution of the cyclic period.
TEST(ShapeGeneratorNormal, SmoothingEqualsTheWrappedConvolution) {
  MOscillator o;
  o.m_EditedNormal.m_Shape = 13;
  for (auto [smoothness, halfWidth] : {std::pair{1.0, 256}, std::pair{0.1, 26}}) {
    o.m_EditedNormal.m_Smoothness = smoothness;
    const std::vector<float> smoothed = Render(o);
    ASSERT_EQ(o.m_Smoothing.GetHalfWidth(), halfWidth);
    const std::vector<float>& kernel = o.m_Smoothing.GetKernel();
    std::vector<double> direct(kN);
    for (int j = 0; j < kN; ++j) {
      double s = 0;
      for (int m = 0; m <= 2 * halfWidth; ++m)
        s += kernel[m] * double(MOscillator::Essentials[13][((j + m - halfWidth) % kN + kN) % kN]);
      direct[j] = s;
    }
    EXPECT_LT(MaxDifference(smoothed, Normalized(direct)), 1e-5) << smoothness;
    EXPECT_LT(smoothed[0], 0.1) << "the saw's jump at the period's end is smoothed across the wrap";
  }
  o.m_EditedNormal.m_Smoothness = 1.0 / 512;
  const std::vector<double> saw(MOscillator::Essentials[13], MOscillator::Essentials[13] + kN);
  EXPECT_LT(MaxDifference(Render(o), Normalized(saw)), 1e-7) << "width 1 changes nothing";
}

TEST(ShapeGeneratorNormal, ShapeAndAmplitudeTransformsApply) {
  MOscillator o;
  o.m_EditedNormal.m_Shape = 13;
  o.m_Normal.m_TransformEnable = true;
  // The curve now has the value 1 everywhere. Position 1 is one whole period on, which is sample 0
  // again, and the saw starts at 1, so the table is filled with 1.
  o.m_Normal.m_Transform.AddEnvelopePoints(1, 1);
  EXPECT_EQ(Render(o), std::vector<float>(kN, 1.0f)) << "a curve of 1 reads sample 0 everywhere";
  o.m_Normal.m_TransformEnable = false;
  o.m_Normal.m_AmplitudeTransformEnable = true;
  // The result stays at 0.5, which shows that this curve is applied after normalisation. Applied
  // before it, the constant 0.5 would have been scaled up to 1.
  o.m_Normal.m_AmplitudeTransform.AddEnvelopePoints(0.5, 0.5);
  EXPECT_EQ(Render(o), std::vector<float>(kN, 0.5f));
}

// Owners point Synchronizer and the envelopes' locks at one lock: the render reads the
// envelopes under a lock it already holds for writing.
TEST(ShapeGeneratorNormal, RendersUnderBothLockKinds) {
  auto configure = [](MOscillator& o, MSynchronizer* lock) {
    // All four pointers must name the same lock, because the case under test is a render that
    // meets its own lock again when it reads the curves.
    o.m_Synchronizer = lock;
    o.m_Normal.m_Envelope.Lock = lock;
    o.m_Normal.m_Transform.Lock = lock;
    o.m_Normal.m_AmplitudeTransform.Lock = lock;
    o.m_EditedNormal.m_EnvelopeDepth = 0.5;
    o.m_Normal.m_TransformEnable = true;
    o.m_Normal.m_AmplitudeTransformEnable = true;
    o.m_Normal.m_AmplitudeTransform.AddEnvelopePoints(-0.5, 0.5);
    o.m_EditedNormal.m_Smoothness = 0.1;
  };
  MOscillator own;
  configure(own, &own.m_RWLock);
  const std::vector<float> withOwnLock = Render(own);

  MLock processing;
  MOscillator owned;
  configure(owned, &processing);
  // The lock is taken on this thread and kept for the whole render. Each further lock that the
  // render takes on it is nested, and one that cannot be entered again by its holder would block
  // here for good.
  MLockerT<1> held(processing);  // the owner's processing road holds it
  const std::vector<float> withOwnerLock = Render(owned);
  EXPECT_EQ(withOwnLock, withOwnerLock);
  // The amplitude curve runs from -0.5 to 0.5, so the normalised peak of 1 comes out as 0.5. This
  // confirms that the curves were really read.
  EXPECT_NEAR(*std::max_element(withOwnLock.begin(), withOwnLock.end()), 0.5, 1e-6);
}

// Counts the notifications and remembers who sent the last one. Plain fields are enough, since the
// handler runs inside ExecuteEvents on the thread of the test.
class RenderListener : public MEventTarget {
 public:
  void OnRendered(MOnNotifyParams& params) {
    ++m_Count;
    m_Sender = params.m_Sender;
  }
  int m_Count = 0;
  void* m_Sender = nullptr;
};

TEST(ShapeGeneratorNormal, RendersTakeTheRequestAndNotifyOnTheMainThread) {
  MOscillator o;
  RenderListener listener;
  o.m_OnRendered.Add(&listener, &RenderListener::OnRendered);
  // The request only raises a flag. The next Initialize does the work and lowers it.
  o.RequestUpdate();
  EXPECT_TRUE(o.m_UpdatePending);
  o.Initialize();
  EXPECT_FALSE(o.m_UpdatePending);
  o.m_RegenerateHarmonics = true;
  o.Initialize();
  EXPECT_FALSE(o.m_RegenerateHarmonics) << "a Normal-mode render clears it";
  EXPECT_EQ(listener.m_Count, 0) << "deferred";
  MEventProcessor::Global.ExecuteEvents();
  // Two renders came before this call, yet the listener hears of them once: notifications that are
  // still waiting are merged into one.
  EXPECT_EQ(listener.m_Count, 1);
  EXPECT_EQ(listener.m_Sender, &o);

  o.m_Mode = 7;
  o.m_EditedNormal.m_Shape = 13;
  const std::vector<float> before = Table(o);
  EXPECT_EQ(Render(o), before) << "an unknown mode keeps the table";
}

TEST(ShapeGeneratorNormal, PreviewRendersTheEditedCopy) {
  MOscillator o;
  o.m_EditedNormal.m_Shape = 13;
  std::vector<float> preview(kN);
  // The preview goes into the caller's buffer, which must hold a whole period. Neither m_Table nor
  // the processing settings take part, so a later read of the table still finds the sine.
  o.RenderEdited(preview.data());
  EXPECT_EQ(preview[0], 1.0f) << "the edited saw";
  EXPECT_NEAR(o.m_Table[2048], 1, 1e-6) << "the table keeps the processing sine";

  o.m_Mode = MOscillatorMode::Harmonics;
  o.m_EditedHarmonics.m_Fullness = 1;  // every harmonic passes the gate
  o.m_RegenerateHarmonics = true;
  o.RenderEdited(preview.data());
  EXPECT_FALSE(o.m_RegenerateHarmonics);
  // Counts from index 1, that is from the second harmonic, because a new set already has its
  // fundamental. Zero therefore means that nothing was generated in the set.
  auto upperHarmonics = [](const MOscillator::ParameterSetHarmonics& set) {
    int count = 0;
    for (int k = 1; k < 256; ++k) count += set.m_Magnitudes[k] != 0;
    return count;
  };
  EXPECT_GT(upperHarmonics(o.m_EditedHarmonics), 50) << "the edited harmonics were generated";
  // Called without InitializeByEdited on purpose, so the processing set has not received the
  // generated harmonics from the edited one. The single regenerate flag is used up by whichever
  // render comes first, here the preview.
  o.Initialize();
  EXPECT_EQ(upperHarmonics(o.m_ProcessingHarmonics), 0) << "the flag was taken by the preview";
}

// ---- Harmonics mode --------------------------------------------------------------------------

TEST(ShapeGeneratorHarmonics, RenderedHarmonicsFollowTheSumFormula) {
  MOscillator o;
  o.m_Mode = MOscillatorMode::Harmonics;
  for (bool normalize : {true, false}) {
    o.m_Normalize = normalize;
    const std::vector<float> sine = Render(o);
    for (int k = 0; k < kN; ++k) ASSERT_NEAR(sine[k], std::sin(kTwoPi * k / kN), 1e-5) << normalize << " " << k;
  }
  o.m_Normalize = false;
  // The amplitude in the render is the square of the magnitude: 0.5 gives 0.25 for each of the two
  // harmonics.
  o.m_EditedHarmonics.m_Magnitudes[0] = 0.5f;
  o.m_EditedHarmonics.m_Magnitudes[1] = 0.5f;
  std::vector<float> two = Render(o);
  for (int k = 0; k < kN; k += 97)
    ASSERT_NEAR(two[k], 0.25 * std::sin(kTwoPi * k / kN) + 0.25 * std::sin(2 * kTwoPi * k / kN), 1e-6);
  // Two full harmonics add up to a peak of about 1.76. Even with normalisation off the render
  // scales a peak above 1 down to 1, while the smaller sum before it was left alone.
  o.m_EditedHarmonics.m_Magnitudes[0] = o.m_EditedHarmonics.m_Magnitudes[1] = 1;
  two = Render(o);
  EXPECT_NEAR(*std::max_element(two.begin(), two.end()), 1, 1e-6) << "scaled down to peak 1";

  o.m_EditedHarmonics.m_Magnitudes[1] = 0;
  // A quarter period of phase turns the sine into a cosine, so the largest sample must be the
  // first one.
  o.m_EditedHarmonics.m_Phases[0] = 0.25f;
  const std::vector<float> cosine = Render(o);
  EXPECT_EQ(std::max_element(cosine.begin(), cosine.end()) - cosine.begin(), 0);
  EXPECT_NEAR(cosine[0], 1, 1e-6);

  o.m_Harmonics.m_HarmonicsCount = 0;
  EXPECT_EQ(Render(o), std::vector<float>(kN, 0.0f)) << "silence, no division by zero";
  o.m_Harmonics.m_HarmonicsCount = 100000;
  EXPECT_NEAR(Render(o)[0], 1, 1e-6) << "a count beyond 256 renders 256";
}

// Rendering magnitudes sqrt(a) with phases p and converting the result without
// normalisation gives them back: one harmonic at a time down to a = 1e-6, and a mix. At
// exactly 1e-6 the magnitude sqrt(a) sits on the 0.001 below which a phase reads as 0, so
// the smallest case lies just above it.
TEST(ShapeGeneratorHarmonics, ConversionInvertsTheRender) {
  struct Harmonic {
    int number;
    double amplitude;
    double phase;
  };
  const std::vector<std::vector<Harmonic>> cases = {
      {{1, 0.9, 0.3}},   {{1, 1.01e-6, 0.7}},  {{5, 0.5, 0.05}}, {{5, 1e-4, 0.95}}, {{200, 1.01e-6, 0.5}},
      {{256, 1e-2, 0.25}}, {{1, 0.3, 0.1}, {3, 0.05, 0.32}, {30, 1e-3, 0.54}, {64, 0.1, 0.65}, {200, 1e-4, 0.76}}};
  for (const auto& harmonics : cases) {
    MOscillator o;
    o.m_Mode = MOscillatorMode::Harmonics;
    // The setting must be off for both directions, since the render and the conversion would each
    // rescale the magnitudes and the original values could not come back.
    o.m_Normalize = false;
    o.m_Harmonics.m_HarmonicsCount = 256;
    // A new set has its fundamental switched on. It is cleared so that only the harmonics of the
    // case are rendered.
    o.m_EditedHarmonics.m_Magnitudes[0] = 0;
    for (const Harmonic& h : harmonics) {
      o.m_EditedHarmonics.m_Magnitudes[h.number - 1] = static_cast<float>(std::sqrt(h.amplitude));
      o.m_EditedHarmonics.m_Phases[h.number - 1] = static_cast<float>(h.phase);
    }
    const std::vector<float> rendered = Render(o);
    // A precondition of the comparison: a period that reached above 1 would have been scaled down
    // by the render, and the amplitudes read back would be too small.
    ASSERT_LT(*std::max_element(rendered.begin(), rendered.end()), 1.0f);
    MArray<float, 256> magnitudes{}, phases{};
    o.ConvertBufferToHarmonics(rendered.data(), magnitudes, phases);
    for (const Harmonic& h : harmonics) {
      const int k = h.number - 1;
      EXPECT_NEAR(magnitudes[k], std::sqrt(h.amplitude), 1e-4) << h.number << " at " << h.amplitude;
      double d = std::fabs(phases[k] - h.phase);
      // Phases are positions on a circle, so the shorter way round counts: 0.999 and 0.001 are
      // 0.002 apart, not 0.998.
      EXPECT_LT(std::min(d, 1 - d), 1e-4) << "phase of " << h.number << " at " << h.amplitude;
    }
    EXPECT_EQ(o.m_Mode, MOscillatorMode::Harmonics);
    EXPECT_EQ(o.m_Harmonics.m_HarmonicsCount, 256);
  }
}

// Generators of different owners render on their own threads; they share the class-wide FFT.
TEST(ShapeGeneratorHarmonics, ConcurrentRendersEachGetTheirOwnSpectrum) {
  constexpr int kThreads = 4;
  std::vector<std::vector<float>> references(kThreads);
  std::vector<std::unique_ptr<MOscillator>> generators;
  for (int t = 0; t < kThreads; ++t) {
    generators.push_back(std::make_unique<MOscillator>());
    MOscillator& o = *generators.back();
    o.m_Mode = MOscillatorMode::Harmonics;
    o.m_Harmonics.m_HarmonicsCount = 64;
    // Each generator gets a spectrum of its own, so data leaking from one thread's render into
    // another's shows up as a mismatch. The references are rendered one after the other, before
    // any thread runs.
    o.m_EditedHarmonics.m_Magnitudes[t + 1] = 0.7f;
    o.m_EditedHarmonics.m_Phases[3 * t] = 0.2f;
    references[t] = Render(o);
  }
  // Whole ints, one for each thread, can be written at the same time. A vector of bool packs its
  // elements into shared words, and neighbouring writes would disturb each other.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        generators[t]->Initialize();
        mismatches[t] += Table(*generators[t]) != references[t];
      }
    });
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << t;
  // Handles whatever the renders queued while the generators still exist, so nothing is left
  // waiting for the next test.
  MEventProcessor::Global.ExecuteEvents();
}

TEST(ShapeGeneratorHarmonics, ConvertingTheShapeSwitchesToHarmonics) {
  MOscillator o;
  o.m_Normalize = false;
  o.ConvertShapeToHarmonics();
  EXPECT_EQ(o.m_Mode, MOscillatorMode::Harmonics);
  EXPECT_NEAR(o.m_EditedHarmonics.m_Magnitudes[0], 1, 1e-5);
  EXPECT_NEAR(o.m_EditedHarmonics.m_Phases[0], 0, 1e-5);
  // Magnitudes are square roots of amplitudes, so this bound of 0.002 allows an amplitude of only
  // 0.000004.
  for (int k = 1; k < 256; ++k) ASSERT_LT(o.m_EditedHarmonics.m_Magnitudes[k], 2e-3) << k;
  for (int k = 0; k < kN; k += 101) ASSERT_NEAR(o.m_Table[k], std::sin(kTwoPi * k / kN), 1e-5);
  const MArray<float, 256> before = o.m_EditedHarmonics.m_Magnitudes;
  o.ConvertShapeToHarmonics();
  for (int k = 0; k < 256; ++k) EXPECT_EQ(o.m_EditedHarmonics.m_Magnitudes[k], before[k]) << "only from Normal mode";

  MOscillator normalized;
  normalized.ConvertShapeToHarmonics();
  EXPECT_EQ(normalized.m_EditedHarmonics.m_Magnitudes[0], 1.0f) << "the strongest bin becomes 1";
  EXPECT_EQ(*std::min_element(normalized.m_EditedHarmonics.m_Magnitudes.begin(),
                              normalized.m_EditedHarmonics.m_Magnitudes.end()),
            0.0f)
      << "the weakest 0";
}

// ---- Harmonic generator ------------------------------------------------------------------------

MArray<float, 256> Generate(MOscillator& o, MOscillator::ParameterSetHarmonics& set) {
  o.HarmonicGenerator(set);
  return set.m_Magnitudes;
}

TEST(ShapeGeneratorGenerator, TheSeedReproducesTheSpectrum) {
  MOscillator a, b;
  b.m_Harmonics.m_Seed = a.m_Harmonics.m_Seed = 12345;
  MOscillator::ParameterSetHarmonics sa, sb;
  Generate(a, sa);
  Generate(b, sb);
  for (int k = 0; k < 256; ++k) {
    ASSERT_EQ(sa.m_Magnitudes[k], sb.m_Magnitudes[k]);
    ASSERT_EQ(sa.m_Phases[k], sb.m_Phases[k]);
  }
  EXPECT_EQ(*std::max_element(sa.m_Magnitudes.begin(), sa.m_Magnitudes.end()), 1.0f) << "normalised";
  b.m_Harmonics.m_Seed = 54321;
  MOscillator::ParameterSetHarmonics sc;
  Generate(b, sc);
  EXPECT_NE(sc.m_Phases[5], sa.m_Phases[5]);

  MOscillator::ParameterSetHarmonics noisy;
  // Noise moves each magnitude by at most its own amount and leaves the fundamental and all phases
  // as they were. Its random draws must therefore not disturb the sequence that the phases come
  // from.
  noisy.m_Noise = 0.1;
  Generate(a, noisy);
  EXPECT_EQ(noisy.m_Magnitudes[0], sa.m_Magnitudes[0]);
  int changed = 0;
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(noisy.m_Phases[k], sa.m_Phases[k]);
    EXPECT_LE(std::fabs(noisy.m_Magnitudes[k] - sa.m_Magnitudes[k]), 0.1f + 1e-6f);
    changed += noisy.m_Magnitudes[k] != sa.m_Magnitudes[k];
  }
  EXPECT_GT(changed, 100) << "harmonics 2..256 vary";
}

TEST(ShapeGeneratorGenerator, GatesAndLevelsFollowTheSettings) {
  MOscillator o;
  MOscillator::ParameterSetHarmonics set;
  set.m_Fullness = 1;
  set.m_Harmonicity = 0;
  set.m_Slope = 0;
  set.m_FundamentalMinimum = 1;
  Generate(o, set);
  EXPECT_EQ(set.m_Magnitudes[0], 1.0f) << "the fundamental at 1 is the largest";
  int nonzero = 0;
  for (int k = 1; k < 256; ++k) nonzero += set.m_Magnitudes[k] > 0;
  EXPECT_GT(nonzero, 250) << "every harmonic passes a full gate";

  MOscillator::ParameterSetHarmonics sparse;
  sparse.m_Fullness = 0;
  Generate(o, sparse);
  int passing = 0;
  for (int k = 1; k < 256; ++k) passing += sparse.m_Magnitudes[k] > 0;
  EXPECT_LT(passing, 80) << "an empty gate passes only the top draws";

  // Both copies carry the same settings and use the same seed, so they start from equal draws and
  // differ only in the sharpening. At -1 it raises each magnitude to the power 0.25: 0.0625
  // becomes 0.5.
  MOscillator::ParameterSetHarmonics sharp = set;
  sharp.m_Sharpen = -1;
  MOscillator::ParameterSetHarmonics plain = set;
  Generate(o, sharp);
  Generate(o, plain);
  for (int k : {3, 50, 200}) EXPECT_NEAR(sharp.m_Magnitudes[k], std::pow(plain.m_Magnitudes[k], 0.25f), 1e-6);
}

TEST(ShapeGeneratorGenerator, HarmonizeAddsDecayingOctaves) {
  MOscillator o;
  o.m_Harmonics.m_SampleAvailable = true;
  o.m_Harmonics.m_SampleMagnitudes[0] = 1;
  MOscillator::ParameterSetHarmonics set;
  // At a ratio of 1 the magnitudes come entirely from the sample, which has only a fundamental.
  // Whatever appears in the other harmonics was put there by harmonizing.
  set.m_SampleRatio = 1;
  set.m_Harmonize = 0.5;
  Generate(o, set);
  EXPECT_EQ(set.m_Magnitudes[0], 1.0f);
  int octave = 0;
  for (int h = 2; h <= 256; ++h) {
    // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, while 6 & 5 is
    // 4. Harmonic 2 is thus expected at 0.5, 4 at 0.25 and 256 at 1/256, and the rest at exactly
    // 0.
    const bool power = (h & (h - 1)) == 0;
    if (power) ++octave;
    EXPECT_EQ(set.m_Magnitudes[h - 1], power ? std::ldexp(1.0f, -octave) : 0.0f) << h;
  }
}

TEST(ShapeGeneratorGenerator, RandomisingTouchesOnlyTheHarmonicsMode) {
  MOscillator o;
  const std::vector<float> before = Table(o);
  const uint64_t seed = o.m_Harmonics.m_Seed;
  const double harmonicity = o.m_EditedHarmonics.m_Harmonicity;
  o.RandomizeUsingPresets();
  EXPECT_EQ(Table(o), before);
  EXPECT_EQ(o.m_Harmonics.m_Seed, seed);
  EXPECT_EQ(o.m_EditedHarmonics.m_Harmonicity, harmonicity);
  EXPECT_EQ(o.m_EditedHarmonics.m_Magnitudes[1], 0.0f);

  // 0.123 serves as a marker written into every magnitude beforehand. A value that no longer
  // equals it exactly has been replaced by the generator.
  auto replaced = [](const MOscillator::ParameterSetHarmonics& set) {
    int count = 0;
    for (int k = 0; k < 256; ++k) count += set.m_Magnitudes[k] != 0.123f;
    return count;
  };
  o.m_Mode = MOscillatorMode::Harmonics;
  for (float& m : o.m_EditedHarmonics.m_Magnitudes) m = 0.123f;
  o.RandomizeUsingPresets();
  // The seed is stored in 64 bits, but a randomised one stays within 32.
  EXPECT_LT(o.m_Harmonics.m_Seed, 1ull << 32);
  EXPECT_GT(replaced(o.m_EditedHarmonics), 200) << "generated";
  for (int k = 0; k < 256; ++k)
    ASSERT_EQ(o.m_ProcessingHarmonics.m_Magnitudes[k], o.m_EditedHarmonics.m_Magnitudes[k]) << "and copied";

  // The preset manager's randomiser asks for a render that regenerates.
  o.m_PresetManager.Randomize();
  EXPECT_TRUE(o.m_UpdatePending);
  EXPECT_TRUE(o.m_RegenerateHarmonics);
  for (float& m : o.m_ProcessingHarmonics.m_Magnitudes) m = 0.123f;
  // The expected spectrum is made from the processing settings and the current seed before
  // Initialize runs. The processing magnitudes still hold the marker at that point, so a render
  // that skipped the regeneration could not match.
  MOscillator::ParameterSetHarmonics expected = o.m_ProcessingHarmonics;
  o.HarmonicGenerator(expected);
  o.Initialize();
  EXPECT_FALSE(o.m_RegenerateHarmonics);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(o.m_ProcessingHarmonics.m_Magnitudes[k], expected.m_Magnitudes[k]) << k;
  MEventProcessor::Global.ExecuteEvents();
}

TEST(ShapeGeneratorGenerator, PartialRandomisationMovesWithinTheAmount) {
  MOscillator o;
  const MOscillator::ParameterSetHarmonics before = o.m_EditedHarmonics;
  const uint64_t seed = o.m_Harmonics.m_Seed;
  // A partial randomisation keeps the seed and moves each setting by no more than the amount. The
  // settings are also held in their ranges: noise does not fall below 0, and the sample ratio does
  // not pass 1.
  o.RandomizeHarmonicGenerator(0.1);
  EXPECT_EQ(o.m_Harmonics.m_Seed, seed);
  EXPECT_LE(std::fabs(o.m_EditedHarmonics.m_Harmonicity - before.m_Harmonicity), 0.1);
  EXPECT_LE(std::fabs(o.m_EditedHarmonics.m_Slope - before.m_Slope), 0.1);
  EXPECT_GE(o.m_EditedHarmonics.m_Noise, 0);
  EXPECT_LE(o.m_EditedHarmonics.m_Noise, 0.1);
  EXPECT_LE(o.m_EditedHarmonics.m_SampleRatio, 1);
}

}  // namespace
