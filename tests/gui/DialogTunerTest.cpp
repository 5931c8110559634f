// The modal text windows through their hook (and the alert fallback), and the tuners fed
// with tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gui/MShowDetails.h"
#include "gui/MTuner.h"
#include "io/MBuffer.h"
#include "platform/appkit/Alert.h"

namespace {

std::vector<MModalText> g_Shown;
void Record(const MModalText& shown) { g_Shown.push_back(shown); }

std::vector<std::string> g_Alerts;
int RecordAlert(const char* caption, const char* text, int) {
  g_Alerts.push_back(std::string(caption) + "|" + text);
  return 0;
}

std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

struct Hooked : ::testing::Test {
  void SetUp() override {
    g_Shown.clear();
    g_Alerts.clear();
    previous = MSetModalTextHook(Record);
  }
  void TearDown() override { MSetModalTextHook(previous); }
  MModalTextHook previous = nullptr;
};

TEST_F(Hooked, BothWindowsHandTheirWholeContentToTheHook) {
  MControl window;
  MShowDetails(window, MContent(MStringT<60>("a\nb"), MSet<char>()), MStringT<60>("Errors"), 1,
               MContent(MStringT<60>("Find"), MSet<char>(), 121), MContent());
  MShowEditTextMultiLineReadOnly(window, MStringT<60>("Log"), MStringT<60>("x -> y\n"));
  ASSERT_EQ(g_Shown.size(), 2u);
  const MModalText& details = g_Shown[0];
  EXPECT_EQ(details.m_Kind, MModalText::kDetails);
  EXPECT_EQ(details.m_Parent, &window);
  EXPECT_EQ(Text(details.m_Title), "Errors");
  EXPECT_EQ(Text(details.m_Text), "a\nb");
  EXPECT_EQ(details.m_Details, 1);
  EXPECT_EQ(Text(details.m_Item.GetText()), "Find");
  EXPECT_EQ(details.m_Item.GetIcon(), 121);
  EXPECT_EQ(details.m_Extra.GetIcon(), -1);
  const MModalText& log = g_Shown[1];
  EXPECT_EQ(log.m_Kind, MModalText::kTextReadOnly);
  EXPECT_EQ(log.m_Parent, &window);
  EXPECT_EQ(Text(log.m_Title), "Log");
  EXPECT_EQ(Text(log.m_Text), "x -> y\n");
}

TEST_F(Hooked, WithoutHookTheAlertShowsTitleAndText) {
  MSetModalTextHook(nullptr);
  PlatformAlertHook alerts = PlatformSetAlertHook(RecordAlert);
  MControl window;
  MShowEditTextMultiLineReadOnly(window, MStringT<60>("Parameter replacement log"), MStringT<60>("A replaced by B"));
  MShowDetails(window, MContent(MStringT<60>("missing"), MSet<char>()), MStringT<60>("Errors"), 1, MContent(),
               MContent());
  PlatformSetAlertHook(alerts);
  EXPECT_EQ(g_Alerts, (std::vector<std::string>{"Parameter replacement log|A replaced by B", "Errors|missing"}));
  EXPECT_TRUE(g_Shown.empty());
}

std::vector<float> Tone(double frequency, double rate, int count) {
  std::vector<float> tone(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) tone[static_cast<size_t>(i)] = float(0.5 * std::sin(2 * M_PI * frequency * i / rate));
  return tone;
}

TEST(Tuner, ReadsThePitchOfWhatTheViewIsFed) {
  for (double rate : {44100.0, 96000.0}) {
    MPolyTunerViewWithProcessors view;
    view.m_PolyTuner.UpdateFrequencies();
    view.m_Tuner.Initialize(rate);
    view.m_PolyTuner.Initialize(rate);
    EXPECT_EQ(view.m_Tuner.GetSampleRate(), rate);
    EXPECT_GE(view.m_Tuner.GetFrameSize(), 0.085 * rate) << "long enough for the low strings";
    EXPECT_LT(view.m_Tuner.GetPitch(), 1) << "nothing read yet";
    std::vector<float> tone = Tone(110.0, rate, static_cast<int>(rate));
    // Blocks of a host's size, the last one short.
    for (size_t at = 0; at < tone.size(); at += 500)
      view.Process(tone.data() + at, static_cast<int>(std::min<size_t>(500, tone.size() - at)));
    EXPECT_NEAR(view.m_Tuner.GetPitch(), 110.0, 1.0) << rate;
    // The A string (the second) hears its own frequency loudest.
    const std::vector<float>& levels = view.m_PolyTuner.GetStringLevels();
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_EQ(std::max_element(levels.begin(), levels.end()) - levels.begin(), 1) << rate;
    EXPECT_NEAR(view.m_PolyTuner.GetStringReadings()[1], 110.0, 1.0) << rate;
  }
}

TEST(Tuner, StringFrequenciesFollowNotesAndReference) {
  MPolyTuner tuner;
  tuner.UpdateFrequencies();
  ASSERT_EQ(tuner.GetStringFrequencies().size(), 6u);
  EXPECT_NEAR(tuner.GetStringFrequencies()[0], 82.4069, 1e-3);  // E2
  EXPECT_NEAR(tuner.GetStringFrequencies()[1], 110.0, 1e-9);
  tuner.m_ReferencePitch = 432;
  tuner.m_StringNotes = {69, 81};
  tuner.UpdateFrequencies();
  EXPECT_EQ(tuner.GetStringFrequencies(), (std::vector<double>{432.0, 864.0}));
}

TEST(Tuner, WithoutRateNothingIsRead) {
  MPolyTunerViewWithProcessors view;
  view.m_PolyTuner.UpdateFrequencies();
  view.m_Tuner.Initialize(0);
  view.m_PolyTuner.Initialize(0);
  EXPECT_EQ(view.m_Tuner.GetFrameSize(), 0);
  std::vector<float> tone = Tone(110.0, 48000, 20000);
  view.Process(tone.data(), 20000);
  view.Process(nullptr, 100);
  EXPECT_LT(view.m_Tuner.GetPitch(), 1);
  for (float level : view.m_PolyTuner.GetStringLevels()) EXPECT_EQ(level, 0.0f);
}

}  // namespace
