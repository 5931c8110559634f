// The plug-in window's life: made when a host first asks for the editor, given a system
// window inside the host's view each time the editor opens, hidden (its system window gone)
// when it closes, and deleted only with the editor's contents.
#include <climits>
#include <cmath>
#include <memory>
#include <utility>

#include "gui/core/MControl.h"
#include "gui/core/MControlFlags.h"
#include "gui/core/MWindows.h"
#include "gui/core/MWindowsModule.h"
#include "kernel/MException.h"
#include "kernel/MLock.h"
#include "modulation/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MCustomPluginData.h"
#include "plugin/MPluginWindow.h"
#include "styles/MStyle.h"

namespace {

// The room the window is fitted into when the style shrinks it: nothing beside it, and
// 50 points below it for a host's own bar.
const MVector2DT<int> kFitMargin(0, 50);

// A computed extent as a window size: the stored size times the resize factor may be far
// beyond int (a damaged or hostile state), and a factor of NaN gives NaN.
int ToExtent(double extent) {
  if (!(extent > 0)) return 0;
  if (extent >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(extent);
}

}  // namespace

MControl* MAudioPlugin::GetEditorWindow() const {
  return m_PluginWindow ? static_cast<MControl*>(m_PluginWindow) : m_EditorControl;
}

bool MAudioPlugin::CreatePluginWindow() {
  if (m_PluginWindow) return true;
  bool created = false;
  MEntryGuard("MAudioPlugin::CreateEditor", [&] {
    if (!InitializeMWindows() || !m_WindowsModule) return;
    std::unique_ptr<MPluginWindow> window(
        CreatePluginWindowObject(m_WindowsModule->GetRootControl(), MStringT<60>(GetPluginID())));
    if (!window) return;
    // The editor's construction may have stored a window of its own meanwhile.
    if (m_PluginWindow != window.get()) delete std::exchange(m_PluginWindow, nullptr);
    m_PluginWindow = window.get();
    // Until the set-up is through, a failure takes the half-made window away again, so
    // that a later call does not take it for a finished one.
    struct Unstore {
      MPluginWindow*& stored;
      bool keep = false;
      ~Unstore() {
        if (!keep) stored = nullptr;
      }
    } unstore{m_PluginWindow};
    {
      MLockerT<1> lock(m_PluginLock, true, 1);
      window->SetControlFlag(MControlFlag::kCloseOnEscape, false);
      window->SetControlFlag(MControlFlag::kMoveToScreenCenter, false);
      window->SetControlFlag(MControlFlag::kAutoSaveState, false);
      window->m_ShowHelp = true;
      window->m_HelpRoot = false;
      window->m_ListInParentHelp = false;
      window->SetFocus();
      if (!IsSubPlugin() && m_WindowsModule->m_PerModuleStyleSettings) {
        m_WindowsModule->SetStyleSettingsSource(1);
        if (AllowStyleChangeToFit.load(std::memory_order_relaxed) != 0)
          m_WindowsModule->EnsureWindowFitsTheScreen(*window, 1, kFitMargin);
      }
      window->ActualiseControlChain();
      window->Initialize();
    }
    unstore.keep = true;
    window.release();
    ActualisePluginWindowSize(1);
    created = true;
  });
  return created;
}

void MAudioPlugin::CreatePluginSystemWindow(char standalone) {
  if (m_PluginWindow) m_PluginWindow->RestoreSystemWindow(standalone, standalone ? 0 : 1);
}

void MAudioPlugin::SetPluginWindowDisplayed(char displayed) {
  m_SharedWindow->m_WindowDisplayed = displayed ? 1 : 0;
  if (displayed || !m_PluginWindow || !m_PluginWindow->HasControlFlag(MControlFlag::kSystemWindowCreated)) return;
  // A menu or dialog of the editor that the message thread shows ends first, with what its
  // caller does after it: they stand on the window about to go.
  MWindows::EndModalLoopsElsewhere(m_PluginWindow);
  if (!m_PluginWindow || !m_PluginWindow->HasControlFlag(MControlFlag::kSystemWindowCreated)) return;
  CloseEditorPopups();
  m_PluginWindow->Hide();
  m_PluginWindow->SetSystemParent(nullptr, nullptr);
  m_PluginWindow->DestroySystemWindow();
}

void MAudioPlugin::ActualisePluginWindowSize(char atLeastMinimal) {
  if (!m_PluginWindow || m_EditorWidth <= 0 || m_EditorHeight <= 0) return;
  MPluginWindow& window = *m_PluginWindow;
  double factor = 1.0;
  if (MStyle* style = window.GetStyleForWindow()) factor = style->GetResizeFactor();
  // In double throughout: only the screen's extent brings the size back into int.
  double width = std::nearbyint(m_EditorWidth * factor);
  double height = std::nearbyint(m_EditorHeight * factor);
  if (atLeastMinimal) {
    width = std::fmax(width, window.m_MinimalSize.x);
    height = std::fmax(height, window.m_MinimalSize.y);
  }
  MWindowSystem* system = MWindows::Instance ? MWindows::Instance->GetWindowSystem() : nullptr;
  if (system) {
    const MRectT<int> screen = system->GetScreenRect(nullptr);
    width = std::fmin(width, static_cast<double>(screen.right) - screen.left + 1);
    height = std::fmin(height, static_cast<double>(screen.bottom) - screen.top + 1);
  }
  window.m_Size = MVector2DT<int>(ToExtent(width), ToExtent(height));
  window.SetControlFlag(MControlFlag::kMinimalSizeValid, false);
  m_EditorSizePending = false;
}

void MAudioPlugin::DestroyEditorContents() {
  MEntryGuard("MAudioPlugin::DestroyEditorContents", [&] {
    MLockerT<1> lock(m_PluginLock, true, 1);
    CloseEditorPopups();
    if (m_CustomData) {
      // The audio thread feeds the slots only while they are requested, and only under
      // this lock.
      MLockerT<1> analysers(m_CustomData->m_Lock, true, 1);
      m_CustomData->m_AnalyzersRequested = false;
      for (int i = 0; i < MCustomPluginData::kSlots; ++i) {
        m_CustomData->m_Analyzers[i].reset();
        m_CustomData->m_Tuners[i].reset();
      }
    }
    delete std::exchange(m_CustomPresetWindow, nullptr);
    for (int i = 0; i < m_MultiParameters.GetCount(); ++i) m_MultiParameters[i]->DestroyActiveControls();
  });
}

void MAudioPlugin::DestroyPluginWindow() {
  MEntryGuard("MAudioPlugin::DestroyPluginWindow", [&] {
    MLockerT<1> lock(m_PluginLock, true, 1);
    DestroyEditorContents();
    delete std::exchange(m_PluginWindow, nullptr);
  });
}

void MAudioPlugin::SetupGUI() {
  {
    // Without the bit no control of the window asks for a repaint; the refresh would
    // otherwise ask once per parameter control. It comes back however the refresh ends.
    struct MayPaint {
      MControl* window;
      bool was;
      ~MayPaint() {
        if (window) window->SetControlFlag(MControlFlag::kWindowInitialized, was);
      }
    } mayPaint{m_PluginWindow ? m_PluginWindow->GetWindow() : nullptr, false};
    if (mayPaint.window) {
      mayPaint.was = mayPaint.window->HasControlFlag(MControlFlag::kWindowInitialized);
      mayPaint.window->SetControlFlag(MControlFlag::kWindowInitialized, false);
    }
    MAudioPluginBase::SetupGUI();
  }
  if (m_PluginWindow && m_SharedWindow->m_WindowDisplayed) m_PluginWindow->Initialize();
}
