#include "EditorPicture.h"

#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace GlarvexHost {

namespace {

// The position of a mask's lowest bit and its width, to pull one channel out of a pixel.
struct Channel {
  explicit Channel(unsigned long mask) {
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    while (mask & 1) mask >>= 1, ++bits;
  }
  uint8_t Of(unsigned long pixel) const {
    if (bits == 0) return 0;
    const unsigned long value = (pixel >> shift) & ((1ul << bits) - 1);
    return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
  }
  int shift = 0, bits = 0;
};

void WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw HostError("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    throw HostError("cannot write " + path);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) throw HostError("cannot write " + path);
}

}  // namespace

void SaveEditorPicture(PluginInstance& plugin, const std::string& path, double seconds) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw HostError("--editor-png needs an X display (DISPLAY)");
  std::unique_ptr<Display, int (*)(Display*)> closer(display, &XCloseDisplay);
  const Window root = DefaultRootWindow(display);
  const Window parent = XCreateSimpleWindow(display, root, 0, 0, 1600, 1200, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  int width = 0, height = 0;
  if (!plugin.OpenEditor(parent, width, height) || width < 1 || height < 1) {
    XDestroyWindow(display, parent);
    throw HostError("the plug-in opened no editor");
  }
  XResizeWindow(display, parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display, False);
  // The host's loop: the editor paints from it (its connection's descriptor, its timers).
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    plugin.IdleEditor();
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    usleep(10000);
  }
  XSync(display, False);
  // What the screen shows where the window lies: the editor's view over the parent.
  int left = 0, top = 0;
  Window child = 0;
  XTranslateCoordinates(display, parent, root, 0, 0, &left, &top, &child);
  XImage* image = XGetImage(display, root, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  plugin.CloseEditor();
  XDestroyWindow(display, parent);
  if (!image) throw HostError("the editor's window could not be read");
  const Channel red(image->red_mask), green(image->green_mask), blue(image->blue_mask);
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      uint8_t* out = rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
      out[0] = red.Of(pixel);
      out[1] = green.Of(pixel);
      out[2] = blue.Of(pixel);
    }
  XDestroyImage(image);
  WritePng(path, width, height, rgb);
}

}  // namespace GlarvexHost
