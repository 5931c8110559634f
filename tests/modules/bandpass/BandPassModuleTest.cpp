// The band-pass module: parameters, slope table, block road, gliding redesign, section limit,
// tail, twin and catalogue row.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

#include "../ratio/RatioTestSupport.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/bandpass/MNotchway2Plugin.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"

namespace {

using ratio_test::Inputs;
using ratio_test::Outputs;
using BandPass = ratio_test::Module<MNotchway2Plugin>;
using Chain = MNotchway2Plugin::Chain;

constexpr int kN = 64;
constexpr double kFs = 48000;
// Base-ten logarithm of 4000. The frequency parameters hold log10 of hertz, so 3.0 sets 1 kHz and
// 4.0 sets 10 kHz.
constexpr double kLog4k = 3.6020599913279625;

std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

void On(MParameterWithGUI& parameter, bool on) { parameter.SetParameterEdited(on ? 1.0 : 0.0); }

// The processing value becomes the remembered one: no glide in the next block.
template <class P>
void Settle(P& parameter) {
  parameter.SetPrevious(parameter.GetProcessing());
}

// A stereo signal: left a sine of the given frequency, right its negative.
struct Sine {
  // The phase runs on over all n samples, so consecutive blocks join without a step. Opposite
  // signs in the two channels make a swap between them show up in the output.
  Sine(int n, double hz, double amplitude = 0.5) : in({{0, 0}}, 2, n), out(2, n) {
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / kFs));
      in.buffers[0][static_cast<size_t>(i)] = x;
      in.buffers[1][static_cast<size_t>(i)] = -x;
    }
  }
  // Block k of kN samples.
  void Run(BandPass& m, int k) {
    // The module keeps its filter history between calls, so blocks must be run in rising k, and
    // the signal must hold at least (k + 1) × kN samples.
    float* i[] = {in.buffers[0].data() + k * kN, in.buffers[1].data() + k * kN};
    float* o[] = {out.buffers[0].data() + k * kN, out.buffers[1].data() + k * kN};
    m.Block(i, o, kN);
  }
  Inputs in;
  Outputs out;
};

// Covers `from` up to but not including `to`. The range must not be empty, since the mean would
// then be 0 / 0.
double Rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(to - from));
}

TEST(BandPassModule, ParametersInOrderWithTheirDefaults) {
  BandPass m(2);
  MNotchway2Plugin& p = *m.plugin;
  const char* ids[] = {"depth", "gain", "HPEnable", "HPF", "HPQ", "HPSlope", "LPEnable", "LPF", "LPQ", "LPSlope"};
  ASSERT_GE(p.GetGUIParameterCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Text(MStringT<60>(p.GetParameter(i).m_Identifier)), ids[i]) << i;
  EXPECT_EQ(p.m_DryWet.GetProcessing(), 1.0);
  EXPECT_FALSE(p.m_DryWet.HasFlag(MParameter::kAnyChangeNotification));
  EXPECT_TRUE(p.m_Gain.HasFlag(MParameter::kAnyChangeNotification));
  EXPECT_EQ(p.m_DryWet.m_RegistrationNumber, 62);
  EXPECT_EQ(p.m_Gain.m_RegistrationNumber, 62);
  // 10^1.30103 is 20 Hz and 10^4.30103 is 20 kHz. The default Q is 1 / √2.
  EXPECT_DOUBLE_EQ(p.m_HighPassFrequency.GetProcessing(), 1.3010299956639813);
  EXPECT_DOUBLE_EQ(p.m_LowPassFrequency.GetProcessing(), 4.301029995663981);
  EXPECT_DOUBLE_EQ(p.m_HighPassQ.GetProcessing(), 0.7071067811865476);
  EXPECT_EQ(p.m_HighPassSlope.m_Value.m_Storage.GetRaw(), 2);
  EXPECT_EQ(Text(p.m_LowPassSlope.m_Value.GetText_()), "LP 12");
  EXPECT_FALSE(p.m_HighPassEnable.IsOn());
  EXPECT_FALSE(p.m_LowPassEnable.IsOn());
}

TEST(BandPassModule, StateKeepsSwitchesSlopesAndValues) {
  BandPass source(2);
  MNotchway2Plugin& p = *source.plugin;
  On(p.m_HighPassEnable, true);
  // Slope 0 is "Off", 1 is 6 dB per octave, 2 is 12, and every further step adds 12, so index 9
  // reads back as "LP 96".
  ratio_test::Select(p.m_LowPassSlope, 9);
  // The edited values are what a state keeps.
  p.m_HighPassFrequency.m_Value.m_Storage.Set(2.5);
  p.m_LowPassQ.m_Value.m_Storage.Set(3.0);
  p.m_DryWet.m_Value.m_Storage.Set(0.25);
  MXmlItem saved(MStringT<60>("Plugin"));
  {
    MXmlStore save(MXmlStore::kSave, &saved);
    p.Store(save);
  }
  BandPass m(2);
  MXmlStore load(0, &saved);
  m.plugin->Store(load);
  MNotchway2Plugin& q = *m.plugin;
  EXPECT_TRUE(q.m_HighPassEnable.IsOn());
  EXPECT_FALSE(q.m_LowPassEnable.IsOn());
  EXPECT_EQ(Text(q.m_LowPassSlope.m_Value.GetText_()), "LP 96");
  // Only edited values were written above, yet processing values are compared here, so loading
  // must also carry the state over to them.
  EXPECT_NEAR(q.m_HighPassFrequency.GetProcessing(), 2.5, 1e-12);
  EXPECT_NEAR(q.m_LowPassQ.GetProcessing(), 3.0, 1e-12);
  EXPECT_NEAR(q.m_DryWet.GetProcessing(), 0.25, 1e-12);
}

// Both filters off: the gain alone, no mix. A chain with slope "Off" copies, and the gain
// and the mix apply.
TEST(BandPassModule, SwitchesOffOrSlopeOffLeaveGainAndMix) {
  // A gain of 6 dB is 10^(6/20) = 1.9952623. In the third row the mix of 0.3 gives 0.3 × 1.9952623
  // + 0.7 = 1.2985787; in the fourth a mix of 0 returns the plain input.
  const struct {
    bool highPass, lowPass;
    double dryWet;
    double expected;  // output over input with 6 dB of gain
  } cases[] = {
      {false, false, 0.3, 1.9952623},
      {false, false, 0.0, 1.9952623},
      {true, false, 0.3, 0.3 * 1.9952623 + 0.7},
      {false, true, 0.0, 1.0},
      {true, true, 1.0, 1.9952623},
  };
  for (const auto& c : cases) {
    BandPass m(2);
    MNotchway2Plugin& p = *m.plugin;
    On(p.m_HighPassEnable, c.highPass);
    On(p.m_LowPassEnable, c.lowPass);
    ratio_test::Select(p.m_HighPassSlope, 0);
    ratio_test::Select(p.m_LowPassSlope, 0);
    ratio_test::Set(p.m_Gain, 6.0);
    ratio_test::Set(p.m_DryWet, c.dryWet);
    // Without settling, gain and mix would glide through the block and its samples would miss the
    // constant factor.
    Settle(p.m_Gain);
    Settle(p.m_DryWet);
    Sine s(kN, 700);
    s.Run(m, 0);
    for (int i = 0; i < kN; i += 7)
      for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR(s.out.buffers[ch][i], c.expected * s.in.buffers[ch][i], 1e-6)
            << c.highPass << c.lowPass << " " << c.dryWet << " at " << i;
  }
}

TEST(BandPassModule, SlopeTableHoldsButterworthSectionQs) {
  for (int k = 0; k < 10; ++k) {
    const MHigherOrderFilterDefinition& row = MHigherOrderFilterDefinitions[k];
    // Row k is a Butterworth filter of order 2(k + 1) split into k + 1 second-order sections. Row
    // 0 has the single Q 1 / (2 sin(π/4)) = 0.7071; row 9 has order 20 and starts at 1 / (2
    // sin(π/40)) = 6.3727.
    const int order = 2 * (k + 1);
    ASSERT_EQ(row.count, k + 1);
    for (int i = 1; i <= 10; ++i) {
      // Slots past the row's count must hold 0. The table carries ten decimals, so the computed Q
      // is rounded likewise before comparing.
      const double q = i <= row.count ? 1 / (2 * std::sin((2 * i - 1) * M_PI / (2 * order))) : 0.0;
      EXPECT_DOUBLE_EQ(row.q[i - 1], std::round(q * 1e10) / 1e10) << "row " << k << " section " << i;
    }
  }
  EXPECT_DOUBLE_EQ(MHigherOrderFilterDefinitions[9].q[0], 6.3727474216);
  EXPECT_DOUBLE_EQ(MHigherOrderFilterDefinitions[9].q[9], 0.5015460992);
}

TEST(BandPassModule, SlopesDesignTheirSectionCounts) {
  // Slope 0 designs nothing, slope 1 gives one section of the 6 dB type, and slope s from 2 on
  // gives s − 1 second-order sections: 4 gives three and 11 gives ten.
  const struct {
    bool highPass;
    int slope;
    int sections;
    MFilterType::Enum type;
  } cases[] = {
      {true, 0, 0, MFilterType::HighPass},  {true, 1, 1, MFilterType::HighPass6}, {true, 2, 1, MFilterType::HighPass},
      {true, 3, 2, MFilterType::HighPass},  {true, 4, 3, MFilterType::HighPass},  {false, 1, 1, MFilterType::LowPass6},
      {false, 10, 9, MFilterType::LowPass}, {false, 11, 10, MFilterType::LowPass},
  };
  for (const auto& c : cases) {
    BandPass m(2);
    MNotchway2Plugin& p = *m.plugin;
    On(c.highPass ? p.m_HighPassEnable : p.m_LowPassEnable, true);
    if (c.highPass) ratio_test::Select(p.m_HighPassSlope, c.slope);
    else ratio_test::Select(p.m_LowPassSlope, c.slope);
    ratio_test::Set(c.highPass ? p.m_HighPassFrequency : p.m_LowPassFrequency, 3.0);
    // No block is rendered here, so the notification comes after the last change and before the
    // chain is read.
    p.AnyChangeNotify();
    Chain& chain = c.highPass ? p.GetHighPassChain() : p.GetLowPassChain();
    ASSERT_EQ(chain.m_Count, c.sections) << c.slope;
    for (int k = 0; k < c.sections; ++k) {
      EXPECT_EQ(chain.m_Filters[k].type, c.type);
      EXPECT_NEAR(chain.m_Filters[k].frequency, 1000.0, 1e-9);
    }
    // Slope s uses table row s − 2: slope 3 takes row 1 with its two Qs. Slopes below 3 are left
    // out; for 0 and 1 the row index would be negative.
    for (int k = 0; c.slope >= 3 && k < c.sections; ++k)
      EXPECT_NEAR(chain.m_Filters[k].q, MHigherOrderFilterDefinitions[c.slope - 2].q[k], 1e-9) << c.slope << " " << k;
  }
}

TEST(BandPassModule, UserQScalesTheSharpestSectionOnly) {
  BandPass m(2);
  MNotchway2Plugin& p = *m.plugin;
  On(p.m_HighPassEnable, true);
  ratio_test::Select(p.m_HighPassSlope, 3);
  ratio_test::Set(p.m_HighPassQ, 2.0);
  p.AnyChangeNotify();
  const Chain& chain = p.GetHighPassChain();
  // The factor √2 cancels the default Q of 1 / √2, so an untouched Q leaves the table value as it
  // is. Here 2.0 × 1.4142 × 1.3066 gives about 3.6955 for the first section, the one with the
  // row's largest Q.
  EXPECT_NEAR(chain.m_Filters[0].q, 2.0 * 1.4142135623730951 * 1.3065629649, 1e-9);
  EXPECT_NEAR(chain.m_Filters[1].q, 0.5411961001, 1e-12);
}

// "HP 36" at its default Q and 1 kHz is the sixth-order Butterworth: 3 dB down at the
// cut-off, through the whole module.
TEST(BandPassModule, Hp36IsThreeDecibelsDownAtItsCutOff) {
  BandPass m(2);
  MNotchway2Plugin& p = *m.plugin;
  On(p.m_HighPassEnable, true);
  ratio_test::Select(p.m_HighPassSlope, 4);
  ratio_test::Set(p.m_HighPassFrequency, 3.0);
  Settle(p.m_HighPassFrequency);
  const Chain& chain = p.GetHighPassChain();
  constexpr int kBlocks = 150;
  Sine s(kBlocks * kN, 1000.0);
  for (int k = 0; k < kBlocks; ++k) s.Run(m, k);
  ASSERT_EQ(chain.m_Count, 3);
  EXPECT_NEAR(chain.m_Filters[0].q, 1.9318516526, 1e-9);
  EXPECT_NEAR(chain.m_Filters[1].q, 0.7071067812, 1e-9);
  EXPECT_NEAR(chain.m_Filters[2].q, 0.5176380902, 1e-9);
  // The first 100 blocks, 6400 samples or about 133 ms, are left out so that the start-up
  // transient does not count in the level. An amplitude ratio of 1 / √2 is −3.0103 dB.
  const size_t from = 100 * kN, to = kBlocks * kN;
  for (int c = 0; c < 2; ++c) {
    const double db = 20 * std::log10(Rms(s.out.buffers[c], from, to) / Rms(s.in.buffers[c], from, to));
    EXPECT_NEAR(db, -3.0103, 0.02) << c;
  }
}

// The reference of a gliding block: each sample designs the sections at the acceptance
// formula's frequency, from the module's own history.
std::vector<float> GlideReference(const std::vector<float>& in, MFilterState* start, int sections,
                                  const double* qs, MFilterType::Enum type) {
  // Works on a copy, so the caller's history stays as it was and can feed a second reference with
  // other Qs.
  std::vector<MFilterState> states(start, start + sections);
  std::vector<float> out(in.size());
  MFilter f;
  for (int i = 0; i < kN; ++i) {
    // Sample 0 is designed at 1000 Hz, sample 32 at 2000 Hz and sample 63 at about 3914 Hz, so no
    // sample inside the block reaches the target of 4 kHz.
    const double hz = std::pow(10.0, 3 + i * 0.6020599913 / 64);
    double x = in[static_cast<size_t>(i)];
    for (int k = 0; k < sections; ++k) {
      f.Initialize(type, 0, hz, kFs, qs[k]);
      MFilterState& s = states[static_cast<size_t>(k)];
      const double y = f.b0 * x + f.b1 * s.x1 + f.b2 * s.x2 + f.fb1 * s.y1 + f.fb2 * s.y2;
      // The right side is built in full before the assignment, so the old y1 and x1 move to the
      // older slots. This must follow the computation of y, which still needs the previous values.
      s = {y, x, s.y1, s.x1};
      x = y;
    }
    out[static_cast<size_t>(i)] = static_cast<float>(x);
  }
  return out;
}

double MaxDifference(const std::vector<float>& a, const float* b) {
  double d = 0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(double(a[i]) - b[i]));
  return d;
}

// A glide from 1 kHz to 4 kHz over 64 samples: sample i is designed at
// 10^(3 + i × 0.6020599913 / 64). With "HP 48" and a Q held within 0.001 of the default,
// every section takes the table's Q.
TEST(BandPassModule, FrequencyGlideRedesignsEverySample) {
  const double table48[] = {2.5629154477, 0.8999762231, 0.6013448869, 0.5097955791};
  const double single[] = {0.7071067811865476};
  const struct {
    int slope;
    // 0.7075 lies about 0.0004 from the default, close enough for the user's Q to be ignored.
    // Scaling would turn the first section's 2.5629 into about 2.5643.
    double q;
    const double* qs;
    int sections;
  } cases[] = {{2, 0.7071067811865476, single, 1}, {5, 0.7075, table48, 4}};
  for (const auto& c : cases) {
    BandPass m(2);
    MNotchway2Plugin& p = *m.plugin;
    On(p.m_HighPassEnable, true);
    ratio_test::Select(p.m_HighPassSlope, c.slope);
    ratio_test::Set(p.m_HighPassFrequency, 3.0);
    ratio_test::Set(p.m_HighPassQ, c.q);
    Settle(p.m_HighPassFrequency);
    Settle(p.m_HighPassQ);
    Sine s(2 * kN, 3100.0);
    // A steady block fills the history at 1 kHz, so the reference has to continue from non-zero
    // states. They are copied before the second block, which moves them on.
    s.Run(m, 0);
    MFilterState history[10];
    for (int k = 0; k < 10; ++k) history[k] = p.GetHighPassState(0)->states[k];
    // Left unsettled, so the remembered value is still 3.0 and the next block glides from there to
    // 4 kHz.
    ratio_test::Set(p.m_HighPassFrequency, kLog4k);
    s.Run(m, 1);
    const std::vector<float> block(s.in.buffers[0].begin() + kN, s.in.buffers[0].end());
    const std::vector<float> expected = GlideReference(block, history, c.sections, c.qs, MFilterType::HighPass);
    const double difference = MaxDifference(expected, s.out.buffers[0].data() + kN);
    EXPECT_LT(difference, 2e-6) << c.slope;
    if (c.sections == 4) {
      // The first section at the user's Q times 1.4142 would be told apart.
      double scaled[4] = {0.7075 * 1.4142135623730951 * table48[0], table48[1], table48[2], table48[3]};
      const std::vector<float> other = GlideReference(block, history, 4, scaled, MFilterType::HighPass);
      // Demands more than ten times the measured error, so the test cannot pass merely because the
      // two Q choices sound nearly alike.
      EXPECT_GT(MaxDifference(other, s.out.buffers[0].data() + kN), 10 * difference + 1e-5);
    }
    // The glide lands on 4 kHz, and the next blocks run steady there.
    EXPECT_NEAR(p.GetHighPassChain().m_Filters[0].frequency, 4000.0, 1e-6);
    EXPECT_DOUBLE_EQ(p.m_HighPassFrequency.GetPrevious(), p.m_HighPassFrequency.GetProcessing());
  }
}

// The per-sample path and the chain kernel carry one history: a block of either continues
// the other. A Q moved by 2e-10 forces the per-sample path with unchanged sections.
TEST(BandPassModule, SteadyAndGlidingBlocksContinueEachOther) {
  for (const bool glideFirst : {false, true}) {
    BandPass a(2), b(2);
    for (BandPass* m : {&a, &b}) {
      MNotchway2Plugin& p = *m->plugin;
      On(p.m_HighPassEnable, true);
      On(p.m_LowPassEnable, true);
      ratio_test::Select(p.m_HighPassSlope, 6);
      ratio_test::Select(p.m_LowPassSlope, 11);
      ratio_test::Set(p.m_HighPassFrequency, 2.5);
      ratio_test::Set(p.m_LowPassFrequency, 3.8);
      Settle(p.m_HighPassFrequency);
      Settle(p.m_LowPassFrequency);
    }
    Sine sa(4 * kN, 900.0), sb(4 * kN, 900.0);
    for (int k = 0; k < 4; ++k) {
      // Module a takes the per-sample path in block 1 or block 2 of four, with steady blocks on
      // both sides, so both hand-overs are crossed. Module b gets no such change and serves as the
      // reference.
      if (k == (glideFirst ? 1 : 2)) {
        MNotchway2Plugin& p = *a.plugin;
        // Only the remembered value moves; the target stays the same, so both modules aim at one
        // design.
        p.m_HighPassQ.SetPrevious(p.m_HighPassQ.GetProcessing() + 2e-10);
        p.m_LowPassQ.SetPrevious(p.m_LowPassQ.GetProcessing() - 2e-10);
      }
      sa.Run(a, k);
      sb.Run(b, k);
    }
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 4 * kN; ++i)
        ASSERT_NEAR(sa.out.buffers[c][i], sb.out.buffers[c][i], 1e-6) << glideFirst << " " << c << " " << i;
  }
}

// Huge inputs: every section output is held at ±100000 on both paths.
TEST(BandPassModule, SectionOutputsAreHeldAtOneHundredThousand) {
  for (const bool glide : {false, true}) {
    for (const float input : {1e9f, -1e9f}) {
      BandPass m(1);
      MNotchway2Plugin& p = *m.plugin;
      On(p.m_LowPassEnable, true);
      ratio_test::Select(p.m_LowPassSlope, 2);
      ratio_test::Set(p.m_LowPassFrequency, 4.0);
      Settle(p.m_LowPassFrequency);
      // Moves the target from 10 kHz to about 15.8 kHz without settling, so the block glides and
      // takes the per-sample path.
      if (glide) ratio_test::Set(p.m_LowPassFrequency, 4.2);
      Inputs in({{input}}, 1, kN);
      Outputs out(1, kN);
      m.Block(in.data(), out.data(), kN);
      for (int i = 0; i < kN; ++i) ASSERT_EQ(out.buffers[0][i], input > 0 ? 100000.0f : -100000.0f) << glide << i;
    }
  }
}

TEST(BandPassModule, CutOffIsHeldBelowNyquistAndTailIsFixed) {
  for (const double rate : {32000.0, 44100.0, 96000.0}) {
    MPluginCreateParams params;
    MNotchway2Plugin p(params);
    p.InitializePlugin();
    // The rate and channel count go in before Setup, which is why the plug-in is built by hand
    // here.
    p.m_HostSampleRate = rate;
    p.m_FullChannels = 2;
    p.Setup();
    EXPECT_EQ(p.GetTailSamples(), 16384);
    On(p.m_LowPassEnable, true);
    ratio_test::Set(p.m_LowPassFrequency, 4.301029995663981);
    p.AnyChangeNotify();
    // At 32000 the limit is 0.499 × 32000 = 15968 Hz and it acts; at 44100 it is 22005.9 Hz, so
    // the 20 kHz setting stands.
    EXPECT_NEAR(p.GetLowPassChain().m_Filters[0].frequency, std::min(20000.0, 0.499 * rate), 1e-6) << rate;
    if (rate == 32000.0) {
      // Gliding up to the top: the last design is held too.
      ratio_test::Set(p.m_LowPassFrequency, 4.0);
      // Remembered 4.0 and target 4.30103 make the block glide from 10 kHz towards 20 kHz, past
      // the limit of 15968 Hz.
      p.m_LowPassFrequency.SetPrevious(4.0);
      ratio_test::Set(p.m_LowPassFrequency, 4.301029995663981);
      std::vector<float> a(kN, 0.1f), b(kN, 0.1f), x(kN), y(kN);
      float* in[] = {a.data(), b.data()};
      float* out[] = {x.data(), y.data()};
      p.ProcessBasicPlugin(in, out, kN);
      EXPECT_NEAR(p.GetLowPassChain().m_Filters[0].frequency, 15968.0, 1e-6);
    }
    p.DestroyPlugin();
  }
}

// Owns a plug-in made with new: DestroyPlugin comes before the delete, and the global events run
// last. Each plug-in may have only one owner. Owners in one scope end in reverse order, so a host
// declared first outlives the modules made from its catalogue.
struct Owned {
  explicit Owned(MAudioPlugin& plugin) : m_Plugin(&plugin) {}
  ~Owned() {
    m_Plugin->DestroyPlugin();
    delete m_Plugin;
    MEventProcessor::Global.ExecuteEvents();
  }
  MAudioPlugin* m_Plugin;
};

TEST(BandPassTwins, CatalogueRowCreatesTheBasicTwin) {
  MPluginCreateParams params{nullptr, "MHivemesh", ""};
  Owned host(*new MHivemeshPlugin(params, 6));
  auto& modular = static_cast<MHivemeshPlugin&>(*host.m_Plugin);
  MPluginDescriptor* d = modular.GetPluginDescriptorByID("BandPass");
  ASSERT_NE(d, nullptr);
  Owned module(d->Factory(params));
  MAudioPlugin& made = *module.m_Plugin;
  // typeid on a reference to a polymorphic class gives the type of the object itself, so the base
  // class would not pass for the twin.
  EXPECT_EQ(typeid(made), typeid(MNotchway2PluginBasic));
  EXPECT_EQ(Text(made.GetPluginID()), "MNotchway");
  EXPECT_EQ(Text(made.GetSecondID()), "Filter");
  EXPECT_TRUE(made.m_Features.m_BandInstance);

  Owned direct(*new MNotchway2Plugin(params));
  direct.m_Plugin->InitializePlugin();
  EXPECT_FALSE(direct.m_Plugin->m_Features.m_BandInstance);
  EXPECT_EQ(direct.m_Plugin->m_MultiParameters.GetCount(), 2);
  EXPECT_EQ(direct.m_Plugin->m_LFOs.GetCount(), 2);
}

}  // namespace
