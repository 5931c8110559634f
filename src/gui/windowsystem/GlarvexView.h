#pragma once
// The native surfaces of the window system: GlarvexView, the drawing surface of one window
// control; GlarvexWindow, the borderless window of a window control that is not embedded;
// GlarvexOpenGLLayer, the backing layer of a view that paints with OpenGL. A back end
// makes them next to its own view and window records and forwards the platform's notices
// (size, backing scale, redraw requests, drops, key and move) to them.
//
// Threads: [main-thread] throughout.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/MString.h"
#include "kernel/MStringList.h"
#include "kernel/MVector2D.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/InputEvent.h"
#include "platform/appkit/ViewSurface.h"
#include "platform/gl/GLContext.h"

class MControl;
class MAudioPlugin;
class MWindowSystemNative;
using MWindowSystemCocoa = MWindowSystemNative;

class GlarvexOpenGLLayer {
 public:
  GlarvexOpenGLLayer() = default;
  ~GlarvexOpenGLLayer();
  GlarvexOpenGLLayer(const GlarvexOpenGLLayer&) = delete;
  GlarvexOpenGLLayer& operator=(const GlarvexOpenGLLayer&) = delete;

  // The layer's own context sharing the objects of the process-wide shared context (which
  // the first call makes); null when the shared context cannot be made.
  gl::Context* openGLContext();
  // Clears to opaque black and paints the control tree with no graphics context; nothing
  // without a context.
  void drawInOpenGLContext();
  void setContentsScale(double scale) { m_ContentsScale = scale; }
  double contentsScale() const { return m_ContentsScale; }

  // Borrowed, both; null until the view sets them.
  MControl* Control = nullptr;
  MWindowSystemCocoa* WindowSystem = nullptr;

 private:
  std::unique_ptr<gl::Context> m_Context;
  bool m_ContextAsked = false;
  double m_ContentsScale = 1.0;
};

class GlarvexView {
 public:
  // The hook that tells a plug-in whether its editor is displayed (installed by the adapter
  // that sets Plugin).
  using PluginWindowDisplayedHook = void (*)(MAudioPlugin* plugin, bool displayed);
  static PluginWindowDisplayedHook SetPluginWindowDisplayedHook(PluginWindowDisplayedHook hook);

  // A view of the control's size; layer-backed when OpenGL paints (MWindows::EnableGPU).
  GlarvexView(MControl* control, MWindowSystemCocoa* windowSystem, double width, double height);
  ~GlarvexView();
  GlarvexView(const GlarvexView&) = delete;
  GlarvexView& operator=(const GlarvexView&) = delete;

  // The backing scale with HDPI and a window, else the window system's DPI factor; when the
  // platform fails to tell the backing scale, that goes to the system log ("Caught
  // exception ...") and the DPI factor is the answer.
  double scale();
  GlarvexOpenGLLayer* makeBackingLayer();
  gl::Context* getOpenGL();
  // The window moved to a screen of another backing scale.
  void viewDidChangeBackingProperties(double backingScale);
  // The host or the window gave the view a new size in points.
  void setFrame(double width, double height);
  // The platform asks for the rectangle (x, y, w, h) in points, y upwards.
  void drawRect(double x, double y, double w, double h);

  // The generic drag operation when the source offers it, else none.
  static constexpr unsigned kDragOperationGeneric = 4;
  static unsigned draggingEntered(unsigned sourceOperationMask) {
    return (sourceOperationMask & kDragOperationGeneric) ? kDragOperationGeneric : 0;
  }
  static bool prepareForDragOperation() { return true; }
  // Opaque, takes the keyboard, and the click that activates a window reaches the controls;
  // y runs upwards.
  static bool isOpaque() { return true; }
  static bool acceptsFirstResponder() { return true; }
  static bool acceptsFirstMouse() { return true; }
  static bool isFlipped() { return false; }

  // The kinds of dragged data, in the order a drop looks for them.
  enum DropType { kFileNames, kPromisedFiles, kFileURLs, kNoData };
  // A drop of entries of the given type; true when a control took the files. Entries are
  // outside data and only ever become strings: file names as they are, file URLs as their
  // decoded path (anything but a file URL is skipped), promised files as the names the
  // source reports, keeping only plain names (no separator, not "." or "..") so none points
  // outside the drop folder. No data shows the "Paste Error" alert and answers false.
  bool performDragOperation(DropType type, const std::vector<std::string>& entries);

  // The platform side of the view (borrowed, kept by the back end as long as the view);
  // null: the view asks nothing of it.
  void setSurface(appkit::ViewSurface* surface) { m_Surface = surface; }
  // The view entered a window (or left one): in a window it takes the keys and the
  // window delivers pointer moves.
  void viewDidMoveToWindow();
  // The cursor of the view's cursor rectangle; in a window the rectangle is made anew.
  void setCursor(const appkit::Cursor* cursor);
  // In a window: one cursor rectangle over the whole view with the current cursor.
  void resetCursorRects();
  // The pointer left the view: the arrow shows.
  void mouseExited();
  // Before the window's style changes: the arrow is the cursor again.
  void PrepareChangeStyle() { setCursor(appkit::GetStandardCursor(appkit::StandardCursor::kArrow)); }

  // ---- Input: the platform's mouse and key messages, translated for the control tree ----
  // The event's pointer position in window pixels, y downwards.
  MVector2DT<int> getMouseXY(const appkit::InputEvent& event);
  bool processMouseEvent(const appkit::InputEvent& event, int type);
  bool processKeyEvent(const appkit::InputEvent& event, int kind);
  // Any mouse, wheel or key message; true when handled. A key answered false goes on to
  // the host; a failure while handling counts a mouse event as handled and a key as not.
  bool handleEvent(const appkit::InputEvent& event);
  // Typed text never goes to the platform's text input: keys arrive through handleEvent.
  static void insertText() {}

  // Detaches the view from the plug-in and the framework.
  void destroy();
  // The host released the view: the window system forgets it, then destroy.
  void dealloc();

  bool wantsLayer() const { return m_WantsLayer; }
  bool wantsBestResolutionOpenGLSurface() const { return m_WantsBestResolution; }
  void setHasWindow(bool hasWindow) { m_HasWindow = hasWindow; }
  double width() const { return m_Width; }
  double height() const { return m_Height; }

  // Borrowed: the window control and its window system, null once detached.
  MControl* Control = nullptr;
  MWindowSystemCocoa* WindowSystem = nullptr;
  // The backing layer, owned by the view; null while the view is not layer-backed.
  GlarvexOpenGLLayer* OpenGLLayer = nullptr;
  // Borrowed: the plug-in whose editor this view is, when an adapter sets it.
  MAudioPlugin* Plugin = nullptr;
  // The cursor of the view's cursor rectangle; the arrow at first.
  const appkit::Cursor* CurrentCursor = appkit::GetStandardCursor(appkit::StandardCursor::kArrow);

  // The folder promised files are written to, inside the documents folder.
  static constexpr const char* kDroppedFilesFolder = "Tarnwickstudios Dropped Files";

 private:
  std::unique_ptr<GlarvexOpenGLLayer> m_Layer;
  appkit::ViewSurface* m_Surface = nullptr;
  bool m_WantsLayer = false;
  bool m_WantsBestResolution = false;
  bool m_HasWindow = false;
  double m_Width, m_Height;
};

// The notices a window subscribes to.
enum class WindowNotice { kDidBecomeKey, kDidResignKey, kDidMove };

class GlarvexWindow {
 public:
  // subscribe and unsubscribe connect the window to the platform's notices.
  using Subscribe = std::function<void(GlarvexWindow*, bool)>;
  explicit GlarvexWindow(Subscribe subscribe) : m_Subscribe(std::move(subscribe)) {}
  ~GlarvexWindow() { setControl(nullptr); }
  GlarvexWindow(const GlarvexWindow&) = delete;
  GlarvexWindow& operator=(const GlarvexWindow&) = delete;

  // Stores the control; with one the window listens to its notices, without one it stops.
  void setControl(MControl* control);
  void windowDidBecomeKey();
  void windowDidResignKey();
  void windowDidMove();
  void notice(WindowNotice notice);
  static bool canBecomeKeyWindow() { return true; }
  static bool canBecomeMainWindow() { return true; }
  static bool acceptsFirstResponder() { return true; }
  static bool acceptsFirstMouse() { return true; }
  bool subscribed() const { return m_Subscribed; }

  // Borrowed: the window control; notices reach it only while it is set.
  MControl* Control = nullptr;

 private:
  Subscribe m_Subscribe;
  bool m_Subscribed = false;
};
