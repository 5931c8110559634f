// The dynamic equaliser's design kernels at every variant, bit for bit: the gain multipliers
// against the product and the platform's exponential they replace, and the gain-section
// designs against MFilter::InitializeWithMultiplier (every designed type, designs across the
// band and Q range, multipliers from deep cuts to large boosts with the corners 0, subnormal
// and infinity), every count around the vector widths.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "FilterTestSupport.h"
#include "dsp/MFilter.h"
#include "dsp/kernels/MFilterDesignKernels.h"
#include "platform/accelerate/vForce.h"

namespace {

using namespace filter_test;

using DesignFn = MFilterDesign_GainSections_Float_Fn;
constexpr DesignFn kDesignVariants[] = {&MFilterDesign_GainSections_Float_Default,
                                        &MFilterDesign_GainSections_Float_AVX2,
                                        &MFilterDesign_GainSections_Float_AVX512};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::vector<float> Multipliers(int count) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> decibels(-60.0f, 40.0f);
  // Beyond what an exponential gives, NaN and negative multipliers, whose designs hold
  // NaN, infinite and zero quotients of either sign.
  const float corners[] = {1.0f, 0.0f, 1e-40f, 1e-30f, std::numeric_limits<float>::infinity(), 3e38f, 0.99999994f,
                           std::numeric_limits<float>::quiet_NaN(), -0.25f, -1e-30f, -0.0f};
  std::vector<float> m(static_cast<size_t>(count));
  for (int j = 0; j < count; ++j)
    m[static_cast<size_t>(j)] = j % 6 == 5 ? corners[(j / 6) % 11] : std::pow(10.0f, decibels(random) / 40.0f);
  return m;
}

TEST(FilterDesignKernels, GainMultipliersGiveTheBitsOfTheProductsExponential) {
  constexpr MFilterDesign_GainMultipliers_Float_Fn variants[] = {&MFilterDesign_GainMultipliers_Float_Default,
                                                                 &MFilterDesign_GainMultipliers_Float_AVX2,
                                                                 &MFilterDesign_GainMultipliers_Float_AVX512};
  // Controls in dB across and beyond the gain range, exponents past both ends of the float
  // range, and the corners: zero of both signs, infinities, NaN.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> decibels(-150.0f, 150.0f);
  const float inf = std::numeric_limits<float>::infinity();
  const float corners[] = {0.0f, -0.0f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3000.0f, -3000.0f,
                           1e-30f, 760.0f, -900.0f};
  std::vector<float> scattered(20000), held(20000);
  for (size_t j = 0; j < scattered.size(); ++j) scattered[j] = j % 7 == 3 ? corners[(j / 7) % 10] : decibels(random);
  // Stretches of one control across and within the vector widths (the groups that repeat the
  // sample before them), the corners held too, each followed by its negation (-0 after +0, a
  // NaN of the other sign): equal values whose bits differ.
  const int stretches[] = {1, 3, 4, 5, 8, 9, 13, 16, 17, 24, 2};
  for (size_t j = 0, k = 0; j < held.size(); ++k) {
    const float value = k % 5 == 2 ? corners[(k / 5) % 10] : k % 5 == 3 ? -held[j - 1] : decibels(random);
    for (int r = 0; r < stretches[k % std::size(stretches)] && j < held.size(); ++r) held[j++] = value;
  }
  for (const std::vector<float>* pattern : {&scattered, &held})
  for (float scale : {0.057564627f, -0.0287823f, 1.0f}) {
    const std::vector<float>& control = *pattern;
    for (int count : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 20000}) {
      std::vector<float> expected(control.begin(), control.begin() + count);
      for (float& value : expected) value *= scale;
      vvexpf(expected.data(), expected.data(), &count);
      for (int v = 0; v < VariantCount(); ++v) {
        std::vector<float> got(static_cast<size_t>(count) + 1, -5.0f);
        variants[v](got.data(), control.data(), count, scale);
        EXPECT_EQ(got[static_cast<size_t>(count)], -5.0f) << kVariantNames[v] << " wrote past " << count;
        std::vector<float> inPlace(control.begin(), control.begin() + count);
        variants[v](inPlace.data(), inPlace.data(), count, scale);
        for (int j = 0; j < count; ++j) {
          const size_t k = static_cast<size_t>(j);
          ASSERT_EQ(std::memcmp(&got[k], &expected[k], sizeof(float)), 0)
              << kVariantNames[v] << (pattern == &held ? " held" : "") << " scale " << scale << " control "
              << control[k] << " at " << j << ": " << got[k] << " vs " << expected[k];
          ASSERT_EQ(std::memcmp(&inPlace[k], &expected[k], sizeof(float)), 0) << kVariantNames[v] << " in place";
        }
      }
    }
  }
}

TEST(FilterDesignKernels, GainSectionsGiveTheBitsOfThePerSampleDesign) {
  struct Design {
    MFilterType::Enum type;
    double frequency, q;
  };
  const Design designs[] = {{MFilterType::Peak, 1000, 0.7},      {MFilterType::Peak, 30, 12},
                            {MFilterType::Peak, 21000, 0.1},     {MFilterType::LowShelf, 120, 0.71},
                            {MFilterType::LowShelf, 9000, 2.5},  {MFilterType::HighShelf, 4000, 0.5},
                            {MFilterType::HighShelf, 23000, 1}};
  const std::vector<float> multipliers = Multipliers(300);
  for (const Design& d : designs) {
    MFilter reference;
    reference.Initialize(d.type, 3.0, d.frequency, 48000, d.q);
    std::vector<double> expected[5];
    for (float m : multipliers) {
      reference.InitializeWithMultiplier(m);
      const double values[5] = {reference.b0, reference.fb1, reference.b1, reference.fb2, reference.b2};
      for (int k = 0; k < 5; ++k) expected[k].push_back(values[k]);
    }
    for (int v = 0; v < VariantCount(); ++v) {
      for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 31, 299}) {
        // One guard value past the count in every array: nothing may be written there.
        std::vector<double> got[5];
        for (auto& array : got) array.assign(static_cast<size_t>(count) + 1, -5.0);
        const int offset = static_cast<int>(multipliers.size()) - count;  // unaligned starts
        ASSERT_TRUE(kDesignVariants[v](got[0].data(), got[1].data(), got[2].data(), got[3].data(), got[4].data(),
                                       multipliers.data() + offset, count, d.type, reference.alpha,
                                       reference.cosOmega));
        for (int k = 0; k < 5; ++k) {
          EXPECT_EQ(got[k][static_cast<size_t>(count)], -5.0) << kVariantNames[v] << " wrote past " << count;
          for (int j = 0; j < count; ++j)
            ASSERT_TRUE(SameBits(got[k][static_cast<size_t>(j)], expected[k][static_cast<size_t>(offset + j)]))
                << kVariantNames[v] << " type " << d.type << " coefficient " << k << " sample " << j << " of "
                << count << ": " << got[k][static_cast<size_t>(j)] << " vs "
                << expected[k][static_cast<size_t>(offset + j)] << ", multiplier " << multipliers[static_cast<size_t>(offset + j)];
        }
      }
    }
  }
}

TEST(FilterDesignKernels, OtherTypesAreLeftToTheCaller) {
  const float multipliers[4] = {1, 2, 3, 4};
  for (int type : {int(MFilterType::PeakAnalog), int(MFilterType::LowPass), int(MFilterType::AllPass), -1, 16}) {
    for (int v = 0; v < VariantCount(); ++v) {
      double out[5][4] = {};
      EXPECT_FALSE(kDesignVariants[v](out[0], out[1], out[2], out[3], out[4], multipliers, 4, type, 0.3, 0.5))
          << kVariantNames[v] << " type " << type;
      for (auto& array : out)
        for (double value : array) EXPECT_EQ(value, 0.0);
    }
  }
}

}  // namespace
