// The multi-input ratio module: stretches, cyclic mode, the bus count's ends, and glides that
// stay within the buses the host hands over.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RatioTestSupport.h"
#include "modules/ratio/MPortioxMultiPlugin.h"

namespace {

using namespace ratio_test;
using Type = MPortioxBlender::MCurveType;
using Multi = Module<MPortioxMultiPlugin>;

// Three stereo buses: bus k holds 10^k on the left and -10^k on the right.
Inputs Three(int n) { return Inputs({{1.0f, -1.0f}, {10.0f, -10.0f}, {100.0f, -100.0f}}, 2, n); }

TEST(MultiRatio, RatioWalksThroughTheInputs) {
  const struct {
    bool cyclic;
    double ratio;
    float left;
  } cases[] = {
      {false, 0.0, 1.0f},        {false, 0.25, 5.5f},       {false, 0.5, 10.0f}, {false, 1.0, 100.0f},
      {true, 1 / 3.0, 10.0f},    {true, 0.5, 55.0f},        {true, 5 / 6.0, 50.5f}, {true, 1.0, 1.0f},
      {true, 0.0, 1.0f},
  };
  for (const auto& c : cases) {
    Multi m(2);
    MPortioxMultiPlugin& p = *m.plugin;
    ASSERT_EQ(p.GetGUIParameterCount(), 3) << "Ratio, Mode and Cyclic mode";
    for (int i = 0; i < p.GetGUIParameterCount(); ++i) {
      const MParameterWithGUI* q = &p.GetParameter(i);
      ASSERT_TRUE(q != &p.m_Gain && q != &p.m_Volume && q != &p.m_Panorama) << "no input controls";
    }
    p.m_InputBusCount = 3;
    Select(p.m_Mode, Type::kLinear);
    p.m_Cyclic.SetParameterEdited(c.cyclic ? 1 : 0);
    Set(p.m_Ratio, c.ratio);
    p.m_Ratio.SetPrevious(c.ratio);
    Inputs in = Three(32);
    Outputs out(2, 32);
    m.Block(in.data(), out.data(), 32);
    EXPECT_NEAR(out.buffers[0][7], c.left, 2e-5) << c.cyclic << " " << c.ratio;
    EXPECT_NEAR(out.buffers[1][7], -c.left, 2e-5) << c.cyclic << " " << c.ratio;
  }
}

TEST(MultiRatio, OneInputIsCopiedAndNoneIsSilence) {
  Multi m(2);
  MPortioxMultiPlugin& p = *m.plugin;
  Set(p.m_Ratio, 0.7);
  p.m_InputBusCount = 1;
  Inputs one({{0.5f, -0.5f}}, 2, 16);
  Outputs out(2, 16);
  m.Block(one.data(), out.data(), 16);
  EXPECT_EQ(out.buffers[0], std::vector<float>(16, 0.5f));
  EXPECT_EQ(out.buffers[1], std::vector<float>(16, -0.5f));
  p.m_InputBusCount = 0;
  m.Block(nullptr, out.data(), 16);
  EXPECT_EQ(out.buffers[0], std::vector<float>(16, 0.0f));
  EXPECT_EQ(out.buffers[1], std::vector<float>(16, 0.0f));
}

TEST(MultiRatio, AGlideOverTheWholeRangeReadsOnlyTheGivenBuses) {
  for (bool cyclic : {false, true}) {
    Multi m(2);
    MPortioxMultiPlugin& p = *m.plugin;
    p.m_InputBusCount = 3;
    Select(p.m_Mode, Type::kLinear);
    p.m_Cyclic.SetParameterEdited(cyclic ? 1 : 0);
    p.m_Ratio.SetPrevious(0.0);
    Set(p.m_Ratio, 1.0);
    const int n = 400;
    // Exactly three buses of two channels on the heap, so reading a fourth one is caught.
    Inputs in = Three(n);
    std::unique_ptr<float*[]> pointers(new float*[6]);
    for (int i = 0; i < 6; ++i) pointers[static_cast<size_t>(i)] = in.pointers[static_cast<size_t>(i)];
    Outputs out(2, n);
    m.Block(pointers.get(), out.data(), n);
    // Without cyclic mode the glide ends next to input 3; in cyclic mode it heads back to 1.
    const float last = out.buffers[0][static_cast<size_t>(n - 1)];
    if (!cyclic) {
      EXPECT_NEAR(last, 100 - 90 * (2.0 / n), 1e-3);
      for (int i = 1; i < n; ++i) ASSERT_GE(out.buffers[0][static_cast<size_t>(i)], out.buffers[0][static_cast<size_t>(i - 1)]);
    } else {
      EXPECT_NEAR(last, 1 + 99 * (3.0 / n), 1e-3);
    }
    EXPECT_FLOAT_EQ(out.buffers[0][0], 1.0f);
    // The next block holds the ratio at its top.
    m.Block(pointers.get(), out.data(), n);
    EXPECT_FLOAT_EQ(out.buffers[0][5], cyclic ? 1.0f : 100.0f);
    // Gliding back down starts exactly at the top: held just below it, the pair is the last
    // two buses (cyclic: the last and the first) at their end, never a fourth bus.
    Set(p.m_Ratio, 0.0);
    m.Block(pointers.get(), out.data(), n);
    EXPECT_NEAR(out.buffers[0][0], cyclic ? 1.0f : 100.0f, 1e-3);
    EXPECT_NEAR(out.buffers[0][static_cast<size_t>(n - 1)], 1 + (cyclic ? 3 : 2) * 9.0 / n, 1e-3);
  }
}

TEST(MultiRatio, TwoInputsMixAsTheRatioModule) {
  for (int type = 0; type < Type::Count; ++type) {
    for (double ratio : {0.0, 0.3, 0.77, 1.0}) {
      Multi multi(2);
      Module<MPortioxPlugin> single(2);
      multi.plugin->m_InputBusCount = 2;
      for (MPortioxPlugin* p : {static_cast<MPortioxPlugin*>(multi.plugin.get()), single.plugin.get()}) {
        Select(p->m_Mode, type);
        Set(p->m_Ratio, ratio);
        p->m_Ratio.SetPrevious(ratio);
      }
      Inputs in({{0.3f, -0.6f}, {0.9f, 0.2f}}, 2, 24);
      Outputs a(2, 24), b(2, 24);
      multi.Block(in.data(), a.data(), 24);
      single.Block(in.data(), b.data(), 24);
      EXPECT_NEAR(a.buffers[0][3], b.buffers[0][3], 1e-6) << type << " " << ratio;
      EXPECT_NEAR(a.buffers[1][3], b.buffers[1][3], 1e-6) << type << " " << ratio;
    }
  }
}

TEST(MultiRatio, ModeAndCyclicChangesAskForARepaint) {
  Multi m(2);
  MPortioxMultiPlugin& p = *m.plugin;
  p.m_InputBusCount = 2;
  Inputs in({{1.0f, 1.0f}, {2.0f, 2.0f}}, 2, 8);
  Outputs out(2, 8);
  m.Block(in.data(), out.data(), 8);
  p.m_EditorRequests.store(0);
  Set(p.m_Ratio, 0.9);
  m.Block(in.data(), out.data(), 8);
  EXPECT_EQ(p.m_EditorRequests.load(), 0);
  p.m_Cyclic.SetParameterEdited(1);
  p.m_Cyclic.NotifyChanged(0, 0, 0);
  m.Block(in.data(), out.data(), 8);
  EXPECT_NE(p.m_EditorRequests.load() & MAudioPlugin::kEditorInvalidate, 0);
}

}  // namespace
