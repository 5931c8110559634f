/*
 * Implements the window system on records kept by a headless window server, so windows, views,
 * input and painting work without a display. The opaque handles are the server's window and view
 * records; AttachView and AttachWindow pair them with the objects that carry the behaviour, and
 * the maps keyed by record find those again. Injected input first updates the server's buttons,
 * modifiers, pointer and key window, then reaches the view object. Paint requests collect on the
 * view record until DisplayIfNeeded draws them. The modal and application loops alternate between
 * the server's events and the main run loop until their flag is set.
 */
#include "gui/windowsystem/MWindowSystemHeadless.h"

#include <algorithm>
#include <stdexcept>

#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "io/MBuffer.h"
#include "platform/runloop/RunLoop.h"

namespace {

// NewWindow and NewView hand these records out as void*, and the two casts undo that. They check
// nothing, so a window handle must not be passed as a view or the other way round.
appkit::Window* AsWindow(void* window) { return static_cast<appkit::Window*>(window); }
appkit::View* AsView(void* view) { return static_cast<appkit::View*>(view); }

// The records behind one view: its window takes the keys and cursor rectangles, which it
// asks the view for again at once when they are invalidated.
class HeadlessViewSurface : public appkit::ViewSurface {
 public:
  // The server, record and view are borrowed and must outlive the surface's use of them.
  HeadlessViewSurface(appkit::HeadlessWindowServer& server, appkit::View* record, GlarvexView* view)
      : m_Server(server), m_Record(record), m_View(view) {}
  void BecomeFirstResponder() override {
    if (appkit::Window* window = m_Record->window) {
      window->firstResponder = m_Record;
      window->initialFirstResponder = m_Record;
      // In AppKit a window reports pointer moves without a button only when this is set; the
      // record keeps the same switch.
      window->acceptsMouseMovedEvents = true;
    }
  }
  void InvalidateCursorRects() override {
    appkit::Window* window = m_Record->window;
    if (!window) return;
    // Emptied before the view is asked again, because AddCursorRect only appends and old
    // rectangles would otherwise pile up.
    window->cursorRects.clear();
    window->cursorRectsValid = false;
    m_View->resetCursorRects();
    window->cursorRectsValid = true;
  }
  void AddCursorRect(const appkit::Cursor* cursor) override {
    // Covers the whole view at its size of this moment; a later size shows only once the
    // rectangles are rebuilt.
    if (m_Record->window) m_Record->window->cursorRects.push_back({{0, 0, m_Record->width, m_Record->height}, cursor});
  }
  void SetCursor(const appkit::Cursor* cursor) override { m_Server.SetCursor(cursor); }

 private:
  appkit::HeadlessWindowServer& m_Server;
  appkit::View* m_Record;
  GlarvexView* m_View;
};

}  // namespace

void MWindowSystemHeadless::SetScreens(const std::vector<Screen>& screens) {
  std::vector<appkit::Screen> list;
  for (const Screen& screen : screens) list.push_back({screen.m_Frame, screen.m_VisibleFrame, screen.m_BackingScale});
  m_Server.SetScreens(std::move(list));
}

appkit::Window* MWindowSystemHeadless::GetWindowRecord(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor ? AsWindow(descriptor->m_OwnWindow) : nullptr;
}

appkit::View* MWindowSystemHeadless::GetViewRecord(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor ? AsView(descriptor->m_View) : nullptr;
}

int MWindowSystemHeadless::WindowScreen(void* window) { return m_Server.ScreenOf(AsWindow(window)->frame); }

// -1 means the view is in no window; ViewScale then falls back to the first screen.
int MWindowSystemHeadless::ViewScreen(void* view) {
  appkit::Window* window = AsView(view)->window;
  return window ? WindowScreen(window) : -1;
}

void* MWindowSystemHeadless::NewWindow(const appkit::Rect& content, const MStringT<60>& title) {
  // The content rectangle holds the window's top-left corner counted from the top of the
  // main screen; the frame counts from its bottom.
  const std::vector<appkit::Screen>& screens = m_Server.GetScreens();
  // With a main screen at y 0 and 1080 high, bottom is 1079. Content at (100, 50) of 400 x 300
  // then gets frame y = 1079 + 1 - 50 - 300 = 730, so its top edge is at 1030, 50 below the
  // screen's top.
  const double bottom = screens.empty() ? 0 : static_cast<int>(screens[0].frame.y + screens[0].frame.h - 1);
  const appkit::Rect frame{content.x, bottom + 1 - content.y - content.h, content.w, content.h};
  appkit::Window* window = m_Server.NewWindow(frame);
  SetWindowTitle(window, title);
  return window;
}

void MWindowSystemHeadless::DeleteWindow(void* window) { m_Server.DeleteWindow(AsWindow(window)); }

void MWindowSystemHeadless::SetContentView(void* window, void* view) {
  appkit::Window* w = AsWindow(window);
  // The old view loses its link to the window before the new one gets it, so two records never
  // both claim to be the content. A null view just empties the window.
  if (w->contentView) {
    w->contentView->window = nullptr;
    auto old = m_Views.find(w->contentView);
    if (old != m_Views.end()) old->second->setHasWindow(false);
  }
  w->contentView = AsView(view);
  if (w->contentView) {
    // Set before the view object is told, since InvalidateCursorRects returns at once for a record
    // without a window.
    w->contentView->window = w;
    auto found = m_Views.find(w->contentView);
    if (found != m_Views.end()) {
      found->second->setHasWindow(true);
      found->second->viewDidMoveToWindow();
      // AttachView fills both maps together, so a view found in m_Views has its surface here.
      m_Surfaces[view]->InvalidateCursorRects();
    }
  }
}

void MWindowSystemHeadless::AttachView(void* view, MControl& window) {
  // The view object comes first because the surface keeps a plain pointer to it; only then is the
  // surface handed back to the view.
  m_Views[view] = std::make_unique<GlarvexView>(&window, this, AsView(view)->width, AsView(view)->height);
  m_Surfaces[view] = std::make_unique<HeadlessViewSurface>(m_Server, AsView(view), m_Views[view].get());
  m_Views[view]->setSurface(m_Surfaces[view].get());
  // A record that became a content view before it was attached missed the call in SetContentView,
  // so the state is caught up here.
  m_Views[view]->setHasWindow(AsView(view)->window != nullptr);
}

GlarvexView* MWindowSystemHeadless::ViewObject(void* view) {
  auto found = m_Views.find(view);
  return found == m_Views.end() ? nullptr : found->second.get();
}

void MWindowSystemHeadless::AttachWindow(void* nativeWindow, MControl& window) {
  // The callback keeps m_Subscribed in step with the window object's wishes; PostWindowNotice
  // delivers only to members of that set.
  auto native = std::make_unique<GlarvexWindow>([this](GlarvexWindow* w, bool subscribe) {
    if (subscribe) m_Subscribed.insert(w);
    else m_Subscribed.erase(w);
  });
  native->setControl(&window);
  m_Windows[nativeWindow] = std::move(native);
  // When the window has no content view yet, nothing is told here and SetContentView does it
  // later.
  appkit::View* content = AsWindow(nativeWindow)->contentView;
  auto view = m_Views.find(content);
  if (view != m_Views.end()) view->second->setHasWindow(true);
}

void MWindowSystemHeadless::DetachWindow(void* nativeWindow) {
  auto found = m_Windows.find(nativeWindow);
  // Only the link to the control is cut. The object stays in m_Windows, so a lookup by the same
  // handle still finds it.
  if (found != m_Windows.end()) found->second->setControl(nullptr);
}

GlarvexView* MWindowSystemHeadless::GetView(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return nullptr;
  auto found = m_Views.find(descriptor->m_View);
  return found == m_Views.end() ? nullptr : found->second.get();
}

GlarvexWindow* MWindowSystemHeadless::GetNativeWindow(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor) return nullptr;
  auto found = m_Windows.find(descriptor->m_OwnWindow);
  return found == m_Windows.end() ? nullptr : found->second.get();
}

void MWindowSystemHeadless::HostResize(MControl& window, double width, double height) {
  GlarvexView* view = GetView(window);
  if (!view) return;
  // GetView found its view through the descriptor, so the descriptor exists here. The record is
  // sized before setFrame, so whatever the view then asks of the record sees the new size.
  SetViewSize(GetDescriptor(window)->m_View, width, height);
  view->setFrame(width, height);
}

void MWindowSystemHeadless::MoveToScreen(MControl& window, double scale) {
  appkit::Window* record = GetWindowRecord(window);
  GlarvexView* view = GetView(window);
  if (!record || !view) return;
  std::vector<appkit::Screen> screens = m_Server.GetScreens();
  int index = -1;
  // The scale must match exactly, and the last match wins: with scales 2, 1, 2 a request for 2
  // picks index 2.
  for (size_t i = 0; i < screens.size(); ++i)
    if (screens[i].backingScale == scale) index = static_cast<int>(i);
  if (index < 0) {
    appkit::Screen screen;
    double right = 0;
    // A missing scale gets a new screen to the right of the others so that frames do not overlap:
    // with screens ending at 1440 and 3360 it starts at x = 3360.
    for (const appkit::Screen& s : screens) right = std::max(right, s.frame.x + s.frame.w);
    screen.frame = {right, 0, 1920, 1080};
    screen.visibleFrame = screen.frame;
    screen.backingScale = scale;
    screens.push_back(screen);
    index = static_cast<int>(screens.size()) - 1;
    m_Server.SetScreens(screens);
  }
  // Taken after the push_back, which may move the elements and leave an earlier reference
  // dangling.
  const appkit::Rect& f = screens[static_cast<size_t>(index)].frame;
  // The frame is written straight to the record, so frameChanges does not count this move. The
  // window keeps its size.
  record->frame.x = f.x + 10;
  record->frame.y = f.y + 10;
  view->viewDidChangeBackingProperties(scale);
}

void MWindowSystemHeadless::RequestRedraw(MControl& window, double x, double y, double w, double h) {
  // Draws at once with the given rectangle; the record's needsDisplay and dirtyRect are neither
  // read nor cleared.
  if (GlarvexView* view = GetView(window)) view->drawRect(x, y, w, h);
}

bool MWindowSystemHeadless::DropFiles(MControl& window, GlarvexView::DropType type,
                                      const std::vector<std::string>& entries) {
  GlarvexView* view = GetView(window);
  return view && view->performDragOperation(type, entries);
}

void MWindowSystemHeadless::HostReleaseView(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  if (!descriptor || !descriptor->m_View) return;
  // Kept aside before dealloc, so marking the record does not depend on what dealloc leaves in the
  // descriptor.
  void* record = descriptor->m_View;
  if (GlarvexView* view = GetView(window)) view->dealloc();
  AsView(record)->destroyed = true;
}

void MWindowSystemHeadless::PostWindowNotice(GlarvexWindow* window, WindowNotice notice) {
  // Membership is tested by address alone, so the window is not touched unless it is subscribed.
  if (m_Subscribed.count(window)) window->notice(notice);
}

bool MWindowSystemHeadless::InjectEvent(MControl& window, const appkit::InputEvent& event) {
  GlarvexView* view = GetView(window);
  if (!view) return false;
  // The server's state is brought up to date before the view handles the event, so a handler that
  // asks for buttons, modifiers or pointer sees values that fit it. Only presses and releases
  // change the button set: with left held, a right press gives both bits and a right release
  // leaves left.
  uint32_t pressed = m_Server.GetPressedButtonsState();
  const uint32_t bit = event.button == appkit::Button::kLeft    ? appkit::kPressedLeft
                       : event.button == appkit::Button::kRight ? appkit::kPressedRight
                                                                : appkit::kPressedOther;
  if (event.kind == appkit::EventKind::kButtonDown) pressed |= bit;
  if (event.kind == appkit::EventKind::kButtonUp) pressed &= ~bit;
  m_Server.SetPressedButtons(pressed);
  m_Server.SetModifierFlags(event.modifierFlags);
  const bool key = event.kind == appkit::EventKind::kKeyDown || event.kind == appkit::EventKind::kKeyUp;
  // Key events leave the pointer where it is. For the others the event's place is added to the
  // frame's origin: a frame at (100, 730) and an event at (20, 30) put the pointer at (120, 760).
  if (!key)
    if (void* nativeWindow = ViewWindow(GetDescriptor(window)->m_View)) {
      const appkit::Rect frame = WindowFrame(nativeWindow);
      m_Server.SetPointer({frame.x + event.x, frame.y + event.y});
    }
  // A press in a window that is not key makes it key first; the press itself still reaches
  // the view (the view accepts the first mouse).
  appkit::Window* record = AsView(GetDescriptor(window)->m_View)->window;
  if (event.kind == appkit::EventKind::kButtonDown && record && !record->key) {
    // The window that is key now has to be found before MakeKey changes the marks. The old one
    // hears of its loss before the new one hears of its gain.
    appkit::Window* previous = nullptr;
    for (const auto& w : m_Server.GetWindows())
      if (w->key) previous = w.get();
    m_Server.MakeKey(record);
    auto notify = [this](appkit::Window* w, WindowNotice notice) {
      auto found = m_Windows.find(w);
      if (found != m_Windows.end()) PostWindowNotice(found->second.get(), notice);
    };
    if (previous) notify(previous, WindowNotice::kDidResignKey);
    notify(record, WindowNotice::kDidBecomeKey);
  }
  const bool handled = view->handleEvent(event);
  // Counts the key presses and releases the view did not handle; mouse and wheel events are left
  // out.
  if (key && !handled) ++m_KeysPassedOn;
  return handled;
}

bool MWindowSystemHeadless::InjectMouse(MControl& window, appkit::EventKind kind, appkit::Button button, double x,
                                        double y, uint32_t modifiers, int clickCount) {
  appkit::InputEvent event;
  event.kind = kind;
  event.button = button;
  event.x = x;
  event.y = y;
  event.modifierFlags = modifiers;
  event.clickCount = clickCount;
  return InjectEvent(window, event);
}

bool MWindowSystemHeadless::InjectWheel(MControl& window, double deltaY, double x, double y, uint32_t modifiers) {
  appkit::InputEvent event;
  // The button is not set: it matters only for presses and releases, so a wheel event leaves the
  // held buttons unchanged.
  event.kind = appkit::EventKind::kWheel;
  event.deltaY = deltaY;
  event.x = x;
  event.y = y;
  event.modifierFlags = modifiers;
  return InjectEvent(window, event);
}

bool MWindowSystemHeadless::InjectAppKitKey(MControl& window, const std::u16string& characters, uint16_t keyCode,
                                            uint32_t modifiers, bool down) {
  appkit::InputEvent event;
  event.kind = down ? appkit::EventKind::kKeyDown : appkit::EventKind::kKeyUp;
  event.characters = characters;
  event.keyCode = keyCode;
  event.modifierFlags = modifiers;
  return InjectEvent(window, event);
}

const appkit::Cursor* MWindowSystemHeadless::LastCursor(MControl& window) {
  GlarvexView* view = GetView(window);
  return view ? view->CurrentCursor : nullptr;
}

void* MWindowSystemHeadless::ViewWindow(void* view) { return AsView(view)->window; }

void MWindowSystemHeadless::DragWindow(void* nativeWindow, const void* mouseDownEvent) {
  // Only notes the request: the count goes up and the event pointer is stored, while the frame
  // stays put.
  ++AsWindow(nativeWindow)->drags;
  AsWindow(nativeWindow)->dragEvent = mouseDownEvent;
}

appkit::Rect MWindowSystemHeadless::WindowFrame(void* window) { return AsWindow(window)->frame; }

void MWindowSystemHeadless::SetWindowFrame(void* window, const appkit::Rect& frame) {
  AsWindow(window)->frame = frame;
  // Goes up with each call, even when the new frame equals the old one.
  ++AsWindow(window)->frameChanges;
}

void MWindowSystemHeadless::SetWindowTopLeft(void* window, double x, double y) {
  appkit::Rect frame = AsWindow(window)->frame;
  frame.x = x;
  // Here y counts upwards and names the top edge, while the frame stores the bottom edge: a top of
  // 1030 with height 300 gives y = 730.
  frame.y = y - frame.h;
  SetWindowFrame(window, frame);
}

void MWindowSystemHeadless::SetWindowTitle(void* window, const MStringT<60>& title) {
  MBuffer bytes = title.GetUTF8(0);
  AsWindow(window)->title.assign(reinterpret_cast<const char*>(bytes.m_Data), static_cast<size_t>(bytes.m_Size));
}

bool MWindowSystemHeadless::WindowVisible(void* window) { return AsWindow(window)->visible; }

void MWindowSystemHeadless::OrderFront(void* window) {
  AsWindow(window)->visible = true;
  // Bringing a window to the front also makes it key, but posts no key notices itself, unlike a
  // press through InjectEvent.
  m_Server.MakeKey(AsWindow(window));
}

void MWindowSystemHeadless::OrderOut(void* window) {
  AsWindow(window)->visible = false;
  // Only the key window gives the role up; hiding another one leaves the key window as it is.
  if (AsWindow(window)->key) m_Server.MakeKey(nullptr);
}

void MWindowSystemHeadless::SetMiniaturized(void* window, bool miniaturized) {
  AsWindow(window)->miniaturized = miniaturized;
}

bool MWindowSystemHeadless::WindowMiniaturized(void* window) { return AsWindow(window)->miniaturized; }

void MWindowSystemHeadless::BeginSheet(void* window) { AsWindow(window)->sheet = true; }

void MWindowSystemHeadless::EndSheet(void* window) { AsWindow(window)->sheet = false; }

void* MWindowSystemHeadless::NewView(double width, double height) { return m_Server.NewView(width, height); }

void MWindowSystemHeadless::SetViewSize(void* view, double width, double height) {
  AsView(view)->width = width;
  AsView(view)->height = height;
}

void MWindowSystemHeadless::AddSubview(void* parent, void* view) { AsView(view)->superview = parent; }

void MWindowSystemHeadless::RemoveFromSuperview(void* view) { AsView(view)->superview = nullptr; }

void MWindowSystemHeadless::DestroyView(void* view) {
  // The record is marked, not freed, and the view object stays in m_Views. DisplayIfNeeded reads
  // the mark and draws nothing more for this view.
  AsView(view)->destroyed = true;
  auto found = m_Views.find(view);
  if (found != m_Views.end()) found->second->destroy();
}

void MWindowSystemHeadless::SetViewAcceptsFiles(void* view) { AsView(view)->acceptsFiles = true; }

double MWindowSystemHeadless::ViewScale(void* view) {
  // With this switch set the query throws, so callers have to cope with a scale that cannot be
  // read.
  if (m_BackingScaleFail) throw std::runtime_error("backing scale factor unavailable");
  const int screen = ViewScreen(view);
  const std::vector<appkit::Screen>& screens = m_Server.GetScreens();
  if (screen >= 0) return screens[screen].backingScale;
  // A view on no screen takes the first screen's scale, and 1.0 when there are no screens at all.
  return screens.empty() ? 1.0 : screens[0].backingScale;
}

void MWindowSystemHeadless::RunModal(MControl& window, void* nativeWindow) {
  (void)nativeWindow;
  // Modal loops can nest and share one flag. The inner loop starts with it cleared and puts the
  // former value back at the end, so its own stop does not end the outer loop and a stop already
  // pending before it is not lost.
  const bool outer = m_StopModal;
  m_StopModal = false;
  runloop::RunLoop& loop = runloop::MainLoop();
  int passes = 0;
  while (!m_StopModal) {
    // Keeps a loop that nobody ends from running forever. A cap of 3 allows three passes; the
    // fourth check counts the cut, ends the window with cancel and leaves, whether or not the flag
    // was set.
    if (passes++ >= m_ModalPassCap) {
      ++m_ModalLoopsCut;
      EndModal(window, MModalValue::Cancel);
      break;
    }
    // The flag is tested after each event, so events behind the one that ended the loop stay
    // queued.
    while (m_Server.HandleNextEvent() && !m_StopModal) {
    }
    // Without this test the run loop would get one more turn after the stop.
    if (m_StopModal) break;
    loop.RunOnce(MWindows::GetTimerPeriod());
  }
  m_StopModal = outer;
}

void MWindowSystemHeadless::StopModal(int code) {
  // The codes are kept in call order, one for each stop, while the flag only says that the current
  // loop should end.
  m_ModalStops.push_back(code);
  m_StopModal = true;
}

void MWindowSystemHeadless::DoMWindows() {
  // A value set before the call is dropped. Unlike RunModal this loop has no cap on its passes, so
  // it runs until m_EndLoop is set during it.
  m_EndLoop = false;
  runloop::RunLoop& loop = runloop::MainLoop();
  while (!m_EndLoop) {
    while (m_Server.HandleNextEvent() && !m_EndLoop) {
    }
    if (m_EndLoop) break;
    loop.RunOnce(MWindows::GetTimerPeriod());
  }
}

// ---- Painting ------------------------------------------------------------------------------

GlarvexView* MWindowSystemHeadless::FindView(void* view) {
  auto found = m_Views.find(view);
  return found == m_Views.end() ? nullptr : found->second.get();
}

const MBitmap* MWindowSystemHeadless::WindowImage(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  // Borrowed from the descriptor, so the pointer is good only as long as the descriptor lives.
  return descriptor ? &descriptor->m_PixelBuffer : nullptr;
}

void MWindowSystemHeadless::SetNeedsDisplay(void* view) { AsView(view)->needsDisplay = true; }

void MWindowSystemHeadless::SetNeedsDisplayInRect(void* view, const appkit::Rect& r) {
  if (r.w <= 0 || r.h <= 0) return;
  appkit::Rect& dirty = AsView(view)->dirtyRect;
  // An empty dirty rectangle means nothing is pending; it is replaced, since joining with it would
  // stretch the area to its origin.
  if (dirty.w <= 0 || dirty.h <= 0) {
    dirty = r;
    return;
  }
  // The far edges are worked out before x and y change, as they depend on the old origin. Joining
  // {0, 0, 10, 10} with {20, 5, 10, 10} gives right 30 and top 15, hence {0, 0, 30, 15}.
  const double right = std::max(dirty.x + dirty.w, r.x + r.w), top = std::max(dirty.y + dirty.h, r.y + r.h);
  dirty.x = std::min(dirty.x, r.x);
  dirty.y = std::min(dirty.y, r.y);
  dirty.w = right - dirty.x;
  dirty.h = top - dirty.y;
}

void MWindowSystemHeadless::DisplayIfNeeded(void* view) {
  appkit::View* record = AsView(view);
  const bool whole = record->needsDisplay;
  const appkit::Rect dirty = whole ? appkit::Rect{0, 0, record->width, record->height} : record->dirtyRect;
  // Both marks are cleared before drawing, so a request made while the view draws is kept for the
  // next call. They are cleared even when nothing can be drawn.
  record->needsDisplay = false;
  record->dirtyRect = appkit::Rect();
  GlarvexView* glarvexView = FindView(view);
  if (!glarvexView || record->destroyed || dirty.w <= 0 || dirty.h <= 0) return;
  // A view with a layer draws through it without the dirty rectangle; drawRect gets exactly the
  // pending area.
  if (glarvexView->wantsLayer() && glarvexView->OpenGLLayer) glarvexView->OpenGLLayer->drawInOpenGLContext();
  else glarvexView->drawRect(dirty.x, dirty.y, dirty.w, dirty.h);
}

gl::Context* MWindowSystemHeadless::ViewOpenGL(void* view) {
  GlarvexView* glarvexView = FindView(view);
  return glarvexView ? glarvexView->getOpenGL() : nullptr;
}

double MWindowSystemHeadless::ViewPaintScale(void* view) {
  GlarvexView* glarvexView = FindView(view);
  return glarvexView ? glarvexView->scale() : GetMainDPIFactor();
}

void MWindowSystemHeadless::DrawBuffer(void* context, const MBitmap& buffer, const appkit::Rect& clip, double width,
                                       double height) {
  (void)buffer;
  for (auto& entry : m_Views)
    if (entry.second.get() == context) {
      appkit::View* record = AsView(entry.first);
      record->presentedClip = clip;
      record->presentedImage = appkit::Rect{0, 0, width, height};
      ++record->presentCount;
    }
}

bool MWindowSystemHeadless::ReadViewPicture(void* view, MBitmap& image) {
  appkit::View* record = AsView(view);
  if (!record->window || !record->window->visible || record->width <= 0 || record->height <= 0) return false;
  gl::Context* context = ViewOpenGL(view);
  if (!context) return false;
  const int w = context->GetWidth(), h = context->GetHeight();
  // The picture has the size of the OpenGL context in pixels, which can differ from the record's
  // width and height. From here on a false result can leave image already resized.
  image.Create(MVector2DT<int>(w, h));
  MColor* pixels = image.GetColors();
  if (!pixels) return false;
  // The frame is stored top row first, like the image.
  const std::vector<uint32_t>& rows = context->Rows();
  // The copy below reads w * h words, so a shorter frame is refused instead of being read past its
  // end.
  if (rows.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) pixels[i] = MColor::FromWord(rows[i]);
  // Replaces the alpha that came with the frame's words, so the picture is opaque throughout.
  image.SetAlpha(255);
  return true;
}
