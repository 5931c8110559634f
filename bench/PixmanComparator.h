#pragma once
// Bitmaps and masks seen as pixman images, for the software drawer's comparators. pixman
// works on the same memory: our pixel word (red in the low byte) is its a8b8g8r8, a mask's
// bytes its a8. pixman composes premultiplied colours and we blend straight ones; the work
// per pixel is alike, so the rates compare the loops, not the pictures.
#include <pixman.h>

#include "graphics/MAlphaMask.h"
#include "graphics/MBitmap.h"

// Owns one pixman image.
class PixmanImage {
 public:
  explicit PixmanImage(pixman_image_t* image) : m_Image(image) {}
  // The bitmap's pixels, or the block of them from (x, y) of width x height.
  explicit PixmanImage(MBitmap& bitmap) : PixmanImage(bitmap, 0, 0, bitmap.GetWidth(), bitmap.GetHeight()) {}
  PixmanImage(MBitmap& bitmap, int x, int y, int width, int height)
      : m_Image(pixman_image_create_bits(PIXMAN_a8b8g8r8, width, height,
                                         reinterpret_cast<uint32_t*>(bitmap.GetColors() + y * bitmap.GetWidth() + x),
                                         bitmap.GetWidth() * 4)) {}
  explicit PixmanImage(MAlphaMask& mask)
      : m_Image(pixman_image_create_bits(PIXMAN_a8, mask.GetWidth(), mask.GetHeight(),
                                         reinterpret_cast<uint32_t*>(mask.m_Pixels), mask.GetWidth())) {}
  // A solid colour (16-bit channels).
  static PixmanImage Solid(uint16_t red, uint16_t green, uint16_t blue, uint16_t alpha) {
    const pixman_color_t colour{red, green, blue, alpha};
    return PixmanImage(pixman_image_create_solid_fill(&colour));
  }
  PixmanImage(PixmanImage&& other) noexcept : m_Image(other.m_Image) { other.m_Image = nullptr; }
  PixmanImage(const PixmanImage&) = delete;
  PixmanImage& operator=(const PixmanImage&) = delete;
  ~PixmanImage() {
    if (m_Image) pixman_image_unref(m_Image);
  }
  pixman_image_t* Get() const { return m_Image; }

  // Samples through the transform that takes destination positions to source positions,
  // bilinearly (good) or nearest.
  void SetTransform(double xx, double xy, double x0, double yx, double yy, double y0, bool bilinear) {
    pixman_transform_t t;
    t.matrix[0][0] = pixman_double_to_fixed(xx);
    t.matrix[0][1] = pixman_double_to_fixed(xy);
    t.matrix[0][2] = pixman_double_to_fixed(x0);
    t.matrix[1][0] = pixman_double_to_fixed(yx);
    t.matrix[1][1] = pixman_double_to_fixed(yy);
    t.matrix[1][2] = pixman_double_to_fixed(y0);
    t.matrix[2][0] = 0;
    t.matrix[2][1] = 0;
    t.matrix[2][2] = pixman_fixed_1;
    pixman_image_set_transform(m_Image, &t);
    pixman_image_set_filter(m_Image, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
  }

 private:
  pixman_image_t* m_Image;
};

// dst = source op (mask) over the block of width x height at (x, y) of the destination.
inline void PixmanComposite(pixman_op_t op, const PixmanImage& source, const PixmanImage* mask,
                            const PixmanImage& destination, int x, int y, int width, int height) {
  pixman_image_composite32(op, source.Get(), mask ? mask->Get() : nullptr, destination.Get(), 0, 0, 0, 0, x, y, width,
                           height);
}
