// Alpha masks: the "MASK" reader (compressed and plain, bad and short input), rotations,
// adding and stretching coverage, resizing and the tinted bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/MAlphaMask.h"
#include "io/MBuffer.h"
#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"

namespace {

// Builds the uncompressed form: the four magic bytes, then width, height and two zeros as 32-bit
// integers with the low byte first, 20 bytes in all before the coverage. The cast to unsigned
// gives negative sizes a defined pattern, so -3 becomes FD FF FF FF. The length of the coverage is
// not compared with width * height, which lets tests build streams that are too short.
std::vector<unsigned char> MaskStream(int width, int height, const std::vector<unsigned char>& coverage) {
  std::vector<unsigned char> bytes = {'M', 'A', 'S', 'K'};
  for (int value : {width, height, 0, 0})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(static_cast<unsigned>(value) >> (8 * i)));
  bytes.insert(bytes.end(), coverage.begin(), coverage.end());
  return bytes;
}

// The bytes are copied out after Finalize and Close, so that the end of the zlib data has reached
// the target, and before the target goes out of scope with its buffer.
std::vector<unsigned char> Compressed(const std::vector<unsigned char>& plain) {
  MMemoryStream target;
  MZLibStream zlib;
  zlib.Reset(&target, 1, 100);
  zlib.Write(plain.data(), static_cast<long long>(plain.size()));
  zlib.Finalize();
  zlib.Close();
  return std::vector<unsigned char>(target.m_Data, target.m_Data + target.m_Size);
}

// Turns the outcome of Load into a string that tests can compare: the exception's message, or an
// empty string when the load succeeds. The mask belongs to the caller, so its state after a
// failure can still be examined.
std::string MessageOf(MAlphaMask& mask, const std::vector<unsigned char>& bytes, char compressed) {
  try {
    mask.Load(bytes.data(), static_cast<int>(bytes.size()), compressed);
  } catch (MException& e) {
    // The buffer has to be a named local: the returned string is copied from its memory before it
    // is destroyed.
    MBuffer text = e.m_Message.GetUTF8(1);
    return reinterpret_cast<const char*>(text.m_Data);
  }
  return "";
}

std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// Stored row by row, so in a mask of 3 x 2 the first row is 0, 64, 128 and the second is 192, 255,
// 1.
const std::vector<unsigned char> kSixBytes = {0, 64, 128, 192, 255, 1};

// Pixel (2, 1) is byte 1 * 3 + 2 = 5 of the sample, the last one, so a wrong row length or a
// missing tail shows up. The clip rectangle has inclusive corners, hence (2, 1) for a size of 3 x
// 2. A failed ASSERT here leaves this helper, not the calling test.
void ExpectSampleMask(const MAlphaMask& mask) {
  ASSERT_EQ(mask.GetSize(), MVector2DT<int>(3, 2));
  EXPECT_EQ(mask.GetValue(2, 1), 1);
  EXPECT_EQ(mask.GetValue(1, 0), 64);
  EXPECT_EQ(mask.GetClipRect(), MRectT<int>(0, 0, 2, 1));
}

TEST(AlphaMaskStream, CompressedAndPlainBlocksLoadAlike) {
  const std::vector<unsigned char> plain = MaskStream(3, 2, kSixBytes);
  // With the flag set, a block that does not decompress is read again as plain bytes, which is why
  // the first pair loads as well.
  for (const auto& [bytes, flag] : {std::pair{plain, char(1)}, std::pair{Compressed(plain), char(1)}, std::pair{plain, char(0)}}) {
    MAlphaMask mask;
    EXPECT_EQ(MessageOf(mask, bytes, flag), "");
    ExpectSampleMask(mask);
  }
  MAlphaMask mask;
  EXPECT_EQ(MessageOf(mask, Compressed(plain), 0), "Alphamask stream content is invalid.")
      << "without the flag a compressed block is read as plain bytes";
}

TEST(AlphaMaskStream, BadInputFailsAndKeepsTheLoadedMask) {
  std::vector<unsigned char> wrongMagic = MaskStream(3, 2, kSixBytes);
  // The last of the four magic bytes is changed, so a reader comparing fewer than four would
  // accept the stream.
  wrongMagic[3] = 'X';
  // The cuts follow the 20 byte header: 13 bytes end inside its third integer, 19 leave it one
  // byte short. The product case gives 65536 * 32768 = 2^31, one more than a signed 32-bit integer
  // holds.
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* message;
  } cases[] = {
      {"magic", wrongMagic, "Alphamask stream content is invalid."},
      {"magic compressed", Compressed(wrongMagic), "Alphamask stream content is invalid."},
      {"header cut", Cut(MaskStream(3, 2, kSixBytes), 13), "Could not read the required data from stream."},
      // Only the error of the plain second reading reaches the caller.
      {"header cut compressed", Compressed(Cut(MaskStream(3, 2, kSixBytes), 19)), "Alphamask stream content is invalid."},
      {"magic cut", {'M', 'A'}, "Could not read the required data from stream."},
      {"negative width", MaskStream(-3, 2, kSixBytes), "Alphamask stream content is invalid."},
      {"negative height", MaskStream(3, -1, kSixBytes), "Alphamask stream content is invalid."},
      {"product above 32 bits", MaskStream(65536, 32768, kSixBytes), "Alphamask stream content is invalid."},
  };
  for (const Case& c : cases) {
    MAlphaMask mask;
    // A good mask is loaded first, so that the check after the failure can tell an untouched mask
    // from one that was cleared. These failures must therefore be found before the old pixels are
    // given up.
    ASSERT_EQ(MessageOf(mask, MaskStream(3, 2, kSixBytes), 1), "");
    EXPECT_EQ(MessageOf(mask, c.bytes, 1), c.message) << c.name;
    ExpectSampleMask(mask);
  }
}

TEST(AlphaMaskStream, ShortCoverageLeavesAnEmptyMask) {
  MAlphaMask mask;
  ASSERT_EQ(MessageOf(mask, MaskStream(3, 2, kSixBytes), 0), "");
  // The header is valid here, so the old mask is already gone when the coverage runs out: 4 x 4
  // needs 16 bytes and the stream has 6. Unlike a bad header, this leaves an empty mask.
  EXPECT_EQ(MessageOf(mask, MaskStream(4, 4, kSixBytes), 0), "Could not read the required data from stream.");
  EXPECT_TRUE(mask.IsEmpty());
  EXPECT_EQ(mask.m_Pixels, nullptr);
  EXPECT_EQ(mask.GetClipRect(), MRectT<int>());

  // A compressed stream that breaks off inside the coverage: the plain second reading
  // fails on the magic, and no half-read mask stays behind.
  std::vector<unsigned char> noise(1600);
  // Scattered values keep the compressed block from shrinking to a few bytes, so that half of it
  // still reaches beyond the header.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  ASSERT_EQ(MessageOf(mask, MaskStream(3, 2, kSixBytes), 0), "");
  const std::vector<unsigned char> compressed = Compressed(MaskStream(40, 40, noise));
  EXPECT_EQ(MessageOf(mask, Cut(compressed, compressed.size() / 2), 1), "Alphamask stream content is invalid.");
  // Emptiness also shows that decompression got past the header, since a failure before that would
  // have kept the sample mask.
  EXPECT_TRUE(mask.IsEmpty());
  EXPECT_EQ(mask.m_Pixels, nullptr);
}

// Pixel (x, y) holds 10 y + x.
void Number(MAlphaMask& mask, int width, int height) {
  mask.Create({width, height});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask.At(x, y) = static_cast<uint8_t>(10 * y + x);
}

// On a 3 x 2 source the left turn sends (x, y) to (y, 2 - x) and the right turn sends it to (1 -
// y, x). Pixel (2, 1), which holds 12, lands on (1, 0) and on (0, 2).
TEST(AlphaMask, QuarterTurnsMovePixelsBothWays) {
  MAlphaMask source;
  Number(source, 3, 2);
  MAlphaMask left, right;
  source.GetRotatedL(left);
  source.GetRotatedR(right);
  ASSERT_EQ(left.GetSize(), MVector2DT<int>(2, 3));
  ASSERT_EQ(right.GetSize(), MVector2DT<int>(2, 3));
  EXPECT_EQ(left.GetClipRect(), MRectT<int>(0, 0, 1, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(left.GetValue(y, 2 - x), source.GetValue(x, y));
      EXPECT_EQ(right.GetValue(1 - y, x), source.GetValue(x, y));
    }
  EXPECT_EQ(left.GetValue(0, 2), 0);
  EXPECT_EQ(right.GetValue(1, 0), 0);
  MAlphaMask back;
  // A right turn undoes a left one, so all six bytes must match the source again.
  left.GetRotatedR(back);
  EXPECT_EQ(std::memcmp(back.m_Pixels, source.m_Pixels, 6), 0);
}

TEST(AlphaMask, AddSaturatesAndWeighsByValue) {
  MAlphaMask source({4, 4});
  source.Fill(255);
  MAlphaMask target({4, 8});
  for (int y = 4; y < 8; ++y)
    for (int x = 0; x < 4; ++x) target.At(x, y) = 200;
  // The rectangle spans eight rows but the source has four, so rows 4 to 7 keep their 200. Rows 0
  // to 3 start at zero and gain 127 from full coverage.
  target.AlphaMask(MRectT<int>(0, 0, 3, 7), source, {0, 0}, MAlphaOp::Add{127}, 0);
  EXPECT_EQ(target.GetValue(2, 1), 127);
  EXPECT_EQ(target.GetValue(2, 5), 200) << "rows beyond the source are not touched";
  // 200 + 127 = 327 is held at 255; stored in a byte without the limit it would wrap to 71.
  target.AlphaMask(MRectT<int>(0, 4, 3, 7), source, {0, 0}, MAlphaOp::Add{127}, 0);
  EXPECT_EQ(target.GetValue(2, 5), 255);
  target.AlphaMask(MRectT<int>(0, 0, 3, 3), source, {0, 0}, MAlphaOp::Add{255}, 0);
  EXPECT_EQ(target.GetValue(0, 0), 255);
  target.AlphaMask(MRectT<int>(0, 4, 3, 7), source, {0, 0}, MAlphaOp::Add{255}, 1);
  EXPECT_EQ(target.GetValue(0, 4), 255) << "inverted 255 adds nothing";
}

TEST(AlphaMask, AddLeftOfTheClipReadsTheMatchingInnerColumn) {
  MAlphaMask source;
  Number(source, 4, 2);
  MAlphaMask target({6, 2});
  target.SetClipRect(MRectT<int>(2, 0, 5, 1));
  // Columns 0 and 1 are clipped away, and the source start must move along with them: target
  // column 2 reads source column 2, not column 0.
  target.AlphaMask(MRectT<int>(0, 0, 3, 1), source, {0, 0}, MAlphaOp::Add{255}, 0);
  EXPECT_EQ(target.GetValue(1, 0), 0) << "outside the clip";
  EXPECT_EQ(target.GetValue(2, 0), 2);
  EXPECT_EQ(target.GetValue(3, 1), 13);
  EXPECT_EQ(target.GetValue(4, 0), 0) << "past the rectangle";
  // A source position before the source's start moves the rectangle instead.
  MAlphaMask moved({6, 2});
  // Starting two columns before the source shifts the drawing right by two, so target column 3
  // reads source column 1 (11 in the second row) and column 5 reads column 3 (13).
  moved.AlphaMask(MRectT<int>(0, 0, 5, 1), source, {-2, 0}, MAlphaOp::Add{255}, 0);
  EXPECT_EQ(moved.GetValue(1, 0), 0);
  EXPECT_EQ(moved.GetValue(2, 0), 0);
  EXPECT_EQ(moved.GetValue(3, 1), 11);
  EXPECT_EQ(moved.GetValue(5, 1), 13);
}

TEST(AlphaMask, StretchWithSetSamplesAndWeighs) {
  MAlphaMask source({2, 1});
  source.At(0, 0) = 0;
  source.At(1, 0) = 200;
  MAlphaMask target({5, 1});
  // One row: the source is lower than 2 pixels, so nearest whatever the mode.
  target.StretchBlt(MRectT<int>(0, 0, 4, 0), source, 0, 0, 1, 0, MAlphaOp::Set{255}, 1);
  // End pixels map onto end pixels, so the step is (2 - 1) / (5 - 1) = 0.25. Weighing by 255
  // returns the sample unchanged: (255 * 201) >> 8 is 200.
  const uint8_t nearest[5] = {0, 0, 0, 200, 200};  // positions 0, .25, .5 (to even 0), .75, 1
  for (int x = 0; x < 5; ++x) EXPECT_EQ(target.GetValue(x, 0), (255 * (nearest[x] + 1)) >> 8) << x;
  MAlphaMask square({2, 2});
  // Both rows are equal, so the expected blends depend on the horizontal position alone: 0.5 gives
  // 100 and 0.25 gives 50.
  square.At(1, 0) = square.At(1, 1) = 200;
  MAlphaMask wide({5, 2});
  wide.StretchBlt(MRectT<int>(0, 0, 4, 1), square, 0, 0, 1, 1, MAlphaOp::Set{255}, 1);
  EXPECT_EQ(wide.GetValue(2, 0), (255 * (100 + 1)) >> 8) << "bilinear halfway";
  EXPECT_EQ(wide.GetValue(1, 1), (255 * (50 + 1)) >> 8);
  // Set replaces what is there: this pixel held 200 and becomes (127 * 201) >> 8 = 99.
  wide.StretchBlt(MRectT<int>(0, 0, 4, 1), square, 0, 0, 1, 1, MAlphaOp::Set{127}, 0);
  EXPECT_EQ(wide.GetValue(4, 0), (127 * 201) >> 8);
}

TEST(AlphaMask, ResizingCopiesScalesAndKeepsTheTint) {
  MAlphaMask source;
  Number(source, 3, 2);
  MAlphaMask copy;
  copy.CreateSized(source, {3, 2}, 1);
  EXPECT_EQ(std::memcmp(copy.m_Pixels, source.m_Pixels, 6), 0);
  EXPECT_TRUE(copy.IsModified());

  MAlphaMask column({1, 3});
  column.At(0, 0) = 10;
  column.At(0, 1) = 90;
  column.At(0, 2) = 250;
  MAlphaMask tall;
  tall.CreateSized(column, {1, 5}, 2);
  const uint8_t expected[5] = {10, 10, 90, 250, 250};  // nearest: 0, .5 (to even), 1, 1.5 (to even 2), 2
  for (int y = 0; y < 5; ++y) EXPECT_EQ(tall.GetValue(0, y), (255 * (expected[y] + 1)) >> 8) << y;

  MBitmap* tinted = source.GetBitmap(MColor(1, 2, 3, 255));
  // Asking for the present size leaves the cached bitmap alone, while a real change of size drops
  // it, because its pixels would no longer match the mask.
  source.ChangeSize({3, 2}, 1);
  EXPECT_EQ(source.m_TintedBitmap, tinted);
  source.ChangeSize({6, 4}, 1);
  EXPECT_EQ(source.m_TintedBitmap, nullptr);
  EXPECT_EQ(source.GetSize(), MVector2DT<int>(6, 4));
  EXPECT_EQ(source.GetClipRect(), MRectT<int>(0, 0, 5, 3));
  EXPECT_EQ(source.GetValue(0, 0), 0);
  // Target (5, 3) maps to x = 5 * 2 / 5 = 2 and y = 3 * 1 / 3 = 1, the source pixel holding 12.
  EXPECT_EQ(source.GetValue(5, 3), (255 * (12 + 1)) >> 8) << "corner centres map onto corner centres";
}

TEST(AlphaMask, TintedBitmapIsCachedPerColour) {
  MAlphaMask mask({2, 1});
  mask.At(0, 0) = 255;
  mask.At(1, 0) = 128;
  MBitmap* first = mask.GetBitmap(MColor(10, 20, 30, 255));
  EXPECT_EQ(mask.GetBitmap(MColor(10, 20, 30, 255)), first);
  EXPECT_EQ(MColor::FromWord(first->GetPixel(0, 0)), MColor(10, 20, 30, 255));
  EXPECT_EQ(MColor::FromWord(first->GetPixel(1, 0)), MColor(10, 20, 30, 128));
  // The mask keeps one tinted bitmap, so another colour, even one differing in alpha alone, takes
  // the place of the first.
  MBitmap* second = mask.GetBitmap(MColor(10, 20, 30, 127));
  EXPECT_EQ(mask.m_TintedBitmap, second);
  EXPECT_EQ(MColor::FromWord(second->GetPixel(0, 0)).a, 127);
  // The order of the factors matters: 128 * (127 + 1) >> 8 is 64, whereas 127 * (128 + 1) >> 8
  // would be 63.
  EXPECT_EQ(MColor::FromWord(second->GetPixel(1, 0)).a, 64);
  // Changing the coverage must drop the cached bitmap, or the next request for the same colour
  // would return the old alpha values.
  mask.Fill(3);
  EXPECT_EQ(mask.m_TintedBitmap, nullptr);
  EXPECT_EQ(mask.GetValue(1, 0), 3);
}

}  // namespace
