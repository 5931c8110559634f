// The envelope menu's tools that replace the points of a graph's envelope: the formula
// evaluator and the audio level analyser, as windows over a shown owner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "dsp/MAudioBuffer.h"
#include "dsp/MEnvelope.h"
#include "editors/MEnvelopeExpressionEvaluator.h"
#include "editors/MEnvelopeGraph.h"
#include "editors/MGraphEditor.h"
#include "editors/MSampleLevelAnalyzer.h"
#include "gui/DialogFixture.h"
#include "gui/values/MControlValue.h"
#include "kernel/MEventProcessor.h"
#include "support/FilePanelScript.h"

namespace {

using Text = MStringT<60>;
using Item = MEnvelopeItem;

// A plain copy of one point's coordinates, so a test can hold values that later changes to the
// envelope cannot touch.
struct XY {
  double x, y;
};
// Copies the coordinates out by value, which lets a caller take the points before an operation and
// compare them afterwards.
std::vector<XY> Points(MEnvelope& envelope) {
  std::vector<XY> out;
  for (int i = 0; i < envelope.GetCount(); ++i) out.push_back({envelope.Point(i).x, envelope.Point(i).y});
  return out;
}

// Counts the whole-envelope announcements.
struct Announcements : MEventTarget {
  // Stores the item of each announcement without filtering, so a list equal to {-1} shows both
  // that the whole envelope was announced once and that no single point was announced besides.
  void On(MOnItemParams<int>& params) { items.push_back(params.m_Item); }
  std::vector<int> items;
};

class EnvelopeTools : public DialogFixture {
 protected:
  // The listener is attached after the two starting points are added, so their insertion cannot
  // show up in the recorded list. The heights 0.3 and 0.7 make it visible whether a tool has
  // replaced the points.
  void SetUp() override {
    DialogFixture::SetUp();
    Env().Add(new Item(0, 0.3, 0));
    Env().Add(new Item(1, 0.7, 0));
    Env().OnPointsChange.Add(&m_Announcements, &Announcements::On);
  }
  MEnvelope& Env() { return m_Graph.GetEnvelope(); }

  MEnvelopeGraph m_Graph;
  Announcements m_Announcements;
};

// ---- Expression evaluator --------------------------------------------------------------------------

class ExpressionEvaluator : public EnvelopeTools {
 protected:
  // Sets the text and calls the handler directly, so the result can be checked at once without
  // running the event queue.
  void Type(MEnvelopeExpressionEvaluator& dialog, const char* text) {
    dialog.GetEdit().SetText(Text(text));
    MOnNotifyParams params;
    dialog.OnExpressionChange(params);
  }
};

TEST_F(ExpressionEvaluator, SamplesTheFormulaAtEquallySpacedPointsClampedIntoTheRange) {
  MEnvelopeExpressionEvaluator dialog(*m_Owner, m_Graph);
  EXPECT_EQ(dialog.m_PointCount.GetValue(), 16);
  dialog.m_PointCount.SetValue(3);
  Type(dialog, "x^2");
  const std::vector<XY> square = Points(Env());
  ASSERT_EQ(square.size(), 3u);
  // Three points divide 0 to 1 into two gaps, so x is 0, 0.5 and 1, and squaring gives 0, 0.25 and
  // 1.
  const XY expected[] = {{0, 0}, {0.5, 0.25}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(square[i].x, expected[i].x) << i;
    EXPECT_DOUBLE_EQ(square[i].y, expected[i].y) << i;
  }
  // Replacing all the points is announced once as -1, not once per point.
  EXPECT_EQ(m_Announcements.items, std::vector<int>({-1}));

  dialog.m_PointCount.SetValue(16);
  Type(dialog, "2");
  ASSERT_EQ(Env().GetCount(), 16);
  // The constant 2 lies above the envelope's range, so every point is held at the upper limit of
  // 1.
  for (const XY& p : Points(Env())) EXPECT_DOUBLE_EQ(p.y, 1.0);
  EXPECT_DOUBLE_EQ(Env().Point(15).x, 1.0);
  // Sixteen points have fifteen gaps, so the second sits at 1/15. The last one must land on
  // exactly 1.
  EXPECT_NEAR(Env().Point(1).x, 1.0 / 15, 1e-15);
}

TEST_F(ExpressionEvaluator, ATextThatDoesNotParseKeepsThePointsAndAnnouncesNothing) {
  MEnvelopeExpressionEvaluator dialog(*m_Owner, m_Graph);
  const std::vector<XY> before = Points(Env());
  // The stamp would reveal a rewrite of the envelope even if the new points equalled the old ones.
  const int32_t stamp = Env().ChangeStamp;
  // The cases cover an empty text, an unclosed and a surplus bracket, a function without its
  // argument and an operator without its right operand.
  for (const char* text : {"", "(x", "x)", "sin(", "2*"}) {
    Type(dialog, text);
    EXPECT_EQ(Env().GetCount(), 2) << text;
    EXPECT_DOUBLE_EQ(Env().Point(0).y, before[0].y) << text;
  }
  EXPECT_EQ(Env().ChangeStamp, stamp);
  EXPECT_TRUE(m_Announcements.items.empty());
}

TEST_F(ExpressionEvaluator, ResultsThatAreNotNumbersLandOnTheMinimum) {
  // With the minimum at -1, asin(-0.5), about -0.52, stays inside the range unclamped, and the
  // fallback for an undefined result can be told apart from zero.
  Env().MinY = -1;
  MEnvelopeExpressionEvaluator dialog(*m_Owner, m_Graph);
  dialog.m_PointCount.SetValue(3);
  // The arcsine is defined only up to 1.
  Type(dialog, "asin(2*x-1.5)");
  const std::vector<XY> points = Points(Env());
  ASSERT_EQ(points.size(), 3u);
  // At x = 0 the argument is -1.5, outside the arcsine's domain. The other two points give -0.5
  // and 0.5, which are valid.
  EXPECT_DOUBLE_EQ(points[0].y, -1.0);
  EXPECT_DOUBLE_EQ(points[1].y, std::asin(-0.5));
  EXPECT_DOUBLE_EQ(points[2].y, std::asin(0.5));
}

TEST_F(ExpressionEvaluator, TheCountKnobRegeneratesFromTheCurrentTextWithinTwoTo256) {
  MEnvelopeExpressionEvaluator dialog(*m_Owner, m_Graph);
  ASSERT_NE(dialog.m_CountKnob, nullptr);
  EXPECT_EQ(dialog.m_CountKnob->GetValue(), &dialog.m_PointCount);
  // The expression handler is not called here: the knob's handler has to read the text by itself.
  dialog.GetEdit().SetText(Text("x"));
  struct Case {
    int turnedTo, points;
  };
  // Each pair is the value set and the number of points expected: 5 is kept, 1 and -40 rise to 2,
  // and 300 drops to 256.
  for (const Case c : {Case{5, 5}, Case{1, 2}, Case{-40, 2}, Case{300, 256}}) {
    dialog.m_PointCount.SetValue(c.turnedTo);
    dialog.m_PointCount.EnsureRange();
    MOnNotifyParams params;
    params.m_Sender = dialog.m_CountKnob;
    // Runs the knob's handlers directly, so the new points are in place before the checks that
    // follow.
    dialog.m_CountKnob->m_OnChange.ExecuteImmediately(params);
    ASSERT_EQ(Env().GetCount(), c.points) << c.turnedTo;
    EXPECT_DOUBLE_EQ(Env().Point(0).x, 0.0);
    EXPECT_DOUBLE_EQ(Env().Point(c.points - 1).x, 1.0);
    EXPECT_DOUBLE_EQ(Env().Point(c.points - 1).y, 1.0);
  }
  // The knob's own steps stop at the ends as well.
  dialog.m_PointCount.SetValue(2);
  // Three steps down from 2 would give -1, so an unchanged 2 shows the lower limit at work.
  dialog.m_PointCount.UpDown(-3, 0);
  EXPECT_EQ(dialog.m_PointCount.GetValue(), 2);
}

TEST_F(ExpressionEvaluator, RunsModallyAndKeepsTheLastRegenerationWhenCancelled) {
  MEnvelopeExpressionEvaluator dialog(*m_Owner, m_Graph);
  // The steps are scripted before DoModal, which carries them out while the window is open.
  m_Driver
      .Then([](MControl& window) {
        auto& evaluator = dynamic_cast<MEnvelopeExpressionEvaluator&>(window);
        evaluator.GetEdit().SetText(Text("1-x"));
        MOnNotifyParams params;
        evaluator.OnExpressionChange(params);
      })
      .ClickText("Cancel");
  EXPECT_EQ(dialog.DoModal(), MModalValue::Cancel);
  // The count has gone from 2 to 16 and the heights follow 1-x, so cancelling does not bring back
  // the starting points.
  ASSERT_EQ(Env().GetCount(), 16);
  EXPECT_DOUBLE_EQ(Env().Point(0).y, 1.0);
  EXPECT_DOUBLE_EQ(Env().Point(15).y, 0.0);
}

TEST_F(ExpressionEvaluator, EveryKeystrokeInTheWindowRegeneratesTheCurve) {
  MEnvelopeExpressionEvaluator dialog(*m_Owner, m_Graph);
  // The field announces an edit through the GUI's event queue and the window passes it on
  // through the queue again: each step drains both.
  std::vector<double> middle;
  auto note = [&](MControl&) {
    MEventProcessor::Global.ExecuteEvents();
    MEventProcessor::Global.ExecuteEvents();
    // Point 6 of 16 has x = 6/15 = 0.4. Any other count is recorded as -1, which fails the later
    // comparison instead of reading a point that may not exist.
    middle.push_back(Env().GetCount() == 16 ? Env().Point(6).y : -1);
  };
  m_Driver.Type(u"x").Then(note).Type(u"^").Then(note).Type(u"2").Then(note).ClickText("Ok");
  EXPECT_EQ(dialog.DoModal(), MModalValue::Ok);
  // "x" gives the diagonal, "x^" does not parse, "x^2" the parabola.
  ASSERT_EQ(middle.size(), 3u);
  EXPECT_NEAR(middle[0], 0.4, 1e-12);
  // The incomplete "x^" leaves the curve of the previous keystroke standing, hence 0.4 again.
  EXPECT_NEAR(middle[1], 0.4, 1e-12);
  EXPECT_NEAR(middle[2], 0.16, 1e-12);
}

// ---- Level analyser ---------------------------------------------------------------------------------

// A buffer of channels at rate whose channel c holds level[c][w] in window w of 80 samples
// (the sign alternating inside the window).
void Fill(MAudioBuffer& buffer, double rate, int length, const std::vector<std::vector<float>>& levels) {
  buffer.Create(static_cast<int>(levels.size()), rate, length, 1);
  for (size_t c = 0; c < levels.size(); ++c)
    for (int i = 0; i < length; ++i) {
      const size_t window = static_cast<size_t>(i / 80);
      // Windows past the end of a channel's list are silent.
      const float level = window < levels[c].size() ? levels[c][window] : 0.0f;
      // Odd samples carry the full level negated and even ones half of it, so the largest
      // magnitude in a window equals its level.
      buffer.GetChannel(static_cast<int>(c))[i] = (i & 1) ? -level : level * 0.5f;
    }
}

TEST_F(EnvelopeTools, TheAnalyserMeasuresTheFirstChannelWindowByWindowNormalisedToTheRange) {
  MAudioBuffer sample;
  std::vector<float> levels(50, 0.25f);
  levels[7] = 0.5f;  // the loudest window
  levels[20] = 0;    // a silent one
  Fill(sample, 8000, 4000, {levels});
  // At 8000 Hz a window of 0.01 s is 80 samples, matching the windows of Fill, so 4000 samples
  // give 50 points.
  ASSERT_TRUE(MSampleLevelAnalyzer::Generate(Env(), sample, 0, 1, 0.01));
  const std::vector<XY> points = Points(Env());
  ASSERT_EQ(points.size(), 50u);
  // A point stands at the first sample of its window, scaled by the last sample index. The final
  // one is therefore at 3920/3999, a little short of 1.
  for (size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(points[i].x, 80.0 * i / 3999, 1e-12) << i;
  EXPECT_DOUBLE_EQ(points[7].y, 1.0);
  EXPECT_DOUBLE_EQ(points[20].y, 0.0);
  // Heights are relative to the loudest window: 0.25 against 0.5 gives half the range.
  EXPECT_DOUBLE_EQ(points[3].y, 0.5);

  // Loud only on the right: the left channel is silent, every point at the bottom.
  MAudioBuffer stereo;
  Fill(stereo, 8000, 4000, {std::vector<float>(50, 0.0f), std::vector<float>(50, 0.9f)});
  // A minimum other than zero shows that silence maps to the bottom of the range, even when there
  // is no peak to normalise by.
  Env().MinY = -1;
  ASSERT_TRUE(MSampleLevelAnalyzer::Generate(Env(), stereo, 0, 1, 0.01));
  ASSERT_EQ(Env().GetCount(), 50);
  for (const XY& p : Points(Env())) EXPECT_DOUBLE_EQ(p.y, -1.0);
}

TEST_F(EnvelopeTools, TheAnalysedPortionFollowsTheMarkersAndAnEmptyOneLeavesNoPoints) {
  MAudioBuffer sample;
  Fill(sample, 8000, 4000, {std::vector<float>(50, 0.5f)});
  struct Case {
    double start, end;
    int points;
  };
  // Samples 800 .. 2400: 20 windows; a start at or after the end clears the points.
  for (const Case c : {Case{0.1, 0.3, 20}, Case{0.3, 0.3, 0}, Case{0.4, 0.2, 0}, Case{0.6, 0.9, 0}}) {
    ASSERT_TRUE(MSampleLevelAnalyzer::Generate(Env(), sample, c.start, c.end, 0.01));
    EXPECT_EQ(Env().GetCount(), c.points) << c.start << " " << c.end;
  }
}

TEST_F(EnvelopeTools, AWindowBelowOneSampleIsOneSampleAndARateBelowOneIsNoSample) {
  MAudioBuffer slow;
  slow.Create(1, 4000, 40, 1);
  for (int i = 0; i < 40; ++i) slow.GetChannel(0)[i] = static_cast<float>(i) / 40;
  // 0.1 ms at 4 kHz is 0.4 samples: one point per sample from 0 up to the last one.
  ASSERT_TRUE(MSampleLevelAnalyzer::Generate(Env(), slow, 0, 1, 0.0001));
  ASSERT_EQ(Env().GetCount(), 39);
  // The ramp's loudest analysed sample, 38/40, becomes the full height.
  EXPECT_DOUBLE_EQ(Env().Point(38).y, 1.0);

  const std::vector<XY> before = Points(Env());
  // Unlike an empty portion, an unusable rate returns false and keeps the existing points. NaN
  // needs its own case because every ordering comparison with it is false.
  for (const double rate : {0.5, 0.0, -8000.0, std::nan("")}) {
    slow.m_SampleRate = rate;
    EXPECT_FALSE(MSampleLevelAnalyzer::Generate(Env(), slow, 0, 1, 0.01)) << rate;
    EXPECT_EQ(Env().GetCount(), 39) << rate;
  }
  MAudioBuffer empty;
  EXPECT_FALSE(MSampleLevelAnalyzer::Generate(Env(), empty, 0, 1, 0.01));
  EXPECT_EQ(Points(Env()).size(), before.size());
}

// A 16-bit mono WAV file of samples at rate.
void WriteWav(const std::string& path, int rate, const std::vector<int16_t>& samples) {
  // Integers are written as they lie in memory, which matches the little-endian WAV format only on
  // a little-endian machine. The stream closes on return, so the file is complete before it is
  // loaded.
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, plus the samples.
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVE", 4);
  // A 16-byte format chunk: PCM, one channel, the rate, bytes per second, 2 bytes per frame and 16
  // bits per sample.
  out.write("fmt ", 4), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  out.write("data", 4), u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

TEST_F(EnvelopeTools, TheAnalyserWindowLoadsAFileAndACancelledChoiceKeepsThePointsButNotTheWaveform) {
  FilePanelScript panel;
  MSampleLevelAnalyzer analyzer(*m_Owner, m_Graph);
  EXPECT_FALSE(analyzer.m_SampleEditor->IsVisible());
  std::vector<int16_t> samples(4000, 0);
  // Samples 800 to 879 fill exactly window 10 of 80 samples, so point 10 alone reaches the top.
  for (int i = 800; i < 880; ++i) samples[i] = 16000;
  const std::string path = (m_Folder / "level.wav").string();
  WriteWav(path, 8000, samples);
  // The scripted answer has to be set before OnLoadSample, which asks for the file.
  FilePanelScript::Answer() = path;
  MOnNotifyParams params;
  analyzer.OnLoadSample(params);
  ASSERT_EQ(analyzer.m_Sample.GetLength(), 4000);
  EXPECT_EQ(FilePanelScript::Asked(), std::vector<std::string>({"open:Convert audio level into graph"}));
  // The waveform refers to the window's own sample instead of holding a copy.
  EXPECT_EQ(analyzer.m_Waveform.m_Buffer, &analyzer.m_Sample);
  EXPECT_TRUE(analyzer.m_SampleEditor->IsVisible());
  // 4000 samples at 8000 Hz last 0.5 s, which becomes the upper limit of both markers.
  EXPECT_DOUBLE_EQ(analyzer.m_StartMarker.m_MaxX, 0.5);
  EXPECT_DOUBLE_EQ(analyzer.m_EndMarker.m_MaxX, 0.5);
  ASSERT_EQ(Env().GetCount(), 50);
  EXPECT_DOUBLE_EQ(Env().Point(10).y, 1.0);
  EXPECT_DOUBLE_EQ(Env().Point(11).y, 0.0);

  // A turned knob regenerates at once.
  analyzer.m_Detail.SetValue(0.02);
  analyzer.m_DetailKnob->m_OnChange.ExecuteImmediately(params);
  // Windows of 0.02 s are 160 samples long, and 4000/160 is 25.
  EXPECT_EQ(Env().GetCount(), 25);

  // A cleared answer stands for a cancelled choice. The sample is emptied and the waveform
  // detached from it, while the 25 points stay.
  FilePanelScript::Answer().clear();
  analyzer.OnLoadSample(params);
  EXPECT_EQ(Env().GetCount(), 25);
  EXPECT_EQ(analyzer.m_Sample.GetLength(), 0);
  EXPECT_EQ(analyzer.m_Waveform.m_Buffer, nullptr);
}

}  // namespace
