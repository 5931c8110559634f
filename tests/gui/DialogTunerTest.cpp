// The modal text windows through their hook (and the alert fallback), the tuners fed with
// tones, the tuner view's painting and settings window, the captions with information and
// the selector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WidgetKit.h"
#include "gui/widgets/MButtonWithInfo.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/core/MKeyCodes.h"
#include "gui/core/MSTML.h"
#include "gui/values/MSelector.h"
#include "gui/dialogs/MShowDetails.h"
#include "gui/meters/MTuner.h"
#include "io/MXmlItem.h"
#include "io/MXmlStore.h"
#include "params/MValueEnum.h"
#include "params/MValueList.h"
#include "presets/MPresetManager.h"
#include "support/CountingAllocator.h"
#include "io/MBuffer.h"
#include "platform/appkit/Alert.h"

namespace {

// The hook is a plain function without a context argument, so it records into a global that Hooked
// empties before each test. The entries are copies, but m_Parent in them is just a pointer to the
// test's window.
std::vector<MModalText> g_Shown;
void Record(const MModalText& shown) { g_Shown.push_back(shown); }

std::vector<std::string> g_Alerts;
// Caption and text are joined by a bar so that one string comparison covers both.
int RecordAlert(const char* caption, const char* text, int) {
  g_Alerts.push_back(std::string(caption) + "|" + text);
  return 0;
}

// The std::string is built before b is destroyed, so the result does not depend on the buffer. The
// conversion reads up to a terminating zero byte.
std::string Text(const MStringT<60>& s) {
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// Setting a hook returns the one before it, and TearDown puts that back, also for a test that
// replaced Record itself. A hook left in place would take the windows of later tests.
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
  // The size is asserted before g_Shown is indexed, and nothing is shown after this, so the
  // references below stay valid.
  ASSERT_EQ(g_Shown.size(), 2u);
  const MModalText& details = g_Shown[0];
  EXPECT_EQ(details.m_Kind, MModalText::kDetails);
  EXPECT_EQ(details.m_Parent, &window);
  EXPECT_EQ(Text(details.m_Title), "Errors");
  EXPECT_EQ(Text(details.m_Text), "a\nb");
  EXPECT_EQ(details.m_Details, 1);
  EXPECT_EQ(Text(details.m_Item.GetText()), "Find");
  EXPECT_EQ(details.m_Item.GetIcon(), 121);
  // An MContent built without arguments reports icon -1, which tells it apart from the item with
  // icon 121.
  EXPECT_EQ(details.m_Extra.GetIcon(), -1);
  const MModalText& log = g_Shown[1];
  EXPECT_EQ(log.m_Kind, MModalText::kTextReadOnly);
  EXPECT_EQ(log.m_Parent, &window);
  EXPECT_EQ(Text(log.m_Title), "Log");
  EXPECT_EQ(Text(log.m_Text), "x -> y\n");
}

TEST_F(Hooked, WithoutHookTheAlertShowsTitleAndText) {
  // With no text hook the windows fall back to the platform alert, which is itself hooked here so
  // that the run does not wait for a user.
  MSetModalTextHook(nullptr);
  PlatformAlertHook alerts = PlatformSetAlertHook(RecordAlert);
  MControl window;
  MShowEditTextMultiLineReadOnly(window, MStringT<60>("Parameter replacement log"), MStringT<60>("A replaced by B"));
  MShowDetails(window, MContent(MStringT<60>("missing"), MSet<char>()), MStringT<60>("Errors"), 1, MContent(),
               MContent());
  PlatformSetAlertHook(alerts);
  // The alert carries title and text only: for MShowDetails the detail number and the two further
  // contents leave no trace in it.
  EXPECT_EQ(g_Alerts, (std::vector<std::string>{"Parameter replacement log|A replaced by B", "Errors|missing"}));
  EXPECT_TRUE(g_Shown.empty());
}

// Sums of sines, each starting at phase 0: {frequency, amplitude}.
std::vector<float> Sines(std::initializer_list<std::pair<double, double>> partials, double rate, int count) {
  std::vector<float> out(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    double v = 0;
    // The phase is computed from i each time rather than accumulated, so rounding errors do not
    // grow over long signals.
    for (auto [f, a] : partials) v += a * std::sin(2 * M_PI * f * i / rate);
    out[static_cast<size_t>(i)] = float(v);
  }
  return out;
}
// One sine of amplitude 0.5; tests that add several scale it down first.
std::vector<float> Tone(double frequency, double rate, int count) { return Sines({{frequency, 0.5}}, rate, count); }

// Block borders fall independently of the analysis frames: 20480 samples arrive as 40 blocks of
// 500 and one of 480, so the reader has to collect samples across calls.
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
  // The size follows the rate in powers of two: 96000 takes twice the size of 48000 and 22050 half
  // that of 44100. Without high accuracy the frame is four times as long, 16384 against 4096.
  for (Case c : {Case{44100, true, 4096}, {44100, false, 16384}, {48000, true, 4096}, {96000, true, 8192},
                 {96000, false, 32768}, {22050, false, 8192}}) {
    MTuner tuner;
    // Set before Initialize, which chooses the size from it.
    tuner.Settings().HighAccuracy = c.highAccuracy;
    tuner.Initialize(c.rate);
    EXPECT_EQ(tuner.GetFrameSize(), c.size) << c.rate << " " << c.highAccuracy;
    EXPECT_EQ(tuner.GetSampleRate(), c.rate);
    // The second call has to leave the tuner as the first one set it up, with size and rate both
    // kept.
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
  // The deviation is in semitones, so 0.05 allows 5 cents. The last case moves the base as well:
  // 432 Hz is A4 when the base is 432.
  for (Case c : {Case{261.63, 440, "C4", 0.05}, {466.16, 440, "A#4", 0.01}, {110, 440, "A2", 0.05},
                 {432, 432, "A4", 0.05}}) {
    MPolyTunerViewWithProcessors view;
    view.m_Tuner.Settings().BaseFrequency = c.base;
    view.m_Tuner.Initialize(48000);
    // 7 and "untouched" are marks: while there is no reading GetState returns false and must not
    // write to its outputs.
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
    // One percent is about a sixth of a semitone, much wider than the check on the deviation.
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
  // The tone is 220 Hz: a range of 20 to 1000 contains it, while ranges starting at 300 or 400
  // leave it out, in either of the two modes.
  for (Case c : {Case{20, 1000, 0, true}, {20, 1000, 1, true}, {400, 1000, 0, false}, {300, 1000, 1, false}}) {
    MPolyTunerViewWithProcessors view;
    MTunerSettings& s = view.m_Tuner.Settings();
    s.MinFrequency = c.minimum;
    s.MaxFrequency = c.maximum;
    s.PitchDetectionMode = c.mode;
    s.Stabilization = 0.05;
    view.m_Tuner.Initialize(48000);
    // This call hands the edited settings to the analysis; the two checks below see the mode and
    // the stabilization time arrive in the tuner's own fields.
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
  // With A4 as note 69, a base 1281 semitones higher puts 440 Hz at 69 - 1281 = -1212, exactly
  // -101 octaves and thus a C, named octave -102. One semitone lower, -1213 floors to -102 octaves
  // with remainder 11, which is the B of octave -103.
  for (Case c : {Case{0, false, ""}, {-440, false, ""}, {inf, false, ""}, {std::nan(""), false, ""},
                 {440, true, "A4"},
                 // 1281 semitones above 440 Hz: index -12, C of the octave below the lowest.
                 {440 * std::exp2(1281 / 12.0), true, "C-102"},
                 // 1282 above: index -13, a remainder below 0 unless floored.
                 {440 * std::exp2(1282 / 12.0), true, "B-103"}}) {
    MTuner tuner;
    tuner.Settings().BaseFrequency = c.base;
    // The detected pitch is set directly, so GetState is tested without any audio.
    tuner.m_Pitch = 440;
    double frequency = 0, deviation = 9;
    MStringT<60> note("x");
    EXPECT_EQ(tuner.GetState(frequency, deviation, note), c.read) << c.base;
    if (c.read) {
      EXPECT_EQ(Text(note), c.note) << c.base;
      // The bases that give a reading lie whole semitones from 440 Hz, so only rounding error
      // remains.
      EXPECT_LT(std::fabs(deviation), 1e-6);
    } else {
      // The marks are still there: a refused reading writes neither note nor deviation.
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
  // The list is walked in its stored order, so the expected keys below also fix the order in which
  // Store writes them.
  for (MAttribute* a = item.m_Attributes.GetHead(); a; a = a->m_Next) {
    MBuffer name = a->m_Name.GetString().GetUTF8(1);
    keys.push_back(reinterpret_cast<const char*>(name.m_Data));
  }
  // The note key counts from 0, so Notes[3] becomes "Note3". PitchDetectionMode is written
  // although the test left it alone, and a HighAccuracy of false writes no key.
  EXPECT_EQ(keys, (std::vector<std::string>{"BaseFrequency", "PitchDetectionMode", "Note3", "TunerEnabled"}));
  EXPECT_EQ(Text(item.GetAttribute(MStringAndHashT<24>{MStringT<60>("PitchDetectionMode")}, MStringT<60>())), "Robust");
  MTunerSettings back;
  // Wrong values on purpose, so that the checks below prove that loading replaced them.
  back.BaseFrequency = 1;
  back.Notes[3] = 0;
  MXmlStore load(0, &item);
  // The same Store method reads or writes, depending on the store it is given.
  back.Store(load);
  EXPECT_EQ(back.BaseFrequency, 432);
  EXPECT_EQ(back.Notes[3], 52);
  // No key was written for this slot, so it reads as its default, 40. In the same way HighAccuracy
  // without a key reads as false.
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
    // Starting at 2 shows that the unknown and the empty text actively set 0 instead of leaving
    // the setting alone.
    s.PitchDetectionMode = 2;
    MXmlStore load(0, &item);
    s.Store(load);
    EXPECT_EQ(s.PitchDetectionMode, c.mode) << c.text;
  }
  // The value an editor binds to the setting: a list value over the three names.
  MTunerSettings settings;
  settings.PitchDetectionMode = 7;
  // The value works on the setting through this pointer, so each change shows in both; the
  // settings must outlive it. Binding alone already corrects the 7 to 2, the last entry.
  MValueEnumT<MPitchDetectionMode> value(&settings.PitchDetectionMode);
  EXPECT_EQ(settings.PitchDetectionMode, 2) << "held to the entries when bound";
  EXPECT_EQ(value.GetAvailableValueCount(), 3);
  struct Ratio {
    double ratio;
    int index;
  };
  // Three entries lie at the ratios 0, 0.5 and 1. Ratios outside are held to the ends, and NaN
  // gives the first entry.
  for (Ratio r : {Ratio{0.5, 1}, {1.0, 2}, {0.0, 0}, {7, 2}, {-3, 0}, {std::nan(""), 0}}) {
    value.SetRatio(r.ratio);
    EXPECT_EQ(settings.PitchDetectionMode, r.index) << r.ratio;
  }
  for (int outside : {7, -3}) {
    // Written past the value, so the index stays out of range until EnsureRange runs.
    settings.PitchDetectionMode = outside;
    value.EnsureRange();
    EXPECT_EQ(settings.PitchDetectionMode, outside < 0 ? 0 : 2) << outside;
  }
  value.SetAvailableValue(1);
  EXPECT_DOUBLE_EQ(value.GetRatio(), 0.5);
  EXPECT_EQ(Text(value.GetText_()), "Spectrum");
  // Texts as the settings read them: an unknown or empty one gives "Robust".
  for (Case c : {Case{"loudest FREQUENCY", 2}, {"Bells", 0}, {"spectrum", 1}, {"", 0}}) {
    // Set to 2 before each parse, so a result of 0 or 1 must come from the text.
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
  // Value and default were loaded separately, 2 and 1; SetDefault moves the one to the other and
  // reports it with true.
  EXPECT_TRUE(defined.SetDefault());
  EXPECT_EQ(Text(defined.GetString()), "Spectrum");
}

TEST(PolyTuner, FFTSizeAndTargets) {
  struct Case {
    double rate;
    int size;
  };
  // 44100 and 48000 share one size; doubling the rate doubles it and halving the rate halves it,
  // which keeps the length of a frame in seconds alike.
  for (Case c : {Case{44100, 16384}, {48000, 16384}, {88200, 32768}, {96000, 32768}, {22050, 8192}}) {
    MPolyTuner tuner;
    tuner.Initialize(c.rate);
    EXPECT_EQ(tuner.m_FrameSize, c.size) << c.rate;
  }
  MPolyTuner tuner;
  // A slot with note -1 is off and has the target -1. Slot 1 holds note 40 by default: 440 *
  // 2^((40 - 69) / 12) = 82.4069.
  EXPECT_EQ(tuner.m_TargetFrequency[0], -1);
  EXPECT_NEAR(tuner.m_TargetFrequency[1], 82.4069, 1e-3);  // E2
  tuner.Settings().Notes[0] = 57;
  tuner.Settings().Notes[1] = -1;
  // The targets are a table derived from the notes, so a changed note has no effect until this
  // call. Note 57 is an octave below A4, 220 Hz.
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
    // Note 45 is 110 Hz. The other seven slots are off, so only this one can be detected by a
    // frame.
    for (int t = 0; t < 8; ++t) tuner.Settings().Notes[t] = t == 2 ? 45 : -1;
    tuner.UpdateFrequencies();
  }
  MPolyTuner tuner;
};

TEST_F(PolyAt48k, SixStringsTogetherAreAllDetected) {
  std::vector<float> sum(kThirdFrame, 0.0f);
  // These notes are the defaults of slots 1 to 6. Each string gets four partials of equal
  // strength, because a lone sine does not count as a string.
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
  // The outer slots have no note by default and must stay undetected even in a dense signal.
  EXPECT_FALSE(tuner.m_Detected[0]);
  EXPECT_FALSE(tuner.m_Detected[7]);
}

TEST_F(PolyAt48k, DeviationOfAnA2String) {
  struct Case {
    std::vector<double> partials;
    int harmonics;
    double deviation, tolerance;
  };
  // The expected deviations are semitones from 110 Hz: 12 * log2(110.5 / 110) = 0.0785 and 12 *
  // log2(113 / 110) = 0.466.
  const std::vector<Case> cases = {
      {{110.5, 221, 331.5, 442}, 4, 0.0785, 0.002},
      {{113, 226, 339, 452}, 4, 0.466, 0.01},
      // Stretched partials: the sorted deviations are about 0, 0.035, 0.069 and 0.087.
      {{110, 221.1, 330.66, 441.76}, 4, 0.0691, 0.002},
      {{110, 221.1, 330.66, 441.76}, 3, 0.0346, 0.002},
  };
  for (const Case& c : cases) {
    // A tuner of its own for each case, so that no stable deviation carries over from the previous
    // signal.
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
    // The result is the middle of the sorted deviations, the upper one for an even count. The four
    // stretched partials give 0, 0.0346, 0.0691 and 0.0863, so the third is taken. With three
    // harmonics 0, 0.0346 and 0.0863 remain, and 0.0346 is in the middle.
    EXPECT_NEAR(poly.m_StableDeviation[2], c.deviation, c.tolerance) << c.partials[0] << " H=" << c.harmonics;
  }
}

TEST_F(PolyAt48k, APureSineDetectsNothingAndSilenceClearsAll) {
  OnlyA2();
  // The sine hits the fundamental of slot 2 exactly, yet without further partials it is no string.
  Run(Tone(110, 48000, kThirdFrame));
  EXPECT_FALSE(tuner.m_Detected[2]);
  // Every flag set, then silence: the frame ends before the strings and clears all eight.
  std::fill(tuner.m_Detected, tuner.m_Detected + 8, true);
  Run(std::vector<float>(2048, 0.0f));
  std::fill(tuner.m_Detected, tuner.m_Detected + 8, true);
  // After the first 2048 zeros the frame still holds 14336 samples of the tone; these 16384 push
  // all of it out, so the last frame sees nothing but silence.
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
    // Partials up to the twelfth are present and all are off by the same ratio, 110.5 / 110.
    // Whatever count between 1 and 12 the tuner settles on, the deviation is 0.0785.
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
  // Counting begins here, after the signal has allocated its memory, and Stop is called before the
  // result is compared, so that only the processing is measured.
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
  // With a frame size of 0 the samples have nowhere to go, and a null buffer has to be accepted
  // too.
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
  // 12 is the top of the harmonic range, where each string brings the most partials to search for.
  for (int harmonics : {3, 4, 12}) {
    MPolyTuner searched, plain;
    // This switch makes the tuner scan all candidates; everything else about the two tuners is set
    // alike in the loop below.
    plain.m_PlainScans = true;
    for (MPolyTuner* t : {&searched, &plain}) {
      // Notes 40, 43 and so on up to 61, close enough together for many partials of neighbouring
      // strings to interleave.
      for (int s = 0; s < 8; ++s) t->Settings().Notes[s] = 40 + 3 * s;
      t->Settings().HarmonicCount = harmonics;
      t->Settings().MaxHarmonicDeviation = 0.2;
      t->UpdateFrequencies();
      t->Initialize(48000);
    }
    // Slightly stretched strings plus a dense cluster of partials.
    std::vector<float> signal(48000, 0.0f);
    for (int s = 0; s < 8; ++s) {
      // Each slot is a tenth of a semitone sharper than the one before, up to 0.7 in slot 7, and
      // partial k is raised by k thousandths, 1.2 percent at the twelfth.
      const double f = 440 * std::exp2((40 + 3 * s + 0.1 * s - 69) / 12.0);
      for (int k = 1; k <= 12; ++k)
        for (int i = 0; i < 48000; ++i) signal[size_t(i)] += float(0.02 / k * std::sin(2 * M_PI * f * k * (1 + 0.001 * k) * i / 48000));
    }
    // Forty weak sines from 700 to about 1624 Hz, 23.7 Hz apart, crowd the region of the higher
    // partials.
    for (int i = 0; i < 48000; ++i)
      for (int p = 0; p < 40; ++p) signal[size_t(i)] += float(0.003 * std::sin(2 * M_PI * (700 + 23.7 * p) * i / 48000));
    // Both tuners get the same blocks of one hop and are compared after each, so a difference is
    // reported close to the frame that caused it. The last block has 896 samples.
    for (size_t at = 0; at < signal.size(); at += 2048) {
      const int count = int(std::min<size_t>(2048, signal.size() - at));
      searched.Process(signal.data() + at, count);
      plain.Process(signal.data() + at, count);
      for (int s = 0; s < 8; ++s) {
        ASSERT_EQ(searched.m_Detected[s], plain.m_Detected[s]) << harmonics << " " << s << " " << at;
        // Exact equality is meant: both searches must pick the same candidates, and then the
        // arithmetic is the same to the last bit.
        ASSERT_EQ(searched.m_StableDeviation[s], plain.m_StableDeviation[s]) << harmonics << " " << s;
        ASSERT_EQ(searched.m_LastDeviation[s], plain.m_LastDeviation[s]) << harmonics << " " << s;
      }
    }
    // Two tuners that detect nothing would agree as well, so at least one detection is required in
    // the end.
    int detected = 0;
    for (bool d : searched.m_Detected) detected += d;
    EXPECT_GT(detected, 0) << harmonics << ": the comparison saw detections";
  }
}

}  // namespace

// ---- The tuner view, its settings window, the captioned buttons and the selector ---------------


namespace {

using namespace widget_kit;

// The software drawer with its plain fills recorded.
struct FillDrawer : PixelDrawer {
  using PixelDrawer::PixelDrawer;
  // The fill is recorded and then still drawn, so a test can check the list of fills, in drawing
  // order, and the pixels of the same painting.
  void FillRectangle(MRectT<int> rect, MColor colour, MColorOp::Enum op) override {
    fills.push_back({rect, colour});
    PixelDrawer::FillRectangle(rect, colour, op);
  }
  std::vector<std::pair<MRectT<int>, MColor>> fills;
};

// The view's fonts are the Roboto face: the font system runs for these tests and sees only
// that face, copied into the company's font folder.
class TunerView : public WidgetFixture {
 protected:
  // The face is copied before the font system starts. copy_file throws if the source is missing,
  // which makes the tests depend on this font being installed.
  void SetUp() override {
    WidgetFixture::SetUp();
    m_Fonts = Utf8(MModule::GetDataPath_Global(MStringT<60>("Fonts")));
    std::filesystem::create_directories(m_Fonts);
    std::filesystem::copy_file("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
                               m_Fonts + "/Roboto-Regular.ttf", std::filesystem::copy_options::overwrite_existing);
    MFont::Init();
    // The list and the mark that it was scanned are reset together: with the mark left set, the
    // emptied list would pass for a finished scan.
    MFont::SystemFonts.Clear();
    MFont::SystemFontsScanned = 0;
  }
  void TearDown() override {
    WidgetFixture::TearDown();  // the views' fonts go before the font system
    MFont::SystemFonts.Clear();
    MFont::SystemFontsScanned = 0;
    MFont::Close();
    // Removes the whole folder, not only the copied face, so nothing else may be kept in it during
    // these tests.
    std::filesystem::remove_all(m_Fonts);
  }
  std::string m_Fonts;
  // A view of client size over the tuners given (either may be null).
  MPolyTunerView* Make(MPolyTuner* poly, MTuner* mono, Point size = {300, 100}) {
    // The view is created under m_Owner. Tests either delete it or leave it to the base fixture's
    // TearDown, which runs before the fonts are closed.
    auto* view = new MPolyTunerView(*m_Owner, MStringT<60>("Tuner"), poly, mono);
    Place(*view, size);
    return view;
  }
  struct Painting {
    MBitmap pixels;
    std::vector<std::string> texts;
    std::vector<MRectT<int>> rects;
    MColor colour;
    std::vector<std::pair<MRectT<int>, MColor>> fills;
  };
  Painting Paint(MControl& view) {
    // The bitmap starts black, so the checks for black below mean that nothing was painted at that
    // pixel.
    Painting p{BlackBitmap(view.m_Size), {}, {}, {}, {}};
    FillDrawer drawer(view, m_KitStyle, p.pixels);
    view.Paint(drawer);
    p.fills = drawer.fills;
    p.texts = drawer.texts;
    p.rects = drawer.textRects;
    p.colour = drawer.textColour;
    return p;
  }
  // The monophonic tuner reads d semitones above A4.
  static void Reads(MTuner& tuner, double d) { tuner.m_Pitch = 440 * std::pow(2.0, d / 12); }

  // The tuners are members of the fixture and so outlive the views, which TearDown removes before
  // they are destroyed.
  MTuner m_Mono;
  MPolyTuner m_Poly;
};

// Ignores alpha, which the tests compare separately where it matters.
bool Same(MColor a, MColor b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST_F(TunerView, ADisabledViewNamesTheTunersItHasAndAClickSwitchesTheMonophonicOne) {
  struct Case {
    bool poly, mono;
    const char* text;
  };
  for (Case c : {Case{false, true, "Tuner Disabled"}, {true, false, "PolyTuner Disabled"}, {true, true, "Disabled"}}) {
    MPolyTunerView* view = Make(c.poly ? &m_Poly : nullptr, c.mono ? &m_Mono : nullptr);
    EXPECT_TRUE(view->IsTunerEnabled());
    EXPECT_EQ(Perform(*view, E::kButtonPress, {10, 10}), 1);
    EXPECT_FALSE(view->IsTunerEnabled()) << c.text;
    // The click changes a single switch: that of the monophonic tuner when the view has one,
    // otherwise that of the polyphonic one. With both tuners PolyTunerEnabled therefore stays
    // true.
    EXPECT_EQ(view->Settings().TunerEnabled, !c.mono) << c.text;
    EXPECT_EQ(view->Settings().PolyTunerEnabled, c.mono) << c.text;
    Painting p = Paint(*view);
    ASSERT_EQ(p.texts, std::vector<std::string>{c.text});
    // (255 * 80 + 80) >> 8 = 20480 >> 8 = 80, the opacity of the greyed text.
    EXPECT_EQ(p.colour.a, (255 * 80 + 80) >> 8);
    Perform(*view, E::kLeftDoubleClick, {10, 10});
    EXPECT_TRUE(view->IsTunerEnabled()) << c.text;
    delete view;
  }
  // Both tuners: PolyTunerEnabled does not bring the view back.
  MPolyTunerView* view = Make(&m_Poly, &m_Mono);
  view->Settings().TunerEnabled = false;
  view->Settings().PolyTunerEnabled = true;
  EXPECT_EQ(Paint(*view).texts, std::vector<std::string>{"Disabled"});
}

TEST_F(TunerView, BothTunersReadTheViewsOneSettingsObject) {
  MPolyTunerView* view = Make(&m_Poly, &m_Mono);
  // Addresses are compared: the tuners must refer to the view's object, as equal copies would part
  // at the first edit.
  EXPECT_EQ(&m_Mono.Settings(), &view->Settings());
  EXPECT_EQ(&m_Poly.Settings(), &view->Settings());
  view->Settings().HighAccuracy = false;
  m_Mono.Initialize(44100);
  // The change was made through the view, and the tuner takes the longer frame from it.
  EXPECT_EQ(m_Mono.GetFrameSize(), 16384);
  // The skin loader's owner: its own tuners, linked once they exist.
  MPolyTunerViewWithProcessors own;
  EXPECT_EQ(&own.m_Tuner.Settings(), &own.Settings());
  EXPECT_EQ(&own.m_PolyTuner.Settings(), &own.Settings());
  // Comparing with the full constant requires all of its bits, in case it has more than one.
  EXPECT_EQ(own.m_ViewFlags & MPolyTunerView::kAutomatic, MPolyTunerView::kAutomatic);
}

TEST_F(TunerView, TheAutomaticDisplayShowsTheRowsFromFiveDetectedStrings) {
  MPolyTunerView* view = Make(&m_Poly, &m_Mono);
  for (int t = 0; t < 8; ++t) view->Settings().Notes[t] = t < 6 ? 40 + 5 * t : -1;
  // Four strings are still taken for a single instrument tone, five for a chord.
  for (int detected : {4, 5}) {
    for (int t = 0; t < 8; ++t) m_Poly.m_Detected[t] = t < detected;
    Painting p = Paint(*view);
    // No monophonic reading yet: the monophonic display is empty.
    EXPECT_EQ(p.texts.size(), detected == 4 ? 0u : 6u) << detected;
  }
  // Monophonic only: the reading even with every string sounding.
  view->m_ViewFlags = MPolyTunerView::kMonophonicOnly;
  EXPECT_TRUE(Paint(*view).texts.empty());
}

TEST_F(TunerView, StringRowsStackFromTheBottomWithTheirNotesAndDeviationBars) {
  MPolyTunerView* view = Make(&m_Poly, nullptr);
  for (int t = 0; t < 8; ++t) {
    view->Settings().Notes[t] = t < 6 ? 40 + 5 * t : -1;
    // Slot 3 is in use but not detected: its label is still drawn, only the bar is missing.
    m_Poly.m_Detected[t] = t != 3;
    m_Poly.m_StableDeviation[t] = 0;
  }
  m_Poly.m_StableDeviation[0] = 0.3;    // a full bar right of the label
  m_Poly.m_StableDeviation[1] = -0.125;  // half the room left of it
  m_Poly.m_StableDeviation[2] = 0.005;  // too little for a bar
  Painting p = Paint(*view);
  ASSERT_EQ(p.texts, (std::vector<std::string>{"E2", "A2", "D3", "G3", "C4", "F4"}));
  // Slot heights 16, 16, 17, 17, 17, 17 from the bottom, less 2 pixels of margin each side.
  const int heights[] = {16, 16, 17, 17, 17, 17};
  int pos = 99;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(p.rects[i].left, 0) << i;
    EXPECT_EQ(p.rects[i].right, 299) << i;
    EXPECT_EQ(p.rects[i].bottom, pos - 2) << i;
    EXPECT_EQ(p.rects[i].top, pos - heights[i] + 2) << i;
    pos -= heights[i];
  }
  // The bars start outside a label area as wide as "XX", centred in the view; xl and xr are its
  // edges.
  const int lw = view->m_StringFont.GetTextWidth(MStringT<60>("XX"));
  ASSERT_GT(lw, 0);
  const int xl = (0 + 299 - lw) / 2, xr = (0 + 299 + lw) / 2;
  // Slot 0's hue is 255, slot 1's 208; the undetected slot 3 and slot 2 have no bar.
  MColor hue0(0, 0, 0, 255), hue1(0, 0, 0, 255);
  hue0.SetHSV(static_cast<unsigned char>(255), 128, 128);
  hue1.SetHSV(static_cast<unsigned char>(208), 128, 128);
  // One line inside each of the four lowest rows, which cover 84 to 99, 68 to 83, 51 to 67 and 34
  // to 50.
  const int y0 = 90, y1 = 75, y2 = 58, y3 = 40;
  EXPECT_TRUE(Same(PixelAt(p.pixels, 298, y0), hue0));
  EXPECT_TRUE(Same(PixelAt(p.pixels, xr + 1, y0), hue0));
  EXPECT_TRUE(Same(PixelAt(p.pixels, xl - 2, y0), MColor(0, 0, 0, 255)));
  // A quarter of a semitone fills the room beside the label, so -0.125 takes half of it and 0.3 is
  // cut to a full bar. The checks keep 2 pixels from the computed end to allow for rounding.
  const int halfEnd = xl + static_cast<int>(std::lrint(-0.5 * (xl + 1)));
  EXPECT_TRUE(Same(PixelAt(p.pixels, halfEnd + 2, y1), hue1));
  EXPECT_TRUE(Same(PixelAt(p.pixels, halfEnd - 2, y1), MColor(0, 0, 0, 255)));
  EXPECT_TRUE(Same(PixelAt(p.pixels, 5, y2), MColor(0, 0, 0, 255)));
  EXPECT_TRUE(Same(PixelAt(p.pixels, 5, y3), MColor(0, 0, 0, 255)));
}

// With the Roboto face at a quarter and an eighth of the width, the frequency text takes
// more than two fifths of the width: the reading shows the compact layout, note and cents.
TEST_F(TunerView, TheMonophonicReadingShowsNoteCentsAndTheNeedle) {
  MPolyTunerView* view = Make(nullptr, &m_Mono);
  struct Case {
    double d;
    const char* cents;
    MColor needle;
  } cases[] = {
      {0.004, "ok", MColor(63, 127, 75, 255)},
      {-0.3, "-30", MColor(127, 64, 64, 255)},
      {0.05, "+5", MColor(63, 100, 127, 255)},
  };
  for (const Case& c : cases) {
    // The cents are the semitones times 100: -0.3 reads "-30". The 0.4 cents of the first case are
    // close enough for "ok".
    Reads(m_Mono, c.d);
    Painting p = Paint(*view);
    ASSERT_EQ(p.texts, (std::vector<std::string>{"A4", c.cents})) << c.d;
    EXPECT_EQ(p.rects[0].left, 0);
    EXPECT_EQ(p.rects[0].right, 149);
    EXPECT_EQ(p.rects[1].left, 149);
    EXPECT_EQ(p.rects[1].right, 299);
    EXPECT_EQ(p.rects[1].bottom, 49);
    // t = 5: the needle runs I pixels from beside the centre mark (x 145..153), drawn after it.
    const int I = static_cast<int>(std::lrint((299 - 10 + 1) * c.d));
    const int x0 = I > 0 ? 154 : 144;
    ASSERT_EQ(p.fills.size(), 2u) << c.d;
    const auto& [needle, colour] = p.fills[0];
    // Rectangles include their right and bottom edges, hence the 1 in each width.
    EXPECT_EQ(needle.right - needle.left + 1, std::abs(I)) << c.d;
    EXPECT_EQ(I > 0 ? needle.left : needle.right, x0) << c.d;
    EXPECT_EQ(needle.top, 49);
    EXPECT_EQ(needle.bottom, 99);
    EXPECT_TRUE(Same(colour, c.needle) && colour.a == 240) << c.d;
    // The mark is the second fill, after the needle.
    const auto& [mark, black] = p.fills[1];
    EXPECT_EQ(mark.left, 145);
    EXPECT_EQ(mark.right, 153);
    EXPECT_TRUE(Same(black, MColor(0, 0, 0, 255)) && black.a == 255);
    if (c.d == 0.004) {
      EXPECT_EQ(I, 1);
      EXPECT_FALSE(Same(PixelAt(p.pixels, 154, 80), MColor(0, 0, 0, 255)));
      EXPECT_TRUE(Same(PixelAt(p.pixels, 155, 80), MColor(0, 0, 0, 255))) << "one pixel wide";
    }
  }
  // A view too narrow for a pixel of text shows none; an empty one paints nothing.
  Place(*view, {3, 100});
  EXPECT_TRUE(Paint(*view).texts.empty());
  Place(*view, {0, 0});
  EXPECT_TRUE(Paint(*view).fills.empty());
  Place(*view, {300, 100});
  // No reading: nothing at all.
  m_Mono.m_Pitch = -1;
  Painting none = Paint(*view);
  EXPECT_TRUE(none.texts.empty());
  EXPECT_TRUE(Same(PixelAt(none.pixels, 30, 80), MColor(0, 0, 0, 255)));
  EXPECT_TRUE(Same(PixelAt(none.pixels, 0, 80), MColor(0, 0, 0, 255)));
}

// The status colour the note text is painted in: recorded per text.
struct StatusDrawer : PixelDrawer {
  using PixelDrawer::PixelDrawer;
  void AlignedTextOutCore(MFont& font, MRectT<int> rect, const MStringT<60>& text, MSet<char> flags, MColor colour,
                          MColorOp::Enum op) override {
    // One entry for each text in drawing order; the note comes first, so colours[0] is the status
    // colour.
    colours.push_back(colour);
    PixelDrawer::AlignedTextOutCore(font, rect, text, flags, colour, op);
  }
  std::vector<MColor> colours;
};

TEST_F(TunerView, TheStatusColourTurnsRedOrBlueWithinAnEighthOfASemitone) {
  MPolyTunerView* view = Make(nullptr, &m_Mono);
  // The blend is complete at 0.125 semitones: 0.05 / 0.125 = 0.4, while -0.3 and 0.2 lie beyond it
  // and show pure red and blue. Blended channels lose a little to the shift: alpha becomes (255 *
  // 153 + 255 * 102) >> 8 = 254.
  struct Case {
    double d;
    MColor status;
  } cases[] = {
      {0.0001, MColor(63, 127, 75, 255)},
      {-0.3, MColor(127, 64, 64, 255)},
      {0.2, MColor(63, 100, 127, 255)},
      // L = lrint(0.4 x 255) = 102: each channel (green (255 - 102) + blue 102) >> 8.
      {0.05, MColor((63 * 153 + 63 * 102) >> 8, (127 * 153 + 100 * 102) >> 8, (75 * 153 + 127 * 102) >> 8, 254)},
  };
  for (const Case& c : cases) {
    Reads(m_Mono, c.d);
    MBitmap pixels = BlackBitmap(view->m_Size);
    StatusDrawer drawer(*view, m_KitStyle, pixels);
    view->Paint(drawer);
    ASSERT_FALSE(drawer.colours.empty());
    const MColor s = drawer.colours[0];
    EXPECT_TRUE(Same(s, c.status) && s.a == c.status.a)
        << c.d << ": " << int(s.r) << " " << int(s.g) << " " << int(s.b) << " " << int(s.a);
  }
}

TEST_F(TunerView, TwoRightClicksMakeOneSettingsWindowOverTheViewsSettings) {
  MPolyTunerView* view = Make(&m_Poly, &m_Mono);
  m_Mono.Initialize(48000);
  EXPECT_EQ(Perform(*view, E::kRightButtonDown, {5, 5}), 1);
  MTunerSettingsEditor* window = view->GetSettingsWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Perform(*view, E::kButtonPress, {5, 5}, E::kCommandKey), 1);
  // The second request, here a click with the Command key, has to return the window already open
  // instead of making another.
  EXPECT_EQ(view->GetSettingsWindow(), window);
  EXPECT_TRUE(view->IsTunerEnabled()) << "a Command-click does not switch";
  EXPECT_EQ(Utf8(window->GetCaption()), "Tuner settings");
  EXPECT_EQ(Utf8(window->m_Presets->m_Name), "TunerSettings");
  // The cast converts to the base class part of the settings, whose address may differ from that
  // of the whole object.
  EXPECT_EQ(window->m_Presets->m_Target, static_cast<MPresetBase*>(&view->Settings()));

  auto* base = dynamic_cast<MControlValue*>(window->FindChild(MStringT<60>("BaseFrequency")));
  ASSERT_NE(base, nullptr);
  auto* number = dynamic_cast<MValueNumber<double, double, 0, 0>*>(base->GetValue());
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->m_Minimum, 400);
  EXPECT_EQ(number->m_Maximum, 480);
  EXPECT_EQ(Utf8(number->GetText()), "440.00 Hz");

  struct Case {
    int slot;
    int note;
    const char* text;
  } cases[] = {{1, -1, "Off"}, {8, 40, "40 (E2)"}};
  for (const Case& c : cases) {
    char id[8];
    // The control names count from 1 and the array from 0: "Note1" edits Notes[0] and "Note8"
    // edits Notes[7].
    std::snprintf(id, sizeof id, "Note%d", c.slot);
    auto* button = dynamic_cast<MControlValue*>(window->FindChild(MStringT<60>(id)));
    ASSERT_NE(button, nullptr) << id;
    button->GetValue()->ParseString(MStringT<60>(std::to_string(c.note).c_str()));
    EXPECT_EQ(view->Settings().Notes[c.slot - 1], c.note);
    EXPECT_EQ(Utf8(button->GetValue()->GetText()), c.text);
    // Runs the change handlers at once, so the tuner's targets can be checked without an event
    // loop in between.
    button->ExecuteOnChangeImmediately();
  }
  // The last change reached the polyphonic tuner's target: E2.
  EXPECT_NEAR(m_Poly.m_TargetFrequency[7], 82.4069, 1e-3);
  EXPECT_EQ(m_Poly.m_TargetFrequency[0], -1);

  auto* accuracy = dynamic_cast<MCheckBox*>(window->FindChild(MStringT<60>("HighAccuracy")));
  ASSERT_NE(accuracy, nullptr);
  EXPECT_EQ(m_Mono.GetFrameSize(), 4096);
  // Toggles the default of true to false, and the frame grows from 4096 to 16384.
  accuracy->Click(MVector2DT<int>());
  EXPECT_FALSE(view->Settings().HighAccuracy);
  EXPECT_EQ(m_Mono.GetFrameSize(), 16384) << "the accuracy sets the tuner up again";
  // A loaded preset sets both tuners up from the settings.
  view->Settings().Notes[0] = 45;
  view->Settings().HighAccuracy = true;
  view->Settings().MinFrequency = 50;
  MOnNotifyParams loaded{nullptr, window, 0};
  window->OnPreset(loaded);
  EXPECT_NEAR(m_Poly.m_TargetFrequency[0], 110, 1e-9);
  EXPECT_EQ(m_Mono.GetFrameSize(), 4096);
  // The second setup has to reuse the rate given at the start, since a preset does not bring one.
  EXPECT_EQ(m_Mono.GetSampleRate(), 48000);
  // Windows may go before their views (the module closes them): the view forgets it and
  // makes a new one on the next request.
  delete window;
  EXPECT_EQ(view->GetSettingsWindow(), nullptr);
  Perform(*view, E::kRightButtonDown, {5, 5});
  EXPECT_NE(view->GetSettingsWindow(), nullptr);
  // Here the view goes first, with its second window still open: the opposite order to the one
  // above.
  delete view;
}

// ---- Captions with information ------------------------------------------------------------------

// The styled-text structure as text: per item its kind and runs (bold ones starred).
std::string Structure(const MSTML& stml) {
  // Paragraphs are written in square brackets and other items as empty braces; a paragraph with
  // the one bold run T reads "[*T]".
  std::string out;
  for (int k = 0; k < stml.m_Items.GetCount(); ++k) {
    MSTMLItem* item = stml.m_Items[k];
    auto* paragraph = dynamic_cast<MSTMLParagraph*>(item);
    out += paragraph ? "[" : "{";
    if (paragraph)
      for (int i = 0; i < paragraph->m_Runs.GetCount(); ++i) {
        const MSTMLWord& run = *paragraph->m_Runs[i];
        out += (run.m_Font == MStdFont::Bold ? "*" : "") + Utf8(run.m_Text);
      }
    out += paragraph ? "]" : "}";
  }
  return out;
}

TEST_F(TunerView, CaptionsShowABoldTitleOverTheInformationInTheirOwnCase) {
  // The button's markup opens with a paragraph of its own and the check box's does not, so the two
  // are not interchangeable.
  EXPECT_EQ(Utf8(MButtonWithInfo::CaptionMarkup(MStringT<60>("T"), MStringT<60>("I"))), "<p><b>T</b><p>I");
  EXPECT_EQ(Utf8(MCheckBoxWithInfo::CaptionMarkup(MStringT<60>("T"), MStringT<60>("I"))), "<b>T</b><p>I");
  // The check box keeps a pointer to this flag, whereas the plain box below holds a value of its
  // own.
  char flag = 1;
  auto* button = new MButtonWithInfo(*m_Owner, MStringT<60>("b"), MStringT<60>("Smooth"), MStringT<60>("Rounds the corners"));
  auto* box = new MCheckBoxWithInfo(*m_Owner, MStringT<60>("c"), MStringT<60>("Snap"), MStringT<60>("to the grid"),
                                    MTypeStorage<char, char>(&flag));
  auto* plain = new MCheckBox(*m_Owner, MStringT<60>("p"), MContent(), MTypeStorage<char, char>(char(0)));
  struct Case {
    MControlContent* control;
    const char* markup;
  } cases[] = {{button, "<p><b>Smooth</b><p>Rounds the corners"}, {box, "<b>Snap</b><p>to the grid"}};
  for (const Case& c : cases) {
    const MContentData* data = c.control->m_Content.GetData();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->m_STML, nullptr);
    // The expected markup goes through the same parser, so the test compares the structure that
    // results and not the spelling of the tags.
    MSTML expected;
    expected.Load(MStringT<60>(c.markup));
    EXPECT_EQ(Structure(*data->m_STML), Structure(expected)) << c.markup;
    // Guards the comparison above: if the parser dropped bold type, both sides would still be
    // equal.
    EXPECT_NE(Structure(expected).find("*"), std::string::npos);
    EXPECT_EQ(data->m_Alignment, 1) << "left, centred vertically";
    EXPECT_FALSE(c.control->HasControlFlag(MControlFlag::kUpperCase)) << c.markup;
  }
  EXPECT_TRUE(plain->HasControlFlag(MControlFlag::kUpperCase)) << "a plain box follows the style";
  // The caller's flag: shown, and written by a click.
  EXPECT_TRUE(box->GetCheck());
  box->Click(MVector2DT<int>());
  EXPECT_EQ(flag, 0);
  // Changed behind the control's back: GetCheck reads the flag itself and no cached state.
  flag = 1;
  EXPECT_TRUE(box->GetCheck());
  EXPECT_EQ(button->m_OnClick.GetHandlerCount(), 0);
}

// ---- The selector -------------------------------------------------------------------------------

class Selector : public WidgetFixture {
 protected:
  // InitializeControl comes last because the layout needs the items, the direction, the columns
  // and the size. Whatever a test changes afterwards takes a further call.
  MSelector* Make(int items, Point size, bool vertical = true, int columns = 3) {
    auto* selector = new MSelector(*m_Owner, MStringT<60>("Selector"), nullptr, 0, 0);
    for (int i = 0; i < items; ++i) {
      char text[8];
      std::snprintf(text, sizeof text, "i%d", i);
      selector->AddItem(MContent(MStringT<60>(text), MSet<char>{3, 4}));
    }
    selector->SetSelectorFlag(MSelector::kVertical, vertical);
    selector->m_Columns = columns;
    Place(*selector, size);
    selector->InitializeControl();
    return selector;
  }
  static E Key(int32_t kind, int code) {
    E event;
    event.m_Kind = kind;
    event.m_KeyCode = code;
    return event;
  }
};

TEST_F(Selector, FiveItemsInThreeColumnsTileTheArea) {
  MSelector* s = Make(5, {90, 40});
  // Three columns of 90 / 3 = 30 pixels and two rows of 40 / 2 = 20. The incomplete second row
  // keeps the column width instead of stretching over the area.
  const MRectT<int> expected[] = {{0, 0, 29, 19}, {30, 0, 59, 19}, {60, 0, 89, 19}, {0, 20, 29, 39}, {30, 20, 59, 39}};
  for (int i = 0; i < 5; ++i) {
    const MRectT<int>& r = s->m_Items[i]->m_Rect;
    EXPECT_EQ(r.left, expected[i].left) << i;
    EXPECT_EQ(r.top, expected[i].top) << i;
    EXPECT_EQ(r.right, expected[i].right) << i;
    EXPECT_EQ(r.bottom, expected[i].bottom) << i;
  }
  EXPECT_EQ(s->DetectResizability(), 3);
  // One row in horizontal mode.
  MSelector* row = Make(4, {100, 10}, false);
  // Four items share 100 pixels, 25 each, so the last begins at 75; the column setting plays no
  // part in this mode.
  EXPECT_EQ(row->m_Items[3]->m_Rect.left, 75);
  EXPECT_EQ(row->m_Items[3]->m_Rect.bottom, 9);
  // Without items: nothing laid out, a 16-unit square.
  MSelector* empty = Make(0, {50, 50});
  int w = 0, h = 0;
  empty->GetMinimalClientAreaSize(w, h);
  EXPECT_EQ(w, m_KitStyle.ConvertStandardX(16));
  // The height is converted with the horizontal unit too, which is what makes the area a square.
  EXPECT_EQ(h, m_KitStyle.ConvertStandardX(16));
}

TEST_F(Selector, ArrowsStopAtTheEndsAndOnlyChangesNotify) {
  MSelector* s = Make(5, {90, 40});
  ChangeCounter changes(*s);
  using namespace MKeyCodes;
  struct Case {
    int from, key, to, notified;
  } cases[] = {{0, kKeyLeft, 0, 0}, {4, kKeyRight, 4, 0}, {2, kKeyLeft, 1, 1}, {2, kKeyRight, 3, 1}};
  for (const Case& c : cases) {
    s->SetSelected(c.from);
    // Setting the starting item may itself notify, so this is collected before the counter is
    // cleared.
    changes.Delivered();
    changes.changes = 0;
    // At either end the key is still reported as handled, although the selection stays.
    EXPECT_EQ(s->PerformEvent(Key(E::kKeyDown, c.key), 0), 1);
    EXPECT_EQ(s->PerformEvent(Key(E::kKeyUp, c.key), 0), 1);
    EXPECT_EQ(s->GetSelected(), c.to) << c.from;
    EXPECT_EQ(changes.Delivered(), c.notified) << c.from;
  }
  // Clicking the selected item again: no notification.
  changes.changes = 0;
  // The point (40, 25) lies in item 4, which covers 30 to 59 by 20 to 39. The counter adds up, so
  // the second click has to leave it at 1.
  Perform(*s, E::kButtonPress, {40, 25});
  EXPECT_EQ(s->GetSelected(), 4);
  EXPECT_EQ(changes.Delivered(), 1);
  Perform(*s, E::kButtonPress, {40, 25});
  EXPECT_EQ(changes.Delivered(), 1);
}

TEST_F(Selector, ABoundValueFollowsTheSelectionBothWays) {
  MValueStaticStringList value;
  // Static, so the table outlives the value that is set to it.
  static const char* const kNames[] = {"a", "b", "c", "d", "e"};
  value.SetTable(kNames, 5);
  value.SetRatio(0.5);
  auto* s = new MSelector(*m_Owner, MStringT<60>("Bound"), &value, 0, 1);
  s->SetSelectorFlag(MSelector::kVertical, true);
  s->m_Columns = 3;
  Place(*s, {90, 40});
  s->InitializeControl();
  EXPECT_EQ(s->GetItemCount(), 5);
  // A ratio of 0.5 over five entries is index 2, and the click on item 4 writes 4 / 4 = 1.0 back
  // to the value.
  EXPECT_EQ(s->GetSelected(), 2);
  Perform(*s, E::kButtonPress, {40, 25});
  EXPECT_EQ(s->GetSelected(), 4);
  EXPECT_DOUBLE_EQ(value.GetRatio(), 1.0);
  // The value moved elsewhere: Actualise follows it without a notification.
  ChangeCounter changes(*s);
  value.SetRatio(0.25);
  // The selector does not follow the value by itself here: 0.25 becomes item 1 with this call.
  s->Actualise();
  EXPECT_EQ(s->GetSelected(), 1);
  EXPECT_EQ(changes.Delivered(), 0);
  // Saved and restored state: clamped into the items.
  for (auto [stored, loaded] : {std::pair{99, 4}, {-3, 0}, {3, 3}}) {
    MXmlItem item;
    item.SetAttribute(MStringAndHashT<24>(MStringT<60>("selected")), MVariant(int32_t(stored)));
    s->LoadState(item);
    EXPECT_EQ(s->GetSelected(), loaded) << stored;
  }
  MXmlItem saved;
  s->SaveState(saved);
  ASSERT_TRUE(saved.HasAttribute(MStringAndHashT<24>(MStringT<60>("selected"))));
  // 3 is the state loaded last in the loop above.
  EXPECT_EQ(saved.GetAttribute().GetInt32(), 3);
  // The value is a local of this test while the selector would otherwise live until TearDown,
  // bound to a value already destroyed.
  delete s;
}

TEST_F(Selector, AClickOnAnotherGroupsHeaderShowsItsItemsAndKeepsTheSelection) {
  MSelector* s = Make(6, {100, 100}, true, 1);
  for (int g = 0; g < 2; ++g) {
    auto group = std::make_unique<MSelector::Group>();
    group->m_Content = MContent(MStringT<60>(g ? "Second" : "First"), MSet<char>{3, 4});
    // A group holds the items from its first one up to the next group's: 0 to 2 and 3 to 5.
    group->m_FirstItem = 3 * g;
    s->m_Groups.push_back(std::move(group));
  }
  s->SetSelected(1);
  // The groups were added after Make had laid the selector out, so the layout has to be done
  // again.
  s->InitializeControl();
  EXPECT_EQ(s->m_CurrentGroup, 0);
  // A negative right edge marks an item without a place, as those of the closed group have.
  EXPECT_FALSE(s->m_Items[1]->m_Rect.right < 0);
  EXPECT_TRUE(s->m_Items[4]->m_Rect.right < 0);
  // The second header lies at the bottom: 12 pixels of text and 10 units of spacing.
  const MRectT<int> header = s->m_Groups[1]->m_Rect;
  EXPECT_EQ(header.bottom, 99);
  EXPECT_EQ(header.top, 100 - 12 - m_KitStyle.ConvertStandardX(10));
  ChangeCounter changes(*s);
  Perform(*s, E::kButtonPress, {50, header.top + 2});
  EXPECT_EQ(s->m_CurrentGroup, 1);
  EXPECT_EQ(s->GetSelected(), 1);
  EXPECT_TRUE(s->m_Items[1]->m_Rect.right < 0);
  EXPECT_FALSE(s->m_Items[4]->m_Rect.right < 0);
  EXPECT_EQ(changes.Delivered(), 0);
  // The next change of the selection brings its group back.
  s->SetSelected(2);
  EXPECT_EQ(s->m_CurrentGroup, 0);
}

TEST_F(Selector, TheLoaderBuildsOneItemPerItemElement) {
  MXmlItem root(MStringT<60>("root"));
  auto* element = new MXmlItem(MStringT<60>("selector"), &root);
  for (const char* text : {"Linear", "Curve", "Step"}) {
    auto* child = new MXmlItem(MStringT<60>("item"), element);
    child->m_Value = MVariant(MStringT<60>(text));
  }
  // An element of another name must add no item, so the count below stays at 3.
  new MXmlItem(MStringT<60>("other"), element);
  // The owner may have children already; the new selector is then found at this index.
  const int before = m_Owner->GetChildCount();
  MControlXmlLoader::Global().CreateChildren(*m_Owner, root, 0);
  ASSERT_EQ(m_Owner->GetChildCount(), before + 1);
  auto* s = dynamic_cast<MSelector*>(m_Owner->GetChild(before));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->GetItemCount(), 3);
  EXPECT_EQ(Utf8(s->m_Items[1]->m_Content.GetText()), "Curve");
  // 0x18 is bits 3 and 4, the same options that Make gives its items as {3, 4}.
  EXPECT_EQ(s->m_Items[1]->m_Content.GetOptions().GetBits(), 0x18);
  EXPECT_EQ(s->m_Items[1]->m_Content.GetData()->m_Alignment, 0);
  EXPECT_EQ(s->m_ControlType, MControlType::Selector);
  // Unclamped: an index beyond the items is stored as given.
  s->SetSelected(7);
  // Of three items, 2 is the last, so 7 is held to it until the flag allows any index.
  EXPECT_EQ(s->GetSelected(), 2);
  s->SetSelectorFlag(MSelector::kUnclamped, true);
  s->SetSelected(7);
  EXPECT_EQ(s->GetSelected(), 7);
}

// A style with a selector colour and a gradient metric.
struct SelectorStyle : KitStyle {
  MColor GetSelectorColor(MSelector&) override { return k; }
  int GetMetrics(MStyleMetrics::Enum metric) override {
    // Only the gradient metric is replaced; the others come from the kit's style.
    return metric == MStyleMetrics::SelectorGradient ? gradient : KitStyle::GetMetrics(metric);
  }
  MColor k{100, 50, 0, 255};
  int gradient = 40;
};


TEST_F(Selector, TheSelectedItemIsAGradientAndTheHoveredOneATint) {
  SelectorStyle style;
  m_Owner->m_Style = &style;
  MSelector* s = Make(5, {90, 40});
  s->SetSelected(0);
  // Item 1 covers 30 to 59 by 0 to 19, so it is hovered while item 0 stays selected.
  Perform(*s, E::kPointerMove, {40, 5});  // item 1
  MBitmap pixels = BlackBitmap(s->m_Size);
  FillDrawer drawer(*s, style, pixels);
  s->Paint(drawer);
  // The style is a local of this test, so the owner has to get the kit's style back before it goes
  // out of scope.
  m_Owner->m_Style = &m_KitStyle;
  bool sawFirst = false, sawSecond = false, sawHover = false;
  for (auto& [rect, colour] : drawer.fills) {
    if (rect.left == 0 && rect.right == 29) {
      sawFirst |= Same(colour, MColor(100, 50, 0, 255));
      // The gradient runs from the style's colour to one 40 percent brighter: 100 becomes 140 and
      // 50 becomes 70.
      sawSecond |= Same(colour, MColor(140, 70, 0, 255));
    }
    if (rect.left == 30 && rect.top == 0 && rect.bottom == 19) {
      // The tint is the same colour with alpha (255 * 30 + 30) >> 8 = 30.
      sawHover = Same(colour, style.k) && colour.a == ((255 * 30 + 30) >> 8);
    }
  }
  EXPECT_TRUE(sawFirst);
  EXPECT_TRUE(sawSecond);
  EXPECT_TRUE(sawHover);
}

}  // namespace
