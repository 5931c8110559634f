// List values and powers of two.
#include <gtest/gtest.h>

#include <string>

#include "params/MValueList.h"

namespace {

// The closing null is not an entry: SetTable is given a count of 3 for these names and 1 for
// kSingle.
const char* const kModes[] = {"Robust", "Spectrum", "Loudest frequency", nullptr};
const char* const kSingle[] = {"Only", nullptr};

// Builds the string from m_Size, not up to a zero byte. The buffer stays in a local variable until
// its bytes are copied.
std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// Each test starts with a fresh list of three names at index 0.
class ModeList : public ::testing::Test {
 protected:
  void SetUp() override { list.SetTable(kModes, 3); }
  MValueStaticStringList list;
};

// The bounds are plain fields, so OnRangeChanged has to follow their assignment before the value
// is used.
void SetRange(MValueIntPow2& value, int minimum, int maximum) {
  value.m_Minimum = minimum;
  value.m_Maximum = maximum;
  value.OnRangeChanged();
}

}  // namespace

TEST_F(ModeList, RatiosMapToEqualBands) {
  // Each band is a third wide: 0.3 * 3 = 0.9 lies in band 0, 0.34 * 3 = 1.02 in band 1, and 1.0
  // gives 3, which is held at the last index, 2.
  const std::pair<double, int> cases[] = {{0.0, 0}, {0.3, 0}, {0.34, 1}, {0.5, 1}, {0.66, 1},
                                          {0.67, 2}, {1.0, 2}, {7.0, 2}, {-3.0, 0}};
  for (const auto& [ratio, index] : cases) {
    list.SetRatio(ratio);
    EXPECT_EQ(list.GetIndex(), index) << ratio;
    EXPECT_EQ(Text(list.GetRatioText(ratio)), kModes[index]) << ratio;
  }
  // Reading back divides the index by the count less one, so index 1 gives 1 / 2. A ratio of 0.34
  // would also come back as 0.5.
  list.SetRatio(0.5);
  EXPECT_EQ(list.GetRatio(), 0.5);
  list.SetRatio(1);
  EXPECT_EQ(list.GetRatio(), 1);
  EXPECT_EQ(Text(list.GetRatioText(0.0)), "Robust");
}

TEST_F(ModeList, NamesAreFoundIgnoringCaseAndAccents) {
  EXPECT_TRUE(list.SetText_("loudest FREQUENCY"));
  EXPECT_EQ(list.GetIndex(), 2);
  EXPECT_EQ(Text(list.GetText()), "Loudest frequency");
  MStringT<60> accented;
  // The cast passes the UTF-16 code units; the accented e still matches the plain one in
  // "Spectrum".
  accented = reinterpret_cast<const unsigned short*>(u"Sp\u00e9ctrum");
  EXPECT_TRUE(list.SetText_(accented));
  EXPECT_EQ(list.GetIndex(), 1);
  // Unknown names, prefixes and longer texts leave the index alone.
  for (const char* text : {"Spectral", "Spec", "Spectrum ", ""}) {
    EXPECT_FALSE(list.SetText_(text)) << text;
    EXPECT_EQ(list.GetIndex(), 1) << text;
    // A miss gives ratio 0, the same as the first entry; only the false from SetText_ tells the
    // two apart.
    EXPECT_EQ(list.ParseRatioText(text), 0) << text;
  }
  EXPECT_EQ(list.ParseRatioText("spectrum"), 0.5);
  EXPECT_EQ(list.GetIndex(), 1);
}

TEST_F(ModeList, SteppingMovesWholeEntries) {
  // The acceleration of 5 has no effect here: the list moves by the first argument, one entry.
  EXPECT_TRUE(list.UpDown(1, 5));
  EXPECT_EQ(list.GetIndex(), 1);
  EXPECT_TRUE(list.Increase(9));  // 9 / 4 = 2 entries, held at the last
  EXPECT_EQ(list.GetIndex(), 2);
  EXPECT_FALSE(list.Increase(1));
  // -1 / 4 is 0 in whole numbers, yet any non-zero amount moves at least one entry, here from 2 to
  // 1.
  EXPECT_TRUE(list.Increase(-1));
  EXPECT_EQ(list.GetIndex(), 1);
  EXPECT_FALSE(list.Increase(0));
  EXPECT_TRUE(list.UpDown(-2147483647, 0));
  EXPECT_EQ(list.GetIndex(), 0);
}

TEST_F(ModeList, StoresTheNameUnlessDefault) {
  list.m_Identifier.SetString(MStringT<60>("Mode"));
  list.m_Default = 0;
  MXmlStoreSave save("settings");
  // Store works in both directions: with MXmlStoreSave it writes the attribute, with MXmlStore it
  // reads it.
  list.Store(save);
  EXPECT_EQ(save.GetRoot().GetAttributeCount(), 0);
  list.SetRatio(1);
  list.Store(save);
  EXPECT_EQ(Text(save.GetRoot().GetAttribute("Mode", "")), "Loudest frequency");

  MValueStaticStringList loaded;
  loaded.SetTable(kModes, 3);
  loaded.m_Identifier.SetString(MStringT<60>("Mode"));
  MXmlStore load(0, &save.GetRoot());
  loaded.Store(load);
  EXPECT_EQ(loaded.GetIndex(), 2);

  save.GetRoot().SetAttribute("Mode", MVariant("Vanished mode"));
  loaded.Store(load);
  EXPECT_EQ(loaded.GetIndex(), 2);  // an unknown name changes nothing
  MXmlItem empty("settings");
  MXmlStore loadEmpty(0, &empty);
  // A missing attribute restores the default, index 0, whereas the unknown name above kept index
  // 2.
  loaded.Store(loadEmpty);
  EXPECT_EQ(loaded.GetIndex(), 0);
}

TEST_F(ModeList, AvailableValuesAreTheEntriesHeldInRange) {
  EXPECT_TRUE(list.m_AvailableValues);
  EXPECT_EQ(list.GetAvailableValueCount(), 3);
  EXPECT_EQ(Text(list.GetAvailableValueContent(1).GetText()), "Spectrum");
  EXPECT_TRUE(list.SetAvailableValue(2));
  EXPECT_EQ(list.GetIndex(), 2);
  // Out-of-range indices are held within the list, so the name table is never read
  // outside its entries.
  EXPECT_TRUE(list.SetAvailableValue(-5));
  EXPECT_EQ(list.GetIndex(), 0);
  EXPECT_TRUE(list.SetAvailableValue(1000));
  EXPECT_EQ(list.GetIndex(), 2);
  EXPECT_EQ(Text(list.GetText()), "Loudest frequency");
}

TEST(ValueList, EmptyAndOneEntryListsHaveRatioZero) {
  MValueStaticStringList empty;
  // Writes the index straight into the storage, past the range check, so that EnsureRange has
  // something to correct.
  empty.m_Storage.Set(4);
  empty.EnsureRange();
  EXPECT_EQ(empty.GetIndex(), 0);
  EXPECT_EQ(Text(empty.GetText_()), "");
  EXPECT_EQ(empty.GetRatio(), 0);
  // Cleared first, so a set flag afterwards can only come from EnsureRange.
  empty.m_Storage.SetChanged(false);
  empty.EnsureRange();
  EXPECT_TRUE(empty.m_Storage.IsChanged());  // an empty list always writes its 0

  MValueStaticStringList single;
  single.SetTable(kSingle, 1);
  EXPECT_EQ(single.GetRatio(), 0);  // not 0/0
  EXPECT_EQ(single.ParseRatioText("only"), 0);
  single.SetRatio(0.9);
  EXPECT_EQ(single.GetIndex(), 0);
  EXPECT_EQ(Text(single.GetRatioText(0.9)), "Only");
}

TEST(ValueIntPow2, TextsArePowersOfTwo) {
  MValueIntPow2 size;
  // The range is in exponents: 6 to 12 stands for 64 to 4096.
  SetRange(size, 6, 12);
  size.SetValue(10);
  EXPECT_EQ(Text(size.GetText()), "1024");
  EXPECT_EQ(Text(size.GetString()), "10");  // the storage text is the exponent
  // 1000 lies between 512 and 1024 and is rounded down to the lower power, exponent 9.
  EXPECT_TRUE(size.SetText_("1000"));
  EXPECT_EQ(size.GetValue(), 9);
  EXPECT_EQ(Text(size.GetText()), "512");
  for (const char* text : {"1", "0", "-64", "size"}) {
    size.SetValue(9);
    size.SetText_(text);
    EXPECT_EQ(size.GetValue(), 6) << text;  // exponent 0, raised to the minimum
  }
  EXPECT_EQ(Text(size.GetRatioText(0)), "64");
  // Ratios are linear in the exponent, not in the size: 6 + 0.5 * 6 = 9, and 2 to the 9th is 512.
  EXPECT_EQ(Text(size.GetRatioText(0.5)), "512");
  EXPECT_EQ(Text(size.GetRatioText(1)), "4096");
  // 2048 is exponent 11, so the ratio is (11 - 6) / (12 - 6). The value keeps the 6 left by the
  // loop, as parsing a ratio assigns nothing.
  EXPECT_DOUBLE_EQ(size.ParseRatioText("2048"), 5.0 / 6.0);
  EXPECT_EQ(size.GetValue(), 6);
  size.m_Format = "{0} samples";
  EXPECT_EQ(Text(size.GetText()), "64 samples");
}

TEST(ValueIntPow2, ExponentsAreHeldToThirty) {
  MValueIntPow2 size;
  SetRange(size, 0, 40);
  size.SetValue(35);
  // The range admits 35, but the text uses at most exponent 30, the largest power of two that a
  // 32-bit int can hold.
  EXPECT_EQ(Text(size.GetText()), "1073741824");
  EXPECT_EQ(Text(size.GetRatioText(1)), "1073741824");
  EXPECT_EQ(Text(size.GetRatioText(1e300)), "1073741824");
  EXPECT_EQ(Text(size.GetRatioText(-1)), "1");
  // This is one less than 2 to the 31st, so rounding down gives exponent 30.
  EXPECT_TRUE(size.SetText_("2147483647"));
  EXPECT_EQ(size.GetValue(), 30);
  SetRange(size, -4, 2);
  size.SetValue(-3);
  // Negative exponents are shown as exponent 0, which gives 1.
  EXPECT_EQ(Text(size.GetText()), "1");
}
