/*
 * Checks the text codecs that MEncoding::GetCodec finds by name, converting between bytes and
 * UTF-16 units, reading lines and handling headers. Small helpers wrap strings in buffers or
 * streams and return plain strings, so that a test can state input and result side by side. The
 * codec registry is shared by the whole process: Clear empties it and the next lookup builds it
 * again.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "IoTestSupport.h"
#include "io/MEncoding.h"

namespace {
// The buffer only borrows the bytes of the string, which must therefore outlive it. In Decode the
// string is a parameter that lasts for the whole call.
MBuffer Over(const std::string& bytes) {
  MBuffer buffer;
  buffer.Attach(const_cast<char*>(bytes.data()), static_cast<long long>(bytes.size()));
  return buffer;
}
std::u16string Decode(const char* codec, const std::string& bytes) {
  return Units(MEncoding::GetCodec(codec)->Decode(Over(bytes)));
}
std::string Encode(const char* codec, const std::u16string& text, char terminate = 0) {
  return BytesOf(MEncoding::GetCodec(codec)->Encode(TextOf(text), terminate));
}
std::vector<std::u16string> Lines(const char* codec, const std::string& bytes, bool header = false) {
  MMemoryStream stream;
  stream.Write(bytes.data(), static_cast<long long>(bytes.size()));
  stream.Seek(0, MStream::kSeekFromBeginning);
  MEncoding::Codec* c = MEncoding::GetCodec(codec);
  // The header is taken straight from the stream, so this must happen before the reader starts
  // filling its own buffer from the stream's current position.
  if (header) c->ReadHeader(stream);
  MStreamReader reader(&stream, 3);  // tiny, so refills happen inside lines and units
  std::vector<std::u16string> lines;
  MStringT<60> line;
  while (c->ReadLine(reader, line)) lines.push_back(Units(line));
  return lines;
}
}  // namespace

TEST(Codecs, FoundByName) {
  // An empty name selects the codec called "ascii", yet looking up "ascii" itself fails further
  // down. Other names match regardless of case, and aliases lead to a codec with a different name,
  // such as ISO-8859-1 to windows-1252.
  EXPECT_EQ(Ascii(MEncoding::GetCodec("")->GetName()), "ascii");
  EXPECT_EQ(Ascii(MEncoding::GetCodec("UTF-8")->GetName()), "utf8");
  EXPECT_EQ(Ascii(MEncoding::GetCodec("Utf16")->GetName()), "utf16");
  EXPECT_EQ(Ascii(MEncoding::GetCodec("Latin2")->GetName()), "ISO-8859-2");
  EXPECT_EQ(Ascii(MEncoding::GetCodec("iso 8859-8-i")->GetName()), "ISO-8859-8");
  EXPECT_EQ(Ascii(MEncoding::GetCodec("ISO-8859-1")->GetName()), "windows-1252");
  ExpectThrows([] { MEncoding::GetCodec("ascii"); }, "No codec found for encoding ascii.", 0);
  MEncoding::Clear();
  EXPECT_EQ(Ascii(MEncoding::GetCodec("CP1251")->GetName()), "windows-1251");
}

TEST(Codecs, RegistryBuiltOnceFromManyThreads) {
  MEncoding::Clear();
  std::vector<std::thread> threads;
  // Sized up front so that each thread writes its own element and the vector never reallocates
  // under them.
  std::vector<MEncoding::Codec*> found(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&found, t] {
      found[t] = MEncoding::GetCodec("koi8-u");
      MBuffer bytes = MEncoding::GetCodec("windows-1252")->Encode(TextOf(u"\u20ac"), 0);
      EXPECT_EQ(BytesOf(bytes), "\x80");
    });
  for (std::thread& thread : threads) thread.join();
  // Had two threads each built a registry, the pointers could differ.
  for (MEncoding::Codec* codec : found) EXPECT_EQ(codec, found[0]);
}

TEST(Codecs, UTF8TextCodecDecoding) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // Literals such as "\xC3" "AB" are split because a hex escape takes in every hex digit that
  // follows, including A and B.
  const Case cases[] = {
      {"\xEF\xBB\xBF" "A", u"A"},
      {"\xC3" "AB", u"\u0001B"},  // the A that broke the sequence is consumed
      {"\x80" "A", u"A"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {std::string("A\0B", 3), u"A"},
      {"\xE2\x82", u""},  // incomplete at the end: dropped
  };
  for (const Case& c : cases) EXPECT_EQ(Decode("utf8", c.bytes), c.text) << c.bytes;
}

TEST(Codecs, UTF8TextCodecEncoding) {
  EXPECT_EQ(Encode("utf8", u"\U0001F600A"), "\xF0\x9F\x98\x80" "A");
  EXPECT_EQ(Encode("utf8", u"\xD83D" u"AB"), "B");  // the unit after a lone high surrogate goes too
  EXPECT_EQ(Encode("utf8", u"\xDE00" u"A"), "A");
  // Two bytes for U+00E9, three for U+20AC and one terminating zero make six.
  EXPECT_EQ(Encode("utf8", u"\u00e9\u20ac", 1), std::string("\xC3\xA9\xE2\x82\xAC\0", 6));
}

TEST(Codecs, LinesOfEachKind) {
  using L = std::vector<std::u16string>;
  EXPECT_EQ(Lines("utf8", "abc"), (L{u"abc"}));
  // A final newline adds no empty line. The stray 0xC3 swallows the newline after it as part of a
  // broken sequence, so "b" and "c" end up on one line.
  EXPECT_EQ(Lines("utf8", "a\r\n\nb\xC3\nc\n"), (L{u"a", u"", u"b\u0001c"}));
  EXPECT_EQ(Lines("", "\xE9\nx"), (L{u"\u00e9", u"x"}));
  // The unit 0x010A has the low byte 0x0A, so a search for newlines byte by byte would wrongly
  // split the line there.
  EXPECT_EQ(Lines("utf16", std::string("\xFF\xFE" "a\0\r\0\n\0\x0A\x01" "b\0", 12), true), (L{u"a", u"\u010ab"}));
  EXPECT_EQ(Lines("windows-1252", "\x80\n"), (L{u"\u20ac"}));
}

TEST(Codecs, UTF16HeaderAndBuffers) {
  MMemoryStream bad;
  bad.Write("\xFE\xFF", 2);
  bad.Seek(0, MStream::kSeekFromBeginning);
  EXPECT_THROW(MEncoding::GetCodec("utf16")->ReadHeader(bad), MException);
  MMemoryStream shortStream;
  shortStream.Write("\xFF", 1);
  shortStream.Seek(0, MStream::kSeekFromBeginning);
  ExpectThrows([&] { MEncoding::GetCodec("utf16")->ReadHeader(shortStream); },
               "Could not read the required data from stream.", 256);
  EXPECT_EQ(Encode("utf16", u"a\u20ac", 1), std::string("a\0\xAC\x20\0\0", 6));
  // Decoding a whole buffer keeps the byte order mark as U+FEFF, unlike the utf8 codec, and stops
  // at the zero unit before "b".
  EXPECT_EQ(Decode("utf16", std::string("\xFF\xFE" "a\0\0\0b\0", 8)), u"\xFEFF" u"a");
}

TEST(Codecs, AsciiAndTables) {
  // U+0106 has a known base letter, C. U+0141 has none here and falls back to its low byte 0x41,
  // which is "A".
  EXPECT_EQ(Encode("", u"\u0106\u0141"), "CA");  // the base letter where known, else the low byte
  MMemoryStream stream;
  {
    // The inner block destroys the writer before the stream is checked, so the result does not
    // depend on when the writer passes its text on.
    MStreamTextWriter writer(&stream, "");
    writer.WriteText(TextOf(u"\u0141"));  // the low byte
    writer.WriteLine("z");
  }
  EXPECT_EQ(BytesOf(stream), "Az\n");
  EXPECT_EQ(Decode("cp1252", "\x80"), u"\u20ac");
  EXPECT_EQ(Encode("cp1252", u"\u20ac\u0100x"), "\x80x");  // U+0100 is not in the table
  EXPECT_EQ(Decode("KOI8-R", "\xC1"), u"\u0430");
  EXPECT_EQ(Decode("greek", "\xA4"), u"\xFFFD");
  EXPECT_EQ(Decode("hebrew", "\xAF"), u"\u203E");
  EXPECT_EQ(Decode("Apple Roman", "\xA5"), u"\u2022");
  // Every defined character of every table encodes back to its byte.
  for (MEncoding::TableCodec& codec : MEncoding::TableCodecs) {
    for (int b = 0x80; b < 0x100; ++b) {
      // The tables cover only bytes from 0x80 up, so byte 0xA5 sits at index 0x25. Entries of
      // 0xFFFD mark bytes without a character and have nothing to encode back. A character listed
      // twice in one table would fail here, as FindByte can return just one of its bytes.
      unsigned c = codec.m_Table->m_Characters[b - 0x80];
      if (c != 0xFFFD) {
        EXPECT_EQ(codec.FindByte(c), b) << Ascii(codec.GetName()) << " " << b;
      }
    }
  }
}

TEST(Codecs, TextWriterWritesTheHeader) {
  MMemoryStream stream;
  {
    MStreamTextWriter writer(&stream, "utf-16");
    writer.WriteLine("a");
  }
  EXPECT_EQ(BytesOf(stream), std::string("\xFF\xFE" "a\0\n\0", 6));
}
