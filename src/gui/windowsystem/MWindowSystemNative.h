#pragma once
// MWindowSystemNative: the part of the window system that every back end shares. It keeps
// one descriptor per window control, converts between the framework's pixels (y down,
// origin at the main screen's top-left corner) and the platform's points (y up, origin at
// the main screen's bottom-left corner), keeps the DPI factors, places maximized windows
// and runs modal loops. A back end supplies the platform: screens, windows and views
// behind opaque handles, the modal run and the input queue.
//
// Three numbers connect the coordinates: the DPI factor F of the window system (positions
// are divided by F on the way to the platform), the scale S of each window (sizes are
// divided by S) and SB, the last row of the main screen (a platform y turns upside down as
// SB - y for a row, SB + 1 - y for an edge). Rounding is to the nearest, halves to even;
// truncation is towards zero; the order of both matters.
//
// Threads: [main-thread] throughout.
#include "graphics/MBitmap.h"
#include "graphics/MDrawerOpenGL.h"
#include "graphics/MDrawerToMBitmap.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "kernel/MEvent.h"
#include "platform/appkit/Cursor.h"
#include "gui/windowsystem/MPointerPin.h"
#include "platform/appkit/HeadlessWindowServer.h"
#include "platform/gl/GLContext.h"

class GlarvexView;

// What the window system keeps of one window control, owned by the control's tag set
// under kTag, so that removing the tag deletes it.
class MCocoaWindowDescriptor : public MTaggedObject {
 public:
  // The bytes "W3WD" in memory order.
  static constexpr int32_t kTag = 0x44573357;

  MCocoaWindowDescriptor() { m_SoftwareDrawer.SetTarget(&m_PixelBuffer); }
  MCocoaWindowDescriptor(const MCocoaWindowDescriptor&) = delete;
  MCocoaWindowDescriptor& operator=(const MCocoaWindowDescriptor&) = delete;

  MDrawerToMBitmap m_SoftwareDrawer;  // paints into m_PixelBuffer
  bool m_OpenGLInitialized = false;
  MDrawerOpenGL m_OpenGLDrawer;
  MBitmap m_PixelBuffer;
  MControl* m_Control = nullptr;
  void* m_OwnWindow = nullptr;  // null when embedded
  void* m_View = nullptr;
  double m_Scale = 1.0;  // S
  bool m_ScaleCompensationPending = true;
  MRectT<int> m_SavedRect;  // before Maximize; empty at first
  bool m_Maximized = false;
  bool m_ShownAsSheet = false;
  // The left-button press the view is dispatching (an appkit::InputEvent), else null.
  const void* m_MouseDownEvent = nullptr;
};

class MWindowSystemNative : public MWindowSystem {
 public:
  // Set by hosts that need the painting workaround for translated processes; never set on
  // this platform.
  static char ResizeFixActive;

  int GetCapabilities() const override { return kNoHoverRectTest | kLiveResize; }
  MWindowSystemInfo GetInfo() const override;
  void Initialize(MWindows& root) override;
  MRectT<int> GetControlScreenRect(MControl& window) override;
  MRectT<int> GetScreenRect(const MVector2DT<int>* point) override;
  void SetGenerateEvents(char first, char second) override { m_EventFlags = (first ? 1 : 0) | (second ? 2 : 0); }
  void CreateWindowControl(MControl& window, const MStringT<60>& caption, char, const MVector2DT<int>& position,
                           const MVector2DT<int>& size, char embedded) override;
  void DestroyWindowControl(MControl& window) override;
  // The window's view puts the arrow back as its cursor.
  void PrepareChangeStyle(MControl& window) override;
  double GetDPIFactor(MControl& window) override;
  double GetDPIFactorOfCurrentScreen() override;
  void UpdateDPIFactor(MControl& window) override;
  void SetSystemParent(MControl& window, void* parentView, void*) override;
  void* GetSystemHandle(MControl& window) override;
  void* GetSystemViewHandle(MControl& window) override;
  bool IsVisible(MControl& window) override;
  void SetCaption(MControl& window) override;
  void SetPosition(MControl& window, const MVector2DT<int>& position) override;
  void SetPositionAndSize(MControl& window, const MRectT<int>& rect) override;
  MRectT<int> GetPositionAndSize(MControl& window) override;
  void Maximize(MControl& window) override;
  void UnMaximize(MControl& window) override;
  void Minimize(MControl& window) override;
  bool IsMaximized(MControl& window) override;
  bool IsMinimized(MControl& window) override;
  void Show(MControl& window) override;
  void Hide(MControl& window) override;
  int Activate(MControl& window) override;
  int FlushMessages(MControl& window) override;
  void DoModal(MControl& window) override;
  void EndModal(MControl& window, MModalValue::Enum value) override;
  // Hands the left-button press being dispatched to the own window, which follows the
  // pointer until the button goes up; false without a descriptor.
  bool StartWindowMoving(MControl& window) override;
  // The buttons held and the modifier keys of the event being handled.
  uint8_t GetButtons() override;
  // ---- The pointer ------------------------------------------------------------------------
  // Shows the cursor's image (made once per cursor and kept with it), else the standard
  // cursor of kind standard (none above 15), in the view of control's window; nothing
  // without a descriptor.
  void SetMouseCursor(MControl& control, MCursor& cursor, MStdCursor::Enum standard) override;
  // The pointer on the screen in framework pixels.
  MVector2DT<int> GetMouseCursorPos() override;
  // The pointer in window pixels (times the window's scale, y down); (0, 0) when it is
  // more than 10000 pixels left or right of the window.
  MVector2DT<int> GetWindowMouseCursorPos(MControl& window) override;
  // Pins the pointer where it was at the first call (position is not used): true when it
  // was put back there (MPointerPin::Hold).
  bool SetWindowMouseCursorPos(MControl& window, MVector2DT<int> position) override;
  // Ends pinning (the cursor shows again) and leaves a forced tablet mode's cursor reset
  // due at the next pointer move.
  void SetMouseCapture(MControl& window, char capture) override;
  const MPointerPin& GetPointerPin() const { return m_PointerPin; }

  // The buttons held (appkit::PressedButton bits); none when the platform cannot say.
  uint32_t GetPressedMouseButtons();
  // The arrow becomes the cursor and a hidden cursor shows again.
  void ShowArrowCursor();

  void Invalidate(MControl& window, MRectT<int> rect) override;
  void Update(MControl& window) override;
  MDrawer* GetDrawer(MControl& window) override;
  bool GetScreenshot(MControl& window, MBitmap& image) override;

  // The surface of window is going away by itself: the descriptor forgets it, clears the
  // OpenGL drawer, and the own window stops passing its notices to the control.
  void ViewDestroyed(MControl* window);
  // Paints the rectangle of the window (framework pixels, what the view's drawRect turned
  // the platform's request into). With a context, in software: the pixel buffer is made
  // anew (opaque white, the whole window repainting) when the window's size changed, the
  // control tree paints into it, and the buffer is drawn into the context clipped to the
  // request. With none, through OpenGL into the current context: the window's OpenGL
  // set-up runs once, then one frame at the paint scale.
  void PaintWindow(MControl& window, MRectT<int> rect, void* context);
  // The paint scale k of an OpenGL frame from the GPU switch, the view's scale V, the DPI
  // factor F and the host workaround switch; updates the window's scale compensation flag.
  static double PaintScale(int enableGPU, double viewScale, double dpiFactor, bool& compensationPending,
                           char resizeFix);
  // The number of PaintWindow calls, the last rectangle and whether it was a software paint.
  int GetPaintCount() const { return m_PaintCount; }
  const MRectT<int>& GetLastPaintRect() const { return m_LastPaintRect; }
  bool WasLastPaintSoftware() const { return m_LastPaintSoftware; }
  // The backing scale of the screen that shows the view.
  double GetViewScale(void* view) { return ViewScale(view); }
  // The window's descriptor, or null.
  static MCocoaWindowDescriptor* GetDescriptor(MControl& window);
  // The framework view behind a native view this window system made (GetSystemViewHandle),
  // or null.
  GlarvexView* GetViewObject(void* view) { return view ? ViewObject(view) : nullptr; }

  double GetMainDPIFactor() const { return m_DPIFactor; }
  int GetEventFlags() const { return m_EventFlags; }
  // The main screen's frame in framework rows and columns, (0, 0, -1, -1) before Initialize.
  const MRectT<int>& GetMainScreenRect() const { return m_MainScreen; }

  // At most this many pending events are handled by one FlushMessages.
  static constexpr int kFlushLimit = 100;

 protected:
  // ---- The platform ----------------------------------------------------------------------
  virtual const std::vector<appkit::Screen>& Screens() = 0;
  // The screen index that shows the window or the view (-1: none).
  virtual int WindowScreen(void* window) = 0;
  virtual int ViewScreen(void* view) = 0;
  virtual void* NewWindow(const appkit::Rect& content, const MStringT<60>& title) = 0;
  virtual void DeleteWindow(void* window) = 0;
  virtual void SetContentView(void* window, void* view) = 0;
  virtual appkit::Rect WindowFrame(void* window) = 0;
  virtual void SetWindowFrame(void* window, const appkit::Rect& frame) = 0;
  virtual void SetWindowTopLeft(void* window, double x, double y) = 0;
  virtual void SetWindowTitle(void* window, const MStringT<60>& title) = 0;
  virtual bool WindowVisible(void* window) = 0;
  // Visible, key and in front.
  virtual void OrderFront(void* window) = 0;
  // Off the screen.
  virtual void OrderOut(void* window) = 0;
  virtual void SetMiniaturized(void* window, bool miniaturized) = 0;
  virtual bool WindowMiniaturized(void* window) = 0;
  virtual void BeginSheet(void* window) = 0;
  virtual void EndSheet(void* window) = 0;
  virtual void* NewView(double width, double height) = 0;
  virtual void SetViewSize(void* view, double width, double height) = 0;
  virtual void AddSubview(void* parent, void* view) = 0;
  virtual void RemoveFromSuperview(void* view) = 0;
  virtual void DestroyView(void* view) = 0;
  virtual void SetViewAcceptsFiles(void* view) = 0;
  // The scale of the screen that shows the view.
  virtual double ViewScale(void* view) = 0;
  // Runs the platform's modal loop for window until StopModal.
  virtual void RunModal(MControl& window, void* nativeWindow) = 0;
  virtual void StopModal(int code) = 0;
  // Takes one pending input event without waiting and handles it; false when none waits.
  virtual bool HandleNextEvent() = 0;
  // The framework view the back end made for a platform view, or null.
  virtual GlarvexView* ViewObject(void* view) {
    (void)view;
    return nullptr;
  }
  // The view or the own window of window was made; the back end connects its surfaces.
  virtual void AttachView(void* view, MControl& window) { (void)view, (void)window; }
  virtual void AttachWindow(void* nativeWindow, MControl& window) { (void)nativeWindow, (void)window; }
  // The own window stops passing its notices (key, resign, move) to its control.
  virtual void DetachWindow(void* nativeWindow) { (void)nativeWindow; }
  // The pointer: the buttons held (appkit::PressedButton bits; may throw when the
  // platform cannot tell) and the modifier flags of the event being handled; the cursor
  // to show, and a hidden cursor made visible again.
  virtual uint32_t PressedMouseButtons() { return 0; }
  virtual uint32_t CurrentModifierFlags() { return 0; }
  virtual void SetCursor(const appkit::Cursor* cursor) { (void)cursor; }
  virtual void UnhideCursor() {}
  // The own window follows the pointer from the press (an appkit::InputEvent, may be null).
  virtual void DragWindow(void* nativeWindow, const void* mouseDownEvent) { (void)nativeWindow, (void)mouseDownEvent; }
  // ---- Painting (a back end without a surface of its own keeps the neutral answers) ----
  // Marks the whole view, or the rectangle (points, y upwards), for redrawing.
  virtual void SetNeedsDisplay(void* view) { (void)view; }
  virtual void SetNeedsDisplayInRect(void* view, const appkit::Rect& rect) { (void)view, (void)rect; }
  // The view redraws what is marked, now; nothing when nothing is.
  virtual void DisplayIfNeeded(void* view) { (void)view; }
  // The view's OpenGL context (made on first use), null while it paints in software.
  virtual gl::Context* ViewOpenGL(void* view) {
    (void)view;
    return nullptr;
  }
  // Whether the view paints through OpenGL (a back end whose contexts are not
  // gl::Context answers here).
  virtual bool ViewHasOpenGL(void* view) { return ViewOpenGL(view) != nullptr; }
  // The view's scale as its OpenGL painting sees it (the view's scale).
  virtual double ViewPaintScale(void* view) {
    (void)view;
    return m_DPIFactor;
  }
  // Draws the buffer (w x h pixels, bytes R, G, B and an ignored fourth) into the context
  // given to PaintWindow: clipped to clip and stretched over (0, 0, width, height), both in
  // points with y upwards, without smoothing.
  virtual void DrawBuffer(void* context, const MBitmap& buffer, const appkit::Rect& clip, double width,
                          double height) {
    (void)context, (void)buffer, (void)clip, (void)width, (void)height;
  }
  // The current picture of the view's OpenGL frame, rows top first, alpha 255; false,
  // leaving image untouched, when the view is hidden, empty or in no window.
  virtual bool ReadViewPicture(void* view, MBitmap& image) {
    (void)view, (void)image;
    return false;
  }
  // The pointer's place in screen points (y up) and in global display coordinates (y down
  // from the main screen's top); the cursor hidden; the pointer moved to a global place
  // without a move of its own (false when it could not be); the pointer moves still queued
  // dropped; the window a view is in, or null.
  virtual appkit::Point PointerLocation() { return {}; }
  virtual appkit::Point GlobalPointerLocation() { return {}; }
  virtual void HideCursor() {}
  virtual bool WarpPointer(appkit::Point global) {
    (void)global;
    return false;
  }
  virtual void DropPendingPointerMoves() {}
  virtual void* ViewWindow(void* view) {
    (void)view;
    return nullptr;
  }

  // The window's frame rectangle in framework pixels.
  MRectT<int> FrameToPixels(const appkit::Rect& frame, double scale) const;

  MWindows* m_Root = nullptr;
  double m_DPIFactor = 1.0;  // F
  int m_EventFlags = 0;
  MRectT<int> m_MainScreen;  // its bottom is SB
  int m_PaintCount = 0;
  MRectT<int> m_LastPaintRect;
  bool m_LastPaintSoftware = false;

 private:
  friend class MPointerPin;

  void CreateView(MCocoaWindowDescriptor& descriptor, MControl& window);
  // The usable area of a visible frame, for GetScreenRect.
  MRectT<int> VisibleFrameToPixels(const appkit::Rect& visible) const;

  MPointerPin m_PointerPin;
};

// The window system of this platform under the name its callers know.
using MWindowSystemCocoa = MWindowSystemNative;
