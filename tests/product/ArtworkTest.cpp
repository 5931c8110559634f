// The product's artwork: the MIMG writer of the generator against the framework's reader,
// the skin of the definition, its images, the resource buffer with the style pack, and the
// generator's determinism.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include "MCustomPluginArtwork.h"
#include "MCustomPluginEmbedded.h"
#include "MimgWriter.h"
#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"
#include "graphics/MBitmapRepository.h"
#include "graphics/MDecodingThreads.h"
#include "graphics/MFont.h"
#include "graphics/MPictureBudget.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "StyleFonts.h"
#include "io/MBuffer.h"
#include "io/MResourceLibrary.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "kernel/MModule.h"
#include "product/MCustomPlugin.h"
#include "styles/MBaseStyle.h"
#include "styles/MTexturedStyle.h"
#include "support/TestEnvironment.h"

namespace {

using Text = MStringT<60>;

// Takes strings of any size parameter by converting them to MStringT<60> first. The length comes
// from the buffer, so the bytes need no terminating zero.
template <int N>
std::string Utf8(const MStringT<N>& text) {
  MBuffer bytes = MStringT<60>(text).GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// A missing attribute reads as empty, the same as one that is there without a value. Where the
// difference matters the tests ask Has first.
std::string Attribute(const MXmlItem& item, const char* name) {
  return Utf8(item.GetAttribute(MStringAndHashT<24>(Text(name)), Text("")));
}
bool Has(const MXmlItem& item, const char* name) { return item.FindAttribute(MStringAndHashT<24>(Text(name))) != nullptr; }

// Direct children in document order. The pointers lead into item, so the tree must be kept in a
// local variable for as long as they are used.
std::vector<const MXmlItem*> Children(const MXmlItem& item, const char* name) {
  std::vector<const MXmlItem*> out;
  for (const MXmlItem* child = item.m_Children.GetHead(); child; child = child->m_Next)
    if (Utf8(child->m_Name) == name) out.push_back(child);
  return out;
}

// Attach takes a non-const pointer, hence the cast on the constant embedded data; here the stream
// is only loaded from.
MXmlItem LoadBytes(const void* data, size_t size) {
  MXmlItem tree;
  MMemoryStream stream;
  stream.Attach(const_cast<void*>(data), static_cast<long long>(size));
  tree.Load(stream);
  return tree;
}

// Binary mode keeps line ends and zero bytes as they are. A file that can't be opened reads as
// empty, so callers comparing contents should also check the size or the exit code of what wrote
// it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts the value together from little-endian bytes, whatever the byte order of the machine. Going
// through unsigned char and uint32_t avoids sign extension, and the last cast turns four 0xFF
// bytes into -1.
int32_t Int32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// zlib's uncompress needs an output buffer large enough from the start, so expected must be at
// least the true size. The result is then cut to the length really produced, which lets the caller
// notice a plane that is too short.
std::string Inflate(const std::string& bytes, size_t expected) {
  std::string out(expected, '\0');
  uLongf length = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
                       static_cast<uLong>(bytes.size())),
            Z_OK);
  out.resize(length);
  return out;
}

// A test picture: smooth colour (so JPEG keeps it closely), alpha that differs between frames.
MimgPixels Picture(int width, int height, int frameRows) {
  MimgPixels image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // At the sizes used here no colour channel wraps: the first reaches 40 + 3 * 47 = 181 at 48
      // columns. Alpha does wrap and jumps from pixel to pixel, as its plane must survive exactly:
      // x 1, y 16, frame 1 give 37 + 176 + 50 = 263, stored as 7.
      uint8_t* p = image.Row(y) + x * 4;
      p[0] = static_cast<uint8_t>(40 + 3 * x);
      p[1] = static_cast<uint8_t>(200 - 2 * (y % 64));
      p[2] = static_cast<uint8_t>(90 + x + (y % 64));
      const int frame = frameRows > 0 ? y / frameRows : 0;
      p[3] = static_cast<uint8_t>((x * 37 + y * 11 + frame * 50) & 0xFF);
    }
  return image;
}

MBitmap Decode(const std::string& mimg) {
  MBitmap bitmap;
  bitmap.LoadMIMG(mimg.data(), static_cast<int>(mimg.size()));
  return bitmap;
}

// The largest difference of a single colour channel; every fourth byte, the alpha, is skipped.
// Both pictures must have the same size, because the decoded pixels are indexed by the length of
// the source.
int LargestColourError(const MimgPixels& image, const MBitmap& bitmap) {
  int worst = 0;
  const uint8_t* decoded = reinterpret_cast<const uint8_t*>(bitmap.GetColors());
  for (size_t i = 0; i < image.rgba.size(); ++i)
    if (i % 4 != 3) worst = std::max(worst, std::abs(int(image.rgba[i]) - int(decoded[i])));
  return worst;
}

TEST(MimgWriter, HeaderCarriesTheMagicTheFieldsAndReservedMinusOne) {
  const MimgPixels image = Picture(24, 72, 24);
  const struct {
    const char* what;
    std::string bytes;
    int frameRows, type;
  } cases[] = {{"raw", mimg::WriteRaw(image), 0, 0},
               {"jpeg", mimg::WriteJpeg(image), 0, 1},
               {"strip", mimg::WriteJpegWithAlpha(image, 24), 24, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The header takes 36 bytes, and the fields read below all lie inside it, so a shorter result
    // has to stop the test here.
    ASSERT_GT(c.bytes.size(), 36u);
    EXPECT_EQ(c.bytes.substr(0, 4), "MIMG");
    EXPECT_EQ(Int32At(c.bytes, 4), 24);
    EXPECT_EQ(Int32At(c.bytes, 8), 72);
    EXPECT_EQ(Int32At(c.bytes, 12), c.frameRows);
    EXPECT_EQ(Int32At(c.bytes, 16), c.type);
    EXPECT_EQ(Int32At(c.bytes, 28), -1);
    EXPECT_EQ(Int32At(c.bytes, 32), -1);
    // Offsets 20 and 24 hold the sizes of the colour and the alpha part, which follow the header
    // in that order.
    const size_t colour = static_cast<size_t>(Int32At(c.bytes, 20)), alpha = static_cast<size_t>(Int32At(c.bytes, 24));
    // Type 1 runs to the end; the others size their parts exactly.
    const size_t expected = c.type == 1 ? c.bytes.size() : 36 + colour + alpha;
    EXPECT_EQ(c.bytes.size(), expected);
    // Only the strip has an alpha plane, and only the plain JPEG leaves its colour size at 0,
    // since its data runs to the end of the file.
    EXPECT_EQ(alpha == 0, c.type != 2);
    EXPECT_EQ(colour == 0, c.type == 1);
  }
}

TEST(MimgWriter, RoundTripsThroughTheFrameworkReader) {
  // Lossless pixels come back bit for bit, alpha included.
  const MimgPixels raw = Picture(37, 23, 0);
  const MBitmap lossless = Decode(mimg::WriteRaw(raw));
  ASSERT_EQ(lossless.m_Width, 37);
  ASSERT_EQ(lossless.m_Height, 23);
  EXPECT_EQ(std::memcmp(lossless.GetColors(), raw.rgba.data(), raw.rgba.size()), 0);

  // JPEG colour within a small tolerance; alpha exact in every form of the plane.
  const struct {
    int width, height, frameRows;
  } strips[] = {{16, 48, 16}, {16, 48, 0}, {16, 48, 48}, {20, 50, 16}, {48, 16, 48}};
  // The strips cover three whole frames, no frames, one frame that fills the picture, three frames
  // with two rows left over (50 = 3 * 16 + 2), and a frame height larger than the picture.
  for (const auto& s : strips) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " frames of " << s.frameRows);
    const MimgPixels image = Picture(s.width, s.height, s.frameRows);
    const MBitmap bitmap = Decode(mimg::WriteJpegWithAlpha(image, s.frameRows, MimgOptions{95, false, 9}));
    ASSERT_EQ(bitmap.m_Width, s.width);
    ASSERT_EQ(bitmap.m_Height, s.height);
    const uint8_t* decoded = reinterpret_cast<const uint8_t*>(bitmap.GetColors());
    // Starts at byte 3 and goes in steps of 4, so it visits the alpha values alone. It stops at
    // the first wrong one instead of reporting every pixel after it.
    for (size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(decoded[i], image.rgba[i]) << "pixel " << i / 4;
    EXPECT_LE(LargestColourError(image, bitmap), 12);
  }
  const MimgPixels opaque = Picture(40, 30, 0);
  for (bool progressive : {false, true}) {
    const MBitmap jpeg = Decode(mimg::WriteJpeg(opaque, MimgOptions{95, progressive, 9}));
    ASSERT_EQ(jpeg.m_Width, 40);
    EXPECT_LE(LargestColourError(opaque, jpeg), 12);
    // The source picture has varying alpha, but this form stores none, and the reader fills in
    // 255.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(jpeg.GetColors())[3], 255);
  }
}

TEST(MimgWriter, CodesLaterFramesAgainstTheFirstOnlyWhenThereAreSeveral) {
  // Three identical frames: the stored plane repeats the first frame, then holds 128s.
  MimgPixels strip = Picture(8, 24, 0);
  // Copies rows 0 to 7 over rows 8 to 23, 32 bytes each, which makes every later frame equal to
  // the first.
  for (int y = 8; y < 24; ++y) std::memcpy(strip.Row(y), strip.Row(y % 8), 8 * 4);
  const struct {
    int frameRows;
    bool coded;
  } cases[] = {{8, true}, {0, false}, {24, false}, {30, false}};
  for (const auto& c : cases) {
    const std::string bytes = mimg::WriteJpegWithAlpha(strip, c.frameRows);
    const size_t colour = static_cast<size_t>(Int32At(bytes, 20)), alphaSize = static_cast<size_t>(Int32At(bytes, 24));
    // The alpha plane follows the colour part and is compressed. Unpacked it has one byte per
    // pixel, 8 * 24 = 192.
    const std::string plane = Inflate(bytes.substr(36 + colour, alphaSize), 8 * 24);
    ASSERT_EQ(plane.size(), 8u * 24u);
    for (size_t i = 0; i < plane.size(); ++i) {
      // The first frame, 64 bytes, is stored as it is. Later frames hold their difference from it
      // around 128, so equal pixels give 128. With frame heights of 0, 24 and 30 there is no
      // second frame, and the plane holds the plain alpha values throughout.
      const uint8_t expected = c.coded && i >= 64 ? 128 : strip.rgba[i * 4 + 3];
      ASSERT_EQ(static_cast<uint8_t>(plane[i]), expected) << "frame rows " << c.frameRows << ", byte " << i;
    }
  }
}

// The writers check their input before writing: a pixel buffer one byte short, a negative frame
// height and an empty JPEG are refused. A raw image with no width is allowed and reads back with
// width 0.
TEST(MimgWriter, RefusesPixelsThatDoNotMatchTheSize) {
  MimgPixels image(4, 4);
  image.rgba.pop_back();
  EXPECT_THROW(mimg::WriteRaw(image), std::invalid_argument);
  EXPECT_THROW(mimg::WriteJpegWithAlpha(MimgPixels(4, 4), -1), std::invalid_argument);
  EXPECT_THROW(mimg::WriteJpeg(MimgPixels(0, 0)), std::invalid_argument);
  EXPECT_EQ(Decode(mimg::WriteRaw(MimgPixels(0, 5))).m_Width, 0) << "an empty raw image is fine";
}

// ---- The skin ---------------------------------------------------------------------------------

struct ImageSize {
  int width, height;
};
// The expected sizes, kept apart from the embedded data so that a changed image is noticed. There
// are 23 named images and 16 "Bit" images, 39 in all. The knobs are strips of 101 square frames:
// 102 * 101 = 10302 and 342 * 101 = 34542. Built once, on the first call.
const std::map<std::string, ImageSize>& SkinImageTable() {
  static const std::map<std::string, ImageSize> table = [] {
    std::map<std::string, ImageSize> t = {
        {"Activate", {360, 59}},     {"ButtonBig", {100, 76}},     {"ButtonSingle", {42, 38}},
        {"ButtonSmall", {42, 76}},   {"FaderA", {32, 130}},        {"FaderB", {32, 130}},
        {"GlassA", {210, 64}},       {"GlassB", {212, 64}},        {"GlassPattern", {314, 64}},
        {"GlassPreset", {314, 62}},  {"KnobA", {102, 10302}},      {"KnobB", {102, 10302}},
        {"KnobFeed", {54, 5454}},    {"KnobMaster", {72, 7272}},   {"KnobMorph", {342, 34542}},
        {"LEDA", {28, 612}},         {"LEDB", {28, 612}},          {"LEDMorph", {22, 510}},
        {"PanelGrid", {733, 660}},   {"PanelMorph", {733, 660}},   {"plugin", {1962, 1280}},
        {"SwitchSource", {180, 448}}, {"SwitchSwap", {40, 128}}};
    // Pads the number to two digits, so the names run from "Bit01X" to "Bit16X".
    for (int bit = 1; bit <= 16; ++bit) t[std::string("Bit") + (bit < 10 ? "0" : "") + std::to_string(bit) + "X"] = {80, 160};
    return t;
  }();
  return table;
}

// Parses the embedded definition anew on each call. Callers keep the result in a variable, because
// the pointers from Children lead into it.
MXmlItem Definition() { return LoadBytes(CustomPluginDefinition, sizeof(CustomPluginDefinition)); }

// "x,y" as two numbers.
std::pair<int, int> Pair(const std::string& text) {
  // The first number needs no cutting out, since atoi stops at the comma.
  const size_t comma = text.find(',');
  EXPECT_NE(comma, std::string::npos) << text;
  return {std::atoi(text.c_str()), std::atoi(text.c_str() + comma + 1)};
}

// The size a control takes: its "size", else its picture's frame (its "height", or the
// picture's height by "count"; knobs without either have square frames).
std::pair<int, int> ControlSize(const MXmlItem& control) {
  // The order of the cases decides: an explicit "size" wins over the picture, and "height" over
  // "count". A picture of 180 x 448 with a "count" of 4 gives 180 x 112, and a knob strip 102 wide
  // gives 102 x 102.
  if (Has(control, "size")) return Pair(Attribute(control, "size"));
  const auto image = SkinImageTable().find(Attribute(control, "image"));
  // An unknown picture gives 0 x 0, which the check for a positive size in the placement test
  // reports.
  if (image == SkinImageTable().end()) return {0, 0};
  const int w = image->second.width, h = image->second.height;
  if (Has(control, "height")) return {w, std::atoi(Attribute(control, "height").c_str())};
  // The lower bound of 1 avoids a division by zero when "count" is 0 or not a number.
  if (Has(control, "count")) return {w, h / std::max(1, std::atoi(Attribute(control, "count").c_str()))};
  return {w, w};
}

TEST(ProductSkin, TargetsAndTypesOfTheControls) {
  const MXmlItem definition = Definition();
  const std::vector<const MXmlItem*> controls = Children(definition, "control");
  ASSERT_EQ(controls.size(), 111u);
  std::map<std::string, int> types;
  std::set<int> macros;
  std::set<std::string> named;
  for (const MXmlItem* control : controls) {
    ++types[Attribute(*control, "type")];
    const std::string target = Attribute(*control, "target");
    ASSERT_FALSE(target.empty());
    // A target made of digits alone is a macro number, anything else a named function. Both go
    // into sets, so several controls with one target count once: 111 controls share 70 numbers and
    // 10 names.
    if (target.find_first_not_of("0123456789") == std::string::npos) macros.insert(std::atoi(target.c_str()));
    else named.insert(target);
    if (Has(*control, "font")) {
      EXPECT_EQ(Attribute(*control, "font"), "Segment14mod");
    }
  }
  // The counts add up to the 111 controls. The empty key stands for controls without a "type".
  EXPECT_EQ(types, (std::map<std::string, int>{{"", 74}, {"switch", 24}, {"slider", 8}, {"menu", 3}, {"units", 2}}));
  std::set<int> expected;
  for (int m = 1; m <= 68; ++m) expected.insert(m);
  expected.insert(80);
  expected.insert(81);
  EXPECT_EQ(macros, expected) << "none of 69 to 79";
  EXPECT_EQ(named, (std::set<std::string>{"Activate", "presets", "presetprev", "presetnext", "bypass", "a", "b", "copyab",
                                          "undo", "redo"}));
  const std::vector<const MXmlItem*> menus = Children(definition, "menu");
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(Attribute(*menus[0], "target"), "oversampling");
}

// The bounds 1962 x 1280 are the size of the "plugin" image in the table. If the background
// changes its size, both places need the new numbers.
TEST(ProductSkin, EveryPlaceLiesOnTheBackgroundAndTheSourceItemsFollowItsSwitch) {
  const MXmlItem definition = Definition();
  int items = 0;
  for (const MXmlItem* control : Children(definition, "control")) {
    const std::string target = Attribute(*control, "target");
    SCOPED_TRACE(target + " at " + Attribute(*control, "pos"));
    const auto [x, y] = Pair(Attribute(*control, "pos"));
    const auto [w, h] = ControlSize(*control);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 1962);
    EXPECT_LE(y + h, 1280);
    const std::vector<const MXmlItem*> children = Children(*control, "item");
    if (children.empty()) continue;
    // The click areas of macro control 3's four states, inside the switch.
    EXPECT_EQ(target, "3");
    EXPECT_EQ(Attribute(*control, "type"), "switch");
    EXPECT_EQ(Attribute(*control, "count"), "4");
    ASSERT_EQ(children.size(), 4u);
    for (size_t k = 0; k < children.size(); ++k) {
      EXPECT_EQ(Attribute(*children[k], "value"), std::to_string(k));
      const auto [ix, iy] = Pair(Attribute(*children[k], "pos"));
      const auto [iw, ih] = Pair(Attribute(*children[k], "size"));
      EXPECT_TRUE(ix >= 0 && iy >= 0 && ix + iw <= w && iy + ih <= h) << "item " << k;
      // Item positions are relative to their control, so the control's own position is added
      // before comparing with the background.
      EXPECT_LE(x + ix + iw, 1962);
      EXPECT_LE(y + iy + ih, 1280);
      ++items;
    }
  }
  // Makes sure the four click areas were really found. Without it the test would also pass if no
  // control had any items.
  EXPECT_EQ(items, 4);
}

TEST(ProductSkin, EveryImageIsOneOfTheSkinImagesAndDecodesToItsTableSize) {
  ASSERT_EQ(sizeof(CustomPluginImages) / sizeof(CustomPluginImages[0]), 39u);
  std::set<std::string> embedded;
  for (const MCustomPluginImage& image : CustomPluginImages) {
    SCOPED_TRACE(image.m_Name);
    embedded.insert(image.m_Name);
    const auto size = SkinImageTable().find(image.m_Name);
    ASSERT_NE(size, SkinImageTable().end());
    MBitmap bitmap;
    bitmap.LoadMIMG(image.m_Data, image.m_Size);
    EXPECT_EQ(bitmap.m_Width, size->second.width);
    EXPECT_EQ(bitmap.m_Height, size->second.height);
  }
  // A set drops duplicates, so 39 entries mean 39 different names. As each of them was found in
  // the table of 39, no image of the table is missing either.
  EXPECT_EQ(embedded.size(), 39u);
  const MXmlItem definition = Definition();
  for (const MXmlItem* control : Children(definition, "control"))
    if (Has(*control, "image")) {
      EXPECT_EQ(embedded.count(Attribute(*control, "image")), 1u) << Attribute(*control, "image");
    }
}

// The start-of-frame marker of a JPEG: 0xC0 baseline, 0xC1 extended, 0xC2 progressive; 0 when
// the markers run out before one.
int FrameMarker(const unsigned char* jpeg, size_t size) {
  // Starts after the two-byte start marker and goes from segment to segment. The length at at + 2
  // is big-endian and counts itself but not the marker, hence the extra 2: a segment with length
  // 16 at offset 2 leads to offset 20. The loop condition keeps all four bytes that are read
  // inside the data.
  for (size_t at = 2; at + 4 <= size && jpeg[at] == 0xFF;) {
    const int marker = jpeg[at + 1];
    // Frame markers lie between 0xC0 and 0xCF, but 0xC4, 0xC8 and 0xCC in that range mean
    // something else and have to be passed over.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return marker;
    at += 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  return 0;
}

struct TranscodeError {
  // Must stay the first member. libjpeg hands back a pointer to the manager, and the error handler
  // casts it to the whole struct to reach the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// The same JPEG with its coefficients untouched in progressive scans (what a lossless
// transcoder writes); empty after a library error.
std::string ToProgressive(const unsigned char* jpeg, size_t size) {
  jpeg_decompress_struct in;
  jpeg_compress_struct out;
  TranscodeError error;
  in.err = jpeg_std_error(&error.manager);
  out.err = in.err;
  // libjpeg's own handler would end the process, and an error_exit handler must not return to the
  // library. This one jumps back to the setjmp below.
  error.manager.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<TranscodeError*>(info->err)->jump, 1); };
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_create_decompress(&in);
  jpeg_create_compress(&out);
  // Set after both objects have been created, so the cleanup on an error can destroy both. The
  // buffer may still be null then, which free accepts.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    std::free(buffer);
    return {};
  }
  jpeg_mem_src(&in, jpeg, static_cast<unsigned long>(size));
  jpeg_read_header(&in, TRUE);
  // Takes the quantised coefficients as they are, without going through pixels, so no rounding
  // comes in and both forms must decode alike.
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&in);
  jpeg_copy_critical_parameters(&in, &out);
  // Has to follow the copied parameters, because the scan script depends on the number of
  // components.
  jpeg_simple_progression(&out);
  jpeg_mem_dest(&out, &buffer, &length);
  jpeg_write_coefficients(&out, coefficients);
  // The scans are written here, from coefficient arrays that belong to the decompressor. It must
  // therefore be finished and destroyed after this call, and buffer and length are final only from
  // here on.
  jpeg_finish_compress(&out);
  jpeg_finish_decompress(&in);
  jpeg_destroy_compress(&out);
  jpeg_destroy_decompress(&in);
  std::string result(reinterpret_cast<const char*>(buffer), length);
  // With a null start buffer the library allocates the output with malloc, so it is released with
  // free after the bytes have been copied.
  std::free(buffer);
  return result;
}

TEST(ProductSkin, TheColourImagesAreBaselineAndDecodeToTheSamePixelsAsTheirProgressiveForms) {
  // Baseline JPEGs decode at about twice the speed; a progressive form of the same
  // coefficients (the reader still takes those, from skins of users) must give the same
  // pixels, alpha included.
  int coded = 0;
  for (const MCustomPluginImage& image : CustomPluginImages) {
    const std::string bytes(reinterpret_cast<const char*>(image.m_Data), static_cast<size_t>(image.m_Size));
    const int type = Int32At(bytes, 16);
    // Only types 1 and 2 hold a JPEG; there is nothing to transcode in the others.
    if (type != 1 && type != 2) continue;
    SCOPED_TRACE(image.m_Name);
    ++coded;
    const size_t colour = type == 2 ? static_cast<size_t>(Int32At(bytes, 20)) : bytes.size() - 36;
    const auto* jpeg = reinterpret_cast<const unsigned char*>(bytes.data()) + 36;
    EXPECT_EQ(FrameMarker(jpeg, colour), 0xC0);
    const std::string progressive = ToProgressive(jpeg, colour);
    ASSERT_FALSE(progressive.empty());
    // Without this check a transcoder that left the image baseline would make the comparison of
    // pixels pass without testing anything.
    ASSERT_EQ(FrameMarker(reinterpret_cast<const unsigned char*>(progressive.data()), progressive.size()), 0xC2);
    std::string other = bytes.substr(0, 36) + progressive + bytes.substr(36 + colour);
    if (type == 2) {
      const uint32_t size = static_cast<uint32_t>(progressive.size());
      // The alpha plane is found through the colour size in the header, and the progressive data
      // has another length, so the field at offset 20 is rewritten. Type 1 runs to the end and
      // needs no change.
      for (int i = 0; i < 4; ++i) other[20 + i] = static_cast<char>(size >> (8 * i));
    }
    const MBitmap stored = Decode(bytes), transcoded = Decode(other);
    ASSERT_EQ(stored.m_Width, transcoded.m_Width);
    ASSERT_EQ(stored.m_Height, transcoded.m_Height);
    EXPECT_EQ(std::memcmp(stored.GetColors(), transcoded.GetColors(),
                          static_cast<size_t>(stored.m_Width) * static_cast<size_t>(stored.m_Height) * 4),
              0);
  }
  EXPECT_EQ(coded, 11);
}

// The embedded image of name, as bytes to change.
std::string SkinBytes(const char* name) {
  for (const MCustomPluginImage& image : CustomPluginImages)
    if (std::strcmp(image.m_Name, name) == 0) return std::string(reinterpret_cast<const char*>(image.m_Data), image.m_Size);
  ADD_FAILURE() << "no image " << name;
  return {};
}

// The reverse of Int32At, little-endian as well. The bytes come in by value, so the caller's image
// stays as it was.
std::string WithInt32(std::string bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
  return bytes;
}

// What a reader made of bytes: its pixels, or the message it threw.
struct ReadResult {
  std::string pixels, error;
};
template <class Read>
ReadResult ReadWith(Read read) {
  ReadResult result;
  MBitmap bitmap;
  try {
    read(bitmap);
    // The size goes in front of the pixels, so two pictures with the same bytes but another shape
    // do not compare equal. An image without pixels gives the size alone.
    result.pixels = std::to_string(bitmap.m_Width) + "x" + std::to_string(bitmap.m_Height) + ":";
    if (const MColor* colours = bitmap.GetColors())
      result.pixels.append(reinterpret_cast<const char*>(colours),
                           static_cast<size_t>(bitmap.m_Width) * static_cast<size_t>(bitmap.m_Height) * 4);
  } catch (MException& exception) {
    result.error = Utf8(exception.m_Message);
  }
  return result;
}

TEST(ProductSkin, TheBandedReaderGivesThePlainReadersPixelsAndErrors) {
  const std::string morph = SkinBytes("KnobMorph"), background = SkinBytes("plugin"), feed = SkinBytes("KnobFeed");
  const size_t morphColour = static_cast<size_t>(Int32At(morph, 20));
  std::string damaged = morph;  // entropy-coded bytes overwritten in the middle: warnings, rows of noise
  // The damage lies in the entropy-coded data and leaves the JPEG headers whole, so the decoder
  // goes on with warnings. The banded reader has to produce the same noise as the plain one.
  std::memset(damaged.data() + 36 + morphColour / 2, 0x5A, 4000);
  // The background runs to the end of its file, so the new data can follow the old header without
  // changing a size in it.
  std::string progressive = background.substr(0, 36) +
                            ToProgressive(reinterpret_cast<const unsigned char*>(background.data()) + 36, background.size() - 36);
  const struct {
    const char* what;
    std::string bytes;
    bool fails;
  } cases[] = {
      {"framed strip with alpha", morph, false},
      {"opaque background", background, false},
      {"small strip (read plainly)", feed, false},
      {"progressive background (read plainly)", progressive, false},
      {"damaged colour", damaged, false},
      {"alpha plane cut short", morph.substr(0, 36 + morphColour + Int32At(morph, 24) / 2), true},
      {"colour cut short", background.substr(0, background.size() / 3), false},
      {"header wider than any image", WithInt32(background, 4, 0x40001), true},
  };
  // The plain reader is the reference. For each case the test first settles whether it fails, then
  // asks the banded reader for the same message or the same pixels. Colour data cut short is no
  // failure, while a shortened alpha plane is one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int size = static_cast<int>(c.bytes.size());
    const ReadResult plain = ReadWith([&](MBitmap& b) { b.LoadMIMG(c.bytes.data(), size); });
    EXPECT_EQ(!plain.error.empty(), c.fails) << plain.error;
    for (int threads : {2, 4}) {
      const ReadResult banded = ReadWith([&](MBitmap& b) { b.LoadMIMG(c.bytes.data(), size, threads); });
      EXPECT_EQ(banded.error, plain.error) << threads << " threads";
      // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both pixel strings on a
      // difference, and those run to megabytes.
      EXPECT_TRUE(banded.pixels == plain.pixels) << threads << " threads";
    }
  }
}

TEST(ProductSkin, BackgroundDecodingHandsEachImageItsOwnPixelsAndReportsFailuresOnFirstUse) {
  std::string broken = SkinBytes("KnobFeed");
  // Ten bytes of the plane remain and the header is whole, so the image registers normally and
  // fails only when it is decoded.
  broken.resize(36 + static_cast<size_t>(Int32At(broken, 20)) + 10);  // the alpha plane cut short
  std::vector<MCustomPluginImage> images(std::begin(CustomPluginImages), std::end(CustomPluginImages));
  // The entry points into the string, which therefore must outlive the repositories below and must
  // not change any more.
  images.push_back({"Broken", reinterpret_cast<const unsigned char*>(broken.data()), static_cast<int32_t>(broken.size())});
  for (int threads : {1, 3}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    MBitmapRepository repository;
    RegisterCustomPluginBitmaps(repository, images.data(), static_cast<int>(images.size()));
    repository.DecodeInBackground(threads);
    // Taken in registration order, so the main thread meets images the workers have not
    // reached, are on, and have finished.
    for (const MCustomPluginImage& image : images) {
      SCOPED_TRACE(image.m_Name);
      MBitmapOnDemand* entry = repository.Get(Text(image.m_Name));
      ASSERT_NE(entry, nullptr);
      // A worker may already be done with the image, but it counts as loaded only once GetBitmap
      // has handed it over.
      EXPECT_FALSE(entry->m_Loaded);
      // Taken through a copy in ReadWith, so an error thrown by GetBitmap ends up in the result
      // just like one of the plain reader.
      const ReadResult background = ReadWith([&](MBitmap& b) { b.Duplicate(*entry->GetBitmap()); });
      const ReadResult plain = ReadWith([&](MBitmap& b) { b.LoadMIMG(image.m_Data, image.m_Size); });
      if (image.m_Data == reinterpret_cast<const unsigned char*>(broken.data())) {
        // A failure on a worker surfaces at the first use with this general message, so it is not
        // compared with the text of the plain reader, which only has to be there.
        EXPECT_EQ(background.error, "Error loading image from a data storage.");
        EXPECT_FALSE(plain.error.empty());
      } else {
        EXPECT_EQ(background.error, "");
        EXPECT_TRUE(background.pixels == plain.pixels);
      }
    }
  }
  // A repository ended while its workers decode (a host closing at once) waits for them.
  for (int round = 0; round < 3; ++round) {
    // The three rounds end the repository in different ways: destroyed right away, destroyed after
    // one image was taken, and cleared explicitly first. A worker that outlived it would write
    // into freed memory.
    MBitmapRepository repository;
    RegisterCustomPluginBitmaps(repository, CustomPluginImages, 39);
    repository.DecodeInBackground(4);
    if (round == 1) repository.Get(Text("LEDA"))->GetBitmap();
    if (round == 2) repository.Clear();
  }
}

// What the decoding threads of an opening did, as each saw it: how many ran at once at most,
// how many ran, and the lowest nice value any of them ran at.
struct DecodingThreadWatch {
  // Static, because the observer is installed as a plain function without any context, and atomic,
  // because the decoding threads call it at the same time.
  static inline std::atomic<int> running{0}, peak{0}, started{0}, lowestNice{INT_MAX};
  // A return of -1 is a valid nice value, so errno is cleared first and tells an error apart. On
  // Linux the value belongs to the thread, hence the thread's ID instead of the process's. An
  // error gives INT_MIN, which would fail the later check on the lowest value.
  static int ThisThreadsNice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    return errno != 0 ? INT_MIN : nice;
  }
  static void Observe(bool starting) {
    if (!starting) {
      running.fetch_sub(1);
      return;
    }
    started.fetch_add(1);
    const int now = running.fetch_add(1) + 1;
    // Raises the peak without a lock. When another thread changed it in between, the exchange
    // fails and loads the new value into seen; the loop ends once this count is stored or a higher
    // one is there.
    for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    const int nice = ThisThreadsNice();
    // The same loop the other way round: it keeps the lowest value seen.
    for (int seen = lowestNice.load(); nice < seen && !lowestNice.compare_exchange_weak(seen, nice);) {
    }
  }
};

TEST(ProductSkin, TheFirstOpeningDecodesOnAtMostTheLimitsThreadsBelowTheOpener) {
  const int opener = DecodingThreadWatch::ThisThreadsNice();
  ASSERT_NE(opener, INT_MIN);
  const int count = static_cast<int>(sizeof(CustomPluginImages) / sizeof(CustomPluginImages[0]));
  // The plain readers' pixels, and the half-size copies made plainly.
  std::map<std::string, std::pair<std::string, std::string>> expected;
  for (const MCustomPluginImage& image : CustomPluginImages) {
    // The reference pictures are made before the number of cores is overridden or an observer
    // installed, so this work is not counted.
    MBitmap full, half;
    full.LoadMIMG(image.m_Data, image.m_Size);
    half.CreateHalfSized(full);
    expected[image.m_Name] = {ReadWith([&](MBitmap& b) { b.Duplicate(full); }).pixels,
                              ReadWith([&](MBitmap& b) { b.Duplicate(half); }).pixels};
  }
  // Puts the global test settings back on every way out, also when an ASSERT returns from the
  // middle of the test.
  struct Restore {
    ~Restore() {
      MDecodingThreads::SetObserverForTesting(nullptr);
      MDecodingThreads::SetCoresForTesting(0);
    }
  } restore;
  // One core: everything on the opener's thread; two: one decoding thread; many: four.
  for (const int cores : {1, 2, 3, 16}) {
    SCOPED_TRACE(testing::Message() << cores << " cores");
    MDecodingThreads::SetCoresForTesting(cores);
    const int limit = MDecodingThreads::GetLimit();
    // One core is left to the opener and four threads are the most: 1, 2, 3 and 16 cores give 0,
    // 1, 2 and 4.
    EXPECT_EQ(limit, std::min(4, cores - 1));
    // The counters are shared by all rounds, so they are reset while no observer is installed.
    DecodingThreadWatch::running = 0;
    DecodingThreadWatch::peak = 0;
    DecodingThreadWatch::started = 0;
    DecodingThreadWatch::lowestNice = INT_MAX;
    MDecodingThreads::SetObserverForTesting(DecodingThreadWatch::Observe);
    {
      // As the first editor: the skin registered, decoded in the background, and each image
      // drawn by a control, at full size and at half size where it halves.
      MBitmapRepository repository;
      RegisterCustomPluginBitmaps(repository, CustomPluginImages, count);
      repository.DecodeInBackground(limit);
      for (const MCustomPluginImage& image : CustomPluginImages) {
        SCOPED_TRACE(image.m_Name);
        MBitmapSet set;
        ASSERT_TRUE(set.LoadGlobalOne(Text(image.m_Name), &repository, MColorizationSettings(), Text()));
        MBitmapOnDemand* entry = set.GetMember(0);
        // The size comes from the header and is known before any pixel has been decoded.
        const int width = entry->m_Bitmap.m_Width, height = entry->m_Bitmap.m_Height;
        MBitmap* full = set.GetBitmap(width, 0);
        ASSERT_NE(full, nullptr);
        EXPECT_TRUE(ReadWith([&](MBitmap& b) { b.Duplicate(*full); }).pixels == expected[image.m_Name].first);
        // Only pictures that divide evenly and are at least 16 wide have a half-size copy.
        // "KnobMorph" gives 171 x 17271, while "PanelGrid" is 733 wide and is skipped.
        if (width % 2 == 0 && height % 2 == 0 && width >= 16) {
          MBitmap* half = set.GetBitmap(width / 2, 1);
          ASSERT_NE(half, nullptr);
          EXPECT_TRUE(ReadWith([&](MBitmap& b) { b.Duplicate(*half); }).pixels == expected[image.m_Name].second);
        }
      }
    }  // the repository's workers joined
    MDecodingThreads::SetObserverForTesting(nullptr);
    // Read after the block has ended, when the workers are joined and the counters no longer
    // change.
    EXPECT_LE(DecodingThreadWatch::peak.load(), limit);
    if (limit == 0) {
      EXPECT_EQ(DecodingThreadWatch::started.load(), 0);
    } else {
      EXPECT_GT(DecodingThreadWatch::started.load(), 0);
      // Decoding threads must run at a lower priority than the opener, which means a higher nice
      // value. 19 is the highest there is, so an opener already at 19 can't be asked for more.
      EXPECT_GE(DecodingThreadWatch::lowestNice.load(), std::min(19, opener + 1)) << "the opener's nice value: " << opener;
    }
  }
}

TEST(ProductSkin, RegistrationReadsHeadersOnlyAndHappensOnce) {
  MBitmapRepository repository;
  RegisterCustomPluginBitmaps(repository, CustomPluginImages, 39);
  ASSERT_EQ(repository.GetCount(), 39);
  MBitmapOnDemand* morph = repository.Get(Text("KnobMorph"));
  ASSERT_NE(morph, nullptr);
  // Width and height are there from the registration on, because layouts need them before anything
  // is drawn.
  EXPECT_EQ(morph->m_Bitmap.m_Width, 342);
  EXPECT_EQ(morph->m_Bitmap.m_Height, 34542);
  // The 39 images keep 74.6 MB, 93.3 MB counted with their half-size copies: well within
  // what one skin may keep.
  EXPECT_LT(repository.GetKeptBytes(), MPictureBudget::kBytes / 2);
  for (int i = 0; i < 39; ++i) {
    MBitmapOnDemand* image = repository.Get(Text(CustomPluginImages[i].m_Name));
    ASSERT_NE(image, nullptr) << CustomPluginImages[i].m_Name;
    EXPECT_FALSE(image->m_Loaded);
    EXPECT_EQ(image->m_Bitmap.GetColors(), nullptr) << "no pixels before the first use";
  }
  // Decoded on first use.
  MBitmap* light = repository.Get(Text("LEDA"))->GetBitmap();
  ASSERT_NE(light, nullptr);
  EXPECT_NE(light->GetColors(), nullptr);

  // Once per process (another test of this program may have opened an editor already):
  // every image is there after the first call, and a second call adds nothing.
  LoadCustomPluginBitmaps();
  // Compared with itself after a second call and not with 39, as other tests in the same process
  // may have registered more images.
  const int registered = MGlobalsInstance.m_BitmapRepository.GetCount();
  LoadCustomPluginBitmaps();
  EXPECT_EQ(MGlobalsInstance.m_BitmapRepository.GetCount(), registered);
  for (int i = 0; i < 39; ++i)
    EXPECT_NE(MGlobalsInstance.m_BitmapRepository.Get(Text(CustomPluginImages[i].m_Name)), nullptr)
        << CustomPluginImages[i].m_Name;
}

TEST(ProductSkin, ADamagedImageIsReportedAndTheOthersStillRegister) {
  std::string damaged(reinterpret_cast<const char*>(CustomPluginImages[1].m_Data), CustomPluginImages[1].m_Size);
  // Breaks the magic at the start, so the image is refused while its header is read. "Short" fails
  // for another reason: 20 bytes are less than a header.
  damaged[0] = 'X';
  const MCustomPluginImage images[] = {CustomPluginImages[0],
                                       {"Broken", reinterpret_cast<const unsigned char*>(damaged.data()),
                                        static_cast<int32_t>(damaged.size())},
                                       {"Short", CustomPluginImages[2].m_Data, 20},
                                       CustomPluginImages[3]};
  MBitmapRepository repository;
  try {
    RegisterCustomPluginBitmaps(repository, images, 4);
    ADD_FAILURE() << "no error reported";
  } catch (MException& exception) {
    EXPECT_EQ(Utf8(exception.m_Message), "MIMG file is corrupt.");
  }
  // The first and the last entry are there, so the loop goes on past a bad image and the error is
  // thrown only after all of them were tried. Throwing at once would lose every image after the
  // damaged one.
  EXPECT_EQ(repository.GetCount(), 2);
  EXPECT_EQ(repository.Get(Text("Broken")), nullptr);
  EXPECT_NE(repository.Get(Text(CustomPluginImages[3].m_Name)), nullptr);
}

// ---- The resource buffer and the style pack -----------------------------------------------------

// Every "id" of an "image" element below item.
void CollectImageIds(const MXmlItem& item, std::set<std::string>& ids) {
  // Goes down through every level but does not look at item itself. The set keeps a picture used
  // by several parts once.
  for (const MXmlItem* child = item.m_Children.GetHead(); child; child = child->m_Next) {
    if (Utf8(child->m_Name) == "image" && Has(*child, "id")) ids.insert(Attribute(*child, "id"));
    CollectImageIds(*child, ids);
  }
}

TEST(ProductStyle, TheResourceBufferHoldsTheStylePackInPlace) {
  MResourceLibrary library;
  ASSERT_TRUE(library.LoadEmbedded(CustomPluginResources, static_cast<int32_t>(sizeof(CustomPluginResources))));
  ASSERT_TRUE(library.Exists(Text("mstyle")));
  MResourceLibrary::Item& item = library.Get(Text("mstyle"));
  // The item must be stored uncompressed to be usable in place: its window then is a view into the
  // library's data. Offset 0 and the full size show that the pack is all the buffer holds.
  EXPECT_EQ(item.m_Compressed, 0);
  EXPECT_EQ(item.m_Window.m_Data, library.m_Data.m_Data) << "at offset 0";
  EXPECT_EQ(item.m_Window.GetSize(), library.m_Data.m_Size);

  MResourceLibrary style;
  // The pack is a resource library of its own inside the item, so it is loaded a second time, from
  // the item's stream.
  style.Load(item.GetMemoryStream());
  const MXmlItem& definition = style.m_Definition;
  EXPECT_EQ(Utf8(definition.m_Name), "mstyle");
  const std::vector<const MXmlItem*> fonts = Children(definition, "fonts");
  ASSERT_EQ(fonts.size(), 1u);
  for (const char* font : {"normal", "bold", "italic", "small", "large1", "large2", "large3"}) {
    const std::vector<const MXmlItem*> element = Children(*fonts[0], font);
    ASSERT_EQ(element.size(), 1u) << font;
    EXPECT_TRUE(Has(*element[0], "height")) << font;
    // At least one face per font is required, and several are allowed.
    EXPECT_FALSE(Children(*element[0], "face").empty()) << font;
  }
  EXPECT_EQ(Children(definition, "colors").size(), 1u);
  EXPECT_EQ(Children(definition, "contentrendering").size(), 1u);
  for (const char* part : {"window", "panel", "control", "edit", "menu", "button", "checkbox", "tracker", "knob",
                           "hscrollbar", "vscrollbar", "tabset", "listcontrol", "splitter"})
    EXPECT_EQ(Children(definition, part).size(), 1u) << part;

  // Every picture the parts name is in the pack and reads as an image.
  std::set<std::string> ids;
  CollectImageIds(definition, ids);
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    // Stops the test on a missing name, since the next step reads the picture from the library.
    ASSERT_TRUE(style.Exists(Text(id.c_str())));
    MBitmap bitmap;
    bitmap.LoadTGA(style.Get(Text(id.c_str())), 1);
    EXPECT_GT(bitmap.m_Width, 0);
    EXPECT_GT(bitmap.m_Height, 0);
  }
  const std::vector<const MXmlItem*> check = Children(definition, "controlcheckbox");
  ASSERT_EQ(check.size(), 1u);
  for (const char* icon : {"iconon", "iconoff", "icongrayed"}) {
    const std::string id = Attribute(*check[0], icon);
    ASSERT_TRUE(style.Exists(Text(id.c_str()))) << icon;
    MAlphaMask mask;
    mask.Load(style.Get(Text(id.c_str())).GetStream());
    EXPECT_EQ(mask.m_Width, 13) << icon;
  }
}

using product_test::ProvideStyleFonts;

TEST(ProductStyle, TheProductsBufferLoadsAsTheGlobalLibraryAndItsPackBecomesTheModulesStyle) {
  // This program carries the product's definitions of the embedded-data symbols, as the
  // plug-in library does.
  ASSERT_EQ(MModuleResourceBuffer, CustomPluginResources);
  ASSERT_EQ(MModuleResourceBufferSize, static_cast<int32_t>(sizeof(CustomPluginResources)));
  MModule* product = MCreateModule("Glarvex");
  ProvideStyleFonts();  // the style is built with its fonts
  MResourceLibrary& library = MGlobalsInstance.m_ResourceLibrary;
  ASSERT_TRUE(library.Exists(Text("mstyle")));
  // An attached buffer is used where it lies. The two comparisons below confirm it: the data
  // pointer falls inside the embedded array, after its first byte.
  EXPECT_EQ(library.m_Data.m_Attached, 1) << "loaded in place";
  EXPECT_GT(library.m_Data.m_Data, CustomPluginResources);
  EXPECT_LT(library.m_Data.m_Data, CustomPluginResources + sizeof(CustomPluginResources));

  MWindows::AddReference();
  auto* module = new MWindowsModule;
  module->SetModuleName(Text("GlarvexArtwork"));
  // A settings file that would be taken if the pack were not used.
  MXmlItem file(Text("StyleConfiguration"));
  // A mark that would turn up in the style's definition if this file were read. Its absence
  // further down shows that the pack was used instead.
  file.SetAttribute(MStringAndHashT<24>(Text("FromFile")), MVariant("1"));
  file.SaveXML(module->GetStyleSettingsPath(0), 0);
  // An arbitrary value that must survive the initialisation; reading a settings file would replace
  // it.
  module->SetStyleSettingsSource(7);
  MXmlItem given(Text("D"));
  given.SetAttribute(MStringAndHashT<24>(Text("MainColor2")), MVariant("343434FF"));
  module->InitMWindows(&given, nullptr, nullptr);

  auto* style = dynamic_cast<MBaseStyle*>(module->GetDefaultStyle());
  ASSERT_NE(style, nullptr);
  ASSERT_TRUE(style->HasResources());
  const MXmlItem& definition = style->GetResources().m_Definition;
  EXPECT_EQ(Attribute(definition, "name"), "Glarvex");
  // MainColor2 was given to InitMWindows and wins over the pack. MainColor1 was not given and
  // keeps the pack's value, so the two are merged and not exchanged as a whole.
  EXPECT_EQ(Attribute(definition, "MainColor2"), "343434FF") << "the window system's colours over the pack's";
  EXPECT_EQ(Attribute(definition, "MainColor1"), "CCCCCCFF");
  EXPECT_FALSE(Has(definition, "FromFile"));
  EXPECT_EQ(module->GetStyleSettingsSource(), 7) << "no settings file was read";
  // Deleted before Finish, while the window system its style belongs to still exists.
  delete module;
  MWindows::Instance->Finish();
  MWindows::ReleaseReference();
  MModuleAddRef(*product);
  MModuleDecRef(*product);
}

// The product's own pack builds every painter of the textured style.
TEST(ProductStyle, ThePackInitialisesTheTexturedStyle) {
  MFont::Init();
  ProvideStyleFonts();
  // The block below ends before Finish, so the style and the module are destroyed while windows
  // and fonts are still set up. The fonts are closed last.
  MWindows::AddReference();
  {
    MResourceLibrary buffer;
    ASSERT_TRUE(buffer.LoadEmbedded(CustomPluginResources, static_cast<int32_t>(sizeof(CustomPluginResources))));
    // Held by a unique_ptr so that a Load that throws frees it. SetResourceLibrary then takes
    // ownership through release. The buffer is declared first and outlives the pack that was read
    // from it.
    auto pack = std::make_unique<MResourceLibrary>();
    pack->Load(buffer.Get(Text("mstyle")).GetStream());
    MTexturedStyle style;
    style.SetResourceLibrary(*pack.release());
    MWindowsModule module;
    // Caught here to show the message of the exception, which usually names what the pack lacks;
    // gtest alone would report just an unknown exception.
    try {
      style.Initialize(module);
    } catch (const MException& error) {
      FAIL() << Utf8(error.m_Message);
    }
    using ControlPainter = MTexturedStyle::ControlPainter;
    const ControlPainter& knob = style.m_Rotators[1].m_Image;
    EXPECT_EQ(knob.m_Painters[ControlPainter::kNormal].m_Loaded, 1);
    EXPECT_GT(knob.m_Painters[ControlPainter::kNormal].m_Images.GetCount(), 0);
    EXPECT_LT(style.m_PictureBudget.GetKept(), 1 << 20) << "a style pack keeps some 140 KB of pictures";
    EXPECT_EQ(style.m_ControlCheckBox.m_On.m_Width, 13);
    EXPECT_EQ(style.m_ControlCheckBox.m_Alpha, 220);
    // With no separate knob for containers the table points to the ordinary one. Comparing
    // addresses shows that it is shared and not a copy.
    EXPECT_EQ(style.m_RotatorsForContainer[1][0], &style.m_Rotators[1]) << "\"knobincontrol\" is not enabled";
    // Each of these types needs a painter with at least one picture in its normal state, otherwise
    // such controls would have nothing to draw with.
    for (MControlType::Enum type : {MControlType::Window, MControlType::Panel, MControlType::Control,
                                    MControlType::Button, MControlType::Knob, MControlType::Edit}) {
      SCOPED_TRACE(static_cast<int>(type));
      const ControlPainter* painter = style.GetControlTypeDescriptor(type).m_Painter;
      ASSERT_NE(painter, nullptr);
      EXPECT_GT(painter->m_Painters[ControlPainter::kNormal].m_Images.GetCount(), 0);
    }
  }
  MWindows::Instance->Finish();
  MWindows::ReleaseReference();
  MFont::Close();
}

// ---- Determinism --------------------------------------------------------------------------------

TEST(ProductArtwork, TheGeneratorWritesTheSameBytesAsTheBuild) {
  const std::string folder = glarvex_test::SandboxFolder();
  const std::string command = std::string(GLARVEX_EMBEDGEN) + " --artwork '" + folder + "/Art.h' '" + folder +
                              "/Art.cpp' '" GLARVEX_PRODUCT_DATA "/ProductStyle.xml'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string built = ReadFile(GLARVEX_PRODUCT_ARTWORK);
  // ReadFile gives an empty string for a missing file, so this stops a wrong path before the
  // comparison.
  ASSERT_GT(built.size(), 1000000u);
  // The sources differ only in the header's name they include.
  std::string again = ReadFile(folder + "/Art.cpp");
  const size_t include = again.find("#include \"Art.h\"");
  ASSERT_NE(include, std::string::npos);
  // 16 is the length of the include line for Art.h, quotes included. The longer name of the
  // build's header takes its place, after which both sources must be equal byte for byte.
  again.replace(include, 16, "#include \"MCustomPluginArtwork.h\"");
  EXPECT_TRUE(again == built) << "image, skin and pack bytes differ between runs";

  // The definition with its skin: two runs of the generator over it give the same bytes.
  const std::string definition = std::string(GLARVEX_EMBEDGEN) + " '" + folder + "/D.h' '" + folder +
                                 "/D.cpp' CustomPluginDefinition='" GLARVEX_PRODUCT_DEFINITION "'";
  ASSERT_EQ(std::system(definition.c_str()), 0);
  const std::string first = ReadFile(folder + "/D.cpp");
  // Writes the same files again; the first result was read into memory before, so overwriting does
  // no harm.
  ASSERT_EQ(std::system(definition.c_str()), 0);
  EXPECT_EQ(ReadFile(folder + "/D.cpp"), first);
  // Ties the generated source to the data compiled into this program: the array length it declares
  // must equal the size of the embedded definition.
  EXPECT_NE(first.find("CustomPluginDefinition[" + std::to_string(sizeof(CustomPluginDefinition)) + "]"), std::string::npos);
}

}  // namespace
