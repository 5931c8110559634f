// The built library's VST3 entry driven in the order and on the threads Ardour 7 uses (the
// test host's Ardour order): the state handed round and the switch-on on the host's main
// thread, the switch off and on again on the process thread right before the first block,
// every published value in that block, the blocks on two process threads in turn, the main
// bus in place and the side chain one silent buffer. What it plays of the same input is
// what the test host's own order plays, sample for sample.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "HostPlugin.h"
#include "Render.h"

namespace {

using namespace GlarvexHost;

AudioData RenderIn(bool ardoursOrder, const std::shared_ptr<PluginLibrary>& library, const AudioData& input) {
  std::unique_ptr<PluginInstance> plugin = OpenPlugin("vst3", library);
  RenderOptions options;
  options.m_Settings.m_BlockSize = 1024;
  options.m_Settings.m_ArdoursOrder = ardoursOrder;
  return Render(*plugin, input, options);
}

// Whether the first block's values find the main-thread queue still full of what the
// switch posted is a matter of the message thread's timing, as in Ardour: several rounds,
// each with a fresh instance.
TEST(HostOrder, ArdoursOrderPlaysWhatTheTestHostsOwnOrderPlays) {
  auto library = std::make_shared<PluginLibrary>(ResolveVst3Module(GLARVEX_VST3_BUNDLE));
  const AudioData input = GenerateTestSignal(48000, 0.5, 2);
  const AudioData plain = RenderIn(false, library, input);
  ASSERT_EQ(plain.m_Channels.size(), 2u);
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const AudioData ardour = RenderIn(true, library, input);
    ASSERT_EQ(ardour.m_Channels.size(), plain.m_Channels.size());
    for (size_t c = 0; c < plain.m_Channels.size(); ++c) {
      const std::vector<float>& a = plain.m_Channels[c];
      const std::vector<float>& b = ardour.m_Channels[c];
      ASSERT_EQ(a.size(), b.size());
      size_t first = 0;
      while (first < a.size() && a[first] == b[first]) ++first;
      EXPECT_EQ(first, a.size()) << "channel " << c << ": first differing sample, " << b[first] << " against "
                                 << a[first];
    }
  }
}

}  // namespace
