// Enumerated values: definitions, texts that refer to the keyword table, the ratio bands,
// stepping, indices without a keyword, and storage as keywords.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "io/MXmlStore.h"
#include "kernel/MKeywordTables.h"
#include "params/MValueEnum.h"

namespace {

// Five values whose empty or unknown text is the second one.
struct Shade {
  static constexpr int Count = 5;
  static constexpr int Fallback = 1;
  static constexpr const char* Names[Count] = {"text", "shape", "red", "green", "blue"};
};

// Sixteen values of which only the first fourteen have a keyword.
struct Pointer {
  static constexpr int Count = 16;
  static constexpr const char* Names[14] = {"arrow", "wait", "cross", "ibeam", "link",    "no",      "pen",
                                            "eraser", "selection", "move", "size", "arrowud", "arrowlr", "hollow"};
};

using ShadeValue = MValueEnumT<Shade>;
using CheckValue = MValueEnumT<MKeywords::MCheckBoxState>;

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

MXmlItem Definition(const char* defaultText, const char* valueText) {
  MXmlItem item("value");
  if (defaultText) item.SetAttribute("default", MVariant(defaultText));
  if (valueText) item.SetAttribute("value", MVariant(valueText));
  return item;
}

}  // namespace

TEST(EnumValue, DefinitionReadsDefaultThenValue) {
  const struct {
    const char* defaultText;  // null: no attribute
    const char* valueText;
    int value;
    int defaultValue;
  } cases[] = {
      {nullptr, nullptr, 0, 1},  // the first keyword, the fallback as default
      {nullptr, "RED", 2, 2},    // "value" alone is both
      {"green", "Red", 2, 3},    // in any letter case
      {"blue", nullptr, 4, 4},   // "default" alone is both
      {nullptr, "purple", 1, 1}, // unknown: the fallback
      {nullptr, "", 1, 1},
      {"", "text", 0, 1},
      {"", nullptr, 1, 1},
  };
  for (const auto& c : cases) {
    MXmlItem item = Definition(c.defaultText, c.valueText);
    ShadeValue value;
    value.LoadDefinition(item);
    const std::string label = std::string(c.defaultText ? c.defaultText : "-") + "/" + (c.valueText ? c.valueText : "-");
    EXPECT_EQ(value.GetIndex(), c.value) << label;
    EXPECT_EQ(value.m_Default, c.defaultValue) << label;
    EXPECT_EQ(value.IsDefault(), c.value == c.defaultValue) << label;
  }
  MXmlItem item = Definition(nullptr, nullptr);
  item.SetAttribute("id", MVariant("Color"));
  ShadeValue value;
  value.LoadDefinition(item);
  EXPECT_EQ(Text(value.m_Identifier.GetString()), "Color");
  EXPECT_FALSE(value.IsDefault());
  EXPECT_TRUE(value.SetDefault());
  EXPECT_EQ(value.GetIndex(), 1);
  EXPECT_FALSE(value.SetDefault());
}

TEST(EnumValue, TextsReferToTheKeywordTable) {
  ShadeValue value;
  for (int k = 0; k < Shade::Count; ++k) {
    value.SetAvailableValue(k);
    EXPECT_EQ(value.GetText_().GetConstantText(), Shade::Names[k]) << k;
    EXPECT_EQ(value.GetRatioText(value.GetRatio()).GetConstantText(), Shade::Names[k]) << k;
    const MContent content = value.GetAvailableValueContent(k);
    EXPECT_EQ(content.GetText().GetConstantText(), Shade::Names[k]) << k;
    EXPECT_EQ(content.GetOptions().GetBits(), MContent::kValueOptions.GetBits()) << k;
    EXPECT_EQ(content.GetData()->m_ContentFlags & MContentData::kHasImage, 0) << k;
  }
  // Typed texts: any letter case; unknown and empty ones give the fallback, not the old value.
  const struct {
    const char* text;
    int value;
  } typed[] = {{"GREEN", 3}, {"Blue", 4}, {"purple", 1}, {"", 1}, {"tex", 1}};
  for (const auto& c : typed) {
    value.SetAvailableValue(0);
    value.ParseString(MStringT<60>(c.text));
    EXPECT_EQ(value.GetIndex(), c.value) << c.text;
    EXPECT_DOUBLE_EQ(value.ParseRatioText(MStringT<60>(c.text)), c.value * 0.25) << c.text;
  }
  CheckValue check;
  EXPECT_DOUBLE_EQ(check.ParseRatioText("on"), 0.5);
  EXPECT_DOUBLE_EQ(check.ParseRatioText(""), 0);
  EXPECT_FALSE(check.SetText_("OFF"));
  EXPECT_TRUE(check.SetText_("grayed"));
}

TEST(EnumValue, RatiosSelectEqualBands) {
  CheckValue check;
  const struct {
    double ratio;
    int index;
  } cases[] = {
      {0, 0}, {0.3, 0}, {0.34, 1}, {0.5, 1}, {2.0 / 3, 2}, {1, 2}, {-1, 0},
      // Far outside, and not a number: held in double before the conversion.
      {1e300, 2}, {-1e300, 0}, {std::numeric_limits<double>::infinity(), 2},
      {-std::numeric_limits<double>::infinity(), 0}, {std::nan(""), 0},
  };
  for (const auto& c : cases) {
    check.SetAvailableValue(1);
    check.SetRatio(c.ratio);
    EXPECT_EQ(check.GetIndex(), c.index) << c.ratio;
    EXPECT_EQ(Text(check.GetRatioText(c.ratio)), MKeywords::MCheckBoxState::Names[c.index]) << c.ratio;
  }
  for (int k = 0; k < 3; ++k) {
    check.SetAvailableValue(k);
    EXPECT_DOUBLE_EQ(check.GetRatio(), k * 0.5);
  }
  // A band edge k / N goes to the even neighbour.
  MValueEnumT<MKeywords::MCaptionType> caption;
  for (auto c : {std::pair{0.25, 0}, {0.5, 2}, {0.75, 2}}) {
    caption.SetRatio(c.first);
    EXPECT_EQ(caption.GetIndex(), c.second) << c.first;
  }
  // The changed flag is set even when the index stays.
  check.SetAvailableValue(2);
  check.m_Storage.SetChanged(false);
  EXPECT_FALSE(check.SetRatio(0.9));
  EXPECT_TRUE(check.m_Storage.IsChanged());
}

TEST(EnumValue, StepsAreClampedAndAlwaysAssign) {
  const struct {
    int start;
    int amount;
    int index;
  } increases[] = {{1, 1, 2}, {1, 3, 2}, {1, 4, 2}, {1, 8, 3}, {4, -9, 2}, {2, 0, 2}, {3, 400, 4}, {1, -400, 0}};
  ShadeValue value;
  for (const auto& c : increases) {
    value.SetAvailableValue(c.start);
    value.m_Storage.SetChanged(false);
    EXPECT_EQ(value.Increase(c.amount), c.index != c.start) << c.start << " + " << c.amount;
    EXPECT_EQ(value.GetIndex(), c.index) << c.start << " + " << c.amount;
    EXPECT_TRUE(value.m_Storage.IsChanged()) << c.amount;
  }
  value.SetAvailableValue(3);
  EXPECT_TRUE(value.UpDown(5, 1));
  EXPECT_EQ(value.GetIndex(), 4);
  EXPECT_FALSE(value.UpDown(1, 0));
  EXPECT_TRUE(value.UpDown(-2147483647, 0));
  EXPECT_EQ(value.GetIndex(), 0);
  // A shared number set from outside is held by the next range check.
  int shared = 9;
  ShadeValue bound(&shared);
  EXPECT_EQ(shared, 4);
  shared = -7;
  bound.EnsureRange();
  EXPECT_EQ(shared, 0);
}

TEST(EnumValue, IndicesWithoutKeywordHaveNoTextAndStayInTheList) {
  MValueEnumT<Pointer> value;
  EXPECT_EQ(value.GetAvailableValueCount(), 16);
  value.SetRatio(1.0);
  EXPECT_EQ(value.GetIndex(), 15);
  EXPECT_DOUBLE_EQ(value.GetRatio(), 1.0);
  EXPECT_EQ(Text(value.GetText_()), "");
  EXPECT_EQ(Text(value.GetRatioText(1.0)), "");
  EXPECT_EQ(Text(value.GetRatioText(13.0 / 15)), "hollow");
  for (int index : {14, 15, 16, -1, 1000})
    EXPECT_EQ(Text(value.GetAvailableValueContent(index).GetText()), "") << index;
  // A menu index beyond the list is held to its last entry.
  value.SetAvailableValue(40);
  EXPECT_EQ(value.GetIndex(), 15);
  value.SetAvailableValue(-3);
  EXPECT_EQ(value.GetIndex(), 0);
  // A value number beyond the list, written from outside, reads no keyword either.
  value.m_Storage.SetQuietly(99);
  EXPECT_EQ(Text(value.GetText_()), "");
  EXPECT_DOUBLE_EQ(value.GetRatio(), 1.0);
  value.ParseString("HOLLOW");
  EXPECT_EQ(value.GetIndex(), 13);
}

TEST(EnumValue, StoresKeywordsUnlessAtTheDefault) {
  ShadeValue value;
  value.m_Identifier.SetString(MStringT<60>("Color"));
  value.SetDefault();
  MXmlStoreSave atDefault("settings");
  value.Store(atDefault);
  EXPECT_FALSE(atDefault.GetRoot().HasAttribute("Color"));

  value.SetAvailableValue(3);
  MXmlStoreSave save("settings");
  value.Store(save);
  ASSERT_TRUE(save.GetRoot().HasAttribute("Color"));
  EXPECT_EQ(Text(save.GetRoot().GetAttribute().GetString()), "green");

  MXmlItem tree("settings");
  tree.SetAttribute("Color", MVariant("BLUE"));
  MXmlStore load(0, &tree);
  value.Store(load);
  EXPECT_EQ(value.GetIndex(), 4);
  MXmlItem empty("settings");
  MXmlStore loadEmpty(0, &empty);
  value.Store(loadEmpty);
  EXPECT_EQ(value.GetIndex(), 1);
}
