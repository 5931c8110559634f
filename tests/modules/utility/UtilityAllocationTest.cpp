// The utility module's road allocates nothing after set-up with every panel but the
// expression compiler at work: this binary replaces the global allocation functions with
// counting ones. A held delay length allocates nothing once its line has grown.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "modules/utility/MKitboxPlugin.h"

#include "../ratio/RatioTestSupport.h"
#include "support/CountingAllocator.h"

namespace {

TEST(UtilityAllocation, EveryPanelRunsWithoutAllocating) {
  ratio_test::Module<MKitboxPlugin> module(2, 64);
  MKitboxPlugin& p = *module.plugin;
  constexpr int kMax = 256;
  std::vector<float> a(kMax), b(kMax), x(kMax), y(kMax);
  for (int i = 0; i < kMax; ++i) a[i] = b[i] = 0.3f * static_cast<float>(std::sin(0.07 * i));
  float* in[] = {a.data(), b.data()};
  float* out[] = {x.data(), y.data()};
  auto block = [&](int n) { module.Block(in, out, n); };
  for (MParameterGroup* g : {&p.m_DCBlocker, &p.m_Delay, &p.m_RMS, &p.m_Envelope, &p.m_Math, &p.m_ExpressionPanel,
                             &p.m_Coder})
    g->SetParameterEdited(1.0);
  p.m_DelaySamples.SetParameterEdited(0.01);
  p.m_Expression.SetText("0.3*x + 0.2*x1 - 0.3*x2 - 0.1*y1 + 0.4*y2");
  p.MarkPendingChange();
  block(64);
  ASSERT_TRUE(p.IsExpressionActive());

  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 12; ++k) {
    p.m_Volume.SetParameterProcessing(k / 12.0);
    p.m_Panorama.SetParameterProcessing(k / 12.0);
    p.m_PanoramaLeft.SetParameterProcessing(k / 24.0);
    p.m_Add.SetParameterProcessing(k / 24.0);
    p.m_Exp.SetParameterProcessing(k / 12.0);
    p.m_Log.SetParameterProcessing(1.0 - k / 12.0);
    p.m_InvertLeft.SetParameterEdited(k % 2);
    p.m_SwapLeftRight.SetParameterEdited(k % 3 ? 1.0 : 0.0);
    p.m_CoderMode.SetParameterEdited(k / 11.0);
    p.m_DCBlockerAttenuation.SetParameterEdited(k / 11.0);
    block(k % 2 ? kMax : 64);
    block(32);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(std::isfinite(x[31]));
}

}  // namespace
