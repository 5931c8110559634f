/*
 * Packs 32-bit pixels into the MIMG container for the build. A writer encodes its payload, JPEG
 * for colour and zlib for raw pixels or alpha, and puts a 36-byte header in front that carries the
 * finished payload sizes where the layout needs them. Check guards the pixel loops, which index
 * the buffer by width and height without testing again. Failures from either library arrive as
 * exceptions; libjpeg's come through a long jump, which restricts what EncodeJpeg may declare.
 * Nothing is kept between calls.
 */
#include "MimgWriter.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <stdexcept>

namespace mimg {
namespace {

// The side limits are tested first, so the product below starts from sides of 0 to 262144 and, at
// 2^38 bytes at most, fits a 64-bit size_t. An empty image with an empty buffer passes.
void Check(const MimgPixels& image) {
  if (image.width < 0 || image.height < 0 || image.width > kMaxSide || image.height > kMaxSide)
    throw std::invalid_argument("MIMG: image size outside 0 to 262144");
  if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    throw std::invalid_argument("MIMG: pixel buffer does not match the image size");
}

// Shifting the unsigned copy keeps negative values well defined: 300 gives 2C 01 00 00 and -1
// gives FF four times.
void PutInt32(std::string& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Header(const MimgPixels& image, int frameRows, int type, size_t colourSize, size_t alphaSize) {
  if (colourSize > 0x7FFFFFFF || alphaSize > 0x7FFFFFFF) throw std::invalid_argument("MIMG: data beyond 2 GB");
  std::string out("MIMG", 4);
  PutInt32(out, image.width);
  PutInt32(out, image.height);
  PutInt32(out, frameRows);
  PutInt32(out, type);
  PutInt32(out, static_cast<int32_t>(colourSize));
  PutInt32(out, static_cast<int32_t>(alphaSize));
  PutInt32(out, -1);
  PutInt32(out, -1);
  return out;
}

// The manager has to stay the first member: libjpeg hands back a pointer to it, and OnJpegError
// casts that pointer to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr info) {
  JpegError* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  // libjpeg requires that error_exit does not return. The jump lands in EncodeJpeg, which throws
  // from there rather than through libjpeg's C frames.
  std::longjmp(error->jump, 1);
}

}  // namespace

std::string Deflate(const std::string& bytes, int level) {
  z_stream stream{};
  if (deflateInit(&stream, level) != Z_OK) throw std::runtime_error("zlib: cannot start deflate");
  // deflateBound gives the worst-case size, so one Z_FINISH call can complete the stream and a
  // result other than Z_STREAM_END is a failure.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("zlib: deflate failed");
  return out;
}

std::string EncodeJpeg(const MimgPixels& image, const MimgOptions& options) {
  Check(image);
  if (image.width == 0 || image.height == 0) throw std::invalid_argument("MIMG: a JPEG needs at least one pixel");
  if (image.width > 65500 || image.height > 65500) throw std::invalid_argument("MIMG: JPEG sides end at 65500");
  jpeg_compress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  // Nothing with a destructor lives between here and the jump back.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    throw std::runtime_error(std::string("JPEG: ") + error.message);
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(image.width);
  info.image_height = static_cast<JDIMENSION>(image.height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs in_color_space set, and resets the coding parameters, so the quality, DCT and scan
  // settings have to follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.jpegQuality, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.optimize_coding = TRUE;
  info.write_JFIF_header = TRUE;
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    const uint8_t* source = image.rgba.data() + static_cast<size_t>(info.next_scanline) * image.width * 4;
    for (int x = 0; x < image.width; ++x) {
      row[static_cast<size_t>(x) * 3] = source[x * 4];
      row[static_cast<size_t>(x) * 3 + 1] = source[x * 4 + 1];
      row[static_cast<size_t>(x) * 3 + 2] = source[x * 4 + 2];
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The memory destination's buffer belongs to the caller and outlives the compressor; its address
  // and size are final only after jpeg_finish_compress.
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

std::string WriteRaw(const MimgPixels& image, const MimgOptions& options) {
  Check(image);
  std::string pixels(image.rgba.size(), '\0');
  // Red and blue change places: 10 20 30 255 is stored as 30 20 10 255.
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    pixels[i] = static_cast<char>(image.rgba[i + 2]);
    pixels[i + 1] = static_cast<char>(image.rgba[i + 1]);
    pixels[i + 2] = static_cast<char>(image.rgba[i]);
    pixels[i + 3] = static_cast<char>(image.rgba[i + 3]);
  }
  const std::string data = Deflate(pixels, options.zlibLevel);
  return Header(image, 0, 0, data.size(), 0) + data;
}

std::string WriteJpeg(const MimgPixels& image, const MimgOptions& options) {
  return Header(image, 0, 1, 0, 0) + EncodeJpeg(image, options);
}

std::string WriteJpegWithAlpha(const MimgPixels& image, int frameRows, const MimgOptions& options) {
  Check(image);
  if (frameRows < 0) throw std::invalid_argument("MIMG: negative frame rows");
  const std::string colour = EncodeJpeg(image, options);
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  std::string alpha(count, '\0');
  for (size_t i = 0; i < count; ++i) alpha[i] = static_cast<char>(image.rgba[i * 4 + 3]);
  const size_t frame = static_cast<size_t>(frameRows) * static_cast<size_t>(image.width);
  // A positive frameRows also keeps the modulo below from dividing by zero. Alpha equal to the
  // first frame's gives 128, and 0 against 255 gives -127, stored as 129. With frameRows at or
  // above the height the plane stays plain, though the header still carries frameRows.
  if (frameRows > 0 && frame < count) {
    // Against the first frame, which stays plain; the reader adds back in the same order.
    for (size_t i = frame; i < count; ++i)
      alpha[i] = static_cast<char>(static_cast<uint8_t>(image.rgba[i * 4 + 3] - image.rgba[(i % frame) * 4 + 3] + 128));
  }
  const std::string plane = Deflate(alpha, options.zlibLevel);
  return Header(image, frameRows, 2, colour.size(), plane.size()) + colour + plane;
}

}  // namespace mimg
