// The VST2 editor: the plug-in window in the host's window, its size in host points, the
// editor's periodic work in idle, and the editor's size requests to the host.
#include <atomic>
#include <cmath>

#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/MWindowSystem.h"
#include "hosts/MHostResizeGuard.h"
#include "hosts/vst2/MAudioPluginVSTAdapter.h"
#include "kernel/MException.h"
#include "plugin/MAudioPlugin.h"
#if GLARVEX_X11
#include "gui/windowsystem/MWindowSystemX11.h"
#endif

namespace Vst2 {
namespace {

// The rectangle getRect hands out: one for the whole process, as hosts read it right after
// the call and copy it.
ERect g_EditorRect{};

MWindowSystem* WindowSystem() { return MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr; }

// Window pixels in host points, rounded to the nearest (clamped to the rectangle's range).
int16_t ToPoints(int pixels, MControl& window) {
  MWindowSystem* system = WindowSystem();
  double factor = system ? system->GetDPIFactor(window) : 1.0;
  if (!(factor > 0)) factor = 1.0;
  const long points = std::lround(pixels / factor);
  return static_cast<int16_t>(points < 0 ? 0 : points > 32767 ? 32767 : points);
}

// An MException is dropped quietly.
void Quiet(MException&) {}

}  // namespace

bool MAudioPluginVSTAdapter::MEditor::getRect(ERect** rect) {
  MAudioPlugin& plugin = *m_Adapter.GetPlugin();
  bool result = false;
  MEntryGuard(
      "MAudioPluginVSTAdapter::MEditor::getRect",
      [&] {
        if (!plugin.CreatePluginWindow()) return;
        MControl& window = *plugin.GetEditorWindow();
        g_EditorRect.top = 0;
        g_EditorRect.left = 0;
        const MVector2DT<int> size = window.GetEffectiveSize();
        const int16_t right = ToPoints(size.x, window);
        const int16_t bottom = ToPoints(size.y, window);
        g_EditorRect.right = right <= 4 ? 0 : right;
        g_EditorRect.bottom = bottom <= 4 ? 0 : bottom;
        if (rect) *rect = &g_EditorRect;
        result = true;
      },
      Quiet);
  return result;
}

bool MAudioPluginVSTAdapter::MEditor::open(void* parent) {
  m_SystemWindow = parent;
  MAudioPlugin& plugin = *m_Adapter.GetPlugin();
  bool result = false;
  MEntryGuard(
      "MAudioPluginVSTAdapter::MEditor::open",
      [&] {
        if (!plugin.CreatePluginWindow()) return;
        MHostResizeGuard guard(m_Adapter.m_EditorResizeGuard);
        plugin.CreatePluginSystemWindow(0);
        MControl& window = *plugin.GetEditorWindow();
        window.SetSystemParent(parent, nullptr);
        plugin.SetPluginWindowDisplayed(1);
        plugin.ActualisePluginWindowSize(1);
        window.Show();
        result = true;
      },
      Quiet);
  return result;
}

void MAudioPluginVSTAdapter::MEditor::close() {
  MAudioPlugin& plugin = *m_Adapter.GetPlugin();
  MEntryGuard(
      "MAudioPluginVSTAdapter::MEditor::close",
      [&] {
        if (plugin.GetEditorWindow()) plugin.SetPluginWindowDisplayed(0);
      },
      Quiet);
  m_SystemWindow = nullptr;
}

void MAudioPluginVSTAdapter::MEditor::idle() {
  MAudioPlugin& plugin = *m_Adapter.GetPlugin();
  MEntryGuard(
      "MAudioPluginVSTAdapter::MEditor::idle",
      [&] {
        plugin.ProcessUpdate();
#if GLARVEX_X11
        // The X events of the editor's windows go to the message thread (a menu they open
        // must not keep the host's thread).
        if (isOpen())
          if (auto* x11 = dynamic_cast<MWindowSystemX11*>(WindowSystem())) x11->ServeFromHostThread();
#endif
        update();
      },
      Quiet);
}

bool MAudioPluginVSTAdapter::ChangeEditorSize(MVector2DT<int> size) {
  MAudioPlugin* plugin = GetPlugin();
  MControl* window = plugin ? plugin->GetEditorWindow() : nullptr;
  if (!window || !plugin->m_SharedWindow->m_WindowDisplayed) return false;
  MHostResizeGuard guard(m_EditorResizeGuard);
  if (!guard.m_Taken) return false;
  sizeWindow(ToPoints(size.x, *window), ToPoints(size.y, *window));
  return true;
}

}  // namespace Vst2
