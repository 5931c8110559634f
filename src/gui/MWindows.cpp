#include "gui/MWindows.h"

#include "gui/MControl.h"

MWindows MWindows::Instance;
bool MWindows::SaturationAntialiasing = true;
bool MWindows::RightClickDefault = false;
std::atomic<uint8_t> MWindows::PluginSleepOnSilence{1};
bool MWindows::DefaultCollapsePluginToolbar = false;

void MWindows::NotifyDestroyControl(MControl& control) {
  for (int i = m_Windows.GetCount() - 1; i >= 0; --i)
    if (m_Windows[i] == &control) m_Windows.Delete(i, 0, 1);
}

bool MWindows::IsThereVisibleWindow() const {
  for (int i = 0; i < m_Windows.GetCount(); ++i)
    if (m_Windows[i]->IsWindowVisible()) return true;
  return false;
}
