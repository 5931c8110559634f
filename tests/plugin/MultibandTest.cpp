// The multiband host: its band instances and parameters, the order the host sees them in,
// band linking, the crossover choice, latency and tail, the latency alignment, band masks,
// meter gains and the maximum block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/MSystemEventParams.h"
#include "kernel/MEventProcessor.h"
#include "MultibandTwin.h"

namespace {

using namespace multiband_test;

// Each character is narrowed to a char, which is enough for the plain ASCII names and identifiers
// compared here.
std::string Text(const MStringT<60>& text) {
  std::string out;
  for (int i = 0; i < text.GetLength(); ++i) out += static_cast<char>(static_cast<int>(text[i]));
  return out;
}

std::unique_ptr<Twin> MakeTwin(uint16_t features = 0, double rate = 48000, bool subPluginMark = false,
                               bool newOrder = false) {
  auto twin = std::make_unique<Twin>(features, newOrder);
  twin->m_FakeZero.SetD(nullptr, "Gain", "Gain", "");
  twin->m_FakeLetter.SetD(nullptr, "Gain", "Gain", "");
  // The mark is set before InitializePlugin, because defaults chosen there can depend on it. The
  // dry default does, as a test below checks.
  if (subPluginMark) twin->SetPluginFlag(MPlugin::kSubPlugin, true);
  twin->InitializePlugin();
  twin->m_HostSampleRate = rate;
  twin->m_FullChannels = 2;
  twin->Setup();
  return twin;
}

// Tests declare this first. Locals are destroyed in reverse order, so its destructor runs after
// the twin has been released, and also when a failed ASSERT leaves the test early.
struct Cleanup {
  ~Cleanup() { MEventProcessor::Global.ExecuteEvents(); }
};

std::vector<std::string> RegistryIDs(MAudioPlugin& plugin) {
  std::vector<std::string> ids;
  for (int i = 0; i < plugin.GetRegistryCount(); ++i) ids.push_back(Text(plugin.GetParameterID(i)));
  return ids;
}

// What the host sees: the published entries, in the host's order.
std::vector<std::string> PublishedIDs(MAudioPlugin& plugin) {
  std::vector<std::string> ids = RegistryIDs(plugin);
  // Published entries come first in the registry, so cutting the list to the published count
  // leaves what the host sees. The minimum keeps resize from padding the list with empty ids if
  // the count were larger than the registry.
  ids.resize(static_cast<size_t>(std::min<int>(plugin.GetParameterCount(), static_cast<int>(ids.size()))));
  return ids;
}

// Returns the position in the registry, which is the index IsParameterUsed, SendAutomation and
// TouchAutomation take, or -1 if the id is unknown. The list is read anew on each call, so the
// result follows a changed order.
int IndexOf(MAudioPlugin& plugin, const std::string& id) {
  const std::vector<std::string> ids = RegistryIDs(plugin);
  const auto it = std::find(ids.begin(), ids.end(), id);
  return it == ids.end() ? -1 : static_cast<int>(it - ids.begin());
}

// Keeps the process-wide compatibility switch as it was.
struct CompatibilityMode {
  // The old value is saved in the initializer, before the new one is stored. Twins that should see
  // the switch have to be created while this object is alive.
  explicit CompatibilityMode(uint8_t value) : m_Saved(MAudioPluginBase::AutomationCompatibilityMode.load()) {
    MAudioPluginBase::AutomationCompatibilityMode.store(value);
  }
  ~CompatibilityMode() { MAudioPluginBase::AutomationCompatibilityMode.store(m_Saved); }
  uint8_t m_Saved;
};

void SetType(Twin& twin, int type, int analogMode = MCrossoverGeneralizedType::Slope24) {
  twin.m_CrossoverType.m_Value.m_Storage.Set(type);
  twin.m_CrossoverAnalogMode.m_Value.m_Storage.Set(analogMode);
  // Writing the parameters alone isn't enough for these tests: m_CrossoverTypeInUse and the
  // crossover latency are read after this rebuild.
  twin.ReInitializeCrossover(0, 0);
}

TEST(Multiband, NewTwinHasSixBandsThreeActiveAndItsOwnParameters) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  EXPECT_EQ(twin->GetBandCount(), 6);
  EXPECT_EQ(twin->m_ActiveBandCount, 3);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(twin->Band(i).m_Parent, twin.get());
    EXPECT_EQ(twin->Band(i).m_BandIndex, i);
    EXPECT_TRUE(twin->Band(i).m_Features.m_BandInstance);
  }
  // The host itself has index -1, which sets it apart from its instances with 0 to 5.
  EXPECT_EQ(twin->m_BandIndex, -1);
  const std::vector<std::string> ids = RegistryIDs(*twin);
  for (const char* id : {"Band gain 1", "Band panorama 1", "Band mute 1", "Band bypass 1", "Band limit 1",
                         "Band limit 5", "Band panorama 6", "Band 1 - Gain", "Band 6 - Gain"})
    EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
  // Six bands have only five borders between them, so the limits end at 5.
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "Band limit 6"), ids.end());
  // Stored identifiers count from 0 while the names and ids shown to the user count from 1: "Band
  // gain 1" is stored as "Gain0". Settings depend on the stored form, so the two must not be
  // brought into line.
  const struct {
    MParameter* parameter;
    const char* id;
  } stored[] = {{twin->m_BandGains[0].get(), "Gain0"},       {twin->m_BandPans[0].get(), "Pan0"},
                {twin->m_BandMutes[0].get(), "Mute0"},       {twin->m_BandBypasses[0].get(), "Bypass0"},
                {twin->m_BandLimits[0].get(), "Limit0"},     {twin->m_BandGains[5].get(), "Gain5"},
                {twin->m_BandLimits[4].get(), "Limit4"},     {&twin->m_InputGain, "InputGain"},
                {&twin->m_CrossoverTone, "CSSlope"}};
  for (const auto& entry : stored) EXPECT_EQ(Text(entry.parameter->m_Identifier), entry.id);
  EXPECT_EQ(Text(twin->m_BandLimits[0]->m_Name), "Band limit 1");
  EXPECT_EQ(Text(twin->m_BandGains[1]->m_Name), "Band gain 2");
  // Limits are held as log10 of the frequency, so 200 Hz is about 2.301 and 2000 Hz about 3.301.
  EXPECT_NEAR(twin->m_BandLimits[0]->GetEdited(), std::log10(200.0), 1e-9);
  EXPECT_NEAR(twin->m_BandLimits[1]->GetEdited(), std::log10(2000.0), 1e-9);
  for (int i = 0; i < 6; ++i) {
    // Gains and pans are public, mutes and bypasses are not, although all four have ids in the
    // registry. Being registered and being public are separate things.
    EXPECT_TRUE(twin->m_BandGains[i]->HasFlag(MParameter::kPublic));
    EXPECT_TRUE(twin->m_BandPans[i]->HasFlag(MParameter::kPublic));
    EXPECT_FALSE(twin->m_BandMutes[i]->HasFlag(MParameter::kPublic));
    EXPECT_FALSE(twin->m_BandBypasses[i]->HasFlag(MParameter::kPublic));
  }
  for (auto& limit : twin->m_BandLimits) EXPECT_TRUE(limit->HasFlag(MParameter::kPublic));
  for (MParameter* p : {static_cast<MParameter*>(&twin->m_CrossoverType), static_cast<MParameter*>(&twin->m_CrossoverAnalogMode)}) {
    EXPECT_EQ(Text(p->m_Identifier), "");  // "~": no storage identity
    EXPECT_FALSE(p->HasFlag(MParameter::kStored));
    EXPECT_EQ(p->m_RegistrationNumber, 110000);
  }
  EXPECT_EQ(Text(twin->m_CrossoverType.m_Name), "Crossover type");
  EXPECT_EQ(Text(twin->m_CrossoverAnalogMode.m_Name), "Crossover analog mode");
  EXPECT_EQ(twin->m_CrossoverAnalogMode.m_Value.m_Storage.GetRaw(), MCrossoverGeneralizedType::Slope24);
  twin->DestroyPlugin();
}

// The same feature bit gives two defaults: 0 for a twin marked as a sub-plugin and 1 for one at
// the root. Both the default and the current value are read on the marked twin, as a changed
// default alone wouldn't show that the parameter starts there.
TEST(Multiband, DryDefaultFollowsTheSubPluginMark) {
  Cleanup cleanup;
  auto marked = MakeTwin(MAudioPluginMB::kDry, 48000, true);
  EXPECT_EQ(marked->m_Dry.m_Value.m_Default, 0);
  EXPECT_EQ(marked->m_Dry.GetEdited(), 0);
  EXPECT_EQ(Text(marked->m_DryWet.m_Name), "Wet");
  auto root = MakeTwin(MAudioPluginMB::kDry);
  EXPECT_EQ(root->m_Dry.m_Value.m_Default, 1);
  marked->DestroyPlugin();
  root->DestroyPlugin();
}

TEST(Multiband, BandPansComeLastInCompatibilityModeAndAfterTheLimitsOtherwise) {
  Cleanup cleanup;
  // The switch stays at 1 for both halves. What differs is the newOrder argument of the second
  // twin, and that alone moves the pans from the end of the list to the place after the last
  // limit.
  CompatibilityMode mode(1);
  const std::vector<std::string> pans = {"Band panorama 1", "Band panorama 2", "Band panorama 3",
                                         "Band panorama 4", "Band panorama 5", "Band panorama 6"};
  {
    auto twin = MakeTwin();
    const std::vector<std::string> published = PublishedIDs(*twin);
    // Taking end() - 6 is only valid with at least six entries, so this check has to end the test
    // and not just report.
    ASSERT_GE(published.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(published.end() - 6, published.end()), pans);
    twin->DestroyPlugin();
  }
  {
    auto twin = MakeTwin(0, 48000, false, true);
    const std::vector<std::string> published = PublishedIDs(*twin);
    const auto limit = std::find(published.begin(), published.end(), "Band limit 5");
    ASSERT_NE(limit, published.end());
    ASSERT_GE(published.end() - limit, 7);
    EXPECT_EQ(std::vector<std::string>(limit + 1, limit + 7), pans);
    EXPECT_EQ(*(limit + 7), "Band 1 - Gain");
    twin->DestroyPlugin();
  }
}

// Three bands are active, so the instance parameters of bands 4 to 6 are reported unused. The
// host's own parameters aren't affected by the count: "Band gain 6" stays in use although band 6
// is idle.
TEST(Multiband, ParametersOfInactiveBandInstancesAreUnused) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  const struct {
    const char* id;
    bool used;
  } cases[] = {{"Band 1 - Gain", true}, {"Band 3 - Gain", true}, {"Band 4 - Gain", false},
               {"Band 6 - Gain", false}, {"Band gain 6", true},   {"Band limit 5", true}};
  for (const auto& c : cases) {
    const int index = IndexOf(*twin, c.id);
    ASSERT_GE(index, 0) << c.id;
    EXPECT_EQ(twin->IsParameterUsed(index), c.used) << c.id;
  }
  twin->DestroyPlugin();
}

class MultibandLink : public ::testing::Test {
 protected:
  void SetUp() override { twin = MakeTwin(); }
  void TearDown() override {
    // The key state is shared by the whole process. Clearing it here keeps a test that stops
    // halfway from leaving the option key pressed for the next one.
    MAudioPluginBase::EditorKeyState.store(0);
    twin->DestroyPlugin();
    MEventProcessor::Global.ExecuteEvents();
  }
  // Band b's (0-based) gain edited to ratio, reported as the editor reports it.
  void Change(int band, double ratio) {
    // The value is changed first and then announced, and the record is cleared in between. m_Sent
    // therefore counts only what the announcement sets off: the edited band's own message and
    // those of the bands linked to it.
    twin->Band(band).m_Gain.SetParameterEdited(ratio);
    twin->m_Sent.clear();
    twin->SendAutomation(IndexOf(*twin, "Band " + std::to_string(band + 1) + " - Gain"), ratio);
  }
  double Ratio(int band) { return twin->Band(band).m_Gain.GetParameterEdited(); }
  std::unique_ptr<Twin> twin;
};

// Three bands are active, so an edit of band 1 reaches bands 0 and 2 and stops there. Each gets
// exactly one message. If a copied value set off linking again, the counts would rise above 1, and
// a guard that isn't released would stay above 0.
TEST_F(MultibandLink, LinkCopiesToTheOtherActiveBandsOnce) {
  twin->m_BandLink.m_Storage.Set(1);
  const double before = Ratio(3);
  Change(1, 0.75);
  EXPECT_NEAR(Ratio(0), 0.75, 1e-9);
  EXPECT_NEAR(Ratio(2), 0.75, 1e-9);
  for (int b = 3; b < 6; ++b) EXPECT_EQ(Ratio(b), before);
  EXPECT_EQ(twin->m_Sent["Band 1 - Gain"], 1);
  EXPECT_EQ(twin->m_Sent["Band 3 - Gain"], 1);
  EXPECT_EQ(twin->m_Sent["Band 2 - Gain"], 1);
  EXPECT_EQ(twin->m_Sent.count("Band 4 - Gain"), 0u);
  EXPECT_EQ(twin->m_LinkGuard.load(), 0);
}

// Both ids are real parameters, which the index check makes sure of, but neither "0" nor "x" is
// the number of a band, as those start at 1. The edit may send only its own message and must leave
// all six band gains alone.
TEST_F(MultibandLink, SectionsThatOnlyLookLikeBandsLinkNothing) {
  twin->m_BandLink.m_Storage.Set(1);
  const double before = Ratio(0);
  for (const char* id : {"Band 0 - Gain", "Band x - Gain"}) {
    twin->m_Sent.clear();
    const int index = IndexOf(*twin, id);
    ASSERT_GE(index, 0) << id;
    twin->SendAutomation(index, 0.9);
    EXPECT_EQ(twin->m_Sent.size(), 1u) << id;
    for (int b = 0; b < 6; ++b) EXPECT_EQ(Ratio(b), before) << id;
  }
}

TEST_F(MultibandLink, OptionKeyLinksOnlyWhileTheEditorIsOpen) {
  // The key state comes from the editor's press on a control, not from the window system.
  const int index = IndexOf(*twin, "Band 3 - Gain");
  // TouchAutomation stores the keys of the press in the shared EditorKeyState, and the link
  // decision in SendAutomation reads them there. The key therefore counts as held until another
  // press reports something else.
  auto press = [&](uint8_t keys) {
    MSystemEventParams event;
    event.m_Kind = MSystemEventParams::kButtonPress;
    event.m_KeyState = keys;
    twin->TouchAutomation(index, event);
  };
  const double before = Ratio(0);
  press(MAudioPluginMB::kOptionKey | MSystemEventParams::kLeftButton);
  EXPECT_EQ(MAudioPluginBase::EditorKeyState.load(), MAudioPluginMB::kOptionKey | MSystemEventParams::kLeftButton);
  Change(2, 0.25);  // editor closed: no link
  EXPECT_EQ(Ratio(0), before);
  // The option key is still stored from the press above, so opening the window is the only change.
  // The next edit uses 0.3 instead of 0.25 so that it can't be mistaken for the earlier one.
  twin->m_SharedWindow->m_WindowDisplayed = 1;
  Change(2, 0.3);
  EXPECT_NEAR(Ratio(0), 0.3, 1e-9);
  EXPECT_NEAR(Ratio(1), 0.3, 1e-9);
  EXPECT_EQ(Ratio(3), before);
  // This press has no option key and replaces the stored state. The 0.6 that follows stays in band
  // 2, and band 0 keeps the 0.3 it got last.
  press(MSystemEventParams::kShiftKey | MSystemEventParams::kLeftButton);
  Change(2, 0.6);
  EXPECT_NEAR(Ratio(0), 0.3, 1e-9);
  // The window flag is put back before TearDown destroys the twin.
  twin->m_SharedWindow->m_WindowDisplayed = 0;
}

TEST(Multiband, AnalogLPWithFirstOrderSlopesIsAnalog) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  const struct {
    // The type in use can differ from the one chosen. Type 1 works as type 0 in modes 0 and 1 but
    // stays 1 in mode 3, and types 11, 12 and 13 all run as 10. The other types listed run as
    // chosen.
    int type, mode, inUse;
  } cases[] = {{1, 0, 0}, {1, 1, 0}, {1, 3, 1}, {0, 3, 0}, {11, 3, 10}, {12, 3, 10}, {13, 3, 10}, {7, 3, 7}, {4, 3, 4}};
  for (const auto& c : cases) {
    SetType(*twin, c.type, c.mode);
    EXPECT_EQ(twin->m_CrossoverTypeInUse, c.inUse) << c.type << " " << c.mode;
  }
  twin->DestroyPlugin();
}

TEST(Multiband, LinearPhaseFilterLengthFollowsTheRate) {
  Cleanup cleanup;
  // The length doubles when the rate roughly doubles, so the filter covers a similar time: 2048
  // samples at 44.1 kHz are about 46 ms, 4096 at 96 kHz about 43 ms.
  for (const auto& [rate, taps] : {std::pair<double, int>{44100, 2048}, {96000, 4096}}) {
    auto twin = MakeTwin(0, rate);
    SetType(*twin, MAudioPluginMB::MCrossoverType::kLinearPhase);
    // The pointer is checked with ASSERT because the next lines use it. The latency of the
    // crossover has to be the latency of the filter itself, so it changes along with the length.
    ASSERT_NE(twin->GetFIRCrossover(), nullptr);
    EXPECT_EQ(twin->GetFIRCrossover()->GetFilter(0).GetTapCount(), taps) << rate;
    EXPECT_EQ(twin->m_CrossoverLatency, twin->GetFIRCrossover()->GetFilter(0).GetLatency());
    EXPECT_GT(twin->m_CrossoverLatency, 0);
    twin->DestroyPlugin();
  }
}

TEST(Multiband, SpectralFFTSizeFollowsTheResolution) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  // The three points lie on 512 * 16^resolution: 512 at 0, 2048 at 0.5 and 8192 at 1. The
  // resolution is written quietly before SetType, whose rebuild then picks it up.
  for (const auto& [resolution, size] : {std::pair<double, int>{0, 512}, {0.5, 2048}, {1, 8192}}) {
    twin->m_CrossoverSpectralResolution.m_Value.m_Storage.SetQuietly(resolution);
    SetType(*twin, MAudioPluginMB::MCrossoverType::kSpectrum);
    EXPECT_EQ(twin->GetSpectralFFTSize(), size) << resolution;
    EXPECT_EQ(twin->m_CrossoverTypeInUse, MAudioPluginMB::MCrossoverType::kSpectrum);
  }
  // Leaving the spectral type must also clear what it left behind: the FFT size and the latency go
  // back to 0.
  SetType(*twin, MAudioPluginMB::MCrossoverType::kParallel);
  EXPECT_EQ(twin->GetSpectralFFTSize(), 0);
  EXPECT_EQ(twin->m_CrossoverLatency, 0);
  twin->DestroyPlugin();
}

// Bands side by side count with their largest value, chained bands with the sum. Band 2 has
// extreme values but is inactive, so a 1000 or -1 in a result would mean that it was counted.
TEST(Multiband, LatencyAndTailCombineTheActiveBands) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  twin->CreateDefaultBands(2, 0);
  twin->Band(0).m_Latency = 10;
  twin->Band(1).m_Latency = 20;
  twin->Band(2).m_Latency = 1000;  // inactive
  twin->Band(0).m_Tail = 100;
  twin->Band(1).m_Tail = 200;
  twin->Band(2).m_Tail = -1;  // inactive
  SetType(*twin, MAudioPluginMB::MCrossoverType::kAnalog);
  EXPECT_EQ(twin->GetLatency(), 20);
  // The longer tail of the two is 200, and the analog split adds 4096 of its own. In the serial
  // type there is no such addition, and the result is 100 + 200 = 300.
  EXPECT_EQ(twin->GetTailSamples(), 4296);
  SetType(*twin, MAudioPluginMB::MCrossoverType::kSerial);
  EXPECT_EQ(twin->GetLatency(), 30);
  EXPECT_EQ(twin->GetTailSamples(), 300);
  SetType(*twin, MAudioPluginMB::MCrossoverType::kReserved3);
  EXPECT_EQ(twin->GetLatency(), 30);
  SetType(*twin, MAudioPluginMB::MCrossoverType::kAnalog);
  // A tail of -1 isn't a length, so it must not go into a maximum or a sum. One active band with
  // it makes the whole result -1, and both bands are tried so that the order can't matter.
  twin->Band(1).m_Tail = -1;
  EXPECT_EQ(twin->GetTailSamples(), -1);
  twin->Band(1).m_Tail = 200;
  twin->Band(0).m_Tail = -1;
  EXPECT_EQ(twin->GetTailSamples(), -1);
  twin->Band(0).m_Tail = 100;
  twin->CreateDefaultBands(1, 0);
  SetType(*twin, MAudioPluginMB::MCrossoverType::kAnalog);
  // With a single band there is no crossover point, so the 4096 samples of the split are gone and
  // the band's own tail is left.
  EXPECT_EQ(twin->GetTailSamples(), 100);
  EXPECT_EQ(twin->GetLatency(), 10);
  twin->DestroyPlugin();
}

// Each band is delayed by what it lacks to the slowest one: band 0 by 64 - 0 = 64, band 1 by 64 -
// 64 = 0. The dry copy that belongs to a band is delayed by that band's own latency, here 0 and
// 64.
TEST(Multiband, AlignmentDelaysLineUpBandsAndDry) {
  Cleanup cleanup;
  auto twin = MakeTwin(MAudioPluginMB::kLatencyAlignment);
  twin->CreateDefaultBands(2, 0);
  twin->Band(1).m_Latency = 64;
  twin->Setup();
  EXPECT_EQ(twin->GetBandAlignmentDelay(0), 64);
  EXPECT_EQ(twin->GetBandAlignmentDelay(1), 0);
  EXPECT_EQ(twin->GetDryAlignmentDelay(0), 0);
  EXPECT_EQ(twin->GetDryAlignmentDelay(1), 64);
  EXPECT_EQ(twin->m_BandDelays[0].size(), 2u);  // one input bus, two channels
  // Bypassing the only band with latency leaves nothing to line up, and -1 means that no delay is
  // in use. The switch is taken by the block preparation, without another Setup.
  twin->m_BandBypasses[1]->m_Storage.Set(1);
  twin->PreProcessAudioInitial(64);
  EXPECT_EQ(twin->GetBandAlignmentDelay(0), -1);
  EXPECT_EQ(twin->GetBandAlignmentDelay(1), -1);
  EXPECT_EQ(twin->GetDryAlignmentDelay(0), -1);
  EXPECT_EQ(twin->GetDryAlignmentDelay(1), -1);
  twin->DestroyPlugin();
}

// These are the same latencies as in the test above but without kLatencyAlignment, so the
// difference of 64 samples stays uncorrected and both queries answer -1.
TEST(Multiband, AlignmentNeedsItsFeatureBit) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  twin->CreateDefaultBands(2, 0);
  twin->Band(1).m_Latency = 64;
  twin->Setup();
  EXPECT_EQ(twin->GetBandAlignmentDelay(0), -1);
  EXPECT_EQ(twin->GetDryAlignmentDelay(1), -1);
  twin->DestroyPlugin();
}

// The lowest six bits stand for the six bands, and each instance has only its own one set: band 2
// is 0xFFFFFFC0 | 4. The higher bits are always set. With one active band there is nothing to
// separate, so all bits are on.
TEST(Multiband, BandMasks) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  EXPECT_EQ(twin->Band(0).m_BandMask, 0xFFFFFFC1u);
  EXPECT_EQ(twin->Band(1).m_BandMask, 0xFFFFFFC2u);
  EXPECT_EQ(twin->Band(2).m_BandMask, 0xFFFFFFC4u);
  twin->CreateDefaultBands(1, 0);
  twin->ReInitializeCrossover(0, 0);
  EXPECT_EQ(twin->Band(0).m_BandMask, 0xFFFFFFFFu);
  twin->DestroyPlugin();
}

TEST(Multiband, MeterGains) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  twin->m_InputGain.m_Value.m_Storage.SetQuietly(6.0);
  EXPECT_NEAR(twin->GetMeterInputGain(), 1.9952623f, 1e-6);
  EXPECT_FLOAT_EQ(twin->GetMeterOutputGain(), 1.0f);
  twin->m_OutputGain.m_Value.m_Storage.SetQuietly(-6.0);
  EXPECT_NEAR(twin->GetMeterOutputGain(), 1 / 1.9952623f, 1e-6);
  // The parameter still holds +6 dB. With the feature bit gone it no longer counts, and the meter
  // gain is 1.
  twin->m_MBFeatures &= static_cast<uint16_t>(~MAudioPluginMB::kInputGain);
  EXPECT_FLOAT_EQ(twin->GetMeterInputGain(), 1.0f);
  twin->DestroyPlugin();
}

TEST(Multiband, MaxBlockSizeIsTheSmallestOfTheActiveBands) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  const int sizes[6] = {256, 128, 512, 16, 16, 16};  // bands 4 to 6 inactive
  for (int b = 0; b < 6; ++b) {
    twin->Band(b).m_ForcedMaxBlockSize = sizes[b];
    twin->Band(b).UpdateMaxBlockSize();
  }
  // The host combines the sizes its bands have worked out, so each band is updated first. The
  // smallest active one is 128; the 16 of the idle bands would win if they were counted.
  twin->UpdateMaxBlockSize();
  EXPECT_EQ(twin->m_MaxBlockSize, 128);
  twin->Band(0).m_ForcedMaxBlockSize = 0;
  twin->Band(0).UpdateMaxBlockSize();
  twin->UpdateMaxBlockSize();
  EXPECT_EQ(twin->m_MaxBlockSize, 1);
  twin->DestroyPlugin();
}

TEST(Multiband, FixedBandsSpreadTheCrossoverPointsEvenly) {
  Cleanup cleanup;
  auto twin = MakeTwin(MAudioPluginMB::kFixedBands);
  EXPECT_EQ(twin->m_ActiveBandCount, 6);
  // Six bands share the three decades from 20 Hz to 20 kHz, half a decade each. Neighbouring
  // points differ by a factor of 10^0.5 = 3.1623: 20 * 3.1623 = 63.25, then 200, and so on. The
  // tolerance grows with the frequency to stay relative.
  const double expected[5] = {63.2456, 200, 632.456, 2000, 6324.56};
  for (int k = 0; k < 5; ++k)
    EXPECT_NEAR(std::pow(10.0, twin->m_BandLimits[static_cast<size_t>(k)]->GetEdited()), expected[k], expected[k] * 1e-4);
  // With fixed bands the per-band parameters are neither public nor registered. They still exist
  // as objects and can be read here.
  for (auto& gain : twin->m_BandGains) EXPECT_FALSE(gain->HasFlag(MParameter::kPublic));
  const std::vector<std::string> ids = RegistryIDs(*twin);
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "Band gain 1"), ids.end());
  EXPECT_EQ(std::find(ids.begin(), ids.end(), "Band 1 - Gain"), ids.end());
  twin->DestroyPlugin();
}

TEST(Multiband, DefaultBandsResetTheBandsAndTheirInstances) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  twin->CreateDefaultBands(5, 0);
  EXPECT_EQ(twin->m_ActiveBandCount, 5);
  const double points[4] = {100, 500, 2000, 8000};
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(twin->m_BandLimits[static_cast<size_t>(k)]->GetEdited(), std::log10(points[k]), 1e-9);
  twin->m_BandGains[1]->m_Value.m_Storage.SetQuietly(5.0);
  twin->m_BandMutes[1]->m_Storage.Set(1);
  // Two instances get the same gain: band 1, which stays active with two bands, and band 4, which
  // doesn't. That separates a reset of the active bands from a reset of all of them.
  twin->Band(1).m_Gain.m_Value.m_Storage.SetQuietly(-7.0);
  twin->Band(4).m_Gain.m_Value.m_Storage.SetQuietly(-7.0);
  twin->CreateDefaultBands(2, 0);  // the bands keep their own settings
  EXPECT_EQ(twin->Band(1).m_Gain.GetEdited(), -7.0);
  EXPECT_EQ(twin->m_BandGains[1]->GetEdited(), 0.0);
  EXPECT_FALSE(twin->m_BandMutes[1]->IsOn());
  // The second argument decides about the instances. With 0 only the host's own band gains, mutes
  // and limits are reset; with 1 the active instances are reset as well, and band 4 keeps its -7
  // dB. The limit of 3.0 is 1000 Hz.
  twin->CreateDefaultBands(2, 1);  // the active ones go back to the default band state
  EXPECT_EQ(twin->Band(1).m_Gain.GetEdited(), 0.0);
  EXPECT_EQ(twin->Band(4).m_Gain.GetEdited(), -7.0);
  EXPECT_NEAR(twin->m_BandLimits[0]->GetEdited(), 3.0, 1e-9);
  twin->DestroyPlugin();
}

TEST(Multiband, HostAnswersForItsActiveBands) {
  Cleanup cleanup;
  auto twin = MakeTwin();
  MPointerList<MAudioPlugin, 0> list;
  twin->GetAudioPluginList(list);
  // The list holds the host first and then all six instances, idle ones included. The figures
  // checked below count active bands only.
  ASSERT_EQ(list.GetCount(), 7);
  EXPECT_EQ(list[0], twin.get());
  for (int b = 0; b < 6; ++b) EXPECT_EQ(list[b + 1], &twin->GetBand(b));
  twin->Band(0).m_Silence = 100;
  twin->Band(2).m_Silence = 300;
  twin->Band(4).m_Silence = 5000;  // inactive
  // Side by side, the longest time counts: 300. In series the times add up to 100 + 0 + 300 = 400.
  // Band 4 with 5000 is idle and left out of both.
  EXPECT_EQ(twin->GetSilenceDetectionSamples(), 300);
  SetType(*twin, MAudioPluginMB::MCrossoverType::kSerial);
  EXPECT_EQ(twin->GetSilenceDetectionSamples(), 400);
  twin->Band(5).m_MaySleep = false;  // inactive
  twin->PerformDetectSleepOnSilenceAvailable();
  EXPECT_TRUE(twin->m_Features.m_SleepOnSilence);
  // A single active band that may not sleep is enough to keep the whole host awake, while the idle
  // band 5 had no say.
  twin->Band(1).m_MaySleep = false;
  twin->PerformDetectSleepOnSilenceAvailable();
  EXPECT_FALSE(twin->m_Features.m_SleepOnSilence);
  // The side chain counts as in use only if the host has a second input bus and an active band
  // takes one too. The three steps try the host alone, both together, and the band alone; each
  // needs a new block preparation to take effect.
  twin->m_InputBusCount = 2;
  twin->PreProcessAudioInitial(64);
  EXPECT_FALSE(twin->m_SideChainInUse);
  twin->Band(1).m_InputBusCount = 2;
  twin->PreProcessAudioInitial(64);
  EXPECT_TRUE(twin->m_SideChainInUse);
  twin->m_InputBusCount = 1;
  twin->PreProcessAudioInitial(64);
  EXPECT_FALSE(twin->m_SideChainInUse);
  twin->DestroyPlugin();
}

}  // namespace
