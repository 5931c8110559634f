// The AAX GUI object: the plug-in window in the host's view and its size in host points.
#include "hosts/aax/MAAXGUI.h"

#include <cmath>

#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "hosts/aax/MAudioPluginAAXAdapter.h"
#include "kernel/MException.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"

// Divides by the window's DPI factor and rounds each side on its own, halves away from zero: 801 x
// 600 pixels at a factor of 2 become 401 points across and 300 down. AAX_Point takes the vertical
// value first, hence y before x. Without a window system the factor is 1 and pixels pass as
// points.
AAX_Point MAAXGUI::ToPoints(MVector2DT<int> pixels, MControl& window) {
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  double factor = system ? system->GetDPIFactor(window) : 1.0;
  // Written as a negation so that a NaN factor is caught along with zero and negative ones; the
  // divisions below need a positive number.
  if (!(factor > 0)) factor = 1.0;
  return AAX_Point{static_cast<float>(std::lround(pixels.y / factor)),
                   static_cast<float>(std::lround(pixels.x / factor))};
}

MAAXGUI::~MAAXGUI() {
  MMainLockGuard mainLock;
  MEntryGuard("MAAXGUI::~MAAXGUI", [&] {
    MAudioPluginAAXAdapter* adapter = m_Adapter;
    m_Adapter = nullptr;
    if (!adapter) return;
    // The adapter may already point to another GUI object, whose registration must survive this
    // one's end.
    if (adapter->GetGUI() == this) adapter->SetGUI(nullptr);
    if (MAudioPlugin* plugin = adapter->GetPlugin()) plugin->DestroyPluginWindow();
  });
}

AAX_Result MAAXGUI::GetViewSize(AAX_Point* size) const {
  MMainLockGuard mainLock;
  if (!m_Adapter) return AAX_ERROR_FAILED;
  bool measured = false;
  MEntryGuard("MAAXGUI::GetViewSize", [&] {
    MAudioPlugin* plugin = m_Adapter->GetPlugin();
    MControl* window = plugin ? plugin->GetEditorWindow() : nullptr;
    if (!window || !size) return;
    *size = ToPoints(window->GetEffectiveSize(), *window);
    measured = true;
  });
  return measured ? AAX_SUCCESS : AAX_ERROR_FAILED;
}

void MAAXGUI::CreateViewContents() {
  MMainLockGuard mainLock;
  MEntryGuard("MAAXGUI::CreateViewContents", [&] {
    if (m_Adapter) return;
    auto* adapter = dynamic_cast<MAudioPluginAAXAdapter*>(GetEffectParameters());
    if (!adapter || !adapter->GetPlugin()) return;
    m_Adapter = adapter;
    // Registered before the window is made, because ChangeEditorSize turns down a size request
    // while the adapter has no GUI object.
    adapter->SetGUI(this);
    adapter->GetPlugin()->CreatePluginWindow();
  });
}

void MAAXGUI::CreateViewContainer() {
  MMainLockGuard mainLock;
  CreateViewContents();
  MEntryGuard("MAAXGUI::CreateViewContainer", [&] {
    AAX_IViewContainer* container = GetViewContainer();
    if (!m_Adapter || !container || container->GetType() != AAX_eViewContainer_Type_NSView) return;
    MAudioPlugin* plugin = m_Adapter->GetPlugin();
    // A window the contents could not make is tried once more here.
    if (!plugin || !plugin->CreatePluginWindow()) return;
    plugin->CreatePluginSystemWindow(0);
    // Dereferenced without a test: CreatePluginWindow has just answered true, and the early return
    // above covers the other case.
    MControl& window = *plugin->GetEditorWindow();
    window.SetSystemParent(container->GetPtr(), nullptr);
    plugin->SetPluginWindowDisplayed(1);
    window.Show();
  });
}

void MAAXGUI::DeleteViewContainer() {
  MMainLockGuard mainLock;
  MEntryGuard("MAAXGUI::DeleteViewContainer", [&] {
    MAudioPlugin* plugin = m_Adapter ? m_Adapter->GetPlugin() : nullptr;
    if (plugin && plugin->GetEditorWindow()) plugin->SetPluginWindowDisplayed(0);
  });
}
