// Every value type round-trips: storage text -> value -> storage text is stable, and
// ratio -> value -> ratio comes back within 1e-12.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "params/MValueList.h"
#include "params/MValueScale.h"

namespace {

// The five names are what the list case counts; the closing nullptr lies past that count.
const char* const kShapes[] = {"Sine", "Triangle", "Saw", "Square", "Noise", nullptr};

// Copies by pointer and size, so the result needs no terminator in the buffer and outlives the
// local bytes.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The casts turn the double bounds into whatever number type the value's own fields have. The hook
// runs after both fields are set, so it judges the finished pair, never a new minimum against an
// old maximum.
template <class V>
void SetRange(V& value, double minimum, double maximum) {
  value.m_Minimum = static_cast<decltype(value.m_Minimum)>(minimum);
  value.m_Maximum = static_cast<decltype(value.m_Maximum)>(maximum);
  value.OnRangeChanged();
}

// Holds a factory rather than a value, because the tests need a second object with the same set-up
// to read back what the first one wrote.
struct RoundTripCase {
  const char* name;
  std::function<std::unique_ptr<MValue>()> make;
  // Ratios the value can hold exactly in its number (integral values: their own grid).
  std::vector<double> ratios;
};

// Gives steps + 1 ratios with both ends included: Grid(4) is 0, 0.25, 0.5, 0.75, 1. Pass at least
// 1, since 0 would yield a single NaN.
std::vector<double> Grid(int steps) {
  std::vector<double> ratios;
  for (int i = 0; i <= steps; ++i) ratios.push_back(static_cast<double>(i) / steps);
  return ratios;
}

// The curve list below lacks 1e-6. Squared over -1..3 it adds only 4e-12 to -1, where neighbouring
// doubles are about 1e-16 apart, so the ratio could come back some 7e-12 off, past the 1e-12
// allowed.
const std::vector<double> kFineRatios = {0, 1e-6, 0.001, 0.1, 0.25, 1.0 / 3, 0.5, 0.618, 0.9, 0.999999, 1};
// A curve steepens near its flat end: there the number's own precision, not the mapping,
// limits how closely a ratio comes back.
const std::vector<double> kCurveRatios = {0, 0.001, 0.1, 0.25, 1.0 / 3, 0.5, 0.618, 0.9, 0.999999, 1};

// Both tests walk this table. The names mostly serve failure messages, but the display test picks
// out two of them by their exact text.
std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  // One ratio for each whole number: 0.25 of the way from -50 to 50 is -25. A ratio between two
  // grid points would be rounded and miss the tolerance.
  cases.push_back({"int -50..50", [] {
                     auto v = std::make_unique<MValueInt>();
                     SetRange(*v, -50, 50);
                     return v;
                   },
                   Grid(100)});
  // The format puts a word after the number, so reading the display text back has to cope with "8
  // voices", not just "8".
  cases.push_back({"int with format", [] {
                     auto v = std::make_unique<MValueInt>();
                     SetRange(*v, 0, 16);
                     v->m_Format = "{0} voices";
                     return v;
                   },
                   Grid(16)});
  cases.push_back({"on/off", [] { return std::make_unique<MValueBoolean>(MTypeStorage<char, char>(char(0)), 0, 1); },
                   Grid(1)});
  // Eighths of 1000000 are multiples of 125000, so every ratio lands on a whole number.
  cases.push_back({"long long", [] {
                     auto v = std::make_unique<MValueNumber<long long, long long, 1, 0>>();
                     SetRange(*v, 0, 1000000);
                     return v;
                   },
                   Grid(8)});
  cases.push_back({"short", [] {
                     auto v = std::make_unique<MValueNumber<short, int, 1, 0>>();
                     SetRange(*v, -300, 300);
                     return v;
                   },
                   Grid(600)});
  cases.push_back({"double 0..1", [] { return std::make_unique<MValueDouble>(); }, kFineRatios});
  cases.push_back({"double -24..24", [] {
                     auto v = std::make_unique<MValueDouble>();
                     SetRange(*v, -24, 24);
                     return v;
                   },
                   kFineRatios});
  // A float holds multiples of 1/64 exactly, while 0.1 stored as a float is already about 1.5e-9
  // off.
  cases.push_back({"float", [] { return std::make_unique<MValueFloat>(); }, Grid(64)});
  cases.push_back({"linear ratio stepping", [] {
                     auto v = std::make_unique<MValueNumber<double, double, 0, 1>>();
                     SetRange(*v, 20, 20000);
                     return v;
                   },
                   kFineRatios});
  // Ratio 0.01 becomes 0.01^4 = 1e-8, so the storage text has to keep very small numbers.
  cases.push_back({"power 4", [] { return std::make_unique<MValueScalePowerT<MValueDouble, 4>>(); },
                   {0, 0.01, 0.1, 0.25, 0.5, 0.75, 1}});
  cases.push_back({"power 2 over -1..3", [] {
                     auto v = std::make_unique<MValueScalePowerT<MValueDouble, 2>>();
                     SetRange(*v, -1, 3);
                     return v;
                   },
                   kCurveRatios});
  // The ratios lie on both sides of 0.5, where the two halves of the curve meet and it is
  // flattest.
  cases.push_back({"mirrored power", [] { return std::make_unique<MValueScalePower11T<MValueDouble, 2>>(); },
                   {0, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 1}});
  cases.push_back({"square root", [] { return std::make_unique<MValueScaleSqrT<MValueDouble>>(); },
                   {0, 0.01, 0.3, 0.5, 0.8, 1}});
  cases.push_back({"logarithmic", [] {
                     return std::make_unique<MValueScaleLogT<MValueNumber<double, double, 0, 1>>>(
                         MTypeStorage<double, double>(440.0), 20.0, 20000.0);
                   },
                   kFineRatios});
  cases.push_back({"min off over power 4", [] { return std::make_unique<MValueMinOffT<MValueScalePowerT<MValueDouble, 4>>>(); },
                   {0, 0.1, 0.5, 1}});
  cases.push_back({"max off", [] { return std::make_unique<MValueMaxOffT<MValueDouble>>(); }, kFineRatios});
  // Five names make four steps, so each ratio of Grid(4) picks one name: 0.5 is the third, "Saw".
  cases.push_back({"list", [] {
                     auto v = std::make_unique<MValueStaticStringList>();
                     v->SetTable(kShapes, 5);
                     return v;
                   },
                   Grid(4)});
  // From 6 to 14 there are nine whole numbers, and Grid(8) meets each of them once.
  cases.push_back({"powers of two", [] {
                     auto v = std::make_unique<MValueIntPow2>();
                     SetRange(*v, 6, 14);
                     return v;
                   },
                   Grid(8)});
  return cases;
}

}  // namespace

TEST(ValueRoundTrip, RatioValueRatioAndStorageTextAreStable) {
  for (const RoundTripCase& c : Cases()) {
    std::unique_ptr<MValue> value = c.make();
    for (double ratio : c.ratios) {
      value->SetRatio(ratio);
      EXPECT_NEAR(value->GetRatio(), ratio, 1e-12) << c.name << " at " << ratio;

      const MStringT<60> stored = value->GetString();
      // A new object for each ratio, so the number can only come from the parsed text and not from
      // an earlier round.
      std::unique_ptr<MValue> fresh = c.make();
      fresh->ParseString(stored);
      EXPECT_EQ(Text(fresh->GetString()), Text(stored)) << c.name << " at " << ratio;
      // Looser than the 1e-12 above, because here the number has travelled as text.
      EXPECT_NEAR(fresh->GetRatio(), value->GetRatio(), 1e-8) << c.name << " at " << ratio;

      // The same through a settings tree.
      MXmlStoreSave save("settings");
      value->Store(save);
      // The loader is given the address of the saver's root; declared after the saver, it is also
      // destroyed before it.
      MXmlStore load(0, &save.GetRoot());
      // Moves the value to the far end first: 0.25 goes to 1, 0.75 to 0. It still holds the right
      // number from the parse above, so without this a load that did nothing would pass.
      fresh->SetRatio(ratio < 0.5 ? 1 : 0);
      fresh->Store(load);
      EXPECT_EQ(Text(fresh->GetString()), Text(stored)) << c.name << " at " << ratio;
    }
  }
}

TEST(ValueRoundTrip, DisplayTextReadsBackWhereTheTypeParsesIt) {
  // End-text decorators show words the inner reader does not take; these types read
  // their own display text back.
  for (const RoundTripCase& c : Cases()) {
    // A std::string, so that the comparisons below look at the characters and not at pointers.
    const std::string name = c.name;
    // At its end such a value shows "Off" instead of a number. These names must match those in
    // Cases().
    if (name == "min off over power 4" || name == "max off") continue;
    std::unique_ptr<MValue> value = c.make();
    for (double ratio : c.ratios) {
      value->SetRatio(ratio);
      const MStringT<60> shown = value->GetText();
      std::unique_ptr<MValue> fresh = c.make();
      fresh->SetText_(shown);
      fresh->EnsureRange();
      EXPECT_EQ(Text(fresh->GetText()), Text(shown)) << c.name << " at " << ratio;
      // Display text is rounded: 1/3 shows as "0.3333". The parsed ratio is therefore compared
      // with that of the value which read the same text, not with the ratio set at the start.
      EXPECT_NEAR(value->ParseRatioText(shown), fresh->GetRatio(), 1e-12) << c.name << " at " << ratio;
    }
  }
}
