// The real-coordinate strokes and dots of coverage masks, and the curve-type pictures drawn
// with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "editors/MCurvatureIcons.h"
#include "graphics/MAlphaMaskShapes.h"

namespace {

using V = MVector2DT<double>;
using Type = MEnvelopeItemType;

// A cleared mask of the pictures' size.
struct Blank : MAlphaMask {
  Blank() : MAlphaMask(MVector2DT<int>(48, 48)) { Fill(0); }
};

// The pixels of a mask with non-zero coverage, as (x, y, coverage).
struct Pixel {
  int x, y, coverage;
  bool operator==(const Pixel&) const = default;
};
std::vector<Pixel> Covered(const MAlphaMask& mask) {
  std::vector<Pixel> out;
  for (int y = 0; y < mask.m_Height; ++y)
    for (int x = 0; x < mask.m_Width; ++x)
      if (mask.GetValue(x, y)) out.push_back({x, y, mask.GetValue(x, y)});
  return out;
}

bool SameBytes(const MAlphaMask& a, const MAlphaMask& b) {
  return a.m_Width == b.m_Width && a.m_Height == b.m_Height &&
         std::memcmp(a.m_Pixels, b.m_Pixels, static_cast<size_t>(a.m_Width) * a.m_Height) == 0;
}

TEST(AlphaMaskStroke, AZeroLengthStrokeCoversItsOnePixelAndAVerticalOneItsElevenPixels) {
  Blank dot;
  dot.LineF(V(10, 10), V(10, 10), MAlphaOp::Add{255});
  EXPECT_EQ(Covered(dot), (std::vector<Pixel>{{10, 10, 255}}));

  Blank line;
  line.LineF(V(10, 5), V(10, 15), MAlphaOp::Add{255});
  std::vector<Pixel> expected;
  for (int y = 5; y <= 15; ++y) expected.push_back({10, y, 255});
  EXPECT_EQ(Covered(line), expected);
}

TEST(AlphaMaskStroke, AStrokeAndItsReverseGiveTheSameMask) {
  const V ends[][2] = {{V(3.2, 40.7), V(44.9, 5.3)}, {V(20.5, 2.25), V(20.5004, 30.75)}, {V(1, 30), V(47, 29.5)}};
  for (const auto& end : ends) {
    Blank forward, backward;
    forward.LineF(end[0], end[1], MAlphaOp::Add{255});
    backward.LineF(end[1], end[0], MAlphaOp::Add{255});
    EXPECT_FALSE(Covered(forward).empty());
    EXPECT_TRUE(SameBytes(forward, backward)) << end[0].x << "," << end[0].y;
  }
}

TEST(AlphaMaskStroke, CrossingStrokesSaturateAndTheAlphaScalesWhatIsAdded) {
  Blank mask;
  mask.LineF(V(10, 5), V(10, 15), MAlphaOp::Add{255});
  mask.LineF(V(5, 10), V(15, 10), MAlphaOp::Add{255});
  EXPECT_EQ(mask.GetValue(10, 10), 255);
  EXPECT_EQ(mask.GetValue(10, 5), 255);
  EXPECT_EQ(mask.GetValue(5, 10), 255);

  Blank half;
  half.LineF(V(10, 5), V(10, 15), MAlphaOp::Add{127});
  EXPECT_EQ(half.GetValue(10, 7), 127);
  half.LineF(V(10, 5), V(10, 15), MAlphaOp::Add{127});
  EXPECT_EQ(half.GetValue(10, 7), 254);
  half.LineF(V(10, 5), V(10, 15), MAlphaOp::Add{127});
  EXPECT_EQ(half.GetValue(10, 7), 255);
}

TEST(AlphaMaskStroke, StrokesOutsideTheClipOrWithNonFiniteEndsDrawNothingAndNeverHang) {
  Blank mask;
  mask.LineF(V(-20, -20), V(-5, -1), MAlphaOp::Add{255});
  mask.LineF(V(NAN, 3), V(10, 10), MAlphaOp::Add{255});
  mask.LineF(V(3, 3), V(INFINITY, 10), MAlphaOp::Add{255});
  EXPECT_TRUE(Covered(mask).empty());
  // A long stroke is cut to the mask: only its inside is walked.
  mask.LineF(V(-1e12, 24), V(1e12, 24), MAlphaOp::Add{255});
  EXPECT_EQ(Covered(mask).size(), 48u);
}

TEST(AlphaMaskDot, ARadiusTwoDotCoversTwentyOnePixelsWithItsEdgesAt195) {
  Blank mask;
  mask.FillCircle(MVector2DT<int>(24, 24), 2, MAlphaOp::Add{255});
  const std::vector<Pixel> covered = Covered(mask);
  ASSERT_EQ(covered.size(), 21u);
  for (const Pixel& p : covered) {
    const int dx = std::abs(p.x - 24), dy = std::abs(p.y - 24);
    const bool edge = (dx == 1 && dy == 2) || (dx == 2 && dy == 1);
    EXPECT_EQ(p.coverage, edge ? 195 : 255) << p.x << "," << p.y;
  }
}

// ---- The pictures ---------------------------------------------------------------------------------

class CurvatureIcons : public ::testing::Test {
 protected:
  void SetUp() override { m_Icons.Create(); }
  MAlphaMask& Icon(int type) { return m_Icons[type]; }
  MCurvatureIcons m_Icons;
};

TEST_F(CurvatureIcons, EveryTypeHasA48PixelSquarePictureAndTheTwoSmoothTypesShareOne) {
  for (int type = 0; type < MCurvatureIcons::kCount; ++type) {
    EXPECT_EQ(Icon(type).m_Width, 48) << type;
    EXPECT_EQ(Icon(type).m_Height, 48) << type;
    // Every curve starts at the lower left corner.
    EXPECT_GT(Icon(type).GetValue(3, 45), 0) << type;
  }
  EXPECT_TRUE(SameBytes(Icon(Type::Smooth1), Icon(Type::Smooth2)));
  EXPECT_FALSE(SameBytes(Icon(Type::Mode1), Icon(Type::Mode2)));
}

// A dot of radius 2 covers two pixels left of its centre fully; a stroke of these pictures
// never reaches that far from its own line.
TEST_F(CurvatureIcons, TheMiddleDotMarksTheCurvesThatBendOnceAndNoOther) {
  for (int type = 0; type < MCurvatureIcons::kCount; ++type) {
    const int y = static_cast<int>(45 - 42 * MCurvatureIcons::SampleCurve(type, 24));
    const bool dotted = type == Type::Mode1 || type == Type::Mode2 || type == Type::Mode3 || type == Type::Double1 ||
                        type == Type::Double2;
    if (type == Type::Stairs) continue;
    if (type == Type::Pulses) {
      // Strokes only: between its top and bottom edges nothing beside the vertical stroke
      // of the middle column.
      for (int row = 4; row <= 44; ++row)
        for (int column : {22, 23, 25, 26}) EXPECT_EQ(Icon(type).GetValue(column, row), 0) << column << "," << row;
      continue;
    }
    if (dotted) EXPECT_EQ(Icon(type).GetValue(22, y), 255) << type;
    else EXPECT_LT(Icon(type).GetValue(22, y), 255) << type;
  }
}

TEST_F(CurvatureIcons, ModeThreeClosesToTheUpperCornerAndFreeOneShowsItsHandle) {
  // The last sampled column of "Mode 3" lies far below the corner; the closing stroke runs
  // up the right edge.
  EXPECT_GT(45 - 42 * MCurvatureIcons::SampleCurve(Type::Mode3, 44), 40);
  for (int row = 4; row <= 40; row += 6) EXPECT_GT(Icon(Type::Mode3).GetValue(45, row), 0) << row;
  EXPECT_GT(Icon(Type::Mode3).GetValue(45, 3), 0);
  // The handle of "Free 1" at (45, 37), away from its curve.
  EXPECT_EQ(Icon(Type::Free1).GetValue(47, 37), 255);
  EXPECT_EQ(Icon(Type::Free1).GetValue(45, 35), 255);
  EXPECT_EQ(Icon(Type::Free1).GetValue(44, 35), 195);
  EXPECT_EQ(Icon(Type::Mode1).GetValue(47, 37), 0);
}

TEST_F(CurvatureIcons, SampleCurvesRunFromBottomToTopWithinTheirRange) {
  struct Case {
    int type;
    double atMiddle;  // the value at column 24 (s = 0.5)
  };
  const Case cases[] = {{Type::Mode1, 0.25}, {Type::Mode2, 0.0625}, {Type::Smooth1, 0.375}, {Type::Double1, 0.5},
                        {Type::Free1, 1.2 * (1 - std::sqrt(0.5)) - 0.2 * std::pow(1 - std::sqrt(0.5), 2)}};
  for (const Case& c : cases) EXPECT_NEAR(MCurvatureIcons::SampleCurve(c.type, 24), c.atMiddle, 1e-12) << c.type;
  for (int type = 0; type < MCurvatureIcons::kCount; ++type)
    for (int column = 4; column <= 44; ++column) {
      const double v = MCurvatureIcons::SampleCurve(type, column);
      EXPECT_TRUE(v >= -1e-12 && v <= 1 + 1e-12) << type << " " << column << " " << v;
    }
}

}  // namespace
