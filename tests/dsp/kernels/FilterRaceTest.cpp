// Two channels running one fused section at once. The section's spin lock must keep the
// second from rebuilding (or reading) the block arrays while the first rebuilds them. Built
// also with ThreadSanitizer (filter_kernels_race_tests), which reports the race itself; here it
// shows as wrong outputs.
#include <atomic>
#include <thread>
#include <vector>

#include "FilterTestSupport.h"

using namespace filter_test;

namespace {

TEST(FilterKernelsRace, TwoThreadsShareOneFusedSection) {
  const int variant = VariantCount() > 1 ? 1 : 0;
  UseVariant(variant);
  const std::vector<float> noise = Noise(512, 21);
  const Coefficients designs[2][2] = {{LowPass(0.05, 0.7), LowPass(0.12, 1.3)},
                                      {LowPass(0.2, 2.0), Peaking(0.08, 1.0, 6.0)}};
  MFilterOrder4 order;
  for (int round = 0; round < 60; ++round) {
    const Coefficients* design = designs[round % 2];
    const MFilter first = MakeFilter(design[0]), second = MakeFilter(design[1]);
    // Every round starts with stale arrays, so both threads race for the rebuild.
    MFilterOrder4InitializePtr(order, first, second);
    std::vector<double> expected(noise.begin(), noise.end());
    PlainSection a{design[0], {}}, b{design[1], {}};
    for (double& x : expected) x = b.Step(a.Step(x));

    std::atomic<int> ready{0};
    std::vector<double> outputs[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        std::vector<double> samples(noise.begin(), noise.end());
        MFilterOrder4State state{};
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        MFilterOrder4ProcessSamplesBlock4Ptr(order, state, samples.data(), int(samples.size()));
        outputs[t] = samples;
      });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 2; ++t)
      for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(outputs[t][i], expected[i], 1e-9) << "round " << round << " thread " << t << " sample " << i;
    EXPECT_EQ(order.arraysDirty, 0);
    EXPECT_EQ(order.arraysLock, 0);
  }
  UseDispatch();
}

}  // namespace
