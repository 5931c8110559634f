// The transfer shape builder: compressor and expander items, ranges, infinite ratios, the
// gate, the anchor and the extension point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/dynamics/MDynamicsProcessor.h"

namespace {

using Processor = MDynamicsProcessor;
using Item = Processor::ItemSettings;
using Gate = Processor::GateSettings;

// Turns decibels into a linear amplitude: -20 gives 0.1, 0 gives 1 and 6 gives about 1.995.
double Db(double db) { return std::pow(10.0, db / 20.0); }

struct Point {
  double x, y;
};

struct BuilderCase {
  std::string name;
  std::vector<Item> items;
  // When false, the builder gets a null pointer and the gate member is not used.
  bool hasGate;
  Gate gate;
  bool extend;
  std::vector<Point> expected;  // linear
  // The smallest item threshold, or 1.7e308 when there are no items. A gate's threshold does not
  // count towards it.
  double result;
};

// Thresholds are linear and ranges in dB of input. With 0.1 (-20 dB) and 4:1 the curve reaches -20
// + 20/4 = -15 dB at 0 dB, and -20 + 84/4 = 1 dB at the extension point at 64 dB. A range of 12
// ends the ratio at -8 dB in and -17 dB out, and the curve then rises 1:1 to -9 dB. An expander of
// 2:1 from -40 dB with a range of 20 ends at -60 dB in and -40 - 2 * 20 = -80 dB out.
std::vector<BuilderCase> Cases() {
  const Gate noGate{};
  return {
      {"CompressorExtended", {{0.1, 4, 0, 96, true}}, false, noGate, true,
       {{0, 0}, {0.1, 0.1}, {1, Db(-15)}, {1584.893192461113, Db(1)}}, 0.1},
      {"CompressorWithRange", {{0.1, 4, 0, 12, true}}, false, noGate, false,
       {{0, 0}, {0.1, 0.1}, {Db(-8), Db(-17)}, {1, Db(-9)}}, 0.1},
      {"RatioTwentyIsInfinite", {{0.1, 20, 0, 96, true}}, false, noGate, false, {{0, 0}, {0.1, 0.1}, {1, 0.1}}, 0.1},
      {"NoItems", {}, false, noGate, false, {{0, 0}, {1, 1}}, 1.7e308},
      {"Expander", {{0.01, 2, 0, 96, false}}, false, noGate, false,
       {{0, 0}, {Db(-90), 0}, {0.01, 0.01}, {1, 1}}, 0.01},
      {"ExpanderWithRange", {{0.01, 2, 0, 20, false}}, false, noGate, false,
       {{0, 0}, {Db(-60), Db(-80)}, {0.01, 0.01}, {1, 1}}, 0.01},
      {"Gate", {}, true, {0.001, 0, 10, 1e-5}, false, {{0, 0}, {Db(-70), 1e-5}, {0.001, 0.001}, {1, 1}}, 1.7e308},
      // The smallest threshold wins the result, whatever the order of the items.
      {"TwoCompressors", {{0.5, 2, 0, 96, true}, {0.1, 4, 0, 96, true}}, false, noGate, false,
       {{0, 0}, {0.1, 0.1}, {0.5, Db(-20 + 13.979400086720377 / 4)}, {1, Db(-20 + 13.979400086720377 / 4 + 6.020599913279624 / 2)}},
       0.1},
  };
}

class ShapeBuilder : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(ShapeBuilder, BuildsTheExpectedPoints) {
  BuilderCase c = GetParam();
  MEnvelope envelope;
  const double result = Processor::CreateShape(c.items.data(), static_cast<int>(c.items.size()),
                                               c.hasGate ? &c.gate : nullptr, envelope, 0.0, c.extend);
  EXPECT_DOUBLE_EQ(result, c.result);
  // Stops the test on a wrong count, because the loop below indexes the expected points by the
  // envelope's own count.
  ASSERT_EQ(envelope.GetCount(), static_cast<int>(c.expected.size()));
  for (int i = 0; i < envelope.GetCount(); ++i) {
    const MEnvelopeItem& point = envelope.Point(i);
    // The tolerance is absolute up to 1 and relative above it, which matters for the extension
    // point near x = 1585.
    EXPECT_NEAR(point.x, c.expected[i].x, 1e-9 * std::max(1.0, c.expected[i].x)) << i;
    EXPECT_NEAR(point.y, c.expected[i].y, 1e-9 * std::max(1.0, c.expected[i].y)) << i;
    const bool end = i == 0 || i == envelope.GetCount() - 1;
    // Only the first and the last point are fixed in x; the points made by items and the gate are
    // not.
    EXPECT_EQ(point.HasAny(MEnvelopeItem::FixedX), end) << i;
  }
}

// The case names become test names, so each has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ShapeBuilder, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<BuilderCase>& info) { return info.param.name; });

TEST(ShapeBuilderDetails, GateFloorGivesAConstantGainBelowTheGate) {
  Gate gate{0.001, 0, 10, 1e-5};
  MEnvelope envelope;
  Processor::CreateShape(nullptr, 0, &gate, envelope, 0.0, 0);
  // The gate's lower point lies at -70 dB in and -100 dB out, a gain of -30 dB. The line from
  // there to the origin keeps that gain for every level below, including the ones tried here.
  for (double level : {1e-6, 1e-5, Db(-71)}) EXPECT_NEAR(envelope.Get(level) / level, 1e-5 / Db(-70), 1e-9) << level;
}

// The knee of 0.3 goes to the points the item itself adds, on both sides of each. The range of 12
// ends before the anchor at 0 dB and so adds the second of them.
TEST(ShapeBuilderDetails, KneesBecomeSmoothingWidthsOfTheItemsPoints) {
  Item item{0.1, 4, 0.3, 12, true};
  MEnvelope envelope;
  Processor::CreateShape(&item, 1, nullptr, envelope, 0.0, 0);
  ASSERT_EQ(envelope.GetCount(), 4);
  const double expected[] = {0, 0.3, 0.3, 0};  // the origin, the threshold, the range's end, the anchor
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(envelope.Point(i).SmoothX1, expected[i]) << i;
    EXPECT_EQ(envelope.Point(i).SmoothX2, expected[i]) << i;
  }
}

// A logarithm of 0 is infinite and one of a negative number or NaN is NaN, so such thresholds are
// replaced by 1e-7, which is -140 dB. The finite checks make sure that none of them reaches a
// point of the curve, whether through the item or through the gate.
TEST(ShapeBuilderDetails, ZeroAndNaNThresholdsSitAtTheFloor) {
  const double nan = std::nan("");
  for (double threshold : {0.0, -1.0, nan}) {
    Item item{threshold, 4, 0, 96, true};
    Gate gate{threshold, 0, 10, 1e-5};
    MEnvelope envelope;
    const double result = Processor::CreateShape(&item, 1, &gate, envelope, 0.0, 1);
    EXPECT_EQ(result, 1e-7);
    ASSERT_GE(envelope.GetCount(), 2);
    for (int i = 0; i < envelope.GetCount(); ++i) {
      EXPECT_TRUE(std::isfinite(envelope.Point(i).x)) << threshold << " " << i;
      EXPECT_TRUE(std::isfinite(envelope.Point(i).y)) << threshold << " " << i;
    }
    // From -140 dB the 4:1 ratio acts over its 96 dB range (to -116 dB at -44 dB input),
    // then the curve rises 1:1 to -72 dB at the anchor.
    EXPECT_NEAR(envelope.Get(1.0), Db(-72), 1e-12);
  }
}

// The anchor is given in dB and moves the last point: at 6 dB the input is 26 dB above the
// threshold, and 2:1 gives -20 + 26/2 = -7 dB.
TEST(ShapeBuilderDetails, WithoutExtendTheCurveEndsAtTheAnchor) {
  Item item{0.1, 2, 0, 96, true};
  MEnvelope envelope;
  Processor::CreateShape(&item, 1, nullptr, envelope, 6.0, 0);
  const MEnvelopeItem& last = envelope.Point(envelope.GetCount() - 1);
  EXPECT_NEAR(last.x, Db(6), 1e-12);
  EXPECT_NEAR(last.y, Db(-7), 1e-12);
}

}  // namespace
