// The editor on a real X server (a private Xvfb, or the display of DISPLAY; without both
// the tests skip): two windows painting through GLX with the drawer, frames equal to the
// off-screen library's, texture names deleted at the next frame and with the GUI root; the
// clipboard as the CLIPBOARD selection, read by and from another client; the heartbeat and
// a modal loop on the poll loop while X events arrive.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dsp/MFilterSVF.h"
#include "dsp/kernels/MFilterKernels.h"
#include "graphics/MBitmap.h"
#include "graphics/MDrawer.h"
#include "graphics/MDrawerOpenGL.h"
#include "graphics/MFont.h"
#include "graphics/MOpenGLTexture.h"
#include "gui/core/MClipboard.h"
#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MTimer.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystemX11.h"
#include "io/MFileStream.h"
#include "io/MStream.h"
#include "io/MXmlItem.h"
#include "kernel/MException.h"
#include "kernel/MGlobals.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLFunctions.h"
#include "platform/gl/GlxContext.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/pasteboard/X11Pasteboard.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/Connection.h"
#include "support/XServer.h"

// Last: Xlib's macros (None, Bool, Status) would clash above.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// The off-screen library keeps allocations of its own past the last context (the reference
// frame here is drawn through it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

using Point = MVector2DT<int>;
using testsupport::XServer;

std::string Text(const MStringT<60>& text) {
  MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

MStringT<60> Str(const std::string& utf8) {
  MBuffer bytes;
  bytes.Allocate(static_cast<long long>(utf8.size()));
  std::memcpy(bytes.m_Data, utf8.data(), utf8.size());
  MStringT<60> text;
  text.SetUTF8(bytes);
  return text;
}

std::string Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (MException& e) {
    return Text(e.m_Message);
  }
  return {};
}

// Mesa's GL driver keeps memory that only its own globals reach; unloaded with the last
// connection, the leak check at exit would count it as lost. Loaded drivers stay loaded.
void KeepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("_dri.so") != std::string::npos || name.find("libGLX_mesa") != std::string::npos)
          dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// A window control that paints with a painter. It keeps no state file: every window here has
// the same identifier, and one test's window (an empty view that a host holds is as small as
// its content, nothing) would open another test's at its size.
struct Win : MControl {
  explicit Win(Point size) : MControl(nullptr, MStringT<60>("EditorWindow")) {
    m_Size = size;
    m_Flags.Set(MControlFlag::kAutoSaveState, false);
  }
  void Paint(MDrawer& drawer) override {
    ++paints;
    if (painter) painter(drawer);
  }
  std::function<void(MDrawer&)> painter;
  int paints = 0;
};

struct CountingTimer : MTimer {
  void OnTimer() override {
    ++ticks;
    if (then) then();
  }
  int ticks = 0;
  std::function<void()> then;
};

class X11Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    const XServer& server = XServer::Get();
    if (!server.Ok()) GTEST_SKIP() << server.Why();
    m_Outside = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(m_Outside, nullptr);
    m_Started = true;
    m_OldGPU = MWindows::EnableGPU;
    // The heartbeat goes on this loop, which the window system watches the connection on.
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindows::AddReference();
    m_System = std::make_unique<MWindowSystemX11>(server.Display().c_str());
    ASSERT_TRUE(m_System->IsAvailable());
    MWindows::Instance->Initialize(m_System.get());
  }
  void TearDown() override {
    if (!m_Started) return;
    ReleaseGui();
    runloop::SetMainLoop(m_Previous);
    MWindows::EnableGPU = m_OldGPU;
    if (m_OutsideWindow) XDestroyWindow(m_Outside, m_OutsideWindow);
    XCloseDisplay(m_Outside);
  }
  // The GUI root goes with its window system.
  void ReleaseGui() {
    if (!m_System) return;
    MWindows::Instance->Finish();
    m_System.reset();
    MWindows::ReleaseReference();
  }
  bool UseOpenGL() {
    if (!gl::GlxAvailable(m_System->GetConnection().GetDisplay())) return false;
    KeepGlDriversLoaded();
    MWindows::EnableGPU = 1;
    return true;
  }
  void Settle() {
    XSync(m_Outside, False);
    m_System->GetConnection().Sync();
    m_Loop.RunUntil([] { return false; }, 60);
    m_System->ProcessPendingEvents();
  }
  // An initialised, shown window at position that has painted a frame.
  void OpenPainted(Win& window, Point position) {
    window.CreateSystemWindow(MStringT<60>("Editor"), 0, position, window.m_Size, nullptr, 0);
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter})
      window.SetControlFlag(flag, false);
    window.FirstInitialize();
    window.Show();
    Settle();
    m_Loop.RunUntil(
        [&] {
          m_System->ProcessPendingEvents();
          return window.paints > 0;
        },
        3000);
    ASSERT_GT(window.paints, 0);
  }
  // A window of the outside client, for its selection requests.
  Window OutsideWindow() {
    if (!m_OutsideWindow) {
      m_OutsideWindow = XCreateSimpleWindow(m_Outside, DefaultRootWindow(m_Outside), 0, 0, 1, 1, 0, 0, 0);
      XSync(m_Outside, False);
    }
    return m_OutsideWindow;
  }
  Atom A(const char* name) { return XInternAtom(m_Outside, name, False); }
  std::string AtomName(Atom atom) {
    char* name = XGetAtomName(m_Outside, atom);
    std::string out = name ? name : "";
    if (name) XFree(name);
    return out;
  }
  // The outside client converts the clipboard to target, running our loop meanwhile (our
  // process answers from it); the bytes, or nothing with refused set.
  std::string OutsideConvert(const char* target, Atom* type = nullptr, bool* refused = nullptr) {
    const Window window = OutsideWindow();
    const Atom property = A("OUTSIDE_PROPERTY");
    XConvertSelection(m_Outside, A("CLIPBOARD"), A(target), property, window, CurrentTime);
    XFlush(m_Outside);
    XEvent event{};
    const bool answered = m_Loop.RunUntil(
        [&] {
          m_System->ProcessPendingEvents();
          return XCheckTypedWindowEvent(m_Outside, window, SelectionNotify, &event) == True;
        },
        3000);
    if (refused) *refused = !answered || event.xselection.property == None;
    if (!answered || event.xselection.property == None) return {};
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(m_Outside, window, property, 0, 1 << 20, True, AnyPropertyType, &actual, &format, &count,
                       &after, &data);
    if (type) *type = actual;
    std::string out;
    if (data) {
      const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
      out.assign(reinterpret_cast<const char*>(data), count * unit);
      XFree(data);
    }
    return out;
  }
  std::vector<std::string> OutsideTargets() {
    Atom type = None;
    const std::string raw = OutsideConvert("TARGETS", &type);
    std::vector<std::string> names;
    for (size_t i = 0; i + sizeof(long) <= raw.size(); i += sizeof(long)) {
      long atom = 0;
      std::memcpy(&atom, raw.data() + i, sizeof atom);
      names.push_back(AtomName(static_cast<Atom>(atom)));
    }
    return names;
  }

  // The outside client takes the clipboard and, while answering is on, serves these
  // targets (name and bytes) from the loop.
  void OutsideOwns(std::vector<std::pair<std::string, std::string>> targets, bool answer) {
    m_Served = std::move(targets);
    const Window window = OutsideWindow();
    XSetSelectionOwner(m_Outside, A("CLIPBOARD"), window, CurrentTime);
    XSync(m_Outside, False);
    ASSERT_EQ(XGetSelectionOwner(m_Outside, A("CLIPBOARD")), window);
    if (answer && !m_Answering) {
      m_Answering = true;
      m_Loop.AddFd(ConnectionNumber(m_Outside), POLLIN, &X11Editor::AnswerOutside, this);
    }
  }
  void StopAnswering() {
    if (!m_Answering) return;
    m_Loop.RemoveFd(ConnectionNumber(m_Outside));
    m_Answering = false;
  }
  static void AnswerOutside(void* self, int, short) { static_cast<X11Editor*>(self)->Answer(); }
  void Answer() {
    // Only the requests: the answers to this client's own conversions stay queued for it.
    XPending(m_Outside);
    XEvent event;
    while (XCheckTypedEvent(m_Outside, SelectionRequest, &event)) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      reply.xselection.property = None;
      if (request.target == A("TARGETS")) {
        std::vector<long> atoms{static_cast<long>(A("TARGETS"))};
        for (const auto& [name, bytes] : m_Served) atoms.push_back(static_cast<long>(A(name.c_str())));
        XChangeProperty(m_Outside, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        reply.xselection.property = request.property;
      } else {
        for (const auto& [name, bytes] : m_Served)
          if (A(name.c_str()) == request.target) {
            XChangeProperty(m_Outside, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
            reply.xselection.property = request.property;
          }
      }
      XSendEvent(m_Outside, request.requestor, False, NoEventMask, &reply);
      XFlush(m_Outside);
    }
  }

  Display* m_Outside = nullptr;
  Window m_OutsideWindow = 0;
  bool m_Started = false;
  bool m_Answering = false;
  std::vector<std::pair<std::string, std::string>> m_Served;
  int m_OldGPU = 0;
  runloop::RunLoop m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  std::unique_ptr<MWindowSystemX11> m_System;
};

// ---- GLX painting ----------------------------------------------------------------------------

constexpr int kW = 160, kH = 80;

MBitmap* Picture() {
  auto* picture = new MBitmap;
  picture->Create({24, 16});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      picture->GetColors()[y * 24 + x] = MColor(static_cast<unsigned char>(x * 10), static_cast<unsigned char>(y * 15),
                                                static_cast<unsigned char>(255 - x * 5), 255);
  return picture;
}

// One drawing: fills, a 1:1 copy of a picture, anti-aliased shapes and text.
void Drawing(MDrawer& drawer, MBitmap& picture, MFont* font) {
  drawer.FillRectangle({0, 0, kW - 1, kH - 1}, MColor(30, 40, 50, 255), MColorOp::Copy);
  drawer.FillRectangle({4, 4, 43, 23}, MColor(200, 10, 90, 255), MColorOp::Copy);
  drawer.BitBlt({60, 4, 83, 19}, picture, {0, 0}, 255, MColorOp::Copy);
  drawer.FillCircle({24, 54}, 14, MColor(250, 200, 0, 255), MColorOp::AlphaBlend);
  drawer.FillCircle({140, 60}, 60, MColor(0, 120, 250, 160), MColorOp::AlphaBlend);
  drawer.LineF({50.3, 70.2}, {150.7, 40.6}, MLineParams{MColor(255, 255, 255, 255), 3, MColorOp::AlphaBlend});
  if (font)
    drawer.AlignedTextOutCore(*font, {60, 45, 155, 75}, MStringT<60>("Glarvex"), MSet<char>(),
                              MColor(240, 240, 240, 255), MColorOp::AlphaBlend);
}

bool InRect(int x, int y, int l, int t, int r, int b) { return x >= l && x <= r && y >= t && y <= b; }

TEST_F(X11Editor, TwoGlxWindowsUploadABitmapOnceAndPaintTheOffscreenFrame) {
  if (!UseOpenGL()) GTEST_SKIP() << "the X server offers no GLX";
  MFont::Init();
  {
    std::unique_ptr<MFont> font;
    if (FILE* probe = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb")) {
      std::fclose(probe);
      MFileStream file(MStringT<60>("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                       MSet<unsigned char>{MFileStream::kRead});
      font = std::make_unique<MFont>();
      font->LoadFile(file, 0, 0, 14, 0);
    }
    std::unique_ptr<MBitmap> picture(Picture());

    // The frame of the off-screen library first; its textures go before the windows paint.
    std::vector<MColor> expected(static_cast<size_t>(kW) * kH);
    {
      gl::Context context(kW, kH, nullptr);
      ASSERT_TRUE(context.MakeCurrent());
      EXPECT_EQ(gl::CurrentLibrary(), gl::Library::kOffscreen);
      MDrawerOpenGL drawer;
      drawer.StartPainting({kW, kH}, {1, 1});
      Drawing(drawer, *picture, font.get());
      drawer.FinishPainting();
      gl::Api().Finish();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const uint32_t word = context.Pixel(x, kH - 1 - y);
          expected[static_cast<size_t>(y) * kW + x] = MColor::FromWord(word);
        }
      MDrawerOpenGL::DropLiveTextures();
      MDrawerOpenGL::ReleaseTextures();
    }

    Win first({kW, kH}), second({kW, kH});
    OpenPainted(first, {10, 10});
    OpenPainted(second, {10, 200});
    // The GLX library's own entry points are the ones in use now.
    ASSERT_EQ(gl::CurrentLibrary(), gl::Library::kGlx);
    gl::Functions& glx = gl::Table(gl::Library::kGlx);
    EXPECT_EQ(reinterpret_cast<void*>(glx.Clear),
              reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glClear"))));
    EXPECT_NE(reinterpret_cast<void*>(glx.Clear), reinterpret_cast<void*>(gl::Table(gl::Library::kOffscreen).Clear));

    // Every upload counted by the texture bound.
    static gl::Functions plain;
    static GLuint bound;
    static std::vector<GLuint> uploads;
    plain = glx;
    uploads.clear();
    glx.BindTexture = [](GLenum target, GLuint name) {
      bound = name;
      plain.BindTexture(target, name);
    };
    glx.TexImage2D = [](GLenum target, GLint level, GLint format, GLsizei w, GLsizei h, GLint border, GLenum f,
                        GLenum type, const void* data) {
      uploads.push_back(bound);
      plain.TexImage2D(target, level, format, w, h, border, f, type, data);
    };
    MFont* text = font.get();
    first.painter = [&](MDrawer& drawer) { Drawing(drawer, *picture, text); };
    second.painter = first.painter;

    MBitmap one, two;
    ASSERT_TRUE(m_System->GetScreenshot(first, one));
    ASSERT_TRUE(m_System->GetScreenshot(second, two));
    glx = plain;
    ASSERT_NE(picture->m_Texture, nullptr);
    const GLuint name = picture->m_Texture->GetName();
    int pictureUploads = 0;
    for (GLuint n : uploads) pictureUploads += n == name ? 1 : 0;
    EXPECT_EQ(pictureUploads, 1) << "the picture is uploaded once for both windows";
    EXPECT_EQ(std::set<GLuint>(uploads.begin(), uploads.end()).size(), uploads.size()) << "no texture twice";

    for (const MBitmap* frame : {&one, &two}) {
      ASSERT_EQ(frame->GetSize(), Point(kW, kH));
      int exactWrong = 0, looseWrong = 0, worst = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const MColor got = MColor::FromWord(frame->GetPixel(x, y));
          const MColor want = expected[static_cast<size_t>(y) * kW + x];
          const int d = std::max({std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b)});
          worst = std::max(worst, d);
          // The fill and the copy are exact, the rest within 2 per channel.
          const bool exact = InRect(x, y, 4, 4, 43, 23) || InRect(x, y, 60, 4, 83, 19);
          if (exact && d != 0) ++exactWrong;
          if (d > 2) ++looseWrong;
        }
      EXPECT_EQ(exactWrong, 0);
      EXPECT_EQ(looseWrong, 0) << "worst difference " << worst;
    }
    // The copy's pixels are the picture's where nothing else covers them.
    EXPECT_EQ(MColor::FromWord(one.GetPixel(60, 4)), picture->GetColors()[0]);
    EXPECT_EQ(MColor::FromWord(one.GetPixel(61, 5)), picture->GetColors()[25]);
    EXPECT_EQ(MColor::FromWord(one.GetPixel(10, 10)), MColor(200, 10, 90, 255));
    first.painter = nullptr;
    second.painter = nullptr;
  }
  MFont::Close();
}

TEST_F(X11Editor, TextureNamesGoAtTheNextFrameAndWithTheGuiRootAndCyclesLeakNothing) {
  if (!UseOpenGL()) GTEST_SKIP() << "the X server offers no GLX";
  auto firstWindow = std::make_unique<Win>(Point(64, 48));
  auto secondWindow = std::make_unique<Win>(Point(64, 48));
  Win& first = *firstWindow;
  Win& second = *secondWindow;
  std::unique_ptr<MBitmap> doomed(Picture());
  std::unique_ptr<MBitmap> kept(Picture());
  bool drawDoomed = true;
  first.painter = [&](MDrawer& drawer) {
    drawer.BitBlt({0, 0, 23, 15}, *kept, {0, 0}, 255, MColorOp::Copy);
    if (drawDoomed) drawer.BitBlt({30, 0, 53, 15}, *doomed, {0, 0}, 255, MColorOp::Copy);
  };
  std::vector<GLboolean> known;
  GLuint watched = 0;
  second.painter = [&](MDrawer&) {
    if (watched) known.push_back(gl::Api().IsTexture(watched));
  };
  OpenPainted(first, {0, 0});
  OpenPainted(second, {100, 0});
  MBitmap image;
  ASSERT_TRUE(m_System->GetScreenshot(first, image));
  ASSERT_NE(doomed->m_Texture, nullptr);
  watched = doomed->m_Texture->GetName();
  ASSERT_TRUE(m_System->GetScreenshot(second, image));
  ASSERT_FALSE(known.empty());
  EXPECT_EQ(known.back(), GL_TRUE) << "the second window sees the first one's texture";

  // Destroyed between frames: queued, then gone at the next frame of the other window.
  drawDoomed = false;
  doomed.reset();
  EXPECT_EQ(MGlobalsInstance.m_TexturesToRelease.GetCount(), 1);
  known.clear();
  ASSERT_TRUE(m_System->GetScreenshot(second, image));
  ASSERT_FALSE(known.empty());
  EXPECT_EQ(known.front(), GL_FALSE);
  EXPECT_EQ(MGlobalsInstance.m_TexturesToRelease.GetCount(), 0);
  EXPECT_EQ(gl::CurrentGlxContext(), nullptr);

  // Open and close cycles of a window leave no texture, context or X error behind (the
  // sanitizer build checks the memory).
  const int live = MGlobalsInstance.m_LiveTextures.GetCount();
  const int errors = x11::Connection::GetErrorCount();
  for (int i = 0; i < 50; ++i) {
    Win cycle({40, 30});
    std::unique_ptr<MBitmap> own(Picture());
    cycle.painter = [&](MDrawer& drawer) { drawer.BitBlt({0, 0, 23, 15}, *own, {0, 0}, 255, MColorOp::Copy); };
    OpenPainted(cycle, {200, 200});
    MBitmap picture;
    ASSERT_TRUE(m_System->GetScreenshot(cycle, picture));
    ASSERT_EQ(MColor::FromWord(picture.GetPixel(1, 1)), own->GetColors()[25]);
    cycle.painter = nullptr;
  }
  Settle();
  EXPECT_EQ(x11::Connection::GetErrorCount(), errors);
  EXPECT_EQ(MGlobalsInstance.m_LiveTextures.GetCount(), live);

  // The GUI root goes: no texture and no context stay, and the kept bitmap forgot its own.
  ASSERT_NE(kept->m_Texture, nullptr);
  firstWindow.reset();
  secondWindow.reset();
  EXPECT_NE(kept->m_Texture, nullptr) << "closing the windows leaves the texture to the bitmap";
  ReleaseGui();
  EXPECT_EQ(MWindows::Instance, nullptr);
  EXPECT_EQ(kept->m_Texture, nullptr);
  EXPECT_EQ(MGlobalsInstance.m_LiveTextures.GetCount(), 0);
  EXPECT_EQ(gl::GlobalGlxContext(), nullptr);
  EXPECT_EQ(gl::CurrentGlxContext(), nullptr);
}

// ---- The clipboard ---------------------------------------------------------------------------

TEST_F(X11Editor, TextPutHereIsReadByAnotherClientAsUtf8AndTargetsListTheFlavors) {
  ASSERT_NE(m_System->GetPasteboard(), nullptr);
  EXPECT_EQ(&pasteboard::CurrentServer(), m_System->GetPasteboard());
  const std::string text = "Grüße, ✓ 日本 𝄞\nzwei";
  MClipboard::Set(Str(text));
  XSync(m_Outside, False);
  EXPECT_EQ(XGetSelectionOwner(m_Outside, A("CLIPBOARD")), m_System->GetPasteboard()->GetWindow());
  Atom type = None;
  EXPECT_EQ(OutsideConvert("UTF8_STRING", &type), text);
  EXPECT_EQ(AtomName(type), "UTF8_STRING");
  EXPECT_EQ(OutsideConvert("text/plain;charset=utf-8"), text);
  // Our own reads need no round trip.
  EXPECT_EQ(Text(MClipboard::Get()), text);

  // Several flavors: the text's two names, and the others by their types.
  pasteboard::PasteboardRef board = nullptr;
  ASSERT_EQ(pasteboard::PasteboardCreate(pasteboard::kClipboardName, &board), pasteboard::kNoErr);
  ASSERT_EQ(pasteboard::PasteboardClear(board), pasteboard::kNoErr);
  const std::u16string units = u"abc";
  pasteboard::Bytes utf16((units.size() + 1) * 2, 0);
  std::memcpy(utf16.data(), units.data(), units.size() * 2);
  ASSERT_EQ(pasteboard::PasteboardPutItemFlavor(board, 1, "public.utf16-plain-text", utf16, 0), pasteboard::kNoErr);
  const pasteboard::Bytes preset{0, 1, 2, 250, 'M', 'B', 'X'};
  ASSERT_EQ(pasteboard::PasteboardPutItemFlavor(board, 1, "com.glarvex.preset", preset, 0), pasteboard::kNoErr);
  pasteboard::PasteboardRelease(board);
  const std::vector<std::string> targets = OutsideTargets();
  for (const char* wanted : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "com.glarvex.preset"})
    EXPECT_NE(std::find(targets.begin(), targets.end(), wanted), targets.end()) << wanted;
  EXPECT_EQ(std::find(targets.begin(), targets.end(), "public.utf16-plain-text"), targets.end());
  EXPECT_EQ(OutsideConvert("com.glarvex.preset"), std::string(preset.begin(), preset.end()));
  EXPECT_EQ(OutsideConvert("UTF8_STRING"), "abc");
  bool refused = false;
  OutsideConvert("image/png", nullptr, &refused);
  EXPECT_TRUE(refused);

  // A requestor gone before the answer: the error is logged and counted, nothing more.
  const int errors = x11::Connection::GetErrorCount();
  const Window gone = XCreateSimpleWindow(m_Outside, DefaultRootWindow(m_Outside), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(m_Outside, A("CLIPBOARD"), A("UTF8_STRING"), A("OUTSIDE_PROPERTY"), gone, CurrentTime);
  XDestroyWindow(m_Outside, gone);
  XSync(m_Outside, False);
  m_Loop.RunUntil([&] { return x11::Connection::GetErrorCount() > errors; }, 2000);
  EXPECT_GT(x11::Connection::GetErrorCount(), errors);
  EXPECT_EQ(OutsideConvert("UTF8_STRING"), "abc") << "and the clipboard keeps serving";

  // Another client takes the clipboard: this process no longer owns it.
  OutsideOwns({{"UTF8_STRING", "theirs"}}, true);
  EXPECT_EQ(Text(MClipboard::Get()), "theirs");
  EXPECT_FALSE(m_System->GetPasteboard()->OwnsSelection());
  StopAnswering();
}

TEST_F(X11Editor, TextOfAnotherClientReadsWithLineFeedsAndAnXmlItemTravelsAsBase64) {
  OutsideOwns({{"UTF8_STRING", "line one\r\nline two\rthree ✓"}, {"TEXT", "ignored"}}, true);
  EXPECT_EQ(Text(MClipboard::Get()), "line one\n\nline two\nthree ✓");
  // Only STRING offered: Latin-1.
  OutsideOwns({{"STRING", std::string("caf\xe9", 4)}}, true);
  EXPECT_EQ(Text(MClipboard::Get()), "café");
  // A type the other client names as ours comes back as bytes.
  OutsideOwns({{"com.glarvex.preset", std::string("\x01\x00\x02", 3)}}, true);
  MBuffer bytes;
  MClipboard::Get(MStringT<60>("com.glarvex.preset"), bytes);
  ASSERT_EQ(bytes.m_Size, 3);
  EXPECT_EQ(bytes.m_Data[2], 2);
  EXPECT_EQ(Thrown([] { MClipboard::Get(); }), "Clipboard is empty.") << "no text offered";

  // An item copied as Base64, read by the other client, which then offers it back.
  MXmlItem item(MStringT<60>("Preset"));
  item.SetAttribute("Name", MVariant(Str("Bright € space")));
  item.SetAttribute("Gain", MVariant(0.25));
  auto* band = new MXmlItem(MStringT<60>("Band"), &item);
  band->SetAttribute("f", MVariant(int32_t(1000)));
  MClipboard::Set(item, 1);
  const std::string line = OutsideConvert("UTF8_STRING");
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line[0], '$');
  OutsideOwns({{"UTF8_STRING", line}}, true);
  MXmlItem pasted(MStringT<60>("Other"));
  MClipboard::Get(pasted);
  EXPECT_EQ(item.CompareTheEntireXML(pasted), 0);
  StopAnswering();
}

TEST_F(X11Editor, NoOwnerIsAnEmptyClipboardAndAnOwnerThatNeverAnswersFailsTheReadWithinASecond) {
  OutsideOwns({}, false);
  XSetSelectionOwner(m_Outside, A("CLIPBOARD"), None, CurrentTime);
  XSync(m_Outside, False);
  EXPECT_EQ(Thrown([] { MClipboard::Get(); }), "System clipboard is empty.");

  // An owner that keeps silent: the read gives up after a second, the loop running meanwhile.
  // The clock shows it waited the second; the 20 ms timer shows the loop ran during it and
  // that the read ended soon after: a timer never ticks more often than its period, so on a
  // loaded machine it only counts fewer, while a read that waited much longer counts more.
  OutsideOwns({{"UTF8_STRING", "never sent"}}, false);
  CountingTimer ticker;
  ticker.Start(20);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Thrown([] { MClipboard::Get(); }), "Error accessing system clipboard.");
  const auto took = std::chrono::steady_clock::now() - start;
  ticker.Stop();
  EXPECT_GE(took, std::chrono::milliseconds(950));
  EXPECT_GE(ticker.ticks, 3) << "timers ran while the read waited";
  EXPECT_LE(ticker.ticks, 2500 / 20) << "periods of the timer while the read waited";
}

// ---- Timers and modal loops on the poll loop ------------------------------------------------

struct TickLog : MEventTarget {
  explicit TickLog(runloop::RunLoop& loop) : m_Loop(loop) {}
  void Tick(MOnNotifyParams&) { m_Times.push_back(m_Loop.NowMs()); }
  runloop::RunLoop& m_Loop;
  std::vector<int64_t> m_Times;
};

TEST_F(X11Editor, TheHeartbeatTicksAtItsRateWhileXEventsArriveAndDuringAModalLoop) {
  EXPECT_EQ(MWindows::GetTimerPeriod(), 25);
  Win window({200, 150});
  OpenPainted(window, {100, 100});
  int moves = 0;
  // Another client moves the pointer over the window all the time.
  int left = 0, top = 0;
  Window child = 0;
  XTranslateCoordinates(m_Outside, m_System->GetViewId(window), DefaultRootWindow(m_Outside), 0, 0, &left, &top, &child);
  CountingTimer mover;
  mover.then = [&] {
    XTestFakeMotionEvent(m_Outside, DefaultScreen(m_Outside), left + 50 + (mover.ticks % 20), top + 50, 0);
    XFlush(m_Outside);
    ++moves;
  };
  mover.Start(3);
  TickLog log(m_Loop);
  MWindows::Instance->m_OnTimer.Add(&log, &TickLog::Tick);
  const long long handled = m_System->GetHandledEventCount();
  // The X events do not hold the heartbeat back for good: eleven ticks come (the cap is
  // only there for a loop that never ticks), and no faster than their period.
  m_Loop.RunUntil([&] { return log.m_Times.size() >= 11; }, 20000);
  ASSERT_GE(log.m_Times.size(), 11u);
  // Ten periods of 25 ms; the loop's clock counts whole milliseconds and a first tick that
  // came late against the fixed schedule (a loaded machine) shortens the span by as much,
  // so up to one period less is still the rate (ticking at any faster period gives far less).
  EXPECT_GE(log.m_Times[10] - log.m_Times[0], 225) << "ten periods of 25 ms";
  EXPECT_GE(m_System->GetHandledEventCount() - handled, 3) << "the X events were handled meanwhile";
  EXPECT_GE(moves, 3);

  // A modal window ended from a timer handler: the heartbeat ticks inside its loop (a modal
  // loop that ran no heartbeat would give none; a loaded machine gives fewer than the eight
  // of 200 ms).
  Win dialog({120, 80});
  dialog.CreateSystemWindow(MStringT<60>("Dialog"), 0, {300, 300}, dialog.m_Size, nullptr, 0);
  log.m_Times.clear();
  size_t ticksAtEnd = 0;
  CountingTimer ender;
  ender.then = [&] {
    ender.Stop();
    ticksAtEnd = log.m_Times.size();
    dialog.EndModal(MModalValue::Yes);
  };
  ender.Start(200);
  EXPECT_EQ(dialog.DoModal(), MModalValue::Yes);
  EXPECT_GE(ticksAtEnd, 2u);
  EXPECT_FALSE(dialog.HasControlFlag(MControlFlag::kRunningModally));
  mover.Stop();
  MWindows::Instance->m_OnTimer.Delete(&log);
  dialog.DestroySystemWindow();
}

// ---- A server that goes away ----------------------------------------------------------------

// An audio thread beside the GUI: filters blocks until told to stop.
class AudioThread {
 public:
  AudioThread()
      : m_Thread([this] {
          MFilterSVF filter;
          filter.Initialize(MFilterSVFType::LowPass, 0.0, 1000.0, 48000.0, 0.7);
          MFilterSVFState state{};
          std::vector<float> in(256, 0.5f), out(256);
          while (!m_Stop.load(std::memory_order_relaxed)) {
            MFilterSVFProcessSamplesFloatPtr(filter, state, in.data(), out.data(), 256);
            m_Last.store(out[255], std::memory_order_relaxed);
            m_Blocks.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
          }
        }) {}
  ~AudioThread() {
    m_Stop = true;
    m_Thread.join();
  }
  long Blocks() const { return m_Blocks.load(); }
  float Last() const { return m_Last.load(); }

 private:
  std::atomic<bool> m_Stop{false};
  std::atomic<long> m_Blocks{0};
  std::atomic<float> m_Last{0};
  std::thread m_Thread;
};

// The editor on an X server of its own, which the test ends (as a crash would) while the
// editor's window is open and painting: either a top-level window of ours, or a view that
// another client (the host) holds in its window.
class X11LostServer : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    m_Server = XServer::StartOwn();
    if (!m_Server->Ok()) GTEST_SKIP() << m_Server->Why();
    m_Host = XOpenDisplay(m_Server->Display().c_str());
    ASSERT_NE(m_Host, nullptr);
    // The host's own connection breaks too; what the host does then is its business (here:
    // nothing, and it is never used again).
    XSetIOErrorExitHandler(m_Host, [](Display*, void*) {}, nullptr);
    m_Started = true;
    m_OldGPU = MWindows::EnableGPU;
    m_Previous = runloop::SetMainLoop(&m_Loop);
    MWindows::AddReference();
    m_System = std::make_unique<MWindowSystemX11>(m_Server->Display().c_str());
    ASSERT_TRUE(m_System->IsAvailable());
    MWindows::Instance->Initialize(m_System.get());
  }
  void TearDown() override {
    if (!m_Started) return;
    ReleaseGui();
    runloop::SetMainLoop(m_Previous);
    MWindows::EnableGPU = m_OldGPU;
    // The host closes its broken connection quietly (Xlib's own handler would end the
    // process, which is the host's choice and not what this test is about).
    const XIOErrorHandler previous = XSetIOErrorHandler([](Display*) { return 0; });
    XCloseDisplay(m_Host);
    XSetIOErrorHandler(previous);
  }
  void ReleaseGui() {
    if (!m_System) return;
    MWindows::Instance->Finish();
    m_System.reset();
    MWindows::ReleaseReference();
  }
  bool Pump(const std::function<bool()>& done, int ms = 3000) {
    return m_Loop.RunUntil([&] { return done(); }, ms);
  }

  std::unique_ptr<XServer> m_Server;
  Display* m_Host = nullptr;
  bool m_Started = false;
  char m_OldGPU = 0;
  runloop::RunLoop m_Loop;
  runloop::RunLoop* m_Previous = nullptr;
  std::unique_ptr<MWindowSystemX11> m_System;
};

TEST_P(X11LostServer, TheProcessGoesOnWithAudioAndTheGuiWhileTheWindowsGoAsIfDestroyed) {
  const bool embedded = GetParam();
  // Through GLX when the server offers it, so that its contexts must go with a dead display.
  const bool openGL = gl::GlxAvailable(m_System->GetConnection().GetDisplay());
  if (openGL) {
    KeepGlDriversLoaded();
    MWindows::EnableGPU = 1;
  }
  auto window = std::make_unique<Win>(Point(160, 120));
  window->painter = [](MDrawer& drawer) { drawer.FillRectangle({0, 0, 159, 119}, MColor(20, 120, 200, 255), MColorOp::Copy); };
  ::Window host = 0;
  if (embedded) {
    host = XCreateSimpleWindow(m_Host, DefaultRootWindow(m_Host), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(m_Host, host);
    XSync(m_Host, False);
    window->CreateSystemWindow(MStringT<60>("Editor"), 0, {0, 0}, window->m_Size, nullptr, 1);
    m_System->SetSystemParent(*window, reinterpret_cast<void*>(host), nullptr);
    window->FirstInitialize();
    window->Show();
  } else {
    window->CreateSystemWindow(MStringT<60>("Editor"), 0, {40, 40}, window->m_Size, nullptr, 0);
    for (int flag : {MControlFlag::kDetectMinimalWidth, MControlFlag::kDetectMinimalHeight,
                     MControlFlag::kSizeFollowsMinimalSize, MControlFlag::kMoveToScreenCenter})
      window->SetControlFlag(flag, false);
    window->FirstInitialize();
    window->Show();
  }
  Pump([&] { return window->paints > 0; }, 500);
  ASSERT_NE(m_System->GetViewId(*window), 0u);
  if (openGL) {
    ASSERT_NE(m_System->GetViewGlContext(*window), nullptr);
  }
  MBitmap before;
  ASSERT_TRUE(m_System->GetScreenshot(*window, before));
  if (!embedded) {
    ASSERT_GT(window->paints, 0);
  }

  AudioThread audio;
  CountingTimer timer;
  timer.Start(10);
  ASSERT_TRUE(Pump([&] { return audio.Blocks() > 10 && timer.ticks > 2; }));

  // The server goes while a frame is asked for: the loop meets the broken connection.
  window->Invalidate();
  const int lost = x11::Connection::GetLostCount();
  m_Server->Kill();
  ASSERT_TRUE(Pump([&] { return m_System->IsConnectionLost(); })) << "the loop notices the lost connection";
  EXPECT_GT(x11::Connection::GetLostCount(), lost) << "the connection is counted as lost";
  EXPECT_TRUE(m_System->GetConnection().IsLost());
  EXPECT_FALSE(m_System->GetConnection().IsOpen());
  EXPECT_EQ(m_System->GetViewId(*window), 0u) << "the view is gone as if destroyed";
  EXPECT_EQ(m_System->GetViewGlContext(*window), nullptr);

  // The process goes on: the audio thread and the heartbeat run, and the loop does not spin
  // on the dead socket (it waits for the timers).
  // A loop that spins runs thousands of passes in the 100 ms; a loaded machine runs fewer.
  const long blocks = audio.Blocks();
  const int ticks = timer.ticks;
  ASSERT_TRUE(Pump([&] { return audio.Blocks() > blocks + 20 && timer.ticks > ticks + 5; }, 20000));
  EXPECT_GT(audio.Last(), 0.4f);
  long long passes = 0;
  m_Loop.RunUntil(
      [&] {
        ++passes;
        return false;
      },
      100);
  EXPECT_LT(passes, 50) << "the loop spins on the dead connection";

  // Later calls fail cleanly: painting, screenshots, moving, a modal dialog (cancelled at
  // once, as nobody can answer it), the clipboard (in memory again).
  window->Invalidate();
  m_System->ProcessPendingEvents();
  window->SetWindowPosition({60, 60});
  window->Hide();
  window->Show();
  Win dialog({120, 80});
  dialog.CreateSystemWindow(MStringT<60>("Dialog"), 0, {100, 100}, dialog.m_Size, nullptr, 0);
  EXPECT_EQ(dialog.DoModal(), MModalValue::Cancel);
  dialog.DestroySystemWindow();
  EXPECT_NE(&pasteboard::CurrentServer(), m_System->GetPasteboard());
  MClipboard::Set(Str("after the server"));
  EXPECT_EQ(Text(MClipboard::Get()), "after the server");

  // And the editor closes and the GUI root goes as usual (the sanitizer build checks the
  // memory of the contexts and connections).
  timer.Stop();
  window->DestroySystemWindow();
  window.reset();
  ReleaseGui();
  EXPECT_EQ(gl::GlobalGlxContext(), nullptr);
  EXPECT_EQ(gl::CurrentGlxContext(), nullptr);
  EXPECT_GT(audio.Blocks(), blocks + 20);
}

INSTANTIATE_TEST_SUITE_P(TopLevelOrEmbedded, X11LostServer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "EmbeddedInAnotherClientsWindow" : "OwnTopLevel");
                         });

// ---- Without an X server ---------------------------------------------------------------------

TEST(X11EditorWithoutDisplay, TheTestsReportSkippedWhenThereIsNeitherDisplayNorXvfb) {
  if (std::getenv("GLARVEX_X11_CHILD")) GTEST_SKIP() << "inside the child run";
  // This binary again, one X11 test, with no Xvfb on the path and no display.
  std::string command = "/usr/bin/env -u DISPLAY GLARVEX_X11_CHILD=1 PATH=/nonexistent /proc/" + std::to_string(getpid()) +
                        "/exe --gtest_filter=X11Editor.TheHeartbeat* 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  SKIPPED ] X11Editor.TheHeartbeat"), std::string::npos) << output;
  EXPECT_NE(output.find("no X server"), std::string::npos) << output;
}

}  // namespace
