// The Audio Unit editor view: the view information that names this library's bundle and
// the view factory class, the factory, and the plug-in window shown as the window system's
// native view, with the two process-wide switches some hosts need.
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <string>

#include "gui/core/MControl.h"
#include "gui/core/MWindows.h"
#include "gui/windowsystem/GlarvexView.h"
#include "gui/windowsystem/MWindowSystemNative.h"
#include "hosts/au/MAudioPluginAUAdapter.h"
#include "kernel/MException.h"
#include "plugin/MAudioPlugin.h"
#include "plugin/MMainThread.h"

namespace {

// This platform runs no translated processes and the view needs no system version.
MAUPlatformFacts NativePlatform() { return MAUPlatformFacts{0, 0}; }

std::atomic<MAUPlatformProbe> g_PlatformProbe{&NativePlatform};

// The view going away tells the plug-in that its editor is no longer displayed.
void PluginWindowDisplayed(MAudioPlugin* plugin, bool displayed) {
  MEntryGuard("MAudioPluginAUAdapter::PluginWindowDisplayed", [&] { plugin->SetPluginWindowDisplayed(displayed); });
}

// Logic and GarageBand scale a view whose backing scale changes themselves, unless the
// process runs translated; their mouse handling also needs tablet mode.
void ApplyHostSwitches(const MStringT<60>& hostName) {
  if (hostName.SearchT(MStringT<60>("Logic"), 0) < 0 && hostName.SearchT(MStringT<60>("GarageBand"), 0) < 0) return;
  const MAUPlatformFacts facts = g_PlatformProbe.load()();
  if (facts.m_Translated != 0) MWindowSystemCocoa::ResizeFixActive = 0;
  else if (facts.m_MajorVersion == 13) MWindowSystemCocoa::ResizeFixActive = 1;
  else if (facts.m_MajorVersion == 14) MWindowSystemCocoa::ResizeFixActive = 2;
  if (facts.m_Translated != 1) MWindows::ForceEnableTabletMode = 1;
}

}  // namespace

MAUPlatformProbe MAUSetPlatformProbe(MAUPlatformProbe probe) {
  return g_PlatformProbe.exchange(probe ? probe : &NativePlatform);
}

CFBundleRef GetCurrentBundle() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&GetCurrentBundle), &info) || !info.dli_fname || !*info.dli_fname)
    return nullptr;
  // The library file, then the two folders of the bundle layout above it.
  std::string path(info.dli_fname);
  for (int level = 0; level < 3; ++level) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return nullptr;
    path.erase(slash == 0 ? 1 : slash);
  }
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
                                                         static_cast<CFIndex>(path.size()), true);
  if (!url) return nullptr;
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, url);
  CFRelease(url);
  return bundle;
}

void MCreateAudioUnitCocoaViewInfo(AudioUnitCocoaViewInfo& info) {
  CFBundleRef bundle = GetCurrentBundle();
  info.mCocoaAUViewBundleLocation = bundle ? CFBundleCopyBundleURL(bundle) : nullptr;
  if (bundle) CFRelease(bundle);
  info.mCocoaAUViewClass[0] = CFStringCreateWithCString(kCFAllocatorDefault, "GlarvexCocoaView", kCFStringEncodingUTF8);
}

void* MAUCreateCocoaGUIImplementation(MAudioPluginAUAdapter* adapter) {
  MAudioPlugin* plugin = adapter ? adapter->GetPlugin() : nullptr;
  if (!plugin) return nullptr;
  MMainLockGuard mainLock;
  void* view = nullptr;
  MEntryGuard("MAUCreateCocoaGUIImplementation", [&] {
    if (!plugin->CreatePluginWindow()) return;
    auto* system = MWindows::Instance ? dynamic_cast<MWindowSystemNative*>(MWindows::Instance->GetWindowSystem()) : nullptr;
    MControl* window = plugin->GetEditorWindow();
    if (!system || !window) return;
    plugin->CreatePluginSystemWindow(0);
    plugin->ActualisePluginWindowSize(1);
    window->FirstInitialize();
    view = system->GetSystemViewHandle(*window);
    if (!view) return;
    plugin->SetPluginWindowDisplayed(1);
    if (GlarvexView* object = system->GetViewObject(view)) {
      GlarvexView::SetPluginWindowDisplayedHook(&PluginWindowDisplayed);
      object->Plugin = plugin;
    }
    ApplyHostSwitches(adapter->m_HostInfo.m_HostName);
    window->Show();
  });
  return view;
}

void* GlarvexCocoaView::uiViewForAudioUnit(AudioUnit unit, double, double) {
  MAudioPluginAUAdapter* adapter = nullptr;
  UInt32 size = sizeof(adapter);
  if (AudioUnitGetProperty(unit, MAudioPluginAUAdapter::kAdapterAddressProperty, kAudioUnitScope_Global, 0, &adapter,
                           &size) != 0 ||
      size != sizeof(adapter) || !adapter)
    return nullptr;
  return MAUCreateCocoaGUIImplementation(adapter);
}

extern "C" void* MAUDispatchCreateCocoaGUI(AudioUnit unit) {
  GlarvexCocoaView factory;
  return factory.init()->uiViewForAudioUnit(unit, 0, 0);
}
