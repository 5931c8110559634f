#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

namespace {

// The queue as it was first written: candidates as positions only, their values read from a
// ring of the last W values (written before the comparisons, so the candidate leaving the
// window compares as the new value). The queue that carries its values must give the very
// bits this one gives, for NaN and for zeros of either sign too.
class PositionQueue {
 public:
  explicit PositionQueue(int window) : m_Window(window), m_Samples(window, 0.0f), m_Queue(window, 0) {}
  float Process(float c) {
    const int slot = m_Write;
    m_Samples[slot] = c;
    if (++m_Write == m_Window) m_Write = 0;
    if (c >= m_Previous) {
      --m_Length;
      while (m_Length > 0 && c >= m_Samples[Slot(m_Length - 1)]) --m_Length;
    }
    m_Previous = c;
    if (m_Length > 0 && m_Queue[m_Head] == slot) {
      if (++m_Head == m_Window) m_Head = 0;
      --m_Length;
    }
    m_Queue[(m_Head + m_Length) % m_Window] = slot;
    ++m_Length;
    return m_Samples[m_Queue[m_Head]];
  }

 private:
  int Slot(int index) const { return m_Queue[(m_Head + index) % m_Window]; }
  int m_Window, m_Write = 0, m_Length = 1, m_Head = 0;
  float m_Previous = -3.4e38f;
  std::vector<float> m_Samples;
  std::vector<int> m_Queue;
};

// Values with many ties, zeros of both signs and NaNs.
std::vector<float> AwkwardValues(unsigned seed, size_t count) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(0, 9), level(-3, 3);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> values;
  for (size_t i = 0; i < count; ++i) {
    const int k = pick(random);
    values.push_back(k == 0 ? nan : k == 1 ? -0.0f : k == 2 ? 0.0f : static_cast<float>(level(random)) * 0.25f);
  }
  return values;
}

uint32_t Bits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

}  // namespace

TEST(RunningMaximum, GivesThePositionQueuesBitsForNaNAndSignedZeros) {
  for (int window : {1, 2, 3, 5, 16, 97}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      const std::vector<float> values = AwkwardValues(seed, 4000);
      PositionQueue reference(window);
      MRunningMaximumT<float> maximum;
      maximum.SetWindowSize(window, 0);
      const std::vector<float> out = Feed(maximum, values);
      for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(Bits(out[i]), Bits(reference.Process(values[i]))) << "window " << window << " index " << i;
    }
  }
}

TEST(RunningMaximum, CopiedWindowsMatchAndGoOnAlike) {
  const std::vector<float> values = AwkwardValues(5, 300);
  MRunningMaximumT<float> a, b, c;
  for (auto* m : {&a, &b, &c}) m->SetWindowSize(9, 0);
  Feed(a, values);
  Feed(b, values);
  EXPECT_TRUE(a.SameRunningValues(b));
  // Another history, or one more value, differs.
  Feed(c, std::vector<float>(values.begin() + 1, values.end()));
  EXPECT_FALSE(a.SameRunningValues(c));
  b.Process(1.0f);
  EXPECT_FALSE(a.SameRunningValues(b));
  // A copy matches, and the two give the same bits from then on.
  c.CopyRunningValues(a);
  EXPECT_TRUE(c.SameRunningValues(a));
  const std::vector<float> more = AwkwardValues(6, 200);
  const std::vector<float> fromA = Feed(a, more), fromC = Feed(c, more);
  for (size_t i = 0; i < more.size(); ++i) ASSERT_EQ(Bits(fromA[i]), Bits(fromC[i])) << i;
  // A window of another length never matches.
  MRunningMaximumT<float> d;
  d.SetWindowSize(8, 0);
  EXPECT_FALSE(a.SameRunningValues(d));
}

// Blocks long enough to go as whole runs give the bits one value at a time gives and leave
// the same window (candidates, position, last value): over ties of both zeros' signs, NaNs
// and infinities (which send a run value by value), levels that rise and fall slowly (long
// queues), silences and the reset's first value, for windows about as long as the runs,
// shorter and longer, and runs of any length among single values.
TEST(RunningMaximum, RunsGiveTheBitsAndWindowOfSingleValues) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::vector<float>> families = {AwkwardValues(21, 3000)};
  std::vector<float> slow(3000), silences(3000), infinite = AwkwardValues(22, 3000);
  for (size_t i = 0; i < slow.size(); ++i) {
    const double t = static_cast<double>(i);
    slow[i] = static_cast<float>(std::abs(std::sin(0.013 * t)) * std::exp(-1e-3 * static_cast<double>(i % 900)));
    silences[i] = (i / 150) % 2 != 0 ? 0.0f : i % 3 == 0 ? -0.0f : static_cast<float>(i % 7) * 1e-38f;
    if (i % 89 == 5) infinite[i] = -inf;
    if (i % 97 == 8) infinite[i] = inf;
  }
  for (float& v : infinite)
    if (v != v) v = -0.0f;
  families.push_back(slow);
  families.push_back(silences);
  families.push_back(infinite);
  std::mt19937 random(31);
  std::uniform_int_distribution<int> pick(0, 7);
  const int lengths[] = {1, 15, 16, 17, 64, 65, 333, 1024};
  for (int window : {15, 16, 17, 40, 64, 97, 241, 1000}) {
    for (size_t f = 0; f < families.size(); ++f) {
      const std::vector<float>& values = families[f];
      MRunningMaximumT<float> runs, single;
      runs.SetWindowSize(window, 0);
      single.SetWindowSize(window, 0);
      for (size_t i = 0; i < values.size();) {
        const size_t n = std::min(values.size() - i, static_cast<size_t>(lengths[pick(random)]));
        std::vector<float> got(values.begin() + static_cast<std::ptrdiff_t>(i),
                               values.begin() + static_cast<std::ptrdiff_t>(i + n));
        runs.ProcessSamples(got.data(), got.data(), static_cast<int>(n));  // in place
        for (size_t k = 0; k < n; ++k)
          ASSERT_EQ(Bits(got[k]), Bits(single.Process(values[i + k])))
              << "window " << window << " family " << f << " index " << i + k;
        ASSERT_TRUE(runs.SameRunningValues(single)) << "window " << window << " family " << f << " index " << i;
        i += n;
      }
    }
  }
}
