#pragma once
// MBitmap: an image of 32-bit pixels (red, green, blue, alpha bytes in memory), with a
// resolution scale: 1 for a normal image, 2 for one of double resolution that is drawn at
// half its pixel size. What is here so far: the size, the scale, the pixels, and reading
// PNG files and the framework's MIMG form (zlib-compressed pixels).
//
// Outside bytes: the readers check what they read and fail with MException; a failed load
// leaves the bitmap empty.
//
// Threads: a bitmap is used by one thread at a time.
#include <cstdint>

#include "kernel/MString.h"

class MStream;

class MBitmap {
 public:
  MBitmap() = default;
  ~MBitmap();
  MBitmap(const MBitmap&) = delete;
  MBitmap& operator=(const MBitmap&) = delete;

  // Reads a PNG file. Throws the file stream's open error, or "Error loading a PNG file.".
  void LoadPNG(const MStringT<60>& path);
  // Decodes an MIMG held in memory (read in place; the caller keeps it alive for the call).
  void LoadMIMG(const void* data, int size);
  // Decodes an MIMG from the stream's position. Throws "Could not read the required data
  // from stream." (256) for short data, "MIMG file is corrupt." for a bad header, and
  // "Unknown MIMG file type. Please update the software." for a form not read here
  // (the JPEG forms come with the JPEG reader).
  void LoadMIMG(MStream& stream);
  // Drops the pixels; the size becomes 0 x 0.
  void Clear();

  int GetWidth() const { return m_Width; }
  int GetHeight() const { return m_Height; }
  // The pixel at (x, y) as 0xAABBGGRR (the bytes red, green, blue, alpha in memory).
  uint32_t GetPixel(int x, int y) const;

  int32_t m_Width = 0;
  int32_t m_Height = 0;
  unsigned char m_Density = 1;       // 2: double resolution, drawn at half size
  unsigned char* m_Pixels = nullptr;  // owned, width * height * 4 bytes (malloc)
};
