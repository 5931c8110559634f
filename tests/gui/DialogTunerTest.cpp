// The modal text windows through their hook (and the alert fallback), and the tuners fed
// with tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/MShowDetails.h"
#include "gui/MTuner.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "params/MValueEnum.h"
#include "support/CountingAllocator.h"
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

// Sums of sines, each starting at phase 0: {frequency, amplitude}.
std::vector<float> Sines(std::initializer_list<std::pair<double, double>> partials, double rate, int count) {
  std::vector<float> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double v = 0;
    for (auto [f, a] : partials) v += a * std::sin(2 * M_PI * f * i / rate);
    out[static_cast<size_t>(i)] = float(v);
  }
  return out;
}
std::vector<float> Tone(double frequency, double rate, int count) { return Sines({{frequency, 0.5}}, rate, count); }

void Feed(MAudioFFTReader& reader, const std::vector<float>& samples) {
  // Blocks of a host's size, the last one short.
  for (size_t at = 0; at < samples.size(); at += 500)
    reader.Process(samples.data() + at, static_cast<int>(std::min<size_t>(500, samples.size() - at)));
}

TEST(Tuner, FFTSizeFollowsRateAndAccuracy) {
  struct Case {
    double rate;
    bool highAccuracy;
    int size;
  };
  for (Case c : {Case{44100, true, 4096}, {44100, false, 16384}, {48000, true, 4096}, {96000, true, 8192},
                 {96000, false, 32768}, {22050, false, 8192}}) {
    MTuner tuner;
    tuner.Settings().HighAccuracy = c.highAccuracy;
    tuner.Initialize(c.rate);
    EXPECT_EQ(tuner.GetFrameSize(), c.size) << c.rate << " " << c.highAccuracy;
    EXPECT_EQ(tuner.GetSampleRate(), c.rate);
    tuner.Initialize(0.5);
    EXPECT_EQ(tuner.GetFrameSize(), c.size) << "a rate below 1 changes nothing";
    EXPECT_EQ(tuner.GetSampleRate(), c.rate);
  }
}

TEST(Tuner, ReadsNoteAndDeviationOfASteadySine) {
  struct Case {
    double frequency, base;
    const char* note;
    double deviationBelow;
  };
  for (Case c : {Case{261.63, 440, "C4", 0.05}, {466.16, 440, "A#4", 0.01}, {110, 440, "A2", 0.05},
                 {432, 432, "A4", 0.05}}) {
    MPolyTunerViewWithProcessors view;
    view.m_Tuner.Settings().BaseFrequency = c.base;
    view.m_Tuner.Initialize(48000);
    double frequency = 0, deviation = 7;
    MStringT<60> note("untouched");
    EXPECT_FALSE(view.m_Tuner.GetState(frequency, deviation, note));
    EXPECT_EQ(deviation, 7);
    EXPECT_EQ(Text(note), "untouched");
    std::vector<float> tone = Tone(c.frequency, 48000, 48000);
    view.Process(tone.data(), 24000);
    view.Process(tone.data() + 24000, 24000);
    ASSERT_TRUE(view.m_Tuner.GetState(frequency, deviation, note)) << c.frequency;
    EXPECT_EQ(Text(note), c.note);
    EXPECT_LT(std::fabs(deviation), c.deviationBelow) << c.frequency;
    EXPECT_NEAR(frequency, c.frequency, 0.01 * c.frequency);
  }
}

// The settings editor's changes reach the analysis: a range that excludes the tone reads
// nothing, the default range reads it.
TEST(Tuner, AppliedSettingsReachTheAnalysis) {
  struct Case {
    double minimum, maximum;
    int mode;
    bool reads;
  };
  for (Case c : {Case{20, 1000, 0, true}, {20, 1000, 1, true}, {400, 1000, 0, false}, {300, 1000, 1, false}}) {
    MPolyTunerViewWithProcessors view;
    MTunerSettings& s = view.m_Tuner.Settings();
    s.MinFrequency = c.minimum;
    s.MaxFrequency = c.maximum;
    s.PitchDetectionMode = c.mode;
    s.Stabilization = 0.05;
    view.m_Tuner.Initialize(48000);
    view.m_Tuner.ApplySettings();
    EXPECT_EQ(view.m_Tuner.m_Method, c.mode);
    EXPECT_EQ(view.m_Tuner.m_StabilizationTime, 0.05);
    std::vector<float> tone = Tone(220, 48000, 48000);
    view.Process(tone.data(), 48000);
    double frequency = 0, deviation = 0;
    MStringT<60> note;
    EXPECT_EQ(view.m_Tuner.GetState(frequency, deviation, note), c.reads) << c.minimum << " " << c.maximum;
    if (c.reads) {
      EXPECT_EQ(Text(note), "A3");
    }
  }
}

// A reading whose base makes the note index meaningless: no note, no crash; an index below 0
// still names a note with a non-negative pitch class and a floored octave.
TEST(Tuner, GetStateWithAbsurdBaseFrequencies) {
  struct Case {
    double base;
    bool read;
    const char* note;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (Case c : {Case{0, false, ""}, {-440, false, ""}, {inf, false, ""}, {std::nan(""), false, ""},
                 {440, true, "A4"},
                 // 1281 semitones above 440 Hz: index -12, C of the octave below the lowest.
                 {440 * std::exp2(1281 / 12.0), true, "C-102"},
                 // 1282 above: index -13, a remainder below 0 unless floored.
                 {440 * std::exp2(1282 / 12.0), true, "B-103"}}) {
    MTuner tuner;
    tuner.Settings().BaseFrequency = c.base;
    tuner.m_Pitch = 440;
    double frequency = 0, deviation = 9;
    MStringT<60> note("x");
    EXPECT_EQ(tuner.GetState(frequency, deviation, note), c.read) << c.base;
    if (c.read) {
      EXPECT_EQ(Text(note), c.note) << c.base;
      EXPECT_LT(std::fabs(deviation), 1e-6);
    } else {
      EXPECT_EQ(Text(note), "x");
      EXPECT_EQ(deviation, 9);
    }
  }
}

TEST(TunerSettings, StoresOnlyWhatDiffersAndReadsItBack) {
  MTunerSettings s;
  s.BaseFrequency = 432;
  s.Notes[3] = 52;
  s.HighAccuracy = false;
  s.TunerEnabled = false;
  MXmlStoreSave save(MStringT<60>("TunerSettings"));
  s.Store(save);
  MXmlItem& item = save.GetRoot();
  std::vector<std::string> keys;
  for (MAttribute* a = item.m_Attributes.GetHead(); a; a = a->m_Next) {
    MBuffer name = a->m_Name.GetString().GetUTF8(1);
    keys.push_back(reinterpret_cast<const char*>(name.m_Data));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"BaseFrequency", "PitchDetectionMode", "Note3", "TunerEnabled"}));
  EXPECT_EQ(Text(item.GetAttribute(MStringAndHashT<24>{MStringT<60>("PitchDetectionMode")}, MStringT<60>())), "Robust");
  MTunerSettings back;
  back.BaseFrequency = 1;
  back.Notes[3] = 0;
  MXmlStore load(0, &item);
  back.Store(load);
  EXPECT_EQ(back.BaseFrequency, 432);
  EXPECT_EQ(back.Notes[3], 52);
  EXPECT_EQ(back.Notes[1], 40);
  EXPECT_FALSE(back.HighAccuracy);
  EXPECT_FALSE(back.TunerEnabled);
  EXPECT_TRUE(back.PolyTunerEnabled);
  EXPECT_EQ(back.HarmonicCount, 4);
}

TEST(TunerSettings, DetectionModeTexts) {
  struct Case {
    const char* text;
    int mode;
  };
  for (Case c : {Case{"Spectrum", 1}, {"Loudest frequency", 2}, {"Robust", 0}, {"Bells", 0}, {"", 0}}) {
    MXmlItem item(MStringT<60>("TunerSettings"));
    item.SetAttribute(MStringAndHashT<24>{MStringT<60>("PitchDetectionMode")}, MVariant(MStringT<60>(c.text)));
    MTunerSettings s;
    s.PitchDetectionMode = 2;
    MXmlStore load(0, &item);
    s.Store(load);
    EXPECT_EQ(s.PitchDetectionMode, c.mode) << c.text;
  }
  // The value an editor binds to the setting: a list value over the three names.
  MTunerSettings settings;
  settings.PitchDetectionMode = 7;
  MValueEnumT<MPitchDetectionMode> value(&settings.PitchDetectionMode);
  EXPECT_EQ(settings.PitchDetectionMode, 2) << "held to the entries when bound";
  EXPECT_EQ(value.GetAvailableValueCount(), 3);
  struct Ratio {
    double ratio;
    int index;
  };
  for (Ratio r : {Ratio{0.5, 1}, {1.0, 2}, {0.0, 0}, {7, 2}, {-3, 0}, {std::nan(""), 0}}) {
    value.SetRatio(r.ratio);
    EXPECT_EQ(settings.PitchDetectionMode, r.index) << r.ratio;
  }
  for (int outside : {7, -3}) {
    settings.PitchDetectionMode = outside;
    value.EnsureRange();
    EXPECT_EQ(settings.PitchDetectionMode, outside < 0 ? 0 : 2) << outside;
  }
  value.SetAvailableValue(1);
  EXPECT_DOUBLE_EQ(value.GetRatio(), 0.5);
  EXPECT_EQ(Text(value.GetText_()), "Spectrum");
  // Texts as the settings read them: an unknown or empty one gives "Robust".
  for (Case c : {Case{"loudest FREQUENCY", 2}, {"Bells", 0}, {"spectrum", 1}, {"", 0}}) {
    value.SetAvailableValue(2);
    value.ParseString(MStringT<60>(c.text));
    EXPECT_EQ(settings.PitchDetectionMode, c.mode) << c.text;
  }
  MXmlItem definition(MStringT<60>("value"));
  definition.SetAttribute(MStringAndHashT<24>{MStringT<60>("default")}, MVariant(MStringT<60>("Spectrum")));
  definition.SetAttribute(MStringAndHashT<24>{MStringT<60>("value")}, MVariant(MStringT<60>("Loudest frequency")));
  MValueEnumT<MPitchDetectionMode> defined;
  defined.LoadDefinition(definition);
  EXPECT_EQ(defined.GetIndex(), 2);
  EXPECT_EQ(defined.m_Default, 1);
  EXPECT_TRUE(defined.SetDefault());
  EXPECT_EQ(Text(defined.GetString()), "Spectrum");
}

TEST(PolyTuner, FFTSizeAndTargets) {
  struct Case {
    double rate;
    int size;
  };
  for (Case c : {Case{44100, 16384}, {48000, 16384}, {88200, 32768}, {96000, 32768}, {22050, 8192}}) {
    MPolyTuner tuner;
    tuner.Initialize(c.rate);
    EXPECT_EQ(tuner.m_FrameSize, c.size) << c.rate;
  }
  MPolyTuner tuner;
  EXPECT_EQ(tuner.m_TargetFrequency[0], -1);
  EXPECT_NEAR(tuner.m_TargetFrequency[1], 82.4069, 1e-3);  // E2
  tuner.Settings().Notes[0] = 57;
  tuner.Settings().Notes[1] = -1;
  tuner.UpdateFrequencies();
  EXPECT_DOUBLE_EQ(tuner.m_TargetFrequency[0], 220);
  EXPECT_EQ(tuner.m_TargetFrequency[1], -1);
}

constexpr int kThirdFrame = 16384 + 2 * 2048;  // at 48 kHz: N + two hops

struct PolyAt48k : ::testing::Test {
  void SetUp() override { tuner.Initialize(48000); }
  void Run(const std::vector<float>& signal) { Feed(tuner, signal); }
  // Only slot 2 (A2) in use.
  void OnlyA2() {
    for (int t = 0; t < 8; ++t) tuner.Settings().Notes[t] = t == 2 ? 45 : -1;
    tuner.UpdateFrequencies();
  }
  MPolyTuner tuner;
};

TEST_F(PolyAt48k, SixStringsTogetherAreAllDetected) {
  std::vector<float> sum(kThirdFrame, 0.0f);
  for (int note : {40, 45, 50, 55, 59, 64}) {
    const double f = 440 * std::exp2((note - 69) / 12.0);
    std::vector<float> one = Sines({{f, 0.05}, {2 * f, 0.05}, {3 * f, 0.05}, {4 * f, 0.05}}, 48000, kThirdFrame);
    for (size_t i = 0; i < sum.size(); ++i) sum[i] += one[i];
  }
  Run(sum);
  for (int t = 1; t <= 6; ++t) {
    EXPECT_TRUE(tuner.m_Detected[t]) << t;
    EXPECT_LT(std::fabs(tuner.m_StableDeviation[t]), 0.05) << t;
  }
  EXPECT_FALSE(tuner.m_Detected[0]);
  EXPECT_FALSE(tuner.m_Detected[7]);
}

TEST_F(PolyAt48k, DeviationOfAnA2String) {
  struct Case {
    std::vector<double> partials;
    int harmonics;
    double deviation, tolerance;
  };
  const std::vector<Case> cases = {
      {{110.5, 221, 331.5, 442}, 4, 0.0785, 0.002},
      {{113, 226, 339, 452}, 4, 0.466, 0.01},
      // Stretched partials: the sorted deviations are about 0, 0.035, 0.069 and 0.087.
      {{110, 221.1, 330.66, 441.76}, 4, 0.0691, 0.002},
      {{110, 221.1, 330.66, 441.76}, 3, 0.0346, 0.002},
  };
  for (const Case& c : cases) {
    MPolyTuner poly;
    for (int t = 0; t < 8; ++t) poly.Settings().Notes[t] = t == 2 ? 45 : -1;
    poly.Settings().HarmonicCount = c.harmonics;
    poly.UpdateFrequencies();
    poly.Initialize(48000);
    std::vector<float> signal(kThirdFrame, 0.0f);
    for (double f : c.partials) {
      std::vector<float> one = Tone(f, 48000, kThirdFrame);
      for (size_t i = 0; i < signal.size(); ++i) signal[i] += 0.2f * one[i];
    }
    Feed(poly, signal);
    EXPECT_TRUE(poly.m_Detected[2]) << c.partials[0];
    EXPECT_NEAR(poly.m_StableDeviation[2], c.deviation, c.tolerance) << c.partials[0] << " H=" << c.harmonics;
  }
}

TEST_F(PolyAt48k, APureSineDetectsNothingAndSilenceClearsAll) {
  OnlyA2();
  Run(Tone(110, 48000, kThirdFrame));
  EXPECT_FALSE(tuner.m_Detected[2]);
  // Every flag set, then silence: the frame ends before the strings and clears all eight.
  std::fill(tuner.m_Detected, tuner.m_Detected + 8, true);
  Run(std::vector<float>(2048, 0.0f));
  std::fill(tuner.m_Detected, tuner.m_Detected + 8, true);
  Run(std::vector<float>(16384, 0.0f));
  for (int t = 0; t < 8; ++t) EXPECT_FALSE(tuner.m_Detected[t]) << t;
}

// A HarmonicCount from a stored state outside 1..12 is held to the tables where it is used;
// the setting keeps its value.
TEST_F(PolyAt48k, StoredHarmonicCountOutsideTheTablesIsHeld) {
  OnlyA2();
  for (int count : {40, 0, -5}) {
    tuner.Settings().HarmonicCount = count;
    tuner.Initialize(48000);
    std::vector<double> partials;
    std::vector<float> signal(kThirdFrame, 0.0f);
    for (int k = 1; k <= 12; ++k) {
      std::vector<float> one = Tone(110.5 * k, 48000, kThirdFrame);
      for (size_t i = 0; i < signal.size(); ++i) signal[i] += 0.05f * one[i];
    }
    Run(signal);
    EXPECT_TRUE(tuner.m_Detected[2]) << count;
    EXPECT_NEAR(tuner.m_StableDeviation[2], 0.0785, 0.002) << count;
    EXPECT_EQ(tuner.Settings().HarmonicCount, count);
  }
}

TEST_F(PolyAt48k, FramesAllocateNothing) {
  std::vector<float> signal = Sines({{110.5, 0.1}, {221, 0.1}, {331.5, 0.1}, {442, 0.1}, {82.4, 0.1}}, 48000, 48000);
  Counting counting;
  Run(signal);
  EXPECT_EQ(counting.Stop(), 0);
  EXPECT_TRUE(tuner.m_Detected[2]);
}

TEST(Tuner, WithoutRateNothingIsRead) {
  MPolyTunerViewWithProcessors view;
  view.m_Tuner.Initialize(0);
  view.m_PolyTuner.Initialize(0);
  EXPECT_EQ(view.m_Tuner.GetFrameSize(), 0);
  EXPECT_EQ(view.m_PolyTuner.m_FrameSize, 0);
  std::vector<float> tone = Tone(110.0, 48000, 20000);
  view.Process(tone.data(), 20000);
  view.Process(nullptr, 100);
  double frequency = 0, deviation = 0;
  MStringT<60> note;
  EXPECT_FALSE(view.m_Tuner.GetState(frequency, deviation, note));
  for (bool detected : view.m_PolyTuner.m_Detected) EXPECT_FALSE(detected);
}

}  // namespace

namespace {

// The binary-searched scan starts find what scanning every candidate finds: dense spectra
// with many strings and harmonics, both passes, over several frames.
TEST(PolyTuner, SearchedScansMatchPlainScans) {
  for (int harmonics : {3, 4, 12}) {
    MPolyTuner searched, plain;
    plain.m_PlainScans = true;
    for (MPolyTuner* t : {&searched, &plain}) {
      for (int s = 0; s < 8; ++s) t->Settings().Notes[s] = 40 + 3 * s;
      t->Settings().HarmonicCount = harmonics;
      t->Settings().MaxHarmonicDeviation = 0.2;
      t->UpdateFrequencies();
      t->Initialize(48000);
    }
    // Slightly stretched strings plus a dense cluster of partials.
    std::vector<float> signal(48000, 0.0f);
    for (int s = 0; s < 8; ++s) {
      const double f = 440 * std::exp2((40 + 3 * s + 0.1 * s - 69) / 12.0);
      for (int k = 1; k <= 12; ++k)
        for (int i = 0; i < 48000; ++i) signal[size_t(i)] += float(0.02 / k * std::sin(2 * M_PI * f * k * (1 + 0.001 * k) * i / 48000));
    }
    for (int i = 0; i < 48000; ++i)
      for (int p = 0; p < 40; ++p) signal[size_t(i)] += float(0.003 * std::sin(2 * M_PI * (700 + 23.7 * p) * i / 48000));
    for (size_t at = 0; at < signal.size(); at += 2048) {
      const int count = int(std::min<size_t>(2048, signal.size() - at));
      searched.Process(signal.data() + at, count);
      plain.Process(signal.data() + at, count);
      for (int s = 0; s < 8; ++s) {
        ASSERT_EQ(searched.m_Detected[s], plain.m_Detected[s]) << harmonics << " " << s << " " << at;
        ASSERT_EQ(searched.m_StableDeviation[s], plain.m_StableDeviation[s]) << harmonics << " " << s;
        ASSERT_EQ(searched.m_LastDeviation[s], plain.m_LastDeviation[s]) << harmonics << " " << s;
      }
    }
    int detected = 0;
    for (bool d : searched.m_Detected) detected += d;
    EXPECT_GT(detected, 0) << harmonics << ": the comparison saw detections";
  }
}

}  // namespace
