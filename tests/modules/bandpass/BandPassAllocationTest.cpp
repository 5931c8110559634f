// Processing of the band-pass module allocates nothing after set-up: this binary replaces the
// global allocation functions with counting ones and renders blocks of several lengths
// while both chains glide, change slope and switch on and off.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "modules/bandpass/MNotchway2Plugin.h"

#include "../ratio/RatioTestSupport.h"
#include "support/CountingAllocator.h"

namespace {

TEST(BandPassAllocation, ProcessingAllocatesNothingAfterSetUp) {
  ratio_test::Module<MNotchway2Plugin> module(2, 64);
  MNotchway2Plugin& p = *module.plugin;
  // Longer blocks than set-up was told of are processed whole.
  constexpr int kMax = 700;
  std::vector<float> a(kMax), b(kMax), x(kMax), y(kMax);
  for (int i = 0; i < kMax; ++i) a[i] = b[i] = 0.3f * static_cast<float>(std::sin(0.07 * i));
  float* in[] = {a.data(), b.data()};
  float* out[] = {x.data(), y.data()};
  auto block = [&](int n) { module.Block(in, out, n); };
  block(64);

  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 12; ++k) {
    p.m_HighPassEnable.SetParameterEdited(k % 3 ? 1.0 : 0.0);
    p.m_LowPassEnable.SetParameterEdited(k % 4 ? 1.0 : 0.0);
    p.m_HighPassSlope.SetParameterEdited(k / 11.0);
    p.m_LowPassSlope.SetParameterEdited(1.0 - k / 11.0);
    p.m_HighPassFrequency.SetParameterProcessing(k / 24.0);
    p.m_LowPassQ.SetParameterProcessing(k / 12.0);
    p.m_Gain.SetParameterProcessing(k / 12.0);
    p.m_DryWet.SetParameterProcessing(1.0 - k / 24.0);
    block(k % 2 ? kMax : 64);
    block(32);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(std::isfinite(x[31]));
}

}  // namespace
