// The granular module around the grain engine: its parameters and their identities, the
// grain sizes it hands the engine, its stored state, and the rendering of its voice groups
// (copies, delays, gain, freeze, output buses).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "modulation/MModulationProcessor.h"
#include "modules/granular/MSeedcloudMBPlugin.h"
#include "modules/granular/MSeedcloudPlugin.h"
#include "kernel/MEventProcessor.h"

namespace {

// Defaults for Make: a single-output module at 48000 Hz with 64-sample blocks and no parent. Tests
// name just the fields they change, through designated initialisers, which must keep this order.
// The parent is a plain pointer that nobody here owns, so it has to outlive the module made with
// it.
struct Options {
  const char* identity = "Glarvex";
  double rate = 48000;
  int block = 64;
  bool routing = false;
  int outputs = 1;
  MAudioPlugin* parent = nullptr;
  bool randomEveryTime = false;
};

// Builds a module that is ready to render. The order matters: the identity goes in through the
// constructor, and routing, output count and parent are set before InitializePlugin because they
// decide which parameters get registered. The sample rate and block size have to be in place
// before Setup, which works from them.
std::unique_ptr<MSeedcloudPlugin> Make(const Options& o = Options()) {
  MPluginCreateParams params;
  params.m_Identity = o.identity;
  auto plugin = std::make_unique<MSeedcloudPlugin>(params);
  plugin->m_OutputRoutingOffered = o.routing;
  plugin->m_OutputBusCount = o.outputs;
  plugin->m_Parent = o.parent;
  plugin->InitializePlugin();
  // Stored after the parameters are initialised and before Setup, so that the first set-up already
  // runs with the chosen random mode.
  plugin->randomEveryTime.m_Storage.Set(o.randomEveryTime ? 1 : 0);
  plugin->m_HostSampleRate = o.rate;
  plugin->m_PreferredMaxBlockSize = o.block;
  plugin->Setup();
  return plugin;
}

// Writes both the stored value and the one used in processing, so a test sees its setting at once.
// It does not run AnyChangeNotify: values derived there, such as the grain sizes in samples, stay
// as they were until the test calls it or a pending change triggers it.
template <class P>
void Set(P& parameter, double value) {
  parameter.m_Value.m_Storage.Set(value);
  parameter.SetProcessing(value);
}

// Lists the identifiers in GUI order, so that an index in the result is also the index for
// GetParameter. Repeated identifiers are kept. The string length comes from m_Size and not from a
// terminator.
std::vector<std::string> IDs(MSeedcloudPlugin& plugin) {
  std::vector<std::string> ids;
  for (int i = 0; i < plugin.GetGUIParameterCount(); ++i) {
    MBuffer text = MStringT<60>(plugin.GetParameter(i).m_Identifier).GetUTF8(0);
    ids.emplace_back(reinterpret_cast<const char*>(text.m_Data), static_cast<size_t>(text.m_Size));
  }
  return ids;
}

// Returns the first parameter with this identifier, or null when the module did not register it;
// tests use the null to prove absence. For an identifier used several times, such as VoiceTab,
// only the first is reachable this way. The pointer belongs to the module.
MParameterWithGUI* Find(MSeedcloudPlugin& plugin, const std::string& id) {
  const std::vector<std::string> ids = IDs(plugin);
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return &plugin.GetParameter(static_cast<int>(i));
  return nullptr;
}

// Stereo blocks of a test signal fed through ProcessBasicPlugin.
struct Feed {
  // Allocates twice the given channels on each side, that is two buses: with the default of 2
  // there are four input and four output channels. The pointer arrays point into the sample
  // vectors, so a copied Feed would still point at the original's samples, and resizing a channel
  // would leave its pointer stale.
  explicit Feed(int channels = 2, int n = 64) : n(n), in(channels * 2, std::vector<float>(n)), out(channels * 2, std::vector<float>(n)) {
    for (auto& c : in) inPtr.push_back(c.data());
    for (auto& c : out) outPtr.push_back(c.data());
  }
  // The phase runs on from block * n + k, so consecutive block numbers give one unbroken sine.
  // Channel c runs c + 1 times as fast as channel 0, which makes swapped channels show up. For
  // block 1, sample 0, channel 1 the value is 0.5 * sin(1.28), about 0.479.
  void Signal(int block) {
    for (size_t c = 0; c < in.size(); ++c)
      for (int k = 0; k < n; ++k) in[c][k] = static_cast<float>(std::sin(0.01 * (block * n + k) * (c + 1)) * 0.5);
  }
  void Silence() {
    for (auto& c : in) std::fill(c.begin(), c.end(), 0.0f);
  }
  int n;
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inPtr, outPtr;
};

// Sum of squares, taken in double so that very quiet samples still count: 1e-30 adds 1e-60, which
// a float would round to zero. That lets tests read exactly 0 as silence. A NaN sample makes the
// sum NaN, which fails both the zero and the greater-than-zero checks.
double Energy(const std::vector<float>& v) {
  double e = 0;
  for (float x : v) e += static_cast<double>(x) * x;
  return e;
}

TEST(SeedcloudParameters, RegistrationOrder) {
  auto plugin = Make({.identity = "MKolvrane"});
  const std::vector<std::string> ids = IDs(*plugin);
  ASSERT_GE(ids.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.begin() + 5),
            (std::vector<std::string>{"DryWet", "CrossFade", "GrainSize", "GrainSizeRandom", "RandomEveryTime"}));
  // The tabs cannot be told apart by name, so the third is found by counting. The parameters after
  // it belong to the group with index 2, hence the digit 2 in the names below.
  int tabs = 0;
  size_t third = 0;
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == "VoiceTab" && ++tabs == 3) third = i;
  EXPECT_EQ(tabs, 4) << "the four tabs share one identifier";
  // This identity has no side chain and Make offers no routing by default, so neither SideChain2
  // nor OutputChannel2 appears in this run of 18 names.
  const std::vector<std::string> voice3 = {"Enable2", "Freeze2", "Gain2", "Delay2", "GrainCount2", "Pitch2",
                                           "PitchRandom2", "PitchMode2", "SequencerCount2", "SequencerGrainsPerItem2",
                                           "Pan2", "PanRandom2", "Copies2", "CopyMaxDelay2", "CopyDelayRand2",
                                           "GainMin2", "GainRandom2", "Transformation2"};
  // Strictly greater, because the compared range ends at third + 1 + 18 and must not pass the end
  // of the list.
  ASSERT_GT(ids.size(), third + voice3.size());
  EXPECT_EQ(std::vector<std::string>(ids.begin() + third + 1, ids.begin() + third + 1 + voice3.size()), voice3);
  // The sync parameters close the list, without a phase.
  const std::vector<std::string> last(ids.end() - 5, ids.end());
  // With a start position of 0, rfind can match nowhere but at the beginning, so this is a
  // starts-with check.
  for (const std::string& id : last) EXPECT_EQ(id.rfind("sync", 0), 0u) << id;
  for (const std::string& id : ids) EXPECT_NE(id, "syncphase");
  EXPECT_EQ(Find(*plugin, "SideChain"), nullptr);
}

TEST(SeedcloudParameters, IdentityDecidesSideChainAndDisplayFlags) {
  struct Case {
    const char* identity;
    bool sideChain;
    bool flags[4];
  };
  // Two different comparisons are told apart here. The side chain goes away for the exact
  // identity, while the display flags are cleared for an identity that merely contains the name,
  // whatever its case. Glarvex does neither, so it has the side chain and the flags of voices 2
  // and 4.
  const Case cases[] = {
      {"MKolvrane", false, {false, false, false, false}},
      {"XMKolvraneY", true, {false, false, false, false}},
      {"mkolvrane", true, {false, false, false, false}},  // contains it in any case, but is not it
      {"Glarvex", true, {false, true, false, true}},
  };
  for (const Case& c : cases) {
    auto plugin = Make({.identity = c.identity});
    EXPECT_EQ(plugin->sideChainAvailable, c.sideChain) << c.identity;
    EXPECT_EQ(Find(*plugin, "SideChain") != nullptr, c.sideChain) << c.identity;
    EXPECT_EQ(Find(*plugin, "SideChain3") != nullptr, c.sideChain) << c.identity;
    EXPECT_EQ(Find(*plugin, "SideChain0"), nullptr) << "voice 1's side-chain ID has no digit";
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(plugin->voiceParameters[i].enable.HasGroupFlag(MParameterGroup::kSetterFlag), c.flags[i])
          << c.identity << " voice " << i + 1;
  }
}

TEST(SeedcloudParameters, FreshModuleDefaults) {
  auto plugin = Make();
  EXPECT_DOUBLE_EQ(plugin->dryWet.GetProcessing(), 1.0);
  EXPECT_DOUBLE_EQ(plugin->crossFade.GetProcessing(), 1.0);
  EXPECT_DOUBLE_EQ(plugin->grainSize.GetProcessing(), 0.05);
  EXPECT_TRUE(plugin->voiceParameters[0].enable.IsOn());
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(plugin->voiceParameters[i].enable.IsOn());
  // The delay randomness starts at its full 1.0, so tests that expect exact copy delays must first
  // set it to 0. With the default of one copy a group plays a single player.
  EXPECT_DOUBLE_EQ(plugin->voiceParameters[2].copyDelayRand.GetProcessing(), 1.0);
  EXPECT_DOUBLE_EQ(plugin->voiceParameters[2].copies.GetProcessing(), 1.0);
  EXPECT_EQ(plugin->randomEveryTime.m_RegistrationNumber, 141200);
  EXPECT_EQ(plugin->voiceParameters[1].freeze.m_RegistrationNumber, 71);
  EXPECT_EQ(plugin->voiceParameters[3].pitch.m_RegistrationNumber, 0);
  // At the 48000 Hz that Make sets, 480000 samples are ten seconds.
  EXPECT_EQ(plugin->GetSilenceDetectionSamples(), 480000);
}

TEST(SeedcloudParameters, OutputChannelNeedsRoutingAndTwoOutputs) {
  struct Case {
    bool routing;
    int outputs;
    bool present;
  };
  // The first two cases each lack one of the two conditions, so neither routing nor a higher
  // output count is enough alone.
  for (const Case& c : {Case{false, 4, false}, Case{true, 1, false}, Case{true, 4, true}}) {
    auto plugin = Make({.routing = c.routing, .outputs = c.outputs});
    EXPECT_EQ(plugin->outputChannelAvailable, c.present) << c.routing << c.outputs;
    EXPECT_EQ(Find(*plugin, "OutputChannel1") != nullptr, c.present);
    // The parameter's upper limit follows the output count at initialisation, so four outputs
    // offer channels up to 4.
    if (c.present) {
      EXPECT_EQ(plugin->voiceParameters[1].outputChannel.m_Value.m_Maximum, c.outputs);
    }
  }
}

TEST(SeedcloudParameters, BandOfTheMultibandTwin) {
  // Declared before the band, so it is also destroyed after it; the band keeps a plain pointer to
  // it.
  MAudioPlugin parent;
  // The parent needs its ID before Make runs, since the band looks at its parent while it
  // registers its parameters.
  parent.InitializePluginID(MStringT<60>("MSeedcloudMB"), MStringT<60>());
  parent.m_OutputBusCount = 4;
  // Routing and four outputs would give a module without a parent its output channels. Being a
  // band of the twin takes them away again.
  auto band = Make({.routing = true, .outputs = 4, .parent = &parent});
  EXPECT_TRUE(band->IsBand());
  EXPECT_FALSE(band->outputChannelAvailable);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Find(*band, "OutputChannel" + std::to_string(i)), nullptr);
  for (int i = 0; i < 4; ++i) {
    // Groups 3 and 4 of a band carry a registration number of their own, while groups 1 and 2 keep
    // the module's usual ones. The exceptions follow below: Freeze has 71 in the first two groups,
    // and the two gain range parameters have the same number in all four.
    const int expected = i >= 2 ? 90000 : 0;
    const std::string digit = std::to_string(i);
    for (const char* id : {"Enable", "Gain", "Delay", "Pitch", "Copies", "Transformation"})
      EXPECT_EQ(Find(*band, id + digit)->m_RegistrationNumber, expected) << id << digit;
    EXPECT_EQ(Find(*band, "Freeze" + digit)->m_RegistrationNumber, i >= 2 ? 90000 : 71);
    EXPECT_EQ(Find(*band, "GainMin" + digit)->m_RegistrationNumber, 141400);
    EXPECT_EQ(Find(*band, "GainRandom" + digit)->m_RegistrationNumber, 141400);
    EXPECT_EQ(band->transformationEnvelopes[i][0].m_Version, i >= 2 ? 90000 : 61);
  }
  band->DestroyPlugin();
}

TEST(SeedcloudChange, GrainSizesAreTruncatedProducts) {
  struct Case {
    double rate, size, random, fade;
    int min, max, crossFade;
  };
  // The first case works out as 22050 * 0.1 = 2205 samples at least and 22050 * 0.11 = 2425.5, cut
  // to 2425, at most. The cross-fade is the fade ratio times half the smallest grain: 0.7 * 2205 /
  // 2 = 771.75, cut to 771. In the second, 0.5 * 2205 / 2 = 551.25 gives 551. Rounding to nearest
  // would give 2426 and 772 in the first case.
  for (const Case& c : {Case{22050, 0.1, 0.01, 0.7, 2205, 2425, 771}, Case{44100, 0.05, 0.01, 0.5, 2205, 2646, 551}}) {
    auto plugin = Make({.rate = c.rate});
    Set(plugin->grainSize, c.size);
    Set(plugin->grainSizeRandom, c.random);
    Set(plugin->crossFade, c.fade);
    plugin->AnyChangeNotify();
    EXPECT_EQ(plugin->voice.processor.m_MinGrainSize, c.min);
    EXPECT_EQ(plugin->voice.processor.m_MaxGrainSize, c.max);
    EXPECT_EQ(plugin->voice.processor.m_CrossFadeSize, c.crossFade);
    EXPECT_DOUBLE_EQ(plugin->voice.processor.m_CrossFadeRatio, c.fade);
  }
}

// A group's players take each of its settings in the block after it changes, also when the
// blocks before left them unchanged, and a set-up gives them the settings again whatever they
// were left holding.
TEST(SeedcloudChange, EverySettingReachesEveryPlayerOfItsGroup) {
  using Generator = MSeedcloudProcessor::Generator;
  using Voice = MSeedcloudPlugin::MVoiceParameters;
  // The function pointers take lambdas without captures: change edits the group's parameters and
  // holds checks one player after the next block.
  struct Case {
    const char* name;
    void (*change)(Voice&);
    bool (*holds)(const Generator&);
  };
  // The cases build on each other, so their order matters. Pitch is 0 when its range becomes 30,
  // and the upper end is held at 24. Pan 0.5 with range 0.75 spreads both ways, to -0.25 and to
  // 1.25, held at 1.0. Gain spreads upwards only: -4 with range 5 ends at 1. Zero and minus zero
  // compare equal, so the sign bit is checked; a change test using == alone would miss that step.
  const Case cases[] = {
      {"pitch", [](Voice& p) { Set(p.pitch, -7.0); }, [](const Generator& g) { return g.m_PitchLow == -7.0; }},
      {"pitch 0", [](Voice& p) { Set(p.pitch, 0.0); },
       [](const Generator& g) { return g.m_PitchLow == 0.0 && !std::signbit(g.m_PitchLow); }},
      {"pitch's sign of zero", [](Voice& p) { Set(p.pitch, -0.0); },
       [](const Generator& g) { return g.m_PitchLow == 0.0 && std::signbit(g.m_PitchLow); }},
      {"pitch range", [](Voice& p) { Set(p.pitchRandom, 30.0); }, [](const Generator& g) { return g.m_PitchHigh == 24.0; }},
      {"pan", [](Voice& p) { Set(p.pan, 0.5); }, [](const Generator& g) { return g.m_PanLow == 0.5 && g.m_PanHigh == 0.5; }},
      {"pan range", [](Voice& p) { Set(p.panRandom, 0.75); },
       [](const Generator& g) { return g.m_PanLow == -0.25 && g.m_PanHigh == 1.0; }},
      {"gain", [](Voice& p) { Set(p.gainCenter, -4.0); }, [](const Generator& g) { return g.m_GainLow == -4.0; }},
      {"gain range", [](Voice& p) { Set(p.gainRandom, 5.0); }, [](const Generator& g) { return g.m_GainHigh == 1.0; }},
      {"grain count", [](Voice& p) { p.grainCount.m_Value.m_Storage.Set(9); },
       [](const Generator& g) { return g.m_GrainLimit == 9; }},
      {"transformation", [](Voice& p) { p.transformation.m_Value.m_Storage.Set(6); },
       [](const Generator& g) { return g.m_TransformationMode == 6; }},
  };
  auto plugin = Make();
  Voice& group = plugin->voiceParameters[2];
  group.enable.m_Storage.Set(1);
  plugin->AnyChangeNotify();
  Feed feed;
  // A few blocks with unchanged settings come first, so that even the first change meets players
  // that already hold their values.
  for (int block = 0; block < 4; ++block) {
    feed.Signal(block);
    plugin->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
  }
  for (const Case& c : cases) {
    c.change(group);
    plugin->AnyChangeNotify();
    plugin->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
    // The group plays one copy here, yet all of its players are checked: the idle ones have to be
    // up to date in case the copy count rises later.
    for (int j = 0; j < MSeedcloudPlugin::kCopyCount; ++j)
      EXPECT_TRUE(c.holds(plugin->voice.generators[2][j])) << c.name << ", copy " << j;
    // One more block without a change, so that the next case again follows a block in which
    // nothing was new.
    plugin->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
  }
  // Overwrites the players behind the module's back. The parameters have not changed since the
  // last block, so a Setup that passed on just the changes would leave the 99 standing. Groups
  // that are switched off are checked as well.
  for (auto& row : plugin->voice.generators)
    for (Generator& g : row) g.m_PitchLow = 99;
  plugin->Setup();
  for (int i = 0; i < MSeedcloudPlugin::kGroupCount; ++i)
    for (int j = 0; j < MSeedcloudPlugin::kCopyCount; ++j)
      ASSERT_EQ(plugin->voice.generators[i][j].m_PitchLow, plugin->voiceParameters[i].pitch.GetProcessing()) << i << " " << j;
}

// Turns an item and its content into text, so that two saved states can be compared in one step
// without walking their trees.
std::string XmlOf(const MXmlItem& item) {
  MMemoryStream stream;
  item.SaveXML(stream, 0, false);
  return std::string(reinterpret_cast<const char*>(stream.m_Data), static_cast<size_t>(stream.m_Size));
}

TEST(SeedcloudStore, VoicePitchItemsFollowTheEngineAndRoundTrip) {
  auto a = Make();
  // Each change below goes to a different part of the state: sequencer fields in group 2, a step
  // mask in group 4 and a curve point in group 3. Data stored under the wrong group would then
  // show.
  a->pitchSequencers[1].m_StepCount = 5;
  a->pitchSequencers[1].m_GrainsPerStep = 7;
  a->pitchSequencers[1].m_RandomMode = MSeedcloudProcessor::MPitchRandomMode::HighestUnlimited;
  // This mask has every second bit set from bit 0 up to bit 16, so storage of only 16 bits would
  // lose the top one.
  a->pitchSequencers[3].SetStepMask(2, 0x15555);
  a->transformations[2].Edit(5)[0]->y = 0.25;
  MXmlItem saved;
  {
    // Store works in both directions: with kSave it writes the module into the item, and with 0 it
    // reads the module from it.
    MXmlStore store(MXmlStore::kSave, &saved);
    a->Store(store);
  }
  std::vector<std::string> names;
  for (MXmlItem* child = saved.GetFirstSubItem(); child; child = child->m_Next) {
    MBuffer text = child->m_Name.GetUTF8(0);
    names.emplace_back(reinterpret_cast<const char*>(text.m_Data), static_cast<size_t>(text.m_Size));
  }
  ASSERT_GE(names.size(), 4u);
  // Only the end of the list is fixed, and the items before it may vary. The size check above
  // keeps end() - 4 inside the vector.
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"VoicePitch0", "VoicePitch1", "VoicePitch2", "VoicePitch3"}));

  auto b = Make();
  {
    MXmlStore store(0, &saved);
    b->Store(store);
  }
  EXPECT_EQ(b->pitchSequencers[1].m_StepCount, 5);
  EXPECT_EQ(b->pitchSequencers[1].m_GrainsPerStep, 7);
  EXPECT_EQ(b->pitchSequencers[1].m_RandomMode, MSeedcloudProcessor::MPitchRandomMode::HighestUnlimited);
  MXmlItem again;
  {
    MXmlStore store(MXmlStore::kSave, &again);
    b->Store(store);
  }
  for (int i = 0; i < 4; ++i) {
    std::string key = "VoicePitch" + std::to_string(i);
    const MStringT<60> name(key.data());  // a char* is copied
    // Comparing the saved text also covers the edited curve of group 3, which has no check of its
    // own here.
    EXPECT_EQ(XmlOf(*saved.GetSubItem(name)), XmlOf(*again.GetSubItem(name))) << i;
  }
  for (int i = 0; i < 4; ++i)
    for (int s = 0; s < 16; ++s)
      EXPECT_EQ(b->pitchSequencers[i].GetStepMask(s), a->pitchSequencers[i].GetStepMask(s)) << i << " " << s;
}

// Appends 64 samples of the left channel and then 64 of the right for each block, so the result is
// not one continuous signal per channel. The test signal starts again at block 0 with each call,
// but the module keeps its state from earlier calls. Tests that compare whole renderings therefore
// set the module up first or use a new one.
std::vector<float> Render(MSeedcloudPlugin& plugin, int blocks) {
  Feed feed;
  std::vector<float> all;
  for (int b = 0; b < blocks; ++b) {
    feed.Signal(b);
    plugin.ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), feed.n);
    all.insert(all.end(), feed.out[0].begin(), feed.out[0].end());
    all.insert(all.end(), feed.out[1].begin(), feed.out[1].end());
  }
  return all;
}

// Turns on several random ranges at once, so that a rendering depends on the random states and not
// just on the input. At 48000 Hz the grains last from 240 to about 720 samples, and 3.5 copies
// keep four players busy, the last at half weight. It does not restart the module; callers that
// compare runs call Setup afterwards.
void Busy(MSeedcloudPlugin& plugin) {
  Set(plugin.grainSize, 0.005);
  Set(plugin.grainSizeRandom, 0.01);
  auto& v = plugin.voiceParameters[0];
  Set(v.copies, 3.5);
  Set(v.copyMaxDelay, 0.01);
  Set(v.pitchRandom, 12.0);
  Set(v.panRandom, 1.0);
  v.grainCount.m_Value.m_Storage.Set(4);
  plugin.AnyChangeNotify();
}

// A curve a module edits becomes its own, and so does one it loads other than its default;
// the curves it never changes stay the shared defaults. Group 1 plays curve 10: as edited
// in one module, as loaded from its state in another, and as the default in a third.
TEST(SeedcloudStore, ChangedCurvesBecomeOwnAndArePlayedTheOthersStayShared) {
  using Transformations = MSeedcloudProcessor::GeneratorTransformations;
  auto edited = Make(), loaded = Make(), fresh = Make();
  // Edit hands out the module's own version of the curve, so the shared default stays untouched
  // for other modules.
  MEnvelope& curve = edited->transformations[0].Edit(9);
  curve.Point(1).y = 0.9;
  // The point was written directly, so the curve's change stamp is advanced by hand.
  curve.AdvanceChangeStamp();
  MXmlItem saved;
  {
    MXmlStore store(MXmlStore::kSave, &saved);
    edited->Store(store);
  }
  {
    MXmlStore store(0, &saved);
    loaded->Store(store);
  }
  EXPECT_TRUE(loaded->transformations[0].IsOwn(9));
  EXPECT_EQ(loaded->transformations[0].Curve(9).Point(1).y, 0.9);
  for (int i = 0; i < 4; ++i)
    for (int k = Transformations::kOwnCurveCount; k < Transformations::kCurveCount; ++k) {
      // Curve 9 of group 1 is the edited one and was checked above.
      if (i == 0 && k == 9) continue;
      EXPECT_FALSE(loaded->transformations[i].IsOwn(k)) << i << " " << k;
      // The groups are crossed on purpose, group i against 3 - i, to show that one curve object
      // serves all groups of all modules and not just the same group in each.
      EXPECT_EQ(&loaded->transformations[i].Curve(k), &fresh->transformations[3 - i].Curve(k)) << i << " " << k;
    }
  for (MSeedcloudPlugin* p : {edited.get(), loaded.get(), fresh.get()}) {
    Busy(*p);
    // The stored mode is 2 above the curve's index, so 11 selects curve 9.
    p->voiceParameters[0].transformation.m_Value.m_Storage.Set(2 + 9);
    p->Setup();
  }
  const std::vector<float> played = Render(*edited, 40);
  EXPECT_GT(Energy(played), 0.0);
  // Exact equality is possible because Setup starts each module from the same random states, which
  // leaves the curve as the one difference.
  EXPECT_EQ(played, Render(*loaded, 40));
  EXPECT_NE(played, Render(*fresh, 40));

  // A state whose curves hold no points: every module plays the one shared curve without
  // points, as a module whose own curve was emptied does.
  auto emptied = Make(), cleared = Make();
  MXmlItem empty;
  // The returned item is not needed; the call puts a bare VoicePitch0 item into the state, with no
  // curve data in it.
  empty.GetSubItem(MStringT<60>("VoicePitch0"));
  // The third module loads the same state, so there is a second one whose empty curves can be
  // compared by address.
  for (MSeedcloudPlugin* p : {emptied.get(), fresh.get()}) {
    MXmlStore store(0, &empty);
    p->Store(store);
  }
  // Here the module empties its own version of the curve, a different object from the shared empty
  // one that must sound the same.
  cleared->transformations[0].Edit(9).Clear();
  for (int k = Transformations::kOwnCurveCount; k < Transformations::kCurveCount; ++k) {
    EXPECT_EQ(emptied->transformations[0].Curve(k).GetCount(), 0) << k;
    EXPECT_FALSE(emptied->transformations[0].IsOwn(k)) << k;
    EXPECT_EQ(&emptied->transformations[0].Curve(k), &fresh->transformations[0].Curve(k)) << k;
  }
  for (MSeedcloudPlugin* p : {emptied.get(), cleared.get()}) {
    Busy(*p);
    p->voiceParameters[0].transformation.m_Value.m_Storage.Set(2 + 9);
    p->Setup();
  }
  const std::vector<float> unwarped = Render(*cleared, 40);
  EXPECT_NE(unwarped, played);
  EXPECT_EQ(unwarped, Render(*emptied, 40));
}

// The shared curves live while a module reads them and no longer: two modules made and
// destroyed in either order, the one left plays its shared curve as a module of its own
// would, and the last one destroyed frees them (the sanitizer build's leak check sees a
// block left over), after which a new module makes them again.
TEST(SeedcloudStore, TheSharedCurvesGoWithTheLastModuleThatReadsThem) {
  using Transformations = MSeedcloudProcessor::GeneratorTransformations;
  // Counts are taken relative to this value, so modules alive elsewhere in the process do not
  // disturb the test.
  const int before = Transformations::SharedCurveUsers();
  auto play = [](MSeedcloudPlugin& p) {
    Busy(p);
    p.voiceParameters[0].transformation.m_Value.m_Storage.Set(2 + 12);
    p.Setup();
    return Render(p, 40);
  };
  // The temporary module lives until the end of this statement, so it is already destroyed when
  // the count is checked below.
  const std::vector<float> reference = play(*Make());
  EXPECT_GT(Energy(reference), 0.0);
  EXPECT_EQ(Transformations::SharedCurveUsers(), before);
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst);
    auto first = Make(), second = Make();
    // Each group of a module counts as one user, so two modules add twice the group count.
    EXPECT_EQ(Transformations::SharedCurveUsers(), before + 2 * MSeedcloudPlugin::kGroupCount);
    EXPECT_EQ(&first->transformations[0].Curve(12), &second->transformations[2].Curve(12));
    std::unique_ptr<MSeedcloudPlugin>& gone = firstGoesFirst ? first : second;
    std::unique_ptr<MSeedcloudPlugin>& left = firstGoesFirst ? second : first;
    gone.reset();
    EXPECT_EQ(Transformations::SharedCurveUsers(), before + MSeedcloudPlugin::kGroupCount);
    EXPECT_FALSE(left->transformations[0].IsOwn(12));
    // Plays curve 12 after the other module has gone. If that module had taken the shared curve
    // with it, this would read freed memory or sound different.
    EXPECT_EQ(play(*left), reference);
    left.reset();
    EXPECT_EQ(Transformations::SharedCurveUsers(), before);
  }
  // Runs the events still waiting in the global processor before the test ends.
  MEventProcessor::Global.ExecuteEvents();
}

uint32_t g_Clock = 0;
// Moves on with each reading, so two modules made one after the other get different times however
// fast the machine is, and the same ones in each run. The step is odd, so no value comes back
// before the 32-bit counter has gone through all of its values.
uint32_t TestClock() { return g_Clock += 7919; }

TEST(SeedcloudRandom, RepeatsUnlessRandomEveryTime) {
  auto a = Make();
  Busy(*a);
  a->Setup();
  auto b = Make();
  Busy(*b);
  b->Setup();
  const std::vector<float> first = Render(*a, 40);
  EXPECT_GT(Energy(first), 0.0);
  EXPECT_EQ(first, Render(*b, 40)) << "two instances";
  // Setup alone must bring the random states back to their start; the module has already rendered
  // 40 blocks by now.
  a->Setup();
  EXPECT_EQ(first, Render(*a, 40)) << "one instance set up again";

  // The override covers only the creation of the two modules. Their later Setup runs without it
  // and must keep the different states instead of starting both alike.
  MSeedcloudProcessor::ClockOverride = TestClock;
  // The states run on from the clock's seeds of each instance.
  auto c = Make({.randomEveryTime = true});
  auto d = Make({.randomEveryTime = true});
  // The override is static and shared by all modules, so it is cleared at once to keep it out of
  // other tests.
  MSeedcloudProcessor::ClockOverride = nullptr;
  for (auto* p : {c.get(), d.get()}) {
    Busy(*p);
    p->Setup();
  }
  const std::vector<float> x = Render(*c, 40), y = Render(*d, 40);
  EXPECT_GT(Energy(x), 0.0);
  EXPECT_NE(x, y) << c->voice.processor.m_RandomState << " " << d->voice.processor.m_RandomState << " "
                  << c->voice.mainPipeline.m_RandomState << " " << d->voice.mainPipeline.m_RandomState;
}

// A set-up that lowers the channel count raises the engine's maximum block only after the
// module's own set-up: the voices' scratch must already hold the longer block. Both the
// own voice and an engine voice then render every sample of a 1024-sample block, as a
// module set up at 2 x 1024 from the start does.
TEST(SeedcloudSetUp, LongerBlockAfterFewerChannelsIsRenderedWhole) {
  constexpr int kBlock = 1024;
  // Far outside the level of anything rendered here, so a sample that still has this value was
  // never written.
  constexpr float kSentinel = 12345.0f;
  auto setUp = [](MSeedcloudPlugin& p, int channels, int block) {
    p.m_FullChannels = channels;
    p.m_ChannelMode = channels > 2 ? MChannelMode::kSurround : MChannelMode::kLeftRight;
    p.m_PreferredMaxBlockSize = block;
    p.Setup();
  };
  for (bool engineVoice : {false, true}) {
    SCOPED_TRACE(engineVoice ? "engine voice" : "own voice");
    std::vector<std::vector<float>> rendered[2];
    for (int k = 0; k < 2; ++k) {
      // First the module set up for 8 channels and 512 samples, then 2 and 1024; second one
      // set up at 2 and 1024 from the start.
      auto plugin = Make();
      MSeedcloudPlugin& p = *plugin;
      Busy(p);
      if (k == 0) {
        setUp(p, 8, 512);
        // Confirms that the 8-channel set-up really took effect; otherwise the next call would not
        // lower the channel count and the case would go untested.
        ASSERT_EQ(p.m_MainChannels, 8);
      }
      setUp(p, 2, kBlock);
      ASSERT_EQ(p.m_MaxBlockSize, kBlock);
      // A null argument asks only for the voice's size in bytes. Elements of max_align_t give the
      // memory a suitable alignment, and the extra one rounds up: with 16-byte elements, 100 bytes
      // become 7 elements or 112 bytes.
      std::vector<std::max_align_t> memory(static_cast<size_t>(p.AllocateVoice(nullptr)) / sizeof(std::max_align_t) + 1);
      auto* data = reinterpret_cast<MVoiceData*>(memory.data());
      MVoiceInfo info;
      if (engineVoice) {
        // The second call, now with memory, builds the voice there, and CreateVoice then starts
        // it.
        p.AllocateVoice(data);
        ASSERT_TRUE(p.CreateVoice(info, data));
      }
      MSeedcloudPlugin::MVoice& voice = engineVoice ? *static_cast<MSeedcloudPlugin::MVoice*>(data) : p.voice;
      Feed feed(2, kBlock);
      for (int block = 0; block < 4; ++block) {
        feed.Signal(block);
        // Filled again before each block, since samples left over from the block before would hide
        // a gap.
        for (auto& channel : feed.out) std::fill(channel.begin(), channel.end(), kSentinel);
        // Called directly, so the check sees the voice's own output before the dry/wet mix could
        // write over the gaps.
        p.ProcessGranular(voice, feed.inPtr.data(), feed.outPtr.data(), kBlock);
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < kBlock; ++i)
            ASSERT_NE(feed.out[c][i], kSentinel) << "block " << block << " channel " << c << " sample " << i;
        rendered[k].push_back(feed.out[0]);
        rendered[k].push_back(feed.out[1]);
      }
      // The vector frees only raw bytes, so the voice built inside it has to be destroyed by hand
      // while that memory still exists.
      if (engineVoice) voice.~MVoice();
    }
    EXPECT_GT(Energy(rendered[1].back()), 0.0);
    EXPECT_EQ(rendered[0], rendered[1]);
  }
}

TEST(SeedcloudCopies, GainIsSharedAndDelaysSpread) {
  // Identical copies (one grain, no random ranges) make n copies at g² / n sum to g².
  auto single = Make();
  auto four = Make();
  // With gain 0.5 each of the four copies plays at 0.25 / 4 = 0.0625, and together they reach
  // 0.25, the factor checked below.
  Set(four->voiceParameters[0].gain, 0.5);
  Set(four->voiceParameters[0].copies, 4.0);
  for (auto* p : {single.get(), four.get()}) {
    Set(p->grainSize, 0.004);
    Set(p->dryWet, 1.0);
    p->AnyChangeNotify();
  }
  const std::vector<float> x = Render(*single, 30), y = Render(*four, 30);
  // Two silent renderings would pass the comparison too, so sound is required first.
  ASSERT_GT(Energy(x), 0.0);
  for (size_t k = 0; k < x.size(); ++k) ASSERT_NEAR(y[k], 0.25f * x[k], 1e-6f) << k;

  auto spread = Make();
  auto& v = spread->voiceParameters[0];
  Set(v.copies, 4.0);
  Set(v.copyDelayRand, 0.0);
  Set(v.copyMaxDelay, 0.1);
  Set(v.delay, 0.01);
  for (int block = 0; block < 3; ++block) {
    Render(*spread, 1);
    // The base delay is 0.01 * 48000 = 480 samples. The spread of 4800 samples is divided by the
    // four copies, which puts copy j at 480 + j * 1200. The last copy therefore stays one step
    // short of the full spread. Repeating the check over three blocks shows that the delays do not
    // drift.
    const int expected[4] = {480, 1680, 2880, 4080};
    for (int j = 0; j < 4; ++j)
      for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(spread->voice.copyDelays[0][j][ch].GetRequestedDelay(), expected[j]) << block << " copy " << j;
  }
}

// Both channels of a rendering, each in one piece.
std::vector<std::vector<float>> RenderChannels(MSeedcloudPlugin& plugin, int blocks) {
  Feed feed;
  std::vector<std::vector<float>> channels(2);
  for (int b = 0; b < blocks; ++b) {
    feed.Signal(b);
    plugin.ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), feed.n);
    for (int c = 0; c < 2; ++c) channels[c].insert(channels[c].end(), feed.out[c].begin(), feed.out[c].end());
  }
  return channels;
}

TEST(SeedcloudCopies, LinesDelayTheCopiesTheyMix) {
  // Identical copies (one grain, no random ranges): a single delayed copy is the undelayed
  // sound later; of two copies at gain 1 (each at 1/2), the second is delayed by half the
  // spread. Delays below, within and above a block.
  struct Case {
    double delay, spread;
    int copies;
  };
  // At 48000 Hz these are delays of 480, about 19 and about 10 samples for a single copy. With two
  // copies the second is late by half the spread, again 480 and about 19. A block is 64 samples
  // long.
  for (const Case& k : {Case{0.01, 0.0, 1}, Case{0.0004, 0.0, 1}, Case{0.0002, 0.0, 1}, Case{0.0, 0.02, 2},
                        Case{0.0, 0.0008, 2}}) {
    SCOPED_TRACE(k.delay + k.spread);
    auto plain = Make();
    auto delayed = Make();
    auto& v = delayed->voiceParameters[0];
    Set(v.delay, k.delay);
    Set(v.copies, k.copies);
    Set(v.copyMaxDelay, k.spread);
    Set(v.copyDelayRand, 0.0);
    for (auto* p : {plain.get(), delayed.get()}) {
      Set(p->grainSize, 0.004);
      Set(p->dryWet, 1.0);
      p->AnyChangeNotify();
    }
    const auto x = RenderChannels(*plain, 40), y = RenderChannels(*delayed, 40);
    // The delay is read from the last copy's line, so the test does not have to repeat how seconds
    // are rounded to samples.
    const int d = delayed->voice.copyDelays[0][k.copies - 1][0].GetRequestedDelay();
    ASSERT_GT(d, 0);
    ASSERT_GT(Energy(x[0]), 0.0);
    for (int c = 0; c < 2; ++c)
      for (size_t t = 0; t < x[c].size(); ++t) {
        // Until d samples have passed the line has nothing to give but its initial silence.
        const float late = t >= size_t(d) ? x[c][t - d] : 0.0f;
        // Exact comparison works because halving a binary float loses nothing at these levels, so
        // it does not matter whether the halves are taken before or after the sum.
        ASSERT_EQ(y[c][t], k.copies == 1 ? late : 0.5f * (x[c][t] + late)) << "channel " << c << " at " << t;
      }
  }
}

TEST(SeedcloudCopies, DelayChangesAcrossTheRingsEndReadWhatAPowerOfTwoRingHolds) {
  // A copy's line keeps a ring of about its delay: each change below comes while what is still
  // to be read wraps round the ring's end, so that the ring grows round it, the delay glides
  // down to two samples and jumps. The delayed copy must stay the undelayed sound through a
  // line of the power of two above its delay (identical copies, each at 1/2).
  auto plain = Make();
  auto delayed = Make();
  auto& v = delayed->voiceParameters[0];
  Set(v.copies, 2.0);
  Set(v.copyDelayRand, 0.0);
  for (auto* p : {plain.get(), delayed.get()}) {
    Set(p->grainSize, 0.004);
    Set(p->dryWet, 1.0);
    p->AnyChangeNotify();
  }
  // The left line of the second copy, the delayed one. The first copy has no delay and supplies
  // the direct half of the sum.
  const MEchotrailMod<float>& line = delayed->voice.copyDelays[0][1][0];
  // One reference line per channel, kept over all delay changes, so that its content and glide can
  // follow the module's line.
  MEchotrailMod<float> reference[2];
  Feed a, b;
  std::vector<float> late(a.n);
  int block = 0, shorter = 0;
  // Half the spread: 960, 1200, 2640, 300, 2 and 1680 samples.
  for (double spread : {0.04, 0.05, 0.11, 0.0125, 0.0001, 0.07}) {
    Set(v.copyMaxDelay, spread);
    // Runs at least 100 blocks per delay and then goes on until the read position lies behind the
    // write position in memory, so that the next change meets wrapped content. The block counter
    // is not restarted, which keeps the signal continuous over the changes.
    for (int k = 0; k < 100 || line.GetReadPosition() <= line.GetWritePosition(); ++k, ++block) {
      a.Signal(block);
      b.Signal(block);
      plain->ProcessBasicPlugin(a.inPtr.data(), a.outPtr.data(), a.n);
      delayed->ProcessBasicPlugin(b.inPtr.data(), b.outPtr.data(), b.n);
      for (int c = 0; c < 2; ++c) {
        // The reference takes the delay the module's line was asked for in this block, and then
        // delays the undelayed module's output with it.
        reference[c].SetCount(line.GetRequestedDelay());
        reference[c].ProcessSamples(a.out[c].data(), late.data(), a.n);
        for (int t = 0; t < a.n; ++t)
          ASSERT_EQ(b.out[c][t], 0.5f * (a.out[c][t] + late[t])) << "channel " << c << " at " << block * a.n + t;
      }
      // Ends the test if the positions never wrap, which would otherwise keep the loop going for
      // ever.
      ASSERT_LT(k, 1000);
    }
    // Counts the delays at which the module's ring is smaller than the reference's. For 1200
    // samples a power of two means at least 2048.
    shorter += line.GetRingSize() < reference[0].GetRingSize();
  }
  EXPECT_GE(shorter, 4);
}

TEST(SeedcloudCopies, FractionalCopiesWeightTheLast) {
  // 2.5 copies: weights 1, 1, 0.5 over n = 3, against 3 copies at full weight.
  auto half = Make();
  auto three = Make();
  auto nearly = Make();
  Set(half->voiceParameters[0].copies, 2.5);
  Set(three->voiceParameters[0].copies, 3.0);
  // A fraction this small must not count as a fourth copy. Dividing by 4 instead of 3 would lower
  // the level to about three quarters.
  Set(nearly->voiceParameters[0].copies, 3.000001);
  for (auto* p : {half.get(), three.get(), nearly.get()}) {
    Set(p->grainSize, 0.004);
    p->AnyChangeNotify();
  }
  const std::vector<float> h = Render(*half, 20), t = Render(*three, 20), n = Render(*nearly, 20);
  ASSERT_GT(Energy(t), 0.0);
  for (size_t k = 0; k < t.size(); ++k) {
    // Full copies weigh 1 and the last one 0.5, all divided by 3, so the sum is 2.5 / 3 or about
    // 0.83 of three whole copies.
    ASSERT_NEAR(h[k], t[k] * 2.5f / 3.0f, 1e-6f) << k;
    ASSERT_FLOAT_EQ(n[k], t[k]) << k;
  }
}

TEST(SeedcloudGroups, DisabledFrozenAndRouted) {
  {  // every group off: silence before the mix
    auto plugin = Make();
    // A new module has only its first group on, so this switches off everything.
    plugin->voiceParameters[0].enable.m_Storage.Set(0);
    Feed feed;
    feed.Signal(0);
    // The buffers start with sound in them, so the module must write zeros itself; leaving them
    // alone would fail.
    for (auto& c : feed.out) std::fill(c.begin(), c.end(), 3.0f);
    plugin->ProcessGranular(plugin->voice, feed.inPtr.data(), feed.outPtr.data(), 64);
    EXPECT_EQ(Energy(feed.out[0]) + Energy(feed.out[1]), 0.0);
  }
  {  // freeze: the snapshot keeps playing after the input goes silent; live again when off
    auto frozen = Make();
    auto live = Make();
    Feed feed;
    for (auto* p : {frozen.get(), live.get()}) {
      Set(p->grainSize, 0.004);
      p->AnyChangeNotify();
    }
    int block = 0;
    // The 20 blocks hold 1280 samples, enough for six whole grains of 192 samples to be recorded
    // before the freeze.
    for (; block < 20; ++block) {
      feed.Signal(block);
      frozen->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
      live->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
    }
    frozen->voiceParameters[0].freeze.m_Storage.Set(1);
    feed.Silence();
    Set(frozen->dryWet, 1.0);
    double frozenEnergy = 0, liveEnergy = 0;
    for (int k = 0; k < 40; ++k, ++block) {
      frozen->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
      // The snapshot is taken within the first block after the switch, so finished grains are
      // already in the frozen pipeline here.
      if (k == 0) {
        EXPECT_TRUE(frozen->previousFreeze[0]);
        EXPECT_GT(frozen->voice.frozenPipelines[0].m_Finished.GetCount(), 0);
      }
      // The first 20 silent blocks are left out, because grains recorded before the silence may
      // still be sounding. The energy must be taken before the next call, since the live module
      // renders into the same output buffers.
      if (k >= 20) frozenEnergy += Energy(feed.out[0]);
      live->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
      if (k >= 20) liveEnergy += Energy(feed.out[0]);
    }
    EXPECT_GT(frozenEnergy, 0.0) << "the frozen group plays its snapshot";
    EXPECT_EQ(liveEnergy, 0.0) << "the live recording went on with silence";
    // Freezing a group does not stop the main pipeline, which goes on collecting grains from the
    // input.
    EXPECT_GT(frozen->voice.mainPipeline.m_Finished.GetCount() + frozen->voice.mainPipeline.m_Grains.GetCount(), 0);
    frozen->voiceParameters[0].freeze.m_Storage.Set(0);
    frozen->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
    EXPECT_FALSE(frozen->previousFreeze[0]);
    EXPECT_EQ(frozen->voice.frozenPipelines[0].m_Finished.GetCount(), 0);
    double after = 0;
    for (int k = 0; k < 20; ++k) {
      frozen->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
      // The first ten blocks, 640 samples or a little over three grains, are left for the last
      // grains to end.
      if (k >= 10) after += Energy(feed.out[0]);
    }
    EXPECT_EQ(after, 0.0) << "live (silent) grains again";
  }
  {  // a freeze left on through a set-up or a reset holds the new recording's first grains
    for (const bool reset : {false, true}) {
      SCOPED_TRACE(reset ? "reset" : "set-up");
      auto plugin = Make();
      Set(plugin->grainSize, 0.004);
      Set(plugin->dryWet, 1.0);
      plugin->AnyChangeNotify();
      plugin->voiceParameters[0].freeze.m_Storage.Set(1);
      Feed feed;
      for (int block = 0; block < 20; ++block) {
        feed.Signal(block);
        plugin->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
      }
      // Both ways of starting again are tested with the freeze still on, so the old snapshot
      // cannot be relied on afterwards.
      if (reset) plugin->ResetBasicPlugin();
      else plugin->Setup();
      for (int block = 0; block < 20; ++block) {
        feed.Signal(block);
        plugin->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
      }
      EXPECT_TRUE(plugin->previousFreeze[0]);
      feed.Silence();
      double frozen = 0;
      for (int block = 0; block < 40; ++block) {
        plugin->ProcessBasicPlugin(feed.inPtr.data(), feed.outPtr.data(), 64);
        // By now the input has been silent for at least 20 blocks, so sound can come only from
        // held grains.
        if (block >= 20) frozen += Energy(feed.out[0]);
      }
      EXPECT_GT(frozen, 0.0) << "the frozen group plays the grains recorded after it";
    }
  }
  {  // output channel 4 with 2 output buses: bus 2
    auto plugin = Make({.routing = true, .outputs = 4});
    // The module is made with four outputs so that the parameter accepts 4, and then left with
    // two. The stored choice now lies beyond the last bus and has to fall back to it. The feed has
    // four output channels, which is exactly two buses, so writing to a fourth bus would go past
    // its pointers.
    plugin->m_OutputBusCount = 2;
    plugin->voiceParameters[0].outputChannel.m_Value.m_Storage.Set(4);
    Set(plugin->grainSize, 0.004);
    plugin->AnyChangeNotify();
    Feed feed;
    double bus1 = 0, bus2 = 0;
    for (int block = 0; block < 20; ++block) {
      feed.Signal(block);
      plugin->ProcessGranular(plugin->voice, feed.inPtr.data(), feed.outPtr.data(), 64);
      // Channels 0 and 1 form the first bus, 2 and 3 the second.
      bus1 += Energy(feed.out[0]) + Energy(feed.out[1]);
      bus2 += Energy(feed.out[2]) + Energy(feed.out[3]);
    }
    EXPECT_EQ(bus1, 0.0);
    EXPECT_GT(bus2, 0.0);
  }
  {  // no output bus at all: nothing written, nothing read out of bounds
    auto plugin = Make({.routing = true, .outputs = 4});
    plugin->m_OutputBusCount = 0;
    Feed feed;
    for (auto& c : feed.out) std::fill(c.begin(), c.end(), 3.0f);
    for (int block = 0; block < 5; ++block) {
      feed.Signal(block);
      plugin->ProcessGranular(plugin->voice, feed.inPtr.data(), feed.outPtr.data(), 64);
    }
    // With no bus to write to, the value filled in beforehand must survive, so not even silence is
    // written.
    EXPECT_EQ(feed.out[0][0], 3.0f);
  }
}

TEST(SeedcloudVoices, EngineVoiceRendersLikeTheOwnVoice) {
  auto own = Make();
  auto engine = Make();
  for (auto* p : {own.get(), engine.get()}) {
    Set(p->grainSize, 0.004);
    Set(p->voiceParameters[0].copies, 2.0);
    p->AnyChangeNotify();
  }
  const int size = engine->AllocateVoice(nullptr);
  ASSERT_EQ(size, static_cast<int>(sizeof(MSeedcloudPlugin::MVoice)));
  std::vector<std::max_align_t> memory(static_cast<size_t>(size) / sizeof(std::max_align_t) + 1);
  auto* data = reinterpret_cast<MVoiceData*>(memory.data());
  EXPECT_EQ(engine->AllocateVoice(data), size);
  MVoiceInfo info;
  EXPECT_TRUE(engine->CreateVoice(info, data));
  // Each module has its own feed, because both outputs are compared after the block.
  Feed a, b;
  for (int block = 0; block < 30; ++block) {
    a.Signal(block);
    b.Signal(block);
    own->ProcessBasicPlugin(a.inPtr.data(), a.outPtr.data(), 64);
    // Does the work shared by all voices once per block, such as applying pending changes, and so
    // comes before ProcessVoice. ProcessBasicPlugin needs no such call for the module's own voice.
    engine->ProcessVoicesBefore(64);
    EXPECT_EQ(engine->ProcessVoice(info, data, b.inPtr.data(), b.outPtr.data(), 64, 0), 0);
    ASSERT_EQ(a.out[0], b.out[0]) << block;
    ASSERT_EQ(a.out[1], b.out[1]) << block;
  }
  EXPECT_GT(Energy(a.out[0]), 0.0);
  // The voice was built in the vector's memory, so its destructor is called here before the vector
  // releases the bytes.
  static_cast<MSeedcloudPlugin::MVoice*>(data)->~MVoice();
}

TEST(SeedcloudVoices, DryWetVoiceStatePreparedPerBlock) {
  auto plugin = Make();
  MModulationManager manager;
  plugin->dryWet.EnableModulation(manager);
  plugin->dryWet.SetProcessing(0.5);
  // Only marks the change. The grain size set below reaches the engine when the next block is
  // prepared: 0.1 * 48000 = 4800 samples.
  plugin->MarkPendingChange();
  Set(plugin->grainSize, 0.1);
  plugin->ProcessVoicesBefore(64);
  EXPECT_EQ(plugin->voice.processor.m_MinGrainSize, 4800) << "the pending change ran AnyChangeNotify";
  // The first block ramps from the default of 1.0 to the new 0.5. The second starts where that one
  // ended, so it has nothing to ramp and counts as constant.
  EXPECT_DOUBLE_EQ(plugin->dryWet.m_BlockStartValue, 1.0);
  EXPECT_DOUBLE_EQ(plugin->dryWet.m_BlockEndValue, 0.5);
  EXPECT_TRUE(plugin->dryWet.m_Ramping);
  EXPECT_FALSE(plugin->dryWet.m_BlockConstant);
  plugin->ProcessVoicesBefore(64);
  EXPECT_DOUBLE_EQ(plugin->dryWet.m_BlockStartValue, 0.5);
  EXPECT_FALSE(plugin->dryWet.m_Ramping);
  EXPECT_TRUE(plugin->dryWet.m_BlockConstant);
}

TEST(SeedcloudFactory, BandInstanceWithIdentityAndCategory) {
  MPluginCreateParams params;
  params.m_Identity = "MKolvrane";
  // The factory returns a reference to a new object, and taking its address into the unique_ptr
  // makes the test its owner.
  std::unique_ptr<MAudioPlugin> plugin(&MSeedcloudPluginBasicInterface(params));
  auto* module = dynamic_cast<MSeedcloudPlugin*>(plugin.get());
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(module->m_Features.m_BandInstance);
  EXPECT_FALSE(module->sideChainAvailable);
  // The comparison returns 0 for equal strings; the largest int as the length lets it cover the
  // whole text.
  EXPECT_TRUE(MStringT<60>::CompareStringsCS(module->GetPluginID(), 0, MStringT<60>("MSeedcloud"), 0, 2147483647) == 0);
  EXPECT_TRUE(MStringT<60>::CompareStringsCS(module->GetSecondID(), 0, MStringT<60>("Time"), 0, 2147483647) == 0);
  // There are two input buses even though this identity registers no side-chain parameter.
  EXPECT_EQ(module->m_InputBusCount, 2);
}

std::string Text(const MStringT<60>& text) {
  MBuffer utf8 = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(utf8.m_Data), static_cast<size_t>(utf8.m_Size));
}

TEST(SeedcloudFactory, MultibandTwinRunsSixBandsOfTheBasicModule) {
  MPluginCreateParams params;
  params.m_Identity = "Glarvex";
  std::unique_ptr<MAudioPlugin> plugin(&MSeedcloudMBPluginInterface(params));
  auto* twin = dynamic_cast<MSeedcloudMBPlugin*>(plugin.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(Text(twin->GetPluginID()), "MSeedcloudMB");
  EXPECT_EQ(Text(twin->GetLegacyID()), "MMultiBandSeedcloud");
  EXPECT_EQ(Text(twin->GetSecondID()), "Time");
  twin->m_Switches.m_SleepOnSilence = 0;
  twin->InitializePlugin();
  EXPECT_EQ(twin->m_LFOs.GetCount(), 4);
  EXPECT_EQ(twin->m_MultiParameters.GetCount(), 64);
  EXPECT_TRUE(twin->m_MBDryWetAffectsInputGain);
  EXPECT_TRUE(twin->m_MBDryWetAffectsOutputGain);
  EXPECT_EQ(twin->m_OutputGain.m_RegistrationNumber, 1) << "the host's output gain is stamped";
  ASSERT_EQ(twin->GetBandCount(), 6);
  for (int b = 0; b < 6; ++b) {
    auto* band = dynamic_cast<MSeedcloudPluginBasic*>(&twin->GetBand(b));
    ASSERT_NE(band, nullptr) << b;
    EXPECT_TRUE(band->m_Features.m_BandInstance);
    EXPECT_TRUE(band->IsBand()) << "no output channel, late groups versioned";
  }
  // Both switches are the twin's defaults: saved settings leave them out, and settings
  // without them load them on.
  MXmlItem saved(MStringT<60>("settings"));
  MXmlStore save(MXmlStore::kSave, &saved);
  twin->Store(save);
  EXPECT_FALSE(saved.HasAttribute("MBDryWetAffectsInputGain"));
  EXPECT_FALSE(saved.HasAttribute("MBDryWetAffectsOutputGain"));
  // Turned off first, so that the load has to restore the default and cannot pass by leaving the
  // value alone.
  twin->m_MBDryWetAffectsInputGain = false;
  MXmlItem empty(MStringT<60>("settings"));
  MXmlStore load(0, &empty);
  twin->Store(load);
  EXPECT_TRUE(twin->m_MBDryWetAffectsInputGain);

  // One band at a dry/wet of 0 hands the input through.
  twin->m_HostSampleRate = 48000;
  // Replaces the six bands by a single one, so the signal is not split. The reference to the band
  // is taken only afterwards, because the earlier bands are no longer in use.
  twin->CreateDefaultBands(1, 0);
  auto& band = static_cast<MSeedcloudPlugin&>(twin->GetBand(0));
  // Set before Setup, so that the first block already starts at 0 with no fade from the default of
  // 1.
  Set(band.dryWet, 0);
  twin->Setup();
  Feed feed;
  for (int block = 0; block < 3; ++block) {
    feed.Signal(block);
    twin->Full_Process(feed.inPtr.data(), feed.outPtr.data(), feed.n, MMIDIState());
  }
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < feed.n; ++k) ASSERT_NEAR(feed.out[c][k], feed.in[c][k], 1e-6) << c << " " << k;
  // The twin is shut down and then deleted, and the waiting events run last, when nothing of it is
  // left in use.
  twin->DestroyPlugin();
  plugin.reset();
  MEventProcessor::Global.ExecuteEvents();
}

}  // namespace
