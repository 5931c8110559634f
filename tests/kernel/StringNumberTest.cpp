/*
 * Covers conversion between strings and numbers, and between strings and byte encodings. Numbers
 * are written into released strings and read back from both 8-bit and 16-bit text, including the
 * limits of their types. The encoding tests check the bytes and also whether a buffer refers to
 * the string's storage or has its own, since that decides how long the string must live. Variants
 * of several kinds are assigned at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <climits>

#include "io/MVariant.h"
#include "kernel/MString.h"
#include "StringTestSupport.h"

namespace {
std::string IntText(long long value, char base, char minimum, char fill) {
  MStringT<60> s;
  // The string is released first, so it holds no text when InitializeInt builds the number in it.
  s.Release();
  s.InitializeInt(value, base, minimum, MChar(static_cast<unsigned char>(fill)));
  return Utf8(s);
}
std::string FloatText(double value, char decimals) {
  MStringT<60> s;
  s.Release();
  s.InitializeFloat(value, decimals);
  return Utf8(s);
}
}  // namespace

TEST(NumberText, IntegersWithMinimumDigitsFillAndSign) {
  // The minimum counts digits without the sign, and the fill goes between sign and digits, hence
  // "-005" and "-  5".
  EXPECT_EQ(IntText(-5, 10, 3, '0'), "-005");
  EXPECT_EQ(IntText(-5, 10, 3, ' '), "-  5");
  EXPECT_EQ(IntText(0, 10, 0, ' '), "0");
  EXPECT_EQ(IntText(255, 16, 4, '0'), "00FF");
  EXPECT_EQ(IntText(-42, 10, 5, '0'), "-00042");
  EXPECT_EQ(IntText(LLONG_MIN, 10, 0, ' '), "-9223372036854775808");
  EXPECT_EQ(IntText(-1, 2, 0, ' ').size(), 2u);
  // The lowest 64-bit value has no positive counterpart, so its digits cannot come from plain
  // negation. In base 2 it is also the longest text without fill: a sign and 64 digits.
  EXPECT_EQ(IntText(LLONG_MIN, 2, 0, ' '), "-1" + std::string(63, '0'));
  // Texts longer than the inline room go to a heap block.
  MStringT<4> small;
  small.Release();
  small.InitializeInt(12345, 10, 0, MChar(' '));
  EXPECT_EQ(small.GetStorageMode(), MStringT<4>::kHeap);
  EXPECT_EQ(Utf8(small), "12345");
}

TEST(NumberText, DoublesByDecimalCount) {
  struct Case {
    double value;
    char decimals;
    const char* text;
  };
  const Case cases[] = {
      {2.5, 0, "2"},         {3.5, 0, "4"},          {-2.5, 0, "-2"},          {2.5, 4, "2.5000"},
      {0.1, 4, "0.1000"},    {0.0000004, 2, "0.00"}, {-0.0000004, 2, "0.00"},  {1234.5678, 12, "1234.5678"},
      {1e20, 12, "1e+20"},   {-0.5, 1, "-0.5"},      {1e10, 0, "-2147483648"}, {NAN, 0, "-2147483648"},
      {-1e300, 0, "-2147483648"},
  };
  // With 0 decimals the value becomes a 32-bit integer with halves going to even, so 1e10 and NAN
  // give the lowest int. With 12 decimals trailing zeros are dropped and large values use an
  // exponent. A negative value that rounds to zero shows no minus.
  for (const Case& c : cases) EXPECT_EQ(FloatText(c.value, c.decimals), c.text) << c.value << " " << int(c.decimals);
  MStringT<60> assigned;
  assigned = 1.0;
  EXPECT_EQ(Utf8(assigned), "1.0000");
}

TEST(NumberText, GetDoubleReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"  -2,5e3xyz", -2500.0}, {"abc", 0.0}, {"", 0.0}, {"1,5", 1.5}, {"1,234.5", 1.234},
      {"+7", 7.0},              {"0x10", 16.0}, {"1e", 1.0}, {"\t3.25", 3.25},
  };
  for (const Case& c : cases) {
    // Comma and point both serve as the decimal separator, and a second one ends the number:
    // "1,234.5" is 1.234. An exponent without digits is ignored, so "1e" is 1.
    EXPECT_DOUBLE_EQ(MStringT<60>(c.text).GetDouble(), c.value) << c.text;
    MStringT<60> units(c.text);
    units.PrepareToModifyAndResize(units.GetLength());
    EXPECT_DOUBLE_EQ(units.GetDouble(), c.value) << c.text << " as UTF-16";
  }
  EXPECT_TRUE(std::isinf(MStringT<60>("1e999").GetDouble()));
  EXPECT_DOUBLE_EQ(Repeat('1', 300).GetDouble(), std::strtod(std::string(300, '1').c_str(), nullptr));
  // A unit beyond Latin-1 reads as the ASCII byte of its base letter, ending the number.
  EXPECT_DOUBLE_EQ(Units(u"12\u01075").GetDouble(), 12.0);
}

TEST(NumberText, GetInt32ReadsSignAndDigitsOfTheBase) {
  struct Case {
    const char* text;
    int base;
    int value;
    int consumed;
  };
  const Case cases[] = {
      {"-12ab", 10, -12, 3}, {"1fZ", 16, 31, 2}, {"-", 10, 0, 1},      {"xyz", 10, 0, 0},
      {"+5", 10, 0, 0},      {"FF", 16, 255, 2}, {"19", 8, 1, 1},       {"4294967297", 10, 1, 10},
      {"-2147483648", 10, INT_MIN, 11},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that the count is written even when nothing was read.
    int consumed = -1;
    // The count includes the minus, so "-" gives 0 with 1 consumed and "xyz" gives 0 with 0
    // consumed. Overflow wraps: 4294967297 is 2^32 + 1 and gives 1, with all 10 digits consumed.
    EXPECT_EQ(MStringT<60>(c.text).GetInt32(c.base, &consumed), c.value) << c.text;
    EXPECT_EQ(consumed, c.consumed) << c.text;
  }
  EXPECT_EQ(MStringT<60>("77").GetInt32(10, nullptr), 77);
}

TEST(StringEncoding, BuffersReferToStorageWhereTheFormAllows) {
  MStringT<60> inlineText("abc");
  inlineText.PrepareToModifyAndResize(3);
  MBuffer utf16 = inlineText.GetUTF16(1);
  EXPECT_TRUE(utf16.IsAttached());
  // Three units and one terminator make 4 * 2 = 8 bytes. The buffer points into the string, so the
  // string must stay alive and unchanged while it is used.
  EXPECT_EQ(utf16.GetSize(), 8);
  EXPECT_EQ(utf16.GetData(), reinterpret_cast<const unsigned char*>(inlineText.GetUnits()));

  MStringT<60> constant("abc");
  MBuffer utf8 = constant.GetUTF8(1);
  EXPECT_TRUE(utf8.IsAttached());
  EXPECT_EQ(utf8.GetSize(), 4);
  EXPECT_EQ(utf8.GetData(), reinterpret_cast<const unsigned char*>(constant.GetConstantText()));
  MBuffer wide = constant.GetUTF16(0);
  // Widening 8-bit text needs new memory, so this buffer cannot refer to the string.
  EXPECT_FALSE(wide.IsAttached());
  EXPECT_EQ(wide.GetSize(), 6);
  EXPECT_EQ(reinterpret_cast<const MChar*>(wide.GetData())[2], 'c');

  MBuffer ascii = Units(u"\u00e9\u0107\u4e2d").CreateASCII(1);
  ASSERT_EQ(ascii.GetSize(), 4);
  EXPECT_EQ(ascii.GetData()[0], 0xE9);
  EXPECT_EQ(ascii.GetData()[1], 'c');
  EXPECT_EQ(ascii.GetData()[2], 0x2D);  // no base letter: the low byte
  EXPECT_EQ(ascii.GetData()[3], 0);
  EXPECT_TRUE(constant.GetASCII(0).IsAttached());
  // CreateASCII makes its own bytes even where GetASCII can refer to the constant text.
  EXPECT_FALSE(constant.CreateASCII(0).IsAttached());
}

TEST(StringEncoding, XmlEscapingAndUtf8RoundTrip) {
  MStringT<60> xml("a<b&");
  xml.ConvertToXML();
  // The ampersand that starts an inserted entity must not be escaped again, or "<" would become
  // "&amp;lt;".
  EXPECT_EQ(Utf8(xml), "a&lt;b&amp;");
  MStringT<60> all("&<>'\"\n");
  all.ConvertToXML();
  EXPECT_EQ(Utf8(all), "&amp;&lt;&gt;&apos;&quot;&#10;");

  MStringT<24> name;
  std::string bytes = "Fr\xC3\xA9quence \xF0\x9F\x8E\xB5";
  MBuffer in;
  in.Attach(bytes.data(), static_cast<long long>(bytes.size()));
  name.SetUTF8(in);
  // Ten units up to and including the blank, and two for the note.
  EXPECT_EQ(name.GetLength(), 12);  // the note is a surrogate pair
  EXPECT_EQ(Utf8(name), bytes);
}

TEST(StringEncoding, VariantTextsByKind) {
  MStringT<60> s;
  s = MVariant(int32_t(-17));
  EXPECT_EQ(Utf8(s), "-17");
  s = MVariant(0.5f);
  // A float prints with six fixed decimals, while the double below gets up to twelve.
  EXPECT_EQ(Utf8(s), "0.500000");
  s = MVariant(1.0 / 3.0);
  EXPECT_EQ(Utf8(s), "0.333333333333");
  s = MVariant(MStringT<60>("text"));
  EXPECT_EQ(s.GetStorageMode(), MStringT<60>::kConstant);
  s = MVariant("\x01\x02\x03\x04", 4);
  // Raw bytes become a dollar sign followed by their Base64 form.
  EXPECT_EQ(Utf8(s), "$AQIDBA==");
  MStringT<4> small;
  small = MVariant(int64_t(1234567));
  EXPECT_EQ(Utf8(small), "1234567");
  s = MVariant();
  EXPECT_TRUE(s.IsEmpty());
}
