/*
 * Checks the modulation kernels in two ways. ModulationCases pairs each kernel with a plain loop,
 * and the parameterised suite hands every pair to CrossChecker, which compares them on random
 * finite samples. The tests after it use hand-picked inputs for exact depth results, NaN and
 * counts below one; they get the variant index from ForEachVariant and pick the function with
 * MOD_VARIANT.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "dsp/kernels/MModulationOpKernels.h"
#include "KernelCrossCheck.h"

using kernel_test::Fma;
using kernel_test::Kind;
using kernel_test::KernelCase;

using kernel_test::CaseName;
using kernel_test::ForEachVariant;

namespace {

constexpr Kind kF = Kind::Float;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Computes x + (c - x) * depth. The difference is rounded first in both modes; fused only saves
// the rounding of the product. With x 0.25, c 0.75 and depth 0.5 the result is 0.5.
float Towards(bool fused, float x, float c, float depth) { return Fma(fused, c - x, depth, x); }
// A comparison with NaN is false, so b is returned when either argument is NaN. Callers pass the
// current sample as b: a NaN bound then yields the sample itself, which Towards leaves unchanged.
// Smaller works alike.
float Larger(float a, float b) { return a > b ? a : b; }
float Smaller(float a, float b) { return a < b ? a : b; }

// Neither number is exact in binary, so fused and separate roundings can differ. The negative
// depth moves a sample away from its bound: Max takes 0 to about -0.21.
constexpr float kValue = 0.3f, kDepth = -0.7f;

std::vector<KernelCase> ModulationCases() {
  std::vector<KernelCase> cases;
  // The fused flag is ignored: the product of the two constants is rounded before the addition,
  // and the AVX variants are held to the same bits.
  cases.push_back({"Add", {kF}, {}, true, KT_RUN(MModulationOp_Add_Float, fn(KT_F(0), n, kValue, kDepth)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] += kDepth * kValue;
                   }});
  cases.push_back({"Sub", {kF}, {}, true, KT_RUN(MModulationOp_Sub_Float, fn(KT_F(0), n, kValue, kDepth)),
                   [](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] -= kDepth * kValue;
                   }});
  cases.push_back({"Max", {kF}, {}, true, KT_RUN(MModulationOp_Max_Float, fn(KT_F(0), n, kValue, kDepth)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Towards(f, KT_F(0)[i], Larger(kValue, KT_F(0)[i]), kDepth);
                   }});
  cases.push_back({"Min", {kF}, {}, true, KT_RUN(MModulationOp_Min_Float, fn(KT_F(0), n, kValue, kDepth)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Towards(f, KT_F(0)[i], Smaller(kValue, KT_F(0)[i]), kDepth);
                   }});
  // The per-sample kernels: the source in place of the destination is allowed.
  cases.push_back({"Var_Mul", {kF, kF}, {{1, 0}}, false, KT_RUN(MModulationOp_Var_Mul_Float, fn(KT_F(0), KT_F(1), n, kDepth)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       const float x = KT_F(0)[i], s = KT_F(1)[i];
                       // Both forms equal x + (s * x - x) * depth, but the fused one computes x -
                       // s * x and negates depth, which fixes where the roundings fall. With x 2,
                       // s 0.5 and depth -0.7 either gives about 2.7.
                       KT_F(0)[i] = f ? std::fma(-kDepth, std::fma(-s, x, x), x) : ((s * x - x) * kDepth) + x;
                     }
                   }});
  // The pair {1, 0} places the source on the destination for the in-place run, where every sample
  // becomes x + x * depth; false skips the overlapping run.
  cases.push_back({"Var_Add", {kF, kF}, {{1, 0}}, false, KT_RUN(MModulationOp_Var_Add_Float, fn(KT_F(0), KT_F(1), n, kDepth)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Fma(f, KT_F(1)[i], kDepth, KT_F(0)[i]);
                   }});
  cases.push_back({"Var_Sub", {kF, kF}, {{1, 0}}, false, KT_RUN(MModulationOp_Var_Sub_Float, fn(KT_F(0), KT_F(1), n, kDepth)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i)
                       KT_F(0)[i] = f ? std::fma(-KT_F(1)[i], kDepth, KT_F(0)[i]) : KT_F(0)[i] - KT_F(1)[i] * kDepth;
                   }});
  cases.push_back({"Var_Max", {kF, kF}, {{1, 0}}, false, KT_RUN(MModulationOp_Var_Max_Float, fn(KT_F(0), KT_F(1), n, kDepth)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Towards(f, KT_F(0)[i], Larger(KT_F(1)[i], KT_F(0)[i]), kDepth);
                   }});
  cases.push_back({"Var_Min", {kF, kF}, {{1, 0}}, false, KT_RUN(MModulationOp_Var_Min_Float, fn(KT_F(0), KT_F(1), n, kDepth)),
                   [](bool f, void** p, int n) {
                     for (int i = 0; i < n; ++i) KT_F(0)[i] = Towards(f, KT_F(0)[i], Smaller(KT_F(1)[i], KT_F(0)[i]), kDepth);
                   }});
  return cases;
}

class ModulationOpVariants : public ::testing::TestWithParam<KernelCase> {};

TEST_P(ModulationOpVariants, MatchThePlainLoopBitForBit) {
  kernel_test::CrossChecker(GetParam()).Run(kernel_test::StandardCounts());
}

INSTANTIATE_TEST_SUITE_P(Operations, ModulationOpVariants, ::testing::ValuesIn(ModulationCases()), CaseName);

using ConstantOp = void (*)(float*, int, float, float);
using SourceOp = void (*)(float*, const float*, int, float);
// Reads a variable named v from the scope of use, so the lambdas below must call their variant
// index v.
#define MOD_VARIANT(name) (v == 0 ? &name##_Default : v == 1 ? &name##_AVX2 : &name##_AVX512)

// Runs op on a block of 11 copies of x (so every variant's vector and single steps see it)
// and returns element 0 after checking that all elements agree.
float ConstantOnBlock(ConstantOp op, float x, float value, float depth) {
  std::vector<float> block(11, x);
  op(block.data(), int(block.size()), value, depth);
  // NaN never equals itself, so a NaN result fails here too.
  for (float y : block) EXPECT_EQ(y, block[0]);
  return block[0];
}

TEST(ModulationOps, ConstantOperatorsGoTheDepthOfTheWay) {
  struct Row {
    const char* what;
    int op;  // 0 Add, 1 Sub, 2 Max, 3 Min
    float x, value, depth, expected;
  };
  // Results are compared exactly. When the sample already wins, the difference is 0 and the sample
  // comes back unchanged; depth -1 goes the other way: 0.25 + 0.5 * -1 = -0.25.
  const Row rows[] = {
      {"add", 0, 1.0f, 0.5f, 0.2f, 1.0f + 0.5f * 0.2f},
      {"sub", 1, 1.0f, 0.5f, 0.2f, 1.0f - 0.5f * 0.2f},
      {"max depth 1", 2, 0.25f, 0.75f, 1.0f, 0.75f},
      {"max keeps the larger x", 2, 0.9f, 0.75f, 1.0f, 0.9f},
      {"max depth 0.5", 2, 0.25f, 0.75f, 0.5f, 0.5f},
      {"max depth -1", 2, 0.25f, 0.75f, -1.0f, -0.25f},
      {"min depth 1", 3, 0.5f, 0.25f, 1.0f, 0.25f},
      {"min keeps the smaller x", 3, 0.125f, 0.25f, 1.0f, 0.125f},
      // (0.2 − 0.5) + 0.5 rounds one unit below the float 0.2.
      {"min inexact", 3, 0.5f, 0.2f, 1.0f, std::nextafter(0.2f, 0.0f)},
      {"max NaN value", 2, 0.3f, kNaN, 1.0f, 0.3f},
      {"min NaN value", 3, 0.3f, kNaN, 0.5f, 0.3f},
  };
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    // The order must follow Row::op, which indexes this array.
    const ConstantOp ops[] = {MOD_VARIANT(MModulationOp_Add_Float), MOD_VARIANT(MModulationOp_Sub_Float),
                              MOD_VARIANT(MModulationOp_Max_Float), MOD_VARIANT(MModulationOp_Min_Float)};
    for (const Row& row : rows) EXPECT_EQ(ConstantOnBlock(ops[row.op], row.x, row.value, row.depth), row.expected) << row.what;
  });
}

TEST(ModulationOps, PerSampleOperators) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    std::vector<float> x(11, 0.8f), zero(11, 0.0f);
    auto run = [&](SourceOp op, const std::vector<float>& src, float depth) {
      std::vector<float> out = x;
      op(out.data(), src.data(), int(out.size()), depth);
      return out;
    };
    // With a zero source the formula becomes x - x * depth, so 0.8 turns into 0, 0.4 and 0.8 for
    // the depths 1, 0.5 and 0.
    EXPECT_EQ(run(MOD_VARIANT(MModulationOp_Var_Mul_Float), zero, 1.0f), zero);
    EXPECT_EQ(run(MOD_VARIANT(MModulationOp_Var_Mul_Float), zero, 0.5f), std::vector<float>(11, 0.4f));
    EXPECT_EQ(run(MOD_VARIANT(MModulationOp_Var_Mul_Float), zero, 0.0f), x);
    // The source as the destination: Var_Add with depth 1 doubles.
    std::vector<float> block = {0.5f, -1.0f, 2.0f, 0.25f, 3.0f, 1.0f, 4.0f, -2.0f, 0.125f, 8.0f, 7.0f};
    std::vector<float> doubled = block;
    for (float& d : doubled) d *= 2;
    // x * 1 + x is exact with either rounding; a sample processed twice would show as four times
    // its value.
    MOD_VARIANT(MModulationOp_Var_Add_Float)(block.data(), block.data(), int(block.size()), 1.0f);
    EXPECT_EQ(block, doubled);
  });
}

TEST(ModulationOps, NaNSourceIsIgnoredByTheDefaultMaxAndMinAndPropagatedByAvx2) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    for (SourceOp op : {MOD_VARIANT(MModulationOp_Var_Max_Float), MOD_VARIANT(MModulationOp_Var_Min_Float)}) {
      std::vector<float> out(11, 0.4f), src(11, kNaN);
      op(out.data(), src.data(), int(out.size()), 0.5f);
      for (float y : out) {
        if (v == 0) {
          EXPECT_EQ(y, 0.4f);
        } else {
          // Larger and Smaller ignore a NaN source even in the fused reference; the cross check
          // does not meet this difference because its samples are finite.
          EXPECT_TRUE(std::isnan(y));
        }
      }
      // A NaN destination stays NaN in every variant.
      std::vector<float> nanOut(11, kNaN), ordinary(11, 0.5f);
      op(nanOut.data(), ordinary.data(), int(nanOut.size()), 0.5f);
      for (float y : nanOut) EXPECT_TRUE(std::isnan(y));
    }
  });
}

TEST(ModulationOps, CountsBelowOneLeaveTheDestination) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    for (int count : {0, -4}) {
      float dst[4] = {1, 2, 3, 4};
      const float src[4] = {5, 6, 7, 8};
      // The four calls share dst, which is checked once after them. One processed sample would
      // make dst[0] 2 in Add or 9 in Max.
      MOD_VARIANT(MModulationOp_Add_Float)(dst, count, 1.0f, 1.0f);
      MOD_VARIANT(MModulationOp_Max_Float)(dst, count, 9.0f, 1.0f);
      MOD_VARIANT(MModulationOp_Var_Mul_Float)(dst, src, count, 1.0f);
      MOD_VARIANT(MModulationOp_Var_Min_Float)(dst, src, count, 1.0f);
      EXPECT_EQ(dst[0], 1.0f);
      EXPECT_EQ(dst[3], 4.0f);
    }
  });
}

}  // namespace
