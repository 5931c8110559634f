// The saturation kernels: selection, the curves' values, the even term, the variants against
// each other, and the anti-aliased kernels' state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dsp/MSaturation.h"
#include "dsp/kernels/MSaturationKernels.h"
#include "kernel/MSystemInformation.h"
#include "platform/cpu/CpuLevel.h"

namespace {

using Selector = MSaturationProcessSamplesFn (*)(char, char, char, int);

struct Variant {
  const char* name;
  Selector select;
};

bool CanRunAvx2() { return MSystemInformationBase::GetInstructionSet() >= 8; }

std::vector<Variant> RunnableVariants() {
  std::vector<Variant> variants = {{"Default", &MGetSaturationProcessSamplesFn_Default}};
  if (CanRunAvx2()) {
    variants.push_back({"AVX2", &MGetSaturationProcessSamplesFn_AVX2});
    variants.push_back({"AVX512", &MGetSaturationProcessSamplesFn_AVX512});
  }
  return variants;
}

// A stage set up as the stage's own set-up does it, normalised, for shape codes 0 to 8.
MSaturation Stage(int shape, double amount, bool antialiased = false, float mix = 1.0f, float even = 0.0f) {
  const int curve = shape == 7 ? 1 : shape == 8 ? 6 : shape;
  const float ki[] = {1.57079637f, 1.19419193f, 1.0f, 1.0f, 3.14159274f, 3.0f, 6.28318548f};
  const float ko[] = {0.636619747f, 0.83738637f, 0.5f, 1.0f, 0.318309873f, 0.333333343f, 0.159154937f};
  const bool linear = amount > 1e-8;
  const float inverse = !linear || amount >= 0.9999999999 ? 1.0f : float(1.0 / (1.0 - amount));
  const float oneMinus = linear ? float(1.0 - amount) : 1.0f;
  MSaturation sat;
  sat.mix = mix;
  sat.evenAmount = even;
  sat.linearRange = float(amount);
  sat.shapeType = shape;
  sat.antialiased = antialiased;
  sat.inScale = ki[curve] * inverse;
  sat.outScale = ko[curve] * oneMinus;
  sat.foldScale = inverse < 100000.0f ? inverse : 100000.0f;
  const float z = 1.0f - sat.linearRange;
  switch (curve) {
    case 0: sat.curveAtOne = sinf(z * sat.inScale) * sat.outScale; break;
    case 1: {
      const float u = z * sat.inScale, h = 0.15f * u * u;
      sat.curveAtOne = (u - (h * u + h)) * sat.outScale;
      break;
    }
    case 2: {
      const float v = z * sat.inScale - 1.0f;
      sat.curveAtOne = (1.0f - v * v) * sat.outScale;
      break;
    }
    case 3: sat.curveAtOne = z / ((sat.inScale * z) * (sat.inScale * z) + 1.0f); break;
    case 4: sat.curveAtOne = tanhf(z * sat.inScale) * sat.outScale; break;
    case 5: {
      const float h = z * sat.inScale;
      sat.curveAtOne = h * (h * h + 27.0f) / (9.0f * h * h + 27.0f) * sat.outScale;
      break;
    }
    default: sat.curveAtOne = atanf(z * sat.inScale) * sat.outScale; break;
  }
  sat.gain = 1.0f / (sat.linearRange + sat.curveAtOne);
  if (antialiased) sat.gain *= sat.outScale;
  sat.clipValue = 1.0f;
  return sat;
}

MSaturationProcessSamplesFn Kernel(const Variant& variant, const MSaturation& sat, bool fold) {
  return variant.select(sat.antialiased, sat.linearRange > 1e-8f, fold, sat.shapeType);
}

std::vector<float> RunKernel(MSaturationProcessSamplesFn kernel, const MSaturation& sat, const std::vector<float>& in,
                       MSaturationState* state = nullptr) {
  MSaturationState local;
  std::vector<float> out(in.size(), -123.0f);
  kernel(sat, state ? *state : local, in.data(), out.data(), int(in.size()));
  return out;
}

// ---- selection ----

struct ShapeKernels {
  MSaturationProcessSamplesFn plain[2][2];  // [A][B]
  MSaturationProcessSamplesFn antialiased;
};

#define SATURATION_KERNELS(variant, shape)                                                                   \
  ShapeKernels{{{&MSaturationProcessSamplesT_##variant<0, 0, glarvex_kernels_##variant::MSaturationProcessSamples##shape##_Processor_##variant>, \
                       &MSaturationProcessSamplesT_##variant<0, 1, glarvex_kernels_##variant::MSaturationProcessSamples##shape##_Processor_##variant>}, \
                      {&MSaturationProcessSamplesT_##variant<1, 0, glarvex_kernels_##variant::MSaturationProcessSamples##shape##_Processor_##variant>, \
                       &MSaturationProcessSamplesT_##variant<1, 1, glarvex_kernels_##variant::MSaturationProcessSamples##shape##_Processor_##variant>}}, \
                     &MSaturationProcessSamplesAAT_##variant<&MSaturationBase::Process##shape##AA>}

#define SATURATION_VARIANT_TABLE(variant)                                                               \
  {#variant, &MGetSaturationProcessSamplesFn_##variant,                                                  \
   {{0, SATURATION_KERNELS(variant, Soft1)}, {1, SATURATION_KERNELS(variant, Soft2)},                    \
    {7, SATURATION_KERNELS(variant, Soft2)}, {2, SATURATION_KERNELS(variant, Soft3)},                    \
    {3, SATURATION_KERNELS(variant, Soft4)}, {4, SATURATION_KERNELS(variant, Clip1)},                    \
    {5, SATURATION_KERNELS(variant, Clip2)}, {6, SATURATION_KERNELS(variant, Clip3)},                    \
    {8, SATURATION_KERNELS(variant, Clip3)}}}

struct ShapeRow {
  int code;
  ShapeKernels kernels;
};
struct SelectionTable {
  const char* variant;
  Selector select;
  std::vector<ShapeRow> rows;
};

TEST(SaturationSelection, EachShapeAndSwitchesGiveTheNamedKernel) {
  const SelectionTable tables[] = {SATURATION_VARIANT_TABLE(Default), SATURATION_VARIANT_TABLE(AVX2),
                                   SATURATION_VARIANT_TABLE(AVX512)};
  for (const SelectionTable& table : tables) {
    SCOPED_TRACE(table.variant);
    for (int code : {-1, -100, 9, 10, 1000}) {
      for (char aa : {0, 1})
        for (char linear : {0, 1}) EXPECT_EQ(table.select(aa, linear, 1, code), nullptr) << code;
    }
    for (const ShapeRow& row : table.rows) {
      SCOPED_TRACE(row.code);
      for (char linear : {0, 1, 7})
        for (char fold : {0, 1, -2}) {
          EXPECT_EQ(table.select(0, linear, fold, row.code), row.kernels.plain[linear != 0][fold != 0]);
          // Anti-aliasing wins over both other switches.
          EXPECT_EQ(table.select(1, linear, fold, row.code), row.kernels.antialiased);
          EXPECT_EQ(table.select(char(0x80), linear, fold, row.code), row.kernels.antialiased);
        }
    }
    // Codes 1 and 7 share their kernels, 6 and 8 too; distinct shapes do not.
    for (char aa : {0, 1})
      for (char linear : {0, 1})
        for (char fold : {0, 1}) {
          EXPECT_EQ(table.select(aa, linear, fold, 1), table.select(aa, linear, fold, 7));
          EXPECT_EQ(table.select(aa, linear, fold, 6), table.select(aa, linear, fold, 8));
          for (int a = 0; a < 7; ++a)
            for (int b = a + 1; b < 7; ++b) EXPECT_NE(table.select(aa, linear, fold, a), table.select(aa, linear, fold, b));
        }
  }
}

TEST(SaturationSelection, PointerBindsTheSelectorOfTheLevel) {
  // Unbound, as at load time: another test (or round) may have bound them at another level.
  MGetSaturationProcessSamplesFnPtr.store(&MGetSaturationProcessSamplesFn_Dispatch);
  MGetSaturationProcessLanesFnPtr.store(&MGetSaturationProcessLanesFn_Dispatch);
  const int forced = PlatformForcedInstructionSet();
  PlatformForceInstructionSet(7);
  const MSaturationProcessSamplesFn chosen = MGetSaturationProcessSamplesFnPtr(0, 0, 0, 3);
  const MSaturationProcessLanesFn lanes = MGetSaturationProcessLanesFnPtr(0, 0, 4);
  PlatformForceInstructionSet(forced);
  EXPECT_EQ(chosen, MGetSaturationProcessSamplesFn_Default(0, 0, 0, 3));
  EXPECT_EQ(MGetSaturationProcessSamplesFnPtr.load(), &MGetSaturationProcessSamplesFn_Default);
  EXPECT_EQ(lanes, MGetSaturationProcessLanesFn_Default(0, 0, 4));
  EXPECT_EQ(MGetSaturationProcessLanesFnPtr.load(), &MGetSaturationProcessLanesFn_Default);
  // Bound again at the run's own level by the next call.
  MGetSaturationProcessSamplesFnPtr.store(&MGetSaturationProcessSamplesFn_Dispatch);
  MGetSaturationProcessLanesFnPtr.store(&MGetSaturationProcessLanesFn_Dispatch);
}

// ---- curve values ----

struct ValueCase {
  int shape;
  double amount;
  std::vector<std::pair<float, double>> points;  // input, expected output (mix 1, no even term)
};

TEST(SaturationCurves, ValuesInPacksAndSingleSamples) {
  const float k = 0.70710678f;
  const ValueCase cases[] = {
      {0, 0.0, {{0.5f, k}, {1.0f, 1}, {5.0f, 1}, {-2.0f, -1}, {0.0f, 0}, {-0.0f, 0}, {-0.5f, -k}}},
      {0, 0.25, {{0.2f, 0.2749274}, {0.25f, 0.3436593}, {0.5f, 0.6718296}, {1.0f, 1}, {-0.5f, -0.6718296}}},
      {0, 0.5, {{0.25f, 0.3055077}, {0.5f, 0.6110155}, {0.75f, 0.8860691}, {1.0f, 1}}},
      {1, 0.0, {{0.5f, 0.7059454}, {0.1f, 0.1614526}, {0.25f, 0.387939}, {0.75f, 0.920980}, {1.0f, 1}, {3.0f, 1}}},
      {1, 0.25, {{0.2f, 0.2836003}, {0.25f, 0.3545004}, {0.5f, 0.6794080}, {1.0f, 1}}},
      {1, 0.5, {{0.25f, 0.311147}, {0.5f, 0.622294}, {0.75f, 0.888934}, {1.0f, 1}}},
      {7, 0.0, {{1.25f, 0.920980}, {1.5f, 0.705945}, {2.0f, 0}, {2.5f, 0.705945}, {3.0f, 1}, {-3.0f, -1}}},
      {7, 0.5, {{1.25f, 0.888934}, {1.5f, 0.622294}, {2.0f, 1}, {2.5f, 0.622294}, {3.0f, 1}, {0.25f, 0.311147}}},
      {2, 0.0, {{0.25f, 0.4375}, {0.5f, 0.75}, {0.75f, 0.9375}, {1.0f, 1}, {-3.0f, -1}, {-0.5f, -0.75}}},
      {2, 0.5, {{0.25f, 1.0 / 3}, {0.5f, 2.0 / 3}, {0.75f, 0.916667}, {1.0f, 1}}},
      {3, 0.0, {{0.25f, 0.470588}, {0.5f, 0.8}, {0.75f, 0.96}, {1.0f, 1}, {3.0f, 1}, {-0.5f, -0.8}}},
      {3, 0.5, {{0.25f, 1.0 / 3}, {0.5f, 2.0 / 3}, {0.75f, 0.933333}, {1.0f, 1}}},
      {4, 0.0, {{0.1f, 0.305355}, {0.25f, 0.658248}, {0.5f, 0.920584}, {0.75f, 0.985869}, {0.9f, 0.996739},
                {1.0f, 1}, {2.0f, 1}, {100.0f, 1}, {-0.5f, -0.920584}}},
      {4, 0.5, {{0.25f, 0.379615}, {0.5f, 0.759230}, {0.75f, 0.980879}, {0.9f, 0.997750}, {1.0f, 1}, {1.5f, 1}}},
      {5, 0.0, {{0.1f, 0.292233}, {0.25f, 0.644737}, {0.5f, 0.928571}, {0.75f, 0.994186}, {0.9f, 0.999708},
                {1.0f, 1}, {3.0f, 1}, {-0.5f, -0.928571}}},
      {5, 0.5, {{0.25f, 0.375}, {0.5f, 0.75}, {0.75f, 0.982143}, {0.9f, 0.999315}, {1.0f, 1}}},
      {6, 0.0, {{0.1f, 0.39702474}, {0.25f, 0.71048096}, {0.5f, 0.89360114}, {0.75f, 0.963712}, {0.9f, 0.987828},
                {1.0f, 1}, {5.0f, 1}, {-0.5f, -0.89360114}}},
      {6, 0.25, {{0.2f, 0.47771430}, {0.25f, 0.59714288}, {1.0f, 1}}},
      {6, 0.5, {{0.25f, 0.408203}, {0.5f, 0.816406}, {0.75f, 0.980466}, {0.9f, 0.994991}, {1.0f, 1}}},
      {8, 0.0, {{1.25f, 0.963712}, {1.5f, 0.89360114}, {2.0f, 0}, {2.25f, 0.71048096}, {2.5f, 0.893601}, {3.0f, 1},
                {-3.0f, -1}}},
      {8, 0.5, {{1.25f, 0.980466}, {1.5f, 0.816406}, {2.0f, 1}, {2.5f, 0.816406}, {3.0f, 1}}},
  };
  for (const Variant& variant : RunnableVariants()) {
    for (const ValueCase& c : cases) {
      const MSaturation sat = Stage(c.shape, c.amount);
      const MSaturationProcessSamplesFn kernel = Kernel(variant, sat, c.shape >= 7);
      for (const auto& [input, expected] : c.points) {
        SCOPED_TRACE(std::string(variant.name) + " shape " + std::to_string(c.shape) + " L " +
                     std::to_string(c.amount) + " x " + std::to_string(input));
        // 8 and 4 lanes, then single samples: the value sits in every path.
        const std::vector<float> out = RunKernel(kernel, sat, std::vector<float>(15, input));
        for (float v : out) EXPECT_NEAR(v, expected, 2e-6);
      }
    }
  }
}

// Folded curves are triangles of period 2, exact for every magnitude, also beyond 2^31 where
// a 32-bit whole part would overflow. The packs give y itself with mix 1; a single sample forms
// x + (y − x), which at these magnitudes keeps only what the spacing of x allows.
TEST(SaturationCurves, FoldIsExactForLargeMagnitudes) {
  const std::pair<float, double> points[] = {
      {1.5f, 0.75},      {2.25f, 0.4375},       {3.25f, 0.9375},        {8388607.5f, 0.75}, {8388609.0f, 1.0},
      {3.0e9f, 0.0},     {4294967296.0f, 0.0},  {-4294967296.0f, 0.0},  {1.0e30f, 0.0}};
  const MSaturation sat = Stage(2, 0.0);
  for (const Variant& variant : RunnableVariants())
    for (const auto& [input, expected] : points) {
      SCOPED_TRACE(std::string(variant.name) + " x " + std::to_string(input));
      const std::vector<float> out = RunKernel(Kernel(variant, sat, true), sat, std::vector<float>(13, input));
      for (int i = 0; i < 12; ++i) EXPECT_NEAR(std::fabs(out[size_t(i)]), expected, 2e-6) << i;
      const float spacing = std::nextafter(std::fabs(input), 1e38f) - std::fabs(input);
      EXPECT_NEAR(std::fabs(out[12]), expected, std::fmax(spacing, 2e-6f));
    }
}

// ---- mix and the even term ----

TEST(SaturationMix, EvenTermAndOddSymmetry) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-2.5f, 2.5f);
  std::vector<float> in(29);
  for (float& v : in) v = value(random);
  std::vector<float> negated(in);
  for (float& v : negated) v = -v;
  for (const Variant& variant : RunnableVariants())
    for (int shape : {0, 1, 2, 3, 4, 5, 6, 7, 8})
      for (double amount : {0.0, 0.3})
        for (bool aa : {false, true}) {
          if (aa && (amount > 0 || shape >= 7)) continue;
          SCOPED_TRACE(std::string(variant.name) + " shape " + std::to_string(shape) + (aa ? " aa" : ""));
          const bool fold = shape >= 7;
          // The anti-aliased y depends on the previous sample: take it from a run with the same
          // inputs, and mirror the whole block.
          const MSaturation plain = Stage(shape, amount, aa);
          const std::vector<float> y = RunKernel(Kernel(variant, plain, fold), plain, in);
          const MSaturation odd = Stage(shape, amount, aa, 0.7f, 0.0f);
          const std::vector<float> o1 = RunKernel(Kernel(variant, odd, fold), odd, in);
          const std::vector<float> o2 = RunKernel(Kernel(variant, odd, fold), odd, negated);
          const MSaturation even = Stage(shape, amount, aa, 0.7f, 0.6f);
          const std::vector<float> e1 = RunKernel(Kernel(variant, even, fold), even, in);
          const std::vector<float> e2 = RunKernel(Kernel(variant, even, fold), even, negated);
          const MSaturation dry = Stage(shape, amount, aa, 0.0f, 0.6f);
          const std::vector<float> d = RunKernel(Kernel(variant, dry, fold), dry, in);
          for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_EQ(o1[i], -o2[i]) << i;
            const double h = std::fmin(std::fabs(y[i]), std::fabs(y[i] - in[i]));
            EXPECT_NEAR(double(e1[i]) + e2[i], 2 * 0.7 * 0.6 * h * h, 2e-6) << i;
            EXPECT_EQ(d[i], in[i]) << i;
          }
        }
}

// ---- variants ----

std::vector<float> RandomBlock(int count, unsigned seed, float range) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-range, range);
  std::vector<float> block(static_cast<size_t>(count));
  for (float& v : block) v = value(random);
  return block;
}

TEST(SaturationVariants, DefaultAgreesWithAvx2AndAvx512EqualsAvx2) {
  if (!CanRunAvx2()) GTEST_SKIP() << "no AVX2";
  const Variant def = {"Default", &MGetSaturationProcessSamplesFn_Default};
  const Variant avx2 = {"AVX2", &MGetSaturationProcessSamplesFn_AVX2};
  const Variant avx512 = {"AVX512", &MGetSaturationProcessSamplesFn_AVX512};
  for (int shape : {0, 1, 2, 3, 4, 5, 6})
    for (double amount : {0.0, 0.2, 0.9})
      for (bool fold : {false, true})
        for (bool aa : {false, true})
          for (float even : {0.0f, 0.8f}) {
            if (aa && (amount > 0 || fold)) continue;
            const MSaturation sat = Stage(shape, amount, aa, 0.8f, even);
            SCOPED_TRACE("shape " + std::to_string(shape) + " L " + std::to_string(amount) + (fold ? " fold" : "") +
                         (aa ? " aa" : "") + " even " + std::to_string(even));
            for (int count : {0, 1, 3, 4, 7, 8, 11, 12, 13, 15, 16, 33, 64}) {
              const std::vector<float> in = RandomBlock(count, unsigned(count + shape * 100), 4.0f);
              const std::vector<float> a = RunKernel(Kernel(def, sat, fold), sat, in);
              const std::vector<float> b = RunKernel(Kernel(avx2, sat, fold), sat, in);
              const std::vector<float> c = RunKernel(Kernel(avx512, sat, fold), sat, in);
              if (count > 0) {
                ASSERT_EQ(0, std::memcmp(b.data(), c.data(), b.size() * sizeof(float))) << count;
              }
              for (int i = 0; i < count; ++i) ASSERT_NEAR(a[size_t(i)], b[size_t(i)], 1.5e-6) << count << " @" << i;
              // In place gives the result of separate arrays.
              for (const Variant* v : {&def, &avx2}) {
                std::vector<float> inPlace = in;
                MSaturationState state;
                Kernel(*v, sat, fold)(sat, state, inPlace.data(), inPlace.data(), count);
                EXPECT_EQ(inPlace, v == &def ? a : b) << v->name << " " << count;
              }
            }
          }
}

// AVX2 runs 13 samples as a pack of 8, a pack of 4 and one single sample; 3 as three singles.
// Soft4 shows the split: packs divide through the refined reciprocal estimate, single
// samples divide exactly, so the same input can differ in the last bit between the paths.
TEST(SaturationVariants, Avx2CountOf13RunsAs8Plus4Plus1) {
  if (!CanRunAvx2()) GTEST_SKIP() << "no AVX2";
  const MSaturation sat = Stage(3, 0.0);
  const MSaturationProcessSamplesFn kernel = MGetSaturationProcessSamplesFn_AVX2(0, 0, 0, 3);
  bool packsDifferFromSingles = false;
  for (unsigned seed = 0; seed < 50; ++seed) {
    const std::vector<float> in = RandomBlock(13, seed, 1.0f);
    const std::vector<float> whole = RunKernel(kernel, sat, in);
    std::vector<float> pieces, singles;
    for (auto [first, count] : {std::pair{0, 8}, std::pair{8, 4}, std::pair{12, 1}}) {
      const std::vector<float> part = RunKernel(kernel, sat, std::vector<float>(in.begin() + first, in.begin() + first + count));
      pieces.insert(pieces.end(), part.begin(), part.end());
    }
    for (float x : in) singles.push_back(RunKernel(kernel, sat, {x})[0]);
    ASSERT_EQ(whole, pieces) << seed;
    const std::vector<float> three(in.begin(), in.begin() + 3);
    ASSERT_EQ(RunKernel(kernel, sat, three), std::vector<float>(singles.begin(), singles.begin() + 3));
    packsDifferFromSingles |= whole != singles;
    EXPECT_EQ(whole[12], singles[12]);
  }
  EXPECT_TRUE(packsDifferFromSingles);
}

// The AVX2 packs' sine, seen through a Soft1 kernel whose other factors are 1.
TEST(SaturationVariants, Avx2PackSine) {
  if (!CanRunAvx2()) GTEST_SKIP() << "no AVX2";
  MSaturation sat = Stage(0, 0.0);
  sat.gain = 1.0f;
  sat.outScale = 1.0f;
  const MSaturationProcessSamplesFn kernel = MGetSaturationProcessSamplesFn_AVX2(0, 0, 0, 0);
  sat.inScale = 2.0f;
  EXPECT_EQ(RunKernel(kernel, sat, std::vector<float>(8, 0.5f))[0], 0.84147102f);
  sat.inScale = 2.0f * 3.14159265f;
  EXPECT_EQ(RunKernel(kernel, sat, std::vector<float>(8, 0.5f))[0], -8.742278e-8f);
  // Within one unit in the last place of the correctly rounded sine over [0, pi/2].
  sat.inScale = 1.57079637f;
  std::vector<float> in(4096);
  for (size_t i = 0; i < in.size(); ++i) in[i] = float(i) / float(in.size());
  const std::vector<float> out = RunKernel(kernel, sat, in);
  for (size_t i = 0; i + 3 < in.size(); ++i) {
    const float exact = float(std::sin(double(in[i] * sat.inScale)));
    EXPECT_LE(std::fabs(out[i] - exact), std::nextafter(std::fabs(exact), 2.0f) - std::fabs(exact)) << in[i];
  }
}

// ---- anti-aliased kernels ----

TEST(SaturationAntialiased, SplitBlocksAndEmptyCallsKeepTheState) {
  for (const Variant& variant : RunnableVariants())
    for (int shape : {0, 1, 2, 3, 4, 5, 6}) {
      SCOPED_TRACE(std::string(variant.name) + " shape " + std::to_string(shape));
      const MSaturation sat = Stage(shape, 0.0, true, 0.9f, 0.3f);
      const MSaturationProcessSamplesFn kernel = Kernel(variant, sat, false);
      std::vector<float> in = RandomBlock(37, 3, 2.0f);
      in[10] = in[11] = in[12];  // held samples
      MSaturationState whole;
      const std::vector<float> expected = RunKernel(kernel, sat, in, &whole);
      for (int split : {0, 1, 11, 17, 36, 37}) {
        MSaturationState state;
        std::vector<float> out(in.size(), 0.0f);
        kernel(sat, state, in.data(), out.data(), split);
        // Empty and negative counts neither write nor touch the state.
        const MSaturationState before = state;
        float untouched = -7.0f;
        kernel(sat, state, in.data(), &untouched, 0);
        kernel(sat, state, in.data(), &untouched, -5);
        EXPECT_EQ(untouched, -7.0f);
        EXPECT_EQ(0, std::memcmp(&before, &state, sizeof(state)));
        kernel(sat, state, in.data() + split, out.data() + split, int(in.size()) - split);
        EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), out.size() * sizeof(float))) << split;
        EXPECT_EQ(0, std::memcmp(&whole, &state, sizeof(state))) << split;
      }
    }
}

TEST(SaturationAntialiased, DefaultKernelMatchesThePerSampleFunctions) {
  const MSaturationAAFn functions[] = {&MSaturationBase::ProcessSoft1AA, &MSaturationBase::ProcessSoft2AA,
                                       &MSaturationBase::ProcessSoft3AA, &MSaturationBase::ProcessSoft4AA,
                                       &MSaturationBase::ProcessClip1AA, &MSaturationBase::ProcessClip2AA,
                                       &MSaturationBase::ProcessClip3AA};
  for (int shape : {0, 1, 2, 3, 4, 5, 6}) {
    const MSaturation sat = Stage(shape, 0.0, true, 0.75f, 0.5f);
    std::vector<float> in = RandomBlock(64, 11, 1.6f);
    in[20] = in[21] = in[22];
    MSaturationState blockState, sampleState;
    const std::vector<float> block = RunKernel(MGetSaturationProcessSamplesFn_Default(1, 0, 0, shape), sat, in, &blockState);
    for (size_t i = 0; i < in.size(); ++i)
      EXPECT_EQ(block[i], (sat.*functions[shape])(sampleState, in[i])) << shape << " @" << i;
    EXPECT_EQ(0, std::memcmp(&blockState, &sampleState, sizeof(sampleState)));
  }
}

TEST(SaturationAntialiased, FirstStepHeldInputsAndSilence) {
  for (const Variant& variant : RunnableVariants()) {
    SCOPED_TRACE(variant.name);
    auto kernelFor = [&](const MSaturation& sat) { return Kernel(variant, sat, false); };
    // The first quotient after a reset is the secant from 0.
    const MSaturation soft4 = Stage(3, 0.0, true);
    EXPECT_NEAR(RunKernel(kernelFor(soft4), soft4, {0.5f})[0], 0.446287, 1e-6);
    const MSaturation soft3 = Stage(2, 0.0, true);
    EXPECT_NEAR(RunKernel(kernelFor(soft3), soft3, {0.5f})[0], 0.4166667, 1e-6);
    // A held input: the secant first, then the curve at the held value itself.
    const MSaturation soft1 = Stage(0, 0.0, true);
    const std::vector<float> held = RunKernel(kernelFor(soft1), soft1, std::vector<float>(6, 2.0f));
    EXPECT_NEAR(held[0], 0.8183099, 1e-6);
    for (size_t i = 1; i < held.size(); ++i) EXPECT_NEAR(held[i], 1.0, 1e-6) << i;
    const std::vector<float> half = RunKernel(kernelFor(soft1), soft1, std::vector<float>(4, 0.5f));
    for (size_t i = 1; i < half.size(); ++i) EXPECT_NEAR(half[i], 0.7071068, 1e-6) << i;
    // A NaN input spoils its own output only; the step into and out of it keeps the quotient.
    for (int shape : {0, 1, 2, 3, 4, 5, 6}) {
      const MSaturation sat = Stage(shape, 0.0, true);
      const std::vector<float> out = RunKernel(kernelFor(sat), sat, {0.3f, 0.4f, std::nanf(""), 0.5f, 0.6f});
      EXPECT_TRUE(std::isnan(out[2])) << shape;
      for (size_t i : {0u, 1u, 3u, 4u}) EXPECT_TRUE(std::isfinite(out[i])) << shape << " @" << i;
    }
    // A signal that stops leaves no offset: from the second silent sample on, exact zeros.
    for (int shape : {0, 1, 2, 3, 4, 5, 6}) {
      const MSaturation sat = Stage(shape, 0.0, true);
      std::vector<float> in(64, 0.0f);
      for (int i = 0; i < 40; ++i) in[size_t(i)] = 0.9f * std::sin(0.3f * float(i));
      const std::vector<float> out = RunKernel(kernelFor(sat), sat, in);
      for (size_t i = 41; i < in.size(); ++i) EXPECT_EQ(out[i], 0.0f) << shape << " @" << i;
    }
  }
}

// A slow ramp through full scale follows the plain curve: the antiderivative's two pieces
// meet with equal value and slope.
TEST(SaturationAntialiased, SlowRampFollowsThePlainCurve) {
  for (const Variant& variant : RunnableVariants())
    for (int shape : {0, 1, 2, 3, 4, 5, 6}) {
      std::vector<float> in;
      for (int i = 0; i <= 400; ++i) in.push_back(0.8f + 0.001f * float(i));
      const MSaturation aa = Stage(shape, 0.0, true);
      const MSaturation plain = Stage(shape, 0.0);
      const std::vector<float> smooth = RunKernel(Kernel(variant, aa, false), aa, in);
      const std::vector<float> sharp = RunKernel(Kernel(variant, plain, false), plain, in);
      for (size_t i = 1; i < in.size(); ++i)
        EXPECT_NEAR(smooth[i], sharp[i], 2e-3) << variant.name << " shape " << shape << " x " << in[i];
    }
}

// ---- clip curves ----

// The fold-back cores of Clip1 and Clip2 exist although no stage code selects them.
TEST(SaturationClip, FoldedCoresOfClip1AndClip2) {
  const ValueCase cases[] = {
      {4, 0.0, {{1.25f, 0.985869}, {1.5f, 0.920584}, {2.0f, 0}, {2.5f, 0.920584}, {3.0f, 1}, {-2.5f, -0.920584}}},
      {5, 0.0, {{1.25f, 0.994186}, {1.5f, 0.928571}, {2.0f, 0}, {2.5f, 0.928571}, {3.0f, 1}, {-1.5f, -0.928571}}},
  };
  for (const Variant& variant : RunnableVariants())
    for (const ValueCase& c : cases) {
      const MSaturation sat = Stage(c.shape, c.amount);
      for (const auto& [input, expected] : c.points) {
        SCOPED_TRACE(std::string(variant.name) + " shape " + std::to_string(c.shape) + " x " + std::to_string(input));
        for (float v : RunKernel(Kernel(variant, sat, true), sat, std::vector<float>(13, input)))
          EXPECT_NEAR(v, expected, 2e-6);
      }
    }
}

// The AVX2 packs' tangent and arctangent against the double-precision functions, seen through
// the clipping kernels with their other factors 1: arguments k·a for a below 1 cover both
// branches of the tangent, its saturation and all three ranges of the arctangent.
TEST(SaturationClip, Avx2PackTanhAndAtan) {
  if (!CanRunAvx2()) GTEST_SKIP() << "no AVX2";
  std::vector<float> in;
  for (int i = 0; i < 8000; ++i) in.push_back(float(i) / 8000.0f);
  for (int shape : {4, 6}) {
    MSaturation sat = Stage(shape, 0.0);
    sat.gain = 1.0f;
    sat.outScale = 1.0f;
    const MSaturationProcessSamplesFn kernel = MGetSaturationProcessSamplesFn_AVX2(0, 0, 0, shape);
    for (float scale : {1.0f, 8.0f, 100.0f}) {
      sat.inScale = scale;
      const std::vector<float> out = RunKernel(kernel, sat, in);
      for (size_t i = 0; i < in.size(); ++i) {
        const double u = double(in[i] * scale);
        const double exact = shape == 4 ? std::tanh(u) : std::atan(u);
        ASSERT_NEAR(out[i], exact, 4.0 * exact * 0x1p-24) << "shape " << shape << " u " << u;
      }
    }
  }
}

// A first sample after a reset gives the secant from 0, F(u)/u; with the exact constant of
// Clip2's antiderivative F(0) is 0 and a tiny input keeps its sign.
TEST(SaturationClip, AntialiasedFirstStepAndHeldInputs) {
  for (const Variant& variant : RunnableVariants()) {
    SCOPED_TRACE(variant.name);
    const MSaturation clip1 = Stage(4, 0.0, true);
    const std::vector<float> c1 = RunKernel(Kernel(variant, clip1, false), clip1, std::vector<float>(3, 0.5f));
    EXPECT_NEAR(c1[0], 0.5878533, 1e-6);  // ln cosh(π/2)/(π/2)/tanh π
    EXPECT_NEAR(c1[2], 0.920584, 1e-6);   // held: the curve at the input
    const MSaturation clip2 = Stage(5, 0.0, true);
    EXPECT_NEAR(RunKernel(Kernel(variant, clip2, false), clip2, {0.5f})[0], 0.5807696, 1e-6);
    for (float tiny : {1e-6f, -1e-6f, 1e-4f}) {
      const float y = RunKernel(Kernel(variant, clip2, false), clip2, {tiny})[0];
      EXPECT_GT(y * tiny, 0.0f) << tiny;
      EXPECT_NEAR(y, 1.5f * tiny, 1e-3f * std::fabs(tiny)) << tiny;  // the mean slope of P over [0, 3x]
    }
    const MSaturation clip3 = Stage(6, 0.0, true);
    // Beyond full scale of one sign every sample after the first gives ±1.
    const std::vector<float> c3 = RunKernel(Kernel(variant, clip3, false), clip3, {1.5f, 2.0f, 3.0f, -1.5f, -2.5f});
    EXPECT_NEAR(c3[1], 1.0, 2e-6);
    EXPECT_NEAR(c3[2], 1.0, 2e-6);
    EXPECT_NEAR(c3[4], -1.0, 2e-6);
  }
}

// ---- lane kernels ----

using LaneSelector = MSaturationProcessLanesFn (*)(char, char, int);

std::vector<std::pair<const char*, LaneSelector>> RunnableLaneVariants() {
  std::vector<std::pair<const char*, LaneSelector>> variants = {{"Default", &MGetSaturationProcessLanesFn_Default}};
  if (CanRunAvx2()) {
    variants.push_back({"AVX2", &MGetSaturationProcessLanesFn_AVX2});
    variants.push_back({"AVX512", &MGetSaturationProcessLanesFn_AVX512});
  }
  return variants;
}

// Every lane kernel against the stage's per-sample form over a dense range of inputs, each
// curve with and without a linear range and an even term. The values go in runs of 1 to 5, so
// each lane of a padded pack and a second pack are used. The tolerance scales with |x|: at
// large inputs the fused mix of the packs rounds x differently.
TEST(SaturationLanes, MatchThePerSampleFormOverADenseRange) {
  std::vector<float> in;
  for (int i = 0; i <= 24000; ++i) in.push_back(-3.0f + 6.0f * float(i) / 24000.0f);
  for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 0.99999994f, 1.0000001f, 1e-30f, 7e5f, -1e30f}) in.push_back(v);
  for (int shape = 0; shape <= 8; ++shape)
    for (double knee : {0.0, 0.3})
      for (float even : {0.0f, 0.6f}) {
        MSaturation stage;
        stage.Initialize(shape, knee, 1, 0);
        stage.mix = 0.8f;
        stage.evenAmount = even;
        MSaturationState state;
        std::vector<float> expected(in.size());
        for (size_t i = 0; i < in.size(); ++i) expected[i] = stage.processSample(stage, state, in[i]);
        for (const auto& [name, select] : RunnableLaneVariants()) {
          SCOPED_TRACE(std::string(name) + " shape " + std::to_string(shape) + " L " + std::to_string(knee) +
                       " even " + std::to_string(even));
          const MSaturationProcessLanesFn lanes = select(knee > 0, shape >= 7, shape);
          ASSERT_NE(lanes, nullptr);
          std::vector<float> out = in;
          for (size_t first = 0, run = 1; first < out.size(); first += run, run = run % 5 + 1)
            lanes(stage, out.data() + first, int(std::min(run, out.size() - first)));
          for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(out[i], expected[i], 1.5e-6 * std::fmax(1.0, std::fabs(in[i]))) << "x " << in[i];
        }
      }
}

// Long runs (one line's held values) go through packs of 8 and then 4: every value comes out
// with the bits it has when shaped alone, whatever its place in the run, for every curve and
// variant, with and without a linear range and an even term.
TEST(SaturationLanes, LongRunsShapeEachValueAsAlone) {
  std::vector<float> in;
  for (int i = 0; i <= 6000; ++i) in.push_back(-3.0f + 6.0f * float(i) / 6000.0f);
  for (float v : {0.0f, -0.0f, 1.0f, -1.0f, 0.99999994f, 1.0000001f, 1e-30f, 7e5f, -1e30f, 0.2f, -0.2f}) in.push_back(v);
  for (int shape = 0; shape <= 8; ++shape)
    for (double knee : {0.0, 0.3})
      for (float even : {0.0f, 0.6f}) {
        MSaturation stage;
        stage.Initialize(shape, knee, 1, 0);
        stage.mix = 0.8f;
        stage.evenAmount = even;
        for (const auto& [name, select] : RunnableLaneVariants()) {
          SCOPED_TRACE(std::string(name) + " shape " + std::to_string(shape) + " L " + std::to_string(knee) +
                       " even " + std::to_string(even));
          const MSaturationProcessLanesFn lanes = select(knee > 0, shape >= 7, shape);
          std::vector<float> alone = in, runs = in;
          for (float& v : alone) lanes(stage, &v, 1);
          constexpr size_t kRuns[] = {8, 16, 17, 9, 32, 23, 3, 64, 12};
          for (size_t first = 0, r = 0; first < runs.size(); first += kRuns[r], r = (r + 1) % std::size(kRuns))
            lanes(stage, runs.data() + first, int(std::min(kRuns[r], runs.size() - first)));
          for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(std::memcmp(&alone[i], &runs[i], sizeof(float)), 0) << "x " << in[i] << " at " << i;
        }
      }
}

TEST(SaturationLanes, SelectionAndTheStagesChoice) {
  for (const auto& [name, select] : RunnableLaneVariants()) {
    SCOPED_TRACE(name);
    for (int code : {-1, 9, 100}) EXPECT_EQ(select(0, 0, code), nullptr);
    EXPECT_EQ(select(0, 1, 1), select(0, 1, 7));
    EXPECT_EQ(select(1, 1, 6), select(1, 1, 8));
    EXPECT_NE(select(0, 0, 4), select(1, 0, 4));
    EXPECT_NE(select(0, 0, 4), select(0, 1, 4));
    // A count of 0 or less writes nothing.
    float value = 0.5f;
    MSaturation stage;
    stage.Initialize(4, 0.0, 1, 0);
    for (int count : {0, -3}) select(0, 0, 4)(stage, &value, count);
    EXPECT_EQ(value, 0.5f);
  }
  // The stage takes its level's lane kernel when plain; anti-aliased and disabled stages run
  // ProcessLanes through processSample, each value with its own state.
  MSaturation plain;
  plain.Initialize(4, 0.2, 1, 0);
  EXPECT_EQ(plain.processLanes, MGetSaturationProcessLanesFnPtr(1, 0, 4));
  for (int type : {4, 9}) {
    MSaturation other;
    other.Initialize(type, 0.0, 1, 1);
    ASSERT_EQ(other.processLanes, nullptr) << type;
    // Each output fed back in three times, through ProcessLanes and through processSample
    // channel by channel: the same bits (the anti-aliased curve depends on each state).
    MSaturationState a, b, c, d;
    MSaturationState* states[2] = {&a, &b};
    float values[2] = {0.3f, -0.7f};
    for (int step = 0; step < 3; ++step) other.ProcessLanes(states, values, 2);
    float left = 0.3f, right = -0.7f;
    for (int step = 0; step < 3; ++step) {
      left = other.processSample(other, c, left);
      right = other.processSample(other, d, right);
    }
    EXPECT_EQ(values[0], left) << type;
    EXPECT_EQ(values[1], right) << type;
  }
}

// ---- ramp kernels ----

// Ramped blocks (mix, even amount and input gain changing per sample) run through each level's
// ramp kernel: within 1.5e-6 of the stage's per-sample form, for every curve with and without
// a linear range, per channel and for one channel's mix ramp, the fields left at the last
// sample's values as the per-sample form leaves them.
TEST(SaturationRamps, EveryLevelAgreesWithThePerSampleForm) {
  using Select = MSaturationProcessRampFn (*)(char, char, int);
  std::vector<std::pair<const char*, Select>> levels = {{"Default", &MGetSaturationProcessRampFn_Default}};
  if (CanRunAvx2()) {
    levels.push_back({"AVX2", &MGetSaturationProcessRampFn_AVX2});
    levels.push_back({"AVX512", &MGetSaturationProcessRampFn_AVX512});
  }
  for (int shape = 0; shape <= 8; ++shape)
    for (double knee : {0.0, 0.3}) {
      MSaturation reference;
      reference.Initialize(shape, knee, 1, 0);
      ASSERT_NE(reference.processRamp, nullptr) << shape;
      const bool linear = knee > 1e-8, fold = shape == 7 || shape == 8;
      reference.processRamp = nullptr;  // the per-sample form
      for (const auto& level : levels)
        for (int count : {1, 5, 13, 64, 150}) {
          SCOPED_TRACE(std::string(level.first) + " shape " + std::to_string(shape) + " knee " +
                       std::to_string(knee) + " count " + std::to_string(count));
          MSaturation ramped = reference;
          ramped.processRamp = level.second(linear, fold, shape);
          ASSERT_NE(ramped.processRamp, nullptr);
          MSaturation plain = reference;
          std::vector<float> left = RandomBlock(count, unsigned(count + 7 * shape), 1.6f);
          std::vector<float> right = RandomBlock(count, unsigned(count + 9 * shape + 1), 1.6f);
          std::vector<float> a[2] = {std::vector<float>(size_t(count)), std::vector<float>(size_t(count))};
          std::vector<float> b[2] = {left, right};  // in place
          float* inputs[2] = {left.data(), right.data()};
          float* outA[2] = {a[0].data(), a[1].data()};
          float* outB[2] = {b[0].data(), b[1].data()};
          MSaturationState states[2];
          plain.ProcessChannels(states, inputs, outA, count, 2, 1, 0.2, 0.7 / count, 1.5,
                                -0.8 / count, 0.1, 1.2 / count);
          ramped.ProcessChannels(states, outB, outB, count, 2, 1, 0.2, 0.7 / count, 1.5, -0.8 / count, 0.1,
                                 1.2 / count);
          for (int c = 0; c < 2; ++c)
            for (int i = 0; i < count; ++i) ASSERT_NEAR(b[c][size_t(i)], a[c][size_t(i)], 1.5e-6) << c << " @" << i;
          EXPECT_EQ(ramped.mix, plain.mix);
          EXPECT_EQ(ramped.evenAmount, plain.evenAmount);

          std::vector<float> one(static_cast<size_t>(count)), two(static_cast<size_t>(count));
          plain.ProcessSamples(states[0], left.data(), one.data(), count, 0.9, -0.6 / count);
          ramped.ProcessSamples(states[0], left.data(), two.data(), count, 0.9, -0.6 / count);
          for (int i = 0; i < count; ++i) ASSERT_NEAR(two[size_t(i)], one[size_t(i)], 1.5e-6) << i;
          EXPECT_EQ(ramped.mix, plain.mix);
        }
    }
  MSaturation disabled;
  disabled.Initialize(MSaturationMode::Disabled, 0.0, 1, 0);
  EXPECT_EQ(disabled.processRamp, nullptr);
  EXPECT_EQ(MGetSaturationProcessRampFnPtr(0, 0, 9), nullptr);
  EXPECT_EQ(MGetSaturationProcessRampFnPtr(0, 0, -1), nullptr);
}

}  // namespace
