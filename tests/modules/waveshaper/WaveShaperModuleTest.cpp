// The wave-shaping module: the transform in every mode, the graph and its state, gains and
// mix, the gain report, long blocks, the shape extension and the twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "../ratio/RatioTestSupport.h"
#include "dsp/MRMS.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modules/waveshaper/MCurlformPlugin.h"
#include "plugin/MHivemeshPlugin.h"
#include "plugin/MModuleFactories.h"

namespace {

using ratio_test::Inputs;
using ratio_test::Outputs;
using Shaper = ratio_test::Module<MCurlformPlugin>;

// Length of the blocks in most tests. Loops index up to kN - 1, so each signal built by hand has
// to hold this many samples.
constexpr int kN = 256;

// Casts each element down to one char, which is lossless only for plain ASCII such as the
// identifiers compared here.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

// Goes through the ratio setter, where a switch takes 1.0 for on and 0.0 for off.
void On(MParameterWithGUI& parameter, bool on) { parameter.SetParameterEdited(on ? 1.0 : 0.0); }

// Sets a value with no glide in the next block.
template <class P>
void Hold(P& parameter, double value) {
  ratio_test::Set(parameter, value);
  // A block glides from the previous value to the processing one. Making the two equal leaves
  // nothing to glide over, so exact expectations hold from sample 0; without this line the first
  // block would still mix in the old value.
  parameter.SetPrevious(parameter.GetProcessing());
}

// The graph through the given points, as an editor leaves it.
void Draw(MEnvelope& graph, const std::vector<std::pair<double, double>>& points) {
  // Only the second numbers of the end points are passed on, so the list must not be empty and has
  // to start at 0 and end at 1. For {0, 0.1}, {0.25, 0.6}, {0.7, 0.65}, {1, 0.95} this call gets
  // 0.1 and 0.95, and the loop below adds the two points between.
  graph.AddEnvelopePoints(points.front().second, points.back().second);
  for (size_t i = 1; i + 1 < points.size(); ++i) graph.Add(new MEnvelopeItem(points[i].first, points[i].second, 0));
  // The inner points were added after both ends, so they have to be put in order before anything
  // reads the graph by index or derives data from it.
  graph.Sort();
  graph.RefreshMirror();
  // Comes last, so that the stamp announces a graph that is already complete and sorted.
  graph.AdvanceChangeStamp();
}

// Stereo input: left the given values, right their negatives.
struct Signal {
  explicit Signal(const std::vector<float>& left) : in({{0, 0}}, 2, static_cast<int>(left.size())), out(2, static_cast<int>(left.size())) {
    for (size_t i = 0; i < left.size(); ++i) {
      in.buffers[0][i] = left[i];
      // Opposite signs let one run exercise both halves of the transform: a 1.5 on the left
      // arrives as -1.5 on the right.
      in.buffers[1][i] = -left[i];
    }
  }
  // Hands over the whole signal as one block, however long it is. Input and output are separate
  // buffers, so a test can compare them afterwards.
  void Run(Shaper& m) { m.Block(in.data(), out.data(), static_cast<int>(in.buffers[0].size())); }
  Inputs in;
  Outputs out;
};

// Needs n of at least 2, as the step is divided by n - 1. Both ends are included: Ramp(256, -1, 1)
// starts at -1, ends at 1 and crosses zero between samples 127 and 128, so it holds no exact 0.
std::vector<float> Ramp(int n, float low, float high) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<size_t>(i)] = low + (high - low) * static_cast<float>(i) / (n - 1);
  return x;
}

TEST(WaveShaperModule, ParametersInOrderWithTheirDefaults) {
  Shaper m(2);
  MCurlformPlugin& p = *m.plugin;
  const char* ids[] = {"Depth", "gain", "outputgain", "shapingmode", "AGC", "Asymmetric", "DCBlocker"};
  // A lower bound, because further parameters may follow these seven; it is fatal because the loop
  // below indexes the first seven.
  ASSERT_GE(p.GetGUIParameterCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Text(MStringT<60>(p.GetParameter(i).m_Identifier)), ids[i]) << i;
  // By default half the input is mixed in, which is why tests of the bare curve first hold this
  // parameter at 1.
  EXPECT_EQ(p.m_DryWet.GetProcessing(), 0.5);
  EXPECT_EQ(Text(p.m_Mode.m_Value.GetText_()), "Linear");
  EXPECT_EQ(p.GetTailSamples(), 0);
  ASSERT_EQ(p.GetGraph().GetCount(), 2);
  EXPECT_EQ(p.GetGraph().Point(0).y, 0.0);
  EXPECT_EQ(p.GetGraph().Point(1).y, 1.0);
}

// With the default line every mode, symmetric or not, returns its input.
TEST(WaveShaperModule, DefaultGraphReturnsTheInputInEveryMode) {
  // Each of the eight combinations gets a fresh module, so no compiled curve or setting carries
  // over from the one before.
  for (int mode = 0; mode < 4; ++mode)
    for (const bool asymmetric : {false, true}) {
      Shaper m(2);
      MCurlformPlugin& p = *m.plugin;
      ratio_test::Select(p.m_Mode, mode);
      On(p.m_Asymmetric, asymmetric);
      Hold(p.m_DryWet, 1.0);
      std::vector<float> x = Ramp(kN, -1.0f, 1.0f);
      // Magnitudes beyond the graph follow its line on the positive side.
      if (!asymmetric) x[0] = -1.4f;
      // The right channel gets -1.3 here. With "Asymmetric" on, that is the value below -1 which
      // must come out as -1, while the left channel keeps its 1.3.
      x[kN - 1] = 1.3f;
      Signal s(x);
      s.Run(m);
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kN; ++i) {
          const float u = s.in.buffers[c][i];
          // Asymmetric, values below -1 lie before the graph: its first value, -1 mapped back.
          const float expected = asymmetric && u < -1 ? -1.0f : u;
          // The tolerance is absolute up to a magnitude of 1 and relative above it: 3e-6 for 0.5,
          // but 4.2e-6 for 1.4. The curve is evaluated in single precision, where the error grows
          // with the value.
          ASSERT_NEAR(s.out.buffers[c][i], expected, 3e-6f * std::max(1.0f, std::fabs(u)))
              << "mode " << mode << " asymmetric " << asymmetric << " at " << i;
        }
    }
}

// An editor holding the graph's lock does not hold up a block: the block goes on with the
// curve it compiled last, and the first block after the editor let go takes the new graph.
TEST(WaveShaperModule, ABlockGoesOnWithTheLastCurveWhileAnEditorHoldsTheGraph) {
  Shaper m(2);
  MCurlformPlugin& p = *m.plugin;
  Hold(p.m_DryWet, 1.0);
  Signal before(Ramp(kN, -1.0f, 1.0f)), held(Ramp(kN, -1.0f, 1.0f)), after(Ramp(kN, -1.0f, 1.0f));
  // This first block makes the module compile the default line. The block under the lock needs
  // that curve to fall back on, and its output serves as the reference.
  before.Run(m);
  MEnvelope& graph = p.GetGraph();
  ASSERT_NE(graph.Lock, nullptr);
  std::atomic<bool> holding{false}, release{false}, timedOut{false};
  // The lambda captures locals by reference and the thread has to be joined before they go away.
  // That is why no fatal assertion stands between here and the join: returning early with a
  // joinable thread would end the process.
  std::thread editor([&] {
    MLockerT<1> lock(graph.Lock);
    Draw(graph, {{0, 0.5}, {1, 0.5}});
    // Set only once the lock is held and the new graph is drawn, so the block below cannot start
    // too early and pass by accident.
    holding = true;
    // Long enough for any block; a block that waited for the lock ends the wait here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!release.load() && !(timedOut = std::chrono::steady_clock::now() > deadline)) std::this_thread::yield();
  });
  while (!holding.load()) std::this_thread::yield();
  // Runs on the test's thread while the other one owns the lock. If it waited, the release flag
  // could not be set, and the editor would give up after five seconds with timedOut set.
  held.Run(m);
  release = true;
  editor.join();
  EXPECT_FALSE(timedOut.load()) << "the block waited for the editor";
  // Compared exactly, since the same curve on the same input has to repeat the same arithmetic.
  // Any trace of the flat 0.5 graph would show.
  EXPECT_EQ(held.out.buffers, before.out.buffers) << "the last curve";
  after.Run(m);
  // Symmetric: every magnitude becomes 0.5.
  for (int i = 0; i < kN; ++i) ASSERT_NEAR(std::fabs(after.out.buffers[0][i]), 0.5f, 1e-6f) << "the new graph at " << i;
}

// A graph whose value at 0 is g0: silence (an exact 0 taking the negative branch) comes out
// as -M'(g0) in every mode.
TEST(WaveShaperModule, SilenceComesOutAsTheNegativeInverseOfTheGraphAtZero) {
  const double g0 = 0.25;
  // For 0.25 these are -0.25, -0.0625, -0.015625 and about -0.3219. Magnitude 0 reads the graph's
  // first value, and each mode then maps that value back with its own inverse: none, square, cube
  // or base 2 logarithm.
  const double expected[] = {-g0, -g0 * g0, -g0 * g0 * g0, -std::log2(g0 + 1)};
  for (int mode = 0; mode < 4; ++mode) {
    Shaper m(2);
    MCurlformPlugin& p = *m.plugin;
    ratio_test::Select(p.m_Mode, mode);
    Hold(p.m_DryWet, 1.0);
    Draw(p.GetGraph(), {{0, g0}, {1, 1}});
    // Negating 0.0f gives -0.0f, so the right channel covers the other floating-point zero; both
    // must give the same result.
    Signal s(std::vector<float>(kN, 0.0f));
    s.Run(m);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < kN; i += 17) ASSERT_NEAR(s.out.buffers[c][i], expected[mode], 1e-6) << mode << " " << c;
  }
}

// "Linear" beyond 1 follows the last segment's line instead of clipping at its end.
TEST(WaveShaperModule, LinearMagnitudesBeyondOneFollowTheLastSegment) {
  Shaper m(2);
  MCurlformPlugin& p = *m.plugin;
  Hold(p.m_DryWet, 1.0);
  // The last segment rises by 0.1 over 0.5, a slope of 0.2. Magnitude 1.5 therefore gives 0.9 +
  // 0.5 × 0.2 = 1.0, where clipping would give 0.9. Inside the graph, 0.25 lies halfway to 0.8 and
  // gives 0.4, and 0.75 gives 0.85.
  Draw(p.GetGraph(), {{0, 0}, {0.5, 0.8}, {1, 0.9}});
  Signal s({1.5f, -1.5f, 0.25f, 0.75f});
  s.Run(m);
  EXPECT_NEAR(s.out.buffers[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(s.out.buffers[0][1], -1.0f, 1e-6f);
  EXPECT_NEAR(s.out.buffers[0][2], 0.4f, 1e-6f);
  EXPECT_NEAR(s.out.buffers[0][3], 0.85f, 1e-6f);
  EXPECT_NEAR(s.out.buffers[1][0], -1.0f, 1e-6f);
}

TEST(WaveShaperModule, DryWetZeroLeavesTheInputTimesBothGains) {
  Shaper m(2);
  MCurlformPlugin& p = *m.plugin;
  // A graph far from the default line, together with a mode other than "Linear", makes any
  // leftover share of the shaped signal visible in the comparison.
  Draw(p.GetGraph(), {{0, 0.3}, {1, 0.2}});
  ratio_test::Select(p.m_Mode, 2);
  Hold(p.m_DryWet, 0.0);
  Hold(p.m_InputGain, 6.0);
  Hold(p.m_OutputGain, -3.0);
  Signal s(Ramp(kN, -0.8f, 0.8f));
  s.Run(m);
  // The decibels add up: 6 - 3 = 3 dB, a factor of about 1.4125.
  const double factor = std::pow(10.0, 3.0 / 20);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kN; ++i) ASSERT_NEAR(s.out.buffers[c][i], factor * s.in.buffers[c][i], 1e-5) << i;
}

// A module that keeps the ratios it reports.
class Reporting : public MCurlformPlugin {
 public:
  using MCurlformPlugin::MCurlformPlugin;
  // Appends channel after channel within each call and call after call. With n samples per call,
  // channel c of call k starts at (k × channels + c) × n, and the tests rely on that layout when
  // they index the list.
  void ProcessGainReport(MAudioPlugin& source, float** gains, int n, int channels) override {
    EXPECT_EQ(&source, this);
    for (int c = 0; c < channels; ++c) m_Reported.insert(m_Reported.end(), gains[c], gains[c] + n);
  }
  std::vector<float> m_Reported;
};

// The reported gains never leave 0 .. 1, boosting or cutting, averaged or not; a graph that
// cuts to 0.2 reports the mixed output's share, 0.5 + 0.5 × 0.2.
TEST(WaveShaperModule, ReportedGainRatiosLieWithinZeroAndOne) {
  // The mix stays at its default of 0.5. In the first case an input of 0.3 is shaped to 0.06, the
  // output is 0.15 + 0.03 = 0.18, and the ratio is 0.6. The second case boosts, so its raw ratios
  // exceed 1 and have to be limited.
  const struct {
    std::vector<std::pair<double, double>> graph;
    bool asymmetric;
    double inputGain;
  } cases[] = {
      {{{0, 0}, {1, 0.2}}, false, 0.0},
      {{{0, 0.5}, {1, 1}}, false, 12.0},
      {{{0, 0.9}, {1, 0.1}}, true, -6.0},
      {{{0, 0}, {1, 0.2}}, true, 0.0},
  };
  for (const auto& c : cases) {
    ratio_test::Module<Reporting> m(2);
    Reporting& p = *m.plugin;
    ASSERT_TRUE(p.ReportsGainRatios());
    Draw(p.GetGraph(), c.graph);
    On(p.m_Asymmetric, c.asymmetric);
    Hold(p.m_InputGain, c.inputGain);
    std::vector<float> x(kN);
    for (int i = 0; i < kN; ++i) x[static_cast<size_t>(i)] = 0.6f * static_cast<float>(std::sin(0.05 * i));
    Signal s(x);
    float* in[] = {s.in.buffers[0].data(), s.in.buffers[1].data()};
    float* out[] = {s.out.buffers[0].data(), s.out.buffers[1].data()};
    for (int k = 0; k < 4; ++k) m.Block(in, out, kN);
    // Four blocks of two channels, 2048 values in all. This also guards the indexing below.
    ASSERT_EQ(p.m_Reported.size(), size_t(4 * 2 * kN));
    for (float r : p.m_Reported) {
      ASSERT_GE(r, 0.0f);
      ASSERT_LE(r, 1.0f);
    }
    // The loop condition lets only the first case in, as the ratio is a constant 0.6 only for a
    // symmetric line through 0 without input gain. Indexes below kN are the left channel of the
    // first block. Inputs up to 0.05 are left out, because a ratio of tiny values is too sensitive
    // to rounding.
    for (int i = 0; !c.asymmetric && c.inputGain == 0.0 && i < kN; ++i)
      if (std::fabs(x[static_cast<size_t>(i)]) > 0.05f) {
        ASSERT_NEAR(p.m_Reported[static_cast<size_t>(i)], 0.6f, 1e-4f) << i;
      }
  }
}

// With "Asymmetric" on, each channel reports its own 0.1 s average of |output| over that of
// |input|, exactly as one window per level gives it, whatever the channel count.
TEST(WaveShaperModule, AveragedReportIsEachChannelsOutputLevelOverItsInputLevel) {
  // Three blocks of 301 make 903 samples, so the 4800-sample windows never fill up and the test
  // covers the average while it builds up.
  constexpr int kBlock = 301;
  for (int channels : {2, 3}) {
    ratio_test::Module<Reporting> m(channels);
    Reporting& p = *m.plugin;
    Draw(p.GetGraph(), {{0, 0.9}, {0.5, 0.3}, {1, 0.1}});
    On(p.m_Asymmetric, true);
    std::vector<std::vector<float>> in(static_cast<size_t>(channels), std::vector<float>(kBlock)),
        out(static_cast<size_t>(channels), std::vector<float>(kBlock));
    std::vector<float*> inP, outP;
    for (auto& c : in) inP.push_back(c.data());
    for (auto& c : out) outP.push_back(c.data());
    // Declared outside the block loop because the average runs on across block borders. Each
    // channel has its own pair, so a module that shared a window between channels would fail.
    std::vector<MRMS> inputLevels(static_cast<size_t>(channels)), outputLevels(static_cast<size_t>(channels));
    for (auto& w : inputLevels) w.SetWindowSize(4800);
    for (auto& w : outputLevels) w.SetWindowSize(4800);
    std::vector<float> expected;
    for (int block = 0; block < 3; ++block) {
      // Amplitude and frequency differ per channel (0.7, 0.45 and 0.2 at steps of 0.02, 0.03 and
      // 0.04), so swapped or merged channels cannot go unnoticed. The phase counts on from block
      // to block.
      for (int c = 0; c < channels; ++c)
        for (int i = 0; i < kBlock; ++i)
          in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
              (0.7f - 0.25f * static_cast<float>(c)) * static_cast<float>(std::sin((0.02 + 0.01 * c) * (block * kBlock + i)));
      m.Block(inP.data(), outP.data(), kBlock);
      for (int c = 0; c < channels; ++c) {
        std::vector<float> a(kBlock), b(kBlock);
        for (int i = 0; i < kBlock; ++i) {
          a[static_cast<size_t>(i)] = std::fabs(inP[static_cast<size_t>(c)][i]);
          b[static_cast<size_t>(i)] = std::fabs(outP[static_cast<size_t>(c)][i]);
        }
        // Runs in place: after the call the array holds the running level instead of the
        // magnitudes it was filled with.
        inputLevels[static_cast<size_t>(c)].ProcessSamplesLinear(a.data(), a.data(), kBlock);
        outputLevels[static_cast<size_t>(c)].ProcessSamplesLinear(b.data(), b.data(), kBlock);
        // Both levels are raised to at least 1e-8 before the division. Silence in both therefore
        // gives a ratio of 1 instead of 0 / 0, and the clamp limits what the graph boosts.
        for (int i = 0; i < kBlock; ++i)
          expected.push_back(std::clamp(std::max(b[static_cast<size_t>(i)], 1e-8f) / std::max(a[static_cast<size_t>(i)], 1e-8f), 0.0f, 1.0f));
      }
    }
    ASSERT_EQ(p.m_Reported.size(), expected.size()) << channels;
    // Exact equality holds only if the module feeds its windows the same values in the same order
    // and applies the same floor and clamp.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(p.m_Reported[i], expected[i]) << channels << " channels, value " << i;
  }
}

TEST(WaveShaperModule, LoadedStateWithoutAUsableGraphTakesTheDefaultLine) {
  Shaper source(2);
  MEnvelope& g = source.plugin->GetGraph();
  g.Clear();
  // A single point cannot span a line, so this state has a graph entry that is present but
  // unusable.
  g.Add(new MEnvelopeItem(0.3, 0.7, 0));
  g.AdvanceChangeStamp();
  MXmlItem onePoint(MStringT<60>("Plugin"));
  {
    MXmlStore save(MXmlStore::kSave, &onePoint);
    source.plugin->Store(save);
  }
  // The other kind of bad state: an item with no graph entry at all.
  MXmlItem none(MStringT<60>("Plugin"));
  for (MXmlItem* state : {&onePoint, &none}) {
    Shaper m(2);
    MCurlformPlugin& p = *m.plugin;
    // The target starts with three points of its own, so finding two afterwards proves that
    // loading replaced the graph and did not just leave it alone.
    Draw(p.GetGraph(), {{0, 0.5}, {0.2, 0.1}, {1, 0.4}});
    MXmlStore load(0, state);
    p.Store(load);
    ASSERT_EQ(p.GetGraph().GetCount(), 2);
    EXPECT_EQ(p.GetGraph().Point(0).x, 0.0);
    EXPECT_EQ(p.GetGraph().Point(0).y, 0.0);
    EXPECT_EQ(p.GetGraph().Point(1).x, 1.0);
    EXPECT_EQ(p.GetGraph().Point(1).y, 1.0);
  }
}

TEST(WaveShaperModule, DrawnGraphRoundTripsThroughItsItem) {
  Shaper source(2);
  const std::vector<std::pair<double, double>> points = {{0, 0.1}, {0.25, 0.6}, {0.7, 0.65}, {1, 0.95}};
  Draw(source.plugin->GetGraph(), points);
  // Set after Draw, which creates its points with 0 here, so the check at the end can only pass if
  // the value itself was saved and loaded.
  source.plugin->GetGraph().Point(1).c = 0.5;
  ratio_test::Select(source.plugin->m_Mode, 3);
  MXmlItem saved(MStringT<60>("Plugin"));
  {
    MXmlStore save(MXmlStore::kSave, &saved);
    source.plugin->Store(save);
  }
  ASSERT_NE(saved.GetSubItem(MStringT<60>("graph")), nullptr);
  Shaper m(2);
  MXmlStore load(0, &saved);
  // The target still has its two default points and mode 0 at this time, so four points and mode 3
  // must come from the saved item.
  m.plugin->Store(load);
  const MEnvelope& g = m.plugin->GetGraph();
  ASSERT_EQ(g.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(g.Point(i).x, points[static_cast<size_t>(i)].first);
    EXPECT_DOUBLE_EQ(g.Point(i).y, points[static_cast<size_t>(i)].second);
  }
  EXPECT_DOUBLE_EQ(g.Point(1).c, 0.5);
  EXPECT_EQ(m.plugin->m_Mode.m_Value.m_Storage.GetRaw(), 3);
}

// Scratch is sized at set-up; a longer block runs whole, in pieces, with the result of
// shorter blocks.
TEST(WaveShaperModule, LongerBlocksThanSetUpPreparedRunInPieces) {
  Shaper whole(2, 64), pieces(2, 64);
  for (Shaper* m : {&whole, &pieces}) {
    MCurlformPlugin& p = *m->plugin;
    EXPECT_GE(p.GetScratchLength(), 64);
    ratio_test::Select(p.m_Mode, 1);
    On(p.m_Asymmetric, true);
    // The DC blocker carries its history from sample to sample, so a reset at a piece border would
    // show up in the output.
    On(p.m_DCBlocker, true);
    Draw(p.GetGraph(), {{0, 0.2}, {0.5, 0.4}, {1, 1}});
  }
  // Three full scratch lengths and a remainder of 17, so both whole pieces and a short last one
  // occur.
  const int length = 3 * whole.plugin->GetScratchLength() + 17;
  std::vector<float> x(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) x[static_cast<size_t>(i)] = 0.7f * static_cast<float>(std::sin(0.013 * i));
  Signal a(x), b(x);
  a.Run(whole);
  const int piece = pieces.plugin->GetScratchLength();
  // Splits by hand exactly as the long block must split itself; the last round handles the 17
  // samples left over.
  for (int done = 0; done < length; done += piece) {
    const int n = std::min(piece, length - done);
    float* in[] = {b.in.buffers[0].data() + done, b.in.buffers[1].data() + done};
    float* out[] = {b.out.buffers[0].data() + done, b.out.buffers[1].data() + done};
    pieces.Block(in, out, n);
  }
  // No tolerance: splitting may not change a single bit, including the DC blocker's state and the
  // averages.
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < length; ++i) ASSERT_EQ(a.out.buffers[c][i], b.out.buffers[c][i]) << i;
}

// Without modulation a voice with its own record renders what the block road renders.
TEST(WaveShaperModule, VoiceRoadMatchesTheBlockRoad) {
  Shaper voiced(2), plain(2);
  for (Shaper* m : {&voiced, &plain}) {
    MCurlformPlugin& p = *m->plugin;
    ratio_test::Select(p.m_Mode, 3);
    On(p.m_Asymmetric, true);
    On(p.m_DCBlocker, true);
    Hold(p.m_InputGain, 4.0);
    // Held, like the gain above, so that neither module glides and the two roads start from the
    // same values.
    Hold(p.m_DryWet, 0.7);
    Draw(p.GetGraph(), {{0, 0.1}, {0.4, 0.6}, {1, 0.8}});
  }
  std::vector<float> x(kN);
  for (int i = 0; i < kN; ++i) x[static_cast<size_t>(i)] = 0.9f * static_cast<float>(std::sin(0.021 * i));
  Signal a(x), b(x);
  MCurlformPlugin& p = *voiced.plugin;
  MCurlformPlugin::MVoice voice;
  MVoiceInfo info;
  ASSERT_TRUE(p.CreateVoice(info, &voice));
  // With a null pointer the call only reports how large a voice record has to be.
  EXPECT_EQ(p.AllocateVoice(nullptr), static_cast<int>(sizeof(MCurlformPlugin::MVoice)));
  // Has to precede the voice call, as it prepares what the voices of a block have in common. The
  // plain module needs no such call, because its block call covers everything.
  p.ProcessVoicesBefore(kN);
  EXPECT_EQ(p.ProcessVoice(info, &voice, a.in.data(), a.out.data(), kN, 0), 0);
  b.Run(plain);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < kN; ++i) ASSERT_NEAR(a.out.buffers[c][i], b.out.buffers[c][i], 1e-6f) << i;
}

// 32 point slots of four parameters; the first 5 points are offered to the host.
TEST(WaveShaperModule, ShapeExtensionOffersItsFirstFivePoints) {
  Shaper m(2);
  MParameterExtEnvelope& shape = m.plugin->GetShape();
  EXPECT_EQ(shape.m_MaxPointCount, 32);
  ASSERT_EQ(shape.m_Parameters.GetCount(), 128);
  EXPECT_EQ(Text(shape.GetParameterName(0)), "Point 1 X");
  EXPECT_EQ(Text(shape.GetParameterName(127)), "Point 32 smoothness");
  // Twenty is five points of four parameters. Slot 127 is 31 × 4 + 3, the last parameter of point
  // 32, which fits the names checked above.
  for (int k = 0; k < 128; ++k) {
    EXPECT_EQ(shape.m_Parameters[k]->HasFlag(MParameter::kPublic), k < 20) << k;
    EXPECT_EQ(shape.m_Parameters[k]->m_RegistrationNumber, 61);
  }
}

// Takes over a plug-in that must have been created with new. An object may not be copied, or two
// destructors would delete the same plug-in.
struct Owned {
  explicit Owned(MAudioPlugin& plugin) : m_Plugin(&plugin) {}
  ~Owned() {
    m_Plugin->DestroyPlugin();
    delete m_Plugin;
    // Runs whatever is still queued once the plug-in is gone, so that no event is carried into the
    // next test.
    MEventProcessor::Global.ExecuteEvents();
  }
  MAudioPlugin* m_Plugin;
};

// Six basic bands under the legacy identity; the bands withhold their point parameters
// from the host unless the automation compatibility mode is on.
TEST(WaveShaperTwins, MultibandTwinBandsOfferPointsOnlyInCompatibilityMode) {
  // The mode is global to the process, so it is remembered here and put back at the end for the
  // tests that follow.
  const uint8_t before = MAudioPluginBase::AutomationCompatibilityMode.load();
  for (const uint8_t compatible : {uint8_t(0), uint8_t(1)}) {
    // Stored before the plug-in is created and initialized, so its bands are built under the mode
    // being tested.
    MAudioPluginBase::AutomationCompatibilityMode.store(compatible);
    MPluginCreateParams params{nullptr, "MHivemesh", ""};
    Owned owned(MCurlformMBPluginInterface(params));
    MAudioPlugin& made = *owned.m_Plugin;
    ASSERT_EQ(typeid(made), typeid(MCurlformMBPlugin));
    auto& twin = static_cast<MCurlformMBPlugin&>(made);
    EXPECT_EQ(Text(twin.GetPluginID()), "MCurlformMB");
    EXPECT_EQ(Text(twin.GetLegacyID()), "MMultiBandCurlform");
    EXPECT_EQ(Text(twin.GetSecondID()), "Distortion");
    twin.InitializePlugin();
    ASSERT_EQ(twin.GetBandCount(), 6);
    for (int b = 0; b < 6; ++b) {
      MAudioPlugin& band = twin.GetBand(b);
      ASSERT_EQ(typeid(band), typeid(MCurlformPluginBasic)) << b;
      EXPECT_EQ(band.m_Parent, &twin);
      // The cast relies on the fatal type check above, which has already established the band's
      // class.
      MParameterExtEnvelope& shape = static_cast<MCurlformPlugin&>(band).GetShape();
      ASSERT_EQ(shape.m_Parameters.GetCount(), 128);
      int published = 0;
      for (int k = 0; k < 128; ++k) published += shape.m_Parameters[k]->HasFlag(MParameter::kPublic) ? 1 : 0;
      EXPECT_EQ(published, compatible ? 20 : 0) << b;
    }
  }
  MAudioPluginBase::AutomationCompatibilityMode.store(before);
}

TEST(WaveShaperTwins, CatalogueRowsCreateTheTwins) {
  MPluginCreateParams params{nullptr, "MHivemesh", ""};
  // The host is declared before the loop and so outlives each module created from its descriptors.
  Owned host(*new MHivemeshPlugin(params, 6));
  auto& modular = static_cast<MHivemeshPlugin&>(*host.m_Plugin);
  const struct {
    const char* id;
    const char* name;
    const std::type_info& type;
    const char* identity;
  } rows[] = {
      {"WShaper", "WaveShaper", typeid(MCurlformPluginBasic), "MCurlform"},
      {"WShapMB", "WaveShaperMB", typeid(MCurlformMBPlugin), "MCurlformMB"},
  };
  for (const auto& row : rows) {
    MPluginDescriptor* d = modular.GetPluginDescriptorByID(row.id);
    ASSERT_NE(d, nullptr) << row.id;
    EXPECT_EQ(Text(d->Name), row.name);
    // The factory hands out a new plug-in that the test has to destroy; the wrapper does so at the
    // end of each round.
    Owned module(d->Factory(params));
    MAudioPlugin& made = *module.m_Plugin;
    EXPECT_EQ(typeid(made), row.type) << row.id;
    EXPECT_EQ(Text(made.GetPluginID()), row.identity);
    EXPECT_EQ(made.m_Features.m_BandInstance, row.type != typeid(MCurlformMBPlugin)) << row.id;
    EXPECT_TRUE(made.m_Features.m_GainReport1) << row.id;
  }
}

}  // namespace
