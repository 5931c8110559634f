// Axis renderers: the label sets each renderer makes, and their layout measured with a font
// that gives every character 7 pixels and every line 12.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editors/MAxisRenderer.h"
#include "graphics/MDrawer.h"
#include "graphics/MFont.h"
#include "io/MBuffer.h"
#include "support/FixedFont.h"

namespace {

std::string Text(const MStringT<60>& s) {
  // The buffer stays in a named local so that its bytes are still alive while the returned string
  // copies them. The copy reads up to a zero byte, so it needs terminated data.
  MBuffer b = s.GetUTF8(1);
  return reinterpret_cast<const char*>(b.m_Data);
}

// Hands out the same fixed font whatever is asked for, and logs the requested font numbers in
// order. The log lets a test check which font a label was measured with, or that nothing was
// measured.
class MeasuringDrawer : public MDrawer {
 public:
  MFont* GetFont(MStdFont::Enum font) override {
    m_AskedFonts.push_back(font);
    return &m_Font;
  }
  FixedFont m_Font;
  std::vector<int> m_AskedFonts;
};

struct Label {
  double value;
  std::string text;
  int level;
};

// Copies the labels in list order into plain structs, so a temporary renderer can be passed and
// the returned vector outlives it. The index in the vector is the index in the renderer's list.
std::vector<Label> Labels(const MAxisRendererList& renderer) {
  std::vector<Label> labels;
  const MList<MAxisRendererList::ListItem>& list = renderer.GetLabels();
  for (int i = 0; i < list.GetCount(); ++i)
    labels.push_back({list[i]->m_Value, Text(list[i]->m_Content.GetText()), list[i]->m_Level});
  return labels;
}

// Returns the first label with this text, or null when there is none. The pointer goes into the
// caller's vector, so it is good only while that vector lives and is not changed.
const Label* Find(const std::vector<Label>& labels, const std::string& text) {
  for (const Label& label : labels)
    if (label.text == text) return &label;
  return nullptr;
}

// A list with labels of any level, as the renderers make them.
struct LevelledList : MAxisRendererList {
  // Returns the list itself so that calls can be chained. Labels stay in the order of the calls,
  // and the default level 0 is the one shown even when the whole axis is visible.
  LevelledList& Put(double value, const char* text, int level = 0) {
    AddLabel(value, MStringT<60>(text), level);
    return *this;
  }
};

// One Process call with the gap of the graph editor and the measuring stub.
struct Layout {
  MAxisRenderer::Result result;
  bool readable = false;
  std::vector<std::string> texts;  // the result's labels in order
  std::vector<double> tickValues;

  // The defaults show the whole axis, 0 to 1, with measuring on. The drawer dies with the
  // constructor, so a test that wants to see the requested fonts has to call Process itself.
  Layout(MAxisRenderer& renderer, const MRectT<int>& rect, double start = 0, double end = 1,
         MOrientation::Enum orientation = MOrientation::Horizontal, uint8_t measure = 1) {
    MeasuringDrawer drawer;
    MAxisRenderer::Params params;
    params.m_Gap = 4;
    params.m_Measure = measure;
    readable = renderer.Process(drawer, rect, orientation, result, params, start, end, MStdFont::Default);
    for (int i = 0; i < result.m_Labels.GetCount(); ++i)
      texts.push_back(Text(result.m_Labels[i]->m_Content.GetText()));
    for (int i = 0; i < result.m_Ticks.GetCount(); ++i) tickValues.push_back(result.m_Ticks[i].m_Value);
  }
};

const MRectT<int> kAxis(0, 20, 1000, 30);  // 1,000 pixels long

}  // namespace

// ---- Substeps --------------------------------------------------------------------------------

TEST(AxisSubsteps, StepsSplitIntoThreeNiceFinerSteps) {
  // Each finer step divides the one before it, so a label on a coarse step also lies on the finer
  // grids: 90 = 5 * 18, 18 = 6 * 3, 3 = 3 * 1. A step with no fitting division repeats itself, as
  // 77 does, and a step of 0 or less gives 1 throughout.
  struct Case {
    int step, first, second, third;
  } cases[] = {
      {90, 18, 3, 1},   {180, 60, 10, 2}, {50, 10, 2, 1}, {77, 77, 77, 77}, {7, 1, 1, 1},  {30, 6, 1, 1},
      {40, 8, 1, 1},    {48, 8, 1, 1},    {100, 20, 5, 1}, {12, 2, 1, 1},   {250, 50, 10, 2},
      {35, 7, 7, 7},    // a first stage no subdivision fits ends the chain there
      {0, 1, 1, 1},     {-30, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output that the function leaves unwritten fails the comparison.
    int first = -1, second = -1, third = -1;
    GetNiceSubsteps(c.step, first, second, third);
    EXPECT_EQ(first, c.first) << c.step;
    EXPECT_EQ(second, c.second) << c.step;
    EXPECT_EQ(third, c.third) << c.step;
  }
}

// ---- Label sets ------------------------------------------------------------------------------

TEST(AxisLabels, FrequencyAxisTakesTheTableRowsInsideItsRange) {
  const auto decade = Labels(MAxisRendererFrequencyLn(100, 1000));
  ASSERT_EQ(decade.size(), 19u);
  EXPECT_EQ(decade.front().text, "100");
  EXPECT_DOUBLE_EQ(decade.front().value, 0);
  EXPECT_EQ(decade.back().text, "1k");
  EXPECT_DOUBLE_EQ(decade.back().value, 1);
  EXPECT_EQ(Find(decade, "150")->level, 2);
  EXPECT_EQ(Find(decade, "300")->level, 1);
  EXPECT_EQ(Find(decade, "500")->level, 0);
  // Positions are logarithmic: log(500 / 100) / log(1000 / 100) is log10(5), about 0.699, so 500
  // Hz sits well past the middle of the decade.
  EXPECT_NEAR(Find(decade, "500")->value, std::log10(5.0), 1e-12);

  const auto audio = Labels(MAxisRendererFrequencyLn(20, 20000));
  ASSERT_EQ(audio.size(), 57u);
  EXPECT_EQ(audio.front().text, "20");
  EXPECT_EQ(audio.back().text, "20k");
  EXPECT_EQ(Find(audio, "12k")->level, 2);

  // 1.5 Hz rounds (halves to even) to 2 and comes in below the range's start.
  const auto low = Labels(MAxisRendererFrequencyLn(2, 100));
  ASSERT_FALSE(low.empty());
  EXPECT_EQ(low.front().text, "1.5");
  // The range test works on the rounded frequency but the position uses the exact one: log(1.5 /
  // 2) / log(100 / 2) is about -0.07. A label can therefore lie slightly before the start of the
  // axis.
  EXPECT_LT(low.front().value, 0);
  EXPECT_EQ(low[1].text, "2");
  EXPECT_NE(Find(low, "2.5"), nullptr);  // 2.5 rounds to 2 as well
}

TEST(AxisLabels, MusicalAxisCountsFourBeatsInSixteenths) {
  const auto labels = Labels(MAxisRendererMusical());
  // Four beats of four sixteenths give 16 labels, and a closing label without text marks the end
  // at 1.
  ASSERT_EQ(labels.size(), 17u);
  EXPECT_EQ(labels[0].text, "1");
  EXPECT_EQ(labels[1].text, "1.2");
  EXPECT_DOUBLE_EQ(labels[1].value, 0.0625);
  EXPECT_EQ(labels[4].text, "2");
  EXPECT_EQ(labels[4].level, 0);
  const Label* beat = Find(labels, "3.4");
  ASSERT_NE(beat, nullptr);
  // Beat 3, sixteenth 4 is (3 - 1) * 4 + 3 = 11 sixteenths from the start, and 11 / 16 = 0.6875.
  EXPECT_DOUBLE_EQ(beat->value, 0.6875);
  EXPECT_EQ(beat->level, 1);
  EXPECT_EQ(labels.back().text, "");
  EXPECT_DOUBLE_EQ(labels.back().value, 1);
  EXPECT_EQ(labels.back().level, 0);
}

TEST(AxisLabels, DecibelAxesStartWithSilenceAndMarkEveryDecibel) {
  const auto root = Labels(MAxisRendererVolumedB(0));
  // One label for silence and 121 for -120 to 0 dB, both ends included.
  ASSERT_EQ(root.size(), 122u);
  EXPECT_EQ(root[0].text, "silence");
  EXPECT_DOUBLE_EQ(root[0].value, 0);
  struct Case {
    const char* text;
    int level;
    // This scale places a level at the square root of its amplitude 10^(dB / 20). For -120 dB the
    // amplitude is 1e-6 and the position 1e-3, which spreads out the quiet end.
    double value;
  } cases[] = {{"-6 dB", 0, std::sqrt(std::pow(10.0, -0.3))},
               {"-3 dB", 1, std::sqrt(std::pow(10.0, -0.15))},
               {"-1 dB", 2, std::sqrt(std::pow(10.0, -0.05))},
               {"0 dB", 0, 1},
               {"-120 dB", 0, 1e-3}};
  for (const Case& c : cases) {
    const Label* label = Find(root, c.text);
    ASSERT_NE(label, nullptr) << c.text;
    EXPECT_EQ(label->level, c.level) << c.text;
    EXPECT_NEAR(label->value, c.value, 1e-12) << c.text;
  }
  // The maximum lies under the lowest decibel label, -120, so only the silence label is left.
  EXPECT_EQ(Labels(MAxisRendererVolumedB(-121)).size(), 1u);

  const auto below = Labels(MAxisRendererVolumedBLinear(-100));
  ASSERT_EQ(below.size(), 1u);
  EXPECT_EQ(below[0].text, "silence");
  const auto linear = Labels(MAxisRendererVolumedBLinear(0));
  // The linear scale stops at -90 dB, which gives 91 decibel labels and silence. That is also why
  // the maximum of -100 above leaves silence alone.
  ASSERT_EQ(linear.size(), 92u);
  EXPECT_EQ(Find(linear, "-23 dB")->level, 0);
  EXPECT_EQ(Find(linear, "-24 dB")->level, 1);
  EXPECT_EQ(Find(linear, "-90 dB")->level, 3);
  // Here the position is the amplitude itself, without the square root: 10^(-20 / 20) = 0.1.
  EXPECT_NEAR(Find(linear, "-20 dB")->value, 0.1, 1e-12);
}

TEST(AxisLabels, DecibelValuesPutZeroOnTheGridAndCarryTheUnit) {
  // The start -7.6 rounds to -8 and then moves to a multiple of the step 5. Counting from -8
  // itself would put the main labels at -8, -3 and 2 and miss zero. The position still uses the
  // exact range: 2.6 / 19.6.
  const auto shifted = Labels(MAxisRendererVolumedBValues(-7.6, 12, 5, MStringT<60>("dB")));
  ASSERT_FALSE(shifted.empty());
  EXPECT_EQ(shifted.front().text, "-5 dB");  // -8 moved toward zero by its remainder -3
  EXPECT_NEAR(shifted.front().value, (-5 + 7.6) / 19.6, 1e-12);
  EXPECT_EQ(shifted.back().text, "12 dB");
  EXPECT_EQ(Find(shifted, "0 dB")->level, 0);
  EXPECT_EQ(Find(shifted, "1 dB")->level, 1);

  const auto floor = Labels(MAxisRendererVolumedBValues(-80, 0, 10, MStringT<60>("dB")));
  // From -80 to 0 there is one label per decibel. The coarsest grid a value lies on sets its
  // level: -40 is on the step of 10, -38 on the finer step of 2, and -37 just on the step of 1.
  EXPECT_EQ(floor.size(), 81u);
  EXPECT_EQ(Find(floor, "-40 dB")->level, 0);
  EXPECT_EQ(Find(floor, "-38 dB")->level, 1);
  EXPECT_EQ(Find(floor, "-37 dB")->level, 2);

  const auto bare = Labels(MAxisRendererVolumedBValues(0, 4, 1, MStringT<60>()));
  ASSERT_EQ(bare.size(), 5u);
  // With an empty unit the text is the bare number, without a trailing space.
  EXPECT_EQ(bare[2].text, "2");
  // A range this narrow counts as empty. Positions are divided by the width of the range, so no
  // label is made at all.
  EXPECT_TRUE(Labels(MAxisRendererVolumedBValues(3, 3 + 1e-11, 1, MStringT<60>("dB"))).empty());

  MAxisRendererVolumedBValues relabelled(-80, 0, 10, MStringT<60>("dB"));
  relabelled.Initialize(-18, 9, 3, MStringT<60>("LU"));
  const auto loudness = Labels(relabelled);
  ASSERT_EQ(loudness.size(), 28u);  // every unit: re-initialising replaces the labels
  EXPECT_EQ(loudness.front().text, "-18 LU");
  // The constructor already initialises once, so the explicit call is the second.
  EXPECT_EQ(relabelled.m_InitializeCount, 2);
}

TEST(AxisLabels, TimeAxisWorksInWholeMillisecondsWhenTheGridAllows) {
  MAxisRendererTimeMS time;
  time.Initialize(0, 1, 0.25, MAxisRendererTimeMS::kToMaximum);
  const auto labels = Labels(time);
  // The finest substep of 2 ms divides 1,000 ms into 500 parts, and both ends are labelled. Whole
  // seconds read in seconds and the values between them in milliseconds.
  ASSERT_EQ(labels.size(), 501u);  // substeps of 250 ms: 50, 10, 2
  EXPECT_EQ(labels[0].text, "0 s");
  EXPECT_EQ(labels[1].text, "2ms");
  EXPECT_DOUBLE_EQ(labels[1].value, 0.002);
  EXPECT_EQ(labels.back().text, "1 s");
  struct Case {
    const char* text;
    // The level is the first grid that the value is a multiple of: 250 ms is level 0, 50 ms level
    // 1, 10 ms level 2, and 12 ms fits just the 2 ms grid, level 3.
    int level;
  } cases[] = {{"250ms", 0}, {"500ms", 0}, {"50ms", 1}, {"10ms", 2}, {"12ms", 3}};
  for (const Case& c : cases) {
    const Label* label = Find(labels, c.text);
    ASSERT_NE(label, nullptr) << c.text;
    EXPECT_EQ(label->level, c.level) << c.text;
  }

  time.Initialize(0, 2.5, 0.1, MAxisRendererTimeMS::kToMaximum);
  // A step of 100 ms has 1 ms as its finest substep here, so 2,500 ms make 2,501 labels. The
  // earlier 501 are replaced, not added to.
  EXPECT_EQ(Labels(time).size(), 2501u);

  // Past ten seconds the texts read in seconds.
  time.Initialize(0, 20, 5, MAxisRendererTimeMS::kToMaximum);
  const auto seconds = Labels(time);
  // 1.2 s is the thirtieth step of 40 ms. It is written with a comma and no unit, while whole
  // seconds such as 10 s keep theirs.
  EXPECT_NE(Find(seconds, "1,2"), nullptr);  // every 40 ms
  EXPECT_DOUBLE_EQ(Find(seconds, "10 s")->value, 0.5);

  // An end before the maximum stops the labels there and spreads them over it.
  time.Initialize(0, 1, 0.5, 0.5);
  const auto half = Labels(time);
  EXPECT_DOUBLE_EQ(half.back().value, 1);
  EXPECT_EQ(half.back().text, "500ms");

  // A step that is no whole number of milliseconds: repeated addition, all level 0.
  time.Initialize(0, 0.001, 0.0004, MAxisRendererTimeMS::kToMaximum);
  const auto fine = Labels(time);
  // The labels lie at 0, 0.4 and 0.8 ms, as 1.2 ms would be past the maximum. The text rounds 0.8
  // to 1ms, but the position keeps the exact 0.8.
  ASSERT_EQ(fine.size(), 3u);
  EXPECT_EQ(fine[2].text, "1ms");
  EXPECT_NEAR(fine[2].value, 0.8, 1e-12);
  EXPECT_EQ(fine[2].level, 0);

  time.Initialize(1, 1, 0.1, MAxisRendererTimeMS::kToMaximum);
  EXPECT_TRUE(Labels(time).empty());
}

TEST(AxisLabels, IntegerAxesLabelByTheSubstepGrid) {
  MAxisRendererIntegersLastOneEmpty bars;
  bars.Initialize(1, 5, 1);
  const auto labels = Labels(bars);
  // The last number gets a mark without text: 1 to 4 name the four intervals that start there, and
  // 5 merely closes the last one. Positions are (number - 1) / 4.
  ASSERT_EQ(labels.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(labels[i].text, std::to_string(i + 1));
    EXPECT_DOUBLE_EQ(labels[i].value, i * 0.25);
  }
  EXPECT_EQ(labels[4].text, "");
  EXPECT_DOUBLE_EQ(labels[4].value, 1);
  bars.Initialize(5, 5, 1);
  ASSERT_EQ(Labels(bars).size(), 1u);  // only the closing label

  MAxisRendererPercents percents;
  percents.Initialize(0, 100, 100);
  const auto hundred = Labels(percents);
  ASSERT_EQ(hundred.size(), 101u);
  // The step of 100 has the substeps 20, 5 and 1. So 0 is level 0, 5 and 10 are level 2, and the
  // other values up to 10 are level 3. Level 1 first appears at 20.
  const int levels[] = {0, 3, 3, 3, 3, 2, 3, 3, 3, 3, 2};
  for (int v = 0; v <= 10; ++v) EXPECT_EQ(hundred[v].level, levels[v]) << v;
  EXPECT_EQ(hundred[20].level, 1);
  EXPECT_EQ(hundred[100].level, 0);
  EXPECT_EQ(hundred[20].text, "20%");
  EXPECT_DOUBLE_EQ(hundred[20].value, 0.2);
  // A minimum above the maximum gives an empty list rather than labels running backwards.
  percents.Initialize(10, 0, 1);
  EXPECT_TRUE(Labels(percents).empty());

  MAxisRendererIntegers integers;
  integers.Initialize(-20, 20, 20);
  const auto symmetric = Labels(integers);
  ASSERT_EQ(symmetric.size(), 41u);  // substeps 5, 1, 1
  EXPECT_EQ(symmetric[0].text, "-20");
  // Index 5 is the value -15, a multiple of the substep 5. Multiples are judged correctly on the
  // negative side too, and zero at index 20 is a main label.
  EXPECT_EQ(symmetric[5].level, 1);
  EXPECT_EQ(symmetric[20].text, "0");
  EXPECT_EQ(symmetric[20].level, 0);
}

// Faults: a step of 0 or less used to divide by zero or loop for ever; a range with equal
// ends used to place its labels at NaN; a frequency minimum of 0 took logarithms of 0.
TEST(AxisLabels, DegenerateStepsAndRangesGiveNoLabelsOrPositionZero) {
  MAxisRendererPercents percents;
  MAxisRendererIntegers integers;
  MAxisRendererIntegersLastOneEmpty bars;
  MAxisRendererTimeMS time;
  // The renderers are reused for both steps, so Initialize must leave an empty list behind when it
  // rejects a step.
  for (int step : {0, -5}) {
    percents.Initialize(0, 100, step);
    EXPECT_TRUE(Labels(percents).empty()) << step;
    integers.Initialize(-10, 10, step);
    EXPECT_TRUE(Labels(integers).empty()) << step;
    bars.Initialize(1, 5, step);
    EXPECT_TRUE(Labels(bars).empty()) << step;
    EXPECT_TRUE(Labels(MAxisRendererVolumedBValues(-10, 10, step, MStringT<60>("dB"))).empty()) << step;
  }
  // Steps that would make millions of labels (or never reach the end) make none.
  for (double step : {0.0, -0.1, -0.00025, 1e-300, 0.0000001}) {
    time.Initialize(0, 1, step, MAxisRendererTimeMS::kToMaximum);
    EXPECT_TRUE(Labels(time).empty()) << step;
  }
  // The step is a whole millisecond and fine by itself. It is the range that rules it out: 1e6 s
  // would take a billion steps.
  time.Initialize(0, 1e6, 0.001, MAxisRendererTimeMS::kToMaximum);
  EXPECT_TRUE(Labels(time).empty());

  percents.Initialize(5, 5, 1);
  integers.Initialize(-3, -3, 10);
  MAxisRendererTimeMS endAtMinimum;
  // An end equal to the minimum leaves no length to spread the labels over. One label at the
  // minimum remains, at position 0.
  endAtMinimum.Initialize(0, 1, 0.5, 0);
  struct Case {
    const char* name;
    std::vector<Label> labels;
  } cases[] = {
      {"percents", Labels(percents)},
      {"integers", Labels(integers)},
      {"frequencies", Labels(MAxisRendererFrequencyLn(100, 100))},
      {"time end at the minimum", Labels(endAtMinimum)},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.labels.size(), 1u) << c.name;
    // A NaN compares unequal to 0, so this check also fails if the position came from dividing by
    // an empty range.
    EXPECT_EQ(c.labels[0].value, 0) << c.name;
  }
  // A minimum of 0 or less has no logarithm, so the list stays empty instead of holding labels at
  // undefined positions.
  EXPECT_TRUE(Labels(MAxisRendererFrequencyLn(0, 1000)).empty());
  EXPECT_TRUE(Labels(MAxisRendererFrequencyLn(-5, 100)).empty());
}

// ---- Level renderer --------------------------------------------------------------------------

TEST(AxisLevelRenderer, ScaleTypeChoosesAFixedScaleMadeOnFirstUse) {
  MAxisRendererLevelGeneralized level;
  // The scales are numbered 1 to 9. A number outside that range lays out nothing and reports the
  // axis as unreadable.
  for (int type : {0, 10, -1}) {
    level.m_ScaleType = type;
    Layout layout(level, kAxis);
    EXPECT_FALSE(layout.readable) << type;
    EXPECT_EQ(layout.result.m_Labels.GetCount(), 0) << type;
    EXPECT_EQ(layout.result.m_Ticks.GetCount(), 0) << type;
  }
  level.m_ScaleType = 4;
  // Asking for a scale does not create it: the pointer is null until a layout has used that type.
  EXPECT_EQ(level.GetRenderer(4), nullptr);
  Layout layout(level, kAxis);
  EXPECT_TRUE(layout.readable);
  EXPECT_EQ(layout.texts.front(), "-48 dB");
  MAxisRendererList* made = level.GetRenderer(4);
  ASSERT_NE(made, nullptr);
  const auto labels = Labels(*made);
  ASSERT_EQ(labels.size(), 97u);
  // The scale runs from -48 to 48 dB in 97 labels, so zero is at 48 / 96, the middle.
  EXPECT_DOUBLE_EQ(Find(labels, "0 dB")->value, 0.5);
  (void)Layout(level, kAxis);
  EXPECT_EQ(level.GetRenderer(4), made);  // kept

  level.m_ScaleType = 7;
  (void)Layout(level, kAxis);
  EXPECT_EQ(Labels(*level.GetRenderer(7)).front().text, "-18 LU");
  // Making the scale for type 7 leaves the one for type 4 in place. A pointer from GetRenderer
  // survives a change of type.
  EXPECT_EQ(level.GetRenderer(4), made);
  struct Case {
    int type;
    const char* first;
    const char* last;
  } cases[] = {{1, "0%", "100%"}, {2, "-100%", "100%"}, {3, "silence", "0 dB"}, {5, "-80 dB", "0 dB"},
               {6, "-40 dB", "0 dB"}, {8, "-36 LU", "18 LU"}, {9, "-54 LU", "27 LU"}};
  for (const Case& c : cases) {
    level.m_ScaleType = c.type;
    (void)Layout(level, kAxis);
    const auto scale = Labels(*level.GetRenderer(c.type));
    EXPECT_EQ(scale.front().text, c.first) << c.type;
    EXPECT_EQ(scale.back().text, c.last) << c.type;
  }
}

// ---- Layout ----------------------------------------------------------------------------------

TEST(AxisLayout, TheEndLabelsArePlacedWhateverTheyOverlap) {
  LevelledList one;
  one.Put(0.5, "abc");
  Layout single(one, MRectT<int>(10, 20, 210, 30));
  ASSERT_EQ(single.texts.size(), 1u);
  EXPECT_TRUE(single.tickValues.empty());
  const MAxisRenderer::Item& only = *single.result.m_Labels[0];
  EXPECT_DOUBLE_EQ(only.m_Position, 110);
  EXPECT_EQ(only.m_Size, 21);
  // The anchor is 10 + 0.5 * 200 = 110. Rectangles include both edges, so three characters of 7
  // pixels cover 110 to 130. A lone label is treated as the first one and extends forward.
  EXPECT_EQ(only.m_Rect, MRectT<int>(110, 20, 130, 30));  // forward from the anchor

  LevelledList two;
  two.Put(0.5, "abc").Put(0.501, "def");  // overlapping
  Layout pair(two, MRectT<int>(10, 20, 210, 30));
  EXPECT_EQ(pair.texts, (std::vector<std::string>{"abc", "def"}));
  EXPECT_TRUE(pair.tickValues.empty());
  // The last label extends backward from its anchor, which keeps a label at position 1 inside the
  // axis. Its right edge is 110.2 cut to 110, and 21 pixels back from there begin at 90.
  EXPECT_EQ(pair.result.m_Labels[1]->m_Rect, MRectT<int>(90, 20, 110, 30));  // backward from 110.2
}

TEST(AxisLayout, MiddleLabelsNeedTheGapOnBothSides) {
  // "aaaa" covers 0..27 and "cccc" 973..1000; "b" is 7 pixels wide, centred on its pixel.
  struct Case {
    // The gap of 4 is the difference of the edge pixels: 31 - 27 = 4 is enough, 30 - 27 = 3 is
    // not. Both sides are tested because the middle label has to clear the first label and the
    // last.
    double value;
    bool placed;
  } cases[] = {{0.0345, true},   // 31..37: exactly 4 pixels after 27
               {0.0335, false},  // 30..36
               {0.9665, true},   // 963..969: exactly 4 pixels before 973
               {0.9675, false}};
  for (const Case& c : cases) {
    LevelledList list;
    list.Put(0, "aaaa").Put(c.value, "b").Put(1, "cccc");
    Layout layout(list, kAxis);
    EXPECT_EQ(layout.texts.size(), c.placed ? 3u : 2u) << c.value;
    // A label that does not fit is not lost: it turns into a tick at the same value.
    EXPECT_EQ(layout.tickValues.size(), c.placed ? 0u : 1u) << c.value;
    if (c.placed) {
      EXPECT_EQ(layout.texts[1], "b") << c.value;  // ordered along the axis
    } else {
      // The tick keeps its fractional pixel, such as 33.5. Only the label rectangles are cut to
      // whole pixels.
      EXPECT_DOUBLE_EQ(layout.result.m_Ticks[0].m_Pixel, c.value * 1000) << c.value;
    }
  }
}

TEST(AxisLayout, ZoomBringsInHigherLevels) {
  // Unzoomed, a level-1 label becomes a tick even with room to spare.
  LevelledList sparse;
  sparse.Put(0, "a").Put(0.25, "b", 0).Put(0.5, "c", 1).Put(0.75, "d", 2).Put(1, "e");
  Layout whole(sparse, kAxis);
  EXPECT_EQ(whole.texts, (std::vector<std::string>{"a", "b", "e"}));
  // Ticks come from the level just above the highest one shown. "c" at level 1 gets one, while "d"
  // at level 2 gets neither a label nor a tick.
  EXPECT_EQ(whole.tickValues, (std::vector<double>{0.5}));

  // Window spans and the highest level shown: middles of levels 0 to 4 spread in the window.
  struct Case {
    double span;
    int threshold;
  } cases[] = {{0.6, 0}, {0.4, 1}, {0.25, 2}, {0.1, 3}};
  for (const Case& c : cases) {
    LevelledList list;
    list.Put(0, "s");
    // The middles land at 10, 30, 50, 70 and 90 percent of the window, 200 pixels apart. They
    // cannot crowd each other, so the level alone decides what is shown.
    for (int level = 0; level <= 4; ++level) list.Put(c.span * (0.1 + 0.2 * level), "m", level);
    list.Put(1, "e");
    Layout layout(list, kAxis, 0, c.span);
    // The two end labels and the levels 0 to the threshold are placed. At a span of 0.25 the
    // threshold is 2, which makes five labels and a tick for level 3 at 0.25 * 0.7 = 0.175.
    EXPECT_EQ(layout.texts.size(), size_t(2 + c.threshold + 1)) << c.span;
    ASSERT_EQ(layout.tickValues.size(), 1u) << c.span;
    EXPECT_NEAR(layout.tickValues[0], c.span * (0.1 + 0.2 * (c.threshold + 1)), 1e-12) << c.span;
  }
}

TEST(AxisLayout, ZoomedTicksOnlyInsideTheWindow) {
  LevelledList list;
  list.Put(0, "start").Put(0.3, "outside").Put(0.31, "crowded").Put(0.6, "inside").Put(0.601, "crowded");
  list.Put(0.2, "next", 2).Put(0.7, "next", 2).Put(1, "end");
  // Window 0.5 .. 0.9 (threshold 1): "outside" fits (left of the window), "crowded" at 0.31 does not and
  // lies outside, so no tick; the one at 0.601 does not fit inside: a tick. The next
  // level's labels give ticks only inside the window too.
  Layout layout(list, kAxis, 0.5, 0.9);
  EXPECT_EQ(layout.texts, (std::vector<std::string>{"start", "outside", "inside", "end"}));
  EXPECT_EQ(layout.tickValues, (std::vector<double>{0.601, 0.7}));
  // Pixels are measured from the start of the window and scaled by its span: 0.101 / 0.4 * 1000 =
  // 252.5.
  EXPECT_DOUBLE_EQ(layout.result.m_Ticks[0].m_Pixel, (0.601 - 0.5) / 0.4 * 1000);
}

TEST(AxisLayout, WithoutMeasuringEveryLabelIsZeroLong) {
  LevelledList list;
  list.Put(0, "aaaa").Put(0.004, "bbbb").Put(0.5, "cccc", 1).Put(1, "dddd");
  Layout measured(list, kAxis);
  EXPECT_EQ(measured.texts.size(), 2u);
  Layout bare(list, kAxis, 0, 1, MOrientation::Horizontal, 0);
  EXPECT_EQ(bare.texts.size(), 3u);  // "bbbb" at pixel 4 fits once nothing has a size
  // The same list has just been measured, so this also shows that no size from that run is left on
  // its own level-0 labels.
  for (int i = 0; i < list.GetLabels().GetCount(); ++i) {
    if (list.GetLabels()[i]->m_Level == 0) {
      EXPECT_EQ(list.GetLabels()[i]->m_Size, 0) << i;
    }
  }
  for (int i = 0; i < bare.result.m_Labels.GetCount(); ++i) EXPECT_EQ(bare.result.m_Labels[i]->m_Size, 0) << i;
  // The right edge is left + size - 1, so a label of size 0 ends one pixel before it starts.
  EXPECT_EQ(bare.result.m_Labels[0]->m_Rect, MRectT<int>(0, 20, -1, 30));
}

// Fault: a window of no width (or nearly none) put labels at infinite or huge positions,
// whose conversion to pixels was undefined.
TEST(AxisLayout, EmptyAndTinyWindowsKeepPixelsDefined) {
  // Dividing by such a span would give infinite or enormous pixels. The positions have to be
  // bounded before they become integers, and the labels must still be placed with their full
  // width.
  for (double span : {0.0, 1e-13}) {
    LevelledList list;
    list.Put(0, "a").Put(0.5, "b").Put(0.5, "c", 1).Put(1, "d");
    Layout layout(list, kAxis, 0.5, 0.5 + span);
    EXPECT_FALSE(layout.readable) << span;
    EXPECT_EQ(layout.texts.size(), 3u) << span;
    for (int i = 0; i < layout.result.m_Labels.GetCount(); ++i) {
      const MRectT<int>& r = layout.result.m_Labels[i]->m_Rect;
      // The edge becomes a double before abs, because the absolute value of the most negative int
      // is undefined.
      EXPECT_LE(std::abs(double(r.left)), 1e9) << span;
      EXPECT_EQ(r.right - r.left + 1, 7) << span;
    }
  }
}

TEST(AxisLayout, VerticalAxesRunUpFromTheBottom) {
  LevelledList list;
  list.Put(0, "a").Put(0.25, "t", 1).Put(0.5, "b").Put(1, "c");
  Layout layout(list, MRectT<int>(5, 10, 45, 210), 0, 1, MOrientation::Vertical);
  ASSERT_EQ(layout.texts, (std::vector<std::string>{"a", "b", "c"}));
  struct Expected {
    // A vertical position is 210 - value * 200. Flipping also swaps the edges of a label: 94 to
    // 105 from the bottom becomes 105 to 116 from the top. The size along this axis is the line
    // height, 12, not the text width.
    double anchor;
    MRectT<int> rect;
  } expected[] = {{210, MRectT<int>(5, 199, 45, 210)},  // 0..11 up from the bottom
                  {110, MRectT<int>(5, 105, 45, 116)},  // 94..105 centred on 100
                  {10, MRectT<int>(5, 10, 45, 21)}};    // 189..200 down from the top
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(layout.result.m_Labels[i]->m_Position, expected[i].anchor) << i;
    EXPECT_EQ(layout.result.m_Labels[i]->m_Rect, expected[i].rect) << i;
    EXPECT_EQ(layout.result.m_Labels[i]->m_Size, 12) << i;
  }
  ASSERT_EQ(layout.result.m_Ticks.GetCount(), 1);
  EXPECT_DOUBLE_EQ(layout.result.m_Ticks[0].m_Pixel, 160);
}

TEST(AxisLayout, ReadableWithAWideWindowOrFourVisibleLabels) {
  auto make = [](LevelledList& list, int visible) {
    list.Put(0, "first");
    // The labels at 0.32, 0.36, 0.40 and 0.44 all fall inside the window 0.3 to 0.45. The end
    // labels lie outside it and do not count, so the fourth one makes the difference.
    for (int i = 0; i < visible; ++i) list.Put(0.32 + 0.04 * i, "x");
    list.Put(1, "last");
  };
  LevelledList three, four;
  make(three, 3);
  make(four, 4);
  EXPECT_FALSE(Layout(three, kAxis, 0.3, 0.45).readable);
  EXPECT_TRUE(Layout(four, kAxis, 0.3, 0.45).readable);
  EXPECT_TRUE(Layout(three, kAxis, 0.3, 0.6).readable);  // a fifth of the axis or more

  // An empty list reports nothing and leaves the caller's result alone.
  LevelledList empty;
  MeasuringDrawer drawer;
  MAxisRenderer::Result result;
  // The tick and label put in beforehand would disappear if Process cleared the result before it
  // found that the list is empty.
  result.m_Ticks.Add(MAxisRenderer::Tick{1, 2});
  result.m_Labels.Add(new MAxisRenderer::Item);
  MAxisRenderer::Params params;
  EXPECT_FALSE(empty.Process(drawer, kAxis, MOrientation::Horizontal, result, params, 0, 1, MStdFont::Bold));
  EXPECT_EQ(result.m_Ticks.GetCount(), 1);
  EXPECT_EQ(result.m_Labels.GetCount(), 1);
  EXPECT_TRUE(drawer.m_AskedFonts.empty());
}

TEST(AxisLayout, AGivenFontGoesOnTheRenderersOwnCopyOfSharedContent) {
  // Both labels hold the same content as this variable. Process has to detach its own copy before
  // setting the font, otherwise the caller's content would turn bold too.
  MContent shared(MStringT<60>("shared"), MContent::kValueOptions);
  MAxisRendererList list;
  list.Add(0, shared);
  list.Add(1, shared);
  MeasuringDrawer drawer;
  MAxisRenderer::Result result;
  MAxisRenderer::Params params;
  list.Process(drawer, kAxis, MOrientation::Horizontal, result, params, 0, 1, MStdFont::Bold);
  EXPECT_EQ(shared.GetData()->m_Font, MStdFont::Default);
  EXPECT_EQ(list.GetLabels()[0]->m_Content.GetData()->m_Font, MStdFont::Bold);
  EXPECT_EQ(result.m_Labels[0]->m_Content.GetData()->m_Font, MStdFont::Bold);
  EXPECT_EQ(drawer.m_AskedFonts, (std::vector<int>{MStdFont::Bold, MStdFont::Bold}));

  // -1 keeps each content's own font.
  MContent small(MStringT<60>("small"), MContent::kValueOptions);
  // The font is set before the content goes into the list, so the list shares the data that
  // already carries it.
  small.GetWritable().m_Font = MStdFont::Small;
  MAxisRendererList own;
  own.Add(0, small);
  MeasuringDrawer second;
  MAxisRenderer::Result other;
  own.Process(second, kAxis, MOrientation::Horizontal, other, params, 0, 1, MStdFont::Default);
  EXPECT_EQ(second.m_AskedFonts, (std::vector<int>{MStdFont::Small}));
  // The same data pointer means that no copy was made: without a font to apply, Process has no
  // reason to write to the content.
  EXPECT_EQ(own.GetLabels()[0]->m_Content.GetData(), small.GetData());  // still shared
}
