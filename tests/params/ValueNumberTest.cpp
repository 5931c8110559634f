// Numeric values: typed text, ratios, stepping, storage texts and definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gui/loader/MControlXmlLoader.h"
#include "params/MValue.h"

namespace {

// OnRangeChanged clamps the current number and recomputes m_Step and m_MaximumStep, so a test that
// needs its own steps must set them after this call.
void SetRange(MValueInt& value, int minimum, int maximum) {
  value.m_Minimum = minimum;
  value.m_Maximum = maximum;
  value.OnRangeChanged();
}

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

}  // namespace

// A typed text, the number expected after it in the range 0 to 100, and whether SetText_ reports a
// change from the starting value of 50.
struct TypedIntegerCase {
  const char* text;
  int expected;
  bool changed;
};

TEST(ValueNumber, IntegralTypedTextReadsLeadingDigitsAndClamps) {
  const TypedIntegerCase cases[] = {
      {"250", 100, true},  // clamped to the maximum
      {"12ab", 12, true},  // digits then letters: the digits
      {"abc", 0, true},    // no digit: 0
      {"", 0, true},
      {" 5", 0, true},  // a leading blank is no number
      {"+5", 0, true},  // neither is a plus sign
      {"-3", 0, true},  // clamped to the minimum
      {"50", 50, false},
  };
  for (const auto& c : cases) {
    MValueInt value;
  SetRange(value, 0, 100);
    // Starting at 50 makes a text without a usable number visible: it moves the value to 0 and
    // does not keep the old one.
    value.SetValue(50);
    EXPECT_EQ(value.SetText_(c.text), c.changed) << c.text;
    EXPECT_EQ(value.GetValue(), c.expected) << c.text;
  }
}

TEST(ValueNumber, IntegralRatioRoundsHalfUp) {
  MValueInt value, small;
  SetRange(value, 0, 3);
  SetRange(small, 0, 2);
  EXPECT_EQ(value.RatioToValue(0.5), 2);  // 1.5 + 0.5 truncated
  // 0.5 * 2 = 1, plus 0.5 gives 1.5, truncated to 1.
  EXPECT_EQ(small.RatioToValue(0.5), 1);
  EXPECT_TRUE(value.SetRatio(0.5));
  EXPECT_EQ(value.GetValue(), 2);
  // A ratio far outside 0..1 is clamped, never wraps.
  value.SetRatio(1e300);
  // The limit has to be applied while the number is still a double, as converting a double outside
  // the range of int is undefined in C++.
  EXPECT_EQ(value.GetValue(), 3);
  value.SetRatio(-1e300);
  EXPECT_EQ(value.GetValue(), 0);
}

TEST(ValueNumber, EmptyRangeHasRatioZeroButValueToRatioOne) {
  MValueInt value;
  SetRange(value, 5, 5);
  value.SetValue(5);
  // With equal bounds the span is 0 and cannot be divided by. GetRatio then gives 0, while
  // ValueToRatio compares with the bounds: 5 gives 1 and 4 gives 0.
  EXPECT_EQ(value.GetRatio(), 0);
  EXPECT_EQ(value.ValueToRatio(5), 1);
  EXPECT_EQ(value.ValueToRatio(4), 0);
  // Typed text takes the ValueToRatio result, 1, and not the 0 of GetRatio.
  EXPECT_EQ(value.ParseRatioText("5"), 1);
  EXPECT_EQ(value.GetAvailableValueCount(), 1);
  MValueDouble real;
  real.m_Minimum = real.m_Maximum = 2;
  EXPECT_EQ(real.GetRatio(), 0);
}

// A wheel amount and the resulting move from 0 when m_Step is 2.
struct IncreaseCase {
  int amount;
  int moved;
};

TEST(ValueNumber, IntegralWheelStepsByQuartersOfTheAmount) {
  // The amount is divided by 4 in whole numbers, with at least one step for any non-zero amount: 3
  // gives one step of 2, 9 gives two steps, so 4, and -1 gives one step back.
  const IncreaseCase cases[] = {{3, 2}, {9, 4}, {-9, -4}, {4, 2}, {-1, -2}, {0, 0}};
  for (const auto& c : cases) {
    MValueInt value;
  SetRange(value, -100, 100);
    // Set after the range, since the range change computes a step of its own.
    value.m_Step = 2;
    value.SetValue(0);
    value.GetStorage().SetChanged(false);
    EXPECT_EQ(value.Increase(c.amount), c.moved != 0) << c.amount;
    EXPECT_EQ(value.GetValue(), c.moved) << c.amount;
    // The changed flag is set even for amount 0, where Increase returns false and the number
    // stays.
    EXPECT_TRUE(value.GetStorage().IsChanged()) << c.amount;
  }
}

TEST(ValueNumber, UpDownDoublesTheStepPerAccelerationUpToTheBigStep) {
  MValueInt value;
  SetRange(value, 0, 1000);
  value.m_Step = 1;
  value.m_MaximumStep = 10;
  // The step of 1 is doubled three times, which moves the value by 8.
  value.UpDown(1, 3);
  EXPECT_EQ(value.GetValue(), 8);
  // Four doublings would give 16, but m_MaximumStep holds the move to 10: 8 + 10 = 18.
  value.UpDown(1, 4);
  EXPECT_EQ(value.GetValue(), 18);
  value.UpDown(-1, 100);  // a wild acceleration is still the big step
  EXPECT_EQ(value.GetValue(), 8);
  // The first argument multiplies the step, so -5 without acceleration moves five steps down.
  EXPECT_TRUE(value.UpDown(-5, 0));
  EXPECT_EQ(value.GetValue(), 3);
}

TEST(ValueNumber, FloatingStepsAndRatioSteppingVariant) {
  MValueDouble value;
  // Floating values take the whole amount times the step, without the division by 4 of the
  // integral ones. The step for the range 0 to 1 is 1 / 4000 = 0.00025.
  value.Increase(4);
  EXPECT_NEAR(value.GetValue(), 4 * 0.00025, 1e-15);
  // One acceleration doubles the step to 0.0005.
  value.UpDown(1, 1);
  EXPECT_NEAR(value.GetValue(), 0.001 + 0.0005, 1e-15);

  MValueNumber<double, double, 0, 1> linear;
  linear.m_Minimum = 20;
  linear.m_Maximum = 20000;
  linear.OnRangeChanged();
  linear.SetRatio(0.9999);
  // Only 0.0001 of the range is left, less than the move, so the value ends exactly at the
  // maximum.
  EXPECT_TRUE(linear.Increase(4));
  EXPECT_EQ(linear.GetRatio(), 1);
  EXPECT_EQ(linear.GetValue(), 20000);
}

TEST(ValueNumber, StorageTexts) {
  MValueDouble real;
  real.SetValue(0.1);
  EXPECT_EQ(Text(real.GetString()), "0.1");
  real.SetValue(1e-7);
  // The storage text of a double may use an exponent, which keeps very small numbers distinct from
  // 0.
  EXPECT_EQ(Text(real.GetString()), "1e-07");
  MValueFloat single;
  single.SetValue(1e-7);
  EXPECT_EQ(Text(single.GetString()), "0.00000000");
  single.SetValue(0.25);
  // The float type writes eight decimals with their trailing zeros, where the double type writes
  // just the digits needed.
  EXPECT_EQ(Text(single.GetString()), "0.25000000");
  MValueInt integer;
  SetRange(integer, -10, 10);
  integer.SetValue(-7);
  EXPECT_EQ(Text(integer.GetString()), "-7");
  EXPECT_EQ(Text(integer.GetText_()), "-7");
  real.SetValue(0.5);
  // The display text has four decimals here, while the storage text of the same type follows the
  // digits of the number.
  EXPECT_EQ(Text(real.GetText_()), "0.5000");
}

TEST(ValueNumber, StoreWritesOnlyOffDefaultValuesAndRestoresMissingOnes) {
  MValueDouble real;
  real.m_Identifier.SetString(MStringT<60>("Mix"));
  real.m_Default = 0.3;
  // Off the default by only 5e-11, which still counts as being at the default, so Store writes no
  // attribute.
  real.SetValue(0.3 + 5e-11);
  MXmlStoreSave save("settings");
  real.Store(save);
  EXPECT_FALSE(save.GetRoot().HasAttribute("Mix"));

  real.SetValue(0.1);
  real.Store(save);
  ASSERT_TRUE(save.GetRoot().HasAttribute("Mix"));
  // The number is written as text, and reading "0.1" back gives exactly the same double.
  EXPECT_EQ(save.GetRoot().GetAttribute().GetType(), MVariant::kString);
  EXPECT_EQ(Text(save.GetRoot().GetAttribute().GetString()), "0.1");

  MValueDouble loaded;
  // The identifier is the attribute name, so both values need the same one to exchange a number.
  loaded.m_Identifier.SetString(MStringT<60>("Mix"));
  MXmlStore load(0, &save.GetRoot());
  loaded.Store(load);
  EXPECT_EQ(loaded.GetValue(), 0.1);

  MXmlItem empty("settings");
  MXmlStore loadEmpty(0, &empty);
  // Differs from the loaded 0.1, so the check below shows that a missing attribute restores the
  // default and does not leave the old number.
  loaded.m_Default = 0.7;
  loaded.Store(loadEmpty);
  EXPECT_EQ(loaded.GetValue(), 0.7);

  // A numeric attribute (not a text) is read through its text form too, then clamped.
  MXmlItem numeric("settings");
  numeric.SetAttribute("Mix", MVariant(int32_t(5)));
  MXmlStore loadNumeric(0, &numeric);
  loaded.Store(loadNumeric);
  // 5 is above the maximum of the default range 0 to 1.
  EXPECT_EQ(loaded.GetValue(), 1);
}

TEST(ValueNumber, ParseStringClampsAndFlagsOnlyWhenClamping) {
  MValueInt value;
  SetRange(value, 0, 10);
  // Cleared after the range is set, so the flag seen below comes from ParseString alone.
  value.GetStorage().SetChanged(false);
  value.ParseString("7");
  EXPECT_EQ(value.GetValue(), 7);
  // A number already within the range is stored without touching the flag; 70 has to be clamped to
  // 10, and that sets it.
  EXPECT_FALSE(value.GetStorage().IsChanged());
  value.ParseString("70");
  EXPECT_EQ(value.GetValue(), 10);
  EXPECT_TRUE(value.GetStorage().IsChanged());

  MValueDouble real;
  real.ParseString("nan");  // NaN is not at or above the minimum
  EXPECT_EQ(real.GetValue(), 0);
  real.ParseString("0,75");  // decimal comma
  EXPECT_EQ(real.GetValue(), 0.75);
}

TEST(ValueNumber, OnOffNumbersReadAndCompareAsBooleans) {
  // The storage can also be built from a pointer, and a bare 0 would fit both forms; the cast
  // selects an own number.
  MTypeStorage<char, char> storage(char(0));
  MValueBoolean value(storage, 0, 1);
  EXPECT_TRUE(value.m_AvailableValues);
  // Only the first character counts: an empty text or a leading '0' is off, anything else is on.
  // So "0abc" is off, but " 0" is on because of its blank.
  const std::pair<const char*, int> cases[] = {{"0abc", 0}, {"x", 1}, {"", 0}, {"1", 1}, {"00", 0}, {" 0", 1}};
  for (const auto& [text, expected] : cases) {
    value.ParseString(text);
    EXPECT_EQ(value.GetValue(), expected) << text;
  }
  // A wider range allows a default of 3, which differs from 1 as a number but not as a boolean.
  value.m_Maximum = 5;
  value.m_Default = 3;
  value.SetValue(1);
  EXPECT_TRUE(value.IsDefault());  // both non-zero
  value.SetValue(0);
  EXPECT_FALSE(value.IsDefault());
}

TEST(ValueNumber, FormatDecidesDisplayAndTypedText) {
  MValueInt value;
  SetRange(value, 0, 1000);
  value.m_Format = "{0} Hz";
  value.SetValue(5);
  EXPECT_EQ(Text(value.GetText_()), "5 Hz");
  EXPECT_TRUE(value.SetText_("12 Hz"));
  EXPECT_EQ(value.GetValue(), 12);
  // No digit where the placeholder stands: refused, the number stays.
  EXPECT_FALSE(value.SetText_("x Hz"));
  EXPECT_EQ(value.GetValue(), 12);
  EXPECT_EQ(value.ParseRatioText("x Hz"), 0);
  // With a format an empty text is refused, whereas a value without a format reads it as 0.
  EXPECT_FALSE(value.SetText_(""));
  EXPECT_DOUBLE_EQ(value.ParseRatioText("500 Hz"), 0.5);

  MValueDouble gain;
  gain.m_Minimum = -10;
  gain.m_Maximum = 10;
  // The placeholder asks for a sign and one decimal: 2.26 becomes +2.3, while zero is shown
  // without a sign.
  gain.m_Format = "{+0.1} dB";
  gain.SetValue(2.26);
  EXPECT_EQ(Text(gain.GetText_()), "+2.3 dB");
  EXPECT_TRUE(gain.SetText_("-3.5 dB"));
  EXPECT_EQ(gain.GetValue(), -3.5);
  EXPECT_EQ(Text(gain.GetRatioText(0.5)), "0.0 dB");

  // The number typed below does not fit 32 bits, so parsing and text output both have to keep the
  // full 64.
  MValueNumber<long long, long long, 1, 0> big;
  big.m_Maximum = 1LL << 50;
  big.m_Format = "{0} samples";
  EXPECT_FALSE(big.SetText_("many samples"));
  EXPECT_TRUE(big.SetText_("9000000000000 samples"));
  EXPECT_EQ(big.GetValue(), 9000000000000LL);
  EXPECT_EQ(Text(big.GetString()), "9000000000000");
}

TEST(ValueNumber, RangeChangesRecomputeSteps) {
  MValueInt value;
  SetRange(value, 0, 100000);
  // The step is the range divided by 4000, here 100000 / 4000 = 25, and the big step is ten times
  // that.
  EXPECT_EQ(value.m_Step, 25);
  EXPECT_EQ(value.m_MaximumStep, 250);
  SetRange(value, 0, 7999);  // 1.99...: below 2 gives 1
  EXPECT_EQ(value.m_Step, 1);
  MValueDouble real;
  real.m_Maximum = 4;
  real.SetValue(3);
  // Assigning the field alone leaves the value at 3; the clamp to 2 and the new step, 2 / 4000,
  // come with OnRangeChanged.
  real.m_Maximum = 2;
  real.OnRangeChanged();
  EXPECT_EQ(real.GetValue(), 2);
  EXPECT_DOUBLE_EQ(real.m_Step, 0.0005);
  // A range of 0 would give a step of 0, with which the value could never move.
  real.m_Maximum = 0;  // empty range: step 1
  real.OnRangeChanged();
  EXPECT_EQ(real.m_Step, 1);
  EXPECT_EQ(real.m_MaximumStep, 10);
}

TEST(ValueNumber, LoadDefinitionReadsRangeValueAndFormat) {
  MXmlItem item("value");
  item.SetAttribute("id", MVariant("Depth"));
  // Bounds may be given as text or as numbers; the two attributes here use one form each.
  item.SetAttribute("min", MVariant("-4"));
  item.SetAttribute("max", MVariant(int32_t(12)));
  item.SetAttribute("value", MVariant(int32_t(9)));
  item.SetAttribute("format", MVariant("{0} st"));
  MControlXmlLoader::Value<MValueInt> creator("int");
  // The test owns the object that Create returns, so it goes straight into a unique_ptr.
  std::unique_ptr<MValueInt> value(creator.Create(item));
  EXPECT_EQ(Text(value->m_Identifier.GetString()), "Depth");
  EXPECT_EQ(value->m_Minimum, -4);
  EXPECT_EQ(value->m_Maximum, 12);
  EXPECT_EQ(value->GetValue(), 9);
  EXPECT_EQ(value->m_Default, 9);  // "value" without "default" sets both
  EXPECT_EQ(Text(value->GetText()), "9 st");

  item.SetAttribute("default", MVariant(int32_t(2)));
  // Replaces the earlier value in the same item. With "default" present, "value" no longer sets
  // the default.
  item.SetAttribute("value", MVariant(int32_t(40)));
  std::unique_ptr<MValueInt> second(creator.Create(item));
  EXPECT_EQ(second->m_Default, 2);
  EXPECT_EQ(second->GetValue(), 12);  // clamped by the final range change
}

TEST(ValueNumber, OutsideStorageIsEditedInPlace) {
  double field = 0.25;
  // Built from an address, the storage works on field itself, so field must outlive both the
  // storage and the value.
  MTypeStorage<double, double> storage(&field);
  storage.SetChanged(false);
  MValueDouble value(storage, 0, 2);
  // The constructor takes the number found in the storage as the default.
  EXPECT_EQ(value.m_Default, 0.25);
  EXPECT_FALSE(value.GetStorage().IsChanged());  // no clamp: the flag is copied
  value.SetRatio(0.75);
  // 0.75 of the range 0 to 2 is 1.5, written through to the outside variable.
  EXPECT_EQ(field, 1.5);

  MTypeStorage<double, double> own(5.0);
  own.SetChanged(false);
  MValueDouble clamped(own, 0, 2);
  EXPECT_EQ(clamped.GetValue(), 2);
  // Clamping 5 to 2 sets the flag of the value's own storage, although the flag it started from
  // was clear.
  EXPECT_TRUE(clamped.GetStorage().IsChanged());
  EXPECT_EQ(own.Get(), 5.0);  // the value holds a copy of an own number
  EXPECT_TRUE(clamped.GetStorage().IsOwnNumber());
}

TEST(ValueNumber, ArrayConversionMatchesScalarConversion) {
  MValueDouble real;
  real.m_Minimum = -3;
  real.m_Maximum = 5;
  MValueInt integer;
  SetRange(integer, 10, 20);
  double ratios[37];
  float ratiosF[37];
  for (int i = 0; i < 37; ++i) {
    // Dividing by 36 makes the 37 ratios include both ends, 0 and 1.
    ratios[i] = i / 36.0;
    ratiosF[i] = static_cast<float>(i / 36.0);
  }
  // The array is converted in place and its ratios are overwritten, so the checks below compute
  // them again from i.
  real.RatioToValueArray(ratios, 37);
  real.RatioToValueArray(ratiosF, 37);
  for (int i = 0; i < 37; ++i) {
    EXPECT_NEAR(ratios[i], real.RatioToValue(i / 36.0), 1e-12);
    // The scalar call gets the same float ratio, and the tolerance is wider to suit single
    // precision.
    EXPECT_NEAR(ratiosF[i], real.RatioToValue(static_cast<float>(i / 36.0)), 1e-5);
  }
  double unrounded[2] = {0.25, 0.31};
  integer.RatioToValueArray(unrounded, 2);  // not rounded in the array form
  // 10 + 0.25 * 10 = 12.5 is kept, where the scalar conversion would round it to 13.
  EXPECT_DOUBLE_EQ(unrounded[0], 12.5);
  EXPECT_DOUBLE_EQ(unrounded[1], 13.1);
}

TEST(ValueNumber, VisualStepsSnapTheDisplayRatio) {
  MValueDouble real;
  real.SetValue(0.3);
  EXPECT_DOUBLE_EQ(real.GetRatioVisual(), 0.3);
  // Five steps lie at 0, 0.25, 0.5, 0.75 and 1, so 0.3 is displayed at 0.25.
  real.m_VisualSteps = 5;
  EXPECT_DOUBLE_EQ(real.GetRatioVisual(), 0.25);
}

TEST(ValueNumber, AvailableValuesSpreadOverTheRatio) {
  MValueInt value;
  SetRange(value, 0, 4);
  // Both ends count: 4 - 0 + 1 = 5 values, and index 3 stands for ratio 3 / 4, which is the number
  // 3.
  EXPECT_EQ(value.GetAvailableValueCount(), 5);
  EXPECT_TRUE(value.SetAvailableValue(3));
  EXPECT_EQ(value.GetValue(), 3);
  EXPECT_EQ(Text(value.GetAvailableValueContent(1).GetText()), "1");
  EXPECT_TRUE(value.GetAvailableValueContent(1).GetOptions().Has(3));
  // A floating value has no finite list to offer and reports 0 entries.
  EXPECT_EQ(MValueDouble().GetAvailableValueCount(), 0);
}
