/*
 * Format strings are filled with text, integer and floating-point arguments and the results
 * compared as UTF-8. Format reads the pattern first, arg then supplies the values in order, and
 * the formatter converts to a string where one is expected. Broken patterns must throw, a filled
 * formatter must serve as an exception message, and the last test covers the buffered builder.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel/MStringFormatter.h"

namespace {

// The 0 asks for no terminator, so m_Size counts just the bytes of the text.
std::string Utf8(const MString& text) {
  MBuffer buffer = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(buffer.m_Data), buffer.m_Size);
}

TEST(StringFormatter, TextArgumentsGoToTheirPlaceholders) {
  struct Case {
    const char* format;
    std::vector<const char*> args;
    const char* expected;
  } cases[] = {
      {"Value: {0}", {"x"}, "Value: x"},  {"plain", {}, "plain"},          {"{{0}}", {}, "{0}"},
      {"}}", {}, "}"},                    {"a}b", {}, "ab"},               {"{0}{1}", {"a", "b"}, "ab"},
      {"{1}{0}", {"a", "b"}, "ba"},       {"{2}{0}{1}", {"a", "b", "c"}, "cab"},
      {"{0} and {1}", {"a"}, "a and "},   {"{}", {"z"}, "z"},              {"end}", {}, "end}"},
      {"{40}{0}", {"a", "b"}, "a"},       {"{-1}x{0}", {"a"}, "xa"},       {"{0}", {"a", "b", "c"}, "a"},
  };
  for (const Case& c : cases) {
    MStringFormatter formatter = MString::Format(c.format);
    // Arguments take numbers in the order they are added. A placeholder without an argument yields
    // nothing, so "{0} and {1}" with "a" gives "a and ", and surplus arguments are ignored.
    for (const char* text : c.args) formatter.arg(text);
    EXPECT_EQ(Utf8(formatter), c.expected) << c.format;
  }
}

TEST(StringFormatter, LongLiteralRunsAreCopiedInOrder) {
  std::string literal;
  // The cycling alphabet makes a lost or swapped stretch visible, which a run of one letter would
  // hide.
  for (int i = 0; i < 700; ++i) literal += static_cast<char>('a' + i % 26);
  MString format;
  format.SetText8(literal.c_str(), static_cast<int>(literal.size()));
  format << "{0}";
  EXPECT_EQ(Utf8(MString::Format(format).arg("!")), literal + "!");
}

TEST(StringFormatter, IntegersFollowWidthFillSignAndBase) {
  struct Case {
    const char* format;
    long long value;
    const char* expected;
  } cases[] = {
      {"{0:02}", 5, "05"},  {"{0:02}", 123, "123"}, {"{0:02}", -5, "-05"}, {"{0 3}", 7, "  7"},
      {"{0:2}", 5, "5"},    {"{0x;02}", 10, "0A"},  {"{0x}", 255, "FF"},   {"{0+}", 3, "+3"},
      {"{0+}", 0, "0"},     {"{0+}", -3, "-3"},     {"{1;03}", 0, ""},
  };
  // The width counts digits and not the sign, so -5 with "02" gives "-05". A plus is shown for
  // positive values but not for 0. "{1;03}" asks for a second argument that is not given, hence
  // the empty text.
  for (const Case& c : cases) EXPECT_EQ(Utf8(MString::Format(c.format).arg(c.value)), c.expected) << c.format;
  EXPECT_EQ(Utf8(MString::Format("{0+}").arg(0ULL)), "0");
  EXPECT_EQ(Utf8(MString::Format("{0+}").arg(3ULL)), "+3");
  // The largest unsigned value would print as -1 if it passed through a signed type.
  EXPECT_EQ(Utf8(MString::Format("{0}").arg(18446744073709551615ULL)), "18446744073709551615");
  EXPECT_EQ(Utf8(MString::Format("{0x}").arg(18446744073709551615ULL)), "FFFFFFFFFFFFFFFF");
}

TEST(StringFormatter, DoublesFollowDecimals) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"{0}", 2.5, "2.5000"},          {"{0.0}", 2.5, "2"},       {"{0.0}", 3.5, "4"},
      {"{0.2}", -0.0000001, "0.00"},   {"{0+.1}", 1e-11, "0.0"},  {"{0.12}", 1.0 / 3.0, "0.333333333333"},
      {"{0+.1}", 2.25, "+2.2"},        {"{0;.-2}", 2.5, "2"},
  };
  // Four decimals are the default and exact halves go to the even digit: 2.5 gives "2", 3.5 gives
  // "4". A value that rounds to zero loses its sign, so -0.0000001 gives "0.00".
  for (const Case& c : cases) EXPECT_EQ(Utf8(MString::Format(c.format).arg(c.value)), c.expected) << c.format;
}

TEST(StringFormatter, PlaceholderCutOffByTheEndThrows) {
  for (const char* format : {"{0", "{0:02", "abc{", "{0x;"}) {
    try {
      // The error comes from Format itself, before an argument is supplied.
      MString::Format(format);
      FAIL() << format;
    } catch (const MException& exception) {
      EXPECT_EQ(Utf8(exception.m_Message), "Formatting string ends in an argument specification.");
      EXPECT_EQ(exception.m_Code, 0);
    }
  }
  EXPECT_NO_THROW(MString::Format("x{0}"));
}

TEST(StringFormatter, ExceptionsTakeAFilledFormatter) {
  MException exception("", MString::Format("Could not find required attribute ({0}).").arg("id"), 3);
  EXPECT_EQ(Utf8(exception.m_Message), "Could not find required attribute (id).");
  EXPECT_EQ(exception.m_Code, 3);
}

TEST(StringBuilder, FlushesInBatchesAndOnDestruction) {
  MString target("start:");
  {
    // The builder writes through this pointer, so the target must outlive it.
    MStringBuilder builder(&target);
    for (int i = 0; i < 300; ++i) builder.Append(MChar('a' + i % 3));
    // The first 255 characters have arrived and 45 still wait in the builder. Leaving the block
    // delivers them: 6 + 300 = 306.
    EXPECT_EQ(target.GetLength(), 6 + 255);
  }
  EXPECT_EQ(target.GetLength(), 306);
  EXPECT_EQ(Utf8(target).substr(0, 9), "start:abc");
}

}  // namespace
