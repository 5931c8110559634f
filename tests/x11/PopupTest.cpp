// The pop-ups of the built library's editor in both formats on a private Xvfb, loaded and
// driven as a host does (through the test host: nothing of the framework is linked here):
// the host's GUI thread runs its editor loop and makes its calls, the user clicks and types
// through the server. Each pop-up writes its rows, its choice does what it names, the host's
// calls are answered while it is open, and a click elsewhere, Escape, the editor closing and
// the instance going end it without a choice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HostPlugin.h"
#include "support/XServer.h"

#include <png.h>
// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "EditorWindow.h"

using GlarvexHost::PluginLibrary;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kHPA = 23;  // "HP (A)": the first knob of the left panel, at (53, 113)
constexpr int kPattern = 1;  // "Bit Pattern": the selector under the centre dial

// The host's GUI thread: a pass of its editor loop every 10 ms (the editor's idle or run
// loop, then its own window's events) and, between passes, the calls the test hands it,
// each timed. A call that does not come back leaves the thread inside the plug-in; the
// test then ends the pop-up as a user would, which lets it out.
class HostThread {
 public:
  // The instance is the one plugin holds, gone when a call of the test lets it go.
  explicit HostThread(std::unique_ptr<GlarvexHost::PluginInstance>& plugin)
      : m_Plugin(plugin), m_Thread([this] { Run(); }) {}
  ~HostThread() {
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Stop = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
  }
  // Runs call on the host's thread; true when it came back within limit (took: how long it
  // ran, when given).
  bool Call(std::function<void()> call, std::chrono::milliseconds limit = std::chrono::milliseconds(10000),
            double* took = nullptr) {
    auto job = std::make_shared<Job>();
    job->call = std::move(call);
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Jobs.push_back(job);
    }
    m_Wake.notify_all();
    std::unique_lock<std::mutex> lock(m_Mutex);
    const bool done = m_Done.wait_for(lock, limit + std::chrono::milliseconds(50), [&] { return job->done; });
    if (took) *took = job->seconds;
    return done && job->seconds * 1000.0 <= static_cast<double>(limit.count());
  }
  // From now on a block of 480 silent frames before every pass of the loop, as an engine
  // that runs on the host's GUI thread (a VST3 host's parameter changes reach the plug-in
  // with its blocks); Start must have run. Off: none.
  void SetBlocks(bool on) { m_Blocks.store(on); }
  // Whether the thread is back from every call handed to it.
  bool Idle() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Jobs.empty() && !m_Busy;
  }
  // Passes of the loop until now + milliseconds (the test's own thread sleeps meanwhile).
  static void Wait(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

 private:
  struct Job {
    std::function<void()> call;
    bool done = false;
    double seconds = 0;
  };
  void Run() {
    Display* display = XOpenDisplay(nullptr);
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_Stop || !m_Jobs.empty(); });
        if (m_Stop) break;
        if (!m_Jobs.empty()) {
          job = m_Jobs.front();
          m_Jobs.pop_front();
          m_Busy = true;
        }
      }
      if (job) {
        const auto start = Clock::now();
        job->call();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::lock_guard<std::mutex> lock(m_Mutex);
        job->seconds = seconds;
        job->done = true;
        m_Busy = false;
        m_Done.notify_all();
        continue;
      }
      if (!m_Plugin) continue;
      if (m_Blocks.load()) Block();
      m_Plugin->IdleEditor();
      while (display && XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
      }
    }
    if (display) XCloseDisplay(display);
  }

  void Block() {
    if (m_In.empty()) {
      const GlarvexHost::PluginInfo info = m_Plugin->GetInfo();
      m_In.assign(static_cast<size_t>(info.m_Inputs), std::vector<float>(480, 0.0f));
      m_Out.assign(static_cast<size_t>(info.m_Outputs), std::vector<float>(480, 0.0f));
      for (auto& channel : m_In) m_InPointers.push_back(channel.data());
      for (auto& channel : m_Out) m_OutPointers.push_back(channel.data());
    }
    m_Plugin->Process(m_InPointers.data(), m_OutPointers.data(), 480, m_Position);
    m_Position += 480;
  }

  std::unique_ptr<GlarvexHost::PluginInstance>& m_Plugin;
  std::atomic<bool> m_Blocks{false};
  std::vector<std::vector<float>> m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  int64_t m_Position = 0;
  std::mutex m_Mutex;
  std::condition_variable m_Wake, m_Done;
  std::deque<std::shared_ptr<Job>> m_Jobs;
  bool m_Busy = false;
  bool m_Stop = false;
  std::thread m_Thread;
};

// A picture of a window: 0xRRGGBB words, row by row.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

int Lightness(uint32_t pixel) { return static_cast<int>(((pixel >> 16) & 255) * 3 + ((pixel >> 8) & 255) * 6 + (pixel & 255)) / 10; }

// The lines of text a picture holds, top to bottom, as bands of pixel rows: a row of text
// crosses glyph edges again and again (at least 8 times a sharp change of lightness between
// neighbours, 6 pixels in from the window's sides), where a background, a gradient, a frame,
// a row's highlight or a separator line crosses two at most.
std::vector<std::pair<int, int>> TextLines(const Picture& picture) {
  std::vector<std::pair<int, int>> lines;
  int start = -1;
  for (int y = 0; y < picture.height; ++y) {
    int edges = 0;
    for (int x = 7; x < picture.width - 6; ++x)
      edges += std::abs(Lightness(picture.At(x, y)) - Lightness(picture.At(x - 1, y))) > 48 ? 1 : 0;
    const bool text = edges >= 8;
    if (text && start < 0) start = y;
    if (!text && start >= 0) {
      lines.emplace_back(start, y - 1);
      start = -1;
    }
  }
  if (start >= 0) lines.emplace_back(start, picture.height - 1);
  return lines;
}

// A steady tone (440 Hz at 0.25, 256-frame blocks at 48 kHz) played by an instance, every
// output sample kept: on an audio thread of its own at the pace of real time until Finish,
// or, for a run to compare with, the same number of blocks at once.
class Tone {
 public:
  static constexpr int kBlock = 256;
  explicit Tone(GlarvexHost::PluginInstance& plugin) : m_Plugin(plugin) {
    const GlarvexHost::PluginInfo info = plugin.GetInfo();
    m_In.assign(static_cast<size_t>(info.m_Inputs), std::vector<float>(kBlock, 0.0f));
    m_Out.assign(static_cast<size_t>(info.m_Outputs), std::vector<float>(kBlock, 0.0f));
    for (auto& channel : m_In) m_InPointers.push_back(channel.data());
    for (auto& channel : m_Out) m_OutPointers.push_back(channel.data());
    m_Played.reserve(static_cast<size_t>(kBlock) * m_Out.size() * 4000);
    GlarvexHost::ProcessSettings settings;
    settings.m_SampleRate = 48000;
    settings.m_BlockSize = kBlock;
    plugin.Start(settings);
  }
  ~Tone() { Finish(); }
  void StartRealTime() {
    m_Thread = std::thread([this] {
      const auto period = std::chrono::microseconds(static_cast<long>(kBlock / 48000.0 * 1e6));
      auto next = Clock::now();
      while (!m_Stop.load()) {
        Block();
        next += period;
        const auto now = Clock::now();
        if (next > now) std::this_thread::sleep_until(next);
        else next = now;
      }
    });
  }
  void Finish() {
    m_Stop.store(true);
    if (m_Thread.joinable()) m_Thread.join();
  }
  void Blocks(long count) {
    while (m_Blocks.load() < count) Block();
  }
  long BlockCount() const { return m_Blocks.load(); }
  const std::vector<float>& Played() const { return m_Played; }

 private:
  void Block() {
    const int64_t position = m_Blocks.load() * kBlock;
    for (int i = 0; i < kBlock; ++i) {
      const float x = static_cast<float>(0.25 * std::sin(2 * M_PI * 440 * static_cast<double>(position + i) / 48000.0));
      for (auto& channel : m_In) channel[static_cast<size_t>(i)] = x;
    }
    m_Plugin.Process(m_InPointers.data(), m_OutPointers.data(), kBlock, position);
    for (const auto& channel : m_Out) m_Played.insert(m_Played.end(), channel.begin(), channel.end());
    m_Blocks.store(m_Blocks.load() + 1);
  }

  GlarvexHost::PluginInstance& m_Plugin;
  std::vector<std::vector<float>> m_In, m_Out;
  std::vector<float*> m_InPointers, m_OutPointers;
  std::vector<float> m_Played;
  std::atomic<long> m_Blocks{0};
  std::atomic<bool> m_Stop{false};
  std::thread m_Thread;
};

class Popups : public testsupport::HostWindowTest {
 protected:
  void SetUp() override {
    HostWindowTest::SetUp();
    if (!Opened()) return;
    m_Library = Library(GetParam());
    m_Plugin = GlarvexHost::OpenPlugin(GetParam(), m_Library);
    ASSERT_TRUE(m_Plugin->OpenEditor(m_Parent, m_Width, m_Height));
    m_Host = std::make_unique<HostThread>(m_Plugin);
    ASSERT_TRUE(EditorShown());
  }
  void TearDown() override {
    if (m_Host) {
      // A host's call still inside the plug-in comes out once the pop-up ends, and one
      // that closes the editor could not get in before.
      for (int i = 0; i < 100 && (!m_Host->Idle() || !PopupWindows().empty()); ++i) {
        Key(XK_Escape);
        HostThread::Wait(100);
      }
      m_Host->Call([this] {
        if (m_Plugin) m_Plugin->CloseEditor();
      });
      m_Host.reset();
    }
    m_Plugin.reset();
    m_Library.reset();
    HostWindowTest::TearDown();
  }

  // The format's library, loaded once for the whole run as a host keeps a plug-in's library:
  // what the library keeps for the life of the program (the file icons of the settings
  // dialog) stays its own.
  static std::shared_ptr<PluginLibrary> Library(const std::string& format) {
    static auto* loaded = new std::map<std::string, std::shared_ptr<PluginLibrary>>;
    std::shared_ptr<PluginLibrary>& library = (*loaded)[format];
    if (!library)
      library = std::make_shared<PluginLibrary>(format == "vst3" ? GlarvexHost::ResolveVst3Module(GLARVEX_VST3_BUNDLE)
                                                                 : std::string(GLARVEX_VST2_LIBRARY));
    return library;
  }
  // The editor is mapped and painted (bounded: ten seconds).
  bool EditorShown() {
    for (int i = 0; i < 1000; ++i) {
      int width = 0;
      const std::vector<uint32_t> picture = testsupport::EditorWindowPicture(m_Display, m_Parent, width);
      if (!picture.empty() && std::count(picture.begin(), picture.end(), picture[0]) < static_cast<long>(picture.size()))
        return true;
      HostThread::Wait(10);
    }
    return false;
  }
  // The pop-up windows on the screen now: mapped top-levels that are not ours.
  std::vector<Window> PopupWindows() {
    XSync(m_Display, False);
    Window root = 0, up = 0, *list = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (!XQueryTree(m_Display, DefaultRootWindow(m_Display), &root, &up, &list, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (list[i] == m_Parent || !XGetWindowAttributes(m_Display, list[i], &attributes)) continue;
      if (attributes.map_state == IsViewable && attributes.width > 16 && attributes.height > 16) out.push_back(list[i]);
    }
    if (list) XFree(list);
    return out;
  }
  // The one pop-up once it shows and its picture has settled (two pictures 100 ms apart
  // agree); 0 when none came within ten seconds.
  Window SettledPopup(Picture* picture = nullptr) {
    Window popup = 0;
    for (int i = 0; i < 1000 && !popup; ++i) {
      const std::vector<Window> shown = PopupWindows();
      if (shown.size() == 1) popup = shown[0];
      else HostThread::Wait(10);
    }
    if (!popup) return 0;
    Picture last = Photograph(popup);
    for (int i = 0; i < 100; ++i) {
      HostThread::Wait(100);
      Picture next = Photograph(popup);
      if (next.pixels == last.pixels && !next.pixels.empty()) break;
      last = std::move(next);
    }
    if (picture) *picture = last;
    return popup;
  }
  // Whether no pop-up (or not the one given) shows any more, within five seconds.
  bool PopupGone(Window popup = 0) {
    for (int i = 0; i < 500; ++i) {
      const std::vector<Window> shown = PopupWindows();
      if (popup ? std::find(shown.begin(), shown.end(), popup) == shown.end() : shown.empty()) return true;
      HostThread::Wait(10);
    }
    return false;
  }
  Picture Photograph(Window window) {
    Picture picture;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_Display, window, &attributes)) return picture;
    XImage* image = XGetImage(m_Display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) picture.pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return picture;
  }
  // A picture as a PNG file in HOME, to look at when a check fails.
  static std::string Keep(const Picture& picture, const std::string& name) {
    const std::string path = std::string(std::getenv("HOME")) + "/" + name + ".png";
    if (picture.width <= 0) return path;
    std::vector<unsigned char> rgb;
    for (uint32_t pixel : picture.pixels) {
      rgb.push_back(static_cast<unsigned char>(pixel >> 16));
      rgb.push_back(static_cast<unsigned char>(pixel >> 8));
      rgb.push_back(static_cast<unsigned char>(pixel));
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    return path;
  }

  // ---- The user, through the server --------------------------------------------------------
  // The pointer to the editor's point (x, y), or to a window's.
  void MoveTo(int x, int y, Window window = 0) {
    if (!window) {
      const std::vector<testsupport::EditorChild> children = testsupport::EditorChildren(m_Display, m_Parent);
      window = children.empty() ? m_Parent : children[0].id;
    }
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(m_Display, window, DefaultRootWindow(m_Display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(m_Display, DefaultScreen(m_Display), rootX, rootY, CurrentTime);
    XFlush(m_Display);
    HostThread::Wait(50);
  }
  void Click(unsigned button) {
    XTestFakeButtonEvent(m_Display, button, True, CurrentTime);
    XFlush(m_Display);
    HostThread::Wait(30);
    XTestFakeButtonEvent(m_Display, button, False, CurrentTime);
    XFlush(m_Display);
    HostThread::Wait(50);
  }
  void Key(KeySym symbol, KeySym modifier = 0) {
    if (modifier) XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, modifier), True, CurrentTime);
    XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, symbol), True, CurrentTime);
    XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, symbol), False, CurrentTime);
    if (modifier) XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, modifier), False, CurrentTime);
    XFlush(m_Display);
    HostThread::Wait(50);
  }
  // How the user opens a pop-up: a click of button at the editor's point (x, y), with a
  // modifier key held (0: none).
  struct Opening {
    int x, y;
    unsigned button;
    KeySym modifier;
  };
  void Open(const Opening& opening) {
    MoveTo(opening.x, opening.y);
    if (opening.modifier) XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, opening.modifier), True, CurrentTime);
    Click(opening.button);
    if (opening.modifier) XTestFakeKeyEvent(m_Display, XKeysymToKeycode(m_Display, opening.modifier), False, CurrentTime);
    XFlush(m_Display);
  }
  // A click on text line n (from the end when negative) of the pop-up, at the fraction
  // across of its width.
  void ClickLine(Window popup, const Picture& picture, int n, double across = 0.5) {
    const std::vector<std::pair<int, int>> lines = TextLines(picture);
    ASSERT_LT(n < 0 ? -n - 1 : n, static_cast<int>(lines.size()));
    const std::pair<int, int> line = lines[static_cast<size_t>(n < 0 ? static_cast<int>(lines.size()) + n : n)];
    MoveTo(static_cast<int>(picture.width * across), (line.first + line.second) / 2, popup);
    Click(1);
  }
  // Whether the host reads value for parameter index within five seconds (and its reads
  // come back).
  bool HostValueBecomes(int index, float value) {
    for (int i = 0; i < 100; ++i) {
      const float read = HostValue(index);
      if (std::isnan(read)) return false;
      if (std::fabs(read - value) < 0.01f) return true;
      HostThread::Wait(50);
    }
    return false;
  }
  // Sets a parameter through the host, blocks running, and waits until it reads back, and
  // once more after the blocks took it: the plug-in answers the host's own value back until
  // it has seen its own value reach it, so a reset to the value before would read as the
  // host's.
  void SetThroughHost(int index, float value) {
    m_Host->SetBlocks(true);
    m_Host->Call([&] { m_Plugin->SetParameter(index, value); });
    EXPECT_TRUE(HostValueBecomes(index, value));
    HostThread::Wait(300);
    EXPECT_TRUE(HostValueBecomes(index, value));
  }
  // The host's value of parameter index, read on its thread; NaN when the read did not come
  // back within two seconds.
  float HostValue(int index) {
    auto value = std::make_shared<std::atomic<float>>(NAN);
    const bool back = m_Host->Call(
        [this, index, value] {
          if (m_Plugin) value->store(m_Plugin->GetParameter(index));
        },
                                   std::chrono::milliseconds(2000));
    return back ? value->load() : NAN;
  }

  int m_Width = 0, m_Height = 0;
  std::shared_ptr<PluginLibrary> m_Library;
  std::unique_ptr<GlarvexHost::PluginInstance> m_Plugin;
  std::unique_ptr<HostThread> m_Host;
};

// Each pop-up the editor opens, as a user opens it: its window holds a line of text for
// every row it lists (none did while the style gave the rows no font), and the row the user
// clicks does what it says.
TEST_P(Popups, EachPopUpWritesItsRowsAndItsChoiceDoesWhatItSays) {
  m_Host->Call([&] {
    GlarvexHost::ProcessSettings settings;
    settings.m_BlockSize = 480;
    m_Plugin->Start(settings);
  });
  const Opening knob{53, 113, 3, 0};
  struct Case {
    const char* name;
    Opening opening;
    // The text lines the pop-up shows at least: its rows (two lines for a row with a
    // description), its caption and its buttons.
    size_t lines;
    // The user's choice in the pop-up, and whether what it names happened (waited for).
    std::function<void(Window, const Picture&)> choose;
    std::function<bool()> done;
  };
  const std::vector<Case> cases = {
      {"parameter menu", knob, 5, [&](Window w, const Picture& p) { ClickLine(w, p, 0); },
       [&] { return HostValueBecomes(kHPA, 0.0f); }},
      {"parameter help", knob, 5,
       [&](Window w, const Picture& p) {
         ClickLine(w, p, 2);
         // The help box, once the menu went: its text and its button.
         EXPECT_TRUE(PopupGone(w));
         Picture box;
         const Window help = SettledPopup(&box);
         EXPECT_GE(TextLines(box).size(), 3u) << Keep(box, "help-box-" + GetParam());
         if (help) ClickLine(help, box, -1);
       },
       [&] { return PopupGone(); }},
      {"value menu", {493, 348, 1, 0}, 6, [&](Window w, const Picture& p) { ClickLine(w, p, 1, 0.25); },
       [&] { return HostValueBecomes(kPattern, 0.0f); }},
      {"text entry", {53, 113, 1, XK_Shift_L}, 4,
       [&](Window, const Picture&) {
         Key(XK_2);
         Key(XK_5);
         Key(XK_Return);
       },
       [&] { return HostValueBecomes(kHPA, 0.25f); }},
      {"preset window", {820, 32, 1, 0}, 3, [&](Window w, const Picture& p) { ClickLine(w, p, -1); },
       [&] { return PopupGone(); }},
      {"settings file dialog", {660, 32, 1, XK_Control_L}, 8,
       [&](Window w, const Picture& p) { ClickLine(w, p, -1, 0.75); }, [&] { return PopupGone(); }},
      {"editor menu", {600, 200, 3, 0}, 22, [&](Window w, const Picture& p) { ClickLine(w, p, 5); },
       [&] {
         // "75%" (last: the editor changes size): the editor asks the host for three quarters of its size.
         for (int i = 0; i < 100; ++i) {
           const std::vector<std::string> requests = m_Plugin->GetEditorRequests();
           if (!requests.empty() && std::stoi(requests.back()) < m_Width) return true;
           HostThread::Wait(50);
         }
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetThroughHost(kHPA, 0.7f);
    Open(c.opening);
    Picture picture;
    const Window popup = SettledPopup(&picture);
    EXPECT_NE(popup, 0u);
    if (!popup) continue;
    const size_t lines = TextLines(picture).size();
    EXPECT_GE(lines, c.lines) << Keep(picture, std::string(c.name) + "-" + GetParam());
    if (lines < c.lines) {
      // Rows without text cannot be told apart: the pop-up goes unused.
      Key(XK_Escape);
      EXPECT_TRUE(PopupGone());
      continue;
    }
    c.choose(popup, picture);
    EXPECT_TRUE(c.done());
    if (!PopupGone()) Key(XK_Escape);
    EXPECT_TRUE(PopupGone());
  }
}

// The longest a host's call may take while a pop-up is open: its calls wait for no more than
// a pass of the editor's loop (a repaint, a timer) then, a millisecond or so. The bound is
// generous, so that a loaded machine cannot fail the test; a call that waits for the pop-up
// to end waits for seconds. What the calls took is recorded (median_ms, max_ms).
constexpr auto kCallLimit = std::chrono::milliseconds(250);

// While a menu is open, and while a dialog it opened is (the parameter's help), the host's
// GUI thread goes on: its editor loop's passes (the dispatcher's idle, the run loop's
// callbacks), its parameter reads and its state saves come back at once, a hundred rounds
// in a row, and the pop-up stays open meanwhile. A tone the host plays all the while comes
// out as from an instance that never had an editor.
TEST_P(Popups, WhileAMenuOrADialogIsOpenTheHostsCallsComeBackAndTheToneGoesOn) {
  std::unique_ptr<Tone> tone;
  ASSERT_TRUE(m_Host->Call([&] { tone = std::make_unique<Tone>(*m_Plugin); }));
  tone->StartRealTime();
  while (tone->BlockCount() < 40) HostThread::Wait(5);
  std::vector<double> took;
  for (const bool dialog : {false, true}) {
    SCOPED_TRACE(dialog ? "the help box" : "the parameter menu");
    Open({53, 113, 3, 0});
    Picture picture;
    Window popup = SettledPopup(&picture);
    ASSERT_NE(popup, 0u);
    if (dialog) {
      ASSERT_GE(TextLines(picture).size(), 3u);
      ClickLine(popup, picture, 2);
      EXPECT_TRUE(PopupGone(popup));
      popup = SettledPopup(&picture);
      ASSERT_NE(popup, 0u);
    }
    const std::vector<std::function<void()>> calls = {
        [&] { m_Plugin->IdleEditor(); }, [&] { (void)m_Plugin->GetParameter(kHPA); }, [&] { (void)m_Plugin->SaveState(); }};
    bool back = true;
    for (int round = 0; round < 100 && back; ++round)
      for (const auto& call : calls) {
        double seconds = 0;
        back = m_Host->Call(call, kCallLimit, &seconds);
        took.push_back(seconds * 1000.0);
        if (!back) break;
      }
    EXPECT_TRUE(back) << "a call waited " << took.back() << " ms";
    const std::vector<Window> shown = PopupWindows();
    EXPECT_NE(std::find(shown.begin(), shown.end(), popup), shown.end()) << "still open after the calls";
    Key(XK_Escape);
    EXPECT_TRUE(PopupGone());
  }
  std::vector<double> sorted = took;
  std::sort(sorted.begin(), sorted.end());
  RecordProperty("median_ms", std::to_string(sorted[sorted.size() / 2]));
  RecordProperty("max_ms", std::to_string(sorted.back()));
  EXPECT_LT(sorted[sorted.size() / 2], 10.0);
  const long until = tone->BlockCount() + 40;
  while (tone->BlockCount() < until) HostThread::Wait(5);
  tone->Finish();

  std::unique_ptr<GlarvexHost::PluginInstance> fresh = GlarvexHost::OpenPlugin(GetParam(), m_Library);
  std::vector<float> plain;
  {
    Tone run(*fresh);
    run.Blocks(tone->BlockCount());
    plain = run.Played();
  }
  ASSERT_EQ(plain.size(), tone->Played().size());
  size_t first = 0;
  while (first < plain.size() && plain[first] == tone->Played()[first]) ++first;
  EXPECT_EQ(first, plain.size()) << "the tone differs from sample " << first << " on";
  m_Host->Call([&] { tone.reset(); });
}

// While a menu is open the host sets and reads a parameter a hundred times: every call comes
// back at once, the menu stays, and once it is gone the host reads the value it set last.
TEST_P(Popups, WhileAMenuIsOpenTheHostSetsAndReadsParameters) {
  m_Host->Call([&] {
    GlarvexHost::ProcessSettings settings;
    settings.m_BlockSize = 480;
    m_Plugin->Start(settings);
  });
  m_Host->SetBlocks(true);
  Open({53, 113, 3, 0});
  const Window popup = SettledPopup();
  ASSERT_NE(popup, 0u);
  bool back = true;
  for (int i = 1; i <= 100 && back; ++i) {
    const float value = static_cast<float>(i) / 100.0f;
    back = m_Host->Call([&] { m_Plugin->SetParameter(kHPA, value); }, kCallLimit) &&
           m_Host->Call([&] { (void)m_Plugin->GetParameter(kHPA); }, kCallLimit);
  }
  EXPECT_TRUE(back);
  const std::vector<Window> shown = PopupWindows();
  EXPECT_NE(std::find(shown.begin(), shown.end(), popup), shown.end()) << "still open after the calls";
  Key(XK_Escape);
  EXPECT_TRUE(PopupGone());
  EXPECT_TRUE(HostValueBecomes(kHPA, 1.0f));
}

// A menu ends without a choice when the user presses Escape, clicks in the host's window, on
// the desktop or in the editor beside it, and when the host closes the editor or lets the
// instance go: the knob keeps its value, and the host's next call comes back at once.
TEST_P(Popups, EscapeAClickElsewhereOrTheEditorGoingEndsAMenuWithoutAChoice) {
  m_Host->Call([&] {
    GlarvexHost::ProcessSettings settings;
    settings.m_BlockSize = 480;
    m_Plugin->Start(settings);
  });
  struct Case {
    const char* name;
    std::function<void()> end;
  };
  const std::vector<Case> cases = {
      {"Escape", [&] { Key(XK_Escape); }},
      {"a click in the host's window",
       [&] {
         MoveTo(1100, 850, m_Parent);
         Click(1);
       }},
      {"a click on the desktop",
       [&] {
         XTestFakeMotionEvent(m_Display, DefaultScreen(m_Display), DisplayWidth(m_Display, DefaultScreen(m_Display)) - 20,
                              400, CurrentTime);
         XFlush(m_Display);
         HostThread::Wait(50);
         Click(1);
       }},
      {"a click in the editor",
       [&] {
         MoveTo(600, 200);
         Click(1);
       }},
      {"the editor closing",
       [&] {
         EXPECT_TRUE(m_Host->Call([&] { m_Plugin->CloseEditor(); }, std::chrono::milliseconds(2000)));
         EXPECT_TRUE(PopupGone());
         int width = 0, height = 0;
         EXPECT_TRUE(m_Host->Call([&] { EXPECT_TRUE(m_Plugin->OpenEditor(m_Parent, width, height)); }));
         EXPECT_TRUE(EditorShown());
       }},
      {"the instance going", [&] {
         EXPECT_TRUE(m_Host->Call([&] { m_Plugin.reset(); }, std::chrono::milliseconds(2000)));
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetThroughHost(kHPA, 0.7f);
    Open({53, 113, 3, 0});
    ASSERT_NE(SettledPopup(), 0u);
    c.end();
    EXPECT_TRUE(PopupGone());
    // The last case lets the instance go: nothing more is asked of it.
    if (&c == &cases.back()) break;
    EXPECT_TRUE(m_Host->Call([&] { m_Plugin->IdleEditor(); }, kCallLimit));
    EXPECT_TRUE(HostValueBecomes(kHPA, 0.7f));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Popups, ::testing::Values("vst2", "vst3"), [](const auto& info) { return info.param; });

}  // namespace
