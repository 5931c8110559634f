#include "gui/windowsystem/MWindowSystemHeadless.h"

#include "gui/MControl.h"
#include "gui/MWindows.h"
#include "io/MBuffer.h"
#include "platform/runloop/RunLoop.h"

namespace {

appkit::Window* AsWindow(void* window) { return static_cast<appkit::Window*>(window); }
appkit::View* AsView(void* view) { return static_cast<appkit::View*>(view); }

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

int MWindowSystemHeadless::ViewScreen(void* view) {
  appkit::Window* window = AsView(view)->window;
  return window ? WindowScreen(window) : -1;
}

void* MWindowSystemHeadless::NewWindow(const appkit::Rect& content, const MStringT<60>& title) {
  appkit::Window* window = m_Server.NewWindow(content);
  SetWindowTitle(window, title);
  return window;
}

void MWindowSystemHeadless::DeleteWindow(void* window) { m_Server.DeleteWindow(AsWindow(window)); }

void MWindowSystemHeadless::SetContentView(void* window, void* view) {
  appkit::Window* w = AsWindow(window);
  if (w->contentView) w->contentView->window = nullptr;
  w->contentView = AsView(view);
  if (w->contentView) w->contentView->window = w;
}

appkit::Rect MWindowSystemHeadless::WindowFrame(void* window) { return AsWindow(window)->frame; }

void MWindowSystemHeadless::SetWindowFrame(void* window, const appkit::Rect& frame) {
  AsWindow(window)->frame = frame;
  ++AsWindow(window)->frameChanges;
}

void MWindowSystemHeadless::SetWindowTopLeft(void* window, double x, double y) {
  appkit::Rect frame = AsWindow(window)->frame;
  frame.x = x;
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
  m_Server.MakeKey(AsWindow(window));
}

void MWindowSystemHeadless::OrderOut(void* window) {
  AsWindow(window)->visible = false;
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

void MWindowSystemHeadless::DestroyView(void* view) { AsView(view)->destroyed = true; }

void MWindowSystemHeadless::SetViewAcceptsFiles(void* view) { AsView(view)->acceptsFiles = true; }

double MWindowSystemHeadless::ViewScale(void* view) {
  const int screen = ViewScreen(view);
  const std::vector<appkit::Screen>& screens = m_Server.GetScreens();
  if (screen >= 0) return screens[screen].backingScale;
  return screens.empty() ? 1.0 : screens[0].backingScale;
}

void MWindowSystemHeadless::RunModal(MControl& window, void* nativeWindow) {
  (void)nativeWindow;
  const bool outer = m_StopModal;
  m_StopModal = false;
  runloop::RunLoop& loop = runloop::MainLoop();
  int passes = 0;
  while (!m_StopModal) {
    if (passes++ >= m_ModalPassCap) {
      ++m_ModalLoopsCut;
      EndModal(window, MModalValue::Cancel);
      break;
    }
    while (m_Server.HandleNextEvent() && !m_StopModal) {
    }
    if (m_StopModal) break;
    loop.RunOnce(MWindows::GetTimerPeriod());
  }
  m_StopModal = outer;
}

void MWindowSystemHeadless::StopModal(int code) {
  m_ModalStops.push_back(code);
  m_StopModal = true;
}

void MWindowSystemHeadless::DoMWindows() {
  m_EndLoop = false;
  runloop::RunLoop& loop = runloop::MainLoop();
  while (!m_EndLoop) {
    while (m_Server.HandleNextEvent() && !m_EndLoop) {
    }
    if (m_EndLoop) break;
    loop.RunOnce(MWindows::GetTimerPeriod());
  }
}
