// The needle: its points relative to its position, the tip moving along the chord at the
// length of the centre-to-minimum distance, the line width at the scale, the disabled
// alpha and the required attributes.
#include <cmath>
#include <string>

#include "CustomKnobKit.h"
#include "editor/MNeedle.h"

namespace {
using namespace knob_test;

class NeedleKit : public CustomKnobKit {
 protected:
  // A needle at pos (the editor's coordinates) showing m_Value, loaded from attributes.
  MNeedle& LoadNeedle(const std::string& attributes, Size pos = Size(20, 30)) {
    m_Skins.push_back(std::make_unique<Skin>(Element(attributes)));
    auto* needle = new MNeedle(m_Window, Text("Needle"), m_Value);
    needle->m_Position = pos;
    needle->LoadCustomDefinition(m_Skins.back()->Control(), &m_Repository);
    return *needle;
  }
  Line Draw(MNeedle& needle, double ratio, double scale = 1.0) {
    m_Value.SetRatio(ratio);
    needle.m_Scale[0] = needle.m_Scale[1] = scale;
    RecordingDrawer drawer;
    needle.PaintBackground(drawer);
    EXPECT_EQ(drawer.m_Lines.size(), 1u);
    return drawer.m_Lines.empty() ? Line{} : drawer.m_Lines[0];
  }
  MValueDouble m_Value{MTypeStorage<double, double>(0.0), 0.0, 1.0};
};

constexpr char kMeter[] = "size=\"200,200\" center=\"120,130\" min=\"80,130\" max=\"160,130\"";

TEST_F(NeedleKit, TheTipRunsAlongTheChordAtTheLengthOfTheMinimum) {
  // Placed at (20, 30): centre (100, 100), min (60, 100), max (140, 100) in its own pixels.
  MNeedle& needle = LoadNeedle(kMeter);
  EXPECT_EQ(needle.m_Size, Size(200, 200));
  EXPECT_EQ(needle.m_Center, Size(100, 100));
  EXPECT_TRUE(needle.HasControlFlag(MControlFlag::kStatic));
  EXPECT_EQ(needle.m_ControlType, MControlType::NoBackground);
  struct Case {
    double ratio, x, y;
  };
  // The middle of a chord through the centre has no direction: a line of length 0.
  for (const Case& c : {Case{0.0, 60, 100}, Case{1.0, 140, 100}, Case{0.5, 100, 100}, Case{0.25, 60, 100}}) {
    const Line line = Draw(needle, c.ratio);
    EXPECT_DOUBLE_EQ(line.from.x, 100) << c.ratio;
    EXPECT_DOUBLE_EQ(line.from.y, 100) << c.ratio;
    EXPECT_NEAR(line.to.x, c.x, 1e-9) << c.ratio;
    EXPECT_NEAR(line.to.y, c.y, 1e-9) << c.ratio;
  }

  // A quarter turn: the middle points along (-20, -20), stretched to length 40.
  MNeedle& corner = LoadNeedle("size=\"200,200\" center=\"100,100\" min=\"60,100\" max=\"100,60\"", Size(0, 0));
  const Line half = Draw(corner, 0.5);
  EXPECT_NEAR(half.to.x, 100 - 40 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(half.to.y, 100 - 40 / std::sqrt(2.0), 1e-9);
  // At scale 2 every point doubles.
  const Line scaled = Draw(corner, 1.0, 2.0);
  EXPECT_NEAR(scaled.to.x, 200, 1e-9);
  EXPECT_NEAR(scaled.to.y, 120, 1e-9);
}

TEST_F(NeedleKit, WidthColourAndDisabledAlpha) {
  MNeedle& plain = LoadNeedle(kMeter);
  EXPECT_EQ(Draw(plain, 0.3).width, 4);
  EXPECT_EQ(Draw(plain, 0.3, 2.0).width, 8);
  EXPECT_EQ(Draw(plain, 0.3).colour, MColor(0, 0, 0, 255));
  plain.SetEnabled(0);
  EXPECT_EQ(Draw(plain, 0.3).colour.a, 30);

  MNeedle& thin = LoadNeedle(std::string(kMeter) + " linewidth=\"0\" color=\"FF800040\" disabledalpha=\"128\"");
  EXPECT_EQ(Draw(thin, 0.3, 2.0).width, 1);
  EXPECT_EQ(Draw(thin, 0.3).colour, MColor(255, 128, 0, 64));
  thin.SetEnabled(0);
  EXPECT_EQ(Draw(thin, 0.3).colour.a, (65 * 128) >> 8);
}

TEST_F(NeedleKit, EachPointAndTheSizeAreRequired) {
  for (const char* missing : {"size", "center", "min", "max"}) {
    std::string attributes = "size=\"9,9\" center=\"1,1\" min=\"0,1\" max=\"2,1\"";
    const size_t at = attributes.find(std::string(missing) + "=");
    attributes.erase(at, attributes.find('"', attributes.find('"', at) + 1) + 1 - at);
    try {
      LoadNeedle(attributes);
      ADD_FAILURE() << missing;
    } catch (const MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), "Could not find required attribute (" + std::string(missing) + ").");
    }
  }
}

}  // namespace
