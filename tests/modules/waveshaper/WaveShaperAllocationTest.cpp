// Processing of the wave-shaping module allocates nothing after set-up: this binary replaces
// the global allocation functions with counting ones and renders blocks, some longer than
// set-up prepared for, while the mode, the switches, the gains, the mix and the graph change.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "modules/waveshaper/MCurlformPlugin.h"

#include "support/CountingAllocator.h"

namespace {

TEST(WaveShaperAllocation, ProcessingAllocatesNothingAfterSetUp) {
  MPluginCreateParams params;
  auto plugin = std::make_unique<MCurlformPlugin>(params);
  plugin->InitializePlugin();
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->m_PreferredMaxBlockSize = 64;
  plugin->Setup();
  MCurlformPlugin& p = *plugin;
  const int longest = 2 * p.GetScratchLength() + 5;
  std::vector<float> a(longest), b(longest), x(longest), y(longest);
  for (int i = 0; i < longest; ++i) a[i] = b[i] = 0.8f * static_cast<float>(std::sin(0.03 * i));
  float* in[] = {a.data(), b.data()};
  float* out[] = {x.data(), y.data()};
  auto block = [&](int n) {
    if (p.TakePendingChange()) p.AnyChangeNotify();
    p.ProcessBasicPlugin(in, out, n);
  };
  block(64);

  MEnvelope& graph = p.GetGraph();
  t_Allocations = 0;
  t_Armed = true;
  for (int k = 0; k < 16; ++k) {
    p.m_Mode.SetParameterEdited((k % 4) / 3.0);
    p.m_Asymmetric.SetParameterEdited(k % 2 ? 1.0 : 0.0);
    p.m_DCBlocker.SetParameterEdited(k % 3 ? 1.0 : 0.0);
    p.m_AGC.SetParameterEdited(k > 7 ? 1.0 : 0.0);
    p.m_InputGain.SetParameterProcessing(k / 16.0);
    p.m_OutputGain.SetParameterProcessing(1.0 - k / 16.0);
    p.m_DryWet.SetParameterProcessing(k / 15.0);
    // A moved point: the curve compiles again within its room.
    graph.Point(1).y = 0.5 + k / 32.0;
    graph.RefreshMirror();
    graph.AdvanceChangeStamp();
    block(k % 5 ? 64 : longest);
  }
  t_Armed = false;
  EXPECT_EQ(t_Allocations, 0);
  EXPECT_TRUE(std::isfinite(x[63]));
  plugin->DestroyPlugin();
}

}  // namespace
