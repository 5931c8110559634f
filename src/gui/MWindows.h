#pragma once
// MWindows: the GUI root of the process. One instance (Instance) holds the window system
// in use, the list of windows that have a native window, and the switch that ends the
// application's loop when the last window closes; the static switches configure the GUI.
//
// Threads: [main-thread] throughout, like the control tree.
#include <atomic>
#include <cstdint>

#include "kernel/MList.h"

class MControl;
class MWindowSystem;

class MWindows {
 public:
  // The single GUI root.
  static MWindows Instance;

  // Allows anti-aliased saturation everywhere (true by default). Read when a saturation
  // stage is set up; set once at start-up from the GUI settings.
  static bool SaturationAntialiasing;
  // A parameter's context menu opens on a right-click with a modifier key (command, option
  // or shift) when on, on a plain right-click when off (the default).
  static bool RightClickDefault;
  // [any-thread] Plug-ins may sleep while their input stays silent (on by default); off,
  // every block reaches the module. Read by the audio thread at every block.
  static std::atomic<uint8_t> PluginSleepOnSilence;
  // The editor toolbar of a newly constructed plug-in starts collapsed (off by default).
  static bool DefaultCollapsePluginToolbar;

  // The window system in use (borrowed; null before one is attached).
  MWindowSystem* GetWindowSystem() const { return m_WindowSystem; }
  // Attaches system (borrowed; it must outlive its use; null detaches).
  void SetWindowSystem(MWindowSystem* system) { m_WindowSystem = system; }

  // Forgets every reference the root keeps to control, which is being destroyed.
  void NotifyDestroyControl(MControl& control);
  // Whether some listed window has its native window and the window system shows it.
  bool IsThereVisibleWindow() const;

  // The windows with a native window, in the order they got it (borrowed).
  MPointerList<MControl> m_Windows;
  // Closing the last visible window ends the application's loop (off unless set; a plug-in
  // never sets it).
  bool m_EndLoopWhenLastWindowCloses = false;

 private:
  MWindowSystem* m_WindowSystem = nullptr;
};
