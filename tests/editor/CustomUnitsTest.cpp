// The unit display: its size and the text's place, the bar's colour from "hlcolor" or the
// text colour, the bar between origin and value (plain or cut from a rounded track), the
// picture and its disabled forms, and nothing at all for an empty value text.
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "editor/MCustomUnits.h"
#include "params/MParameter.h"

namespace {
using namespace knob_test;

// A parameter over a value (owned) whose value text the test chooses.
struct TextParameter : MParameter {
  // Takes ownership of value, so it must come from new and must not be shared with a second
  // parameter.
  explicit TextParameter(MValue* value, const char* text = "12.5 dB") : m_Value(value), m_Text(FromUtf8(text)) {}
  ~TextParameter() override { delete m_Value; }
  MValue* GetValue() override { return m_Value; }
  // Hands out m_Text as it is at the time of the call, so a test can change the text between two
  // paints.
  Text GetParameterValueText() override { return m_Text; }
  MValue* m_Value;
  Text m_Text;
};

// Records the clip in force at each rounded fill.
class ClipDrawer : public RecordingDrawer {
 public:
  // The base records the fill first, then the clip is noted, so entry i here belongs to entry i of
  // m_RoundFills.
  void FillRoundRectangle(Rect rect, int radius, MColor colour, MColorOp::Enum op) override {
    RecordingDrawer::FillRoundRectangle(rect, radius, colour, op);
    m_ClipsAtRoundFill.push_back(m_Clip);
  }
  std::vector<Rect> m_ClipsAtRoundFill;
};

class CustomUnits : public CustomKnobKit {
 protected:
  // Builds a display from the inside out: the parameter and the skin are stored first, because the
  // display is constructed on the one and loaded from the other. Both stay in the fixture's
  // vectors while the test runs, and each call appends, so m_Parameters.back() belongs to the
  // display made last.
  MCustomUnitDisplay& Display(const std::string& attributes, double ratio = 0.5, double origin = 0.0,
                              const char* text = "12.5 dB") {
    m_Parameters.push_back(std::make_unique<TextParameter>(new OriginValue(ratio, origin), text));
    m_Skins.push_back(std::make_unique<Skin>(Element(attributes)));
    auto* display = new MCustomUnitDisplay(m_Window, Text("Units"), *m_Parameters.back());
    display->LoadCustomDefinition(m_Skins.back()->Control(), &m_Repository);
    return *display;
  }
  std::vector<std::unique_ptr<TextParameter>> m_Parameters;
};

TEST_F(CustomUnits, TheProductsDisplayDrawsOnlyItsTextShiftedDown) {
  MCustomUnitDisplay& display = Display("size=\"210,62\" fontshift=\"0,4\" hl=\"0\" color=\"FFFFFFFF\" hlcolor=\"FF0000FF\"");
  EXPECT_EQ(display.m_Size, Size(210, 62));
  EXPECT_EQ(display.m_BarColor.a, 0) << "hl 0: no bar, whatever hlcolor says";
  RecordingDrawer drawer;
  EXPECT_FALSE(display.PaintBackground(drawer));
  EXPECT_TRUE(drawer.m_Fills.empty());
  EXPECT_TRUE(drawer.m_Blits.empty());
  // ASSERT rather than EXPECT: with no text recorded the test must stop before it indexes the
  // vector.
  ASSERT_EQ(drawer.m_Texts.size(), 1u);
  EXPECT_EQ(drawer.m_Texts[0].text, "12.5 dB");
  // Right and bottom are inclusive: 210 x 62 spans 0..209 and 0..61, and the shift of 4 moves top
  // and bottom alike, to 4 and 65.
  EXPECT_EQ(drawer.m_Texts[0].rect, Rect(0, 4, 209, 65));

  EXPECT_EQ(Display("").m_Size, Size(0, 0)) << "no size and no picture";
}

TEST_F(CustomUnits, TheBarTakesHlcolorWithItsOwnAlphaElseTheTextColourAtHlalpha) {
  struct Case {
    const char* attributes;
    MColor bar;
  };
  // The expected alphas fit ((a + 1) * b) >> 8. A text alpha of 255 leaves the default 52
  // unchanged, while 0x80 gives (129 * 52) >> 8 = 26. An hlalpha of 356 counts as 356 - 256 = 100.
  // In the last row hlcolor brings its own 0x40, and hlalpha 200 changes nothing.
  const Case cases[] = {
      {"hl=\"1\" color=\"FFFFFFFF\"", MColor(255, 255, 255, 52)},
      {"hl=\"1\" color=\"FFFFFF80\"", MColor(255, 255, 255, 26)},
      {"hl=\"1\" color=\"FFFFFFFF\" hlalpha=\"356\"", MColor(255, 255, 255, 100)},  // low 8 bits
      {"hl=\"1\" color=\"FFFFFFFF\" hlcolor=\"10203040\" hlalpha=\"200\"", MColor(0x10, 0x20, 0x30, 0x40)},
  };
  for (const Case& c : cases) {
    MCustomUnitDisplay& display = Display(std::string("size=\"100,20\" ") + c.attributes);
    EXPECT_EQ(display.m_BarColor, c.bar) << c.attributes;
    RecordingDrawer drawer;
    display.PaintBackground(drawer);
    ASSERT_EQ(drawer.m_Fills.size(), 1u) << c.attributes;
    EXPECT_EQ(drawer.m_Fills[0].colour, c.bar) << c.attributes;
  }
}

TEST_F(CustomUnits, TheBarRunsFromTheOriginToTheValueAndARoundedBarIsCutByTheClip) {
  struct Case {
    double ratio, origin;
    int from, to;
  };
  // from is the smaller end, not the origin: a value of 0.25 under an origin of 0.5 still gives a
  // rectangle running left to right, 50 to 100. Ends are inclusive, so a full bar stops at 199 and
  // equal ends still cover one column.
  const Case cases[] = {
      {0.25, 0.5, 50, 100},
      {0.5, 0.5, 100, 100},  // one pixel wide
      {1.0, 0.0, 0, 199},
      {2.0, 0.0, 0, 199},    // a ratio beyond the range stays on the track
  };
  for (const Case& c : cases) {
    MCustomUnitDisplay& display = Display("size=\"200,20\" hl=\"1\"", c.ratio, c.origin);
    RecordingDrawer drawer;
    display.PaintBackground(drawer);
    ASSERT_EQ(drawer.m_Fills.size(), 1u) << c.ratio;
    EXPECT_EQ(drawer.m_Fills[0].rect, Rect(c.from, 0, c.to, 19)) << c.ratio;
  }

  // Insets: corner, border and offset move the track.
  MCustomUnitDisplay& inset =
      Display("size=\"200,20\" hl=\"1\" hlcorner=\"5,2\" hlborder=\"3,1\" hloffset=\"1,0\"", 1.0, 0.0);
  RecordingDrawer insetDrawer;
  inset.PaintBackground(insetDrawer);
  ASSERT_EQ(insetDrawer.m_Fills.size(), 1u);
  // Corner and border shrink the track on both sides, the offset only shifts it: left 5 + 3 + 1 =
  // 9, right 199 - 5 - 3 + 1 = 192, top 2 + 1 = 3, bottom 19 - 2 - 1 = 16.
  EXPECT_EQ(insetDrawer.m_Fills[0].rect, Rect(9, 3, 192, 16));

  MCustomUnitDisplay& round = Display("size=\"200,20\" hl=\"1\" hlround=\"10\"", 1.0, 0.5);
  ClipDrawer clip;
  // Copied before painting, to compare with the clip left afterwards.
  const Rect before = clip.m_Clip;
  round.PaintBackground(clip);
  EXPECT_TRUE(clip.m_Fills.empty());
  ASSERT_EQ(clip.m_RoundFills.size(), 1u);
  EXPECT_EQ(clip.m_RoundFills[0].rect, Rect(0, 0, 199, 19)) << "the whole track keeps its rounding";
  EXPECT_EQ(clip.m_RoundFills[0].radius, 10);
  // Value 1.0 over origin 0.5 shows only the right half, 100 to 199. The fill itself still spans
  // the track, so its left rounding falls outside the clip.
  EXPECT_EQ(clip.m_ClipsAtRoundFill[0], Rect(100, 0, 199, 19)) << "cut straight at the origin";
  EXPECT_EQ(clip.m_Clip, before) << "the clip is given back";
}

TEST_F(CustomUnits, AnEmptyValueTextDrawsNothingNotEvenThePicture) {
  AddStrip("unitsbg", 100, 20, 20);
  // With a picture, hl 1 and a ratio of 0.7 there would be something to draw, so the empty records
  // below are due to the text alone.
  MCustomUnitDisplay& display = Display("image=\"unitsbg\" hl=\"1\"", 0.7, 0.0, "");
  EXPECT_EQ(display.m_Size, Size(100, 20)) << "the picture sizes it";
  RecordingDrawer drawer;
  display.PaintBackground(drawer);
  EXPECT_TRUE(drawer.m_Blits.empty());
  EXPECT_TRUE(drawer.m_Fills.empty());
  EXPECT_TRUE(drawer.m_Texts.empty());

  // Same display, no reload: only the text changes, and the next paint brings back picture, bar
  // and text. A new drawer keeps the counts apart from the first paint.
  m_Parameters.back()->m_Text = Text("0.7");
  RecordingDrawer shown;
  display.PaintBackground(shown);
  EXPECT_EQ(shown.m_Blits.size(), 1u);
  EXPECT_EQ(shown.m_Fills.size(), 1u);
  EXPECT_EQ(shown.m_Texts.size(), 1u);
}

TEST_F(CustomUnits, ADisabledDisplayFadesPictureBarAndTextUnlessItHasADisabledPicture) {
  AddStrip("unitson", 100, 20, 20);
  AddStrip("unitsoff", 100, 20, 20);
  MCustomUnitDisplay& faded = Display("image=\"unitson\" hl=\"1\" color=\"FFFFFFFF\" disabledalpha=\"100\"", 0.7);
  faded.SetEnabled(false);
  RecordingDrawer drawer;
  faded.PaintBackground(drawer);
  ASSERT_EQ(drawer.m_Blits.size(), 1u);
  EXPECT_EQ(drawer.m_Blits[0].alpha, 100);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  // The enabled bar has alpha 52, faded by disabledalpha 100: (53 * 100) >> 8 = 20.
  EXPECT_EQ(drawer.m_Fills[0].colour.a, (53 * 100) >> 8);
  ASSERT_EQ(drawer.m_Texts.size(), 1u);
  EXPECT_EQ(drawer.m_Texts[0].colour.a, 100);

  MCustomUnitDisplay& own =
      Display("image=\"unitson\" imagedisabled=\"unitsoff\" bitmapalpha=\"127\" disabledalpha=\"100\"", 0.7);
  own.SetEnabled(false);
  RecordingDrawer ownDrawer;
  own.PaintBackground(ownDrawer);
  ASSERT_EQ(ownDrawer.m_Blits.size(), 1u);
  // Were disabledalpha applied as well, the result would be (128 * 100) >> 8 = 50, so 127 shows
  // that it is left out.
  EXPECT_EQ(ownDrawer.m_Blits[0].alpha, 127) << "the disabled picture at full opacity times bitmapalpha";
}

}  // namespace
