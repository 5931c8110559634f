// The level graph paints on the editor's thread while the host's thread runs blocks and sets
// the module up again for other channel counts. Built with ThreadSanitizer together with the
// module's own sources, so that any unsynchronised access to the levels is reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "editors/MGraphEditor.h"
#include "graphics/MDrawer.h"
#include "kernel/MEvent.h"
#include "kernel/MEventProcessor.h"
#include "kernel/MModule.h"
#include "modules/dynamics/MSquashforgePlugin.h"
#include "plugin/MMIDIState.h"

namespace {

// Counts the lines drawn and checks they stay inside the field.
struct CountingDrawer : MDrawer {
  int lines = 0;
  bool inside = true;
  void LineF(const MVector2DT<double>& from, const MVector2DT<double>&, const MLineParams&) override {
    ++lines;
    if (!(from.x >= 0 && from.x <= 100)) inside = false;
  }
  MColor GetColor(MStdColor::Enum) override { return MColor(255, 255, 255, 255); }
};

struct GlobalsUp {
  GlobalsUp() { MGlobalsInitialized = 1; }
  ~GlobalsUp() { MGlobalsInitialized = 0; }
};

TEST(LevelGraphRace, PaintsWhileBlocksRunAndChannelCountsChange) {
  GlobalsUp globals;
  MModule module;
  MPluginCreateParams params{&module, "MSquashforge", ""};
  std::unique_ptr<MSquashforgePlugin> plugin(static_cast<MSquashforgePlugin*>(&MSquashforgePluginInterface(params)));
  plugin->InitializePlugin();
  plugin->m_Switches.m_SleepOnSilence = 0;
  plugin->m_HostSampleRate = 48000;
  plugin->m_FullChannels = 2;
  plugin->Setup();

  MGraphEditor editor;
  editor.m_FieldLeft = 0, editor.m_FieldRight = 100, editor.m_FieldTop = 0, editor.m_FieldBottom = 50;
  std::atomic<bool> stop{false};
  CountingDrawer drawer;
  std::thread painter([&] {
    while (!stop.load()) plugin->m_LevelGraph.Paint(editor, drawer);
  });

  constexpr int kBlock = 64;
  std::vector<std::vector<float>> in(8, std::vector<float>(kBlock)), out(4, std::vector<float>(kBlock));
  MMIDIState transport;
  int phase = 0;
  for (int channels : {2, 4, 2}) {
    plugin->m_FullChannels = channels;
    plugin->m_ChannelMode = channels > 2 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    plugin->Setup();
    for (int b = 0; b < 40; ++b) {
      for (auto& channel : in)
        for (int i = 0; i < kBlock; ++i) channel[size_t(i)] = 0.5f * std::sin(0.03f * float(phase + i));
      phase += kBlock;
      float* ins[8];
      float* outs[4];
      for (int c = 0; c < 8; ++c) ins[c] = in[size_t(c)].data();
      for (int c = 0; c < 4; ++c) outs[c] = out[size_t(c)].data();
      plugin->Full_Process(ins, outs, kBlock, transport);
    }
    // Each processed channel's level is what the graph reads.
    ASSERT_EQ(plugin->m_LevelChannels.load(), std::min(plugin->m_MainChannels, plugin->GetStateChannels()));
    for (int c = 0; c < plugin->m_LevelChannels.load(); ++c)
      EXPECT_FLOAT_EQ(plugin->m_ChannelLevels[size_t(c)].load(),
                      static_cast<float>(plugin->m_ProcessorStates[size_t(c)].level));
  }
  stop = true;
  painter.join();
  EXPECT_TRUE(drawer.inside);
  plugin->DestroyPlugin();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
