// The built library's editor in both formats on a private Xvfb, loaded as a host loads it
// (through the test host: nothing of the framework is linked here), in a parent window of
// the test's own: a mapped child at the size the plug-in reports, taken away again when the
// host closes the editor, and many openings in a row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EditorPicture.h"
#include "HostPlugin.h"
#include "support/XServer.h"

#include <png.h>
#include <set>
// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using GlarvexHost::PluginLibrary;

namespace {

struct Child {
  Window id = 0;
  bool mapped = false;
  int width = 0, height = 0;
  // _XEMBED_INFO: version and flags, or -1 without the property.
  long version = -1, flags = -1;
};

class PluginEditor : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    testsupport::XServer& server = testsupport::XServer::Get();
    if (server.Ok()) setenv("DISPLAY", server.Display().c_str(), 1);
  }
  void SetUp() override {
    if (!testsupport::XServer::Get().Ok()) GTEST_SKIP() << testsupport::XServer::Get().Why();
    m_Display = XOpenDisplay(nullptr);
    ASSERT_NE(m_Display, nullptr);
    // A child the plug-in destroys between our listing and our questions about it is no
    // failure of ours.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    m_Parent = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow(m_Display, m_Parent);
    XSync(m_Display, False);
    const std::string format = GetParam();
    m_Library = std::make_shared<PluginLibrary>(format == "vst3" ? GlarvexHost::ResolveVst3Module(GLARVEX_VST3_BUNDLE)
                                                                 : std::string(GLARVEX_VST2_LIBRARY));
    m_Plugin = GlarvexHost::OpenPlugin(format, m_Library);
  }
  void TearDown() override {
    m_Plugin.reset();
    m_Library.reset();
    if (m_Display) {
      XDestroyWindow(m_Display, m_Parent);
      XCloseDisplay(m_Display);
    }
  }
  std::vector<Child> Children() {
    XSync(m_Display, False);
    Window root = 0, parent = 0, *list = nullptr;
    unsigned int count = 0;
    std::vector<Child> out;
    if (!XQueryTree(m_Display, m_Parent, &root, &parent, &list, &count)) return out;
    const Atom xembed = XInternAtom(m_Display, "_XEMBED_INFO", False);
    for (unsigned int i = 0; i < count; ++i) {
      Child child;
      child.id = list[i];
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(m_Display, list[i], &attributes)) continue;
      child.mapped = attributes.map_state != IsUnmapped;
      child.width = attributes.width;
      child.height = attributes.height;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(m_Display, list[i], xembed, 0, 2, False, AnyPropertyType, &type, &format, &items, &after,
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
  int MappedChildren() {
    int n = 0;
    for (const Child& child : Children()) n += child.mapped ? 1 : 0;
    return n;
  }
  // The plug-in talks to the server on a connection of its own, whose requests the server
  // may take after ours: what it did shows within a short while.
  int MappedChildrenOnceSettled(int expected) {
    int n = MappedChildren();
    for (int i = 0; i < 200 && n != expected; ++i) {
      usleep(10000);
      n = MappedChildren();
    }
    return n;
  }

  Display* m_Display = nullptr;
  Window m_Parent = 0;
  std::shared_ptr<PluginLibrary> m_Library;
  std::unique_ptr<GlarvexHost::PluginInstance> m_Plugin;
};

TEST_P(PluginEditor, OpensAMappedChildAtTheReportedSizeAndClosingTakesItAway) {
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  EXPECT_GT(width, 4);
  EXPECT_GT(height, 4);
  m_Plugin->IdleEditor();
  ASSERT_EQ(MappedChildrenOnceSettled(1), 1);
  const std::vector<Child> children = Children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_TRUE(children[0].mapped);
  // The X server's scale is 1: points are pixels.
  EXPECT_EQ(children[0].width, width);
  EXPECT_EQ(children[0].height, height);
  EXPECT_EQ(children[0].version, 0);
  EXPECT_EQ(children[0].flags & 1, 1) << "XEmbed: mapped";
  // VST3 serves its X connection from the host's run loop: its descriptor and one timer.
  EXPECT_EQ(m_Plugin->GetEditorLoopRegistrations(), GetParam() == "vst3" ? 2 : 0);

  m_Plugin->CloseEditor();
  EXPECT_EQ(MappedChildrenOnceSettled(0), 0);
  EXPECT_EQ(m_Plugin->GetEditorLoopRegistrations(), 0);

  // Again, in the same parent: the same size.
  int again = 0, againHeight = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, again, againHeight));
  EXPECT_EQ(again, width);
  EXPECT_EQ(againHeight, height);
  EXPECT_EQ(MappedChildrenOnceSettled(1), 1);
  m_Plugin->CloseEditor();
  EXPECT_EQ(MappedChildrenOnceSettled(0), 0);
}

TEST_P(PluginEditor, ManyOpeningsLeaveNothingBehind) {
  for (int i = 0; i < 50; ++i) {
    int width = 0, height = 0;
    ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height)) << i;
    m_Plugin->IdleEditor();
    m_Plugin->CloseEditor();
  }
  EXPECT_EQ(MappedChildrenOnceSettled(0), 0);
  EXPECT_LE(Children().size(), 1u);
}

// The picture a host's user sees: the editor's size, and painted (a skin has far more than a
// few colours; an unpainted window is one).
TEST_P(PluginEditor, ThePictureOfTheEditorHoldsWhatItPainted) {
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  m_Plugin->CloseEditor();
  const std::string path = std::string(std::getenv("HOME")) + "/editor-" + GetParam() + ".png";
  GlarvexHost::SaveEditorPicture(*m_Plugin, path, 1.0);
  EXPECT_EQ(MappedChildrenOnceSettled(0), 0) << "closed again";

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(static_cast<int>(image.width), width);
  EXPECT_EQ(static_cast<int>(image.height), height);
  std::set<unsigned> colours;
  for (size_t i = 0; i + 2 < pixels.size(); i += 3) colours.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
  EXPECT_GT(colours.size(), 200u);
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginEditor, ::testing::Values("vst2", "vst3"),
                         [](const auto& info) { return info.param; });

}  // namespace
