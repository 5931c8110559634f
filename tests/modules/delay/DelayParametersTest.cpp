// The delay's parameter set: order, defaults, texts, version stamps and modulation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DelayTestSupport.h"

using delay_test::Delay;

namespace {

// Checks the delay's parameters from the outside: shown text, processing values, place in the
// list, registration numbers and modulation processors. Parameters are reached either as members
// of the plug-in or by identifier through its list, and the order test ties the two views
// together. The defaults depend on the identity in the creation parameters, and the modulation
// processors on a feature flag, so both have to be in place before InitializePlugin runs.
std::string Text(MParameterWithGUI& p) { return delay_test::Str(p.GetParameterValueText()); }

// Returns the first parameter with this identifier, or -1 if there is none, which callers have to
// check before using it as an index.
int IndexOf(MEchotrailPlugin& plugin, const char* id) {
  for (int i = 0; i < plugin.GetGUIParameterCount(); ++i)
    if (delay_test::Str(plugin.GetParameter(i).m_Identifier) == id) return i;
  return -1;
}

}  // namespace

TEST(DelayParameters, FreshModuleDefaultsAndCreationOrder) {
  Delay d;
  MEchotrailPlugin& p = *d.plugin;
  EXPECT_TRUE(p.tapParameters[0].tapPanel.IsOn());
  EXPECT_FALSE(p.tapParameters[1].tapPanel.IsOn());
  for (auto& tap : p.tapParameters) {
    EXPECT_EQ(Text(tap.modeParameter), "Classic");
    EXPECT_EQ(Text(tap.algorithmParameter), "Tape");
    EXPECT_DOUBLE_EQ(tap.delayParameter.GetProcessing(), 0.1);
    EXPECT_EQ(Text(tap.shuffleParameter), "0.00%");  // below 1 % two decimals
    // About the square root of one half: the voice road squares the gain, so a fresh tap plays at
    // roughly 0.5.
    EXPECT_DOUBLE_EQ(tap.gainParameter.GetProcessing(), 0.707106781186);
    EXPECT_FALSE(tap.setDelayBySyncParameter.HasFlag(MParameter::kStored));
  }
  EXPECT_EQ(Text(p.resonanceParameter), "50.0%");
  EXPECT_EQ(Text(p.minFrequencyParameter), "Off");
  EXPECT_EQ(Text(p.maxFrequencyParameter), "Off");
  EXPECT_DOUBLE_EQ(p.dryParameter.GetProcessing(), 1.0);
  EXPECT_EQ(Text(p.delayModeParameter), "Parallel");
  EXPECT_EQ(Text(p.filterModeParameter), "Input filter");
  EXPECT_DOUBLE_EQ(p.tapParameters[0].shuffleParameter.m_Value.m_Minimum, -2.0);
  EXPECT_DOUBLE_EQ(p.tapParameters[0].shuffleParameter.m_Value.m_Maximum, 2.0);

  const std::vector<std::string> module = {"Dry", "DelayMode", "FilterMode", "MinFrequency", "MaxFrequency",
                                           "Resonance", "Saturation"};
  const std::vector<std::string> tap = {"tap", "feedback", "gain", "panorama", "delay", "LeftOffset", "RightOffset",
                                        "Algorithm", "mode", "Freeze", "Silence", "Shuffle"};
  // Builds the run of identifiers in creation order: 7 for the module, then 13 per tap (12 named
  // ones and an "X"), then 6 of the synchronisation, 39 in all. The first tap has no suffix and
  // the second has "1".
  std::vector<std::string> expected = module;
  for (const char* suffix : {"", "1"}) {
    for (const auto& id : tap) expected.push_back(id + suffix);
    expected.push_back("X");
  }
  for (const char* id : {"sync1", "synclength__1", "synctype1", "syncmodify1", "synccount1", "sync2"})
    expected.push_back(id);
  // The run is located by its first identifier, so parameters placed ahead of "Dry" do not disturb
  // the comparison. The two assertions after it keep the loop's indices inside the list.
  const int first = IndexOf(p, "Dry");
  ASSERT_GE(first, 0);
  ASSERT_LE(first + static_cast<int>(expected.size()), p.GetGUIParameterCount());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(delay_test::Str(p.GetParameter(first + static_cast<int>(i)).m_Identifier), expected[i]) << i;
  EXPECT_EQ(delay_test::Str(p.tapParameters[1].tapPanel.m_Name), "Tap 2");
  EXPECT_EQ(delay_test::Str(p.hostSync[1].m_Enabled.m_Name), "Synchronization 2");
}

TEST(DelayParameters, MultibandIdentityStartsDry) {
  MPluginCreateParams params;
  params.m_Identity = "MEchotrailMB";
  MEchotrailPlugin plugin(params);
  plugin.InitializePlugin();
  // The same parameter starts at 1.0 under the default identity; the identity alone makes the
  // difference here.
  EXPECT_DOUBLE_EQ(plugin.dryParameter.GetProcessing(), 0.0);
  plugin.DestroyPlugin();
}

TEST(DelayParameters, VersionStamps) {
  Delay d;
  EXPECT_EQ(d->dryParameter.m_RegistrationNumber, 61);
  EXPECT_EQ(d->tapParameters[1].leftOffsetParameter.m_RegistrationNumber, 74);
  EXPECT_EQ(d->tapParameters[0].shuffleParameter.m_RegistrationNumber, 110300);
  EXPECT_EQ(d->tapParameters[0].algorithmParameter.m_RegistrationNumber, 110400);
  EXPECT_EQ(d->tapParameters[0].silenceParameter.m_RegistrationNumber, 120000);

  MPluginCreateParams params;
  // The factory returns a reference to a new object, and taking its address hands the ownership to
  // the pointer. DestroyPlugin still has to be called before the pointer deletes it.
  std::unique_ptr<MAudioPlugin> basic(&MCreateBasicTwin<MEchotrailPluginBasic>(params));
  basic->InitializePlugin();
  // The basic twin registers "Dry" under a number of its own, 110000 against 61 in the full
  // module.
  EXPECT_EQ(static_cast<MEchotrailPlugin&>(*basic).dryParameter.m_RegistrationNumber, 110000);
  basic->DestroyPlugin();
}

TEST(DelayParameters, ModulationOnlyWithThePerVoiceFlag) {
  for (bool perVoice : {false, true}) {
    Delay d(2, 48000, perVoice);
    int modulated = 0;
    auto& list = d->GetGUIParameters();
    for (int i = 0; i < list.GetCount(); ++i)
      if (list[i] && list[i]->GetModulationProcessor()) ++modulated;
    EXPECT_EQ(modulated, perVoice ? 13 : 0);
    EXPECT_EQ(d->tapParameters[1].delayParameter.GetModulationProcessor() != nullptr, perVoice);
  }
}
