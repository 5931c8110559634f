/*
 * Checks how a scanner cuts a text at the literal characters of a format string and how chained
 * arg calls then turn the cut parts into numbers. The table test compares the parts themselves,
 * while the tests built on MString::Scan look at what the caller's variables hold afterwards. The
 * arg calls take the slots in order from slot 0, so a variable's place in the chain decides which
 * part it gets. Many variables start with a distinct value, so that one left alone can be told
 * from one set to 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/MException.h"
#include "kernel/MStringScanner.h"
#include "StringTestSupport.h"

namespace {

// A reached but empty part stays in the list as "", as for ":5", while an unreached one is absent.
// Using the count as the slot bound relies on formats that number their placeholders 0, 1, 2 in
// order.
std::vector<std::string> Parts(const MStringScanner& scanner) {
  std::vector<std::string> parts;
  for (int i = 0; i < scanner.GetPlaceholdersReached(); ++i) parts.push_back(Utf8(scanner.GetPart(i)));
  return parts;
}

TEST(StringScanner, CutsTheTextWhereThePlaceholdersStand) {
  struct Case {
    const char* format;
    const char* text;
    std::vector<std::string> parts;
  } cases[] = {
      {"{0:02}:{1:02}:{2:02}.{3}", "12:34:56.789", {"12", "34", "56", "789"}},
      {"{0:02}:{1:02}:{2:02}.{3}", "12:34", {"12", "34"}},
      {"{0:04}-{1:02}-{2:02}", "2024-3-7", {"2024", "3", "7"}},
      {"{0} {1}", "a   b", {"a", "b"}},
      {"{0} {1}", "a\t\n b", {"a", "b"}},
      {"{0} {1}", "a", {"a"}},
      {"{0},{1}", "1;2", {"1;2"}},
      {"{0}:{1}", ":5", {"", "5"}},
      {"{{{0}", "{7}", {"7}"}},
      {"{{{0}", "7", {}},
      {"x{0}", "y1", {}},
      {"{0.6},{1.6}", "1.5,-2", {"1.5", "-2"}},
      {"{0}}}{1}", "4}5", {"4", "5"}},
      // The delimiter is the raw format character after "}", even when it escapes another.
      {"{0}} {1}", "4 \t5", {"4 \t5"}},
      {"({0})}", "(9)}", {"9"}},
      {"plain", "plain", {}},
      {"{0}", "", {}},
  };
  // For "{{{0}" the doubled brace is one literal brace, so "{7}" leaves "7}" for slot 0, while "7"
  // fails on its first character and reaches nothing. For "{0},{1}" over "1;2" no comma is found,
  // so slot 0 takes the whole text.
  for (const Case& c : cases) {
    MStringScanner scanner(c.format, c.text);
    EXPECT_EQ(Parts(scanner), c.parts) << c.format << " over " << c.text;
  }
}

TEST(StringScanner, ReadsIntegersInTheSlotBase) {
  long long value = 99;
  MString::Scan("{0x}", "ff").arg(value);
  EXPECT_EQ(value, 255);
  // The sign is read before the base 16 digits: -(1 * 16 + 10) = -26.
  MString::Scan("{0x}", "-1A").arg(value);
  EXPECT_EQ(value, -26);
  MString::Scan("{0}", "12abc").arg(value);
  EXPECT_EQ(value, 12);
  // Without a decimal digit the value becomes 0 instead of keeping the 12 from the call before.
  MString::Scan("{0}", "ff").arg(value);
  EXPECT_EQ(value, 0);
  MString::Scan("{0}", " 5").arg(value);
  EXPECT_EQ(value, 0);  // nothing is skipped before the number
  int narrow = 7;
  MString::Scan("{0}", "-").arg(narrow);
  EXPECT_EQ(narrow, 0);
}

TEST(StringScanner, NarrowIntegersWrapInTheirWidth) {
  char c = 0;
  short s = 0;
  int i = 0;
  long long l = 0;
  // The low bits survive: 300 - 256 = 44, 70000 - 65536 = 4464 and 4294967297 - 2^32 = 1. The last
  // number is the lowest 64-bit value and must come through unchanged.
  MString::Scan("{0} {1} {2} {3}", "300 70000 4294967297 -9223372036854775808").arg(c).arg(s).arg(i).arg(l);
  EXPECT_EQ(c, static_cast<char>(44));
  EXPECT_EQ(s, static_cast<short>(4464));
  EXPECT_EQ(i, 1);
  EXPECT_EQ(l, INT64_MIN);
}

TEST(StringScanner, UnreachedPlaceholdersKeepTheCallersDefaults) {
  int a = -1, b = -1, c = -1, d = -1;
  MString::Scan("{0:02}:{1:02}:{2:02}.{3}", "12:34").arg(a).arg(b).arg(c).arg(d);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{12, 34, -1, -1}));
  int first = 1, second = 2;
  MString::Scan("{0},{1}", "1;2").arg(first).arg(second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

TEST(StringScanner, AnIntWithoutDigitsStopsTheReadingButALongLongDoesNot) {
  int a = 5, b = 5;
  // "abc" sets a to 0 and ends the chain, so b keeps 5 although its part "3" was cut correctly.
  MString::Scan("{0} {1}", "abc 3").arg(a).arg(b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 5);
  long long la = 5, lb = 5;
  MString::Scan("{0} {1}", "abc 3").arg(la).arg(lb);
  EXPECT_EQ(la, 0);
  EXPECT_EQ(lb, 3);
  // An empty part counts as one without digits: x becomes 0 and y is not read.
  int x = 9, y = 9;
  MString::Scan("{0}:{1}", ":5").arg(x).arg(y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 9);
}

TEST(StringScanner, ReadsDoublesWithEitherDecimalPoint) {
  double x = 0;
  float y = 0;
  MString::Scan("{0.6};{1.6}", "1.25;-2,5").arg(x).arg(y);
  EXPECT_EQ(x, 1.25);
  EXPECT_EQ(y, -2.5f);
  double untouched = 3;
  MString::Scan("{0};{1}", "1").arg(x).arg(untouched);
  EXPECT_EQ(untouched, 3);
}

TEST(StringScanner, UnicodeAndConstantTextsScanAlike) {
  int a = 0, b = 0;
  MString::Scan(Units(u"{0}\u00B0{1}"), Units(u"12\u00B034")).arg(a).arg(b);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  // The byte 0xB0 of the constant format has to match the 16-bit unit 0x00B0 of the text;
  // otherwise the part would keep the degree sign.
  MStringScanner scanner("{0}\xB0", Units(u"5\u00B0"));
  EXPECT_EQ(Utf8(scanner.GetPart(0)), "5");
}

TEST(StringScanner, CutOffPlaceholderThrows) {
  // The literal "12" matches the start of "123", so scanning gets as far as the unfinished "{1x".
  for (const char* format : {"{0", "{", "{0:02", "12{1x"}) {
    try {
      MStringScanner scanner(format, "123");
      ADD_FAILURE() << format;
    } catch (const MException& e) {
      EXPECT_EQ(Utf8(e.m_Message), "Formatting string ends in an argument specification.");
      EXPECT_EQ(e.m_Code, 0);
    }
  }
  // A mismatch before the placeholder ends scanning before the format is read there.
  EXPECT_NO_THROW(MStringScanner("x{0", "y"));
}

TEST(StringScanner, NumbersOutsideTheSlotsWriteNothing) {
  // Numbers 40 and -1 have no slot, yet their placeholders still consume "a" and "b" and count as
  // reached, so "c" lands in slot 2.
  MStringScanner scanner("{40} {-1} {2}", "a b c");
  EXPECT_EQ(scanner.GetPlaceholdersReached(), 3);
  EXPECT_EQ(scanner.GetSlotCount(), 3);
  EXPECT_EQ(Utf8(scanner.GetPart(2)), "c");
  EXPECT_TRUE(scanner.GetPart(0).IsEmpty());
  // 33 placeholders: arg calls beyond the 32 slots read nothing.
  std::string format, text;
  for (int i = 0; i < 33; ++i) {
    format += "{" + std::to_string(i % 32) + "} ";
    text += std::to_string(i) + " ";
  }
  MStringScanner many(Repeat('x', 0) << format.c_str(), Repeat('x', 0) << text.c_str());
  long long value = -1;
  // The last call must leave the 31 read from slot 31; starting again at slot 0 would give 0 or
  // 32.
  for (int i = 0; i < 33; ++i) many.arg(value);
  EXPECT_EQ(value, 31);
}

}  // namespace
