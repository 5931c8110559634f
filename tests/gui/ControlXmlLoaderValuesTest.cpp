// The value types of GUI definitions as the loader's vocabulary creates them: each numeric
// type name's class and start state after its attributes were read, and the enumerated
// type names over their keyword tables.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

#include "graphics/MStyleIndices.h"
#include "gui/core/MControl.h"
#include "gui/loader/MControlXmlLoader.h"
#include "gui/loader/MDefinitionEnums.h"
#include "kernel/MKeywordTables.h"
#include "kernel/MLocale.h"
#include "kernel/StringTestSupport.h"
#include "params/MValueEnum.h"
#include "params/MValueFrequency.h"
#include "params/MValueGain.h"
#include "params/MValuePanorama.h"
#include "params/MValueScale.h"
#include "params/MValueTimeMS.h"

namespace {

// The element carries nothing but its type, so whatever else a created value holds comes from its
// class; tests add "min", "max" and the like to the item before passing it to Create.
MXmlItem Element(const char* type) {
  MXmlItem item("value");
  item.SetAttribute("type", MVariant(type));
  return item;
}

// The caller owns the value. Used inside an expression, as in Create(log)->GetText(), the value
// lives until the end of that full expression, so only copies of its state may be kept.
std::unique_ptr<MValue> Create(MXmlItem& item) { return std::unique_ptr<MValue>(MControlXmlLoader::Global().CreateValue(item)); }

// A numeric value's state, as doubles.
struct NumberState {
  // Everything is widened to double so that one row type serves short, long long, float and double
  // alike. The largest number used here, 4e12, is still exact as a double.
  double value, minimum, maximum, step, maximumStep, defaultValue;
  bool discrete;
};

// The state of value when its class is exactly V, else false.
template <class V>
bool StateOf(const MValue& value, NumberState& state) {
  // The comparison wants the exact dynamic class, where a dynamic_cast would also accept a derived
  // one. It also makes the static_cast below valid; on a mismatch state is left untouched.
  if (typeid(value) != typeid(V)) return false;
  const V& number = static_cast<const V&>(value);
  // The order follows the fields of NumberState. GetRaw gives the stored number, not the displayed
  // one: a "frequencylog" at 440 Hz yields 2.643, its logarithm.
  state = {static_cast<double>(number.m_Storage.GetRaw()), static_cast<double>(number.m_Minimum),
           static_cast<double>(number.m_Maximum),          static_cast<double>(number.m_Step),
           static_cast<double>(number.m_MaximumStep),       static_cast<double>(number.m_Default),
           number.m_AvailableValues};
  return true;
}

// Base 10 logarithms of the frequencies in Hz, the unit in which "frequencylog" keeps its value
// and range: log10(20) = 1.301.
constexpr double kLog20 = 1.3010299956639813;
constexpr double kLog20000 = 4.301029995663981;
constexpr double kLog440 = 2.6434526764861874;

}  // namespace

// The non-integer rows share one rule: the step is the range divided by 4000 and the maximum step
// ten times that. For "frequency" (20000 - 20) / 4000 = 4.995 and 49.95, for "pitch" 24 / 4000 =
// 0.006 and 0.06. The integer types keep 1 and 10 on their range of 0 to 1.
TEST(DefinitionValues, NumericTypesStartFromTheirStateAndTheRange) {
  const struct {
    const char* type;
    // A pointer to one instantiation of StateOf lets a table row name the class it expects.
    bool (*stateOf)(const MValue&, NumberState&);
    NumberState state;  // after reading an element without further attributes
  } rows[] = {
      {"int", &StateOf<MValueInt>, {0, 0, 1, 1, 10, 0, true}},
      {"int32", &StateOf<MValueInt>, {0, 0, 1, 1, 10, 0, true}},
      {"int64", &StateOf<MValueNumber<long long, long long, 1, 0>>, {0, 0, 1, 1, 10, 0, true}},
      {"int16", &StateOf<MValueNumber<short, int, 1, 0>>, {0, 0, 1, 1, 10, 0, true}},
      {"float", &StateOf<MValueFloat>, {0, 0, 1, 0.00025, 0.0025, 0, false}},
      {"double", &StateOf<MValueDouble>, {0, 0, 1, 0.00025, 0.0025, 0, false}},
      {"stepdouble", &StateOf<MValueStepDouble>, {0, 0, 1, 0.00025, 0.0025, 0, false}},
      {"percents", &StateOf<MValuePercents>, {0, 0, 1, 0.00025, 0.0025, 0, false}},
      {"signalgeneratorshape", &StateOf<MValueSignalGeneratorShape>, {5, 0, 15, 0.00375, 0.0375, 5, false}},
      {"frequency", &StateOf<MValueScaleLogT<MValueFrequencyLinear>>, {20, 20, 20000, 4.995, 49.95, 0, false}},
      {"frequencylog", &StateOf<MValueFrequencyLog>, {kLog440, kLog20, kLog20000, 0.00075, 0.0075, kLog440, false}},
      {"frequencylinear", &StateOf<MValueFrequencyLinear>, {1000, 20, 20000, 4.995, 49.95, 1000, false}},
      {"volume", &StateOf<MValueVolume>, {1, 0, 1, 0.00025, 0.0025, 1, false}},
      {"panorama", &StateOf<MValuePanorama>, {0, -1, 1, 0.0005, 0.005, 0, false}},
      {"pitch", &StateOf<MValuePitch>, {0, -12, 12, 0.006, 0.06, 0, false}},
      {"timems", &StateOf<MValueTimeMS>, {1, 0, 1, 0.00025, 0.0025, 1, false}},
  };
  for (const auto& row : rows) {
    MXmlItem item = Element(row.type);
    std::unique_ptr<MValue> value = Create(item);
    ASSERT_NE(value, nullptr) << row.type;
    // StateOf fills this only on a match, so the assertion has to end the test before any field is
    // read.
    NumberState state;
    const MValue& made = *value;
    ASSERT_TRUE(row.stateOf(made, state)) << row.type << " is " << typeid(made).name();
    // Single precision holds the steps to about 1e-10.
    EXPECT_NEAR(state.value, row.state.value, 1e-12) << row.type;
    EXPECT_NEAR(state.minimum, row.state.minimum, 1e-12) << row.type;
    EXPECT_NEAR(state.maximum, row.state.maximum, 1e-12) << row.type;
    EXPECT_NEAR(state.step, row.state.step, 1e-10) << row.type;
    // The maximum step is ten times the step, and so is the tolerance it gets.
    EXPECT_NEAR(state.maximumStep, row.state.maximumStep, 1e-9) << row.type;
    EXPECT_NEAR(state.defaultValue, row.state.defaultValue, 1e-12) << row.type;
    EXPECT_EQ(state.discrete, row.state.discrete) << row.type;
    EXPECT_EQ(Utf8(value->m_Identifier.GetString()), "value") << row.type;
  }

  MXmlItem log = Element("frequencylog");
  // The log value displays Hz: its text equals the formatter's output for 440, although 2.643 is
  // stored.
  EXPECT_EQ(Utf8(Create(log)->GetText()), Utf8(MFREQUENCYTOSTRING(440)));
  MXmlItem pitch = Element("pitch");
  // The cast relies on the loop above, which has already asserted the exact class for this type
  // name.
  EXPECT_EQ(Utf8(static_cast<MValuePitch&>(*Create(pitch)).m_Format), "{0;+.02}");
  MXmlItem panorama = Element("panorama");
  // The origin is a ratio of the range: 0 lies halfway between -1 and 1.
  EXPECT_DOUBLE_EQ(Create(panorama)->GetOrigin(), 0.5);
  MXmlItem shape = Element("signalgeneratorshape");
  EXPECT_EQ(static_cast<MValueSignalGeneratorShape&>(*Create(shape)).m_Quantum, 0.01);
}

// Each range again gives its 4000th part as the step: 40000 / 4000 = 10, (10100 - 100) / 4000 =
// 2.5. The first "int" row, with 4000 / 4000 = 1, is the largest range that still steps by 1.
TEST(DefinitionValues, NumericAttributesAndStepsFollowTheRange) {
  const struct {
    const char* type;
    const char* minimum;
    const char* maximum;
    double step, maximumStep;
  } ranges[] = {
      {"int", "0", "4000", 1, 10},
      {"int", "0", "40000", 10, 100},  // "inc" and "maxinc" never survive the range
      {"int64", "0", "4000000000000", 1000000000, 10000000000},
      {"double", "0", "2", 0.0005, 0.005},
      {"frequency", "100", "10100", 2.5, 25},
  };
  for (const auto& c : ranges) {
    MXmlItem item = Element(c.type);
    item.SetAttribute("min", MVariant(c.minimum));
    item.SetAttribute("max", MVariant(c.maximum));
    // 3 and 7 match no expected step in the table, so an attribute that took effect would show.
    item.SetAttribute("inc", MVariant("3"));
    item.SetAttribute("maxinc", MVariant("7"));
    std::unique_ptr<MValue> value = Create(item);
    NumberState state;
    // The chain stops at the first class that matches, and that call has filled state. The extra
    // parentheses keep the commas of the template arguments from splitting the macro's argument.
    ASSERT_TRUE((StateOf<MValueInt>(*value, state) || StateOf<MValueDouble>(*value, state) ||
                StateOf<MValueNumber<long long, long long, 1, 0>>(*value, state) ||
                StateOf<MValueScaleLogT<MValueFrequencyLinear>>(*value, state)))
        << c.type;
    EXPECT_NEAR(state.step, c.step, 1e-12) << c.type << " " << c.maximum;
    EXPECT_NEAR(state.maximumStep, c.maximumStep, 1e-12) << c.type << " " << c.maximum;
  }
  // A value beyond the range ends at its end; the default it gave is kept unclamped.
  MXmlItem item = Element("int16");
  item.SetAttribute("min", MVariant("10"));
  item.SetAttribute("max", MVariant("20"));
  item.SetAttribute("value", MVariant("50"));
  NumberState state;
  // The temporary value is gone after this statement; state holds copies, so the checks below may
  // still read it.
  ASSERT_TRUE((StateOf<MValueNumber<short, int, 1, 0>>(*Create(item), state)));
  EXPECT_EQ(state.value, 20);
  EXPECT_EQ(state.defaultValue, 50);

  MXmlItem step = Element("stepdouble");
  step.SetAttribute("step", MVariant("0.25"));
  step.SetAttribute("value", MVariant("0.37"));
  std::unique_ptr<MValue> stepped = Create(step);
  auto& number = static_cast<MValueStepDouble&>(*stepped);
  // Loading keeps 0.37 off the grid of 0.25; only EnsureRange moves it, from 1.48 steps to 1 step.
  EXPECT_DOUBLE_EQ(number.GetValue(), 0.37);
  number.EnsureRange();
  EXPECT_DOUBLE_EQ(number.GetValue(), 0.25);
  step.SetAttribute("step", MVariant("0"));
  // The assignment destroys the first value, so the reference number is dead from here on and the
  // check below casts anew. With a step of 0, EnsureRange turns the 0.37 into 0.
  stepped = Create(step);
  stepped->EnsureRange();
  EXPECT_EQ(static_cast<MValueStepDouble&>(*stepped).GetValue(), 0);
}

namespace {

// One enumerated type name: its keywords, values and fallback.
struct EnumRow {
  const char* type;
  const char* const* names;
  int count;
  // May be smaller than count: entries from this index on have no keyword, and names must not be
  // read for them.
  int keywords;
  int fallback;
  // The type_info objects live as long as the program, so keeping a reference is valid.
  const std::type_info& typeId;
};

// E has to offer a Names table. Count and fallback are written out by the caller instead of being
// taken from E, so a changed table makes the test fail until its row is adapted.
template <class E>
EnumRow Row(const char* type, int count, int fallback) {
  using V = MValueEnumT<E>;
  return {type, E::Names, count, V::kKeywordCount, fallback, typeid(V)};
}

// The table is built on the first call. The index is not checked and must stay below kEnumRows.
const EnumRow& EnumRows(int i) {
  static const EnumRow rows[] = {
      Row<MDefinitionEnums::MStdIcon>("stdicon", 138, 0),
      Row<MDefinitionEnums::MStdBitmap>("stdbitmap", 5, 0),
      Row<MDefinitionEnums::MStdCursor>("stdcursor", 16, 0),
      Row<MKeywords::MStdFont>("stdfont", 8, 0),
      Row<MDefinitionEnums::MStdColor>("stdcolor", 5, 1),
      Row<MDefinitionEnums::MHorizontalObjectLayout>("horizontalobjectlayout", 3, 1),
      Row<MDefinitionEnums::MVerticalObjectLayout>("verticalobjectlayout", 3, 1),
      Row<MLocale::Language>("language", 142, 31),
      Row<MLocale::Country>("country", 241, 0),
      Row<MDefinitionEnums::MThreadPriority>("threadpriority", 7, 3),
      Row<MDefinitionEnums::MControlType>("controltype", 25, 2),
      Row<MKeywords::MCaptionType>("captiontype", 4, 0),
      Row<MDefinitionEnums::MModalValue>("modalvalue", 5, 0),
      Row<MKeywords::MCheckBoxState>("checkboxstate", 3, 0),
  };
  return rows[i];
}
// Has to equal the number of rows in EnumRows: a row added without raising it is never tested, and
// a larger number reads past the table.
constexpr int kEnumRows = 14;

}  // namespace

TEST(DefinitionValues, EnumeratedTypesMapValuesRatiosAndSteps) {
  for (int r = 0; r < kEnumRows; ++r) {
    const EnumRow& row = EnumRows(r);
    MXmlItem item = Element(row.type);
    std::unique_ptr<MValue> value = Create(item);
    ASSERT_NE(value, nullptr) << row.type;
    const MValue& made = *value;
    ASSERT_EQ(typeid(made), row.typeId) << row.type;
    auto& list = static_cast<MValueListBaseT<int>&>(*value);
    // Without attributes the index is 0 even where the fallback differs: "controltype" starts at 0
    // while its default is 2.
    EXPECT_EQ(list.GetIndex(), 0) << row.type;
    EXPECT_EQ(list.m_Default, row.fallback) << row.type;
    EXPECT_EQ(value->GetAvailableValueCount(), row.count) << row.type;
    EXPECT_TRUE(value->m_AvailableValues) << row.type;
    EXPECT_EQ(value->GetOptimalColumnCount(), 0) << row.type;
    // The fallback is what an unknown text reads as.
    value->ParseString("no such keyword");
    EXPECT_EQ(list.GetIndex(), row.fallback) << row.type;

    for (int k = 0; k < row.count; ++k) {
      value->SetAvailableValue(k);
      ASSERT_EQ(list.GetIndex(), k) << row.type;
      const double ratio = value->GetRatio();
      // Indices spread evenly over 0 to 1: with 5 entries, index 1 has ratio 1 / 4 = 0.25.
      EXPECT_NEAR(ratio, static_cast<double>(k) / (row.count - 1), 1e-15) << row.type << " " << k;
      // The value is first moved to another entry, so SetRatio must really bring it back to k.
      value->SetAvailableValue(k == 0 ? row.count - 1 : 0);
      value->SetRatio(ratio);
      ASSERT_EQ(list.GetIndex(), k) << row.type << " ratio " << ratio;
      const char* keyword = k < row.keywords ? row.names[k] : "";
      EXPECT_EQ(Utf8(value->GetText()), keyword) << row.type << " " << k;
      EXPECT_EQ(Utf8(value->GetAvailableValueContent(k).GetText()), keyword) << row.type << " " << k;
      // Stored texts read back; the cursors without a keyword store "" and read back as the
      // fallback.
      value->ParseString(MStringT<60>(keyword));
      EXPECT_EQ(list.GetIndex(), *keyword ? k : row.fallback) << row.type << " " << k;
    }
    // Ratios outside 0 to 1 end at the nearer end, and NaN selects the first entry.
    for (auto c : {std::pair{1.0, row.count - 1}, {-1.0, 0}, {std::nan(""), 0}, {1e30, row.count - 1}}) {
      value->SetRatio(c.first);
      EXPECT_EQ(list.GetIndex(), c.second) << row.type << " ratio " << c.first;
    }
    // Wheel steps: one per 1 to 3 notches, a quarter of larger amounts.
    const int start = row.count / 2;
    // The quarter is truncated toward zero: 8 gives 2 and -9 gives -2. Starting in the middle
    // leaves room both ways in the long tables.
    for (auto c : {std::pair{1, 1}, {3, 1}, {4, 1}, {8, 2}, {-9, -2}, {0, 0}}) {
      value->SetAvailableValue(start);
      // Cleared so that the flag seen below comes from Increase alone. It is expected even for 0
      // notches, where the index stays.
      list.m_Storage.SetChanged(false);
      value->Increase(c.first);
      int expected = start + c.second;
      // Short tables reach their ends: with 3 entries the start is 1, and 8 notches lead to 3,
      // held to 2.
      expected = expected < 0 ? 0 : (expected > row.count - 1 ? row.count - 1 : expected);
      EXPECT_EQ(list.GetIndex(), expected) << row.type << " increase " << c.first;
      EXPECT_TRUE(list.m_Storage.IsChanged()) << row.type << " increase " << c.first;
    }
  }
}

// A default given alone also becomes the value, and a value given alone also becomes the default,
// as "panel" with 3 and 3. With both, each keeps its own, matched without regard to case: "PANEL"
// is 3 beside the default "knob", 14.
TEST(DefinitionValues, EnumeratedAttributesReadKeywordsWithTheirFallback) {
  const struct {
    const char* type;
    const char* defaultText;  // null: no attribute
    const char* valueText;
    int value;
    int defaultValue;
  } cases[] = {
      {"controltype", nullptr, nullptr, 0, 2},
      {"controltype", "knob", "PANEL", 3, 14},
      {"controltype", nullptr, "panel", 3, 3},
      {"stdcolor", nullptr, "purple", 1, 1},
      {"stdcolor", nullptr, "", 1, 1},
      {"language", "", nullptr, 31, 31},
      {"horizontalobjectlayout", nullptr, "middle", 1, 1},
      {"threadpriority", "", "HIGHEST", 5, 3},
      {"stdicon", nullptr, "controlitem", 0, 0},  // set in code only: no keyword of definitions
      {"stdcursor", nullptr, "", 0, 0},
      {"country", "UnitedStates", nullptr, 225, 225},
  };
  for (const auto& c : cases) {
    MXmlItem item = Element(c.type);
    // Null leaves the attribute out while "" sets an empty one, and the two differ: an empty
    // default for "language" makes the value 31, the fallback, whereas with no attribute a value
    // starts at 0.
    if (c.defaultText) item.SetAttribute("default", MVariant(c.defaultText));
    if (c.valueText) item.SetAttribute("value", MVariant(c.valueText));
    std::unique_ptr<MValue> value = Create(item);
    ASSERT_NE(value, nullptr) << c.type;
    auto& list = static_cast<MValueListBaseT<int>&>(*value);
    EXPECT_EQ(list.GetIndex(), c.value) << c.type << " " << (c.valueText ? c.valueText : "-");
    EXPECT_EQ(list.m_Default, c.defaultValue) << c.type << " " << (c.valueText ? c.valueText : "-");
  }
  // The icon list shows names only, referring to the icon table's texts.
  MXmlItem icons = Element("stdicon");
  std::unique_ptr<MValue> icon = Create(icons);
  for (int i = 0; i < 3; ++i) {
    const MContent content = icon->GetAvailableValueContent(i);
    // This compares pointers, not characters: the content must refer to the table's own string.
    EXPECT_EQ(content.GetText().GetConstantText(), MStdIcon::Names[i]) << i;
    EXPECT_EQ(content.GetIcon(), -1) << i;
    EXPECT_EQ(content.GetData()->m_ContentFlags & MContentData::kHasImage, 0) << i;
    EXPECT_EQ(content.GetOptions().GetBits(), MContent::kValueOptions.GetBits()) << i;
  }
  EXPECT_EQ(Utf8(icon->GetAvailableValueContent(1).GetText()), "right");
  // Index 138 is one past the last icon and gives an empty text.
  EXPECT_EQ(Utf8(icon->GetAvailableValueContent(138).GetText()), "");
}
