// The bit-manipulation module: parameters, state, control delay and the block road.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../ratio/RatioTestSupport.h"
#include "dsp/kernels/MFilterKernels.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/bitmanip/MCrinkletPlugin.h"
#include "plugin/MPresetManagerPluginGroup.h"

namespace {

using ratio_test::Inputs;
using ratio_test::Outputs;
using Crinklet = ratio_test::Module<MCrinkletPlugin>;
using namespace MCrinkletBits;

constexpr int kN = 256;

std::string Text(const MStringT<4>& wide) {
  const MStringT<60> text(wide);
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

void On(MParameterWithGUI& parameter, bool on) { parameter.SetParameterEdited(on ? 1.0 : 0.0); }
template <class P>
void SetInt(P& parameter, int value) {
  parameter.m_Value.m_Storage.Set(value);
}

// Filters off and every operation off: the output is the decoded words.
void Plain(MCrinkletPlugin& p) {
  ratio_test::Set(p.m_LowPassFrequency, 20000.0);
  On(p.m_DCBlocker, false);
  for (auto& group : p.m_Enable) On(group, false);
}

// The state from stores into to, as a saved session reopens in a fresh module.
void CarryState(MCrinkletPlugin& from, MCrinkletPlugin& to) {
  MXmlItem saved(MStringT<60>("Plugin"));
  MXmlStore store(MXmlStore::kSave, &saved);
  from.Store(store);
  MXmlStore read(0, &saved);
  to.Store(read);
}

// Both buses stereo: main[i] a ramp over -1.2 .. 1.2, side-chain its mirror.
struct Signal {
  Signal() : in({{0, 0}, {0, 0}}, 2, kN), out(2, kN) {
    for (int i = 0; i < kN; ++i) {
      const float x = -1.2f + 2.4f * static_cast<float>(i) / (kN - 1);
      for (int c = 0; c < 2; ++c) {
        in.buffers[static_cast<size_t>(c)][static_cast<size_t>(i)] = x;
        in.buffers[static_cast<size_t>(2 + c)][static_cast<size_t>(i)] = -0.7f * x;
      }
    }
  }
  float Main(int i) const { return in.buffers[0][static_cast<size_t>(i)]; }
  float Side(int i) const { return in.buffers[2][static_cast<size_t>(i)]; }
  float Out(int c, int i) const { return out.buffers[static_cast<size_t>(c)][static_cast<size_t>(i)]; }
  Inputs in;
  Outputs out;
};

TEST(CrinkletModule, ParametersInOrderWithSwitchNames) {
  Crinklet m(2);
  MCrinkletPlugin& p = *m.plugin;
  std::vector<std::string> ids, names;
  for (int i = 0; i < p.GetGUIParameterCount(); ++i) {
    ids.push_back(Text(p.GetParameter(i).m_Identifier));
    names.push_back(Text(p.GetParameter(i).m_Name));
  }
  const std::vector<std::string> globals = {"GainIn", "GainOut", "DryWet", "Globals", "SideChain",
                                            "AGC",    "DCBlocker", "Bits", "Delay", "LP"};
  ASSERT_GE(ids.size(), globals.size());
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 10), globals);
  size_t at = 10;
  // The synchronisation panel, without "Phase".
  while (at < ids.size() && ids[at] != "Enable0") {
    EXPECT_EQ(ids[at].rfind("sync", 0), 0u) << ids[at];
    EXPECT_NE(ids[at], "syncphase");
    ++at;
  }
  EXPECT_GE(at, 13u);
  const char* opNames[] = {"XOR", "Replace", "AND", "OR"};
  ASSERT_EQ(ids.size(), at + 4 * 19);
  for (int op = 0; op < 4; ++op) {
    const std::string index = std::to_string(op);
    EXPECT_EQ(ids[at], "Enable" + index);
    EXPECT_EQ(names[at++], opNames[op]);
    EXPECT_EQ(ids[at++], "Shift" + index);
    EXPECT_EQ(ids[at++], "Rotate" + index);
    for (int k = 1; k <= 16; ++k, ++at) {
      EXPECT_EQ(ids[at], "Bit" + std::to_string(k) + "X" + index);
      EXPECT_EQ(names[at], std::string(opNames[op]) + " " + std::to_string(k));
    }
  }
}

// The operations' identifiers and names refer to one static table of texts, shared by every
// module, instead of a string block of each module's own.
TEST(CrinkletModule, OperationTextsAreOneTableForEveryModule) {
  Crinklet a(2), b(2);
  auto shared = [](const MStringT<4>& x, const MStringT<4>& y) {
    return x.GetConstantText() != nullptr && x.GetConstantText() == y.GetConstantText();
  };
  for (int op = 0; op < MCrinkletPlugin::kOperations; ++op) {
    MCrinkletPlugin& p = *a.plugin;
    MCrinkletPlugin& q = *b.plugin;
    EXPECT_TRUE(shared(p.m_Enable[op].m_Identifier, q.m_Enable[op].m_Identifier)) << op;
    EXPECT_TRUE(shared(p.m_Shift[op].m_Identifier, q.m_Shift[op].m_Identifier)) << op;
    EXPECT_TRUE(shared(p.m_Rotate[op].m_Identifier, q.m_Rotate[op].m_Identifier)) << op;
    for (int k = 0; k < 16; ++k) {
      EXPECT_TRUE(shared(p.m_Switches[op][k].m_Identifier, q.m_Switches[op][k].m_Identifier)) << op << " " << k;
      EXPECT_TRUE(shared(p.m_Switches[op][k].m_Name, q.m_Switches[op][k].m_Name)) << op << " " << k;
    }
  }
}

TEST(CrinkletModule, StateWithEveryKeyMissingLoadsTheDefaults) {
  Crinklet m(2);
  MCrinkletPlugin& p = *m.plugin;
  On(p.m_Enable[0], false);
  On(p.m_Enable[3], true);
  SetInt(p.m_Shift[3], -5);
  On(p.m_Rotate[1], false);
  On(p.m_DCBlocker, false);
  On(p.m_Switches[2][4], true);
  SetInt(p.m_Bits, 3);
  ratio_test::Set(p.m_LowPassFrequency, 500.0);
  {
    // A saved state brings the changes into a fresh module.
    Crinklet other(2);
    CarryState(p, *other.plugin);
    EXPECT_EQ(other.plugin->m_Shift[3].m_Value.m_Storage.GetRaw(), -5);
    EXPECT_TRUE(other.plugin->m_Switches[2][4].IsOn());
    EXPECT_FALSE(other.plugin->m_Enable[0].IsOn());
  }
  MXmlItem empty(MStringT<60>("Plugin"));
  MXmlStore load(0, &empty);
  p.Store(load);
  EXPECT_TRUE(p.m_Enable[0].IsOn());
  for (int op = 1; op < 4; ++op) EXPECT_FALSE(p.m_Enable[op].IsOn()) << op;
  EXPECT_EQ(p.m_Shift[3].m_Value.m_Storage.GetRaw(), 2);
  EXPECT_EQ(p.m_Shift[0].m_Value.m_Storage.GetRaw(), 0);
  for (int op = 0; op < 4; ++op) EXPECT_TRUE(p.m_Rotate[op].IsOn()) << op;
  for (int op = 0; op < 4; ++op)
    for (int k = 0; k < 16; ++k) EXPECT_FALSE(p.m_Switches[op][k].IsOn()) << op << " " << k;
  EXPECT_TRUE(p.m_DCBlocker.IsOn());
  EXPECT_FALSE(p.m_AGC.IsOn());
  EXPECT_FALSE(p.m_SideChain.IsOn());
  EXPECT_EQ(p.m_Bits.m_Value.m_Storage.GetRaw(), 8);
  EXPECT_NEAR(p.m_LowPassFrequency.GetProcessing(), 8000.0, 1e-6);
  EXPECT_NEAR(p.m_LowPassFrequency.TransformToStore(20000.0), 4.301029995663981, 1e-12);
}

// Every operation offers presets of its own ("MCrinkletProcessor"), made only when used: a
// set-up makes none, a state keeps an operation's current preset through a fresh module.
TEST(CrinkletModule, OperationPresetsAreMadeWhenFirstUsed) {
  Crinklet m(2);
  MCrinkletPlugin& p = *m.plugin;
  for (int op = 0; op < 4; ++op) {
    EXPECT_TRUE(p.m_Enable[op].HasPresets()) << op;
    EXPECT_EQ(p.m_Enable[op].m_PresetManager, nullptr) << op;
  }
  MPresetManager* manager = p.m_Enable[2].GetPresetManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(Text(manager->m_Name), "MCrinkletProcessor");
  ASSERT_NE(dynamic_cast<MPresetManagerPluginGroup*>(manager), nullptr);
  EXPECT_EQ(&static_cast<MPresetManagerPluginGroup*>(manager)->m_GroupTarget.m_Group, &p.m_Enable[2]);
  EXPECT_EQ(p.m_Enable[2].GetPresetManager(), manager) << "made once";
  manager->m_State.m_Identifier = "Factory~Wide";

  Crinklet other(2);
  CarryState(p, *other.plugin);
  for (int op = 0; op < 4; ++op) EXPECT_EQ(other.plugin->m_Enable[op].m_PresetManager != nullptr, op == 2) << op;
  ASSERT_NE(other.plugin->m_Enable[2].m_PresetManager, nullptr);
  EXPECT_EQ(Text(other.plugin->m_Enable[2].m_PresetManager->m_State.m_Name), "Wide");
}

// Without a control signal, per operation and switches, against the word rule.
TEST(CrinkletModule, OperationsWithoutControlSignalThroughTheModule) {
  struct Case {
    const char* what;
    int bits;
    int op;
    std::vector<int> switches;  // numbers 1..16
    int shift;
    uint32_t (*word)(uint32_t w, const Width& width);
  };
  const Case cases[] = {
      {"AND, no switch", 8, kAnd, {}, 0, [](uint32_t, const Width&) { return 0u; }},
      {"AND, switches 1..8", 8, kAnd, {1, 2, 3, 4, 5, 6, 7, 8}, 0, [](uint32_t w, const Width&) { return w; }},
      {"XOR 2 at 4 bits", 4, kXor, {2}, 0, [](uint32_t w, const Width&) { return w ^ 4u; }},
      {"XOR 1 at 8 bits", 8, kXor, {1}, 0, [](uint32_t w, const Width&) { return w ^ 128u; }},
      {"Replace, shift 1, all", 8, kReplace, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 1,
       [](uint32_t w, const Width& width) { return ((w >> 1) | (w << (width.bits - 1))) & width.full; }},
      {"XOR, shift +12, rotate", 8, kXor, {1, 2, 3, 4, 5, 6, 7, 8}, 12, [](uint32_t w, const Width&) { return w; }},
      {"AND, shift +12, rotate", 8, kAnd, {1, 2, 3, 4}, 12, [](uint32_t w, const Width&) { return w & 0x0Fu; }},
      {"OR, shift +12, rotate", 8, kOr, {1, 2, 3, 4, 5, 6, 7, 8}, 12, [](uint32_t w, const Width&) { return w; }},
      {"one bit", 1, kXor, {}, 0, [](uint32_t w, const Width&) { return w; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crinklet m(2);
    MCrinkletPlugin& p = *m.plugin;
    Plain(p);
    SetInt(p.m_Bits, c.bits);
    On(p.m_Enable[c.op], true);
    SetInt(p.m_Shift[c.op], c.shift);
    for (int k : c.switches) On(p.m_Switches[c.op][k - 1], true);
    Signal s;
    m.Block(s.in.data(), s.out.data(), kN);
    const Width width(c.bits);
    for (int i = 0; i < kN; ++i) {
      const float expected = DecodeWord(c.word(EncodeWord(s.Main(i), width), width), width);
      ASSERT_EQ(s.Out(0, i), expected) << i;
      ASSERT_EQ(s.Out(1, i), expected) << i;
    }
  }
}

TEST(CrinkletModule, OneBitTurnsSilenceIntoMinusOne) {
  Crinklet m(2);
  MCrinkletPlugin& p = *m.plugin;
  Plain(p);
  SetInt(p.m_Bits, 1);
  Inputs in({{0, 0}, {0, 0}}, 2, 64);
  Outputs out(2, 64);
  m.Block(in.data(), out.data(), 64);
  for (float y : out.buffers[0]) ASSERT_EQ(y, -1.0f);
}

TEST(CrinkletModule, ControlDelayFromTimeOrTempo) {
  Crinklet m(2);
  MCrinkletPlugin& p = *m.plugin;
  ratio_test::Set(p.m_Delay, 0.001);
  EXPECT_EQ(p.ComputeControlDelay(), 48);
  ratio_test::Set(p.m_Delay, 0.0);
  EXPECT_EQ(p.ComputeControlDelay(), 0);

  ratio_test::Set(p.m_Delay, 0.001);
  On(p.m_HostSync.m_Enabled, true);
  p.m_HostSync.Update();
  p.m_MIDIState.m_Tempo = 120;
  const int synced = p.m_HostSync.ProcessNoPhase(p.m_MIDIState, 48000);
  ASSERT_GT(synced, 2);
  EXPECT_EQ(p.ComputeControlDelay(), synced / 2);
  p.m_MIDIState.m_Tempo = 0;  // no usable tempo
  EXPECT_EQ(p.ComputeControlDelay(), 0);
  p.m_MIDIState.m_Tempo = 120;
  p.m_HostSync.m_Divisor = -4;  // a negative count
  EXPECT_LT(p.m_HostSync.ProcessNoPhase(p.m_MIDIState, 48000), 0);
  EXPECT_EQ(p.ComputeControlDelay(), 0);

  // Through a block: no delay runs, the control is the word itself.
  Signal s;
  On(p.m_Enable[0], true);
  m.plugin->AnyChangeNotify();
  p.m_HostSync.m_Divisor = -4;
  p.ProcessBasicPlugin(s.in.data(), s.out.data(), kN);
  EXPECT_EQ(p.GetOwnVoice().m_Delays[0].GetDelay(), 0);
  p.m_MIDIState.m_Tempo = 0;
  p.m_HostSync.Update();
  p.ProcessBasicPlugin(s.in.data(), s.out.data(), kN);
  EXPECT_EQ(p.GetOwnVoice().m_Delays[0].GetDelay(), 0);
}

// With a control signal: the control words come from the input before the input gain.
TEST(CrinkletModule, ControlWordsIgnoreTheInputGain) {
  auto run = [](double gainDB, bool replaceAll) {
    Crinklet m(2);
    MCrinkletPlugin& p = *m.plugin;
    Plain(p);
    ratio_test::Set(p.m_Delay, 0.0001);  // 5 samples
    ratio_test::Set(p.m_GainIn, gainDB);
    p.m_GainIn.SetPrevious(p.m_GainIn.GetProcessing());
    On(p.m_Enable[replaceAll ? kReplace : kXor], true);
    if (replaceAll)
      for (int k = 0; k < 16; ++k) On(p.m_Switches[kReplace][k], true);
    Signal s;
    m.Block(s.in.data(), s.out.data(), kN);
    return s.out.buffers[0];
  };
  // Every bit replaced: the output is the delayed, encoded input whatever the gain.
  const auto a = run(0, true), b = run(12, true);
  EXPECT_EQ(a, b);
  Signal s;
  const Width width(8);
  EXPECT_EQ(a[100], DecodeWord(EncodeWord(s.Main(95), width), width));
  // No bit chosen: the main words, which follow the gain.
  EXPECT_NE(run(0, false), run(12, false));
}

TEST(CrinkletModule, WithDelayShiftByTheWidthEqualsNoShift) {
  auto run = [](int shift, bool sideChain, double delay) {
    Crinklet m(2);
    MCrinkletPlugin& p = *m.plugin;
    Plain(p);
    ratio_test::Set(p.m_Delay, delay);
    On(p.m_SideChain, sideChain);
    On(p.m_Enable[kXor], true);
    SetInt(p.m_Shift[kXor], shift);
    for (int k : {1, 3, 6, 8}) On(p.m_Switches[kXor][k - 1], true);
    Signal s;
    m.Block(s.in.data(), s.out.data(), kN);
    return s.out.buffers[1];
  };
  EXPECT_EQ(run(8, false, 0.001), run(0, false, 0.001));
  EXPECT_EQ(run(8, true, 0.0), run(0, true, 0.0));
  // Without a control signal shift 0 takes the plain form, so they differ.
  EXPECT_NE(run(8, false, 0.0), run(0, false, 0.0));
  // The undelayed side-chain is the control: XOR against it.
  const auto out = run(0, true, 0.0);
  Signal s;
  const Width width(8);
  for (int i = 0; i < kN; ++i) {
    const uint32_t w = EncodeWord(s.Main(i), width) ^ (EncodeWord(s.Side(i), width) & 0xA5u);
    ASSERT_EQ(out[static_cast<size_t>(i)], DecodeWord(w, width)) << i;
  }
}

TEST(CrinkletModule, LowPassSwitchesOffAtItsTopAndFollowsTheRate) {
  Crinklet m(2);
  MCrinkletPlugin& p = *m.plugin;
  Signal s;
  m.Block(s.in.data(), s.out.data(), kN);
  EXPECT_TRUE(p.IsLowPassActive());
  ratio_test::Set(p.m_LowPassFrequency, 20000.0);
  m.Block(s.in.data(), s.out.data(), kN);
  EXPECT_FALSE(p.IsLowPassActive());
  ratio_test::Set(p.m_LowPassFrequency, 19999.99);
  m.Block(s.in.data(), s.out.data(), kN);
  EXPECT_TRUE(p.IsLowPassActive());

  ratio_test::Set(p.m_LowPassFrequency, 8000.0);
  p.m_HostSampleRate = 96000;
  p.Setup();
  m.Block(s.in.data(), s.out.data(), kN);
  MFilter designed = p.GetLowPass();
  MFilter expected;
  expected.Initialize(MFilterType::LowPass, 0.0, 8000.0, 96000.0, 0.7071067811865476);
  std::vector<float> a(64, 0.0f), b(64, 0.0f);
  a[0] = b[0] = 1.0f;
  MFilterState sa{}, sb{};
  MFilterProcessSamplesFloatPtr(designed, sa, a.data(), a.data(), 64);
  MFilterProcessSamplesFloatPtr(expected, sb, b.data(), b.data(), 64);
  EXPECT_EQ(a, b);

  ratio_test::Set(p.m_Delay, 10.0);
  EXPECT_EQ(p.GetTailSamples(), 0);
}

TEST(CrinkletModule, DefaultModuleQuantisesAndFilters) {
  Crinklet m(2);
  MCrinkletPlugin& p = *m.plugin;
  // Long silence: the DC blocker removes the offset of the 8-bit word of silence.
  Inputs in({{0, 0}, {0, 0}}, 2, 512);
  Outputs out(2, 512);
  for (int b = 0; b < 400; ++b) m.Block(in.data(), out.data(), 512);
  EXPECT_LT(std::fabs(out.buffers[0][511]), 1e-5f);
  // Without the DC blocker the offset stays.
  On(p.m_DCBlocker, false);
  for (int b = 0; b < 50; ++b) m.Block(in.data(), out.data(), 512);
  EXPECT_NEAR(out.buffers[0][511], -0.0039215088f, 1e-5f);
}

TEST(CrinkletModule, ScratchCoversTheMaximumBlockWithADelayedControl) {
  Crinklet m(2, 64);
  MCrinkletPlugin& p = *m.plugin;
  EXPECT_GE(p.GetScratchLength(), 64);
  Plain(p);
  On(p.m_Enable[kXor], true);
  On(p.m_Switches[kXor][0], true);
  ratio_test::Set(p.m_Delay, 0.0001);
  const int n = p.GetScratchLength();
  Inputs in({{0.5f, 0.5f}, {0, 0}}, 2, n);
  Outputs out(2, n);
  m.Block(in.data(), out.data(), n);
  const Width width(8);
  // XOR 1 inverts the top bit of the delayed input's word (silence for the first samples).
  EXPECT_EQ(out.buffers[0][2], DecodeWord(EncodeWord(0.5f, width) ^ (EncodeWord(0.0f, width) & 128u), width));
  EXPECT_EQ(out.buffers[1][static_cast<size_t>(n - 1)], DecodeWord(EncodeWord(0.5f, width) ^ 128u, width));
}

}  // namespace

namespace {

// Blocks longer than the stack's pieces sound as whole blocks: the decoded words through the
// low-pass run over each block at once, bit for bit, whatever rest the last piece has. The
// filters take four samples a group from eight on, so a short last piece would round its
// samples differently now and then: a low cut-off, where the two forms part furthest, and a
// few hundred blocks show it.
TEST(CrinkletModule, LongBlocksInPiecesGiveTheWholeBlocksOutput) {
  const Width width(8);
  constexpr int kPiece = MCrinkletPlugin::kPiece;
  for (int n : {8, kPiece + 4, kPiece + 5, kPiece + 7, 300, 2 * kPiece + 5, 4 * kPiece + 6}) {
    Crinklet m(2, 2048);
    MCrinkletPlugin& p = *m.plugin;
    Plain(p);
    ratio_test::Set(p.m_LowPassFrequency, 30.0);
    Inputs in({{0, 0}, {0, 0}}, 2, n);
    Outputs out(2, n);
    std::vector<float> expected(static_cast<size_t>(n));
    MFilterState state{};
    int at = 0;
    for (int b = 0; b < 200; ++b) {
      for (int i = 0; i < n; ++i, ++at)
        in.buffers[0][static_cast<size_t>(i)] =
            0.8f * static_cast<float>(std::sin(0.05 * at) + 0.2 * std::sin(1.3 * at));
      m.Block(in.data(), out.data(), n);
      ASSERT_TRUE(p.IsLowPassActive());
      for (int i = 0; i < n; ++i)
        expected[static_cast<size_t>(i)] = DecodeWord(EncodeWord(in.buffers[0][static_cast<size_t>(i)], width), width);
      MFilter lowPass = p.GetLowPass();
      MFilterProcessSamplesFloatPtr(lowPass, state, expected.data(), expected.data(), n);
      ASSERT_EQ(out.buffers[0], expected) << n << " samples a block, block " << b;
    }
  }
}

}  // namespace
