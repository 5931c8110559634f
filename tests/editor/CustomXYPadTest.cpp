// The skinnable XY pad: square or circular ("circle", ConfigureCircularPad), the field inset
// by half a handle and the border at the scale (none before the first paint), the loading
// errors, and the painting: background colour and picture, the base pad's lines only for a
// circular pad that asks for them, and the handle on the point with its alphas.
#include <string>
#include <vector>

#include "CustomKnobKit.h"
#include "editor/MCustomXYPad.h"

namespace {
using namespace knob_test;

// What a pad asked to draw, with the number of its circles and straight lines.
struct PadDrawn : Drawn {
  int m_Circles = 0;
  int m_StraightLines = 0;
};

struct PadDrawer : RecordingDrawer {
  void Circle(MVector2DT<int>, int, MColor, MColorOp::Enum) override { ++m_Circles; }
  void Line(const MVector2DT<int>&, const MVector2DT<int>&, const MLineParams&) override { ++m_StraightLines; }
  PadDrawn Record() const {
    PadDrawn drawn;
    static_cast<Drawn&>(drawn) = *this;
    drawn.m_Circles = m_Circles;
    drawn.m_StraightLines = m_StraightLines;
    return drawn;
  }
  int m_Circles = 0;
  int m_StraightLines = 0;
};

class CustomXYPadKit : public CustomKnobKit {
 protected:
  void SetUp() override {
    CustomKnobKit::SetUp();
    AddStrip("handle", 10, 10);
    AddStrip("handleOff", 12, 12);
    AddStrip("oval", 16, 12);
    AddStrip("field", 100, 100);
  }
  // A pad over m_X and m_Y, made circular with corners first unless corners is 4, then
  // loaded from attributes; its client rectangle is its loaded size.
  MCustomXYPad& Pad(const std::string& attributes, int corners = 4) {
    m_Skins.push_back(std::make_unique<Skin>(Element(attributes)));
    auto* pad = new MCustomXYPad(m_Window, Text("Pad"), &m_X, &m_Y);
    pad->ConfigureCircularPad(corners);
    pad->LoadCustomDefinition(m_Skins.back()->Control(), &m_Repository);
    pad->m_ClientRect = Rect(0, 0, pad->m_Size.x - 1, pad->m_Size.y - 1);
    return *pad;
  }
  std::string PadError(const std::string& attributes) {
    try {
      Pad(attributes);
    } catch (const MException& e) {
      return Utf8(e.m_Message);
    }
    return "";
  }
  PadDrawn Painted(MCustomXYPad& pad, double scale = 1.0) {
    pad.m_Scale[0] = pad.m_Scale[1] = scale;
    PadDrawer drawer;
    EXPECT_TRUE(pad.PaintBackground(drawer));
    EXPECT_TRUE(drawer.m_Blits.empty() && drawer.m_Fills.empty()) << "the background paints nothing";
    pad.Paint(drawer);
    return drawer.Record();
  }
  MValueDouble m_X{MTypeStorage<double, double>(0.5), 0.0, 1.0};
  MValueDouble m_Y{MTypeStorage<double, double>(0.5), 0.0, 1.0};
};

TEST_F(CustomXYPadKit, FourCornersStaySquareOtherCountsAndCircleMakeItCircular) {
  struct Case {
    int corners;
    const char* attributes;
    bool circular;
  };
  const Case cases[] = {
      {4, "", false},
      {3, "", true},
      {3, "circle=\"0\"", false},
      {4, "circle=\"1\"", true},
      // The lowest bit counts.
      {4, "circle=\"3\"", true},
      {3, "circle=\"2\"", false},
  };
  for (const Case& c : cases) {
    MCustomXYPad& pad = Pad(std::string("image=\"handle\" size=\"100,100\" ") + c.attributes, c.corners);
    EXPECT_EQ(pad.HasPadFlag(MXYPad::kCircular), c.circular) << c.corners << " " << c.attributes;
    EXPECT_EQ(pad.GetCornerCount(), c.corners) << c.corners << " " << c.attributes;
  }
  // The base's circular set-up: corner labels instead of value text and axes.
  MCustomXYPad& three = Pad("image=\"handle\" size=\"100,100\"", 3);
  EXPECT_TRUE(three.HasPadFlag(MXYPad::kCornerLabels));
  EXPECT_FALSE(three.HasPadFlag(MXYPad::kAxisNames));
  MCustomXYPad& four = Pad("image=\"handle\" size=\"100,100\"", 4);
  EXPECT_EQ(four.m_PadFlags, MXYPad::kDefaultPadFlags);
}

TEST_F(CustomXYPadKit, WithoutHandleOrSizeThePadFailsToLoad) {
  EXPECT_EQ(PadError("size=\"100,100\""), "No images are available for an XY pad.");
  EXPECT_EQ(PadError("size=\"100,100\" image=\"missing\" imagedisabled=\"handle\""), "No images are available for an XY pad.");
  EXPECT_EQ(PadError("image=\"handle\""), "Could not find required attribute (size).");
  EXPECT_EQ(PadError("image=\"handle\" size=\"80;60\""), "");
}

TEST_F(CustomXYPadKit, TheFieldLosesHalfAHandleAndTheBorderOnEverySideFromTheFirstPaint) {
  struct Case {
    const char* attributes;
    double scale;
    Size inset;
  };
  const Case cases[] = {
      // (20 + 1) / 2 = 10, plus the border 6 and 4 at half scale.
      {"handlesize=\"40\" border=\"6,4\"", 0.5, {13, 12}},
      {"handlesize=\"40\"", 0.5, {10, 10}},
      // Without "handlesize" the handle picture's size counts: (16 + 1) / 2 and (12 + 1) / 2.
      {"", 1.0, {8, 6}},
      // "resize" grows the handle's extent.
      {"resize=\"2\"", 1.0, {16, 12}},
  };
  for (const Case& c : cases) {
    MCustomXYPad& pad = Pad(std::string("image=\"oval\" size=\"100,80\" ") + c.attributes);
    EXPECT_EQ(pad.GetFieldRect(), Rect(0, 0, 99, 79)) << "before the first paint: " << c.attributes;
    Painted(pad, c.scale);
    EXPECT_EQ(pad.GetFieldRect(), Rect(c.inset.x, c.inset.y, 99 - c.inset.x, 79 - c.inset.y)) << c.attributes;
  }
  // A border beyond half the pad leaves the field's middle line, not a field inside out.
  MCustomXYPad& narrow = Pad("image=\"oval\" size=\"100,80\" border=\"2147483647,40\"");
  Painted(narrow);
  EXPECT_EQ(narrow.GetFieldRect(), Rect(49, 39, 49, 39));
}

TEST_F(CustomXYPadKit, TheHandleIsCentredOnThePointAtItsAlphas) {
  struct Case {
    const char* attributes;
    bool enabled;
    double scale;
    Rect handle;
    Size picture;
    int alpha;
  };
  // The field after the inset of 5 is 90 wide: the middle is 5 + 45 = 50.
  const Case cases[] = {
      {"", true, 1.0, {45, 45, 54, 54}, {10, 10}, 255},
      {"bitmapalpha=\"128\"", true, 1.0, {45, 45, 54, 54}, {10, 10}, 128},
      {"bitmapalpha=\"128\"", false, 1.0, {45, 45, 54, 54}, {10, 10}, (129 * 30) >> 8},
      {"bitmapalpha=\"128\" imagedisabled=\"handleOff\"", false, 1.0, {45, 45, 54, 54}, {12, 12}, 128},
      // Twice as large, in a field inset by 10: the middle at 10 + 40.
      {"resize=\"2\"", true, 1.0, {40, 40, 59, 59}, {10, 10}, 255},
  };
  for (const Case& c : cases) {
    MCustomXYPad& pad = Pad(std::string("image=\"handle\" size=\"100,100\" ") + c.attributes);
    pad.SetEnabled(c.enabled);
    const PadDrawn drawer = Painted(pad, c.scale);
    ASSERT_EQ(drawer.m_Blits.size(), 1u) << c.attributes;
    EXPECT_EQ(drawer.m_Blits[0].destination, c.handle) << c.attributes;
    EXPECT_EQ(drawer.m_Blits[0].source, Rect(0, 0, c.picture.x - 1, c.picture.y - 1)) << c.attributes;
    EXPECT_EQ(drawer.m_Blits[0].alpha, c.alpha) << c.attributes;
    EXPECT_EQ(drawer.m_StraightLines + drawer.m_Circles, 0) << "a square pad draws no lines";
  }
  // The vertical value grows upwards: 1 at the top of the field.
  m_X.SetRatio(0.0);
  m_Y.SetRatio(1.0);
  MCustomXYPad& pad = Pad("image=\"handle\" size=\"100,100\"");
  const PadDrawn drawer = Painted(pad);
  ASSERT_EQ(drawer.m_Blits.size(), 1u);
  EXPECT_EQ(drawer.m_Blits[0].destination, Rect(0, 0, 9, 9));
}

TEST_F(CustomXYPadKit, TheBackgroundColourAndPictureCoverTheControl) {
  MCustomXYPad& pad = Pad("image=\"handle\" imagebg=\"field\" size=\"100,100\" colorbg=\"10203080\" bitmapalphabg=\"128\"");
  PadDrawn drawer = Painted(pad);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].rect, Rect(0, 0, 99, 99));
  EXPECT_EQ(drawer.m_Fills[0].colour, MColor(0x10, 0x20, 0x30, 128));
  ASSERT_EQ(drawer.m_Blits.size(), 2u);
  EXPECT_EQ(drawer.m_Blits[0], (Blit{Rect(0, 0, 99, 99), Rect(0, 0, 99, 99), 128}));
  pad.SetEnabled(0);
  drawer = Painted(pad);
  ASSERT_EQ(drawer.m_Fills.size(), 1u);
  EXPECT_EQ(drawer.m_Fills[0].colour.a, (129 * 30) >> 8);
  ASSERT_EQ(drawer.m_Blits.size(), 2u);
  EXPECT_EQ(drawer.m_Blits[0].alpha, (129 * 30) >> 8);
}

TEST_F(CustomXYPadKit, OnlyACircularPadWithPaintLinesDrawsTheBasesLines) {
  struct Case {
    int corners;
    const char* attributes;
    bool lines;
  };
  for (const Case& c : {Case{3, "paintlines=\"1\"", true}, Case{3, "", false}, Case{4, "paintlines=\"1\"", false}}) {
    MCustomXYPad& pad = Pad(std::string("image=\"handle\" size=\"100,100\" ") + c.attributes, c.corners);
    const PadDrawn drawer = Painted(pad);
    EXPECT_EQ(drawer.m_Circles > 0, c.lines) << c.corners << " " << c.attributes;
    ASSERT_EQ(drawer.m_Blits.size(), 1u);
    // The handle sits on the point either way: the middle of a circular pad too.
    EXPECT_EQ(drawer.m_Blits[0].destination, Rect(45, 45, 54, 54)) << c.corners << " " << c.attributes;
  }
}

}  // namespace
