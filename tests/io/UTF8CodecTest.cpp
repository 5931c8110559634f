/*
 * Checks the UTF-8 codec in both directions, on sound text and on damaged input. Decode and Encode
 * wrap the codec so that the tests compare plain standard strings, unit by unit and byte by byte.
 * The last check of the encoder runs a text through both and expects it back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/MEncoding.h"

namespace {
std::u16string Decode(const std::string& bytes) {
  MBuffer buffer;
  // The buffer borrows the string's bytes, which stay alive for the whole call; the cast is needed
  // as Attach takes a pointer to non-const data.
  buffer.Attach(const_cast<char*>(bytes.data()), static_cast<long long>(bytes.size()));
  MStringT<60> text = MEncoding::UTF8Codec::Decode(buffer);
  std::u16string units;
  for (int i = 0; i < text.GetLength(); ++i) units.push_back(static_cast<char16_t>(text[i]));
  return units;
}
std::string Encode(const std::u16string& units, char terminate = 0) {
  MStringT<60> text;
  text.SetUnits(reinterpret_cast<const MChar*>(units.data()), static_cast<int>(units.size()));
  MBuffer buffer = MEncoding::UTF8Codec::Encode(text, terminate);
  EXPECT_FALSE(buffer.IsAttached());
  return std::string(reinterpret_cast<const char*>(buffer.m_Data), static_cast<size_t>(buffer.m_Size));
}
}  // namespace

TEST(UTF8Codec, DecodesValidAndDamagedInput) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  // A broken sequence gives the single unit 1, however many of its bytes were there: E2 82 at the
  // end gives one unit, not two.
  const Case cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
      {"\xEF\xBB\xBF" "a\xEF\xBB\xBF" "b", u"ab"},  // byte-order marks dropped
      {"\xC3" "a", u"\u0001a"},                   // broken sequence, next byte kept
      {"\xE2\x82", u"\u0001"},                     // broken off by the end
      {"\x80\xBF" "x\xF8\xFF", u"x"},              // stray continuation and F8-FF skipped
      {std::string("ab\0cd", 5), u"ab"},           // a zero byte ends the text
      {"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.units) << c.bytes;
  MBuffer empty;
  EXPECT_EQ(MEncoding::UTF8Codec::Decode(empty).GetLength(), 0);
}

TEST(UTF8Codec, EncodesByUnitRangeAndPairs) {
  EXPECT_EQ(Encode(u"a\u00e9\u20ac"), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Encode(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
  EXPECT_EQ(Encode(u"x\xD800y\xDC00z"), "xyz");              // lone surrogates left out
  // The code point is written as its low byte alone, 41, instead of four bytes.
  EXPECT_EQ(Encode(u"\U0010FE41"), "A");                      // raw-byte code points
  EXPECT_EQ(Encode(u"\U0010FE00"), "\xF4\x8F\xB8\x80");      // just below that range
  // The terminating zero counts in the buffer's size: two letters give 3 bytes.
  EXPECT_EQ(Encode(u"ab", 1), std::string("ab\0", 3));
  EXPECT_EQ(Decode(Encode(u"Fr\u00e9quence \U0001F3B5 \u4e2d")), u"Fr\u00e9quence \U0001F3B5 \u4e2d");
}
