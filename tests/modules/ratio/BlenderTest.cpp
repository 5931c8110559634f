// The ratio blender: the eight curves at their defining points, and the ramp and array forms
// against the constant form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/ratio/MPortioxBlender.h"

namespace {

using Type = MPortioxBlender::MCurveType;

struct Pair {
  float in, out;
};

// Both outputs start at -7, a value that no curve in this file gives for ratios 0 to 1, so a call
// that writes nothing can be told apart from one that writes 0.
Pair Constant(int type, double ratio) {
  MPortioxBlender b;
  b.m_Type = type;
  Pair p{-7.0f, -7.0f};
  b.GetRatioValue(ratio, p.in, p.out);
  return p;
}

TEST(RatioBlender, CurvesAtTheirDefiningPoints) {
  // The rows can be checked by hand. Squared at 0.2 gives 0.2 * 0.2 = 0.04 and 0.8 * 0.8 = 0.64.
  // Transition at 0.2 gives 2 * 0.2 = 0.4, while the other side would be 1.6 and is held at 1. Cut
  // at 0.8 gives sin(2 * pi * 0.2) = 0.951 on the way out.
  const struct {
    int type;
    double ratio;
    float in, out;
  } cases[] = {
      {Type::kSquared, 0.5, 0.25f, 0.25f},
      {Type::kLinear, 0.5, 0.5f, 0.5f},
      {Type::kConstantPower, 0.5, 0.70710677f, 0.70710677f},
      {Type::kTransition, 0.5, 1, 1},
      {Type::kFade, 0.5, 1, 1},
      {Type::kFadeSmooth, 0.5, 1, 1},
      {Type::kCut, 0.5, 1, 1},
      {Type::kCutSmooth, 0.5, 1, 1},
      {Type::kCut, 0.25, 1, 1},
      {Type::kFade, 0.25, 0.70710677f, 1},
      {Type::kCutSmooth, 0.25, 1, 1},
      {Type::kCut, 0.8, 1, 0.95105654f},
      {Type::kSquared, 0.2, 0.04f, 0.64f},
      {Type::kTransition, 0.2, 0.4f, 1},
      {Type::kFadeSmooth, 0.125, 0.14644662f, 1},
  };
  for (const auto& c : cases) {
    const Pair p = Constant(c.type, c.ratio);
    EXPECT_FLOAT_EQ(p.in, c.in) << Type::Names[c.type] << " at " << c.ratio;
    EXPECT_FLOAT_EQ(p.out, c.out) << Type::Names[c.type] << " at " << c.ratio;
  }
}

TEST(RatioBlender, EndsSelectOneSignalForEveryType) {
  // The loop needs the type values to run from 0 to Count - 1 without gaps.
  for (int type = 0; type < Type::Count; ++type) {
    const Pair zero = Constant(type, 0), one = Constant(type, 1);
    EXPECT_EQ(zero.in, 0.0f) << Type::Names[type];
    EXPECT_EQ(zero.out, 1.0f) << Type::Names[type];
    EXPECT_EQ(one.in, 1.0f) << Type::Names[type];
    // The cosine of pi/2 in double precision is 6.123234e-17, not zero, because pi/2 itself is
    // rounded. The comparison is exact, so replacing that cosine with a clean 0 fails here.
    if (type == Type::kConstantPower) EXPECT_EQ(one.out, 6.123234e-17f);
    else EXPECT_EQ(one.out, 0.0f) << Type::Names[type];
  }
}

TEST(RatioBlender, UnknownTypesWriteNothing) {
  // These lie just below the valid types, just above them and far above them. They are no valid
  // indices into Type::Names, so the checks print no name.
  for (int type : {-1, 8, 1000}) {
    const Pair p = Constant(type, 0.3);
    EXPECT_EQ(p.in, -7.0f);
    EXPECT_EQ(p.out, -7.0f);
    MPortioxBlender b;
    b.m_Type = type;
    std::vector<float> ratios{0.1f, 0.9f}, in{-7, -7}, out{-7, -7};
    b.GetRatioValues(ratios.data(), 2, in.data(), out.data());
    b.GetRatioValues(0.2, 0.1, 2, in.data(), out.data());
    EXPECT_EQ(out, (std::vector<float>{-7, -7}));
  }
}

TEST(RatioBlender, RampAndArrayFormsFollowTheConstantForm) {
  // Ratios 0 .. 1 in 1/200 steps plus the corners of the curves.
  std::vector<double> ratios;
  for (int i = 0; i <= 200; ++i) ratios.push_back(i / 200.0);
  // With these eight the list has 209 entries, and the added ones are not in ascending order, so
  // the array form cannot rely on sorted ratios.
  for (double r : {0.125, 0.25, 0.375, 0.625, 0.75, 0.875, 0.8, 1 / 3.0}) ratios.push_back(r);
  const int n = static_cast<int>(ratios.size());
  for (int type = 0; type < Type::Count; ++type) {
    MPortioxBlender b;
    b.m_Type = type;
    std::vector<float> array(ratios.begin(), ratios.end()), in(n), out(n);
    b.GetRatioValues(array.data(), n, in.data(), out.data());
    // In place: the ratios in the in array.
    std::vector<float> inPlace(ratios.begin(), ratios.end()), out2(n);
    // Each ratio has to be read before its slot receives the in gain, and the out gain must come
    // from that saved ratio. The exact comparisons below catch a mix-up.
    b.GetRatioValues(inPlace.data(), n, inPlace.data(), out2.data());
    for (int i = 0; i < n; ++i) {
      // The array form received floats, so the reference ratio is rounded the same way; 1/3
      // differs between the two precisions.
      const Pair want = Constant(type, static_cast<float>(ratios[i]));
      ASSERT_NEAR(in[i], want.in, 3e-7) << Type::Names[type] << " at " << ratios[i];
      ASSERT_NEAR(out[i], want.out, 3e-7) << Type::Names[type] << " at " << ratios[i];
      ASSERT_EQ(inPlace[i], in[i]);
      ASSERT_EQ(out2[i], out[i]);
      // The tolerance above would accept a gain slightly over 1, so the limit is checked
      // separately.
      ASSERT_LE(in[i], 1.0f);
      ASSERT_LE(out[i], 1.0f);
    }
    // The ramp form over 0 .. 1 in 1/200 steps.
    std::vector<float> rampIn(201), rampOut(201);
    b.GetRatioValues(0.0, 1 / 200.0, 201, rampIn.data(), rampOut.data());
    for (int i = 0; i <= 200; ++i) {
      const Pair want = Constant(type, static_cast<float>(i / 200.0));
      ASSERT_NEAR(rampIn[i], want.in, 3e-7) << Type::Names[type] << " entry " << i;
      ASSERT_NEAR(rampOut[i], want.out, 3e-7) << Type::Names[type] << " entry " << i;
    }
  }
}

TEST(RatioBlender, RatiosOutsideTheUnitRangeAreNotCorrected) {
  // Only the upper limits apply: the sines of the larger angles below them are real sines.
  const std::vector<double> ratios{-3.0, -1.2, -0.5, -0.1, 0.4, 1.3, 2.75};
  for (int type = 0; type < Type::Count; ++type) {
    MPortioxBlender b;
    b.m_Type = type;
    std::vector<float> array(ratios.begin(), ratios.end()), in(ratios.size()), out(ratios.size());
    b.GetRatioValues(array.data(), static_cast<int>(ratios.size()), in.data(), out.data());
    for (size_t i = 0; i < ratios.size(); ++i) {
      const Pair want = Constant(type, static_cast<float>(ratios[i]));
      // At ratio -3, 1 - ratio is 4, where neighbouring floats are about 4.8e-7 apart, so the 3e-7
      // used inside the unit range would demand exact equality.
      EXPECT_NEAR(in[i], want.in, 2e-6) << Type::Names[type] << " at " << ratios[i];
      EXPECT_NEAR(out[i], want.out, 2e-6) << Type::Names[type] << " at " << ratios[i];
    }
  }
}

TEST(RatioBlender, LinearRampStartsAtItsStartAndStepsInSinglePrecision) {
  MPortioxBlender b;
  b.m_Type = Type::kLinear;
  float in[4], out[4];
  // Entry i belongs to 0.2 + i * 0.001, with out as 1 minus that. Stepping before the first write
  // would put 0.201 in entry 0 and fail.
  b.GetRatioValues(0.2, 0.001, 4, in, out);
  const float wantIn[] = {0.2f, 0.201f, 0.202f, 0.203f}, wantOut[] = {0.8f, 0.799f, 0.798f, 0.797f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(in[i], wantIn[i]);
    EXPECT_FLOAT_EQ(out[i], wantOut[i]);
  }
}

}  // namespace
