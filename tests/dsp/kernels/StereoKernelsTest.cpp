/*
 * Checks the stereo matrix, mid/side, width, unpad and cypher kernels at each instruction level
 * against plain loops that must agree bit for bit. Case builders pair a kernel call with a
 * reference loop working on the same kind of pointer array: outputs in slots 0 and 1, inputs in 2
 * and 3, optional gains in 4 for stereo. The reference receives a fused flag and rounds products
 * and sums in the order it expects of the kernel, so rearranging its arithmetic can break a case
 * though the mathematics is unchanged. The parameterised test feeds these cases to the cross
 * checker. The hand-written tests after it pin down key values, special floats, state handling and
 * counts below one.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dsp/kernels/MArrayKernels.h"
#include "dsp/kernels/MStereoKernels.h"
#include "KernelCrossCheck.h"

using kernel_test::Fma;
using kernel_test::Kind;
using kernel_test::KernelCase;

using kernel_test::CaseName;
using kernel_test::ForEachVariant;

namespace {

constexpr Kind kF = Kind::Float;

// ---- plain references of the stereo matrix ----
struct Mat {
  // The first letter is the input side and the second the output side: left = ll·l + rl·r, right =
  // rr·r + lr·l. The brace initialisers below depend on this order, which puts rr before lr.
  float ll, rl, rr, lr;
};

// Builds the matrix for gain g and pan p. One side keeps the full gain and takes in what the other
// side loses: g 0.8 with p 0.3 gives ll 0.56, rr 0.8, lr 0.24, while p −0.6 gives ll 0.8, rl 0.48,
// rr 0.32. The fused form rounds g ∓ p·g once, the plain form rounds twice, so the two may differ
// in the last bit. A NaN pan fails the comparison and takes the second row.
Mat Pan(bool fused, float g, float p) {
  if (p >= 0.0f) return {fused ? std::fma(-p, g, g) : (1.0f - p) * g, 0.0f, g, p * g};
  return {g, (-g) * p, fused ? std::fma(p, g, g) : (1.0f + p) * g, 0.0f};
}

// Moves linearly from 1 at the centre to the law at either end: law 1.41 at pan −0.7 gives 1 +
// 0.41·0.7 = 1.287.
float LawFactor(bool fused, float law, float p) { return Fma(fused, law - 1.0f, std::fabs(p), 1.0f); }
// Each value comes from the index, not from adding the step repeatedly, so rounding errors do not
// build up along the block.
float FloatRamp(bool fused, float start, float step, int i) { return Fma(fused, float(i), step, start); }

// Direct gain d = c·(1 + w) and cross gain x = c·(1 − w). With c 0.5, width 1 gives 1 and 0
// (unchanged), width 0 gives 0.5 and 0.5 (mono), width 2 gives 1.5 and −0.5.
void WidthGains(bool fused, double c, double w, double& d, double& x) {
  d = fused ? std::fma(c, w, c) : c * (1.0 + w);
  x = fused ? std::fma(-c, w, c) : c * (1.0 - w);
}
// The float overload serves constant widths and the double one the interpolated width. The
// argument types pick the overload, and with it the precision in which the gains are rounded.
void WidthGains(bool fused, float c, float w, float& d, float& x) {
  d = fused ? std::fma(c, w, c) : c * (1.0f + w);
  x = fused ? std::fma(-c, w, c) : c * (1.0f - w);
}
// Chosen so that the squares of both width gains sum to 1 at any finite width that does not
// overflow: d² + x² = c²·2·(1 + w²). Width 1 gives 0.5, the same as without compensation, and
// width 0 gives about 0.7071.
float Compensation(float w) { return 0.5f / std::sqrt((w * w) * 0.5f + 0.5f); }

// Applies matrixAt(i) (and lawAt(i)) to element i of the pair, element by element.
template <typename MatrixAt, typename LawAt>
void ApplyMatrix(bool fused, void** p, int n, char add, bool withGains, MatrixAt matrixAt, LawAt lawAt) {
  // KT_F(4) is touched only when withGains is set, because cases without gains provide just four
  // arrays.
  float* outL = KT_F(0);
  float* outR = KT_F(1);
  for (int i = 0; i < n; ++i) {
    // Both inputs are read before either output is written, so the loop also holds when the
    // outputs are the inputs.
    float l = KT_F(2)[i], r = KT_F(3)[i];
    if (withGains) {
      // The gain scales the inputs ahead of the matrix. Scaling the results instead would round
      // differently and lose the bit-exact match.
      const float a = KT_F(4)[i];
      l = a * l;
      r = a * r;
    }
    const Mat m = matrixAt(i);
    // The product with the opposite input is the one fused; the product with the own input is
    // rounded first. Swapping them could change the last bit.
    float newL = Fma(fused, m.rl, r, m.ll * l);
    float newR = Fma(fused, m.lr, l, m.rr * r);
    const float k = lawAt(i);
    // The law multiplies the finished sum as a separate rounding step. A NaN factor is unequal to
    // 1 and so still reaches the outputs.
    if (k != 1.0f) {
      newL = newL * k;
      newR = newR * k;
    }
    // Adding to the old output is a plain addition after the matrix result has been rounded, even
    // for fused variants.
    outL[i] = add ? outL[i] + newL : newL;
    outR[i] = add ? outR[i] + newR : newR;
  }
}
float NoLaw(int) { return 1.0f; }

// The pairs name each output with the input of its own side. The fifth array is appended only for
// cases that pass a gain array, so withGains here must agree with the flag given to ApplyMatrix.
KernelCase StereoCase(const char* name, bool withGains, std::function<void(int, void**, int)> run,
                      std::function<void(bool, void**, int)> reference) {
  KernelCase c{name, {kF, kF, kF, kF}, {{0, 2}, {1, 3}}, false, std::move(run), std::move(reference)};
  if (withGains) c.arrays.push_back(kF);
  return c;
}

std::vector<KernelCase> StereoCases() {
  std::vector<KernelCase> cases;
  cases.push_back(StereoCase("LRtoMS_Float", false, KT_RUN(MArray_LRtoMS_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n)),
                             [](bool, void** p, int n) {
                               for (int i = 0; i < n; ++i) {
                                 const float l = KT_F(2)[i], r = KT_F(3)[i];
                                 KT_F(0)[i] = (l + r) * 0.5f;
                                 KT_F(1)[i] = (l - r) * 0.5f;
                               }
                             }));
  // No factor of a half here: LRtoMS already halves, which makes this its inverse. From 1 and 0 it
  // stores 0.5 and 0.5, and these give back 1 and 0.
  cases.push_back(StereoCase("MStoLR_Float", false, KT_RUN(MArray_MStoLR_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n)),
                             [](bool, void** p, int n) {
                               for (int i = 0; i < n; ++i) {
                                 const float m = KT_F(2)[i], s = KT_F(3)[i];
                                 KT_F(0)[i] = m + s;
                                 KT_F(1)[i] = m - s;
                               }
                             }));
  // Right pan overwrites without gains, left pan adds with gains. The kernel calls repeat the pans
  // as literals while the references use the loop variable, so a changed value must be changed in
  // both places.
  for (float pan : {0.3f, -0.6f}) {
    const bool right = pan > 0;
    cases.push_back(StereoCase(right ? "Panorama_Float right" : "Panorama_Float left, added, gain array", !right,
        right ? KT_RUN(MArray_Panorama_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.8f, 0.3f, 0, nullptr))
              : KT_RUN(MArray_Panorama_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.8f, -0.6f, 1, KT_F(4))),
        [right, pan](bool f, void** p, int n) {
          ApplyMatrix(f, p, n, right ? 0 : 1, !right, [&](int) { return Pan(f, 0.8f, pan); }, NoLaw);
        }));
  }
  cases.push_back(StereoCase("Panorama_Float right, added", false,
      KT_RUN(MArray_Panorama_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.8f, 0.3f, 1, nullptr)),
      [](bool f, void** p, int n) { ApplyMatrix(f, p, n, 1, false, [&](int) { return Pan(f, 0.8f, 0.3f); }, NoLaw); }));
  // The pan reaches 0 at element 8 (−0.5 + 8·0.0625), so a long enough block switches matrix rows
  // midway. Beyond element 24 it exceeds 1, and the reference applies the same formula without
  // clamping.
  cases.push_back(StereoCase("PanoramaIncreasing_Float", true,
      KT_RUN(MArray_PanoramaIncreasing_Float,
             fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.5f, 0.001f, -0.5f, 0.0625f, 0, KT_F(4))),
      [](bool f, void** p, int n) {
        ApplyMatrix(f, p, n, 0, true,
                    [&](int i) { return Pan(f, FloatRamp(f, 0.5f, 0.001f, i), FloatRamp(f, -0.5f, 0.0625f, i)); }, NoLaw);
      }));
  cases.push_back(StereoCase("PanoramaLaw_Float", false,
      KT_RUN(MArray_PanoramaLaw_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.9f, -0.7f, 1.41f, 1, nullptr)),
      [](bool f, void** p, int n) {
        Mat m = Pan(f, 0.9f, -0.7f);
        const float k = LawFactor(f, 1.41f, -0.7f);
        // With a constant law the factor is folded into the four gains once. The ramped law below
        // multiplies each output instead, which rounds differently, so the two references cannot
        // share one form.
        m = {m.ll * k, m.rl * k, m.rr * k, m.lr * k};
        ApplyMatrix(f, p, n, 1, false, [&](int) { return m; }, NoLaw);
      }));
  // Gain, pan and law all ramp. The pan falls from 0.4 by 0.03 and changes sign between elements
  // 13 (0.01) and 14 (−0.02).
  cases.push_back(StereoCase("PanoramaLawIncreasing_Float", false,
      KT_RUN(MArray_PanoramaLawIncreasing_Float,
             fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 1.0f, -0.0005f, 0.4f, -0.03f, 1.2f, 0.002f, 0, nullptr)),
      [](bool f, void** p, int n) {
        ApplyMatrix(f, p, n, 0, false,
                    [&](int i) { return Pan(f, FloatRamp(f, 1.0f, -0.0005f, i), FloatRamp(f, 0.4f, -0.03f, i)); },
                    [&](int i) { return LawFactor(f, FloatRamp(f, 1.2f, 0.002f, i), FloatRamp(f, 0.4f, -0.03f, i)); });
      }));
  cases.push_back(StereoCase("PanoramaWidening_Float", true,
      KT_RUN(MArray_PanoramaWidening_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.7f, 0.25f, 1.6f, 1, KT_F(4))),
      [](bool f, void** p, int n) {
        const Mat pm = Pan(f, 0.7f, 0.25f);
        float d, x;
        WidthGains(f, Compensation(1.6f), 1.6f, d, x);
        // The product of both matrices with the width applied first and the pan second: left =
        // ll·(d·l + x·r) + rl·(d·r + x·l), so the left input gets ll·d + rl·x. The opposite order
        // would give other gains, since the pan matrix is not symmetric.
        const Mat m = {Fma(f, pm.rl, x, pm.ll * d), Fma(f, pm.rl, d, pm.ll * x), Fma(f, pm.lr, x, pm.rr * d),
                       Fma(f, pm.lr, d, pm.rr * x)};
        ApplyMatrix(f, p, n, 1, true, [&](int) { return m; }, NoLaw);
      }));
  for (char compensate : {0, 1}) {
    cases.push_back(StereoCase(compensate ? "StereoControl_Float compensated" : "StereoControl_Float", false,
        compensate ? KT_RUN(MArray_StereoControl_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.4f, 1))
                   : KT_RUN(MArray_StereoControl_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 2.0f, 0)),
        [compensate](bool f, void** p, int n) {
          const float w = compensate ? 0.4f : 2.0f;
          float d, x;
          WidthGains(f, compensate ? Compensation(w) : 0.5f, w, d, x);
          // In the order ll, rl, rr, lr this gives each side the direct gain for itself and the
          // cross gain for the other.
          ApplyMatrix(f, p, n, 0, false, [&](int) { return Mat{d, x, d, x}; }, NoLaw);
        }));
    cases.push_back(StereoCase(compensate ? "StereoControlInterpolated_Float compensated" : "StereoControlInterpolated_Float",
        false,
        compensate ? KT_RUN(MArray_StereoControlInterpolated_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.2, 0.003, 1))
                   : KT_RUN(MArray_StereoControlInterpolated_Float, fn(KT_F(0), KT_F(1), KT_F(2), KT_F(3), n, 0.2, 0.003, 0)),
        [compensate](bool f, void** p, int n) {
          ApplyMatrix(f, p, n, 0, false, [&](int i) {
            // Width and gains are computed in double and narrowed to float only when the matrix is
            // built. The width itself is a separate product and sum, for fused variants too.
            const double w = 0.2 + double(i) * 0.003;
            double d, x;
            if (compensate) {
              WidthGains(f, 0.5 / std::sqrt((w * w) * 0.5 + 0.5), w, d, x);
            } else {
              // Equal in value to 0.5·(1 ± w), but written in the order of operations that has to
              // be matched, and without a fused form.
              d = w * 0.5 + 0.5;
              x = 0.5 - w * 0.5;
            }
            return Mat{float(d), float(x), float(d), float(x)};
          }, NoLaw);
        }));
  }
  return cases;
}

std::vector<KernelCase> UnpadAndCypherCases() {
  std::vector<KernelCase> cases;
  for (int factor : {1, 2, 3, 4, 5, 8, 16, 256}) {
    for (bool add : {false, true}) {
      KernelCase c{"Unpad" + std::string(add ? "Add" : "") + "_Float factor " + std::to_string(factor),
                   {kF, kF}, {{0, 1}}, true,
                   add ? std::function<void(int, void**, int)>([factor](int v, void** p, int n) {
                     KT_VARIANT(MArray_UnpadAdd_Float)(KT_F(0), KT_F(1), n, factor);
                   })
                       : [factor](int v, void** p, int n) { KT_VARIANT(MArray_Unpad_Float)(KT_F(0), KT_F(1), n, factor); },
                   [factor, add](bool, void** p, int n) {
                     for (int i = 0; i < n; ++i) {
                       // The index is widened before the multiplication. In place the source index
                       // is never below the destination index, so ascending order reads each
                       // sample before it can be overwritten.
                       const float picked = KT_F(1)[long(i) * factor];
                       KT_F(0)[i] = add ? KT_F(0)[i] + picked : picked;
                     }
                   }};
      // The source needs factor samples for each output, so its size grows with the factor.
      c.elementsPerCount = factor;
      if (factor == 1 && !add) c.overlapAllowed = false;  // a block copy: only whole arrays
      cases.push_back(c);
    }
  }
  // The second array serves only as the cypher state: its first byte is handed to the kernel by
  // reference.
  cases.push_back({"MCypher", {Kind::Flags, Kind::Flags}, {}, true,
                   KT_RUN(MArray_MCypher, fn(reinterpret_cast<unsigned char*>(p[0]), n,
                                             *reinterpret_cast<unsigned char*>(p[1]))),
                   [](bool, void** p, int n) {
                     unsigned char* data = reinterpret_cast<unsigned char*>(p[0]);
                     // A reference into the array, so the advanced state is left where the kernel
                     // leaves its own.
                     unsigned char& state = *reinterpret_cast<unsigned char*>(p[1]);
                     for (int i = 0; i < n; ++i) {
                       data[i] ^= state;
                       // The next state depends on the current state alone, never on the data.
                       // That is what makes the operation its own inverse from the same start
                       // state.
                       state = static_cast<unsigned char>(((state + kMArrayCypherAddend) & 0xFF) ^ kMArrayCypherMask);
                     }
                   }});
  return cases;
}

class StereoKernelVariants : public ::testing::TestWithParam<KernelCase> {};

TEST_P(StereoKernelVariants, MatchThePlainLoopBitForBit) {
  kernel_test::CrossChecker(GetParam()).Run(kernel_test::StandardCounts());
}

INSTANTIATE_TEST_SUITE_P(Stereo, StereoKernelVariants, ::testing::ValuesIn(StereoCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(UnpadAndCypher, StereoKernelVariants, ::testing::ValuesIn(UnpadAndCypherCases()), CaseName);

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One element through a panorama variant.
std::pair<float, float> PanOne(int v, float l, float r, float gain, float pan) {
  // The start value −7 differs from the expected results, so an output that was not written shows
  // up.
  float outL = -7, outR = -7;
  KT_VARIANT(MArray_Panorama_Float)(&outL, &outR, &l, &r, 1, gain, pan, 0, nullptr);
  return {outL, outR};
}

TEST(StereoKernels, PanoramaRowsAndKeyValues) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    // Gain 1 and pan 0.5 give ll 0.5, rr 1 and lr 0.5, hence 0.5 on the left and 1 + 0.5 = 1.5 on
    // the right.
    EXPECT_EQ(PanOne(v, 1.0f, 1.0f, 1.0f, 0.5f), std::make_pair(0.5f, 1.5f));
    EXPECT_EQ(PanOne(v, 0.3f, -0.7f, 1.0f, 0.0f), std::make_pair(0.3f, -0.7f));
    EXPECT_EQ(PanOne(v, 0.25f, 0.5f, 1.0f, 1.0f), std::make_pair(0.0f, 0.75f));
    EXPECT_EQ(PanOne(v, 0.25f, 0.5f, 1.0f, -1.0f), std::make_pair(0.75f, 0.0f));
    // −0 takes the p >= 0 row: the left output keeps no share of the right input.
    EXPECT_EQ(PanOne(v, 2.0f, 3.0f, 1.0f, -0.0f), std::make_pair(2.0f, 3.0f));
    // NaN fails p >= 0, and the row for negative pans then uses it in rl and rr, which spoils both
    // outputs.
    const auto nanPan = PanOne(v, 1.0f, 1.0f, 1.0f, kNaN);
    EXPECT_TRUE(std::isnan(nanPan.first) && std::isnan(nanPan.second));
    // A zero gain of the matrix times an infinite input is still NaN.
    EXPECT_TRUE(std::isnan(PanOne(v, 1.0f, kInf, 1.0f, 0.0f).first));

    std::vector<float> l(11, 1.0f), r(11, 2.0f), zeros(11, 0.0f);
    KT_VARIANT(MArray_Panorama_Float)(l.data(), r.data(), l.data(), r.data(), 11, 1.0f, 0.0f, 1, nullptr);
    EXPECT_EQ(l[10], 2.0f);  // in place with add: input plus matrix result
    EXPECT_EQ(r[10], 4.0f);
    // The inputs now hold 2 and 4. Zero gains without add must overwrite them with 0, which shows
    // that the gain array is used.
    KT_VARIANT(MArray_Panorama_Float)(l.data(), r.data(), l.data(), r.data(), 11, 1.0f, 0.3f, 0, zeros.data());
    EXPECT_EQ(l[5], 0.0f);
    EXPECT_EQ(r[5], 0.0f);
  });
}

// Two pairs summed in one pass against the two calls they replace (the first pair written,
// the second added), at every level: the pan rows of both signs, the centre and a NaN pan,
// both pans on one row and on different rows, every remainder of the passes and a grain's
// cross-fade length.
TEST(StereoKernels, PanoramaPairGivesTheTwoCallsBitForBit) {
  struct Pans {
    float gain0, pan0, gain1, pan1;
  };
  const Pans pans[] = {{0.8f, 0.3f, 1.3f, -0.6f}, {1.0f, -1.0f, 0.5f, 1.0f}, {0.7f, 0.45f, 0.9f, 0.2f},
                       {1.2f, -0.35f, 0.6f, -0.9f}, {1.0f, 0.0f, 1.0f, -0.0f}, {0.9f, kNaN, 1.1f, 0.5f}};
  // One generator runs on through all variants, so each gets different samples. This is harmless
  // because both results being compared come from the same variant and the same inputs.
  std::mt19937 random(9);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  ForEachVariant([&](int v, const char* name) {
    SCOPED_TRACE(name);
    for (const Pans& p : pans)
      for (int count : {0, 1, 3, 4, 5, 8, 11, 16, 29, 64, 325}) {
        SCOPED_TRACE(testing::Message() << p.pan0 << ", " << p.pan1 << ", " << count);
        // A count of 0 still gets one real element, so the row pointers refer to valid storage.
        const int n = std::max(count, 1);
        std::vector<float> l0(n), r0(n), l1(n), r1(n);
        for (auto* row : {&l0, &r0, &l1, &r1})
          for (float& x : *row) x = value(random);
        // At least two elements beyond the count keep the filler −3, and the comparison covers
        // them, so a write past the end is noticed.
        std::vector<float> wantL(n + 2, -3.0f), wantR(n + 2, -3.0f), gotL(n + 2, -3.0f), gotR(n + 2, -3.0f);
        KT_VARIANT(MArray_Panorama_Float)(wantL.data(), wantR.data(), l0.data(), r0.data(), count, p.gain0, p.pan0, 0,
                                          nullptr);
        KT_VARIANT(MArray_Panorama_Float)(wantL.data(), wantR.data(), l1.data(), r1.data(), count, p.gain1, p.pan1, 1,
                                          nullptr);
        KT_VARIANT(MArray_PanoramaPair_Float)(gotL.data(), gotR.data(), l0.data(), r0.data(), l1.data(), r1.data(),
                                              count, p.gain0, p.pan0, p.gain1, p.pan1);
        for (int i = 0; i < n + 2; ++i) {
          // Bytes are compared because NaN is unequal to itself and −0 equals 0. A float
          // comparison would fail on the NaN pan and miss a wrong sign of zero.
          ASSERT_EQ(std::memcmp(&gotL[i], &wantL[i], sizeof(float)), 0) << i;
          ASSERT_EQ(std::memcmp(&gotR[i], &wantR[i], sizeof(float)), 0) << i;
        }
      }
  });
}

TEST(StereoKernels, LawOneAndRampedPanSwitchRows) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    const std::vector<float> l = {1, 2, 3, 4, 5, 6, 7, 8, 9}, r = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::vector<float> a(9), b(9), c(9), d(9);
    KT_VARIANT(MArray_Panorama_Float)(a.data(), b.data(), l.data(), r.data(), 9, 0.8f, -0.4f, 0, nullptr);
    // Law 1 makes the factor (1 − 1)·|p| + 1 = 1, so the result must equal the plain panorama
    // exactly.
    KT_VARIANT(MArray_PanoramaLaw_Float)(c.data(), d.data(), l.data(), r.data(), 9, 0.8f, -0.4f, 1.0f, 0, nullptr);
    EXPECT_EQ(a, c);
    EXPECT_EQ(b, d);
    // Law 0.5 at full right: the folded sum at half gain.
    KT_VARIANT(MArray_PanoramaLaw_Float)(c.data(), d.data(), l.data(), r.data(), 9, 1.0f, 1.0f, 0.5f, 0, nullptr);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(d[0], 5.0f);
    // Pans −0.5, −0.25, 0, 0.25, 0.5: the left input reaches the right output from the third on.
    const std::vector<float> ones(5, 1.0f), silent(5, 0.0f);
    // The right input is silent, so the right output shows the lr gain alone, which equals the pan
    // once it is no longer negative.
    KT_VARIANT(MArray_PanoramaIncreasing_Float)(a.data(), b.data(), ones.data(), silent.data(), 5, 1.0f, 0.0f, -0.5f,
                                                0.25f, 0, nullptr);
    const float expectedRight[] = {0.0f, 0.0f, 0.0f, 0.25f, 0.5f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b[i], expectedRight[i]) << i;
  });
}

TEST(StereoKernels, MidSideRoundTrip) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    // The sums, differences and halves of these values are exact in float, so the round trip can
    // be compared for equality. Arbitrary samples could lose a last bit.
    std::vector<float> l = {1, 0.5f, -3, 7, 1, 2, 3, 4, 5}, r = {0, 0.25f, 3, -1, 1, 1, 1, 1, 1};
    const auto l0 = l, r0 = r;
    KT_VARIANT(MArray_LRtoMS_Float)(l.data(), r.data(), l.data(), r.data(), 9);
    EXPECT_EQ(l[0], 0.5f);
    EXPECT_EQ(r[0], 0.5f);
    KT_VARIANT(MArray_MStoLR_Float)(l.data(), r.data(), l.data(), r.data(), 9);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
  });
}

TEST(StereoKernels, WidthOnePassesBitsAndOtherWidthsMix) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    // Bit patterns arithmetic would change: signalling NaN, negative zero, a denormal.
    const uint32_t patterns[] = {0x7F800001u, 0x80000000u, 0x00000001u, 0x3F800000u, 0xFFFFFFFFu};
    std::vector<float> l(5), r(5);
    std::memcpy(l.data(), patterns, sizeof(patterns));
    std::memcpy(r.data(), patterns, sizeof(patterns));
    // Arithmetic would quiet the signalling NaN, so width 1 has to pass the samples through as
    // bits. The results are compared with memcmp because NaN never equals itself.
    KT_VARIANT(MArray_StereoControl_Float)(l.data(), r.data(), l.data(), r.data(), 5, 1.0f, 1);
    EXPECT_EQ(std::memcmp(l.data(), patterns, sizeof(patterns)), 0);
    EXPECT_EQ(std::memcmp(r.data(), patterns, sizeof(patterns)), 0);
    std::vector<float> outL(5), outR(5);
    KT_VARIANT(MArray_StereoControl_Float)(outL.data(), outR.data(), l.data(), r.data(), 5, 1.0f, 0);
    EXPECT_EQ(std::memcmp(outL.data(), patterns, sizeof(patterns)), 0);

    const float left[] = {1.0f, 0.5f}, right[] = {0.0f, -1.5f};
    float a[2], b[2];
    // Width 0 without compensation gives both sides the mean: 0.5·0.5 + 0.5·(−1.5) = −0.5.
    KT_VARIANT(MArray_StereoControl_Float)(a, b, left, right, 2, 0.0f, 0);
    EXPECT_EQ(a[1], -0.5f);
    EXPECT_EQ(b[1], -0.5f);
    // Compensated, both gains rise from 0.5 to about 0.7071: a[0] is 0.7071·(1 + 0), b[1] is
    // 0.7071·(0.5 − 1.5).
    KT_VARIANT(MArray_StereoControl_Float)(a, b, left, right, 2, 0.0f, 1);
    EXPECT_NEAR(a[0], 0.70710678f, 1e-6f);
    EXPECT_NEAR(b[1], -0.70710678f, 1e-6f);
    KT_VARIANT(MArray_StereoControl_Float)(a, b, left, right, 2, 2.0f, 0);
    EXPECT_EQ(a[1], 1.5f * 0.5f - 0.5f * -1.5f);

    // The interpolated form has no shortcut: identity matrix, but inf·0 makes NaN.
    const float infRight[] = {kInf, 2.0f};
    KT_VARIANT(MArray_StereoControlInterpolated_Float)(a, b, left, right, 2, 1.0, 0.0, 1);
    EXPECT_EQ(a[1], 0.5f);
    EXPECT_EQ(b[1], -1.5f);
    KT_VARIANT(MArray_StereoControlInterpolated_Float)(a, b, left, infRight, 2, 1.0, 0.0, 1);
    EXPECT_TRUE(std::isnan(a[0]));

    // Width 1 with pan 0 widens nothing.
    const float gains[] = {1.0f, 1.0f};
    // Gain 1 with pan 0 and width 1 makes both factors of the matrix product the identity, and the
    // gain array of ones keeps the samples as they are.
    KT_VARIANT(MArray_PanoramaWidening_Float)(a, b, left, right, 2, 1.0f, 0.0f, 1.0f, 0, gains);
    EXPECT_EQ(a[1], 0.5f);
    EXPECT_EQ(b[1], -1.5f);
  });
}

TEST(StereoKernels, CountsBelowOneLeaveOutputsAlone) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    float l = 1, r = 2, outL = 5, outR = 6;
    for (int count : {0, -1}) {
      KT_VARIANT(MArray_Panorama_Float)(&outL, &outR, &l, &r, count, 1.0f, 0.2f, 0, nullptr);
      // Width 1 passes bits through while width 0.5 mixes, so each path is checked for counts of 0
      // and −1. Unpad with factor 1 and UnpadAdd with factor 2 are paired for the same reason.
      KT_VARIANT(MArray_StereoControl_Float)(&outL, &outR, &l, &r, count, 1.0f, 0);
      KT_VARIANT(MArray_StereoControl_Float)(&outL, &outR, &l, &r, count, 0.5f, 0);
      KT_VARIANT(MArray_Unpad_Float)(&outL, &l, count, 1);
      KT_VARIANT(MArray_UnpadAdd_Float)(&outL, &l, count, 2);
    }
    EXPECT_EQ(outL, 5.0f);
    EXPECT_EQ(outR, 6.0f);
  });
}

TEST(UnpadKernels, PickTheFirstSampleOfEachGroup) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    const float ramp[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    float out[3] = {-1, -1, -1};
    KT_VARIANT(MArray_Unpad_Float)(out, ramp, 3, 3);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 6);
    // Adds to the previous picks: out[2] held 6 and gains ramp[4] = 4.
    KT_VARIANT(MArray_UnpadAdd_Float)(out, ramp, 3, 2);
    EXPECT_EQ(out[2], 10);
    // With a single output only the first sample of the group may be read; the other 63 would lie
    // beyond the nine-element ramp.
    KT_VARIANT(MArray_Unpad_Float)(out, ramp + 5, 1, 64);
    EXPECT_EQ(out[0], 5);
    std::vector<float> inPlace(40);
    for (int i = 0; i < 40; ++i) inPlace[i] = float(i);
    // In place, element i takes its value from 2·i, which must still hold its original value when
    // it is read.
    KT_VARIANT(MArray_Unpad_Float)(inPlace.data(), inPlace.data(), 20, 2);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(inPlace[i], float(2 * i)) << i;
  });
}

TEST(CypherKernel, ChunksReversibilityAndStateSequence) {
  ForEachVariant([](int v, const char* name) {
    SCOPED_TRACE(name);
    const unsigned char original[8] = {'G', 'l', 'a', 'r', 'v', 'e', 'x', '!'};
    unsigned char whole[8], parts[8];
    std::memcpy(whole, original, 8);
    std::memcpy(parts, original, 8);
    unsigned char stateWhole = kMArrayCypherSeed, stateParts = kMArrayCypherSeed;
    KT_VARIANT(MArray_MCypher)(whole, 8, stateWhole);
    // Splitting the data into 3 and 5 bytes must give the same bytes and final state as one call,
    // because the state carries over between calls.
    KT_VARIANT(MArray_MCypher)(parts, 3, stateParts);
    KT_VARIANT(MArray_MCypher)(parts + 3, 5, stateParts);
    EXPECT_EQ(std::memcmp(whole, parts, 8), 0);
    EXPECT_EQ(stateWhole, stateParts);
    EXPECT_NE(std::memcmp(whole, original, 8), 0);

    // Decoding starts again from the seed: the same state sequence is applied by exclusive or a
    // second time and cancels out.
    unsigned char state = kMArrayCypherSeed;
    KT_VARIANT(MArray_MCypher)(whole, 8, state);
    EXPECT_EQ(std::memcmp(whole, original, 8), 0);

    std::vector<unsigned char> zeros(4096, 0), noise(4096);
    for (int i = 0; i < 4096; ++i) noise[i] = static_cast<unsigned char>(i * 37 + 11);
    unsigned char afterZeros = 0x21, afterNoise = 0x21;
    KT_VARIANT(MArray_MCypher)(zeros.data(), 4096, afterZeros);
    KT_VARIANT(MArray_MCypher)(noise.data(), 4096, afterNoise);
    // Both blocks start in the same state but hold different data, so equal end states show that
    // the data does not feed into the sequence.
    EXPECT_EQ(afterZeros, afterNoise);
    // The first byte is combined with the start state before the state advances, and 0 combined
    // with 0x21 is 0x21.
    EXPECT_EQ(zeros[0], 0x21);

    // Every start state, over lengths around the whole runs the kernel takes at once.
    for (int first = 0; first < 256; ++first)
      for (int n : {31, 32, 33, 64, 95, 200}) {
        std::vector<unsigned char> bytes(n), expected(n);
        for (int i = 0; i < n; ++i) bytes[i] = expected[i] = static_cast<unsigned char>(i * 13 + first);
        // The kernel advances s and the plain loop advances r from the same start, so the final
        // state is checked along with the bytes.
        unsigned char s = static_cast<unsigned char>(first), r = s;
        for (int i = 0; i < n; ++i) {
          expected[i] ^= r;
          r = static_cast<unsigned char>(((r + kMArrayCypherAddend) & 0xFF) ^ kMArrayCypherMask);
        }
        KT_VARIANT(MArray_MCypher)(bytes.data(), n, s);
        ASSERT_EQ(bytes, expected) << "state " << first << ", " << n << " bytes";
        ASSERT_EQ(s, r) << "state " << first << ", " << n << " bytes";
      }

    unsigned char untouched = 0x33, byte = 0x44;
    // A negative count must change neither the data nor the state.
    KT_VARIANT(MArray_MCypher)(&byte, -1, untouched);
    EXPECT_EQ(untouched, 0x33);
    EXPECT_EQ(byte, 0x44);
  });
}

}  // namespace
