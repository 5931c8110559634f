// The bit-manipulation module's voice road and its level-following gain control.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "../ratio/RatioTestSupport.h"
#include "modules/bitmanip/MCrinkletPlugin.h"

namespace {

using Crinklet = ratio_test::Module<MCrinkletPlugin>;

constexpr int kN = 480;

void On(MParameterWithGUI& parameter, bool on) { parameter.SetParameterEdited(on ? 1.0 : 0.0); }

// Stereo sines of two frequencies at amplitude a, samples [start, start + n).
ratio_test::Inputs Sines(int start, int n, double a) {
  ratio_test::Inputs in({{0, 0}}, 2, n);
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 2; ++c)
      in.buffers[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          static_cast<float>(a * std::sin(2 * M_PI * (440.0 + 110.0 * c) * (start + i) / 48000.0));
  return in;
}

// An eight-bit XOR of the word with itself delayed by 1 ms: the voice's own delay lines
// decide the result.
void DelayedXor(MCrinkletPlugin& p) {
  p.m_Bits.m_Value.m_Storage.Set(8);
  ratio_test::Set(p.m_Delay, 0.001);
  On(p.m_Enable[MCrinkletBits::kXor], true);
  for (int k = 0; k < 8; k += 2) On(p.m_Switches[MCrinkletBits::kXor][k], true);
}

// A voice in memory the engine would give it.
struct Voice {
  explicit Voice(MCrinkletPlugin& p, const MVoiceInfo& info)
      : bytes(new std::max_align_t[static_cast<size_t>(p.AllocateVoice(nullptr)) / sizeof(std::max_align_t) + 1]) {
    p.AllocateVoice(Get());
    EXPECT_TRUE(p.CreateVoice(info, Get()));
  }
  ~Voice() { Get()->~MVoiceData(); }
  MVoiceData* Get() { return reinterpret_cast<MVoiceData*>(bytes.get()); }
  std::unique_ptr<std::max_align_t[]> bytes;
};

TEST(CrinkletVoice, EachVoiceRunsTheModulesRoadWithItsOwnHistory) {
  Crinklet reference(2), voiced(2);
  DelayedXor(*reference.plugin);
  DelayedXor(*voiced.plugin);
  MCrinkletPlugin& p = *voiced.plugin;
  MVoiceInfo info;
  Voice first(p, info), second(p, info);
  for (int block = 0; block < 2; ++block) {
    ratio_test::Inputs in = Sines(block * kN, kN, 0.5);
    ratio_test::Outputs expected(2, kN), a(2, kN), b(2, kN);
    reference.Block(in.data(), expected.data(), kN);
    p.ProcessVoicesBefore(kN);
    EXPECT_EQ(p.ProcessVoice(info, first.Get(), in.data(), a.data(), kN, 0), 0);
    EXPECT_EQ(a.buffers, expected.buffers) << "block " << block;
    if (block == 0) continue;
    // A voice started later has no history yet: its first block is the module's first.
    ratio_test::Inputs start = Sines(0, kN, 0.5);
    Crinklet fresh(2);
    DelayedXor(*fresh.plugin);
    ratio_test::Outputs freshOut(2, kN);
    fresh.Block(start.data(), freshOut.data(), kN);
    p.ProcessVoice(info, second.Get(), start.data(), b.data(), kN, 0);
    EXPECT_EQ(b.buffers, freshOut.buffers);
  }
}

TEST(CrinkletVoice, LevelFollowingGainUndoesTheInputGain) {
  // +12 dB in front of a transparent 16-bit road: without the gain control the output is
  // four times the input; with it the output returns to the input's loudness.
  for (bool agc : {false, true}) {
    Crinklet m(2);
    MCrinkletPlugin& p = *m.plugin;
    ratio_test::Set(p.m_LowPassFrequency, 20000.0);
    On(p.m_DCBlocker, false);
    ratio_test::Set(p.m_GainIn, 12.0);
    p.m_GainIn.SetPrevious(p.m_GainIn.GetProcessing());
    On(p.m_AGC, agc);
    double in2 = 0, out2 = 0;
    constexpr int kBlocks = 300;  // three seconds
    for (int block = 0; block < kBlocks; ++block) {
      ratio_test::Inputs in = Sines(block * kN, kN, 0.05);
      ratio_test::Outputs out(2, kN);
      m.Block(in.data(), out.data(), kN);
      // Switched on after the set-up, the gain control measures once the message thread's
      // tick has backed its windows: the first block asked for them.
      if (block == 0) p.BackRequestedRooms();
      if (block < kBlocks - 50) continue;  // the last half second
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kN; ++i) {
          in2 += std::pow(in.buffers[static_cast<size_t>(c)][static_cast<size_t>(i)], 2);
          out2 += std::pow(out.buffers[static_cast<size_t>(c)][static_cast<size_t>(i)], 2);
        }
    }
    const double db = 10 * std::log10(out2 / in2);
    if (agc) EXPECT_NEAR(db, 0.0, 1.0);
    else EXPECT_NEAR(db, 12.0, 0.1);
  }
}

}  // namespace
