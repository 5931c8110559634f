#pragma once
// Image bytes for the reader tests: PNG and JPEG through the libraries' writers, flat PNGs
// of any size written row by row, and a small MIMG writer (the framework has none).
#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/MException.h"
#include "kernel/MString.h"

namespace glarvex_test {
using Bytes = std::vector<unsigned char>;

inline std::string Ascii(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

// The message of the MException f throws ("" when it throws none).
template <class F>
std::string MessageOf(F f, int* code = nullptr) {
  try {
    f();
  } catch (MException& e) {
    if (code) *code = e.m_Code;
    return glarvex_test::Ascii(e.m_Message);
  }
  return "";
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A PNG of the given form; rows are the packed file rows, top first.
struct PngSpec {
  int width = 1, height = 1, depth = 8, colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  bool interlaced = false;
  std::vector<png_color> palette;
  Bytes trns;
  std::vector<Bytes> rows;
  int greyKey = -1;  // the tRNS grey value of a grey image
};

inline Bytes MakePng(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, size_t n) {
        Bytes* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.trns.empty()) png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
  if (spec.greyKey >= 0) {
    png_color_16 key{};
    key.gray = static_cast<png_uint_16>(spec.greyKey);
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const Bytes& row : spec.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A baseline JPEG of RGB pixels (3 bytes each, rows top first), grey or CMYK ones;
// arithmetic-coded or progressive (by spectral selection) when asked, or in the scans of a
// script given. A colour picture's luma is sampled lumaH x lumaV times its chroma (2 x 2 is
// 4:2:0, 1 x 1 is 4:4:4).
inline Bytes MakeJpeg(int width, int height, const Bytes& samples, int components = 3, int quality = 100,
                      bool arithmetic = false, bool progressive = false, int lumaH = 2, int lumaV = 2,
                      const std::vector<jpeg_scan_info>& script = {}) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : (components == 4 ? JCS_CMYK : JCS_RGB);
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (components == 3) {
    info.comp_info[0].h_samp_factor = lumaH;
    info.comp_info[0].v_samp_factor = lumaV;
  }
  jpeg_scan_info scans[5];
  if (progressive) {
    // Spectral selection only, no successive approximation: the DC of every component, then
    // each one's AC.
    scans[0] = {components, {0, 1, 2, 3}, 0, 0, 0, 0};
    for (int c = 0; c < components; ++c) scans[1 + c] = {1, {c}, 1, 63, 0, 0};
    info.scan_info = scans;
    info.num_scans = 1 + components;
  }
  if (!script.empty()) {
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  info.arith_code = arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

// Big-endian 32-bit value at bytes[at], as PNG stores its numbers.
inline void PutBigEndian(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// One PNG chunk: length, type, data, checksum.
inline Bytes PngChunk(const char (&type)[5], const Bytes& data) {
  Bytes chunk(8 + data.size() + 4);
  PutBigEndian(chunk, 0, static_cast<uint32_t>(data.size()));
  std::memcpy(chunk.data() + 4, type, 4);
  if (!data.empty()) std::memcpy(chunk.data() + 8, data.data(), data.size());
  PutBigEndian(chunk, chunk.size() - 4, static_cast<uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(data.size() + 4))));
  return chunk;
}

// A flat RGBA PNG of side x side as an encoder writes it at its best compression (some 130
// KB at 5792 x 5792): the rows of each pass (one pass when not interlaced), filter byte 0
// first, deflated as they are made, in IDAT chunks of 32 KB.
inline Bytes FlatRgbaPng(int side, bool interlaced) {
  Bytes header(13, 0);
  PutBigEndian(header, 0, static_cast<uint32_t>(side));
  PutBigEndian(header, 4, static_cast<uint32_t>(side));
  header[8] = 8;
  header[9] = PNG_COLOR_TYPE_RGB_ALPHA;
  header[12] = interlaced ? 1 : 0;
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const Bytes ihdr = PngChunk("IHDR", header);
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  z_stream zlib{};
  deflateInit(&zlib, 9);
  Bytes packed, row, out(1 << 16);
  const auto feed = [&](const Bytes& in, int flush) {
    zlib.next_in = const_cast<Bytef*>(in.data());
    zlib.avail_in = static_cast<uInt>(in.size());
    do {
      zlib.next_out = out.data();
      zlib.avail_out = static_cast<uInt>(out.size());
      deflate(&zlib, flush);
      packed.insert(packed.end(), out.begin(), out.end() - zlib.avail_out);
    } while (zlib.avail_out == 0);
  };
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const uint32_t columns = interlaced ? PNG_PASS_COLS(side, pass) : side;
    const uint32_t rows = interlaced ? PNG_PASS_ROWS(side, pass) : side;
    if (columns == 0) continue;
    row.assign(1 + 4 * static_cast<size_t>(columns), 0);
    for (size_t i = 1; i < row.size(); i += 4) row[i] = 40, row[i + 1] = 120, row[i + 2] = 200, row[i + 3] = 255;
    for (uint32_t y = 0; y < rows; ++y) feed(row, Z_NO_FLUSH);
  }
  feed({}, Z_FINISH);
  deflateEnd(&zlib);
  for (size_t at = 0; at < packed.size(); at += 1 << 15) {
    const Bytes idat = PngChunk("IDAT", Bytes(packed.begin() + at, packed.begin() + std::min(packed.size(), at + (1 << 15))));
    png.insert(png.end(), idat.begin(), idat.end());
  }
  const Bytes end = PngChunk("IEND", {});
  png.insert(png.end(), end.begin(), end.end());
  return png;
}

inline Bytes Deflate(const Bytes& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(size);
  compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9);
  out.resize(size);
  return out;
}

inline void PutInt(Bytes& bytes, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
}

// An MIMG: header, then the colour part (zlib pixels or a JPEG) and the alpha part.
inline Bytes MakeMimg(int width, int height, int frameRows, int type, const Bytes& colour, const Bytes& alpha = {}) {
  Bytes bytes(36, 0xFF);
  std::memcpy(bytes.data(), "MIMG", 4);
  PutInt(bytes, 4, width);
  PutInt(bytes, 8, height);
  PutInt(bytes, 12, frameRows);
  PutInt(bytes, 16, type);
  PutInt(bytes, 20, type == 1 ? 0 : static_cast<int32_t>(colour.size()));
  PutInt(bytes, 24, static_cast<int32_t>(alpha.size()));
  bytes.insert(bytes.end(), colour.begin(), colour.end());
  bytes.insert(bytes.end(), alpha.begin(), alpha.end());
  return bytes;
}
}  // namespace glarvex_test
