#include "gui/windowsystem/MWindowSystemX11.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>

#include <GL/gl.h>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/widgets/MEdit.h"
#include "gui/core/MSystemEventParams.h"
#include "gui/core/MWindows.h"
#include "graphics/MDrawerOpenGL.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "io/MBuffer.h"
#include "kernel/MException.h"
#include "platform/appkit/SystemLog.h"
#include "platform/gl/GLFunctions.h"
#include "plugin/MMainThread.h"

namespace {

int Round(double value) { return static_cast<int>(std::nearbyint(value)); }

std::string Utf8(const MStringT<60>& text) {
  const MBuffer bytes = text.GetUTF8(0);
  return std::string(reinterpret_cast<const char*>(bytes.GetData()), static_cast<size_t>(bytes.GetSize()));
}

// Holds the buttons and modifier flags of the event being dispatched, which GetButtons
// answers meanwhile.
class InEvent {
 public:
  InEvent(bool& flag, uint32_t& buttons, uint32_t& modifiers, uint32_t newButtons, uint32_t newModifiers)
      : m_Flag(flag), m_Buttons(buttons), m_Modifiers(modifiers), m_Old(flag), m_OldButtons(buttons),
        m_OldModifiers(modifiers) {
    flag = true;
    buttons = newButtons;
    modifiers = newModifiers;
  }
  ~InEvent() {
    m_Flag = m_Old;
    m_Buttons = m_OldButtons;
    m_Modifiers = m_OldModifiers;
  }
  InEvent(const InEvent&) = delete;
  InEvent& operator=(const InEvent&) = delete;

 private:
  bool& m_Flag;
  uint32_t& m_Buttons;
  uint32_t& m_Modifiers;
  bool m_Old;
  uint32_t m_OldButtons, m_OldModifiers;
};

// GL_MESA_pack_invert: read-back that hands the rows over top first.
constexpr GLenum kPackInvert = 0x8758;  // GL_PACK_INVERT_MESA

bool HasPackInvert(gl::Functions& f) {
  const auto* extensions = reinterpret_cast<const char*>(f.GetString ? f.GetString(GL_EXTENSIONS) : nullptr);
  if (!extensions) return false;
  const std::string list = std::string(" ") + extensions + " ";
  return list.find(" GL_MESA_pack_invert ") != std::string::npos;
}

// Keeps a GLX context current and locked while a frame paints, whatever happens.
class Frame {
 public:
  explicit Frame(gl::GlxContext& context) : m_Context(context) {}
  ~Frame() { m_Context.End(); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

 private:
  gl::GlxContext& m_Context;
};

}  // namespace

// What a framework view asks of its X window.
struct MWindowSystemX11::Surface : appkit::ViewSurface {
  Surface(MWindowSystemX11& system, View& view) : m_System(system), m_View(view) {}
  // The keyboard focus follows activation (Activate); nothing more to do.
  void BecomeFirstResponder() override {}
  void InvalidateCursorRects() override {
    if (m_View.object) m_View.object->resetCursorRects();
  }
  // The view is one rectangle: its cursor is the window's cursor.
  void AddCursorRect(const appkit::Cursor* cursor) override { m_System.ShowCursorIn(m_View, cursor); }
  void SetCursor(const appkit::Cursor* cursor) override { m_System.ShowCursorIn(m_View, cursor); }

  MWindowSystemX11& m_System;
  View& m_View;
};

MWindowSystemX11::MWindowSystemX11(const char* displayName)
    : m_Connection(displayName), m_DisplayName(displayName ? displayName : "") {
  appkit::AddCursorReleaseObserver(&MWindowSystemX11::OnCursorReleased, this);
}

MWindowSystem* MWindowSystemX11::CreateForDisplay() {
  auto system = std::make_unique<MWindowSystemX11>();
  if (system->IsAvailable()) return system.release();
  return new MWindowSystemHeadless;
}

MWindowSystemX11::~MWindowSystemX11() {
  DetachFromLoop();
  if (m_KickFd >= 0) close(m_KickFd);
  // The views' objects let go of their controls; the X windows go with the connection.
  for (auto& view : m_Views)
    if (view->object) view->object->destroy();
  for (auto& window : m_Windows)
    if (window->object) window->object->setControl(nullptr);
  appkit::RemoveCursorReleaseObserver(&MWindowSystemX11::OnCursorReleased, this);
  // The GL contexts go before their connection, the global one last (with the textures
  // still waiting for release).
  for (auto& view : m_Views) view->gl.reset();
  if (m_Connection.GetDisplay() && gl::IsGlobalGlxContextOf(m_Connection.GetDisplay())) {
    // The textures live in the objects the global context shares: every one goes now, so
    // that no bitmap keeps a name that a later context group would take for its own.
    MDrawerOpenGL::DropLiveTextures();
    if (m_Connection.IsOpen()) {
      gl::ReleaseGlobalGlxContextOf(m_Connection.GetDisplay(), [] { MDrawerOpenGL::ReleaseTextures(); });
    } else {
      // Gone with the server: their names cannot be deleted and mean nothing elsewhere.
      MDrawerOpenGL::ForgetReleasedTextures();
      gl::ReleaseGlobalGlxContextOf(m_Connection.GetDisplay(), nullptr);
    }
  }
  if (m_Pasteboard && &pasteboard::CurrentServer() == m_Pasteboard.get()) pasteboard::SetServer(m_PreviousPasteboard);
  m_Pasteboard.reset();
}

MWindowSystemInfo MWindowSystemX11::GetInfo() const {
  MWindowSystemInfo info;
  info.m_Name = "X11 window-system";
  return info;
}

void MWindowSystemX11::LoadScreens() {
  const std::vector<x11::Monitor> monitors = m_Connection.GetMonitors();
  const x11::Rect main = monitors.empty() ? x11::Rect() : monitors[0].rect;
  m_OriginX = main.x;
  m_OriginY = main.y;
  m_FlipY = main.y + main.height;
  m_Screens.clear();
  for (const x11::Monitor& monitor : monitors) {
    appkit::Screen screen;
    screen.frame = FromX(monitor.rect);
    screen.visibleFrame = screen.frame;
    screen.backingScale = 1.0;
    m_Screens.push_back(screen);
  }
}

x11::Rect MWindowSystemX11::ToX(const appkit::Rect& r) const {
  return {Round(r.x) + m_OriginX, m_FlipY - Round(r.y) - Round(r.h), Round(r.w), Round(r.h)};
}

appkit::Rect MWindowSystemX11::FromX(const x11::Rect& r) const {
  return {static_cast<double>(r.x - m_OriginX), static_cast<double>(m_FlipY - r.y - r.height),
          static_cast<double>(r.width), static_cast<double>(r.height)};
}

void MWindowSystemX11::Initialize(MWindows& root) {
  if (!m_Connection.IsOpen()) throw MException("X11", "The X display cannot be opened.");
  LoadScreens();
  MWindowSystemNative::Initialize(root);
  if (!m_Loop) AttachToLoop(nullptr);
  // The general clipboard becomes the display's CLIPBOARD selection.
  if (!m_Pasteboard && m_Connection.IsOpen()) {
    auto server = std::make_unique<pasteboard::X11Server>(m_DisplayName.c_str(), m_Loop);
    if (server->IsOpen()) {
      m_Pasteboard = std::move(server);
      m_PreviousPasteboard = pasteboard::SetServer(m_Pasteboard.get());
    }
  }
}

// ---- The run loop -----------------------------------------------------------------------------

void MWindowSystemX11::AttachToLoop(runloop::RunLoop* loop) {
  DetachFromLoop();
  if (!m_Connection.IsOpen()) return;
  if (m_KickFd < 0) m_KickFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  m_Loop = loop ? loop : &runloop::MainLoop();
  m_LoopFd = m_Connection.GetFd();
  m_Loop->AddFd(m_LoopFd, POLLIN, &MWindowSystemX11::OnReadable, this);
  if (m_KickFd >= 0) m_Loop->AddFd(m_KickFd, POLLIN, &MWindowSystemX11::OnReadable, this);
  if (m_Pasteboard) m_Pasteboard->SetLoop(m_Loop);
  // What is queued already would not wake the loop.
  Kick();
}

void MWindowSystemX11::DetachFromLoop() {
  if (!m_Loop) return;
  if (!runloop::RunLoop::HasEnded(m_Loop)) {
    m_Loop->RemoveFd(m_LoopFd);
    if (m_KickFd >= 0) m_Loop->RemoveFd(m_KickFd);
  }
  m_Loop = nullptr;
  if (m_Pasteboard) m_Pasteboard->SetLoop(nullptr);
}

void MWindowSystemX11::OnReadable(void* self, int fd, short events) {
  (void)events;
  auto* system = static_cast<MWindowSystemX11*>(self);
  if (fd == system->m_KickFd) {
    uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = read(fd, &value, sizeof value);
  }
  system->ProcessPendingEvents();
}

void MWindowSystemX11::Kick() {
  if (m_KickFd >= 0 && m_Connection.IsOpen() && m_Connection.Queued() > 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = write(m_KickFd, &one, sizeof one);
  }
}

int MWindowSystemX11::ProcessPendingEvents() {
  int handled = 0;
  if (m_Connection.IsLost()) {
    OnConnectionLost();
    return 0;
  }
  // Requests for the clipboard come on the pasteboard's own connection.
  if (m_Pasteboard) m_Pasteboard->ProcessPendingEvents();
  while (HandleNextEvent()) ++handled;
  return handled;
}

bool MWindowSystemX11::HandleNextEvent() {
  if (!m_Connection.IsOpen() || !m_Connection.Pending()) {
    // Reading is where a server that went away is met.
    if (m_Connection.IsLost()) OnConnectionLost();
    return false;
  }
  x11::Event event;
  m_Connection.NextEvent(event);
  ++m_Handled;
  try {
    Dispatch(event);
  } catch (const MException&) {
    // Shown or dropped by the control tree's own guards already.
  } catch (const std::exception& exception) {
    appkit::SystemLog((std::string("Caught exception ") + exception.what()).c_str());
  }
  return true;
}

void MWindowSystemX11::RunModal(MControl& window, void* nativeWindow) {
  (void)nativeWindow;
  ModalLoop record;
  record.window = &window;
  record.thread = std::this_thread::get_id();
  m_ModalLoops.push_back(&record);
  struct Leave {
    std::vector<ModalLoop*>& loops;
    ModalLoop* record;
    ~Leave() { loops.erase(std::remove(loops.begin(), loops.end(), record), loops.end()); }
  } leave{m_ModalLoops, &record};
  runloop::RunLoop& loop = m_Loop ? *m_Loop : runloop::MainLoop();
  while (!record.stopped && !m_Lost) {
    ProcessPendingEvents();
    if (record.stopped || m_Lost) break;
    {
      // Without the main lock while nothing is due: the host's calls and its other editor
      // passes go on meanwhile. What they change (this window too, which EndModal may end
      // from there) is found when the lock is back; the loop itself asks only its record.
      MMainLockRelease unlocked;
      loop.Wait(MWindows::GetTimerPeriod());
    }
    loop.Dispatch();
  }
  // Nobody can answer a window that is gone with its server.
  if (m_Lost && window.m_ModalResult == MModalValue::None) window.m_ModalResult = MModalValue::Cancel;
}

void MWindowSystemX11::StopModal(int code) { (void)code; }

void MWindowSystemX11::EndModal(MControl& window, MModalValue::Enum value) {
  if (window.m_ModalResult != MModalValue::None) return;
  MWindowSystemNative::EndModal(window, value);
  for (auto loop = m_ModalLoops.rbegin(); loop != m_ModalLoops.rend(); ++loop)
    if ((*loop)->window == &window && !(*loop)->stopped) {
      (*loop)->stopped = true;
      break;
    }
  // A loop that waits on another thread hears of it now rather than at its next timer.
  if (m_Loop) m_Loop->Wake();
}

void MWindowSystemX11::EndModalLoopsElsewhere(MControl* owner) {
  const std::thread::id self = std::this_thread::get_id();
  const auto ownedBy = [owner](MControl* window) {
    if (!owner) return true;
    for (MControl* w = window; w; w = w->GetOwnerWindow())
      if (w == owner || w == owner->GetWindow()) return true;
    return false;
  };
  // A loop that cannot end while its thread waits for something the caller holds (not the
  // main lock, which is given up) is left to go on after this long.
  constexpr auto kLongestWait = std::chrono::seconds(10);
  const auto until = std::chrono::steady_clock::now() + kLongestWait;
  for (;;) {
    bool running = false;
    for (size_t i = m_ModalLoops.size(); i-- > 0;) {
      ModalLoop& loop = *m_ModalLoops[i];
      if (loop.thread == self || !ownedBy(loop.window)) continue;
      running = true;
      if (loop.stopped) continue;
      if (loop.window->m_ModalResult == MModalValue::None) {
        EndModal(*loop.window, MModalValue::Cancel);
      } else {
        loop.stopped = true;
        if (m_Loop) m_Loop->Wake();
      }
    }
    if (!running) return;
    if (std::chrono::steady_clock::now() > until) {
      appkit::SystemLog("A modal loop of another thread did not end: the editor goes on without waiting for it");
      return;
    }
    MMainLockRelease unlocked;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

int MWindowSystemX11::ServeFromHostThread() {
  const bool messageThreadServes = m_Loop && m_Loop == &runloop::MainLoop() && MMainThread::IsAlive() &&
                                   !MMainThread::IsMessageThread();
  if (!messageThreadServes || !m_Connection.IsOpen()) return ProcessPendingEvents();
  m_Connection.Pending();
  Kick();
  return 0;
}

void MWindowSystemX11::DoMWindows() {
  m_EndLoop = false;
  runloop::RunLoop& loop = m_Loop ? *m_Loop : runloop::MainLoop();
  while (!m_EndLoop && !m_Lost) {
    ProcessPendingEvents();
    if (m_EndLoop || m_Lost) break;
    loop.RunOnce(MWindows::GetTimerPeriod());
  }
}

void MWindowSystemX11::OnConnectionLost() {
  if (m_Lost) return;
  m_Lost = true;
  appkit::SystemLog("The X server went away: the windows on it are closed");
  // The socket stays readable (at its end) and would wake the loop on every pass.
  DetachFromLoop();
  // The clipboard of the display went with it: the general clipboard is the one in memory
  // again. The server object stays (a read of it may be under way) and answers nothing.
  if (m_Pasteboard && &pasteboard::CurrentServer() == m_Pasteboard.get()) pasteboard::SetServer(m_PreviousPasteboard);
  // Every window and view is gone as if destroyed: their records stay until the tree lets
  // go of them, with no X window and nothing more asked of the server. The GL contexts stay
  // too (a frame may be painting through one): no frame begins on a view without window.
  for (auto& view : m_Views) {
    view->id = 0;
    view->parent = 0;
  }
  for (auto& window : m_Windows) window->id = 0;
  m_ShownPopups.clear();
  m_Grabbing = nullptr;
  m_ViewIds.clear();
  m_WindowIds.clear();
  m_ImageCursors.clear();
}

// ---- Events -----------------------------------------------------------------------------------

void MWindowSystemX11::Dispatch(x11::Event& event) {
  if (event.type == x11::EventType::kNone) return;
  auto view = m_ViewIds.find(event.window);
  if (view != m_ViewIds.end()) {
    DispatchToView(*view->second, event);
    return;
  }
  auto window = m_WindowIds.find(event.window);
  if (window != m_WindowIds.end()) DispatchToWindow(*window->second, event);
}

bool MWindowSystemX11::EditsText(const View& view) const {
  if (!view.control || !view.object || !view.object->Control) return false;
  MControl* focused = view.control->GetFocusedControl();
  return focused && dynamic_cast<MEdit*>(focused) != nullptr;
}

int MWindowSystemX11::ViewHeight(const View& view) const {
  return view.control && view.object && view.object->Control ? view.control->GetEffectiveSize().y : view.height;
}

void MWindowSystemX11::DispatchToView(View& view, x11::Event& event) {
  GlarvexView* object = view.object.get();
  switch (event.type) {
    case x11::EventType::kInput: {
      if (!object) return;
      const appkit::EventKind kind = event.input.kind;
      const unsigned long time = event.time;
      const x11::WindowId id = view.id;
      if (EndPopupOnOutsidePress(view, event)) return;
      {
        InEvent scope(m_InEvent, m_EventButtons, m_EventModifiers, event.pressedButtons, event.input.modifierFlags);
        // The view's points run upwards from its bottom edge.
        event.input.x = event.x;
        event.input.y = ViewHeight(view) - event.y;
        object->handleEvent(event.input);
      }
      // A view that a host holds leaves the keyboard to the host (its shortcuts work over
      // the editor): only a click that leaves a text field focused takes it, and the end of
      // that edit (Return, Escape, or the focus gone from the field) gives it back.
      // (An XEmbed host is asked for the focus and keeps it; it passes the keys on.) A view
      // that the event closed is gone from the list: nothing more is asked of it.
      const auto still = m_ViewIds.find(id);
      if (still == m_ViewIds.end() || still->second != &view) return;
      if (!view.parent || view.window) return;
      if (kind == appkit::EventKind::kButtonDown && EditsText(view)) {
        m_Connection.RequestFocus(view.id, view.parent, view.xembedHost, time);
        view.keyboard = !view.xembedHost;
      } else if (kind == appkit::EventKind::kKeyDown && view.keyboard) {
        const std::u16string& keys = event.input.characters;
        const bool ended = keys == u"\r" || keys == u"\x1b" || keys == u"\x03" || !EditsText(view);
        if (ended) {
          view.keyboard = false;
          m_Connection.ReturnFocus(view.id, view.parent, time);
        }
      }
      return;
    }
    case x11::EventType::kEnter:
      if (object) {
        InEvent scope(m_InEvent, m_EventButtons, m_EventModifiers, event.pressedButtons, event.input.modifierFlags);
        object->mouseEntered();
      }
      return;
    case x11::EventType::kLeave:
      if (object) object->mouseExited();
      return;
    case x11::EventType::kExpose: PaintExposed(view, event.rect); return;
    case x11::EventType::kConfigure:
      if (event.rect.width == view.width && event.rect.height == view.height) return;
      view.width = event.rect.width;
      view.height = event.rect.height;
      // A host sized the view it holds; an own window sizes its content itself.
      if (!view.window && object) object->setFrame(view.width, view.height);
      return;
    case x11::EventType::kFocusIn:
    case x11::EventType::kFocusOut: {
      const bool active = event.type == x11::EventType::kFocusIn;
      if (view.window && view.window->object) {
        if (view.window->object->subscribed())
          view.window->object->notice(active ? WindowNotice::kDidBecomeKey : WindowNotice::kDidResignKey);
        return;
      }
      if (!object || !object->Control) return;
      MSystemEventParams params;
      params.m_Control = object->Control;
      params.m_Kind = MSystemEventParams::kActivation;
      params.m_Active = active ? 1 : 0;
      object->Control->EventDispatcher(params);
      return;
    }
    case x11::EventType::kEmbedded:
      if (view.parent) view.xembedHost = true;
      return;
    case x11::EventType::kDestroyed:
      // Gone with the host's window: nothing is asked of it any more.
      m_ViewIds.erase(view.id);
      view.id = 0;
      view.parent = 0;
      return;
    default: return;
  }
}

void MWindowSystemX11::DispatchToWindow(Window& window, x11::Event& event) {
  GlarvexWindow* object = window.object.get();
  switch (event.type) {
    case x11::EventType::kInput:
      // Keys that came to the top-level itself belong to its view, which sits at its origin.
      if (window.content) DispatchToView(*window.content, event);
      return;
    case x11::EventType::kConfigure: {
      x11::Rect root;
      if (m_Connection.GetRootGeometry(window.id, root)) window.rect = root;
      else window.rect = event.rect;
      Kick();
      // The place first: a new size re-lays the control out, which writes its window's
      // place back, and that must be the new place already.
      if (object && object->subscribed()) object->notice(WindowNotice::kDidMove);
      // The content follows a size that someone else gave the window (ours it has already).
      View* content = window.content;
      if (content && (event.rect.width != content->width || event.rect.height != content->height)) {
        content->width = event.rect.width;
        content->height = event.rect.height;
        if (content->id) m_Connection.Resize(content->id, content->width, content->height);
        if (content->object) content->object->setFrame(content->width, content->height);
      }
      return;
    }
    case x11::EventType::kFocusIn:
    case x11::EventType::kFocusOut:
      if (object && object->subscribed())
        object->notice(event.type == x11::EventType::kFocusIn ? WindowNotice::kDidBecomeKey
                                                              : WindowNotice::kDidResignKey);
      return;
    case x11::EventType::kDeleteRequest:
      if (object && object->Control) object->Control->Close();
      return;
    case x11::EventType::kDestroyed:
      m_WindowIds.erase(window.id);
      window.id = 0;
      return;
    default: return;
  }
}

void MWindowSystemX11::PaintExposed(View& view, const x11::Rect& rect) {
  if (!view.object || !view.id) return;
  if (ViewGl(view)) {
    PaintOpenGL(view, nullptr);
    return;
  }
  const int height = ViewHeight(view);
  view.object->drawRect(rect.x, height - rect.y - rect.height, rect.width, rect.height);
}

// ---- Screens and windows ----------------------------------------------------------------------

int MWindowSystemX11::ScreenOfRect(const x11::Rect& rect) const {
  const appkit::Rect r = FromX(rect);
  const double cx = r.x + r.w / 2, cy = r.y + r.h / 2;
  for (size_t i = 0; i < m_Screens.size(); ++i) {
    const appkit::Rect& f = m_Screens[i].frame;
    if (cx >= f.x && cx < f.x + f.w && cy >= f.y && cy < f.y + f.h) return static_cast<int>(i);
  }
  return -1;
}

int MWindowSystemX11::WindowScreen(void* window) {
  Window& w = *static_cast<Window*>(window);
  x11::Rect rect = w.rect;
  if (w.id) m_Connection.GetRootGeometry(w.id, rect);
  Kick();
  return ScreenOfRect(rect);
}

int MWindowSystemX11::ViewScreen(void* view) {
  View& v = *static_cast<View*>(view);
  if (v.window) return WindowScreen(v.window);
  x11::Rect rect;
  if (!v.id || !v.parent || !m_Connection.GetRootGeometry(v.id, rect)) return -1;
  Kick();
  return ScreenOfRect(rect);
}

void MWindowSystemX11::CreateWindowControl(MControl& window, const MStringT<60>& caption, char flag,
                                           const MVector2DT<int>& position, const MVector2DT<int>& size,
                                           char embedded) {
  // Pop-ups and menus end when clicked outside; they get no window manager frame.
  m_NextPopup = window.HasControlFlag(MControlFlag::kCancelWhenOutside);
  MWindowSystemNative::CreateWindowControl(window, caption, flag, position, size, embedded);
  m_NextPopup = false;
  // The control learns where its new window is, as from a move of it: otherwise its first
  // layout would write back the place it had before (the screen's corner).
  if (!embedded && GetDescriptor(window) && GetDescriptor(window)->m_OwnWindow)
    window.m_Position = GetPositionAndSize(window).GetTopLeft();
}

void* MWindowSystemX11::NewWindow(const appkit::Rect& content, const MStringT<60>& title) {
  // The content rectangle holds the window's top-left corner in framework pixels.
  auto window = std::make_unique<Window>();
  window->popup = m_NextPopup;
  window->rect = {Round(content.x) + m_OriginX, Round(content.y) + m_OriginY, std::max(1, Round(content.w)),
                  std::max(1, Round(content.h))};
  window->id = m_Connection.CreateTopLevel(window->rect, window->popup, Utf8(title));
  m_Connection.Flush();
  if (window->id) m_WindowIds[window->id] = window.get();
  m_Windows.push_back(std::move(window));
  return m_Windows.back().get();
}

void MWindowSystemX11::DeleteWindow(void* window) {
  auto* w = static_cast<Window*>(window);
  if (w->popup) {
    m_ShownPopups.erase(std::remove(m_ShownPopups.begin(), m_ShownPopups.end(), w), m_ShownPopups.end());
    UpdatePopupGrab();
  }
  if (w->content) SetContentView(w, nullptr);
  if (w->id) {
    m_WindowIds.erase(w->id);
    m_Connection.DestroyWindow(w->id);
  }
  m_Windows.erase(std::remove_if(m_Windows.begin(), m_Windows.end(),
                                 [w](const std::unique_ptr<Window>& p) { return p.get() == w; }),
                  m_Windows.end());
}

void MWindowSystemX11::SetContentView(void* window, void* view) {
  auto* w = static_cast<Window*>(window);
  if (View* old = w->content) {
    // The view leaves the window and stays ours, unmapped under the root.
    old->window = nullptr;
    if (old->id) {
      m_Connection.Unmap(old->id);
      m_Connection.Reparent(old->id, 0, 0, 0);
    }
    if (old->object) old->object->setHasWindow(false);
  }
  w->content = static_cast<View*>(view);
  if (View* v = w->content) {
    v->window = w;
    if (v->id) {
      m_Connection.Reparent(v->id, w->id, 0, 0);
      m_Connection.Map(v->id);
    }
    if (v->object) {
      v->object->setHasWindow(true);
      v->object->viewDidMoveToWindow();
    }
  }
  m_Connection.Flush();
}

appkit::Rect MWindowSystemX11::WindowFrame(void* window) {
  Window& w = *static_cast<Window*>(window);
  if (w.id) {
    x11::Rect rect;
    if (m_Connection.GetRootGeometry(w.id, rect)) w.rect = rect;
    Kick();
  }
  return FromX(w.rect);
}

void MWindowSystemX11::SetWindowFrame(void* window, const appkit::Rect& frame) {
  Window& w = *static_cast<Window*>(window);
  w.rect = ToX(frame);
  // One request moves and sizes the window; its content follows.
  if (w.id) m_Connection.MoveResize(w.id, w.rect);
  if (View* content = w.content) {
    const bool resized = content->width != w.rect.width || content->height != w.rect.height;
    content->width = w.rect.width;
    content->height = w.rect.height;
    if (content->id) m_Connection.Resize(content->id, w.rect.width, w.rect.height);
    m_Connection.Flush();
    if (resized && content->object) content->object->setFrame(content->width, content->height);
  }
  m_Connection.Flush();
}

void MWindowSystemX11::SetWindowTopLeft(void* window, double x, double y) {
  Window& w = *static_cast<Window*>(window);
  // y is the top edge counted upwards.
  w.rect.x = Round(x) + m_OriginX;
  w.rect.y = m_FlipY - Round(y);
  if (w.id) m_Connection.Move(w.id, w.rect.x, w.rect.y);
  m_Connection.Flush();
}

void MWindowSystemX11::SetWindowTitle(void* window, const MStringT<60>& title) {
  Window& w = *static_cast<Window*>(window);
  if (w.id) m_Connection.SetTitle(w.id, Utf8(title));
  m_Connection.Flush();
}

bool MWindowSystemX11::WindowVisible(void* window) { return static_cast<Window*>(window)->visible; }

void MWindowSystemX11::OrderFront(void* window) {
  Window& w = *static_cast<Window*>(window);
  w.visible = true;
  w.miniaturized = false;
  if (!w.id) return;
  m_Connection.Map(w.id);
  m_Connection.Activate(w.id, w.content ? w.content->id : w.id);
  if (w.popup) {
    m_ShownPopups.erase(std::remove(m_ShownPopups.begin(), m_ShownPopups.end(), &w), m_ShownPopups.end());
    m_ShownPopups.push_back(&w);
    UpdatePopupGrab();
  }
  Kick();
}

void MWindowSystemX11::OrderOut(void* window) {
  Window& w = *static_cast<Window*>(window);
  w.visible = false;
  if (w.id) m_Connection.Unmap(w.id);
  if (w.popup) {
    m_ShownPopups.erase(std::remove(m_ShownPopups.begin(), m_ShownPopups.end(), &w), m_ShownPopups.end());
    UpdatePopupGrab();
  }
  m_Connection.Flush();
}

void MWindowSystemX11::UpdatePopupGrab() {
  Window* wanted = nullptr;
  for (auto shown = m_ShownPopups.rbegin(); shown != m_ShownPopups.rend() && !wanted; ++shown)
    if ((*shown)->id && (*shown)->visible) wanted = *shown;
  if (wanted == m_Grabbing) return;
  m_Grabbing = nullptr;
  if (wanted) {
    // The view, so that the pressed place comes in the coordinates its events use.
    const x11::WindowId target = wanted->content && wanted->content->id ? wanted->content->id : wanted->id;
    if (m_Connection.GrabPointer(target)) m_Grabbing = wanted;
  } else {
    m_Connection.UngrabPointer();
  }
}

bool MWindowSystemX11::EndPopupOnOutsidePress(View& view, const x11::Event& event) {
  if (event.input.kind != appkit::EventKind::kButtonDown || !view.window || !view.window->popup) return false;
  if (event.x >= 0 && event.y >= 0 && event.x < view.width && event.y < view.height) return false;
  if (!view.object || !view.object->Control) return false;
  // As when another application takes the activation: the pop-up (a menu's whole chain)
  // ends without a choice, and the press goes no further.
  MSystemEventParams params;
  params.m_Control = view.object->Control;
  params.m_Kind = MSystemEventParams::kActivation;
  params.m_Active = 0;
  params.m_Extra = 0;
  view.object->Control->EventDispatcher(params);
  return true;
}

void MWindowSystemX11::SetMiniaturized(void* window, bool miniaturized) {
  Window& w = *static_cast<Window*>(window);
  w.miniaturized = miniaturized;
  if (!w.id) return;
  if (miniaturized) m_Connection.Iconify(w.id);
  else if (w.visible) m_Connection.Map(w.id);
  m_Connection.Flush();
}

bool MWindowSystemX11::WindowMiniaturized(void* window) { return static_cast<Window*>(window)->miniaturized; }

// ---- Views ------------------------------------------------------------------------------------

void* MWindowSystemX11::NewView(double width, double height) {
  auto view = std::make_unique<View>();
  view->width = std::max(1, Round(width));
  view->height = std::max(1, Round(height));
  view->id = m_Connection.CreateChild(0, {0, 0, view->width, view->height});
  m_Connection.Flush();
  if (view->id) m_ViewIds[view->id] = view.get();
  m_Views.push_back(std::move(view));
  return m_Views.back().get();
}

void MWindowSystemX11::AttachView(void* view, MControl& window) {
  View& v = *static_cast<View*>(view);
  v.control = &window;
  v.object = std::make_unique<GlarvexView>(&window, this, v.width, v.height);
  v.surface = std::make_unique<Surface>(*this, v);
  v.object->setSurface(v.surface.get());
  v.object->setHasWindow(v.window != nullptr || v.parent != 0);
}

GlarvexView* MWindowSystemX11::ViewObject(void* view) {
  return view ? static_cast<View*>(view)->object.get() : nullptr;
}

void MWindowSystemX11::SetViewSize(void* view, double width, double height) {
  View& v = *static_cast<View*>(view);
  v.width = std::max(1, Round(width));
  v.height = std::max(1, Round(height));
  if (v.id) m_Connection.Resize(v.id, v.width, v.height);
  m_Connection.Flush();
}

void MWindowSystemX11::AddSubview(void* parent, void* view) {
  View& v = *static_cast<View*>(view);
  if (!v.id) return;
  // A host's editor parent is an X window id.
  v.parent = static_cast<x11::WindowId>(reinterpret_cast<uintptr_t>(parent));
  v.xembedHost = false;
  m_Connection.Reparent(v.id, v.parent, 0, 0);
  m_Connection.SetXEmbedInfo(v.id, 1);
  m_Connection.Map(v.id);
  m_Connection.Flush();
  if (v.object) v.object->setHasWindow(true);
}

void MWindowSystemX11::RemoveFromSuperview(void* view) {
  auto* v = static_cast<View*>(view);
  if (v->destroyed) {
    // The last step of a window's destruction: the record goes.
    m_Views.erase(std::remove_if(m_Views.begin(), m_Views.end(),
                                 [v](const std::unique_ptr<View>& p) { return p.get() == v; }),
                  m_Views.end());
    return;
  }
  if (!v->parent) return;
  v->parent = 0;
  if (v->id) {
    // Out of the host's window, kept: unmapped under the root.
    m_Connection.Unmap(v->id);
    m_Connection.SetXEmbedInfo(v->id, 0);
    m_Connection.Reparent(v->id, 0, 0, 0);
  }
  m_Connection.Flush();
  if (v->object && !v->window) v->object->setHasWindow(false);
}

void MWindowSystemX11::DestroyView(void* view) {
  View& v = *static_cast<View*>(view);
  v.destroyed = true;
  if (v.object) v.object->destroy();
  v.gl.reset();
  if (v.window && v.window->content == &v) v.window->content = nullptr;
  v.window = nullptr;
  if (v.id) {
    m_ViewIds.erase(v.id);
    // A view whose host destroyed its parent is gone already: the error that this brings
    // is caught and logged by the connection.
    m_Connection.DestroyWindow(v.id);
    v.id = 0;
  }
}

void* MWindowSystemX11::ViewWindow(void* view) { return static_cast<View*>(view)->window; }

void MWindowSystemX11::AttachWindow(void* nativeWindow, MControl& window) {
  Window& w = *static_cast<Window*>(nativeWindow);
  w.object = std::make_unique<GlarvexWindow>(nullptr);
  w.object->setControl(&window);
  if (w.content && w.content->object) w.content->object->setHasWindow(true);
}

void MWindowSystemX11::DetachWindow(void* nativeWindow) {
  Window& w = *static_cast<Window*>(nativeWindow);
  if (w.object) w.object->setControl(nullptr);
}

x11::WindowId MWindowSystemX11::GetViewId(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor && descriptor->m_View ? static_cast<View*>(descriptor->m_View)->id : 0;
}

x11::WindowId MWindowSystemX11::GetWindowId(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor && descriptor->m_OwnWindow ? static_cast<Window*>(descriptor->m_OwnWindow)->id : 0;
}

// ---- The pointer ------------------------------------------------------------------------------

uint32_t MWindowSystemX11::PressedMouseButtons() {
  if (m_InEvent) return m_EventButtons;
  x11::PointerState state;
  const bool known = m_Connection.QueryPointer(state);
  Kick();
  return known ? state.pressedButtons : 0;
}

uint32_t MWindowSystemX11::CurrentModifierFlags() {
  if (m_InEvent) return m_EventModifiers;
  x11::PointerState state;
  const bool known = m_Connection.QueryPointer(state);
  Kick();
  return known ? state.modifierFlags : 0;
}

appkit::Point MWindowSystemX11::PointerLocation() {
  x11::PointerState state;
  m_Connection.QueryPointer(state);
  Kick();
  // Points upwards from the main screen's bottom edge, as the views' event positions count.
  return {static_cast<double>(state.rootX - m_OriginX), static_cast<double>(m_FlipY - state.rootY)};
}

appkit::Point MWindowSystemX11::GlobalPointerLocation() {
  x11::PointerState state;
  m_Connection.QueryPointer(state);
  Kick();
  return {static_cast<double>(state.rootX - m_OriginX), static_cast<double>(state.rootY - m_OriginY)};
}

// ---- Painting ---------------------------------------------------------------------------------

void MWindowSystemX11::SetNeedsDisplay(void* view) {
  View& v = *static_cast<View*>(view);
  if (v.id) m_Connection.RequestExpose(v.id, {0, 0, 0, 0});
}

void MWindowSystemX11::SetNeedsDisplayInRect(void* view, const appkit::Rect& rect) {
  View& v = *static_cast<View*>(view);
  if (!v.id || rect.w <= 0 || rect.h <= 0) return;
  // From points upwards to rows downwards; one row more above, where the upward rectangle
  // of a pixel rectangle starts.
  const int height = ViewHeight(v);
  const int top = height - Round(rect.y) - Round(rect.h);
  const int y = std::max(0, top);
  m_Connection.RequestExpose(v.id, {Round(rect.x), y, Round(rect.w), Round(rect.h) + 1 - (y - top)});
}

void MWindowSystemX11::DisplayIfNeeded(void* view) {
  View& v = *static_cast<View*>(view);
  if (!v.id) return;
  const std::vector<x11::Rect> rects = m_Connection.TakeExposes(v.id);
  Kick();
  // An OpenGL frame is always the whole window: one paints them all.
  if (!rects.empty() && v.object && ViewGl(v)) {
    PaintOpenGL(v, nullptr);
    return;
  }
  for (const x11::Rect& rect : rects) PaintExposed(v, rect);
}

void MWindowSystemX11::DrawBuffer(void* context, const MBitmap& buffer, const appkit::Rect& clip, double width,
                                  double height) {
  (void)width, (void)height;
  View* target = nullptr;
  for (auto& view : m_Views)
    if (view->object.get() == context) target = view.get();
  if (!target || !target->id || !buffer.m_Pixels) return;
  const int h = buffer.GetHeight();
  // The clip counts rows upwards; a clip as high as the buffer (a new buffer's first paint)
  // means all of it.
  x11::Rect rect{Round(clip.x), h - Round(clip.y) - Round(clip.h), Round(clip.w), Round(clip.h)};
  if (rect.height >= h) rect = {rect.x, 0, rect.width, h};
  m_Connection.PutImage(target->id, buffer.m_Pixels, buffer.GetWidth() * 4, buffer.GetWidth(), h, rect);
  Kick();
}

// ---- OpenGL -----------------------------------------------------------------------------------

gl::GlxContext* MWindowSystemX11::ViewGl(View& view) {
  if (!view.object || !view.object->wantsLayer() || !view.id) return nullptr;
  if (!view.gl && !view.glAsked) {
    view.glAsked = true;
    auto context = std::make_unique<gl::GlxContext>(m_Connection.GetDisplay());
    if (context->IsValid()) view.gl = std::move(context);
  }
  return view.gl.get();
}

gl::GlxContext* MWindowSystemX11::GetViewGlContext(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  return descriptor && descriptor->m_View ? ViewGl(*static_cast<View*>(descriptor->m_View)) : nullptr;
}

bool MWindowSystemX11::ViewHasOpenGL(void* view) { return view && ViewGl(*static_cast<View*>(view)); }

bool MWindowSystemX11::PaintOpenGL(View& view, MBitmap* capture) {
  gl::GlxContext* context = ViewGl(view);
  if (!context || !context->Begin(view.id)) return false;
  Frame frame(*context);
  // The context is current: the table in use is the GLX library's.
  gl::Functions& f = gl::Api();
  const int w = view.width, h = view.height;
  f.Viewport(0, 0, w, h);
  f.Disable(GL_SCISSOR_TEST);
  f.ClearColor(0, 0, 0, 1);
  f.Clear(GL_COLOR_BUFFER_BIT);
  if (view.object && view.object->Control) {
    MControl& control = *view.object->Control;
    const MVector2DT<int> size = control.GetEffectiveSize();
    PaintWindow(control, MRectT<int>(0, 0, size.x - 1, size.y - 1), nullptr);
  }
  f.Flush();
  if (capture) {
    MBitmap picture;
    picture.Create(MVector2DT<int>(w, h));
    if (MColor* pixels = picture.GetColors()) {
      f.PixelStorei(GL_PACK_ALIGNMENT, 1);
      auto* bytes = reinterpret_cast<uint8_t*>(pixels);
      if (HasPackInvert(f)) {
        // The driver hands the rows over top first, straight into the picture.
        f.PixelStorei(kPackInvert, GL_TRUE);
        f.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        f.PixelStorei(kPackInvert, GL_FALSE);
      } else {
        std::vector<uint8_t> rows(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
        f.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // OpenGL's rows run from the bottom.
        const size_t stride = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y)
          std::copy_n(rows.data() + static_cast<size_t>(h - 1 - y) * stride, stride, bytes + static_cast<size_t>(y) * stride);
      }
      picture.SetAlpha(255);
      *capture = picture;
    }
  }
  return true;
}

bool MWindowSystemX11::ReadViewPicture(void* view, MBitmap& image) {
  if (!view) return false;
  View& v = *static_cast<View*>(view);
  if (!v.id || v.width <= 0 || v.height <= 0 || !m_Connection.IsShown(v.id)) return false;
  Kick();
  MBitmap picture;
  if (!PaintOpenGL(v, &picture) || picture.IsEmpty()) return false;
  image = picture;
  return true;
}

// ---- Cursors and pinning ----------------------------------------------------------------------

unsigned long MWindowSystemX11::CursorId(const appkit::Cursor* cursor) {
  if (!cursor) return 0;
  if (!cursor->image) return m_Connection.StandardCursor(cursor->shape);
  auto known = m_ImageCursors.find(cursor);
  if (known != m_ImageCursors.end()) return known->second;
  // At backing scale 1 the cursor has as many pixels as points: each pixel averages the
  // image pixels it covers, premultiplied as X cursors are.
  const int w = cursor->width, h = cursor->height, pw = cursor->pixelWidth, ph = cursor->pixelHeight;
  std::vector<uint32_t> argb(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * ph / h);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * ph / h));
    for (int x = 0; x < w; ++x) {
      const int x0 = static_cast<int>(static_cast<long long>(x) * pw / w);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * pw / w));
      uint64_t r = 0, g = 0, b = 0, a = 0, n = 0;
      for (int sy = y0; sy < y1 && sy < ph; ++sy)
        for (int sx = x0; sx < x1 && sx < pw; ++sx) {
          const uint8_t* p = &cursor->pixels[(static_cast<size_t>(sy) * static_cast<size_t>(pw) + sx) * 4];
          r += static_cast<uint64_t>(p[0]) * p[3];
          g += static_cast<uint64_t>(p[1]) * p[3];
          b += static_cast<uint64_t>(p[2]) * p[3];
          a += p[3];
          ++n;
        }
      if (!n) continue;
      const uint32_t pa = static_cast<uint32_t>(a / n);
      const uint32_t pr = static_cast<uint32_t>(r / (255 * n)), pg = static_cast<uint32_t>(g / (255 * n)),
                     pb = static_cast<uint32_t>(b / (255 * n));
      argb[static_cast<size_t>(y) * static_cast<size_t>(w) + x] = pa << 24 | pr << 16 | pg << 8 | pb;
    }
  }
  const unsigned long id = m_Connection.ImageCursor(argb.data(), w, h, cursor->hotX, cursor->hotY);
  m_ImageCursors[cursor] = id;
  return id;
}

void MWindowSystemX11::ShowCursorIn(View& view, const appkit::Cursor* cursor) {
  if (!view.id) return;
  const unsigned long id = CursorId(cursor);
  // An image cursor that could not be made shows the arrow.
  m_Connection.DefineCursor(view.id, id ? id : m_Connection.StandardCursor(appkit::StandardCursor::kArrow));
}

void MWindowSystemX11::SetCursor(const appkit::Cursor* cursor) {
  for (auto& view : m_Views)
    if (view->id && !view->destroyed) ShowCursorIn(*view, cursor);
}

void MWindowSystemX11::OnCursorReleased(void* self, const appkit::Cursor* cursor) {
  auto* system = static_cast<MWindowSystemX11*>(self);
  auto known = system->m_ImageCursors.find(cursor);
  if (known == system->m_ImageCursors.end()) return;
  if (system->m_Connection.IsOpen()) system->m_Connection.FreeCursor(known->second);
  system->m_ImageCursors.erase(known);
}

bool MWindowSystemX11::WarpPointer(appkit::Point global) {
  const bool moved = m_Connection.WarpPointer(Round(global.x) + m_OriginX, Round(global.y) + m_OriginY);
  Kick();
  return moved;
}

void MWindowSystemX11::DropPendingPointerMoves() {
  m_Connection.DropPointerMotion();
  Kick();
}

MVector2DT<int> MWindowSystemX11::GetWindowMouseCursorPos(MControl& window) {
  MCocoaWindowDescriptor* descriptor = GetDescriptor(window);
  x11::PointerState pointer;
  m_Connection.QueryPointer(pointer);
  x11::Rect rect;
  View* view = descriptor && descriptor->m_View ? static_cast<View*>(descriptor->m_View) : nullptr;
  if (!view || !view->id || !m_Connection.GetRootGeometry(view->id, rect)) {
    // No window on the server: from the window's stored position.
    rect.x = window.m_WindowPosition.x + m_OriginX;
    rect.y = window.m_WindowPosition.y + m_OriginY;
  }
  Kick();
  const double scale = descriptor ? descriptor->m_Scale : m_DPIFactor;
  const int x = Round((pointer.rootX - rect.x) * scale), y = Round((pointer.rootY - rect.y) * scale);
  if (x < -10000 || x > 10000) return {0, 0};
  return {x, y};
}

void MWindowSystemX11::DragWindow(void* nativeWindow, const void* mouseDownEvent) {
  (void)mouseDownEvent;
  Window& w = *static_cast<Window*>(nativeWindow);
  if (!w.id) return;
  x11::PointerState pointer;
  if (!m_Connection.QueryPointer(pointer)) return;
  m_Connection.StartMove(w.id, pointer.rootX, pointer.rootY, 1);
  Kick();
}
