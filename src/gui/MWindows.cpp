/*
 * Attaches a window system to the GUI root, hands pending repaints to it on each timer tick and
 * forgets windows that are being destroyed. A system passed in stays borrowed and one made here is
 * owned, yet both are used through the same raw pointer. Finish clears that pointer and deletes
 * only an owned system.
 */
#include "gui/MWindows.h"

#include "gui/MControl.h"
#include "gui/windowsystem/MWindowSystemHeadless.h"
#include "kernel/MException.h"

MWindows MWindows::Instance;
bool MWindows::SaturationAntialiasing = true;
bool MWindows::RightClickDefault = false;
std::atomic<uint8_t> MWindows::PluginSleepOnSilence{1};
bool MWindows::DefaultCollapsePluginToolbar = false;
char MWindows::EnableHDPI = 0;
int MWindows::EnableGPU = 0;
int MWindows::FPS = 40;
int MWindows::FlushMessagesEnabled = 1;
char MWindows::EnableTabletMode = 0;
char MWindows::ForceEnableTabletMode = 0;

namespace {
MWindows::WindowSystemFactory g_Factory = nullptr;
}  // namespace

int MWindows::GetTimerPeriod() {
  const int fps = FPS < 1 ? 1 : (FPS > 1000 ? 1000 : FPS);
  // Whole milliseconds, rounded down: 60 frames per second give 16. The clamp rules out a division
  // by zero and a period of 0.
  return 1000 / fps;
}

void MWindows::SetDefaultWindowSystemFactory(WindowSystemFactory factory) { g_Factory = factory; }

void MWindows::Initialize(MWindowSystem* system) {
  if (m_WindowSystem) return;
  if (!system) {
    // The X11 back end joins here once it exists; until then the headless one serves.
    m_OwnedWindowSystem.reset(g_Factory ? g_Factory() : new MWindowSystemHeadless);
    system = m_OwnedWindowSystem.get();
  }
  // Set before the system's own Initialize runs, which can therefore already find itself through
  // the root.
  m_WindowSystem = system;
  system->Initialize(*this);
}

void MWindows::Finish() {
  // Cleared before an owned system is deleted, so the root never points at a dying one.
  m_WindowSystem = nullptr;
  m_OwnedWindowSystem.reset();
  m_DPIFactor = 1;
}

double MWindows::GetMainDPIFactor() const {
  auto* native = dynamic_cast<MWindowSystemNative*>(m_WindowSystem);
  return native ? native->GetMainDPIFactor() : 1.0;
}

void MWindows::OnTimer() {
  ++m_TimerTicks;
  // Windows marked for repainting since the last tick hand the mark to the window system;
  // a failure ends this tick's repainting quietly.
  try {
    for (int i = 0; i < m_Windows.GetCount(); ++i) m_Windows[i]->PerformInvalidate();
  } catch (MException&) {
  }
}

void MWindows::NotifyDestroyControl(MControl& control) {
  // Backwards, so that a removal does not shift entries still to be visited.
  for (int i = m_Windows.GetCount() - 1; i >= 0; --i)
    if (m_Windows[i] == &control) m_Windows.Delete(i, 0, 1);
}

bool MWindows::IsThereVisibleWindow() const {
  for (int i = 0; i < m_Windows.GetCount(); ++i)
    if (m_Windows[i]->IsWindowVisible()) return true;
  return false;
}
