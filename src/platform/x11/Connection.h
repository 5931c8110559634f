#pragma once
// One connection to an X server, and everything the window system does through it:
// screens, windows (own top-levels, pop-ups, children embedded in a host's window),
// focus and activation, events turned into the neutral input record, image upload and the
// handling of the server's errors. This is the only place that calls Xlib; its header
// keeps Xlib's own headers (and their macros) away from the code above it.
//
// Coordinates are X's: pixels, y downwards, the root window's origin at the top-left.
// Window ids are X resource ids; 0 is none.
//
// Errors: Xlib's default handler ends the process on any protocol error. Each connection of
// ours takes its own errors before any handler of the process hears of them: they are
// written to the log and counted (a window that a host destroyed under us is no reason to end
// the host), whatever handler the host or its toolkit has set, and the process's handler is
// left to the errors of the host's connections.
// A lost connection (the server went away) would end the process too: ours are marked
// lost instead and the call that met it returns. From then on the connection is no longer
// open, every call fails cleanly (nothing is sent, queries answer nothing, NextEvent gives
// an empty event), and the owner notices through IsOpen and lets go of its windows.
// Xlib tells of a lost connection only through the process's one IO error handler: ours is
// put on top by each display of ours that opens and each window made on one, wherever it is
// not on top then (a host's toolkit set its own, or put Xlib's default back), and passes the
// losses of other connections on. It is handed back when the last of our displays closes,
// where it is still on top; below another's (a second copy of the library in the host, or a
// toolkit's) it stays in the chain, passing everything on, and the library stays loaded.
//
// Threads: [main-thread]; a connection is used by one thread at a time (the GUI thread,
// under the library's main lock).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/appkit/Cursor.h"
#include "platform/appkit/InputEvent.h"

struct _XDisplay;

namespace x11 {

using WindowId = unsigned long;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// One monitor of the screen; the primary one is the main screen.
struct Monitor {
  Rect rect;
  bool primary = false;
};

// What one X event means to the window system.
enum class EventType {
  kNone,           // nothing for us (handled inside, or of no interest)
  kInput,          // a mouse, wheel or key event: input and x, y
  kEnter,          // the pointer entered the window: x, y
  kLeave,          // the pointer left the window
  kExpose,         // rect of the window must be painted again
  kConfigure,      // the window's place (relative to its parent) and size are rect
  kFocusIn,        // the window received the keyboard focus (or its embedder says so)
  kFocusOut,       // the window lost it
  kDeleteRequest,  // the window manager asks to close the window
  kDestroyed,      // the window is gone (destroyed by us or with its parent)
  kEmbedded,       // an embedder that speaks XEmbed took the window in
};

struct Event {
  EventType type = EventType::kNone;
  WindowId window = 0;
  // Input: the record with its pointer position left at 0 (x and y below hold it, in window
  // pixels with y downwards; the caller knows the view's height to turn them upwards).
  appkit::InputEvent input;
  int x = 0, y = 0;
  // The buttons held after the event (appkit::PressedButton bits).
  uint32_t pressedButtons = 0;
  Rect rect;
  // Sent by another client rather than made by the server.
  bool synthetic = false;
  // The server time of an input event (0 when unknown).
  unsigned long time = 0;
};

// The pixel layout of the screen's visual.
struct VisualFormat {
  int depth = 0;
  unsigned long redMask = 0, greenMask = 0, blueMask = 0;
};

// Where a cursor came from, as the cursor hook reports it.
enum class CursorSource { kFont, kTheme, kImage };
struct CursorInfo {
  CursorSource source = CursorSource::kFont;
  unsigned glyph = 0;  // a font cursor's glyph of the cursor font (XC_...)
  std::string name;    // a theme cursor's name
  // An image cursor's size in pixels and hot spot.
  int width = 0, height = 0, hotX = 0, hotY = 0;
};
// What the cursor hook is told: a cursor was made, or shown in a window.
enum class CursorAction { kMade, kShown };
using CursorHook = void (*)(CursorAction action, unsigned long window, const CursorInfo& info);

// A pointer's place on the root window and the buttons and modifiers held.
struct PointerState {
  int rootX = 0, rootY = 0;
  uint32_t pressedButtons = 0;
  uint32_t modifierFlags = 0;
};

class Connection {
 public:
  // Opens the display (null or empty: $DISPLAY). IsOpen tells whether that worked.
  explicit Connection(const char* displayName = nullptr);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opened, and not lost since.
  bool IsOpen() const { return m_Display != nullptr && !IsLost(m_Display); }
  // The connection was opened and lost since.
  bool IsLost() const { return m_Display != nullptr && IsLost(m_Display); }
  // The descriptor to wait on for incoming events (-1 when never opened; a lost
  // connection keeps its descriptor until it is closed).
  int GetFd() const;
  _XDisplay* GetDisplay() const { return m_Display; }
  WindowId GetRoot() const { return m_Root; }
  const VisualFormat& GetVisualFormat() const { return m_Visual; }
  bool HasSharedMemory() const { return m_ShmAvailable; }
  // Off: images go out as plain requests, as to a server on another machine (on: again
  // through shared memory when the server offers it).
  void UseSharedMemory(bool use);

  // The monitors, the primary one first (XRandR when the server has it, else the root
  // window as one monitor).
  std::vector<Monitor> GetMonitors();

  // ---- Windows -------------------------------------------------------------------------
  // A top-level window at rect (root coordinates), unmapped. A pop-up is override-redirect
  // (no window manager frame or placement); any other gets no decorations through the
  // Motif hints and asks to be told, not killed, when the user closes it.
  WindowId CreateTopLevel(const Rect& rect, bool popup, const std::string& title);
  // A child of parent (a window of ours or of a host) at rect, unmapped, that takes input.
  WindowId CreateChild(WindowId parent, const Rect& rect);
  void DestroyWindow(WindowId window);
  void SetTitle(WindowId window, const std::string& utf8);
  void Map(WindowId window);
  // Asks the window manager to iconify a top-level (it is unmapped without one).
  void Iconify(WindowId window);
  void Unmap(WindowId window);
  void MoveResize(WindowId window, const Rect& rect);
  void Move(WindowId window, int x, int y);
  void Resize(WindowId window, int width, int height);
  void Reparent(WindowId window, WindowId parent, int x, int y);
  // _XEMBED_INFO: protocol version 0 and the flags (bit 0: mapped).
  void SetXEmbedInfo(WindowId window, unsigned long flags);
  // Asks for the keyboard focus for window, which lives in embedder (a host's window): an
  // embedder that speaks XEmbed keeps the real focus itself and is asked for it
  // (XEMBED_REQUEST_FOCUS); any other gets nothing to read, so the server gives it to the
  // window directly. time: the server time of the click that asks.
  void RequestFocus(WindowId window, WindowId embedder, bool xembed, unsigned long time);
  // Gives the keyboard focus back to embedder when window still holds it (a text edit in
  // the window ended). time: the server time of the key that ended it.
  void ReturnFocus(WindowId window, WindowId embedder, unsigned long time);
  // Raises the window, gives it the keyboard focus when it is viewable, and asks the
  // window manager to activate it (_NET_ACTIVE_WINDOW).
  void Activate(WindowId window, WindowId focus);
  // The window's rectangle in root coordinates; false when it is gone.
  bool GetRootGeometry(WindowId window, Rect& rect);
  // Asks the window manager to move the top-level with the pointer from the root place
  // (x, y) while button is held (_NET_WM_MOVERESIZE); the pointer grab of the press is
  // given up so that the window manager can take it.
  void StartMove(WindowId window, int rootX, int rootY, unsigned button);
  // Mapped, and so are all its ancestors.
  bool IsShown(WindowId window);
  // Takes the pointer for window (a pop-up's, shown): presses, releases and moves outside
  // this connection's windows come to it, in its coordinates; over our own windows they
  // come as usual. False when another client holds the pointer (nothing changes then).
  bool GrabPointer(WindowId window);
  // Lets the pointer go again (nothing when this connection holds no grab).
  void UngrabPointer();
  // The server sends an Expose for rect of the window (nothing is cleared: our windows
  // have no background), so it is painted from the loop; width or height 0 means all.
  void RequestExpose(WindowId window, const Rect& rect);
  // Takes the Expose events of the window that are pending now (after a round trip).
  std::vector<Rect> TakeExposes(WindowId window);

  // ---- The pointer -----------------------------------------------------------------------
  bool QueryPointer(PointerState& state);
  // Hides the cursor wherever it is (XFixes) until ShowCursor; each only once in a row.
  void HideCursor();
  void ShowCursor();
  bool IsCursorHidden() const { return m_CursorHidden; }
  // Moves the pointer to a place on the root window; false when the server refused.
  bool WarpPointer(int rootX, int rootY);
  // Takes every pointer move that reached us so far (after a round trip) out of the
  // queue; how many.
  int DropPointerMotion();

  // ---- Cursors ---------------------------------------------------------------------------
  // The cursor of a standard shape, made once per connection: the arrow, crosshair, I-beam,
  // hand and the two resize arrows from the cursor font; the closed hand from the cursor
  // theme, else the font's four-way arrow.
  unsigned long StandardCursor(appkit::StandardCursor shape);
  // A cursor of premultiplied 0xAARRGGBB pixels (width x height, rows from the top) with
  // the hot spot (hotX, hotY); 0 when it cannot be made. The caller frees it.
  unsigned long ImageCursor(const uint32_t* argb, int width, int height, int hotX, int hotY);
  void FreeCursor(unsigned long cursor);
  // The window shows cursor while the pointer is over it (0: its parent's).
  void DefineCursor(WindowId window, unsigned long cursor);
  // Tests: told of every cursor made and shown; returns the previous hook.
  static CursorHook SetCursorHook(CursorHook hook);

  // ---- Events ----------------------------------------------------------------------------
  // Reads what the socket holds and tells whether events wait (XPending).
  int Pending();
  // Events already read and waiting in Xlib's queue, without touching the socket.
  int Queued() const;
  // Takes the next event (waiting when none is pending) and translates it.
  void NextEvent(Event& event);
  // Sends what is buffered; waits until the server handled all of it.
  void Flush();
  void Sync();

  // ---- Painting --------------------------------------------------------------------------
  // Copies rect of an image (rows of R, G, B, A bytes, stride bytes apart, width x height)
  // to the same place of the window, converted to the visual's layout; through shared
  // memory when the server offers it, until it refuses to attach ours (a server on another
  // machine): plain requests from then on, HasSharedMemory false.
  void PutImage(WindowId window, const uint8_t* rgba, int stride, int width, int height, const Rect& rect);

  // ---- Errors ----------------------------------------------------------------------------
  // The protocol errors caught on our connections so far, and the resource of the last;
  // [any-thread].
  static int GetErrorCount();
  // Another connection of ours (opened elsewhere in the library) whose errors are logged and
  // counted in the same way, until it is forgotten (once it is closed: what closing sends
  // still counts as ours).
  static void AdoptDisplay(_XDisplay* display);
  static void ForgetDisplay(_XDisplay* display);
  // Whether the connection of display (ours or adopted) was lost; [any-thread].
  static bool IsLost(_XDisplay* display);
  // How many of our connections were lost in this process so far.
  static int GetLostCount();
  static unsigned long GetLastErrorResource();

  // The double click of the event translation: a second press of the same button within
  // this time (ms, server time) and distance (pixels on either axis) counts as one.
  static constexpr unsigned long kDoubleClickTime = 500;
  static constexpr int kDoubleClickDistance = 4;

 private:
  const CursorInfo* FindCursor(unsigned long cursor) const;
  void Translate(void* xevent, Event& event);
  void TranslateKey(void* xkey, Event& event);
  void TranslateButton(void* xbutton, bool press, Event& event);
  bool PutImageShm(WindowId window, const Rect& rect);

  _XDisplay* m_Display = nullptr;
  WindowId m_Root = 0;
  int m_Screen = 0;
  VisualFormat m_Visual;
  void* m_VisualPtr = nullptr;
  bool m_ShmAvailable = false;
  bool m_ShmOffered = false;
  bool m_HasRandr = false;
  // Atoms.
  unsigned long m_WmProtocols = 0, m_WmDeleteWindow = 0, m_MotifHints = 0, m_NetActiveWindow = 0,
                m_XEmbedInfo = 0, m_XEmbed = 0, m_NetWmName = 0, m_Utf8String = 0;
  // The last press, for double clicks.
  unsigned m_LastButton = 0;
  unsigned long m_LastPressTime = 0;
  int m_LastPressX = 0, m_LastPressY = 0;
  int m_ClickCount = 0;
  WindowId m_LastPressWindow = 0;
  // Cursors made here and what they are.
  std::vector<std::pair<unsigned long, CursorInfo>> m_Cursors;
  unsigned long m_StandardCursors[8] = {};
  bool m_CursorHidden = false;
  bool m_HasXFixes = false;
  // Image upload: the converted pixels and the shared segment (grown as needed).
  std::vector<uint32_t> m_Converted;
  struct Shm;
  Shm* m_Shm = nullptr;
};

// The modifier flags (appkit::ModifierFlag bits) of an X modifier state: Control counts as
// the Command key (the framework's Ctrl), Mod1 as Option (Alt), Shift as Shift; nothing
// ever sets the Control key mask, which means a one-button right click on the other path.
uint32_t ModifierFlags(unsigned state);
// The buttons held (appkit::PressedButton bits) of an X modifier state.
uint32_t PressedButtons(unsigned state);
// The character AppKit would report (ignoring modifiers but Shift) and its hardware key
// number for an X keysym and the text XLookupString gave; false for keys that type nothing
// and mean nothing to the framework (modifier keys alone).
bool KeysymToAppKit(unsigned long keysym, const std::u16string& text, std::u16string& characters, uint16_t& keyCode);

}  // namespace x11
