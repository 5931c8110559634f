#include "platform/x11/Connection.h"

#include <dlfcn.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
// For the conversion of errors of one display; its min and max would hide std's.
#include <X11/Xlibint.h>
#undef min
#undef max
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/appkit/SystemLog.h"

namespace x11 {

namespace {

// ---- Errors --------------------------------------------------------------------------------
// Protocol errors of our displays are taken at each display: Xlib converts every error from
// the wire through a procedure of the display for its error code before any process-wide
// handler hears of it, and ours, set for every code, counts and logs the error there and
// reports it no further. So whatever a host or its toolkit does with the process's error
// handler (a handler set over the one before, Xlib's default put back, which ends the
// process) takes no error of ours, and that handler stays the host's alone.

// Xlib's conversion of an error of one code from the wire; false: it is not reported.
using WireToError = Bool (*)(Display*, XErrorEvent*, xError*);
constexpr int kErrorCodes = 256;

// A display of ours: the errors met on it so far, and the conversion of each code that it
// had before ours (an extension may have set its own), which still runs first.
struct OurDisplay {
  Display* display = nullptr;
  int errors = 0;
  WireToError earlier[kErrorCodes] = {};
};

// Our displays, and those of them whose connection was lost. Xlib calls the handlers on
// whichever thread met the error, so the lists are guarded (and nothing calls Xlib while it
// holds the lock: the conversions run with the display locked); the count lets a connection
// see that nothing was ever lost without taking the lock.
std::mutex g_Registry;
std::vector<std::unique_ptr<OurDisplay>> g_Ours;
std::vector<Display*> g_Lost;
std::atomic<int> g_LostCount{0};
std::atomic<int> g_ErrorCount{0};
std::atomic<unsigned long> g_LastErrorResource{0};
CursorHook g_CursorHook = nullptr;

// Under g_Registry.
OurDisplay* FindOurs(Display* display) {
  for (const auto& ours : g_Ours)
    if (ours->display == display) return ours.get();
  return nullptr;
}

bool IsOurs(Display* display) {
  std::lock_guard<std::mutex> lock(g_Registry);
  return FindOurs(display) != nullptr;
}

// The errors met so far on display; a request was refused when this rose over a round trip.
int ErrorsOf(Display* display) {
  std::lock_guard<std::mutex> lock(g_Registry);
  const OurDisplay* ours = FindOurs(display);
  return ours ? ours->errors : 0;
}

Bool OnWireError(Display* display, XErrorEvent* error, xError* wire) {
  WireToError earlier = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_Registry);
    const OurDisplay* ours = FindOurs(display);
    if (!ours) return True;
    earlier = ours->earlier[error->error_code];
  }
  if (earlier && !earlier(display, error, wire)) return False;
  {
    std::lock_guard<std::mutex> lock(g_Registry);
    if (OurDisplay* ours = FindOurs(display)) ++ours->errors;
  }
  char text[160] = {0};
  XGetErrorText(display, error->error_code, text, sizeof text - 1);
  char line[320];
  std::snprintf(line, sizeof line, "X error: %s (request %d.%d, resource 0x%lx)", text, error->request_code,
                error->minor_code, error->resourceid);
  appkit::SystemLog(line);
  g_LastErrorResource.store(error->resourceid, std::memory_order_relaxed);
  g_ErrorCount.fetch_add(1, std::memory_order_release);
  return False;
}

void MarkLost(Display* display) {
  {
    std::lock_guard<std::mutex> lock(g_Registry);
    if (std::find(g_Lost.begin(), g_Lost.end(), display) != g_Lost.end()) return;
    g_Lost.push_back(display);
    g_LostCount.fetch_add(1, std::memory_order_release);
  }
  appkit::SystemLog("X connection lost: its windows are gone");
}

// ---- Our place in Xlib's IO error handler chain --------------------------------------------
// A broken connection has no such hook of its display: Xlib calls the process's one IO
// error handler and then the display's exit handler, and Xlib's default handler ends the
// process, as toolkits' own do. So ours must be on top: each display of ours that opens, and
// each window made on one (an editor opening again on a display that stayed open), puts it
// there again when it is not (a host's toolkit set its own over it, or put Xlib's default
// back); it marks our connections lost and passes breaks of other connections on to the
// handler it replaced.
//
// A host may load this library more than once (its VST2 file and its VST3 bundle are two
// files, so two copies with their own globals), and each copy puts its own handler on top of
// whatever is there, so the chain can hold ours below another copy's, or below a toolkit's,
// which then pass breaks on into this copy.
//
// Each time ours goes on top it remembers the handler it replaced, the latest last: ours can
// then be in the chain more than once, on top and again below a handler that passes on to
// where ours was before. A break that comes back to ours on the same thread while ours
// passes it on came through the handler replaced last, so it goes on to the one replaced
// before that, and so on down: the chain ends, however often ours went back on top.
//
// Handing back: when the last display of ours closes, ours is taken out where it is on top;
// that is the one place from which nothing else can lead to it, and the handler it replaced
// comes back. Where ours is below another, or may still be (it went on top more than once),
// it stays, passing breaks on, and this copy stays loaded from then on: the handler above
// may call it at any time, and a host that unloads us must not leave that call going into
// code that is gone.
//
// The chain keeps every handler ours replaced, in order, however often a host put its own
// over ours: one left out would never hear of a break that the ones above pass on. A break
// finds the one it goes on to under the lock, and calls it without: that one may come back
// into ours.
std::mutex g_Chain;
std::vector<XIOErrorHandler> g_Replaced;  // under g_Chain
bool g_Pinned = false;
// The connection whose break this thread passes on, and how often it came back so far.
thread_local Display* t_Passing = nullptr;
thread_local int t_ComeBack = 0;

// The server went away (or the socket broke). The connection is marked lost, and control
// goes back to the call that met the error, which then fails.
int OnIOError(Display* display) {
  if (IsOurs(display)) {
    MarkLost(display);
    return 0;
  }
  if (t_Passing != display) {
    t_Passing = display;
    t_ComeBack = 0;
  }
  XIOErrorHandler next = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_Chain);
    const int place = static_cast<int>(g_Replaced.size()) - 1 - t_ComeBack;
    if (place < 0) return 0;
    next = g_Replaced[static_cast<size_t>(place)];
  }
  ++t_ComeBack;
  const int result = next(display);
  if (--t_ComeBack == 0) t_Passing = nullptr;
  return result;
}

// Called by Xlib after the handler above for our displays only; its default ends the
// process. Marks the connection lost also where another handler took the break. Xlib locks
// the display for the thread that met the break, to keep the others out while the process
// ends; as it goes on, that lock is given back, or the thread that closes the display (the
// host's, where the message thread met the break) would wait for it for ever.
void OnIOErrorExit(Display* display, void*) {
  MarkLost(display);
  XUnlockDisplay(display);
}

// From now on a host's dlclose leaves this copy where it is (the process keeps it until it
// ends). In a program that has us linked in there is nothing to unload.
void StayLoaded() {
  if (g_Pinned) return;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OnIOError), &info) || !info.dli_fname || !*info.dli_fname) return;
  g_Pinned = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
  if (g_Pinned) appkit::SystemLog("X IO error handler below another one: the library stays loaded");
}

// Xlib answers the handler on top only by replacing it: ours goes on top, and what it
// replaced is remembered unless it was ours.
void PutHandlerOnTop() {
  std::lock_guard<std::mutex> lock(g_Chain);
  g_Replaced.reserve(g_Replaced.size() + 1);  // so that what ours replaces always has its place
  const XIOErrorHandler top = XSetIOErrorHandler(OnIOError);
  if (top != OnIOError) g_Replaced.push_back(top);
}

// The handler ours replaced last goes up first, and the one found on top is put back when
// that was not ours. Ours on top with nothing remembered (put back by a handler that had
// replaced it) gives way to Xlib's default.
void HandBackHandler() {
  std::lock_guard<std::mutex> lock(g_Chain);
  const size_t places = g_Replaced.size();
  const XIOErrorHandler top = XSetIOErrorHandler(places ? g_Replaced.back() : nullptr);
  if (top != OnIOError) {
    XSetIOErrorHandler(top);
    if (places) StayLoaded();
    return;
  }
  if (places) g_Replaced.pop_back();
  if (places > 1) StayLoaded();
}

void Register(Display* display) {
  if (IsOurs(display)) return;
  PutHandlerOnTop();
  auto ours = std::make_unique<OurDisplay>();
  ours->display = display;
  for (int code = 1; code < kErrorCodes; ++code) ours->earlier[code] = XESetWireToError(display, code, OnWireError);
  XSetIOErrorExitHandler(display, OnIOErrorExit, nullptr);
  std::lock_guard<std::mutex> lock(g_Registry);
  g_Ours.push_back(std::move(ours));
}

// Once the display is closed: its conversions and exit handler went with it.
void Unregister(Display* display) {
  std::unique_ptr<OurDisplay> gone;
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(g_Registry);
    const auto found = std::find_if(g_Ours.begin(), g_Ours.end(), [display](const auto& ours) { return ours->display == display; });
    if (found == g_Ours.end()) return;
    gone = std::move(*found);
    g_Ours.erase(found);
    g_Lost.erase(std::remove(g_Lost.begin(), g_Lost.end(), display), g_Lost.end());
    last = g_Ours.empty();
  }
  if (last) HandBackHandler();
}

constexpr unsigned kButtonMasks = Button1Mask | Button2Mask | Button3Mask;

uint32_t ButtonBit(unsigned button) {
  switch (button) {
    case 1: return appkit::kPressedLeft;
    case 2: return appkit::kPressedOther;
    case 3: return appkit::kPressedRight;
    default: return 0;
  }
}

std::u16string Latin1(const char* bytes, int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
  return text;
}

int Shift(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }
int Bits(unsigned long mask) { return std::popcount(mask); }

// Events a view listens to.
constexpr long kViewEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                             EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                             StructureNotifyMask;
// A window manager may give the focus to the top-level itself: keys typed while the pointer
// is outside the window then come to the top-level.
constexpr long kTopLevelEvents = StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask;

}  // namespace

struct Connection::Shm {
  XShmSegmentInfo info{};
  size_t capacity = 0;
};

uint32_t ModifierFlags(unsigned state) {
  uint32_t flags = 0;
  if (state & ShiftMask) flags |= appkit::kShiftKeyMask;
  if (state & ControlMask) flags |= appkit::kCommandKeyMask;
  if (state & Mod1Mask) flags |= appkit::kOptionKeyMask;
  return flags;
}

uint32_t PressedButtons(unsigned state) {
  uint32_t pressed = 0;
  if (state & Button1Mask) pressed |= appkit::kPressedLeft;
  if (state & Button2Mask) pressed |= appkit::kPressedOther;
  if (state & Button3Mask) pressed |= appkit::kPressedRight;
  return pressed;
}

bool KeysymToAppKit(unsigned long keysym, const std::u16string& text, std::u16string& characters, uint16_t& keyCode) {
  keyCode = 0;
  auto one = [&characters](char16_t c) {
    characters.assign(1, c);
    return true;
  };
  // Keypad keys carry the hardware numbers of the ANSI keypad.
  auto keypad = [&](char16_t c, uint16_t code) {
    keyCode = code;
    return one(c);
  };
  if (keysym >= XK_F1 && keysym <= XK_F35) return one(static_cast<char16_t>(appkit::kF1FunctionKey + (keysym - XK_F1)));
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
    static constexpr uint16_t kDigits[10] = {0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5B, 0x5C};
    return keypad(static_cast<char16_t>(u'0' + (keysym - XK_KP_0)), kDigits[keysym - XK_KP_0]);
  }
  switch (keysym) {
    case XK_Up:
    case XK_KP_Up: return one(appkit::kUpArrowFunctionKey);
    case XK_Down:
    case XK_KP_Down: return one(appkit::kDownArrowFunctionKey);
    case XK_Left:
    case XK_KP_Left: return one(appkit::kLeftArrowFunctionKey);
    case XK_Right:
    case XK_KP_Right: return one(appkit::kRightArrowFunctionKey);
    case XK_Insert:
    case XK_KP_Insert: return one(appkit::kInsertFunctionKey);
    case XK_Delete:
    case XK_KP_Delete: return one(appkit::kDeleteFunctionKey);
    case XK_Home:
    case XK_KP_Home: return one(appkit::kHomeFunctionKey);
    case XK_Begin:
    case XK_KP_Begin: return one(appkit::kBeginFunctionKey);
    case XK_End:
    case XK_KP_End: return one(appkit::kEndFunctionKey);
    case XK_Prior:
    case XK_KP_Prior: return one(appkit::kPageUpFunctionKey);
    case XK_Next:
    case XK_KP_Next: return one(appkit::kPageDownFunctionKey);
    case XK_Print: return one(appkit::kPrintScreenFunctionKey);
    case XK_Help: return one(appkit::kHelpFunctionKey);
    case XK_BackSpace: return one(8);
    case XK_Tab:
    case XK_KP_Tab: return one(9);
    case XK_ISO_Left_Tab: return one(25);
    case XK_Return: return one(13);
    case XK_Escape: return one(27);
    case XK_KP_Space: return one(u' ');
    case XK_KP_Enter: return keypad(13, 0x4C);
    case XK_KP_Add: return keypad(u'+', 0x45);
    case XK_KP_Subtract: return keypad(u'-', 0x4E);
    case XK_KP_Multiply: return keypad(u'*', 0x43);
    case XK_KP_Divide: return keypad(u'/', 0x4B);
    case XK_KP_Decimal: return keypad(u'.', 0x41);
    default: break;
  }
  if (!text.empty()) {
    characters = text;
    return true;
  }
  if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
    return one(static_cast<char16_t>(keysym));
  // Keysyms that name a Unicode character directly.
  if ((keysym & 0xff000000) == 0x01000000 && (keysym & 0xffffff) < 0x10000)
    return one(static_cast<char16_t>(keysym & 0xffff));
  return false;
}

// ---- Connection --------------------------------------------------------------------------

Connection::Connection(const char* displayName) {
  // Our handlers only with a display of ours: a connection that never opened has nothing
  // to close that would hand them back.
  m_Display = XOpenDisplay(displayName && *displayName ? displayName : nullptr);
  if (!m_Display) return;
  Register(m_Display);
  m_Screen = DefaultScreen(m_Display);
  m_Root = RootWindow(m_Display, m_Screen);
  Visual* visual = DefaultVisual(m_Display, m_Screen);
  m_VisualPtr = visual;
  m_Visual.depth = DefaultDepth(m_Display, m_Screen);
  m_Visual.redMask = visual->red_mask;
  m_Visual.greenMask = visual->green_mask;
  m_Visual.blueMask = visual->blue_mask;
  m_ShmOffered = XShmQueryExtension(m_Display) == True;
  m_ShmAvailable = m_ShmOffered;
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  m_HasRandr = XRRQueryExtension(m_Display, &eventBase, &errorBase) && XRRQueryVersion(m_Display, &major, &minor) &&
               (major > 1 || (major == 1 && minor >= 5));
  m_WmProtocols = XInternAtom(m_Display, "WM_PROTOCOLS", False);
  m_WmDeleteWindow = XInternAtom(m_Display, "WM_DELETE_WINDOW", False);
  m_MotifHints = XInternAtom(m_Display, "_MOTIF_WM_HINTS", False);
  m_NetActiveWindow = XInternAtom(m_Display, "_NET_ACTIVE_WINDOW", False);
  m_XEmbedInfo = XInternAtom(m_Display, "_XEMBED_INFO", False);
  m_XEmbed = XInternAtom(m_Display, "_XEMBED", False);
  m_NetWmName = XInternAtom(m_Display, "_NET_WM_NAME", False);
  m_Utf8String = XInternAtom(m_Display, "UTF8_STRING", False);
  int fixesMajor = 0, fixesMinor = 0;
  m_HasXFixes = XFixesQueryExtension(m_Display, &eventBase, &errorBase) &&
                XFixesQueryVersion(m_Display, &fixesMajor, &fixesMinor) && fixesMajor >= 4;
}

Connection::~Connection() {
  if (!m_Display) return;
  // A lost connection is only freed: nothing goes to the server any more.
  const bool live = IsOpen();
  if (m_Shm) {
    if (m_Shm->capacity && live) {
      XShmDetach(m_Display, &m_Shm->info);
      XSync(m_Display, False);
    }
    if (m_Shm->capacity) shmdt(m_Shm->info.shmaddr);
    delete m_Shm;
  }
  if (live) {
    if (m_CursorHidden) ShowCursor();
    for (const auto& cursor : m_Cursors) XFreeCursor(m_Display, cursor.first);
  }
  // Our errors are ours until the display is gone: closing sends what was still buffered.
  XCloseDisplay(m_Display);
  Unregister(m_Display);
}

void Connection::UseSharedMemory(bool use) { m_ShmAvailable = use && m_ShmOffered; }

int Connection::GetFd() const { return m_Display ? ConnectionNumber(m_Display) : -1; }

void Connection::AdoptDisplay(_XDisplay* display) {
  if (!display) return;
  Register(display);
}

void Connection::ForgetDisplay(_XDisplay* display) { Unregister(display); }

bool Connection::IsLost(_XDisplay* display) {
  if (!display || g_LostCount.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(g_Registry);
  return std::find(g_Lost.begin(), g_Lost.end(), display) != g_Lost.end();
}

int Connection::GetLostCount() { return g_LostCount.load(std::memory_order_acquire); }

int Connection::GetErrorCount() { return g_ErrorCount.load(std::memory_order_acquire); }
unsigned long Connection::GetLastErrorResource() { return g_LastErrorResource.load(std::memory_order_relaxed); }

std::vector<Monitor> Connection::GetMonitors() {
  if (!IsOpen()) return {};
  std::vector<Monitor> monitors;
  if (m_HasRandr) {
    int count = 0;
    if (XRRMonitorInfo* info = XRRGetMonitors(m_Display, m_Root, True, &count)) {
      for (int i = 0; i < count; ++i)
        monitors.push_back({{info[i].x, info[i].y, info[i].width, info[i].height}, info[i].primary != 0});
      XRRFreeMonitors(info);
    }
  }
  if (monitors.empty())
    monitors.push_back({{0, 0, DisplayWidth(m_Display, m_Screen), DisplayHeight(m_Display, m_Screen)}, true});
  std::stable_partition(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.primary; });
  return monitors;
}

WindowId Connection::CreateTopLevel(const Rect& rect, bool popup, const std::string& title) {
  if (!IsOpen()) return 0;
  PutHandlerOnTop();
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.colormap = DefaultColormap(m_Display, m_Screen);
  attributes.override_redirect = popup ? True : False;
  attributes.event_mask = kTopLevelEvents;
  const Window window =
      XCreateWindow(m_Display, m_Root, rect.x, rect.y, static_cast<unsigned>(std::max(1, rect.width)),
                    static_cast<unsigned>(std::max(1, rect.height)), 0, m_Visual.depth, InputOutput,
                    static_cast<Visual*>(m_VisualPtr), CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask,
                    &attributes);
  if (!popup) {
    Atom protocols[] = {m_WmDeleteWindow};
    XSetWMProtocols(m_Display, window, protocols, 1);
    // Motif hints: the decorations field is valid, and there are none.
    const long hints[5] = {2, 0, 0, 0, 0};
    XChangeProperty(m_Display, window, m_MotifHints, m_MotifHints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
    // The window manager keeps the place we ask for.
    XSizeHints size{};
    size.flags = USPosition | PPosition;
    size.x = rect.x;
    size.y = rect.y;
    XSetWMNormalHints(m_Display, window, &size);
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(m_Display, window, &wm);
  }
  SetTitle(window, title);
  return window;
}

WindowId Connection::CreateChild(WindowId parent, const Rect& rect) {
  if (!IsOpen()) return 0;
  PutHandlerOnTop();
  XSetWindowAttributes attributes{};
  attributes.background_pixmap = None;
  attributes.border_pixel = 0;
  attributes.colormap = DefaultColormap(m_Display, m_Screen);
  attributes.event_mask = kViewEvents;
  return XCreateWindow(m_Display, parent ? parent : m_Root, rect.x, rect.y,
                       static_cast<unsigned>(std::max(1, rect.width)), static_cast<unsigned>(std::max(1, rect.height)),
                       0, m_Visual.depth, InputOutput, static_cast<Visual*>(m_VisualPtr),
                       CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
}

void Connection::DestroyWindow(WindowId window) {
  if (!IsOpen()) return;
  if (window) XDestroyWindow(m_Display, window);
  XFlush(m_Display);
}

void Connection::SetTitle(WindowId window, const std::string& utf8) {
  if (!IsOpen()) return;
  XStoreName(m_Display, window, utf8.c_str());
  XChangeProperty(m_Display, window, m_NetWmName, m_Utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

void Connection::Map(WindowId window) {
  if (IsOpen()) XMapWindow(m_Display, window);
}
void Connection::Unmap(WindowId window) {
  if (IsOpen()) XUnmapWindow(m_Display, window);
}
void Connection::Iconify(WindowId window) {
  if (IsOpen()) XIconifyWindow(m_Display, window, m_Screen);
}

void Connection::MoveResize(WindowId window, const Rect& rect) {
  if (!IsOpen()) return;
  XMoveResizeWindow(m_Display, window, rect.x, rect.y, static_cast<unsigned>(std::max(1, rect.width)),
                    static_cast<unsigned>(std::max(1, rect.height)));
}

void Connection::Move(WindowId window, int x, int y) {
  if (IsOpen()) XMoveWindow(m_Display, window, x, y);
}

void Connection::Resize(WindowId window, int width, int height) {
  if (!IsOpen()) return;
  XResizeWindow(m_Display, window, static_cast<unsigned>(std::max(1, width)), static_cast<unsigned>(std::max(1, height)));
}

void Connection::Reparent(WindowId window, WindowId parent, int x, int y) {
  if (!IsOpen()) return;
  XReparentWindow(m_Display, window, parent ? parent : m_Root, x, y);
}

void Connection::SetXEmbedInfo(WindowId window, unsigned long flags) {
  if (!IsOpen()) return;
  const long info[2] = {0, static_cast<long>(flags)};
  XChangeProperty(m_Display, window, m_XEmbedInfo, m_XEmbedInfo, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);
}

bool Connection::IsShown(WindowId window) {
  if (!IsOpen()) return false;
  XWindowAttributes attributes{};
  return XGetWindowAttributes(m_Display, window, &attributes) && attributes.map_state == IsViewable;
}

bool Connection::GrabPointer(WindowId window) {
  if (!IsOpen() || !window) return false;
  constexpr unsigned kGrabbedEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  const int result =
      XGrabPointer(m_Display, window, True, kGrabbedEvents, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  XFlush(m_Display);
  return result == GrabSuccess;
}

void Connection::UngrabPointer() {
  if (!IsOpen()) return;
  XUngrabPointer(m_Display, CurrentTime);
  XFlush(m_Display);
}

void Connection::Activate(WindowId window, WindowId focus) {
  if (!IsOpen()) return;
  XRaiseWindow(m_Display, window);
  if (focus && IsShown(focus)) XSetInputFocus(m_Display, focus, RevertToParent, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = m_NetActiveWindow;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // from an application
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(m_Display, m_Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(m_Display);
}

void Connection::RequestFocus(WindowId window, WindowId embedder, bool xembed, unsigned long time) {
  if (!IsOpen() || !window) return;
  if (xembed && embedder) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = embedder;
    event.xclient.message_type = m_XEmbed;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(time);
    event.xclient.data.l[1] = 3;  // XEMBED_REQUEST_FOCUS
    XSendEvent(m_Display, embedder, False, NoEventMask, &event);
  } else if (IsShown(window)) {
    XSetInputFocus(m_Display, window, RevertToParent, time ? time : CurrentTime);
  }
  XFlush(m_Display);
}

void Connection::ReturnFocus(WindowId window, WindowId embedder, unsigned long time) {
  if (!IsOpen() || !embedder) return;
  // Only a focus that is still ours goes back: the user may have moved on meanwhile.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(m_Display, &focus, &revert);
  if (focus == window && IsShown(embedder))
    XSetInputFocus(m_Display, embedder, RevertToParent, time ? time : CurrentTime);
  XFlush(m_Display);
}

void Connection::StartMove(WindowId window, int rootX, int rootY, unsigned button) {
  if (!IsOpen()) return;
  if (!window) return;
  XUngrabPointer(m_Display, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_Display, "_NET_WM_MOVERESIZE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = rootX;
  event.xclient.data.l[1] = rootY;
  event.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
  event.xclient.data.l[3] = static_cast<long>(button);
  event.xclient.data.l[4] = 1;  // from a normal application
  XSendEvent(m_Display, m_Root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(m_Display);
}

bool Connection::GetRootGeometry(WindowId window, Rect& rect) {
  if (!IsOpen()) return false;
  Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(m_Display, window, &root, &x, &y, &width, &height, &border, &depth)) return false;
  if (!XTranslateCoordinates(m_Display, window, m_Root, 0, 0, &x, &y, &child)) return false;
  rect = {x, y, static_cast<int>(width), static_cast<int>(height)};
  return true;
}

void Connection::RequestExpose(WindowId window, const Rect& rect) {
  if (!IsOpen()) return;
  XClearArea(m_Display, window, rect.x, rect.y, static_cast<unsigned>(std::max(0, rect.width)),
             static_cast<unsigned>(std::max(0, rect.height)), True);
  XFlush(m_Display);
}

std::vector<Rect> Connection::TakeExposes(WindowId window) {
  if (!IsOpen()) return {};
  XSync(m_Display, False);
  std::vector<Rect> rects;
  XEvent event;
  while (XCheckTypedWindowEvent(m_Display, window, Expose, &event))
    rects.push_back({event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height});
  return rects;
}

bool Connection::QueryPointer(PointerState& state) {
  if (!IsOpen()) return false;
  Window root = 0, child = 0;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  if (!XQueryPointer(m_Display, m_Root, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
  state.rootX = rootX;
  state.rootY = rootY;
  state.pressedButtons = PressedButtons(mask);
  state.modifierFlags = ModifierFlags(mask);
  return true;
}

void Connection::HideCursor() {
  if (!IsOpen()) return;
  if (m_CursorHidden || !m_HasXFixes) return;
  XFixesHideCursor(m_Display, m_Root);
  XFlush(m_Display);
  m_CursorHidden = true;
}

void Connection::ShowCursor() {
  if (!m_CursorHidden) return;
  if (!IsOpen()) {
    m_CursorHidden = false;
    return;
  }
  XFixesShowCursor(m_Display, m_Root);
  XFlush(m_Display);
  m_CursorHidden = false;
}

bool Connection::WarpPointer(int rootX, int rootY) {
  if (!IsOpen()) return false;
  const int errors = ErrorsOf(m_Display);
  XWarpPointer(m_Display, None, m_Root, 0, 0, 0, 0, rootX, rootY);
  XSync(m_Display, False);
  return ErrorsOf(m_Display) == errors;
}

int Connection::DropPointerMotion() {
  if (!IsOpen()) return 0;
  XSync(m_Display, False);
  int dropped = 0;
  XEvent event;
  while (XCheckTypedEvent(m_Display, MotionNotify, &event)) ++dropped;
  return dropped;
}

// ---- Cursors ------------------------------------------------------------------------------

CursorHook Connection::SetCursorHook(CursorHook hook) {
  CursorHook old = g_CursorHook;
  g_CursorHook = hook;
  return old;
}

const CursorInfo* Connection::FindCursor(unsigned long cursor) const {
  for (const auto& entry : m_Cursors)
    if (entry.first == cursor) return &entry.second;
  return nullptr;
}

unsigned long Connection::StandardCursor(appkit::StandardCursor shape) {
  if (!IsOpen()) return 0;
  const int index = static_cast<int>(shape);
  if (index < 0 || index >= 8) return 0;
  if (m_StandardCursors[index]) return m_StandardCursors[index];
  CursorInfo info;
  Cursor cursor = 0;
  if (shape == appkit::StandardCursor::kClosedHand) {
    for (const char* name : {"closedhand", "grabbing"}) {
      cursor = XcursorLibraryLoadCursor(m_Display, name);
      if (cursor) {
        info.source = CursorSource::kTheme;
        info.name = name;
        break;
      }
    }
  }
  if (!cursor) {
    switch (shape) {
      case appkit::StandardCursor::kCrosshair: info.glyph = XC_crosshair; break;
      case appkit::StandardCursor::kIBeam: info.glyph = XC_xterm; break;
      case appkit::StandardCursor::kPointingHand: info.glyph = XC_hand2; break;
      case appkit::StandardCursor::kClosedHand: info.glyph = XC_fleur; break;
      case appkit::StandardCursor::kResizeLeftRight: info.glyph = XC_sb_h_double_arrow; break;
      case appkit::StandardCursor::kResizeUpDown: info.glyph = XC_sb_v_double_arrow; break;
      default: info.glyph = XC_left_ptr; break;
    }
    cursor = XCreateFontCursor(m_Display, info.glyph);
  }
  if (!cursor) return 0;
  m_Cursors.emplace_back(cursor, info);
  m_StandardCursors[index] = cursor;
  if (g_CursorHook) g_CursorHook(CursorAction::kMade, 0, info);
  return cursor;
}

unsigned long Connection::ImageCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
  if (!IsOpen()) return 0;
  if (!argb || width < 1 || height < 1) return 0;
  XcursorImage* image = XcursorImageCreate(width, height);
  if (!image) return 0;
  image->xhot = static_cast<XcursorDim>(std::clamp(hotX, 0, width - 1));
  image->yhot = static_cast<XcursorDim>(std::clamp(hotY, 0, height - 1));
  std::memcpy(image->pixels, argb, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  const Cursor cursor = XcursorImageLoadCursor(m_Display, image);
  XcursorImageDestroy(image);
  if (!cursor) return 0;
  CursorInfo info;
  info.source = CursorSource::kImage;
  info.width = width;
  info.height = height;
  info.hotX = hotX;
  info.hotY = hotY;
  m_Cursors.emplace_back(cursor, info);
  if (g_CursorHook) g_CursorHook(CursorAction::kMade, 0, info);
  return cursor;
}

void Connection::FreeCursor(unsigned long cursor) {
  if (!cursor) return;
  for (unsigned long& standard : m_StandardCursors)
    if (standard == cursor) return;
  m_Cursors.erase(std::remove_if(m_Cursors.begin(), m_Cursors.end(),
                                 [cursor](const std::pair<unsigned long, CursorInfo>& entry) {
                                   return entry.first == cursor;
                                 }),
                  m_Cursors.end());
  if (!IsOpen()) return;
  XFreeCursor(m_Display, cursor);
  XFlush(m_Display);
}

void Connection::DefineCursor(WindowId window, unsigned long cursor) {
  if (!IsOpen()) return;
  if (!window) return;
  XDefineCursor(m_Display, window, cursor);
  XFlush(m_Display);
  if (g_CursorHook)
    if (const CursorInfo* info = FindCursor(cursor)) g_CursorHook(CursorAction::kShown, window, *info);
}

int Connection::Pending() { return IsOpen() ? XPending(m_Display) : 0; }
int Connection::Queued() const { return IsOpen() ? XQLength(m_Display) : 0; }
void Connection::Flush() {
  if (IsOpen()) XFlush(m_Display);
}
void Connection::Sync() {
  if (IsOpen()) XSync(m_Display, False);
}

void Connection::NextEvent(Event& event) {
  event = Event();
  // Xlib reads from a queue that a lost connection never fills again, and one lost while
  // XNextEvent waits leaves it empty: only an event already queued is taken.
  if (!IsOpen() || (XQLength(m_Display) == 0 && XPending(m_Display) == 0)) return;
  XEvent xevent;
  XNextEvent(m_Display, &xevent);
  if (!IsOpen()) return;
  Translate(&xevent, event);
}

void Connection::Translate(void* raw, Event& event) {
  XEvent& xevent = *static_cast<XEvent*>(raw);
  event.window = xevent.xany.window;
  event.synthetic = xevent.xany.send_event != 0;
  switch (xevent.type) {
    case ButtonPress:
    case ButtonRelease: TranslateButton(&xevent.xbutton, xevent.type == ButtonPress, event); break;
    case MotionNotify: {
      const XMotionEvent& m = xevent.xmotion;
      event.type = EventType::kInput;
      const bool held = (m.state & kButtonMasks) != 0;
      event.input.kind = held ? appkit::EventKind::kDragged : appkit::EventKind::kMoved;
      event.input.button = (m.state & Button1Mask)   ? appkit::Button::kLeft
                           : (m.state & Button3Mask) ? appkit::Button::kRight
                           : held                    ? appkit::Button::kOther
                                                     : appkit::Button::kLeft;
      event.input.modifierFlags = ModifierFlags(m.state);
      event.pressedButtons = PressedButtons(m.state);
      event.x = m.x;
      event.y = m.y;
      break;
    }
    case EnterNotify:
    case LeaveNotify: {
      const XCrossingEvent& c = xevent.xcrossing;
      if (c.mode != NotifyNormal) break;
      event.type = xevent.type == EnterNotify ? EventType::kEnter : EventType::kLeave;
      event.x = c.x;
      event.y = c.y;
      event.pressedButtons = PressedButtons(c.state);
      event.input.modifierFlags = ModifierFlags(c.state);
      break;
    }
    case KeyPress:
    case KeyRelease: TranslateKey(&xevent.xkey, event); break;
    case Expose:
      event.type = EventType::kExpose;
      event.rect = {xevent.xexpose.x, xevent.xexpose.y, xevent.xexpose.width, xevent.xexpose.height};
      break;
    case ConfigureNotify: {
      const XConfigureEvent& c = xevent.xconfigure;
      event.type = EventType::kConfigure;
      event.window = c.window;
      event.rect = {c.x, c.y, c.width, c.height};
      break;
    }
    case FocusIn:
    case FocusOut: {
      const XFocusChangeEvent& f = xevent.xfocus;
      // Grabs of the keyboard and the pointer's own focus are not a change of the window's
      // focus.
      if (f.mode == NotifyGrab || f.mode == NotifyUngrab || f.detail == NotifyPointer) break;
      // Focus that moves between a window and its children stays inside it.
      if (f.detail == NotifyInferior || f.detail == NotifyVirtual || f.detail == NotifyNonlinearVirtual) break;
      event.type = xevent.type == FocusIn ? EventType::kFocusIn : EventType::kFocusOut;
      break;
    }
    case ClientMessage:
      if (xevent.xclient.format != 32) break;
      if (xevent.xclient.message_type == m_WmProtocols &&
          static_cast<unsigned long>(xevent.xclient.data.l[0]) == m_WmDeleteWindow)
        event.type = EventType::kDeleteRequest;
      // An embedder that keeps the real focus itself tells its client of the focus by
      // XEmbed messages (opcodes 4 and 5).
      if (xevent.xclient.message_type == m_XEmbed && xevent.xclient.data.l[1] == 4) event.type = EventType::kFocusIn;
      if (xevent.xclient.message_type == m_XEmbed && xevent.xclient.data.l[1] == 5) event.type = EventType::kFocusOut;
      if (xevent.xclient.message_type == m_XEmbed && xevent.xclient.data.l[1] == 0) event.type = EventType::kEmbedded;
      break;
    case DestroyNotify:
      event.type = EventType::kDestroyed;
      event.window = xevent.xdestroywindow.window;
      break;
    case MappingNotify: XRefreshKeyboardMapping(&xevent.xmapping); break;
    default: break;
  }
}

void Connection::TranslateButton(void* raw, bool press, Event& event) {
  const XButtonEvent& b = *static_cast<XButtonEvent*>(raw);
  event.x = b.x;
  event.y = b.y;
  event.time = b.time;
  event.input.modifierFlags = ModifierFlags(b.state);
  if (b.button == 4 || b.button == 5) {
    // The wheel: one press per notch, its release means nothing.
    if (!press) return;
    event.type = EventType::kInput;
    event.input.kind = appkit::EventKind::kWheel;
    event.input.deltaY = b.button == 4 ? 1.0 : -1.0;
    event.pressedButtons = PressedButtons(b.state);
    return;
  }
  const uint32_t bit = ButtonBit(b.button);
  if (!bit) return;
  event.type = EventType::kInput;
  event.input.kind = press ? appkit::EventKind::kButtonDown : appkit::EventKind::kButtonUp;
  event.input.button = b.button == 1 ? appkit::Button::kLeft : b.button == 3 ? appkit::Button::kRight : appkit::Button::kOther;
  // The state is the one before the event: a press adds its button, a release takes it away.
  event.pressedButtons = press ? (PressedButtons(b.state) | bit) : (PressedButtons(b.state) & ~bit);
  if (!press) {
    event.input.clickCount = std::max(1, m_ClickCount);
    return;
  }
  const bool again = m_ClickCount > 0 && b.button == m_LastButton && b.window == m_LastPressWindow &&
                     b.time - m_LastPressTime <= kDoubleClickTime && std::abs(b.x - m_LastPressX) <= kDoubleClickDistance &&
                     std::abs(b.y - m_LastPressY) <= kDoubleClickDistance;
  m_ClickCount = again ? m_ClickCount + 1 : 1;
  m_LastButton = b.button;
  m_LastPressWindow = b.window;
  m_LastPressTime = b.time;
  m_LastPressX = b.x;
  m_LastPressY = b.y;
  event.input.clickCount = m_ClickCount;
}

void Connection::TranslateKey(void* raw, Event& event) {
  XKeyEvent key = *static_cast<XKeyEvent*>(raw);
  event.x = key.x;
  event.y = key.y;
  event.input.modifierFlags = ModifierFlags(key.state);
  event.pressedButtons = PressedButtons(key.state);
  // The characters as the key gives them with Shift (and the locks) only, as the other
  // modifiers are reported apart.
  key.state &= ~static_cast<unsigned>(ControlMask | Mod1Mask | Mod4Mask);
  char buffer[32];
  KeySym keysym = NoSymbol;
  const int count = XLookupString(&key, buffer, sizeof buffer, &keysym, nullptr);
  std::u16string characters;
  uint16_t keyCode = 0;
  if (!KeysymToAppKit(keysym, Latin1(buffer, std::max(0, count)), characters, keyCode)) return;
  event.type = EventType::kInput;
  event.input.kind = key.type == KeyPress ? appkit::EventKind::kKeyDown : appkit::EventKind::kKeyUp;
  event.input.characters = characters;
  event.input.keyCode = keyCode;
}

// ---- Painting ------------------------------------------------------------------------------

void Connection::PutImage(WindowId window, const uint8_t* rgba, int stride, int width, int height, const Rect& r) {
  if (!IsOpen()) return;
  // The part of the rectangle inside the image.
  Rect rect;
  rect.x = std::max(0, r.x);
  rect.y = std::max(0, r.y);
  rect.width = std::min(width, r.x + r.width) - rect.x;
  rect.height = std::min(height, r.y + r.height) - rect.y;
  if (rect.width <= 0 || rect.height <= 0) return;
  // The pixels of the rectangle in the visual's layout, one 32-bit word each.
  const int rs = Shift(m_Visual.redMask), gs = Shift(m_Visual.greenMask), bs = Shift(m_Visual.blueMask);
  const int rb = std::min(8, Bits(m_Visual.redMask)), gb = std::min(8, Bits(m_Visual.greenMask)),
            bb = std::min(8, Bits(m_Visual.blueMask));
  m_Converted.resize(static_cast<size_t>(rect.width) * rect.height);
  for (int y = 0; y < rect.height; ++y) {
    const uint8_t* in = rgba + static_cast<size_t>(rect.y + y) * stride + static_cast<size_t>(rect.x) * 4;
    uint32_t* out = m_Converted.data() + static_cast<size_t>(y) * rect.width;
    for (int x = 0; x < rect.width; ++x, in += 4)
      out[x] = (static_cast<uint32_t>(in[0] >> (8 - rb)) << rs) | (static_cast<uint32_t>(in[1] >> (8 - gb)) << gs) |
               (static_cast<uint32_t>(in[2] >> (8 - bb)) << bs);
  }
  if (m_ShmAvailable && PutImageShm(window, rect)) return;
  Visual* visual = static_cast<Visual*>(m_VisualPtr);
  XImage* image = XCreateImage(m_Display, visual, static_cast<unsigned>(m_Visual.depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), 32, 0);
  if (!image) return;
  if (image->bits_per_pixel == 32) {
    image->data = reinterpret_cast<char*>(m_Converted.data());
    image->bytes_per_line = rect.width * 4;
    // Our words are in the host's byte order; Xlib swaps them for a server of the other.
    image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XPutImage(m_Display, window, DefaultGC(m_Display, m_Screen), image, 0, 0, rect.x, rect.y,
              static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height));
    image->data = nullptr;
  } else {
    image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * rect.height));
    if (image->data) {
      for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x)
          XPutPixel(image, x, y, m_Converted[static_cast<size_t>(y) * rect.width + x]);
      XPutImage(m_Display, window, DefaultGC(m_Display, m_Screen), image, 0, 0, rect.x, rect.y,
                static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height));
    }
  }
  XDestroyImage(image);
  XFlush(m_Display);
}

bool Connection::PutImageShm(WindowId window, const Rect& rect) {
  Visual* visual = static_cast<Visual*>(m_VisualPtr);
  if (!m_Shm) m_Shm = new Shm;
  const size_t bytes = static_cast<size_t>(rect.width) * rect.height * 4;
  if (m_Shm->capacity < bytes) {
    if (m_Shm->capacity) {
      XShmDetach(m_Display, &m_Shm->info);
      XSync(m_Display, False);
      shmdt(m_Shm->info.shmaddr);
      m_Shm->capacity = 0;
    }
    // Whole rows of the largest window seen so far, rounded up to 1 MiB.
    const size_t capacity = (bytes + (1u << 20) - 1) & ~static_cast<size_t>((1u << 20) - 1);
    const int id = shmget(IPC_PRIVATE, capacity, IPC_CREAT | 0600);
    if (id < 0) {
      m_ShmAvailable = m_ShmOffered = false;
      return false;
    }
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      m_ShmAvailable = m_ShmOffered = false;
      return false;
    }
    m_Shm->info.shmid = id;
    m_Shm->info.shmaddr = static_cast<char*>(address);
    m_Shm->info.readOnly = True;
    const int errors = ErrorsOf(m_Display);
    XShmAttach(m_Display, &m_Shm->info);
    XSync(m_Display, False);
    // Gone once both sides let go of it.
    shmctl(id, IPC_RMID, nullptr);
    if (ErrorsOf(m_Display) != errors) {
      // A server that cannot reach our memory (another machine): plain requests from now on.
      shmdt(address);
      m_ShmAvailable = m_ShmOffered = false;
      return false;
    }
    m_Shm->capacity = capacity;
  }
  XImage* image = XShmCreateImage(m_Display, visual, static_cast<unsigned>(m_Visual.depth), ZPixmap,
                                  m_Shm->info.shmaddr, &m_Shm->info, static_cast<unsigned>(rect.width),
                                  static_cast<unsigned>(rect.height));
  if (!image) return false;
  if (image->bits_per_pixel != 32 || static_cast<size_t>(image->bytes_per_line) * rect.height > m_Shm->capacity) {
    image->data = nullptr;
    XDestroyImage(image);
    return false;
  }
  for (int y = 0; y < rect.height; ++y)
    std::memcpy(m_Shm->info.shmaddr + static_cast<size_t>(y) * image->bytes_per_line,
                m_Converted.data() + static_cast<size_t>(y) * rect.width, static_cast<size_t>(rect.width) * 4);
  XShmPutImage(m_Display, window, DefaultGC(m_Display, m_Screen), image, 0, 0, rect.x, rect.y,
               static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), False);
  // The segment is written again by the next upload: the server must be done with it.
  XSync(m_Display, False);
  image->data = nullptr;
  XDestroyImage(image);
  return true;
}

}  // namespace x11
