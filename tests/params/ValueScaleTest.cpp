// Scale decorators: curves between ratio and value, ratio stepping and end texts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "gui/loader/MControlXmlLoader.h"
#include "params/MValueScale.h"

namespace {

using Power4 = MValueScalePowerT<MValueDouble, 4>;
using Power2 = MValueScalePowerT<MValueDouble, 2>;
using Power11 = MValueScalePower11T<MValueDouble, 2>;
using Sqr = MValueScaleSqrT<MValueDouble>;
using Log = MValueScaleLogT<MValueDouble>;

// Gives EXPECT_EQ a std::string, so literals such as "Off" are compared by content and failures
// print readably.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Wraps a starting number for the constructors, which also take it as the default, as the checks
// on m_Default show.
MTypeStorage<double, double> Storage(double number) { return MTypeStorage<double, double>(number); }

}  // namespace

TEST(ValueScale, PowerCurves) {
  Power4 power4;
  // 0.25^4 is 1/256. The numbers checked for the power curves are exact binary fractions, which is
  // why plain equality works.
  EXPECT_EQ(power4.RatioToValue(0.25), 0.00390625);
  EXPECT_EQ(power4.RatioToValue(1), 1);
  EXPECT_EQ(power4.ValueToRatio(0.00390625), 0.25);
  Power2 power2;
  EXPECT_EQ(power2.RatioToValue(0.5), 0.25);
  EXPECT_EQ(power2.ValueToRatio(0.25), 0.5);

  // Each half bends away from the middle: 0.75 is 0.25 above 0.5, doubled 0.5, squared 0.25,
  // halved 0.125, giving 0.625.
  Power11 mirrored;
  const double ratios[] = {0, 0.25, 0.5, 0.75, 1};
  const double values[] = {0, 0.375, 0.5, 0.625, 1};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(mirrored.RatioToValue(ratios[i]), values[i]) << ratios[i];
  // ConvertRatio runs the curve backwards, from linear position to ratio, so the pairs of the
  // table above return swapped.
  EXPECT_DOUBLE_EQ(mirrored.ConvertRatio(0.625), 0.75);
  EXPECT_DOUBLE_EQ(mirrored.ConvertRatio(0.375), 0.25);

  Sqr sqr;
  // The way back takes a square root, so a negative input has to be caught before it becomes NaN.
  EXPECT_EQ(sqr.ConvertRatio(-0.1), 0);
  EXPECT_EQ(sqr.RatioToValue(0.5), 0.25);
}

TEST(ValueScale, OriginIsDrawnAtTheCurvedPosition) {
  Power2 power2;
  // The origin is kept as a linear position, and GetOrigin sends it through the inverse curve: the
  // square root of 0.25 is 0.5.
  power2.m_Origin = 0.25;
  EXPECT_EQ(power2.GetOrigin(), 0.5);
  Log log(Storage(20), 20.0, 20000.0);
  log.m_Origin = 0.25;
  EXPECT_EQ(log.GetOrigin(), 0.25);  // the log mapping leaves the hooks alone
}

TEST(ValueScale, LogarithmicMapping) {
  Log log(Storage(1000), 20.0, 20000.0);
  // The middle ratio gives the geometric mean: 20 * 1000^0.5 = 632.456, since the range spans a
  // factor of 1000.
  EXPECT_NEAR(log.RatioToValue(0.5), 632.456, 1e-3);
  EXPECT_NEAR(log.RatioToValue(0), 20, 1e-9);
  EXPECT_NEAR(log.RatioToValue(1), 20000, 1e-8);
  EXPECT_NEAR(log.GetRatio(), std::log(50.0) / std::log(1000.0), 1e-12);
  // Below the minimum the result stops at 0; the bare formula would give ln(0.5) / ln(1000), about
  // -0.1.
  EXPECT_EQ(log.ValueToRatio(10), 0);
  EXPECT_GT(log.ValueToRatio(40000), 1);  // no clamp at the top
  EXPECT_EQ(log.m_Default, 1000);
  EXPECT_DOUBLE_EQ(log.m_Step, (20000 - 20) * 0.00025);

  log.SetValue(20);
  EXPECT_TRUE(log.Increase(1));
  // One step adds 0.00025 to the ratio, not m_Step to the number: 20 * 1000^0.00025 = 20.0346,
  // where adding m_Step would give 24.995.
  EXPECT_NEAR(log.GetValue(), 20.0346, 1e-4);
  log.SetRatio(1);  // exp may land just outside: the clamp keeps the range
  EXPECT_LE(log.GetValue(), 20000);
  EXPECT_GE(log.GetValue(), 20000 * (1 - 1e-12));
}

TEST(ValueScale, LogarithmicRangeStaysPositiveAndNonEmpty) {
  // A definition with "min" 0 would make every ratio NaN: the last good range stays.
  MXmlItem item("value");
  item.SetAttribute("min", MVariant(int32_t(0)));
  Log log(Storage(440), 20.0, 20000.0);
  log.LoadDefinition(item);
  EXPECT_EQ(log.m_Minimum, 20);
  EXPECT_EQ(log.m_Maximum, 20000);
  EXPECT_NEAR(log.RatioToValue(0.5), 632.456, 1e-3);

  // With equal ends ln(maximum / minimum) is 0 and the mapping would divide by it. Writing the
  // fields checks nothing; the refusal happens in OnRangeChanged, which puts both ends back.
  log.m_Minimum = 500;
  log.m_Maximum = 500;  // empty range: refused as well
  log.OnRangeChanged();
  EXPECT_EQ(log.m_Minimum, 20);
  EXPECT_TRUE(std::isfinite(log.GetRatio()));

  log.m_Minimum = 400;
  log.m_Maximum = 480;  // a good range is taken
  log.OnRangeChanged();
  EXPECT_EQ(log.m_Minimum, 400);
  EXPECT_NEAR(log.RatioToValue(0.5), std::sqrt(400.0 * 480.0), 1e-9);

  // Built on the inner default range 0..1: a positive range of three decades.
  MControlXmlLoader::Value<Log> creator("frequency");
  // The same definition with "min" 0, but now no earlier good range was passed in, so the value
  // has to come up with a positive one itself. The unique_ptr owns what Create returns.
  std::unique_ptr<Log> fromDefinition(creator.Create(item));
  EXPECT_GT(fromDefinition->m_Minimum, 0);
  EXPECT_LT(fromDefinition->m_Minimum, fromDefinition->m_Maximum);
  for (double ratio : {0.0, 0.5, 1.0}) {
    EXPECT_TRUE(std::isfinite(fromDefinition->RatioToValue(ratio)));
    fromDefinition->SetRatio(ratio);
    EXPECT_NEAR(fromDefinition->GetRatio(), ratio, 1e-12);
  }
}

TEST(ValueScale, CurvesStepTheRatio) {
  Power4 power4;
  power4.SetValue(1);
  // At the top nothing can move, so the step reports false and leaves the number alone.
  EXPECT_FALSE(power4.Increase(1));
  EXPECT_EQ(power4.GetValue(), 1);
  // 4000 steps of 0.00025 make exactly the whole way from 1 to 0.
  EXPECT_TRUE(power4.Increase(-4000));
  EXPECT_EQ(power4.GetValue(), 0);
  power4.SetRatio(0.5);
  power4.Increase(4);
  EXPECT_NEAR(power4.GetRatio(), 0.501, 1e-12);

  MValueDouble* curves[] = {new Power2(), new Power11(), new Sqr(), new Log(Storage(500), 20.0, 20000.0)};
  for (MValueDouble* value : curves) {
    value->SetRatio(0.7);
    // From 0.7 this overshoots to -0.3, so each curve must stop at ratio 0 and land exactly on its
    // minimum.
    value->Increase(-4000);
    EXPECT_EQ(value->GetValue(), value->m_Minimum);
    delete value;
  }

  // An empty range has no ratio to step: Increase must return false and keep 3 rather than divide
  // by a width of 0.
  Power2 empty;
  empty.m_Minimum = empty.m_Maximum = 3;
  empty.SetValue(3);
  EXPECT_FALSE(empty.Increase(5));
  EXPECT_EQ(empty.GetValue(), 3);
}

TEST(ValueScale, ArrayFormsFollowTheScalarCurves) {
  Power4 power4;
  power4.m_Minimum = -2;
  power4.m_Maximum = 6;
  Power2 power2;
  Power11 mirrored;
  mirrored.m_Minimum = -1;
  Sqr sqr;
  Log log(Storage(100), 20.0, 20000.0);
  const MValueDouble* values[] = {&power4, &power2, &mirrored, &sqr, &log};
  constexpr int kCount = 19;  // not a multiple of any vector width
  for (const MValueDouble* value : values) {
    double ratios[kCount];
    float ratiosF[kCount];
    // The assignment runs through the float, so both arrays start from the same rounded ratio, and
    // the expected value below is worked out from that same float.
    for (int i = 0; i < kCount; ++i) ratios[i] = ratiosF[i] = static_cast<float>(i / (kCount - 1.0));
    // Both array forms convert in place: the ratios go in and the values come out of the same
    // array.
    value->RatioToValueArray(ratios, kCount);
    value->RatioToValueArray(ratiosF, kCount);
    for (int i = 0; i < kCount; ++i) {
      const double expected = value->RatioToValue(static_cast<float>(i / (kCount - 1.0)));
      // The relative part suits values up to 20000; the small fixed part is needed where the
      // expected value is 0 and a relative tolerance would vanish.
      EXPECT_NEAR(ratios[i], expected, 1e-12 * std::fabs(expected) + 1e-15);
      EXPECT_NEAR(ratiosF[i], expected, 1e-6 * std::fabs(expected) + 1e-6);
    }
  }
}

TEST(ValueScale, EndTexts) {
  MValueMinOffT<MValueDouble> minOff;
  minOff.SetValue(0.5);
  // The text follows the ratio passed in, not the value, which stands at 0.5 here.
  EXPECT_EQ(Text(minOff.GetRatioText(0)), "Off");
  EXPECT_EQ(Text(minOff.GetRatioText(1e-10)), "Off");
  // Just past the 1e-10 limit the inner type's text returns, even though four decimals show it as
  // zero.
  EXPECT_EQ(Text(minOff.GetRatioText(2e-10)), "0.0000");
  EXPECT_EQ(Text(minOff.GetText_()), "0.5000");
  minOff.SetValue(5e-11);
  // 5e-11 is not 0, but on the range 0..1 its ratio lies within the limit.
  EXPECT_EQ(Text(minOff.GetText_()), "Off");
  minOff.m_EndText = "Peak";
  EXPECT_EQ(Text(minOff.GetText()), "Peak");
  EXPECT_EQ(Text(minOff.GetString()), "5e-11");  // the number itself is kept

  MValueMaxOffT<MValueDouble> maxOff;
  EXPECT_EQ(Text(maxOff.GetRatioText(1)), "Off");
  EXPECT_EQ(Text(maxOff.GetRatioText(1 - 1e-10)), "Off");
  EXPECT_EQ(Text(maxOff.GetRatioText(0.999)), "0.9990");
  maxOff.SetValue(1);
  EXPECT_EQ(Text(maxOff.GetText_()), "Off");

  // The starting number passes through both layers to the inner value, which keeps its own range
  // of 0..1.
  MValueMinAutoT<Power4> automatic(Storage(0.5));
  EXPECT_EQ(Text(automatic.GetRatioText(0)), "Auto");
  EXPECT_EQ(automatic.m_Maximum, 1);
  EXPECT_EQ(automatic.m_Default, 0.5);
  // Stacked: the end text over the curve's text.
  EXPECT_EQ(Text(automatic.GetRatioText(0.5)), "0.0625");
}
