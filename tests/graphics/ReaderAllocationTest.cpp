// The picture readers take room for what the stream holds, not for what a header claims: a
// "MASK" header of a 32 MB mask over a few bytes of coverage, or an MIMG whose JPEG part
// claims a huge picture and whose window claims more bytes than follow, fails without ever
// asking for memory of the claimed size (requests above 8 MB fail here, as they would in a
// process short of memory).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ImageFileTestSupport.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"
#include "support/CountingAllocator.h"

namespace {

std::vector<unsigned char> MaskStream(int width, int height, size_t coverage) {
  std::vector<unsigned char> bytes = {'M', 'A', 'S', 'K'};
  for (int value : {width, height, 0, 0})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(static_cast<unsigned>(value) >> (8 * i)));
  for (size_t i = 0; i < coverage; ++i) bytes.push_back(static_cast<unsigned char>(i * 7));
  return bytes;
}

std::vector<unsigned char> Compressed(const std::vector<unsigned char>& plain) {
  MMemoryStream target;
  MZLibStream zlib;
  zlib.Reset(&target, 1, 100);
  zlib.Write(plain.data(), static_cast<long long>(plain.size()));
  zlib.Finalize();
  zlib.Close();
  return std::vector<unsigned char>(target.m_Data, target.m_Data + target.m_Size);
}

std::string MessageOf(MAlphaMask& mask, const std::vector<unsigned char>& bytes, char compressed) {
  try {
    mask.Load(bytes.data(), static_cast<int>(bytes.size()), compressed);
  } catch (MException& e) {
    MBuffer text = e.m_Message.GetUTF8(1);
    return reinterpret_cast<const char*>(text.m_Data);
  }
  return "";
}

TEST(AlphaMaskReaderMemory, AClaimedSizeBeyondTheStreamFailsWithoutItsRoom) {
  // The largest mask the readers make, and one row more.
  const std::vector<unsigned char> claims = MaskStream(8192, 4096, 300000);
  const std::vector<unsigned char> beyond = MaskStream(8192, 4097, 300000);
  // Plain, and compressed (whose reader cannot know how much the stream holds): the plain
  // second reading of a compressed block fails on the magic instead.
  const struct {
    std::vector<unsigned char> bytes;
    char flag;
    const char* message;
  } cases[] = {
      {claims, 0, "Could not read the required data from stream."},
      {claims, 1, "Could not read the required data from stream."},
      {Compressed(claims), 1, "Alphamask stream content is invalid."},
      {beyond, 0, "Alphamask stream content is invalid."},
  };
  for (const auto& c : cases) {
    MAlphaMask mask;
    FailingAllocations atMost(8 << 20);
    EXPECT_EQ(MessageOf(mask, c.bytes, c.flag), c.message) << "compressed: " << int(c.flag);
    EXPECT_TRUE(mask.IsEmpty());
    EXPECT_EQ(mask.m_Pixels, nullptr);
  }
}

TEST(AlphaMaskReaderMemory, CoverageLargerThanOnePieceLoadsWhole) {
  // 600 x 400: four pieces, the last one short of the doubled room.
  const std::vector<unsigned char> plain = MaskStream(600, 400, 240000);
  for (const auto& [bytes, flag] : {std::pair{plain, char(0)}, std::pair{Compressed(plain), char(1)}}) {
    MAlphaMask mask;
    ASSERT_EQ(MessageOf(mask, bytes, flag), "");
    ASSERT_EQ(mask.GetSize(), MVector2DT<int>(600, 400));
    EXPECT_EQ(mask.GetClipRect(), MRectT<int>(0, 0, 599, 399));
    for (int i : {0, 1, 65535, 65536, 131071, 131072, 239999})
      EXPECT_EQ(mask.GetValue(i % 600, i / 600), static_cast<unsigned char>(i * 7)) << i;
  }
}

TEST(PictureReaderMemory, AnMimgWindowPastTheEndCannotClaimAHugeJpeg) {
  using glarvex_test::Bytes;
  // A small JPEG whose frame header is made to claim 8191 x 18247 pixels: its few bytes
  // cannot hold them, whatever the MIMG's window around it claims.
  Bytes jpeg = glarvex_test::MakeJpeg(16, 16, Bytes(16 * 16 * 3, 90));
  size_t frame = 0;
  while (frame + 8 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0)) ++frame;
  ASSERT_LT(frame + 8, jpeg.size());
  jpeg[frame + 5] = 0x47;  // height, big-endian
  jpeg[frame + 6] = 0x47;
  jpeg[frame + 7] = 0x1F;  // width
  jpeg[frame + 8] = 0xFF;
  for (int32_t window : {-1, static_cast<int32_t>(jpeg.size()), 327254}) {
    Bytes mimg = glarvex_test::MakeMimg(8, 16, 4, 2, jpeg, glarvex_test::Deflate(Bytes(128, 7)));
    glarvex_test::PutInt(mimg, 20, window);
    MBitmap bitmap;
    FailingAllocations atMost(8 << 20);
    const std::string message = glarvex_test::MessageOf([&] { bitmap.LoadMIMG(mimg.data(), static_cast<int>(mimg.size())); });
    // A window past the end leaves nothing for the alpha plane, which is refused first.
    if (window == 327254) EXPECT_EQ(message, "MIMG file is corrupt.");
    else EXPECT_EQ(message.rfind("Error loading JPEG file - ", 0), 0u) << window << ": " << message;
    EXPECT_TRUE(bitmap.IsEmpty()) << window;
  }
}

TEST(PictureReaderMemory, AnArithmeticCodedClaimBeyondTheLimitFailsBeforeDecoding) {
  using glarvex_test::Bytes;
  // Arithmetic coding fills any claim from a few bytes (its decoder takes zero bits past the
  // data), so a header of 30000 x 30000 over a flat 64 x 64 picture is decoded, sequential or
  // progressive (which decodes every scan into a buffer of its own as it starts), unless it
  // is refused beyond the readers' limit: without asking for the room, also under an MIMG
  // header that claims what it should.
  for (const bool progressive : {false, true}) {
    Bytes jpeg = glarvex_test::MakeJpeg(64, 64, Bytes(64 * 64 * 3, 90), 3, 90, true, progressive);
    const unsigned char marker = progressive ? 0xCA : 0xC9;
    size_t frame = 0;
    while (frame + 8 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == marker)) ++frame;
    ASSERT_LT(frame + 8, jpeg.size());
    for (size_t at : {frame + 5, frame + 7}) {
      jpeg[at] = 0x75;  // 30000, big-endian
      jpeg[at + 1] = 0x30;
    }
    const Bytes mimg = glarvex_test::MakeMimg(64, 64, 0, 1, jpeg);
    MBitmap bitmap;
    FailingAllocations atMost(8 << 20);
    const char* refusal = "Error loading JPEG file - Image of more than 33554432 pixels";
    EXPECT_EQ(glarvex_test::MessageOf([&] { bitmap.LoadMIMG(mimg.data(), static_cast<int>(mimg.size())); }), refusal)
        << progressive;
    EXPECT_EQ(glarvex_test::MessageOf([&] { bitmap.LoadMIMG(mimg.data(), static_cast<int>(mimg.size()), 4); }), refusal)
        << progressive;
    EXPECT_TRUE(bitmap.IsEmpty());
  }
}

// What a reader reports when memory runs out: nothing at all (the picture loaded, from the
// plain reader when the banded one found no room), or the reader's own error; never an
// exception of another kind, nor an end of the process.
bool LoadedOrReported(const std::string& message, const char* readerError) {
  return message.empty() || message == "Out of memory." || message.rfind(readerError, 0) == 0;
}

// The message of the MException f throws while this thread's requests of from to below
// bytes fail ("" when it throws none); read once requests succeed again.
template <class F>
std::string MessageWhileRefusing(size_t from, size_t below, F f) {
  std::optional<FailingAllocations> refused(std::in_place, from, below);
  try {
    f();
  } catch (MException& e) {
    refused.reset();
    return glarvex_test::Ascii(e.m_Message);
  }
  return "";
}

TEST(PictureReaderMemory, AJpegDecoderWithoutRoomEndsAsTheReadersError) {
  // From the decoder's creation (its first requests are of a few hundred bytes) to its row
  // buffers and the bitmap.
  const glarvex_test::Bytes jpeg = glarvex_test::MakeJpeg(64, 64, glarvex_test::Bytes(64 * 64 * 3, 90));
  for (size_t from : {64u, 128u, 256u, 512u, 1024u, 4096u, 16384u, 65536u}) {
    MBitmap bitmap;
    MMemoryStream stream;
    stream.Attach(const_cast<unsigned char*>(jpeg.data()), static_cast<long long>(jpeg.size()));
    const std::string message = MessageWhileRefusing(from, static_cast<size_t>(-1), [&] { bitmap.LoadJPG(stream); });
    EXPECT_TRUE(LoadedOrReported(message, "Error loading JPEG file - ")) << from << ": " << message;
    if (message.empty()) {
      EXPECT_EQ(bitmap.GetSize(), (MVector2DT<int>{64, 64})) << from;
    }
  }
}

TEST(PictureReaderMemory, TheBandedReaderWithoutRoomJoinsItsThreadsAndReportsAsThePlainOne) {
  using glarvex_test::Bytes;
  // 1024 x 1024 with an alpha plane: decoded in bands beside the plane's inflation.
  const int side = 1024;
  const size_t count = static_cast<size_t>(side) * side;
  Bytes rgb(count * 3), alpha(count);
  for (size_t i = 0; i < count; ++i) {
    rgb[i * 3] = static_cast<unsigned char>(i % 251);
    rgb[i * 3 + 1] = static_cast<unsigned char>(i / side);
    rgb[i * 3 + 2] = 60;
    alpha[i] = static_cast<unsigned char>(i * 7 % 256);
  }
  const Bytes mimg = glarvex_test::MakeMimg(side, side, 0, 2, glarvex_test::MakeJpeg(side, side, rgb, 3, 90),
                                            glarvex_test::Deflate(alpha));
  const int size = static_cast<int>(mimg.size());
  MBitmap plain;
  plain.LoadMIMG(mimg.data(), size);
  ASSERT_EQ(plain.GetSize(), (MVector2DT<int>{side, side}));
  // Refused: the plane (this thread's one request of a byte a pixel, below the bitmap's
  // four); the small requests beside it (the bands, the threads, the decoders' pools).
  const struct {
    size_t from, below;
  } refusals[] = {{count, 4 * count}, {16, 4096}, {4096, count}};
  for (const auto& refusal : refusals) {
    for (int threads : {2, 4}) {
      MBitmap banded;
      const std::string message =
          MessageWhileRefusing(refusal.from, refusal.below, [&] { banded.LoadMIMG(mimg.data(), size, threads); });
      SCOPED_TRACE(testing::Message() << "from " << refusal.from << " below " << refusal.below << ", " << threads
                                      << " threads: " << message);
      EXPECT_TRUE(LoadedOrReported(message, "Error loading JPEG file - "));
      if (message.empty()) {
        ASSERT_EQ(banded.GetSize(), plain.GetSize());
        EXPECT_EQ(std::memcmp(banded.m_Pixels, plain.m_Pixels, count * 4), 0);
      } else {
        EXPECT_TRUE(banded.IsEmpty());
      }
    }
  }
}

}  // namespace
