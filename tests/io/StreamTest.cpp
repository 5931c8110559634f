/*
 * Runs the stream classes against bytes held in memory. A stream that implements nothing but Read
 * lets the base class defaults run, memory streams cover growth, attached memory and line reading,
 * and a window over another stream covers range limits and ownership. Text conversion, copying and
 * the buffering reader and writer build on the same memory streams. Content is put in through
 * Filled, which rewinds so that reading starts at byte 0, and results are compared through
 * BytesOf, Ascii or Units. Failures are checked by message and code together.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IoTestSupport.h"
#include "io/MEncoding.h"
#include "io/MStream.h"

namespace {
// A stream that only reads (no Seek, position or size of its own), so the defaults run.
class ReadOnlyStream : public MStream {
 public:
  explicit ReadOnlyStream(std::string bytes) : m_Bytes(std::move(bytes)) {}
  long long Read(void* data, long long count) override {
    // Cuts the request down to the bytes left: with 6 bytes, position 4 and a count of 5, n is 2.
    // At the end n is 0, which is reported as 0 bytes read.
    long long n = std::min<long long>(count, static_cast<long long>(m_Bytes.size()) - m_Position);
    if (n <= 0) return 0;
    std::memcpy(data, m_Bytes.data() + m_Position, static_cast<size_t>(n));
    m_Position += n;
    return n;
  }
  std::string m_Bytes;
  // Open to the tests, which read from it how many bytes a base class default has consumed through
  // Read.
  long long m_Position = 0;
};

// Returns the address of its argument so that a call can be chained; nothing is allocated and the
// caller's stream must outlive the use.
MMemoryStream* Filled(MMemoryStream& stream, const std::string& bytes) {
  stream.Write(bytes.data(), static_cast<long long>(bytes.size()));
  stream.Seek(0, MStream::kSeekFromBeginning);
  return &stream;
}
}  // namespace

TEST(StreamDefaults, UnofferedServicesThrowCodeOne) {
  ReadOnlyStream stream("");
  ExpectThrows([&] { stream.Write("x", 1); }, "Service \"write to stream\" is not implemented.", 1);
  ExpectThrows([&] { stream.GetPosition(); }, "Service \"get stream position\" is not implemented.", 1);
  ExpectThrows([&] { stream.GetSize(); }, "Service \"stream size detection\" is not implemented.", 1);
  ExpectThrows([&] { stream.GetStream(); }, "Service \"return substream\" is not implemented.", 1);
  // Unlike the four services above, this one has a default answer and does not throw.
  EXPECT_TRUE(stream.IsOpen());
}

TEST(StreamDefaults, ForwardSeekByReading) {
  ReadOnlyStream stream("abcdef");
  stream.Seek(0, MStream::kSeekFromCurrent);
  EXPECT_EQ(stream.m_Position, 0);
  stream.Seek(2, MStream::kSeekFromCurrent);
  EXPECT_EQ(stream.m_Position, 2);
  ExpectThrows([&] { stream.Seek(-1, MStream::kSeekFromCurrent); },
               "Service \"backward seek in a stream\" is not implemented.", 1);
  ExpectThrows([&] { stream.Seek(0, static_cast<MStream::SeekOrigin>(3)); }, "Invalid seek origin.", 2);
  // Four bytes are left at position 2, so the skip runs out of data and rests at 6, the size.
  stream.Seek(5000, MStream::kSeekFromCurrent);  // past the end: stops quietly
  EXPECT_EQ(stream.m_Position, 6);
}

TEST(StreamDefaults, LinesByteByByte) {
  // The length 9 is given because the data holds a zero byte, at which a plain literal would be
  // cut.
  ReadOnlyStream stream(std::string("ab\r\ncd\0ef", 9));
  char buffer[256];
  // The result 0 stands for a finished line, 2 for no data left, and 1 (next test) for a buffer
  // that filled up before the line end was met.
  EXPECT_EQ(stream.ReadLineToBuffer(buffer, 256), 0);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(stream.ReadLineToBuffer(buffer, 256), 0);  // a zero byte ends a line
  EXPECT_STREQ(buffer, "cd");
  EXPECT_EQ(stream.ReadLineToBuffer(buffer, 256), 0);  // the data ended after bytes
  EXPECT_STREQ(buffer, "ef");
  EXPECT_EQ(stream.ReadLineToBuffer(buffer, 256), 2);
  EXPECT_STREQ(buffer, "");

  // The literal is split because A is a hexadecimal digit and would otherwise be taken into the
  // escape.
  ReadOnlyStream latin("\xE9" "A");
  EXPECT_EQ(Units(latin.ReadLine()), u"\u00e9A");  // no UTF-8 decoding
  ExpectThrows([&] { latin.ReadLine(); }, "Could not load a line from stream.", 256);

  ReadOnlyStream lines("a\nb\n");
  // Each line is preceded by a line feed in the result, and the feed that ends the input adds no
  // empty line.
  EXPECT_EQ(Ascii(lines.ReadAllLines(3)), "\na\nb");
}

// A line of 255 characters and its terminating zero fill the 256 bytes before the line feed is
// reached. The first call therefore reports 1, and the second finds just the feed and gives an
// empty, finished line. The base class and the memory stream must agree on this.
TEST(StreamDefaults, LineOfExactlyTheBufferSize) {
  std::string line(255, 'x');
  for (int memory = 0; memory < 2; ++memory) {
    ReadOnlyStream plain(line + "\nz");
    MMemoryStream inMemory;
    // The cast gives both branches the common type MStream&; the two stream classes are siblings,
    // and neither converts to the other.
    MStream& stream = memory ? static_cast<MStream&>(*Filled(inMemory, line + "\nz")) : plain;
    char buffer[256];
    EXPECT_EQ(stream.ReadLineToBuffer(buffer, 256), 1) << memory;
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(stream.ReadLineToBuffer(buffer, 256), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Ascii(stream.ReadLine()), "z");
  }
  MMemoryStream stream;
  EXPECT_EQ(Ascii(Filled(stream, line + "\n")->ReadLine()), line);
}

TEST(MemoryStream, LinesFromMemory) {
  MMemoryStream stream;
  Filled(stream, "abc");
  char buffer[16];
  // The end of the data finishes a line too: "abc" has no line feed, yet the result is 0. The next
  // call, with nothing left, gives 2.
  EXPECT_EQ(stream.ReadLineToBuffer(buffer, 16), 0);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(stream.GetPosition(), 3);
  EXPECT_EQ(stream.ReadLineToBuffer(buffer, 16), 2);
  // A buffer size of 0 gives 0 even at the end of the data, where a size of 16 has just given 2.
  EXPECT_EQ(stream.ReadLineToBuffer(buffer, 0), 0);
  ExpectThrows([&] { stream.ReadLineToBuffer(buffer, -1); }, "Trying to read a string of negative size.", 0);
}

// The first write takes exactly 5 bytes; the sixth byte rounds the capacity up to 8. Shrinking to
// 2 keeps that capacity but pulls the position back from 6 to 2.
TEST(MemoryStream, GrowsToPowersOfTwo) {
  MMemoryStream stream;
  stream.Write("12345", 5);
  EXPECT_EQ(stream.m_Capacity, 5);
  stream.Write("6", 1);
  EXPECT_EQ(stream.m_Capacity, 8);
  stream.SetSize(2);
  EXPECT_EQ(stream.m_Capacity, 8);
  EXPECT_EQ(stream.GetPosition(), 2);
  // Targets outside the data are clamped, not refused: 2 - 10 becomes 0, and 2 + 10 becomes 2.
  stream.Seek(-10, MStream::kSeekFromCurrent);
  EXPECT_EQ(stream.GetPosition(), 0);
  stream.Seek(10, MStream::kSeekFromEnd);
  EXPECT_EQ(stream.GetPosition(), 2);
  EXPECT_TRUE(stream.Eof());
  ExpectThrows([&] { stream.Write("x", -1); }, "Trying to write a block of negative size.", 0);
  char byte;
  ExpectThrows([&] { stream.Read(&byte, -1); }, "Trying to read a block of negative size.", 0);

  // The block moves to the buffer with the size 2, not the capacity 8. The stream is left without
  // memory, so the two never share it.
  MBuffer taken = stream.GetMBufferAndDetach();
  EXPECT_EQ(BytesOf(taken), "12");
  EXPECT_FALSE(taken.IsAttached());
  EXPECT_EQ(stream.m_Data, nullptr);
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST(MemoryStream, AttachedMemoryIsReadInPlaceAndNeverGrown) {
  char bytes[4] = {'w', 'x', 'y', 'z'};
  MMemoryStream stream;
  stream.Write("owned", 5);  // freed by Attach (ASan would see a leak)
  stream.Attach(bytes, 4);
  stream.Write("W", 1);  // within the block: allowed
  EXPECT_EQ(bytes[0], 'W');
  // The position is 1 after the write above, so four more bytes would need 5 where the block has
  // 4.
  ExpectThrows([&] { stream.Write("1234", 4); }, "The attached memory of a stream cannot be resized.", 256);
  ExpectThrows([&] { stream.SetSize(5); }, "The attached memory of a stream cannot be resized.", 256);
  // The array belongs to this function, so Clear has to let go of it without freeing or changing
  // it.
  stream.Clear();
  EXPECT_EQ(bytes[3], 'z');
}

TEST(SizeStream, WindowNeverPassesItsEnd) {
  MMemoryStream target;
  MSizeStream window;
  // The arguments after the stream are the window's length, whether it may seek freely, and
  // whether it owns the stream.
  window.Open(&target, 10, 1, 0);
  // The ten bytes that fit are written before the exception, so a caller that catches it finds the
  // target changed.
  ExpectThrows([&] { window.Write("abcdefghijkl", 12); },
               "The stream cannot be written, because its size is out of range.", 256);
  EXPECT_EQ(BytesOf(target), "abcdefghij");
  EXPECT_TRUE(window.Eof());

  // Puts data behind the window's end, so that the read below stops at 6 bytes because of the
  // window and not because the target has run out.
  target.Write("KL", 2);
  window.Seek(4, MStream::kSeekFromBeginning);
  char bytes[20] = {};
  EXPECT_EQ(window.Read(bytes, 20), 6);
  EXPECT_STREQ(bytes, "efghij");
  EXPECT_TRUE(window.Eof());

  MSizeStream forwardOnly;
  target.Seek(0, MStream::kSeekFromBeginning);
  forwardOnly.Open(&target, 10, 0, 0);
  forwardOnly.Seek(0, MStream::kSeekFromCurrent);  // offset equals the position
  forwardOnly.Read(bytes, 3);
  // At position 3 an offset of 0 from the current place is refused, although it would not move,
  // while 3 from the beginning passes: the offset itself has to equal the position.
  ExpectThrows([&] { forwardOnly.Seek(0, MStream::kSeekFromCurrent); },
               "Seeking operation is forbidden for the size-stream.", 256);
  forwardOnly.Seek(3, MStream::kSeekFromBeginning);
}

TEST(SizeStream, OwnerDeletesTheStream) {
  MSizeStream window;
  window.Open(new MMemoryStream(), 4, 0, 1);  // ASan reports a leak if Close does not delete
  EXPECT_TRUE(window.IsOpen());
  window.Close();
  EXPECT_FALSE(window.IsOpen());
}

TEST(StreamText, Base64AndHexadecimal) {
  MMemoryStream abc, ff;
  EXPECT_EQ(Ascii(Filled(abc, "abc")->GetBASE64String(1, 1)), "$YWJj");
  // The bits 111111 11(0000) give the values 63 and 48. The value 63 is written as "-" here, where
  // common Base64 has "/", so the text is no standard Base64.
  EXPECT_EQ(Ascii(Filled(ff, "\xFF")->GetBASE64String(1, 0)), "-w==");
  EXPECT_EQ(Ascii(ff.GetBASE64String(1, 1)), "$-w==");
  EXPECT_EQ(Ascii(ff.GetHexaString(1)), "FF");

  struct Case {
    const char* text;
    // With 1 a leading "$" marks Base64 and a text without it is read as hexadecimal; with 0 the
    // whole text is Base64.
    char dollarForm;
    std::string bytes;
  };
  const Case cases[] = {
      {"$-w==", 1, "\xFF"},
      {"YW Jj", 0, "a"},        // the space ends the decoding
      {"4142", 1, "AB"},        // hexadecimal without the dollar
      {"$YWJj", 0, ""},         // "$" is no Base64 character
      {"YW\nJj", 0, "abc"},     // line feeds are skipped
      {"YWJjZA", 0, "abcd"},    // two pending characters give one byte
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    MMemoryStream out;
    int written = out.WriteBinarizedBASE64String(c.text, c.dollarForm);
    EXPECT_EQ(BytesOf(out), c.bytes) << c.text;
    EXPECT_EQ(written, static_cast<int>(c.bytes.size())) << c.text;
  }
  MMemoryStream out;
  // The byte for "41" is already in the stream when "zz" fails, and it stays there.
  ExpectThrows([&] { out.WriteBinarizedBASE64String("41zz", 1); }, "Invalid character to be converted to a number.", 0);
  EXPECT_EQ(BytesOf(out), "A");

  // Every byte value survives the round trip, across several 192-byte pieces.
  std::string all;
  // As 7 is odd, i * 7 runs through all 256 byte values before repeating. The 600 bytes make three
  // full pieces of 192 and a rest of 24.
  for (int i = 0; i < 600; ++i) all.push_back(static_cast<char>(i * 7));
  MMemoryStream source, decoded;
  MStringT<60> text = Filled(source, all)->GetBASE64String(1, 1);
  decoded.WriteBinarizedBASE64String(text, 1);
  EXPECT_EQ(BytesOf(decoded), all);
}

TEST(StreamText, GetStringDropsControlCharacters) {
  MMemoryStream stream;
  // The zero byte, the carriage return and the byte 1 vanish, while line feed and tab stay.
  EXPECT_EQ(Ascii(Filled(stream, std::string("a\0b\r\nc\td\x01", 9))->GetString(1)), "a\nb\nc\td");
  MMemoryStream written;
  written.WriteLine("x");
  written.WriteText(TextOf(u"\u20ac"));
  EXPECT_EQ(BytesOf(written), "x\r\n\xE2\x82\xAC");
}

TEST(StreamCopy, CopiesWhatTheSourceHas) {
  MMemoryStream source, target;
  Filled(source, std::string(70000, 'q'));
  // Asking for more than the source has is no error; the result tells how much was copied.
  EXPECT_EQ(source.CopyTo(target, 100000), 70000);
  EXPECT_EQ(target.GetSize(), 70000);
}

TEST(StreamWriter, BuffersAndFlushesOnDestruction) {
  MMemoryStream stream;
  {
    MStreamWriter writer(&stream, 16);
    for (int i = 0; i < 20; ++i) writer.PutByte(static_cast<unsigned char>('a' + i));
    EXPECT_LT(stream.GetSize(), 20);
    // The bytes still waiting in the buffer have to go out before this block, or the order would
    // break. The end of the scope then destroys the writer, and only after that is the stream
    // compared.
    writer.PutBlock("0123456789012345678901234", 25);  // larger than the buffer: direct
  }
  EXPECT_EQ(BytesOf(stream), "abcdefghijklmnopqrst0123456789012345678901234");
}

TEST(StreamReader, EndOfDataThrows) {
  MMemoryStream stream;
  MStreamReader reader(Filled(stream, "xy"), 1);
  EXPECT_EQ(reader.GetByte(), 'x');
  EXPECT_EQ(reader.GetByte(), 'y');
  // Every byte value is a valid result of GetByte, so the end of the data is reported by an
  // exception.
  ExpectThrows([&] { reader.GetByte(); }, "No more data in source stream.", 256);
}
