/*
 * Checks MD5 digests against known values and the way MHashStream cuts its input into blocks.
 * Write gathers bytes and passes full blocks to HashBuffer, Finalize handles the rest, and
 * WriteHash puts out the result, so the calls have to come in that order, with Reset before a
 * stream is used again. RecordingHash stands in for a real hash and keeps the blocks, which makes
 * the cutting visible.
 */
#include <gtest/gtest.h>

#include <string>

#include "IoTestSupport.h"
#include "io/MHashStream.h"

namespace {
// WriteHash leaves the position behind the digest, so the memory stream goes back to its start
// before the hex text is made. Writing one byte at a time has to give the same digest as one call.
std::string Digest(const std::string& bytes, bool oneAtATime = false) {
  MMD5Stream md5;
  if (oneAtATime) {
    for (char c : bytes) md5.Write(&c, 1);
  } else {
    md5.Write(bytes.data(), static_cast<long long>(bytes.size()));
  }
  md5.Finalize();
  MMemoryStream out;
  md5.WriteHash(out);
  out.Seek(0, MStream::kSeekFromBeginning);
  return Ascii(out.GetHexaString(1));
}

// A block hash that records the blocks it is handed.
class RecordingHash : public MHashStream {
 public:
  explicit RecordingHash(int size) {
    m_BlockSize = size;
    m_Block = new unsigned char[size];
  }
  void WriteHash(MStream&) override {}
  int GetHashSize() override { return 0; }
  // Copied with an explicit length, so padding zeros are kept and later changes to the block do
  // not matter.
  void HashBuffer(void* block) override { m_Blocks.push_back(std::string(static_cast<char*>(block), m_BlockSize)); }
  std::vector<std::string> m_Blocks;
};
}  // namespace

TEST(MD5, PublishedVectorsIncludingPaddingBoundaries) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      // 55 bytes: padding and length fit the one block; 56: they spill into a second;
      // 64: a whole block, then a fresh padding block.
      {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
      {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
      {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
  };
  // MD5 adds one marker byte and an 8-byte length: 55 + 9 = 64 fills one block, 56 + 9 = 65 needs
  // two.
  for (const Case& c : cases) {
    EXPECT_EQ(Digest(c.input), c.digest) << c.input.size() << " bytes";
    EXPECT_EQ(Digest(c.input, true), c.digest) << c.input.size() << " bytes one at a time";
  }
}

TEST(MD5, ResetStartsAgainAndWriteHashGivesSixteenBytes) {
  MMD5Stream md5;
  md5.Write("junk", 4);
  md5.Finalize();
  // Has to clear the count of bytes as well as the state, since the length goes into the digest.
  md5.Reset();
  md5.Write("abc", 3);
  md5.Finalize();
  MMemoryStream out;
  md5.WriteHash(out);
  EXPECT_EQ(out.m_Size, 16);
  EXPECT_EQ(md5.GetHashSize(), 16);
  out.Seek(0, MStream::kSeekFromBeginning);
  EXPECT_EQ(Ascii(out.GetHexaString(1)), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(MD5, TextDigestUsesTheEightBitForm) {
  EXPECT_EQ(Ascii(MMD5Stream::Get("abc")), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Ascii(MMD5Stream::Get(TextOf(u"abc"))), "900150983CD24FB0D6963F7D28E17F72");
  // Characters above U+00FF hash as their 8-bit form, so these two collide.
  EXPECT_EQ(Ascii(MMD5Stream::Get(TextOf(u"x\u0101"))), Ascii(MMD5Stream::Get(TextOf(u"xa"))));
}

TEST(MD5, ReadingIsNotOffered) {
  MMD5Stream md5;
  char byte;
  ExpectThrows([&] { md5.Read(&byte, 1); }, "Service \"read from stream\" is not implemented.", 1);
}

TEST(HashStream, WithoutBlockSizeWriteThrowsAndChangesNothing) {
  RecordingHash hash(0);
  ExpectThrows([&] { hash.Write("abc", 3); }, "Cryptographic hash stream has not been initialized.", 0);
  // The refused bytes must not be counted as waiting.
  EXPECT_EQ(hash.m_Fill, 0);
}

TEST(HashStream, CutsInputIntoBlocksAndPadsTheLastWithZeros) {
  RecordingHash hash(4);
  hash.Write("ab", 2);
  EXPECT_TRUE(hash.m_Blocks.empty());
  hash.Write("cdefghijk", 9);  // completes "abcd", then "efgh", leaves "ijk"
  ASSERT_EQ(hash.m_Blocks.size(), 2u);
  EXPECT_EQ(hash.m_Blocks[0], "abcd");
  EXPECT_EQ(hash.m_Blocks[1], "efgh");
  EXPECT_EQ(hash.m_Fill, 3);
  hash.Finalize();
  ASSERT_EQ(hash.m_Blocks.size(), 3u);
  // The length is given because the literal's zero would otherwise end the string at three
  // characters.
  EXPECT_EQ(hash.m_Blocks[2], std::string("ijk\0", 4));
  hash.Finalize();  // nothing waits: no further block
  EXPECT_EQ(hash.m_Blocks.size(), 3u);
}
