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

namespace {

// Silence for the moved picture's blocks, as a host's engine runs them while it plays.
struct Blocks {
  static constexpr int kFrames = 480;
  explicit Blocks(const PluginInfo& info)
      : m_In(static_cast<size_t>(info.m_Inputs), std::vector<float>(kFrames, 0.0f)),
        m_Out(static_cast<size_t>(info.m_Outputs), std::vector<float>(kFrames, 0.0f)) {
    for (auto& channel : m_In) m_InPointers.push_back(channel.data());
    for (auto& channel : m_Out) m_OutPointers.push_back(channel.data());
  }
  void Run(PluginInstance& plugin) {
    plugin.Process(m_InPointers.data(), m_OutPointers.data(), kFrames, m_Position);
    m_Position += kFrames;
  }
  std::vector<std::vector<float>> m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  int64_t m_Position = 0;
};

// The host's loop for a while: the editor paints from it (its connection's descriptor, its
// timers); with blocks, one of them before each pass.
void RunHostLoop(PluginInstance& plugin, Display* display, double seconds, Blocks* blocks) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (blocks) blocks->Run(plugin);
    plugin.IdleEditor();
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    usleep(10000);
  }
  XSync(display, False);
}

// What the screen shows where the parent lies (the editor's view over it), as a PNG.
void SavePicture(Display* display, Window parent, int width, int height, const std::string& path) {
  const Window root = DefaultRootWindow(display);
  int left = 0, top = 0;
  Window child = 0;
  XTranslateCoordinates(display, parent, root, 0, 0, &left, &top, &child);
  XImage* image = XGetImage(display, root, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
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

}  // namespace

void SaveEditorPicture(PluginInstance& plugin, const std::string& path, double seconds,
                       const std::vector<AutomationPoint>& moves, const std::string& movedPath) {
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
  struct Closing {
    PluginInstance& plugin;
    Display* display;
    Window parent;
    ~Closing() {
      plugin.CloseEditor();
      XDestroyWindow(display, parent);
    }
  } closing{plugin, display, parent};
  RunHostLoop(plugin, display, seconds, nullptr);
  if (!path.empty()) SavePicture(display, parent, width, height, path);
  if (movedPath.empty()) return;
  // The moves as a playing host applies them while its user watches: each value set from
  // the host's side, a block after it (which hands VST3's queue to the processor), then the
  // loop again with blocks running.
  GlarvexHost::ProcessSettings settings;
  settings.m_BlockSize = Blocks::kFrames;
  plugin.Start(settings);
  Blocks blocks(plugin.GetInfo());
  for (const AutomationPoint& move : moves) {
    plugin.SetParameter(move.m_Index, move.m_Value);
    blocks.Run(plugin);
  }
  RunHostLoop(plugin, display, seconds, &blocks);
  SavePicture(display, parent, width, height, movedPath);
  plugin.Stop();
}

}  // namespace GlarvexHost
