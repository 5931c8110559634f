// The editor open while audio plays, under ThreadSanitizer: the race build of the plug-in
// library (every file of it instrumented) loaded as a host loads it, in both formats, its
// editor in a parent window of ours on a private Xvfb. An audio thread of ours plays a loud
// tone whose level swells and falls, at the pace of real time, and automates 8 published
// parameters every block through the format's own road (VST2: setParameter on the audio
// thread; VST3: a point in the processor's queue). The test's main thread is the host's: it
// runs the editor's loop (VST2 idle, the VST3 run loop's pass) and takes our window's events,
// so the editor repaints its meters, knobs and graphs from what the audio thread writes. A
// read of that state which nothing orders against the write ends the process with the
// detector's report (TSAN_OPTIONS=halt_on_error=1).
//
// The test also shows that there was something to read: the picture changes with the tone
// alone (the meters run), and keeps changing while the parameters move. The library's
// audio-thread guard (the guard's counters live here) shows meanwhile that the audio thread
// neither waits for a lock nor allocates while the editor paints. Each round opens a
// new instance and its editor, plays, and closes both again, ten rounds a format.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HostPlugin.h"
#include "support/CountingAllocator.h"
#include "support/XServer.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include "EditorWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
constexpr int kBlock = 256;
constexpr double kRate = 48000;
// HP, LP and gain of panel A, gain of panel B, the swap section's morph and its first
// step, the master's dry/wet and heat: knobs, faders and the step row on every panel.
constexpr int kAutomated[8] = {23, 24, 21, 32, 0, 4, 43, 45};
// How long the parameters move in a round: at least this long and this many blocks (the
// instrumented library runs some thirty times slower than the shipped one, and a loaded
// machine slows it further), which give the editor many heartbeats against many blocks.
constexpr auto kAutomationStretch = std::chrono::milliseconds(2000);
constexpr long kAutomatedBlocks = 200;
// Bound of each wait for the window to show something (a loaded machine is slow, never
// this slow).
constexpr auto kPictureWait = std::chrono::seconds(20);

// The host's audio thread: blocks of a tone at the pace of real time (no catching up when
// a block ran late: a late host drops out, it does not hurry), the automation points before
// each block while automating is set.
class AudioThread {
 public:
  explicit AudioThread(GlarvexHost::PluginInstance& plugin) : m_Plugin(plugin) {
    const GlarvexHost::PluginInfo info = plugin.GetInfo();
    m_In.assign(static_cast<size_t>(info.m_Inputs), std::vector<float>(kBlock, 0.0f));
    m_Out.assign(static_cast<size_t>(info.m_Outputs), std::vector<float>(kBlock, 0.0f));
    for (auto& channel : m_In) m_InPointers.push_back(channel.data());
    for (auto& channel : m_Out) m_OutPointers.push_back(channel.data());
    m_Thread = std::thread([this] { Run(); });
  }
  ~AudioThread() {
    m_Stop = true;
    m_Thread.join();
  }
  void Automate(bool on) { m_Automating = on; }
  long Blocks() const { return m_Blocks.load(); }
  long AutomatedBlocks() const { return m_AutomatedBlocks.load(); }

 private:
  void Run() {
    const auto period = std::chrono::microseconds(static_cast<long>(kBlock / kRate * 1e6));
    auto next = Clock::now();
    int64_t position = 0;
    while (!m_Stop) {
      for (int i = 0; i < kBlock; ++i) {
        const double t = static_cast<double>(position + i) / kRate;
        // 440 Hz, its level between -20 and -1 dBFS over a second: the meters keep moving.
        const double level = 0.1 + 0.8 * (0.5 + 0.5 * std::sin(2 * M_PI * t));
        const float x = static_cast<float>(level * std::sin(2 * M_PI * 440 * t));
        for (auto& channel : m_In) channel[static_cast<size_t>(i)] = x;
      }
      if (m_Automating) {
        // Each parameter sweeps at its own rate through most of its range.
        const double t = static_cast<double>(position) / kRate;
        for (int k = 0; k < 8; ++k)
          m_Plugin.AutomateParameter(kAutomated[k],
                                     static_cast<float>(0.5 + 0.4 * std::sin(2 * M_PI * (0.7 + 0.3 * k) * t)));
        ++m_AutomatedBlocks;
      }
      m_Plugin.Process(m_InPointers.data(), m_OutPointers.data(), kBlock, position);
      position += kBlock;
      ++m_Blocks;
      next += period;
      const auto now = Clock::now();
      if (next > now)
        std::this_thread::sleep_until(next);
      else
        next = now;
    }
  }

  GlarvexHost::PluginInstance& m_Plugin;
  std::vector<std::vector<float>> m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  std::atomic<bool> m_Stop{false};
  std::atomic<bool> m_Automating{false};
  std::atomic<long> m_Blocks{0};
  std::atomic<long> m_AutomatedBlocks{0};
  std::thread m_Thread;
};

class EditorRace : public testsupport::HostWindowTest {
 protected:
  void SetUp() override {
    HostWindowTest::SetUp();
    if (!Opened()) return;
    m_Library = std::make_shared<GlarvexHost::PluginLibrary>(GLARVEX_RACE_LIBRARY);
  }
  void TearDown() override {
    m_Library.reset();
    HostWindowTest::TearDown();
  }
  std::vector<uint32_t> Picture() {
    int width = 0;
    return testsupport::EditorWindowPicture(m_Display, m_Parent, width);
  }
  // One pass of the host's editor loop after another for a while, every 10 ms, our own
  // window's events taken meanwhile.
  void RunEditorLoop(GlarvexHost::PluginInstance& plugin, std::chrono::milliseconds stretch) {
    const auto end = Clock::now() + stretch;
    do {
      plugin.IdleEditor();
      while (XPending(m_Display)) {
        XEvent event;
        XNextEvent(m_Display, &event);
      }
      usleep(10000);
    } while (Clock::now() < end);
  }
  // The picture once two of them 200 ms apart agree (bounded): what the editor shows while
  // nothing plays.
  std::vector<uint32_t> SettledPicture(GlarvexHost::PluginInstance& plugin) {
    std::vector<uint32_t> picture = Picture();
    const auto giveUp = Clock::now() + kPictureWait;
    while (Clock::now() < giveUp) {
      RunEditorLoop(plugin, std::chrono::milliseconds(200));
      std::vector<uint32_t> next = Picture();
      if (!next.empty() && next == picture) break;
      picture = std::move(next);
    }
    return picture;
  }

  std::shared_ptr<GlarvexHost::PluginLibrary> m_Library;
};

TEST_P(EditorRace, TheEditorReadsWhatTheAudioThreadWritesOnlyThroughOrderedRoads) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::unique_ptr<GlarvexHost::PluginInstance> plugin = GlarvexHost::OpenPlugin(GetParam(), m_Library);
    GlarvexHost::ProcessSettings settings;
    settings.m_SampleRate = kRate;
    settings.m_BlockSize = kBlock;
    plugin->Start(settings);
    int width = 0, height = 0;
    ASSERT_TRUE(plugin->OpenEditor(m_Parent, width, height));
    const std::vector<uint32_t> silent = SettledPicture(*plugin);
    ASSERT_FALSE(silent.empty()) << "the editor's window is mapped";
    {
      AudioThread audio(*plugin);
      // The tone alone: the meters move the picture away from the silent one.
      std::vector<uint32_t> playing = silent;
      for (const auto giveUp = Clock::now() + kPictureWait; playing == silent && Clock::now() < giveUp;) {
        RunEditorLoop(*plugin, std::chrono::milliseconds(100));
        playing = Picture();
      }
      EXPECT_TRUE(playing != silent) << "the meters ran (blocks: " << audio.Blocks() << ")";
      EXPECT_EQ(audio.AutomatedBlocks(), 0);

      // The parameters move as well; the picture is taken every 250 ms. Painting never
      // holds the audio thread up: it waits for no lock and allocates nothing meanwhile.
      AudioThreadGuard::Reset();
      audio.Automate(true);
      int changes = 0;
      const auto start = Clock::now();
      for (const auto giveUp = start + std::chrono::seconds(60);
           Clock::now() < giveUp &&
           (Clock::now() < start + kAutomationStretch || audio.AutomatedBlocks() < kAutomatedBlocks || changes < 2);) {
        RunEditorLoop(*plugin, std::chrono::milliseconds(250));
        std::vector<uint32_t> next = Picture();
        changes += next != playing ? 1 : 0;
        playing = std::move(next);
      }
      EXPECT_GE(changes, 2) << "the window kept following";
      EXPECT_GE(audio.AutomatedBlocks(), kAutomatedBlocks);
      EXPECT_EQ(AudioThreadGuard::Waits(), 0) << "blocking lock acquisitions on the audio thread";
      EXPECT_EQ(AudioThreadGuard::Allocations(), 0) << "allocations on the audio thread";
    }
    plugin->CloseEditor();
    plugin->Stop();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorRace, ::testing::Values("vst2", "vst3"),
                         [](const auto& info) { return info.param; });

}  // namespace
