#pragma once
// MWindowSystemX11: the window system on an X server, beside the headless one; both share
// the descriptor, coordinate and painting rules of MWindowSystemNative and the event
// translator. The X connection (src/platform/x11) supplies the platform: monitors become
// the screens (the primary one is the main screen; backing scale 1, so F = 1), a window
// control's view is an X window, an own window is a top-level X window holding that view
// (override-redirect for pop-ups, windows that cancel when clicked outside; borderless
// through the Motif hints otherwise), and a host's editor parent is an X window id, under
// which the view lives as an XEmbed client.
//
// The connection's descriptor joins a run loop (the main loop unless told otherwise):
// whenever the server sends something, the loop's pass handles every pending event. A host
// that runs its own loop instead registers GetConnectionFd there and calls
// ProcessPendingEvents when it is readable (DetachFromLoop first).
//
// Painting: a view's Expose (from the server, or asked for by Invalidate) paints it. In
// software the exposed rectangle goes through PaintWindow, which uploads that part of the
// back buffer to the window. With OpenGL (MWindows::EnableGPU when the view was made, and
// GLX on the display) the view has its own GLX context sharing the global one: it is locked
// and current while the whole window paints, then the buffers swap. A screenshot of such a
// window reads its frame back as it is painted.
//
// The keyboard in a host's window: the view leaves the focus to the host (whose shortcuts
// then work over the editor) unless a click leaves a text field (MEdit) of its window
// focused; Return or Escape in that field, or the focus gone from it, gives the focus back
// to the host's window. An XEmbed host is asked for the focus instead and keeps it.
//
// The pointer: cursors are X cursors (standard kinds from the cursor font, framework
// images uploaded once as ARGB cursors); pinning hides the cursor (XFixes) and warps the
// pointer back; a pressed button keeps the pointer grabbed by its window (the server's
// implicit grab) until it is released.
//
// Pop-ups: while one is shown it holds the pointer (a grab that reports our own windows as
// usual), so that a press anywhere else, in a host's window or on the desktop, comes to it
// and ends it as the loss of the activation does.
//
// Modal loops: each runs until EndModal names its own window (nested loops, and loops on
// two threads, end one by one). A loop lets go of the library's main lock while it waits
// for the next event or timer (MMainLockRelease), so that a host's calls are answered
// while a menu or a dialog is open. A host's call that wants the connection served
// (ServeFromHostThread) leaves the events to the message thread, so no modal loop ever
// runs inside a host's call; EndModalLoopsElsewhere ends the loops of another thread
// before state they stand on goes.
//
// A lost connection (the X server went away under a host that runs us) ends nothing but
// the windows: the next pass of the loop finds it lost, lets go of the descriptor, forgets
// every X window as if the server had destroyed it, gives the general clipboard back to
// memory and ends modal loops (cancelled) and DoMWindows. The tree keeps its controls until
// their owners close them; every later call of the window system does nothing on the server.
//
// Threads: [main-thread] throughout.
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui/windowsystem/GlarvexView.h"
#include "gui/windowsystem/MWindowSystemNative.h"
#include "platform/gl/GlxContext.h"
#include "platform/pasteboard/X11Pasteboard.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/Connection.h"

class MWindowSystemX11 : public MWindowSystemNative {
 public:
  // Connects to the display (null: $DISPLAY). IsAvailable tells whether that worked;
  // Initialize throws an MException when it did not.
  explicit MWindowSystemX11(const char* displayName = nullptr);
  ~MWindowSystemX11() override;
  bool IsAvailable() const { return m_Connection.IsOpen(); }
  // For MWindows::SetDefaultWindowSystemFactory: this window system on the display of
  // $DISPLAY when it can be reached, else the headless one. The caller owns the result.
  static MWindowSystem* CreateForDisplay();

  MWindowSystemInfo GetInfo() const override;
  // Also installs the display's clipboard as the pasteboard server.
  void Initialize(MWindows& root) override;
  void CreateWindowControl(MControl& window, const MStringT<60>& caption, char flag, const MVector2DT<int>& position,
                           const MVector2DT<int>& size, char embedded) override;
  void DoMWindows() override;
  void EndMWindows() override { m_EndLoop = true; }

  // ---- The run loop ---------------------------------------------------------------------
  // Watches the connection on loop (null: the main loop); Initialize does this with the
  // main loop. Detaching leaves the connection to whoever drives it.
  void AttachToLoop(runloop::RunLoop* loop);
  void DetachFromLoop();
  int GetConnectionFd() const { return m_Connection.GetFd(); }
  // Handles every event the server sent so far; how many.
  int ProcessPendingEvents();
  // For a host's call on its own thread (its run loop found the connection readable, its
  // editor idle came): while the library's message thread runs the connection's loop, the
  // events are left to that thread, so that nothing they start (a menu's modal loop) runs
  // inside the host's call: what the socket holds is read into the connection's queue,
  // which quiets the descriptor the host watches, and the loop is woken. Otherwise (no
  // message thread, or the caller is it) they are handled here. How many were handled here.
  int ServeFromHostThread();
  // The connection to the server was lost since (the windows were let go of then).
  bool IsConnectionLost() const { return m_Lost; }
  // How many events were taken from the connection and handled since construction.
  long long GetHandledEventCount() const { return m_Handled; }

  // ---- The X windows of a window control (0 when it has none) ---------------------------
  x11::WindowId GetViewId(MControl& window);
  x11::WindowId GetWindowId(MControl& window);
  x11::Connection& GetConnection() { return m_Connection; }
  // The display's clipboard while this window system is initialised (null before, or when
  // the display could not be reached a second time).
  pasteboard::X11Server* GetPasteboard() { return m_Pasteboard.get(); }
  // The GLX context of the window's view (null while it paints in software).
  gl::GlxContext* GetViewGlContext(MControl& window);

  // The pointer relative to the window's view in window pixels (its root position, so
  // an embedded view measures from where its host put it); (0, 0) when it is more than
  // 10000 pixels left or right of it.
  MVector2DT<int> GetWindowMouseCursorPos(MControl& window) override;

  // Ends the window's own modal loop (see the header comment), also one that waits on
  // another thread, which is woken.
  void EndModal(MControl& window, MModalValue::Enum value) override;
  // Ends the loops of other threads for owner's windows (null: all) and waits, the main
  // lock given up, until they are over; after 10 s without that it logs and returns.
  void EndModalLoopsElsewhere(MControl* owner) override;

 protected:
  const std::vector<appkit::Screen>& Screens() override { return m_Screens; }
  int WindowScreen(void* window) override;
  int ViewScreen(void* view) override;
  void* NewWindow(const appkit::Rect& content, const MStringT<60>& title) override;
  void DeleteWindow(void* window) override;
  void SetContentView(void* window, void* view) override;
  appkit::Rect WindowFrame(void* window) override;
  void SetWindowFrame(void* window, const appkit::Rect& frame) override;
  void SetWindowTopLeft(void* window, double x, double y) override;
  void SetWindowTitle(void* window, const MStringT<60>& title) override;
  bool WindowVisible(void* window) override;
  void OrderFront(void* window) override;
  void OrderOut(void* window) override;
  void SetMiniaturized(void* window, bool miniaturized) override;
  bool WindowMiniaturized(void* window) override;
  void BeginSheet(void* window) override { (void)window; }
  void EndSheet(void* window) override { (void)window; }
  void* NewView(double width, double height) override;
  void SetViewSize(void* view, double width, double height) override;
  void AddSubview(void* parent, void* view) override;
  void RemoveFromSuperview(void* view) override;
  void DestroyView(void* view) override;
  void SetViewAcceptsFiles(void* view) override { (void)view; }
  double ViewScale(void* view) override {
    (void)view;
    return 1.0;
  }
  void RunModal(MControl& window, void* nativeWindow) override;
  // Nothing: EndModal stops the loop of the window it names.
  void StopModal(int code) override;
  bool HandleNextEvent() override;
  GlarvexView* ViewObject(void* view) override;
  void AttachView(void* view, MControl& window) override;
  void AttachWindow(void* nativeWindow, MControl& window) override;
  void DetachWindow(void* nativeWindow) override;
  uint32_t PressedMouseButtons() override;
  uint32_t CurrentModifierFlags() override;
  void SetNeedsDisplay(void* view) override;
  void SetNeedsDisplayInRect(void* view, const appkit::Rect& rect) override;
  void DisplayIfNeeded(void* view) override;
  // The context is the GlarvexView that PaintWindow was called from.
  void DrawBuffer(void* context, const MBitmap& buffer, const appkit::Rect& clip, double width, double height) override;
  appkit::Point PointerLocation() override;
  appkit::Point GlobalPointerLocation() override;
  void* ViewWindow(void* view) override;
  bool ViewHasOpenGL(void* view) override;
  bool ReadViewPicture(void* view, MBitmap& image) override;
  // The cursor shows in every view.
  void SetCursor(const appkit::Cursor* cursor) override;
  void HideCursor() override { m_Connection.HideCursor(); }
  void UnhideCursor() override { m_Connection.ShowCursor(); }
  bool WarpPointer(appkit::Point global) override;
  void DropPendingPointerMoves() override;
  // Hands the move to the window manager (_NET_WM_MOVERESIZE) from the pointer's place.
  void DragWindow(void* nativeWindow, const void* mouseDownEvent) override;

 private:
  struct Window;
  struct Surface;
  // One running modal loop: its window, its thread, and whether it was told to end.
  struct ModalLoop {
    MControl* window = nullptr;
    std::thread::id thread;
    bool stopped = false;
  };
  // One view: an X window, the framework's view object, and where it lives.
  struct View {
    x11::WindowId id = 0;
    int width = 0, height = 0;
    // The host's X window it is embedded in (0: none), and whether that host told us it
    // speaks XEmbed (it then keeps the keyboard focus and passes it on by messages).
    x11::WindowId parent = 0;
    bool xembedHost = false;
    // The view took the keyboard focus from its host for a text edit.
    bool keyboard = false;
    Window* window = nullptr;
    MControl* control = nullptr;
    std::unique_ptr<GlarvexView> object;
    std::unique_ptr<Surface> surface;
    // The view's GLX context, asked for once.
    std::unique_ptr<gl::GlxContext> gl;
    bool glAsked = false;
    bool destroyed = false;
  };
  // One own window: a top-level X window with a view as its content.
  struct Window {
    x11::WindowId id = 0;
    View* content = nullptr;
    bool visible = false;
    bool miniaturized = false;
    bool popup = false;
    x11::Rect rect;  // last known, root coordinates
    std::unique_ptr<GlarvexWindow> object;
  };

  static void OnReadable(void* self, int fd, short events);
  // The connection was lost (the server went away): the loop lets go of it, the windows
  // are gone as if destroyed, and modal and main loops end.
  void OnConnectionLost();
  void Dispatch(x11::Event& event);
  void DispatchToView(View& view, x11::Event& event);
  void DispatchToWindow(Window& window, x11::Event& event);
  void PaintExposed(View& view, const x11::Rect& rect);
  // A press that the pop-up grab brought to view from outside its window: true when it
  // ended the pop-up (and must go no further).
  bool EndPopupOnOutsidePress(View& view, const x11::Event& event);
  // The pointer goes to the last shown pop-up that is still visible, or back to nobody.
  void UpdatePopupGrab();
  // The view's GLX context when it paints through OpenGL, else null.
  gl::GlxContext* ViewGl(View& view);
  // One OpenGL frame of the whole view; with capture, the frame read back (rows top
  // first, alpha 255). False when the context could not be made current.
  bool PaintOpenGL(View& view, MBitmap* capture);
  // The X cursor of a platform cursor (an image one is made once and kept until it is
  // released), and showing it in a view.
  unsigned long CursorId(const appkit::Cursor* cursor);
  void ShowCursorIn(View& view, const appkit::Cursor* cursor);
  static void OnCursorReleased(void* self, const appkit::Cursor* cursor);
  // Whether the focused control of the view's window edits text.
  bool EditsText(const View& view) const;
  // The view's height in window pixels (its control's, else its own).
  int ViewHeight(const View& view) const;
  // Events that a round trip read into Xlib's queue wake the loop, which waits on the
  // socket only.
  void Kick();
  void LoadScreens();
  int ScreenOfRect(const x11::Rect& rect) const;
  x11::Rect ToX(const appkit::Rect& rect) const;
  appkit::Rect FromX(const x11::Rect& rect) const;

  x11::Connection m_Connection;
  std::string m_DisplayName;
  // The clipboard on the display, installed as the pasteboard server, and the server it
  // replaced.
  std::unique_ptr<pasteboard::X11Server> m_Pasteboard;
  pasteboard::Server* m_PreviousPasteboard = nullptr;
  std::vector<appkit::Screen> m_Screens;
  // Root coordinates of the main screen's top-left corner, and the root row under its
  // bottom edge (the platform's y flips around it).
  int m_OriginX = 0, m_OriginY = 0, m_FlipY = 0;
  runloop::RunLoop* m_Loop = nullptr;
  int m_LoopFd = -1;
  int m_KickFd = -1;
  bool m_Lost = false;
  long long m_Handled = 0;
  bool m_NextPopup = false;
  // The running modal loops, innermost last (records on the loops' stacks).
  std::vector<ModalLoop*> m_ModalLoops;
  // The pop-ups shown, in the order they were shown, and the one that holds the pointer
  // (null: none).
  std::vector<Window*> m_ShownPopups;
  Window* m_Grabbing = nullptr;
  bool m_EndLoop = false;
  // The event being dispatched: its buttons held and modifier flags.
  bool m_InEvent = false;
  uint32_t m_EventButtons = 0, m_EventModifiers = 0;
  std::vector<std::unique_ptr<View>> m_Views;
  std::vector<std::unique_ptr<Window>> m_Windows;
  std::map<x11::WindowId, View*> m_ViewIds;
  std::map<x11::WindowId, Window*> m_WindowIds;
  std::map<const appkit::Cursor*, unsigned long> m_ImageCursors;
};
