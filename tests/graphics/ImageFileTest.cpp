/*
 * Decodes PNG, JPEG, TGA and MIMG data into MBitmap and compares the pixels, and checks that
 * damaged data is refused with a fixed message. Most input is built in memory: header and payload
 * are put together as Bytes, attached to an MMemoryStream through Over and read at once, while the
 * loader test goes through files in the sandbox. MessageOf turns a failure into its text, and an
 * empty text stands for success. Several tests use one bitmap for a good load and then a bad one,
 * since a refused decode must not leave the old image behind. The last tests cover the frame
 * coding of knob strips, first through MIMG data and then by calling the decoders directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "ImageFileTestSupport.h"
#include "graphics/MBitmap.h"
#include "graphics/MBitmapRepository.h"
#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "support/TestEnvironment.h"

namespace {
using namespace glarvex_test;
using Text = MStringT<60>;

// The stream works on the attached bytes, so they must outlive its use. A temporary such as
// MakePng(spec) lasts until the end of the full expression, which is why decoding happens in the
// same statement. The stream is returned so that the call can be nested.
MMemoryStream& Over(MMemoryStream& stream, const Bytes& bytes) {
  stream.Attach(const_cast<unsigned char*>(bytes.data()), static_cast<long long>(bytes.size()));
  return stream;
}

MColor At(const MBitmap& bitmap, int x, int y) { return MColor::FromWord(bitmap.GetPixel(x, y)); }

// An 18-byte TGA header.
Bytes TgaHeader(int mapType, int imageType, int firstEntry, int mapLength, int entrySize, int width, int height,
                int depth, int descriptor) {
  // Numbers of two bytes are stored low byte first: a width of 0x1FAD becomes 0xAD, 0x1F. The
  // first byte, the length of the identification text, is 0, so the colour map or pixels follow
  // right after the header. The descriptor 0x20 means top row first, 0 bottom row first.
  return {0,
          static_cast<unsigned char>(mapType),
          static_cast<unsigned char>(imageType),
          static_cast<unsigned char>(firstEntry),
          static_cast<unsigned char>(firstEntry >> 8),
          static_cast<unsigned char>(mapLength),
          static_cast<unsigned char>(mapLength >> 8),
          static_cast<unsigned char>(entrySize),
          0,
          0,
          0,
          0,
          static_cast<unsigned char>(width),
          static_cast<unsigned char>(width >> 8),
          static_cast<unsigned char>(height),
          static_cast<unsigned char>(height >> 8),
          static_cast<unsigned char>(depth),
          static_cast<unsigned char>(descriptor)};
}

// The first argument is taken by value, so a header kept by the caller is not changed by the
// append.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Red follows the column and green the row, both in steps of 8 and modulo 256, so green starts
// again at row 32. Pixel (15, 10) is 120, 80, 128.
Bytes GradientRgb(int width, int height) {
  Bytes rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      rgb.push_back(static_cast<unsigned char>(x * 8));
      rgb.push_back(static_cast<unsigned char>(y * 8));
      rgb.push_back(128);
    }
  return rgb;
}

// ---- Loading by extension ------------------------------------------------------------------

TEST(ImageFiles, LoaderPicksTheReaderByExtensionAndFallsBackToTga) {
  const std::string folder = SandboxFolder();
  PngSpec spec;
  spec.width = 2;
  // One row of two pixels with four bytes each, so the second pixel is 5, 6, 7, 8. The upper-case
  // extension must still lead to the PNG reader.
  spec.rows = {{1, 2, 3, 4, 5, 6, 7, 8}};
  WriteFile(folder + "/upper.PNG", MakePng(spec));
  MBitmap bitmap;
  bitmap.Load(Text((folder + "/upper.PNG").c_str()));
  EXPECT_EQ(At(bitmap, 1, 0), MColor(5, 6, 7, 8));

  // JPEG data under a PNG name: the extension alone selects the reader, and its failure is
  // reported with the path.
  WriteFile(folder + "/photo.png", MakeJpeg(4, 4, GradientRgb(4, 4)));
  const std::string path = folder + "/photo.png";
  EXPECT_EQ(MessageOf([&] { bitmap.Load(Text(path.c_str())); }), "Could not load image \"" + path + "\".");

  // A grey TGA under names the loader has no reader for.
  const Bytes tga = Cat(TgaHeader(0, 3, 0, 0, 0, 1, 1, 8, 0x20), {77});
  for (const char* name : {"/archive.tar", "/nodot"}) {
    WriteFile(folder + name, tga);
    MBitmap loaded;
    loaded.Load(Text((folder + name).c_str()));
    EXPECT_EQ(At(loaded, 0, 0), MColor(77, 77, 77, 255)) << name;
  }
}

// ---- PNG --------------------------------------------------------------------------------

TEST(ImageFiles, GreyAndPalettePngsGivePalettisedBitmaps) {
  PngSpec grey;
  grey.width = 4;
  grey.depth = 2;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  // 0x1B is 00 01 10 11 in binary. The four levels are spread over the full range in steps of 85,
  // and each resulting index points to the palette entry of the same grey.
  grey.rows = {{0x1B}};  // 0, 1, 2, 3
  MBitmap bitmap;
  MMemoryStream stream;
  bitmap.LoadPNG(Over(stream, MakePng(grey)));
  ASSERT_TRUE(bitmap.IsPalletized());
  const unsigned char* indices = bitmap.GetIndices();
  EXPECT_EQ(std::vector<int>(indices, indices + 4), (std::vector<int>{0, 85, 170, 255}));
  EXPECT_EQ(bitmap.GetPalette()->m_Colors[170], MColor(170, 170, 170, 255));

  PngSpec palette;
  palette.width = 3;
  palette.colourType = PNG_COLOR_TYPE_PALETTE;
  palette.palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
  // Shorter than the palette: entry 3 has no alpha of its own and must become opaque. Palette
  // slots beyond the file's four entries are opaque white.
  palette.trns = {0, 100, 200};
  palette.rows = {{3, 1, 0}};
  MMemoryStream stream2;
  // The bitmap still holds the grey image, so this load must also replace its palette.
  bitmap.LoadPNG(Over(stream2, MakePng(palette)));
  ASSERT_TRUE(bitmap.IsPalletized());
  const MPalette& colours = *bitmap.GetPalette();
  EXPECT_EQ(colours.m_Colors[0], MColor(10, 20, 30, 0));
  EXPECT_EQ(colours.m_Colors[1].a, 100);
  EXPECT_EQ(colours.m_Colors[2].a, 200);
  EXPECT_EQ(colours.m_Colors[3], MColor(1, 2, 3, 255));
  EXPECT_EQ(colours.m_Colors[200], MColor(255, 255, 255, 255));
  EXPECT_EQ(At(bitmap, 1, 0), MColor(40, 50, 60, 100));
}

// Forms whose rows would not fit the bitmap's row unconverted.
TEST(ImageFiles, PackedGreyAlphaInterlacedAndWidePngsFitTheirRows) {
  struct Case {
    const char* name;
    PngSpec spec;
    // Each spec's pixel (2, 1) is the last of the second row. In the 4-bit row 0x00, 0x10 the
    // third half-byte is 1, palette entry 9, 8, 7. In the 2-bit row 0x0C the third pair is 3, so
    // white, and not the transparent value 1. In the 16-bit row the high bytes count: 0x8000 gives
    // 128.
    MColor expected;  // pixel (2, 1)
  } cases[] = {
      {"grey with alpha", {3, 2, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {}, {}, {Bytes(6, 9), {0, 0, 0, 0, 60, 70}}},
       MColor(60, 60, 60, 70)},
      {"4-bit palette", {3, 2, 4, PNG_COLOR_TYPE_PALETTE, false, {{0, 0, 0}, {9, 8, 7}}, {}, {{0, 0}, {0x00, 0x10}}},
       MColor(9, 8, 7, 255)},
      {"2-bit grey with tRNS", {3, 2, 2, PNG_COLOR_TYPE_GRAY, false, {}, {}, {{0}, {0x0C}}, 1}, MColor(255, 255, 255, 255)},
      {"16-bit RGB", {3, 2, 16, PNG_COLOR_TYPE_RGB, false, {}, {}, {Bytes(18, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40, 0x00, 0xFF, 0xFF}}},
       MColor(128, 64, 255, 255)},
  };
  for (Case& c : cases) {
    MBitmap bitmap;
    MMemoryStream stream;
    bitmap.LoadPNG(Over(stream, MakePng(c.spec)));
    ASSERT_EQ(bitmap.GetWidth(), 3) << c.name;
    EXPECT_EQ(At(bitmap, 2, 1), c.expected) << c.name;
  }
  PngSpec interlaced;
  // Interlacing works on blocks of 8 x 8, so nine pixels reach into a second block in both
  // directions. The colour holds the pixel's own position, which exposes a misplaced one.
  interlaced.width = 9;
  interlaced.height = 9;
  interlaced.colourType = PNG_COLOR_TYPE_RGB;
  interlaced.interlaced = true;
  for (int y = 0; y < 9; ++y) {
    Bytes row;
    for (int x = 0; x < 9; ++x) row.insert(row.end(), {static_cast<unsigned char>(x), static_cast<unsigned char>(y), 7});
    interlaced.rows.push_back(row);
  }
  MBitmap bitmap;
  MMemoryStream stream;
  bitmap.LoadPNG(Over(stream, MakePng(interlaced)));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(At(bitmap, x, y), MColor(x, y, 7, 255)) << x << "," << y;
}

TEST(ImageFiles, PngWriterRoundTripsAndWritesTrnsOnlyWhenNeeded) {
  MBitmap rgba({3, 2});
  // Alpha runs from 0 to 250, so the first pixel is fully transparent yet has a colour. It must
  // survive too, since the bytes are compared as a whole.
  for (int i = 0; i < 6; ++i) rgba.GetColors()[i] = MColor(i * 40, 255 - i, i, i * 50);
  MMemoryStream written;
  rgba.SavePNG(written);
  MBitmap back;
  MMemoryStream reading;
  // Reads straight from the writer's memory, so written must stay alive and unchanged until
  // LoadPNG is done.
  reading.Attach(written.m_Data, written.m_Size);
  back.LoadPNG(reading);
  ASSERT_EQ(back.GetSize(), rgba.GetSize());
  // Six pixels of four bytes.
  EXPECT_EQ(std::memcmp(back.m_Pixels, rgba.m_Pixels, 24), 0);

  auto hasTrns = [](MBitmap& bitmap) {
    MMemoryStream out;
    bitmap.SavePNG(out);
    // Built with an explicit length, because PNG data contains zero bytes that would end a C
    // string early.
    const std::string bytes(reinterpret_cast<const char*>(out.m_Data), static_cast<size_t>(out.m_Size));
    return bytes.find("tRNS") != std::string::npos;
  };
  MBitmap palettised;
  palettised.CreatePalletized({2, 2});
  palettised.Fill(MColor(1, 2, 3, 255));
  EXPECT_FALSE(hasTrns(palettised));
  // A single entry just below opaque is enough to require the transparency chunk.
  palettised.GetPalette()->m_Colors[9].a = 254;
  EXPECT_TRUE(hasTrns(palettised));

  MBitmap empty;
  MMemoryStream out;
  EXPECT_EQ(MessageOf([&] { empty.SavePNG(out); }), "Empty image cannot be saved to PNG.");
}

TEST(ImageFiles, DamagedPngsFailAsPngErrors) {
  PngSpec spec;
  spec.width = 20;
  spec.height = 20;
  spec.rows.assign(20, Bytes(80, 3));
  Bytes png = MakePng(spec);
  // The closing chunk takes 12 bytes, so cutting 30 also removes the end of the image data.
  png.resize(png.size() - 30);
  MBitmap bitmap;
  MMemoryStream stream;
  EXPECT_EQ(MessageOf([&] { bitmap.LoadPNG(Over(stream, png)); }), "Error loading a PNG file.");
  // The size is known from the header before the rows turn out to be damaged, so the reader has to
  // undo what it has set up.
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.m_Pixels, nullptr);
}

// ---- JPEG -------------------------------------------------------------------------------

TEST(ImageFiles, JpegDecodesOpaqueRgbAlsoWhenTruncatedOrGrey) {
  const Bytes jpeg = MakeJpeg(16, 512, GradientRgb(16, 512));
  MBitmap full;
  MMemoryStream stream;
  ASSERT_EQ(MessageOf([&] { full.LoadJPG(Over(stream, jpeg)); }), "");
  ASSERT_EQ(full.GetSize(), (MVector2DT<int>{16, 512}));
  // JPEG loses precision, so the red of column 15, 15 * 8 = 120, is compared with a tolerance,
  // whereas alpha is not part of the file and must be exactly 255.
  EXPECT_NEAR(At(full, 15, 10).r, 120, 4);
  EXPECT_EQ(At(full, 15, 10).a, 255);

  // Half of the file is enough for the upper rows. The reader must accept this, keep the full size
  // and give the same early pixels as the whole file.
  const Bytes truncated(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
  MBitmap partial;
  MMemoryStream stream2;
  ASSERT_EQ(MessageOf([&] { partial.LoadJPG(Over(stream2, truncated)); }), "");
  ASSERT_EQ(partial.GetSize(), full.GetSize());
  EXPECT_EQ(partial.GetPixel(3, 2), full.GetPixel(3, 2));

  MBitmap grey;
  MMemoryStream stream3;
  ASSERT_EQ(MessageOf([&] { grey.LoadJPG(Over(stream3, MakeJpeg(8, 8, Bytes(64, 90), 1))); }), "");
  EXPECT_NEAR(At(grey, 4, 4).g, 90, 2);
  EXPECT_EQ(At(grey, 4, 4).r, At(grey, 4, 4).b);

  MMemoryStream cmyk;
  // Four components are refused. The bitmap still holds the grey image at this point and must be
  // empty afterwards.
  const std::string fourComponents = MessageOf([&] { grey.LoadJPG(Over(cmyk, MakeJpeg(8, 8, Bytes(256, 90), 4))); });
  // rfind with position 0 tests whether the text begins with the prefix.
  EXPECT_EQ(fourComponents.rfind("Error loading JPEG file - ", 0), 0u) << fourComponents;
  EXPECT_TRUE(grey.IsEmpty());

  MMemoryStream empty;
  const std::string message = MessageOf([&] { grey.LoadJPG(empty); });
  EXPECT_EQ(message.rfind("Error loading JPEG file - ", 0), 0u) << message;
  // The prefix alone would tell the user nothing, so the reason must follow it.
  EXPECT_GT(message.size(), std::string("Error loading JPEG file - ").size());
}

TEST(ImageFiles, FlatJpegsLoadInEitherCoding) {
  // 2048 x 2048 in one colour: arithmetic coding leaves a few hundred bytes for the 16,384
  // blocks of each subsampled colour component, fewer than one bit a block; Huffman coding
  // spends a few bits on each block.
  const int side = 2048;
  Bytes rgb(static_cast<size_t>(side) * side * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 40;
    rgb[i + 1] = 120;
    rgb[i + 2] = 200;
  }
  // Arithmetic and Huffman coding, each sequential and progressive.
  for (const auto& [arithmetic, progressive] :
       {std::pair{true, false}, std::pair{true, true}, std::pair{false, false}, std::pair{false, true}}) {
    SCOPED_TRACE(testing::Message() << (arithmetic ? "arithmetic-coded, " : "Huffman-coded, ")
                                    << (progressive ? "progressive" : "sequential"));
    const Bytes jpeg = MakeJpeg(side, side, rgb, 3, 90, arithmetic, progressive);
    if (arithmetic) {
      // 16,384 blocks at one bit each would be 2,048 bytes. The file must be smaller, or the case
      // would not test data that looks too short for its size.
      ASSERT_LT(jpeg.size(), 16384u / 8);
    }
    // The constant alpha 77 tells type 2, which brings its own alpha, from the other readers,
    // which must give 255.
    const Bytes alpha = Deflate(Bytes(static_cast<size_t>(side) * side, 77));
    const Bytes typeOne = MakeMimg(side, side, 0, 1, jpeg), typeTwo = MakeMimg(side, side, 0, 2, jpeg, alpha);
    // The functions capture the data by reference, so they must be called within this iteration.
    const struct {
      const char* what;
      std::function<void(MBitmap&)> read;
      int alpha;
    } readers[] = {
        {"JPEG", [&](MBitmap& b) { MMemoryStream stream; b.LoadJPG(Over(stream, jpeg)); }, 255},
        {"MIMG type 1", [&](MBitmap& b) { b.LoadMIMG(typeOne.data(), static_cast<int>(typeOne.size())); }, 255},
        {"MIMG type 1, banded", [&](MBitmap& b) { b.LoadMIMG(typeOne.data(), static_cast<int>(typeOne.size()), 4); }, 255},
        {"MIMG type 2", [&](MBitmap& b) { b.LoadMIMG(typeTwo.data(), static_cast<int>(typeTwo.size())); }, 77},
        {"MIMG type 2, banded", [&](MBitmap& b) { b.LoadMIMG(typeTwo.data(), static_cast<int>(typeTwo.size()), 4); }, 77},
    };
    for (const auto& reader : readers) {
      SCOPED_TRACE(reader.what);
      MBitmap bitmap;
      ASSERT_EQ(MessageOf([&] { reader.read(bitmap); }), "");
      ASSERT_EQ(bitmap.GetSize(), (MVector2DT<int>{side, side}));
      // The first pixel, one inside and the last, so that a decode that stops early is noticed.
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1023, 977}, std::pair{side - 1, side - 1}}) {
        const MColor colour = At(bitmap, x, y);
        EXPECT_NEAR(colour.r, 40, 3);
        EXPECT_NEAR(colour.g, 120, 3);
        EXPECT_NEAR(colour.b, 200, 3);
        EXPECT_EQ(colour.a, reader.alpha);
      }
    }
  }
}

// ---- TGA --------------------------------------------------------------------------------

TEST(ImageFiles, TgaHeaderErrors) {
  MBitmap bitmap;
  MMemoryStream stream;
  int code = 0;
  // One byte less than a header.
  const Bytes seventeen(17, 0);
  EXPECT_EQ(MessageOf([&] { bitmap.LoadTGA(Over(stream, seventeen), 0); }, &code),
            "Invalid file contents. No TGA header present.");
  EXPECT_EQ(code, 256);
  MMemoryStream stream2;
  // A colour map of 257 entries is more than an 8-bit index can address.
  EXPECT_EQ(MessageOf([&] { bitmap.LoadTGA(Over(stream2, TgaHeader(1, 1, 0, 257, 24, 1, 1, 8, 0)), 0); }, &code),
            "Invalid file contents. Invalid TGA header.");
  MMemoryStream stream3;
  // A width of 0 is no error: the load succeeds and gives an empty bitmap.
  bitmap.LoadTGA(Over(stream3, TgaHeader(0, 2, 0, 0, 0, 0, 5, 24, 0)), 0);
  EXPECT_TRUE(bitmap.IsEmpty());
  // The largest 16-bit image lies beyond the readers' limit: refused before allocating.
  MMemoryStream stream4;
  // 65,535 x 65,535 is 4,294,836,225 pixels, which does not fit in 32 bits once multiplied by the
  // pixel size. The answer is the header message, not the one for missing data.
  EXPECT_EQ(MessageOf([&] { bitmap.LoadTGA(Over(stream4, TgaHeader(0, 2, 0, 0, 0, 0xFFFF, 0xFFFF, 16, 0)), 0); }, &code),
            "Invalid file contents. Invalid TGA header.");
  EXPECT_EQ(code, 256);
  EXPECT_EQ(bitmap.m_Pixels, nullptr);
}

TEST(ImageFiles, TgaPixelFormsAndOrientation) {
  MBitmap bitmap;
  // 16-bit, bottom row first: the first stored row ends at the bottom.
  MMemoryStream stream;
  // Five bits per colour are moved up by three, so 31 becomes 248. The highest bit is the alpha:
  // 0xFFFF gives 128 and 0x7FFF gives 0.
  bitmap.LoadTGA(Over(stream, Cat(TgaHeader(0, 2, 0, 0, 0, 1, 2, 16, 0), {0xFF, 0xFF, 0xFF, 0x7F})), 0);
  EXPECT_EQ(At(bitmap, 0, 1), MColor(248, 248, 248, 128));
  EXPECT_EQ(At(bitmap, 0, 0), MColor(248, 248, 248, 0));
  // 32-bit top first, stored blue, green, red, alpha.
  MMemoryStream stream2;
  bitmap.LoadTGA(Over(stream2, Cat(TgaHeader(0, 2, 0, 0, 0, 1, 1, 32, 0x20), {1, 2, 3, 4})), 0);
  EXPECT_EQ(At(bitmap, 0, 0), MColor(3, 2, 1, 4));
  MMemoryStream stream3;
  // Two pixels of four bytes are declared and one is present.
  EXPECT_EQ(MessageOf([&] { bitmap.LoadTGA(Over(stream3, Cat(TgaHeader(0, 2, 0, 0, 0, 2, 1, 32, 0x20), {1, 2, 3, 4})), 0); }),
            "TGA image file is corrupt.");
}

TEST(ImageFiles, ColourMappedTga) {
  // First entry index 10 is ignored: entries fill from slot 0.
  const Bytes mapped = Cat(TgaHeader(1, 1, 10, 2, 24, 2, 1, 8, 0x20), {1, 2, 3, 4, 5, 6, 1, 0});
  MBitmap bitmap;
  MMemoryStream stream;
  bitmap.LoadTGA(Over(stream, mapped), 0);
  ASSERT_TRUE(bitmap.IsPalletized());
  EXPECT_EQ(bitmap.GetPalette()->m_Colors[0], MColor(3, 2, 1, 255));
  EXPECT_EQ(bitmap.GetPalette()->m_Colors[2], MColor(255, 255, 255, 255));
  EXPECT_EQ(At(bitmap, 0, 0), MColor(6, 5, 4, 255));
  MMemoryStream stream2;
  // With the second argument set, the indices are resolved while loading and the bitmap has no
  // palette.
  bitmap.LoadTGA(Over(stream2, mapped), 1);
  EXPECT_FALSE(bitmap.IsPalletized());
  EXPECT_EQ(At(bitmap, 1, 0), MColor(3, 2, 1, 255));
  // Indices that end early are a corrupt file in both forms.
  const Bytes shortIndices(mapped.begin(), mapped.end() - 1);
  for (char convert : {0, 1}) {
    MMemoryStream stream3;
    EXPECT_EQ(MessageOf([&] { bitmap.LoadTGA(Over(stream3, shortIndices), convert); }), "TGA image file is corrupt.");
  }
}

TEST(ImageFiles, RunLengthTgaStopsAtTheLastPixel) {
  // 2 x 2 of 24-bit pixels: a raw packet of 1, then a run claiming 100 pixels.
  const Bytes rle = Cat(TgaHeader(0, 10, 0, 0, 0, 2, 2, 24, 0x20), {0x00, 1, 2, 3, 0xE3, 9, 8, 7});
  MBitmap bitmap;
  MMemoryStream stream;
  bitmap.LoadTGA(Over(stream, rle), 0);
  EXPECT_EQ(At(bitmap, 0, 0), MColor(3, 2, 1, 255));
  EXPECT_EQ(At(bitmap, 1, 1), MColor(7, 8, 9, 255));
  // Colour-mapped run-length: a raw packet longer than the data is corrupt.
  MMemoryStream stream2;
  // 0x03 announces four literal indices but a single one follows.
  const Bytes mappedRle = Cat(TgaHeader(1, 9, 0, 1, 24, 2, 2, 8, 0x20), {0, 0, 0, 0x03, 0});
  EXPECT_EQ(MessageOf([&] { bitmap.LoadTGA(Over(stream2, mappedRle), 0); }), "TGA image file is corrupt.");
}

TEST(ImageFiles, TgaDeclaringMoreDataThanPresentIsRefusedBeforeAllocating) {
  // Large sizes within the readers' limit, followed by a few bytes: each is refused as
  // corrupt with no image left behind, whatever the form.
  struct Case {
    const char* name;
    Bytes header;
    char convert;
  };
  // The check compares what a form needs at least with what is there. 0x1FAD x 0x0FAD raw indices
  // are 32,541,417 bytes. Run-length data needs less, yet 0x2000 x 0x1000 pixels are still 262,144
  // packets of five bytes. Only 64 bytes follow each header.
  const Case cases[] = {
      {"mapped, raw indices", TgaHeader(1, 1, 0, 0, 0xAD, 0x1FAD, 0x0FAD, 8, 0), 0},
      {"mapped, converted", TgaHeader(1, 1, 0, 1, 24, 0x1000, 0x1000, 8, 0), 1},
      {"mapped, run-length", TgaHeader(1, 9, 0, 1, 24, 0x1FAD, 0x0FAD, 8, 0), 0},
      {"true colour, raw", TgaHeader(0, 2, 0, 0, 0, 0x2000, 0x1000, 24, 0), 0},
      {"true colour, run-length", TgaHeader(0, 10, 0, 0, 0, 0x2000, 0x1000, 32, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Cat(c.header, Bytes(64, 0xAD));
    MBitmap bitmap;
    MMemoryStream stream;
    EXPECT_EQ(MessageOf([&] { bitmap.LoadTGA(Over(stream, file), c.convert); }), "TGA image file is corrupt.");
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.m_Pixels, nullptr);
  }
  // Run-length data may be far shorter than the image: one run of 128 per packet is enough.
  Bytes runs = TgaHeader(0, 10, 0, 0, 0, 256, 1, 8, 0x20);
  // Each 0xFF is a run of 128, so four bytes fill all 256 pixels. A check that asked for one byte
  // per pixel would wrongly refuse this file.
  for (int packet = 0; packet < 2; ++packet) runs = Cat(runs, {0xFF, 42});
  MBitmap bitmap;
  MMemoryStream stream;
  bitmap.LoadTGA(Over(stream, runs), 0);
  EXPECT_EQ(At(bitmap, 255, 0), MColor(42, 42, 42, 255));
}

// ---- MIMG -------------------------------------------------------------------------------

TEST(ImageFiles, MimgTypesZeroAndOne) {
  MBitmap bitmap;
  // The arguments are width, height, rows per frame, type and the JPEG data. Type 0 without rows
  // loads as an empty bitmap.
  const Bytes flat = MakeMimg(7, 0, 0, 0, {});
  bitmap.LoadMIMG(flat.data(), static_cast<int>(flat.size()));
  EXPECT_TRUE(bitmap.IsEmpty());
  EXPECT_EQ(bitmap.m_Pixels, nullptr);

  const Bytes jpeg = MakeMimg(20, 30, 0, 1, MakeJpeg(20, 30, GradientRgb(20, 30)));
  bitmap.LoadMIMG(jpeg.data(), static_cast<int>(jpeg.size()));
  EXPECT_EQ(bitmap.GetSize(), (MVector2DT<int>{20, 30}));
  // A JPEG of another size than its header says, larger or smaller, in either type.
  for (const Bytes& unlike : {MakeMimg(10, 10, 0, 1, MakeJpeg(20, 30, GradientRgb(20, 30))),
                              MakeMimg(20, 31, 0, 1, MakeJpeg(20, 30, GradientRgb(20, 30))),
                              MakeMimg(21, 30, 0, 2, MakeJpeg(20, 30, GradientRgb(20, 30)), Deflate(Bytes(21 * 30, 9)))}) {
    EXPECT_EQ(MessageOf([&] { bitmap.LoadMIMG(unlike.data(), static_cast<int>(unlike.size())); }), "MIMG file is corrupt.");
    EXPECT_TRUE(bitmap.IsEmpty());
  }

  // The size reader takes any type; the decoder refuses an unknown one.
  Bytes seven = MakeMimg(5, 6, 0, 7, {});
  MMemoryStream stream;
  MBitmap sized;
  // Sets width and height without decoding, so there are no pixels afterwards.
  sized.LoadMIMGSize(Over(stream, seven));
  EXPECT_EQ(sized.GetSize(), (MVector2DT<int>{5, 6}));
  EXPECT_EQ(sized.m_Pixels, nullptr);
  EXPECT_EQ(MessageOf([&] { bitmap.LoadMIMG(seven.data(), static_cast<int>(seven.size())); }),
            "Unknown MIMG file type. Please update the software.");
  // 0x40001 is 262,145. The size reader refuses it before changing the bitmap, so the width of 5
  // from the previous call remains.
  PutInt(seven, 4, 0x40001);
  MMemoryStream stream2;
  EXPECT_EQ(MessageOf([&] { sized.LoadMIMGSize(Over(stream2, seven)); }), "MIMG file is corrupt.");
  EXPECT_EQ(sized.GetWidth(), 5);
}

TEST(ImageFiles, MimgTypeTwoDecodesFrameCodedAlpha) {
  // A knob strip: 101 square frames of 102; the first frame's alpha is a ramp and every
  // later frame stores 128 (no difference).
  const int width = 102, height = 10302;
  Bytes alpha(static_cast<size_t>(width) * height, 128);
  // The ramp wraps modulo 256. A later frame is stored value + first frame + 128, so a stored 128
  // adds 256, that is nothing, and the ramp repeats in every frame.
  for (int i = 0; i < width * width; ++i) alpha[i] = static_cast<unsigned char>(i * 7);
  const Bytes strip = MakeMimg(width, height, width, 2, MakeJpeg(width, height, Bytes(static_cast<size_t>(width) * height * 3, 50), 3, 50),
                               Deflate(alpha));
  MBitmap bitmap;
  bitmap.LoadMIMG(strip.data(), static_cast<int>(strip.size()));
  ASSERT_EQ(bitmap.GetSize(), (MVector2DT<int>{width, height}));
  bool equal = true;
  for (int frame = 1; frame < 101 && equal; ++frame)
    for (int i = 0; i < width * width && equal; ++i)
      equal = bitmap.m_Pixels[(static_cast<size_t>(frame) * width * width + i) * 4 + 3] == static_cast<unsigned char>(i * 7);
  EXPECT_TRUE(equal);

  // A panel (frame rows = width >= height) keeps its alpha as stored.
  Bytes panelAlpha(40 * 20, 128);
  panelAlpha[5] = 3;
  const Bytes panel = MakeMimg(40, 20, 40, 2, MakeJpeg(40, 20, Bytes(40 * 20 * 3, 0)), Deflate(panelAlpha));
  bitmap.LoadMIMG(panel.data(), static_cast<int>(panel.size()));
  EXPECT_EQ(At(bitmap, 5, 0).a, 3);
  EXPECT_EQ(At(bitmap, 39, 19).a, 128);

  // Frames of 4 rows: each later one adds the first frame's alpha and 128.
  const Bytes frames = MakeMimg(8, 16, 4, 2, MakeJpeg(8, 16, Bytes(8 * 16 * 3, 0)), Deflate(Bytes(8 * 16, 200)));
  bitmap.LoadMIMG(frames.data(), static_cast<int>(frames.size()));
  EXPECT_EQ(bitmap.GetSize(), (MVector2DT<int>{8, 16}));
  EXPECT_EQ(At(bitmap, 7, 15).a, 16);  // 200 + first frame's 200 + 128, mod 256
  // Row 3 is the last of the first frame, which is stored without any difference.
  EXPECT_EQ(At(bitmap, 7, 3).a, 200);

  // An alpha plane shorter than the image.
  const Bytes shortAlpha = MakeMimg(8, 8, 0, 2, MakeJpeg(8, 8, Bytes(8 * 8 * 3, 0)), Deflate(Bytes(10, 1)));
  EXPECT_EQ(MessageOf([&] { bitmap.LoadMIMG(shortAlpha.data(), static_cast<int>(shortAlpha.size())); }),
            "Could not read the required data from stream.");
  EXPECT_TRUE(bitmap.IsEmpty());
}

TEST(ImageFiles, KnobStripDecoders) {
  MBitmap strip({1, 5});  // frames of 2 rows: the last frame is cut short
  for (int y = 0; y < 5; ++y) strip.GetColors()[y] = MColor(10, 20, 30, 0);
  // Rows 0 and 1 are the first frame. Row 2 is 128 + 5 + 128 = 261, so 5, and row 3 is 129 + 6 +
  // 128 = 263, so 7.
  Bytes alpha = {5, 6, 128, 129, 130};
  MMemoryStream stream;
  MBitmapRepository::DecompressKnobImage2(strip, 2, Over(stream, alpha));
  EXPECT_EQ(At(strip, 0, 2).a, 5);
  EXPECT_EQ(At(strip, 0, 3).a, 7);
  EXPECT_EQ(At(strip, 0, 4).a, 7);  // 130 + 5 + 128
  // The decoder writes alpha alone; the colours must stay.
  EXPECT_EQ(At(strip, 0, 4).r, 10);
  MMemoryStream untouched;
  // A frame height of 0 means no frames: nothing is read and the decoded alpha stays.
  MBitmapRepository::DecompressKnobImage2(strip, 0, Over(untouched, alpha));
  EXPECT_EQ(untouched.GetPosition(), 0);
  EXPECT_EQ(At(strip, 0, 4).a, 7);
  MMemoryStream shortStream;
  EXPECT_EQ(MessageOf([&] { MBitmapRepository::DecompressKnobImage2(strip, 2, Over(shortStream, Bytes{1})); }),
            "Could not read the required data from stream.");

  MBitmap colours({1, 3});
  colours.GetColors()[0] = MColor(1, 2, 3, 4);
  colours.GetColors()[1] = MColor(0x80, 0x80, 0x81, 0x7F);
  colours.GetColors()[2] = MColor(0x80, 0x80, 0x80, 0x80);
  MBitmap unchanged(colours);
  // With 3 rows per frame the whole image is one frame, and with 0 there is none, so neither call
  // may change a byte.
  MBitmapRepository::DecompressKnobImage1(unchanged, 3);
  MBitmapRepository::DecompressKnobImage1(unchanged, 0);
  EXPECT_EQ(std::memcmp(unchanged.m_Pixels, colours.m_Pixels, 12), 0);
  // Here all four channels are coded against the frame above. The blue of row 1 is 0x81 + 3 =
  // 0x84, and with the top bit flipped 4. Row 2 builds on the decoded row 1, so the rows must be
  // worked from top to bottom.
  MBitmapRepository::DecompressKnobImage1(colours, 1);
  EXPECT_EQ(At(colours, 0, 1), MColor(1, 2, 4, 3));  // (b + above) ^ 0x80
  EXPECT_EQ(At(colours, 0, 2), MColor(1, 2, 4, 3));
}

}  // namespace
