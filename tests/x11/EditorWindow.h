#pragma once
// What a host's parent window holds, as the X server has it: the children the plug-in put
// in it and the picture of the editor's own window. Only Xlib is used, so the tests that
// load the built library as a host does (nothing of the framework linked) can share it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/XServer.h"

// Last: Xlib's macros (None, Bool, Status) would spoil headers included after it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

// The host's side of an editor test: a connection of its own to the display DISPLAY names
// and a mapped parent window for the editor. X errors are ignored on it: a child the plug-in
// destroys between our listing and our questions about it is no failure of ours. False
// without a display.
inline bool OpenHostParent(Display*& display, Window& parent) {
  display = XOpenDisplay(nullptr);
  if (!display) return false;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 900, 0, 0, 0);
  XMapWindow(display, parent);
  XSync(display, False);
  return true;
}

// Takes down what OpenHostParent made; nothing without a display.
inline void CloseHostParent(Display*& display, Window parent) {
  if (!display) return;
  XDestroyWindow(display, parent);
  XCloseDisplay(display);
  display = nullptr;
}

struct EditorChild {
  Window id = 0;
  bool mapped = false;
  int width = 0, height = 0;
  // _XEMBED_INFO: version and flags, or -1 without the property.
  long version = -1, flags = -1;
};

// The children of parent now (after a round trip, so that what this connection asked for is
// done). A child the plug-in destroys between the listing and the questions about it is left
// out; the caller's error handler should ignore the BadWindow that follows.
inline std::vector<EditorChild> EditorChildren(Display* display, Window parent) {
  XSync(display, False);
  Window root = 0, up = 0, *list = nullptr;
  unsigned int count = 0;
  std::vector<EditorChild> out;
  if (!XQueryTree(display, parent, &root, &up, &list, &count)) return out;
  const Atom xembed = XInternAtom(display, "_XEMBED_INFO", False);
  for (unsigned int i = 0; i < count; ++i) {
    EditorChild child;
    child.id = list[i];
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, list[i], &attributes)) continue;
    child.mapped = attributes.map_state != IsUnmapped;
    child.width = attributes.width;
    child.height = attributes.height;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, list[i], xembed, 0, 2, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items == 2) {
      child.version = reinterpret_cast<long*>(data)[0];
      child.flags = reinterpret_cast<long*>(data)[1];
    }
    if (data) XFree(data);
    out.push_back(child);
  }
  if (list) XFree(list);
  return out;
}

// What the server holds in the editor's window now (XGetImage of the view itself), one
// 0xRRGGBB word a pixel, row by row; empty when parent has no single mapped child. width
// receives the picture's width when it is not empty.
inline std::vector<uint32_t> EditorWindowPicture(Display* display, Window parent, int& width) {
  const std::vector<EditorChild> children = EditorChildren(display, parent);
  if (children.size() != 1 || !children[0].mapped) return {};
  XImage* image = XGetImage(display, children[0].id, 0, 0, static_cast<unsigned>(children[0].width),
                            static_cast<unsigned>(children[0].height), AllPlanes, ZPixmap);
  if (!image) return {};
  width = children[0].width;
  std::vector<uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(children[0].width) * static_cast<size_t>(children[0].height));
  for (int y = 0; y < children[0].height; ++y)
    for (int x = 0; x < children[0].width; ++x)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return pixels;
}

// A test of the editor in a host's parent window on the private X server, for each format
// it is given: a fixture's SetUp calls this one's first (and returns when it skipped or
// failed), its TearDown this one's last.
class HostWindowTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    XServer& server = XServer::Get();
    if (server.Ok()) setenv("DISPLAY", server.Display().c_str(), 1);
  }
  // Skips the test without a server; else opens the parent window.
  void SetUp() override {
    if (!XServer::Get().Ok()) GTEST_SKIP() << XServer::Get().Why();
    ASSERT_TRUE(OpenHostParent(m_Display, m_Parent));
  }
  void TearDown() override { CloseHostParent(m_Display, m_Parent); }
  // Whether the derived SetUp goes on.
  bool Opened() const { return !IsSkipped() && !HasFatalFailure(); }

  Display* m_Display = nullptr;
  Window m_Parent = 0;
};

}  // namespace testsupport
