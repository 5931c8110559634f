// The built library's editor in both formats on a private Xvfb, loaded as a host loads it
// (through the test host: nothing of the framework is linked here), in a parent window of
// the test's own: a mapped child at the size the plug-in reports, taken away again when the
// host closes the editor, and many openings in a row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EditorPicture.h"
#include "HostPlugin.h"
#include "support/XServer.h"

#include <png.h>
#include <set>
// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include "EditorWindow.h"

using GlarvexHost::PluginLibrary;

namespace {

using Child = testsupport::EditorChild;

class PluginEditor : public testsupport::HostWindowTest {
 protected:
  void SetUp() override {
    HostWindowTest::SetUp();
    if (!Opened()) return;
    const std::string format = GetParam();
    m_Library = std::make_shared<PluginLibrary>(format == "vst3" ? GlarvexHost::ResolveVst3Module(GLARVEX_VST3_BUNDLE)
                                                                 : std::string(GLARVEX_VST2_LIBRARY));
    m_Plugin = GlarvexHost::OpenPlugin(format, m_Library);
  }
  void TearDown() override {
    m_Plugin.reset();
    m_Library.reset();
    m_Other.reset();
    HostWindowTest::TearDown();
  }
  std::vector<Child> Children() { return testsupport::EditorChildren(m_Display, m_Parent); }
  // What the server holds in the editor's window now; empty when there is no single mapped
  // child.
  std::vector<uint32_t> Picture() { return testsupport::EditorWindowPicture(m_Display, m_Parent, m_PictureWidth); }
  // The host's editor loop for a while, as a host runs it between its own work: idle (VST2)
  // or the run loop's pass (VST3) every 10 ms, our own events taken meanwhile; with audio
  // started, a block of 480 frames before each pass, as an engine would have run by then.
  struct Audio {
    bool m_Running = false;
    std::vector<std::vector<float>> m_In, m_Out;
    std::vector<float*> m_InPointers, m_OutPointers;
    int64_t m_Position = 0;
  };
  static void StartAudio(GlarvexHost::PluginInstance& plugin, Audio& audio) {
    const GlarvexHost::PluginInfo info = plugin.GetInfo();
    GlarvexHost::ProcessSettings settings;
    settings.m_BlockSize = 480;
    plugin.Start(settings);
    audio.m_In.assign(static_cast<size_t>(info.m_Inputs), std::vector<float>(480, 0.0f));
    audio.m_Out.assign(static_cast<size_t>(info.m_Outputs), std::vector<float>(480, 0.0f));
    for (auto& channel : audio.m_In) audio.m_InPointers.push_back(channel.data());
    for (auto& channel : audio.m_Out) audio.m_OutPointers.push_back(channel.data());
    audio.m_Running = true;
  }
  static void RunEditorLoop(GlarvexHost::PluginInstance& plugin, Audio& audio, Display* display, int milliseconds) {
    for (int t = 0; t < milliseconds; t += 10) {
      if (audio.m_Running) {
        plugin.Process(audio.m_InPointers.data(), audio.m_OutPointers.data(), 480, audio.m_Position);
        audio.m_Position += 480;
      }
      plugin.IdleEditor();
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
      }
      usleep(10000);
    }
  }
  void RunEditorLoop(int milliseconds) { RunEditorLoop(*m_Plugin, m_Audio, m_Display, milliseconds); }
  // The window's picture once the host's loop has painted what there is to paint: first,
  // when unlike is given, passes until the picture differs from it; then passes until two
  // pictures 100 ms apart agree. Each wait is bounded (ten seconds), so a loaded machine,
  // whose message thread may run a heartbeat late, slows the test but cannot fail it.
  std::vector<uint32_t> SettledPicture(GlarvexHost::PluginInstance& plugin, Audio& audio,
                                       const std::vector<uint32_t>* unlike = nullptr) {
    std::vector<uint32_t> picture = Picture();
    for (int i = 0; unlike && picture == *unlike && i < 100; ++i) {
      RunEditorLoop(plugin, audio, m_Display, 100);
      picture = Picture();
    }
    for (int i = 0; i < 100; ++i) {
      RunEditorLoop(plugin, audio, m_Display, 100);
      std::vector<uint32_t> next = Picture();
      if (next == picture) break;
      picture = std::move(next);
    }
    return picture;
  }
  std::vector<uint32_t> SettledPicture(const std::vector<uint32_t>* unlike = nullptr) {
    return SettledPicture(*m_Plugin, m_Audio, unlike);
  }
  // A window of ours over the whole editor for a moment: taken away, the server exposes
  // the editor, which paints all of itself again.
  void CoverAndUncover(GlarvexHost::PluginInstance& plugin, Audio& audio) {
    const Window cover = XCreateSimpleWindow(m_Display, m_Parent, 0, 0, 1200, 900, 0, 0, 0xFF00FF);
    XMapRaised(m_Display, cover);
    XSync(m_Display, False);
    RunEditorLoop(plugin, audio, m_Display, 100);
    XDestroyWindow(m_Display, cover);
    XSync(m_Display, False);
  }
  // What a new instance of the plug-in in format shows when its editor opens at state (the
  // default state when empty): with audio, after blocks ran for a while as in a playing
  // host; with repaint, after it was covered and uncovered once. Opened in our parent (ours
  // closed meanwhile), photographed once it settled, and closed again.
  std::vector<uint32_t> FreshPicture(const std::string& format, const std::vector<uint8_t>& state, bool withAudio,
                                     bool repaint = false) {
    std::unique_ptr<GlarvexHost::PluginInstance> fresh =
        GlarvexHost::OpenPlugin(format, format == GetParam() ? m_Library : OtherLibrary(format));
    if (!state.empty()) fresh->LoadState(state);
    Audio audio;
    if (withAudio) {
      StartAudio(*fresh, audio);
      for (int i = 0; i < 20; ++i) {
        fresh->Process(audio.m_InPointers.data(), audio.m_OutPointers.data(), 480, audio.m_Position);
        audio.m_Position += 480;
      }
    }
    int width = 0, height = 0;
    if (!fresh->OpenEditor(m_Parent, width, height)) return {};
    RunEditorLoop(*fresh, audio, m_Display, 500);
    std::vector<uint32_t> picture = SettledPicture(*fresh, audio);
    if (repaint) {
      CoverAndUncover(*fresh, audio);
      RunEditorLoop(*fresh, audio, m_Display, 300);
      picture = SettledPicture(*fresh, audio);
    }
    fresh->CloseEditor();
    MappedChildrenOnceSettled(0);
    return picture;
  }
  std::shared_ptr<PluginLibrary> OtherLibrary(const std::string& format) {
    if (!m_Other)
      m_Other = std::make_shared<PluginLibrary>(format == "vst3" ? GlarvexHost::ResolveVst3Module(GLARVEX_VST3_BUNDLE)
                                                                 : std::string(GLARVEX_VST2_LIBRARY));
    return m_Other;
  }
  // How many pixels two pictures of one size differ in (all of them for different sizes).
  static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size()) + 1;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  }
  // A picture as a PNG file in HOME, to look at when a comparison fails.
  static std::string Keep(const std::vector<uint32_t>& picture, int width, const std::string& name) {
    const std::string path = std::string(std::getenv("HOME")) + "/" + name + ".png";
    if (width <= 0 || picture.empty()) return path;
    std::vector<unsigned char> rgb;
    for (uint32_t pixel : picture) {
      rgb.push_back(static_cast<unsigned char>(pixel >> 16));
      rgb.push_back(static_cast<unsigned char>(pixel >> 8));
      rgb.push_back(static_cast<unsigned char>(pixel));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(picture.size() / static_cast<size_t>(width));
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    return path;
  }
  // Where the editor's window point (x, y) lies on the screen.
  void ToRoot(int x, int y, int& rootX, int& rootY) {
    Window child = 0;
    const std::vector<Child> children = Children();
    XTranslateCoordinates(m_Display, children.empty() ? m_Parent : children[0].id, DefaultRootWindow(m_Display), x, y,
                          &rootX, &rootY, &child);
  }
  void MovePointer(int x, int y) {
    int rootX = 0, rootY = 0;
    ToRoot(x, y, rootX, rootY);
    XTestFakeMotionEvent(m_Display, DefaultScreen(m_Display), rootX, rootY, CurrentTime);
    XFlush(m_Display);
  }
  void Button(bool down) {
    XTestFakeButtonEvent(m_Display, 1, down ? True : False, CurrentTime);
    XFlush(m_Display);
  }
  // How many pixels of the rectangle differ between two pictures of the editor.
  size_t DifferingIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left, int top, int right,
                     int bottom) const {
    if (a.size() != b.size() || m_PictureWidth <= 0) return a.size() + b.size() + 1;
    size_t n = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(m_PictureWidth) + static_cast<size_t>(x);
        if (i < a.size()) n += a[i] != b[i] ? 1 : 0;
      }
    return n;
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

  std::shared_ptr<PluginLibrary> m_Library;
  // The other format's library, for pictures of both.
  std::shared_ptr<PluginLibrary> m_Other;
  std::unique_ptr<GlarvexHost::PluginInstance> m_Plugin;
  Audio m_Audio;
  // The width of the last picture taken.
  int m_PictureWidth = 0;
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

// A host moves a published parameter while the editor is open (VST2 setParameter, VST3
// the controller's value and the processor's queue): the next passes of the host's loop
// paint the change into the window, which then shows what a new editor at that state shows.
TEST_P(PluginEditor, AHostChangeShowsInTheOpenWindowAsInAFreshEditor) {
  StartAudio(*m_Plugin, m_Audio);
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  ASSERT_EQ(MappedChildrenOnceSettled(1), 1);
  RunEditorLoop(500);
  const std::vector<uint32_t> before = SettledPicture();
  ASSERT_FALSE(before.empty());
  // HP (A): a knob on the left panel.
  m_Plugin->SetParameter(23, 0.7f);
  RunEditorLoop(100);
  const std::vector<uint32_t> after = SettledPicture(&before);
  EXPECT_GT(Differing(before, after), 20u) << "the knob turned on screen";
  const std::vector<uint8_t> state = m_Plugin->SaveState();
  m_Plugin->CloseEditor();
  MappedChildrenOnceSettled(0);
  const std::vector<uint32_t> fresh = FreshPicture(GetParam(), state, true);
  EXPECT_EQ(Differing(after, fresh), 0u) << Keep(after, width, "changed-" + GetParam()) << " "
                                         << Keep(fresh, width, "fresh-" + GetParam());
}

// A knob dragged with the pointer (HP (A), the first knob of the left panel, upwards): the
// host's value follows, the knob turns on screen while the drag goes on, and once released
// the window shows what a new editor at the final value shows (no readout left over).
TEST_P(PluginEditor, ADraggedKnobTurnsOnScreenAndEndsAsAFreshEditorShowsIt) {
  StartAudio(*m_Plugin, m_Audio);
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  ASSERT_EQ(MappedChildrenOnceSettled(1), 1);
  RunEditorLoop(500);
  const std::vector<uint32_t> before = SettledPicture();
  ASSERT_FALSE(before.empty());
  const float value = m_Plugin->GetParameter(23);
  const int x = 53, y = 113;
  MovePointer(x, y);
  RunEditorLoop(50);
  Button(true);
  RunEditorLoop(50);
  for (int step = 1; step <= 10; ++step) {
    MovePointer(x, y - 4 * step);
    RunEditorLoop(20);
  }
  // Still held: the passes run until the knob's square shows the move (bounded).
  std::vector<uint32_t> during = Picture();
  for (int i = 0; i < 100 && DifferingIn(before, during, 28, 88, 80, 140) <= 20u; ++i) {
    RunEditorLoop(100);
    during = Picture();
  }
  EXPECT_GT(DifferingIn(before, during, 28, 88, 80, 140), 20u) << Keep(during, width, "drag-" + GetParam());
  Button(false);
  MovePointer(x + 300, y + 300);
  RunEditorLoop(100);
  const std::vector<uint32_t> after = SettledPicture(&during);
  EXPECT_GT(m_Plugin->GetParameter(23), value + 0.05f) << "the host's value followed";
  const std::vector<uint8_t> state = m_Plugin->SaveState();
  m_Plugin->CloseEditor();
  MappedChildrenOnceSettled(0);
  const std::vector<uint32_t> fresh = FreshPicture(GetParam(), state, true);
  EXPECT_EQ(Differing(after, fresh), 0u) << Keep(after, width, "dragged-" + GetParam()) << " "
                                         << Keep(fresh, width, "dragged-fresh-" + GetParam());
}

// The chains' level lights follow what plays, with nothing else moving: a loud tone lights
// them in the open window, and once silence plays again they fall back to dark, the window
// as it was.
TEST_P(PluginEditor, TheLevelLightsFollowAToneAndGoDarkAgainInSilence) {
  StartAudio(*m_Plugin, m_Audio);
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  ASSERT_EQ(MappedChildrenOnceSettled(1), 1);
  RunEditorLoop(500);
  const std::vector<uint32_t> silent = SettledPicture();
  ASSERT_FALSE(silent.empty());
  // 400 Hz at 48 kHz: whole periods in each block of 480 frames, so every block is alike.
  for (auto& channel : m_Audio.m_In)
    for (size_t i = 0; i < channel.size(); ++i)
      channel[i] = 0.9f * std::sin(2.0f * 3.14159265f * 400.0f * static_cast<float>(i) / 48000.0f);
  const std::vector<uint32_t> playing = SettledPicture(&silent);
  EXPECT_GT(Differing(silent, playing), 20u) << Keep(playing, width, "lights-" + GetParam());
  // The lights fall back over a second or two of audio; the wait is bounded (300 passes of
  // the loop, each 10 blocks).
  for (auto& channel : m_Audio.m_In) std::fill(channel.begin(), channel.end(), 0.0f);
  std::vector<uint32_t> again = Picture();
  for (int i = 0; i < 300 && Differing(silent, again) != 0; ++i) {
    RunEditorLoop(100);
    again = Picture();
  }
  EXPECT_EQ(Differing(silent, again), 0u) << Keep(again, width, "lights-off-" + GetParam());
  m_Plugin->CloseEditor();
}

// An open editor that nothing changes paints nothing: no damage to its window over two
// seconds of the host's loop, audio running or not. What the process spends meanwhile is
// recorded (cpu_share, in percent of one core).
TEST_P(PluginEditor, AnIdleEditorPaintsNothing) {
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(m_Display, &eventBase, &errorBase)) GTEST_SKIP() << "no DAMAGE on this server";
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  ASSERT_EQ(MappedChildrenOnceSettled(1), 1);
  RunEditorLoop(500);
  SettledPicture();  // the first picture is all painted before the quiet passes are counted
  const Damage damage = XDamageCreate(m_Display, Children()[0].id, XDamageReportRawRectangles);
  XSync(m_Display, False);
  auto damaged = [&] {
    int n = 0;
    XSync(m_Display, False);
    while (XPending(m_Display)) {
      XEvent event;
      XNextEvent(m_Display, &event);
      n += event.type == eventBase + XDamageNotify ? 1 : 0;
    }
    return n;
  };
  damaged();
  timespec start{}, end{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
  int quiet = 0;
  for (int i = 0; i < 20; ++i) {
    m_Plugin->IdleEditor();
    quiet += damaged();
    usleep(100000);
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
  const double cpu = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9;
  RecordProperty("cpu_share", std::to_string(cpu / 2.0 * 100.0));
  EXPECT_EQ(quiet, 0) << "paints without a change";
  StartAudio(*m_Plugin, m_Audio);
  RunEditorLoop(500);
  SettledPicture();
  damaged();
  int playing = 0;
  for (int i = 0; i < 20; ++i) {
    RunEditorLoop(100);
    playing += damaged();
  }
  EXPECT_EQ(playing, 0) << "paints while silence plays";
  XDamageDestroy(m_Display, damage);
}

// The keyboard stays with the host's window while the editor opens, the pointer moves over
// it and a knob is clicked and dragged: the host's shortcuts keep working over the editor.
TEST_P(PluginEditor, TheHostKeepsTheKeyboardFocusOverTheEditor) {
  XSetInputFocus(m_Display, m_Parent, RevertToParent, CurrentTime);
  XSync(m_Display, False);
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  ASSERT_EQ(MappedChildrenOnceSettled(1), 1);
  RunEditorLoop(300);
  for (int x = 20; x < width - 20; x += 60) {
    MovePointer(x, height / 2);
    RunEditorLoop(10);
  }
  MovePointer(53, 113);
  RunEditorLoop(30);
  Button(true);
  RunEditorLoop(30);
  MovePointer(53, 100);
  RunEditorLoop(30);
  Button(false);
  RunEditorLoop(100);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(m_Display, &focus, &revert);
  EXPECT_EQ(focus, m_Parent);
  m_Plugin->CloseEditor();
}

// The plug-in's X error handlers are the process's: once its library is unloaded, an error
// on the host's own connection reaches the host's handler again, not code that is gone.
int g_HostErrors = 0;
TEST_P(PluginEditor, AnUnloadedPlugInLeavesTheHostItsXErrorHandler) {
  XSetErrorHandler([](Display*, XErrorEvent*) {
    ++g_HostErrors;
    return 0;
  });
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  RunEditorLoop(100);
  m_Plugin->CloseEditor();
  m_Plugin.reset();
  m_Library.reset();
  g_HostErrors = 0;
  // A window that does not exist.
  XMapWindow(m_Display, 0x7fffff);
  XSync(m_Display, False);
  EXPECT_EQ(g_HostErrors, 1);
}

// Opening the editor shows the state and changes none of it: every published value reads
// as before, and the host hears of no edit gesture.
TEST_P(PluginEditor, OpeningTheEditorChangesNoPublishedValue) {
  const GlarvexHost::PluginInfo before = m_Plugin->GetInfo();
  auto gestures = [&] {
    int n = 0;
    for (const std::string& notice : m_Plugin->GetNotices())
      n += notice.rfind("begin ", 0) == 0 || notice.rfind("end ", 0) == 0 ? 1 : 0;
    return n;
  };
  auto latencyNotices = [&] {
    int n = 0;
    for (const std::string& notice : m_Plugin->GetNotices()) n += notice == "latency" ? 1 : 0;
    return n;
  };
  const int earlier = gestures();
  const int earlierLatency = latencyNotices();
  int width = 0, height = 0;
  ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
  RunEditorLoop(300);
  const GlarvexHost::PluginInfo after = m_Plugin->GetInfo();
  ASSERT_EQ(after.m_Parameters.size(), before.m_Parameters.size());
  for (size_t i = 0; i < before.m_Parameters.size(); ++i)
    EXPECT_EQ(after.m_Parameters[i].m_Value, before.m_Parameters[i].m_Value) << before.m_Parameters[i].m_Name;
  EXPECT_EQ(gestures(), earlier);
  EXPECT_EQ(latencyNotices(), earlierLatency);
  m_Plugin->CloseEditor();
}

// The editor's first picture follows the state: the same in both formats, with or without
// audio run before it opened, and the same as after the window was exposed again whole.
TEST_P(PluginEditor, TheFirstPictureIsOneInBothFormatsWithOrWithoutAudioAndAfterAFullRepaint) {
  m_Plugin.reset();
  const std::string other = GetParam() == "vst2" ? "vst3" : "vst2";
  const std::vector<uint32_t> quiet = FreshPicture(GetParam(), {}, false);
  ASSERT_FALSE(quiet.empty());
  const std::vector<uint32_t> playing = FreshPicture(GetParam(), {}, true);
  const std::vector<uint32_t> repainted = FreshPicture(GetParam(), {}, false, true);
  const std::vector<uint32_t> otherFormat = FreshPicture(other, {}, false);
  const int width = m_PictureWidth;
  EXPECT_EQ(Differing(quiet, playing), 0u) << Keep(quiet, width, "first-quiet-" + GetParam()) << " "
                                           << Keep(playing, width, "first-playing-" + GetParam());
  EXPECT_EQ(Differing(quiet, repainted), 0u) << Keep(repainted, width, "first-repainted-" + GetParam());
  EXPECT_EQ(Differing(quiet, otherFormat), 0u) << Keep(otherFormat, width, "first-" + other);
}

// The host's audio thread for the test below: blocks of 256 frames of a quiet steady tone
// at the pace of real time (a late block is not caught up: a late host drops out, it does
// not hurry). Before every 30th block it turns "Out", the master's output level (published
// 50, gliding 0.2 s across its range), to the other end of its range: a glide takes some 37
// blocks, so from the first turn on one is always under way. It counts the blocks whose
// output is their input, sample for sample: those passed bypassed (the product's chain
// never gives a tone back unchanged).
class GlidingAudio {
 public:
  static constexpr int kBlock = 256;
  static constexpr int kOut = 50;
  explicit GlidingAudio(GlarvexHost::PluginInstance& plugin) : m_Plugin(plugin) {
    const GlarvexHost::PluginInfo info = plugin.GetInfo();
    m_In.assign(static_cast<size_t>(info.m_Inputs), std::vector<float>(kBlock, 0.0f));
    m_Out.assign(static_cast<size_t>(info.m_Outputs), std::vector<float>(kBlock, 0.0f));
    for (auto& channel : m_In) m_InPointers.push_back(channel.data());
    for (auto& channel : m_Out) m_OutPointers.push_back(channel.data());
    m_Thread = std::thread([this] { Run(); });
  }
  ~GlidingAudio() { Finish(); }
  long Blocks() const { return m_Blocks.load(); }
  long Bypassed() const { return m_Bypassed.load(); }
  void Finish() {
    m_Stop = true;
    if (m_Thread.joinable()) m_Thread.join();
  }

 private:
  void Run() {
    const auto period = std::chrono::microseconds(static_cast<long>(kBlock / 48000.0 * 1e6));
    auto next = std::chrono::steady_clock::now();
    for (long block = 0; !m_Stop; ++block) {
      const int64_t position = block * kBlock;
      for (int i = 0; i < kBlock; ++i) {
        const float x = static_cast<float>(0.1 * std::sin(2 * M_PI * 440 * static_cast<double>(position + i) / 48000.0));
        for (auto& channel : m_In) channel[static_cast<size_t>(i)] = x;
      }
      if (block % 30 == 0) m_Plugin.AutomateParameter(kOut, (block / 30) % 2 ? 1.0f : 0.0f);
      m_Plugin.Process(m_InPointers.data(), m_OutPointers.data(), kBlock, position);
      bool through = m_In.size() == m_Out.size();
      for (size_t c = 0; through && c < m_In.size(); ++c) through = m_In[c] == m_Out[c];
      if (through) ++m_Bypassed;
      ++m_Blocks;
      next += period;
      const auto now = std::chrono::steady_clock::now();
      if (next > now)
        std::this_thread::sleep_until(next);
      else
        next = now;
    }
  }

  GlarvexHost::PluginInstance& m_Plugin;
  std::vector<std::vector<float>> m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  std::atomic<bool> m_Stop{false};
  std::atomic<long> m_Blocks{0};
  std::atomic<long> m_Bypassed{0};
  std::thread m_Thread;
};

// While audio plays and a macro control glides, the host opens and closes the editor five
// times: no block passes bypassed because an opening held a lock the block needed. (The
// glide's own path is followed in the product's tests, where it can be read.)
TEST_P(PluginEditor, OpeningTheEditorFiveTimesWhileAGlideRunsPassesNoBlockBypassed) {
  GlarvexHost::ProcessSettings settings;
  settings.m_SampleRate = 48000;
  settings.m_BlockSize = GlidingAudio::kBlock;
  m_Plugin->Start(settings);
  GlidingAudio audio(*m_Plugin);
  for (int opening = 0; opening < 5; ++opening) {
    // Each opening a while after the last, into a glide (the first after two turns).
    const long from = audio.Blocks() + (opening == 0 ? 75 : 17);
    while (audio.Blocks() < from) usleep(1000);
    int width = 0, height = 0;
    ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height));
    Audio none;
    RunEditorLoop(*m_Plugin, none, m_Display, 100);
    m_Plugin->CloseEditor();
    MappedChildrenOnceSettled(0);
  }
  const long last = audio.Blocks() + 20;
  while (audio.Blocks() < last) usleep(1000);
  audio.Finish();
  EXPECT_EQ(audio.Bypassed(), 0) << "blocks passed bypassed, of " << audio.Blocks();
  m_Plugin->Stop();
}

// What a fresh instance plays of a steady tone (440 Hz at 0.25, 256-frame blocks at 48 kHz),
// block after block, all output channels: rendered by Run on the caller's thread or on an
// audio thread of its own at the pace of real time, while the caller's host loop opens and
// closes the editor at the blocks Between names.
class ToneRun {
 public:
  static constexpr int kBlock = 256;
  static constexpr int kBlocks = 480;
  // The editor is open from block Between[0] to Between[1] and from Between[2] to Between[3].
  static constexpr long kBetween[4] = {40, 190, 250, 400};

  explicit ToneRun(GlarvexHost::PluginInstance& plugin) : m_Plugin(plugin) {
    const GlarvexHost::PluginInfo info = plugin.GetInfo();
    m_In.assign(static_cast<size_t>(info.m_Inputs), std::vector<float>(kBlock, 0.0f));
    m_Out.assign(static_cast<size_t>(info.m_Outputs), std::vector<float>(kBlock, 0.0f));
    for (auto& channel : m_In) m_InPointers.push_back(channel.data());
    for (auto& channel : m_Out) m_OutPointers.push_back(channel.data());
    m_Played.reserve(static_cast<size_t>(kBlocks) * kBlock * m_Out.size());
    GlarvexHost::ProcessSettings settings;
    settings.m_SampleRate = 48000;
    settings.m_BlockSize = kBlock;
    plugin.Start(settings);
  }
  ~ToneRun() {
    Join();
    m_Plugin.Stop();
  }
  // The next block; false after the last.
  bool Block() {
    const long block = m_Blocks.load();
    if (block >= kBlocks) return false;
    const int64_t position = block * kBlock;
    for (int i = 0; i < kBlock; ++i) {
      const float x = static_cast<float>(0.25 * std::sin(2 * M_PI * 440 * static_cast<double>(position + i) / 48000.0));
      for (auto& channel : m_In) channel[static_cast<size_t>(i)] = x;
    }
    m_Plugin.Process(m_InPointers.data(), m_OutPointers.data(), kBlock, position);
    for (const auto& channel : m_Out) m_Played.insert(m_Played.end(), channel.begin(), channel.end());
    m_Blocks.store(block + 1);
    return true;
  }
  // Every block on a thread of its own, one each 256 / 48000 s.
  void StartRealTime() {
    m_Thread = std::thread([this] {
      const auto period = std::chrono::microseconds(static_cast<long>(kBlock / 48000.0 * 1e6));
      auto next = std::chrono::steady_clock::now();
      while (Block()) {
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next > now) std::this_thread::sleep_until(next);
        else next = now;
      }
    });
  }
  void Join() {
    if (m_Thread.joinable()) m_Thread.join();
  }
  long Blocks() const { return m_Blocks.load(); }
  size_t Channels() const { return m_Out.size(); }
  const std::vector<float>& Played() const { return m_Played; }
  // The first block in which two runs differ, -1 when none does, with both blocks' peaks.
  static long FirstDifference(const std::vector<float>& a, const std::vector<float>& b, size_t channels,
                              float& peakA, float& peakB) {
    const size_t block = kBlock * channels;
    for (size_t start = 0; start < std::max(a.size(), b.size()); start += block) {
      const bool same = start + block <= a.size() && start + block <= b.size() &&
                        std::equal(a.begin() + static_cast<long>(start), a.begin() + static_cast<long>(start + block),
                                   b.begin() + static_cast<long>(start));
      if (same) continue;
      peakA = peakB = 0;
      for (size_t i = start; i < start + block; ++i) {
        if (i < a.size()) peakA = std::max(peakA, std::fabs(a[i]));
        if (i < b.size()) peakB = std::max(peakB, std::fabs(b[i]));
      }
      return static_cast<long>(start / block);
    }
    return -1;
  }

 private:
  GlarvexHost::PluginInstance& m_Plugin;
  std::vector<std::vector<float>> m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  std::vector<float> m_Played;
  std::atomic<long> m_Blocks{0};
  std::thread m_Thread;
};

// What a host hears of the default state never depends on the editor: a steady tone played
// while the editor opens into the host's window, closes and opens again gives every block
// of the same run with no editor, bit for bit; with the blocks on the host's thread between
// the passes of its loop (idle), and on an audio thread of their own at the pace of real
// time beside it.
TEST_P(PluginEditor, TheEditorOpenedAndClosedChangesNoBlockThePlugInPlays) {
  m_Plugin.reset();
  std::vector<float> plain;
  size_t channels = 0;
  {
    std::unique_ptr<GlarvexHost::PluginInstance> fresh = GlarvexHost::OpenPlugin(GetParam(), m_Library);
    ToneRun run(*fresh);
    while (run.Block()) {
    }
    plain = run.Played();
    channels = run.Channels();
  }
  ASSERT_EQ(plain.size(), static_cast<size_t>(ToneRun::kBlocks) * ToneRun::kBlock * channels);
  for (const bool ownThread : {false, true}) {
    SCOPED_TRACE(ownThread ? "blocks on an audio thread" : "blocks on the host's thread");
    std::unique_ptr<GlarvexHost::PluginInstance> fresh = GlarvexHost::OpenPlugin(GetParam(), m_Library);
    std::vector<float> played;
    {
      ToneRun run(*fresh);
      if (ownThread) run.StartRealTime();
      bool open = false;
      int phase = 0;
      while (run.Blocks() < ToneRun::kBlocks) {
        if (!ownThread) run.Block();
        if (phase < 4 && run.Blocks() >= ToneRun::kBetween[phase]) {
          int width = 0, height = 0;
          if (!open) ASSERT_TRUE(fresh->OpenEditor(m_Parent, width, height));
          else fresh->CloseEditor();
          open = !open;
          ++phase;
        }
        if (open) fresh->IdleEditor();
        while (XPending(m_Display)) {
          XEvent event;
          XNextEvent(m_Display, &event);
        }
        usleep(ownThread ? 10000 : 2000);
      }
      run.Join();
      if (open) fresh->CloseEditor();
      played = run.Played();
    }
    MappedChildrenOnceSettled(0);
    float peakPlain = 0, peakPlayed = 0;
    const long block = ToneRun::FirstDifference(plain, played, channels, peakPlain, peakPlayed);
    EXPECT_EQ(block, -1) << "block " << block << " peaks " << peakPlayed << " against " << peakPlain
                         << " with no editor";
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PluginEditor, ::testing::Values("vst2", "vst3"),
                         [](const auto& info) { return info.param; });

}  // namespace
