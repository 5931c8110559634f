/*
 * Checks the variant type: its tagged binary form, the conversions between kinds, comparison and
 * the ownership of buffers. Saved and Loaded carry a value to bytes and back, and the tests
 * compare the exact bytes as well as the value read. Saving picks the tag by the value, so the
 * kind may change on the way, and equality is judged by Compare and not by the type. Damaged bytes
 * must raise an exception instead of being read past their end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "IoTestSupport.h"
#include "io/MVariant.h"

namespace {
// The inner scope matters: the writer hands its buffered bytes to the stream when it is destroyed,
// and the stream is read after that.
std::string Saved(const MVariant& value) {
  MMemoryStream stream;
  {
    MStreamWriter writer(&stream, 64);
    value.Save(writer);
  }
  return BytesOf(stream);
}

MVariant Loaded(const std::string& bytes, long long* end = nullptr) {
  MBuffer buffer;
  buffer.Attach(const_cast<char*>(bytes.data()), static_cast<long long>(bytes.size()));
  MVariant value;
  // Load returns the offset just behind the value, which shows whether exactly the saved bytes
  // were used.
  long long position = value.Load(buffer, 0);
  if (end) *end = position;
  return value;
}
}  // namespace

TEST(Variant, BinaryFormByValue) {
  struct Case {
    MVariant value;
    std::string bytes;
  };
  // Integers take the narrowest width that holds them, low byte first: -129 misses 8 bits and
  // becomes 7F FF, and 1 << 31 misses the signed 32 bits and takes eight bytes. A text goes out
  // with one byte for each unit and a closing zero as long as its units fit in 8 bits, otherwise
  // as UTF-8 behind a four-byte length.
  const Case cases[] = {
      {MVariant(int64_t(5)), std::string("1\x05", 2)},
      {MVariant(int32_t(-129)), std::string("2\x7F\xFF", 3)},
      {MVariant(int64_t(1) << 31), std::string("8\x00\x00\x00\x80\x00\x00\x00\x00", 9)},
      {MVariant(int16_t(40000 - 65536)), std::string("2\x40\x9C", 3)},
      {MVariant(int32_t(70000)), std::string("4\x70\x11\x01\x00", 5)},
      {MVariant("abc"), std::string("sabc\0", 5)},
      {MVariant(TextOf(u"\u00e9")), std::string("s\xE9\0", 3)},
      {MVariant(TextOf(u"\u20ac")), std::string("u\x03\x00\x00\x00\xE2\x82\xAC", 8)},
      {MVariant(), std::string("s\0", 2)},
      {MVariant(1.5f), std::string("f\x00\x00\xC0\x3F", 5)},
      {MVariant(2.0), std::string("d\x00\x00\x00\x00\x00\x00\x00\x40", 9)},
      {MVariant("xy", 2), std::string("b\x02\x00\x00\x00xy", 7)},
  };
  for (const Case& c : cases) {
    std::string bytes = Saved(c.value);
    EXPECT_EQ(bytes, c.bytes) << Ascii(c.value.GetString());
    long long end = 0;
    MVariant back = Loaded(bytes, &end);
    EXPECT_EQ(end, static_cast<long long>(bytes.size()));
    EXPECT_EQ(back.Compare(c.value), 0) << Ascii(c.value.GetString());
  }
  EXPECT_EQ(Loaded(std::string("1\x05", 2)).GetType(), MVariant::kInt8);  // the tag decides the kind
}

TEST(Variant, CompressedBufferStaysCompressed) {
  std::string content(5000, 'r');
  MVariant value;
  value.SetBuffer(content.data(), static_cast<long long>(content.size()), 1);
  EXPECT_TRUE(value.IsCompressed());
  std::string bytes = Saved(value);
  EXPECT_EQ(bytes[0], 'z');
  MVariant back = Loaded(bytes);
  MMemoryStream out;
  // The content comes out inflated, and the last argument limits the bytes delivered: 100 of the
  // 5000 arrive below.
  EXPECT_EQ(back.GetBuffer(out, 0, 0, 1 << 20), 5000);
  EXPECT_EQ(BytesOf(out), content);
  MMemoryStream limited;
  EXPECT_EQ(back.GetBuffer(limited, 0, 0, 100), 100);

  MVariant none;
  // With a size of 0 the pointer's content is ignored and the variant becomes an empty text, not
  // an empty buffer.
  none.SetBuffer("x", 0, 1);
  EXPECT_EQ(none.GetType(), MVariant::kString);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(Loaded(std::string("b\0\0\0\0", 5)).IsEmpty());
}

TEST(Variant, DamagedBinaryFormThrows) {
  struct Case {
    std::string bytes;
    const char* message;
  };
  // A stored length is not to be believed: 16 is announced where 3 bytes follow, and the
  // eight-byte length is so large that adding it to a position would overflow. The length field
  // can be cut off as well, as in the row with a single byte after "b".
  const Case cases[] = {
      {"x", "Unknown variant type."},
      {std::string("b\x10\x00\x00\x00" "abc", 8), "Data range not available."},
      {std::string("b\xFF\xFF\xFF\xFF", 5), "Data range not available."},
      {std::string("B\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F" "a", 10), "Data range not available."},
      {std::string("u\x05\x00\x00\x00" "ab", 7), "Data range not available."},
      {std::string("4\x01\x02", 3), "Data range not available."},
      {std::string("b\x01", 2), "Data range not available."},
      {"sabc", "Not a terminated string for GetStringLength."},
      {"", "Data range not available."},
  };
  for (const Case& c : cases) ExpectThrows([&] { Loaded(c.bytes); }, c.message, 0);
}

TEST(Variant, Getters) {
  // Halves go to the even neighbour: 3.5 gives 4 and 2.5 gives 2.
  EXPECT_EQ(MVariant(3.5).GetInt16(), 4);
  EXPECT_EQ(MVariant(2.5).GetInt16(), 2);
  EXPECT_EQ(Ascii(MVariant(1.0 / 3.0).GetString()), "0.333333333333");
  EXPECT_EQ(MVariant("1,5").GetDouble(), 1.5);
  EXPECT_EQ(MVariant("abc").GetDouble(), 0);
  // The low byte of 256 is 0, yet the integer gives 1 and so stays nonzero. The same number as a
  // text gives 0.
  EXPECT_EQ(MVariant(int32_t(256)).GetInt8(), 1);
  EXPECT_EQ(MVariant("256").GetInt8(), 0);
  EXPECT_EQ(MVariant(int8_t(-3)).GetInt8(), -3);
  EXPECT_EQ(MVariant(1e-11).GetInt8(), 0);
  // Here the value is cut to its low 16 bits, which leaves 4464.
  EXPECT_EQ(MVariant(int32_t(70000)).GetInt16(), 70000 - 65536);
  EXPECT_EQ(Ascii(MVariant(-1e-7f).GetString()), "0.000000");
  EXPECT_EQ(Ascii(MVariant(1e20).GetString()), "1e+20");
  EXPECT_EQ(Ascii(MVariant("abc", 3).GetString()), "$YWJj");

  struct Parse {
    const char* text;
    int32_t value;
  };
  // Digits are read up to the first other character. A leading blank or plus sign already counts
  // as one, so " 5" and "+4" give 0.
  const Parse parses[] = {{"", 0}, {"abc", 0}, {" 5", 0}, {"3.7", 3}, {"-12x", -12}, {"+4", 0}};
  for (const Parse& p : parses) EXPECT_EQ(MVariant(p.text).GetInt32(), p.value) << p.text;
  EXPECT_EQ(MVariant("70000").GetInt16(), 70000 - 65536);
}

TEST(Variant, Int64OfRealsSaturates) {
  EXPECT_EQ(MVariant(5e9).GetInt64(), 5000000000LL);
  EXPECT_EQ(MVariant(-2.5f).GetInt64(), -2);
  // Reals beyond the range stop at its ends and a NaN gives 0; a bare cast of either is undefined
  // in C++.
  EXPECT_EQ(MVariant(1e30).GetInt64(), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(MVariant(-1e30f).GetInt64(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(MVariant(std::nan("")).GetInt64(), 0);
  EXPECT_EQ(MVariant(std::nan("")).GetInt32(), 0);
}

TEST(Variant, Compare) {
  // Reals are compared with a tolerance: a difference of 1e-11 counts as equal.
  EXPECT_EQ(MVariant(1.0f).Compare(MVariant(1.00000000001)), 0);
  // By code, "a" (97) lies behind "B" (66), so this order does not ignore case. The accent in the
  // next line, in contrast, makes no difference.
  EXPECT_GT(MVariant("a").Compare(MVariant("B")), 0);
  EXPECT_EQ(MVariant(TextOf(u"\u00e9")).Compare(MVariant("e")), 0);
  EXPECT_EQ(MVariant(int8_t(5)).Compare(MVariant("5")), 0);
  EXPECT_EQ(MVariant(int8_t(5)).Compare(MVariant(int32_t(5))), 0);
  // The result is exactly 1, not the difference of 10.
  EXPECT_EQ(MVariant(int64_t(3)).Compare(MVariant(int64_t(-7))), 1);
  EXPECT_LT(MVariant("ab", 2).Compare(MVariant("abc", 3)), 0);
  EXPECT_GT(MVariant("b", 1).Compare(MVariant("a", 1)), 0);
}

TEST(Variant, StringsAsBuffers) {
  MMemoryStream raw;
  EXPECT_EQ(MVariant("$YWJj").GetBuffer(raw, 1, 1, 100), 3);  // not zlib: delivered as decoded
  EXPECT_EQ(BytesOf(raw), "abc");

  MVariant compressed;
  compressed.SetBuffer("hello", 5, 1);
  MVariant text(compressed.GetString());  // "$" and the Base64 of the zlib bytes
  MMemoryStream inflated;
  EXPECT_EQ(text.GetBuffer(inflated, 1, 1, 100), 5);
  EXPECT_EQ(BytesOf(inflated), "hello");
  MMemoryStream hexa;
  // Without a "$" the text is hexadecimal for "AB", and the limit of 1 lets just the first byte
  // through.
  EXPECT_EQ(MVariant("4142").GetBuffer(hexa, 0, 1, 1), 1);
  EXPECT_EQ(BytesOf(hexa), "A");
  MMemoryStream none;
  ExpectThrows([&] { MVariant(2.0).GetBuffer(none, 0, 0, 10); }, "Not a buffer variant.", 0);
}

TEST(Variant, CopiesOwnTheirBytes) {
  MVariant source("abc", 3);
  MVariant copy(source);
  // Writes straight into the copy's bytes; if the two shared one block, the source would no longer
  // encode "abc".
  const_cast<MBuffer*>(copy.GetBufferObject())->m_Data[0] = 'x';
  EXPECT_EQ(Ascii(source.GetString()), "$YWJj");
  copy = MVariant(7.0);
  EXPECT_EQ(copy.GetBufferObject(), nullptr);
  // The variant holds the number 7 at this point, which the text replaces: the result is "z" and
  // not "7z". Only a variant that is a text already gets longer.
  copy.AppendString("z");
  EXPECT_EQ(Ascii(copy.GetString()), "z");
  copy.AppendString("y");
  EXPECT_EQ(Ascii(copy.GetString()), "zy");
}
