/*
 * Checks the zlib and bzip2 streams by compressing into an MMemoryStream and reading the result
 * back. Writing follows a fixed order: Reset with 1 as second argument, Write, Finalize, then
 * Close; reading uses 0 instead and needs the memory stream moved back to its start first. The
 * remaining tests cover positions, seeking, damaged input, calls made out of order, ownership of
 * the target and the scrambled mode.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "IoTestSupport.h"
#include "io/MZLibStream.h"

namespace {
std::string Compressed(const std::string& content) {
  MMemoryStream target;
  MZLibStream zlib;
  zlib.Reset(&target, 1, 100);
  zlib.Write(content.data(), static_cast<long long>(content.size()));
  zlib.Finalize();
  zlib.Close();
  return BytesOf(target);
}

// Makes a single Read of at most ask bytes and trims the string to the count returned. Content
// longer than ask, 1 MiB by default, would come back cut short, so larger samples need a larger
// value.
std::string Inflated(const std::string& compressed, long long ask = 1 << 20) {
  MMemoryStream source;
  source.Write(compressed.data(), static_cast<long long>(compressed.size()));
  source.Seek(0, MStream::kSeekFromBeginning);
  MZLibStream zlib;
  zlib.Reset(&source, 0, 100);
  std::string out(static_cast<size_t>(ask), '\0');
  out.resize(static_cast<size_t>(zlib.Read(out.data(), ask)));
  return out;
}

// The fixed seed gives the same text on every run, so sizes and failures can be reproduced.
// Drawing from six short words keeps it highly compressible, and the final resize cuts the last
// word to hit the exact size.
std::string Sample(size_t size) {
  std::mt19937 random(7);
  std::string text;
  const char* words[] = {"gain ", "ratio ", "attack ", "release ", "\x01\x02", "0.5 "};
  while (text.size() < size) text += words[random() % 6];
  text.resize(size);
  return text;
}
}  // namespace

TEST(ZLibStream, EmptyContentIsTheFixedByteSequence) {
  std::string empty = Compressed("");
  // The explicit length is needed because the literal contains zero bytes; built from the pointer
  // alone, the string would end after three.
  EXPECT_EQ(empty, std::string("\x78\xDA\x03\x00\x00\x00\x00\x01", 8));
  MMemoryStream source;
  source.Write(empty.data(), 8);
  source.Seek(0, MStream::kSeekFromBeginning);
  MZLibStream zlib;
  zlib.Reset(&source, 0, 100);
  char byte;
  EXPECT_EQ(zlib.Read(&byte, 1), 0);
  EXPECT_TRUE(zlib.Eof());
}

TEST(ZLibStream, RoundTripAndPositions) {
  std::string content = Sample(300000);
  MMemoryStream target;
  MZLibStream zlib;
  zlib.Reset(&target, 1, 100);
  // Three small writes followed by one large one show that input may arrive in pieces. The
  // position counts uncompressed bytes, hence 3000 whatever has reached the target so far.
  for (int i = 0; i < 3; ++i) zlib.Write(content.data() + i * 1000, 1000);
  EXPECT_EQ(zlib.GetPosition(), 3000);
  zlib.Write(content.data() + 3000, static_cast<long long>(content.size()) - 3000);
  zlib.Finalize();
  zlib.Close();
  EXPECT_EQ(Inflated(BytesOf(target)), content);

  std::string four = Compressed("abcd");
  MMemoryStream source;
  source.Write(four.data(), static_cast<long long>(four.size()));
  source.Seek(0, MStream::kSeekFromBeginning);
  MZLibStream reader;
  reader.Reset(&source, 0, 100);
  char bytes[10];
  EXPECT_EQ(reader.Read(bytes, 10), 4);
  EXPECT_TRUE(reader.Eof());
  // Remembering where the source stands after the end was found lets the next read prove that it
  // takes no further compressed bytes.
  long long consumed = source.GetPosition();
  EXPECT_EQ(reader.Read(bytes, 10), 0);  // the target is not touched again
  EXPECT_EQ(source.GetPosition(), consumed);
}

TEST(ZLibStream, ForwardSeekSkipsUncompressedBytes) {
  std::string content = Sample(5000);
  std::string compressed = Compressed(content);
  MMemoryStream source;
  source.Write(compressed.data(), static_cast<long long>(compressed.size()));
  source.Seek(0, MStream::kSeekFromBeginning);
  MZLibStream zlib;
  zlib.Reset(&source, 0, 100);
  // Nothing has been read yet, so skipping 500 bytes from the current position makes content[500]
  // the next byte. Going back to the start is refused afterwards, as 501 bytes have been consumed.
  zlib.Seek(500, MStream::kSeekFromCurrent);
  char byte;
  zlib.Read(&byte, 1);
  EXPECT_EQ(byte, content[500]);
  ExpectThrows([&] { zlib.Seek(0, MStream::kSeekFromBeginning); },
               "Service \"backward seek in a stream\" is not implemented.", 1);
}

TEST(ZLibStream, DamagedInputThrows) {
  std::string compressed = Compressed(Sample(20000));
  // Half of the compressed bytes form a valid beginning without an end, so the error arises when
  // the source runs dry, not in the header.
  ExpectThrows([&] { Inflated(compressed.substr(0, compressed.size() / 2)); },
               "Source compressed stream has invalid content.", 0);
  std::string corrupted = compressed;
  // A zlib header read as a big-endian number must be a multiple of 31: 0x78DA is 30938, or 31 *
  // 998, while 0x79DA leaves a remainder of 8.
  corrupted[0] = 0x79;  // header check fails
  ExpectThrows([&] { Inflated(corrupted); }, "Source compressed stream has invalid content.", 256);
  ExpectThrows([&] { Inflated("garbage that is not zlib"); }, "Source compressed stream has invalid content.", 256);
}

TEST(ZLibStream, LifecycleErrors) {
  MZLibStream closed;
  // A null target leaves the stream closed, and closing it in that state does not throw.
  closed.Reset(nullptr, 1, 100);
  EXPECT_FALSE(closed.IsOpen());
  closed.Close();

  MMemoryStream target;
  MZLibStream zlib;
  zlib.Reset(&target, 1, 100);
  zlib.Write("abc", 3);
  // The refused Close must leave the stream usable: Finalize still succeeds afterwards and the
  // content inflates to "abc". Once finalized, the stream rejects both more data and a second
  // Finalize, even before Close.
  ExpectThrows([&] { zlib.Close(); }, "ZLIB stream has not been terminated.", 256);
  zlib.Finalize();
  ExpectThrows([&] { zlib.Write("x", 1); }, "ZLIB stream is not open for writing.", 256);
  ExpectThrows([&] { zlib.Finalize(); }, "ZLIB stream is not open for writing.", 256);
  zlib.Close();
  EXPECT_EQ(Inflated(BytesOf(target)), "abc");

  MZLibStream unfinished;  // destroyed without Finalize: no leak, no throw
  unfinished.Reset(&target, 1, 100);
  unfinished.Write("abc", 3);
}

TEST(ZLibStream, OwnedTargetIsDeleted) {
  MZLibStream zlib;
  zlib.m_Owner = 1;
  zlib.Reset(new MMemoryStream(), 1, 100);  // ASan reports a leak otherwise
  // Close is not called here, so deleting the owned target falls to the destructor of the stream.
  zlib.Finalize();
}

TEST(BZIPStream, RoundTripOfOneMegabyte) {
  // At 1048576 bytes the content exceeds the largest bzip2 block of 900000, so the round trip has
  // to cross a block boundary.
  std::string content = Sample(1 << 20);
  MMemoryStream target;
  MBZIPStream bzip;
  bzip.Reset(&target, 1, 100);
  bzip.Write(content.data(), static_cast<long long>(content.size()));
  EXPECT_EQ(bzip.GetPosition(), 1 << 20);
  ExpectThrows([&] { bzip.Close(); }, "BZIP2 stream has not been terminated.", 256);
  bzip.Finalize();
  bzip.Close();
  EXPECT_LT(target.GetSize(), static_cast<long long>(content.size()) / 4);

  target.Seek(0, MStream::kSeekFromBeginning);
  MBZIPStream reader;
  reader.Reset(&target, 0, 100);
  // The ten spare bytes make Read stop because the data ends, not because the request is filled;
  // only then does the returned count prove anything about the length.
  std::string out(content.size() + 10, '\0');
  EXPECT_EQ(reader.Read(out.data(), static_cast<long long>(out.size())), static_cast<long long>(content.size()));
  out.resize(content.size());
  EXPECT_TRUE(out == content);
  EXPECT_TRUE(reader.Eof());
}

TEST(BZIPStream, SetUpAndDamage) {
  MMemoryStream target;
  MBZIPStream bzip;
  // A failed Reset leaves the stream closed but reusable, as the same object is set up again for
  // reading below.
  ExpectThrows([&] { bzip.Reset(&target, 1, 5); }, "Could not initialize deflating.", 257);
  EXPECT_FALSE(bzip.IsOpen());

  MMemoryStream garbage;
  // The first four bytes form a valid bzip2 signature, so the damage is met only in what follows
  // them.
  garbage.Write("BZh9 this is not bzip2 data", 27);
  garbage.Seek(0, MStream::kSeekFromBeginning);
  bzip.Reset(&garbage, 0, 100);
  char bytes[64];
  ExpectThrows([&] { bzip.Read(bytes, 64); }, "Source compressed stream has invalid content.", 256);
}

TEST(ZLibStream, ScrambledStreamRoundTripsAndHidesTheZlibBytes) {
  std::string content = Sample(20000);
  MMemoryStream target;
  MZLibStream writer;
  writer.Reset(&target, 1, 100);
  // The flag is set after Reset and before the first Write; the reader does the same before its
  // first Read, since both sides must agree.
  writer.m_Scrambled = 1;
  writer.Write(content.data(), static_cast<long long>(content.size()));
  writer.Finalize();
  writer.Close();
  std::string scrambled = BytesOf(target);
  std::string plain = Compressed(content);
  // Equal sizes show that scrambling neither adds nor removes bytes. With that established, the
  // next check can fail only on the byte values.
  ASSERT_EQ(scrambled.size(), plain.size());
  EXPECT_NE(scrambled, plain);

  MMemoryStream source;
  source.Write(scrambled.data(), static_cast<long long>(scrambled.size()));
  source.Seek(0, MStream::kSeekFromBeginning);
  MZLibStream reader;
  reader.Reset(&source, 0, 100);
  reader.m_Scrambled = 1;
  std::string out(content.size() + 10, '\0');
  out.resize(static_cast<size_t>(reader.Read(out.data(), static_cast<long long>(out.size()))));
  EXPECT_EQ(out, content);
  // The plain reader cannot make sense of the scrambled bytes.
  EXPECT_THROW(Inflated(scrambled), MException);
}
