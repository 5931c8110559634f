/*
 * Connects the platform's notices about a window surface to a control tree that it borrows. The
 * constructor picks one of two painting paths: a backing layer that paints in its own OpenGL
 * context, or redraw requests that pass through drawRect to the window system. Sizes are scaled to
 * pixels before the control sees them, and dropped entries become a list of strings for the
 * control to accept. Detaching sets the view's pointers to null, and later notices test those
 * pointers before using them.
 */
#include "gui/windowsystem/GlarvexView.h"

#include <GL/gl.h>

#include <cmath>
#include <exception>
#include <string>

#include "graphics/MDrawerOpenGL.h"
#include "gui/core/MControl.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MEventTranslator.h"
#include "gui/windowsystem/MWindowSystemNative.h"
#include "io/MBuffer.h"
#include "io/MFile.h"
#include "kernel/MException.h"
#include "kernel/MPathFormat.h"
#include "platform/appkit/Alert.h"
#include "platform/appkit/SystemLog.h"
#include "platform/gl/GLFunctions.h"

namespace {

// Shared by every view in the process. Null means that nobody is told when a view detaches from
// its plug-in.
GlarvexView::PluginWindowDisplayedHook g_PluginHook = nullptr;

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int Round(double value) { return static_cast<int>(std::nearbyint(value)); }
int Trunc(double value) { return static_cast<int>(value); }

// A promised file name is taken only as one plain entry of the drop folder: no folder
// separators, not "." or "..", not empty, so that nothing named by the drag source lands
// outside that folder.
bool IsPlainFileName(const std::string& name) {
  // A std::string can carry a NUL in the middle, where a C path call would stop reading, so such a
  // name is refused too.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // FileURLPath relies on this negative answer to leave a malformed escape as it stands.
  return -1;
}

// The path of a file URL ("file://" and an optional host, percent escapes decoded); empty
// for anything else.
std::string FileURLPath(const std::string& url) {
  static const std::string scheme = "file://";
  if (url.compare(0, scheme.size(), scheme) != 0) return std::string();
  const size_t slash = url.find('/', scheme.size());
  if (slash == std::string::npos) return std::string();
  std::string path;
  for (size_t i = slash; i < url.size(); ++i) {
    // The length test comes first so that both digits exist before they are read. "%20" becomes 2
    // * 16 + 0 = 32, a space, while "%zz" or a trailing "%4" is copied literally.
    if (url[i] == '%' && i + 2 < url.size() && HexDigit(url[i + 1]) >= 0 && HexDigit(url[i + 2]) >= 0) {
      path += static_cast<char>(HexDigit(url[i + 1]) * 16 + HexDigit(url[i + 2]));
      // Skips the two digits; the loop's own increment passes the percent sign.
      i += 2;
    } else {
      path += url[i];
    }
  }
  return path;
}

}  // namespace

// ---- Layer ------------------------------------------------------------------------------

GlarvexOpenGLLayer::~GlarvexOpenGLLayer() = default;

gl::Context* GlarvexOpenGLLayer::openGLContext() {
  if (!m_Context && !m_ContextAsked) {
    // Set before the attempt, so a context that could not be made is not tried again on later
    // draws.
    m_ContextAsked = true;
    MVector2DT<int> size(1, 1);
    if (Control) size = Control->GetEffectiveSize();
    m_Context.reset(gl::NewLayerContext(size.x, size.y));
  }
  return m_Context.get();
}

void GlarvexOpenGLLayer::drawInOpenGLContext() {
  gl::Context* context = openGLContext();
  if (!context) return;
  MVector2DT<int> size(context->GetWidth(), context->GetHeight());
  if (Control) {
    size = Control->GetEffectiveSize();
    // Repeated on each draw, since the control may have been resized after the context was made.
    context->SetSize(size.x, size.y);
  }
  if (!context->MakeCurrent()) return;
  // Through the table of the library whose context is current: a plain glClear would bind
  // to whichever GL library the loader met first.
  gl::Functions& f = gl::Api();
  f.ClearColor(0, 0, 0, 1);
  f.Clear(GL_COLOR_BUFFER_BIT);
  // The corners are inclusive: a size of 800 by 600 gives (0, 0, 799, 599).
  if (Control && WindowSystem)
    WindowSystem->PaintWindow(*Control, MRectT<int>(0, 0, size.x - 1, size.y - 1), nullptr);
  gl::Api().Flush();
}

// ---- View -------------------------------------------------------------------------------

GlarvexView::PluginWindowDisplayedHook GlarvexView::SetPluginWindowDisplayedHook(PluginWindowDisplayedHook hook) {
  // The previous hook is returned so that a caller can put it back later.
  PluginWindowDisplayedHook old = g_PluginHook;
  g_PluginHook = hook;
  return old;
}

GlarvexView::GlarvexView(MControl* control, MWindowSystemCocoa* windowSystem, double width, double height)
    : Control(control), WindowSystem(windowSystem), m_Width(width), m_Height(height) {
  m_WantsBestResolution = MWindows::EnableHDPI && MWindows::EnableGPU != 0;
  m_WantsLayer = MWindows::EnableGPU != 0;
  // Runs after the initialisers because the layer copies Control and WindowSystem from the view.
  if (m_WantsLayer) makeBackingLayer();
}

GlarvexView::~GlarvexView() = default;

double GlarvexView::scale() {
  if (MWindows::EnableHDPI && m_HasWindow && WindowSystem && Control) {
    MCocoaWindowDescriptor* descriptor = MWindowSystemNative::GetDescriptor(*Control);
    try {
      // Without a descriptor or a native view, control falls through to the main DPI factor, just
      // as it does after an exception.
      if (descriptor && descriptor->m_View) return WindowSystem->GetViewScale(descriptor->m_View);
    } catch (const std::exception& exception) {
      appkit::SystemLog((std::string("Caught exception ") + exception.what()).c_str());
    }
  }
  return WindowSystem ? WindowSystem->GetMainDPIFactor() : 1.0;
}

void GlarvexView::viewDidMoveToWindow() {
  // Depends on setHasWindow having been called first: the flag decides, and the platform is not
  // asked.
  if (m_HasWindow && m_Surface) m_Surface->BecomeFirstResponder();
}

void GlarvexView::setCursor(const appkit::Cursor* cursor) {
  // Stored even outside a window, so that a later resetCursorRects picks it up.
  CurrentCursor = cursor;
  if (m_HasWindow && m_Surface) m_Surface->InvalidateCursorRects();
}

void GlarvexView::resetCursorRects() {
  if (m_HasWindow && m_Surface) m_Surface->AddCursorRect(CurrentCursor);
}

void GlarvexView::mouseEntered() {
  // While a modal child is open, the controls beneath it do not get to choose the cursor.
  if (Control && !Control->GetTopLevelModalChild()) Control->UpdateCursor();
}

void GlarvexView::mouseExited() {
  // CurrentCursor stays as it was, so the view's cursor rectangle keeps its own cursor for when
  // the pointer returns.
  if (m_Surface) m_Surface->SetCursor(appkit::GetStandardCursor(appkit::StandardCursor::kArrow));
}

GlarvexOpenGLLayer* GlarvexView::makeBackingLayer() {
  // A second call destroys the earlier layer together with its context, so pointers to either must
  // not be kept across it.
  m_Layer = std::make_unique<GlarvexOpenGLLayer>();
  m_Layer->Control = Control;
  m_Layer->WindowSystem = WindowSystem;
  OpenGLLayer = m_Layer.get();
  return OpenGLLayer;
}

// May create the context, as the layer makes it on first request.
gl::Context* GlarvexView::getOpenGL() { return OpenGLLayer ? OpenGLLayer->openGLContext() : nullptr; }

void GlarvexView::viewDidChangeBackingProperties(double backingScale) {
  if (m_WantsLayer && OpenGLLayer) OpenGLLayer->setContentsScale(backingScale);
  if (WindowSystem && Control) WindowSystem->UpdateDPIFactor(*Control);
}

void GlarvexView::setFrame(double width, double height) {
  m_Width = width;
  m_Height = height;
  if (!Control || !WindowSystem) return;
  // Points are cut to whole numbers before scaling: a width of 100.7 at factor 1.5 becomes 100,
  // then 150 pixels, not 151.
  const int w = Trunc(width), h = Trunc(height);
  const double f = MWindows::EnableHDPI ? WindowSystem->GetDPIFactor(*Control) : 1.0;
  Control->AcceptResize(MVector2DT<int>(Round(w * f), Round(h * f)));
}

void GlarvexView::drawRect(double x, double y, double w, double h) {
  // With GPU painting on, the layer does the drawing and redraw requests are ignored here.
  if (!Control || !WindowSystem || MWindows::EnableGPU != 0) return;
  const int height = Control->GetEffectiveSize().y;
  const MRectT<int> rect(Trunc(x), Trunc(height + 1 - (y + h)), Trunc(x - 1 + w), Trunc(height - y));
  WindowSystem->PaintWindow(*Control, rect, this);
}

bool GlarvexView::performDragOperation(DropType type, const std::vector<std::string>& entries) {
  if (type == kNoData) {
    PlatformShowAlert("Paste Error", "Sorry, the drag & drop operation failed.", kPlatformAlertOK);
    return false;
  }
  MStringList files;
  auto add = [&files](const std::string& utf8) {
    MBuffer bytes;
    bytes.Attach(const_cast<char*>(utf8.data()), static_cast<long long>(utf8.size()));
    MStringT<60> text;
    text.SetUTF8(bytes);
    files.Add(text);
  };
  switch (type) {
    case kFileNames:
      for (const std::string& entry : entries) add(entry);
      break;
    case kPromisedFiles: {
      // Where an older release left this folder below ~/Documents, that one takes the files.
      const MStringT<60> folder =
          MFile::SystemPath::GetInDocuments(MStringT<60>(kDroppedFilesFolder), MStringT<60>(), true);
      // Made on demand, before the control is handed any names.
      if (!MFile::Exists(folder)) MFile::CreatePath(folder);
      for (const std::string& entry : entries)
        if (IsPlainFileName(entry)) add(entry);
      break;
    }
    case kFileURLs:
      for (const std::string& entry : entries) {
        const std::string path = FileURLPath(entry);
        if (!path.empty()) add(path);
      }
      break;
    case kNoData:
      break;
  }
  // The control is asked even when filtering left the list empty, so its answer decides; without a
  // control the drop is refused.
  return Control && Control->PerformAcceptFiles(files);
}

MVector2DT<int> GlarvexView::getMouseXY(const appkit::InputEvent& event) {
  // The temporary translator takes the view's pointers as they are now, so after destroy it gets
  // null and dispatches nothing.
  return MEventTranslator(Control, WindowSystem).GetMouseXY(event);
}

bool GlarvexView::processMouseEvent(const appkit::InputEvent& event, int type) {
  return MEventTranslator(Control, WindowSystem).ProcessMouseEvent(event, type);
}

bool GlarvexView::processKeyEvent(const appkit::InputEvent& event, int kind) {
  return MEventTranslator(Control, WindowSystem).ProcessKeyEvent(event, kind);
}

bool GlarvexView::handleEvent(const appkit::InputEvent& event) {
  const bool key = event.kind == appkit::EventKind::kKeyDown || event.kind == appkit::EventKind::kKeyUp;
  return MGuardedCall("GlarvexView::handleEvent", !key,
                      [&] { return MEventTranslator(Control, WindowSystem).Translate(event); });
}

void GlarvexView::destroy() {
  // Must run before Plugin is cleared, since the hook needs it. A second destroy finds Plugin null
  // and does not call the hook again.
  if (Plugin && g_PluginHook) g_PluginHook(Plugin, false);
  Plugin = nullptr;
  Control = nullptr;
  WindowSystem = nullptr;
}

void GlarvexView::dealloc() {
  // Comes before destroy, which clears the two pointers this call needs.
  if (Control && WindowSystem) WindowSystem->ViewDestroyed(Control);
  destroy();
}

// ---- Window -----------------------------------------------------------------------------

void GlarvexWindow::setControl(MControl* control) {
  Control = control;
  const bool subscribe = control != nullptr;
  // The platform is told only on a change between null and non-null; replacing one control by
  // another keeps the existing subscription. The destructor passes null, which ends it.
  if (subscribe != m_Subscribed && m_Subscribe) m_Subscribe(this, subscribe);
  m_Subscribed = subscribe;
}

void GlarvexWindow::windowDidBecomeKey() {
  if (!Control) return;
  MSystemEventParams event;
  event.m_Control = Control;
  event.m_Kind = MSystemEventParams::kActivation;
  event.m_Active = 1;
  Control->EventDispatcher(event);
}

void GlarvexWindow::windowDidResignKey() {
  if (!Control) return;
  MSystemEventParams event;
  event.m_Control = Control;
  event.m_Kind = MSystemEventParams::kActivation;
  // The same event kind as on becoming key; only this flag tells the two apart.
  event.m_Active = 0;
  Control->EventDispatcher(event);
}

void GlarvexWindow::windowDidMove() {
  if (Control) Control->UpdateWindowPositionAndSize(false);
}

void GlarvexWindow::notice(WindowNotice notice) {
  // The handlers test Control themselves, so a notice that arrives without a control has no
  // effect.
  switch (notice) {
    case WindowNotice::kDidBecomeKey: windowDidBecomeKey(); break;
    case WindowNotice::kDidResignKey: windowDidResignKey(); break;
    case WindowNotice::kDidMove: windowDidMove(); break;
  }
}
