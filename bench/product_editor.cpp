// What a user waits for when the product's editor opens and when it paints again: the built
// plug-in library loaded through its VST2 entry by the test host's code (dlopen,
// VSTPluginMain, effOpen, switched on at 48 kHz), its editor opened in a parent window of
// the host's own on a private Xvfb, and the same run doing the same with lsp-plugins'
// "compressor-stereo" (skipped when the package is absent). The screen is read over a
// shared-memory image as a host's user sees it (the parent's place on the root window),
// every millisecond or so, and every picture that differs from the one before is kept with
// the time it was first seen. Counters, for each of the two:
//   open_first_ms  from the open call (effEditOpen) to the first whole picture, the
//                  process's first opening (fonts, skins and other first-use work in it)
//   open_ms        the same for a later opening (the editor closed before), median of 5
//   repaint_ms     a full repaint: from taking away a window of the host's that covered the
//                  whole editor (the editor is exposed whole and paints it again) to the
//                  whole picture, median of 9
// "Whole picture": the first picture from which on everything the screen showed stays
// within 0.1 % of the pixels of the settled picture (the one that then held for 400 ms),
// taken at the moment its reading came back; reading the screen takes "capture_ms", which
// bounds the figures' precision. "open_ratio" and "repaint_ratio": ours over theirs.
// lsp-plugins shows a greeting over its first editor after each update of its version and
// records in its configuration that it did: a child process opens its editor once before
// the run, in the run's own fresh HOME, so the figures are of its plain editor. Both
// editors paint from the host's idle calls and their own threads as each chooses; the host
// calls the idle opcode between readings of the screen. No audio runs meanwhile, so meters
// and graphs hold still and a picture settles. GLARVEX_EDITOR_LIBRARY, when set, names another
// build of the library to measure (an older copy, to compare in one run).
//
// Where the first opening goes (callgrind, every thread, the first paint of a fresh process):
// 2,373 M instructions before the changes below, 2,305 M of them the skin images decoded on
// a control's first draw (1,116 M the colour JPEGs, which are progressive, so most of the
// decoding is in jpeg_start_decompress; 420 M their alpha planes; 766 M halving them for
// the screen's scale; 159 M filling new bitmaps white before the decoders overwrote them).
// Decoders and halving now write pixels not filled before, halving sums opaque blocks in one
// word and divides by reciprocals (exact for every alpha sum), and frame-coded alpha is added
// frame by frame instead of through a division a pixel: 1,806 M (halving 362 M, the JPEGs
// 1,043 M). open_first_ms, medians of 3 runs alternating with the older library on four
// cores: 493 -> 427 ms (compressor-stereo 110-137 ms in the same runs).
// Since then the skin's colour JPEGs are baseline ones (the same coefficients, so the same
// pixels, at about twice the decoding speed: the morph knob's strip of 11.8 M pixels 42 ms
// on one core instead of 85); the skin images are decoded on four worker threads from the
// moment the first editor is made, biggest first, while it builds its controls (the strip
// in bands of rows, each band's decoder skipping the rows above it, its alpha plane inflated
// beside them by libdeflate in 2 ms where zlib took 29: the strip 80 -> 26 ms on four
// threads); and the controls that show one image share its half-size copy, halved on four
// threads. The first paint now waits mostly for the strip and its halving; the rest is
// making the editor (some 40 ms before its first paint) and painting it. open_first_ms,
// medians of 5 runs alternating with the library as it was before the JPEG change
// (GLARVEX_EDITOR_LIBRARY), taskset on four cores of a machine that other builds kept at a
// load of 11-15: 404 -> 144 ms (123-170; the older library 388-444), compressor-stereo
// 112-195 ms in the same runs, ours over its first opening run by run 0.78-1.34 (median
// 1.10); 3 runs more at a load of 3.5-6.5: 413 -> 124 ms (123-126), compressor-stereo
// 166-186 ms, ratio 0.66-0.75. A later opening (5-10 ms against its 134-190 ms) and a full
// repaint (4-7 ms against 37 ms) paint from images decoded already.
// The skin's decoding now runs on at most min(4, cores - 1) threads in all (workers, the
// strip's band threads and the halving threads together, where up to 20 ran before), each
// at a nice value 2 above the opener's: two workers when the first image is banded, leaving
// two places to its bands, the banded reader's own thread decoding the top band after the
// alpha plane, and the main thread decoding images no worker has begun while it waits for
// one. open_first_ms, 6 runs alternating with the library as it was before
// (GLARVEX_EDITOR_LIBRARY), all 16 cores at a load of 40-43 from other builds: 79-194 ms,
// median 104 (the older library 85-127, median 106; compressor-stereo 90-111, median 100;
// ours over its first opening run by run 0.79-1.87, median 1.02). Fewer threads weigh more
// than the nice value there: the same code at the opener's own value took 104-153 ms
// against the older library's 88-106 before the banded reader's own thread decoded a band,
// and at 5 above 136-156 ms against 126-173 (compressor-stereo 118-127) at a load of 48-56.
#include <benchmark/benchmark.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "HostPlugin.h"
#include "support/XServer.h"

// Last: Xlib's macros (None, Bool, Status) would spoil the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kComparator = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";
constexpr int kLaterOpenings = 5;
constexpr int kRepaints = 9;
// A picture has settled when the screen showed it unchanged this long.
constexpr double kSettledMs = 400;
// No editor of the two takes this long to open; a picture still changing then is taken as is.
constexpr double kLongestMs = 5000;
// Pixels of a picture that may differ from the settled one for it to count as whole (a
// blinking caret, a text field's cursor).
constexpr double kWholeFraction = 0.001;
// Magenta, a colour neither editor paints in large areas: what the host's windows show
// where the editor has not painted yet.
constexpr unsigned long kUnpainted = 0xff00ff;

double MsSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// The screen's pixels of one rectangle, read into a shared-memory image (one copy in the
// server, none through the connection), or through the connection where the server has no
// shared memory.
class ScreenReader {
 public:
  ScreenReader(Display* display, int width, int height) : m_Display(display), m_Width(width), m_Height(height) {
    const int screen = DefaultScreen(display);
    if (XShmQueryExtension(display)) {
      m_Image = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                                ZPixmap, nullptr, &m_Shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
      if (m_Image) {
        m_Shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(m_Image->bytes_per_line) * static_cast<size_t>(height),
                             IPC_CREAT | 0600);
        m_Shm.shmaddr = m_Image->data = static_cast<char*>(shmat(m_Shm.shmid, nullptr, 0));
        m_Shm.readOnly = False;
        if (m_Shm.shmid < 0 || m_Shm.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &m_Shm)) {
          if (m_Shm.shmid >= 0) shmctl(m_Shm.shmid, IPC_RMID, nullptr);
          m_Image->data = nullptr;
          XDestroyImage(m_Image);
          m_Image = nullptr;
        } else {
          XSync(display, False);
          shmctl(m_Shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
        }
      }
    }
  }
  ~ScreenReader() {
    if (!m_Image) return;
    XShmDetach(m_Display, &m_Shm);
    XSync(m_Display, False);
    shmdt(m_Shm.shmaddr);
    m_Image->data = nullptr;
    XDestroyImage(m_Image);
  }
  // The pixels at (left, top) of the root window, row by row.
  void Read(int left, int top, std::vector<uint32_t>& pixels) {
    pixels.resize(static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height));
    const Window root = DefaultRootWindow(m_Display);
    XImage* image = m_Image;
    if (image) {
      XShmGetImage(m_Display, root, image, left, top, AllPlanes);
    } else {
      image = XGetImage(m_Display, root, left, top, static_cast<unsigned>(m_Width), static_cast<unsigned>(m_Height),
                        AllPlanes, ZPixmap);
      if (!image) return;
    }
    for (int y = 0; y < m_Height; ++y) {
      uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
      if (image->bits_per_pixel == 32) {
        std::memcpy(row, image->data + static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line),
                    sizeof(uint32_t) * static_cast<size_t>(m_Width));
      } else {
        for (int x = 0; x < m_Width; ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y));
      }
    }
    if (image != m_Image) XDestroyImage(image);
  }

 private:
  Display* m_Display;
  int m_Width, m_Height;
  XShmSegmentInfo m_Shm{};
  XImage* m_Image = nullptr;
};

struct Picture {
  double m_SeenMs;  // since the measured step began
  std::vector<uint32_t> m_Pixels;
};

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xffffff) != (b[i] & 0xffffff);
  return n;
}

struct EditorCost {
  bool m_Measured = false;
  int m_Width = 0, m_Height = 0;
  double m_OpenFirstMs = 0, m_OpenMs = 0, m_RepaintMs = 0, m_CaptureMs = 0;
};

class EditorRun {
 public:
  EditorRun(Display* display, GlarvexHost::PluginInstance& plugin) : m_Display(display), m_Plugin(plugin) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = kUnpainted;
    m_Parent = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1200, 900, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel, &attributes);
    XMapWindow(display, m_Parent);
    XSync(display, False);
  }
  ~EditorRun() {
    if (m_Open) m_Plugin.CloseEditor();
    if (m_Cover) XDestroyWindow(m_Display, m_Cover);
    XDestroyWindow(m_Display, m_Parent);
    XSync(m_Display, False);
  }

  // Opens the editor and answers the milliseconds to its whole picture (negative when the
  // plug-in opened none); the settled picture becomes the reference of later steps.
  double Open() {
    const Clock::time_point start = Clock::now();
    int width = 0, height = 0;
    if (!m_Plugin.OpenEditor(m_Parent, width, height) || width < 1 || height < 1) return -1;
    m_Open = true;
    if (!m_Reader) {
      m_Width = width;
      m_Height = height;
      m_Reader = std::make_unique<ScreenReader>(m_Display, width, height);
    }
    XResizeWindow(m_Display, m_Parent, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(m_Display);
    return WholeAfter(start);
  }

  void Close() {
    m_Plugin.CloseEditor();
    m_Open = false;
    XSync(m_Display, False);
  }

  // Covers the whole editor with a window of the host's, waits until the screen shows it,
  // then takes it away and answers the milliseconds to the whole picture.
  double Repaint() {
    if (!m_Cover) {
      XSetWindowAttributes attributes{};
      attributes.background_pixel = kUnpainted;
      attributes.override_redirect = True;
      m_Cover = XCreateWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, static_cast<unsigned>(m_Width),
                              static_cast<unsigned>(m_Height), 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWOverrideRedirect, &attributes);
    }
    XMapRaised(m_Display, m_Cover);
    XSync(m_Display, False);
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 1000; ++i) {
      m_Plugin.IdleEditor();
      Drain();
      m_Reader->Read(0, 0, pixels);
      if (std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xffffff) == kUnpainted; })) break;
      usleep(1000);
    }
    const Clock::time_point start = Clock::now();
    XUnmapWindow(m_Display, m_Cover);
    XFlush(m_Display);
    return WholeAfter(start);
  }

  double MeanCaptureMs() const { return m_Captures ? m_CaptureMs / m_Captures : 0; }
  int Width() const { return m_Width; }
  int Height() const { return m_Height; }

 private:
  void Drain() {
    while (XPending(m_Display)) {
      XEvent event;
      XNextEvent(m_Display, &event);
    }
  }

  // Reads the screen until the picture settles and answers when the whole picture was first
  // seen, in milliseconds after start.
  double WholeAfter(Clock::time_point start) {
    std::vector<Picture> pictures;
    std::vector<uint32_t> pixels;
    double unchangedSince = 0;
    for (;;) {
      m_Plugin.IdleEditor();
      Drain();
      const Clock::time_point read = Clock::now();
      m_Reader->Read(0, 0, pixels);
      const double seen = MsSince(start);
      m_CaptureMs += MsSince(read);
      ++m_Captures;
      if (pictures.empty() || pixels != pictures.back().m_Pixels) {
        pictures.push_back({seen, pixels});
        unchangedSince = seen;
      }
      if (seen - unchangedSince >= kSettledMs || seen >= kLongestMs) break;
      usleep(500);
    }
    const std::vector<uint32_t>& settled = pictures.back().m_Pixels;
    const size_t allowed = static_cast<size_t>(kWholeFraction * static_cast<double>(settled.size()));
    size_t first = pictures.size() - 1;
    while (first > 0 && Differing(pictures[first - 1].m_Pixels, settled) <= allowed) --first;
    return pictures[first].m_SeenMs;
  }

  Display* m_Display;
  GlarvexHost::PluginInstance& m_Plugin;
  Window m_Parent = 0, m_Cover = 0;
  bool m_Open = false;
  int m_Width = 0, m_Height = 0;
  std::unique_ptr<ScreenReader> m_Reader;
  double m_CaptureMs = 0;
  long m_Captures = 0;
};

std::unique_ptr<GlarvexHost::PluginInstance> StartedInstance(const std::string& path) {
  auto library = std::make_shared<GlarvexHost::PluginLibrary>(path);
  auto instance = GlarvexHost::OpenPlugin("vst2", library);
  GlarvexHost::ProcessSettings settings;
  settings.m_SampleRate = 48000;
  settings.m_BlockSize = 256;
  instance->Start(settings);
  return instance;
}

EditorCost Measure(const std::string& path) {
  EditorCost cost;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return cost;
  // A window the plug-in destroys while the host asks about it is no failure of the run.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  try {
    auto instance = StartedInstance(path);
    {
      EditorRun run(display, *instance);
      cost.m_OpenFirstMs = run.Open();
      if (cost.m_OpenFirstMs < 0) throw GlarvexHost::HostError("no editor");
      std::vector<double> opens, repaints;
      for (int i = 0; i < kRepaints; ++i) repaints.push_back(run.Repaint());
      for (int i = 0; i < kLaterOpenings; ++i) {
        run.Close();
        usleep(50000);
        opens.push_back(run.Open());
      }
      cost.m_OpenMs = Median(opens);
      cost.m_RepaintMs = Median(repaints);
      cost.m_CaptureMs = run.MeanCaptureMs();
      cost.m_Width = run.Width();
      cost.m_Height = run.Height();
      cost.m_Measured = true;
    }
  } catch (const std::exception& e) {
    std::printf("%s: %s (skipped)\n", path.c_str(), e.what());
  }
  XCloseDisplay(display);
  return cost;
}

// The comparator's first editor after a version update greets the user over its picture;
// one opening in a child process lets it record that it did.
void DismissComparatorGreeting() {
  if (access(kComparator, R_OK) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    Display* display = XOpenDisplay(nullptr);
    if (display) {
      try {
        auto instance = StartedInstance(kComparator);
        XSetWindowAttributes attributes{};
        const Window parent = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1200, 900, 0, CopyFromParent,
                                            InputOutput, CopyFromParent, 0, &attributes);
        XMapWindow(display, parent);
        XSync(display, False);
        int width = 0, height = 0;
        if (instance->OpenEditor(parent, width, height)) {
          for (int i = 0; i < 30; ++i) {
            instance->IdleEditor();
            usleep(10000);
          }
          instance->CloseEditor();
        }
      } catch (const std::exception&) {
      }
    }
    _exit(0);
  }
  if (child > 0) waitpid(child, nullptr, 0);
}

void Print(const char* name, const EditorCost& c) {
  std::printf("%-18s %4d x %-4d open (first) %7.1f ms, open %7.1f ms, full repaint %6.1f ms (reading the screen %.2f ms)\n",
              name, c.m_Width, c.m_Height, c.m_OpenFirstMs, c.m_OpenMs, c.m_RepaintMs, c.m_CaptureMs);
}

void BM_ProductEditor(benchmark::State& state) {
  std::unique_ptr<testsupport::XServer> server = testsupport::XServer::StartOwn();
  if (!server->Ok()) {
    state.SkipWithError(server->Why().c_str());
    for (auto _ : state) {
    }
    return;
  }
  setenv("DISPLAY", server->Display().c_str(), 1);
  // Both plug-ins keep their settings under HOME: a fresh one, removed afterwards.
  char home[] = "/tmp/glarvex-editor-bench-XXXXXX";
  const bool ownHome = mkdtemp(home) != nullptr;
  if (ownHome) {
    setenv("HOME", home, 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  DismissComparatorGreeting();
  EditorCost ours, theirs;
  for (auto _ : state) {
    const char* other = std::getenv("GLARVEX_EDITOR_LIBRARY");
    ours = Measure(other && *other ? other : GLARVEX_LIBRARY);
    theirs = Measure(kComparator);
  }
  if (ours.m_Measured) Print("product", ours);
  if (theirs.m_Measured) Print("compressor-stereo", theirs);
  state.counters["open_first_ms"] = ours.m_OpenFirstMs;
  state.counters["open_ms"] = ours.m_OpenMs;
  state.counters["repaint_ms"] = ours.m_RepaintMs;
  state.counters["capture_ms"] = ours.m_CaptureMs;
  if (theirs.m_Measured) {
    state.counters["lsp_open_first_ms"] = theirs.m_OpenFirstMs;
    state.counters["lsp_open_ms"] = theirs.m_OpenMs;
    state.counters["lsp_repaint_ms"] = theirs.m_RepaintMs;
    if (theirs.m_OpenMs > 0) state.counters["open_ratio"] = ours.m_OpenMs / theirs.m_OpenMs;
    if (theirs.m_OpenFirstMs > 0) state.counters["open_first_ratio"] = ours.m_OpenFirstMs / theirs.m_OpenFirstMs;
    if (theirs.m_RepaintMs > 0) state.counters["repaint_ratio"] = ours.m_RepaintMs / theirs.m_RepaintMs;
  } else {
    state.SetLabel("compressor-stereo absent: comparison skipped");
  }
  if (ownHome) {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  }
}
// One iteration: the figures are of a fresh process's editors.
BENCHMARK(BM_ProductEditor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
