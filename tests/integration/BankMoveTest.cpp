// Bank moves of the product's "Bit Pattern" (the bank of the nested grid "Bit Blend")
// through the built library, as hosts render: at full speed while they say real time or say
// offline only in their blocks, at real-time pace with short blocks, and offline in a host
// that serialises its calls with the plug-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "RenderHelpers.h"
#include "Render.h"

namespace {

using namespace GlarvexHost;

std::shared_ptr<PluginLibrary> Library(const char* path) { return std::make_shared<PluginLibrary>(path); }

std::shared_ptr<PluginLibrary> LibraryOf(const std::string& format) {
  return Library(format == "vst2" ? GLARVEX_LIBRARY : ResolveVst3Module(GLARVEX_VST3_BUNDLE).c_str());
}

// Blocks of n frames in which every channel holds exact digital silence.
int SilentBlocks(const AudioData& audio, int n) {
  int silent = 0;
  for (int64_t start = 0; start + n <= audio.GetFrames(); start += n) {
    bool zero = true;
    for (const std::vector<float>& channel : audio.m_Channels)
      for (int64_t i = start; i < start + n && zero; ++i) zero = channel[i] == 0.0f;
    if (zero) ++silent;
  }
  return silent;
}

// The difference of a from b over frames [from, to) in dB of full scale (root mean square
// over all channels).
double DifferenceDBFS(const AudioData& a, const AudioData& b, int64_t from = 0, int64_t to = INT64_MAX) {
  double sum = 0;
  int64_t count = 0;
  for (size_t c = 0; c < a.m_Channels.size() && c < b.m_Channels.size(); ++c)
    for (int64_t i = from; i < to && i < a.GetFrames() && i < b.GetFrames(); ++i, ++count) {
      const double d = static_cast<double>(a.m_Channels[c][i]) - b.m_Channels[c][i];
      sum += d * d;
    }
  return 10 * std::log10(sum / static_cast<double>(std::max<int64_t>(count, 1)) + 1e-30);
}

float Bank(int k) { return static_cast<float>(k / 9.0); }

// Four "Bit Pattern" steps, "Morph" halfway (where the patterns sound apart), rendered at
// full speed by a host that says it renders in real time: no block is a hole. A VST3 host
// that says offline in every block (not in its set-up) gets the offline render, the same
// samples every time. A VST2 host that answers the process level with 0 gets real-time
// processing, whose macro controls step a glide in longer pieces than offline: once the
// selector's glide and the effect's memory of it are over (0.7 s), each pattern plays as
// in the offline render.
TEST(BankMoves, AFullSpeedRenderInRealTimeModeHasNoHoleAndPlaysTheOfflinePatterns) {
  const AudioData input = GenerateTestSignal(48000, 5.0, 2);
  constexpr int64_t kStep = 48000, kSettled = 33600;
  const std::vector<AutomationPoint> moves{{0, 0, 0.5f},          {0, 1, Bank(4)},          {kStep, 1, Bank(6)},
                                           {2 * kStep, 1, Bank(1)}, {3 * kStep, 1, Bank(8)}, {4 * kStep, 1, Bank(3)}};
  for (const std::string format : {"vst2", "vst3"}) {
    SCOPED_TRACE(format);
    auto library = LibraryOf(format);
    auto render = [&](bool offline) {
      auto plugin = OpenPlugin(format, library);
      RenderOptions options;
      options.m_Settings.m_BlockSize = 512;
      options.m_Settings.m_Offline = offline;
      options.m_Settings.m_NoProcessLevel = !offline;
      options.m_Settings.m_OfflineInBlocksOnly = !offline;
      options.m_Automation = moves;
      return Render(*plugin, input, options);
    };
    const AudioData offline = render(true);
    ASSERT_EQ(offline.GetFrames(), input.GetFrames());
    EXPECT_EQ(SilentBlocks(offline, 512), 0) << "offline";
    AudioData first;
    for (int run = 0; run < 4; ++run) {
      SCOPED_TRACE(run);
      const AudioData fast = render(false);
      ASSERT_EQ(fast.GetFrames(), input.GetFrames());
      EXPECT_EQ(SilentBlocks(fast, 512), 0) << "silent blocks";
      if (format == "vst3") {
        EXPECT_LT(DifferenceDBFS(fast, offline), -100) << "from the offline render";
        if (run == 0) first = fast;
        else EXPECT_LT(DifferenceDBFS(fast, first), -290) << "from the first render";
        continue;
      }
      for (int64_t step = 0; step < 5; ++step)
        EXPECT_LT(DifferenceDBFS(fast, offline, step * kStep + kSettled, (step + 1) * kStep), -100)
            << "pattern " << step << " from the offline render";
    }
  }
}

// At real-time pace (each block at its time on the clock) ten "Bit Pattern" moves: no block
// is silent (a load used to hold out the blocks for milliseconds), none is the untouched
// input, and none is more than 3 dB louder than the loudest block of the patterns' own
// renders (each with its bank from the first block on).
TEST(BankMoves, AtRealTimePaceNoMoveHoldsOutABlockOrPlaysABurst) {
  struct Case {
    const char* format;
    int block;
  };
  const AudioData input = GenerateTestSignal(48000, 2.2, 2);
  for (const Case& c : {Case{"vst2", 64}, Case{"vst2", 256}, Case{"vst3", 64}}) {
    SCOPED_TRACE(std::string(c.format) + ", " + std::to_string(c.block) + " frames");
    auto library = LibraryOf(c.format);
    auto render = [&](std::vector<AutomationPoint> moves, bool offline) {
      auto plugin = OpenPlugin(c.format, library);
      RenderOptions options;
      options.m_Settings.m_BlockSize = c.block;
      options.m_Settings.m_Offline = offline;
      options.m_Automation = std::move(moves);
      if (!offline) PaceInRealTime(options, 48000);
      return Render(*plugin, input, options);
    };
    double steady = -300;
    for (int k : {4, 5, 6}) steady = std::max(steady, LoudestBlockDecibels(render({{0, 1, Bank(k)}}, true), c.block));
    std::vector<AutomationPoint> moves{{0, 1, Bank(4)}};
    for (int k = 1; k <= 10; ++k) moves.push_back({k * 9600, 1, Bank(k % 2 ? 6 : 4)});
    const AudioData moved = render(moves, false);
    ASSERT_EQ(moved.GetFrames(), input.GetFrames());
    EXPECT_EQ(SilentBlocks(moved, c.block), 0) << "silent blocks";
    int untouched = 0;
    for (int64_t start = 0; start + c.block <= moved.GetFrames(); start += c.block) {
      bool same = true;
      for (size_t ch = 0; ch < moved.m_Channels.size() && same; ++ch)
        for (int64_t i = start; i < start + c.block && same; ++i) same = moved.m_Channels[ch][i] == input.m_Channels[ch][i];
      if (same) ++untouched;
    }
    EXPECT_EQ(untouched, 0) << "blocks that are the untouched input";
    EXPECT_LE(LoudestBlockDecibels(moved, c.block), steady + 3) << steady << " dB the loudest of the patterns alone";
  }
}

// A VST3 host that keeps its blocks whole puts a "Bit Pattern" move into the queue of the
// block that holds it, at its offset there (Ardour does while it exports, saying offline
// in each block): the block plays the old pattern up to that sample and the new one from
// it, as where a host cuts the block there and keeps its blocks in their places (a VST2
// host does). The moves fall at several offsets of 1024- and 700-frame blocks, two of them
// into one block; the new pattern used to sound from the start of the block.
TEST(BankMoves, AMoveInsideAVst3BlockIsHeardFromItsSample) {
  const AudioData input = GenerateTestSignal(48000, 3.5, 2);
  const std::vector<AutomationPoint> moves{{0, 0, 0.5f},          {0, 1, Bank(9)},         {48000, 1, Bank(3)},
                                           {96000, 1, Bank(7)}, {96200, 1, Bank(5)}, {144000, 1, Bank(0)}};
  struct Case {
    int block;
    bool offlineInBlocksOnly;
  };
  auto library = LibraryOf("vst3");
  for (const Case c : {Case{1024, true}, Case{700, false}}) {
    SCOPED_TRACE(std::to_string(c.block) + " frames" + (c.offlineInBlocksOnly ? ", offline in the blocks only" : ""));
    auto render = [&](RenderOptions::Delivery delivery) {
      auto plugin = OpenPlugin("vst3", library);
      RenderOptions options;
      options.m_Settings.m_BlockSize = c.block;
      options.m_Settings.m_Offline = true;
      options.m_Settings.m_OfflineInBlocksOnly = c.offlineInBlocksOnly;
      options.m_Automation = moves;
      options.m_Delivery = delivery;
      return Render(*plugin, input, options);
    };
    const AudioData cut = render(RenderOptions::Delivery::kCutOnGrid);
    const AudioData whole = render(RenderOptions::Delivery::kInBlocks);
    ASSERT_EQ(cut.GetFrames(), input.GetFrames());
    ASSERT_EQ(whole.GetFrames(), input.GetFrames());
    EXPECT_LT(DifferenceDBFS(whole, cut), -290) << "from the render cut at the moves";
  }
}

// A host that holds one mutex around its process call and takes it in its callback handler
// renders offline with "Morph" automated at every block: the message thread never calls the
// host while an offline block waits for it (it used to, and the block then waited 10 s for
// it), so the render keeps the pace of the same render in a host that does not serialise.
TEST(BankMoves, AnOfflineRenderInAHostThatSerialisesItsCallsKeepsItsPace) {
  const AudioData input = GenerateTestSignal(48000, 1.5, 2);
  std::vector<AutomationPoint> automation;
  for (int64_t at = 0; at < input.GetFrames(); at += 512)
    automation.push_back({at, 0, static_cast<float>(0.5 + 0.4 * std::sin(static_cast<double>(at) / 5000.0))});
  auto library = Library(GLARVEX_LIBRARY);
  // Seconds, or a throw once limit seconds passed (a render that waits on the host would
  // take minutes).
  auto render = [&](bool serialised, double limit) {
    auto plugin = OpenPlugin("vst2", library);
    RenderOptions options;
    options.m_Settings.m_BlockSize = 512;
    options.m_Settings.m_Offline = true;
    options.m_Settings.m_SerialisedCalls = serialised;
    options.m_Automation = automation;
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    options.m_Progress = [&](int64_t, int64_t) {
      if (seconds() > limit) throw std::runtime_error("the render took too long");
    };
    const AudioData output = Render(*plugin, input, options);
    EXPECT_EQ(output.GetFrames(), input.GetFrames());
    return seconds();
  };
  const double plain = render(false, 600);
  double serialised = 0;
  EXPECT_NO_THROW(serialised = render(true, 2 * plain + 5)) << plain << " s without serialising";
  EXPECT_LE(serialised, 2 * plain + 0.5) << plain << " s without serialising";
}

}  // namespace
