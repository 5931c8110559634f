#include "graphics/MBitmap.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

#include "io/MFileStream.h"
#include "io/MStream.h"
#include "io/MZLibStream.h"
#include "kernel/MException.h"

namespace {
constexpr int32_t kMaxSide = 0x40000;

int32_t Int32At(const unsigned char* bytes) {
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                              uint32_t(bytes[3]) << 24);
}

unsigned char* AllocatePixels(long long count) {
  unsigned char* pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(count > 0 ? count : 1)));
  if (!pixels) throw MException("", MStringT<60>("Out of memory."), 0);
  return pixels;
}
}  // namespace

MBitmap::~MBitmap() { Clear(); }

void MBitmap::Clear() {
  std::free(m_Pixels);
  m_Pixels = nullptr;
  m_Width = m_Height = 0;
}

uint32_t MBitmap::GetPixel(int x, int y) const {
  const unsigned char* p = m_Pixels + (static_cast<long long>(y) * m_Width + x) * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void MBitmap::LoadPNG(const MStringT<60>& path) {
  Clear();
  MFileStream file(path, {MVirtualFileStream::kRead});
  MMemoryStream bytes;
  file.CopyTo(bytes, file.GetSize());
  file.Close();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  bool ok = png_image_begin_read_from_memory(&image, bytes.m_Data, static_cast<size_t>(bytes.m_Size)) != 0;
  if (ok && (image.width > static_cast<png_uint_32>(kMaxSide) || image.height > static_cast<png_uint_32>(kMaxSide)))
    ok = false;
  unsigned char* pixels = nullptr;
  if (ok) {
    image.format = PNG_FORMAT_RGBA;
    pixels = AllocatePixels(static_cast<long long>(PNG_IMAGE_SIZE(image)));
    ok = png_image_finish_read(&image, nullptr, pixels, 0, nullptr) != 0;
  }
  png_image_free(&image);
  if (!ok) {
    std::free(pixels);
    throw MException("", MStringT<60>("Error loading a PNG file."), 0);
  }
  m_Pixels = pixels;
  m_Width = static_cast<int32_t>(image.width);
  m_Height = static_cast<int32_t>(image.height);
}

void MBitmap::LoadMIMG(const void* data, int size) {
  MMemoryStream stream;
  stream.Attach(const_cast<void*>(data), size);
  LoadMIMG(stream);
}

void MBitmap::LoadMIMG(MStream& stream) {
  Clear();
  unsigned char header[36];
  if (stream.Read(header, 36) != 36) MStream::ThrowOperatorError();
  const int32_t width = Int32At(header + 4), height = Int32At(header + 8), type = Int32At(header + 16);
  if (std::memcmp(header, "MIMG", 4) != 0 || width < 0 || width > kMaxSide || height < 0 || height > kMaxSide)
    throw MException("", MStringT<60>("MIMG file is corrupt."), 0);
  if (type != 0) throw MException("", MStringT<60>("Unknown MIMG file type. Please update the software."), 0);
  const long long bytes = static_cast<long long>(width) * height * 4;
  unsigned char* pixels = AllocatePixels(bytes);
  try {
    MZLibStream zlib;
    zlib.Reset(&stream, 0, 100);
    if (zlib.Read(pixels, bytes) != bytes) MStream::ThrowOperatorError();
  } catch (...) {
    std::free(pixels);
    throw;
  }
  // Stored blue, green, red, alpha; held red, green, blue, alpha.
  for (long long i = 0; i < bytes; i += 4) {
    unsigned char blue = pixels[i];
    pixels[i] = pixels[i + 2];
    pixels[i + 2] = blue;
  }
  m_Pixels = pixels;
  m_Width = width;
  m_Height = height;
}
