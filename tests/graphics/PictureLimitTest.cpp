// A few bytes never cost the process what their header claims: each reader refuses a picture
// beyond its limit (in pixels, and in what its decoder keeps beside the bitmap) before it
// takes memory for it. The pictures are flat 64 x 64 ones, encoded and then given the header
// of a huge picture; each is read in a forked child, which reports the reader's message and
// how far its resident peak rose.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ImageFileTestSupport.h"
#include "graphics/MBitmap.h"
#include "io/MStream.h"
#include "support/ChildCost.h"
#include "support/CountingAllocator.h"

namespace {
using namespace glarvex_test;

Bytes Flat(int width, int height) {
  Bytes rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 40;
    rgb[i + 1] = 120;
    rgb[i + 2] = 200;
  }
  return rgb;
}

// The JPEG with its frame header claiming width x height.
Bytes WithFrameSize(Bytes jpeg, int width, int height) {
  for (size_t at = 2; at + 8 < jpeg.size(); ++at) {
    const unsigned char marker = jpeg[at + 1];
    if (jpeg[at] != 0xFF || marker < 0xC0 || marker > 0xCF || marker == 0xC4 || marker == 0xC8 || marker == 0xCC) continue;
    jpeg[at + 5] = static_cast<unsigned char>(height >> 8);
    jpeg[at + 6] = static_cast<unsigned char>(height);
    jpeg[at + 7] = static_cast<unsigned char>(width >> 8);
    jpeg[at + 8] = static_cast<unsigned char>(width);
    return jpeg;
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// The PNG with its IHDR claiming width x height (its checksum made again).
Bytes WithImageHeaderSize(Bytes png, uint32_t width, uint32_t height) {
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  PutBigEndian(png, 29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

// The PNG with count zTXt chunks inserted after its IHDR, each inflating to textBytes.
Bytes WithTextChunks(const Bytes& png, int count, size_t textBytes) {
  Bytes text = {'k', 'e', 'y', 0, 0};
  const Bytes packed = Deflate(Bytes(textBytes, 'a'));
  text.insert(text.end(), packed.begin(), packed.end());
  const Bytes chunk = PngChunk("zTXt", text);
  Bytes out(png.begin(), png.begin() + 33);
  for (int i = 0; i < count; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

Bytes GreyPng(int depth) {
  PngSpec spec;
  spec.width = spec.height = 64;
  spec.depth = depth;
  spec.colourType = PNG_COLOR_TYPE_GRAY;
  spec.rows.assign(64, Bytes(static_cast<size_t>(64 * depth + 7) / 8, 0));
  return MakePng(spec);
}

// An 8-bit grey run-length TGA of width x height, top row first: runs of 128 pixels, which
// is what the header's pixel count asks of the data.
Bytes RunLengthTga(int width, int height) {
  Bytes tga = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(width), static_cast<unsigned char>(width >> 8),
               static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8), 8, 0x20};
  const long long packets = (static_cast<long long>(width) * height + 127) / 128;
  for (long long i = 0; i < packets; ++i) {
    tga.push_back(0xFF);
    tga.push_back(90);
  }
  return tga;
}

std::string Read(const Bytes& bytes, void (*read)(MBitmap&, MMemoryStream&)) {
  MBitmap bitmap;
  MMemoryStream stream;
  stream.Attach(const_cast<unsigned char*>(bytes.data()), static_cast<long long>(bytes.size()));
  const std::string message = MessageOf([&] { read(bitmap, stream); });
  if (message.empty() && bitmap.IsEmpty()) return "loaded nothing";
  return message;
}

void ReadJpeg(MBitmap& bitmap, MMemoryStream& stream) { bitmap.LoadJPG(stream); }
void ReadPng(MBitmap& bitmap, MMemoryStream& stream) { bitmap.LoadPNG(stream); }
void ReadConvertedTga(MBitmap& bitmap, MMemoryStream& stream) { bitmap.LoadTGA(stream, 1); }
void ReadBandedMimg(MBitmap& bitmap, MMemoryStream& stream) {
  bitmap.LoadMIMG(stream.m_Data, static_cast<int>(stream.m_Size), 4);
}

// One file through one reader, in a child process: the reader's error (or its start, ending
// in a space), within 64 MiB of resident growth.
struct ReadCase {
  const char* what;
  Bytes bytes;
  void (*read)(MBitmap&, MMemoryStream&);
  std::string message;
  long mostKb = 64 * 1024;  // a file refused before its picture is taken costs a few pages
};

// Each case read in a child process: its error as told, at most its mostKb more resident,
// and where mostSeconds is given, at most that long.
template <size_t N>
void ExpectEachReadCostsLittle(const ReadCase (&cases)[N], double mostSeconds = 0) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildCost cost = CostInChild([&] { return Read(c.bytes, c.read); });
    ASSERT_TRUE(cost.exited) << "the reading process died";
    if (!c.message.empty() && c.message.back() == ' ')
      EXPECT_EQ(cost.text.rfind(c.message, 0), 0u) << cost.text;
    else
      EXPECT_EQ(cost.text, c.message);
    EXPECT_LE(cost.peakGrowthKb, c.mostKb) << "KiB";
    if (mostSeconds > 0) {
      EXPECT_LE(cost.seconds, mostSeconds);
    }
    std::printf("  %s (%zu bytes): %.1f ms, resident peak +%ld KiB: \"%s\"\n", c.what, c.bytes.size(),
                cost.seconds * 1000, cost.peakGrowthKb, cost.text.c_str());
  }
}

constexpr int kClaim = 23170;  // 23170^2 x 4 bytes stays just below 2^31

TEST(PictureReaderLimits, ClaimsBeyondTheLimitFailAtOnceInLittleMemory) {
  const Bytes flat = Flat(64, 64);
  const Bytes sequential = WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, true, false), kClaim, kClaim);
  const Bytes progressive = WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, true, true), kClaim, kClaim);
  // A Huffman-coded claim whose blocks the zero bytes after its end would pay for, an eighth
  // of a byte for each block of its smallest component (sampled 1 in 4 x 2).
  Bytes padded = WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, false, false, 4, 2), kClaim, kClaim);
  padded.resize(padded.size() + (kClaim + 31) / 32 * ((kClaim + 15) / 16) / 8 + 64, 0);
  const ReadCase cases[] = {
      {"arithmetic-coded, sequential", sequential, ReadJpeg, "Error loading JPEG file - "},
      {"arithmetic-coded, progressive 4:2:0", progressive, ReadJpeg, "Error loading JPEG file - "},
      {"arithmetic-coded, progressive 4:4:4",
       WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, true, true, 1, 1), kClaim, kClaim), ReadJpeg,
       "Error loading JPEG file - "},
      // An MIMG whose header claims what its JPEG holds fails on the header.
      {"arithmetic-coded, progressive 4:2:0, under a 64 x 64 MIMG header read in bands",
       MakeMimg(64, 64, 0, 1, progressive), ReadBandedMimg, "Error loading JPEG file - "},
      {"Huffman-coded over zero padding", padded, ReadJpeg, "Error loading JPEG file - "},
      // Within the pixel limit, but its coefficients (two bytes for each of three samples a
      // pixel, kept until the last scan) are not.
      {"arithmetic-coded, progressive 4:4:4, 5792 x 5792",
       WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, true, true, 1, 1), 5792, 5792), ReadJpeg,
       "Error loading JPEG file - "},
      // Coefficients of just below 128 MiB, which with the decoder's other buffers pass
      // libjpeg's own limit.
      {"arithmetic-coded, progressive 4:4:4, 4728 x 4728",
       WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, true, true, 1, 1), 4728, 4728), ReadJpeg,
       "Error loading JPEG file - Image needs more than 128 MB to decode"},
      {"1-bit grey PNG", WithImageHeaderSize(GreyPng(1), kClaim, kClaim), ReadPng, "Error loading a PNG file."},
      {"run-length TGA of 8192 x 4097, converted", RunLengthTga(8192, 4097), ReadConvertedTga,
       "Invalid file contents. Invalid TGA header."},
      // A 64 x 64 picture whose forty text chunks would inflate to 280 MB: it loads, the
      // text is not kept.
      {"PNG with 280 MB of compressed text", WithTextChunks(GreyPng(8), 40, 7000000), ReadPng, ""},
  };
  ExpectEachReadCostsLittle(cases);
}

// A PNG of 64 x 64 flat pixels of the given form, with its IHDR then claiming side x side:
// its data ends within the first rows of the claim.
Bytes DamagedPng(int colourType, int depth, bool interlaced, int side) {
  PngSpec spec;
  spec.width = spec.height = 64;
  spec.depth = depth;
  spec.colourType = colourType;
  spec.interlaced = interlaced;
  const int channels = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : colourType == PNG_COLOR_TYPE_RGB ? 3 : 1;
  if (colourType == PNG_COLOR_TYPE_PALETTE) spec.palette.assign(4, png_color{10, 20, 30});
  spec.rows.assign(64, Bytes(static_cast<size_t>(64 * channels * depth / 8), 1));
  return WithImageHeaderSize(MakePng(spec), side, side);
}

// A 32-bit run-length TGA of side x side whose packets are runs of one pixel: as many bytes
// as runs of 128 would need, a 128th of the pixels.
Bytes OnePixelRunsTga(int side) {
  Bytes tga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(side), static_cast<unsigned char>(side >> 8),
               static_cast<unsigned char>(side), static_cast<unsigned char>(side >> 8), 32, 0x20};
  const long long packets = (static_cast<long long>(side) * side + 127) / 128;
  for (long long i = 0; i < packets; ++i) tga.insert(tga.end(), {0x80, 40, 120, 200, 255});
  return tga;
}

// A progressive arithmetic-coded JPEG of 16 x 16 grey pixels in 1 + 63 x 4 + 1 scans (the DC,
// each later coefficient alone refined in three steps, a last refinement of the DC), its
// frame then claiming side x side: some three kilobytes.
Bytes ManyScansJpeg(int side) {
  std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 1}};
  for (int k = 1; k < 64; ++k) {
    scans.push_back({1, {0}, k, k, 0, 3});
    for (int a = 3; a > 0; --a) scans.push_back({1, {0}, k, k, a, a - 1});
  }
  scans.push_back({1, {0}, 0, 0, 1, 0});
  return WithFrameSize(MakeJpeg(16, 16, Bytes(16 * 16, 90), 1, 90, true, false, 1, 1, scans), side, side);
}

// The 18-byte header of a TGA of the given image type and pixel depth, top row first, and
// no data.
Bytes TgaHeaderOnly(int type, int depth, int width, int height) {
  return {0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(width),
          static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(height), static_cast<unsigned char>(height >> 8),
          static_cast<unsigned char>(depth), 0x20};
}

// The first bytes of a file, as a download that stopped there left it.
Bytes Cut(const Bytes& file, size_t bytes) { return Bytes(file.begin(), file.begin() + std::min(bytes, file.size())); }

// The PNG's compressed data again, one byte an IDAT chunk, as far as fits in most bytes.
Bytes OneByteIdats(const Bytes& png, size_t most) {
  Bytes data;
  for (size_t at = 33; at + 12 <= png.size();) {
    const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
    if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    at += 12 + length;
  }
  Bytes out(png.begin(), png.begin() + 33);
  for (size_t i = 0; i < data.size() && out.size() + 13 <= most; ++i) {
    const Bytes chunk = PngChunk("IDAT", {data[i]});
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// The usual ten scans of encoders' progressive colour pictures.
const std::vector<jpeg_scan_info> kUsualScans = {{3, {0, 1, 2}, 0, 0, 0, 1}, {1, {0}, 1, 5, 0, 2},  {1, {2}, 1, 63, 0, 1},
                                                 {1, {1}, 1, 63, 0, 1},       {1, {0}, 6, 63, 0, 2}, {1, {0}, 1, 63, 2, 1},
                                                 {3, {0, 1, 2}, 0, 0, 1, 0}, {1, {2}, 1, 63, 1, 0}, {1, {1}, 1, 63, 1, 0},
                                                 {1, {0}, 1, 63, 1, 0}};

void ReadPlainMimg(MBitmap& bitmap, MMemoryStream& stream) { bitmap.LoadMIMG(stream); }
void ReadTga(MBitmap& bitmap, MMemoryStream& stream) { bitmap.LoadTGA(stream, 0); }

// Damaged or hostile files of a few bytes to a megabyte whose headers claim 5792 x 5792, just
// within the pixel limit, through each reader: refused having cost what their data held
// (pages of a picture that no row reached cost nothing), never the 128 MiB of the claim.
TEST(PictureReaderLimits, AFileWithinTheLimitCostsWhatItsDataHolds) {
  constexpr int kSide = 5792;
  const Bytes flat = Flat(64, 64);
  const Bytes arithmetic = WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, true, false), kSide, kSide);
  // Huffman-coded, every block of the claim paid for: the banded reader decodes it.
  const Bytes baseline = MakeJpeg(kSide, kSide, Flat(kSide, kSide), 3, 50);
  const Bytes interlaced = FlatRgbaPng(kSide, true);
  constexpr long kFewPages = 16 * 1024;
  const ReadCase cases[] = {
      // Depths the reader does not decode, refused before the picture is taken.
      {"TGA header of depth 0, 8192 x 4096", TgaHeaderOnly(2, 0, 8192, 4096), ReadTga,
       "Invalid file contents. Invalid TGA header.", kFewPages},
      {"TGA header of depth 1", TgaHeaderOnly(2, 1, kSide, kSide), ReadTga, "Invalid file contents. Invalid TGA header.",
       kFewPages},
      {"run-length TGA header of depth 15", TgaHeaderOnly(10, 15, kSide, kSide), ReadTga,
       "Invalid file contents. Invalid TGA header.", kFewPages},
      // The compressed data of a 5792 x 5792 RGBA picture cannot be shorter than some 130 KB:
      // a file whose data holds less is refused before its picture is taken.
      {"interlaced RGBA PNG, the first 32.7 KB", Cut(interlaced, 32700), ReadPng, "Error loading a PNG file.", kFewPages},
      {"interlaced RGBA PNG, the first 65 KB", Cut(interlaced, 65000), ReadPng, "Error loading a PNG file.", kFewPages},
      {"RGBA PNG of 1-byte IDATs, 1 MB", OneByteIdats(FlatRgbaPng(kSide, false), 1000000), ReadPng,
       "Error loading a PNG file.", kFewPages},
      // A valid flat grey picture of 16 MiB whose scans pass over some 600,000 blocks in 363
      // bytes: its pixels and its scans' work are far below the budget, and it loads.
      {"flat 2048 x 2048 arithmetic-coded progressive JPEG",
       MakeJpeg(2048, 2048, Bytes(2048 * 2048 * 3, 128), 3, 90, true, false, 2, 2, kUsualScans), ReadJpeg, ""},
      {"damaged RGBA PNG", DamagedPng(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, kSide), ReadPng, "Error loading a PNG file."},
      {"damaged interlaced RGBA PNG", DamagedPng(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, kSide), ReadPng,
       "Error loading a PNG file."},
      {"damaged 16-bit RGB PNG", DamagedPng(PNG_COLOR_TYPE_RGB, 16, false, kSide), ReadPng, "Error loading a PNG file."},
      {"damaged palette PNG", DamagedPng(PNG_COLOR_TYPE_PALETTE, 8, false, kSide), ReadPng, "Error loading a PNG file."},
      {"damaged grey PNG", DamagedPng(PNG_COLOR_TYPE_GRAY, 8, false, kSide), ReadPng, "Error loading a PNG file."},
      {"TGA of one-pixel runs", OnePixelRunsTga(kSide), ReadTga, "Could not read the required data from stream."},
      {"MIMG type 2 with an empty alpha plane", MakeMimg(kSide, kSide, 0, 2, arithmetic), ReadPlainMimg,
       "MIMG file is corrupt."},
      {"MIMG type 2 with an empty alpha plane, read in bands", MakeMimg(kSide, kSide, 0, 2, baseline),
       ReadBandedMimg, "MIMG file is corrupt."},
      {"64 x 64 MIMG around a larger JPEG", MakeMimg(64, 64, 0, 1, arithmetic), ReadPlainMimg, "MIMG file is corrupt."},
      {"64 x 64 MIMG around a larger JPEG, read in bands", MakeMimg(64, 64, 0, 1, baseline), ReadBandedMimg,
       "MIMG file is corrupt."},
      {"arithmetic-coded progressive JPEG",
       WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, true, true), kSide, kSide), ReadJpeg,
       "Error loading JPEG file - Image's scans pass over more than "},
      {"JPEG of 254 scans", ManyScansJpeg(kSide), ReadJpeg, "Error loading JPEG file - Image's scans pass over more than "},
  };
  // A bound that only the work the claim asks for reaches (seconds of it), not a slow machine.
  ExpectEachReadCostsLittle(cases, 2.0);
}

// A sequential picture coded in one scan per component keeps every coefficient until its last
// scan, as a progressive one does: read in bands, each band's decoder would keep them all
// (4096 x 4096 at 4:4:4 rose by 390 MB in four bands against 166 MB read once). The banded
// reader leaves it to the plain one, and the picture comes out whole.
TEST(PictureReaderLimits, APictureOfOneScanPerComponentIsDecodedOnceUnderABandedRead) {
  constexpr int kSide = 4096;
  const std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
  const Bytes mimg = MakeMimg(kSide, kSide, 0, 1, MakeJpeg(kSide, kSide, Flat(kSide, kSide), 3, 90, false, false, 1, 1, scans));
  const ChildCost cost = CostInChild([&] {
    MBitmap bitmap;
    const std::string message = MessageOf([&] { bitmap.LoadMIMG(mimg.data(), static_cast<int>(mimg.size()), 4); });
    if (!message.empty()) return message;
    if (bitmap.GetWidth() != kSide || bitmap.GetHeight() != kSide) return std::string("wrong size");
    const unsigned char* last = bitmap.m_Pixels + (static_cast<size_t>(kSide) * kSide - 1) * 4;
    return std::abs(last[0] - 40) + std::abs(last[1] - 120) + std::abs(last[2] - 200) <= 6 ? std::string("whole")
                                                                                            : std::string("wrong pixels");
  });
  ASSERT_TRUE(cost.exited) << "the reading process died";
  EXPECT_EQ(cost.text, "whole");
  EXPECT_LE(cost.peakGrowthKb, 256 * 1024) << "KiB";
}

// Below the limit, a Huffman-coded picture still needs an eighth of a byte of its first scan
// for each block that scan codes: every component the scan holds counts, and bytes after the
// end of the picture do not. A claim the data cannot pay for fails before the bitmap is
// asked for (requests above 8 MB fail here, as they would in a process short of memory).
TEST(PictureReaderLimits, AHuffmanCodedClaimNeedsItsBlocksInItsScan) {
  const Bytes flat = Flat(64, 64);
  // 5792 x 5792 over 8 KB of zeros after the end: the 65,522 blocks of each chroma
  // component (sampled 1 in 4 x 2) fit them, the 524,176 of its luma do not.
  Bytes padded = WithFrameSize(MakeJpeg(64, 64, flat, 3, 90, false, false, 4, 2), 5792, 5792);
  padded.resize(padded.size() + 65522 / 8 + 64, 0);
  // A scan of noise, whose bytes hold every chroma block of the claim but a fraction of its
  // luma's: chroma blocks four times the file's bytes, luma blocks eight times as many.
  Bytes noise(64 * 64 * 3);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  const Bytes noisy = MakeJpeg(64, 64, noise, 3, 90, false, false, 4, 2);
  const int across = (5792 + 31) / 32;
  const int height = static_cast<int>((4 * noisy.size() + across - 1) / across) * 16;
  const struct {
    const char* what;
    Bytes bytes;
    bool progressive;
  } cases[] = {
      {"zero padding after the end", padded, false},
      {"a scan short of its luma", WithFrameSize(noisy, 5792, height), false},
      {"a progressive first scan short of its luma",
       WithFrameSize(MakeJpeg(64, 64, noise, 3, 90, false, true, 4, 2), 5792, height), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MBitmap bitmap;
    MMemoryStream stream;
    stream.Attach(const_cast<unsigned char*>(c.bytes.data()), static_cast<long long>(c.bytes.size()));
    FailingAllocations atMost(8 << 20);
    const std::string message = MessageOf([&] { bitmap.LoadJPG(stream); });
    EXPECT_EQ(message, "Error loading JPEG file - Premature end of input file");
    EXPECT_TRUE(bitmap.IsEmpty());
  }
}

// A progressive JPEG of 16 x 16 grey pixels in 1 + 63 x (1 + refinements) scans: the DC,
// then each later coefficient alone, refined in that many steps of successive approximation.
Bytes ProgressiveJpeg(int refinements) {
  std::vector<jpeg_scan_info> scans = {{1, {0}, 0, 0, 0, 0}};
  for (int k = 1; k < 64; ++k) {
    scans.push_back({1, {0}, k, k, 0, refinements});
    for (int a = refinements; a > 0; --a) scans.push_back({1, {0}, k, k, a, a - 1});
  }
  return MakeJpeg(16, 16, Bytes(16 * 16, 90), 1, 90, false, false, 2, 2, scans);
}

// Each scan of a progressive picture passes over all blocks of its components: a few
// kilobytes of scans over a large claim cost seconds. Encoders write ten or so; 64 and 253
// load, 316 are refused.
TEST(PictureReaderLimits, AProgressiveJpegOfMoreScansThanEncodersWriteIsRefused) {
  const struct {
    int refinements;
    const char* message;
  } cases[] = {{0, ""}, {3, ""}, {4, "Error loading JPEG file - Image of more than 256 scans"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refinements);
    const Bytes jpeg = ProgressiveJpeg(c.refinements);
    MBitmap bitmap;
    MMemoryStream stream;
    stream.Attach(const_cast<unsigned char*>(jpeg.data()), static_cast<long long>(jpeg.size()));
    EXPECT_EQ(MessageOf([&] { bitmap.LoadJPG(stream); }), c.message);
    EXPECT_EQ(bitmap.IsEmpty(), *c.message != 0);
  }
  // The scans' blocks are weighed against the file's bytes: a flat picture of 4096 x 4096 in
  // the usual ten-scan script of encoders, Huffman-coded (an eighth of a byte a block in its
  // first scan, next to nothing in the others), loads.
  const Bytes flat = MakeJpeg(4096, 4096, Flat(4096, 4096), 3, 90, false, false, 2, 2, kUsualScans);
  MBitmap bitmap;
  MMemoryStream stream;
  stream.Attach(const_cast<unsigned char*>(flat.data()), static_cast<long long>(flat.size()));
  EXPECT_EQ(MessageOf([&] { bitmap.LoadJPG(stream); }), "") << flat.size() << " bytes";
  EXPECT_EQ(bitmap.GetSize(), (MVector2DT<int>{4096, 4096}));
}

}  // namespace
