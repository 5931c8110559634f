#pragma once
// The MIMG writer of the build: turns 32-bit images (bytes red, green, blue, alpha, rows top
// first) into the framework's own image container, which MBitmap::LoadMIMG reads.
//
// Layout: a 36-byte header of little-endian 32-bit fields (magic "MIMG", width, height,
// frame rows, type, colour size, alpha size, two reserved fields of -1), then the data:
//   type 0  a zlib stream of the pixels as blue, green, red, alpha;
//   type 1  a JPEG of the colour, running to the end (the image is opaque);
//   type 2  a JPEG of the colour of "colour size" bytes, then a zlib stream of "alpha size"
//           bytes holding one alpha byte per pixel. With frame rows F > 0 and F rows fewer
//           than the height, every byte after the first frame stores its difference to the
//           byte at the same place of the first frame, plus 128 (mod 256): the alpha planes
//           of knob strips, whose frames share one outline, shrink to almost nothing.
//
// Deterministic: fixed zlib level, fixed JPEG quality and DCT, no time stamps or metadata,
// so the same pixels give the same bytes on every run. Invalid arguments (a pixel buffer
// of another size, a size outside the reader's limits) throw std::invalid_argument.
#include <cstdint>
#include <string>
#include <vector>

struct MimgPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  MimgPixels() = default;
  MimgPixels(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
  uint8_t* Row(int y) { return rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4; }
};

struct MimgOptions {
  int jpegQuality = 86;      // 1 to 100
  bool progressive = false;  // progressive JPEG scans (smaller for large images)
  int zlibLevel = 9;         // 0 to 9
};

namespace mimg {
constexpr int kHeaderSize = 36;
constexpr int kMaxSide = 0x40000;

// Type 0: lossless pixels.
std::string WriteRaw(const MimgPixels& image, const MimgOptions& options = {});
// Type 1: the colour as a JPEG; alpha is dropped.
std::string WriteJpeg(const MimgPixels& image, const MimgOptions& options = {});
// Type 2: the colour as a JPEG and the alpha plane lossless, frame-coded when frameRows > 0
// and frameRows < height (frameRows 0: a plain plane).
std::string WriteJpegWithAlpha(const MimgPixels& image, int frameRows, const MimgOptions& options = {});

// The JPEG and zlib coders alone (also used for other embedded data).
std::string EncodeJpeg(const MimgPixels& image, const MimgOptions& options);
std::string Deflate(const std::string& bytes, int level);
}  // namespace mimg
