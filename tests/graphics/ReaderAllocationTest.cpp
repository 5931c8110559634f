// The picture readers take room for what the stream holds, not for what a header claims: a
// "MASK" header of a 2 GB mask over a few bytes of coverage, or an MIMG whose JPEG part
// claims a huge picture and whose window claims more bytes than follow, fails without ever
// asking for memory of the claimed size (requests above 8 MB fail here, as they would in a
// process short of memory).
#include <gtest/gtest.h>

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
  const std::vector<unsigned char> claims = MaskStream(65535, 32768, 300000);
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
    EXPECT_EQ(message.rfind("Error loading JPEG file - ", 0), 0u) << window << ": " << message;
    EXPECT_TRUE(bitmap.IsEmpty()) << window;
  }
}

}  // namespace
