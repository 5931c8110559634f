/*
 * Keeps screens, windows, views and pending events in memory. Windows and views are held by
 * unique_ptr, so the raw pointers handed out stay valid while the vectors grow. A window's pointer
 * ends with DeleteWindow, a view's with the server. Events run in the order posted, one per call.
 */
#include "platform/appkit/HeadlessWindowServer.h"

#include <stdexcept>

namespace appkit {

HeadlessWindowServer::HeadlessWindowServer() {
  Screen main;
  main.frame = {0, 0, 1920, 1080};
  main.visibleFrame = main.frame;
  m_Screens.push_back(main);
}

int HeadlessWindowServer::ScreenOf(const Rect& rect) const {
  const double cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
  for (size_t i = 0; i < m_Screens.size(); ++i) {
    const Rect& f = m_Screens[i].frame;
    // Half-open edges give a centre on a shared border to one screen: beside a 1920-wide screen at
    // 0, x = 1920 belongs to the right neighbour.
    if (cx >= f.x && cx < f.x + f.w && cy >= f.y && cy < f.y + f.h) return static_cast<int>(i);
  }
  return -1;
}

Window* HeadlessWindowServer::NewWindow(const Rect& frame) {
  m_Windows.push_back(std::make_unique<Window>());
  m_Windows.back()->frame = frame;
  return m_Windows.back().get();
}

void HeadlessWindowServer::DeleteWindow(Window* window) {
  // Views outlive their window, so their back pointers are cleared before it is freed.
  for (auto& view : m_Views)
    if (view->window == window) view->window = nullptr;
  for (size_t i = 0; i < m_Windows.size(); ++i)
    if (m_Windows[i].get() == window) {
      m_Windows.erase(m_Windows.begin() + static_cast<long>(i));
      return;
    }
}

View* HeadlessWindowServer::NewView(double width, double height) {
  m_Views.push_back(std::make_unique<View>());
  m_Views.back()->width = width;
  m_Views.back()->height = height;
  return m_Views.back().get();
}

void HeadlessWindowServer::MakeKey(Window* window) {
  for (auto& w : m_Windows) w->key = w.get() == window;
}

uint32_t HeadlessWindowServer::PressedButtons() const {
  if (m_PressedButtonsFail) throw std::runtime_error("pressed mouse buttons unavailable");
  return m_PressedButtons;
}

bool HeadlessWindowServer::HandleNextEvent() {
  if (m_Events.empty()) return false;
  std::function<void()> event = std::move(m_Events.front());
  // Removed before it runs, so the event may itself post or handle others.
  m_Events.pop_front();
  if (event) event();
  return true;
}

}  // namespace appkit
