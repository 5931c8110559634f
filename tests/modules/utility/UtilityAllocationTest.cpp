// The utility module's road allocates nothing after set-up with every panel but the
// expression compiler at work: this binary replaces the global allocation functions with
// counting ones. A held delay length allocates nothing once its line has grown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "modules/utility/MKitboxPlugin.h"

#include "../ratio/RatioTestSupport.h"
#include "support/CountingAllocator.h"
#include "support/EditorRounds.h"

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
  p.m_Expression.SetTextFromEditor("0.3*x + 0.2*x1 - 0.3*x2 - 0.1*y1 + 0.4*y2");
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

// An editor thread retypes the formula (valid ones, broken ones, deep ones) and moves the
// delay across its whole range while the audio thread renders 200 blocks, each after the
// change notification: the formula is compiled on the editor's thread and the lines were
// reserved at set-up, so the audio thread allocates nothing. Once the editor stops, the
// module sounds like one set up with the final formula and delay.
TEST(UtilityAllocation, FormulaAndDelayChangesFromAnEditorThreadAllocateNothing) {
  const char* const formulas[] = {"x",        "0.3*x + 0.2*x1 - 0.3*x2",  "sin(x*pi)*p1", "1+",
                                  "tanh(4*x)", "((((x))))*(((y1)))+x4", "if(x>0, x, -x*0.5)", "sqrt(abs(x))*sgn(x)"};
  auto configure = [](MKitboxPlugin& p) {
    p.m_Delay.SetParameterEdited(1.0);
    p.m_ExpressionPanel.SetParameterEdited(1.0);
    p.m_Expression.SetTextFromEditor("0.5*x + 0.25*x1 - 0.125*y1");
    p.m_DelayMilliseconds.SetParameterProcessing(p.m_DelayMilliseconds.m_Value.ValueToRatio(0.002));
    p.m_DelaySamples.m_Value.m_Storage.Set(7);
    p.MarkPendingChange();
  };
  ratio_test::Module<MKitboxPlugin> moved(2, 256), fresh(2, 256);
  configure(*moved.plugin);
  configure(*fresh.plugin);
  constexpr int kBlock = 256;
  std::mt19937 noise(9);
  std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
  std::vector<float> l(kBlock), r(kBlock), a0(kBlock), a1(kBlock), b0(kBlock), b1(kBlock);
  float* in[] = {l.data(), r.data()};
  float* a[] = {a0.data(), a1.data()};
  float* b[] = {b0.data(), b1.data()};
  auto render = [&](bool both) {
    for (auto* channel : {&l, &r})
      for (float& x : *channel) x = sample(noise);
    moved.plugin->MarkPendingChange();
    moved.Block(in, a, kBlock);
    if (both) fresh.Block(in, b, kBlock);
  };
  std::atomic<bool> stop{false};
  EditorRounds rounds;
  std::thread editor([&] {
    MKitboxPlugin& p = *moved.plugin;
    std::mt19937 pick(4);
    std::uniform_real_distribution<double> ratio(0.0, 1.0);
    for (int k = 0; !stop.load(std::memory_order_relaxed); ++k) {
      p.m_Expression.SetTextFromEditor(formulas[k % 8]);
      p.m_DelayMilliseconds.SetParameterProcessing(k % 5 == 0 ? 1.0 : ratio(pick));
      p.m_DelaySamples.m_Value.m_Storage.Set(k % 3 == 0 ? 10000 : static_cast<int>(ratio(pick) * 10000));
      p.MarkPendingChange();
      rounds.Done();
      std::this_thread::yield();
    }
  });
  long allocations;
  {
    Counting counting;  // this thread only
    for (int k = 0; k < 200; ++k) {
      if (k % 4 == 0) rounds.AwaitNext();  // changes between the blocks, however busy the machine
      render(false);
    }
    allocations = counting.Stop();
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0);

  configure(*moved.plugin);
  for (int k = 0; k < 20; ++k) render(true);
  double largest = 0;
  for (int k = 0; k < 10; ++k) {
    render(true);
    for (int i = 0; i < kBlock; ++i)
      largest = std::max({largest, double(std::fabs(a0[i] - b0[i])), double(std::fabs(a1[i] - b1[i]))});
  }
  EXPECT_EQ(largest, 0.0);
  EXPECT_TRUE(moved.plugin->IsExpressionActive());
}

}  // namespace
