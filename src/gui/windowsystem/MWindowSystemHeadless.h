#pragma once
// MWindowSystemHeadless: the window system without a display. Screens, windows and views
// are records of an in-memory window server that tests set up and read; input waits in the
// server's queue until FlushMessages or a modal loop takes it; modal loops run passes of
// the main run loop (a test installs one on a virtual clock). Activating a window makes it
// the key window; a window shown while it runs modally becomes a sheet, an owned transient
// window.
//
// Threads: [main-thread] throughout.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/windowsystem/GlarvexView.h"
#include "gui/windowsystem/MWindowSystemNative.h"
#include "platform/appkit/HeadlessWindowServer.h"

class MWindowSystemHeadless : public MWindowSystemNative {
 public:
  // One screen, given in points with y upwards (the main screen is the first).
  struct Screen {
    appkit::Rect m_Frame;
    appkit::Rect m_VisibleFrame;
    double m_BackingScale = 1.0;
  };

  // Starts with one 1920 x 1080 screen at scale 1, all of it usable.
  MWindowSystemHeadless() = default;

  // Replaces the screens (before Initialize, which reads them).
  void SetScreens(const std::vector<Screen>& screens);
  appkit::HeadlessWindowServer& GetServer() { return m_Server; }
  // The window record of a window control (null without an own window).
  appkit::Window* GetWindowRecord(MControl& window);
  appkit::View* GetViewRecord(MControl& window);

  // A modal loop that is not ended within this many passes ends with cancel (so a test
  // cannot hang); how many loops ended that way.
  void SetModalPassCap(int passes) { m_ModalPassCap = passes; }
  int GetModalLoopsCut() const { return m_ModalLoopsCut; }
  // The codes the modal loops were stopped with, in order.
  const std::vector<int>& GetModalStops() const { return m_ModalStops; }

  // ---- What a host and the window server do to a window's surfaces --------------------
  // The view of window (null without one) and the own window (null when embedded); both
  // stay alive until the window system goes.
  GlarvexView* GetView(MControl& window);
  GlarvexWindow* GetNativeWindow(MControl& window);
  // The host gives the view of window a new size in points.
  void HostResize(MControl& window, double width, double height);
  // The own window of window moves onto a screen of the given backing scale (added to the
  // right of the others when no screen has it).
  void MoveToScreen(MControl& window, double scale);
  // The platform view of window cannot tell its backing scale while fail is on (a platform
  // exception).
  void SetBackingScaleFail(bool fail) { m_BackingScaleFail = fail; }
  // The platform asks the view of window to draw (x, y, w, h) in points, y upwards.
  void RequestRedraw(MControl& window, double x, double y, double w, double h);
  // Entries of the given kind are dropped on the view of window; the view's answer.
  bool DropFiles(MControl& window, GlarvexView::DropType type, const std::vector<std::string>& entries);
  // The host releases the view of window.
  void HostReleaseView(MControl& window);
  // The window server posts a notice of a window; it reaches only subscribed windows.
  void PostWindowNotice(GlarvexWindow* window, WindowNotice notice);
  // The picture the software painting of window draws into its view (its pixel buffer),
  // null without a descriptor. Where the view drew it: GetViewRecord's presented fields.
  const MBitmap* WindowImage(MControl& window);

  // ---- Input as the platform delivers it to the view of window ------------------------
  // The server's buttons held and modifier flags follow each event (a press holds its
  // button during its dispatch, a release no longer). The view's answer: true when the tree
  // handled it; a key answered false goes on to the host (GetKeysPassedOn counts them). A
  // press in a window that is not key makes it key (with the notices) before the view
  // gets the press.
  // Without a view, false.
  bool InjectEvent(MControl& window, const appkit::InputEvent& event);
  bool InjectMouse(MControl& window, appkit::EventKind kind, appkit::Button button, double x, double y,
                   uint32_t modifiers = 0, int clickCount = 1);
  bool InjectWheel(MControl& window, double deltaY, double x = 0, double y = 0, uint32_t modifiers = 0);
  // A key as AppKit reports it: the characters ignoring modifiers, the hardware key number
  // and the modifier flags; down false gives the key's release.
  bool InjectAppKitKey(MControl& window, const std::u16string& characters, uint16_t keyCode, uint32_t modifiers,
                       bool down = true);
  int GetKeysPassedOn() const { return m_KeysPassedOn; }

  // ---- The pointer: the server's position (mouse events of a view in a window move it
  // there), buttons, modifiers, hidden flag and warps ------------------------------------
  // The cursor the view of window shows (null without a view).
  const appkit::Cursor* LastCursor(MControl& window);

  // Whether the platform moves windows itself when asked (StartWindowMoving); off by
  // default, so that the framework moves them.
  void SetNativeWindowMoving(bool on) { m_NativeWindowMoving = on; }
  bool StartWindowMoving(MControl& window) override {
    return m_NativeWindowMoving && MWindowSystemNative::StartWindowMoving(window);
  }

  void DoMWindows() override;
  void EndMWindows() override { m_EndLoop = true; }

 protected:
  const std::vector<appkit::Screen>& Screens() override { return m_Server.GetScreens(); }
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
  void BeginSheet(void* window) override;
  void EndSheet(void* window) override;
  void* NewView(double width, double height) override;
  void SetViewSize(void* view, double width, double height) override;
  void AddSubview(void* parent, void* view) override;
  void RemoveFromSuperview(void* view) override;
  void DestroyView(void* view) override;
  void SetViewAcceptsFiles(void* view) override;
  double ViewScale(void* view) override;
  void RunModal(MControl& window, void* nativeWindow) override;
  void StopModal(int code) override;
  bool HandleNextEvent() override { return m_Server.HandleNextEvent(); }
  GlarvexView* ViewObject(void* view) override;
  void AttachView(void* view, MControl& window) override;
  void AttachWindow(void* nativeWindow, MControl& window) override;
  void DetachWindow(void* nativeWindow) override;
  uint32_t PressedMouseButtons() override { return m_Server.PressedButtons(); }
  uint32_t CurrentModifierFlags() override { return m_Server.GetModifierFlags(); }
  void SetCursor(const appkit::Cursor* cursor) override { m_Server.SetCursor(cursor); }
  void UnhideCursor() override { m_Server.SetCursorHidden(false); }
  void DragWindow(void* nativeWindow, const void* mouseDownEvent) override;
  void SetNeedsDisplay(void* view) override;
  void SetNeedsDisplayInRect(void* view, const appkit::Rect& rect) override;
  // A layer-backed view draws its layer, another view its marked rectangle.
  void DisplayIfNeeded(void* view) override;
  gl::Context* ViewOpenGL(void* view) override;
  double ViewPaintScale(void* view) override;
  // The context is the view that PaintWindow was called from.
  void DrawBuffer(void* context, const MBitmap& buffer, const appkit::Rect& clip, double width, double height) override;
  bool ReadViewPicture(void* view, MBitmap& image) override;
  appkit::Point PointerLocation() override { return m_Server.GetPointer(); }
  appkit::Point GlobalPointerLocation() override { return m_Server.GetGlobalPointer(); }
  void HideCursor() override { m_Server.SetCursorHidden(true); }
  bool WarpPointer(appkit::Point global) override { return m_Server.WarpPointer(global); }
  void DropPendingPointerMoves() override { m_Server.DropPointerMoves(); }
  void* ViewWindow(void* view) override;

 private:
  appkit::HeadlessWindowServer m_Server;
  int m_ModalPassCap = 100000;
  int m_ModalLoopsCut = 0;
  std::vector<int> m_ModalStops;
  bool m_StopModal = false;
  bool m_EndLoop = false;
  int m_KeysPassedOn = 0;
  bool m_NativeWindowMoving = false;
  bool m_BackingScaleFail = false;
  // Before the windows: a window going away unsubscribes.
  std::set<GlarvexWindow*> m_Subscribed;
  // Before the views, which borrow them.
  std::map<void*, std::unique_ptr<appkit::ViewSurface>> m_Surfaces;
  std::map<void*, std::unique_ptr<GlarvexView>> m_Views;
  std::map<void*, std::unique_ptr<GlarvexWindow>> m_Windows;

  GlarvexView* FindView(void* view);
};
