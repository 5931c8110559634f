#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "dsp/MRunningMaximum.h"

namespace {

std::vector<float> Feed(MRunningMaximumT<float>& maximum, const std::vector<float>& values) {
  std::vector<float> out(values.size());
  maximum.ProcessSamples(values.data(), out.data(), static_cast<int>(values.size()));
  return out;
}

TEST(RunningMaximum, MaximumOfTheLastValuesSinceTheReset) {
  struct Case {
    int window;
    std::vector<float> in, out;
  };
  const Case cases[] = {
      {3, {5, 1, 2, 0, 0}, {5, 5, 5, 2, 2}},
      {3, {-1, -2, -3, -4}, {-1, -1, -1, -2}},  // the reset ring's zeros never count
      {1, {3, -1, 2}, {3, -1, 2}},
      {0, {3, -1, 2}, {3, -1, 2}},  // below 1 is 1
      {2, {1, 1, 1, 0, 0}, {1, 1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    MRunningMaximumT<float> maximum;
    maximum.SetWindowSize(c.window, 0);
    EXPECT_EQ(Feed(maximum, c.in), c.out) << "window " << c.window;
  }
}

// Against the plain definition, over runs that rise, fall, repeat and jump.
TEST(RunningMaximum, MatchesTheDefinitionForAnyWindow) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> level(-4, 4), run(1, 12), kind(0, 3);
  std::vector<float> values;
  while (values.size() < 3000) {
    const int n = run(random);
    const int k = kind(random);
    float v = static_cast<float>(level(random));
    for (int i = 0; i < n; ++i) {
      values.push_back(v);
      if (k == 1) v += 0.5f;
      if (k == 2) v -= 0.5f;
      if (k == 3) v = static_cast<float>(level(random));
    }
  }
  for (int window : {1, 2, 3, 7, 64, 1000}) {
    MRunningMaximumT<float> maximum;
    maximum.SetWindowSize(window, 0);
    const std::vector<float> out = Feed(maximum, values);
    for (size_t i = 0; i < values.size(); ++i) {
      const size_t first = i + 1 >= static_cast<size_t>(window) ? i + 1 - window : 0;
      const float expected = *std::max_element(values.begin() + first, values.begin() + i + 1);
      ASSERT_EQ(out[i], expected) << "window " << window << " index " << i;
    }
    EXPECT_LE(maximum.GetQueueLength(), window);
  }
}

// Blocks of any length, between single values, carry the window on exactly as values given
// one at a time do (NaN among them: it never counts as a maximum and breaks nothing).
TEST(RunningMaximum, BlocksCarryTheWindowAsSingleValues) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> level(-6, 6), length(0, 40);
  std::vector<float> values(2500);
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = i % 97 == 13 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(level(random)) * 0.25f;
  for (int window : {1, 2, 5, 33, 300}) {
    MRunningMaximumT<float> blocks, single;
    blocks.SetWindowSize(window, 0);
    single.SetWindowSize(window, 0);
    size_t i = 0;
    bool block = true;
    while (i < values.size()) {
      const size_t n = std::min(values.size() - i, static_cast<size_t>(length(random)));
      std::vector<float> got(n);
      if (block) blocks.ProcessSamples(values.data() + i, got.data(), static_cast<int>(n));
      else
        for (size_t k = 0; k < n; ++k) got[k] = blocks.Process(values[i + k]);
      for (size_t k = 0; k < n; ++k) {
        const float expected = single.Process(values[i + k]);
        ASSERT_TRUE(got[k] == expected || (got[k] != got[k] && expected != expected))
            << "window " << window << " index " << i + k;
      }
      ASSERT_EQ(blocks.GetQueueLength(), single.GetQueueLength()) << "window " << window << " index " << i;
      i += n;
      block = !block;
    }
  }
}

TEST(RunningMaximum, SetWindowSizeResetsOnlyOnChangeOrForce) {
  MRunningMaximumT<float> maximum;
  maximum.SetWindowSize(3, 0);
  Feed(maximum, {9, 1});
  maximum.SetWindowSize(3, 0);  // same size: the window keeps its contents
  EXPECT_EQ(Feed(maximum, {2}), std::vector<float>{9});
  maximum.SetWindowSize(3, 1);  // forced: a new window
  EXPECT_EQ(Feed(maximum, {-5, -6}), (std::vector<float>{-5, -5}));
  maximum.SetWindowSize(4, 0);  // changed: a new window
  EXPECT_EQ(Feed(maximum, {-7}), std::vector<float>{-7});
}

TEST(RunningMaximum, RingsTakePowerOfTwoCapacitiesAndShrink) {
  struct Step {
    int window, capacity;
  };
  MRunningMaximumT<float> maximum;
  for (const Step& step : {Step{1, 1}, Step{2, 2}, Step{3, 4}, Step{100, 128}, Step{5, 8}, Step{64, 64}}) {
    maximum.SetWindowSize(step.window, 0);
    EXPECT_EQ(maximum.GetWindowSize(), step.window);
    EXPECT_EQ(maximum.GetSampleCapacity(), step.capacity) << step.window;
    EXPECT_EQ(maximum.GetQueueCapacity(), step.capacity) << step.window;
  }
}

// A reserved window keeps its rings' room: moving between lengths up to the reservation
// changes no capacity (so nothing is allocated or freed), and the maxima stay right.
TEST(RunningMaximum, ReservedRingsKeepTheirRoom) {
  MRunningMaximumT<float> maximum;
  maximum.SetWindowSize(3, 0);
  Feed(maximum, {4, 8});
  maximum.Reserve(100);
  EXPECT_EQ(Feed(maximum, {1}), std::vector<float>{8});  // contents stay
  for (int window : {100, 5, 1, 64, 3}) {
    maximum.SetWindowSize(window, 0);
    EXPECT_EQ(maximum.GetSampleCapacity(), 128) << window;
    EXPECT_EQ(maximum.GetQueueCapacity(), 128) << window;
  }
  EXPECT_EQ(Feed(maximum, {2, 7, 1, 0}), (std::vector<float>{2, 7, 7, 7}));
  maximum.SetWindowSize(200, 0);  // beyond the reservation: grows as before
  EXPECT_EQ(maximum.GetSampleCapacity(), 256);
}

}  // namespace
